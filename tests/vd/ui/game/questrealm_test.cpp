// The quest log against the realm's game server (tests/realm/servers/quests.py), in the
// realm's play map: the log lists the realm's quests and its mission; choosing a quest
// sends 22 and the mission entry 20; a quest's details, asked with 19, fill its page
// with the realm's task lines; abandoning sends 18, and the quest leaves the log when the
// server removes it (82).
#include "gmviewtest.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/quest/quest.h"

namespace questrealmtest {

using namespace gmviewtest;

const uint32_t PLAY_MAP = 148;          // mapentry.PLAY_MAP

class GmViewUiQuestRealmTest : public GmViewUiTest {
protected:
    void EnterPlayMap () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        MissionCliContext & c = missiontest::Context();
        c.mapId = c.ownMapId = PLAY_MAP;
        c.map = MISSION_CLI_MAP_OUTPOST;
        missiontest::SetInGame(true);
    }
    void Click (FrameId log, const QuestTag & tag) {
        const FrameId entry = QuestLogFindEntryForTests(log, tag);
        ASSERT_TRUE(entry);
        FrameMouseMsg m = {};
        m.buttonState = 1;
        FrameMsgSend(FrameFromPublicId(entry), FRAME_MSG_BUTTON_DOWN, &m, nullptr);
        Turn();
    }
    // The requests the realm recorded, once they reached it.
    bool RequestsAre (const std::string & expected) {
        return UntilPosted([&] {
            MsgConnFlush(NetCliGetGameConn());
            return Realm("game quests requests") == expected;
        });
    }
    static unsigned TaskLines (FrameId log) {
        const FrameId page = CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_DETAILS));
        const FrameId tasks = page ? FrameGetChild(page, 0) : 0;
        unsigned count = 0;
        FrameId item = 0;
        uint32_t id = 0;
        for (CtlFrameListGetRelativeItem(tasks, CTL_FLIST_REL_FIRST, 0, &item, &id); tasks && item;
             CtlFrameListGetRelativeItem(tasks, CTL_FLIST_REL_AFTER, id, &item, &id))
            ++count;
        return count;
    }
};

TEST_F(GmViewUiQuestRealmTest, ChoosingDetailsAndAbandoningReachTheRealm) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    ASSERT_EQ("", Realm("game quests log 60 0 95201 95211 95221 148"));
    ASSERT_EQ("", Realm("game quests log 61 0 95202 95211 - 877"));
    ASSERT_EQ("", Realm("game quests mission 3 3 Hold~the~line"));
    ASSERT_TRUE(UntilPosted([] {
        return CharCliGetContext()->challengeSortArray.Count() == 2 && CharCliGetContext()->questLogMissions.Count() == 1;
    }));
    const FrameId log = FrameCreate(Root(), 0x20, 939, QuestLogProc, nullptr, nullptr);
    FrameSetRect(log, { 100, 100 }, { 400, 500 });
    Turn();
    QuestLogProbe probe;
    ASSERT_TRUE(QuestLogProbeForTests(log, &probe));
    EXPECT_EQ(2u, probe.groups) << "the play map's mission, the area's two quests";
    EXPECT_EQ(QUEST_TYPE_MISSION, probe.shown.questType);

    // Choosing a quest makes it active and asks for its details, which fill the page.
    Click(log, { QUEST_TYPE_CHALLENGE, 60 });
    EXPECT_TRUE(RequestsAre("22:60"));
    EXPECT_TRUE(UntilPosted([&] { return TaskLines(log) == 2; })) << "the realm's two steps";
    EXPECT_NE(std::string::npos, Realm("game quests info").find("described=1"));
    Click(log, { QUEST_TYPE_MISSION, (uint32_t)-1 });
    EXPECT_TRUE(RequestsAre("22:60,20"));

    // Abandoning, confirmed: 18, and the realm's 82 takes the quest out of the log.
    // (The realm's map entry may have made the map a game map: abandoning needs an outpost.)
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    Click(log, { QUEST_TYPE_CHALLENGE, 61 });
    const FrameId abandon = FrameGetChild(log, QUEST_LOG_CHILD_ABANDON);
    ASSERT_TRUE(FrameIsShown(abandon) && FrameIsEnabled(abandon));
    FrameNotifyParent(abandon, 6, 0, 0);
    const FrameId dialog = FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM);
    ASSERT_TRUE(dialog);
    FrameNotifyParent(dialog, 10, 0, 0);
    EXPECT_TRUE(UntilPosted([&] { return QuestLogFindEntryForTests(log, { QUEST_TYPE_CHALLENGE, 61 }) == 0; }));
    EXPECT_NE(std::string::npos, Realm("game quests info").find("quests=60 "));
    EXPECT_NE(std::string::npos, Realm("game quests info").find("abandoned=1"));
    FrameDestroy(log);
}

} // namespace questrealmtest
