// The base of every composite: one model, nine equipment slots with the costume
// overrides that a costume body or headpiece imposes on the others, and the four
// attachment points where items that are not part of the body are linked as models of
// their own. Changes mark links invalid and queue the composite; UpdatePending relinks.
#include "vd/composite/cpslocal.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/const/consthero.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"

namespace {

// The attachment keys of the four links.
const uint32_t s_actionPoint[] = { 0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F };
// The index in this table is the link number used throughout the class, so a new link needs a new
// key here.
static_assert(ARRSIZE(s_actionPoint) == COMPOSITE_LINKS, "s_actionPoint out of step with the links");

// The value 0x3 is bits 0 and 1. OnSlotSet and OnSlotCleared compare against the whole mask and
// then treat the two links as a pair.
const uint32_t LINKS_HANDS = 0x3;              // item type 32 fills links 0 and 1
const uint32_t LINK_MODEL_FLAGS = MODEL_CREATE_NO_IMPOSTOR;
// Linked items follow the body's height when its file sets no scale of its own.
const float    LINK_HEIGHT_LOW = 48, LINK_HEIGHT_HIGH = 96, LINK_HEIGHT_NORMAL = 72;
const float    LINK_SCALE_MIN = 0.8f, LINK_SCALE_MAX = 1.2f;
// The bound is exclusive: a scale of exactly 10000 is already refused in UpdateLinks.
const float    MODEL_SCALE_MAX = 10000;
const uint32_t CLASS_FLAG_COMPOSITE = 0x4;

// The costume body's part for each body-armour slot (-1: not one).
int CostumePart (unsigned slot) {
    // Slot 4 is missing here on purpose of the lookup: its override comes from the headpiece in
    // slot 8, not from the costume body in slot 7.
    switch (slot) {
        case 2: return 3;
        case 3: return 1;
        case 5: return 0;
        case 6: return 2;
        default: return -1;
    }
}

bool IsReservedOrZero (uint32_t fileId) {
    return !fileId || (fileId & FILE_ID_RESERVED_BIT);
}

} // namespace

// Joining the list here is what lets CompositeRefreshItem reach the composite; the destructor
// takes it out again.
CICompositeBase::CICompositeBase () {
    CompositeAllList().LinkTail(this);
}

CICompositeBase::~CICompositeBase () {
    for (unsigned link = 0; link < COMPOSITE_LINKS; ++link) {
        if (!m_linkModels[link])
            continue;
        // Linked models are detached while the body still exists, then closed. The body's own
        // handle is closed only after the loop.
        if (m_model)
            ModelUnlink(m_model, s_actionPoint[link], m_linkModels[link]);
        HandleClose((HHandle)m_linkModels[link]);
    }
    HandleCloseSafe((HHandle)m_model);
    // The composite must leave both lists before its memory goes, or a later poll or refresh would
    // follow a dead pointer. It also has to be out of the list before the emptiness test below.
    m_allLink.Unlink();
    m_pendingLink.Unlink();
    // The last composite to go empties the shared cache.
    if (CompositeAllList().Empty())
        CompositeCacheClear();
}

//===========================================================================
// Slots
//===========================================================================
const CompositeSlotData & CICompositeBase::GetSlotItemData (unsigned slot) const {
    ASSERT(slot < COMPOSITE_EQUIP_SLOTS);
    return m_slotItemData[slot];
}

// Gives a bit mask of the links an item occupies, chosen by its type. Type 16 gives 0x4, which is
// link 2, and type 32 gives links 0 and 1. An unlisted type gives 0, so no separate model is
// linked for it. The slot must hold a file.
uint32_t CICompositeBase::GetSlotLinks (unsigned slot) const {
    const CompositeSlotData & data = GetSlotItemData(slot);
    ASSERT(data.fileId && "GetSlotItemData(slot).fileId");
    switch (data.type) {
        case 5: case 12: case 15: case 35:
            return 0x1;
        case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42:
            return 0x2;
        case 16:
            return 0x4;
        case 24:
            return 0x8;
        case 32:
            return LINKS_HANDS;
        default:
            return 0;
    }
}

// Returns the model on the lowest link the slot uses, so an item on links 0 and 1 is represented
// by link 0. The composite still owns the handle; GetSlotModel is the version that hands out a
// duplicate.
HModel CICompositeBase::SlotLinkModel (unsigned slot) const {
    if (!GetSlotItemData(slot).fileId)
        return nullptr;
    const uint32_t links = GetSlotLinks(slot);
    for (unsigned link = 0; link < COMPOSITE_LINKS; ++link)
        if (links & 1u << link)
            return m_linkModels[link];
    return nullptr;
}

// The caller must close the result. Because relinking waits for the queue, it can be null or still
// the earlier model right after SetSlot.
HModel CICompositeBase::GetSlotModel (unsigned slot) const {
    HModel model = SlotLinkModel(slot);
    return model ? (HModel)HandleDuplicate((HHandle)model) : nullptr;
}

// Works in three stages: find the costume override, build the new slot data, then compare it with
// the stored data and apply what changed. Item id 0 empties the slot, though an override can still
// fill it. Dye colour 0 means that no dye was asked for.
void CICompositeBase::SetSlot (unsigned slot, uint32_t itemId, uint32_t dyeColor) {
    ASSERT(slot < COMPOSITE_EQUIP_SLOTS && "slot < arrsize(m_slotItemId)");
    const ItemData * item = itemId ? ItemCliGetData(itemId) : nullptr;
    // An unknown item leaves the slot as it was and does not clear it.
    if (itemId && !item) {
        LogMsg(2, "Composite: slot %u: item %u is unknown; skipped", slot, itemId);
        return;
    }

    // The override a costume imposes on this slot.
    const uint32_t profession = GetProfession();
    bool costumeResult = false;
    // Costume parts are stored per profession, so overrides are worked out for 1 to 10 only, with
    // table index 0 to 9. For other values the stored override is left alone.
    if (profession >= 1 && profession <= 10) {
        const uint32_t p = profession - 1;
        uint32_t c = 0;
        if (CostumePart(slot) >= 0 && m_slotItemId[7]) {
            if (const uint32_t set = ConstCostumeFindBody(m_slotItemData[7].fileId, 0))
                c = ConstCostumeGetBodyPart(set, (uint32_t)CostumePart(slot), p);
        }
        else if (slot == 4 && m_slotItemId[8]) {
            if (const uint32_t set = ConstCostumeFindHat(m_slotItemData[8].fileId, 0))
                c = ConstCostumeGetHat(set, p);
        }
        else if (slot == 7 || slot == 8)
            c = item ? item->fileId : 0;
        const bool changed = c != m_costumeOverride[slot];
        m_costumeOverride[slot] = c;
        // True while an override is in force and also on the call that removes one. This defeats
        // the early return for an unchanged item and makes the dependent slots refresh.
        costumeResult = c || changed;
    }
    const uint32_t override = m_costumeOverride[slot];

    CompositeSlotData data = {};
    if (item)
        data = { item->fileId, item->type, item->material, item->dyeColors, item->unitValue, item->flags };
    // The costume replaces the file, but the type still comes from the item underneath. In an
    // empty slot the type stays 0, for which GetSlotLinks returns no links.
    if (override) {
        data.fileId = override;
        data.flags |= COMPOSITE_ITEM_FLAGS_COSTUME;
        // Slot 4 takes its colours from the headpiece and the body slots take theirs from slot 7,
        // so the pieces of a costume match. A dye passed in for such a covered slot has no effect.
        if (slot == 4) {
            data.dyeColor = m_slotItemData[8].dyeColor;
            data.tint = m_slotItemData[8].tint;
        }
        else if (slot == 7 || slot == 8) {
            if (dyeColor)
                data.dyeColor = (uint16_t)dyeColor;
        }
        else {
            data.dyeColor = m_slotItemData[7].dyeColor;
            data.tint = m_slotItemData[7].tint;
        }
    }
    else if (dyeColor) {
        data.dyeColor = (uint16_t)dyeColor;
        data.flags |= COMPOSITE_ITEM_FLAG_CUSTOM_DYE;
    }

    CompositeSlotData & stored = m_slotItemData[slot];
    const bool dyeChanged = ((data.flags ^ stored.flags) & COMPOSITE_ITEM_FLAG_CUSTOM_DYE)
        || data.dyeColor != stored.dyeColor;
    // For the same item with no costume involved, a new dye needs only new data and a relink. The
    // links keep their slot, so clearing and setting them again is avoided.
    if (itemId == m_slotItemId[slot] && !costumeResult) {
        if (dyeChanged) {
            stored = data;
            OnSlotDataChanged(slot);
        }
        return;
    }
    if (itemId || override) {
        // The old links are released while the old data is still stored, because OnSlotCleared
        // reads the item type from it. OnSlotSet needs the new data in turn, so it runs after the
        // assignment.
        if (stored.fileId)
            OnSlotCleared(slot);
        m_slotItemId[slot] = itemId;
        stored = data;
        OnSlotSet(slot);
    }
    else if (stored.fileId || m_slotItemId[slot] || costumeResult) {
        if (stored.fileId)
            OnSlotCleared(slot);
        stored = CompositeSlotData {};
        m_slotItemId[slot] = 0;
    }
    // Must follow the store above, as the dependent slots read this slot's file and colours. The
    // recursion ends after one step: slots 2 to 6 are refreshed, and RefreshCostumeSlots does
    // nothing for those.
    if (costumeResult)
        RefreshCostumeSlots(slot);
}

// Sets each dependent slot again with the item it already has, so SetSlot recomputes its override.
// That puts costume parts on and also brings the items underneath back when a costume is removed.
void CICompositeBase::RefreshCostumeSlots (unsigned slot) {
    static const unsigned s_bodySlots[] = { 5, 3, 6, 2 };
    if (slot == 7) {
        for (unsigned s : s_bodySlots)
            SetSlot(s, m_slotItemId[s], 0);
        if (MissionCliConfigGetValue("CostumeRefreshFix", 1))
            SetSlot(4, m_slotItemId[4], 0);
    }
    else if (slot == 8)
        SetSlot(4, m_slotItemId[4], 0);
}

//===========================================================================
// Virtual operations
//===========================================================================
uint32_t CICompositeBase::GetItemClassFlags (unsigned slot) {
    HModel model = SlotLinkModel(slot);
    return model ? ModelGetFileFlags(model) : 0;
}

void CICompositeBase::OnSlotSet (unsigned slot) {
    const uint32_t links = GetSlotLinks(slot);
    if (links == LINKS_HANDS)
        SetLinkSlot(-1, slot);
    else if (links)
        for (unsigned link = 0; link < COMPOSITE_LINKS; ++link)
            if (links & 1u << link)
                SetLinkSlot((int)link, slot);
}

// Looks for links by the slot they were assigned, not by item type, so it also works for a slot
// with no file. The composite is queued even if no link matches.
void CICompositeBase::OnSlotDataChanged (unsigned slot) {
    for (unsigned link = 0; link < COMPOSITE_LINKS; ++link)
        if (m_linkSlot[link] == slot)
            m_linkInvalid |= 1u << link;
    QueueUpdate();
}

void CICompositeBase::OnSlotCleared (unsigned slot) {
    const uint32_t links = GetSlotLinks(slot);
    if (links == LINKS_HANDS)
        SetLinkSlot(-1, COMPOSITE_NO_SLOT);
    else if (links)
        for (unsigned link = 0; link < COMPOSITE_LINKS; ++link)
            if (links & 1u << link)
                SetLinkSlot((int)link, COMPOSITE_NO_SLOT);
}

// The base finishes in one pass, since UpdateLinks returns true, so it leaves the queue at once. A
// derived class can return false to stay queued.
bool CICompositeBase::UpdatePending () {
    return UpdateLinks();
}

// A derived class can refuse a model just created for a link; UpdateLinks then closes it and
// leaves that link empty.
bool CICompositeBase::AcceptLinkModel (HModel) {
    return true;
}

uint32_t CICompositeBase::GetProfession () {
    return COMPOSITE_PROFESSION_NONE;
}

//===========================================================================
// Links
//===========================================================================
void CICompositeBase::SetLinkSlot (int link, unsigned slot) {
    // A negative link stands for the pair 0 and 1, both of which get the same slot.
    if (link < 0) {
        SetLinkSlot(0, slot);
        SetLinkSlot(1, slot);
        return;
    }
    ASSERT((unsigned)link < ARRSIZE(s_actionPoint) && "link < (sizeof(s_actionPoint) / sizeof((s_actionPoint)[0]))");
    // Stored in eight bits, so COMPOSITE_NO_SLOT has to fit in a byte for UpdateLinks to recognise
    // it.
    m_linkSlot[link] = (uint8_t)slot;
    m_linkInvalid |= 1u << link;
    QueueUpdate();
}

void CICompositeBase::QueueUpdate () {
    // Unlinking first means that a composite already waiting moves to the tail instead of being
    // linked a second time. Several changes between polls cost one rebuild.
    m_pendingLink.Unlink();
    CompositePendingList().LinkTail(this);
}

// Rebuilds only the links marked invalid: it removes the old model, then creates, scales, attaches
// and dyes the new one. A link whose slot is empty or whose file is refused simply stays bare.
bool CICompositeBase::UpdateLinks () {
    for (unsigned link = 0; link < COMPOSITE_LINKS; ++link) {
        if (!(m_linkInvalid & 1u << link))
            continue;
        // Cleared before the work starts, so each early continue also counts as done. A link that
        // failed is not tried again until something marks it anew.
        m_linkInvalid &= ~(1u << link);
        if (HModel old = m_linkModels[link]) {
            ModelUnlink(m_model, s_actionPoint[link], old);
            HandleClose((HHandle)old);
            m_linkModels[link] = nullptr;
        }
        const unsigned slot = m_linkSlot[link];
        if (slot == COMPOSITE_NO_SLOT)
            continue;
        const CompositeSlotData & data = m_slotItemData[slot];
        if (!data.fileId)
            continue;
        if (data.fileId & FILE_ID_RESERVED_BIT) {
            LogMsg(2, "Composite: linked item file %#x has the reserved bit; not linked", data.fileId);
            continue;
        }
        // A file that is not in the archive leaves the link empty without a log line or a retry.
        if (!FileHasDefaultArchive() || !FileExists(nullptr, data.fileId, 0))
            continue;
        wchar_t path[FILE_ID_MAX_PATH];
        CompositeDataFileIdToPath(data.fileId, path, ARRSIZE(path));
        HModel linked = ModelCreate(path, { 0, 0, 0 }, LINK_MODEL_FLAGS, nullptr);
        ASSERT(linked && "*modelPtr");
        if (!AcceptLinkModel(linked)) {
            HandleClose((HHandle)linked);
            continue;
        }
        float scale = ModelGetFileScale(m_model);
        // A file scale of exactly 1 is taken to mean that none was set, and only then is the
        // height used.
        if (scale == 1.0f) {
            float radius, top, bottom;
            ModelGetLayerExtent(m_model, 0, &radius, &top, &bottom);
            const float height = fabsf(top - bottom) * ModelGetScale(m_model);
            // Heights from 48 to 96 keep scale 1. Beyond them a clamp takes effect: 40 / 72 is
            // about 0.56 and becomes 0.8, while 100 / 72 is about 1.39 and becomes 1.2.
            if (height < LINK_HEIGHT_LOW || height > LINK_HEIGHT_HIGH) {
                scale = height / LINK_HEIGHT_NORMAL;
                scale = scale < LINK_SCALE_MIN ? LINK_SCALE_MIN : scale > LINK_SCALE_MAX ? LINK_SCALE_MAX : scale;
            }
        }
        // A file's own scale outside what a model takes (or not a number) is the file's fault.
        if (!(scale > 0 && scale < MODEL_SCALE_MAX)) {
            LogMsg(2, "Composite: model file scale %g refused; linked at 1", scale);
            scale = 1;
        }
        ModelSetScale(linked, scale);
        ModelLink(m_model, s_actionPoint[link], linked, 0);
        m_linkModels[link] = linked;

        if (!ConstItemColorIsDefault(data.dyeColor, data.flags)) {
            HGrTexture texture = nullptr, mask = nullptr;
            ModelGetTexture(linked, COMPOSITE_BLIT_ARMOR, &texture, &mask);
            if (!texture)
                LogMsg(2, "Linked item specifies a custom color but uses a model file %xthat does not define an armor "
                    "texture.", data.fileId);
            else {
                // Without a mask the model's texture is recoloured directly. With one, a copy is
                // dyed, so that the unmasked areas of the original survive.
                HGrTexture work = mask ? GrTextureDuplicate(texture) : texture;
                float dye[5];
                ConstItemColorUnpack(data.dyeColor, data.flags, data.tint, dye);
                GrTextureAdjustColor(work, dye[0], dye[1], dye[2], dye[3], dye[4]);
                if (mask) {
                    // The mask goes into the copy's alpha only, and the blend then lays the dyed
                    // colour over the model's texture by that alpha. LoadUiTexture uses the same
                    // method, but here the result is written back into the texture being worn.
                    GrTextureCopy(work, { 0, 0 }, mask, GR_BLT_PRESERVE_DEST_RGB);
                    GrTextureCopy(texture, { 0, 0 }, work, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
                    GrTextureDestroyWhenDone(work);
                }
            }
            GrTextureDestroy(texture);
            GrTextureDestroy(mask);
        }
    }
    // Holds because SetLinkSlot and OnSlotDataChanged set bits only for existing links. An
    // AcceptLinkModel override must not mark links during the loop, or this can fail.
    ASSERT(!m_linkInvalid);
    return true;
}

void CICompositeBase::SetGeometryFromAgent (uint32_t agentId) {
    if (!(CharCliAgentGetClassData(agentId)->words[4] & CLASS_FLAG_COMPOSITE))
        return;
    uint32_t files[COMPOSITE_AGENT_GEOMETRIES];
    // With no usable file the model keeps its current geometry.
    if (const unsigned count = CompositeGetAgentGeometry(agentId, files))
        ModelSetGeometryIds(m_model, count, files, nullptr);
}

// Fills the array from the front and returns how many entries are valid; the rest are left unset
// and must not be read.
unsigned CompositeGetAgentGeometry (uint32_t agentId, uint32_t files[COMPOSITE_AGENT_GEOMETRIES]) {
    unsigned count = 0, cursor = 0;
    uint32_t id;
    while (CharCliCharacterEnumCompositeData(agentId, &cursor, &id)) {
        // Tested after another id has been fetched, so an agent whose ids exactly fill the array
        // is not reported as truncated.
        if (count == COMPOSITE_AGENT_GEOMETRIES) {
            LogMsg(1, "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model geometry "
                "was truncated.", COMPOSITE_AGENT_GEOMETRIES - 1);
            break;
        }
        // A skipped id takes no place in the array, so the accepted files stay contiguous and the
        // limit counts only those.
        if (IsReservedOrZero(id)) {
            LogMsg(2, "Composite: agent %u names geometry file %#x; skipped", agentId, id);
            continue;
        }
        files[count++] = id;
    }
    return count;
}
