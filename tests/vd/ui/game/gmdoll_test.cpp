// The character doll over the recording driver, with the realm's composite set: what it
// builds and when, the framings and their followers, the mouse, the opacity, and a
// composite without a model.
#include "vd/ui/uitest.h"
#include <cmath>
#include "base/rtl/handle.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/model/model.h"
#include "support/loglines.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/composite/cpslocal.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmdollpicker.h"

using namespace uitest;

namespace gmdolltest {

const uint32_t PROFESSION = CHAR_APPEARANCE_PROFESSION;
const uint32_t HEIGHT = 5;

uint32_t Word (uint32_t profession, uint32_t height) {
    return CharCliAppearanceEncode(PROFESSION, profession) | CharCliAppearanceEncode(HEIGHT, height);
}

class GmDollTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        AddComposites();
        ItemCliReset();
    }
    void TearDown () override {
        FrameDestroy(m_doll);
        ItemCliReset();
        UiTest::TearDown();
    }
    FrameId Make (uint32_t styles = 0) {
        m_doll = FrameCreate(Root(), styles, 950, GmDollProc, nullptr, nullptr);
        FrameSetRect(m_doll, { 100, 100 }, { 200, 300 });
        return m_doll;
    }
    GmDollInfo Info () const {
        GmDollInfo info = {};
        EXPECT_TRUE(GmDollGetInfo(m_doll, &info));
        return info;
    }
    void Send (uint32_t msgId, const void * data) { FrameSendMsg(m_doll, msgId, (void *)data, nullptr); }
    void SendValue (uint32_t msgId, uint32_t value) { Send(msgId, (const void *)(uintptr_t)value); }
    // The own composite of the word, its model loaded and posed, framing 3 applied and active.
    void ReadyOnTheHead (uint32_t word) {
        const GmDollControl control = { 1, 0, GM_DOLL_FRAMING_HEAD };
        Send(DOLL_MSG_SET_CONTROL, &control);
        SendValue(DOLL_MSG_SET_APPEARANCE, word);
        const GmDollFraming framing = { GM_DOLL_FRAMING_HEAD, 1 };
        Send(DOLL_MSG_SET_FRAMING, &framing);
        for (int i = 0; i < 600 && !Info().ready; ++i)
            Step();
        ASSERT_TRUE(Info().ready) << "the model never loaded " << Info().renders << " " << Info().model << " " << Info().animated;
        ASSERT_EQ(GM_DOLL_FRAMING_HEAD, Info().appliedFraming);
        ASSERT_EQ(GM_DOLL_FRAMING_NONE, Info().pendingFraming);
    }
    // A frame as the screen that hosts dolls runs it: composites and models first.
    void Step () {
        CompositePollPending();
        ModelUpdateAll(0.016f);
        Turn();
    }
    // An engine message the frame layer would send (43, 45).
    void Mouse (uint32_t msgId, uint32_t button, float dx, float dy, uint32_t held) {
        FrameMouseMsg msg = { button, 0, dx, dy, 1, held, 0 };
        FrameMsgSend(FrameFromPublicId(m_doll), msgId, &msg, nullptr);
    }

    FrameId m_doll = 0;
};

TEST_F(GmDollTest, NothingUntilAMessageNeedsTheCompositeAndAppearanceZeroIsProfessionOne) {
    Make();
    for (int i = 0; i < 5; ++i)
        Step();
    GmDollInfo info = Info();
    EXPECT_FALSE(info.model);
    EXPECT_EQ(0u, info.rebuilds);
    EXPECT_EQ(0u, info.renders);
    EXPECT_EQ(0x15u, info.mouseFlags) << "turnable, no framing";
    EXPECT_EQ(GM_DOLL_FRAMING_NONE, info.framing);

    // Hiding parts needs the own composite: appearance 0 stands for profession 1.
    SendValue(DOLL_MSG_SET_HIDDEN_PARTS, 0x10);
    info = Info();
    EXPECT_TRUE(info.ownComposite && info.model);
    EXPECT_EQ(1u, info.rebuilds);
    EXPECT_EQ(0u, info.appearance);
    EXPECT_EQ(CharCliAppearanceEncode(PROFESSION, 1), info.compositeAppearance);
    Step();
    info = Info();
    EXPECT_EQ(1u, info.renders);
    // Not zoomed: the near eye, 110 away and 7 degrees above the default point, at yaw pi/2.
    EXPECT_NEAR(0, info.eye.x, 0.01f);
    EXPECT_NEAR(110 * 0.99254614f, info.eye.y, 0.01f);
    EXPECT_NEAR(-34 - 13.405627f, info.eye.z, 0.01f);
}

TEST_F(GmDollTest, AHeightChangeIsFramedAtOnceAProfessionChangeRebuilds) {
    Make();
    ReadyOnTheHead(Word(1, 2));
    for (int i = 0; i < 5; ++i)
        Step();
    const unsigned rebuilds = Info().rebuilds;

    SendValue(DOLL_MSG_SET_APPEARANCE, Word(1, 6));
    GmDollInfo info = Info();
    EXPECT_EQ(rebuilds, info.rebuilds) << "a height is applied in place";
    EXPECT_EQ(info.cameraTarget.z, info.camera.z) << "no glide to the new height";
    EXPECT_EQ(info.cameraTarget.x, info.camera.x);
    EXPECT_EQ(info.fovTarget, info.fov);

    SendValue(DOLL_MSG_SET_APPEARANCE, Word(2, 6));
    info = Info();
    EXPECT_EQ(rebuilds + 1, info.rebuilds);
    EXPECT_EQ(Word(2, 6), info.compositeAppearance);
    EXPECT_TRUE(info.ownComposite && info.model);
}

TEST_F(GmDollTest, HiddenPartsMinusOneStopsTheModelTheBackgroundStillDraws) {
    Make(DOLL_STYLE_BACKGROUND);
    ReadyOnTheHead(Word(1, 0));
    Step();
    EXPECT_GT(Info().drawn, 1u) << "the character and the cylinder";
    SendValue(DOLL_MSG_SET_HIDDEN_PARTS, 0xFFFFFFFF);
    const unsigned animated = Info().animated;
    for (int i = 0; i < 3; ++i)
        Step();
    const GmDollInfo info = Info();
    EXPECT_EQ(animated, info.animated);
    EXPECT_EQ(1u, info.drawn) << "the background alone";
}

TEST_F(GmDollTest, ANullCompositeEmptiesTheOwnDollAndBringsBackTheOwnAfterAGivenOne) {
    Make();
    SendValue(DOLL_MSG_SET_APPEARANCE, Word(3, 0));
    ASSERT_TRUE(Info().ownComposite);
    Send(DOLL_MSG_SET_COMPOSITE, nullptr);
    GmDollInfo info = Info();
    EXPECT_FALSE(info.model || info.ownComposite || info.givenComposite);

    HComposite given = CompositeMonsterCreate(0, 0, { 0, 0, 0 }, nullptr, nullptr);
    Send(DOLL_MSG_SET_COMPOSITE, &given);
    info = Info();
    EXPECT_TRUE(info.givenComposite && info.model);
    // While it is shown, the own composite's messages only record.
    SendValue(DOLL_MSG_SET_APPEARANCE, Word(4, 0));
    SendValue(DOLL_MSG_SET_TEAM_COLOR, 3);
    EXPECT_TRUE(Info().givenComposite);
    Send(DOLL_MSG_SET_COMPOSITE, nullptr);
    info = Info();
    EXPECT_TRUE(info.ownComposite && info.model);
    EXPECT_EQ(Word(4, 0), info.compositeAppearance);
    HandleClose((HHandle)given);
}

TEST_F(GmDollTest, AGivenCompositeWearsOnlyTheHandSlots) {
    itemfeed::Item(501, 217, 0, 2);
    itemfeed::Item(502, 218, 0, 2);
    Make();
    HComposite given = CompositeMonsterCreate(0, 0, { 0, 0, 0 }, nullptr, nullptr);
    Send(DOLL_MSG_SET_COMPOSITE, &given);
    const GmDollEquipment hand = { 501, 0, 0 }, head = { 502, 4, 0 };
    Send(DOLL_MSG_SET_EQUIPMENT, &hand);
    Send(DOLL_MSG_SET_EQUIPMENT, &head);
    EXPECT_EQ(501u, CompositeGetSlotItem(given, 0));
    EXPECT_EQ(0u, CompositeGetSlotItem(given, 4));
    EXPECT_EQ(502u, Info().items[4]) << "kept for the own composite";
    HandleClose((HHandle)given);
}

TEST_F(GmDollTest, TheWholeBodyOverAFramingKeepsTheZoomUnlessNearlyAllIn) {
    Make();
    ReadyOnTheHead(Word(1, 0));
    ASSERT_EQ(1.0f, Info().zoomTarget);
    const GmDollFraming body = { GM_DOLL_FRAMING_BODY, 1 };
    Send(DOLL_MSG_SET_FRAMING, &body);
    EXPECT_EQ(0.0f, Info().zoomTarget) << "1 is above 0.9";
    EXPECT_EQ(0.0f, Info().zoom);

    Mouse(FRAME_MSG_WHEEL, 250, 0, 0, 0);              // +0.5
    ASSERT_FLOAT_EQ(0.5f, Info().zoomTarget);
    Send(DOLL_MSG_SET_FRAMING, &body);
    EXPECT_FLOAT_EQ(0.5f, Info().zoomTarget);
    EXPECT_EQ(GM_DOLL_FRAMING_HEAD, Info().framing) << "the active framing stays";
}

TEST_F(GmDollTest, DragsTurnButNotWithTheMiddleButtonAndZoomOnlyWhenFramed) {
    Make();
    SendValue(DOLL_MSG_SET_APPEARANCE, Word(1, 0));
    const float yaw = Info().yaw;
    // No framing: a vertical drag and the wheel do nothing; a left drag turns.
    Mouse(FRAME_MSG_MOUSE_RELATIVE, 5, 100, 100, 0x1);
    EXPECT_NEAR(yaw - 0.2f, Info().yaw, 1e-5f);
    EXPECT_EQ(0.0f, Info().zoom);
    Mouse(FRAME_MSG_WHEEL, 300, 0, 0, 0);
    EXPECT_EQ(0.0f, Info().zoom);

    ReadyOnTheHead(Word(1, 0));
    Mouse(FRAME_MSG_WHEEL, (uint32_t)-400, 0, 0, 0);     // -0.8
    ASSERT_NEAR(0.2f, Info().zoom, 1e-5f);
    const float framedYaw = Info().yaw;
    Mouse(FRAME_MSG_MOUSE_RELATIVE, 5, 100, 100, 0x2);
    EXPECT_EQ(framedYaw, Info().yaw) << "the middle button does not turn";
    EXPECT_NEAR(0.4f, Info().zoom, 1e-5f) << "but zooms";
    Mouse(FRAME_MSG_MOUSE_RELATIVE, 5, -50, 0, 0x4);
    EXPECT_NEAR(framedYaw + 0.1f, Info().yaw, 1e-5f) << "the right button turns";
    EXPECT_EQ(0x37u, Info().mouseFlags);
}

TEST_F(GmDollTest, FramingThreeKeepsTheCameraOnTheHeadAfterTheFramingIsDropped) {
    Make();
    ReadyOnTheHead(Word(1, 0));
    const GmDollControl none = { 0, 0, GM_DOLL_FRAMING_NONE };
    Send(DOLL_MSG_SET_CONTROL, &none);
    EXPECT_EQ(0x11u, Info().mouseFlags);
    for (int i = 0; i < 3; ++i)
        Step();
    const GmDollInfo info = Info();
    EXPECT_EQ(GM_DOLL_FRAMING_HEAD, info.appliedFraming);
    EXPECT_EQ(info.cameraTarget.z, info.camera.z) << "put on the head each frame, not glided";
    EXPECT_LT(info.camera.z, -40.12f) << "the head stands above the default look-at point";
    // Zoomed all in: the far eye, 110 away level with the point, along the yaw.
    ASSERT_EQ(1.0f, info.zoom);
    EXPECT_NEAR(info.camera.x + 110 * cosf(info.yaw), info.eye.x, 0.01f);
    EXPECT_NEAR(info.camera.y + 110 * sinf(info.yaw), info.eye.y, 0.01f);
    EXPECT_NEAR(info.camera.z, info.eye.z, 0.01f);
}

// What a run driven from outside waits for before its picture: the model held now loaded
// and posed, and wholly opaque. A new profession rebuilds the doll round a new model,
// which loads afresh: the doll is not settled again until it has.
TEST_F(GmDollTest, SettledOnlyWithTheModelHeldNowLoadedAndOpaque) {
    Make();
    EXPECT_FALSE(GmDollIsSettled(m_doll)) << "no model yet";
    ReadyOnTheHead(Word(1, 2));
    EXPECT_TRUE(GmDollIsSettled(m_doll));
    const float half = 0.5f, whole = 1;
    Send(DOLL_MSG_SET_OPACITY, &half);
    EXPECT_FALSE(GmDollIsSettled(m_doll)) << "fading";
    Send(DOLL_MSG_SET_OPACITY, &whole);
    EXPECT_TRUE(GmDollIsSettled(m_doll));

    const unsigned rebuilds = Info().rebuilds;
    SendValue(DOLL_MSG_SET_APPEARANCE, Word(2, 2));
    ASSERT_EQ(rebuilds + 1, Info().rebuilds);
    EXPECT_TRUE(Info().ready) << "the first load stays recorded";
    EXPECT_FALSE(Info().loaded);
    EXPECT_FALSE(GmDollIsSettled(m_doll)) << "the new model is still loading";
    EXPECT_TRUE(Until([this] {
        CompositePollPending();
        ModelUpdateAll(0.016f);
        return GmDollIsSettled(m_doll);
    })) << "the new model never loaded";
}

// The head framing shows the head: centred on the skeleton's focus point in the head,
// its view (110 away) no taller than a third of the body. A skeleton whose cylinder
// stood below the feet (top 0, bottom -height) and had no focus point framed the whole
// body from the eyes down.
TEST_F(GmDollTest, TheHeadFramingShowsTheHeadNotTheBody) {
    Make();
    ReadyOnTheHead(Word(1, 0));
    const GmDollInfo info = Info();
    const float body = info.extent[1] - info.extent[2];
    ASSERT_GT(body, 0.0f) << "the cylinder's top stands above its bottom";
    const float shown = 2 * 110 * tanf(info.fovTarget / 2);
    EXPECT_LT(shown, body / 3) << "fov " << info.fovTarget << " over a body of " << body;
    EXPECT_LT(info.cameraTarget.z, -info.extent[1] * 0.8f) << "the point is in the head";
}

TEST_F(GmDollTest, OpacityHalfIsAlpha127ForTheModelAndHalfForTheBackground) {
    Make(DOLL_STYLE_BACKGROUND);
    SendValue(DOLL_MSG_SET_APPEARANCE, Word(1, 0));
    const float half = 0.5f;
    Send(DOLL_MSG_SET_OPACITY, &half);
    EXPECT_EQ(127u, Info().modelAlpha);
    EXPECT_EQ(0.5f, Info().backgroundOpacity);
    // The background colour: snapped, or followed.
    const GmDollBackgroundColor snap = { 0xFF204080, 1 };
    Send(DOLL_MSG_SET_BACKGROUND_COLOR, &snap);
    EXPECT_EQ(0x80, (int)Info().backgroundColor[0]);
    const GmDollBackgroundColor glide = { 0xFF000000, 0 };
    Send(DOLL_MSG_SET_BACKGROUND_COLOR, &glide);
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_GT(Info().backgroundColor[0], 0.0f);
    EXPECT_LT(Info().backgroundColor[0], 120.0f);
}

TEST_F(GmDollTest, ACompositeWithoutAModelLeavesTheDollEmptyAndLogged) {
    Make();
    CLogLines log;
    HComposite broken = CompositeMakeHandle(new CICompositeMonster, false);
    Send(DOLL_MSG_SET_COMPOSITE, &broken);
    const GmDollEquipment hand = { 0, 0, 0 };
    Send(DOLL_MSG_SET_EQUIPMENT, &hand);
    Step();
    const GmDollInfo info = Info();
    EXPECT_TRUE(info.givenComposite);
    EXPECT_FALSE(info.model);
    EXPECT_EQ(0u, info.renders);
    EXPECT_TRUE(log.Saw(L"has no model"));
    HandleClose((HHandle)broken);
}

} // namespace gmdolltest
