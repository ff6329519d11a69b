"""The file servers: twelve hosts "File1" .. "File12" of the client's server domain in
three data centres (host n in centre DATA_CENTRE[n - 1]), each on the client's port at
its own address of the realm's block (clientport.py); nothing listens on port 80.

A connection: the client's 21-byte greeting (byte 1, then u32 0, 0x001000F1, 1, 0, 0);
after the host's latency the information packet (type 2: third value, dependency-list
file id, program file id). Then packets {u8 sequence, u8 type, u16 size} both ways; the
server's sequence is the last client sequence it saw, the client's must stay or step by
one. Client packets: 3 requests (n <= 16 pairs {file id, version held}; at most 32
outstanding), 7 acknowledgement {bytes}, 8 keep-alive, 15 cancel, 16 window {4, bytes}.
The server answers each request with a header (type 5: file id, size, transfer size,
CRC-32 of the content and the file id) and data packets (type 6) that keep to the
announced window, at most 1460 bytes, or up to 32772 for files of more than 4000 bytes; a cancel drops the
requests not started and is answered with type 15 {the last file id served}. Content is
compressed by the realm's encoder (tools/cmpstream.py): mode 1 against the version held
when the server knows it, else mode 0.

Catalogue: content base ids 0x3001 .. 0x3040, file id (base << 8) | version, the
dependency list (base 4097) as file 0x10000 + its version, the program file 0x20002.
Base 0x3042 is a client map (placewriter.place_map: mapwriter.client_map with a place's
layers, its guid combined with the id path of its file id, under which the client loads
it); the files its layers name (placewriter.files(): tile images, sky, water and shore
textures, prop models) are served under their fixed ids, fetched as the map asks for them.
Base 0x3001 needs 0x3002 and 0x3003; 0x3010 needs 0x3011; the map needs its prop models
and their texture. The login library is base 0x3041 as file 376457 (the id the client
loads it from), part of the start-up set: the signed stand-in from the folder
VD_PORTAL_DIR names (tests/support/portal), or a placeholder the client refuses when that
is not set.

Stored model and animation files (storedwriter.py: types 2 and 5, the animation files
listing each other) each under a fixed id that is also its base id, 0x7100 .. 0x7104,
fetched as a test asks for them; the click-to-move cursor 9097 (drawn with ring 9089)
and the agent views' art (gen_art.py: rings 9089 and 9091, shadow blob 9087, print
atlases 87548 and 191423, the overhead bar 95099 and the target pointer 104587), in the start-up set; and the composite data file 13290 (compositewriter.py),
in the start-up set, which needs every file of the realm's composite set (skeletons,
body parts, faces, hair, items, weapons and their textures, each under its own id as
its base id) so that the select screen composes its characters; the pre-game scene's
backdrop models (backdropwriter.py, 301007 and eight more, with the floor's texture
301100), in the start-up set, so that the characters stand on a floor and are seen.

Interface content, each file under a fixed id that is also its base id: the form file
96337 (gen_forms.py), the art at the ids gen_art.py draws (from the folder VD_REALM_ART
names, where the build writes it; a placeholder the client draws as missing art when
that is not set), both in the start-up set, and the English string files (language 0,
files 0x40000 .. 0x40062, from strings_en.txt by gen_strings.py) fetched as the text
layer asks for them. The terms texts (eulawriter.py, 96400 .. 96403) and the game-data
file (gen_gamedata.py, 0x7300) are in the start-up set too, and so is the material effects
file 206255 (ametwriter.realm(): the hover highlight), which the interface reads as it
starts. The store's pictures, its
backdrop and its background models (storecontent.py) are fetched as the store asks for
them, and the world maps' pictures (worldmapwriter.py: the tiles of worlds 0, 1 and 2 that
the game data lists, the maps' own images) as the map windows ask for them.

Raw mode (for the benchmark): a connection that starts with byte 0xFF, then u32 count
and count file ids, gets each file's header and data packets at once (no window, no
information packet), full copies, and is closed.

Control ("files <command>"):
  reset                   defaults: every host up, no latency, version 1, no scenario
  latency N MS            host N sends its information packet MS ms after the greeting
  down N | up N           a down host closes every connection at once
  version BASE V          serve version V of BASE (a new dependency list)
  drop BASE               leave BASE out of the dependency list (a new list)
  map place|flat          serve the place (the default) or the tests' flat client map
                          (mapwriter.client_map, needing no other file) as base 0x3042
  depfile                 the dependency list's current file id (hex)
  fileid BASE             the current file id of BASE (hex)
  badcrc COUNT [ID]       the next COUNT files (of file id ID only, when given) carry a
                          wrong CRC
  badgamedata COUNT       the next COUNT game-data files served are damaged inside (one
                          table byte flipped, the file's own CRC left as it was; the
                          transfer's CRC fits)
  badcomposite COUNT      the next COUNT composite data files served are cut inside their
                          id lists (the transfer's CRC fits)
  oddchunks SIDE|off      the world maps' detail chunks are served SIDE x SIDE texels
                          (worldmapwriter.odd_chunk: sides no texture takes), or as they are
  badlist KIND COUNT      the next COUNT dependency lists are bad: short, format, fileid,
                          baseid, unended, unknowndep, cycle
  fault KIND              once, on the next file: closemid, header, seqskip, oversize, bigheader,
                          inflated (a header claiming the largest uncompressed size)
  hold on|off             leave requests unanswered
  holdfile ID on|off      leave the requests for one file id unanswered (others pass it)
  names off|on            the hosts' names resolve to no address (no file server found)
  program ID [PATH]       announce program file ID (default 0x20002), served stored (not
                          compressed) as the file at PATH (a variant of the test helper
                          program) or as a placeholder that is no program
  count NAME | wait NAME COUNT     counters (below); wait is bounded
  batches                 sizes of the request batches, in order (comma-separated)
  requests                "fileid:held" of every request, in order
  received                the file ids (hex) whose every byte the client acknowledged, in
                          order: it acknowledges a file's last bytes only once the file
                          has been handed to its archive ("-" for none)
  faults                  the client faults seen (";"-separated, "-" for none)
  windows [last]          the windows the client announced, in order (comma-separated); with
                          "last", those of the connection that announced the last one only
                          (a client that moves to a faster server announces on each)
  open                    the hosts whose connections are up past their information
                          packet, with their count ("2x1,10x1"; "-" for none)
  quiet                   wait (bounded) until no connection is waiting to be accepted and
                          every one accepted has ended (realm.Connections); answers how
                          many are open or waiting ("0" once quiet)
  settled                 as quiet, but connections past their information packet may stay
                          open: every connection the client made is counted in "infos" or
                          over (the client makes one to each data centre and keeps one)
Counters: connections, infos, requests, files, deltas, cancels, keepalives, windows,
acks, faults; sent and content: the bytes of the files begun, as sent (compressed) and
as stored. An information packet, and a file, is counted before its last bytes leave: a
test reads the counters once the client has what they count.
"""

import hashlib
import os
import select
import socket
import socketserver
import struct
import sys
import threading
import time
import zlib

import ametwriter
import backdropwriter
import compositewriter
import mapwriter
import placewriter
import realmkeep
import storedwriter
import worldmapwriter
from realm import Connections, ThreadingServer

from . import clientport

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import cmpstream  # noqa: E402

import eulawriter  # noqa: E402
import gen_gamedata  # noqa: E402
import gen_forms  # noqa: E402
import gen_strings  # noqa: E402
import storecontent  # noqa: E402

KEY = "files"
DOMAIN = "game.vd-online.example"
HOSTS = 12
DATA_CENTRE = (0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1)
SLOT_FIRST = 5                           # host n at slot SLOT_FIRST + n - 1

DEP_LIST_BASE = 4097
DEP_LIST_FILE = 0x10000
PROGRAM_BASE = 4102
PROGRAM_FILE = 0x20002
THIRD_VALUE = 0x5EED
BASES = range(0x3001, 0x3041)
# The map needs the models its props stand (converting its props reads them) and the
# texture they name: the client fetches what the list names, and a prop whose texture
# never came draws black.
DEPS = {0x3001: (0x3002, 0x3003), 0x3010: (0x3011,), 0x3042: placewriter.PROP_KINDS + (placewriter.PROP_TEXTURE,)}
LIBRARY_BASE = 0x3041
LIBRARY_FILE = 376457
LIBRARY_NAME = "VdLoginClient.dll"
MAP_BASE = 0x3042
SERVED_BASES = tuple(BASES) + (MAP_BASE,)

# Interface content (see the docstring).
ART_IDS = (143762, 144535, 8957, 134682, 134688, 134690, 134692, 134694, 106033, 192402,
           # the game controls' art
           134731, 134712, 158484, 293020, 293021, 134711, 134710, 134733, 134699, 134700, 134702, 134703, 134704,
           134705, 134707, 134708, 134709, 195338, 164469, 143005, 284000, 134713, 134714, 134715, 300838, 144524,
           156340, 134696, 134697, 191395, 134698,
           # the login screen's art
           134737, 164309, 199311, 164426, 296233, 282827,
           # the NPC dialog's reply icons, large and small; a group header's expand button
           144536, 144537, 193142)
# The select and creation screens' pictures (gen_art.py SCREEN_ART: the cards' frame,
# glow and faces, the selector's band and empty card, the info panel, the state bar's
# marks and strip, the camera help), in the start-up set with the creation pages' pick
# cell frame, label strip and body scale, the edit boxes' art and the loading screen's
# art (two pictures: the default one and region 3's; its top bar; its progress bar).
SCREEN_ART_IDS = (144533, 164424, 164307, 164397, 164398, 164400, 164402, 164404, 164406, 164408, 164410, 164412,
                  164414, 164416, 164418, 164420, 164422, 164429, 164431, 164441, 164443, 164445, 164447,
                  164449, 164451, 164453, 164455, 164465, 164467, 164471, 164473, 175120, 200570, 205456,
                  205462, 205464, 256670, 256672, 256674, 256676, 256678, 283980, 283982, 283984, 283986,
                  293931, 296984, 164435, 164439, 164459, 164461, 164463,
                  # the edit boxes, at rest and focused; the loading screen's pictures, its
                  # top bar and its progress bar's fill, frame and sweeps
                  134716, 134717, 134761, 134773, 205455, 205420, 205424, 205423, 205425)
# The agent views' rings, shadow blob, print atlases, overhead bar and target pointer
# (gen_art.py AGENT_ART), in the start-up set with the click-to-move cursor
# (storedwriter.py, 9097), whose ring is drawn with the selection ring 9089.
AGENT_ART_IDS = (9089, 9091, 9087, 87548, 191423, 95099, 104587)
# The heads-up display's agent panels (gen_art.py HUD_ART): the ready dot, the selection
# panel's close button, the party status markers and combo markers; the start menu's
# button, list and icons and the weapon bar's slot and key digits (LAUNCHER_ART); all in
# the start-up set.
HUD_ART_IDS = (301080, 293019, 143004, 164481, 143780, 143778, 143781, 144758, 143032)
# The compass's rose, rim, AI ring and its buttons, flag icons, dots, pings, quest marker
# and pulse, arrows, flag cursors and the map picture's fallback (gen_art.py COMPASS_ART),
# in the start-up set.
COMPASS_ART_IDS = (143016, 143015, 143017, 256680, 256681, 256682, 50465, 50466, 50468, 49225, 111829,
                   111831, 23867, 158487, 265536, 265538, 265540, 265542, 9153)
# The stat bars' art (gen_art.py FILL_ART, RING_ART and the rate arrows): the fills by
# skin and the team fill, the frames, the overlays and the arrows, in the start-up set:
# the bar class makes its fills when it registers, and the own health and energy bars
# and the selection panel's show from the map's first frame.
STAT_BAR_ART_IDS = (205426, 205427, 205428, 205429, 205430, 205431, 205432, 205433, 205434, 205436, 205435,
                    205437, 205438, 205439, 205440, 205441, 31522)
# Art gen_art.py draws for the interface tests alone: not in the start-up set.
# The skill icons' frames, empty icon, test icons, strips, overlays and badges; and, served
# only, the icons of the game data's first skills (gen_gamedata.py: 0x600000 + skill),
# which the skill bar and the effects panels show in the realm's game.
SKILL_ART_IDS = (265556, 265559, 0x7230, 0x7231, 0x7232, 0x7233, 265557, 265558, 265561, 265562, 265563, 265564,
                 265578, 265579, 265580, 265581, 265582, 265570, 265571, 265572, 265573, 265574,
                 # the floating numbers' fonts
                 265565, 265566, 265567, 265568, 265569)
GAME_SKILL_ICON_IDS = tuple(0x600000 + skill for skill in range(1, 23))
# The party windows' image buttons (gen_art.py PARTY_ART: the invite and ready buttons, the
# party mode, assist and commander buttons; the ready menu's face and the highlight), in
# the start-up set: each class cuts its art once as it registers.
PARTY_ART_IDS = (301079, 293027, 93156, 229442, 293022, 152636)
# The party search's relation icons and the battle guide's entry icons (gen_art.py
# PARTY_ART too), in the start-up set with them.
PARTY_ART_IDS += (265576, 283989)
# The observer's party buttons and the tournament filter face's icons (gen_art.py
# PARTY_ART), in the start-up set with them.
PARTY_ART_IDS += (158269, 283990)
# The small button (gen_art.py SMALL_BUTTON_ART: the guild roster's row menus), in the
# start-up set too.
SMALL_BUTTON_ART_IDS = (151338,)
# The world map's art, served only (gen_art.py TAG_LISTS and FRONTIER_ART): the location
# tags' icon lists, cut when the first tag is made, and the two factions' frontier ribbons.
MAP_ART_IDS = (55410, 79517, 79518, 164508, 164510, 164512, 337393, 175139, 175141, 175143, 175145, 175147,
               175149, 175151, 175153, 175155, 175157, 175159, 175161, 175163, 175165, 175167, 175169, 175171,
               265592, 265594, 265596, 229446, 229448, 229452, 229454, 229456, 229458, 205483, 205485, 275558,
               229462, 229464, 229468, 229470, 229472, 205487, 205489, 329775, 329777, 329776, 284001, 284003,
               284005, 284007, 284009, 284011, 284013, 329779, 329778, 265588, 265590)
# The feat board's medals (gen_art.py FEAT_MEDALS, FEAT_DETAIL_MEDALS), in the start-up
# set: the entry and detail classes cut them once as they register.
FEAT_ART_IDS = (134550, 134551)
# The inventory's art (gen_art.py INVENTORY_ART), in the start-up set: the cells'
# backgrounds, the trash, the storage tabs', materials' and visibility choices' icons and
# the choices' backs; their classes cut them as they register or as the first cell is made.
# The vendor's bag buttons (116978, also a test art) are cut as their class registers.
# The equipment pane's backgrounds (134757 the own character's, 229440 a hero's).
INVENTORY_ART_IDS = (157728, 157726, 122676, 277149, 199313, 143027, 157730, 157732, 116978, 134757, 229440)
# The tabards' overlay (gen_art.py TABARD_OVERLAY), in the start-up set: a tabard bakes
# its cloth with it (the guild roster's cape), and without it draws nothing.
TABARD_ART_IDS = (107270,)
# The guild tabard page's art (gen_art.py TABARD_PAGE_ART: the emblem cells' layout, the
# vendor's arrow buttons) and the colour picks' swatches, in the start-up set: their
# classes cut them as they register.
TABARD_PAGE_ART_IDS = (151361, 111776, 175123)
# The vendor pages' button art (gen_art.py VENDOR_PAGE_ART: the guild services' icons, the
# unlock pages' item-type and profession faces and their check overlay), in the start-up
# set and served with the tabard page's: their classes cut it as they register.
TABARD_PAGE_ART_IDS += (151360, 116980, 116979, 116981)
# The build templates' art (gen_art.py TEMPLATES_ART), in the start-up set: the storage
# menu's entry backs and icons and the template list's entry icons, cut as their classes
# register.
TEMPLATES_ART_IDS = (143040, 143041, 143042)
# The skill lists' toolbar option icons (gen_art.py SKILL_OVERLAY_ART), in the start-up
# set: the toolbar's painter cuts them once as its class registers (its frames and
# highlight are the party windows').
SKILL_LIST_ART_IDS = (277156,)
# The character build's art (gen_art.py BUILD_ART), in the start-up set and served with
# the skill lists': the attribute rank buttons, cut once as their painter registers, and
# the four factions' icons of the attributes window; the deck builder's view toggle, cut
# once as its first toggle is made.
BUILD_ART_IDS = (109042, 191406, 191408, 191412, 369945, 277152)
SKILL_LIST_ART_IDS += BUILD_ART_IDS
# The book reader's pages, strips and buttons (gen_art.py BOOK_ART), in the start-up set:
# a book draws them as it opens.
BOOK_ART_IDS = tuple(range(274432, 274443))
# The book buttons' arts, cut once as their class registers, and the album's cursor.
BOOK_ART_IDS += tuple(range(274460, 274464))
# The album's page pictures (gen_art.py ALBUM_SCENES), served with the book's art: a page
# view draws its page's as it shows.
BOOK_ART_IDS += tuple(range(274450, 274460))
# The page collection's icons (gen_art.py COLLECTION_FIRST_ICON up).
BOOK_ART_IDS += tuple(range(274473, 274480))
# The item slots' art (gen_art.py ITEM_ART: frames, overlays, digits, key labels, badge,
# pending mark) and the doll icons' selected frame (their plain frame 144524 is in
# ART_IDS), in the start-up set: the item image cuts them as its class registers, and
# without them an empty slot draws nothing (the trade cart's, the bags' cells).
SLOT_ART_IDS = (108152, 108154, 107278, 143031, 337391, 257172, 257163)
# The doll's background cylinder (gen_art.py DOLL_ART), the slider's track and knob and the
# spinner's arrows, track and thumb (the scrolling views' bars), each normal and second or
# disabled, in the start-up set: a doll loads its background as it is made, the classes
# cut the rest as they register, and a texture missing then stays black or unseen for
# good (the stylist's previews on black, its height slider and rows' bars unseen).
DOLL_CONTROL_ART_IDS = (122669, 122670, 134729, 205451, 134730, 205452, 134723, 134724, 134725, 134726, 134727,
                        134728)
# The dropped item's sparkle texture (gen_art.py SPARKLE_TEXTURE), in the start-up set with
# the sparkle's model (storedwriter.py, 23098), which an item view makes as its item shows.
SPARKLE_ART_IDS = (0x7240,)
TEST_ART_IDS = (122679, 122681, 122683,
                # the game controls of the option pages, name fields and key bindings
                151817, 151818, 151819, 151820, 344369, 294789, 329728, 143760, 134729, 205451, 134730, 205452,
                134723, 134724, 134725, 134726, 134727, 134728, 108147, 142998, 134720, 134721, 134722,
                157942, 8959,
                # item slots, icons, colour swatches and tabards
                104946, 122685, 197730, 108152, 108154, 107278, 143031, 337391, 175123, 257172, 107270,
                0x7200, 0x7201, 0x7202, 0x72F0,
                # the music library's status icons
                205460,
                # the action and colour bars' fills and the colour bar's border; the
                # loading screen's strip
                205419, 205421, 205422, 198581, 198582, 198583, 205453,
                # the character doll's background and the agent doll's frames
                122669, 122670, 257163, 265544,
                # a hint's picture
                0x7220,
                # the gold coins
                122674,
                # the vendor's bag buttons
                116978,
                ) + SKILL_ART_IDS
# The rows' highlights (hovered, selected, both), served to the game in colours of their
# own: the tests' archive holds them as flat opaque colours (gen_art.py HIGHLIGHTS, which a
# capture reads), which a list row would show as a block over its text; served, they are
# the same hues, translucent, so a selected row reads through them.
SERVED_HIGHLIGHTS = {122679: (60, 200, 60, 64), 122681: (200, 200, 60, 72), 122683: (60, 200, 200, 88)}
HIGHLIGHT_SIZE = 16
STRING_FILE_FIRST = 0x40000
STRING_FILES = 99
STRINGS_PER_FILE = 1024
STRINGS_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "strings_en.txt")

SEQUENCE_START = 0xF1
PACKET_SMALL = 1460
PACKET_MAX = 32772
LARGE_FILE = 4000
OUTSTANDING_MAX = 32
BATCH_MAX = 16
WINDOW_START = 0x4000
WAIT_LIMIT_S = 60
RAW = b"\xff"

COUNTERS = ("connections", "infos", "requests", "files", "deltas", "cancels", "keepalives", "windows",
            "acks", "faults", "sent", "content")
def coder_hash():
    with open(cmpstream.__file__, "rb") as source:
        return hashlib.sha256(source.read()).digest()


CODER = coder_hash()


def compressed(data, old):
    """The stream of data (against old, the version held, unless None). Kept between
    resets and realm starts: the encoder takes seconds over a large file."""
    if old is None:
        return realmkeep.compressed(CODER + b"0" + data, lambda: cmpstream.compress(data, fast=True))
    key = CODER + b"1" + hashlib.sha256(old).digest() + data
    return realmkeep.compressed(key, lambda: cmpstream.compress_delta(data, old))


BAD_LISTS = ("short", "format", "fileid", "baseid", "unended", "unknowndep", "cycle")
FAULTS = ("closemid", "header", "seqskip", "oversize", "bigheader", "inflated")


def content(base, version):
    """Deterministic content: sizes by base, later versions a small edit of the first.
    Mostly noise with a repeated phrase, so that it compresses a little and fast."""
    size = (3000, 40000, 500, 12000, 70000)[base % 5]
    seed = base * 2654435761 & 0xFFFFFFFF
    blocks = []
    while len(blocks) * 64 < size:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        blocks.append(b"content block %02x" % (seed & 0xFF) + seed.to_bytes(4, "little") * 11)
    data = bytearray(b"".join(blocks)[:size])
    for v in range(2, version + 1):
        at = (v * 977) % max(1, size - 16)
        data[at:at + 8] = b"ver%05d" % v
    return bytes(data)


def art_file(file_id):
    """The art the build drew for file_id, or a placeholder when it is not there."""
    folder = os.environ.get("VD_REALM_ART", "")
    if folder:
        try:
            with open(os.path.join(folder, "%d.tga" % file_id), "rb") as art:
                return art.read()
        except OSError:
            pass
    return b"no art: VD_REALM_ART names no folder with %d.tga" % file_id


def highlight_file(file_id):
    """A served highlight: an uncompressed 32-bit TGA of one translucent colour."""
    red, green, blue, alpha = SERVED_HIGHLIGHTS[file_id]
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, HIGHLIGHT_SIZE, HIGHLIGHT_SIZE, 32, 8)
    return header + bytes((blue, green, red, alpha)) * (HIGHLIGHT_SIZE * HIGHLIGHT_SIZE)


def made():
    """What the writers make for the content: (models, composites, store, world maps)."""
    models = storedwriter.served_files()
    models.update(backdropwriter.served_files())
    models.update(placewriter.files())
    data, composites, _ = compositewriter.realm_set()
    composites[compositewriter.DATA_FILE_ID] = data
    return models, composites, storecontent.files(), worldmapwriter.served_files()


class Content:
    """The interface's files by fixed id, each made when first asked for."""

    def __init__(self):
        self.cache = {}
        self.lock = threading.Lock()
        self.models, self.composites, self.store, self.world_maps = realmkeep.made("content", made)
        self.ids = [gen_forms.FORM_FILE_ID] + list(ART_IDS) + list(SCREEN_ART_IDS) + list(AGENT_ART_IDS) \
            + list(HUD_ART_IDS) + list(STAT_BAR_ART_IDS) + list(COMPASS_ART_IDS) + list(SKILL_ART_IDS) \
            + list(GAME_SKILL_ICON_IDS) + list(MAP_ART_IDS) + list(PARTY_ART_IDS) + list(SMALL_BUTTON_ART_IDS) \
            + list(FEAT_ART_IDS) + list(INVENTORY_ART_IDS) + list(TABARD_ART_IDS) + list(TABARD_PAGE_ART_IDS) \
            + list(TEMPLATES_ART_IDS) + list(SKILL_LIST_ART_IDS) + list(SLOT_ART_IDS) \
            + list(DOLL_CONTROL_ART_IDS) + list(SPARKLE_ART_IDS) + sorted(SERVED_HIGHLIGHTS) + list(BOOK_ART_IDS) \
            + [STRING_FILE_FIRST + n for n in range(STRING_FILES)] \
            + sorted(self.models) + sorted(eulawriter.FILES) + [gen_gamedata.FILE_ID] + sorted(self.composites) \
            + sorted(self.store) + [ametwriter.REALM_FILE_ID] + sorted(self.world_maps)
        # The data file needs the set's every file: a start-up that has it composes.
        self.deps = {compositewriter.DATA_FILE_ID: sorted(f for f in self.composites
                                                          if f != compositewriter.DATA_FILE_ID)}

    def data(self, file_id):
        with self.lock:
            if file_id not in self.cache:
                if file_id == gen_forms.FORM_FILE_ID:
                    self.cache[file_id] = gen_forms.form_file()
                elif file_id in SERVED_HIGHLIGHTS:
                    self.cache[file_id] = highlight_file(file_id)
                elif file_id in ART_IDS or file_id in SCREEN_ART_IDS or file_id in AGENT_ART_IDS \
                        or file_id in HUD_ART_IDS or file_id in STAT_BAR_ART_IDS or file_id in COMPASS_ART_IDS \
                        or file_id in SKILL_ART_IDS or file_id in GAME_SKILL_ICON_IDS or file_id in MAP_ART_IDS \
                        or file_id in PARTY_ART_IDS or file_id in SMALL_BUTTON_ART_IDS \
                        or file_id in FEAT_ART_IDS or file_id in INVENTORY_ART_IDS \
                        or file_id in TABARD_ART_IDS or file_id in TABARD_PAGE_ART_IDS \
                        or file_id in TEMPLATES_ART_IDS or file_id in SKILL_LIST_ART_IDS or file_id in SLOT_ART_IDS \
                        or file_id in DOLL_CONTROL_ART_IDS or file_id in SPARKLE_ART_IDS or file_id in BOOK_ART_IDS:
                    self.cache[file_id] = art_file(file_id)
                elif file_id in self.models:
                    self.cache[file_id] = self.models[file_id]
                elif file_id in self.store:
                    self.cache[file_id] = self.store[file_id]
                elif file_id in eulawriter.FILES:
                    self.cache[file_id] = eulawriter.terms_file(file_id)
                elif file_id == gen_gamedata.FILE_ID:
                    self.cache[file_id] = gen_gamedata.game_data_file()
                elif file_id == ametwriter.REALM_FILE_ID:
                    self.cache[file_id] = ametwriter.realm()
                elif file_id in self.composites:
                    self.cache[file_id] = self.composites[file_id]
                elif file_id in self.world_maps:
                    self.cache[file_id] = worldmapwriter.picture(file_id)
                else:
                    rows = gen_strings.read_source(STRINGS_SOURCE)
                    files = gen_strings.string_files(rows, STRINGS_PER_FILE, STRING_FILES)
                    for n, data in enumerate(files):
                        self.cache[STRING_FILE_FIRST + n] = data
            return self.cache[file_id]


CONTENT = Content()


def base_of(file_id):
    """The base id of a served file id: a fixed-id file is its own base."""
    return file_id if file_id in CONTENT.ids else file_id >> 8


def login_library():
    """The stand-in login library's bytes: VD_PORTAL_DIR is a Windows path (drive Z: is
    the root of the Unix tree)."""
    folder = os.environ.get("VD_PORTAL_DIR", "")
    if folder[:2].upper() == "Z:":
        try:
            with open(os.path.join(folder[2:].replace("\\", "/"), LIBRARY_NAME), "rb") as library:
                return library.read()
        except OSError:
            pass
    return b"no login library: VD_PORTAL_DIR names no stand-in"


class Catalogue:
    def __init__(self):
        self.versions = {b: 1 for b in SERVED_BASES}
        self.dropped = set()
        self.list_version = 1
        self.lists = {}                # list file id -> bytes
        self.library = None            # read when first asked for
        self.files = {}                # file id -> (base, version)
        self.program_file = PROGRAM_FILE
        self.program_path = None       # the announced program's image file, or a placeholder
        self.flat_map = False          # the tests' flat client map in place of the place
        self.publish()

    def file_id(self, base):
        if base in CONTENT.ids:
            return base
        return LIBRARY_FILE if base == LIBRARY_BASE else (base << 8) | self.versions[base]

    def publish(self):
        words = [0]
        for base in SERVED_BASES:
            if base in self.dropped:
                continue
            deps = () if base == MAP_BASE and self.flat_map else DEPS.get(base, ())
            words += [self.file_id(base), base] + [d for d in deps if d not in self.dropped] + [0]
            self.files[self.file_id(base)] = (base, self.versions[base])
        words += [LIBRARY_FILE, LIBRARY_BASE, 0]
        for file_id in CONTENT.ids:
            words += [file_id, file_id] + CONTENT.deps.get(file_id, []) + [0]
        self.lists[self.dep_file()] = struct.pack("<%dI" % len(words), *words)

    def map_file(self, file_id):
        """The map served as file_id (a mapwriter.MapFile)."""
        name = mapwriter.id_path(file_id)
        return mapwriter.client_map(name) if self.flat_map else placewriter.place_map(name)

    def dep_file(self):
        return DEP_LIST_FILE + self.list_version

    def bump(self):
        self.list_version += 1
        self.publish()

    def data(self, file_id):
        """(base, bytes) of a file id, or None."""
        if file_id in self.lists:
            return DEP_LIST_BASE, self.lists[file_id]
        if file_id == self.program_file:
            if self.program_path:
                with open(self.program_path, "rb") as image:
                    return PROGRAM_BASE, image.read()
            return PROGRAM_BASE, b"program image " * 100
        if file_id == LIBRARY_FILE:
            if self.library is None:
                self.library = login_library()
            return LIBRARY_BASE, self.library
        if file_id in CONTENT.ids:
            return file_id, CONTENT.data(file_id)
        if file_id in self.files:
            base, version = self.files[file_id]
            if base == MAP_BASE:
                return base, self.map_file(file_id).to_bytes()
            return base, content(base, version)
        return None


def bad_list(kind):
    good = [0, 0x300101, 0x3001, 0x3002, 0, 0x300201, 0x3002, 0]
    words = {
        "format": [1] + good[1:],
        "fileid": [0, 0, 0x3001, 0],
        "baseid": [0, 0x300101, 0, 0],
        "unended": [0, 0x300101, 0x3001, 0x3002],
        "unknowndep": [0, 0x300101, 0x3001, 0x3999, 0],
        "cycle": [0, 0x300101, 0x3001, 0x3002, 0, 0x300201, 0x3002, 0x3001, 0],
    }.get(kind)
    return b"\0\0" if words is None else struct.pack("<%dI" % len(words), *words)


def base_is_game_data(base):
    return base == gen_gamedata.FILE_ID


def damaged(data):
    """A game-data file with a byte of its last table flipped."""
    data = bytearray(data)
    data[-3] ^= 0x5A
    return bytes(data)


def base_is_composite_data(base):
    return base == compositewriter.DATA_FILE_ID


def cut_composite(data):
    """A composite data file cut inside its first race's id lists."""
    return data[:101]


class State:
    def __init__(self, realm, block):
        self.realm = realm
        self.block = block
        self.changed = threading.Condition()
        self.counters = {name: 0 for name in COUNTERS}
        self.cache = {}
        self.connections = Connections(realm)
        self.reset()

    def publish_names(self, on):
        """The hosts' names resolve to their addresses, or to none (no server found)."""
        for n in range(1, HOSTS + 1):
            self.realm.set_host("File%d.%s" % (n, DOMAIN), [self.block.host(SLOT_FIRST + n - 1)] if on else [])

    def reset(self):
        if getattr(self, "names_off", False):
            self.publish_names(True)
        self.names_off = False
        with self.changed:
            self.latency = [0] * HOSTS
            self.down = [False] * HOSTS
            self.catalogue = Catalogue()
            self.bad_crc = 0
            self.bad_crc_file = None
            self.bad_game_data = 0
            self.bad_composite = 0
            self.odd_chunk_side = None
            self.bad_lists = []
            self.fault = None
            self.hold = False
            self.held_files = set()
            self.batches = []
            self.requests = []
            self.received = []
            self.faults = []
            self.windows = []
            self.cache = {}
            self.open = getattr(self, "open", {})   # host -> connections up; kept by a reset

    def past_information(self):
        """The connections up past their information packet."""
        with self.changed:
            return sum(self.open.values())

    def opened(self, host, by):
        with self.changed:
            self.open[host] = self.open.get(host, 0) + by
            self.changed.notify_all()

    def count(self, name, by=1):
        with self.changed:
            self.counters[name] += by
            self.changed.notify_all()

    def client_fault(self, text):
        self.realm.log(KEY, "client fault: " + text)
        with self.changed:
            self.faults.append(text)
        self.count("faults")

    def encoded(self, file_id, held):
        """(base, uncompressed bytes, stream, delta used) of a request; None when unknown."""
        with self.changed:
            found = self.catalogue.data(file_id)
            old = self.catalogue.data(held) if held else None
            if found and found[0] == DEP_LIST_BASE and self.bad_lists:
                kind = self.bad_lists.pop(0)
                return DEP_LIST_BASE, bad_list(kind), bad_list(kind), False
            if found and base_is_game_data(found[0]) and self.bad_game_data:
                self.bad_game_data -= 1
                return found[0], damaged(found[1]), cmpstream.compress(damaged(found[1]), fast=True), False
            if found and self.odd_chunk_side:
                odd = worldmapwriter.odd_chunk(found[0], self.odd_chunk_side)
                if odd is not None:
                    return found[0], odd, cmpstream.compress(odd, fast=True), False
            if found and base_is_composite_data(found[0]) and self.bad_composite:
                self.bad_composite -= 1
                cut = cut_composite(found[1])
                return found[0], cut, cmpstream.compress(cut, fast=True), False
        if not found:
            return None
        base, data = found
        delta = old is not None and old[0] == base
        key = (file_id, held if delta else 0, base == MAP_BASE and self.catalogue.flat_map)
        if base == PROGRAM_BASE and self.catalogue.program_path:
            # A helper program of megabytes goes stored (a stream as long as the file):
            # the encoder here would take half a minute over it.
            return base, data, data, False
        if key not in self.cache:
            self.cache[key] = compressed(data, old[1] if delta else None)
        stream = self.cache[key]
        return base, data, stream, delta and len(stream) < len(data) and int.from_bytes(stream[:4], "little") >> 28 == 1

    def control(self, args):
        if not args:
            raise ValueError("no command")
        command, rest = args[0], args[1:]
        number = lambda text: int(text, 0)
        if command == "reset":
            self.reset()
            return ""
        if command == "latency" and len(rest) == 2:
            self.latency[self.host(rest[0])] = number(rest[1])
            return ""
        if command in ("down", "up") and len(rest) == 1:
            self.down[self.host(rest[0])] = command == "down"
            return ""
        if command == "version" and len(rest) == 2:
            with self.changed:
                self.catalogue.versions[number(rest[0])] = number(rest[1])
                self.catalogue.bump()
            return ""
        if command == "drop" and len(rest) == 1:
            with self.changed:
                self.catalogue.dropped.add(number(rest[0]))
                self.catalogue.bump()
            return ""
        if command == "map" and rest in (["place"], ["flat"]):
            with self.changed:
                self.catalogue.flat_map = rest == ["flat"]
                self.catalogue.bump()
            return ""
        if command == "depfile":
            return "%#x" % self.catalogue.dep_file()
        if command == "fileid" and len(rest) == 1:
            return "%#x" % self.catalogue.file_id(number(rest[0]))
        if command == "badcrc" and len(rest) in (1, 2):
            with self.changed:
                self.bad_crc = number(rest[0])
                self.bad_crc_file = number(rest[1]) if len(rest) == 2 else None
            return ""
        if command == "badgamedata" and len(rest) == 1:
            self.bad_game_data = number(rest[0])
            return ""
        if command == "oddchunks" and len(rest) == 1:
            with self.changed:
                self.odd_chunk_side = None if rest[0] == "off" else number(rest[0])
            return ""
        if command == "badcomposite" and len(rest) == 1:
            self.bad_composite = number(rest[0])
            return ""
        if command == "badlist" and len(rest) == 2 and rest[0] in BAD_LISTS:
            self.bad_lists = [rest[0]] * number(rest[1])
            return ""
        if command == "fault" and len(rest) == 1 and rest[0] in FAULTS:
            self.fault = rest[0]
            return ""
        if command == "names" and rest in (["on"], ["off"]):
            self.names_off = rest[0] == "off"
            self.publish_names(not self.names_off)
            return ""
        if command == "program" and len(rest) in (1, 2):
            with self.changed:
                self.catalogue.program_file = number(rest[0])
                self.catalogue.program_path = rest[1] if len(rest) == 2 else None
            return ""
        if command == "holdfile" and len(rest) == 2 and rest[1] in ("on", "off"):
            with self.changed:
                if rest[1] == "on":
                    self.held_files.add(int(rest[0], 0))
                else:
                    self.held_files.discard(int(rest[0], 0))
            return ""
        if command == "hold" and rest in (["on"], ["off"]):
            self.hold = rest[0] == "on"
            return ""
        if command == "count" and len(rest) == 1 and rest[0] in self.counters:
            return str(self.counters[rest[0]])
        if command == "wait" and len(rest) == 2 and rest[0] in self.counters:
            limit = time.monotonic() + self.realm.wait_limit(WAIT_LIMIT_S)
            with self.changed:
                while self.counters[rest[0]] < number(rest[1]) and time.monotonic() < limit:
                    self.changed.wait(0.1)
                return str(self.counters[rest[0]])
        if command == "batches":
            return ",".join(str(n) for n in self.batches) or "-"
        if command == "requests":
            return ",".join("%x:%x" % r for r in self.requests) or "-"
        if command == "received":
            return ",".join("%x" % f for f in self.received) or "-"
        if command == "faults":
            return ";".join(self.faults) or "-"
        if command == "windows" and rest in ([], ["last"]):
            with self.changed:
                last = self.windows[-1][0] if self.windows else None
                return ",".join(str(n) for conn, n in self.windows if not rest or conn == last) or "-"
        if command == "quiet" and not rest:
            return str(self.connections.quiet(WAIT_LIMIT_S))
        if command == "settled" and not rest:
            return str(self.connections.quiet(WAIT_LIMIT_S, self.past_information))
        if command == "open" and not rest:
            with self.changed:
                return ",".join("%dx%d" % (host + 1, n) for host, n in sorted(self.open.items()) if n) or "-"
        raise ValueError("unknown files command")

    @staticmethod
    def host(text):
        n = int(text, 0)
        if not 1 <= n <= HOSTS:
            raise ValueError("host 1..%d" % HOSTS)
        return n - 1


class Connection:
    """One client connection: reads packets, serves requests within the window."""

    def __init__(self, state, host, sock):
        self.state = state
        self.host = host
        self.sock = sock
        self.sequence = SEQUENCE_START       # the last client sequence seen
        self.window = WINDOW_START
        self.unacked = 0
        self.sent_bytes = 0                  # data bytes sent on this connection
        self.unreceived = []                 # [file id, sent_bytes at its end] not yet acknowledged
        self.queue = []                      # (file id, held) not started
        self.sending = None                  # [file id, stream, offset]
        self.last_served = 0
        self.cancel_pending = False
        self.buffer = b""

    def send(self, kind, body=b"", sequence=None, size=None):
        seq = self.sequence if sequence is None else sequence
        self.sock.sendall(struct.pack("<BBH", seq & 0xFF, kind, size or 4 + len(body)) + body)

    def run(self):
        first = self.read_exact(1)
        if first == RAW:
            return self.raw()
        rest = self.read_exact(20) if first else None
        if rest is None:
            return
        greeting = first + rest
        if greeting != b"\1" + struct.pack("<5I", 0, 0x001000F1, 1, 0, 0):
            self.state.client_fault("greeting %s" % greeting.hex())
        time.sleep(self.state.latency[self.host] / 1000.0)
        cat = self.state.catalogue
        info = struct.pack("<7I", THIRD_VALUE, cat.dep_file(), cat.program_file, 0, 0, 0, cat.program_file)
        self.state.count("infos")
        self.state.opened(self.host, 1)
        try:
            self.send(2, info)
            self.serve()
        finally:
            self.state.opened(self.host, -1)

    def serve(self):
        while not self.state.realm.stopping.is_set():
            busy = self.sending or (self.queue and not self.state.hold) or self.cancel_pending
            readable, _, _ = select.select([self.sock], [], [], 0.02 if busy else 0.5)
            if readable:
                data = self.sock.recv(65536)
                if not data:
                    return
                self.buffer += data
                if not self.parse():
                    return
            if not self.pump():
                return

    def raw(self):
        head = self.read_exact(4)
        if head is None:
            return
        (count,) = struct.unpack("<I", head)
        ids = self.read_exact(4 * count)
        if ids is None:
            return
        for file_id in struct.unpack("<%dI" % count, ids):
            found = self.state.encoded(file_id, 0)
            if found is None:
                continue
            _, data, stream, _ = found
            crc = zlib.crc32(data + struct.pack("<I", file_id)) & 0xFFFFFFFF
            self.send(5, struct.pack("<4I", file_id, len(data), len(stream), crc))
            cap = (PACKET_MAX if len(stream) > LARGE_FILE else PACKET_SMALL) - 4
            for offset in range(0, len(stream), cap):
                self.send(6, stream[offset:offset + cap])

    def read_exact(self, count):
        data = b""
        while len(data) < count:
            more = self.sock.recv(count - len(data))
            if not more:
                return None
            data += more
        return data

    def parse(self):
        while len(self.buffer) >= 4:
            seq, kind, size = struct.unpack_from("<BBH", self.buffer)
            if size < 4:
                self.state.client_fault("packet size %d" % size)
                return False
            if len(self.buffer) < size:
                return True
            body, self.buffer = self.buffer[4:size], self.buffer[size:]
            if seq != self.sequence:
                if seq != (self.sequence + 1) & 0xFF:
                    self.state.client_fault("sequence %#x after %#x" % (seq, self.sequence))
                self.sequence = seq
            self.packet(kind, body)
        return True

    def outstanding(self):
        return len(self.queue) + (1 if self.sending else 0)

    def packet(self, kind, body):
        state = self.state
        if kind == 3:
            n = len(body) // 8
            if len(body) % 8 or not 1 <= n <= BATCH_MAX:
                state.client_fault("request batch of %d bytes" % len(body))
                return
            pairs = [struct.unpack_from("<II", body, 8 * i) for i in range(n)]
            with state.changed:
                state.batches.append(n)
                state.requests.extend(pairs)
            if self.outstanding() + n > OUTSTANDING_MAX:
                state.client_fault("%d requests outstanding" % (self.outstanding() + n))
            self.queue.extend(pairs)
            state.count("requests", n)
            state.realm.log(KEY, "requested %d files" % n)
        elif kind == 7 and len(body) == 4:
            (count,) = struct.unpack("<I", body)
            if count > self.unacked:
                state.client_fault("acknowledged %d of %d bytes" % (count, self.unacked))
            self.unacked = max(0, self.unacked - count)
            acked = self.sent_bytes - self.unacked
            with state.changed:
                while self.unreceived and self.unreceived[0][1] <= acked:
                    state.received.append(self.unreceived.pop(0)[0])
            state.count("acks")
        elif kind == 8 and not body:
            state.count("keepalives")
        elif kind == 15 and not body:
            self.queue = []
            self.cancel_pending = True
            state.count("cancels")
        elif kind == 16 and len(body) == 8 and struct.unpack("<I", body[:4])[0] == 4:
            self.window = struct.unpack("<I", body[4:])[0]
            with state.changed:
                state.windows.append((id(self), self.window))
            state.count("windows")
        else:
            state.client_fault("packet type %d of %d bytes" % (kind, len(body)))

    def pump(self):
        """Sends what the window allows; False once the connection is to end."""
        state = self.state
        while True:
            if not self.sending:
                if self.cancel_pending:
                    self.send(15, struct.pack("<I", self.last_served))
                    self.cancel_pending = False
                if not self.queue or state.hold:
                    return True
                with state.changed:
                    ready = [n for n, (fid, _) in enumerate(self.queue) if fid not in state.held_files]
                if not ready:
                    return True
                file_id, held = self.queue.pop(ready[0])
                found = state.encoded(file_id, held)
                if found is None:
                    state.client_fault("unknown file %#x" % file_id)
                    continue
                base, data, stream, delta = found
                crc = zlib.crc32(data + struct.pack("<I", file_id)) & 0xFFFFFFFF
                with state.changed:
                    if state.bad_crc and state.bad_crc_file in (None, file_id):
                        state.bad_crc -= 1
                        crc ^= 1
                    fault, state.fault = state.fault, None
                if fault == "seqskip":
                    self.send(1, b"\0" * 4, sequence=self.sequence + 2)
                    return True
                if fault == "oversize":
                    self.send(1, b"", size=PACKET_MAX + 1)
                    return True
                size = {"bigheader": 0x3F00001, "inflated": 0x3F00000}.get(fault, len(data))
                self.send(5, struct.pack("<4I", file_id, size, len(stream), crc))
                if fault == "header":
                    self.send(6, stream[:16])
                    self.send(5, struct.pack("<4I", file_id, len(data), len(stream), crc))
                    return True
                if fault == "closemid":
                    self.send(6, stream[:max(1, len(stream) // 2)])
                    return False
                if delta:
                    state.count("deltas")
                state.count("sent", len(stream))
                state.count("content", len(data))
                self.sending = [file_id, stream, 0]
            file_id, stream, offset = self.sending
            room = self.window - self.unacked
            if room <= 0:
                return True
            cap = (PACKET_MAX if len(stream) > LARGE_FILE else PACKET_SMALL) - 4
            chunk = stream[offset:offset + min(cap, room)]
            if offset + len(chunk) >= len(stream):
                state.count("files")
            self.send(6, chunk)
            self.unacked += len(chunk)
            self.sent_bytes += len(chunk)
            self.sending[2] += len(chunk)
            if self.sending[2] >= len(stream):
                self.sending = None
                self.unreceived.append([file_id, self.sent_bytes])
                self.last_served = file_id
                # With the requests, the times that tools/bench-firstpath takes downloads from.
                state.realm.log(KEY, "sent file %#x, %d bytes" % (file_id, len(stream)))


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        state, host = self.server.state, self.server.host
        state.count("connections")
        if state.down[host]:
            return
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            Connection(state, host, self.request).run()
        except OSError as problem:
            state.realm.log(KEY, "host %d: %s" % (host + 1, problem))


def start(realm):
    block = clientport.block(realm)
    state = State(realm, block)
    for n in range(1, HOSTS + 1):
        sock = block.take(SLOT_FIRST + n - 1)
        server = clientport.listen(ThreadingServer, sock, Handler)
        server.state, server.host = state, n - 1
        state.connections.add(server)
        realm.serve("%s%d" % (KEY, n), server)
    state.publish_names(True)
    realm.add_control(KEY, state.control)
    realm.files_state = state           # the game server names the map file it serves
