// The item tooltips (see gmtipitem.h).
#include "vd/ui/game/gmtipitem.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/agentview/agentview.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace {

// Seven kinds of item tooltip share one class, and the kind given by each frame procedure decides
// how the record's words are read, which text children exist and where their text comes from.
// Create copies the words, makes the children, builds their texts and then subscribes to item
// updates. An update for a shown item rebuilds its texts and invalidates the layout. Measure and
// Layout walk the same children from the top down, so a change of order or spacing in one has to
// be made in the other.
const uint32_t TEXT_STYLES     = 0x300;
const unsigned NAME_TEXT_STYLE = 7;
const TextId   TEXT_NONE       = 1;
const TextId   TEXT_STACKS     = 1060;
const TextId   TEXT_UNDER_ONE_STACK = 1061;
const TextId   TEXT_ELEMENT_KEPT    = 2457;
const TextId   TEXT_ELEMENT_OTHER   = 2458;
const uint32_t ELEMENT_FLAG_OTHER   = 0x1;

enum ETipKind {
    TIP_ITEM,
    TIP_PVP,
    TIP_UNLOCK,
    TIP_FLAGS,
    TIP_STACK,
    TIP_PAIR,
    TIP_ELEMENT,
};

// Common body of all the kinds; differences are decided by m_kind at run time, while TItemTip
// fixes that kind per frame procedure.
class CItemTip : public UiCtlInstance {
public:
    explicit CItemTip (ETipKind kind) : m_kind(kind) {}

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                Create(hdr.styles, data);
                break;
            // Layout, measure and item updates are answered completely here and return 0; creation
            // goes on to the base class as well.
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout *)data);
                return 0;
            case FRAME_MSG_MEASURE: {
                const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
                *measure.answer = Measure(measure.width, measure.height);
                return 0;
            }
            case UI_MSG_ITEM_UPDATED: {
                const uint32_t * words = (const uint32_t *)data;
                // The first word is the id of the item that changed; a notice without data is
                // ignored.
                if (words)
                    OnItemChanged(hdr.styles, words[0]);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Create (uint32_t styles, void * data) {
        // The message's data points to a pointer to the record, so it is dereferenced twice; null
        // data leads to the assert.
        const uint32_t * record = data ? *(const uint32_t * const *)data : nullptr;
        ASSERT(record && "msg.createParam");
        // Copies only as many words as the kind's record has: one for an element, three for flags,
        // stack and pair, two for the rest. Reading three everywhere would run past the shorter
        // records.
        const unsigned words = m_kind == TIP_ELEMENT ? 1 : (m_kind == TIP_FLAGS || m_kind == TIP_STACK
            || m_kind == TIP_PAIR) ? 3 : 2;
        for (unsigned i = 0; i < words; ++i)
            m_words[i] = record[i];
        // BuildStackLine divides by this word, so zero must be stopped here.
        if (m_kind == TIP_STACK)
            ASSERT(m_words[1] && "m_stackSize");
        Text(GM_TIP_ITEM_CHILD_DESC, false);
        Text(GM_TIP_ITEM_CHILD_NAME, true);
        // The pair's second description and the stack line use the same child code, 2. That works
        // because a tip is only ever one of these kinds.
        if (m_kind == TIP_PAIR) {
            Text(GM_TIP_ITEM_CHILD_DESC2, false);
            Text(GM_TIP_ITEM_CHILD_NAME2, true);
        }
        else if (m_kind == TIP_STACK)
            Text(GM_TIP_ITEM_CHILD_STACK, false);
        // The children have to exist by now, because SetText silently does nothing for a code
        // without a child.
        BuildAll(styles);
        // An element index does not refer to an item, so no item update could concern that kind.
        if (m_kind != TIP_ELEMENT)
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
    }

    void Text (uint32_t code, bool name) {
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, code, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        if (name)
            FrameSetTextStyle(text, NAME_TEXT_STYLE);
    }
    void SetText (uint32_t code, const wchar_t text[]) {
        if (const FrameId child = FrameGetChild(m_frameId, code))
            CtlTextMlSetText(child, text);
    }
    void Show (uint32_t nameCode, uint32_t descCode, const TArray<wchar_t> & name, const TArray<wchar_t> & desc) {
        // An empty name is shown as an empty string; only the description has a replacement text.
        SetText(nameCode, name.Count() ? name.Ptr() : L"");
        // The count is tested before the first character, so an empty array is never indexed. An
        // array that holds only a terminator also counts as no description.
        SetText(descCode, desc.Count() && desc[0] ? desc.Ptr() : TextFromId(TEXT_NONE));
    }

    // The level the description is built for: the wearer's, for the plain item tip of
    // style 0x1000.
    uint32_t Extra (uint32_t styles) const {
        if (m_kind != TIP_ITEM || !(styles & GM_TIP_ITEM_STYLE_OWNER_LEVEL))
            return 0;
        // Goes from the item to its inventory, to the agent that has the inventory, to that
        // agent's level. If any step finds nothing, or the agent is not a character, the result is
        // 0, the same as without the style.
        const uint32_t inventory = ItemCliGetInventoryId(m_words[0]);
        const uint32_t owner = inventory ? GmItemGetInventoryAgent(inventory) : 0;
        return owner && AvIsChar(owner) ? AvGetCharLevel(owner) : 0;
    }

    // One item's name and description into a pair of children; an item whose detail is
    // not known (or that went) keeps what it shows.
    void BuildItem (uint32_t item, uint32_t flags, uint32_t quantity, uint32_t extra, uint32_t nameCode,
            uint32_t descCode) {
        ASSERT(item && "itemId");
        // On the first build this leaves the children without text; a later update for the item
        // runs the build again.
        if (!ItemCliIsDetailKnown(item))
            return;
        TArray<wchar_t> name, desc;
        ItemCliBuildName(item, flags, quantity, extra, &name, &desc);
        Show(nameCode, descCode, name, desc);
    }

    void BuildStackLine () {
        const uint32_t item = m_words[0], stackSize = m_words[1], flags = m_words[2];
        // Skipped under the same condition as the item's name and description, so the three lines
        // appear together.
        if (!ItemCliIsDetailKnown(item))
            return;
        const uint32_t quantity = ItemCliGetQuantity(item);
        const CodedString * name = ItemCliGetName(item, flags, 0);
        // Keeps a null name out of the encoded line; the stack numbers are still shown.
        if (!name)
            name = L"";
        const CodedString * line;
        // Integer division counts full stacks only. With a stack size of 250, a quantity of 620
        // gives 2 stacks, while 249 gives 0 and takes the other text, which names just the stack
        // size.
        if (quantity / stackSize >= 1)
            line = TextEncode(TEXT_STACKS, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST, quantity / stackSize,
                TEXT_PARAM_NUM_FIRST + 1, stackSize, 0);
        else
            line = TextEncode(TEXT_UNDER_ONE_STACK, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_NUM_FIRST, stackSize, 0);
        SetText(GM_TIP_ITEM_CHILD_STACK, line);
    }

    void BuildAll (uint32_t styles) {
        TArray<wchar_t> name, desc;
        switch (m_kind) {
            case TIP_ITEM:
                BuildItem(m_words[0], m_words[1], 0, Extra(styles), GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC);
                return;
            case TIP_FLAGS:
                // Here word 1 is the quantity and word 2 the flags, whereas the plain item tip has
                // its flags in word 1.
                BuildItem(m_words[0], m_words[2], m_words[1], 0, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC);
                return;
            case TIP_STACK:
                BuildItem(m_words[0], m_words[2], 0, 0, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC);
                BuildStackLine();
                return;
            case TIP_PAIR:
                BuildItem(m_words[0], m_words[2], 0, 0, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC);
                BuildItem(m_words[1], m_words[2], 0, 0, GM_TIP_ITEM_CHILD_NAME2, GM_TIP_ITEM_CHILD_DESC2);
                return;
            case TIP_PVP:
                // The index is checked before the lookup; a bad one is logged and the children
                // stay without text.
                if (m_words[0] >= ITEM_PVP_ITEM_COUNT) {
                    LogMsg(2, "Item tip: no PvP item %u", m_words[0]);
                    return;
                }
                ItemCliGetPvpItemName(m_words[0], m_words[1], &name, &desc);
                Show(GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, name, desc);
                return;
            case TIP_UNLOCK:
                if (m_words[0] >= ITEM_PVP_UNLOCK_COUNT) {
                    LogMsg(2, "Item tip: no unlock %u", m_words[0]);
                    return;
                }
                AccountCliUnlockGetName(m_words[0], m_words[1], &name, &desc);
                Show(GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, name, desc);
                return;
            case TIP_ELEMENT: {
                if (m_words[0] >= ITEM_ELEMENTS) {
                    LogMsg(2, "Item tip: no element %u", m_words[0]);
                    return;
                }
                const CodedString * elementName = ItemCliGetElementText(m_words[0]);
                SetText(GM_TIP_ITEM_CHILD_NAME, elementName ? elementName : L"");
                // One flag bit of the element's constant data picks between the two description
                // texts.
                const bool other = (ConstItemGetElement(m_words[0]).flags & ELEMENT_FLAG_OTHER) != 0;
                SetText(GM_TIP_ITEM_CHILD_DESC, TextFromId(other ? TEXT_ELEMENT_OTHER : TEXT_ELEMENT_KEPT));
                return;
            }
        }
    }

    void OnItemChanged (uint32_t styles, uint32_t item) {
        switch (m_kind) {
            case TIP_ITEM:
            case TIP_FLAGS:
            case TIP_STACK:
                // The whole tip is rebuilt because the stack line depends on the quantity, which
                // may be what changed.
                if (item == m_words[0])
                    BuildAll(styles);
                break;
            case TIP_PAIR:
                // Two separate tests, not an else: if both words name the same item, both halves
                // have to be refreshed.
                if (item == m_words[0])
                    BuildItem(m_words[0], m_words[2], 0, 0, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC);
                if (item == m_words[1])
                    BuildItem(m_words[1], m_words[2], 0, 0, GM_TIP_ITEM_CHILD_NAME2, GM_TIP_ITEM_CHILD_DESC2);
                break;
            default:
                return;     // PvP items and unlocks keep their text
        }
        // New text can have a different size, so the children must be placed again. Kinds that
        // ignored the notice have already returned.
        FrameInvalidateLayout(m_frameId);
    }

    // A name above its description within width and height.
    FrameSizeF MeasurePair (uint32_t nameCode, uint32_t descCode, float width, float height) const {
        FrameSizeF name = { 0, 0 }, desc = { 0, 0 };
        if (const FrameId child = FrameGetChild(m_frameId, nameCode))
            FrameMeasure(child, &name, { width, height });
        // The description is measured in the height the name leaves over. With 400 by 100 offered,
        // a name of 120 by 20 leaves 80 for the description.
        float w = std::min(name.w, width), h = std::min(name.h, height);
        if (const FrameId child = FrameGetChild(m_frameId, descCode))
            FrameMeasure(child, &desc, { width, std::max(height - h, 0.0f) });
        // The gap counts only when there is a description. Continuing the example, a description
        // of 300 by 60 gives a height of 20 + 5 + 60 = 85 and a width of 300.
        if (desc.h != 0)
            h = std::min(h + GM_TIP_ITEM_GAP, height);
        w = std::min(std::max(w, desc.w), width);
        h = std::min(h + desc.h, height);
        return { w, h };
    }
    // Zero or a negative offer means no limit was given: with a limit of 400, offers of 0 and 600
    // both give 400, and 250 stays 250.
    static float Cap (float offered, float limit) {
        return offered > 0 && offered < limit ? offered : limit;
    }
    FrameSizeF Measure (float offeredWidth, float offeredHeight) const {
        const float width = Cap(offeredWidth, GM_TIP_ITEM_WIDTH_MAX);
        // A very large height takes the place of "no limit", so the minimums in MeasurePair do not
        // cut everything down to 0.
        const float height = offeredHeight > 0 ? offeredHeight : 1e6f;
        FrameSizeF size = MeasurePair(GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESC, width, height);
        const float line = FrameGetTextHeight(m_frameId);
        if (m_kind == TIP_PAIR) {
            const FrameSizeF second = MeasurePair(GM_TIP_ITEM_CHILD_NAME2, GM_TIP_ITEM_CHILD_DESC2, width, height);
            // The halves are half a text line apart: heights of 80 and 60 with a line of 16 make
            // 148, as far as the offered height allows.
            size = { std::max(size.w, second.w), std::min(size.h + second.h + line / 2, height) };
        }
        else if (m_kind == TIP_STACK) {
            FrameSizeF stack = { 0, 0 };
            if (const FrameId child = FrameGetChild(m_frameId, GM_TIP_ITEM_CHILD_STACK))
                FrameMeasure(child, &stack, { width, height });
            // A full text line separates the stack line from the description: 80 + 16 + 16 makes
            // 112.
            size = { std::min(std::max(size.w, stack.w), width), size.h + line + std::min(stack.h, height) };
        }
        return size;
    }

    // Children from the top down, each over the full width.
    void Place (uint32_t code, float width, float * top) {
        const FrameId child = FrameGetChild(m_frameId, code);
        if (!child)
            return;
        FrameSizeF size = { 0, 0 };
        FrameMeasure(child, &size, { width, 0 });
        *top -= size.h;
        FrameSetRect(child, { 0, *top }, { width, size.h });
    }
    // Starts at the upper edge and works down. Measure reserves the room for these gaps, so the
    // distances belong together.
    void Layout (const FrameMsgLayout & layout) {
        const float line = FrameGetTextHeight(m_frameId);
        float top = layout.height;
        Place(GM_TIP_ITEM_CHILD_NAME, layout.width, &top);
        top -= GM_TIP_ITEM_GAP;
        Place(GM_TIP_ITEM_CHILD_DESC, layout.width, &top);
        if (m_kind == TIP_PAIR) {
            top -= line / 2;
            Place(GM_TIP_ITEM_CHILD_NAME2, layout.width, &top);
            top -= GM_TIP_ITEM_GAP;
            Place(GM_TIP_ITEM_CHILD_DESC2, layout.width, &top);
        }
        else if (m_kind == TIP_STACK) {
            top -= line;
            Place(GM_TIP_ITEM_CHILD_STACK, layout.width, &top);
        }
    }

    const ETipKind m_kind;
    // Record words as the kind defines them; words its record does not have stay 0.
    uint32_t       m_words[3] = {};
};

// UiCtlInstanceProc is given a type and no constructor arguments, so the kind has to be part of
// the type.
template <ETipKind KIND>
class TItemTip : public CItemTip {
public:
    TItemTip () : CItemTip(KIND) {}
};

// Each kind instantiates its own procedure, which binds its class to the common tip base.
template <ETipKind KIND>
uint32_t TipProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<TItemTip<KIND>, UiCtlBasePre<UiCtlTipProc>>(hdr, data, result);
}

} // namespace

uint32_t GmTipItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TipProc<TIP_ITEM>(hdr, data, result);
}

// Both items are described with the same name flags, the record's third word.
uint32_t GmTipItemPairProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TipProc<TIP_PAIR>(hdr, data, result);
}

uint32_t GmTipItemFlagsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TipProc<TIP_FLAGS>(hdr, data, result);
}

// The record's first word is a table index, not an item id, which is why item updates leave this
// tip alone.
uint32_t GmTipItemPvpProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TipProc<TIP_PVP>(hdr, data, result);
}

uint32_t GmTipItemUnlockProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TipProc<TIP_UNLOCK>(hdr, data, result);
}

uint32_t GmTipItemStackProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TipProc<TIP_STACK>(hdr, data, result);
}

uint32_t GmTipItemElementProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return TipProc<TIP_ELEMENT>(hdr, data, result);
}
