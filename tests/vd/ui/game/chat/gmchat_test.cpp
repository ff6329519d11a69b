// The chat window: outgoing texts, commands, checks, states and tabs, the edit lines'
// keys, the log's lines, links, filters and fades.
#include "gmchattest.h"
#include "base/rtl/time.h"
#include "vd/account/accttemplate.h"
#include "vd/char/charcli.h"

using namespace gmchattest;

namespace {

//===========================================================================
// The rules without frames
//===========================================================================
TEST(GmChatRules, OutgoingTextAndLimits) {
    // The tab picks the designator, and the name matters only on tab 5, which is why the cases for
    // the other tabs leave it empty.
    struct Case {
        uint32_t        tab;
        const wchar_t * raw;
        const wchar_t * name;
        const wchar_t * message;
    };
    // A designator is added only when the text has none: "hello" on tab 0 becomes "!hello". Tab 5
    // wraps the name in, so "hi" to "abc" becomes "\"abc,hi". A leading slash or a whisper typed
    // out by hand goes through unchanged, whatever the tab.
    const Case cases[] = {
        { 0, L"hello",   L"",    L"!hello" },
        { 0, L"@hi",     L"",    L"@hi" },          // a designator of its own goes as typed
        { 1, L"team",    L"",    L"%team" },
        { 2, L"guild",   L"",    L"@guild" },
        { 3, L"a",       L"",    L"#a" },
        { 4, L"b",       L"",    L"$b" },
        { 5, L"hi",      L"abc", L"\"abc,hi" },
        { 5, L"/wiki x", L"abc", L"/wiki x" },
        { 3, L"\"x,y",   L"",    L"\"x,y" },
    };
    for (const Case & c : cases) {
        TArray<wchar_t> out;
        GmChatPrefixMessage(c.tab, c.raw, c.name, &out);
        EXPECT_EQ(std::wstring(c.message), out.Ptr()) << "tab " << c.tab;
    }
    // The limit counts the terminator, so 121 lets 120 characters into the line. A whisper also
    // pays for the name and its comma: 121 - (3 + 1) = 117, and 121 - (19 + 1) = 101. On tab 4 the
    // name length of 7 changes nothing.
    EXPECT_EQ(121u, GmChatMessageLimit(0, 0));
    EXPECT_EQ(121u, GmChatMessageLimit(4, 7));
    EXPECT_EQ(117u, GmChatMessageLimit(5, 3));
    EXPECT_EQ(101u, GmChatMessageLimit(5, 19));
    // The longest whisper fits the outgoing text: designator, name, comma, text.
    EXPECT_EQ(GMCHAT_MESSAGE_CHARS - 1, 1 + 19 + 1 + (GmChatMessageLimit(5, 19) - 1));

    // The body starts after the designator and the blanks behind it. Null means nothing is left to
    // say; blanks at the end of a real body are kept, as in "x ".
    EXPECT_EQ(nullptr, GmChatMessageBody(L"!"));
    EXPECT_EQ(nullptr, GmChatMessageBody(L"% \t "));
    EXPECT_EQ(std::wstring(L"x "), GmChatMessageBody(L"!  x "));
}

TEST(GmChatRules, CommandTokens) {
    struct Case {
        const wchar_t * raw;
        bool            developer;
        int32_t         command;
        const wchar_t * rest;
    };
    // A token matches whole and without regard to case, may stand in quotes, and may be a word of
    // another language. The rest begins after the blanks that follow the token. The developer flag
    // selects a different set of commands rather than adding to the usual one: "/help" fails with
    // it and "/.examine" fails without it.
    const Case cases[] = {
        { L"/wiki",            false, GMCHAT_CMD_WIKI,   L"" },
        { L"/WIKI some text",  false, GMCHAT_CMD_WIKI,   L"some text" },
        { L"/wikipedia x",     false, -1,                nullptr },
        { L"wiki",             false, -1,                nullptr },
        { L"/",                false, -1,                nullptr },
        { L"/report  ",        false, GMCHAT_CMD_REPORT, L"" },
        { L"/Hilfe",           false, GMCHAT_CMD_HELP,   L"" },
        { L"/\x30D8\x30EB\x30D7", false, GMCHAT_CMD_HELP, L"" },
        { L"/\"wiki\" x",      false, GMCHAT_CMD_WIKI,   L"x" },
        { L"/.chatdump",       true,  GMCHAT_DEV_CHAT_DUMP, L"" },
        { L"/.examine now",    true,  GMCHAT_DEV_EXAMINE, L"now" },
        { L"/.toggleExamine",  true,  GMCHAT_DEV_TOGGLE,  L"" },
        { L"/.examine",        false, -1,                nullptr },
        { L"/help",            true,  -1,                nullptr },
    };
    for (const Case & c : cases) {
        // The rest starts out null so that a parse that sets nothing shows up as "?" below,
        // instead of building a string from a null pointer.
        const wchar_t * rest = nullptr;
        EXPECT_EQ(c.command, GmChatParseToken(c.raw, c.developer, &rest)) << c.raw;
        // Cases without a command give a null rest and are compared by the command number alone.
        if (c.rest) {
            EXPECT_EQ(std::wstring(c.rest), rest ? rest : L"?") << c.raw;
        }
    }
}

TEST(GmChatRules, MarksTipsAndColours) {
    TArray<uint32_t> marks;
    EXPECT_EQ(0u, GmChatCheckMarks(L"same", L"same", &marks));
    EXPECT_EQ(0u, marks.Count());
    // The literal is split because the hex escape would otherwise take the "d" as another digit.
    // The typed text has four characters, a and b match the checked text, and the marks carry one
    // entry for each typed character: 0, 0, 1, 1.
    EXPECT_EQ(2u, GmChatCheckMarks(L"ab\x1C" L"d", L"ab#", &marks));
    ASSERT_EQ(4u, marks.Count());
    EXPECT_EQ((std::vector<uint32_t> { 0, 0, 1, 1 }), std::vector<uint32_t>(marks.Ptr(), marks.Ptr() + 4));

    // The argument is a set of bits but one text is chosen: 2 and 4 each win over 8, and 0 or 1
    // gives the general text 100298.
    EXPECT_EQ(100298u, GmChatCheckTipText(0));
    EXPECT_EQ(100298u, GmChatCheckTipText(1));
    EXPECT_EQ(715u, GmChatCheckTipText(2 | 8));
    EXPECT_EQ(713u, GmChatCheckTipText(4 | 8));
    EXPECT_EQ(714u, GmChatCheckTipText(8));

    // Tab 1 has a colour of its own for ordinary text. A leading slash or a last argument of 8
    // turns the same line white.
    EXPECT_EQ(0xFFFFC060u, GmChatLineTextColor(1, L"hi", 0));
    EXPECT_EQ(0xFFFFFFFFu, GmChatLineTextColor(1, L"/hi", 0));
    EXPECT_EQ(0xFFFFFFFFu, GmChatLineTextColor(1, L"hi", 8));
    EXPECT_EQ(0xFFE0E0E0u, GmChatLineTextColor(5, L"hi", 0));
    // Both tables are indexed by comm type and need an entry for each of the 17 types the loop
    // below visits. Text and channel colours differ for some types, such as 0, and agree for
    // others, such as 2.
    const uint32_t text[] = { 0xFFE0E0E0, 0xFFE0E0E0, 0xFFC0D0FF, 0xFFFFFFFF, 0xFFB0B0B0, 0xFF50FFDF, 0xFFFFFFFF,
                              0xFFCCCCCC, 0xFF50FFDF, 0xFFE0E0E0, 0xFF80FF80, 0xFFE0E0E0, 0xFFFFC4C0, 0xFFFF9020,
                              0xFFE0E0E0, 0xFFCCCCCC, 0xFFCCCCCC };
    const uint32_t channel[] = { 0xFFFFC060, 0xFF60A0FF, 0xFFC0D0FF, 0xFFFFFF80, 0xFFCCCCCC, 0xFF50FFDF, 0xFFFFFFFF,
                                 0xFFCCCCCC, 0xFFCCCCCC, 0xFF00FF60, 0xFF80FF80, 0xFF80C0FF, 0xFFFFC0C4, 0xFFFF9020,
                                 0xFF80C0FF, 0xFFCCCCCC, 0xFFCCCCCC };
    for (uint32_t commType = 0; commType < 17; ++commType) {
        EXPECT_EQ(text[commType], GmChatGetTextColor(commType)) << commType;
        EXPECT_EQ(channel[commType], GmChatGetChannelColor(commType)) << commType;
    }
    // The wider spacing holds at 1 and 8, and the values just outside them, 0 and 9, fall back to
    // 2.
    EXPECT_EQ(6.0f, GmChatGetLineSpacing(1));
    EXPECT_EQ(6.0f, GmChatGetLineSpacing(8));
    EXPECT_EQ(2.0f, GmChatGetLineSpacing(0));
    EXPECT_EQ(2.0f, GmChatGetLineSpacing(9));

    // The index is the tab and the value its key code, so the codes are not in tab order: 53
    // belongs to tab 1 and 50 to tab 2.
    const uint32_t keys[] = { 49, 53, 50, 51, 52, 3 };
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab)
        EXPECT_EQ(tab, GmChatKeyGetTab(keys[tab]));
    // A key that belongs to no tab returns CHAT_TABS, one past the last valid index, so callers
    // must compare before using it. A tab out of range likewise maps to comm type 15, which the
    // log drops.
    EXPECT_EQ(CHAT_TABS, GmChatKeyGetTab(54));
    EXPECT_EQ(15u, GmChatTabGetCommType(6));
}

TEST(GmChatRules, QuoteText) {
    struct Case {
        uint32_t        commType;
        const wchar_t * text;
        const wchar_t * quoted;
    };
    // On comm type 11 each <p> inside the quote starts a new quoted paragraph, and a paragraph of
    // plain text gets its length: "one" becomes <quote=3>one. A paragraph with markup, "b<b>c",
    // keeps a bare <quote>, and an empty one disappears. Type 0 is left alone.
    const Case cases[] = {
        { 11, L"<a=1>N</a>: <quote>one<p>two<p>",  L"<a=1>N</a>: <quote=3>one<quote=3>two" },
        { 11, L"x<quote>a<p>b<b>c",                L"x<quote=1>a<quote>b<b>c" },
        { 0,  L"x<quote>a<p>b",                    L"x<quote>a<p>b" },
        { 0,  L"no quote <p> here",                L"no quote <p> here" },
        { 11, L"x<quote>",                         L"x" },
        { 11, L"x<quote><",                        L"x<quote><" },
    };
    for (const Case & c : cases) {
        TArray<wchar_t> text;
        // The extra element copies the terminator, which the array needs because it is read back
        // as a C string.
        text.AddRange(c.text, StrLen(c.text) + 1);
        GmChatQuoteText(c.commType, &text);
        EXPECT_EQ(std::wstring(c.quoted), text.Ptr()) << c.text;
    }
}

// Compares the whole code exactly: SKILL is type 0, GEAR type 1, and anything else, an empty code
// included, is 2, which the linker takes as no template.
uint32_t FakeTemplateType (const wchar_t code[]) {
    return !wcscmp(code, L"SKILL") ? 0 : !wcscmp(code, L"GEAR") ? 1 : 2;
}
// Returns string literals, so the pointers stay valid for as long as the linker needs them. The
// context argument is ignored.
const wchar_t * FakeDisclaimer (uint32_t type, void *) {
    return type ? L"Gear: " : L"Build: ";
}

// The links are filtered by the chat filter, which reads the user's filter file: the
// interface's fixture gives it its folders.
class GmChatLinkTest : public ChatTest {};

TEST_F(GmChatLinkTest, TemplateLinks) {
    struct Case {
        uint32_t        commType;
        const wchar_t * text;
        const wchar_t * linked;
        unsigned        links;
    };
    // Template anchors count up from 2, since 1 is the sender's name link. The text is cut into
    // runs that carry their lengths: "see " is 4, "Tank" is 4 and " ok" is 3. The title colour
    // 4292927712 is 0xFFE0E0E0, the text colour of comm types 0 and 9. One bad reference leaves
    // the whole quote plain, so the good [A;SKILL] after [T;NOPE] is not linked and the run counts
    // 8 + 1 + 9 = 18.
    const Case cases[] = {
        { 0, L"N: <quote>see [Tank;SKILL] ok",
             L"N: <quote=4>see <a=2 color=@Quest>[Build: </a><a=2 color=4292927712><quote=4>Tank</a>"
             L"<a=2 color=@Quest>]</a><quote=3> ok", 1 },
        { 9, L"<quote>[A;SKILL][B;GEAR]",
             L"<quote=0><a=2 color=@Quest>[Build: </a><a=2 color=4292927712><quote=1>A</a><a=2 color=@Quest>]</a>"
             L"<quote=0><a=3 color=@Quest>[Gear: </a><a=3 color=4292927712><quote=1>B</a><a=3 color=@Quest>]</a>", 2 },
        // Unbalanced or empty references and codes that are no template stay plain text.
        { 0, L"<quote>[;SKILL]",          L"<quote=8>[;SKILL]", 0 },
        { 0, L"<quote>[T;]",              L"<quote=4>[T;]", 0 },
        { 0, L"<quote>[T;SKILL",          L"<quote=8>[T;SKILL", 0 },
        { 0, L"<quote>]T;SKILL[",         L"<quote=9>]T;SKILL[", 0 },
        { 0, L"<quote>[T;NOPE] [A;SKILL]", L"<quote=18>[T;NOPE] [A;SKILL]", 0 },
        // Party and alliance lines carry no links.
        { 3, L"<quote>[T;SKILL]",         L"<quote=9>[T;SKILL]", 0 },
        { 12, L"<quote>[T;SKILL]",        L"<quote=9>[T;SKILL]", 0 },
        { 0, L"plain [T;SKILL]",          L"plain [T;SKILL]", 0 },
    };
    for (const Case & c : cases) {
        TArray<wchar_t> text;
        text.AddRange(c.text, StrLen(c.text) + 1);
        TArray<GmChatTemplateLink> links;
        GmChatLinkTemplates(c.commType, 0, &text, &links, FakeTemplateType, FakeDisclaimer, nullptr);
        EXPECT_EQ(std::wstring(c.linked), text.Ptr()) << c.text;
        EXPECT_EQ(c.links, links.Count()) << c.text;
    }
    // The links array is what a click is resolved against, so its entries must agree with the
    // anchors in the text: the second reference has index 1 and anchor 3.
    TArray<wchar_t> text;
    const wchar_t * two = L"<quote>[A;SKILL] [B;GEAR]";
    text.AddRange(two, StrLen(two) + 1);
    TArray<GmChatTemplateLink> links;
    GmChatLinkTemplates(0, 0, &text, &links, FakeTemplateType, FakeDisclaimer, nullptr);
    // This must stop the test, because the lines after it index the second entry.
    ASSERT_EQ(2u, links.Count());
    EXPECT_EQ(3u, links[1].anchor);
    EXPECT_EQ(std::wstring(L"GEAR"), links[1].code.Ptr());
    EXPECT_EQ(std::wstring(L"B"), links[1].title.Ptr());
    EXPECT_EQ(1u, links[1].type);
}

//===========================================================================
// The window
//===========================================================================
class GmChatWindowTest : public ChatTest {};

TEST_F(GmChatWindowTest, SavedStateAndTab) {
    struct Case {
        uint32_t savedState, savedTab;
        const wchar_t * recentName;
        uint32_t state;
        int32_t  tab;
    };
    // The order of the cases matters. The partner is added before a window exists, so the list
    // lives outside the window; the whisper case without a name therefore has to run before the
    // one that adds "Friend". An unknown saved state, 7, falls back to idle (0) but keeps its tab.
    const Case cases[] = {
        { 1, 2, nullptr,  1, 2 },
        { 7, 4, nullptr,  0, 4 },
        { 2, 5, nullptr,  2, 0 },        // a saved whisper tab without a name starts on tab 0
        { 2, 5, L"Friend", 2, 5 },
    };
    for (const Case & c : cases) {
        if (c.recentName)
            ChatEditAddPartner(c.recentName);
        Open(c.savedState, c.savedTab);
        EXPECT_EQ(c.state, State()) << c.savedState << "/" << c.savedTab;
        EXPECT_EQ(c.tab, Tab()) << c.savedState << "/" << c.savedTab;
        // Idle hides the tabs, the filters belong to state 1 alone, and the name line needs both a
        // state other than idle and tab 5. The log shows in each state.
        EXPECT_EQ(c.state != 0, FrameIsShown(Tabs()));
        EXPECT_EQ(c.state == 1, FrameIsShown(FrameGetChild(m_chat, GMCHAT_CHILD_FILTERS)));
        EXPECT_EQ(c.state != 0 && c.tab == 5, FrameIsShown(Name()));
        EXPECT_TRUE(FrameIsShown(Log()));
        // The window reads the saved state and tab as it opens, so each case needs a new one. The
        // old frame is destroyed, its id cleared, and a turn run before the next is opened.
        FrameDestroy(m_chat);
        m_chat = 0;
        Turn();
    }
}

TEST_F(GmChatWindowTest, SendsWithDesignatorsAndWhispers) {
    Open(GMCHAT_STATE_TYPING, 0);
    EXPECT_TRUE(FrameIsVisible(m_chat));
    EXPECT_TRUE(FrameIsVisible(Line()));
    Say(L"@hi");
    EXPECT_EQ(L"@hi", LastSent()) << "a designator of the text's own";
    EXPECT_EQ(0u, State()) << "a sent line closes typing";
    EXPECT_EQ(L"", Text(Line()));
    // Sending returns the window to idle without touching the stored tab.
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_CHAT_TAB));

    // The name arrives with a guild tag, which is removed before the name line is filled. The
    // message also selects tab 5 and puts the focus on the text line, so the user can type at
    // once.
    FrameSendMsg(m_chat, GMCHAT_MSG_WHISPER, (void *)L"abc [Guild]", nullptr);
    Turn();
    EXPECT_EQ(5, Tab());
    EXPECT_EQ(L"Abc", Text(Name())) << "the name line capitalises its words";
    EXPECT_TRUE(FrameIsFocused(Line()));
    Say(L"hi");
    EXPECT_EQ(L"\"Abc,hi", LastSent());

    // The line holds 116 characters with a three-letter name: the whisper fits 121.
    FrameSendMsg(m_chat, GMCHAT_MSG_WHISPER, (void *)L"abc", nullptr);
    Turn();
    FrameSetFocus(Line());
    // 130 characters are more than the line takes. The limit of 117 includes the terminator, so
    // typing stops at 116 and the other 14 are lost.
    Type(std::wstring(130, L'x').c_str());
    EXPECT_EQ(116u, Text(Line()).size());

    // Blank lines and a designator alone are not sent.
    HotKey(49, FRAME_MODIFIER_SHIFT);
    EXPECT_EQ(0, Tab());
    // The last sent text is not reset between sends, so the check compares it with a copy taken
    // before the key instead of expecting an empty string.
    const std::wstring before = LastSent();
    // The text is set directly, and Return (key 20) is then pressed on a line with nothing but
    // blanks.
    CtlEditSetText(Line(), L"   ");
    Key(20);
    EXPECT_EQ(before, LastSent());
}

TEST_F(GmChatWindowTest, CommandsStayLocalOrGoOut) {
    PrefSetFlag(PREF_FLAG_WARN_URL_WIKI, 0);     // no confirmation dialog over the chat
    Open(GMCHAT_STATE_OPEN, 1);
    // The command matches in any case, but its argument keeps its own: "Some Text" is form-encoded
    // as Some+Text, the blank becoming a plus sign.
    Say(L"/WIKI Some Text");
    ASSERT_EQ(1u, Urls().size());
    EXPECT_NE(std::wstring::npos, Urls()[0].find(L"search=Some+Text")) << Urls()[0];
    ASSERT_EQ(1u, OpenedUrls().size());
    // Nothing has been sent in this test yet, so an empty string shows that the command stayed
    // local.
    EXPECT_EQ(L"", LastSent());

    // An unknown slash text goes out exactly as typed, without the "%" that tab 1 would otherwise
    // put before it.
    Say(L"/wikipedia x");
    EXPECT_EQ(L"/wikipedia x", LastSent()) << "only the whole token is a command";
    EXPECT_EQ(1u, Urls().size());

    Say(L"/help");
    EXPECT_TRUE(Heard(GMCHAT_UI_MSG_HELP));

    Say(L"/report");
    EXPECT_EQ(L"/report", LastSent()) << "report needs the whisper tab and a name";
    // This supplies what the report command lacked above, the whisper tab and a name. The vote
    // message then carries that name.
    FrameSendMsg(m_chat, GMCHAT_MSG_WHISPER, (void *)L"Cheater", nullptr);
    Turn();
    Say(L"/report");
    EXPECT_TRUE(Heard(UI_MSG_OPEN_VOTE, L"Cheater"));
    // Report takes no argument. With text after the token it is no longer treated as the command
    // and goes out as a line.
    Say(L"/report now");
    EXPECT_EQ(L"/report now", LastSent());

    Say(L"/.toggleexamine");
    EXPECT_EQ(L"/.toggleexamine", LastSent()) << "developer commands are a game master's";
}

TEST_F(GmChatWindowTest, TabsFollowTheGuildAndObserving) {
    // The window starts on tab 1, one of the two tabs that leaving the guild disables, so that it
    // is forced to move.
    Open(GMCHAT_STATE_OPEN, 1);
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab)
        EXPECT_TRUE(TabEnabled(tab)) << tab;
    FrameBroadcastMsg(GUILD_UI_MSG_LEFT, nullptr, nullptr);
    Turn();
    EXPECT_FALSE(TabEnabled(1));
    EXPECT_FALSE(TabEnabled(2));
    EXPECT_TRUE(TabEnabled(3));
    EXPECT_TRUE(TabEnabled(5));
    EXPECT_EQ(0, Tab()) << "the window moves to the first usable page";
    // The forced move is stored too, so the preference never keeps naming a disabled tab here.
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_CHAT_TAB));

    // Tab hot keys reach only enabled pages.
    HotKey(50, FRAME_MODIFIER_SHIFT);
    EXPECT_EQ(0, Tab());
    HotKey(51, FRAME_MODIFIER_SHIFT);
    EXPECT_EQ(3, Tab());
    // Joining enables the tabs again but does not take the user back: the window stays on tab 3.
    FrameBroadcastMsg(GUILD_UI_MSG_JOINED, nullptr, nullptr);
    Turn();
    EXPECT_TRUE(TabEnabled(2));
    EXPECT_EQ(3, Tab());
}

TEST_F(GmChatWindowTest, EditKeysHistoryAndStates) {
    Open(GMCHAT_STATE_IDLE, 0);
    EXPECT_EQ(1u, FrameSendMsg(m_chat, GMCHAT_MSG_IS_IDLE, nullptr, nullptr));
    // The slash command key leaves idle with "/" in the focused line.
    HotKey(SLASH_KEY);
    EXPECT_EQ(2u, State());
    EXPECT_EQ(L"/", Text(Line()));
    EXPECT_TRUE(FrameIsFocused(Line()));
    // Key 9 is Escape: it closes typing and throws the text away.
    Key(9);
    EXPECT_EQ(0u, State());
    EXPECT_EQ(L"", Text(Line()));

    // A sent line returns the window to idle, so typing has to be opened again before each line.
    FrameSendMsg(m_chat, GMCHAT_MSG_TYPE, nullptr, nullptr);
    Say(L"first");
    FrameSendMsg(m_chat, GMCHAT_MSG_TYPE, nullptr, nullptr);
    Say(L"second");
    FrameSendMsg(m_chat, GMCHAT_MSG_TYPE, nullptr, nullptr);
    FrameSetFocus(Line());
    // Key 31 steps to older lines and key 28 to newer ones. The history holds the text as typed,
    // "second" and not "!second", and stops at the oldest entry instead of wrapping round.
    Key(31);
    EXPECT_EQ(L"second", Text(Line()));
    Key(31);
    EXPECT_EQ(L"first", Text(Line()));
    Key(31);
    EXPECT_EQ(L"first", Text(Line())) << "nothing older";
    Key(28);
    EXPECT_EQ(L"second", Text(Line()));

    // The state button toggles idle and open; message 70 closes, keeping the tab.
    FrameSendMsg(m_chat, GMCHAT_MSG_IDLE, nullptr, nullptr);
    // The state button reports a click to its parent as notification 6, so the test sends that
    // directly without moving a mouse.
    FrameNotifyParent(FrameGetChild(m_chat, GMCHAT_CHILD_STATE), 6, 0, 0);
    Turn();
    EXPECT_EQ(1u, State());
    FrameSendMsg(m_chat, GMCHAT_MSG_IDLE, nullptr, nullptr);
    EXPECT_EQ(0u, State());

    // Return in an empty name line closes typing like Escape.
    FrameSendMsg(m_chat, GMCHAT_MSG_WHISPER, nullptr, nullptr);
    Turn();
    EXPECT_EQ(2u, State());
    // Opening a whisper without a name can leave an earlier one in the line, so it is cleared
    // explicitly before Return is pressed.
    CtlEditSetText(Name(), L"");
    FrameSetFocus(Name());
    Key(20);
    EXPECT_EQ(0u, State());
}

TEST_F(GmChatWindowTest, ACheckFailureMarksAndHoldsTheLine) {
    Open(GMCHAT_STATE_TYPING, 0);
    FrameSetFocus(Line());
    Type(L"ok\xE000");
    // The tip is a child of the edit line under this fixed code and exists only while a check
    // fails, so looking it up tells whether it shows.
    const FrameId tip = FrameGetChild(Line(), 0x1000000);
    ASSERT_TRUE(tip) << "the reason tip shows";
    // Return must neither send nor clear here: the user keeps the text and can correct it.
    Key(20);
    EXPECT_EQ(L"", LastSent()) << "a failed check is not sent";
    EXPECT_EQ(L"ok\xE000", Text(Line()));
    Key(18);            // backspace
    EXPECT_FALSE(FrameGetChild(Line(), 0x1000000)) << "the tip goes when the text passes";
    Key(20);
    EXPECT_EQ(L"!ok", LastSent());
}

TEST_F(GmChatWindowTest, InsertRefusesWhatTheLineCannotHold) {
    Open(GMCHAT_STATE_IDLE, 0);
    ChatEditAddPartner(L"abc");
    FrameSendMsg(m_chat, GMCHAT_MSG_WHISPER, (void *)L"abc", nullptr);
    Turn();
    // 100 characters are set directly so that the sizes of the two insertions decide the result.
    CtlEditSetText(Line(), std::wstring(100, L'x').c_str());
    // 100 + 17 fits the 120 of the other tabs but not the 116 of this whisper.
    FrameBroadcastMsg(GMCHAT_UI_MSG_INSERT, (void *)std::wstring(17, L'y').c_str(), nullptr);
    Turn();
    // An insertion is all or nothing: 100 + 17 = 117 is over 116, so none of it is added, and the
    // refusal is posted to the chat as text 63457.
    EXPECT_EQ(100u, Text(Line()).size());
    EXPECT_TRUE(Heard(UI_MSG_CHAT_POST, TextFromId(63457)));
    // One character less fills the line exactly, 100 + 16 = 116, so the limit itself is still
    // allowed.
    FrameBroadcastMsg(GMCHAT_UI_MSG_INSERT, (void *)std::wstring(16, L'y').c_str(), nullptr);
    Turn();
    EXPECT_EQ(116u, Text(Line()).size());

    FrameSendMsg(m_chat, GMCHAT_MSG_IDLE, nullptr, nullptr);
    FrameSendMsg(m_chat, GMCHAT_MSG_OPEN, nullptr, nullptr);
    HotKey(49, FRAME_MODIFIER_SHIFT);
    EXPECT_EQ(0, Tab());
    // The window is made idle again before the text is set, so the insertion finds an idle window
    // with 100 characters. "[Build;SKILL]" has 13, and 113 fits the 120 of tab 0.
    FrameSendMsg(m_chat, GMCHAT_MSG_IDLE, nullptr, nullptr);
    CtlEditSetText(Line(), std::wstring(100, L'x').c_str());
    FrameBroadcastMsg(GMCHAT_UI_MSG_INSERT, (void *)L"[Build;SKILL]", nullptr);
    Turn();
    EXPECT_EQ(1u, State()) << "an insertion opens an idle window";
    EXPECT_EQ(113u, Text(Line()).size());
}

//===========================================================================
// The log
//===========================================================================
class GmChatLogTest : public ChatTest {};

TEST_F(GmChatLogTest, AtMost512LineFrames) {
    Open(GMCHAT_STATE_OPEN, 0);
    for (unsigned i = 0; i < CHAT_LOG_SIZE; ++i)
        PostLine(0, Literal((L"line " + std::to_wstring(i)).c_str()));
    std::vector<FrameId> lines = Lines();
    ASSERT_EQ(CHAT_LOG_SIZE, lines.size());
    // The id is kept because the check below is about identity: the same frame must come back at
    // the end of the list.
    const FrameId oldest = lines[0];
    EXPECT_EQ(511u, FrameGetChildCode(lines.back()));
    // Comm type 9 differs from the 0 of the earlier lines, so the frame's user data shows that the
    // reused frame took over the new type as well as the text.
    PostLine(9, Literal(L"line 512"));
    lines = Lines();
    ASSERT_EQ(CHAT_LOG_SIZE, lines.size()) << "the 513th line reuses the oldest frame";
    // The diagnostics' count (a long session's soak) stops at the bound too.
    EXPECT_EQ(CHAT_LOG_SIZE, GmChatLogGetLineCount());
    EXPECT_EQ(oldest, lines.back());
    EXPECT_NE(std::wstring::npos, LineCoded(oldest).find(L"line 512"));
    EXPECT_EQ(9u, FrameGetUserData(oldest));
    EXPECT_NE(std::wstring::npos, LineCoded(lines[0]).find(L"line 1"));
    // The history keeps the same 512.
    unsigned cursor = 0, count = 0;
    uint32_t commType;
    uint64_t time;
    // The cursor starts at 0 and is advanced by the call itself, which returns false once the
    // history is exhausted.
    while (ChatLogGetLine(&cursor, &commType, &time))
        ++count;
    EXPECT_GE(CHAT_LOG_SIZE, count);
}

// A line is as tall as its text once decoded, and a reused frame as tall as its new text:
// the heights come from the texts, not from an earlier measure of the frame.
TEST_F(GmChatLogTest, LineHeightsFollowTheirTexts) {
    Open(GMCHAT_STATE_OPEN, 0);
    PostLine(0, Literal(L"short"));
    std::wstring words;
    // 60 times 15 characters makes 900, far more than one row of the log can hold.
    for (unsigned i = 0; i < 60; ++i)
        words += L"wrapping words ";
    PostLine(0, Literal(words.c_str()));
    Turn();
    std::vector<FrameId> lines = Lines();
    ASSERT_EQ(2u, lines.size());
    const auto height = [] (FrameId line) {
        FrameSizeF size = { 0, 0 };     // as laid out in the log
        FrameGetRects(line, nullptr, &size, nullptr, nullptr);
        return size.h;
    };
    const FrameId shortLine = lines[0];
    // Texts decode on the text thread: wait for both to be measured.
    ASSERT_TRUE(Until([&] { return height(shortLine) > 0.0f; }));
    // The height is saved now, because this same frame is given the long text later on.
    const float shortHeight = height(shortLine);
    EXPECT_TRUE(Until([&] { return height(lines[1]) > 2 * shortHeight; })) << "the long line wraps";
    // Two lines exist already, so counting from 2 brings the log to exactly CHAT_LOG_SIZE. The
    // next line must then reuse the oldest frame, the short one.
    for (unsigned i = 2; i < CHAT_LOG_SIZE; ++i)
        PostLine(0, Literal(L"filler"));
    Turn();
    PostLine(0, Literal(words.c_str()));
    Turn();
    lines = Lines();
    ASSERT_EQ(shortLine, lines.back());
    EXPECT_TRUE(Until([&] { return height(shortLine) > 2 * shortHeight; }))
        << "the oldest (short) frame took the long text";
}

TEST_F(GmChatLogTest, HistoryLinesStartExpiredAndBadLinesAreDropped) {
    // This line enters the history before the window exists. On opening, the log makes a frame for
    // it but treats it as already expired.
    ChatLogAdd(Literal(L"from before"), 3);
    Open(GMCHAT_STATE_IDLE, 0);
    std::vector<FrameId> lines = Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_FALSE(FrameIsShown(lines[0])) << "expired: hidden until the log expands";
    FrameSendMsg(m_chat, GMCHAT_MSG_OPEN, nullptr, nullptr);
    Turn();
    EXPECT_TRUE(FrameIsShown(lines[0]));
    EXPECT_EQ(1.0f, FrameGetOpacity(lines[0]));

    // Outside data: a broken coded text, an unknown comm type, a notice.
    const wchar_t broken[] = { 0x0101, 0xFFFF, 0 };
    PostLine(0, broken);
    PostLine(15, Literal(L"no channel"));
    // 77 lies beyond the 17 comm types, so it must be rejected before it can index anything by
    // type.
    PostLine(77, Literal(L"no channel"));
    PostLine(7, Literal(L"notice"));
    // The null is the text, the second field. A line without one is dropped, and the count below
    // stays at the single line from the history.
    CharCliAgentText say = { 0, nullptr, Literal(L"x"), 0, 0 };
    FrameBroadcastMsg(UI_MSG_CHAT_SAY, &say, nullptr);
    EXPECT_EQ(1u, Lines().size());
}

// The senders put the text before the name; the line shows the name (parameter 10, with
// a guild tag when there is one) before the text (parameter 11).
TEST_F(GmChatLogTest, LinesNameTheSenderBeforeTheText) {
    Open(GMCHAT_STATE_IDLE, 0);
    const std::wstring text = Literal(L"hello there"), name = Literal(L"Ilsa");
    // Text 2067 joins a name and a guild tag into one coded name, which then goes into the line as
    // a coded parameter.
    const std::wstring tagged = TextEncode(2067, TEXT_PARAM_STR_FIRST, L"Tomas", TEXT_PARAM_STR_FIRST + 1, L"GLD", 0);
    const std::wstring plain = Literal(L"Tomas");
    const std::wstring say = TextEncode(1643, TEXT_PARAM_CODED_FIRST, name.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                                        text.c_str(), 0);
    const std::wstring guild = TextEncode(1643, TEXT_PARAM_CODED_FIRST, tagged.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                                          text.c_str(), 0);
    const std::wstring guildPlain = TextEncode(1643, TEXT_PARAM_CODED_FIRST, plain.c_str(),
                                               TEXT_PARAM_CODED_FIRST + 1, text.c_str(), 0);
    // A player line whose player has no name passes an empty plain string, not a coded one, so the
    // expected text has to be built in the same way or it would not match.
    const std::wstring unnamed = TextEncode(1643, TEXT_PARAM_STR_FIRST, L"", TEXT_PARAM_CODED_FIRST + 1,
                                            text.c_str(), 0);

    CharCliAgentText agent = { 3, text.c_str(), name.c_str(), 0, 0 };
    FrameBroadcastMsg(UI_MSG_CHAT_SAY, &agent, nullptr);
    CharCliNamedText named = { 3, text.c_str(), L"Tomas", L"GLD" };
    FrameBroadcastMsg(UI_MSG_CHAT_GUILD, &named, nullptr);
    // An empty tag must give the plain name, without text 2067 around it, or the line would show
    // an empty tag.
    named.tag = L"";
    FrameBroadcastMsg(UI_MSG_CHAT_GUILD, &named, nullptr);
    // Player 0 has no name here. The line still appears with an empty one, unlike the named line
    // below, whose null name drops it.
    CharCliPlayerText player = { 3, text.c_str(), 0 };
    FrameBroadcastMsg(UI_MSG_CHAT_PLAYER, &player, nullptr);
    // A named line without a name is dropped.
    named.name = nullptr;
    FrameBroadcastMsg(UI_MSG_CHAT_GUILD, &named, nullptr);

    const std::vector<FrameId> lines = Lines();
    ASSERT_EQ(4u, lines.size());
    const std::wstring expected[] = { say, guild, guildPlain, unnamed };
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NE(std::wstring::npos, LineCoded(lines[i]).find(expected[i])) << i;
}

TEST_F(GmChatLogTest, FadesOnTheTestClock) {
    Open(GMCHAT_STATE_IDLE, 0);
    PostLine(3, Literal(L"fresh"));
    const FrameId line = Lines().at(0);
    EXPECT_TRUE(FrameIsShown(line));
    EXPECT_EQ(1.0f, FrameGetOpacity(line));
    // 36 turns of 500 ms take the clock to 18 s in small steps, so the line goes through its
    // updates as it would in play.
    for (unsigned ms = 0; ms < 18000; ms += 500)
        Turn(500);
    EXPECT_EQ(0u, FrameSendMsg(line, GMCHAT_LINE_MSG_EXPIRED, nullptr, nullptr)) << "fresh for 18.5 s";
    Turn(500);
    Turn(16);
    EXPECT_EQ(1u, FrameSendMsg(line, GMCHAT_LINE_MSG_EXPIRED, nullptr, nullptr));
    // The fade takes about 2.5 s, so 1.25 s in the opacity is near the middle. The bounds are wide
    // because the turns do not land exactly on the start of the fade.
    Turn(1250);
    const float half = FrameGetOpacity(line);
    EXPECT_GT(half, 0.2f);
    EXPECT_LT(half, 0.8f);
    Turn(1300);
    Turn(16);
    EXPECT_EQ(0.0f, FrameGetOpacity(line));

    // Opening shows it whole; closing hides the expired line again.
    FrameSendMsg(m_chat, GMCHAT_MSG_OPEN, nullptr, nullptr);
    Turn();
    EXPECT_EQ(1.0f, FrameGetOpacity(line));
    EXPECT_TRUE(FrameIsShown(line));
    FrameSendMsg(m_chat, GMCHAT_MSG_IDLE, nullptr, nullptr);
    Turn();
    EXPECT_FALSE(FrameIsShown(line));
}

TEST_F(GmChatLogTest, AFilteredChannelShowsOpaqueWhenLetThrough) {
    Open(GMCHAT_STATE_IDLE, 0);
    // Flag 4 set means hidden. A hidden line still gets its frame and its place in the log, so
    // clearing the flag can bring it back.
    PrefSetFlag(4, 1);              // comm type 0 hidden
    PostLine(0, Literal(L"filtered"));
    PostLine(3, Literal(L"shown"));
    std::vector<FrameId> lines = Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_FALSE(FrameIsShown(lines[0]));
    EXPECT_TRUE(FrameIsShown(lines[1]));
    // The opacity is lowered by hand so that the 1.0 below proves that showing the line resets it,
    // and is not just its starting value.
    FrameSetOpacity(lines[0], 0.25f);
    PrefSetFlag(4, 0);
    Turn();
    EXPECT_TRUE(FrameIsShown(lines[0]));
    EXPECT_EQ(1.0f, FrameGetOpacity(lines[0])) << "fully opaque at once, even idle";

    // The filter buttons set the channel flags.
    FrameSendMsg(m_chat, GMCHAT_MSG_OPEN, nullptr, nullptr);
    Turn();
    const FrameId filters = FrameGetChild(m_chat, GMCHAT_CHILD_FILTERS);
    uint32_t checked = 0;
    // Message 72 writes the button's checked state through the last argument. Checked means the
    // channel is shown, the reverse of the preference flag, which is 0 at this point.
    FrameSendMsg(FrameGetChild(filters, 4), 72, nullptr, &checked);
    EXPECT_EQ(1u, checked);
    // Notification 8 is the button being toggled. It sets the flag, and the line is hidden at
    // once, without a turn.
    FrameNotifyParent(FrameGetChild(filters, 4), 8, 0, 0);
    EXPECT_EQ(1u, PrefGetFlag(4));
    EXPECT_FALSE(FrameIsShown(lines[0]));
}

TEST_F(GmChatLogTest, TimestampsRewriteEveryLine) {
    Open(GMCHAT_STATE_OPEN, 0);
    PostLine(0, Literal(L"one"));
    PostLine(3, Literal(L"two"));
    for (FrameId line : Lines())
        EXPECT_EQ(std::wstring::npos, LineCoded(line).find(TextFromId(100270)[0])) << "no clock yet";
    // The lines were posted without a clock, so setting this flag has to rebuild existing texts
    // and not just affect later ones.
    PrefSetFlag(86, 1);
    Turn();
    std::vector<FrameId> lines = Lines();
    ASSERT_EQ(2u, lines.size());
    for (FrameId line : lines) {
        const std::wstring coded = LineCoded(line);
        // Only the first character of the coded text is compared, which is enough to recognise
        // text 100270 at the front without knowing the time it shows.
        EXPECT_EQ(TextFromId(100270)[0], coded[0]) << "the clock prefix first";
    }
    EXPECT_NE(std::wstring::npos, LineCoded(lines[1]).find(L"two"));
}

// The texts of a line's anchor, as a click on it reads them: its buttons' texts, made as
// the line lays out once its text has arrived.
std::wstring AnchorTexts (FrameId line, uint32_t anchor) {
    // Zeroed, so an anchor that has no buttons yet reads as an empty string and the callers can
    // keep polling.
    wchar_t texts[256] = {};
    // The query passes the anchor and the room in the buffer, which must match the size of the
    // array above.
    const CtlTextMlAnchorQuery query = { anchor, 256 };
    FrameSendMsg(FrameGetChild(line, 0), CTL_TEXTML_MSG_ANCHOR_TEXTS, (void *)&query, texts);
    return texts;
}

TEST_F(GmChatLogTest, NameLinksWhisperAndTemplateLinksBroadcast) {
    Open(GMCHAT_STATE_OPEN, 0);
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountTemplateDataSkill skills = {};
    // The code has to be a real one, because the log's own parser decides whether the reference
    // becomes a link.
    skills.profPrimary = 1;
    AccountTemplateEncodeSkills(skills, code);
    const std::wstring text = L"<a=1>Some Name</a>: <quote>use [Runner;" + std::wstring(code) + L"] now";
    PostLine(0, Literal(text.c_str()));
    const FrameId line = Lines().at(0);
    // The text arrives before the line has laid out its anchors' buttons.
    ASSERT_TRUE(Until([&] { return AnchorTexts(line, 1) == L"Some Name"; }));
    // Anchor 2 is the template link. The click is sent as the text frame's notification and must
    // broadcast the code together with the title "Runner".
    FrameNotifyParent(FrameGetChild(line, 0), CTL_TEXTML_NOTIFY_CLICKED, 2, 0);
    EXPECT_TRUE(Heard(TEMPLATES_UI_MSG_CODE, std::wstring(code) + L"|Runner"));
    // Anchor 1 is the sender's name. Clicking it opens the whisper tab with that name filled in.
    FrameNotifyParent(FrameGetChild(line, 0), CTL_TEXTML_NOTIFY_CLICKED, 1, 0);
    Turn();
    EXPECT_EQ(5, Tab());
    EXPECT_EQ(L"Some Name", Text(Name()));
}

// A template disclaimer decoded late re-filters every line: a line keeps showing its text,
// and its name link keeps whispering the name, until its new text has arrived, through a
// layout meanwhile (the window resized). Its new decode is made to wait here by a
// language that has no string files.
TEST_F(GmChatLogTest, ALineDecodingAgainKeepsItsTextAndNameLinkUntilTheNewTextArrives) {
    const unsigned NO_FILES_LANGUAGE = 11;
    Open(GMCHAT_STATE_OPEN, 0);
    PostLine(0, Literal(L"<a=1>Some Name</a>: hello there"));
    const FrameId line = Lines().at(0);
    ASSERT_TRUE(Until([&] { return AnchorTexts(line, 1) == L"Some Name"; }));

    // The language is global to the text system, so it is saved here and put back before the
    // checks.
    const unsigned language = TextGetLanguage();
    TextSetLanguage(NO_FILES_LANGUAGE);
    // What the log does to every line as a disclaimer arrives.
    FrameSendMsg(line, GMCHAT_LINE_MSG_DECODE, nullptr, nullptr);
    // The new size forces a layout while the decode is still waiting. Without text to lay out,
    // this is where the line would lose its words and its anchor buttons.
    FrameSetRect(m_chat, { 10, 10 }, { 440, 300 });
    Turn();
    Turn();
    TextSetLanguage(language);
    TArray<wchar_t> shown;
    CtlTextMlGetText(FrameGetChild(line, 0), &shown);
    EXPECT_NE(std::wstring::npos, std::wstring(shown.Ptr()).find(L"hello there")) << "the line went blank";
    // The anchor must still give the name, since a click reads it from the buttons. The click
    // below then follows the same path to the whisper tab as on an untouched line.
    EXPECT_EQ(L"Some Name", AnchorTexts(line, 1));
    FrameNotifyParent(FrameGetChild(line, 0), CTL_TEXTML_NOTIFY_CLICKED, 1, 0);
    Turn();
    EXPECT_EQ(5, Tab());
    EXPECT_EQ(L"Some Name", Text(Name()));

    // Decoded again where the strings are, the new text arrives with its anchors.
    FrameSendMsg(line, GMCHAT_LINE_MSG_DECODE, nullptr, nullptr);
    EXPECT_TRUE(Until([&] { return AnchorTexts(line, 1) == L"Some Name"; }));
}

} // namespace
