// The page collection: a dialog with a slot per page, three to a row, that takes the
// collection's page items dropped on it (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include "engine/frame/frameservice.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmagentdoll.h"

// Shows the open book's pages as a grid of slots inside a dialog, and turns a fitting page item
// dropped on it into a put notification for the parent. No book state is kept here: the fill, the
// layout and the drop test each read the shared context, so it has to be up to date before an
// open, reload or refresh message arrives. Those messages run one fill that matches the slots to
// the page count, and the layout passes it requests then size the grid and place each slot by its
// page number.
FramePointF BkCollectionSlotAt (uint32_t page, float gridHeight) {
    // Page 0 shares the first slot, as subtracting 1 from it would wrap round to a huge index.
    const uint32_t index = page ? page - 1 : 0;
    const float column = (float)(index % BK_COLLECTION_COLUMNS), row = (float)(index / BK_COLLECTION_COLUMNS);
    // Heights count up from the bottom edge, so the first row is one slot below the top. In a grid
    // 192 high, page 5 has index 4, column 1 and row 1, which puts it at (64, 64).
    return { column * BK_COLLECTION_SLOT, gridHeight - (row + 1) * BK_COLLECTION_SLOT };
}

namespace {

const uint32_t DROP_ACCEPTED    = 3;
const uint32_t CHILD_PICTURE    = 0;
const uint32_t DIALOG_FLAGS     = UI_CTLDLG_CLOSE | UI_CTLDLG_TITLE;
const FrameSizeF COLLECTION_SIZE = { 256, 256 };
// The 256 x 512 picture drawn at half its size behind the grid.
const FrameSizeF PICTURE_ART    = { 256, 512 };
const float    PICTURE_SCALE    = 0.5f;

// The grid: a slot per page, whose questions for an item it leaves unanswered (the
// collection's slots stand for no item to drag).
class CBkGrid : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == BK_SLOT_MSG_ITEM) {
            // The 0 is written out so that the asking slot reads "no item" whatever its variable
            // held before.
            if (result)
                *(uint32_t *)result = 0;
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // A slot's child id is its page number. The loop tries each possible id and skips those
        // without a slot, so it needs no page count.
        for (uint32_t page = 1; page < BOOK_PAGES_MAX; ++page)
            if (const FrameId slot = FrameGetChild(m_frameId, page))
                FrameSetRect(slot, BkCollectionSlotAt(page, layout.height), { BK_COLLECTION_SLOT, BK_COLLECTION_SLOT });
    }
};

uint32_t BkGridProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkGrid>(hdr, data, result);
}

class CBkCollection : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameAddClass(m_frameId, UiCtlDlgProc, DIALOG_FLAGS);
        // The collection has no art set of its own: its picture is a picture control's,
        // the whole of art 0's file.
        const FrameId picture = FrameCreate(m_frameId, 0, CHILD_PICTURE, BkPictureProc, nullptr, nullptr);
        // BkArtGet reads the constant file table, so the file id is available even when no art set
        // is loaded.
        const BkPictureMsg whole = { 1, BkArtGet(BK_ART_SCROLL_PAGE).fileId, BK_PICTURE_ICON, 0 };
        FrameSendMsg(picture, BK_PICTURE_MSG_SET, (void *)&whole, nullptr);
        FrameCreate(m_frameId, 0, BK_COLLECTION_CHILD_GRID, BkGridProc, nullptr, nullptr);
        FrameSetDragTarget(m_frameId, true);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_BOOK_MSG_OPEN:
            case BK_BOOK_MSG_RELOAD:
            case BK_BOOK_MSG_REFRESH:
                // One path serves all three, because Fill corrects the slots that are there
                // instead of building them anew.
                Fill();
                return 0;
            case FRAME_MSG_DROP_QUERY:
            case FRAME_MSG_DROP:
                // A query and a drop run the same test; the flag lets only the real drop notify
                // the parent.
                if (data)
                    Drop(*(const FrameDragMsg *)data, hdr.msgId == FRAME_MSG_DROP);
                return 0;
            case BK_COLLECTION_MSG_PROBE:
                if (result)
                    Probe((BkCollectionProbe *)result);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCloseQuery (void * result) override {
        // The window closes, and this frame with it.
        if (result)
            *(uint32_t *)result = 1;
        FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
    }
    void OnMeasure (void * data) override {
        BkMeasureAnswer(data, COLLECTION_SIZE);
    }
    // The picture in the middle and the grid, three slots wide, at the top of the client
    // area, both centred.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameSizeF picture = { PICTURE_ART.w * PICTURE_SCALE, PICTURE_ART.h * PICTURE_SCALE };
        FrameSetRect(FrameGetChild(m_frameId, CHILD_PICTURE),
            { (layout.width - picture.w) / 2, (layout.height - picture.h) / 2 }, picture);
        // The count includes the contents as page 0, which gets no slot. The test keeps a reset
        // context, with a count of 0, from wrapping.
        const uint32_t pages = BkContextGet().pageCount ? BkContextGet().pageCount - 1 : 0;
        // Rounds up so that a part-filled row counts: 7 pages give (7 + 2) / 3 = 3 rows, and 6
        // pages give 2.
        const uint32_t rows = (pages + BK_COLLECTION_COLUMNS - 1) / BK_COLLECTION_COLUMNS;
        const FrameSizeF grid = { BK_COLLECTION_COLUMNS * BK_COLLECTION_SLOT, rows * BK_COLLECTION_SLOT };
        // A grid taller than the client area starts at 0 rather than below the lower edge.
        FrameSetRect(FrameGetChild(m_frameId, BK_COLLECTION_CHILD_GRID),
            { (layout.width - grid.w) / 2, std::max(0.0f, layout.height - grid.h) }, grid);
    }

private:
    // Brings the title and the slots in line with the shared context. Surplus slots are destroyed,
    // absent ones created and the others reused, and each remaining slot is told its page again so
    // that it can show the present state.
    void Fill () {
        const BkContext & ctx = BkContextGet();
        // Until the item's details are known the title stays as it was.
        if (const CodedString * name = ItemCliIsDetailKnown(ctx.bookItem)
                ? ItemCliGetName(ctx.bookItem, ITEM_NAME_CACHED, 0) : nullptr)
            FrameSetTitle(m_frameId, name);
        const FrameId grid = FrameGetChild(m_frameId, BK_COLLECTION_CHILD_GRID);
        // The loop runs to the fixed maximum and not to the page count, so that slots left over
        // from a longer book are found and destroyed.
        for (uint32_t page = 1; page < BOOK_PAGES_MAX; ++page) {
            FrameId slot = FrameGetChild(grid, page);
            if (page >= ctx.pageCount) {
                if (slot)
                    FrameDestroy(slot);
                continue;
            }
            if (!slot)
                slot = FrameCreate(grid, 0, page, BkPageSlotProc, nullptr, nullptr);
            FrameSendMsg(slot, BK_SLOT_MSG_SHOW, (void *)(uintptr_t)page, nullptr);
        }
        // Both layouts are needed. The dialog's sets the grid's height from the page count, but
        // going from 7 to 8 pages keeps three rows, so the grid must also be told to place its new
        // slot.
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateLayout(grid);
    }
    // A page item of this book whose page is not in it.
    void Drop (const FrameDragMsg & drag, bool drop) {
        const BkContext & ctx = BkContextGet();
        // The drag's data is read as an item id only for an item drag; anything else becomes item
        // 0 and is refused below.
        const uint32_t item = drag.value == GM_DRAG_KIND_ITEM && drag.data ? *(const uint32_t *)drag.data : 0;
        const uint32_t page = item ? BkPageOfItem(ctx, item) : 0;
        // Page 0 means the item fills no page of this book, and a page already present is not
        // taken twice.
        const bool fits = page && !BkPagePresent(ctx, page);
        if (drag.answer)
            *(uint32_t *)drag.answer = fits ? DROP_ACCEPTED : 0;
        // The mask is not changed here. The parent gets the page number, and the slots are
        // refreshed by a later message that runs Fill.
        if (drop && fits)
            FrameNotifyParent(m_frameId, BK_NOTIFY_PUT, page, 0);
    }
    void Probe (BkCollectionProbe * probe) {
        *probe = {};
        const FrameId grid = FrameGetChild(m_frameId, BK_COLLECTION_CHILD_GRID);
        for (uint32_t page = 1; page < BOOK_PAGES_MAX; ++page) {
            const FrameId slot = FrameGetChild(grid, page);
            if (!slot)
                continue;
            // Entries are packed in page order, so an entry's index is not its page number once a
            // slot is absent. At most 31 slots are visited, which fits the arrays of 32.
            probe->pages[probe->count] = page;
            FrameGetRects(slot, &probe->at[probe->count], nullptr, nullptr, nullptr);
            ++probe->count;
        }
    }
};

} // namespace

uint32_t BkCollectionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkCollection>(hdr, data, result);
}
