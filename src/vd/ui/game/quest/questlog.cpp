// The quest log window, its list of groups, the groups and their entries (quest.h).
//
// A click travels up: the entry asks its group's list to select it, the group asks the
// outer list to select the group (the group selected before clears its own entry), then
// tells the list which tag was chosen, and the list tells the window. The window's own
// selections (an added quest, the active quest) go down the same lists; while they do,
// the window ignores what comes back up, so only a player's choice reaches the server.
#include "vd/ui/game/quest/questlocal.h"
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlcollapsible.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/uitip.h"

namespace {

// Window children's styles and texts.
const uint32_t ABANDON_STYLES   = 0x20100;
const uint32_t VIEW_STYLES      = 0x20100;
const uint32_t HEADING_STYLES   = 0x90100;
const uint32_t CONFIRM_STYLES   = 0x89000;
const uint32_t LIST_STYLES      = 0x380;
const uint32_t GROUP_HEADER_STYLES = 0x300;
const uint32_t ENTRY_NAME_STYLES   = 0x2000;
const unsigned HEADING_TEXT_STYLE  = 8;
const uint32_t ENTRY_NAME_DRAW     = 64;
const int      SELECTION_LAYER     = -1;
enum : TextId { TEXT_OK = 23, TEXT_CANCEL = 24, TEXT_ABANDON = 1117, TEXT_CONFIRM = 1118,
                TEXT_NOT_OUTPOST = 1119, TEXT_HEADING = 1120, TEXT_WRAPPED = 1121, TEXT_MISSION = 1122,
                TEXT_CURRENT_MAP = 1123, TEXT_SECOND_GROUP = 1124, TEXT_AREA = 1125, TEXT_HINT = 1128,
                TEXT_AREA_SORT2 = 71288, TEXT_NO_ABANDON = 73947 };
const uint32_t TIP_ANCHOR = 4, TIP_ALIGN = 2;
const FrameSizeF LOG_SIZE = { 360, 400 };

// Group ids of the fixed groups (area groups are the hash of their area text).
const uint32_t GROUP_CURRENT_MAP = 0;
const uint32_t GROUP_SECOND      = 1;
// Quest entries use the upper half of the list's item ids: quest 5 becomes 0x80000005, and the
// highest id allowed, 0x7FFFFFFE, becomes 0xFFFFFFFE. The mission entry's code 0 can therefore not
// meet a quest's.
const uint32_t ITEM_CODE_CHALLENGE_FIRST = 0x80000000;

// Group messages (besides the list's CTL_FLIST_ITEM_MSG_UNSELECT and _SELECT).
const uint32_t GROUP_MSG_ADD         = 72;
const uint32_t GROUP_MSG_IS_EMPTY    = 73;
const uint32_t GROUP_MSG_GET_NAME    = 74;
const uint32_t GROUP_MSG_GET_TAG     = 75;
const uint32_t GROUP_MSG_SORT_CODE   = 76;
const uint32_t GROUP_MSG_REMOVE      = 77;
const uint32_t GROUP_MSG_SELECT      = 78;
// Sent to the outer frame list, which hands them to the list page wrapped in
// CTL_FLIST_NOTIFY_ITEM. The number 8 is also ENTRY_NOTIFY_RENAMED, but that one arrives through a
// group's own entry list, so the two never meet in one handler.
const uint32_t GROUP_NOTIFY_LOST     = 8;       // value1 type, value2 id of the entry that lost it
const uint32_t GROUP_NOTIFY_CHOSEN   = 9;       // value1 type, value2 id
const uint32_t GROUP_NOTIFY_RENAMED  = 10;
const uint32_t GROUP_CHILD_HEADER    = UI_CTLCOLLAPSIBLE_CHILD_HEADER;
const uint32_t GROUP_CHILD_ENTRIES   = UI_CTLCOLLAPSIBLE_CHILD_BODY;

// Entry messages.
const uint32_t ENTRY_MSG_IS_GUIDE    = 72;
const uint32_t ENTRY_MSG_GET_NAME    = 73;
const uint32_t ENTRY_MSG_GET_TAG     = 74;
const uint32_t ENTRY_MSG_REFRESH     = 75;
const uint32_t ENTRY_NOTIFY_RENAMED  = 8;
const uint32_t ENTRY_CHILD_SELECTION = 0;
const uint32_t ENTRY_CHILD_NAME      = 1;

const uint32_t DIALOG_MSG_GET_TAG = 80;
const uint32_t DIALOG_MSG_SET_TAG = 81;

const QuestTag TAG_NONE = { QUEST_TYPE_NONE, (uint32_t)-1 };
const QuestTag TAG_MISSION = { QUEST_TYPE_MISSION, (uint32_t)-1 };

// The id counts only for quests. Two mission tags or two empty tags are the same whatever their
// ids hold.
bool SameTag (const QuestTag & a, const QuestTag & b) {
    return a.questType == b.questType && (a.questType != QUEST_TYPE_CHALLENGE || a.id == b.id);
}

QuestTag NotifyTag (const FrameNotifyMsg & notify) {
    return QuestTag { (uint32_t)notify.value1, (uint32_t)notify.value2 };
}

// The endless loop keeps the noreturn promise even if ErrAssert comes back, so callers may leave
// out a return value after it.
[[noreturn]] void BadType () {
    ErrAssert("No valid case for switch variable 'questTag.questType'", __FILE__, __LINE__);
    for (;;) {}
}

// Turns a tag into the item id its entry has in a group's list. A tag of type QUEST_TYPE_NONE has
// no code and ends in BadType, so callers must sort it out first.
uint32_t QuestTagGetCode (const QuestTag & tag) {
    switch (tag.questType) {
        case QUEST_TYPE_CHALLENGE:
            ASSERT(tag.id < QUEST_ID_TERM
                && "questTag.challengeCode < (ITEM_CODE_CHALLENGE_TERM - ITEM_CODE_CHALLENGE_FIRST)");
            return ITEM_CODE_CHALLENGE_FIRST + tag.id;
        case QUEST_TYPE_MISSION:
            return 0;
        default:
            BadType();
    }
}

//===========================================================================
// Group states: whether a group is expanded, by its coded name, for the whole run
//===========================================================================
struct QuestGroupState {
    unsigned  hash;
    // An own copy made with StrDup; the array's owner must free it before dropping the element.
    wchar_t * name;
    uint32_t  expanded;
};
TArray<QuestGroupState> s_groupStates;

// Finds the state for a coded name or adds one that starts expanded, so the result is never a "not
// found". The hash is compared first to spare most string compares, and the string compare settles
// equal hashes. Callers use the pointer at once and do not keep it, as a later call may add to the
// array. Since the current map's group carries the map name in its own name, it is remembered
// separately for each map name.
QuestGroupState * QuestGroupStateFind (const wchar_t name[]) {
    const unsigned hash = StrHash(name);
    for (unsigned i = 0; i < s_groupStates.Count(); ++i) {
        if (s_groupStates[i].hash == hash && !StrCmp(s_groupStates[i].name, name))
            return &s_groupStates[i];
    }
    QuestGroupState * state = s_groupStates.New();
    *state = QuestGroupState { hash, StrDup(name), 1 };
    return state;
}

//===========================================================================
// The group of a tag
//===========================================================================
struct GroupInfo {
    uint32_t        groupId;
    uint32_t        sortCode;
    const wchar_t * name;       // a coded string in the text buffers
};

// Works from the quest's data as it is now, so the answer can change while an entry is already in
// a list. That is why removal asks every group instead of calling this. A tag of type
// QUEST_TYPE_NONE ends in BadType.
GroupInfo QuestListGetGroup (const QuestTag & tag) {
    // The mission entry has no quest info and keeps this value, which puts it into the current
    // map's group.
    uint32_t flags = QUEST_FLAG_CURRENT_MAP;
    const wchar_t * area = nullptr;
    if (tag.questType == QUEST_TYPE_CHALLENGE) {
        CharCliQuestInfo info;
        CharCliQuestGetInfo(tag.id, &info);
        flags = info.flags;
        // The objective field serves as the area text here. An empty one is passed over quietly,
        // while one that does not validate is logged by QuestCheckedText; both leave the area
        // null.
        area = info.objective[0] ? QuestCheckedText(info.objective, "area text", tag.id) : nullptr;
    }
    else if (tag.questType != QUEST_TYPE_MISSION)
        BadType();
    // The current map wins over the second group: flags 0x30 have both bits set and give group 0.
    if (flags & QUEST_FLAG_CURRENT_MAP) {
        const wchar_t * map = QuestMapName(MissionCliGetMapId());
        return { GROUP_CURRENT_MAP, 0, map ? TextEncode(TEXT_CURRENT_MAP, TEXT_PARAM_CODED_FIRST, map, 0)
                                           : TextFromId(TEXT_CURRENT_MAP) };
    }
    if (flags & QUEST_FLAG_SECOND_GROUP)
        return { GROUP_SECOND, 1, TextFromId(TEXT_SECOND_GROUP) };
    const TextId text = (flags & QUEST_FLAG_AREA_SORT2) ? TEXT_AREA_SORT2 : TEXT_AREA;
    // Sort codes 0 and 1 are taken by the fixed groups, so area groups follow them, those with
    // QUEST_FLAG_AREA_SORT2 ahead of the rest.
    const uint32_t sortCode = (flags & QUEST_FLAG_AREA_SORT2) ? 2 : 3;
    // Only the area text enters the id, so quests of one area meet in one group, and quests
    // without a usable area text share a group as well.
    const uint32_t groupId = StrHash(area ? area : L"");
    return { groupId, sortCode, area ? TextEncode(text, TEXT_PARAM_CODED_FIRST, area, 0) : TextFromId(text) };
}

//===========================================================================
// Entries
//===========================================================================
class CQuestEntry : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnButtonDown (void * data) override;
    void OnMouseOver (void * data) override;
    void OnChildNotify (void * data) override;

protected:
    virtual QuestTag Tag () const = 0;
    virtual const wchar_t * CodedName () const = 0;
    virtual bool IsGuide () const = 0;
    void UpdateName ();
    // The quest id of a quest entry. A mission entry leaves it at -1.
    uint32_t m_quest = (uint32_t)-1;
};

class CQuestChallengeEntry : public CQuestEntry {
public:
    void OnCreate (void * data) override {
        // The create message carries a pointer to the create parameter, and that parameter is
        // itself a pointer to the tag, hence the two steps.
        const QuestTag * tag = data ? *(const QuestTag * const *)data : nullptr;
        ASSERT(tag && "msg.createParam");
        // Must be set before the base's OnCreate, which already asks CodedName for the text and so
        // reads the quest by this id.
        m_quest = tag->id;
        CQuestEntry::OnCreate(data);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_QUEST_MARKED);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == CHAR_UI_MSG_QUEST_MARKED) {
            // The message reaches every quest entry that subscribed, so each compares the id and
            // only the one concerned reads its name again.
            if (data && ((const CharCliQuestMarker *)data)->quest == m_quest)
                UpdateName();
            return 0;
        }
        return CQuestEntry::OnMsg(hdr, data, result);
    }

protected:
    QuestTag Tag () const override { return { QUEST_TYPE_CHALLENGE, m_quest }; }
    // An empty or invalid name gives the TEXT_ID_NONE text instead of null, so the caller always
    // has a string to set. The name is checked before it is put inside TEXT_WRAPPED, because it
    // becomes a parameter of another coded string.
    const wchar_t * CodedName () const override {
        CharCliQuestInfo info;
        CharCliQuestGetInfo(m_quest, &info);
        const wchar_t * name = info.name[0] ? QuestCheckedText(info.name, "name", m_quest) : nullptr;
        if (!name)
            return TextFromId(TEXT_ID_NONE);
        return (info.flags & QUEST_FLAG_NAME_WRAPPED) ? TextEncode(TEXT_WRAPPED, TEXT_PARAM_CODED_FIRST, name, 0)
                                                      : name;
    }
    bool IsGuide () const override {
        CharCliQuestInfo info;
        CharCliQuestGetInfo(m_quest, &info);
        return (info.flags & QUEST_FLAG_GUIDE) != 0;
    }
};

class CQuestMissionEntry : public CQuestEntry {
protected:
    QuestTag Tag () const override { return TAG_MISSION; }
    const wchar_t * CodedName () const override { return TextFromId(TEXT_MISSION); }
    bool IsGuide () const override { return false; }
};

void CQuestEntry::OnCreate (void *) {
    FrameSetLayer(FrameCreate(m_frameId, 0, ENTRY_CHILD_SELECTION, GmCtlSelectionProc, nullptr, L"Selection"),
        SELECTION_LAYER);
    const FrameId name = FrameCreate(m_frameId, ENTRY_NAME_STYLES, ENTRY_CHILD_NAME, CtlTextMlProc, nullptr, L"TxtName");
    FrameSendMsg(name, CTL_TEXTML_MSG_DRAW_FLAGS, (void *)(uintptr_t)ENTRY_NAME_DRAW, nullptr);
    // The name child gives up its mouse flags because the click and the highlight are handled by
    // the entry as a whole.
    FrameSetMouseFlags(name, 0, FRAME_MOUSE_ALL);
    FrameSetName(m_frameId, L"GmQuestLog-Entry");
    FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
    const uint32_t color = QUEST_COLOR_NORMAL;
    FrameSendMsg(name, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&color, nullptr);
    UpdateName();
}

// Sets the coded name again from the current quest info. The decoded text may arrive later;
// OnChildNotify then has the entry put back into its sorted place.
void CQuestEntry::UpdateName () {
    const FrameId name = FrameGetChild(m_frameId, ENTRY_CHILD_NAME);
    CtlTextMlSetText(name, CodedName());
    FrameSendMsg(name, CTL_TEXTML_MSG_DRAW_FLAGS, nullptr, nullptr);
}

void CQuestEntry::OnButtonDown (void * data) {
    const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
    // Only a press of button 0 counts, not its release. The entry does not change its own look
    // here: the list takes the selection and answers with CTL_FLIST_ITEM_MSG_SELECT, which also
    // lets it unselect the entry chosen before.
    if (mouse && mouse->button == 0 && mouse->buttonState)
        FrameNotifyParent(m_frameId, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
}

void CQuestEntry::OnMouseOver (void * data) {
    // Also heard as the mouse leaves after the entry's children are gone (the log closed).
    if (const FrameId selection = FrameGetChild(m_frameId, ENTRY_CHILD_SELECTION))
        FrameSendMsg(selection, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
}

void CQuestEntry::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    // Entries are sorted by their decoded names, so a name that arrives after the entry was added
    // can leave it in the wrong place. The group answers this notification by placing the entry
    // again.
    if (notify.childCode == ENTRY_CHILD_NAME && notify.notifyId == CTL_TEXTML_NOTIFY_ARRIVED && notify.value1 == 0)
        FrameNotifyParent(m_frameId, ENTRY_NOTIFY_RENAMED, 0, 0);
}

uint32_t CQuestEntry::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId name = FrameGetChild(m_frameId, ENTRY_CHILD_NAME);
    switch (hdr.msgId) {
        case CTL_FLIST_ITEM_MSG_UNSELECT:
        case CTL_FLIST_ITEM_MSG_SELECT: {
            const bool on = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
            // The children may already be gone when the list sends this, so both are looked up and
            // tested before use.
            if (const FrameId selection = FrameGetChild(m_frameId, ENTRY_CHILD_SELECTION))
                FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SELECT, (void *)(uintptr_t)on, nullptr);
            const uint32_t color = on ? QUEST_COLOR_SELECTED : QUEST_COLOR_NORMAL;
            if (name)
                FrameSendMsg(name, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&color, nullptr);
            return 0;
        }
        case ENTRY_MSG_IS_GUIDE:
            ASSERT(result && "isGuide");
            *(uint32_t *)result = IsGuide();
            return 0;
        case ENTRY_MSG_GET_NAME:
            ASSERT(result && "decodedName");
            // Answers with the text the control holds, not with the coded name, so that sorting
            // follows what the player reads.
            CtlTextMlGetText(name, (TArray<wchar_t> *)result);
            return 0;
        case ENTRY_MSG_GET_TAG:
            ASSERT(result && "questTag");
            *(QuestTag *)result = Tag();
            return 0;
        case ENTRY_MSG_REFRESH:
            UpdateName();
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// Groups
//===========================================================================
struct GroupCreate {
    const wchar_t * name;
    uint32_t        sortCode;
};

QuestTag EntryTag (FrameId entry) {
    // Set beforehand, so a frame that writes no answer counts as having no tag.
    QuestTag tag = TAG_NONE;
    FrameSendMsg(entry, ENTRY_MSG_GET_TAG, nullptr, &tag);
    return tag;
}

// Fetches a name ready for StrCmp. An empty answer becomes a lone terminator, an unterminated one
// gets a 0 appended and a terminated one is left alone.
void DecodedName (FrameId frame, uint32_t msgId, TArray<wchar_t> * out) {
    out->Clear();
    FrameSendMsg(frame, msgId, nullptr, out);
    if (!out->Count() || (*out)[out->Count() - 1])
        *out->New() = 0;
}

// True when entry a sorts after entry b: guides first, then by decoded name.
bool QuestEntryGroupCompare (FrameId a, FrameId b) {
    uint32_t guideA = 0, guideB = 0;
    FrameSendMsg(a, ENTRY_MSG_IS_GUIDE, nullptr, &guideA);
    FrameSendMsg(b, ENTRY_MSG_IS_GUIDE, nullptr, &guideB);
    if (guideA != guideB)
        return guideB != 0;
    TArray<wchar_t> nameA, nameB;
    DecodedName(a, ENTRY_MSG_GET_NAME, &nameA);
    DecodedName(b, ENTRY_MSG_GET_NAME, &nameB);
    return StrCmp(nameA.Ptr(), nameB.Ptr()) > 0;
}

// A collapsible group: a header and, as its body, a list of entries. It is an item of the outer
// list and the parent of an inner one, so choosing an entry takes two selections: the entry in
// this group's list and the group in the outer list. The code keeps the two in step by clearing
// the inner selection whenever the outer list unselects the group.
class CQuestEntryGroup : public UiCtlCollapsible {
public:
    void OnCreate (void * data) override {
        const GroupCreate * create = data ? *(const GroupCreate * const *)data : nullptr;
        if (!create)
            ErrAssert("msg.createParam", __FILE__, __LINE__);
        // The name comes from the text buffers and is needed for as long as the group lives, as
        // the key of its remembered state, so the group keeps its own copy.
        m_name = StrDup(create->name);
        m_sortCode = create->sortCode;
        QuestGroupState * state = QuestGroupStateFind(m_name);
        ASSERT(state && "staticData");
        // The remembered state is read before Build because the group is built open or closed at
        // once, without passing through OnToggled.
        CtlFrameListSetSortFunc(Build(m_name, GROUP_HEADER_STYLES, CtlFrameListSelProc, state->expanded != 0),
            QuestEntryGroupCompare);
    }
    void OnDestroy () override { MemFree(m_name); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void OnToggled (bool expanded) override {
        FrameUpdateLayout(m_frameId);
        // Looked up anew by name on each toggle, so the group holds no pointer into the shared
        // array. The state stays there after the group is destroyed.
        QuestGroupStateFind(m_name)->expanded = expanded;
    }
    void OnGroupNotify (const FrameNotifyMsg & notify) override;
    FrameId Entries () const { return Body(); }
    // The entry's frame, or 0 when this group does not hold the tag. The tag must name a quest or
    // the mission entry, since QuestTagGetCode stops on anything else.
    FrameId EntryOf (const QuestTag & tag) const { return CtlFrameListGetItemFrameId(Entries(), QuestTagGetCode(tag)); }
    // Passes a new inner selection upward. Asking for the group's selection comes first, so the
    // group selected before gives up its entry and reports the loss before the new choice is
    // announced. In the other order the late loss would clear the details of the quest just
    // chosen.
    void Chosen (uint32_t itemId) {
        const FrameId entry = CtlFrameListGetItemFrameId(Entries(), itemId);
        const QuestTag tag = EntryTag(entry);
        // Whoever hears the first notification may destroy this group. The id is kept in a local
        // and tested, so that no member is touched afterwards.
        const FrameId self = m_frameId;
        FrameNotifyParent(self, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (FrameIsValid(self))
            FrameNotifyParent(self, GROUP_NOTIFY_CHOSEN, tag.questType, tag.id);
    }

    wchar_t * m_name = nullptr;
    uint32_t  m_sortCode = 0;
    // Needed because the notice of a lost selection is passed on with the tag that was lost, and
    // the entry itself may no longer be there to ask.
    QuestTag  m_lastSelected = TAG_NONE;     // the tag the entry list's selection names
};

uint32_t CQuestEntryGroup::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId entries = Entries();
    switch (hdr.msgId) {
        case CTL_FLIST_ITEM_MSG_UNSELECT:
            CtlFrameListClearSelection(entries);
            return 0;
        case CTL_FLIST_ITEM_MSG_SELECT: {
            uint32_t itemId;
            // A selection already made inside the group stays. This is the usual case after a
            // click, where the entry was selected first and the group follows; without the test
            // the first entry would replace the one clicked.
            if (CtlFrameListGetSelection(entries, &itemId))
                return 0;
            FrameId first = 0;
            CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &first, &itemId);
            // The group was selected without an entry, so its first entry in sort order takes the
            // selection. An empty group leaves things as they are.
            if (first)
                CtlFrameListSelect(entries, itemId);
            return 0;
        }
        case GROUP_MSG_ADD: {
            const QuestTag & tag = *(const QuestTag *)data;
            const uint32_t code = QuestTagGetCode(tag);
            // Adding a tag twice changes nothing, so the window may add a quest without asking
            // whether it is listed.
            if (CtlFrameListGetItemFrameId(entries, code))
                return 0;
            // The list takes a pointer that is not const, so the entry is created from a local
            // copy of the caller's tag.
            QuestTag param = tag;
            CtlFrameListAddItem(entries, 0, code, tag.questType == QUEST_TYPE_CHALLENGE
                ? UiCtlInstanceProc<CQuestChallengeEntry> : UiCtlInstanceProc<CQuestMissionEntry>, &param);
            return 0;
        }
        case GROUP_MSG_IS_EMPTY:
            ASSERT(result && "isEmpty");
            *(uint32_t *)result = 0;
            FrameSendMsg(entries, CTL_FLIST_MSG_IS_EMPTY, nullptr, result);
            return 0;
        case GROUP_MSG_GET_NAME:
            ASSERT(result && "decodedNameText");
            FrameSendMsg(Header(), UI_CTLGROUP_MSG_GET_NAME, nullptr, result);
            return 0;
        case GROUP_MSG_GET_TAG: {
            ASSERT(result && "questTag");
            uint32_t itemId;
            *(QuestTag *)result = CtlFrameListGetSelection(entries, &itemId)
                ? EntryTag(CtlFrameListGetItemFrameId(entries, itemId)) : TAG_NONE;
            return 0;
        }
        case GROUP_MSG_SORT_CODE:
            ASSERT(result && "sortCode");
            *(uint32_t *)result = m_sortCode;
            return 0;
        case GROUP_MSG_REMOVE: {
            const QuestTag & tag = *(const QuestTag *)data;
            // The list page sends a removal to every group, so not holding the tag is normal and
            // no error.
            if (EntryOf(tag))
                FrameSendMsg(entries, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)QuestTagGetCode(tag), nullptr);
            return 0;
        }
        case GROUP_MSG_SELECT: {
            const QuestTag & tag = *(const QuestTag *)data;
            // The entry is selected before the group. If the group came first,
            // CTL_FLIST_ITEM_MSG_SELECT would find no inner selection and pick the first entry
            // instead of the one asked for.
            if (EntryOf(tag))
                CtlFrameListSelect(entries, QuestTagGetCode(tag));
            // Sent in any case, so the outer selection moves to this group even when the entry was
            // already selected here.
            FrameNotifyParent(m_frameId, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

// Receives what the header and the entry list report. A change of the header's name can move the
// group in the outer list; the entry list's selection changes travel up as GROUP_NOTIFY_CHOSEN and
// GROUP_NOTIFY_LOST.
void CQuestEntryGroup::OnGroupNotify (const FrameNotifyMsg & notify) {
    if (notify.childCode == GROUP_CHILD_HEADER) {
        if (notify.notifyId == UI_CTLGROUP_NOTIFY_NAME && notify.value1 == 0)
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_RENAMED, 0, 0);
        return;
    }
    if (notify.childCode != GROUP_CHILD_ENTRIES)
        return;
    switch (notify.notifyId) {
        case CTL_FLIST_NOTIFY_SELECTED:
            // Stored before Chosen runs, because Chosen may end with this group destroyed and no
            // member may be written after it.
            m_lastSelected = EntryTag(CtlFrameListGetItemFrameId(Entries(), (uint32_t)notify.value1));
            Chosen((uint32_t)notify.value1);
            break;
        case CTL_FLIST_NOTIFY_UNSELECTED: {
            // Copied and cleared before the parent is told, so that anything the notification sets
            // off already finds the group without a selected tag.
            const QuestTag lost = m_lastSelected;
            m_lastSelected = TAG_NONE;
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_LOST, lost.questType, lost.id);
            break;
        }
        case CTL_FLIST_NOTIFY_ITEM: {
            // The list wraps an entry's notification: value1 points to the original message, whose
            // childCode is the entry's item id. PLACE uses that id to sort the one entry in again.
            const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
            if (item.notifyId == ENTRY_NOTIFY_RENAMED)
                FrameSendMsg(Entries(), CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)item.childCode, nullptr);
            break;
        }
        default:
            break;
    }
}

//===========================================================================
// The list page
//===========================================================================
const uint32_t LIST_CHILD_GROUPS = 0;

// True when group a sorts after group b: by sort code, then by decoded name.
bool QuestListCompareGroups (FrameId a, FrameId b) {
    uint32_t codeA = 0, codeB = 0;
    FrameSendMsg(a, GROUP_MSG_SORT_CODE, nullptr, &codeA);
    FrameSendMsg(b, GROUP_MSG_SORT_CODE, nullptr, &codeB);
    if (codeA != codeB)
        return codeA > codeB;
    TArray<wchar_t> nameA, nameB;
    DecodedName(a, GROUP_MSG_GET_NAME, &nameA);
    DecodedName(b, GROUP_MSG_GET_NAME, &nameB);
    return StrCmp(nameA.Ptr(), nameB.Ptr()) > 0;
}

// The page inside the window's list view. It holds the outer frame list, whose items are the
// groups, and is the one place that decides which group a tag goes to. Groups are made when their
// first entry is added and removed once they are empty, so the window speaks only in tags and
// never handles a group.
class CQuestList : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId groups = FrameCreate(m_frameId, LIST_STYLES, LIST_CHILD_GROUPS, CtlFrameListSelProc, nullptr, nullptr);
        CtlFrameListSetSortFunc(groups, QuestListCompareGroups);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != LIST_CHILD_GROUPS || notify.notifyId != CTL_FLIST_NOTIFY_ITEM)
            return;
        // The notification is wrapped once more by the outer list. A loss and a choice are passed
        // on under the page's own numbers with type and id unchanged; a new name is settled here
        // by placing the group again.
        const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
        switch (item.notifyId) {
            case GROUP_NOTIFY_LOST:
                FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_CLEARED, item.value1, item.value2);
                break;
            case GROUP_NOTIFY_CHOSEN:
                FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_CHOSEN, item.value1, item.value2);
                break;
            case GROUP_NOTIFY_RENAMED:
                FrameSendMsg(Groups(), CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)item.childCode, nullptr);
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Groups(), { 0, 0 }, { layout.width, layout.height });
    }
    void OnMeasure (void * data) override {
        // The page has no size of its own and answers with what its groups need.
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameMeasure(Groups(), measure.answer, { measure.width, measure.height });
    }

private:
    FrameId Groups () const { return FrameGetChild(m_frameId, LIST_CHILD_GROUPS); }
};

uint32_t CQuestList::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId groups = Groups();
    switch (hdr.msgId) {
        case QUEST_LIST_MSG_ADD: {
            const QuestTag & tag = *(const QuestTag *)data;
            const GroupInfo info = QuestListGetGroup(tag);
            // A group found by its id keeps the name and sort code it was created with; those just
            // worked out are used only for a new group.
            FrameId group = CtlFrameListGetItemFrameId(groups, info.groupId);
            if (!group) {
                const GroupCreate create = { info.name, info.sortCode };
                group = CtlFrameListAddItem(groups, 0, info.groupId, UiCtlInstanceProc<CQuestEntryGroup>,
                    (void *)&create);
            }
            FrameSendMsg(group, GROUP_MSG_ADD, data, nullptr);
            return 0;
        }
        case QUEST_LIST_MSG_GET_SEL: {
            QuestTag & out = *(QuestTag *)result;
            // Cleared first, so that no selected group, or a selected group without an entry, both
            // read as TAG_NONE.
            out = TAG_NONE;
            uint32_t itemId;
            if (CtlFrameListGetSelection(groups, &itemId))
                FrameSendMsg(CtlFrameListGetItemFrameId(groups, itemId), GROUP_MSG_GET_TAG, nullptr, &out);
            return 0;
        }
        // Every group is asked, because the quest's flags or area may have changed since it was
        // added and QuestListGetGroup would then name a group the entry is not in.
        case QUEST_LIST_MSG_REMOVE: {
            TArray<uint32_t> empty;
            FrameId group = 0;
            uint32_t itemId = 0;
            CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_FIRST, 0, &group, &itemId);
            while (group) {
                FrameSendMsg(group, GROUP_MSG_REMOVE, data, nullptr);
                uint32_t isEmpty = 0;
                FrameSendMsg(group, GROUP_MSG_IS_EMPTY, nullptr, &isEmpty);
                // Empty groups are only noted here. The walk finds the next group by the id of the
                // present one, so removing a group on the way would lose the place.
                if (isEmpty)
                    *empty.New() = itemId;
                // itemId goes in as the group just visited and comes back as the next one; the
                // walk ends when group comes back as 0.
                CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_AFTER, itemId, &group, &itemId);
            }
            for (unsigned i = 0; i < empty.Count(); ++i)
                FrameSendMsg(groups, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)empty[i], nullptr);
            return 0;
        }
        case QUEST_LIST_MSG_SELECT: {
            const QuestTag & tag = *(const QuestTag *)data;
            if (tag.questType == QUEST_TYPE_NONE) {
                CtlFrameListClearSelection(groups);
                return 0;
            }
            // The tag must have been added before, otherwise its group may not exist and the
            // assert stops. The window therefore adds a quest before it selects it.
            const FrameId group = CtlFrameListGetItemFrameId(groups, QuestListGetGroup(tag).groupId);
            ASSERT(group && "groupFrame");
            FrameSendMsg(group, GROUP_MSG_SELECT, data, nullptr);
            return 0;
        }
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

//===========================================================================
// The confirmation dialog keeps the tag it asks about
//===========================================================================
namespace {

class CQuestConfirm : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case DIALOG_MSG_GET_TAG:
                ASSERT(result && "param");
                *(QuestTag *)result = m_tag;
                return 0;
            case DIALOG_MSG_SET_TAG:
                ASSERT(data && "data");
                m_tag = *(const QuestTag *)data;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    // Fixed when the dialog opens. The list's selection can move while the question is still up,
    // so the answer is taken for this tag and not for whatever is selected by then.
    QuestTag m_tag = TAG_NONE;
};

} // namespace

uint32_t QuestConfirmProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The class sits on top of the message dialog's proc, so apart from the two tag messages the
    // dialog behaves as any other message box.
    return UiCtlInstanceProc<CQuestConfirm, UiCtlBasePre<UiCtlMsgDlgProc>>(hdr, data, result);
}

//===========================================================================
// The details view always holds a page: with nothing selected an empty one
//===========================================================================
uint32_t QuestEmptyPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == QUEST_PAGE_MSG_GET_TAG) {
        ASSERT(result && "questTag");
        *(QuestTag *)result = TAG_NONE;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The window
//===========================================================================
class CQuestLog : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnChildNotify (void * data) override;
    void OnLayout (void * data) override;
    // Opened without a size of its own (no window preference yet), the log takes room for
    // a handful of entries above their details.
    void OnMeasure (void * data) override { *((const FrameMsgMeasure *)data)->answer = LOG_SIZE; }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId List () const { return CtlViewGetPage(Child(QUEST_LOG_CHILD_LIST)); }
    QuestTag Selection () const {
        QuestTag tag = TAG_NONE;
        if (const FrameId list = List())
            FrameSendMsg(list, QUEST_LIST_MSG_GET_SEL, nullptr, &tag);
        return tag;
    }
    void Add (const QuestTag & tag) { FrameSendMsg(List(), QUEST_LIST_MSG_ADD, (void *)&tag, nullptr); }
    // withList is true when the window itself makes the choice and the lists must follow, and
    // false when the lists have already changed and only the details and the button are behind.
    void Select (const QuestTag & tag, bool withList);
    void UpdateButton ();

    // A plain flag, not a counter. Select sets and clears it itself, so a caller must not count on
    // it still being set after Select returns.
    bool m_selecting = false;       // the window's own selection is going down the lists
};

// A quest id the list cannot hold is the server's fault: logged and left out.
bool Listable (uint32_t quest) {
    // QuestTagGetCode asserts the same limit, so an id must pass here before it is made into a tag
    // for the list.
    if (quest < QUEST_ID_TERM)
        return true;
    LogMsg(2, "Quest log: quest %u is past the ids the log can list; left out", quest);
    return false;
}

void CQuestLog::OnCreate (void *) {
    const CtlBtnCreateParam label = { TextFromId(TEXT_ABANDON) };
    FrameCreate(m_frameId, ABANDON_STYLES, QUEST_LOG_CHILD_ABANDON, UiCtlBtnProc, (void *)&label, L"BtnAbandon");
    const CtlViewChildParams listPage = { 0, UiCtlInstanceProc<CQuestList>, nullptr };
    const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, QUEST_LOG_CHILD_LIST, UiCtlViewProc, (void *)&listPage,
        L"ListQuests");
    FrameAddClass(view, UiCtlBorderProc, 0);
    const uint32_t color = QUEST_COLOR_SELECTED;
    const CtlTextCreateParam heading = { TextFromId(TEXT_HEADING) };
    const CtlTextCreateParam hint = { TextFromId(TEXT_HINT) };
    const FrameId headingText = FrameCreate(m_frameId, HEADING_STYLES, QUEST_LOG_CHILD_HEADING, CtlTextProc,
        (void *)&heading, L"TxtHeading");
    const FrameId hintText = FrameCreate(m_frameId, HEADING_STYLES, QUEST_LOG_CHILD_HINT, CtlTextProc, (void *)&hint,
        L"TxtHint");
    for (FrameId text : { headingText, hintText }) {
        FrameSetTextStyle(text, HEADING_TEXT_STYLE);
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
    }
    const CtlViewChildParams emptyPage = { 0, QuestEmptyPageProc, nullptr };
    FrameCreate(m_frameId, VIEW_STYLES, QUEST_LOG_CHILD_DETAILS, UiCtlViewProc, (void *)&emptyPage, L"Details");

    // Selection changes caused by filling the list must not be taken for the player's choice,
    // which would set or clear the active quest on the server.
    m_selecting = true;
    unsigned cursor = 0;
    for (uint32_t quest = CharCliQuestEnum(&cursor); quest != CHAR_QUEST_NONE; quest = CharCliQuestEnum(&cursor)) {
        if (Listable(quest))
            Add({ QUEST_TYPE_CHALLENGE, quest });
    }
    cursor = 0;
    // One entry stands for all quest-log missions, so it is enough to know that the enumeration
    // has a first one.
    const bool missions = CharCliQuestMissionEnum(&cursor) != CHAR_QUEST_NONE;
    if (missions)
        Add(TAG_MISSION);
    m_selecting = false;

    uint32_t active = 0;
    CharCliPoint marker;
    if (CharCliQuestGetActive(&active, &marker, nullptr) && Listable(active)) {
        // A marker with both coordinates infinite stands for none. Such a quest gives way to the
        // mission entry if there is one: (inf, inf) with missions selects TAG_MISSION, without
        // missions the quest itself. One finite coordinate is enough to count as marked.
        const bool marked = !(std::isinf(marker.x) && std::isinf(marker.y));
        Select(marked || !missions ? QuestTag { QUEST_TYPE_CHALLENGE, active } : TAG_MISSION, true);
    }
    else if (missions)
        Select(TAG_MISSION, true);
    // Select has done this already if it ran, but with no active quest and no missions this is the
    // call that sets the button.
    UpdateButton();
    // Subscribed last, when the children exist and the list is filled, so the handlers can rely on
    // both.
    for (uint32_t msg : { CHAR_UI_MSG_QUEST_ADDED, CHAR_UI_MSG_QUEST_REMOVED, CHAR_UI_MSG_QUEST_ACTIVATED,
                          CHAR_UI_MSG_QUEST_MISSION_ADDED })
        FrameSubscribeMsg(m_frameId, msg);
}

void CQuestLog::Select (const QuestTag & tag, bool withList) {
    if (withList) {
        // The lists report back while the message is still being handled, so the flag covers
        // exactly this call.
        m_selecting = true;
        FrameSendMsg(List(), QUEST_LIST_MSG_SELECT, (void *)&tag, nullptr);
        m_selecting = false;
    }
    const FrameId view = Child(QUEST_LOG_CHILD_DETAILS);
    QuestTag shown = TAG_NONE;
    FrameSendMsg(CtlViewGetPage(view), QUEST_PAGE_MSG_GET_TAG, nullptr, &shown);
    // The page is not rebuilt when it already shows the tag. The button is still brought up to
    // date, since the quest's flags may have changed under the same tag.
    if (SameTag(shown, tag)) {
        UpdateButton();
        return;
    }
    QuestTag param = tag;
    switch (tag.questType) {
        case QUEST_TYPE_CHALLENGE:
            CtlViewSetPageParams(view, { 0, QuestChallengePageProc, &param });
            break;
        case QUEST_TYPE_MISSION:
            CtlViewSetPageParams(view, { 0, QuestMissionPageProc, &param });
            break;
        case QUEST_TYPE_NONE:
            CtlViewSetPageParams(view, { 0, QuestEmptyPageProc, nullptr });
            break;
        default:
            BadType();
    }
    UpdateButton();
}

void CQuestLog::UpdateButton () {
    const FrameId button = Child(QUEST_LOG_CHILD_ABANDON);
    const QuestTag tag = Selection();
    // The starting value stands for the mission entry and for no selection: with this flag set the
    // button is hidden, as neither can be abandoned.
    uint32_t flags = QUEST_FLAG_CURRENT_MAP;
    if (tag.questType == QUEST_TYPE_CHALLENGE) {
        CharCliQuestInfo info;
        CharCliQuestGetInfo(tag.id, &info);
        flags = info.flags;
    }
    const bool shown = !(flags & QUEST_FLAG_CURRENT_MAP);
    // FrameShow answers whether the button was shown before: lay out again when that changes.
    if (FrameShow(button, shown) != shown)
        FrameInvalidateLayout(m_frameId);
    if (!shown)
        return;
    const bool outpost = MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
    // Both conditions must hold. When both fail, the tip names the quest's own ban and not the
    // map, as going to an outpost would not help.
    const bool enabled = !(flags & QUEST_FLAG_NO_ABANDON) && outpost;
    FrameEnable(button, enabled);
    if (enabled) {
        FrameClearTip(button);
        return;
    }
    const CodedString * tip = TextFromId((flags & QUEST_FLAG_NO_ABANDON) ? TEXT_NO_ABANDON : TEXT_NOT_OUTPOST);
    // The tip is handed over as raw data with its size in bytes, terminator included: a string of
    // 10 characters counts as 11 times sizeof(wchar_t).
    FrameSetTip(button, 0, UiTipProc, tip, (StrLen(tip) + 1) * (unsigned)sizeof(wchar_t));
    FrameSetTipOptions(button, TIP_ANCHOR, TIP_ALIGN, nullptr);
}

uint32_t CQuestLog::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case CHAR_UI_MSG_QUEST_ADDED:
        case CHAR_UI_MSG_QUEST_ACTIVATED: {
            // A message without data becomes the first id that Listable turns away, so it ends at
            // the same test as an id that is too large.
            const uint32_t quest = data ? ((const CharCliQuestMarker *)data)->quest : QUEST_ID_TERM;
            if (!Listable(quest))
                return 0;
            // A quest added again may have moved to another group: it leaves the old one.
            const QuestTag tag = { QUEST_TYPE_CHALLENGE, quest };
            // Removing the old entry can drop the selection. Without the flag that loss would come
            // back up and empty the details page just before the quest is selected again.
            m_selecting = true;
            if (hdr.msgId == CHAR_UI_MSG_QUEST_ADDED)
                FrameSendMsg(List(), QUEST_LIST_MSG_REMOVE, (void *)&tag, nullptr);
            // An activated quest may not be listed yet; if it is, its group ignores the second
            // add. Either way its group exists when Select asks for it.
            Add(tag);
            m_selecting = false;
            Select(tag, true);
            return 0;
        }
        case CHAR_UI_MSG_QUEST_REMOVED: {
            // This message carries a bare quest id, unlike the two above, which carry a marker.
            const uint32_t quest = data ? *(const uint32_t *)data : QUEST_ID_TERM;
            if (quest >= QUEST_ID_TERM)
                return 0;
            const QuestTag tag = { QUEST_TYPE_CHALLENGE, quest };
            // The flag is left unset on purpose of the path below: a loss reported by the list may
            // reach OnChildNotify and empty the details, and doing so again further down changes
            // nothing because Select compares the tags.
            FrameSendMsg(List(), QUEST_LIST_MSG_REMOVE, (void *)&tag, nullptr);
            if (const FrameId dialog = Child(QUEST_LOG_CHILD_CONFIRM)) {
                QuestTag asked = TAG_NONE;
                FrameSendMsg(dialog, DIALOG_MSG_GET_TAG, nullptr, &asked);
                // A question about a quest that is gone has no answer left to give, while one
                // about another quest stays open.
                if (SameTag(asked, tag))
                    FrameDestroy(dialog);
            }
            // The details of a quest that left go with it.
            if (Selection().questType == QUEST_TYPE_NONE)
                Select(TAG_NONE, false);
            UpdateButton();
            return 0;
        }
        case CHAR_UI_MSG_QUEST_MISSION_ADDED:
            m_selecting = true;
            Add(TAG_MISSION);
            m_selecting = false;
            // The new entry takes the selection only if nothing has it, so a quest the player is
            // reading is not replaced.
            if (Selection().questType == QUEST_TYPE_NONE)
                Select(TAG_MISSION, true);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

void CQuestLog::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    switch (notify.childCode) {
        case QUEST_LOG_CHILD_ABANDON: {
            if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            // Holds because UpdateButton enables the button only on an outpost map.
            ASSERT(MISSION_CLI_MAP_OUTPOST == MissionCliGetMap());
            // One question at a time: a dialog still open from an earlier click makes way, since
            // the new one uses the same child code.
            if (const FrameId old = Child(QUEST_LOG_CHILD_CONFIRM))
                FrameDestroy(old);
            const CodedString * text = TextFromId(TEXT_CONFIRM);
            const FrameId dialog = FrameCreate(m_frameId, CONFIRM_STYLES, QUEST_LOG_CHILD_CONFIRM, QuestConfirmProc,
                (void *)&text, nullptr);
            FrameAddClass(dialog, UiCtlDlgProc, 0);
            FrameSendMsg(dialog, DLG_MSG_MSG_LABEL5, (void *)TextFromId(TEXT_OK), nullptr);
            FrameSendMsg(dialog, DLG_MSG_MSG_LABEL2, (void *)TextFromId(TEXT_CANCEL), nullptr);
            const QuestTag tag = Selection();
            FrameSendMsg(dialog, DIALOG_MSG_SET_TAG, (void *)&tag, nullptr);
            return;
        }
        case QUEST_LOG_CHILD_CONFIRM: {
            // Button 5 is the one labelled TEXT_OK above; any other notification, button 2 with
            // TEXT_CANCEL among them, abandons nothing.
            if (notify.notifyId != DLG_MSG_NOTIFY_BUTTON5)
                return;
            QuestTag tag = TAG_NONE;
            FrameSendMsg(notify.childId, DIALOG_MSG_GET_TAG, nullptr, &tag);
            if (tag.questType != QUEST_TYPE_CHALLENGE)
                BadType();
            // The list is not touched here. The entry leaves when CHAR_UI_MSG_QUEST_REMOVED
            // arrives, which also closes a dialog still asking about the quest.
            CharCliQuestAbandon(tag.id);
            return;
        }
        case QUEST_LOG_CHILD_LIST: {
            // The view passes its page's notifications on as its own.
            if (m_selecting)
                return;
            if (notify.notifyId == QUEST_LIST_NOTIFY_CLEARED)
                Select(TAG_NONE, false);
            else if (notify.notifyId == QUEST_LIST_NOTIFY_CHOSEN) {
                const QuestTag tag = NotifyTag(notify);
                Select(tag, false);
                if (tag.questType == QUEST_TYPE_MISSION)
                    CharCliQuestClearActive();
                else {
                    uint32_t active = 0;
                    // The quest is sent only when it is not the active one already, so choosing
                    // the active quest again costs no request.
                    if (!CharCliQuestGetActive(&active, nullptr, nullptr) || active != tag.id)
                        CharCliQuestSetActive(tag.id);
                }
            }
            return;
        }
        default:
            return;
    }
}

// Works from the top down and shrinks r as it goes: heading, list, then the button row at the
// bottom, and the details take what is left. Heights grow upward, so y1 is the top edge and y0 the
// bottom one.
void CQuestLog::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    FrameRectF r = { 0, 0, layout.width, layout.height };
    FrameSetMargins(Child(QUEST_LOG_CHILD_HEADING), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V,
        &r, nullptr);
    FrameMarginsInset(4, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &r);

    // The list takes the upper part, at least 80 units high.
    FrameRectF list = r;
    FrameMarginsInset(2, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &list);
    // The list gets the upper 40 percent: of 300 units it takes 120, while of 150 it would get 60
    // and the minimum of 80 applies.
    list.y0 = list.y1 - 0.4f * (list.y1 - list.y0);
    FrameMarginsParams listParams = {};
    listParams.inputMask = FrameMarginsParams::INPUT_HEIGHT_MIN;
    listParams.height = 80;
    FrameSetMargins(Child(QUEST_LOG_CHILD_LIST), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V,
        &list, &listParams);
    // Taken from the layout's answer and not from list.y0, because the minimum height can push the
    // list's lower edge further down than the 40 percent.
    r.y1 = listParams.outY - 4;

    // The button row along the bottom: the hint on the left, the button on the right.
    FrameRectF row = r;
    float rowHeight = 0;
    const FrameId button = Child(QUEST_LOG_CHILD_ABANDON);
    // A hidden button takes no room, and the hint then has the whole row. This is why UpdateButton
    // asks for a new layout when the button appears or goes.
    if (FrameIsShown(button)) {
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = 100;
        FrameSetMargins(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_ADVANCE_H, &row, &params);
        rowHeight = params.outHeight;
    }
    FrameMarginsParams hint = {};
    FrameSetMargins(Child(QUEST_LOG_CHILD_HINT), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_ADVANCE_H,
        &row, &hint);
    if (hint.outHeight > rowHeight)
        rowHeight = hint.outHeight;
    // The row is as high as the taller of button and hint, plus a gap of 5: with 24 and 30 the
    // details start 35 units above the bottom.
    r.y0 += rowHeight + 5;
    FrameSetMargins(Child(QUEST_LOG_CHILD_DETAILS), FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &r, nullptr);
}

} // namespace

uint32_t QuestLogProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CQuestLog>(hdr, data, result);
}

const wchar_t * QuestCheckedText (const wchar_t coded[], const char what[], uint32_t id) {
    // Null, empty and invalid text all end in the log line, so callers for whom an empty text is
    // normal test for it first. A good text is returned as the same pointer, not as a copy.
    if (coded && coded[0] && TextValidateCoded(coded))
        return coded;
    LogMsg(2, "Quest log: the %s of %u is no valid coded text; not shown", what, id);
    return nullptr;
}

const wchar_t * QuestMapName (uint32_t map) {
    if (map == CHAR_MAP_NONE)
        return nullptr;
    // Tested before the table is read. No map at all and a map without a name text return null
    // without logging, as neither is bad data.
    if (map >= MISSIONS) {
        LogMsg(2, "Quest log: map %u is past the map table; no map name", map);
        return nullptr;
    }
    const TextId name = ConstMissionGetClientData(map).nameText;
    return name == TEXT_ID_NONE ? nullptr : TextFromId(name);
}

#ifdef VD_TEST_BUILD
namespace {
FrameId GroupsOf (FrameId log) {
    const FrameId page = CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_LIST));
    return page ? FrameGetChild(page, LIST_CHILD_GROUPS) : 0;
}
} // namespace

bool QuestLogProbeForTests (FrameId log, QuestLogProbe * out) {
    *out = {};
    const FrameId groups = GroupsOf(log);
    if (!groups)
        return false;
    FrameSendMsg(CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_LIST)), QUEST_LIST_MSG_GET_SEL, nullptr,
        &out->selected);
    out->shown = TAG_NONE;
    if (const FrameId page = CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_DETAILS)))
        FrameSendMsg(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &out->shown);
    FrameId group = 0;
    uint32_t itemId = 0;
    CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_FIRST, 0, &group, &itemId);
    // Stops at the probe's fixed room: groups or entries beyond the arrays are left out without a
    // sign, so a full count may mean there are more.
    for (; group && out->groups < ARRSIZE(out->group);
         CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_AFTER, itemId, &group, &itemId)) {
        QuestLogGroupProbe & probe = out->group[out->groups++];
        FrameSendMsg(group, GROUP_MSG_SORT_CODE, nullptr, &probe.sortCode);
        FrameSendMsg(FrameGetChild(group, GROUP_CHILD_HEADER), UI_CTLGROUP_MSG_IS_OPEN, nullptr, &probe.expanded);
        const FrameId entries = FrameGetChild(group, GROUP_CHILD_ENTRIES);
        FrameId entry = 0;
        uint32_t entryId = 0;
        CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &entry, &entryId);
        for (; entry && probe.entries < ARRSIZE(probe.tags);
             CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_AFTER, entryId, &entry, &entryId))
            probe.tags[probe.entries++] = EntryTag(entry);
    }
    return true;
}

FrameId QuestLogFindEntryForTests (FrameId log, const QuestTag & tag) {
    const FrameId groups = GroupsOf(log);
    FrameId group = 0;
    uint32_t itemId = 0;
    CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_FIRST, 0, &group, &itemId);
    // The groups are searched one by one, so the entry is found even where the quest's present
    // data names another group. The tag must be a quest or the mission entry.
    for (; group; CtlFrameListGetRelativeItem(groups, CTL_FLIST_REL_AFTER, itemId, &group, &itemId)) {
        const FrameId entries = FrameGetChild(group, GROUP_CHILD_ENTRIES);
        if (const FrameId entry = CtlFrameListGetItemFrameId(entries, QuestTagGetCode(tag)))
            return entry;
    }
    return 0;
}

void QuestGroupStateResetForTests () {
    // The names are freed first, as the array holds just pointers to them. Open groups are not
    // affected: they have copies of their own and get a fresh state at their next toggle.
    for (unsigned i = 0; i < s_groupStates.Count(); ++i)
        MemFree(s_groupStates[i].name);
    s_groupStates.Clear();
}
#endif
