// The quest log: the game view's floating dialog "Quest". It lists the character's quests
// and the quest-log missions in groups (the current map's, the second fixed group, then
// one group per area), shows the selected entry's details on the right-hand page (task
// lines, the giver line and the description, or one line per quest-log mission), makes
// the chosen quest the active quest on the server, and abandons a quest in an outpost
// after a confirmation. Whether a group is collapsed is kept for the run of the program.
//
// The window builds itself from the character client (charquest.h) and follows its
// interface messages; it never polls. Server data the window cannot show (a quest id of
// 0x7FFFFFFF or above, a coded text that does not validate, a map id past the table) is
// logged and left out.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t QuestLogProc (const FrameMsgHdr & hdr, void * data, void * result);

// What names an entry of the log.
const uint32_t QUEST_TYPE_CHALLENGE = 0;    // a quest; id is the quest id
const uint32_t QUEST_TYPE_MISSION   = 1;    // the quest-log mission entry; id -1
const uint32_t QUEST_TYPE_NONE      = 2;    // nothing; id -1
struct QuestTag {
    uint32_t questType;
    uint32_t id;
};

// The log's children.
const uint32_t QUEST_LOG_CHILD_ABANDON = 0;
const uint32_t QUEST_LOG_CHILD_CONFIRM = 1;
const uint32_t QUEST_LOG_CHILD_LIST    = 3;
const uint32_t QUEST_LOG_CHILD_HEADING = 4;
const uint32_t QUEST_LOG_CHILD_HINT    = 5;
const uint32_t QUEST_LOG_CHILD_DETAILS = 6;

// Splits decoded objectives into task lines: "{s}" opens an open step, "{sc}" a done
// one (either case); text before the first token is an open step, a trailing token makes
// no line and a "{" that starts no token stays in its line. Appends {text, done} pairs.
struct QuestTaskLine {
    const wchar_t * text;       // points into the objectives
    unsigned        chars;
    bool            done;
};
void QuestTaskSplit (const wchar_t objectives[], QuestTaskLine * lines, unsigned maxLines, unsigned * count);

#ifdef VD_TEST_BUILD
// The log's state as a test sees it: the groups in their order with their entries.
struct QuestLogGroupProbe {
    uint32_t sortCode;
    uint32_t expanded;
    unsigned entries;
    QuestTag tags[8];
};
struct QuestLogProbe {
    unsigned           groups;
    QuestLogGroupProbe group[8];
    QuestTag           selected;      // the list's selection
    QuestTag           shown;         // the details page's tag, type 2 when none
};
bool QuestLogProbeForTests (FrameId log, QuestLogProbe * out);
// The entry frame of a tag (0 when none), to press it.
FrameId QuestLogFindEntryForTests (FrameId log, const QuestTag & tag);
// Forgets every group's remembered state.
void QuestGroupStateResetForTests ();
#endif
