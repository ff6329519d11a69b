// Character creation against the realm: the game server opens creation on its creation
// map (399, answered with 144), the wizard's profession and dyes come back as the
// agent's professions and dressed, dyed items, the request is answered with the created
// character (397) or a refused name (400), and the login server confirms it (result
// 35) before the parent hears notification 8 with the record. SlotOrder gets the new
// character's slot byte at its name's place, and stays as it was after a refusal and a
// cancel. Bad answers are logged and leave the wizard usable.
#include "vd/ui/uitest.h"
#include <cstring>
#include <string>
#include <vector>
#include "base/os/win32/exe/exeaddr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/game/charcreate/charcreatepages.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uinamecreator.h"
#include "vd/ui/uipregame.h"

using namespace uitest;

namespace {

const uint32_t SCENE_SLOT = 5;              // the slot the scene names: byte 6

struct Heard {
    std::vector<uint32_t> notifications;
    CharCreateRecord      record = {};
    unsigned              ready = 0;        // 0x10000093 broadcasts
    std::vector<uint32_t> presets;          // camera presets the scene was sent
    std::wstring          name;             // what the name page answers
};
Heard s_heard;

// The creation frame's parent and the scene frame in one: notifications, the slot (77)
// and the camera presets (81).
uint32_t Owner (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode != UI_GAME_CHILD_CHAR_CREATE || notify.notifyId < FRAME_NOTIFY_EX)
                break;
            s_heard.notifications.push_back(notify.notifyId);
            if (notify.notifyId == CHAR_CREATE_NOTIFY_CREATED && notify.value1)
                s_heard.record = *(const CharCreateRecord *)notify.value1;
            return 0;
        }
        case UI_PREGAME_MSG_GET_CREATION:
            *(uint32_t *)result = SCENE_SLOT;
            return 0;
        case UI_PREGAME_MSG_CAMERA_MODE:
            s_heard.presets.push_back((uint32_t)(uintptr_t)data);
            return 0;
        case UI_MSG_CHAR_CREATE_READY:
            ++s_heard.ready;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// On top of the name page: the name the test typed.
uint32_t NameSpy (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == CHARCREATE_NAME_MSG_GET_NAME && result) {
        const unsigned chars = (unsigned)(uintptr_t)data;
        wcsncpy((wchar_t *)result, s_heard.name.c_str(), chars);
        ((wchar_t *)result)[chars - 1] = 0;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The name entry holds the spied name valid: placed by its form, the name page asks its
// entry again as it lays out and as the focus comes back from a dialog.
uint32_t ValidNameSpy (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_NAME_CREATOR_MSG_IS_VALID && result) {
        *(uint32_t *)result = 1;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

std::vector<uint8_t> StoredOrder () {
    std::vector<uint8_t> bytes;
    const wchar_t * text = PrefGetString(PREF_STRING_SLOT_ORDER);
    for (unsigned i = 0; text && text[i]; ++i) {
        bytes.push_back((uint8_t)(text[i] & 0xFF));
        if (!(text[i] >> 8))
            break;
        bytes.push_back((uint8_t)(text[i] >> 8));
    }
    return bytes;
}

void StoreOrder (const std::vector<uint8_t> & bytes) {
    std::wstring text;
    for (size_t i = 0; i < bytes.size(); i += 2)
        text += (wchar_t)(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0));
    PrefSetString(PREF_STRING_SLOT_ORDER, text.c_str());
}

class CharCreateRealmTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_heard = Heard();
        ASSERT_EQ("", Realm("auth reset"));
        ASSERT_EQ("", Realm("game reset"));
        ASSERT_TRUE(StartRealmNet(L"ccr")) << "the login server is current";
        NetCliLogout();
        NetCliLogin(SELECT_ACCOUNT, PASSWORD, nullptr, L"");
        NetCliCharacterInfo record;
        ASSERT_TRUE(UntilPosted([&record] { return NetCliGetCharacter(3, &record) && !NetCliIsAccountDataPending(); }));
        m_owner = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 942, Owner, nullptr, nullptr);
        FrameSubscribeMsg(m_owner, UI_MSG_CHAR_CREATE_READY);
        // The creation map's game server, asked of the login server, opens creation once
        // the key is agreed.
        MissionCliPrepareCreation(nullptr);
        ASSERT_TRUE(UntilPosted([] { return s_heard.ready > 0; })) << "399 from the creation map";
    }
    void TearDown () override {
        if (m_owner)
            FrameDestroy(m_owner);
        UiTest::TearDown();
        Realm("auth reset");
        Realm("game reset");
    }

    // The wizard as the Game frame makes it, taken to a named character on the realm's
    // answers; its context.
    CharCreateContext * Open () {
        const CharCreateParam param = { 0, m_owner };
        m_create = FrameCreate(m_owner, 0, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc, (void *)&param, nullptr);
        CharCreateContext * context = nullptr;
        FrameSendMsg(m_create, CHAR_CREATE_MSG_CONTEXT, nullptr, &context);
        EXPECT_TRUE(context);
        return context;
    }
    void Prepare (CharCreateContext * context, const wchar_t name[]) {
        context->SetChapter(1);
        EXPECT_TRUE(UntilPosted([context] {
            return !context->IsNetRequestPending() && context->GetPendingProfession() == CHAR_CREATE_PROFESSION_NONE;
        })) << "102 answered";
        EXPECT_EQ(1u, context->GetProfession());
        context->SetState(CREATE_STATE_NAME);
        const FrameId page = FrameGetChild(m_create, CHAR_CREATE_ROW_NAME);
        ASSERT_TRUE(page);
        if (!FrameHasClass(page, NameSpy))
            FrameAddClass(page, NameSpy, 0);
        const FrameId entry = FrameGetChild(page, CHARCREATE_NAME_CHILD_ENTRY);
        if (entry && !FrameHasClass(entry, ValidNameSpy))
            FrameAddClass(entry, ValidNameSpy, 0);
        s_heard.name = name;
        context->SetNameValid(true);
        EXPECT_TRUE(context->CanCreate());
        EXPECT_TRUE(FrameIsEnabled(Row(CHAR_CREATE_ROW_CREATE)));
    }
    FrameId Row (uint32_t row) const { return FrameGetChild(m_create, row); }
    void Press (uint32_t row) const { FrameNotifyParent(Row(row), CTLBTN_NOTIFY_CLICKED, 0, 0); }
    std::string GameCreate (const std::string & command) { return Realm("game create " + command); }

    FrameId      m_owner = 0;
    FrameId      m_create = 0;
};

TEST_F(CharCreateRealmTest, CreatedConfirmedAndHandedOnWithTheSlotInItsNamesPlace) {
    StoreOrder({ 1, 2, 3, 4 });             // Aldric, Brenna, Corvin, Dorran
    CharCreateContext * context = Open();
    ASSERT_TRUE(context);
    EXPECT_EQ(CREATE_STATE_CHAPTER, context->GetState());
    Prepare(context, L"Anwen");
    // The profession's starter items came dressed into the creation slots.
    EXPECT_NE(0u, context->GetSlotItem(0));
    EXPECT_EQ(std::string::npos, GameCreate("info").find("items=-"));
    Press(CHAR_CREATE_ROW_CREATE);
    EXPECT_FALSE(FrameIsEnabled(Row(CHAR_CREATE_ROW_CREATE)));
    // Written before the answer: after Aldric, before Brenna.
    EXPECT_EQ(std::vector<uint8_t>({ 1, SCENE_SLOT + 1, 2, 3, 4 }), StoredOrder());
    ASSERT_TRUE(UntilPosted([] { return !s_heard.notifications.empty(); })) << "created and confirmed";
    EXPECT_EQ(std::vector<uint32_t>({ CHAR_CREATE_NOTIFY_CREATED }), s_heard.notifications);
    EXPECT_EQ(std::wstring(L"Anwen"), s_heard.record.name);
    EXPECT_EQ(3u, s_heard.record.value);
    ASSERT_GT(s_heard.record.summaryBytes, 37u);
    MissionCliSummaryForm form;
    ASSERT_TRUE(MissionCliCharSummaryUnpack(s_heard.record.summaryBytes, s_heard.record.summary, &form, nullptr));
    EXPECT_EQ(context->GetAppearance(), form.appearance);
    EXPECT_STREQ(L"Anwen", PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME));
    EXPECT_TRUE(context->IsCreated());
    // The new character is on the account's list at the next login.
    NetCliLogout();
    NetCliLogin(SELECT_ACCOUNT, PASSWORD, nullptr, L"");
    NetCliCharacterInfo found;
    ASSERT_TRUE(UntilPosted([&found] { return NetCliGetCharacter(4, &found) && !NetCliIsAccountDataPending(); }));
    NetCliFindCharacter(L"Anwen", &found);
    EXPECT_STREQ(L"Anwen", found.name);
}

TEST_F(CharCreateRealmTest, SlotOrderTakesTheNewByteFirstOrLast) {
    static const struct Case { const wchar_t * name; std::vector<uint8_t> order; } s_cases[] = {
        { L"Aaron", { SCENE_SLOT + 1, 1, 2, 3, 4 } },
        { L"Zoltan", { 1, 2, 3, 4, SCENE_SLOT + 1 } },
    };
    for (const Case & c : s_cases) {
        StoreOrder({ 1, 2, 3, 4 });
        CharCreateInsertSlotOrder(PrefGetString(PREF_STRING_SLOT_ORDER), c.name, SCENE_SLOT);
        EXPECT_EQ(c.order, StoredOrder()) << std::string(c.name, c.name + wcslen(c.name));
    }
    // No earlier string: the single byte.
    StoreOrder({});
    CharCreateInsertSlotOrder(PrefGetString(PREF_STRING_SLOT_ORDER), L"Aaron", SCENE_SLOT);
    EXPECT_EQ(std::vector<uint8_t>({ SCENE_SLOT + 1 }), StoredOrder());
    // A scene that names no slot leaves the string.
    StoreOrder({ 1, 2 });
    CharCreateInsertSlotOrder(PrefGetString(PREF_STRING_SLOT_ORDER), L"Aaron", 0xFFFFFFFF);
    EXPECT_EQ(std::vector<uint8_t>({ 1, 2 }), StoredOrder());
    // A record whose first word is not 0 (deleted) has no place in the order: Bryn goes
    // between Aldric and Corvin.
    NetCliFindOrAddCharacter(L"Brenna")->state = 3600;
    StoreOrder({ 1, 3, 4 });
    CharCreateInsertSlotOrder(PrefGetString(PREF_STRING_SLOT_ORDER), L"Bryn", SCENE_SLOT);
    EXPECT_EQ(std::vector<uint8_t>({ 1, SCENE_SLOT + 1, 3, 4 }), StoredOrder());
}

// A reserved name asks whether to try again (104): the same request goes out again and
// the order string is built anew from what it held before the first request.
TEST_F(CharCreateRealmTest, ARefusedNameIsResentAfter104AndTheOrderStaysUntilCreated) {
    StoreOrder({ 1, 2, 3, 4 });
    CharCreateContext * context = Open();
    Prepare(context, L"Bryn");
    ASSERT_EQ("", GameCreate("refuse 104"));
    Press(CHAR_CREATE_ROW_CREATE);
    ASSERT_TRUE(UntilPosted([this] { return FrameGetChild(m_create, CHAR_CREATE_CHILD_NAME_ERROR) != 0; }));
    EXPECT_EQ(std::vector<uint8_t>({ 1, 2, 3, 4 }), StoredOrder()) << "unchanged after the refusal";
    EXPECT_TRUE(FrameIsEnabled(Row(CHAR_CREATE_ROW_CREATE)));
    FrameNotifyParent(FrameGetChild(m_create, CHAR_CREATE_CHILD_NAME_ERROR), 7, 0, 0);
    ASSERT_TRUE(UntilPosted([] { return !s_heard.notifications.empty(); }));
    EXPECT_EQ(CHAR_CREATE_NOTIFY_CREATED, s_heard.notifications[0]);
    EXPECT_EQ(std::wstring(L"Bryn"), s_heard.record.name);
    EXPECT_NE(std::string::npos, GameCreate("info").find("creates=2"));
    EXPECT_EQ(std::vector<uint8_t>({ 1, 2, SCENE_SLOT + 1, 3, 4 }), StoredOrder()) << "one byte, after Brenna";
}

TEST_F(CharCreateRealmTest, NameInUseThenCancelLeavesTheOrderAsItWas) {
    StoreOrder({ 4, 3, 2, 1 });
    CharCreateContext * context = Open();
    Prepare(context, L"Corvin");            // listed already: in use
    Press(CHAR_CREATE_ROW_CREATE);
    ASSERT_TRUE(UntilPosted([this] { return FrameGetChild(m_create, CHAR_CREATE_CHILD_NAME_ERROR) != 0; }));
    FrameNotifyParent(FrameGetChild(m_create, CHAR_CREATE_CHILD_NAME_ERROR), 6, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(Row(CHAR_CREATE_ROW_CREATE)));
    EXPECT_EQ(std::vector<uint8_t>({ 4, 3, 2, 1 }), StoredOrder());
    context->SetState(CREATE_STATE_CHAPTER);
    EXPECT_TRUE(FrameIsShown(Row(CHAR_CREATE_ROW_CANCEL)));
    EXPECT_FALSE(FrameIsShown(Row(CHAR_CREATE_ROW_PREV)));
    Press(CHAR_CREATE_ROW_CANCEL);
    EXPECT_EQ(std::vector<uint32_t>({ CHAR_CREATE_NOTIFY_CANCELLED }), s_heard.notifications);
    EXPECT_EQ(std::vector<uint8_t>({ 4, 3, 2, 1 }), StoredOrder());
    uint32_t cancelled = 0;
    FrameBroadcastMsg(UI_MSG_CREATION_KEEPS_CONN, nullptr, &cancelled);
    EXPECT_EQ(1u, cancelled);
}

// The longest name 397 carries (19 characters) is taken whole into the record.
TEST_F(CharCreateRealmTest, TheLongestNameIsHandedOnWhole) {
    CharCreateContext * context = Open();
    Prepare(context, L"Hale");
    ASSERT_EQ("", GameCreate("answer long"));
    Press(CHAR_CREATE_ROW_CREATE);
    ASSERT_TRUE(UntilPosted([] { return !s_heard.notifications.empty(); }));
    EXPECT_EQ(std::vector<uint32_t>({ CHAR_CREATE_NOTIFY_CREATED }), s_heard.notifications);
    EXPECT_EQ(std::wstring(L"HaleHaleHaleHaleHal"), s_heard.record.name);
    EXPECT_STREQ(L"HaleHaleHaleHaleHal", PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME));
}

// A request that is never answered (here: no game server to take it) leaves the order
// string as it was once the wizard goes.
TEST_F(CharCreateRealmTest, AnUnansweredRequestLeavesNoStrayByte) {
    StoreOrder({ 1, 2, 3, 4 });
    CharCreateContext * context = Open();
    Prepare(context, L"Cara");
    NetCliCloseGameServer();
    Press(CHAR_CREATE_ROW_CREATE);
    EXPECT_EQ(std::vector<uint8_t>({ 1, 2, SCENE_SLOT + 1, 3, 4 }), StoredOrder()) << "written before the answer";
    FrameDestroy(m_create);
    m_create = 0;
    EXPECT_EQ(std::vector<uint8_t>({ 1, 2, 3, 4 }), StoredOrder());
}

// Answers the client cannot take: logged, an error shown, the wizard usable again and
// the order string as it was; stray messages for other agents and unknown items change
// nothing.
TEST_F(CharCreateRealmTest, BadAnswersLeaveTheWizardUsable) {
    StoreOrder({ 1, 2, 3, 4 });
    CharCreateContext * context = Open();
    Prepare(context, L"Edda");
    const uint32_t profession = context->GetProfession();
    ASSERT_EQ("", GameCreate("stray"));
    static const char * const s_answers[] = { "answer big", "answer empty", "refuse 777" };
    for (const char * answer : s_answers) {
        UiDestroyChild(m_create, CHAR_CREATE_CHILD_NAME_ERROR);
        ASSERT_EQ("", GameCreate(answer));
        Press(CHAR_CREATE_ROW_CREATE);
        ASSERT_TRUE(UntilPosted([this] { return FrameGetChild(m_create, CHAR_CREATE_CHILD_NAME_ERROR) != 0; }))
            << answer;
        EXPECT_TRUE(FrameIsEnabled(Row(CHAR_CREATE_ROW_CREATE))) << answer;
        EXPECT_EQ(std::vector<uint8_t>({ 1, 2, 3, 4 }), StoredOrder()) << answer;
        EXPECT_FALSE(context->IsCreated()) << answer;
        EXPECT_TRUE(s_heard.notifications.empty()) << answer;
    }
    EXPECT_EQ(profession, context->GetProfession()) << "184 for another agent";
    // Still able to create.
    UiDestroyChild(m_create, CHAR_CREATE_CHILD_NAME_ERROR);
    Press(CHAR_CREATE_ROW_CREATE);
    ASSERT_TRUE(UntilPosted([] { return !s_heard.notifications.empty(); }));
    EXPECT_EQ(CHAR_CREATE_NOTIFY_CREATED, s_heard.notifications[0]);
}

// The login server's confirmation fails: result 1 hands back with 6 and no dialog; any
// other result shows the error, whose closing hands back with 6.
TEST_F(CharCreateRealmTest, AFailedConfirmationHandsBackWith6) {
    static const struct Case { const wchar_t * name; const char * reply; bool dialog; } s_cases[] = {
        { L"Fenna", "auth reply error 1", false },
        { L"Gwyn", "auth reply error 40", true },
    };
    for (const Case & c : s_cases) {
        const std::string label(c.reply);
        s_heard.notifications.clear();
        CharCreateContext * context = Open();
        Prepare(context, c.name);
        ASSERT_EQ("", Realm(c.reply));
        Press(CHAR_CREATE_ROW_CREATE);
        ASSERT_TRUE(UntilPosted([this, &c] {
            return !s_heard.notifications.empty() || (c.dialog && FrameGetChild(m_create, CHAR_CREATE_CHILD_ERROR));
        })) << label;
        EXPECT_TRUE(context->IsCreated()) << label;
        EXPECT_FALSE(FrameGetChild(m_create, CHAR_CREATE_CHILD_WAIT)) << label;
        uint32_t waiting = 1;
        FrameSendMsg(m_create, UI_MSG_MAP_LEFT_TAKEN, nullptr, &waiting);
        EXPECT_EQ(0u, waiting) << label;
        if (c.dialog) {
            EXPECT_TRUE(s_heard.notifications.empty()) << label;
            FrameNotifyParent(FrameGetChild(m_create, CHAR_CREATE_CHILD_ERROR), 6, 0, 0);
        }
        else {
            EXPECT_FALSE(FrameGetChild(m_create, CHAR_CREATE_CHILD_ERROR)) << label;
        }
        EXPECT_EQ(std::vector<uint32_t>({ CHAR_CREATE_NOTIFY_DONE }), s_heard.notifications) << label;
        ASSERT_EQ("", Realm("auth reply ok"));
        FrameDestroy(m_create);
        m_create = 0;
    }
}

TEST_F(CharCreateRealmTest, StatesShowTheirRowsAndTheBarMovesTheCamera) {
    CharCreateContext * context = Open();
    static const struct Case { uint32_t state; std::vector<uint32_t> shown, hidden; uint32_t preset; } s_cases[] = {
        { CREATE_STATE_CHAPTER, { CHAR_CREATE_ROW_CANCEL, CHAR_CREATE_ROW_NEXT, CHAR_CREATE_ROW_STATE },
          { CHAR_CREATE_ROW_PREV, CHAR_CREATE_ROW_CREATE, CHAR_CREATE_ROW_DOLL }, 0 },
        { CREATE_STATE_NAME, { CHAR_CREATE_ROW_PREV, CHAR_CREATE_ROW_CREATE, CHAR_CREATE_ROW_DOLL },
          { CHAR_CREATE_ROW_CANCEL, CHAR_CREATE_ROW_NEXT }, 3 },
        { CREATE_STATE_BODY, { CHAR_CREATE_ROW_PREV, CHAR_CREATE_ROW_NEXT, CHAR_CREATE_ROW_DOLL },
          { CHAR_CREATE_ROW_CREATE, CHAR_CREATE_ROW_NAME }, 1 },
        { CREATE_STATE_SEX, { CHAR_CREATE_ROW_PREV, CHAR_CREATE_ROW_NEXT }, { CHAR_CREATE_ROW_DOLL }, 3 },
    };
    for (const Case & c : s_cases) {
        context->SetState(c.state);
        for (uint32_t row : c.shown)
            EXPECT_TRUE(Row(row) && FrameIsShown(Row(row))) << "state " << c.state << " row " << row;
        for (uint32_t row : c.hidden)
            EXPECT_FALSE(Row(row) && FrameIsShown(Row(row))) << "state " << c.state << " row " << row;
        ASSERT_FALSE(s_heard.presets.empty());
        EXPECT_EQ(c.preset, s_heard.presets.back()) << "state " << c.state;
    }
    // The body scale page stands over the right half of the screen.
    context->SetState(CREATE_STATE_BODY);
    Turn();
    FramePointF at;
    FrameSizeF size, root;
    FrameGetRootSize(&root);
    FrameGetRects(Row(CHAR_CREATE_ROW_BODY_SCALE), &at, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(root.w / 2, at.x);
    EXPECT_FLOAT_EQ(0, at.y);
    EXPECT_FLOAT_EQ(root.w / 2, size.w);
    EXPECT_FLOAT_EQ(root.h, size.h);
    // Next and Back step one state; a page's notification 6 is Next.
    context->SetState(CREATE_STATE_PROFESSION);
    Press(CHAR_CREATE_ROW_NEXT);
    EXPECT_EQ(CREATE_STATE_SEX, context->GetState());
    Press(CHAR_CREATE_ROW_PREV);
    EXPECT_EQ(CREATE_STATE_PROFESSION, context->GetState());
}

// Clicking the bar's name step from state 0 jumps there; later visits to states 0-2 put
// the camera at preset 3.
TEST_F(CharCreateRealmTest, TheBarsNameStepJumpsFromTheFirstState) {
    CharCreateContext * context = Open();
    const FrameId bar = Row(CHAR_CREATE_ROW_STATE);
    const FrameId item = FrameGetChild(bar, CREATE_STATE_NAME);
    FrameSetRect(m_create, { 0, 0 }, { (float)WIDTH, (float)HEIGHT });
    FrameSetRect(bar, { 0, 0 }, { (float)WIDTH, 64 });      // as the form places it
    Turn();
    FrameSizeF size, root;
    FrameGetSize(item, &size);
    FrameGetRootSize(&root);
    ASSERT_GT(size.w, 0) << "the bar's items are laid out";
    FramePointF at;
    FrameMapPointBetween(&at, item, { size.w / 2, size.h / 2 }, Root());
    m_sys.Click(at.x / root.w, at.y / root.h);

    EXPECT_EQ(CREATE_STATE_NAME, context->GetState());
    context->SetState(CREATE_STATE_CHAPTER);
    EXPECT_EQ(3u, s_heard.presets.back());
}

} // namespace
