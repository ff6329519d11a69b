// The agent-view interface: how the rest of the client reaches the agent views, one view
// per agent the game shows in the world (a character, a gadget or an item lying on the
// ground), kept by the view manager under its AgentId.
//
// Lifetime: the client shell creates the system when a map has loaded (AvCreate) and
// destroys it before the next map and when the game is left (AvDestroy, which also
// clears the engine's agents). Between the two, the game-state clients create, tell and
// remove views; the game view moves them (AvUpdate), gathers what they draw
// (AvCollectDrawables), hands them the camera (AvSetCamera) and picks them (AvPick).
//
// Agent ids come from the game server. A call that names an agent without a view of
// the kind it needs is a request that does not apply: it does nothing or answers the
// neutral value its line gives (0, null, false, allegiance 7, level 255); an id at or
// above AGENT_MAX_ID, a view made before AvCreate, or a marker the character client does
// not know is logged and dropped. Only the client's own misuse asserts.
//
// What the views are told is also traced (avcalls.h) for the game-state clients' tests.
//
// Threads: the game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"
#include "engine/agent/agent.h"

struct GrModelHandle;
struct ModelHandle;
struct CompositeHandle;
struct HandleRec;
class CCharView;

// Type words: a view's kind, and its bits of a selection mask.
const uint32_t AV_TYPE_CHAR   = 0xDB;      // the six allegiance bits 0x1 0x2 0x8 0x10 0x40 0x80
const uint32_t AV_TYPE_GADGET = 0x200;
const uint32_t AV_TYPE_ITEM   = 0x400;

// The allegiance of an agent without a character view; its level when unknown.
const uint32_t AV_ALLEGIANCE_NONE = 7;
const uint32_t AV_LEVEL_UNKNOWN   = 255;

// Stats of a character.
const uint32_t AV_CHAR_STAT_ENERGY = 0;
const uint32_t AV_CHAR_STAT_HEALTH = 1;
const uint32_t AV_CHAR_STATS       = 2;

// Status bits of a character: dead, and the bits AV_UI_MSG_STATUS announces.
const uint32_t AV_CHAR_STATUS_DEAD      = 0x10;
const uint32_t AV_CHAR_STATUS_ANNOUNCED = 0x80008892;

// The agent-view preferences (AvPrefGet, AvPrefSet).
const uint32_t AV_PREF_SHADOW_QUALITY = 0;     // 0..4
const uint32_t AV_PREFS               = 1;

//===========================================================================
// Global UI messages of the agent views
//===========================================================================
// A view was made for the agent; the character client also raises it when the controlled
// character is introduced again, so that the interface reads it afresh.
const uint32_t AV_UI_MSG_VIEW_CREATED   = 0x10000007;   // data: the agent id itself
const uint32_t AV_UI_MSG_VIEW_DESTROYED = 0x10000008;   // data: the agent id itself
const uint32_t AV_UI_MSG_STATUS         = 0x10000009;   // const AvUiStatus *
const uint32_t AV_UI_MSG_FLOAT_TEXT     = 0x1000000D;   // const AvUiFloatText *
const uint32_t AV_UI_MSG_FLOAT_NUMBER   = 0x1000000F;   // const AvUiFloatNumber *
const uint32_t AV_UI_MSG_FLOAT_NOTICE   = 0x10000011;   // const AvUiFloatNotice *
const uint32_t AV_UI_MSG_LEVEL          = 0x10000014;   // const AvUiLevel *
const uint32_t AV_UI_MSG_LABEL_CREATED  = 0x10000019;   // const AvUiLabel *
const uint32_t AV_UI_MSG_LABEL_REMOVED  = 0x1000001A;   // data: the agent id itself
const uint32_t AV_UI_MSG_LABEL_CHANGED  = 0x1000001B;   // const AvUiLabel *
const uint32_t AV_UI_MSG_PROFESSIONS    = 0x1000001D;   // const AvUiProfessions *
const uint32_t AV_UI_MSG_TARGETS        = 0x10000020;   // const AvUiTargets *
const uint32_t AV_UI_MSG_FOCUS_AGENT    = 0x10000022;   // data: the agent id itself
// The camera's focus went to a marker. The Game frame takes it as the sign that the
// game view is needed, and makes one when there is none.
const uint32_t AV_UI_MSG_FOCUS_MARKER   = 0x1000006F;   // const AvUiFocusMarker *
const uint32_t AV_UI_MSG_ITEM_PICKED_UP = 0x100000F4;
// Of the character views' effects and actions.
const uint32_t AV_UI_MSG_STATUS_DOT     = 0x1000000A;   // {agent, value}
const uint32_t AV_UI_MSG_DAMAGE_TAKEN   = 0x1000000B;   // {damage points, skill}
const uint32_t AV_UI_MSG_FLASH          = 0x1000001F;   // {colour, 1}
// A character's skills ({agent, skill}, the start's record in vd/agentview/avchar.h; the
// game view's developer log and the skill monitors follow them): canceled, reached its
// start point, an instant skill used (the character client raises it), interrupted and
// started.
const uint32_t AV_UI_MSG_SKILL_CANCELED    = 0x10000023;
const uint32_t AV_UI_MSG_SKILL_DONE        = 0x10000024;
const uint32_t AV_UI_MSG_SKILL_INSTANT     = 0x10000025;   // const UiMsgCharAgentValue *
const uint32_t AV_UI_MSG_SKILL_INTERRUPTED = 0x10000026;
const uint32_t AV_UI_MSG_SKILL_STARTED     = 0x10000027;
// A shake around an agent goes as UI_MSG_CAMERA_SHAKE_AT_AGENT {f32 amplitude, f32
// seconds, agent} (vd/ui/uimsg.h).
const uint32_t AV_UI_MSG_RESURRECTED    = 0x1000008C;   // the focus character

typedef wchar_t AvCodedText;

// An overhead label shown or changed. Style: -4 hovered, -5 targeted, -6 otherwise.
struct AvUiLabel {
    AgentId             agent;
    uint32_t            full;
    uint32_t            full2;
    const AvCodedText * text;
    int32_t             style;
    uint32_t            color;
    uint32_t            value;
    uint32_t            hover;          // 0x100 while hovered
    const AvCodedText * extraText;
    uint32_t            extraColor;
    uint32_t            extraValue;
};

// Floating texts over an agent. The words a sender leaves unset are 0.
struct AvUiFloatText {
    AgentId             agent;
    uint32_t            kind;
    const AvCodedText * text;
    uint32_t            color;
    uint32_t            size;
    uint32_t            flag;
};
struct AvUiFloatNumber {
    AgentId             agent;
    uint32_t            flag;
    const AvCodedText * text;           // a skill's name, or null
    uint32_t            word3;
    uint32_t            word4;          // 7 for a skill's damage
    uint32_t            word5;
    uint32_t            skill;
    uint32_t            style;          // skill damage: 2 with the skill-text style, else 1
    AgentId             source;
    uint32_t            value;
    uint32_t            word10;
};
struct AvUiFloatNotice {
    AgentId             agent;
    uint32_t            b;
    const AvCodedText * text;
    uint32_t            color;
    uint32_t            a;
    uint32_t            word5;
    uint32_t            word6;
    uint32_t            word7;
    uint32_t            word8;
    uint32_t            word9;
};

struct AvUiLevel {
    AgentId  agent;
    uint32_t level;
};
// A character's announced status bits (AV_CHAR_STATUS_ANNOUNCED) and which of them the
// message reports.
struct AvUiStatus {
    AgentId  agent;
    uint32_t status;
    uint32_t mask;
};
struct AvUiProfessions {
    AgentId  agent;
    uint32_t primary;
    uint32_t secondary;
};
struct AvUiFocusMarker {
    uint32_t marker;
    float    x, y;
    uint32_t plane;
    uint32_t reserved;                  // the word that follows the marker's point
};

// The targets after a change: the current target (the manual one, else the automatic
// one), the automatic and the manual target, each with whether it changed.
struct AvUiTargets {
    AgentId  current;
    uint32_t currentChanged;
    AgentId  automatic;
    uint32_t automaticChanged;
    AgentId  manual;
    uint32_t manualChanged;
};

// A character's energy or health as the interface shows it.
struct AvStatRecord {
    float    shown;                     // 0..1
    uint32_t maximum;
    float    localRate;
    float    serverFraction;
    uint32_t status;
};

//===========================================================================
// System and frame
//===========================================================================
void AvCreate ();
// Nothing when the system is not created.
void AvDestroy ();
// The frame step: the engine's agents first, then the views. Nothing for 0 seconds.
void AvUpdate (float seconds);
// The views alive (one an agent the world shows): for diagnostics, 0 before AvCreate.
unsigned AvGetViewCount ();
// Appends what the views draw this frame; *first and *count (optional) give the views'
// own range of the array. The handles stay valid until the next call.
void AvCollectDrawables (float seconds, TArray<GrModelHandle *> * models, unsigned * first, unsigned * count);
// The camera the views measure against: eye and the point it looks at.
void AvSetCamera (const MathVec3 & eye, const MathVec3 & target);
void AvBeginCinematic ();
void AvEndCinematic ();
bool AvIsCinematic ();
void AvSaveLog ();
// Runs the procedure once behind the views' pending actions (at once when none wait).
typedef void (* AvProc) ();
void AvDefer (AvProc proc);
// Cues 0..22 of the music cue table; larger ones are ignored.
void AvMusicCue (uint32_t cue);
void AvSetSkillTextStyle (uint32_t value);
uint32_t AvPrefGet (uint32_t pref);
void     AvPrefSet (uint32_t pref, uint32_t value);

//===========================================================================
// Views
//===========================================================================
void       AvCreateCharView (AgentId agent, uint32_t classId);
void       AvCreateCharViewFor (AgentId agent, uint32_t classId, uint32_t playerNumber);
// A second gadget view of an agent replaces the first (logged), as an item view does.
void       AvCreateGadgetView (AgentId agent, uint32_t gadgetId);
void       AvCreateItemView (AgentId agent, uint32_t itemId);
// Broadcasts AV_UI_MSG_VIEW_DESTROYED in every case.
void       AvDestroyView (AgentId agent);
void       AvRemoveGadgetView (AgentId agent);
void       AvRemoveItemView (AgentId agent);       // unless a pickup is under way
bool       AvValidate (AgentId agent);
uint32_t   AvGetType (AgentId agent);             // AV_TYPE_*, 0 without a view
CCharView * AvFindCharView (AgentId agent);
void       AvSetMaxAlpha (AgentId agent, uint32_t alpha);

//===========================================================================
// Position and focus (a missing view gives zeros)
//===========================================================================
void     AvGetPosition (MathVec3 * out, AgentId agent);
void     AvGetDirection (MathVec2 * out, AgentId agent);
float    AvGetHeight (AgentId agent);
void     AvGetVelocity (MathVec3 * out, AgentId agent);
AgentId  AvGetFocusAgent ();                       // 0 unless the focus agent has a view
uint32_t AvGetFocusMarker ();
void     AvSetFocusAgent (AgentId agent);
void     AvSetFocusMarker (uint32_t marker);
// The explored-map grid, row by row, one word a cell of 1152 x 1152 units: 0 unexplored,
// else 0x8000 | fy << 6 | fx, the marked point's place in the cell in 63rds. Null with
// 0 x 0 while there is none.
const uint16_t * AvGetExploredGrid (uint32_t * width, uint32_t * height);
// The map point at x, y on a plane with the map's altitude there.
void     AvGroundPoint (MathVec3 * out, const MathVec2 & position, uint32_t plane);

//===========================================================================
// Picking, masks, selection and targets
//===========================================================================
// A screen point: -1..1 across the view, y up.
AgentId AvPick (uint32_t mask, const MathVec2 & screenPoint);
void    AvEnumAgents (uint32_t mask, TArray<AgentId> * out);
#if defined(VD_TEST_BUILD)
// Every agent with a view, whatever its kind or state (a mask's bits also exclude): for a
// run driven from outside that watches the world come to rest.
void    AvEnumAllAgents (TArray<AgentId> * out);
#endif
// rect: world x0, y0, x1, y1.
void    AvEnumAgentsInRect (const float rect[4], uint32_t mask, TArray<AgentId> * out);
bool    AvMatch (AgentId agent, uint32_t mask);
void    AvSetNameMask (uint32_t mask);
void    AvSetNearNameMask (uint32_t mask);
// Nested: each disable needs its enable.
void    AvDisableSelection ();
void    AvEnableSelection ();
bool    AvIsSelectionEnabled ();
AgentId AvGetTarget ();
AgentId AvGetAutoTarget ();
AgentId AvGetHoverAgent ();
AgentId AvGetManualTarget ();
// An agent without a view is logged and changes nothing (0 clears).
void    AvSetTarget (AgentId agent);
void    AvSetHover (AgentId agent);
// The automatic target's rules: the hostile character best placed before the camera,
// and the nearest neutral character, gadget or item; a switch that changes chooses at once.
void    AvSetAutoTargetFacing (bool on);
void    AvSetAutoTargetNearest (bool on);
// The click-to-move marker at a map point, replacing the last one; none while selection
// is disabled.
void    AvShowTargetCursor (const MapPoint & point);
// The keyboard target cycle: the chosen agent becomes the manual target.
AgentId AvTargetNearest (uint32_t mask);
AgentId AvTargetNext (uint32_t mask);
AgentId AvTargetPrevious (uint32_t mask);
AgentId AvTargetRight (uint32_t mask);
AgentId AvTargetLeft (uint32_t mask);
void    AvTargetClear ();

//===========================================================================
// Character queries
//===========================================================================
uint8_t  AvGetCharState (AgentId agent);
void     AvGetNameColor (uint32_t * out, AgentId agent, uint32_t kind);
void     AvGetCharEnergy (AgentId agent, AvStatRecord * out);
void     AvGetCharHealth (AgentId agent, AvStatRecord * out);
uint32_t AvGetCharLevel (AgentId agent);
uint32_t AvGetPlayerId (AgentId agent);
void     AvGetCharProfessions (AgentId agent, uint32_t * primary, uint32_t * secondary);
uint32_t AvGetCharAllegiance (AgentId agent);
uint32_t AvGetCharFlags (AgentId agent);
uint32_t AvGetCharTeamColor (AgentId agent);
bool     AvIsCharPartyNpc (AgentId agent);
bool     AvIsPlayer (AgentId agent);
bool     AvIsChar (AgentId agent);

//===========================================================================
// Character notifications: queued on the character view as actions and effects, or
// taken by the character data when the agent has no view.
//===========================================================================
void AvCharUpdateAppearance (AgentId agent);
void AvCharQueue0 (AgentId agent);
void AvCharQueue1 (AgentId agent);
void AvCharStopAttack (AgentId agent);
void AvCharAttack (AgentId agent, AgentId target, uint32_t value);
void AvCharSetAura (AgentId agent, uint32_t aura, uint32_t on);
void AvCharSignal (AgentId agent);
void AvCharSetNpcMarker (AgentId agent, uint32_t marker);
void AvCharClearNpcMarker (AgentId agent);
void AvCharRestoreAppearance (AgentId agent);
void AvCharSetOffhandNext (AgentId agent);
void AvCharPlayEffect (AgentId agent, AgentId lookAt, uint32_t effect);
void AvCharEmote (AgentId agent, uint32_t sequence, uint32_t variant, uint32_t options);
void AvCharProfessionEmote (AgentId agent, uint32_t value, uint32_t ghostChoice);
void AvCharEmoteGhostA (AgentId agent, uint32_t sequence, uint32_t count);
void AvCharEmoteGhostB (AgentId agent, uint32_t sequence, uint32_t count);
void AvCharSetGlow (AgentId agent, uint32_t glowRow);
void AvCharSetGuild (AgentId agent, uint32_t guild);
void AvCharReapplyGuild (AgentId agent, uint32_t guild);
void AvCharKnockdown (AgentId agent, float seconds);
void AvCharSetLevel (AgentId agent, uint32_t level);
void AvCharSetLevelCelebrate (AgentId agent, uint32_t level);
void AvCharAttackResult (AgentId agent, AgentId source, uint32_t result);
void AvCharPickUp (AgentId agent, AgentId item);
void AvCharSetStatMax (AgentId agent, uint32_t stat, uint32_t maximum);
void AvCharQueue17 (AgentId agent);
void AvCharQueue18 (AgentId agent);
void AvCharInterrupt (AgentId agent);
void AvCharUseSkill (AgentId agent, AgentId target, uint32_t skill);
void AvCharShowDamage (AgentId agent, uint32_t value, uint32_t number);
void AvCharQueue22 (AgentId agent);
void AvCharEndCasting (AgentId agent);
void AvCharActivateSkill (AgentId agent, uint32_t skill, uint32_t value);
void AvCharSetTeamColor (AgentId agent, uint32_t color);
void AvCharSetWeaponPose (AgentId agent, uint32_t pose);
void AvCharSetStatFraction (AgentId agent, uint32_t stat, float fraction);
void AvCharSetStatRate (AgentId agent, uint32_t stat, float rate);
void AvCharChangeHealth (AgentId agent, AgentId source, float amount, uint32_t value, uint32_t flags);
void AvCharChangeStat (AgentId agent, AgentId source, uint32_t stat, float amount, uint32_t value, uint32_t flags);
void AvCharChangeEnergy (AgentId agent, uint32_t stat, float amount);
void AvCharSetStatServer (AgentId agent, uint32_t stat, float fraction, float rate);
void AvCharSetStatus (AgentId agent, uint32_t status);
void AvCharSetStatusSilent (AgentId agent, uint32_t status);
void AvCharSetProfessions (AgentId agent, uint32_t primary, uint32_t secondary);
void AvCharSetAllegiance (AgentId agent, uint32_t allegiance);
void AvCharSetMark (AgentId agent, uint32_t value);
void AvCharShowNumber (AgentId agent, uint32_t number);
void AvCharShowColoredNumber (AgentId agent, uint32_t colorChoice, uint32_t number);
void AvCharEquip (AgentId agent, uint32_t slot, uint32_t item);
void AvCharRefreshHand (AgentId agent, uint32_t hand);
void AvCharLaunchProjectile (AgentId agent, const MapPoint & target, float seconds, uint32_t effect,
    uint32_t projectile);
void AvCharProjectileArrives (AgentId agent, uint32_t projectile, uint32_t value);
void AvCharSetNextActivation (AgentId agent, float seconds);
// A ground effect on the characters' shared view; the scale is limited to 255.
void AvCreateGroundEffect (const MapPoint & point, uint32_t value, uint32_t effect, uint32_t scale,
    uint32_t sequence);

// What the server tells of an agent that the views do not show: logged, nothing else.
void AvCharSetByteValue (AgentId agent, uint32_t value);     // character message 72
void AvPlayerLeft (AgentId agent);                           // a player's agent forgotten

//===========================================================================
// Character operations outside the queues
//===========================================================================
void    AvCharSetCapeShown (AgentId agent, uint32_t shown);
int32_t AvCharAnimate (AgentId agent, uint32_t sequence, bool loop, uint32_t offset);
void    AvCharAnimateLoopEnd (AgentId agent);
// A model of the character for a window; both outputs are cleared first.
void    AvCreateCharModel (AgentId agent, ModelHandle ** model, CompositeHandle ** composite);
int32_t AvCharPlaySequence (AgentId agent, uint32_t sequence, bool loop);
int32_t AvCharStopSequence (AgentId agent, uint32_t sequence);
void    AvCharSetSequenceValue (AgentId agent, uint32_t sequence, float weight);
void    AvCharSetLipSync (AgentId agent, HandleRec * sound);
void    AvCharStopLipSync (AgentId agent);
void    AvPlayCharSound (AgentId agent, const wchar_t sound[], uint32_t flags);
void    AvCharSetForm (AgentId agent, uint32_t formClass);
void    AvCharClearForm (AgentId agent);
void    AvCharSetAttackInterval (AgentId agent, uint32_t interval, uint32_t modifier);
int32_t AvCharFadeTo (AgentId agent, float alpha, uint32_t milliseconds);
void    AvCharSetWeaponsHidden (AgentId agent, bool hidden);
void    AvCharRefreshParty (AgentId agent);
void    AvRefreshAllParty ();
void    AvResetCharData (AgentId agent);

//===========================================================================
// Gadgets
//===========================================================================
void     AvGadgetOpen (AgentId agent, uint32_t flags);
void     AvGadgetClose (AgentId agent, uint32_t flags);
uint32_t AvGetGadgetKind (AgentId agent);
void     AvGadgetLaunchProjectile (AgentId agent, const MapPoint & target, float seconds, uint32_t effect,
    uint32_t projectile);
void     AvGadgetProjectileArrives (AgentId agent, uint32_t projectile, uint32_t value);
void     AvGadgetLaunch (AgentId agent);
void     AvGadgetSetTeamColor (AgentId agent, uint32_t color);
void     AvGadgetSetParty (AgentId agent, uint32_t party);
void     AvGadgetSetUnselectable (AgentId agent, bool on);

//===========================================================================
// Items
//===========================================================================
void     AvItemDropFrom (AgentId item, AgentId source);
void     AvItemSetOwner (AgentId item, uint32_t owner);
uint32_t AvGetItemId (AgentId item);
void     AvItemRebuildModel (AgentId item);
void     AvItemPickedUpBy (AgentId item, AgentId character);

//===========================================================================
// Mannequins (figures 0..63) and map flags (0..7)
//===========================================================================
const unsigned AV_MANNEQUIN_ITEMS = 5;
void AvMannequinSetAppearance (uint32_t index, uint32_t appearance, unsigned count, const uint32_t ids[],
    const uint16_t colors[], const uint8_t tints[]);
void AvMannequinClear (uint32_t index);
void AvMannequinSetPlace (uint32_t index, const MathVec3 & position, const MathVec2 & direction);
void AvFlagSet (uint32_t flag, const MapPoint & point);
void AvFlagClear (uint32_t flag);
