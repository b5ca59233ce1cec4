"""Runs the Python servers of one test binary in one process.

Starting Python and importing a server's packages costs more than most test
cases spend on the server, so the binary starts this host once and asks it
for each server it needs. Every server still is one of its own: its own
port, files, log and switches, and when it is stopped its listeners and
open connections close, as those of an ended process would.

Requests come on descriptor 3, one JSON object a line, and each is answered
with one line there, in order:

  {"start": MODULE, "arguments": [...]}  -> {"id": N, "line": FIRST_LINE}
  {"stop": N}                            -> {}
  {"loads": MODULE}                      -> {} when the module imports
  {"answer": MODULE, "input": TEXT}      -> {"output": TEXT}

A module's start(arguments) takes its command line's arguments and gives
what it tells first (its port) and a function that stops it; its
answer(text) answers one question. A request that fails is answered with
{"error": TEXT}. When descriptor 3 closes (the binary ends, however), every
server stops and the host ends.
"""
import importlib
import json
import os
import socket
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def main():
    control = socket.socket(fileno=3)
    # Paths in arguments are bytes of the file system, whatever they hold.
    requests = control.makefile("r", encoding="utf-8", errors="surrogateescape")
    servers = {}
    started = 0
    for line in requests:
        request = json.loads(line)
        try:
            if "start" in request:
                first, stop = importlib.import_module(request["start"]).start(request["arguments"])
                started += 1
                servers[started] = stop
                reply = {"id": started, "line": first}
            elif "stop" in request:
                stop = servers.pop(request["stop"], None)
                if stop:
                    stop()
                reply = {}
            elif "loads" in request:
                importlib.import_module(request["loads"])
                reply = {}
            else:
                module = importlib.import_module(request["answer"])
                reply = {"output": module.answer(request["input"])}
        # A server's argument parser exits on a wrong command line.
        except (Exception, SystemExit):
            reply = {"error": traceback.format_exc()}
        control.sendall((json.dumps(reply) + "\n").encode())
    for stop in servers.values():
        stop()
    # Threads of connections that were cut may still be unwinding.
    os._exit(0)


if __name__ == "__main__":
    main()
