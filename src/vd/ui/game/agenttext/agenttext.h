// Text over agents: name tags, party tags, speech bubbles, rising texts and floating
// numbers, each a child frame of the game view that follows its agent's projected point.
// Name tags, party tags and speech bubbles are pushed apart once a frame so that none
// overlaps another (AtAvoidUpdate); floaters keep to themselves and are spread sideways
// when born on top of one another.
//
// The game view makes and removes the frames on the agent views' and clients' global
// messages (child code: a base per kind plus the agent id, below 0x1000000), with the
// message's record as the create param. The records come from servers through those
// senders: texts of any length, unknown kinds and agents gone or never made are shown
// or hidden, never asserted; a missing record is the caller's fault and asserts.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Global messages of the texts: the game view sends a name tag its new record; a
// clickable tag broadcasts its agent as the cursor enters it, 0 as it leaves.
const uint32_t AT_UI_MSG_NAME_UPDATE = 0x1000001C;   // const AtNameCreate *
const uint32_t AT_UI_MSG_HOVER_AGENT = 0x10000185;   // the agent id itself, or 0

// With the game view: built, destroyed (after its children), and once a frame after the
// camera's update. Start and stop assert the state they expect.
void AtStartup ();
void AtShutdown ();
void AtAvoidUpdate ();

// A name tag (global messages 0x10000019 create, 0x1000001B update): the agent views'
// label record, field by field.
struct AtNameCreate {
    uint32_t        agent;
    uint32_t        background;     // non-zero: a translucent background
    uint32_t        clickable;      // non-zero: clicks and hover report the agent
    const wchar_t * name;           // coded; required
    int32_t         layer;          // among the view's children; -2 and above: the darker background
    uint32_t        nameColor;      // ARGB; applied when its alpha is non-zero
    uint32_t        nameStyle;      // text style
    uint32_t        nameOptions;    // draw flags (0x10 is added)
    const wchar_t * description;    // coded; null or empty: no second line
    uint32_t        descColor;
    uint32_t        descStyle;
};

// A party tag over the leader of another player's group.
struct AtPartyCreate {
    uint32_t player;
    uint32_t count;                 // 0 or 1: the leader's label; more: an icon and the count
    uint32_t color;                 // ARGB
};

// A rising text (0x1000000D).
struct AtFloatCreate {
    uint32_t        agent;
    uint32_t        kind;
    const wchar_t * text;           // coded
    uint32_t        color;          // ARGB
    uint32_t        textStyle;
    uint32_t        fast;           // non-zero: the quicker of the two motions
};

// A floating number (0x1000000F) as the agent views send it; the words not named here
// are the sender's own.
struct AtModelNumberCreate {
    uint32_t        agent;
    uint32_t        kind;           // 0 ordinary, 2 and others: another font
    const wchar_t * label;          // coded skill name for label mode, or null
    uint32_t        reserved3;
    uint32_t        labelStyle;     // text style of the label
    uint32_t        reserved5;
    uint32_t        skill;          // 0 none
    uint32_t        iconMode;       // 1 the skill's icon beside the number, 2 its name above it
    uint32_t        source;         // the agent the number came from
    int32_t         value;
    uint32_t        reserved10;
};

// A text drawn as a rising model (0x10000011).
struct AtModelTextCreate {
    uint32_t        agent;
    uint32_t        kind;
    const wchar_t * text;           // coded
    uint32_t        color;
    uint32_t        textStyle;
    uint32_t        source;
};

// A speech bubble (0x10000017): shown for ms milliseconds, or for its reading time when
// 0; truncate cuts texts past 31 characters (players' chat lines). The bubble's frame keeps
// ms as its user data.
struct AtMonologCreate {
    uint32_t        agent;
    const wchar_t * text;           // coded
    uint32_t        ms;
    uint32_t        truncate;
};

// Frame procedures; the create param is the record named beside each.
uint32_t AtNameProc (const FrameMsgHdr & hdr, void * data, void * result);         // AtNameCreate
uint32_t AtPartyProc (const FrameMsgHdr & hdr, void * data, void * result);        // AtPartyCreate
uint32_t AtFloatProc (const FrameMsgHdr & hdr, void * data, void * result);        // AtFloatCreate
uint32_t AtModelNumberProc (const FrameMsgHdr & hdr, void * data, void * result);  // AtModelNumberCreate
uint32_t AtModelTextProc (const FrameMsgHdr & hdr, void * data, void * result);    // AtModelTextCreate
uint32_t AtMonologProc (const FrameMsgHdr & hdr, void * data, void * result);      // AtMonologCreate
