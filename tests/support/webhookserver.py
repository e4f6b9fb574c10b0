#!/usr/bin/python3
"""The HTTP server of the webhook tests on 127.0.0.1 (http.server).

Prints "READY <port>" once it listens, then one JSON line per request received: path, content
type, signature header and body. Answers each POST with the next status of --statuses (then 200).
Ends when its standard input closes.
"""

import argparse
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--statuses", default="")
parser.add_argument("--quiet", action="store_true")
args = parser.parse_args()
statuses = [int(s) for s in args.statuses.split(",") if s]
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body are written apart: without this each answer waits for a delayed ACK.
    disable_nagle_algorithm = True

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock:
            status = statuses.pop(0) if statuses else 200
            if not args.quiet:
                sys.stdout.write(json.dumps({
                    "path": self.path,
                    "contentType": self.headers.get("Content-Type", ""),
                    "signature": self.headers.get("X-Tarvex-Signature", ""),
                    "body": body.decode("utf-8", "replace"),
                    "status": status,
                }) + "\n")
                sys.stdout.flush()
        self.send_response(status)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *a):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print("READY %d" % server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
