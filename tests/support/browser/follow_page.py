#!/usr/bin/env python3
"""Does what a browser does with an auto-posting sign-in page, without a browser:
fetches the URL (any certificate: the page comes from a test fake), then posts the
page's form, encoded as a browser encodes it, to the address the form names.

Usage: follow_page.py URL. Exits 0 once the post was answered, whatever its status.
"""
import html
import re
import ssl
import sys
import urllib.error
import urllib.parse
import urllib.request


def main():
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                         urllib.request.HTTPSHandler(context=ssl._create_unverified_context()))
    page = opener.open(sys.argv[1], timeout=20).read().decode()
    action = html.unescape(re.search(r'<form[^>]*action="([^"]*)"', page).group(1))
    fields = [(html.unescape(name), html.unescape(value))
              for name, value in re.findall(r'<input[^>]*name="([^"]*)"[^>]*value="([^"]*)"', page)]
    # A browser sends line breaks in a form value as CR LF.
    fields = [(name, re.sub(r"\r?\n", "\r\n", value)) for name, value in fields]
    try:
        opener.open(urllib.request.Request(action, data=urllib.parse.urlencode(fields).encode()), timeout=20).read()
    except urllib.error.HTTPError:
        pass


if __name__ == "__main__":
    main()
