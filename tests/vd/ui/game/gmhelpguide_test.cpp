// The help guide window: the search line's addresses (through the root's recorded
// opener), groups hidden while they have no link and shown by their first, the recent
// skills that are not on the bar (at most ten, following the bar), one link a guild
// however often it is named, the maps' kind words and the order of the sorted groups.
#include "gmviewtest.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "vd/char/charskill.h"
#include "vd/guild/guildcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmhelpguide.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/game/gmview.h"

namespace gmviewtest {
namespace {

class GmViewUiNoticeHelpTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        m_warned = PrefGetFlag(PREF_FLAG_WARN_URL_WIKI);
        m_warnedGeneric = PrefGetFlag(PREF_FLAG_WARN_URL_GENERIC);
        PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 0);        // opened without the confirmation dialog
        PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
        OpenedUrls().clear();
    }
    void TearDown () override {
        if (FrameIsValid(m_window))
            FrameDestroy(m_window);
        PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, m_warned);
        PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, m_warnedGeneric);
        GmViewUiTest::TearDown();
    }
    FrameId Open () {
        m_window = FrameCreate(Root(), 0, 0x7781, GmHelpGuideProc, nullptr, nullptr);
        FrameSetRect(m_window, { 100, 100 }, { 320, 480 });
        Turn();
        Settle();
        return m_window;
    }
    // Turns until every shown group's header has its height: its text decoded and laid
    // out, which a loaded machine may take more than a turn for. At least one turn: what
    // changed since the last render is placed by the next one's layout pass, and a group
    // laid out while hidden keeps the header it had then (not placed by its list).
    void Settle () {
        Turn();
        Until([&] {
            for (uint32_t type : { GM_HELP_GROUP_QUESTS, GM_HELP_GROUP_CHARACTER, GM_HELP_GROUP_SKILLS,
                                   GM_HELP_GROUP_MAPS, GM_HELP_GROUP_GUILDS }) {
                if (!GroupShown(type))
                    continue;
                const FrameRectF header = RootRect(FrameGetChild(Group(type), GM_HELP_GROUP_CHILD_HEADER));
                if (header.y1 - header.y0 <= 0)
                    return false;
            }
            return true;
        });
    }
    FrameId Page () const {
        return CtlViewGetPage(FrameGetChild(m_window, GM_HELP_GUIDE_CHILD_VIEW));
    }
    FrameId List (uint32_t type) const {
        return FrameGetChild(Page(), type == GM_HELP_GROUP_GENERAL ? GM_HELP_GUIDE_PAGE_LIST_GENERAL
                                                                   : GM_HELP_GUIDE_PAGE_LIST_CONTEXT);
    }
    FrameId Group (uint32_t type) const {
        return CtlFrameListGetItemFrameId(List(type), type);
    }
    bool GroupShown (uint32_t type) const {
        uint32_t shown = 0;
        FrameSendMsg(List(type), CTL_FLIST_MSG_IS_SHOWN, (void *)(uintptr_t)type, &shown);
        return shown != 0;
    }
    // The group's links, in their order.
    std::vector<FrameId> Links (uint32_t type) const {
        std::vector<FrameId> links;
        const FrameId entries = FrameGetChild(Group(type), GM_HELP_GROUP_CHILD_ENTRIES);
        FrameId link = 0;
        uint32_t item = 0;
        CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &link, &item);
        while (link) {
            links.push_back(link);
            const uint32_t after = item;
            link = 0;
            CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_AFTER, after, &link, &item);
        }
        return links;
    }
    // What a click on the link opens.
    std::string Opens (FrameId link) {
        OpenedUrls().clear();
        FrameNotifyParent(FrameGetChild(link, 0), CTLBTN_NOTIFY_CLICKED, 0, 0);
        Turn();
        return OpenedUrls().empty() ? std::string() : OpenedUrls().back();
    }
    // A frame's outer rectangle in the root's units, as the last layout placed it.
    static FrameRectF RootRect (FrameId frame) {
        FramePointF position, low;
        FrameSizeF size;
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&low, FrameGetParent(frame), position, 0);
        return { low.x, low.y, low.x + size.w, low.y + size.h };
    }
    // The page's parts stack from the top without overlapping (y grows upward), and each
    // shown group holds its header at its top and its links under it, inside the group.
    void ExpectStacked (const char * when) {
        std::vector<FrameRectF> parts;
        for (uint32_t code : { GM_HELP_GUIDE_PAGE_TEXT_GENERAL, GM_HELP_GUIDE_PAGE_LIST_GENERAL,
                               GM_HELP_GUIDE_PAGE_TEXT_CONTEXT, GM_HELP_GUIDE_PAGE_LIST_CONTEXT })
            parts.push_back(RootRect(FrameGetChild(Page(), code)));
        for (unsigned i = 1; i < parts.size(); ++i)
            EXPECT_LE(parts[i].y1, parts[i - 1].y0 + 0.01f) << when << ": part " << i << " reaches into the one above";
        float above = parts[3].y1;
        for (uint32_t type : { GM_HELP_GROUP_QUESTS, GM_HELP_GROUP_CHARACTER, GM_HELP_GROUP_SKILLS,
                               GM_HELP_GROUP_MAPS, GM_HELP_GROUP_GUILDS }) {
            if (!GroupShown(type))
                continue;
            const FrameRectF group = RootRect(Group(type));
            EXPECT_LE(group.y1, above + 0.01f) << when << ": group " << type << " over the one above";
            const FrameRectF header = RootRect(FrameGetChild(Group(type), GM_HELP_GROUP_CHILD_HEADER));
            EXPECT_NEAR(group.y1, header.y1, 0.01f) << when << ": group " << type << "'s header at its top";
            EXPECT_GT(header.y1 - header.y0, 0) << when;
            const FrameRectF entries = RootRect(FrameGetChild(Group(type), GM_HELP_GROUP_CHILD_ENTRIES));
            EXPECT_LE(entries.y1, header.y0 + 0.01f) << when << ": group " << type << "'s links under its header";
            EXPECT_GE(entries.y0, group.y0 - 0.01f) << when << ": group " << type << "'s links inside it";
            EXPECT_GE(entries.y1 - entries.y0, Links(type).size() * 1.0f) << when;
            for (FrameId link : Links(type)) {
                if (!FrameIsShown(link))
                    continue;
                const FrameRectF rect = RootRect(link);
                EXPECT_TRUE(rect.y0 >= entries.y0 - 0.01f && rect.y1 <= entries.y1 + 0.01f)
                    << when << ": a link of group " << type << " outside its list";
            }
            above = group.y0;
        }
    }
    static std::string Address (const UiCtlLink & link) {
        char address[UI_CTLLINK_ADDRESS_CHARS];
        UiCtlWebLinkAddress(link, sizeof(address), address);
        return address;
    }

    FrameId  m_window = 0;
    uint32_t m_warned = 0;
    uint32_t m_warnedGeneric = 0;
};

// The search button opens the search page for an empty line and the search address for
// a text; Enter in the line presses the button.
TEST_F(GmViewUiNoticeHelpTest, TheSearchOpensPageTwentyOrTheSearchAddress) {
    Enter(GameMap("flat.map"));
    Open();
    const FrameId button = FrameGetChild(m_window, GM_HELP_GUIDE_CHILD_SEARCH_BTN);
    const FrameId line = FrameGetChild(m_window, GM_HELP_GUIDE_CHILD_SEARCH_LINE);
    ASSERT_TRUE(button && line);
    char page[UI_CTLLINK_ADDRESS_CHARS];
    UrlGet(URL_ID_WIKI_SEARCH, sizeof(page), page);

    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_EQ(std::vector<std::string> { page }, OpenedUrls()) << "an empty line: page 20 itself";

    OpenedUrls().clear();
    CtlEditSetText(line, L"fire storm&x");
    FrameNotifyParent(line, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    Turn();
    ASSERT_EQ(1u, OpenedUrls().size()) << "Enter presses the button";
    char search[UI_CTLLINK_ADDRESS_CHARS];
    UrlBuildSearch(L"fire storm&x", sizeof(search), search);
    EXPECT_EQ(search, OpenedUrls()[0]);
    EXPECT_NE(std::string::npos, OpenedUrls()[0].find("search=fire+storm%26x")) << "the text escaped";
}

// The general pages are always there; a group without links is hidden and its first
// link shows it (the recent maps, entered after the window opened); a map's link says
// its kind and opens its page.
TEST_F(GmViewUiNoticeHelpTest, AGroupIsShownByItsFirstLink) {
    Enter(GameMap("flat.map"));
    HelpGuideResetContext();
    ConstMissionStandInSetType(GM_TEST_MAP, 0);
    Open();
    ASSERT_TRUE(Page());
    EXPECT_TRUE(GroupShown(GM_HELP_GROUP_GENERAL));
    EXPECT_EQ(5u, Links(GM_HELP_GROUP_GENERAL).size());
    EXPECT_EQ(Address({ UI_LINK_URL, 39, 0, nullptr }), Opens(Links(GM_HELP_GROUP_GENERAL)[4]));
    EXPECT_FALSE(GroupShown(GM_HELP_GROUP_MAPS)) << "no recent map";

    HelpGuideAddMission(GM_TEST_MAP, 1);
    Turn();
    EXPECT_TRUE(GroupShown(GM_HELP_GROUP_MAPS));
    const std::vector<FrameId> links = Links(GM_HELP_GROUP_MAPS);
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(Address({ UI_LINK_MAP, GM_TEST_MAP, 1, nullptr }), Opens(links[0]));
    // Closing the group keeps it closed for the next window.
    const FrameId header = FrameGetChild(Group(GM_HELP_GROUP_MAPS), GM_HELP_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    FrameNotifyParent(header, UI_CTLGROUP_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(GM_HELP_GROUP_MAPS), GM_HELP_GROUP_CHILD_ENTRIES)));
    FrameDestroy(m_window);
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(GM_HELP_GROUP_MAPS), GM_HELP_GROUP_CHILD_ENTRIES)));
    FrameNotifyParent(FrameGetChild(Group(GM_HELP_GROUP_MAPS), GM_HELP_GROUP_CHILD_HEADER), UI_CTLGROUP_NOTIFY_OPEN, 1, 0);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(GM_HELP_GROUP_MAPS), GM_HELP_GROUP_CHILD_ENTRIES)));
}

// The kind words by map type and kind; a type without one gets text 3 and a log line.
TEST_F(GmViewUiNoticeHelpTest, MapKindWordsByTypeAndKind) {
    static const struct { uint32_t type, kind, text; } s_cases[] = {
        { 0, 1, 70143 },  { 0, 0, 70144 },  { 1, 1, 70150 },  { 12, 0, 70151 }, { 2, 1, 70145 }, { 2, 0, 0 },
        { 4, 0, 70147 },  { 4, 1, 0 },      { 7, 1, 70148 },  { 9, 0, 70149 },  { 10, 0, 70152 }, { 11, 1, 70153 },
        { 13, 0, 70155 }, { 14, 1, 0 },     { 15, 0, 70142 }, { 16, 1, 70140 }, { 16, 0, 70141 }, { 17, 0, 0 },
        { 18, 1, 71286 }, { 19, 0, 77604 }, { 20, 1, 3 },     { 21, 1, 0 },     { 0, 2, 0 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.text, GmHelpMapKindText(c.type, c.kind)) << c.type << " " << c.kind;

    Enter(GameMap("flat.map"));
    HelpGuideResetContext();
    ConstMissionStandInSetType(GM_TEST_MAP, 17);
    CLogLines log;
    HelpGuideAddMission(GM_TEST_MAP, 0);
    Open();
    EXPECT_EQ(1u, Links(GM_HELP_GROUP_MAPS).size()) << "listed all the same";
    EXPECT_TRUE(log.Saw(L"There's no type string for missionId 860 and missionMap (0)"));
    ConstMissionStandInSetType(GM_TEST_MAP, 0);
}

// Digit runs compare as numbers, the rest ignoring case.
TEST_F(GmViewUiNoticeHelpTest, SortedTextsCompareDigitRunsAsNumbers) {
    static const struct { const wchar_t * a; const wchar_t * b; int order; } s_cases[] = {
        { L"Quest 2", L"Quest 10", -1 }, { L"quest 10", L"Quest 9", 1 }, { L"Quest 007", L"Quest 7", 0 },
        { L"Alpha", L"beta", -1 },       { L"Zed", L"alpha", 1 },        { L"Part 1b", L"Part 1a", 1 },
        { L"", L"A", -1 },               { L"A", L"A", 0 },              { L"A2B", L"A10A", -1 },
    };
    for (const auto & c : s_cases) {
        const int order = GmHelpCompareText(c.a, c.b);
        EXPECT_EQ(c.order, order < 0 ? -1 : order > 0 ? 1 : 0) << std::string(c.a, c.a + wcslen(c.a));
    }
}

// The recent skills the controlled character's bar holds are left out: with all of them
// on the bar the group is hidden; it follows the bar's changes and lists at most ten.
TEST_F(GmViewUiNoticeHelpTest, RecentSkillsOnTheBarAreLeftOutAndTenAtMost) {
    Enter(GameMap("flat.map"));
    ConnectRealm();
    EnterAgents();
    HelpGuideResetContext();
    for (uint32_t skill = 1; skill <= 8; ++skill)
        HelpGuideAddSkill(skill);
    HelpGuideAddSkill(3);       // again: moved to the front, listed once
    Open();
    EXPECT_TRUE(GroupShown(GM_HELP_GROUP_SKILLS));
    EXPECT_EQ(8u, Links(GM_HELP_GROUP_SKILLS).size());

    ASSERT_EQ("", Realm("game skills bar 21 1,2,3,4,5,6,7,8"));
    ASSERT_TRUE(UntilPosted([] {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSlot(OWN_AGENT, 7, &skill, &copy);
        return skill == 8;
    }));
    Turn();
    EXPECT_TRUE(Links(GM_HELP_GROUP_SKILLS).empty());
    EXPECT_FALSE(GroupShown(GM_HELP_GROUP_SKILLS)) << "every recent skill on the bar";
    EXPECT_TRUE(GroupShown(GM_HELP_GROUP_CHARACTER)) << "the bar's skills";

    for (uint32_t skill = 20; skill < 32; ++skill)
        HelpGuideAddSkill(skill);
    Turn();
    const std::vector<FrameId> links = Links(GM_HELP_GROUP_SKILLS);
    ASSERT_EQ(GM_HELP_RECENT_SKILL_LINKS, links.size());
    EXPECT_TRUE(GroupShown(GM_HELP_GROUP_SKILLS));
    EXPECT_EQ(Address({ UI_LINK_SKILL, 31, 0, nullptr }), Opens(links[0])) << "the newest first";
}

// The page stacks its headings, lists and groups without overlaps, and keeps them so as
// groups fill while the window is open (a group that grows moves the ones below it).
TEST_F(GmViewUiNoticeHelpTest, GroupsStackWithoutOverlapAsTheyFill) {
    Enter(GameMap("flat.map"));
    HelpGuideResetContext();
    ConstMissionStandInSetType(GM_TEST_MAP, 0);
    for (uint32_t skill = 1; skill <= 2; ++skill)
        HelpGuideAddSkill(skill);
    Open();
    ASSERT_TRUE(GroupShown(GM_HELP_GROUP_SKILLS));
    ExpectStacked("opened");

    for (uint32_t skill = 3; skill <= 9; ++skill)
        HelpGuideAddSkill(skill);
    HelpGuideAddMission(GM_TEST_MAP, 1);
    Turn();
    Settle();
    ASSERT_EQ(9u, Links(GM_HELP_GROUP_SKILLS).size());
    ASSERT_TRUE(GroupShown(GM_HELP_GROUP_MAPS));
    ExpectStacked("filled");
    FrameDestroy(m_window);

    // The game view's own window, at its form's size, over the realm's character: its
    // professions and bar fill a group taller than the window, which scrolls.
    ConnectRealm();
    EnterAgents();
    ASSERT_EQ("", Realm("game skills bar 21 1,2,3,4,5,6,7,8"));
    ASSERT_TRUE(UntilPosted([] {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSlot(OWN_AGENT, 7, &skill, &copy);
        return skill == 8;
    }));
    // Opened afresh: an earlier test may have left the window open, and the view then
    // opened it again with the map.
    GmViewShowDialog(View(), DLG_HELP_GUIDE, false, nullptr);
    GmViewShowDialog(View(), DLG_HELP_GUIDE, true, nullptr);
    m_window = FrameGetChild(View(), GM_VIEW_DIALOG_CHILD_BASE + DLG_HELP_GUIDE);
    ASSERT_TRUE(m_window);
    // The group shows once the character's professions and bar have come and their
    // names decoded.
    ASSERT_TRUE(UntilPosted([&] { return GroupShown(GM_HELP_GROUP_CHARACTER); }));
    Settle();
    ExpectStacked("in the view");
    for (uint32_t skill = 10; skill <= 14; ++skill)
        HelpGuideAddSkill(skill);
    for (unsigned turn = 0; turn < 10; ++turn)
        Turn();
    Settle();
    ExpectStacked("in the view, filled");
}

// A window open before the context and the character's data came (as one the view
// reopens with the map is) stacks its groups as they fill.
TEST_F(GmViewUiNoticeHelpTest, AWindowOpenBeforeTheCharacterCameStacksItsGroups) {
    Enter(GameMap("flat.map"));
    HelpGuideResetContext();
    // Opened afresh over the empty context: an earlier test's window may have come back
    // with the map.
    GmViewShowDialog(View(), DLG_HELP_GUIDE, false, nullptr);
    GmViewShowDialog(View(), DLG_HELP_GUIDE, true, nullptr);
    m_window = FrameGetChild(View(), GM_VIEW_DIALOG_CHILD_BASE + DLG_HELP_GUIDE);
    ASSERT_TRUE(m_window);
    Settle();
    ASSERT_FALSE(GroupShown(GM_HELP_GROUP_SKILLS));
    for (uint32_t skill = 1; skill <= 9; ++skill)
        HelpGuideAddSkill(skill);
    ASSERT_EQ(9u, Links(GM_HELP_GROUP_SKILLS).size());
    Settle();
    ExpectStacked("before the character");
    ConnectRealm();
    EnterAgents();
    ASSERT_EQ("", Realm("game skills bar 21 1,2,3,4,5,6,7,8"));
    ASSERT_TRUE(UntilPosted([] {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSlot(OWN_AGENT, 7, &skill, &copy);
        return skill == 8;
    }));
    ASSERT_TRUE(UntilPosted([&] { return GroupShown(GM_HELP_GROUP_CHARACTER); }));
    Settle();
    ExpectStacked("once the character came");
}

// A guild named by the alliance and by two invitations gets one link; the others one
// each.
TEST_F(GmViewUiNoticeHelpTest, AGuildNamedTwiceIsListedOnce) {
    Enter(GameMap("flat.map"));
    ConnectRealm();
    ASSERT_EQ("", Realm("game guild setup 4"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetInviteCount(0) + GuildCliGetInviteCount(1) == 2; }));
    // The alliance's second guild invites too.
    ASSERT_EQ("", Realm("game guild send 294 a1a2a3a4a5a6a7a8a9aaabacadaeafb0 Northern~Allies NORT Someone 1 2 1"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetInviteCount(0) + GuildCliGetInviteCount(1) == 3; }));
    Open();
    EXPECT_TRUE(GroupShown(GM_HELP_GROUP_GUILDS));
    std::vector<std::string> opened;
    for (FrameId link : Links(GM_HELP_GROUP_GUILDS))
        opened.push_back(Opens(link));
    std::sort(opened.begin(), opened.end());
    std::vector<std::string> expected;
    for (const wchar_t * name : { L"Northern Allies", L"Realm Wardens", L"Western Guard" })
        expected.push_back(Address({ UI_LINK_GUILD, 0, 0, name }));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, opened);
}

} // namespace
} // namespace gmviewtest
