"""What the servers that server_host.py runs share: each serves on threads of
its own, and when it stops, its listener and every connection it has open
are cut, as those of an ended process would be."""
import socket
import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Connections:
    """The connections a server has open, cut when it stops."""

    def __init__(self):
        self.lock = threading.Lock()
        self.open = set()
        # Set once the server stops: what waits on it (a stalled answer) ends.
        self.stopped = threading.Event()

    def add(self, sock):
        with self.lock:
            if not self.stopped.is_set():
                self.open.add(sock)
                return
        cut(sock)

    def discard(self, sock):
        with self.lock:
            self.open.discard(sock)

    def cut_all(self):
        with self.lock:
            self.stopped.set()
            cutting, self.open = self.open, set()
        for sock in cutting:
            cut(sock)


def cut(sock):
    """Ends the connection both ways; the thread that serves it closes it."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass


class HttpServer(ThreadingHTTPServer):
    """An HTTP server on 127.0.0.1 at a free port; over TLS with a context.
    The handshake runs on the connection's own thread, so a client that
    never shakes hands holds up no other."""

    daemon_threads = True

    def __init__(self, handler, context=None):
        super().__init__(("127.0.0.1", 0), handler)
        self.context = context
        self.connections = Connections()

    def get_request(self):
        connection, address = super().get_request()
        if self.context is None:
            return connection, address
        return self.context.wrap_socket(connection, server_side=True,
                                        do_handshake_on_connect=False), address

    def process_request(self, request, client_address):
        self.connections.add(request)
        super().process_request(request, client_address)

    def shutdown_request(self, request):
        self.connections.discard(request)
        super().shutdown_request(request)

    def handle_error(self, request, client_address):
        # A client that went away mid-answer; the host has no console.
        pass


class QuietHandler(BaseHTTPRequestHandler):
    """A handler that logs nothing (the host has no console), answers with a
    status, headers and a body of a known length, and reads a request's body."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def answer(self, status, headers=(), body=b""):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def drain(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def serve(server):
    """Serves on a thread of its own: the port, and the function that stops it."""
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def stop():
        server.shutdown()
        server.server_close()
        server.connections.cut_all()

    return str(server.server_address[1]), stop
