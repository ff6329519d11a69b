// The cinematic client and its script: the server's scene messages handed to the
// handlers, scripts from the realm's encoder, and the test frame in the game view's place
// (cinematictest.h). The scene's outside calls are read from its trace.
#include <cmath>
#include <random>
#include <sstream>
#include "engine/model/model_local.h"
#include "vd/agentview/avtest.h"
#include "vd/cinematic/cinematictest.h"
#include "support/fuzzseed.h"
#include "vd/cinematic/cinematiccli.h"

using namespace cinetest;

// Named: the unity build puts this file beside others.
namespace cinematic_test {

// Drives the cinematic client from the server's side and checks what comes out of it. A test sends
// a script through message 262, begins it with 261, starts a statement group with 258 and then
// advances time with Update. Results are read from the broadcasts the test frame heard, the traced
// outside calls, the log and the returned camera. The call list and the heard list are static, so
// SetUp empties both before a test starts. TearDown ends a scene that is still there before it
// takes the trace and the frame away.
const AgentId ACTOR = 30;
const uint32_t ACTOR_TOKEN = 7;
const wchar_t NAME[] = L"\x0105";       // a coded text, as the server names characters

// The calls as "Name w1 w2 ...", floats as their bits.
std::vector<std::string> & Calls () {
    // Static in a function because the trace hook is a plain function with no context argument.
    // The list outlives a test, which is why SetUp has to clear it.
    static std::vector<std::string> s_calls;
    return s_calls;
}

// Installed through CinematicSetTraceForTests. Words are joined as unsigned decimals, so a call
// with the one word 1 becomes "DownloadSuspend 1", and a float appears as the decimal of its bits,
// just as F writes it for the expectations.
void RecordCall (const char * call, unsigned count, const uint32_t words[]) {
    std::ostringstream line;
    line << call;
    for (unsigned i = 0; i < count; ++i)
        line << " " << words[i];
    Calls().push_back(line.str());
}

// Compares only the start of each line: a bare name counts the call whatever its words are, while
// "DownloadSuspend 1" picks one argument. The count runs from SetUp on, so a later check includes
// the earlier calls.
unsigned CallCount (const std::string & prefix) {
    unsigned count = 0;
    for (const std::string & call : Calls())
        count += call.compare(0, prefix.size(), prefix) == 0;
    return count;
}

// F(1) gives "1065353216", the decimal of 0x3F800000. Comparing bits keeps the match exact, with
// no rounding in the text.
std::string F (float value) {
    return std::to_string(Bits(value));
}

class CinematicTest : public avtest::CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        OpenFrame();
        Calls().clear();
        CinematicSetTraceForTests(RecordCall);
        m_log.Take();
    }
    void TearDown () override {
        // The reset comes first, while the trace and the test frame are still in place for
        // whatever the end of a scene calls or broadcasts.
        CinematicReset();
        CinematicSetTraceForTests(nullptr);
        CloseFrame();
        CAgentViewTest::TearDown();
    }
    // A script built from a stream and begun.
    void Begin (const char stream[]) {
        RecvScript(Stream(stream));
        Recv(261);
        // GoogleTest's ASSERT macros need a function that returns void, and a failure here leaves
        // only Begin, not the test that called it.
        ASSERT_TRUE(CinematicIsRunning());
    }
    bool Logged (const wchar_t text[]) {
        return m_log.Saw(text);
    }
};

//===========================================================================
// The client
//===========================================================================
TEST_F(CinematicTest, ChunksMakeOneScriptThatBeginsTheScene) {
    const std::vector<uint8_t> & joined = Stream("joined");
    ASSERT_EQ(900u, joined.size());
    // The 900 bytes are cut at 600, so neither part is the whole script. The client goes on
    // collecting until the empty chunk marks the end of the data.
    RecvChunk(joined.data(), 600);
    RecvChunk(joined.data() + 600, 300);
    EXPECT_FALSE(CinematicIsRunning());
    RecvChunk(nullptr, 0);
    ASSERT_TRUE(CinematicIsRunning());
    // Running means here that a script exists. The views, the map and the downloads are switched
    // only when 261 arrives.
    EXPECT_EQ(0u, CallCount("AvBeginCinematic"));
    Recv(261);
    EXPECT_FALSE(Logged(L"Invalid cinematic script"));
    EXPECT_EQ(1u, HeardCount(UI_MSG_CAMERA_VIEW));
    ASSERT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_BEGIN));
    EXPECT_EQ(1u, HeardOf(CINEMATIC_UI_MSG_BEGIN)[0].words[0]);
    EXPECT_EQ(1u, CallCount("MapBeginCinematic"));
    EXPECT_EQ(1u, CallCount("AvBeginCinematic"));
    EXPECT_EQ(1u, CallCount("DownloadSuspend 1"));
    EXPECT_TRUE(AvIsCinematic());

    // The 89 Waits and the fade of the last record: the fade is the one thing heard.
    RecvWords(258, { 0 });
    Update(0.1f);
    ASSERT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_FADE_OUT));
}

// The end marker comes with no data before it. The client logs that and still counts as running,
// so an empty script does not leave it without a scene.
TEST_F(CinematicTest, AnEmptyScriptIsLoggedAndStillMade) {
    RecvChunk(nullptr, 0);
    EXPECT_TRUE(Logged(L"Invalid cinematic script received"));
    EXPECT_TRUE(CinematicIsRunning());
}

// The same votes are sent on both sides of the begin. The early ones are dropped rather than kept:
// after 261 the count is one, not two.
TEST_F(CinematicTest, SkipVotesCountOnlyOnceBegun) {
    RecvScript(Stream("clock"));
    RecvWords(257, { 2, 3 });
    EXPECT_EQ(0u, HeardCount(CINEMATIC_UI_MSG_SKIP_COUNT));
    Recv(261);
    RecvWords(257, { 2, 3 });
    ASSERT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_SKIP_COUNT));
    EXPECT_EQ((std::vector<uint32_t> { 2, 3 }), HeardOf(CINEMATIC_UI_MSG_SKIP_COUNT)[0].words);
}

TEST_F(CinematicTest, AStopEndsTheSceneAtTheNextCameraUpdate) {
    Begin("repeat");
    RecvWords(258, { 0 });
    Recv(256);
    EXPECT_TRUE(CinematicIsRunning());
    // The stop alone leaves the scene running; the end steps happen inside this update. Its 0.016
    // s is short of the 0.1 s at which this script's first fade falls, so a fade heard here would
    // mean that the statements had still been run.
    const Camera camera = Update(0.016f);
    EXPECT_EQ(CINEMATIC_CAMERA_ENDED, camera.flags & CINEMATIC_CAMERA_ENDED);
    EXPECT_FALSE(CinematicIsRunning());
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_END));
    EXPECT_EQ(0u, HeardCount(CINEMATIC_UI_MSG_FADE_IN));      // stopped before it was due
    EXPECT_EQ(1u, CallCount("AvEndCinematic"));
    EXPECT_EQ(1u, CallCount("MapEndCinematic"));
    EXPECT_EQ(1u, CallCount("DownloadSuspend 0"));
    EXPECT_FALSE(AvIsCinematic());
    // Nothing left to stop.
    Recv(256);
    RecvWords(257, { 1, 1 });
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_END));
}

TEST_F(CinematicTest, AFinishWaitsForTheTimedEvents) {
    Begin("clock");
    RecvWords(258, { 1 });
    Recv(263);
    // 0.3 s is before the fade at 0.5 s, so the finish stays pending. The second step brings the
    // clock to 0.6 s, which passes the fade and lets the scene end.
    EXPECT_EQ(0u, Update(0.3f).flags & CINEMATIC_CAMERA_ENDED);
    EXPECT_TRUE(CinematicIsRunning());
    // The fade at 0.5 s runs, and the scene ends in the same update.
    EXPECT_EQ(CINEMATIC_CAMERA_ENDED, Update(0.3f).flags & CINEMATIC_CAMERA_ENDED);
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_FADE_IN));
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_END));
    EXPECT_FALSE(CinematicIsRunning());
}

TEST_F(CinematicTest, AMapChangeEndsTheSceneWithoutTheEndMessage) {
    Begin("clock");
    // The reset is what a map change comes down to for the client. It still undoes the outside
    // state, as the two traced calls show, but sends no end broadcast.
    CinematicReset();
    EXPECT_FALSE(CinematicIsRunning());
    EXPECT_EQ(0u, HeardCount(CINEMATIC_UI_MSG_END));
    EXPECT_EQ(1u, CallCount("AvEndCinematic"));
    EXPECT_EQ(1u, CallCount("DownloadSuspend 0"));
    EXPECT_FALSE(AvIsCinematic());
}

// A script built but never begun switched nothing on: a reset or a new script just
// destroys it, leaving the views' selection and shadows as they were.
TEST_F(CinematicTest, AnUnbegunScriptEndsWithoutTheEndSteps) {
    // Both settings are read before the first script, so the comparison at the end covers every
    // script that is built and dropped in between.
    const uint32_t shadows = AvShadowGetQuality();
    const bool selection = AvIsSelectionEnabled();
    RecvScript(Stream("clock"));
    CinematicReset();
    RecvScript(Stream("clock"));
    // This replaces a script that was built but not begun. The client does not treat that as a
    // second scene, so the warning about a running cinematic must be absent.
    RecvScript(Stream("repeat"));
    EXPECT_TRUE(CinematicIsRunning());
    CinematicReset();
    EXPECT_EQ(0u, CallCount("AvEndCinematic"));
    EXPECT_EQ(0u, CallCount("MapEndCinematic"));
    EXPECT_EQ(0u, CallCount("SndSetTypeVolume"));
    EXPECT_EQ(0u, HeardCount(CINEMATIC_UI_MSG_END));
    EXPECT_EQ(shadows, AvShadowGetQuality());
    EXPECT_EQ(selection, AvIsSelectionEnabled());
    EXPECT_FALSE(Logged(L"Cinematic already running"));
}

TEST_F(CinematicTest, ASecondSceneReplacesTheRunningOne) {
    Begin("clock");
    // Message 259 begins a scene with no script data sent for it. The running scene is ended
    // first, which accounts for the one end message, and the new begin carries 0 where the
    // scripted one carried 1.
    RecvWords(259, { 1 });
    EXPECT_TRUE(Logged(L"Cinematic already running"));
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_END));
    ASSERT_EQ(2u, HeardCount(CINEMATIC_UI_MSG_BEGIN));
    EXPECT_EQ(0u, HeardOf(CINEMATIC_UI_MSG_BEGIN)[1].words[0]);
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_NO_SKIP));
    // Begin, end, begin: the views are in their scene mode once.
    EXPECT_EQ(2u, CallCount("AvBeginCinematic"));
    EXPECT_EQ(1u, CallCount("AvEndCinematic"));
    EXPECT_TRUE(AvIsCinematic());
    EXPECT_TRUE(CinematicIsRunning());
}

// The return value is 0 both times, so the trace is what tells a request that went out from one
// that was held back. A built script is enough: no 261 is sent here.
TEST_F(CinematicTest, TheSkipRequestGoesOutOnlyWithAScript) {
    EXPECT_EQ(0u, CinematicRequestSkip());
    EXPECT_EQ(0u, CallCount("Send105"));
    RecvScript(Stream("clock"));
    EXPECT_EQ(0u, CinematicRequestSkip());
    EXPECT_EQ(1u, CallCount("Send105"));
}

TEST_F(CinematicTest, MessagesWithoutAScriptAreLoggedAndIgnored) {
    RecvWords(258, { 1 });
    RecvToken(ACTOR_TOKEN, ACTOR, NAME);
    Recv(261);
    Recv(263);
    Recv(256);
    RecvWords(257, { 1, 2 });
    // These four ids must each log a line of their own. 256 and 257 are sent as well, but for them
    // the test asks only that nothing starts, nothing is broadcast and nothing is called.
    for (const wchar_t * id : { L"258", L"260", L"261", L"263" })
        EXPECT_TRUE(Logged((std::wstring(L"Cinematic message ") + id + L" without a script").c_str())) << id;
    EXPECT_FALSE(CinematicIsRunning());
    EXPECT_TRUE(SceneFrame().heard.empty());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CinematicTest, ScriptDataPastTheBoundIsDiscarded) {
    std::vector<uint8_t> chunk(1024, 0);
    // The <= sends one chunk more than the bound divided by 1024, so the total is past the bound
    // even when the division leaves a remainder.
    for (unsigned i = 0; i <= CINEMATIC_SCRIPT_MAX_BYTES / 1024; ++i)
        RecvChunk(chunk.data(), 1024);
    EXPECT_TRUE(Logged(L"discarded"));
    // The tail of the oversized script does not pass for a script of its own.
    const std::vector<uint8_t> & tail = Stream("clock");
    RecvChunk(tail.data(), (uint32_t)tail.size());
    EXPECT_FALSE(Logged(L"Invalid cinematic script received"));
    // The end marker is what settles the oversized data: it is logged as invalid, a script is made
    // all the same, and collecting starts afresh.
    RecvChunk(nullptr, 0);
    EXPECT_TRUE(Logged(L"Invalid cinematic script received"));
    EXPECT_TRUE(CinematicIsRunning());
    // The next script is received whole again: its fade at 0.5 s runs.
    RecvScript(Stream("clock"));
    Recv(261);
    RecvWords(258, { 1 });
    Update(0.6f);
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_FADE_IN));
}

// Nobody answers the query: the scene keeps its own start, logged.
TEST_F(CinematicTest, ACaptureNobodyAnswersKeepsTheSceneStart) {
    // The frame still records the query but leaves the values it points to unwritten. OpenFrame
    // sets the flag back for the next test.
    SceneFrame().answerCamera = false;
    Begin("fov");
    EXPECT_TRUE(Logged(L"no game camera"));
    RecvWords(258, { 1 });
    const Camera camera = Update(0.1f);
    // This is 75 degrees in radians, the same result as when the query is answered. The isfinite
    // check would catch a position worked out from values that nobody filled in.
    EXPECT_FLOAT_EQ(1.308997f, camera.fov);
    EXPECT_TRUE(std::isfinite(camera.position.x));
}

//===========================================================================
// The script
//===========================================================================
// The same colour fade with and without loop ids; colour 3 is light blue, flags 4.
TEST_F(CinematicTest, LoopIdsAndTheColourTable) {
    for (const char * stream : { "loop0", "loop1" }) {
        // Emptied for each stream, because the count below must be this stream's one fade. The
        // reset at the end of the pass likewise keeps the next Begin from meeting a running scene.
        SceneFrame().heard.clear();
        Begin(stream);
        RecvWords(258, { 0 });
        Update(0.01f);
        const std::vector<Heard> fades = HeardOf(CINEMATIC_UI_MSG_FADE_OUT);
        ASSERT_EQ(1u, fades.size()) << stream;
        EXPECT_FLOAT_EQ(1.0f, Float(fades[0].words[0])) << stream;
        EXPECT_EQ(0x23288CFFu, fades[0].words[1]) << stream;
        EXPECT_EQ(4u, fades[0].words[2]) << stream;
        EXPECT_FALSE(Logged(L"Invalid cinematic script")) << stream;
        CinematicReset();
    }
}

TEST_F(CinematicTest, ARepeatOfTwoReplaysItsLoopTwiceMore) {
    Begin("repeat");
    RecvWords(258, { 0 });
    // Sixty steps of 0.1 s reach 6 s, well past the third fade at 2.1 s, so a further replay one
    // second later would be counted too.
    for (int step = 0; step < 60; ++step)
        Update(0.1f);
    const std::vector<Heard> fades = HeardOf(CINEMATIC_UI_MSG_FADE_IN);
    ASSERT_EQ(3u, fades.size());
    const float expected[] = { 0.1f, 1.1f, 2.1f };
    for (size_t i = 0; i < fades.size(); ++i) {
        // A fade is stamped with the clock at the end of its step, a multiple of 0.1 s. The
        // tolerance is just over half a step, so a fade that runs one whole step early or late
        // fails.
        EXPECT_NEAR(expected[i], fades[i].clock, 0.051f) << i;
        EXPECT_FLOAT_EQ(0.25f, Float(fades[i].words[0])) << i;
    }
}

// Repeats that repeat each other stop at a bound instead of running forever.
TEST_F(CinematicTest, RepeatsFeedingEachOtherStopAtABound) {
    Begin("repeats");
    RecvWords(258, { 0 });
    // The finish is already pending, so the scene can end in the single update below only if the
    // repeats come to a stop. The two limits then bracket the fades they made: over 1000 and under
    // 10000.
    Recv(263);
    EXPECT_EQ(CINEMATIC_CAMERA_ENDED, Update(0.1f).flags & CINEMATIC_CAMERA_ENDED);
    EXPECT_TRUE(Logged(L"repeated statements; the repeats end"));
    EXPECT_GT(HeardCount(CINEMATIC_UI_MSG_FADE_IN), 1000u);
    EXPECT_LT(HeardCount(CINEMATIC_UI_MSG_FADE_IN), 10000u);
}

TEST_F(CinematicTest, GroupOneRestartsTheClock) {
    Begin("clock");
    RecvWords(258, { 0 });
    Update(5);
    // This sets back only the test frame's clock for stamping broadcasts. The client's own clock
    // is restarted by the group message that follows.
    SceneFrame().clock = 0;
    RecvWords(258, { 1 });
    EXPECT_EQ(2u, HeardCount(UI_MSG_CAMERA_VIEW));    // the begin's and group 1's
    // After the restart, 0.45 s is short of the fade at 0.5 s and 0.55 s is past it. Had the clock
    // run on from 5 s, the first of these updates would have played the fade already.
    Update(0.45f);
    EXPECT_EQ(0u, HeardCount(CINEMATIC_UI_MSG_FADE_IN));
    Update(0.1f);
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_FADE_IN));
    // A group past the script's changes nothing.
    RecvWords(258, { 9 });
    Update(1);
    EXPECT_EQ(1u, HeardCount(CINEMATIC_UI_MSG_FADE_IN));
}

// Invalid data keeps the valid records before it.
TEST_F(CinematicTest, InvalidScriptsKeepTheirValidPrefix) {
    struct Case {
        const char *    stream;
        const wchar_t * logged;
        unsigned        fades;         // fades (in or out) of group 0 that remain
    };
    // In "apart" the group itself is what the log complains about, so it plays no fade. "cut" and
    // "undefined" go wrong later in the data, and the one fade before that point must still play.
    const Case cases[] = {
        { "apart",     L"group 0 is not contiguous", 0 },
        { "cut",       L"runs past the end", 1 },
        { "undefined", L"statement 2 has no definition", 1 },
    };
    for (const Case & c : cases) {
        SceneFrame().heard.clear();
        Begin(c.stream);
        EXPECT_TRUE(Logged(c.logged)) << c.stream;
        RecvWords(258, { 0 });
        Update(0.1f);
        EXPECT_EQ(c.fades, HeardCount(CINEMATIC_UI_MSG_FADE_OUT) + HeardCount(CINEMATIC_UI_MSG_FADE_IN)) << c.stream;
        CinematicReset();
    }
}

TEST_F(CinematicTest, SoundCategoriesOutOfRangeAreSkippedAndLoudVolumesClamped) {
    Begin("volumes");
    RecvWords(258, { 0 });
    Update(0.5f);
    EXPECT_TRUE(Logged(L"sound category 4 out of range"));
    EXPECT_TRUE(Logged(L"sound volume 150 above 100"));
    // The volume of 150 is clamped to 100, which reaches the sound call as the fraction 1. The log
    // lines above show that both bad values were noticed rather than silently changed.
    EXPECT_EQ(1u, CallCount("SndFadeType 1 " + F(1) + " 200"));
    // The volumes were changed: the end puts the saved ones back.
    CinematicReset();
    EXPECT_EQ(5u, CallCount("SndSetTypeVolume"));
}

TEST_F(CinematicTest, StatementsOnACharacterToken) {
    AddChar(ACTOR);
    Begin("actors");
    // The script names its character only by token. Message 260 ties token 7 to agent 30, which
    // AddChar made, and only then is the group started.
    RecvToken(ACTOR_TOKEN, ACTOR, NAME);
    RecvWords(258, { 1 });
    const Camera camera = Update(0.5f);
    const std::string actor = std::to_string(ACTOR);
    EXPECT_EQ(1u, CallCount("AvCharFadeTo " + actor + " " + F(0.5f) + " 200"));
    EXPECT_EQ(1u, CallCount("AvCharAnimate " + actor + " 12 0 0"));
    // The look-at: three quarters of the character's height above its feet.
    MathVec3 at;
    AvGetPosition(&at, ACTOR);
    EXPECT_NEAR(at.x, camera.lookAt.x, 0.01f);
    EXPECT_NEAR(at.y, camera.lookAt.y, 0.01f);
    // Up is towards negative z, so a point three quarters of the way up the character is found by
    // subtracting from the z of its feet.
    EXPECT_NEAR(at.z - 0.75f * AvGetHeight(ACTOR), camera.lookAt.z, 0.01f);
    // The end puts the character back to full opacity at once.
    CinematicReset();
    EXPECT_EQ(1u, CallCount("AvCharFadeTo " + actor + " " + F(1) + " 0"));
}

TEST_F(CinematicTest, AnAnimationAtOffsetZeroWarnsAndStillAnimates) {
    AddChar(ACTOR);
    Begin("offset");
    RecvToken(ACTOR_TOKEN, ACTOR, NAME);
    RecvWords(258, { 0 });
    Update(0.1f);
    EXPECT_TRUE(Logged(L"CharacterAnimateOffset will choose a random animation if offset is 0!"));
    EXPECT_EQ(1u, CallCount("AvCharAnimate " + std::to_string(ACTOR) + " 3 0 0"));
    // The line is said with the character's name.
    const std::vector<Heard> lines = HeardOf(CINEMATIC_UI_MSG_SUBTITLE);
    ASSERT_EQ(1u, lines.size());
    // The name was sent as a coded text, so the test asks only that some text came out and does
    // not fix its wording.
    EXPECT_FALSE(lines[0].text.empty());
    EXPECT_EQ(10000u, lines[0].words[0]);
}

// The scene's own animation and its layered sequences reach the character's model: the
// model writer's arm (sequences 10 and 20, 20 layered on one bone by its deformer set).
TEST_F(CinematicTest, TheScenesSequencesPlayOnTheCharactersModel) {
    CCharView * view = AddChar(ACTOR);
    const std::wstring path = modelfiles::Path(L"Arm.mdl");
    HModel arm = ModelCreate(path.c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ASSERT_TRUE(arm && ModelIsLoaded(arm));
    view->SetModel(arm);
    // The test drops its own handle here and goes on reading the model through view->m_model, so
    // it relies on the view holding a reference of its own since SetModel.
    HandleClose((HHandle)arm);
    const IModel::CModel * model = IModel::ModelFromHandle(view->m_model);
    // Both lambdas read the model anew at each call, so they follow it from update to update. With
    // no layer they give -1 and 0xFF instead of reading an empty array.
    const auto weight = [model] { return model->m_layered.Count() ? model->m_layered[0].weight : -1.0f; };
    const auto flags = [model] { return model->m_layered.Count() ? model->m_layered[0].flags : 0xFFu; };
    Begin("sequences");
    RecvToken(ACTOR_TOKEN, ACTOR, NAME);
    RecvWords(258, { 1 });

    // The shorter first step puts the checks midway between tenths of a second, at 0.05, 0.15,
    // 0.25 s and so on up to 0.55 s. A change due on a tenth is then clearly before or after a
    // check, without depending on float rounding.
    Update(0.05f);
    EXPECT_EQ(CHAR_ANIM_CINEMATIC_LOOP, view->m_animation) << "the scene's loop";
    EXPECT_EQ(10u, view->m_seqId);
    EXPECT_EQ(0u, model->m_layered.Count());
    Update(0.1f);
    ASSERT_EQ(1u, model->m_layered.Count()) << "sequence 20 layered on its one bone";
    EXPECT_FLOAT_EQ(1, weight());
    EXPECT_EQ(IModel::MODEL_PLAY_ONCE, flags()) << "played once, its time running";
    Update(0.1f);
    EXPECT_FLOAT_EQ(0.4f, weight());
    Update(0.1f);
    EXPECT_EQ(0u, model->m_layered.Count()) << "stopped";
    Update(0.1f);
    EXPECT_EQ(0u, flags()) << "looping";
    EXPECT_FLOAT_EQ(1, weight());
    EXPECT_EQ(CHAR_ANIM_CINEMATIC_LOOP, view->m_animation);
    Update(0.1f);
    EXPECT_NE(CHAR_ANIM_CINEMATIC_LOOP, view->m_animation) << "the loop ended";
}

//===========================================================================
// The camera
//===========================================================================
TEST_F(CinematicTest, TheYawTurnsTheShorterWayOrAsTheMotionSays) {
    struct Case {
        const char * stream;
        float        yawAtHalf;         // degrees
    };
    // Halfway through, the two ways round lie opposite each other, at 180 and 0 degrees, so one
    // camera step shows which way was taken.
    for (const Case & c : { Case{ "yaw", 180 }, Case{ "yawdown", 0 } }) {
        Begin(c.stream);
        RecvWords(258, { 1 });
        const Camera camera = Update(0.5f);
        const float yaw = std::atan2(camera.position.y - camera.lookAt.y, camera.position.x - camera.lookAt.x);
        const float expected = c.yawAtHalf * 3.14159265f / 180;
        // Cosine and sine are compared because atan2 may give 180 degrees as pi or as -pi. As
        // plain numbers those two would differ by a whole turn.
        EXPECT_NEAR(std::cos(expected), std::cos(yaw), 1e-3f) << c.stream;
        EXPECT_NEAR(std::sin(expected), std::sin(yaw), 1e-3f) << c.stream;
        // The horizontal distance has to stay 400 during the turn. A straight line between the two
        // end points would bring the camera closer.
        EXPECT_NEAR(400, std::hypot(camera.position.x - camera.lookAt.x, camera.position.y - camera.lookAt.y), 0.01f);
        CinematicReset();
    }
}

TEST_F(CinematicTest, AFieldOfViewOfTwentyDegreesGivesSeventyFive) {
    Begin("fov");
    RecvWords(258, { 1 });
    // 75 * pi / 180 is 1.308997; the camera gives its field of view in radians.
    EXPECT_FLOAT_EQ(1.308997f, Update(0.1f).fov);
}

TEST_F(CinematicTest, AnUnknownTokenIsLoggedAndTheLookAtKept) {
    Begin("unknown");
    RecvWords(258, { 1 });
    const Camera camera = Update(0.1f);
    EXPECT_TRUE(Logged(L"Character token 9 unavailable for resolution"));
    // The start is what the test frame answered to the camera query, so equality shows that the
    // unresolved token left the captured look-at in place.
    const MathVec3 & start = GetCases().startLookAt;
    EXPECT_FLOAT_EQ(start.x, camera.lookAt.x);
    EXPECT_FLOAT_EQ(start.y, camera.lookAt.y);
    EXPECT_FLOAT_EQ(start.z, camera.lookAt.z);
}

TEST_F(CinematicTest, TheRootEaseIsAboutSeventyNinePercentAtTheMiddle) {
    Begin("ease");
    RecvWords(258, { 1 });
    const Camera camera = Update(0.5f);
    const float distance = std::hypot(camera.position.x - camera.lookAt.x, camera.position.y - camera.lookAt.y);
    // 0.5 to the power 0.333 is about 0.794, so some 317.6 of the 400 units are covered and the
    // distance is about 717.6. A linear motion would be at 600. The next check turns the distance
    // back into that fraction.
    EXPECT_NEAR(400 + 400 * std::pow(0.5f, 0.333f), distance, 0.05f);
    EXPECT_NEAR(0.794f, (distance - 400) / 400, 0.002f);
}

// Along the path script, the camera is where the realm's model of the formulas puts it.
TEST_F(CinematicTest, ThePathFollowsTheModel) {
    const std::vector<Sample> & samples = GetCases().samples;
    // A cases file without samples would leave the loop below with nothing to compare, and the
    // test would pass without checking the path.
    ASSERT_GT(samples.size(), 20u);
    Begin("path");
    RecvWords(258, { 1 });
    float clock = 0;
    for (const Sample & sample : samples) {
        if (sample.t < 0.05f)
            continue;
        // Update takes the difference from the last sample, so the samples must come in rising
        // order of time. The ones skipped above lose nothing: clock stays at 0 and the first step
        // covers their time as well.
        const Camera camera = Update(sample.t - clock);
        clock = sample.t;
        EXPECT_NEAR(sample.lookAt.x, camera.lookAt.x, 0.01f) << sample.t;
        EXPECT_NEAR(sample.lookAt.z, camera.lookAt.z, 0.01f) << sample.t;
        EXPECT_NEAR(sample.position.x, camera.position.x, 0.1f) << sample.t;
        EXPECT_NEAR(sample.position.y, camera.position.y, 0.1f) << sample.t;
        EXPECT_NEAR(sample.position.z, camera.position.z, 0.1f) << sample.t;
    }
}

//===========================================================================
// Bad input
//===========================================================================
// Random messages and damaged scripts: nothing crashes or asserts, and the client stays
// answerable.
TEST_F(CinematicTest, SeededFuzzOfMessagesAndScripts) {
    // The seed is printed so that a failing run shows which random sequence it used.
    const unsigned seed = FuzzSeed();
    printf("fuzz seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> streams;
    for (const auto & entry : GetCases().streams)
        streams.push_back(entry.second);
    AddChar(ACTOR);
    for (int step = 0; step < 400; ++step) {
        switch (rng() % 10) {
            case 0:
            case 1: {
                // A copy, so that damage does not build up in the shared streams. One case in four
                // cuts the data short, one flips a single bit, one appends three groups of four
                // bytes whose first byte is below 96, and one leaves the script whole. The checks
                // for empty data avoid a modulo by zero.
                std::vector<uint8_t> data = streams[rng() % streams.size()];
                const unsigned damage = rng() % 4;
                if (damage == 0 && !data.empty())
                    data.resize(rng() % data.size());
                else if (damage == 1 && !data.empty())
                    data[rng() % data.size()] ^= (uint8_t)(1 << (rng() % 8));
                else if (damage == 2)
                    for (int i = 0; i < 12; ++i)
                        data.push_back(i % 4 == 0 ? (uint8_t)(rng() % 96) : (uint8_t)rng());
                // Chunks are 1 to 1024 bytes long. The 1 + matters, because RecvScript would not
                // advance with a chunk size of 0.
                RecvScript(data, 1 + rng() % 1024);
                break;
            }
            case 2: Recv(256); break;
            case 3: RecvWords(257, { rng() % 256, rng() % 256 }); break;
            case 4: RecvWords(258, { rng() % 4 }); break;
            case 5: RecvWords(259, { rng() % 2 }); break;
            // Tokens 0 to 11 include ACTOR_TOKEN. About half of these messages name the character
            // that exists, the others a random agent id.
            case 6: RecvToken(rng() % 12, rng() % 2 ? ACTOR : rng() % 65536, NAME); break;
            case 7: Recv(261); break;
            case 8: Recv(263); break;
            default:
                // Steps run from 0 to 0.699 s, so an update with no time passing is covered too.
                // The camera is stepped only while the client says it has a scene.
                if (CinematicIsRunning())
                    Update((float)(rng() % 700) / 1000);
                break;
        }
    }
    // Whatever state the random messages left behind, one reset has to end it.
    CinematicReset();
    EXPECT_FALSE(CinematicIsRunning());
}

} // namespace cinematic_test
