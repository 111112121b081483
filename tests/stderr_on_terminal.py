#!/usr/bin/env python3
"""Runs a command with its standard error on a pseudo-terminal and copies what the
terminal received, byte for byte, into a file; exits with the command's status.

    stderr_on_terminal.py CAPTURE COMMAND [ARGUMENT...]
"""
import os
import pty
import subprocess
import sys

capture, command = sys.argv[1], sys.argv[2:]
master, slave = pty.openpty()
process = subprocess.Popen(command, stderr=slave)
os.close(slave)
received = bytearray()
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:  # EIO: the last holder of the terminal's other side is gone
        break
    if not chunk:
        break
    received += chunk
with open(capture, "wb") as out:
    out.write(received)
sys.exit(process.wait())
