// The mercenary roster over the recording driver: the usable slots, what each slot
// offers (hire, dismiss, or nothing while the played character is a mercenary), the
// chatter's wrapping, and the name prompt that guards a dismissal. Requests are read as
// the character client sends them.
#include "vd/ui/uitest.h"
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/account/accountcli.h"
#include "vd/account/accountlocal.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "vd/composite/composite.h"
#include "vd/const/constchar.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmdollpicker.h"
#include "vd/ui/game/gmmercenaryroster.h"
#include "vd/ui/game/gmnameconfirm.h"

using namespace uitest;

namespace gmmercrostertest {

const uint32_t PLAYER = 1;
// The ids of the lines the info text can show: the first when the played character is already
// hired in another slot, the second for an empty slot, the third for an occupied one, which takes
// the mercenary's name as a parameter.
const uint32_t TEXT_ALREADY = 93733, TEXT_EMPTY = 93734, TEXT_OCCUPIED = 8;

// One entry for each traced record, in sending order. It outlives a single test, so SetUp empties
// it.
inline std::vector<std::string> s_sent;

// Turns a record into its 32-bit words in decimal with single spaces between them, so a test can
// compare a whole request as text: the words 36 and 5 become "36 5". Bytes after the last whole
// word are dropped.
void OnCharSend (const void * record, unsigned bytes) {
    std::ostringstream line;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        // Copied rather than read through a cast pointer, so the record needs no particular
        // alignment.
        memcpy(&word, (const uint8_t *)record + i, 4);
        line << (i ? " " : "") << word;
    }
    s_sent.push_back(line.str());
}

// The played character "Mara Vell" in an outpost; hero records for the eight slots.
class GmMercenaryRosterTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        AddComposites();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        CharCliPlayerRow(PLAYER)->charName = StrDup(L"Mara Vell");
        // The look a hired mercenary copies.
        HCompositePlayer player = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, 3u << 20, { 0, 0, 0 }, nullptr,
            nullptr);
        CompositeSetControlledPlayer(player);
        HandleClose((HHandle)player);
        // Records are added in slot order, which lets Occupy use the slot number as the index into
        // the list. Zeroed apart from the hero id, each one stands for an empty slot.
        for (uint32_t slot = 0; slot < CONST_CHAR_MERCENARY_SLOTS; ++slot) {
            CharCliHeroData hero = {};
            hero.hero = ConstCharGetMercenaryHero(slot);
            CharCliGetContext()->heroes.data.Add(hero);
        }
        // Installed at the end and followed by a clear, so that a test sees only what it causes
        // itself.
        CharMsgSetSendTrace(OnCharSend);
        s_sent.clear();
    }
    void TearDown () override {
        // The trace is taken off before anything is reset, so nothing sent during the teardown is
        // recorded.
        CharMsgSetSendTrace(nullptr);
        CompositeSetControlledPlayer(nullptr);
        CharCliGetContext()->heroes.data.Clear();
        CharCliContextReset();
        AccountCliReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // Sets the three slot features by passing account message 16 through the client's own receive
    // table, as if a server had sent it. The reset first drops the totals of an earlier call. The
    // tests call this before Open.
    static void Slots (uint32_t a, uint32_t b, uint32_t c) {
        AccountCliReset();
        const uint32_t totals[] = { a, b, c };
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t msg[] = { 16, GM_MERC_FEATURE_FIRST + i, totals[i], 0 };
            ASSERT_EQ(1, AccountCliRecvDef(16)->dispatch(msg, nullptr));
        }
    }
    // Fills a slot's record directly, with no request sent. The source value comes back as the
    // appearance of the slot's icon. wcsncpy adds no terminator to a name that fills the field;
    // shorter names end properly.
    static void Occupy (uint32_t slot, const wchar_t * name) {
        CharCliHeroData * hero = &CharCliGetContext()->heroes.data[slot];
        hero->source = 0x123;
        wcsncpy(hero->name, name, CHAR_HERO_NAME_CHARS);
    }
    FrameId Open () {
        const FrameId roster = FrameCreate(Root(), 0, 964, GmMercenaryRosterProc, nullptr, nullptr);
        FrameSetRect(roster, { 0, 0 }, { 760, 560 });
        return roster;
    }
    // Hands the roster a child's notification directly, without going through the child. A
    // disabled button would not stop it, so a test can check that the roster itself refuses an
    // action that is not on offer.
    static void Note (FrameId frame, uint32_t child, uint32_t notifyId, uintptr_t value = 0) {
        FrameNotifyMsg note = { FrameGetChild(frame, child), child, notifyId, value, 0, 0 };
        FrameMsgSend(FrameFromPublicId(frame), FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    // Reads the coded text and not the drawn words, so it compares directly with TextFromId and
    // TextEncode. An empty array gives an empty string, as there is no terminated text to build
    // one from.
    static std::wstring Info (FrameId roster) {
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(roster, GM_MERC_CHILD_INFO), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static bool On (FrameId roster, uint32_t child) {
        return FrameIsEnabled(FrameGetChild(roster, child));
    }
    // Counts up from icon 0 to the first index without an icon, so it relies on the icons being
    // numbered without gaps.
    static uint32_t Icons (FrameId roster) {
        const FrameId picker = FrameGetChild(roster, GM_MERC_CHILD_PICKER);
        uint32_t icons = 0;
        while (GmDollPickerIcon(picker, icons))
            ++icons;
        return icons;
    }
};

TEST_F(GmMercenaryRosterTest, SlotsComeFromThreeFeaturesAtMostEight) {
    // The last row guards against overflow: 0xFFFFFFFF + 1 + 1 wraps to 1 in 32 bits, yet eight
    // slots are expected.
    const struct { uint32_t a, b, c, slots; } s_cases[] = {
        { 0, 0, 0, 0 }, { 1, 0, 0, 1 }, { 2, 3, 1, 6 }, { 4, 4, 3, 8 }, { 0xFFFFFFFF, 1, 1, 8 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.slots, GmMercenaryUsableSlots(c.a, c.b, c.c)) << c.a << "+" << c.b << "+" << c.c;
    Slots(4, 4, 3);
    const FrameId roster = Open();
    EXPECT_EQ(8u, Icons(roster)) << "11 offered, 8 shown";
    FrameDestroy(roster);
    // An account without slots: nothing to pick, and neither button offers anything.
    Slots(0, 0, 0);
    const FrameId none = Open();
    EXPECT_EQ(0u, Icons(none));
    EXPECT_FALSE(On(none, GM_MERC_CHILD_HIRE));
    EXPECT_FALSE(On(none, GM_MERC_CHILD_DISMISS));
    Note(none, GM_MERC_CHILD_HIRE, CTLBTN_NOTIFY_CLICKED);
    EXPECT_TRUE(s_sent.empty());
}

// There are fourteen chatters, 0 to 13. Their text ids do not run on from the first: 93735 + 13
// would be 93748, but chatter 13 has 93911.
TEST_F(GmMercenaryRosterTest, ChatterWrapsBothWays) {
    EXPECT_EQ(13u, GmMercenaryStepChatter(0, -1));
    EXPECT_EQ(0u, GmMercenaryStepChatter(13, 1));
    EXPECT_EQ(6u, GmMercenaryStepChatter(5, 1));
    EXPECT_EQ(93735u, GmMercenaryChatterText(0));
    EXPECT_EQ(93911u, GmMercenaryChatterText(13));
}

TEST_F(GmMercenaryRosterTest, AnEmptySlotHiresWithTheChatterChosen) {
    Slots(2, 0, 0);
    const FrameId roster = Open();
    EXPECT_EQ(std::wstring(TextFromId(TEXT_EMPTY)), Info(roster));
    EXPECT_TRUE(On(roster, GM_MERC_CHILD_HIRE));
    EXPECT_FALSE(On(roster, GM_MERC_CHILD_DISMISS));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, GM_MERC_CHILD_SPINNER)));
    Note(roster, GM_MERC_CHILD_SPINNER, 6);         // back from 0: 13
    // Picks slot 1 after the chatter was chosen; the request below shows that the choice survives
    // the change of slot.
    Note(roster, GM_MERC_CHILD_PICKER, 8, 1);
    Note(roster, GM_MERC_CHILD_HIRE, CTLBTN_NOTIFY_CLICKED);
    const uint32_t hero = ConstCharGetMercenaryHero(1);
    EXPECT_EQ(std::vector<std::string>({ "36 " + std::to_string(hero), "92 " + std::to_string(hero) + " 14" }),
        s_sent) << "in an outpost 36 first, then the chatter plus one";
    // The slot now holds the mercenary: it can be dismissed, not hired again.
    EXPECT_TRUE(On(roster, GM_MERC_CHILD_DISMISS));
    EXPECT_FALSE(On(roster, GM_MERC_CHILD_HIRE));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, GM_MERC_CHILD_SPINNER)));
    // A pick past the usable slots is nothing.
    Note(roster, GM_MERC_CHILD_PICKER, 8, 5);
    // With two usable slots, pick 5 is ignored and slot 1 stays selected. Had the selection moved,
    // Dismiss would not still be on offer.
    EXPECT_TRUE(On(roster, GM_MERC_CHILD_DISMISS));
}

TEST_F(GmMercenaryRosterTest, TheCharacterAlreadyHiredElsewhereLeavesNothingToDo) {
    Slots(3, 0, 0);
    // The same name as the played character's in SetUp, in a slot other than the one the roster
    // opens on.
    Occupy(2, L"Mara Vell");
    const FrameId roster = Open();
    EXPECT_EQ(std::wstring(TextFromId(TEXT_ALREADY)), Info(roster)) << "slot 0 is empty";
    EXPECT_FALSE(On(roster, GM_MERC_CHILD_HIRE));
    EXPECT_FALSE(On(roster, GM_MERC_CHILD_DISMISS));
    Note(roster, GM_MERC_CHILD_HIRE, CTLBTN_NOTIFY_CLICKED);
    EXPECT_TRUE(s_sent.empty());
    Note(roster, GM_MERC_CHILD_PICKER, 8, 2);
    EXPECT_EQ(std::wstring(TextEncode(TEXT_OCCUPIED, TEXT_PARAM_STR_FIRST, L"Mara Vell", 0)), Info(roster));
}

TEST_F(GmMercenaryRosterTest, DismissingWaitsForTheNameTypedAsItIs) {
    Slots(1, 0, 0);
    Occupy(0, L"Mara Vell");
    const FrameId roster = Open();
    Note(roster, GM_MERC_CHILD_DISMISS, CTLBTN_NOTIFY_CLICKED);
    const FrameId prompt = FrameGetChild(roster, GM_MERC_CHILD_PROMPT);
    ASSERT_TRUE(prompt);
    const FrameId edit = FrameGetChild(prompt, GMNAMECONFIRM_CHILD_EDIT);
    const FrameId ok = FrameGetChild(prompt, GMNAMECONFIRM_CHILD_CONFIRM);
    EXPECT_FALSE(FrameIsEnabled(ok));
    // Case, outer spaces and repeated inner spaces are forgiven; a missing or extra letter is not.
    // The last row has to be a match, because the click on OK below needs the button enabled.
    const struct { const wchar_t * typed; bool ok; } s_cases[] = {
        { L"Mara Vel", false }, { L"  mara   vell ", true }, { L"Marra Vell", false }, { L"Mara  Vell", true },
    };
    for (const auto & c : s_cases) {
        CtlEditSetText(edit, c.typed);
        // The change notice is sent by hand after each new text, and the prompt sets its OK button
        // on receiving it.
        FrameNotifyMsg changed = { edit, GMNAMECONFIRM_CHILD_EDIT, CTL_EDIT_NOTIFY_CHANGED, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(prompt), FRAME_MSG_CHILD_NOTIFY, &changed, nullptr);
        EXPECT_EQ(c.ok, FrameIsEnabled(ok)) << std::string(c.typed, c.typed + wcslen(c.typed));
    }
    EXPECT_TRUE(s_sent.empty()) << "nothing dismissed before OK";
    // The prompt's measure: at least 240 wide.
    FrameSizeF size = { 0, 0 };
    FrameMeasure(prompt, &size, { 1000, 0 });
    EXPECT_GE(size.w, GMNAMECONFIRM_MIN_WIDTH);
    FrameSendMsg(ok, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(prompt));
    const uint32_t hero = ConstCharGetMercenaryHero(0);
    // The same pair of messages as a hire, with 0 in the chatter's place. Hiring sends the chatter
    // plus one, so its values start at 1 and never collide with this.
    EXPECT_EQ(std::vector<std::string>({ "36 " + std::to_string(hero), "92 " + std::to_string(hero) + " 0" }), s_sent);
    EXPECT_EQ(std::wstring(TextFromId(TEXT_EMPTY)), Info(roster)) << "the slot is empty again";
    EXPECT_TRUE(CharCliHeroIsDisabled(hero));
}

// The picker's icons: an occupied slot's wears the mercenary's look and fades in; an
// empty slot's stays transparent, also once its mercenary has been dismissed (it must
// not keep showing the old look).
TEST_F(GmMercenaryRosterTest, OnlyOccupiedSlotsShowAnIconAndADismissedOneGoes) {
    Slots(2, 0, 0);
    Occupy(0, L"Mara Vell");
    const FrameId roster = Open();
    const FrameId picker = FrameGetChild(roster, GM_MERC_CHILD_PICKER);
    const FrameId occupied = GmDollPickerIcon(picker, 0), empty = GmDollPickerIcon(picker, 1);
    const auto alpha = [] (FrameId icon) {
        GmDollInfo info = {};
        EXPECT_TRUE(GmDollGetInfo(icon, &info));
        return info.modelAlpha;
    };
    // Drives the icon's timer by hand, with no real time passing: 61 steps of 1/60 make slightly
    // more than one second, by which time a fade is expected to be complete.
    const auto fade = [] (FrameId icon) {
        FrameMsgTimer timer = { 1, 1.0f / 60 };
        for (int step = 0; step < 61; ++step)
            FrameMsgSend(FrameFromPublicId(icon), FRAME_MSG_TIMER, &timer, nullptr);
    };
    GmDollInfo info = {};
    ASSERT_TRUE(GmDollGetInfo(occupied, &info));
    EXPECT_EQ(0x123u, info.appearance);
    EXPECT_EQ(0u, alpha(occupied)) << "fading in from transparent";
    fade(occupied);
    // The empty icon gets the same steps, so its alpha of 0 shows that it never fades in, not
    // merely that it has had no time to.
    fade(empty);
    EXPECT_EQ(255u, alpha(occupied));
    EXPECT_EQ(0u, alpha(empty));
    Note(roster, GM_MERC_CHILD_DISMISS, CTLBTN_NOTIFY_CLICKED);
    // The confirmation is sent as the prompt would send it, skipping the typed name, which has a
    // test of its own.
    Note(roster, GM_MERC_CHILD_PROMPT, GMNAMECONFIRM_NOTIFY_CONFIRMED);
    ASSERT_EQ(std::wstring(TextFromId(TEXT_EMPTY)), Info(roster)) << "dismissed";
    // The same icon frame as before the dismissal is stepped again, so a look that lingered or
    // faded back in would show as a nonzero alpha.
    fade(occupied);
    EXPECT_EQ(0u, alpha(occupied)) << "the dismissed mercenary's icon is gone";
}

} // namespace gmmercrostertest
