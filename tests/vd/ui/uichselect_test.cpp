// The character select screen over the login client's records set by the test: the
// slot order preference read, repaired and written, the sort modes, the buttons of each
// account, deletion keeping the slots, playing, and server results that name nobody or
// come out of turn. Then against the realm's login server: its account's characters
// (summaries from the realm's own packer) listed, another character played through a
// selection, and a repaired slot order kept across a new login.
#include "uitest.h"
#include <cstring>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "support/loglines.h"
#include "support/portallogin.h"
#include "support/realm.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/char/uichselect.h"
#include "vd/ui/char/uichselector.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uipregame.h"

using namespace uitest;

namespace {

const uint32_t NONE = 0xFFFFFFFF;

struct Raised {
    uint32_t     id;
    uintptr_t    value;
    std::wstring name;          // 7: the character's, 10 and 15: the value's, 14: the request's
    uint32_t     status;        // 14
};
std::vector<Raised> s_raised;

uint32_t ParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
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
std::vector<uint8_t> StoredOrder () {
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

void StoreOrder (const std::vector<uint8_t> & bytes) {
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

TArray<UiCharSelectEntry> List (const std::vector<std::wstring> & names, unsigned slots) {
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
        const uint8_t entry[4] = { 1, 0, (uint8_t)count, (uint8_t)(count >> 8) };
        NetCliSetUnlocks(entry, sizeof(entry));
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
        m_parent = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 943, ParentProc, nullptr, nullptr);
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
    // A network result, raised as the login client posts it.
    void Post (uint32_t code, const void * payload, uint32_t bytes) {
        std::vector<uint8_t> event(sizeof(EventNetHdr) + bytes);
        const EventNetHdr hdr = { code, 0, bytes };
        memcpy(event.data(), &hdr, sizeof(hdr));
        if (bytes)
            memcpy(event.data() + sizeof(hdr), payload, bytes);
        Raise(EVENT_NET, (unsigned)event.size(), event.data());
    }
    void Click (uint32_t code) { FrameSendMsg(Button(code), CTLBTN_MSG_CLICK, nullptr, nullptr); }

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
        StoreOrder(c.stored);
        std::vector<std::wstring> names;
        for (unsigned i = 0; i < c.characters; ++i)
            names.push_back(std::wstring(L"C") + (wchar_t)(L'a' + i));
        TArray<UiCharSelectEntry> list = List(names, c.slots);
        EXPECT_EQ(c.consistent, UiCharSelectLoadSlotOrder(&list)) << c.what;
        std::vector<unsigned> got;
        for (unsigned i = 0; i < list.Count(); ++i)
            got.push_back(list[i].index);
        EXPECT_EQ(c.slotsOf, got) << c.what;
        // Slot order mode writes a repaired order back at once, then sorts by slot.
        UiCharSelectSortList(&list, UI_CHAR_SELECT_SORT_SLOTS);
        EXPECT_EQ(c.written, StoredOrder()) << c.what;
        for (unsigned i = 0; i < list.Count(); ++i)
            EXPECT_EQ(i, list[i].index) << c.what;
    }

    // The writer pads to an even length two past the entries: the string ends there.
    TArray<UiCharSelectEntry> list = List({ L"A", L"B", L"C" }, 3);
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
    TArray<UiCharSelectEntry> big = List(many, 300);
    for (unsigned i = 0; i < big.Count(); ++i)
        big[i].index = i;
    CLogLines log;
    UiCharSelectSaveSlotOrder(big);
    EXPECT_TRUE(log.Saw(L"slot 255 of character 255 cannot be stored"));
    const std::vector<uint8_t> kept = StoredOrder();
    ASSERT_EQ(255u, kept.size());
    EXPECT_EQ(255, kept.back());
    TArray<UiCharSelectEntry> again = List(many, 300);
    EXPECT_TRUE(UiCharSelectLoadSlotOrder(&again));
    for (unsigned i = 0; i < again.Count(); ++i)
        EXPECT_EQ(i, again[i].index);
}

TEST_F(UiCharSelectTest, KindOrderPutsReadablePvpFirstAndEmptySlotsLast) {
    TArray<UiCharSelectEntry> list = List({ L"Ann", L"Bob", L"Cid", L"Dee", L"Eve" }, 6);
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
    StoreOrder({ 3, 1, 2 });                    // Aria 2, Bram 0, Cora 1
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
    EXPECT_EQ(std::vector<uint8_t>({ 3, 1, 2 }), StoredOrder());

    // Bram deleted: his byte goes, Aria and Cora stay in slots 2 and 1.
    FrameCreate(m_select, 0, UI_CHAR_SELECT_CHILD_WAIT_DELETE, DlgNetCancelProc, nullptr, nullptr);
    NetCliFindOrAddCharacter(L"Bram")->state = 3600;
    result.error = 0;
    Post(NET_RESULT_CHARACTER_DELETED, &result, sizeof(result));
    const Raised * removed = Last(UI_PREGAME_SELECT_REMOVE);
    ASSERT_TRUE(removed);
    EXPECT_EQ(L"Bram", removed->name);
    EXPECT_EQ(std::vector<uint8_t>({ 3, 2 }), StoredOrder());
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
    EXPECT_EQ(std::vector<uint8_t>({ 3, 2 }), StoredOrder());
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
    EXPECT_TRUE(log.Saw(L"'Bram' must be renamed"));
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
    StoreOrder({ 1, 2 });                       // Aria 0, Bram 1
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

//===========================================================================
// Against the realm
//===========================================================================
const wchar_t  SELECT_ACCOUNT[] = L"select@realm.example";
const wchar_t  PASSWORD[] = L"realm-secret";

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
    // Logs in to RealmSelect and applies its account data as the shell does.
    void LogIn () {
        NetCliLogin(SELECT_ACCOUNT, PASSWORD, nullptr, L"");
        NetCliCharacterInfo record;
        ASSERT_TRUE(UntilPosted([&record] { return NetCliGetCharacter(3, &record) && !NetCliIsAccountDataPending(); }));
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

    bool         m_started = false;
    std::wstring m_folder;
};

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
    StoreOrder({ 4, 4, 2, 1 });
    Reopen();
    EXPECT_EQ(std::vector<std::wstring>({ L"Dorran", L"Corvin", L"Brenna", L"Aldric", L"-", L"-" }), Cards());
    EXPECT_EQ(std::vector<uint8_t>({ 4, 3, 2, 1 }), StoredOrder());
    PrefFlush();
    ASSERT_TRUE(UntilPosted([] { return !NetCliIsAccountDataPending(); })) << "the store answered";

    // A new login brings the same order back.
    FrameDestroy(m_parent);
    m_parent = 0;
    NetCliLogout();
    PrefResetAccount();
    EXPECT_TRUE(StoredOrder().empty());
    LogIn();
    EXPECT_EQ(std::vector<uint8_t>({ 4, 3, 2, 1 }), StoredOrder());
    Reopen();
    EXPECT_EQ(std::vector<std::wstring>({ L"Dorran", L"Corvin", L"Brenna", L"Aldric", L"-", L"-" }), Cards());
    // The selection added no copy of Brenna, whose empty record would have come after hers.
    NetCliCharacterInfo brenna;
    NetCliFindCharacter(L"Brenna", &brenna);
    EXPECT_EQ(37u + 5u, brenna.summaryBytes);
    EXPECT_EQ(faults, Realm("auth faults")) << "no request before the reply to the one before";
}

} // namespace
