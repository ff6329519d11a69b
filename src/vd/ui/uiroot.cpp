// The root frame "Root": the window buttons, the "Game" frame, web pages and their
// confirmation, the leave prompt, the network graphs, the play-time notice and the
// rating panel, the root's keys, and the render services while no game view exists.
// The UI context lives here too.
#include <initializer_list>
#include "vd/ui/uilocal.h"
#include "base/os/win32/osprocess.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/sound/snd.h"
#include "net/msg/msg.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/chat/chat.h"
#include "vd/comm/commcli.h"
#include "vd/const/constui.h"
#include "vd/const/consttime.h"
#include "vd/download/download.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uidistrict.h"
#include "vd/ui/uilanguage.h"
#include "vd/ui/uiscreen.h"
#include "vd/ui/uistatus.h"

namespace {

// The guild's and the party's changes that reset the chat input.
const uint32_t CHAT_INPUT_RESETS[] = { GUILD_UI_MSG_JOINED, GUILD_UI_MSG_LEFT, GUILD_UI_MSG_MEMBER_ADDED,
                                       GUILD_UI_MSG_MEMBER_REMOVED, GUILD_UI_MSG_MEMBER_UPDATED, PARTY_UI_MSG_JOINED,
                                       PARTY_UI_MSG_PLAYER_ADDED, PARTY_UI_MSG_PLAYER_REMOVED };

// Archive files of the root.
const uint32_t FILE_DIALOG_ICONS = 144535;
const uint32_t FILE_RATING_PANEL = 106033;
// The position in this table is the system cursor number that Create passes on, so the entries
// must not be reordered. The hot spot is the pixel of the picture that does the pointing.
const struct { uint32_t fileId; FramePointI hotSpot; } s_cursors[FRAME_CURSORS] = {
    { 8957, { 0, 0 } }, { 134682, { 8, 0 } }, { 134688, { 16, 16 } }, { 134690, { 16, 16 } },
    { 134692, { 16, 16 } }, { 134694, { 16, 16 } },
};
const uint32_t FILE_MESSAGE_BOX_FLAG = 4;   // whose presence the message boxes are told

// Keys of the root.
const uint32_t KEY_GRAPHS      = 41;        // with Shift
const uint32_t KEY_HIDE_UI     = 72;        // with Ctrl and Shift

// Timers.
const uint32_t TIMER_RATING    = 0;
const uint32_t TIMER_PLAY_TIME = 1;
// The first panel comes one second after character selection is shown; OnRatingTimer then repeats
// with the longer period.
const float    RATING_FIRST_S  = 1;
const float    RATING_REPEAT_S = 3600;
// How often the play time is checked, not how often it is told: the notice itself waits for
// PLAY_NOTICE_MINUTES, so it can come up to about five minutes late.
const float    PLAY_TIME_S     = 300;
const uint32_t PLAY_NOTICE_MINUTES = 60;
const uint32_t PLAY_LONG_MINUTES   = 120;
const uint32_t RATING_TERRITORY    = 1;

// Texts.
const TextId TEXT_URL_CONFIRM    = 68604;
const TextId TEXT_URL_DONT_ASK   = 68605;
const TextId TEXT_URL_WIKI_JOIN  = 7;
const TextId TEXT_URL_WIKI_NOTE  = 69099;
const TextId TEXT_LEAVE_PROMPT   = 87737;
const TextId TEXT_PLAY_TIME      = 31476;
const TextId TEXT_PLAY_TIME_LONG = 31477;
const TextId TEXT_CHAT_LINE      = 1643;
const TextId TEXT_CHAT_OBSERVED  = 1644;
const TextId TEXT_CHAT_TAGGED    = 2067;
const uint32_t CHAT_CHANNEL_OBSERVE = 11;

// Styles of the root's children.
const uint32_t STYLE_BTN_EXIT      = 0x20000;
const uint32_t STYLE_BTN_RESTORE   = 0x1020000;
const uint32_t STYLE_BTN_MIN       = 0x820000;
const uint32_t STYLE_RATING        = 0x20;
const uint32_t STYLE_URL_CONFIRM   = 0x2B000 | FRAME_STYLE_CENTERED;
const uint32_t STYLE_LEAVE_PROMPT  = 0x89000 | FRAME_STYLE_CENTERED;
const int      LAYER_GAME          = -1;
const int      LAYER_RATING        = 1;

// Network graphs.
const uint32_t GRAPH_KEY           = 0x47524150;
const float    GRAPH_PERIOD_S      = 1;
const uint32_t DEBUG_MODE_GRAPHS   = 1;
const uint32_t ACCOUNT_TYPE_STAFF  = 1;

// Interface size below which the smallest preset is used.
const uint32_t SMALL_SCREEN_WIDTH  = 801;
const uint32_t SMALL_SCREEN_HEIGHT = 601;

const float    RATING_FADE_S       = 0.25f;
const float    RATING_SHOW_S       = 3.5f;
const Coord2u  RATING_ART_DIMS     = { 256, 128 };
const uint32_t RATING_ART_OP       = 7;

UiContext *     s_context;
unsigned        s_count;
// A null handle means the graph was not created. The network graph is made for everyone, the other
// two only for some accounts, so the sampling code tests those two before use.
HGrPerfGraph    s_netGraph;
HGrPerfGraph    s_pingGraph;
HGrPerfGraph    s_cpuGraph;
bool            s_debugMode;
bool            s_interfaceHidden;
uint32_t        s_leaveAnswer;
// Owned here, allocated by ConfirmUrl and released by FreeUrlCopy, because the address in the
// opening message belongs to its sender and the player may answer much later.
char *          s_urlCopy;                  // the address the confirmation asks about
HFrameImageList s_dialogIcons;
// Null selects OpenInBrowser; UiSetUrlOpener replaces it.
void         (* s_urlOpener) (const char url[]);

// The messages the root listens to while no game view exists.
const uint32_t s_noViewMsgs[] = { FRAME_MSG_RENDER_TICK, UI_MSG_AGENT_INIT_REPORTING, AV_UI_MSG_FOCUS_MARKER };

void OpenInBrowser (const char url[]) {
    UrlOpenA(url);
}

uint32_t NowMinutes () {
    return TimeGetMinutes();
}

bool IsFullScreen () {
    // The device test comes first, so the mode is not asked for before a device exists.
    return GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN;
}

//===========================================================================
// Network graphs
//===========================================================================
void UiRootNetGraphUpdate (const EventHandlerHdr &, const void *);

// Also stops the sampling timer: a sample taken after the handles are gone would fail the
// assertion in UiRootNetGraphUpdate. Works with any subset of the graphs present.
void FreeGraphs () {
    for (HGrPerfGraph * graph : { &s_netGraph, &s_pingGraph, &s_cpuGraph }) {
        if (*graph)
            HandleClose((HHandle)*graph);
        *graph = nullptr;
    }
    EventTimerKill(UiRootNetGraphUpdate, GRAPH_KEY);
}

void StartGraphTimer (float seconds) {
    EventTimerSet(seconds, UiRootNetGraphUpdate, GRAPH_KEY);
}

// Takes one sample for each existing graph and then sets its own timer again, so sampling goes on
// until FreeGraphs kills it. The number of values in a sample must match the number of series its
// graph was created with: two for traffic and ping, one for the processor load.
void UiRootNetGraphUpdate (const EventHandlerHdr &, const void *) {
    ASSERT(s_netGraph);
    const float traffic[2] = { (float)MsgPerfGetBytesPerSec(0), (float)MsgPerfGetBytesPerSec(1) };
    GrPerfGraphAddSample(s_netGraph, traffic);
    if (s_pingGraph) {
        unsigned current, average;
        NetCliGetPing(&current, &average);
        const float ping[2] = { (float)current, (float)average };
        GrPerfGraphAddSample(s_pingGraph, ping);
    }
    if (s_cpuGraph) {
        float cpu = 0;
        NetCliGetServerCpu(&cpu);
        // The load arrives as a fraction and the graph runs from 0 to 100, so 0.25 is drawn as 25.
        // The zero set above is what gets drawn if the call leaves the value alone.
        const float load[1] = { cpu * 100 };
        GrPerfGraphAddSample(s_cpuGraph, load);
    }
    StartGraphTimer(GRAPH_PERIOD_S);
}

// Called only while there is no network graph. The game master and account type are tested at this
// moment, so a later change of either does not add a graph until the root has been destroyed and
// created again.
void CreateGraphs () {
    static const wchar_t * const s_trafficNames[] = { L"Bytes in", L"Bytes out" };
    static const uint32_t s_trafficColors[] = { 0xFF40FF40, 0xFFFF4040 };
    s_netGraph = GrPerfGraphCreate(L"Network Traffic", 2, s_trafficNames, s_trafficColors, GrPerfRange { 0, 2000 },
        0, nullptr);
    if (MissionCliIsGameMaster()) {
        static const wchar_t * const s_pingNames[] = { L"Current", L"Average" };
        static const uint32_t s_pingColors[] = { 0xFFFFFF40, 0xFF40FFFF };
        s_pingGraph = GrPerfGraphCreate(L"Ping (ms)", 2, s_pingNames, s_pingColors, GrPerfRange { 0, 1000 }, 0,
            nullptr);
    }
    if (NetCliGetAccountType() == ACCOUNT_TYPE_STAFF) {
        static const wchar_t * const s_cpuNames[] = { L"Last CPU" };
        static const uint32_t s_cpuColors[] = { 0xFFFF40FF };
        s_cpuGraph = GrPerfGraphCreate(L"Srv Context Cpu", 1, s_cpuNames, s_cpuColors, GrPerfRange { 0, 100 }, 0,
            nullptr);
    }
    // No delay for the first sample; the update handler then goes on with the one-second period.
    StartGraphTimer(0);
}

//===========================================================================
// Web pages
//===========================================================================
// Whether the player wants to be asked before an address of this kind opens.
unsigned WarnFlag (const char url[]) {
    // Wiki addresses and all others have separate flags, so ticking the box for one kind leaves
    // the question in place for the other.
    return UiUrlIsWiki(url) ? PREF_FLAG_WARN_URL_WIKI : PREF_FLAG_WARN_URL_GENERIC;
}

// Clearing the pointer is what lets the other places test whether a copy is still held; calling
// this without one is an error.
void FreeUrlCopy () {
    ASSERT(s_urlCopy);
    MemFree(s_urlCopy);
    s_urlCopy = nullptr;
}

// Only one confirmation exists at a time, and a new request replaces the old one. The old dialog
// must go before the new copy is made, because its destroying notification frees whatever
// s_urlCopy holds at that time. If that has already happened, the test below finds null and skips
// a second release.
void ConfirmUrl (FrameId root, const char url[]) {
    UiDestroyChild(root, UI_ROOT_CHILD_URL_CONFIRM);
    if (s_urlCopy)
        FreeUrlCopy();
    // The extra byte is the terminating zero, which the copy needs since it is later used as a
    // string.
    const size_t bytes = StrLenA(url) + 1;
    s_urlCopy = (char *)MEMALLOC(bytes, 0);
    MemCopy(s_urlCopy, url, bytes);

    const CodedString * text = TextFromId(TEXT_URL_CONFIRM);
    if (UiUrlIsWiki(url))
        text = TextConcatId(TextConcatId(text, TEXT_URL_WIKI_JOIN), TEXT_URL_WIKI_NOTE);
    const wchar_t * param[1] = { text };
    const FrameId dialog = FrameCreate(root, STYLE_URL_CONFIRM, UI_ROOT_CHILD_URL_CONFIRM, DlgMsgProc, param, nullptr);
    // The label numbers match the answers read in OnChildNotify: 5 is OK and opens the page, 2 is
    // Cancel and declines it. Label 3 belongs to the check box whose state is fetched on OK.
    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL3, (void *)TextFromId(TEXT_URL_DONT_ASK), nullptr);
    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL5, (void *)TextFromId(UI_TEXT_OK), nullptr);
    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL2, (void *)TextFromId(UI_TEXT_CANCEL), nullptr);
}

// The entry for UI_MSG_OPEN_URL. The empty test here keeps the assertions of UiRootOpenUrl from
// being hit by a message without an address. A set warning flag leads to the question, a cleared
// one opens the page at once.
void OnOpenUrl (FrameId root, const char url[]) {
    if (!url || !url[0]) {
        LogMsg(2, "An empty web address was not opened");
        return;
    }
    if (!PrefGetFlag(WarnFlag(url)))
        UiRootOpenUrl(url);
    else
        ConfirmUrl(root, url);
}

// An open prompt is replaced, so repeated requests do not stack. As with the address question,
// button 5 is OK and button 2 is Cancel; OnChildNotify acts on button 5 alone.
void OpenLeavePrompt (FrameId root) {
    UiDestroyChild(root, UI_ROOT_CHILD_LEAVE_PROMPT);
    const wchar_t * param[1] = { TextFromId(TEXT_LEAVE_PROMPT) };
    const FrameId prompt = FrameCreate(root, STYLE_LEAVE_PROMPT, UI_ROOT_CHILD_LEAVE_PROMPT, DlgMsgProc, param, nullptr);
    FrameSendMsg(prompt, DLG_MSG_MSG_LABEL5, (void *)TextFromId(UI_TEXT_OK), nullptr);
    FrameSendMsg(prompt, DLG_MSG_MSG_LABEL2, (void *)TextFromId(UI_TEXT_CANCEL), nullptr);
}

//===========================================================================
// Chat: coded texts of the servers are checked before they are shown.
//===========================================================================
bool CodedFromServer (const wchar_t coded[]) {
    if (coded && TextValidateCoded(coded))
        return true;
    LogMsg(2, "Invalid coded string received from server");
    return false;
}

// Turns the four chat messages into log lines. A message whose text fails the check is dropped
// whole, with a log entry, and the other messages are not affected.
void OnChat (uint32_t msgId, const void * data) {
    if (!data)
        return;
    switch (msgId) {
        case UI_MSG_CHAT_POST: {
            const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
            if (CodedFromServer(post.coded))
                ChatLogAdd(post.coded, post.channel);
            break;
        }
        // Line 1643 names the speaker in its first parameter and carries the text in its second.
        case UI_MSG_CHAT_SAY: {
            const UiMsgChatSay & say = *(const UiMsgChatSay *)data;
            // Both strings are placed inside another coded text, so both are checked. A bad text
            // stops the test before the name, which means at most one log entry for a message.
            if (CodedFromServer(say.coded) && CodedFromServer(say.codedName))
                ChatLogAdd(TextEncode(TEXT_CHAT_LINE, TEXT_PARAM_CODED_FIRST, say.codedName,
                    TEXT_PARAM_CODED_FIRST + 1, say.coded, 0), say.channel);
            break;
        }
        case UI_MSG_CHAT_GUILD: {
            const UiMsgChatGuild & guild = *(const UiMsgChatGuild *)data;
            if (!CodedFromServer(guild.coded))
                break;
            // The name and the tag are plain strings, so they go in as string parameters and need
            // no coded check. With a tag, the two are first joined through the tagged text, whose
            // result is coded; that is why the name then moves from the string slot to the coded
            // slot of the line.
            const wchar_t * name = guild.name ? guild.name : L"";
            // A player's tag goes with the name.
            const CodedString * line = guild.tag && guild.tag[0]
                ? TextEncode(TEXT_CHAT_LINE, TEXT_PARAM_CODED_FIRST,
                      TextEncode(TEXT_CHAT_TAGGED, TEXT_PARAM_STR_FIRST, name, TEXT_PARAM_STR_FIRST + 1, guild.tag, 0),
                      TEXT_PARAM_CODED_FIRST + 1, guild.coded, 0)
                : TextEncode(TEXT_CHAT_LINE, TEXT_PARAM_STR_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, guild.coded, 0);
            ChatLogAdd(line, guild.channel);
            break;
        }
        case UI_MSG_CHAT_PLAYER: {
            const UiMsgChatPlayer & player = *(const UiMsgChatPlayer *)data;
            if (!CodedFromServer(player.coded))
                break;
            const TextId id = player.channel == CHAT_CHANNEL_OBSERVE && MissionCliIsObserver() ? TEXT_CHAT_OBSERVED
                                                                                                : TEXT_CHAT_LINE;
            // The player's display name is coded; a player without one gets an empty name.
            const wchar_t * name = CharCliPlayerGetDisplayName(player.playerId);
            // The name comes from the client's own character data, so a missing or malformed one
            // is replaced by an empty string without the server log entry that CodedFromServer
            // would write.
            const CodedString * line = name && TextValidateCoded(name)
                ? TextEncode(id, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, player.coded, 0)
                : TextEncode(id, TEXT_PARAM_STR_FIRST, L"", TEXT_PARAM_CODED_FIRST + 1, player.coded, 0);
            ChatLogAdd(line, player.channel);
            break;
        }
        default:
            break;
    }
}

//===========================================================================
// Keys
//===========================================================================
void OnKeyDown (FrameId root, const FrameKeyMsg & key) {
    // Other modifier bits are dropped, so the exact comparisons below look only at Alt, Ctrl and
    // Shift. Shift with Alt therefore does not toggle the graphs.
    const uint32_t modifiers = key.modifiers & (FRAME_MODIFIER_ALT | FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT);
    if (key.key == KEY_GRAPHS && modifiers == FRAME_MODIFIER_SHIFT) {
        s_debugMode = !s_debugMode;
        GrDeviceSetDebugMode(nullptr, s_debugMode ? DEBUG_MODE_GRAPHS : 0);
        // Graphs are built the first time the mode is turned on. Turning it off leaves them and
        // their timer alone, so a second switch-on shows the history gathered meanwhile; Destroy
        // releases them.
        if (s_debugMode && !s_netGraph)
            CreateGraphs();
    }
    else if (key.key == KEY_HIDE_UI && modifiers == (FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT)) {
        s_interfaceHidden = !s_interfaceHidden;
        FrameShowInterface(!s_interfaceHidden);
        // Selection of agents is switched together with the interface, so that nothing can be
        // selected while it is hidden.
        if (s_interfaceHidden)
            AvDisableSelection();
        else
            AvEnableSelection();
    }
    else if (key.key == CONST_KEY_SCREENSHOT) {
        // Shift reverses the flag given to the capture. The capture is only started here: it is
        // finished after the next drawn frame, which is why the root subscribes to the after-draw
        // message.
        UiScreenCaptureBegin(!(modifiers & FRAME_MODIFIER_SHIFT));
        FrameSubscribeMsg(root, FRAME_MSG_AFTER_DRAW);
    }
    else if (key.key == CONST_KEY_LANGUAGE_ALT) {
        UiLanguageShowAlternate();
    }
}

//===========================================================================
// Layout and timers
//===========================================================================
void OnLayout (FrameId root) {
    if (!GrDeviceExists())
        return;
    const uint32_t mode = GrDeviceGetMode(nullptr);
    // The borderless setting is the window's: full screen keeps it for the next window.
    const uint32_t borderless = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS);
    const bool buttons = mode == GR_MODE_FULLSCREEN || borderless;
    for (uint32_t code : { UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN })
        if (FrameId button = FrameGetChild(root, code))
            FrameShow(button, buttons);
    PrefSetFlag(PREF_FLAG_WINDOWED, mode == GR_MODE_WINDOWED);
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, borderless);
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // Window and full screen sizes are kept in separate pairs, so switching the mode does not
    // overwrite the size remembered for the other one.
    if (mode == GR_MODE_WINDOWED) {
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, width);
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, height);
    }
    else {
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, width);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, height);
    }
}

void OnScreenSize () {
    const bool device = GrDeviceExists();
    const uint32_t width = device ? GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH) : 0;
    const uint32_t height = device ? GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT) : 0;
    // Either dimension is enough: 1024 by 600 fails the height test and gets -1, the smallest
    // preset. Without a device both sizes are 0, which also gives -1. The player's own preference
    // is not changed, so it applies again once the screen is large enough.
    const int size = width < SMALL_SCREEN_WIDTH || height < SMALL_SCREEN_HEIGHT ? -1 : PrefGetEnum(PREF_ENUM_UI_SCALE);
    if (size != FrameGetInterfaceSize())
        FrameSetInterfaceSize(size);
}

// The timer is set again before the early return, otherwise the first check that is too soon would
// be the last. With a start at minute 1000 and a check at 1063, the notice tells 63 minutes. The
// next is due from 1123, where 123 minutes exceed the limit of 120 and the longer text is used.
void OnPlayTimeTimer (FrameId root) {
    FrameTimerSet(root, TIMER_PLAY_TIME, PLAY_TIME_S);
    UiContext & context = UiContextGet();
    const uint32_t now = NowMinutes();
    if (now - context.noticeMinute < PLAY_NOTICE_MINUTES)
        return;
    context.noticeMinute = now;
    const uint32_t played = now - context.startMinute;
    const TextId id = played > PLAY_LONG_MINUTES ? TEXT_PLAY_TIME_LONG : TEXT_PLAY_TIME;
    // The played time is held in minutes, while the formatter is given seconds.
    CommCliPostText(COMM_CHANNEL_GLOBAL, TextEncode(id, TEXT_PARAM_CODED_FIRST,
        ConstTimeFormatSimpleElapsed(played * 60), 0));
}

// Repeats hourly whether or not the panel is shown, so a change of the preference takes effect at
// the next run. A panel that still exists is reused and faded in again; normally it has removed
// itself after a few seconds, see UiRatingPanelProc.
void OnRatingTimer (FrameId root) {
    FrameTimerSet(root, TIMER_RATING, RATING_REPEAT_S);
    if (NetCliGetAccountTerritory() != RATING_TERRITORY || !PrefGetFlag(PREF_FLAG_RATING_PANEL))
        return;
    FrameId panel = FrameGetChild(root, UI_ROOT_CHILD_RATING);
    if (!panel)
        panel = FrameCreate(root, STYLE_RATING, UI_ROOT_CHILD_RATING, UiRatingPanelProc, nullptr, L"RatingKorea");
    FrameSetLayer(panel, LAYER_RATING);
    FrameFade(panel, 0, 1, RATING_FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
    FrameSetName(root, L"UiRoot");
}

//===========================================================================
// Create, destroy and notifications
//===========================================================================
void UiRootOnMoved (const EventHandlerHdr &, const void *) {
    if (!GrDeviceExists() || GrDeviceGetMode(nullptr) != GR_MODE_WINDOWED)
        return;
    PrefSetValue(PREF_VALUE_WINDOW_POS_X, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    PrefSetValue(PREF_VALUE_WINDOW_POS_Y, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
}

void Create (FrameId root) {
    ASSERT(!s_count++);
    EventRegisterHandler(EVENT_WINDOW_MOVED, UiRootOnMoved, 0);
    OsSetMessageBoxName("Veldrune", FileHasDefaultArchive() && FileExists(nullptr, FILE_MESSAGE_BOX_FLAG, 0));

    // Kept in s_dialogIcons because the message dialogs share this list; the root destroys it in
    // Destroy.
    s_dialogIcons = UiArtCreateImageList({ FILE_DIALOG_ICONS, GR_FORMAT_ARGB8888, 7, 0, { 64, 64 }, { 256, 64 }, 7 });
    DlgMsgSetImageList(s_dialogIcons);
    wchar_t path[FILE_ID_MAX_PATH];
    for (unsigned i = 0; i < FRAME_CURSORS; ++i) {
        FileIdToPath(s_cursors[i].fileId, path);
        FrameSetSystemCursorFile(i, path, s_cursors[i].hotSpot);
    }

    // These two keys arrive with whatever modifiers are held, since OnKeyDown uses Shift to vary
    // the screenshot. The two below are registered for their exact combinations.
    FrameRegisterKey(root, CONST_KEY_SCREENSHOT, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(root, CONST_KEY_LANGUAGE_ALT, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(root, KEY_HIDE_UI, FRAME_KEY_PRIORITY | FRAME_KEY_CTRL | FRAME_KEY_SHIFT);
    FrameRegisterKey(root, KEY_GRAPHS, FRAME_KEY_PRIORITY | FRAME_KEY_SHIFT);

    // Includes the messages of s_noViewMsgs: a new root starts without a game view and must drive
    // the render services itself.
    for (uint32_t msg : { UI_MSG_AGENT_INIT_REPORTING, AV_UI_MSG_FOCUS_MARKER, UI_MSG_GAME_ENTERED, UI_MSG_LEAVE_GAME,
                          UI_MSG_CHAR_SELECT_SHOWN, UI_MSG_PREGAME_SHOWN, UI_MSG_LEAVE_PROMPT,
                          UI_MSG_LEAVE_PROMPT_ANSWER, FRAME_MSG_RENDER_TICK })
        FrameSubscribeMsg(root, msg);
    DnStatSetEnabled(true);

    // The window buttons have no text, and the three can share one param for that reason. They are
    // created before the first layout, where OnLayout decides whether they are visible.
    CtlBtnCreateParam label = { nullptr };
    FrameCreate(root, STYLE_BTN_EXIT, UI_ROOT_CHILD_BTN_EXIT, UiWindowButtonProc, &label, L"BtnExit");
    FrameCreate(root, STYLE_BTN_RESTORE, UI_ROOT_CHILD_BTN_RESTORE, UiWindowButtonProc, &label, L"BtnRestore");
    FrameCreate(root, STYLE_BTN_MIN, UI_ROOT_CHILD_BTN_MIN, UiWindowButtonProc, &label, L"BtnMin");
    const FrameId game = FrameCreate(root, 0, UI_ROOT_CHILD_GAME, UiGameProc, nullptr, L"Game");
    FrameSetLayer(game, LAYER_GAME);
    FrameAddClass(root, UiOptionsClassProc, 0);
    FrameSetName(root, L"UiRoot");
    for (uint32_t msg : CHAT_INPUT_RESETS)
        FrameSubscribeMsg(root, msg);
    FrameSubscribeMsg(root, UI_MSG_OPEN_URL);
    FrameSubscribeMsg(root, FRAME_MSG_SCREEN_SIZE);
    // With tracing off, the after-draw message is not wanted on each frame; a screenshot
    // subscribes to it for as long as it needs.
    if (UiTraceIsOn())
        FrameSubscribeMsg(root, FRAME_MSG_AFTER_DRAW);
    UiTraceInputRegister(true);
}

void Destroy () {
    ASSERT(!--s_count);
    // Undoes what Create registered outside the frame system. The event handler in particular
    // would otherwise go on being called without a root.
    EventUnregisterHandler(EVENT_WINDOW_MOVED, UiRootOnMoved);
    UiTraceInputRegister(false);
    ChatLogClear();
    if (s_netGraph || s_pingGraph || s_cpuGraph)
        FreeGraphs();
    s_debugMode = false;
    // A leave prompt's answer belongs to the root that asked it: a new root starts with none.
    s_leaveAnswer = 0;
    // The copy is still here only if no destroying notification of the confirmation has released
    // it, so it is tested before the call, which asserts on null.
    if (s_urlCopy)
        FreeUrlCopy();
    if (s_dialogIcons) {
        FrameImageListDestroy(s_dialogIcons);
        s_dialogIcons = nullptr;
    }
}

void OnChildNotify (FrameId root, const FrameNotifyMsg & notify) {
    switch (notify.childCode) {
        case UI_ROOT_CHILD_BTN_EXIT:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                EventQuit();
            break;
        case UI_ROOT_CHILD_BTN_RESTORE:
            if (notify.notifyId != CTLBTN_NOTIFY_CLICKED || !GrDeviceExists())
                break;
            // The button is visible in two situations and has a different job in each: in a
            // borderless window it brings the border back, in full screen it switches to windowed
            // mode.
            if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 0);
            else
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            break;
        case UI_ROOT_CHILD_BTN_MIN:
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && GrDeviceExists())
                OsWindowMinimize(GrDeviceGetWindow(nullptr));
            break;
        case UI_ROOT_CHILD_URL_CONFIRM:
            // Ownership of the address ends with the dialog, whichever way it closes. The two
            // answers below therefore use the copy without freeing it.
            if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
                FreeUrlCopy();
            else if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON2) {
                ASSERT(s_urlCopy);
                FrameBroadcastMsg(UI_MSG_URL_DECLINED, s_urlCopy, nullptr);
            }
            else if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON5) {
                ASSERT(s_urlCopy);
                // Starts at 0, so a dialog that gives no answer counts as an unticked box. The
                // flag is picked from the address itself, and clearing it makes OnOpenUrl open
                // this kind directly next time.
                uint32_t checked = 0;
                FrameSendMsg(notify.childId, DLG_MSG_MSG_GET_CHECK, nullptr, &checked);
                if (checked)
                    PrefSetFlag(WarnFlag(s_urlCopy), 0);
                UiRootOpenUrl(s_urlCopy);
            }
            break;
        case UI_ROOT_CHILD_LEAVE_PROMPT:
            if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON5) {
                // The answer is stored before the broadcast, so a receiver of UI_MSG_LEAVE_GAME
                // that asks for it with UI_MSG_LEAVE_PROMPT_ANSWER already gets 1. The root is
                // subscribed to the leave message as well and handles it in UiRootProc.
                s_leaveAnswer = 1;
                MissionCliResetCampaignMasks();
                UiMsgLeaveGame leave = { 1, 1 };
                FrameBroadcastMsg(UI_MSG_LEAVE_GAME, &leave, nullptr);
            }
            break;
        default:
            break;
    }
    (void)root;
}

// Searches the same table that Create subscribes from, so a message added there is handled without
// a further case in UiRootProc.
bool IsChatInputReset (uint32_t msgId) {
    for (uint32_t msg : CHAT_INPUT_RESETS)
        if (msg == msgId)
            return true;
    return false;
}

} // namespace

//===========================================================================
// Shared helpers
//===========================================================================
void UiDestroyChild (FrameId parent, uint32_t childCode) {
    // A missing child is no error, which lets callers clear a place before they fill it.
    if (FrameId child = FrameGetChild(parent, childCode))
        FrameDestroy(child);
}

// Once-per-frame work: downloads, texts, the network flush interval, sound and tracing. Recycling
// the text buffers here ends the life of encoded texts from earlier in the frame, so such a
// pointer must not be kept from one frame to the next.
void UiRenderServices (float seconds) {
    DownloadUpdate();
    // Adding 0.5 makes the cast round to the nearest millisecond: 0.0166 s gives 17.1 and so 17.
    // The test for a positive value comes first because converting a negative float to unsigned is
    // undefined in C++.
    const float ms = seconds * 1000 + 0.5f;
    TextUpdate(ms > 0 ? (unsigned)ms : 0);
    TextRecycleBuffers();
    NetCliSetFlushInterval(MissionCliConfigGetValue("MsgQueueFlushMs", 16));
    SndUpdate();
    UiTraceState();
}

void UiSetUrlOpener (void (* opener) (const char url[])) {
    s_urlOpener = opener;
}

bool UiUrlIsSafe (const char url[]) {
    if (!url)
        return false;
    // StrCmpIA answers 0 for a match, so both results being non-zero means that neither prefix is
    // there. Case does not matter, and an empty address is refused here as well.
    if (StrCmpIA(url, "http://", 7) && StrCmpIA(url, "https://", 8))
        return false;
    for (const char * c = url; *c; ++c)
        if ((unsigned char)*c < 0x20 || *c == 0x7F)
            return false;
    return true;
}

// Every address opened by the root passes here, with or without a confirmation. A refused one
// returns before the opener and the broadcast, so UI_MSG_URL_OPENED is sent only after the opener
// has been called. The string must stay valid until the broadcast returns, since it is passed on
// without a copy.
void UiRootOpenUrl (const char url[]) {
    ASSERT(url);
    ASSERT(url[0]);
    if (!UiUrlIsSafe(url)) {
        LogMsg(2, "Web address not opened: only http and https addresses without control characters are");
        return;
    }
    // A browser page would open behind a full screen game, so the window is minimised first.
    if (IsFullScreen())
        OsWindowMinimize(GrDeviceGetWindow(nullptr));
    (s_urlOpener ? s_urlOpener : OpenInBrowser)(url);
    FrameBroadcastMsg(UI_MSG_URL_OPENED, (void *)url, nullptr);
}

//===========================================================================
// The UI context
//===========================================================================
void UiContextCreate () {
    ASSERT(!s_context);
    // The pointer is set before the district counts and the game context are created, so
    // UiContextGet already works inside them.
    s_context = new UiContext;
    MemZero(s_context->accountKey, sizeof(s_context->accountKey));
    s_context->startMinute = s_context->noticeMinute = NowMinutes();
    DistrictCountsCreate();
    GmContextCreate();
}

void UiContextDestroy () {
    if (!s_context)
        return;
    // Reverse in spirit to creation: the dependent parts are torn down while the context can still
    // be reached, and the pointer is cleared last. Without a context this function does nothing.
    DistrictCountsDestroy();
    GmContextDestroy();
    delete s_context;
    s_context = nullptr;
}

// Setting the account that is already current changes nothing, so a repeated login keeps its
// counts and its play time. A different key resets both and starts the clock anew; setting the two
// minutes to the same value puts the first notice a full hour away.
void UiContextSetAccount (const uint8_t key[16]) {
    ASSERT(s_context);
    ASSERT(key);
    if (!MemCmp(s_context->accountKey, key, sizeof(s_context->accountKey)))
        return;
    DistrictCountsReset();
    GmContextReset();
    MemCopy(s_context->accountKey, key, sizeof(s_context->accountKey));
    s_context->startMinute = s_context->noticeMinute = NowMinutes();
}

UiContext & UiContextGet () {
    ASSERT(s_context);
    return *s_context;
}

//===========================================================================
// The root frame's procedure
//===========================================================================
uint32_t UiRootProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId root = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            Create(root);
            return 0;
        case FRAME_MSG_DESTROY:
            Destroy();
            return 0;
        case FRAME_MSG_KEY_DOWN:
            OnKeyDown(root, *(const FrameKeyMsg *)data);
            return 0;
        case FRAME_MSG_KEY_UP:
            if (((const FrameKeyMsg *)data)->key == CONST_KEY_LANGUAGE_ALT)
                UiLanguageRestore();
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChildNotify(root, *(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_LAYOUT:
            OnLayout(root);
            // Unlike most cases here, the layout goes on to the default procedure after the root's
            // own work.
            break;
        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer *)data)->code == TIMER_PLAY_TIME)
                OnPlayTimeTimer(root);
            else if (((const FrameMsgTimer *)data)->code == TIMER_RATING)
                OnRatingTimer(root);
            return 0;
        case FRAME_MSG_RENDER_TICK:
            // Reached only while the root is subscribed to the render tick, that is, until one of
            // the two messages below reports a game view. It uses the raw frame time.
            UiRenderServices(((const FrameMsgRenderTick *)data)->raw);
            return 0;
        case FRAME_MSG_AFTER_DRAW:
            // The subscription may have been made for a single screenshot. It is dropped here when
            // tracing does not need it, before the waiting capture is finished.
            if (!UiTraceIsOn())
                FrameUnsubscribeMsg(root, FRAME_MSG_AFTER_DRAW);
            UiTraceDrawn();
            if (UiScreenCaptureIsWaiting())
                UiScreenCaptureEnd();
            return 0;
        case FRAME_MSG_SCREEN_SIZE:
            OnScreenSize();
            return 0;

        case UI_MSG_AGENT_INIT_REPORTING:
        case AV_UI_MSG_FOCUS_MARKER:
            // The list holds the render tick and also the two messages handled here. Whichever
            // comes first therefore ends all three, and the second does not switch tracking on
            // again. UI_MSG_LEAVE_GAME restores them.
            for (uint32_t msg : s_noViewMsgs)
                FrameUnsubscribeMsg(root, msg);
            // Whisper partners and completion names follow the game view's life.
            ChatEditTrackOn();
            return 0;
        case UI_MSG_LEAVE_GAME:
            // The mission client needs no refresh here: its state follows the game
            // connection, whose end resets it.
            ChatEditTrackOff();
            for (uint32_t msg : s_noViewMsgs)
                FrameSubscribeMsg(root, msg);
            return 0;
        case UI_MSG_GAME_ENTERED: {
            CommCliFreeCachedTexts();
            // Stopped in both cases and set again below only if a game is being entered, so the
            // five-minute check starts afresh with it.
            FrameTimerKill(root, TIMER_PLAY_TIME);
            const UiMsgGameEntered * entered = (const UiMsgGameEntered *)data;
            if (entered && (entered->entering || entered->zero)) {
                ChatEditHistoryReset();     // recalling starts at the newest text again
                // The loop relies on the order of the message ids: the say and guild messages are
                // covered only because they lie between the post and player messages. Keep them
                // together when adding ids.
                for (uint32_t msg = UI_MSG_CHAT_POST; msg <= UI_MSG_CHAT_PLAYER; ++msg)
                    FrameSubscribeMsg(root, msg);
                FrameTimerSet(root, TIMER_PLAY_TIME, PLAY_TIME_S);
            }
            return 0;
        }
        case UI_MSG_CHAT_POST:
        case UI_MSG_CHAT_SAY:
        case UI_MSG_CHAT_GUILD:
        case UI_MSG_CHAT_PLAYER:
            OnChat(hdr.msgId, data);
            return 0;
        case UI_MSG_CHAR_SELECT_SHOWN:
            // Killing the timer first replaces a pending hourly run by the short first delay.
            FrameTimerKill(root, TIMER_RATING);
            FrameTimerSet(root, TIMER_RATING, RATING_FIRST_S);
            return 0;
        case UI_MSG_PREGAME_SHOWN:
            FrameTimerKill(root, TIMER_RATING);
            return 0;
        case UI_MSG_OPEN_URL:
            OnOpenUrl(root, (const char *)data);
            return 0;
        case UI_MSG_LEAVE_PROMPT:
            // A missing value counts as 0, which opens no prompt and clears the answer left from
            // an earlier one.
            s_leaveAnswer = data ? *(const uint32_t *)data : 0;
            if (s_leaveAnswer)
                OpenLeavePrompt(root);
            return 0;
        case UI_MSG_LEAVE_PROMPT_ANSWER:
            // The asker passes the place for the answer as the result pointer; without one there
            // is nothing to write.
            if (result)
                *(uint32_t *)result = s_leaveAnswer;
            return 0;
        default:
            // Party and guild members are completion names.
            if (IsChatInputReset(hdr.msgId)) {
                ChatEditRebuildNames();
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The rating panel
//===========================================================================
uint32_t UiRatingPanelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameTimerSet(hdr.frameId, 0, RATING_SHOW_S);
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(FILE_RATING_PANEL, path);
            const FrameRectF rect = { 0, 0, (float)RATING_ART_DIMS.x, (float)RATING_ART_DIMS.y };
            const Rect2u region = { 0, 0, RATING_ART_DIMS.x, RATING_ART_DIMS.y };
            // The art is added once, to the lowest layer whose bit is set. With a mask of 0x0C,
            // bits 0 and 1 are clear, layer 2 gets the picture and the break leaves layer 3
            // without it. An empty mask draws nothing.
            for (unsigned layer = 0; layer < 10; ++layer)
                if (render.layers & (1u << layer)) {
                    FrameContentAddArt(hdr.frameId, rect, path, RATING_ART_DIMS, region, RATING_ART_OP, 0, layer,
                        nullptr);
                    break;
                }
            return 0;
        }
        case FRAME_MSG_TIMER:
            FrameFade(hdr.frameId, 1, 0, RATING_FADE_S, FRAME_FADE_FLAG_DESTROY);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
