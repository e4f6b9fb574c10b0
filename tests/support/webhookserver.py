#!/usr/bin/python3
"""The HTTP server of the webhook tests on 127.0.0.1 (http.server).

With --certfile and --keyfile it speaks HTTPS. Prints "READY <port>" once it listens, then one JSON line per request received: path, content
type, signature header and body. Answers each POST with the next status of --statuses (then 200).
Ends when its standard input closes.
"""

import argparse
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--statuses", default="")
parser.add_argument("--quiet", action="store_true")
parser.add_argument("--certfile", default="")
parser.add_argument("--keyfile", default="")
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


class Server(ThreadingHTTPServer):
    # A client that refuses the certificate ends its handshake: nothing to report here.
    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", 0), Handler)
if args.certfile:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.certfile, args.keyfile)
    # The handshake runs on the request's thread, so a refused one never holds up the others.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
threading.Thread(target=server.serve_forever, daemon=True).start()
print("READY %d" % server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
