#!/usr/bin/env python3
"""A loopback HTTPS peer for the HTTP client's tests.

Usage: https_peer.py CERT KEY. Listens on 127.0.0.1 (a free port), prints
"PORT=<n>" and serves until its standard input closes. Paths:
  /echo           200, JSON of the method, path, headers and body it received
  /short          200 with a content-length larger than the body it sends
  /redirect       302 to /echo
  /trickle        200, one byte every 0.2 s for 30 s (never stalls, never ends soon)
  /slow?ms=N      waits N ms, then 200 "done"
  /status?code=N  N with a small text body
"""
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("content-length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, code, payload, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def handle_any(self):
        url = urlparse(self.path)
        query = parse_qs(url.query)
        received = self.body()
        if url.path == "/echo":
            payload = json.dumps({"method": self.command, "path": self.path,
                                  "headers": [[k.lower(), v] for k, v in self.headers.items()],
                                  "body": received.decode("latin-1")}).encode()
            self.send(200, payload, [("Content-Type", "application/json"), ("X-Date", "Mon, 01 Jan 2001 10:00:00 GMT")])
        elif url.path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"only this")
            self.wfile.flush()
            self.close_connection = True
        elif url.path == "/redirect":
            self.send(302, b"moved", [("Location", "/echo")])
        elif url.path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "150")
            self.end_headers()
            try:
                for _ in range(150):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
            self.close_connection = True
        elif url.path == "/slow":
            time.sleep(int(query.get("ms", ["0"])[0]) / 1000.0)
            self.send(200, b"done")
        elif url.path == "/status":
            self.send(int(query.get("code", ["200"])[0]), b"status body")
        else:
            self.send(404, b"no such path")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "1234")
        self.end_headers()


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT=%d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test closes the pipe when it is done
    server.shutdown()


if __name__ == "__main__":
    main()
