#!/usr/bin/env python3
"""Starts azurite's blob service and prints its port on the first line.

azurite tells its port on its "listening" line, after other lines; this
reads until that one, prints the port, then drains azurite's output so it
never blocks or fails on a closed pipe, and ends azurite when it is ended.

Usage: azurite_start.py AZURITE_BLOB_PROGRAM ARGUMENTS...
"""

import re
import signal
import subprocess
import sys


def main():
    child = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def stop(*_):
        child.terminate()
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    told = False
    for raw in child.stdout:
        line = raw.decode("utf-8", "replace")
        if not told and re.search(r"listen", line):
            found = re.search(r"127\.0\.0\.1:(\d+)", line)
            if found and found.group(1) != "0":
                print(found.group(1), flush=True)
                sys.stdout.close()
                told = True
    stop()


if __name__ == "__main__":
    main()
