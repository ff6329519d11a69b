#!/usr/bin/env python3
"""docs_check.py [--root DIR] | --self-test

Checks the links of README.md and docs/*.md without running anything: every relative
link or picture names a file or folder of the tree, and a heading of the file it names
when it carries an anchor ("#the-compass"); a link into build/run/ names a picture the
walk of tools/run takes there: a "shot NAME" step of tools/playback/firstpath.txt or
firstpath-faults.txt or of a file they include, or 01-splash, which tools/run takes
itself. Any other link into build/ names what a run makes, which the tree does not hold,
and fails. Links in code (`...` and fenced blocks) are text, not links. Prints each bad
link with its file and line and exits with 1 when there is one.
"""

import argparse
import os
import re
import sys
import tempfile

WALKS = ("firstpath.txt", "firstpath-faults.txt")
TAKEN_BY_RUN = ("01-splash",)
INCLUDE_DEPTH = 8           # as deep as tools/playback.py follows includes

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"`[^`]*`")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def walk_shots(playback):
    """The picture names the walk of tools/run takes (its files and their includes)."""
    names = set(TAKEN_BY_RUN)

    def read(path, depth):
        try:
            with open(path, encoding="utf-8") as lines:
                steps = lines.read().splitlines()
        except OSError:
            return
        for line in steps:
            verb, _, rest = line.strip().partition(" ")
            words = rest.split()
            if verb == "shot" and words:
                names.add(words[0])
            elif verb == "include" and depth < INCLUDE_DEPTH and re.fullmatch(r"[A-Za-z0-9_.-]+", rest.strip()):
                read(os.path.join(os.path.dirname(path), rest.strip()), depth + 1)

    for walk in WALKS:
        read(os.path.join(playback, walk), 0)
    return names


def slug(heading):
    """A heading's anchor as the usual Markdown renderers make it."""
    text = CODE_SPAN.sub(lambda m: m.group(0)[1:-1], heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(path):
    """(number, line) of a Markdown file outside fenced blocks, code spans blanked."""
    with open(path, encoding="utf-8") as lines:
        fenced = False
        for number, line in enumerate(lines, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, CODE_SPAN.sub("", line)


def anchors(path):
    found, seen = set(), {}
    for _, line in prose_lines(path):
        match = HEADING.match(line)
        if match:
            base = slug(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if not count else "%s-%d" % (base, count))
    return found


def documents(root):
    docs = os.path.join(root, "docs")
    names = [os.path.join(root, "README.md")]
    if os.path.isdir(docs):
        names += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))
    return [n for n in names if os.path.isfile(n)]


def link_fault(root, document, target, shots):
    """Why a link's target is wrong, or None."""
    if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I) or target.startswith("//"):
        return None                             # a web address or mail link
    path, _, anchor = target.partition("#")
    full = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
    relative = os.path.relpath(full, root)
    if relative == os.pardir or relative.startswith(os.pardir + os.sep):
        return "names %s, outside the tree" % relative
    parts = relative.split(os.sep)
    if parts[0] == "build":
        name, extension = os.path.splitext(os.path.basename(relative))
        if parts[:2] == ["build", "run"] and len(parts) == 3 and extension == ".png":
            return None if name in shots else "names %s, a picture the walk does not take" % relative
        return "names %s, which a run makes and the tree does not hold" % relative
    if not os.path.exists(full):
        return "names %s, which does not exist" % relative
    if anchor and full.endswith(".md") and os.path.isfile(full) and anchor not in anchors(full):
        return "names #%s, no heading of %s" % (anchor, relative)
    return None


def check(root):
    """The bad links, as lines to print."""
    shots = walk_shots(os.path.join(root, "tools", "playback"))
    faults = []
    for document in documents(root):
        for number, line in prose_lines(document):
            for match in LINK.finditer(line):
                fault = link_fault(root, document, match.group(1), shots)
                if fault:
                    faults.append("%s:%d: %s %s" % (os.path.relpath(document, root), number, match.group(0), fault))
    return faults


def self_test():
    """A small tree with one link of each kind, good and bad."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        os.makedirs(os.path.join(root, "tools", "playback"))
        files = {
            "tools/playback/firstpath.txt": "shot 02-login\ninclude more.txt\n",
            "tools/playback/firstpath-faults.txt": "shot 40-reconnect once\n",
            "tools/playback/more.txt": "  shot 13-chat\n",
            "tools/playback/other.txt": "shot 99-elsewhere\n",
            "docs/a.md": "# A\n\n## The world map's places\n\n## Twice\n\n## Twice\n",
        }
        for name, text in files.items():
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        cases = [
            ("[a](docs/a.md)", None),
            ("[dir](tools)", None),
            ("[web](https://example.org/x)", None),
            ("![splash](build/run/01-splash.png)", None),
            ("![login](build/run/02-login.png)", None),
            ("![chat](build/run/13-chat.png)", None),
            ("![reconnect](build/run/40-reconnect.png)", None),
            ("[places](docs/a.md#the-world-maps-places)", None),
            ("[second](docs/a.md#twice-1)", None),
            ("`[code](nowhere.md)`", None),
            ("[gone](docs/b.md)", "does not exist"),
            ("![other](build/run/99-elsewhere.png)", "does not take"),
            ("![typo](build/run/02-logon.png)", "does not take"),
            ("![test](build/win64/tests/x.png)", "the tree does not hold"),
            ("[up](../outside.md)", "outside the tree"),
            ("[anchor](docs/a.md#no-such)", "no heading"),
        ]
        failed = 0
        for link, expected in cases:
            with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as out:
                out.write("Intro.\n\n%s\n\n```\n[fenced](nowhere.md)\n```\n" % link)
            faults = check(root)
            good = not faults if expected is None else len(faults) == 1 and expected in faults[0]
            if not good:
                failed += 1
                print("self-test: %s: %s" % (link, faults or "no fault"), file=sys.stderr)
    print("self-test: %d of %d cases failed" % (failed, len(cases)))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    faults = check(os.path.abspath(args.root))
    for fault in faults:
        print(fault, file=sys.stderr)
    print("docs_check: %d bad link(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
