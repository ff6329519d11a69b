// The game view's messages of heroes, pets and skills: the heroes' reminders and
// behaviours, the hero and pet commander windows, the skill lists' attribute groups, the
// skill offers and captures, the deck builder, and the hair style and mercenary windows.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/comm/commcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/game/gmagentcommander.h"
#include "vd/ui/game/gmherocmd.h"
#include "vd/ui/game/gmpetcommander.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmsklistctx.h"
#include "vd/ui/game/gmviewmsglocal.h"

namespace {

// The codes of the pet commander windows, both ends included: 55 - 48 + 1 = 8 windows.
// OnPetCommanderClose walks this range, so it must cover the rows that OnPetCommanderOpen can
// choose.
const uint32_t CHILD_PET_FIRST        = 48;
const uint32_t CHILD_PET_LAST         = 55;
const uint32_t CHILD_SKILL_CAPTURE    = 61;
const uint32_t MAP_NO_ATTRIB_PROMPT   = 212;
const uint32_t STAT_ATTRIB_PROMPT     = 9;
// Hero modes and their texts.
const uint32_t HERO_MODES             = 3;
// Indexed by the hero's aiMode, in the order of its values; HERO_MODES bounds both the table and
// the check in OnHeroMode.
const TextId   TEXT_HERO_MODES[HERO_MODES] = { 56359, 56360, 56361 };
const TextId   TEXT_AGENT_SAYS        = 1643;

// The commander slot of a hero; false (logged) when the hero has no commander.
bool CommanderSlot (uint32_t hero, uint32_t * slot) {
    const GmHeroCommander * commander = GmHeroCommanderFind(hero);
    // The limit keeps DLG_AGENT_COMMANDER_FIRST + slot within the commander rows. On failure the
    // caller's slot is left unwritten, so it must not be used unless the result is true.
    if (!commander || commander->slot >= DLG_AGENT_COMMANDERS) {
        LogMsg(2, "Game view: hero %u has no commander window", hero);
        return false;
    }
    *slot = commander->slot;
    return true;
}

void OnHeroActivated (FrameId, uint32_t, void * data, void *) {
    const CharCliActiveHero * hero = (const CharCliActiveHero *)data;
    if (!hero)
        return;
    GmViewRemindAttributePoints(hero->hero, hero->agent);
    GmViewNoticeTutorialHero(hero->hero);
}

// Posts the new behaviour to the system channel as something the hero says: the agent's name and
// the text of the mode are put into one text as its two coded parameters. A hero agent without a
// name gives no line.
void OnHeroMode (FrameId, uint32_t, void * data, void *) {
    const CharCliActiveHero * hero = (const CharCliActiveHero *)data;
    if (!hero)
        return;
    // Checked before the mode is used as an index: 0 to 2 have a text, 3 and above are dropped.
    if (hero->aiMode >= HERO_MODES) {
        LogMsg(2, "Game view: behaviour %u of hero agent %u dropped: out of range", hero->aiMode, hero->agent);
        return;
    }
    const wchar_t * name = CharCliAgentGetName(hero->agent);
    if (!name)
        return;
    CommCliPostText(GM_VIEW_CHANNEL_SYSTEM, TextEncode(TEXT_AGENT_SAYS, TEXT_PARAM_CODED_FIRST, name,
        TEXT_PARAM_CODED_FIRST + 1, TextFromId(TEXT_HERO_MODES[hero->aiMode]), 0));
}

void OnCommanderClose (FrameId view, uint32_t, void * data, void *) {
    uint32_t slot;
    if (CommanderSlot(GmViewMsgValue(data), &slot))
        GmViewShowDialog(view, DLG_AGENT_COMMANDER_FIRST + slot, false, nullptr);
}

// Shared by the open and toggle messages. The window is found by the hero's slot but works on the
// hero's agent, which is sent to it after it opens.
void OpenCommander (FrameId view, uint32_t hero) {
    uint32_t slot;
    if (!CommanderSlot(hero, &slot))
        return;
    const CharCliHeroData * data = CharCliHeroFind(hero);
    // Tested before the dialog is opened, so that a window without an agent does not appear.
    if (!data || !data->agentId) {
        LogMsg(2, "Game view: hero %u has no agent for its commander window", hero);
        return;
    }
    if (const FrameId dialog = GmViewShowDialog(view, DLG_AGENT_COMMANDER_FIRST + slot, true, nullptr))
        FrameSendMsg(dialog, GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)data->agentId, nullptr);
}

void OnCommanderOpen (FrameId view, uint32_t, void * data, void *) {
    OpenCommander(view, GmViewMsgValue(data));
}

// An existing frame for the hero's row means open, and it is closed; otherwise OpenCommander looks
// up the slot again and makes its own checks on the agent.
void OnCommanderToggle (FrameId view, uint32_t, void * data, void *) {
    uint32_t slot;
    if (!CommanderSlot(GmViewMsgValue(data), &slot))
        return;
    if (const FrameId open = DialogGetFrame(view, DLG_AGENT_COMMANDER_FIRST + slot))
        FrameClose(open);
    else
        OpenCommander(view, GmViewMsgValue(data));
}

// The sender asks through the result pointer, which must point to a uint32_t; it gets 1 while
// actions are off and 0 otherwise.
void OnNoActionsQuery (FrameId, uint32_t, void *, void * result) {
    if (!result) {
        LogMsg(2, "Game view: actions query without an answer dropped");
        return;
    }
    *(uint32_t *)result = (GmViewGetState().flags & GM_VIEW_FLAG_NO_ACTIONS) ? 1 : 0;
}

// Windows are not indexed by pet, so each one in the range is asked which pet it shows, and a
// match is closed. The loop goes on after a match and would close a second window of the same pet.
void OnPetCommanderClose (FrameId view, uint32_t, void * data, void *) {
    for (uint32_t code = CHILD_PET_FIRST; code <= CHILD_PET_LAST; ++code) {
        const FrameId dialog = FrameGetChild(view, code);
        uint32_t pet = 0;
        // The comma operator sends the question first and then compares the answer. The pet is
        // reset to 0 for each window, so one that gives no answer is not judged by its
        // predecessor's.
        if (dialog && (FrameSendMsg(dialog, GM_PET_MSG_GET_PET, nullptr, &pet), pet == GmViewMsgValue(data)))
            GmViewShowDialog(view, code - GM_VIEW_DIALOG_CHILD_BASE, false, nullptr);
    }
}

// The owner decides the window. A pet of the controlled agent gets the player's row; a pet of a
// hero gets the row of the hero's commander slot, so slot 2 opens DLG_PET_COMMANDER_HERO_FIRST +
// 2. For another owner nothing opens.
void OnPetCommanderOpen (FrameId view, uint32_t, void * data, void *) {
    const uint32_t pet = GmViewMsgValue(data);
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

// Asks by broadcast whether a window already shows this pet. With no window to answer, shown keeps
// its 0 and the pet's window is opened.
void OnPetCommanderToggle (FrameId view, uint32_t msgId, void * data, void *) {
    uint32_t shown = 0;
    FrameBroadcastMsg(GM_UI_MSG_PET_IS_OPEN, data, &shown);
    if (shown)
        OnPetCommanderClose(view, msgId, data, nullptr);
    else
        OnPetCommanderOpen(view, msgId, data, nullptr);
}

// {agent, attribute}: an attribute left the agent's list; the skill lists' attribute
// group follows its rank.
void OnSkillContext (FrameId, uint32_t, void * data, void *) {
    if (data)
        SkillListContextSyncAttrib(GmViewMsgWord(data, 0), GmViewMsgWord(data, 1));
}

// {agent, attribute entry}: an attribute of the agent changed.
void OnSkillContextUser (FrameId, uint32_t, void * data, void *) {
    const CharCliAttribChanged * msg = (const CharCliAttribChanged *)data;
    if (msg && msg->entry)
        SkillListContextSyncAttrib(msg->agent, msg->entry->attrib);
}

// Follows the same order as OnSpeech in the chat family: close the older NPC dialogs, show the new
// one, then store its agent, which is the second word of the record.
void OnSkillLearned (FrameId view, uint32_t, void * data, void *) {
    if (!data)
        return;
    GmViewCloseNpcDialogs(view);
    GmViewShowDialog(view, DLG_SKILL_PLACE, true, data);
    GmViewGetState().npcDialogAgent = GmViewMsgWord(data, 1);
}

// An earlier offer's window is destroyed first, so the new offer does not meet one filled with old
// data.
void OnSkillCapture (FrameId view, uint32_t, void * data, void *) {
    GmViewMsgDestroyChild(view, CHILD_SKILL_CAPTURE);
    GmViewShowDialog(view, DLG_SKILL_CAPTURE, true, data);
}

// The message names the stat that changed and the value is read separately. The deck builder opens
// when stat 9 has changed and now stands at exactly 2; a change to 1 or 3, or of another stat
// while stat 9 is 2, does nothing. Quiet maps and map 212 are left out.
void OnStat (FrameId view, uint32_t, void * data, void *) {
    if (GmViewMsgValue(data) == STAT_ATTRIB_PROMPT && CharCliStatGet(STAT_ATTRIB_PROMPT) == 2
        && !(GmViewMsgMapFlags() & GM_VIEW_MAP_FLAG_QUIET)
        && MissionCliGetMapId() != MAP_NO_ATTRIB_PROMPT)
        GmViewShowDialog(view, DLG_DECK_BUILDER, true, nullptr);
}

void OnDeckBuilderToggle (FrameId view, uint32_t, void * data, void *) {
    GmViewToggleDialog(view, DLG_DECK_BUILDER, data);
}

void OnHairStyle (FrameId view, uint32_t, void *, void *) {
    GmViewShowDialog(view, DLG_HAIR_STYLE, true, nullptr);
}

void OnMercenaries (FrameId view, uint32_t, void *, void *) {
    GmViewShowDialog(view, DLG_MERCENARY_ROSTER, true, nullptr);
}

// Two message ids lead to OnHairStyle, so the window opens the same way from either source.
const GmViewMsgRow s_rows[] = {
    { CHAR_UI_MSG_HERO_ACTIVATED, OnHeroActivated },
    { CHAR_UI_MSG_HERO_AI_MODE, OnHeroMode },
    { GM_UI_MSG_HERO_COMMANDER_CLOSE, OnCommanderClose },
    { GM_UI_MSG_HERO_COMMANDER_OPEN, OnCommanderOpen },
    { GM_VIEW_UI_MSG_HERO_COMMANDER_TOGGLE, OnCommanderToggle },
    { GM_VIEW_UI_MSG_HERO_CALLOUT_QUERY, OnNoActionsQuery },
    { GM_UI_MSG_PET_COMMANDER_CLOSE, OnPetCommanderClose },
    { GM_UI_MSG_PET_COMMANDER_OPEN, OnPetCommanderOpen },
    { GM_VIEW_UI_MSG_PET_COMMANDER_TOGGLE, OnPetCommanderToggle },
    { CHAR_UI_MSG_ATTRIB_UNLISTED, OnSkillContext },
    { CHAR_UI_MSG_ATTRIB_CHANGED, OnSkillContextUser },
    { CHAR_UI_MSG_SKILL_OFFERED, OnSkillLearned },
    { CHAR_UI_MSG_CAPTURE_OFFER, OnSkillCapture },
    { CHAR_UI_MSG_STAT, OnStat },
    { GM_UI_MSG_DECK_BUILDER_TOGGLE, OnDeckBuilderToggle },
    { CHAR_UI_MSG_OPEN_HAIR_STYLE, OnHairStyle },
    { GM_VIEW_UI_MSG_OPEN_HAIR_STYLE, OnHairStyle },
    { CHAR_UI_MSG_OPEN_MERCENARIES, OnMercenaries },
};

} // namespace

const GmViewMsgFamily GM_VIEW_FAMILY_HERO = { s_rows, ARRSIZE(s_rows) };
