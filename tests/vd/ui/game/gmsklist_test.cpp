// The skill lists: the remembered group states of each agent (attribute groups following
// the ranks, the player's own toggles standing, the reset), the list control's copies,
// groupings, icon grid, drag negotiation, regrouping, toolbar and card, and its groups
// following a header click in every list of the same agent, kind and grouping.
#include "gmviewtest.h"
#include <cstdio>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charskill.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlskcard.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/controls/gmctlsklistlocal.h"
#include "vd/ui/game/controls/sklistpick.h"
#include "vd/ui/game/gmnotifytext.h"
#include "vd/ui/game/gmskcapture.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/game/gmsklistctx.h"
#include "vd/ui/game/gmskplace.h"
#include "vd/ui/game/gmsktome.h"

namespace gmsklisttest {

using namespace gmviewtest;

// The agent numbers rise (50, 60, 61) in the order the tests first rank them, which SetRank needs:
// it appends a new agent's state at the end of an array that must stay sorted by agent.
const uint32_t AGENT      = 50;         // the controlled character
const uint32_t HERO_AGENT = 60;
const uint32_t HERO       = 5;          // user 6
// Its hero number is CHAR_HEROES. The rebuild test ranks this agent to show that the context
// passes over it and broadcasts nothing for it.
const uint32_t LAST_HERO_AGENT = 61;    // hero id 38: beyond the users
// The range the fixture replaces with made-up rows and puts back afterwards. A test may stand in
// its own row for an id in this range without restoring it; an id outside it would keep the test's
// row.
const uint32_t FIRST_SKILL = 1, LAST_SKILL = 40;
// The child code of a list's owner frame. The header test adds 1 and 2 to it, so that three owners
// under the same parent stay apart by code.
const uint32_t OWNER_CODE = 0x5C1;

// Carries a plain number in a message's pointer argument. The step through uintptr_t widens the
// 32-bit value to pointer size first, so that the conversion is well defined on 64-bit builds too.
void * P (uint32_t value) {
    return (void *)(uintptr_t)value;
}

// Copies a coded string into a value that can be compared with == and outlives the source. A null
// pointer becomes the empty string instead of reaching the wstring constructor, which may not be
// given null.
std::wstring W (const CodedString * coded) {
    return coded ? std::wstring(coded) : std::wstring();
}

// What the lists' owners and the context's broadcasts told.
struct Heard {
    // Copies of the group state broadcasts in the order heard, so tests can check both how many
    // came and which came first.
    std::vector<SkillListGroupState> states;
    // Entries the lists reported to their owner; a skillId of 0 stands for a group that has no
    // selection.
    std::vector<SkillListEntry>      selections;
    // Counts of the two drag questions: whether a drag may start, and how large its picture should
    // be. The second is expected only after the first was answered with yes.
    unsigned                         canDrag = 0, iconSize = 0;
    // The answer OwnerProc writes when asked about a drag; 0 refuses.
    uint32_t                         allow = 0;
    // Makes OwnerProc destroy the asking list in the middle of its own question, without writing
    // an answer.
    bool                             destroyOnAsk = false;
};
// Shared by the frame procedures, which have no way to reach the fixture object. SetUp replaces it
// whole, so nothing heard in one test counts in the next.
inline Heard s_heard;

// Subscribes itself on its own create message, so the watcher hears broadcasts from the moment it
// exists. The payload is copied out because the pointer belongs to the sender, and each message
// still goes on to the default handling.
uint32_t WatcherProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, UI_MSG_SKILL_LIST_GROUP_STATE);
    else if (hdr.msgId == UI_MSG_SKILL_LIST_GROUP_STATE)
        s_heard.states.push_back(*(const SkillListGroupState *)data);
    return FrameDefProc(hdr, data, result);
}

// Stands in for the dialog around a list. Child notifications end here with 0, handled or not;
// everything else takes the default path, without which the frame would not get its ordinary
// treatment.
uint32_t OwnerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId != FRAME_MSG_CHILD_NOTIFY)
        return FrameDefProc(hdr, data, result);
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.notifyId) {
        case GM_CTL_SKILL_LIST_NOTIFY_SELECTION:
            // value1 points at the list's entry, valid during the notification, so a copy is kept.
            s_heard.selections.push_back(*(const SkillListEntry *)notify.value1);
            break;
        case GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG:
            ++s_heard.canDrag;
            // Destroying takes precedence over answering: with the asking list gone, value2 is not
            // written through, since it may point into that list's call. When the list lives on, a
            // null value2 means there is no place for an answer and is skipped.
            if (s_heard.destroyOnAsk)
                FrameDestroy(notify.childId);
            else if (notify.value2)
                *(uint32_t *)notify.value2 = s_heard.allow;
            break;
        case GM_CTL_SKILL_LIST_NOTIFY_ICON_SIZE:
            ++s_heard.iconSize;
            break;
        default:
            break;
    }
    return 0;
}

// A row of the fixture's skill ids: its name text, profession, attribute and costs.
ConstSkill Row (uint32_t skill, uint32_t profession, uint32_t attribute, uint32_t energyCode = 0,
                uint32_t adrenaline = 0, uint32_t flags = 0) {
    // Starting from the empty row means that fields not set below, such as recharge, activation,
    // title or comboStep, hold the empty row's values until a test fills them in.
    ConstSkill row = ConstSkillEmptyRow(skill);
    row.type = 1;
    row.campaign = 1;
    // Profession, attribute and energy code are cut to 8 bits and adrenaline to 16, so larger
    // arguments would silently wrap.
    row.profession = (uint8_t)profession;
    row.attribute = (uint8_t)attribute;
    row.energyCode = (uint8_t)energyCode;
    row.adrenaline = (uint16_t)adrenaline;
    row.flags = flags;
    // The name text follows from the id, so a test can state the expected name without a lookup:
    // skill 9 is named by text 10009, which is what CardName is compared with.
    row.nameText = 10000 + skill;
    row.icon = 0x600000 + skill;
    return row;
}

// The fixture for the lists without a server. It swaps in known skill rows, fixes the grouping and
// view preferences, registers two heroes and listens to group broadcasts, then puts all of that
// back. The static helpers walk the frame tree from a list down to its entries.
class GmSkillListTest : public GmViewUiTest {
protected:
    void SetUp () override {
        // The base class is set up first and torn down last, so that the steps in between run
        // while its environment stands.
        GmViewUiTest::SetUp();
        for (uint32_t skill = FIRST_SKILL; skill <= LAST_SKILL; ++skill) {
            m_saved.push_back(ConstSkillGetData(skill));
            // Profession is 1 + skill % 3 and attribute is skill % 4, and the tests compute their
            // group ids from this. Skill 9 gets profession 1 and attribute 1; skill 14 gets
            // profession 3 and attribute 2; the multiples of 4 share attribute 0.
            ConstSkillStandIn(Row(skill, 1 + skill % 3, skill % 4));
        }
        m_sort = PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD);
        m_view = PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE);
        // Grouping 0 is by attribute, so without further setting a list's group ids are skill % 4.
        PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 0);
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_LARGE);
        missiontest::Context().playerId = 0;
        CharCliContext * c = CharCliGetContext();
        c->valueAgent = AGENT;
        // One record is reused for two heroes: the first has a number the context can hold, the
        // second has CHAR_HEROES, just past it.
        CharCliActiveHero hero = {};
        hero.hero = HERO;
        hero.agent = HERO_AGENT;
        c->heroes.active.Add(hero);
        hero.hero = CHAR_HEROES;
        hero.agent = LAST_HERO_AGENT;
        c->heroes.active.Add(hero);
        // The context is reset and the record cleared before the watcher is created, so the first
        // broadcast a test counts is one it caused itself.
        SkillListContextReset();
        s_heard = Heard();
        m_watcher = FrameCreate(0, 0, 0x5C0, WatcherProc, nullptr, nullptr);
    }
    void TearDown () override {
        // The watcher goes before the constants, preferences and context are put back, so it takes
        // no part in what that sets off.
        FrameDestroy(m_watcher);
        // A row carries its own skill id, so handing it back is enough to restore the right slot.
        for (const ConstSkill & row : m_saved)
            ConstSkillStandIn(row);
        PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, m_sort);
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, m_view);
        CharCliContext * c = CharCliGetContext();
        c->valueAgent = 0;
        c->heroes.active.Clear();
        c->attribStates.Clear();
        SkillListContextReset();
        GmViewUiTest::TearDown();
    }

    // The agent's base rank in one attribute (a state for it made when missing).
    static void SetRank (uint32_t agent, uint32_t attrib, uint32_t base) {
        // Writes only the client's attribute table. Nothing reaches the lists until a test calls
        // SkillListContextSyncAttrib, SkillListContextRebuild or SkillListContextOnHeroUpdate,
        // which is how the tests separate a rank from the news of it.
        TArray<CharCliAttribState> & states = CharCliGetContext()->attribStates;
        unsigned index = 0;
        CharCliAttribState * state = states.FindSorted(agent, &index);
        if (!state) {
            CharCliAttribState fresh;
            fresh.agent = agent;
            // Each attribute starts at rank 0 under its own number and with no raise on offer, so
            // only ranks a test sets later count as ranked.
            for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a)
                fresh.attrib[a] = { a, 0, 0, 0, CHAR_ATTRIB_NO_RAISE };
            fresh.nextSequence = 0;
            fresh.attribPointsAvail = 0;
            fresh.attribPointsTotal = 0;
            // Made in ascending agent order, so that the array stays sorted.
            ASSERT_TRUE(!states.Count() || states[states.Count() - 1].agent < agent);
            states.Add(fresh);
            // The pointer is taken again from the array because Add stores a copy; writing the
            // rank into the local state would be lost.
            state = states.At(states.Count() - 1);
        }
        // Base and effective rank are kept equal, so a test does not depend on which of the two
        // the context reads.
        state->attrib[attrib].baseValue = state->attrib[attrib].value = base;
    }

    // An owner of the given size holding a list of the given styles filling it.
    FrameId MakeList (uint32_t styles = 0, FrameSizeF size = { 300, 600 }, uint32_t code = OWNER_CODE) {
        // The list is made as a child of an owner running OwnerProc, so its notifications land in
        // s_heard. The caller ends both by destroying the list's parent. Neither preference type
        // nor agent is set here; a test that needs them sends the messages itself.
        const FrameId owner = FrameCreate(0, 0, code, OwnerProc, nullptr, nullptr);
        FrameSetRect(owner, { 0, 0 }, size);
        const FrameId list = FrameCreate(owner, styles, 0, GmCtlSkListProc, nullptr, nullptr);
        FrameSetRect(list, { 0, 0 }, size);
        return list;
    }
    // Adds one copy; adding a skill again makes a further copy instead of replacing the first. The
    // message gets the address of a local entry, which is good just for the length of the send.
    static void Add (FrameId list, uint32_t skill, uint32_t flags = 0) {
        const SkillListEntry entry = { skill, flags };
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
    }
    // The groups do not hang directly under the list: the list has a scrolling view, the view has
    // a page, and the group frames are children of that page. Each of the lookups below starts
    // from here.
    static FrameId Groups (FrameId list) {
        return CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS));
    }
    // Returns 0 when the list has no such group, which tests use to check that a group has gone.
    static FrameId Group (FrameId list, uint32_t groupId) {
        return CtlFrameListGetItemFrameId(Groups(list), groupId);
    }
    static FrameId Entries (FrameId group) {
        return FrameGetChild(group, GM_SKLIST_GROUP_CHILD_ENTRIES);
    }
    // The copy counts from 0, so copy 2 is the third one. A missing group gives 0 at once, because
    // there is no entries frame to search; a missing entry in an existing group gives 0 too.
    static FrameId Entry (FrameId list, uint32_t groupId, uint32_t skill, uint32_t copy) {
        const FrameId group = Group(list, groupId);
        return group ? CtlFrameListGetItemFrameId(Entries(group), GmCtlSkListEntryItemId(skill, copy)) : 0;
    }
    // The group ids in the order shown.
    static std::vector<uint32_t> GroupOrder (FrameId list) {
        std::vector<uint32_t> ids;
        const FrameId groups = Groups(list);
        // Walks the siblings from first to last; a group frame's child code is its group id, so
        // the codes alone describe the order.
        for (FrameId g = FrameGetRelative(groups, FRAME_REL_CHILD_FIRST, 0); g;
             g = FrameGetRelative(groups, FRAME_REL_CHILD_NEXT, g))
            ids.push_back(FrameGetChildCode(g));
        return ids;
    }
    // Gives item ids, not bare skill ids: the copy number sits above the low 16 bits, so the
    // second copy of skill 9 appears as 65545.
    static std::vector<uint32_t> EntryOrder (FrameId group) {
        std::vector<uint32_t> ids;
        const FrameId entries = Entries(group);
        for (FrameId e = FrameGetRelative(entries, FRAME_REL_CHILD_FIRST, 0); e;
             e = FrameGetRelative(entries, FRAME_REL_CHILD_NEXT, e))
            ids.push_back(FrameGetChildCode(e));
        return ids;
    }
    static SkillListEntry Selection (FrameId list) {
        // Filled beforehand with 99, an id outside the fixture's range, so that a list leaving the
        // result untouched cannot pass for one with the expected skill, or none, selected.
        SkillListEntry entry = { 99, 99 };
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &entry);
        return entry;
    }
    // Reads the coded text of the card's name, not the decoded one, so it can be compared with
    // TextFromId directly and needs no wait for decoding. No text gives an empty string.
    static std::wstring CardName (FrameId list) {
        const FrameId card = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_CARD);
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_NAME), &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // Every name arrived, and the groups placed their entries by them (a turn later).
    bool Settled () {
        // Names are decoded in the background, and sorting and layout depend on them, so a test
        // that looks at entry order or positions calls this first. False means the wait ran out
        // with names still pending.
        if (!Until([] { return FrameTextPendingDecodes() == 0; }))
            return false;
        // The decoded names are acted on in later turns: the entries are placed by them first, and
        // the layout that follows gets the second turn.
        Turn();
        Turn();
        return true;
    }

    // The real rows of skills 1 to 40, for TearDown.
    std::vector<ConstSkill> m_saved;
    uint32_t                m_sort = 0, m_view = 0;
    FrameId                 m_watcher = 0;
};

//===========================================================================
// Group states
//===========================================================================
TEST_F(GmSkillListTest, AttributeGroupIdsNameAttributesTitlesOrNeither) {
    // An attribute keeps its own number as group id. Past the attributes, a skill without a title
    // goes to 51 and one with a title to 52 + title, so title 0 is 52 and title 47 is 99, and the
    // three ranges cannot collide.
    EXPECT_EQ(0u, GmCtlSkListAttribGroupId(0, TITLES));
    EXPECT_EQ(50u, GmCtlSkListAttribGroupId(50, TITLES));
    EXPECT_EQ(51u, GmCtlSkListAttribGroupId(CHAR_ATTRIBS, TITLES));
    EXPECT_EQ(52u, GmCtlSkListAttribGroupId(CHAR_ATTRIBS, 0));
    EXPECT_EQ(99u, GmCtlSkListAttribGroupId(CHAR_ATTRIBS, 47));
}

// A new character's attribute groups of a pref-type-1 list by attribute are closed, every
// other group open; the first rank opens a group with one broadcast, more ranks say
// nothing.
TEST_F(GmSkillListTest, TheFirstRankOpensItsGroupOnce) {
    // The first, a middle and the last attribute, all without a rank: each group is closed by
    // default.
    for (uint32_t value : { 0u, 5u, 50u })
        EXPECT_EQ(0u, SkillListContextGetState(AGENT, 1, 0, value)) << value;
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 1, 0, 51)) << "no attribute";
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 1, 0, 60)) << "a title";
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 0, 0, 5)) << "another kind of list";
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 1, 4, 5)) << "another grouping";
    // A list without a preference type, like the missing agent below, has no remembered state and
    // falls back to open.
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, GM_CTL_SKILL_LIST_PREF_NONE, 0, 5));
    EXPECT_EQ(1u, SkillListContextGetState(0, 1, 0, 5));

    // Rank and news are two steps: the table changes here, and the sync compares it with what the
    // context last saw. Going from 0 to 1 is the change that opens the group.
    SetRank(AGENT, 5, 1);
    SkillListContextSyncAttrib(AGENT, 5);
    ASSERT_EQ(1u, s_heard.states.size());
    const SkillListGroupState & opened = s_heard.states[0];
    EXPECT_EQ(AGENT, opened.agent);
    EXPECT_EQ(1u, opened.prefType);
    EXPECT_EQ(0u, opened.sortMethod);
    EXPECT_EQ(5u, opened.value);
    EXPECT_EQ(1u, opened.state);
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 1, 0, 5));
    SetRank(AGENT, 5, 2);
    SkillListContextSyncAttrib(AGENT, 5);
    // Attribute 77 lies outside the table, so the sync has to ignore it without reading past the
    // end or broadcasting.
    SkillListContextSyncAttrib(AGENT, 77);
    EXPECT_EQ(1u, s_heard.states.size()) << "more ranks, or an attribute past the table, say nothing";
}

// A group the player closed by hand stays closed while the rank rises and when it
// returns to 0, without another broadcast.
TEST_F(GmSkillListTest, AGroupClosedByHandStaysClosed) {
    SetRank(AGENT, 7, 1);
    SkillListContextSyncAttrib(AGENT, 7);
    // The first rank opened the group with broadcast one; the toggle closes it with broadcast two.
    // Both counts matter below, since the rank changes that follow must add none.
    SkillListContextToggle(AGENT, 1, 0, 7);
    ASSERT_EQ(2u, s_heard.states.size());
    EXPECT_EQ(0u, s_heard.states[1].state);
    SetRank(AGENT, 7, 4);
    SkillListContextSyncAttrib(AGENT, 7);
    EXPECT_EQ(0u, SkillListContextGetState(AGENT, 1, 0, 7));
    // Dropping to rank 0 would close an open group; this one is closed already, so there is no
    // change to tell.
    SetRank(AGENT, 7, 0);
    SkillListContextSyncAttrib(AGENT, 7);
    EXPECT_EQ(0u, SkillListContextGetState(AGENT, 1, 0, 7));
    EXPECT_EQ(2u, s_heard.states.size());
    // Ranked again: opened again.
    SetRank(AGENT, 7, 1);
    // The context saw rank 0 in between, so this is a first rank once more and overrides the
    // earlier closing by hand, with broadcast three.
    SkillListContextSyncAttrib(AGENT, 7);
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 1, 0, 7));
    EXPECT_EQ(3u, s_heard.states.size());
}

// Other groupings start open; toggling twice broadcasts twice and leaves them open. The
// reset forgets every state and rank: the defaults come back, nothing is broadcast.
TEST_F(GmSkillListTest, ToggledTwiceIsOpenAndTheResetForgets) {
    // A state is kept under agent, preference type, grouping and group value together. Grouping 4
    // is by profession, where no rank is involved and the default is open, so the first toggle
    // closes.
    SkillListContextToggle(AGENT, 1, 4, 3);
    EXPECT_EQ(0u, SkillListContextGetState(AGENT, 1, 4, 3));
    SkillListContextToggle(AGENT, 1, 4, 3);
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 1, 4, 3));
    ASSERT_EQ(2u, s_heard.states.size());
    EXPECT_EQ(0u, s_heard.states[0].state);
    EXPECT_EQ(1u, s_heard.states[1].state);

    SkillListContextToggle(HERO_AGENT, 1, 4, 3);
    EXPECT_EQ(0u, SkillListContextGetState(HERO_AGENT, 1, 4, 3)) << "each agent has its own";
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 1, 4, 3));
    SetRank(AGENT, 2, 3);
    SkillListContextSyncAttrib(AGENT, 2);
    // Cleared so that the emptiness check below speaks for the reset alone, not for the two
    // toggles, the hero's toggle and the rank before it.
    s_heard.states.clear();
    SkillListContextReset();
    EXPECT_TRUE(s_heard.states.empty());
    EXPECT_EQ(1u, SkillListContextGetState(HERO_AGENT, 1, 4, 3));
    // The character table still holds rank 3 in attribute 2, yet the group reads as closed: the
    // state comes from the context's own memory, which the reset emptied, and not from the table.
    EXPECT_EQ(0u, SkillListContextGetState(AGENT, 1, 0, 2));
    SkillListContextSyncAttrib(AGENT, 2);
    EXPECT_EQ(1u, s_heard.states.size()) << "the rank is news again after the reset";
}

// The rebuild follows the controlled character first, then the heroes; a hero the table
// cannot hold (id 38) is skipped; a hero's record syncs only the local player's.
TEST_F(GmSkillListTest, RebuildAndHeroRecordsSyncTheirAgents) {
    // Agents are ranked in ascending order, 50, 60, 61, as SetRank demands for agents new to the
    // table.
    SetRank(AGENT, 3, 1);
    SetRank(AGENT, 9, 2);
    SetRank(HERO_AGENT, 4, 1);
    SetRank(LAST_HERO_AGENT, 4, 1);
    SkillListContextRebuild();
    // Four ranks are set but three broadcasts come: attributes 9 and 3 of the controlled agent and
    // 4 of the first hero. The fourth belongs to the hero whose number the context cannot hold.
    ASSERT_EQ(3u, s_heard.states.size());
    EXPECT_EQ(AGENT, s_heard.states[0].agent);
    EXPECT_EQ(9u, s_heard.states[0].value) << "attributes from the last down";
    EXPECT_EQ(3u, s_heard.states[1].value);
    EXPECT_EQ(HERO_AGENT, s_heard.states[2].agent);
    SkillListContextSyncAttrib(LAST_HERO_AGENT, 4);
    EXPECT_EQ(3u, s_heard.states.size());

    // Attribute 4 of this hero is known since the rebuild, so only attribute 6 is news when the
    // record is taken up.
    SetRank(HERO_AGENT, 6, 1);
    const CharCliActiveHero hero = { HERO, HERO_AGENT, 0, 0, {}, 0 };
    // Any player number but the local one will do; the new rank must stay untold until the same
    // record comes in under the local player.
    SkillListContextOnHeroUpdate(hero, MissionCliGetPlayerId() + 1);
    EXPECT_EQ(3u, s_heard.states.size()) << "another player's hero";
    SkillListContextOnHeroUpdate(hero, MissionCliGetPlayerId());
    ASSERT_EQ(4u, s_heard.states.size());
    EXPECT_EQ(6u, s_heard.states[3].value);
}

//===========================================================================
// The list
//===========================================================================
// Copies of a skill are items skill, + 65536, + 131072 in its group; removing takes the
// last; the group goes with its last copy.
TEST_F(GmSkillListTest, CopiesAreNumberedAndRemovedFromTheLast) {
    const FrameId list = MakeList();
    // Under the default grouping the group id is the attribute, here 9 % 4 = 1.
    const uint32_t SKILL = 9, GROUP = 9 % 4;
    for (int i = 0; i < 3; ++i)
        Add(list, SKILL);
    uint32_t copies = 0;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, P(SKILL), &copies);
    EXPECT_EQ(3u, copies);
    // Written out, the ids are 9, 65545 and 131081: the skill in the low 16 bits and the copy
    // number above them. This keeps the ids of equal skills distinct within their group.
    EXPECT_EQ(std::vector<uint32_t>({ SKILL, SKILL + 65536, SKILL + 131072 }), EntryOrder(Group(list, GROUP)));
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, P(SKILL), nullptr);
    // Copies count from 0, so after one removal copy 1, the second, is still there and copy 2, the
    // third, is gone. Removing from the end keeps the numbering free of gaps.
    EXPECT_TRUE(Entry(list, GROUP, SKILL, 1));
    EXPECT_FALSE(Entry(list, GROUP, SKILL, 2));
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, P(SKILL), &copies);
    EXPECT_EQ(2u, copies);
    // Starts at 9 so that a message which writes no answer fails the check instead of reading as
    // 0.
    uint32_t empty = 9;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(0u, empty);
    // Two copies are left, so these two removals take the last one, and the group frame must
    // disappear with it.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, P(SKILL), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, P(SKILL), nullptr);
    EXPECT_FALSE(Group(list, GROUP));
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(1u, empty);
    FrameDestroy(FrameGetParent(list));
}

// The icon grid: as many cells of the first item's size as fit, at least one, each row
// centred; a list 300 wide holds 3 large icons a row, starting 24 in.
TEST_F(GmSkillListTest, TheGridCentresItsRows) {
    // For 300 wide and cells of 84, three fit (252), leaving 48, half of which is the 24 on the
    // left; 7 icons need 3 rows. Cells of 44 fit six times (264), giving 18 and 2 rows. At 50 wide
    // the single cell overhangs by 17 on both sides, hence the negative start. No items gives no
    // rows and no offset.
    static const struct { float width, cell; unsigned count, perRow, rows; float left; } s_cases[] = {
        { 300, 84, 7, 3, 3, 24 }, { 300, 44, 7, 6, 2, 18 }, { 84, 84, 2, 1, 2, 0 },
        { 50, 84, 2, 1, 2, -17 }, { 300, 84, 0, 1, 0, 0 },
    };
    for (const auto & c : s_cases) {
        const GmSkListGrid grid = GmCtlSkListGridCompute(c.width, { c.cell, c.cell }, c.count);
        EXPECT_EQ(c.perRow, grid.perRow) << c.width << " / " << c.cell;
        EXPECT_EQ(c.rows, grid.rows) << c.width << " / " << c.cell;
        EXPECT_FLOAT_EQ(c.left, grid.left) << c.width << " / " << c.cell;
    }
    // Laid out: the entries of one open group sit on that grid inside their list.
    const FrameId list = MakeList(0, { 330, 600 });
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, P(AGENT), nullptr);
    // Seven multiples of 4, so they share attribute 0 and land in one group, enough for more than
    // one row.
    for (uint32_t skill : { 4u, 8u, 12u, 16u, 20u, 24u, 28u })
        Add(list, skill);
    ASSERT_TRUE(Settled());
    // One more turn than Settled gives, so that the frames' rectangles are read after the layout.
    Turn();
    const FrameId entries = Entries(Group(list, 0));
    ASSERT_TRUE(FrameIsShown(entries));
    FramePointF origin = {};
    FrameSizeF size = {};
    FrameGetRects(entries, &origin, &size, nullptr, nullptr);
    // The expectation uses the measured width of the entries frame, not the list's 330, because
    // the view around the groups may take part of that width.
    const GmSkListGrid grid = GmCtlSkListGridCompute(size.w, { 84, 84 }, 7);
    unsigned i = 0;
    for (FrameId e = FrameGetRelative(entries, FRAME_REL_CHILD_FIRST, 0); e;
         e = FrameGetRelative(entries, FRAME_REL_CHILD_NEXT, e), ++i) {
        FramePointF at = {};
        FrameSizeF cell = {};
        FrameGetRects(e, &at, &cell, nullptr, nullptr);
        EXPECT_FLOAT_EQ(84, cell.w);
        // Column is i modulo the cells per row, row is i divided by it. At three in a row, entry 4
        // sits in column 1 of row 1: 84 right of the grid's start and with its bottom edge 168
        // below the top.
        EXPECT_FLOAT_EQ(grid.left + 84 * (i % grid.perRow), at.x) << "entry " << i;
        // Frame coordinates grow upwards, so the first row is the one at size.h - 84 and further
        // rows have smaller y.
        EXPECT_FLOAT_EQ(size.h - 84 * (i / grid.perRow + 1), at.y) << "entry " << i;
    }
    // Guards the loop itself: with no or too few entries the checks inside would pass unseen.
    EXPECT_EQ(7u, i);
    FrameDestroy(FrameGetParent(list));
}

// Entries sort by their decoded names, whatever order they came in.
TEST_F(GmSkillListTest, EntriesSortByName) {
    const FrameId list = MakeList();
    for (uint32_t skill : { 24u, 4u, 16u, 8u })       // Xylem, Dogwood, Pine, Hazel
        Add(list, skill);
    // Before the names are decoded there is nothing to sort by, so the order is read only after
    // the wait.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(std::vector<uint32_t>({ 4, 8, 16, 24 }), EntryOrder(Group(list, 0)));
    FrameDestroy(FrameGetParent(list));
}

// A press asks the owner whether to drag: left at 0 there is no picture to size; allowed,
// the picture is sized; an owner destroying the list meanwhile stops it quietly.
TEST_F(GmSkillListTest, TheOwnerDecidesTheDrag) {
    // Three rounds: 0 refuses, 1 allows, 2 destroys the list while it waits for the answer.
    for (int allow : { 0, 1, 2 }) {
        SCOPED_TRACE(allow);
        const FrameId list = MakeList();
        // Kept before the press, because in the third round the list is gone afterwards and can no
        // longer be asked for its parent.
        const FrameId owner = FrameGetParent(list);
        Add(list, 5);
        s_heard.canDrag = s_heard.iconSize = 0;
        s_heard.allow = allow == 1;
        s_heard.destroyOnAsk = allow == 2;
        const FrameMouseMsg press = { 0, 0, 10, 10, 1, 1, 0 };
        // The press goes straight to the first copy of skill 5 in group 5 % 4 = 1. The message
        // travels from the entry up to the owner and back inside this call, so the counts can be
        // read right after it.
        FrameMsgSend(FrameFromPublicId(Entry(list, 5 % 4, 5, 0)), FRAME_MSG_BUTTON_DOWN, (void *)&press, nullptr);
        EXPECT_EQ(1u, s_heard.canDrag);
        // The size question follows only a yes, so a refused or destroyed list must leave this
        // count at 0.
        EXPECT_EQ(allow == 1 ? 1u : 0u, s_heard.iconSize);
        // In the allowed round a drag is under way; it is ended here so that it does not reach
        // into the next round.
        FrameDragCancel();
        EXPECT_EQ(allow != 2, FrameIsValid(list));
        FrameDestroy(owner);
        s_heard.destroyOnAsk = false;
    }
}

// The eight strategies: each skill's group id, sort key and title.
TEST_F(GmSkillListTest, StrategiesGiveIdsKeysAndTitles) {
    // Three rows cover the branches of the strategies. This one has an attribute, an energy cost
    // and ordinary values in each remaining field.
    ConstSkill row = Row(30, 2, 6, 3);
    row.recharge = 20;
    row.activation = 1.5f;
    row.type = 14;
    row.comboStep = 2;
    // With the type grouping these fields are packed into the id: comboStep from bit 28,
    // weaponRequirement from bit 16 and type from bit 8. A comboStep of 0 shows up as 4 there, as
    // rows 31 and 32 expect.
    row.weaponRequirement = 0x41;
    ConstSkillStandIn(row);
    // A title skill: no attribute, a cost in adrenaline instead of energy, and elite. Its 75
    // points are expected as 3 strikes, 25 to a strike.
    ConstSkill title = Row(31, 0, CHAR_ATTRIBS, 0, 75, SKILLFLAG_ELITE);
    title.title = 3;
    title.campaign = 0;
    // The largest signed value, which the recharge grouping treats as a group with a title text of
    // its own instead of a number of seconds.
    title.recharge = 0x7FFFFFFF;
    title.type = 22;
    ConstSkillStandIn(title);
    // The row with nothing set: no attribute, title, cost, recharge or activation. It leads each
    // strategy to its fallback group. Its type 16 is expected under 10 in the type grouping.
    ConstSkill plain = Row(32, 0, CHAR_ATTRIBS);
    plain.type = 16;
    ConstSkillStandIn(plain);
    // The row holds an energy code, not an amount; the group id needs the amount the code stands
    // for, so it is looked up here as the strategy must do.
    const uint32_t energy = (uint32_t)*ConstSkillGetEnergy(3);
    struct Case {
        uint32_t sort, skill, agent, id, key;
        std::wstring title;
    };
    // Id and sort key are listed apart because they differ where groups are not ordered by number.
    // By attribute the id is 6 but the key 0, with 1 for titles and 2 for neither. By cost they
    // agree: 0 for free, 0x10000 plus strikes, 0x20000 plus energy, which also puts the groups in
    // that order. Activation counts in thousandths, so 1.5 gives 1500.
    const Case cases[] = {
        { 0, 30, 0, 6, 0, W(TextFromId(ConstAttribGetNameText(6))) },
        { 0, 31, 0, 55, 1, W(TextFromId(ConstTitleGetClientData(3).nameText)) },
        { 0, 32, 0, 51, 2, W(TextFromId(886)) },
        { 1, 30, 0, 1, 1, W(TextFromId(ConstChapterGetListText(1))) },
        { 1, 31, 0, 0, 0, W(TextFromId(888)) },
        { 2, 30, 0, 0x20000 + energy, 0x20000 + energy, W(TextEncode(58916, TEXT_PARAM_NUM_FIRST, energy, 0)) },
        { 2, 31, 0, 0x10003, 0x10003, W(TextEncode(58915, TEXT_PARAM_NUM_FIRST, 3, 0)) },
        { 2, 32, 0, 0, 0, W(TextFromId(892)) },
        { 3, 31, 0, 0, 0, W(TextFromId(59869)) },
        { 3, 30, 0, 1, 1, W(TextFromId(59870)) },
        { 4, 32, AGENT, 0, 0, W(TextFromId(57818)) },
        { 4, 30, 0, 2, 4, W(TextEncode(57821, TEXT_PARAM_CODED_FIRST, TextFromId(ConstCharGetProfessionText(2)), 0)) },
        { 5, 30, 0, 20, 20, W(TextEncode(58919, TEXT_PARAM_NUM_FIRST, 20, 0)) },
        { 5, 31, 0, 0x7FFFFFFF, 0x7FFFFFFF, W(TextFromId(58918)) },
        { 5, 32, 0, 0, 0, W(TextFromId(58917)) },
        { 6, 30, 0, (2u << 28) + (0x41u << 16) + (14u << 8) + 11, 0, W(GmSkGetTypeName(30)) },
        { 6, 31, 0, (4u << 28) + (22u << 8) + 0, 0, W(GmSkGetTypeName(31)) },
        { 6, 32, 0, (4u << 28) + (10u << 8) + 11, 0, W(GmSkGetTypeName(32)) },
        { 7, 30, 0, 1500, 1500, W(TextEncode(58921, TEXT_PARAM_CODED_FIRST, GmSkFormatQuarters(1.5f), 0)) },
        { 7, 32, 0, 0, 0, W(TextFromId(58920)) },
    };
    for (const Case & c : cases) {
        GmSkListGroupInfo info = {};
        GmCtlSkListGetStrategy(c.sort)->info(c.skill, c.agent, &info);
        // A strategy can give the id alone or as part of the full info. Both ways must agree, or a
        // skill would be looked up in another group than the one made for it.
        EXPECT_EQ(c.id, GmCtlSkListGetStrategy(c.sort)->groupId(c.skill, c.agent)) << "sort " << c.sort << " skill " << c.skill;
        EXPECT_EQ(c.id, info.groupId) << "sort " << c.sort << " skill " << c.skill;
        EXPECT_EQ(c.key, info.sortKey) << "sort " << c.sort << " skill " << c.skill;
        EXPECT_EQ(c.title, W(info.title)) << "sort " << c.sort << " skill " << c.skill;
    }
}

// Groups order by key: by cost, no cost first, then strikes, then energy; by profession
// with an agent, common skills, the primary, the secondary, then the others.
TEST_F(GmSkillListTest, GroupsOrderByKey) {
    // One skill per kind of cost: 1 is free, 2 takes 50 adrenaline and so two strikes, 3 takes 25
    // and so one, 4 and 5 take energy by code 2 and code 1.
    ConstSkillStandIn(Row(1, 0, 0));
    ConstSkillStandIn(Row(2, 1, 0, 0, 50));
    ConstSkillStandIn(Row(3, 2, 0, 0, 25));
    ConstSkillStandIn(Row(4, 3, 0, 2));
    ConstSkillStandIn(Row(5, 1, 0, 1));
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_COST);
    const FrameId list = MakeList();
    // Added out of order, so that the order read below comes from the keys and not from the order
    // of arrival.
    for (uint32_t skill : { 4u, 2u, 5u, 1u, 3u })
        Add(list, skill);
    // The amounts behind the two codes come from the constants, so the expectation is built with
    // min and max and would shrink to one group if the codes meant the same amount.
    const uint32_t e1 = 0x20000 + (uint32_t)*ConstSkillGetEnergy(1), e2 = 0x20000 + (uint32_t)*ConstSkillGetEnergy(2);
    std::vector<uint32_t> cost = { 0, 0x10001, 0x10002 };
    cost.push_back(std::min(e1, e2));
    if (e1 != e2)
        cost.push_back(std::max(e1, e2));
    EXPECT_EQ(cost, GroupOrder(list));

    // By profession for an agent without professions known: common skills first, then
    // every other profession's group (key 3).
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_PROFESSION);
    // The preference change above has already regrouped the list; naming an agent makes the keys
    // depend on that agent's professions, of which none are known here.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, P(AGENT), nullptr);
    std::vector<uint32_t> order = GroupOrder(list);
    ASSERT_EQ(4u, order.size());
    EXPECT_EQ(0u, order[0]);
    // Sorted before comparing because groups 1, 2 and 3 share key 3, and this test does not fix
    // the order among equals; only the common group's first place is checked, above.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(std::vector<uint32_t>({ 0, 1, 2, 3 }), order);
    for (uint32_t id : { 1u, 2u, 3u }) {
        uint32_t key = 0;
        FrameSendMsg(Group(list, id), GM_SKLIST_GROUP_MSG_SORT_KEY, nullptr, &key);
        EXPECT_EQ(3u, key) << id;
    }
    FrameDestroy(FrameGetParent(list));
}

// A new grouping keeps the selected entry selected and on the card.
TEST_F(GmSkillListTest, RegroupingKeepsTheSelectionAndTheCard) {
    const FrameId list = MakeList();
    // By attribute these fall into groups 3, 2, 1 and 2. By profession 3, 6 and 9 share group 1
    // and 14 goes to 3, so the selected skill 9 ends up in a different group frame than before.
    for (uint32_t skill : { 3u, 6u, 9u, 14u })
        Add(list, skill);
    ASSERT_TRUE(Settled());
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, P(9), nullptr);
    EXPECT_EQ(9u, Selection(list).skillId);
    EXPECT_EQ(std::wstring(TextFromId(10009)), CardName(list));
    // The regrouping happens within this call: the groups are read on the next line with no turn
    // between.
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_PROFESSION);
    std::vector<uint32_t> groups = GroupOrder(list);
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(std::vector<uint32_t>({ 1, 3 }), groups) << "grouped by profession now";
    EXPECT_EQ(9u, Selection(list).skillId);
    EXPECT_EQ(std::wstring(TextFromId(10009)), CardName(list));
    uint32_t copies = 0;
    // An entry that was not selected has to survive the rebuilding as well, and exactly once.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, P(14), &copies);
    EXPECT_EQ(1u, copies);
    FrameDestroy(FrameGetParent(list));
}

// A skill the owner selects by message is selected and shown on the card, in another
// group too, but the owner is not told of a selection it made itself; a click still
// tells it.
TEST_F(GmSkillListTest, ASkillSelectedByMessageIsNotReportedToItsOwner) {
    const FrameId list = MakeList();
    for (uint32_t skill : { 3u, 6u, 9u, 14u })
        Add(list, skill);
    ASSERT_TRUE(Settled());
    // Skills 9, 14 and 3 lie in attribute groups 1, 2 and 3, so each selection leaves one group
    // for another. That is the hard case: the old group gives up its selection while the new one
    // takes it.
    for (uint32_t skill : { 9u, 14u, 3u }) {
        // Emptied in each round, so the loop below judges just this selection. Reports with skill
        // 0 are allowed; any real skill id would mean the owner hears its own request back.
        s_heard.selections.clear();
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, P(skill), nullptr);
        EXPECT_EQ(skill, Selection(list).skillId);
        EXPECT_EQ(std::wstring(TextFromId(10000 + skill)), CardName(list)) << skill;
        // The group that loses the selection to another still says it has none.
        for (const SkillListEntry & heard : s_heard.selections)
            EXPECT_EQ(0u, heard.skillId) << skill << ": reported to the owner";
    }
    s_heard.selections.clear();
    const FrameId entry = Entry(list, 2, 6, 0);
    ASSERT_TRUE(entry);
    // Sends what an entry tells its parent when it is clicked, which takes the path of a player's
    // choice and must reach the owner.
    FrameNotifyParent(entry, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
    ASSERT_FALSE(s_heard.selections.empty());
    // The last report counts, since a report of no selection from the group that lost it may come
    // before.
    EXPECT_EQ(6u, s_heard.selections.back().skillId);
    FrameDestroy(FrameGetParent(list));
}

// A header clicked toggles the group in every list of the same agent, kind and grouping,
// and in no other.
TEST_F(GmSkillListTest, AHeaderClickTogglesEveryListOfItsKind) {
    const FrameId lists[3] = { MakeList(0, { 300, 600 }, OWNER_CODE), MakeList(0, { 300, 600 }, OWNER_CODE + 1),
                               MakeList(0, { 300, 600 }, OWNER_CODE + 2) };
    for (unsigned i = 0; i < 3; ++i) {
        // Agent and preference type are set before the skill is added. The first two lists share
        // agent 50, type 1 and the attribute grouping; the third differs only in its type, 0.
        FrameSendMsg(lists[i], GM_CTL_SKILL_LIST_MSG_SET_AGENT, P(AGENT), nullptr);
        FrameSendMsg(lists[i], GM_CTL_SKILL_LIST_MSG_SET_PREF, P(i < 2 ? 1 : 0), nullptr);
        Add(lists[i], 5);
    }
    const uint32_t GROUP = 5 % 4;
    // With no rank in attribute 1, the two type-1 lists start with the group closed, while the
    // type-0 list starts with it open.
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(i == 2, FrameIsShown(Entries(Group(lists[i], GROUP)))) << "list " << i;
    const FrameId header = FrameGetChild(Group(lists[0], GROUP), GM_SKLIST_GROUP_CHILD_HEADER);
    // The click goes to one list's header. That list does not just open its own group: the context
    // stores the state and broadcasts it, and both type-1 lists follow the broadcast.
    FrameSendMsg(FrameGetChild(header, UI_CTLGROUP_CHILD_OPEN), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(Entries(Group(lists[0], GROUP))));
    EXPECT_TRUE(FrameIsShown(Entries(Group(lists[1], GROUP))));
    EXPECT_TRUE(FrameIsShown(Entries(Group(lists[2], GROUP)))) << "another kind of list";
    EXPECT_EQ(1u, SkillListContextGetState(AGENT, 1, 0, GROUP));
    // One broadcast serves both lists, so a click is not answered by a second toggle from the
    // other list.
    ASSERT_EQ(1u, s_heard.states.size());
    for (const FrameId list : lists)
        FrameDestroy(FrameGetParent(list));
}

// The toolbar: the options' icons, labels and tips, the menus' orders, the faces'
// images; a pick is stored in the preference, which every list follows.
TEST_F(GmSkillListTest, ToolbarOptionsAndPicks) {
    // Mode 3 holds the eight groupings, mode 4 the three views and mode 5 the two filter states.
    // The value is what a pick stores; the icon is an index that GmCtlSkListIconImage turns into
    // an image below.
    static const struct { uint32_t mode, value, icon; TextId label, tip; } s_options[] = {
        { 3, 0, 5, 901, 57811 }, { 3, 1, 6, 57812, 57813 }, { 3, 2, 7, 57814, 57815 }, { 3, 3, 2, 59867, 59868 },
        { 3, 4, 8, 57816, 57817 }, { 3, 5, 9, 57823, 57824 }, { 3, 6, 10, 57825, 57826 }, { 3, 7, 11, 57827, 57828 },
        { 4, 0, 12, 57753, 57754 }, { 4, 1, 13, 57755, 57756 }, { 4, 2, 14, 57751, 57752 },
        { 5, 1, 15, 89070, 89071 }, { 5, 0, 16, 89072, 89073 },
    };
    for (const auto & o : s_options) {
        const GmSkListOption & option = GmCtlSkListGetOption(o.mode, o.value);
        EXPECT_EQ(o.icon, option.icon) << o.mode << "/" << o.value;
        EXPECT_EQ(o.label, option.label) << o.mode << "/" << o.value;
        EXPECT_EQ(o.tip, option.tip) << o.mode << "/" << o.value;
    }
    unsigned count = 0;
    // The menu order is separate from the values: the third item of the grouping menu is value 6.
    // A menu must therefore report the value of the chosen item, not its position. The count comes
    // back through the second argument.
    const uint32_t * order = GmCtlSkListGetMenuOrder(3, &count);
    EXPECT_EQ(std::vector<uint32_t>({ 0, 4, 6, 2, 7, 5, 3, 1 }), std::vector<uint32_t>(order, order + count));
    order = GmCtlSkListGetMenuOrder(4, &count);
    EXPECT_EQ(std::vector<uint32_t>({ 2, 1, 0 }), std::vector<uint32_t>(order, order + count));
    order = GmCtlSkListGetMenuOrder(5, &count);
    EXPECT_EQ(std::vector<uint32_t>({ 1, 0 }), std::vector<uint32_t>(order, order + count));
    // Indexed by icon, 0 to 16. There is no simple formula, as icon 0 is image 16 and icon 16 is
    // image 32, so the whole table is spelled out.
    static const uint32_t s_images[] = { 16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32 };
    for (uint32_t icon = 0; icon < ARRSIZE(s_images); ++icon)
        EXPECT_EQ(s_images[icon], GmCtlSkListIconImage(icon)) << icon;
    EXPECT_TRUE(GmCtlSkListIconHasDisabledImage(2));
    EXPECT_FALSE(GmCtlSkListIconHasDisabledImage(5));

    const FrameId list = MakeList();
    Add(list, 6);
    const FrameId sort = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_SORT);
    // Plays the menu's message that an item was chosen to the button around it, passing the value.
    // The effect has to arrive by way of the preference, since the list itself is not addressed.
    FrameNotifyParent(FrameGetChild(sort, GM_SKLIST_BUTTON_CHILD_MENU), UI_CTLMENU_NOTIFY_CHOSEN, SKILL_LIST_SORT_ELITE, 0);
    EXPECT_EQ(SKILL_LIST_SORT_ELITE, PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
    // Skill 6 carries no elite flag, so by elite it sits in group 1; under the attribute grouping
    // it would have been in group 2.
    EXPECT_EQ(std::vector<uint32_t>({ 1 }), GroupOrder(list)) << "the list followed the preference";
    const FrameId view = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW);
    FrameNotifyParent(FrameGetChild(view, GM_SKLIST_BUTTON_CHILD_MENU), UI_CTLMENU_NOTIFY_CHOSEN, SKILL_LIST_VIEW_ROWS, 0);
    EXPECT_EQ(SKILL_LIST_VIEW_ROWS, PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE));
    // Looked up again after the view change; the grouping is still by elite, so the group id is
    // still 1.
    const FrameId entry = Entry(list, 1, 6, 0);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(FrameGetChild(entry, GM_SKLIST_ENTRY_CHILD_NAME)) << "rows name their skill";
    EXPECT_TRUE(FrameGetChild(entry, GM_SKLIST_ENTRY_CHILD_HIGHLIGHT));
    FrameDestroy(FrameGetParent(list));
}

// Outside the fixture for the same reason as s_heard. The sealed-deck test empties it before each
// list it makes.
std::vector<SkillListFilterMsg> s_filters;

// Works like WatcherProc for the filter broadcast, copying the payload while it is valid.
uint32_t FilterWatcherProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, UI_MSG_SKILL_LIST_FILTER);
    else if (hdr.msgId == UI_MSG_SKILL_LIST_FILTER)
        s_filters.push_back(*(const SkillListFilterMsg *)data);
    return FrameDefProc(hdr, data, result);
}

// Only on a sealed-deck map does a list carry the two-state filter; a pick on it tells
// the sealed deck's seed, size and five options with the value picked.
TEST_F(GmSkillListTest, TheSealedDeckFilterBroadcastsItsPick) {
    // The fixture restores only the grouping and the view, so this test saves and restores the
    // values, flags and map it touches on its own.
    struct Pref { unsigned id; uint32_t value; };
    const Pref values[] = { { PREF_VALUE_SEALED_SEED, 0x1234 }, { PREF_VALUE_SEALED_COUNT, 25 },
                            { PREF_VALUE_SKILL_LIST_FILTER_RARITY, 1 } };
    std::vector<uint32_t> savedValues, savedFlags;
    for (const Pref & pref : values) {
        savedValues.push_back(PrefGetValue(pref.id));
        PrefSetValue(pref.id, pref.value);
    }
    for (unsigned i = 0; i < 5; ++i) {
        // Flags 73 to 77 are set to 0, 1, 0, 1, 0. Alternating values make a shifted or repeated
        // flag in the message visible, which equal values would hide.
        savedFlags.push_back(PrefGetFlag(73 + i));
        PrefSetFlag(73 + i, i % 2 ? 1 : 0);
    }
    const uint32_t savedMap = missiontest::Context().mapId;
    s_filters.clear();
    const FrameId watcher = FrameCreate(0, 0, 0x5C9, FilterWatcherProc, nullptr, nullptr);

    // The map is set before the list is made, because the check is on the children the list has
    // right after its creation.
    missiontest::Context().mapId = 100;
    const FrameId plain = MakeList();
    EXPECT_FALSE(FrameGetChild(plain, GM_CTL_SKILL_LIST_CHILD_FILTER)) << "not a sealed-deck map";
    FrameDestroy(FrameGetParent(plain));

    for (uint32_t map : { 796u, 830u }) {
        SCOPED_TRACE(map);
        missiontest::Context().mapId = map;
        s_filters.clear();
        const FrameId list = MakeList();
        const FrameId filter = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_FILTER);
        ASSERT_TRUE(filter);
        const FrameId menu = FrameGetChild(filter, GM_SKLIST_BUTTON_CHILD_MENU);
        // The third argument is the value chosen, 0, and it has to come back as the message's
        // value along with the seed, count and flags taken from the preferences.
        FrameNotifyParent(menu, UI_CTLMENU_NOTIFY_CHOSEN, 0, 0);
        ASSERT_EQ(1u, s_filters.size());
        const SkillListFilterMsg & msg = s_filters[0];
        EXPECT_EQ(0x1234u, msg.seed);
        EXPECT_EQ(25u, msg.count);
        for (unsigned i = 0; i < 5; ++i)
            EXPECT_EQ(i % 2 ? 1u : 0u, msg.flags[i] ? 1u : 0u) << "flag " << 73 + i;
        EXPECT_EQ(0u, msg.value);
        FrameDestroy(FrameGetParent(list));
    }

    // Removed before the preferences are restored, so the restoring cannot add to s_filters.
    FrameDestroy(watcher);
    missiontest::Context().mapId = savedMap;
    for (unsigned i = 0; i < ARRSIZE(values); ++i)
        PrefSetValue(values[i].id, savedValues[i]);
    for (unsigned i = 0; i < 5; ++i)
        PrefSetFlag(73 + i, savedFlags[i]);
}

// A placement slot icon under the mouse grows by a tenth of its size on each side and
// comes to the front; leaving puts it back where and as large as it was, behind.
TEST_F(GmSkillListTest, ASlotIconGrowsUnderTheMouse) {
    const FrameId icon = FrameCreate(Root(), 0, 0x5CA, GmSkPlaceIconProc, nullptr, nullptr);
    FrameSetRect(icon, { 100, 200 }, { 40, 50 });
    Turn();
    // Position and size are returned as one vector so that a single comparison covers all four
    // numbers.
    auto rect = [icon] {
        FramePointF at = {};
        FrameSizeF size = {};
        FrameGetRects(icon, &at, &size, nullptr, nullptr);
        return std::vector<float>({ at.x, at.y, size.w, size.h });
    };
    // The layer is read from the frame object itself: 1 while the icon is in front, 0 at rest.
    auto layer = [icon] { return FrameFromPublicId(icon)->relation.m_layer; };
    // A second round shows that growing and shrinking cancel out exactly; a rounding or a wrongly
    // remembered rectangle would show here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FrameMsgSend(FrameFromPublicId(icon), FRAME_MSG_MOUSE_OVER, P(1), nullptr);
        Turn();
        // A tenth of 40 by 50 is 4 and 5. Taken off on the left and bottom and added on both
        // sides, this turns 100, 200 into 96, 195 and the size into 48 by 60, so the centre stays
        // where it was.
        EXPECT_EQ(std::vector<float>({ 96, 195, 48, 60 }), rect());
        EXPECT_EQ(1, layer());
        // The message can arrive again while the mouse is already over the icon. If the grown
        // rectangle were then taken for the original one, the icon would grow further and not find
        // its way back.
        FrameMsgSend(FrameFromPublicId(icon), FRAME_MSG_MOUSE_OVER, P(1), nullptr);
        Turn();
        EXPECT_EQ(std::vector<float>({ 96, 195, 48, 60 }), rect()) << "entering twice grows once";
        FrameMsgSend(FrameFromPublicId(icon), FRAME_MSG_MOUSE_OVER, P(0), nullptr);
        Turn();
        EXPECT_EQ(std::vector<float>({ 100, 200, 40, 50 }), rect());
        EXPECT_EQ(0, layer());
    }
    FrameDestroy(icon);
}

// Every group of a titled grouping shows its header, and its first entry lies wholly
// below that header in every view.
TEST_F(GmSkillListTest, HeadersSitAboveTheirEntries) {
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_ATTRIBUTE);
    for (uint32_t view : { SKILL_LIST_VIEW_ROWS, SKILL_LIST_VIEW_LARGE, SKILL_LIST_VIEW_SMALL }) {
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, view);
        const FrameId list = MakeList();
        // Attributes 0, 1 and 2, so there are three groups with one entry each.
        for (uint32_t skill : { 4u, 5u, 6u })
            Add(list, skill);
        ASSERT_TRUE(Settled());
        Turn();
        unsigned groups = 0;
        const FrameId page = Groups(list);
        for (FrameId group = FrameGetRelative(page, FRAME_REL_CHILD_FIRST, 0); group;
             group = FrameGetRelative(page, FRAME_REL_CHILD_NEXT, group), ++groups) {
            const FrameId header = FrameGetChild(group, GM_SKLIST_GROUP_CHILD_HEADER);
            ASSERT_TRUE(header) << "view " << view << " group " << FrameGetChildCode(group);
            FramePointF headerAt = {}, entryAt = {}, groupAt = {};
            FrameSizeF headerSize = {}, entrySize = {}, groupSize = {};
            FrameGetRects(header, &headerAt, &headerSize, nullptr, nullptr);
            FrameGetRects(group, &groupAt, &groupSize, nullptr, nullptr);
            const FrameId entries = Entries(group);
            ASSERT_TRUE(FrameIsShown(entries));
            const FrameId first = FrameGetRelative(entries, FRAME_REL_CHILD_FIRST, 0);
            ASSERT_TRUE(first);
            FrameGetRects(first, &entryAt, &entrySize, nullptr, nullptr);
            FramePointF entryInGroup = {};
            // The entry's position is relative to the entries frame and the header's to the group.
            // The entry is mapped into the group first, since otherwise the two could not be
            // compared.
            FrameMapPointBetween(&entryInGroup, entries, entryAt, group);
            // Frame coordinates grow upwards: the header's bottom edge is at or above the
            // entry's top edge, and both lie inside their group.
            EXPECT_GT(headerSize.w, 0) << "view " << view;
            EXPECT_GT(headerSize.h, 0) << "view " << view;
            // The sum is the entry's top edge and headerAt.y the header's bottom edge. The 0.01
            // allows for rounding in the layout and still catches a real overlap.
            EXPECT_LE(entryInGroup.y + entrySize.h, headerAt.y + 0.01f) << "view " << view;
            EXPECT_GE(entryInGroup.y, -0.01f) << "view " << view;
            EXPECT_LE(headerAt.y + headerSize.h, groupSize.h + 0.01f) << "view " << view;
            // The header's name is placed inside it, so it draws on the header's line.
            FramePointF nameAt = {};
            FrameSizeF nameSize = {};
            // This rectangle is relative to the header, so it is checked against the header's own
            // height, with no mapping needed.
            FrameGetRects(FrameGetChild(header, UI_CTLGROUP_CHILD_NAME), &nameAt, &nameSize, nullptr, nullptr);
            EXPECT_GT(nameSize.w, 0) << "view " << view;
            EXPECT_GT(nameSize.h, 0) << "view " << view;
            EXPECT_GE(nameAt.y, -0.01f) << "view " << view;
            EXPECT_LE(nameAt.y + nameSize.h, headerSize.h + 0.01f) << "view " << view;
        }
        // Makes sure that the loop above really looked at three groups in this view.
        EXPECT_EQ(3u, groups) << "view " << view;
        FrameDestroy(FrameGetParent(list));
    }
}

// A card's icon, name, tag, stat badges and description each get a place of their own
// inside it, with the tag shown and without.
TEST_F(GmSkillListTest, TheCardsPartsDoNotOverlap) {
    ConstSkill row = Row(5, 1, 1, 2);
    // Energy cost, activation and recharge are all given, so that the three stat badges have
    // something to show and take part in the check.
    row.activation = 2;
    row.recharge = 10;
    ConstSkillStandIn(row);
    const FrameId owner = FrameCreate(0, 0, OWNER_CODE, OwnerProc, nullptr, nullptr);
    FrameSetRect(owner, { 0, 0 }, { 448, 145 });
    // The card is used by itself, without a list, at the 145 units of height a list gives it.
    const FrameId card = FrameCreate(owner, 0, 0, GmCtlSkCardProc, nullptr, nullptr);
    FrameSetRect(card, { 0, 0 }, { 448, 145 });
    FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, P(5), nullptr);
    // First with the tag, then without, on the same card, so the second round also shows that the
    // layout takes the tag's removal into account. The casts give the braces one element type.
    for (uint32_t flags : { (uint32_t)GM_CTL_SK_CARD_FLAG_TAG_A, 0u }) {
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, P(flags), nullptr);
        Turn();
        std::vector<std::pair<uint32_t, FrameRectF>> parts;
        for (uint32_t code : { GM_CTL_SK_CARD_CHILD_ICON, GM_CTL_SK_CARD_CHILD_NAME, GM_CTL_SK_CARD_CHILD_TAG,
                               GM_CTL_SK_CARD_CHILD_STAT2, GM_CTL_SK_CARD_CHILD_STAT3, GM_CTL_SK_CARD_CHILD_STAT4,
                               GM_CTL_SK_CARD_CHILD_DESC }) {
            const FrameId child = FrameGetChild(card, code);
            ASSERT_TRUE(child) << code;
            // A hidden part takes no room and is left out; the count after the loop makes sure
            // that nothing but the tag is missing.
            if (!FrameIsShown(child))
                continue;
            FramePointF at = {};
            FrameSizeF size = {};
            FrameGetRects(child, &at, &size, nullptr, nullptr);
            EXPECT_GT(size.w, 0) << "flags " << flags << " child " << code;
            EXPECT_GT(size.h, 0) << "flags " << flags << " child " << code;
            EXPECT_GE(at.x, 0) << "flags " << flags << " child " << code;
            EXPECT_GE(at.y, 0) << "flags " << flags << " child " << code;
            EXPECT_LE(at.x + size.w, 448.01f) << "flags " << flags << " child " << code;
            EXPECT_LE(at.y + size.h, 145.01f) << "flags " << flags << " child " << code;
            // Kept as corners instead of position and size, which is the form the overlap test
            // needs.
            parts.push_back({ code, { at.x, at.y, at.x + size.w, at.y + size.h } });
        }
        // Seven parts with the tag, six without. A badge that failed to appear would otherwise
        // drop out of the overlap check unnoticed.
        EXPECT_EQ(flags ? 7u : 6u, parts.size());
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j) {
                const FrameRectF & a = parts[i].second, & b = parts[j].second;
                // Two rectangles are apart when one ends before the other begins on either axis;
                // edges that merely touch pass. Each pair is checked once, 21 pairs for seven
                // parts.
                EXPECT_TRUE(a.x1 <= b.x0 + 0.01f || b.x1 <= a.x0 + 0.01f || a.y1 <= b.y0 + 0.01f || b.y1 <= a.y0 + 0.01f)
                    << "flags " << flags << ": children " << parts[i].first << " and " << parts[j].first << " overlap";
            }
    }
    FrameDestroy(owner);
}

// A row keeps the columns of the stats a skill lacks empty, so that the columns line up.
TEST_F(GmSkillListTest, RowsKeepEmptyColumns) {
    PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_ROWS);
    // Both rows are given attribute 1, so the two entries stand in the same group and differ only
    // in activation.
    ConstSkill timed = Row(5, 1, 1, 2);
    timed.activation = 2;
    timed.recharge = 10;
    ConstSkillStandIn(timed);
    ConstSkill instant = Row(9, 1, 1, 2);
    instant.recharge = 10;
    ConstSkillStandIn(instant);
    const FrameId list = MakeList();
    Add(list, 5);
    Add(list, 9);
    ASSERT_TRUE(Settled());
    Turn();
    const FrameId a = Entry(list, 1, 5, 0), b = Entry(list, 1, 9, 0);
    ASSERT_TRUE(a && b);
    // A missing stat has no child frame at all, so its column is kept by the placing of the others
    // and not by an empty frame.
    EXPECT_FALSE(FrameGetChild(b, GM_SKLIST_ENTRY_CHILD_ACTIVATION));
    auto x = [] (FrameId entry, uint32_t code) {
        FramePointF at = {};
        FrameGetRects(FrameGetChild(entry, code), &at, nullptr, nullptr, nullptr);
        return at.x;
    };
    EXPECT_FLOAT_EQ(x(a, GM_SKLIST_ENTRY_CHILD_COST), x(b, GM_SKLIST_ENTRY_CHILD_COST));
    // Recharge is the telling column: it stands beyond the missing activation and would slide over
    // if the gap were closed.
    EXPECT_FLOAT_EQ(x(a, GM_SKLIST_ENTRY_CHILD_RECHARGE), x(b, GM_SKLIST_ENTRY_CHILD_RECHARGE));
    // Activation and recharge are neighbours, one column width apart, with recharge to the right.
    EXPECT_FLOAT_EQ(GM_SKLIST_ENTRY_COLUMN, x(a, GM_SKLIST_ENTRY_CHILD_RECHARGE) - x(a, GM_SKLIST_ENTRY_CHILD_ACTIVATION));
    FrameDestroy(FrameGetParent(list));
}

// The card takes 145 units at the bottom unless fewer than 60 would be left between it
// and the toolbar band (the groups take that less the 3 units over the card).
TEST_F(GmSkillListTest, TheCardNeedsSixtyUnitsLeft) {
    // One unit short, exactly at the limit, and a little over it.
    for (float left : { 59.0f, 60.0f, 63.0f }) {
        const FrameId probe = MakeList();
        FrameSizeF band = {};
        // The toolbar's height is measured on a throwaway list instead of being written here as a
        // number, so the test holds when the height of the button changes.
        FrameMeasure(FrameGetChild(probe, GM_CTL_SKILL_LIST_CHILD_SORT), &band, { 0, 0 });
        FrameDestroy(FrameGetParent(probe));
        // Built up from the parts: the toolbar band, 2 units with it, the card's 145, and the
        // space under test.
        const FrameId list = MakeList(0, { 200, band.h + 2 + 145 + left });
        Turn();
        const FrameId card = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_CARD);
        EXPECT_EQ(left >= 60, FrameIsShown(card)) << left;
        FrameSizeF groups = {};
        FrameGetRects(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS), nullptr, &groups, nullptr, nullptr);
        // With 60 left the card shows and the groups get 57. With 59 left the card is hidden and
        // its room goes to the groups, 59 + 145 = 204.
        EXPECT_FLOAT_EQ(left >= 60 ? left - 3 : left + 145, groups.h) << left;
        FrameDestroy(FrameGetParent(list));
    }
}

//===========================================================================
// The capture, placement and tome dialogs against the realm
//===========================================================================
class GmSkillListRealmTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        // Skills 13 to 18 share profession 2 and attribute 9, so a tome of that profession can
        // offer them; from 17 on they carry the elite flag.
        for (uint32_t skill = 13; skill <= 18; ++skill) {
            m_saved.push_back(ConstSkillGetData(skill));
            ConstSkillStandIn(Row(skill, 2, 9, 2, 0, skill >= 17 ? SKILLFLAG_ELITE : 0));
        }
        ConstSkill other = Row(18, 2, 9, 2);
        other.campaign = 4;         // a campaign the account lacks
        ConstSkillStandIn(other);
    }
    void TearDown () override {
        for (const ConstSkill & row : m_saved)
            ConstSkillStandIn(row);
        GmViewUiTest::TearDown();
    }
    void EnterRealm () {
        // A fatal failure in a helper ends only that helper; the wrapper ends this one too, so
        // that later steps do not run without a connection.
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        ASSERT_EQ("", Realm("game mask 3 3 3 3"));
        // The mask 3 has bits 0 and 1 set, which covers the rows' campaign 1 but not campaign 4.
        // The realm's message takes a while to arrive, so the mask is awaited before any dialog
        // depends on it.
        ASSERT_TRUE(UntilPosted([] { return MissionCliGetCampaignMask() == 3; }));
    }
    FrameId Dialog (uint32_t row) const {
        // Gives 0 while the dialog is not open, so the same call serves both to wait for a dialog
        // and to check that it has closed.
        return FrameGetChild(View(), GM_VIEW_DIALOG_CHILD_BASE + row);
    }
    // The realm's offer: the skills as dialog list 0, the bosses as list 1, then 213.
    void Offer (const char skills[], const char bosses[]) {
        // Both lists have to be with the client before message 213, which opens the dialog from
        // what has been collected. An empty reply from the realm means the command was accepted.
        ASSERT_EQ("", Realm(std::string("game char 216 ") + skills));
        ASSERT_EQ("", Realm(std::string("game char 217 ") + bosses));
        ASSERT_EQ("", Realm("game char 213"));
        ASSERT_TRUE(UntilPosted([this] { return Dialog(DLG_SKILL_CAPTURE) != 0; }));
    }
    static std::wstring Status (FrameId dialog) {
        // Coded text of the dialog's status line, empty until the dialog has filled it; callers
        // wait for it to be non-empty before comparing.
        TArray<wchar_t> text;
        FrameSendMsg(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_STATUS), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    static void Click (FrameId button) {
        // Speaks for the button to its parent directly. The button's enabled state plays no part
        // in this, so tests check it separately.
        FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0);
    }
    static void Pick (FrameId list, uint32_t skill) {
        sklistpick::Pick(list, skill);
    }

    std::vector<ConstSkill> m_saved;
};

// An offer of known skills says so and never enables Capture; a new one of an owned
// campaign can be captured (97); another campaign's is refused with a tip; cancelling
// declines (96); a skill learned meanwhile turns known.
TEST_F(GmSkillListRealmTest, CaptureOffers) {
    ASSERT_NO_FATAL_FAILURE(EnterRealm());
    ASSERT_EQ("", Realm("game skills learn 13:1,14:1"));
    // Waits for 14, the last of the two in the message, so that 13 is known by then as well.
    ASSERT_TRUE(UntilPosted([] { return CharCliSkillGetLearned(14) == 1; }));

    ASSERT_NO_FATAL_FAILURE(Offer("13,14", "21"));
    FrameId dialog = Dialog(DLG_SKILL_CAPTURE);
    const FrameId list = FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_LIST);
    const FrameId capture = FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_CAPTURE);
    ASSERT_TRUE(UntilPosted([&] { return !Status(dialog).empty(); }));
    // Text 866 is shown when every offered skill is known; the second offer, with something new in
    // it, expects 865.
    EXPECT_EQ(std::wstring(TextFromId(866)), Status(dialog));
    for (uint32_t skill : { 13u, 14u }) {
        Pick(list, skill);
        EXPECT_FALSE(FrameIsEnabled(capture)) << skill;
    }
    Click(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_CANCEL));
    EXPECT_FALSE(Dialog(DLG_SKILL_CAPTURE));
    // Only requests 96 and 97 are picked out, and exactly one 96 is expected: the dialog must not
    // decline once on Cancel and again on closing.
    EXPECT_EQ(std::vector<std::string>({ "96" }), RealmRequests({ "96", "97" }));

    // One skill of each sort: 13 is known, 15 is new and owned, 18 is of a campaign the account
    // lacks.
    ASSERT_NO_FATAL_FAILURE(Offer("13,15,18", "21,22"));
    dialog = Dialog(DLG_SKILL_CAPTURE);
    // The dialog is a new one, so its children have to be looked up again; the ids from the first
    // offer belong to frames that are gone.
    const FrameId list2 = FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_LIST);
    const FrameId capture2 = FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_CAPTURE);
    ASSERT_TRUE(UntilPosted([&] { return !Status(dialog).empty(); }));
    EXPECT_EQ(std::wstring(TextFromId(865)), Status(dialog));
    // The refused skill is picked first, so that picking 15 afterwards also shows that the button
    // is enabled again and the tip taken away.
    Pick(list2, 18);
    EXPECT_FALSE(FrameIsEnabled(capture2)) << "a campaign the account lacks";
    EXPECT_TRUE(FrameHasTip(capture2));
    Pick(list2, 15);
    EXPECT_TRUE(FrameIsEnabled(capture2));
    EXPECT_FALSE(FrameHasTip(capture2));
    // Learned elsewhere while the offer stands: known now, and no longer capturable.
    ASSERT_EQ("", Realm("game char 221 15 1"));
    // Skill 15 is still the picked one. The button must react to the learning itself, with no new
    // pick.
    ASSERT_TRUE(UntilPosted([&] { return !FrameIsEnabled(capture2); }));
    SkillListEntry entry = {};
    FrameSendMsg(list2, GM_CTL_SKILL_LIST_MSG_SELECT, P(15), nullptr);
    FrameSendMsg(list2, GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &entry);
    // Compared as a whole, so the entry must have turned known and kept no other mark from when it
    // was new.
    EXPECT_EQ(GM_SK_ENTRY_KNOWN, entry.flags);
    FrameClose(dialog);
    EXPECT_EQ(std::vector<std::string>({ "96" }), RealmRequests({ "96", "97" })) << "closing declines";

    ASSERT_NO_FATAL_FAILURE(Offer("16", "21"));
    dialog = Dialog(DLG_SKILL_CAPTURE);
    Pick(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_LIST), 16);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_CAPTURE)));
    Click(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_CAPTURE));
    EXPECT_FALSE(Dialog(DLG_SKILL_CAPTURE));
    // A capture sends 97 with the skill and no 96, so closing the dialog after it must not count
    // as declining.
    EXPECT_EQ(std::vector<std::string>({ "97 16" }), RealmRequests({ "96", "97" }));

    // Skills past the table are dropped; an offer of nothing at all is declined at once.
    ASSERT_NO_FATAL_FAILURE(Offer("5000", "-"));
    // The dialog does open, as Offer waits for it, and closes by itself once nothing is left to
    // show.
    EXPECT_TRUE(UntilPosted([this] { return !Dialog(DLG_SKILL_CAPTURE); }));
    EXPECT_EQ(std::vector<std::string>({ "96" }), RealmRequests({ "96", "97" }));
    EXPECT_EQ("-", Realm("game faults"));
}

// The prompt shows the bar; picking the third slot and then the fifth leaves only the
// fifth dimmed with the new skill just above it, and Equip sends 66 {4}; closing sends
// {-1}.
TEST_F(GmSkillListRealmTest, PlacementPicksASlot) {
    ASSERT_NO_FATAL_FAILURE(EnterRealm());
    ASSERT_EQ("", Realm("game skills learn 13:1"));
    ASSERT_EQ("", Realm("game char 130 21 13"));
    ASSERT_TRUE(UntilPosted([this] { return Dialog(DLG_SKILL_PLACE) != 0; }));
    FrameId dialog = Dialog(DLG_SKILL_PLACE);
    Turn();
    const FrameId equip = FrameGetChild(dialog, GM_SK_PLACE_CHILD_EQUIP);
    EXPECT_FALSE(FrameIsEnabled(equip));
    const FrameMouseMsg press = { 0, 0, 5, 5, 1, 1, 0 };
    // Slots count from 0, so 2 and 4 are the third and the fifth. Picking two in a row shows that
    // the second pick undoes the first.
    for (uint32_t hotKey : { 2u, 4u })
        FrameMsgNotify(FrameFromPublicId(FrameGetChild(dialog, GM_SK_PLACE_CHILD_SLOT0 + hotKey)),
            FRAME_NOTIFY_CLICKED, (uintptr_t)&press, 0);
    // The dimming is a child frame of the slot's image. Its presence is compared for each slot, so
    // a leftover on slot 2 would be found.
    for (uint32_t hotKey = 0; hotKey < GM_SK_PLACE_SLOTS; ++hotKey)
        EXPECT_EQ(hotKey == 4, FrameGetChild(FrameGetChild(dialog, GM_SK_PLACE_CHILD_SLOT0 + hotKey),
            GM_SK_IMAGE_CHILD_DIM) != 0) << hotKey;
    const FrameId picked = FrameGetChild(dialog, GM_SK_PLACE_CHILD_NEW);
    EXPECT_TRUE(FrameIsShown(picked));
    // The new skill's picture has just been moved; the turn lets the layout take effect before the
    // rectangles are read.
    Turn();
    FramePointF slotAt = {}, pickedAt = {};
    FrameSizeF slotSize = {};
    FrameGetRects(FrameGetChild(dialog, GM_SK_PLACE_CHILD_SLOT0 + 4), &slotAt, &slotSize, nullptr, nullptr);
    FrameGetRects(picked, &pickedAt, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(slotAt.x, pickedAt.x);
    // Coordinates grow upwards, so the slot's top edge is y plus height, and the picture starts 2
    // units above it, flush with the slot's left side.
    EXPECT_FLOAT_EQ(slotAt.y + slotSize.h + 2, pickedAt.y);
    EXPECT_TRUE(FrameIsEnabled(equip));
    Click(equip);
    EXPECT_FALSE(Dialog(DLG_SKILL_PLACE));
    EXPECT_EQ(std::vector<std::string>({ "66 4" }), RealmRequests({ "66" }));

    ASSERT_EQ("", Realm("game char 130 21 13"));
    ASSERT_TRUE(UntilPosted([this] { return Dialog(DLG_SKILL_PLACE) != 0; }));
    FrameClose(Dialog(DLG_SKILL_PLACE));
    EXPECT_FALSE(Dialog(DLG_SKILL_PLACE));
    // The -1 for no slot travels as an unsigned 32-bit number, which reads 4294967295. Closing has
    // to send it, so that the offer does not stay open on the other side.
    EXPECT_EQ(std::vector<std::string>({ "66 4294967295" }), RealmRequests({ "66" }));
    EXPECT_EQ("-", Realm("game faults"));
}

// A tome lists the unlocked skills of its profession and rarity from owned campaigns;
// Learn uses it (115); a profession change away from it or the tome leaving its bag
// closes the dialog.
TEST_F(GmSkillListRealmTest, TomeListsAndLearns) {
    ASSERT_NO_FATAL_FAILURE(EnterRealm());
    ASSERT_EQ("", Realm("game items enter"));
    // The dialog is bound to item 9003, so the item must exist on the client before the tome is
    // used.
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(9003); }));
    // Unlocked: 13 to 18 (13 learned); 17 is elite, 18 of a campaign the account lacks.
    ASSERT_EQ("", Realm("game account 30 0x7E000"));
    ASSERT_EQ("", Realm("game skills learn 13:1"));
    ASSERT_TRUE(UntilPosted([] { return CharCliSkillGetLearned(13) == 1; }));
    // The last number tells an ordinary tome, 0, from an elite one, 1.
    ASSERT_EQ("", Realm("game items send 344 9003 2 0"));
    ASSERT_TRUE(UntilPosted([this] { return Dialog(DLG_SKILL_TOME) != 0; }));
    FrameId dialog = Dialog(DLG_SKILL_TOME);
    const FrameId list = FrameGetChild(dialog, GM_SK_TOME_CHILD_LIST);
    // The unlock mask 0x7E000 has bits 13 to 18 set, so being unlocked does not decide here. What
    // drops 17 is its rarity and what drops 18 its campaign. Skill 13 stays listed although it is
    // learned.
    for (uint32_t skill = 13; skill <= 18; ++skill) {
        uint32_t copies = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, P(skill), &copies);
        EXPECT_EQ(skill <= 16 ? 1u : 0u, copies) << skill;
    }
    const FrameId learn = FrameGetChild(dialog, GM_SK_TOME_CHILD_LEARN);
    Pick(list, 13);
    EXPECT_FALSE(FrameIsEnabled(learn)) << "known already";
    Pick(list, 14);
    EXPECT_TRUE(FrameIsEnabled(learn));
    Click(learn);
    EXPECT_FALSE(Dialog(DLG_SKILL_TOME));
    // Searches the realm's record of what it was sent for the tome and skill together, waiting
    // because the request takes time to get there.
    ASSERT_TRUE(UntilPosted([] { return Realm("game items sent").find("115 9003 14") != std::string::npos; }))
        << Realm("game items sent");

    // An elite tome lists the elite skill alone.
    ASSERT_EQ("", Realm("game items send 344 9003 2 1"));
    ASSERT_TRUE(UntilPosted([this] { return Dialog(DLG_SKILL_TOME) != 0; }));
    dialog = Dialog(DLG_SKILL_TOME);
    uint32_t copies = 0;
    FrameSendMsg(FrameGetChild(dialog, GM_SK_TOME_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, P(17), &copies);
    EXPECT_EQ(1u, copies);
    FrameSendMsg(FrameGetChild(dialog, GM_SK_TOME_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, P(14), &copies);
    EXPECT_EQ(0u, copies);
    // The character's professions change away from the tome's: the dialog goes.
    const uint32_t change[3] = { CharCliAgentGetControlled(), 3, 4 };
    Broadcast(UI_MSG_PROFESSION_CHANGED, change);
    EXPECT_FALSE(Dialog(DLG_SKILL_TOME));
    // So does it when the tome leaves its bag.
    ASSERT_EQ("", Realm("game items send 344 9003 2 0"));
    ASSERT_TRUE(UntilPosted([this] { return Dialog(DLG_SKILL_TOME) != 0; }));
    // The second number is the item id, which has to be the open tome's for the dialog to close.
    const uint32_t left[4] = { 1, 9003, 2, 0 };
    Broadcast(UI_MSG_ITEM_BAG_LEFT, left);
    EXPECT_FALSE(Dialog(DLG_SKILL_TOME));
    EXPECT_EQ("-", Realm("game faults"));
}

//===========================================================================
// On Wine's Direct3D 9 device
//===========================================================================
// A list in large-icon view captured (ui_skilllist.png) with its entries' frame list and
// each entry's icon colour (ui_skilllist.args) for tests/vd/ui/game/skilllistshot.py,
// which lays the cells out itself and finds each icon centred in its row.
std::vector<uint32_t> s_listPixels;

// Copies the finished picture after each draw into s_listPixels, overwriting the one before. The
// buffer is given its full size first because the capture writes through the bare pointer.
uint32_t ListCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_listPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_listPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Built directly on UiTest, without the skill list fixture, so the test saves and restores the
// skill rows and the two preferences itself.
class GmViewUiSkillListCaptureTest : public UiTest {
protected:
    GmViewUiSkillListCaptureTest () : UiTest(true) {}
};

// gen_art.py's flat test icons and their colours.
const uint32_t ICONS[3] = { 0x7230, 0x7231, 0x7232 };
// Runs parallel to ICONS: entry n is the colour of icon n, and both are picked with n % 3, so
// their order must be kept in step.
const uint32_t ICON_RGB[3] = { 0xE63C3C, 0x3CC850, 0x465AE6 };
// The top byte is full opacity. It is masked off when the colour is written for the script, which
// takes six hex digits.
const uint32_t LIST_BACKDROP = 0xFF141820;

TEST_F(GmViewUiSkillListCaptureTest, LargeIconsFillCentredRows) {
    // Results of an earlier run are removed first, so a test that stops halfway leaves no old
    // picture for the script to judge.
    DeleteFileW(diskfile::ExeFile(L"ui_skilllist.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_skilllist.args").c_str());
    StartRoot();
    const uint32_t view = PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE);
    const uint32_t sort = PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD);
    PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_LARGE);
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 0);
    std::vector<ConstSkill> saved;
    const unsigned COUNT = 7;
    for (uint32_t n = 0; n < COUNT; ++n) {
        saved.push_back(ConstSkillGetData(1 + n));
        // Attribute 4 for all seven, so they form one group, with id 4, which is how the group is
        // found after the capture.
        ConstSkill row = Row(1 + n, 1, 4);
        row.campaign = 0;
        row.icon = ICONS[n % 3];
        ConstSkillStandIn(row);
    }
    // The subscription is made from outside, with the id FrameCreate returns, as ListCaptureProc
    // does nothing on its create message.
    FrameSubscribeMsg(FrameCreate(0, 0, 0, ListCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId backdropHost = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 958, FrameDefProc, nullptr, nullptr);
    FrameSetLayer(backdropHost, 8);
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    const GmOverlayDesc backdrop = { LIST_BACKDROP, screen.w, screen.h };
    // Layer -1 puts the plain backdrop behind the list's owner within the same host, so that the
    // pixels around the icons have one known colour.
    FrameSetLayer(FrameCreate(backdropHost, FRAME_STYLE_FILL_PARENT, 9, GmOverlayProc, (void *)&backdrop, nullptr), -1);
    const FrameId owner = FrameCreate(backdropHost, 0, OWNER_CODE, OwnerProc, nullptr, nullptr);
    FrameSetRect(owner, { screen.w * 0.1f, screen.h * 0.15f }, { 340, 420 });
    // Without the card the groups have more of the height to themselves, and no card icon gets
    // into the picture.
    const FrameId list = FrameCreate(owner, GM_CTL_SKILL_LIST_STYLE_NO_CARD, 0, GmCtlSkListProc, nullptr, nullptr);
    FrameSetRect(list, { 0, 0 }, { 340, 420 });
    for (uint32_t n = 0; n < COUNT; ++n) {
        const SkillListEntry entry = { 1 + n, 0 };
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
    }
    // The wait that follows covers the names alone, so these rounds give the rest, such as the
    // icon images, time to load and be drawn.
    for (int i = 0; i < 20; ++i) {
        Turn(100);
        Pump();
    }
    ASSERT_TRUE(Until([] { return FrameTextPendingDecodes() == 0; }));
    Turn(100);
    Turn(100);
    // Older captures are thrown away here, so the wait below ends only with a picture drawn after
    // everything has settled.
    s_listPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_listPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_skilllist.png").c_str(), s_listPixels.data(), WIDTH, HEIGHT));
    const FrameId group = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS)), 4);
    ASSERT_TRUE(group);
    const FrameId entries = FrameGetChild(group, GM_SKLIST_GROUP_CHILD_ENTRIES);
    FramePointF position, low;
    FrameSizeF size;
    FrameGetRects(entries, &position, &size, nullptr, nullptr);
    // The position is relative to the entries' parent; it is mapped to the root, frame 0, because
    // the picture shows the whole screen.
    FrameMapPointBetween(&low, FrameGetParent(entries), position, 0);
    // Pixels per frame unit, taken from the width and applied to both axes. Frame y grows upwards
    // and picture y downwards, so the top edge below is HEIGHT minus the scaled upper edge of the
    // entries.
    const float scale = WIDTH / screen.w;
    FILE * args = _wfopen(diskfile::ExeFile(L"ui_skilllist.args").c_str(), L"w");
    ASSERT_TRUE(args);
    // The entries' frame list in pixels from the picture's top-left corner, the cell's
    // side, the backdrop and each entry's icon colour in order.
    fprintf(args, "--list\n%.2f\n%.2f\n%.2f\n%.2f\n--cell\n%.2f\n--backdrop\n0x%06X\n--icons\n", low.x * scale,
        HEIGHT - (low.y + size.h) * scale, size.w * scale, size.h * scale, 84 * scale, LIST_BACKDROP & 0xFFFFFF);
    for (uint32_t n = 0; n < COUNT; ++n)
        fprintf(args, "0x%06X\n", ICON_RGB[n % 3]);
    fclose(args);
    // Destroys the backdrop, the owner and the list together, before the rows and preferences go
    // back, so the list does not rebuild itself for them.
    FrameDestroy(backdropHost);
    for (const ConstSkill & row : saved)
        ConstSkillStandIn(row);
    PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, view);
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, sort);
}

} // namespace gmsklisttest
