"""A WebDAV server on 127.0.0.1 and a free port for one test, serving a folder
with what a job's run asks of it (OPTIONS, PROPFIND of depth 0 and 1, GET,
PUT, MKCOL, DELETE, MOVE), whose downloads of the files named "endless..."
bring more than their listing announced, the way the case named in its
arguments asks. It tells its port first; server_host.py runs it.

  arguments: <folder> <case>

Cases: "chunked" (the body comes chunked, without a length, and never ends),
"longer" (the reply announces a length a thousand times the file's),
"headers" (the reply's header lines never end) and "failed" (a 404 whose
chunked body never ends).
"""
import email.utils
import os
import shutil
import urllib.parse

import hosting

PIECE = b"x" * 65536


class Dav(hosting.QuietHandler):
    """Each server's own subclass holds its folder and case."""

    folder = None
    case = None

    def local(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        return os.path.join(self.folder, path.lstrip("/"))

    def endless_chunks(self):
        while True:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(PIECE), PIECE))

    def do_OPTIONS(self):
        self.answer(200, [("DAV", "1"), ("Allow", "OPTIONS, PROPFIND, GET, PUT, MKCOL, DELETE, MOVE")])

    def do_PROPFIND(self):
        self.drain()
        path = self.local()
        if not os.path.exists(path):
            self.answer(404)
            return
        entries = [path]
        if os.path.isdir(path) and self.headers.get("Depth") != "0":
            entries += [os.path.join(path, name) for name in sorted(os.listdir(path))]
        responses = "".join(self.response_of(entry) for entry in entries)
        body = ('<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">%s'
                "</D:multistatus>" % responses).encode()
        self.answer(207, [("Content-Type", "text/xml; charset=utf-8")], body)

    def response_of(self, path):
        relative = os.path.relpath(path, self.folder)
        href = "/" + ("" if relative == "." else urllib.parse.quote(relative))
        status = os.stat(path)
        when = email.utils.formatdate(status.st_mtime, usegmt=True)
        if os.path.isdir(path):
            kind, length = "<D:collection/>", ""
            href = href.rstrip("/") + "/"
        else:
            kind, length = "", "<D:getcontentlength>%d</D:getcontentlength>" % status.st_size
        return ("<D:response><D:href>%s</D:href><D:propstat><D:prop><D:resourcetype>%s"
                "</D:resourcetype>%s<D:getlastmodified>%s</D:getlastmodified></D:prop>"
                "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
                % (href, kind, length, when))

    def do_GET(self):
        path = self.local()
        if not os.path.isfile(path):
            self.answer(404)
            return
        with open(path, "rb") as source:
            data = source.read()
        if not os.path.basename(path).startswith("endless"):
            self.answer(200, [("Content-Type", "application/octet-stream")], data)
            return
        if self.case == "longer":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data) * 1000))
            self.end_headers()
            self.wfile.write(data * 1000)
            return
        if self.case == "headers":
            self.send_response(200)
            while True:
                self.send_header("X-More", "y" * 1000)
                self.flush_headers()
        self.send_response(404 if self.case == "failed" else 200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.endless_chunks()

    def do_PUT(self):
        data = self.drain()
        with open(self.local(), "wb") as target:
            target.write(data)
        self.answer(201)

    def do_MKCOL(self):
        path = self.local().rstrip("/")
        if os.path.exists(path):
            self.answer(405)
            return
        os.mkdir(path)
        self.answer(201)

    def do_DELETE(self):
        path = self.local().rstrip("/")
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)
        else:
            self.answer(404)
            return
        self.answer(204)

    def do_MOVE(self):
        target = urllib.parse.unquote(urllib.parse.urlsplit(self.headers["Destination"]).path)
        os.replace(self.local().rstrip("/"), os.path.join(self.folder, target.lstrip("/")))
        self.answer(201)


def start(arguments):
    folder, case = arguments[:2]
    handler = type("Dav", (Dav,), {"folder": folder, "case": case})
    return hosting.serve(hosting.HttpServer(handler))
