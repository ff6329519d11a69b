// The character creation context: the model behind the creation wizard. It holds the
// wizard state, the chosen chapter, sex and profession, one packed appearance word for
// every chapter index x sex x profession (66 words), whether the typed name is valid,
// and the item and dye colour of each creation equipment slot as the game server shows
// them. The pages read and change the character only through it; it tells them about
// changes with the creation broadcasts CR_MSG_* (charcreate.h), sent only when
// something changed, and sends the game server what it must apply: profession changes
// (game message 102) and dye colours (game message 138).
//
// Requests are throttled: one profession change per 50 ms (the latest choice wins), one
// dye per 500 ms (queued per slot, lowest slot first), never while an answer is
// outstanding, and at most one request leaves per tick, a due profession before dyes.
// After the server created the character nothing more is sent. The profession the
// pages show is always the one the server confirmed (OnProfessionChanged).
//
// Contract: game thread only. States, properties, slots, the refused properties and
// chapter 4, and a second request while one is pending are the callers' invariants and
// asserted; server notifications (OnProfessionChanged, OnItem*) take any value.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/char/charcli.h"        // CHAR_APPEARANCE_PROFESSION (3)
#include "vd/const/constchar.h"     // CHAR_APPEARANCES, the face (0), hair colour (1),
                                    // hair style (2) and skin colour (7) properties

// The appearance properties that no pick grid sets.
const unsigned CHAR_APPEARANCE_RACE       = 4;   // the chapter index; rewritten by SetChapter
const unsigned CHAR_APPEARANCE_HEIGHT     = 5;   // body scale -8..7, four bits two's complement
const unsigned CHAR_APPEARANCE_SEX        = 6;

const unsigned CHAR_CREATE_CHAPTERS    = 3;     // chapter index 0..2 (chapter 1..3)
const unsigned CHAR_CREATE_SEXES       = 2;
const unsigned CHAR_CREATE_PROFESSIONS = 11;    // 0..10; 11 = none
const uint32_t CHAR_CREATE_PROFESSION_NONE = 11;
const uint32_t CHAPTER_4               = 4;     // refused by SetChapter

// The creation equipment slots and their item equip slots (9 = none).
const unsigned EQUIPMENT_SLOTS          = 9;
const uint32_t CHAR_CREATE_EQUIP_NONE   = 9;
// The dye colours the creation offers, at most this many.
const unsigned CHAR_CREATE_DYES_MAX     = 8;

// Flags (TestFlags, SetFlags, ClearFlags).
const uint32_t CHAR_CREATE_FLAG_HELMET  = 0x1;   // the colour page's helmet display option
const uint32_t CHAR_CREATE_FLAG_PVP     = 0x2;

// Throttles, milliseconds.
const unsigned CHAR_CREATE_PROFESSION_MS = 50;
const unsigned CHAR_CREATE_DYE_MS        = 500;

// A slot's colour record; the creation sets only the colour and the changed flag.
struct CharCreateSlotColor {
    uint32_t color;
    uint32_t pvpItem;
    uint32_t unlocks[3];
    uint32_t flags;             // bit 0 changed
};
const uint32_t CHAR_CREATE_SLOT_COLOR_CHANGED = 0x1;

class CharCreateContext {
public:
    // Sets preference flag 13 and clears 15 and 16, draws the sex and all 66 words and
    // one dye colour for every slot. State 6 (none) until a mode is set.
    explicit CharCreateContext (FrameId sceneFrame);
    ~CharCreateContext ();
    CharCreateContext (const CharCreateContext &) = delete;
    CharCreateContext & operator= (const CharCreateContext &) = delete;

    // Readers.
    uint32_t GetState () const { return m_state; }
    uint32_t GetChapter () const { return m_chapter; }            // 0 none, else 1..3
    uint32_t GetChapterIndex () const { return m_chapterIndex; }  // 0..2
    uint32_t GetSex () const { return m_sex; }
    uint32_t GetProfession () const { return m_profession; }      // the confirmed one
    FrameId  GetSceneFrame () const { return m_sceneFrame; }
    bool     IsPvp () const { return (m_flags & CHAR_CREATE_FLAG_PVP) != 0; }
    uint32_t TestFlags (uint32_t mask) const { return m_flags & mask; }
    bool     IsCreated () const { return m_created; }
    bool     IsNetRequestPending () const { return m_netRequestPending; }
    uint32_t GetPendingProfession () const { return m_pendingProfession; }
    // The current word: [chapter index][sex][profession].
    uint32_t GetAppearance () const;
    // The word of the current chapter index and profession for that sex (below 2).
    uint32_t GetAppearanceForSex (uint32_t sex) const;
    // The word of any combination (each below its count).
    uint32_t GetStoredAppearance (uint32_t chapterIndex, uint32_t sex, uint32_t profession) const;
    // The property (below CHAR_APPEARANCES) decoded from the current word.
    uint32_t GetAppearanceValue (unsigned property) const;
    // The name is valid, no request is pending, no dye is queued and no profession is
    // pending. The created flag does not enter it.
    bool     CanCreate () const;
    // The profession's chapter is 0 (core) or the current chapter.
    bool     IsProfessionAvailable (uint32_t profession) const;
    bool     IsSexAvailable (uint32_t sex) const;           // always true
    const CharCreateSlotColor & GetSlotColor (unsigned slot) const;
    uint32_t GetSlotItem (unsigned slot) const;              // the item the server shows, 0 none
    bool     IsSlotColorBusy (unsigned slot) const;          // queued or awaiting its item
    uint32_t GetQueuedMask () const { return m_queuedMask; }
    uint32_t GetAwaitingMask () const { return m_awaitingMask; }

    // Writers; each broadcasts its CR_MSG_* only when something changed.
    void SetState (uint32_t state);         // below CREATE_STATES; state 1 sets the music
    void SetPvpMode ();                     // flag bit 1, preference 14 = 1, state 0
    void SetRolePlayMode ();                // preference 14 = 0, state 0
    void SetSex (uint32_t sex);
    void SetChapter (uint32_t chapter);     // 0..3; asks the server for a profession
    void SetAppearance (unsigned property, uint32_t choice);
    void SetNameValid (bool valid);
    void MarkCreated ();
    void RequestProfession (uint32_t profession);
    void SetSlotColor (unsigned slot, uint32_t color);
    void SetFlags (uint32_t mask);
    void ClearFlags (uint32_t mask);

    // Server notifications, forwarded by the creation frame.
    void OnProfessionChanged (uint32_t profession);
    void OnItemAdded (uint32_t itemId);
    void OnItemRemoved (uint32_t itemId);
    // Every frame: sends at most one due request.
    void Tick ();

private:
    void SendProfession (uint32_t profession);
    void ApplySlotDye (unsigned slot);
    void BeginNetRequest ();
    void EndNetRequest ();
    void BroadcastCanCreateIf (bool before) const;
    void SetMusic () const;

    uint32_t m_appearance[CHAR_CREATE_CHAPTERS][CHAR_CREATE_SEXES][CHAR_CREATE_PROFESSIONS];
    bool     m_nameValid = false;
    bool     m_created = false;
    bool     m_netRequestPending = false;
    uint32_t m_flags = 0;
    uint32_t m_chapterIndex = 0;
    FrameId  m_sceneFrame;
    uint32_t m_sex = 0;
    uint32_t m_state;
    uint32_t m_slotItems[EQUIPMENT_SLOTS] = {};
    CharCreateSlotColor m_slotColors[EQUIPMENT_SLOTS] = {};
    uint32_t m_awaitingMask = 0;
    uint32_t m_queuedMask = 0;
    unsigned m_queueTime = 0;
    uint32_t m_chapter = 0;
    uint32_t m_profession = 1;
    unsigned m_professionRequestTime = 0;
    uint32_t m_pendingProfession = CHAR_CREATE_PROFESSION_NONE;
};

// The item equip slot of a creation slot (below EQUIPMENT_SLOTS): 4, 2, 3, 6, 5, 0, 1,
// then 9 (none) for slots 7 and 8.
uint32_t CharCreateSlotGetEquipSlot (unsigned slot);
// The item in that equip slot of the player's own inventory; 0 when the slot maps to
// none or the item client holds no inventory.
uint32_t CharCreateSlotGetItem (unsigned slot);

// The dye colour ids the creation offers, in order (9, 2, 3, ... from the constant
// tables); the count is at most CHAR_CREATE_DYES_MAX.
unsigned CharCreateGetDyes (uint32_t dyes[CHAR_CREATE_DYES_MAX]);

// Stored value of a pick choice of an appearance property, and its inverse. Face values
// run on across the chapters; hair style, hair colour and skin colour map through the
// constant tables above chapter index 0; everything else is the choice itself. The
// inverse answers the value itself when no choice maps to it; a face of the chapter
// reads back as the choice that made it even past the chapter's built-in count.
uint32_t CharCreateAppearanceValueOf (unsigned property, uint32_t choice, uint32_t chapterIndex,
    uint32_t sex, uint32_t profession);
uint32_t CharCreateAppearanceChoiceOf (unsigned property, uint32_t value, uint32_t chapterIndex,
    uint32_t sex, uint32_t profession);
// A random word for that combination: draws face, hair style, hair colour, skin colour
// and height in that order (one RandGet each); 0 when any choice list is empty.
uint32_t CharCreateRandomAppearance (uint32_t chapterIndex, uint32_t profession, uint32_t sex);
