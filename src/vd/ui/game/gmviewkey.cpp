// The game view's key commands: which it registers, the order a key-down passes through
// the developer keys, the free camera, cinematics, the start menu, the world map and
// walking before the command table, and what key-ups undo.
#include "base/rtl/err.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/chat/chat.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/compass/compass.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/controls/gmweaponbar.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/gmherocmd.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/game/inventory/inv.h"
#include "vd/ui/uimsg.h"

namespace {

// Registered unless observing; walking's follow them.
const uint32_t s_playingKeys[] = {
    175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205, 134, 143, 138, 139, 194, 253, 142, 202, 203, 184, 301,
};
// Registered always.
const uint32_t s_alwaysKeys[] = {
    128, 176, 206, 207, 133, 140, 185, 186, 228, 194, 191, 189, 182, 302, 303, 209, 210, 211, 212, 213, 144, 208,
    218, 136, 190, 161, 137, 148, 304, 150, 151, 152, 153, 154, 155, 156, 157, 198, 199, 200, 201, 147, 188, 195,
    149, 227, 158, 196, 197, 159, 160, 300, 305, 306, 214, 215, 216, 217, 258, 259, 260, 261, 219, 220, 221, 222,
    294, 295, 296, 297, 223, 224, 225, 226, 254, 255, 256, 257,
};
// Keys are registered with any modifiers allowed because the modifiers carry meaning here:
// GM_KEY_MOD_REVERSE turns cycling around and GM_KEY_MOD_REPLY changes the chat key.
const uint32_t KEY_FLAGS = FRAME_KEY_ANY_MODIFIERS;

// Target masks: foes (M, by map kind) and allies (N), and the nearest item or NPC.
const uint32_t MASK_FOES_GAME          = 0x2008;
const uint32_t MASK_FOES               = 0x2000001;
const uint32_t MASK_ALLIES             = 0x1000600;
const uint32_t MASK_NEAREST_GAME       = 0xA000093;
const uint32_t MASK_NEAREST_OBSERVER   = 0x8000093;
const uint32_t MASK_NEAREST            = 0xA0;

// Flag preferences of the held name keys.
const unsigned PREF_SHOW_NAMES         = 89;
const unsigned PREF_SHOW_OTHER_NAMES   = 90;

// This holds the dead bit, so a character counts as alive when the masked flags are zero.
const uint32_t ALIVE_MASK              = AV_CHAR_STATUS_DEAD;

bool InGameMap () {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

// The mask is chosen on each call, so the foe keys follow the current map kind without being
// registered again.
uint32_t FoeMask () {
    return InGameMap() ? MASK_FOES_GAME : MASK_FOES;
}

// The order matters: a zero or invalid id is turned away before its character flags are read.
bool IsAlive (uint32_t agent) {
    return agent && AvValidate(agent) && !(AvGetCharFlags(agent) & ALIVE_MASK);
}

// The flags word is shared with the rest of the view, so only the given bits change. Callers that
// alter a name flag must call GmViewApplyNameMasks afterwards.
void SetViewFlag (uint32_t flag, bool on) {
    uint32_t & flags = GmViewGetState().flags;
    flags = on ? flags | flag : flags & ~flag;
}

// A child that does not exist is skipped silently. The value travels inside the pointer argument,
// so a plain index can be sent without any storage.
void SendToChild (FrameId view, uint32_t code, uint32_t msg, uintptr_t value) {
    if (const FrameId child = FrameGetChild(view, code))
        FrameSendMsg(child, msg, (void *)value, nullptr);
}

// Selecting by key passes FLAG_NO_INTERACT. The request lives on the stack, so its address is good
// only until the broadcast returns.
void Select (uint32_t msg, uint32_t id) {
    UiMsgGameSelect request = { UiMsgGameSelect::FLAG_NO_INTERACT, id };
    FrameBroadcastMsg(msg, &request, nullptr);
}

// A party entry: a player by player id, anything else by agent.
void SelectMember (const PartyMember & member) {
    if (member.kind == PARTY_MEMBER_PLAYER)
        Select(UI_MSG_GAME_SELECT_PLAYER, member.id);
    else if (member.id)
        Select(UI_MSG_GAME_SELECT, member.id);
}

// Positions count from 0, and a position with no member selects nothing.
void SelectPartyPosition (FrameId, uint32_t position) {
    if (const PartyMember * member = PartyCliPartyGetMember(PartyCliGetPartyId(), position))
        SelectMember(*member);
}

// The sum covers every kind of entry that SelectPartyStep walks through, and gives it the
// exclusive upper bound for positions.
unsigned PartySize (uint32_t party) {
    return PartyCliPartyGetPlayerCount(party) + PartyCliPartyGetHeroCount(party) + PartyCliPartyGetHenchmanCount(party)
        + PartyCliPartyGetTeamAgentCount(party);
}

// The agent a party entry stands for: a player entry for that player's character.
uint32_t MemberAgent (const PartyMember & member) {
    return member.kind == PARTY_MEMBER_PLAYER ? CharCliPlayerGetAgent(member.id) : member.id;
}

// Moves the selection one party entry on or back, wrapping at both ends. It finds the entry
// holding the current focus, then steps away from it until an entry can be selected.
void SelectPartyStep (bool forward) {
    const uint32_t party = PartyCliGetPartyId();
    const unsigned size = PartySize(party);
    if (!size)
        return;
    // A living character steps from its current target. Otherwise the step starts from the
    // controlled agent, or from the view's focus agent when nothing is controlled.
    const uint32_t controlled = CharCliAgentGetControlled();
    const bool alive = IsAlive(controlled);
    uint32_t focus = controlled ? controlled : AvGetFocusAgent();
    if (alive)
        focus = AvGetTarget();
    // The value size means the focus is not in the party. It is one past the last position, so the
    // first step forward lands on 0 and the first step back on size - 1.
    unsigned start = size;
    for (unsigned i = 0; i < size; ++i)
        if (const PartyMember * member = PartyCliPartyGetMember(party, i))
            if (focus && MemberAgent(*member) == focus) {
                start = i;
                break;
            }
    unsigned at = start;
    for (;;) {
        // With four entries and the focus at 3, forward goes to 0, and back from 0 goes to 3.
        if (forward)
            at = at + 1 >= size ? 0 : at + 1;
        else
            at = at == 0 || at > size ? size - 1 : at - 1;
        const PartyMember * member = PartyCliPartyGetMember(party, at);
        // Without a living character the first step is final, and its entry is taken without
        // checking its agent. With one, coming back to the start means no other entry was valid,
        // so the start is selected again, which also ends the loop.
        if (!alive || at == start) {
            if (member)
                SelectMember(*member);
            return;
        }
        // Entries whose agent is not valid are passed over. With four entries, the focus at 1 and
        // entry 2 invalid, forward selects 3.
        if (member && AvValidate(MemberAgent(*member))) {
            SelectMember(*member);
            return;
        }
        // With the focus outside the party, a whole round without a valid entry ends it.
        if (start == size && at == (forward ? size - 1 : 0))
            return;
    }
}

// The hero is matched by the commander's rosterIndex, not by its slot. When the enumeration runs
// out, commander is null and the key does nothing.
void UseHeroSkill (uint32_t hero, unsigned slot) {
    unsigned cursor = 0;
    const GmHeroCommander * commander;
    while ((commander = GmHeroCommanderEnum(&cursor)) && commander->rosterIndex != hero) {}
    if (!commander || commander->hero == GM_CONTEXT_NO_HERO)
        return;
    const CharCliHeroData * data = CharCliHeroFind(commander->hero);
    if (!data || !data->agentId)
        return;
    const uint32_t agent = data->agentId;
    // The skill stays 0 if the slot lookup writes nothing, and 0 is treated as an empty slot.
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSlot(agent, slot, &skill, &copy);
    if (!skill)
        return;
    // While the hold-actions key is down the skill is called out instead of used. This is tested
    // before the map kind, so a callout also works outside a game map, where using the skill is
    // refused.
    if (GmViewGetState().flags & GM_VIEW_FLAG_NO_ACTIONS)
        CharCliSkillBarCallout(agent, slot);
    else if (!InGameMap())
        return;
    else if (CharCliSkillBarIsHotKeyActive(agent, slot))
        CharCliSkillBarUseActive(agent, slot);
    else
        CharCliSkillBarUseOnTarget(agent, slot, AvGetTarget());
}

// The hero agent of a commander slot, 0 when the slot is free.
uint32_t CommanderAgent (uint32_t slot) {
    const GmHeroCommander * commander = GmHeroCommanderGetBySlot(slot);
    if (!commander || commander->hero == GM_CONTEXT_NO_HERO)
        return 0;
    // A commander may name a hero that has no data; that gives 0 as well, which TogglePetOf
    // ignores.
    const CharCliHeroData * data = CharCliHeroFind(commander->hero);
    return data ? data->agentId : 0;
}

// The hero id itself is packed into the message pointer, so a receiver must read it as a number
// and not dereference it.
void ToggleCommander (FrameId, uint32_t slot) {
    if (const GmHeroCommander * commander = GmHeroCommanderGetBySlot(slot))
        FrameBroadcastMsg(GM_VIEW_UI_MSG_HERO_COMMANDER_TOGGLE, (void *)(uintptr_t)commander->hero, nullptr);
}

void TogglePetOf (uint32_t owner) {
    // CommanderAgent returns 0 for a free slot. Without this test, that 0 could match a pet whose
    // owner is recorded as 0.
    if (!owner)
        return;
    unsigned cursor = 0;
    while (const uint32_t pet = CharCliPetEnum(&cursor)) {
        CharCliPetInfo info;
        // The first pet with this owner is toggled and the search stops, so one key press sends at
        // most one message.
        if (CharCliPetGet(pet, &info) && info.owner == owner) {
            FrameBroadcastMsg(GM_VIEW_UI_MSG_PET_COMMANDER_TOGGLE, (void *)(uintptr_t)pet, nullptr);
            return;
        }
    }
}

// Works as a toggle: it asks whether the dialog is open, closes it if so, and otherwise sends the
// open request that fits the dialog.
void OpenTemplates (uint32_t dialog) {
    ASSERT(dialog >= GM_TEMPLATES_EQUIP_LOAD && dialog < GM_TEMPLATES_DIALOGS);
    // Receivers answer through this variable, so it must start at 0: if nobody replies, the dialog
    // counts as closed.
    uint32_t open = 0;
    FrameBroadcastMsg(TEMPLATES_UI_MSG_IS_OPEN, (void *)(uintptr_t)dialog, &open);
    if (open) {
        FrameBroadcastMsg(TEMPLATES_UI_MSG_CLOSE, (void *)(uintptr_t)dialog, nullptr);
        return;
    }
    const uint32_t controlled = CharCliAgentGetControlled();
    switch (dialog) {
        case GM_TEMPLATES_EQUIP_LOAD:
        case GM_TEMPLATES_SKILL_LOAD: {
            // The first field tells the two load dialogs apart: 1 for equipment, 0 for skills. The
            // save request uses the same values.
            GmTemplatesOpen open = { dialog == GM_TEMPLATES_EQUIP_LOAD ? 1u : 0u, controlled };
            FrameBroadcastMsg(TEMPLATES_UI_MSG_LOAD, &open, nullptr);
            break;
        }
        case GM_TEMPLATES_MANAGE: {
            GmTemplatesOpen open = { GM_TEMPLATES_MANAGE_KIND, 0 };
            FrameBroadcastMsg(TEMPLATES_UI_MSG_MANAGE, &open, nullptr);
            break;
        }
        default: {
            // The whole record: without an agent the dialog reads the (empty) data words.
            TemplatesSaveRequest open = {};
            open.open = { dialog == GM_TEMPLATES_EQUIP_SAVE ? 1u : 0u, controlled };
            FrameBroadcastMsg(TEMPLATES_UI_MSG_SAVE, &open, nullptr);
            break;
        }
    }
}

// 300: keep a manual foe target moving on; else take the automatic one if it is a foe;
// else the nearest.
void TargetFoe () {
    // A manual target that is not a foe does not end the choice: the automatic target is tried
    // next, then the nearest foe.
    const uint32_t mask = FoeMask();
    const uint32_t manual = AvGetManualTarget();
    const uint32_t automatic = AvGetAutoTarget();
    if (manual && AvMatch(manual, mask))
        AvTargetNext(mask);
    else if (automatic && AvMatch(automatic, mask))
        AvSetTarget(automatic);
    else
        AvTargetNearest(mask);
}

void Cycle (uint32_t mask, bool forward) {
    if (forward)
        AvTargetNext(mask);
    else
        AvTargetPrevious(mask);
}

void Chat (FrameId view, uint32_t modifiers) {
    const FrameId chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT);
    if (!chat)
        return;
    // Without the reply modifier the key starts typing and moves the focus to the chat. With it,
    // the key starts a whisper to the targeted player instead.
    if (!(modifiers & GM_KEY_MOD_REPLY)) {
        FrameSendMsg(chat, GMCHAT_MSG_TYPE, nullptr, nullptr);
        FrameSendMsg(chat, GMCHAT_MSG_FOCUS, nullptr, nullptr);
        return;
    }
    const uint32_t target = AvGetTarget();
    // The target must exist, still be valid and be a player; otherwise the key does nothing and
    // does not fall back to plain typing.
    if (!target || !AvValidate(target) || !AvIsPlayer(target))
        return;
    if (const wchar_t * name = CharCliAgentGetName(target))
        FrameSendMsg(chat, GMCHAT_MSG_WHISPER, (void *)name, nullptr);
}

void ChatReply (FrameId view) {
    const FrameId chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT);
    if (!chat)
        return;
    // Typing is started before the whisper name is given. The name comes from the chat's recent
    // names, so this key does not depend on a target.
    FrameSendMsg(chat, GMCHAT_MSG_TYPE, nullptr, nullptr);
    FrameSendMsg(chat, GMCHAT_MSG_WHISPER, (void *)ChatEditGetRecentName(), nullptr);
}

// Only a living controlled character sends message 46. The position report, the end of walking and
// the compass message happen in either case.
void Cancel (FrameId view) {
    if (IsAlive(CharCliAgentGetControlled()))
        CharCliSendMsg46();
    CharCliReportPosition();
    GmWalkStop();
    // This is the same compass message that the compass command keys send, with AI_COMMAND_FLAGS
    // in place of their index from 0 to 7.
    SendToChild(view, GM_VIEW_CHILD_COMPASS, COMPASS_MSG_KEY, AI_COMMAND_FLAGS);
}

void OpenBag (FrameId view, uint32_t bag) {
    // With the inventory already up the bag key leaves it as it is, and no bag is opened in it.
    if (DialogGetFrame(view, DLG_INVENTORY))
        return;
    // The map id is checked against MISSIONS first, so the map kind is asked for only when the id
    // is in range.
    if (MissionCliGetMapId() < MISSIONS && MissionCliMapIsKind5())
        return;
    // The bag message needs the inventory frame, so the dialog is shown first; if no frame comes
    // back, nothing is sent.
    if (const FrameId inventory = GmViewShowDialog(view, DLG_INVENTORY, true, nullptr))
        FrameSendMsg(inventory, INV_MSG_OPEN_BAG, (void *)(uintptr_t)bag, nullptr);
}

//===========================================================================
// Runs of commands that differ only by an index
//===========================================================================
void SelectWeaponSet (FrameId view, uint32_t set) {
    SendToChild(view, GM_VIEW_CHILD_WEAPON_BAR, GM_WEAPON_BAR_MSG_SELECT, set);
}

void UseSkill (FrameId, uint32_t hotkey) {
    if (const uint32_t agent = CharCliAgentGetControlled())
        GmSkUseHotkey(agent, hotkey);
}

// The equipment templates are a PvP character's only.
void ToggleTemplates (FrameId, uint32_t dialog) {
    // The skill template dialogs and the manage dialog are open to every character, so only the
    // two equipment dialogs are tested.
    const bool pvpOnly = dialog == GM_TEMPLATES_EQUIP_LOAD || dialog == GM_TEMPLATES_EQUIP_SAVE;
    if (!pvpOnly || CharCliIsPvpCharacter())
        OpenTemplates(dialog);
}

void CompassCommand (FrameId view, uint32_t command) {
    SendToChild(view, GM_VIEW_CHILD_COMPASS, COMPASS_MSG_KEY, command);
}

void TogglePetOfCommander (FrameId, uint32_t slot) {
    TogglePetOf(CommanderAgent(slot));
}

// index: the hero's commander place times GM_KEY_SKILLS plus the hot key.
void UseHeroSkillKey (FrameId, uint32_t index) {
    // For example, index 2 * GM_KEY_SKILLS + 1 gives hero 2 and hot key 1, both counted from 0.
    UseHeroSkill(index / GM_KEY_SKILLS, index % GM_KEY_SKILLS);
}

// A key of a run stands for index base + (key - first).
struct KeyRun {
    uint32_t first;
    uint32_t count;
    // The base lets one range of indexes continue over two separate blocks of key codes, as the
    // ninth party member does with base 8.
    uint32_t base;
    // Every action takes the view, even those that ignore it, so that they share one signature.
    void  (* act) (FrameId view, uint32_t index);
};

// The first matching run wins, so the key ranges must not overlap. The hero skill runs must cover
// the same codes as the loops in GmViewRegisterKeys: heroes 0 to 2 in the first block and 3 to 6
// in the second.
const KeyRun s_runs[] = {
    { GM_KEY_WEAPON_SET_FIRST,        GM_KEY_WEAPON_SETS, 0,                       SelectWeaponSet },
    { GM_KEY_PARTY_MEMBER_FIRST,      8,                  0,                       SelectPartyPosition },
    { GM_KEY_PARTY_MEMBER_NINTH,      4,                  8,                       SelectPartyPosition },
    { GM_KEY_SKILL_FIRST,             GM_KEY_SKILLS,      0,                       UseSkill },
    { GM_KEY_BAG_FIRST,               4,                  0,                       OpenBag },
    { GM_KEY_TEMPLATES_FIRST,         5,                  GM_TEMPLATES_EQUIP_LOAD, ToggleTemplates },
    { GM_KEY_COMPASS_FIRST,           4,                  0,                       CompassCommand },
    { GM_KEY_COMPASS_FIFTH,           4,                  4,                       CompassCommand },
    { GM_KEY_HERO_COMMANDER_FIRST,    3,                  0,                       ToggleCommander },
    { GM_KEY_HERO_COMMANDER_FOURTH,   4,                  3,                       ToggleCommander },
    { GM_KEY_PET_HERO_FIRST,          3,                  0,                       TogglePetOfCommander },
    { GM_KEY_PET_HERO_FOURTH,         4,                  3,                       TogglePetOfCommander },
    { GM_KEY_HERO_SKILL_FIRST,        3 * GM_KEY_SKILLS,  0,                       UseHeroSkillKey },
    { GM_KEY_HERO_SKILL_FOURTH,       4 * GM_KEY_SKILLS,  3 * GM_KEY_SKILLS,       UseHeroSkillKey },
};

// True means that the key belongs to a run, not that its action had any effect. A skill key with
// no controlled agent is still used up here.
bool RunKey (FrameId view, uint32_t key) {
    for (const KeyRun & run : s_runs)
        if (key >= run.first && key < run.first + run.count) {
            // For example, GM_KEY_PARTY_MEMBER_NINTH + 2 gives 8 + 2, so party position 10 is
            // selected.
            run.act(view, run.base + key - run.first);
            return true;
        }
    return false;
}

//===========================================================================
// The single commands, by family
//===========================================================================
// Targeting, and acting on the target.
bool TargetKey (FrameId view, uint32_t key, bool reverse) {
    // Each case returns true even when it finds nothing to target, which keeps Dispatch from
    // offering the key to the later families.
    switch (key) {
        case GM_KEY_INTERACT:
            GmViewSelect(AvGetTarget(), false, 0);
            return true;
        case GM_KEY_FOLLOW:
            GmViewSelect(AvGetTarget(), true, 0);
            return true;
        case GM_KEY_TARGET_NEAREST_FOE:
            AvTargetNearest(FoeMask());
            return true;
        // The reverse modifier swaps the direction, so next with the modifier acts as previous,
        // and previous as next. The ally and party steps follow the same rule.
        case GM_KEY_TARGET_NEXT_FOE:
            Cycle(FoeMask(), !reverse);
            return true;
        case GM_KEY_TARGET_PREV_FOE:
            Cycle(FoeMask(), reverse);
            return true;
        case GM_KEY_TARGET_FOE:
            TargetFoe();
            return true;
        case GM_KEY_TARGET_RIGHT:
            AvTargetRight(FoeMask());
            return true;
        case GM_KEY_TARGET_LEFT:
            AvTargetLeft(FoeMask());
            return true;
        case GM_KEY_TARGET_NEAREST_ALLY:
            AvTargetNearest(MASK_ALLIES);
            return true;
        case GM_KEY_TARGET_NEXT_ALLY:
            Cycle(MASK_ALLIES, !reverse);
            return true;
        case GM_KEY_TARGET_PREV_ALLY:
            Cycle(MASK_ALLIES, reverse);
            return true;
        case GM_KEY_TARGET_NEAREST_ITEM:
            // Outside a game map the small mask applies. On a game map an observer's mask is the
            // player's without the 0x2000000 bit.
            AvTargetNearest(!InGameMap() ? MASK_NEAREST : GmViewIsObserving() ? MASK_NEAREST_OBSERVER
                : MASK_NEAREST_GAME);
            return true;
        case GM_KEY_TARGET_PARTY_FIRST:
            // With no first player the key does nothing but still counts as handled.
            if (const PartyPlayer * first = PartyCliGetOrderedPlayer(0))
                Select(UI_MSG_GAME_SELECT, CharCliPlayerGetAgent(first->playerId));
            return true;
        case GM_KEY_PARTY_NEXT:
            SelectPartyStep(!reverse);
            return true;
        case GM_KEY_PARTY_PREV:
            SelectPartyStep(reverse);
            return true;
        case GM_KEY_TARGET_SELF: {
            const uint32_t controlled = CharCliAgentGetControlled();
            if (controlled && AvValidate(controlled))
                AvSetTarget(controlled);
            return true;
        }
        case GM_KEY_TARGET_CLEAR:
            AvSetTarget(0);
            return true;
        case GM_KEY_CLEAR_TARGET:
            // The manual target takes precedence: the dialogs are closed only when there is no
            // such target to clear.
            if (AvGetManualTarget())
                AvTargetClear();
            else
                GmViewCloseAllDialogs(view);
            return true;
        case GM_KEY_LOOK_AT_TARGET:
            // With no manual target, an automatic one is set as the target first, so that the
            // camera is then given the target as it stands after that change.
            if (!AvGetManualTarget() && AvGetAutoTarget())
                AvSetTarget(AvGetAutoTarget());
            GmCamToggleLookAt(AvGetTarget());
            return true;
        default:
            return false;
    }
}

// Key commands that show or hide one floating dialog.
struct KeyDialog {
    uint32_t key;
    // The DLG_ index that GmViewToggleDialog takes.
    uint32_t row;
};

// Only dialogs that toggle without any condition belong here; those that depend on the map, the
// character or observing have their own cases in WindowKey.
const KeyDialog s_dialogKeys[] = {
    { GM_KEY_ATTRIBUTES,    DLG_ATTRIBUTES },
    { GM_KEY_INVENTORY,     DLG_INVENTORY },
    { GM_KEY_QUEST_LOG,     DLG_QUEST },
    { GM_KEY_DECK_BUILDER,  DLG_DECK_BUILDER },
    { GM_KEY_MAP_WINDOW,    DLG_MAP_WINDOW },
    { GM_KEY_ALL_BAGS,      DLG_INV_AGGREGATE },
    { GM_KEY_FRIENDS,       DLG_FRIENDS },
    { GM_KEY_GUILD,         DLG_GUILD },
    { GM_KEY_SCORE_CHART,   DLG_SCORE_CHART },
    { GM_KEY_HELP_GUIDE,    DLG_HELP_GUIDE },
    { GM_KEY_PARTY_MINIONS, DLG_PARTY_MINIONS },
};

// The dialogs, the party and observer windows and the start menu.
bool WindowKey (FrameId view, uint32_t key) {
    for (const KeyDialog & dialog : s_dialogKeys)
        if (dialog.key == key) {
            GmViewToggleDialog(view, dialog.row, nullptr);
            return true;
        }
    switch (key) {
        case GM_KEY_CLOSE_DIALOGS:
            GmViewCloseAllDialogs(view);
            return true;
        // The party key opens the party search in an outpost; on any other map kind it runs the
        // party window's own action.
        case GM_KEY_PARTY:
            if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
                GmViewToggleDialog(view, DLG_PARTY_SEARCH, nullptr);
            else
                GmViewPartyWindowAction(view);
            return true;
        case GM_KEY_OBSERVE:
            // An observer gets the options prompt, while others toggle the dialog for choosing
            // what to observe.
            if (GmViewIsObserving())
                GmViewOpenOptionsPrompt(view);
            else
                GmViewToggleDialog(view, DLG_OBSERVE_SELECT, nullptr);
            return true;
        case GM_KEY_PVP_ITEMS:
            // Both conditions must hold: an outpost and a PvP character. Otherwise the key is used
            // up without effect.
            if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST && CharCliIsPvpCharacter())
                GmViewToggleDialog(view, DLG_PVP_ITEM_CREATE, nullptr);
            return true;
        case GM_KEY_START_MENU:
            if (const FrameId button = FrameGetChild(view, GM_VIEW_CHILD_START_MENU))
                GmStartMenuBarToggle(button);
            return true;
        default:
            return false;
    }
}

bool ChatKey (FrameId view, uint32_t key, uint32_t modifiers) {
    switch (key) {
        case GM_KEY_CHAT:
            Chat(view, modifiers);
            return true;
        case GM_KEY_CHAT_REPLY:
            ChatReply(view);
            return true;
        case GM_KEY_CHAT_TOGGLE:
            if (const FrameId chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT)) {
                // The chat is asked for its state each time instead of the view keeping a copy. An
                // idle chat is opened, and one that is not idle goes idle.
                const bool asked = FrameSendMsg(chat, GMCHAT_MSG_IS_IDLE, nullptr, nullptr) != 0;
                FrameSendMsg(chat, asked ? GMCHAT_MSG_OPEN : GMCHAT_MSG_IDLE, nullptr, nullptr);
            }
            return true;
        default:
            return false;
    }
}

// The names shown, the camera, held actions, and the character's own commands.
void ViewKey (FrameId view, uint32_t key, bool reverse) {
    // This family comes last in Dispatch, so it reports nothing back, and a key it does not know
    // is dropped.
    GmViewState & state = GmViewGetState();
    switch (key) {
        case GM_KEY_SHOW_NAMES:
            // While the key is held the flag is the opposite of the preference: with the
            // preference on, holding the key hides the names. The preference is only read, and
            // GmViewOnKeyUp restores the flag from it.
            SetViewFlag(GM_VIEW_FLAG_SHOW_NAMES, !PrefGetFlag(PREF_SHOW_NAMES));
            GmViewApplyNameMasks();
            break;
        case GM_KEY_SHOW_OTHER_NAMES:
            SetViewFlag(GM_VIEW_FLAG_SHOW_OTHER_NAMES, !PrefGetFlag(PREF_SHOW_OTHER_NAMES));
            GmViewApplyNameMasks();
            break;
        case GM_KEY_SHOW_ALL_NAMES:
            // Both flags are forced on whatever the preferences say, so this key can only add
            // names, unlike the two above.
            state.flags |= GM_VIEW_FLAG_SHOW_NAMES | GM_VIEW_FLAG_SHOW_OTHER_NAMES;
            GmViewApplyNameMasks();
            break;
        case GM_KEY_LOOK_BEHIND:
            GmCamSetLookBehind(true);
            break;
        case GM_KEY_FREE_LOOK:
            GmCamSetFreeLook(true);
            break;
        case GM_KEY_ZOOM_IN:
            // The zoom keys go through the mouse wheel handler, with 1 to zoom in and -1 to zoom
            // out.
            GmCamOnWheel(1);
            break;
        case GM_KEY_ZOOM_OUT:
            GmCamOnWheel(-1);
            break;
        case GM_KEY_HOLD_ACTIONS:
            // UseHeroSkill reads this flag to call skills out instead of using them. It stays set
            // until the key-up clears it.
            state.flags |= GM_VIEW_FLAG_NO_ACTIONS;
            break;
        case GM_KEY_WEAPON_SET_CYCLE:
            // The value is the direction: 1 for the next set, 0 with the reverse modifier.
            SendToChild(view, GM_VIEW_CHILD_WEAPON_BAR, GM_WEAPON_BAR_MSG_CYCLE, reverse ? 0 : 1);
            break;
        case GM_KEY_CANCEL:
            Cancel(view);
            break;
        case GM_KEY_DROP_BUNDLE:
            CharCliBundleDrop();
            break;
        case GM_KEY_COMPASS_CLEAR:
            SendToChild(view, GM_VIEW_CHILD_COMPASS, COMPASS_MSG_CLEAR_ALL, 0);
            break;
        case GM_KEY_PET_PLAYER:
            TogglePetOf(CharCliAgentGetControlled());
            break;
        default:
            break;
    }
}

// What a key command does once the developer keys, the free camera, a running scene,
// the start menu's filter, the world map and walking let it pass.
void Dispatch (FrameId view, uint32_t key, uint32_t modifiers) {
    const bool reverse = (modifiers & GM_KEY_MOD_REVERSE) != 0;
    // The families are tried in this order and the first to claim the key stops the search, so a
    // key listed in two of them acts only in the earlier one.
    if (RunKey(view, key) || TargetKey(view, key, reverse) || WindowKey(view, key) || ChatKey(view, key, modifiers))
        return;
    ViewKey(view, key, reverse);
}

} // namespace

// Observing, game master rights and the free camera are tested once per call, so the registered
// set reflects the state at that moment.
void GmViewRegisterKeys (FrameId view) {
    const auto add = [view] (uint32_t key) {
        FrameRegisterKey(view, key, KEY_FLAGS);
    };
    if (!GmViewIsObserving()) {
        for (uint32_t key : s_playingKeys)
            add(key);
        for (uint32_t key = GM_KEY_SKILL_FIRST; key < GM_KEY_SKILL_FIRST + GM_KEY_SKILLS; ++key)
            add(key);
        // Two loops are needed because the hero skill codes lie in two blocks: three heroes'
        // worth, then four.
        for (uint32_t key = GM_KEY_HERO_SKILL_FIRST; key < GM_KEY_HERO_SKILL_FIRST + 3 * GM_KEY_SKILLS; ++key)
            add(key);
        for (uint32_t key = GM_KEY_HERO_SKILL_FOURTH; key < GM_KEY_HERO_SKILL_FOURTH + 4 * GM_KEY_SKILLS; ++key)
            add(key);
        GmWalkRegisterKeys(view);
    }
    for (uint32_t key : s_alwaysKeys)
        add(key);
    if (MissionCliIsGameMaster())
        GmViewRegisterDevKeys(view);
    if (GmCamTestMode(GM_CAM_MODE_FREE))
        GmCamRegisterFreeKeys(view);
}

void GmViewOnKeyCommand (FrameId view, const FrameKeyMsg & msg) {
    const uint32_t key = msg.key;
    // The developer keys come first, so one that is claimed here works even during a cinematic or
    // with the world map shown.
    if (MissionCliIsGameMaster() && GmViewOnDevKey(view, key, msg.modifiers))
        return;
    // The free camera also precedes the cinematic test, so it can still be steered while a scene
    // runs. Keys it does not consume go on.
    if (GmCamTestMode(GM_CAM_MODE_FREE)) {
        bool consumed = false;
        GmCamOnFreeKeyDown(key, &consumed);
        if (consumed)
            return;
    }
    if (CinematicIsRunning())
        return;
    // A start-menu hotkey goes on only when one of its items is available.
    if (GmStartMenuIsKeyFiltered(key))
        return;
    // This must stay ahead of the test for a shown map; behind it, the key that opened the world
    // map could not close it again.
    if (key == GM_KEY_WORLD_MAP) {
        GmViewToggleWorldMap(view);
        return;
    }
    if (GmViewGetState().flags & GM_VIEW_FLAG_WORLD_MAP_SHOWN)
        return;
    // An observer has no walking keys, and in free camera mode a key the camera left alone must
    // not move the character.
    if (!GmViewIsObserving() && !GmCamTestMode(GM_CAM_MODE_FREE)) {
        bool handled = false;
        GmWalkOnKeyDown(key, &handled);
        if (handled) {
            // A key that walking handles also closes the NPC dialogs, and it never reaches the
            // command table.
            GmViewCloseNpcDialogs(view);
            return;
        }
    }
    Dispatch(view, key, msg.modifiers);
}

// Unlike key-downs, key-ups are not stopped by a cinematic, the start menu's filter or the world
// map. A key pressed before one of these began can therefore still be released, and its held state
// does not stick.
void GmViewOnKeyUp (FrameId view, const FrameKeyMsg & msg) {
    const uint32_t key = msg.key;
    if (MissionCliIsGameMaster())
        GmViewOnDevKeyUp(view, key, msg.modifiers);
    GmViewState & state = GmViewGetState();
    switch (key) {
        case GM_KEY_SHOW_NAMES:
            // The flag is set from the preference rather than flipped, so a key-up without a
            // matching key-down leaves the right state.
            SetViewFlag(GM_VIEW_FLAG_SHOW_NAMES, PrefGetFlag(PREF_SHOW_NAMES) != 0);
            GmViewApplyNameMasks();
            break;
        case GM_KEY_SHOW_OTHER_NAMES:
            SetViewFlag(GM_VIEW_FLAG_SHOW_OTHER_NAMES, PrefGetFlag(PREF_SHOW_OTHER_NAMES) != 0);
            GmViewApplyNameMasks();
            break;
        case GM_KEY_SHOW_ALL_NAMES:
            // The all-names key forced both flags on, so both are restored, each from its own
            // preference, before the masks are applied once.
            SetViewFlag(GM_VIEW_FLAG_SHOW_NAMES, PrefGetFlag(PREF_SHOW_NAMES) != 0);
            SetViewFlag(GM_VIEW_FLAG_SHOW_OTHER_NAMES, PrefGetFlag(PREF_SHOW_OTHER_NAMES) != 0);
            GmViewApplyNameMasks();
            break;
        case GM_KEY_LOOK_BEHIND:
            GmCamSetLookBehind(false);
            break;
        case GM_KEY_FREE_LOOK:
            GmCamSetFreeLook(false);
            break;
        case GM_KEY_HOLD_ACTIONS:
            // From here on hero skill keys use the skills again.
            state.flags &= ~GM_VIEW_FLAG_NO_ACTIONS;
            break;
        default:
            break;
    }
    bool consumed = false;
    // The free camera is told of the release without testing its mode, so a key held while the
    // mode ends is still reported to it.
    GmCamOnFreeKeyUp(key, &consumed);
    // Observers stop here, matching the key-down side, where walking gets no keys while observing.
    if (GmViewIsObserving())
        return;
    bool handled = false;
    // Walking hears of the release even while the world map is shown or the free camera is on, so
    // a walk begun earlier can end.
    GmWalkOnKeyUp(key, &handled);
}
