// How agents look: their views in the world. Least form: only the settings the client
// shell hands over are kept, and the nested selection switch is counted.
#pragma once
#include <cstdint>

// Nested hide and show of agent selection markers.
void     AvDisableSelection ();
void     AvEnableSelection ();
bool     AvIsSelectionEnabled ();
void     AvSetShadowQuality (uint32_t quality);      // 0..4
uint32_t AvGetShadowQuality ();
// Reset of the views when a map is loaded, and their destruction with the map.
void     AvResetForMap ();
void     AvDestroyAll ();

//===========================================================================
// Gadget views: the look of gadget agents. Least form: a view records what it is told
// (AvStandInGetGadgetCalls) and its model and sequences are not made yet.
//===========================================================================
void AvCreateGadgetView (uint32_t agent, uint32_t gadgetKind);
void AvDestroyGadgetView (uint32_t agent);                // no view: nothing
bool AvHasGadgetView (uint32_t agent);
// Play the view's activate or deactivate sequence (the play mode from the state flags).
void AvGadgetActivate (uint32_t agent, uint32_t stateFlags);
void AvGadgetDeactivate (uint32_t agent, uint32_t stateFlags);
void AvGadgetLaunch (uint32_t agent);                     // no view: nothing
// Each asserts that the agent has a gadget view.
void AvGadgetSetValue (uint32_t agent, uint8_t value);
void AvGadgetSetTeam (uint32_t agent, uint32_t teamToken);
void AvGadgetSetDisplaySwitch (uint32_t agent, uint32_t on);

enum EAvGadgetCall {
    AV_GADGET_CREATE, AV_GADGET_DESTROY, AV_GADGET_ACTIVATE, AV_GADGET_DEACTIVATE, AV_GADGET_LAUNCH,
    AV_GADGET_VALUE, AV_GADGET_TEAM, AV_GADGET_SWITCH, AV_GADGET_POINT_ACTION, AV_GADGET_PAIR,
};
struct AvGadgetCall {
    uint32_t call;              // EAvGadgetCall
    uint32_t agent;
    uint32_t value;             // the kind, flags, value, team token or switch; a point
                                // action's plane, a pair's first value
};
const AvGadgetCall * AvStandInGetGadgetCalls (unsigned * count);
void                 AvStandInResetGadgets ();            // no views, no calls

//===========================================================================
// Character views: the look of character agents. Least form: a view records what it
// is told (AvStandInGetCharCalls) and its model, animation and effects are not made yet.
// The creations, the removal and the control change post their UI messages.
//===========================================================================
const uint32_t AV_UI_MSG_CHAR_CREATED   = 0x10000007;    // the agent id as data
const uint32_t AV_UI_MSG_AGENT_REMOVED  = 0x10000008;    // the agent id as data
const uint32_t AV_UI_MSG_CONTROLLED     = 0x10000022;    // the agent id as data

void AvCharCreateMonster (uint32_t agent, uint32_t classWord);
void AvCharCreatePlayer (uint32_t agent, uint32_t classWord, uint32_t player);
bool AvHasCharView (uint32_t agent);
void AvAgentRemove (uint32_t agent);
void AvSetControlled (uint32_t agent);
void AvSetRelation (uint32_t agent, uint32_t kind);          // 1..6
// The manual target (0: none) and the map marker an observer watches.
void     AvSetTarget (uint32_t agent);
uint32_t AvGetManualTarget ();
void     AvObserveMarker (uint32_t marker);
// A sound file played on the agent's character view with the play flags; no view: nothing.
void     AvPlayCharSound (uint32_t agent, const wchar_t path[], uint32_t flags);
void AvPlayerLeft (uint32_t agent);
// Whether the mode flag 1 is set (key walking is not scheduled while it is).
bool AvTestModeFlag ();
// Each below does nothing without a view, except where it asserts one.
void AvCharSetEquip (uint32_t agent, uint32_t viewSlot, uint32_t item);     // slot 0..8
void AvCharClearEquip (uint32_t agent, uint32_t viewSlot);
void AvCharSetAura (uint32_t agent, uint32_t aura, uint32_t on);
void AvCharSetDisplayInfo (uint32_t agent, uint32_t value1, uint32_t value2);  // agent non-zero
void AvCharSetControlledValue (uint32_t agent, uint32_t value);
void AvCharSetOverrideClass (uint32_t agent, uint32_t classId);              // asserts the view
void AvCharClearOverrideClass (uint32_t agent);
// The status bits of an agent (server messages 241 and 242, one operation each).
void AvCharSetStatus (uint32_t agent, uint32_t bits);
void AvCharSetStatus2 (uint32_t agent, uint32_t bits);
// A statistic gained by the controlled character, shown on it: experience, or a gain of
// kind 0..3.
void AvCharShowGain (uint32_t agent, uint32_t amount);
void AvCharShowGainKind (uint32_t agent, uint32_t kind, uint32_t amount);

// Server values the views take as they come (character messages 54, 72, 135-137, 158,
// 162, 165 and 168). The point actions and pairs do nothing without a view; the base
// modifier asserts one; the pool goes to the view, or waits for it, and asserts a
// non-zero agent.
void AvCharSetBaseModifier (uint32_t agent, uint32_t base, uint32_t modifier);
void AvCharSetByteValue (uint32_t agent, uint32_t value);
void AvCharSetPool (uint32_t agent, uint32_t pool, float value, float rate);
void AvCharPointEvent (float x, float y, uint32_t plane, uint32_t agent, uint32_t value16, uint32_t value8a,
         uint32_t value8b);
void AvCharPointAction (uint32_t agent, float x, float y, uint32_t plane, float value, uint32_t value1,
         uint32_t value2);
void AvGadgetPointAction (uint32_t agent, float x, float y, uint32_t plane, float value, uint32_t value1,
         uint32_t value2);
void AvCharSetPair (uint32_t agent, uint32_t first, uint32_t second);
void AvGadgetSetPair (uint32_t agent, uint32_t first, uint32_t second);
void AvApplyListData (uint32_t kind, uint32_t first, uint32_t second, const uint32_t words[5],
         const uint16_t halves[5], const uint8_t bytes[5]);
void AvApplyKind (uint32_t kind);
void AvApplyVectors (uint32_t kind, const float vector3[3], const float vector2[2]);

// The agent value kinds' presentation (the character client hands every kind on).
void AvCharKind0 (uint32_t agent, uint32_t value);
void AvCharKind1 (uint32_t agent);
void AvCharKind2 (uint32_t agent);
void AvCharKind3 (uint32_t agent);
void AvCharKind4 (uint32_t agent, uint32_t source, uint32_t value);
void AvCharKind9 (uint32_t agent);
void AvCharKind11 (uint32_t agent, uint32_t value);
void AvCharKind12 (uint32_t agent);
void AvCharKind13 (uint32_t agent);
void AvCharKind19 (uint32_t agent);
void AvCharKind20 (uint32_t agent, uint32_t source, uint32_t value);
void AvCharKind22a (uint32_t agent, uint32_t value, uint32_t word1, uint32_t word0);
void AvCharKind22b (uint32_t agent, uint32_t value, uint32_t word2);
void AvCharKind22c (uint32_t agent, uint32_t value, uint32_t word3);
void AvCharKind22d (uint32_t agent, uint32_t value, uint32_t word4);
void AvCharKind29 (uint32_t agent, uint32_t value);
void AvCharKind30 (uint32_t agent, uint32_t value);
void AvCharKind31 (uint32_t agent, uint32_t value);
void AvCharKind36 (uint32_t agent, uint32_t value);
void AvCharKind37 (uint32_t agent, uint32_t value);
void AvCharKind38 (uint32_t agent, uint32_t source, uint32_t value);
void AvCharKind39 (uint32_t agent, uint32_t value);
void AvCharKind41 (uint32_t agent, uint32_t pool, uint32_t value);
void AvCharKind46 (uint32_t agent);
void AvCharKind47 (uint32_t agent);
void AvCharKind49 (uint32_t agent);
void AvCharKind50 (uint32_t agent, uint32_t source, uint32_t value);
void AvCharKind54 (uint32_t agent, uint32_t pool, uint32_t value);
void AvCharKind58 (uint32_t agent);
void AvCharKind59 (uint32_t agent);
void AvCharKind60 (uint32_t agent, uint32_t source, uint32_t value);
void AvCharKind65 (uint32_t agent, uint32_t value);
void AvCharKind66 (uint32_t agent, uint32_t value);
void AvCharFloat16 (uint32_t agent, uint32_t source, float value, uint32_t pending, uint32_t index);
void AvCharFloat33 (uint32_t agent, uint32_t pool, float value);
void AvCharFloat43 (uint32_t agent, uint32_t pool, float value);
void AvCharFloat52 (uint32_t agent, uint32_t source, uint32_t pool, float value, uint32_t pending, uint32_t variant);
void AvCharFloat61 (uint32_t agent, float value);
void AvCharFloat62 (uint32_t agent, uint32_t pool, float value);
void AvCharFloat63 (uint32_t agent, float value);

enum EAvCharCall {
    AV_CHAR_KIND            = 0,        // + the kind: AvCharKindN
    AV_CHAR_KIND22B         = 67,
    AV_CHAR_KIND22C,
    AV_CHAR_KIND22D,                    // AvCharKind22a records as AV_CHAR_KIND + 22
    AV_CHAR_FLOAT           = 0x100,    // + the kind: AvCharFloatN
    AV_CHAR_CREATE_MONSTER  = 0x200,
    AV_CHAR_CREATE_PLAYER,
    AV_CHAR_REMOVE,
    AV_CHAR_SET_CONTROLLED,
    AV_CHAR_SET_RELATION,
    AV_CHAR_PLAYER_LEFT,
    AV_CHAR_SET_EQUIP,
    AV_CHAR_CLEAR_EQUIP,
    AV_CHAR_SET_AURA,
    AV_CHAR_DISPLAY_INFO,
    AV_CHAR_CONTROLLED_VALUE,
    AV_CHAR_SET_OVERRIDE,
    AV_CHAR_CLEAR_OVERRIDE,
    AV_CHAR_SET_STATUS,
    AV_CHAR_SET_STATUS2,
    AV_CHAR_SET_TARGET,
    AV_CHAR_OBSERVE_MARKER,             // the marker in words[0], agent 0
    AV_CHAR_PLAY_SOUND,                 // the flags in words[0]; the path: AvStandInGetCharSoundPath
    AV_CHAR_SHOW_GAIN,                  // the amount in words[0]
    AV_CHAR_SHOW_GAIN_KIND,             // the kind, then the amount
    AV_CHAR_BASE_MODIFIER,              // base, modifier
    AV_CHAR_BYTE_VALUE,                 // value
    AV_CHAR_POOL,                       // pool, the rate's bits; value the value
    AV_CHAR_POINT_EVENT,                // plane, u16, u8, u8; value x
    AV_CHAR_POINT_ACTION,               // plane, value1, value2; value the f32
    AV_CHAR_PAIR,                       // first, second
    AV_APPLY_LIST_DATA,                 // agent 0: kind, first, second, words[0]
    AV_APPLY_KIND,                      // agent 0: kind
    AV_APPLY_VECTORS,                   // agent 0: kind; value vector3[0]
};
// The arguments after the agent, in order: integers in words, the float in value.
struct AvCharCall {
    uint32_t call;                      // EAvCharCall
    uint32_t agent;
    uint32_t words[4];
    float    value;
};
const AvCharCall * AvStandInGetCharCalls (unsigned * count);
const wchar_t *    AvStandInGetCharSoundPath ();          // the last AvPlayCharSound's, "" before
void               AvStandInResetChars ();                // no views, no calls, mode flag clear
void               AvStandInSetModeFlag (bool set);

//===========================================================================
// Procedures behind the views' pending events: AvQueueProc runs proc once after the
// events the views have queued, at once when none are. Least form: the views queue no
// events of their own; a test holds procedures back (AvStandInHoldProcs(true)) to stand
// for pending events, and releasing them runs the held ones in order.
//===========================================================================
typedef void (* AvProc) ();
void AvQueueProc (AvProc proc);
void AvStandInHoldProcs (bool hold);

//===========================================================================
// Item views: the look of items lying in the world. Least form: a view records what it
// is told (AvStandInGetItemCalls) and its model and label are not made yet.
//===========================================================================
// Replaces any view the agent has.
void AvCreateItemView (uint32_t agent, uint32_t item);
bool AvHasItemView (uint32_t agent);
void AvItemRefresh (uint32_t agent);                      // the item changed; no view: nothing
// Removes the view unless a pickup is queued for it.
void AvItemRemove (uint32_t agent);
// The assigned value (0 clears; else the item timer's flags); no view: nothing.
void AvItemSetAssigned (uint32_t agent, uint32_t value);
// A taker with a character view queues the pickup of the item's view; else the view goes.
void AvItemTaken (uint32_t itemAgent, uint32_t takerAgent);
// Server message 364: the value is kept, and queued for a character or gadget view.
void AvQueueItemEvent (uint32_t value, uint32_t agent);

enum EAvItemCall {
    AV_ITEM_CREATE, AV_ITEM_REFRESH, AV_ITEM_REMOVE, AV_ITEM_ASSIGNED, AV_ITEM_PICKUP, AV_ITEM_EVENT,
    AV_ITEM_EVENT_QUEUED,
};
struct AvItemCall {
    uint32_t call;              // EAvItemCall
    uint32_t agent;
    uint32_t value;             // the item, the assigned value, the taker or the event value
};
const AvItemCall * AvStandInGetItemCalls (unsigned * count);
void               AvStandInResetItems ();                // no views, no calls

//===========================================================================
// Re-evaluation of agent presentations after a change of party membership: one agent's,
// or every one's when a party changed as a whole. Least form: the calls are counted
// (AvStandInGetRefreshes), as there are no presentations to re-evaluate yet.
//===========================================================================
void AvManagerRefreshAgent (uint32_t agent);
void AvManagerRefreshAll ();

struct AvRefreshes {
    unsigned agentCalls;
    uint32_t lastAgent;
    unsigned allCalls;
};
const AvRefreshes & AvStandInGetRefreshes ();
void                AvStandInResetRefreshes ();
