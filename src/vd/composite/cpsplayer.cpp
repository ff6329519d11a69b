// Player composites: a body of eight components (face, hair, body parts, emblem) chosen
// from the packed appearance word, each with a body part and an item part, painted into
// the model's blit textures and rebuilt when something changed.
#include "vd/composite/cpslocal.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/const/constcharcolor.h"
#include "vd/const/constcolor.h"
#include "vd/const/consthero.h"
#include "vd/item/itemcli.h"

namespace {

// Appearance word fields (CharCliAppearanceDecode).
const unsigned FIELD_FACE        = 0;
const unsigned FIELD_HAIR_COLOR  = 1;
const unsigned FIELD_HAIR_STYLE  = 2;
const unsigned FIELD_PROFESSION  = 3;
const unsigned FIELD_RACE        = 4;
const unsigned FIELD_HEIGHT      = 5;
const unsigned FIELD_SEX         = 6;
const unsigned FIELD_SKIN_COLOR  = 7;
// Field numbers double as bit positions in the mask SetAppearance builds, and its loop runs from 0
// up to this count, so the numbers have to stay contiguous and below 32.
const unsigned FIELDS            = 8;
// These three fields decide which lists the parts come from and are fixed at construction, so
// SetAppearance refuses a word that changes one of them. The mask is 8 + 16 + 64 = 88.
const uint32_t FIELDS_NEW_COMPOSITE = 1u << FIELD_PROFESSION | 1u << FIELD_RACE | 1u << FIELD_SEX;

// Composite types a body is chosen from.
const uint32_t TYPE_SKELETON     = 1;
const uint32_t TYPE_EMBLEM       = 9;
const uint32_t TYPE_FACE_SEX1    = 10;
const uint32_t TYPE_FACE_SEX0    = 11;
const uint32_t TYPE_HAIR_SEX1    = 12;
const uint32_t TYPE_HAIR_SEX0    = 13;
// The body types and the component each fills, in the order they are checked.
const uint32_t s_bodyTypes[] = { 3, 4, 5, 6 };
// Paired by index with s_bodyTypes: type 3 fills component 3, type 4 fills 6, type 5 fills 4 and
// type 6 fills 5. It is also walked alone as the set of base parts that take the skin colour
// besides the face.
const uint32_t s_bodyComponents[] = { 3, 6, 4, 5 };
static_assert(ARRSIZE(s_bodyTypes) == ARRSIZE(s_bodyComponents), "s_bodyComponents out of step");

const uint32_t COMPONENT_FACE    = 0;
const uint32_t COMPONENT_ONE     = 1;
const uint32_t COMPONENT_HAIR    = 2;
const uint32_t COMPONENT_EMBLEM  = 7;
const uint16_t HEAD_COMPONENTS   = 0x7;        // face, component 1 and hair share texture areas

// Height scale per profession.
const float    s_scaleBase[] = { 1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f };
static_assert(ARRSIZE(s_scaleBase) == COMPOSITE_PROFESSIONS, "s_scaleBase is one per profession");
const float    HEIGHT_SPREAD     = 0.08f;
const float    HEIGHT_SEX1       = 0.06f;
const float    HEIGHT_STEPS      = 15;

const uint32_t MODEL_FLAGS_PLAYER = 256;
const uint32_t MODEL_FLAG_DETAIL  = MODEL_CREATE_FULL_DETAIL;

// The costume parts that cover what lies beneath them.
const uint32_t COSTUME_HEAD_BODY = 2801;
// Matched against the file in slot 8. A match hides component 0 alone, while COSTUME_HEAD_BODY in
// slot 7 hides all three head components.
const uint32_t s_faceCovering[] = { 2784, 2795, 2804, 3548, 3668 };
const uint32_t BODY_SET_HIDES_HEAD = 15;
const uint32_t s_hatSetsHideFace[] = { 10, 12, 13, 16, 17 };

// The order here is the order of the entries in the summary, so whoever reads the summary depends
// on it.
const uint32_t SUMMARY_SLOTS[] = { 4, 2, 6, 3, 5 };
static_assert(ARRSIZE(SUMMARY_SLOTS) == COMPOSITE_SUMMARY_ITEMS, "SUMMARY_SLOTS out of step");
const uint32_t SUMMARY_TINT_DEFAULT = 43;

uint32_t Field (unsigned field, uint32_t appearance) {
    return CharCliAppearanceDecode(field, appearance);
}

bool IsFaceCovering (uint32_t fileId) {
    for (uint32_t id : s_faceCovering)
        if (fileId == id)
            return true;
    return false;
}

// The component a known composite id fills (COMPOSITE_NO_COMPONENT for none).
uint32_t ComponentOf (uint32_t compositeId) {
    // The record is dereferenced below, so an unknown id has to leave first. A type outside
    // COMPOSITE_KINDS likewise gets no component instead of reaching the lookup.
    if (!CompositeDataIsKnown(compositeId))
        return COMPOSITE_NO_COMPONENT;
    const uint32_t type = CompositeWordType(CompositeDataGetItem(compositeId)->word);
    return type < COMPOSITE_KINDS ? ConstCompositeGetComponent(type) : COMPOSITE_NO_COMPONENT;
}

// The first id of a list, 0 when the list is empty or names no record.
uint32_t FirstId (uint32_t type, uint32_t race, uint32_t profession) {
    unsigned count = 0;
    const uint16_t * ids = CompositeDataGetIds(type, race, profession, &count);
    // 0 stands for "none" to the callers. Just the first entry is tried: when it names no record
    // the result is 0, even if later entries do.
    return count && CompositeDataIsKnown(ids[0]) ? ids[0] : 0;
}

// Whether a list's first record has a geometry for the sex.
bool FirstHasGeometry (uint32_t type, uint32_t race, uint32_t profession, uint32_t sex) {
    const uint32_t id = FirstId(type, race, profession);
    // The file table holds one block of entries per sex, COMPOSITE_FILE_SEX_OFFSET apart, and a
    // zero entry means there is no such file.
    return id && CompositeDataGetItem(id)->file[sex * COMPOSITE_FILE_SEX_OFFSET + COMPOSITE_FILE_GEOMETRY];
}

void LogAssets (const char what[], uint32_t race, uint32_t sex, uint32_t profession, int severity = 1) {
    LogMsg(severity, "Composite: %s [race %u, sex %u, profession %u]", what, race, sex, profession);
}

} // namespace

//===========================================================================
// Construction
//===========================================================================
float CICompositePlayer::HeightScale (uint32_t appearance) {
    // The word's own profession and sex are used, not m_profession and m_sex, so the scale stays
    // the same when the constructor had to substitute another combination. A profession outside
    // the table gets base 1.0.
    const uint32_t profession = Field(FIELD_PROFESSION, appearance);
    float base = profession < COMPOSITE_PROFESSIONS ? s_scaleBase[profession] : 1.0f;
    if (Field(FIELD_SEX, appearance) == 1)
        base -= HEIGHT_SEX1;
    const float lo = base - HEIGHT_SPREAD, hi = base + HEIGHT_SPREAD;
    const uint32_t field = Field(FIELD_HEIGHT, appearance);
    // The field is a signed four-bit number: 0 to 7 stand for themselves and 8 to 15 for -8 to -1.
    // Adding 8 gives steps 0 to 15. With base 1.0 the range is 0.92 to 1.08: field 8 gives step 0
    // and 0.92, field 0 gives step 8 and about 1.005, field 7 gives step 15 and 1.08.
    const int height = (field >= 8 ? (int)field - 16 : (int)field) + 8;
    return lo + (float)height * (hi - lo) / HEIGHT_STEPS;
}

// Tests the lists that the constructor and IBuildBase draw on later, so that their picks find
// something for the chosen combination. The emblem is not among them; ISetEmblem looks for it
// itself. The search passes log as false so that failed tries stay quiet.
bool CICompositePlayer::IValidateAssets (uint32_t flags, uint32_t race, uint32_t sex, uint32_t profession, bool log) {
    // Appearance words come from servers: fields outside the tables fail the check.
    if (race >= COMPOSITE_RACES || sex >= COMPOSITE_SEXES || profession >= COMPOSITE_PROFESSIONS) {
        if (log)
            LogAssets("Appearance out of range", race, sex, profession);
        return false;
    }
    // The chain stops at the first thing missing, so one reason is logged per combination; null at
    // the end means the combination can be used.
    const char * missing = nullptr;
    unsigned count = 0;
    uint32_t colors = 0;
    // The flag's bit value is added to the type number, which selects a different skeleton list.
    // The constructor computes the type the same way, and the two must agree or it would read a
    // list that was not checked.
    if (!FirstHasGeometry(TYPE_SKELETON + (flags & COMPOSITE_FLAG_ALT_SKELETON), race, profession, sex))
        missing = "Missing skeleton";
    else if (!CompositeDataGetIds(sex == 1 ? TYPE_FACE_SEX1 : TYPE_FACE_SEX0, race, profession, &count))
        missing = "Missing face";
    else if (!CompositeDataGetIds(sex == 1 ? TYPE_HAIR_SEX1 : TYPE_HAIR_SEX0, race, profession, &count))
        missing = "Missing hair";
    else if (!ConstColorSkinGetColors(race, sex, profession, &colors) || !colors)
        missing = "Missing skin color";
    else if (!ConstColorHairGetColors(race, sex, profession, &colors) || !colors)
        missing = "Missing hair color";
    else {
        // IBuildBase takes the first id of each of these lists, so it is that first record that
        // must exist and have a geometry for the sex.
        for (uint32_t type : s_bodyTypes) {
            if (!FirstId(type, race, profession)) {
                missing = "Missing base composite";
                break;
            }
            if (!FirstHasGeometry(type, race, profession, sex)) {
                missing = "Missing base geometry";
                break;
            }
        }
    }
    if (missing && log)
        LogAssets(missing, race, sex, profession);
    return !missing;
}

// Settles race, sex and profession before anything is loaded, then creates the model, scales it,
// fills the base parts and queues the first update. m_appearance keeps the word as received, while
// m_race, m_sex and m_profession may hold substitutes; later choices go by the members.
CICompositePlayer::CICompositePlayer (uint32_t flags, uint32_t resolution, uint32_t appearance,
                                      const MathVec3 & position, float * outScale) {
    ASSERT(resolution < COMPOSITE_RESOLUTIONS);
    m_appearance = appearance;
    m_flags = flags;
    m_resolution = resolution;
    uint32_t race = Field(FIELD_RACE, appearance), sex = Field(FIELD_SEX, appearance);
    uint32_t profession = Field(FIELD_PROFESSION, appearance);

    // The asset search: the next race, then the other sex, then the next profession.
    bool found = IValidateAssets(flags, race, sex, profession, true);
    if (!found) {
        // A field outside its table starts the search from 0, since the steps below count from an
        // in-range start.
        uint32_t r = race < COMPOSITE_RACES ? race : 0, s = sex < COMPOSITE_SEXES ? sex : 0;
        uint32_t p = profession < COMPOSITE_PROFESSIONS ? profession : 0;
        const uint32_t r0 = r, s0 = s;
        // The in-range start itself when the word's own values were out of range.
        bool tryStart = r != race || s != sex || p != profession;
        // The bound is the number of combinations, so the loop ends even when none can be used.
        // From race 0, sex 1, profession 4 it tries the other races with sex 1, then race 0 and
        // the others with sex 0, and then race 0, sex 1, profession 5.
        for (unsigned n = 0; n < COMPOSITE_RACES * COMPOSITE_SEXES * COMPOSITE_PROFESSIONS && !found; ++n) {
            if (!tryStart) {
                r = (r + 1) % COMPOSITE_RACES;
                // Coming back to the starting race means the round of races is done, so the sex
                // flips; when the sex is back at its start as well, both have been tried and the
                // profession advances.
                if (r == r0) {
                    s ^= 1;
                    if (s == s0)
                        p = (p + 1) % COMPOSITE_PROFESSIONS;
                }
            }
            tryStart = false;
            found = IValidateAssets(flags, r, s, p, false);
        }
        if (found) {
            race = r;
            sex = s;
            profession = p;
            LogAssets("Substituting", race, sex, profession);
        }
    }
    // When the search found nothing these keep the word's values, which may lie outside the
    // tables. m_noAssets then keeps IBuildBase, the recolouring in SetAppearance and the list
    // lookup in ISetEmblem from using them.
    m_race = race;
    m_sex = sex;
    m_profession = profession;

    const float scale = HeightScale(appearance);
    if (found) {
        // IValidateAssets has already found this first record and its file, which is why the id is
        // used here without a test for 0.
        const uint32_t skeletonId = FirstId(TYPE_SKELETON + (flags & COMPOSITE_FLAG_ALT_SKELETON), race, profession);
        const uint32_t skeleton = CompositeDataGetItem(skeletonId)->file[sex * COMPOSITE_FILE_SEX_OFFSET];
        m_model = Composite::ICreatePlayerModel(skeleton, resolution, position,
            MODEL_FLAGS_PLAYER | (flags & COMPOSITE_FLAG_FULL_DETAIL ? MODEL_FLAG_DETAIL : 0));
    }
    else {
        // No usable combination at all: the model layer's placeholder, for good.
        LogAssets("Failed to find any composite assets", race, sex, profession, 2);
        m_noAssets = true;
        m_model = ModelCreate(L"", position, 0, nullptr);
    }
    ModelSetScale(m_model, scale);
    if (outScale)
        *outScale = scale;
    if (!m_noAssets)
        IBuildBase();
    // Queued for the placeholder too; UpdatePending then just clears the change masks and reports
    // that it is done.
    QueueUpdate();
}

CICompositePlayer::~CICompositePlayer () {
    for (unsigned c = 0; c < COMPOSITE_COMPONENTS; ++c) {
        m_componentBase[c].Clear();
        m_componentItem[c].Clear();
    }
}

//===========================================================================
// Choosing from the appearance
//===========================================================================
uint32_t CICompositePlayer::IGetFace () const {
    // The face value counts through the chapters' faces laid end to end. With counts 5, 4 and 6,
    // value 7 is past the first 5 and below 5 + 4, so it becomes entry 2 of chapter 1, and that
    // chapter serves as the race. A value beyond the sum keeps the composite's own race and is
    // wrapped by IPick.
    uint32_t index = Field(FIELD_FACE, m_appearance), race = m_race;
    uint32_t counts[CHAR_APPEARANCE_CHAPTERS], sum = 0;
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter)
        counts[chapter] = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, chapter, m_profession, m_sex);
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter) {
        if (index < sum + counts[chapter]) {
            race = chapter;
            index -= sum;
            break;
        }
        sum += counts[chapter];
    }
    return IPick(m_sex == 1 ? TYPE_FACE_SEX1 : TYPE_FACE_SEX0, race, index);
}

uint32_t CICompositePlayer::IGetHair () const {
    const uint32_t value = Field(FIELD_HAIR_STYLE, m_appearance);
    ConstCharChoice choice;
    uint32_t race = m_race, index = value;
    // If the map does not know the value, the raw value indexes the own race's list, and IPick
    // wraps it to the list's length.
    if (ConstCharMapHairStyle(value, m_profession, m_sex, &choice)) {
        race = choice.group;
        index = choice.index;
    }
    return IPick(m_sex == 1 ? TYPE_HAIR_SEX1 : TYPE_HAIR_SEX0, race, index);
}

// Entry index (modulo the count) of a list of the race; a race without such a list takes
// the composite's own race's, which the asset search checked.
uint32_t CICompositePlayer::IPick (uint32_t type, uint32_t race, uint32_t index) const {
    unsigned count = 0;
    const uint16_t * ids = CompositeDataGetIds(type, race, m_profession, &count);
    if (!ids)
        ids = CompositeDataGetIds(type, m_race, m_profession, &count);
    ASSERT(ids && count);
    // The stored value is not checked against the list length, so it is wrapped: value 11 in a
    // list of 8 gives entry 3. The id itself may still be unknown, which SetComponentPart deals
    // with.
    return ids[index % count];
}

// A hair or skin colour of the appearance: the race whose list holds the stored value
// and the entry within it, the composite's own race's list when that one has none.
const ConstColorEntry * CICompositePlayer::IGetColor (unsigned field,
    bool (* map) (uint32_t, uint32_t, ConstCharChoice *),
    const ConstColorEntry * (* colors) (uint32_t, uint32_t, uint32_t, uint32_t *)) const {
    const uint32_t value = Field(field, m_appearance);
    ConstCharChoice choice;
    uint32_t race = m_race, index = value, count = 0;
    if (map(value, m_profession, &choice)) {
        race = choice.group;
        index = choice.index;
    }
    const ConstColorEntry * entries = colors(race, m_sex, m_profession, &count);
    // The own race's list is known to be non-empty, because IValidateAssets demanded a count above
    // 0 for this race, sex and profession. That keeps the modulo below from dividing by zero.
    if (!entries || !count)
        entries = colors(m_race, m_sex, m_profession, &count);
    ASSERT(entries && "ptr");
    ASSERT(count);
    return &entries[index % count];
}

const ConstColorEntry * CICompositePlayer::IGetHairColor () const {
    return IGetColor(FIELD_HAIR_COLOR, ConstCharMapHairColor, ConstColorHairGetColors);
}

const ConstColorEntry * CICompositePlayer::IGetSkinColor () const {
    return IGetColor(FIELD_SKIN_COLOR, ConstCharMapSkinColor, ConstColorSkinGetColors);
}

// Sets a part to an id from the file's lists; an id the records do not hold leaves it
// empty (logged).
void CICompositePlayer::SetComponentPart (CICompositeComponent * part, uint32_t id, bool recordPending,
                                          uint32_t component) {
    if (!CompositeDataIsKnown(id)) {
        LogMsg(2, "Composite: component %u: id %u is not in the composite data; left empty", component, id);
        part->Clear();
        return;
    }
    bool pending = false;
    part->Set(id, m_sex, m_resolution, &pending);
    // The bit makes UpdatePending poll the component and mark it changed once its textures are in.
    // Callers that pass recordPending as false set the change bits themselves and do not ask for
    // that second round.
    if (pending && recordPending)
        m_pending |= 1u << component;
}

// Fills the base layer from the appearance: ids first, then colours, the same order SetAppearance
// uses. Component 1 gets no base part here, and the emblem's is left to ISetEmblem. Needs a
// combination that passed IValidateAssets, since the colour entries are dereferenced without a
// check.
void CICompositePlayer::IBuildBase () {
    const ConstColorEntry & hair = *IGetHairColor();
    const ConstColorEntry & skin = *IGetSkinColor();
    SetComponentPart(&m_componentBase[COMPONENT_FACE], IGetFace(), true, COMPONENT_FACE);
    SetComponentPart(&m_componentBase[COMPONENT_HAIR], IGetHair(), true, COMPONENT_HAIR);
    for (unsigned i = 0; i < ARRSIZE(s_bodyTypes); ++i)
        SetComponentPart(&m_componentBase[s_bodyComponents[i]], FirstId(s_bodyTypes[i], m_race, m_profession), true,
            s_bodyComponents[i]);
    m_componentBase[COMPONENT_FACE].SetSkinColor(skin);
    // The armour colour of the face carries the hair colour, which is why a new hair colour in
    // SetAppearance touches the face as well as the hair.
    m_componentBase[COMPONENT_FACE].SetArmourColor(hair);
    m_componentBase[COMPONENT_HAIR].SetArmourColor(hair);
    for (uint32_t component : s_bodyComponents)
        m_componentBase[component].SetSkinColor(skin);
}

//===========================================================================
// Appearance and items
//===========================================================================
uint32_t CICompositePlayer::SetAppearance (uint32_t appearance, float * outScale) {
    // Filled before the first return, so the caller gets the current scale when the word is
    // unchanged or refused.
    if (outScale)
        *outScale = ModelGetScale(m_model);
    uint32_t changed = 0;
    for (unsigned field = 0; field < FIELDS; ++field)
        if (Field(field, appearance) != Field(field, m_appearance))
            changed |= 1u << field;
    if (!changed)
        return 1;
    // 0 tells the caller the word was not taken: model, parts and m_appearance are untouched, and
    // the new look needs a new composite. 1 means the word is in effect.
    if (changed & FIELDS_NEW_COMPOSITE)
        return 0;
    const float scale = HeightScale(appearance);
    if (outScale)
        *outScale = scale;
    // Height goes straight to the model's scale, so a change of height alone marks no component
    // and asks for no rebuild.
    if (changed & 1u << FIELD_HEIGHT)
        ModelSetScale(m_model, scale);
    // Stored before the parts are chosen, because IGetFace, IGetHair and the colour getters read
    // m_appearance and would otherwise return the old look.
    m_appearance = appearance;
    if (m_noAssets)
        return 1;
    if (changed & 1u << FIELD_SKIN_COLOR) {
        const ConstColorEntry & skin = *IGetSkinColor();
        m_componentBase[COMPONENT_FACE].SetSkinColor(skin);
        for (uint32_t component : s_bodyComponents)
            m_componentBase[component].SetSkinColor(skin);
        // Plain assignment is enough, as the value covers whatever bits were set before.
        m_textureChanged = COMPOSITE_ALL_COMPONENTS;
    }
    if (changed & (1u << FIELD_FACE | 1u << FIELD_HAIR_COLOR | 1u << FIELD_SKIN_COLOR)) {
        CICompositeComponent & face = m_componentBase[COMPONENT_FACE];
        SetComponentPart(&face, IGetFace(), false, COMPONENT_FACE);
        face.SetSkinColor(*IGetSkinColor());
        face.SetArmourColor(*IGetHairColor());
        m_textureChanged |= 1u << COMPONENT_FACE;
        // New colours just repaint the part; the geometry list is rebuilt when the face itself
        // changed. The hair below follows the same rule.
        if (changed & 1u << FIELD_FACE)
            m_geometryChanged |= 1u << COMPONENT_FACE;
    }
    if (changed & (1u << FIELD_HAIR_COLOR | 1u << FIELD_HAIR_STYLE)) {
        CICompositeComponent & hair = m_componentBase[COMPONENT_HAIR];
        SetComponentPart(&hair, IGetHair(), false, COMPONENT_HAIR);
        hair.SetArmourColor(*IGetHairColor());
        m_textureChanged |= 1u << COMPONENT_HAIR;
        if (changed & 1u << FIELD_HAIR_STYLE)
            m_geometryChanged |= 1u << COMPONENT_HAIR;
    }
    // Testing the texture mask is enough, since each geometry bit set above comes together with
    // its texture bit.
    if (m_textureChanged)
        QueueUpdate();
    return 1;
}

// Puts an item into the item layer of the component its type fills. The tests run before anything
// is modified, so a refused item leaves the component showing what it had.
void CICompositePlayer::SetItem (uint32_t compositeId, uint32_t dyeColor, uint32_t itemFlags, uint32_t dyeTint) {
    if (!CompositeDataIsKnown(compositeId)) {
        LogMsg(2, "Composite item %u is not in the composite data; skipped", compositeId);
        return;
    }
    const uint32_t word = CompositeDataGetItem(compositeId)->word;
    if (CompositeWordProfession(word) != m_profession) {
        LogMsg(2, "Composite item %u is not compatible with character profession %u", compositeId, m_profession);
        return;
    }
    if (word & COMPOSITE_WORD_DEV) {
        LogMsg(2, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build",
            compositeId);
        return;
    }
    const uint32_t component = ComponentOf(compositeId);
    if (component == COMPOSITE_NO_COMPONENT) {
        LogMsg(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", compositeId);
        return;
    }
    CICompositeComponent & item = m_componentItem[component];
    // Setting the same id again, as OnSlotDataChanged does for a new dye, skips loading and
    // geometry and goes on to the colours and a repaint.
    if (item.m_id != compositeId) {
        SetComponentPart(&item, compositeId, true, component);
        m_geometryChanged |= 1u << component;
    }
    if (!ConstItemColorIsDefault(dyeColor, itemFlags)) {
        float dye[5];
        ConstItemColorUnpack(dyeColor, itemFlags, dyeTint, dye);
        item.SetDye(dye);
    }
    else {
        // The item's own look: no dye left over from what the component showed before.
        delete item.m_armourColor;
        delete item.m_skinColor;
        // The component owns both colours, so after freeing them the pointers must be null, or a
        // later clear or repaint would use freed memory.
        item.m_armourColor = item.m_skinColor = nullptr;
    }
    // The costume lookups take the profession one lower than the composite's number: profession 1
    // is passed as 0.
    const uint32_t profession = m_profession - 1;
    // Visibility is just taken away here. The bits come back through the handling of slots 7 and 8
    // in OnSlotSet and RemoveItem.
    if (ConstCostumeFindBody(compositeId, profession) == BODY_SET_HIDES_HEAD)
        ISetPartMasks(0, HEAD_COMPONENTS, 0, HEAD_COMPONENTS);
    const uint32_t hat = ConstCostumeFindHat(compositeId, profession);
    for (uint32_t set : s_hatSetsHideFace)
        if (hat && hat == set)
            ChangeVisible(m_baseVisible & ~1, m_itemVisible & ~1);
    m_textureChanged |= 1u << component;
    QueueUpdate();
}

// Marks the component but does not queue an update; the caller has to do that, directly or through
// ChangeVisible.
void CICompositePlayer::DropItemComponent (uint32_t component) {
    m_componentItem[component].Clear();
    m_textureChanged |= 1u << component;
    m_geometryChanged |= 1u << component;
}

void CICompositePlayer::ChangeVisible (uint16_t baseVisible, uint16_t itemVisible) {
    // The exclusive or picks the bits that differ in either layer. Going from 0xFF to 0xF8 in the
    // base layer with the item layer unchanged gives 0x07, so components 0, 1 and 2 are rebuilt
    // and repainted.
    const uint16_t changed = (uint16_t)((baseVisible ^ m_baseVisible) | (itemVisible ^ m_itemVisible));
    m_baseVisible = baseVisible;
    m_itemVisible = itemVisible;
    m_geometryChanged |= changed;
    m_textureChanged |= changed;
    QueueUpdate();
}

void CICompositePlayer::ISetPartMasks (uint32_t setBase, uint32_t clearBase, uint32_t setItem, uint32_t clearItem) {
    // Clearing comes before setting, so a bit passed in both masks ends up set.
    ChangeVisible((uint16_t)((m_baseVisible & ~clearBase) | setBase), (uint16_t)((m_itemVisible & ~clearItem) | setItem));
}

// Slots 7 and 8 are costume slots that steer visibility and return early; other slots go to
// SetItem, or to the base class if the item is not a composite. The slot data must already hold
// the new item when this runs.
void CICompositePlayer::OnSlotSet (unsigned slot) {
    const CompositeSlotData & data = GetSlotItemData(slot);
    // Both costume slots are read whichever one was set, because the result depends on the pair: a
    // covered head in slot 7 outranks a covered face in slot 8.
    const bool headCovered = m_slotItemData[7].fileId == COSTUME_HEAD_BODY;
    const bool faceCovered = IsFaceCovering(m_slotItemData[8].fileId);
    if (slot == 8) {
        DropItemComponent(COMPONENT_ONE);
        DropItemComponent(COMPONENT_HAIR);
        if (headCovered)
            ChangeVisible(m_baseVisible & ~HEAD_COMPONENTS, m_itemVisible & ~HEAD_COMPONENTS);
        else {
            // The whole head is shown first and the face hidden afterwards, so the outcome follows
            // from the two slots and not from the bits left by an earlier costume.
            ChangeVisible(m_baseVisible | HEAD_COMPONENTS, m_itemVisible | HEAD_COMPONENTS);
            if (faceCovered)
                ChangeVisible(m_baseVisible & ~1, m_itemVisible & ~1);
        }
        return;
    }
    if (slot == 7) {
        if (headCovered)
            ISetPartMasks(0, HEAD_COMPONENTS, 0, HEAD_COMPONENTS);
        else {
            // The arguments alternate set and clear, base layer first, then item layer: this sets
            // the three head bits in both layers and clears none.
            ISetPartMasks(HEAD_COMPONENTS, 0, HEAD_COMPONENTS, 0);
            if (faceCovered)
                ISetPartMasks(0, 1, 0, 1);
        }
        return;
    }
    // The item's file comes from the server: an item without one shows nothing.
    if (!data.fileId) {
        LogMsg(2, "Composite: item in slot %u has no file; not shown", slot);
        return;
    }
    if (CompositeSlotIsComposite(data))
        SetItem(data.fileId, data.dyeColor, data.flags, data.tint);
    else
        CICompositeBase::OnSlotSet(slot);
}

void CICompositePlayer::OnSlotDataChanged (unsigned slot) {
    const CompositeSlotData & data = GetSlotItemData(slot);
    if (CompositeSlotIsComposite(data))
        SetItem(data.fileId, data.dyeColor, data.flags, data.tint);
    else
        CICompositeBase::OnSlotDataChanged(slot);
}

void CICompositePlayer::OnSlotCleared (unsigned slot) {
    RemoveItem(slot);
}

// Undoes what a slot's item did. The slot data must still hold the item being removed, since it
// tells whether that item had hidden the head or face and which component it filled.
void CICompositePlayer::RemoveItem (unsigned slot) {
    const bool faceCovered = IsFaceCovering(m_slotItemData[8].fileId);
    if (slot == 7) {
        if (m_slotItemData[7].fileId == COSTUME_HEAD_BODY)
            ChangeVisible(m_baseVisible | HEAD_COMPONENTS, m_itemVisible | HEAD_COMPONENTS);
        // Showing the head above also shows the face, so it has to be hidden again while slot 8
        // still covers it.
        if (faceCovered)
            ChangeVisible(m_baseVisible & ~1, m_itemVisible & ~1);
        return;
    }
    if (slot == 8) {
        if (faceCovered)
            ChangeVisible(m_baseVisible | 1, m_itemVisible | 1);
        // Comes after the face is shown: if slot 7 still covers the head, the three head
        // components must end up hidden.
        if (m_slotItemData[7].fileId == COSTUME_HEAD_BODY)
            ChangeVisible(m_baseVisible & ~HEAD_COMPONENTS, m_itemVisible & ~HEAD_COMPONENTS);
        return;
    }
    const CompositeSlotData & data = GetSlotItemData(slot);
    if (!CompositeSlotIsComposite(data)) {
        CICompositeBase::OnSlotCleared(slot);
        return;
    }
    const uint32_t component = ComponentOf(data.fileId);
    if (component == COMPOSITE_NO_COMPONENT) {
        LogMsg(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", data.fileId);
        return;
    }
    DropItemComponent(component);
    // Hair and component 1 are dropped as a pair whichever of them the item filled, as OnSlotSet
    // also does for slot 8.
    if (component == COMPONENT_HAIR)
        DropItemComponent(COMPONENT_ONE);
    else if (component == COMPONENT_ONE)
        DropItemComponent(COMPONENT_HAIR);
    QueueUpdate();
}

void CICompositePlayer::ClearItems () {
    // Base parts, visibility masks and slot data stay as they are, so the body shows through
    // again, apart from what a costume still hides.
    for (CICompositeComponent & item : m_componentItem)
        item.Clear();
    m_geometryChanged = m_textureChanged = COMPOSITE_ALL_COMPONENTS;
    QueueUpdate();
}

void CICompositePlayer::ClearEmblem () {
    // The emblem sits in the base layer, so ClearItems leaves it in place and it has to be removed
    // here.
    m_componentBase[COMPONENT_EMBLEM].Clear();
    m_geometryChanged |= 1u << COMPONENT_EMBLEM;
    m_textureChanged |= 1u << COMPONENT_EMBLEM;
    QueueUpdate();
}

void CICompositePlayer::ISetEmblem (uint32_t teamColorId, const GuildCape * cape) {
    // With no assets the race and profession may be outside the tables, so the list is not
    // consulted at all.
    const uint32_t emblem = m_noAssets ? 0 : FirstId(TYPE_EMBLEM, m_race, m_profession);
    if (!emblem) {
        LogMsg(2, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    HGrTexture texture = nullptr;
    ModelGetTexture(m_model, COMPOSITE_BLIT_EMBLEM, &texture, nullptr);
    if (!texture) {
        LogMsg(2, "Composite: emblem texture not found in model for profession %u", m_profession);
        return;
    }
    Composite::IBuildTeamTexture(texture, m_resolution, teamColorId, cape);
    // The handle obtained from ModelGetTexture is given back here once the team texture has been
    // painted.
    GrTextureDestroy(texture);
    if (teamColorId) {
        const uint32_t argb = ConstColorGetTeamColor(teamColorId);
        // Splits the colour into fractions: 0xFF804020 gives 128/255, 64/255 and 32/255, about
        // 0.50, 0.25 and 0.13. The top byte is dropped and the fourth value is 0. Without a team
        // colour the parameter keeps its former value.
        const float rgb[4] = { (argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, 0 };
        uint32_t words[4];
        // ModelSetParam takes 32-bit words, so the float bits are copied unchanged: 1.0f travels
        // as 0x3F800000. A cast of the values would turn fractions into 0.
        memcpy(words, rgb, sizeof(words));
        ModelSetParam(m_model, 3, words);
    }
    CICompositeComponent & part = m_componentBase[COMPONENT_EMBLEM];
    // Has to be read before SetComponentPart replaces m_id. The texture is marked regardless,
    // since the team texture was repainted even when the emblem id is the same.
    const bool changed = part.m_id != emblem;
    SetComponentPart(&part, emblem, false, COMPONENT_EMBLEM);
    m_textureChanged |= 1u << COMPONENT_EMBLEM;
    if (changed)
        m_geometryChanged |= 1u << COMPONENT_EMBLEM;
    QueueUpdate();
}

void CICompositePlayer::IGetSummary (CompositeSummary * summary) const {
    summary->appearance = m_appearance;
    uint32_t n = 0;
    for (uint32_t slot : SUMMARY_SLOTS) {
        const CompositeSlotData & data = m_slotItemData[slot];
        // Skipped slots leave no gap: n advances per entry written, and entries at or past count
        // are left untouched. The data comes from the slots, not from the parts on display.
        if (!CompositeSlotIsComposite(data) || !data.fileId)
            continue;
        summary->compositeId[n] = data.fileId;
        summary->dyeColor[n] = data.dyeColor;
        // Without the custom dye flag the tint is 0; with it, a tint of 5 stays 5 and a tint of 0
        // becomes 43.
        summary->dyeTint[n] = data.flags & COMPOSITE_ITEM_FLAG_CUSTOM_DYE ? (data.tint ? data.tint : SUMMARY_TINT_DEFAULT)
            : 0;
        ++n;
    }
    summary->count = n;
}

//===========================================================================
// Virtual operations
//===========================================================================
uint32_t CICompositePlayer::GetItemClassFlags (unsigned slot) {
    const CompositeSlotData & data = GetSlotItemData(slot);
    if (!data.fileId)
        return 0;
    if (!CompositeSlotIsComposite(data))
        return CICompositeBase::GetItemClassFlags(slot);
    const uint32_t component = ComponentOf(data.fileId);
    if (component == COMPOSITE_NO_COMPONENT) {
        LogMsg(2, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.", data.fileId);
        return 0;
    }
    // The index is the place of the item's geometry in the list UpdatePending last gathered. An
    // item that is hidden or has no geometry has no index and gives 0.
    const uint8_t index = m_componentClassIndex[component];
    return index == COMPOSITE_NO_CLASS_INDEX ? 0 : m_classFlags[index];
}

bool CICompositePlayer::AcceptLinkModel (HModel model) {
    return (m_flags & COMPOSITE_FLAG_LOADED_LINKS) ? ModelIsLoaded(model) : true;
}

bool CICompositePlayer::UpdatePending () {
    // The head components share texture areas, so repainting one of them would damage the others;
    // a change in one therefore marks all three.
    if (m_textureChanged & HEAD_COMPONENTS)
        m_textureChanged |= HEAD_COMPONENTS;
    const bool linked = UpdateLinks();
    ASSERT(linked && "rv");
    for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
        if (!(m_pending & 1u << c))
            continue;
        // Both layers must have their textures before the bit is dropped. The component is then
        // marked changed, so that what has just arrived gets painted.
        bool basePending = false, itemPending = false;
        m_componentBase[c].PollTextures(&basePending);
        m_componentItem[c].PollTextures(&itemPending);
        if (!basePending && !itemPending) {
            m_pending &= ~(1u << c);
            m_geometryChanged |= 1u << c;
            m_textureChanged |= 1u << c;
        }
    }
    // The result says whether loading is finished: false while some component still waits for
    // textures, even if there is nothing to rebuild now.
    if (!m_geometryChanged && !m_textureChanged)
        return !m_pending;
    if (m_noAssets) {
        m_geometryChanged = m_textureChanged = 0;
        return true;
    }

    uint32_t files[COMPOSITE_GEOMETRIES_MAX];
    unsigned count = 0;
    for (uint8_t & index : m_componentClassIndex)
        index = COMPOSITE_NO_CLASS_INDEX;
    // The list is gathered from every component, changed or not, because the model receives its
    // geometries as one set. Textures are painted just for marked components.
    for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
        const CICompositeComponent & base = m_componentBase[c];
        const CICompositeComponent & item = m_componentItem[c];
        const bool baseUsed = (m_baseVisible & 1u << c) && base.m_id;
        const bool itemUsed = (m_itemVisible & 1u << c) && item.m_id;
        bool overlay = false;
        const uint32_t itemGeometry = itemUsed ? item.GetGeometry(&overlay) : 0;
        if (baseUsed) {
            bool baseOverlay;
            const uint32_t geometry = base.GetGeometry(&baseOverlay);
            // An item geometry that is not an overlay replaces the base geometry; an overlay, or
            // an item with no geometry, leaves the base in the list. The base textures are painted
            // in each case.
            if (geometry && !(itemGeometry && !overlay))
                files[count++] = geometry;
            if (m_textureChanged & 1u << c)
                base.ApplyTextures(m_model, m_profession, m_sex, c, m_resolution);
        }
        if (itemUsed) {
            if (itemGeometry) {
                // Taken before count advances, so it is the item's own position. If component 0
                // adds a base at 0 and component 3 a base at 1 with an overlay item at 2,
                // component 3 stores 2.
                m_componentClassIndex[c] = (uint8_t)count;
                files[count++] = itemGeometry;
            }
            // Painted after the base into the same component, so the item's textures land over the
            // body's.
            if (m_textureChanged & 1u << c)
                item.ApplyTextures(m_model, m_profession, m_sex, c, m_resolution);
        }
    }
    // m_classFlags is handed over along with files because GetItemClassFlags looks it up by
    // position in this list. An empty list leaves the model's present geometry in place.
    if (count && m_geometryChanged)
        ModelSetGeometryIds(m_model, count, files, m_classFlags);
    m_geometryChanged = m_textureChanged = 0;
    return !m_pending;
}

//===========================================================================
// Item models without a composite
//===========================================================================
uint32_t CICompositePlayer::GetCompositeGeometry (uint32_t compositeId, const CICompositePlayer * composite) {
    if (!CompositeDataIsKnown(compositeId)
        || CompositeWordType(CompositeDataGetItem(compositeId)->word) < COMPOSITE_TYPE_ITEM_FIRST) {
        LogMsg(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", compositeId);
        return 0;
    }
    const CompositeItemRec & record = *CompositeDataGetItem(compositeId);
    uint32_t geometry = record.file[COMPOSITE_FILE_SHARED_GEOMETRY];
    // The shared geometry wins over the ones per sex. Without a composite the entry for sex 0 is
    // taken; unlike CreateItemModel, this does not try the other sex.
    if (!geometry)
        geometry = record.file[composite && composite->m_sex == 1 ? COMPOSITE_FILE_SEX_OFFSET : 0];
    if (!geometry)
        LogMsg(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.",
            compositeId);
    return geometry;
}

// Builds a model of one item with no body around it. An item with shared geometry becomes a plain
// model; otherwise a skeleton fitting the item's profession is created and the item's geometry,
// dye and textures are put on it. Failures after the asserts are logged and return a ModelCreate
// result.
HModel CICompositePlayer::CreateItemModel (const CICompositePlayer * composite, uint32_t itemId,
                                           const MathVec3 & position) {
    ASSERT(itemId);
    const ItemData * data = ItemCliGetData(itemId);
    ASSERT(data && (data->flags & COMPOSITE_ITEM_FLAG_COMPOSITE) && "data.flags & ITEM_FLAG_COMPOSITE");
    const uint32_t id = data->fileId;
    const uint32_t type = CompositeDataIsKnown(id) ? CompositeWordType(CompositeDataGetItem(id)->word)
        : COMPOSITE_TYPE_UNKNOWN;
    if (type < COMPOSITE_TYPE_ITEM_FIRST || type >= COMPOSITE_TYPES) {
        LogMsg(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
        return ModelCreate(L"", position, 0, nullptr);
    }
    const CompositeItemRec & record = *CompositeDataGetItem(id);
    wchar_t path[FILE_ID_MAX_PATH];
    if (const uint32_t shared = record.file[COMPOSITE_FILE_SHARED_GEOMETRY]) {
        CompositeDataFileIdToPath(shared, path, ARRSIZE(path));
        return ModelCreate(path, { 0, 0, 0 }, 0, nullptr);
    }
    uint32_t sex = composite ? composite->m_sex : 0;
    // If the wanted sex has no geometry the other is tried. From here on sex also selects the
    // skeleton and the textures, so they match the geometry actually used.
    if (!record.file[sex * COMPOSITE_FILE_SEX_OFFSET])
        sex ^= 1;
    const uint32_t geometry = record.file[sex * COMPOSITE_FILE_SEX_OFFSET];
    if (!geometry) {
        LogMsg(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.", id);
        return ModelCreate(L"", position, 0, nullptr);
    }
    const uint32_t profession = CompositeWordProfession(record.word);
    const uint32_t chapter = profession < COMPOSITE_PROFESSIONS ? ConstCharGetProfessionChapter(profession) : 0;
    // The chapter is counted from 1 and the race from 0, so chapter 3 gives race 2; chapter 0
    // falls back to race 0.
    const uint32_t race = chapter ? chapter - 1 : 0;
    const uint32_t skeletonId = profession < COMPOSITE_PROFESSIONS ? FirstId(TYPE_SKELETON, race, profession) : 0;
    const uint32_t skeleton = skeletonId ? CompositeDataGetItem(skeletonId)->file[sex * COMPOSITE_FILE_SEX_OFFSET] : 0;
    if (!skeleton) {
        LogMsg(2, "Composite: Failed to find skeleton for composite item %u", id);
        return ModelCreate(L"", position, 0, nullptr);
    }
    HModel model = Composite::ICreatePlayerModel(skeleton, COMPOSITE_RESOLUTION_REDUCED, position,
        MODEL_CREATE_DROP_EMPTY_BLITS);
    ASSERT(model);
    CompositeDataFileIdToPath(geometry, path, ARRSIZE(path));
    const wchar_t * names[] = { path };
    ModelSetGeometries(model, 1, names, nullptr);
    CICompositeComponent part;
    // No pending flag is asked for, since the part lives just for this call and is not polled
    // afterwards.
    part.Set(id, sex, COMPOSITE_RESOLUTION_REDUCED, nullptr);
    if (!ConstItemColorIsDefault(data->dyeColors, data->flags)) {
        float dye[5];
        ConstItemColorUnpack(data->dyeColors, data->flags, data->material, dye);
        part.SetDye(dye);
    }
    part.ApplyTextures(model, profession < COMPOSITE_PROFESSIONS ? profession : 0, sex,
        ConstCompositeGetComponent(type), COMPOSITE_RESOLUTION_REDUCED);
    // The part is cleared after its textures have been applied to the model; the model alone goes
    // back to the caller.
    part.Clear();
    return model;
}
