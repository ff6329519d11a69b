// What the agent-view tests share: a clock and an interactive context of their own, a
// device on the recording driver, an empty map seen whole, the agent views created over
// it, a camera looking along +x, engine agents of a definition of the tests' own, and a
// test view: a CAgentView of any type word that may carry the model writer's agent box
// (tests/realm/modelwriter.py, "AgentBox.mdl": 60 wide, 120 high, body radius 30).
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "base/rtl/handle.h"
#include "engine/agent/agenttest.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"
#include "support/modelfiles.h"
#include "support/scopeddevice.h"
#include "support/testclock.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avchar.h"
#include "vd/agentview/avlocal.h"
#include "vd/pref/pref.h"

namespace avtest {

const uint32_t TEST_AGENT_DEF = 6;          // engine agents of no client's definition
const float    EYE_Z          = -60;        // the camera's height: the boxes' middle
const float    FAR_DISTANCE   = 48000;
const uint32_t TEST_MONSTER_CLASS = 0x20000001;

inline void TestAgentNotify (const AgentNotification *) {
}

inline void TestAgentFactory (AgentId, uint32_t, uint32_t, AgentNotifyFunc * notify, void ** object, float[3],
    uint32_t[3]) {
    *notify = TestAgentNotify;
    *object = nullptr;
}

// A view standing where it is put, of a type word, a match score and a label.
class CTestView : public CAgentView {
public:
    CTestView (AgentId agent, uint32_t typeWord = AV_TYPE_GADGET) : CAgentView(agent, typeWord) {
        // The box's body until a model says otherwise.
        m_extents[AV_BODY_LAYER][0] = 30;
        m_extents[AV_BODY_LAYER][1] = 120;
    }

    bool Draw (bool culled, float seconds, TArray<HGrModel> * drawList) override {
        ++m_draws;
        m_lastCulled = culled;
        if (culled || !m_model)
            return false;
        UpdateFade();
        if (!m_alpha)
            return false;
        ModelAnimate(m_model, seconds, drawList, 0);
        m_flags |= AV_FLAG_ANIMATED;
        return true;
    }
    bool Match (uint32_t mask, float * score) override {
        if (score)
            *score = m_score;
        return (mask & m_typeWord) != 0;
    }
    void GetLabel (AvLabel * label, AvLabelExtra * extra) override {
        *label = m_label;
        if (extra)
            *extra = m_extra;
    }
    void OnTrigger (IAgentView::CTrigger * trigger) override {
        m_triggers.push_back(trigger->kind);
        if (m_onTrigger)
            m_onTrigger(trigger);
    }

    float        m_score = 0;
    AvLabel      m_label = {};
    AvLabelExtra m_extra = {};
    unsigned     m_draws = 0;
    bool         m_lastCulled = false;
    std::vector<uint32_t> m_triggers;
    void (* m_onTrigger) (IAgentView::CTrigger * trigger) = nullptr;
};

// The UI messages the views broadcast, as their words.
struct Broadcast {
    uint32_t              msgId;
    std::vector<uint32_t> words;
};

inline std::vector<Broadcast> & Broadcasts () {
    static std::vector<Broadcast> s_seen;
    return s_seen;
}

// The client loads its preferences before the views start (the views read them as they
// build models and shadows); once a process, a load takes a while.
inline void LoadPrefsOnce () {
    static bool s_loaded;
    if (!s_loaded)
        PrefLoad();
    s_loaded = true;
}

class CAgentViewTest : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_device);
        LoadPrefsOnce();
        AgentMsgRegister();
        AgentDefineClass(TEST_AGENT_DEF, TestAgentFactory);
        ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
        MapGetRect(m_rect);
        AgentSetWorldRect(m_rect);
        MapVisSetAllVisible();
        // The box's texture is not waited for: it draws at once.
        ModelEnableImmediateMaterials(true);
        AvCallsReset();
        AvCreate();
        Look({ 1000, 1000, EYE_Z }, { 2000, 1000, EYE_Z });
        Broadcasts().clear();
        AvSetUiTrace(Trace);
    }
    void TearDown () override {
        AvSetUiTrace(nullptr);
        AvDestroy();
        ModelEnableImmediateMaterials(false);
        MapUnload();
        ModelShutdown();
    }

    static void Trace (uint32_t msgId, const void * data) {
        Broadcast seen = { msgId, {} };
        const uint32_t * words = (const uint32_t *)data;
        switch (msgId) {
            case AV_UI_MSG_VIEW_CREATED:
            case AV_UI_MSG_VIEW_DESTROYED:
            case AV_UI_MSG_LABEL_REMOVED:
            case AV_UI_MSG_FOCUS_AGENT:
                seen.words = { (uint32_t)(uintptr_t)data };
                break;
            case AV_UI_MSG_LABEL_CREATED:
            case AV_UI_MSG_LABEL_CHANGED: {
                const AvUiLabel & l = *(const AvUiLabel *)data;
                seen.words = { l.agent, l.full, l.full2, (uint32_t)l.style, l.color, l.value, l.hover, l.extraColor,
                    l.extraValue };
                break;
            }
            case AV_UI_MSG_TARGETS: {
                const AvUiTargets & t = *(const AvUiTargets *)data;
                seen.words = { t.current, t.currentChanged, t.automatic, t.automaticChanged, t.manual, t.manualChanged };
                break;
            }
            case AV_UI_MSG_LEVEL:
            case AV_UI_MSG_PROFESSIONS:
                seen.words = { words[0], words[1] };
                break;
            case AV_UI_MSG_STATUS:
                seen.words = { words[0], words[1], words[2] };
                break;
            case AV_UI_MSG_FLOAT_NUMBER: {      // the text as 1 when there is one
                const AvUiFloatNumber & n = *(const AvUiFloatNumber *)data;
                seen.words = { n.agent, n.flag, n.text ? 1u : 0u, n.word3, n.word4, n.skill, n.style, n.source,
                    n.value };
                break;
            }
            case AV_UI_MSG_FLOAT_NOTICE: {
                const AvUiFloatNotice & n = *(const AvUiFloatNotice *)data;
                seen.words = { n.agent, n.b, n.color, n.a, n.word6, n.word8, n.word9 };
                break;
            }
            default:
                break;
        }
        Broadcasts().push_back(seen);
    }
    static std::vector<Broadcast> TakeBroadcasts () {
        std::vector<Broadcast> seen;
        seen.swap(Broadcasts());
        return seen;
    }

    // The camera: a perspective of 90 degrees across a square view, from eye to target.
    void Look (const MathVec3 & eye, const MathVec3 & target) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5707963f, FAR_DISTANCE, 1, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
        AvSetCamera(eye, target);
    }
    // Where the pick ray of the view's middle starts.
    static MathVec3 RayOrigin () {
        MathVec3 origin;
        GrTransformUnproject(&origin, 0, 0, 0);
        return origin;
    }

    // A test view entered into the manager, standing at a point.
    CTestView * Add (AgentId agent, const MathVec3 & at, uint32_t typeWord = AV_TYPE_GADGET) {
        CTestView * view = new CTestView(agent, typeWord);
        view->m_position = at;
        ManagerAddView(view);
        return view;
    }
    // The agent box as the view's model (the view keeps its own handle).
    static void GiveBox (CTestView * view) {
        const std::wstring path = modelfiles::Path(L"AgentBox.mdl");
        HModel model = ModelCreate(path.c_str(), view->m_position, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        const MathVec3 at = view->m_position;
        view->SetModel(model);
        view->m_position = at;               // the empty map has no ground to stand on
        view->PlaceModel();
        HandleClose((HHandle)model);
    }
    // An engine agent of the tests' definition at a point, facing a direction.
    static void Agent (AgentId agent, float x, float y, float dirX = 1, float dirY = 0) {
        agenttest::Create c;
        c.agent = agent;
        c.agentDef = TEST_AGENT_DEF;
        c.x = x;
        c.y = y;
        c.dirX = dirX;
        c.dirY = dirY;
        ASSERT_EQ(1, agenttest::Send(c));
        AgentUpdate(0);
    }
    // A character view of a monster class (a player's with a player number) over an
    // engine agent at (500, 500).
    static CCharView * AddChar (AgentId agent, uint32_t player = 0) {
        Agent(agent, 500, 500);
        if (player)
            AvCreateCharViewFor(agent, TEST_MONSTER_CLASS, player);
        else
            AvCreateCharView(agent, TEST_MONSTER_CLASS);
        CCharView * view = AvFindCharView(agent);
        EXPECT_TRUE(view);
        return view;
    }
    // The character view's action queue served, as its frame's update serves it.
    static void PumpChar (AgentId agent) {
        if (CCharView * view = AvFindCharView(agent))
            view->PumpActions();
    }
    // A frame's drawables gathered, as the game view gathers them before it picks.
    static unsigned Gather () {
        TArray<HGrModel> models;
        unsigned first = 0, count = 0;
        AvCollectDrawables(0.016f, &models, &first, &count);
        return count;
    }

    CTestClock        m_clock{ 1000 };
    ddirec::CRecorder m_driver;
    CScopedDevice     m_device{ GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr) };
    float             m_rect[4] = {};
    CLogLines         m_log;
};

} // namespace avtest
