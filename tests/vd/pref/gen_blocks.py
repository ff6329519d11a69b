#!/usr/bin/env python3
"""Writes the preference blocks the preference tests read (and fuzz) into a folder: an
account and a character content in every version of its block (tests/realm/servers/
prefblock.py), a newer and an unreadable version, and blocks.txt naming what a client
holds after reading each, as the format and its upgrades say:

    FILE acct|char read|ignored EXPECT...

with EXPECT f:KEY=0|1, k:INDEX=ENTRY, s:N=HEX (the N-th string of the block's kind, as
UTF-8), v:KEY=STORED, w:KEY=FLAGS/X1/Y1/X2/Y2 and wd:KEY (the window back at its
default).

Usage: gen_blocks.py FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "realm"))
from servers import prefblock as pb  # noqa: E402
from servers.prefblock import Content, Window  # noqa: E402

OPEN, XF, YF, XL, YL = pb.WINDOW_OPEN, pb.X_FIRST, pb.Y_FIRST, pb.X_LAST, pb.Y_LAST

ACCOUNT = Content(
    # Key 6 is a character flag and key 9 a local value: an account block's entries of
    # them are not applied.
    flags={72: 1, 73: 1, 17: 0, 16: 1, 3: 1, 4: 0, 5: 1, 6: 1, 9: 1, 14: 1, 101: 1},
    keys=[(16, 135), (42, 200), (43, 43), (50, 5)],
    strings=["Cora,Aria"],
    values={40: 1, 33: 12345, 29: 3, 30: 2, 24: 1, 25: 7, 26: 0, 27: 0, 9: 50},
    windows={
        49: Window(OPEN | XF | YF, 10, 20, 110, 220),          # short pairs
        44: Window(OPEN | XL | YL, 500, 40, 300, -200),         # long pairs, kept from their last
        60: Window(0, 5, 6, 7, 8),                             # first and sum
        57: Window(XF | YF, 1, 2, 3, 4),                       # the windows reset after versions 4-7
        39: Window(OPEN | XF | YF, 1, 2, 3, 4),
        0: Window(XF | YF, 1, 2, 3, 4),
        16: Window(OPEN | XF | YF, 1, 2, 3, 4),
        17: Window(OPEN | XF | YF, 1, 2, 3, 4),
        94: Window(OPEN | XF | YF, 1, 2, 3, 4),                # the character's window
    },
)

CHARACTER = Content(
    flags={36: 1, 58: 0, 10: 1, 11: 0, 12: 1, 13: 0, 6: 0, 7: 1, 72: 1},
    keys=[(3, 130)],
    windows={94: Window(OPEN | XF | YF, 1, 2, 3, 4)},
)

UNKNOWN_SECTION = pb.section("x", b"skipped by its length")


def expectations(content, version, account):
    expected = pb.expected_after_upgrade(content, version, account)
    if expected is None:
        return "ignored", []
    items = ["f:%d=%d" % kv for kv in sorted(expected.flags.items())]
    if account:
        items += ["k:%d=%d" % kv for kv in expected.keys]
    items += ["s:%d=%s" % (i, t.encode("utf-8").hex()) for i, t in enumerate(expected.strings) if t is not None]
    items += ["v:%d=%d" % kv for kv in sorted(expected.values.items())]
    reset = pb.RESET_AFTER_VERSION.get(version, ()) if account else ()
    items += ["w:%d=%s" % (k, w.text()) for k, w in sorted(expected.windows.items()) if k not in reset]
    items += ["wd:%d" % k for k in reset]
    return "read", items


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lines = []

    def put(name, kind, data, version, content):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        status, items = expectations(content, version, kind == "acct")
        lines.append(" ".join([name, kind, status] + items))

    for version in range(0, pb.ACCOUNT_VERSION + 2):
        if version == 0:
            data = b"\0\0" + pb.write_account(ACCOUNT)[2:]
        elif version > pb.ACCOUNT_VERSION:
            data = pb.write_account(ACCOUNT, version)
        else:
            data = pb.write_account(ACCOUNT, version)
        if version >= 4:
            data = data[:2] + UNKNOWN_SECTION + data[2:]
        put("acct_v%d.bin" % version, "acct", data, version, ACCOUNT)
    for version in range(0, pb.CHARACTER_VERSION + 2):
        if version < 2:
            data = bytes([version, 0]) + pb.write_character(CHARACTER)[2:]
        else:
            data = pb.write_character(CHARACTER, version)
        put("char_v%d.bin" % version, "char", data, version, CHARACTER)
    put("acct_realm.bin", "acct", pb.write_account(pb.REALM_ACCOUNT), pb.ACCOUNT_VERSION, pb.REALM_ACCOUNT)

    with open(os.path.join(folder, "blocks.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
