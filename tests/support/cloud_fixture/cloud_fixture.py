#!/usr/bin/env python3
"""An HTTPS fixture of one cloud service's web API on 127.0.0.1, for tests.

It serves the files of a tree in a local folder through the service's
documented requests (one handler module per service), checks the bearer
token, records every request as one JSON line, and takes its settings and
faults from a control file the test writes (by rename) before its requests:

  {"root": "/scratch/tree", "reset": true, "access_token": "AT",
   "refresh_token": "RT", "page_size": 200, "keep_bodies": "/scratch/bodies",
   "faults": [{"kind": "status", "status": 503, "count": 2, "match": "/content",
               "after": 0}, {"kind": "drop"}, {"kind": "short"}, {"kind": "stall"},
              {"kind": "expire"}]}

A fault fires on the requests whose path holds "match" (all without one),
after skipping "after" of them, "count" times (1 unless given). "expire"
makes the access token in use stale, so the request is refused as a client
with an expired token would be. A kind of fault not named here is the
service's own: the request carries it (`request.fault`) to the service's
handler, which answers it. Session ids and new tokens are counted from
the last reset, so a recorded run replays the same.

One process serves several services ("--service onedrive --service
dropbox"), each on its own host names ("--host onedrive.api=graph.test").
It prints its port on the first line once it listens.
"""

import argparse
import importlib
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tree

STALL_LIMIT_SECONDS = 120
BASE_FAULTS = ("status", "drop", "short", "stall", "expire")


class Reply:
    def __init__(self, status, body=b"", headers=None, content_type="application/json"):
        self.status = status
        self.body = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.headers = dict(headers or {})
        if content_type and self.body and "Content-Type" not in self.headers:
            self.headers["Content-Type"] = content_type


class Request:
    def __init__(self, method, host, target, headers, body):
        self.method = method
        self.host = host
        self.target = target
        raw_path, _, self.raw_query = target.partition("?")
        self.raw_path = raw_path
        self.path = urllib.parse.unquote(raw_path)
        self.query = dict(urllib.parse.parse_qsl(self.raw_query, keep_blank_values=True))
        self.headers = headers
        self.body = body
        self.fault = None  # a fault of the service's own kind

    def header(self, name):
        return self.headers.get(name.lower())

    def bearer(self):
        value = self.header("Authorization") or ""
        return value[7:] if value.startswith("Bearer ") else None

    def json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return None

    def form(self):
        return dict(urllib.parse.parse_qsl(self.body.decode("latin-1"), keep_blank_values=True))


class Fixture:
    """What every service handler shares: the tree, the tokens, the counters."""

    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.staging = args.staging
        os.makedirs(self.staging, exist_ok=True)
        self.root = args.root
        self.faults = []
        self.reset()

    def reset(self):
        self.access_token = self.args.access_token
        self.refresh_token = self.args.refresh_token
        self.page_size = 200
        self.keep_bodies = None
        self.max_upload_size = None
        self.recorded = 0
        self.faults = []
        self.counters = {}

    def next_number(self, kind):
        self.counters[kind] = self.counters.get(kind, 0) + 1
        return self.counters[kind]

    def local(self, path, case_blind=False):
        """The local file of a service path ("a/b"); None when it would leave the tree.

        A case-blind service finds each name in whatever case it was made
        with, which it keeps; a name not there yet keeps the case asked for.
        """
        names = [name for name in path.split("/") if name]
        if any(name in (".", "..") for name in names):
            return None
        if not case_blind:
            return os.path.join(self.root, *names) if names else self.root
        local = self.root
        for name in names:
            local = tree.existing_case(local, name)
        return local

    def service_path(self, local):
        """The service path ("a/b", "" for the root) of a local file in the tree."""
        relative = os.path.relpath(local, self.root)
        return "" if relative == "." else relative.replace(os.sep, "/")

    def staged(self, name):
        return os.path.join(self.staging, name)

    def read_control(self):
        control = self.args.control
        try:
            with open(control, encoding="utf-8") as stream:
                settings = json.load(stream)
            os.unlink(control)
        except FileNotFoundError:
            return
        if settings.get("reset"):
            self.reset()
        if "root" in settings:
            self.root = settings["root"]
        for name in ("access_token", "refresh_token", "page_size", "keep_bodies",
                     "max_upload_size"):
            if name in settings:
                setattr(self, name, settings[name])
        for fault in settings.get("faults", []):
            fault.setdefault("count", 1)
            fault.setdefault("after", 0)
            self.faults.append(fault)

    def take_fault(self, request):
        for fault in self.faults:
            if fault.get("match") and fault["match"] not in request.target:
                continue
            if fault.get("host") and fault["host"] != request.host:
                continue
            if fault["after"] > 0:
                fault["after"] -= 1
                continue
            fault["count"] -= 1
            if fault["count"] <= 0:
                self.faults.remove(fault)
            return fault
        return None

    def record(self, request):
        line = {
            "method": request.method,
            "host": request.host,
            "target": request.target,
            "headers": request.headers,
            "size": len(request.body),
            "body": request.body[:65536].decode("utf-8", "replace"),
        }
        # Whole bodies in files of their own, for a replay of the requests.
        if self.keep_bodies:
            self.recorded += 1
            line["body_file"] = os.path.join(self.keep_bodies, str(self.recorded))
            with open(line["body_file"], "wb") as stream:
                stream.write(request.body)
        with open(self.args.record, "a", encoding="utf-8") as stream:
            stream.write(json.dumps(line) + "\n")


def read_body(handler):
    if (handler.headers.get("Transfer-Encoding") or "").lower() == "chunked":
        body = b""
        while True:
            size = int(handler.rfile.readline().split(b";")[0].strip() or b"0", 16)
            if size == 0:
                while handler.rfile.readline() not in (b"\r\n", b"\n", b""):
                    pass
                return body
            body += handler.rfile.read(size)
            handler.rfile.readline()
    length = int(handler.headers.get("Content-Length") or 0)
    return handler.rfile.read(length) if length else b""


def make_handler(fixture, services):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def setup(self):
            super().setup()
            # A reply's head and body go in separate writes; without this a
            # delayed acknowledgement holds every reply back.
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            try:
                self.connection.do_handshake()
            except (OSError, ssl.SSLError):
                # A client that refuses the certificate sends nothing more.
                self.close_connection = True
                self.handshake_failed = True

        def handle(self):
            if not getattr(self, "handshake_failed", False):
                super().handle()

        def handle_one(self):
            body = read_body(self)
            host = (self.headers.get("Host") or "").split(":")[0].lower()
            headers = {name.lower(): value for name, value in self.headers.items()}
            request = Request(self.command, host, self.path, headers, body)
            service = services.get(host)
            with fixture.lock:
                fixture.read_control()
                fixture.record(request)
                fault = fixture.take_fault(request)
                if fault and fault["kind"] == "expire":
                    fixture.access_token = "stale-" + str(fixture.next_number("stale"))
                    fault = None
                if fault and fault["kind"] not in BASE_FAULTS:
                    request.fault, fault = fault, None
                reply = None  # a dropped or stalled request is never carried out
                if service is None:
                    reply = Reply(421, b"no service of this host\n", content_type="text/plain")
                elif fault is None or fault["kind"] == "short":
                    # A short reply is the real one cut.
                    reply = service.handle(request)
                elif fault["kind"] == "status":
                    reply = service.error(fault["status"])
            if fault and fault["kind"] == "drop":
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if fault and fault["kind"] == "stall":
                self.stall()
                return
            self.send_response(reply.status)
            for name, value in reply.headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(reply.body)))
            self.end_headers()
            if self.command == "HEAD":
                return
            if fault and fault["kind"] == "short":
                self.wfile.write(reply.body[: len(reply.body) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.write(reply.body)

        def stall(self):
            # Silent until the client gives up and closes, or the limit.
            self.close_connection = True
            deadline = time.monotonic() + STALL_LIMIT_SECONDS
            while time.monotonic() < deadline:
                ready, _, _ = select.select([self.connection], [], [], 0.5)
                if ready:
                    try:
                        if not self.connection.recv(4096):
                            return
                    except (OSError, ssl.SSLError):
                        return

        do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = handle_one

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", action="append", default=[])
    parser.add_argument("--root", required=True)
    parser.add_argument("--staging", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--host", action="append", default=[], help="service.role=name")
    parser.add_argument("--access-token", default="AT")
    parser.add_argument("--refresh-token", default="RT")
    parser.add_argument("--client-id", default="")
    parser.add_argument("--client-secret", default="")
    args = parser.parse_args()

    fixture = Fixture(args)
    # Each service answers the requests to its own hosts.
    services = {}
    for tag in args.service:
        hosts = {}
        for pair in args.host:
            name, _, host = pair.partition("=")
            owner, _, role = name.partition(".")
            if owner == tag:
                hosts[role] = host
        service = importlib.import_module(tag + "_api").Service(fixture, hosts)
        for host in hosts.values():
            services[host] = service
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def get_request(self):
            connection, address = super().get_request()
            # The handshake runs on the connection's own thread.
            return context.wrap_socket(connection, server_side=True,
                                       do_handshake_on_connect=False), address

        def handle_error(self, request, client_address):
            pass

    server = Server(("127.0.0.1", 0), make_handler(fixture, services))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
