// The composite interface: handles, the controlled player's composite, start-up and
// shutdown, download lists, the per-frame poll of queued rebuilds and the interface
// textures of items.
#include "vd/composite/cpslocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "vd/download/download.h"
#include "vd/item/itemcli.h"

namespace {

const char     PLAYER_TYPE_NAME[]  = "HCompositePlayer";
const char     MONSTER_TYPE_NAME[] = "HComposite";

// Holds a counted reference, taken in CompositeSetControlledPlayer and given back when the player
// is replaced or at shutdown, so the pointer stays valid after the caller closes its handle.
CICompositePlayer * s_controlledPlayer;
// Goes up once per CompositePollPending call, whether or not anything was queued.
unsigned            s_polls;
// Counts requests, not successes: LoadUiTexture raises it before it knows whether the picture
// exists, and CompositeCreateTeamTexture raises it too.
unsigned            s_uiTextureLoads;

// Both lists are intrusive: the links sit inside the composite, one per list, so a composite can
// be in both at once without an allocation. The offsets must be set before anything is linked,
// which the constructor ensures.
struct CompositeLists {
    TList<CICompositeBase> all;
    TList<CICompositeBase> pending;

    CompositeLists () {
        all.SetLinkOffset(&CICompositeBase::m_allLink);
        pending.SetLinkOffset(&CICompositeBase::m_pendingLink);
    }
};

// The function-local static is built on first use, so the link offsets are in place even if
// another source file's static initialization gets here first.
CompositeLists & Lists () {
    static CompositeLists s_lists;
    return s_lists;
}

// Tells the two kinds of composite apart at run time: a monster composite gives null, and so does
// a null pointer.
CICompositePlayer * AsPlayer (CICompositeBase * object) {
    return dynamic_cast<CICompositePlayer *>(object);
}

// The player composite an operation acts on, or null (logged for a monster handle).
CICompositePlayer * PlayerOf (HComposite composite, const char operation[]) {
    // The handle itself must not be null, since CompositeFromHandle asserts on it. Only a handle
    // of the wrong kind takes the logged null path, and the callers then do nothing.
    CICompositePlayer * player = AsPlayer(CompositeFromHandle(composite));
    if (!player)
        LogMsg(2, "%s: not a player composite", operation);
    return player;
}

void CheckSlot (unsigned equipSlot) {
    ASSERT(equipSlot < COMPOSITE_EQUIP_SLOTS && "equipSlot < ITEM_EQUIP_SLOTS");
}

// The composite data is a start-up file: a copy the splash cannot parse is fetched again.
bool LoadStartupData () {
    return CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
}
// The comma expression exists to run the registration during static initialization, ahead of
// CompositeStartup; the constant only carries the value true.
const bool s_registered = (DownloadRegisterStartupData(COMPOSITE_DATA_FILE_ID, LoadStartupData,
    DOWNLOAD_ERROR_COMPOSITE_DATA), true);

} // namespace

//===========================================================================
// Internal
//===========================================================================
TList<CICompositeBase> & CompositeAllList () {
    return Lists().all;
}

TList<CICompositeBase> & CompositePendingList () {
    return Lists().pending;
}

CICompositePlayer * CompositeControlledPlayer () {
    return s_controlledPlayer;
}

// Resolves player and monster handles alike, because CompositeMakeHandle registers both under the
// same key. Callers that need a player must narrow the result with AsPlayer.
CICompositeBase * CompositeFromHandle (HComposite composite) {
    ASSERT(composite);
    return static_cast<CICompositeBase *>(HandleGetObject((HHandle)composite, HANDLE_KEY_COMPOSITE));
}

// Only a null handle falls back to the controlled player. A monster's handle gives null, so an
// operation meant for it does not land on the controlled player by mistake. The result is also
// null when no player is controlled.
CICompositePlayer * CompositePlayerOrControlled (HComposite composite) {
    return composite ? AsPlayer(CompositeFromHandle(composite)) : s_controlledPlayer;
}

// The flag changes only the type name given to the handle. The key is shared, and
// CompositeFromHandle depends on that to open either kind.
HComposite CompositeMakeHandle (CICompositeBase * object, bool player) {
    return (HComposite)HandleCreate(object, player ? PLAYER_TYPE_NAME : MONSTER_TYPE_NAME, HANDLE_KEY_COMPOSITE);
}

unsigned CompositeGetPollCount () {
    return s_polls;
}

unsigned CompositeGetUiTextureLoads () {
    return s_uiTextureLoads;
}

//===========================================================================
// Start-up and creation
//===========================================================================
void CompositeStartup () {
    (void)s_registered;
    // Missing data does not stop start-up; it is logged and the program goes on with placeholder
    // characters.
    if (!CompositeDataLoad(COMPOSITE_DATA_FILE_ID))
        LogMsg(2, "Composite: no composite data: every character is the placeholder");
}

void CompositeShutdown () {
    CompositeCacheClear();
    // Gives back the reference taken in CompositeSetControlledPlayer. The pointer is then set to
    // null, so later calls with a null handle find no player instead of a released one.
    if (s_controlledPlayer)
        s_controlledPlayer->Release();
    s_controlledPlayer = nullptr;
}

// Builds the player, then wraps it in a handle. The scale is passed back through the constructor,
// while the model is optional and handed out here.
HCompositePlayer CompositePlayerCreate (uint32_t flags, uint32_t resolution, uint32_t appearance,
                                        const MathVec3 & position, HModel * outModel, float * outScale) {
    CICompositePlayer * player = new CICompositePlayer(flags, resolution, appearance, position, outScale);
    // The caller gets a handle of its own and must close it. The composite keeps m_model and
    // closes that one in its destructor, so handing out the same handle would close it twice.
    if (outModel)
        *outModel = (HModel)HandleDuplicate((HHandle)player->m_model);
    return (HCompositePlayer)CompositeMakeHandle(player, true);
}

// A null handle means that no player is controlled from now on. A monster's handle is logged and
// has the same effect, since the player is null in that case too.
void CompositeSetControlledPlayer (HComposite composite) {
    CICompositePlayer * player = composite ? AsPlayer(CompositeFromHandle(composite)) : nullptr;
    if (composite && !player)
        LogMsg(2, "CompositeSetControlledPlayer: not a player composite");
    // The new reference is taken before the old one is dropped. If the same player is set again,
    // releasing first could destroy it when this was its last reference.
    if (player)
        player->AddRef();
    if (s_controlledPlayer)
        s_controlledPlayer->Release();
    s_controlledPlayer = player;
}

// With a null handle the question becomes whether nobody is controlled, so it answers true exactly
// when s_controlledPlayer is null.
bool CompositeIsControlledPlayer (HComposite composite) {
    return composite ? s_controlledPlayer && CompositeFromHandle(composite) == s_controlledPlayer
                     : s_controlledPlayer == nullptr;
}

// Returns a duplicate that the caller must close, or null when the composite has no model yet.
HModel CompositeGetModel (HComposite composite) {
    const HModel model = CompositeFromHandle(composite)->m_model;
    return model ? (HModel)HandleDuplicate((HHandle)model) : nullptr;
}

HModel CompositeGetSlotModel (HComposite composite, unsigned equipSlot) {
    CheckSlot(equipSlot);
    return CompositeFromHandle(composite)->GetSlotModel(equipSlot);
}

uint32_t CompositeGetSlotItem (HComposite composite, unsigned slot) {
    CheckSlot(slot);
    return CompositeFromHandle(composite)->m_slotItemId[slot];
}

uint32_t CompositeGetSlotClassFlags (HComposite composite, unsigned equipSlot) {
    CheckSlot(equipSlot);
    return CompositeFromHandle(composite)->GetItemClassFlags(equipSlot);
}

// This may change nothing: SetGeometryFromAgent returns early if the agent's class data lacks the
// composite flag, and it keeps the present geometry if no usable file is named.
void CompositeSetAgentGeometry (HComposite composite, uint32_t agentId) {
    CompositeFromHandle(composite)->SetGeometryFromAgent(agentId);
}

//===========================================================================
// Dressing and appearance
//===========================================================================
void CompositeSetSlotItem (HComposite composite, unsigned slot, uint32_t itemId, uint32_t dyeColor) {
    CheckSlot(slot);
    CompositeFromHandle(composite)->SetSlot(slot, itemId, dyeColor);
}

// A nonzero tint is what selects the custom dye form; with tint 0 the colour is passed on without
// that flag. When no player is found the call ends without a log line.
void CompositeSetItem (HComposite composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeTint) {
    ASSERT(compositeId && "id");
    CICompositePlayer * player = CompositePlayerOrControlled(composite);
    if (player)
        player->SetItem(compositeId, dyeColor, dyeTint ? COMPOSITE_ITEM_FLAG_CUSTOM_DYE : 0, dyeTint);
}

void CompositeClearItems (HComposite composite) {
    if (CICompositePlayer * player = CompositePlayerOrControlled(composite))
        player->ClearItems();
}

// Brings worn copies of an item up to date after its data has changed. It walks every live
// composite and slot, rebuilds the stored slot data and reports the change. The item ids and
// costume overrides stay as they are, so this does not go through SetSlot.
void CompositeRefreshItem (uint32_t itemId) {
    ASSERT(itemId);
    const ItemData * item = ItemCliGetData(itemId);
    // Without item data there is nothing to copy, so the slots keep what they hold.
    if (!item)
        return;
    TList<CICompositeBase> & all = CompositeAllList();
    for (CICompositeBase * composite = all.Head(); composite; composite = all.Next(composite)) {
        for (unsigned slot = 0; slot < COMPOSITE_EQUIP_SLOTS; ++slot) {
            if (composite->m_slotItemId[slot] != itemId)
                continue;
            // This is a reference into the composite, so the assignment below replaces the stored
            // data at once and the later branches edit it in place.
            CompositeSlotData & data = composite->m_slotItemData[slot];
            data = { item->fileId, item->type, item->material, item->dyeColors, item->unitValue, item->flags };
            // The fresh item data has just overwritten the costume's file id and flags, so they
            // are put back here. The costume's file continues to hide the item's own.
            if (const uint32_t override = composite->m_costumeOverride[slot]) {
                data.fileId = override;
                data.flags |= COMPOSITE_ITEM_FLAGS_COSTUME;
                // Slot 8 lends its colours to slot 4, so a refreshed headpiece has to push them
                // on; otherwise slot 4 would keep the old dye.
                if (slot == 8) {
                    composite->m_slotItemData[4].dyeColor = data.dyeColor;
                    composite->m_slotItemData[4].tint = data.tint;
                    composite->OnSlotDataChanged(4);
                }
                else if (slot == 7) {
                    // Slot 7 does the same for the four body slots. These are the slots for which
                    // CostumePart in cpsbase.cpp gives a part.
                    static const unsigned s_bodySlots[] = { 5, 3, 6, 2 };
                    for (unsigned body : s_bodySlots) {
                        composite->m_slotItemData[body].dyeColor = data.dyeColor;
                        composite->m_slotItemData[body].tint = data.tint;
                        composite->OnSlotDataChanged(body);
                    }
                }
                else {
                    // Here the refreshed item lies under a costume, so the colours are pulled the
                    // other way. An overridden item in slot 4 reads slot 8, while one in slot 3
                    // reads slot 7.
                    const CompositeSlotData & source = composite->m_slotItemData[slot == 4 ? 8 : 7];
                    data.dyeColor = source.dyeColor;
                    data.tint = source.tint;
                }
            }
            // Comes last, once the data is complete. The base version only marks links and queues
            // the composite; models are relinked in a later poll.
            composite->OnSlotDataChanged(slot);
        }
    }
}

// The result is 1 when the handle is not a player's; otherwise it is whatever the player's own
// SetAppearance returns, and outScale is left untouched in the first case.
uint32_t CompositeSetAppearance (HComposite composite, uint32_t appearance, float * outScale) {
    ASSERT((composite || s_controlledPlayer) && "composite || s_controlledPlayer");
    CICompositePlayer * player = CompositePlayerOrControlled(composite);
    if (!player) {
        LogMsg(2, "CompositeSetAppearance: not a player composite");
        return 1;
    }
    return player->SetAppearance(appearance, outScale);
}

void CompositeSetPartMasks (HComposite composite, uint32_t setBase, uint32_t clearBase, uint32_t setItem,
                            uint32_t clearItem) {
    if (CICompositePlayer * player = PlayerOf(composite, "CompositeSetPartMasks"))
        player->ISetPartMasks(setBase, clearBase, setItem, clearItem);
}

// Shares ISetEmblem with CompositeSetCape; the null tabard is what makes this the plain team
// colour form.
void CompositeSetTeamColor (HComposite composite, uint32_t teamColorId) {
    ASSERT(teamColorId);
    if (CICompositePlayer * player = PlayerOf(composite, "CompositeSetTeamColor"))
        player->ISetEmblem(teamColorId, nullptr);
}

void CompositeSetCape (HComposite composite, const GuildCape * tabard, uint32_t teamColorId) {
    if (CICompositePlayer * player = PlayerOf(composite, "CompositeSetCape"))
        player->ISetEmblem(teamColorId, tabard);
}

void CompositeClearEmblem (HComposite composite) {
    if (CICompositePlayer * player = PlayerOf(composite, "CompositeClearEmblem"))
        player->ClearEmblem();
}

// Returns 1 with the summary filled in, or 0 with it reset to its default values, so the caller
// does not read stale fields after a failure.
uint32_t CompositeGetSummary (HComposite composite, CompositeSummary * summary) {
    ASSERT(summary);
    const CICompositePlayer * player = CompositePlayerOrControlled(composite);
    if (!player) {
        *summary = CompositeSummary {};
        return 0;
    }
    player->IGetSummary(summary);
    return 1;
}

//===========================================================================
// Item models and textures
//===========================================================================
HModel CompositeCreateItemModel (uint32_t itemId, const MathVec3 & position) {
    ASSERT(itemId);
    const ItemData * data = ItemCliGetData(itemId);
    // Only items flagged as composite may come here, because their file id names a composite
    // record and not a model file.
    ASSERT(data && (data->flags & ITEM_FLAG_COMPOSITE) && "ItemCliGetData(itemId).flags & ITEM_FLAG_COMPOSITE");
    return CICompositePlayer::CreateItemModel(s_controlledPlayer, itemId, position);
}

uint32_t CompositeGetGeometry (uint32_t compositeId) {
    return CICompositePlayer::GetCompositeGeometry(compositeId, s_controlledPlayer);
}

namespace Composite {

// Finds the geometry file, loads its picture and mask, and dyes the picture where the mask allows.
// For a composite item fileId is a composite id, which is resolved with the controlled player;
// otherwise it is the file itself.
HGrTexture LoadUiTexture (uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeTint) {
    ++s_uiTextureLoads;
    const uint32_t geometry = (itemFlags & ITEM_FLAG_COMPOSITE)
        ? CICompositePlayer::GetCompositeGeometry(fileId, s_controlledPlayer) : fileId;
    // Zero means no geometry was found, and an id with the reserved bit is refused as well. Both
    // give a plain white texture, so the caller still has something to draw.
    if (!geometry || (geometry & FILE_ID_RESERVED_BIT)) {
        LogMsg(2, "LoadUiTexture(): Composite %u does not have geometry.", fileId);
        return GrBuildSolidTexture(0xFFFFFFFF);
    }
    wchar_t path[FILE_ID_MAX_PATH];
    CompositeDataFileIdToPath(geometry, path, ARRSIZE(path));
    HGrTexture texture = nullptr, mask = nullptr;
    MdlLoadUiImage(path, &texture, COMPOSITE_UI_TEXTURE_FLAGS, &mask, COMPOSITE_UI_MASK_FLAGS);
    // A file's mask without its picture is the file's fault: the default picture stands in.
    if (!texture && mask) {
        GrTextureDestroy(mask);
        mask = nullptr;
    }
    // The default picture and its mask replace the missing pair together, so the dye step below
    // works on two images that belong to each other.
    if (!texture) {
        CompositeDataFileIdToPath(COMPOSITE_FILE_UI_TEXTURE, path, ARRSIZE(path));
        texture = GrTextureCreateFromFile(path, COMPOSITE_UI_TEXTURE_FLAGS);
        CompositeDataFileIdToPath(COMPOSITE_FILE_UI_MASK, path, ARRSIZE(path));
        mask = GrTextureCreateFromFile(path, COMPOSITE_UI_TEXTURE_FLAGS);
        LogMsg(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", geometry);
    }
    // The mask says where dye goes. Without one the picture is returned as it is, even if a colour
    // was asked for.
    if (!mask)
        return texture;
    if (!ConstItemColorIsDefault(dyeColor, itemFlags)) {
        // The dye is worked out on a copy, since the untouched picture is still needed as the base
        // layer below.
        HGrTexture dyed = GrTextureDuplicate(texture);
        float dye[5];
        ConstItemColorUnpack(dyeColor, itemFlags, dyeTint, dye);
        GrTextureAdjustColor(dyed, dye[0], dye[1], dye[2], dye[3], dye[4]);
        // Only the mask's alpha is taken over, because the colour channels of the destination are
        // preserved. The dyed copy then carries the mask as its own opacity.
        GrTextureCopy(dyed, { 0, 0 }, mask, GR_BLT_PRESERVE_DEST_RGB);
        HGrTexture out = GrTextureCreateBlank(GR_FORMAT_DXT3, { 64, 64 }, 0, COMPOSITE_UI_TEXTURE_FLAGS);
        // The plain picture goes down first and the dyed copy is blended over it by that alpha:
        // alpha 0 leaves the original colour, full alpha shows the dye. The picture's own alpha is
        // kept, so its outline does not change.
        GrTextureCopy(out, { 0, 0 }, texture, 0);
        GrTextureCopy(out, { 0, 0 }, dyed, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        GrTextureDestroyWhenDone(dyed);
        GrTextureDestroyWhenDone(texture);
        texture = out;
    }
    // Reached with or without a dye, so the mask is given up once on either path.
    GrTextureDestroyWhenDone(mask);
    return texture;
}

} // namespace Composite

HGrTexture CompositeLoadItemUiTexture (uint32_t itemId) {
    ASSERT(itemId);
    const ItemData * data = ItemCliGetData(itemId);
    if (!data) {
        LogMsg(2, "CompositeLoadItemUiTexture: item %u is unknown", itemId);
        return GrBuildSolidTexture(0xFFFFFFFF);
    }
    // The item's material field is passed as the dye tint.
    return Composite::LoadUiTexture(data->fileId, data->flags, data->dyeColors, data->material);
}

HGrTexture CompositeLoadFileUiTexture (uint32_t fileId, uint32_t itemFlags) {
    // Zero is accepted for a plain file only; LoadUiTexture then turns it into the white texture.
    ASSERT((fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)) && "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    // No dye is asked for: colour 0 of the custom form is the item's own look (of the
    // packed form it would be a dark grey dye).
    return Composite::LoadUiTexture(fileId, itemFlags | COMPOSITE_ITEM_FLAG_CUSTOM_DYE, 0, 0);
}

HGrTexture CompositeLoadFileUiTextureDyed (uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeTint) {
    ASSERT((fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)) && "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    // Unlike CompositeLoadFileUiTexture, the flags go through unchanged, so the caller's custom
    // dye bit decides how dyeColor is read.
    return Composite::LoadUiTexture(fileId, itemFlags, dyeColor, dyeTint);
}

HGrTexture CompositeLoadUiTexture (uint32_t fileId) {
    ASSERT(fileId);
    // The composite flag is left out, so the id is taken as a model file and not looked up as a
    // composite. The custom dye flag with colour 0 asks for the undyed look.
    return Composite::LoadUiTexture(fileId, COMPOSITE_ITEM_FLAG_CUSTOM_DYE, 0, 0);
}

HGrTexture CompositeCreateTeamTexture (uint32_t resolution) {
    ++s_uiTextureLoads;
    return Composite::ICreateBlitTexture(COMPOSITE_BLIT_EMBLEM, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
}

void CompositeBuildTeamTexture (HGrTexture texture, uint32_t resolution, const GuildCape * tabard, uint32_t teamColorId) {
    Composite::IBuildTeamTexture(texture, resolution, teamColorId, tabard);
}

//===========================================================================
// Data queries and download lists
//===========================================================================
const uint16_t * CompositeGetIds (uint32_t type, uint32_t race, uint32_t profession, unsigned * count) {
    return CompositeDataGetIds(type, race, profession, count);
}

uint32_t CompositeGetType (uint32_t compositeId) {
    // The record may be read only for a known id, so this test has to come before
    // CompositeDataGetItem.
    if (!CompositeDataIsKnown(compositeId))
        return COMPOSITE_TYPE_UNKNOWN;
    return CompositeWordType(CompositeDataGetItem(compositeId)->word);
}

// Relies on the order of the type values: everything from COMPOSITE_TYPE_ITEM_FIRST upwards counts
// as an item. The separate known test keeps COMPOSITE_TYPE_UNKNOWN out of that comparison.
bool CompositeIsItem (uint32_t compositeId) {
    return CompositeDataIsKnown(compositeId) && CompositeGetType(compositeId) >= COMPOSITE_TYPE_ITEM_FIRST;
}

bool CompositeIsItemFor (uint32_t compositeId, uint32_t profession, uint32_t type) {
    if (!CompositeDataIsKnown(compositeId))
        return false;
    const uint32_t word = CompositeDataGetItem(compositeId)->word;
    return CompositeWordType(word) == type && CompositeWordProfession(word) == profession;
}

// Appends to the list without clearing it or removing duplicates, so files shared by two
// composites are added twice. Unknown ids and development records contribute nothing.
void CompositeAddManifest (unsigned idCount, const uint32_t ids[], TArray<uint32_t> * files) {
    ASSERT(!idCount || ids);
    ASSERT(files);
    for (unsigned i = 0; i < idCount; ++i) {
        if (!CompositeDataIsKnown(ids[i])) {
            LogMsg(1, "Unknown composite %u requested for manifest", ids[i]);
            continue;
        }
        // This is only a warning; the files of a non-item composite are still added below.
        if (!CompositeIsItem(ids[i]))
            LogMsg(1, "Non-item composite %u requested for manifest", ids[i]);
        const CompositeItemRec & record = *CompositeDataGetItem(ids[i]);
        if (record.word & COMPOSITE_WORD_DEV)
            continue;
        for (uint32_t fileId : record.file)
            if (fileId)
                files->Add(fileId);
    }
}

// Covers the whole table instead of chosen ids. Each file id also gets the flag of its slot added,
// which CompositeAddManifest does not do, so the two lists are not interchangeable.
void CompositeAddAllManifest (TArray<uint32_t> * files) {
    ASSERT(files);
    unsigned count = 0;
    const CompositeItemRec * records = CompositeDataGetItems(&count);
    // Starts at 1, so record 0 is left out of the list.
    for (unsigned id = 1; id < count; ++id) {
        if (records[id].word & COMPOSITE_WORD_DEV)
            continue;
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if (const uint32_t fileId = records[id].file[slot])
                files->Add(fileId + CompositeDataGetFileFlag(slot));
    }
}

// Gives each queued composite one chance to rebuild. Those that report completion leave the queue;
// the others stay in it and are tried again at the next poll.
void CompositePollPending () {
    ++s_polls;
    TList<CICompositeBase> & pending = CompositePendingList();
    CICompositeBase * next;
    for (CICompositeBase * composite = pending.Head(); composite; composite = next) {
        // The successor is read before the update, because unlinking the composite, or queuing it
        // again, would lose the place in the list.
        next = pending.Next(composite);
        if (composite->UpdatePending())
            composite->m_pendingLink.Unlink();
    }
}
