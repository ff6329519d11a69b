// The trace of what the views were told: every call that reaches a character, gadget or
// item view, a mannequin or a map flag is recorded here as well, in order, so that the
// game-state clients' tests can read what they told the views. The server's messages
// steer the calls, so only the newest 4096 are kept (the older half goes when the
// record is full).
//
// A call's arguments after the agent: integers in words in order, the first float in
// value, the bits of a second float in the next word (AvCallFloatBits). `viewed` tells
// whether a view took the call; false where the character data took it instead (the
// agent has no view).
//
// Game thread only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "vd/agentview/agentview.h"

enum EAvCall : uint32_t {
    // Views.
    AV_CALL_CREATE_CHAR_VIEW,           // class, player number (0 for AvCreateCharView)
    AV_CALL_CREATE_GADGET_VIEW,         // gadget
    AV_CALL_CREATE_ITEM_VIEW,           // item
    AV_CALL_DESTROY_VIEW,               // the type word of the view that went
    // Characters (the argument words as their functions name them).
    AV_CALL_CHAR_UPDATE_APPEARANCE,
    AV_CALL_CHAR_QUEUE0,
    AV_CALL_CHAR_QUEUE1,
    AV_CALL_CHAR_STOP_ATTACK,
    AV_CALL_CHAR_ATTACK,                // target, value
    AV_CALL_CHAR_SET_AURA,              // aura, on
    AV_CALL_CHAR_SIGNAL,
    AV_CALL_CHAR_SET_NPC_MARKER,        // marker
    AV_CALL_CHAR_CLEAR_NPC_MARKER,
    AV_CALL_CHAR_RESTORE_APPEARANCE,
    AV_CALL_CHAR_SET_OFFHAND_NEXT,
    AV_CALL_CHAR_PLAY_EFFECT,           // look-at agent, effect
    AV_CALL_CHAR_EMOTE,                 // sequence, variant, options
    AV_CALL_CHAR_PROFESSION_EMOTE,      // value, ghost choice
    AV_CALL_CHAR_EMOTE_GHOST_A,         // sequence, count
    AV_CALL_CHAR_EMOTE_GHOST_B,         // sequence, count
    AV_CALL_CHAR_SET_GLOW,              // glow row
    AV_CALL_CHAR_SET_GUILD,             // guild
    AV_CALL_CHAR_REAPPLY_GUILD,         // guild
    AV_CALL_CHAR_KNOCKDOWN,             // value: seconds
    AV_CALL_CHAR_SET_LEVEL,             // level
    AV_CALL_CHAR_SET_LEVEL_CELEBRATE,   // level
    AV_CALL_CHAR_ATTACK_RESULT,         // source, result
    AV_CALL_CHAR_PICK_UP,               // item agent
    AV_CALL_CHAR_SET_STAT_MAX,          // stat, maximum
    AV_CALL_CHAR_QUEUE17,
    AV_CALL_CHAR_QUEUE18,
    AV_CALL_CHAR_INTERRUPT,
    AV_CALL_CHAR_USE_SKILL,             // target, skill
    AV_CALL_CHAR_SHOW_DAMAGE,           // value, number
    AV_CALL_CHAR_QUEUE22,
    AV_CALL_CHAR_END_CASTING,
    AV_CALL_CHAR_ACTIVATE_SKILL,        // skill, value
    AV_CALL_CHAR_SET_TEAM_COLOR,        // colour
    AV_CALL_CHAR_SET_WEAPON_POSE,       // pose
    AV_CALL_CHAR_SET_STAT_FRACTION,     // stat; value: fraction
    AV_CALL_CHAR_SET_STAT_RATE,         // stat; value: rate
    AV_CALL_CHAR_CHANGE_HEALTH,         // source, value, flags; value: amount
    AV_CALL_CHAR_CHANGE_STAT,           // source, stat, value, flags; value: amount
    AV_CALL_CHAR_CHANGE_ENERGY,         // stat; value: amount
    AV_CALL_CHAR_SET_STAT_SERVER,       // stat, rate's bits; value: fraction
    AV_CALL_CHAR_SET_STATUS,            // status
    AV_CALL_CHAR_SET_STATUS_SILENT,     // status
    AV_CALL_CHAR_SET_PROFESSIONS,       // primary, secondary
    AV_CALL_CHAR_SET_ALLEGIANCE,        // allegiance
    AV_CALL_CHAR_SET_MARK,              // value
    AV_CALL_CHAR_SHOW_NUMBER,           // number
    AV_CALL_CHAR_SHOW_COLORED_NUMBER,   // colour choice, number
    AV_CALL_CHAR_EQUIP,                 // slot, item (0 empties the slot)
    AV_CALL_CHAR_REFRESH_HAND,          // hand
    AV_CALL_CHAR_LAUNCH_PROJECTILE,     // plane, effect, projectile, x's bits; value: seconds
    AV_CALL_CHAR_PROJECTILE_ARRIVES,    // projectile, value
    AV_CALL_CHAR_SET_NEXT_ACTIVATION,   // value: seconds
    AV_CALL_CREATE_GROUND_EFFECT,       // agent 0; plane, value, effect, scale (<= 255), sequence, y's bits; value: x
    AV_CALL_CHAR_SET_CAPE_SHOWN,        // shown
    AV_CALL_CHAR_ANIMATE,               // sequence, loop, offset
    AV_CALL_CHAR_ANIMATE_LOOP_END,
    AV_CALL_CHAR_PLAY_SEQUENCE,         // sequence, loop
    AV_CALL_CHAR_STOP_SEQUENCE,         // sequence
    AV_CALL_CHAR_SET_SEQUENCE_VALUE,    // sequence; value: weight
    AV_CALL_CHAR_SET_LIP_SYNC,
    AV_CALL_CHAR_STOP_LIP_SYNC,
    AV_CALL_CHAR_PLAY_SOUND,            // flags (the sound: AvCallsGetSound)
    AV_CALL_CHAR_SET_FORM,              // form class
    AV_CALL_CHAR_CLEAR_FORM,
    AV_CALL_CHAR_SET_ATTACK_INTERVAL,   // interval, modifier
    AV_CALL_CHAR_FADE_TO,               // milliseconds; value: alpha
    AV_CALL_CHAR_SET_WEAPONS_HIDDEN,    // hidden
    AV_CALL_CHAR_REFRESH_PARTY,
    AV_CALL_REFRESH_ALL_PARTY,          // agent 0: once for every character view
    AV_CALL_CHAR_RESET_DATA,
    AV_CALL_CHAR_END_CINEMATIC,
    AV_CALL_CHAR_FOCUS,                 // 1 gained, 0 lost
    // Gadgets.
    AV_CALL_GADGET_OPEN,                // flags
    AV_CALL_GADGET_CLOSE,               // flags
    AV_CALL_GADGET_LAUNCH,
    AV_CALL_GADGET_LAUNCH_PROJECTILE,   // plane, effect, projectile, x's bits; value: seconds
    AV_CALL_GADGET_PROJECTILE_ARRIVES,  // projectile, value
    AV_CALL_GADGET_SET_TEAM_COLOR,      // colour
    AV_CALL_GADGET_SET_PARTY,           // party
    AV_CALL_GADGET_SET_UNSELECTABLE,    // on
    AV_CALL_GADGET_ADD_DROP,            // item agent
    // Items.
    AV_CALL_ITEM_DROP_FROM,             // source agent (the item is the call's agent)
    AV_CALL_ITEM_SET_OWNER,             // owner
    AV_CALL_ITEM_REBUILD_MODEL,
    AV_CALL_ITEM_PICKED_UP_BY,          // character agent
    AV_CALL_ITEM_REMOVE,
    // Mannequins and map flags (agent 0).
    AV_CALL_MANNEQUIN_SET_APPEARANCE,   // index, appearance, count, first id
    AV_CALL_MANNEQUIN_CLEAR,            // index
    AV_CALL_MANNEQUIN_SET_PLACE,        // index, y's bits, z's bits; value: x
    AV_CALL_FLAG_SET,                   // flag, plane; value: x
    AV_CALL_FLAG_CLEAR,                 // flag
    AV_CALLS
};

struct AvCall {
    uint32_t call;                      // EAvCall
    AgentId  agent;
    uint32_t words[6];
    float    value;
    bool     viewed;
};

const AvCall *  AvCallsGet (unsigned * count);
void            AvCallsReset ();
// The sound of the last AV_CALL_CHAR_PLAY_SOUND ("" before).
const wchar_t * AvCallsGetSound ();
uint32_t        AvCallFloatBits (float value);

// Holds the character views' deferred procedures for a test: while held, procedures
// given to AvDefer wait; releasing queues them in order (one deferred behind them goes
// after).
void            AvCallsHoldDeferred (bool hold);

// Records a call in the trace: at most six words.
void            AvCallsRecord (EAvCall call, AgentId agent, bool viewed, std::initializer_list<uint32_t> words = {},
    float value = 0);
void            AvCallsSetSound (const wchar_t sound[]);
