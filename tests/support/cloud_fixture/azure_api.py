"""The Blob service REST requests of version 2009-09-19 on "ACCOUNT.DOMAIN":
containers, listings by prefix, delimiter and marker, Put Blob, Put Block and
Put Block List, Get Blob, Get Blob Properties (HEAD), Delete Blob and Copy
Blob. Every request must carry x-ms-version 2009-09-19 and a SharedKey
signature that matches the string to sign rebuilt from the request as it
came (Content-Length as sent); anything else is refused with the service's
XML error.

The containers are folders of the fixture's root, their blobs the files
below them (see Container). Uncommitted blocks are kept apart and are no
blob: only Put Block List makes them one, renamed into place whole.

Hosts by role: "blob" (the domain), "account" (ACCOUNT.DOMAIN).
"""

import base64
import binascii
import email.utils
import hashlib
import hmac
import os
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape

import tree
from cloud_fixture import Reply

VERSION = "2009-09-19"
# The accounts the fixture knows, with their shared keys (base64 text).
KEYS = {"quelvar": base64.b64encode(b"the fixture's shared key of quelvar!").decode()}
DEFAULT_PAGE = 5000
STANDARD_HEADERS = ("content-encoding", "content-language", "content-length", "content-md5",
                    "content-type", "date", "if-modified-since", "if-match", "if-none-match",
                    "if-unmodified-since", "range")


def error(status, code, message):
    body = ('<?xml version="1.0" encoding="utf-8"?><Error><Code>%s</Code><Message>%s</Message>'
            '</Error>' % (code, escape(message))).encode()
    return Reply(status, body, content_type="application/xml")


def http_date(seconds):
    return email.utils.formatdate(seconds, usegmt=True)


class Container:
    """The blobs of one container as files below its folder: "a/b.txt" is the
    file a/b.txt; a placeholder "a/" is the folder a, kept in `placeholders`,
    so a folder that only holds blobs is no blob of its own."""

    def __init__(self, folder):
        self.folder = folder
        self.placeholders = set()

    def local(self, name):
        names = [part for part in name.split("/") if part]
        if not names or any(part in (".", "..") for part in names):
            return None
        return os.path.join(self.folder, *names)

    def names(self):
        found = []
        for top, folders, files in os.walk(self.folder):
            relative = os.path.relpath(top, self.folder)
            base = "" if relative == "." else relative.replace(os.sep, "/") + "/"
            if base and base in self.placeholders:
                found.append(base)
            found.extend(base + name for name in files)
        return sorted(found)

    def get(self, name):
        """(bytes, modified seconds) of the blob, or None."""
        if name.endswith("/"):
            if name not in self.placeholders or not os.path.isdir(self.local(name) or ""):
                return None
            return b"", int(os.stat(self.local(name)).st_mtime)
        local = self.local(name)
        if local is None or not os.path.isfile(local):
            return None
        with open(local, "rb") as stream:
            return stream.read(), int(os.stat(local).st_mtime)

    def size(self, name):
        local = self.local(name)
        return 0 if name.endswith("/") else os.path.getsize(local)

    def put(self, fixture, name, data):
        """False when a file stands where the blob's folders would go."""
        local = self.local(name)
        if local is None:
            return False
        parent = local if name.endswith("/") else os.path.dirname(local)
        try:
            os.makedirs(parent, exist_ok=True)
        except (FileExistsError, NotADirectoryError):
            return False
        if name.endswith("/"):
            self.placeholders.add(name)
            return True
        return tree.write_whole(fixture, data, local)

    def delete(self, name):
        local = self.local(name)
        if self.get(name) is None:
            return False
        if name.endswith("/"):
            self.placeholders.discard(name)
        else:
            os.unlink(local)
            local = os.path.dirname(local)
        # Folders that hold no blob and are no placeholder are gone.
        while local != self.folder and os.path.isdir(local) and not os.listdir(local):
            relative = os.path.relpath(local, self.folder).replace(os.sep, "/") + "/"
            if relative in self.placeholders:
                break
            os.rmdir(local)
            local = os.path.dirname(local)
        return True


def etag(data, modified):
    return "0x" + hashlib.md5(data + str(modified).encode()).hexdigest()[:15].upper()


def canonicalized_resource(account, raw_path, raw_query):
    resource = "/" + account + raw_path
    values = {}
    for name, value in urllib.parse.parse_qsl(raw_query, keep_blank_values=True):
        values.setdefault(name.lower(), []).append(value)
    for name in sorted(values):
        resource += "\n" + name + ":" + ",".join(values[name])
    return resource


def string_to_sign(request, account):
    lines = [request.method]
    for name in STANDARD_HEADERS:
        lines.append(request.header(name) or "")
    canonical = sorted((name, value.strip()) for name, value in request.headers.items()
                       if name.startswith("x-ms-"))
    text = "\n".join(lines) + "\n"
    for name, value in canonical:
        text += name + ":" + value + "\n"
    return text + canonicalized_resource(account, request.raw_path, request.raw_query)


class Service:
    def __init__(self, fixture, hosts):
        self.fx = fixture
        self.hosts = hosts
        self.domain = hosts.get("blob", "")
        # Per fixture root: the containers' placeholders and staged blocks.
        self.roots = {}

    def state(self):
        return self.roots.setdefault(self.fx.root, {"containers": {}, "blocks": {}})

    def container(self, name):
        """The container of that name, or None when it was never made."""
        state = self.state()
        folder = os.path.join(self.fx.root, name)
        if name in state["containers"]:
            return state["containers"][name]
        # A folder the test put below the root is a container too.
        if name and "/" not in name and name not in (".", "..") and os.path.isdir(folder):
            state["containers"][name] = Container(folder)
            return state["containers"][name]
        return None

    def error(self, status):
        if status == 503:
            return error(503, "ServerBusy", "The server is busy.")
        if status == 403:
            return error(403, "AuthenticationFailed", "Server failed to authenticate the request.")
        return error(status, "InternalError", "The server encountered an internal error.")

    def check(self, request):
        """None when the request is signed with a known account's key."""
        if request.header("x-ms-version") != VERSION:
            return error(400, "InvalidHeaderValue",
                         "The value for one of the HTTP headers is not in the correct format.")
        authorization = request.header("Authorization") or ""
        if not authorization.startswith("SharedKey ") or ":" not in authorization:
            return error(403, "AuthenticationFailed", "The Authorization header is missing.")
        account, _, signature = authorization[len("SharedKey "):].partition(":")
        label = request.host[: -len(self.domain) - 1] if request.host.endswith("." + self.domain) \
            else ""
        key = KEYS.get(account.lower())
        if key is None or label != account.lower() or not request.header("x-ms-date"):
            return error(403, "AuthenticationFailed", "Server failed to authenticate the request.")
        expected = base64.b64encode(hmac.new(base64.b64decode(key),
                                             string_to_sign(request, account).encode("utf-8"),
                                             hashlib.sha256).digest()).decode()
        if not hmac.compare_digest(expected, signature):
            return error(403, "AuthenticationFailed",
                         "Server failed to authenticate the request. Make sure the value of "
                         "Authorization header is formed correctly including the signature.")
        return None

    def handle(self, request):
        refused = self.check(request)
        if refused:
            return refused
        names = request.raw_path.split("/", 2)
        name = urllib.parse.unquote(names[1]) if len(names) > 1 else ""
        blob = urllib.parse.unquote(names[2]) if len(names) > 2 else ""
        query = request.query
        container = self.container(name)
        if not blob and query.get("restype") == "container":
            if request.method == "PUT":
                if container is not None:
                    return error(409, "ContainerAlreadyExists",
                                 "The specified container already exists.")
                if not name or "/" in name or name in (".", ".."):
                    return error(400, "InvalidResourceName",
                                 "The specifed resource name contains invalid characters.")
                os.makedirs(os.path.join(self.fx.root, name), exist_ok=True)
                self.container(name)
                return Reply(201, b"", {"Last-Modified": http_date(time.time())})
            if request.method == "GET" and query.get("comp") == "list":
                if container is None:
                    return error(404, "ContainerNotFound", "The specified container does not exist.")
                return self.list(request, name, container)
            return error(400, "UnsupportedHttpVerb", "The resource doesn't support the verb.")
        if container is None:
            return error(404, "ContainerNotFound", "The specified container does not exist.")
        if not blob:
            return error(400, "InvalidUri", "The requested URI does not represent any resource.")
        if request.method == "PUT":
            return self.put(request, name, container, blob)
        if request.method in ("GET", "HEAD"):
            found = container.get(blob)
            if found is None:
                return error(404, "BlobNotFound", "The specified blob does not exist.")
            data, modified = found
            # A HEAD's body is not sent; it gives the Content-Length.
            return Reply(200, data, {"Last-Modified": http_date(modified),
                                     "ETag": etag(data, modified), "x-ms-blob-type": "BlockBlob"},
                         content_type="application/octet-stream")
        if request.method == "DELETE":
            if not container.delete(blob):
                return error(404, "BlobNotFound", "The specified blob does not exist.")
            return Reply(202, b"")
        return error(400, "UnsupportedHttpVerb", "The resource doesn't support the verb.")

    def written(self, container, blob, data):
        if not container.put(self.fx, blob, data):
            return error(409, "InvalidBlobOrBlock", "A file stands where the blob's folder would go.")
        _, modified = container.get(blob)
        return Reply(201, b"", {"ETag": etag(data, modified), "Last-Modified": http_date(modified)})

    def put(self, request, name, container, blob):
        comp = request.query.get("comp")
        blocks = self.state()["blocks"]
        if comp == "block":
            block = request.query.get("blockid", "")
            try:
                decoded = base64.b64decode(block, validate=True)
            except (binascii.Error, ValueError):
                decoded = b""
            staged = blocks.setdefault((name, blob), {})
            if not decoded or len(decoded) > 64 or any(len(other) != len(block) for other in staged):
                return error(400, "InvalidQueryParameterValue",
                             "Value for one of the query parameters specified in the request URI "
                             "is invalid.")
            staged[block] = request.body
            return Reply(201, b"")
        if comp == "blocklist":
            try:
                document = ElementTree.fromstring(request.body)
            except ElementTree.ParseError:
                return error(400, "InvalidXmlDocument", "XML specified is not syntactically valid.")
            staged = blocks.get((name, blob), {})
            parts = []
            for element in document:
                if element.tag not in ("Latest", "Uncommitted") or element.text not in staged:
                    return error(400, "InvalidBlockList", "The specified block list is invalid.")
                parts.append(staged[element.text])
            blocks.pop((name, blob), None)
            return self.written(container, blob, b"".join(parts))
        source = request.header("x-ms-copy-source")
        if source is not None:
            prefix = "/" + self.account_of(request) + "/"
            if not source.startswith(prefix):
                return error(400, "InvalidHeaderValue", "The copy source is not of this account.")
            owner, _, path = source[len(prefix):].partition("/")
            origin = self.container(urllib.parse.unquote(owner))
            found = origin.get(urllib.parse.unquote(path)) if origin else None
            if found is None:
                return error(404, "BlobNotFound", "The specified blob does not exist.")
            return self.written(container, blob, found[0])
        if request.header("x-ms-blob-type") != "BlockBlob":
            return error(400, "MissingRequiredHeader",
                         "An HTTP header that's mandatory for this request is not specified.")
        return self.written(container, blob, request.body)

    def account_of(self, request):
        authorization = request.header("Authorization") or ""
        return authorization[len("SharedKey "):].partition(":")[0]

    def list(self, request, name, container):
        query = request.query
        prefix = query.get("prefix", "")
        delimiter = query.get("delimiter", "")
        try:
            asked = int(query.get("maxresults", DEFAULT_PAGE))
        except ValueError:
            asked = DEFAULT_PAGE
        size = max(1, min(asked, self.fx.page_size, DEFAULT_PAGE))
        start = ""
        marker = query.get("marker", "")
        if marker:
            try:
                start = base64.b64decode(marker[2:]).decode("utf-8")
            except (binascii.Error, UnicodeDecodeError):
                return error(400, "OutOfRangeInput", "One of the request inputs is out of range.")
        names = [blob for blob in container.names() if blob.startswith(prefix) and blob >= start]
        entries = []
        next_name = None
        index = 0
        while index < len(names):
            blob = names[index]
            if len(entries) == size:
                next_name = blob
                break
            rest = blob[len(prefix):]
            cut = rest.find(delimiter) if delimiter else -1
            if cut >= 0:
                group = prefix + rest[: cut + len(delimiter)]
                entries.append("<BlobPrefix><Name>%s</Name></BlobPrefix>" % escape(group))
                while index < len(names) and names[index].startswith(group):
                    index += 1
                continue
            data, modified = container.get(blob)
            entries.append(
                "<Blob><Name>%s</Name><Url>https://%s/%s/%s</Url><Properties>"
                "<Last-Modified>%s</Last-Modified><Etag>%s</Etag>"
                "<Content-Length>%d</Content-Length><Content-Type>application/octet-stream"
                "</Content-Type><BlobType>BlockBlob</BlobType></Properties></Blob>"
                % (escape(blob), request.host, escape(name), escape(urllib.parse.quote(blob)),
                   http_date(modified), etag(data, modified), len(data)))
            index += 1
        next_marker = "2!" + base64.b64encode(next_name.encode()).decode() if next_name else ""
        body = ('<?xml version="1.0" encoding="utf-8"?><EnumerationResults ContainerName="'
                'https://%s/%s"><Prefix>%s</Prefix><Marker>%s</Marker><MaxResults>%d</MaxResults>'
                '<Delimiter>%s</Delimiter><Blobs>%s</Blobs><NextMarker>%s</NextMarker>'
                '</EnumerationResults>'
                % (request.host, escape(name), escape(prefix), escape(marker), asked,
                   escape(delimiter), "".join(entries), escape(next_marker)))
        return Reply(200, body.encode("utf-8"), content_type="application/xml")
