// The game view's messages about agents and the texts over them: floaters, speech bubbles
// (the chat's say lines among them) and name tags, each a child of the view whose code is
// the message's code in its own range; targets, hover and selection requests; the
// controlled character; the developer skill-event log.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/const/constui.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/agenttext/agenttext.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/game/trade/gmtrade.h"
#include "vd/ui/uimsg.h"

namespace {

// Child codes of the texts over agents: a range of 0x1000000 each, keyed by the
// message's code (floaters, bubbles, name tags by agent; party tags, gmviewnotify.cpp).
const uint32_t FLOATER_BASE           = 0x1000000;
const uint32_t BUBBLE_BASE            = 0x2000000;
const uint32_t NAME_TAG_BASE          = 0x3000000;
// A text's child code is its base plus the message's code, so agent 0x12 has its bubble at
// 0x2000012 and its name tag at 0x3000012. Codes must stay below this size for the ranges not to
// overlap.
const uint32_t CODE_RANGE             = 0x1000000;
const int      OVERHEAD_LAYER         = -7;
const uint32_t NAME_TAG_STYLE         = 0x100;
const uint32_t CHILD_TRADE            = 71;
// Speech bubbles of chat lines.
const uint32_t BUBBLE_MS              = 3000;
const uint32_t BUBBLE_KIND_SAY        = 0;
const uint32_t BUBBLE_KIND_PLAYER     = 1;
const TextId   TEXT_UNKNOWN_AGENT     = 3;

// Indexed by the message id less AV_UI_MSG_SKILL_CANCELED, so the order here must follow the ids:
// 0x10000023 gives entry 0, 0x10000027 entry 4.
const wchar_t * const SKILL_LOG_VERBS[] = {
    L" canceled ", L" executed ", L" used ", L" was interrupted while using ", L" is warming up ",
};

// The code of a text over an agent, checked against its range of child codes.
bool CodeInRange (uint32_t code, const char what[]) {
    // 0xFFFFFF is the last code accepted. A floater with code 0x1000000 would get child code
    // 0x2000000, which is the bubble of agent 0.
    if (code < CODE_RANGE)
        return true;
    LogMsg(2, "Game view: %s for code 0x%X dropped: out of range", what, code);
    return false;
}

// Loops because several children can carry the same code: floaters are added without removing
// earlier ones. It ends only when the lookup finds no child, so it relies on FrameDestroy taking
// the child out of the lookup at once.
void DestroyEvery (FrameId view, uint32_t childCode) {
    while (const FrameId child = FrameGetChild(view, childCode))
        FrameDestroy(child);
}

// The first word of the record is the code added to the base, and callers check its range
// beforehand. The record also goes to the new frame's procedure as creation data; Bubble passes a
// local one, so that pointer is good only during the call. Layer 0 means the frame's layer is left
// as created.
FrameId Overhead (FrameId view, uint32_t base, uint32_t styles, FrameProc proc, const void * data, int layer) {
    const FrameId frame = FrameCreate(view, styles, base + GmViewMsgWord(data, 0), proc, (void *)data, nullptr);
    if (layer)
        FrameSetLayer(frame, layer);
    return frame;
}

// An agent has one bubble at a time: the old one goes before the new one is made under the same
// child code. The agent must stay the record's first field, because Overhead takes the child code
// from there.
void Bubble (FrameId view, uint32_t agent, const wchar_t text[], uint32_t ms, uint32_t kind) {
    if (!CodeInRange(agent, "speech bubble"))
        return;
    const AtMonologCreate bubble = { agent, text, ms, kind };
    DestroyEvery(view, BUBBLE_BASE + agent);
    Overhead(view, BUBBLE_BASE, 0, AtMonologProc, &bubble, OVERHEAD_LAYER);
}

// Silences the bubbles made from chat lines; OnSpeechBubble does not ask it. With an unknown map
// the flags read as 0, so the answer is false.
bool QuietGameMap () {
    return GmViewMsgIsGameMap() && (GmViewMsgMapFlags() & GM_VIEW_MAP_FLAG_QUIET);
}

void OnViewCreated (FrameId view, uint32_t, void * data, void *) {
    const uint32_t agent = GmViewMsgValue(data);
    if (AvValidate(agent) && AvIsPlayer(agent))
        GmViewShowPartyTag(view, AvGetPlayerId(agent));
}

void OnStatus (FrameId view, uint32_t, void * data, void *) {
    // Only a status whose mask has the top bit set reaches the name tag: 0x80000001 passes,
    // 0x7FFFFFFF is ignored. That test comes before the range check, so ignored updates are not
    // logged.
    const AvUiStatus * msg = (const AvUiStatus *)data;
    if (!msg || (int32_t)msg->mask >= 0 || !CodeInRange(msg->agent, "name tag status"))
        return;
    if (const FrameId tag = FrameGetChild(view, NAME_TAG_BASE + msg->agent))
        FrameSendMsg(tag, AV_UI_MSG_STATUS, data, nullptr);
}

// Text, number and model text floaters share one range of codes, and a new one joins those already
// there under its code instead of replacing them as Bubble does.
void OnFloater (FrameId view, void * data, FrameProc proc, const char what[]) {
    if (data && CodeInRange(GmViewMsgWord(data, 0), what))
        Overhead(view, FLOATER_BASE, 0, proc, data, OVERHEAD_LAYER);
}

void OnFloatText (FrameId view, uint32_t, void * data, void *) {
    OnFloater(view, data, AtFloatProc, "floater");
}

void OnFloatNumber (FrameId view, uint32_t, void * data, void *) {
    OnFloater(view, data, AtModelNumberProc, "floating number");
}

void OnModelText (FrameId view, uint32_t, void * data, void *) {
    OnFloater(view, data, AtModelTextProc, "model text");
}

// Serves all three removal messages. It clears every floater of the code, whichever kind it is:
// code 5 destroys all children 0x1000005.
void OnFloaterGone (FrameId view, uint32_t, void * data, void *) {
    if (data && CodeInRange(GmViewMsgWord(data, 0), "floater removal"))
        DestroyEvery(view, FLOATER_BASE + GmViewMsgWord(data, 0));
}

void OnSpeechBubble (FrameId view, uint32_t, void * data, void *) {
    const AtMonologCreate * line = (const AtMonologCreate *)data;
    if (!line)
        return;
    // Empty text is dropped silently and text that is not a valid coded string is logged, so no
    // bubble is built from either.
    if (const wchar_t * text = GmViewMsgCoded(line->text, "speech bubble"))
        Bubble(view, line->agent, text, line->ms, line->truncate);
}

void OnBubbleGone (FrameId view, uint32_t, void * data, void *) {
    if (data && CodeInRange(GmViewMsgWord(data, 0), "speech bubble removal"))
        DestroyEvery(view, BUBBLE_BASE + GmViewMsgWord(data, 0));
}

void OnChatSay (FrameId view, uint32_t, void * data, void *) {
    const CharCliAgentText * say = (const CharCliAgentText *)data;
    if (!say || say->zero || (say->value != GM_VIEW_CHANNEL_SAY && say->value != GM_VIEW_CHANNEL_SYSTEM)
        || QuietGameMap())
        return;
    if (const wchar_t * text = GmViewMsgCoded(say->text, "speech bubble"))
        Bubble(view, say->agent, text, BUBBLE_MS, BUBBLE_KIND_SAY);
}

void OnChatPlayer (FrameId view, uint32_t, void * data, void *) {
    const CharCliPlayerText * say = (const CharCliPlayerText *)data;
    // The group channel counts as spoken here, while OnChatSay takes only the say and system
    // channels.
    const bool spoken = say && (say->value == GM_VIEW_CHANNEL_SAY || say->value == GM_VIEW_CHANNEL_GROUP
        || say->value == GM_VIEW_CHANNEL_SYSTEM);
    if (!spoken || QuietGameMap())
        return;
    // The line names a player, but bubbles are keyed by agent. A player without an agent at the
    // moment gets no bubble.
    const uint32_t agent = CharCliPlayerGetAgent(say->player);
    if (!agent)
        return;
    if (const wchar_t * text = GmViewMsgCoded(say->text, "speech bubble"))
        Bubble(view, agent, text, BUBBLE_MS, BUBBLE_KIND_PLAYER);
}

void OnLabelCreated (FrameId view, uint32_t, void * data, void *) {
    if (data && CodeInRange(GmViewMsgWord(data, 0), "name tag"))
        Overhead(view, NAME_TAG_BASE, NAME_TAG_STYLE, AtNameProc, data, 0);
}

void OnLabelRemoved (FrameId view, uint32_t, void * data, void *) {
    if (CodeInRange(GmViewMsgValue(data), "name tag removal"))
        DestroyEvery(view, NAME_TAG_BASE + GmViewMsgValue(data));
}

void OnLabelChanged (FrameId view, uint32_t, void * data, void *) {
    if (!data || !CodeInRange(GmViewMsgWord(data, 0), "name tag change"))
        return;
    if (const FrameId tag = FrameGetChild(view, NAME_TAG_BASE + GmViewMsgWord(data, 0)))
        FrameSendMsg(tag, AT_UI_MSG_NAME_UPDATE, data, nullptr);
}

void OnPlayerLink (FrameId view, uint32_t, void * data, void *) {
    GmViewShowPartyTag(view, GmViewMsgValue(data));
}

void OnTargets (FrameId view, uint32_t, void * data, void *) {
    GmViewState & state = GmViewGetState();
    const AvUiTargets * msg = (const AvUiTargets *)data;
    if (!msg)
        return;
    const uint32_t target = msg->current;
    if (FrameGetChild(view, GM_VIEW_CHILD_TRADE_BUTTON)) {
        uint32_t trading = 0;
        // With no trade window the answer stays 0, which counts as not trading.
        if (const FrameId trade = FrameGetChild(view, CHILD_TRADE))
            FrameSendMsg(trade, GM_TRADE_MSG_IS_OPEN, nullptr, &trading);
        // The button shows only for another player's valid character whose allegiance is not 3,
        // and not during a trade. GmViewSetHide takes whether to show, hence the negation below.
        const bool hide = !target || !AvValidate(target) || !AvIsPlayer(target)
            || AvGetPlayerId(target) == MissionCliGetPlayerId() || AvGetCharAllegiance(target) == 3 || trading;
        GmViewSetHide(view, GM_VIEW_CHILD_TRADE_BUTTON, !hide, GM_VIEW_HIDE_OWN);
    }
    if (msg->currentChanged) {
        state.flags &= ~GM_VIEW_FLAG_MOUSE_MOVED;
        AvSetHover(target);
    }
    if (msg->manualChanged)
        GmCamToggleLookAt(0);
    // Clearing the target sends no examine command.
    if ((state.flags & GM_VIEW_FLAG_EXAMINE) && target)
        GmViewExamineTarget();
}

// Agent 0 ends the forcing but leaves the current hover as it is.
void OnHoverForced (FrameId, uint32_t, void * data, void *) {
    const uint32_t agent = GmViewMsgValue(data);
    GmViewMsgSetFlag(GM_VIEW_FLAG_HOVER_FORCED, agent != 0);
    if (agent)
        AvSetHover(agent);
}

// Clicks on agents arrive here: GmViewOnMouseDown broadcasts the request, and GmViewSelectAgent
// targets, watches and then acts.
void OnSelect (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewSelectAgent(view, *(const UiMsgGameSelect *)data);
}

// The request's agent field holds a player number here, which GmViewSelectPlayer turns into an
// agent.
void OnSelectPlayer (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewSelectPlayer(view, *(const UiMsgGameSelect *)data);
}

void OnControlled (FrameId view, uint32_t, void * data, void *) {
    GmWalkEnable(GmViewMsgValue(data));
    GmViewHudSetCharacter(view);
}

void OnStopped (FrameId view, uint32_t, void *, void *) {
    // Dialogs stay open while their NPC is still the target; walking stops either way.
    if (AvGetTarget() != GmViewGetState().npcDialogAgent)
        GmViewCloseNpcDialogs(view);
    GmWalkStop();
}

void OnSkillLog (FrameId, uint32_t msgId, void * data, void *) {
    const uint32_t agent = GmViewMsgWord(data, 0), skill = GmViewMsgWord(data, 1);
    if (!data || skill >= SKILLS) {
        LogMsg(2, "Game view: skill event of skill %u dropped: out of range", skill);
        return;
    }
    const wchar_t * name = AvValidate(agent) ? CharCliAgentGetName(agent) : nullptr;
    const CodedString * text = name ? name : TextFromId(TEXT_UNKNOWN_AGENT);
    text = TextConcatEncode(text, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST,
        SKILL_LOG_VERBS[msgId - AV_UI_MSG_SKILL_CANCELED], 0);
    text = TextConcatId(text, ConstSkillGetData(skill).nameText);
    UiMsgChatPost post = { GM_VIEW_CHANNEL_SKILL_LOG, text };
    FrameBroadcastMsg(UI_MSG_CHAT_POST, &post, nullptr);
}

// FindRow searches by id, so row order does not matter. A new row is subscribed when the view is
// built unless IsConditional names its message; here the speech bubble and skill event rows are
// such exceptions.
const GmViewMsgRow s_rows[] = {
    { AV_UI_MSG_VIEW_CREATED, OnViewCreated },
    { AV_UI_MSG_STATUS, OnStatus },
    { AV_UI_MSG_FLOAT_TEXT, OnFloatText },
    { GM_VIEW_UI_MSG_FLOAT_TEXT_GONE, OnFloaterGone },
    { AV_UI_MSG_FLOAT_NUMBER, OnFloatNumber },
    { GM_VIEW_UI_MSG_FLOAT_NUMBER_GONE, OnFloaterGone },
    { AV_UI_MSG_FLOAT_NOTICE, OnModelText },
    { GM_VIEW_UI_MSG_FLOAT_NOTICE_GONE, OnFloaterGone },
    { CHAR_UI_MSG_SPEECH_BUBBLE, OnSpeechBubble },
    { GM_VIEW_UI_MSG_BUBBLE_GONE, OnBubbleGone },
    { UI_MSG_CHAT_SAY, OnChatSay },
    { UI_MSG_CHAT_PLAYER, OnChatPlayer },
    { AV_UI_MSG_LABEL_CREATED, OnLabelCreated },
    { AV_UI_MSG_LABEL_REMOVED, OnLabelRemoved },
    { AV_UI_MSG_LABEL_CHANGED, OnLabelChanged },
    { CHAR_UI_MSG_PLAYER_LINK, OnPlayerLink },
    { AV_UI_MSG_TARGETS, OnTargets },
    { AT_UI_MSG_HOVER_AGENT, OnHoverForced },
    { UI_MSG_GAME_SELECT, OnSelect },
    { UI_MSG_GAME_SELECT_PLAYER, OnSelectPlayer },
    { CHAR_UI_MSG_CONTROLLED, OnControlled },
    { CHAR_UI_MSG_STOPPED, OnStopped },
    { AV_UI_MSG_SKILL_CANCELED, OnSkillLog },
    { AV_UI_MSG_SKILL_DONE, OnSkillLog },
    { AV_UI_MSG_SKILL_INSTANT, OnSkillLog },
    { AV_UI_MSG_SKILL_INTERRUPTED, OnSkillLog },
    { AV_UI_MSG_SKILL_STARTED, OnSkillLog },
};

} // namespace

// The table in gmviewmsg.cpp reaches these file-local handlers through this record.
const GmViewMsgFamily GM_VIEW_FAMILY_AGENT = { s_rows, ARRSIZE(s_rows) };
