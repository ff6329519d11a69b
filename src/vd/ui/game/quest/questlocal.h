// What the quest log's files share: the messages of its list, groups, entries and pages.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/game/quest/quest.h"

// The quest list page (child 3's page).
const uint32_t QUEST_LIST_MSG_ADD        = 70;      // data: const QuestTag *
const uint32_t QUEST_LIST_MSG_GET_SEL    = 71;      // result: QuestTag
const uint32_t QUEST_LIST_MSG_REMOVE     = 72;      // data: const QuestTag *
const uint32_t QUEST_LIST_MSG_SELECT     = 73;      // data: const QuestTag *
const uint32_t QUEST_LIST_NOTIFY_CLEARED = 6;
const uint32_t QUEST_LIST_NOTIFY_CHOSEN  = 7;       // value1 type, value2 id

// A details page answers its tag.
const uint32_t QUEST_PAGE_MSG_GET_TAG    = 70;      // result: QuestTag

// Text and quest rules both files use.
const uint32_t QUEST_FLAG_NAME_WRAPPED   = 0x02;
const uint32_t QUEST_FLAG_GUIDE          = 0x04;
const uint32_t QUEST_FLAG_NO_ABANDON     = 0x08;
const uint32_t QUEST_FLAG_CURRENT_MAP    = 0x10;
const uint32_t QUEST_FLAG_SECOND_GROUP   = 0x20;
const uint32_t QUEST_FLAG_AREA_SORT2     = 0x40;
const uint32_t QUEST_ID_TERM             = 0x7FFFFFFF;   // ids from here on cannot be item codes

const uint32_t QUEST_COLOR_SELECTED      = 0xFFFFEAB8;
const uint32_t QUEST_COLOR_NORMAL        = 0xFFF0F0F0;
const uint32_t QUEST_COLOR_DONE          = 0xFFA0A0A0;

// A coded text from the server that decodes, else null (logged with what it belongs to).
const wchar_t * QuestCheckedText (const wchar_t coded[], const char what[], uint32_t id);
// The name of a map row as a coded string; null for 877 or a map past the table (logged).
const wchar_t * QuestMapName (uint32_t map);

uint32_t QuestChallengePageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t QuestMissionPageProc (const FrameMsgHdr & hdr, void * data, void * result);
