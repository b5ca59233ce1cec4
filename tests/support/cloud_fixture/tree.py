"""The local tree behind a service fixture: items, times and whole writes."""

import os
import shutil
import time


def iso_time(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(seconds)))


def children(local):
    """The (name, local path) of a folder's items, sorted; None without the folder."""
    if not os.path.isdir(local):
        return None
    return [(name, os.path.join(local, name)) for name in sorted(os.listdir(local))]


def place(staged, local):
    """A staged file renamed into the tree whole; False when its folder is missing."""
    if not os.path.isdir(os.path.dirname(local)) or os.path.isdir(local):
        return False
    os.replace(staged, local)
    return True


def write_whole(fixture, data, local):
    staged = fixture.staged("whole-" + str(fixture.next_number("whole")))
    with open(staged, "wb") as stream:
        stream.write(data)
    if not place(staged, local):
        os.unlink(staged)
        return False
    return True


def remove(local):
    if os.path.isdir(local):
        shutil.rmtree(local)
    else:
        os.unlink(local)
