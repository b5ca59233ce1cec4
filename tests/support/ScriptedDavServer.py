"""A WebDAV server on 127.0.0.1 and a free port for one test, whose folder
/dav/ opens like any other and then fails the way the case named in its
arguments asks, at the listing of the folder's root. It tells its port
first; server_host.py runs it.

  arguments: <case> [<gate file>]

Cases: "closed" (no folder opens: every request answers 403), "forbidden"
(the listing answers 403), "error" (500), "garbled" (a
multistatus status with a body that is no XML), "negative" (an entry whose
length is -1) and "gone" (the server ends once the folder opened: no
listener, every connection cut). The state file is not there and the state
folder lists as missing. With a gate file the failure waits until that file
exists, so a test can do its part while the run waits; the file's name
with ".waiting" added tells when the failure began to wait.
"""
import os
import threading

import hosting

ROOT = "/dav/"
STAMP = "Mon, 01 Jan 2024 00:00:00 GMT"
XML = [("Content-Type", "application/xml")]


def entry(href, folder, length=None):
    kind = "<D:resourcetype><D:collection/></D:resourcetype>" if folder else "<D:resourcetype/>"
    size = "" if length is None else "<D:getcontentlength>%s</D:getcontentlength>" % length
    return ("<D:response><D:href>%s</D:href><D:propstat><D:prop>%s%s"
            "<D:getlastmodified>%s</D:getlastmodified></D:prop>"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
            % (href, kind, size, STAMP))


def multistatus(*entries):
    return ('<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">%s'
            "</D:multistatus>" % "".join(entries)).encode()


class Handler(hosting.QuietHandler):
    case = None
    gate = None
    server_ref = None

    def do_OPTIONS(self):
        self.drain()
        if self.case == "closed":
            self.answer(403)
            return
        self.answer(200, [("DAV", "1,2"),
                          ("Allow", "OPTIONS, GET, PUT, DELETE, PROPFIND, MKCOL, MOVE")])
        if self.case == "gone":
            self.close_connection = True
            # Ended as a killed server ends: from another thread, as the
            # server's loop cannot stop itself.
            threading.Thread(target=self.server_ref.end, daemon=True).start()

    def do_GET(self):
        self.answer(404)

    def do_PROPFIND(self):
        self.drain()
        if self.path.rstrip("/") != ROOT.rstrip("/"):
            self.answer(404)
            return
        if self.headers.get("Depth") == "0":
            self.answer(207, XML, multistatus(entry(ROOT, True)))
            return
        self.hold()
        if self.case == "forbidden":
            self.answer(403)
        elif self.case == "error":
            self.answer(500)
        elif self.case == "garbled":
            self.answer(207, XML, b"this is no listing")
        else:
            self.answer(207, XML, multistatus(entry(ROOT, True), entry(ROOT + "a.txt", False, -1)))

    def hold(self):
        if not self.gate:
            return
        with open(self.gate + ".waiting", "w"):
            pass
        stopped = self.server.connections.stopped
        while not os.path.exists(self.gate) and not stopped.wait(0.02):
            pass


class Server:
    def __init__(self, handler):
        self.http = hosting.HttpServer(handler)
        self.ended = threading.Lock()
        self.running = True

    def end(self):
        with self.ended:
            if not self.running:
                return
            self.running = False
            self.http.shutdown()
            self.http.server_close()
            self.http.connections.cut_all()


def start(arguments):
    case = arguments[0]
    handler = type("Handler", (Handler,), {
        "case": case, "gate": arguments[1] if len(arguments) > 1 else None})
    server = Server(handler)
    handler.server_ref = server
    threading.Thread(target=server.http.serve_forever, daemon=True).start()
    return str(server.http.server_address[1]), server.end
