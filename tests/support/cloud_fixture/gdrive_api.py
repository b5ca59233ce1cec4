"""The Google Drive API v2 requests of items addressed by identifier: file
lists by query with page tokens, items, folders, moves and deletes, the
resumable upload and its Location on the API host, downloads and exports on
the download host, and the token endpoint.

Titles are case-sensitive and may repeat: a second item of a title waits in
the tree as "<title>.~dup<id>" until the first one goes, then takes the
title. A local file "<title>.gdoc-<kind>" is a Google document of that kind
(document, spreadsheet, presentation, drawing), exported as its bytes behind
a line naming the format. "root" is the top of the drive; other identifiers
are handed out as items are first met, counted from the last reset.

Hosts by role: "api", "token", "download".
"""

import json
import os
import re
import urllib.parse

from ids import Ids
import tree
from cloud_fixture import Reply

FOLDER = "application/vnd.google-apps.folder"
DOCUMENTS = {
    "document": ("application/vnd.google-apps.document", [
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "text/html",
        "text/plain", "application/rtf", "application/vnd.oasis.opendocument.text",
        "application/pdf"]),
    "spreadsheet": ("application/vnd.google-apps.spreadsheet", [
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/x-vnd.oasis.opendocument.spreadsheet", "application/pdf"]),
    "presentation": ("application/vnd.google-apps.presentation", [
        "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "application/pdf"]),
    "drawing": ("application/vnd.google-apps.drawing", []),
}
DUPLICATE = re.compile(r"^(.*)\.~dup(\d+)$")
QUERY = re.compile(r"^'([^']+)' in parents and trashed = false$")


def error(status, reason, message):
    return Reply(status, {"error": {"errors": [{"domain": "global", "reason": reason,
                                                "message": message}],
                                    "code": status, "message": message}})


def title_of(disk_name):
    match = DUPLICATE.match(disk_name)
    name = match.group(1) if match else disk_name
    for kind in DOCUMENTS:
        if name.endswith(".gdoc-" + kind):
            return name[: -len(".gdoc-" + kind)], kind
    return name, None


class Service:
    def __init__(self, fixture, hosts):
        self.fx = fixture
        self.hosts = hosts
        self.generation = None

    def forget_on_reset(self):
        if self.generation is not self.fx.counters:
            self.generation = self.fx.counters
            self.ids = Ids("root")
            self.uploads = {}

    def id_of(self, rel):
        known = self.ids.of(rel)
        if known is not None:
            return known
        match = DUPLICATE.match(os.path.basename(rel))
        number = match.group(2) if match else str(500000 + self.fx.next_number("gdrive-id"))
        self.ids.set(number, rel)
        return number

    def local_of(self, item_id):
        rel = self.ids.path(item_id)
        if rel is None:
            return None, None
        local = self.fx.local(rel)
        if local is None or not os.path.lexists(local):
            return None, None
        return rel, local

    def child(self, parent_rel, disk_name):
        return parent_rel + "/" + disk_name if parent_rel else disk_name

    def free_name(self, parent_rel, title, kind=None):
        """The name in the tree for a new item of the title."""
        name = title + (".gdoc-" + kind if kind else "")
        if not os.path.lexists(self.fx.local(self.child(parent_rel, name))):
            return name
        return name + ".~dup" + str(500000 + self.fx.next_number("gdrive-id"))

    def promote(self, parent_rel, title):
        """A waiting item takes the title its first holder gave up."""
        local = self.fx.local(parent_rel)
        for disk_name in tree.children(local) or []:
            match = DUPLICATE.match(disk_name)
            if match and match.group(1) == title and not os.path.lexists(os.path.join(local, title)):
                old = self.child(parent_rel, disk_name)
                new = self.child(parent_rel, title)
                item_id = self.id_of(old)
                os.rename(self.fx.local(old), self.fx.local(new))
                self.ids.moved(old, new)
                self.ids.set(item_id, new)

    def item(self, rel):
        local = self.fx.local(rel)
        status = os.stat(local)
        item_id = self.id_of(rel)
        parent = rel.rpartition("/")[0]
        title, kind = title_of(os.path.basename(rel))
        resource = {"kind": "drive#file", "id": item_id, "title": title,
                    "modifiedDate": tree.iso_time(status.st_mtime).replace("Z", ".000Z"),
                    "parents": [{"kind": "drive#parentReference", "id": self.id_of(parent),
                                 "isRoot": parent == ""}],
                    "labels": {"hidden": title in ("_QUELVAR", "metadata.xml", "Versioning"),
                               "trashed": False}}
        if os.path.isdir(local):
            resource.update(mimeType=FOLDER, quotaBytesUsed="0")
        elif kind:
            mime, formats = DOCUMENTS[kind]
            resource.update(mimeType=mime, quotaBytesUsed="0", exportLinks={
                f: "https://%s/export/%s?exportFormat=%s" % (
                    self.hosts["download"], item_id, urllib.parse.quote(f, safe=""))
                for f in formats})
        else:
            resource.update(mimeType="application/octet-stream", fileSize=str(status.st_size),
                            quotaBytesUsed=str(status.st_size),
                            downloadUrl="https://%s/d/%s?alt=media" % (self.hosts["download"],
                                                                       item_id))
        return resource

    def error(self, status):
        if status == 401:
            return Reply(401, {"error": {"errors": [{"domain": "global", "reason": "authError",
                                                     "message": "Invalid Credentials",
                                                     "locationType": "header",
                                                     "location": "Authorization"}],
                                         "code": 401, "message": "Invalid Credentials"}},
                         {"WWW-Authenticate": 'Bearer realm="https://accounts.google.com/"'})
        if status == 404:
            return error(404, "notFound", "File not found")
        if status == 429:
            return error(429, "rateLimitExceeded", "Rate Limit Exceeded")
        return error(status, "backendError", "Backend Error")

    def handle(self, request):
        self.forget_on_reset()
        if request.host == self.hosts.get("token") or request.path == "/oauth2/v4/token":
            return self.token(request)
        if request.host == self.hosts.get("download"):
            return self.fetch(request)
        if request.header("Authorization") != "OAuth " + self.fx.access_token and \
                request.bearer() != self.fx.access_token:
            return self.error(401)
        path = request.path
        if path == "/drive/v2/files" and request.method == "GET":
            return self.list(request)
        if path == "/drive/v2/files" and request.method == "POST":
            return self.create_folder(request)
        if path == "/upload/drive/v2/files" and request.method == "POST":
            return self.start_upload(request)
        if path == "/upload/drive/v2/files" and request.method == "PUT":
            return self.upload(request)
        match = re.fullmatch(r"/drive/v2/files/(\w+)", path)
        if match:
            calls = {"GET": self.get, "PUT": self.update, "DELETE": self.delete}
            if request.method in calls:
                return calls[request.method](request, match.group(1))
        return error(404, "notFound", "Not Found")

    def get(self, request, item_id):
        rel, local = self.local_of(item_id)
        if rel is None:
            return error(404, "notFound", "File not found: " + item_id)
        return Reply(200, self.item(rel))

    def list(self, request):
        match = QUERY.match(request.query.get("q", ""))
        if not match:
            return error(400, "invalid", "Invalid query")
        rel, local = self.local_of(match.group(1))
        if rel is None:
            return error(404, "notFound", "File not found: " + match.group(1))
        if not os.path.isdir(local):
            return Reply(200, {"kind": "drive#fileList", "items": []})
        try:
            limit = int(request.query.get("maxResults", "100"))
        except ValueError:
            return error(400, "invalid", "Invalid value")
        token = request.query.get("pageToken")
        offset = 0
        if token is not None:
            token_match = re.fullmatch(r"page-(\d+)-of-(\w+)", token)
            if not token_match or token_match.group(2) != match.group(1):
                return error(400, "invalid", "Invalid Value")
            offset = int(token_match.group(1))
        names = tree.children(local, token is None)
        page = names[offset:offset + min(limit, 1000, self.fx.page_size)]
        body = {"kind": "drive#fileList", "items": [self.item(self.child(rel, n)) for n in page]}
        if offset + len(page) < len(names):
            body["nextPageToken"] = "page-%d-of-%s" % (offset + len(page), match.group(1))
        return Reply(200, body)

    def placement(self, request):
        body = request.json()
        if not isinstance(body, dict) or not isinstance(body.get("title"), str):
            return None, None, None
        parents = body.get("parents") or [{"id": "root"}]
        parent_id = parents[0].get("id") if isinstance(parents[0], dict) else None
        if "labels" in body and not isinstance(body["labels"], dict):
            return None, None, None
        title = body["title"]
        if not title or "/" in title or title in (".", "..") or ".~dup" in title:
            return None, None, None
        return body, title, parent_id

    def create_folder(self, request):
        body, title, parent_id = self.placement(request)
        if body is None or body.get("mimeType") != FOLDER:
            return error(400, "invalid", "Invalid Value")
        rel, local = self.local_of(parent_id)
        if rel is None or not os.path.isdir(local):
            return error(404, "notFound", "File not found: " + str(parent_id))
        child = self.child(rel, self.free_name(rel, title))
        os.mkdir(self.fx.local(child))
        return Reply(200, self.item(child))

    def update(self, request, item_id):
        rel, local = self.local_of(item_id)
        body, title, parent_id = self.placement(request)
        if rel is None or rel == "":
            return error(404, "notFound", "File not found: " + item_id)
        if body is None:
            return error(400, "invalid", "Invalid Value")
        parent_rel, parent_local = self.local_of(parent_id)
        if parent_rel is None or not os.path.isdir(parent_local):
            return error(404, "notFound", "File not found: " + str(parent_id))
        old_title, kind = title_of(os.path.basename(rel))
        if (parent_rel + "/").startswith(rel + "/"):
            return error(400, "invalid", "A folder cannot go into itself")
        if parent_rel == rel.rpartition("/")[0] and old_title == title:
            return Reply(200, self.item(rel))
        target = self.child(parent_rel, self.free_name(parent_rel, title, kind))
        os.rename(local, self.fx.local(target))
        self.ids.moved(rel, target)
        self.ids.set(item_id, target)
        self.promote(rel.rpartition("/")[0], old_title)
        return Reply(200, self.item(target))

    def delete(self, request, item_id):
        rel, local = self.local_of(item_id)
        if rel is None or rel == "":
            return error(404, "notFound", "File not found: " + item_id)
        tree.remove(local)
        self.ids.dropped(rel, keep="root")
        self.promote(rel.rpartition("/")[0], title_of(os.path.basename(rel))[0])
        return Reply(204, b"", content_type=None)

    def start_upload(self, request):
        if request.query.get("uploadType") != "resumable":
            return error(400, "invalid", "Invalid upload type")
        body, title, parent_id = self.placement(request)
        length = request.header("X-Upload-Content-Length")
        if body is None or length is None or not length.isdigit():
            return error(400, "invalid", "Invalid Value")
        rel, local = self.local_of(parent_id)
        if rel is None or not os.path.isdir(local):
            return error(404, "notFound", "File not found: " + str(parent_id))
        number = str(self.fx.next_number("upload"))
        self.uploads[number] = {"parent": rel, "title": title, "length": int(length),
                                "type": request.header("X-Upload-Content-Type")}
        location = "https://%s/upload/drive/v2/files?uploadType=resumable&upload_id=%s" % (
            self.hosts["api"], number)
        return Reply(200, b"", {"Location": location}, content_type=None)

    def upload(self, request):
        session = self.uploads.pop(request.query.get("upload_id", ""), None)
        if session is None:
            return error(404, "notFound", "No such upload")
        if len(request.body) != session["length"]:
            return error(400, "invalid", "The body is not the announced length")
        if not os.path.isdir(self.fx.local(session["parent"])):
            return error(404, "notFound", "The parent went")
        child = self.child(session["parent"], self.free_name(session["parent"], session["title"]))
        if not tree.write_whole(self.fx, request.body, self.fx.local(child)):
            return error(404, "notFound", "The parent went")
        return Reply(200, self.item(child))

    def fetch(self, request):
        match = re.fullmatch(r"/(d|export)/(\w+)", request.path)
        rel, local = self.local_of(match.group(2)) if match else (None, None)
        if request.header("Authorization") != "OAuth " + self.fx.access_token:
            return self.error(401)
        if rel is None or os.path.isdir(local):
            return error(404, "notFound", "File not found")
        with open(local, "rb") as stream:
            data = stream.read()
        if match.group(1) == "export":
            data = ("exported as %s\n" % request.query.get("exportFormat", "")).encode() + data
        return Reply(200, data, content_type="application/octet-stream")

    def token(self, request):
        if request.method != "POST" or request.path != "/oauth2/v4/token":
            return error(404, "notFound", "Not Found")
        form = request.form()
        if self.fx.args.client_id and (form.get("client_id") != self.fx.args.client_id or
                                       form.get("client_secret") != self.fx.args.client_secret):
            return Reply(401, {"error": "invalid_client", "error_description": "Unauthorized"})
        if form.get("grant_type") != "refresh_token" or form.get("refresh_token") != self.fx.refresh_token:
            return Reply(400, {"error": "invalid_grant", "error_description": "Bad Request"})
        # The token in force is answered again until it goes stale; the
        # refresh token stays.
        if self.fx.access_token.startswith("stale-"):
            self.fx.access_token = "renewed-access-%d" % self.fx.next_number("token")
        return Reply(200, {"access_token": self.fx.access_token, "expires_in": 3599,
                           "scope": "https://www.googleapis.com/auth/drive",
                           "token_type": "Bearer"})
