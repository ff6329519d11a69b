// Composite models' least form (see composite.h).
#include "vd/composite/composite.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex.h"
#include "engine/model/model.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include <map>
#include <string>
#include <vector>

namespace {

// The body model files of the player composites by race and sex; empty: the default.
const unsigned RACES = 4;
// Also the step between races in the default body file ids (see CompositePlayerCreate).
const unsigned SEXES = 2;
std::wstring s_bodies[RACES][SEXES];

bool             s_hasPlayer;
// Meaningful only while s_hasPlayer is set.
CompositeSummary s_player;
// Holds an id at most once, because CompositeStandInSetItem removes it before adding it.
TArray<uint32_t> s_items;
std::vector<CompositeSlotCall>  s_slotCalls;
std::map<uint32_t, uint32_t>    s_geometry;
struct Kind {
    uint32_t kind;
    uint32_t profession;
};
std::map<uint32_t, Kind>        s_kinds;
// Files by composite id. The first one is the model that CompositeSetItem links; the manifests go
// through the whole list.
std::map<uint32_t, std::vector<uint32_t>> s_files;
unsigned                        s_polls;
// Component lists by type; a type without one uses the default of its kind.
std::map<uint32_t, std::vector<uint32_t>> s_components;
const uint32_t s_defaultComponents[COMPOSITE_DEFAULT_COMPONENTS] = { 1, 2, 3, 4 };

const uint32_t KIND_UNKNOWN = 20;
const uint32_t KIND_ITEM_FIRST = 14;
// Counts attempts, not successes: it rises before the texture is created. CompositeStandInReset
// leaves it alone, so compare differences rather than totals.
unsigned                        s_textureLoads;

// The team colours 1..7 (above 7 read as 7), one plain colour each.
const uint32_t s_teamColors[] = {
    0xFF808080, 0xFFC02020, 0xFF2040C0, 0xFF20A040, 0xFFD0B020, 0xFF8030A0, 0xFFE07020, 0xFFE0E0E0,
};

// File id 0 means no picture: it gives null and is not counted as a load.
HGrTexture LoadUiTexture (uint32_t fileId) {
    if (!fileId)
        return nullptr;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    ++s_textureLoads;
    return GrTextureCreateFromFile(path, COMPOSITE_UI_TEXTURE_FLAGS);
}

} // namespace

void CompositeInit () {
}

void CompositeShutdown () {
}

void CompositeReleasePlayer () {
}

// Without a player the caller's record is left as it was, so the result must be checked before
// reading it.
bool CompositeGetSummary (CompositeSummary * summary) {
    ASSERT(summary);
    if (s_hasPlayer)
        *summary = s_player;
    return s_hasPlayer;
}

bool CompositeIsItem (uint32_t compositeId) {
    // The test of the id inside the loop condition makes 0 never an item, even if it was added to
    // the list.
    for (unsigned i = 0; compositeId && i < s_items.Count(); ++i)
        if (s_items[i] == compositeId)
            return true;
    return false;
}

void CompositeStandInSetPlayer (const CompositeSummary * summary) {
    s_hasPlayer = summary != nullptr;
    if (summary)
        s_player = *summary;
}

void CompositeStandInSetItem (uint32_t compositeId, bool item) {
    // Runs backwards so that removing entry i does not disturb the entries still to be visited.
    for (unsigned i = s_items.Count(); i--;)
        if (s_items[i] == compositeId)
            s_items.RemoveAt(i);
    if (item)
        s_items.Add(compositeId);
}

void CompositeStandInSetKind (uint32_t compositeId, uint32_t kind, uint32_t profession) {
    s_kinds[compositeId] = { kind, profession };
}

void CompositeStandInSetFiles (uint32_t compositeId, unsigned count, const uint32_t fileIds[]) {
    // Replaces the earlier list. A count of 0 leaves an empty list, which CompositeSetItem treats
    // like an id without files.
    s_files[compositeId].assign(fileIds, fileIds + count);
}

void CompositeStandInSetComponents (uint32_t type, unsigned count, const uint32_t components[]) {
    // An empty list must be erased, not stored: CompositeGetComponentList answers with whatever
    // entry it finds, so a stored empty one would hide the constant tables and the defaults.
    if (count)
        s_components[type].assign(components, components + count);
    else
        s_components.erase(type);
}

unsigned CompositeStandInGetPolls () {
    return s_polls;
}

// Composites that are open keep their models and their place in the open count, and the controlled
// player stays set; those end through CompositeClose.
void CompositeStandInReset () {
    s_hasPlayer = false;
    s_items.Clear();
    s_slotCalls.clear();
    s_geometry.clear();
    s_kinds.clear();
    s_files.clear();
    s_components.clear();
    s_polls = 0;
    for (auto & bodies : s_bodies)
        for (std::wstring & body : bodies)
            body.clear();
}

uint32_t CompositeGetKind (uint32_t compositeId) {
    // A recorded kind wins over the item list. Without one, an id in the item list reads as 14 and
    // any other as 20.
    const auto found = s_kinds.find(compositeId);
    if (found != s_kinds.end())
        return found->second.kind;
    return CompositeIsItem(compositeId) ? KIND_ITEM_FIRST : KIND_UNKNOWN;
}

bool CompositeIsKindFor (uint32_t compositeId, uint32_t profession, uint32_t kind) {
    const auto found = s_kinds.find(compositeId);
    // Only a recorded kind can match: a listed item without a record is refused here for kind 14,
    // although CompositeGetKind answers 14 for it.
    return found != s_kinds.end() && found->second.kind == kind && found->second.profession == profession;
}

namespace {

// The component files of an item composite that the default archive lacks.
void AddMissingFiles (uint32_t compositeId, TArray<uint32_t> * files) {
    const auto found = s_files.find(compositeId);
    if (found == s_files.end())
        return;
    // Without a default archive every file counts as lacking, and the archive is then not asked.
    for (uint32_t fileId : found->second)
        if (!FileHasDefaultArchive() || !FileExists(nullptr, fileId, 0))
            files->Add(fileId);
}

} // namespace

void CompositeAddManifest (unsigned idCount, const uint32_t ids[], TArray<uint32_t> * files) {
    ASSERT(!idCount || ids);
    ASSERT(files);
    // Files are appended to what the list already holds, and an id given twice adds its files
    // twice. A non-item is skipped without ending the loop.
    for (unsigned i = 0; i < idCount; ++i) {
        if (!CompositeIsItem(ids[i])) {
            LogMsg(2, "Non-item composite %u requested for manifest", ids[i]);
            continue;
        }
        AddMissingFiles(ids[i], files);
    }
}

void CompositeAddAllManifest (TArray<uint32_t> * files) {
    ASSERT(files);
    for (unsigned i = 0; i < s_items.Count(); ++i)
        AddMissingFiles(s_items[i], files);
}

// Three sources are tried in order: a list set for the type, whatever the race and profession; the
// constant character tables; and for faces and hair styles the default components. Any other type
// ends with null and a count of 0. A pointer to a set list lasts only until that type's list is
// changed or cleared.
const uint32_t * CompositeGetComponentList (uint32_t type, uint32_t race, uint32_t profession, unsigned * count) {
    ASSERT(type < COMPOSITE_COMPONENT_TYPES);
    ASSERT(race < COMPOSITE_RACES);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(count);
    const auto found = s_components.find(type);
    if (found != s_components.end()) {
        *count = (unsigned)found->second.size();
        return found->second.data();
    }
    if (const uint32_t * listed = ConstCharGetComponents(type, race, profession, count))
        return listed;
    // A range test, so the face and hair types must stay consecutive, from
    // COMPOSITE_COMPONENT_FACE_1 to COMPOSITE_COMPONENT_HAIR_0.
    const bool faceOrHair = type >= COMPOSITE_COMPONENT_FACE_1 && type <= COMPOSITE_COMPONENT_HAIR_0;
    *count = faceOrHair ? COMPOSITE_DEFAULT_COMPONENTS : 0;
    return faceOrHair ? s_defaultComponents : nullptr;
}

void CompositePollPending (float) {
    ++s_polls;
}

HGrTexture CompositeLoadItemUiTexture (uint32_t itemId) {
    ASSERT(itemId);
    const ItemData * data = ItemCliGetData(itemId);
    // Null has two causes here: an item whose data is not known, or data with file id 0.
    return data ? LoadUiTexture(data->fileId) : nullptr;
}

HGrTexture CompositeLoadFlaggedUiTexture (uint32_t fileId, uint32_t itemFlags) {
    // File id 0 is allowed for an ordinary item and gives null; an item flagged as a composite
    // must bring a file.
    ASSERT(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE));
    return LoadUiTexture(fileId);
}

HGrTexture CompositeLoadDyedUiTexture (uint32_t fileId, uint32_t itemFlags, uint32_t, uint32_t) {
    return CompositeLoadFlaggedUiTexture(fileId, itemFlags);
}

uint32_t CompositeGetGeometryFileId (uint32_t compositeFileId) {
    const auto found = s_geometry.find(compositeFileId);
    return found == s_geometry.end() ? 0 : found->second;
}

void CompositeSetSlot (HComposite composite, unsigned slot, uint32_t itemId, uint32_t dye) {
    // The handle is stored as given and never followed, so null is not replaced by the controlled
    // player as it is in CompositeSetItem.
    s_slotCalls.push_back({ composite, slot, itemId, dye });
}

HGrTexture CompositeCreateTeamTexture (bool fullResolution) {
    ++s_textureLoads;
    // Must match the sizes in CompositeBuildTeamTexture, which copies a picture of this full size
    // onto the texture.
    const Coord2u dims = fullResolution ? Coord2u { 128, 64 } : Coord2u { 64, 32 };
    return GrTextureCreateBlank(GR_FORMAT_ARGB8888, dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
}

// Fills a temporary source texture with one colour and copies it over the whole target. Pass the
// same fullResolution the texture was created with, or the copied rectangle does not fit it. A
// cape takes precedence over the team colour.
void CompositeBuildTeamTexture (HGrTexture texture, bool fullResolution, const GuildCape * cape, uint32_t teamColorId) {
    ASSERT(teamColorId || cape);
    const Coord2u dims = fullResolution ? Coord2u { 128, 64 } : Coord2u { 64, 32 };
    std::vector<uint32_t> pixels((size_t)dims.x * dims.y, CompositeStandInTeamColor(cape, teamColorId));
    // The pixels vector owns this memory and must stay alive while the source texture is created
    // from it.
    void * bits = pixels.data();
    HGrTexture source = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_BLIT_SOURCE);
    GrTextureBlt(texture, { 0, 0 }, source, { 0, 0, dims.x, dims.y }, 0, 0);
    GrTextureDestroy(source);
}

const CompositeSlotCall * CompositeStandInGetSlotCalls (unsigned * count) {
    *count = (unsigned)s_slotCalls.size();
    // Points into the vector: the next CompositeSetSlot or a reset may invalidate it.
    return s_slotCalls.data();
}

unsigned CompositeStandInGetTextureLoads () {
    return s_textureLoads;
}

void CompositeStandInSetGeometry (uint32_t compositeFileId, uint32_t geometryFileId) {
    s_geometry[compositeFileId] = geometryFileId;
}

// With a cape the team colour is ignored, and the OR forces the alpha byte: a word of 0x00123456
// gives 0xFF123456.
uint32_t CompositeStandInTeamColor (const GuildCape * cape, uint32_t teamColorId) {
    // A cape shows its first colour word, opaque.
    if (cape)
        return cape->words[1] | 0xFF000000;
    // Limits the index to the table's eight entries: 9 reads entry 7.
    return s_teamColors[teamColorId <= 7 ? teamColorId : 7];
}

//===========================================================================
// Player composites
//===========================================================================
struct CompositeHandle {
    uint32_t                       appearance;
    // The composite's own handle, closed by CompositeClose; the creator's caller gets a separate
    // one.
    HModel                         body;
    // Runs parallel to itemModels: CompositeSetItem adds one entry to each, and UnlinkItems clears
    // both.
    std::vector<CompositeItemCall> items;
    std::vector<HModel>            itemModels;       // null where an item has no model
};

namespace {

// Appearance fields: the ones the body is built from, and the height.
const unsigned FIELD_FACE       = 0;
const unsigned FIELD_HAIR_STYLE = 2;
const unsigned FIELD_PROFESSION = 3;
const unsigned FIELD_RACE       = 4;
const unsigned FIELD_HEIGHT     = 5;
const unsigned FIELD_SEX        = 6;
// A change in one of these needs a new composite, so CompositeSetAppearance refuses it. Height is
// left out because scaling the existing body is enough.
const unsigned s_rebuildFields[] = { FIELD_FACE, FIELD_HAIR_STYLE, FIELD_PROFESSION, FIELD_RACE, FIELD_SEX };

// Not an owning reference: CompositeClose clears it when this composite goes, so that later calls
// with null do not reach freed memory.
HComposite   s_controlled;
unsigned     s_openCount;

void UnlinkItems (HComposite composite) {
    for (HModel item : composite->itemModels) {
        if (!item)
            continue;
        // The attach key is read from the item model, so the unlinking has to come before its
        // handle is closed.
        ModelUnlink(composite->body, ModelGetAttachKey(item), item);
        HandleClose((HHandle)item);
    }
    composite->itemModels.clear();
    composite->items.clear();
}

} // namespace

float CompositeGetHeightScale (uint32_t appearance) {
    const uint32_t field = CharCliAppearanceDecode(FIELD_HEIGHT, appearance);
    // Reads the field as a signed four-bit number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    // Field 0 gives a scale of exactly 1.
    const int height = field >= 8 ? (int)field - 16 : (int)field;
    return 1 + height * COMPOSITE_HEIGHT_STEP;
}

// Builds the body from the set path for the race and sex or, when that is empty, from a numbered
// file. The caller receives the composite, to end with CompositeClose, and in *model a second
// handle, to close on its own.
HComposite CompositePlayerCreate (uint32_t kind, uint32_t, uint32_t appearance, const MathVec3 & position,
                                  HModel * model, void *) {
    ASSERT(kind == COMPOSITE_PLAYER_KIND);
    ASSERT(model);
    const uint32_t race = CharCliAppearanceDecode(FIELD_RACE, appearance);
    const uint32_t sex = CharCliAppearanceDecode(FIELD_SEX, appearance);
    // Declared outside the branch because path may point into it until ModelCreate has run.
    wchar_t idPath[FILE_ID_MAX_PATH];
    const wchar_t * path = s_bodies[race][sex].c_str();
    if (s_bodies[race][sex].empty()) {
        // Two files per race: race 2 with sex 1 gives the first id + 2 * 2 + 1, the sixth file.
        FileIdToPath(COMPOSITE_BODY_FILE_FIRST + race * SEXES + sex, idPath);
        path = idPath;
    }
    HComposite composite = new CompositeHandle();
    composite->appearance = appearance;
    composite->body = ModelCreate(path, position, 0, nullptr);
    ModelSetScale(composite->body, CompositeGetHeightScale(appearance));
    *model = (HModel)HandleDuplicate((HHandle)composite->body);
    ++s_openCount;
    return composite;
}

void CompositeClose (HComposite composite) {
    if (!composite)
        return;
    if (s_controlled == composite)
        s_controlled = nullptr;
    // The items go first, since unlinking them still needs the body's handle.
    UnlinkItems(composite);
    HandleClose((HHandle)composite->body);
    delete composite;
    --s_openCount;
}

uint32_t CompositeSetAppearance (HComposite composite, uint32_t appearance, float * heightScale) {
    // Null means the controlled player, so one must be set in that case.
    composite = composite ? composite : s_controlled;
    ASSERT(composite);
    // All fields are compared before anything is written, so an answer of 0 leaves the composite
    // and *heightScale untouched.
    for (unsigned field : s_rebuildFields)
        if (CharCliAppearanceDecode(field, appearance) != CharCliAppearanceDecode(field, composite->appearance))
            return 0;
    composite->appearance = appearance;
    const float scale = CompositeGetHeightScale(appearance);
    ModelSetScale(composite->body, scale);
    if (heightScale)
        *heightScale = scale;
    return 1;
}

void CompositeSetItem (HComposite composite, uint32_t compositeId, uint32_t dye, uint32_t dyeExtra) {
    composite = composite ? composite : s_controlled;
    ASSERT(composite);
    ASSERT(compositeId);
    // Calls add up: an earlier item stays linked until CompositeClearItems or CompositeClose. The
    // call is recorded even when the item turns out to have no model.
    composite->items.push_back({ compositeId, dye, dyeExtra });
    const auto found = s_files.find(compositeId);
    if (found == s_files.end() || found->second.empty()) {
        LogMsg(2, "Composite %u has no model file", compositeId);
        // The null keeps itemModels in step with items; UnlinkItems skips it.
        composite->itemModels.push_back(nullptr);
        return;
    }
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(found->second[0], path);
    const HModel item = ModelCreate(path, { 0, 0, 0 }, 0, nullptr);
    // The item's own model says where on the body it attaches. The handle is kept below because
    // unlinking needs it again.
    ModelLink(composite->body, ModelGetAttachKey(item), item, 0);
    composite->itemModels.push_back(item);
}

void CompositeClearItems (HComposite composite) {
    composite = composite ? composite : s_controlled;
    ASSERT(composite);
    UnlinkItems(composite);
}

void CompositeSetControlledPlayer (HComposite composite) {
    // Takes no reference; null means there is no controlled player.
    s_controlled = composite;
}

HComposite CompositeGetControlledPlayer () {
    return s_controlled;
}

uint32_t CompositeStandInGetAppearance (HComposite composite) {
    ASSERT(composite);
    return composite->appearance;
}

const CompositeItemCall * CompositeStandInGetItems (HComposite composite, unsigned * count) {
    ASSERT(composite && count);
    *count = (unsigned)composite->items.size();
    // Valid until the composite's items are next added to or cleared, or it is closed.
    return composite->items.data();
}

unsigned CompositeStandInGetOpenCount () {
    return s_openCount;
}

void CompositeStandInSetBody (uint32_t race, uint32_t sex, const wchar_t path[]) {
    ASSERT(race < RACES && sex < SEXES);
    // A null path goes back to the numbered default file. Only composites created afterwards are
    // affected.
    s_bodies[race][sex] = path ? path : L"";
}
