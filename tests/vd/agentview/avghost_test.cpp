// Ghosts over the model writer's files: lifetimes by duration (the sequence's, a given
// one, for ever), finishing with and without particles left, records reused only after
// the draw, the water-effect table, following an agent or its attachment point, beams,
// facing, and the sequence-change trigger. The effect model "Ghost.mdl" follows the
// agent box's middle (its attach key) and emits particles that live 0.5 s; the agent box
// declares no attach key.
#include "avtest.h"
#include "engine/model/model_local.h"

using namespace avtest;

namespace {

const float    GHOST_SECONDS  = 2.0f;          // modelwriter.py GHOST_SECONDS
const float    PARTICLE_LIFE  = 0.5f;          // GHOST_PARTICLE_LIFE
const uint32_t GHOST_SEQUENCE = 1;
const float    BOX_MIDDLE     = 60;            // the box's attachment point above its foot
const float    STEP           = 0.05f;

class GhostTest : public CAgentViewTest {
protected:
    static std::wstring File (const wchar_t name[]) { return modelfiles::Path(name); }
    static CGhost * FromFile (const wchar_t name[], uint32_t sequence, float duration, uint32_t flags = 0,
            const MathVec3 & at = { 1500, 1000, 0 }) {
        return GhostCreateFromFile(File(name).c_str(), sequence, duration, at, flags | GHOST_FLAG_NO_PRELOAD);
    }
    static unsigned Active () {
        unsigned active, dead, free;
        GhostGetCounts(&active, &dead, &free);
        return active;
    }
    static unsigned Dead () {
        unsigned active, dead, free;
        GhostGetCounts(&active, &dead, &free);
        return dead;
    }
    static void Draw (float seconds) {
        TArray<HGrModel> models;
        GhostAnimateAll(seconds, &models);
    }
    // A view standing on the agent box, posed and drawn.
    CTestView * Boxed (AgentId agent, const MathVec3 & at) {
        CTestView * view = Add(agent, at);
        GiveBox(view);
        ModelPlaySequence(view->m_model, 1, 0);         // a model that moves is posed
        TArray<HGrModel> models;
        view->Draw(false, 0.016f, &models);
        return view;
    }
    static std::vector<float> Param (const CGhost * ghost, unsigned index) {
        float v[4];
        memcpy(v, IModel::ModelFromHandle(ghost->model)->m_params[index], sizeof(v));
        return { v[0], v[1], v[2] };
    }

    static std::vector<CGhost *> & Ended () {
        static std::vector<CGhost *> s_ended;
        return s_ended;
    }
    static void OnEnd (CGhost * ghost) { Ended().push_back(ghost); }
};

TEST_F(GhostTest, AGhostLivesForItsDuration) {
    const struct {
        const wchar_t * file;
        uint32_t        sequence;
        float           duration;
        float           lives;
    } rows[] = {
        { L"Ghost.mdl", GHOST_SEQUENCE, 0, GHOST_SECONDS },      // its sequence's length
        { L"AgentBox.mdl", 0x50, 0, 1.5f },                      // the first sequence of the id
        { L"AgentBox.mdl", 999, 0, 1.0f },                       // none of the id: the first one
        { L"AgentBox.mdl", 3, 0.7f, 0.7f },
        { L"NoSuchFile.mdl", 1, 0, 0 },                          // no sequence to play: ends at once
        { L"AgentBox.mdl", 3, INFINITY, 1e6f },
    };
    for (const auto & row : rows) {
        CGhost * ghost = FromFile(row.file, row.sequence, row.duration);
        ASSERT_NE(nullptr, ghost);
        if (row.lives > 0) {
            TriggerUpdate(row.lives - 0.01f);
            EXPECT_EQ(1u, Active()) << row.lives;
        }
        TriggerUpdate(0.02f);
        EXPECT_EQ(row.duration == INFINITY ? 1u : 0u, Active()) << row.lives;
        if (Active())
            GhostDestroy(ghost);
        Draw(0);
    }
}

// Finishing stops the emitters and waits for the particles still alive; without any,
// the ghost goes at once, its end procedure having been called.
TEST_F(GhostTest, FinishingWaitsForTheParticlesLeft) {
    CGhost * plain = FromFile(L"AgentBox.mdl", 1, INFINITY);
    GhostSetEndProcedure(plain, OnEnd);
    Ended().clear();
    GhostFinish(plain, 0.25f);
    TriggerUpdate(0.2f);
    EXPECT_TRUE(Ended().empty());
    TriggerUpdate(0.1f);
    EXPECT_EQ(std::vector<CGhost *>{ plain }, Ended());
    EXPECT_EQ(0u, Active());
    EXPECT_EQ(1u, Dead());

    CGhost * sparks = FromFile(L"Ghost.mdl", GHOST_SEQUENCE, INFINITY);
    GhostSetEndProcedure(sparks, OnEnd);
    for (int frame = 0; frame < 10; ++frame)
        Draw(STEP);
    ASSERT_GT(ModelStopEmitting(sparks->model, false), 0.0f) << "particles are flying";
    GhostFinish(sparks, 0);
    TriggerUpdate(0.001f);
    EXPECT_EQ(2u, Ended().size());
    EXPECT_TRUE(sparks->flags & GHOST_FLAG_FINISHING);
    EXPECT_EQ(1u, Active());
    TriggerUpdate(PARTICLE_LIFE);
    EXPECT_EQ(0u, Active()) << "the last particle has died";
}

TEST_F(GhostTest, ADestroyedRecordIsReusedOnlyAfterTheNextDraw) {
    CGhost * first = FromFile(L"AgentBox.mdl", 1, INFINITY);
    GhostDestroy(first);
    EXPECT_EQ(nullptr, first->model);
    CGhost * second = FromFile(L"AgentBox.mdl", 1, INFINITY);
    EXPECT_NE(first, second) << "the draw may still hold its geometry";
    Draw(0.016f);
    CGhost * third = FromFile(L"AgentBox.mdl", 1, INFINITY);
    EXPECT_EQ(first, third);
    GhostDestroy(second);
    GhostDestroy(third);
}

TEST_F(GhostTest, AWaterEffectIsFoundByItsAgentUntilItFinishes) {
    CTestView * wader = Add(10, { 1200, 1000, 0 });
    HModel model = ModelCreate(File(L"AgentBox.mdl").c_str(), wader->m_position, 0, nullptr);
    CGhost * splash = GhostCreateOnAgent(model, 1, INFINITY, 10, GHOST_FLAG_WATER_EFFECT);
    HandleClose((HHandle)model);
    EXPECT_EQ(nullptr, GhostFindWaterEffect(10)) << "not before it follows";
    GhostFollowAgent(splash, 10);
    EXPECT_EQ(splash, GhostFindWaterEffect(10));
    wader->m_position = { 1300, 1000, -40 };
    Draw(0.016f);
    EXPECT_EQ(1300.0f, splash->position.x);
    EXPECT_EQ(MapGetWaterHeight() - 0.5f, splash->position.z) << "on the water, whatever the ground";
    GhostFinish(splash, 1);
    EXPECT_EQ(nullptr, GhostFindWaterEffect(10));
    EXPECT_EQ(1u, Active());
    GhostDestroy(splash);
}

// A ghost follows its agent's attachment point of the key its model declares, else the
// agent's position (the middle of the body when centred on it); a view that goes leaves
// the ghost where it was.
TEST_F(GhostTest, AFollowingGhostTakesTheAttachmentPointOrThePosition) {
    CTestView * host = Boxed(20, { 1400, 1000, 0 });
    const struct {
        const wchar_t * file;
        uint32_t        flags;
        float           z;
    } rows[] = {
        { L"Ghost.mdl", 0, -BOX_MIDDLE },
        { L"AgentBox.mdl", 0, 0 },                               // no attach key: the position
        { L"AgentBox.mdl", GHOST_FLAG_CENTER_ON_BODY, -60 },     // the middle of its height of 120
    };
    for (const auto & row : rows) {
        CGhost * ghost = FromFile(row.file, 1, INFINITY, row.flags);
        GhostFollowAgent(ghost, 20);
        Draw(0.016f);
        EXPECT_EQ(1400.0f, ghost->position.x) << row.flags;
        EXPECT_NEAR(row.z, ghost->position.z, 0.01f) << row.flags;
        EXPECT_EQ(host->m_direction.x, ghost->direction.x);
        GhostDestroy(ghost);
    }
    CGhost * ghost = FromFile(L"AgentBox.mdl", 1, INFINITY);
    GhostFollowAgent(ghost, 20);
    Draw(0.016f);
    ManagerRemoveView(host);
    Draw(0.016f);
    EXPECT_EQ(1400.0f, ghost->position.x) << "stays where it was";
    GhostDestroy(ghost);
}

// A beam stretches between the attachment points of its key on both agents; with a
// target that is not drawn it follows its source alone, and a model without an attach
// key makes no beam.
TEST_F(GhostTest, ABeamSpansTheAttachmentPointsOfBothAgents) {
    Boxed(30, { 1400, 1000, 0 });
    CTestView * target = Boxed(31, { 1400, 1300, -20 });
    CGhost * beam = FromFile(L"Ghost.mdl", GHOST_SEQUENCE, INFINITY);
    GhostFollowAgent(beam, 30);
    GhostSetBeam(beam, 31);
    Draw(0.016f);
    EXPECT_EQ((std::vector<float>{ 1400, 1000, -BOX_MIDDLE }), Param(beam, 1));
    EXPECT_EQ((std::vector<float>{ 1400, 1300, -20 - BOX_MIDDLE }), Param(beam, 2));
    EXPECT_EQ(0.0f, beam->position.z) << "placed at the source";

    target->m_flags &= ~AV_FLAG_ANIMATED;
    Draw(0.016f);
    EXPECT_NEAR(-BOX_MIDDLE, beam->position.z, 0.01f) << "the source's attachment point alone";
    GhostDestroy(beam);

    CGhost * keyless = FromFile(L"AgentBox.mdl", 1, INFINITY);
    GhostFollowAgent(keyless, 30);
    GhostSetBeam(keyless, 31);
    target->m_flags |= AV_FLAG_ANIMATED;
    Draw(0.016f);
    EXPECT_EQ((std::vector<float>{ 0, 0, 0 }), Param(keyless, 1));
    EXPECT_EQ(0.0f, keyless->position.z);
    GhostDestroy(keyless);
}

TEST_F(GhostTest, AGhostFacesItsAgentAndKeepsTheLastDirectionWithoutIt) {
    Add(40, { 1000, 1300, 0 });
    CGhost * ghost = FromFile(L"AgentBox.mdl", 1, INFINITY, 0, { 1000, 1000, 0 });
    GhostSetFaceAgent(ghost, 40);
    Draw(0.016f);
    EXPECT_NEAR(0, ghost->direction.x, 1e-6f);
    EXPECT_NEAR(1, ghost->direction.y, 1e-6f);
    ManagerRemoveView(ManagerFindAgent(40));
    Draw(0.016f);
    EXPECT_NEAR(1, ghost->direction.y, 1e-6f);
    GhostSetDirection(ghost, { 0, 0 });
    EXPECT_FALSE(ghost->flags & GHOST_FLAG_FACE_AGENT);
    Draw(0.016f);
    EXPECT_EQ(1.0f, ghost->direction.x) << "no direction is +x";
    GhostDestroy(ghost);
}

TEST_F(GhostTest, ASequenceChangeTriggerPlaysTheWaitingActionsAndTheGhostLivesOn) {
    CGhost * ghost = FromFile(L"AgentBox.mdl", 1, INFINITY);
    IAgentView::CTrigger * trigger =
        TriggerCreateProc(TRIGGER_TYPE_SEQUENCE_CHANGE, 0.1f, 0, ghost, GhostTriggerProc);
    ghost->triggers.LinkTail(trigger);
    IAgentView::ActionChar * action = ActionCharCreate();
    action->code = ACTION_GHOST_CHANGE_SEQUENCE;
    action->payload[0] = 7;
    trigger->actions.LinkTail(action);
    TriggerUpdate(0.2f);
    EXPECT_EQ(7u, IModel::ModelFromHandle(ghost->model)->m_play.sequence->id);
    EXPECT_TRUE(ghost->triggers.Empty());
    EXPECT_EQ(1u, Active());
    GhostDestroy(ghost);
}

} // namespace
