"""The Box API 2.0 requests of items addressed by identifier: users/me,
folder listings paged by offset, items, folders, moves and deletes on the API
host; the multipart upload on the upload host; downloads redirected to the
download host; the token endpoint on the web host.

Names are compared without regard to letter case, as the service does. The
identifiers of the tree's items are handed out as they are first met and are
counted from the last reset ("0" is the root folder).

Hosts by role: "api", "content" (uploads), "download", "token".
"""

import json
import os
import re
import urllib.parse

from ids import Ids
import tree
from cloud_fixture import Reply

ITEM_FIELDS = ("type", "id", "name", "size", "modified_at")


def error(status, code, message, context=None):
    body = {"type": "error", "status": status, "code": code, "message": message}
    if context is not None:
        body["context_info"] = context
    return Reply(status, body)


def unquote_name(name):
    # Quotation marks and line ends reach a form field's name percent-encoded.
    return re.sub(r"%(22|0D|0A|0d|0a)", lambda m: urllib.parse.unquote(m.group(0)), name)


def multipart_parts(content_type, body):
    """(Content-Disposition, payload) of each part; None for a body that is none."""
    match = re.match(r'multipart/form-data;\s*boundary=(?:"([^"]+)"|([^;\s]+))', content_type)
    if not match:
        return None
    delimiter = b"--" + (match.group(1) or match.group(2)).encode("latin-1")
    pieces = body.split(b"\r\n" + delimiter)
    if not pieces[0].startswith(delimiter) or not pieces[-1].startswith(b"--"):
        return None
    pieces[0] = pieces[0][len(delimiter):]
    parts = []
    for piece in pieces[:-1]:
        if not piece.startswith(b"\r\n"):
            return None
        head, separator, payload = piece[2:].partition(b"\r\n\r\n")
        if not separator:
            return None
        disposition = ""
        # A part's name and file name come as their UTF-8 bytes.
        for line in head.decode("utf-8", "replace").split("\r\n"):
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-disposition":
                disposition = value.strip()
        parts.append((disposition, payload))
    return parts


class Service:
    def __init__(self, fixture, hosts):
        self.fx = fixture
        self.hosts = hosts
        self.generation = None
        self.ids = Ids("0")

    # Identifiers --------------------------------------------------------

    def forget_on_reset(self):
        # The shared fixture makes its counters anew at every reset.
        if self.generation is not self.fx.counters:
            self.generation = self.fx.counters
            self.ids = Ids("0")

    def id_of(self, rel):
        known = self.ids.of(rel)
        if known is not None:
            return known
        number = str(100000 + self.fx.next_number("box-id"))
        self.ids.set(number, rel)
        return number

    def local_of(self, item_id, folder):
        rel = self.ids.path(item_id)
        if rel is None:
            return None, None
        local = self.fx.local(rel)
        if local is None or not os.path.lexists(local) or os.path.isdir(local) != folder:
            return None, None
        return rel, local

    def same_name(self, local_folder, name):
        """The child named like `name` whatever its case; None when there is none."""
        wanted = name.lower()
        for child in tree.children(local_folder) or []:
            if child.lower() == wanted:
                return child
        return None

    def item(self, rel):
        local = self.fx.local(rel)
        status = os.stat(local)
        folder = os.path.isdir(local)
        return {"type": "folder" if folder else "file", "id": self.id_of(rel),
                "name": os.path.basename(rel) if rel else "All Files",
                "size": 0 if folder else status.st_size,
                "modified_at": tree.iso_time(status.st_mtime)}

    def conflict(self, rel):
        item = self.item(rel)
        return error(409, "item_name_in_use", "Item with the same name already exists",
                     {"conflicts": [{key: item[key] for key in ("type", "id", "name")}]})

    # Requests -----------------------------------------------------------

    def error(self, status):
        if status == 401:
            return Reply(401, b"", {"WWW-Authenticate": 'Bearer realm="Service", '
                                    'error="invalid_token", error_description='
                                    '"The access token provided is invalid."'})
        if status == 409:
            return error(409, "conflict", "A resource with this value already exists")
        if status == 429:
            return error(429, "rate_limit_exceeded", "Request rate limit exceeded", None)
        if status == 404:
            return error(404, "not_found", "Not Found")
        return error(status, "internal_server_error", "Internal Server Error")

    def handle(self, request):
        self.forget_on_reset()
        if request.host == self.hosts.get("token"):
            return self.token(request)
        if request.host == self.hosts.get("download"):
            return self.fetch(request)
        if request.bearer() != self.fx.access_token:
            return self.error(401)
        if request.host == self.hosts.get("content"):
            if request.method == "POST" and request.path == "/api/2.0/files/content":
                return self.upload(request)
            return self.error(404)
        routes = [
            ("GET", r"/2\.0/users/me", self.user),
            ("GET", r"/2\.0/folders/(\w+)/items", self.list),
            ("GET", r"/2\.0/folders/(\w+)", lambda r, i: self.get(i, True)),
            ("GET", r"/2\.0/files/(\w+)", lambda r, i: self.get(i, False)),
            ("GET", r"/2\.0/files/(\w+)/content", self.redirect_download),
            ("POST", r"/2\.0/folders", self.create_folder),
            ("PUT", r"/2\.0/files/(\w+)", lambda r, i: self.update(r, i, False)),
            ("PUT", r"/2\.0/folders/(\w+)", lambda r, i: self.update(r, i, True)),
            ("DELETE", r"/2\.0/files/(\w+)", lambda r, i: self.delete(r, i, False)),
            ("DELETE", r"/2\.0/folders/(\w+)", lambda r, i: self.delete(r, i, True)),
        ]
        for method, pattern, call in routes:
            match = re.fullmatch(pattern, request.path)
            if match and method == request.method:
                return call(request, *match.groups())
        return error(404, "not_found", "Not Found")

    def user(self, request):
        body = {"type": "user", "id": "17", "name": "Fixture", "login": "fixture@box.test"}
        limit = getattr(self.fx, "max_upload_size", None)
        if limit is not None:
            body["max_upload_size"] = limit
        return Reply(200, body)

    def get(self, item_id, folder):
        rel, local = self.local_of(item_id, folder)
        if rel is None:
            return error(404, "not_found", "Not Found")
        return Reply(200, self.item(rel))

    def list(self, request, item_id):
        rel, local = self.local_of(item_id, True)
        if rel is None:
            return error(404, "not_found", "Not Found")
        try:
            offset = int(request.query.get("offset", "0"))
            limit = int(request.query.get("limit", "100"))
        except ValueError:
            return error(400, "bad_request", "Bad Request")
        if offset < 0 or not 1 <= limit <= 1000:
            return error(400, "bad_request", "Bad Request")
        names = tree.children(local, offset == 0)
        page = names[offset:offset + min(limit, self.fx.page_size)]
        entries = [self.item(rel + "/" + name if rel else name) for name in page]
        return Reply(200, {"total_count": len(names), "entries": entries,
                           "offset": offset, "limit": limit})

    def redirect_download(self, request, item_id):
        rel, local = self.local_of(item_id, False)
        if rel is None:
            return error(404, "not_found", "Not Found")
        location = "https://%s/d/%s/content" % (self.hosts["download"], item_id)
        return Reply(302, b"", {"Location": location}, content_type=None)

    def fetch(self, request):
        # The download address authorises itself, as the service's does.
        match = re.fullmatch(r"/d/(\w+)/content", request.path)
        rel, local = self.local_of(match.group(1), False) if match else (None, None)
        if rel is None:
            return error(404, "not_found", "Not Found")
        with open(local, "rb") as stream:
            return Reply(200, stream.read(), content_type="application/octet-stream")

    def parent_and_name(self, body, fallback_parent=None, fallback_name=None):
        parent = (body.get("parent") or {}).get("id", fallback_parent)
        name = body.get("name", fallback_name)
        if not isinstance(name, str) or not name or "/" in name or name in (".", ".."):
            return None, None, None
        rel, local = self.local_of(parent, True) if isinstance(parent, str) else (None, None)
        return rel, local, name

    def create_folder(self, request):
        body = request.json()
        if not isinstance(body, dict):
            return error(400, "bad_request", "Bad Request")
        rel, local, name = self.parent_and_name(body)
        if name is None:
            return error(400, "bad_request", "Bad Request")
        if rel is None:
            return error(404, "not_found", "Not Found")
        existing = self.same_name(local, name)
        child = rel + "/" + (existing or name) if rel else (existing or name)
        if existing is not None:
            return self.conflict(child)
        os.mkdir(self.fx.local(child))
        return Reply(201, self.item(child))

    def update(self, request, item_id, folder):
        rel, local = self.local_of(item_id, folder)
        body = request.json()
        if rel is None or rel == "":
            return error(404, "not_found", "Not Found")
        if not isinstance(body, dict):
            return error(400, "bad_request", "Bad Request")
        old_parent = rel.rpartition("/")[0]
        parent_rel, parent_local, name = self.parent_and_name(
            body, self.id_of(old_parent), os.path.basename(rel))
        if name is None:
            return error(400, "bad_request", "Bad Request")
        if parent_rel is None:
            return error(404, "not_found", "Not Found")
        target = parent_rel + "/" + name if parent_rel else name
        if target == rel or (folder and (target + "/").startswith(rel + "/")):
            return Reply(200, self.item(rel)) if target == rel else error(
                400, "bad_request", "Bad Request")
        existing = self.same_name(parent_local, name)
        if existing is not None and (parent_rel + "/" + existing if parent_rel else existing) != rel:
            return self.conflict(parent_rel + "/" + existing if parent_rel else existing)
        os.rename(local, self.fx.local(target))
        self.ids.moved(rel, target)
        return Reply(200, self.item(target))

    def delete(self, request, item_id, folder):
        rel, local = self.local_of(item_id, folder)
        if rel is None or rel == "":
            return error(404, "not_found", "Not Found")
        if folder and os.listdir(local) and request.query.get("recursive") != "true":
            return error(400, "folder_not_empty", "Cannot delete - folder not empty")
        tree.remove(local)
        self.ids.dropped(rel, keep="0")
        return Reply(204, b"", content_type=None)

    def upload(self, request):
        parts = multipart_parts(request.header("Content-Type") or "", request.body)
        if parts is None:
            return error(400, "bad_request", "Bad Request")
        fields, data, filename = {}, None, None
        for disposition, payload in parts:
            names = dict(re.findall(r';\s*(\w+)="([^"]*)"', disposition))
            if "filename" in names:
                data, filename = payload, unquote_name(names["filename"])
            elif "name" in names:
                fields[names["name"]] = payload.decode("utf-8", "replace")
        attributes = {}
        if "attributes" in fields:
            try:
                attributes = json.loads(fields["attributes"])
            except ValueError:
                return error(400, "bad_request", "Bad Request")
        parent = (attributes.get("parent") or {}).get("id", fields.get("parent_id"))
        name = attributes.get("name", filename)
        if data is None or not name or "/" in name or name in (".", ".."):
            return error(400, "bad_request", "Bad Request")
        rel, local = self.local_of(parent, True) if isinstance(parent, str) else (None, None)
        if rel is None:
            return error(404, "not_found", "Not Found")
        existing = self.same_name(local, name)
        if existing is not None:
            return self.conflict(rel + "/" + existing if rel else existing)
        child = rel + "/" + name if rel else name
        if not tree.write_whole(self.fx, data, self.fx.local(child)):
            return error(404, "not_found", "Not Found")
        return Reply(201, {"total_count": 1, "entries": [self.item(child)]})

    def token(self, request):
        if request.method != "POST" or request.path != "/api/oauth2/token":
            return error(404, "not_found", "Not Found")
        form = request.form()
        if self.fx.args.client_id and (form.get("client_id") != self.fx.args.client_id or
                                       form.get("client_secret") != self.fx.args.client_secret):
            return Reply(400, {"error": "invalid_client",
                               "error_description": "The client credentials are invalid"})
        if form.get("grant_type") != "refresh_token" or form.get("refresh_token") != self.fx.refresh_token:
            return Reply(400, {"error": "invalid_grant",
                               "error_description": "Invalid refresh token"})
        number = self.fx.next_number("token")
        self.fx.access_token = "renewed-access-%d" % number
        self.fx.refresh_token = "renewed-refresh-%d" % number
        return Reply(200, {"token_type": "bearer", "expires_in": 3600,
                           "access_token": self.fx.access_token,
                           "refresh_token": self.fx.refresh_token})
