// Character animation and its banks on the model writer's "AnimBank.mdl" (its sequences
// in modelwriter.ANIM_SEQUENCES): resolution through stances and fallbacks, the random
// choice among equal ids, banks shared by name and swept once idle, a model past the
// bank's index; movement rows, the attack plan, knockdown, the speed limit, restarts,
// footsteps, contact and the fidget a bank cannot serve.
#include <cmath>
#include <cstring>
#include <set>
#include "avtest.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constskill.h"

using namespace avtest;
using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// The writer's own rule for a sequence id of a base number and a stance letter.
uint32_t AnimTestId (uint32_t base, char c) {
    const int offset = (c - 'a') - (c > 'j') - (c > 'u') - 4 * (c == 'v') - (c == 'z') - (c > 'y');
    return (uint32_t)(base * 23u + (uint32_t)offset - 0x20000000u);
}

const uint32_t BASE_IDLE    = 0x33E46F23;
const uint32_t BASE_IDLE_0  = 0x33E48DF5;
const uint32_t BASE_WALK    = 0x365BE353;
const uint32_t BASE_ATTACK  = 0x337C96C1;
const uint32_t BASE_SWING   = 0x34D2901F;
const uint32_t BASE_HIT     = 0x338019B5;
const uint32_t BASE_FALL    = 0x3001EFF5;
const uint32_t BASE_RISE    = 0x33D7112B;
const uint32_t BASE_PICK_UP = 0x35B1C59C;
const uint32_t IDLE_ID      = 0x3036F616;       // modelwriter.ANIM_IDLE_ID
const uint32_t STANCE_S     = 1;
const uint32_t STANCE_A     = 11;

class CharAnimTest : public CAgentViewTest {
protected:
    static HModel AnimModel (const wchar_t name[] = L"AnimBank.mdl") {
        const std::wstring path = modelfiles::Path(name);
        HModel model = ModelCreate(path.c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        EXPECT_TRUE(model && ModelIsLoaded(model)) << "modelfiles has " << std::string(name, name + wcslen(name));
        return model;
    }
    // A character view over an engine agent drawn with the test model and its bank.
    CCharView * AnimChar (AgentId agent) {
        CCharView * view = AddChar(agent);
        HModel model = AnimModel();
        view->SetModel(model);
        AvAnimBankRelease(view->m_animBank);
        view->m_animBank = AvAnimBankGet(model, true);
        HandleClose((HHandle)model);
        view->m_weaponSet = 0;
        view->m_position = { 500, 500, 0 };
        return view;
    }
    // The model takes what was started (a hidden draw).
    static void Commit (CCharView * view) {
        view->Draw(true, 0, nullptr);
    }
    // The seconds from now of the view's pending triggers of a kind, in time order.
    static std::vector<float> Due (const CCharView * view, uint32_t kind) {
        std::vector<float> due;
        for (CTrigger * t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (t->kind == kind)
                due.push_back(t->fireTime - (float)TriggerGetClock());
        std::sort(due.begin(), due.end());
        return due;
    }
    static ActionChar * AttackAction (AgentId target, bool offHand) {
        ActionChar * action = ActionCharCreate();
        action->code = 3;
        action->payload[CHAR_ATTACK_TARGET] = target;
        action->payload[CHAR_ATTACK_OFF_HAND] = offHand;
        return action;
    }
    unsigned Logged (const char text[]) {
        const std::wstring wide(text, text + strlen(text));
        unsigned count = 0;
        for (const std::wstring & line : m_log.Take())
            count += line.find(wide) != std::wstring::npos;
        return count;
    }
};

//===========================================================================
// Banks
//===========================================================================
TEST_F(CharAnimTest, RowsResolveThroughStancesFallbacksAndTheRemainingStances) {
    HModel model = AnimModel();
    AvAnimBank * bank = AvAnimBankGet(model, true);
    static const struct Case { uint32_t stance, row; uint32_t id; } s_cases[] = {
        { 0, 2, AnimTestId(BASE_IDLE, 'u') },
        { 0, 41, AnimTestId(BASE_ATTACK, 'u') },
        { STANCE_S, 41, AnimTestId(BASE_ATTACK, 's') },              // the stance itself first
        { 4, 41, AnimTestId(BASE_ATTACK, 's') },                     // 'b': 4, 1 ('s'), ...
        { STANCE_A, 53, AnimTestId(BASE_HIT, 'u') },                 // 'u' only in the remaining pass
        { 0, 44, AnimTestId(BASE_SWING, 'u') },
        // Row 44 tries its own id in stance 11 alone, then its fallback (row 41's) in all.
        { STANCE_A, 44, AnimTestId(BASE_ATTACK, 's') },
        { 0, 61, AnimTestId(BASE_FALL, 'u') },                       // dead falls back to the fall
        { 0, 31, AnimTestId(BASE_IDLE, 'u') },                       // turning, through two fallbacks
        { 0, 12, SEQ_NONE },                                         // a given sequence
        { 0, 47, SEQ_NONE },                                         // nor any of its fallbacks
    };
    for (int pass = 0; pass < 2; ++pass) {          // the second pass reads the cache
        for (const Case & c : s_cases) {
            uint32_t id = 0, position = 99;
            const bool found = AnimBankFindSequence(bank, c.stance, c.row, &id, &position);
            EXPECT_EQ(c.id != SEQ_NONE, found) << "stance " << c.stance << " row " << c.row;
            EXPECT_EQ(c.id, id) << std::hex << "stance " << c.stance << " row " << c.row;
            if (!found) {
                EXPECT_EQ(0u, position);
                continue;
            }
            ModelSequenceInfo info;
            ModelGetSequenceInfo(model, position, &info);
            EXPECT_EQ(c.id, info.id) << "the position is the model's";
        }
    }
    uint32_t position = 0;
    ASSERT_TRUE(AnimBankFindStanceSequence(bank, STANCE_A, BASE_HIT, &position));
    ASSERT_TRUE(AnimBankFindStanceSequence(bank, 4, BASE_ATTACK, &position));   // 'b', then its 's'
    ModelSequenceInfo info;
    ModelGetSequenceInfo(model, position, &info);
    EXPECT_EQ(AnimTestId(BASE_ATTACK, 's'), info.id);
    EXPECT_FALSE(AnimBankFindStanceSequence(bank, 0, BASE_PICK_UP + 1, &position));
    EXPECT_EQ(IDLE_ID, AnimBankPickIdle(bank));
    AvAnimBankRelease(bank);
    HandleClose((HHandle)model);
}

TEST_F(CharAnimTest, AnIdThreeTimesOverGivesEachOfItsPositions) {
    HModel model = AnimModel();
    AvAnimBank * bank = AvAnimBankGet(model, false);
    std::set<uint32_t> positions;
    for (int i = 0; i < 200; ++i) {
        uint32_t id, position;
        ASSERT_TRUE(AnimBankFindSequence(bank, 0, 0, &id, &position));
        EXPECT_EQ(AnimTestId(BASE_IDLE_0, 'u'), id);
        positions.insert(position);
    }
    EXPECT_EQ(3u, positions.size());
    AvAnimBankRelease(bank);
    HandleClose((HHandle)model);
}

TEST_F(CharAnimTest, BanksAreSharedByNameWhateverTheCaseAndSweptOnceIdle) {
    const unsigned before = AvAnimBankCount();
    HModel a = AnimModel(L"AnimBank.mdl");
    HModel b = AnimModel(L"ANIMBANK.MDL");
    AvAnimBank * first = AvAnimBankGet(a, false);
    AvAnimBank * second = AvAnimBankGet(b, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(before + 1, AvAnimBankCount());
    AvAnimBankRelease(first);
    AvAnimBankRelease(second);
    // Idle from now: kept through a minute, gone at the first sweep after it.
    m_clock.Advance(AV_ANIM_BANK_IDLE_MS);
    AvAnimBankRelease(AvAnimBankGet(AnimModel(L"Ghost.mdl"), false));
    EXPECT_EQ(before + 2, AvAnimBankCount()) << "idle for exactly a minute";
    m_clock.Advance(AV_ANIM_BANK_SWEEP_MS);
    AvAnimBankRelease(AvAnimBankGet(a, false));         // taken again: no longer idle
    EXPECT_EQ(before + 2, AvAnimBankCount());
    m_clock.Advance(AV_ANIM_BANK_IDLE_MS + AV_ANIM_BANK_SWEEP_MS);
    AvAnimBankRelease(AvAnimBankGet(a, false));
    EXPECT_EQ(before + 1, AvAnimBankCount()) << "the other bank went, this one came back";
    HandleClose((HHandle)a);
    HandleClose((HHandle)b);
}

TEST_F(CharAnimTest, AModelPastTheBankIndexKeepsItsFirstSequencesLogged) {
    HModel model = AnimModel(L"ManySequences.mdl");
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    ASSERT_GT(ids.Count(), AV_ANIM_BANK_SEQUENCES_MAX) << "the file must be past the index";
    m_log.Take();
    AvAnimBank * bank = AvAnimBankGet(model, false);
    EXPECT_EQ(1u, Logged("its animation bank keeps the first 65535"));
    EXPECT_TRUE(AnimBankHasSequenceId(bank, 1));
    EXPECT_TRUE(AnimBankHasSequenceId(bank, AV_ANIM_BANK_SEQUENCES_MAX));
    EXPECT_FALSE(AnimBankHasSequenceId(bank, AV_ANIM_BANK_SEQUENCES_MAX + 1));
    uint32_t id, position;
    EXPECT_FALSE(AnimBankFindSequence(bank, 0, 2, &id, &position));
    AvAnimBankRelease(bank);
    HandleClose((HHandle)model);
}

TEST(CharAnimRows, StateBitsOfARowsStart) {
    static const struct Case { uint32_t current, next, set, clear; } s_cases[] = {
        { CHAR_ANIM_NONE, 17, 0x8, 0x20 },     // nothing cleared of a row that never played
        { 17, 35, 0x20, 0x28 },                // the wind-up sets the alternate swing
        { 35, 41, 0x20, 0x20 },
        { 2, 3, 0, 0 },                        // the alert idle keeps it
        { 3, 7, 0, 0 },
        { 56, 62, 0x400, 0x430 },
        { 46, 2, 0, 0x21 },
    };
    for (const Case & c : s_cases) {
        uint32_t set = 0, clear = 0;
        AnimStateBits(c.current, c.next, &set, &clear);
        EXPECT_EQ(c.set, set) << c.current << " -> " << c.next;
        EXPECT_EQ(c.clear, clear) << c.current << " -> " << c.next;
    }
}

//===========================================================================
// Rows of the view
//===========================================================================
TEST_F(CharAnimTest, MovementRowsByOctantAndSquaredSpeed) {
    CCharView * view = AnimChar(70);
    static const struct Case {
        float    speedSq, angle;    // degrees from the facing, positive toward +y
        bool     player, alert;
        uint32_t status;
        int32_t  row;
    } s_cases[] = {
        { 22499, 0, false, false, 0, 17 },
        { 22500, 0, false, false, 0, 24 },
        { 99225, 0, false, false, 0, 24 },     // the fast set is the players'
        { 99225, 0, true, false, 0, 30 },
        { 99224, 0, true, false, 0, 24 },
        { 22500, 0, false, true, 0, 21 },
        { 100, 0, false, false, 0x8, 29 },
        { 100, 180, false, false, 0, 18 },
        // Diagonally backward: 20 or 19 in every set.
        { 100, 135, false, false, 0, 19 }, { 100, -135, false, false, 0, 20 },
        { 22500, 135, false, false, 0, 19 }, { 22500, -135, false, true, 0, 20 },
        { 99225, 135, true, false, 0, 19 }, { 100, -135, false, false, 0x8, 20 },
        { 22500, 45, false, false, 0, 27 }, { 22500, -45, false, false, 0, 28 },
        { 22500, 90, false, false, 0, 25 }, { 22500, -90, false, false, 0, 26 },
    };
    for (const Case & c : s_cases) {
        const float speed = std::sqrt(c.speedSq), a = c.angle * 3.14159265f / 180;
        view->m_direction = { 1, 0 };
        view->m_velocity = { speed * std::cos(a), speed * std::sin(a), 0 };
        view->m_playerId = c.player ? 7 : 0;
        view->m_dataVisible.status = c.status;
        view->m_charFlags = c.alert ? view->m_charFlags | CHAR_FLAG_ALERT : view->m_charFlags & ~CHAR_FLAG_ALERT;
        EXPECT_EQ(c.row, view->GetMoveRow()) << c.speedSq << " at " << c.angle;
    }
    view->m_charFlags &= ~CHAR_FLAG_ALERT;
    view->m_playerId = 0;
    view->m_velocity = {};
    EXPECT_EQ(CHAR_ANIM_NONE, view->GetMoveRow());
    view->m_flags |= AV_FLAG_TURN_POSITIVE;
    EXPECT_EQ(31, view->GetMoveRow());
    view->m_flags ^= AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE;
    EXPECT_EQ(32, view->GetMoveRow());
}

// A player who stops walks into the idle with the fidget timer started anew.
TEST_F(CharAnimTest, APlayerWhoStopsIdlesWithAFreshFidgetTimer) {
    CCharView * view = AnimChar(71);
    view->m_playerId = 7;
    view->m_direction = { 1, 0 };
    view->m_velocity = { 100, 0, 0 };
    view->UpdateMovement();
    EXPECT_EQ(17, view->m_animation);
    view->ReleaseTriggers(CHAR_TRIGGER_FIDGET);
    view->AddTrigger(CHAR_TRIGGER_FIDGET, 1, 0);
    view->m_velocity = {};
    view->UpdateMovement();
    EXPECT_EQ(CHAR_ANIM_IDLE, view->m_animation);
    const std::vector<float> fidget = Due(view, CHAR_TRIGGER_FIDGET);
    ASSERT_EQ(1u, fidget.size());
    EXPECT_GE(fidget[0], 5);
}

// Interval 1 and modifier 1 put the contact at 0.5 s: with event 1 at 0.6 s (stance
// 'u') the row plays at once, shortened by 0.5 / 0.6; with event 1 at 0.3 s (stance
// 's') the wind-up plays and the attack row starts 0.2 s later.
TEST_F(CharAnimTest, TheAttackPlanPutsEventOneOnTheContact) {
    CCharView * target = AnimChar(72);
    static const struct Case {
        uint8_t  weaponSet;
        int32_t  first;
        float    speed, attackStart, release;
    } s_cases[] = {
        { 0, 41, 0.6f / 0.5f, -1, 0.8f * 0.5f / 0.6f },
        { STANCE_S, 35, 1, 0.2f, -1 },
    };
    AgentId agent = 80;
    for (const Case & c : s_cases) {
        CCharView * view = AnimChar(agent++);
        view->m_weaponSet = c.weaponSet;
        view->SetAttackSpeed(1, 1);
        view->Attack(AttackAction(target->m_agent, false));
        EXPECT_EQ(c.first, view->m_animation) << "stance " << (int)c.weaponSet;
        EXPECT_NEAR(c.speed, view->m_animSpeed, 1e-4f);
        auto expectDue = [] (float expected, const std::vector<float> & due, const char what[]) {
            ASSERT_EQ(1u, due.size()) << what;
            EXPECT_NEAR(expected, due[0], 1e-4f) << what;
        };
        expectDue(0.45f, Due(view, CHAR_TRIGGER_CONTACT), "contact");
        expectDue(0.5f, Due(view, CHAR_TRIGGER_START_POINT), "start point");
        if (c.attackStart >= 0) {
            expectDue(c.attackStart, Due(view, CHAR_TRIGGER_ATTACK), "attack start");
            EXPECT_TRUE(view->m_animState & CHAR_STATE_DELAYED_ATTACK);
            TriggerUpdate(c.attackStart + 0.001f);
            EXPECT_EQ(41, view->m_animation);
            EXPECT_EQ(AnimTestId(BASE_ATTACK, 's'), view->m_seqId);
            EXPECT_FLOAT_EQ(1, view->m_animSpeed) << "event 1 lands at the contact at its own pace";
            EXPECT_FALSE(view->m_animState & CHAR_STATE_DELAYED_ATTACK);
        }
        else {
            EXPECT_TRUE(Due(view, CHAR_TRIGGER_ATTACK).empty());
        }
        if (c.release >= 0)
            expectDue(c.release, Due(view, CHAR_TRIGGER_HIT_POINT), "release");
        EXPECT_TRUE(target->m_charFlags & CHAR_FLAG_ALERT);
    }
}

// A model without the attack or cast rows winds up and starts the row later: the row
// then has no sequence, and the model is asked to play none.
TEST_F(CharAnimTest, ADelayedRowTheBankLacksStartsWithoutASequence) {
    CCharView * target = AnimChar(88);
    CCharView * view = AnimChar(89);
    AvAnimBankRelease(view->m_animBank);
    view->m_animBank = nullptr;
    view->SetAttackSpeed(1, 1);
    view->Attack(AttackAction(target->m_agent, false));
    EXPECT_EQ(35, view->m_animation);
    Commit(view);
    TriggerUpdate(0.5f);
    EXPECT_EQ(41, view->m_animation);
    EXPECT_EQ(-1, view->m_seqIndex);
    Commit(view);

    ActionChar * cast = ActionCharCreate();
    cast->code = 25;
    cast->payload[0] = 1;
    view->m_nextActivation = 2;
    view->StartSkill(cast);
    ASSERT_EQ(1u, Due(view, CHAR_TRIGGER_SKILL).size());
    Commit(view);
    TriggerUpdate(2.001f);
    EXPECT_GE(view->m_animation, 46);
    EXPECT_LE(view->m_animation, 52);
    EXPECT_EQ(-1, view->m_seqIndex);
    Commit(view);
}

TEST_F(CharAnimTest, AnAttackWithoutASpeedPlaysNoRowAndBadSpeedsAreDropped) {
    CCharView * view = AnimChar(90);
    const int32_t before = view->m_animation;
    m_log.Take();
    view->Attack(AttackAction(0, false));
    EXPECT_EQ(before, view->m_animation);
    EXPECT_EQ(1u, Logged("attack before an attack speed"));
    view->SetAttackSpeed(1.5f, 1);
    for (const float bad : { 0.0f, -1.0f, NAN, INFINITY }) {
        view->SetAttackSpeed(bad, 1);
        view->SetAttackSpeed(1, bad);
    }
    EXPECT_EQ(8u, Logged("attack speed"));
    EXPECT_FLOAT_EQ(1.5f, view->m_attackInterval);
    EXPECT_FLOAT_EQ(1, view->m_attackModifier);
}

// A knockdown of 2 s with a fall of 1 s and a rise of 1.5 s scales both by 0.8.
TEST_F(CharAnimTest, AKnockdownScalesFallAndRiseIntoItsTime) {
    CCharView * view = AnimChar(91);
    view->Knockdown(2);
    EXPECT_EQ(56, view->m_animation);
    EXPECT_NEAR(1 / 0.8f, view->m_animSpeed, 1e-4f);
    EXPECT_TRUE(view->m_animState & CHAR_STATE_KNOCKED_DOWN);
    EXPECT_TRUE(view->m_animState & CHAR_STATE_QUEUE_WAITS);
    const std::vector<float> up = Due(view, CHAR_TRIGGER_GET_UP);
    ASSERT_EQ(1u, up.size());
    EXPECT_NEAR(0.8f, up[0], 1e-4f);
    TriggerUpdate(0.801f);
    EXPECT_EQ(58, view->m_animation);
    EXPECT_EQ(AnimTestId(BASE_RISE, 'u'), view->m_seqId);
    EXPECT_NEAR(1.5f / 1.2f, view->m_animSpeed, 1e-4f);
    // Down already: another knockdown keeps the fall and moves the get-up.
    CCharView * other = AnimChar(92);
    other->Knockdown(5);
    const unsigned starts = other->m_rowStarts;
    other->Knockdown(5);
    EXPECT_EQ(starts, other->m_rowStarts);
    EXPECT_EQ(1u, Due(other, CHAR_TRIGGER_GET_UP).size());
}

TEST_F(CharAnimTest, ASpeedPastTheLimitIsLoggedAndPlaysAtOne) {
    CCharView * view = AnimChar(93);
    uint32_t count = 0, first = 0;
    ModelFindSequences(view->m_model, AnimTestId(BASE_PICK_UP, 'u'), &count, &first);
    ASSERT_EQ(1u, count);
    m_log.Take();
    view->PlayRow(CHAR_ANIM_PICK_UP, AnimTestId(BASE_PICK_UP, 'u'), (int32_t)first, 0.1f);    // 6 s in 0.1: 60
    EXPECT_EQ(1u, Logged("Animation scale limit exceeded"));
    EXPECT_FLOAT_EQ(1, view->m_animSpeed);
    view->PlayRow(CHAR_ANIM_PICK_UP, AnimTestId(BASE_PICK_UP, 'u'), (int32_t)first, 0.125f);  // 48: taken
    EXPECT_EQ(0u, Logged("Animation scale limit exceeded"));
    EXPECT_FLOAT_EQ(48, view->m_animSpeed);
}

TEST_F(CharAnimTest, TheSameLoopingWalkGoesOnAndTheSamePlayOnceRowRestarts) {
    CCharView * view = AnimChar(94);
    view->PlayBankRow(17);
    Commit(view);
    EXPECT_TRUE(view->m_animState & CHAR_STATE_LOOPING);
    view->PlayBankRow(17);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_SEQ_RESTART) << "the walk goes on";
    Commit(view);
    view->PlayBankRow(CHAR_ANIM_PICK_UP);
    Commit(view);
    EXPECT_FALSE(view->m_animState & CHAR_STATE_LOOPING);
    view->PlayBankRow(CHAR_ANIM_PICK_UP);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_SEQ_RESTART);
}

// The own character's walk plans a step at events 2 and 6 and its end; at the end the
// walk plays again with its steps planned anew.
TEST_F(CharAnimTest, AWalkPlansItsStepsAndGoesRound) {
    CCharView * view = AnimChar(95);
    view->m_charFlags |= CHAR_FLAG_OWN;
    view->PlayBankRow(17);
    Commit(view);
    const std::vector<float> steps = Due(view, CHAR_TRIGGER_FOOTSTEP);
    ASSERT_EQ(2u, steps.size());
    EXPECT_NEAR(0.25f, steps[0], 1e-4f);
    EXPECT_NEAR(0.75f, steps[1], 1e-4f);
    EXPECT_EQ(1u, Due(view, CHAR_TRIGGER_SEQ_END).size());
    EXPECT_EQ(CHAR_STATE_FOOTSTEPS | CHAR_STATE_SEQ_END,
        view->m_animState & (CHAR_STATE_FOOTSTEPS | CHAR_STATE_SEQ_END));
    const unsigned starts = view->m_rowStarts;
    TriggerUpdate(1.001f);
    EXPECT_EQ(2u, view->FootstepCount());
    EXPECT_EQ(starts + 1, view->m_rowStarts);
    EXPECT_EQ(17, view->m_animation);
    Commit(view);
    EXPECT_EQ(2u, Due(view, CHAR_TRIGGER_FOOTSTEP).size());
    // Another character's steps are not planned off a game map.
    CCharView * other = AnimChar(96);
    other->PlayBankRow(17);
    Commit(other);
    EXPECT_TRUE(Due(other, CHAR_TRIGGER_FOOTSTEP).empty());
    EXPECT_FALSE(other->m_animState & CHAR_STATE_FOOTSTEPS);
}

// An emote's prop hangs on while its sequence plays and goes with its flag once the
// sequence has ended; a dance partner (a dancer's class) goes at the next update when
// the dance itself cannot play.
TEST_F(CharAnimTest, AnEmotesPropAndPartnerLastAsLongAsItsRow) {
    CharCliContext * c = CharCliGetContext();
    c->monsterClasses.SetCount(2);
    c->monsterClasses[1].data = {};
    c->monsterClasses[1].data.words[4] = 0x2000;    // shows its class's profession
    c->monsterClasses[1].data.words[5] = 7;
    CCharView * view = AnimChar(97);
    AvCharEmote(97, IDLE_ID, 0, 0x1);
    PumpChar(97);
    Commit(view);
    ASSERT_EQ(CHAR_ANIM_SEQUENCE_ONCE, view->m_animation);
    view->Update(0.016f);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_PROP);
    EXPECT_TRUE(view->HasAttachment(5, 0)) << "while the emote plays";
    const std::vector<float> end = Due(view, CHAR_TRIGGER_SEQ_END);
    ASSERT_EQ(1u, end.size());
    TriggerUpdate(end[0] + 0.001f);
    ASSERT_NE(CHAR_ANIM_SEQUENCE_ONCE, view->m_animation);
    view->Update(0.016f);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_PROP);
    EXPECT_FALSE(view->HasAttachment(5, 0)) << "the emote has ended";

    AvCharEmote(97, 0x43394F1D, 0, 0x2);             // the dance, with a partner
    PumpChar(97);
    EXPECT_TRUE(view->m_dancer);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_DANCER);
    view->Update(0.016f);
    EXPECT_FALSE(view->m_dancer);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_DANCER);
    c->monsterClasses.SetCount(0);
}

// Contact: the last damage among the waiting actions' effects, with a death among them,
// reacts without the reaction animation; the actions move to the start point.
TEST_F(CharAnimTest, ContactReactsOnTheLastDamageAndHandsTheActionsOn) {
    CCharView * attacker = AnimChar(97);
    CCharView * target = AnimChar(98);
    attacker->m_flags |= AV_FLAG_ANIMATED;
    CTrigger * contact = attacker->AddTrigger(CHAR_TRIGGER_CONTACT, 1, 0);
    CTrigger * hit = attacker->AddTrigger(CHAR_TRIGGER_HIT_POINT, 2, 0);
    CTrigger * start = attacker->AddTrigger(CHAR_TRIGGER_START_POINT, 3, 0);
    ActionChar * action = ActionCharCreate();
    contact->actions.LinkTail(action);
    EffectChar * effects[3];
    const uint32_t codes[3] = { CHAR_EFFECT_DAMAGE, CHAR_EFFECT_DAMAGE, CHAR_EFFECT_STATUS_SILENT };
    for (int i = 0; i < 3; ++i) {
        effects[i] = EffectCharCreate();
        effects[i]->code = codes[i];
        effects[i]->agent = target->m_agent;
        effects[i]->action = action;
        effects[i]->payload[0] = codes[i] == CHAR_EFFECT_STATUS_SILENT ? AV_CHAR_STATUS_DEAD : 0;
        action->effects.LinkTail(effects[i]);
        target->m_effectList.LinkTail(effects[i]);
    }
    TriggerUpdate(1.001f);
    EXPECT_EQ(0u, effects[0]->payload[4]);
    EXPECT_EQ(0x30000u, effects[1]->payload[4]) << "no reaction animation, reaction done";
    EXPECT_EQ(target->m_agent, hit->value);
    EXPECT_EQ(action, start->actions.Head());
    // The hit point, with no action of its own, still shows the blow's spark.
    auto ghosts = [] () {
        unsigned active = 0, dead = 0, free = 0;
        GhostGetCounts(&active, &dead, &free);
        return active + dead + AvCharGetPendingGhostCount();
    };
    const unsigned sparks = ghosts();
    TriggerUpdate(1);
    EXPECT_EQ(sparks + 1, ghosts());
    // At the start point the action finishes with its effects applied.
    TriggerUpdate(1);
    EXPECT_FALSE(target->m_effectList.Head());
}

// A flush fires an attack's end, whose follow-up renews the alert and so lets the
// pending alert end go while the flush walks the triggers.
TEST_F(CharAnimTest, AFlushSurvivesAFollowUpThatReleasesTheNextTrigger) {
    CCharView * view = AnimChar(100);
    view->PlayBankRow(41);
    Commit(view);
    view->EnterAlert();
    ASSERT_EQ(1u, Due(view, CHAR_TRIGGER_SEQ_END).size());
    ASSERT_EQ(1u, Due(view, CHAR_TRIGGER_ALERT_END).size());
    view->FlushActions();
    EXPECT_FALSE(view->m_triggerList.Head());
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_ALERT) << "the renewed alert's end fired in the next round";
}

// A restless class's fidget takes a random idle of the bank; when the view's model
// lacks that idle (a bank made from another file of the name), the fidget is skipped.
TEST_F(CharAnimTest, AFidgetTheModelCannotPlayIsSkipped) {
    CharCliContext * c = CharCliGetContext();
    c->monsterClasses.SetCount(2);
    c->monsterClasses[1].data = {};
    c->monsterClasses[1].data.words[4] = 0x200;
    CCharView * view = AnimChar(99);
    view->PlayBankRow(CHAR_ANIM_IDLE);
    view->Fidget();
    EXPECT_EQ(CHAR_ANIM_SEQUENCE_ONCE, view->m_animation);
    EXPECT_EQ(IDLE_ID, view->m_seqId);
    const std::vector<float> next = Due(view, CHAR_TRIGGER_FIDGET);
    ASSERT_EQ(1u, next.size());
    EXPECT_GE(next[0], 60);
    EXPECT_LT(next[0], 400);

    HModel box = AnimModel(L"AgentBox.mdl");
    view->SetModel(box);
    HandleClose((HHandle)box);
    view->PlayBankRow(CHAR_ANIM_IDLE);
    const unsigned starts = view->m_rowStarts;
    m_log.Take();
    view->Fidget();
    EXPECT_EQ(starts, view->m_rowStarts);
    EXPECT_EQ(1u, Logged("fidget skipped"));
    EXPECT_EQ(1u, Due(view, CHAR_TRIGGER_FIDGET).size()) << "the next one is planned";
    c->monsterClasses.SetCount(0);
}

// An attack skill swings its own sequence in the weapon set's stance (its second for the
// off hand), else the hand's attack row; its trail byte names the weapon's and the
// missile's trails, the missile's 2 when the byte is 0. A cast starts its own sequence
// when the bank has it, else the cast row's.
TEST_F(CharAnimTest, SkillsPlayTheirOwnSequencesAndTrails) {
    const uint32_t skill = 40;
    const uint32_t MISSING = 0x3A5C0001;          // a base number the model lacks
    CCharView * target = AnimChar(110);
    // The sequence an attack plays now, or at its delayed start, with the trail packed there.
    auto planned = [] (const CCharView * view, uint32_t * trail) {
        for (CTrigger * t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t)) {
            if (t->kind == CHAR_TRIGGER_ATTACK) {
                *trail = t->word >> 16 & 0x7F;
                return t->value;
            }
        }
        *trail = 0xFF;
        return view->m_seqId;
    };
    static const struct Case {
        bool     offHand;
        uint32_t own[2];
        uint32_t trailByte;
        uint32_t seqId;
        uint32_t streak;
    } s_cases[] = {
        { false, { BASE_SWING, 0 }, 3, AnimTestId(BASE_SWING, 'u'), 3 },
        { true, { BASE_SWING, 0 }, 0, AnimTestId(BASE_ATTACK, 'u'), 2 },    // no second: row 42's
        { true, { 0, BASE_SWING }, 5, AnimTestId(BASE_SWING, 'u'), 5 },
        { false, { MISSING, MISSING }, 0, AnimTestId(BASE_ATTACK, 'u'), 2 },
    };
    AgentId agent = 111;
    for (const Case & c : s_cases) {
        ConstSkill row = ConstSkillEmptyRow(skill);
        row.type = 14;
        row.carried4[0] = c.own[0];
        row.carried4[1] = c.own[1];
        row.carried4[2] = c.trailByte;
        ConstSkillStandIn(row);
        CCharView * view = AnimChar(agent++);
        view->SetAttackSpeed(1, 1);
        ActionChar * use = ActionCharCreate();
        use->code = 21;
        use->payload[CHAR_ATTACK_TARGET] = target->m_agent;
        use->payload[CHAR_ATTACK_SKILL] = skill;
        use->payload[CHAR_ATTACK_OFF_HAND] = c.offHand;
        view->UseSkill(use);
        uint32_t trail = 0;
        EXPECT_EQ(c.seqId, planned(view, &trail)) << c.offHand << " " << c.own[0] << " " << c.own[1];
        if (trail != 0xFF) {
            EXPECT_EQ(c.trailByte, trail) << "the weapon's trail is the byte";
        }
        EXPECT_EQ(c.streak, view->m_attackStreak);
        EXPECT_EQ(skill, view->m_skillId);
    }

    // A cast of 1 s: its own sequence (no event 1) waits behind the preparation.
    for (const uint32_t own : { BASE_HIT, MISSING }) {
        ConstSkill row = ConstSkillEmptyRow(skill);
        row.type = 1;
        row.activation = 1;
        row.carried4[0] = own;
        ConstSkillStandIn(row);
        CCharView * view = AnimChar(agent++);
        ActionChar * cast = ActionCharCreate();
        cast->code = 25;
        cast->payload[0] = skill;
        view->StartSkill(cast);
        EXPECT_EQ(36, view->m_animation) << "the preparation on oneself";
        const CTrigger * start = nullptr;
        for (CTrigger * t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (t->kind == CHAR_TRIGGER_SKILL)
                start = t;
        ASSERT_TRUE(start);
        EXPECT_EQ(own == BASE_HIT, start->value == AnimTestId(BASE_HIT, 'u')) << std::hex << own;
    }
    ConstGameDataUnload();
}

// A skill's own sequence is its base number in the weapon set's stance, taken as the first
// of equal ids every time: unlike a row's, no variant is drawn.
TEST_F(CharAnimTest, ASkillsOwnSequenceIsTheFirstOfItsVariants) {
    const uint32_t skill = 41;
    ConstSkill row = ConstSkillEmptyRow(skill);
    row.type = 1;
    row.activation = 1;
    row.carried4[0] = BASE_IDLE_0;              // three sequences of one id in the model
    ConstSkillStandIn(row);
    std::set<uint32_t> indexes;
    for (AgentId agent = 130; agent < 150; ++agent) {
        CCharView * view = AnimChar(agent);
        uint32_t count = 0, first = 0;
        ModelFindSequences(view->m_model, AnimTestId(BASE_IDLE_0, 'u'), &count, &first);
        ASSERT_EQ(3u, count);
        ActionChar * cast = ActionCharCreate();
        cast->code = 25;
        cast->payload[0] = skill;
        view->StartSkill(cast);
        for (CTrigger * t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t)) {
            if (t->kind == CHAR_TRIGGER_SKILL)
                indexes.insert((t->word & 0xFFFF) - first);
        }
    }
    EXPECT_EQ(std::set<uint32_t> { 0 }, indexes);
    ConstGameDataUnload();
}

// A hit sound carries the far reach only for the focus character's blows in weapon sets
// 4, 7 and 8.
TEST_F(CharAnimTest, TheFocusCharactersBlowsInSomeWeaponSetsReachFarther) {
    static std::vector<AvSoundPlayed> s_plays;
    s_plays.clear();
    AvSoundSetTrace([] (const AvSoundPlayed & played) { s_plays.push_back(played); });
    CCharView * target = AnimChar(120);
    CCharView * attacker = AnimChar(121);
    static const struct Case {
        bool    focus;
        uint8_t weaponSet;
        float   range;
    } s_cases[] = { { true, 4, 2000 }, { true, 7, 2000 }, { true, 8, 2000 }, { true, 1, 0 }, { false, 4, 0 } };
    for (const Case & c : s_cases) {
        attacker->m_charFlags = c.focus ? attacker->m_charFlags | CHAR_FLAG_FOCUS
            : attacker->m_charFlags & ~CHAR_FLAG_FOCUS;
        attacker->m_weaponSet = c.weaponSet;
        s_plays.clear();
        attacker->PlayHitReaction(target->m_agent, 0x10000, 0);       // no reaction animation
        ASSERT_FALSE(s_plays.empty()) << (int)c.weaponSet;
        EXPECT_EQ(c.range, s_plays.back().range) << c.focus << " " << (int)c.weaponSet;
        EXPECT_EQ(c.range > 0, (s_plays.back().flags & SND_FLAG_RANGE) != 0);
    }
    AvSoundSetTrace(nullptr);
}

// The pick-up row's trigger takes the items the character was picking up; until then a
// removal request leaves them.
TEST_F(CharAnimTest, ThePickUpTriggerRemovesTheItemsPickedUp) {
    CCharView * view = AnimChar(125);
    const AgentId items[2] = { 126, 127 };
    for (AgentId item : items) {
        Agent(item, 520, 500);
        AvCreateItemView(item, 900 + item);
    }
    AvItemPickedUpBy(items[0], view->m_agent);
    AvRemoveItemView(items[0]);
    EXPECT_EQ(AV_TYPE_ITEM, AvGetType(items[0])) << "a pick-up under way keeps it";
    AvCharPickUp(view->m_agent, items[0]);
    PumpChar(view->m_agent);
    EXPECT_EQ(CHAR_ANIM_PICK_UP, view->m_animation);
    ASSERT_EQ(1u, Due(view, CHAR_TRIGGER_PICK_UP).size());
    TriggerUpdate(0.001f);
    EXPECT_EQ(0u, AvGetType(items[0]));
    EXPECT_EQ(AV_TYPE_ITEM, AvGetType(items[1])) << "another item stays";
}

} // namespace
