// The global UI messages of the game view: a table of handlers on the message id. Most
// records come from the game-state clients and carry what the servers sent; every code,
// agent, item, hero and mode read from them is checked here, and a value the view cannot
// use is logged and the message dropped.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/agentview/agentview.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/char/charstats.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/comm/commcli.h"
#include "vd/const/constskill.h"
#include "vd/const/constui.h"
#include "vd/friend/friendcli.h"
#include "vd/gadget/gadgetcli.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/trade/tradecli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictldistrict.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/agenttext/agenttext.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/controls/gmweaponbar.h"
#include "vd/ui/game/book/book.h"
#include "vd/ui/game/credits/credits.h"
#include "vd/ui/game/gmagentcommander.h"
#include "vd/ui/game/gmanim.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcoreaction.h"
#include "vd/ui/game/gmherocmd.h"
#include "vd/ui/game/gmhint.h"
#include "vd/ui/game/gmlabel.h"
#include "vd/ui/game/gmmatch.h"
#include "vd/ui/game/gmagentdialogue.h"
#include "vd/ui/game/gmnotice.h"
#include "vd/ui/game/gmpetcommander.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/inventory/inv.h"
#include "vd/ui/game/party/party.h"
#include "vd/ui/game/gmnotifytext.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/game/gmsklistctx.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/score/scoresummary.h"
#include "vd/ui/game/templates/templates.h"
#include "vd/ui/game/trade/gmtrade.h"
#include "vd/ui/game/tourn/atn.h"
#include "vd/ui/game/vendor/vnlist.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiaccount.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uiicon.h"
#include "vd/ui/uimsg.h"

namespace {

//===========================================================================
// Constants
//===========================================================================
const float    POST_PRESET_FADE       = 1;

// Child codes of the texts over agents: a range of 0x1000000 each, keyed by the
// message's code (floaters, bubbles, name tags by agent; party tags, gmviewnotify.cpp).
const uint32_t FLOATER_BASE           = 0x1000000;
const uint32_t BUBBLE_BASE            = 0x2000000;
const uint32_t NAME_TAG_BASE          = 0x3000000;
const uint32_t CODE_RANGE             = 0x1000000;
const int      OVERHEAD_LAYER         = -7;
const uint32_t NAME_TAG_STYLE         = 0x100;

// Children of the view created here.
const uint32_t CHILD_ANIM_MONITOR     = 0;
const uint32_t CHILD_CREDITS          = 2;
const uint32_t CHILD_CHAPTER_CREDITS  = 3;
const uint32_t CHILD_COMPLETE         = 8;
const uint32_t CHILD_OVERLAY          = 9;
const uint32_t CHILD_BOOK             = 10;
const uint32_t CHILD_ANNOUNCEMENT     = 25;
const uint32_t CHILD_FEAT_BOARD       = 30;
const uint32_t CHILD_ACCOUNT_STORAGE  = 36;
const uint32_t CHILD_INV_UPGRADE      = 40;
const uint32_t CHILD_NPC_INTERACT     = 43;
const uint32_t CHILD_PARTY_BATTLE     = 45;
const uint32_t CHILD_PARTY_SEARCH     = 47;
const uint32_t CHILD_PET_FIRST        = 48;
const uint32_t CHILD_PET_LAST         = 55;
const uint32_t CHILD_SALVAGE_PROMPT   = 58;
const uint32_t CHILD_SKILL_CAPTURE    = 61;
const uint32_t CHILD_SALVAGE          = 63;
const uint32_t CHILD_TRADE            = 71;
const uint32_t CHILD_UNLOCK_BLURB     = 97;
const uint32_t CHILD_REDIRECT         = 90;
const uint32_t CHILD_PARTY_WINDOW_EX  = 6;

// The error text: 1.5 s, then it fades (the view's timer 0).
const uint32_t ERROR_TEXT_STYLE       = 0x24020;
const uint32_t ERROR_TEXT_STYLE_INDEX = 8;
const uint32_t ERROR_TEXT_COLOR       = 0xFFFC423B;
const uint32_t ERROR_TEXT_DRAW_FLAGS  = 8;
const uint32_t ERROR_TEXT_SOUND       = 230194;
const float    ERROR_TEXT_SECONDS     = 1.5f;
const uint32_t TIMER_ERROR_TEXT       = 0;
// Chat channels.
const uint32_t CHANNEL_SAY            = 1;
const uint32_t CHANNEL_GROUP          = 3;
const uint32_t CHANNEL_SKILL_LOG      = 5;
const uint32_t CHANNEL_ERROR          = 7;
const uint32_t CHANNEL_GLOBAL         = 10;
const uint32_t CHANNEL_SYSTEM         = 11;
// Speech bubbles of chat lines.
const uint32_t BUBBLE_MS              = 3000;
const uint32_t BUBBLE_KIND_SAY        = 0;
const uint32_t BUBBLE_KIND_PLAYER     = 1;
// Shakes by distance lose this much amplitude per unit.
const float    SHAKE_FALLOFF          = 0.0032f;
// Death and revival.
const float    DEATH_FADE_IN          = 4;
const float    REVIVE_FADE_OUT        = 1;
const float    DEATH_SATURATION       = 0.4f;
const uint32_t DEATH_TINT_COLOR       = 0xFF000000;
const uint32_t SOUND_DEATH            = 265625;
const uint32_t SOUND_REVIVE           = 265626;
const uint32_t SOUND_FLAGS            = 0x41;
// Maps and statistics.
const uint32_t MAP_FLAG_QUIET         = 0x40000;      // no bubbles, no attribute prompts
const uint32_t MAP_FLAG_PARTY_HIDES   = 0x80000;
const uint32_t MAP_NO_ATTRIB_PROMPT   = 212;
const uint32_t STAT_ATTRIB_PROMPT     = 9;
const uint32_t REGION_PICKUP_PROMPT   = 1;
// Hero modes and their texts.
const uint32_t HERO_MODES             = 3;
// Flag preferences.
const uint32_t PREF_SKILL_TEXT    = 17;
const uint32_t PREF_SINGLE_CLICK  = 21;
const uint32_t PREF_INVERT_Y      = 22;
const uint32_t PREF_CLICK_MOVE    = 23;
const uint32_t PREF_PARTY_SHOWN   = 36;
const uint32_t PREF_PICKUP_PROMPT = 48;
const uint32_t PREF_AUTO_FACING   = 57;
const uint32_t PREF_AUTO_NEAREST  = 58;
const uint32_t PREF_NAMES         = 59;
const uint32_t PREF_DOUBLE_TAP    = 66;
const uint32_t PREF_SHOW_NAMES    = 89;
const uint32_t PREF_SHOW_OTHER_NAMES = 90;
const uint32_t PREF_BAG_NONE      = 93;
const uint32_t WINDOW_PARTY_SEARCH = 73;
// Name masks: others' names, and everyone's by map kind and observing.
const uint32_t NAMES_OTHER_GAME   = 0x2008;
const uint32_t NAMES_OTHER        = 0x2000001;
const uint32_t NAMES_GAME         = 0xA000693;
const uint32_t NAMES_GAME_OBSERVER = 0x8000693;
const uint32_t NAMES_ELSEWHERE    = 0x6A0;
// Item types that give no pick-up prompt.
const uint32_t ITEM_TYPE_NO_PROMPT_A = 6;
const uint32_t ITEM_TYPE_NO_PROMPT_B = 20;
// Texts.
const TextId   TEXT_UNKNOWN_AGENT    = 3;
const TextId   TEXT_FEATURE_COUNT    = 1728;
const TextId   TEXT_AGENT_SAYS       = 1643;
const TextId   TEXT_HERO_MODES[HERO_MODES] = { 56359, 56360, 56361 };
const TextId   TEXT_GUILD_INVITES[]  = { 32919, 1844, 32920 };
const TextId   TEXT_PARTY_SEARCH     = 57793;
const TextId   TEXT_QUEST_NOTICE     = 1735;
// Party window message boxes answer an entry of this kind.
const uint32_t ENTER_SUB_BOX         = 8;
const uint32_t ENTER_KIND_LONG       = 0x50;
const uint32_t BOX_CHILD             = 6;
// Chapter credits.
const uint32_t CHAPTER_CREDITS_STYLE = 0x1020;
const uint32_t CHAPTER_CREDITS_CLASS_FLAGS = 0x59;
const uint32_t CHAPTER_CREDITS_CHAPTER = 5;
const float    CHAPTER_CREDITS_X = 362, CHAPTER_CREDITS_Y = 234, CHAPTER_CREDITS_SIZE = 300;

const wchar_t * const SKILL_LOG_VERBS[] = {
    L" canceled ", L" executed ", L" used ", L" was interrupted while using ", L" is warming up ",
};

//===========================================================================
// Records read here that no client header names
//===========================================================================
struct ShakeAtAgent { float amplitude; float duration; uint32_t agent; };
struct ShakeAtPoint { float amplitude; float duration; float x; float y; };
struct Shake        { float duration; float amplitude; };
struct ShakeSmooth  { float amplitude; float period; float duration; };

//===========================================================================
// Helpers
//===========================================================================
GmViewState & State () {
    return GmViewGetState();
}

uint32_t Value (const void * data) {
    return (uint32_t)(uintptr_t)data;
}

// Word i of a record of words; 0 without a record.
uint32_t Word (const void * data, unsigned i) {
    return data ? ((const uint32_t *)data)[i] : 0;
}

bool MapKnown () {
    return MissionCliGetMapId() < MISSIONS;
}

uint32_t MapFlags () {
    return MapKnown() ? MissionCliGetMapFlags() : 0;
}

bool IsGameMap () {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

bool IsOutpost () {
    return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
}

bool QuietGameMap () {
    return IsGameMap() && (MapFlags() & MAP_FLAG_QUIET);
}

bool HiddenByPlayer (uint32_t code) {
    return (State().hide[code] & (1u << GM_VIEW_HIDE_PLAYER)) != 0;
}

void SetFlag (uint32_t flag, bool on) {
    if (on)
        State().flags |= flag;
    else
        State().flags &= ~flag;
}

// A coded text from a server: null (logged) when it is not well formed.
const wchar_t * Coded (const wchar_t text[], const char what[]) {
    if (!text || !text[0])
        return nullptr;
    if (TextValidateCoded(text))
        return text;
    LogMsg(2, "Game view: %s dropped: invalid coded string received from server", what);
    return nullptr;
}

// The code of a text over an agent, checked against its range of child codes.
bool CodeInRange (uint32_t code, const char what[]) {
    if (code < CODE_RANGE)
        return true;
    LogMsg(2, "Game view: %s for code 0x%X dropped: out of range", what, code);
    return false;
}

void DestroyEvery (FrameId view, uint32_t childCode) {
    while (const FrameId child = FrameGetChild(view, childCode))
        FrameDestroy(child);
}

void DestroyChild (FrameId view, uint32_t childCode) {
    if (const FrameId child = FrameGetChild(view, childCode))
        FrameDestroy(child);
}

FrameId Overhead (FrameId view, uint32_t base, uint32_t styles, FrameProc proc, const void * data, int layer) {
    const FrameId frame = FrameCreate(view, styles, base + Word(data, 0), proc, (void *)data, nullptr);
    if (layer)
        FrameSetLayer(frame, layer);
    return frame;
}

void PlaySoundFile (uint32_t fileId, uint32_t flags) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    SndPlay(path, flags);
}

void PlayUiSound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

void Bubble (FrameId view, uint32_t agent, const wchar_t text[], uint32_t ms, uint32_t kind) {
    if (!CodeInRange(agent, "speech bubble"))
        return;
    const AtMonologCreate bubble = { agent, text, ms, kind };
    DestroyEvery(view, BUBBLE_BASE + agent);
    Overhead(view, BUBBLE_BASE, 0, AtMonologProc, &bubble, OVERHEAD_LAYER);
}

// A player's character other than the controlled one, 0 when none.
uint32_t OtherPlayerAgent (uint32_t player) {
    const uint32_t agent = CharCliPlayerGetAgent(player);
    return agent && agent != CharCliAgentGetControlled() ? agent : 0;
}

void AddLocalFriend (uint32_t player, uint32_t category) {
    const wchar_t * name = CharCliPlayerGetName(player);
    if (name && name[0])
        FriendAdd(name, name, category);
}

// The commander slot of a hero; false (logged) when the hero has no commander.
bool CommanderSlot (uint32_t hero, uint32_t * slot) {
    const GmHeroCommander * commander = GmHeroCommanderFind(hero);
    if (!commander || commander->slot >= DLG_AGENT_COMMANDERS) {
        LogMsg(2, "Game view: hero %u has no commander window", hero);
        return false;
    }
    *slot = commander->slot;
    return true;
}

void ShakeWithFalloff (float amplitude, float duration, float distance) {
    const float shake = amplitude - SHAKE_FALLOFF * distance;
    if (shake > 0)
        GmCamShake(duration, shake);
}

//===========================================================================
// Handlers: (view, data, result)
//===========================================================================
typedef void (* MsgHandler) (FrameId view, void * data, void * result);

void OnFeature (FrameId, void * data, void *) {
    const AccountMsgFeature * msg = (const AccountMsgFeature *)data;
    if (!msg)
        return;
    if (msg->feature >= ACCOUNT_FEATURES) {
        LogMsg(2, "Game view: account feature %u dropped: out of range", msg->feature);
        return;
    }
    const uint32_t type = UiAccountFeatureGetType(msg->feature);
    if (type >= UI_UNLOCK_TYPES)
        return;
    const uint32_t count = UiAccountFeatureGetCount(type);
    if (count)
        CommCliPostText(CHANNEL_GLOBAL, TextEncode(TEXT_FEATURE_COUNT, TEXT_PARAM_NUM_FIRST, count,
            TEXT_PARAM_CODED_FIRST, TextFromId(UiAccountFeatureGetName(type)), 0));
}

void OnViewCreated (FrameId view, void * data, void *) {
    const uint32_t agent = Value(data);
    if (AvValidate(agent) && AvIsPlayer(agent))
        GmViewShowPartyTag(view, AvGetPlayerId(agent));
}

void OnViewDestroyed (FrameId, void * data, void *) {
    GmCamOnAgentDestroyed(Value(data));
}

void OnStatus (FrameId view, void * data, void *) {
    const AvUiStatus * msg = (const AvUiStatus *)data;
    if (!msg || (int32_t)msg->mask >= 0 || !CodeInRange(msg->agent, "name tag status"))
        return;
    if (const FrameId tag = FrameGetChild(view, NAME_TAG_BASE + msg->agent))
        FrameSendMsg(tag, AV_UI_MSG_STATUS, data, nullptr);
}

void OnDialogueLine (FrameId view, void * data, void *) {
    const CharCliDialogueLine * line = (const CharCliDialogueLine *)data;
    if (!line || !Coded(line->text, "dialogue line"))
        return;
    const uint32_t code = line->second ? GM_VIEW_CHILD_NPC_DIALOGUE_1 : GM_VIEW_CHILD_NPC_DIALOGUE_2;
    if (HiddenByPlayer(code)) {
        CharCliAgentText say = { CHANNEL_SYSTEM, line->text, line->name, line->agent, 0 };
        FrameBroadcastMsg(UI_MSG_CHAT_SAY, &say, nullptr);
        return;
    }
    const FrameId queue = FrameGetChild(view, code);
    if (!queue) {
        LogMsg(2, "Game view: dialogue line of agent %u dropped: no dialogue window", line->agent);
        return;
    }
    GmAgentDialogue entry = { line->agent, line->name, line->text, line->zero };
    UiQueueItemParams item = { line->second ? 0 : UI_QUEUE_STYLE_TRANSIENT, line->agent, GmAgentDialogueEntryProc,
                               &entry };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &item, nullptr);
}

void OnFloater (FrameId view, void * data, FrameProc proc, const char what[]) {
    if (data && CodeInRange(Word(data, 0), what))
        Overhead(view, FLOATER_BASE, 0, proc, data, OVERHEAD_LAYER);
}

void OnFloatText (FrameId view, void * data, void *) {
    OnFloater(view, data, AtFloatProc, "floater");
}

void OnFloatNumber (FrameId view, void * data, void *) {
    OnFloater(view, data, AtModelNumberProc, "floating number");
}

void OnModelText (FrameId view, void * data, void *) {
    OnFloater(view, data, AtModelTextProc, "model text");
}

void OnFloaterGone (FrameId view, void * data, void *) {
    if (data && CodeInRange(Word(data, 0), "floater removal"))
        DestroyEvery(view, FLOATER_BASE + Word(data, 0));
}

void OnAnimMonitor (FrameId view, void * data, void *) {
    if (FrameGetChild(view, CHILD_ANIM_MONITOR))
        return;
    const FrameId monitor = FrameCreate(view, 0, CHILD_ANIM_MONITOR, GmAnimMonitorProc, nullptr, L"AnimMonitor");
    FrameSetName(view, L"GmView");
    FrameSendMsg(monitor, UI_MSG_ANIM_REPORT, data, nullptr);
}

void OnSpeechBubble (FrameId view, void * data, void *) {
    const AtMonologCreate * line = (const AtMonologCreate *)data;
    if (!line)
        return;
    if (const wchar_t * text = Coded(line->text, "speech bubble"))
        Bubble(view, line->agent, text, line->ms, line->truncate);
}

void OnBubbleGone (FrameId view, void * data, void *) {
    if (data && CodeInRange(Word(data, 0), "speech bubble removal"))
        DestroyEvery(view, BUBBLE_BASE + Word(data, 0));
}

void OnLabelCreated (FrameId view, void * data, void *) {
    if (data && CodeInRange(Word(data, 0), "name tag"))
        Overhead(view, NAME_TAG_BASE, NAME_TAG_STYLE, AtNameProc, data, 0);
}

void OnLabelRemoved (FrameId view, void * data, void *) {
    if (CodeInRange(Value(data), "name tag removal"))
        DestroyEvery(view, NAME_TAG_BASE + Value(data));
}

void OnLabelChanged (FrameId view, void * data, void *) {
    if (!data || !CodeInRange(Word(data, 0), "name tag change"))
        return;
    if (const FrameId tag = FrameGetChild(view, NAME_TAG_BASE + Word(data, 0)))
        FrameSendMsg(tag, AT_UI_MSG_NAME_UPDATE, data, nullptr);
}

void OnFlash (FrameId view, void * data, void *) {
    // The agent views send only the colour: the flash covers the view.
    if (!data)
        return;
    GmOverlayDesc flash = { Word(data, 0), State().width, State().height };
    const FrameId overlay = FrameCreate(view, 0x80, CHILD_OVERLAY, GmOverlayProc, &flash, nullptr);
    if (!overlay) {
        LogMsg(2, "Game view: the screen flash could not be made");
        return;
    }
    FrameSetLayer(overlay, 1);
    FrameFade(overlay, 0.5f, 0, 0.25f, FRAME_FADE_FLAG_DESTROY | FRAME_FADE_FLAG_FROM_SOURCE);
}

void OnTargets (FrameId view, void * data, void *) {
    const AvUiTargets * msg = (const AvUiTargets *)data;
    if (!msg)
        return;
    const uint32_t target = msg->current;
    if (FrameGetChild(view, GM_VIEW_CHILD_TRADE_BUTTON)) {
        uint32_t trading = 0;
        if (const FrameId trade = FrameGetChild(view, CHILD_TRADE))
            FrameSendMsg(trade, GM_TRADE_MSG_IS_OPEN, nullptr, &trading);
        const bool hide = !target || !AvValidate(target) || !AvIsPlayer(target)
            || AvGetPlayerId(target) == MissionCliGetPlayerId() || AvGetCharAllegiance(target) == 3 || trading;
        GmViewSetHide(view, GM_VIEW_CHILD_TRADE_BUTTON, !hide, GM_VIEW_HIDE_OWN);
    }
    if (msg->currentChanged) {
        State().flags &= ~GM_VIEW_FLAG_MOUSE_MOVED;
        AvSetHover(target);
    }
    if (msg->manualChanged)
        GmCamToggleLookAt(0);
    if ((State().flags & GM_VIEW_FLAG_EXAMINE) && target)
        GmViewExamineTarget();
}

void OnControlled (FrameId view, void * data, void *) {
    GmWalkEnable(Value(data));
    GmViewHudSetCharacter(view);
}

void OnFocusAgent (FrameId, void * data, void *) {
    GmCamSetAgent(Value(data));
}

void OnSkillLog (uint32_t msgId, void * data) {
    const uint32_t agent = Word(data, 0), skill = Word(data, 1);
    if (!data || skill >= SKILLS) {
        LogMsg(2, "Game view: skill event of skill %u dropped: out of range", skill);
        return;
    }
    const wchar_t * name = AvValidate(agent) ? CharCliAgentGetName(agent) : nullptr;
    const CodedString * text = name ? name : TextFromId(TEXT_UNKNOWN_AGENT);
    text = TextConcatEncode(text, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, SKILL_LOG_VERBS[msgId - AV_UI_MSG_SKILL_CANCELED], 0);
    text = TextConcatId(text, ConstSkillGetData(skill).nameText);
    UiMsgChatPost post = { CHANNEL_SKILL_LOG, text };
    FrameBroadcastMsg(UI_MSG_CHAT_POST, &post, nullptr);
}

void OnServerText (FrameId view, void * data, void *) {
    DestroyChild(view, CHILD_ANNOUNCEMENT);
    GmViewShowDialog(view, DLG_ANNOUNCEMENT, true, data);
}

void OnLabel (FrameId view, void * data, void *) {
    const UiMsgNoticeLine * line = (const UiMsgNoticeLine *)data;
    if (!line)
        return;
    const wchar_t * text = Coded(line->text, "label");
    if (!text)
        return;
    GmLabelDesc desc = { text, Coded(line->secondText, "label"), line->guildFlag, line->seconds, line->color };
    GmLabelShow(view, 0, desc);
}

// {agent, attribute}: an attribute left the agent's list; the skill lists' attribute
// group follows its rank.
void OnSkillContext (FrameId, void * data, void *) {
    if (data)
        SkillListContextSyncAttrib(Word(data, 0), Word(data, 1));
}

// {agent, attribute entry}: an attribute of the agent changed.
void OnSkillContextUser (FrameId, void * data, void *) {
    const CharCliAttribChanged * msg = (const CharCliAttribChanged *)data;
    if (msg && msg->entry)
        SkillListContextSyncAttrib(msg->agent, msg->entry->attrib);
}

// {preset, f32 strength}: strength 0 fades the effects out; above preset 0 the strength
// counts squared.
void OnPostPreset (FrameId, void * data, void *) {
    if (!data || !PostProcIsInitialized())
        return;
    const uint32_t preset = Word(data, 0);
    float strength;
    memcpy(&strength, (const uint32_t *)data + 1, sizeof(strength));
    if (strength == 0) {
        PostProcFadeOut(POST_PRESET_FADE);
        return;
    }
    if (preset >= GM_VIEW_POST_PRESETS || !std::isfinite(strength)) {
        LogMsg(2, "Game view: post-processing preset %u at %f is not one; dropped", preset, (double)strength);
        return;
    }
    GmViewApplyPostPreset(preset, preset != 0 ? strength * strength : strength);
}

void OnExamineTarget (FrameId, void *, void *) {
    GmViewExamineTarget();
}

void OnExamineMode (FrameId, void *, void *) {
    GmViewSetExamineMode(!(State().flags & GM_VIEW_FLAG_EXAMINE));
}

void OnHeroActivated (FrameId, void * data, void *) {
    const CharCliActiveHero * hero = (const CharCliActiveHero *)data;
    if (!hero)
        return;
    GmViewRemindAttributePoints(hero->hero, hero->agent);
    GmViewNoticeTutorialHero(hero->hero);
}

void OnHeroMode (FrameId, void * data, void *) {
    const CharCliActiveHero * hero = (const CharCliActiveHero *)data;
    if (!hero)
        return;
    if (hero->aiMode >= HERO_MODES) {
        LogMsg(2, "Game view: behaviour %u of hero agent %u dropped: out of range", hero->aiMode, hero->agent);
        return;
    }
    const wchar_t * name = CharCliAgentGetName(hero->agent);
    if (!name)
        return;
    CommCliPostText(CHANNEL_SYSTEM, TextEncode(TEXT_AGENT_SAYS, TEXT_PARAM_CODED_FIRST, name,
        TEXT_PARAM_CODED_FIRST + 1, TextFromId(TEXT_HERO_MODES[hero->aiMode]), 0));
}

void OpenRow (FrameId view, uint32_t row, void * data) {
    GmViewShowDialog(view, row, true, data);
}

void OnAccountStorage (FrameId view, void * data, void *) {
    DestroyChild(view, CHILD_ACCOUNT_STORAGE);
    OpenRow(view, DLG_INV_ACCOUNT, data);
}

void OnAutoTourn (FrameId view, void * data, void *) {
    OpenRow(view, DLG_AUTO_TOURN, data);
}

void OnFeatBoard (FrameId view, void * data, void *) {
    if (FrameGetChild(view, CHILD_FEAT_BOARD))
        return;
    if (const FrameId dialog = GmViewShowDialog(view, DLG_FEAT_BOARD, true, nullptr))
        FrameSendMsg(dialog, CHAR_UI_MSG_SHOW_FEAT, data, nullptr);
}

void OnHairStyle (FrameId view, void *, void *) {
    OpenRow(view, DLG_HAIR_STYLE, nullptr);
}

void OnMercenaries (FrameId view, void *, void *) {
    OpenRow(view, DLG_MERCENARY_ROSTER, nullptr);
}

void OnLeave (FrameId, void *, void *) {
    uint32_t leave = 1;
    FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT, &leave, nullptr);
}

void OnPlayerLink (FrameId view, void * data, void *) {
    GmViewShowPartyTag(view, Value(data));
}

void OnStopped (FrameId view, void *, void *) {
    if (AvGetTarget() != State().npcDialogAgent)
        GmViewCloseNpcDialogs(view);
    GmWalkStop();
}

void OnSkillCapture (FrameId view, void * data, void *) {
    DestroyChild(view, CHILD_SKILL_CAPTURE);
    OpenRow(view, DLG_SKILL_CAPTURE, data);
}

void OnBuffAdded (FrameId, void * data, void *) {
    const CharCliBuffTargetAdded * buff = (const CharCliBuffTargetAdded *)data;
    if (buff && buff->record && buff->agent == CharCliAgentGetControlled()) {
        const GmCamBuff record = { buff->record->skill, buff->record->value, buff->record->buff };
        GmCamOnBuffAdded(record);
    }
}

void OnBuffRemoved (FrameId, void * data, void *) {
    GmCamOnBuffRemoved(Value(data));
}

void OnStat (FrameId view, void * data, void *) {
    if (Value(data) == STAT_ATTRIB_PROMPT && CharCliStatGet(STAT_ATTRIB_PROMPT) == 2 && !(MapFlags() & MAP_FLAG_QUIET)
        && MissionCliGetMapId() != MAP_NO_ATTRIB_PROMPT)
        OpenRow(view, DLG_DECK_BUILDER, nullptr);
}

// {flag, name}: the chat's report command or the server asking for a vote; either way
// the vote dialog, which checks the name itself.
void OnNamedNotice (FrameId view, void * data, void *) {
    if (data)
        OpenRow(view, DLG_VOTE, data);
}

void OnCameraView (FrameId, void * data, void *) {
    if (const UiMsgCameraView * query = (const UiMsgCameraView *)data)
        if (query->position && query->target && query->fov)
            GmCamGetView(query->position, query->target, query->fov);
}

void OnFocusMarker (FrameId, void * data, void *) {
    if (data)
        GmCamSetMarker(Word(data, 0));
}

void OnShake (FrameId, void * data, void *) {
    if (const Shake * shake = (const Shake *)data)
        GmCamShake(shake->duration, shake->amplitude);
}

void OnShakeSmooth (FrameId, void * data, void *) {
    if (const ShakeSmooth * shake = (const ShakeSmooth *)data)
        GmCamShakeSmooth(shake->amplitude, shake->period, shake->duration);
}

void OnShakeAtAgent (FrameId, void * data, void *) {
    const ShakeAtAgent * shake = (const ShakeAtAgent *)data;
    const uint32_t focus = AvGetFocusAgent();
    if (!shake || !focus || !AvValidate(focus) || !AvValidate(shake->agent))
        return;
    MathVec3 a, b;
    AvGetPosition(&a, focus);
    AvGetPosition(&b, shake->agent);
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    ShakeWithFalloff(shake->amplitude, shake->duration, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void OnShakeAtPoint (FrameId, void * data, void *) {
    const ShakeAtPoint * shake = (const ShakeAtPoint *)data;
    const uint32_t focus = AvGetFocusAgent();
    if (!shake || !focus || !AvValidate(focus))
        return;
    MathVec3 a;
    AvGetPosition(&a, focus);
    const float dx = a.x - shake->x, dy = a.y - shake->y;
    ShakeWithFalloff(shake->amplitude, shake->duration, std::sqrt(dx * dx + dy * dy));
}

void OnCinematicBegins (FrameId view, void *, void *) {
    if (State().flags & GM_VIEW_FLAG_ENTRY_CINEMATIC) {
        State().flags &= ~GM_VIEW_FLAG_ENTRY_CINEMATIC;
        FrameInvalidateLayout(view);
    }
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    FrameUnsubscribeMsg(view, CHAR_UI_MSG_SPEECH_BUBBLE);
    GmWalkAutoRunOff();
    GmViewSetHideRange(view, GM_VIEW_HIDE_CINEMATIC, false);
    AvDisableSelection();
    GmLabelFadeOutAll();
}

void OnCinematicEnds (FrameId view, void *, void *) {
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, false);
    FrameSubscribeMsg(view, CHAR_UI_MSG_SPEECH_BUBBLE);
    GmViewSetHideRange(view, GM_VIEW_HIDE_CINEMATIC, true);
    if (!(State().flags & GM_VIEW_FLAG_MATCH_PANEL)) {
        State().flags |= GM_VIEW_FLAG_MATCH_PANEL;
        GmMatchShow(view);
    }
    AvEnableSelection();
    if (State().flags & GM_VIEW_FLAG_LABELS_WAIT) {
        State().flags &= ~GM_VIEW_FLAG_LABELS_WAIT;
        if (!(State().flags & GM_VIEW_FLAG_LABELS_HELD))
            GmLabelShowMapName(view);
    }
}

void OnChatPost (FrameId view, void * data, void *) {
    const UiMsgChatPost * post = (const UiMsgChatPost *)data;
    if (!post || post->channel != CHANNEL_ERROR)
        return;
    const wchar_t * text = Coded(post->coded, "error text");
    if (!text)
        return;
    DestroyChild(view, GM_VIEW_CHILD_ERROR_TEXT);
    FrameTimerKill(view, TIMER_ERROR_TEXT);
    const CtlTextCreateParam param = { text };
    const FrameId error = FrameCreate(view, ERROR_TEXT_STYLE, GM_VIEW_CHILD_ERROR_TEXT, CtlTextProc, (void *)&param,
        L"TxtError");
    FrameSetLayer(error, 1);
    FrameSetTextStyle(error, ERROR_TEXT_STYLE_INDEX);
    uint32_t color = ERROR_TEXT_COLOR;
    FrameSendMsg(error, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameSendMsg(error, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)ERROR_TEXT_DRAW_FLAGS, nullptr);
    FrameTimerSet(view, TIMER_ERROR_TEXT, ERROR_TEXT_SECONDS);
    PlayUiSound(ERROR_TEXT_SOUND);
    FrameSetName(view, L"GmView-Popup");
}

void OnChatSay (FrameId view, void * data, void *) {
    const CharCliAgentText * say = (const CharCliAgentText *)data;
    if (!say || say->zero || (say->value != CHANNEL_SAY && say->value != CHANNEL_SYSTEM) || QuietGameMap())
        return;
    if (const wchar_t * text = Coded(say->text, "speech bubble"))
        Bubble(view, say->agent, text, BUBBLE_MS, BUBBLE_KIND_SAY);
}

void OnChatPlayer (FrameId view, void * data, void *) {
    const CharCliPlayerText * say = (const CharCliPlayerText *)data;
    if (!say || (say->value != CHANNEL_SAY && say->value != CHANNEL_GROUP && say->value != CHANNEL_SYSTEM)
        || QuietGameMap())
        return;
    const uint32_t agent = CharCliPlayerGetAgent(say->player);
    if (!agent)
        return;
    if (const wchar_t * text = Coded(say->text, "speech bubble"))
        Bubble(view, agent, text, BUBBLE_MS, BUBBLE_KIND_PLAYER);
}

void OnDialogMoving (FrameId view, void * data, void *) {
    if (data && FrameIsValid(*(const FrameId *)data))
        GmViewOnDialogMoved(view, *(const FrameId *)data);
}

void OnFriendChanged (FrameId, void * data, void *) {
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

void OnKeysChanged (FrameId view, void *, void *) {
    FrameUnregisterAllKeys(view);
    GmViewRegisterKeys(view);
    GmViewCreateStartMenuIcons(view);
    if (!MissionCliIsGameMaster())
        GmViewSetExamineMode(false);
}

void OnDied (FrameId, void *, void *) {
    GmCamSetMode(GM_CAM_MODE_DEATH, true);
    if (GmViewIsObserving())
        return;
    PostProcFadeIn(DEATH_FADE_IN);
    PostProcSetTint(0, &DEATH_TINT_COLOR, DEATH_SATURATION);
    PlaySoundFile(SOUND_DEATH, SOUND_FLAGS);
}

void OnRevived (FrameId, void *, void *) {
    GmCamSetMode(GM_CAM_MODE_DEATH, false);
    GmWalkAutoRunOff();
    if (GmViewIsObserving())
        return;
    PostProcFadeOut(REVIVE_FADE_OUT);
    PlaySoundFile(SOUND_REVIVE, SOUND_FLAGS);
}

void OnChatWindow (FrameId view, void * data, void *) {
    if (const FrameId chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT))
        FrameSendMsg(chat, UI_QUEUE_MSG_ENQUEUE, data, nullptr);
}

void OnCredits (FrameId view, void * data, void *) {
    if (FrameGetChild(view, CHILD_CREDITS))
        return;
    const FrameId credits = FrameCreate(view, 0x80, CHILD_CREDITS, GmCreditsProc, nullptr, nullptr);
    FrameSetLayer(credits, -4);
    FrameSendMsg(credits, CREDITS_MSG_FILL, data, nullptr);
}

void OnNoticeText (FrameId view, void * data, void *) {
    // The record is the coded text itself.
    const FrameId queue = FrameGetChild(view, GM_VIEW_CHILD_NOTIFY_TEXT);
    const wchar_t * text = Coded((const wchar_t *)data, "notice");
    if (!queue || !text)
        return;
    GmNotifyText notice = { text };
    UiQueueItemParams item = { 0, 0, GmNotifyTextProc, &notice };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &item, nullptr);
}

void OnNever (FrameId, void *, void *) {
    // Its sender is not expected to raise it at all: noted, not fatal.
    LogMsg(2, "Game view: unexpected message 0x%X ignored", GADGET_UI_MSG_TEXT);
}

void OnSkillLearned (FrameId view, void * data, void *) {
    if (!data)
        return;
    GmViewCloseNpcDialogs(view);
    OpenRow(view, DLG_SKILL_PLACE, data);
    State().npcDialogAgent = Word(data, 1);
}

void OnSpeech (FrameId view, void * data, void *) {
    const CharCliSpeech * speech = (const CharCliSpeech *)data;
    if (!speech)
        return;
    if (!speech->text || !speech->text[0]) {
        DestroyChild(view, CHILD_NPC_INTERACT);
        return;
    }
    GmViewCloseNpcDialogs(view);
    OpenRow(view, DLG_NPC_INTERACT, data);
    State().npcDialogAgent = speech->agent;
}

void OnSelect (FrameId view, void * data, void *) {
    if (data)
        GmViewSelectAgent(view, *(const UiMsgGameSelect *)data);
}

void OnSelectPlayer (FrameId view, void * data, void *) {
    if (data)
        GmViewSelectPlayer(view, *(const UiMsgGameSelect *)data);
}

void OnMerchant (FrameId view, void * data, void *) {
    if (data)
        GmViewOpenVendor(view, (const CharCliDialogHeader *)data);
}

void UnlockBlurb (FrameId view, uint32_t kind, void * data) {
    FrameId queue = FrameGetChild(view, CHILD_UNLOCK_BLURB);
    if (!queue) {
        static uint32_t s_priority = 1;
        queue = FrameCreate(view, UI_QUEUE_STYLE_TRANSIENT, CHILD_UNLOCK_BLURB, UiFrameQueueProc, &s_priority,
            L"UnlockBlurb");
        FrameSetName(view, L"GmView-Popup");
    }
    GmUnlockBlurb blurb = { kind, data };
    UiQueueItemParams item = { 0, 0, GmUnlockBlurbProc, &blurb };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &item, nullptr);
}

void OnUnlock0 (FrameId view, void * data, void *) {
    UnlockBlurb(view, 0, data);
}

void OnUnlock1 (FrameId view, void * data, void *) {
    UnlockBlurb(view, 1, data);
}

void OnUnlock2 (FrameId view, void * data, void *) {
    if (Word(data, 1))
        UnlockBlurb(view, 2, data);
}

void OnUnlock3 (FrameId view, void * data, void *) {
    UnlockBlurb(view, 3, data);
}

void OnDistrict (FrameId view, void * data, void *) {
    const FrameId chooser = FrameGetChild(view, GM_VIEW_CHILD_DISTRICT);
    if (!chooser)
        return;
    const uint32_t request[4] = { MissionCliGetMapId(), NetCliGetTerritory(), MissionCliGetDistrictLanguage(),
                                  Value(data) };
    FrameSendMsg(chooser, UI_CTLDISTRICT_MSG_SET, (void *)request, nullptr);
}

void OnGuildChanged (FrameId view, void *, void *) {
    if (!(State().flags & GM_VIEW_FLAG_LABELS_HELD))
        return;
    State().flags &= ~GM_VIEW_FLAG_LABELS_HELD;
    if (!(State().flags & GM_VIEW_FLAG_LABELS_WAIT))
        GmLabelShowMapName(view);
}

void OnGuildInvite (FrameId, void * data, void *) {
    const GuildInvite * invite = (const GuildInvite *)data;
    if (!invite) {
        LogMsg(2, "Game view: guild invitation without a record dropped");
        return;
    }
    if (invite->kind >= sizeof(TEXT_GUILD_INVITES) / sizeof(TEXT_GUILD_INVITES[0])) {
        LogMsg(2, "Game view: guild invitation of kind %u dropped: out of range", invite->kind);
        return;
    }
    if (invite->kind == 0)
        CommCliPostText(CHANNEL_GLOBAL, TextEncode(TEXT_GUILD_INVITES[0], TEXT_PARAM_STR_FIRST, invite->guildName, 0));
    else
        CommCliPostText(CHANNEL_GLOBAL, TextEncode(TEXT_GUILD_INVITES[invite->kind], TEXT_PARAM_STR_FIRST,
            invite->senderName, TEXT_PARAM_STR_FIRST + 1, invite->guildName, 0));
}

void OnGuildMember (FrameId, void * data, void *) {
    const GuildMsgMemberUpdated * msg = (const GuildMsgMemberUpdated *)data;
    if (!msg || !msg->member) {
        LogMsg(2, "Game view: guild presence without a record dropped");
        return;
    }
    const GuildMember & member = *msg->member;
    const wchar_t * own = GuildCliGetOwnMemberName();
    if (own && StrCmp(own, member.name) == 0)
        return;
    // The message carries the online flag before the update; the member holds the new one.
    if (msg->valueH == 0 && member.valueH)
        PersonNotifyGuildOnline(member, member.name);
    else if (msg->valueH && !member.valueH)
        PersonNotifyGuildOffline(member, member.name);
}

void OnHint (FrameId view, void * data, void *) {
    if (!data || HiddenByPlayer(GM_VIEW_CHILD_HINT))
        return;
    const FrameId queue = FrameGetChild(view, GM_VIEW_CHILD_HINT);
    if (!queue) {
        LogMsg(2, "Game view: hint %u dropped: no hint window", Word(data, 0));
        return;
    }
    FrameId shown = 0;
    FrameSendMsg(queue, UI_QUEUE_MSG_GET_ITEM, (void *)(uintptr_t)Word(data, 0), &shown);
    if (shown)
        return;
    UiQueueItemParams item = { 0, Word(data, 0), GmHintProc, data };
    FrameSendMsg(queue, UI_QUEUE_MSG_ENQUEUE, &item, nullptr);
}

void OnHintDone (FrameId view, void * data, void *) {
    if (HiddenByPlayer(GM_VIEW_CHILD_HINT))
        return;
    if (const FrameId queue = FrameGetChild(view, GM_VIEW_CHILD_HINT))
        FrameSendMsg(queue, UI_QUEUE_MSG_REMOVE, (void *)(uintptr_t)Word(data, 0), nullptr);
}

void OnBagAttached (FrameId, void * data, void *) {
    if (!data)
        return;
    const uint32_t pref = VnBagGetSelectPref(Word(data, 1));
    if (pref < PREF_BAG_NONE)
        PrefSetFlag(pref, 1);
}

void OnIconReleased (FrameId, void * data, void *) {
    if (data)
        UiIconRelease(Word(data, 1));
}

void OnBook (FrameId view, void * data, void *) {
    GmViewCloseNpcDialogs(view);
    FrameId book = FrameGetChild(view, CHILD_BOOK);
    if (!book) {
        book = FrameCreate(view, 0x20, CHILD_BOOK, BkMainProc, nullptr, L"Book");
        FrameSetName(view, L"GmView");
    }
    FrameSendMsg(book, BOOK_MSG_OPEN, data, nullptr);
}

void OnPickedUp (FrameId view, void * data, void *) {
    const uint32_t item = Value(data);
    if (!item || !PrefGetFlag(PREF_PICKUP_PROMPT))
        return;
    if (!MapKnown() || MissionCliGetMapRegion() != REGION_PICKUP_PROMPT) {
        PrefSetFlag(PREF_PICKUP_PROMPT, 0);
        return;
    }
    if (!ItemCliValidate(item)) {
        LogMsg(2, "Game view: picked-up item %u dropped: unknown", item);
        return;
    }
    const uint32_t type = ItemCliGetData(item)->type;
    if (type == ITEM_TYPE_NO_PROMPT_A || type == ITEM_TYPE_NO_PROMPT_B)
        return;
    if (const FrameId inventory = GmViewShowDialog(view, DLG_INVENTORY, true, nullptr))
        FrameSendMsg(inventory, INV_MSG_OPEN_BAG, nullptr, nullptr);
    PrefSetFlag(PREF_PICKUP_PROMPT, 0);
}

// The item client's record holds the removed item's id (its first word).
void OnItemRemoved (FrameId, void * data, void *) {
    if (const uint32_t item = Word(data, 0))
        UiIconRelease(item);
}

void OnItemPrompt (FrameId view, void * data, void *) {
    if (data)
        GmViewItemPrompt(view, (const uint32_t *)data);
}

void OnSalvagePromptGone (FrameId view, void *, void *) {
    const FrameId prompt = FrameGetChild(view, CHILD_SALVAGE_PROMPT);
    if (prompt && FrameIsShown(prompt))
        FrameDestroy(prompt);
}

void OnSendMsg127 (FrameId, void *, void *) {
    ItemCliSendMsg127();
}

void OnSalvageContext (FrameId, void * data, void *) {
    if (data) {
        State().salvage[0] = Word(data, 0);
        State().salvage[1] = Word(data, 1);
    }
}

void OnSalvage (FrameId view, void * data, void *) {
    if (!data)
        return;
    DestroyChild(view, CHILD_SALVAGE);
    const uint32_t item = Word(data, 0);
    if (!ItemCliValidate(item))
        return;
    uint32_t context[3] = { item, Word(data, 1), Word(data, 2) };
    if (const FrameId dialog = GmViewShowDialog(view, DLG_SKILL_TOME, true, context))
        FrameSetTitle(dialog, ItemCliGetName(item, 0xFF, 0));
}

// The item client's record holds the item id (its first word): the icon drawn for it is
// made again, and every picture of it hears so.
void OnItemIcon (FrameId, void * data, void *) {
    if (const uint32_t item = Word(data, 0))
        UiIconInvalidateItem(item);
}

void OnUpgradeValue (FrameId, void * data, void *) {
    if (!data)
        return;
    State().upgrade[2] = Word(data, 1);
    if (!State().upgrade[3] || !ItemCliValidate(State().upgrade[3])) {
        LogMsg(2, "Game view: upgrade value dropped: no upgrade item %u", State().upgrade[3]);
        return;
    }
    ItemCliSendMsg133(State().upgrade[1], State().upgrade[3]);
}

void OnUpgradeOpen (FrameId view, void *, void *) {
    uint32_t context[4] = { State().upgrade[0], State().upgrade[1], State().upgrade[2], State().upgrade[3] };
    OpenRow(view, DLG_INV_UPGRADE, context);
}

void OnUpgradeGone (FrameId view, void *, void *) {
    const FrameId upgrade = FrameGetChild(view, CHILD_INV_UPGRADE);
    if (upgrade && FrameIsShown(upgrade))
        FrameDestroy(upgrade);
}

void ReopenPartyWindow (FrameId view) {
    GmViewShowPartyWindow(view, false);
    GmViewShowPartyWindow(view, true);
}

void AddPartyFriends (uint32_t party) {
    const unsigned count = PartyCliPartyGetPlayerCount(party);
    for (unsigned i = 0; i < count; ++i)
        if (const PartyPlayer * player = PartyCliPartyGetPlayer(party, i))
            if (OtherPlayerAgent(player->playerId))
                AddLocalFriend(player->playerId, 3);
}

void OnPartyJoined (FrameId view, void * data, void *) {
    if (data)
        AddPartyFriends(Word(data, 0));
    ReopenPartyWindow(view);
    GmHeroCommanderSync();
}

void OnObserverParties (FrameId view, void *, void *) {
    ReopenPartyWindow(view);
    GmViewSetHide(view, GM_VIEW_CHILD_PARTY, PrefGetFlag(PREF_PARTY_SHOWN) != 0, GM_VIEW_HIDE_OWN);
    OpenRow(view, DLG_MAP_WINDOW, nullptr);
}

void OnPartyWaiting (FrameId view, void * data, void *) {
    if (data && !Word(data, 0) && PartyCliIsLeader())
        DestroyChild(view, CHILD_PARTY_BATTLE);
}

void OnPartyNotice (FrameId, void * data, void *) {
    const PartyUiNotice * notice = (const PartyUiNotice *)data;
    if (notice)
        if (const wchar_t * text = Coded(notice->text, "party notice"))
            CommCliPostText(CHANNEL_ERROR, text);
}

void OnHeroAdded (FrameId, void * data, void *) {
    const PartyUiEntry * entry = (const PartyUiEntry *)data;
    if (!entry || !entry->entry)
        return;
    const PartyHero & hero = *(const PartyHero *)entry->entry;
    if (const CharCliActiveHero * active = CharCliHeroFindByAgent(hero.agentId))
        SkillListContextOnHeroUpdate(*active, hero.ownerPlayerId);
    if (hero.ownerPlayerId == MissionCliGetPlayerId())
        GmHeroCommanderAddHero(hero.heroId);
}

void OnHeroRemoved (FrameId, void * data, void *) {
    // The party client sends {party, agent, owner, the hero's owner}: the hero is found
    // by its agent.
    if (!data || Word(data, 2) != MissionCliGetPlayerId())
        return;
    const CharCliActiveHero * active = CharCliHeroFindByAgent(Word(data, 1));
    if (!active) {
        LogMsg(2, "Game view: removed hero agent %u is no hero", Word(data, 1));
        return;
    }
    const uint32_t hero = active->hero;
    FrameBroadcastMsg(GM_UI_MSG_HERO_COMMANDER_CLOSE, (void *)(uintptr_t)hero, nullptr);
    GmHeroCommanderRemove(hero);
}

void OnPlayerAdded (FrameId, void * data, void *) {
    const PartyUiEntry * entry = (const PartyUiEntry *)data;
    if (entry && entry->entry) {
        const uint32_t player = ((const PartyPlayer *)entry->entry)->playerId;
        if (OtherPlayerAgent(player))
            AddLocalFriend(player, 3);
    }
}

void OnMembershipLock (FrameId view, void * data, void *) {
    if (!Word(data, 0))
        return;
    PrefSetWindowVisible(WINDOW_PARTY_SEARCH, false);
    DestroyChild(view, CHILD_PARTY_SEARCH);
}

void OnRedirect (FrameId view, void *, void *) {
    DestroyChild(view, CHILD_REDIRECT);
    const FrameId redirect = FrameCreate(view, 0, CHILD_REDIRECT, PtRedirectProc, nullptr, L"DlgRedirect");
    FrameAddClass(redirect, UiCtlTipProc, 0);
    FrameSetLayer(redirect, 2);
    FrameSetName(view, L"GmView-Popup");
}

void OnPartyServerState (FrameId view, void * data, void *) {
    const uint32_t flag = Word(data, 0);
    if (data && IsOutpost() && (MapFlags() & MAP_FLAG_PARTY_HIDES))
        GmViewSetHide(view, GM_VIEW_CHILD_PARTY, flag == 0, GM_VIEW_HIDE_OWN);
    if (data && !flag && PartyCliTestClientBit6() && !FrameGetChild(view, CHILD_PARTY_WINDOW_EX) && PartyCliIsLeader())
        OpenRow(view, DLG_PARTY_BATTLE, nullptr);
}

void OnSearchMarked (FrameId, void * data, void *) {
    const PartySearchEntry * entry = data ? PartyCliSearchGet(Word(data, 0)) : nullptr;
    if (!entry) {
        LogMsg(2, "Game view: party search entry %u dropped: unknown", Word(data, 0));
        return;
    }
    CommCliPostText(CHANNEL_GLOBAL, TextEncode(TEXT_PARTY_SEARCH, TEXT_PARAM_STR_FIRST, entry->text, 0));
}

void OnEnterAnswer (FrameId view, void * data, void *) {
    const PartyUiEnterNotice * msg = (const PartyUiEnterNotice *)data;
    if (!msg || !PartyCliIsLeader() || msg->second != ENTER_SUB_BOX)
        return;
    if (const wchar_t * text = Coded(msg->text, "party message"))
        UiMessageBoxCreate(view, BOX_CHILD, text, msg->code == ENTER_KIND_LONG, false);
}

void OnFlagChanged (FrameId, void * data, void *) {
    if (!data)
        return;
    const uint32_t pref = Word(data, 0);
    const bool on = Word(data, 1) != 0;
    switch (pref) {
        case PREF_SKILL_TEXT:
            AvSetSkillTextStyle(Word(data, 1));
            break;
        case PREF_SINGLE_CLICK:
            SetFlag(GM_VIEW_FLAG_NO_SINGLE_ACTION, !on);
            break;
        case PREF_INVERT_Y:
            GmCamSetInvertY(on);
            break;
        case PREF_CLICK_MOVE:
            SetFlag(GM_VIEW_FLAG_NO_CLICK_MOVE, !on);
            break;
        case PREF_AUTO_FACING:
            AvSetAutoTargetFacing(on);
            break;
        case PREF_AUTO_NEAREST:
            AvSetAutoTargetNearest(on);
            break;
        case PREF_NAMES:
            GmViewApplyNearNames();
            break;
        case PREF_DOUBLE_TAP:
            GmWalkSetDoubleTap(on);
            break;
        case PREF_SHOW_NAMES:
            SetFlag(GM_VIEW_FLAG_SHOW_NAMES, on);
            GmViewApplyNameMasks();
            break;
        case PREF_SHOW_OTHER_NAMES:
            SetFlag(GM_VIEW_FLAG_SHOW_OTHER_NAMES, on);
            GmViewApplyNameMasks();
            break;
        default:
            break;
    }
}

void OnWindowPref (FrameId view, void * data, void *) {
    if (data)
        GmViewOnWindowPrefChanged(view, ((const PrefWindowChanged *)data)->id);
}

void OnPromotion (FrameId view, uint32_t msgId, void * data) {
    GmViewShowPromotion(view, msgId - ACCOUNT_UI_MSG_PROMOTION_REMOVED, data);
}

void OnQuestNotice (FrameId, void * data, void *) {
    // The quest client answers only for the quests it lists.
    const uint32_t quest = Value(data);
    bool known = false;
    unsigned cursor = 0;
    for (uint32_t listed; !known && (listed = CharCliQuestEnum(&cursor)) != CHAR_QUEST_NONE; )
        known = listed == quest;
    if (!known) {
        LogMsg(2, "Game view: quest %u dropped: unknown", quest);
        return;
    }
    CharCliQuestInfo info;
    CharCliQuestGetInfo(quest, &info);
    if (!info.objective || !info.objective[0])
        return;
    const CodedString * text = TextEncode(TEXT_QUEST_NOTICE, TEXT_PARAM_CODED_FIRST, info.objective, 0);
    FrameBroadcastMsg(UI_MSG_NOTICE_TEXT, (void *)text, nullptr);
}

void OnComplete (FrameId view, uint32_t msgId, void * data) {
    FrameId complete = FrameGetChild(view, CHILD_COMPLETE);
    if (complete)
        return;
    complete = FrameCreate(view, 0x80, CHILD_COMPLETE, GmQuestCompleteProc, nullptr, nullptr);
    FrameSetLayer(complete, 6);
    FrameSendMsg(complete, msgId, data, nullptr);
}

void OnScoreSummary (FrameId view, void * data, void *) {
    if (const FrameId summary = FrameGetChild(view, GM_VIEW_CHILD_SCORE)) {
        FrameSendMsg(summary, SCORE_SUMMARY_MSG_UPDATE, data, nullptr);
        return;
    }
    const FrameId summary = FrameCreate(view, 0x100, GM_VIEW_CHILD_SCORE, ScoreSummaryProc, data, nullptr);
    FrameSetLayer(summary, 3);
}

void OnTradeOpened (FrameId view, void * data, void *) {
    if (data)
        GmViewTradeBegin(view, (const uint32_t *)data);
}

void OnCustomize (FrameId view, void * data, void *) {
    if (data)
        GmViewAnswerCustomize(view, (DlgCustomizeQuery *)data);
}

void OnAutoTournToggle (FrameId view, void *, void *) {
    GmViewToggleDialog(view, DLG_AUTO_TOURN, nullptr);
}

void OnChapterCredits (FrameId view, void *, void *) {
    if (FrameGetChild(view, CHILD_CHAPTER_CREDITS))
        return;
    const FrameId credits = FrameCreate(view, CHAPTER_CREDITS_STYLE, CHILD_CHAPTER_CREDITS, GmCreditsProc, nullptr,
        nullptr);
    FrameAddClass(credits, UiCtlDlgProc, CHAPTER_CREDITS_CLASS_FLAGS);
    FrameSetResizeLimit(credits, { (int32_t)CHAPTER_CREDITS_SIZE, (int32_t)CHAPTER_CREDITS_SIZE });
    FrameSetRect(credits, { CHAPTER_CREDITS_X, CHAPTER_CREDITS_Y }, { CHAPTER_CREDITS_SIZE, CHAPTER_CREDITS_SIZE });
    const uint32_t chapter = CHAPTER_CREDITS_CHAPTER;
    FrameSendMsg(credits, CREDITS_MSG_FILL, (void *)&chapter, nullptr);
}

void OnHoverForced (FrameId, void * data, void *) {
    const uint32_t agent = Value(data);
    SetFlag(GM_VIEW_FLAG_HOVER_FORCED, agent != 0);
    if (agent)
        AvSetHover(agent);
}

void OnAutoTournShow (FrameId view, void * data, void *) {
    if (const FrameId dialog = GmViewShowDialog(view, DLG_AUTO_TOURN, true, nullptr))
        FrameSendMsg(dialog, ATN_MAIN_MSG_SHOW, data, nullptr);
}

void OnDeckBuilderToggle (FrameId view, void * data, void *) {
    GmViewToggleDialog(view, DLG_DECK_BUILDER, data);
}

void OnDye (FrameId view, void * data, void *) {
    OpenRow(view, DLG_DYE, data);
}

void OnHelpGuide (FrameId view, void *, void *) {
    OpenRow(view, DLG_HELP_GUIDE, nullptr);
}

void OnCommanderClose (FrameId view, void * data, void *) {
    uint32_t slot;
    if (CommanderSlot(Value(data), &slot))
        GmViewShowDialog(view, DLG_AGENT_COMMANDER_FIRST + slot, false, nullptr);
}

void OpenCommander (FrameId view, uint32_t hero) {
    uint32_t slot;
    if (!CommanderSlot(hero, &slot))
        return;
    const CharCliHeroData * data = CharCliHeroFind(hero);
    if (!data || !data->agentId) {
        LogMsg(2, "Game view: hero %u has no agent for its commander window", hero);
        return;
    }
    if (const FrameId dialog = GmViewShowDialog(view, DLG_AGENT_COMMANDER_FIRST + slot, true, nullptr))
        FrameSendMsg(dialog, GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)data->agentId, nullptr);
}

void OnCommanderOpen (FrameId view, void * data, void *) {
    OpenCommander(view, Value(data));
}

void OnCommanderToggle (FrameId view, void * data, void *) {
    uint32_t slot;
    if (!CommanderSlot(Value(data), &slot))
        return;
    if (const FrameId open = DialogGetFrame(view, DLG_AGENT_COMMANDER_FIRST + slot))
        FrameClose(open);
    else
        OpenCommander(view, Value(data));
}

void OnNoActionsQuery (FrameId, void *, void * result) {
    if (!result) {
        LogMsg(2, "Game view: actions query without an answer dropped");
        return;
    }
    *(uint32_t *)result = (State().flags & GM_VIEW_FLAG_NO_ACTIONS) ? 1 : 0;
}

void OnEquip (FrameId, void * data, void *) {
    const uint32_t item = Word(data, 0), agent = Word(data, 1);
    if (!data || !item || !agent || !ItemCliValidate(item)) {
        LogMsg(2, "Game view: equipping item %u on agent %u dropped", item, agent);
        return;
    }
    GmItemEquip(item, agent);
}

void OnItemMove (FrameId view, void * data, void *) {
    if (data)
        GmViewMoveItem(view, *(const GmViewMoveItemRequest *)data);
}

void OnTradeRequest (FrameId view, void * data, void *) {
    const uint32_t agent = Value(data);
    if (!AvValidate(agent)) {
        LogMsg(2, "Game view: trade request with agent %u dropped: no such agent", agent);
        return;
    }
    if (const FrameId trade = DialogGetFrame(view, DLG_TRADE)) {
        uint32_t partner = 0;
        FrameSendMsg(trade, GM_TRADE_MSG_PARTNER, nullptr, &partner);
        if (partner && partner == AvGetPlayerId(agent)) {
            FrameSendMsg(trade, GM_TRADE_MSG_VIEW, nullptr, nullptr);
            return;
        }
        FrameDestroy(trade);
        TradeCliCancel();
    }
    CharCliWorldActionItem(agent);
}

void OnUpgradeTarget (FrameId, void * data, void *) {
    if (!data)
        return;
    const uint32_t item = Word(data, 2);
    State().upgrade[0] = item;
    State().upgrade[1] = Word(data, 1);
    State().upgrade[3] = Word(data, 3);
    if (!ItemCliValidate(item)) {
        LogMsg(2, "Game view: upgrade of item %u dropped: unknown", item);
        return;
    }
    const uint32_t inventory = ItemCliGetInventoryId(item);
    if (!inventory) {
        LogMsg(2, "Game view: upgrade of item %u dropped: in no inventory", item);
        return;
    }
    ItemCliSendMsg134(inventory, item);
}

void OnPartyBattle (FrameId view, void * data, void *) {
    if (PartyCliIsLeader())
        GmViewShowDialog(view, DLG_PARTY_BATTLE, Value(data) != 0, nullptr);
}

void OnPartySearchToggle (FrameId view, void *, void *) {
    GmViewToggleDialog(view, DLG_PARTY_SEARCH, nullptr);
}

void OnPetCommanderClose (FrameId view, void * data, void *) {
    for (uint32_t code = CHILD_PET_FIRST; code <= CHILD_PET_LAST; ++code) {
        const FrameId dialog = FrameGetChild(view, code);
        uint32_t pet = 0;
        if (dialog && (FrameSendMsg(dialog, GM_PET_MSG_GET_PET, nullptr, &pet), pet == Value(data)))
            GmViewShowDialog(view, code - GM_VIEW_DIALOG_CHILD_BASE, false, nullptr);
    }
}

void OnPetCommanderOpen (FrameId view, void * data, void *) {
    const uint32_t pet = Value(data);
    CharCliPetInfo info;
    if (!CharCliPetGet(pet, &info)) {
        LogMsg(2, "Game view: agent %u is no pet", pet);
        return;
    }
    uint32_t row = DLG_PET_COMMANDER_PLAYER;
    if (info.owner != CharCliAgentGetControlled()) {
        const CharCliActiveHero * hero = CharCliHeroFindByAgent(info.owner);
        uint32_t slot;
        if (!hero || !CommanderSlot(hero->hero, &slot))
            return;
        row = DLG_PET_COMMANDER_HERO_FIRST + slot;
    }
    GmViewShowDialog(view, row, true, (void *)(uintptr_t)pet);
}

void OnPetCommanderToggle (FrameId view, void * data, void *) {
    uint32_t shown = 0;
    FrameBroadcastMsg(GM_UI_MSG_PET_IS_OPEN, data, &shown);
    if (shown)
        OnPetCommanderClose(view, data, nullptr);
    else
        OnPetCommanderOpen(view, data, nullptr);
}

//===========================================================================
// Templates
//===========================================================================
void OpenTemplates (FrameId view, uint32_t dialog, void * data) {
    const uint32_t row = GmViewTemplatesRow(dialog);
    if (!DialogGetFrame(view, row))
        GmViewShowDialog(view, row, true, data);
}

// The kind word of a templates request: 0 skills, 1 equipment; another is logged.
bool TemplatesKind (uint32_t kind) {
    if (kind <= 1)
        return true;
    LogMsg(2, "Game view: templates request of kind %u dropped", kind);
    return false;
}

// A templates dialog named by the interface (0..6).
bool TemplatesDialog (uint32_t dialog) {
    if (dialog < GM_TEMPLATES_DIALOGS)
        return true;
    LogMsg(2, "Game view: templates dialog %u dropped: no such dialog", dialog);
    return false;
}

void OnTemplatesClose (FrameId view, void * data, void *) {
    if (!TemplatesDialog(Value(data)))
        return;
    if (const FrameId dialog = DialogGetFrame(view, GmViewTemplatesRow(Value(data))))
        FrameClose(dialog);
    else
        LogMsg(2, "Game view: templates dialog %u is not open", Value(data));
}

void OnTemplatesIsOpen (FrameId view, void * data, void * result) {
    if (!result) {
        LogMsg(2, "Game view: templates query without an answer dropped");
        return;
    }
    if (TemplatesDialog(Value(data)))
        *(uint32_t *)result = DialogGetFrame(view, GmViewTemplatesRow(Value(data))) != 0;
}

void OnTemplatesLoad (FrameId view, void * data, void *) {
    if (data && !IsGameMap() && TemplatesKind(Word(data, 0)))
        OpenTemplates(view, Word(data, 0) ? GM_TEMPLATES_EQUIP_LOAD : GM_TEMPLATES_SKILL_LOAD, data);
}

void OnTemplatesManage (FrameId view, void * data, void *) {
    // Skills, equipment or none (2); the manager takes no other type.
    if (data && Word(data, 0) > GM_TEMPLATES_MANAGE_KIND) {
        LogMsg(2, "Game view: templates manager of type %u not opened", Word(data, 0));
        return;
    }
    if (DialogGetFrame(view, DLG_TEMPLATES_MANAGE)) {
        LogMsg(2, "Game view: the templates manager is open already");
        return;
    }
    GmViewShowDialog(view, DLG_TEMPLATES_MANAGE, true, data);
}

void OnTemplatesSave (FrameId view, void * data, void *) {
    if (data && TemplatesKind(Word(data, 0)))
        OpenTemplates(view, Word(data, 0) ? GM_TEMPLATES_EQUIP_SAVE : GM_TEMPLATES_SKILL_SAVE, data);
}

void OnTemplatesCode (FrameId view, void * data, void *) {
    if (!data || !TemplatesKind(Word(data, 1)))
        return;
    const uint32_t row = GmViewTemplatesRow(Word(data, 1) ? 0 : 1);
    if (DialogGetFrame(view, row))
        GmViewShowDialog(view, row, false, nullptr);
    GmViewShowDialog(view, row, true, data);
}

//===========================================================================
// The table
//===========================================================================
// Handlers that take the message id: the ranges of rows one handler serves.
uint32_t s_rangeMsg;

void OnSkillLogRow (FrameId, void * data, void *) {
    OnSkillLog(s_rangeMsg, data);
}

void OnPromotionRow (FrameId view, void * data, void *) {
    OnPromotion(view, s_rangeMsg, data);
}

void OnCompleteRow (FrameId view, void * data, void *) {
    OnComplete(view, s_rangeMsg, data);
}

struct MsgRow {
    uint32_t   msgId;
    MsgHandler handler;
};

// Ascending by id.
const MsgRow s_rows[] = {
    { ACCOUNT_UI_MSG_FEATURE, OnFeature },
    { AV_UI_MSG_VIEW_CREATED, OnViewCreated },
    { AV_UI_MSG_VIEW_DESTROYED, OnViewDestroyed },
    { AV_UI_MSG_STATUS, OnStatus },
    { CHAR_UI_MSG_DIALOGUE_LINE, OnDialogueLine },
    { AV_UI_MSG_FLOAT_TEXT, OnFloatText },
    { GM_VIEW_UI_MSG_FLOAT_TEXT_GONE, OnFloaterGone },
    { AV_UI_MSG_FLOAT_NUMBER, OnFloatNumber },
    { GM_VIEW_UI_MSG_FLOAT_NUMBER_GONE, OnFloaterGone },
    { AV_UI_MSG_FLOAT_NOTICE, OnModelText },
    { GM_VIEW_UI_MSG_FLOAT_NOTICE_GONE, OnFloaterGone },
    { UI_MSG_ANIM_REPORT, OnAnimMonitor },
    { CHAR_UI_MSG_SPEECH_BUBBLE, OnSpeechBubble },
    { GM_VIEW_UI_MSG_BUBBLE_GONE, OnBubbleGone },
    { AV_UI_MSG_LABEL_CREATED, OnLabelCreated },
    { AV_UI_MSG_LABEL_REMOVED, OnLabelRemoved },
    { AV_UI_MSG_LABEL_CHANGED, OnLabelChanged },
    { AV_UI_MSG_FLASH, OnFlash },
    { AV_UI_MSG_TARGETS, OnTargets },
    { CHAR_UI_MSG_CONTROLLED, OnControlled },
    { AV_UI_MSG_FOCUS_AGENT, OnFocusAgent },
    { AV_UI_MSG_SKILL_CANCELED, OnSkillLogRow },
    { AV_UI_MSG_SKILL_DONE, OnSkillLogRow },
    { AV_UI_MSG_SKILL_INSTANT, OnSkillLogRow },
    { AV_UI_MSG_SKILL_INTERRUPTED, OnSkillLogRow },
    { AV_UI_MSG_SKILL_STARTED, OnSkillLogRow },
    { CHAR_UI_MSG_ANNOUNCEMENT, OnServerText },
    { UI_MSG_NOTICE_LINE, OnLabel },
    { CHAR_UI_MSG_ATTRIB_UNLISTED, OnSkillContext },
    { CHAR_UI_MSG_ATTRIB_CHANGED, OnSkillContextUser },
    { CHAR_UI_MSG_POST_PRESET, OnPostPreset },
    { CHAR_UI_MSG_HERO_ACTIVATED, OnHeroActivated },
    { CHAR_UI_MSG_HERO_AI_MODE, OnHeroMode },
    { CHAR_UI_MSG_OPEN_ACCOUNT_STORAGE, OnAccountStorage },
    { CHAR_UI_MSG_OPEN_AUTO_TOURN, OnAutoTourn },
    { CHAR_UI_MSG_SHOW_FEAT, OnFeatBoard },
    { CHAR_UI_MSG_OPEN_HAIR_STYLE, OnHairStyle },
    { CHAR_UI_MSG_OPEN_MERCENARIES, OnMercenaries },
    { CHAR_UI_MSG_LEAVE_PROMPT, OnLeave },
    { CHAR_UI_MSG_PLAYER_LINK, OnPlayerLink },
    { CHAR_UI_MSG_STOPPED, OnStopped },
    { CHAR_UI_MSG_CAPTURE_OFFER, OnSkillCapture },
    { CHAR_UI_MSG_BUFF_TARGET_ADD, OnBuffAdded },
    { CHAR_UI_MSG_BUFF_TARGET_GONE, OnBuffRemoved },
    { CHAR_UI_MSG_STAT, OnStat },
    { UI_MSG_OPEN_VOTE, OnNamedNotice },
    { UI_MSG_CAMERA_VIEW, OnCameraView },
    { AV_UI_MSG_FOCUS_MARKER, OnFocusMarker },
    { UI_MSG_CAMERA_SHAKE, OnShake },
    { UI_MSG_CAMERA_SHAKE_SMOOTH, OnShakeSmooth },
    { UI_MSG_CAMERA_SHAKE_AT_AGENT, OnShakeAtAgent },
    { UI_MSG_CAMERA_SHAKE_AT_POINT, OnShakeAtPoint },
    { CINEMATIC_UI_MSG_BEGIN, OnCinematicBegins },
    { CINEMATIC_UI_MSG_END, OnCinematicEnds },
    { UI_MSG_CHAT_POST, OnChatPost },
    { UI_MSG_CHAT_SAY, OnChatSay },
    { UI_MSG_CHAT_PLAYER, OnChatPlayer },
    { UI_MSG_DIALOG_MOVING, OnDialogMoving },
    { FRIEND_UI_MSG_CHANGED, OnFriendChanged },
    { UI_MSG_PLAYER_FLAGS_CHANGED, OnKeysChanged },
    { CHAR_UI_MSG_DIED, OnDied },
    { AV_UI_MSG_RESURRECTED, OnRevived },
    { GMCHAT_UI_MSG_WHISPER, OnChatWindow },
    { UI_MSG_CREDITS_ROLL, OnCredits },
    { UI_MSG_NOTICE_TEXT, OnNoticeText },
    { GADGET_UI_MSG_TEXT, OnNever },
    { CHAR_UI_MSG_SKILL_OFFERED, OnSkillLearned },
    { CHAR_UI_MSG_SPEECH, OnSpeech },
    { UI_MSG_GAME_SELECT, OnSelect },
    { UI_MSG_GAME_SELECT_PLAYER, OnSelectPlayer },
    { CHAR_UI_MSG_DIALOG, OnMerchant },
    { ACCOUNT_UI_MSG_FLAG_SET, OnUnlock0 },
    { ACCOUNT_UI_MSG_UNLOCK, OnUnlock1 },
    { CHAR_UI_MSG_MAP_UNLOCKED, OnUnlock2 },
    { ACCOUNT_UI_MSG_SKILL_UNLOCKED, OnUnlock3 },
    { UI_MSG_DISTRICT_CHANGED, OnDistrict },
    { GUILD_UI_MSG_JOINED, OnGuildChanged },
    { GUILD_UI_MSG_LEFT, OnGuildChanged },
    { GUILD_UI_MSG_INVITE_ADDED, OnGuildInvite },
    { GUILD_UI_MSG_MEMBER_UPDATED, OnGuildMember },
    { UI_MSG_HINT, OnHint },
    { UI_MSG_HINT_DONE, OnHintDone },
    { UI_MSG_ITEM_BAG_ATTACHED, OnBagAttached },
    { UI_MSG_ITEM_BAG_LEFT, OnIconReleased },
    { UI_MSG_ITEM_BOOK_OPEN, OnBook },
    { AV_UI_MSG_ITEM_PICKED_UP, OnPickedUp },
    { UI_MSG_ITEM_REMOVED, OnItemRemoved },
    { UI_MSG_ITEM_NOTICE_FB, OnItemPrompt },
    { UI_MSG_ITEM_NOTICE_FC, OnSalvagePromptGone },
    { UI_MSG_ITEM_NOTICE_FE, OnSendMsg127 },
    { UI_MSG_ITEM_NOTICE_FF, OnSendMsg127 },
    { INV_UI_MSG_SALVAGE, OnSalvageContext },
    { UI_MSG_ITEM_NOTICE_101, OnSalvage },
    { UI_MSG_ITEM_UPDATED, OnItemIcon },
    { UI_MSG_ITEM_FILES_READY, OnItemIcon },
    { UI_MSG_ITEM_NOTICE_106, OnUpgradeValue },
    { UI_MSG_ITEM_NOTICE_107, OnUpgradeOpen },
    { UI_MSG_ITEM_NOTICE_108, OnUpgradeGone },
    { PARTY_UI_MSG_JOINED, OnPartyJoined },
    { PARTY_UI_MSG_WAITING, OnPartyWaiting },
    { PARTY_UI_MSG_NOTICE, OnPartyNotice },
    { PARTY_UI_MSG_HERO_ADDED, OnHeroAdded },
    { PARTY_UI_MSG_HERO_REMOVED, OnHeroRemoved },
    { PARTY_UI_MSG_PLAYER_ADDED, OnPlayerAdded },
    { PARTY_UI_MSG_MEMBERSHIP_LOCK, OnMembershipLock },
    { PARTY_UI_MSG_BIT8, OnObserverParties },
    { PARTY_UI_MSG_REDIRECT, OnRedirect },
    { PARTY_UI_MSG_SERVER_STATE, OnPartyServerState },
    { PARTY_UI_MSG_SEARCH_MARKED_BY, OnSearchMarked },
    { PARTY_UI_MSG_ENTER_ANSWER, OnEnterAnswer },
    { UI_MSG_PREF_FLAG_CHANGED, OnFlagChanged },
    { UI_MSG_PREF_WINDOW_CHANGED, OnWindowPref },
    { ACCOUNT_UI_MSG_PROMOTION_REMOVED, OnPromotionRow },
    { ACCOUNT_UI_MSG_PROMOTION_REMOVED + 1, OnPromotionRow },
    { ACCOUNT_UI_MSG_PROMOTION_WARNING, OnPromotionRow },
    { CHAR_UI_MSG_QUEST_ADDED, OnQuestNotice },
    { CHAR_UI_MSG_QUEST_COMPLETE, OnCompleteRow },
    { CHAR_UI_MSG_QUEST_COMPLETE + 1, OnCompleteRow },
    { CHAR_UI_MSG_QUEST_COMPLETE + 2, OnCompleteRow },
    { CHAR_UI_MSG_QUEST_COMPLETE + 3, OnCompleteRow },
    { CHAR_UI_MSG_LOCATION_REACHED, OnCompleteRow },
    { CHAR_UI_MSG_SCORE_SUMMARY, OnScoreSummary },
    { TRADE_UI_MSG_OPENED, OnTradeOpened },
    { UI_MSG_CUSTOMIZE_QUERY, OnCustomize },
    { GM_VIEW_UI_MSG_AUTO_TOURN_TOGGLE, OnAutoTournToggle },
    { GM_VIEW_UI_MSG_CHAPTER_CREDITS, OnChapterCredits },
    { AT_UI_MSG_HOVER_AGENT, OnHoverForced },
    { ATN_UI_MSG_SHOW_DETAILS, OnAutoTournShow },
    { GM_UI_MSG_DECK_BUILDER_TOGGLE, OnDeckBuilderToggle },
    { INV_UI_MSG_DYE, OnDye },
    { GMCHAT_UI_MSG_EXAMINE, OnExamineTarget },
    { GMCHAT_UI_MSG_EXAMINE_TOGGLE, OnExamineMode },
    { GM_VIEW_UI_MSG_OPEN_HAIR_STYLE, OnHairStyle },
    { GMCHAT_UI_MSG_HELP, OnHelpGuide },
    { GM_UI_MSG_HERO_COMMANDER_CLOSE, OnCommanderClose },
    { GM_UI_MSG_HERO_COMMANDER_OPEN, OnCommanderOpen },
    { GM_VIEW_UI_MSG_HERO_COMMANDER_TOGGLE, OnCommanderToggle },
    { GM_VIEW_UI_MSG_HERO_CALLOUT_QUERY, OnNoActionsQuery },
    { GM_VIEW_UI_MSG_EQUIP, OnEquip },
    { INV_UI_MSG_MOVE, OnItemMove },
    { GM_UI_MSG_TRADE_REQUEST, OnTradeRequest },
    { INV_UI_MSG_UPGRADE, OnUpgradeTarget },
    { PT_UI_MSG_BATTLE_GUIDE, OnPartyBattle },
    { PT_UI_MSG_TOGGLE_SEARCH, OnPartySearchToggle },
    { GM_UI_MSG_PET_COMMANDER_CLOSE, OnPetCommanderClose },
    { GM_UI_MSG_PET_COMMANDER_OPEN, OnPetCommanderOpen },
    { GM_VIEW_UI_MSG_PET_COMMANDER_TOGGLE, OnPetCommanderToggle },
    { TEMPLATES_UI_MSG_CLOSE, OnTemplatesClose },
    { TEMPLATES_UI_MSG_IS_OPEN, OnTemplatesIsOpen },
    { TEMPLATES_UI_MSG_LOAD, OnTemplatesLoad },
    { TEMPLATES_UI_MSG_MANAGE, OnTemplatesManage },
    { TEMPLATES_UI_MSG_SAVE, OnTemplatesSave },
    { TEMPLATES_UI_MSG_CODE, OnTemplatesCode },
};
const unsigned ROWS = sizeof(s_rows) / sizeof(s_rows[0]);

const MsgRow * FindRow (uint32_t msgId) {
    unsigned low = 0, high = ROWS;
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        if (s_rows[mid].msgId < msgId)
            low = mid + 1;
        else
            high = mid;
    }
    return low < ROWS && s_rows[low].msgId == msgId ? &s_rows[low] : nullptr;
}

// Messages taken only in some states (see GmViewSubscribe).
bool IsConditional (uint32_t msgId) {
    return msgId == PARTY_UI_MSG_JOINED || msgId == PARTY_UI_MSG_BIT8 || msgId == CHAR_UI_MSG_SPEECH_BUBBLE
        || (msgId >= AV_UI_MSG_SKILL_CANCELED && msgId <= AV_UI_MSG_SKILL_STARTED);
}

} // namespace

void GmViewSubscribe (FrameId view) {
    for (const MsgRow & row : s_rows)
        if (!IsConditional(row.msgId))
            FrameSubscribeMsg(view, row.msgId);
    FrameSubscribeMsg(view, GmViewIsObserving() ? PARTY_UI_MSG_BIT8 : PARTY_UI_MSG_JOINED);
    if (!CinematicIsRunning())
        FrameSubscribeMsg(view, CHAR_UI_MSG_SPEECH_BUBBLE);
}

void GmViewSetSkillEventLog (FrameId view, bool on) {
    for (uint32_t msg = AV_UI_MSG_SKILL_CANCELED; msg <= AV_UI_MSG_SKILL_STARTED; ++msg) {
        if (on)
            FrameSubscribeMsg(view, msg);
        else
            FrameUnsubscribeMsg(view, msg);
    }
}

#if defined(VD_TEST_BUILD)
unsigned GmViewGetHandledMsgsForTests (const uint32_t ** msgIds) {
    static uint32_t s_ids[ROWS];
    for (unsigned i = 0; i < ROWS; ++i)
        s_ids[i] = s_rows[i].msgId;
    *msgIds = s_ids;
    return ROWS;
}
#endif

void GmViewApplyNameMasks () {
    const uint32_t flags = GmViewGetState().flags;
    const bool game = MissionCliGetMap() == MISSION_CLI_MAP_GAME;
    uint32_t mask = 0;
    if (flags & GM_VIEW_FLAG_SHOW_OTHER_NAMES)
        mask |= game ? NAMES_OTHER_GAME : NAMES_OTHER;
    if (flags & GM_VIEW_FLAG_SHOW_NAMES)
        mask |= !game ? NAMES_ELSEWHERE : GmViewIsObserving() ? NAMES_GAME_OBSERVER : NAMES_GAME;
    AvSetNameMask(mask);
}

bool GmViewOnUiMsg (FrameId view, uint32_t msgId, void * data, void * result) {
    const MsgRow * row = FindRow(msgId);
    if (!row)
        return false;
    s_rangeMsg = msgId;
    row->handler(view, data, result);
    return true;
}
