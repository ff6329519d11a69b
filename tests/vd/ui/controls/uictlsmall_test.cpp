// The small game controls on a started interface: web link addresses against Python's
// urllib.parse.quote (safe='') and bad link values from servers; gaps, hints and the
// spinner as tables and on frames; the drop menu's closing click, its disabled entries;
// the toggle's hot part; the fading layout; the hide-interface countdown with posted
// input, the cursor and a second control; the input-method indicator; the labelled
// edit, the animated selection; the count-down dialog and the key capture field.
#include "vd/ui/uitest.h"
#include <cmath>
#include <string>
#include <vector>
#include "base/os/win32/ime/ime.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/const/constmission.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dlgkeycapture.h"
#include "vd/ui/dialog/dlgtimeout.h"

using namespace uitest;

namespace {

// The frame procedures are plain functions with no access to the fixture, so they record into
// these statics. The records outlast a test, which is why SetUp clears all three.
std::vector<Notified> s_controlNotified;
std::vector<uint32_t> s_contentParts;
std::vector<std::wstring> s_dialogTexts;

// A parent that records its children's notifications.
uint32_t SmallParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // childCode is kept so that a test can tell which child of the parent notified it. The
        // labelled edit test filters on it.
        s_controlNotified.push_back({ notify.childCode, notify.notifyId, notify.value1 });
    }
    // Recording doesn't consume the message: notifications go on to the default handling like
    // everything else.
    return FrameDefaultProc(hdr, data, result);
}

// On top of a toggle: the content parts it asks its own frame for.
uint32_t PartRecorder (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CONTENT) {
        // Only the selector is kept, and the request is answered here with 0 instead of being
        // passed on. A test reads which parts were asked for, not what was drawn.
        s_contentParts.push_back(((const FrameMsgContent *)data)->selector);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// On top of a message dialog: the texts it is given.
uint32_t TextRecorder (const FrameMsgHdr & hdr, void * data, void * result) {
    // The text is copied into a wstring at once, so a record doesn't depend on the sender's
    // buffer. The message is then passed on, and the dialog still gets its text.
    if (hdr.msgId == DLG_MSG_MSG_SET_TEXT)
        s_dialogTexts.push_back((const wchar_t *)data);
    return FrameDefProc(hdr, data, result);
}

// A check button for the drop menu.
uint32_t CheckButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The base class is named while the frame is being set up. The check box bit is ORed in
    // through the styles pointer, so the styles the creator asked for stay.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
        base->baseProc = UiCtlBtnProc;
        *base->styles |= CTLBTN_STYLE_CHECKBOX;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Searches the whole record, whichever child sent the notification and however often. An expected
// absence therefore means something only if no earlier step of the test sent the same pair, or if
// the record was cleared first.
bool WasNotified (uint32_t notifyId, uintptr_t value1) {
    for (const Notified & n : s_controlNotified) {
        if (n.notifyId == notifyId && n.value1 == value1)
            return true;
    }
    return false;
}

// Each control is made under m_parent, whose procedure records its notifications. Input is posted
// as events, so it takes the same path as a player's mouse and keys.
class UiCtlSmallTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        // Both flags are cleared before a link exists: the link test expects the address in
        // OpenedUrls() directly after the label's notification, with no step in between to answer
        // a question.
        PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
        PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 0);
        s_controlNotified.clear();
        s_contentParts.clear();
        s_dialogTexts.clear();
        m_parent = FrameCreate(Root(), 0, 900, SmallParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 700 });
        Turn();
    }
    void TearDown () override {
        // Undoes the map type that LinkAddressesAndTips sets, so it doesn't carry over into the
        // next test.
        ConstMissionStandInReset();
        UiTest::TearDown();
    }
    // Returns after a turn, so the frame has been through one update with its rectangle set. A
    // test that has to add a class before that first turn calls FrameCreate itself.
    FrameId Make (FrameProc proc, void * param, const FramePointF & at, const FrameSizeF & size, uint32_t styles = 0,
                  uint32_t code = 1) {
        const FrameId frame = FrameCreate(m_parent, styles, code, proc, param, nullptr);
        FrameSetRect(frame, at, size);
        Turn();
        return frame;
    }
    // Posted input at the middle of a frame.
    EventMouseData MouseAt (FrameId frame) {
        FrameRectF client;
        FrameGetClientRect(&client, frame);
        FrameSizeF root;
        FrameGetRootSize(&root);
        FramePointF point;
        // The middle is computed in the frame's own client coordinates and mapped to frame 0.
        // Events carry fractions of the root, so on a root 1280 wide the point 640 is posted as
        // 0.5.
        FrameMapPointBetween(&point, frame, { 0.5f * (client.x1 - client.x0), 0.5f * (client.y1 - client.y0) }, 0);
        return { EVENT_BUTTON_NONE, 0, point.x / root.w, point.y / root.h, 0, 0 };
    }
    void MoveTo (FrameId frame) {
        EventMouseData mouse = MouseAt(frame);
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        Turn();
    }
    void MoveAway () {
        // A point just inside the far corner of the root, away from the controls the tests place.
        EventMouseData mouse = { EVENT_BUTTON_NONE, 0, 0.999f, 0.999f, 0, 0 };
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        Turn();
    }
    // Posts a move, a press and a release at the frame's middle without a turn. Callers run Turn()
    // before they look at the effects.
    void Click (FrameId frame) {
        EventMouseData mouse = MouseAt(frame);
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        // button says which button changed, buttons is the mask of those held: 1 during the press
        // and 0 again at the release.
        mouse.button = 0;
        mouse.buttons = 1;
        Raise(EVENT_BUTTON_DOWN, sizeof(mouse), &mouse);
        mouse.buttons = 0;
        Raise(EVENT_BUTTON_UP, sizeof(mouse), &mouse);
    }
    // Posts the press and the release together and runs no turn, as Click does.
    void Key (uint32_t key) {
        EventKeyData data = { key, 0, 0 };
        Raise(EVENT_KEY_DOWN, sizeof(data), &data);
        Raise(EVENT_KEY_UP, sizeof(data), &data);
    }
    // Time passes in steps, so timers and fades see a series of updates rather than one jump. The
    // number of steps is rounded up: 1 s in 16 ms steps is 63 turns, or 1008 ms.
    void Seconds (float seconds, uint32_t stepMs = 50) {
        // Adding a half before the cast rounds to the nearest millisecond instead of cutting off
        // the fraction.
        for (uint32_t ms = 0; ms < (uint32_t)(seconds * 1000 + 0.5f); ms += stepMs)
            Turn(stepMs);
    }

    FrameId m_parent = 0;
};

// Formats into a buffer of the full address size and returns a copy, so the results can be
// compared as strings.
std::string LinkAddress (const UiCtlLink & link) {
    char address[UI_CTLLINK_ADDRESS_CHARS];
    UiCtlWebLinkAddress(link, sizeof(address), address);
    return address;
}

const std::string WIKI = "https://wiki.vd-online.example/wiki/";

//===========================================================================
// Web link
//===========================================================================
TEST_F(UiCtlSmallTest, GuildPagesAreQuotedUtf8) {
    // The right column is urllib.parse.quote(name.replace(" ", "_").encode("utf-8"), safe="").
    static const struct Case {
        const wchar_t * name;
        const char *    quoted;
    } s_cases[] = {
        { L"Iron Wolves",                  "Iron_Wolves" },
        { L"Les Chevaliers \u00C9ternels", "Les_Chevaliers_%C3%89ternels" },
        { L"\u9F8D\u306E\u9A0E\u58EB\u56E3", "%E9%BE%8D%E3%81%AE%E9%A8%8E%E5%A3%AB%E5%9B%A3" },
        { L"100% Pure",                    "100%25_Pure" },
        { L"Salt/Pepper & Co",             "Salt%2FPepper_%26_Co" },
        { L"a-b.c_d~e",                    "a-b.c_d~e" },
    };
    // A space becomes an underscore before quoting, and the underscore needs no escape; a literal
    // percent sign does. So "100% Pure" gives 100%25_Pure. Other characters are escaped byte by
    // byte from their UTF-8 form: U+00C9 is the bytes C3 89, hence %C3%89.
    for (const Case & c : s_cases)
        EXPECT_EQ(WIKI + "Guild:" + c.quoted, LinkAddress({ UI_LINK_GUILD, 0, 0, c.name })) << c.quoted;

    // A name too long for the address is cut between escapes, whatever the cut's offset.
    for (const wchar_t * lead : { L"", L"a", L"ab" }) {
        // A lead of zero, one or two plain characters shifts the escapes that follow. As an escape
        // is three characters long, the end of the buffer meets it at each of its three possible
        // offsets.
        std::wstring name = lead;
        std::string quoted = WIKI + "Guild:" + std::string(name.begin(), name.end());
        // Each ideograph is three UTF-8 bytes and so nine characters of address. A hundred of them
        // make 900, which the checks below need to be more than the buffer holds.
        for (unsigned i = 0; i < 100; ++i) {
            name += L"\u9F8D";
            quoted += "%E9%BE%8D";
        }
        const std::string address = LinkAddress({ UI_LINK_GUILD, 0, 0, name.c_str() });
        // One place goes to the terminator and at most two are given up to avoid splitting an
        // escape, so the length lies between UI_CTLLINK_ADDRESS_CHARS - 3 and
        // UI_CTLLINK_ADDRESS_CHARS - 1.
        EXPECT_GE(address.size(), UI_CTLLINK_ADDRESS_CHARS - 3);
        EXPECT_EQ(quoted.substr(0, address.size()), address);
        // The first character left out must begin an escape. The cut may still fall between two
        // bytes of one ideograph, because only whole escapes are required.
        EXPECT_EQ('%', quoted[address.size()]) << address;
    }
}

TEST_F(UiCtlSmallTest, LinkAddressesAndTips) {
    // Variant 0 of a map names its outpost. For variant 1 the map's type decides: map 30 is made
    // explorable here, while map 31 keeps its type and comes out as a mission.
    ConstMissionStandInSetType(30, UI_CTLLINK_MAP_EXPLORABLE);
    EXPECT_EQ(WIKI + "Game_link:Quest_17", LinkAddress({ UI_LINK_QUEST, 17, 0, nullptr }));
    EXPECT_EQ(WIKI + "Game_link:Outpost_30", LinkAddress({ UI_LINK_MAP, 30, 0, nullptr }));
    EXPECT_EQ(WIKI + "Game_link:Explorable_30", LinkAddress({ UI_LINK_MAP, 30, 1, nullptr }));
    EXPECT_EQ(WIKI + "Game_link:Mission_31", LinkAddress({ UI_LINK_MAP, 31, 1, nullptr }));
    EXPECT_EQ(WIKI + "Game_link:Skill_3421", LinkAddress({ UI_LINK_SKILL, 3421, 0, nullptr }));
    EXPECT_EQ(WIKI + "Game_link:Skills_for_profession_10", LinkAddress({ UI_LINK_PROFESSION, 10, 0, nullptr }));

    // The tip leaves out the scheme, and a wiki page keeps only its host.
    static const struct Case {
        const char * address;
        const char * tip;
    } s_tips[] = {
        { "HTTP://www.example/a/b",                  "www.example/a/b" },
        { "https://www.example/a",                   "www.example/a" },
        { "https://wiki.vd-online.example/wiki/X",   "wiki.vd-online.example" },
        { "ftp://x/y",                               "ftp://x/y" },
    };
    // The scheme is matched without regard to case, as the first row shows. One that isn't
    // recognised, such as ftp, leaves the address whole.
    for (const Case & c : s_tips) {
        char tip[UI_CTLLINK_ADDRESS_CHARS];
        UiCtlWebLinkTipAddress(c.address, sizeof(tip), tip);
        EXPECT_STREQ(c.tip, tip) << c.address;
    }
}

TEST_F(UiCtlSmallTest, ALinkValueOutOfRangeLeavesTheLinkAsItWas) {
    const FrameId link = Make(UiCtlWebLinkProc, nullptr, { 10, 10 }, { 200, 20 });
    // The link opens its address when this label notifies it with id 6. The test sends that
    // notification itself, so no mouse is involved.
    const FrameId label = FrameGetChild(link, 0);
    ASSERT_TRUE(label);
    // A good value comes first. Without it, a bad value that had been ignored could not be told
    // from one that had cleared the link.
    FrameSendMsg(link, UI_CTLLINK_MSG_GUILD, (void *)L"Iron Wolves", nullptr);
    const std::string guild = WIKI + "Guild:Iron_Wolves";

    // Values a server could send: each is logged and changes nothing.
    const UiCtlLinkMap badMap = { CONST_MAPS, 0 }, badVariant = { 3, 2 };
    // The skill, quest and profession limits are counts, so passing the limit itself is the first
    // value out of range. The map is refused once for its number and once for its variant, the
    // guild once for an empty name and once for null.
    FrameSendMsg(link, UI_CTLLINK_MSG_SKILL, (void *)(uintptr_t)UI_CTLLINK_SKILLS, nullptr);
    FrameSendMsg(link, UI_CTLLINK_MSG_QUEST, (void *)(uintptr_t)UI_CTLLINK_CHALLENGES, nullptr);
    FrameSendMsg(link, UI_CTLLINK_MSG_PROFESSION, (void *)(uintptr_t)UI_CTLLINK_PROFESSIONS, nullptr);
    FrameSendMsg(link, UI_CTLLINK_MSG_URL, (void *)(uintptr_t)0, nullptr);
    FrameSendMsg(link, UI_CTLLINK_MSG_MAP, (void *)&badMap, nullptr);
    FrameSendMsg(link, UI_CTLLINK_MSG_MAP, (void *)&badVariant, nullptr);
    FrameSendMsg(link, UI_CTLLINK_MSG_GUILD, (void *)L"", nullptr);
    FrameSendMsg(link, UI_CTLLINK_MSG_GUILD, nullptr, nullptr);
    // One opening after all eight messages is enough: if any of them had been taken, the last
    // address would differ from the guild's.
    FrameNotifyParent(label, 6, 0, 0);
    ASSERT_FALSE(OpenedUrls().empty());
    EXPECT_EQ(guild, OpenedUrls().back());

    // A good one replaces it.
    FrameSendMsg(link, UI_CTLLINK_MSG_SKILL, (void *)(uintptr_t)12, nullptr);
    FrameNotifyParent(label, 6, 0, 0);
    EXPECT_EQ(WIKI + "Game_link:Skill_12", OpenedUrls().back());
    // Starts at 0, so a message left unanswered would fail the check.
    uint32_t available = 0;
    FrameSendMsg(link, UI_CTLLINK_MSG_AVAILABLE, nullptr, &available);
    EXPECT_EQ(1u, available);
}

//===========================================================================
// Gap, hint box and spinner
//===========================================================================
TEST_F(UiCtlSmallTest, GapAndHintGeometry) {
    // p is the size of one pixel, and every inset and thickness scales with it. A plain vertical
    // gap has 3 per pixel at each side, which is 6 at p = 2; a framed gap is 12 per pixel thick,
    // which is 24.
    static const struct Case {
        uint32_t   styles;
        float      p;
        FrameRectF insets;
        float      thickness;
    } s_gaps[] = {
        { 0,                                                  1, { 0, 3, 0, 4 }, 1 },
        { UI_CTLGAP_STYLE_VERTICAL,                           2, { 6, 0, 6, 0 }, 2 },
        { UI_CTLGAP_STYLE_FRAMED,                             2, { 0, 0, 0, 0 }, 24 },
        { UI_CTLGAP_STYLE_FRAMED | UI_CTLGAP_STYLE_VERTICAL,  1, { 0, 0, 0, 0 }, 12 },
    };
    for (const Case & c : s_gaps) {
        const FrameRectF insets = UiCtlGapInsets(c.styles, c.p);
        EXPECT_TRUE(insets.x0 == c.insets.x0 && insets.y0 == c.insets.y0 && insets.x1 == c.insets.x1
            && insets.y1 == c.insets.y1) << std::hex << c.styles;
        EXPECT_EQ(c.thickness, UiCtlGapThickness(c.styles, c.p)) << std::hex << c.styles;
    }
    // On a frame: a vertical framed gap measures 12 pixels wide.
    const FrameId gap = Make(UiCtlGapProc, nullptr, { 10, 10 }, { 0, 100 },
        UI_CTLGAP_STYLE_FRAMED | UI_CTLGAP_STYLE_VERTICAL);
    // The gap was made with a width of 0, so the width found here comes from its measuring and not
    // from its rectangle.
    FrameSizeF size = { 0, 0 };
    FrameMeasure(gap, &size, { 0, 0 });
    EXPECT_FLOAT_EQ(12 * FrameGetPixelScale(), size.w);

    // The flags work together: SECOND selects one picture on its own and a different one alongside
    // WARNING.
    EXPECT_EQ(151819u, UiCtlHintArt(UI_CTLHINT_WARNING | UI_CTLHINT_SECOND));
    EXPECT_EQ(344369u, UiCtlHintArt(UI_CTLHINT_SECOND));
    EXPECT_EQ(151817u, UiCtlHintArt(UI_CTLHINT_CLOSE));
    // y1 is the upper edge, since y grows upwards. The close flag raises the top inset from 12 to
    // 26.
    EXPECT_EQ(26, UiCtlHintInsets(UI_CTLHINT_CLOSE).y1);
    EXPECT_EQ(12, UiCtlHintInsets(0).y1);
}

TEST_F(UiCtlSmallTest, TheSpinnerDressesScrollBars) {
    // The end arrow's image starts from 1 and the start arrow's from 0, and 2 is added when the
    // second argument names that same arrow. So the end arrow gives 1 + 2 = 3 for itself and stays
    // at 1 for the other.
    EXPECT_EQ(3u, UiCtlSpinnerArrowImage(CTL_SCROLL_PART_END_ARROW, CTL_SCROLL_END_ARROW));
    EXPECT_EQ(1u, UiCtlSpinnerArrowImage(CTL_SCROLL_PART_END_ARROW, CTL_SCROLL_START_ARROW));
    EXPECT_EQ(2u, UiCtlSpinnerArrowImage(CTL_SCROLL_PART_START_ARROW, CTL_SCROLL_START_ARROW));
    EXPECT_EQ(0u, UiCtlSpinnerArrowImage(CTL_SCROLL_PART_START_ARROW, CTL_SCROLL_NONE));

    // The page is an empty frame that needs no scrolling. The view has a bar all the same because
    // of CTL_VIEW_STYLE_SCROLL_ALWAYS.
    CtlViewChildParams page = { 0, FrameDefaultProc, nullptr };
    const FrameId view = Make(UiCtlViewProc, &page, { 10, 10 }, { 200, 200 },
        CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ALWAYS);
    const FrameId bar = FrameGetChild(view, 3);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(FrameHasClass(bar, UiCtlSpinnerProc));
}

TEST_F(UiCtlSmallTest, GroupHeaderOpensAndCloses) {
    // The create parameter is the address of this pointer, not the text itself, so the variable
    // must last until Make returns.
    const wchar_t * name = TextFromId(13);
    const FrameId header = Make(UiCtlGroupHeaderProc, &name, { 10, 10 }, { 200, 20 });
    const FrameId button = FrameGetChild(header, UI_CTLGROUP_CHILD_OPEN);
    ASSERT_TRUE(button);
    FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)1, nullptr);
    uint32_t open = 0;
    FrameSendMsg(header, UI_CTLGROUP_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(1u, open);
    // The value in the notification is the new state: the header was set open, so the first click
    // reports 0 and the second 1.
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(WasNotified(UI_CTLGROUP_NOTIFY_OPEN, 0));
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(WasNotified(UI_CTLGROUP_NOTIFY_OPEN, 1));
}

// A press on the header's name with the first button opens or closes it as its button
// does; the mouse's press is what the name's click carries.
TEST_F(UiCtlSmallTest, AClickOnTheGroupNameTogglesTheHeader) {
    const wchar_t * name = TextFromId(13);
    const FrameId header = Make(UiCtlGroupHeaderProc, &name, { 10, 10 }, { 200, 20 });
    const FrameId label = FrameGetChild(header, UI_CTLGROUP_CHILD_NAME);
    ASSERT_TRUE(label);
    FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)1, nullptr);
    // The label's size depends on its text, which may take some turns to arrive. Each try
    // therefore aims at the label's present middle, and the press waits until the mouse is known
    // to be over it.
    ASSERT_TRUE(Until([&] {
        MoveTo(label);
        return FrameGetMouseFrame() == label;
    }));
    Click(label);
    Turn();
    EXPECT_TRUE(WasNotified(UI_CTLGROUP_NOTIFY_OPEN, 0));
    // Starts at 1, so that only a real answer can give the expected 0.
    uint32_t open = 1;
    FrameSendMsg(header, UI_CTLGROUP_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(0u, open);
}

//===========================================================================
// Drop menu, toggle and fading layout
//===========================================================================
TEST_F(UiCtlSmallTest, TheClosingClickLeavesTheMenuClosed) {
    // param points to label, and Make gets the address of param, so both locals have to last
    // through the creation of the button.
    const CtlBtnCreateParam label = { TextFromId(13) };
    UiCtlDropMenuParam param = { CheckButtonProc, (void *)&label };
    const FrameId menu = Make(UiCtlDropMenuProc, &param, { 100, 400 }, { 200, 30 });
    const FrameId button = FrameGetChild(menu, UI_CTLMENU_CHILD_BUTTON);
    ASSERT_TRUE(button);

    Click(button);
    Turn();
    // The list exists as a child only while the menu is open. Its presence is what the checks
    // below use to tell open from closed.
    FrameId list = FrameGetChild(menu, UI_CTLMENU_CHILD_LIST);
    ASSERT_TRUE(list);
    EXPECT_TRUE(WasNotified(UI_CTLMENU_NOTIFY_OPENED, 0));

    // Entries: one enabled, one present but disabled.
    // Texts the realm serves ("OK", "Cancel"): an entry without one has no room inside.
    const std::wstring ok = TextFromId(23), cancel = TextFromId(24);
    // The number is the id by which the list finds the entry's frame, and the one reported when
    // the entry is chosen. The text is held by pointer, so the strings above must outlast the add
    // messages.
    const UiCtlDropMenuItem one = { 41, { nullptr, nullptr, nullptr, ok.c_str() } };
    const UiCtlDropMenuItem two = { 42, { nullptr, nullptr, nullptr, cancel.c_str() } };
    FrameSendMsg(menu, UI_CTLMENU_MSG_ADD, (void *)&one, nullptr);
    FrameSendMsg(menu, UI_CTLMENU_MSG_ADD_DISABLED, (void *)&two, nullptr);
    FrameId first = 0, second = 0;
    FrameSendMsg(list, CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)41, &first);
    FrameSendMsg(list, CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)42, &second);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(FrameIsEnabled(first));
    EXPECT_FALSE(FrameIsEnabled(second));
    EXPECT_EQ(42u, FrameGetUserData(second));
    Turn();

    // The click on the button closes the open list and does not open it again.
    Click(button);
    Turn();
    EXPECT_FALSE(FrameGetChild(menu, UI_CTLMENU_CHILD_LIST));
    EXPECT_EQ(0u, FrameGetUserData(button));
    // One more turn, because a reopening put off by the closing click would show only now.
    Turn();
    EXPECT_FALSE(FrameGetChild(menu, UI_CTLMENU_CHILD_LIST));

    // The next click opens it; a chosen entry closes it with its id.
    Click(button);
    Turn();
    // Opening again makes a new list, so the old frame id can't be used and the entry has to be
    // added and looked up once more.
    list = FrameGetChild(menu, UI_CTLMENU_CHILD_LIST);
    ASSERT_TRUE(list);
    FrameSendMsg(menu, UI_CTLMENU_MSG_ADD, (void *)&one, nullptr);
    Turn();
    FrameSendMsg(list, CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)41, &first);
    ASSERT_TRUE(first);
    // Once its label has arrived and the list has taken its size.
    ASSERT_TRUE(Until([&] {
        MoveTo(first);
        return FrameGetMouseFrame() == first;
    }));
    Click(first);
    Turn();
    EXPECT_TRUE(WasNotified(UI_CTLMENU_NOTIFY_CHOSEN, 41));
    EXPECT_FALSE(FrameGetChild(menu, UI_CTLMENU_CHILD_LIST));
}

TEST_F(UiCtlSmallTest, AToggleUnderTheMouseDrawsItsHotPartOnlyWhileOff) {
    // The toggle's create parameter is a pointer to a pointer to its flags, hence the two locals.
    const uint32_t flags = 0;
    const uint32_t * param = &flags;
    // Created directly and not through Make, so that PartRecorder is in place before the first
    // turn.
    const FrameId toggle = FrameCreate(m_parent, 0, 1, UiCtlBaseProc, &param, nullptr);
    FrameAddClass(toggle, PartRecorder, 0);
    FrameSetRect(toggle, { 300, 300 }, { 24, 24 });
    Turn();
    MoveTo(toggle);
    // The highlight bit cleared while the mouse stays: still hot.
    FrameSendMsg(toggle, UI_CTLBASE_MSG_HIGHLIGHT, nullptr, nullptr);
    // Cleared after the highlight message and before the redraw is asked for, so the record holds
    // just the parts of the redraw below.
    s_contentParts.clear();
    FrameInvalidateContent(toggle);
    Turn();
    EXPECT_NE(s_contentParts.end(), std::find(s_contentParts.begin(), s_contentParts.end(), UI_CTLBASE_PART_HOT));
    EXPECT_NE(s_contentParts.end(), std::find(s_contentParts.begin(), s_contentParts.end(), UI_CTLBASE_PART_OFF));

    // The content isn't invalidated by hand this time, so the parts found below come from a redraw
    // that the change of state itself brings about.
    FrameSendMsg(toggle, UI_CTLBASE_MSG_ON, (void *)1, nullptr);
    s_contentParts.clear();
    Turn();
    EXPECT_EQ(s_contentParts.end(), std::find(s_contentParts.begin(), s_contentParts.end(), UI_CTLBASE_PART_HOT));
    EXPECT_NE(s_contentParts.end(), std::find(s_contentParts.begin(), s_contentParts.end(), UI_CTLBASE_PART_ON));
}

TEST_F(UiCtlSmallTest, AFadeLayoutLeftWithinItsFadeEndsDim) {
    const FrameId panel = Make(FrameDefaultProc, nullptr, { 500, 100 }, { 100, 100 });
    FrameAddClass(panel, UiCtlFadeLayoutProc, 0);
    // The dim opacity is there as soon as the class is added, before any turn.
    EXPECT_FLOAT_EQ(UI_CTLFADE_OPACITY, FrameGetOpacity(panel));
    MoveTo(panel);
    // A short stay of about 100 ms, so the mouse leaves while the panel is still brightening. The
    // fade has to turn round from where it is and still end at the dim value.
    Turn(100);
    MoveAway();
    Seconds(0.6f);
    EXPECT_NEAR(UI_CTLFADE_OPACITY, FrameGetOpacity(panel), 0.01f);

    MoveTo(panel);
    Seconds(0.6f);
    EXPECT_NEAR(1.0f, FrameGetOpacity(panel), 0.01f);
}

//===========================================================================
// Hide-interface button and the edit box's indicator
//===========================================================================
TEST_F(UiCtlSmallTest, HideInterfaceCountsDownFromTheLastInput) {
    // Both must hold at the start, or the later checks for a hidden interface and cursor could
    // pass without the control having done anything.
    ASSERT_TRUE(FrameMarkedShown());
    ASSERT_TRUE(FrameIsCursorShown());
    const FrameId hide = Make(UiCtlHideUiProc, nullptr, { 10, 600 }, { 150, 30 });
    EXPECT_EQ(hide, UiCtlHideUiGetInstance());
    FrameSendMsg(hide, UI_CTLHIDEUI_MSG_ARM, (void *)1, nullptr);

    // A move at 0.5 s starts the second of grace again: hidden 11 s after it, not before.
    Seconds(0.5f);
    MoveAway();
    // One second of grace and ten of countdown make 11 s. Without the restart the interface would
    // be gone by now, 11.2 s after arming; with it only about 10.7 s have counted, and the next
    // 0.6 s go past the limit.
    Seconds(10.7f);
    EXPECT_TRUE(FrameMarkedShown());
    Seconds(0.6f);
    EXPECT_FALSE(FrameMarkedShown());
    EXPECT_FALSE(FrameIsCursorShown());

    // A key shows both again, and the countdown starts over 1 s later.
    Key(40);
    Turn();
    EXPECT_TRUE(FrameMarkedShown());
    EXPECT_TRUE(FrameIsCursorShown());
    Seconds(11.5f);
    EXPECT_FALSE(FrameMarkedShown());

    // A second control ends the first, which gives the interface and cursor back.
    const FrameId second = Make(UiCtlHideUiProc, nullptr, { 10, 640 }, { 150, 30 });
    // At most one of these controls exists at a time: making the second destroys the first, which
    // must undo its hiding on the way out.
    EXPECT_FALSE(FrameIsValid(hide));
    EXPECT_EQ(second, UiCtlHideUiGetInstance());
    EXPECT_TRUE(FrameMarkedShown());
    EXPECT_TRUE(FrameIsCursorShown());

    // Armed and hidden, then destroyed: the cursor count ends where it began.
    FrameSendMsg(second, UI_CTLHIDEUI_MSG_ARM, (void *)1, nullptr);
    Seconds(11.5f);
    ASSERT_FALSE(FrameIsCursorShown());
    FrameDestroy(second);
    Turn();
    EXPECT_TRUE(FrameMarkedShown());
    EXPECT_TRUE(FrameIsCursorShown());
    // Showing the cursor is counted. If the control had left one show too many, this single hide
    // would not be enough; one hide too many would already have failed the check above. The count
    // is put back afterwards.
    FrameShowCursor(false);
    EXPECT_FALSE(FrameIsCursorShown());
    FrameShowCursor(true);
    EXPECT_EQ(0u, UiCtlHideUiGetInstance());
}

TEST_F(UiCtlSmallTest, InputMethodIndicatorImages) {
    static const struct Case {
        unsigned language;
        uint32_t state;
        uint32_t image;
    } s_cases[] = {
        { IME_LANG_NONE, 0,       UI_CTLEDIT_NO_IMAGE },
        { 5,             1,       UI_CTLEDIT_NO_IMAGE },
        { IME_LANG_KOR,  0,       0 },
        { IME_LANG_KOR,  1,       IME_LANG_KOR },
        { IME_LANG_JPN,  0x5,     IME_LANG_JPN },
        { IME_LANG_CHT,  0x10000, 5 },
        { IME_LANG_CHT,  0x30001, 7 },
        { IME_LANG_CHS,  0x20000, 17 },
        { IME_LANG_CHS,  0x80000, 23 },
        // No image, never an assertion: past the table, or a mode of another language.
        { IME_LANG_CHS,  0x90000, UI_CTLEDIT_NO_IMAGE },
        { IME_LANG_KOR,  0x10000, UI_CTLEDIT_NO_IMAGE },
        { IME_LANG_JPN,  0x20000, UI_CTLEDIT_NO_IMAGE },
        { 24,            1,       UI_CTLEDIT_NO_IMAGE },
    };
    // The upper half of the state is added to a base for the language. For IME_LANG_CHT 1 gives 5
    // and 3 gives 7; for IME_LANG_CHS 2 gives 17 and 8 gives 23, so 9 falls past the end. With an
    // upper half of 0, the Korean rows give 0 or the language's own number by the lowest bit.
    for (const Case & c : s_cases)
        EXPECT_EQ(c.image, UiCtlEditImeImage(c.language, c.state)) << c.language << " " << std::hex << c.state;
}

//===========================================================================
// Labelled edit and animated selection
//===========================================================================
TEST_F(UiCtlSmallTest, LabelledEditMeasuresAndPassesEditNotifications) {
    // Four lines, so that the label is taller than the edit box beside it and sets the height of
    // the field. param only points at the coded text, so a copy is kept.
    const CodedString * text = TextEncode(8, TEXT_PARAM_STR_FIRST, L"One\nTwo\nThree\nFour", 0);
    const std::wstring coded = text;
    UiCtlLabelEditParam param = { 0, coded.c_str() };
    const FrameId field = Make(UiCtlLabelEditProc, &param, { 10, 10 }, { 300, 0 });
    const FrameId edit = FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT);
    ASSERT_TRUE(edit);
    FrameSizeF editSize = { 0, 0 };
    FrameMeasure(edit, &editSize, { 300, 0 });
    // The label's text may arrive some turns later. Until then the field has no reason to be
    // taller than the edit box, whose own height was measured for comparison.
    ASSERT_TRUE(Until([&] { return UiCtlGetPreferredSize(field).h > editSize.h; }));
    FrameSizeF size = { 0, 0 };
    FrameMeasure(field, &size, { 300, 0 });
    EXPECT_FLOAT_EQ(UiCtlGetPreferredSize(field).h, size.h);

    // Sent from the edit box to the field, its parent. m_parent sees one only if the field passes
    // it on under its own child code, 1.
    for (uint32_t id = 6; id <= 12; ++id)
        FrameNotifyParent(edit, id, 100 + id, 0);
    std::vector<uint32_t> passed;
    for (const Notified & n : s_controlNotified) {
        if (n.childCode == 1 && n.notifyId >= FRAME_NOTIFY_EX)
            passed.push_back(n.notifyId);
    }
    // Ids 6 to 11 go through once each and in order, while 12 stops at the field. Notifications
    // below FRAME_NOTIFY_EX were left out above, since they don't come from this loop.
    EXPECT_EQ((std::vector<uint32_t>{ 6, 7, 8, 9, 10, 11 }), passed);

    // Edit messages reach the edit box.
    FrameSendMsg(field, CTL_EDIT_MSG_SET_TEXT, (void *)L"abc", nullptr);
    uint32_t length = 0;
    FrameSendMsg(field, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    EXPECT_EQ(3u, length);
}

TEST_F(UiCtlSmallTest, TheSelectionRunsACycleInTwoSeconds) {
    const FrameId selection = Make(UiCtlAnimSelectionProc, nullptr, { 10, 10 }, { 77, 77 });
    // 16 ms steps keep the error small: the first second really runs 1008 ms, a phase of about
    // 0.504, and the tolerance of 0.03 stands for 60 ms of the cycle.
    Seconds(1.0f, 16);
    EXPECT_NEAR(0.5f, UiCtlAnimSelectionPhase(selection), 0.03f);
    Seconds(1.0f, 16);
    const float phase = UiCtlAnimSelectionPhase(selection);
    // After two seconds the phase is close to where it wraps and may be read on either side. It
    // must lie below 1 in both cases.
    EXPECT_TRUE(phase < 0.03f || phase > 0.97f) << phase;
    EXPECT_LT(phase, 1.0f);
}

//===========================================================================
// Count-down dialog and key capture
//===========================================================================
TEST_F(UiCtlSmallTest, TheCountDownShowsEverySecondAndEnds) {
    const std::wstring text = TextFromId(13);
    const wchar_t * param[1] = { text.c_str() };
    // TextRecorder has to be on the dialog before the count-down starts, or the first text would
    // be missed.
    const FrameId dialog = FrameCreate(m_parent, 0, 5, DlgTimeoutProc, param, nullptr);
    FrameAddClass(dialog, TextRecorder, 0);
    // Builds the coded text expected for a number of seconds, so the texts are compared in coded
    // form with no wait for decoding.
    auto shows = [&](uint32_t left) {
        return std::wstring(TextEncode(DLG_TIMEOUT_TEXT, TEXT_PARAM_CODED_FIRST, text.c_str(), TEXT_PARAM_NUM_FIRST,
            left, 0));
    };
    DlgTimeoutStart(dialog, 15);
    Turn();
    ASSERT_EQ(1u, s_dialogTexts.size());
    EXPECT_EQ(shows(15), s_dialogTexts[0]);
    Turn(1000);
    ASSERT_EQ(2u, s_dialogTexts.size());
    EXPECT_EQ(shows(14), s_dialogTexts[1]);

    // 2.6 s late: three fewer.
    Turn(2600);
    // About 3.6 s have gone by since the start, leaving 11.4, and the dialog shows 11. A late turn
    // brings a single text: 13 and 12 are skipped, not caught up one by one.
    ASSERT_EQ(3u, s_dialogTexts.size());
    EXPECT_EQ(shows(11), s_dialogTexts[2]);
    for (uint32_t left = 10; left > 0; --left) {
        Turn(1000);
        EXPECT_EQ(shows(left), s_dialogTexts.back());
    }
    // With 1 showing the dialog is still there and has reported nothing. Expiry comes only with
    // the step to 0.
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_FALSE(WasNotified(DLG_TIMEOUT_NOTIFY_EXPIRED, 0));
    Turn(1000);
    // The text for 0 is given before the dialog goes away. It can still be checked afterwards
    // because the recorder holds copies.
    EXPECT_EQ(shows(0), s_dialogTexts.back());
    EXPECT_TRUE(WasNotified(DLG_TIMEOUT_NOTIFY_EXPIRED, 0));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(UiCtlSmallTest, TheKeyCaptureFieldTakesKeysWhileFocused) {
    // Another frame holds key 35 and key 9.
    const FrameId other = Make(FrameDefaultProc, nullptr, { 600, 10 }, { 50, 50 }, 0, 2);
    // One key is registered plainly and one with priority, so the focused field has to win over
    // both kinds.
    FrameRegisterKey(other, 35, 0);
    FrameRegisterKey(other, 9, FRAME_KEY_PRIORITY);
    const FrameId field = Make(DlgKeyCaptureProc, nullptr, { 10, 10 }, { 200, 24 }, 0, 3);
    FrameSetFocus(field);
    Turn();
    ASSERT_TRUE(FrameIsFocused(field));
    // The length is asked of the field anew at each call, as the name of a captured key may need
    // some turns to appear.
    auto length = [&] {
        uint32_t chars = 0;
        FrameSendMsg(field, CTL_EDIT_MSG_GET_LENGTH, nullptr, &chars);
        return chars;
    };

    // Empty: key 18 is captured like any key, and its name shows.
    Key(18);
    EXPECT_TRUE(WasNotified(DLG_KEYCAPTURE_NOTIFY_KEY, 18));
    ASSERT_TRUE(Until([&] { return length() > 0; }));
    // Filled: it clears the field.
    s_controlNotified.clear();
    Key(18);
    // A cleared field reports -1, which as an unsigned value has all bits set. The cast through
    // intptr_t gives the same value at any pointer width.
    EXPECT_TRUE(WasNotified(DLG_KEYCAPTURE_NOTIFY_KEY, (uintptr_t)(intptr_t)-1));
    EXPECT_EQ(0u, length());

    // Keys others registered reach the focused field.
    s_controlNotified.clear();
    Key(9);
    EXPECT_TRUE(WasNotified(DLG_KEYCAPTURE_NOTIFY_KEY, 9));
    Key(35);
    EXPECT_TRUE(WasNotified(DLG_KEYCAPTURE_NOTIFY_KEY, 35));
    // Without the focus they are the other frame's again.
    FrameSetFocus(0);
    // Key 35 was reported just above, so without this the check would find the old entry. No turn
    // follows the key, as none was needed for the reports before.
    s_controlNotified.clear();
    Key(35);
    EXPECT_FALSE(WasNotified(DLG_KEYCAPTURE_NOTIFY_KEY, 35));
}

} // namespace
