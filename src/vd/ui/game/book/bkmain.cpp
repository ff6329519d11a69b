// The book reader's window (book.h): opens the book item in the presentation its type
// chooses and turns the book's notifications into the item client's requests.
#include "vd/ui/game/book/bklocal.h"
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

const uint32_t CHILD_BOOK      = 0;
// Passed as the style of the presentation frame that Open creates.
const uint32_t BOOK_STYLES     = 0x200;
const uint32_t PREF_NO_BOOK_KEY = 69;
const uint32_t SOUND_FLAGS     = 4;
// Handed to the storage move as its last argument when a page is taken out, with every bit set.
const uint32_t NO_PLACE        = 0xFFFFFFFF;

// Open indexes this table directly with the context's type, so the entries must stay in the order
// of the type values, and BkContextRead has to yield a type below BOOK_TYPES.
const FrameProc s_bookProc[BOOK_TYPES] = { BkAlbumProc, BkScrollProc, BkCollectionProc, BkDocumentProc };

#ifdef VD_TEST_BUILD
// Test-build record of sound ids: BkPlaySound appends to it and BookTakeSoundsForTests drains it.
// The vector is built on first use, so it does not depend on static initialization order.
std::vector<uint32_t> & Sounds () {
    static std::vector<uint32_t> s_sounds;
    return s_sounds;
}
#endif

// The window holds at most one child, the presentation under CHILD_BOOK. Window and presentation
// share the context behind BkContextGet, so Open writes it before it creates or messages the
// child. Requests come back up as notifications and are turned into item client calls in
// OnChildNotify.
class CBkMain : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // The context lives outside this object. A bookItem left over from an earlier window would
        // match in Open's toggle test and close the new window on its first open.
        BkContextReset();
        ApplyKey();
        for (uint32_t msg : { UI_MSG_ITEM_BAG_ENTERED, UI_MSG_ITEM_BAG_LEFT, UI_MSG_ITEM_NOTICE_F1, UI_MSG_ITEM_UPDATED,
                              UI_MSG_PREF_FLAG_CHANGED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    void OnDestroy () override {
        BkContextReset();
        BkArtRelease();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t * words = (const uint32_t *)data;
        switch (hdr.msgId) {
            // The first word is the item and the second a sound file id, where 0 means silence.
            // Naming the book that is already open closes it.
            case BOOK_MSG_OPEN:
                if (words)
                    Open(words[0], true, words[1]);
                return 0;
            case UI_MSG_ITEM_BAG_ENTERED:
                Refresh();
                return 0;
            // Here the item is the second word. If the open book itself leaves the bag the window
            // closes; any other item leaving only refreshes the pages.
            case UI_MSG_ITEM_BAG_LEFT:
                if (words && words[1] == BkContextGet().bookItem)
                    Close();
                else
                    Refresh();
                return 0;
            // Closes whichever book is open, without comparing items; the first word is a sound
            // file id, played first if it is not 0.
            case UI_MSG_ITEM_NOTICE_F1:
                if (words && words[0])
                    BkPlaySound(words[0]);
                Close();
                return 0;
            // An update rereads the open book with toggle off, so it reloads instead of closing,
            // and without a sound. The test for 0 keeps an update without an item from matching
            // while no book is open.
            case UI_MSG_ITEM_UPDATED:
                if (words && words[0] && words[0] == BkContextGet().bookItem)
                    Open(words[0], false, 0);
                return 0;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (words && words[0] == PREF_NO_BOOK_KEY)
                    ApplyKey();
                return 0;
#ifdef VD_TEST_BUILD
            case BK_BOOK_MSG_PROBE:
                if (result) {
                    const BkContext & ctx = BkContextGet();
                    BookProbe & probe = *(BookProbe *)result;
                    probe.bookItem = ctx.bookItem;
                    probe.book = ctx.book;
                    probe.type = ctx.type;
                    probe.pageCount = ctx.pageCount;
                    probe.pageMask = ctx.pageMask;
                    // The presentation gets the same probe and can add its own fields to those
                    // filled above.
                    if (const FrameId book = FrameGetChild(m_frameId, CHILD_BOOK))
                        FrameSendMsg(book, BK_BOOK_MSG_PROBE, nullptr, result);
                }
                return 0;
#endif
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnKeyDown (void * data) override {
        if (data && ((const FrameKeyMsg *)data)->key == FRAME_KEY_CODE_CANCEL)
            Close();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHILD_BOOK)
            return;
        const BkContext & ctx = BkContextGet();
        const uint32_t page = (uint32_t)notify.value1;
        // Handled ahead of the item check, so closing does not depend on the item still existing.
        if (notify.notifyId == BK_NOTIFY_CLOSE) {
            Close();
            return;
        }
        // The server may remove a book that sits in no bag without a word to the window:
        // no request names an item the client no longer holds.
        if (!ItemCliValidate(ctx.bookItem)) {
            // The log line comes before Close because ctx refers to the shared context, which
            // OnDestroy resets.
            LogMsg(2, "Book: item %u is gone; the book closes", ctx.bookItem);
            Close();
            return;
        }
        switch (notify.notifyId) {
            case BK_NOTIFY_USE:
                ItemCliSendMsg107(ctx.bookItem);
                return;
            case BK_NOTIFY_TAKE:
                // Page p stands for storage slot p - 1. With a pageCount of 5, pages 1 to 4 map to
                // slots 0 to 3, while 0 and 5 are refused; page is unsigned, so page 0 would
                // otherwise wrap to slot 0xFFFFFFFF.
                if (page == 0 || page >= ctx.pageCount) {
                    LogMsg(2, "Book: no page %u to take out of book %u", page, ctx.book);
                    return;
                }
                ItemCliStorageMoveItem(ctx.bookItem, page - 1, -1, NO_PLACE);
                return;
            case BK_NOTIFY_PUT: {
                // A page past the end, or one for which no fill item is found, gives 0 and no
                // request is sent.
                const uint32_t fill = page < ctx.pageCount ? BkPageFillItem(ctx, page) : 0;
                if (fill)
                    ItemCliSendMsg108(ctx.bookItem, fill, page - 1);
                return;
            }
            default:
                return;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (const FrameId book = FrameGetChild(m_frameId, CHILD_BOOK))
            FrameSetRect(book, { 0, 0 }, { layout.width, layout.height });
    }
    // The window has no size of its own: it passes the question to the presentation, and without
    // one it leaves the answer untouched.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        if (const FrameId book = FrameGetChild(m_frameId, CHILD_BOOK))
            if (measure.answer)
                FrameMeasure(book, measure.answer, { measure.width, measure.height });
    }

private:
    // Shows the item as a book. The open message passes toggle as true, so a second request for
    // the same item closes the window; an item update passes false and reloads in place.
    void Open (uint32_t item, bool toggle, uint32_t sound) {
        // Read into a local first, so an item that fails to read as a book leaves the shared
        // context, and the book on show, as they were.
        BkContext ctx;
        if (!BkContextRead(item, &ctx)) {
            // The open book that no longer reads as one closes, used again or reloaded.
            if (item == BkContextGet().bookItem)
                Close();
            return;
        }
        if (toggle && item == BkContextGet().bookItem) {
            Close();
            return;
        }
        // Reached only past the toggle test, so closing a book by using it again does not play the
        // opening sound.
        if (sound)
            BkPlaySound(sound);
        // Must be worked out before the next line overwrites the context, or the old bookItem
        // could no longer be compared. It chooses between the open and reload messages below.
        const bool fresh = toggle || BkContextGet().bookItem != item;
        BkContextGet() = ctx;
        FrameId book = FrameGetChild(m_frameId, CHILD_BOOK);
        // A presentation is kept for another book of the same type and replaced only when the type
        // changes.
        if (book && m_bookType != ctx.type) {
            FrameDestroy(book);
            book = 0;
        }
        if (!book) {
            // The type's art set before its frames first draw.
            BkArtLoad(ctx.type);
            book = FrameCreate(m_frameId, BOOK_STYLES, CHILD_BOOK, s_bookProc[ctx.type], nullptr, nullptr);
            m_bookType = ctx.type;
        }
        FrameSendMsg(book, fresh ? BK_BOOK_MSG_OPEN : BK_BOOK_MSG_RELOAD, nullptr, nullptr);
        // A new child has no rectangle until OnLayout runs, and another type may measure
        // differently.
        FrameUpdateLayout(m_frameId);
    }
    void Refresh () {
        if (const FrameId book = FrameGetChild(m_frameId, CHILD_BOOK))
            FrameSendMsg(book, BK_BOOK_MSG_REFRESH, nullptr, nullptr);
    }
    // Destroys the window's own frame, and OnDestroy then clears the context and releases the art.
    // Callers return straight afterwards and should not touch the window or its context again.
    void Close () {
        FrameDestroy(m_frameId);
    }
    // Runs at creation and whenever the preference changes. While the flag is set the cancel key
    // is not registered, so this window does not claim it.
    void ApplyKey () {
        if (PrefGetFlag(PREF_NO_BOOK_KEY))
            FrameUnregisterKey(m_frameId, FRAME_KEY_CODE_CANCEL, 0);
        else
            FrameRegisterKey(m_frameId, FRAME_KEY_CODE_CANCEL, 0);
    }

    // Starts at a value that is no valid type; Open sets it each time it creates a presentation.
    int32_t m_bookType = BOOK_TYPES;
};

//===========================================================================
// The single document: one sheet of text with a close button
//===========================================================================

const FrameSizeF DOCUMENT_SIZE   = { 400, 500 };
// Leaves the text 400 - 30 - 30 = 340 wide and 500 - 80 - 80 = 340 high, placed at (30, 80).
const FrameRectF DOCUMENT_MARGINS = { 30, 80, 30, 80 };     // {left, bottom, right, top}
const FramePointF DOCUMENT_CLOSE_AT = { 391, 450 };
const FrameSizeF DOCUMENT_CLOSE_SIZE = { 64, 36 };
const uint32_t   DOCUMENT_PAGE   = 1;

// Keeps no state of its own: the text child is told which page to show, and a click on the button
// goes up to the window as BK_NOTIFY_CLOSE.
class CBkDocument : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId close = FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, BK_DOCUMENT_CHILD_CLOSE, BkButtonProc,
            nullptr, nullptr);
        FrameSetRect(close, DOCUMENT_CLOSE_AT, DOCUMENT_CLOSE_SIZE);
        FrameCreate(m_frameId, 0, BK_DOCUMENT_CHILD_TEXT, BkPageTextProc, nullptr, nullptr);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Opening, reloading and refreshing are the same here, since the single page is simply
            // shown again. The page number travels in the data pointer's own value, not in memory
            // it points to.
            case BK_BOOK_MSG_OPEN:
            case BK_BOOK_MSG_RELOAD:
            case BK_BOOK_MSG_REFRESH:
                FrameSendMsg(FrameGetChild(m_frameId, BK_DOCUMENT_CHILD_TEXT), BK_PAGE_TEXT_MSG_SHOW,
                    (void *)(uintptr_t)DOCUMENT_PAGE, nullptr);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnMeasure (void * data) override {
        BkMeasureAnswer(data, DOCUMENT_SIZE);
    }
    void OnLayout (void *) override {
        const FrameRectF & m = DOCUMENT_MARGINS;
        FrameSetRect(FrameGetChild(m_frameId, BK_DOCUMENT_CHILD_TEXT), { m.x0, m.y0 },
            { DOCUMENT_SIZE.w - m.x0 - m.x1, DOCUMENT_SIZE.h - m.y0 - m.y1 });
    }
    // The sheet's art, its ruled 512 x 450 texels over the document's 400 x 500.
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1))
            return;
        const BkArtFile & art = BkArtGet(BK_ART_DOCUMENT);
        // The last argument ends the texture range at the ruled rows instead of the file's full
        // height: 450 rows in a file 512 high would give 450 / 512, about 0.88. The cast keeps the
        // division in floating point.
        BkPaintArt(m_frameId, { 0, 0, DOCUMENT_SIZE.w, DOCUMENT_SIZE.h }, BK_ART_DOCUMENT, { 0, 0 },
            { 1, BK_ALBUM_HEIGHT / (float)art.height });
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == BK_DOCUMENT_CHILD_CLOSE && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
    }
};

// A pass-through frame around one child. Messages from FRAME_MSG_EX up to but not including
// FRAME_MSG_GAME go down to the child and its answer is returned; notifications from
// FRAME_NOTIFY_EX upwards go on to the box's parent with both values unchanged. Everything else
// stays with the box.
class CBkBox : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId < FRAME_MSG_EX || hdr.msgId >= FRAME_MSG_GAME)
            return UiCtlInstance::OnMsg(hdr, data, result);
        // An album's half is empty until its sheet first builds its page.
        const FrameId inside = FrameGetChild(m_frameId, BK_BOX_INSIDE);
        return inside ? FrameSendMsg(inside, hdr.msgId, data, result) : 0;
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId >= FRAME_NOTIFY_EX)
            FrameNotifyParent(m_frameId, notify.notifyId, notify.value1, notify.value2);
    }
};

} // namespace

// Answers a measure request with a fixed size, whatever space was offered. A request may come
// without a place for the answer, and then nothing is written.
void BkMeasureAnswer (void * measureData, FrameSizeF size) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)measureData;
    if (measure.answer)
        *measure.answer = size;
}

// Plays the file on the agent the player controls. The callers in the window test for id 0
// beforehand, as this function does not.
void BkPlaySound (uint32_t fileId) {
#ifdef VD_TEST_BUILD
    Sounds().push_back(fileId);
#endif
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    AvPlayCharSound(CharCliAgentGetControlled(), path, SOUND_FLAGS);
}

uint32_t BkMainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkMain>(hdr, data, result);
}

uint32_t BkBoxProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkBox>(hdr, data, result);
}

uint32_t BkDocumentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkDocument>(hdr, data, result);
}

#ifdef VD_TEST_BUILD
bool BookProbeForTests (FrameId window, BookProbe * out) {
    *out = {};
    // Set after the clearing, so a presentation that does not report a turn leaves -1 and not 0.
    out->albumTurning = -1;
    if (!window)
        return false;
    FrameSendMsg(window, BK_BOOK_MSG_PROBE, nullptr, out);
    // False also for a window that has no book open, whose bookItem is 0.
    return out->bookItem != 0;
}

// Copies the ids in the order they were played and empties the record, including ids that did not
// fit: with three recorded and a maximum of 2, it returns 2 and the third is dropped.
unsigned BookTakeSoundsForTests (uint32_t ids[], unsigned maximum) {
    unsigned count = 0;
    for (uint32_t id : Sounds())
        if (count < maximum)
            ids[count++] = id;
    Sounds().clear();
    return count;
}
#endif
