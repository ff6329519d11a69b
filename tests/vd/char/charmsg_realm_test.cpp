// The character messages against the realm's game server, which speaks them from its own
// description (tests/realm/servers/charmsgs.py): every server message reaches its
// receive procedure, the reshaped ones with the arguments their handlers take, and every
// client message reaches the realm as it was sent.
#include <windows.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include "charfeed.h"
#include "vd/mission/missiontest.h"
#include "vd/char/charlocal.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netclitest.h"

using namespace netclitest;

namespace {

std::mutex               s_mutex;
std::condition_variable  s_changed;
std::vector<std::string> s_gameTraced;

// On the game thread.
void RecordTraceOnGame (unsigned messageId, const uintptr_t args[], unsigned count) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_gameTraced.push_back(charfeed::TraceText(messageId, args, count));
    s_changed.notify_all();
}

class CharMsgRealmTest : public NetCliTest {
protected:
    void SetUp () override {
        NetCliTest::SetUp();
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_gameTraced.clear();
        }
        Start();
        ConnectGame();
        OnGame([] { CharMsgSetTrace(RecordTraceOnGame); });
    }
    void TearDown () override {
        OnGame([] { CharMsgSetTrace(nullptr); });
        NetCliTest::TearDown();
    }

    // The procedures' lines once there are count of them (fewer after WAIT_MS).
    std::vector<std::string> Traced (size_t count) {
        std::unique_lock<std::mutex> lock(s_mutex);
        s_changed.wait_for(lock, std::chrono::milliseconds(WAIT_MS), [count] { return s_gameTraced.size() >= count; });
        return s_gameTraced;
    }
};

std::string Real (float value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)value);
    return text;
}

// One realm word per field of a description, and the record values that go with it.
std::string Tokens (const MsgDef & def) {
    std::string text;
    for (unsigned i = 1; i < def.count; ++i) {
        const uint32_t cmd = def.cmds[i];
        switch (MSG_FIELD_TYPE_GET(cmd)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_INT:
                text += " " + std::to_string(i);
                break;
            case MSG_FIELD_DWORD_X1:
                text += " 1.5";
                break;
            case MSG_FIELD_DWORD_X2:
                text += " 1.5,2";
                break;
            case MSG_FIELD_DWORD_X3:
                text += " 1,2,3";
                break;
            case MSG_FIELD_STRING:
                text += " t";
                break;
            case MSG_FIELD_ARRAY_COUNT:
                text += MSG_FIELD_INDEX_GET(cmd) == 2 ? " 1,2" : " 0a0b";
                ++i;
                break;
            case MSG_FIELD_STRUCT_ARRAY:
                text += " 1:2:3:4:5";
                i = def.count;
                break;
            default:
                ADD_FAILURE() << def.cmds[0] << " field word " << cmd;
        }
    }
    return text;
}

TEST_F(CharMsgRealmTest, ReshapedServerMessagesReachTheirHandlers) {
    // A notice record: the words given, the rest of its 30 zero.
    const auto notice = [] (std::string words) {
        for (int i = 9; i < 30; ++i)
            words += ",0";
        return words;
    };
    const std::string records = "120 4 2 | " + notice("7,0,20,1,0,100,200,0,2") + " | " + notice("8,0,20,2,0,300,400,0,0");
    static const struct Case {
        const char * command;
        const char * traced;
    } s_cases[] = {
        // Attribute ids, bases and values in thirds; a seventh word is no triple.
        { "59 7 1,2,3,4,5,6,7", "59 7 2 | 1,2 | 3,4 | 5,6" },
        // Slot 3 of the appearance word (bits 20-23) decoded beside it.
        { "89 3 44 0x00500000 9 0x800 77 Mira~Vale", "89 3 44 5242880 5 9 2048 Mira Vale" },
        { "120 4 7:1:100:200:1;8:2:300:400:0", nullptr },
        // Knots and pings split into signed 16-bit x (low) and y (high).
        { "146 5 6 0x00020001,0xFFFEFFFF", "146 5 6 2 | 1,2 -1,-2" },
        { "147 0xFFF60005 9", "147 5 -10 9" },
        { "191 321", "191 321" },
        // Kind 2 is the second list; any other kind the first.
        { "225 2 1,2", "225 1 2 | 1,2" },
        { "225 3 4", "225 0 1 | 4" },
    };
    for (const Case & c : s_cases)
        ASSERT_EQ("", Realm(std::string("game char ") + c.command));
    const std::vector<std::string> traced = Traced(ARRSIZE(s_cases));
    ASSERT_EQ(ARRSIZE(s_cases), traced.size());
    for (size_t i = 0; i < ARRSIZE(s_cases); ++i) {
        const std::string expected = s_cases[i].traced ? s_cases[i].traced : records;
        EXPECT_EQ(expected, traced[i]) << s_cases[i].command;
    }
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(CharMsgRealmTest, EveryServerMessageReachesItsProcedure) {
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        ASSERT_EQ("", Realm("game char " + std::to_string(defs[i].cmds[0]) + Tokens(defs[i])));
    const std::vector<std::string> traced = Traced(count);
    ASSERT_EQ(count, traced.size());
    for (unsigned i = 0; i < count; ++i)
        EXPECT_EQ(std::to_string(defs[i].cmds[0]), traced[i].substr(0, traced[i].find(' '))) << i;
    // The client took every message and kept the connection.
    bool connected = false;
    OnGame([&connected] { connected = NetCliGetGameConn() != nullptr; });
    EXPECT_TRUE(connected);
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(CharMsgRealmTest, TablesComeBackWithEveryStartOfTheClient) {
    // A stop unregisters game channel 0 whole; the next start registers the character
    // rows again with the client's own.
    Stop();
    Start();
    ConnectGame();
    ASSERT_EQ("", Realm("game char 191 77"));
    const std::vector<std::string> traced = Traced(1);
    ASSERT_EQ(1u, traced.size());
    EXPECT_EQ("191 77", traced[0]);
    EXPECT_EQ("-", Realm("game faults"));
}

// Sends a client message with values made from its id and field numbers, and returns the
// line the realm should log for it.
std::string SendSample (const MsgDef & def) {
    const uint32_t id = def.cmds[0];
    CCharMsgWriter writer(id);
    std::string line = std::to_string(id);
    for (unsigned i = 1; i < def.count; ++i) {
        const uint32_t cmd = def.cmds[i];
        const unsigned count = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_INT: {
                uint32_t value = id * 1000 + i;
                if (MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_INT && count < 4)
                    value &= (1u << (8 * count)) - 1;
                writer.Word(value);
                line += " " + std::to_string(value);
                break;
            }
            case MSG_FIELD_DWORD_X1:
                writer.Float(i + 0.5f);
                line += " " + Real(i + 0.5f);
                break;
            case MSG_FIELD_DWORD_X2:
                writer.Vec2(-0.25f * i, 8.0f);
                line += " " + Real(-0.25f * i) + ",8";
                break;
            case MSG_FIELD_STRING: {
                // Message 84's name runs past its limit: it arrives cut to 121 characters.
                const std::string text = id == 84 ? std::string(130, 'n') : "T" + std::to_string(id);
                writer.String(std::wstring(text.begin(), text.end()).c_str());
                line += " " + text.substr(0, count - 1);
                break;
            }
            case MSG_FIELD_ARRAY_COUNT:
                if (MSG_FIELD_INDEX_GET(cmd) == 2) {
                    const uint32_t elems[] = { id, i, 7 };
                    writer.Array(3, elems);
                    line += " " + std::to_string(id) + "," + std::to_string(i) + ",7";
                }
                else {
                    const uint8_t bytes[] = { 1, 0xAB, (uint8_t)id };
                    char hex[8];
                    snprintf(hex, sizeof(hex), "%02x", id & 0xFF);
                    writer.Array(3, bytes);
                    line += std::string(" 01ab") + hex;
                }
                ++i;
                break;
            default:
                ADD_FAILURE() << id << " field word " << cmd;
        }
    }
    writer.Send();
    return line;
}

std::string Join (const std::vector<std::string> & lines) {
    std::string text;
    for (const std::string & line : lines)
        text += (text.empty() ? "" : "|") + line;
    return text;
}

TEST_F(CharMsgRealmTest, EveryClientMessageReachesTheRealmAsSent) {
    ASSERT_EQ("-", Realm("game chars"));
    const unsigned before = RealmCount("game", "chars");
    std::vector<std::string> expected;
    OnGame([&expected] {
        unsigned count;
        const MsgDef * defs = CharMsgSendDefs(&count);
        for (unsigned i = 0; i < count; ++i)
            expected.push_back(SendSample(defs[i]));
        // Twenty attributes go as sixteen; ten skills as eight.
        uint32_t attribs[20], ranks[20], skills[10];
        std::string ids, values, bar;
        for (uint32_t i = 0; i < 20; ++i) {
            attribs[i] = i;
            ranks[i] = 100 + i;
            if (i < 16) {
                ids += (i ? "," : "") + std::to_string(i);
                values += (i ? "," : "") + std::to_string(100 + i);
            }
        }
        for (uint32_t i = 0; i < 10; ++i) {
            skills[i] = 500 + i;
            if (i < 8)
                bar += (i ? "," : "") + std::to_string(500 + i);
        }
        CharMsgSendAttribAll(42, 20, attribs, ranks);
        expected.push_back("16 42 " + ids + " " + values);
        CharMsgSendSkillBarAll(43, 10, skills);
        expected.push_back("99 43 " + bar);
        MsgConnFlush(NetCliGetGameConn());
    });
    const unsigned sent = (unsigned)expected.size();
    EXPECT_EQ(before + sent, RealmWait("game", "chars", before + sent));
    EXPECT_EQ(Join(expected), Realm("game chars"));
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(CharMsgRealmTest, CharacterAgentsComeWithTheirObject) {
    OnGame([] {
        const float rect[4] = { 0, 0, 6144, 6144 };
        AgentSetWorldRect(rect);
    });
    // Message 33: agent 5 of definition 1, standing at (100, 100); then a character
    // message behind it, so that both have been handled once it is traced.
    ASSERT_EQ("", Realm("game agent 33 5 0 1 1 100,100 0 1,0 1 200 1 10. 0 0. 0 0 0 0 0,0 0,0 0 0 0,0 0"));
    ASSERT_EQ("", Realm("game char 191 5"));
    ASSERT_EQ(1u, Traced(1).size());
    OnGame([] {
        uint32_t def = 0;
        void * object = &def;
        EXPECT_TRUE(AgentGetDefObject(5, &def, &object));
        EXPECT_EQ(VD_AGENTDEF_CHAR, def);
        ASSERT_TRUE(object);
        EXPECT_EQ(object, CharCliCharacterFind(5));
        EXPECT_EQ(5u, ((CharCliCharacter *)object)->m_agent);
        EXPECT_FALSE(CharCliGetContext()->charList.Empty());
        AgentClearAll(true);
        EXPECT_TRUE(CharCliGetContext()->charList.Empty()) << "the object goes with its agent";
    });
    EXPECT_EQ("-", Realm("game faults"));
}

// The realm names the account's character and another player with their agents, as after
// a map entry; agent values follow on command.
TEST_F(CharMsgRealmTest, PlayersAndTheirAgentsAfterTheMapEntry) {
    OnGame([] {
        const float rect[4] = { -6144, -6144, 6144, 6144 };
        AgentSetWorldRect(rect);
        missiontest::Context().playerId = 1;
    });
    ASSERT_EQ("", Realm("game agents enter Realm~Walker"));
    ASSERT_EQ("", Realm("game agents value 41 21 300"));
    ASSERT_EQ("", Realm("game agents real 33 21 0.5"));
    ASSERT_EQ("", Realm("game char 191 21"));        // behind them: all handled once traced
    // 243, 86, 87, 88 and 89 twice, the character's energy and health (160 and 163 each),
    // 160, 163, 191.
    const std::vector<std::string> traced = Traced(14);
    ASSERT_EQ(14u, traced.size());
    EXPECT_EQ("191 21", traced.back());
    EXPECT_EQ("entered=1 values=2 beside=-", Realm("game agents info"));
    OnGame([] {
        EXPECT_EQ(21u, CharCliPlayerGetAgent(1));
        EXPECT_STREQ(L"Realm Walker", CharCliPlayerGetName(1));
        EXPECT_EQ(21u, CharCliAgentGetControlled());
        EXPECT_EQ(22u, CharCliPlayerGetAgent(2));
        const CharCliCharacter * own = CharCliCharacterFind(21);
        ASSERT_TRUE(own);
        EXPECT_EQ(CHAR_CLASS_PLAYER_BASE + 1, own->m_class);
        EXPECT_EQ(1u, CharCliAgentGetRelation(22)) << "a player of the same team";
        EXPECT_EQ(0x10u, CharCliClassGetData(CHAR_CLASS_MONSTER_BASE + 3)->words[4]);
        ASSERT_LT(21u, CharCliGetContext()->agentValues.Count());
        EXPECT_EQ(150.0f, CharCliGetContext()->agentValues[21].pool[0].value);
        AgentClearAll(true);
        missiontest::Context().playerId = 0;
    });
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(CharMsgRealmTest, PreferenceBlockGoesOnlyWhileACharacterIsControlled) {
    const uint8_t block[] = { 0x0A, 0x0B, 0x0C };
    const unsigned before = RealmCount("game", "chars");
    OnGame([&block] {
        CharCliSendPrefBlock(sizeof(block), block);         // nobody controlled: kept back
        CharCliCharacter controlled(0, 0);
        CharCliGetContext()->playerControlledChar = &controlled;
        CharCliSendPrefBlock(sizeof(block), block);
        CharCliGetContext()->playerControlledChar = nullptr;
        MsgConnFlush(NetCliGetGameConn());
    });
    EXPECT_EQ(before + 1, RealmWait("game", "chars", before + 1));
    EXPECT_EQ("75 0a0b0c", Realm("game chars"));
    EXPECT_EQ(2u, CharCliGetStandIn().prefSends);
    CharCliStandInReset();
}

} // namespace
