// The character creation frame and its state bar (see charcreate.h).
#include "vd/ui/game/charcreate/charcreate.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/charcreate/charcreatebody.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/game/charcreate/charcreatedoll.h"
#include "vd/ui/game/charcreate/charcreatepages.h"
#include "vd/ui/game/charcreate/charcreatepick.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uiicon.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uipregame.h"

namespace {

//===========================================================================
// The wizard table
//===========================================================================
const uint32_t ALL_STATES   = 0xFFFFFFFF;
// One bit for each wizard state: with six states this is (1 << 6) - 1 = 0x3F.
const uint32_t STEP_STATES  = (1u << CREATE_STATES) - 1;
const uint32_t TEXT_BACK    = 27;
const uint32_t TEXT_NEXT    = 28;
const uint32_t TEXT_CREATE  = 447;
const uint32_t TEXT_TITLE   = 348;
const uint32_t STYLE_BACK   = 0x2000 | UI_CTLBTN_STYLE_FRAMED;
const uint32_t STYLE_NEXT   = 0x4000 | UI_CTLBTN_STYLE_FRAMED;
const uint32_t STYLE_TITLE  = 0x24000;
// Added to the Create button when it is built before the context allows creation.
const uint32_t STYLE_DISABLED = 0x4;

// Decides what CreateRow passes to the new frame: a page gets the shared context, a button or the
// title gets a parameter holding its text.
enum ERowParam { ROW_PAGE, ROW_BUTTON, ROW_TITLE };

// One child frame of the wizard. The row's index is also its child code, so the order of s_rows
// has to match the CHAR_CREATE_ROW ids: ApplyState, CreateRow and OnChild index the table with
// them.
struct WizardRow {
    const wchar_t * name;
    FrameProc       proc;
    uint32_t        states;     // bit s: shown in state s
    // 0 leaves the frame on the layer it was created with.
    int             layer;
    // The row gets the dialog class when built and the keyboard focus whenever its state is
    // applied.
    bool            focus;
    ERowParam       param;
    uint32_t        styles;
    // A text id for buttons and the title; pages leave it 0.
    uint32_t        text;
};
// Several rows are visible at once. In the name state the camera help, doll, name page, state bar,
// Create, Back and title are shown together. StateCancel takes the place of StatePrev in the first
// state, and StateCreate that of StateNext in the last: 0x3F without bit 5 is 0x1F, states 0 to 4.
const WizardRow s_rows[] = {
    { L"Appearance",  CharCreateAppearanceProc,   1u << CREATE_STATE_APPEARANCE, 0, false, ROW_PAGE,   0, 0 },
    { L"BodyScale",   CharCreateBodyScaleProc,    1u << CREATE_STATE_BODY,       0, false, ROW_PAGE,   0, 0 },
    { L"CameraHelp",  CharCreateCameraHelpProc,   1u << CREATE_STATE_NAME,       0, false, ROW_PAGE,   0, 0 },
    { L"Chapter",     CharCreateChapterProc,      1u << CREATE_STATE_CHAPTER,    0, false, ROW_PAGE,   0, 0 },
    { L"Doll",        CharCreateDollProc,         (1u << CREATE_STATE_APPEARANCE) | (1u << CREATE_STATE_BODY)
                                                  | (1u << CREATE_STATE_NAME),   0, false, ROW_PAGE,   0, 0 },
    { L"ItemColor",   CharCreateItemColorProc,    1u << CREATE_STATE_BODY,       0, false, ROW_PAGE,   0, 0 },
    { L"Name",        CharCreateNameProc,         1u << CREATE_STATE_NAME,       0, true,  ROW_PAGE,   0, 0 },
    { L"Profession",  CharCreateProfessionProc,   1u << CREATE_STATE_PROFESSION, 0, false, ROW_PAGE,   0, 0 },
    { L"Sex",         CharCreateSexProc,          1u << CREATE_STATE_SEX,        0, true,  ROW_PAGE,   0, 0 },
    { L"State",       CharCreateStateBarProc,     STEP_STATES,                   0, false, ROW_PAGE,   0, 0 },
    { L"StateCancel", UiCtlBtnProc,               1u << CREATE_STATE_CHAPTER,    2, false, ROW_BUTTON, STYLE_BACK,
                                                                                                       TEXT_BACK },
    { L"StateCreate", UiCtlBtnProc,               1u << CREATE_STATE_NAME,       2, false, ROW_BUTTON, STYLE_NEXT,
                                                                                                       TEXT_CREATE },
    { L"StateNext",   UiCtlBtnProc,               STEP_STATES & ~(1u << CREATE_STATE_NAME),
                                                                                 2, false, ROW_BUTTON, STYLE_NEXT,
                                                                                                       TEXT_NEXT },
    { L"StatePrev",   UiCtlBtnProc,               STEP_STATES & ~(1u << CREATE_STATE_CHAPTER),
                                                                                 2, false, ROW_BUTTON, STYLE_BACK,
                                                                                                       TEXT_BACK },
    { L"StateTitle",  UiCtlTitleProc,             ALL_STATES,                    1, false, ROW_TITLE,  STYLE_TITLE,
                                                                                                       TEXT_TITLE },
};
// Checks the number of rows only; two rows swapped by mistake would still compile.
static_assert(ARRSIZE(s_rows) == CHAR_CREATE_ROWS, "s_rows out of step with the row ids");

// What changes with the state apart from the rows: the name given to the creation frame, the
// title's text and the label of the state's item in the bar.
struct StateRow {
    const wchar_t * layout;
    uint32_t        title;
    uint32_t        barLabel;
};
// Indexed by the state's value, so the order must follow the state constants.
const StateRow s_states[] = {
    { L"CharCreate-StateChapterSelection", 362, 348 },    // CREATE_STATE_CHAPTER
    { L"CharCreate-StateProfession",       364, 349 },    // CREATE_STATE_PROFESSION
    { L"CharCreate-StateSex",              366, 351 },    // CREATE_STATE_SEX
    { L"CharCreate-StateAppearance",       360, 346 },    // CREATE_STATE_APPEARANCE
    { L"CharCreate-StateBody",             361, 347 },    // CREATE_STATE_BODY
    { L"CharCreate-StateName",             365, 350 },    // CREATE_STATE_NAME
};
static_assert(ARRSIZE(s_states) == CREATE_STATES, "s_states out of step with CREATE_STATES");

// Name-refusal codes the dialog has texts for; others are shown with the generic text.
const uint32_t s_refusalCodes[] = { 25, 29, 31, 104 };

// Set once the player backs out and never cleared; it is the answer to UI_MSG_CREATION_KEEPS_CONN.
const uint32_t FLAG_CANCELLED = 0x1;
// Set while the confirmation of a created character is outstanding; it lets OnPosted act and is
// the answer to UI_MSG_MAP_LEFT_TAKEN.
const uint32_t FLAG_WAITING   = 0x2;
const unsigned SLOT_ORDER_BYTES = 2 * PREF_STRING_CHARS;   // 256 units of two bytes, terminator included
// The code the error dialog shows for a creation answer the client cannot take.
const uint32_t ERROR_BAD_ANSWER = 3;

void PlayClick () {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(CHAR_CREATE_CLICK_SOUND_FILE, path);
    UiPlaySound(path, false);
}

//===========================================================================
// SlotOrder: a zero-terminated byte string, two bytes to a UTF-16 unit, low first.
//===========================================================================
std::vector<uint8_t> SlotOrderBytes (const wchar_t text[]) {
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; text && text[i] && i < PREF_STRING_CHARS; ++i) {
        const uint8_t low = (uint8_t)(text[i] & 0xFF);
        const uint8_t high = (uint8_t)((text[i] >> 8) & 0xFF);
        // A zero in either half of a unit ends the string: the units 0x0201, 0x0003 give the bytes
        // 1, 2, 3. A null text gives no bytes.
        if (!low)
            break;
        bytes.push_back(low);
        if (!high)
            break;
        bytes.push_back(high);
    }
    return bytes;
}

// The reverse of SlotOrderBytes: bytes 1, 2, 3 are packed as 0x0201, 0x0003. An odd count leaves
// the last high half zero, which the reader takes as the end.
void SlotOrderStore (const std::vector<uint8_t> & bytes) {
    wchar_t text[PREF_STRING_CHARS] = {};
    // Stops one unit short of the array, so the zeroed last unit remains as the terminator.
    for (unsigned i = 0; i < bytes.size() && i / 2 < PREF_STRING_CHARS - 1; ++i)
        text[i / 2] = (wchar_t)(text[i / 2] | bytes[i] << (8 * (i & 1)));
    PrefSetString(PREF_STRING_SLOT_ORDER, text);
}

} // namespace

// Writes the SlotOrder preference with the new character's byte put in. The string holds one byte
// per character in name order, each the slot number plus one, because a zero byte would end it.
// The starting string comes from the caller and not from the preference, so repeated calls do not
// pile up bytes.
void CharCreateInsertSlotOrder (const wchar_t before[], const wchar_t name[], uint32_t slot) {
    ASSERT(name);
    // Slot 4 is stored as 5. A slot whose low byte is 0xFF wraps to 0, which cannot be stored and
    // so serves below as "no slot".
    const uint8_t slotByte = (uint8_t)((slot & 0xFF) + 1);
    const std::vector<uint8_t> old = SlotOrderBytes(before);
    if (!slotByte) {
        LogMsg(2, "Character creation: the scene names no character slot; SlotOrder kept");
        // Writes the starting string back instead of just returning, since the preference may
        // still hold the byte of an earlier attempt.
        SlotOrderStore(old);
        return;
    }
    // The account's characters in name order: the new one goes before the first whose
    // name sorts after its own.
    std::vector<std::wstring> names;
    NetCliCharacterInfo record;
    for (unsigned i = 0; NetCliGetCharacter(i, &record); ++i) {
        // Records with a nonzero state are left out, so they take up no position in the order.
        if (record.state)
            continue;
        // Makes sure the name ends inside its array before it is read as a string.
        record.name[NET_NAME_CHARS - 1] = 0;
        names.push_back(record.name);
    }
    // Uses the same comparison as the search below; with a different one the position found would
    // not fit the sorted list.
    std::sort(names.begin(), names.end(),
        [] (const std::wstring & a, const std::wstring & b) { return StrCmp(a.c_str(), b.c_str()) < 0; });
    unsigned position = 0;
    // An equal name is passed over as well, so the new one goes after it. With Ann, Bob and Dora
    // listed, Cara gets position 2.
    while (position < names.size() && StrCmp(names[position].c_str(), name) <= 0)
        ++position;
    std::vector<uint8_t> bytes;
    // With old bytes 3, 1, 2, position 2 and slot 4, this copies 3 and 1, then 5 goes in, then 2
    // follows: 3, 1, 5, 2. Both loops stop at the end of the old string, which may be shorter than
    // the list of names.
    for (unsigned i = 0; i < position && i < old.size(); ++i)
        bytes.push_back(old[i]);
    bytes.push_back(slotByte);
    // The bound on the number of names drops surplus old bytes that belong to no listed character.
    for (unsigned i = position; i < names.size() && i < old.size(); ++i)
        bytes.push_back(old[i]);
    // Two bytes are kept back for the terminating unit, which leaves 510 of 512; a longer order
    // loses its tail.
    if (bytes.size() > SLOT_ORDER_BYTES - 2)
        bytes.resize(SLOT_ORDER_BYTES - 2);
    SlotOrderStore(bytes);
}

namespace {

//===========================================================================
// The creation frame
//===========================================================================
class CCharCreate final : public UiCtlInstance {
public:
    ~CCharCreate ();
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    // A frame already being destroyed counts as absent, so callers neither show it nor send to it,
    // and ApplyState builds a new one in its place.
    FrameId Child (uint32_t code) const {
        const FrameId child = FrameGetChild(m_frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    FrameId CreateRow (uint32_t row);
    void ApplyState ();
    void EnableAll (bool enable);
    void ReadName (wchar_t name[NET_NAME_CHARS]) const;
    void SendRequest ();
    void RestoreSlotOrder ();
    void OnChild (const FrameNotifyMsg & notify);
    void OnCreated (const UiMsgCharCreated * created);
    void OnRefused (const uint32_t * code);
    void OnPosted (const FrameMsgPostedEvent & posted);
    void Refuse (const char reason[]);

    // Owned by this frame: made in OnCreate before any row and deleted in the destructor. The
    // pages and the state bar get the bare pointer and must not outlive it.
    CharCreateContext * m_context = nullptr;
    uint32_t            m_flags = 0;
    // The name is filled in when Create is pressed and the rest when the server's answer is taken.
    // The parent is later handed its address, so the record is valid only while this frame lives.
    CharCreateRecord    m_record = {};
    bool                m_requestOut = false;       // a 145 waits for its answer
    bool                m_applying = false;         // rows are being built or shown
    // Set by the first request and not reset, so each later attempt and each restore start from
    // the same saved string.
    bool                m_slotOrderSaved = false;
    wchar_t             m_slotOrder[PREF_STRING_CHARS] = {};   // as before the first request
};

CCharCreate::~CCharCreate () {
    // A request that never had its answer (the connection ended) leaves no stray byte.
    if (m_requestOut)
        RestoreSlotOrder();
    CompositeShutdown();
    UiIconDestroyAll();
    ASSERT(m_context && "m_context");
    delete m_context;
}

// The message data points at the pointer to the parameters, hence the double indirection. A
// CharCreateParam is required, since it supplies the scene frame and the choice between the two
// modes.
void CCharCreate::OnCreate (void * data) {
    const CharCreateParam * param = data ? *(const CharCreateParam * const *)data : nullptr;
    ASSERT(param && "msg.createParam");
    UiIconInitSkillOverlays();
    m_context = new CharCreateContext(param->sceneFrame);
    if (param->pvp)
        m_context->SetPvpMode();
    else
        m_context->SetRolePlayMode();
    // Built ahead of the states that show it; ApplyState right after hides it if the first state
    // does not include it.
    CreateRow(CHAR_CREATE_ROW_DOLL);
    ApplyState();
    // Subscribed last, so that broadcasts reach this frame only when the context and the first
    // rows exist.
    for (uint32_t msg : { CR_MSG_STATE, CR_MSG_CAN_CREATE, FRAME_MSG_RENDER_TICK, UI_MSG_PROFESSION_CHANGED,
                          UI_MSG_CHAR_NAME_REFUSED, UI_MSG_CHAR_CREATED, UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED,
                          UI_MSG_ITEM_REPLACED, UI_MSG_ITEM_CHANGED, UI_MSG_CREATION_KEEPS_CONN,
                          UI_MSG_MAP_LEFT_TAKEN })
        FrameSubscribeMsg(m_frameId, msg);
}

// Builds the child for one row of s_rows. The row number is used as child code, which is how Child
// finds the frame again and OnChild recognises its notifies.
FrameId CCharCreate::CreateRow (uint32_t row) {
    const WizardRow & r = s_rows[row];
    FrameId frame = 0;
    switch (r.param) {
        case ROW_PAGE:
            frame = FrameCreate(m_frameId, 0, row, r.proc, m_context, r.name);
            break;
        case ROW_BUTTON: {
            uint32_t styles = r.styles;
            // The button may be built after the context last announced a change, so its first
            // enabled state is taken from the context directly.
            if (row == CHAR_CREATE_ROW_CREATE && !m_context->CanCreate())
                styles |= STYLE_DISABLED;
            // The parameter lives only until the end of this case, so the control has to take its
            // text during creation.
            const CtlBtnCreateParam param = { TextFromId(r.text) };
            frame = FrameCreate(m_frameId, styles, row, r.proc, (void *)&param, r.name);
            break;
        }
        case ROW_TITLE: {
            const CtlTextCreateParam param = { TextFromId(r.text) };
            frame = FrameCreate(m_frameId, r.styles, row, r.proc, (void *)&param, r.name);
            break;
        }
        default:
            ASSERT_SWITCH(r.param);
    }
    if (r.focus)
        FrameAddClass(frame, CtlDefDlgProc, 0);
    if (r.layer)
        FrameSetLayer(frame, r.layer);
    return frame;
}

// Makes the visible rows match the context's state. Rows are built the first time they are needed
// and afterwards only hidden or shown, so a page the player returns to is the same frame as
// before.
void CCharCreate::ApplyState () {
    const uint32_t state = m_context->GetState();
    // Building a page can make it confirm its choice and so lead back here; the flag stops a
    // second pass from running inside the first. A state outside the table changes nothing.
    if (state >= CREATE_STATES || m_applying)
        return;
    m_applying = true;
    for (uint32_t row = 0; row < CHAR_CREATE_ROWS; ++row) {
        FrameId frame = Child(row);
        // The shift brings the state's bit down to bit 0. For the name page, 0x20 >> 5 is 1 and
        // shown, while 0x20 >> 4 is 2, whose low bit is 0, so it is hidden.
        if (!(s_rows[row].states >> state & 1)) {
            if (frame)
                FrameShow(frame, false);
            continue;
        }
        if (frame)
            FrameShow(frame, true);
        else
            frame = CreateRow(row);
        // Repeated on each pass, not just when the row is built, so going back to the sex or name
        // page gives it the keyboard again.
        if (frame && s_rows[row].focus)
            FrameSetFocus(frame);
    }
    // Replaces the general text the title was created with.
    if (const FrameId title = Child(CHAR_CREATE_ROW_TITLE))
        CtlTextSetCodedText(title, TextFromId(s_states[state].title));
    FrameSetName(m_frameId, s_states[state].layout);
    m_applying = false;
}

// Locks or unlocks the whole wizard around a request. Unlocking still leaves Create disabled when
// the context does not allow creation.
void CCharCreate::EnableAll (bool enable) {
    for (uint32_t row = 0; row < CHAR_CREATE_ROWS; ++row)
        if (const FrameId frame = Child(row))
            FrameEnable(frame, enable && (row != CHAR_CREATE_ROW_CREATE || m_context->CanCreate()));
}

// Copies the typed name out of the name page. The buffer size goes as the message data and the
// buffer as the result; the name is empty if the page does not exist.
void CCharCreate::ReadName (wchar_t name[NET_NAME_CHARS]) const {
    name[0] = 0;
    if (const FrameId page = Child(CHAR_CREATE_ROW_NAME))
        FrameSendMsg(page, CHARCREATE_NAME_MSG_GET_NAME, (void *)(uintptr_t)NET_NAME_CHARS, name);
    // Closes the string whatever the page wrote into the buffer.
    name[NET_NAME_CHARS - 1] = 0;
}

// The request: the order string first, from what it held before the first request, so
// that a resend or a refusal leaves no stale slot byte behind.
void CCharCreate::SendRequest () {
    PlayClick();
    const uint32_t words[2] = { m_context->GetAppearance(), 0 };
    // Locked while the answer is outstanding; OnRefused and Refuse unlock again.
    EnableAll(false);
    // Saved only the first time: by a second attempt the preference could already contain the byte
    // this wizard added.
    if (!m_slotOrderSaved) {
        StrCopy(m_slotOrder, PrefGetString(PREF_STRING_SLOT_ORDER), PREF_STRING_CHARS);
        m_slotOrderSaved = true;
    }
    uint32_t slot = 0;
    if (const FrameId scene = m_context->GetSceneFrame())
        FrameSendMsg(scene, UI_PREGAME_MSG_GET_CREATION, nullptr, &slot);
    CharCreateInsertSlotOrder(m_slotOrder, m_record.name, slot);
    // Set before the request goes out, because OnCreated and OnRefused drop an answer that arrives
    // while it is false.
    m_requestOut = true;
    uint8_t bytes[8];
    // Low byte first within each word: 0x11223344 becomes 44 33 22 11, followed by the four zero
    // bytes of the second word.
    for (unsigned i = 0; i < 8; ++i)
        bytes[i] = (uint8_t)(words[i / 4] >> 8 * (i % 4));
    MissionCliCharCreate(m_record.name, bytes);
}

// Does nothing before the first request, when there is no saved string to put back. The saved copy
// is kept, so it can be called more than once.
void CCharCreate::RestoreSlotOrder () {
    if (m_slotOrderSaved)
        PrefSetString(PREF_STRING_SLOT_ORDER, m_slotOrder);
}

// Handles the notifies of the wizard's pages, buttons and dialogs. Moving between states only
// changes the context; the rows follow when CR_MSG_STATE arrives and runs ApplyState.
void CCharCreate::OnChild (const FrameNotifyMsg & notify) {
    const uint32_t state = m_context->GetState();
    switch (notify.childCode) {
        // The pages and the Next button share one path, so all of them have to report with the
        // same notify id.
        case CHAR_CREATE_ROW_CHAPTER:
        case CHAR_CREATE_ROW_PROFESSION:
        case CHAR_CREATE_ROW_SEX:
        case CHAR_CREATE_ROW_NEXT:
            // A page confirms its choice as it is built too: only the page of the state
            // shown, once built, moves the wizard on.
            if (notify.notifyId != CHAR_CREATE_PAGE_NOTIFY_NEXT || state >= CREATE_STATE_NAME || m_applying
                || !(s_rows[notify.childCode].states >> state & 1))
                break;
            PlayClick();
            m_context->SetState(state + 1);
            break;
        case CHAR_CREATE_ROW_PREV:
            // In the first state there is nothing before it, and the unsigned state - 1 would wrap
            // to a huge value.
            if (notify.notifyId != CTLBTN_NOTIFY_CLICKED || state == CREATE_STATE_CHAPTER || state >= CREATE_STATES)
                break;
            PlayClick();
            m_context->SetState(state - 1);
            break;
        case CHAR_CREATE_ROW_CANCEL:
            if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
                break;
            PlayClick();
            // Leaving takes back the order byte of any attempt made so far.
            RestoreSlotOrder();
            // Set before the parent is notified, so that a UI_MSG_CREATION_KEEPS_CONN sent in
            // response already gets the answer 1.
            m_flags |= FLAG_CANCELLED;
            FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_CANCELLED, 0, 0);
            break;
        case CHAR_CREATE_ROW_CREATE:
            // Refuses a second click while an answer is outstanding, and checks the context again
            // in case the button's enabled state lags behind it.
            if (notify.notifyId != CTLBTN_NOTIFY_CLICKED || m_requestOut || !m_context->CanCreate())
                break;
            // Read only on this path. A resend from the error dialog uses the name stored here,
            // even though the page could be read again.
            ReadName(m_record.name);
            SendRequest();
            break;
        case CHAR_CREATE_CHILD_NAME_ERROR:
            // The dialog's other choice sends the same name once more, while closing it gives the
            // wizard back to the player for a change.
            if (notify.notifyId == UI_ERROR_NOTIFY_OTHER)
                SendRequest();
            else if (notify.notifyId == UI_ERROR_NOTIFY_DONE)
                EnableAll(true);
            break;
        case CHAR_CREATE_CHILD_ERROR:
            // After a failed confirmation either choice ends the wizard, as there is no way back
            // to editing from here.
            if (notify.notifyId == UI_ERROR_NOTIFY_DONE || notify.notifyId == UI_ERROR_NOTIFY_OTHER)
                FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_DONE, 0, 0);
            break;
        default:
            break;
    }
}

// A created-character answer that cannot be taken: the order string goes back, the
// player sees an error and may try again.
void CCharCreate::Refuse (const char reason[]) {
    LogMsg(2, "Character creation answer dropped: %s", reason);
    // Cleared before the error is shown, so that a later answer to this request is dropped as out
    // of turn and a new attempt is possible.
    m_requestOut = false;
    RestoreSlotOrder();
    EnableAll(true);
    // Both error paths use the same child code, so a dialog still open from an earlier attempt has
    // to go first.
    UiDestroyChild(m_frameId, CHAR_CREATE_CHILD_NAME_ERROR);
    UiErrorShowCode(m_frameId, CHAR_CREATE_CHILD_NAME_ERROR, ERROR_BAD_ANSWER);
}

// Takes the server's answer that the character exists. The checks come first and the copying
// after, so a refused answer leaves m_record as the request set it. Then the character is
// announced over the network connection, and the wizard waits for the confirmation that OnPosted
// handles.
void CCharCreate::OnCreated (const UiMsgCharCreated * created) {
    // Takes one answer for each request and none after a character has been created; anything else
    // is logged and changes nothing.
    if (!created || !m_requestOut || m_context->IsCreated()) {
        LogMsg(2, "Character creation: a created character out of turn was dropped");
        return;
    }
    // The size comes with the message and is used as the copy length below, so it must be within
    // the record's summary array.
    if (created->summaryBytes > NET_SUMMARY_BYTES) {
        Refuse("a summary of more than 64 bytes");
        return;
    }
    if (!created->name || !created->name[0]) {
        Refuse("no name");
        return;
    }
    // From here on the destructor no longer restores the old order string: the character exists,
    // and its slot byte has to stay.
    m_requestOut = false;
    memcpy(m_record.block, created->block, sizeof(m_record.block));
    // The name from the answer replaces the typed one, and it is the one used for the preference
    // and the confirmation.
    StrCopy(m_record.name, created->name, NET_NAME_CHARS);
    m_record.value = created->value;
    m_record.summaryBytes = created->summaryBytes;
    // Cleared first so that a short summary leaves no old bytes behind it: with 40 bytes received,
    // the rest of the array is zero.
    memset(m_record.summary, 0, sizeof(m_record.summary));
    if (created->summaryBytes)
        memcpy(m_record.summary, created->summary, created->summaryBytes);
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, m_record.name);
    EnableAll(false);
    // From now on CR_MSG_CAN_CREATE keeps the Create button disabled and another created-character
    // message is dropped.
    m_context->MarkCreated();
    FrameCreate(m_frameId, 0, CHAR_CREATE_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
    UiMsgGameEntered pending = { 0, 0 };
    FrameBroadcastMsg(UI_MSG_GAME_ENTERED, &pending, nullptr);
    // Needed only for the length of the wait, so it starts just before the call whose result it
    // brings, and OnPosted ends it.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
    NetCliCreateCharacter(m_record.name);
    m_flags |= FLAG_WAITING;
}

void CCharCreate::OnRefused (const uint32_t * code) {
    if (!code || !m_requestOut) {
        LogMsg(2, "Character creation: a name refusal out of turn was dropped");
        return;
    }
    // An unknown code is logged but handled like the others, so the wizard is unlocked in either
    // case.
    if (std::find(std::begin(s_refusalCodes), std::end(s_refusalCodes), *code) == std::end(s_refusalCodes))
        LogMsg(2, "Character creation: name refused with unknown code %u", *code);
    m_requestOut = false;
    RestoreSlotOrder();
    EnableAll(true);
    wchar_t name[NET_NAME_CHARS];
    // Read from the page again for the dialog's text; the result is not written to m_record.
    ReadName(name);
    UiDestroyChild(m_frameId, CHAR_CREATE_CHILD_NAME_ERROR);
    UiErrorCreateForCategory(m_frameId, CHAR_CREATE_CHILD_NAME_ERROR, *code, name);
}

// Receives the outcome of the confirmation. Posted events are shared, so the key, the code and the
// waiting flag must all match before anything is done.
void CCharCreate::OnPosted (const FrameMsgPostedEvent & posted) {
    if (posted.key != 0 || posted.code != NET_RESULT_CHARACTER_CREATED || !(m_flags & FLAG_WAITING))
        return;
    // Stands if the payload is missing or shorter than four bytes, and so leads to the error
    // dialog rather than to success.
    uint32_t error = ERROR_BAD_ANSWER;
    // Copied byte by byte because the payload carries no promise of alignment.
    if (posted.payload && posted.bytes >= sizeof(error))
        memcpy(&error, posted.payload, sizeof(error));
    else
        LogMsg(2, "Character confirmation of %u bytes", posted.bytes);
    // The wait is closed before the parent is told, so a parent that reacts at once finds no
    // dialog and no waiting flag.
    m_flags &= ~FLAG_WAITING;
    FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
    UiDestroyChild(m_frameId, CHAR_CREATE_CHILD_WAIT);
    // 0 hands over the finished record, 1 ends the wizard without an error dialog, and other
    // values show the error first; closing that dialog then sends the same DONE notify from
    // OnChild.
    if (error == 0)
        FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_CREATED, (uintptr_t)&m_record, 0);
    else if (error == 1)
        FrameNotifyParent(m_frameId, CHAR_CREATE_NOTIFY_DONE, 0, 0);
    else
        UiErrorShow(m_frameId, CHAR_CREATE_CHILD_ERROR, posted.code, posted.payload, posted.bytes);
}

uint32_t CCharCreate::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_RENDER_TICK:
            // Breaks instead of returning, so the base class also sees the tick.
            m_context->Tick();
            break;
        case FRAME_MSG_POSTED_EVENT:
            if (data)
                OnPosted(*(const FrameMsgPostedEvent *)data);
            break;
        case UI_MSG_PROFESSION_CHANGED: {
            const UiMsgProfessionChanged * changed = (const UiMsgProfessionChanged *)data;
            // Only the player's own agent matters. The test for 0 keeps a message without an agent
            // from matching in case no agent is controlled.
            if (changed && changed->agent && changed->agent == CharCliAgentGetControlled())
                m_context->OnProfessionChanged(changed->primary);
            return 0;
        }
        case UI_MSG_ITEM_ADDED:
            if (data)
                m_context->OnItemAdded(*(const uint32_t *)data);
            return 0;
        case UI_MSG_ITEM_REMOVED:
            if (data)
                m_context->OnItemRemoved(*(const uint32_t *)data);
            return 0;
        case UI_MSG_ITEM_CHANGED:
        case UI_MSG_ITEM_REPLACED:
            if (data) {
                // A changed or replaced item is handled as removed and added again under the same
                // id, which makes the context drop what it had for it before taking it anew.
                m_context->OnItemRemoved(*(const uint32_t *)data);
                m_context->OnItemAdded(*(const uint32_t *)data);
            }
            return 0;
        case UI_MSG_CHAR_CREATED:
            OnCreated((const UiMsgCharCreated *)data);
            return 0;
        case UI_MSG_CHAR_NAME_REFUSED:
            OnRefused((const uint32_t *)data);
            return 0;
        case UI_MSG_CREATION_KEEPS_CONN:
            if (result)
                *(uint32_t *)result = (m_flags & FLAG_CANCELLED) ? 1 : 0;
            return 0;
        case UI_MSG_MAP_LEFT_TAKEN:
            // Answers 1 only between the created character and its confirmation.
            if (result)
                *(uint32_t *)result = (m_flags & FLAG_WAITING) ? 1 : 0;
            return 0;
        case CR_MSG_CAN_CREATE:
            // Stricter than EnableAll: a change in the context must not bring the button back
            // while a request is out or after the character was created. If the button is not
            // built yet, CreateRow takes care of it.
            if (const FrameId create = Child(CHAR_CREATE_ROW_CREATE))
                FrameEnable(create, m_context->CanCreate() && !m_requestOut && !m_context->IsCreated());
            return 0;
        case CR_MSG_STATE:
            ApplyState();
            return 0;
        // Hands out the context itself; it still belongs to this frame and ends with it.
        case CHAR_CREATE_MSG_CONTEXT:
            if (result)
                *(CharCreateContext **)result = m_context;
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// The state bar and its items
//===========================================================================
const uint32_t ITEM_CHILD_COUNT = CREATE_STATES;
const uint32_t ITEM_TEXT_STYLE  = 8;
const uint32_t LABEL_STYLES     = 0x20300;
const uint32_t LABEL_TEXT_STYLE = 7;
const uint32_t FILE_ITEM_STRIP  = 164424;
const uint32_t ITEM_IMAGE_DONE  = 1;
const uint32_t ITEM_IMAGE_STEP  = 2;
const float    ITEM_SIZE        = 32;
const float    STRIP_CAP        = 16;
const float    LABEL_RAISE      = 9;
const unsigned BAR_LAYER        = 0;
const unsigned ITEM_TICK_LAYER  = 1;

// One image list shared by all items of the bar. It follows the class rather than an item: the
// register and shutdown messages reach it through CStateItem::OnClassMsg.
UiArtClassImageList sm_itemImages({ 144533, GR_FORMAT_DXT3, 7, 0, { 32, 32 }, { 64, 64 }, 4 });

// The row of step items across the wizard. It keeps no state of its own beyond m_laterShown: each
// refresh reads the current step from the context, passes it to the items and sets the scene's
// camera.
class CStateBar final : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Refresh ();
    void Layout (float width, float height);

    CharCreateContext * m_context = nullptr;
    bool                m_laterShown = false;   // a state of 3 or more was shown on this bar
};

void CStateBar::OnCreate (void * data) {
    // Created as a page row, so the parameter is the wizard's context, which the bar uses but does
    // not own.
    m_context = data ? *(CharCreateContext * const *)data : nullptr;
    ASSERT(m_context && "msg.createParam");
    for (uint32_t index = 0; index < ITEM_CHILD_COUNT; ++index) {
        const CharCreateStateItemParam param = { index, index, 1 };
        const FrameId item = FrameCreate(m_frameId, 0, index, CharCreateStateItemProc, (void *)&param, nullptr);
        FrameSetTextStyle(item, ITEM_TEXT_STYLE);
    }
    // The state was set before this bar existed, so the items have to be told once here; later
    // changes come with the subscribed messages.
    Refresh();
    FrameSubscribeMsg(m_frameId, CR_MSG_STATE);
    FrameSubscribeMsg(m_frameId, CR_MSG_PROFESSION);
    FrameSetLayer(m_frameId, 1);
}

void CStateBar::Refresh () {
    uint32_t state = m_context->GetState();
    if (state >= CREATE_STATES)
        return;
    for (uint32_t index = 0; index < ITEM_CHILD_COUNT; ++index)
        if (const FrameId item = FrameGetChild(m_frameId, index))
            FrameSendMsg(item, CHAR_CREATE_ITEM_MSG_STATE, &state, nullptr);
    // The current item is wider than the others by its label, so a new step shifts the whole row.
    FrameInvalidateLayout(m_frameId);
    uint32_t preset;
    // The last three states each have a fixed camera mode. The first three use 0 until a later
    // state has been shown and 3 from then on: opening on the chapter gives 0, going on to
    // appearance gives 2, and stepping back to sex gives 3.
    switch (state) {
        case CREATE_STATE_NAME:       preset = 3; break;
        case CREATE_STATE_APPEARANCE: preset = 2; break;
        case CREATE_STATE_BODY:       preset = 1; break;
        default:                      preset = m_laterShown ? 3 : 0; break;
    }
    // Never reset, so it holds for as long as this bar exists.
    if (state >= CREATE_STATE_APPEARANCE)
        m_laterShown = true;
    if (const FrameId scene = m_context->GetSceneFrame())
        FrameSendMsg(scene, UI_PREGAME_MSG_CAMERA_MODE, (void *)(uintptr_t)preset, nullptr);
}

// Centres the items as one group: the first loop adds up the widths and the second places the
// items from left to right. With five items of 32 and a current one of 92 the total is 252, so in
// a width of 600 the first starts at 174.
void CStateBar::Layout (float width, float height) {
    FrameSizeF sizes[ITEM_CHILD_COUNT] = {};
    float total = 0;
    for (uint32_t index = 0; index < ITEM_CHILD_COUNT; ++index) {
        if (const FrameId item = FrameGetChild(m_frameId, index)) {
            FrameMeasure(item, &sizes[index], FrameSizeF { 0, 0 });
            total += sizes[index].w;
        }
    }
    float x = (width - total) / 2;
    for (uint32_t index = 0; index < ITEM_CHILD_COUNT; ++index) {
        if (const FrameId item = FrameGetChild(m_frameId, index)) {
            // Each item is also centred vertically by its own height.
            FrameSetRect(item, FramePointF { x, (height - sizes[index].h) / 2 }, sizes[index]);
            x += sizes[index].w;
        }
    }
}

uint32_t CStateBar::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Layout(layout.width, layout.height);
            return 0;
        }
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & (1u << BAR_LAYER))
                UiArtDrawBanner(m_frameId, render.width, BAR_LAYER);
            // Breaks so that the base class also handles the render message.
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (FrameNotifyIsClick(notify, 0) && notify.childCode < ITEM_CHILD_COUNT) {
                // The child code is the state, so a click jumps straight to that step instead of
                // moving one at a time.
                m_context->SetState(notify.childCode);
                // Reads the state back from the context, so the bar shows what the context holds
                // after the click and not simply what was clicked.
                Refresh();
                PlayClick();
            }
            return 0;
        }
        case CR_MSG_STATE:
        case CR_MSG_PROFESSION:
            Refresh();
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// One step of the bar. The current step is drawn as a strip with its label; the others are a disc,
// with a tick on it if they lie before the current one. Measuring, layout and painting depend on
// m_current, which the bar sends.
class CStateItem final : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result);

private:
    FrameId Label () const { return FrameGetChild(m_frameId, CHAR_CREATE_ITEM_CHILD_LABEL); }
    FrameSizeF LabelSize () const;
    void Paint (const FrameRenderMsg & render);

    // Starts at a value that is no state, so the item is neither current nor ticked before the bar
    // sends the first one.
    uint32_t m_current = CREATE_STATES;
    uint32_t m_layoutType = 0;
    uint32_t m_state = 0;
};

void CStateItem::OnCreate (void * data) {
    const CharCreateStateItemParam * param = data ? *(const CharCreateStateItemParam * const *)data : nullptr;
    ASSERT(param && "msg.createParam");
    ASSERT(param->layoutType < LAYOUT_TYPES);
    ASSERT(param->state < CREATE_STATES);
    m_layoutType = param->layoutType;
    m_state = param->state;
    const CtlTextCreateParam label = { TextFromId(s_states[m_state].barLabel) };
    const FrameId text = FrameCreate(m_frameId, LABEL_STYLES, CHAR_CREATE_ITEM_CHILD_LABEL, CtlTextProc,
        (void *)&label, nullptr);
    FrameSetTextStyle(text, LABEL_TEXT_STYLE);
    // Hidden until this step becomes the current one; the label exists from the start, so its size
    // can be measured at any time.
    FrameShow(text, false);
}

// The label's natural size, or zero if there is no label, so callers can add it without a check.
FrameSizeF CStateItem::LabelSize () const {
    FrameSizeF size = { 0, 0 };
    if (const FrameId label = Label())
        FrameMeasure(label, &size, FrameSizeF { 0, 0 });
    return size;
}

void CStateItem::Paint (const FrameRenderMsg & render) {
    if (m_state == m_current) {
        if (!(render.layers & 1))
            return;
        // The current step: a strip as wide as its label, end caps and a stretched middle.
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(FILE_ITEM_STRIP, path);
        // The label plus 16, but at least 32, so that the two end caps of 16 never overlap: a
        // label of 60 gives 76, one of 10 gives 32. OnMsg measures the item as 32 plus the label,
        // 92 for the first, so the strip fits inside it.
        const float width = std::max(LabelSize().w + STRIP_CAP, 2 * STRIP_CAP);
        const float x0 = (render.width - width) / 2;
        const float y0 = (render.height - ITEM_SIZE) / 2;
        const FrameRectF rect = { x0, y0, x0 + width, y0 + ITEM_SIZE };
        const FrameRectF caps = { STRIP_CAP, 0, STRIP_CAP, 0 };
        FrameContentAddArtRect(m_frameId, rect, caps, path, Coord2u { 64, 32 }, 0, 0, 0, nullptr);
        return;
    }
    // Without the image list the item stays blank.
    if (!sm_itemImages)
        return;
    const float x0 = (render.width - ITEM_SIZE) / 2;
    const float y0 = (render.height - ITEM_SIZE) / 2;
    const FrameRectF rect = { x0, y0, x0 + ITEM_SIZE, y0 + ITEM_SIZE };
    if (render.layers & 1)
        FrameContentAddImage(m_frameId, sm_itemImages, ITEM_IMAGE_STEP, rect, 0, nullptr);
    // The tick goes on a layer of its own: the disc and the tick are one material, and a
    // draw orders equal materials in no particular way, so in one layer the disc could
    // cover the tick.
    if ((render.layers & 1u << ITEM_TICK_LAYER) && m_current < CREATE_STATES && m_state < m_current)
        FrameContentAddImage(m_frameId, sm_itemImages, ITEM_IMAGE_DONE, rect, ITEM_TICK_LAYER, nullptr);
}

uint32_t CStateItem::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case CHAR_CREATE_ITEM_MSG_STATE:
            if (data)
                m_current = *(const uint32_t *)data;
            // The label follows the current step: the strip drawn by Paint is its background, and
            // a disc has no room for it.
            if (const FrameId label = Label())
                FrameShow(label, m_state == m_current);
            FrameInvalidateContent(m_frameId);
            return 0;
        case FRAME_MSG_RENDER:
            Paint(*(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // Depends on m_current, which is why the bar sends the state to its items before it
            // invalidates its own layout.
            if (measure.answer)
                *measure.answer = { ITEM_SIZE + (m_state == m_current ? LabelSize().w : 0), ITEM_SIZE };
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            if (const FrameId label = Label()) {
                const FrameSizeF size = LabelSize();
                // Centred across the item and set 9 above the lower edge of the strip, whose
                // position Paint works out with the same formula.
                FrameSetRect(label, FramePointF { (layout.width - size.w) / 2,
                    (layout.height - ITEM_SIZE) / 2 + LABEL_RAISE }, size);
            }
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// Static because these messages concern the class and need no item: the shared image list is
// passed the registration and the shutdown.
uint32_t CStateItem::OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            sm_itemImages.OnClassMsg(hdr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t CharCreateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCharCreate>(hdr, data, result);
}

uint32_t CharCreateStateBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStateBar>(hdr, data, result);
}

uint32_t CharCreateStateItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The second argument is what routes class messages to CStateItem::OnClassMsg; without it the
    // image list would not hear of the registration, and only the current step would be drawn.
    return UiCtlInstanceProc<CStateItem, UiCtlClassMsgPre<CStateItem>>(hdr, data, result);
}
