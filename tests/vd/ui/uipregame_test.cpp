// The pre-game frame over the recording driver: what its creation sets up, the road
// from login through character select, the choice page and creation back to login with
// the camera each screen asks for, the mouse within its limits, the notifications
// passed to the Game frame, and the dressing of characters whose files come late.
#include "uitest.h"
#include "support/compositefiles.h"
#include <cstring>
#include <vector>
#include "base/rtl/file.h"
#include "engine/frame/frameservice.h"
#include "vd/composite/composite.h"
#include "vd/composite/cpslocal.h"
#include "vd/const/constchar.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/account/actlogin.h"
#include "vd/ui/char/uichselect.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uipregame.h"
#include "vd/ui/uipregamecamera.h"

using namespace uitest;

namespace {

float FromBits (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Global messages the pre-game broadcasts.
unsigned s_charSelectShown, s_pregameShown, s_leaves;
UiMsgLeaveGame s_leave;

uint32_t Listener (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_CHAR_SELECT_SHOWN: ++s_charSelectShown; return 0;
        case UI_MSG_PREGAME_SHOWN:     ++s_pregameShown; return 0;
        case UI_MSG_LEAVE_GAME:
            ++s_leaves;
            if (data)
                s_leave = *(const UiMsgLeaveGame *)data;
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// A parent of the test's own records what the pre-game raises.
struct PregameRaised {
    uint32_t  id;
    uintptr_t value1, value2;
};
std::vector<PregameRaised> s_pregameRaised;
NetCliCharacterInfo s_lastPlayed;       // the record of the last play

uint32_t Parent (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        // The pre-game's own notifications, not the frame layer's.
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == UI_PREGAME_NOTIFY_PLAY && notify.value1)
            s_lastPlayed = *(const NetCliCharacterInfo *)notify.value1;
        if (notify.notifyId >= FRAME_NOTIFY_EX)
            s_pregameRaised.push_back({ notify.notifyId, notify.value1, notify.value2 });
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A stored summary (version 6: u16 version, map, location, u32 appearance at 8, the bit
// word at 28 with the chapter in bits 0-3, u8 n at 32, items of 5 bytes from 37) with the
// given item parts.
NetCliCharacterInfo Character (const wchar_t name[], std::vector<uint16_t> parts = {}, uint8_t chapter = 0) {
    NetCliCharacterInfo character = {};
    wcsncpy(character.name, name, NET_NAME_CHARS);
    uint8_t * s = character.summary;
    s[0] = 6;
    const uint32_t appearance = 3u << 4;        // not a race past 2: the appearance applies
    memcpy(s + 8, &appearance, 4);
    s[28] = chapter;
    s[32] = (uint8_t)parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        s[37 + i * 5] = (uint8_t)parts[i];
        s[38 + i * 5] = (uint8_t)(parts[i] >> 8);
    }
    character.summaryBytes = 37 + 5 * (uint32_t)parts.size();
    return character;
}

// Held-button bits of buttons 1 and 2: button 2 turns the camera, button 1 zooms.
const uint32_t HELD_1 = 0x02, HELD_2 = 0x04;

class UiPregameTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_charSelectShown = s_pregameShown = s_leaves = 0;
        s_leave = { 7, 7 };
        s_pregameRaised.clear();
        m_listener = FrameCreate(Root(), 0, 941, Listener, nullptr, nullptr);
        for (uint32_t msg : { UI_MSG_CHAR_SELECT_SHOWN, UI_MSG_PREGAME_SHOWN, UI_MSG_LEAVE_GAME })
            FrameSubscribeMsg(m_listener, msg);
    }
    void TearDown () override {
        UiTest::TearDown();
    }

    // The Game frame's pre-game makes way for one under a parent of the test's own.
    FrameId CreateOwn (void * param) {
        FrameDestroy(Child(UI_GAME_CHILD_PREGAME));
        m_parent = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 942, Parent, nullptr, nullptr);
        m_pregame = FrameCreate(m_parent, 0x80, UI_GAME_CHILD_PREGAME, UiPregameProc, param, nullptr);
        Turn();
        // Character select stands the account's slots (two empty ones here): the cases
        // start from an empty scene.
        if (const FrameId select = FrameGetChild(m_pregame, UI_PREGAME_CHILD_CHAR_SELECT))
            FrameNotifyParent(select, UI_PREGAME_SELECT_CLEAR, 0, 0);
        return m_pregame;
    }
    UiPregameSceneInfo Info () const {
        UiPregameSceneInfo info = {};
        EXPECT_TRUE(UiPregameGetSceneInfo(&info));
        return info;
    }
    const UiPregameCamera & Camera () const { return *Info().camera; }
    uint32_t Screen (FrameId pregame) const {
        uint32_t state = 99;
        FrameSendMsg(pregame, UI_PREGAME_MSG_GET_SCREEN, nullptr, &state);
        return state;
    }
    static void NotifyFrom (FrameId child, uint32_t id, uintptr_t value = 0) {
        ASSERT_TRUE(child);
        FrameNotifyParent(child, id, value, 0);
    }
    void AddSlot (FrameId pregame, const NetCliCharacterInfo * character, CUiCharModel * model) {
        UiPregameSlotAdd add = { character, model };
        NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT), UI_PREGAME_SELECT_ADD_SLOT, (uintptr_t)&add);
    }
    // Mouse messages straight to the frame's procedure, as the mouse layer sends them
    // while relative mode runs.
    void Mouse (FrameId pregame, uint32_t msg, uint32_t button, uint32_t state, float x, float y) {
        FrameMouseMsg mouse = {};
        mouse.button = button;
        mouse.buttonState = state;
        mouse.x = x;
        mouse.y = y;
        FrameMsgHdr hdr = {};
        hdr.frameId = pregame;
        hdr.msgId = msg;
        UiPregameProc(hdr, &mouse, nullptr);
    }

    FrameId m_listener = 0;
    FrameId m_parent = 0;
    FrameId m_pregame = 0;
};

TEST_F(UiPregameTest, CreationSetsUpTheSceneAndANullParamOpensCharacterSelect) {
    m_driver->Clear();
    const FrameId pregame = CreateOwn(nullptr);
    EXPECT_EQ(1u, s_charSelectShown);
    EXPECT_EQ(0u, s_pregameShown);
    EXPECT_FALSE(FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN)) << "no login screen";
    EXPECT_TRUE(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT));
    const FrameId status = FrameGetChild(pregame, UI_PREGAME_CHILD_DNSTAT);
    ASSERT_TRUE(status);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, Screen(pregame));
    EXPECT_TRUE(FrameTestStyles(pregame, FRAME_STYLE_NORMALIZED_MOUSE)) << "mouse positions run -1..1";

    const UiPregameCamera & camera = Camera();
    EXPECT_EQ(UI_PREGAME_CAMERA_SELECT, camera.mode);
    EXPECT_EQ(FromBits(0x3C9BB20D), camera.pitch.target);
    EXPECT_EQ(100.0f, camera.distance.target);
    EXPECT_EQ(1.3089970f, camera.fov.target);
    EXPECT_EQ(0.0f, camera.yaw.target);
    EXPECT_EQ(UINT32_MAX, Info().shownSlot);

    // Fog and haze reach the driver.
    bool fog = false, haze = false;
    for (const ddirec::Record & record : m_driver->Records()) {
        if (record.command == DDI_CMD_FOG) {
            const DdiCmdFog cmd = record.As<DdiCmdFog>();
            fog |= cmd.color == 0xFF111523 && cmd.start == 1190 && cmd.end == 13503;
        }
        if (record.command == DDI_CMD_HAZE) {
            const DdiCmdHaze cmd = record.As<DdiCmdHaze>();
            haze |= cmd.start == 4999 && cmd.end == 5000;
        }
    }
    EXPECT_TRUE(fog);
    EXPECT_TRUE(haze);

    // A travel abandoned: the pre-game asks for no leave, and ignores the answer.
    Broadcast(UI_MSG_TRAVEL_ABANDONED);
    EXPECT_EQ(1u, s_leaves);
    EXPECT_EQ(0u, s_leave.leave);
    EXPECT_EQ(0u, s_leave.toCharSelect);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, Screen(pregame));
    FrameDestroy(pregame);
    UiPregameSceneInfo gone;
    EXPECT_FALSE(UiPregameGetSceneInfo(&gone));
}

TEST_F(UiPregameTest, LoginSelectChoiceCreationChoiceSelectLogin) {
    const wchar_t address[] = L"player@realm.example";
    const FrameId pregame = CreateOwn((void *)address);
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, Screen(pregame));
    EXPECT_EQ(UI_PREGAME_CAMERA_LOGIN, Camera().mode);
    EXPECT_EQ(0u, s_charSelectShown);

    // The login screen's success: the record goes up as (record, 0).
    NetCliLoginResult record = {};
    const NetCliLoginResult * recordPtr = &record;
    NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN), ACTFRLOGIN_NOTIFY_DONE, (uintptr_t)&recordPtr);
    ASSERT_EQ(1u, s_pregameRaised.size());
    EXPECT_EQ(UI_PREGAME_NOTIFY_ACCOUNT_DATA, s_pregameRaised[0].id);
    EXPECT_EQ((uintptr_t)&record, s_pregameRaised[0].value1);
    EXPECT_EQ(0u, s_pregameRaised[0].value2);

    FrameSendMsg(pregame, UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    EXPECT_EQ(1u, s_charSelectShown);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, Screen(pregame));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN))) << "fading out";
    EXPECT_EQ(UI_PREGAME_CAMERA_SELECT, Camera().mode);
    EXPECT_EQ(FromBits(0x3C9BB20D), Camera().pitch.target);

    // Two characters and an empty slot in place of the screen's own; character select
    // shows the second. The test keeps a reference of its own to see the scene's come
    // and go.
    NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT), UI_PREGAME_SELECT_CLEAR);
    const unsigned openBefore = CompositeAllList().Count();
    NetCliCharacterInfo aria = Character(L"Aria"), brand = Character(L"Brand");
    CUiCharModel * models[2] = { new CUiCharModel(), new CUiCharModel() };
    for (CUiCharModel * model : models)
        model->AddRef();
    AddSlot(pregame, &aria, models[0]);
    AddSlot(pregame, &brand, models[1]);
    AddSlot(pregame, nullptr, nullptr);
    EXPECT_EQ(3u, Info().slotCount);
    EXPECT_EQ(2, models[0]->RefCount()) << "the scene's reference";
    EXPECT_TRUE(models[0]->GetModel()) << "composed from the summary's appearance";
    EXPECT_EQ(openBefore + 2, CompositeAllList().Count());
    NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT), UI_PREGAME_SELECT_SHOW, (uintptr_t)L"Brand");
    EXPECT_EQ(1u, Info().shownSlot);
    NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT), UI_PREGAME_SELECT_SHOW, (uintptr_t)L"Nobody");
    EXPECT_EQ(UINT32_MAX, Info().shownSlot);

    // A new character in slot 1 (taken): the choice page, and the login view's targets.
    NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT), UI_PREGAME_SELECT_NEW_CHAR, 1);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_CREATE_PREPARE, Screen(pregame));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT)));
    EXPECT_EQ(UI_PREGAME_CAMERA_LOGIN, Camera().mode);
    EXPECT_EQ(0.0f, Camera().pitch.target);
    EXPECT_EQ(1u, Info().createSlot);

    // Creation takes the first slot without a model.
    FrameSendMsg(pregame, UI_PREGAME_MSG_BEGIN_CREATION, nullptr, nullptr);
    uint32_t creation = 99;
    FrameSendMsg(pregame, UI_PREGAME_MSG_GET_CREATION, nullptr, &creation);
    EXPECT_EQ(2u, creation);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(pregame, UI_PREGAME_CHILD_CHOICE)));
    ASSERT_TRUE(CUiCharModel::GetControlled()) << "the creation character";
    EXPECT_FALSE(CUiCharModel::GetControlled()->GetModel()) << "no appearance yet";
    float height = -1;
    FrameSendMsg(pregame, UI_PREGAME_MSG_CREATION_HEIGHT, nullptr, &height);
    EXPECT_EQ(0.0f, height) << "a zero height span";
    FrameSendMsg(pregame, UI_PREGAME_MSG_CAMERA_MODE, (void *)1, nullptr);
    EXPECT_EQ(FromBits(0x42F00001), Camera().distance.target);
    EXPECT_EQ(FromBits(0x3C9BB20D), Camera().pitch.target);
    // Framed as a 70-unit character: the look point no higher than its top.
    EXPECT_EQ(0.0f, Camera().offset.target.x);
    EXPECT_GT(Camera().offset.target.y, 0.0f);
    EXPECT_LE(Camera().offset.target.y, 70.0f);
    FrameSendMsg(pregame, UI_PREGAME_MSG_CAMERA_MODE, (void *)2, nullptr);
    EXPECT_EQ(85.0f, Camera().distance.target);
    EXPECT_EQ(0.8726647f, Camera().fov.target);
    // A part before the appearance has no composite to dress.
    const UiPregamePart part = { 5, 2 };
    FrameSendMsg(pregame, UI_PREGAME_MSG_SET_PART, (void *)&part, nullptr);
    CUiCharModel * created = nullptr;
    const wchar_t * name = nullptr;
    ASSERT_TRUE(UiPregameGetSlot(2, &created, &name));
    ASSERT_TRUE(created);
    EXPECT_EQ(0u, created->GetEquipment(2));
    FrameSendMsg(pregame, UI_PREGAME_MSG_APPEARANCE, (void *)(uintptr_t)0x30, nullptr);
    FrameSendMsg(pregame, UI_PREGAME_MSG_SET_PART, (void *)&part, nullptr);
    EXPECT_EQ(5u, created->GetEquipment(2));
    EXPECT_EQ(created, CUiCharModel::GetControlled());
    EXPECT_TRUE(CompositeIsControlledPlayer(created->GetComposite())) << "a composite built later follows";

    // Creation left: back to the choice page, the creation model gone.
    FrameSendMsg(pregame, UI_PREGAME_MSG_CREATION_LEFT, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(pregame, UI_PREGAME_CHILD_CHOICE)));
    FrameSendMsg(pregame, UI_PREGAME_MSG_GET_CREATION, nullptr, &creation);
    EXPECT_EQ(UINT32_MAX, creation);
    EXPECT_FALSE(CUiCharModel::GetControlled()) << "destroyed with the slot";
    EXPECT_TRUE(CompositeIsControlledPlayer(nullptr));
    EXPECT_EQ(openBefore + 2, CompositeAllList().Count());

    // The choice page's back: character select again, camera as it opened.
    NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_CHOICE), UI_PREGAME_CHOICE_BACK);
    Turn();
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, Screen(pregame));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT)));
    EXPECT_EQ(UI_PREGAME_CAMERA_SELECT, Camera().mode);
    EXPECT_EQ(FromBits(0x3C9BB20D), Camera().pitch.target) << "from the login view";

    // Character select leads back to login: slots and models released.
    NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT), UI_PREGAME_SELECT_TO_LOGIN);
    EXPECT_EQ(1u, s_pregameShown);
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, Screen(pregame));
    EXPECT_EQ(UI_PREGAME_CAMERA_LOGIN, Camera().mode);
    EXPECT_EQ(0u, Info().slotCount);
    EXPECT_EQ(1, models[0]->RefCount());
    EXPECT_EQ(1, models[1]->RefCount());
    for (CUiCharModel * model : models)
        model->Release();
    EXPECT_EQ(openBefore, CompositeAllList().Count());
}

TEST_F(UiPregameTest, NotificationsOfTheScreensReachTheGameFrameAsTabled) {
    const FrameId pregame = CreateOwn(nullptr);
    const FrameId select = FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT);
    static const struct {
        uint32_t child, id;
        uintptr_t value;
        uint32_t raised;
        uintptr_t raisedValue;
    } cases[] = {
        { UI_PREGAME_CHILD_CHAR_SELECT, UI_PREGAME_SELECT_ACCOUNT_EDIT, 5, UI_PREGAME_NOTIFY_ACCOUNT_EDIT, 0 },
        { UI_PREGAME_CHILD_CHAR_SELECT, UI_PREGAME_SELECT_STORE, 0x100, UI_PREGAME_NOTIFY_STORE, 0x100 },
        { UI_PREGAME_CHILD_CHAR_SELECT, UI_PREGAME_SELECT_ADDRESS, 0x300, UI_PREGAME_NOTIFY_ADDRESS, 0x300 },
    };
    for (const auto & c : cases) {
        s_pregameRaised.clear();
        NotifyFrom(FrameGetChild(pregame, c.child), c.id, c.value);
        ASSERT_EQ(1u, s_pregameRaised.size()) << c.id;
        EXPECT_EQ(c.raised, s_pregameRaised[0].id);
        EXPECT_EQ(c.raisedValue, s_pregameRaised[0].value1);
        EXPECT_EQ(0u, s_pregameRaised[0].value2);
    }

    // Character select's play request goes on as the character's record.
    UiCharSelectPlay play = {};
    play.characterId[0] = 9;
    wcscpy(play.name, L"Aria");
    play.summaryBytes = 2;
    play.summary[1] = 6;
    s_lastPlayed = NetCliCharacterInfo {};
    s_pregameRaised.clear();
    NotifyFrom(select, UI_PREGAME_SELECT_PLAY, (uintptr_t)&play);
    ASSERT_EQ(1u, s_pregameRaised.size());
    EXPECT_EQ(UI_PREGAME_NOTIFY_PLAY, s_pregameRaised[0].id);
    EXPECT_STREQ(L"Aria", s_lastPlayed.name);
    EXPECT_EQ(9u, s_lastPlayed.characterId[0]);
    EXPECT_EQ(2u, s_lastPlayed.summaryBytes);
    EXPECT_EQ(6u, s_lastPlayed.summary[1]);
    EXPECT_EQ(0u, s_lastPlayed.state);

    // Removing a slot by name leaves it empty in place; a rename cuts to 20 characters.
    NetCliCharacterInfo a = Character(L"Aria"), b = Character(L"Brand"), c = Character(L"Cael");
    AddSlot(pregame, &a, new CUiCharModel());
    AddSlot(pregame, &b, new CUiCharModel());
    AddSlot(pregame, &c, new CUiCharModel());
    NotifyFrom(select, UI_PREGAME_SELECT_SHOW, (uintptr_t)L"Brand");
    NotifyFrom(select, UI_PREGAME_SELECT_REMOVE, (uintptr_t)L"Brand");
    CUiCharModel * model = nullptr;
    const wchar_t * name = nullptr;
    ASSERT_TRUE(UiPregameGetSlot(1, &model, &name));
    EXPECT_FALSE(model);
    EXPECT_STREQ(L"", name);
    EXPECT_EQ(UINT32_MAX, Info().shownSlot);
    ASSERT_TRUE(UiPregameGetSlot(2, &model, &name));
    EXPECT_STREQ(L"Cael", name) << "later slots keep their indexes";
    UiPregameRename rename = {};
    wcscpy(rename.oldName, L"Cael");
    wcsncpy(rename.newName, L"Caelestine of the Long Name", UI_PREGAME_NAME_CHARS);
    NotifyFrom(select, UI_PREGAME_SELECT_RENAME, (uintptr_t)&rename);
    ASSERT_TRUE(UiPregameGetSlot(2, &model, &name));
    EXPECT_EQ(19u, wcslen(name));
    NotifyFrom(select, UI_PREGAME_SELECT_CLEAR);
    EXPECT_EQ(0u, Info().slotCount);

    // The choice page asks for creation; a leave from it returns to login.
    NotifyFrom(select, UI_PREGAME_SELECT_ADD_SLOT, 0);
    NotifyFrom(select, UI_PREGAME_SELECT_NEW_CHAR, 0);
    s_pregameRaised.clear();
    NotifyFrom(FrameGetChild(pregame, UI_PREGAME_CHILD_CHOICE), UI_PREGAME_CHOICE_CREATE, 0x400);
    ASSERT_EQ(1u, s_pregameRaised.size());
    EXPECT_EQ(UI_PREGAME_NOTIFY_CREATE, s_pregameRaised[0].id);
    UiMsgLeaveGame leave = { 1, 0 };
    Broadcast(UI_MSG_LEAVE_GAME, &leave);
    Turn();
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, Screen(pregame));
    EXPECT_FALSE(FrameGetChild(pregame, UI_PREGAME_CHILD_CHOICE));
    EXPECT_EQ(1u, s_pregameShown);
}

TEST_F(UiPregameTest, HidingTheScreenPutsTheShownSlotAsideAndTheCreationCharacterTakesTheMessages) {
    const FrameId pregame = CreateOwn(nullptr);
    const FrameId select = FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT);
    NetCliCharacterInfo aria = Character(L"Aria"), brand = Character(L"Brand");
    AddSlot(pregame, &aria, new CUiCharModel());
    AddSlot(pregame, &brand, new CUiCharModel());
    AddSlot(pregame, nullptr, nullptr);
    NotifyFrom(select, UI_PREGAME_SELECT_SHOW, (uintptr_t)L"Brand");
    ASSERT_EQ(1u, Info().shownSlot);
    // A server's name that fills its record with no terminator is cut to 19 characters.
    NetCliCharacterInfo full = Character(L"Abcdefghijklmnopqrstuvwxyz");
    AddSlot(pregame, &full, new CUiCharModel());
    CUiCharModel * model = nullptr;
    const wchar_t * slotName = nullptr;
    ASSERT_TRUE(UiPregameGetSlot(3, &model, &slotName));
    EXPECT_STREQ(L"Abcdefghijklmnopqrs", slotName);

    // Message 83 hides character select with its character and brings both back.
    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, (void *)0, nullptr);
    EXPECT_FALSE(FrameIsShown(select));
    EXPECT_EQ(UINT32_MAX, Info().shownSlot);
    Turn();
    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, (void *)1, nullptr);
    EXPECT_TRUE(FrameIsShown(select));
    EXPECT_EQ(1u, Info().shownSlot);

    // On the choice page the page itself hides; the shown slot is not its business.
    NotifyFrom(select, UI_PREGAME_SELECT_NEW_CHAR, 2);
    const FrameId choice = FrameGetChild(pregame, UI_PREGAME_CHILD_CHOICE);
    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, (void *)0, nullptr);
    EXPECT_FALSE(FrameIsShown(choice));
    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW, (void *)1, nullptr);
    EXPECT_TRUE(FrameIsShown(choice));
    EXPECT_FALSE(FrameIsShown(select));

    // The creation character: shown by message 76, dressed by 74 and 75; a character
    // not measured yet spans nothing on screen (73) and has no height (72).
    float extent[2] = { -1, -1 };
    FrameSendMsg(pregame, UI_PREGAME_MSG_CREATION_EXTENT, nullptr, extent);
    EXPECT_EQ(0.0f, extent[0]) << "no creation yet";
    EXPECT_EQ(0.0f, extent[1]);
    FrameSendMsg(pregame, UI_PREGAME_MSG_BEGIN_CREATION, nullptr, nullptr);
    ASSERT_EQ(2u, Info().charCreation);
    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW_CREATION, (void *)1, nullptr);
    EXPECT_EQ(2u, Info().shownSlot);
    Turn();
    FrameSendMsg(pregame, UI_PREGAME_MSG_APPEARANCE, (void *)(uintptr_t)0x1234, nullptr);
    CUiCharModel * created = nullptr;
    const wchar_t * name = nullptr;
    ASSERT_TRUE(UiPregameGetSlot(2, &created, &name));
    ASSERT_TRUE(created);
    EXPECT_EQ(0x1234u, created->GetAppearance());
    EXPECT_EQ(0x1234u, dynamic_cast<CICompositePlayer *>(CompositeFromHandle(created->GetComposite()))->m_appearance);
    extent[0] = extent[1] = -1;
    FrameSendMsg(pregame, UI_PREGAME_MSG_CREATION_EXTENT, nullptr, extent);
    EXPECT_EQ(0.0f, extent[0]);
    EXPECT_EQ(0.0f, extent[1]);
    FrameSendMsg(pregame, UI_PREGAME_MSG_SHOW_CREATION, (void *)0, nullptr);
    EXPECT_EQ(UINT32_MAX, Info().shownSlot);
}

TEST_F(UiPregameTest, TheMouseTurnsAndZoomsWithinLimitsAndTheLoginViewOrbits) {
    const FrameId pregame = CreateOwn((void *)L"player@realm.example");
    // The login view orbits at 0.01 rad a second; the mouse does nothing to it.
    const float yaw = Camera().yaw.value;
    Mouse(pregame, FRAME_MSG_MOUSE_RELATIVE, 0, HELD_2, 500, 500);
    Mouse(pregame, FRAME_MSG_WHEEL, (uint32_t)-1200, 0, 0, 0);
    EXPECT_EQ(100.0f, Camera().distance.value);
    EXPECT_EQ(0.0f, Camera().pitch.value);
    for (int i = 0; i < 10; ++i)
        Turn(100);
    EXPECT_GT(Camera().yaw.value, yaw);
    EXPECT_LE(Camera().yaw.value - yaw, 0.0101f) << "at most a second has passed";
    EXPECT_EQ(Camera().yaw.value, Camera().yaw.target);

    // Character select: turns and zooms, clamped.
    FrameSendMsg(pregame, UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    Mouse(pregame, FRAME_MSG_MOUSE_RELATIVE, 0, HELD_2, 0, -100000);
    EXPECT_EQ(0.9424779f, Camera().pitch.value);
    Mouse(pregame, FRAME_MSG_MOUSE_RELATIVE, 0, HELD_2, 0, 100000);
    EXPECT_EQ(-0.24504423f, Camera().pitch.value);
    Mouse(pregame, FRAME_MSG_MOUSE_RELATIVE, 0, HELD_1, 0, -10);
    EXPECT_EQ(250.0f, Camera().distance.value);
    Mouse(pregame, FRAME_MSG_WHEEL, 120 * 100, 0, 0, 0);
    EXPECT_EQ(85.0f, Camera().distance.value);
    EXPECT_EQ(85.0f, Camera().distance.target);
    Mouse(pregame, FRAME_MSG_WHEEL, (uint32_t)-120, 0, 0, 0);
    EXPECT_EQ(98.75f, Camera().distance.value);
    // While both buttons are held the drag turns; the middle button alone zooms.
    Mouse(pregame, FRAME_MSG_MOUSE_RELATIVE, 0, HELD_1 | HELD_2, 0, 0.01f);
    EXPECT_EQ(98.75f, Camera().distance.value);
}

TEST_F(UiPregameTest, CharactersWaitingForFilesWearTheStarterOutfitUntilTheyArrive) {
    const FrameId pregame = CreateOwn(nullptr);
    // The composite writer's pre-game items: 11's file is in the archive, 12's is not yet.
    const uint32_t present = 122679, missing = 4000001;   // art of the test archive, and none
    ASSERT_TRUE(FileExists(nullptr, present, 0));
    compositefiles::CLoadedVariant composites("pregame");

    NetCliCharacterInfo ready = Character(L"Ready", { 11 }), late = Character(L"Late", { 11, 12 }, 2);
    // Chapter 2's starter item of type 0 for profession 0, which the late one wears.
    const uint32_t starter = 77;
    ConstItemStandInSetStarterItem(2, 0, 0, starter, 3);
    CUiCharModel * readyModel = new CUiCharModel(), * lateModel = new CUiCharModel();
    AddSlot(pregame, &ready, readyModel);
    EXPECT_EQ(0u, Info().deferredCount) << "dressed at once";
    // Items by the component they fill: 11 the chest (3), 12 the helm (2), 77 the legs (6).
    const auto on = [] (CUiCharModel * model, uint32_t component) {
        return dynamic_cast<CICompositePlayer *>(CompositeFromHandle(model->GetComposite()))
            ->m_componentItem[component].m_id;
    };
    EXPECT_EQ(11u, on(readyModel, 3));
    EXPECT_EQ(0u, on(readyModel, 2));

    AddSlot(pregame, &late, lateModel);
    EXPECT_EQ(1u, Info().deferredCount);
    ConstItemStandInResetStarterItems();
    EXPECT_EQ(starter, on(lateModel, 6)) << "the summary's chapter's starter outfit";
    EXPECT_EQ(0u, on(lateModel, 3));
    // Colour 14 is no creation dye: a random one of them replaces it (tint 3).
    const CICompositeColor * colour = dynamic_cast<CICompositePlayer *>(CompositeFromHandle(
        lateModel->GetComposite()))->m_componentItem[6].m_armourColor;
    ASSERT_TRUE(colour);
    bool creationDye = false;
    for (unsigned i = 0; ConstItemGetDyeChoice(i); ++i) {
        float shift[5];
        ConstItemColorUnpack(ConstItemGetDyeChoice(i), CONST_ITEM_COLOR_DYED, 3, shift);
        creationDye = creationDye || !memcmp(shift, colour->m_values, sizeof(shift));
    }
    EXPECT_TRUE(creationDye);
    Turn(1100);
    Turn();
    EXPECT_EQ(1u, Info().deferredCount) << "still missing";

    // The file arrives: the next check dresses the character.
    const uint8_t arrived[4] = { 1, 2, 3, 4 };
    HFile file = FileOpenById(missing, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileWrite(file, arrived, sizeof(arrived)));
    EXPECT_TRUE(FileWaitWrites(file));
    FileClose(file);
    Turn(1100);
    Turn();
    EXPECT_EQ(0u, Info().deferredCount);
    EXPECT_EQ(0u, on(lateModel, 6)) << "the outfit taken off";
    EXPECT_EQ(11u, on(lateModel, 3)) << "the summary's items on";
    EXPECT_EQ(12u, on(lateModel, 2));

    // An unreadable summary keeps the slot and its model.
    NetCliCharacterInfo broken = Character(L"Broken");
    broken.summaryBytes = 7;
    CUiCharModel * brokenModel = new CUiCharModel();
    AddSlot(pregame, &broken, brokenModel);
    CUiCharModel * model = nullptr;
    const wchar_t * name = nullptr;
    ASSERT_TRUE(UiPregameGetSlot(2, &model, &name));
    EXPECT_EQ(brokenModel, model);
    for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component)
        EXPECT_EQ(0u, on(brokenModel, component)) << "nothing to wait for";
    EXPECT_EQ(0u, Info().deferredCount);
}

} // namespace
