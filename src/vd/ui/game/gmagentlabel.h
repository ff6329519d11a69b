// The agent name label: one line with a character's profession text (abbreviations of
// the primary and secondary profession, with the level) and its name, or a gadget's or an
// item's name. It follows its agent through the level, profession and name broadcasts
// unless frozen (message 72 with 0; unfreezing refreshes once).
//
// Professions come from servers: one past the table shows no abbreviation, logged.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// Styles.
const uint32_t AGENT_LABEL_STYLE_NO_LEVEL        = 0x1000;
const uint32_t AGENT_LABEL_STYLE_NO_NAME         = 0x2000;
const uint32_t AGENT_LABEL_STYLE_DIM             = 0x4000;
const uint32_t AGENT_LABEL_STYLE_ANY_PROFESSIONS = 0x8000;

// Messages (values are the datum itself).
const uint32_t AGENT_LABEL_MSG_SET_AGENT       = 70;   // agent id or 0
const uint32_t AGENT_LABEL_MSG_SET_COLOR       = 71;   // const uint32_t * ARGB
const uint32_t AGENT_LABEL_MSG_SET_ACTIVE      = 72;   // 0 freezes
const uint32_t AGENT_LABEL_MSG_SET_TEXT_FLAGS  = 73;   // the texts' draw flags
const uint32_t AGENT_LABEL_MSG_SET_PLAYER      = 74;   // player id or 0
const uint32_t AGENT_LABEL_MSG_SET_NAME        = 75;   // coded name
const uint32_t AGENT_LABEL_MSG_SET_PROFESSIONS = 76;   // const GmAgentProfessions *
struct GmAgentProfessions {
    uint32_t primary;
    uint32_t secondary;
    int32_t  level;             // -1: none
};
const uint32_t AGENT_LABEL_CHILD_NAME       = 0;
const uint32_t AGENT_LABEL_CHILD_PROFESSION = 1;

// "P/S20", "P20", "20" or empty (level -1: without it).
const CodedString * GmAgentLabelFormatProfessions (uint32_t primary, uint32_t secondary, int32_t level);
const CodedString * GmAgentLabelGetProfessionText (uint32_t agent, bool withLevel);

uint32_t GmAgentLabelProc (const FrameMsgHdr & hdr, void * data, void * result);
