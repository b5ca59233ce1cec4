#!/usr/bin/env python3
"""Runs the shell blocks of the README that a reader is told to run.

A block is marked by an HTML comment on the line before its ```sh fence:

    <!-- run -->            runs as it stands
    <!-- run: service -->   runs while the scheduler service serves in the
                            foreground of this test

Every marked block runs in order in one scratch home (HOME and the XDG
folders in a fresh folder, the build's stage on PATH, as the README tells a
reader to put it), on a terminal of its own, so that a prompt for a
password is answered as a user answers it. A block fails at its first
command that fails, or when it has not ended within its time limit; the
failure names the README's line.

    readme_commands.py README.md STAGE_FOLDER
"""

import os
import pty
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

BLOCK_SECONDS = 120
# The answers a block's prompts get: the scratch account's password where
# the service checks it, any text where a password is only stored.
PASSWORD = "readme-secret"
PROMPT = re.compile(rb"Password(?: for [^\r\n]*)?: $")
ACCOUNT, ACCOUNT_UID = "qvreadme", 4291

MARK = re.compile(r"^<!--\s*run(?::\s*([a-z-]+))?\s*-->\s*$")


@dataclass
class Block:
    line: int  # the README's line of the block's first command
    kind: str  # "" or "service"
    text: str


def marked_blocks(readme: Path) -> list[Block]:
    lines = readme.read_text(encoding="utf-8").splitlines()
    blocks = []
    for number, line in enumerate(lines):
        mark = MARK.match(line)
        if not mark:
            continue
        if number + 1 >= len(lines) or lines[number + 1].strip() != "```sh":
            sys.exit(f"{readme}:{number + 1}: the mark is not followed by a ```sh block")
        kind = mark.group(1) or ""
        if kind not in ("", "service"):
            sys.exit(f"{readme}:{number + 1}: no such mark \"run: {kind}\"")
        end = number + 2
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        if end == len(lines):
            sys.exit(f"{readme}:{number + 2}: the block is never closed")
        blocks.append(Block(number + 3, kind, "\n".join(lines[number + 2:end]) + "\n"))
    return blocks


def scratch_environment(scratch: Path, stage: Path) -> dict[str, str]:
    home = scratch / "home"
    runtime = scratch / "run"
    temporary = scratch / "tmp"
    for folder in (home / ".config", home / ".local/share", home / ".cache", temporary):
        folder.mkdir(parents=True)
    runtime.mkdir(mode=0o700)
    environment = {
        name: value for name, value in os.environ.items()
        # No window, bus or service of the machine's session is reached.
        if name not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                        "QUELVAR_BROWSER", "QUELVAR_SERVICE_SOCKET")
        and not name.startswith("XDG_")
    }
    environment.update(
        HOME=str(home),
        XDG_CONFIG_HOME=str(home / ".config"),
        XDG_DATA_HOME=str(home / ".local/share"),
        XDG_CACHE_HOME=str(home / ".cache"),
        XDG_RUNTIME_DIR=str(runtime),
        TMPDIR=str(temporary),
        QUELVAR_ALLUSERS_DATA=str(scratch / "all-users"),
        PATH=f"{stage / 'bin'}:{os.environ.get('PATH', '/usr/bin:/bin')}",
    )
    return environment


def run_block(block: Block, readme: Path, environment: dict[str, str], cwd: Path) -> str | None:
    """Why the block failed, or None once it ran through."""
    # The first line of the script is the README's line before the block, so
    # the shell's line numbers count from the README's.
    script = (f"set -eE -o pipefail; trap 'echo \"{readme.name}:$(({block.line - 2} + LINENO)):"
              f" exit status $?\" >&2' ERR\n" + block.text)
    main, terminal = pty.openpty()
    shell = subprocess.Popen(["bash", "--noprofile", "--norc", "-c", script], cwd=cwd,
                             env=environment, stdin=terminal, stdout=terminal, stderr=terminal,
                             start_new_session=True)
    os.close(terminal)
    printed = b""
    deadline = time.monotonic() + BLOCK_SECONDS
    timed_out = False
    try:
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                timed_out = True
                break
            ready, _, _ = select.select([main], [], [], left)
            if not ready:
                continue
            try:
                piece = os.read(main, 4096)
            except OSError:  # the terminal's last writer has gone
                break
            if not piece:
                break
            printed += piece
            sys.stdout.buffer.write(piece)
            sys.stdout.flush()
            if PROMPT.search(printed.rsplit(b"\n", 1)[-1]):
                os.write(main, PASSWORD.encode() + b"\n")
                printed += b"\n"
    finally:
        if timed_out:
            os.killpg(shell.pid, signal.SIGKILL)
        status = shell.wait()
        os.close(main)
    if timed_out:
        return f"{readme.name}:{block.line}: the block did not end within {BLOCK_SECONDS} s"
    if status != 0:
        failed = re.findall(rf"{re.escape(readme.name)}:\d+: exit status \d+", printed.decode(errors="replace"))
        return failed[-1] if failed else f"{readme.name}:{block.line}: the block ended with {status}"
    return None


def wrapper_modules() -> tuple[Path | None, str]:
    """pam_wrapper's module folder, or why the service cannot run here."""
    if os.geteuid() != 0:
        return None, "the service must run as root to start programs as its users"
    modules = subprocess.run(["pkg-config", "--variable=modules", "pam_wrapper"],
                             capture_output=True, text=True).stdout.strip()
    if modules:
        libraries = Path(modules).parent
        if all(path.exists() for path in (libraries / "libnss_wrapper.so",
                                          libraries / "libpam_wrapper.so",
                                          Path(modules) / "pam_matrix.so")):
            return Path(modules), ""
    return None, "libnss-wrapper and libpam-wrapper (pam_matrix) are not installed"


class ForegroundService:
    """`brindlevane service` as the service manager runs it, on scratch paths,
    with a scratch account (nss_wrapper's passwd, pam_matrix's password) in
    place of the machine's accounts."""

    def __init__(self, stage: Path, folder: Path, modules: Path):
        self.stage, self.folder, self.modules = stage, folder, modules
        self.process = None

    def start(self, environment: dict[str, str]) -> str | None:
        """Why the service did not start; None once it serves, the blocks'
        environment pointed at it."""
        folder = self.folder
        (folder / "pam").mkdir(parents=True)
        (folder / "passwd").write_text(
            f"root:x:0:0:root:/root:/bin/sh\n"
            f"{ACCOUNT}:x:{ACCOUNT_UID}:{ACCOUNT_UID}:README:{environment['HOME']}:/bin/sh\n")
        (folder / "group").write_text(f"root:x:0:\n{ACCOUNT}:x:{ACCOUNT_UID}:\n")
        (folder / "passdb").write_text(f"{ACCOUNT}:{PASSWORD}:brindlevane\n")
        matrix = f"{self.modules / 'pam_matrix.so'} passdb={folder / 'passdb'}"
        (folder / "pam/brindlevane").write_text(f"auth required {matrix}\naccount required {matrix}\n")
        socket_path = folder / "service.socket"
        self.notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.notify.bind(str(folder / "notify"))
        self.notify.settimeout(20)
        service_environment = {name: value for name, value in environment.items()
                               if name not in ("INVOCATION_ID", "LD_PRELOAD")}
        service_environment.update(
            LD_PRELOAD="libnss_wrapper.so libpam_wrapper.so",
            NSS_WRAPPER_PASSWD=str(folder / "passwd"),
            NSS_WRAPPER_GROUP=str(folder / "group"),
            PAM_WRAPPER="1",
            PAM_WRAPPER_SERVICE_DIR=str(folder / "pam"),
            STATE_DIRECTORY=str(folder / "state"),
            QUELVAR_SERVICE_SOCKET=str(socket_path),
            NOTIFY_SOCKET=str(folder / "notify"),
        )
        self.log = open(folder / "service.log", "wb")
        self.process = subprocess.Popen([str(self.stage / "bin/brindlevane"), "service"],
                                        env=service_environment, stdout=self.log, stderr=self.log)
        try:
            ready = self.notify.recv(512)
        except socket.timeout:
            ready = b""
        if ready != b"READY=1":
            return f"the service did not start (it said {ready!r}): {self.log_text()}"
        # The blocks speak for the scratch account to the scratch service.
        environment.update(QUELVAR_SERVICE_SOCKET=str(socket_path), USER=ACCOUNT)
        return None

    def log_text(self) -> str:
        return (self.folder / "service.log").read_text(errors="replace")

    def stop(self) -> str | None:
        """Why the service did not end well; None when it did."""
        if not self.process:
            return None
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(40)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return "the service did not end within 40 s of SIGTERM"
        finally:
            self.notify.close()
            self.log.close()
        return None if status == 0 else f"the service ended with {status}: {self.log_text()}"


def run_blocks(blocks: list[Block], readme: Path, stage: Path, scratch: Path) -> list[str]:
    """The failures: the first block that failed, and a service that did not
    end well."""
    environment = scratch_environment(scratch, stage)
    service, skipped = None, ""
    failures = []
    try:
        for block in blocks:
            print(f"--- {readme.name}:{block.line}", flush=True)
            failure = None
            if block.kind == "service" and service is None and not skipped:
                modules, skipped = wrapper_modules()
                if modules:
                    service = ForegroundService(stage, scratch / "service", modules)
                    failure = service.start(environment)
            if block.kind == "service" and skipped:
                print(f"skipped: {skipped}", flush=True)
                continue
            failure = failure or run_block(block, readme, environment, Path(environment["HOME"]))
            if failure:
                failures.append(failure)
                # The blocks after it build on what it made.
                break
    finally:
        stopped = service.stop() if service else None
        if stopped:
            failures.append(stopped)
    return failures


def main() -> int:
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    readme, stage = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    blocks = marked_blocks(readme)
    if not blocks:
        sys.exit(f"{readme}: no block is marked to run")
    with tempfile.TemporaryDirectory(prefix="quelvar-readme-") as scratch:
        failures = run_blocks(blocks, readme, stage, Path(scratch))
    for failure in failures:
        print(f"FAILED {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
