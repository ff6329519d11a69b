// The crafter page, its entries and the formula, element and skill-point controls (see
// vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include <algorithm>
#include <cwchar>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"
#include "vd/ui/uiart.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/uitip.h"

namespace {

// A component is {element, count per formula unit, two floats the client does not use};
// the row's count is the number of words its list holds.
const uint32_t WORDS_PER_COMPONENT = 4;
// Sizes the held array in Recompute and the number of element controls CFormula creates.
// VnCraftGetCost refuses a row with more components, so loops up to cost.components stay inside
// these bounds.
const unsigned COMPONENTS_MAX      = 4;
// The stat that holds the skill points available for crafting; changes to other stats are ignored
// by the entries.
const uint32_t STAT_UNSPENT        = 13;
// One past the last valid element. As the payload of VN_ITEM_MSG_ELEMENT it means that the element
// is not known, and an entry holding an item then recomputes whatever its formula uses.
const uint32_t ELEMENT_NONE        = ITEM_ELEMENTS;

// Multiplies in 64 bits and clamps, so a huge cost stays huge instead of wrapping to a small one:
// 0x10000 times 0x10000 gives 0xFFFFFFFF, not 0.
uint32_t SaturatedProduct (uint32_t a, uint32_t b) {
    const uint64_t product = (uint64_t)a * b;
    return product > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)product;
}

} // namespace

// Reads the cost of one formula unit from the constant table. The result is cleared first, but a
// bad element is found halfway through the copy and leaves it partly filled, so callers must not
// use it after false.
bool VnCraftGetCost (uint32_t formula, VnCraftCost * cost) {
    ASSERT(cost);
    *cost = {};
    if (formula >= ITEM_FORMULAS) {
        LogMsg(2, "Crafting: formula %u out of range", formula);
        return false;
    }
    const ConstItemFormula & row = ConstItemGetFormula(formula);
    const unsigned components = row.count / WORDS_PER_COMPONENT;
    // The list must divide into whole components: 8 words are two, while 6 leave a remainder of 2
    // and are refused. A null list is accepted only when there are no components.
    if (row.count % WORDS_PER_COMPONENT || components > COMPONENTS_MAX || (components && !row.list)) {
        LogMsg(2, "Crafting: formula %u has %u component words", formula, row.count);
        return false;
    }
    cost->gold = row.value1;
    cost->points = row.value2;
    cost->components = components;
    for (unsigned i = 0; i < components; ++i) {
        // Component i starts at word 4 * i, so component 1 has its element in word 4 and its count
        // in word 5.
        cost->element[i] = row.list[i * WORDS_PER_COMPONENT];
        cost->count[i] = row.list[i * WORDS_PER_COMPONENT + 1];
        // Craft uses the element as an array index without another check, so an out-of-range one
        // has to stop here.
        if (cost->element[i] >= ITEM_ELEMENTS) {
            LogMsg(2, "Crafting: formula %u names element %u", formula, cost->element[i]);
            return false;
        }
    }
    return true;
}

// Finds how many items the player can pay for by taking the smallest quotient over gold, points
// and each component. With 950 gold at 100 each, and 130 held of a material needing 10 times a
// multiplier of 2, the limits are 9 and 6, so the result is 6 before the cap by item flags. The
// held array must follow the order of the cost's components.
uint32_t VnCraftMaximum (const VnCraftCost & cost, uint32_t multiplier, uint32_t gold, uint32_t points,
        const uint32_t held[4], uint32_t itemFlags) {
    // Starts unlimited, so a cost of zero gold or points, which is skipped below, sets no limit
    // and avoids a division by zero.
    uint32_t maximum = 0xFFFFFFFFu;
    if (cost.gold)
        maximum = gold / cost.gold;
    if (cost.points)
        maximum = std::min(maximum, points / cost.points);
    for (unsigned i = 0; i < cost.components; ++i) {
        // The product is taken in 64 bits because two 32-bit factors can exceed 32 bits. A zero
        // product returns 0 at once, which also guards the division below.
        const uint64_t perItem = (uint64_t)cost.count[i] * multiplier;
        if (!perItem)
            return 0;
        // Holding less than one item's worth gives 0. The minimum can't exceed the 32-bit maximum
        // so far, so the cast back loses nothing.
        maximum = (uint32_t)std::min<uint64_t>(maximum, held[i] / perItem);
    }
    if (itemFlags & VN_ITEM_FLAG_SINGLE)
        return 1;
    return std::min(maximum, (itemFlags & VN_ITEM_FLAG_STACKABLE) ? VN_STACK_MAX : VN_SINGLE_MAX);
}

// Maps an element to its index in the image list. Elements 38 and 40 have their images swapped,
// the others use their own number, and an out-of-range element gives VN_ENUM_END, on which
// CElement hides its image.
uint32_t VnCraftElementImage (uint32_t element) {
    if (element == 38)
        return 40;
    if (element == 40)
        return 38;
    return element < ITEM_ELEMENTS ? element : VN_ENUM_END;
}

namespace {

// Shared by the three small controls, with a different payload for each: CElement takes a pointer
// to ElementSet, CFormula a pointer to FormulaSet, and CSkillPoint the number itself in place of
// the pointer.
const uint32_t MSG_SET = 70;
// The children of an element and of the skill points: the number, the icon beside it.
const uint32_t CHILD_NUMBER  = 0;
const uint32_t CHILD_ICON    = 1;
const uint32_t COLOR_HELD    = 0xFFFFEAB8;
const uint32_t COLOR_MISSING = 0xFFFC423B;
const uint32_t COLOR_POINTS_MISSING = 0xFFFF0000;
const uint32_t COLOR_POINTS  = 0xFFFFFFFF;
// Asks for a tip. CFormula hands this bit on to its element controls, which are the ones that
// build the text.
const uint32_t STYLE_TIPS    = 0x2000;
const TextId   TEXT_NO_NAME = 3, TEXT_NUMBER = 4, TEXT_HELD = 973, TEXT_MISSING = 974, TEXT_LABEL = 2506;
const TextId   TEXT_SKILL_POINTS = 69952;
const float    ICON_SIZE = 16;

// The size is passed in bytes and includes the terminator: with a two-byte wchar_t, 5 characters
// make 12 bytes.
void SetTipText (FrameId frame, const CodedString * coded) {
    FrameSetTip(frame, 0, UiTipProc, coded, (unsigned)((wcslen(coded) + 1) * sizeof(wchar_t)));
}

// Encodes the needed amount and the name as a label, then wraps that label in the held or the
// missing text. Needing 50 with 20 held reports 30 missing. Equal amounts count as held, so the
// subtraction is reached only when it can't wrap.
const CodedString * CostTip (uint32_t needed, const CodedString * name, uint32_t held) {
    TArray<wchar_t> label;
    TextEncodeToBufferV(&label, TEXT_LABEL, 1, needed, 10, name, 0);
    if (held < needed)
        return TextEncode(TEXT_MISSING, 10, label.Ptr(), 1, needed - held, 0);
    return TextEncode(TEXT_HELD, 10, label.Ptr(), 0);
}

//===========================================================================
// Element control: one material's image and the amount needed
//===========================================================================
struct ElementSet {
    // Both amounts are totals: needed already includes the multiplier and the number of items to
    // craft.
    uint32_t element, held, needed;
};

// Shows what it was last sent and stores none of it, so the sender must send again when the held
// total or the amount changes.
class CElement : public UiCtlInstance {
public:
    // The image list is shared by all controls of this class, so it follows the class messages
    // rather than the life of a single control.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        s_images.OnClassMsg(hdr);
        return 0;
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == MSG_SET && data) {
            Set(*(const ElementSet *)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        // Set tests this same style before it builds a tip, so tip options and tip text go
        // together.
        if (FrameTestStyles(m_frameId, STYLE_TIPS)) {
            FrameSetMouseFlags(m_frameId, 16, 0);
            FrameSetTipOptions(m_frameId, 10, 3, nullptr);
        }
        else
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // Without the detail style there is no number child, which is why layout, measuring and
        // Set each test for it.
        if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL))
            VnCreateText(m_frameId, 0x20300, CHILD_NUMBER, nullptr, nullptr);
        const FrameId image = FrameCreate(m_frameId, 0, CHILD_ICON, CtlImageListProc, nullptr, nullptr);
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        // Centres the icon vertically: a height of 24 puts it at 4.
        const float top = (layout->height - ICON_SIZE) / 2;
        FrameSetRect(FrameGetChild(m_frameId, CHILD_ICON), { layout->width - ICON_SIZE, top },
            { ICON_SIZE, ICON_SIZE });
        // The number gets what is left of the icon; the clamp keeps its width from going negative
        // when the control is narrower than 16.
        if (const FrameId number = FrameGetChild(m_frameId, CHILD_NUMBER))
            FrameSetRect(number, { 0, 0 }, { std::max(layout->width - ICON_SIZE, 0.0f), layout->height });
    }
    // A number measuring 20 by 12 gives 36 by 16. With no number child the answer is the bare
    // icon, 16 by 16.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
        FrameSizeF number = { 0, 0 };
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_NUMBER))
            FrameMeasure(text, &number, { 0, 0 });
        *measure->answer = { ICON_SIZE + number.w, std::max(ICON_SIZE, number.h) };
    }

private:
    // Updates image, number, colour and tip from one message. The number shows the amount needed,
    // while the held amount affects only the colour and the tip.
    void Set (const ElementSet & set) {
        const FrameId image = FrameGetChild(m_frameId, CHILD_ICON);
        const uint32_t index = VnCraftElementImage(set.element);
        if (index != VN_ENUM_END && s_images)
            CtlImageListSetImage(image, s_images, index);
        // An element without a valid image index hides the icon, so no earlier element's image
        // stays visible.
        FrameShow(image, index != VN_ENUM_END);
        if (const FrameId number = FrameGetChild(m_frameId, CHILD_NUMBER)) {
            CtlTextSetCodedText(number, TextEncode(TEXT_NUMBER, 1, set.needed, 0));
            // Holding exactly the needed amount counts as enough.
            uint32_t color = set.held >= set.needed ? COLOR_HELD : COLOR_MISSING;
            FrameSendMsg(number, CTLTEXT_MSG_COLOR, &color, nullptr);
        }
        if (FrameTestStyles(m_frameId, STYLE_TIPS)) {
            // The range test keeps an invalid element out of the name lookup; with no name, the
            // tip falls back to a substitute text.
            const CodedString * name = set.element < ITEM_ELEMENTS ? ItemCliGetElementText(set.element) : nullptr;
            SetTipText(m_frameId, CostTip(set.needed, name ? name : TextFromId(TEXT_NO_NAME), set.held));
        }
    }

    static UiArtClassImageList s_images;
};

// The elements: 16 x 16 images of art 128 x 128.
UiArtClassImageList CElement::s_images({ 143027, GR_FORMAT_DXT3, 7, 18, { 16, 16 }, { 128, 128 }, ITEM_ELEMENTS });

// UiCtlClassMsgPre is what connects OnClassMsg, and with it the shared image list, to this
// control.
uint32_t VnCraftElementProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CElement, UiCtlClassMsgPre<CElement>>(hdr, data, result);
}

//===========================================================================
// Formula control: one element control per component, right to left
//===========================================================================
struct FormulaSet {
    // The amount needed of a component is its count times multiplier times amount, where
    // multiplier is formula units per item and amount is items to craft.
    uint32_t formula, multiplier, amount;
};

// Looks up the formula again at each Set and keeps no copy, so the caller can pass a FormulaSet
// that lives on its stack.
class CFormula : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == MSG_SET && data) {
            Set(*(const FormulaSet *)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    // All the element controls are created up front with the component index as child code. Set
    // then only fills, shows or hides them, so it must not run before this loop.
    void OnCreate (void * data) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The number and tip styles of this control decide those of its children.
        const uint32_t styles = (FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) ? 0x1301 : 0x301)
            | (FrameTestStyles(m_frameId, STYLE_TIPS) ? STYLE_TIPS : 0);
        for (uint32_t i = 0; i < COMPONENTS_MAX; ++i)
            FrameCreate(m_frameId, styles, i, VnCraftElementProc, nullptr, nullptr);
        // The create data points to a pointer, and either level may be null; the control then
        // waits for its first MSG_SET.
        const FormulaSet * create = data ? *(const FormulaSet * const *)data : nullptr;
        if (create)
            Set(*create);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        // Places the children from the right edge inwards. In a width of 100, two shown elements
        // of width 36 land at 64 and 28, with component 0 rightmost.
        float right = layout->width;
        for (uint32_t i = 0; i < COMPONENTS_MAX; ++i) {
            const FrameId element = FrameGetChild(m_frameId, i);
            if (!FrameIsShown(element))
                continue;
            FrameSizeF size = { 0, 0 };
            FrameMeasure(element, &size, { 0, 0 });
            right -= size.w;
            FrameSetRect(element, { right, (layout->height - size.h) / 2 }, size);
        }
    }
    // Adds the widths and takes the largest height, so 36 by 16 and 40 by 18 give 76 by 18. Hidden
    // children are skipped as in OnLayout; the two must agree or the row would not fit its
    // measured size.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
        FrameSizeF total = { 0, 0 };
        for (uint32_t i = 0; i < COMPONENTS_MAX; ++i) {
            const FrameId element = FrameGetChild(m_frameId, i);
            if (!FrameIsShown(element))
                continue;
            FrameSizeF size = { 0, 0 };
            FrameMeasure(element, &size, { 0, 0 });
            total.w += size.w;
            total.h = std::max(total.h, size.h);
        }
        *measure->answer = total;
    }

private:
    // Spreads one formula over the element controls. A formula that VnCraftGetCost refuses hides
    // them all.
    void Set (const FormulaSet & set) {
        VnCraftCost cost;
        const bool known = VnCraftGetCost(set.formula, &cost);
        for (uint32_t i = 0; i < COMPONENTS_MAX; ++i) {
            const FrameId element = FrameGetChild(m_frameId, i);
            const bool shown = known && i < cost.components;
            if (shown) {
                // A count of 50 with multiplier 2 and amount 5 needs 500. The held total comes
                // from the element cache, which the page must have created by then.
                const ElementSet elementSet = { cost.element[i], VnElementCacheGetTotal(cost.element[i]),
                    SaturatedProduct(SaturatedProduct(cost.count[i], set.multiplier), set.amount) };
                FrameSendMsg(element, MSG_SET, (void *)&elementSet, nullptr);
            }
            FrameShow(element, shown);
        }
        // The number of shown elements and the width of their numbers may both have changed, so
        // positions are worked out again.
        FrameInvalidateLayout(m_frameId);
    }
};

uint32_t VnCraftFormulaProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFormula>(hdr, data, result);
}

//===========================================================================
// Skill point control
//===========================================================================
class CSkillPoint : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        s_icon.OnClassMsg(hdr);
        return 0;
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The data is the point count itself, so null is a valid zero here and must not be
        // filtered out as the other two controls do.
        if (hdr.msgId == MSG_SET) {
            Set((uint32_t)(uintptr_t)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0x300, CHILD_NUMBER, CtlTextMlProc, nullptr, nullptr);
        const FrameId icon = FrameCreate(m_frameId, 0, CHILD_ICON, CtlImageListProc, nullptr, nullptr);
        if (s_icon)
            CtlImageListSetImage(icon, s_icon, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, CHILD_ICON), { layout->width - ICON_SIZE,
            (layout->height - ICON_SIZE) / 2 },
            { ICON_SIZE, ICON_SIZE });
        FrameSetRect(FrameGetChild(m_frameId, CHILD_NUMBER), { 0, 0 }, { std::max(layout->width - ICON_SIZE, 0.0f),
            layout->height });
    }

private:
    void Set (uint32_t points) {
        const FrameId text = FrameGetChild(m_frameId, CHILD_NUMBER);
        CtlTextMlSetText(text, TextEncode(TEXT_NUMBER, 1, points, 0));
        const uint32_t held = CharCliStatGet(STAT_UNSPENT);
        // A cost equal to the unspent points is affordable and stays white.
        uint32_t color = points > held ? COLOR_POINTS_MISSING : COLOR_POINTS;
        FrameSendMsg(text, CTL_TEXTML_MSG_TEXT_COLOR, &color, nullptr);
        SetTipText(m_frameId, CostTip(points, TextFromId(TEXT_SKILL_POINTS), held));
    }

    static UiArtClassImageList s_icon;
};

UiArtClassImageList CSkillPoint::s_icon({ 329774, GR_FORMAT_DXT3, 7, 18, { 16, 16 }, { 16, 16 }, 1 });

uint32_t VnCraftSkillPointProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkillPoint, UiCtlClassMsgPre<CSkillPoint>>(hdr, data, result);
}

//===========================================================================
// Craft entry
//===========================================================================
const uint32_t ENTRY_CHILD_FORMULA  = 4;
const uint32_t ENTRY_CHILD_GOLD     = 5;
const uint32_t ENTRY_CHILD_QUANTITY = 6;
const uint32_t ENTRY_CHILD_POINTS   = 7;
const float    DETAIL_HEIGHT = 155, ENTRY_HEIGHT = 48, IMAGE_SIZE = 40, GAP = 4;

// An offered item's formula data, checked: false (logged) when it cannot be crafted.
bool ItemCost (uint32_t itemId, uint32_t * formula, uint32_t * multiplier, VnCraftCost * cost) {
    *formula = ItemCliGetFormula(itemId);
    *multiplier = ItemCliGetFormulaExtra(itemId);
    // ITEM_FORMULAS is the value for no formula at all; anything larger is refused by the range
    // check in VnCraftGetCost.
    if (*formula == ITEM_FORMULAS) {
        LogMsg(2, "Crafting: item %u has no formula; it cannot be crafted", itemId);
        return false;
    }
    if (!VnCraftGetCost(*formula, cost))
        return false;
    for (unsigned i = 0; i < cost->components; ++i) {
        // A zero count or multiplier would make a listed material free, so such an item is
        // refused. An item without components passes whatever its multiplier.
        if (!cost->count[i] || !*multiplier) {
            LogMsg(2, "Crafting: item %u needs 0 of element %u a unit; it cannot be crafted", itemId,
                cost->element[i]);
            return false;
        }
    }
    return true;
}

// Serves both as a row in the list and as the detail panel, told apart by IsDetail. Recompute is
// the centre: item, element, stat and gold changes lead to it, and it refreshes the maximum, the
// costs and the affordable state. The formula, multiplier and cost are valid only while
// m_craftable is true.
class CCraftItem : public VnItem {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE: {
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
                FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
                const bool detail = IsDetail();
                // A list row drops the detail bit, so its elements show icons without numbers; the
                // tip bit stays in both cases.
                FrameCreate(m_frameId, 0x3300 & (detail ? 0xFFFFFFFF : ~VN_ITEM_STYLE_DETAIL), ENTRY_CHILD_FORMULA,
                    VnCraftFormulaProc, nullptr, L"Formula");
                FrameCreate(m_frameId, 0x20300, ENTRY_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
                FrameCreate(m_frameId, 0x301, ENTRY_CHILD_POINTS, VnCraftSkillPointProc, nullptr, L"SkillPoint");
                // Only the detail has a quantity control. In a row the lookup of this child finds
                // nothing and the amount is taken as 1.
                if (detail)
                    FrameCreate(m_frameId, 0x301, ENTRY_CHILD_QUANTITY, VnQuantityProc, nullptr, L"QuantityEdit");
                BuildStandard(data);
                return 0;
            }
            case FRAME_MSG_CHILD_NOTIFY: {
                const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
                // A new amount changes the totals shown but not what the player can afford, so the
                // maximum is not worked out again.
                if (notify.childCode == ENTRY_CHILD_QUANTITY && notify.notifyId == VN_QTY_NOTIFY_AMOUNT && m_itemId)
                    ShowCosts((uint32_t)notify.value1);
                return 0;
            }
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout *)data);
                return 0;
            case FRAME_MSG_MEASURE: {
                const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
                *measure->answer = { measure->width, IsDetail() ? DETAIL_HEIGHT : ENTRY_HEIGHT };
                return 0;
            }
            // The page asks for this just before it sends a craft request; there must be an item
            // by then.
            case VN_ITEM_MSG_AMOUNT:
                ASSERT(m_itemId);
                return Amount();
            case VN_ITEM_MSG_ELEMENT: {
                const uint32_t element = (uint32_t)(uintptr_t)data;
                // Skips the work when the changed element isn't in this item's formula.
                if (m_itemId && (element == ELEMENT_NONE || UsesElement(element)))
                    Recompute(false);
                return 0;
            }
            case CHAR_UI_MSG_STAT:
                // The message carries the stat's index in the data pointer.
                if ((uint32_t)(uintptr_t)data == STAT_UNSPENT && m_itemId)
                    Recompute(false);
                return 0;
            case UI_MSG_ITEM_GOLD:
                // A list row does not react to gold; it takes in the new amount the next time
                // something else makes it recompute.
                if (IsDetail() && m_itemId)
                    Recompute(false);
                return 0;
            default:
                break;
        }
        return VnItem::OnMsg(hdr, data, result);
    }
    // The fresh flag is passed on so that the quantity returns to 1 and the affordable state is
    // reported even if unchanged.
    void RefreshDescription (bool fresh) override {
        VnItem::RefreshDescription(fresh);
        if (m_itemId)
            Recompute(fresh);
    }

private:
    const wchar_t * FormName () const override { return nullptr; }
    // An amount of 0 is raised to 1, so costs are never shown or requested for zero items.
    uint32_t Amount () const {
        const FrameId quantity = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY);
        return quantity ? std::max(CtlGetMsg70(quantity), 1u) : 1;
    }
    // The craftable test sits in the loop condition because the cost of a refused item may be
    // partly filled.
    bool UsesElement (uint32_t element) const {
        for (unsigned i = 0; m_craftable && i < m_cost.components; ++i)
            if (m_cost.element[i] == element)
                return true;
        return false;
    }
    // Works out whether and how often the item can be crafted, then updates the quantity control,
    // the costs and the affordable state in that order. An item that can't be crafted keeps a
    // maximum of 0 and so counts as unaffordable.
    void Recompute (bool fresh) {
        uint32_t maximum = 0;
        // The order of the tests matters: the formula is looked up only once the item is known.
        m_craftable = VnItemKnown(m_itemId) && ItemCost(m_itemId, &m_formula, &m_multiplier, &m_cost);
        if (m_craftable) {
            // Filled in component order, as VnCraftMaximum expects.
            uint32_t held[COMPONENTS_MAX] = {};
            for (unsigned i = 0; i < m_cost.components; ++i)
                held[i] = VnElementCacheGetTotal(m_cost.element[i]);
            const ItemData * data = ItemCliGetData(m_itemId);
            // Without a player inventory the gold counts as 0, and without item data no flags are
            // set, which leaves the VN_SINGLE_MAX cap.
            maximum = VnCraftMaximum(m_cost, m_multiplier, ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0,
                CharCliStatGet(STAT_UNSPENT), held, data ? data->flags : 0);
        }
        uint32_t amount = 1;
        if (const FrameId quantity = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY)) {
            // The new maximum is sent before the amount is set or read back below.
            FrameSendMsg(quantity, VN_QTY_MSG_MAXIMUM, (void *)(uintptr_t)maximum, nullptr);
            // With a maximum of 0 or 1 there is nothing to choose, so the control is hidden.
            FrameShow(quantity, maximum > 1);
            if (fresh)
                FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)(uintptr_t)1, nullptr);
            amount = fresh ? 1 : Amount();
        }
        ShowCosts(amount);
        const bool affordable = maximum != 0;
        // Reports only changes, except on a fresh fill. The page clears its own flag when the
        // selection goes, so a new item with the same state as the last would otherwise go
        // unreported and leave the button disabled.
        if (affordable != m_affordable || fresh) {
            m_affordable = affordable;
            RefreshImage();
            if (IsDetail())
                FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
        }
    }
    // Multiplies the unit costs by the amount and sends them to the three cost controls. At 250
    // gold each, 3 items show 750.
    void ShowCosts (uint32_t amount) {
        if (!m_craftable)
            return;
        FrameSendMsg(FrameGetChild(m_frameId, ENTRY_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT,
            (void *)(uintptr_t)SaturatedProduct(amount, m_cost.gold), nullptr);
        const FrameId points = FrameGetChild(m_frameId, ENTRY_CHILD_POINTS);
        FrameSendMsg(points, MSG_SET, (void *)(uintptr_t)SaturatedProduct(amount, m_cost.points), nullptr);
        // An item that costs no points hides this control, and Layout then gives it no space.
        FrameShow(points, m_cost.points != 0);
        const FormulaSet set = { m_formula, m_multiplier, amount };
        FrameSendMsg(FrameGetChild(m_frameId, ENTRY_CHILD_FORMULA), MSG_SET, (void *)&set, nullptr);
    }
    // Image at the left, the name beside it, the costs along the right edge.
    void Layout (const FrameMsgLayout & layout) {
        const float w = layout.width, h = layout.height;
        // The main row is 48 high and sits at the bottom; a taller frame gains space above it. At
        // the detail height of 155, top is 107: the image is at 111, the name at 131, the quantity
        // at 83, and the description fills 0 to 79.
        const float rowH = std::min(h, ENTRY_HEIGHT);
        const float top = h - rowH;
        FrameSetRect(FrameGetChild(m_frameId, VN_ITEM_CHILD_IMAGE), { GAP, top + (rowH - IMAGE_SIZE) / 2 },
            { IMAGE_SIZE, IMAGE_SIZE });
        FrameSetRect(FrameGetChild(m_frameId, VN_ITEM_CHILD_SELECTION), { 0, 0 }, { w, h });
        const float textX = IMAGE_SIZE + 2 * GAP;
        FrameSetRect(FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME), { textX, top + rowH / 2 },
            { std::max(w - textX, 0.0f), rowH / 2 });
        FrameSizeF size = { 0, 0 };
        const FrameId formula = FrameGetChild(m_frameId, ENTRY_CHILD_FORMULA);
        FrameMeasure(formula, &size, { 0, 0 });
        FrameSetRect(formula, { w - size.w - GAP, top }, { size.w, rowH / 2 });
        // Costs are packed leftwards from the formula. In a width of 300, a formula 76 wide starts
        // at 220 and leaves right at 216; gold 50 wide then starts at 166, and the points must end
        // at 162.
        float right = w - size.w - 2 * GAP;
        for (const uint32_t code : { ENTRY_CHILD_GOLD, ENTRY_CHILD_POINTS }) {
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!FrameIsShown(child))
                continue;
            FrameSizeF childSize = { 0, 0 };
            FrameMeasure(child, &childSize, { 0, 0 });
            right -= childSize.w;
            FrameSetRect(child, { right, top }, { childSize.w, rowH / 2 });
            right -= GAP;
        }
        if (const FrameId quantity = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY))
            FrameSetRect(quantity, { textX, top - rowH / 2 }, { std::max(w - textX - GAP, 0.0f), rowH / 2 });
        if (const FrameId desc = FrameGetChild(m_frameId, VN_ITEM_CHILD_DESC))
            FrameSetRect(desc, { GAP, 0 }, { std::max(w - 2 * GAP, 0.0f), std::max(top - rowH / 2 - GAP, 0.0f) });
    }

    // The state last reported, kept so that Recompute can tell a change.
    bool        m_affordable = false;
    // Guards the three fields below; test it before reading them.
    bool        m_craftable = false;
    uint32_t    m_formula = ITEM_FORMULAS;
    uint32_t    m_multiplier = 0;
    VnCraftCost m_cost = {};
};

uint32_t VnCraftItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCraftItem>(hdr, data, result);
}

//===========================================================================
// Crafter page
//===========================================================================
enum { CRAFT_CHILD_CRAFT, CRAFT_CHILD_EXIT, CRAFT_CHILD_LIST, CRAFT_CHILD_GOLD, CRAFT_CHILD_DETAIL, CRAFT_CHILD_HELP,
       CRAFT_CHILD_GOLD_LABEL, CRAFT_CHILD_BOX };
const TextId   TEXT_CRAFT = 972, TEXT_EXIT = 967, TEXT_HELP = 975, TEXT_GOLD = 1043, TEXT_TOO_MANY_STACKS = 976;
// Bags 0 to 4 count as carried. Items entering or leaving a higher-numbered bag don't touch the
// element cache.
const uint32_t CARRIED_BAG_LAST = 4;

// Connects list, detail and button. Selecting an entry fills the detail, the detail reports
// whether it is affordable, and that, together with no request pending, enables the button. Bag
// messages first update the element cache and then make the affected entries recompute.
class CCraftPage : public UiCtlInstance {
public:
    // Only a page that created the element cache destroys it, so one that never reached OnCreate
    // leaves it alone.
    ~CCraftPage () {
        if (m_ownsCache)
            VnElementCacheDestroy();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The pending request sees each message first. When it handles one, its state may have
        // changed, so the button is brought up to date.
        if (m_pending.Handle(m_frameId, hdr.msgId, data)) {
            EnableCraft();
            return 0;
        }
        const uint32_t * words = (const uint32_t *)data;
        switch (hdr.msgId) {
            case UI_MSG_ITEM_BAG_ENTERED:
                // The cache must change before the entries are told, because they read their
                // totals from it. Here words[1] is the item and words[2] the bag.
                if (words && words[2] <= CARRIED_BAG_LAST && VnElementCacheAdd(words[1]))
                    TellElement(ItemCliGetElement(words[1]));
                return 0;
            case UI_MSG_ITEM_BAG_LEFT:
                // The item may already be unknown when it leaves, and its element can't be looked
                // up then; ELEMENT_NONE makes the entries recompute regardless of element.
                if (words && words[2] <= CARRIED_BAG_LAST && VnElementCacheRemove(words[1]))
                    TellElement(VnItemKnown(words[1]) ? ItemCliGetElement(words[1]) : ELEMENT_NONE);
                return 0;
            case UI_MSG_ITEM_UPDATED:
                // This message carries the item in its first word and no bag, so the cache's
                // answer alone decides whether the entries are told.
                if (words && VnElementCacheUpdate(words[0]))
                    TellElement(ItemCliGetElement(words[0]));
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const VnTabDesc * desc = VnPageDesc(data, CHAR_TRANSACTION_CRAFT);
        const CharCliDialogBody * body = VnPageBody(desc);
        VnPending::Subscribe(m_frameId);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_ENTERED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
        // Must come before the detail and the entries are made, since both read element totals
        // from the cache when they recompute.
        VnElementCacheCreate();
        m_ownsCache = true;
        VnCreateButton(m_frameId, 0x20002, CRAFT_CHILD_CRAFT, TEXT_CRAFT, L"BtnCraft");
        VnCreateButton(m_frameId, 0x20000, CRAFT_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        const FrameId list = VnCreateList(m_frameId, 0x20000, CRAFT_CHILD_LIST, 0x18000, L"ListItems");
        FrameCreate(m_frameId, GM_GOLD_STYLE_NO_DRAG | GM_GOLD_STYLE_ON_HAND, CRAFT_CHILD_GOLD, GmGoldProc, nullptr,
            L"GoldInv");
        // Starts hidden, as nothing is selected yet; it is the same control as the list entries,
        // with the detail style added.
        FrameCreate(m_frameId, VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN, CRAFT_CHILD_DETAIL, VnCraftItemProc, nullptr,
            L"Detail");
        VnCreateText(m_frameId, 0x40000, CRAFT_CHILD_HELP, TextFromId(TEXT_HELP), L"TxtHelp");
        const FrameId label = VnCreateText(m_frameId, 0x10000, CRAFT_CHILD_GOLD_LABEL, TextFromId(TEXT_GOLD),
            L"TxtGold");
        uint32_t color = GM_GOLD_COLOR;
        FrameSendMsg(label, CTLTEXT_MSG_COLOR, &color, nullptr);
        VnAddEntries(list, body, VnCraftItemProc, 0);
        FrameSetName(m_frameId, L"VnCraft");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case CRAFT_CHILD_CRAFT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Craft();
                break;
            case CRAFT_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            case CRAFT_CHILD_LIST:
                if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM) {
                    // The list wraps the entry's own notification in value1. A double click acts
                    // as a press of the craft button, but only while that button is enabled.
                    const FrameNotifyMsg * entry = (const FrameNotifyMsg *)notify.value1;
                    const FrameId button = FrameGetChild(m_frameId, CRAFT_CHILD_CRAFT);
                    if (entry && entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK && FrameIsEnabled(button))
                        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
                }
                else if (notify.notifyId == CTL_FLIST_NOTIFY_UNSELECTED) {
                    VnClearDetail(m_frameId, CRAFT_CHILD_DETAIL);
                    // The cleared detail may not report a state of its own, so the page drops the
                    // flag itself.
                    m_affordable = false;
                    EnableCraft();
                }
                else if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
                    VnFillDetail(m_frameId, CRAFT_CHILD_LIST, CRAFT_CHILD_DETAIL, (uint32_t)notify.value1);
                break;
            case CRAFT_CHILD_DETAIL:
                if (notify.notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
                    m_affordable = notify.value1 != 0;
                    EnableCraft();
                }
                break;
            default:
                break;
        }
    }

private:
    // Call this after either condition changes; nothing else sets the button's state.
    void EnableCraft () {
        if (const FrameId button = FrameGetChild(m_frameId, CRAFT_CHILD_CRAFT))
            FrameEnable(button, m_affordable && !m_pending.IsPending());
    }
    // Tells the detail and then each list entry which element's total changed. Values beyond the
    // range are folded into ELEMENT_NONE, so they cause a recompute instead of matching no entry.
    void TellElement (uint32_t element) {
        if (element > ELEMENT_NONE)
            element = ELEMENT_NONE;
        FrameSendMsg(FrameGetChild(m_frameId, CRAFT_CHILD_DETAIL), VN_ITEM_MSG_ELEMENT, (void *)(uintptr_t)element,
            nullptr);
        const FrameId list = VnListPage(m_frameId, CRAFT_CHILD_LIST);
        uint32_t itemId = 0;
        FrameId entry = 0;
        // The list writes the entry and its item id through these pointers. The id found is then
        // the starting point for the next step.
        CtlFrameListRelativeMsg first = { CTL_FLIST_REL_FIRST, 0, &entry, &itemId };
        FrameSendMsg(list, CTL_FLIST_MSG_RELATIVE, &first, nullptr);
        while (entry) {
            FrameSendMsg(entry, VN_ITEM_MSG_ELEMENT, (void *)(uintptr_t)element, nullptr);
            CtlFrameListRelativeMsg next = { CTL_FLIST_REL_AFTER, itemId, &entry, &itemId };
            // Cleared before asking again, so the loop ends when the list has no further entry to
            // write.
            entry = 0;
            FrameSendMsg(list, CTL_FLIST_MSG_RELATIVE, &next, nullptr);
        }
    }
    // Checks the selected item again, collects enough material stacks and sends one request. Each
    // early return leaves nothing sent.
    void Craft () {
        const FrameId detail = FrameGetChild(m_frameId, CRAFT_CHILD_DETAIL);
        const uint32_t item = CtlGetMsg74(detail);
        if (!item || !m_affordable || m_pending.IsPending())
            return;
        uint32_t formula, multiplier;
        VnCraftCost cost;
        // The cost is looked up anew here, because the detail keeps its own copy private.
        if (!VnItemKnown(item) || !ItemCost(item, &formula, &multiplier, &cost))
            return;
        const uint32_t amount = FrameSendMsg(detail, VN_ITEM_MSG_AMOUNT, nullptr, nullptr);
        // Formula units for the whole request: multiplier 2 and amount 5 give 10, so a component
        // with count 50 needs 500.
        const uint32_t units = SaturatedProduct(multiplier, amount);
        // Components of one element are paid from its stacks together.
        uint64_t needed[ITEM_ELEMENTS] = {};
        for (unsigned i = 0; i < cost.components; ++i)
            needed[cost.element[i]] += (uint64_t)cost.count[i] * units;
        TArray<uint32_t> stacks;
        // Takes whole stacks until the sum covers the need. With 500 needed and stacks of 250, 200
        // and 250, all three are taken for a sum of 700. An element that isn't needed adds none.
        for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element) {
            uint64_t sum = 0;
            uint32_t cursor = 0;
            while (needed[element] && sum < needed[element]) {
                // The cursor starts at 0 for each element and carries the position between calls;
                // a zero stack ends the search.
                const uint32_t stack = VnElementCacheEnum(element, &cursor);
                if (!stack)
                    break;
                stacks.Add(stack);
                // A stack that doesn't validate adds nothing to the sum, so the search goes on to
                // further stacks.
                sum += ItemCliValidate(stack) ? ItemCliGetQuantity(stack) : 0;
            }
            if (sum < needed[element]) {
                LogMsg(2, "Crafting: %llu of element %u needed, %llu held; not sent",
                    (unsigned long long)needed[element], element, (unsigned long long)sum);
                return;
            }
        }
        // One request hands over at most 16 stacks.
        if (stacks.Count() > VN_GIVE_MAX) {
            m_pending.ShowBox(m_frameId, TEXT_TOO_MANY_STACKS);
            return;
        }
        // Nothing is sent without a controlled agent. A zero result from CharCliTransact marks the
        // request as pending; any other leaves the page ready for another try.
        if (CharCliAgentGetControlled()
            && !CharCliTransact(CHAR_TRANSACTION_CRAFT, SaturatedProduct(amount, cost.gold), stacks.Count(),
                stacks.Count() ? stacks.Ptr() : nullptr, nullptr, 0, 1, &item, &amount))
            m_pending.Set();
        // Disables the button at once if the request is now pending.
        EnableCraft();
    }

    VnPending m_pending { CHAR_TRANSACTION_CRAFT, CRAFT_CHILD_BOX };
    // The detail's last report, not a calculation of the page's own.
    bool      m_affordable = false;
    bool      m_ownsCache = false;
};

} // namespace

uint32_t VnCraftPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCraftPage>(hdr, data, result);
}
