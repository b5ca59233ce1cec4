"""The Dropbox API v2 requests of items addressed by path: the RPC calls on
the API host, downloads and upload sessions on the content host, and the
token endpoint.

Hosts by role: "api", "content", "token". Names are case-blind, as on the
service: an item is found in any case and keeps the case it was made with.
"""

import hashlib
import json
import os

import tree
from cloud_fixture import Reply


def conflict(summary, error):
    return Reply(409, {"error_summary": summary + "/..", "error": error})


def not_found(tag):
    return conflict(tag + "/not_found", {".tag": tag, tag: {".tag": "not_found"}})


def bad_input(text):
    return Reply(400, ("Error in call to API function: " + text + "\n").encode(),
                 content_type="text/plain; charset=utf-8")


class Service:
    def __init__(self, fixture, hosts):
        self.fx = fixture
        self.hosts = hosts
        self.cursors = {}
        self.sessions = {}

    def error(self, status):
        if status == 401:
            return Reply(401, {"error_summary": "expired_access_token/..",
                               "error": {".tag": "expired_access_token"}})
        if status == 409:
            return conflict("path/conflict/file", {".tag": "path", "path": {
                ".tag": "conflict", "conflict": {".tag": "file"}}})
        if status == 429:
            return Reply(429, {"error_summary": "too_many_requests/..",
                               "error": {"reason": {".tag": "too_many_requests"},
                                         "retry_after": 1}}, {"Retry-After": "1"})
        return Reply(status, b"Service fault\n", content_type="text/plain")

    def handle(self, request):
        if request.host == self.hosts.get("token"):
            return self.token(request)
        if request.method != "POST":
            return bad_input("expected POST")
        if request.bearer() != self.fx.access_token:
            return self.error(401)
        if request.host == self.hosts.get("content"):
            calls = {"/2/files/download": self.download,
                     "/2/files/upload_session/start": self.start,
                     "/2/files/upload_session/append_v2": self.append,
                     "/2/files/upload_session/finish": self.finish}
            call = calls.get(request.path)
            if call is None:
                return bad_input("unknown content call " + request.path)
            raw = request.header("Dropbox-API-Arg")
            if raw is not None and any(ord(c) > 127 for c in raw):
                return bad_input('HTTP header "Dropbox-API-Arg": could not decode input as JSON')
            try:
                argument = json.loads(raw) if raw is not None else {}
            except ValueError:
                return bad_input('HTTP header "Dropbox-API-Arg": could not decode input as JSON')
            return call(request, argument)
        calls = {"/2/files/list_folder": self.list_folder,
                 "/2/files/list_folder/continue": self.list_continue,
                 "/2/files/get_metadata": self.get_metadata,
                 "/2/files/create_folder_v2": self.create_folder,
                 "/2/files/delete_v2": self.delete,
                 "/2/files/move_v2": self.move}
        call = calls.get(request.path)
        if call is None:
            return bad_input("unknown call " + request.path)
        argument = request.json()
        if not isinstance(argument, dict):
            return bad_input("request body: could not decode input as JSON")
        return call(request, argument)

    # Paths: "" is the root, else "/a/b".
    def resolve(self, path):
        if not isinstance(path, str) or (path and not path.startswith("/")):
            return None
        return self.fx.local(path, case_blind=True)

    def metadata(self, local):
        stat = os.stat(local)
        path = "/" + self.fx.service_path(local)
        entry = {
            "name": os.path.basename(path),
            "path_lower": path.lower(),
            "path_display": path,
            "id": "id:" + hashlib.sha1(path.lower().encode()).hexdigest()[:16],
        }
        if os.path.isdir(local):
            entry[".tag"] = "folder"
            return entry
        entry.update({".tag": "file", "size": stat.st_size,
                      "client_modified": tree.iso_time(stat.st_mtime),
                      "server_modified": tree.iso_time(stat.st_mtime),
                      "rev": "%015x" % int(stat.st_mtime)})
        return entry

    def page(self, path, local, start):
        entries = tree.children(local, start == 0)
        page = entries[start:start + self.fx.page_size]
        more = start + self.fx.page_size < len(entries)
        cursor = "cursor-%d" % self.fx.next_number("cursor")
        self.cursors[cursor] = (path, start + self.fx.page_size)
        return Reply(200, {"entries": [self.metadata(os.path.join(local, name)) for name in page],
                           "cursor": cursor, "has_more": more})

    def list_folder(self, request, argument):
        path = argument.get("path")
        local = self.resolve(path)
        if local is None:
            return bad_input("request body: path: invalid path")
        if not os.path.lexists(local):
            return not_found("path")
        if not os.path.isdir(local):
            return conflict("path/not_folder", {".tag": "path", "path": {".tag": "not_folder"}})
        return self.page(path, local, 0)

    def list_continue(self, request, argument):
        known = self.cursors.get(argument.get("cursor"))
        if known is None:
            return conflict("reset", {".tag": "reset"})
        path, start = known
        local = self.resolve(path)
        if not os.path.isdir(local):
            return conflict("path/not_found", {".tag": "path", "path": {".tag": "not_found"}})
        return self.page(path, local, start)

    def get_metadata(self, request, argument):
        path = argument.get("path")
        if path == "":
            return bad_input("request body: path: The root folder is unsupported.")
        local = self.resolve(path)
        if local is None:
            return bad_input("request body: path: invalid path")
        if not os.path.lexists(local):
            return not_found("path")
        return Reply(200, self.metadata(local))

    def create_folder(self, request, argument):
        path = argument.get("path")
        local = self.resolve(path)
        if local is None or path == "":
            return bad_input("request body: path: invalid path")
        if os.path.lexists(local):
            kind = "folder" if os.path.isdir(local) else "file"
            return conflict("path/conflict/" + kind, {".tag": "path", "path": {
                ".tag": "conflict", "conflict": {".tag": kind}}})
        os.makedirs(local)
        return Reply(200, {"metadata": self.metadata(local)})

    def delete(self, request, argument):
        path = argument.get("path")
        local = self.resolve(path)
        if local is None or path == "":
            return bad_input("request body: path: invalid path")
        if not os.path.lexists(local):
            return not_found("path_lookup")
        entry = self.metadata(local)
        tree.remove(local)
        return Reply(200, {"metadata": entry})

    def move(self, request, argument):
        source_path, target_path = argument.get("from_path"), argument.get("to_path")
        source, target = self.resolve(source_path), self.resolve(target_path)
        if source is None or target is None or "" in (source_path, target_path):
            return bad_input("request body: invalid path")
        if not os.path.lexists(source):
            return not_found("from_lookup")
        if target == source:
            # A new case of the same name renames the item.
            target = os.path.join(os.path.dirname(source), target_path.rpartition("/")[2])
        elif os.path.lexists(target):
            return conflict("to/conflict/file", {".tag": "to", "to": {
                ".tag": "conflict", "conflict": {".tag": "file"}}})
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.rename(source, target)
        return Reply(200, {"metadata": self.metadata(target)})

    def download(self, request, argument):
        path = argument.get("path")
        local = self.resolve(path)
        if local is None:
            return bad_input('HTTP header "Dropbox-API-Arg": path: invalid path')
        if not os.path.isfile(local):
            return not_found("path")
        with open(local, "rb") as stream:
            data = stream.read()
        result = json.dumps(self.metadata(local), ensure_ascii=True)
        return Reply(200, data, {"Dropbox-API-Result": result},
                     content_type="application/octet-stream")

    def start(self, request, argument):
        session = "session-%d" % self.fx.next_number("session")
        staged = self.fx.staged(session)
        with open(staged, "wb") as stream:
            stream.write(request.body)
        self.sessions[session] = {"staged": staged, "offset": len(request.body)}
        return Reply(200, {"session_id": session})

    def cursor_session(self, argument):
        cursor = argument.get("cursor") or {}
        session = self.sessions.get(cursor.get("session_id"))
        if session is None:
            return None, conflict("lookup_failed/not_found", {".tag": "lookup_failed", "lookup_failed": {".tag": "not_found"}})
        if cursor.get("offset") != session["offset"]:
            return None, conflict("lookup_failed/incorrect_offset", {
                ".tag": "lookup_failed", "lookup_failed": {
                    ".tag": "incorrect_offset", "correct_offset": session["offset"]}})
        return session, None

    def append(self, request, argument):
        session, failure = self.cursor_session(argument)
        if failure:
            return failure
        with open(session["staged"], "ab") as stream:
            stream.write(request.body)
        session["offset"] += len(request.body)
        return Reply(200, b"null")

    def finish(self, request, argument):
        session, failure = self.cursor_session(argument)
        if failure:
            return failure
        with open(session["staged"], "ab") as stream:
            stream.write(request.body)
        commit = argument.get("commit") or {}
        path = commit.get("path")
        local = self.resolve(path)
        if local is None or path == "":
            return bad_input('HTTP header "Dropbox-API-Arg": commit.path: invalid path')
        if os.path.lexists(local) and commit.get("mode") != "overwrite":
            return conflict("path/conflict/file", {".tag": "path", "reason": {
                ".tag": "conflict", "conflict": {".tag": "file"}}})
        if os.path.isdir(local):
            return conflict("path/conflict/folder", {".tag": "path", "reason": {
                ".tag": "conflict", "conflict": {".tag": "folder"}}})
        del self.sessions[argument["cursor"]["session_id"]]
        os.makedirs(os.path.dirname(local), exist_ok=True)
        tree.place(session["staged"], local)
        return Reply(200, self.metadata(local))

    def token(self, request):
        if request.method != "POST" or request.path != "/oauth2/token":
            return bad_input("unknown call " + request.path)
        form = request.form()
        if self.fx.args.client_id and (form.get("client_id") != self.fx.args.client_id or
                                       form.get("client_secret") != self.fx.args.client_secret):
            return Reply(400, {"error": "invalid_client", "error_description": "Invalid client_id or client_secret"})
        if form.get("grant_type") != "refresh_token" or form.get("refresh_token") != self.fx.refresh_token:
            return Reply(400, {"error": "invalid_grant", "error_description": "refresh token is invalid or revoked"})
        self.fx.access_token = "renewed-access-%d" % self.fx.next_number("token")
        return Reply(200, {"access_token": self.fx.access_token, "token_type": "bearer",
                           "expires_in": 14400})
