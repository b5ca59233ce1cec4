"""The OneDrive (Graph) requests of a drive addressed by path, its token
endpoint and its upload sessions.

Hosts by role: "api" (Graph), "token" (sign-in), "upload" (session URLs),
"content" (the pre-authenticated addresses a download is redirected to).
Names are case-blind, as on the service: an item is found in any case and
keeps the case it was made with.

Its own fault: {"kind": "partial", "accept": N} takes only the first N bytes
of an upload chunk (half of it unless given) and asks for the rest, as a
service that accepted less than it was sent does.
"""

import hashlib
import os
import urllib.parse

import tree
from cloud_fixture import Reply

ROOT = "/v1.0/me/drive/root"
TOKEN_PATH = "/common/oauth2/v2.0/token"
UPLOAD_PREFIX = "/up/"
DOWNLOAD_PREFIX = "/dl/"


def error(status, code, message, headers=None):
    return Reply(status, {"error": {"code": code, "message": message,
                                    "innerError": {"request-id": "fixture"}}}, headers)


ERRORS = {
    400: ("invalidRequest", "Invalid request"),
    401: ("InvalidAuthenticationToken", "Access token has expired or is not yet valid."),
    403: ("accessDenied", "Access denied"),
    404: ("itemNotFound", "The resource could not be found."),
    409: ("nameAlreadyExists", "The specified item name already exists."),
    416: ("invalidRange", "The uploaded fragment overlaps with data that has already been received."),
    429: ("activityLimitReached", "The request has been throttled"),
    500: ("generalException", "An unspecified error has occurred."),
    503: ("serviceNotAvailable", "The service is not available. Try the request again after a delay."),
}


class Service:
    def __init__(self, fixture, hosts):
        self.fx = fixture
        self.hosts = hosts
        self.sessions = {}

    def error(self, status):
        code, message = ERRORS.get(status, ("generalException", "Fault"))
        headers = {"Retry-After": "1"} if status in (429, 503) else None
        return error(status, code, message, headers)

    def handle(self, request):
        if request.host == self.hosts.get("token"):
            return self.token(request)
        if request.host == self.hosts.get("upload") and request.path.startswith(UPLOAD_PREFIX):
            return self.upload(request)
        if request.host == self.hosts.get("content") and request.path.startswith(DOWNLOAD_PREFIX):
            return self.fetch(request)
        if request.host != self.hosts.get("api"):
            return self.error(400)
        if request.bearer() != self.fx.access_token:
            return self.error(401)
        if not request.path.startswith(ROOT):
            return self.error(400)
        path, action = self.split(request.path[len(ROOT):])
        if path is None:
            return self.error(400)
        local = self.fx.local(path, case_blind=True)
        if local is None:
            return self.error(400)
        path = self.fx.service_path(local)
        method = request.method
        if action == "children" and method == "GET":
            return self.list(request, path, local)
        if action == "children" and method == "POST":
            return self.create_folder(request, path, local)
        if action == "content" and method == "GET":
            return self.redirect_download(path, local)
        if action == "content" and method == "PUT":
            return self.put(request, path, local)
        if action == "createUploadSession" and method == "POST":
            return self.create_session(path, local)
        if action is None and method == "GET":
            return self.item_reply(path, local)
        if action is None and method == "PATCH":
            return self.move(request, path, local)
        if action is None and method == "DELETE":
            if path == "" or not os.path.lexists(local):
                return self.error(404)
            tree.remove(local)
            return Reply(204)
        return self.error(400)

    @staticmethod
    def split(rest):
        """("a/b", action or None) of what follows the root; (None, None) when unreadable."""
        if rest in ("", ":", ":/"):
            return "", None
        if rest == "/children":
            return "", "children"
        if not rest.startswith(":/"):
            return None, None
        body = rest[2:]
        for action in ("children", "content", "createUploadSession"):
            if body.endswith(":/" + action):
                return body[: -len(action) - 2], action
        return body.rstrip(":"), None

    def item(self, path, local):
        stat = os.stat(local)
        parent = path.rpartition("/")[0]
        item = {
            "id": hashlib.sha1(path.lower().encode()).hexdigest()[:16].upper(),
            "name": os.path.basename(path) if path else "root",
            "lastModifiedDateTime": tree.iso_time(stat.st_mtime),
            "createdDateTime": tree.iso_time(stat.st_mtime),
            "eTag": '"%d-%d"' % (stat.st_size, int(stat.st_mtime)),
            "parentReference": {"path": "/drive/root:" + ("/" + parent if parent else "")},
        }
        if os.path.isdir(local):
            item["folder"] = {"childCount": len(os.listdir(local))}
            item["size"] = 0
        else:
            item["file"] = {"mimeType": "application/octet-stream"}
            item["size"] = stat.st_size
        return item

    def item_reply(self, path, local, status=200):
        if not os.path.lexists(local):
            return self.error(404)
        return Reply(status, self.item(path, local))

    def list(self, request, path, local):
        start = int(request.query.get("$skiptoken", "0") or 0)
        entries = tree.children(local, start == 0)
        if entries is None:
            return self.error(404)
        page = entries[start:start + self.fx.page_size]
        prefix = path + "/" if path else ""
        reply = {"value": [self.item(prefix + name, os.path.join(local, name)) for name in page]}
        if start + self.fx.page_size < len(entries):
            reply["@odata.nextLink"] = "https://%s%s?$skiptoken=%d" % (
                self.hosts.get("api"), request.raw_path, start + self.fx.page_size)
        return Reply(200, reply)

    def create_folder(self, request, path, local):
        body = request.json()
        if not isinstance(body, dict) or not isinstance(body.get("name"), str) or "folder" not in body:
            return self.error(400)
        if not os.path.isdir(local):
            return self.error(404)
        target = tree.existing_case(local, body["name"])
        if os.path.lexists(target):
            if body.get("@microsoft.graph.conflictBehavior") == "fail":
                return self.error(409)
        else:
            os.mkdir(target)
        return self.item_reply(self.fx.service_path(target), target, 201)

    def redirect_download(self, path, local):
        if not os.path.isfile(local):
            return self.error(404)
        address = "https://%s%s%s?tempauth=%d" % (
            self.hosts.get("content"), DOWNLOAD_PREFIX, urllib.parse.quote(path),
            self.fx.next_number("download"))
        return Reply(302, b"", {"Location": address})

    def fetch(self, request):
        # A pre-authenticated address; a bearer on it is refused.
        if request.header("Authorization") is not None or "tempauth" not in request.query:
            return self.error(401)
        local = self.fx.local(request.path[len(DOWNLOAD_PREFIX):], case_blind=True)
        if local is None or not os.path.isfile(local):
            return self.error(404)
        with open(local, "rb") as stream:
            return Reply(200, stream.read(), content_type="application/octet-stream")

    def put(self, request, path, local):
        existed = os.path.exists(local)
        if not tree.write_whole(self.fx, request.body, local):
            return self.error(404)
        return self.item_reply(path, local, 200 if existed else 201)

    def create_session(self, path, local):
        if not os.path.isdir(os.path.dirname(local)):
            return self.error(404)
        number = self.fx.next_number("session")
        name = "session-%d" % number
        self.sessions[name] = {"path": path, "local": local, "next": 0,
                               "staged": self.fx.staged(name)}
        open(self.fx.staged(name), "wb").close()
        return Reply(200, {"uploadUrl": "https://%s%s%s" % (self.hosts.get("upload"),
                                                           UPLOAD_PREFIX, name),
                           "expirationDateTime": "2030-01-01T00:00:00Z"})

    def upload(self, request):
        # A session's URL authorises itself; a bearer on it is refused.
        if request.header("Authorization") is not None:
            return self.error(401)
        session = self.sessions.get(request.path[len(UPLOAD_PREFIX):])
        if session is None or request.method != "PUT":
            return self.error(404)
        try:
            unit, _, span = (request.header("Content-Range") or "").partition(" ")
            first_last, _, total = span.partition("/")
            first, _, last = first_last.partition("-")
            first, last, total = int(first), int(last), int(total)
        except ValueError:
            return self.error(400)
        if unit != "bytes" or first != session["next"] or last - first + 1 != len(request.body):
            return self.error(416)
        accepted = request.body
        if request.fault and request.fault["kind"] == "partial":
            accepted = accepted[:request.fault.get("accept", len(accepted) // 2)]
        with open(session["staged"], "ab") as stream:
            stream.write(accepted)
        session["next"] = first + len(accepted)
        if session["next"] < total:
            return Reply(202, {"expirationDateTime": "2030-01-01T00:00:00Z",
                               "nextExpectedRanges": ["%d-" % session["next"]]})
        del self.sessions[request.path[len(UPLOAD_PREFIX):]]
        existed = os.path.exists(session["local"])
        if not tree.place(session["staged"], session["local"]):
            return self.error(409)
        return self.item_reply(session["path"], session["local"], 200 if existed else 201)

    def move(self, request, path, local):
        body = request.json()
        if not isinstance(body, dict) or path == "":
            return self.error(400)
        if not os.path.lexists(local):
            return self.error(404)
        parent = (body.get("parentReference") or {}).get("path")
        name = body.get("name", os.path.basename(path))
        if parent is None:
            parent_path = path.rpartition("/")[0]
        elif parent.startswith("/drive/root:"):
            parent_path = parent[len("/drive/root:"):].strip("/")
        else:
            return self.error(400)
        target = self.fx.local((parent_path + "/" if parent_path else "") + name, case_blind=True)
        if target is None or not os.path.isdir(os.path.dirname(target)):
            return self.error(400 if target is None else 404)
        if target == local:
            # A new case of the same name renames the item.
            target = os.path.join(os.path.dirname(local), name)
        elif os.path.lexists(target):
            return self.error(409)
        os.rename(local, target)
        return self.item_reply(self.fx.service_path(target), target)

    def token(self, request):
        if request.method != "POST" or request.path != TOKEN_PATH:
            return self.error(404)
        form = request.form()
        if self.fx.args.client_id and (form.get("client_id") != self.fx.args.client_id or
                                       form.get("client_secret") != self.fx.args.client_secret):
            return Reply(401, {"error": "invalid_client",
                               "error_description": "AADSTS7000215: Invalid client secret."})
        if form.get("grant_type") != "refresh_token" or form.get("refresh_token") != self.fx.refresh_token:
            return Reply(400, {"error": "invalid_grant",
                               "error_description": "AADSTS70000: The refresh token is not valid."})
        number = self.fx.next_number("token")
        self.fx.access_token = "renewed-access-%d" % number
        self.fx.refresh_token = "renewed-refresh-%d" % number
        return Reply(200, {"token_type": "Bearer", "expires_in": 3600,
                           "access_token": self.fx.access_token,
                           "refresh_token": self.fx.refresh_token})
