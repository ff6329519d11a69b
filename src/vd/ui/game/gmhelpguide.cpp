// The help guide window (see gmhelpguide.h): the search row, the list view's page with
// its two lists of groups, and the groups of web links.
//
// The groups read what the clients hold (quest log, guild, map, the controlled
// character's professions and bar) and the help guide's recent lists; values the
// server sent that name nothing (a map kind other than outpost or game map, a profession
// out of range, a guild without a name) make no entry and are logged.
#include "vd/ui/game/gmhelpguide.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/char/charskill.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/ui.h"

namespace {

// Window.
const uint32_t SEARCH_BTN_STYLES    = 0x20100;
const uint32_t SEARCH_LINE_STYLES   = 0x100;
const uint32_t GAP_STYLES           = 0x2100;
const uint32_t VIEW_STYLES          = 0x20100;
const TextId   TEXT_SEARCH          = 70138;
const float    SEARCH_BTN_MIN_WIDTH = 100;
const float    SEARCH_GAP           = 3;
// Sizes of the two stack buffers in Search, counted in characters: wide ones for the typed text,
// narrow ones for the finished address.
const unsigned SEARCH_CHARS         = 256;
const unsigned ADDRESS_CHARS        = 1024;

// Page.
const uint32_t PAGE_LIST_STYLES     = 0x300;
const uint32_t PAGE_TEXT_STYLES     = 0x80300;
const unsigned PAGE_TEXT_STYLE      = 8;
const TextId   TEXT_GENERAL         = 69096;
const TextId   TEXT_CONTEXT         = 70163;
const float    PAGE_LIST_GAP        = 12;
// No child frame may use this value as its code, since Stack tests for it before it looks a child
// up.
const uint32_t STACK_GAP            = 0xFFFFFFFF;     // in the stacking order: the gap

// Groups.
const uint32_t HEADER_STYLES        = 0x300;
const uint32_t ENTRIES_STYLES       = 0x300;
const uint32_t ENTRY_STYLES         = 0x1000;
const float    ENTRIES_INDENT       = 18;
const uint32_t ENTRY_NOTIFY_PAGE    = 6;        // value1: 1 the link has a page, 0 it lost it
const uint32_t ENTRY_NOTIFY_TEXT    = 7;        // value1 0: its text changed
const TextId   TEXT_LITERAL         = 8;
// Kind word for a map whose type has none in s_mapKindTexts, so that the entry is still made.
const TextId   TEXT_NO_KIND         = 3;
const TextId   TEXT_WIKI_MAP        = 70139;
const TextId   TEXT_PROFESSION      = 70157;
const unsigned BAR_SLOTS            = 8;
// Exclusive upper bounds, tested before a value indexes the constant tables: maps up to 876,
// skills up to 3421 and professions 1 to 10 pass.
const uint32_t MISSIONS             = 877;
const uint32_t SKILLS               = 3422;
const uint32_t PROFESSIONS          = 11;

// Indexed by group type, so the order must follow the GM_HELP_GROUP values.
const TextId s_groupTitles[GM_HELP_GROUP_TYPES] = { 69095, 70159, 70160, 70161, 70162, 69096 };

// The UI messages each group type rebuilds on.
struct GroupMsg {
    uint32_t msgId;
    uint32_t groupType;
};
// One message may serve several groups: the skill bar change has a row for the skills and one for
// the character. The general group has no row, so after its creation no message rebuilds it.
const GroupMsg s_groupMsgs[] = {
    { CHAR_UI_MSG_QUEST_ADDED, GM_HELP_GROUP_QUESTS }, { CHAR_UI_MSG_QUEST_REMOVED, GM_HELP_GROUP_QUESTS },
    { CHAR_UI_MSG_QUEST_MISSION_ADDED, GM_HELP_GROUP_QUESTS },
    { GUILD_UI_MSG_ALLIANCE_ENTRY, GM_HELP_GROUP_GUILDS }, { GUILD_UI_MSG_ALLIANCE_REMOVED, GM_HELP_GROUP_GUILDS },
    { GUILD_UI_MSG_ALLIANCE_CLEARED, GM_HELP_GROUP_GUILDS }, { GUILD_UI_MSG_JOINED, GM_HELP_GROUP_GUILDS },
    { GUILD_UI_MSG_LEFT, GM_HELP_GROUP_GUILDS }, { GUILD_UI_MSG_READY, GM_HELP_GROUP_GUILDS },
    { GUILD_UI_MSG_INVITE_ADDED, GM_HELP_GROUP_GUILDS }, { GUILD_UI_MSG_INVITE_REMOVED, GM_HELP_GROUP_GUILDS },
    { HELP_GUIDE_UI_MSG_MISSIONS, GM_HELP_GROUP_MAPS },
    { HELP_GUIDE_UI_MSG_SKILLS, GM_HELP_GROUP_SKILLS }, { CHAR_UI_MSG_SKILL_BAR_CHANGED, GM_HELP_GROUP_SKILLS },
    { UI_MSG_PROFESSION_CHANGED, GM_HELP_GROUP_CHARACTER }, { CHAR_UI_MSG_SKILL_BAR_CHANGED, GM_HELP_GROUP_CHARACTER },
};

// The general pages: {text, web page}.
struct GeneralPage {
    TextId   text;
    uint32_t urlId;
};
const GeneralPage s_generalPages[] = { { 69093, 4 }, { 69091, 5 }, { 70158, 19 }, { 69090, 3 }, { 91435, 39 } };

// Kind words by map type: {game map, outpost}; 0 none.
const uint32_t s_mapKindTexts[][2] = {
    { 70143, 70144 }, { 70150, 70151 }, { 70145, 0 },     { 70146, 0 },     { 0, 70147 },     { 70148, 70149 },
    { 70148, 70149 }, { 70148, 70149 }, { 70148, 70149 }, { 70148, 70149 }, { 0, 70152 },     { 70153, 70154 },
    { 70150, 70151 }, { 0, 70155 },     { 0, 0 },         { 0, 70142 },     { 70140, 70141 }, { 0, 0 },
    { 71286, 0 },     { 0, 77604 },     { 3, 0 },
};

// The expanded group types, one bit each; lives from the group class's registration to
// its shutdown, so a group keeps its state across openings of the window.
TArray<uint32_t> * sm_groupTypeOpenBits;

// A type whose word is not in the array reads as closed, and so does each type while the class is
// not registered. SetOpenBit relies on this when it drops words. Type 3, for example, is bit 3 of
// word 0.
bool OpenBit (uint32_t type) {
    const unsigned word = type / 32;
    return sm_groupTypeOpenBits && word < sm_groupTypeOpenBits->Count() && ((*sm_groupTypeOpenBits)[word] >> (type % 32) & 1);
}

// Does nothing while the class is not registered. The array is kept as short as the set bits
// allow: opening grows it, closing trims it, so a missing word and a zero word mean the same.
void SetOpenBit (uint32_t type, bool open) {
    if (!sm_groupTypeOpenBits)
        return;
    TArray<uint32_t> & bits = *sm_groupTypeOpenBits;
    const unsigned word = type / 32;
    if (open) {
        // Words added on the way are zero, which leaves the types they stand for closed.
        while (bits.Count() <= word)
            bits.Add(0);
        bits[word] |= 1u << (type % 32);
        return;
    }
    if (word < bits.Count())
        bits[word] &= ~(1u << (type % 32));
    // Drops zero words from the end only, since removing one in the middle would shift the types
    // behind it. Closing the last open group leaves the array empty.
    while (bits.Count() && !bits[bits.Count() - 1])
        bits.SetCount(bits.Count() - 1);
}

// The result may point into text's own buffer, so it holds only as long as the caller keeps that
// array alive and unchanged. An array left empty gives an empty string, never null.
const wchar_t * DecodedText (FrameId entry, TArray<wchar_t> * text) {
    FrameSendMsg(entry, UI_CTLLINK_MSG_GET_TEXT, text, nullptr);
    return text->Count() ? text->Ptr() : L"";
}

// False for the terminator too, which is what ends the digit loops in GmHelpCompareText at the end
// of a string.
bool IsDigit (wchar_t ch) {
    return ch >= L'0' && ch <= L'9';
}

//===========================================================================
// Group of web links
//===========================================================================
class CHelpEntryGroupFrame : public UiCtlInstance {
public:
    // Owns the open bits for the lifetime of the class. Each type starts open, and the pointer is
    // set back to null at shutdown so that OpenBit and SetOpenBit see that the array is gone and a
    // new registration passes the assert.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
            ASSERT(!sm_groupTypeOpenBits);
            sm_groupTypeOpenBits = new TArray<uint32_t>;
            for (uint32_t type = 0; type < GM_HELP_GROUP_TYPES; ++type)
                SetOpenBit(type, true);
        }
        else if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN) {
            delete sm_groupTypeOpenBits;
            sm_groupTypeOpenBits = nullptr;
        }
        return 0;
    }

    // The page query is answered here and goes no further; any other message, including one that
    // caused a rebuild, is still passed on to the base class.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == GM_HELP_GROUP_MSG_HAS_PAGES) {
            ASSERT(result && "pagesAreAvailable");
            *(uint32_t *)result = m_availablePageCount != 0;
            return 0;
        }
        // Each group receives the messages of the other groups as well, so a row must match both
        // the message and this group's type. The loop ends at the first match, giving at most one
        // rebuild per message.
        for (const GroupMsg & msg : s_groupMsgs) {
            if (msg.msgId != hdr.msgId || msg.groupType != m_groupType)
                continue;
            // A change of another agent's professions or bar is not the player's.
            if ((hdr.msgId == UI_MSG_PROFESSION_CHANGED || hdr.msgId == CHAR_UI_MSG_SKILL_BAR_CHANGED) &&
                (!data || *(const uint32_t *)data != CharCliAgentGetControlled()))
                break;
            Fill();
            break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    // data points to the create parameter, which is itself a pointer to the group type. Without a
    // parameter the type becomes GM_HELP_GROUP_TYPES, which the assert rejects before it can index
    // s_groupTitles.
    void OnCreate (void * data) override {
        const uint32_t * type = data ? *(const uint32_t * const *)data : nullptr;
        m_groupType = type ? *type : GM_HELP_GROUP_TYPES;
        ASSERT(m_groupType < GM_HELP_GROUP_TYPES);
        // The state left by an earlier opening of the window, or open if the user never closed
        // this group.
        const bool open = OpenBit(m_groupType);
        // The page leaves this style off for the general group. Such a group has no header to
        // click, so it gets no open or close notification and keeps its state.
        if (FrameTestStyles(m_frameId, GM_HELP_GROUP_STYLE_HEADER)) {
            const CodedString * title = TextFromId(s_groupTitles[m_groupType]);
            const FrameId header = FrameCreate(m_frameId, HEADER_STYLES, GM_HELP_GROUP_CHILD_HEADER,
                UiCtlGroupHeaderProc, (void *)&title, nullptr);
            FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)open, nullptr);
        }
        const FrameId entries = FrameCreate(m_frameId, ENTRIES_STYLES, GM_HELP_GROUP_CHILD_ENTRIES, CtlFrameListProc,
            nullptr, nullptr);
        FrameShow(entries, open);
        // These two groups are shown by text; the others keep the order in which their fill method
        // adds entries. Fill tests for the same two types before it sorts, so the two conditions
        // have to change together.
        if (m_groupType == GM_HELP_GROUP_QUESTS || m_groupType == GM_HELP_GROUP_GUILDS)
            CtlFrameListSetSortFunc(entries, GmHelpEntrySortByText);
        // Filling during creation means the page count already exists when the create call
        // returns, and AddGroup can ask for it straight away.
        Fill();
        if (const FrameId header = FrameGetChild(m_frameId, GM_HELP_GROUP_CHILD_HEADER)) {
            const CodedString * codedName = TextFromId(s_groupTitles[m_groupType]);
            ASSERT(codedName);
            FrameSendMsg(header, UI_CTLGROUP_MSG_SET_NAME, (void *)codedName, nullptr);
        }
        // Subscribes once per distinct message, though the table may name it twice: the second row
        // of the skill bar change is skipped. The ids of all groups are taken, and OnMsg sorts out
        // which concern this one.
        for (unsigned i = 0; i < ARRSIZE(s_groupMsgs); ++i) {
            bool seen = false;
            for (unsigned j = 0; j < i; ++j)
                seen = seen || s_groupMsgs[j].msgId == s_groupMsgs[i].msgId;
            if (!seen)
                FrameSubscribeMsg(m_frameId, s_groupMsgs[i].msgId);
        }
    }

    // Handles two sources: the header, when the user opens or closes the group, and the entries
    // list, which passes on an entry's own notification as a pointer in value1. In that inner
    // message childCode is the item id.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == GM_HELP_GROUP_CHILD_HEADER && notify.notifyId == UI_CTLGROUP_NOTIFY_OPEN) {
            const bool open = notify.value1 != 0;
            // Layout has to follow the change of visibility, because Stack gives a hidden list no
            // height.
            FrameShow(Entries(), open);
            SetOpenBit(m_groupType, open);
            FrameInvalidateLayout(m_frameId);
            return;
        }
        if (notify.childCode != GM_HELP_GROUP_CHILD_ENTRIES)
            return;
        if (notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        const FrameNotifyMsg & entry = *(const FrameNotifyMsg *)notify.value1;
        if (entry.notifyId == ENTRY_NOTIFY_PAGE) {
            const bool page = entry.value1 != 0;
            // An entry is shown exactly when it is counted in m_availablePageCount. A notification
            // that repeats the present state must stop here, or the entry would be counted or
            // uncounted twice.
            if (page == IsShown(entry.childCode))
                return;
            if (page)
                PageGained();
            else
                PageLost();
            // Comes after the test above, which reads the old state of the same flag.
            CtlFrameListShowItem(Entries(), entry.childCode, page);
        }
        else if (entry.notifyId == ENTRY_NOTIFY_TEXT && !entry.value1) {
            // The text is the sort key of the quest and guild lists, so the list is told to place
            // this one item again.
            FrameSendMsg(Entries(), CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)entry.childCode, nullptr);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        Stack(layout.width, layout.height, true);
    }

    // Uses the same Stack as OnLayout but moves nothing, so the measured height cannot differ from
    // the height the layout fills. The height argument matters only when placing, hence 0.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, Stack(measure.width, 0, false) };
    }

private:
    FrameId Entries () const {
        return FrameGetChild(m_frameId, GM_HELP_GROUP_CHILD_ENTRIES);
    }

    // Reads the item's flag back from the list instead of keeping a copy. It also serves as the
    // record of whether the entry is counted; shown starts at 0, so no answer means not shown.
    bool IsShown (uint32_t itemId) const {
        uint32_t shown = 0;
        FrameSendMsg(Entries(), CTL_FLIST_MSG_IS_SHOWN, (void *)(uintptr_t)itemId, &shown);
        return shown != 0;
    }

    // The header at the top, the entries under it indented, when shown; the height used.
    float Stack (float width, float height, bool place) {
        float used = 0;
        FrameSizeF size = {};
        if (const FrameId header = FrameGetChild(m_frameId, GM_HELP_GROUP_CHILD_HEADER)) {
            FrameMeasure(header, &size, { width, 0 });
            // y runs upwards from the bottom edge, so the top child sits at the full height less
            // its own. With height 100, a header of 20 goes to y 80 and entries of 50 below it to
            // y 30.
            if (place)
                FrameSetRect(header, { 0, height - size.h }, { width, size.h });
            used += size.h;
        }
        const FrameId entries = Entries();
        // A closed group is only as tall as its header.
        if (entries && FrameIsShown(entries)) {
            // Clamped so that a group narrower than the indent never passes a negative width on;
            // 200 wide leaves 182 for the entries.
            const float w = std::max(0.0f, width - ENTRIES_INDENT);
            FrameMeasure(entries, &size, { w, 0 });
            if (place)
                FrameSetRect(entries, { ENTRIES_INDENT, height - used - size.h }, { w, size.h });
            used += size.h;
        }
        return used;
    }

    // A web link with the coded text, shown only when it has a page; the caller gives
    // it its link.
    FrameId AddEntry (const CodedString * text) {
        const FrameId entries = Entries();
        // Ids keep rising across refills and are not reset by Clear, so a new entry does not take
        // over the id of a removed one.
        const uint32_t itemId = m_nextItemId++;
        const FrameId entry = CtlFrameListAddItem(entries, ENTRY_STYLES, itemId, UiCtlWebLinkProc, nullptr);
        // The count and the shown flag are set from one answer, before the label and the caller's
        // link message are sent. A later page notification then finds the two in step and only has
        // to report the change.
        uint32_t page = 0;
        FrameSendMsg(entry, UI_CTLLINK_MSG_AVAILABLE, nullptr, &page);
        if (page)
            PageGained();
        CtlFrameListShowItem(entries, itemId, page != 0);
        FrameSendMsg(entry, UI_CTLLINK_MSG_SET_LABEL, (void *)text, nullptr);
        return entry;
    }

    // Tells the page only about the step from 0 to 1, which makes the whole group visible; further
    // pages just raise the count.
    void PageGained () {
        if (m_availablePageCount++ == 0)
            FrameNotifyParent(m_frameId, GM_HELP_GROUP_NOTIFY_PAGES, 1, 0);
    }

    // The counterpart of PageGained: only the step from 1 to 0 is reported, and the page then
    // hides the group. Call it once for each entry that was counted, before its shown flag
    // changes.
    void PageLost () {
        ASSERT(m_availablePageCount > 0);
        if (--m_availablePageCount == 0)
            FrameNotifyParent(m_frameId, GM_HELP_GROUP_NOTIFY_PAGES, 0, 0);
    }

    // Empties the list by removing its first item until none is left, which avoids walking a list
    // that changes underneath.
    void Clear () {
        const FrameId entries = Entries();
        if (!entries)
            return;
        FrameId entry = 0;
        uint32_t itemId = 0;
        for (;;) {
            // The loop ends only when this call gives entry 0, and entry is not reset between
            // passes.
            CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &entry, &itemId);
            if (!entry)
                break;
            // Must come before the removal, since the flag cannot be asked for once the item is
            // gone.
            if (IsShown(itemId))
                PageLost();
            FrameSendMsg(entries, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)itemId, nullptr);
        }
        // A count left over here would mean that the shown flags and the count had drifted apart.
        ASSERT(!m_availablePageCount);
    }

    // Rebuilds the group from nothing; entries are not compared with the old ones. A group with
    // three pages counts down to 0 and reports that, then reports 1 again with the first new page,
    // so the page may hide and show it within one rebuild.
    void Fill () {
        Clear();
        switch (m_groupType) {
            case GM_HELP_GROUP_QUESTS:    FillQuests(); break;
            case GM_HELP_GROUP_GUILDS:    FillGuilds(); break;
            case GM_HELP_GROUP_MAPS:      FillMaps(); break;
            case GM_HELP_GROUP_SKILLS:    FillSkills(); break;
            case GM_HELP_GROUP_CHARACTER: FillCharacter(); break;
            case GM_HELP_GROUP_GENERAL:   FillGeneral(); break;
            default: ASSERT(!"No valid case for switch variable 'm_groupType'");
        }
        // Sorted once, after the last entry has been added and has its label.
        if (m_groupType == GM_HELP_GROUP_QUESTS || m_groupType == GM_HELP_GROUP_GUILDS)
            CtlFrameListSort(Entries());
        // The number of entries, and with it the group's height, may have changed.
        FrameInvalidateLayout(m_frameId);
    }

    // One entry per quest with a valid coded name, then at most one for the current map.
    void FillQuests () {
        unsigned cursor = 0;
        for (uint32_t quest; (quest = CharCliQuestEnum(&cursor)) != CHAR_QUEST_NONE;) {
            CharCliQuestInfo info = {};
            CharCliQuestGetInfo(quest, &info);
            // The null test has to come first. A quest turned away here does not end the loop,
            // because the cursor has already moved past it.
            if (!info.name || !TextValidateCoded(info.name)) {
                LogMsg(2, "Help guide: quest %u has no name to show", quest);
                continue;
            }
            FrameSendMsg(AddEntry(info.name), UI_CTLLINK_MSG_QUEST, (void *)(uintptr_t)quest, nullptr);
        }
        // The second enumeration needs a fresh cursor. Only whether it yields anything matters:
        // the entry is made for the map the player is on, not for the quest found.
        cursor = 0;
        if (CharCliQuestMissionEnum(&cursor) != CHAR_QUEST_NONE)
            AddWikiMission(MissionCliGetMapId(), MissionCliGetMap());
    }

    // Alliance guilds come first, then those with an invite. A guild found in both gets one entry,
    // compared by exact name.
    void FillGuilds () {
        // Holds pointers to the clients' strings, not copies, so it is good only for the duration
        // of this call.
        TArray<const wchar_t *> listed;
        // A null or empty name is passed over, so callers need not test what the guild client
        // returned.
        const auto add = [&] (const wchar_t name[]) {
            if (!name || !name[0])
                return;
            for (unsigned i = 0; i < listed.Count(); ++i)
                if (!StrCmp(listed[i], name))
                    return;
            listed.Add(name);
            // The label must be coded text, so the plain name is wrapped as a literal parameter;
            // the link message below takes the plain name itself.
            const FrameId entry = AddEntry(TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name, 0));
            FrameSendMsg(entry, UI_CTLLINK_MSG_GUILD, (void *)name, nullptr);
        };
        for (const GuildAllianceEntry * ally = GuildCliNextAllianceEntry(nullptr); ally;
             ally = GuildCliNextAllianceEntry(ally))
            if (ally->guildId)
                add(GuildCliGetName(ally->guildId));
        unsigned cursor = 0;
        while (const GuildInvite * invite = GuildCliNextInvite(&cursor))
            add(invite->guildName);
    }

    // Range checks are left to AddWikiMission, so one bad pair is skipped and the rest still
    // appear.
    void FillMaps () {
        unsigned cursor = 0;
        uint32_t map, kind;
        while (HelpGuideEnumRecentMission(&cursor, &map, &kind))
            AddWikiMission(map, kind);
    }

    // Without an agent nothing counts as being on the bar, and FillSkills then lists the recent
    // skills unfiltered. The loop in FillSkills ends at skill 0, so 0 is never looked up here.
    static bool OnBar (uint32_t agent, uint32_t skill) {
        if (!agent)
            return false;
        for (unsigned slot = 0; slot < BAR_SLOTS; ++slot) {
            uint32_t held, copy;
            CharCliSkillBarGetSlot(agent, slot, &held, &copy);
            if (held == skill)
                return true;
        }
        return false;
    }

    // Skills on the bar are left out because the character group lists them. That is why this
    // group also rebuilds when the bar changes.
    void FillSkills () {
        const uint32_t agent = CharCliAgentGetControlled();
        unsigned cursor = 0, made = 0;
        // The limit is tested before the cursor moves on. Skills skipped for being on the bar do
        // not count towards it, so older ones move up into the list.
        for (uint32_t skill; made < GM_HELP_RECENT_SKILL_LINKS && (skill = HelpGuideEnumRecentSkill(&cursor)) != 0;) {
            if (OnBar(agent, skill))
                continue;
            AddSkill(skill);
            ++made;
        }
    }

    // The professions first, then the bar in slot order. With no controlled character the group
    // stays empty and the page hides it.
    void FillCharacter () {
        const uint32_t agent = CharCliAgentGetControlled();
        if (!agent)
            return;
        const uint32_t professions[] = { CharCliAgentGetPrimaryProfession(agent), CharCliAgentGetSecondaryProfession(agent) };
        for (uint32_t profession : professions) {
            // Profession 0 makes no entry, nor does a value of 11 or more, which would reach the
            // text lookup out of range.
            if (!profession || profession >= PROFESSIONS)
                continue;
            const CodedString * name = TextFromId(ConstCharGetProfessionText(profession));
            // The profession's name is already coded, so it goes in as a coded parameter, unlike a
            // guild's plain name.
            const FrameId entry = AddEntry(TextEncode(TEXT_PROFESSION, TEXT_PARAM_CODED_FIRST, name, 0));
            FrameSendMsg(entry, UI_CTLLINK_MSG_PROFESSION, (void *)(uintptr_t)profession, nullptr);
        }
        for (unsigned slot = 0; slot < BAR_SLOTS; ++slot) {
            uint32_t skill, copy;
            CharCliSkillBarGetSlot(agent, slot, &skill, &copy);
            if (skill)
                AddSkill(skill);
        }
    }

    void FillGeneral () {
        for (const GeneralPage & page : s_generalPages)
            FrameSendMsg(AddEntry(TextFromId(page.text)), UI_CTLLINK_MSG_URL, (void *)(uintptr_t)page.urlId, nullptr);
    }

    // The range test protects the lookup in the skill table below; a skill turned away gets no
    // entry.
    void AddSkill (uint32_t skill) {
        if (skill >= SKILLS) {
            LogMsg(2, "Help guide: skill %u out of range", skill);
            return;
        }
        const FrameId entry = AddEntry(TextFromId(ConstSkillGetData(skill).nameText));
        FrameSendMsg(entry, UI_CTLLINK_MSG_SKILL, (void *)(uintptr_t)skill, nullptr);
    }

    // "<map name> (<kind>)" linking to the map's page.
    void AddWikiMission (uint32_t map, uint32_t kind) {
        // Both values are tested before the table lookup, as the map indexes the mission data and
        // the kind selects a variant of the link.
        if (map >= MISSIONS || kind >= UI_CTLLINK_MAP_VARIANTS) {
            LogMsg(2, "Help guide: map %u of kind %u has no page", map, kind);
            return;
        }
        const ConstMissionClientData & row = ConstMissionGetClientData(map);
        // 0 means the table has no word for this type and kind. The map itself is valid, so this
        // is logged and the entry is made with the substitute word.
        TextId kindText = GmHelpMapKindText(row.mapType, kind);
        if (!kindText) {
            LogMsg(2, "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for missionId %u and missionMap (%u)",
                map, kind);
            kindText = TEXT_NO_KIND;
        }
        const CodedString * text = TextEncode(TEXT_WIKI_MAP, TEXT_PARAM_CODED_FIRST, TextFromId(row.nameText),
            TEXT_PARAM_CODED_FIRST + 1, TextFromId(kindText), 0);
        const UiCtlLinkMap link = { map, kind };
        FrameSendMsg(AddEntry(text), UI_CTLLINK_MSG_MAP, (void *)&link, nullptr);
    }

    // Out of range until OnCreate sets it, so a Fill before that would hit the assert in the
    // switch.
    uint32_t m_groupType = GM_HELP_GROUP_TYPES;
    uint32_t m_nextItemId = 0;
    // Number of entries that are shown because their link has a page. Changed only by PageGained
    // and PageLost, which report when it leaves or reaches 0.
    unsigned m_availablePageCount = 0;
};

//===========================================================================
// Page
//===========================================================================
class CHelpGuidePage : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // The lists must exist before AddGroups looks them up by code. Creation order has no
        // bearing on where the children appear; Stack decides that.
        FrameCreate(m_frameId, PAGE_LIST_STYLES, GM_HELP_GUIDE_PAGE_LIST_GENERAL, CtlFrameListProc, nullptr, nullptr);
        FrameCreate(m_frameId, PAGE_LIST_STYLES, GM_HELP_GUIDE_PAGE_LIST_CONTEXT, CtlFrameListProc, nullptr, nullptr);
        const TextId texts[] = { TEXT_GENERAL, TEXT_CONTEXT };
        const uint32_t codes[] = { GM_HELP_GUIDE_PAGE_TEXT_GENERAL, GM_HELP_GUIDE_PAGE_TEXT_CONTEXT };
        for (unsigned i = 0; i < 2; ++i) {
            const CtlTextCreateParam param = { TextFromId(texts[i]) };
            const FrameId text = FrameCreate(m_frameId, PAGE_TEXT_STYLES, codes[i], CtlTextProc, (void *)&param, nullptr);
            FrameSetTextStyle(text, PAGE_TEXT_STYLE);
        }
        AddGroups();
    }

    // Each list passes on its groups' notifications in value1. The inner childCode is the group
    // type, because AddGroup uses the type as item id, and childId tells which list holds the
    // group.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if ((notify.childCode != GM_HELP_GUIDE_PAGE_LIST_GENERAL && notify.childCode != GM_HELP_GUIDE_PAGE_LIST_CONTEXT)
            || notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        const FrameNotifyMsg & group = *(const FrameNotifyMsg *)notify.value1;
        if (group.notifyId == GM_HELP_GROUP_NOTIFY_PAGES) {
            CtlFrameListShowItem(notify.childId, group.childCode, group.value1 != 0);
            FrameInvalidateLayout(m_frameId);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        Stack(layout.width, layout.height, true);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, Stack(measure.width, 0, false) };
    }

private:
    // The group copies the type while it is being created, so the address of the parameter is
    // enough.
    void AddGroup (uint32_t listCode, uint32_t styles, uint32_t type) {
        const FrameId list = FrameGetChild(m_frameId, listCode);
        const FrameId group = CtlFrameListAddItem(list, styles, type, GmHelpEntryGroupProc, &type);
        uint32_t pages = 0;
        // Asked for directly, so the first state does not depend on a notification sent while the
        // group was still being created. A group with no page starts hidden and appears with its
        // first one.
        FrameSendMsg(group, GM_HELP_GROUP_MSG_HAS_PAGES, nullptr, &pages);
        CtlFrameListShowItem(list, type, pages != 0);
    }

    // The general group is made without a header of its own, as the page already puts a heading
    // above that list. The order of s_context is the order on the page.
    void AddGroups () {
        AddGroup(GM_HELP_GUIDE_PAGE_LIST_GENERAL, 0, GM_HELP_GROUP_GENERAL);
        static const uint32_t s_context[] = { GM_HELP_GROUP_QUESTS, GM_HELP_GROUP_CHARACTER, GM_HELP_GROUP_SKILLS,
                                              GM_HELP_GROUP_MAPS, GM_HELP_GROUP_GUILDS };
        for (uint32_t type : s_context)
            AddGroup(GM_HELP_GUIDE_PAGE_LIST_CONTEXT, GM_HELP_GROUP_STYLE_HEADER, type);
    }

    // Top to bottom: the first heading, its list, a gap, the second heading, its list.
    float Stack (float width, float height, bool place) {
        static const uint32_t s_order[] = { GM_HELP_GUIDE_PAGE_TEXT_GENERAL, GM_HELP_GUIDE_PAGE_LIST_GENERAL,
            STACK_GAP, GM_HELP_GUIDE_PAGE_TEXT_CONTEXT, GM_HELP_GUIDE_PAGE_LIST_CONTEXT };
        float used = 0;
        for (uint32_t code : s_order) {
            if (code == STACK_GAP) {
                used += PAGE_LIST_GAP;
                continue;
            }
            // A missing child takes no height and is passed over.
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            FrameSizeF size = {};
            FrameMeasure(child, &size, { width, 0 });
            // With height 300, a heading of 20 goes to y 280 and a list of 100 to y 180. After the
            // gap of 12 the next heading of 20 lands at y 148.
            if (place)
                FrameSetRect(child, { 0, height - used - size.h }, { width, size.h });
            used += size.h;
        }
        return used;
    }
};

//===========================================================================
// Window
//===========================================================================
class CHelpGuide : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const CodedString * label = TextFromId(TEXT_SEARCH);
        FrameCreate(m_frameId, SEARCH_BTN_STYLES, GM_HELP_GUIDE_CHILD_SEARCH_BTN, UiCtlBtnProc, (void *)&label, nullptr);
        FrameCreate(m_frameId, SEARCH_LINE_STYLES, GM_HELP_GUIDE_CHILD_SEARCH_LINE, UiCtlEditBoxProc, nullptr, nullptr);
        FrameCreate(m_frameId, GAP_STYLES, GM_HELP_GUIDE_CHILD_GAP, UiCtlGapProc, nullptr, nullptr);
        // The view creates the page as its content, so the window never addresses the page itself.
        const CtlViewChildParams page = { 0, GmHelpGuidePageProc, nullptr };
        FrameCreate(m_frameId, VIEW_STYLES, GM_HELP_GUIDE_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
    }

    // Enter in the search line is sent on as a click of the button, so both ways of searching go
    // through the button's own notification.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == GM_HELP_GUIDE_CHILD_SEARCH_BTN && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            Search();
        else if (notify.childCode == GM_HELP_GUIDE_CHILD_SEARCH_LINE && notify.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameSendMsg(Child(GM_HELP_GUIDE_CHILD_SEARCH_BTN), CTLBTN_MSG_CLICK, nullptr, nullptr);
    }

    // The search row along the bottom (the button at the right, at least 100 wide, the
    // line up to 3 before it, centred on it); the separator above it, the view above that.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSizeF button = {}, line = {}, gap = {};
        const FrameId btn = Child(GM_HELP_GUIDE_CHILD_SEARCH_BTN);
        FrameMeasure(btn, &button, { layout.width, 0 });
        // Applied before anything else is placed, since the width of the line depends on it.
        button.w = std::max(button.w, SEARCH_BTN_MIN_WIDTH);
        FrameSetRect(btn, { layout.width - button.w, 0 }, button);
        const FrameId edit = Child(GM_HELP_GUIDE_CHILD_SEARCH_LINE);
        FrameMeasure(edit, &line, { layout.width, 0 });
        // With a layout 400 wide and a button of 120, the button starts at 280 and the line is 277
        // wide, which leaves the gap of 3.
        const float lineWidth = std::max(0.0f, layout.width - button.w - SEARCH_GAP);
        FrameSetRect(edit, { 0, (button.h - line.h) / 2 }, { lineWidth, line.h });
        // y runs upwards from the bottom edge; bottom is the height used so far. The taller of the
        // two controls sets the height of the row.
        float bottom = std::max(button.h, line.h);
        const FrameId separator = Child(GM_HELP_GUIDE_CHILD_GAP);
        FrameMeasure(separator, &gap, { layout.width, 0 });
        FrameSetRect(separator, { 0, bottom }, { layout.width, gap.h });
        bottom += gap.h;
        // The view gets what is left over, clamped to 0 when the window is lower than the search
        // row and separator.
        FrameSetRect(Child(GM_HELP_GUIDE_CHILD_VIEW), { 0, bottom }, { layout.width, std::max(0.0f, layout.height - bottom) });
    }

private:
    FrameId Child (uint32_t code) const {
        return FrameGetChild(m_frameId, code);
    }

    // An empty line opens the plain search page of the wiki; anything typed, even a single space,
    // builds a search address from the text.
    void Search () {
        wchar_t text[SEARCH_CHARS] = L"";
        CtlEditGetText(Child(GM_HELP_GUIDE_CHILD_SEARCH_LINE), ARRSIZE(text), text);
        char address[ADDRESS_CHARS];
        if (text[0])
            UrlBuildSearch(text, ARRSIZE(address), address);
        else
            UrlGet(URL_ID_WIKI_SEARCH, ARRSIZE(address), address);
        UiOpenUrlA(address);
    }
};

} // namespace

uint32_t GmHelpGuideProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHelpGuide>(hdr, data, result);
}

uint32_t GmHelpGuidePageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHelpGuidePage>(hdr, data, result);
}

// Unlike the other two procs this one also names UiCtlClassMsgPre, because the class has an
// OnClassMsg that must see registration and shutdown to create and free the open bits.
uint32_t GmHelpEntryGroupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHelpEntryGroupFrame, UiCtlClassMsgPre<CHelpEntryGroupFrame>>(hdr, data, result);
}

// Compares so that numbers inside a text sort by value: "Quest 9" comes before "Quest 10". Returns
// a negative value, 0 or a positive one; texts that differ only in case or in leading zeros, such
// as "007" and "7", compare equal.
int GmHelpCompareText (const wchar_t a[], const wchar_t b[]) {
    for (;;) {
        if (IsDigit(*a) && IsDigit(*b)) {
            // Runs of digits by value: leading zeros aside, the longer run is larger,
            // else the first differing digit decides.
            while (*a == L'0')
                ++a;
            while (*b == L'0')
                ++b;
            // Lengths are compared instead of converted numbers, so a run of digits can be of any
            // length without overflow. A run of zeros alone ends up with length 0.
            unsigned lengthA = 0, lengthB = 0;
            while (IsDigit(a[lengthA]))
                ++lengthA;
            while (IsDigit(b[lengthB]))
                ++lengthB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            for (unsigned i = 0; i < lengthA; ++i)
                if (a[i] != b[i])
                    return a[i] < b[i] ? -1 : 1;
            a += lengthA;
            b += lengthB;
            // Starts over, since either pointer may now be at the terminator or at a different
            // kind of character.
            continue;
        }
        // Where one text ends first it is the smaller; both ending together are equal. This also
        // keeps the steps below from passing a terminator.
        if (!*a || !*b)
            return *a ? 1 : *b ? -1 : 0;
        // Compares a single character without regard to case.
        if (const int order = StrCmpI(a, b, 1))
            return order;
        ++a;
        ++b;
    }
}

// True when a's text is the larger, so equal texts give false in both directions. Each side needs
// its own array, because both decoded texts are in use at the same time.
bool GmHelpEntrySortByText (FrameId a, FrameId b) {
    TArray<wchar_t> textA, textB;
    return GmHelpCompareText(DecodedText(a, &textA), DecodedText(b, &textB)) > 0;
}

// Returns 0 both for values out of range and for pairs without a word. Once the kind has passed
// the range test, anything other than the game map picks the second column: type 2 gives 70145 for
// the game map and 0 otherwise.
uint32_t GmHelpMapKindText (uint32_t mapType, uint32_t mapKind) {
    if (mapType >= ARRSIZE(s_mapKindTexts) || mapKind >= UI_CTLLINK_MAP_VARIANTS)
        return 0;
    return s_mapKindTexts[mapType][mapKind == MISSION_CLI_MAP_GAME ? 0 : 1];
}
