"""The online backup service of the tests, over HTTPS on 127.0.0.1.

It answers the service's messages on /ombrixcloud/tbs.axd and keeps the
files in s3rver (reached over HTTPS with the test authority), whose
Signature Version 2 check is real: each Sign message is answered with the
signature s3rver rebuilds for that request, made with s3rver's secret, so a
client that sends a request otherwise than signed is refused by s3rver.

Every message's bytes are checked against the one form the client writes
(fields in their order, every text escaped, no declaration, no blank); a
message in another form is answered with an error. Each message is logged
as one JSON line. A script file of canned replies, each used once by the
first message of its name, injects answers the tests need.
server_host.py runs it.
"""
import argparse
import base64
import email.utils
import hashlib
import hmac
import http.client
import json
import re
import secrets
import ssl
import threading
import traceback
import uuid
from http.server import BaseHTTPRequestHandler
from urllib.parse import quote
from xml.etree import ElementTree
from xml.sax.saxutils import escape

import hosting

ENTITIES = {'"': "&quot;", "'": "&apos;"}
SESSION = ["u", "s"]
FIELDS = {
    "OpenSession": ["lg", "ps", "v"],
    "CloseSession": SESSION,
    "CreateAccount": ["lg", "ps", "ref"],
    "SetEmail": ["m", "ps", "s", "u"],
    "AccountExists": ["lg"],
    "SignScanFolder": SESSION + ["p", "t"],
    "SignDownloadFile": SESSION + ["p", "t"],
    "SignUploadFile": SESSION + ["p", "t", "b", "c"],
    "ReceiptUploadFile": SESSION + ["o", "r"],
    "GetFileSize": SESSION + ["p"],
    "GetFileInfo": SESSION + ["p"],
    "RenameFile": SESSION + ["p", "n"],
    "DeleteFile": SESSION + ["p"],
    "DeleteFolder": SESSION + ["p"],
    "CreateNewFolder": SESSION + ["p"],
}
REQUEST_TIME = re.compile(r"^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}$")


def text(value):
    return escape(value, ENTITIES)


def document(name, fields):
    inner = "".join("<%s>%s</%s>" % (k, text(v), k) for k, v in fields)
    return '<m s="%s"><d>%s</d></m>' % (text(name), inner)


def ok(values=None, inner=None):
    if inner is None:
        inner = "".join("<%s>%s</%s>" % (k, text(v), k) for k, v in (values or []))
    return '<m s="ok"><d>%s</d></m>' % inner


def fail(error=None, code=None):
    inner = "<e>%s</e>" % text(error) if error else "<c>%s</c>" % code
    return '<m s="error"><d>%s</d></m>' % inner


def resource(bucket, key):
    return "/" + bucket + ("/" + "/".join(quote(s, safe="-_.~") for s in key.split("/")) if key else "")


class Store:
    """A Signature Version 2 client of s3rver, path-style."""

    def __init__(self, port, ca_file, secret):
        self.port = port
        self.context = ssl.create_default_context(cafile=ca_file)
        self.secret = secret.encode()

    def sign(self, string_to_sign):
        digest = hmac.new(self.secret, string_to_sign.encode(), hashlib.sha1).digest()
        return base64.b64encode(digest).decode()

    def request(self, method, bucket, key="", body=b"", query="", content_type=""):
        date = email.utils.formatdate(usegmt=True)
        signature = self.sign("%s\n\n%s\n\nx-amz-date:%s\n%s" % (
            method, content_type, date, resource(bucket, key)))
        headers = {"x-amz-date": date, "Authorization": "AWS S3RVER:" + signature,
                   "Content-Length": str(len(body))}
        if content_type:
            headers["Content-Type"] = content_type
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context)
        path = resource(bucket, key) + ("?" + query if query else "")
        connection.request(method, path, body=body, headers=headers)
        reply = connection.getresponse()
        data = reply.read()
        connection.close()
        return reply.status, reply.headers, data

    def keys(self, bucket, prefix):
        keys, marker = [], ""
        while True:
            query = "prefix=" + quote(prefix, safe="") + ("&marker=" + quote(marker, safe="") if marker else "")
            status, _, data = self.request("GET", bucket, query=query)
            if status != 200:
                raise OSError("listing failed: %d" % status)
            root = ElementTree.fromstring(data)
            # With or without the S3 namespace.
            named = lambda name: [e.text for e in root.iter() if e.tag.split("}")[-1] == name]
            page = named("Key")
            keys += page
            if named("IsTruncated") != ["true"] or not page:
                return keys
            marker = page[-1]


class Service(BaseHTTPRequestHandler):
    """Each service's own subclass holds its options, its store, the lock of
    its files and what it knows of accounts, sessions and uploads."""

    protocol_version = "HTTP/1.1"
    options = None
    store = None
    lock = None
    accounts = None
    sessions = None
    objects = None

    def log_message(self, *args):
        pass

    def do_POST(self):
        try:
            self.serve()
        except (ConnectionError, ssl.SSLEOFError, ssl.SSLZeroReturnError):
            # The client went away while it was answered, with or without
            # closing its TLS session: a run the test killed, not a fault of
            # the fixture.
            self.close_connection = True
        except Exception:
            # The test reads the fixture's own faults from its log.
            with open(self.options.log + ".errors", "a") as errors:
                errors.write(traceback.format_exc())
            raise

    def serve(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        name, fields, problem = self.parse(raw)
        with self.lock:
            with open(self.options.log, "a") as log:
                log.write(json.dumps({"name": name, "body": raw.decode("utf-8", "replace"),
                                      "fields": dict(fields), "problem": problem}, ensure_ascii=False) + "\n")
            canned = self.canned(name)
        if self.path != "/ombrixcloud/tbs.axd":
            return self.answer(fail("unknown endpoint"))
        if canned is not None:
            return self.answer(canned["body"], canned.get("no_length", False))
        if problem:
            return self.answer(fail(problem))
        # Only the reply's own storage faults become a failure answer; one
        # of the connection while answering is the client's leaving.
        try:
            reply = self.reply_to(name, dict(fields))
        except OSError as error:
            reply = fail(str(error))
        self.answer(reply)

    def parse(self, raw):
        try:
            root = ElementTree.fromstring(raw.decode("utf-8"))
        except (UnicodeDecodeError, ElementTree.ParseError) as error:
            return "", [], "ill-formed message: %s" % error
        name = root.get("s", "")
        data = root.find("d")
        fields = [(e.tag, e.text or "") for e in (data if data is not None else [])]
        if root.tag != "m" or name not in FIELDS:
            return name, fields, "unknown message"
        if [k for k, _ in fields] != FIELDS[name]:
            return name, fields, "fields out of order"
        if document(name, fields).encode() != raw:
            return name, fields, "message bytes differ from their one form"
        return name, fields, None

    def canned(self, name):
        try:
            with open(self.options.script) as f:
                script = json.load(f)
        except (OSError, ValueError):
            return None
        for index, entry in enumerate(script):
            if entry["message"] == name:
                del script[index]
                with open(self.options.script, "w") as f:
                    json.dump(script, f)
                return entry
        return None

    def answer(self, body, no_length=False):
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        if no_length:
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def user_key(self, user, path):
        path = path.lstrip("/")
        if path.startswith(user + "/"):
            path = path[len(user) + 1:]
        return user + "/" + path if path else user + "/"

    def reply_to(self, name, f):
        options = self.options
        if name == "OpenSession":
            if f["v"] != "3.0.0.0":
                return fail(code=512)
            if self.accounts.get(f["lg"]) != f["ps"]:
                return fail(code=259)
            user = str(uuid.uuid5(uuid.NAMESPACE_URL, f["lg"]))
            session = secrets.token_hex(16)
            self.sessions[session] = user
            return ok([("u", user), ("s", session), ("si", options.storage_id)])
        if name == "CreateAccount":
            if f["lg"] in self.accounts:
                return fail(code=258)
            self.accounts[f["lg"]] = f["ps"]
            return ok()
        if name == "AccountExists":
            return ok(inner="true" if f["lg"] in self.accounts else "false")
        if self.sessions.get(f["s"]) != f["u"]:
            return fail(code=261)
        user = f["u"]
        bucket = options.bucket
        if name in ("CloseSession",):
            del self.sessions[f["s"]]
            return ok()
        if name == "SetEmail":
            return ok()
        if name.startswith("Sign"):
            if not REQUEST_TIME.match(f["t"]):
                return fail("bad request time")
            date_line = "x-amz-date:" + f["t"]
            if name == "SignScanFolder":
                if f["p"]:
                    return fail("a listing is signed without a path")
                string = "GET\n\n\n\n%s\n%s" % (date_line, resource(bucket, ""))
            elif name == "SignDownloadFile":
                string = "GET\n\n\n\n%s\n%s" % (date_line, resource(bucket, self.user_key(user, f["p"])))
            else:
                string = "PUT\n\n%s\n\n%s\n%s" % (f["c"], date_line,
                                                   resource(bucket, self.user_key(user, f["p"])))
            object_id = secrets.token_hex(8)
            self.objects.add(object_id)
            return ok([("h", self.store.sign(string)), ("o", object_id)])
        if name == "ReceiptUploadFile":
            if f["o"] not in self.objects:
                return fail(code=262)
            return ok()
        key = self.user_key(user, f["p"])
        if name in ("GetFileSize", "GetFileInfo"):
            status, headers, _ = self.store.request("HEAD", bucket, key)
            if status != 200:
                return fail("The item does not exist")
            if name == "GetFileSize":
                return ok(inner=headers["Content-Length"])
            return ok([("t", headers["Last-Modified"]), ("b", headers["Content-Length"])])
        if name == "CreateNewFolder":
            # Every level gets its marker: s3rver lists a folder only from
            # the marker of its own level.
            levels = key.rstrip("/").split("/")
            for depth in range(2, len(levels) + 1):
                self.store.request("PUT", bucket, "/".join(levels[:depth]) + "/")
            return ok()
        if name == "DeleteFile":
            status, _, _ = self.store.request("DELETE", bucket, key)
            return ok() if status in (200, 204) else fail("delete failed")
        if name == "DeleteFolder":
            for each in self.store.keys(bucket, key.rstrip("/") + "/"):
                self.store.request("DELETE", bucket, each)
            return ok()
        if name == "RenameFile":
            target = self.user_key(user, f["n"])
            moves = [(key, target)] + [
                (k, target.rstrip("/") + "/" + k[len(key.rstrip("/")) + 1:])
                for k in self.store.keys(bucket, key.rstrip("/") + "/")]
            for source, destination in moves:
                status, headers, data = self.store.request("GET", bucket, source)
                if status != 200:
                    continue
                put = self.store.request("PUT", bucket, destination, data,
                                         content_type=headers.get("Content-Type", ""))
                if put[0] != 200:
                    return fail("rename failed")
                self.store.request("DELETE", bucket, source)
            return ok()
        return fail("unknown message")


def start(arguments):
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--store-port", type=int, required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--bucket", required=True)
    parser.add_argument("--storage-id", default="1")
    parser.add_argument("--account", action="append", default=[],
                        help="a file holding a login line and a password line")
    parser.add_argument("--log", required=True)
    parser.add_argument("--script", required=True)
    options = parser.parse_args(arguments)
    handler = type("Service", (Service,), {
        "options": options, "store": Store(options.store_port, options.ca, "S3RVER"),
        "lock": threading.Lock(), "accounts": {}, "sessions": {}, "objects": set()})
    for path in options.account:
        with open(path, encoding="utf-8") as f:
            login, password = f.read().split("\n")[:2]
        handler.accounts[login] = password
    status, _, data = handler.store.request("PUT", options.bucket)
    if status not in (200, 409):
        raise OSError("the bucket cannot be made: %d %s" % (status, data))
    context = hosting.tls_context(options.cert, options.key)
    return hosting.serve(hosting.HttpServer(handler, context))
