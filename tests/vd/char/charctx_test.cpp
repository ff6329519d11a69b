// The character client's context: what a reset keeps, and that destroying a filled
// context gives back every block it took.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <type_traits>
#include "base/rtl/str.h"
#include "support/heapblocks.h"
#include "vd/char/charlocal.h"

namespace {

// Tables of plain rows grow with zeroed rows (rows that own arrays are constructed zeroed).
template <class T>
void Grow (TArray<T> * rows, unsigned count) {
    // Zero bytes go straight over the rows here, which holds only for types without constructed
    // state. A row type that owns an array is refused at compile time and has to be grown with
    // SetCount alone, as Fill does for players and monsterClasses.
    static_assert(std::is_trivially_copyable<T>::value, "plain rows only");
    // The old count is read before SetCount changes it, so rows already present keep their
    // contents and only the new tail is zeroed. With 2 rows and a count of 5, rows 2 to 4 are
    // cleared. The count must not be below the old one, since the unsigned subtraction would wrap
    // to a huge size.
    const unsigned old = rows->Count();
    rows->SetCount(count);
    memset((void *)rows->At(old), 0, (count - old) * sizeof(T));
}

// Something in every member that can hold anything, owned strings included.
void Fill (CharCliContext * c) {
    // The block passes to the context here, as do the StrDup strings and the morale nodes below.
    // Fill frees nothing itself, so a block that the context fails to give back shows in the
    // destroy test's count.
    c->acctNameData = (CharCliAcctNameData *)MEMALLOC(sizeof(CharCliAcctNameData), MEM_ZERO);
    c->codedText.Add(L'a');
    c->codedText2.Add(L'b');
    c->accumIntList[0].Add(1);
    c->accumIntList[1].Add(2);
    c->accumMapInitData.Add(3);
    c->accumMapInitDims[0] = 4;
    c->accumMapInitOffset = 5;
    c->noticeRecords.Add(CharCliNoticeRecord { { 6 } });
    c->scoreData.Add(7);
    Grow(&c->agentValues, 3);
    c->agentDisplay.Add(CharCliDisplay { 8, 9, 10 });
    c->questMarker = CharCliPoint { 1, 2, 3, 0 };
    // The row must exist before it is indexed. Its inner arrays take blocks of their own, so
    // freeing the outer array without destroying its rows would leave those blocks live.
    c->attribStates.SetCount(1);
    c->attribStates[0].mods.Add(CharCliAttribMod { 1, 2, 1, -3 });
    c->attribStates[0].listed.Add(4);
    c->textValues.Add(CharCliTextValue { 11, StrDup(L"note") });
    c->buffStates.SetCount(1);
    c->buffStates[0].targets.Add(CharCliBuffTarget {});
    c->completedQuests.Set(70);
    c->activeQuest = 12;
    // Five separate strings in one row: cleanup has to release each of them, not just the name.
    c->challengeSortArray.Add(CharCliQuest { 13, 0, StrDup(L"n"), StrDup(L"o"), StrDup(L"e"), 0, {}, 0,
        StrDup(L"d"), StrDup(L"d2") });
    c->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    c->requestedIds.Add(14);
    c->pendingEffect[4] = 15;
    c->questLogMissions.Add(CharCliQuestLogMission { 16, StrDup(L"mission"), 17 });
    c->listedAgents.Add(18);
    c->heroes.active.Add(CharCliActiveHero {});
    c->heroes.data.Add(CharCliHeroData {});
    c->mapBits.SetCount(4);
    // Each word holds 32 cells, and 3 * 32 + 4 = 100, so cell 100 is bit 4 of word 3 and needs the
    // four words set above.
    c->mapBits[3] = 1u << 4;          // cell 100
    c->mapDims[0] = 19;
    c->agentWords.Add(CharCliAgentWord { 20, 21 });
    // Every set gets the same bit, so the reset test can check each of them with one loop.
    for (CBitArray & set : c->missionBits)
        set.Set(200);
    // Each node is a heap block of its own, linked into the table under the hash of its agent.
    // These 40 blocks make up much of the more than 50 that the destroy test expects to see.
    for (uint32_t agent = 1; agent <= 40; ++agent) {
        CharCliMorale * node = new CharCliMorale {};
        node->agent = agent;
        c->morale.Add(node, HashU32(agent));
    }
    c->pendingValue = 22;
    c->observer.m_teamWeights.Add(CharCliTeamWeight { 1.0f, 23 });
    c->observer.m_observedAgent = 24;
    c->pendingStat = 1;
    c->playerId = 25;
    c->partyValue = 26;
    c->uiValue = 27;
    c->displayNameOverride = StrDup(L"override");
    c->lastSentPos = CharCliPoint { 5, 6, 7, 0 };
    c->valueAgent = 28;
    c->playerTeamToken = 29;
    c->pets.Add(CharCliPet { 30, 31, StrDup(L"pet"), 0, 0, 0, 0 });
    c->professions.Add(CharCliProfessions { 32, 1, 2, 3, 0 });
    // Entry 0 stays an empty column and entry 1 gets the single slice, which the time slice count
    // of 1 matches.
    c->score.entries.SetCount(2);
    c->score.entries[1].Add(CharCliScoreSlice { { 1, 2, 3 } });
    c->score.m_timeSliceCount = 1;
    c->skillAdrenalineUpdateArray.Add(33);
    c->hotKeyStates.SetCount(1);
    c->hotKeyStates[0].pending.Add(CharCliPendingUse { 1, 1 });
    c->skillInventory.skillBits.Add(34);
    c->skillInventory.learned.Set(35);
    c->skillInventory.m_inventoryCountSortArray.Add(CharCliSkillCopies { 36, 2 });
    c->stat[14].reported = 37;
    c->standing[3] = 38;
    c->visFlags = 0x10;
    Grow(&c->agents, 5);
    // Only the last row gets a name. Rows 0 to 3 keep the null that Grow wrote, so cleanup meets
    // null names as well as owned ones.
    c->agents[4].name = StrDup(L"agent");
    Grow(&c->markers, 2);
    c->markers[1].name = StrDup(L"marker");
    c->monsterClasses.SetCount(2);
    c->monsterClasses[1].name = StrDup(L"class");
    c->monsterClasses[1].composite.Add(39);
    c->players.SetCount(3);         // rows that own arrays start zeroed
    c->players[2].charName = StrDup(L"Player Two");
    c->players[2].charNameCoded = StrDup(L"coded");
    c->players[2].followers.players.Add(1);
    Grow(&c->titles, 2);
    c->titles[1].name = StrDup(L"title");
    c->titles[1].desc = StrDup(L"desc");
    c->titleTiers.Add(CharCliTitleTier { 1, 2, StrDup(L"tier") });
    c->locationBits.Set(40);
    c->effectValues[1] = 41;
}

bool IsNone (const CharCliPoint & p) {
    // std::isinf is true for negative infinity too, hence the sign checks. The point { 1, 2, 3, 0
    // } that Fill stores fails on x already.
    return std::isinf(p.x) && p.x > 0 && std::isinf(p.y) && p.y > 0 && !p.plane && !p.reserved;
}

} // namespace

TEST(CharCliContext, CreateSetsTheNonePointsAndDestroyGivesBackEveryBlock) {
    // Once first: the agent definitions and the heap's own bookkeeping settle.
    CharCliContextDestroy(CharCliContextCreate());
    CharCliContextDestroy(nullptr);

    // Other threads of the program may hold a block for a moment: a few tries.
    unsigned before = 0, filled = 0, after = 1;
    // The starting values 0 and 1 differ, so the first pass always runs. A passing disturbance can
    // even out on a later try, while a block lost on every pass leaves the counts unequal after
    // all three.
    for (unsigned attempt = 0; attempt < 3 && before != after; ++attempt) {
        // Counted before the create, so that the context's own block is part of what must come
        // back.
        before = heapblocks::LiveBlocks();
        CharCliContext * context = CharCliContextCreate();
        // These checks have to precede Fill, which overwrites both points.
        EXPECT_TRUE(IsNone(context->questMarker));
        EXPECT_TRUE(IsNone(context->lastSentPos));
        EXPECT_EQ(0u, context->playerId);
        Fill(context);
        filled = heapblocks::LiveBlocks();
        CharCliContextDestroy(context);
        after = heapblocks::LiveBlocks();
    }
    // Guards the equality below: a walk that missed these blocks would report equal counts
    // whatever the destroy did.
    EXPECT_GT(filled, before + 50) << "the walk sees the context's blocks";
    EXPECT_EQ(before, after);
}

TEST(CharCliContext, MembersAndTheirRecordsGrowByTheirOwnSteps) {
    CharCliContext * c = CharCliContextCreate();
    // Records that own arrays, one row each.
    c->attribStates.SetCount(1);
    c->buffStates.SetCount(1);
    c->hotKeyStates.SetCount(1);
    c->score.entries.SetCount(1);
    c->players.SetCount(1);
    // Growth() is read while the table is being built, so the rows indexed with [0] must have been
    // made above. The table keeps plain numbers and does not refer back to the arrays.
    const struct Row {
        const char * member;
        unsigned     growth;
        unsigned     expected;
    } s_rows[] = {
        { "codedText", c->codedText.Growth(), 128 },
        { "codedText2", c->codedText2.Growth(), 128 },
        { "accumIntList[0]", c->accumIntList[0].Growth(), 64 },
        { "accumIntList[1]", c->accumIntList[1].Growth(), 64 },
        { "noticeRecords", c->noticeRecords.Growth(), 8 },
        { "scoreData", c->scoreData.Growth(), 64 },
        { "agentValues", c->agentValues.Growth(), 4 },
        { "agentDisplay", c->agentDisplay.Growth(), 21 },
        { "attribStates", c->attribStates.Growth(), 1 },
        { "attribStates.mods", c->attribStates[0].mods.Growth(), 16 },
        { "attribStates.freeSequences", c->attribStates[0].freeSequences.Growth(), 64 },
        { "attribStates.listed", c->attribStates[0].listed.Growth(), 64 },
        { "textValues", c->textValues.Growth(), 32 },
        { "buffStates", c->buffStates.Growth(), 7 },
        { "buffStates.sources", c->buffStates[0].sources.Growth(), 16 },
        { "buffStates.targets", c->buffStates[0].targets.Growth(), 10 },
        { "challengeSortArray", c->challengeSortArray.Growth(), 4 },
        { "requestedIds", c->requestedIds.Growth(), 64 },
        { "questLogMissions", c->questLogMissions.Growth(), 21 },
        { "listedAgents", c->listedAgents.Growth(), 64 },
        { "heroes.active", c->heroes.active.Growth(), 7 },
        { "heroes.data", c->heroes.data.Growth(), 2 },
        { "agentWords", c->agentWords.Growth(), 32 },
        { "observer.teamWeights", c->observer.m_teamWeights.Growth(), 32 },
        { "pets", c->pets.Growth(), 9 },
        { "professions", c->professions.Growth(), 12 },
        { "score.entries", c->score.entries.Growth(), 16 },
        { "score column", c->score.entries[0].Growth(), 21 },
        { "skillAdrenalineUpdateArray", c->skillAdrenalineUpdateArray.Growth(), 64 },
        { "hotKeyStates", c->hotKeyStates.Growth(), 1 },
        { "hotKeyStates.pending", c->hotKeyStates[0].pending.Growth(), 32 },
        { "skillInventory.skillBits", c->skillInventory.skillBits.Growth(), 64 },
        { "skillInventory.copies", c->skillInventory.m_inventoryCountSortArray.Growth(), 32 },
        { "sounds", c->sounds.Growth(), 64 },
        { "agents", c->agents.Growth(), 4 },
        { "markers", c->markers.Growth(), 6 },
        { "monsterClasses", c->monsterClasses.Growth(), 5 },
        { "players", c->players.Growth(), 3 },
        { "players.followers", c->players[0].followers.players.Growth(), 64 },
        { "titles", c->titles.Growth(), 6 },
        { "titleTiers", c->titleTiers.Growth(), 21 },
    };
    // EXPECT rather than ASSERT lets one run name every member that differs, and still reaches the
    // destroy.
    for (const Row & row : s_rows)
        EXPECT_EQ(row.expected, row.growth) << row.member;
    CharCliContextDestroy(c);
}

// Works on the program's shared context, because CharCliContextReset takes no argument and the
// query functions called at the end take no context either. The test therefore must not destroy
// it.
TEST(CharCliContext, ResetKeepsOnlyTheSurvivors) {
    CharCliContext * c = CharCliGetContext();
    // The program's context: tiers that tests before this one gave it stay too.
    const unsigned tiers = c->titleTiers.Count();
    Fill(c);
    // This object lives on the test's stack, so the reset must neither delete it nor drop it from
    // the list.
    CharCliCharacter character(0, 0);      // joins the list
    // A target 60000 ms ahead keeps the timer from coming due during the test.
    c->observer.SetTargetMs(AgentGetSyncTime() + 60000);
    // Without a linked timer beforehand, finding it unlinked after the reset would prove nothing.
    ASSERT_TRUE(c->observer.IsLinked());
    CharCliContextReset();

    // Survivors: the score, title tiers, location bits, map bits and dimensions, mission
    // bits and the character objects.
    EXPECT_EQ(2u, c->score.entries.Count());
    EXPECT_EQ(1u, c->score.m_timeSliceCount);
    // ASSERT, because the next line indexes the row that Fill appended. With 3 earlier tiers the
    // count must be 4 and the new tier sits at index 3.
    ASSERT_EQ(tiers + 1, c->titleTiers.Count());
    EXPECT_STREQ(L"tier", c->titleTiers[tiers].name);
    EXPECT_TRUE(c->locationBits.Test(40));
    EXPECT_EQ(1u << 4, c->mapBits[3]);
    EXPECT_EQ(19u, c->mapDims[0]);
    for (const CBitArray & set : c->missionBits)
        EXPECT_TRUE(set.Test(200));
    EXPECT_EQ(&character, c->charList.Head()) << "the character objects go with their agents";

    // Everything else is empty, zero or none.
    EXPECT_EQ(nullptr, c->acctNameData);
    // The counts are unsigned, so one leftover element makes the sum nonzero, though a failure
    // shows only the total. The bit arrays are measured by WordCount: they must have given up
    // their words, not merely hold cleared bits.
    EXPECT_EQ(0u, c->codedText.Count() + c->codedText2.Count() + c->accumIntList[0].Count()
        + c->accumIntList[1].Count() + c->accumMapInitData.Count() + c->noticeRecords.Count() + c->scoreData.Count()
        + c->agentValues.Count() + c->agentDisplay.Count() + c->attribStates.Count() + c->textValues.Count()
        + c->buffStates.Count() + c->completedQuests.WordCount() + c->challengeSortArray.Count()
        + c->requestedIds.Count() + c->questLogMissions.Count() + c->listedAgents.Count()
        + c->heroes.active.Count() + c->heroes.data.Count() + c->agentWords.Count() + c->pets.Count()
        + c->professions.Count() + c->skillAdrenalineUpdateArray.Count() + c->hotKeyStates.Count()
        + c->skillInventory.skillBits.Count() + c->skillInventory.learned.WordCount()
        + c->skillInventory.m_inventoryCountSortArray.Count() + c->sounds.Count() + c->agents.Count()
        + c->markers.Count() + c->monsterClasses.Count() + c->players.Count() + c->titles.Count()
        + c->observer.m_teamWeights.Count());
    EXPECT_EQ(nullptr, c->morale.Head());
    // Fill put nonzero values in these fields, for example 12 in activeQuest and 25 in playerId,
    // so a field the reset skips shows in the sum.
    EXPECT_EQ(0u, c->accumMapInitDims[0] + c->accumMapInitOffset + c->activeQuest + c->clientFlags
        + c->pendingEffect[4] + c->pendingValue + c->pendingStat + c->playerId + c->partyValue + c->uiValue
        + c->valueAgent + c->playerTeamToken + c->stat[14].reported + c->standing[3] + c->visFlags
        + c->effectValues[1] + c->observer.m_observedAgent);
    EXPECT_EQ(nullptr, c->displayNameOverride);
    EXPECT_FALSE(c->observer.IsLinked()) << "the observer's timer left the agent clock";
    // A zeroed point would fail here: the reset has to put positive infinity back into x and y.
    EXPECT_TRUE(IsNone(c->questMarker));
    EXPECT_TRUE(IsNone(c->lastSentPos));

    // What reads the context sees the reset too.
    EXPECT_EQ(nullptr, CharCliPlayerGetCharName(2));
    // Fill had set bit 70, so this answer depends on the reset having emptied the set.
    EXPECT_FALSE(CharCliIsQuestCompleted(70));
    EXPECT_TRUE(CharCliTestMissionBits01(200)) << "the mission bits stay";
    // The mission bits outlive a reset and the context is shared, so bit 200 is removed by hand to
    // keep it from later tests.
    for (CBitArray & set : c->missionBits)
        set.Clear();
}
