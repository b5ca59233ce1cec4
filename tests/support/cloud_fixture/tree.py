"""The local tree behind a service fixture: items, times and whole writes."""

import os
import shutil
import time


def iso_time(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(seconds)))


_listed = {}


def children(local, first_page=True):
    """The names of a folder's items, sorted; None without the folder.

    A listing's later pages reuse what its first page read while the folder
    stays unchanged (its time is too coarse to tell changes within a moment
    apart, so a first page always reads afresh).
    """
    try:
        stamp = os.stat(local).st_mtime_ns
    except OSError:
        return None
    if not os.path.isdir(local):
        return None
    known = _listed.get(local)
    if first_page or known is None or known[0] != stamp:
        known = (stamp, sorted(os.listdir(local)))
        _listed[local] = known
    return known[1]


def existing_case(folder, name):
    """The folder's item whose name is `name` in any case (the exact one
    first); the name as given when there is none."""
    exact = os.path.join(folder, name)
    if os.path.lexists(exact):
        return exact
    try:
        entries = os.listdir(folder)
    except OSError:
        return exact
    folded = name.casefold()
    for entry in entries:
        if entry.casefold() == folded:
            return os.path.join(folder, entry)
    return exact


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
