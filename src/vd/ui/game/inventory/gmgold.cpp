// The gold limits, the gold display and its coin handles (see gmgold.h).
#include "vd/ui/game/inventory/gmgold.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmodel.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/inventory/gminvlocal.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

// Computes how much gold may move each way between character and storage, and runs the display
// control with its draggable coin icons. CGold creates its texts and two CGoldHandle coins first,
// then shows the starting amount. Later amounts arrive by message and pass through Show, which
// writes the numbers, hides or shows the platinum parts, recolours and asks for a new layout.
// Arrange serves both measuring and layout, so the two agree on widths. A coin starts a drag by
// itself, and its drag-end record climbs through CGold to the display's parent.
uint32_t GmGoldGetDepositLimit () {
    if (!ItemCliHasPlayerInventory())
        return 0;
    const uint32_t stored = ItemCliGetStorageGold();
    // Returning before the subtraction keeps the unsigned difference from wrapping when storage is
    // at or over its cap. With 999,500 stored and 2,000 on hand the result is min(2,000, 500) =
    // 500.
    if (stored >= GM_GOLD_STORAGE_LIMIT)
        return 0;
    return std::min(ItemCliGetGold(), GM_GOLD_STORAGE_LIMIT - stored);
}

uint32_t GmGoldGetWithdrawLimit () {
    if (!ItemCliHasPlayerInventory())
        return 0;
    const uint32_t carried = ItemCliGetGold();
    // The same guard for the carried amount: at 100,000 or more nothing fits, and the subtraction
    // below would wrap for larger amounts. With 99,000 carried and 5,000 stored the result is
    // 1,000.
    if (carried >= GM_GOLD_CARRY_LIMIT)
        return 0;
    return std::min(ItemCliGetStorageGold(), GM_GOLD_CARRY_LIMIT - carried);
}

namespace {

const uint32_t FILE_COIN_ART      = 122674;     // 64 x 32: platinum, gold
const uint32_t FILE_CURSOR_GRAB   = 134684;
const FramePointI GRAB_HOT_SPOT   = { 7, 14 };
const unsigned COIN_LAYER         = 5;
const unsigned TEXT_STYLE         = 16;
const TextId   TEXT_NUMBER        = 4;
const TextId   TEXT_TIP_GOLD      = 765;
const TextId   TEXT_TIP_PLAT      = 766;
const TextId   TEXT_SINGLE_LABEL  = 31685;
const float    TEXT_RAISE         = 1;
const uint32_t DRAG_COLOR         = 0xFFFFFFFF;

// One image list serves the coins created without a list of their own. It depends on the class
// messages that CGoldHandle::OnClassMsg hands to it.
UiArtClassImageList s_coins({ FILE_COIN_ART, GR_FORMAT_DXT5, 7, 410, { 32, 32 }, { 64, 32 }, 2 });

void SetTip (FrameId frame, TextId id) {
    const CodedString * text = TextFromId(id);
    // The size is in bytes and counts the terminating zero, hence the + 1 before the
    // multiplication.
    FrameSetTip(frame, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
}

//===========================================================================
// Coin handle
//===========================================================================
struct CoinCreate {
    uint32_t        image;
    // Null selects the shared s_coins list.
    HFrameImageList images;
};

// A coin icon that is also a drag source when its style names a kind of gold. It holds no amount:
// each check asks the item client for the current gold, and the gold messages only prompt it to
// update the cursor.
class CGoldHandle : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        s_coins.OnClassMsg(hdr);
        return FrameDefProc(hdr, data, result);
    }

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE: {
                // For a create message, data points to the create param, which is itself a
                // pointer, so two dereferences are needed to reach the CoinCreate.
                const CoinCreate * create = data ? *(const CoinCreate * const *)data : nullptr;
                ASSERT(create && "msg.createParam");
                m_image = create->image;
                m_images = create->images ? create->images : s_coins;
                // A kind of 0 marks a plain icon. It is disabled, and Draggable returns 0 for it,
                // so it neither shows the grab cursor nor starts a drag.
                m_kind = DragKind(hdr.styles);
                if (!m_kind)
                    FrameEnable(m_frameId, false);
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
                UpdateCursor();
                break;
            }
            case FRAME_MSG_DESTROY:
                // The handle can be destroyed while a drag is still open, so the model is released
                // here as well as at the drag's end.
                CloseDragModel();
                break;
            case FRAME_MSG_RENDER: {
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                // The layers field is a bit mask. The coin is added only when bit 5, its own
                // layer, is being rendered.
                if (m_images && (render.layers & (1u << COIN_LAYER)))
                    FrameContentAddImage(m_frameId, m_images, m_image, render.frame, COIN_LAYER, nullptr);
                break;
            }
            case FRAME_MSG_BUTTON_DOWN:
                BeginDrag(*(const FrameMouseMsg *)data);
                return 0;
            case FRAME_MSG_MOUSE_OVER:
                return 0;
            case FRAME_MSG_DRAG_END:
                UpdateCursor();
                // The drag frame was given the model to draw, so it is destroyed before the
                // model's handle is closed.
                FrameDragDestroyFrame();
                CloseDragModel();
                // The drag-end record is passed on as value1 without being read here; what a drop
                // means is left to the receivers of the notification.
                FrameNotifyParent(m_frameId, GM_GOLD_NOTIFY_DRAGGED, (uintptr_t)data, 0);
                return 0;
            case FRAME_MSG_DRAG_MOVE:
                return 0;
            case UI_MSG_ITEM_GOLD:
            case UI_MSG_ITEM_STORAGE_GOLD:
                UpdateCursor();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // If both styles are set, gold on hand wins.
    static uint32_t DragKind (uint32_t styles) {
        if (styles & GM_GOLD_HANDLE_STYLE_ON_HAND)
            return GM_DRAG_KIND_GOLD;
        if (styles & GM_GOLD_HANDLE_STYLE_STORAGE)
            return GM_DRAG_KIND_GOLD_STORAGE;
        return 0;
    }
    // Returns the amount that could be dragged, which callers use as a yes or no. It is 0 for a
    // plain icon, without an inventory, and when the source holds no gold.
    uint32_t Draggable () const {
        if (!m_kind || !ItemCliHasPlayerInventory())
            return 0;
        return m_kind == GM_DRAG_KIND_GOLD ? ItemCliGetGold() : ItemCliGetStorageGold();
    }
    // The grab cursor appears only while there is gold to drag, so this must run again whenever
    // the gold changes.
    void UpdateCursor () {
        if (Draggable()) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(FILE_CURSOR_GRAB, path);
            FrameSetCursorFile(m_frameId, path, GRAB_HOT_SPOT);
        }
        else
            FrameClearCursor(m_frameId);
    }
    void CloseDragModel () {
        if (m_dragModel)
            HandleClose((HHandle)m_dragModel);
        // Clearing the field makes a second call do nothing and lets BeginDrag assert that no
        // earlier model is still open.
        m_dragModel = nullptr;
    }
    // Only button 0 starts a drag, and only with gold and an image list present. The model is made
    // first, then the drag frame that shows it, then the drag itself.
    void BeginDrag (const FrameMouseMsg & mouse) {
        if (mouse.button != 0 || !Draggable() || !m_images)
            return;
        ASSERT(!m_dragModel);
        const FramePointF grab = { mouse.x, mouse.y };
        // The dragged picture is 32 x 32 whatever size the coin was laid out at.
        m_dragModel = UiArtCreateDragModel(m_images, m_image, { GM_GOLD_COIN_MAX, GM_GOLD_COIN_MAX }, grab, 1,
            DRAG_COLOR);
        // The frame receives the address of m_dragModel, not the handle, so the field must be
        // filled before this call.
        FrameDragCreateFrame(0, CtlDragModelProc, &m_dragModel, { GM_GOLD_COIN_MAX, GM_GOLD_COIN_MAX }, { 0, 0 });
        // The drag carries a kind but no data and no amount. A target can tell gold on hand from
        // storage gold by the kind alone.
        FrameDragBegin(m_frameId, mouse.button, 0, m_kind, nullptr, 0);
    }

    HGrModel        m_dragModel = nullptr;
    uint32_t        m_image = 0;
    HFrameImageList m_images = nullptr;
    uint32_t        m_kind = 0;
};

//===========================================================================
// Gold display
//===========================================================================
class CGold : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                Create(hdr.styles);
                break;
            case FRAME_MSG_CHILD_NOTIFY: {
                const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
                // Only the drag notification of the two coins is relayed, with its value1
                // unchanged. Other child notifications end here.
                if ((notify.childCode == GM_GOLD_CHILD_GOLD_COIN || notify.childCode == GM_GOLD_CHILD_PLAT_COIN)
                    && notify.notifyId == GM_GOLD_NOTIFY_DRAGGED)
                    FrameNotifyParent(m_frameId, GM_GOLD_NOTIFY_DRAGGED, notify.value1, 0);
                return 0;
            }
            case FRAME_MSG_LAYOUT:
                Layout(hdr.styles, *(const FrameMsgLayout *)data);
                return 0;
            case FRAME_MSG_MEASURE: {
                // Measuring passes no layout, so Arrange only adds up sizes and moves no child.
                const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
                *measure.answer = Arrange(hdr.styles, measure.height, nullptr);
                return 0;
            }
            case GM_GOLD_MSG_SET_AMOUNT:
                Show((uint32_t)(uintptr_t)data);
                return 0;
            case UI_MSG_ITEM_GOLD:
            case UI_MSG_ITEM_STORAGE_GOLD: {
                const uint32_t * words = (const uint32_t *)data;
                // Each gold message belongs to one follow style. A display that follows that
                // source takes the new amount from the second word. Another display keeps its
                // amount, but if it shows affordability its colour may now be wrong and is worked
                // out again.
                const uint32_t follows = hdr.msgId == UI_MSG_ITEM_GOLD ? GM_GOLD_STYLE_ON_HAND : GM_GOLD_STYLE_STORAGE;
                if ((hdr.styles & follows) && words)
                    Show(words[1]);
                else if (m_affordability)
                    Recolor();
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    uint32_t m_amount = 0;

private:
    // Children must exist before Show runs, because Show looks them up by code to write their text
    // and visibility.
    void Create (uint32_t styles) {
        const bool onHand = (styles & GM_GOLD_STYLE_AFFORDABILITY) != 0;
        const bool withAccount = (styles & GM_GOLD_STYLE_AFFORDABILITY_WITH_ACCOUNT) != 0;
        // The two affordability styles pick different sums to compare against, so a display may
        // have only one of them.
        ASSERT(!(onHand && withAccount));
        m_affordability = onHand || withAccount;
        m_singleNumber = (styles & GM_GOLD_STYLE_SINGLE_NUMBER) != 0;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);

        Text(GM_GOLD_CHILD_GOLD_TEXT);
        Text(GM_GOLD_CHILD_PLAT_TEXT);
        if (m_singleNumber) {
            const FrameId label = Text(GM_GOLD_CHILD_LABEL);
            CtlTextSetCodedText(label, TextFromId(TEXT_SINGLE_LABEL));
        }

        // Stays 0 when dragging is off or the display follows no gold, which makes both coins
        // plain disabled icons.
        uint32_t handleStyles = 0;
        if (!(styles & GM_GOLD_STYLE_NO_DRAG)) {
            if (styles & GM_GOLD_STYLE_ON_HAND)
                handleStyles = GM_GOLD_HANDLE_STYLE_ON_HAND;
            else if (styles & GM_GOLD_STYLE_STORAGE)
                handleStyles = GM_GOLD_HANDLE_STYLE_STORAGE;
        }
        GmGoldCoinCreate(m_frameId, GM_GOLD_CHILD_GOLD_COIN, handleStyles, GM_GOLD_COIN_GOLD, TEXT_TIP_GOLD, nullptr);
        GmGoldCoinCreate(m_frameId, GM_GOLD_CHILD_PLAT_COIN, handleStyles, GM_GOLD_COIN_PLAT, TEXT_TIP_PLAT, nullptr);

        uint32_t amount = 0;
        if (styles & GM_GOLD_STYLE_ON_HAND) {
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
            amount = ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0;
        }
        else if (styles & GM_GOLD_STYLE_STORAGE) {
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
            amount = ItemCliHasPlayerInventory() ? ItemCliGetStorageGold() : 0;
        }
        // Affordability depends on the player's gold even when the shown amount is a fixed price,
        // so these messages are needed without a follow style too.
        if (onHand || withAccount)
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
        if (withAccount)
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
        // Must be set before Show, which calls Recolor, and Recolor reads it to decide whether
        // storage gold counts.
        m_withAccount = withAccount;
        // Forced because m_amount starts at 0: a starting amount of 0 would otherwise look
        // unchanged, leaving the texts empty and the platinum parts unhidden.
        Show(amount, true);
    }

    FrameId Text (uint32_t code) {
        const FrameId text = FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, code, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, TEXT_STYLE);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        uint32_t color = GM_GOLD_COLOR;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
        return text;
    }

    void Show (uint32_t amount, bool force = false) {
        if (amount == m_amount && !force)
            return;
        m_amount = amount;
        const FrameId goldText = FrameGetChild(m_frameId, GM_GOLD_CHILD_GOLD_TEXT);
        const FrameId platText = FrameGetChild(m_frameId, GM_GOLD_CHILD_PLAT_TEXT);
        const FrameId platCoin = FrameGetChild(m_frameId, GM_GOLD_CHILD_PLAT_COIN);
        bool platinum;
        if (m_singleNumber) {
            platinum = false;
            CtlTextSetCodedText(goldText, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, amount, 0));
        }
        else {
            // Platinum appears from 1,000 gold up, or for smaller amounts when the style asks for
            // it. 12,345 shows as 12 and 345; 999 shows as 999 alone, or as 0 and 999 with the
            // style.
            platinum = amount / GM_GOLD_PER_PLATINUM || FrameTestStyles(m_frameId, GM_GOLD_STYLE_SHOW_PLATINUM);
            CtlTextSetCodedText(goldText, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                amount % GM_GOLD_PER_PLATINUM, 0));
            CtlTextSetCodedText(platText, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                amount / GM_GOLD_PER_PLATINUM, 0));
        }
        FrameShow(platText, platinum);
        FrameShow(platCoin, platinum);
        if (m_affordability)
            Recolor();
        // New digits change the text widths, and hiding platinum removes two parts, so the old
        // positions no longer fit.
        FrameInvalidateLayout(m_frameId);
    }

    void Recolor () {
        ASSERT(m_affordability);
        uint32_t available = 0;
        if (ItemCliHasPlayerInventory()) {
            // The sum is taken in 64 bits and then capped, so two large amounts cannot wrap to a
            // small one. With a price of 500, 300 on hand and 150 in storage, 450 is short and the
            // text turns red; exactly 500 would be enough.
            const uint64_t total = (uint64_t)ItemCliGetGold() + (m_withAccount ? ItemCliGetStorageGold() : 0);
            available = (uint32_t)std::min<uint64_t>(total, 0xFFFFFFFF);
        }
        uint32_t color = available < m_amount ? GM_GOLD_COLOR_UNAFFORDABLE : GM_GOLD_COLOR;
        // The label exists only in single-number mode, so a missing child is skipped.
        for (uint32_t code : { GM_GOLD_CHILD_GOLD_TEXT, GM_GOLD_CHILD_PLAT_TEXT, GM_GOLD_CHILD_LABEL })
            if (const FrameId text = FrameGetChild(m_frameId, code))
                FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    }

    // The shown parts from left to right and their width; with rects, where each goes
    // in a display of that size.
    struct Part {
        uint32_t code;
        bool     coin;
        float    width;
        float    gapAfter;
    };
    FrameSizeF Arrange (uint32_t styles, float height, const FrameMsgLayout * layout) {
        // Coins shrink to fit a low display but never grow past 32: height 20 gives 20, height 50
        // gives 32. A height of 0 or less counts as unlimited and also gives 32.
        const float coin = height > 0 ? std::min(height, GM_GOLD_COIN_MAX) : GM_GOLD_COIN_MAX;
        Part parts[6];
        unsigned count = 0;
        float textHeight = 0;
        // Hidden or missing children take no space, so Show must have set the visibility of the
        // platinum parts first.
        auto add = [&](uint32_t code, bool isCoin, float gapAfter) {
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                return;
            float width = coin;
            if (!isCoin) {
                FrameSizeF size = { 0, 0 };
                FrameMeasure(child, &size, { 0, 0 });
                width = size.w;
                textHeight = std::max(textHeight, size.h);
            }
            parts[count++] = { code, isCoin, width, gapAfter };
        };
        // The order of these calls is the order on screen. At most five parts are added, within
        // the array's six.
        add(GM_GOLD_CHILD_PLAT_TEXT, false, 0);
        add(GM_GOLD_CHILD_PLAT_COIN, true, GM_GOLD_GAP);
        add(GM_GOLD_CHILD_GOLD_TEXT, false, 0);
        add(GM_GOLD_CHILD_GOLD_COIN, true, 0);
        add(GM_GOLD_CHILD_LABEL, false, 0);
        float total = 0;
        // A gap counts only between two parts, so the last part's gap is left out. Widths 10, 32,
        // 24 and 32 with the gap of 4 after the platinum coin make 102.
        for (unsigned i = 0; i < count; ++i)
            total += parts[i].width + (i + 1 < count ? parts[i].gapAfter : 0);
        if (layout) {
            // Parts are right-aligned unless the style says left. With a total of 102 in a width
            // of 150 they start at 48; if the total exceeds the width, the start is negative and
            // the left end runs out of the frame.
            float x = (styles & GM_GOLD_STYLE_ALIGN_LEFT) ? 0 : layout->width - total;
            const float y = (layout->height - coin) / 2;
            for (unsigned i = 0; i < count; ++i) {
                const FrameId child = FrameGetChild(m_frameId, parts[i].code);
                if (parts[i].coin)
                    FrameSetRect(child, { x, y }, { coin, coin });
                else
                    FrameSetRect(child, { x, y + TEXT_RAISE }, { parts[i].width, coin });
                x += parts[i].width + parts[i].gapAfter;
            }
        }
        // The height covers the taller of coin and text, since a text may need more room than a
        // shrunken coin.
        return { total, std::max(coin, textHeight) };
    }
    void Layout (uint32_t styles, const FrameMsgLayout & layout) {
        Arrange(styles, layout.height, &layout);
    }

    bool m_affordability = false;
    bool m_withAccount = false;
    bool m_singleNumber = false;
};

} // namespace

uint32_t GmGoldProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGold>(hdr, data, result);
}

uint32_t GmGoldHandleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGoldHandle, UiCtlClassMsgPre<CGoldHandle>>(hdr, data, result);
}

FrameId GmGoldCoinCreate (FrameId parent, uint32_t childCode, uint32_t handleStyles, uint32_t image, TextId tip,
        const wchar_t name[]) {
    // The record lives on this stack frame. The handle copies both fields while handling its
    // create message and keeps no pointer to the record.
    const CoinCreate create = { image, nullptr };
    const FrameId coin = FrameCreate(parent, handleStyles, childCode, GmGoldHandleProc, (void *)&create, name);
    SetTip(coin, tip);
    return coin;
}
