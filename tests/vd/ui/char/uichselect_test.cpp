// The character select screen over the login client's records set by the test: the
// slot order preference read, repaired and written, the sort modes, the buttons of each
// account, deletion keeping the slots, playing, and server results that name nobody or
// come out of turn; the delete and rename dialogs and the purchase offer panel. Then
// against the realm's login server: its account's characters (summaries from the realm's
// own packer) listed, another character played through a selection, a repaired slot
// order kept across a new login, deletions, renames refused and done, paid renames
// counted, and the offer the server makes.
#include "vd/ui/uitest.h"
#include <cstring>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "support/loglines.h"
#include "support/portallogin.h"
#include "support/realm.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/char/uichpurchase.h"
#include "vd/ui/char/uichrename.h"
#include "vd/ui/char/uichselect.h"
#include "vd/ui/char/uichselector.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/gmnameconfirm.h"
#include "vd/ui/uinamecreator.h"
#include "vd/ui/uipregame.h"

using namespace uitest;

namespace {

const uint32_t NONE = 0xFFFFFFFF;
// The height of the bar the screen draws along its bottom, under its buttons.
const float    SELECT_BAR_HEIGHT = 64;

struct Raised {
    uint32_t     id;
    uintptr_t    value;
    std::wstring name;          // 7: the character's, 10 and 15: the value's, 14: the request's
    uint32_t     status;        // 14
};
std::vector<Raised> s_raised;

uint32_t SelectParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId < FRAME_NOTIFY_EX)
            return 0;
        Raised raised = { notify.notifyId, notify.value1, L"", 0 };
        if (notify.notifyId == UI_PREGAME_SELECT_ADD_SLOT) {
            const UiPregameSlotAdd & add = *(const UiPregameSlotAdd *)notify.value1;
            raised.name = add.character ? add.character->name : L"-";
        }
        else if ((notify.notifyId == UI_PREGAME_SELECT_REMOVE || notify.notifyId == UI_PREGAME_SELECT_SHOW)
            && notify.value1)
            raised.name = (const wchar_t *)notify.value1;
        else if (notify.notifyId == UI_PREGAME_SELECT_RENAME) {
            const UiPregameRename & rename = *(const UiPregameRename *)notify.value1;
            raised.name = std::wstring(rename.oldName) + L">" + rename.newName;
        }
        else if (notify.notifyId == UI_PREGAME_SELECT_PLAY) {
            const UiCharSelectPlay & play = *(const UiCharSelectPlay *)notify.value1;
            raised.name = play.name;
            raised.status = play.status;
        }
        s_raised.push_back(raised);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The stored SlotOrder as its bytes.
std::vector<uint8_t> StoredSlotOrder () {
    std::vector<uint8_t> bytes;
    for (const wchar_t * ch = PrefGetString(1); ch && *ch; ++ch) {
        bytes.push_back((uint8_t)(*ch & 0xFF));
        if (*ch >> 8)
            bytes.push_back((uint8_t)(*ch >> 8));
        else
            break;
    }
    while (!bytes.empty() && !bytes.back())
        bytes.pop_back();
    return bytes;
}

void StoreSlotOrder (const std::vector<uint8_t> & bytes) {
    std::wstring text;
    for (size_t i = 0; i < bytes.size(); i += 2)
        text += (wchar_t)(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0));
    PrefSetString(1, text.c_str());
}

// A stored summary of version 6 (PvP when asked), or of version 3 (stale).
void SetSummary (NetCliCharacterInfo * record, unsigned version, bool pvp = false) {
    memset(record->summary, 0, sizeof(record->summary));
    record->summary[0] = (uint8_t)version;
    record->summary[28] = version == 3 ? 0 : 1;          // chapter 1
    record->summary[29] = pvp ? 0x02 : 0;        // bit 9
    record->summaryBytes = 37;
}

TArray<UiCharSelectEntry> SelectEntries (const std::vector<std::wstring> & names, unsigned slots) {
    TArray<UiCharSelectEntry> list;
    for (const std::wstring & name : names) {
        UiCharSelectEntry * entry = list.New();
        *entry = { NONE, NetCliCharacterInfo {} };
        wcsncpy(entry->record.name, name.c_str(), NET_NAME_CHARS - 1);
    }
    while (list.Count() < slots)
        list.Add({ NONE, NetCliCharacterInfo {} });
    return list;
}

class UiCharSelectTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_raised.clear();
        PrefResetAccount();
        NetCliForgetAccount();
        ForgetCharacters();
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
        g_netCliAccount.accountTerritory = 4;
        SetAccess(1);
    }
    void TearDown () override {
        if (m_parent)
            FrameDestroy(m_parent);
        NetCliForgetAccount();
        ForgetCharacters();
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
        MissionCliResetCampaignMasks();
        UiTest::TearDown();
    }
    static void SetAccess (uint64_t access) {
        g_netCliAccount.access = g_netCliAccount.accessAdjusted = access;
        MissionCliResetCampaignMasks();
    }
    static void SetSlotUnlocks (uint16_t count) {
        SetUnlocks({ { 1, count } });
    }
    // The login client keeps its records until a logout: an earlier test's are marked
    // deleted, and a name used again starts afresh.
    static void ForgetCharacters () {
        NetCliCharacterInfo record;
        for (unsigned i = 0; NetCliGetCharacter(i, &record); ++i)
            NetCliFindOrAddCharacter(record.name)->state = 3600;
    }
    static NetCliCharacterInfo * Add (const wchar_t name[], uint32_t value = 0) {
        NetCliCharacterInfo * record = NetCliFindOrAddCharacter(name);
        *record = NetCliCharacterInfo {};
        wcsncpy(record->name, name, NET_NAME_CHARS - 1);
        record->value = value;
        record->characterId[0] = (uint8_t)name[0];
        SetSummary(record, 6);
        return record;
    }
    FrameId Open () {
        m_parent = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 943, SelectParentProc, nullptr, nullptr);
        m_select = FrameCreate(m_parent, 128, UI_PREGAME_CHILD_CHAR_SELECT, UiCharSelectProc, nullptr, L"UiCharSelect");
        Turn();
        return m_select;
    }
    FrameId Button (uint32_t code) const { return FrameGetChild(m_select, code); }
    bool Enabled (uint32_t code) const { return FrameIsEnabled(Button(code)); }
    // The cards added by the last rebuild, in slot order ("-" for an empty slot).
    static std::vector<std::wstring> Cards () {
        std::vector<std::wstring> cards;
        for (const Raised & raised : s_raised) {
            if (raised.id == UI_PREGAME_SELECT_CLEAR)
                cards.clear();
            else if (raised.id == UI_PREGAME_SELECT_ADD_SLOT)
                cards.push_back(raised.name);
        }
        return cards;
    }
    static const Raised * Last (uint32_t id) {
        for (size_t i = s_raised.size(); i-- > 0;)
            if (s_raised[i].id == id)
                return &s_raised[i];
        return nullptr;
    }
    void Click (uint32_t code) { FrameSendMsg(Button(code), CTLBTN_MSG_CLICK, nullptr, nullptr); }

    // The dialogs: their children pressed, typed into and read.
    FrameId Dialog (uint32_t code) const { return FrameGetChild(m_select, code); }
    static void Press (FrameId dialog, uint32_t code) {
        FrameSendMsg(FrameGetChild(dialog, code), CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    static bool On (FrameId dialog, uint32_t code) { return FrameIsEnabled(FrameGetChild(dialog, code)); }
    static void Type (FrameId edit, const wchar_t text[]) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // Into a name entry, in English (mode index english of the territory's modes).
    static void TypeName (FrameId entry, const wchar_t text[], uint32_t english = 0) {
        const FrameId modes = FrameGetChild(entry, UI_NAME_CREATOR_CHILD_MODES);
        FrameSendMsg(modes, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)english, nullptr);
        FrameNotifyParent(modes, CTL_DROPLIST_NOTIFY_CHOSEN, english, 0);
        Type(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT), text);
    }
    static std::wstring Coded (FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Ptr();
    }
    static uint32_t Image (FrameId mark) {
        uint32_t index = CTL_IMAGELIST_NO_INDEX;
        FrameSendMsg(mark, CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &index);
        return index;
    }
    // What the frame measures inside its insets.
    static FrameSizeF Measured (FrameId frame, float width = 0) {
        FrameSizeF size = { 0, 0 };
        FrameMeasure(frame, &size, { width, 0 });
        FrameRectF insets;
        FrameGetInsets(&insets, frame);
        return { size.w - insets.x0 - insets.x1, size.h - insets.y0 - insets.y1 };
    }

    FrameId m_parent = 0;
    FrameId m_select = 0;
};

TEST_F(UiCharSelectTest, SlotOrderIsReadUnsignedRepairedAndWrittenBack) {
    static const struct Case {
        const char *         what;
        unsigned             characters, slots;
        std::vector<uint8_t> stored;
        std::vector<unsigned> slotsOf;      // by entry, in name order
        bool                 consistent;
        std::vector<uint8_t> written;       // what SlotOrder holds after
    } s_cases[] = {
        { "a repeated slot", 2, 3, { 3, 3 }, { 2, 0, 1 }, false, { 3, 1 } },
        { "as stored", 2, 3, { 2, 1 }, { 1, 0, 2 }, true, { 2, 1 } },
        { "a byte from 0x80", 2, 3, { 0x81, 1 }, { 1, 0, 2 }, false, { 2, 1 } },
        { "0xFF", 2, 2, { 0xFF, 0xFF }, { 0, 1 }, false, { 1, 2 } },
        { "an odd length", 3, 3, { 3, 1, 2 }, { 2, 0, 1 }, true, { 3, 1, 2 } },
        { "nothing stored", 2, 3, {}, { 0, 1, 2 }, true, {} },
        { "more than the list", 2, 2, { 2, 1, 3, 4 }, { 1, 0 }, true, { 2, 1, 3, 4 } },
        { "a slot past the list", 1, 2, { 5 }, { 0, 1 }, false, { 1 } },
        { "the empty slots too", 1, 3, { 1, 3, 2 }, { 0, 2, 1 }, true, { 1, 3, 2 } },
    };
    for (const Case & c : s_cases) {
        StoreSlotOrder(c.stored);
        std::vector<std::wstring> names;
        for (unsigned i = 0; i < c.characters; ++i)
            names.push_back(std::wstring(L"C") + (wchar_t)(L'a' + i));
        TArray<UiCharSelectEntry> list = SelectEntries(names, c.slots);
        EXPECT_EQ(c.consistent, UiCharSelectLoadSlotOrder(&list)) << c.what;
        std::vector<unsigned> got;
        for (unsigned i = 0; i < list.Count(); ++i)
            got.push_back(list[i].index);
        EXPECT_EQ(c.slotsOf, got) << c.what;
        // Slot order mode writes a repaired order back at once, then sorts by slot.
        UiCharSelectSortList(&list, UI_CHAR_SELECT_SORT_SLOTS);
        EXPECT_EQ(c.written, StoredSlotOrder()) << c.what;
        for (unsigned i = 0; i < list.Count(); ++i)
            EXPECT_EQ(i, list[i].index) << c.what;
    }

    // The writer pads to an even length two past the entries: the string ends there.
    TArray<UiCharSelectEntry> list = SelectEntries({ L"A", L"B", L"C" }, 3);
    for (unsigned i = 0; i < 3; ++i)
        list[i].index = 2 - i;
    UiCharSelectSaveSlotOrder(list);
    const wchar_t * stored = PrefGetString(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(2u, wcslen(stored));
    EXPECT_EQ((wchar_t)(3 | 2 << 8), stored[0]);
    EXPECT_EQ((wchar_t)1, stored[1]);

    // A server listing more characters than a byte has slots for: the order is stored up
    // to the first slot a byte cannot hold, and reads back whole.
    std::vector<std::wstring> many;
    for (unsigned i = 0; i < 300; ++i)
        many.push_back(L"N" + std::to_wstring(1000 + i));
    TArray<UiCharSelectEntry> big = SelectEntries(many, 300);
    for (unsigned i = 0; i < big.Count(); ++i)
        big[i].index = i;
    CLogLines log;
    UiCharSelectSaveSlotOrder(big);
    EXPECT_TRUE(log.Saw(L"slot 255 of character 255 cannot be stored"));
    const std::vector<uint8_t> kept = StoredSlotOrder();
    ASSERT_EQ(255u, kept.size());
    EXPECT_EQ(255, kept.back());
    TArray<UiCharSelectEntry> again = SelectEntries(many, 300);
    EXPECT_TRUE(UiCharSelectLoadSlotOrder(&again));
    for (unsigned i = 0; i < again.Count(); ++i)
        EXPECT_EQ(i, again[i].index);
}

TEST_F(UiCharSelectTest, KindOrderPutsReadablePvpFirstAndEmptySlotsLast) {
    TArray<UiCharSelectEntry> list = SelectEntries({ L"Ann", L"Bob", L"Cid", L"Dee", L"Eve" }, 6);
    SetSummary(&list[0].record, 6);
    SetSummary(&list[1].record, 3);             // stale: not clean
    SetSummary(&list[2].record, 6, true);
    list[3].record.summaryBytes = 5;            // unreadable
    SetSummary(&list[4].record, 6, true);
    UiCharSelectSortList(&list, UI_CHAR_SELECT_SORT_KINDS);
    std::vector<std::wstring> order;
    for (unsigned i = 0; i < list.Count(); ++i)
        order.push_back(list[i].record.name[0] ? list[i].record.name : L"-");
    EXPECT_EQ(std::vector<std::wstring>({ L"Cid", L"Eve", L"Ann", L"Bob", L"Dee", L"-" }), order);
    UiCharSelectSortList(&list, UI_CHAR_SELECT_SORT_NAMES);
    EXPECT_EQ(L"Cid", std::wstring(list[0].record.name)) << "name order keeps the list";
}

TEST_F(UiCharSelectTest, AnAccountWithoutCharactersGoesToCreationInTheSelectorsSlot) {
    Open();
    EXPECT_EQ(std::vector<std::wstring>({ L"-", L"-" }), Cards());
    const Raised * create = Last(UI_PREGAME_SELECT_NEW_CHAR);
    ASSERT_TRUE(create) << "the create button pressed at creation";
    EXPECT_EQ(0u, create->value);
    EXPECT_TRUE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_TITLE));
    EXPECT_FALSE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_ACCT_RESTRICT));
    uint32_t offer[3] = { 7, 7, 7 };
    FrameSendMsg(m_select, UI_MSG_CHAR_SELECT_OFFER, nullptr, offer);
    EXPECT_EQ(0u, offer[0]);
    EXPECT_EQ(0u, offer[1]);
    EXPECT_EQ(0u, offer[2]);
}

TEST_F(UiCharSelectTest, AnAccountWithoutAccessMayNotPlayOrCreate) {
    SetAccess(0);
    Add(L"Aria");
    Open();
    EXPECT_FALSE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_TITLE));
    EXPECT_TRUE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_ACCT_RESTRICT));
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_NEW_CHAR));
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Aria", nullptr);
    for (uint32_t code : { UI_CHAR_SELECT_CHILD_PLAY, UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR, UI_CHAR_SELECT_CHILD_STATUS,
                           UI_CHAR_SELECT_CHILD_CREATE, UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR })
        EXPECT_FALSE(Enabled(code)) << code;
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_DELETE));
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_LOGOUT));

    // Double-clicking an empty card presses a disabled create button: nothing happens.
    UiCharSelectorNotify picked = { nullptr, 1, 1 };
    FrameNotifyParent(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_SELECTOR), UI_CHAR_SELECTOR_NOTIFY_SELECTED,
        (uintptr_t)&picked, 0);
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_NEW_CHAR));

    // Access arrives: the title, and creation allowed.
    SetAccess(1);
    Post(26, nullptr, 0);
    EXPECT_TRUE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_TITLE));
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR));
}

TEST_F(UiCharSelectTest, ButtonsFollowSelectionAndSlots) {
    Add(L"Aria");
    Add(L"Bram");
    Open();
    EXPECT_EQ(std::vector<std::wstring>({ L"Aria", L"Bram" }), Cards());
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_NEW_CHAR));
    EXPECT_FALSE(FrameIsShown(Button(UI_CHAR_SELECT_CHILD_PLAY)));
    EXPECT_TRUE(FrameIsShown(Button(UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR)));
    EXPECT_FALSE(Enabled(UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR)) << "nothing selected";
    EXPECT_FALSE(Enabled(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR)) << "both slots filled";

    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Bram", nullptr);
    EXPECT_TRUE(FrameIsShown(Button(UI_CHAR_SELECT_CHILD_PLAY)));
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_PLAY));
    EXPECT_FALSE(Enabled(UI_CHAR_SELECT_CHILD_CREATE));
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_DELETE));
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_SHOW)->value) << "message 72 tells the parent nothing";

    // A third slot: creation allowed; the parent and the selector get the new slot.
    SetSlotUnlocks(1);
    Post(26, nullptr, 0);
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_CREATE));
    EXPECT_EQ(std::vector<std::wstring>({ L"Aria", L"Bram", L"-" }), Cards());

    // A disabled frame disables every button.
    FrameEnable(m_select, false);
    for (uint32_t code : { UI_CHAR_SELECT_CHILD_PLAY, UI_CHAR_SELECT_CHILD_CREATE, UI_CHAR_SELECT_CHILD_LOGOUT,
                           UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT, UI_CHAR_SELECT_CHILD_DELETE })
        EXPECT_FALSE(Enabled(code)) << code;
    FrameEnable(m_select, true);
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_LOGOUT));

    // An empty card double-clicked: the hidden create button acts, in the card's slot.
    UiCharSelectorNotify picked = { nullptr, 1, 2 };
    FrameNotifyParent(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_SELECTOR), UI_CHAR_SELECTOR_NOTIFY_SELECTED,
        (uintptr_t)&picked, 0);
    EXPECT_FALSE(FrameIsShown(Button(UI_CHAR_SELECT_CHILD_CREATE)));
    const Raised * create = Last(UI_PREGAME_SELECT_NEW_CHAR);
    ASSERT_TRUE(create);
    EXPECT_EQ(2u, create->value);
}

TEST_F(UiCharSelectTest, DeletedCharactersAreNotListedAndTheCurrentOneIsNotSelected) {
    Add(L"Aria");
    Add(L"Bram")->state = 3600;
    wcscpy(g_netCliAccount.characterName, L"Bram");
    Open();
    EXPECT_EQ(std::vector<std::wstring>({ L"Aria", L"-" }), Cards());
    const Raised * shown = Last(UI_PREGAME_SELECT_SHOW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(0u, shown->value);
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR)) << "one character in two slots";

    // The current character listed: selected after a rebuild.
    wcscpy(g_netCliAccount.characterName, L"Aria");
    Post(NET_RESULT_CHARACTER_PLAYED, nullptr, 0);
    shown = Last(UI_PREGAME_SELECT_SHOW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(L"Aria", shown->name);
}

TEST_F(UiCharSelectTest, DeletionKeepsTheOtherCharactersInTheirSlots) {
    for (const wchar_t * name : { L"Aria", L"Bram", L"Cora" })
        Add(name);
    SetSlotUnlocks(1);
    StoreSlotOrder({ 3, 1, 2 });                    // Aria 2, Bram 0, Cora 1
    Open();
    EXPECT_EQ(std::vector<std::wstring>({ L"Bram", L"Cora", L"Aria" }), Cards());

    // Cancelled: nothing changes and the frame is enabled again.
    FrameCreate(m_select, 0, UI_CHAR_SELECT_CHILD_WAIT_DELETE, DlgNetCancelProc, nullptr, nullptr);
    FrameEnable(m_select, false);
    NetCliCharacterName result = { 1, L"Bram" };
    s_raised.clear();
    Post(NET_RESULT_CHARACTER_DELETED, &result, sizeof(result));
    EXPECT_TRUE(FrameIsEnabled(m_select));
    EXPECT_FALSE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_WAIT_DELETE));
    EXPECT_TRUE(s_raised.empty());
    EXPECT_EQ(std::vector<uint8_t>({ 3, 1, 2 }), StoredSlotOrder());

    // Bram deleted: his byte goes, Aria and Cora stay in slots 2 and 1.
    FrameCreate(m_select, 0, UI_CHAR_SELECT_CHILD_WAIT_DELETE, DlgNetCancelProc, nullptr, nullptr);
    NetCliFindOrAddCharacter(L"Bram")->state = 3600;
    result.error = 0;
    Post(NET_RESULT_CHARACTER_DELETED, &result, sizeof(result));
    const Raised * removed = Last(UI_PREGAME_SELECT_REMOVE);
    ASSERT_TRUE(removed);
    EXPECT_EQ(L"Bram", removed->name);
    EXPECT_EQ(std::vector<uint8_t>({ 3, 2 }), StoredSlotOrder());
    EXPECT_EQ(std::vector<std::wstring>({ L"-", L"Cora", L"Aria" }), Cards());

    // A deletion result out of turn, or for a name not listed, is dropped.
    CLogLines log;
    s_raised.clear();
    Post(NET_RESULT_CHARACTER_DELETED, &result, sizeof(result));
    FrameCreate(m_select, 0, UI_CHAR_SELECT_CHILD_WAIT_DELETE, DlgNetCancelProc, nullptr, nullptr);
    NetCliCharacterName nobody = { 0, L"Nobody" };
    Post(NET_RESULT_CHARACTER_DELETED, &nobody, sizeof(nobody));
    EXPECT_TRUE(s_raised.empty());
    EXPECT_TRUE(log.Saw(L"without a deletion"));
    EXPECT_TRUE(log.Saw(L"'Nobody', which is not listed"));
    EXPECT_EQ(std::vector<uint8_t>({ 3, 2 }), StoredSlotOrder());
}

TEST_F(UiCharSelectTest, TheLastCharacterDeletedGoesToCreationInSlotZero) {
    Add(L"Aria");
    Open();
    FrameCreate(m_select, 0, UI_CHAR_SELECT_CHILD_WAIT_DELETE, DlgNetCancelProc, nullptr, nullptr);
    NetCliFindOrAddCharacter(L"Aria")->state = 3600;
    s_raised.clear();
    NetCliCharacterName result = { 0, L"Aria" };
    Post(NET_RESULT_CHARACTER_DELETED, &result, sizeof(result));
    const Raised * create = Last(UI_PREGAME_SELECT_NEW_CHAR);
    ASSERT_TRUE(create);
    EXPECT_EQ(0u, create->value);
    EXPECT_EQ(std::vector<std::wstring>({ L"-", L"-" }), Cards());
}

TEST_F(UiCharSelectTest, PlayingTheCurrentCharacterAndBlockedOnes) {
    Add(L"Aria");
    Add(L"Bram", 107);
    Add(L"Cora", 30);
    wcscpy(g_netCliAccount.characterName, L"Aria");
    Open();
    const Raised * shown = Last(UI_PREGAME_SELECT_SHOW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(L"Aria", shown->name) << "the current character is selected";

    // The current character plays at once, with the first status of the list.
    Click(UI_CHAR_SELECT_CHILD_PLAY);
    const Raised * play = Last(UI_PREGAME_SELECT_PLAY);
    ASSERT_TRUE(play);
    EXPECT_EQ(L"Aria", play->name);
    EXPECT_EQ(1u, play->status);
    EXPECT_FALSE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_WAIT_SELECT)) << "no selection request";

    // Play block 107: a rename first, no request; another code: its error.
    s_raised.clear();
    CLogLines log;
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_PLAY, (void *)L"Bram", nullptr);
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_PLAY));
    EXPECT_FALSE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_WAIT_SELECT));
    EXPECT_TRUE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_RENAME_DIALOG));
    UiDestroyChild(m_select, UI_CHAR_SELECT_CHILD_RENAME_DIALOG);
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_PLAY, (void *)L"Cora", nullptr);
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_PLAY));
    EXPECT_TRUE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_ERROR));

    // A selection result out of turn plays nobody; one in turn for a name the list no
    // longer holds is logged and dropped.
    NetCliCharacterCreated created = {};
    Post(NET_RESULT_CHARACTER_CREATED, &created, sizeof(created));
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_PLAY));
    Add(L"Gone");
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Gone", nullptr);
    NetCliFindOrAddCharacter(L"Gone")->state = 3600;
    FrameCreate(m_select, 0, UI_CHAR_SELECT_CHILD_WAIT_SELECT, DlgNetCancelProc, nullptr, nullptr);
    Post(NET_RESULT_CHARACTER_CREATED, &created, sizeof(created));
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_PLAY));
    EXPECT_FALSE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_WAIT_SELECT));
    EXPECT_TRUE(log.Saw(L"'Gone' is not listed"));
}

// The restriction hint of the selected character: its chapter against the account's
// campaigns (a PvP character's chapter is its profession's), none for an account that
// may not play at all.
TEST_F(UiCharSelectTest, CharactersOfChaptersTheAccountLacksShowTheRestriction) {
    static const struct Case {
        const wchar_t * name;
        uint32_t        chapter, profession;
        bool            pvp, restricted;
    } s_cases[] = {
        { L"Alba", 1, 1, false, false },
        { L"Bede", 3, 1, false, true },        // campaigns 1 and 2 only
        { L"Cato", 7, 1, false, true },        // past the chapters: text 1260
        { L"Dara", 0, 9, true, true },         // a PvP character of profession 9: chapter 3
        { L"Egil", 0, 12, true, false },       // profession 12 counts as none: chapter 0
        { L"Fion", 2, 0, false, false },
        { L"Gwen", 0, 1, true, false },        // a core profession: chapter 0
    };
    SetAccess(0x3);
    SetSlotUnlocks(4);
    for (const Case & c : s_cases) {
        NetCliCharacterInfo * record = Add(c.name);
        record->summary[28] = (uint8_t)c.chapter;
        record->summary[29] = c.pvp ? 0x02 : 0;
        const uint32_t appearance = c.profession << 20;
        memcpy(record->summary + 8, &appearance, 4);
    }
    Open();
    for (const Case & c : s_cases) {
        FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)c.name, nullptr);
        Turn(300);
        const FrameId hint = FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_CHAR_RESTRICT);
        EXPECT_EQ(c.restricted, hint && FrameGetOpacity(hint) > 0.5f) << c.name;
    }

    // With campaign 2 alone, a PvP character of a core profession still plays; one of
    // chapter 3's profession does not.
    FrameDestroy(m_parent);
    SetAccess(0x2);
    Open();
    for (const wchar_t * name : { L"Gwen", L"Dara" }) {
        FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)name, nullptr);
        Turn(300);
        const FrameId hint = FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_CHAR_RESTRICT);
        EXPECT_EQ(name[0] == L'D', hint && FrameGetOpacity(hint) > 0.5f) << name;
    }

    // An account that may not play shows its own hint and no character's.
    FrameDestroy(m_parent);
    SetAccess(0);
    s_raised.clear();
    Open();
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Bede", nullptr);
    Turn(300);
    EXPECT_FALSE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_CHAR_RESTRICT));
}

TEST_F(UiCharSelectTest, TheSortChooserStoresTheModeAndRebuilds) {
    Add(L"Bram");
    Add(L"Aria");
    StoreSlotOrder({ 1, 2 });                       // Aria 0, Bram 1
    Open();
    EXPECT_EQ(std::vector<std::wstring>({ L"Aria", L"Bram" }), Cards());
    SetSummary(NetCliFindOrAddCharacter(L"Bram"), 6, true);
    const FrameId sort = FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_SORT);
    ASSERT_TRUE(sort);
    FrameNotifyParent(sort, FRAME_NOTIFY_EX, UI_CHAR_SELECT_SORT_KINDS, 0);
    EXPECT_EQ((int32_t)UI_CHAR_SELECT_SORT_KINDS, PrefGetEnum(0));
    EXPECT_EQ(std::vector<std::wstring>({ L"Bram", L"Aria" }), Cards()) << "PvP first";
    FrameNotifyParent(sort, FRAME_NOTIFY_EX, 7, 0);
    EXPECT_EQ((int32_t)UI_CHAR_SELECT_SORT_KINDS, PrefGetEnum(0)) << "no such mode";
    PrefSetEnum(0, 0);
}

// The screen in the realm's forms reads whole: the sort chooser's label beside its chosen
// order (not cut by the list's insets) and the slot count above the bottom bar.
TEST_F(UiCharSelectTest, EveryTextReadsWholeAboveTheBottomBar) {
    Add(L"Aldric");
    Open();
    const FrameId count = FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_SLOT_COUNT);
    const FrameId list = FrameGetChild(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_SORT), 0);   // its drop list
    TArray<FrameDrawnText> texts;
    auto drawn = [&] (FrameId frame) -> const FrameDrawnText * {
        for (unsigned i = 0; i < texts.Count(); ++i) {
            if (texts[i].frameId == frame)
                return &texts[i];
        }
        return nullptr;
    };
    ASSERT_TRUE(Until([&] {
        FrameGetDrawnTexts(&texts);
        return drawn(count) && drawn(list);
    }));
    Turn();
    FrameGetDrawnTexts(&texts);
    for (const std::string & fault : TextFaults(m_select))
        ADD_FAILURE() << fault;
    // The bar is the screen's own art along its bottom (frames count y upward), under its
    // buttons but over the texts of its other children.
    FramePointF bottom;
    FrameMapPointBetween(&bottom, m_select, { 0, 0 }, 0);
    ASSERT_TRUE(drawn(count));
    EXPECT_GE(drawn(count)->box.y0, bottom.y + SELECT_BAR_HEIGHT) << "the slot count runs under the bar";
}

//===========================================================================
// Delete and rename dialogs, the offer panel
//===========================================================================
TEST_F(UiCharSelectTest, TheDeleteDialogConfirmsOnlyTheNameTypedAgain) {
    Add(L"Aria");
    Add(L"Mara Vell");
    Open();
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Mara Vell", nullptr);
    Click(UI_CHAR_SELECT_CHILD_DELETE);
    const FrameId dialog = Dialog(UI_CHAR_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsEnabled(m_select)) << "disabled while the dialog is open";
    EXPECT_FALSE(On(dialog, GMNAMECONFIRM_CHILD_CONFIRM)) << "disabled at first";
    EXPECT_EQ(std::wstring(TextEncode(469, TEXT_PARAM_STR_FIRST, L"Mara Vell", 0)),
        Coded(FrameGetChild(dialog, GMNAMECONFIRM_CHILD_TEXT)));

    // Tidied as names are, then compared letter case and all.
    static const struct Case {
        const wchar_t * typed;
        bool            confirm;
    } s_cases[] = {
        { L"Mara Vell", true }, { L"  mara   VELL  ", true }, { L"MARA VELL", true }, { L"Mara", false },
        { L"Mara Vel", false }, { L"Mara Vell X", false }, { L"Aria", false }, { L"", false },
    };
    const FrameId edit = FrameGetChild(dialog, GMNAMECONFIRM_CHILD_EDIT);
    EXPECT_EQ(edit, FrameGetFocus()) << "the name is typed at once";
    for (const Case & c : s_cases) {
        Type(edit, c.typed);
        EXPECT_EQ(c.confirm, On(dialog, GMNAMECONFIRM_CHILD_CONFIRM)) << "'" << std::string(c.typed, c.typed +
            wcslen(c.typed)) << "'";
    }
    // The prompt's measure: texts within 300 units, never narrower than 240, and room for
    // both rows, the buttons and two half lines.
    const FrameSizeF size = Measured(dialog, 1000);
    EXPECT_LE(size.w, GMNAMECONFIRM_TEXT_WIDTH);
    EXPECT_GE(size.w, GMNAMECONFIRM_MIN_WIDTH);
    EXPECT_GT(size.h, 2 * FrameGetTextHeight(dialog));
    // Laid out at that size, every row and button lies inside and none overlaps another.
    const FrameMsgLayout layout = { size.w, size.h, { 0, 0, size.w, size.h } };
    GmNameConfirmLayout(dialog, &layout);
    float above = size.h;
    for (uint32_t code : { GMNAMECONFIRM_CHILD_TEXT, GMNAMECONFIRM_CHILD_EDIT, GMNAMECONFIRM_CHILD_CANCEL }) {
        FramePointF at = { 0, 0 };
        FrameSizeF extent = { 0, 0 };
        FrameGetRects(FrameGetChild(dialog, code), &at, &extent, nullptr, nullptr);
        EXPECT_GE(at.y, -0.01f) << code;
        EXPECT_LE(at.y + extent.h, above + 0.01f) << code << " below the one before";
        EXPECT_LE(at.x + extent.w, size.w + 0.01f) << code;
        above = at.y;
    }

    // Cancel: the dialog goes, nothing is asked and the screen works again. The edit box,
    // with the keys, reports a change as it is torn down after the buttons.
    FrameSetFocus(edit);
    s_raised.clear();
    Press(dialog, GMNAMECONFIRM_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_FALSE(Dialog(UI_CHAR_SELECT_CHILD_WAIT_DELETE));
    EXPECT_TRUE(FrameIsEnabled(m_select));
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_REMOVE));
}

// Paid renames left are those bought less those used, never below 0; the screen offers
// the rename only above 0, and the dialog's marks and confirm follow.
TEST_F(UiCharSelectTest, PaidRenamesAreOfferedOnlyWhileSomeAreLeft) {
    static const struct Case {
        uint16_t bought;
        uint32_t used;
        unsigned left;
    } s_cases[] = {
        { 0, 0, 0 }, { 3, 1, 2 }, { 1, 1, 0 }, { 2, 5, 0 },    // more used than bought: none
    };
    g_netCliAccount.accountTerritory = 0;         // names in English alone
    Add(L"Mara Vell");
    for (const Case & c : s_cases) {
        SetUnlocks({ { 1, 1 }, { UI_CHAR_PAID_RENAME_UNLOCK, c.bought } });
        g_netCliAccount.counter = c.used;
        EXPECT_EQ(c.left, UiCharPaidRenamesLeft()) << c.bought << "/" << c.used;
        if (m_parent)
            FrameDestroy(m_parent);
        Open();
        FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Mara Vell", nullptr);
        EXPECT_EQ(c.left != 0, Enabled(UI_CHAR_SELECT_CHILD_RENAME)) << c.bought << "/" << c.used;
        EXPECT_EQ(c.left ? 1.0f : 0.0f, FrameGetOpacity(Button(UI_CHAR_SELECT_CHILD_RENAME)));
        Click(UI_CHAR_SELECT_CHILD_RENAME);
        EXPECT_EQ(c.left != 0, Dialog(UI_CHAR_SELECT_CHILD_PAID_RENAME_DIALOG) != 0);

        // The dialog itself, also where the screen would not open it.
        UiDestroyChild(m_select, UI_CHAR_SELECT_CHILD_PAID_RENAME_DIALOG);
        const FrameId dialog = FrameCreate(m_select, 0x30, UI_CHAR_SELECT_CHILD_PAID_RENAME_DIALOG,
            CharPaidRenameDlgProc, (void *)L"Mara Vell", nullptr);
        EXPECT_EQ(c.left ? UI_CHAR_PAID_RENAME_IMAGE_MET : UI_CHAR_PAID_RENAME_IMAGE_NOT_MET,
            Image(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_LEFT_MARK)));
        EXPECT_EQ(std::wstring(TextFromId(c.left ? 87734 : 87733)),
            Coded(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_LEFT_TEXT)));
        const FrameId retype = FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_RETYPE);
        const FrameId entry = FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_ENTRY);
        // The keyboard goes from the old name typed again on to the new name.
        EXPECT_EQ(retype, FrameGetFocus()) << "the old name is typed again at once";
        CtlFocusStep(retype, CTL_FOCUS_SKIP_START, CtlFocusTry, nullptr);
        EXPECT_EQ(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT), FrameGetFocus()) << "the new name next";
        const FrameId matched = FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_MATCH_MARK);
        EXPECT_EQ(UI_CHAR_PAID_RENAME_IMAGE_NOT_MET, Image(matched));
        Type(retype, L"mara vel");
        TypeName(entry, L"Ada Lovelace");
        EXPECT_EQ(UI_CHAR_PAID_RENAME_IMAGE_NOT_MET, Image(matched));
        EXPECT_EQ(std::wstring(TextFromId(87735)), Coded(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_MATCH_TEXT)));
        EXPECT_FALSE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM)) << "the old name not typed again";
        Type(retype, L" mara  vell");
        EXPECT_EQ(UI_CHAR_PAID_RENAME_IMAGE_MET, Image(matched));
        EXPECT_EQ(std::wstring(TextFromId(87736)), Coded(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_MATCH_TEXT)));
        EXPECT_EQ(c.left != 0, On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM)) << c.bought << "/" << c.used;
        TypeName(entry, L"Mara Vell");
        EXPECT_FALSE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM)) << "the name unchanged";
        TypeName(entry, L"Ada L0velace");
        EXPECT_FALSE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM)) << "a name the entry refuses";
        // Within at most 450 units.
        EXPECT_LE(Measured(dialog, 2000).w, 450.0f);
        Press(dialog, UI_CHAR_RENAME_CHILD_CANCEL);
        EXPECT_FALSE(FrameIsValid(dialog));
    }
}

TEST_F(UiCharSelectTest, APlayBlockedCharacterOpensTheRenameAndStrayResultsAreDropped) {
    g_netCliAccount.accountTerritory = 0;         // names in English alone
    Add(L"Aria");
    Add(L"Mara Vell", 107);
    Open();
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_PLAY, (void *)L"Mara Vell", nullptr);
    const FrameId dialog = Dialog(UI_CHAR_SELECT_CHILD_RENAME_DIALOG);
    ASSERT_TRUE(dialog) << "play block 107: the rename first";
    EXPECT_FALSE(Dialog(UI_CHAR_SELECT_CHILD_WAIT_SELECT)) << "no request";
    EXPECT_FALSE(FrameIsEnabled(m_select));
    EXPECT_EQ(std::wstring(TextEncode(446, TEXT_PARAM_STR_FIRST, L"Mara Vell", 0)),
        Coded(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_TEXT)));
    const FrameId entry = FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_ENTRY);
    EXPECT_EQ(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT), FrameGetFocus()) << "the new name is typed at once";
    EXPECT_FALSE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM));
    TypeName(entry, L"Mara Vell");
    EXPECT_FALSE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM)) << "the name unchanged";
    TypeName(entry, L"Ada Lovelace");
    EXPECT_TRUE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM));
    FrameEnable(dialog, false);
    EXPECT_FALSE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM));
    EXPECT_FALSE(On(dialog, UI_CHAR_RENAME_CHILD_CANCEL));
    EXPECT_FALSE(On(dialog, UI_CHAR_RENAME_CHILD_ENTRY));
    FrameEnable(dialog, true);
    EXPECT_TRUE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM));
    EXPECT_LE(Measured(dialog, 2000).w, 450.0f);

    // Results nobody asked for, or cut short, change nothing (server data: logged).
    CLogLines log;
    s_raised.clear();
    NetCliCharacterRenamed stray = { 0, L"Ada Lovelace", L"Mara Vell" };
    Post(NET_RESULT_CHARACTER_RENAMED, &stray, sizeof(stray));
    Post(NET_RESULT_CHARACTER_RENAMED, &stray, 20);
    Post(NET_RESULT_PAID_RENAME, &stray, sizeof(stray));
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_RENAME));
    EXPECT_TRUE(log.Saw(L"not asked here"));
    EXPECT_TRUE(log.Saw(L"of 20 bytes"));

    Press(dialog, UI_CHAR_RENAME_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(m_select));
}

// The offer table over access and content masks and unlock counts, in its order.
TEST(UiCharPurchase, TheFirstOfferTheAccountQualifiesForAndDoesNotOwn) {
    static std::vector<std::pair<unsigned, unsigned>> s_unlocks;
    static const auto count = [] (unsigned id) -> unsigned {
        for (const auto & unlock : s_unlocks)
            if (unlock.first == id)
                return unlock.second;
        return 0;
    };
    const uint64_t ALL_CONTENT = 0x3F80 | 0x20000 | 0x200000000;
    static const struct Case {
        const char * what;
        uint64_t     access, content;
        std::vector<std::pair<unsigned, unsigned>> unlocks;
        uint32_t     offer;
    } s_cases[] = {
        { "nothing", 0, 0, {}, 31 },
        { "campaign 1", 0x1, 0, {}, 14 },
        { "lacking 0x2 only", 0x5, 0, {}, 7 },
        { "every campaign", 0x7, 0, {}, 17 },
        { "and the content", 0x7, 0x20000, {}, 87 },
        { "91 twice", 0x7, 0x20000, { { 91, 2 } }, 61 },
        { "91 once", 0x7, 0x20000, { { 91, 1 } }, 87 },
        { "90 twice", 0x7, 0x20000, { { 91, 2 }, { 90, 2 } }, 62 },
        { "93", 0x7, 0x20000, { { 91, 2 }, { 90, 2 }, { 93, 1 } }, 19 },
        { "five slots", 0x7, 0x20000, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 } }, 56 },
        { "more than five", 0x7, 0x20000, { { 91, 3 }, { 90, 2 }, { 93, 1 }, { 1, 9 } }, 56 },
        { "content 0x200000000", 0x7, ALL_CONTENT, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 } }, 49 },
        { "28 owned", 0x7, ALL_CONTENT, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 }, { 28, 1 } }, 50 },
        { "29", 0x7, ALL_CONTENT, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 }, { 28, 1 }, { 29, 1 } }, 51 },
        { "30", 0x7, ALL_CONTENT, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 }, { 28, 1 }, { 29, 1 }, { 30, 1 } }, 52 },
        { "31", 0x7, ALL_CONTENT, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 }, { 28, 1 }, { 29, 1 }, { 30, 1 },
            { 31, 1 } }, 53 },
        { "everything", 0x7, ALL_CONTENT, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 }, { 28, 1 }, { 29, 1 },
            { 30, 1 }, { 31, 1 }, { 32, 1 } }, UI_CHAR_PURCHASE_NO_OFFER },
        // Unlock 27 stands in for the campaign bits of rows 28, 30, 32 and 34.
        { "27 without 0x1", 0x6, ALL_CONTENT, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 }, { 28, 1 }, { 27, 1 } }, 50 },
        { "no 27: campaign 2's", 0x6, ALL_CONTENT, { { 91, 2 }, { 90, 2 }, { 93, 1 }, { 1, 5 }, { 28, 1 } }, 51 },
    };
    for (const Case & c : s_cases) {
        s_unlocks = c.unlocks;
        EXPECT_EQ(c.offer, UiCharPurchaseChooseOffer(c.access, c.content, count)) << c.what;
    }
}

// The flag table over offers, values and content, with texts, art and measures.
TEST(UiCharPurchase, TheValuesFlagsDecideTextsArtAndMeasure) {
    const uint32_t NONE_YET = UI_CHAR_PURCHASE_NO_VALUE;
    static const struct Case {
        const char * what;
        uint32_t     offer, value, content;
        uint32_t     text1, text2, art, artSize, x0, x1, y1, offerAfter;
        float        width, height;
    } s_cases[] = {
        { "no value yet", 100, NONE_YET, 0, 33141, 0, 344384, 256, 20, 236, 256, 100, 0, 0 },
        { "no offer", 100, 0, 0, 33141, 0, 344384, 256, 20, 236, 256, 100, 216, 256 },
        { "offer 31", 31, 0, 0, 82398, 0, 344372, 256, 48, 208, 256, 31, 160, 256 },
        { "offer 51", 51, 0, 0, 82393, 82396, 344380, 256, 48, 208, 256, 51, 160, 256 },
        { "offer 87", 87, 0, 0, 82397, 94065, 369091, 256, 6, 250, 256, 87, 244, 256 },
        { "offer 93", 93, 0, 0, 97696, 0, 344384, 256, 20, 236, 256, 93, 160, 256 },
        { "0x4 first", 100, 0x4 | 0x20 | 0x800, 0, 78771, 78769, 347724, 512, 249, 512, 392, 100, 263, 392 },
        { "0x20", 31, 0x20 | 0x8, 0, 90032, 1, 357496, 256, 6, 250, 256, 31, 244, 256 },
        { "0x100, content clear", 100, 0x100, 0, 92305, 1, 353692, 256, 6, 250, 256, 100, 244, 256 },
        { "0x100, content set", 100, 0x100, 0x20000, 92305, 1, 353692, 256, 6, 250, 256, 100, 244, 256 },
        { "0x80 before 0x100 set", 100, 0x100 | 0x80, 0x20000, 92301, 1, 368342, 256, 6, 250, 256, 100, 244, 256 },
        { "0x800", 100, 0x800, 0, 94065, 88094, 369091, 256, 6, 250, 256, 87, 216, 256 },
        { "0x1000", 31, 0x1000, 0, 1, 88094, 354845, 256, 6, 250, 256, 68, 160, 256 },
        { "0x2000", 100, 0x2000, 0, 88093, 88094, 350610, 256, 48, 208, 256, 61, 216, 256 },
        { "0x800 before 0x20000", 100, 0x800 | 0x20000, 0, 94065, 88094, 369091, 256, 6, 250, 256, 87, 244, 256 },
        { "0x10000", 100, 0x10000, 0, 94707, 94706, 369573, 256, 6, 250, 256, 100, 216, 256 },
        { "unknown bits", 100, 0x80000000 | 0x400 | 0x1 | 0x2, 0, 33141, 0, 344384, 256, 20, 236, 256, 100, 216, 256 },
    };
    for (const Case & c : s_cases) {
        const UiCharPurchaseLook look = UiCharPurchaseGetLook(c.offer, c.value, c.content);
        EXPECT_EQ(c.text1, look.text1) << c.what;
        EXPECT_EQ(c.text2, look.text2) << c.what;
        EXPECT_EQ(c.art, look.art) << c.what;
        EXPECT_EQ(c.artSize, look.artWidth) << c.what;
        EXPECT_EQ(c.artSize, look.artHeight) << c.what;
        EXPECT_EQ(c.x0, look.x0) << c.what;
        EXPECT_EQ(c.x1, look.x1) << c.what;
        EXPECT_EQ(0u, look.y0) << c.what;
        EXPECT_EQ(c.y1, look.y1) << c.what;
        EXPECT_EQ(c.offerAfter, look.offerIndex) << c.what;
        EXPECT_EQ(c.width, look.width) << c.what;
        EXPECT_EQ(c.height, look.height) << c.what;
    }
    EXPECT_TRUE(UiCharPurchaseGetLook(7, 0, 0).storeName);
    EXPECT_TRUE(UiCharPurchaseGetLook(14, 0, 0).storeName);
    EXPECT_FALSE(UiCharPurchaseGetLook(14, 0x20, 0).storeName);
}

// The panel's placement by the value's flags, else by its offer: the insets, the button
// at the bottom, the texts at the top or above the button in their order; nothing until
// the value arrives.
TEST_F(UiCharSelectTest, ThePanelPlacesItsTextsByFlagsAndOffer) {
    const float W = 300, H = 400, EDGE = 15;
    static const struct Case {
        const char * what;
        uint64_t     access, content;
        bool         owner;                     // owns the offers before 49
        uint32_t     value;
        float        left, right, bottom;       // the insets beyond the edges' 15
        bool         top;                       // the texts at the top, else above the button
        uint32_t     first;                     // the text placed first
    } s_cases[] = {
        { "offer 31", 0, 0, false, 0, 0, 0, 0, true, UI_CHAR_PURCHASE_CHILD_TEXT2 },
        { "offer 14", 0x1, 0, false, 0, 0, 0, 0, true, UI_CHAR_PURCHASE_CHILD_TEXT2 },
        { "offer 49", 0x7, 0x200023F80, true, 0, 0, 0, 0, true, UI_CHAR_PURCHASE_CHILD_TEXT1 },
        { "offer 87", 0x7, 0x20000, false, 0, EDGE, 0, 0, false, UI_CHAR_PURCHASE_CHILD_TEXT2 },
        { "0x4", 0, 0, false, 0x4 | 0x20, 20, 15, 110, true, UI_CHAR_PURCHASE_CHILD_TEXT1 },
        { "0x100, content clear", 0, 0, false, 0x100, EDGE, 0, EDGE, false, UI_CHAR_PURCHASE_CHILD_TEXT2 },
        { "0x80", 0, 0x20000, false, 0x100 | 0x80, EDGE, 0, 0, false, UI_CHAR_PURCHASE_CHILD_TEXT2 },
        { "0x2000", 0, 0, false, 0x2000, 0, 0, 0, true, UI_CHAR_PURCHASE_CHILD_TEXT2 },
    };
    struct Box { float x0, y0, x1, y1; };
    const auto box = [] (FrameId child) {
        FramePointF at = { 0, 0 };
        FrameSizeF size = { 0, 0 };
        FrameGetRects(child, &at, &size, nullptr, nullptr);
        return Box { at.x, at.y, at.x + size.w, at.y + size.h };
    };
    Open();
    for (const Case & c : s_cases) {
        g_netCliAccount.content = g_netCliAccount.contentAdjusted = c.content;
        SetAccess(c.access);
        if (c.owner)
            SetUnlocks({ { 1, 5 }, { 90, 2 }, { 91, 2 }, { 93, 1 } });
        else
            SetUnlocks({});
        const FrameId panel = FrameCreate(m_parent, 0, 77, CharPurchasePanelProc, nullptr, nullptr);
        uint32_t offer = 0;
        FrameSendMsg(panel, UI_CHAR_PURCHASE_MSG_GET_INDEX, nullptr, &offer);
        EXPECT_TRUE(!c.owner || offer == 49) << c.what;
        FrameSetRect(panel, { 0, 0 }, { W, H });
        Turn();
        const FrameId button = FrameGetChild(panel, UI_CHAR_PURCHASE_CHILD_BUTTON);
        const FramePointF unplaced = { box(button).x0, box(button).y0 };
        EXPECT_EQ(0.0f, Measured(panel).w) << c.what << ": nothing measured before the value";
        FrameSendMsg(panel, UI_CHAR_PURCHASE_MSG_SET_VALUE, (void *)(uintptr_t)c.value, nullptr);
        // Texts of some height, whatever the test's strings hold.
        CtlTextSetText(FrameGetChild(panel, UI_CHAR_PURCHASE_CHILD_TEXT1), L"One");
        CtlTextSetText(FrameGetChild(panel, UI_CHAR_PURCHASE_CHILD_TEXT2), L"Two");
        Turn();
        const float centre = (EDGE - EDGE + c.left + W - c.right) / 2, line = FrameGetTextHeight(panel);
        const Box pressed = box(button);
        EXPECT_NE(unplaced.y, pressed.y0) << c.what << ": placed once the value came";
        EXPECT_EQ(EDGE + c.bottom, pressed.y0) << c.what;
        EXPECT_EQ(centre, (pressed.x0 + pressed.x1) / 2) << c.what;
        const uint32_t second = c.first == UI_CHAR_PURCHASE_CHILD_TEXT1 ? UI_CHAR_PURCHASE_CHILD_TEXT2
                                                                        : UI_CHAR_PURCHASE_CHILD_TEXT1;
        const Box one = box(FrameGetChild(panel, c.first)), two = box(FrameGetChild(panel, second));
        EXPECT_GT(one.y1, one.y0) << c.what;
        EXPECT_EQ(centre, (one.x0 + one.x1) / 2) << c.what;
        EXPECT_EQ(centre, (two.x0 + two.x1) / 2) << c.what;
        if (c.top) {
            EXPECT_EQ(H - EDGE, one.y1) << c.what << ": the first at the top";
            EXPECT_EQ(one.y0, two.y1) << c.what << ": the second under it";
        }
        else {
            EXPECT_EQ(pressed.y1 + line / 2, one.y0) << c.what << ": the first above the button";
            EXPECT_EQ(one.y1, two.y0) << c.what << ": the second above it";
        }
        FrameDestroy(panel);
    }
}

// Result 193: a panel only for an offer made (error 0); the panel waits for its value,
// turns its offer when it paints, and sends the player to the store page.
TEST_F(UiCharSelectTest, AnOfferMadeGetsAPanelThatWaitsForItsValue) {
    SetAccess(0x1);
    Add(L"Aria");
    Open();
    CLogLines log;
    const uint32_t refused[2] = { 17, 0x4 };
    Post(NET_RESULT_SLOT_INFO, refused, sizeof(refused));
    EXPECT_FALSE(Dialog(UI_CHAR_SELECT_CHILD_PURCHASE));
    EXPECT_TRUE(log.Saw(L"error 17: no panel"));
    Post(NET_RESULT_SLOT_INFO, refused, 4);
    EXPECT_FALSE(Dialog(UI_CHAR_SELECT_CHILD_PURCHASE));

    const uint32_t made[2] = { 0, 0x800 };
    Post(NET_RESULT_SLOT_INFO, made, sizeof(made));
    const FrameId panel = Dialog(UI_CHAR_SELECT_CHILD_PURCHASE);
    ASSERT_TRUE(panel);
    uint32_t offer[3] = {};
    FrameSendMsg(m_select, UI_MSG_CHAR_SELECT_OFFER, nullptr, offer);
    EXPECT_EQ(0x800u, offer[1]);
    uint32_t index = 0;
    FrameSendMsg(panel, UI_CHAR_PURCHASE_MSG_GET_INDEX, nullptr, &index);
    EXPECT_EQ(14u, index) << "access 0x1 lacks 0x4";
    EXPECT_EQ(std::wstring(TextFromId(94065)), Coded(FrameGetChild(panel, UI_CHAR_PURCHASE_CHILD_TEXT1)));
    EXPECT_EQ(std::wstring(TextFromId(88094)), Coded(FrameGetChild(panel, UI_CHAR_PURCHASE_CHILD_TEXT2)));
    EXPECT_EQ(256.0f - 96, Measured(panel).w) << "offer 14 until it paints";
    FrameSetRect(panel, { 0, 0 }, { 216, 256 });
    FrameInvalidateContent(panel);
    Turn();
    FrameSendMsg(panel, UI_CHAR_PURCHASE_MSG_GET_INDEX, nullptr, &index);
    EXPECT_EQ(87u, index) << "0x800 turns the offer as the panel paints";
    EXPECT_EQ(244.0f, Measured(panel).w);

    // Flag 0x4 wins over every other.
    const FrameId bare = FrameCreate(m_parent, 0, 77, CharPurchasePanelProc, nullptr, nullptr);
    FrameSendMsg(bare, UI_CHAR_PURCHASE_MSG_SET_VALUE, (void *)(uintptr_t)(0x4 | 0x20 | 0x800), nullptr);
    EXPECT_EQ(263.0f, Measured(bare).w);
    EXPECT_EQ(392.0f, Measured(bare).h);

    // Its button, or the left button pressed on the panel, asks the parent for the store
    // page; another mouse button does not.
    s_raised.clear();
    FrameSendMsg(FrameGetChild(bare, UI_CHAR_PURCHASE_CHILD_BUTTON), CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(1u, s_raised.size());
    EXPECT_EQ(6u, s_raised[0].id);
    FrameSetRect(bare, { 300, 300 }, { 100, 100 });
    Turn();
    FrameSizeF root;
    FrameGetRootSize(&root);
    FramePointF point;
    FrameMapPointBetween(&point, bare, { 50, 60 }, 0);          // above the button
    EventMouseData mouse = { EVENT_BUTTON_NONE, 0, point.x / root.w, point.y / root.h, 0, 0 };
    Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
    for (uint32_t button : { 1u, 0u }) {
        mouse.button = button;
        mouse.buttons = 1u << button;
        Raise(EVENT_BUTTON_DOWN, sizeof(mouse), &mouse);
        mouse.buttons = 0;
        Raise(EVENT_BUTTON_UP, sizeof(mouse), &mouse);
        Turn();
        EXPECT_EQ(button ? 1u : 2u, s_raised.size()) << "button " << button;
    }
    EXPECT_EQ(6u, s_raised.back().id);
    FrameDestroy(bare);
}

//===========================================================================
// Against the realm
//===========================================================================
class UiCharSelectRealmTest : public UiCharSelectTest {
protected:
    void SetUp () override {
        UiCharSelectTest::SetUp();
        ASSERT_EQ("", Realm("auth reset"));
        NetCliForgetRunState();
        ASSERT_TRUE(portal::Install(L"ucs", &m_folder)) << "the stand-in login library of VD_PORTAL_DIR";
        const std::string address = realm::Address("auth1");
        NetCliSetAuthServer(std::wstring(address.begin(), address.end()).c_str());
        ASSERT_TRUE(NetCliInit(6112));
        m_started = true;
        ASSERT_TRUE(UntilPosted([] { return NetCliGetAuthState() == 0; })) << "the login server is current";
        NetCliLogout();             // the records earlier tests left, gone as after a logout
    }
    void TearDown () override {
        if (m_parent)
            FrameDestroy(m_parent);
        m_parent = 0;
        if (m_started) {
            NetCliLogout();
            NetCliShutdown();
        }
        UiCharSelectTest::TearDown();
        portal::Uninstall(m_folder);
        Realm("auth reset");
    }
    // Logs in to RealmSelect (or another account with so many characters) and applies its
    // account data as the shell does. The character records and the account data arrive
    // before the login's own end, which alone brings the unlocks and the paid-rename
    // counter: the login's result is waited for too.
    void LogIn (const wchar_t account[] = SELECT_ACCOUNT, unsigned characters = 4) {
        s_loginError = NONE;
        EventRegisterHandler(EVENT_NET, OnLoginResult, 0);
        NetCliLogin(account, PASSWORD, nullptr, L"");
        NetCliCharacterInfo record;
        const bool done = UntilPosted([&record, characters] {
            return s_loginError != NONE && NetCliGetCharacter(characters - 1, &record)
                && !NetCliIsAccountDataPending();
        });
        EventUnregisterHandler(EVENT_NET, OnLoginResult);
        ASSERT_TRUE(done);
        ASSERT_EQ(0u, s_loginError);
        PrefResetAccount();
        TArray<uint8_t> block;
        NetCliGetAccountData(&block);
        PrefSetAcctData(block.Count(), block.Ptr());
        MissionCliResetCampaignMasks();
    }
    void Reopen () {
        if (m_parent)
            FrameDestroy(m_parent);
        s_raised.clear();
        Open();
    }

    static void OnLoginResult (const EventHandlerHdr & hdr, const void * data) {
        EventNetHdr net;
        uint32_t error;
        if (!data || hdr.bytes < sizeof(net) + sizeof(error))
            return;
        memcpy(&net, data, sizeof(net));
        if (net.code == NET_RESULT_LOGIN)
            memcpy(&s_loginError, (const uint8_t *)data + sizeof(net), sizeof(error));
    }

    bool            m_started = false;
    std::wstring    m_folder;
    static uint32_t s_loginError;       // NONE until the login's result was raised
};
uint32_t UiCharSelectRealmTest::s_loginError = NONE;

TEST_F(UiCharSelectRealmTest, TheRealmsCharactersPlayAnotherAndKeepTheirSlotsAcrossALogin) {
    const std::string faults = Realm("auth faults");      // an earlier test's stay
    LogIn();
    // Its account data is no preference block: no stored order, the names in turn.
    Open();
    EXPECT_EQ(std::vector<std::wstring>({ L"Aldric", L"Brenna", L"Corvin", L"Dorran", L"-", L"-" }), Cards());
    EXPECT_TRUE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_TITLE)) << "campaigns 1 and 2";
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR) || Enabled(UI_CHAR_SELECT_CHILD_CREATE));
    const Raised * shown = Last(UI_PREGAME_SELECT_SHOW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(L"Aldric", shown->name) << "the login's current character";

    // Another character: made current by the login server first, then played.
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_PLAY, (void *)L"Brenna", nullptr);
    EXPECT_TRUE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_WAIT_SELECT));
    EXPECT_FALSE(FrameIsEnabled(m_select));
    ASSERT_TRUE(UntilPosted([] { return Last(UI_PREGAME_SELECT_PLAY) != nullptr; }));
    EXPECT_EQ(L"Brenna", Last(UI_PREGAME_SELECT_PLAY)->name);
    EXPECT_TRUE(FrameIsEnabled(m_select));
    EXPECT_FALSE(FrameGetChild(m_select, UI_CHAR_SELECT_CHILD_WAIT_SELECT));

    // A stored order naming slot 3 twice: repaired at once, and stored on the server.
    StoreSlotOrder({ 4, 4, 2, 1 });
    Reopen();
    EXPECT_EQ(std::vector<std::wstring>({ L"Dorran", L"Corvin", L"Brenna", L"Aldric", L"-", L"-" }), Cards());
    EXPECT_EQ(std::vector<uint8_t>({ 4, 3, 2, 1 }), StoredSlotOrder());
    PrefFlush();
    ASSERT_TRUE(UntilPosted([] { return !NetCliIsAccountDataPending(); })) << "the store answered";

    // A new login brings the same order back.
    FrameDestroy(m_parent);
    m_parent = 0;
    NetCliLogout();
    PrefResetAccount();
    EXPECT_TRUE(StoredSlotOrder().empty());
    LogIn();
    EXPECT_EQ(std::vector<uint8_t>({ 4, 3, 2, 1 }), StoredSlotOrder());
    Reopen();
    EXPECT_EQ(std::vector<std::wstring>({ L"Dorran", L"Corvin", L"Brenna", L"Aldric", L"-", L"-" }), Cards());
    // The selection added no copy of Brenna, whose empty record would have come after hers.
    NetCliCharacterInfo brenna;
    NetCliFindCharacter(L"Brenna", &brenna);
    EXPECT_EQ(37u + 5u, brenna.summaryBytes);
    EXPECT_EQ(faults, Realm("auth faults")) << "no request before the reply to the one before";
}

// Deletion through the dialog: an error on command is shown and removes nobody; a
// deletion done keeps the others in their slots.
TEST_F(UiCharSelectRealmTest, ADeletionKeepsTheOthersInTheirSlots) {
    LogIn();
    Open();
    EXPECT_EQ(std::vector<std::wstring>({ L"Aldric", L"Brenna", L"Corvin", L"Dorran", L"-", L"-" }), Cards());
    const auto deleteBrenna = [this] {
        FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Brenna", nullptr);
        Click(UI_CHAR_SELECT_CHILD_DELETE);
        const FrameId dialog = Dialog(UI_CHAR_SELECT_CHILD_DELETE_DIALOG);
        ASSERT_TRUE(dialog);
        Type(FrameGetChild(dialog, GMNAMECONFIRM_CHILD_EDIT), L"brenna ");
        Press(dialog, GMNAMECONFIRM_CHILD_CONFIRM);
        EXPECT_FALSE(FrameIsValid(dialog));
        EXPECT_TRUE(Dialog(UI_CHAR_SELECT_CHILD_WAIT_DELETE));
        EXPECT_FALSE(FrameIsEnabled(m_select));
    };
    ASSERT_EQ("", Realm("auth delete error 35"));
    deleteBrenna();
    ASSERT_TRUE(UntilPosted([this] { return Dialog(UI_CHAR_SELECT_CHILD_ERROR) != 0; }));
    EXPECT_FALSE(Dialog(UI_CHAR_SELECT_CHILD_WAIT_DELETE));
    EXPECT_TRUE(FrameIsEnabled(m_select));
    EXPECT_FALSE(Last(UI_PREGAME_SELECT_REMOVE));
    UiDestroyChild(m_select, UI_CHAR_SELECT_CHILD_ERROR);

    ASSERT_EQ("", Realm("auth delete error 0"));
    deleteBrenna();
    ASSERT_TRUE(UntilPosted([] { return Last(UI_PREGAME_SELECT_REMOVE) != nullptr; }));
    EXPECT_EQ(L"Brenna", Last(UI_PREGAME_SELECT_REMOVE)->name);
    EXPECT_EQ(std::vector<std::wstring>({ L"Aldric", L"-", L"Corvin", L"Dorran", L"-", L"-" }), Cards());
    EXPECT_EQ(std::vector<uint8_t>({ 1, 3, 4 }), StoredSlotOrder());
    EXPECT_TRUE(FrameIsEnabled(m_select));
}

// The forced rename and the paid one against the login server: a name in use is refused
// and the dialog stays with the error; a rename done renames the card and the record; a
// paid rename counts at once, and the next login brings the server's count.
TEST_F(UiCharSelectRealmTest, RenamesAreRefusedForANameInUseAndPaidOnesCounted) {
    const uint32_t ENGLISH = 1;             // the realm account's territory names in Japanese first
    LogIn();
    EXPECT_EQ(2u, UiCharPaidRenamesLeft()) << "three bought, one used";
    Open();

    // A paid rename of Aldric, asked and confirmed once more.
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Aldric", nullptr);
    Click(UI_CHAR_SELECT_CHILD_RENAME);
    FrameId dialog = Dialog(UI_CHAR_SELECT_CHILD_PAID_RENAME_DIALOG);
    ASSERT_TRUE(dialog);
    Type(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_RETYPE), L"aldric");
    TypeName(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_ENTRY), L"Ada Lovelace", ENGLISH);
    ASSERT_TRUE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM));
    Press(dialog, UI_CHAR_RENAME_CHILD_CONFIRM);
    const FrameId confirm = FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_CONFIRM_DLG);
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_WAIT)) << "nothing asked before the second yes";
    const uint32_t YES = 6;                 // the message dialog's button labelled 25
    ASSERT_EQ("", Realm("auth reply late"));
    Press(confirm, YES);
    EXPECT_FALSE(FrameIsValid(confirm));
    EXPECT_TRUE(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_WAIT));
    EXPECT_FALSE(FrameIsEnabled(dialog));

    // While the server holds its answer, results for other names are dropped.
    CLogLines log;
    NetCliCharacterRenamed other = { 0, L"Ada Lovelace", L"Brenna" };
    Post(NET_RESULT_PAID_RENAME, &other, sizeof(other));
    NetCliCharacterRenamed otherNew = { 0, L"Ada Byron", L"Aldric" };
    Post(NET_RESULT_PAID_RENAME, &otherNew, sizeof(otherNew));
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_TRUE(log.Saw(L"for 'Brenna' to 'Ada Lovelace', not asked here"));
    EXPECT_TRUE(log.Saw(L"for 'Aldric' to 'Ada Byron', not asked here"));
    EXPECT_EQ(2u, UiCharPaidRenamesLeft());
    ASSERT_TRUE(UntilPosted([] { return Realm("auth release") == "1"; }));
    ASSERT_EQ("", Realm("auth reply ok"));
    ASSERT_TRUE(UntilPosted([] { return Last(UI_PREGAME_SELECT_RENAME) != nullptr; }));
    EXPECT_EQ(L"Aldric>Ada Lovelace", Last(UI_PREGAME_SELECT_RENAME)->name);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(m_select));
    EXPECT_EQ(1u, UiCharPaidRenamesLeft()) << "counted without a new login";
    EXPECT_EQ(1.0f, FrameGetOpacity(Button(UI_CHAR_SELECT_CHILD_RENAME)));
    NetCliCharacterInfo record;
    NetCliFindCharacter(L"Ada Lovelace", &record);
    EXPECT_STREQ(L"Ada Lovelace", record.name);

    // Corvin must be renamed before he plays: to the name just taken, refused.
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_PLAY, (void *)L"Corvin", nullptr);
    dialog = Dialog(UI_CHAR_SELECT_CHILD_RENAME_DIALOG);
    ASSERT_TRUE(dialog);
    const FrameId entry = FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_ENTRY);
    TypeName(entry, L"ada lovelace", ENGLISH);
    ASSERT_TRUE(On(dialog, UI_CHAR_RENAME_CHILD_CONFIRM));
    Press(dialog, UI_CHAR_RENAME_CHILD_CONFIRM);
    EXPECT_TRUE(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_WAIT));
    ASSERT_TRUE(UntilPosted([dialog] { return FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_ERROR) != 0; }));
    EXPECT_TRUE(FrameIsValid(dialog)) << "open for another try";
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_FALSE(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_WAIT));
    NetCliFindCharacter(L"Corvin", &record);
    EXPECT_EQ(107u, record.value);
    FrameDestroy(FrameGetChild(dialog, UI_CHAR_RENAME_CHILD_ERROR));

    TypeName(entry, L"Corvin Marsh", ENGLISH);
    Press(dialog, UI_CHAR_RENAME_CHILD_CONFIRM);
    ASSERT_TRUE(UntilPosted([] { return Last(UI_PREGAME_SELECT_RENAME)->name == L"Corvin>Corvin Marsh"; }));
    EXPECT_FALSE(FrameIsValid(dialog));
    NetCliFindCharacter(L"Corvin Marsh", &record);
    EXPECT_EQ(0u, record.value) << "may play now";
    EXPECT_EQ(1u, UiCharPaidRenamesLeft()) << "the forced rename costs nothing";

    // The last paid rename: the button goes.
    FrameSendMsg(m_select, UI_CHAR_SELECT_MSG_SELECT, (void *)L"Dorran", nullptr);
    Click(UI_CHAR_SELECT_CHILD_RENAME);
    dialog = Dialog(UI_CHAR_SELECT_CHILD_PAID_RENAME_DIALOG);
    ASSERT_TRUE(dialog);
    Type(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_RETYPE), L"Dorran");
    TypeName(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_ENTRY), L"Dorran Vale", ENGLISH);
    Press(dialog, UI_CHAR_RENAME_CHILD_CONFIRM);
    Press(FrameGetChild(dialog, UI_CHAR_PAID_RENAME_CHILD_CONFIRM_DLG), YES);
    ASSERT_TRUE(UntilPosted([] { return Last(UI_PREGAME_SELECT_RENAME)->name == L"Dorran>Dorran Vale"; }));
    EXPECT_EQ(0u, UiCharPaidRenamesLeft());
    EXPECT_EQ(0.0f, FrameGetOpacity(Button(UI_CHAR_SELECT_CHILD_RENAME)));
    EXPECT_FALSE(Enabled(UI_CHAR_SELECT_CHILD_RENAME));
    EXPECT_EQ("3", Realm("auth counter RealmSelect"));

    // The next login brings the server's count.
    FrameDestroy(m_parent);
    m_parent = 0;
    NetCliLogout();
    LogIn();
    EXPECT_EQ(3u, NetCliGetAccountCounter());
    EXPECT_EQ(0u, UiCharPaidRenamesLeft());
}

// The offer as the login server makes it, on command: its value reaches the panel; an
// error makes none.
TEST_F(UiCharSelectRealmTest, TheServersOfferReachesThePanel) {
    ASSERT_EQ("", Realm("auth offer 0x20"));
    LogIn(L"create@realm.example", 1);
    Open();
    ASSERT_TRUE(UntilPosted([this] { return Dialog(UI_CHAR_SELECT_CHILD_PURCHASE) != 0; }));
    uint32_t offer[3] = {};
    FrameSendMsg(m_select, UI_MSG_CHAR_SELECT_OFFER, nullptr, offer);
    EXPECT_EQ(0x20u, offer[1]);
    EXPECT_EQ(std::wstring(TextFromId(90032)),
        Coded(FrameGetChild(Dialog(UI_CHAR_SELECT_CHILD_PURCHASE), UI_CHAR_PURCHASE_CHILD_TEXT1)));

    ASSERT_EQ("", Realm("auth offer 0x4 31"));
    CLogLines log;
    Reopen();
    ASSERT_TRUE(UntilPosted([&log] { return log.Saw(L"error 31: no panel"); }));
    EXPECT_FALSE(Dialog(UI_CHAR_SELECT_CHILD_PURCHASE));
}

} // namespace
