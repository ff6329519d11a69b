// What the game view says when it is built, with what the realm's game server sent
// before: each hero's reminders of an empty skill bar and an empty weapon slot on a game
// map and the tutorial hero's notice, the alliance's entries in an outpost; and the
// arrival label, which names the guild of a place only where a guild can hold it.
#include "gmviewtest.h"
#include <algorithm>
#include <string>
#include <vector>
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "vd/char/charskill.h"
#include "vd/const/constui.h"
#include "vd/guild/guildcli.h"
#include "vd/ui/game/gmlabel.h"
#include "vd/ui/uimsg.h"

namespace gmviewtest {
namespace {

const uint32_t QUIET_MAP_FLAG = 0x40000;     // the tutorial hero's maps
const AgentId  TUTORIAL_AGENT = 30, HERO_AGENT = 31;     // heroes 16 and 5
const uint32_t CHANNEL_GLOBAL = 10, CHANNEL_SYSTEM = 11;

struct BuildPost {
    uint32_t     channel;
    std::wstring coded;
};
std::vector<BuildPost> s_buildPosts;

uint32_t BuildPostsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CHAT_POST && data) {
        const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
        s_buildPosts.push_back({ post.channel, post.coded ? post.coded : L"" });
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiBuildRealmTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        GuildCliReset();
        s_buildPosts.clear();
        const FrameId recorder = FrameCreate(Root(), 0, 0x7781, BuildPostsProc, nullptr, nullptr);
        FrameSubscribeMsg(recorder, UI_MSG_CHAT_POST);
    }
    void TearDown () override {
        GuildCliReset();
        ConstMissionStandInReset();
        GmViewUiTest::TearDown();
    }
    // The test map of this kind and flags, entered, with the realm's game server.
    void EnterMap (uint32_t kind, uint32_t flags, uint32_t guildWord = 0) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.mapType = 1;
        row.flags = flags;
        row.value10 = guildWord;
        ConstMissionStandIn(GM_TEST_MAP, row);
        missiontest::Context().mapId = GM_TEST_MAP;
        missiontest::Context().map = kind;
        Enter(GameMap("flat.map"));
        ConnectRealm();
        ASSERT_TRUE(UntilPosted([] { return (missiontest::Context().playerFlags & MISSION_PLAYER_CONNECTED) != 0; }));
    }
    // The view built again, as a map's agents reported once more build it; what it posts
    // from then on is heard.
    void Rebuild () {
        s_buildPosts.clear();
        FrameDestroy(View());
        Broadcast(UI_MSG_AGENT_INIT_REPORTING);
        ASSERT_TRUE(View());
        Turn();
    }
    static std::vector<std::wstring> Heard (uint32_t channel) {
        std::vector<std::wstring> heard;
        for (const BuildPost & post : s_buildPosts)
            if (post.channel == channel)
                heard.push_back(post.coded);
        return heard;
    }
    static const CodedString * KeyName (uint32_t command) {
        unsigned index = 0;
        uint32_t osKey = 0;
        return FrameKeyEnumOsKeys(command, &index, &osKey) ? ConstKeyGetName(osKey) : ConstKeyGetName(command);
    }
    // A hero's line (1643) with its own name and a nested text carrying a key's name.
    static std::wstring HeroLine (const wchar_t name[], TextId text, uint32_t keyCommand) {
        const std::wstring what = TextEncode(text, TEXT_PARAM_CODED_FIRST, KeyName(keyCommand), 0);
        return TextEncode(1643, TEXT_PARAM_STR_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, what.c_str(), 0);
    }
};

// Two heroes of the realm on a game map of the tutorial hero's kind: the tutorial hero
// (16) has neither skills nor a weapon, the other a skill on its bar and no weapon. The
// view, built again, reminds the first of both and the second of its weapon (text 1643
// with 56560 and the key of command 143, 56561 and the key of command 139), and posts
// the tutorial hero's notice (82876 with 82779).
TEST_F(GmViewUiBuildRealmTest, HeroesWithoutSkillsOrAWeaponAreRemindedWhenTheViewIsBuilt) {
    ASSERT_NO_FATAL_FAILURE(EnterMap(MISSION_CLI_MAP_GAME, QUIET_MAP_FLAG));
    EnterAgents();
    ASSERT_EQ("", Realm("game char 116 16 20 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 Tam"));
    ASSERT_EQ("", Realm("game char 116 5 20 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 Koss"));
    ASSERT_EQ("", Realm("game char 114 16 " + std::to_string(TUTORIAL_AGENT) + " 0 0"));
    ASSERT_EQ("", Realm("game char 114 5 " + std::to_string(HERO_AGENT) + " 0 0"));
    ASSERT_EQ("", Realm("game skills bar " + std::to_string(HERO_AGENT) + " 7"));
    ASSERT_TRUE(UntilPosted([] { return CharCliHeroGetCount() == 2 && CharCliSkillBarFind(HERO_AGENT); }));

    ASSERT_NO_FATAL_FAILURE(Rebuild());
    EXPECT_EQ((std::vector<std::wstring> {
                  HeroLine(L"Tam", 56560, 143), HeroLine(L"Tam", 56561, 139), HeroLine(L"Koss", 56561, 139) }),
        Heard(CHANNEL_SYSTEM));
    const std::wstring notice = TextEncode(82876, TEXT_PARAM_CODED_FIRST, TextFromId(82779), 0);
    const std::vector<std::wstring> global = Heard(CHANNEL_GLOBAL);
    EXPECT_EQ(1, std::count(global.begin(), global.end(), notice)) << "the tutorial hero's notice";
}

// In an outpost, the realm's guild leads its alliance (entry 0, value 7) with a member
// (entry 1, value 8): the view, built again, posts text 32921 with 7 and 32922 with 8 to
// channel 10, and nothing for the missing entry 2 (32923).
TEST_F(GmViewUiBuildRealmTest, AnOutpostPostsTheAlliancesEntries) {
    ASSERT_NO_FATAL_FAILURE(EnterMap(MISSION_CLI_MAP_OUTPOST, 0));
    ASSERT_EQ("", Realm("game guild setup 5"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetPlayerRank() == 5 && GuildCliGetAllianceRole(2) == 2; }));
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    std::vector<std::wstring> alliance;
    for (const std::wstring & line : Heard(CHANNEL_GLOBAL))
        for (TextId text : { 32921, 32922, 32923 })
            for (uint32_t value : { 7u, 8u })
                if (line == TextEncode(text, TEXT_PARAM_NUM_FIRST, value, 0))
                    alliance.push_back(line);
    EXPECT_EQ((std::vector<std::wstring> { TextEncode(32921, TEXT_PARAM_NUM_FIRST, 7, 0),
                                           TextEncode(32922, TEXT_PARAM_NUM_FIRST, 8, 0) }), alliance);
}

// The realm's guild labels the test map (285 with its id as key): in an outpost whose map
// row has no guild-location word the arrival label's second line is the place's kind
// (style 9); where the row marks a guild location it names the guild (style 8).
TEST_F(GmViewUiBuildRealmTest, TheArrivalLabelNamesAGuildOnlyAtAGuildLocation) {
    ASSERT_NO_FATAL_FAILURE(EnterMap(MISSION_CLI_MAP_OUTPOST, 0));
    ASSERT_EQ("", Realm("game guild send 285 " + std::to_string(GM_TEST_MAP) + " 1 0 100 Hall WARD 1 2 3 4 5 600 7"));
    ASSERT_EQ("", Realm("game guild send 286 99 1"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliFindLocation(GM_TEST_MAP) != nullptr; }));
    for (uint32_t word : { 0u, 1u }) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.mapType = 1;
        row.value10 = word;
        ConstMissionStandIn(GM_TEST_MAP, row);
        const FrameId parent = FrameCreate(Root(), 0, 0x7782, FrameDefProc, nullptr, nullptr);
        GmLabelShowMapName(parent);
        const FrameId label = FrameGetChild(parent, 0);
        ASSERT_TRUE(label) << word;
        EXPECT_EQ(word ? 8u : 9u, FrameGetTextStyle(FrameGetChild(label, 1))) << "guild-location word " << word;
        FrameDestroy(parent);
    }
}

} // namespace
} // namespace gmviewtest
