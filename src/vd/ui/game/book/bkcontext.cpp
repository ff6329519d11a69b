// The open book's context and its page information (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include "engine/text/text.h"
#include <algorithm>
#include "base/rtl/log.h"
#include "vd/item/itemcli.h"

namespace {

// Keeps the one open book as a plain value and answers questions about its pages from the constant
// book tables and the item client. BkContextRead checks an item and fills the caller's struct
// without touching the shared context, so the caller has to store the result. Most page helpers
// work on the context passed to them, while BkPageInfoGet reads the shared one. Pages count from
// 1, with 0 for the contents, so table rows, text requests and mask bits all use page - 1.
const unsigned TEXT_TITLE     = 0;
const unsigned TEXT_ALT_TITLE = 1;
const unsigned TEXT_PAGE      = 2;

BkContext s_context;

// "No book" needs more than zeros: 0 is a valid book index and also the album's type, so both get
// the value just past their range.
BkContext Empty () {
    BkContext ctx = {};
    ctx.book = ITEM_BOOKS;
    ctx.titleText = BOOK_NO_TEXT;
    ctx.type = BOOK_TYPES;
    return ctx;
}

// The rows run from first up to, but not including, last. A null or reversed range counts as 0
// pages instead of wrapping to a huge number.
uint32_t PageDefCount (const ConstItemBook & def) {
    return def.first && def.last > def.first ? (uint32_t)(def.last - def.first) : 0;
}

// A page text as the server sent it: none when empty, and none (logged) when it is no
// coded text, which the text controls could not show.
const wchar_t * NonEmpty (const wchar_t * text) {
    if (!text || !*text)
        return nullptr;
    if (!TextValidateCoded(text)) {
        LogMsg(2, "Book: a page text that is no coded text: not shown");
        return nullptr;
    }
    return text;
}

} // namespace

BkContext & BkContextGet () {
    // The first call fills in the "no book" values, so an early reader does not take the zeroed
    // static for book 0, an album.
    static bool s_made = false;
    if (!s_made) {
        s_context = Empty();
        s_made = true;
    }
    return s_context;
}

void BkContextReset () {
    BkContextGet() = Empty();
}

bool BkContextRead (uint32_t itemId, BkContext * out) {
    if (!ItemCliIsDetailKnown(itemId)) {
        LogMsg(2, "Book: item %u is not a described item; not opened", itemId);
        return false;
    }
    const uint32_t book = ItemCliGetBookIndex(itemId);
    // This check must come before the table lookup below, which uses the index.
    if (book >= ITEM_BOOKS) {
        LogMsg(2, "Book: item %u names no book (%u); not opened", itemId, book);
        return false;
    }
    const ConstItemBook & def = ConstItemGetBook(book);
    const uint32_t pages = PageDefCount(def);
    // An unused row, a row without pages or with more than the item requests can name, or a
    // type the reader has no presentation for.
    if (def.bookId == ITEM_BOOKS || def.value1 >= (uint32_t)BOOK_TYPES || pages == 0 || pages > BOOK_DEF_PAGES_MAX) {
        LogMsg(2, "Book: item %u names book %u, which is no book (type %u, %u pages); not opened", itemId, book,
            def.value1, pages);
        return false;
    }
    BkContext ctx = Empty();
    ctx.bookItem = itemId;
    ctx.book = book;
    ctx.flags = def.value2;
    ctx.fileId = def.fileId;
    ctx.titleText = def.titleText;
    ctx.type = (int32_t)def.value1;
    // A book of 5 pages gets a count of 6, so valid pages satisfy page < pageCount with the
    // contents included.
    ctx.pageCount = pages + 1;
    // The mask is a copy taken now; a later change to the item shows only once it is read again.
    ctx.pageMask = BkReadPageMask(itemId, book, ctx.pageCount);
    *out = ctx;
    return true;
}

uint32_t BkReadPageMask (uint32_t itemId, uint32_t book, uint32_t pageCount) {
    const uint32_t mask = ItemCliGetBookPage(itemId);
    // Page n is bit n-1, and the book has pages 1 .. pageCount-1.
    const uint32_t pages = pageCount ? pageCount - 1 : 0;
    // Shifting a 32-bit value by 32 is undefined, so a full mask is handled apart. For 5 pages the
    // valid bits are 0x1F, and an item mask of 0x23 is logged and cut to 0x03.
    const uint32_t valid = pages >= 32 ? 0xFFFFFFFFu : (1u << pages) - 1;
    if (mask & ~valid)
        LogMsg(2, "Book: item %u (book %u) has page mask 0x%x past its %u pages; those bits ignored", itemId, book,
            mask, pages);
    return mask & valid;
}

bool BkPagePresent (const BkContext & ctx, uint32_t page) {
    // The contents have no mask bit; they are present whenever a book is.
    if (page == 0)
        return ctx.pageCount != 0;
    // The limit of 32 keeps the shift below the mask's width. With mask 0x5, pages 1 and 3 are
    // present.
    return page < ctx.pageCount && page <= 32 && (ctx.pageMask >> (page - 1) & 1);
}

uint32_t BkPageFillItem (const BkContext & ctx, uint32_t page) {
    if (page == 0 || page >= ctx.pageCount || ctx.book >= ITEM_BOOKS || !ItemCliHasPlayerInventory())
        return 0;
    // The row's text field is used as an item definition here: it is what the inventory is
    // searched for.
    const ConstItemBookPage & def = ConstItemGetBook(ctx.book).first[page - 1];
    // A page marked as having no item is turned away before the marker could be searched for as a
    // definition.
    if (def.text == BOOK_PAGE_NO_ITEM)
        return 0;
    return ItemCliInvFindByDef(def.text, 0);
}

uint32_t BkPageOfItem (const BkContext & ctx, uint32_t itemId) {
    uint32_t definition = 0;
    if (ctx.book >= ITEM_BOOKS || !ItemCliGetItemDef(itemId, &definition))
        return 0;
    const ConstItemBook & def = ConstItemGetBook(ctx.book);
    // If several pages name the same definition, the lowest one is returned.
    for (uint32_t page = 1; page < ctx.pageCount; ++page)
        if (def.first[page - 1].text == definition)
            return page;
    return 0;
}

uint32_t BkHighestPresentPage (const BkContext & ctx) {
    // Stopping at 1 keeps the unsigned counter from wrapping and leaves out the contents, so 0 can
    // mean that no page is present.
    for (uint32_t page = ctx.pageCount ? ctx.pageCount - 1 : 0; page >= 1; --page)
        if (BkPagePresent(ctx, page))
            return page;
    return 0;
}

bool BkPageInfoGet (uint32_t page, BkPageInfo * out) {
    const BkContext & ctx = BkContextGet();
    if (page >= ctx.pageCount || ctx.book >= ITEM_BOOKS)
        return false;
    BkPageInfo info = {};
    info.page = page;
    info.present = BkPagePresent(ctx, page);
    // For the contents the definition and texts stay null and the fill item 0.
    if (page) {
        info.def = &ConstItemGetBook(ctx.book).first[page - 1];
        info.fillItem = BkPageFillItem(ctx, page);
        const wchar_t * texts[ITEM_BOOK_PAGE_TEXTS];
        // The array is not initialised, so it is read only when the call reports success.
        if (ItemCliGetBookPageTexts(ctx.bookItem, page - 1, texts)) {
            info.title = NonEmpty(texts[TEXT_TITLE]);
            info.altTitle = NonEmpty(texts[TEXT_ALT_TITLE]);
            info.text = NonEmpty(texts[TEXT_PAGE]);
        }
    }
    *out = info;
    return true;
}

const wchar_t * BkPageShownTitle (const BkPageInfo & info) {
    if (info.page == 0)
        return nullptr;     // the contents' own title is a text id (71972)
    // An absent page without an alternative title falls back to its normal one.
    if (!info.present && info.altTitle)
        return info.altTitle;
    return info.title;
}

BkEntryButton BkContentsEntryButton (const BkContext & ctx, uint32_t page, bool scroll) {
    const uint32_t STYLE_NORMAL = 0, STYLE_ABSENT = 3, STYLE_PUT_SCROLL = 2, STYLE_PUT_ALBUM = 4, STYLE_MISSING = 5;
    if (BkPagePresent(ctx, page))
        return { STYLE_NORMAL, STYLE_ABSENT, false };
    // The only case that takes presses: the page is absent but the player holds an item for it,
    // and the hover style shows the put action of a scroll or an album.
    if (BkPageFillItem(ctx, page))
        return { STYLE_ABSENT, scroll ? STYLE_PUT_SCROLL : STYLE_PUT_ALBUM, true };
    return { STYLE_ABSENT, STYLE_MISSING, false };
}

unsigned BkScrollContentsPages (const BkContext & ctx, uint32_t dropped, uint32_t first, uint32_t end,
         uint32_t pages[BOOK_PAGES_MAX]) {
    uint32_t definition = 0;
    // The dropped item must still be in the player's own inventory. The page count is tested here
    // because 1 is subtracted from it below.
    if (!dropped || ctx.book >= ITEM_BOOKS || !ctx.pageCount || !ItemCliHasPlayerInventory()
        || !ItemCliGetItemDef(dropped, &definition) || ItemCliGetInventoryId(dropped) != ItemCliGetPlayerInventoryId())
        return 0;
    const uint32_t last = std::min(end, ctx.pageCount - 1);
    const ConstItemBook & def = ConstItemGetBook(ctx.book);
    unsigned count = 0;
    // Starts at 1 because the contents have no table row. With a count of 6, a range of 0 to 9
    // becomes pages 1 to 5. Unlike BkPageOfItem, this collects every page that matches.
    for (uint32_t page = std::max(first, 1u); page <= last && count < BOOK_PAGES_MAX; ++page)
        if (def.first[page - 1].text == definition)
            pages[count++] = page;
    return count;
}
