// The character select screen (see uichselect.h).
#include "vd/ui/char/uichselect.h"
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/const/constui.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/account/account.h"
#include "vd/ui/char/uichdelete.h"
#include "vd/ui/char/uichinfo.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/char/uichpurchase.h"
#include "vd/ui/char/uichrename.h"
#include "vd/ui/char/uichselector.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uipregame.h"

namespace {

// Builds the account's list of characters and empty slots and sends it, entry by entry, both to
// the parent frame and to the selector child, then keeps the two in step through selection,
// renaming and deletion. Rebuild drives this: BuildList collects and name-sorts the records,
// UiCharSelectSortList applies the chosen order, and SelectCharacter updates the info panel and
// buttons. The selected name, the counts and the flags are the shared state from which
// UpdateButtons derives what may be pressed. Deleting, and selecting a character that is not
// current, disable the screen and put up a waiting child; OnNetEvent accepts the matching result
// only while that child exists.
const wchar_t  FORM_NAME[]         = L"UiCharSelect";
// Marks an entry that has no slot yet and a selector answer without a slot. Being the largest
// 32-bit value, it also falls under the limit test when a slot order is saved.
const uint32_t NONE                = 0xFFFFFFFF;
const unsigned NAME_CHARS          = 64;
const unsigned LIST_GROWTH         = 40;
const unsigned BASE_SLOTS          = 2;
const unsigned UNLOCK_SLOTS        = 1;
const unsigned UNLOCK_TEXT_68      = 68;
const unsigned UNLOCK_TEXT_70      = 70;
const uint32_t PREF_SLOT_ORDER     = 1;         // string preference
// Each byte of the stored order holds slot + 1, so slot 254 is stored as 255 and slot 255 would
// wrap to 0, the end mark.
const uint32_t SLOT_ORDER_SLOTS    = 0xFF;      // slot + 1 in a byte, 0 ending the order
const unsigned PREF_SORT_ORDER     = 0;         // enumeration
const uint32_t PLAY_BLOCK_RENAME   = 107;
const uint32_t NET_ERROR_CANCELLED = 1;
const unsigned CANCEL_DELETE       = 12;
const unsigned CANCEL_SELECT       = 17;
const uint32_t PROFESSION_NONE     = 11;        // and every value past the table
const uint32_t FLAG_NO_ACCESS      = 0x1;       // the account may not play
const uint32_t FLAG_RESTRICTED     = 0x2;       // the selected character may not be played
const float    FADE_SECONDS        = 0.25f;
const uint32_t FADE_NEW            = FRAME_FADE_FLAG_FROM_SOURCE;
const unsigned URL_PURCHASE        = 48;
const uint32_t FILE_CLICK          = 175328;
const uint32_t FILE_INFO_BACKGROUND = 296984;   // 128 x 128
const float    INFO_BACKGROUND_RISE = 36;
const unsigned INFO_BACKGROUND_LAYER = 1;
const uint32_t INFO_BACKGROUND_OP  = 7;
const uint32_t INFO_BACKGROUND_FLAGS = 18;
const unsigned BOTTOM_BAR_LAYER    = 0;
const unsigned NET_RESULT_ACCOUNT_CHANGED = 20;  // no data

// Texts.
const TextId TEXT_TITLE            = 452;
const TextId TEXT_SLOT_COUNT       = 41843;     // %num1% slots, %num2% characters
const TextId TEXT_RESTRICT_LATER   = 1260;      // chapters from 6 on
const TextId TEXT_RESTRICT_PVP     = 85984;     // chapter 0
const TextId TEXT_RESTRICT_CHAPTER = 459;       // %str1%: the chapter
const TextId TEXT_SORT_LABEL       = 36213;
// Indexed by sort mode: the sort chooser adds text n with the value n, so a reordering here
// changes what a choice is called, not what it does.
const TextId s_sortTexts[]         = { 33901, 33903, 34767 };
static_assert(ARRSIZE(s_sortTexts) == UI_CHAR_SELECT_SORT_MODES, "s_sortTexts out of step with the sort modes");

// Styles and layers.
const uint32_t STYLE_SCREEN_TITLE  = 0x24000;
const uint32_t STYLE_SLOT_COUNT    = 0x4000;
const uint32_t STYLE_SORT          = 0x300;
const uint32_t STYLE_SORT_LABEL    = 0x8300;
const uint32_t STYLE_DIALOG        = 0x30;
const uint32_t SLOT_COUNT_DRAW     = 8;
const unsigned SORT_LABEL_TEXT_STYLE = 8;
const uint32_t HINT_WARNING        = UI_CTLHINT_WARNING;
const int      LAYER_ACCT_RESTRICT = 3;
const int      LAYER_PANEL         = 1;
const int      LAYER_SELECTOR      = -1;
const int      LAYER_SORT          = 2;
const uint32_t SORT_CHILD_LIST     = 0;
const uint32_t SORT_CHILD_LABEL    = 1;
const uint32_t SORT_LABEL_PLACE    = 134;       // left, centred, the width taken
const uint32_t SORT_LIST_PLACE     = 148;       // left, top, the width taken

// One button to create. Play and Create each have two rows with the same text but different codes:
// UpdateButtons shows one of each pair while a character is selected and the other while none is.
struct ButtonRow {
    uint32_t        code;
    const wchar_t * name;
    uint32_t        styles;
    TextId          text;
};
// In creation order.
const ButtonRow s_buttons[] = {
    { UI_CHAR_SELECT_CHILD_PLAY,           L"Play",             0x620000, 451 },
    { UI_CHAR_SELECT_CHILD_CREATE,         L"CharCreate",       0x220000, 447 },
    { UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR,   L"PlayNoChar",       0x220000, 451 },
    { UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR, L"CharCreateNoChar", 0x620000, 447 },
    { UI_CHAR_SELECT_CHILD_DELETE,         L"CharDelete",       0x220002, 448 },
    { UI_CHAR_SELECT_CHILD_LOGOUT,         L"Logout",           0x222000, 450 },
    { UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT,   L"EditAcct",         0x220000, 449 },
    { UI_CHAR_SELECT_CHILD_RENAME,         L"CharRename",       0x220002, 87533 },
};

// "StatusOverride": (text, status) in list order; the first is selected at creation.
struct StatusRow {
    TextId   text;
    uint32_t status;
};
// The row order differs from the status values: row 0 carries status 1 and row 3 carries status 0.
// PlayCharacter therefore reads the selected item's value and not its position.
const StatusRow s_statuses[] = { { 71971, 1 }, { 71968, 3 }, { 71969, 2 }, { 71970, 0 } };

// Copies the bytes because a message payload need not be aligned for a 32-bit read.
uint32_t ReadU32 (const void * at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// An empty name is what marks a free slot, so a record without a name must not enter the list as a
// character; BuildList drops those.
bool IsEmpty (const UiCharSelectEntry & entry) {
    return !entry.record.name[0];
}

void PlayClick () {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_CLICK, path);
    UiPlaySound(path, false);
}

// Slots of the account: the base 2 plus those unlocked, so an unlock count of 1 gives 3. The limit
// is compared before adding, so a huge unlock count cannot overflow the sum; it is logged and cut
// to UI_CHAR_SELECT_SLOTS_MAX.
unsigned SlotCountOf () {
    const unsigned extra = NetCliGetAccountUnlockCount(UNLOCK_SLOTS);
    if (extra > UI_CHAR_SELECT_SLOTS_MAX - BASE_SLOTS) {
        LogMsg(2, "Character slots: unlock count %u, %u slots shown", extra, UI_CHAR_SELECT_SLOTS_MAX);
        return UI_CHAR_SELECT_SLOTS_MAX;
    }
    return BASE_SLOTS + extra;
}

// The summary's name as a short UTF-8 text for the log.
void NameForLog (const wchar_t name[], char out[NET_NAME_CHARS * 4]) {
    // The name is first cut to NET_NAME_CHARS with its terminator. A character needs at most four
    // bytes in UTF-8, so the output buffer of four bytes for each holds the whole text. A null
    // name gives an empty text.
    wchar_t copy[NET_NAME_CHARS];
    StrCopy(copy, name ? name : L"", ARRSIZE(copy));
    StrToUtf8(out, copy, NET_NAME_CHARS * 4);
}

//===========================================================================
// The info panel's background: the art stretched over the panel, its top raised.
//===========================================================================
uint32_t InfoBackgroundProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Added as a further class on the info panel by ShowInfo. It draws only in the pass for its
    // own layer, and hands every message on, the render message included, so that the panel's
    // other classes still work.
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & (1u << INFO_BACKGROUND_LAYER)) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(FILE_INFO_BACKGROUND, path);
            FrameRectF rect = render.frame;
            // Moves only the top edge: a frame whose top is at 200 gets art reaching to 236, while
            // the other three edges stay on the panel.
            rect.y1 += INFO_BACKGROUND_RISE;
            FrameContentAddArt(hdr.frameId, rect, path, { 128, 128 }, { 0, 0, 128, 128 }, INFO_BACKGROUND_OP,
                INFO_BACKGROUND_FLAGS, INFO_BACKGROUND_LAYER, nullptr);
        }
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The list
//===========================================================================
// Stable insertion sort by a key of each entry (the lists hold a few dozen entries).
template <class Key>
void SortBy (TArray<UiCharSelectEntry> * list, Key key) {
    // Everything before i is already sorted. The key is computed again for each comparison, so a
    // costly key such as KindGroup, which unpacks a summary, is paid for many times; that is
    // bearable only for short lists.
    for (unsigned i = 1; i < list->Count(); ++i) {
        const UiCharSelectEntry entry = (*list)[i];
        const uint32_t k = key(entry);
        unsigned j = i;
        // The strict comparison stops at an equal key, which keeps equal entries in their earlier
        // order. Entries given in name order thus stay in name order within each key.
        for (; j > 0 && key((*list)[j - 1]) > k; --j)
            (*list)[j] = (*list)[j - 1];
        (*list)[j] = entry;
    }
}

// The same insertion sort with the names compared directly. BuildList runs it before empty slots
// are appended, so they do not sort ahead of the characters.
void SortByName (TArray<UiCharSelectEntry> * list) {
    for (unsigned i = 1; i < list->Count(); ++i) {
        const UiCharSelectEntry entry = (*list)[i];
        unsigned j = i;
        for (; j > 0 && StrCmp((*list)[j - 1].record.name, entry.record.name) > 0; --j)
            (*list)[j] = (*list)[j - 1];
        (*list)[j] = entry;
    }
}

// Mode 2's groups: readable PvP, readable role-playing, unreadable, empty.
uint32_t KindGroup (const UiCharSelectEntry & entry) {
    if (IsEmpty(entry))
        return 3;
    const NetCliCharacterInfo & record = entry.record;
    CCharSummary summary;
    uint32_t stale = 0;
    // The size is tested before Unpack runs, so a record claiming more than the summary buffer
    // holds is not unpacked. A summary that unpacks but is reported stale counts as unreadable
    // too.
    if (record.summaryBytes > NET_SUMMARY_BYTES || !summary.Unpack(record.summaryBytes, record.summary, &stale)
        || stale)
        return 2;
    return summary.m_isPvp ? 0 : 1;
}

} // namespace

// Gives each entry its slot from the stored preference. Byte i belongs to entry i, so the list
// must be in name order, the same order in which it was saved. On return every entry has a
// different slot below the list's count. False means that a stored byte was out of range or
// repeated; an order that is merely too short still gives true.
bool UiCharSelectLoadSlotOrder (TArray<UiCharSelectEntry> * list) {
    ASSERT(list);
    // The stored bytes: the string's characters two bytes each, low first, up to the
    // first zero byte.
    const wchar_t * stored = PrefGetString(PREF_SLOT_ORDER);
    TArray<uint8_t> bytes;
    for (const wchar_t * ch = stored; ch && *ch; ++ch) {
        const uint8_t low = (uint8_t)(*ch & 0xFF), high = (uint8_t)((*ch >> 8) & 0xFF);
        if (!low)
            break;
        bytes.Add(low);
        // With an odd number of slots the last character carries one slot in its low byte and 0 in
        // its high byte. The string 0x0102, 0x0003 reads as the bytes 2, 1, 3, which are the slots
        // 1, 0, 2.
        if (!high)
            break;
        bytes.Add(high);
    }
    const unsigned count = list->Count();
    // Bytes beyond the list are ignored; entries beyond the bytes stay at NONE and are served by
    // the last loop.
    const unsigned n = bytes.Count() < count ? bytes.Count() : count;
    TArray<uint8_t> taken;
    taken.SetCount(count);
    // SetCount is followed by an explicit clear because the marks are read before they are set; an
    // empty list has no memory to clear.
    if (count)
        memset(taken.Ptr(), 0, count);
    bool consistent = true;
    for (unsigned i = 0; i < count; ++i)
        (*list)[i].index = NONE;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned slot = (unsigned)bytes[i] - 1;     // never negative: bytes are not 0
        // The first entry to claim a slot gets it. With two entries and the bytes 2, 2, the first
        // takes slot 1, the second is refused and later gets the free slot 0, and the result is
        // false.
        if (slot < count && !taken[slot]) {
            (*list)[i].index = slot;
            taken[slot] = 1;
        }
        else
            consistent = false;
    }
    // Entries still without a slot take the free ones from the lowest up, in list order. The
    // cursor never has to go back, since every slot below it is taken.
    unsigned cursor = 0;
    for (unsigned i = 0; i < count; ++i) {
        if ((*list)[i].index != NONE)
            continue;
        while (cursor < count && taken[cursor])
            ++cursor;
        // Each entry holds at most one slot and there are as many slots as entries, so an entry
        // still without one proves that a slot is free.
        ASSERT(cursor < count);                           // as many slots as entries
        (*list)[i].index = cursor;
        taken[cursor++] = 1;
    }
    return consistent;
}

// Writes the slots in list order as bytes packed two to a character, the form
// UiCharSelectLoadSlotOrder reads. The list must still be in name order with its slots assigned,
// so it has to be saved before it is sorted by slot. Writing stops at the first empty slot, which
// is why empty slots must come last.
void UiCharSelectSaveSlotOrder (const TArray<UiCharSelectEntry> & list) {
    const unsigned count = list.Count();
    TArray<uint8_t> bytes;
    // Rounds up to an even size with at least two zero bytes at the end: 2 entries take 4 bytes
    // and 3 take 6. The pairing loop then never loses a last byte, and the order is always ended
    // by a zero.
    bytes.SetCount(count + 2 + (count & 1));
    memset(bytes.Ptr(), 0, bytes.Count());
    for (unsigned i = 0; i < count && !IsEmpty(list[i]); ++i) {
        // A byte holds slots 0..254. An account the server lists with more characters
        // keeps the order up to there; the rest take free slots when it is read.
        if (list[i].index >= SLOT_ORDER_SLOTS) {
            LogMsg(2, "Slot order: slot %u of character %u cannot be stored, the order ends there",
                list[i].index, i);
            break;
        }
        bytes[i] = (uint8_t)(list[i].index + 1);
    }
    TArray<wchar_t> text;
    // The first byte of a pair goes into the low half: slots 1 and 0 are the bytes 2 and 1 and
    // become the character 0x0102.
    for (unsigned i = 0; i + 1 < bytes.Count(); i += 2)
        text.Add((wchar_t)(bytes[i] | bytes[i + 1] << 8));
    text.Add(0);
    PrefSetString(PREF_SLOT_ORDER, text.Ptr());
}

// Expects the list as BuildList leaves it, in name order with the empty slots last. The name mode
// therefore has nothing to do, and the kind mode keeps names sorted within each group. Any other
// value, a bad preference included, uses the stored slot order. In the name and kind modes the
// entries' index stays unset.
void UiCharSelectSortList (TArray<UiCharSelectEntry> * list, uint32_t mode) {
    ASSERT(list);
    if (mode == UI_CHAR_SELECT_SORT_NAMES)
        return;
    if (mode == UI_CHAR_SELECT_SORT_KINDS) {
        SortBy(list, KindGroup);
        return;
    }
    // A damaged order has just been repaired in the list; saving the repair makes the next load
    // agree with what is shown. This must come before the sort, which destroys the name order that
    // saving relies on.
    if (!UiCharSelectLoadSlotOrder(list))
        UiCharSelectSaveSlotOrder(*list);
    SortBy(list, [] (const UiCharSelectEntry & entry) { return entry.index; });
}

namespace {

//===========================================================================
// The screen
//===========================================================================
class CUiCharSelect final : public UiCtlInstance {
public:
    void OnPaint (void * data) override;
    void OnCreate (void * data) override;
    // FrameEnable on the screen ends up here, so code that disables or enables the whole screen
    // need not set the buttons itself.
    void OnEnable (void *) override { UpdateButtons(); }
    void OnNetEvent (void * data) override;
    void OnChildNotify (void * data) override;
    void OnShow (void * data) override;

    uint32_t SelectedSlot () const { return m_selectedSlot; }
    uint32_t OfferValue () const { return m_offerValue; }
    void SelectCharacter (const wchar_t name[], bool notify);
    void Play ();
    void OnAccessChanged ();

private:
    // Gives 0 for a child that is absent or already being destroyed. The waiting dialogs depend on
    // this: one on its way out no longer counts as a request in progress.
    FrameId Child (uint32_t code) const {
        const FrameId child = FrameGetChild(m_frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    bool IsSelected () const { return m_selectedChar[0] != 0; }
    // Pointers passed as value mostly address locals of the caller, so the parent may use them
    // only during the call and must copy what it keeps.
    void Notify (uint32_t notifyId, uintptr_t value) const { FrameNotifyParent(m_frameId, notifyId, value, 0); }
    void Press (uint32_t code) const;
    uint32_t SelectorSlot () const;
    void SelectorSend (uint32_t msgId, const void * data) const;
    void CreateAccountHint ();
    void CreateTitle ();
    void UpdateSlotCount ();
    void BuildList (TArray<UiCharSelectEntry> * list);
    void Rebuild (uint32_t mode);
    void ShowInfo (const wchar_t name[]);
    void HideInfo ();
    void CheckRestriction ();
    void UpdateButtons ();
    void PlayCharacter (const wchar_t name[]);
    void OnCharacterDeleted (const wchar_t name[]);
    void OnRenamed (const UiPregameRename & rename);
    void OpenDialog (uint32_t code, FrameProc proc);
    void UpdateRenameButton ();

    // Characters in the list, without those being deleted and without empty slots. BuildList sets
    // it, and Create is enabled only while it is below m_slotCount.
    uint32_t m_charCount = 0;
    uint32_t m_flags = 0;
    uint32_t m_offerValue = 0;
    // Empty when nothing is selected. The dialogs opened by OpenDialog receive the address of this
    // buffer.
    wchar_t  m_selectedChar[NAME_CHARS] = {};
    // The slot last known to be selected, 0 if there was none. It is handed to character creation
    // when the selector reports no slot.
    uint32_t m_selectedSlot = 0;
    uint32_t m_slotCount = 0;
    uint32_t m_sortMode = 0;
};

void CUiCharSelect::Press (uint32_t code) const {
    if (const FrameId button = Child(code))
        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
}

// The selector must exist. The answer starts as NONE, so a selector that writes nothing reports no
// selection.
uint32_t CUiCharSelect::SelectorSlot () const {
    const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR);
    ASSERT(selector && "selector");
    uint32_t slot = NONE;
    FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &slot);
    return slot;
}

void CUiCharSelect::SelectorSend (uint32_t msgId, const void * data) const {
    if (const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, msgId, (void *)data, nullptr);
}

void CUiCharSelect::OnPaint (void * data) {
    const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
    if (render.layers & (1u << BOTTOM_BAR_LAYER))
        UiArtDrawBanner(m_frameId, render.width, BOTTOM_BAR_LAYER);
}

void CUiCharSelect::CreateTitle () {
    CtlTextCreateParam param = { TextFromId(TEXT_TITLE) };
    FrameCreate(m_frameId, STYLE_SCREEN_TITLE, UI_CHAR_SELECT_CHILD_TITLE, UiCtlTitleProc, &param, L"Title");
}

void CUiCharSelect::CreateAccountHint () {
    const TextId text = ActEdContentFallbackText(NetCliGetAccountType(),
        NetCliGetAccountUnlockCount(UNLOCK_TEXT_68) != 0, NetCliGetAccountUnlockCount(UNLOCK_TEXT_70) != 0);
    CtlTextCreateParam param = { TextFromId(text) };
    const FrameId hint = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_ACCT_RESTRICT, CtlTextProc, &param,
        L"TxtAcctRestrict");
    FrameAddClass(hint, UiCtlHintProc, HINT_WARNING);
    FrameSetLayer(hint, LAYER_ACCT_RESTRICT);
}

// Does nothing until OnCreate has made the label, which is why the label is created before the
// first Rebuild.
void CUiCharSelect::UpdateSlotCount () {
    if (const FrameId label = Child(UI_CHAR_SELECT_CHILD_SLOT_COUNT))
        CtlTextSetCodedText(label, TextEncode(TEXT_SLOT_COUNT, TEXT_PARAM_NUM_FIRST, m_slotCount,
            TEXT_PARAM_NUM_FIRST + 1, m_charCount, 0));
}

void CUiCharSelect::OnCreate (void *) {
    const FrameId frame = m_frameId;
    FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
    if (MissionCliGetCampaignMask() || MissionCliGetPvpCampaignMask())
        CreateTitle();
    else {
        m_flags |= FLAG_NO_ACCESS;
        CreateAccountHint();
    }

    for (const ButtonRow & row : s_buttons) {
        const CtlBtnCreateParam param = { TextFromId(row.text) };
        FrameCreate(frame, row.styles, row.code, UiCtlBtnProc, (void *)&param, row.name);
    }
    // The buttons must exist by now, for this also runs UpdateButtons, which shows and hides the
    // Play and Create pairs. Nothing is selected yet; Rebuild sets the states again once the list
    // is known.
    UpdateRenameButton();

    const FrameId status = FrameCreate(frame, 0, UI_CHAR_SELECT_CHILD_STATUS, UiCtlDropListProc, nullptr,
        L"StatusOverride");
    for (const StatusRow & row : s_statuses)
        CtlDropListAddItem(status, TextFromId(row.text), row.status);
    CtlDropListSelect(status, 0);

    // The offer is asked over a login-server connection already made; without one (no
    // login) there is no account to make an offer to.
    if (NetCliGetAccountTerritory() <= 3 && NetCliGetAuthState() == 0)
        NetCliRequestSlotInfo();

    const FrameId selector = FrameCreate(frame, 0, UI_CHAR_SELECT_CHILD_SELECTOR, UiCharSelectorProc, nullptr,
        L"Selector");
    FrameSetLayer(selector, LAYER_SELECTOR);
    const FrameId sort = FrameCreate(frame, STYLE_SORT, UI_CHAR_SELECT_CHILD_SORT, CharSelectSortProc, nullptr,
        L"Sort");
    FrameSetLayer(sort, LAYER_SORT);
    const FrameId slotCount = FrameCreate(frame, STYLE_SLOT_COUNT, UI_CHAR_SELECT_CHILD_SLOT_COUNT, CtlTextProc,
        nullptr, L"SlotCount");
    FrameSendMsg(slotCount, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)SLOT_COUNT_DRAW, nullptr);

    m_selectedChar[0] = 0;
    // Needs the selector and the slot count label created above: the list is sent to the one and
    // the counts to the other. The preference is passed unchecked, since an unknown mode falls
    // back to the slot order.
    Rebuild((uint32_t)PrefGetEnum(PREF_SORT_ORDER));
    FrameFade(frame, 0, 1, FADE_SECONDS, FADE_NEW);
    // An account that may play but has no character goes straight to creation, as if the button
    // had been clicked. The count is valid only after Rebuild.
    if (!m_charCount && !(m_flags & FLAG_NO_ACCESS))
        Press(UI_CHAR_SELECT_CHILD_CREATE);
    FrameSetName(frame, FORM_NAME);
    FrameSubscribeMsg(frame, UI_MSG_CAMPAIGN_MASKS_CHANGED);
    FrameSubscribeMsg(frame, UI_MSG_CHAR_SELECT_OFFER);
    FrameSubscribeMsg(frame, FRAME_MSG_POSTED_EVENT);
}

// The message data serves as the flag itself: null hides the selector, anything else shows it.
void CUiCharSelect::OnShow (void * data) {
    if (const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR))
        FrameShow(selector, data != nullptr);
}

//===========================================================================
// List and cards
//===========================================================================
void CUiCharSelect::BuildList (TArray<UiCharSelectEntry> * list) {
    NetCliCharacterInfo record;
    for (unsigned i = 0; NetCliGetCharacter(i, &record); ++i) {
        // A nonzero state marks a character being deleted. It takes no place in the list and is
        // not counted, so its slot is shown as free.
        if (record.state)
            continue;
        if (!record.name[0]) {
            LogMsg(2, "Character list: a record without a name dropped");
            continue;
        }
        list->Add({ NONE, record });
    }
    // Counted before the padding below, so empty slots are not included. An entry the caller put
    // into the list beforehand is counted too; OnCharacterDeleted relies on that and takes it off
    // again.
    m_charCount = list->Count();
    m_slotCount = SlotCountOf();
    UpdateSlotCount();
    SortByName(list);
    // Two characters and three slots give one empty entry. An account with more characters than
    // slots gets no padding, and all its characters stay in the list.
    while (list->Count() < m_slotCount)
        list->Add({ NONE, NetCliCharacterInfo {} });
}

// Replaces the whole list in the given mode and then restores the selection by name, because
// positions may have changed. The parent and the selector are cleared and then filled in the same
// order, so that a position means the same entry in both.
void CUiCharSelect::Rebuild (uint32_t mode) {
    m_sortMode = mode;
    TArray<UiCharSelectEntry> list(LIST_GROWTH);
    BuildList(&list);
    UiCharSelectSortList(&list, mode);

    Notify(UI_PREGAME_SELECT_CLEAR, 0);
    SelectorSend(UI_CHAR_SELECTOR_MSG_CLEAR, nullptr);
    for (unsigned i = 0; i < list.Count(); ++i) {
        const UiCharSelectEntry & entry = list[i];
        if (IsEmpty(entry)) {
            const UiPregameSlotAdd add = { nullptr, nullptr };
            Notify(UI_PREGAME_SELECT_ADD_SLOT, (uintptr_t)&add);
            const UiCharSelectorAdd card = { nullptr, nullptr };
            SelectorSend(UI_CHAR_SELECTOR_MSG_ADD, &card);
            continue;
        }
        // The scene and the card share the model and keep their own references.
        CUiCharModel * model = new CUiCharModel;
        // Holds the model while both receivers take their references; without it, the first
        // receiver to let go could delete the model before the second sees it. The Release below
        // gives up this function's share.
        model->AddRef();
        const UiPregameSlotAdd add = { &entry.record, model };
        Notify(UI_PREGAME_SELECT_ADD_SLOT, (uintptr_t)&add);
        const UiCharSelectorAdd card = { &entry.record, model };
        SelectorSend(UI_CHAR_SELECTOR_MSG_ADD, &card);
        model->Release();
    }

    // A name still selected is selected again, which also refreshes the info panel and the buttons
    // for the new data.
    if (IsSelected())
        SelectCharacter(m_selectedChar, true);
    else {
        // The account's current character (none: an all-zero record), unless it is being
        // deleted.
        NetCliCharacterInfo current;
        NetCliFindCharacter(nullptr, &current);
        SelectCharacter(current.state ? nullptr : current.name, true);
    }
    const uint32_t slot = SelectorSlot();
    // Creation needs a usable slot, so a missing selection is remembered as slot 0.
    m_selectedSlot = slot == NONE ? 0 : slot;
}

//===========================================================================
// Selection, info panel and buttons
//===========================================================================
void CUiCharSelect::SelectCharacter (const wchar_t name[], bool notify) {
    // The selector and the shell keep the name: copy it before either hears of it.
    wchar_t copy[NAME_CHARS];
    // Rebuild passes m_selectedChar itself as the name, so a direct copy would read and write the
    // same buffer. A null or empty name clears the selection.
    StrCopy(copy, name ? name : L"", ARRSIZE(copy));
    StrCopy(m_selectedChar, copy, ARRSIZE(m_selectedChar));
    if (IsSelected())
        ShowInfo(m_selectedChar);
    else {
        HideInfo();
        m_flags &= ~FLAG_RESTRICTED;
    }
    UpdateButtons();
    const wchar_t * selected = IsSelected() ? m_selectedChar : nullptr;
    // The messages UI_CHAR_SELECT_MSG_PLAY and UI_CHAR_SELECT_MSG_SELECT pass false and send the
    // parent no UI_PREGAME_SELECT_SHOW; a pick in the selector and a Rebuild pass true. The
    // selector is told in either case.
    if (notify)
        Notify(UI_PREGAME_SELECT_SHOW, (uintptr_t)selected);
    SelectorSend(UI_CHAR_SELECTOR_MSG_SELECT, selected);
}

// Reuses the panel if there is one and otherwise creates it with the name as its create param.
// FADE_NEW goes only with a panel made here.
void CUiCharSelect::ShowInfo (const wchar_t name[]) {
    FrameId info = Child(UI_CHAR_SELECT_CHILD_INFO);
    const bool created = !info;
    if (info)
        FrameSendMsg(info, UI_CHAR_INFO_MSG_SHOW, (void *)name, nullptr);
    else {
        info = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_INFO, UiCharInfoProc, (void *)name, L"Info");
        FrameSetName(m_frameId, FORM_NAME);
        FrameAddClass(info, InfoBackgroundProc, 0);
        FrameSetLayer(info, LAYER_PANEL);
    }
    FrameFade(info, 0, 1, FADE_SECONDS, created ? FADE_NEW : 0);
    // Must come after the panel has been given the name, since the check asks the panel for the
    // character's data.
    CheckRestriction();
}

void CUiCharSelect::HideInfo () {
    // The restriction hint speaks of the character in the panel, so the two fade out together.
    for (uint32_t code : { UI_CHAR_SELECT_CHILD_INFO, UI_CHAR_SELECT_CHILD_CHAR_RESTRICT })
        if (const FrameId child = Child(code))
            FrameFade(child, 1, 0, FADE_SECONDS, 0);
}

// Compares the chapter the character needs with the account's campaign masks and puts the outcome
// into FLAG_RESTRICTED and the hint. The data comes from the info panel, which must exist. If the
// panel has no valid summary, nothing is known against the character: the flag is cleared and the
// hint fades out.
void CUiCharSelect::CheckRestriction () {
    const FrameId info = Child(UI_CHAR_SELECT_CHILD_INFO);
    ASSERT(info && "info");
    uint32_t valid = 0;
    FrameSendMsg(info, UI_CHAR_INFO_MSG_GET_SUMMARY_VALID, nullptr, &valid);
    const CodedString * text = nullptr;
    if (valid) {
        uint32_t isPvp = 0, chapter = 0, profession = PROFESSION_NONE;
        FrameSendMsg(info, UI_CHAR_INFO_MSG_GET_PVP, nullptr, &isPvp);
        FrameSendMsg(info, UI_CHAR_INFO_MSG_GET_CHAPTER, nullptr, &chapter);
        FrameSendMsg(info, UI_CHAR_INFO_MSG_GET_PROF_PRIMARY, nullptr, &profession);
        // A summary's profession has four bits: past the table it counts as none.
        if (isPvp && profession < PROFESSION_NONE)
            chapter = ConstCharGetProfessionChapter(profession);
        // PvP and role-playing characters have separate masks. For a PvP character the chapter
        // checked is that of its primary profession, provided the profession is in the table.
        const uint32_t mask = isPvp ? MissionCliGetPvpCampaignMask() : MissionCliGetCampaignMask();
        // Bit n of the mask stands for chapter n. With mask 6 (binary 110) chapter 2 passes, as 6
        // and 4 share a bit, while chapter 3 does not, as 6 and 8 share none. The test against 32
        // comes first because shifting a 32-bit value that far is undefined.
        if (chapter >= 32 || !(mask & 1u << chapter)) {
            if (chapter >= CONST_CHAPTERS)
                text = TextFromId(TEXT_RESTRICT_LATER);
            else if (chapter == 0)
                text = TextFromId(TEXT_RESTRICT_PVP);
            else
                text = TextEncode(TEXT_RESTRICT_CHAPTER, TEXT_PARAM_CODED_FIRST,
                    TextFromId(ConstChapterGetMessageText(chapter)), 0);
        }
    }
    if (text)
        m_flags |= FLAG_RESTRICTED;
    else
        m_flags &= ~FLAG_RESTRICTED;
    // Without access the account's own hint is on the screen, and the character's hint is neither
    // shown nor changed. The flag above is kept up to date all the same.
    if (m_flags & FLAG_NO_ACCESS)
        return;
    FrameId hint = Child(UI_CHAR_SELECT_CHILD_CHAR_RESTRICT);
    if (!text) {
        if (hint)
            FrameFade(hint, 1, 0, FADE_SECONDS, 0);
        return;
    }
    const bool created = !hint;
    if (!hint) {
        CtlTextCreateParam param = { text };
        hint = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_CHAR_RESTRICT, CtlTextProc, &param, L"TxtCharRestrict");
        FrameSetName(m_frameId, FORM_NAME);
        FrameAddClass(hint, UiCtlHintProc, HINT_WARNING);
        FrameSetLayer(hint, LAYER_PANEL);
    }
    else
        CtlTextSetCodedText(hint, text);
    FrameFade(hint, 0, 1, FADE_SECONDS, created ? FADE_NEW : 0);
}

// Paid renames are offered only while some are left: the button shows then, and works
// with the other buttons that act on the selected character.
void CUiCharSelect::UpdateRenameButton () {
    // The button is hidden by its opacity and not by FrameShow, so UpdateButtons must also disable
    // it; its rule asks for the paid renames again.
    if (const FrameId rename = Child(UI_CHAR_SELECT_CHILD_RENAME))
        FrameSetOpacity(rename, UiCharPaidRenamesLeft() ? 1.0f : 0.0f);
    UpdateButtons();
}

// Sets visibility and enabling afresh from the current state, so it can be called at any time once
// the buttons exist. Call it after any change to the selection, the counts, the access flag or the
// screen's enabled state.
void CUiCharSelect::UpdateButtons () {
    const bool enabled = FrameIsEnabled(m_frameId), mayPlay = !(m_flags & FLAG_NO_ACCESS), selected = IsSelected();
    FrameShow(Child(UI_CHAR_SELECT_CHILD_CREATE), selected);
    FrameShow(Child(UI_CHAR_SELECT_CHILD_PLAY), selected);
    FrameShow(Child(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR), !selected);
    FrameShow(Child(UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR), !selected);
    // With 3 slots, creation is possible at 2 characters and no longer at 3. An account with more
    // characters than slots fails the test as well.
    const bool create = mayPlay && enabled && m_charCount < m_slotCount;
    const bool manage = enabled && m_charCount && selected;
    // Play asserts that a character is selected, so it needs a selection here. The Play button
    // shown without one is thereby always disabled.
    const bool play = mayPlay && enabled && selected;
    // Each rule picks the conditions it needs from the four. The lambdas capture nothing, which
    // lets them convert to plain function pointers, so the table is built once and shared.
    static const struct { uint32_t code; bool (* on) (bool create, bool manage, bool play, bool enabled); } s_rules[] = {
        { UI_CHAR_SELECT_CHILD_CREATE,         [] (bool c, bool, bool, bool) { return c; } },
        { UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR, [] (bool c, bool, bool, bool) { return c; } },
        { UI_CHAR_SELECT_CHILD_DELETE,         [] (bool, bool m, bool, bool) { return m; } },
        { UI_CHAR_SELECT_CHILD_RENAME,         [] (bool, bool m, bool, bool) { return m && UiCharPaidRenamesLeft(); } },
        { UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT,   [] (bool, bool, bool, bool e) { return e; } },
        { UI_CHAR_SELECT_CHILD_LOGOUT,         [] (bool, bool, bool, bool e) { return e; } },
        { UI_CHAR_SELECT_CHILD_PLAY,           [] (bool, bool, bool p, bool) { return p; } },
        { UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR,   [] (bool, bool, bool p, bool) { return p; } },
        { UI_CHAR_SELECT_CHILD_STATUS,         [] (bool, bool, bool p, bool) { return p; } },
    };
    for (const auto & rule : s_rules)
        if (const FrameId child = Child(rule.code))
            FrameEnable(child, rule.on(create, manage, play, enabled));
}

//===========================================================================
// Playing
//===========================================================================
void CUiCharSelect::Play () {
    ASSERT(IsSelected() && "m_selectedChar[0]");
    NetCliCharacterInfo record;
    NetCliFindCharacter(m_selectedChar, &record);
    if (record.value == PLAY_BLOCK_RENAME) {
        OpenDialog(UI_CHAR_SELECT_CHILD_RENAME_DIALOG, CharRenameDlgProc);
        return;
    }
    // The error child is reused for each message, so an earlier one is removed before the new one
    // takes its code.
    if (record.value) {
        UiDestroyChild(m_frameId, UI_CHAR_SELECT_CHILD_ERROR);
        UiErrorShowCode(m_frameId, UI_CHAR_SELECT_CHILD_ERROR, record.value);
        return;
    }
    NetCliCharacterInfo current;
    NetCliFindCharacter(nullptr, &current);
    if (current.name[0] && !StrCmp(current.name, m_selectedChar)) {
        PlayCharacter(m_selectedChar);
        return;
    }
    FrameEnable(m_frameId, false);
    UiDestroyChild(m_frameId, UI_CHAR_SELECT_CHILD_WAIT_SELECT);
    // This child is also the mark of a pending selection: without it, OnNetEvent would ignore the
    // result and the screen would stay disabled. It is therefore created before the request is
    // sent.
    FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_WAIT_SELECT, DlgNetCancelProc, nullptr, nullptr);
    UiMsgGameEntered entered = { 0, 0 };
    FrameBroadcastMsg(UI_MSG_GAME_ENTERED, &entered, nullptr);
    // Requests that the selected character become the current one. The answer comes as
    // NET_RESULT_CHARACTER_CREATED, the same result that a new character produces.
    NetCliCreateCharacter(m_selectedChar);
}

// A dialog about the selected character, with the address of its name as create param.
void CUiCharSelect::OpenDialog (uint32_t code, FrameProc proc) {
    ASSERT(IsSelected() && "m_selectedChar[0]");
    UiDestroyChild(m_frameId, code);
    // Passes the address of the member and not of a copy, so the buffer lives as long as the
    // screen, but its content changes with the selection and in OnRenamed.
    const FrameId dialog = FrameCreate(m_frameId, STYLE_DIALOG, code, proc, (void *)m_selectedChar, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
}

void CUiCharSelect::OnRenamed (const UiPregameRename & rename) {
    // The names belong to the dialog that sent them. The local copies stay usable through the
    // calls below even if the dialog goes away meanwhile.
    UiPregameRename names = {};
    StrCopy(names.oldName, rename.oldName, ARRSIZE(names.oldName));
    StrCopy(names.newName, rename.newName, ARRSIZE(names.newName));
    HideInfo();
    // The panel looks its character up by name, so it must be given the new one. The list is not
    // rebuilt here: the card is renamed in place, and sorting waits for the next Rebuild.
    ShowInfo(names.newName);
    StrCopy(m_selectedChar, names.newName, ARRSIZE(m_selectedChar));
    const FrameId frame = m_frameId;
    Notify(UI_PREGAME_SELECT_RENAME, (uintptr_t)&names);
    // The parent may destroy this screen while it handles the notification. The frame id was
    // copied to a local beforehand because the object, and m_frameId with it, may then no longer
    // be read.
    if (!FrameIsValid(frame) || FrameIsDestroying(frame))
        return;
    const UiCharSelectorRename card = { names.oldName, names.newName };
    SelectorSend(UI_CHAR_SELECTOR_MSG_RENAME, &card);
}

// Looks the record up afresh, since the character may have gone or been marked for deletion while
// the server was asked. Only a listed record of exactly this name and with state 0 is played;
// otherwise the attempt is logged and dropped.
void CUiCharSelect::PlayCharacter (const wchar_t name[]) {
    NetCliCharacterInfo record;
    NetCliFindCharacter(name, &record);
    if (!record.name[0] || StrCmp(record.name, name) || record.state) {
        char text[NET_NAME_CHARS * 4];
        NameForLog(name, text);
        LogMsg(2, "Character '%s' is not listed: not played", text);
        return;
    }
    UiCharSelectPlay request = {};
    const FrameId status = Child(UI_CHAR_SELECT_CHILD_STATUS);
    const uint32_t statusValue = CtlDropListGetValue(status, CtlDropListGetSelection(status));
    ASSERT(statusValue < UI_CHAR_SELECT_STATUSES && "status < FRIEND_STATUSES");
    memcpy(request.characterId, record.characterId, sizeof(request.characterId));
    StrCopy(request.name, record.name, ARRSIZE(request.name));
    // A size beyond the buffer is sent as 0, an empty summary, so the copy below stays within both
    // buffers.
    request.summaryBytes = record.summaryBytes <= NET_SUMMARY_BYTES ? record.summaryBytes : 0;
    memcpy(request.summary, record.summary, request.summaryBytes);
    request.status = statusValue;
    Notify(UI_PREGAME_SELECT_PLAY, (uintptr_t)&request);
}

//===========================================================================
// Deletion and the account
//===========================================================================
void CUiCharSelect::OnCharacterDeleted (const wchar_t name[]) {
    char text[NET_NAME_CHARS * 4];
    NameForLog(name, text);
    NetCliCharacterInfo record;
    NetCliFindCharacter(name, &record);
    if (!m_charCount || !record.name[0]) {
        LogMsg(2, "Deletion of '%s', which is not listed: dropped", text);
        return;
    }
    const FrameId frame = m_frameId;
    wchar_t deleted[NET_NAME_CHARS];
    StrCopy(deleted, name, ARRSIZE(deleted));
    Notify(UI_PREGAME_SELECT_REMOVE, (uintptr_t)deleted);
    if (!FrameIsValid(frame) || FrameIsDestroying(frame))
        return;
    SelectorSend(UI_CHAR_SELECTOR_MSG_REMOVE, deleted);
    if (!FrameIsValid(frame) || FrameIsDestroying(frame))
        return;
    m_selectedChar[0] = 0;
    UpdateButtons();
    HideInfo();

    // The deleted name keeps its place in name order while the others take their slots.
    TArray<UiCharSelectEntry> list(LIST_GROWTH);
    // The stored order assigns bytes by position among the sorted names, so the deleted name must
    // be present while it is read. Take A, B, C with the bytes 3, 1, 2: without B, C would read
    // B's byte and move to slot 0. With B put back, C gets slot 1, and 3, 2 is saved.
    UiCharSelectEntry * first = list.New();
    *first = { NONE, NetCliCharacterInfo {} };
    StrCopy(first->record.name, deleted, ARRSIZE(first->record.name));
    BuildList(&list);
    UiCharSelectLoadSlotOrder(&list);
    for (unsigned i = 0; i < list.Count(); ++i) {
        if (!StrCmp(list[i].record.name, deleted)) {
            list.RemoveAt(i);
            break;
        }
    }
    // The list is still in name order, as saving requires; the deleted character's slot is now
    // simply unused and goes to an empty entry on the next load.
    UiCharSelectSaveSlotOrder(list);
    // BuildList counted the entry put in for the deleted name, so it is taken off before the count
    // is tested.
    --m_charCount;
    // With the last character gone, the selection is cleared and the parent is asked to go to
    // character creation. It may destroy this screen in doing so, hence the test before Rebuild.
    if (!m_charCount) {
        SelectCharacter(nullptr, false);
        Notify(UI_PREGAME_SELECT_NEW_CHAR, 0);
        if (!FrameIsValid(frame) || FrameIsDestroying(frame))
            return;
    }
    Rebuild(m_sortMode);
}

// Applies a change of the account's access or unlocks without rebuilding the list, so the
// selection and the cards stay. Both the title and the hint are destroyed first, because either
// may be present and only one may remain.
void CUiCharSelect::OnAccessChanged () {
    UiDestroyChild(m_frameId, UI_CHAR_SELECT_CHILD_TITLE);
    UiDestroyChild(m_frameId, UI_CHAR_SELECT_CHILD_ACCT_RESTRICT);
    if (NetCliGetAccountAccess(0)) {
        m_flags &= ~FLAG_NO_ACCESS;
        CreateTitle();
    }
    else {
        m_flags |= FLAG_NO_ACCESS;
        CreateAccountHint();
    }
    FrameSetName(m_frameId, FORM_NAME);
    const unsigned slots = SlotCountOf();
    // Adds just the new slots at the end, to the parent and the selector alike: going from 2 to 4
    // adds two empty cards to each.
    for (unsigned i = m_slotCount; i < slots; ++i) {
        const UiPregameSlotAdd add = { nullptr, nullptr };
        Notify(UI_PREGAME_SELECT_ADD_SLOT, (uintptr_t)&add);
        const UiCharSelectorAdd card = { nullptr, nullptr };
        SelectorSend(UI_CHAR_SELECTOR_MSG_ADD, &card);
    }
    UpdateRenameButton();
    m_slotCount = slots;
    UpdateSlotCount();
    // UpdateRenameButton ran this already, but with the old slot count; Create may become possible
    // only with the new one.
    UpdateButtons();
}

//===========================================================================
// Notifications and results
//===========================================================================
void CUiCharSelect::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    const uint32_t code = notify.childCode, id = notify.notifyId;
    if (id == FRAME_NOTIFY_EX && code)
        PlayClick();
    switch (code) {
        case UI_CHAR_SELECT_CHILD_ACCT_RESTRICT:
            if (id == 11)
                Notify(UI_PREGAME_SELECT_TO_LOGIN, 0);
            return;
        case UI_CHAR_SELECT_CHILD_DELETE_DIALOG:
        case UI_CHAR_SELECT_CHILD_PAID_RENAME_DIALOG:
        case UI_CHAR_SELECT_CHILD_RENAME_DIALOG:
            if (code == UI_CHAR_SELECT_CHILD_DELETE_DIALOG && id == UI_CHAR_DELETE_NOTIFY_CONFIRMED && notify.value1) {
                // The name lies in memory owned by the dialog, so it is copied before the steps
                // below can affect it.
                wchar_t name[NET_NAME_CHARS];
                StrCopy(name, (const wchar_t *)notify.value1, ARRSIZE(name));
                FrameEnable(m_frameId, false);
                UiDestroyChild(m_frameId, UI_CHAR_SELECT_CHILD_WAIT_DELETE);
                // Must exist before the delete dialog is destroyed: the branch for
                // FRAME_NOTIFY_DESTROYING looks for it and leaves the screen disabled until the
                // server has answered.
                FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_WAIT_DELETE, DlgNetCancelProc, nullptr, nullptr);
                NetCliDeleteCharacter(name);
            }
            else if (code != UI_CHAR_SELECT_CHILD_DELETE_DIALOG && id == UI_CHAR_RENAME_NOTIFY_DONE && notify.value1)
                OnRenamed(*(const UiPregameRename *)notify.value1);
            else if (id == FRAME_NOTIFY_CREATED)
                FrameEnable(m_frameId, false);
            else if (id == FRAME_NOTIFY_DESTROYING) {
                // A confirmed deletion goes on waiting for the server after its dialog.
                if (!Child(UI_CHAR_SELECT_CHILD_WAIT_DELETE))
                    FrameEnable(m_frameId, true);
                UpdateRenameButton();       // a paid rename is counted as its dialog goes
            }
            return;
        case UI_CHAR_SELECT_CHILD_WAIT_DELETE:
            if (id == DLG_NET_CANCEL_NOTIFY_CANCEL)
                NetCliCancel(CANCEL_DELETE);
            return;
        case UI_CHAR_SELECT_CHILD_WAIT_SELECT:
            if (id == DLG_NET_CANCEL_NOTIFY_CANCEL)
                NetCliCancel(CANCEL_SELECT);
            return;
        case UI_CHAR_SELECT_CHILD_SELECTOR:
            if (id == UI_CHAR_SELECTOR_NOTIFY_SELECTED && notify.value1) {
                const UiCharSelectorNotify picked = *(const UiCharSelectorNotify *)notify.value1;
                SelectCharacter(picked.name, true);
                m_selectedSlot = picked.index == NONE ? 0 : picked.index;
                // Activating a card acts as a click on the matching button: Play for a character,
                // Create for an empty slot, which has a null name.
                if (picked.activate)
                    Press(picked.name ? UI_CHAR_SELECT_CHILD_PLAY : UI_CHAR_SELECT_CHILD_CREATE);
            }
            return;
        case UI_CHAR_SELECT_CHILD_SORT:
            // The range test keeps an unknown mode out of the stored preference.
            if (id == FRAME_NOTIFY_EX && notify.value1 < UI_CHAR_SELECT_SORT_MODES) {
                PrefSetEnum(PREF_SORT_ORDER, (int32_t)notify.value1);
                Rebuild((uint32_t)notify.value1);
            }
            return;
        default:
            break;
    }
    if (id != FRAME_NOTIFY_EX)
        return;
    switch (code) {
        case UI_CHAR_SELECT_CHILD_LOGOUT:
            Notify(UI_PREGAME_SELECT_TO_LOGIN, 0);
            break;
        case UI_CHAR_SELECT_CHILD_PLAY:
        case UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR:
            Play();
            break;
        case UI_CHAR_SELECT_CHILD_PURCHASE:
            UiOpenUrl(URL_PURCHASE);
            break;
        case UI_CHAR_SELECT_CHILD_CREATE:
        case UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR: {
            const uint32_t slot = SelectorSlot();
            // Creation gets the slot selected now or, if the selector has none, the last one
            // known.
            Notify(UI_PREGAME_SELECT_NEW_CHAR, slot == NONE ? m_selectedSlot : slot);
            m_selectedChar[0] = 0;
            break;
        }
        case UI_CHAR_SELECT_CHILD_DELETE:
            OpenDialog(UI_CHAR_SELECT_CHILD_DELETE_DIALOG, CharDeleteDlgProc);
            break;
        case UI_CHAR_SELECT_CHILD_RENAME:
            // The buttons reflect the state at their last update, so both conditions are tested
            // again before the dialog, which needs a selected name, is opened.
            if (IsSelected() && UiCharPaidRenamesLeft())
                OpenDialog(UI_CHAR_SELECT_CHILD_PAID_RENAME_DIALOG, CharPaidRenameDlgProc);
            break;
        case UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT:
            Notify(UI_PREGAME_SELECT_ACCOUNT_EDIT, 0);
            break;
        default:
            break;
    }
}

void CUiCharSelect::OnNetEvent (void * data) {
    const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
    if (posted.key != 0)
        return;
    switch (posted.code) {
        case NET_RESULT_ACCOUNT_CHANGED:
        case NET_RESULT_UNLOCKS:
            OnAccessChanged();
            break;

        case NET_RESULT_CHARACTER_DELETED: {
            NetCliCharacterName result;
            // This result has a fixed form, so any other size is dropped before the payload is
            // copied.
            if (!posted.payload || posted.bytes != sizeof(result)) {
                LogMsg(2, "Deletion result of %u bytes: dropped", posted.bytes);
                break;
            }
            // The waiting dialog shows that this screen asked for a deletion; a result that comes
            // without one must not remove a character here.
            if (!Child(UI_CHAR_SELECT_CHILD_WAIT_DELETE)) {
                LogMsg(2, "Deletion result without a deletion: dropped");
                break;
            }
            memcpy(&result, posted.payload, sizeof(result));
            // Ends the name by force, so that a payload without a terminator cannot make the
            // string functions run past the buffer.
            result.name[NET_NAME_CHARS - 1] = 0;
            UiDestroyChild(m_frameId, UI_CHAR_SELECT_CHILD_WAIT_DELETE);
            FrameEnable(m_frameId, true);
            // Three outcomes: success removes the character, a cancelled request passes silently,
            // and any other error is shown. The screen has been enabled again in all three.
            if (result.error == 0)
                OnCharacterDeleted(result.name);
            else if (result.error != NET_ERROR_CANCELLED)
                UiErrorShow(m_frameId, UI_CHAR_SELECT_CHILD_ERROR, posted.code, posted.payload, posted.bytes);
            break;
        }

        case NET_RESULT_CHARACTER_CREATED: {
            // Only the leading error code is read here, so a longer payload is accepted;
            // UiErrorShow receives the whole of it.
            if (!posted.payload || posted.bytes < sizeof(uint32_t)) {
                LogMsg(2, "Selection result of %u bytes: dropped", posted.bytes);
                break;
            }
            // Character creation makes its new character current too; only a selection
            // this screen asked for plays.
            if (!Child(UI_CHAR_SELECT_CHILD_WAIT_SELECT))
                break;
            UiDestroyChild(m_frameId, UI_CHAR_SELECT_CHILD_WAIT_SELECT);
            FrameEnable(m_frameId, true);
            const uint32_t error = ReadU32(posted.payload);
            if (error == 0) {
                // The selection may have been cleared while the server was asked; there is then
                // nothing to play.
                if (IsSelected())
                    PlayCharacter(m_selectedChar);
            }
            else if (error != NET_ERROR_CANCELLED)
                UiErrorShow(m_frameId, UI_CHAR_SELECT_CHILD_ERROR, posted.code, posted.payload, posted.bytes);
            break;
        }

        case NET_RESULT_CHARACTER_PLAYED:
            Rebuild(m_sortMode);
            break;

        case NET_RESULT_SLOT_INFO:
            // The payload starts with two 32-bit words, the error and then the value. The words 0,
            // 5 give an offer of 5.
            if (!posted.payload || posted.bytes < 2 * sizeof(uint32_t)) {
                LogMsg(2, "Purchase offer of %u bytes: dropped", posted.bytes);
                break;
            }
            // Only an offer the server made gets a panel: its value means nothing with an error.
            if (const uint32_t error = ReadU32(posted.payload)) {
                LogMsg(2, "Purchase offer refused with error %u: no panel", error);
                break;
            }
            m_offerValue = ReadU32((const uint8_t *)posted.payload + sizeof(uint32_t));
            // A later offer replaces the panel of an earlier one. The value is also kept in
            // m_offerValue, from which UI_MSG_CHAR_SELECT_OFFER is answered.
            UiDestroyChild(m_frameId, UI_CHAR_SELECT_CHILD_PURCHASE);
            if (const FrameId panel = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_PURCHASE, CharPurchasePanelProc,
                    nullptr, L"Purchase"))
                FrameSendMsg(panel, UI_CHAR_PURCHASE_MSG_SET_VALUE, (void *)(uintptr_t)m_offerValue, nullptr);
            FrameSetName(m_frameId, FORM_NAME);
            break;

        default:
            break;
    }
}

//===========================================================================
// The class's messages
//===========================================================================
bool CharSelectPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    *answer = 0;
    // Returns true for the messages answered here, with 0 as the answer value; results go through
    // the result pointer instead. False leaves the message to the common handling of
    // UiCtlInstanceProc.
    switch (hdr.msgId) {
        case UI_CHAR_SELECT_MSG_SELECTED:
            ASSERT(result);
            *(uint32_t *)result = ((CUiCharSelect *)UiCtlInstanceGet(hdr))->SelectedSlot();
            return true;
        case UI_CHAR_SELECT_MSG_PLAY: {
            CUiCharSelect * select = (CUiCharSelect *)UiCtlInstanceGet(hdr);
            // Play works on the selection and asserts that there is one, so the name must be
            // selected first and must not be null or empty.
            select->SelectCharacter((const wchar_t *)data, false);
            select->Play();
            return true;
        }
        case UI_CHAR_SELECT_MSG_SELECT:
            ((CUiCharSelect *)UiCtlInstanceGet(hdr))->SelectCharacter((const wchar_t *)data, false);
            return true;
        case UI_MSG_CAMPAIGN_MASKS_CHANGED:
            ((CUiCharSelect *)UiCtlInstanceGet(hdr))->OnAccessChanged();
            return true;
        case UI_MSG_CHAR_SELECT_OFFER:
            // The result must have room for three 32-bit words; the offer's value goes into the
            // middle one, and it is 0 until an offer has arrived.
            if (result) {
                uint32_t * words = (uint32_t *)result;
                words[0] = 0;
                words[1] = ((CUiCharSelect *)UiCtlInstanceGet(hdr))->OfferValue();
                words[2] = 0;
            }
            return true;
        default:
            return false;
    }
}

//===========================================================================
// The sort chooser
//===========================================================================
class CCharSelectSort final : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId list = FrameCreate(m_frameId, STYLE_SORT, SORT_CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
        for (unsigned mode = 0; mode < UI_CHAR_SELECT_SORT_MODES; ++mode)
            CtlDropListAddItem(list, TextFromId(s_sortTexts[mode]), mode);
        const int32_t mode = PrefGetEnum(PREF_SORT_ORDER);
        // A negative preference becomes a huge unsigned value and fails the same test as one too
        // large; the first item is then selected.
        CtlDropListSelect(list, (uint32_t)mode < UI_CHAR_SELECT_SORT_MODES ? (uint32_t)mode : 0);
        CtlTextCreateParam label = { TextFromId(TEXT_SORT_LABEL) };
        const FrameId text = FrameCreate(m_frameId, STYLE_SORT_LABEL, SORT_CHILD_LABEL, CtlTextProc, &label, nullptr);
        FrameSetTextStyle(text, SORT_LABEL_TEXT_STYLE);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Passes the list's notifications on under this frame's own code, so the screen receives a
        // choice from UI_CHAR_SELECT_CHILD_SORT. Lower notification ids, such as those for
        // creation and destruction, stay here.
        if (notify.childCode == SORT_CHILD_LIST && notify.notifyId >= FRAME_NOTIFY_EX)
            FrameNotifyParent(m_frameId, notify.notifyId, notify.value1, notify.value2);
    }
    void OnLayout (void *) override {
        FrameSizeF size;
        FrameGetSize(m_frameId, &size);
        Steps(size.w, size.h, nullptr);
    }
    // Runs the same steps as OnLayout but adds up the space needed instead of placing the
    // children, so a change to Steps affects both alike.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        Steps(measure.width, measure.height, measure.answer);
    }

private:
    // Places (measure null) or measures: the label, half a text line, the list.
    void Steps (float width, float height, FrameSizeF * measure) const {
        // The margins are the space still free. Each step takes its part from them, so the label
        // must come before the list, which gets what is left.
        FrameRectF margins = { 0, 0, width, height };
        FrameSizeF occupied = { 0, 0 };
        const FrameId label = FrameGetChild(m_frameId, SORT_CHILD_LABEL);
        const FrameId list = FrameGetChild(m_frameId, SORT_CHILD_LIST);
        // A text height of 16 gives a gap of 8. Without a label there is no gap, and the list
        // starts at the edge.
        const float gap = label ? FrameGetTextHeight(label) / 2 : 0;
        // Measuring places both children as the list is placed.
        auto step = [&] (FrameId child, uint32_t place) {
            if (!child)
                return;
            if (measure)
                FrameMarginsMeasure(child, SORT_LIST_PLACE, &margins, &occupied, nullptr);
            else
                FrameSetMargins(child, place, &margins, nullptr);
        };
        step(label, SORT_LABEL_PLACE);
        if (measure)
            FrameMarginsAdjust(gap, FRAME_MARGINS_LEFT, &margins, &occupied);
        else
            FrameMarginsInset(gap, FRAME_MARGINS_LEFT, &margins);
        step(list, SORT_LIST_PLACE);
        if (measure)
            *measure = occupied;
    }
};

} // namespace

// CharSelectPre is given as the hook for the messages that belong to this class alone; the sort
// chooser below has none and needs no hook.
uint32_t UiCharSelectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUiCharSelect, CharSelectPre>(hdr, data, result);
}

uint32_t CharSelectSortProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCharSelectSort>(hdr, data, result);
}
