// An agent dialogue entry: one spoken line of a non-player agent in the game view's
// dialogue queues ("NpcDialogue1", "NpcDialogue2"). It shows the speaker's name, the line
// and a small 3-D portrait of the speaker, and copies the line into the chat log as agent
// dialogue (comm type 11) when it shows.
//
// Its reading time is the given milliseconds, else the decoded line's reading time
// (GmCalcTextReadSeconds); a show lasts that plus 1 s, or 4 s when other lines wait
// behind it. When a line arrives in its queue while it shows, it makes room: it ends at
// once after 4 s shown, else its show is cut to 4 s in all. A click removes it. A line
// without text is logged and never shown. Entries made with style 0x1000 put the portrait
// on the right.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The create record (valid only while the entry is created).
struct GmAgentDialogue {
    uint32_t        agent;
    const wchar_t * codedName;
    const wchar_t * codedText;
    uint32_t        milliseconds;   // 0: the line's reading time
};
uint32_t GmAgentDialogueEntryProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t GM_AGENT_DIALOGUE_CHILD_NAME  = 0;
const uint32_t GM_AGENT_DIALOGUE_CHILD_TEXT  = 1;
const uint32_t GM_AGENT_DIALOGUE_CHILD_DOLL  = 2;
const uint32_t GM_AGENT_DIALOGUE_COMM_TYPE   = 11;
const uint32_t GM_AGENT_DIALOGUE_SOUND       = 175322;
