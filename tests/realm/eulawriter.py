"""Writes the terms texts the realm serves: one per territory that has terms, under the
archive file ids of the client's terms table, in the three encodings a terms file may
have: UTF-16 little-endian with its byte-order mark, byte-swapped (big-endian) UTF-16
with its mark, and 8-bit text of the ANSI code page (no mark).

  eulawriter.py OUT       writes each file as "<file id>.bin" into the folder OUT
"""

import os
import sys

# File id -> (territory, encoding).
FILES = {
    96400: (0, "utf-16-le"),
    96401: (1, "utf-16-be"),
    96402: (2, "cp1252"),
    96403: (3, "utf-16-le"),
}
MARK = "\ufeff"


def terms_text(territory):
    lines = ["Terms of Use of the realm, territory %d." % territory, ""]
    lines += ["%d. Play fair and be kind to the other players of the realm." % n for n in range(1, 21)]
    return "\r\n".join(lines) + "\r\n"


def terms_file(file_id):
    territory, encoding = FILES[file_id]
    text = terms_text(territory)
    if encoding.startswith("utf-16"):
        text = MARK + text
    return text.encode(encoding)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for file_id in FILES:
        with open(os.path.join(sys.argv[1], "%d.bin" % file_id), "wb") as out:
            out.write(terms_file(file_id))


if __name__ == "__main__":
    main()
