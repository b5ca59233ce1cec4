"""The ids of a service that names items by id: each id stands for a path of
the tree, and a path's id is the first one given to it that still stands for
it. Paths are looked up by id and ids by path in constant time: a listing of
tens of thousands of items asks for every item's id."""


class Ids:
    def __init__(self, root_id):
        self._paths = {root_id: ""}
        self._ids = {"": root_id}

    def path(self, item_id):
        return self._paths.get(item_id)

    def of(self, rel):
        """The path's id; None when it has none yet."""
        return self._ids.get(rel)

    def set(self, item_id, rel):
        known = item_id in self._paths
        self._paths[item_id] = rel
        if known:
            self._index()
        else:
            self._ids.setdefault(rel, item_id)

    def moved(self, old, new):
        """Every id at or below `old` follows it to `new`."""
        for known, path in self._paths.items():
            if path == old or path.startswith(old + "/"):
                self._paths[known] = new + path[len(old):]
        self._index()

    def dropped(self, rel, keep):
        """Every id at or below `rel` but `keep` goes."""
        for known, path in list(self._paths.items()):
            if known != keep and (path == rel or path.startswith(rel + "/")):
                del self._paths[known]
        self._index()

    def _index(self):
        self._ids = {}
        for known, path in self._paths.items():
            self._ids.setdefault(path, known)
