// The dye dialog, its slots and its preview (see gmdye.h).
#include "vd/ui/game/inventory/gmdye.h"
#include <algorithm>
#include "base/rtl/color.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/composite/composite.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/marketplace/marpconfirmremoval.h"
#include "vd/ui/ui.h"
#include "vd/ui/uitip.h"

namespace {

// Lets the player mix dyes in a dialog, preview the result on a figure and apply it to an item.
// CDye owns the state: the dye in each slot, the item and the mix computed from them. CDyeSlot and
// CDyePreview handle drops and vanished items themselves and report changes to the dialog through
// notifications 6 and 8. A slot change makes the dialog recompute the mix, send it to the preview
// and then validate, in that order, since validation reads the stored mix. Colours travel as
// packed nibbles, and zero ends the list.
const uint32_t COLOR_BITS        = 4;
const uint32_t COLOR_MASK        = 0xF;
// Sixteen bits, so a mix holds at most four colours.
const uint32_t MIX_MASK          = 0xFFFF;
const uint32_t COLORS_PER_DYE    = 8;          // nibbles of a dye's colour word
// Stands for no item data; GmDyeCameraPreset has no case for it and shows the whole figure.
const uint32_t SLOT_KIND_NONE    = 9;
const uint32_t VIS_SLOT7         = 0x20;
const uint32_t VIS_SLOT8         = 0x80;
const TextId   TEXT_COLOR_SEPARATOR = 9;
const TextId   TEXT_APPLY        = 56283;
const TextId   TEXT_CANCEL       = 24;
const uint32_t BUTTON_STYLES     = 0x20000;
const uint32_t PREVIEW_STYLES    = 0x1040;
const uint32_t WARNING_COLOR     = 0xFFFC423B;
const float    DRAG_WIDTH        = 52;
const float    DRAG_HEIGHT       = 64;
// Half of the drag image's width and height, so the image is centred on the pointer.
const FramePointF DRAG_HOT_SPOT  = { 26, 32 };

// Calls f(colour) for each colour of a packed value, lowest first.
template <class F>
void ForEachColor (uint32_t value, F f) {
    // The first zero nibble ends the list, so colours must be packed from the bottom without gaps:
    // 0x35 gives 5 and then 3, but 0x305 gives only 5.
    for (uint32_t i = 0; i < COLORS_PER_DYE; ++i) {
        const uint32_t color = value >> (i * COLOR_BITS) & COLOR_MASK;
        if (!color)
            break;
        f(color);
    }
}

unsigned ColorCount (uint32_t value) {
    unsigned count = 0;
    ForEachColor(value, [&](uint32_t) { ++count; });
    return count;
}

// Returns the dragged dye's item id, or 0 for anything a slot must refuse. Accepting
// GM_DRAG_KIND_DYE_SLOT as well lets a dye be moved from one slot to another.
uint32_t DyeFromDrag (const FrameDragMsg & drag) {
    if ((drag.value != 5 && drag.value != GM_DRAG_KIND_DYE_SLOT) || !drag.data)
        return 0;
    const uint32_t dye = *(const uint32_t *)drag.data;
    return GmDyeGetColors(dye) ? dye : 0;
}

} // namespace

// Refuses items flagged against dyeing, dyes themselves, and items outside the inventory of the
// agent the player controls.
bool GmDyeCanDye (uint32_t itemId) {
    const ItemData * data = itemId ? ItemCliGetData(itemId) : nullptr;
    if (!data || (data->flags & GM_DYE_ITEM_FLAG_NO_DYE) || data->type == GM_DYE_ITEM_TYPE)
        return false;
    const uint32_t inventory = ItemCliGetInventoryId(itemId);
    const uint32_t controlled = CharCliAgentGetControlled();
    // Both ids are tested for zero first, so that two missing values cannot compare as equal.
    return inventory && controlled && GmItemGetInventoryAgent(inventory) == controlled;
}

uint32_t GmDyeColorCounts (uint32_t value) {
    uint32_t counts = 0;
    // Each colour has a two-bit counter at twice its number, which makes the result independent of
    // order: 0x35 and 0x53 both give 0x440. Up to three of one colour fit in its field.
    ForEachColor(value, [&](uint32_t color) { counts += 1u << (2 * color); });
    return counts;
}

// Zero means "not usable as a dye" to the callers, whether the item is missing, is of another
// type, or its details are not known yet.
uint32_t GmDyeGetColors (uint32_t dyeItemId) {
    const ItemData * data = dyeItemId ? ItemCliGetData(dyeItemId) : nullptr;
    if (!data || data->type != GM_DYE_ITEM_TYPE || !ItemCliIsDetailKnown(dyeItemId))
        return 0;
    uint32_t colors = 0;
    ItemCliGetComponents(dyeItemId, &colors);
    return colors;
}

uint32_t GmDyeMix (const uint32_t slotColors[GM_DYE_SLOTS]) {
    uint32_t mix = 0;
    // Each new colour enters at the bottom and moves the others up, so slots holding 5 and 3 give
    // 0x53. Empty slots add nothing, which leaves no gap to stop ForEachColor. A fifth colour
    // pushes out the first: 0x1234 followed by 5 becomes 0x2345.
    for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot)
        ForEachColor(slotColors[slot], [&](uint32_t color) { mix = (mix << COLOR_BITS | color) & MIX_MASK; });
    return mix;
}

// The order of the checks decides which warning is shown when several apply. The result is also
// used as a text id, by CDye::Validate.
uint32_t GmDyeWarning (uint32_t itemId, uint32_t mix, const uint32_t slotColors[GM_DYE_SLOTS]) {
    if (!itemId)
        return GM_DYE_WARNING_NO_ITEM;
    if (!mix)
        return GM_DYE_WARNING_NO_MIX;
    // Empty slots count as neither kind. A slot with 0x5 next to one with 0x21 sets both flags and
    // is refused.
    bool single = false, several = false;
    for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot) {
        const unsigned count = ColorCount(slotColors[slot]);
        single |= count == 1;
        several |= count > 1;
    }
    if (single && several)
        return GM_DYE_WARNING_MIXED_KINDS;
    const unsigned mixColors = ColorCount(mix);
    // A lone colour is a valid mix; only repeating the same one is refused, so 0x5 passes and 0x55
    // does not.
    if (mixColors > 1) {
        bool alike = true;
        ForEachColor(mix, [&](uint32_t color) { alike &= color == (mix & COLOR_MASK); });
        if (alike)
            return GM_DYE_WARNING_ONE_COLOR;
    }
    const ItemData * data = ItemCliGetData(itemId);
    // Compares counts, not packed values, so the same colours in another order are still
    // recognised as the dye the item already has.
    if (data && (data->flags & GM_DYE_ITEM_FLAG_DYED) && GmDyeColorCounts(data->dyeColors) == GmDyeColorCounts(mix))
        return GM_DYE_WARNING_SAME_DYE;
    return GM_DYE_WARNING_NONE;
}

// Maps an equipment slot kind to the number that ShowItem sends both as control and as framing;
// kinds 2 and 7 share one, as do 4 and 8.
uint32_t GmDyeCameraPreset (uint32_t slotKind) {
    switch (slotKind) {
        case 0: return 7;
        case 1: return 8;
        case 2:
        case 7: return 9;
        case 3: return 10;
        case 4:
        case 8: return 11;
        case 5: return 12;
        case 6: return 13;
        default:
            // An item worn nowhere (the drop test lets it through): the whole figure.
            return GM_DOLL_FRAMING_BODY;
    }
}

namespace {

//===========================================================================
// Dye slot
//===========================================================================
class CDyeSlot : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE: {
                // The message data points to the creation parameter, which itself points to the
                // dye's item id; hence the double indirection.
                const uint32_t * dye = data ? *(const uint32_t * const *)data : nullptr;
                FrameSetDragTarget(m_frameId, true);
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_REMOVED);
                // Must be set before Set, which sends m_flags to the control.
                m_flags = GM_DYE_SLOT_FLAG_SHOWN;
                Set(dye && GmDyeGetColors(*dye) ? *dye : 0);
                // Leaves the switch instead of returning, so the base class also receives the
                // creation message.
                break;
            }
            case FRAME_MSG_BUTTON_DOWN:
                DragOut(*(const FrameMouseMsg *)data);
                return 0;
            case FRAME_MSG_DRAG_END:
                FrameDragDestroyFrame();
                return 0;
            case FRAME_MSG_DROP_QUERY: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                const uint32_t answer = DyeFromDrag(drag) ? GM_DYE_DROP_ANSWER : 0;
                if (drag.answer)
                    *(uint32_t *)drag.answer = answer;
                // The highlight follows the answer: on for a dye that would be accepted, off for
                // anything else.
                SetFlags(answer ? m_flags | GM_DYE_SLOT_FLAG_HOVER : m_flags & ~GM_DYE_SLOT_FLAG_HOVER);
                return 0;
            }
            case FRAME_MSG_DROP_HOVER:
                if (!data)
                    SetFlags(m_flags & ~GM_DYE_SLOT_FLAG_HOVER);
                return 0;
            case FRAME_MSG_DROP: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                const uint32_t dye = DyeFromDrag(drag);
                if (drag.answer)
                    *(uint32_t *)drag.answer = dye ? GM_DYE_DROP_ANSWER : 0;
                SetFlags(m_flags & ~GM_DYE_SLOT_FLAG_HOVER);
                // A refused drop leaves the slot's present dye alone and tells the dialog nothing.
                if (dye) {
                    Set(dye);
                    FrameNotifyParent(m_frameId, 6, dye, 0);
                }
                return 0;
            }
            case GM_DYE_SLOT_MSG_CLEAR:
                // Sends no notification: the dialog issues this from SetSlot, after clearing its
                // own entry.
                Set(0);
                return 0;
            case UI_MSG_ITEM_BAG_LEFT:
            case UI_MSG_ITEM_REMOVED: {
                const uint32_t * words = (const uint32_t *)data;
                // The item id is the second word when an item leaves a bag and the first when it
                // is removed.
                const uint32_t item = words ? words[hdr.msgId == UI_MSG_ITEM_BAG_LEFT ? 1 : 0] : 0;
                // Missing data yields item 0, which must not match an empty slot.
                if (m_dye && item == m_dye) {
                    Set(0);
                    FrameNotifyParent(m_frameId, 6, 0, 0);
                }
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void SetFlags (uint32_t flags) {
        // Drag queries can repeat with the same answer; unchanged flags are not sent again.
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameSendMsg(m_frameId, GM_ITEM_MSG_SET_FLAGS, (void *)(uintptr_t)m_flags, nullptr);
    }
    void Set (uint32_t dye) {
        m_dye = dye;
        const GmCtlItemSet set = { 0, dye, GM_CTL_ITEM_INVENTORY };
        FrameSendMsg(m_frameId, GM_ITEM_MSG_SET_ITEM, (void *)&set, nullptr);
        // Sent directly, since SetFlags would skip the message when the flags have not changed.
        FrameSendMsg(m_frameId, GM_ITEM_MSG_SET_FLAGS, (void *)(uintptr_t)m_flags, nullptr);
        // The tip names the dye's colours.
        const uint32_t colors = GmDyeGetColors(dye);
        if (!colors) {
            FrameClearTip(m_frameId);
            return;
        }
        TArray<wchar_t> tip;
        bool first = true;
        ForEachColor(colors, [&](uint32_t color) {
            // Leaves only the lambda, so an unknown colour is skipped and the following ones are
            // still named.
            if (color >= ITEM_COLORS)
                return;
            // The separator depends on what has been written, not on the position, so a skipped
            // first colour leaves no leading separator.
            if (!first)
                TextAppendId(&tip, TEXT_COLOR_SEPARATOR);
            TextAppendId(&tip, ConstItemGetColorText(color));
            first = false;
        });
        // The text stays empty when every colour was out of range. The size passed is in bytes and
        // includes the terminating zero.
        if (tip.Count())
            FrameSetTip(m_frameId, 0, UiTipProc, tip.Ptr(), (StrLen(tip.Ptr()) + 1) * (unsigned)sizeof(wchar_t));
        else
            FrameClearTip(m_frameId);
    }
    void DragOut (const FrameMouseMsg & mouse) {
        if (mouse.button != 0 || !m_dye)
            return;
        // Set(0) below clears m_dye, while the drag data needs the id, so a local copy is used.
        const uint32_t dye = m_dye;
        const GmCtlItemCreate image = { dye, 0, 0, GM_CTL_ITEM_INVENTORY };
        FrameDragCreateFrame(0, GmCtlItemImageProc, (void *)&image, { DRAG_WIDTH, DRAG_HEIGHT }, DRAG_HOT_SPOT);
        // The payload is the item id alone, which is what DyeFromDrag reads back for this drag
        // kind.
        FrameDragBegin(m_frameId, mouse.button, 0, GM_DRAG_KIND_DYE_SLOT, &dye, sizeof(dye));
        // Dropped nowhere, it is simply gone from the mix.
        Set(0);
        FrameNotifyParent(m_frameId, 6, 0, 0);
    }

    uint32_t m_flags = GM_DYE_SLOT_FLAG_SHOWN;
    uint32_t m_dye = 0;
};

bool DyeSlotPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Static because its address is returned through base and read after this function has ended.
    static const GmCtlItemCreate s_empty = { 0, 0, GM_DYE_SLOT_FLAG_SHOWN, GM_CTL_ITEM_INVENTORY };
    // Only the base class query is answered here; false leaves every other message to the normal
    // handling.
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    base.baseProc = GmCtlItemImageProc;
    base.baseParam = (void *)&s_empty;
    *answer = 0;
    return true;
}

//===========================================================================
// Preview
//===========================================================================
class CDyePreview : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE: {
                const uint32_t * item = data ? *(const uint32_t * const *)data : nullptr;
                FrameSetDragTarget(m_frameId, true);
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_REMOVED);
                CompositeSummary summary;
                CompositeGetSummary(nullptr, &summary);
                FrameSendMsg(m_frameId, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)summary.appearance, nullptr);
                // The item must be known before Dress, which leaves out the slot it occupies.
                m_item = item && GmDyeCanDye(*item) ? *item : 0;
                Dress();
                ShowItem();
                break;
            }
            case FRAME_MSG_CREATED:
                // The frame drawn over the figure.
                FrameAddClass(m_frameId, UiCtlBorderProc, UI_CTLBORDER_OVERLAY);
                break;
            case GM_DYE_PREVIEW_MSG_MIX:
                m_mix = (uint32_t)(uintptr_t)data & MIX_MASK;
                // Does nothing without an item; the background below still takes on the new mix.
                ShowItem();
                SetBackground();
                return 0;
            case FRAME_MSG_DROP_QUERY:
            case FRAME_MSG_DROP: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                // Only drag kind 5 is taken, so a dye pulled out of a slot is refused; GmDyeCanDye
                // turns away dyes that arrive as kind 5.
                const uint32_t item = drag.value == 5 && drag.data ? *(const uint32_t *)drag.data : 0;
                const bool ok = item && GmDyeCanDye(item);
                if (drag.answer)
                    *(uint32_t *)drag.answer = ok ? GM_DYE_DROP_ANSWER : 0;
                if (ok && hdr.msgId == FRAME_MSG_DROP) {
                    // Set before Dress, so the slot of the previous item gets the player's own
                    // equipment back and the new item's slot is left to ShowItem.
                    m_item = item;
                    Dress();
                    ShowItem();
                    FrameNotifyParent(m_frameId, 8, item, 0);
                }
                return 0;
            }
            case UI_MSG_ITEM_BAG_LEFT:
            case UI_MSG_ITEM_REMOVED: {
                const uint32_t * words = (const uint32_t *)data;
                const uint32_t item = words ? words[hdr.msgId == UI_MSG_ITEM_BAG_LEFT ? 1 : 0] : 0;
                if (m_item && item == m_item) {
                    // With no item, Dress puts the player's own piece back. ShowItem would return
                    // at once, so the framing stays where it was.
                    m_item = 0;
                    Dress();
                    FrameNotifyParent(m_frameId, 8, 0, 0);
                }
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    uint32_t SlotKind () const {
        const ItemData * data = m_item ? ItemCliGetData(m_item) : nullptr;
        return data ? ItemCliTypeGetSlotKind(data->type) : SLOT_KIND_NONE;
    }
    // The player's equipment, but for the slot the item goes to.
    void Dress () {
        const uint32_t inventory = ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
        const uint32_t vis = CharCliGetVisFlags();
        const uint32_t own = SlotKind();
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
            // ShowItem fills this slot, with the mix applied.
            if (slot == own)
                continue;
            uint32_t item = inventory ? ItemCliInvGetEquipped(inventory, slot) : 0;
            // These two slots are worn only while their visibility bit is set; otherwise item 0 is
            // sent, so that nothing is shown there.
            if ((slot == 7 && !(vis & VIS_SLOT7)) || (slot == 8 && !(vis & VIS_SLOT8)))
                item = 0;
            const GmDollEquipment equipment = { item, slot, 0 };
            FrameSendMsg(m_frameId, DOLL_MSG_SET_EQUIPMENT, (void *)&equipment, nullptr);
        }
    }
    void ShowItem () {
        if (!m_item)
            return;
        const uint32_t kind = SlotKind();
        const uint32_t preset = GmDyeCameraPreset(kind);
        // An item with no equipment slot is not put on the figure, yet the view below is still
        // set, to the whole body.
        if (kind < ITEM_EQUIP_SLOTS) {
            const GmDollEquipment equipment = { m_item, kind, m_mix };
            FrameSendMsg(m_frameId, DOLL_MSG_SET_EQUIPMENT, (void *)&equipment, nullptr);
        }
        const GmDollControl control = { 1, 1, preset };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        const GmDollFraming framing = { preset, 0 };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
    }
    void SetBackground () {
        uint8_t rgb[GM_DYE_SLOTS][3];
        unsigned rgbCount = 0;
        ForEachColor(m_mix, [&](uint32_t color) {
            // m_mix is masked to four nibbles before it is stored, which bounds the number of
            // calls.
            ASSERT(rgbCount < GM_DYE_SLOTS);
            if (color < ITEM_COLORS)
                ConstColorEntryToRgb(ConstItemGetMaterialColor(color, 0), rgb[rgbCount++]);
        });
        // Stays in force when the mix is empty or none of its colours is known.
        GmDollBackgroundColor background = { GM_DYE_NO_MIX_COLOR, 0 };
        if (rgbCount) {
            uint8_t average[3];
            ColorAverage(rgbCount, &rgb[0][0], average);
            // Packs opaque alpha, then the three averaged components from high to low: 200, 100
            // and 50 become 0xFFC86432.
            background.color = 0xFF000000u | (uint32_t)average[0] << 16 | (uint32_t)average[1] << 8 | average[2];
        }
        FrameSendMsg(m_frameId, DOLL_MSG_SET_BACKGROUND_COLOR, &background, nullptr);
    }

    uint32_t m_mix = 0;
    uint32_t m_item = 0;
};

//===========================================================================
// Dialog
//===========================================================================
class CDye : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The parameter is a pair of item ids, the dye first and the item to be dyed second;
        // without it the dialog opens empty.
        const uint32_t * create = data ? *(const uint32_t * const *)data : nullptr;
        const uint32_t dye = create ? create[0] : 0, item = create ? create[1] : 0;
        const CtlBtnCreateParam apply = { TextFromId(TEXT_APPLY) }, cancel = { TextFromId(TEXT_CANCEL) };
        FrameCreate(m_frameId, BUTTON_STYLES, GM_DYE_CHILD_APPLY, UiCtlBtnProc, (void *)&apply, L"Apply");
        FrameCreate(m_frameId, BUTTON_STYLES, GM_DYE_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, L"Cancel");
        static const wchar_t * const s_slotNames[GM_DYE_SLOTS] = { L"Dye1", L"Dye2", L"Dye3", L"Dye4" };
        for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot) {
            // Only the first slot starts with the given dye; the others start empty.
            const uint32_t initial = slot == 0 ? dye : 0;
            FrameCreate(m_frameId, 0, GM_DYE_CHILD_SLOT_FIRST + slot, GmDyeSlotProc, (void *)&initial,
                s_slotNames[slot]);
        }
        // The same test as the slot makes on creation, so that the dialog and the slot agree on
        // whether it is filled.
        m_dyeId[0] = GmDyeGetColors(dye) ? dye : 0;
        if (dye && !m_dyeId[0])
            LogMsg(2, "Dye: item %u is no dye with colours; refused", dye);
        // Has to precede the preview, which is given the address of this member as its creation
        // parameter.
        m_itemId = GmDyeCanDye(item) ? item : 0;
        FrameCreate(m_frameId, PREVIEW_STYLES, GM_DYE_CHILD_PREVIEW, GmDyePreviewProc, (void *)&m_itemId,
            L"Preview");
        const FrameId warning = FrameCreate(m_frameId, 0, GM_DYE_CHILD_WARNING, CtlTextProc, nullptr, L"MixWarning");
        uint32_t color = WARNING_COLOR;
        FrameSendMsg(warning, CTLTEXT_MSG_COLOR, &color, nullptr);
        FrameSetName(m_frameId, L"GmView-Dye");
        // Both calls look up child frames, so they run only after the preview, the warning text
        // and the Apply button exist.
        UpdateMix();
        Validate();
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t code = notify.childCode;
        if (code == GM_DYE_CHILD_APPLY && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            ApplyOrConfirm();
        else if (code == GM_DYE_CHILD_MARKETPLACE && notify.notifyId == MARP_NOTIFY_ACCEPT) {
            // The item or a dye may have gone while the prompt was open.
            if (Validate())
                Apply();
        }
        else if (code == GM_DYE_CHILD_CANCEL && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameDestroy(m_frameId);
        else if (code >= GM_DYE_CHILD_SLOT_FIRST && code < GM_DYE_CHILD_SLOT_FIRST + GM_DYE_SLOTS
            && notify.notifyId == 6)
            SetSlot(code - GM_DYE_CHILD_SLOT_FIRST, (uint32_t)notify.value1);
        else if (code == GM_DYE_CHILD_PREVIEW && notify.notifyId == 8) {
            // The mix depends on the slots alone, so a new item only needs validating again.
            m_itemId = (uint32_t)notify.value1;
            Validate();
        }
    }

private:
    // One stack of n dyes fills at most n slots: of the slots that held it before, the
    // first ones keep it.
    void SetSlot (uint32_t slot, uint32_t dye) {
        // Besides saving work, this guarantees that the target slot does not hold the dye when the
        // loop below counts the others.
        if (dye == m_dyeId[slot])
            return;
        if (dye) {
            // An item that is no longer valid counts as a stack of 0, which clears every other
            // slot holding it.
            const uint32_t stack = ItemCliValidate(dye) ? ItemCliGetQuantity(dye) : 0;
            uint32_t number = 0;
            for (uint32_t other = 0; other < GM_DYE_SLOTS; ++other) {
                if (m_dyeId[other] != dye)
                    continue;
                // The target slot uses one of the stack, so the others may keep one fewer than the
                // quantity. With two dyes in slots 0 and 1 and the same stack dropped on slot 2,
                // slot 0 counts 1 and stays, slot 1 counts 2 and is cleared.
                if (++number >= stack) {
                    m_dyeId[other] = 0;
                    if (const FrameId child = FrameGetChild(m_frameId, GM_DYE_CHILD_SLOT_FIRST + other))
                        FrameSendMsg(child, GM_DYE_SLOT_MSG_CLEAR, nullptr, nullptr);
                }
            }
        }
        m_dyeId[slot] = dye;
        UpdateMix();
        Validate();
    }
    void SlotColors (uint32_t colors[GM_DYE_SLOTS]) const {
        for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot)
            colors[slot] = GmDyeGetColors(m_dyeId[slot]);
    }
    void UpdateMix () {
        uint32_t colors[GM_DYE_SLOTS];
        SlotColors(colors);
        m_mix = GmDyeMix(colors);
        // During OnCreate this also hands the preview its first mix.
        if (const FrameId preview = FrameGetChild(m_frameId, GM_DYE_CHILD_PREVIEW))
            FrameSendMsg(preview, GM_DYE_PREVIEW_MSG_MIX, (void *)(uintptr_t)m_mix, nullptr);
    }
    // True when the mix can be applied.
    bool Validate () {
        uint32_t colors[GM_DYE_SLOTS];
        SlotColors(colors);
        const uint32_t warning = GmDyeWarning(m_itemId, m_mix, colors);
        if (const FrameId text = FrameGetChild(m_frameId, GM_DYE_CHILD_WARNING))
            CtlTextSetCodedText(text, TextFromId(warning));
        if (const FrameId apply = FrameGetChild(m_frameId, GM_DYE_CHILD_APPLY))
            FrameEnable(apply, warning == GM_DYE_WARNING_NONE);
        return warning == GM_DYE_WARNING_NONE;
    }
    void ApplyOrConfirm () {
        if (!Validate())
            return;
        for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot) {
            // The first listed dye opens the prompt and ends the attempt for now;
            // MARP_NOTIFY_ACCEPT in OnChildNotify carries it on.
            if (m_dyeId[slot] && MarpIsItemListed(m_dyeId[slot])) {
                const MarpConfirmRemoval prompt = { m_dyeId[slot], 0, MARP_REASON_USE };
                FrameCreate(m_frameId, 0, GM_DYE_CHILD_MARKETPLACE, MarpConfirmRemovalProc, (void *)&prompt,
                    nullptr);
                return;
            }
        }
        Apply();
    }
    void Apply () {
        ASSERT(m_itemId);
        uint32_t dyes[ITEM_DYE_MIX_MAX] = {};
        unsigned count = 0;
        // Closes the gaps between filled slots: A, empty, B, empty becomes A, B with a count of 2.
        // An id appears twice when one stack fills two slots.
        for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot)
            if (m_dyeId[slot])
                dyes[count++] = m_dyeId[slot];
        ASSERT(count >= 1 && count <= ITEM_DYE_MIX_MAX);
        ItemCliDyeItem(m_itemId, count, dyes);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(GM_DYE_SOUND_APPLY, path);
        UiPlaySound(path, false);
        // Comes last, so that no member is used once the frame is destroyed.
        FrameDestroy(m_frameId);
    }

    uint32_t m_mix = 0;
    // The dialog's own record of what each slot holds, with 0 for empty; slot notifications keep
    // it up to date.
    uint32_t m_dyeId[GM_DYE_SLOTS] = {};
    uint32_t m_itemId = 0;
};

} // namespace

uint32_t GmDyeSlotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CDyeSlot, DyeSlotPre>(hdr, data, result);
}

uint32_t GmDyePreviewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The doll is the base class, which is why the preview sends the DOLL_MSG messages to its own
    // frame.
    return UiCtlInstanceProc<CDyePreview, UiCtlBasePre<GmDollProc>>(hdr, data, result);
}

uint32_t GmDyeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CDye>(hdr, data, result);
}
