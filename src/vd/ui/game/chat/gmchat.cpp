// The chat window: its states, tabs, edit lines, commands and checks (see gmchat.h).
#include "vd/ui/game/chat/gmchat.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "vd/agentview/agentview.h"
#include "vd/chat/chat.h"
#include "vd/comm/commcli.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/chat/gmchatlocal.h"
#include "vd/ui/ui.h"

namespace {

// Tested by order as well as by name: an id below this value is looked up with TextFromId, while
// this value and anything above it count as no text.
const uint32_t TEXT_NONE            = 100298;
const uint32_t TEXT_NAME_HINT       = 730;
const uint32_t TEXT_MESSAGE_HINT    = 728;
const uint32_t TEXT_WHISPER_HINT    = 729;
const uint32_t TEXT_INSERT_TOO_LONG = 63457;
const unsigned PREF_FLAG_NEW_PLAYER_HINT = 47;

const uint32_t KEY_ESCAPE    = 9;
const uint32_t KEY_RETURN    = 20;
const uint32_t KEY_TAB       = 22;
const uint32_t KEY_DOWN      = 28;
const uint32_t KEY_UP        = 31;
const uint32_t KEY_PAD_ENTER = 105;
const uint32_t KEY_SLASH_COMMAND = 192;
const uint32_t KEY_CALLOUT   = 148;

const uint32_t STYLE_STATE_BUTTON = 0x10000;
const uint32_t STYLE_MESSAGE      = 0x2020000;
const uint32_t STYLE_NAME         = 0x492E000;
const uint32_t UI_BORDER_STYLE    = 4;

// Notifications between the window and its parts.
const uint32_t NOTIFY_EDIT_KEY    = 13;     // value1: const FrameKeyMsg *
const uint32_t NOTIFY_EDIT_COLOR  = 12;     // value2: uint32_t * colour, answered when set
const uint32_t NOTIFY_LOG_WHISPER = 6;      // value1: the name

// Edit line messages of the chat's own class.
const uint32_t EDIT_MSG_REPAINT   = 84;
const uint32_t EDIT_MSG_TIP       = 85;     // value: text id, 100298 none
const uint32_t EDIT_CHILD_TIP     = 0x1000000;
const uint32_t TIP_CHILD_TEXT = 0;      // the reason tip's text, its only child
const uint32_t TIP_STYLES         = 0x120;
const float    TIP_MAX_WIDTH      = 400;

// The chat page strip's messages (the strip is a page control).
const uint32_t PAGES_MSG_STATE    = 79;
// Carries the window's GMCHAT_STATE value. SetState sends it to the state button and sends
// PAGES_MSG_STATE to the tab strip; RebuildTabs repeats the latter for a strip it has just made.
const uint32_t BUTTON_MSG_STATE   = 81;

// The window's own layout, for a form file that does not place its children.
const float ROW_HEIGHT   = 24;
const float BUTTON_WIDTH = 40;
const float BUTTON_HEIGHT = 32;
const float NAME_WIDTH   = 120;

// One object belongs to each chat frame: GmChatProc makes it on create, deletes it on destroy and
// turns messages into calls on it. The texts live in the edit lines and are read back through
// GetLine when needed, so the object holds little more than the state, the tab and the last check
// result. SetState is the one place that writes m_state and m_tab and derives from them which
// children show. CheckMessage owns m_failure, which OnEditKey consults before sending.
class GmChat {
public:
    explicit GmChat (FrameId frame) : m_frame(frame) {}
    void Create ();
    void SetState (uint32_t state, uint32_t tab);
    void RebuildTabs ();
    void CheckMessage (uint32_t tab);
    void SelectTab (uint32_t tab);
    void StartWhisper (const wchar_t name[]);
    void SendMessage ();
    bool ParseCommand (const wchar_t raw[]);
    bool ParseDevCommand (const wchar_t raw[]);
    uint32_t GetUsableTab (uint32_t tab);
    void OnNotify (const FrameNotifyMsg & notify);
    void OnKey (const FrameKeyMsg & key);
    void Insert (const wchar_t text[]);
    void Focus ();
    void Layout (const FrameMsgLayout & layout);
    void SetNames (const TArray<wchar_t> & names);

    uint32_t State () const { return m_state; }
    uint32_t Tab () const { return m_tab; }
    // The strip learns which tabs are disabled while it is being filled, so a guild change needs a
    // full rebuild. The rebuild also moves the window off a tab that has just become unusable.
    void     SetHasGuild (bool hasGuild) { m_hasGuild = hasGuild; RebuildTabs(); }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frame, code); }
    void    GetLine (uint32_t code, TArray<wchar_t> * text) const;
    unsigned NameLength () const;
    void    UpdateMessageLimit ();
    bool    TabUsable (uint32_t tab) const;
    void    ClearMessage ();
    void    SetLineText (uint32_t code, const wchar_t text[]);
    void    FocusLine (uint32_t code);
    void    OnEditKey (uint32_t code, const FrameKeyMsg & key);
    void    Escape (bool clearMessage);

    FrameId  m_frame;
    // Set by the first message sent to the net, which stores the current tab as the preference.
    // SetState skips that write for the tab chosen at creation, so this catches a player who sends
    // without changing tabs.
    bool     m_sentOnce = false;
    // GMCHAT_STATE_NONE means SetState has not run yet. RebuildTabs relies on it to leave the
    // state alone while Create is still building the window.
    uint32_t m_state = GMCHAT_STATE_NONE;
    // CHAT_TABS is one past the last tab and stands for no tab yet. CheckMessage returns early on
    // it, and SetState does not save a preference when leaving it.
    uint32_t m_tab = CHAT_TABS;
    // The class slot that Create reserves on the frame; SetState swaps the passive or the active
    // proc into it.
    unsigned m_stateClass = 0;
    // The last result of GameChatTextCheck for the message line. Anything but 0 keeps Return from
    // sending.
    unsigned m_failure = 0;
    // Starts true, so guild tabs stay enabled until GUILD_UI_MSG_LEFT arrives.
    bool     m_hasGuild = true;
};

// The state class for both the idle and the typing state. It ends the render message here instead
// of handing it to FrameDefProc, and answers hit tests with 0.
uint32_t GmChatPassiveProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER:
            return 0;
        case FRAME_MSG_HIT_CLIENT:
        case FRAME_MSG_HIT_FRAME:
            // Idle, the window lets the mouse through to the world beneath it.
            *((const FrameMsgHit *)data)->answer = 0;
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// Changes nothing, but gives the open state a proc of its own, so that FrameHasClass in SetState
// can tell it from the passive one.
uint32_t GmChatActiveProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

// Reads a line into a terminated array whose count includes the terminator: "hi" gives 3, and an
// empty or absent line gives 1 with a leading 0. Callers may therefore read element 0 without a
// test, and Insert can drop the terminator with a single Pop.
void GmChat::GetLine (uint32_t code, TArray<wchar_t> * text) const {
    text->Clear();
    const FrameId line = Child(code);
    const unsigned chars = code == GMCHAT_CHILD_NAME ? GMCHAT_NAME_CHARS : GMCHAT_MESSAGE_CHARS;
    // Room for the longest text the line may return; the last statement trims the array to what
    // was really read.
    text->SetCount(chars);
    (*text)[0] = 0;
    if (line)
        CtlEditGetText(line, chars, text->Ptr());
    text->SetCount(StrLen(text->Ptr()) + 1);
}

// Characters without the terminator, 0 for an empty or absent name line. The line is read whether
// or not it is shown, so a name left over from an earlier whisper still counts.
unsigned GmChat::NameLength () const {
    TArray<wchar_t> name;
    GetLine(GMCHAT_CHILD_NAME, &name);
    return StrLen(name.Ptr());
}

// Replaces the text but does not check it. Callers follow up with CheckMessage, UpdateMessageLimit
// or, in Create, the first SetState, so that marks and m_failure match the new text.
void GmChat::SetLineText (uint32_t code, const wchar_t text[]) {
    if (const FrameId line = Child(code)) {
        FrameSendMsg(line, CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
        // The caret goes after what the line kept, which may be less than was given (its
        // limit, characters it does not take).
        TArray<wchar_t> kept;
        GetLine(code, &kept);
        const unsigned end = StrLen(kept.Ptr());
        // Equal start and end make a bare caret with nothing selected: five kept characters give {
        // 5, 5 }.
        const CtlEditSelection caret = { end, end };
        FrameSendMsg(line, CTL_EDIT_MSG_SET_SELECTION, (void *)&caret, nullptr);
    }
}

// Does nothing for a hidden line, so callers that change the tab must call SetState first. It is
// also why Tab in the message line has no effect while the name line is hidden.
void GmChat::FocusLine (uint32_t code) {
    const FrameId line = Child(code);
    if (line && FrameIsShown(line))
        FrameSetFocus(line);
}

// The check after clearing matters: a failure left over from the old text would go on blocking
// Return, and its tip would stay up.
void GmChat::ClearMessage () {
    SetLineText(GMCHAT_CHILD_MESSAGE, L"");
    CheckMessage(m_tab);
}

// Asks the strip itself, so the disabled tabs are recorded in one place. Without a strip, or for a
// tab outside the range, the answer is false.
bool GmChat::TabUsable (uint32_t tab) const {
    const FrameId tabs = Child(GMCHAT_CHILD_TABS);
    if (!tabs || tab >= CHAT_TABS)
        return false;
    // Starts at 0 so that a query nobody answers counts as disabled.
    uint32_t enabled = 0;
    FrameSendMsg(tabs, CTL_PAGE_MSG_IS_TAB_ENABLED, (void *)(uintptr_t)tab, &enabled);
    return enabled != 0;
}

// Keeps the wanted tab when it is enabled, otherwise takes the lowest-numbered enabled one. At
// least one tab must be enabled, which the assert below checks.
uint32_t GmChat::GetUsableTab (uint32_t tab) {
    if (TabUsable(tab))
        return tab;
    uint32_t chosenTab = 0;
    while (chosenTab < CHAT_TABS && !TabUsable(chosenTab))
        ++chosenTab;
    ASSERT(chosenTab != CHAT_TABS);
    return chosenTab;
}

// The order matters: the children come first, then the saved texts, then the tabs, then the class
// slot, and SetState last. SetState shows, sizes and checks what the earlier steps made, and the
// choice of tab depends on both the restored name and the strip.
void GmChat::Create () {
    FrameCreate(m_frame, STYLE_STATE_BUTTON, GMCHAT_CHILD_STATE, GmChatBtnProc, nullptr, L"BtnStateSwitch");
    const FrameId message = FrameCreate(m_frame, STYLE_MESSAGE, GMCHAT_CHILD_MESSAGE, UiCtlEditBoxProc, nullptr,
        L"EditMessage");
    FrameAddClass(message, GmChatEditProc, 0);
    const FrameId name = FrameCreate(m_frame, STYLE_NAME, GMCHAT_CHILD_NAME, UiCtlEditAutoCompleteProc, nullptr,
        L"EditName");
    FrameAddClass(name, GmChatEditProc, 0);
    // The name's limit is fixed, so it is set once here. The message line's limit depends on the
    // tab and the name and is set by UpdateMessageLimit.
    FrameSendMsg(name, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)GMCHAT_NAME_CHARS, nullptr);
    FrameSendMsg(name, CTL_EDIT_MSG_SET_PLACEHOLDER, (void *)TextFromId(TEXT_NAME_HINT), nullptr);
    FrameCreate(m_frame, 0, GMCHAT_CHILD_FILTERS, GmChatFiltersProc, nullptr, L"Filters");
    // Created hidden; the first SetState shows it.
    const FrameId log = FrameCreate(m_frame, FRAME_STYLE_HIDDEN, GMCHAT_CHILD_LOG, GmChatLogProc, nullptr, L"Log");
    FrameSetLayer(log, -1);
    FrameSetName(m_frame, L"GmChat");

    // An unsent line and whisper name survive the window's rebuilding.
    TArray<wchar_t> fragment;
    uint32_t focus = 0;
    ChatEditGetFragment(&fragment, &focus);
    if (fragment.Count() && fragment[0]) {
        SetLineText(GMCHAT_CHILD_MESSAGE, fragment.Ptr());
        if (focus)
            FrameSetFocus(message);
    }
    ChatEditGetNameFragment(&fragment, &focus);
    if (fragment.Count() && fragment[0]) {
        // Runs after the message line was restored, so the name line ends up with the focus if
        // both were saved as focused.
        SetLineText(GMCHAT_CHILD_NAME, fragment.Ptr());
        if (focus)
            FrameSetFocus(name);
    }
    else if (const wchar_t * recent = ChatEditGetRecentName())
        SetLineText(GMCHAT_CHILD_NAME, recent);

    // Has to come before the tab is chosen below, because GetUsableTab asks the strip. m_state is
    // still GMCHAT_STATE_NONE here, so the call builds the strip without setting a state.
    RebuildTabs();
    FrameAddClass(m_frame, UiCtlBorderProc, UI_BORDER_STYLE);
    // Reserves an empty slot after the border class. SetState fills it, so changing state replaces
    // one class instead of stacking another.
    m_stateClass = FrameAddClass(m_frame, nullptr, 0);

    const uint32_t savedState = PrefGetValue(PREF_VALUE_CHAT_STATE);
    // Saved values from GMCHAT_STATE_NONE upward are no real state and fall back to idle.
    uint32_t state = savedState < GMCHAT_STATE_NONE ? savedState : GMCHAT_STATE_IDLE;
    uint32_t tab = PrefGetValue(PREF_VALUE_CHAT_TAB);
    // The whisper tab is restored only together with a name; without one the window starts on tab
    // 0.
    if (tab == GMCHAT_TAB_WHISPER && !NameLength())
        tab = 0;
    // An out-of-range preference becomes 0 first, and GetUsableTab then replaces a tab that is
    // disabled now, such as a guild tab.
    tab = GetUsableTab(tab < CHAT_TABS ? tab : 0);
    // In the idle state the message line is hidden and the hint with it, so a player who still
    // gets the hint starts in the typing state.
    if (state == GMCHAT_STATE_IDLE && GmChatIsHintShown())
        state = GMCHAT_STATE_TYPING;
    // The members still hold their starting values, so this call cannot take SetState's early
    // return. It writes the state preference but leaves the tab preference as it was.
    SetState(state, tab);

    TArray<wchar_t> names;
    ChatEditGetNameSet(&names);
    SetNames(names);

    for (uint32_t t = 0; t < CHAT_TABS; ++t) {
        // One hot key for each tab, in tab order: key 49 belongs to tab 0 and key 3 to tab 5. The
        // assert keeps this table in step with GmChatKeyGetTab, which does the reverse lookup when
        // a key arrives.
        static const uint32_t s_hotKeys[CHAT_TABS] = { 49, 53, 50, 51, 52, 3 };
        const uint32_t tabHotKey = s_hotKeys[t];
        ASSERT(GmChatKeyGetTab(tabHotKey) == t);
        FrameRegisterKey(m_frame, tabHotKey, FRAME_KEY_SHIFT);
    }
    FrameRegisterKey(m_frame, KEY_SLASH_COMMAND, FRAME_KEY_ANY_MODIFIERS);
    // These broadcasts are answered in GmChatProc; a new subscription needs a case there as well.
    FrameSubscribeMsg(m_frame, CHAT_UI_MSG_NAMES);
    FrameSubscribeMsg(m_frame, GUILD_UI_MSG_JOINED);
    FrameSubscribeMsg(m_frame, GUILD_UI_MSG_LEFT);
    FrameSubscribeMsg(m_frame, UI_MSG_PREF_FLAG_CHANGED);
    FrameSubscribeMsg(m_frame, GMCHAT_UI_MSG_INSERT);
}

// All names travel in a single wide-character array, and the count handed on is its length in
// characters, not the number of names.
void GmChat::SetNames (const TArray<wchar_t> & names) {
    if (const FrameId name = Child(GMCHAT_CHILD_NAME)) {
        const CtlAutoCompleteStrings strings = { names.Ptr(), names.Count() };
        FrameSendMsg(name, CTL_AUTOCOMPLETE_MSG_CANDIDATES, (void *)&strings, nullptr);
    }
}

// Applies a state and tab pair: picks the class, the visible children, the layout name and the
// hint, then stores the pair and saves what changed. An unchanged pair returns at once, which also
// ends the loop when the strip reports a selection that this method itself made.
void GmChat::SetState (uint32_t state, uint32_t tab) {
    if (state == m_state && tab == m_tab)
        return;
    bool filters = false, tabs = false;
    FrameProc stateClass = nullptr;
    switch (state) {
        case GMCHAT_STATE_IDLE:   stateClass = GmChatPassiveProc; break;
        case GMCHAT_STATE_OPEN:   stateClass = GmChatActiveProc; filters = tabs = true; break;
        case GMCHAT_STATE_TYPING: stateClass = GmChatPassiveProc; tabs = true; break;
        default: ASSERT_SWITCH(state);
    }
    const wchar_t * layoutName = L"";
    bool message = false, name = false;
    uint32_t hint = TEXT_NONE;
    // Idle leaves both edit lines hidden and the layout name empty, so the frame keeps the name of
    // its last layout.
    if (state != GMCHAT_STATE_IDLE) {
        switch (tab) {
            case 0: case 1: case 2: case 3: case 4:
                layoutName = L"GmChat-MessageOnly";
                message = true;
                // The plain tabs show their hint just while the new player hint is on; the whisper
                // tab shows its own hint regardless.
                hint = GmChatIsHintShown() ? TEXT_MESSAGE_HINT : TEXT_NONE;
                break;
            case GMCHAT_TAB_WHISPER:
                layoutName = L"GmChat-NameAndMessage";
                message = name = true;
                hint = TEXT_WHISPER_HINT;
                break;
            default: ASSERT_SWITCH(tab);
        }
    }
    FrameShow(Child(GMCHAT_CHILD_FILTERS), filters);
    FrameShow(Child(GMCHAT_CHILD_TABS), tabs);
    FrameShow(Child(GMCHAT_CHILD_MESSAGE), message);
    FrameShow(Child(GMCHAT_CHILD_NAME), name);
    const FrameId log = Child(GMCHAT_CHILD_LOG);
    // The log stays visible in all three states; the message after it tells it to expand for the
    // open state and not for the others.
    FrameShow(log, true);
    FrameSendMsg(log, GMCHAT_LOG_MSG_EXPAND, (void *)(uintptr_t)(state == GMCHAT_STATE_OPEN), nullptr);

    if (layoutName[0])
        FrameSetName(m_frame, layoutName);
    // Idle and typing share the passive class, so moving between them leaves the slot untouched.
    if (!FrameHasClass(m_frame, stateClass)) {
        FrameSetClass(m_frame, m_stateClass, nullptr, 0);
        FrameSetClass(m_frame, m_stateClass, stateClass, 0);
    }
    FrameInvalidateContent(m_frame);
    FrameInvalidateLayout(m_frame);

    FrameSendMsg(Child(GMCHAT_CHILD_STATE), BUTTON_MSG_STATE, (void *)(uintptr_t)state, nullptr);
    if (const FrameId tabStrip = Child(GMCHAT_CHILD_TABS))
        FrameSendMsg(tabStrip, PAGES_MSG_STATE, (void *)(uintptr_t)state, nullptr);
    const FrameId messageLine = Child(GMCHAT_CHILD_MESSAGE);
    // A null placeholder removes the hint of the previous tab; TEXT_NONE fails the comparison and
    // takes that path.
    FrameSendMsg(messageLine, CTL_EDIT_MSG_SET_PLACEHOLDER, hint < TEXT_NONE ? (void *)TextFromId(hint) : nullptr,
        nullptr);
    FrameSendMsg(messageLine, EDIT_MSG_REPAINT, nullptr, nullptr);

    const uint32_t oldState = m_state;
    const uint32_t oldTab = m_tab;
    // Stored before the limit is computed and the tab selected: UpdateMessageLimit reads m_tab,
    // and a selection notice coming back from the strip must find the new pair to be ignored.
    m_state = state;
    m_tab = tab;
    UpdateMessageLimit();
    if (tab != oldTab)
        if (const FrameId tabStrip = Child(GMCHAT_CHILD_TABS))
            FrameSendMsg(tabStrip, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)tab, nullptr);
    if (state != oldState)
        PrefSetValue(PREF_VALUE_CHAT_STATE, state);
    // oldTab is CHAT_TABS just for the first call, made from Create. That tab came from the
    // preference or a fallback, and saving a fallback would overwrite the player's choice.
    if (oldTab != CHAT_TABS && tab != oldTab)
        PrefSetValue(PREF_VALUE_CHAT_TAB, tab);
}

// The limit is computed from the tab and the length of the name, so this must run whenever either
// changes. It ends with a check, so callers need no CheckMessage of their own.
void GmChat::UpdateMessageLimit () {
    const unsigned limit = GmChatMessageLimit(m_tab, NameLength());
    FrameSendMsg(Child(GMCHAT_CHILD_MESSAGE), CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)limit, nullptr);
    CheckMessage(m_tab);
}

// Destroys the strip and builds it again, because labels and disabled tabs depend on observing and
// on the guild. The old page and visibility are carried over, and at the end the window moves to
// an enabled tab if its own was disabled.
void GmChat::RebuildTabs () {
    // With no old strip the page stays CHAT_TABS, which fails the range test below, so nothing is
    // selected during Create.
    int32_t page = CHAT_TABS;
    bool shown = true;
    if (const FrameId old = Child(GMCHAT_CHILD_TABS)) {
        int32_t current = CTL_PAGE_NONE;
        FrameSendMsg(old, CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
        page = current;
        shown = FrameIsShown(old);
        // The new strip takes the same child code, so the old one has to go first.
        FrameDestroy(old);
    }
    const FrameId tabs = FrameCreate(m_frame, 0, GMCHAT_CHILD_TABS, GmChatPageProc, nullptr, L"Tabs");
    FrameSetLayer(tabs, -1);
    FrameSetName(m_frame, L"GmChat");
    const bool observing = MissionCliIsObserver();
    for (unsigned row = 0; row < CHAT_TABS; ++row) {
        const GmChatTabDef & def = GmChatGetTabDef(row);
        // A tab without a separate observer label holds an id not below TEXT_NONE and keeps its
        // usual text.
        const uint32_t text = observing && def.observerText < TEXT_NONE ? def.observerText : def.text;
        CtlPageItem item = { TextFromId(text), 0, (int32_t)def.page, nullptr, nullptr };
        FrameSendMsg(tabs, CTL_PAGE_MSG_ADD, &item, nullptr);
        // Two separate reasons disable a tab: the observer flag while observing, and the guild
        // flag while the player has no guild.
        if (((def.flags & GMCHAT_TAB_FLAG_OBSERVER) && observing) || ((def.flags & GMCHAT_TAB_FLAG_GUILD) && !m_hasGuild))
            FrameSendMsg(tabs, CTL_PAGE_MSG_DISABLE_TAB, (void *)(uintptr_t)def.page, nullptr);
    }
    if (page >= 0 && (uint32_t)page < CHAT_TABS && TabUsable((uint32_t)page))
        FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)page, nullptr);
    FrameShow(tabs, shown);
    FrameSendMsg(tabs, PAGES_MSG_STATE, (void *)(uintptr_t)m_state, nullptr);
    if (m_state != GMCHAT_STATE_NONE) {
        // Example: on a guild tab when the guild is left, the tab is now disabled, GetUsableTab
        // returns the first enabled one, and SetState switches to it and saves it as the
        // preference.
        const uint32_t tab = GetUsableTab(m_tab);
        // The strip was made anew: its page follows the tab even when the tab stays.
        if (tab == m_tab)
            FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)tab, nullptr);
        SetState(m_state, tab);
    }
}

// Checks the message line against the rules of the tab's channel, marks the differences in the
// line and keeps the failure in m_failure. It must follow each change of text or tab, since Return
// relies on the stored result.
void GmChat::CheckMessage (uint32_t tab) {
    if (tab >= CHAT_TABS)
        return;
    // Stays true for channels that are not restricted and for observers; otherwise the current map
    // decides.
    bool unrestricted = true;
    // The map's own rules may lift the territory's; before a map there are none.
    if (GmChatCommTypeIsRestricted(GmChatTabGetCommType(tab)) && !MissionCliIsObserver())
        unrestricted = MissionCliGetMapId() < MISSIONS && MissionCliTestMapRestriction();
    TArray<wchar_t> raw;
    GetLine(GMCHAT_CHILD_MESSAGE, &raw);
    wchar_t checked[GMCHAT_MESSAGE_CHARS];
    unsigned failure = 0;
    GameChatTextCheck(checked, raw.Ptr(), GMCHAT_MESSAGE_CHARS, (int)NetCliGetTerritory(), unrestricted, &failure);
    TArray<uint32_t> marks;
    // The marks come from comparing the typed text with the checked copy.
    const unsigned count = GmChatCheckMarks(raw.Ptr(), checked, &marks);
    // With no differences an empty attribute list is sent, which replaces the marks of the
    // previous text.
    const CtlEditAttributes attributes = { count ? marks.Count() : 0, count ? marks.Ptr() : nullptr };
    if (const FrameId line = Child(GMCHAT_CHILD_MESSAGE))
        FrameSendMsg(line, CTL_EDIT_MSG_SET_ATTRIBUTES, (void *)&attributes, nullptr);
    // The marks are sent on each check, but the tip is updated only when the failure changes, so
    // typing on under the same failure does not set the tip again each time.
    if (failure != m_failure) {
        m_failure = failure;
        if (const FrameId line = Child(GMCHAT_CHILD_MESSAGE)) {
            FrameSendMsg(line, EDIT_MSG_TIP, (void *)(uintptr_t)GmChatCheckTipText(failure), nullptr);
            FrameSendMsg(line, EDIT_MSG_REPAINT, nullptr, nullptr);
        }
    }
}

// The hot key path to a tab. Unlike a click on the strip, which keeps the typed text, it clears
// the message. A disabled tab is ignored.
void GmChat::SelectTab (uint32_t tab) {
    if (!TabUsable(tab))
        return;
    if (tab == GMCHAT_TAB_WHISPER) {
        StartWhisper(nullptr);
        return;
    }
    // An idle window goes to typing so that the message line is shown and can take the focus; an
    // open window stays open.
    SetState(m_state != GMCHAT_STATE_IDLE ? m_state : GMCHAT_STATE_TYPING, tab);
    ClearMessage();
    FocusLine(GMCHAT_CHILD_MESSAGE);
}

// Switches to the whisper tab with an empty message. A given name replaces the name line; null
// keeps the name already there or falls back to the most recent one. The focus goes to the name
// line when no name is found, otherwise to the message.
void GmChat::StartWhisper (const wchar_t name[]) {
    if (!TabUsable(GMCHAT_TAB_WHISPER))
        return;
    SetState(m_state != GMCHAT_STATE_IDLE ? m_state : GMCHAT_STATE_TYPING, GMCHAT_TAB_WHISPER);
    ClearMessage();
    if (name) {
        wchar_t copied[GMCHAT_NAME_CHARS];
        ChatCopyName(copied, name, GMCHAT_NAME_CHARS);
        SetLineText(GMCHAT_CHILD_NAME, copied);
        // The new name changes how long the message may be, so the limit is set before the player
        // types.
        UpdateMessageLimit();
        FocusLine(GMCHAT_CHILD_MESSAGE);
        return;
    }
    if (!NameLength()) {
        if (const wchar_t * recent = ChatEditGetRecentName()) {
            SetLineText(GMCHAT_CHILD_NAME, recent);
            UpdateMessageLimit();
            FocusLine(GMCHAT_CHILD_MESSAGE);
        }
        else
            FocusLine(GMCHAT_CHILD_NAME);
    }
    else
        FocusLine(GMCHAT_CHILD_MESSAGE);
}

// Works with two forms of the text: the raw line goes to the history and the command parsers,
// while the form prefixed for the tab goes to the net. It does not look at m_failure, so the
// caller must have done so.
void GmChat::SendMessage () {
    TArray<wchar_t> raw, name, message;
    GetLine(GMCHAT_CHILD_MESSAGE, &raw);
    GetLine(GMCHAT_CHILD_NAME, &name);
    if (!raw[0])
        return;
    GmChatPrefixMessage(m_tab, raw.Ptr(), name.Ptr(), &message);
    // A message without a body after its prefix is dropped before it reaches the history.
    if (!GmChatMessageBody(message.Ptr()))
        return;
    // Added before the commands are parsed, so a command can be recalled with the arrow keys too.
    ChatEditHistoryAdd(raw.Ptr());
    if (!ParseDevCommand(raw.Ptr()) && !ParseCommand(raw.Ptr())) {
        // A target goes along only with a line that starts with a slash, and only if the player
        // chose the target by hand; otherwise it is 0.
        const AgentId target = raw[0] == L'/' && AvGetManualTarget() ? AvGetTarget() : 0;
        if (!m_sentOnce) {
            m_sentOnce = true;
            PrefSetValue(PREF_VALUE_CHAT_TAB, m_tab);
        }
        CommCliSendText(message.Ptr(), target);
    }
    // The first message or command ends the new player hint: the flag is cleared for later
    // sessions and the placeholder is removed at once.
    if (GmChatIsHintShown()) {
        PrefSetFlag(PREF_FLAG_NEW_PLAYER_HINT, 0);
        FrameSendMsg(Child(GMCHAT_CHILD_MESSAGE), CTL_EDIT_MSG_SET_PLACEHOLDER, nullptr, nullptr);
    }
}

// Returns true when the line was handled here and must not be sent. False lets SendMessage pass
// the text on as chat, which is also what happens to a known command used in the wrong place.
bool GmChat::ParseCommand (const wchar_t raw[]) {
    const wchar_t * rest = nullptr;
    switch (GmChatParseToken(raw, false, &rest)) {
        case GMCHAT_CMD_WIKI: {
            char url[1024];
            UrlBuildSearch(rest, sizeof(url), url);
            UiOpenUrlA(url);
            return true;
        }
        case GMCHAT_CMD_REPORT: {
            TArray<wchar_t> name;
            GetLine(GMCHAT_CHILD_NAME, &name);
            // Report works only without further words, on the whisper tab and with a name in the
            // name line.
            if (*rest || m_tab != GMCHAT_TAB_WHISPER || !name[0])
                return false;
            // The message points into the local name array, so the pointer is good only until this
            // block ends.
            UiMsgOpenVote vote = { 0, name.Ptr() };
            FrameBroadcastMsg(UI_MSG_OPEN_VOTE, &vote, nullptr);
            return true;
        }
        case GMCHAT_CMD_HELP:
            FrameBroadcastMsg(GMCHAT_UI_MSG_HELP, nullptr, nullptr);
            return true;
        default:
            return false;
    }
}

// Has the same meaning of true and false as ParseCommand and is tried before it. For anyone who is
// not a game master it returns false at once, and the line goes on to ParseCommand.
bool GmChat::ParseDevCommand (const wchar_t raw[]) {
    if (!MissionCliIsGameMaster())
        return false;
    const wchar_t * rest = nullptr;
    switch (GmChatParseToken(raw, true, &rest)) {
        case GMCHAT_DEV_EXAMINE:
            // Needs a target chosen by hand and nothing after the command word.
            if (!AvGetManualTarget() || *rest)
                return false;
            FrameBroadcastMsg(GMCHAT_UI_MSG_EXAMINE, nullptr, nullptr);
            return true;
        case GMCHAT_DEV_TOGGLE:
            FrameBroadcastMsg(GMCHAT_UI_MSG_EXAMINE_TOGGLE, nullptr, nullptr);
            return true;
        case GMCHAT_DEV_CHAT_DUMP:
            ChatLogDump();
            return true;
        default:
            return false;
    }
}

// Appends text from elsewhere in the UI to the message line. An idle window is opened first, so
// that the result can be seen.
void GmChat::Insert (const wchar_t text[]) {
    if (m_state == GMCHAT_STATE_IDLE)
        SetState(GMCHAT_STATE_OPEN, m_tab);
    TArray<wchar_t> line;
    GetLine(GMCHAT_CHILD_MESSAGE, &line);
    // The line holds one character less than its limit (the terminator); an insertion
    // that would not fit is refused whole rather than cut.
    const unsigned limit = GmChatMessageLimit(m_tab, NameLength());
    // Example: with a limit of 20 the line holds 19 characters, so 4 more fit after 15 and 5 are
    // refused with a notice.
    if (StrLen(line.Ptr()) + StrLen(text) > limit - 1) {
        CommCliPostText(GMCHAT_COMM_NOTICE, TextFromId(TEXT_INSERT_TOO_LONG));
        return;
    }
    // Drops the old terminator so that the text joins up; the added range brings its own. For "ab"
    // and "cd" the count goes from 3 to 2 to 5.
    line.Pop();
    line.AddRange(text, StrLen(text) + 1);
    SetLineText(GMCHAT_CHILD_MESSAGE, line.Ptr());
    UpdateMessageLimit();
}

// Goes to the name line only while it is shown and empty, that is, when a whisper still lacks its
// receiver.
void GmChat::Focus () {
    const FrameId name = Child(GMCHAT_CHILD_NAME);
    if (name && FrameIsShown(name) && !NameLength())
        FrameSetFocus(name);
    else
        FocusLine(GMCHAT_CHILD_MESSAGE);
}

// Leaves the edit lines. From the message line the text is cleared, from the name line an unsent
// message is kept. An open window stays open; a typing one returns to idle.
void GmChat::Escape (bool clearMessage) {
    if (clearMessage) {
        ClearMessage();
        ChatEditHistoryReset();
    }
    FrameSetFocus(0);
    if (m_state == GMCHAT_STATE_TYPING)
        SetState(GMCHAT_STATE_IDLE, m_tab);
}

// Handles the keys that GmChatEditProc passes up from either line. Tab hot keys come first, then
// the keys of the message line, then those of the name line.
void GmChat::OnEditKey (uint32_t code, const FrameKeyMsg & key) {
    TArray<wchar_t> text;
    GetLine(code, &text);
    const uint32_t tab = GmChatKeyGetTab(key.key);
    // A hot key with Shift also types a character, so it switches tabs only while the line is
    // empty; in a line with text it is ordinary typing.
    if (tab < CHAT_TABS && (key.modifiers & FRAME_MODIFIER_SHIFT) && !text[0]) {
        SelectTab(tab);
        // The key's character must not reach the line that now has the focus.
        FrameCaptureKeys(m_frame, FRAME_KEY_CAPTURE_ALL);
        return;
    }
    if (code == GMCHAT_CHILD_MESSAGE) {
        switch (key.key) {
            case KEY_ESCAPE:
                Escape(true);
                break;
            case KEY_RETURN:
            case KEY_PAD_ENTER:
                // A message that fails the check is neither sent nor cleared, so the player can
                // correct it.
                if (m_failure)
                    break;
                SendMessage();
                Escape(true);
                break;
            case KEY_TAB:
                FocusLine(GMCHAT_CHILD_NAME);
                break;
            case KEY_DOWN:
            case KEY_UP:
                // At either end of the history there may be no entry; the line then keeps its
                // text.
                if (const wchar_t * entry = key.key == KEY_UP ? ChatEditHistoryOlder() : ChatEditHistoryNewer()) {
                    SetLineText(GMCHAT_CHILD_MESSAGE, entry);
                    CheckMessage(m_tab);
                }
                break;
            default:
                break;
        }
        return;
    }
    switch (key.key) {
        case KEY_ESCAPE:
            Escape(false);
            break;
        case KEY_RETURN:
        case KEY_PAD_ENTER:
            // Return in a filled name line moves on to the message; in an empty one it leaves the
            // chat as Escape does.
            if (text[0])
                FocusLine(GMCHAT_CHILD_MESSAGE);
            else
                Escape(false);
            break;
        case KEY_TAB:
            FocusLine(GMCHAT_CHILD_MESSAGE);
            break;
        default:
            break;
    }
}

// Gathers what the children report: the state button, both edit lines, the log and the tab strip.
// Notices with other ids fall through without effect.
void GmChat::OnNotify (const FrameNotifyMsg & notify) {
    switch (notify.childCode) {
        case GMCHAT_CHILD_STATE:
            if (notify.notifyId != FRAME_NOTIFY_EX)
                break;
            // The button toggles: idle opens the window, and both open and typing go back to idle.
            switch (m_state) {
                case GMCHAT_STATE_IDLE:   SetState(GMCHAT_STATE_OPEN, m_tab); break;
                case GMCHAT_STATE_OPEN:
                case GMCHAT_STATE_TYPING: SetState(GMCHAT_STATE_IDLE, m_tab); break;
                default: ASSERT_SWITCH(m_state);
            }
            break;
        case GMCHAT_CHILD_MESSAGE:
        case GMCHAT_CHILD_NAME:
            if (notify.notifyId == NOTIFY_EDIT_KEY && notify.value1)
                OnEditKey(notify.childCode, *(const FrameKeyMsg *)notify.value1);
            else if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // A changed name alters the message limit, and UpdateMessageLimit checks the
                // message as well, so both branches end in a check.
                if (notify.childCode == GMCHAT_CHILD_NAME)
                    UpdateMessageLimit();
                else
                    CheckMessage(m_tab);
            }
            else if (notify.notifyId == NOTIFY_EDIT_COLOR && notify.childCode == GMCHAT_CHILD_MESSAGE && notify.value2) {
                TArray<wchar_t> raw;
                GetLine(GMCHAT_CHILD_MESSAGE, &raw);
                *(uint32_t *)notify.value2 = GmChatLineTextColor(m_tab, raw.Ptr(), m_failure);
            }
            else if (notify.notifyId == FRAME_NOTIFY_DESTROYING) {
                // An unsent line survives the window being rebuilt.
                TArray<wchar_t> text;
                // The text is read while the line still exists; Create picks it up again through
                // ChatEditGetFragment or ChatEditGetNameFragment.
                GetLine(notify.childCode, &text);
                const uint32_t focused = FrameIsFocused(notify.childId) ? 1 : 0;
                if (notify.childCode == GMCHAT_CHILD_MESSAGE)
                    ChatEditSetFragment(text.Ptr(), focused);
                else
                    ChatEditSetNameFragment(text.Ptr(), focused);
            }
            break;
        case GMCHAT_CHILD_LOG:
            if (notify.notifyId == NOTIFY_LOG_WHISPER && notify.value1)
                StartWhisper((const wchar_t *)notify.value1);
            break;
        case GMCHAT_CHILD_TABS:
            if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
                const uint32_t pageCode = (uint32_t)notify.value1;
                ASSERT(pageCode < CHAT_TABS);
                // Keeps the state and the typed text. When the selection came from SetState itself
                // the pair is unchanged, and just the focus moves.
                SetState(m_state, pageCode);
                if (pageCode == GMCHAT_TAB_WHISPER && !NameLength())
                    FocusLine(GMCHAT_CHILD_NAME);
                else
                    FocusLine(GMCHAT_CHILD_MESSAGE);
            }
            break;
        default:
            break;
    }
}

// Takes the keys that Create registered on the window. The slash command key replaces the message
// with "/" and starts typing; the others select their tab.
void GmChat::OnKey (const FrameKeyMsg & key) {
    if (key.key == KEY_SLASH_COMMAND) {
        if (m_state == GMCHAT_STATE_IDLE)
            SetState(GMCHAT_STATE_TYPING, m_tab);
        SetLineText(GMCHAT_CHILD_MESSAGE, L"/");
        CheckMessage(m_tab);
        FocusLine(GMCHAT_CHILD_MESSAGE);
        return;
    }
    const uint32_t tab = GmChatKeyGetTab(key.key);
    if (tab < CHAT_TABS)
        SelectTab(tab);
}

// Places the children in rows, with the log filling what is left between the tabs and the filters.
// For a height of 300 the log starts at 56 and the filters at 276, which leaves 220 for the log.
void GmChat::Layout (const FrameMsgLayout & layout) {
    const float w = layout.width;
    const float h = layout.height;
    const bool name = FrameIsShown(Child(GMCHAT_CHILD_NAME));
    // The message line starts at 40, or at 160 when the name line stands before it.
    const float lineX = BUTTON_WIDTH + (name ? NAME_WIDTH : 0);
    FrameSetRect(Child(GMCHAT_CHILD_STATE), { 0, 0 }, { BUTTON_WIDTH, BUTTON_HEIGHT });
    FrameSetRect(Child(GMCHAT_CHILD_NAME), { BUTTON_WIDTH, 4 }, { NAME_WIDTH, ROW_HEIGHT });
    // A window narrower than the fixed parts still gives this line a width of 1 rather than a zero
    // or negative one; the tabs and the log have the same lower bound.
    FrameSetRect(Child(GMCHAT_CHILD_MESSAGE), { lineX, 4 }, { w > lineX ? w - lineX : 1, ROW_HEIGHT });
    FrameSetRect(Child(GMCHAT_CHILD_TABS), { BUTTON_WIDTH, BUTTON_HEIGHT },
        { w > BUTTON_WIDTH ? w - BUTTON_WIDTH : 1, ROW_HEIGHT });
    const float logY = BUTTON_HEIGHT + ROW_HEIGHT;
    const float logTop = h - ROW_HEIGHT;
    FrameSetRect(Child(GMCHAT_CHILD_FILTERS), { 0, logTop }, { w, ROW_HEIGHT });
    FrameSetRect(Child(GMCHAT_CHILD_LOG), { 0, logY }, { w, logTop > logY ? logTop - logY : 1 });
}

// Null before create and after destroy, so handlers test the result before using it.
GmChat * Chat (const FrameMsgHdr & hdr) {
    return hdr.param ? (GmChat *)*hdr.param : nullptr;
}

} // namespace

uint32_t GmChatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    GmChat * chat = Chat(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CHAR:
            // Ends the capture that OnEditKey starts after a tab hot key: the character of that
            // key arrives here instead of in the newly focused line.
            FrameReleaseKeys(hdr.frameId);
            return 0;
        case FRAME_MSG_CREATE: {
            ASSERT(!chat);
            GmChat * obj = new GmChat(hdr.frameId);
            *hdr.param = obj;
            // Runs after the pointer was stored, so that messages sent back by the children while
            // they are being made already find the object.
            obj->Create();
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete chat;
            *hdr.param = nullptr;
            return 0;
        case FRAME_MSG_KEY_DOWN:
            if (chat && data)
                chat->OnKey(*(const FrameKeyMsg *)data);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            if (chat && data)
                chat->OnNotify(*(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
            *measure->answer = { measure->width, measure->height };
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            if (chat)
                chat->Layout(*(const FrameMsgLayout *)data);
            // Goes on to FrameDefProc after placing the children, unlike the cases that return 0.
            break;
        case GMCHAT_MSG_IDLE:
            if (chat)
                chat->SetState(GMCHAT_STATE_IDLE, chat->Tab());
            return 0;
        case GMCHAT_MSG_FOCUS:
            if (chat)
                chat->Focus();
            return 0;
        case GMCHAT_MSG_IS_IDLE:
            // The answer is given both through result and as the return value. A frame without its
            // object counts as not idle.
            if (result)
                *(uint32_t *)result = chat && chat->State() == GMCHAT_STATE_IDLE;
            return chat && chat->State() == GMCHAT_STATE_IDLE;
        case GMCHAT_MSG_OPEN:
        case GMCHAT_MSG_TYPE:
            // Both messages act on an idle window only, so a request to type does not shrink an
            // open one.
            if (chat && chat->State() == GMCHAT_STATE_IDLE)
                chat->SetState(hdr.msgId == GMCHAT_MSG_OPEN ? GMCHAT_STATE_OPEN : GMCHAT_STATE_TYPING, chat->Tab());
            return 0;
        case GMCHAT_MSG_WHISPER:
            // The name may be null, which StartWhisper takes as a request to use the current or
            // most recent name.
            if (chat)
                chat->StartWhisper((const wchar_t *)data);
            return 0;
        case CHAT_UI_MSG_NAMES:
            if (chat && data)
                chat->SetNames(*(const TArray<wchar_t> *)data);
            return 0;
        case GUILD_UI_MSG_JOINED:
        case GUILD_UI_MSG_LEFT:
            if (chat)
                chat->SetHasGuild(hdr.msgId == GUILD_UI_MSG_JOINED);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED: {
            // A missing id becomes 0, which matches none of the flags tested below, so nothing is
            // rebuilt.
            const uint32_t id = data ? *(const uint32_t *)data : 0;
            if (chat && (id == 4 || (id >= 7 && id <= 10)))
                chat->RebuildTabs();
            return 0;
        }
        case GMCHAT_UI_MSG_INSERT:
            if (chat && data)
                chat->Insert((const wchar_t *)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The edit lines' class: keys and the text colour go to the chat window.
//===========================================================================
uint32_t GmChatEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN:
            // The chat window sees the key before the edit control does. Its handling may destroy
            // this line, so the frame is tested before the key goes on to FrameDefProc.
            FrameNotifyParent(hdr.frameId, NOTIFY_EDIT_KEY, (uintptr_t)data, 0);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case CTL_EDIT_MSG_DRAW_TEXT: {
            // The chat window writes its colour here. If it stays 0, as it does for the name line,
            // the control draws the text itself.
            uint32_t color = 0;
            FrameNotifyParent(hdr.frameId, NOTIFY_EDIT_COLOR, 0, (uintptr_t)&color);
            if (!color || !data)
                break;
            const FrameTextDrawMsg & rec = *(const FrameTextDrawMsg *)data;
            // Repeats the control's own drawing with the given colour; a negative length stands
            // for the whole text.
            FrameContentAddText(hdr.frameId, rec.text, rec.length < 0 ? FRAME_TEXT_ALL : (unsigned)rec.length,
                rec.rect, rec.formatFlags, FRAME_TEXT_STYLE_DEFAULT, rec.drawFlags, color,
                (FrameTextParams *)rec.layout[0], (TArray<HGrModel> *)rec.layout[1], 6);
            return 0;
        }
        case EDIT_MSG_REPAINT:
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case EDIT_MSG_TIP: {
            const uint32_t text = (uint32_t)(uintptr_t)data;
            FrameId tip = FrameGetChild(hdr.frameId, EDIT_CHILD_TIP);
            // The tip exists only while there is a reason to show: no text destroys it, and a text
            // creates it or reuses the one already there.
            if (text >= TEXT_NONE) {
                FrameDestroy(tip);
                return 0;
            }
            if (!tip)
                tip = FrameCreate(hdr.frameId, TIP_STYLES, EDIT_CHILD_TIP, GmChatEditTipProc, nullptr, nullptr);
            FrameSendMsg(tip, FRAME_MSG_EX, (void *)(uintptr_t)text, nullptr);
            // The tip's size follows its text, and the layout case below is what measures and
            // places it.
            FrameInvalidateLayout(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            // The control lays itself out first; its answer is returned whether or not a tip is
            // placed.
            const uint32_t r = FrameDefProc(hdr, data, result);
            const FrameId tip = FrameGetChild(hdr.frameId, EDIT_CHILD_TIP);
            if (!tip)
                return r;
            // Off a corner of the line toward the middle of the screen.
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            FramePointF centre = { 0, 0 };
            // Maps the middle of the line to the root frame, so that it can be compared with the
            // middle of the screen.
            FrameMapPointBetween(&centre, hdr.frameId, { layout.width / 2, layout.height / 2 }, 0);
            FrameSizeF screen = { 0, 0 };
            FrameGetRootSize(&screen);
            FrameSizeF tipSize = { 0, 0 };
            FrameMeasure(tip, &tipSize, { TIP_MAX_WIDTH, 0 });
            const bool leftHalf = centre.x < screen.w / 2;
            const bool lowerHalf = centre.y < screen.h / 2;
            const float x = leftHalf ? layout.width : -tipSize.w;
            const float y = lowerHalf ? layout.height : -tipSize.h;
            FrameSetRect(tip, { x, y }, tipSize);
            return r;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The reason tip: one marked-up text in the tooltip's art, at most 400 units wide.
uint32_t GmChatEditTipProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlTipProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            FrameCreate(hdr.frameId, 0, TIP_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
            break;
        case FRAME_MSG_EX:
            // The message's data is the text id itself, not a pointer to one.
            CtlTextMlSetText(FrameGetChild(hdr.frameId, TIP_CHILD_TEXT), TextFromId((uint32_t)(uintptr_t)data));
            FrameInvalidateLayout(hdr.frameId);
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
            // A width of 0 or less means no limit was given and becomes 400, as does anything
            // wider; 250 stays 250.
            const float width = measure->width > 0 && measure->width < TIP_MAX_WIDTH ? measure->width : TIP_MAX_WIDTH;
            FrameMeasure(FrameGetChild(hdr.frameId, TIP_CHILD_TEXT), measure->answer, { width, 0 });
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            FrameSetRect(FrameGetChild(hdr.frameId, TIP_CHILD_TEXT), { 0, 0 }, { layout.width, layout.height });
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Channel filters: six check buttons, checked while their channel shows.
//===========================================================================
namespace {

// Indexed by a button's child code, as is the label table below, so the two must keep the same
// order.
const uint32_t s_filterCommTypes[CHAT_TABS] = { 3, 9, 11, 12, 0, 6 };
const uint32_t s_filterLabels[CHAT_TABS] = { 718, 717, 720, 721, 27504, 716 };
const uint32_t FILTER_LABEL_OBSERVING = 719;
const uint32_t FILTER_STYLES = 0x8000;
const uint32_t BUTTON_NOTIFY_CHECKED = 7;
const uint32_t BUTTON_NOTIFY_UNCHECKED = 8;
const uint32_t BUTTON_MSG_CHECK = 71;

} // namespace

uint32_t GmChatFiltersProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // Creates the buttons from the last to the first. The test comes before the decrement
            // takes effect in the body, so the unsigned index ends cleanly after 0.
            for (uint32_t i = CHAT_TABS; i-- > 0; ) {
                const uint32_t label = i == 2 && MissionCliIsObserver() ? FILTER_LABEL_OBSERVING : s_filterLabels[i];
                const CodedString * text = TextFromId(label);
                const FrameId button = FrameCreate(hdr.frameId, FILTER_STYLES, i, UiCtlBtnProc, (void *)&text, nullptr);
                // The log records which types are hidden while the button shows which are visible,
                // so the value is turned round here and again when a click is stored.
                const uintptr_t checked = ChatLogIsTypeHidden(s_filterCommTypes[i]) ? 0 : 1;
                FrameSendMsg(button, BUTTON_MSG_CHECK, (void *)checked, nullptr);
            }
            break;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // The buttons share the width equally: with 600 units each gets 100, and button 2
            // starts at 200.
            const float w = layout.width / CHAT_TABS;
            for (uint32_t i = 0; i < CHAT_TABS; ++i)
                FrameSetRect(FrameGetChild(hdr.frameId, i), { w * i, 0 }, { w, layout.height });
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode < CHAT_TABS
                && (notify.notifyId == BUTTON_NOTIFY_CHECKED || notify.notifyId == BUTTON_NOTIFY_UNCHECKED)) {
                const unsigned prefFilterFlag = ChatLogGetTypePref(s_filterCommTypes[notify.childCode]);
                // PREF_FLAGS stands for a type without a flag; each type in the table must have
                // one.
                ASSERT(PREF_FLAGS != prefFilterFlag);
                // The flag means hidden, so unchecking a button stores 1 and checking it stores 0.
                PrefSetFlag(prefFilterFlag, notify.notifyId == BUTTON_NOTIFY_UNCHECKED ? 1 : 0);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// True while at least one of the system keys bound to the callout key is held down. Observers get
// false whatever they press.
bool GmChatIsCalloutKeyDown () {
    if (MissionCliIsObserver())
        return false;
    // The enumeration keeps its place in this index, so it must start at 0 and be left alone
    // inside the loop.
    unsigned index = 0;
    uint32_t osKey;
    while (FrameKeyEnumOsKeys(KEY_CALLOUT, &index, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}
