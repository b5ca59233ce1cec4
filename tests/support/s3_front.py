"""An HTTPS front of an S3 server for the tests, on 127.0.0.1.

The S3 server behind it (s3rver) checks no Signature Version 4, so the front
checks every request itself: it signs the request again with botocore, from
the headers its SignedHeaders names and its x-amz-date, the path and query
decoded and encoded again as S3 does, and answers 403 SignatureDoesNotMatch
on any difference. It also checks the Content-MD5 of a Multi-Object Delete,
serves the ACL requests the server lacks, answers BucketAlreadyOwnedByYou for
the account's own bucket, and answers from a fault file when one of its
rules matches. A request that passes goes on to the server unsigned.

Every request is appended to the log file as one JSON line: method, path,
query and header names with their values. server_host.py runs it.
"""
import argparse
import base64
import hashlib
import http.client
import json
import re
import threading
from xml.etree import ElementTree
from xml.sax.saxutils import escape
from http.server import BaseHTTPRequestHandler
from urllib.parse import quote, unquote

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

import hosting

BUCKET_ACL = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<AccessControlPolicy xmlns="http://s3.amazonaws.com/doc/2006-03-01/">'
    "<Owner><ID>front-owner</ID><DisplayName>front</DisplayName></Owner>"
    "<AccessControlList><Grant>"
    '<Grantee xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="CanonicalUser">'
    "<ID>front-owner</ID><DisplayName>front</DisplayName></Grantee>"
    "<Permission>FULL_CONTROL</Permission></Grant></AccessControlList></AccessControlPolicy>"
)
AUTHORIZATION = re.compile(
    r"AWS4-HMAC-SHA256 Credential=([^/]*)/(\d{8})/([^/]*)/s3/aws4_request, ?"
    r"SignedHeaders=([^,]*), ?Signature=([0-9a-f]{64})$"
)


def error_document(code, message):
    return (
        '<?xml version="1.0" encoding="UTF-8"?><Error><Code>%s</Code><Message>%s</Message>'
        "</Error>" % (code, message)
    ).encode()


class Front(BaseHTTPRequestHandler):
    """Each server's own subclass holds its options and the lock of its files."""

    protocol_version = "HTTP/1.1"
    options = None
    lock = None

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if self.command != "HEAD" or "Content-Length" not in (headers or {}):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def fail(self, status, code, message):
        self.answer(status, error_document(code, message), {"Content-Type": "application/xml"})

    def record(self, path, query):
        entry = {
            "method": self.command,
            "path": path,
            "query": query,
            "headers": {name.lower(): value for name, value in self.headers.items()},
        }
        with self.lock, open(self.options.log, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def fault(self, line):
        """The first rule of the fault file that matches, taken out of it."""
        if not self.options.faults:
            return None
        with self.lock:
            try:
                with open(self.options.faults, encoding="utf-8") as source:
                    rules = json.load(source)
            except (OSError, ValueError):
                return None
            for rule in rules:
                if rule.get("times", 1) > 0 and re.search(rule["match"], line):
                    rule["times"] = rule.get("times", 1) - 1
                    with open(self.options.faults, "w", encoding="utf-8") as target:
                        json.dump(rules, target)
                    return rule
        return None

    def signature_matches(self, path, query):
        match = AUTHORIZATION.match(self.headers.get("Authorization", ""))
        if not match:
            return "InvalidArgument", "no Signature Version 4 authorization"
        access, date, region, signed, signature = match.groups()
        if access != self.options.access:
            return "InvalidAccessKeyId", "The access key ID is not known"
        stamp = self.headers.get("x-amz-date", "")
        if stamp[:8] != date:
            return "SignatureDoesNotMatch", "The credential date is not that of x-amz-date"
        headers = {}
        for name in signed.split(";"):
            if self.headers.get(name) is None:
                return "SignatureDoesNotMatch", "A signed header is missing: " + name
            headers[name] = self.headers.get(name)
        params = []
        for piece in query.split("&"):
            if piece:
                name, _, value = piece.partition("=")
                params.append((unquote(name), unquote(value)))
        url = "https://" + self.headers.get("Host", "") + quote(unquote(path), safe="/~")
        request = AWSRequest(method=self.command, url=url, headers=headers, params=params)
        request.context["timestamp"] = stamp
        auth = S3SigV4Auth(Credentials(access, self.options.secret), "s3", region)
        canonical = auth.canonical_request(request)
        expected = auth.signature(auth.string_to_sign(request, canonical), request)
        if expected != signature:
            return "SignatureDoesNotMatch", "The request signature does not match"
        return None

    def handle_any(self):
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(path, query)
        rule = self.fault("%s %s%s" % (self.command, path, "?" + query if query else ""))
        if rule:
            return self.inject(rule)
        refused = self.signature_matches(path, query)
        if refused:
            return self.fail(403, *refused)
        names = set(query.split("&"))
        if self.command == "POST" and "delete" in names:
            digest = base64.b64encode(hashlib.md5(body).digest()).decode()
            if self.headers.get("Content-MD5") != digest:
                return self.fail(400, "BadDigest", "The Content-MD5 does not match the body")
            return self.delete_objects(body)
        if self.command == "GET" and path == "/" and "delimiter" in query:
            return self.list_objects(query)
        if "acl" in names:
            if self.command == "GET":
                return self.answer(200, BUCKET_ACL.encode(), {"Content-Type": "application/xml"})
            return self.answer(200)
        self.forward(path, query, body)

    def inject(self, rule):
        body = rule.get("body", "").encode()
        if rule.get("kind") == "stall":
            self.close_connection = True
            self.server.connections.stopped.wait(rule.get("seconds", 60))
            return
        if rule.get("kind") == "short":
            # Announces more than it sends, then ends the connection.
            self.send_response(rule.get("status", 200))
            self.send_header("Content-Length", str(len(body) + 100))
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        self.answer(rule.get("status", 200), body, rule.get("headers", {}))

    def delete_objects(self, body):
        """s3rver's own multi-object delete, whose answer names every key."""
        status, headers, data = self.upstream("POST", "/?delete", body)
        self.answer(status, data, {"Content-Type": dict(headers).get("Content-Type", "application/xml")})

    def list_objects(self, query):
        """A delimited listing made from s3rver's whole one: s3rver leaves out
        the common prefixes of keys two or more folders down."""
        asked = {}
        for piece in query.split("&"):
            name, _, value = piece.partition("=")
            asked[unquote(name)] = unquote(value)
        prefix, delimiter = asked.get("prefix", ""), asked.get("delimiter", "")
        marker, limit = asked.get("marker", ""), int(asked.get("max-keys", "1000"))
        entries, after = {}, ""
        while True:
            target = "/?max-keys=1000&prefix=%s&marker=%s" % (quote(prefix, safe=""), quote(after, safe=""))
            status, _, data = self.upstream("GET", target, b"")
            if status != 200:
                return self.fail(500, "InternalError", "s3rver could not list the bucket")
            result = ElementTree.fromstring(data)
            space = result.tag[: result.tag.index("}") + 1] if result.tag.startswith("{") else ""
            for contents in result.iter(space + "Contents"):
                key = contents.find(space + "Key").text or ""
                rest = key[len(prefix):]
                if delimiter and delimiter in rest:
                    common = prefix + rest[: rest.index(delimiter) + len(delimiter)]
                    entries[common] = None
                else:
                    entries[key] = "".join(
                        "<%s>%s</%s>" % (name, escape(contents.find(space + name).text or ""), name)
                        for name in ("Key", "LastModified", "ETag", "Size", "StorageClass")
                    )
                after = key
            if (result.findtext(space + "IsTruncated") or "false") != "true":
                break
        names = [name for name in sorted(entries) if name > marker]
        page, truncated = names[:limit], len(names) > limit
        document = '<?xml version="1.0" encoding="UTF-8"?>'
        document += '<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">'
        document += "<Prefix>%s</Prefix><Marker>%s</Marker><MaxKeys>%d</MaxKeys>" % (
            escape(prefix), escape(marker), limit)
        document += "<Delimiter>%s</Delimiter><IsTruncated>%s</IsTruncated>" % (
            escape(delimiter), "true" if truncated else "false")
        if truncated:
            document += "<NextMarker>%s</NextMarker>" % escape(page[-1])
        document += "".join("<Contents>%s</Contents>" % entries[name] for name in page if entries[name])
        document += "".join(
            "<CommonPrefixes><Prefix>%s</Prefix></CommonPrefixes>" % escape(name)
            for name in page if entries[name] is None)
        self.answer(200, (document + "</ListBucketResult>").encode(), {"Content-Type": "application/xml"})

    def upstream(self, method, target, body, connection=None):
        """One request to s3rver, on `connection` when given (kept open for the
        caller's next request), else on a connection of its own."""
        own = connection is None
        if own:
            connection = http.client.HTTPConnection("127.0.0.1", self.options.upstream, timeout=120)
        headers = {
            name: value
            for name, value in self.headers.items()
            if name.lower() not in ("authorization", "connection", "expect", "content-length",
                                    "content-md5", "content-type")
        }
        headers["Content-Length"] = str(len(body))
        connection.request(method, target, body=body, headers=headers)
        reply = connection.getresponse()
        data = reply.read()
        if own:
            connection.close()
        return reply.status, reply.getheaders(), data

    def forward(self, path, query, body):
        upstream = http.client.HTTPConnection("127.0.0.1", self.options.upstream, timeout=120)
        headers = {
            name: value
            for name, value in self.headers.items()
            if name.lower() not in ("authorization", "connection", "expect", "content-length")
        }
        headers["Content-Length"] = str(len(body))
        upstream.request(self.command, self.path, body=body, headers=headers)
        reply = upstream.getresponse()
        data = reply.read()
        status = reply.status
        if status == 409 and b"<Code>BucketAlreadyExists</Code>" in data and path == "/":
            data = error_document(
                "BucketAlreadyOwnedByYou",
                "Your previous request to create the named bucket succeeded and you already own it.",
            )
        kept = {
            name: value
            for name, value in reply.getheaders()
            if name.lower() not in ("connection", "transfer-encoding", "content-length", "keep-alive")
        }
        if self.command == "HEAD":
            kept["Content-Length"] = reply.getheader("Content-Length", "0")
        upstream.close()
        self.answer(status, data, kept)

    do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = handle_any


def start(arguments):
    parser = argparse.ArgumentParser()
    parser.add_argument("--upstream", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--access", required=True)
    parser.add_argument("--secret-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--faults")
    options = parser.parse_args(arguments)
    # The secret is read from a file: it never stands in an argument.
    with open(options.secret_file, encoding="utf-8") as secret:
        options.secret = secret.read().strip()
    handler = type("Front", (Front,), {"options": options, "lock": threading.Lock()})
    context = hosting.tls_context(options.cert, options.key)
    return hosting.serve(hosting.HttpServer(handler, context))
