// The game view's messages of chat and notices: the error line, whispers, examine mode
// and the help guide from the chat window; announcements, notice lines and texts, hints;
// NPC talk; friends' and guild members' presence and guild invitations.
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/gadget/gadgetcli.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/gmagentdialogue.h"
#include "vd/ui/game/gmhint.h"
#include "vd/ui/game/gmlabel.h"
#include "vd/ui/game/gmnotifytext.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uimsg.h"

namespace {

// OnServerText and OnSpeech destroy these frames by child code but open them by dialog row, so the
// code must stay the one that the row's dialog is created under.
const uint32_t CHILD_ANNOUNCEMENT     = 25;
const uint32_t CHILD_NPC_INTERACT     = 43;
// The error text: 1.5 s, then it fades (the view's timer 0).
const uint32_t ERROR_TEXT_STYLE       = 0x24020;
const uint32_t ERROR_TEXT_STYLE_INDEX = 8;
const uint32_t ERROR_TEXT_COLOR       = 0xFFFC423B;
const uint32_t ERROR_TEXT_DRAW_FLAGS  = 8;
const uint32_t ERROR_TEXT_SOUND       = 230194;
const float    ERROR_TEXT_SECONDS     = 1.5f;
const uint32_t TIMER_ERROR_TEXT       = 0;
// Indexed by the invitation's kind. The first text takes the guild name alone, the other two the
// sender and the guild; OnGuildInvite relies on that split.
const TextId   TEXT_GUILD_INVITES[]   = { 32919, 1844, 32920 };

// The hide entry of a child is a set of bits, one for each reason to hide it. Only the player's
// own choice is tested, so a window hidden for another reason, such as a cinematic, does not count
// as hidden here. The code indexes the array unchecked and must be a valid child code.
bool HiddenByPlayer (uint32_t code) {
    return (GmViewGetState().hide[code] & (1u << GM_VIEW_HIDE_PLAYER)) != 0;
}

void PlayUiSound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

// Takes posts on the error channel alone and leaves other channels untouched. An accepted error
// replaces the one on screen, so at most one line is up at a time.
void OnChatPost (FrameId view, uint32_t, void * data, void *) {
    const UiMsgChatPost * post = (const UiMsgChatPost *)data;
    if (!post || post->channel != GM_VIEW_CHANNEL_ERROR)
        return;
    // The text is checked before the old line is removed: a post that is turned down leaves the
    // current error and its timer as they were.
    const wchar_t * text = GmViewMsgCoded(post->coded, "error text");
    if (!text)
        return;
    GmViewMsgDestroyChild(view, GM_VIEW_CHILD_ERROR_TEXT);
    // The timer is set on the view, not on the text frame, so it is ended separately from the
    // frame. Killing and setting it anew gives a line that comes 1 s after another its full 1.5 s
    // instead of the 0.5 s left over.
    FrameTimerKill(view, TIMER_ERROR_TEXT);
    const CtlTextCreateParam param = { text };
    const FrameId error = FrameCreate(view, ERROR_TEXT_STYLE, GM_VIEW_CHILD_ERROR_TEXT, CtlTextProc, (void *)&param,
        L"TxtError");
    FrameSetLayer(error, 1);
    FrameSetTextStyle(error, ERROR_TEXT_STYLE_INDEX);
    uint32_t color = ERROR_TEXT_COLOR;
    // The two messages take their data differently: the colour goes by address, hence the local
    // copy, while the draw flags are packed into the pointer itself. Exchanging the two forms
    // would make a number be read as an address.
    FrameSendMsg(error, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameSendMsg(error, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)ERROR_TEXT_DRAW_FLAGS, nullptr);
    FrameTimerSet(view, TIMER_ERROR_TEXT, ERROR_TEXT_SECONDS);
    PlayUiSound(ERROR_TEXT_SOUND);
    FrameSetName(view, L"GmView-Popup");
}

// The whisper record goes to the chat window's queue as it came. Without a chat window it is
// dropped without a log line.
void OnChatWindow (FrameId view, uint32_t, void * data, void *) {
    if (const FrameId chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT))
        FrameSendMsg(chat, UI_QUEUE_MSG_ENQUEUE, data, nullptr);
}

void OnExamineTarget (FrameId, uint32_t, void *, void *) {
    GmViewExamineTarget();
}

void OnExamineMode (FrameId, uint32_t, void *, void *) {
    // Toggles: the new mode is the opposite of what the flag says now.
    GmViewSetExamineMode(!(GmViewGetState().flags & GM_VIEW_FLAG_EXAMINE));
}

void OnHelpGuide (FrameId view, uint32_t, void *, void *) {
    GmViewShowDialog(view, DLG_HELP_GUIDE, true, nullptr);
}

// The old announcement is destroyed first, so the new data goes to a newly made dialog and not to
// one that still holds the previous text.
void OnServerText (FrameId view, uint32_t, void * data, void *) {
    GmViewMsgDestroyChild(view, CHILD_ANNOUNCEMENT);
    GmViewShowDialog(view, DLG_ANNOUNCEMENT, true, data);
}

// The first text is required; the second may be missing. If it is not accepted, the label is still
// shown with a null second text.
void OnLabel (FrameId view, uint32_t, void * data, void *) {
    const UiMsgNoticeLine * line = (const UiMsgNoticeLine *)data;
    if (!line)
        return;
    const wchar_t * text = GmViewMsgCoded(line->text, "label");
    if (!text)
        return;
    GmLabelDesc desc = { text, GmViewMsgCoded(line->secondText, "label"), line->guildFlag, line->seconds, line->color };
    GmLabelShow(view, 0, desc);
}

void OnNoticeText (FrameId view, uint32_t, void * data, void *) {
    // The record is the coded text itself.
    const FrameId queue = FrameGetChild(view, GM_VIEW_CHILD_NOTIFY_TEXT);
    const wchar_t * text = GmViewMsgCoded((const wchar_t *)data, "notice");
    if (!queue || !text)
        return;
    GmNotifyText notice = { text };
    // The item points to the notice and both are locals, so the queue has to take over what it
    // needs during the send. The zero in the second field means that this item has no id to be
    // found by, unlike the hints below.
    UiQueueItemParams item = { 0, 0, GmNotifyTextProc, &notice };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &item, nullptr);
}

// The first word of the record is the hint's id, which is also its key in the queue: OnHint uses
// it to refuse a hint that is already there, and OnHintDone to remove it. Hints are not queued at
// all while the player hides their window.
void OnHint (FrameId view, uint32_t, void * data, void *) {
    if (!data || HiddenByPlayer(GM_VIEW_CHILD_HINT))
        return;
    const FrameId queue = FrameGetChild(view, GM_VIEW_CHILD_HINT);
    if (!queue) {
        LogMsg(2, "Game view: hint %u dropped: no hint window", GmViewMsgWord(data, 0));
        return;
    }
    // Starts at 0 so that a queue that writes no answer reads as not having the hint.
    FrameId shown = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_GET_ITEM, (void *)(uintptr_t)GmViewMsgWord(data, 0), &shown);
    if (shown)
        return;
    UiQueueItemParams item = { 0, GmViewMsgWord(data, 0), GmHintProc, data };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &item, nullptr);
}

void OnHintDone (FrameId view, uint32_t, void * data, void *) {
    if (HiddenByPlayer(GM_VIEW_CHILD_HINT))
        return;
    if (const FrameId queue = FrameGetChild(view, GM_VIEW_CHILD_HINT))
        FrameSendMsg(queue, UI_QUEUE_MSG_REMOVE, (void *)(uintptr_t)GmViewMsgWord(data, 0), nullptr);
}

// A line goes one of two ways. With the dialogue window hidden by the player, it is broadcast as
// chat on the system channel, so it can still be read; otherwise it is queued in the window under
// the agent's id. A missing window is logged, not redirected to chat.
void OnDialogueLine (FrameId view, uint32_t, void * data, void *) {
    const CharCliDialogueLine * line = (const CharCliDialogueLine *)data;
    // GmViewMsgCoded serves purely as a check here: its result is dropped and the record's own
    // text pointer is used below.
    if (!line || !GmViewMsgCoded(line->text, "dialogue line"))
        return;
    // Mind the crossing: a nonzero second picks the window numbered 1, and zero picks the one
    // numbered 2.
    const uint32_t code = line->second ? GM_VIEW_CHILD_NPC_DIALOGUE_1 : GM_VIEW_CHILD_NPC_DIALOGUE_2;
    if (HiddenByPlayer(code)) {
        CharCliAgentText say = { GM_VIEW_CHANNEL_SYSTEM, line->text, line->name, line->agent, 0 };
        FrameBroadcastMsg(UI_MSG_CHAT_SAY, &say, nullptr);
        return;
    }
    const FrameId queue = FrameGetChild(view, code);
    if (!queue) {
        LogMsg(2, "Game view: dialogue line of agent %u dropped: no dialogue window", line->agent);
        return;
    }
    GmAgentDialogue entry = { line->agent, line->name, line->text, line->zero };
    // Lines for the window numbered 2 are queued as transient, those for the window numbered 1 are
    // not. The entry is a local and holds the record's pointers, so it must be consumed during the
    // send.
    UiQueueItemParams item = { line->second ? 0 : UI_QUEUE_STYLE_TRANSIENT, line->agent, GmAgentDialogueEntryProc,
                               &entry };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &item, nullptr);
}

void OnSpeech (FrameId view, uint32_t, void * data, void *) {
    const CharCliSpeech * speech = (const CharCliSpeech *)data;
    if (!speech)
        return;
    // A null or empty text is the signal to close the dialog, not an error. The null test has to
    // come before the first character is read.
    if (!speech->text || !speech->text[0]) {
        GmViewMsgDestroyChild(view, CHILD_NPC_INTERACT);
        return;
    }
    GmViewCloseNpcDialogs(view);
    GmViewShowDialog(view, DLG_NPC_INTERACT, true, data);
    // Stored after the older dialogs are closed, so during that call the state still names the
    // agent they belonged to.
    GmViewGetState().npcDialogAgent = speech->agent;
}

// The log line names GADGET_UI_MSG_TEXT rather than the message received, so this handler fits
// that one row; using it for another message would need the id parameter.
void OnNever (FrameId, uint32_t, void *, void *) {
    // Its sender is not expected to raise it at all: noted, not fatal.
    LogMsg(2, "Game view: unexpected message 0x%X ignored", GADGET_UI_MSG_TEXT);
}

// Presence is judged by the step from the old status to the new one. From 0 to 1 is reported as
// online and from 1 to 0 as offline; from 1 to 2 gives nothing, as neither end is 0, and from 4 to
// 0 is left out on purpose by the second condition. Records of a category other than 1 are
// ignored.
void OnFriendChanged (FrameId, uint32_t, void * data, void *) {
    const FriendMsgChanged * msg = (const FriendMsgChanged *)data;
    if (!msg || !msg->record) {
        LogMsg(2, "Game view: friend presence without a record dropped");
        return;
    }
    const FriendRecord & record = *msg->record;
    if (record.category != 1)
        return;
    // The message carries the status before the change; the record holds the new one.
    if (msg->status == 0 && record.status != 0)
        PersonNotifyFriendOnline(record, record.characterName);
    else if (msg->status != 0 && msg->status != 4 && record.status == 0)
        PersonNotifyFriendOffline(record, record.characterName);
}

// Serves both joining and leaving a guild. It is the other half of the wait in OnCinematicEnds: it
// clears HELD and shows the map name unless WAIT is still set, in which case the end of the
// cinematic does so. Later guild changes find HELD clear and do nothing.
void OnGuildChanged (FrameId view, uint32_t, void *, void *) {
    GmViewState & state = GmViewGetState();
    if (!(state.flags & GM_VIEW_FLAG_LABELS_HELD))
        return;
    state.flags &= ~GM_VIEW_FLAG_LABELS_HELD;
    if (!(state.flags & GM_VIEW_FLAG_LABELS_WAIT))
        GmLabelShowMapName(view);
}

void OnGuildInvite (FrameId, uint32_t, void * data, void *) {
    const GuildInvite * invite = (const GuildInvite *)data;
    if (!invite) {
        LogMsg(2, "Game view: guild invitation without a record dropped");
        return;
    }
    // The kind comes from the message and is used as an index. With three texts, kinds 0 to 2 pass
    // and 3 is dropped; the limit follows the table if a text is added.
    if (invite->kind >= sizeof(TEXT_GUILD_INVITES) / sizeof(TEXT_GUILD_INVITES[0])) {
        LogMsg(2, "Game view: guild invitation of kind %u dropped: out of range", invite->kind);
        return;
    }
    // Parameter order is part of the texts: kind 0 has the guild name as its first parameter,
    // while kinds 1 and 2 have the sender first and the guild second.
    if (invite->kind == 0)
        CommCliPostText(GM_VIEW_CHANNEL_GLOBAL,
            TextEncode(TEXT_GUILD_INVITES[0], TEXT_PARAM_STR_FIRST, invite->guildName, 0));
    else
        CommCliPostText(GM_VIEW_CHANNEL_GLOBAL, TextEncode(TEXT_GUILD_INVITES[invite->kind], TEXT_PARAM_STR_FIRST,
            invite->senderName, TEXT_PARAM_STR_FIRST + 1, invite->guildName, 0));
}

void OnGuildMember (FrameId, uint32_t, void * data, void *) {
    const GuildMsgMemberUpdated * msg = (const GuildMsgMemberUpdated *)data;
    if (!msg || !msg->member) {
        LogMsg(2, "Game view: guild presence without a record dropped");
        return;
    }
    const GuildMember & member = *msg->member;
    const wchar_t * own = GuildCliGetOwnMemberName();
    // The player's own changes are not announced. While the own name is not known the test is
    // skipped, and a member of any name is reported.
    if (own && StrCmp(own, member.name) == 0)
        return;
    // The message carries the online flag before the update; the member holds the new one.
    if (msg->valueH == 0 && member.valueH)
        PersonNotifyGuildOnline(member, member.name);
    else if (msg->valueH && !member.valueH)
        PersonNotifyGuildOffline(member, member.name);
}

// Joining and leaving share one handler, which is why it reads nothing from the message. A handler
// without a row here is not reached.
const GmViewMsgRow s_rows[] = {
    { UI_MSG_CHAT_POST, OnChatPost },
    { GMCHAT_UI_MSG_WHISPER, OnChatWindow },
    { GMCHAT_UI_MSG_EXAMINE, OnExamineTarget },
    { GMCHAT_UI_MSG_EXAMINE_TOGGLE, OnExamineMode },
    { GMCHAT_UI_MSG_HELP, OnHelpGuide },
    { CHAR_UI_MSG_ANNOUNCEMENT, OnServerText },
    { UI_MSG_NOTICE_LINE, OnLabel },
    { UI_MSG_NOTICE_TEXT, OnNoticeText },
    { UI_MSG_HINT, OnHint },
    { UI_MSG_HINT_DONE, OnHintDone },
    { CHAR_UI_MSG_DIALOGUE_LINE, OnDialogueLine },
    { CHAR_UI_MSG_SPEECH, OnSpeech },
    { GADGET_UI_MSG_TEXT, OnNever },
    { FRIEND_UI_MSG_CHANGED, OnFriendChanged },
    { GUILD_UI_MSG_JOINED, OnGuildChanged },
    { GUILD_UI_MSG_LEFT, OnGuildChanged },
    { GUILD_UI_MSG_INVITE_ADDED, OnGuildInvite },
    { GUILD_UI_MSG_MEMBER_UPDATED, OnGuildMember },
};

} // namespace

const GmViewMsgFamily GM_VIEW_FAMILY_CHAT = { s_rows, ARRSIZE(s_rows) };
