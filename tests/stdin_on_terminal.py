#!/usr/bin/env python3
"""Runs a command with its standard input on a pseudo-terminal on which nothing is typed,
its other streams as given; exits with the command's status, or with 124 after killing it
when it still runs after SECONDS (it waits for the terminal).

    stdin_on_terminal.py SECONDS COMMAND [ARGUMENT...]
"""
import os
import pty
import subprocess
import sys

seconds, command = float(sys.argv[1]), sys.argv[2:]
master, slave = pty.openpty()
process = subprocess.Popen(command, stdin=slave)
os.close(slave)
try:
    status = process.wait(timeout=seconds)
except subprocess.TimeoutExpired:
    process.kill()
    process.wait()
    status = 124
os.close(master)
sys.exit(status)
