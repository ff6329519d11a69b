"""Book items on the game server (library module of items.py, no start()).

The wire, as the protocol describes it (game channel 0): a book item carries modifier 647
(its book, the 18-bit argument) and 648 (its page mask: bit n-1 for page n). Server
message 314 {u32 book item, u32 sound file id} opens a book in the player's reader.
Client messages answered (each checked against the connection's books):
  108 {u32 book item, u32 page item, u8 page index}
                     when the page item is in the inventory and that page is not in the
                     book: the page item removed (353 {0, page item}), the book described
                     again (357) with the page's bit set
  109 {u32 book item, u8 page index, u16 bag id, u8 value}
                     when the page is in the book: its bit cleared, the book described
                     again, and a new page item (PAGE_ITEM_FIRST up, the page's item
                     definition) described and placed in the first free backpack place
A request that breaks these is a fault and goes unanswered (the mask stays).
  132 {u32 item}     the use of a book item (the inventory's double click on an item
                     flagged usable): the page texts of each of its book's pages (315
                     {book, page index, title, alternative title, page text, fourth}, the
                     title a coded text of PAGE_TITLE_FIRST + page index, the page text
                     one of PAGE_TEXT_FIRST's for the books it names, a scroll's one of
                     SCROLL_TEXT_FIRST + page index, the rest empty), then 314 {book
                     item, 0}: the player's reader opens it, without a sound. Any other item's use is left to items.py (logged).

Control ("game items <command>"):
  book ITEM BOOK MASK PAGE_ITEM DEFINITION PAGE [CELL [PAGE_CELL]]
                     a book item ITEM of BOOK with MASK, and a page item PAGE_ITEM of item
                     DEFINITION that fills page PAGE, into the first free backpack places
                     (or the cells given)
  refuse 0|1         leave every later 108 and 109 unanswered (1) or answer them (0)
  use ITEM           as though the client used the book item ITEM (132): its page texts,
                     then 314 (a walk opens a book whose cell it cannot know)
"""

import gen_gamedata_items
from .itemnames import coded_id
from .msgcodec import Field, INT, STRING

U1, U4 = Field(INT, 1), Field(INT, 4)
PAGE_TEXT = Field(STRING, 8, 1)
SERVER = {314: [U4, U4], 315: [U4, U1, PAGE_TEXT, PAGE_TEXT, PAGE_TEXT, PAGE_TEXT]}

MOD_BOOK = 647
MOD_BOOK_PAGE = 648
BOOK_TYPE = 43
# The book's and the pages' model files, each with its icon (storedwriter.py's
# BOOK_ICON_FILE and PAGE_ICON_FILE), fetched for the item (the file word's bit 31).
FETCH = 0x80000000
BOOK_FILE = FETCH | 0x7119
PAGE_FILE = FETCH | 0x711A
PAGE_ITEM_FIRST = 9600
# The item's data flag that makes a double click use it.
USABLE = 0x1000000
# The pages' titles in the realm's strings (strings_en.txt): page index i's is
# PAGE_TITLE_FIRST + i, whatever the book.
PAGE_TITLE_FIRST = 64570
PAGE_TITLES = 12
# The page texts of the books that have them: page index i's is the book's first + i.
PAGE_TEXT_FIRST = {gen_gamedata_items.ALBUM_BOOK: 64620, gen_gamedata_items.DOCUMENT_BOOK: 64640}
# The scrolls' pages (gen_gamedata_items.BOOK_PAGES) carry a text too: page index i's is
# SCROLL_TEXT_FIRST + i.
SCROLL_TEXT_FIRST = 64650
SCROLL_TEXTS = 3


def wide(modifier, value):
    return (modifier << 20) | (value & 0x3FFFF)


class Books:
    """The connection's book items: item -> [book, mask, {page: definition}]."""

    def __init__(self):
        self.books = {}
        self.refuse = False
        self.made = 0
        self.definitions = {}       # page item -> its item definition


def books_of(conn):
    if not hasattr(conn, "books"):
        conn.books = Books()
    return conn.books


def describe(conn, inventory, item, book, mask, describe_detail):
    codes = [wide(MOD_BOOK, book), wide(MOD_BOOK_PAGE, mask)]
    inventory.kinds[item] = (BOOK_FILE, BOOK_TYPE, USABLE, 1, "Book", codes)
    conn.link.send(357, describe_detail(item, BOOK_FILE, BOOK_TYPE, USABLE, 1, "Book", codes))


def book_pages(book):
    """The page count of a book of the realm's game data, 0 for a book it has not."""
    if book == gen_gamedata_items.ALBUM_BOOK:
        return gen_gamedata_items.ALBUM_PAGES
    if book == gen_gamedata_items.LONG_BOOK:
        return gen_gamedata_items.LONG_BOOK_PAGES
    if book == gen_gamedata_items.DOCUMENT_BOOK:
        return 1
    if book == gen_gamedata_items.COLLECTION_BOOK:
        return gen_gamedata_items.COLLECTION_PAGES
    return gen_gamedata_items.BOOK_PAGES.get(book, 0)


def use(conn, item):
    """132 for one of the connection's books: its page texts, then 314. False for an item
    that is no book of this connection."""
    entry = books_of(conn).books.get(item)
    if entry is None:
        return False
    book = entry[0]
    scroll = book in gen_gamedata_items.BOOK_PAGES
    for index in range(min(book_pages(book), PAGE_TITLES)):
        if book in PAGE_TEXT_FIRST:
            text = coded_id(PAGE_TEXT_FIRST[book] + index)
        elif scroll and index < SCROLL_TEXTS:
            text = coded_id(SCROLL_TEXT_FIRST + index)
        else:
            text = ""
        conn.link.send(315, [book, index, coded_id(PAGE_TITLE_FIRST + index), "", text, ""])
    conn.link.send(314, [item, 0])
    return True


def place_page(conn, inventory, item, definition, backpack, describe_detail, inventory_id, wanted=255):
    place = inventory.free(backpack, wanted)
    if place is None:
        return False
    books_of(conn).definitions[item] = definition
    inventory.kinds[item] = (PAGE_FILE, 0, 0, 1, "Page", [])
    inventory.items[item] = (backpack, place)
    values = describe_detail(item, PAGE_FILE, 0, 0, 1, "Page", [])
    values[9] = definition
    conn.link.send(357, values)
    conn.link.send(321, [inventory_id, item, backpack, place])
    return True


def answer(conn, inventory, message_id, values, ctx):
    """108 and 109; the fault's text, or None."""
    state = books_of(conn)
    if inventory is None:
        return "book request %d before the inventory" % message_id
    book_item = values[0]
    entry = state.books.get(book_item)
    if entry is None:
        # A book the realm never placed (a test sending each request as it is): nothing
        # to answer, and no failed check of a book.
        return None
    if state.refuse:
        return None
    book, mask, pages = entry
    if message_id == 108:
        page_item, index = values[1], values[2]
        page = index + 1
        if page_item not in inventory.items or mask >> index & 1:
            return "page item %d into page %d of book item %d" % (page_item, page, book_item)
        pages[page] = state.definitions.get(page_item, pages.get(page, 0))
        del inventory.items[page_item]
        conn.link.send(353, [0, page_item])
        entry[1] = mask | 1 << index
    else:
        index = values[1]
        if not mask >> index & 1:
            return "page %d out of book item %d, which lacks it" % (index + 1, book_item)
        entry[1] = mask & ~(1 << index)
        state.made += 1
        if not place_page(conn, inventory, PAGE_ITEM_FIRST + state.made, pages.get(index + 1, 0), ctx["backpack"],
                          ctx["describe_detail"], ctx["inventory"]):
            return "no room for page %d of book item %d" % (index + 1, book_item)
    describe(conn, inventory, book_item, book, entry[1], ctx["describe_detail"])
    return None


def control(state, rest, ctx):
    """The reply, or None for a command that is not this module's."""
    if len(rest) in (7, 8, 9) and rest[0] == "book":
        conn = state.newest()
        inventory = getattr(conn, "items", None)
        if inventory is None:
            raise ValueError("items book: after the inventory")
        item, book, mask, page_item, definition, page = (int(v, 0) for v in rest[1:7])
        # An optional eighth word is the backpack cell the book item goes to (a walk clicks
        # it there whatever earlier steps left in the backpack); else the first free one.
        # A ninth is the page item's cell likewise.
        wanted = int(rest[7], 0) if len(rest) >= 8 else 255
        page_wanted = int(rest[8], 0) if len(rest) == 9 else 255
        books = books_of(conn)
        books.books[item] = [book, mask, {page: definition}]
        place = inventory.free(ctx["backpack"], wanted)
        if place is None:
            raise ValueError("items book: no room in the backpack" if wanted == 255 else
                             "items book: backpack cell %d is taken" % wanted)
        describe(conn, inventory, item, book, mask, ctx["describe_detail"])
        inventory.items[item] = (ctx["backpack"], place)
        conn.link.send(321, [ctx["inventory"], item, ctx["backpack"], place])
        if not place_page(conn, inventory, page_item, definition, ctx["backpack"], ctx["describe_detail"],
                          ctx["inventory"], page_wanted):
            raise ValueError("items book: no room for the page" if page_wanted == 255 else
                             "items book: backpack cell %d is taken" % page_wanted)
        return ""
    if len(rest) == 2 and rest[0] == "use":
        if not use(state.newest(), int(rest[1], 0)):
            raise ValueError("items use: no book item %s" % rest[1])
        return ""
    if len(rest) == 2 and rest[0] == "refuse":
        books_of(state.newest()).refuse = rest[1] == "1"
        return ""
    return None
