#!/usr/bin/env python3
"""A loopback HTTPS fake of the warehouse's management API.

Usage: talvenor_peer.py CERT KEY. Listens on 127.0.0.1 (a free port), prints
"PORT=<n>", serves until its standard input closes.

POST / with a form body signed with KIV4-HMAC-SHA256 for the service
"talvenor" (else 403 MissingAuthenticationToken):
  Action=DescribeClusters       one cluster whose endpoint is the configured
                                address and port; an unknown ClusterIdentifier
                                gets 404 ClusterNotFound
  Action=GetClusterCredentials  the configured user and password, expiring
                                "expires_in" seconds from now (negative: past)
Control: POST /_config {"cluster", "address", "port", "user", "password",
"expires_in"}; GET /_requests lists what came in, one line a request of
tab-separated name=value fields (the form's fields and the headers
"authorization" and "x-vqr-security-token"; "-" for an absent one);
POST /_reset forgets the requests.
"""
import datetime
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

LOCK = threading.Lock()
REQUESTS = []
CONFIG = {"cluster": "analytics", "address": "localhost", "port": 5439, "user": "", "password": "",
          "expires_in": 3600}


def error_body(code, message):
    return ("<ErrorResponse><Error><Type>Sender</Type><Code>%s</Code><Message>%s</Message></Error>"
            "<RequestId>err-1</RequestId></ErrorResponse>" % (code, message))


def wrapped(action, inner):
    return ("<%sResponse xmlns=\"https://talvenor.velmarkiv.com/doc/2012-12-01/\"><%sResult>%s</%sResult>"
            "<ResponseMetadata><RequestId>req-1</RequestId></ResponseMetadata></%sResponse>"
            % (action, action, inner, action, action))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, payload):
        data = payload.encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/_requests":
            with LOCK:
                lines = []
                for r in REQUESTS:
                    fields = dict((k, v[0]) for k, v in r["form"].items())
                    for name in ("authorization", "x-vqr-security-token"):
                        fields[name] = r["headers"].get(name, "-")
                    lines.append("\t".join("%s=%s" % (k, v) for k, v in fields.items()))
                self.send(200, "".join(line + "\n" for line in lines))
            return
        self.send(404, error_body("NotFound", "no such resource"))

    def do_POST(self):
        length = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path == "/_config":
            with LOCK:
                CONFIG.update(json.loads(body))
            self.send(200, "ok")
            return
        if self.path == "/_reset":
            with LOCK:
                REQUESTS.clear()
            self.send(200, "ok")
            return
        form = {k: v for k, v in parse_qs(body.decode(), keep_blank_values=True).items()}
        with LOCK:
            REQUESTS.append({"method": self.command, "path": self.path,
                             "headers": {k.lower(): v for k, v in self.headers.items()}, "form": form})
            config = dict(CONFIG)
        action = form.get("Action", [""])[0]
        authorization = self.headers.get("authorization", "")
        if not authorization.startswith("KIV4-HMAC-SHA256 ") or "/talvenor/kiv4_request" not in authorization:
            self.send(403, error_body("MissingAuthenticationToken", "Request is missing Authentication Token"))
        elif action == "DescribeClusters":
            if form.get("ClusterIdentifier", [""])[0] != config["cluster"]:
                self.send(404, error_body("ClusterNotFound", "Cluster not found."))
                return
            self.send(200, wrapped(action, "<Clusters><Cluster><ClusterIdentifier>%s</ClusterIdentifier>"
                                           "<Endpoint><Address>%s</Address><Port>%d</Port></Endpoint>"
                                           "</Cluster></Clusters>"
                                   % (config["cluster"], config["address"], config["port"])))
        elif action == "GetClusterCredentials":
            expires = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=config["expires_in"])
            self.send(200, wrapped(action, "<DbUser>%s</DbUser><DbPassword>%s</DbPassword>"
                                           "<Expiration>%s</Expiration>"
                                   % (config["user"], config["password"], expires.strftime("%Y-%m-%dT%H:%M:%SZ"))))
        else:
            self.send(400, error_body("InvalidAction", "Unknown action"))


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT=%d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
