"""A storage server of the tests: files below a scratch folder, the binary
protocol written out here on its own (not through the client's code), and
switches that make it misbehave. It listens on 127.0.0.1 at a free port, which
it tells first; every message it receives or sends is appended to the record
file as "<direction> <hex>" lines. server_host.py runs it."""

import argparse
import os
import socket
import ssl
import struct
import threading
import time

import hosting

OK = 0x2100
NOT_FOUND = 0x5402
DENIED = 0x540D
INVALID = 0x5416


def checksum(data):
    """Words read low byte first, then an odd last byte as it is: the low
    bytes' sum plus 256 times the high bytes' (summed over byte slices,
    which is several times quicker than over the words)."""
    even = len(data) & ~1
    total = sum(data[0:even:2]) + 256 * sum(data[1:even:2])
    if len(data) % 2:
        total += data[-1]
    return total & 0xFFFF


def frame(sequence, kind, fields, corrupt=False):
    body = struct.pack(">HH", sequence, kind) + fields
    summed = checksum(body) ^ (0x5555 if corrupt else 0)
    return struct.pack(">IH", len(body) + 2, summed) + body


def u8(tag, value):
    return bytes([0x10, ord(tag), value])


def u16(tag, value):
    return bytes([0x11, ord(tag)]) + struct.pack(">H", value)


def u32(tag, value):
    return bytes([0x12, ord(tag)]) + struct.pack(">I", value)


def u64(tag, value):
    return bytes([0x13, ord(tag)]) + struct.pack(">Q", value)


def data(tag, raw):
    return bytes([0x20, ord(tag)]) + struct.pack(">I", len(raw)) + raw


def text(tag, value):
    return data(tag, value.encode() + b"\0" if value else b"")


def reply(sequence, answered, status, fields=b"", message=None, corrupt=False):
    head = u16(">", answered) + u16("#", status)
    if message is not None:
        head += text("*", message)
    return frame(sequence, 0x0020, head + fields, corrupt)


def parse_fields(raw):
    fields = {}
    at = 0
    while at + 2 <= len(raw):
        kind, tag = raw[at], chr(raw[at + 1])
        width = {0x10: 1, 0x11: 2, 0x12: 4, 0x13: 8}.get(kind)
        if width is not None:
            fields[tag] = int.from_bytes(raw[at + 2:at + 2 + width], "big")
            at += 2 + width
        elif kind == 0x20:
            count = int.from_bytes(raw[at + 2:at + 6], "big")
            fields[tag] = raw[at + 6:at + 6 + count]
            at += 6 + count
        else:
            break
    return fields


def as_text(raw):
    return raw[:-1].decode() if raw.endswith(b"\0") else raw.decode()


class Connection:
    def __init__(self, server, sock):
        self.server = server
        self.options = server.options
        self.sock = sock
        self.upload = bytearray()

    def shutdown(self, how):
        # The socket the connection has now, which TLS may have replaced.
        self.sock.shutdown(how)

    def record(self, direction, raw):
        if self.options.no_record:
            return
        with self.server.lock:
            with open(self.options.record, "a") as out:
                out.write("%s %s\n" % (direction, raw.hex()))

    def send(self, raw):
        self.record(">", raw)
        self.sock.sendall(raw)

    def receive_exact(self, count):
        raw = b""
        while len(raw) < count:
            chunk = self.sock.recv(count - len(raw))
            if not chunk:
                raise EOFError()
            raw += chunk
        return raw

    def receive(self):
        head = self.receive_exact(4)
        length = int.from_bytes(head, "big")
        rest = self.receive_exact(length)
        raw = head + rest
        self.record("<", raw)
        sequence, kind = struct.unpack(">HH", rest[2:6])
        return sequence, kind, parse_fields(rest[6:])

    def start_tls(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.options.cert, self.options.key)
        self.sock = context.wrap_socket(self.sock, server_side=True)

    def login(self):
        o = self.options
        sequence, kind, fields = self.receive()
        if kind != 0x0050:
            return False
        start_tls = 1 if o.tls == "greeting" else 0
        greeting = reply(sequence, 0x0050, OK,
                         u8("v", o.version) + u8("m", 0) + u32("b", o.buffer) + u8("s", start_tls))
        challenge_sequence = 100
        first_challenge = frame(challenge_sequence, 0x0100, u8("a", 2) + u8("i", ord("l")))
        if o.together and not start_tls and o.user is not None:
            self.record(">", greeting)
            self.record(">", first_challenge)
            self.sock.sendall(greeting + first_challenge)
        elif o.split_greeting:
            self.record(">", greeting)
            self.sock.sendall(greeting[:5])
            time.sleep(0.2)
            self.sock.sendall(greeting[5:])
        else:
            self.send(greeting)
        if o.version != 2:
            return False
        if start_tls:
            self.start_tls()
        given = {}
        if o.user is not None:
            for index, item in enumerate(("l", "p")):
                challenge = frame(challenge_sequence + index, 0x0100, u8("a", 2) + u8("i", ord(item)))
                if not (index == 0 and o.together and not start_tls):
                    self.send(challenge)
                _, kind, fields = self.receive()
                if kind != 0x0020 or fields.get("#") != OK:
                    given = None
                    break
                given[item] = fields.get("d", b"").decode()
        accepted = given is not None and (
            o.user is None or (given.get("l") == o.user and given.get("p") == o.password))
        verdict = o.verdict if accepted else 0
        result = u64("k", 0x0100) + u64("v", verdict)
        if o.verdict_message is not None:
            result += text("m", o.verdict_message)
        self.send(frame(challenge_sequence + 2, 0x0010, result))
        if verdict == 2 and o.tls == "verdict":
            self.start_tls()
        return verdict in (1, 2)

    def path_of(self, raw):
        name = as_text(raw)
        parts = [part for part in name.split("/") if part]
        if any(part in (".", "..") for part in parts):
            return None
        return os.path.join(self.options.root, *parts)

    def serve(self):
        o = self.options
        try:
            if o.silent:
                while self.sock.recv(4096):
                    pass
                return
            if not self.login():
                return
            while True:
                sequence, kind, fields = self.receive()
                if o.wrong_sequence == kind:
                    sequence = (sequence + 7) & 0xFFFF
                answer = self.handle(sequence, kind, fields)
                if answer is None:
                    return
                self.send(answer)
        except (EOFError, OSError, ssl.SSLError):
            pass
        finally:
            self.server.connections.discard(self)
            try:
                self.sock.close()
            except OSError:
                pass

    def handle(self, sequence, kind, fields):
        o = self.options
        corrupt = o.bad_checksum == kind
        path = self.path_of(fields["p"]) if "p" in fields else None
        # The items and files of a refused folder are read by no one.
        if kind in (0x0300, 0x0400) and o.refuse_folder and path is not None and \
                ("/" + o.refuse_folder + "/") in path:
            return reply(sequence, kind, DENIED, message="access denied")
        if kind == 0x0200:
            return self.listing(sequence, path, fields, corrupt)
        if kind == 0x0300 and o.hostile == "oversized-reply":
            return reply(sequence, kind, OK, data("x", b"\0" * o.buffer))
        if kind == 0x0300:
            if path is None or not os.path.exists(path):
                return reply(sequence, kind, NOT_FOUND, corrupt=corrupt)
            info = os.stat(path)
            attributes = 0x10 if os.path.isdir(path) else 0x20
            return reply(sequence, kind, OK, u64("s", 0 if attributes == 0x10 else info.st_size) +
                         u64("t", int(info.st_mtime)) + u16("a", attributes), corrupt=corrupt)
        if kind == 0x0400:
            if path is None or not os.path.isfile(path):
                return reply(sequence, kind, NOT_FOUND, message="no such file", corrupt=corrupt)
            offset = fields.get("o", 0)
            if o.close_mid_transfer and offset > 0:
                return None
            with open(path, "rb") as source:
                source.seek(offset)
                piece = source.read(o.buffer - 44)
                total = os.fstat(source.fileno()).st_size
            size = u64("s", total)
            if o.hostile == "piece-without-size":
                size = b""
            elif o.hostile == "empty-piece" and offset > 0:
                piece = b""
            elif o.hostile == "piece-past-size":
                size = u64("s", 1)
            return reply(sequence, kind, OK, data("d", piece) + u64("o", offset) + size,
                         corrupt=corrupt)
        if kind == 0x0401:
            if "d" in fields:
                offset = fields["o"]
                if o.close_mid_transfer and offset > 0:
                    return None
                piece = fields["d"]
                if o.stall_once and offset > 0 and not os.path.exists(o.stall_once):
                    # Answer nothing until the client is gone, once.
                    with open(o.stall_once, "w") as marker:
                        marker.write("stalled\n")
                    while self.sock.recv(65536):
                        pass
                    return None
                if len(self.upload) < offset:
                    self.upload.extend(b"\0" * (offset - len(self.upload)))
                self.upload[offset:offset + len(piece)] = piece
                if o.hostile == "put-stuck":
                    return reply(sequence, kind, OK, u64("o", 0) + u64("c", 0))
                return reply(sequence, kind, OK, u64("o", offset) + u64("c", len(piece)))
            if path is None or not os.path.isdir(os.path.dirname(path)):
                self.upload = bytearray()
                return reply(sequence, kind, NOT_FOUND)
            # Renamed into place whole, so that a client gone mid-transfer
            # leaves the old file; not flushed to disk, as no test cuts the
            # power (and sshd, the benchmark's reference, flushes nothing).
            temporary = path + ".part-%d" % threading.get_ident()
            with open(temporary, "wb") as target:
                target.write(self.upload)
            os.replace(temporary, path)
            self.upload = bytearray()
            return reply(sequence, kind, OK, u64("o", 0) + u64("c", 0))
        if kind == 0x0402:
            target = self.path_of(fields.get("i", b""))
            if path is None or target is None or not os.path.exists(path):
                return reply(sequence, kind, NOT_FOUND)
            os.replace(path, target)
            return reply(sequence, kind, OK)
        if kind == 0x0500:
            if path is None:
                return reply(sequence, kind, DENIED)
            if o.deny_folders:
                return reply(sequence, kind, DENIED, message="folders are refused here")
            try:
                os.mkdir(path)
            except FileExistsError:
                pass
            except FileNotFoundError:
                return reply(sequence, kind, NOT_FOUND)
            return reply(sequence, kind, OK)
        if kind == 0x0600:
            if path is None or not os.path.isdir(path):
                return reply(sequence, kind, NOT_FOUND)
            for top, folders, files in os.walk(path, topdown=False):
                for name in files:
                    os.remove(os.path.join(top, name))
                for name in folders:
                    os.rmdir(os.path.join(top, name))
            os.rmdir(path)
            return reply(sequence, kind, OK)
        if kind == 0x0601:
            if path is None or not os.path.isfile(path):
                return reply(sequence, kind, NOT_FOUND)
            os.remove(path)
            return reply(sequence, kind, OK)
        return reply(sequence, kind, 0x5000)

    def listing(self, sequence, path, fields, corrupt):
        o = self.options
        if path is None or not os.path.isdir(path):
            return reply(sequence, 0x0200, NOT_FOUND, corrupt=corrupt)
        names = sorted(os.listdir(path))
        start = 0
        if "m" in fields:
            marker = as_text(fields["m"])
            if o.unknown_marker or marker not in names:
                return reply(sequence, 0x0200, 0x54C9, corrupt=corrupt)
            start = names.index(marker) + 1
        page = names[start:start + o.items] if o.items > 0 else names[start:]
        records = b""
        for name in page:
            full = os.path.join(path, name)
            info = os.stat(full)
            folder = os.path.isdir(full)
            record = text("n", name) + u64("s", 0 if folder else info.st_size) + \
                u64("t", int(info.st_mtime)) + u16("a", 0x10 if folder else 0x20)
            records += data("i", record)
        if o.odd_names and start == 0:
            for odd in (b"", b".\0", b"..\0", b"a/b\0", b"x\0y\0"):
                records += data("i", data("n", odd) + u64("s", 1) + u64("t", 0) + u16("a", 0x20))
        more = start + len(page) < len(names)
        status = 0x3100 if more else OK
        if o.list_error and not more:
            status = DENIED
        return reply(sequence, 0x0200, status, records, corrupt=corrupt)


class Server:
    def __init__(self, options):
        self.options = options
        self.lock = threading.Lock()
        self.connections = hosting.Connections()
        self.endpoint = self.other = None

    def bind_dispatcher(self):
        """Bound before the port is printed, so that no lookup comes too early."""
        o = self.options
        self.endpoint = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.endpoint.bind((o.dispatcher, 7721))
        if o.dispatcher_decoy:
            self.other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.other.bind((o.dispatcher_decoy, 7721))

    def dispatcher(self):
        o = self.options
        endpoint, other = self.endpoint, self.other
        while True:
            try:
                raw, peer = endpoint.recvfrom(512)
            except OSError:
                return
            if self.connections.stopped.is_set():
                return
            self.record_dispatcher(raw)
            fields = parse_fields(raw[10:])
            if o.dispatcher_silent:
                continue
            if as_text(fields.get("l", b"")) != o.dispatcher_id or \
                    as_text(fields.get("p", b"")) != o.dispatcher_password:
                continue
            if other is not None:
                # Another host's answer, pointing to a port where nothing listens.
                decoy = u32("a", 0x0100007F) + u16("p", 0x0100)
                other.sendto(frame(0, 0x0020, decoy), peer)
            octets = bytes(reversed(socket.inet_aton("127.0.0.1")))
            port = struct.pack("<H", self.port)
            answer = bytes([0x12, ord("a")]) + octets + bytes([0x11, ord("p")]) + port
            endpoint.sendto(frame(0, 0x0020, answer), peer)

    def record_dispatcher(self, raw):
        with self.lock:
            with open(self.options.record, "a") as out:
                out.write("u %s\n" % raw.hex())

    def start(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        if self.options.dispatcher:
            self.bind_dispatcher()
            threading.Thread(target=self.dispatcher, daemon=True).start()
        threading.Thread(target=self.accept, daemon=True).start()
        return str(self.port), self.stop

    def accept(self):
        while True:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            connection = Connection(self, sock)
            self.connections.add(connection)
            threading.Thread(target=connection.serve, daemon=True).start()

    def stop(self):
        self.connections.cut_all()
        # A shut socket wakes the thread that waits on it, listening or not.
        for sock in (self.listener, self.endpoint, self.other):
            if sock is not None:
                hosting.cut(sock)
                sock.close()


def start(arguments):
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--tls", choices=("none", "greeting", "verdict"), default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--verdict", type=int, default=1)
    parser.add_argument("--verdict-message")
    parser.add_argument("--version", type=int, default=2)
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--together", action="store_true")
    parser.add_argument("--wrong-sequence", type=lambda v: int(v, 0))
    parser.add_argument("--bad-checksum", type=lambda v: int(v, 0))
    parser.add_argument("--close-mid-transfer", action="store_true")
    parser.add_argument("--items", type=int, default=0)
    parser.add_argument("--unknown-marker", action="store_true")
    parser.add_argument("--list-error", action="store_true")
    parser.add_argument("--deny-folders", action="store_true")
    parser.add_argument("--refuse-folder", default="",
                        help="a folder whose items and files are refused to be read")
    parser.add_argument("--odd-names", action="store_true")
    parser.add_argument("--buffer", type=int, default=65536)
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--hostile", default="",
                        choices=("", "piece-without-size", "empty-piece", "piece-past-size",
                                 "put-stuck", "oversized-reply"))
    parser.add_argument("--split-greeting", action="store_true")
    parser.add_argument("--no-record", action="store_true")
    parser.add_argument("--stall-once", help="a file made when an upload stalls")
    parser.add_argument("--dispatcher")
    parser.add_argument("--dispatcher-decoy")
    parser.add_argument("--dispatcher-silent", action="store_true")
    parser.add_argument("--dispatcher-id", default="")
    parser.add_argument("--dispatcher-password", default="")
    return Server(parser.parse_args(arguments)).start()
