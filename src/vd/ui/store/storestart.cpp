// The start page with its banner and rows of product tiles, the product tile and the
// category list of the browsing page.
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/conststore.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/store/storefile.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/uismooth.h"

namespace {

//===========================================================================
// Tables
//===========================================================================
const uint32_t s_fullStartList[] = {
    67, 63, 64, 0, 1, 2, 3, 4, 5, 31, 32, 33, 34, 35, 36, 65, 7, 8, 9, 10, 11, 12, 66, 14, 16, 17, 18,
};

// The featured list's slots by the first store flag set.
struct FeaturedRow {
    uint32_t flag;
    // A row with fewer products is padded with STORE_INDEX_NONE, which StoreStartListFill skips.
    uint32_t slots[STORE_FEATURED_SLOTS];
};
// Order decides when several flags are set: 0x3000 matches both the second and the third row, and
// the second wins.
const FeaturedRow s_featured[] = {
    { 0x800,   { 87, 49, 50, 51, 52, 53 } },
    { 0x1000,  { 70, 79, 98, STORE_INDEX_NONE, STORE_INDEX_NONE, STORE_INDEX_NONE } },
    { 0x2000,  { 19, 61, 87, 89, 58, 49 } },
    { 0x4000,  { 59, 58, 87, 89, 61, 19 } },
    { 0x10000, { 19, 87, 88, 89, 61, 58 } },
};
const uint32_t s_featuredDefault[STORE_FEATURED_SLOTS] = { 61, 58, 49, 87, 89, 19 };

// The banner's rules: a store flag, whether content bit 0x20000 must be clear, and the
// answer; the first rule that holds wins.
const uint64_t CONTENT_OWNS_17 = 0x20000;
struct BannerRule {
    uint32_t flag;
    // Makes the rule fail when the account's content has bit 0x20000; a later rule may still
    // answer for the same flag.
    bool     withoutContent;
    uint32_t answer;
};
// Flag 0x100 stands here twice to give it two ranks. With flags 0x180 and content bit 0x20000
// clear, the early rule answers 10; with the bit set, 0x80 comes first and the answer is 9.
const BannerRule s_bannerKinds[] = {
    { 0x4, false, 1 }, { 0x8, false, 4 }, { 0x20, false, 7 }, { 0x40, false, 8 }, { 0x40000, false, 20 },
    { 0x100, true, 10 }, { 0x80, false, 9 }, { 0x80000, false, 21 }, { 0x100, false, 10 }, { 0x200, false, 11 },
    { 0x400, false, 12 }, { 0x4000, false, 16 }, { 0x8000, false, 17 }, { 0x10000, false, 18 },
    { 0x20000, false, 19 },
};
// The same answer as flag 0x400 gives, so the fallback has art and a main text as well.
const uint32_t BANNER_KIND_NONE = 12;
// Flags without a row here have no product behind the banner. With 0x100 alone and content bit
// 0x20000 set no rule holds, and a press on the banner opens nothing.
const BannerRule s_bannerTargets[] = {
    { 0x20, false, 73 }, { 0x8, false, 61 }, { 0x40, false, 76 }, { 0x40000, false, 95 }, { 0x100, true, 17 },
    { 0x80, false, 79 }, { 0x80000, false, 98 }, { 0x200, false, 83 }, { 0x400, false, 87 }, { 0x20000, false, 92 },
};

// Tests the rules in table order and returns none when no rule holds. A flag matches when any of
// its bits is set, so the order of the tables is their priority.
uint32_t FirstRule (const BannerRule rules[], unsigned count, uint32_t flags, uint64_t content, uint32_t none) {
    for (unsigned i = 0; i < count; ++i)
        if ((flags & rules[i].flag) && !(rules[i].withoutContent && (content & CONTENT_OWNS_17)))
            return rules[i].answer;
    return none;
}

// Banner art by kind (kinds 5 and 10 share one, kind 3 has none).
uint32_t BannerArt (uint32_t kind) {
    const uint32_t KIND_NO_PICTURE = 3, KIND_SHARED = 10, KIND_SHARED_WITH = 5;
    // File id 0 is what CArtPicture takes as nothing to draw, so the child frame can be made all
    // the same.
    if (kind == KIND_NO_PICTURE)
        return 0;
    return STORE_ART_BANNER_FIRST + (kind == KIND_SHARED ? KIND_SHARED_WITH : kind);
}
const FrameSizeF BANNER_PICTURE = { 1024, 256 };

// Texts by kind: the second text and the main text (0 none).
struct BannerTexts {
    // 0 means that AddText makes no child at all, and the banner's layout then leaves no room for
    // it.
    TextId second, main;
};
// Indexed by kind, so a new kind needs its row at the matching place, and STORE_BANNER_KINDS must
// grow with it.
const BannerTexts s_bannerTexts[STORE_BANNER_KINDS] = {
    { 0, 0 }, { 78769, 78771 }, { 80948, 80949 }, { 78770, 78772 }, { 0, 88095 }, { 0, 88928 }, { 0, 89037 },
    { 0, 90035 }, { 0, 92286 }, { 0, 92295 }, { 93367, 92304 }, { 0, 93056 }, { 0, 94066 }, { 0, 94706 },
    { 0, 94706 }, { 0, 94706 }, { 94703, 94699 }, { 94704, 94699 }, { 94705, 94699 }, { 0, 96305 }, { 0, 97690 },
    { 0, 97841 },
};
const TextId   TEXT_BANNER_MORE    = 80950;
const uint32_t BANNER_TEXT_STYLES  = 0x4300;
const unsigned BANNER_TEXT_STYLE   = 9;
const unsigned BANNER_TEXT_STYLE_LARGE = 10;
const uint32_t COLOR_WHITE         = 0xFFFFFFFF;
const uint32_t COLOR_BANNER_GOLD   = 0xFFFFBA00;

// Start page.
const TextId   TEXT_START_TITLE    = 73491;
const TextId   TEXT_START_NOTICE   = 73493;
const TextId   TEXT_ROW_FULL       = 73494;
const TextId   TEXT_ROW_FEATURED   = 73495;
const TextId   TEXT_ROW_LINK       = 73492;
const unsigned START_TEXT_STYLE    = 9;
const unsigned HEADER_TEXT_STYLE   = 8;
const unsigned LINK_TEXT_STYLE     = 1;
const uint32_t EXTRA_DRAW_FLAGS    = 64;
const uint32_t VIEW_STYLES         = 0x20300;
const uint32_t ROW_STYLES          = 0x300;
const uint32_t LINK_STYLES         = 0x20300;
const uint32_t FULL_TILE_STYLES    = 0x6300;
const uint32_t FEATURED_TILE_STYLES = 0x2300;
const uint32_t STRIP_ART           = 296979;
const Coord2u  STRIP_ART_DIMS      = { 32, 32 };    // cells of 32 x 24
const float    STRIP_CELL_H        = 24;
const float    START_SMOOTH_S      = 1.0f;
const uint32_t START_CHILD_EXTRA   = 3;
const uint32_t HEADER_CHILD_LINK   = 0;
const uint32_t HEADER_CHILD_TEXT   = 1;

// Tile.
const uint32_t TILE_NAME_STYLES    = 0x4300;
const unsigned TILE_NAME_STYLE     = 1;
const uint32_t TILE_HIGHLIGHT_STYLES = 0x1380;
const Coord2u  TILE_MARK_DIMS      = { 16, 16 };
const float    TILE_STACKED_H      = 128;
const float    TILE_STACKED_LARGE_H = 200;

// Category list.
const float    LIST_SMOOTH_S       = 0.125f;
const float    LIST_OUT_AT         = 0.01f;
const float    LIST_X              = 10;
const TextId   s_categoryTitle[]   = { 32943, 32944 };
const uint32_t LIST_CHILD_VIEW     = 0;
const uint32_t LIST_HEADER_FADE_OUT = 2;
const float    LIST_HEADER_FADE_S  = 0.125f;
const uint32_t LIST_HEADER_MSG_SET = FRAME_MSG_EX;
const uint32_t LIST_HEADER_CHILD_MARK = 0;
const uint32_t LIST_HEADER_CHILD_TEXT = 1;
// Bounds the walk over item ids in CCategoryList, whose ids are store indices; a tile of index 100
// or more would not be reached by it.
const unsigned LIST_ITEM_IDS       = 100;


// A white marked-up text of a text style.
FrameId CreateMarkedText (FrameId parent, uint32_t styles, uint32_t code, TextId text, unsigned textStyle) {
    const FrameId frame = FrameCreate(parent, styles, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetTextStyle(frame, textStyle);
    CtlTextMlSetText(frame, TextFromId(text));
    // The colour is sent by address and so needs a variable, while the draw flags are sent as a
    // number inside the pointer.
    const uint32_t white = COLOR_WHITE;
    FrameSendMsg(frame, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&white, nullptr);
    FrameSendMsg(frame, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)EXTRA_DRAW_FLAGS, nullptr);
    return frame;
}

void PaintStrip (FrameId frame, const FrameRectF & rect) {
    // Uses 24 of the sheet's 32 rows and stretches them over the whole rect.
    StoreAddArt(frame, rect, STRIP_ART, STRIP_ART_DIMS, { 0, 0, STRIP_ART_DIMS.x, (unsigned)STRIP_CELL_H }, 0);
}

// The width a frame measures to, its height in *height.
float Measured (FrameId frame, float width, float * height) {
    const FrameSizeF size = StoreMeasure(frame, width);
    if (height)
        *height = size.h;
    return size.w;
}

//===========================================================================
// Start page
//===========================================================================
class CStartPage : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        m_extra.smoothTime = START_SMOOTH_S;
        CreateMarkedText(m_frameId, 0x300, STORE_START_CHILD_TITLE, TEXT_START_TITLE, START_TEXT_STYLE);
        const FrameId notice = CreateMarkedText(m_frameId, 0x300, STORE_START_CHILD_NOTICE, TEXT_START_NOTICE,
            START_TEXT_STYLE);
        // The added procedure paints the strip behind the text. The notice exists from the start
        // but hidden, and OnLayout gives it room only while it is shown.
        FrameAddClass(notice, StoreStartNoticeProc, 0);
        FrameShow(notice, false);
        const StoreShopCart * cart = StoreGetCart();
        // Without a cart no flag is set, and the banner falls back to BANNER_KIND_NONE.
        const uint32_t flags = cart ? cart->TestFlags(0xFFFFFFFF) : 0;
        const StoreBannerParam banner = { StoreBannerKind(flags, NetCliGetAccountContent(0)) };
        FrameCreate(m_frameId, 0x300, STORE_START_CHILD_BANNER, StoreBannerProc, (void *)&banner, nullptr);
        CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, STORE_START_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
        const FrameId rows = CtlViewGetPage(view);
        // The row kind serves both as item id and as create parameter. The loop needs the two
        // kinds to be neighbouring values.
        for (uint32_t kind = STORE_START_ROW_FULL; kind <= STORE_START_ROW_FEATURED; ++kind)
            CtlFrameListAddItem(rows, ROW_STYLES, kind, StoreStartRowProc, (void *)(uintptr_t)kind);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    // Answers a press on the banner, which CBanner::OnButtonDown reports as STORE_NOTIFY_DONE.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != STORE_START_CHILD_BANNER || notify.notifyId != STORE_NOTIFY_DONE)
            return;
        // The flags are read again at the press, so the target follows the store's present state
        // and not the one the banner was made with.
        const StoreShopCart * cart = StoreGetCart();
        const uint32_t flags = cart ? cart->TestFlags(0xFFFFFFFF) : 0;
        const uint32_t index = StoreBannerTarget(flags, NetCliGetAccountContent(0));
        if (index == STORE_INDEX_NONE)
            return;
        const uint32_t category = ConstStoreGetEntry(index).category;
        // The category goes out first and the product after it, in the order a press on a tile
        // uses.
        FrameBroadcastMsg(STORE_MSG_OPEN_CATEGORY, StoreMsgValue(category), nullptr);
        FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(index), nullptr);
    }
    void OnFrameTick (void * data) override {
        // Without the extra child there is nothing to ease, and the page is spared a new layout on
        // every tick.
        if (!FrameGetChild(m_frameId, START_CHILD_EXTRA) || !data)
            return;
        UiSmoothDamp(&m_extra, *(const float *)data);
        FrameInvalidateLayout(m_frameId);
    }
    // Stacks the children from the high end of y downwards, with top as the running edge, and
    // gives the view what is left. At height 600, margin 10 and a title 30 high, the title sits at
    // y 560 and top becomes 550; the 256-high banner then sits at 294, and top becomes 291 after
    // the gap of 3.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float margin = FrameGetTextHeight(m_frameId) * 0.5f;
        const float width = layout.width - 2 * margin;
        float top = layout.height - margin;
        float h = 0;
        const FrameId title = FrameGetChild(m_frameId, STORE_START_CHILD_TITLE);
        Measured(title, width, &h);
        FrameSetRect(title, { margin, top - h }, { width, h });
        top -= h + margin;
        const FrameId notice = FrameGetChild(m_frameId, STORE_START_CHILD_NOTICE);
        // A hidden notice takes neither height nor margin, so the banner moves up against the
        // title.
        if (notice && FrameIsShown(notice)) {
            Measured(notice, width, &h);
            FrameSetRect(notice, { margin, top - h }, { width, h });
            top -= h + margin;
        }
        const FrameId banner = FrameGetChild(m_frameId, STORE_START_CHILD_BANNER);
        Measured(banner, layout.width, &h);
        FrameSetRect(banner, { 0, top - h }, { layout.width, h });
        top -= h + 3;
        const FrameId extra = FrameGetChild(m_frameId, START_CHILD_EXTRA);
        if (extra) {
            Measured(extra, width, &h);
            // The extra frame keeps its full height but takes up just the eased share: at height
            // 80 and value 0.25, the view loses 20.
            const float shown = h * m_extra.value;
            FrameSetRect(extra, { margin, top - shown }, { width, h });
            top -= shown;
        }
        const FrameId view = FrameGetChild(m_frameId, STORE_START_CHILD_VIEW);
        // Clamped, as the children above may need more than the page has.
        const float viewH = top - margin > 0 ? top - margin : 0;
        FrameSetRect(view, { margin, margin }, { width, viewH });
    }

private:
    SmoothFollower m_extra = {};
};

//===========================================================================
// Start rows
//===========================================================================
void RowListLayout (TArray<FrameId> * items, const FrameMsgLayout & layout) {
    float x = 0;
    for (unsigned i = 0; i < items->Count(); ++i) {
        FrameSizeF size = {};
        FrameMeasure((*items)[i], &size, { 0, 0 });
        FrameSetRect((*items)[i], { x, layout.height - size.h }, size);
        x += size.w;
    }
}

// Must mirror RowListLayout: the widths add up and the tallest item gives the height. An empty
// list measures 0 by 0.
void RowListMeasure (TArray<FrameId> * items, const FrameMsgMeasure & measure) {
    float w = 0, h = 0;
    for (unsigned i = 0; i < items->Count(); ++i) {
        FrameSizeF size = {};
        FrameMeasure((*items)[i], &size, { 0, 0 });
        w += size.w;
        if (size.h > h)
            h = size.h;
    }
    measure.answer->w = w;
    measure.answer->h = h;
}

class CStartRow : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // data points at the parameter, which holds the kind itself rather than an address.
        m_kind = data ? (uint32_t)*(const uintptr_t *)data : STORE_START_ROW_FULL;
        FrameCreate(m_frameId, 0x300, STORE_START_ROW_CHILD_HEADER, StoreStartRowHeaderProc, (void *)(uintptr_t)m_kind,
            nullptr);
        const FrameId list = FrameCreate(m_frameId, 0x300, STORE_START_ROW_CHILD_LIST, CtlFrameListProc, nullptr,
            nullptr);
        // Both functions are set before the tiles are added, so the list lays them out in a line
        // from the first.
        FrameSendMsg(list, CTL_FLIST_MSG_LAYOUT_FUNC, (void *)RowListLayout, nullptr);
        FrameSendMsg(list, CTL_FLIST_MSG_MEASURE_FUNC, (void *)RowListMeasure, nullptr);
        StoreStartListFill(list, m_kind);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float h = 0;
        const FrameId header = FrameGetChild(m_frameId, STORE_START_ROW_CHILD_HEADER);
        Measured(header, layout.width, &h);
        FrameSetRect(header, { 0, layout.height - h }, { layout.width, h });
        const float rest = layout.height - h > 0 ? layout.height - h : 0;
        FrameSetRect(FrameGetChild(m_frameId, STORE_START_ROW_CHILD_LIST), { 0, 0 }, { layout.width, rest });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float headerH = 0, listH = 0;
        const float headerW = Measured(FrameGetChild(m_frameId, STORE_START_ROW_CHILD_HEADER), measure.width, &headerH);
        // Measured without a width limit, so a row can come out wider than its parent.
        const float listW = Measured(FrameGetChild(m_frameId, STORE_START_ROW_CHILD_LIST), 0, &listH);
        measure.answer->w = headerW > listW ? headerW : listW;
        measure.answer->h = headerH + listH;
    }

private:
    uint32_t m_kind = STORE_START_ROW_FULL;
};

class CStartRowHeader : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        m_kind = data ? (uint32_t)*(const uintptr_t *)data : STORE_START_ROW_FULL;
        const FrameId text = CreateMarkedText(m_frameId, 0x300, HEADER_CHILD_TEXT,
            m_kind == STORE_START_ROW_FULL ? TEXT_ROW_FULL : TEXT_ROW_FEATURED, HEADER_TEXT_STYLE);
        // The label gives up the mouse, so a press on it reaches the header's own OnButtonDown.
        // The link keeps its mouse and reports through OnChildNotify instead.
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        CreateMarkedText(m_frameId, LINK_STYLES, HEADER_CHILD_LINK, TEXT_ROW_LINK, LINK_TEXT_STYLE);
    }
    // Only button 0 opens the category; pressing the bare header or its label has the same effect
    // as using the link.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (mouse && mouse->button == 0)
            Open();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == HEADER_CHILD_LINK && notify.notifyId == STORE_NOTIFY_OTHER)
            Open();
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            PaintStrip(m_frameId, render.frame);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float margin = FrameGetTextHeight(m_frameId) * 0.5f;
        float h = 0;
        const FrameId link = FrameGetChild(m_frameId, HEADER_CHILD_LINK);
        const float linkW = Measured(link, 0, &h);
        FrameSetRect(link, { layout.width - linkW - margin, (layout.height - h) * 0.5f }, { linkW, h });
        const FrameId text = FrameGetChild(m_frameId, HEADER_CHILD_TEXT);
        const float textW = Measured(text, 0, &h);
        FrameSetRect(text, { margin, (layout.height - h) * 0.5f }, { textW, h });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float linkH = 0, textH = 0;
        const float linkW = Measured(FrameGetChild(m_frameId, HEADER_CHILD_LINK), 0, &linkH);
        const float textW = Measured(FrameGetChild(m_frameId, HEADER_CHILD_TEXT), 0, &textH);
        // Half a line at either end, as in OnLayout, plus half a line between text and link.
        measure.answer->w = linkW + textW + FrameGetTextHeight(m_frameId) * 1.5f;
        measure.answer->h = (linkH > textH ? linkH : textH) + FrameGetTextHeight(m_frameId) * 0.5f;
    }

private:
    void Open () {
        // The row's kind is sent as the category number, so the two sets of values must stay in
        // step.
        FrameBroadcastMsg(STORE_MSG_OPEN_CATEGORY, StoreMsgValue(m_kind), nullptr);
        StorePlayClickSound();
    }
    uint32_t m_kind = STORE_START_ROW_FULL;
};

//===========================================================================
// Banner
//===========================================================================
// An art file stretched over the frame (create param: the file id): the banner's
// pictures and the marks.
class CArtPicture : public UiCtlInstance {
public:
    // Handles its few messages itself and sends the others straight to FrameDefProc, past
    // UiCtlInstance::OnMsg, so overriding the usual On... methods here would have no effect.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                // The parameter carries the file id itself, squeezed into a pointer; data is the
                // address of that pointer.
                m_fileId = (uint32_t)(uintptr_t)(data ? *(void * const *)data : nullptr);
                return 0;
            case FRAME_MSG_DESTROY:
                return 0;
            case FRAME_MSG_RENDER:
                Render(*(const FrameRenderMsg *)data);
                return 0;
            default:
                return FrameDefProc(hdr, data, result);
        }
    }

private:
    void Render (const FrameRenderMsg & render) const {
        if (!(render.layers & 1) || !m_fileId)
            return;
        // The sheet size handed to StoreAddArt depends on the file: banner pictures are taken as
        // 1024 by 256. Art of another size needs its own case here.
        Coord2u dims = { 1024, 256 };
        if (m_fileId == STORE_ART_MARK)
            dims = TILE_MARK_DIMS;
        else if (m_fileId == STORE_ART_BANNER_SIDE)
            dims = { 64, 64 };
        StoreAddArt(m_frameId, render.frame, m_fileId, dims, 0);
    }

    uint32_t m_fileId = 0;
};

uint32_t ArtPictureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CArtPicture>(hdr, data, result);
}

class CBanner : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // Here the parameter really is an address, so data is a pointer to a pointer. Only the
        // kind is kept, because the struct is a local of the page's OnCreate.
        const StoreBannerParam * param = data ? *(const StoreBannerParam * const *)data : nullptr;
        // An unknown kind or a missing parameter becomes BANNER_KIND_NONE, which keeps the later
        // index into s_bannerTexts in range.
        m_kind = param && param->kind < STORE_BANNER_KINDS ? param->kind : BANNER_KIND_NONE;
        if (param && param->kind >= STORE_BANNER_KINDS)
            LogMsg(1, "Store: banner kind %u shown as %u", param->kind, m_kind);
        FrameCreate(m_frameId, 0, STORE_BANNER_CHILD_PICTURE, ArtPictureProc, (void *)(uintptr_t)BannerArt(m_kind),
            nullptr);
        FrameCreate(m_frameId, 0, STORE_BANNER_CHILD_LEFT, ArtPictureProc, (void *)(uintptr_t)STORE_ART_BANNER_SIDE,
            nullptr);
        FrameCreate(m_frameId, 0, STORE_BANNER_CHILD_RIGHT, ArtPictureProc, (void *)(uintptr_t)STORE_ART_BANNER_SIDE,
            nullptr);
        // The pictures ignore the mouse, so a press anywhere on them reaches the banner. The loop
        // needs the picture, left and right codes to be consecutive.
        for (uint32_t code = STORE_BANNER_CHILD_PICTURE; code <= STORE_BANNER_CHILD_RIGHT; ++code)
            if (const FrameId art = FrameGetChild(m_frameId, code))
                FrameSetMouseFlags(art, 0, FRAME_MOUSE_ALL);
        // Kind 0 is a picture with no texts over it.
        if (m_kind == 0)
            return;
        const BannerTexts & texts = s_bannerTexts[m_kind];
        const unsigned mainStyle = m_kind == 4 || m_kind == 10 ? BANNER_TEXT_STYLE_LARGE : BANNER_TEXT_STYLE;
        const uint32_t mainColor = m_kind >= 13 && m_kind <= 18 ? COLOR_BANNER_GOLD : COLOR_WHITE;
        AddText(STORE_BANNER_CHILD_MAIN, texts.main, mainStyle, mainColor);
        AddText(STORE_BANNER_CHILD_SECOND, texts.second, BANNER_TEXT_STYLE, COLOR_WHITE);
        if (m_kind == 2 || m_kind == 3) {
            const CtlBtnCreateParam more = { TextFromId(TEXT_BANNER_MORE) };
            FrameCreate(m_frameId, 0x300, STORE_BANNER_CHILD_MORE, UiCtlBtnProc, (void *)&more, nullptr);
        }
    }
    // Reports the press to the parent and leaves the choice of target to it;
    // CStartPage::OnChildNotify looks it up.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (mouse && mouse->button == 0) {
            FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, 0);
            StorePlayClickSound();
        }
    }
    // Places the picture, fills the sides, then stacks the texts downwards in the column for the
    // kind.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The picture is centred on the root's width, whatever the banner's own place.
        FrameSizeF root = {};
        FrameGetRootSize(&root);
        FramePointF origin = {};
        FrameMapPointBetween(&origin, m_frameId, { 0, 0 }, 0);
        // Subtracting the banner's own offset turns a root position into a local one. With a root
        // 1600 wide and the banner at 100, the picture starts at (1600 - 1024) / 2 - 100 = 188.
        const float px = (root.w - BANNER_PICTURE.w) * 0.5f - origin.x;
        const float pw = BANNER_PICTURE.w, ph = BANNER_PICTURE.h;
        FrameSetRect(FrameGetChild(m_frameId, STORE_BANNER_CHILD_PICTURE), { px, 0 }, { pw, ph });
        // The side art fills the gap before the picture. When the root is narrower than 1024, px
        // is negative and the width becomes 0.
        FrameSetRect(FrameGetChild(m_frameId, STORE_BANNER_CHILD_LEFT), { px < 0 ? px : 0, 0 },
            { px > 0 ? px : 0, ph });
        const float right = px + pw;
        // The gap after the picture: with px 188 and a banner 1400 wide it starts at 1212 and is
        // 188 wide.
        FrameSetRect(FrameGetChild(m_frameId, STORE_BANNER_CHILD_RIGHT), { right, 0 },
            { layout.width - right > 0 ? layout.width - right : 0, ph });

        const StoreBannerColumn column = StoreBannerGetColumn(m_kind);
        // Column edges are fractions of the picture, not of the banner, so the texts stay on the
        // same spot of the art at any window width.
        const float x0 = px + column.left * pw, x1 = px + column.right * pw;
        const float width = x1 - x0;
        const float line = FrameGetTextHeight(m_frameId);
        // The upper edge of the first text. 0.6 gives 153.6, and each text is hung below it by its
        // measured height.
        float top = column.top * ph;
        float h = 0;
        if (const FrameId main = FrameGetChild(m_frameId, STORE_BANNER_CHILD_MAIN)) {
            Measured(main, width, &h);
            FrameSetRect(main, { x0, top - h }, { width, h });
            top -= h;
        }
        if (const FrameId second = FrameGetChild(m_frameId, STORE_BANNER_CHILD_SECOND)) {
            // The gap to the second text is a line less 10: with a line of 24 it is 14.
            top -= line - 10;
            Measured(second, width, &h);
            FrameSetRect(second, { x0, top - h }, { width, h });
            top -= h;
        }
        if (const FrameId more = FrameGetChild(m_frameId, STORE_BANNER_CHILD_MORE)) {
            FrameSizeF size = {};
            FrameMeasure(more, &size, { 0, 0 });
            // Centred in the column, with its y two lines below the end of the texts.
            FrameSetRect(more, { x0 + (width - size.w) * 0.5f, top - 2 * line }, size);
        }
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        measure.answer->w = measure.width > 0 ? measure.width : BANNER_PICTURE.w;
        // Fixed by the picture; long texts do not make the banner grow.
        measure.answer->h = BANNER_PICTURE.h;
    }

private:
    void AddText (uint32_t code, TextId text, unsigned textStyle, uint32_t color) {
        if (!text)
            return;
        const CtlTextCreateParam param = { TextFromId(text) };
        const FrameId frame = FrameCreate(m_frameId, BANNER_TEXT_STYLES, code, CtlTextProc, (void *)&param, nullptr);
        FrameSetTextStyle(frame, textStyle);
        FrameSendMsg(frame, CTLTEXT_MSG_COLOR, &color, nullptr);
        // As with the pictures, a press on a text must reach the banner itself.
        FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
    }
    uint32_t m_kind = BANNER_KIND_NONE;
};

//===========================================================================
// Tile
//===========================================================================
class CTile : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_TILE_MSG_INDEX:
                if (result)
                    *(uint32_t *)result = m_index;
                return 0;
            // The select message is sent to single tiles and the featured one to all subscribers,
            // but both carry an index. A tile with another index drops its highlight, so the mark
            // moves without anyone remembering the former tile.
            case STORE_TILE_MSG_SELECT:
            case STORE_MSG_FEATURED:
                Highlight(StoreMsgValueOf(data) == m_index, hdr.styles);
                return 0;
            case STORE_MSG_FILE_READY:
                // The range test must come first, as an empty tile has no store entry to look up.
                // Other files' messages are ignored.
                if (m_index < STORE_INDICES && StoreMsgValueOf(data) == ConstStoreGetEntry(m_index).images[0])
                    ShowPicture();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        const uintptr_t index = data ? *(const uintptr_t *)data : STORE_INDEX_NONE;
        // The tile stays without children and m_index keeps STORE_INDEX_NONE; the later methods
        // test for that before they look up an entry.
        if (index >= STORE_INDICES) {
            LogMsg(1, "Store: tile of index %u left empty", (unsigned)index);
            return;
        }
        m_index = (uint32_t)index;
        const ConstStoreEntry & row = ConstStoreGetEntry(m_index);
        const CtlTextCreateParam name = { TextFromId(row.nameText) };
        const FrameId text = FrameCreate(m_frameId, TILE_NAME_STYLES, STORE_TILE_CHILD_NAME, CtlTextProc, (void *)&name,
            nullptr);
        FrameSetTextStyle(text, TILE_NAME_STYLE);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        if (!FrameTestStyles(m_frameId, STORE_TILE_STYLE_STACKED))
            FrameCreate(m_frameId, 0, STORE_TILE_CHILD_MARK, ArtPictureProc, (void *)(uintptr_t)STORE_ART_MARK,
                nullptr);
        const CtlImgCreateParam none = { nullptr };
        const FrameId picture = FrameCreate(m_frameId, 0x20, STORE_TILE_CHILD_PICTURE, CtlImgProc, (void *)&none,
            L"ImgItem");
        FrameAddClass(picture, StoreHighlightArtProc, 0);
        // The picture lights up under the mouse; a press on it is the tile's.
        FrameSetMouseFlags(picture, FRAME_MOUSE_HOVER, FRAME_MOUSE_ALL & ~FRAME_MOUSE_HOVER);
        FrameSubscribeMsg(m_frameId, STORE_MSG_FILE_READY);
        FrameSubscribeMsg(m_frameId, STORE_MSG_FEATURED);
        // Tried at once for a file that is already there. As the subscription stands by now, a
        // file that comes later is caught by STORE_MSG_FILE_READY.
        ShowPicture();
    }
    // Opens the product's category and then marks the product itself; an empty tile ignores the
    // press.
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (!mouse || mouse->button != 0 || m_index >= STORE_INDICES)
            return;
        FrameBroadcastMsg(STORE_MSG_OPEN_CATEGORY, StoreMsgValue(ConstStoreGetEntry(m_index).category), nullptr);
        FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(m_index), nullptr);
        StorePlayClickSound();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float m = FrameGetTextHeight(m_frameId) * 0.5f;
        const FrameId picture = FrameGetChild(m_frameId, STORE_TILE_CHILD_PICTURE);
        const FrameId name = FrameGetChild(m_frameId, STORE_TILE_CHILD_NAME);
        FrameSizeF size = PictureSize();
        float nameH = 0;
        // Stacked: the picture is centred at the high end with the name centred below it.
        // Otherwise the name stands beside the picture, centred on its height, and the mark runs
        // along y 0.
        if (FrameTestStyles(m_frameId, STORE_TILE_STYLE_STACKED)) {
            const float top = layout.height - m;
            FrameSetRect(picture, { (layout.width - size.w) * 0.5f, top - size.h }, size);
            const float nameW = Measured(name, layout.width - 2 * m, &nameH);
            FrameSetRect(name, { (layout.width - nameW) * 0.5f, top - size.h - m - nameH }, { nameW, nameH });
        }
        else {
            float markH = 0;
            if (const FrameId mark = FrameGetChild(m_frameId, STORE_TILE_CHILD_MARK)) {
                markH = (float)TILE_MARK_DIMS.y;
                FrameSetRect(mark, { 0, 0 }, { layout.width, markH });
            }
            const float top = layout.height - m;
            FrameSetRect(picture, { m, top - size.h }, size);
            const float nameX = m + size.w + m;
            // The name gets what remains after the picture and three margins: a tile 400 wide with
            // a 185 picture and margin 10 leaves it 185.
            const float nameW = Measured(name, layout.width - nameX - m, &nameH);
            FrameSetRect(name, { nameX, top - size.h * 0.5f - nameH * 0.5f }, { nameW, nameH });
            (void)markH;
        }
        // Covers the whole tile. A highlight made later gets its rect from the layout that
        // Highlight asks for.
        if (const FrameId highlight = FrameGetChild(m_frameId, STORE_TILE_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, { 0, 0 }, { layout.width, layout.height });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float m = FrameGetTextHeight(m_frameId) * 0.5f;
        const FrameSizeF size = PictureSize();
        float nameH = 0;
        const float nameW = Measured(FrameGetChild(m_frameId, STORE_TILE_CHILD_NAME), 0, &nameH);
        // Keeps the same two arrangements as OnLayout; a change in one has to be made in the
        // other.
        if (FrameTestStyles(m_frameId, STORE_TILE_STYLE_STACKED)) {
            measure.answer->w = (size.w > nameW ? size.w : nameW) + 2 * m;
            measure.answer->h = m + size.h + m + nameH;
        }
        else {
            measure.answer->w = m + size.w + m + nameW + m;
            measure.answer->h = m + (size.h > nameH ? size.h : nameH) + (float)TILE_MARK_DIMS.y;
        }
    }

private:
    FrameSizeF PictureSize () const {
        if (FrameTestStyles(m_frameId, STORE_TILE_STYLE_STACKED)) {
            const float h = FrameTestStyles(m_frameId, STORE_TILE_STYLE_LARGE) ? TILE_STACKED_LARGE_H : TILE_STACKED_H;
            const FrameSizeF full = m_index < STORE_INDICES ? StoreTilePictureSize(m_index) : FrameSizeF { 256, 256 };
            // Scaled to the fixed height with the proportions kept: 185 by 256 at height 128
            // becomes 92.5 by 128.
            return { full.w * h / full.h, h };
        }
        return m_index < STORE_INDICES ? StoreTilePictureSize(m_index) : FrameSizeF { 256, 256 };
    }
    // The first picture once the file is there; a picture that never comes leaves the
    // tile without one.
    void ShowPicture () {
        // Once pictured, further messages about the same file change nothing.
        if (m_index >= STORE_INDICES || m_pictured)
            return;
        const uint32_t fileId = ConstStoreGetEntry(m_index).images[0];
        if (!StoreFileIsReady(fileId))
            return;
        // Takes the outcome of setting the picture, so a failure leaves the tile open to another
        // try at the next message for this file.
        m_pictured = StoreSetPicture(FrameGetChild(m_frameId, STORE_TILE_CHILD_PICTURE), fileId,
            StoreTilePictureSize(m_index));
    }
    // Creates or destroys the highlight child. Stacked tiles get none, even when they are the one
    // selected.
    void Highlight (bool on, uint32_t styles) {
        const FrameId highlight = FrameGetChild(m_frameId, STORE_TILE_CHILD_HIGHLIGHT);
        if (on && !(styles & STORE_TILE_STYLE_STACKED)) {
            // A highlight already being destroyed can still be found by its code and must not
            // count as present, or the tile would lose its mark when selected again quickly.
            if (!highlight || FrameIsDestroying(highlight)) {
                const FrameId made = FrameCreate(m_frameId, TILE_HIGHLIGHT_STYLES, STORE_TILE_CHILD_HIGHLIGHT,
                    StoreHighlightArtProc, nullptr, nullptr);
                FrameSetLayer(made, 1);
            }
        }
        else if (highlight)
            FrameDestroy(highlight);
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_index = STORE_INDEX_NONE;
    bool     m_pictured = false;
};

//===========================================================================
// Category list
//===========================================================================
// The header of the list's view: a mark and the category's title.
class CListHeader : public UiCtlInstance {
public:
    // Takes one number for two uses: 0 and 1 choose a title and fade it in, 2 fades the present
    // title out.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != LIST_HEADER_MSG_SET)
            return UiCtlInstance::OnMsg(hdr, data, result);
        const uint32_t value = StoreMsgValueOf(data);
        const FrameId text = FrameGetChild(m_frameId, LIST_HEADER_CHILD_TEXT);
        if (value == LIST_HEADER_FADE_OUT)
            FrameFade(text, 1, 0, LIST_HEADER_FADE_S, 0);
        else {
            // Guards the two-entry title table; a value above 2 just fades the old title in again.
            if (value < 2)
                CtlTextSetCodedText(text, TextFromId(s_categoryTitle[value]));
            FrameFade(text, 0, 1, LIST_HEADER_FADE_S, 0);
        }
        return 0;
    }
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0, LIST_HEADER_CHILD_MARK, ArtPictureProc, (void *)(uintptr_t)STORE_ART_MARK, nullptr);
        const CtlTextCreateParam none = { nullptr };
        FrameCreate(m_frameId, 0x300, LIST_HEADER_CHILD_TEXT, CtlTextProc, (void *)&none, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float mark = (float)TILE_MARK_DIMS.x;
        FrameSetRect(FrameGetChild(m_frameId, LIST_HEADER_CHILD_MARK), { 0, (layout.height - mark) * 0.5f },
            { mark, mark });
        FrameSetRect(FrameGetChild(m_frameId, LIST_HEADER_CHILD_TEXT), { mark + 4, 0 },
            { layout.width - mark - 4 > 0 ? layout.width - mark - 4 : 0, layout.height });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float h = 0;
        const float w = Measured(FrameGetChild(m_frameId, LIST_HEADER_CHILD_TEXT), 0, &h);
        // The mark's width and the gap of 4 that OnLayout puts before the text.
        measure.answer->w = w + TILE_MARK_DIMS.x + 4;
        measure.answer->h = h > TILE_MARK_DIMS.y ? h : (float)TILE_MARK_DIMS.y;
    }
};

uint32_t ListHeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CListHeader>(hdr, data, result);
}

// Tiles in catalogue order: the rank of an index is its place in its category list.
uint32_t TileRank (FrameId tile) {
    uint32_t index = STORE_INDEX_NONE;
    FrameSendMsg(tile, STORE_TILE_MSG_INDEX, nullptr, &index);
    return index;
}

// Strictly less, so two tiles of equal rank are not before each other, as a sort function must
// hold.
bool TileBefore (FrameId a, FrameId b) {
    return TileRank(a) < TileRank(b);
}

// The messages the list acts on: FRAME_MSG_BEFORE_DRAW drives OnRenderElapsed, the others have a
// case in OnMsg. A new broadcast needs an entry in both places.
const uint32_t s_listSubscriptions[] = {
    FRAME_MSG_BEFORE_DRAW, UI_MSG_CAMPAIGN_MASKS_CHANGED, STORE_MSG_LINE_ADDED, STORE_MSG_CATEGORY, STORE_MSG_FEATURED,
    STORE_MSG_LINE_REMOVED, STORE_MSG_QUANTITY, STORE_MSG_REGION_DONE,
};

// Shows one category and swaps it out of sight. A change sets the follower's target to 0, the view
// slides out, OnRenderElapsed refills it once it is nearly gone and sets the target to 1, and the
// view slides back in.
class CCategoryList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_MSG_CATEGORY:
                SetCategory(StoreMsgValueOf(data));
                return 0;
            case STORE_MSG_FEATURED:
                // Only remembered here, since existing tiles hear the broadcast themselves. Tiles
                // made by a later category change missed it and are told in OnRenderElapsed.
                m_selected = StoreMsgValueOf(data);
                return 0;
            case UI_MSG_CAMPAIGN_MASKS_CHANGED:
            case STORE_MSG_LINE_ADDED:
            case STORE_MSG_LINE_REMOVED:
            case STORE_MSG_QUANTITY:
            case STORE_MSG_REGION_DONE:
                // Each of these messages leads to a fresh check of what the cart lists, within the
                // same category, so the scroll position is kept.
                Fill(true);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        m_follower.smoothTime = LIST_SMOOTH_S;
        CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, LIST_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
        const CtlViewChildParams header = { 0x300, ListHeaderProc, nullptr };
        CtlViewSetHeader(view, header);
        // Set before the first Fill, which sorts the tiles at its end.
        FrameSendMsg(CtlViewGetPage(view), CTL_FLIST_MSG_SORT_FUNC, (void *)TileBefore, nullptr);
        for (uint32_t msgId : s_listSubscriptions)
            FrameSubscribeMsg(m_frameId, msgId);
        uint32_t category = STORE_CATEGORY_NONE;
        // The list may be created after a category was chosen and so asks for it. With no answer
        // it stays at STORE_CATEGORY_NONE and out of view.
        FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, nullptr, &category);
        m_category = category < STORE_CATEGORY_NONE ? category : STORE_CATEGORY_NONE;
        if (m_category != STORE_CATEGORY_NONE) {
            // The follower's value is still 0, so the first category slides in as well.
            m_follower.target = 1;
            Fill(false);
        }
        Place();
    }
    void OnRenderElapsed (void * data) override {
        if (!data)
            return;
        UiSmoothDamp(&m_follower, ((const FrameMsgBeforeDraw *)data)->elapsed);
        // Swaps the content while the view is out. Without a category the target stays 0, and the
        // view waits there until SetCategory names one.
        if (m_follower.target == 0 && m_follower.value < LIST_OUT_AT && m_category != STORE_CATEGORY_NONE) {
            m_follower.target = 1;
            Fill(false);
            const FrameId list = List();
            // Fill uses the store index as item id, so counting through the ids finds the tiles;
            // ids without an item are skipped.
            for (uint32_t item = 0; item < LIST_ITEM_IDS; ++item)
                if (const FrameId tile = CtlFrameListGetItemFrameId(list, item))
                    FrameSendMsg(tile, STORE_TILE_MSG_SELECT, StoreMsgValue(m_selected), nullptr);
        }
        Place();
    }
    void OnLayout (void *) override { Place(); }

private:
    FrameId View () const { return FrameGetChild(m_frameId, LIST_CHILD_VIEW); }
    FrameId List () const { return CtlViewGetPage(View()); }
    // The view slides down out of the page as the follower falls to 0.
    void Place () {
        FrameSizeF screen = {}, own = {};
        FrameGetRootSize(&screen);
        FrameGetRects(m_frameId, nullptr, &own, nullptr, nullptr);
        const float w = own.w - LIST_X > 0 ? own.w - LIST_X : 0;
        // Value 1 puts the view at y 0 and value 0 a full screen height below: at height 1080, a
        // value of 0.25 gives -810.
        FrameSetRect(View(), { LIST_X, screen.h * m_follower.value - screen.h }, { w, own.h });
    }
    // Records the new category and starts the slide out; the tiles are not touched until the view
    // is gone.
    void SetCategory (uint32_t category) {
        if (category == m_category)
            return;
        m_category = category <= STORE_CATEGORY_NONE ? category : STORE_CATEGORY_NONE;
        // Already on its way out or waiting there: the newest category simply replaces the former
        // one, and the title is not faded twice.
        if (m_follower.target == 0)
            return;
        m_follower.target = 0;
        if (const FrameId header = CtlViewGetHeader(View()))
            FrameSendMsg(header, LIST_HEADER_MSG_SET, StoreMsgValue(LIST_HEADER_FADE_OUT), nullptr);
    }
    void Fill (bool keepScroll) {
        // With no category there is no slot range to look up, and the old tiles are left as they
        // are.
        if (m_category == STORE_CATEGORY_NONE)
            return;
        const FrameId view = View();
        CtlViewScrollData scroll = {};
        // Read before the tiles are removed, because the emptied list no longer has the length
        // this position refers to.
        if (keepScroll)
            CtlViewGetScrollRange(view, &scroll);
        const FrameId list = List();
        FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        if (!keepScroll)
            CtlViewSetVScrollPos(view, 0);
        // Without a cart the list stays empty, though the header still gets its title.
        if (const StoreShopCart * cart = StoreGetCart()) {
            uint32_t first = 0, last = 0;
            ConstStoreGetCategory(m_category, &first, &last);
            // last is included. Each slot leads to an entry id, and entries the cart does not list
            // get no tile.
            for (uint32_t slot = first; slot <= last; ++slot) {
                const uint32_t index = ConstStoreGetIndexed(slot).entryId;
                if (cart->IsListed(index))
                    CtlFrameListAddItem(list, 0x300, index, StoreTileProc, (void *)(uintptr_t)index);
            }
            CtlFrameListSort(list);
        }
        // Set back only after the new tiles are in, so the position applies to the refilled list.
        if (keepScroll)
            CtlViewSetVScrollPos(view, scroll.pos);
        if (const FrameId header = CtlViewGetHeader(view))
            FrameSendMsg(header, LIST_HEADER_MSG_SET, StoreMsgValue(m_category), nullptr);
    }

    SmoothFollower m_follower = {};
    uint32_t       m_category = STORE_CATEGORY_NONE;
    uint32_t       m_selected = STORE_INDEX_NONE;
};

} // namespace

//===========================================================================
// Shared
//===========================================================================
StoreShopCart * StoreGetCart () {
    StoreShopCart * cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

uint32_t StoreGetRegion () {
    return ConstStoreGetRegion(NetCliGetAccountTerritory(), TextGetLanguage());
}

// Region 0 fits every account. The index goes straight into the store table, so callers check its
// range first.
bool StoreInRegion (uint32_t index) {
    const uint32_t region = ConstStoreGetEntry(index).region;
    return !region || region == StoreGetRegion();
}

uint32_t StoreBannerKind (uint32_t storeFlags, uint64_t content) {
    return FirstRule(s_bannerKinds, ARRSIZE(s_bannerKinds), storeFlags, content, BANNER_KIND_NONE);
}

// Returns STORE_INDEX_NONE when no rule holds, which the start page takes as nothing to open.
uint32_t StoreBannerTarget (uint32_t storeFlags, uint64_t content) {
    return FirstRule(s_bannerTargets, ARRSIZE(s_bannerTargets), storeFlags, content, STORE_INDEX_NONE);
}

// Left edge, right edge and top as fractions of the banner picture, the top counted from y 0.
StoreBannerColumn StoreBannerGetColumn (uint32_t kind) {
    switch (kind) {
        case 1:
            return { 0.05f, 0.425f, 0.85f };
        case 2:
        case 3:
            return { 0.66667f, 0.95f, 0.6f };
        case 4:
            return { 0, 0.6f, 0.6f };
        case 5:
            return { 0.625f, 0.975f, 0.37f };
        case 6:
            return { 0.625f, 0.975f, 0.47f };
        case 10:
            // The right edge lies beyond the picture: the column runs from 419.84 to 1187.84, 768
            // wide, on a picture of 1024.
            return { 0.41f, 1.16f, 0.45f };
        case 13: case 14: case 15: case 16: case 17: case 18:
            return { 0.575f, 0.975f, 0.47f };
        default:
            return { 0.625f, 0.975f, 0.5f };
    }
}

// The first row whose flag is set wins, otherwise the default. Slots may hold STORE_INDEX_NONE, so
// check them before any look-up.
void StoreGetFeaturedSlots (uint32_t storeFlags, uint32_t slots[STORE_FEATURED_SLOTS]) {
    const uint32_t * chosen = s_featuredDefault;
    for (const FeaturedRow & row : s_featured)
        if (storeFlags & row.flag) {
            chosen = row.slots;
            break;
        }
    for (unsigned i = 0; i < STORE_FEATURED_SLOTS; ++i)
        slots[i] = chosen[i];
}

void StoreStartListFill (FrameId list, uint32_t kind) {
    // Cleared before the cart is asked for, so without a cart the row ends up empty rather than
    // out of date.
    FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    const StoreShopCart * cart = StoreGetCart();
    if (!cart)
        return;
    uint32_t featured[STORE_FEATURED_SLOTS];
    const uint32_t * indices = s_fullStartList;
    unsigned count = ARRSIZE(s_fullStartList);
    uint32_t styles = FULL_TILE_STYLES;
    if (kind == STORE_START_ROW_FEATURED) {
        // Copied into the local array, which indices then points to; neither outlives this call.
        StoreGetFeaturedSlots(cart->TestFlags(0xFFFFFFFF), featured);
        indices = featured;
        count = STORE_FEATURED_SLOTS;
        styles = FEATURED_TILE_STYLES;
    }
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t index = indices[i];
        // The range test comes first, as the region check reads the store table. It also drops the
        // padding: flag 0x1000 offers 70, 79 and 98 and so gives three tiles at most.
        if (index >= STORE_INDICES || !StoreInRegion(index) || !cart->IsListed(index))
            continue;
        // The item id is the place in the row, unlike in the category list, where it is the store
        // index.
        CtlFrameListAddItem(list, styles, i, StoreTileProc, (void *)(uintptr_t)index);
    }
}

// Single indices are settled before the general rule, so 54 and 56 keep their square size whatever
// their kind is. The others are 185 by 256 for indices 37 to 42 and for kinds 1 and 3, else 256
// square.
FrameSizeF StoreTilePictureSize (uint32_t index) {
    if (index == 54)
        return { 230, 230 };
    if (index == 56)
        return { 256, 256 };
    const uint32_t kind = ConstStoreGetEntry(index).kind;
    if ((index >= 37 && index <= 42) || kind == 1 || kind == 3)
        return { 185, 256 };
    return { 256, 256 };
}

//===========================================================================
// Procedures
//===========================================================================
uint32_t StoreStartPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStartPage>(hdr, data, result);
}

uint32_t StoreStartRowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStartRow>(hdr, data, result);
}

uint32_t StoreStartRowHeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStartRowHeader>(hdr, data, result);
}

// Added on the hidden notice: the strip art behind its text.
uint32_t StoreStartNoticeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            PaintStrip(hdr.frameId, render.frame);
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t StoreBannerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBanner>(hdr, data, result);
}

uint32_t StoreTileProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTile>(hdr, data, result);
}

uint32_t StoreCategoryListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCategoryList>(hdr, data, result);
}
