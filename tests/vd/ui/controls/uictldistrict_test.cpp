// The district chooser: the list's entries (district numbers from the counts, the
// current number above them, the pending district, other languages, the last visited or
// the international district and "other"), choosing before and in the game (report,
// confirmation, travel, the travel wait), opening with fresh, stale, refused and lost
// counts, the selection dialog's regions and languages, and current districts the lists
// do not offer.
#include "vd/ui/uitest.h"
#include <cstring>
#include <vector>
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/dlgmsg.h"
#include "engine/event/event.h"
#include "support/loglines.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictldistrict.h"
#include "vd/ui/uidistrict.h"
#include "vd/mission/missiontest.h"

using namespace uitest;

namespace {

const uint32_t MAP = 40;

uint32_t E (int32_t territory, uint32_t language, uint32_t kind, uint32_t number = 0) {
    return UiDistrictEntryValue(territory, language, kind, number);
}

std::vector<uint32_t> Entries (const UiDistrict & current, const UiDistrict & pending = { MISSIONS, 7, 18, ~0u }) {
    TArray<uint32_t> values;
    UiDistrictBuildEntries(current, pending, &values);
    return std::vector<uint32_t>(values.Ptr(), values.Ptr() + values.Count());
}

struct Requested {
    uint32_t kind, map;
};
std::vector<Requested> s_requested;
std::vector<UiDistrict> s_reported;
std::vector<UiMsgTravelDistrict> s_travels;

const UiNetCalls s_chooserCalls = {
    [] { return true; },
    [] {},
    [] (uint32_t, uint32_t kind, uint32_t map) { s_requested.push_back({ kind, map }); },
    [] (const wchar_t *, const uint8_t *, unsigned, const void *) {},
};

// The chooser's parent: records what it reports, and the travels broadcast.
uint32_t DistrictParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, UI_MSG_TRAVEL_DISTRICT);
    if (hdr.msgId == UI_MSG_TRAVEL_DISTRICT)
        s_travels.push_back(*(const UiMsgTravelDistrict *)data);
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == UI_CTLDISTRICT_NOTIFY_CHOSEN)
            s_reported.push_back(*(const UiDistrict *)notify.value1);
    }
    return FrameDefProc(hdr, data, result);
}

class UiCtlDistrictTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        s_requested.clear();
        s_reported.clear();
        s_travels.clear();
        UiSetNetCalls(&s_chooserCalls);
        StartRoot();
        g_netCliAccount.accountTerritory = 0;
        g_netCliAccount.territory = 0;
        m_parent = FrameCreate(Game(), 0, 40, DistrictParentProc, nullptr, nullptr);
    }
    void TearDown () override {
        UiTest::TearDown();
        UiSetNetCalls(nullptr);
        missiontest::ResetContext();
        ConstMissionStandInReset();
        PrefSetValue(PREF_VALUE_DISTRICT_NON_INTL_TERRITORY, 7);
        PrefSetValue(PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE, 18);
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
    }
    void Reply (uint32_t map, uint32_t kind, uint32_t error, const uint32_t counts[11]) {
        struct {
            uint32_t             header[3];
            NetCliDistrictCounts counts;
        } post = { { NET_RESULT_DISTRICT_COUNTS, 0, 64 }, {} };
        post.counts.error = error;
        post.counts.values[0] = 1;
        post.counts.values[1] = map;
        post.counts.values[2] = kind;
        memcpy(post.counts.counts, counts, 11 * sizeof(uint32_t));
        Raise(EVENT_NET, sizeof(post), &post);
    }
    FrameId Chooser (uint32_t styles, const UiDistrict & current) {
        const FrameId chooser = FrameCreate(m_parent, styles, 0, UiCtlDistrictProc, nullptr, nullptr);
        FrameSendMsg(chooser, UI_CTLDISTRICT_MSG_SET, (void *)&current, nullptr);
        Turn();
        return chooser;
    }
    static FrameId List (FrameId chooser) { return FrameGetChild(chooser, UI_CTLDISTRICT_CHILD_LIST); }
    static std::vector<uint32_t> Values (FrameId list) {
        uint32_t count = 0;
        FrameSendMsg(list, CTL_DROPLIST_MSG_COUNT, &count, nullptr);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i) {
            CtlMsgValueAnswer answer = { i, 0 };
            FrameSendMsg(list, CTL_DROPLIST_MSG_GET_VALUE, &answer, nullptr);
            values.push_back(answer.answer);
        }
        return values;
    }
    static uint32_t Selected (FrameId list) {
        uint32_t index = CTL_DROPLIST_INDEX_NULL;
        FrameSendMsg(list, CTL_DROPLIST_MSG_GET_SELECTION, &index, nullptr);
        return index == CTL_DROPLIST_INDEX_NULL ? 0xDEAD : Values(list)[index];
    }
    // The player picks the entry of value, as the list reports it.
    static void Pick (FrameId chooser, uint32_t value) {
        const std::vector<uint32_t> values = Values(List(chooser));
        for (uint32_t i = 0; i < values.size(); ++i)
            if (values[i] == value) {
                FrameNotifyParent(List(chooser), CTL_DROPLIST_NOTIFY_CHOSEN, i, 0);
                return;
            }
        ADD_FAILURE() << "no entry " << std::hex << value;
    }
    static void Open (FrameId chooser) { FrameNotifyParent(List(chooser), CTL_DROPLIST_NOTIFY_OPENED, 0, 0); }
    FrameId m_parent = 0;
};

TEST_F(UiCtlDistrictTest, EntriesFollowTheSevenSteps) {
    const uint32_t OTHER = DISTRICT_ENTRY_OTHER;
    EXPECT_EQ(0x07122000u, E(7, 18, DISTRICT_KIND_OTHER));
    int32_t t;
    uint32_t l, k, n;
    UiDistrictEntryDecode(E(-2, 0, 3, 12), &t, &l, &k, &n);
    EXPECT_EQ(-2, t);
    EXPECT_EQ(12u, n);

    // No counts: district 1 only, the current number 4 still listed; the international
    // district and "other" for a player of territory 0.
    EXPECT_EQ((std::vector<uint32_t> { E(0, 0, 0), E(0, 0, 3, 1), E(0, 0, 3, 4), E(-2, 0, 0), OTHER }),
        Entries({ MAP, 0, 0, 4 }));

    // Counts of five in language 3 of territory 2; language 0 offered besides; a pending
    // district of another language.
    uint32_t counts[11] = { 2, 0, 0, 5 };
    DistrictCountsRequest(MAP, 2);
    Reply(MAP, 2, 0, counts);
    EXPECT_EQ((std::vector<uint32_t> { E(2, 3, 0), E(2, 3, 3, 1), E(2, 3, 3, 2), E(2, 3, 3, 3), E(2, 3, 3, 4),
                                       E(2, 3, 3, 5), E(2, 4, 0), E(2, 0, 0), E(-2, 0, 0), OTHER }),
        Entries({ MAP, 2, 3, 1 }, { MAP, 2, 4, 0 }));

    // In the international district: the last visited other district, or the account's
    // when the preference is out of range or not visitable.
    PrefSetValue(PREF_VALUE_DISTRICT_NON_INTL_TERRITORY, 2);
    PrefSetValue(PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE, 9);
    EXPECT_EQ((std::vector<uint32_t> { E(-2, 0, 0), E(-2, 0, 3, 1), E(2, 9, 0), OTHER }), Entries({ MAP, -2, 0, 1 }));
    static const uint32_t s_bad[][2] = { { 9, 0 }, { 2, 11 }, { 5, 0 }, { 0, 3 } };
    for (const auto & bad : s_bad) {
        PrefSetValue(PREF_VALUE_DISTRICT_NON_INTL_TERRITORY, bad[0]);
        PrefSetValue(PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE, bad[1]);
        EXPECT_EQ(E(0, 0, 0), Entries({ MAP, -2, 0, 1 })[2]) << bad[0] << "/" << bad[1];
    }

    // A map of every territory's districts that the account may take internationally:
    // no other region; a player of territory 5 has nowhere else to go either.
    ConstMissionStandInSetType(MAP, DISTRICT_MAP_TYPE_ALL);
    EXPECT_EQ((std::vector<uint32_t> { E(0, 0, 0), E(0, 0, 3, 1) }), Entries({ MAP, 0, 0, 1 }));
    ConstMissionStandInSetType(MAP, 0);
    g_netCliAccount.accountTerritory = 5;
    EXPECT_EQ((std::vector<uint32_t> { E(5, 0, 0), E(5, 0, 3, 1) }), Entries({ MAP, 5, 0, 1 }));
}

TEST_F(UiCtlDistrictTest, ChoicesBeforeTheGameAreReported) {
    const FrameId chooser = Chooser(0, { MAP, 0, 0, 4 });
    EXPECT_EQ(E(0, 0, 3, 4), Selected(List(chooser)));
    EXPECT_TRUE(FrameIsEnabled(List(chooser)));
    Pick(chooser, E(0, 0, 3, 1));
    ASSERT_EQ(1u, s_reported.size());
    EXPECT_EQ(1u, s_reported[0].instance);
    EXPECT_EQ(0, s_reported[0].territory);
    Pick(chooser, E(-2, 0, 0));
    ASSERT_EQ(2u, s_reported.size());
    EXPECT_EQ(-2, s_reported[1].territory);
    EXPECT_EQ(0u, s_reported[1].instance);

    // A language whose count is 0 goes to any district of it.
    uint32_t counts[11] = { 0, 0, 0, 3 };
    DistrictCountsRequest(MAP, 0);
    Reply(MAP, 0, 0, counts);
    Pick(chooser, E(0, 0, 3, 1));
    ASSERT_EQ(3u, s_reported.size());
    EXPECT_EQ(0u, s_reported[2].instance);

    // "Other" opens the selection dialog and waits for it; cancel selects the current one.
    Pick(chooser, DISTRICT_ENTRY_OTHER);
    const FrameId dialog = FrameGetChild(chooser, CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsEnabled(List(chooser)));
    FrameNotifyParent(FrameGetChild(dialog, UI_CTLDISTRICTDLG_CHILD_CANCEL), 6, 0, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(List(chooser)));
    EXPECT_EQ(E(0, 0, 3, 4), Selected(List(chooser)));
    EXPECT_EQ(3u, s_reported.size());
    // Closed without an answer (key 9 closes it): the same as cancel.
    Pick(chooser, DISTRICT_ENTRY_OTHER);
    ASSERT_TRUE(FrameGetChild(chooser, CHILD_SELECTION_DIALOG));
    EXPECT_FALSE(FrameIsEnabled(List(chooser)));
    FrameClose(FrameGetChild(chooser, CHILD_SELECTION_DIALOG));
    EXPECT_FALSE(FrameGetChild(chooser, CHILD_SELECTION_DIALOG));
    EXPECT_TRUE(FrameIsEnabled(List(chooser)));
}

TEST_F(UiCtlDistrictTest, ChoicesInTheGameAreConfirmedAndTravelled) {
    MissionCliContext & mission = missiontest::Context();
    mission.mapId = MAP;
    mission.district = 1;
    mission.districtLanguage = 0;
    const FrameId chooser = Chooser(UI_CTLDISTRICT_STYLE_IN_GAME, { MAP, 0, 0, 1 });

    // Where the player is: nothing happens.
    Pick(chooser, E(0, 0, 3, 1));
    EXPECT_FALSE(FrameGetChild(chooser, UI_CTLDISTRICT_CHILD_CONFIRM));

    // Another district: confirmation; declined, then accepted.
    Pick(chooser, E(-2, 0, 0));
    FrameId confirm = FrameGetChild(chooser, UI_CTLDISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(FrameIsEnabled(List(chooser)));
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BUTTON4, 0, 0);
    FrameDestroy(confirm);
    EXPECT_TRUE(FrameIsEnabled(List(chooser)));
    EXPECT_EQ(E(0, 0, 3, 1), Selected(List(chooser)));
    EXPECT_TRUE(s_travels.empty());

    Pick(chooser, E(-2, 0, 0));
    confirm = FrameGetChild(chooser, UI_CTLDISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BUTTON6, 0, 0);
    FrameDestroy(confirm);
    ASSERT_EQ(1u, s_travels.size());
    EXPECT_EQ(MAP, s_travels[0].map);
    EXPECT_EQ(-2, s_travels[0].territory);
    EXPECT_EQ(0u, s_travels[0].district);
    EXPECT_FALSE(FrameIsEnabled(List(chooser))) << "waiting for the travel";

    // An abandoned travel ends the wait: each of the three broadcasts; 0x1000012E only
    // with a first word of 0.
    Broadcast(UI_MSG_TRAVEL_ABANDONED);
    EXPECT_TRUE(FrameIsEnabled(List(chooser)));
    EXPECT_EQ(E(0, 0, 3, 1), Selected(List(chooser)));
    for (const uint32_t word : { 1u, 0u }) {
        Pick(chooser, E(-2, 0, 0));
        confirm = FrameGetChild(chooser, UI_CTLDISTRICT_CHILD_CONFIRM);
        FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BUTTON6, 0, 0);
        FrameDestroy(confirm);
        Broadcast(PARTY_UI_MSG_SERVER_STATE, &word);
        EXPECT_EQ(word == 0, FrameIsEnabled(List(chooser))) << word;
    }
    Broadcast(PARTY_UI_MSG_NOTICE);
    EXPECT_TRUE(FrameIsEnabled(List(chooser)));

    // A new current district rebuilds the list.
    const UiDistrict moved = { MAP, 2, 4, 3 };
    FrameSendMsg(chooser, UI_CTLDISTRICT_MSG_SET, (void *)&moved, nullptr);
    EXPECT_EQ(E(2, 4, 3, 3), Selected(List(chooser)));
}

TEST_F(UiCtlDistrictTest, OpeningAsksForCountsAndWaits) {
    const FrameId chooser = Chooser(0, { MAP, 2, 3, 1 });
    const FrameId list = List(chooser);
    const uint32_t counts[11] = { 1, 0, 0, 4 };

    // Not known: asked, the list disabled until they come; then refilled and opened.
    Open(chooser);
    ASSERT_EQ(1u, s_requested.size());
    EXPECT_EQ(MAP, s_requested[0].map);
    EXPECT_EQ(2u, s_requested[0].kind);
    EXPECT_FALSE(FrameIsEnabled(list));
    Reply(MAP, 2, 0, counts);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(E(2, 3, 3, 4), Values(list)[4]) << "four districts now";
    FrameSendMsg(list, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);

    // Known and fresh: opened at once, nothing asked.
    Open(chooser);
    EXPECT_EQ(1u, s_requested.size());
    EXPECT_TRUE(CtlDropListIsOpen(list));
    FrameSendMsg(list, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);

    // Older than 30999 ms: asked again; a refused reply comes back with the old counts
    // and ends the wait.
    Turn(31000);
    Open(chooser);
    EXPECT_EQ(2u, s_requested.size());
    EXPECT_FALSE(FrameIsEnabled(list));
    const uint32_t refused[11] = { 9, 9, 9, 9 };
    Reply(MAP, 2, 7, refused);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(8u, Values(list).size()) << "the old four districts";
    FrameSendMsg(list, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);

    // A reply that never comes: the wait ends after 31 s with the counts held, and the
    // next opening asks again.
    Turn(31000);
    Open(chooser);
    EXPECT_EQ(3u, s_requested.size());
    CLogLines log;
    for (int i = 0; i < 40 && !FrameIsEnabled(list); ++i)
        Turn(1000);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(log.Saw(L"no district counts for map 40"));
    EXPECT_FALSE(CtlDropListIsOpen(list)) << "not opened by itself";
    Open(chooser);
    EXPECT_EQ(4u, s_requested.size());
    EXPECT_FALSE(FrameIsEnabled(list));
    Reply(MAP, 2, 0, counts);
    EXPECT_TRUE(FrameIsEnabled(list));

    // Counts of another map or kind change nothing.
    Turn(31000);
    Open(chooser);
    Reply(MAP + 1, 2, 0, counts);
    DistrictCountsRequest(MAP, 3);
    Reply(MAP, 3, 0, counts);
    EXPECT_FALSE(FrameIsEnabled(list));
}

TEST_F(UiCtlDistrictTest, DialogOffersVisitableRegionsAndLanguages) {
    TArray<uint32_t> values;
    UiDistrictDialogRegions(&values);
    EXPECT_EQ((std::vector<uint32_t> { 0, 4, 3, 5 }), std::vector<uint32_t>(values.Ptr(), values.Ptr() + values.Count()));
    static const struct { uint32_t region; std::vector<uint32_t> languages; } s_languages[] = {
        { 0, { 0 } }, { 3, { 1, 6, 8 } }, { 4, { 0, 2, 3, 4, 5, 9, 10 } }, { 5, { 0 } },
    };
    for (const auto & c : s_languages) {
        UiDistrictDialogLanguages(c.region, &values);
        EXPECT_EQ(c.languages, std::vector<uint32_t>(values.Ptr(), values.Ptr() + values.Count())) << c.region;
    }
    g_netCliAccount.accountTerritory = 6;
    UiDistrictDialogRegions(&values);
    EXPECT_EQ((std::vector<uint32_t> { 1 }), std::vector<uint32_t>(values.Ptr(), values.Ptr() + values.Count()));
    UiDistrictDialogLanguages(1, &values);
    EXPECT_EQ((std::vector<uint32_t> { 7 }), std::vector<uint32_t>(values.Ptr(), values.Ptr() + values.Count()));
    g_netCliAccount.accountTerritory = 0;

    // The dialog of a district of region 3: its region and display language selected.
    const FrameId chooser = Chooser(0, { MAP, 3, 0, 2 });
    Pick(chooser, DISTRICT_ENTRY_OTHER);
    const FrameId dialog = FrameGetChild(chooser, CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    const FrameId regions = FrameGetChild(dialog, UI_CTLDISTRICTDLG_CHILD_REGIONS);
    const FrameId languages = FrameGetChild(dialog, UI_CTLDISTRICTDLG_CHILD_LANGUAGES);
    const FrameId numbers = FrameGetChild(dialog, UI_CTLDISTRICTDLG_CHILD_NUMBERS);
    EXPECT_EQ(3u, Selected(regions));
    EXPECT_EQ(6u, Selected(languages));
    EXPECT_EQ((std::vector<uint32_t> { 0, 1 }), Values(numbers)) << "any and district 1";
    EXPECT_EQ(0u, Selected(numbers)) << "\"other\" asks for any district";
    EXPECT_TRUE(FrameIsShown(languages));
    EXPECT_TRUE(FrameIsEnabled(languages));

    // The international region: one language, hidden, its list disabled.
    FrameSendMsg(regions, CTL_DROPLIST_MSG_SELECT, (void *)3, nullptr);
    FrameNotifyParent(regions, CTL_DROPLIST_NOTIFY_CHOSEN, 3, 0);
    EXPECT_EQ(5u, Selected(regions));
    EXPECT_FALSE(FrameIsShown(languages));
    EXPECT_FALSE(FrameIsEnabled(languages)) << "one entry";
    EXPECT_TRUE(FrameIsEnabled(numbers));

    // OK reports the selection through the chooser.
    FrameNotifyParent(FrameGetChild(dialog, UI_CTLDISTRICTDLG_CHILD_OK), 6, 0, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    ASSERT_EQ(1u, s_reported.size());
    EXPECT_EQ(-2, s_reported[0].territory);
    EXPECT_EQ(0u, s_reported[0].language);
    EXPECT_EQ(0u, s_reported[0].instance);
    EXPECT_TRUE(FrameIsEnabled(List(chooser)));

    // Measured widths only grow.
    FrameSizeF first, second;
    Pick(chooser, DISTRICT_ENTRY_OTHER);
    const FrameId again = FrameGetChild(chooser, CHILD_SELECTION_DIALOG);
    FrameMeasure(again, &first, { 0, 0 });
    FrameSendMsg(FrameGetChild(again, UI_CTLDISTRICTDLG_CHILD_REGIONS), CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    FrameMeasure(again, &second, { 0, 0 });
    EXPECT_GE(second.w, first.w);
}

// The server decides the current district: one the dialog's lists do not offer selects
// the first entry instead of failing.
TEST_F(UiCtlDistrictTest, UnofferedCurrentDistrictsFallBack) {
    CLogLines log;
    // Territory 6 is not visitable from territory 0, and language 7 is not offered in
    // region 0.
    const FrameId chooser = Chooser(0, { MAP, 6, 7, 2 });
    EXPECT_EQ(E(6, 7, 3, 2), Selected(List(chooser)));
    Pick(chooser, DISTRICT_ENTRY_OTHER);
    const FrameId dialog = FrameGetChild(chooser, CHILD_SELECTION_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(0u, Selected(FrameGetChild(dialog, UI_CTLDISTRICTDLG_CHILD_REGIONS)));
    EXPECT_EQ(0u, Selected(FrameGetChild(dialog, UI_CTLDISTRICTDLG_CHILD_LANGUAGES)));
    EXPECT_TRUE(log.Saw(L"not offered"));

    // A territory outside every table: the list still selects its region's entry.
    const UiDistrict odd = { MAP, 9, 0, DISTRICT_INSTANCE_NONE };
    FrameSendMsg(chooser, UI_CTLDISTRICT_MSG_SET, (void *)&odd, nullptr);
    EXPECT_EQ(E(9, 0, 0), Selected(List(chooser)));

    // A district number the entry cannot hold is listed as any district, not as the
    // district its low twelve bits name.
    const UiDistrict beyond = { MAP, 0, 0, 0x1000 + 4 };
    EXPECT_EQ((std::vector<uint32_t> { E(0, 0, 0), E(0, 0, 3, 1), E(-2, 0, 0), DISTRICT_ENTRY_OTHER }), Entries(beyond));
    FrameSendMsg(chooser, UI_CTLDISTRICT_MSG_SET, (void *)&beyond, nullptr);
    EXPECT_EQ(E(0, 0, 0), Selected(List(chooser)));
}

// In the game the chooser sits in the HUD's corner with no size of its own: it and its
// list take the width of the longest entry once the entries' texts are in, so the
// current district's name is never cut.
TEST_F(UiCtlDistrictTest, ChooserIsAsWideAsItsLongestEntry) {
    const FrameId chooser = Chooser(0x2000, { MAP, 0, 0, 4 });
    const CtlDropListItemMsg item = { TextEncode(8, TEXT_PARAM_STR_FIRST,
        L"A district whose name is far longer than the list's least width", 0), 0x0AAAAAAA };
    FrameSendMsg(List(chooser), CTL_DROPLIST_MSG_ADD_ITEM, (void *)&item, nullptr);
    // Texts decode on the text thread: wait until the long one is in and laid out.
    FrameSizeF wanted = {}, list = {}, own = {};
    const bool laidOut = Until([&] {
        FrameMeasure(List(chooser), &wanted, { 0, 0 });
        FrameGetRects(List(chooser), nullptr, &list, nullptr, nullptr);
        return wanted.w > 150.0f && wanted.w == list.w;
    });
    FrameGetRects(chooser, nullptr, &own, nullptr, nullptr);
    EXPECT_TRUE(laidOut);
    EXPECT_GT(wanted.w, 150.0f) << "the entries' texts are longer than the list's least width";
    EXPECT_EQ(wanted.w, list.w);
    EXPECT_GE(own.w, list.w);
}

} // namespace
