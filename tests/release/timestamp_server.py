#!/usr/bin/env python3
"""A throwaway RFC 3161 time-stamp server on 127.0.0.1 for the release test: `openssl ts`
answers each query, with a time-stamping certificate that it makes itself.

    timestamp_server.py FOLDER

Makes FOLDER/tsa.pem (the certificate to verify the time-stamps with) and its key, then
serves on a free port, written to FOLDER/port once it listens, and appends a line to
FOLDER/requests.log for each time-stamp it gives. It stops by itself after ten minutes.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

LIFETIME_SECONDS = 600

folder = os.path.abspath(sys.argv[1])
certificate, key = os.path.join(folder, "tsa.pem"), os.path.join(folder, "tsa.key")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-subj", "/CN=wayfold release test time-stamps",
                "-addext", "extendedKeyUsage=critical,timeStamping", "-addext", "keyUsage=critical,digitalSignature",
                "-keyout", key, "-out", certificate], check=True, capture_output=True)
config = os.path.join(folder, "tsa.cnf")
with open(config, "w") as out:
    out.write(f"""[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {folder}/serial
crypto_device = builtin
signer_cert = {certificate}
certs = {certificate}
signer_key = {key}
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
""")
with open(os.path.join(folder, "serial"), "w") as out:
    out.write("01\n")


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory(dir=folder) as scratch:
            query_file, reply_file = os.path.join(scratch, "query.tsq"), os.path.join(scratch, "reply.tsr")
            with open(query_file, "wb") as out:
                out.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file,
                                   "-out", reply_file], capture_output=True)
            if made.returncode != 0:
                self.send_error(400, made.stderr.decode(errors="replace")[:200])
                return
            with open(reply_file, "rb") as reply_in:
                reply = reply_in.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write(f"time-stamp for {self.client_address[0]}\n")

    def log_message(self, *_):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), TimeStamps)
threading.Timer(LIFETIME_SECONDS, server.shutdown).start()
with open(os.path.join(folder, "port.new"), "w") as out:
    out.write(f"{server.server_address[1]}\n")
os.rename(os.path.join(folder, "port.new"), os.path.join(folder, "port"))
server.serve_forever()
