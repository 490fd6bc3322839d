#!/usr/bin/env python3
"""A loopback fake of the token service and of the local credential services.

Usage: cloud_service_peer.py CERT KEY   (HTTPS), or cloud_service_peer.py --plain
Listens on 127.0.0.1 (a free port), prints "PORT=<n>", serves until its
standard input closes.

Token service: POST / with a form body. The RoleZid picks the scenario:
  "throttle-N"  N replies 503 Throttling, then success (counted per RoleZid)
  "validation"  400 ValidationError, always
  "expired"     400 ExpiredTokenException, always
  "skew"        403 SignatureDoesNotMatch with a Date 10 minutes ahead while the
                request's x-vqr-date is more than 5 minutes from that clock
  "html503"     503 with an HTML body
  anything else success; AssumeRoleWithWebIdentity answers with the result
  element as root, the others wrap it in "<Action>Response". AssumeRole needs
  a KIV4-HMAC-SHA256 authorization header.
Credential services (GET): the paths of /_script, else
  /latest/meta-data/iam/security-credentials    "role-a\\nrole-b"
  /latest/meta-data/iam/security-credentials/role-a  a credentials document
  /latest/meta-data/placement/availability-zone  "us-west-2b"
Control: POST /_script {"path": [[status, body], ...]} queues replies for a path
(the last one repeats); GET /_requests lists what came in, /_count<path> how
many came for a path, /_last<path> the last of them; POST /_reset.
"""
import datetime
import email.utils
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

LOCK = threading.Lock()
REQUESTS = []
SCRIPTS = {}
COUNTERS = {}

CREDENTIALS = ("<Credentials><AccessKeyId> ASIAFAKE%(n)s </AccessKeyId>"
               "<SecretAccessKey>secret/%(n)s</SecretAccessKey><SessionToken>token+%(n)s</SessionToken>"
               "<Expiration>2030-01-02T03:04:05Z</Expiration></Credentials>")


def error_body(code, message):
    return ("<ErrorResponse><Error><Type>Sender</Type><Code>%s</Code><Message>%s</Message></Error>"
            "<RequestId>err-1</RequestId></ErrorResponse>" % (code, message))


def success_body(action, n):
    inner = CREDENTIALS % {"n": n}
    inner += "<AssumedRoleUser><AssumedRoleId>ARO:%s</AssumedRoleId><Zid>zid:role</Zid></AssumedRoleUser>" % n
    inner += "<PackedPolicySize>6</PackedPolicySize>"
    if action == "AssumeRoleWithSAML":
        inner += "<Subject>user@idp</Subject><Issuer>https://idp/</Issuer>"
    if action == "AssumeRoleWithWebIdentity":
        inner += "<SubjectFromWebIdentityToken>sub-1</SubjectFromWebIdentityToken><Provider>idp</Provider>"
        return ("<%sResult>%s<ResponseMetadata><RequestId>req-%s</RequestId></ResponseMetadata></%sResult>"
                % (action, inner, n, action))
    return ("<%sResponse xmlns=\"https://sts.velmarkiv.com/doc/2011-06-15/\"><%sResult>%s</%sResult>"
            "<ResponseMetadata><RequestId>req-%s</RequestId></ResponseMetadata></%sResponse>"
            % (action, action, inner, action, n, action))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, payload, headers=()):
        data = payload.encode() if isinstance(payload, str) else payload
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def record(self, body):
        with LOCK:
            REQUESTS.append({"method": self.command, "path": self.path,
                             "headers": {k.lower(): v for k, v in self.headers.items()},
                             "body": body.decode("latin-1")})

    def scripted(self):
        with LOCK:
            queue = SCRIPTS.get(self.path)
            if not queue:
                return None
            return queue.pop(0) if len(queue) > 1 else queue[0]

    def do_GET(self):
        if self.path == "/_requests":
            with LOCK:
                self.send(200, json.dumps(REQUESTS))
            return
        if self.path.startswith("/_count/"):
            wanted = self.path[len("/_count"):]
            with LOCK:
                self.send(200, str(sum(1 for r in REQUESTS if r["path"] == wanted)))
            return
        if self.path.startswith("/_last/"):
            wanted = self.path[len("/_last"):]
            with LOCK:
                found = [r for r in REQUESTS if r["path"] == wanted]
                self.send(200, json.dumps(found[-1] if found else {}))
            return
        self.record(b"")
        reply = self.scripted()
        if reply:
            self.send(reply[0], reply[1])
        elif self.path == "/latest/meta-data/iam/security-credentials":
            self.send(200, "role-a\nrole-b")
        elif self.path == "/latest/meta-data/iam/security-credentials/role-a":
            self.send(200, json.dumps({"Code": "Success", "AccessKeyId": "AKIAMETA",
                                       "SecretAccessKey": "meta-secret", "Token": "meta-token"}))
        elif self.path == "/latest/meta-data/placement/availability-zone":
            self.send(200, "us-west-2b\n")
        else:
            self.send(404, "no such resource")

    def do_POST(self):
        length = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path == "/_script":
            with LOCK:
                SCRIPTS.update(json.loads(body))
            self.send(200, "ok")
            return
        if self.path == "/_reset":
            with LOCK:
                REQUESTS.clear()
                SCRIPTS.clear()
                COUNTERS.clear()
            self.send(200, "ok")
            return
        self.record(body)
        form = {k: v[0] for k, v in parse_qs(body.decode(), keep_blank_values=True).items()}
        action = form.get("Action", "")
        scenario = form.get("RoleZid", "")
        with LOCK:
            COUNTERS[scenario] = COUNTERS.get(scenario, 0) + 1
            n = COUNTERS[scenario]
        xml = [("Content-Type", "text/xml")]
        if scenario.startswith("throttle-") and n <= int(scenario.split("-")[1]):
            self.send(503, error_body("Throttling", "Rate exceeded"), xml)
        elif scenario == "validation":
            self.send(400, error_body("ValidationError", "1 validation error detected"), xml)
        elif scenario == "expired":
            self.send(400, error_body("ExpiredTokenException", "Token expired"), xml)
        elif scenario == "html503":
            self.send(503, "<html><body>busy</body></html>", [("Content-Type", "text/html")])
        elif scenario == "skew" and self.skewed():
            ahead = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(minutes=10)
            self.send(403, error_body("SignatureDoesNotMatch", "Signature expired"),
                      xml + [("Date", email.utils.format_datetime(ahead, usegmt=True))])
        elif action == "AssumeRole" and not self.headers.get("authorization", "").startswith("KIV4-HMAC-SHA256"):
            self.send(403, error_body("MissingAuthenticationToken", "Request is missing Authentication Token"), xml)
        else:
            self.send(200, success_body(action, n), xml)

    def skewed(self):
        stamp = self.headers.get("x-vqr-date", "")
        try:
            sent = datetime.datetime.strptime(stamp, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
        except ValueError:
            return True
        server = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(minutes=10)
        return abs((server - sent).total_seconds()) > 300


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if sys.argv[1] != "--plain":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT=%d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
