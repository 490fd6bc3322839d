#!/usr/bin/env python3
"""A loopback HTTPS fake of the identity providers and of the token service.

Usage: idp_peer.py CERT KEY CLOUD_TEST_DIR. Listens on 127.0.0.1 (a free port),
prints "PORT=<n>", serves until its standard input closes. The token service's
reply bodies come from the cloud runtime's fake (cloud_service_peer.py).

Users: "alice" / "wonder land+&1" signs in; "late" / "late-pass" gets an
assertion that expired an hour ago; anyone else is refused.

Identity providers (the paths the plug-ins use):
  ADFS   GET  /adfs/ls/IdpInitiatedSignOn.aspx  sign-in form, sets cookie MSISSession
         POST the same (the form's action adds &client-request-id=7) needs the
              cookie; 401 on a wrong password; the loginToRp "urn:foreign" answers
              307 to the foreign origin of /_config
  Ping   GET  /idp/startSSO.ping  login form, sets cookie PF; POST the same
  Okta   POST /api/v1/authn  JSON {username, password} -> status, sessionToken
         GET  /home/<app_name>/<app_id>?onetimetoken=T  form with SAMLResponse,
              "+" and "=" written as &#x2b; and &#x3d;; a token serves once
  Azure  POST /<tenant>/oauth2/token  password grant for a SAML 2 token;
              access_token is the base64url assertion without padding
         GET  /tenant-1/oauth2/authorize  the browser flow's page: it posts a
              one-time code (holding "+", "/" and "=") and the state to the
              localhost redirect URI at once; POST .../token with grant_type
              authorization_code redeems the code once, checking the PKCE
              verifier (S256), the redirect URI and the client
  SAML   GET  /saml/login?port=N  a page that posts a SAMLResponse (base64 in
              lines of 76 with CR LF) addressed to http://localhost:N/talvenor/
Token service: any POST whose form has Action=AssumeRoleWithSAML. It judges the
assertion: its signature (an HMAC over the assertion with the fake's key), that
it was issued here byte for byte, its expiry, and the role pair.
  Action=AssumeRoleWithWebIdentity: the token's RS256 signature is checked with
  `openssl dgst` against the public key of /_config "jwt_public_key", then its
  "exp"; a RoleZid ending in "/denied" is refused.
  Action=AssumeRole: signed (KIV4-HMAC-SHA256) with a key of /_config
  "static_keys" or one this fake issued; a RoleZid ending in "/denied" is refused.
Transport paths: /echo, /cookie/set, /status?code=N, /redirect?code=N&to=URL,
/chain?n=N (N redirects, then /echo), /hang (answers after 30 s).
Control: POST /_config {"foreign": url, "hang": bool, "sts_hang": bool (the
token service answers after 30 s), "roles": [...],
"post_state": text (the authorize page posts it instead of the state),
"no_access_token": bool, "saml_destination": url, "saml_expired": bool,
"attributes": {name: [values]}, "jwt_public_key": path, "static_keys": [ids]};
GET /_requests; POST /_reset.
"""
import base64
import hashlib
import hmac
import html
import json
import os
import re
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import datetime
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

sys.path.insert(0, sys.argv[3])
import cloud_service_peer  # noqa: E402  (reply bodies of the token service)

KEY = b"fake-idp-signing-key"
USERS = {"alice": "wonder land+&1", "late": "late-pass"}
PLATFORM = "https://velmarkiv.com/SAML/Attributes/"
WAREHOUSE = "https://talvenor.velmarkiv.com/SAML/Attributes/"
FORM_DESTINATION = "https://signin.velmar.example/saml"
DEFAULT_ROLES = ["zid:vqrn:iam::123:role/analyst,zid:vqrn:iam::123:saml-provider/fake-idp"]

LOCK = threading.Lock()
REQUESTS = []
STATE = {}


def reset():
    STATE.clear()
    STATE.update({"foreign": "", "hang": False, "roles": list(DEFAULT_ROLES), "attributes": {},
                  "issued": set(), "responses": set(), "okta_tokens": set(), "counter": 0,
                  "jwt_public_key": "", "static_keys": [], "issued_keys": set(), "codes": {},
                  "post_state": "", "no_access_token": False, "saml_destination": "", "saml_expired": False,
                  "sts_hang": False})


reset()


def sign(text):
    return hmac.new(KEY, text.encode(), hashlib.sha256).hexdigest()


def assertion_for(user, recipient=None, expired=False):
    with LOCK:
        STATE["counter"] += 1
        serial = STATE["counter"]
        roles = list(STATE["roles"])
        extra = dict(STATE["attributes"])
    now = datetime.datetime.now(datetime.timezone.utc)
    late = user == "late" or expired
    end = now - datetime.timedelta(hours=1) if late else now + datetime.timedelta(minutes=5)
    attrs = {PLATFORM + "Role": roles, PLATFORM + "RoleSessionName": [user + "@example"]}
    attrs.update(extra)
    parts = []
    for name, values in attrs.items():
        parts.append('<saml:Attribute Name="%s">' % name)
        parts.extend("<saml:AttributeValue>%s</saml:AttributeValue>" % html.escape(v) for v in values)
        parts.append("</saml:Attribute>")
    stamp = end.strftime("%Y-%m-%dT%H:%M:%SZ")
    subject = ""
    if recipient:
        subject = ('<saml:Subject><saml:SubjectConfirmation Method="urn:oasis:names:tc:SAML:2.0:cm:bearer">'
                   '<saml:SubjectConfirmationData NotOnOrAfter="%s" Recipient="%s"/></saml:SubjectConfirmation>'
                   '</saml:Subject>' % (stamp, html.escape(recipient)))
    body = ('<saml:Assertion xmlns:saml="urn:oasis:names:tc:SAML:2.0:assertion" ID="a%d">%s'
            '<saml:Conditions NotOnOrAfter="%s"/><saml:AttributeStatement>%s</saml:AttributeStatement>'
            % (serial, subject, stamp, "".join(parts)))
    signed = body + "<Signature>%s</Signature></saml:Assertion>" % sign(body)
    with LOCK:
        STATE["issued"].add(signed)
    return signed


def response_b64(user):
    doc = ('<samlp:Response xmlns:samlp="urn:oasis:names:tc:SAML:2.0:protocol" Destination="%s"><samlp:Status>'
           '<samlp:StatusCode Value="urn:oasis:names:tc:SAML:2.0:status:Success"/></samlp:Status>%s'
           '<!-- ??????>>>>>> --></samlp:Response>' % (FORM_DESTINATION, assertion_for(user)))
    # "+", "/" and "=" padding in every response: the value must travel unchanged.
    while len(doc) % 3 != 1:
        doc += " "
    b64 = base64.b64encode(doc.encode()).decode()
    with LOCK:
        STATE["responses"].add(b64)
    return b64


def auto_post_page(action, fields):
    inputs = "".join('<input type="hidden" name="%s" value="%s"/>' % (html.escape(k), html.escape(v))
                     for k, v in fields.items())
    return ('<html><body onload="document.forms[0].submit()"><form method="POST" action="%s">%s</form>'
            '</body></html>' % (html.escape(action), inputs))


def browser_saml_b64(port):
    with LOCK:
        destination = STATE["saml_destination"] or "http://localhost:%s/talvenor/" % port
        expired = STATE["saml_expired"]
    doc = ('<samlp:Response xmlns:samlp="urn:oasis:names:tc:SAML:2.0:protocol" Destination="%s"><samlp:Status>'
           '<samlp:StatusCode Value="urn:oasis:names:tc:SAML:2.0:status:Success"/></samlp:Status>%s'
           '</samlp:Response>' % (html.escape(destination), assertion_for("alice", destination, expired)))
    while len(doc) % 3 != 1:
        doc += " "
    return base64.b64encode(doc.encode()).decode()


def saml_post_page(b64):
    return ('<html><body><form method="POST" name="hiddenform" action="https://signin.velmar.example/saml">'
            '<input type="hidden" name="SAMLResponse" value="%s" />'
            '<noscript><input type="submit" value="Submit" /></noscript></form></body></html>' % b64)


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

    def read_body(self):
        length = int(self.headers.get("content-length") or 0)
        return self.rfile.read(length) if length else b""

    def record(self, body):
        with LOCK:
            REQUESTS.append({"method": self.command, "path": self.path,
                             "headers": {k.lower(): v for k, v in self.headers.items()},
                             "body": body.decode("latin-1")})

    def cookie(self, name):
        for part in (self.headers.get("cookie") or "").split(";"):
            key, _, value = part.strip().partition("=")
            if key == name:
                return value
        return None

    def handle_any(self):
        body = self.read_body()
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        if url.path == "/_config":
            with LOCK:
                STATE.update(json.loads(body))
            return self.send(200, "ok")
        if url.path == "/_reset":
            with LOCK:
                REQUESTS.clear()
                reset()
            return self.send(200, "ok")
        if url.path == "/_requests":
            with LOCK:
                return self.send(200, json.dumps(REQUESTS))
        self.record(body)
        form = {}
        if self.headers.get("content-type", "").startswith("application/x-www-form-urlencoded"):
            form = {k: v[0] for k, v in parse_qs(body.decode("latin-1"), keep_blank_values=True).items()}
        if form.get("Action") == "AssumeRoleWithSAML":
            with LOCK:
                sts_hang = STATE["sts_hang"]
            if sts_hang:
                time.sleep(30)
                return self.send(200, "late")
            return self.token_service(form)
        if form.get("Action") == "AssumeRoleWithWebIdentity":
            return self.web_identity(form)
        if form.get("Action") == "AssumeRole":
            return self.assume_role(form)
        with LOCK:
            hang = STATE["hang"]
        if hang or url.path == "/hang":
            time.sleep(30)
            return self.send(200, "late")
        handler = {
            "/echo": self.echo, "/cookie/set": self.cookie_set, "/status": self.status,
            "/redirect": self.redirect, "/chain": self.chain,
            "/adfs/ls/IdpInitiatedSignOn.aspx": self.adfs, "/idp/startSSO.ping": self.ping,
            "/api/v1/authn": self.okta_authn,
        }.get(url.path)
        if handler:
            return handler(query, body, form)
        if url.path.startswith("/home/"):
            return self.okta_app(url.path, query)
        if url.path.endswith("/oauth2/authorize"):
            return self.azure_authorize(url.path, query)
        if url.path == "/saml/login":
            return self.saml_login(query)
        if url.path.endswith("/oauth2/token"):
            return self.azure(url.path, form)
        return self.send(404, "no such path")

    do_GET = do_POST = handle_any

    # Transport paths.
    def echo(self, query, body, form):
        self.send(200, json.dumps({"method": self.command, "path": self.path,
                                   "headers": {k.lower(): v for k, v in self.headers.items()},
                                   "body": body.decode("latin-1")}), [("Content-Type", "application/json")])

    def cookie_set(self, query, body, form):
        self.send(200, "set", [("Set-Cookie", "sid=cookie-value-42; Secure; Path=/")])

    def status(self, query, body, form):
        self.send(int(query.get("code", "200")), "status body")

    def redirect(self, query, body, form):
        self.send(int(query.get("code", "302")), "moved", [("Location", query.get("to", "/echo"))])

    def chain(self, query, body, form):
        n = int(query.get("n", "0"))
        self.send(302, "moved", [("Location", "/chain?n=%d" % (n - 1) if n > 1 else "/echo")])

    # AD FS.
    def adfs(self, query, body, form):
        rp = query.get("loginToRp", "")
        if self.command == "GET":
            action = "/adfs/ls/IdpInitiatedSignOn.aspx?loginToRp=%s&amp;client-request-id=7" % rp
            page = ('<html><body>\n<form method="post" id="loginForm" autocomplete="off" action="%s">\n'
                    '<input id="userNameInput" name="UserName" type="email" value="" />\n'
                    '<input id="passwordInput" name="Password" type="password" />\n'
                    '<input id="optionForms" type="hidden" name="AuthMethod" value="FormsAuthentication"/>\n'
                    '<input id="kmsiInput" type="checkbox" name="Kmsi" value="" />\n'
                    '</form></body></html>' % action)
            return self.send(200, page, [("Set-Cookie", "MSISSession=adfs-cookie-77; Secure; Path=/adfs")])
        if self.cookie("MSISSession") != "adfs-cookie-77" or query.get("client-request-id") != "7":
            return self.send(400, "no session")
        if rp == "urn:foreign":
            with LOCK:
                foreign = STATE["foreign"]
            return self.send(307, "moved", [("Location", foreign + "/adfs/ls/IdpInitiatedSignOn.aspx")])
        user, password = form.get("UserName"), form.get("Password")
        if form.get("AuthMethod") != "FormsAuthentication" or USERS.get(user) != password:
            return self.send(401, "wrong user or password")
        self.send(200, saml_post_page(response_b64(user)))

    # PingFederate.
    def ping(self, query, body, form):
        if self.command == "GET":
            page = ('<html><body><form method="POST" action="/idp/resumeSAML20/idp/startSSO.ping">\n'
                    '<input id="username" type="text" name="pf.username" value="" autocomplete="off"/>\n'
                    '<input id="password" type="password" name="pf.pass" value=""/>\n'
                    '<input type="hidden" name="pf.ok" value="clicked"/>\n'
                    '<input type="hidden" name="pf.cancel" value=""/>\n'
                    '<input type="hidden" name="pf.adapterId" value="Form Adapter&amp;1"/>\n'
                    '</form></body></html>')
            return self.send(200, page, [("Set-Cookie", "PF=ping-cookie-5; Secure; Path=/")])
        if self.cookie("PF") != "ping-cookie-5" or form.get("pf.ok") != "clicked" or "pf.cancel" in form:
            return self.send(400, "bad form")
        if form.get("pf.adapterId") != "Form Adapter&1":
            return self.send(400, "bad adapter")
        user = form.get("pf.username")
        if USERS.get(user) != form.get("pf.pass"):
            return self.send(401, "wrong user or password")
        self.send(200, saml_post_page(response_b64(user)))

    # Okta.
    def okta_authn(self, query, body, form):
        try:
            request = json.loads(body)
        except ValueError:
            return self.send(400, "{}")
        user = request.get("username")
        if USERS.get(user) != request.get("password"):
            return self.send(401, json.dumps({"errorCode": "E0000004", "errorSummary": "Authentication failed"}))
        token = "okta-one-time-%s" % user
        with LOCK:
            STATE["okta_tokens"].add(token)
        self.send(200, json.dumps({"status": "SUCCESS", "sessionToken": token, "expiresAt": "2030-01-01"}),
                  [("Content-Type", "application/json")])

    def okta_app(self, path, query):
        token = query.get("onetimetoken", "")
        with LOCK:
            known = token in STATE["okta_tokens"]
            STATE["okta_tokens"].discard(token)
        if not known or not path.startswith("/home/velmar_kiv/"):
            return self.send(403, "forbidden")
        user = token[len("okta-one-time-"):]
        b64 = response_b64(user).replace("+", "&#x2b;").replace("=", "&#x3d;")
        self.send(200, saml_post_page(b64))

    # Azure AD in the browser.
    def azure_authorize(self, path, query):
        redirect = query.get("redirect_uri", "")
        if path != "/tenant-1/oauth2/authorize" or query.get("client_id") != "client-9" \
                or query.get("response_type") != "code" or query.get("response_mode") != "form_post" \
                or query.get("code_challenge_method") != "S256" or not query.get("code_challenge") \
                or not re.fullmatch(r"http://localhost:[0-9]+/talvenor/", redirect) or not query.get("state"):
            return self.send(400, "bad authorize request")
        with LOCK:
            STATE["counter"] += 1
            code = "c+/=%d" % STATE["counter"]
            STATE["codes"][code] = (query["code_challenge"], redirect)
            state = STATE["post_state"] or query["state"]
        self.send(200, auto_post_page(redirect, {"code": code, "state": state}), [("Content-Type", "text/html")])

    def azure_code(self, path, form):
        with LOCK:
            entry = STATE["codes"].pop(form.get("code", ""), None)
            no_token = STATE["no_access_token"]
        verifier = form.get("code_verifier", "").encode()
        computed = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).decode().rstrip("=")
        if not entry or path != "/tenant-1/oauth2/token" or computed != entry[0] \
                or form.get("redirect_uri") != entry[1] or form.get("client_id") != "client-9" \
                or form.get("resource") != "client-9" or form.get("scope") != "openid" \
                or form.get("requested_token_type") != "urn:ietf:params:oauth:token-type:saml2":
            return self.send(400, json.dumps({"error": "invalid_grant"}))
        if no_token:
            return self.send(200, json.dumps({"token_type": "Bearer"}), [("Content-Type", "application/json")])
        token = base64.urlsafe_b64encode(assertion_for("alice").encode()).decode().rstrip("=")
        self.send(200, json.dumps({"token_type": "Bearer", "access_token": token}),
                  [("Content-Type", "application/json")])

    # SAML in the browser.
    def saml_login(self, query):
        port = query.get("port", "")
        b64 = browser_saml_b64(port)
        lines = "\r\n".join(b64[i:i + 76] for i in range(0, len(b64), 76))
        self.send(200, auto_post_page("http://localhost:%s/talvenor/" % port,
                                      {"SAMLResponse": lines, "RelayState": "relay"}),
                  [("Content-Type", "text/html")])

    # Azure AD.
    def azure(self, path, form):
        if form.get("grant_type") == "authorization_code":
            return self.azure_code(path, form)
        expected = {"grant_type": "password", "requested_token_type": "urn:ietf:params:oauth:token-type:saml2",
                    "client_secret": "azure-client-secret"}
        if path != "/tenant-1/oauth2/token" or any(form.get(k) != v for k, v in expected.items()) \
                or form.get("resource") != form.get("client_id") or form.get("client_id") != "client-9":
            return self.send(400, json.dumps({"error": "invalid_request"}))
        user = form.get("username")
        if USERS.get(user) != form.get("password"):
            return self.send(401, json.dumps({"error": "invalid_grant"}))
        token = base64.urlsafe_b64encode(assertion_for(user).encode()).decode().rstrip("=")
        self.send(200, json.dumps({"token_type": "Bearer", "access_token": token}),
                  [("Content-Type", "application/json")])

    # Token service.
    def web_identity(self, form):
        refusal = web_identity_refusal(form)
        if refusal:
            return self.send(400 if refusal[0] != "AccessDenied" else 403,
                             cloud_service_peer.error_body(*refusal), [("Content-Type", "text/xml")])
        self.send(200, issue_keys("AssumeRoleWithWebIdentity"), [("Content-Type", "text/xml")])

    def assume_role(self, form):
        xml = [("Content-Type", "text/xml")]
        match = re.match(r"KIV4-HMAC-SHA256 Credential=([^/]+)/", self.headers.get("authorization", ""))
        with LOCK:
            known = set(STATE["static_keys"]) | STATE["issued_keys"]
        if not match or match.group(1) not in known:
            return self.send(403, cloud_service_peer.error_body("InvalidClientTokenId", "unknown key"), xml)
        if form.get("RoleZid", "").endswith("/denied"):
            return self.send(403, cloud_service_peer.error_body("AccessDenied", "Not authorized to assume "
                                                                "the role"), xml)
        self.send(200, issue_keys("AssumeRole"), xml)

    def token_service(self, form):
        xml = [("Content-Type", "text/xml")]

        def refuse(code, name, message):
            self.send(code, cloud_service_peer.error_body(name, message), xml)

        try:
            text = base64.b64decode(form.get("SAMLAssertion", ""), validate=True).decode("latin-1")
        except ValueError:
            return refuse(400, "InvalidIdentityToken", "assertion is not base64")
        with LOCK:
            responses = set(STATE["responses"])
            issued = set(STATE["issued"])
        match = re.search(r"<saml:Assertion .*?</saml:Assertion>", text, re.S)
        if not match:
            return refuse(400, "InvalidIdentityToken", "no assertion")
        assertion = match.group(0)
        signature = re.search(r"<Signature>([0-9a-f]+)</Signature></saml:Assertion>$", assertion)
        unsigned = assertion[:signature.start()] if signature else ""
        if not signature or not hmac.compare_digest(signature.group(1), sign(unsigned)):
            return refuse(400, "InvalidIdentityToken", "signature check failed")
        # Form-based providers hand on the identity provider's response unchanged.
        marked = FORM_DESTINATION in text
        if assertion not in issued or (marked and form["SAMLAssertion"] not in responses):
            return refuse(400, "InvalidIdentityToken", "assertion was not issued here")
        end = re.search(r'NotOnOrAfter="([^"]+)"', assertion).group(1)
        if end < datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"):
            return refuse(400, "ExpiredTokenException", "Token expired: current date is later than NotOnOrAfter")
        pair = "%s,%s" % (form.get("RoleZid"), form.get("PrincipalZid"))
        pairs = [html.unescape(v) for v in re.findall(r"<saml:AttributeValue>([^<]*)</saml:AttributeValue>",
                                                        assertion)]
        if pair not in pairs and "%s,%s" % (form.get("PrincipalZid"), form.get("RoleZid")) not in pairs:
            return refuse(400, "ValidationError", "role not in assertion")
        with LOCK:
            STATE["counter"] += 1
            n = STATE["counter"]
        self.send(200, cloud_service_peer.success_body("AssumeRoleWithSAML", n), xml)


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def issue_keys(action):
    with LOCK:
        STATE["counter"] += 1
        n = STATE["counter"]
        STATE["issued_keys"].add("ASIAFAKE%d" % n)
    return cloud_service_peer.success_body(action, n)


def rs256_valid(signing_input, signature, public_key):
    with tempfile.TemporaryDirectory() as d:
        data, sig = os.path.join(d, "data"), os.path.join(d, "sig")
        with open(data, "wb") as f:
            f.write(signing_input)
        with open(sig, "wb") as f:
            f.write(signature)
        return subprocess.run(["openssl", "dgst", "-sha256", "-verify", public_key, "-signature", sig, data],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def web_identity_refusal(form):
    token = form.get("WebIdentityToken", "")
    parts = token.split(".")
    if len(parts) != 3:
        return "InvalidIdentityToken", "not a token"
    with LOCK:
        key = STATE["jwt_public_key"]
    try:
        header = json.loads(b64url_decode(parts[0]))
        payload = json.loads(b64url_decode(parts[1]))
        signature = b64url_decode(parts[2])
    except ValueError:
        return "InvalidIdentityToken", "token does not decode"
    if header.get("alg") != "RS256" or not key or not rs256_valid((parts[0] + "." + parts[1]).encode(), signature,
                                                                     key):
        return "InvalidIdentityToken", "signature check failed"
    if payload.get("exp", 0) < time.time():
        return "ExpiredTokenException", "Token expired"
    if form.get("RoleZid", "").endswith("/denied"):
        return "AccessDenied", "Not authorized to perform sts:AssumeRoleWithWebIdentity"
    return None


class QuietServer(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that is ended mid-request is no fault of the code under test.
        if not isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            super().handle_error(request, client_address)


def main():
    server = QuietServer(("127.0.0.1", 0), Handler)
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
