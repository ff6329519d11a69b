// The quest log: quests sorted by id with their texts and markers, the active quest, the
// completed-quest bits and the quest-log missions. The compass follows the active quest
// alone, so a marker update of another quest is kept without a word to the interface.
#include <cstring>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/ui/uimsg.h"

namespace {

// The first word of each entry that PostNotice builds.
const uint32_t NOTICE_ENTRY_KIND = 4;

// Infinity marks the absence of a point, because 0, 0 is itself a position. It serves quests
// without a marker, the answer when no quest is active, and the last sent position after a map
// reset.
CharCliPoint NoMarker () {
    const float inf = std::numeric_limits<float>::infinity();
    return CharCliPoint { inf, inf, 0, 0 };
}

// Null stays null in the records, and the queries turn it into an empty string with OrEmpty. The
// copy belongs to the record and is released with MemFree.
wchar_t * Dup (const wchar_t text[]) {
    return text ? StrDup(text) : nullptr;
}

// The old string is freed before the new one is copied, so text must not point into the string
// being replaced.
void Replace (wchar_t ** owned, const wchar_t text[]) {
    MemFree(*owned);
    *owned = Dup(text);
}

const wchar_t * OrEmpty (const wchar_t text[]) {
    return text ? text : L"";
}

// The pointer leads into the sorted array itself, so it must not be kept across an insertion or
// removal, which moves the records behind it.
CharCliQuest * FindQuest (uint32_t quest) {
    unsigned index;
    return CharCliGetContext()->challengeSortArray.FindSorted(quest, &index);
}

// A quest the server must have made first: logged and null when absent.
CharCliQuest * FindQuestLogged (uint32_t quest, unsigned messageId) {
    CharCliQuest * ptr = FindQuest(quest);
    if (!ptr)
        LogMsg(2, "Quest message %u dropped: quest %u is not in the log", messageId, quest);
    return ptr;
}

// Finds the quest or inserts a zeroed record with the flags given; null past the cap.
CharCliQuest * FindOrInsertQuest (uint32_t quest, uint32_t flags) {
    TArray<CharCliQuest> & quests = CharCliGetContext()->challengeSortArray;
    unsigned index;
    // A known quest is returned as it stands, even when the log is full: the cap and the flags
    // argument concern new records only.
    if (CharCliQuest * ptr = quests.FindSorted(quest, &index))
        return ptr;
    if (quests.Count() >= CHAR_QUEST_MAX) {
        LogMsg(2, "Quest %u dropped: the log holds %u quests", quest, CHAR_QUEST_MAX);
        return nullptr;
    }
    CharCliQuest * ptr = quests.InsertAt(index);
    // Zeroing makes the five text pointers null. Replace and FreeQuest hand them to MemFree, so
    // leftover bytes there would be freed as if they were strings.
    memset(ptr, 0, sizeof(*ptr));
    ptr->quest = quest;
    ptr->flags = flags;
    // The zeroed marker would read as the point 0, 0 on map 0, so the marks for no marker are set
    // explicitly.
    ptr->marker = NoMarker();
    ptr->markerMap = CHAR_MAP_NONE;
    return ptr;
}

// The pointers are left dangling, so the record has to leave the array right after, as in
// RemoveQuest.
void FreeQuest (CharCliQuest * ptr) {
    MemFree(ptr->name);
    MemFree(ptr->objective);
    MemFree(ptr->extra);
    MemFree(ptr->desc);
    MemFree(ptr->desc2);
}

// The flags come separately because AddQuest posts those of the message, while the record of a
// known quest keeps its own.
CharCliQuestMarker View (const CharCliQuest & quest, uint32_t flags) {
    CharCliQuestMarker view;
    view.quest = quest.quest;
    view.x = quest.marker.x;
    view.y = quest.marker.y;
    view.plane = quest.marker.plane;
    view.reserved = quest.marker.reserved;
    view.map = quest.markerMap;
    view.flags = flags;
    return view;
}

void PostView (uint32_t msgId, const CharCliQuest & quest) {
    CharCliQuestMarker view = View(quest, quest.flags);
    CharCliPost(msgId, &view);
}

// Fields {xy, plane, map} from `field` on.
void SetMarker (CharCliQuest * ptr, const CCharMsg & msg, unsigned field) {
    float xy[2];
    // One field carries both floats as raw bytes, so the plane is in the next field and the map in
    // the one after. In message 73 the marker takes fields 2 to 4, which puts the flags in 5 and
    // the texts from 6 on.
    memcpy(xy, msg.Slot(field), sizeof(xy));
    ptr->marker = CharCliPoint { xy[0], xy[1], msg.U(field + 1), 0 };
    ptr->markerMap = msg.U(field + 2);
}

// Takes four fields in a row: name, objective, extra and value. They start at field 6 in message
// 73 and at field 3 in message 80.
void SetTexts (CharCliQuest * ptr, const CCharMsg & msg, unsigned field) {
    Replace(&ptr->name, msg.Str(field));
    Replace(&ptr->objective, msg.Str(field + 1));
    Replace(&ptr->extra, msg.Str(field + 2));
    ptr->value = msg.U(field + 3);
}

void PostNotice (uint32_t msgId, uint32_t a, uint32_t b, uint32_t c) {
    // The last two values change places: 7, 8, 9 become the entry {4, 7, 9, 8}. The entry is a
    // local that the view points at, so neither outlives this call.
    const CharCliNoticeEntry entry = { NOTICE_ENTRY_KIND, a, c, b };
    CharCliNoticeView view = { 0, 0, nullptr };
    if (a || b || c) {
        view.count = 1;
        view.entries = &entry;
    }
    CharCliPost(msgId, &view);
}

// 73: a known quest keeps its flags (and so its description) but takes everything else.
void AddQuest (const CCharMsg & msg) {
    const uint32_t flags = msg.U(5);
    CharCliQuest * ptr = FindOrInsertQuest(msg.U(1), flags);
    if (!ptr)
        return;
    SetTexts(ptr, msg, 6);
    SetMarker(ptr, msg, 2);
    // A quest added by 73 becomes the active one at once, while one added by 80 leaves the active
    // quest as it was.
    CharCliGetContext()->activeQuest = ptr->quest;
    CharCliQuestMarker view = View(*ptr, flags);
    CharCliPost(CHAR_UI_MSG_QUEST_ADDED, &view);
}

// 80: the description cannot have arrived with the quest itself.
void AddQuestNoMarker (const CCharMsg & msg) {
    const uint32_t flags = msg.U(2);
    if (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        LogMsg(2, "Quest message 80 dropped: quest %u arrives with the description flag", msg.U(1));
        return;
    }
    CharCliQuest * ptr = FindOrInsertQuest(msg.U(1), flags);
    if (!ptr)
        return;
    // Unlike 73, this overwrites the flags of a known quest too. Since the description flag was
    // refused above, an earlier description is hidden from CharCliQuestGetDescription until
    // message 76 comes again, though its texts stay in the record.
    ptr->flags = flags;
    SetTexts(ptr, msg, 3);
    ptr->marker = NoMarker();
    ptr->markerMap = CHAR_MAP_NONE;
    PostView(CHAR_UI_MSG_QUEST_ADDED, *ptr);
}

void RemoveQuest (uint32_t quest) {
    CharCliContext * c = CharCliGetContext();
    unsigned index;
    if (CharCliQuest * ptr = c->challengeSortArray.FindSorted(quest, &index)) {
        // The texts go first, while the record still holds their pointers.
        FreeQuest(ptr);
        c->challengeSortArray.RemoveAt(index);
        if (c->activeQuest == quest)
            c->activeQuest = 0;
    }
    uint32_t removed = quest;
    // Posted even when the quest was not in the log, so a receiver may hear of an id it never
    // listed.
    CharCliPost(CHAR_UI_MSG_QUEST_REMOVED, &removed);
}

void CompleteQuest (uint32_t quest) {
    if (quest < CHAR_COMPLETED_QUEST_BITS)
        CharCliGetContext()->completedQuests.Set(quest);
    else
        LogMsg(2, "Quest %u completed: ids from %u on are not kept", quest, CHAR_COMPLETED_QUEST_BITS);
    // Runs for ids past the bit set too: such a quest leaves the log but is not remembered as
    // completed.
    RemoveQuest(quest);
}

void Describe (const CCharMsg & msg) {
    CharCliQuest * ptr = FindQuestLogged(msg.U(1), 76);
    if (!ptr)
        return;
    // This flag opens CharCliQuestGetDescription and lets message 84 replace desc2 later. Message
    // 84 leaves desc as it was set here.
    ptr->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    Replace(&ptr->desc, msg.Str(2));
    Replace(&ptr->desc2, msg.Str(3));
    PostView(CHAR_UI_MSG_QUEST_DESCRIBED, *ptr);
}

// 84 before the description arrived changes nothing.
void DescribeAgain (const CCharMsg & msg) {
    CharCliQuest * ptr = FindQuestLogged(msg.U(1), 84);
    if (!ptr || !(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return;
    Replace(&ptr->desc2, msg.Str(2));
    PostView(CHAR_UI_MSG_QUEST_DESCRIBED, *ptr);
}

// 77 (marked), 81 (moved) and 83 (moved and activated).
void Mark (const CCharMsg & msg) {
    CharCliQuest * ptr = FindQuestLogged(msg.U(1), msg.Id());
    if (!ptr)
        return;
    // The position is stored for all three messages before they part ways, so a quest that is not
    // active still has its latest marker when it is activated later.
    SetMarker(ptr, msg, 2);
    CharCliContext * c = CharCliGetContext();
    switch (msg.Id()) {
        case 77:
            ptr->flags |= CHAR_CHALLENGE_FLAG_MARKED;
            PostView(CHAR_UI_MSG_QUEST_MARKED, *ptr);
            break;
        case 81:
            // The interface hears of a move only for the active quest. For another one the new
            // marker waits in the record.
            if (c->activeQuest == ptr->quest)
                PostView(CHAR_UI_MSG_QUEST_MARKER, *ptr);
            break;
        // Only 83 gets here, as CharCliQuestMsg passes on no ids but 77, 81 and 83. The active
        // quest is set before the post, so that CharCliQuestGetActive already agrees with the
        // view.
        default:
            c->activeQuest = ptr->quest;
            PostView(CHAR_UI_MSG_QUEST_ACTIVATED, *ptr);
            break;
    }
}

CharCliQuestLogMission * FindMission (uint32_t id, unsigned * index) {
    return CharCliGetContext()->questLogMissions.FindSorted(id, index);
}

void AddMission (const CCharMsg & msg) {
    TArray<CharCliQuestLogMission> & missions = CharCliGetContext()->questLogMissions;
    const uint32_t id = msg.U(1);
    unsigned index;
    // A mission that is already listed keeps its name and value, and nothing is posted. Its name
    // changes through message 190.
    if (FindMission(id, &index))
        return;
    if (missions.Count() >= CHAR_QUEST_MISSION_MAX) {
        LogMsg(2, "Quest-log mission %u dropped: the log holds %u missions", id, CHAR_QUEST_MISSION_MAX);
        return;
    }
    // The failed search gave the place that keeps the missions sorted. The new slot is overwritten
    // whole, so nothing is freed here. In the message the value (field 2) comes before the name
    // (field 3), the reverse of the record.
    CharCliQuestLogMission * row = missions.InsertAt(index);
    *row = CharCliQuestLogMission { id, Dup(msg.Str(3)), msg.U(2) };
    CharCliQuestMissionView view = { id, OrEmpty(row->name), row->value };
    CharCliPost(CHAR_UI_MSG_QUEST_MISSION_ADDED, &view);
}

void ChangeMission (const CCharMsg & msg) {
    unsigned index;
    CharCliQuestLogMission * row = FindMission(msg.U(1), &index);
    // A change to an unlisted mission is ignored without a log line, unlike one to an unknown
    // quest.
    if (!row)
        return;
    uint32_t id = row->id;
    if (msg.Id() == 189) {
        // The bit joins the value sent by message 188. Only the id is posted, so a receiver gets
        // the new value from CharCliQuestMissionGetInfo.
        row->value |= 0x2;
        CharCliPost(CHAR_UI_MSG_QUEST_MISSION_FLAGGED, &id);
    }
    else {
        Replace(&row->name, msg.Str(2));
        CharCliPost(CHAR_UI_MSG_QUEST_MISSION_RENAMED, &id);
    }
}

} // namespace

// Sends each message to its handler by id, and an id not listed is ignored. The handlers change
// the log first and post after that, so a window that reads the log on hearing of a change finds
// the new state. Messages 75 and 172 have their own entries below.
void CharCliQuestMsg (const CCharMsg & msg) {
    switch (msg.Id()) {
        case 73:  AddQuest(msg); break;
        case 74:  CompleteQuest(msg.U(1)); break;
        case 76:  Describe(msg); break;
        case 77:
        case 81:
        case 83:  Mark(msg); break;
        case 78:  PostNotice(CHAR_UI_MSG_QUEST_COMPLETE, msg.U(1), msg.U(2), msg.U(3)); break;
        case 80:  AddQuestNoMarker(msg); break;
        case 82:  RemoveQuest(msg.U(1)); break;
        case 84:  DescribeAgain(msg); break;
        case 108: PostNotice(CHAR_UI_MSG_QUEST_COMPLETE_POSTED, msg.U(1), msg.U(2), msg.U(3)); break;
        case 188: AddMission(msg); break;
        case 189:
        case 190: ChangeMission(msg); break;
        default:  break;
    }
}

// 75: the whole set, at most 64 words by the message's own limit.
void CharCliQuestSetCompletedBits (unsigned bytes, const void * bits) {
    CBitArray & completed = CharCliGetContext()->completedQuests;
    // A set that is too long leaves the bits known so far as they are.
    if (bytes > CHAR_COMPLETED_QUEST_BITS / 8) {
        LogMsg(2, "Completed quests dropped: %u bytes", bytes);
        return;
    }
    // The message holds the whole set, so the old bits go first: a shorter set must not leave old
    // bits above its end, and an empty one means that no quest is completed.
    completed.Clear();
    if (bytes)
        completed.SetBytes(bits, bytes);
}

// 172: the map's state was reset for the player: the quest-log missions and the notes
// go, no position has been reported on the new map, and the interface shows the game
// view once the agents that follow are reported.
void CharCliMapReset (const CCharMsg &) {
    CharCliContext * c = CharCliGetContext();
    // The names are plain owned pointers, so each is freed before the rows are dropped. The quests
    // and the active quest stay as they are.
    for (unsigned i = 0; i < c->questLogMissions.Count(); ++i)
        MemFree(c->questLogMissions[i].name);
    c->questLogMissions.Clear();
    CharCliNotesClear();
    c->lastSentPos = NoMarker();
    CharCliPost(UI_MSG_AGENT_INIT_REPORTING, nullptr);
}

//============================================================================
// Queries
//============================================================================
uint32_t CharCliQuestEnum (unsigned * cursor) {
    const TArray<CharCliQuest> & quests = CharCliGetContext()->challengeSortArray;
    if (*cursor >= quests.Count())
        return CHAR_QUEST_NONE;
    return quests[(*cursor)++].quest;
}

void CharCliQuestGetInfo (uint32_t quest, CharCliQuestInfo * out) {
    const CharCliQuest * ptr = FindQuest(quest);
    ASSERT(ptr);
    out->name = OrEmpty(ptr->name);
    out->objective = OrEmpty(ptr->objective);
    out->flags = ptr->flags;
}

bool CharCliQuestGetDescription (uint32_t quest, CharCliQuestDescription * out) {
    const CharCliQuest * ptr = FindQuest(quest);
    ASSERT(ptr);
    if (!(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return false;
    out->desc = OrEmpty(ptr->desc);
    out->desc2 = OrEmpty(ptr->desc2);
    out->extra = OrEmpty(ptr->extra);
    out->value = ptr->value;
    return true;
}

bool CharCliQuestGetActive (uint32_t * quest, CharCliPoint * marker, uint32_t * map) {
    const uint32_t active = CharCliGetContext()->activeQuest;
    // An active id that has no record counts as no active quest. 0 and CHAR_QUEST_NONE are not
    // looked up at all.
    const CharCliQuest * ptr = active && active != CHAR_QUEST_NONE ? FindQuest(active) : nullptr;
    if (quest)
        *quest = ptr ? ptr->quest : 0;
    if (marker)
        *marker = ptr ? ptr->marker : NoMarker();
    if (map)
        *map = ptr ? ptr->markerMap : CHAR_MAP_NONE;
    return ptr != nullptr;
}

const uint32_t * CharCliGetCompletedQuests (unsigned * words) {
    const CBitArray & completed = CharCliGetContext()->completedQuests;
    *words = completed.WordCount();
    // These are the live words, not a copy, so later completions show in them.
    return completed.Words();
}

bool CharCliIsQuestCompleted (uint32_t quest) {
    return CharCliGetContext()->completedQuests.Test(quest);
}

uint32_t CharCliQuestMissionEnum (unsigned * cursor) {
    const TArray<CharCliQuestLogMission> & missions = CharCliGetContext()->questLogMissions;
    if (*cursor >= missions.Count())
        return CHAR_QUEST_NONE;
    // Works on positions like CharCliQuestEnum, and CHAR_QUEST_NONE ends this walk as well.
    return missions[(*cursor)++].id;
}

void CharCliQuestMissionGetInfo (uint32_t id, CharCliQuestMissionView * out) {
    unsigned index;
    const CharCliQuestLogMission * row = FindMission(id, &index);
    ASSERT(row);
    *out = CharCliQuestMissionView { id, OrEmpty(row->name), row->value };
}
