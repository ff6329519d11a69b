// The deck builder: where the player edits the build of the controlled character or of
// one of the player's heroes (floating dialog "DeckBuilder"): the agent, its secondary
// profession, its attribute ranks and its skill bar, from the skills open to that agent.
// Closing it and each agent change broadcast 0x1000018B {agent}; 0x1000018C asks it for
// its agent. A skill dragged out of a bar slot and dropped on the window in an outpost
// clears the slot (drop answer 5).
//
// The skill list follows the skills the agent gains and loses. On kind-5 maps it shows
// the eight skills already on the bar and nothing else; on a sealed-deck map with a
// seed, the generated deck; a removal there refills, elsewhere it removes one copy of
// the (PvP-mapped) skill only when the list holds one.
//
// Game thread only. Server data (professions, hero records, skills) never asserts:
// what cannot be shown is logged and left out.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

const uint32_t GM_DECK_CHILD_ATTRIBS      = 0;
const uint32_t GM_DECK_CHILD_PROFESSIONS  = 1;
const uint32_t GM_DECK_CHILD_GAP          = 2;
const uint32_t GM_DECK_CHILD_LABEL        = 3;
const uint32_t GM_DECK_CHILD_CHOOSER      = 4;
const uint32_t GM_DECK_CHILD_SKILLS       = 5;
const uint32_t GM_DECK_CHILD_TEMPLATES    = 6;
const uint32_t GM_DECK_SKILLS_CHILD_TOGGLE = 0;
const uint32_t GM_DECK_SKILLS_CHILD_VIEW  = 1;
const uint32_t GM_DECK_SKILLS_CHILD_BAR   = 2;
const uint32_t GM_DECK_SKILLS_CHILD_LIST  = 3;
const uint32_t GM_DECK_SKILLS_CHILD_EMPTY = 4;
const uint32_t GM_DECK_SKILLS_CHILD_WARNING = 5;
const uint32_t GM_DECK_MSG_SET_AGENT      = 70;     // to the panels: value agent
const uint32_t GM_DECK_DROP_CLEARS_SLOT   = 5;
const uint32_t GM_DECK_BUILD_ROWS         = 8;

uint32_t GmDeckBuilderProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmDeckAttribPanelProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmDeckSkillsPanelProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmDeckBuildViewProc (const FrameMsgHdr & hdr, void * data, void * result);
// The skills panel's view toggle: a check box (checked for the build view) drawn by its
// art alone (file 277152, four 64 x 16 images); the image it draws for a state.
uint32_t GmDeckViewToggleProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmDeckViewToggleImage (bool checked, bool mouseOver);

// The secondary profession list of an agent: the entries' professions in order, the
// one selected (the agent's secondary) and whether the list may be used. Professions
// the client does not know (11) or a primary equal to the secondary leave one entry,
// 0, selected and disabled (logged).
struct GmDeckProfessions {
    unsigned count;
    uint32_t values[11];
    unsigned selected;
    bool     enabled;
};
void GmDeckBuilderProfessions (uint32_t agent, GmDeckProfessions * out);

// The window's answer to a drag over it: GM_DECK_DROP_CLEARS_SLOT for a skill dragged
// out of a bar slot in an outpost, else 0.
uint32_t GmDeckBuilderDropAnswer (uint32_t dragKind, const void * dragData);

// The skill shown for skill on the current map: its linked skill on PvP maps (flags
// 0x40000 or map type 4) unless it has none or is deck-linked.
uint32_t GmDeckBuilderMapSkill (uint32_t skill);

// Sealed-deck settings of the skills panel (seed 0: none).
struct GmDeckSealed {
    uint32_t seed;
    uint32_t size;
    uint32_t options[5];
    uint32_t unfiltered;
};
// The skills the list offers the agent, in order, one entry per copy.
void GmDeckBuilderSkills (uint32_t agent, const GmDeckSealed & sealed, TArray<uint32_t> * skills);
