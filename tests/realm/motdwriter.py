"""The message-of-the-day file the realm serves in its "profile" mode, written from the
file's description: a UTF-16 profile (the mark 0xFEFF first) whose sections are entries
with the keys "exact" and "partial" (flag tokens), "header" and "text", and a "ChatFilter"
section that belongs to the chat filter. Library module: profile() is the file's bytes.

The realm's profile, in file order:
  Everyone        no tokens: shown to every viewer
  English         exact LangEnglish: shown in English
  GermanEurope    exact LangGerman LocEurope: only German text in territory 2
  AmericaKorea    partial LocAmerica LocKorea: territories 0 and 1, any language
  ChatFilter      the chat filter's words (darn censored as a whole word, scam
                  suppressed); skipped as an entry
  Mistyped        an unknown token: dropped with its entry
  Links           two links: one to a web page, one of another scheme
  Long            enough text to bring the file to some 30 KB
"""

import codecs

WEB_LINK = "https://realm.example/news"
OTHER_LINK = "file:///C:/realm.txt"
FILE_BYTES = 30 * 1024             # about; the client takes at most 32768

ENTRIES = [
    ("Everyone", "", "", "Realm news for everyone", "The realm is open."),
    ("English", "LangEnglish", "", "English news", "Shown in English."),
    ("GermanEurope", "\"LangGerman LocEurope\"", "", "Deutsche Nachrichten", "Nur in Europa."),
    ("AmericaKorea", "", "LocAmerica LocKorea", "America and Korea", "Two territories."),
    ("Mistyped", "LangEnglish LangKlingon", "", "Never shown", "An unknown token drops me."),
    ("Links", "", "", "Links",
     "<a=1 text=%s>the news</a> and <a=2 text=%s>a file</a>" % (WEB_LINK, OTHER_LINK)),
]
SHOWN_IN_ENGLISH_TERRITORY_0 = ["Realm news for everyone", "English news", "America and Korea", "Links",
                                "A long story"]


def section(name, exact, partial, header, text):
    lines = ["[%s]" % name]
    if exact:
        lines.append("exact = %s" % exact)
    if partial:
        lines.append("partial = %s" % partial)
    lines.append("header = %s" % header)
    lines.append("text = %s" % text)
    return "\r\n".join(lines) + "\r\n"


def profile():
    """The file's bytes: UTF-16 little-endian after the byte-order mark."""
    body = "".join(section(*entry) for entry in ENTRIES[:4])
    body += "[ChatFilter]\r\ndarn = Censor, Word\r\nscam = Suppress\r\n"
    body += "".join(section(*entry) for entry in ENTRIES[4:])
    head = section("Long", "", "", "A long story", "")
    room = (FILE_BYTES - len(codecs.BOM_UTF16_LE) - 2 * len(body + head)) // 2
    words = ("realm news " * (room // 11 + 1))[:room]
    text = body + head[:-2] + words + "\r\n"
    data = codecs.BOM_UTF16_LE + text.encode("utf-16-le")
    assert len(data) <= 32768, "the client takes at most 32768 bytes"
    return data
