"""An FTP server on 127.0.0.1 and a free port for one test, serving a folder
with one login and misbehaving the way the case named on its command line
asks. It writes its port as its first line.

  ScriptedFtpServer.py <folder> <user> <password> <case>

Cases: "exists" (a rename onto an existing file is refused with 550 ...
exists), "drop" (the first folder change closes the control connection),
"short" (a download stops at half its size, closed as complete), "nolist"
(listings are refused), "hostile" (listings hold names no folder could hold)
and "stall" (downloads never move a byte).
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder, user, password, case = sys.argv[1:5]


class Handler(FTPHandler):
    dropped = False

    def ftp_RNTO(self, path):
        if case == "exists" and self.fs.lexists(path):
            self.respond("550 Rename failed: the target exists.")
            return
        return super().ftp_RNTO(path)

    def ftp_CWD(self, path):
        if case == "drop" and not Handler.dropped:
            Handler.dropped = True
            self.close()
            return
        return super().ftp_CWD(path)

    def ftp_LIST(self, path):
        if case == "nolist":
            self.respond("550 Listing refused.")
            return
        if case == "hostile":
            names = ["..", ".", "a/b", "ctl\x01x", "n" * 300, "good"]
            lines = "".join(
                "-rw-r--r--   1 owner group 4 Dec 16 11:58 %s\r\n" % name for name in names)
            self.push_dtp_data(lines.encode("utf-8"), isproducer=False, cmd="LIST")
            return
        return super().ftp_LIST(path)

    def ftp_RETR(self, file):
        if case == "short":
            with open(file, "rb") as source:
                data = source.read()
            self.push_dtp_data(data[: len(data) // 2], isproducer=False, cmd="RETR")
            return
        if case == "stall":
            self.respond("150 Here it comes, some day.")
            return
        return super().ftp_RETR(file)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, folder, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.banner = "scripted server ready"
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
