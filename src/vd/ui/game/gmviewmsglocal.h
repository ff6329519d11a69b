// The game view's global UI messages, cut by family: each gmviewmsg<family>.cpp holds one
// table of handlers for the messages of its family (agents and the texts over them, the
// camera, chat, heroes, inventory, trade, party, missions, the view's preferences,
// templates), and gmviewmsg.cpp looks a message up in them. The helpers below are the
// handlers' common reading of a record and of the map.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/game/gmviewlocal.h"

// A handler of one message (or of a run of them, told apart by msgId): the view, the
// message's record (may be null: senders outside the view are not trusted to send one)
// and its answer.
typedef void (* GmViewMsgHandler) (FrameId view, uint32_t msgId, void * data, void * result);

struct GmViewMsgRow {
    uint32_t         msgId;
    GmViewMsgHandler handler;
};

// A family's table; an id is handled by one family only.
struct GmViewMsgFamily {
    const GmViewMsgRow * rows;
    unsigned             count;
};

extern const GmViewMsgFamily GM_VIEW_FAMILY_AGENT;       // gmviewmsgagent.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_CAM;         // gmviewmsgcam.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_CHAT;        // gmviewmsgchat.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_HERO;        // gmviewmsghero.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_INV;         // gmviewmsginv.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_TRADE;       // gmviewmsgtrade.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_PARTY;       // gmviewmsgparty.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_MISSION;     // gmviewmsgmission.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_PREF;        // gmviewmsgpref.cpp
extern const GmViewMsgFamily GM_VIEW_FAMILY_TEMPLATES;   // gmviewmsgtemplates.cpp

// Chat channels the handlers read and post to.
const uint32_t GM_VIEW_CHANNEL_SAY       = 1;
const uint32_t GM_VIEW_CHANNEL_GROUP     = 3;
const uint32_t GM_VIEW_CHANNEL_SKILL_LOG = 5;
const uint32_t GM_VIEW_CHANNEL_ERROR     = 7;
const uint32_t GM_VIEW_CHANNEL_GLOBAL    = 10;
const uint32_t GM_VIEW_CHANNEL_SYSTEM    = 11;

// A map with this flag shows no speech bubbles and no attribute prompts.
const uint32_t GM_VIEW_MAP_FLAG_QUIET    = 0x40000;

// A record that is a value itself.
inline uint32_t GmViewMsgValue (const void * data) {
    return (uint32_t)(uintptr_t)data;
}

// Word i of a record of words; 0 without a record.
inline uint32_t GmViewMsgWord (const void * data, unsigned i) {
    return data ? ((const uint32_t *)data)[i] : 0;
}

// The current map: known (its id names a mission), its flags (0 when unknown), and
// whether it is a game map or an outpost.
bool     GmViewMsgMapKnown ();
uint32_t GmViewMsgMapFlags ();
bool     GmViewMsgIsGameMap ();
bool     GmViewMsgIsOutpost ();

// A view flag (GM_VIEW_FLAG_*) on or off.
void GmViewMsgSetFlag (uint32_t flag, bool on);

// A coded text from a server: null when empty, and (logged, naming what) when not well
// formed.
const wchar_t * GmViewMsgCoded (const wchar_t text[], const char what[]);

// Destroys the view's child of the code, if there is one.
void GmViewMsgDestroyChild (FrameId view, uint32_t childCode);
