// The scroll's contents: the pages the page item dropped on the scroll fits, and the
// page slot that shows one page and lets its item be dragged (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/inventory/inv.h"

//===========================================================================
// The page slot: the page's picture as an icon over the slot's art; pressed and moved
// far enough, it drags the item it stands for
//===========================================================================
namespace {

// Shows what a scroll book lists and lets the player drag an item from it. Filling the contents
// asks the parent which item was dropped, turns the given page range into a list, builds one entry
// per listed page and hands the slot one page to picture. The slot asks the contents for the held
// item, both when it shows a page and when it is pressed, and starts a drag once the mouse has
// moved far enough. Drops and entry notifies travel upwards, and the contents pass them to their
// parent with a page number as the value.
const uint32_t SLOT_CHILD_PICTURE = 0;
const float    SLOT_SIDE          = 64;
const float    SLOT_DIM_OPACITY   = 0.5f;
const uint32_t SLOT_ART_OP        = 7;

class CBkPageSlot : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId picture = FrameCreate(m_frameId, 0, SLOT_CHILD_PICTURE, BkPictureProc, nullptr, nullptr);
        // The picture spans the whole slot, while press, move and release are handled by the slot
        // itself, so the picture must not take the mouse.
        FrameSetMouseFlags(picture, 0, FRAME_MOUSE_ALL);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_SLOT_MSG_SHOW:
                // The page number travels in the pointer itself, so a null pointer is a valid
                // message here and means page 0, which Show treats as no page.
                Show((uint32_t)(uintptr_t)data);
                return 0;
            case BK_SLOT_MSG_PROBE:
                if (result)
                    *(BkSlotProbe *)result = { m_page, m_picture, m_dim, m_dragging };
                return 0;
            case FRAME_MSG_DRAG_MOVE:
                if (data) {
                    const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                    InvSlotShowDragCursor(m_frameId, drag.value, (uint32_t)drag.answer);
                }
                return 0;
            case FRAME_MSG_DRAG_END: {
                // An answer of 0, also used when the message carries no data, ends the drag
                // without telling the parent.
                const uintptr_t answer = data ? ((const FrameDragMsg *)data)->answer : 0;
                FrameDragDestroyFrame();
                FrameClearCursor(m_frameId);
                // Cleared before the parent is notified, so that whatever the parent does in
                // response finds a slot that accepts presses again.
                m_dragging = false;
                if (answer)
                    FrameNotifyParent(m_frameId, BK_SLOT_NOTIFY_DROPPED, m_page, 0);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnMeasure (void * data) override {
        BkMeasureAnswer(data, { SLOT_SIDE, SLOT_SIDE });
    }
    void OnLayout (void *) override {
        FrameSetRect(FrameGetChild(m_frameId, SLOT_CHILD_PICTURE), { 0, 0 }, { SLOT_SIDE, SLOT_SIDE });
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1))
            return;
        const FrameRectF rect = { 0, 0, SLOT_SIDE, SLOT_SIDE };
        if (BkArtIsLoaded(BK_ART_SCROLL_SLOT)) {
            BkPaintScrollArt(m_frameId, rect, BK_ART_SCROLL_SLOT, rect);
            return;
        }
        // A collection has no art set of its own: its slots draw the art from its file.
        const BkArtFile & art = BkArtGet(BK_ART_SCROLL_SLOT);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(art.fileId, path);
        FrameContentAddArt(m_frameId, rect, path, { art.width, art.height }, { 0, 0, art.width, art.height }, SLOT_ART_OP,
            0, 0, nullptr);
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        // While a drag runs a new press is ignored; only the end of the drag clears m_dragging.
        if (mouse.button != 0 || m_dragging)
            return;
        m_pressed = true;
        m_press = { mouse.x, mouse.y };
        // Zeroed before asking: if the parent gives no answer the item stays 0, and OnMouseMove
        // starts no drag for 0.
        m_item = 0;
        FrameSendMsg(FrameGetParent(m_frameId), BK_SLOT_MSG_ITEM, (void *)(uintptr_t)m_page, &m_item);
    }
    void OnMouseMove (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        // The live button state is tested besides m_pressed, so a release that never reached this
        // slot does not turn a later move into a drag.
        if (!m_pressed || m_dragging || !m_item || !(mouse.buttonState & 1))
            return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // Both sides are squared distances, which saves the root: a move of 3 by 4 is compared as
        // 25, so the constant must be given squared too.
        if (dx * dx + dy * dy < BK_SLOT_DRAG_DISTANCE2)
            return;
        // The item may have left the inventory since the press.
        if (!ItemCliValidate(m_item)) {
            // Forgetting the press means the remaining moves of this gesture do not test the
            // vanished item again.
            m_pressed = false;
            return;
        }
        m_pressed = false;
        // The flags change before the drag begins. If the end message came from within the call,
        // setting m_dragging afterwards would leave it stuck and block further presses.
        m_dragging = true;
        InvSlotBeginDrag(m_frameId, m_item);
    }
    void OnButtonUp (void *) override {
        m_pressed = false;
    }

private:
    // The page's picture, bright when the page is in the book or its item is held.
    void Show (uint32_t page) {
        m_page = page;
        BkPageInfo info;
        const FrameId picture = FrameGetChild(m_frameId, SLOT_CHILD_PICTURE);
        // This default means "no picture": its layout is neither icon nor page, so the picture
        // control drops what it showed and returns before its file check, without a log line.
        BkPictureMsg msg = { 1, 0, ~0u, 0 };
        m_picture = false;
        m_dim = false;
        // Page 0 counts as no page here and leaves the slot empty.
        if (page && BkPageInfoGet(page, &info) && info.def) {
            if (info.def->fileId) {
                uint32_t held = 0;
                FrameSendMsg(FrameGetParent(m_frameId), BK_SLOT_MSG_ITEM, (void *)(uintptr_t)page, &held);
                // Dim needs both to be missing: a page not in the book with no held item is
                // dimmed, and the same page with a held item is bright.
                m_dim = !info.present && !held;
                // The first value selects the loader in the picture control: 0 takes the interface
                // texture of a composite file, 1 reads the file as a picture.
                msg = { (info.def->value & BOOK_PAGE_COMPOSITE) ? 0u : 1u, info.def->fileId, BK_PICTURE_ICON,
                        m_dim ? 1u : 0u };
                m_picture = true;
            }
            else {
                LogMsg(2, "Book: page %u of book %u has no picture for its slot", page, BkContextGet().book);
            }
        }
        // Sent for an empty slot as well, since this is what removes the previous page's picture.
        FrameSendMsg(picture, BK_PICTURE_MSG_SET, &msg, nullptr);
        // The half opacity comes on top of the dim flag, which already makes the picture control
        // grey the colours.
        FrameSetOpacity(picture, m_picture && m_dim ? SLOT_DIM_OPACITY : 1.0f);
    }

    // The page last shown; it goes out with each item request and with the drop notify.
    uint32_t    m_page = 0;
    // The item found at the press, 0 when there is nothing to drag. It is kept until the drag
    // starts, hence the second validation there.
    uint32_t    m_item = 0;
    FramePointF m_press = { 0, 0 };
    bool        m_pressed = false;
    bool        m_dragging = false;
    bool        m_picture = false;
    // Set only together with m_picture, so an empty slot is never reported as dim.
    bool        m_dim = false;
};

} // namespace

uint32_t BkPageSlotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkPageSlot>(hdr, data, result);
}

//===========================================================================
// The scroll's contents
//===========================================================================
namespace {

const uint32_t TEXT_HINT          = 72194;
const uint32_t TEXT_HELD          = 77603;
// Sent for a drop from the slot, with the slot's page as the value; the entries' notifies are
// passed on under their own ids.
const uint32_t CONTENTS_NOTIFY_PUT = 6;
const unsigned HEADING_STYLE      = 13;
const unsigned HINT_STYLE         = 12;
const uint32_t CONTENTS_INK       = 0xFF3C2C1C;
const float    ENTRY_ROW          = 30;
const float    GAP                = 8;

// Creates a text child in the scroll's ink colour. A null text is allowed: the heading starts that
// way and gets its words in Fill.
FrameId InkText (FrameId parent, uint32_t code, unsigned style, const CodedString * text) {
    const CtlTextCreateParam param = { text };
    const FrameId frame = FrameCreate(parent, 0, code, CtlTextProc, (void *)&param, nullptr);
    FrameSetTextStyle(frame, style);
    // The message takes the address of the colour, not the colour itself.
    FrameSendMsg(frame, CTLTEXT_MSG_COLOR, (void *)&CONTENTS_INK, nullptr);
    return frame;
}

// The text children and the slot live as long as the frame, while the entries are rebuilt by each
// accepted fill. Entry i has child code SCROLL_CONTENTS_CHILD_ENTRY + i and stands for m_pages[i];
// layout, notifies and cleanup all rely on that pairing.
class CBkScrollContents : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        InkText(m_frameId, SCROLL_CONTENTS_CHILD_HINT, HINT_STYLE, TextFromId(TEXT_HINT));
        FrameCreate(m_frameId, 0, SCROLL_CONTENTS_CHILD_SLOT, BkPageSlotProc, nullptr, nullptr);
        InkText(m_frameId, SCROLL_CONTENTS_CHILD_HEADING, HEADING_STYLE, nullptr);
        FrameShow(InkText(m_frameId, SCROLL_CONTENTS_CHILD_HELD, HINT_STYLE, TextFromId(TEXT_HELD)), false);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_CONTENTS_MSG_FILL:
                if (data)
                    Fill(*(const BkRangeMsg *)data);
                return 0;
            case BK_CONTENTS_MSG_COUNT:
                if (result)
                    *(uint32_t *)result = m_count;
                return 0;
            // The caller's buffer must have room for as many values as BK_CONTENTS_MSG_COUNT
            // reports; no size is passed to check against.
            case BK_CONTENTS_MSG_PAGES:
                if (result)
                    for (unsigned i = 0; i < m_count; ++i)
                        ((uint32_t *)result)[i] = m_pages[i];
                return 0;
            // Worked out afresh for each request, so the slot learns at the press that an item has
            // gone since the page was shown. The page sent along is not used.
            case BK_SLOT_MSG_ITEM:
                if (result)
                    *(uint32_t *)result = HeldItem();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == SCROLL_CONTENTS_CHILD_SLOT) {
            if (notify.notifyId == BK_SLOT_NOTIFY_DROPPED)
                FrameNotifyParent(m_frameId, CONTENTS_NOTIFY_PUT, notify.value1, 0);
            return;
        }
        // The subtraction is unsigned and wraps for codes below the first entry, so the test that
        // follows checks the code itself as well as the index.
        const uint32_t index = notify.childCode - SCROLL_CONTENTS_CHILD_ENTRY;
        if (notify.childCode < SCROLL_CONTENTS_CHILD_ENTRY || index >= m_count)
            return;
        // The parent is told the page, not the row: with m_pages holding 4 and 9, the second entry
        // reports 9.
        if (notify.notifyId == BK_ENTRY_NOTIFY_PUT || notify.notifyId == BK_ENTRY_NOTIFY_TURN)
            FrameNotifyParent(m_frameId, notify.notifyId, m_pages[index], 0);
    }
    // From the top: the heading beside the close button, the hint under the button, the
    // slot with the held item's text beside it, then a row per listed page.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const BkScrollTextRoom room = BkScrollTextRoomFor(m_frameId, layout.width, layout.height);
        const FrameRectF & m = room.margins;
        const FrameRectF & close = room.close;
        const float width = std::max(0.0f, layout.width - m.x0 - m.x1);
        const float headingHeight = FrameGetStyleTextHeight(HEADING_STYLE);
        const float line = FrameGetStyleTextHeight(HINT_STYLE);
        // Heights are measured from the bottom: top is the upper edge of the free space, and each
        // block is placed by its lower edge, top less its own height.
        float top = layout.height - m.y1;
        // The heading ends where the close button begins: with the button at 300, a left margin of
        // 40 and a width of 280 it gets 260. The clamp keeps it from going negative or past the
        // margin.
        FrameSetRect(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_HEADING), { m.x0, top - headingHeight },
            { std::clamp(close.x0 - m.x0, 0.0f, width), headingHeight });
        // Continues below whichever reaches lower, heading or button: top 400, heading 20 and
        // button edge 370 give min(380, 370) - 8 = 362.
        top = std::min(top - headingHeight, close.y0) - GAP;
        FrameSetRect(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_HINT), { m.x0, top - 2 * line },
            { width, 2 * line });
        top -= 2 * line + GAP;
        const float slot = BK_COLLECTION_SLOT;
        FrameSetRect(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_SLOT), { m.x0, top - slot }, { slot, slot });
        FrameSetRect(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_HELD), { m.x0 + slot + GAP, top - slot },
            { std::max(0.0f, width - slot - GAP), slot });
        top -= slot + GAP;
        // Rows stack downwards: from a top of 200 the first sits at 170, the second at 140.
        for (unsigned i = 0; i < m_count; ++i)
            FrameSetRect(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_ENTRY + i), { m.x0, top - (i + 1) * ENTRY_ROW },
                { width, ENTRY_ROW });
    }

private:
    // The dropped item while the player still holds it.
    uint32_t HeldItem () const {
        uint32_t dropped = 0;
        FrameSendMsg(FrameGetParent(m_frameId), BK_SCROLL_MSG_DROPPED, nullptr, &dropped);
        // The tests run in this order so that the inventory is looked up only for an item that
        // passed validation. An item moved to another inventory counts as not held.
        if (!dropped || !ItemCliHasPlayerInventory() || !ItemCliValidate(dropped)
            || ItemCliGetInventoryId(dropped) != ItemCliGetPlayerInventoryId())
            return 0;
        return dropped;
    }
    void Fill (const BkRangeMsg & range) {
        // The contents are whole by now: their background (a class below this one) draws
        // the scroll's paper and keeps its margins.
        FrameSendMsg(m_frameId, BK_PAGE_MSG_HALF, (void *)(uintptr_t)BK_HALF_RIGHT, nullptr);
        // An empty range keeps the entries, the slot and m_count as the last fill left them.
        if (range.first >= range.end) {
            LogMsg(2, "Book: contents range %u..%u is empty; ignored", range.first, range.end);
            return;
        }
        const BkContext & ctx = BkContextGet();
        // Asked once, so the page list and the texts below are based on the same answer.
        const uint32_t held = HeldItem();
        // Cuts the range to the book: 10..40 in a book of 24 pages becomes 10..24.
        const uint32_t first = std::min(range.first, ctx.pageCount), end = std::min(range.end, ctx.pageCount);
        // Must run before m_count changes, since the old count is the only record of which entry
        // children exist, and the new ones reuse their codes.
        for (unsigned i = 0; i < m_count; ++i)
            FrameDestroy(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_ENTRY + i));
        m_count = BkScrollContentsPages(ctx, held, first, end, m_pages);
        for (unsigned i = 0; i < m_count; ++i) {
            const FrameId entry = FrameCreate(m_frameId, 0, SCROLL_CONTENTS_CHILD_ENTRY + i, BkContentsEntryProc,
                nullptr, nullptr);
            FrameSendMsg(entry, BK_ENTRY_MSG_PAGE, (void *)(uintptr_t)m_pages[i], nullptr);
        }
        // The slot takes the last page of the list, 9 for a list of 4 and 9, or the first page of
        // the range when nothing is listed.
        const uint32_t slotPage = m_count ? m_pages[m_count - 1] : first;
        FrameSendMsg(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_SLOT), BK_SLOT_MSG_SHOW,
            (void *)(uintptr_t)slotPage, nullptr);
        // The hint until an item is dropped, then the title of the page it fits.
        const FrameId hint = FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_HINT);
        BkPageInfo info;
        // Null when nothing is held, the page's data is not found or it has no title to show. With
        // an item held, the hint is then hidden below rather than left with words that no longer
        // apply.
        const wchar_t * title = held && BkPageInfoGet(slotPage, &info) ? BkPageShownTitle(info) : nullptr;
        if (!held || title)
            CtlTextSetCodedText(hint, held ? title : TextFromId(TEXT_HINT));
        FrameShow(hint, !held || title);
        FrameShow(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_HELD), held != 0);
        // Until the book item's details are known the heading keeps the text it had.
        if (const CodedString * name = ItemCliIsDetailKnown(ctx.bookItem)
                ? ItemCliGetName(ctx.bookItem, ITEM_NAME_CACHED, 0) : nullptr)
            CtlTextSetCodedText(FrameGetChild(m_frameId, SCROLL_CONTENTS_CHILD_HEADING), name);
        // New entries have no place until OnLayout gives them one.
        FrameInvalidateLayout(m_frameId);
    }

    // Only the first m_count values are current; later ones may remain from a longer list.
    uint32_t m_pages[BOOK_PAGES_MAX] = {};
    unsigned m_count = 0;
};

} // namespace

uint32_t BkScrollContentsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The background proc is added beneath this class, and it is what takes the BK_PAGE_MSG_HALF
    // that Fill sends to its own frame.
    return UiCtlInstanceProc<CBkScrollContents, UiCtlBasePre<BkPageBackgroundProc>>(hdr, data, result);
}
