// The skill list control and its grouping strategies (see gmctlsklist.h).
#include "vd/ui/game/controls/gmctlsklist.h"
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/const/constdeck.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlskcard.h"
#include "vd/ui/game/controls/gmctlsklistlocal.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/game/gmsklistctx.h"

namespace {

// The view, list and text style bits below are handed to FrameCreate in OnCreate, while the PLACE_
// masks are used in OnLayout alone.
const uint32_t GROUPS_STYLES        = 0x20000;
const uint32_t GROUPS_LIST_STYLES   = CTL_FLIST_STYLE_SEL_MOVES;
const int32_t  GROUPS_SCROLL_STEP   = 64;
const uint32_t HEADER_STYLES        = 0x80100;
const uint32_t CARD_STYLES          = 0;
const float    CARD_HEIGHT          = 145;
const float    CARD_GAP             = 3;
const float    CARD_MIN_LIST        = 60;      // less left over the card: no card
const float    HEADER_INSET         = 4;
const float    BAND_GAP             = 2;
const uint32_t PREF_FLAG_REFRESH    = 53;
const uint32_t PREF_FILTER_FLAG_FIRST = 73;
const uint32_t CARD_FLAGS_MASK      = 7;
const uint32_t PLACE_BUTTON         = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;    // 152
const uint32_t PLACE_HEADER         = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;                               // 20
const uint32_t PLACE_CARD           = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_H; // 289
const uint32_t PLACE_FILL           = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;                          // 96
const unsigned GATHER_START         = 100;

// Titles of the strategies.
const TextId TEXT_NO_ATTRIBUTE      = 886;
const TextId TEXT_NO_CAMPAIGN       = 888;
const TextId TEXT_ENERGY            = 58916;
const TextId TEXT_STRIKES           = 58915;
const TextId TEXT_NO_COST           = 892;
const TextId TEXT_ELITE             = 59869;
const TextId TEXT_NOT_ELITE         = 59870;
// Indexed by the sort key that ProfessionInfo picks, 0 to 3. The table size doubles as the limit
// there: key 4 falls outside and takes TEXT_PROFESSION_NAMED, so adding an entry here would also
// change the title of groups made without an agent.
const TextId TEXT_PROFESSION_KEY[]  = { 57818, 57820, 57822, 57819 };
const TextId TEXT_PROFESSION_NAMED  = 57821;
const TextId TEXT_RECHARGE_NONE     = 58917;
const TextId TEXT_RECHARGE_DISABLED = 58918;
const TextId TEXT_RECHARGE          = 58919;
const TextId TEXT_INSTANT           = 58920;
const TextId TEXT_ACTIVATION        = 58921;
// The first campaign value without a group of its own: CampaignId accepts 0 to 5 and logs the
// rest.
const uint32_t CAMPAIGNS            = 6;        // CHAPTER_GROUPING_CHAPTER_TERM
const uint32_t RECHARGE_DISABLED    = 0x7FFFFFFF;
const uint32_t TYPE_VARIANT         = 6;
const uint32_t TYPE_ATTACK          = 14;
const uint32_t TYPE_COUNTED_AS_10   = 16;
const uint32_t TYPE_PROFESSION      = 22;
const uint32_t TYPE_DEFAULT_BYTE    = 11;
const uint32_t TYPE_DEFAULT_CLASS   = 4;

// A negative energy value counts as no energy. Without the clamp the cast would turn -1 into
// 0xFFFFFFFF, and CostId would take it for a cost.
uint32_t EnergyCost (const ConstSkill & row) {
    const int32_t energy = *ConstSkillGetEnergy(row.energyCode);
    return energy > 0 ? (uint32_t)energy : 0;
}

//===========================================================================
// Grouping strategies: a skill's group id, the group's sort key and title.
//===========================================================================
// Attribute groups (0..50), "none" (51) and title groups (52 up). A row with both an
// attribute and a title is a game-data fault: logged and grouped by its attribute.
uint32_t AttribId (uint32_t skill, uint32_t) {
    // The unnamed second parameter is the agent. All strategies share one signature, but no group
    // id depends on the agent; SetAgent relies on this when it keeps the existing groups.
    const ConstSkill & row = ConstSkillGetData(skill);
    if (row.attribute < CHAR_ATTRIBS && row.title != TITLES) {
        LogMsg(2, "Skill %u has attribute %u and title %u: grouped by the attribute", skill, row.attribute, row.title);
        // TITLES is passed in place of the row's title, so the id is worked out as if the row had
        // an attribute only.
        return GmCtlSkListAttribGroupId(row.attribute, TITLES);
    }
    return GmCtlSkListAttribGroupId(row.attribute, row.title);
}
// The sort key puts attributes first, then titles, then the group with neither, although that last
// group's id lies between the other two ranges. The row's title is read only for an id above
// CHAR_ATTRIBS, which AttribId does not return for a row that also has an attribute.
void AttribInfo (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info) {
    const ConstSkill & row = ConstSkillGetData(skill);
    info->groupId = AttribId(skill, agent);
    if (info->groupId < CHAR_ATTRIBS) {
        info->sortKey = 0;
        info->title = TextFromId(ConstAttribGetNameText(info->groupId));
    }
    else if (info->groupId > CHAR_ATTRIBS) {
        info->sortKey = 1;
        info->title = TextFromId(ConstTitleGetClientData(row.title).nameText);
    }
    else {
        info->sortKey = 2;
        info->title = TextFromId(TEXT_NO_ATTRIBUTE);
    }
}

uint32_t CampaignId (uint32_t skill, uint32_t) {
    const uint32_t campaign = ConstSkillGetData(skill).campaign;
    if (campaign < CAMPAIGNS)
        return campaign;
    // An out-of-range campaign is logged and falls into group 0, which CampaignInfo titles with
    // TEXT_NO_CAMPAIGN, so the skill still appears in the list.
    LogMsg(2, "Skill %u has campaign %u: grouped with no campaign", skill, campaign);
    return 0;
}
void CampaignInfo (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info) {
    info->groupId = info->sortKey = CampaignId(skill, agent);
    info->title = TextFromId(info->groupId ? ConstChapterGetListText(info->groupId) : TEXT_NO_CAMPAIGN);
}

// The high half of the id keeps the kinds of cost apart and orders them: no cost is 0, adrenaline
// starts at 0x10000, energy at 0x20000. Energy is tested first, so a row with both is grouped by
// its energy.
uint32_t CostId (uint32_t skill, uint32_t) {
    const ConstSkill & row = ConstSkillGetData(skill);
    if (const uint32_t energy = EnergyCost(row))
        return 0x20000 + energy;
    // Adrenaline is counted in strikes of 25, rounded up: 80 gives (80 + 24) / 25 = 4, hence id
    // 0x10004, and the values 76 to 100 all share that group.
    if (row.adrenaline)
        return 0x10000 + (row.adrenaline + 24u) / 25u;
    return 0;
}
void CostInfo (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info) {
    info->groupId = info->sortKey = CostId(skill, agent);
    // The higher base has to be tested first, since an energy id is also above 0x10000. Taking the
    // base off gives back the number shown in the title.
    if (info->groupId >= 0x20000)
        info->title = TextEncode(TEXT_ENERGY, TEXT_PARAM_NUM_FIRST, info->groupId - 0x20000, 0);
    else if (info->groupId >= 0x10000)
        info->title = TextEncode(TEXT_STRIKES, TEXT_PARAM_NUM_FIRST, info->groupId - 0x10000, 0);
    else
        info->title = TextFromId(TEXT_NO_COST);
}

// Elite is 0 so that, with the id used as the sort key, the elite group comes before the other.
uint32_t EliteId (uint32_t skill, uint32_t) {
    return (ConstSkillGetData(skill).flags & SKILLFLAG_ELITE) ? 0 : 1;
}
void EliteInfo (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info) {
    info->groupId = info->sortKey = EliteId(skill, agent);
    info->title = TextFromId(info->groupId ? TEXT_NOT_ELITE : TEXT_ELITE);
}

uint32_t ProfessionId (uint32_t skill, uint32_t) {
    return ConstSkillGetData(skill).profession;
}
// Common skills first; with an agent its primary, its secondary, then the others.
void ProfessionInfo (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info) {
    // The agent affects the sort key and the title but not the group id. That is why a new agent
    // or a change of its professions needs a Regroup under this strategy, though each skill would
    // land in a group with the same id.
    const uint32_t profession = ProfessionId(skill, agent);
    info->groupId = profession;
    if (!profession)
        info->sortKey = 0;
    else if (!agent)
        info->sortKey = 4;
    else if (profession == CharCliAgentGetPrimaryProfession(agent))
        info->sortKey = 1;
    else if (profession == CharCliAgentGetSecondaryProfession(agent))
        info->sortKey = 2;
    else
        info->sortKey = 3;
    // Keys 0 to 3 have a fixed text each. Key 4, used when there is no agent, names the profession
    // itself; those groups all have the same key, so their titles decide the order.
    if (info->sortKey < ARRSIZE(TEXT_PROFESSION_KEY))
        info->title = TextFromId(TEXT_PROFESSION_KEY[info->sortKey]);
    else
        info->title = TextEncode(TEXT_PROFESSION_NAMED, TEXT_PARAM_CODED_FIRST,
            TextFromId(ConstCharGetProfessionText(profession)), 0);
}

// The raw value is both id and sort key. No recharge (0) therefore comes first, and
// RECHARGE_DISABLED, the largest signed 32-bit value, comes after the ordinary recharges.
uint32_t RechargeId (uint32_t skill, uint32_t) {
    return ConstSkillGetData(skill).recharge;
}
void RechargeInfo (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info) {
    info->groupId = info->sortKey = RechargeId(skill, agent);
    if (info->groupId == 0)
        info->title = TextFromId(TEXT_RECHARGE_NONE);
    else if (info->groupId == RECHARGE_DISABLED)
        info->title = TextFromId(TEXT_RECHARGE_DISABLED);
    else
        info->title = TextEncode(TEXT_RECHARGE, TEXT_PARAM_NUM_FIRST, info->groupId, 0);
}

// The packed type line (c << 28) + (d << 16) + (t << 8) + b: type 16 counts as 10; b is
// the profession for type 22, else 11; type 6 keeps its moving variant in d; attacks
// their combo step in c and weapons in d.
uint32_t TypeId (uint32_t skill, uint32_t) {
    // Two examples. An attack (type 14) with combo step 2 and weapon requirement 1 gives
    // 0x20000000 + 0x10000 + 0xE00 + 0xB = 0x20010E0B. A type 22 row of profession 3 gives
    // 0x40000000 + 0x1600 + 3 = 0x40001603.
    const ConstSkill & row = ConstSkillGetData(skill);
    // Type 16 is folded into 10 here only; the tests below look at the unchanged row.type. The
    // mask keeps the type within its byte, so it cannot run into d.
    const uint32_t t = row.type == TYPE_COUNTED_AS_10 ? 10 : row.type & 0xFF;
    const uint32_t b = row.type == TYPE_PROFESSION ? row.profession : TYPE_DEFAULT_BYTE;
    uint32_t c = TYPE_DEFAULT_CLASS, d = 0;
    if (row.type == TYPE_VARIANT)
        d = (row.flags & SKILLFLAG_MOVING) ? 1 : 0;
    else if (row.type == TYPE_ATTACK) {
        // The masks hold c to 4 bits and d to 12, the room each has in the packed id. A wider
        // value would spill into the neighbouring field and mix unrelated groups.
        c = row.comboStep & 0xF;
        d = row.weaponRequirement & 0xFFF;
    }
    return (c << 28) + (d << 16) + (t << 8) + b;
}
void TypeInfo (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info) {
    info->groupId = TypeId(skill, agent);
    // The packed id would make no useful order for a reader, so the key is the same for all type
    // groups and GmCtlSkListGroupSortsAfter falls through to the titles.
    info->sortKey = 0;
    // The name comes from the skill that caused the group to be made; skills added to the group
    // later do not change it.
    info->title = GmSkGetTypeName(skill);
}

uint32_t ActivationId (uint32_t skill, uint32_t) {
    // The time becomes whole thousandths, 0.75 giving 750, so that groups are matched by integer
    // and not by float. Rounding to the nearest keeps a product such as 749.9999 from being cut to
    // 749 and starting a second group.
    return (uint32_t)std::lround(GmSkGetActivationTime(skill) * 1000.0f);
}
void ActivationInfo (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info) {
    info->groupId = info->sortKey = ActivationId(skill, agent);
    // Id 0 means instant. Otherwise the title is formatted from the time itself, not from the
    // rounded id.
    info->title = info->groupId ? TextEncode(TEXT_ACTIVATION, TEXT_PARAM_CODED_FIRST,
        GmSkFormatQuarters(GmSkGetActivationTime(skill)), 0) : TextFromId(TEXT_INSTANT);
}

// Indexed directly by sort method, so the rows must stand in the order of the SKILL_LIST_SORT
// values. The assertion below checks the number of rows but cannot check their order.
const GmSkListStrategy s_strategies[] = {
    { AttribId, AttribInfo },
    { CampaignId, CampaignInfo },
    { CostId, CostInfo },
    { EliteId, EliteInfo },
    { ProfessionId, ProfessionInfo },
    { RechargeId, RechargeInfo },
    { TypeId, TypeInfo },
    { ActivationId, ActivationInfo },
};
static_assert(ARRSIZE(s_strategies) == SKILL_LIST_SORT_METHODS, "s_strategies out of step with the sort methods");

// Packs a number into the data pointer of a frame message. OnMsg unpacks it with the reverse
// casts; the step through uintptr_t makes the change of width explicit where pointers have 64
// bits.
void * P (uint32_t value) {
    return (void *)(uintptr_t)value;
}

//===========================================================================
// The list
//===========================================================================
class CSkList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnLayout (void * data) override;
    void     OnMeasure (void * data) override;

private:
    FrameId  Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId  Groups () const;
    // Callers take 0 to mean that no such group exists at present.
    FrameId  Group (uint32_t groupId) const;
    FrameId  SelectedGroup () const;
    bool     HasCard () const { return !FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD); }
    void     EachGroup (uint32_t msgId, uint32_t value);
    void     Add (const SkillListEntry & entry);
    void     Remove (uint32_t skill);
    void     Clear ();
    bool     IsEmpty () const;
    void     GetSelection (SkillListEntry * entry) const;
    uint32_t CopyCount (uint32_t skill) const;
    void     Gather (TArray<SkillListEntry> * entries) const;
    void     Regroup ();
    void     Refresh ();
    void     SelectSkill (uint32_t skill);
    void     ShowOnCard (const SkillListEntry & entry);
    void     SetSortMethod (uint32_t sortMethod);
    void     SetViewMode (uint32_t viewMode);
    void     SetAgent (uint32_t agent);
    void     ReadGroupStates ();
    void     OnGroupNotify (const FrameNotifyMsg & group);
    void     OnPrefValue (uint32_t id, uint32_t value);
    void     BroadcastFilter (uint32_t value);

    // 0 means no agent. The handlers for attribute and profession changes ignore their message in
    // that case.
    uint32_t                 m_agent = 0;
    // Says which preference changes make the list refresh. All bits are set until
    // GM_CTL_SKILL_LIST_MSG_REFRESH brings a mask, so at first the list reacts to both kinds.
    uint32_t                 m_refreshFlags = 0xFFFFFFFF;
    // Null until SetSortMethod runs in OnCreate. Add, Remove, CopyCount and SelectSkill need it to
    // find a skill's group and assert that it is set.
    const GmSkListStrategy * m_groupingStrategy = nullptr;
    // Entries waiting without a group. Refresh passes them to Add; until then IsEmpty, CopyCount
    // and Remove take them into account, while Gather and the selection do not.
    TArray<SkillListEntry>   m_pending{21};
    // Together with the agent, the sort method and the group id, this forms the key under which a
    // group's open state is looked up.
    uint32_t                 m_prefType = GM_CTL_SKILL_LIST_PREF_NONE;
    // Starts one past the last valid method, so the first SetSortMethod call cannot match it and
    // return before a strategy is set.
    uint32_t                 m_sortMethod = SKILL_LIST_SORT_METHODS;
    uint32_t                 m_viewMode = SKILL_LIST_VIEW_NONE;
};

// The order matters: the view and the buttons must exist before SetSortMethod and SetViewMode,
// because those send messages to the buttons and regroup the page inside the view.
void CSkList::OnCreate (void *) {
    // The group list is the page of a scrolling view. The child with the GROUPS code is the view,
    // so code that wants the list itself has to go through Groups().
    const CtlViewChildParams page = { GROUPS_LIST_STYLES, CtlFrameListSelProc, nullptr };
    const FrameId view = FrameCreate(m_frameId, GROUPS_STYLES, GM_CTL_SKILL_LIST_CHILD_GROUPS, UiCtlViewProc,
        (void *)&page, nullptr);
    FrameAddClass(view, UiCtlBorderProc, 0);
    CtlViewSetScrollStep(view, GROUPS_SCROLL_STEP);
    // Set while the list is still empty, so every group that Add creates later is ordered by it.
    CtlFrameListSetSortFunc(Groups(), GmCtlSkListGroupSortsAfter);
    // The filter button exists on sealed deck maps only. Elsewhere Child returns 0 for its code,
    // and OnLayout skips it.
    if (ConstMapIsSealedDeck(MissionCliGetMapId())) {
        const FrameId filter = FrameCreate(m_frameId, 0, GM_CTL_SKILL_LIST_CHILD_FILTER, GmCtlSkListButtonProc,
            nullptr, nullptr);
        FrameSendMsg(filter, GM_SKLIST_BUTTON_MSG_FILTER, P(PrefGetValue(PREF_VALUE_SKILL_LIST_FILTER_RARITY) ? 1 : 0),
            nullptr);
    }
    FrameCreate(m_frameId, 0, GM_CTL_SKILL_LIST_CHILD_SORT, GmCtlSkListButtonProc, nullptr, nullptr);
    FrameCreate(m_frameId, 0, GM_CTL_SKILL_LIST_CHILD_VIEW, GmCtlSkListButtonProc, nullptr, nullptr);
    if (HasCard())
        FrameCreate(m_frameId, CARD_STYLES, GM_CTL_SKILL_LIST_CHILD_CARD, GmCtlSkCardProc, nullptr, nullptr);
    const CtlTextCreateParam header = { nullptr };
    FrameCreate(m_frameId, HEADER_STYLES, GM_CTL_SKILL_LIST_CHILD_HEADER, UiCtlTextProc, (void *)&header, nullptr);
    // This first call always sets the strategy, and the Regroup it causes finds no groups. A
    // stored value outside the valid range asserts.
    SetSortMethod(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
    SetViewMode(PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE));
    FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_CHANGED);
    FrameSubscribeMsg(m_frameId, UI_MSG_PROFESSION_CHANGED);
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_VALUE_CHANGED);
    FrameSubscribeMsg(m_frameId, UI_MSG_SKILL_LIST_GROUP_STATE);
}

// Returns the view's page, or 0 when the view does not exist.
FrameId CSkList::Groups () const {
    const FrameId view = Child(GM_CTL_SKILL_LIST_CHILD_GROUPS);
    return view ? CtlViewGetPage(view) : 0;
}

FrameId CSkList::Group (uint32_t groupId) const {
    return CtlFrameListGetItemFrameId(Groups(), groupId);
}

// The selection has two levels: the list knows which group is selected, and that group knows which
// skill. GetSelection asks the two in turn.
FrameId CSkList::SelectedGroup () const {
    uint32_t groupId = 0;
    return CtlFrameListGetSelection(Groups(), &groupId) ? Group(groupId) : 0;
}

// The next sibling is looked up after the send, starting from the current group, so a message sent
// this way must not destroy the group that receives it.
void CSkList::EachGroup (uint32_t msgId, uint32_t value) {
    const FrameId groups = Groups();
    for (FrameId group = FrameGetRelative(groups, FRAME_REL_CHILD_FIRST, 0); group;
         group = FrameGetRelative(groups, FRAME_REL_CHILD_NEXT, group))
        FrameSendMsg(group, msgId, P(value), nullptr);
}

void CSkList::Add (const SkillListEntry & entry) {
    ASSERT(entry.skillId && "entry.skillId");
    ASSERT(m_groupingStrategy && "m_groupingStrategy");
    // Existing groups must have been built with the current strategy, or the id would match the
    // wrong group or none. SetSortMethod keeps this true by regrouping whenever the strategy
    // changes.
    const uint32_t groupId = m_groupingStrategy->groupId(entry.skillId, m_agent);
    const FrameId groups = Groups();
    FrameId group = Group(groupId);
    // Has to be worked out before the group is created, since IsEmpty is false afterwards. If the
    // group already exists the list cannot be empty, and the walk is skipped.
    const bool wasEmpty = !group && IsEmpty();
    if (!group) {
        GmSkListGroupInfo info = {};
        m_groupingStrategy->info(entry.skillId, m_agent, &info);
        // The sort key and title go in at creation because the list's sort function asks the group
        // itself for both.
        const GmCtlSkListGroupCreate create = { info.sortKey, info.title };
        // Of the list's own styles, only the no-card bit is passed on to the group.
        const uint32_t styles = FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
        group = CtlFrameListAddItem(groups, styles, groupId, GmCtlSkListGroupProc, (void *)&create);
        // SetAgent and SetViewMode reach only the groups that exist when they run, so a new group
        // is brought up to date here, before it gets its first entry.
        FrameSendMsg(group, GM_SKLIST_GROUP_MSG_SET_AGENT, P(m_agent), nullptr);
        FrameSendMsg(group, GM_SKLIST_GROUP_MSG_SET_VIEW, P(m_viewMode), nullptr);
        FrameSendMsg(group, GM_SKLIST_GROUP_MSG_SET_OPEN,
            P(SkillListContextGetState(m_agent, m_prefType, m_sortMethod, groupId)), nullptr);
    }
    FrameSendMsg(group, GM_SKLIST_GROUP_MSG_ADD, (void *)&entry, nullptr);
    // The first group in an empty list becomes the selected one. The frame is checked again
    // because the messages above may have led to its removal.
    if (wasEmpty && FrameIsValid(group))
        CtlFrameListSelect(groups, groupId);
}

// Removes a single copy. A waiting entry goes first, the newest before older ones, and the groups
// are then left alone; only if none is waiting does the skill's group lose one.
void CSkList::Remove (uint32_t skill) {
    for (unsigned i = m_pending.Count(); i--;) {
        if (m_pending[i].skillId == skill) {
            m_pending.RemoveAt(i);
            return;
        }
    }
    ASSERT(m_groupingStrategy && "m_groupingStrategy");
    const uint32_t groupId = m_groupingStrategy->groupId(skill, m_agent);
    const FrameId group = Group(groupId);
    // Removing a skill that is neither waiting nor in a group is a caller's error.
    ASSERT(group && "groupFrameId");
    FrameSendMsg(group, GM_SKLIST_GROUP_MSG_REMOVE, P(skill), nullptr);
    uint32_t empty = 0;
    FrameSendMsg(group, GM_SKLIST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
    // A group goes as soon as its last entry does. IsEmpty depends on this, as it only looks for a
    // first group and never asks what it holds.
    if (empty)
        FrameSendMsg(Groups(), CTL_FLIST_MSG_REMOVE, P(groupId), nullptr);
}

// Unlike Regroup, which empties the groups only to fill them again, this drops the waiting entries
// too.
void CSkList::Clear () {
    FrameSendMsg(Groups(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    m_pending.Clear();
}

bool CSkList::IsEmpty () const {
    return !m_pending.Count() && !FrameGetRelative(Groups(), FRAME_REL_CHILD_FIRST, 0);
}

void CSkList::GetSelection (SkillListEntry * entry) const {
    *entry = {};
    // With no group selected the entry stays zeroed, so callers read skillId 0 as no selection.
    if (const FrameId group = SelectedGroup())
        FrameSendMsg(group, GM_SKLIST_GROUP_MSG_GET_SEL, nullptr, entry);
}

uint32_t CSkList::CopyCount (uint32_t skill) const {
    ASSERT(m_groupingStrategy && "m_groupingStrategy");
    uint32_t copies = 0;
    // Only one group can hold the skill under the current strategy, so there is no need to ask the
    // others. Two copies there and one waiting give 3.
    if (const FrameId group = Group(m_groupingStrategy->groupId(skill, m_agent)))
        FrameSendMsg(group, GM_SKLIST_GROUP_MSG_COPY_COUNT, P(skill), &copies);
    for (unsigned i = 0; i < m_pending.Count(); ++i)
        copies += m_pending[i].skillId == skill;
    return copies;
}

// All groups write into the same array, in their order in the list. Waiting entries are left out,
// so a Regroup does not bring them in.
void CSkList::Gather (TArray<SkillListEntry> * entries) const {
    const FrameId groups = Groups();
    for (FrameId group = FrameGetRelative(groups, FRAME_REL_CHILD_FIRST, 0); group;
         group = FrameGetRelative(groups, FRAME_REL_CHILD_NEXT, group))
        FrameSendMsg(group, GM_SKLIST_GROUP_MSG_GATHER, nullptr, entries);
}

void CSkList::ShowOnCard (const SkillListEntry & entry) {
    // The card may be ruled out by style, in which case nothing is sent. Skill 0 is sent like any
    // other; OnGroupNotify uses it when the selection is cleared. Flags are cut to the low three
    // bits, so 0x0D arrives as 5.
    if (const FrameId card = HasCard() ? Child(GM_CTL_SKILL_LIST_CHILD_CARD) : 0) {
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, P(entry.skillId), nullptr);
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, P(entry.flags & CARD_FLAGS_MASK), nullptr);
    }
}

// Every entry again under the current strategy; the selection and the card stay.
void CSkList::Regroup () {
    SkillListEntry selected = {};
    // The selection and the entries must both be read before the groups are removed, because the
    // groups are the only place that holds them.
    GetSelection(&selected);
    TArray<SkillListEntry> entries{GATHER_START};
    Gather(&entries);
    FrameSendMsg(Groups(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    for (unsigned i = 0; i < entries.Count(); ++i)
        Add(entries[i]);
    // Add may already have selected the first group it made; this puts the earlier skill back. The
    // second call shows the saved entry with its own flags, whichever copy of the skill the group
    // picked.
    if (selected.skillId) {
        SelectSkill(selected.skillId);
        ShowOnCard(selected);
    }
}

// The groups stay as they are; only what waited is added.
void CSkList::Refresh () {
    TArray<SkillListEntry> entries{GATHER_START};
    // The gathered entries serve only the check that no group holds a zero skill id.
    Gather(&entries);
    for (unsigned i = 0; i < entries.Count(); ++i)
        ASSERT(entries[i].skillId && "entry.skillId");
    // The waiting entries are moved to a local array and the member is cleared before adding. Add
    // calls IsEmpty, which counts m_pending, so entries left there would stop the first new group
    // from being selected.
    TArray<SkillListEntry> pending{21};
    pending.AddArray(m_pending);
    m_pending.Clear();
    for (unsigned i = 0; i < pending.Count(); ++i)
        Add(pending[i]);
}

void CSkList::SelectSkill (uint32_t skill) {
    ASSERT(m_groupingStrategy && "m_groupingStrategy");
    // A skill without a group leaves the selection as it was. The card is then set from what is
    // actually selected, not from the skill asked for.
    if (const FrameId group = Group(m_groupingStrategy->groupId(skill, m_agent)))
        FrameSendMsg(group, GM_SKLIST_GROUP_MSG_SELECT, P(skill), nullptr);
    // Selecting can set off notifications that travel up to the parent before the send returns. If
    // the list's frame is no longer valid after that, there is nothing left to show.
    if (!FrameIsValid(m_frameId))
        return;
    SkillListEntry entry = {};
    GetSelection(&entry);
    ShowOnCard(entry);
}

void CSkList::SetSortMethod (uint32_t sortMethod) {
    ASSERT(sortMethod < SKILL_LIST_SORT_METHODS && "sortMethod < SKILL_LIST_SORT_METHODS");
    if (sortMethod == m_sortMethod)
        return;
    // Stored before Regroup, because Add looks up the open state of each new group under
    // m_sortMethod.
    m_sortMethod = sortMethod;
    FrameSendMsg(Child(GM_CTL_SKILL_LIST_CHILD_SORT), GM_SKLIST_BUTTON_MSG_SORT, P(sortMethod), nullptr);
    const GmSkListStrategy * strategy = GmCtlSkListGetStrategy(sortMethod);
    // Strategies are compared by address, which works because GmCtlSkListGetStrategy returns
    // pointers into one fixed table.
    if (strategy != m_groupingStrategy) {
        m_groupingStrategy = strategy;
        Regroup();
    }
}

void CSkList::SetViewMode (uint32_t viewMode) {
    ASSERT(viewMode < SKILL_LIST_VIEW_MODES && "viewMode < SKILL_LIST_VIEW_MODES");
    if (viewMode == m_viewMode)
        return;
    m_viewMode = viewMode;
    FrameSendMsg(Child(GM_CTL_SKILL_LIST_CHILD_VIEW), GM_SKLIST_BUTTON_MSG_VIEW, P(viewMode), nullptr);
    // The view mode does not affect grouping, so the groups are told in place. Groups made later
    // get the mode from m_viewMode in Add.
    EachGroup(GM_SKLIST_GROUP_MSG_SET_VIEW, viewMode);
}

void CSkList::SetAgent (uint32_t agent) {
    if (agent == m_agent)
        return;
    // Set first, since Refresh may create groups and Add hands m_agent to each of them.
    m_agent = agent;
    Refresh();
    if (const FrameId card = HasCard() ? Child(GM_CTL_SKILL_LIST_CHILD_CARD) : 0)
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_AGENT, P(agent), nullptr);
    EachGroup(GM_SKLIST_GROUP_MSG_SET_AGENT, agent);
    // Only the profession strategy takes its sort key and title from the agent; the other groups
    // remain right as they are.
    if (m_sortMethod == SKILL_LIST_SORT_PROFESSION)
        Regroup();
    // Open states are stored per agent, so the groups that were kept need theirs read again.
    ReadGroupStates();
}

void CSkList::ReadGroupStates () {
    const FrameId groups = Groups();
    for (FrameId group = FrameGetRelative(groups, FRAME_REL_CHILD_FIRST, 0); group;
         group = FrameGetRelative(groups, FRAME_REL_CHILD_NEXT, group)) {
        // The child code of a group is its group id, as given to CtlFrameListAddItem in Add.
        const uint32_t state = SkillListContextGetState(m_agent, m_prefType, m_sortMethod, FrameGetChildCode(group));
        FrameSendMsg(group, GM_SKLIST_GROUP_MSG_SET_OPEN, P(state), nullptr);
    }
}

void CSkList::OnGroupNotify (const FrameNotifyMsg & group) {
    switch (group.notifyId) {
        case GM_SKLIST_GROUP_NOTIFY_CLEARED: {
            ShowOnCard({ 0, 0 });
            const SkillListEntry none = {};
            // The parent gets a pointer to a local entry here and in the selected case, so it must
            // copy what it wants to keep before returning.
            FrameNotifyParent(m_frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&none, 0);
            return;
        }
        case GM_SKLIST_GROUP_NOTIFY_ICON_SIZE:
            FrameNotifyParent(m_frameId, GM_CTL_SKILL_LIST_NOTIFY_ICON_SIZE, group.value1, group.value2);
            return;
        case GM_SKLIST_GROUP_NOTIFY_CAN_DRAG:
            FrameNotifyParent(m_frameId, GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG, group.value1, group.value2);
            return;
        case GM_SKLIST_GROUP_NOTIFY_HEADER:
            // Only the stored state is toggled here. The group itself is told to open or close in
            // the handler for UI_MSG_SKILL_LIST_GROUP_STATE.
            SkillListContextToggle(m_agent, m_prefType, m_sortMethod, group.childCode);
            return;
        case GM_SKLIST_GROUP_NOTIFY_TITLE:
            // Groups with equal sort keys are ordered by decoded title, so a title notification
            // makes the list place that group again.
            FrameSendMsg(Groups(), CTL_FLIST_MSG_PLACE, P(group.childCode), nullptr);
            return;
        case GM_SKLIST_GROUP_NOTIFY_SELECTED: {
            // Copied before the card and the parent are told, so that the entry passed on does not
            // depend on the group's storage while those calls run.
            const SkillListEntry entry = *(const SkillListEntry *)group.value1;
            ShowOnCard(entry);
            FrameNotifyParent(m_frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&entry, 0);
            return;
        }
        default:
            return;
    }
}

void CSkList::BroadcastFilter (uint32_t value) {
    SkillListFilterMsg msg = { PrefGetValue(PREF_VALUE_SEALED_SEED), PrefGetValue(PREF_VALUE_SEALED_COUNT), {}, value };
    // The filter flags are consecutive preferences starting at 73, so flags[2] comes from
    // preference flag 75. The message is on the stack and is valid only during the broadcast.
    for (uint32_t i = 0; i < ARRSIZE(msg.flags); ++i)
        msg.flags[i] = PrefGetFlag(PREF_FILTER_FLAG_FIRST + i);
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_FILTER, &msg, nullptr);
}

void CSkList::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.childCode) {
        case GM_CTL_SKILL_LIST_CHILD_GROUPS:
            // The list wraps what a group sends: value1 points to the group's own notification,
            // whose childCode is the group id that OnGroupNotify uses.
            if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM)
                OnGroupNotify(*(const FrameNotifyMsg *)notify.value1);
            return;
        case GM_CTL_SKILL_LIST_CHILD_FILTER:
            if (notify.notifyId == GM_SKLIST_BUTTON_NOTIFY_OTHER)
                BroadcastFilter((uint32_t)notify.value1);
            return;
        case GM_CTL_SKILL_LIST_CHILD_SORT:
            // The button changes the preference, not the list. The list follows through
            // UI_MSG_PREF_VALUE_CHANGED and OnPrefValue, which also keeps other lists subscribed
            // to it in step. The view button works the same way.
            if (notify.notifyId == GM_SKLIST_BUTTON_NOTIFY_SORT)
                PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, (uint32_t)notify.value1);
            return;
        case GM_CTL_SKILL_LIST_CHILD_VIEW:
            if (notify.notifyId == GM_SKLIST_BUTTON_NOTIFY_OTHER)
                PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, (uint32_t)notify.value1);
            return;
        case GM_CTL_SKILL_LIST_CHILD_CARD:
            // These two ids go up to the parent unchanged, unlike those from groups, which
            // OnGroupNotify translates.
            if (notify.notifyId == GM_CTL_SK_CARD_NOTIFY_ICON_SIZE || notify.notifyId == GM_CTL_SK_CARD_NOTIFY_CAN_DRAG)
                FrameNotifyParent(m_frameId, notify.notifyId, notify.value1, notify.value2);
            return;
        default:
            return;
    }
}

// The toolbar at the top right, the header at the top left, the card along the bottom
// (unless too little would be left for the groups), the groups in the rest.
void CSkList::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    // A frame without area leaves the children where they were.
    if (layout.width <= 0 || layout.height <= 0)
        return;
    FrameRectF band = { 0, 0, layout.width, layout.height };
    float bandHeight = 0;
    // Each placed button takes its width off the band, so the order here is the order from the
    // right edge inwards. The tallest button sets the height of the band.
    for (uint32_t code : { GM_CTL_SKILL_LIST_CHILD_VIEW, GM_CTL_SKILL_LIST_CHILD_SORT, GM_CTL_SKILL_LIST_CHILD_FILTER }) {
        const FrameId button = Child(code);
        if (!button)
            continue;
        FrameMarginsParams params = {};
        FrameSetMargins(button, PLACE_BUTTON, &band, &params);
        bandHeight = std::fmax(bandHeight, params.outHeight);
    }
    FrameRectF rect = { 0, 0, layout.width, layout.height };
    if (const FrameId header = Child(GM_CTL_SKILL_LIST_CHILD_HEADER)) {
        // The header is placed in a copy, so its inset does not reduce the room left for the card
        // and the groups.
        FrameRectF corner = rect;
        FrameMarginsInset(HEADER_INSET, FRAME_MARGINS_TOP, &corner);
        FrameSetMargins(header, PLACE_HEADER, &corner, nullptr);
    }
    FrameMarginsInset(bandHeight + BAND_GAP, FRAME_MARGINS_TOP, &rect);
    if (const FrameId card = HasCard() ? Child(GM_CTL_SKILL_LIST_CHILD_CARD) : 0) {
        // The room between the card and the band, the gap over the card included.
        const bool room = rect.y1 - rect.y0 - CARD_HEIGHT >= CARD_MIN_LIST;
        // With a height of 300 and a 20 high band, 300 - 22 - 145 = 133 is left, so the card shows
        // and the groups get 130 after the gap. With a height of 220 only 53 is left: the card is
        // hidden and the groups get all 198.
        FrameShow(card, room);
        if (room) {
            FrameMarginsParams params = { FrameMarginsParams::INPUT_HEIGHT_EXACT, 0, CARD_HEIGHT, 0, 0, 0, 0 };
            FrameSetMargins(card, PLACE_CARD, &rect, &params);
            // Placing the card has already moved the bottom of the rectangle above it, so only the
            // gap remains to be taken off.
            FrameMarginsInset(CARD_GAP, FRAME_MARGINS_BOTTOM, &rect);
        }
    }
    if (const FrameId groups = Child(GM_CTL_SKILL_LIST_CHILD_GROUPS))
        FrameSetMargins(groups, PLACE_FILL, &rect, nullptr);
}

void CSkList::OnMeasure (void * data) {
    // The list has no natural size of its own and accepts whatever size it is offered.
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    *measure.answer = { measure.width, measure.height };
}

void CSkList::OnPrefValue (uint32_t id, uint32_t value) {
    switch (id) {
        case PREF_VALUE_SKILL_LIST_FILTER_RARITY:
            // The new value itself is not used here; the change only triggers a refresh, and only
            // if the owner's mask asks for it.
            if (m_refreshFlags & GM_CTL_SKILL_LIST_REFRESH_RARITY)
                Refresh();
            return;
        case PREF_VALUE_SKILL_LIST_SORT_METHOD:
            // Both setters return early when the value is already in use, so a repeated
            // notification costs nothing.
            SetSortMethod(value);
            return;
        case PREF_VALUE_SKILL_LIST_VIEW_MODE:
            SetViewMode(value);
            return;
        default:
            return;
    }
}

uint32_t CSkList::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // Depending on the message, data is either a pointer or a packed number. This reading is
    // meaningful only in the cases that use value; the others cast data themselves.
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case GM_CTL_SKILL_LIST_MSG_CLEAR:
            Clear();
            return 0;
        case GM_CTL_SKILL_LIST_MSG_ADD:
            ASSERT(data && "entry");
            Add(*(const SkillListEntry *)data);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_REMOVE:
            Remove(value);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
            ASSERT(result && "isEmpty");
            *(uint32_t *)result = IsEmpty();
            return 0;
        case GM_CTL_SKILL_LIST_MSG_GET_SEL:
            ASSERT(result && "selection");
            GetSelection((SkillListEntry *)result);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_COPY_COUNT:
            ASSERT(result && "copyCount");
            *(uint32_t *)result = CopyCount(value);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_SELECT:
            SelectSkill(value);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_SET_AGENT:
            SetAgent(value);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_REFRESH:
            // The mask is kept for later preference changes; the refresh that follows happens
            // whatever the mask says.
            m_refreshFlags = value;
            Refresh();
            return 0;
        case GM_CTL_SKILL_LIST_MSG_SET_PREF:
            // GM_CTL_SKILL_LIST_PREF_NONE is itself a valid value, hence the inclusive limit.
            ASSERT(value <= GM_CTL_SKILL_LIST_PREF_NONE);
            m_prefType = value;
            ReadGroupStates();
            return 0;
        case GM_CTL_SKILL_LIST_MSG_SET_HEADER:
            if (const FrameId header = Child(GM_CTL_SKILL_LIST_CHILD_HEADER))
                CtlTextSetCodedText(header, (const wchar_t *)data);
            return 0;
        case CHAR_UI_MSG_ATTRIB_CHANGED: {
            const CharCliAttribChanged * changed = (const CharCliAttribChanged *)data;
            // An attribute change matters only for the list's own agent, and only while preference
            // flag 53 is on.
            if (changed && m_agent && changed->agent == m_agent && PrefGetFlag(PREF_FLAG_REFRESH))
                Refresh();
            return 0;
        }
        case UI_MSG_PROFESSION_CHANGED: {
            const uint32_t * words = (const uint32_t *)data;
            // The first word is the agent. Other strategies do not look at professions, so their
            // groups stay.
            if (words && m_agent && words[0] == m_agent && m_sortMethod == SKILL_LIST_SORT_PROFESSION)
                Regroup();
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const uint32_t * words = (const uint32_t *)data;
            if (words && words[0] == PREF_FLAG_REFRESH && (m_refreshFlags & GM_CTL_SKILL_LIST_REFRESH_FLAG_53))
                Refresh();
            return 0;
        }
        case UI_MSG_PREF_VALUE_CHANGED: {
            const uint32_t * words = (const uint32_t *)data;
            if (words)
                OnPrefValue(words[0], words[1]);
            return 0;
        }
        case UI_MSG_SKILL_LIST_GROUP_STATE: {
            const SkillListGroupState * state = (const SkillListGroupState *)data;
            // The message goes to all subscribers, so the list first checks that agent, preference
            // type and sort method are its own. A state for a group that does not exist now can be
            // ignored: Add reads the stored state when it creates one.
            if (state && state->agent == m_agent && state->prefType == m_prefType && state->sortMethod == m_sortMethod)
                if (const FrameId group = Group(state->value))
                    FrameSendMsg(group, GM_SKLIST_GROUP_MSG_SET_OPEN, P(state->state), nullptr);
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// Two buffers, because a comparison needs both titles at once. Being static they are reused
// between comparisons, but they are also shared by all lists, so a comparison must not start
// inside another one.
TArray<wchar_t> & TitleBuffer (unsigned which) {
    static TArray<wchar_t> s_titles[2];
    return s_titles[which];
}

} // namespace

const GmSkListStrategy * GmCtlSkListGetStrategy (uint32_t sortMethod) {
    // The returned pointer stays valid for the life of the program, so m_groupingStrategy needs no
    // ownership.
    ASSERT(sortMethod < ARRSIZE(s_strategies) && "groupingStrategy");
    return &s_strategies[sortMethod];
}

// By sort key, then by the header's decoded title; equal groups keep their order.
bool GmCtlSkListGroupSortsAfter (FrameId a, FrameId b) {
    uint32_t keyA = 0, keyB = 0;
    FrameSendMsg(a, GM_SKLIST_GROUP_MSG_SORT_KEY, nullptr, &keyA);
    FrameSendMsg(b, GM_SKLIST_GROUP_MSG_SORT_KEY, nullptr, &keyB);
    if (keyA != keyB)
        return keyA > keyB;
    TArray<wchar_t> & titleA = TitleBuffer(0);
    TArray<wchar_t> & titleB = TitleBuffer(1);
    FrameSendMsg(a, GM_SKLIST_GROUP_MSG_GET_TITLE, nullptr, &titleA);
    FrameSendMsg(b, GM_SKLIST_GROUP_MSG_GET_TITLE, nullptr, &titleB);
    // An empty title is compared as an empty string and not through the array's pointer. The
    // strict test makes equal titles return false in both directions, which a sort function needs.
    return StrCmp(titleA.Count() ? titleA.Ptr() : L"", titleB.Count() ? titleB.Ptr() : L"") > 0;
}

// CSkList is local to this source file, so other code creates a list by passing this procedure to
// FrameCreate.
uint32_t GmCtlSkListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkList>(hdr, data, result);
}
