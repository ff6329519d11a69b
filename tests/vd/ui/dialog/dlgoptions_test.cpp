// The options window and the exit question on the root frame (by screen state), and the
// general, sound and key-binding pages: what each control shows, what a change writes
// and broadcasts, and the refusals, inversions and edge cases of each.
#include "vd/ui/uitest.h"
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/sound/snd.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndlocal.h"
#include "engine/text/text.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/program.h"
#include "vd/const/constui.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/pref/prlocal.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlplace.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/dialog/dlgkeycapture.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/loading/uiloading.h"
#include "vd/ui/uilanguage.h"

using namespace uitest;

namespace {

// The screen state the interface answers, and what was broadcast, seen by a frame of
// the test's own in place of the Game frame.
EUiState s_state = UI_STATE_PREGAME_CHAR_SELECT;
// The records are copies of the message data, so a test can still read them after the broadcast
// has returned. A test clears the vector it is about to check just before the action, and its size
// then counts the broadcasts of that action alone.
struct Seen {
    std::vector<UiMsgLeaveGame> leaves;
    std::vector<std::pair<uint32_t, uint32_t>> flags, values;   // {id, value}
    std::vector<uint32_t> filters;
};
Seen s_seen;

// Answers the state query by writing s_state through the result pointer and records the other four
// subscribed messages in s_seen. A test therefore changes the screen state by assigning s_state,
// with nothing broadcast about it. Any other message goes to the default procedure.
uint32_t StateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_GET_STATE:
            *(uint32_t *)result = s_state;
            return 0;
        case UI_MSG_LEAVE_GAME:
            s_seen.leaves.push_back(*(const UiMsgLeaveGame *)data);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            // The message data is two consecutive 32-bit words, the preference's id and then its
            // new value, and the pair keeps that order.
            s_seen.flags.push_back({ ((const uint32_t *)data)[0], ((const uint32_t *)data)[1] });
            return 0;
        case UI_MSG_PREF_VALUE_CHANGED:
            s_seen.values.push_back({ ((const uint32_t *)data)[0], ((const uint32_t *)data)[1] });
            return 0;
        case UI_MSG_CHAT_FILTER_CHANGED:
            s_seen.filters.push_back(*(const uint32_t *)data);
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// Input keys of the built-in map (F11 options, F12 exit question) and a free one.
const uint32_t KEY_F11  = 42;
const uint32_t KEY_F12  = 43;
// The built-in map leaves this key bound to itself, so a test can give it a command without taking
// a key from another one.
const uint32_t KEY_FREE = 50;

// Runs the real root frame with a state frame of the test's own. The helpers work a control as a
// player would in two steps: a message puts the control in its new state, then a notification
// tells the parent. Both are needed, since the page reads the control and reacts to the
// notification.
class DlgOptionsTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
        UiLanguageApply(0, UI_LANGUAGE_USE_AUDIO);
        // The Game frame goes before the new frame subscribes, so the state queries of the windows
        // under test are answered from s_state alone.
        FrameDestroy(Game());
        const FrameId state = FrameCreate(Root(), 0, 20, StateProc, nullptr, L"TestState");
        for (uint32_t msg : { UI_MSG_GET_STATE, UI_MSG_LEAVE_GAME, UI_MSG_PREF_FLAG_CHANGED, UI_MSG_PREF_VALUE_CHANGED,
                              UI_MSG_CHAT_FILTER_CHANGED })
            FrameSubscribeMsg(state, msg);
        // Reset last, so whatever was broadcast while the root and the languages were set up does
        // not count in the test's records.
        s_state = UI_STATE_PREGAME_CHAR_SELECT;
        s_seen = Seen();
    }
    // Puts back what outlives a single test: the account territory, the key map, the flag that
    // lets audio follow the interface, and both languages. The base class ends the root only after
    // that.
    void TearDown () override {
        g_netCliAccount.accountTerritory = 0;
        PrefSetKeys(PREF_KEYS, ConstKeyGetDefaultMap());
        PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH, 1);
        UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
        UiLanguageApply(0, UI_LANGUAGE_USE_AUDIO);
        UiTest::TearDown();
    }
    // Raises the press and the release with the same data, so no key stays held for the next call.
    // Tests look for the window straight after it, with no turn in between, so opening and closing
    // have to happen while the event is handled.
    void Key (uint32_t key, uint32_t modifiers = 0) {
        EventKeyData data = { key, 0, modifiers };
        Raise(EVENT_KEY_DOWN, sizeof(data), &data);
        Raise(EVENT_KEY_UP, sizeof(data), &data);
    }
    FrameId Options () const { return RootChild(UI_ROOT_CHILD_OPTIONS); }
    FrameId Question () const { return RootChild(UI_ROOT_CHILD_EXIT_QUESTION); }
    // A page of the test's own under the root.
    FrameId OpenPage (FrameProc proc, void * param = nullptr) {
        // The child code 21 differs from the state frame's 20 and from the 22 of the frame that
        // watches the customisation message. A test that opens several pages destroys each before
        // the next, since all of them use this code.
        const FrameId page = FrameCreate(Root(), 0, 21, proc, param, L"Page");
        // EXPECT rather than ASSERT, because the fatal macros of the test library return without a
        // value and this method returns the page.
        EXPECT_TRUE(page);
        Turn();
        return page;
    }
    static bool Checked (FrameId box) {
        uint32_t checked = 0;
        FrameSendMsg(box, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    // The player clicks a check box: it toggles and tells its parent.
    static void Toggle (FrameId box) {
        // The present state is read first and its opposite is sent. The new state travels in the
        // data pointer itself, not in memory it points to, and the notification has to agree with
        // it because the page may act on either.
        const bool checked = !Checked(box);
        FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)checked, nullptr);
        FrameNotifyParent(box, checked ? CTLBTN_NOTIFY_CHECKED : CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    }
    // Sends the notification alone, as a button has no state to change first. No mouse event is
    // raised, so hit testing plays no part in these tests.
    static void Click (FrameId button) { FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0); }
    static uint32_t Selected (FrameId list) {
        // Starts as the null index, so a list with nothing selected is told apart from one whose
        // first item, index 0, is selected.
        uint32_t index = CTL_DROPLIST_INDEX_NULL;
        FrameSendMsg(list, CTL_DROPLIST_MSG_GET_SELECTION, &index, nullptr);
        return index;
    }
    static uint32_t Count (FrameId list) {
        uint32_t count = 0;
        FrameSendMsg(list, CTL_DROPLIST_MSG_COUNT, &count, nullptr);
        return count;
    }
    static uint32_t Value (FrameId list, uint32_t index) {
        CtlMsgValueAnswer msg = { index, 0 };
        FrameSendMsg(list, CTL_DROPLIST_MSG_GET_VALUE, &msg, nullptr);
        return msg.answer;
    }
    static std::wstring ItemText (FrameId list, uint32_t index) {
        // Zeroed, so the result is an empty string rather than stray memory while the item has no
        // text. That lets callers poll it with Until as the text is decoded.
        wchar_t text[128] = {};
        CtlDropListTextMsg msg = { index, 128, text };
        FrameSendMsg(list, CTL_DROPLIST_MSG_GET_TEXT, &msg, nullptr);
        return text;
    }
    // Takes a position in the list, not the value behind it. Where the two differ, as for the
    // languages, the caller first looks the position up by value.
    static void Choose (FrameId list, uint32_t index) {
        FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)index, nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_CHOSEN, index, 0);
    }
    static int32_t SliderValue (FrameId slider) {
        // No slider tested here holds a negative value, so -1 in a failure message means that the
        // slider did not answer.
        int32_t value = -1;
        FrameSendMsg(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // The caller names the notification because the pages are driven by different ones: the
    // general page's sliders by the release, the sound page's by each change.
    static void Slide (FrameId slider, int32_t value, uint32_t notifyId) {
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)value, nullptr);
        FrameNotifyParent(slider, notifyId, (uintptr_t)value, 0);
    }
    // Gives an empty string while the control has no text; the pointer is read only when there is
    // something in the array. Texts are decoded over later turns, so callers wait with Until
    // instead of comparing at once.
    static std::wstring Text (FrameId text) {
        TArray<wchar_t> shown;
        CtlTextGetText(text, &shown);
        return shown.Count() ? shown.Ptr() : L"";
    }
};

//===========================================================================
// The options window and the exit question
//===========================================================================
TEST_F(DlgOptionsTest, TheOptionsKeyTogglesTheWindowWhereItMay) {
    // The styles are the bits left by the mask 0x3020. In the five states outside the game where
    // the window opens they are 0x1020, in the game 0x20, so bit 0x1000 separates the two kinds of
    // window. Loading and the null state refuse to open it.
    const struct {
        EUiState state;
        bool     opens;
        uint32_t styles;
    } cases[] = {
        { UI_STATE_ACCOUNT_EDIT, true, 0x1020 },   { UI_STATE_PREGAME_LOGIN, true, 0x1020 },
        { UI_STATE_PREGAME_CHAR_SELECT, true, 0x1020 }, { UI_STATE_STORE, true, 0x1020 },
        { UI_STATE_LOADING, false, 0 },             { UI_STATE_GAME, true, 0x20 },
        { UI_STATE_GAME_LEAVING, true, 0x1020 },    { UI_STATE_NONE, false, 0 },
    };
    for (const auto & c : cases) {
        s_state = c.state;
        Key(KEY_F11);
        // Fatal, because the rest of the round asks the window for its children and texts and
        // cannot go on when it is not there.
        ASSERT_EQ(c.opens, Options() != 0) << "state " << c.state;
        if (!c.opens)
            continue;
        EXPECT_EQ(c.styles, FrameTestStyles(Options(), 0x3020)) << "state " << c.state;
        // The title and the key's name are decoded after the window is made, so both are awaited
        // over several turns.
        EXPECT_TRUE(Until([&] { return std::wstring(FrameGetTitleText(Options())) == L"Options"; }));
        EXPECT_TRUE(Until([&] { return std::wstring(FrameGetHotkeyText(Options())) == L"F11"; }))
            << "the key bound to the command: " << FrameGetHotkeyText(Options());
        // Outside the game there is no account key map to change.
        const FrameId pages = FrameGetChild(Options(), DLG_OPTIONS_CHILD_PAGES);
        // Starts at 2, which is neither answer. Outside the game an unanswered query would then
        // count as enabled and fail the comparison, instead of passing for a disabled tab.
        uint32_t keysEnabled = 2;
        FrameSendMsg(pages, CTL_PAGE_MSG_IS_TAB_ENABLED, (void *)(uintptr_t)DLG_OPTIONS_PAGE_KEYS, &keysEnabled);
        EXPECT_EQ(c.state == UI_STATE_GAME, keysEnabled != 0) << "state " << c.state;
        Key(KEY_F11, EVENT_MODIFIER_SHIFT);
        EXPECT_FALSE(Options()) << "pressed again, with any modifier, it closes; state " << c.state;
    }

    // Command 193 only in the game, where it marks the window.
    uint32_t keys[CONST_KEYS];
    // The whole table is read, one entry changed and the table written back, because the call
    // replaces the map at once. The other keys, F11 and F12 among them, keep their commands.
    FrameKeyGetRemapTable(CONST_KEYS, keys);
    keys[KEY_FREE] = CONST_KEY_OPTIONS_GAME;
    FrameKeySetRemapTable(CONST_KEYS, keys);
    s_state = UI_STATE_PREGAME_CHAR_SELECT;
    Key(KEY_FREE);
    EXPECT_FALSE(Options());
    s_state = UI_STATE_GAME;
    Key(KEY_FREE);
    ASSERT_TRUE(Options());
    // The in-game 0x20 plus bit 0x2000, the mark this command leaves on the window. F11 in the
    // same state gave 0x20 alone.
    EXPECT_EQ(0x2020u, FrameTestStyles(Options(), 0x3020));

    // The global message opens it as the key does; a loading screen closes it.
    Key(KEY_FREE);
    // The key press before this closed the window, so the one found next can only come from the
    // message.
    Broadcast(UI_MSG_OPEN_OPTIONS);
    EXPECT_TRUE(Options());
    Broadcast(UI_MSG_OPEN_EXIT_QUESTION);
    EXPECT_TRUE(Question());
    UiLoadingParams loading = { 1, 0, 0 };
    // Both windows are open at this point, so this one broadcast has to close the two of them.
    Broadcast(UI_MSG_LOADING, &loading);
    EXPECT_FALSE(Options());
    EXPECT_FALSE(Question());
}

// The window's pages: the last one chosen comes back for the session, the customisation
// tab shows and hides the overlays, and outside the game its last two tabs are disabled.
std::vector<uintptr_t> s_customizeShown;
// The message carries its value in the data pointer itself, 1 for show and 0 for hide, so the
// pointer is recorded as a number and never dereferenced.
uint32_t ShowSeenProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CUSTOMIZE_SHOW) {
        s_customizeShown.push_back((uintptr_t)data);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

TEST_F(DlgOptionsTest, TheChosenPageComesBackAndTheCustomizeTabShowsTheOverlays) {
    FrameSubscribeMsg(FrameCreate(Root(), 0, 22, ShowSeenProc, nullptr, nullptr), UI_MSG_CUSTOMIZE_SHOW);
    s_customizeShown.clear();
    // Looked up anew at every use, because closing the window destroys its children and the next
    // opening makes others with new ids.
    auto pages = [this] { return FrameGetChild(Options(), DLG_OPTIONS_CHILD_PAGES); };
    // The tab button of a page is the child whose code is the bitwise complement of the page's
    // code: code 0 would have its tab at 0xFFFFFFFF. The click is given as that button's
    // notification to its parent.
    auto choose = [&](int32_t code) { FrameNotifyParent(FrameGetChild(pages(), ~(uint32_t)code), CTLBTN_NOTIFY_CLICKED, 0, 0); };
    auto current = [&] {
        // Starts as the code for no page, so a missing answer cannot pass for a page that is
        // really chosen.
        int32_t code = CTL_PAGE_NONE;
        FrameSendMsg(pages(), CTL_PAGE_MSG_GET_CURRENT, nullptr, &code);
        return code;
    };
    auto enabled = [&](int32_t code) {
        uint32_t on = 2;
        FrameSendMsg(pages(), CTL_PAGE_MSG_IS_TAB_ENABLED, (void *)(uintptr_t)code, &on);
        return on != 0;
    };

    s_state = UI_STATE_GAME;
    Key(KEY_F11);
    ASSERT_TRUE(Options());
    for (int32_t code = DLG_OPTIONS_PAGE_GENERAL; code <= DLG_OPTIONS_PAGE_CUSTOMIZE; ++code)
        EXPECT_TRUE(enabled(code)) << code;
    // The title line: the build number (grouped in thousands as numbers are) and the
    // program's short name.
    std::wstring title;
    // The text that ended the wait is kept in title, and the checks below all look at that same
    // string.
    EXPECT_TRUE(Until([&] {
        title = Text(FrameGetChild(Options(), DLG_OPTIONS_CHILD_TITLE));
        return !title.empty();
    }));
    // Only the digits are gathered, which drops the separators between groups whatever they are: a
    // build shown as 1,234 gives 1234, the form to_wstring produces.
    std::wstring digits;
    for (wchar_t c : title)
        if (c >= L'0' && c <= L'9')
            digits += c;
    EXPECT_EQ(0u, title.find(L"Game options, build ")) << title.c_str();
    EXPECT_EQ(std::to_wstring(ProgramGetBuild()), digits) << title.c_str();
    const std::wstring name = std::wstring(L" of ") + ProgramGetShortName();
    // Checks that the title ends with the name: in a title of 40 characters a name part of 10 has
    // to start at position 30. The last occurrence is sought, so the same words earlier in the
    // title do no harm.
    EXPECT_EQ(title.size() - name.size(), title.rfind(name)) << title.c_str();
    choose(DLG_OPTIONS_PAGE_SOUND);
    EXPECT_EQ(DLG_OPTIONS_PAGE_SOUND, DlgOptionsGetLastPage());
    // The first press closes the window and the second builds a new one, so the page found
    // afterwards comes from what was remembered and not from the old window.
    Key(KEY_F11);
    ASSERT_FALSE(Options());
    Key(KEY_F11);
    ASSERT_TRUE(Options());
    EXPECT_EQ(DLG_OPTIONS_PAGE_SOUND, current()) << "chosen again at the next opening";

    s_customizeShown.clear();
    choose(DLG_OPTIONS_PAGE_CUSTOMIZE);
    // Leaving the customisation tab is what sends the 0. It also makes the general page the last
    // one remembered, which the check after the marked opening relies on.
    choose(DLG_OPTIONS_PAGE_GENERAL);
    EXPECT_EQ((std::vector<uintptr_t>{ 1, 0 }), s_customizeShown);
    Key(KEY_F11);

    // Opened by the command that marks it for the customisation page, it opens there and
    // what is chosen in it is not remembered.
    uint32_t keys[CONST_KEYS];
    FrameKeyGetRemapTable(CONST_KEYS, keys);
    keys[KEY_FREE] = CONST_KEY_OPTIONS_GAME;
    FrameKeySetRemapTable(CONST_KEYS, keys);
    s_customizeShown.clear();
    Key(KEY_FREE);
    ASSERT_TRUE(Options());
    ASSERT_EQ(DLG_OPTIONS_STYLE_CUSTOMIZE, FrameTestStyles(Options(), DLG_OPTIONS_STYLE_CUSTOMIZE));
    EXPECT_EQ(DLG_OPTIONS_PAGE_CUSTOMIZE, current());
    // A single 1: opening straight on the customisation page shows the overlays without any click
    // on its tab.
    EXPECT_EQ((std::vector<uintptr_t>{ 1 }), s_customizeShown);
    choose(DLG_OPTIONS_PAGE_GRAPHICS);
    // Still the general page chosen earlier in the ordinary window, although the graphics page has
    // just been chosen in this one.
    EXPECT_EQ(DLG_OPTIONS_PAGE_GENERAL, DlgOptionsGetLastPage());
    Key(KEY_FREE);
    Key(KEY_F11);
    ASSERT_TRUE(Options());
    EXPECT_EQ(DLG_OPTIONS_PAGE_GENERAL, current());
    Key(KEY_F11);

    // Outside the game the key-binding and customisation tabs are there, disabled.
    s_state = UI_STATE_PREGAME_CHAR_SELECT;
    Key(KEY_F11);
    ASSERT_TRUE(Options());
    // Existence and state are checked apart, so a tab that was left out altogether would not pass
    // for a disabled one.
    for (int32_t code : { DLG_OPTIONS_PAGE_KEYS, DLG_OPTIONS_PAGE_CUSTOMIZE }) {
        EXPECT_TRUE(FrameGetChild(pages(), ~(uint32_t)code)) << "tab " << code;
        EXPECT_FALSE(enabled(code)) << "tab " << code;
    }
    Key(KEY_F11);
}

// The window's placement: applied from its preference only in the form the window stores,
// and stored when the player has moved it.
TEST_F(DlgOptionsTest, ThePlacementIsKeptInAWindowPreference) {
    s_state = UI_STATE_GAME;
    // Frame positions count y upwards from the parent's bottom edge, while the preference stores
    // distances from the top. With a parent 768 high, a window at y 318 and 400 high has its top
    // at 768 - 718 = 50 and its bottom at 768 - 318 = 450.
    auto rect = [this] {
        FramePointF position = { 0, 0 };
        FrameSizeF size = { 0, 0 };
        FrameRectF parent = { 0, 0, 0, 0 };
        FrameGetRects(Options(), &position, &size, &parent, nullptr);
        return FrameRectF{ position.x, parent.y1 - parent.y0 - (position.y + size.h), position.x + size.w,
                           parent.y1 - parent.y0 - position.y };   // edges, y as distances from the top
    };
    // Closes a window left from the round before, since F11 would otherwise only close it, and
    // opens a new one that reads the preference as it now stands. The turn lets the layout place
    // the window before its rectangle is read.
    auto open = [&] {
        if (Options())
            Key(KEY_F11);
        Key(KEY_F11);
        EXPECT_TRUE(Options());
        Turn();
        return rect();
    };
    // Where the window goes before the test has set any placement. The cases whose preference must
    // be ignored are compared with it.
    const FrameRectF home = open();
    // All four cases store the same rectangle, so the flags alone decide. 12 and 13 differ only in
    // the lowest bit, which does not stop the placement; 0x24 lacks bit 8 of the 12, and the
    // default bit turns even a 12 down.
    const struct {
        uint32_t flags;
        bool     applied;
    } cases[] = { { 12, true }, { 13, true }, { 0x24, false }, { 12 | PREF_WINDOW_DEFAULT, false } };
    for (const auto & c : cases) {
        // Set while the window of the last round may still be up. Closing that window must leave
        // the rectangle alone, or the next opening would not find it.
        PrefSetWindow(DLG_OPTIONS_PREF_WINDOW, { c.flags, 100, 50, 500, 450 });
        const FrameRectF got = open();
        const FrameRectF want = c.applied ? FrameRectF{ 100, 50, 500, 450 } : home;
        EXPECT_NEAR(want.x0, got.x0, 0.01f) << "flags " << c.flags;
        EXPECT_NEAR(want.y0, got.y0, 0.01f) << "flags " << c.flags;
        EXPECT_NEAR(want.x1, got.x1, 0.01f) << "flags " << c.flags;
        EXPECT_NEAR(want.y1, got.y1, 0.01f) << "flags " << c.flags;
    }

    // Outside the game the window has a preference of its own: the game's placement is
    // not applied there, its own is.
    PrefResetWindow(DLG_OPTIONS_PREF_WINDOW_OTHER);
    // Closed while the state is still the game's; the state changes only when no window is up, so
    // the next one is made for the new state from the start.
    Key(KEY_F11);
    s_state = UI_STATE_PREGAME_CHAR_SELECT;
    const FrameRectF homeOutside = open();
    // The loop's last case left the game's preference in a form that is never applied. A valid one
    // is stored here, so that a window which stays put proves the two preferences apart.
    PrefSetWindow(DLG_OPTIONS_PREF_WINDOW, { 12, 100, 50, 500, 450 });
    const FrameRectF outside = open();
    EXPECT_NEAR(homeOutside.x0, outside.x0, 0.01f) << "the game's placement is not this one's";
    EXPECT_NEAR(homeOutside.y0, outside.y0, 0.01f) << "the game's placement is not this one's";
    // Every edge differs by 10 or 20 from the game's rectangle, so a placement taken from the
    // wrong preference would show in each of the four checks.
    PrefSetWindow(DLG_OPTIONS_PREF_WINDOW_OTHER, { 12, 120, 60, 520, 460 });
    const FrameRectF own = open();
    EXPECT_NEAR(120, own.x0, 0.01f);
    EXPECT_NEAR(60, own.y0, 0.01f);
    EXPECT_NEAR(520, own.x1, 0.01f);
    EXPECT_NEAR(460, own.y1, 0.01f);
    Key(KEY_F11);
    PrefResetWindow(DLG_OPTIONS_PREF_WINDOW_OTHER);
    s_state = UI_STATE_GAME;

    // A drag of the title bar stores where the window went, in that form, once the turn is
    // drawn: also when the button comes up in the turn of the last movement, before any
    // layout has put the window there.
    PrefResetWindow(DLG_OPTIONS_PREF_WINDOW);
    FrameSizeF root;
    FrameGetRootSize(&root);
    // The second round opens at the place the first one stored, so all expectations are reckoned
    // from start, which is read anew in each round.
    for (const bool laidOut : { true, false }) {
        const FrameRectF start = open();
        const float w = start.x1 - start.x0, h = start.y1 - start.y0;
        float fromTop = 1;
        // Finds a point to grab: from the top edge downwards, one unit at a time at half the
        // width, until the hit test names the title bar. The hit test counts y from the bottom,
        // hence h - fromTop. The bound ends the search in a window without a title bar, and the
        // assertion after it reports that.
        while (fromTop < h && UiCtlDlgHitTest(0x59, w / 2, h - fromTop, w, h) != FRAME_NC_TITLE)
            ++fromTop;
        ASSERT_LT(fromTop, h);
        // The grab point in root coordinates with y upwards: in a root 768 high, a window 50 from
        // the top grabbed 5 further down gives 768 - 50 - 5 = 713. The mouse events then carry it
        // as a fraction of the root's size.
        const float x = start.x0 + w / 2, y = root.h - start.y0 - fromTop;
        EventMouseData mouse = { EVENT_BUTTON_NONE, 0, x / root.w, y / root.h, 0, 0 };
        // The pointer is moved onto the title bar before the press, so the press finds it already
        // there.
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        mouse.button = 0;
        mouse.buttons = 1;
        Raise(EVENT_BUTTON_DOWN, sizeof(mouse), &mouse);
        // 40 to the left and 30 down, as y counts upwards here. The button is still held during
        // the movement, which makes it a drag.
        mouse = { EVENT_BUTTON_NONE, 0, (x - 40) / root.w, (y - 30) / root.h, 1, 0 };
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        // With this turn the layout has moved the window before the button comes up. Without it
        // the movement and the release fall in one turn, and the place to store is not yet in the
        // window's rectangle.
        if (laidOut)
            Turn();
        mouse.button = 0;
        mouse.buttons = 0;
        Raise(EVENT_BUTTON_UP, sizeof(mouse), &mouse);
        Turn();
        PrefWindow stored;
        PrefGetWindow(DLG_OPTIONS_PREF_WINDOW, &stored);
        // The open bit is masked out, as it says nothing about the placement. The remaining 12 is
        // the form that the cases above showed to be applied.
        EXPECT_EQ(12u, stored.flags & ~PREF_WINDOW_OPEN) << "laid out " << laidOut;
        EXPECT_NEAR(start.x0 - 40, stored.x1, 0.5f) << "laid out " << laidOut;
        // The pointer went down by 30, so the distance from the top grows: a top edge at 50 is
        // stored as 80. The x edges shrink by 40 for the move to the left.
        EXPECT_NEAR(start.y0 + 30, stored.y1, 0.5f) << "laid out " << laidOut;
        EXPECT_NEAR(start.x1 - 40, stored.x2, 0.5f) << "laid out " << laidOut;
        EXPECT_NEAR(start.y1 + 30, stored.y2, 0.5f) << "laid out " << laidOut;
    }
    Key(KEY_F11);
    PrefResetWindow(DLG_OPTIONS_PREF_WINDOW);
}

TEST_F(DlgOptionsTest, TheExitQuestionOpensOnlyWhereLeavingMeansSomething) {
    for (uint32_t state = 0; state < UI_STATES; ++state) {
        s_state = (EUiState)state;
        Key(KEY_F12);
        // Stricter than the options window, which does open in the account, login and leaving
        // states. Only loading is refused by both.
        const bool opens = state != UI_STATE_ACCOUNT_EDIT && state != UI_STATE_PREGAME_LOGIN
                        && state != UI_STATE_LOADING && state != UI_STATE_GAME_LEAVING;
        ASSERT_EQ(opens, Question() != 0) << "state " << state;
        if (!opens)
            continue;
        EXPECT_EQ(0x354000u, FrameTestStyles(Question(), 0x354000));
        // The second button is there in the game alone, the one state where the question offers
        // three answers.
        EXPECT_EQ(state == UI_STATE_GAME, FrameTestStyles(Question(), DLG_MSG_STYLE_BUTTON2) != 0) << "state " << state;
        Key(KEY_F12);
        EXPECT_TRUE(Question()) << "a second press keeps the one question";
        // The key does not close the question as F11 closes the options, so it is destroyed here.
        // Otherwise the next state would find this one still open and seem to have allowed it.
        FrameDestroy(Question());
    }
}

// In the game the question shows beside its icon, on one line, over three buttons whose
// art holds their labels: no text cut, covered or overlapping another.
TEST_F(DlgOptionsTest, TheExitQuestionReadsWhole) {
    s_state = UI_STATE_GAME;
    Key(KEY_F12);
    const FrameId question = Question();
    ASSERT_TRUE(question);
    TArray<FrameDrawnText> texts;
    // Four texts are the question and the labels of the three buttons. They arrive over several
    // turns, and measuring earlier would miss some.
    ASSERT_TRUE(Until([&] {
        FrameGetDrawnTexts(&texts);
        return texts.Count() == 4;
    })) << texts.Count() << " texts";
    // One more turn, and the texts are fetched again, so the boxes measured come from a layout
    // that already knows all four.
    Turn();
    FrameGetDrawnTexts(&texts);
    FramePointF iconAt;
    FrameSizeF iconSize;
    const FrameId icon = FrameGetChild(question, DLG_MSG_CHILD_ICON);
    FrameGetRects(icon, &iconAt, &iconSize, nullptr, nullptr);
    // The icon's position is relative to the question, its parent. It is mapped to frame 0 so that
    // it can be compared with the boxes of the drawn texts.
    FrameMapPointBetween(&iconAt, question, iconAt, 0);
    bool asked = false;
    for (unsigned i = 0; i < texts.Count(); ++i) {
        const FrameDrawnText & text = texts[i];
        // The string is built with its length, because the drawn text comes as a pointer and a
        // count of characters.
        if (std::wstring(text.text, text.chars) != L"Do you want to leave?")
            continue;
        asked = true;
        EXPECT_GE(text.box.x0, iconAt.x + iconSize.w) << "beside the icon, not under it";
        EXPECT_FLOAT_EQ(FrameGetTextHeight(question), text.box.y1 - text.box.y0) << "on one line";
    }
    // Without this, a question with another wording would skip every check in the loop and the
    // test would still pass.
    EXPECT_TRUE(asked);
    for (uint32_t code : { 2u, 4u, 6u }) {
        FrameSizeF button;
        FrameGetRects(FrameGetChild(question, code), nullptr, &button, nullptr, nullptr);
        EXPECT_GE(button.h, 2 * FrameGetTextHeight(question)) << "button " << code << ": its art around its label";
    }
    // Each fault the fixture finds among the drawn texts becomes a failure of its own, so one run
    // names them all.
    for (const std::string & fault : TextFaults())
        ADD_FAILURE() << fault;
    FrameDestroy(question);
}

// Every answer in every state: the broadcast, or nothing; the question goes unless the
// state passes it on.
TEST_F(DlgOptionsTest, EachAnswerInEachState) {
    for (uint32_t state = 0; state < UI_STATES; ++state) {
        for (uint32_t answer : { DLG_MSG_NOTIFY_BUTTON2, DLG_MSG_NOTIFY_BUTTON4, DLG_MSG_NOTIFY_BUTTON6 }) {
            s_state = UI_STATE_PREGAME_CHAR_SELECT;
            // Both windows are opened in character selection, a state that allows them, and the
            // state under test is set only afterwards. Several of those states would refuse the
            // keys.
            Key(KEY_F11);
            Key(KEY_F12);
            ASSERT_TRUE(Question());
            ASSERT_TRUE(Options());
            s_state = (EUiState)state;
            s_seen.leaves.clear();
            // The counter runs on through the whole test, so each round compares with the value it
            // had just before the answer.
            const unsigned resets = MissionCliGetCampaignResetsForTests();
            FrameNotifyParent(Question(), answer, 0, 0);

            const bool passedOn = state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING
                               || state == UI_STATE_GAME_LEAVING;
            // Button 6 leaves from every state that handles the answer, button 4 from the game
            // alone. In the store, for example, button 4 only closes the question: no broadcast,
            // and the options window stays.
            const bool leaves = !passedOn && (answer == DLG_MSG_NOTIFY_BUTTON6
                                             || (answer == DLG_MSG_NOTIFY_BUTTON4 && state == UI_STATE_GAME));
            const std::string where = "state " + std::to_string(state) + ", answer " + std::to_string(answer);
            EXPECT_EQ(passedOn, Question() != 0) << where;
            EXPECT_EQ(!leaves, Options() != 0) << where;
            // Fatal, since the lines below read the first record, which exists only when exactly
            // one broadcast came.
            ASSERT_EQ(leaves ? 1u : 0u, s_seen.leaves.size()) << where;
            if (leaves) {
                EXPECT_EQ(1u, s_seen.leaves[0].leave) << where;
                EXPECT_EQ(answer == DLG_MSG_NOTIFY_BUTTON4 ? 1u : 0u, s_seen.leaves[0].toCharSelect) << where;
            }
            // Only the way back to character selection makes the campaign masks stale.
            EXPECT_EQ(resets + (leaves && answer == DLG_MSG_NOTIFY_BUTTON4 ? 1u : 0u),
                      MissionCliGetCampaignResetsForTests()) << where;
            // Whatever this answer left open goes now. A remaining options window would be closed
            // instead of opened by the next round's F11.
            if (Question())
                FrameDestroy(Question());
            if (Options())
                FrameDestroy(Options());
        }
    }
}

//===========================================================================
// The general page
//===========================================================================
struct CheckCase {
    // The box's child code on the page.
    uint32_t code;
    // The number of the preference flag the box shows and writes.
    unsigned flag;
    // True where a checked box means a cleared flag.
    bool     inverted;
};
// Box 9 is there only in territory 1, so a test that walks the whole table must set that territory
// before it opens the page. Three rows are inverted: boxes 7, 6 and 22.
const CheckCase s_checkCases[] = {
    { 7, 23, true }, { 8, 22, false }, { 23, 66, false }, { 5, 92, false }, { 6, 21, true }, { 19, 57, false },
    { 20, 58, false }, { 21, 59, false }, { 24, 69, false }, { 14, 52, false }, { 10, 50, false },
    { 11, 85, false }, { 12, 86, false }, { 15, 87, false }, { 16, 88, false }, { 17, 89, false },
    { 18, 90, false }, { 22, 60, true }, { 13, 51, false }, { 25, 17, false }, { 9, 18, false },
};

TEST_F(DlgOptionsTest, EveryCheckBoxShowsAndWritesItsFlag) {
    g_netCliAccount.accountTerritory = 1;      // the ratings box is there
    // Every flag gets the same value before the page is made, so both starting states of each box
    // are seen. Inversion shows as a difference between boxes: with all flags set, box 8 is
    // checked and box 7 is not.
    for (bool set : { false, true }) {
        for (const CheckCase & c : s_checkCases)
            PrefSetFlag(c.flag, set);
        const FrameId page = OpenPage(DlgOptGeneralProc);
        for (const CheckCase & c : s_checkCases) {
            const FrameId box = FrameGetChild(page, c.code);
            ASSERT_TRUE(box) << c.code;
            EXPECT_EQ(set != c.inverted, Checked(box)) << "box " << c.code << " flag " << set;
            s_seen.flags.clear();
            Toggle(box);
            // A click flips the flag whether the box is inverted or not, so this expectation
            // leaves c.inverted out. Box 7 with flag 23 set starts unchecked, gets checked, and
            // the flag becomes 0.
            EXPECT_EQ(set ? 0u : 1u, PrefGetFlag(c.flag)) << "box " << c.code;
            ASSERT_EQ(1u, s_seen.flags.size()) << "box " << c.code;
            EXPECT_EQ(c.flag, s_seen.flags[0].first);
        }
        FrameDestroy(page);
    }
    // Unchecking "CheckMouseDisableWalk" sets flag 23.
    PrefSetFlag(23, 0);
    const FrameId page = OpenPage(DlgOptGeneralProc);
    const FrameId walk = FrameGetChild(page, 7);
    EXPECT_TRUE(Checked(walk));
    Toggle(walk);
    EXPECT_EQ(1u, PrefGetFlag(23));
    FrameDestroy(page);

    g_netCliAccount.accountTerritory = 0;
    EXPECT_FALSE(FrameGetChild(OpenPage(DlgOptGeneralProc), 9)) << "ratings only in territory 1";
}

TEST_F(DlgOptionsTest, TheListsAndSlidersOfTheGeneralPage) {
    // The values are stored before the page opens and all differ, so a control that read its
    // neighbour's preference would show a wrong number.
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    PrefSetValue(PREF_VALUE_FLOATER_SCALE, 40);
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 70);
    PrefSetValue(PREF_VALUE_CAMERA_ROTATION_SPEED, 150);
    PrefSetChatFilterLevel(1);
    FrameId page = OpenPage(DlgOptGeneralProc);
    const FrameId clock = FrameGetChild(page, 4);
    EXPECT_EQ(3u, Count(clock));
    EXPECT_EQ(2u, Selected(clock));
    const FrameId filter = FrameGetChild(page, 32);
    EXPECT_EQ(1u, Selected(filter));
    EXPECT_TRUE(FrameIsEnabled(filter));
    EXPECT_EQ(40, SliderValue(FrameGetChild(page, 33)));
    EXPECT_EQ(70, SliderValue(FrameGetChild(page, 34)));
    EXPECT_EQ(150, SliderValue(FrameGetChild(page, 35)));

    Choose(clock, 1);
    EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_CLOCK_MODE));
    Choose(filter, 2);
    EXPECT_EQ(2u, PrefGetChatFilterLevel());
    ASSERT_EQ(1u, s_seen.filters.size());
    EXPECT_EQ(2u, s_seen.filters[0]);
    // Cleared here so that the count of three below covers the sliders alone and not the clock's
    // change.
    s_seen.values.clear();
    Slide(FrameGetChild(page, 33), 55, CTL_SLIDER_NOTIFY_RELEASED);
    Slide(FrameGetChild(page, 34), 90, CTL_SLIDER_NOTIFY_RELEASED);
    Slide(FrameGetChild(page, 35), 50, CTL_SLIDER_NOTIFY_RELEASED);
    EXPECT_EQ(55u, PrefGetValue(PREF_VALUE_FLOATER_SCALE));
    EXPECT_EQ(90u, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    EXPECT_EQ(50u, PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED));
    EXPECT_EQ(3u, s_seen.values.size());
    // The preference holds whole degrees and the camera radians: 90 becomes about 1.5708.
    EXPECT_NEAR(90 * 3.14159265f / 180, GmCamGetFov(), 1e-4f);
    // The preference is a percentage of the normal speed, so 50 gives the factor 0.5.
    EXPECT_NEAR(0.5f, GmCamGetRotateSpeed(), 1e-6f);
    FrameDestroy(page);

    // The regional territories filter at 3, shown as item 2 in a disabled list; so does
    // a create param.
    for (unsigned territory : { 5u, 6u }) {
        g_netCliAccount.accountTerritory = territory;
        page = OpenPage(DlgOptGeneralProc);
        // Opening the page is enough to write the level. The list was last set to 2, and nobody
        // has chosen anything since.
        EXPECT_EQ(3u, PrefGetChatFilterLevel());
        EXPECT_EQ(2u, Selected(FrameGetChild(page, 32)));
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 32))) << "territory " << territory;
        FrameDestroy(page);
    }
    g_netCliAccount.accountTerritory = 0;
    // Static, so the pointer handed to the page stays valid for as long as the page exists. The
    // territory is back at 0, so the disabled list that follows is due to the parameter alone.
    static int s_param = 1;
    page = OpenPage(DlgOptGeneralProc, &s_param);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 32)));
}

// A label whose text grew (the text control reports its rectangle changed) lays the page
// out again on a later turn, all labels one width, the widest; a change of fonts refills
// the language lists.
TEST_F(DlgOptionsTest, TheGeneralPageLaysItselfOutAgain) {
    const FrameId page = OpenPage(DlgOptGeneralProc);
    // A fixed size leaves the labels room to grow, so the width measured later comes from the
    // texts and not from a narrow page.
    FrameSetRect(page, { 0, 0 }, { 900, 700 });
    auto width = [&] (uint32_t code) {
        FramePointF position = { 0, 0 };
        FrameSizeF size = { 0, 0 };
        FrameGetRects(FrameGetChild(page, code), &position, &size, nullptr, nullptr);
        return size.w;
    };
    // Waits for the text and for a real width, because a label not yet laid out would give a
    // starting width that any layout exceeds.
    ASSERT_TRUE(Until([&] { return Text(FrameGetChild(page, 0)) == L"Interface language" && width(1) > 10; }));
    const float before = width(1);
    const FrameId label = FrameGetChild(page, 0);
    // Only label 0 gets the longer text, while the check below measures label 1: its growth shows
    // that the whole page was laid out anew with one common width.
    FrameSendMsg(label, CTLTEXT_MSG_SET_CODED,
        (void *)TextEncode(8, TEXT_PARAM_STR_FIRST, L"A label far wider than any of the page's own labels", 0), nullptr);
    EXPECT_TRUE(Until([&] { return width(1) > before + 20; })) << before << " " << width(1);
    EXPECT_FLOAT_EQ(width(0), width(1));

    const FrameId languages = FrameGetChild(page, 30);
    ASSERT_TRUE(Until([&] { return FrameIsEnabled(languages); }));
    const uint32_t items = Count(languages);
    // The list is emptied by hand first, so the items counted after the change of fonts must have
    // been put in again by the page. There is no turn between the change and the count, so the
    // refill has to happen within the call.
    FrameSendMsg(languages, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    FrameSetFontSet(0, 0);
    EXPECT_EQ(items, Count(languages));
    EXPECT_EQ(0u, Value(languages, Selected(languages))) << "the interface language selected";
}

// The general page under a class that sees each decoded name before the page does (names
// decoded before may arrive while the page is made): whether the lists were enabled then.
std::vector<bool> s_enabledBeforeName;
// Names the general page as its base class, so all it does not handle reaches that page through
// the default procedure. On a decoded name it first notes whether either list is enabled and only
// then passes the message on, so the note shows the state before the page has counted that name.
uint32_t NameWatchProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = DlgOptGeneralProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_TEXT_DECODED)
        s_enabledBeforeName.push_back(FrameIsEnabled(FrameGetChild(hdr.frameId, 30))
                                      || FrameIsEnabled(FrameGetChild(hdr.frameId, 31)));
    return FrameDefProc(hdr, data, result);
}

// The language lists wait for every language's own name; a change of the interface
// language decodes the page anew; the follow item; a refusal puts the list back.
TEST_F(DlgOptionsTest, TheLanguageLists) {
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH, 1);
    s_enabledBeforeName.clear();
    const FrameId page = OpenPage(NameWatchProc);
    const FrameId text = FrameGetChild(page, 30);
    const FrameId audio = FrameGetChild(page, 31);
    ASSERT_TRUE(Until([&] { return FrameIsEnabled(text) && FrameIsEnabled(audio); }));
    // Eleven entries, all false: one name for each interface language, and neither list enabled
    // before the last of them was handled.
    EXPECT_EQ(std::vector<bool>(11, false), s_enabledBeforeName) << "disabled until the eleventh name";
    // Languages 0-10 and 17 but the regional 7: interface; audio 0-5 after the follow item.
    EXPECT_EQ(11u, Count(text));
    // The follow item and the six languages 0 to 5.
    ASSERT_EQ(7u, Count(audio));
    EXPECT_EQ(0xFFFFu, Value(audio, 0));
    EXPECT_EQ(0u, Selected(audio)) << "following the interface";
    for (uint32_t i = 0; i < Count(text); ++i)
        EXPECT_NE(7u, Value(text, i));
    // Finds an item by the language it stands for, so the test depends on no order of the list. A
    // language that is not offered gives the null index.
    auto indexOf = [&](FrameId list, uint32_t language) {
        for (uint32_t i = 0; i < Count(list); ++i)
            if (Value(list, i) == language)
                return i;
        return CTL_DROPLIST_INDEX_NULL;
    };
    EXPECT_EQ(indexOf(text, 0), Selected(text));
    EXPECT_TRUE(Until([&] { return ItemText(text, indexOf(text, 3)) == L"German (Deutsch)"; }))
        << ItemText(text, indexOf(text, 3)).c_str();
    EXPECT_TRUE(Until([&] { return ItemText(text, indexOf(text, 0)) == L"English"; }));

    // Following: the audio language goes with the interface's.
    Choose(text, indexOf(text, 2));
    EXPECT_EQ(2, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(2, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    // The item that read "English" before is now decoded in language 2 on the same page, without
    // its being opened again.
    EXPECT_TRUE(Until([&] { return ItemText(text, indexOf(text, 0)) == L"[2] [2] English (English)"; }))
        << ItemText(text, indexOf(text, 0)).c_str();
    Choose(audio, 0);
    EXPECT_EQ(2, UiLanguageGet(UI_LANGUAGE_USE_AUDIO)) << "the follow item while following changes nothing";
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH));

    // A language of its own for audio ends the following; choosing the item again follows.
    Choose(audio, indexOf(audio, 4));
    EXPECT_EQ(4, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH));
    // Back to language 0 for the interface while audio stays at 4, which shows that the following
    // really ended. Choosing the follow item next takes audio to 0 at once.
    Choose(text, indexOf(text, 0));
    EXPECT_EQ(4, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    Choose(audio, 0);
    EXPECT_EQ(0, UiLanguageGet(UI_LANGUAGE_USE_AUDIO));
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH));

    // The store refuses language 6: the list goes back and the refusal is shown.
    s_state = UI_STATE_STORE;
    // No message box yet, so the one found after the choice belongs to this refusal.
    EXPECT_FALSE(FrameGetChild(page, 36));
    Choose(text, indexOf(text, 6));
    EXPECT_EQ(0, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_EQ(indexOf(text, 0), Selected(text));
    EXPECT_TRUE(FrameGetChild(page, 36)) << "the refusal";
    EXPECT_TRUE(Until([&] { return MessageBoxText(FrameGetChild(page, 36)) == L"Chinese is not offered here."; }))
        << "the refusal names the language: " << MessageBoxText(FrameGetChild(page, 36)).c_str();
}

//===========================================================================
// The sound page
//===========================================================================
class DlgOptSoundTest : public DlgOptionsTest {
protected:
    // The sound is shut down before its window goes, and the sound system lets go of the window
    // handle before the handle is destroyed. The base class comes last, when no output runs any
    // more.
    void TearDown () override {
        SndShutdown();
        SndSetDeviceSetting(SND_DEVICE_NULL);
        SndResetSettings();
        SndSetWindow(nullptr);
        if (m_window)
            DestroyWindow(m_window);
        DlgOptionsTest::TearDown();
    }
    // The output on a window of the test's own (DirectSound needs one).
    void StartSound (int setting) {
        // Ends any earlier output first, then sets the device, the window and the setting before
        // SndInit starts the new one. An assertion that fails here leaves only this method, not
        // the test that called it.
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_DSOUND, SndGetDsDevice());
        m_window = CreateWindowExW(0, L"STATIC", L"sound", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_window);
        SndSetWindow(m_window);
        SndSetDeviceSetting(setting);
        SndInit(1);
    }
    // Owned by the fixture and destroyed in TearDown. A test that destroys the window itself must
    // set this back to null, or TearDown would destroy it a second time.
    HWND m_window = nullptr;
};

TEST_F(DlgOptSoundTest, TheNullOutput) {
    StartSound(SND_DEVICE_NULL);
    // 30 in the preference against 0.9 in the sound system, so the slider's value tells which of
    // the two the page reads.
    PrefSetValue(PREF_VALUE_VOL_MASTER, 30);
    SndSetMasterVolume(0.9f);
    SndSetTypeVolume(SND_TYPE_MUSIC, 0.25f);
    SndSetGlobalFocus(true);
    SndSetQuality(3);
    FrameId page = OpenPage(DlgOptSoundProc);
    EXPECT_EQ(30, SliderValue(FrameGetChild(page, 2))) << "the stored master volume, not the sound system's";
    EXPECT_EQ(25, SliderValue(FrameGetChild(page, 4)));
    EXPECT_FALSE(Checked(FrameGetChild(page, 13))) << "background play is on";
    EXPECT_EQ(3, SliderValue(FrameGetChild(page, 17)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 20))) << "no hardware voices";
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 21)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 18)));
    EXPECT_TRUE(Until([&] { return Text(FrameGetChild(page, 19)) == L"Output: none"; }))
        << Text(FrameGetChild(page, 19)).c_str();
    EXPECT_FALSE(FrameGetChild(FrameGetChild(page, 23), 0)) << "no music library, no status";

    // Each volume slider to its own type; the value stored.
    const struct {
        uint32_t code;
        int      type;
        unsigned pref;
    } volumes[] = { { 4, 3, PREF_VALUE_VOL_MUSIC }, { 6, 0, PREF_VALUE_VOL_BACKGROUND }, { 8, 1, PREF_VALUE_VOL_EFFECT },
                    { 10, 4, PREF_VALUE_VOL_DIALOG }, { 12, 2, PREF_VALUE_VOL_UI } };
    // Sliders hold whole percentages and the sound system fractions, so 60 has to arrive as 0.6
    // for exactly the type in the row, and as 60 in its preference.
    for (const auto & v : volumes) {
        Slide(FrameGetChild(page, v.code), 60, CTL_SLIDER_NOTIFY_CHANGED);
        EXPECT_NEAR(0.6f, SndGetTypeVolume((unsigned)v.type), 1e-3f) << v.code;
        EXPECT_EQ(60u, PrefGetValue(v.pref)) << v.code;
    }
    Slide(FrameGetChild(page, 2), 20, CTL_SLIDER_NOTIFY_CHANGED);
    EXPECT_EQ(20u, PrefGetValue(PREF_VALUE_VOL_MASTER));
    // The box is the inverse of background play: it starts unchecked with the focus setting on,
    // and checking it turns that setting off.
    Toggle(FrameGetChild(page, 13));
    EXPECT_FALSE(SndGetGlobalFocus());
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));
    Slide(FrameGetChild(page, 17), 1, CTL_SLIDER_NOTIFY_CHANGED);
    EXPECT_EQ(1, SndGetQuality());
    EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_SOUND_QUALITY));
    Toggle(FrameGetChild(page, 18));
    // Only agreement is asked for, since the test does not set the stereo setting beforehand and
    // so cannot name the value a toggle gives.
    EXPECT_EQ(SndGetOptimizeStereo(), PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO) != 0);

    // The defaults: the sound system's and the preferences, and the page shows them.
    Click(FrameGetChild(page, 22));
    EXPECT_EQ(100u, PrefGetValue(PREF_VALUE_VOL_MASTER));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_SOUND_QUALITY));
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));
    EXPECT_EQ(100, SliderValue(FrameGetChild(page, 2)));
    EXPECT_EQ(2, SliderValue(FrameGetChild(page, 17)));
    EXPECT_TRUE(Checked(FrameGetChild(page, 13)));
    // The defaults of the five types are not written out here; each preference must equal the
    // sound system's own volume in per cent. The added 0.5 rounds to the nearest whole number, as
    // the cast alone would turn 28.99 into 28.
    for (const auto & v : volumes)
        EXPECT_EQ((uint32_t)(SndGetTypeVolume((unsigned)v.type) * 100 + 0.5f), PrefGetValue(v.pref)) << v.code;
}

// Wine's DirectSound: the output named, the hardware box by its voices, and EAX, which
// Wine does not offer, disabled however hardware 3-D is set.
TEST_F(DlgOptSoundTest, WinesDirectSound) {
    StartSound(SND_DEVICE_DSOUND);
    // Fatal, as the checks below say something about DirectSound only if that output really
    // started.
    ASSERT_EQ(SND_DEVICE_DSOUND, SndGetOutputKind());
    FrameId page = OpenPage(DlgOptSoundProc);
    EXPECT_TRUE(Until([&] { return Text(FrameGetChild(page, 19)) == L"Output: DirectSound"; }));
    const FrameId hardware = FrameGetChild(page, 20);
    const FrameId eax = FrameGetChild(page, 21);
    // Compared with what the device reports rather than with a fixed answer, so the test holds
    // with and without hardware voices.
    EXPECT_EQ(SndCanHardware3d(), FrameIsEnabled(hardware));
    EXPECT_FALSE(SndCanEax());
    // On, off and on again: the first toggle must switch it on, so the box has to start unchecked,
    // and the second pass over "on" shows that switching off left nothing behind.
    for (bool on : { true, false, true }) {
        DlgOptionsTest::Toggle(hardware);
        EXPECT_EQ(on, Checked(hardware));
        EXPECT_EQ(on ? 1u : 0u, PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D));
        EXPECT_FALSE(FrameIsEnabled(eax)) << "no EAX to offer";
        EXPECT_FALSE(Checked(eax));
    }
}

// The music library's status by its state: none configured shows nothing; one that
// cannot be used, one that is ready and one that plays their icons.
TEST_F(DlgOptSoundTest, TheMusicLibrarysStatus) {
    // The temporary folder exists but holds no music library, which gives the case of a folder
    // that is set and cannot be used.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const char * standIns = getenv("VD_VELDRUNE");
    ASSERT_TRUE(standIns) << "VD_VELDRUNE is not set";
    std::wstring good;
    // Widens the path one byte at a time, which fits a path of plain ASCII characters.
    for (const char * c = standIns; *c; ++c)
        good += (wchar_t)*c;
    good += L"\\good";
    // The image is not the status number: status 1 shows image 1, status 2 image 3 and status 3
    // image 0. The last two rows share a folder and differ only in whether an instance was
    // started.
    const struct {
        std::wstring folder;
        bool         start;         // an instance of the library started
        int          status;
        uint32_t     image;         // CTL_IMAGELIST_NO_INDEX: no icon
    } cases[] = { { L"", false, 0, CTL_IMAGELIST_NO_INDEX }, { temp, false, 1, 1 }, { good, false, 2, 3 },
                  { good, true, 3, 0 } };
    for (const auto & c : cases) {
        // The folder is in the registry before StartSound, so each round's sound system starts
        // with that round's path. The row with an empty folder deletes the value instead of
        // writing an empty one.
        HOsRegKey key = OsRegCreateKey(HKEY_CURRENT_USER, L"Software\\Aubrel", KEY_ALL_ACCESS);
        ASSERT_TRUE(key);
        if (c.folder.empty())
            OsRegDeleteValue(key, L"MusicPath");
        else
            OsRegWriteString(key, L"MusicPath", c.folder.c_str());
        OsRegCloseKey(key);
        StartSound(SND_DEVICE_MUTE);
        const uint32_t instance = c.start ? SndMusicLibraryStart() : 0;
        EXPECT_EQ(c.start, instance != 0);
        EXPECT_EQ(c.status, SndGetMusicLibraryStatus());
        const FrameId page = OpenPage(DlgOptSoundProc);
        const FrameId icon = FrameGetChild(FrameGetChild(page, 23), 0);
        EXPECT_EQ(c.image != CTL_IMAGELIST_NO_INDEX, icon != 0) << c.status;
        if (icon) {
            uint32_t index = CTL_IMAGELIST_NO_INDEX;
            CtlImageListGetImage(icon, nullptr, &index);
            EXPECT_EQ(c.image, index);
        }
        FrameDestroy(page);
        // The library's instance ends before the sound system, and the window after both. The
        // member is nulled because the next round's StartSound puts a new window in it, and
        // TearDown must not destroy this one again.
        SndMusicLibraryStop(instance);
        SndShutdown();
        SndSetWindow(nullptr);
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    // Removes the value again, as the registry outlives the test and a path left there would be
    // found by later runs.
    HOsRegKey key = OsRegCreateKey(HKEY_CURRENT_USER, L"Software\\Aubrel", KEY_ALL_ACCESS);
    OsRegDeleteValue(key, L"MusicPath");
    OsRegCloseKey(key);
}

//===========================================================================
// The key-binding page
//===========================================================================
class DlgKeyTest : public DlgOptionsTest {
protected:
    // Keeps the page in m_page, which every helper below uses to find its controls; a test calls
    // this before any of them.
    FrameId Open () {
        m_page = OpenPage(DlgKeyProc);
        return m_page;
    }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_page, code); }
    // The list of actions is not a direct child of the page: child 2 is a scrolling view, and the
    // list is the page within it, so the view is asked for it.
    FrameId Actions () const {
        FrameId list = 0;
        FrameSendMsg(Child(2), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
    // An item's id is its action's number. No notification is sent by hand here, unlike in
    // SelectRow, so the list itself has to tell the page which action is now selected.
    void SelectAction (uint32_t action) {
        FrameSendMsg(Actions(), CTL_FLIST_MSG_SELECT, (void *)(uintptr_t)action, nullptr);
    }
    // Reports a key as the capture control does, without a keyboard event. This also allows key
    // numbers that no keyboard would send.
    void Capture (uint32_t key) { FrameNotifyParent(Child(8), DLG_KEYCAPTURE_NOTIFY_KEY, key, 0); }
    // The keys the bound-keys list shows.
    std::vector<uint32_t> Bound () const {
        std::vector<uint32_t> keys;
        uint32_t rows = 0;
        FrameSendMsg(Child(5), CTL_LIST_MSG_ROW_COUNT, nullptr, &rows);
        for (uint32_t row = 0; row < rows; ++row) {
            CtlListItem item = {};
            // Only the value field is asked for; in this list it holds the number of the key.
            item.fieldMask = FIELD_VALUE;
            item.index = row;
            FrameSendMsg(Child(5), CTL_LIST_MSG_GET_ITEM, &item, nullptr);
            keys.push_back(item.value);
        }
        return keys;
    }
    void SelectRow (uint32_t row) {
        FrameSendMsg(Child(5), CTL_LIST_MSG_SELECT, (void *)(uintptr_t)row, nullptr);
        FrameNotifyParent(Child(5), CTL_LIST_NOTIFY_SELECTION, row, 0);
    }
    // The key pressed reaches the frames as its action.
    uint32_t Produces (uint32_t key) {
        // Read from the frame layer and not from the preferences, so it shows whether a change of
        // the map also reached the place where key presses are translated.
        uint32_t table[CONST_KEYS];
        FrameKeyGetRemapTable(CONST_KEYS, table);
        return table[key];
    }
    // The key map as the account block carries it to the login server and back.
    static void ThroughAccountBlock () {
        // The account preferences are reset between writing the block and reading it, so a map
        // found afterwards can only have come out of the block.
        TArray<uint8_t> block;
        PrefDataWrite(PREF_LOCATION_ACCT, &block);
        PrefResetAccount();
        PrefSetAcctData(block.Count(), block.Ptr());
    }
    FrameId m_page = 0;
};

TEST_F(DlgKeyTest, AssignRemoveDefaultsAndUndo) {
    Open();
    // Every action, sorted by name, 128 selected with its description and keys.
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
        EXPECT_TRUE(FrameGetChild(Actions(), action)) << action;
    CtlFrameListSelAnswer sel = {};
    FrameSendMsg(Actions(), CTL_FLIST_MSG_GET_SEL, nullptr, &sel);
    EXPECT_EQ(CONST_KEY_FIRST, sel.itemId);
    EXPECT_TRUE(Until([&] { return Text(Child(3)) == L"What command 128 does"; }));
    // Child 12 is undo, 11 restores the defaults, 9 assigns the captured key and 10 removes the
    // selected one. Each is enabled only while it would change something, and a page just opened
    // on the built-in map offers none of these changes.
    EXPECT_FALSE(FrameIsEnabled(Child(12))) << "nothing to undo";
    EXPECT_FALSE(FrameIsEnabled(Child(11))) << "the built-in map";
    EXPECT_FALSE(FrameIsEnabled(Child(9)));

    // F11 opens the options: its action lists it; key 116 can never be assigned, nor a key
    // to the action it already has.
    SelectAction(CONST_KEY_OPTIONS);
    EXPECT_EQ(std::vector<uint32_t>{ KEY_F11 }, Bound());
    Capture(116);
    EXPECT_FALSE(FrameIsEnabled(Child(9)));
    Capture(KEY_F11);
    EXPECT_FALSE(FrameIsEnabled(Child(9)));
    // The label names the action the captured key has now, even though the key cannot be assigned
    // to it again.
    EXPECT_TRUE(Until([&] { return Text(Child(7)) == L"Bound to: Action 141"; })) << Text(Child(7)).c_str();

    // Assigning F12 (the exit question's) moves it here.
    Capture(KEY_F12);
    ASSERT_TRUE(FrameIsEnabled(Child(9)));
    Click(Child(9));
    EXPECT_EQ((std::vector<uint32_t>{ KEY_F11, KEY_F12 }), Bound());
    EXPECT_EQ(CONST_KEY_OPTIONS, PrefGetKeys()[KEY_F12]);
    EXPECT_EQ(CONST_KEY_OPTIONS, Produces(KEY_F12)) << "the frame layer has the new map";
    ThroughAccountBlock();
    EXPECT_EQ(CONST_KEY_OPTIONS, PrefGetKeys()[KEY_F12]) << "the account block carries the map";
    EXPECT_TRUE(FrameIsEnabled(Child(12)));
    EXPECT_TRUE(FrameIsEnabled(Child(11)));
    // A key has one action in the map, so assigning F12 to the options took it from the exit
    // question, whose list is now empty.
    SelectAction(CONST_KEY_EXIT_QUESTION);
    EXPECT_TRUE(Bound().empty()) << "gone from the other action";
    s_state = UI_STATE_PREGAME_CHAR_SELECT;
    Key(KEY_F12);
    EXPECT_TRUE(Options()) << "F12 opens the options now";
    // Destroyed directly rather than by another key press, so that the key-binding page is the
    // only one left to work with.
    FrameDestroy(Options());

    // Removing a key binds it to itself.
    SelectAction(CONST_KEY_OPTIONS);
    EXPECT_FALSE(FrameIsEnabled(Child(10)));
    SelectRow(0);
    ASSERT_TRUE(FrameIsEnabled(Child(10)));
    Click(Child(10));
    EXPECT_EQ(std::vector<uint32_t>{ KEY_F12 }, Bound());
    // An entry equal to its own key number means unbound, in the preferences as well as in the
    // frame layer's table.
    EXPECT_EQ(KEY_F11, PrefGetKeys()[KEY_F11]);
    EXPECT_EQ(KEY_F11, Produces(KEY_F11));
    Capture(KEY_F11);
    EXPECT_TRUE(Until([&] { return Text(Child(7)) == L"Bound to: nothing"; })) << Text(Child(7)).c_str();

    // Defaults, then undo back to the map the page opened with.
    Click(Child(11));
    EXPECT_EQ(std::vector<uint32_t>{ KEY_F11 }, Bound());
    // The whole map is compared, so an entry left over from the changes above would be found even
    // if its action is not on show.
    EXPECT_TRUE(std::equal(PrefGetKeys(), PrefGetKeys() + PREF_KEYS, ConstKeyGetDefaultMap()));
    EXPECT_FALSE(FrameIsEnabled(Child(11)));
    EXPECT_FALSE(FrameIsEnabled(Child(12))) << "the page opened with the built-in map";
    // The options action is still selected, so key 50 goes to it. That differs from the map the
    // page opened with and enables undo, which must bring key 50 back to itself.
    Capture(50);
    Click(Child(9));
    EXPECT_TRUE(FrameIsEnabled(Child(12)));
    Click(Child(12));
    EXPECT_TRUE(std::equal(PrefGetKeys(), PrefGetKeys() + PREF_KEYS, ConstKeyGetDefaultMap()));
    EXPECT_EQ(50u, Produces(50));
}

// A map with entries that are neither the key nor an action (the account block's reader
// drops them, the map's setter does not): the keys show as unbound and nothing is named
// for them.
TEST_F(DlgKeyTest, ForeignEntriesShowAsUnbound) {
    uint32_t keys[PREF_KEYS];
    std::copy(ConstKeyGetDefaultMap(), ConstKeyGetDefaultMap() + PREF_KEYS, keys);
    // Three kinds of foreign entry: 9999 and 0xFFFF are no actions, and 12 is the number of
    // another key, below 128 where the actions begin.
    keys[50] = 9999;
    keys[51] = 0xFFFF;
    keys[52] = 12;
    PrefSetKeys(PREF_KEYS, keys);
    Open();
    for (uint32_t key : { 50u, 51u, 52u }) {
        Capture(key);
        // The key can be assigned like any unbound one, so a foreign entry does not lock it.
        EXPECT_TRUE(FrameIsEnabled(Child(9)));
        EXPECT_TRUE(Until([&] { return Text(Child(7)) == L"Bound to: nothing"; })) << key;
    }
    // A number that is no key at all, far beyond the end of the map: assigning must stay disabled,
    // so that it is never used as an index.
    Capture(0xFFFFFFFF);
    EXPECT_FALSE(FrameIsEnabled(Child(9)));
}

} // namespace

