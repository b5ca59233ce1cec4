"""An FTP server on 127.0.0.1 and a free port for one test, serving a folder
with one login and misbehaving the way the case named in its arguments
asks. It tells its port first; server_host.py runs it.

  arguments: <folder> <user> <password> <case>

Cases: "exists" (a rename onto an existing file is refused with 550 ...
exists), "drop" (the first folder change closes the control connection),
"short" (a download stops at half its size, closed as complete), "nolist"
(listings are refused), "hostile" (listings hold names no folder could hold),
"longline" (a listing holds one line of 100 MB between two good ones),
"stall" (downloads never move a byte), "refused" (downloads are answered
451) and "silent" (connections are taken and never greeted, nor anything
answered); any other case ("plain") serves as pyftpdlib does, names kept
as UTF-8.
"""
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer


class LongLine:
    """A listing made as it is sent: a good line, one of 100 MB, another
    good line."""

    def __init__(self):
        self.parts = [b"-rw-r--r--   1 owner group 4 Dec 16 11:58 first\r\n",
                      b"-rw-r--r--   1 owner group 4 Dec 16 11:58 "]
        self.parts += [b"n" * (1 << 20)] * 100
        self.parts += [b"\r\n-rw-r--r--   1 owner group 4 Dec 16 11:58 last\r\n"]

    def more(self):
        return self.parts.pop(0) if self.parts else b""


class Handler(FTPHandler):
    """Each server's own subclass knows its case and whether it dropped a
    connection yet."""

    case = None
    dropped = False

    def handle(self):
        if self.case == "silent":
            return
        super().handle()

    def ftp_RNTO(self, path):
        if self.case == "exists" and self.fs.lexists(path):
            self.respond("550 Rename failed: the target exists.")
            return
        return super().ftp_RNTO(path)

    def ftp_CWD(self, path):
        if self.case == "drop" and not type(self).dropped:
            type(self).dropped = True
            self.close()
            return
        return super().ftp_CWD(path)

    def ftp_LIST(self, path):
        if self.case == "nolist":
            self.respond("550 Listing refused.")
            return
        if self.case == "longline":
            self.push_dtp_data(LongLine(), isproducer=True, cmd="LIST")
            return
        if self.case == "hostile":
            names = ["..", ".", "a/b", "ctl\x01x", "n" * 300, "good"]
            lines = "".join(
                "-rw-r--r--   1 owner group 4 Dec 16 11:58 %s\r\n" % name for name in names)
            self.push_dtp_data(lines.encode("utf-8"), isproducer=False, cmd="LIST")
            return
        return super().ftp_LIST(path)

    def ftp_RETR(self, file):
        if self.case == "short":
            with open(file, "rb") as source:
                data = source.read()
            self.push_dtp_data(data[: len(data) // 2], isproducer=False, cmd="RETR")
            return
        if self.case == "stall":
            self.respond("150 Here it comes, some day.")
            return
        if self.case == "refused":
            self.respond("451 The file cannot be read now.")
            return
        return super().ftp_RETR(file)


def start(arguments):
    folder, user, password, case = arguments[:4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elradfmwMT")
    handler = type("Handler", (Handler,), {
        "case": case, "authorizer": authorizer, "banner": "scripted server ready"})
    # A loop of its own: pyftpdlib's shared one would serve every server on
    # one thread.
    loop = IOLoop()
    server = FTPServer(("127.0.0.1", 0), handler, ioloop=loop)
    stopping = threading.Event()

    def serve():
        while not stopping.is_set():
            loop.loop(0.1, blocking=False)
        server.close_all()

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()

    def stop():
        stopping.set()
        thread.join()

    return str(server.socket.getsockname()[1]), stop
