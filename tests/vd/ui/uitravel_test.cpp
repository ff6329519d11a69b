// Travel requests: the request each travel message and each way of playing a character
// builds, where it goes (the party client in a game, the mission client behind the wait
// dialog from the pre-game), and the character summary sent to the login server.
#include "uitest.h"
#include "vd/item/itemfeed.h"
#include <cstring>
#include <vector>
#include "support/loglines.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "vd/composite/composite.h"
#include "vd/const/constmission.h"
#include "vd/friend/friendcli.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontravel.h"
#include "vd/net/cli/netcli.h"
#include "vd/param/param.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/uipregame.h"
#include "vd/ui/uitravel.h"
#include "vd/guild/guildfeed.h"
#include "vd/mission/missiontest.h"

using namespace uitest;

namespace {

// What the login server was asked to play.
struct Played {
    // The fields own copies of what the callback was given, so a test can read them after the call
    // that sent them has returned.
    std::wstring         name;
    std::vector<uint8_t> id;
    std::vector<uint8_t> summary;
};
// One entry per play request, in order of sending. Tests use the size as the count of sends, and
// SetUp empties it so that counts start from zero.
std::vector<Played> s_played;

// The party's travel requests as the party client hands them to the game connection.
struct PartyTravel {
    // Counts each message, including one the recorder does not recognise. A test that wants the
    // count for a single step clears the whole record first.
    unsigned sent;
    uint32_t lastMsg;
    // The guild key as four words, put together from the message's bytes so that it compares
    // directly with TravelRequest::key.
    uint32_t key[4];
    uint32_t map;
    int32_t  territory;
    uint32_t district;
    // The message's language word cut to its low byte, so the default language -1 reads back as
    // 255. Comparisons must cut the expected value the same way.
    uint8_t  language;
    uint32_t flag;
};
// File-wide because the recorder is installed as a plain function pointer and has no fixture to
// write to.
PartyTravel s_party;

// Word 0 of a record is the message id and the payload starts at word 1. The function has to
// return void because it uses ASSERT_EQ, which on failure leaves only this function and not the
// test that caused the send.
void RecordPartySend (unsigned bytes, const void * record) {
    const uint32_t * w = (const uint32_t *)record;
    ++s_party.sent;
    s_party.lastMsg = w[0];
    switch (w[0]) {
        case PARTY_MSG_TRAVEL_GUILD_HALL: {
            // Message id, then the key's bytes, then the flag word. The size is checked before
            // anything is read at an offset that depends on it.
            ASSERT_EQ(4 + PARTY_GUID_BYTES + 4, bytes);
            const uint8_t * guid = (const uint8_t *)(w + 1);
            // The loop below ORs bytes in, so words left from an earlier message would mix with
            // the new key.
            memset(s_party.key, 0, sizeof(s_party.key));
            // Byte i goes to word i / 4, shifted by 8 * (i % 4), lowest byte first. Byte 5, for
            // example, lands in key[1] shifted by 8, and the bytes 7, 0, 0, 0 give the word 7. The
            // four words have room for 16 bytes, which bounds PARTY_GUID_BYTES.
            for (unsigned i = 0; i < PARTY_GUID_BYTES; ++i)
                s_party.key[i / 4] |= (uint32_t)guid[i] << 8 * (i % 4);
            s_party.flag = *(const uint32_t *)(guid + PARTY_GUID_BYTES);
            break;
        }
        case PARTY_MSG_TRAVEL_MAP:
            // Six words of four bytes: message id, map, territory, district, language, flag.
            ASSERT_EQ(24u, bytes);
            s_party.map = w[1];
            s_party.territory = (int32_t)w[2];
            s_party.district = w[3];
            s_party.language = (uint8_t)w[4];
            s_party.flag = w[5];
            break;
        case PARTY_MSG_TRAVEL_OUTPOST:
            // This message names no destination, so the flag follows the id directly.
            s_party.flag = w[1];
            break;
        default:
            // A message the tests do not expect fails the running test here, though ADD_FAILURE
            // lets it continue. It has already been counted in sent.
            ADD_FAILURE() << "party message " << w[0];
            break;
    }
}

// Entries are matched by position. Only the last one records; the others are stubs, the first of
// which answers true.
const UiNetCalls s_travelCalls = {
    [] { return true; },
    [] {},
    [] (uint32_t, uint32_t, uint32_t) {},
    [] (const wchar_t name[], const uint8_t id[16], unsigned bytes, const void * summary) {
        // The id has a fixed length of 16 bytes, while the summary's length comes with the call.
        s_played.push_back({ name, std::vector<uint8_t>(id, id + 16),
                             std::vector<uint8_t>((const uint8_t *)summary, (const uint8_t *)summary + bytes) });
    },
};

uint32_t FrameProcPlain (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

class UiTravelTest : public UiTest {
protected:
    // The recorders and the cleared parameters are in place before StartRoot, so whatever the
    // interface does while starting already meets them.
    void SetUp () override {
        UiTest::SetUp();
        s_party = PartyTravel {};
        PartyCliSetTraces(nullptr, RecordPartySend);
        ConstMissionStandInReset();
        GuildCliReset();
        // UiEnterMap looks at these two parameters before the character's summary, so a leftover
        // value would decide the destination. A start map of 0 counts as none.
        ParamSetFlag(PARAM_FLAG_RESETMAP, 0);
        ParamSetValue(PARAM_VALUE_START_MAP, 0);
        s_played.clear();
        UiSetNetCalls(&s_travelCalls);
        StartRoot();
        // The screens the wait disables, beside the pre-game (child 5).
        for (uint32_t code : { UI_GAME_CHILD_CHAR_CREATE, CONTROL_GAME_VIEW })
            FrameCreate(Game(), 0, code, FrameProcPlain, nullptr, nullptr);
    }
    // The base fixture is torn down first, while the net calls and the party recorder are still
    // installed, so a send during that step still reaches them.
    void TearDown () override {
        UiTest::TearDown();
        UiSetNetCalls(nullptr);
        PartyCliSetTraces(nullptr, nullptr);
        ParamSetFlag(PARAM_FLAG_RESETMAP, 0);
        ParamSetValue(PARAM_VALUE_START_MAP, 0);
        ConstMissionStandInReset();
        ItemCliReset();
        // Preferences are global and outlast a test, so they are put back here. For the territory
        // 7 means none, and one case below sets it to 5.
        for (unsigned id : { PREF_VALUE_DISTRICT_LANGUAGE, PREF_VALUE_DISTRICT_NON_INTL_LANGUAGE })
            PrefSetValue(id, 18);
        for (unsigned id : { PREF_VALUE_DISTRICT_TERRITORY, PREF_VALUE_DISTRICT_NON_INTL_TERRITORY })
            PrefSetValue(id, 7);
    }
    // True only when all three screens the wait covers are enabled; the first disabled one ends
    // the search.
    bool ScreensEnabled () const {
        for (uint32_t code : { UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, CONTROL_GAME_VIEW })
            if (!FrameIsEnabled(Child(code)))
                return false;
        return true;
    }
    // Ends a wait as its answer would.
    void EndWait () {
        // Destroying the wait dialog is what gives the screens back. A failed ASSERT here leaves
        // only this helper, and the calling test goes on.
        FrameDestroy(Child(UI_GAME_CHILD_TRAVEL_WAIT));
        ASSERT_TRUE(ScreensEnabled());
    }
};

// Requests are compared as text, which covers every field at once and makes a failure readable.
// The longest possible text is 140 characters, with eight hex digits per key word and full-length
// numbers, so 160 does not cut it.
std::string Describe (const TravelRequest & r) {
    char text[160];
    snprintf(text, sizeof(text), "{key %x %x %x %x, district %u, language %d, map %u, territory %d, kind %u}",
        r.key[0], r.key[1], r.key[2], r.key[3], r.district, r.language, r.mapId, r.territory, r.kind);
    return text;
}

// The defaults are the values a request holds for what was not given: MISSIONS for no map,
// district 0, language -1 and territory -3. Spelling them out here, instead of calling
// TravelMakeDefault, keeps the expected side independent of the builders.
TravelRequest Request (uint32_t kind, uint32_t map = MISSIONS, uint32_t district = 0, int32_t language = -1,
                       int32_t territory = -3) {
    return TravelRequest { { 0, 0, 0, 0 }, district, language, map, territory, kind };
}

// A hall is named by its key alone, so map, district, language and territory stay at their
// defaults.
TravelRequest Hall (uint32_t k0, uint32_t k1 = 0, uint32_t k2 = 0, uint32_t k3 = 0) {
    return TravelRequest { { k0, k1, k2, k3 }, 0, -1, MISSIONS, -3, TRAVEL_KIND_GUILD_HALL };
}

// A plain TEST, since the builders work on values and need no interface.
TEST(UiTravelRequest, BuildersFillTheirWordsAndKeepTheDefaults) {
    const uint32_t key[4] = { 9, 2, 3, 4 };
    // The district case uses four different numbers, so two swapped arguments would show in the
    // text.
    const struct Case { TravelRequest got, expected; } cases[] = {
        { TravelMakeDefault(),                 Request(TRAVEL_KIND_NONE) },
        { TravelMakeMap(12),                   Request(TRAVEL_KIND_MAP, 12) },
        { TravelMakeMapDistrict(12, 3, 4, -2), Request(TRAVEL_KIND_MAP, 12, 3, 4, -2) },
        { TravelMakeGuildHall(key),            Hall(9, 2, 3, 4) },
    };
    for (const Case & c : cases)
        EXPECT_EQ(Describe(c.expected), Describe(c.got));
    EXPECT_TRUE(TravelKeyIsZero(Request(TRAVEL_KIND_NONE).key));
    EXPECT_FALSE(TravelKeyIsZero(key));
}

// Each travel message from the pre-game: its request behind the wait dialog, and the
// same message in a game: the party client's message with exact fields.
TEST_F(UiTravelTest, TravelMessagesBuildTheirRequests) {
    // The key as raw bytes, lowest byte first in each word: 7, 0, 0, 0 is the word 7, so the whole
    // reads as Hall(7, 2, 3, 4).
    const uint8_t hallKey[16] = { 7, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0 };
    // The message's order differs from the request's. It holds map 12, territory -2, language 3
    // and district 4, while Request takes district before language and territory last, hence the
    // expected (12, 4, 3, -2).
    const UiMsgTravelDistrict district = { 12, -2, 3, 4 };
    // The map that UI_MSG_TRAVEL_OWN_MAP travels to. Without it that message sends nothing, as the
    // next test shows.
    missiontest::Context().ownMapId = 33;
    const struct Case {
        uint32_t      msgId;
        const void *  data;
        TravelRequest expected;
        // Checked only in a game, where the party message carries it. Of these messages, only the
        // travel to the own map sends 0.
        uint32_t      flag;
        uint32_t      partyMsg;
    } cases[] = {
        { UI_MSG_TRAVEL_DEFAULT_MAP, nullptr,   Request(TRAVEL_KIND_MAP, 549),            1, PARTY_MSG_TRAVEL_MAP },
        { UI_MSG_TRAVEL_GUILD_HALL,  hallKey,   Hall(7, 2, 3, 4),                         1,
          PARTY_MSG_TRAVEL_GUILD_HALL },
        { UI_MSG_TRAVEL_OWN_MAP,     nullptr,   Request(TRAVEL_KIND_MAP, 33),             0, PARTY_MSG_TRAVEL_MAP },
        { UI_MSG_TRAVEL_OUTPOST,     nullptr,   Request(TRAVEL_KIND_OUTPOST),             1, PARTY_MSG_TRAVEL_OUTPOST },
        { UI_MSG_TRAVEL_DISTRICT,    &district, Request(TRAVEL_KIND_MAP, 12, 4, 3, -2),   1, PARTY_MSG_TRAVEL_MAP },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(Describe(c.expected));
        // Both are references, so reads after the broadcast see the new values, while requests
        // below keeps the sum from before it.
        const MissionCliTravelCalls & calls = MissionCliTravelGetCalls();
        const MissionCliMapRequest & last = missiontest::Context().travel.lastRequest;
        missiontest::SetInGame(false);
        // The three counters are added up so that one more than before means exactly one request
        // of any kind; a second one of another kind would break the equality.
        const unsigned requests = calls.mapRequests + calls.guildHallRequests + calls.outpostRequests;
        Broadcast(c.msgId, c.data);
        EXPECT_EQ(Describe(c.expected), Describe(GameTravelGetLast()));
        EXPECT_TRUE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
        EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_CHAR_CREATE)));
        EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
        EXPECT_FALSE(FrameIsEnabled(Child(CONTROL_GAME_VIEW)));
        EXPECT_EQ(requests + 1, calls.mapRequests + calls.guildHallRequests + calls.outpostRequests);
        if (c.expected.kind == TRAVEL_KIND_MAP) {
            EXPECT_EQ(c.expected.mapId, last.mapId);
            EXPECT_EQ(c.expected.territory, last.territory);
            EXPECT_EQ(c.expected.district, last.district);
            // The mission client holds the language as an unsigned word, so -1 is compared as
            // 0xFFFFFFFF.
            EXPECT_EQ((uint32_t)c.expected.language, last.value);
        }
        // The wait must be gone before the second half, which checks that a message in a game
        // opens none.
        EndWait();

        missiontest::SetInGame(true);
        // Cleared for each case, so that sent is 1 and each field comes from this message, not the
        // previous case's.
        s_party = PartyTravel {};
        Broadcast(c.msgId, c.data);
        EXPECT_FALSE(Child(UI_GAME_CHILD_TRAVEL_WAIT)) << "in a game nothing waits";
        const PartyTravel & party = s_party;
        EXPECT_EQ(1u, party.sent);
        EXPECT_EQ(c.partyMsg, party.lastMsg);
        EXPECT_EQ(c.flag, party.flag);
        if (c.partyMsg == PARTY_MSG_TRAVEL_MAP) {
            EXPECT_EQ(c.expected.mapId, party.map);
            EXPECT_EQ(c.expected.territory, party.territory);
            EXPECT_EQ(c.expected.district, party.district);
            // Both sides are a single byte here, so the default -1 matches as 255.
            EXPECT_EQ((uint8_t)c.expected.language, party.language);
        }
        if (c.partyMsg == PARTY_MSG_TRAVEL_GUILD_HALL) {
            EXPECT_EQ(0, memcmp(c.expected.key, party.key, sizeof(party.key)));
        }
    }
}

TEST_F(UiTravelTest, NothingToTravelToSendsNothing) {
    // No map entered as a player yet.
    Broadcast(UI_MSG_TRAVEL_OWN_MAP);
    EXPECT_FALSE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
    // The missing dialog alone would not prove this, so the request counter is checked too.
    EXPECT_EQ(0u, MissionCliTravelGetCalls().mapRequests);

    // A request of no kind leaves the screens usable, in and out of a game.
    GameTravel(Game(), TravelMakeDefault(), 1);
    EXPECT_FALSE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
    EXPECT_TRUE(ScreensEnabled());
    missiontest::SetInGame(true);
    GameTravel(Game(), TravelMakeDefault(), 1);
    EXPECT_EQ(0u, s_party.sent);
    EXPECT_EQ(TRAVEL_KIND_NONE, GameTravelGetLast().kind) << "the copy is kept all the same";

    // Repeating a travel sends the last request again.
    GameTravel(Game(), TravelMakeMap(40), 1);
    GameTravelRepeat(Game());
    // The travel to map 40 and its repeat; the two requests of no kind added nothing. The first
    // went out with flag 1, so the 0 checked next can only come from the repeat.
    EXPECT_EQ(2u, s_party.sent);
    EXPECT_EQ(0u, s_party.flag) << "a repeat carries flag 0";
}

// A character record whose summary names a map or a guild hall.
NetCliCharacterInfo CharacterAt (uint32_t map, uint32_t hallKey0 = 0) {
    // The summary is built and packed by CCharSummary itself, so the tests hand over the same byte
    // format that the code under test unpacks.
    CCharSummary summary;
    // One non-zero word is enough to make a key count as a hall. With the default 0 the key is all
    // zero and the summary names just its map.
    const uint32_t key[4] = { hallKey0, 0, 0, 0 };
    summary.Update(0, 1, map, 0, key, 0, 1, 0, nullptr, nullptr, nullptr, 0, 0, 0);
    TArray<uint8_t> bytes;
    summary.Pack(&bytes);
    NetCliCharacterInfo info = {};
    wcscpy(info.name, L"Aria");
    info.summaryBytes = bytes.Count();
    memcpy(info.summary, bytes.Ptr(), bytes.Count());
    return info;
}

// UiEnterMap's choices, first match wins, and maps nobody may name become map 0.
TEST_F(UiTravelTest, PlayingACharacterChoosesItsRequest) {
    const uint32_t hallKey[4] = { 5, 0, 0, 0 };
    // inHall names both map 40 and hall 8, which shows that the hall wins. Map 900 lies past the
    // table, whose end is MISSIONS, 877.
    const NetCliCharacterInfo atMap = CharacterAt(40), inHall = CharacterAt(40, 8), pastTable = CharacterAt(900);
    NetCliCharacterInfo unreadable = atMap;
    // The bytes stay intact but the length is too short for a summary, so the record must be
    // treated as having none.
    unreadable.summaryBytes = 3;
    // The first cases follow the order of precedence: each drops the choice that won before it and
    // leaves the lower ones set. The first has a map, a key, resetmap, a start map and a hall all
    // at once, and map 12 wins.
    const struct Case {
        const char *                name;
        uint32_t                    map;
        const uint32_t *            key;
        bool                        resetmap;
        uint32_t                    startMap;
        const NetCliCharacterInfo * character;
        // With 5 the summary's district is dropped and the request keeps the defaults 0, -1, -3;
        // with 7 it takes the summary's 0, 0, 0.
        int32_t                     prefTerritory;   // 7: none
        TravelRequest               expected;
    } cases[] = {
        { "the map given",           12,       hallKey, true,  50, &inHall, 7, Request(TRAVEL_KIND_MAP, 12) },
        { "the key given",           MISSIONS, hallKey, true,  50, &inHall, 7, Hall(5) },
        { "resetmap",                MISSIONS, nullptr, true,  50, &inHall, 7, Request(TRAVEL_KIND_MAP, 0) },
        { "the start map",           MISSIONS, nullptr, false, 50, &inHall, 7, Request(TRAVEL_KIND_MAP, 50) },
        { "start map 877 is none",   MISSIONS, nullptr, false, MISSIONS, &inHall, 7, Hall(8) },
        { "the summary's hall",      MISSIONS, nullptr, false, 0,  &inHall, 7, Hall(8) },
        { "the summary's district",  MISSIONS, nullptr, false, 0,  &atMap,  7, Request(TRAVEL_KIND_MAP, 40, 0, 0, 0) },
        { "a district not visitable", MISSIONS, nullptr, false, 0, &atMap,  5, Request(TRAVEL_KIND_MAP, 40) },
        { "a summary past the table", MISSIONS, nullptr, false, 0, &pastTable, 7, Request(TRAVEL_KIND_MAP, 0) },
        { "no summary",              MISSIONS, nullptr, false, 0,  &unreadable, 7, Request(TRAVEL_KIND_MAP, 0) },
        { "no character",            MISSIONS, nullptr, false, 0,  nullptr, 7, Request(TRAVEL_KIND_MAP, 0) },
        { "a closed map",            41,       nullptr, false, 0,  nullptr, 7, Request(TRAVEL_KIND_MAP, 0) },
        { "a map past the table",    2000,     nullptr, false, 0,  nullptr, 7, Request(TRAVEL_KIND_MAP, 0) },
    };
    // Makes map 41 closed for the case that asks for it by number. TearDown resets the table.
    ConstMissionStandInSetType(41, 21);
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        // Parameters and preference are written for every case, so none inherits a setting from
        // the one before.
        ParamSetFlag(PARAM_FLAG_RESETMAP, c.resetmap);
        ParamSetValue(PARAM_VALUE_START_MAP, c.startMap);
        PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY, (uint32_t)c.prefTerritory);
        UiEnterMap(Game(), c.map, c.key, FRIEND_STATUS_ONLINE, 0, c.character);
        EXPECT_EQ(Describe(c.expected), Describe(GameTravelGetLast()));
        EXPECT_TRUE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
        // Ends this case's wait, so that the dialog found in the next case is its own.
        EndWait();
    }
}

// The created character goes to the login server at once, so that the account's list
// holds it even when the connection that plays it is lost before it enters a map.
TEST_F(UiTravelTest, ACreatedCharacterIsPlayedAtOnceAndJoinsTheList) {
    CharCreateRecord created = {};
    // The four words become the 16 id bytes, lowest byte first: byte 0 is 0x10 and byte 12, the
    // start of the fourth word, is 0x13.
    for (unsigned i = 0; i < 4; ++i)
        created.block[i] = 0x10 + i;
    wcscpy(created.name, L"Nova");
    // Byte 1 is left at zero, so the three bytes sent must be 6, 0, 9. The zero in the middle
    // shows that the length decides the end, not the content.
    created.summaryBytes = 3;
    created.summary[0] = 6;
    created.summary[2] = 9;
    // Stands in for the creation screen reporting to its parent. The record is passed by address
    // and lives on this stack, and the checks right after rely on it being handled within the
    // call.
    FrameNotifyParent(Child(UI_GAME_CHILD_CHAR_CREATE), FRAME_NOTIFY_EX + 2, (uintptr_t)&created, 0);
    ASSERT_EQ(1u, s_played.size());
    EXPECT_EQ(L"Nova", s_played[0].name);
    EXPECT_EQ(0x10u, s_played[0].id[0]);
    EXPECT_EQ(0x13u, s_played[0].id[12]);
    EXPECT_EQ((std::vector<uint8_t>{ 6, 0, 9 }), s_played[0].summary);
    // And it travels, behind the wait.
    EXPECT_TRUE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
    EndWait();
}

// The played character: a composite of race 2 and a profession, made the controlled one,
// wearing the realm's helm (dye 7) and chest of profession 10 (composite ids 272 and 273)
// as items 300 and 301 in slots 4 and 2.
const uint32_t TRAVEL_HELM = 300, TRAVEL_CHEST = 301;

// Profession from bit 20, race 2 in the top two bits: profession 10 gives 0x00A00000 | 0x80000000
// = 0x80A00000. The 2u keeps the shift into the top bit unsigned.
uint32_t TravelAppearance (uint32_t profession) {
    return profession << 20 | 2u << 30;
}

void PlayAs (uint32_t profession) {
    HCompositePlayer player = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, TravelAppearance(profession),
        { 0, 0, 0 }, nullptr, nullptr);
    // The items are made known before the slots refer to them by id.
    itemfeed::Item(TRAVEL_HELM, 272, ITEM_FLAG_COMPOSITE, 0);
    itemfeed::Item(TRAVEL_CHEST, 273, ITEM_FLAG_COMPOSITE, 0);
    CompositeSetSlotItem(player, 4, TRAVEL_HELM, 7);
    CompositeSetSlotItem(player, 2, TRAVEL_CHEST, 0);
    CompositeSetControlledPlayer(player);
    // Closed only after the composite has become the controlled one. The tests go on reading it
    // through that role, so this gives up just the handle held here.
    HandleClose((HHandle)player);
}

TEST_F(UiTravelTest, TheCharacterSummaryGoesToTheLoginServer) {
    NetCliCharacterInfo character = CharacterAt(40);
    // Distinct, non-zero bytes, so that an id left empty or shifted cannot pass the comparison
    // below.
    for (unsigned i = 0; i < 16; ++i)
        character.characterId[i] = (uint8_t)(0xA0 + i);
    MissionCliSetCharacter(character);
    AddComposites();

    // MISSIONS as the map asks for the current one. The two refusals are met in turn: first no
    // composite, then a composite but no map.
    GameSendCharacterSummary(MISSIONS, 0, 5);
    EXPECT_TRUE(s_played.empty()) << "no player composite";

    PlayAs(10);
    GameSendCharacterSummary(MISSIONS, 0, 5);
    EXPECT_TRUE(s_played.empty()) << "no current map";

    // Another map: flag 1 and the value given.
    GameSendCharacterSummary(60, 0, 5);
    ASSERT_EQ(1u, s_played.size());
    EXPECT_EQ(L"Aria", s_played[0].name);
    EXPECT_EQ(std::vector<uint8_t>(character.characterId, character.characterId + 16), s_played[0].id);
    // Only the summary fields are used, as a buffer for unpacking the recorded bytes.
    NetCliCharacterInfo sent = {};
    sent.summaryBytes = (uint32_t)s_played[0].summary.size();
    memcpy(sent.summary, s_played[0].summary.data(), sent.summaryBytes);
    CCharSummary summary;
    ASSERT_TRUE(summary.Unpack(sent.summaryBytes, sent.summary, nullptr));
    EXPECT_EQ(TravelAppearance(10), summary.m_appearance);
    EXPECT_EQ(2u, summary.m_chapter);
    EXPECT_EQ(60u, summary.m_mapId);
    EXPECT_EQ(5u, summary.m_locationCode);
    EXPECT_EQ(1u, summary.m_visFlag);
    ASSERT_EQ(2u, summary.m_items.Count()) << "the summary's slots 4, 2, 6, 3, 5 in order";
    EXPECT_EQ(272u, summary.m_items[0].compositeId);
    EXPECT_EQ(7u, summary.m_items[0].color);
    EXPECT_EQ(43u, summary.m_items[0].dyeExtra) << "a custom dye of tint 0";
    EXPECT_EQ(273u, summary.m_items[1].compositeId);
    EXPECT_EQ(0u, summary.m_items[1].dyeExtra);

    // The current map: a guild hall of a member in standing gives the guild's key, and
    // the map's value (message 432).
    missiontest::Context().mapValue = 9;
    ConstMissionStandInSetType(70, 4);
    missiontest::Context().mapId = 70;
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    const uint32_t guildKey[4] = { 11, 12, 13, 14 }, noCape[7] = {};
    guildfeed::JoinGuild(1, 40, guildKey, noCape);
    GameSendCharacterSummary(MISSIONS, 0, 5);
    ASSERT_EQ(2u, s_played.size());
    // The list still holds the first send, so the second is at index 1.
    sent.summaryBytes = (uint32_t)s_played[1].summary.size();
    memcpy(sent.summary, s_played[1].summary.data(), sent.summaryBytes);
    ASSERT_TRUE(summary.Unpack(sent.summaryBytes, sent.summary, nullptr));
    EXPECT_EQ(70u, summary.m_mapId);
    EXPECT_EQ(9u, summary.m_locationCode);
    EXPECT_EQ(0u, summary.m_visFlag) << "a game map";
    EXPECT_EQ(11u, summary.m_guildKey[0]);
    EXPECT_EQ(14u, summary.m_guildKey[3]);

    // A profession past 10, or an item that is no item composite: logged, not sent.
    CLogLines log;
    PlayAs(11);
    // Drops what the setup logged, so the comparison sees only the lines of the send itself.
    log.Take();
    // The same arguments went through above with profession 10, so the profession alone causes the
    // refusal.
    GameSendCharacterSummary(60, 0, 5);
    EXPECT_EQ(std::vector<std::wstring>{ L"2:Character summary profession invalid" }, log.Take());
    PlayAs(10);
    itemfeed::Item(302, 1, ITEM_FLAG_COMPOSITE, 0);          // the skeleton of race 0: no item
    HCompositePlayer wrong = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, TravelAppearance(10), { 0, 0, 0 },
        nullptr, nullptr);
    // Slot 3 is among the five the summary reads, so the item is looked at and refuses the whole
    // summary.
    CompositeSetSlotItem(wrong, 3, 302, 0);
    CompositeSetControlledPlayer(wrong);
    HandleClose((HHandle)wrong);
    log.Take();
    GameSendCharacterSummary(60, 0, 5);
    EXPECT_EQ(std::vector<std::wstring>{ L"2:Character summary item invalid" }, log.Take());
    // Still the two sends from before, so neither refusal reached the login server.
    EXPECT_EQ(2u, s_played.size());
}

// The controlled character's secondary profession, its PvP flag and its level go with
// the summary.
TEST_F(UiTravelTest, TheSummaryCarriesTheCharactersSecondaryProfessionPvpFlagAndLevel) {
    const uint32_t PLAYER = 1, AGENT = 21;
    MissionCliSetCharacter(CharacterAt(40));
    AddComposites();
    PlayAs(10);
    missiontest::Context().playerId = PLAYER;
    // Links player 1 to agent 21, on which the professions, the PvP flag and the level are set
    // next.
    CharCliPlayerRow(PLAYER)->agent = AGENT;
    // Profession 10 agrees with the composite's, 3 is the secondary one and 1 the PvP flag. The
    // values differ, so a mix-up would show.
    CharCliAgentSetProfessions(AGENT, 10, 3, 1);
    AvCharSetLevel(AGENT, 12);
    GameSendCharacterSummary(60, 0, 5);
    ASSERT_EQ(1u, s_played.size());
    NetCliCharacterInfo sent = {};
    sent.summaryBytes = (uint32_t)s_played[0].summary.size();
    memcpy(sent.summary, s_played[0].summary.data(), sent.summaryBytes);
    CCharSummary summary;
    ASSERT_TRUE(summary.Unpack(sent.summaryBytes, sent.summary, nullptr));
    EXPECT_EQ(3u, summary.m_profSecondary);
    EXPECT_EQ(1u, summary.m_isPvp);
    EXPECT_EQ(12u, summary.m_level);
    // Unties player 1 from the agent again, so a later test does not find the link.
    CharCliPlayerRow(PLAYER)->agent = 0;
}

} // namespace
