"""What the realm's writers make, kept between realm starts.

Every test program starts a realm of its own, and the file server's content (models,
places, composites, world maps) takes the writers the better part of a minute on a
loaded machine; compressing a file for the wire takes seconds more each time a test
resets the server. Both depend only on their inputs, so they are kept in files:

  made(name, make)      the value make() returns, kept under a hash of every source
                        the realm reads (its own folder and tools/): a change to any
                        writer makes it again
  compressed(key, make)  make()'s bytes, which depend only on key (bytes: the coder's
                        own hash and its input), kept under key's hash

The folder is build/realm-keep, or VD_REALM_KEEP. Files are written under a temporary
name and renamed, so that realms starting side by side never read half a file; a file
that does not read back is made again.
"""

import hashlib
import os
import pickle
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FOLDER = os.environ.get("VD_REALM_KEEP") or os.path.join(ROOT, "build", "realm-keep")

_sources = None


def sources_hash():
    """The hash of the realm's folder (every file but caches) and tools/*.py."""
    global _sources
    if _sources is None:
        digest = hashlib.sha256()
        paths = []
        for top, names, files in os.walk(HERE):
            names[:] = sorted(n for n in names if n != "__pycache__")
            paths += [os.path.join(top, f) for f in sorted(files) if not f.endswith(".pyc")]
        tools = os.path.join(ROOT, "tools")
        paths += [os.path.join(tools, f) for f in sorted(os.listdir(tools)) if f.endswith(".py")]
        for path in paths:
            digest.update(os.path.relpath(path, ROOT).encode() + b"\0")
            with open(path, "rb") as source:
                digest.update(hashlib.sha256(source.read()).digest())
        _sources = digest.hexdigest()[:24]
    return _sources


def _read(path):
    try:
        with open(path, "rb") as kept:
            return kept.read()
    except OSError:
        return None


def _write(path, data):
    try:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        handle, temp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".part-")
        with os.fdopen(handle, "wb") as out:
            out.write(data)
        os.replace(temp, path)
    except OSError:
        pass                            # a read-only tree: made again next time


def made(name, make):
    path = os.path.join(FOLDER, "%s-%s.pickle" % (name, sources_hash()))
    data = _read(path)
    if data is not None:
        try:
            return pickle.loads(data)
        except Exception:               # a file from an older interpreter or cut short
            pass
    value = make()
    _write(path, pickle.dumps(value, protocol=4))
    # What older sources made is of no further use.
    for old in os.listdir(FOLDER) if os.path.isdir(FOLDER) else ():
        if old.startswith(name + "-") and old != os.path.basename(path):
            try:
                os.remove(os.path.join(FOLDER, old))
            except OSError:
                pass
    return value


def compressed(key, make):
    path = os.path.join(FOLDER, "streams", hashlib.sha256(key).hexdigest()[:40])
    data = _read(path)
    if data is None:
        data = make()
        _write(path, data)
    return data


if __name__ == "__main__":
    # Makes and keeps the content before a test run, so that the first realms of a run
    # do not each write it at once.
    import sys
    sys.path.insert(0, HERE)
    from servers import filesrv  # noqa: F401  (its import makes the content)
