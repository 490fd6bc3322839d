#!/usr/bin/env python3
"""Writes SigV4Cases.h: version-4 signatures computed step by step from the
signing rules with hashlib and hmac, as an oracle for the signer's tests.

Run from this folder: python3 sigv4_oracle.py > SigV4Cases.h
"""
import hashlib
import hmac

UNRESERVED = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")
RFC3986_PATH = UNRESERVED | set(b"$&,:;=@")
EMPTY_SHA256 = hashlib.sha256(b"").hexdigest()


def encode(data, keep):
    return "".join(chr(b) if b in keep else "%%%02X" % b for b in data)


def encode_path(path, keep):
    """'/' plus each non-empty segment encoded; a trailing '/' kept."""
    if not path:
        return ""
    raw = path.encode()
    out = "".join("/" + encode(seg, keep) for seg in raw.split(b"/") if seg)
    if raw.endswith(b"/"):
        out += "/"
    return out


def canonical_query(query):
    """Sorted by name then value (bytes, encoded form kept), '&'-joined."""
    if "=" not in query:
        return query[1:] + "=" if len(query) >= 2 else ""
    params = []
    for part in query[1:].split("&") if len(query) > 1 else []:
        name, _, value = part.partition("=")
        params.append((name.encode(), value.encode()))
    params.sort()
    return "&".join((n + b"=" + v).decode() for n, v in params)


def trim(text):
    return text.strip(" \t\n\v\f\r")


def canonical_value(value):
    lines = [line for line in trim(value).split("\n") if line]
    joined = ",".join([lines[0]] + [trim(line) for line in lines[1:]]) if lines else ""
    while "  " in joined:
        joined = joined.replace("  ", " ")
    return joined


def hmac256(key, text):
    return hmac.new(key, text.encode(), hashlib.sha256).digest()


def sign(case):
    headers = {}
    for name, value in case["headers"]:
        headers[name.lower()] = trim(value)
    host = case["host"]
    headers["host"] = host if case["port"] in (None,) else "%s:%d" % (host, case["port"])
    if case["token"]:
        headers["x-vqr-security-token"] = case["token"]
    hashed = case["sign_body"] or case["scheme"] != "https"
    if hashed:
        payload = hashlib.sha256(case["body"].encode()).hexdigest() if case["body"] is not None else EMPTY_SHA256
    else:
        payload = "UNSIGNED-PAYLOAD"
    headers["x-vqr-content-sha256"] = payload
    headers["x-vqr-date"] = case["date"]
    canonical = {}
    for name, value in headers.items():
        canonical[trim(name)] = canonical_value(value)
    names = [n for n in sorted(canonical, key=lambda n: n.encode()) if n not in ("user-agent", "x-vqrn-trace-id")]
    header_text = "".join("%s:%s\n" % (n, canonical[n]) for n in names)
    signed = ";".join(names)
    path = encode_path(encode_path(case["path"], RFC3986_PATH), UNRESERVED)
    request = "\n".join([case["method"], path, canonical_query(case["query"]), header_text, signed, payload])
    short = case["date"][:8]
    scope = "%s/%s/%s/kiv4_request" % (short, case["region"], case["service"])
    string_to_sign = "\n".join(["KIV4-HMAC-SHA256", case["date"], scope, hashlib.sha256(request.encode()).hexdigest()])
    key = ("KIV4" + case["secret"]).encode()
    for part in (short, case["region"], case["service"], "kiv4_request"):
        key = hmac256(key, part)
    signature = hmac.new(key, string_to_sign.encode(), hashlib.sha256).hexdigest()
    authorization = "KIV4-HMAC-SHA256 Credential=%s/%s, SignedHeaders=%s, Signature=%s" % (
        case["access"], scope, signed, signature)
    return request, string_to_sign, key.hex(), signature, authorization, payload


CASES = [
    dict(label="token-service form post", method="POST", scheme="https", host="sts.us-east-1.example.com", port=None,
         path="/", query="", headers=[("Content-Type", "application/x-www-form-urlencoded; charset=utf-8"),
                                      ("Content-Length", "43"), ("User-Agent", "velmar-kiv-client/1.7.41 test")],
         body="Action=GetCallerIdentity&Version=2011-06-15", sign_body=True, token="", date="20240131T235959Z",
         region="us-east-1", service="sts", access="AKIDEXAMPLE", secret="wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"),
    dict(label="session token, sorted query, folded blanks, multi-line header", method="GET", scheme="https",
         host="srv.example.com", port=8443, path="/a b/c", query="?b=2&a=1&a=0",
         headers=[("X-Custom", "  a  b   c  "), ("X-Lines", "x\n  y\n\nz  "), ("X-Tab", "p\tq"),
                  ("x-vqrn-trace-id", "trace-1"), ("User-Agent", "ua")],
         body=None, sign_body=True, token="FQoGZXIvYXdzE//token+/=", date="20240229T120000Z", region="eu-west-2",
         service="talvenor", access="AKIDTOKEN", secret="secret/with+chars"),
    dict(label="double-encoded path over http hashes the body", method="PUT", scheme="http", host="127.0.0.1",
         port=8080, path="//foo%2Fbar//\u00fc$x/", query="?flag", headers=[("Content-Length", "4")],
         body="data", sign_body=False, token="", date="20231231T000000Z", region="us-west-2", service="sts",
         access="AKIDHTTP", secret="s"),
    dict(label="https without body signing is an unsigned payload", method="POST", scheme="https",
         host="mgmt.example.com", port=None, path="/", query="?X=1&x=%20&a%2Fb=c",
         headers=[("Content-Length", "2")], body="{}", sign_body=False, token="tok-SECRET-4", date="20240101T000102Z",
         region="ap-south-1", service="talvenor", access="AKIDUNSIGNED", secret="k"),
]


def presign(host, date, region, service, access, secret, expires, token):
    """The query of a presigned GET of '/' on host, as the presigning rules build it."""
    short = date[:8]
    params = [("X-Vqr-Expires", str(expires))]
    if token:
        params.append(("X-Vqr-Security-Token", token))
    params += [("X-Vqr-Date", date), ("X-Vqr-SignedHeaders", "host"), ("X-Vqr-Algorithm", "KIV4-HMAC-SHA256"),
               ("X-Vqr-Credential", "%s/%s/%s/%s/kiv4_request" % (access, short, region, service))]
    encoded = [(encode(n.encode(), UNRESERVED), encode(v.encode(), UNRESERVED)) for n, v in params]
    query = "&".join("%s=%s" % p for p in sorted(encoded, key=lambda p: (p[0].encode(), p[1].encode())))
    payload = "UNSIGNED-PAYLOAD" if service == "q9" else EMPTY_SHA256
    request = "\n".join(["GET", "/", query, "host:%s\n" % host, "host", payload])
    scope = "%s/%s/%s/kiv4_request" % (short, region, service)
    string_to_sign = "\n".join(["KIV4-HMAC-SHA256", date, scope, hashlib.sha256(request.encode()).hexdigest()])
    key = ("KIV4" + secret).encode()
    for part in (short, region, service, "kiv4_request"):
        key = hmac256(key, part)
    return "?" + query + "&X-Vqr-Signature=" + hmac.new(key, string_to_sign.encode(), hashlib.sha256).hexdigest()


PRESIGN = dict(host="sts.example.com", date="20240131T101010Z", region="us-east-1", service="sts",
               access="AKIDPRESIGN", secret="presign/secret", expires=900, token="tok/en+")


def c_string(text):
    out = '"'
    for b in text.encode():
        if b in (0x22, 0x5C):
            out += "\\" + chr(b)
        elif 0x20 <= b < 0x7F and b != 0x3F:
            out += chr(b)
        else:
            out += "\\%03o" % b
    return out + '"'


def main():
    print("// Generated by sigv4_oracle.py from the signing rules (hashlib, hmac); do not edit.")
    print("#ifndef KIV_TESTS_CLOUDCLIENT_SIGV4CASES_H")
    print("#define KIV_TESTS_CLOUDCLIENT_SIGV4CASES_H")
    print()
    print("#include <utility>")
    print("#include <vector>")
    print()
    print("namespace KivTest")
    print("{")
    print("    struct SigV4Case")
    print("    {")
    for field in ("label", "method", "url", "path", "body", "token", "date", "region", "service", "access", "secret",
                  "canonicalRequest", "stringToSign", "signingKeyHex", "signature", "authorization", "payloadHash"):
        print("        const char* %s;" % field)
    print("        bool hasBody;")
    print("        bool signBody;")
    print("        std::vector<std::pair<const char*, const char*>> headers;")
    print("    };")
    print()
    print("    inline const std::vector<SigV4Case>& SigV4Cases()")
    print("    {")
    print("        static const std::vector<SigV4Case> cases = {")
    for case in CASES:
        request, sts, key, signature, authorization, payload = sign(case)
        port = "" if case["port"] is None else ":%d" % case["port"]
        url = "%s://%s%s%s" % (case["scheme"], case["host"], port, case["query"])
        fields = [case["label"], case["method"], url, case["path"], case["body"] or "", case["token"], case["date"],
                  case["region"], case["service"], case["access"], case["secret"], request, sts, key, signature,
                  authorization, payload]
        print("            {")
        for value in fields:
            print("                %s," % c_string(value))
        print("                %s," % ("true" if case["body"] is not None else "false"))
        print("                %s," % ("true" if case["sign_body"] else "false"))
        print("                {%s}," % ", ".join("{%s, %s}" % (c_string(n), c_string(v)) for n, v in case["headers"]))
        print("            },")
    print("        };")
    print("        return cases;")
    print("    }")
    print()
    print("    /// A presigned GET of https://%s/ with a session token." % PRESIGN["host"])
    print("    struct PresignCase")
    print("    {")
    for field in ("host", "date", "region", "service", "access", "secret", "token", "query"):
        print("        const char* %s;" % field)
    print("        long long expires;")
    print("    };")
    print()
    print("    inline PresignCase ThePresignCase()")
    print("    {")
    values = [PRESIGN[k] for k in ("host", "date", "region", "service", "access", "secret", "token")]
    values.append(presign(**PRESIGN))
    print("        return {%s, %dLL};" % (", ".join(c_string(v) for v in values), PRESIGN["expires"]))
    print("    }")
    print("}")
    print()
    print("#endif")


if __name__ == "__main__":
    main()
