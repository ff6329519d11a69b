// The roster's entries: a player with its heroes and the add-hero list, a hero, a
// henchman, a further team agent and another party (an invitation).
#include "vd/ui/game/party/ptlocal.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmagentstatus.h"

namespace {

const uint32_t STATUS_STYLES      = 0x300;
const uint32_t TEXT_INDEX         = 4;         // %num1%
const uint32_t TEXT_ADD_HERO      = 50539;
const uint32_t TEXT_HERO_ITEM     = 1222;
const uint32_t TEXT_COUNT         = 1221;
const uint32_t COLOR_SELECTED     = 0xFFFFEAB8;
const uint32_t COLOR_UNSELECTED   = 0xFFF0F0F0;
const uint32_t MAP_FLAG_NO_HEROES = 0x4000000;
const float    ADD_HERO_WIDTH     = 150;
const float    ADD_HERO_INSET     = 20;
const float    HERO_INSET         = 20;
const uint32_t STATUS_NOTIFY_CLICKED = 6;

FrameId StatusBar (FrameId entry, uint32_t styles) {
    const FrameId list = FrameGetParent(entry);
    return FrameCreate(entry, PtUtilGetStatusStyles(list) | STATUS_STYLES | styles, 0, GmAgentStatusProc, nullptr, nullptr);
}

void Mark (FrameId status, uint32_t selected) {
    if (status)
        FrameSendMsg(status, AGENT_STATUS_MSG_SET_SELECTED, (void *)(uintptr_t)selected, nullptr);
}

// A stack of the shown children from the top, each across the width less its inset.
float StackChildren (FrameId frame, float width, float height, bool place) {
    float used = 0;
    for (FrameId child = FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, child)) {
        if (!FrameIsShown(child))
            continue;
        const uint32_t code = FrameGetChildCode(child);
        const float inset = code >= PT_PLAYER_CHILD_HERO_FIRST ? HERO_INSET : code == PT_PLAYER_CHILD_ADD_HERO ? ADD_HERO_INSET : 0;
        FrameSizeF size = {};
        FrameMeasure(child, &size, { width - inset, 0 });
        if (place)
            FrameSetRect(child, { inset, height - used - size.h }, { width - inset, size.h });
        used += size.h;
    }
    return used;
}

uint32_t StackMsg (FrameId frame, uint32_t msgId, void * data) {
    if (msgId == FRAME_MSG_LAYOUT) {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        StackChildren(frame, layout.width, layout.height, true);
    }
    else {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, StackChildren(frame, measure.width, 0, false) };
    }
    return 0;
}

const PtEntryParam & EntryParam (void * data) {
    const PtEntryParam * param = data ? *(const PtEntryParam * const *)data : nullptr;
    ASSERT(param && "msg.createParam");
    return *param;
}

//===========================================================================
// Player entry
//===========================================================================
class CPtPlayer : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Create (const PtEntryParam & param);
    void AddHero (const PartyHero * hero);
    void RemoveHero (uint32_t agent);
    void RenewAddHero ();
    bool OwnParty (uint32_t party) const { return party == m_partyId || (!m_partyId && party == PartyCliGetPartyId()); }

    uint32_t m_partyId = 0;
    uint32_t m_playerId = 0;
    uint32_t m_heroAgentId[PT_HERO_SLOTS] = {};
    uint32_t m_selectedHero = 0;
};

void CPtPlayer::Create (const PtEntryParam & param) {
    const PartyPlayer * player = (const PartyPlayer *)param.entry;
    ASSERT(player && "uiMsg.member");
    m_partyId = param.partyId;
    m_playerId = player->playerId;
    const FrameId status = StatusBar(m_frameId, 0);
    FrameSendMsg(status, AGENT_STATUS_MSG_SET_PLAYER, (void *)(uintptr_t)m_playerId, nullptr);
    if (!(player->flags & PARTY_PLAYER_FLAG_0))
        FrameSendMsg(status, AGENT_STATUS_MSG_SET_ACTIVE, nullptr, nullptr);
    for (unsigned i = 0; const PartyHero * hero = PartyCliPartyGetHero(m_partyId, i); ++i)
        if (hero->ownerPlayerId == m_playerId)
            AddHero(hero);
    for (uint32_t msg : { CHAR_UI_MSG_HERO_ADDED, CHAR_UI_MSG_HERO_ACTIVATED, CHAR_UI_MSG_HERO_DEACTIVATED,
                          CHAR_UI_MSG_HERO_DISABLED, CHAR_UI_MSG_HERO_ENABLED, PARTY_UI_MSG_HERO_ADDED,
                          PARTY_UI_MSG_HERO_REMOVED, PARTY_UI_MSG_PLAYER_FLAG0, PARTY_UI_MSG_PLAYER_UNFLAG0,
                          PARTY_UI_MSG_MEMBERSHIP_LOCK })
        FrameSubscribeMsg(m_frameId, msg);
    PtUtilSubscribePartyMsgs(m_frameId);
    RenewAddHero();
}

void CPtPlayer::AddHero (const PartyHero * hero) {
    uint32_t packed;
    if (!PtUtilHeroEntryValid(hero, &packed))
        return;
    const uint32_t code = PT_PLAYER_CHILD_HERO_FIRST + hero->agentId;
    if (FrameGetChild(m_frameId, code)) {
        LogMsg(2, "Party roster: hero %u listed again; dropped", hero->agentId);
        return;
    }
    unsigned slot = 0;
    while (slot < PT_HERO_SLOTS && m_heroAgentId[slot])
        ++slot;
    if (slot == PT_HERO_SLOTS) {
        LogMsg(2, "Party roster: player %u has %u heroes already; hero %u dropped", m_playerId, PT_HERO_SLOTS, hero->agentId);
        return;
    }
    m_heroAgentId[slot] = hero->agentId;
    const PtEntryParam param = { m_partyId, hero };
    const FrameId entry = FrameCreate(m_frameId, FrameTestStyles(m_frameId, 0x7FFC), code, PtHeroProc, (void *)&param,
        nullptr);
    FrameSendMsg(entry, PT_HERO_MSG_INDEX, (void *)(uintptr_t)slot, nullptr);
    FrameInvalidateLayout(m_frameId);
}

void CPtPlayer::RemoveHero (uint32_t agent) {
    unsigned slot = 0;
    while (slot < PT_HERO_SLOTS && m_heroAgentId[slot] != agent)
        ++slot;
    if (!agent || slot == PT_HERO_SLOTS)
        return;
    if (m_selectedHero == agent) {
        uint32_t packed = 0;
        PtUtilPackHeroId(m_playerId, agent, &packed);
        const PtSelection record = { PT_MEMBER_HERO, 0, packed };
        FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
        m_selectedHero = 0;
    }
    FrameDestroy(FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO_FIRST + agent));
    for (; slot + 1 < PT_HERO_SLOTS; ++slot) {
        m_heroAgentId[slot] = m_heroAgentId[slot + 1];
        if (m_heroAgentId[slot])
            FrameSendMsg(FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO_FIRST + m_heroAgentId[slot]), PT_HERO_MSG_INDEX,
                (void *)(uintptr_t)slot, nullptr);
    }
    m_heroAgentId[PT_HERO_SLOTS - 1] = 0;
    FrameInvalidateLayout(m_frameId);
}

// Only the local player's entry in an outpost offers heroes, while the party and the
// player's hero slots have room.
void CPtPlayer::RenewAddHero () {
    const bool wanted = m_playerId == MissionCliGetPlayerId() && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST
        && !MissionCliIsObserver() && !(PtUtilMap().flags & MAP_FLAG_NO_HEROES) && CharCliHeroDataGetCount();
    FrameId list = FrameGetChild(m_frameId, PT_PLAYER_CHILD_ADD_HERO);
    if (!wanted) {
        if (list) {
            FrameDestroy(list);
            FrameInvalidateLayout(m_frameId);
        }
        return;
    }
    if (!list) {
        list = FrameCreate(m_frameId, 0x2300, PT_PLAYER_CHILD_ADD_HERO, UiCtlDropListProc, nullptr, nullptr);
        FrameSetSize(list, { ADD_HERO_WIDTH, 0 });
    }
    FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    CtlDropListItemMsg first = { TextFromId(TEXT_ADD_HERO), 0 };
    FrameSendMsg(list, CTL_DROPLIST_MSG_ADD_ITEM, &first, nullptr);
    unsigned cursor = 0;
    while (const CharCliHeroData * hero = CharCliHeroDataEnum(&cursor)) {
        if (hero->agentId)
            continue;
        // A hired look carries its own name (not terminated when full).
        wchar_t name[CHAR_HERO_NAME_CHARS + 1] = {};
        if (hero->source)
            for (unsigned i = 0; i < CHAR_HERO_NAME_CHARS && hero->name[i]; ++i)
                name[i] = hero->name[i];
        CtlDropListItemMsg item = { TextEncode(TEXT_HERO_ITEM, TEXT_PARAM_STR_FIRST + 1, name, 0), hero->hero };
        FrameSendMsg(list, CharCliHeroIsDisabled(hero->hero) ? CTL_DROPLIST_MSG_ADD_UNSELECTABLE : CTL_DROPLIST_MSG_ADD_ITEM,
            &item, nullptr);
    }
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, nullptr, nullptr);
    const unsigned records = CharCliHeroDataGetCount();
    const unsigned slots = records < PT_HERO_SLOTS ? records : PT_HERO_SLOTS;
    const bool room = PtUtilGetPartySize(0) < PtUtilGetMaxPartySize() && CharCliHeroGetCount() < slots
        && !PartyCliIsMembershipLocked();
    if (FrameShow(list, room))
        FrameInvalidateLayout(m_frameId);
}

uint32_t CPtPlayer::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            UiCtlInstance::OnMsg(hdr, data, result);
            Create(EntryParam(data));
            return 0;
        case FRAME_MSG_LAYOUT:
        case FRAME_MSG_MEASURE:
            return StackMsg(m_frameId, hdr.msgId, data);
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == PT_PLAYER_CHILD_STATUS && notify.notifyId == STATUS_NOTIFY_CLICKED) {
                const PtSelection record = { PT_MEMBER_PLAYER, (uint32_t)notify.value1, m_playerId };
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
            }
            else if (notify.childCode == PT_PLAYER_CHILD_ADD_HERO && notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN) {
                CtlMsgValueAnswer value = { (uint32_t)notify.value1, 0 };
                FrameSendMsg(notify.childId, CTL_DROPLIST_MSG_GET_VALUE, &value, nullptr);
                if (value.answer && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
                    CharCliHeroAdd(value.answer);
            }
            else if (notify.childCode >= PT_PLAYER_CHILD_HERO_FIRST && notify.notifyId == PT_ENTRY_NOTIFY_SELECT) {
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, notify.value1, 0);
            }
            return 0;
        }
        case PT_ENTRY_MSG_MARK: {
            const PtSelection & record = *(const PtSelection *)data;
            if (record.memberType == PT_MEMBER_PLAYER && record.id == m_playerId) {
                Mark(FrameGetChild(m_frameId, PT_PLAYER_CHILD_STATUS), record.selected);
            }
            else if (record.memberType == PT_MEMBER_HERO && record.id >> 16 == m_playerId) {
                const uint32_t agent = record.id & 0xFFFF;
                m_selectedHero = record.selected ? agent : 0;
                if (const FrameId hero = FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO_FIRST + agent))
                    FrameSendMsg(hero, PT_ENTRY_MSG_MARK, data, nullptr);
            }
            return 0;
        }
        case PARTY_UI_MSG_HERO_ADDED: {
            const PartyUiEntry * entry = (const PartyUiEntry *)data;
            const PartyHero * hero = entry ? (const PartyHero *)entry->entry : nullptr;
            if (hero && OwnParty(entry->party) && hero->ownerPlayerId == m_playerId)
                AddHero(hero);
            RenewAddHero();
            return 0;
        }
        case PARTY_UI_MSG_HERO_REMOVED: {
            const uint32_t * words = (const uint32_t *)data;
            if (words && OwnParty(words[0]))
                RemoveHero(words[1]);
            RenewAddHero();
            return 0;
        }
        case PARTY_UI_MSG_PLAYER_FLAG0:
        case PARTY_UI_MSG_PLAYER_UNFLAG0:
            FrameSendMsg(FrameGetChild(m_frameId, PT_PLAYER_CHILD_STATUS), AGENT_STATUS_MSG_SET_PLAYER,
                (void *)(uintptr_t)m_playerId, nullptr);
            return 0;
        default:
            if (hdr.msgId >= FRAME_MSG_GAME) {
                RenewAddHero();
                return 0;
            }
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// Hero entry: its status bar and, for the local player's heroes, the commander button
// labelled with the hero's place under its owner (1 first). The place is the entry's
// user value.
//===========================================================================
class CPtHero : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    uint32_t m_agentId = 0;
    uint32_t m_ownerId = 0;
    uint32_t m_heroId = 38;
};

uint32_t CPtHero::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            const PartyHero * hero = (const PartyHero *)EntryParam(data).entry;
            ASSERT(hero && "uiMsg.hero");
            m_agentId = hero->agentId;
            m_ownerId = hero->ownerPlayerId;
            m_heroId = hero->heroId;
            const FrameId status = StatusBar(m_frameId, 0);
            FrameSendMsg(status, AGENT_STATUS_MSG_SET_AGENT, (void *)(uintptr_t)m_agentId, nullptr);
            if (m_ownerId == MissionCliGetPlayerId()) {
                const CtlBtnCreateParam label = { nullptr };
                FrameCreate(m_frameId, 0x8000, PT_HERO_CHILD_COMMANDER, CtlBtnProc, (void *)&label, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        case FRAME_MSG_MEASURE:
            return StackMsg(m_frameId, hdr.msgId, data);
        case PT_HERO_MSG_INDEX: {
            const uint32_t index = (uint32_t)(uintptr_t)data;
            FrameSetUserData(m_frameId, index);
            if (const FrameId button = FrameGetChild(m_frameId, PT_HERO_CHILD_COMMANDER))
                CtlBtnSetText(button, TextEncode(TEXT_INDEX, TEXT_PARAM_NUM_FIRST, index + 1, 0));
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == PT_HERO_CHILD_STATUS && notify.notifyId == STATUS_NOTIFY_CLICKED) {
                uint32_t packed = 0;
                PtUtilPackHeroId(m_ownerId, m_agentId, &packed);
                const PtSelection record = { PT_MEMBER_HERO, (uint32_t)notify.value1, packed };
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
            }
            return 0;
        }
        case PT_ENTRY_MSG_MARK:
            Mark(FrameGetChild(m_frameId, PT_HERO_CHILD_STATUS), ((const PtSelection *)data)->selected);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// Henchman and team-agent entries: a status bar across the entry.
//===========================================================================
class CPtAgentEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    bool     m_henchman = false;
    uint32_t m_agentId = 0;
};

uint32_t CPtAgentEntry::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            const PtEntryParam & param = EntryParam(data);
            if (m_henchman) {
                const PartyHenchman * henchman = (const PartyHenchman *)param.entry;
                ASSERT(henchman && "uiMsg.henchman");
                m_agentId = henchman->agentId;
            }
            else {
                m_agentId = (uint32_t)(uintptr_t)param.entry;
                ASSERT(m_agentId && "uiMsg.teamAgent");
                FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_PET_ADDED);
            }
            const FrameId status = StatusBar(m_frameId, 0);
            FrameSendMsg(status, AGENT_STATUS_MSG_SET_AGENT, (void *)(uintptr_t)m_agentId, nullptr);
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        case FRAME_MSG_MEASURE:
            return StackMsg(m_frameId, hdr.msgId, data);
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (m_henchman && notify.notifyId == STATUS_NOTIFY_CLICKED) {
                const PtSelection record = { PT_MEMBER_HENCHMAN, (uint32_t)notify.value1, m_agentId };
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
            }
            return 0;
        }
        case PT_ENTRY_MSG_MARK:
            if (m_henchman)
                Mark(FrameGetChild(m_frameId, 0), ((const PtSelection *)data)->selected);
            return 0;
        case CHAR_UI_MSG_PET_ADDED: {
            // Now a pet: the roster moves it to the pets.
            const uint32_t * pair = (const uint32_t *)data;
            CharCliPetInfo pet;
            if (pair && pair[0] == m_agentId && CharCliPetGet(m_agentId, &pet))
                FrameNotifyParent(m_frameId, 6, m_agentId, 0);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

class CPtHenchman : public CPtAgentEntry {
public:
    CPtHenchman () { m_henchman = true; }
};

//===========================================================================
// Party entry: another party, by its leader's name and its size.
//===========================================================================
class CPtPartyEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Renew ();
    uint32_t m_partyId = 0;
    bool     m_selected = false;
};

void CPtPartyEntry::Renew () {
    const FrameId name = FrameGetChild(m_frameId, 0);
    const FrameId count = FrameGetChild(m_frameId, 2);
    const PartyPlayer * leader = PartyCliPartyGetPlayer(m_partyId, 0);
    const wchar_t * display = leader ? CharCliPlayerGetDisplayName(leader->playerId) : nullptr;
    CtlTextSetCodedText(name, display && display[0] ? display : TextFromId(704));
    const unsigned size = PtUtilGetPartySize(m_partyId);
    FrameShow(count, size >= 2);
    if (size >= 2)
        CtlTextSetCodedText(count, TextEncode(TEXT_COUNT, TEXT_PARAM_NUM_FIRST, size, 0));
    uint32_t color = m_selected ? COLOR_SELECTED : COLOR_UNSELECTED;
    FrameSendMsg(name, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameSendMsg(count, CTLTEXT_MSG_COLOR, &color, nullptr);
    FrameInvalidateLayout(m_frameId);
}

uint32_t CPtPartyEntry::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            UiCtlInstance::OnMsg(hdr, data, result);
            m_partyId = (uint32_t)(uintptr_t)EntryParam(data).entry;
            const CtlTextCreateParam none = { nullptr };
            FrameCreate(m_frameId, 0x100, 0, CtlTextProc, (void *)&none, L"NameProf");
            FrameCreate(m_frameId, 0x88100, 2, CtlTextProc, (void *)&none, L"TxtCount");
            PtUtilSubscribePartyMsgs(m_frameId);
            Renew();
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        case FRAME_MSG_MEASURE:
            return StackMsg(m_frameId, hdr.msgId, data);
        case FRAME_MSG_BUTTON_DOWN: {
            const PtSelection record = {
                FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INVITES_ONLY) ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT, 1,
                m_partyId };
            FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&record, 0);
            return 0;
        }
        case PT_ENTRY_MSG_MARK:
            m_selected = ((const PtSelection *)data)->selected != 0;
            Renew();
            return 0;
        default:
            if (hdr.msgId >= FRAME_MSG_GAME && data && *(const uint32_t *)data == m_partyId) {
                Renew();
                return 0;
            }
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t PtPlayerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtPlayer>(hdr, data, result);
}

uint32_t PtHeroProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtHero>(hdr, data, result);
}

uint32_t PtHenchmanProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtHenchman>(hdr, data, result);
}

uint32_t PtTeamAgentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtAgentEntry>(hdr, data, result);
}

uint32_t PtPartyEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPtPartyEntry>(hdr, data, result);
}
