// The character creation context (see charcreatectx.h).
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "vd/composite/composite.h"
#include "vd/const/constchar.h"
#include "vd/const/constcharcolor.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/uiicon.h"

namespace {

// Preference flags the creation sets; the server and the shell read them.
const unsigned PREF_FLAG_CREATION_STARTED = 13;
// Written only when a mode is picked; the constructor leaves it alone, so until then it keeps
// whatever value it had before.
const unsigned PREF_FLAG_CREATION_PVP     = 14;
const unsigned PREF_FLAG_CREATION_15      = 15;
const unsigned PREF_FLAG_CREATION_16      = 16;

// The music state of each profession 1..10 while its page is up (music kind 4).
const int MUSIC_KIND_CREATION = 4;
// Indexed by profession - 1, so profession 0 has no entry; SetMusic checks the range before it
// reads.
const int s_professionMusic[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
static_assert(sizeof(s_professionMusic) / sizeof(s_professionMusic[0]) == CHAR_CREATE_PROFESSIONS - 1,
    "one music state per profession 1..10");

// Creation slot -> item equip slot.
const uint32_t s_slotEquip[] = {
    4,                          // 0
    2,                          // 1
    3,                          // 2
    6,                          // 3
    5,                          // 4
    0,                          // 5
    1,                          // 6
    CHAR_CREATE_EQUIP_NONE,     // 7
    CHAR_CREATE_EQUIP_NONE,     // 8
};
// The table is indexed by creation slot behind a check against EQUIPMENT_SLOTS alone, so the two
// lengths have to agree.
static_assert(sizeof(s_slotEquip) / sizeof(s_slotEquip[0]) == EQUIPMENT_SLOTS, "s_slotEquip out of step");

// The unsigned subtraction stays right across one wrap of a 32-bit counter: since 0xFFFFFFF0 and
// now 0x10 give 32 ms.
bool Elapsed (unsigned since, unsigned ms) {
    return TimeGetMs() - since >= ms;
}

// Receivers get the address of this function's parameter, so the pointer is valid only until the
// broadcast returns.
void Broadcast (uint32_t msg, uint32_t value) {
    FrameBroadcastMsg(msg, &value, nullptr);
}

void Broadcast (uint32_t msg) {
    FrameBroadcastMsg(msg, nullptr, nullptr);
}

} // namespace

//===========================================================================
// Free functions
//===========================================================================
uint32_t CharCreateSlotGetEquipSlot (unsigned slot) {
    ASSERT(slot < EQUIPMENT_SLOTS);
    return s_slotEquip[slot];
}

// Returns 0 both for an empty slot without a counterpart (7 and 8) and while there is no player
// inventory; the inventory is asked only after both checks.
uint32_t CharCreateSlotGetItem (unsigned slot) {
    const uint32_t equip = CharCreateSlotGetEquipSlot(slot);
    if (equip == CHAR_CREATE_EQUIP_NONE || !ItemCliHasPlayerInventory())
        return 0;
    return ItemCliInvGetEquipped(ItemCliGetPlayerInventoryId(), equip);
}

// The list ends at the first zero choice or at CHAR_CREATE_DYES_MAX. Entries from the returned
// count on are left unwritten, so callers must stay below it, and a count of 0 is possible.
unsigned CharCreateGetDyes (uint32_t dyes[CHAR_CREATE_DYES_MAX]) {
    unsigned count = 0;
    while (count < CHAR_CREATE_DYES_MAX) {
        const uint32_t dye = ConstItemGetDyeChoice(count);
        if (!dye)
            break;
        dyes[count++] = dye;
    }
    return count;
}

//===========================================================================
// Construction
//===========================================================================
CharCreateContext::CharCreateContext (FrameId sceneFrame)
    : m_sceneFrame(sceneFrame), m_state(CREATE_STATES) {
    // These flags are written before any state is entered; the PvP flag waits for SetPvpMode or
    // SetRolePlayMode.
    PrefSetFlag(PREF_FLAG_CREATION_STARTED, 1);
    PrefSetFlag(PREF_FLAG_CREATION_15, 0);
    PrefSetFlag(PREF_FLAG_CREATION_16, 0);
    // The low bit gives 0 or 1. The text parameter is set directly here because SetSex would
    // return early for an unchanged sex and would also broadcast.
    m_sex = RandGet() & 1;
    TextSetFixupParam(m_sex);
    // A look is drawn for each chapter, sex and profession up front. Changing one of them later
    // only moves the index, so the edits made to a combination are still there when the player
    // returns to it. Mind the order: the table is indexed chapter, sex, profession, while the
    // function takes chapter, profession, sex.
    for (uint32_t c = 0; c < CHAR_CREATE_CHAPTERS; ++c)
        for (uint32_t s = 0; s < CHAR_CREATE_SEXES; ++s)
            for (uint32_t p = 0; p < CHAR_CREATE_PROFESSIONS; ++p)
                m_appearance[c][s][p] = CharCreateRandomAppearance(c, p, s);
    uint32_t dyes[CHAR_CREATE_DYES_MAX];
    // With no dyes on offer the records keep their initial colour, and the modulo by zero is
    // avoided. One dye is drawn for all slots and written straight into the records, so nothing is
    // queued or sent here; SendProfession passes the colours on.
    if (const unsigned count = CharCreateGetDyes(dyes)) {
        const uint32_t dye = dyes[RandGet() % count];
        for (CharCreateSlotColor & record : m_slotColors)
            record.color = dye;
    }
}

CharCreateContext::~CharCreateContext () {
}

//===========================================================================
// Readers
//===========================================================================
uint32_t CharCreateContext::GetAppearance () const {
    return m_appearance[m_chapterIndex][m_sex][m_profession];
}

uint32_t CharCreateContext::GetAppearanceForSex (uint32_t sex) const {
    ASSERT(sex < CHAR_CREATE_SEXES);
    return m_appearance[m_chapterIndex][sex][m_profession];
}

uint32_t CharCreateContext::GetStoredAppearance (uint32_t chapterIndex, uint32_t sex, uint32_t profession) const {
    ASSERT(chapterIndex < CHAR_CREATE_CHAPTERS && sex < CHAR_CREATE_SEXES && profession < CHAR_CREATE_PROFESSIONS);
    return m_appearance[chapterIndex][sex][profession];
}

uint32_t CharCreateContext::GetAppearanceValue (unsigned property) const {
    ASSERT(property < CHAR_APPEARANCES);
    return CharCliAppearanceDecode(property, GetAppearance());
}

// Computed afresh on each call and never stored. A method that changes one of these four inputs
// therefore reads it before the change and hands the result to BroadcastCanCreateIf afterwards.
bool CharCreateContext::CanCreate () const {
    return m_nameValid && !m_netRequestPending && !m_queuedMask
        && m_pendingProfession == CHAR_CREATE_PROFESSION_NONE;
}

// Chapter 0 marks a profession open to all chapters; any other must match the chapter chosen with
// SetChapter.
bool CharCreateContext::IsProfessionAvailable (uint32_t profession) const {
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    return chapter == 0 || chapter == m_chapter;
}

bool CharCreateContext::IsSexAvailable (uint32_t) const {
    return true;
}

const CharCreateSlotColor & CharCreateContext::GetSlotColor (unsigned slot) const {
    ASSERT(slot < EQUIPMENT_SLOTS);
    return m_slotColors[slot];
}

uint32_t CharCreateContext::GetSlotItem (unsigned slot) const {
    ASSERT(slot < EQUIPMENT_SLOTS);
    return m_slotItems[slot];
}

// A slot is busy from the moment its dye is queued until the server's item message for it. With
// queued 0b00100 and awaiting 0b00001, slots 0 and 2 are busy.
bool CharCreateContext::IsSlotColorBusy (unsigned slot) const {
    ASSERT(slot < EQUIPMENT_SLOTS);
    return ((m_queuedMask | m_awaitingMask) >> slot & 1) != 0;
}

//===========================================================================
// Writers
//===========================================================================
void CharCreateContext::SetState (uint32_t state) {
    ASSERT(state < CREATE_STATES);
    // The constructor leaves m_state at CREATE_STATES, which the assert above excludes, so the
    // first call always gets past this test and broadcasts.
    if (state == m_state)
        return;
    m_state = state;
    Broadcast(CR_MSG_STATE);
    if (state == CREATE_STATE_PROFESSION)
        SetMusic();
}

// The flag is changed before SetState, so receivers of CR_MSG_STATE already see the new mode.
// SetRolePlayMode keeps the same order.
void CharCreateContext::SetPvpMode () {
    m_flags |= CHAR_CREATE_FLAG_PVP;
    PrefSetFlag(PREF_FLAG_CREATION_PVP, 1);
    SetState(CREATE_STATE_CHAPTER);
}

void CharCreateContext::SetRolePlayMode () {
    m_flags &= ~CHAR_CREATE_FLAG_PVP;
    PrefSetFlag(PREF_FLAG_CREATION_PVP, 0);
    SetState(CREATE_STATE_CHAPTER);
}

// Sex is local to the context: no request goes out. The broadcast comes last, so receivers reading
// GetAppearance already get the entry of the new sex.
void CharCreateContext::SetSex (uint32_t sex) {
    ASSERT(sex < CHAR_CREATE_SEXES);
    if (sex == m_sex)
        return;
    m_sex = sex;
    TextSetFixupParam(sex == 1 ? 1 : 0);
    Broadcast(CR_MSG_SEX);
}

// Chapters count from 1, and 0 means none chosen. Choosing 0 drops a waiting profession and leaves
// m_chapterIndex as it was, so the appearance readers still have a valid index.
void CharCreateContext::SetChapter (uint32_t chapter) {
    ASSERT(chapter != CHAPTER_4);
    ASSERT(chapter <= CHAR_CREATE_CHAPTERS);
    const bool before = CanCreate();
    m_chapter = chapter;
    if (chapter) {
        m_chapterIndex = chapter - 1;
        // Encoding ~0u gives the mask of the race bits, which are cleared and then set to the
        // index: chapter 2 stores race 1. This matters for an entry that
        // CharCreateRandomAppearance returned as 0, whose race bits would not match its place in
        // the table.
        uint32_t & word = m_appearance[m_chapterIndex][m_sex][m_profession];
        word = (word & ~CharCliAppearanceEncode(CHAR_APPEARANCE_RACE, ~0u))
             | CharCliAppearanceEncode(CHAR_APPEARANCE_RACE, m_chapterIndex);
    }
    if (!chapter)
        m_pendingProfession = CHAR_CREATE_PROFESSION_NONE;
    else {
        // A profession of this chapter is kept; so is one whose chapter reads 1: the
        // table's core professions (chapter 0) fall back to profession 1.
        const uint32_t own = ConstCharGetProfessionChapter(m_profession);
        const uint32_t profession = (own == 1 || own == chapter) ? m_profession : 1;
        // SendProfession asserts that no request is out, so the profession has to wait in
        // m_pendingProfession for Tick. Unlike RequestProfession, a chapter change does not wait
        // for CHAR_CREATE_PROFESSION_MS to pass.
        if (m_created || m_netRequestPending) {
            m_pendingProfession = profession;
            m_professionRequestTime = TimeGetMs();
        }
        else
            SendProfession(profession);
    }
    BroadcastCanCreateIf(before);
    Broadcast(CR_MSG_CHAPTER, chapter);
}

// The choice is an index as the player sees it, converted here to the stored value. Profession,
// sex and race are refused because they belong to the entry's place in the table and would
// contradict it if changed alone.
void CharCreateContext::SetAppearance (unsigned property, uint32_t choice) {
    ASSERT(property < CHAR_APPEARANCES);
    ASSERT(property != CHAR_APPEARANCE_PROFESSION);
    ASSERT(property != CHAR_APPEARANCE_SEX);
    ASSERT(property != CHAR_APPEARANCE_RACE);
    uint32_t & word = m_appearance[m_chapterIndex][m_sex][m_profession];
    const uint32_t race = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word);
    const uint32_t value = CharCreateAppearanceValueOf(property, choice, race, m_sex, m_profession);
    // The old bits are cleared before the new ones are merged; a plain OR would mix the two
    // values.
    const uint32_t changed = (word & ~CharCliAppearanceEncode(property, ~0u)) | CharCliAppearanceEncode(property, value);
    if (changed == word)
        return;
    word = changed;
    Broadcast(CR_MSG_APPEARANCE, property);
}

void CharCreateContext::SetNameValid (bool valid) {
    const bool before = CanCreate();
    m_nameValid = valid;
    BroadcastCanCreateIf(before);
}

// From here on Tick returns at once, and profession and dye changes are queued instead of sent.
void CharCreateContext::MarkCreated () {
    m_created = true;
}

// Sends at once only if no request is out and the last one is at least CHAR_CREATE_PROFESSION_MS
// old. Otherwise the profession waits for Tick, and a later call overwrites it, so of several
// quick choices only the last is sent.
void CharCreateContext::RequestProfession (uint32_t profession) {
    ASSERT(profession < CHAR_CREATE_PROFESSIONS);
    if (m_created || m_netRequestPending || !Elapsed(m_professionRequestTime, CHAR_CREATE_PROFESSION_MS)) {
        const bool before = CanCreate();
        m_pendingProfession = profession;
        // Restarting the clock on each queued choice makes Tick hold back until the player has
        // stopped switching for the full interval.
        m_professionRequestTime = TimeGetMs();
        BroadcastCanCreateIf(before);
        return;
    }
    SendProfession(profession);
}

// Records the colour first, then drops, queues or sends the dye. An unchanged colour returns early
// and costs no request.
void CharCreateContext::SetSlotColor (unsigned slot, uint32_t color) {
    ASSERT(slot < EQUIPMENT_SLOTS);
    CharCreateSlotColor & record = m_slotColors[slot];
    if (record.color == color)
        return;
    record.flags |= CHAR_CREATE_SLOT_COLOR_CHANGED;
    record.color = color;
    const bool before = CanCreate();
    // Nothing to dye: the choice stays here. Slots 7 and 8 have no equip slot, so the
    // server could never answer their dye.
    if ((!m_slotItems[slot] && IsPvp()) || s_slotEquip[slot] == CHAR_CREATE_EQUIP_NONE)
        m_queuedMask &= ~(1u << slot);
    else if (m_created || m_netRequestPending || !Elapsed(m_queueTime, CHAR_CREATE_DYE_MS)) {
        // One clock serves all slots, so a change to any of them postpones the whole queue. Only a
        // bit is queued: the colour is read from the record when it is sent, so repeated changes
        // of one slot collapse into the latest.
        m_queueTime = TimeGetMs();
        m_queuedMask |= 1u << slot;
    }
    else
        ApplySlotDye(slot);
    BroadcastCanCreateIf(before);
}

// Broadcasts even if the bits were set already; ClearFlags does the same for bits already clear.
void CharCreateContext::SetFlags (uint32_t mask) {
    m_flags |= mask;
    Broadcast(CR_MSG_FLAGS);
}

void CharCreateContext::ClearFlags (uint32_t mask) {
    m_flags &= ~mask;
    Broadcast(CR_MSG_FLAGS);
}

//===========================================================================
// Server notifications
//===========================================================================
void CharCreateContext::OnProfessionChanged (uint32_t profession) {
    // The bad value is dropped, but the request must still end: otherwise m_netRequestPending
    // would stay set and block later requests.
    if (profession >= CHAR_CREATE_PROFESSIONS) {
        LogMsg(2, "Character creation: profession %u from the server ignored", profession);
        EndNetRequest();
        return;
    }
    m_profession = profession;
    // Sent before EndNetRequest, so while a request is still marked as out, a profession or dye
    // change made by a receiver is queued and does not interleave with this update.
    Broadcast(CR_MSG_PROFESSION);
    Broadcast(CR_MSG_APPEARANCE, CHAR_APPEARANCE_PROFESSION);
    EndNetRequest();
    // SetState starts the music on entering the page; this covers a profession that changes while
    // the page is already up.
    if (m_state == CREATE_STATE_PROFESSION)
        SetMusic();
}

void CharCreateContext::OnItemAdded (uint32_t itemId) {
    UiIconRelease(itemId);
    // An item the server never described is in no slot.
    const uint32_t equip = ItemCliValidate(itemId) ? ItemCliGetEquipSlot(itemId) : ITEM_EQUIP_SLOTS;
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // The second test keeps an item without an equip slot from matching slots 7 and 8, whose
        // table entries are CHAR_CREATE_EQUIP_NONE.
        if (s_slotEquip[slot] != equip || equip == CHAR_CREATE_EQUIP_NONE)
            continue;
        m_slotItems[slot] = itemId;
        // The arriving item is the answer to a dye sent by ApplySlotDye, so the slot stops being
        // busy before receivers are told.
        m_awaitingMask &= ~(1u << slot);
        Broadcast(CR_MSG_EQUIPMENT, slot);
        break;
    }
    // Runs even if the item fitted no slot, so that such an item cannot leave the request open.
    EndNetRequest();
}

void CharCreateContext::OnItemRemoved (uint32_t itemId) {
    UiIconRelease(itemId);
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // Empty slots hold 0, so without the first test an item id of 0 would match the first
        // empty slot.
        if (!itemId || m_slotItems[slot] != itemId)
            continue;
        m_slotItems[slot] = 0;
        m_awaitingMask &= ~(1u << slot);
        Broadcast(CR_MSG_EQUIPMENT, slot);
        break;
    }
    EndNetRequest();
}

// Has to be called repeatedly, as it is what empties the queues. Each call starts at most one
// request, and none while another is out. A profession that is due goes before the dyes.
void CharCreateContext::Tick () {
    if (m_created || m_netRequestPending)
        return;
    if (m_pendingProfession != CHAR_CREATE_PROFESSION_NONE
        && Elapsed(m_professionRequestTime, CHAR_CREATE_PROFESSION_MS)) {
        SendProfession(m_pendingProfession);
        return;
    }
    if (!m_queuedMask || !Elapsed(m_queueTime, CHAR_CREATE_DYE_MS))
        return;
    // Picks the lowest queued slot; the mask is not zero here, so the loop ends. With 0b10100 slot
    // 2 is sent and 0b10000 remains. ApplySlotDye restarts the clock, so slot 4 waits for another
    // CHAR_CREATE_DYE_MS.
    unsigned slot = 0;
    while (!(m_queuedMask >> slot & 1))
        ++slot;
    // Taken while the bit is still queued, so it is false; after the send the open request keeps
    // CanCreate false as well. Nothing is broadcast until EndNetRequest can turn it true.
    const bool before = CanCreate();
    m_queuedMask &= ~(1u << slot);
    ApplySlotDye(slot);
    BroadcastCanCreateIf(before);
}

//===========================================================================
// Requests
//===========================================================================
void CharCreateContext::SendProfession (uint32_t profession) {
    // Callers must make sure that no request is out, or BeginNetRequest asserts. The waiting
    // profession is cleared here too, so a direct send also replaces an older queued choice.
    const bool before = CanCreate();
    m_pendingProfession = CHAR_CREATE_PROFESSION_NONE;
    m_professionRequestTime = TimeGetMs();
    BeginNetRequest();
    // PvP characters are sent with chapter 0, whatever chapter was chosen.
    CharCliCreateSend102(IsPvp() ? 0 : m_chapter, profession);
    // The server dresses the character anew for the profession: the chosen dyes go
    // with it again.
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        if (s_slotEquip[slot] != CHAR_CREATE_EQUIP_NONE)
            ItemCliSetCreationColor(s_slotEquip[slot], m_slotColors[slot].color);
    BroadcastCanCreateIf(before);
}

// Needs a slot with an equip slot and no request out. The awaiting bit stays until OnItemAdded or
// OnItemRemoved handles an item of this slot.
void CharCreateContext::ApplySlotDye (unsigned slot) {
    m_awaitingMask |= 1u << slot;
    m_queueTime = TimeGetMs();
    BeginNetRequest();
    ItemCliSetCreationColor(s_slotEquip[slot], m_slotColors[slot].color);
    // The chosen colour is now sent, so the changed mark set by SetSlotColor is dropped.
    m_slotColors[slot].flags = 0;
}

// The callers broadcast CR_MSG_CAN_CREATE around the whole change they make.
void CharCreateContext::BeginNetRequest () {
    // One request at a time: a single flag could not tell which of two requests an answer belongs
    // to.
    ASSERT(!m_netRequestPending);
    m_netRequestPending = true;
}

void CharCreateContext::EndNetRequest () {
    const bool before = CanCreate();
    m_netRequestPending = false;
    BroadcastCanCreateIf(before);
}

// Reports only a real flip of CanCreate. The message carries no value, so receivers have to ask
// the context.
void CharCreateContext::BroadcastCanCreateIf (bool before) const {
    if (CanCreate() != before)
        Broadcast(CR_MSG_CAN_CREATE);
}

void CharCreateContext::SetMusic () const {
    // Guards the table index: profession 0 would read element -1. It leaves the music as it is.
    if (m_profession >= 1 && m_profession < CHAR_CREATE_PROFESSIONS)
        SndSetMusicValues(MUSIC_KIND_CREATION, s_professionMusic[m_profession - 1]);
}

//===========================================================================
// Appearance values
//===========================================================================
namespace {

// The flag tables' lengths: a colour run past them offers nothing.
const uint32_t HAIR_COLOR_FLAGS = 243;
const uint32_t SKIN_COLOR_FLAGS = 161;

// The arguments change order on the way: sex comes before profession here, after it in
// ConstCharGetAppearanceCount.
uint32_t FaceCount (uint32_t chapterIndex, uint32_t sex, uint32_t profession) {
    return ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, chapterIndex, profession, sex);
}

// The stored value of a mapped property's choice for chapter index 1 or 2.
uint32_t Unmap (unsigned property, uint32_t choice, uint32_t chapterIndex, uint32_t sex, uint32_t profession) {
    // Only hair styles depend on sex. The cases must match IsMapped, which callers test first;
    // another property asserts here.
    switch (property) {
        case CHAR_APPEARANCE_HAIR_STYLE: return ConstCharUnmapHairStyle(choice, chapterIndex, profession, sex);
        case CHAR_APPEARANCE_HAIR_COLOR: return ConstCharUnmapHairColor(choice, chapterIndex, profession);
        case CHAR_APPEARANCE_SKIN_COLOR: return ConstCharUnmapSkinColor(choice, chapterIndex, profession);
        default: ErrAssert("No valid case for switch variable 'property'", __FILE__, __LINE__);
    }
    return choice;
}

bool IsMapped (unsigned property) {
    return property == CHAR_APPEARANCE_HAIR_STYLE || property == CHAR_APPEARANCE_HAIR_COLOR
        || property == CHAR_APPEARANCE_SKIN_COLOR;
}

// The colour entries of a run offered at creation: their indices in the run.
unsigned CreationColors (bool hair, uint32_t race, uint32_t sex, uint32_t profession, uint32_t * list,
    unsigned capacity) {
    // The list holds positions within the run, while the flags are looked up in the whole table at
    // start + i. With start 30, four entries and the flag on 31 and 33, the list is 1, 3 and the
    // result 2.
    uint32_t count = 0;
    const ConstColorEntry * entries = hair ? ConstColorHairGetColors(race, sex, profession, &count)
                                           : ConstColorSkinGetColors(race, sex, profession, &count);
    if (!entries)
        return 0;
    const uint32_t start = hair ? ConstColorHairGetRunStart(race, profession) : ConstColorSkinGetRunStart(race, profession);
    const uint32_t limit = hair ? HAIR_COLOR_FLAGS : SKIN_COLOR_FLAGS;
    unsigned offered = 0;
    // Three bounds apply: the run's length, the end of the flag table, and the room in the
    // caller's list.
    for (uint32_t i = 0; i < count && start + i < limit && offered < capacity; ++i) {
        const uint32_t flags = hair ? ConstColorHairGetFlags(start + i) : ConstColorSkinGetFlags(start + i);
        if (flags & CONST_COLOR_FLAG_CREATION)
            list[offered++] = i;
    }
    return offered;
}

} // namespace

uint32_t CharCreateAppearanceValueOf (unsigned property, uint32_t choice, uint32_t chapterIndex, uint32_t sex,
    uint32_t profession) {
    if (!chapterIndex)
        return choice;
    // Stored face values run through the chapters one after another. With 7 faces in the first and
    // 5 in the second, choice 2 is stored as 2, 9 or 14 for chapter index 0, 1 or 2.
    if (property == CHAR_APPEARANCE_FACE) {
        uint32_t value = choice + FaceCount(0, sex, profession);
        if (chapterIndex > 1)
            value += FaceCount(1, sex, profession);
        return value;
    }
    return IsMapped(property) ? Unmap(property, choice, chapterIndex, sex, profession) : choice;
}

// Turns a stored value back into a choice. A value that matches nothing is returned unchanged, so
// the result can lie outside the offered choices and callers must allow for that.
uint32_t CharCreateAppearanceChoiceOf (unsigned property, uint32_t value, uint32_t chapterIndex, uint32_t sex,
    uint32_t profession) {
    if (property == CHAR_APPEARANCE_FACE) {
        // The character's own chapter first: its values start where the earlier chapters'
        // counts end and run past its own count when the component lists offer more
        // faces than the built-in table.
        const uint32_t base = CharCreateAppearanceValueOf(property, 0, chapterIndex, sex, profession);
        // With counts 7 and 5 and chapter index 1 the base is 7: value 9 gives choice 2, and 14
        // gives 7, still counted as this chapter's own. For index 2 the base is 12, so 9 goes on
        // to the earlier chapters below and gives 2.
        if (value >= base)
            return value - base;
        const uint32_t first = FaceCount(0, sex, profession);
        const uint32_t second = FaceCount(1, sex, profession);
        const uint32_t third = FaceCount(2, sex, profession);
        if (value < first)
            return value;
        if (value < first + second)
            return value - first;
        if (value < first + second + third)
            return value - first - second;
        return value;
    }
    if (!chapterIndex || !IsMapped(property))
        return value;
    const uint32_t count = ConstCharGetAppearanceCount(property, chapterIndex, profession, sex);
    // The mapping has no direct inverse here, so each choice is mapped until one yields the value;
    // the first match wins.
    for (uint32_t choice = 0; choice < count; ++choice)
        if (Unmap(property, choice, chapterIndex, sex, profession) == value)
            return choice;
    return value;
}

uint32_t CharCreateRandomAppearance (uint32_t chapterIndex, uint32_t profession, uint32_t sex) {
    unsigned faces = 0, styles = 0;
    // Only the counts are used; the drawn numbers below are choices, not component ids.
    CompositeGetIds(sex == 1 ? COMPOSITE_TYPE_FACE_1 : COMPOSITE_TYPE_FACE_0, chapterIndex,
        profession, &faces);
    CompositeGetIds(sex == 1 ? COMPOSITE_TYPE_HAIR_1 : COMPOSITE_TYPE_HAIR_0, chapterIndex,
        profession, &styles);
    // Sized to the whole flag tables, so the capacity never cuts a run short.
    uint32_t hair[HAIR_COLOR_FLAGS], skin[SKIN_COLOR_FLAGS];
    const unsigned hairs = CreationColors(true, chapterIndex, sex, profession, hair, HAIR_COLOR_FLAGS);
    const unsigned skins = CreationColors(false, chapterIndex, sex, profession, skin, SKIN_COLOR_FLAGS);
    // Prevents a modulo by zero. It returns before the first draw, so a combination with nothing
    // to offer uses up no random numbers.
    if (!faces || !styles || !hairs || !skins)
        return 0;
    // One draw each, in this order: the same seed gives the same character.
    const uint32_t face   = RandGet() % faces;
    const uint32_t style  = RandGet() % styles;
    const uint32_t color  = hair[RandGet() % hairs];
    const uint32_t tone   = skin[RandGet() % skins];
    // The low four bits give 0..15, shifted to -8..7, the range of the height slider.
    const int32_t  height = (int32_t)(RandGet() & 15) - 8;
    const auto value = [&] (unsigned property, uint32_t choice) {
        return CharCliAppearanceEncode(property, CharCreateAppearanceValueOf(property, choice, chapterIndex, sex,
            profession));
    };
    // Height, race, profession and sex are encoded as they are; the other four go through the
    // chapter mapping first. A negative height such as -8 becomes 0xFFFFFFF8, so the OR relies on
    // the encoder cutting values to their field, as the ~0u masks above do.
    return CharCliAppearanceEncode(CHAR_APPEARANCE_HEIGHT, (uint32_t)height)
         | value(CHAR_APPEARANCE_SKIN_COLOR, tone)
         | value(CHAR_APPEARANCE_HAIR_COLOR, color)
         | value(CHAR_APPEARANCE_HAIR_STYLE, style)
         | value(CHAR_APPEARANCE_FACE, face)
         | CharCliAppearanceEncode(CHAR_APPEARANCE_RACE, chapterIndex)
         | CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION, profession)
         | CharCliAppearanceEncode(CHAR_APPEARANCE_SEX, sex);
}
