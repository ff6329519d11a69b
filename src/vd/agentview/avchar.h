// The character view: the view of a player, hero, henchman, non-player character or
// monster, with its private copy of the character data (m_dataVisible, which trails the
// shared record by the effects still queued), its fade, the water it stands in and the
// fraction its overhead bar shows. Private to the agent views.
//
// The view's model is a composite (avcharmodel.cpp): a player composite for players and
// for characters the character client describes as composites, a monster composite of
// the class otherwise, or another class's monster composite while a temporary form is
// shown; weapons show in the hands, as display models or sheathed.
//
// What the server says a character does queues as actions, played one after another by
// the view's pump; what happens to it queues as effects, which wait for the action of
// another character that caused them (avcharaction.cpp, avchareffect.cpp). Animation
// rows resolve through the model's bank to the sequences the model plays.
// A view draws its model with its shadow, and over other living characters the overhead
// bar and, on the target, the bobbing pointer.
//
// Game thread only.
#pragma once
#include <initializer_list>
#include <vector>
#include "engine/gr/grdynaset.h"
#include "engine/sound/snd.h"
#include "vd/agentview/avlocal.h"
#include "vd/composite/composite.h"

// m_charFlags.
const uint32_t CHAR_FLAG_ALERT        = 0x1;
const uint32_t CHAR_FLAG_MARKER       = 0x2;        // an NPC marker is attached
const uint32_t CHAR_FLAG_OWN          = 0x4;        // the local player's character
const uint32_t CHAR_FLAG_DEAD         = 0x8;        // dead as shown
const uint32_t CHAR_FLAG_APPEARANCE_6 = 0x200;      // the class's appearance field 6 holds 1
const uint32_t CHAR_FLAG_GLOW         = 0x400;      // the team-colour glow (model effect 10) is on
const uint32_t CHAR_FLAG_GLOW_PRESET  = 0x800;      // ...fixed by a glow preset
const uint32_t CHAR_FLAG_CAPE_MAP     = 0x1000;     // team colour and cape only where the map shows them
const uint32_t CHAR_FLAG_HIT_FLASH    = 0x2000;     // the hit flash (model effect 8) is on
const uint32_t CHAR_FLAG_IN_WATER     = 0x4000;
const uint32_t CHAR_FLAG_UNDER_WATER  = 0x8000;     // more than CHAR_WATER_DEPTH below the surface
const uint32_t CHAR_FLAG_PARTY        = 0x20000;    // counts for the party: keeps its data
const uint32_t CHAR_FLAG_DEATH_PENDING = 0x10000;   // the next update shows the death
const uint32_t CHAR_FLAG_WEAPON_POSE  = 0x40000;    // the weapon-draw pose is held
const uint32_t CHAR_FLAG_PROP         = 0x40;       // an emote's prop is attached
const uint32_t CHAR_FLAG_DANCER       = 0x80;       // a dance partner ghost is out
const uint32_t CHAR_FLAG_SEQ_RESTART  = 0x100000;   // the next draw restarts the sequence
const uint32_t CHAR_FLAG_SEQ_NEW      = 0x200000;   // the next draw takes the new sequence
const uint32_t CHAR_FLAG_FOCUS        = 0x400000;

const float    CHAR_WATER_DEPTH       = 24;
// A flush gives up after this many rounds of firing and processing.
const unsigned CHAR_FLUSH_ROUNDS      = 100;
const uint32_t CHAR_EFFECT_HIT_FLASH  = 8;         // the model effect of the hit flash
// m_animState: the action queue waits for a trigger.
const uint32_t CHAR_STATE_QUEUE_WAITS = 0x400;
// Creation flags of the character's ghosts: scaled by its radius, following it.
const uint32_t CHAR_GHOST_SCALED      = 0x2;
const uint32_t CHAR_GHOST_FOLLOW      = 0x4;
// Effect codes of the character data's changes.
const uint32_t CHAR_EFFECT_DAMAGE     = 2;
const uint32_t CHAR_EFFECT_LEVEL      = 6;
const uint32_t CHAR_EFFECT_STAT       = 11;
const uint32_t CHAR_EFFECT_SERVER     = 12;
const uint32_t CHAR_EFFECT_MAXIMUM    = 14;
const uint32_t CHAR_EFFECT_RATE       = 15;
const uint32_t CHAR_EFFECT_ENERGY     = 16;
const uint32_t CHAR_EFFECT_STATUS     = 17;
const uint32_t CHAR_EFFECT_STATUS_SILENT = 18;

// Items, hands and the composite's slots.
const uint8_t  CHAR_ITEM_TYPE_NONE    = 46;
const unsigned CHAR_HAND_MAIN         = 0;
const unsigned CHAR_HAND_OFF          = 1;
// Status bits of the weapon display: sheathed, and the display modes m (bits 16..23)
// and n (bits 24..30).
const uint32_t CHAR_STATUS_SHEATHED   = 0x8000;
const uint32_t CHAR_STATUS_WEAPON_DISPLAY = 0x7FFF0000;
// The second posture's status bit (the idle, fidget and hit rows of posture B).
const uint32_t CHAR_STATUS_POSTURE_B  = 0x4000;

// Attachment kinds (models linked to the character's skeleton).
const uint32_t CHAR_ATTACH_MAP_MARKER = 2;          // carried on maps of type 3 or 19
const uint32_t CHAR_ATTACH_HAND_B     = 7;          // weapon display and sheath models: 7..10
const uint32_t CHAR_ATTACH_SHEATH_B   = 8;
const uint32_t CHAR_ATTACH_MAIN       = 9;
const uint32_t CHAR_ATTACH_OFF        = 10;
const uint32_t CHAR_ATTACH_KEPT       = 11;         // survives a model rebuild
const uint32_t CHAR_ATTACH_NO_DUPLICATE = 0x1;
const uint32_t CHAR_ATTACH_NO_PRELOAD = 0x2;        // attach though the file is not loaded yet

// Animation rows the model and equipment start (63: none).
const int32_t  CHAR_ANIM_IDLE         = 2;
const int32_t  CHAR_ANIM_ALERT_IDLE   = 3;
const int32_t  CHAR_ANIM_REBUILT      = 6;
const int32_t  CHAR_ANIM_FORM         = 15;
const int32_t  CHAR_ANIM_DEAD         = 61;
const int32_t  CHAR_ANIM_NONE         = 63;
// What the copy of a character a window shows plays.
const uint32_t CHAR_SEQ_IDLE          = 0x8985FC38;

const uint32_t CHAR_ATTACH_ANY        = 0xFFFFFFFF;  // DetachAll: keeps no kind
// What a form's model plays when its bank has it (row 15).
const uint32_t CHAR_SEQ_FORM          = 0x30022D0D;

// A model attached to the character, linked at a point of the parent it names. A
// released link whose particles still live stays until its release trigger.
struct AvCharLink {
    uint32_t kind;
    uint32_t key;
    uint32_t fileId;
    HModel   parent;
    HModel   models[2];                 // the second: kinds 4, 5 and 7
    uint32_t points[2];
    bool     releasing;
};

//===========================================================================
// Actions and effects (avcharaction.cpp, avchareffect.cpp)
//===========================================================================
// Action codes (payload words in order after each).
const uint32_t CHAR_ACTION_CONTACT    = 0;
const uint32_t CHAR_ACTION_HIT        = 1;
const uint32_t CHAR_ACTION_STOP_ATTACK = 2;
const uint32_t CHAR_ACTION_ATTACK     = 3;          // target, 0, 0, off hand
const uint32_t CHAR_ACTION_EMOTE      = 5;          // sequence, options, variant
const uint32_t CHAR_ACTION_PROFESSION_EMOTE = 6;    // value, ghost choice
const uint32_t CHAR_ACTION_GHOST_EMOTE_A = 7;       // sequence, count
const uint32_t CHAR_ACTION_GHOST_EMOTE_B = 8;       // sequence, count
const uint32_t CHAR_ACTION_EQUIP      = 9;          // slot, item
const uint32_t CHAR_ACTION_LAUNCH     = 11;         // projectile, f32 seconds, effect, x, y, plane
const uint32_t CHAR_ACTION_ARRIVAL    = 12;         // projectile, value
const uint32_t CHAR_ACTION_PICK_UP    = 13;         // item agent
const uint32_t CHAR_ACTION_RESTORE_APPEARANCE = 15;
const uint32_t CHAR_ACTION_DEFERRED   = 16;         // in the global list only
const uint32_t CHAR_ACTION_CONTACT_B  = 17;
const uint32_t CHAR_ACTION_HIT_B      = 18;
const uint32_t CHAR_ACTION_INTERRUPT  = 19;
const uint32_t CHAR_ACTION_USE_SKILL  = 21;         // target, 0, skill, off hand
const uint32_t CHAR_ACTION_SKILL_START = 22;
const uint32_t CHAR_ACTION_END_CASTING = 23;
const uint32_t CHAR_ACTION_NEXT_ACTIVATION = 24;    // f32 seconds
const uint32_t CHAR_ACTION_START_SKILL = 25;        // skill, value
const uint32_t CHAR_ACTION_EMPTY_HAND = 27;         // hand
const uint32_t CHAR_ACTION_CODES      = 28;
// Whether queuing an action records it as what later effects on other characters wait
// for (CHAR_LINK_SET), forgets the record (CHAR_LINK_CLEAR), or leaves it.
enum ECharLink { CHAR_LINK_KEEP, CHAR_LINK_SET, CHAR_LINK_CLEAR };
// A flood of actions: one processing pass takes at most this many, the rest wait for the
// next frame.
const unsigned CHAR_ACTIONS_PER_PASS  = 500;
// The pump: a head this old behind a trigger lifts the block (logged); a head this old
// is a backlog, caught up until the head is younger than CHAR_BACKLOG_END.
const double   CHAR_QUEUE_CONGESTED   = 6;
const double   CHAR_QUEUE_BACKLOG     = 2;
const double   CHAR_BACKLOG_END       = 0.05;
// The manager flushes every view when the oldest action waited this long, once the
// clock passed the start.
const double   CHAR_CONGESTED_WAIT    = 5;
const double   CHAR_CONGESTED_AFTER   = 30;
// Effect flags of a damage: no hit-reaction animation, the reaction already played,
// a skill's launch (code 22) and a projectile's arrival (code 12).
const uint32_t CHAR_DAMAGE_HEAL       = 0x2;
const uint32_t CHAR_DAMAGE_NO_REACTION = 0x10000;
const uint32_t CHAR_DAMAGE_REACTED    = 0x20000;
const uint32_t CHAR_DAMAGE_BY_SKILL   = 0x40000;
const uint32_t CHAR_DAMAGE_BY_PROJECTILE = 0x80000;
const unsigned CHAR_DAMAGE_FLAGS      = 4;          // the payload word of the flags
// The effect codes the actions and the animation look at.
const uint32_t CHAR_EFFECT_AURA       = 0;
const uint32_t CHAR_EFFECT_SHAKE      = 1;
const uint32_t CHAR_EFFECT_MARK       = 3;
const uint32_t CHAR_EFFECT_NUMBER     = 4;
const uint32_t CHAR_EFFECT_COLORED_NUMBER = 5;
const uint32_t CHAR_EFFECT_ATTACK_RESULT = 7;
const uint32_t CHAR_EFFECT_ALLEGIANCE = 8;
const uint32_t CHAR_EFFECT_MODEL      = 9;
const uint32_t CHAR_EFFECT_GROUND     = 10;
const uint32_t CHAR_EFFECT_DAMAGE_NUMBER = 13;
const uint32_t CHAR_EFFECT_KNOCKDOWN  = 19;
// Damage display colours.
const uint32_t CHAR_COLOR_HEAL        = 0xFF00FFFF;
const uint32_t CHAR_COLOR_HURT        = 0xFFFF8080;
const uint32_t CHAR_COLOR_DAMAGE      = 0xFFFFFF00;

// A free-standing effect model to create once its file is loaded (creation flags
// CHAR_GHOST_*: bit 0 links it to the character, bit 3 places it at the world point).
const uint32_t CHAR_GHOST_LINKED      = 0x1;
const uint32_t CHAR_GHOST_AT_POINT    = 0x8;
struct AvPendingGhost {
    AgentId  owner;
    float    duration;                  // +infinity endless, 0 its sequence's length
    uint32_t fileId;
    uint32_t creation;                  // CHAR_GHOST_*
    uint32_t sequence;
    uint32_t teamColor;
    uint32_t ghostFlags;                // GHOST_FLAG_*
    uint32_t modelFlags;                // 8 for the focus character
    MathVec3 point;
    AgentId  lookAt;
};
// The overhead bar is rebuilt when its fraction moves at least this far.
const float    CHAR_BAR_STEP          = 0.005f;
// An animation step at or past this is logged and not taken.
const float    CHAR_ANIM_STEP_MAX     = 10000;
const float    CHAR_BAR_HIGHLIGHT_SCALE = 2.25f;
const float    CHAR_BAR_RAISE         = 16;         // above the head
const float    CHAR_POINTER_RAISE     = 29;
const float    CHAR_POINTER_BOB       = 2.5f;
const float    CHAR_POINTER_SCALE     = 1.5f;
const float    CHAR_POINTER_RATE      = 8;          // radians a second
const uint32_t CHAR_STATUS_NO_SHADOW  = 0x1000;
const uint32_t TEXT_CHAR_GUILD_TAG    = 2067;       // "name [tag]"
const uint32_t TEXT_CHAR_GUILD_OWN    = 2068;
const uint32_t TEXT_CHAR_GUILD_ALLY   = 32577;
const uint32_t TEXT_CHAR_DEAD_NAME    = 2027;

//===========================================================================
// Animation (avcharplay.cpp, avcharemote.cpp, avchartrigger.cpp; the row table and the
// banks in avcharanim.cpp)
//===========================================================================
// m_animState bits; CHAR_STATE_QUEUE_WAITS (0x400) above blocks the action queue.
const float    CHAR_ANIM_SPEED_MAX    = 50;
const uint32_t CHAR_STATE_CASTING     = 0x1;
const uint32_t CHAR_STATE_GIVEN       = 0x2;        // rows 12 and 13 play a given sequence
const uint32_t CHAR_STATE_LOOPING     = 0x4;
const uint32_t CHAR_STATE_MOVING      = 0x8;
const uint32_t CHAR_STATE_KNOCKED_DOWN = 0x10;
const uint32_t CHAR_STATE_ALT_SWING   = 0x20;
const uint32_t CHAR_STATE_SEQ_END     = 0x40;       // a sequence-end trigger is pending
const uint32_t CHAR_STATE_FOOTSTEPS   = 0x80;
const uint32_t CHAR_STATE_DELAYED_ATTACK = 0x100;
const uint32_t CHAR_STATE_DELAYED_SKILL  = 0x200;

// Trigger kinds of the character view (CHAR_TRIGGER_KINDS for every view).
const uint32_t CHAR_TRIGGER_ALERT_END   = 1;
const uint32_t CHAR_TRIGGER_LAUNCH_MODEL = 2;
const uint32_t CHAR_TRIGGER_SEQ_END     = 3;
const uint32_t CHAR_TRIGGER_ATTACK      = 4;        // delayed attack row
const uint32_t CHAR_TRIGGER_SKILL       = 5;        // delayed cast row
const uint32_t CHAR_TRIGGER_START_POINT = 6;
const uint32_t CHAR_TRIGGER_HIT_POINT   = 7;
const uint32_t CHAR_TRIGGER_CONTACT     = 8;
const uint32_t CHAR_TRIGGER_FIDGET      = 9;
const uint32_t CHAR_TRIGGER_FOOTSTEP    = 10;
const uint32_t CHAR_TRIGGER_HIT_FLASH   = 13;
const uint32_t CHAR_TRIGGER_ARRIVAL     = 14;       // a projectile arrived
const uint32_t CHAR_TRIGGER_GADGET_LAUNCH = 15;
const uint32_t CHAR_TRIGGER_PICK_UP     = 16;
const uint32_t CHAR_TRIGGER_SWING_SOUND = 18;
const uint32_t CHAR_TRIGGER_GET_UP      = 19;
const uint32_t CHAR_TRIGGER_ITEM        = 20;
const uint32_t CHAR_TRIGGER_RELEASE     = 21;       // attachment release
const uint32_t CHAR_TRIGGER_KINDS       = 22;
// The m_animState bit a pending trigger of a kind sets (0: none), and whether a flush
// fires it (else releases it).
uint32_t CharTriggerStateBit (uint32_t kind);
bool     CharTriggerFiredOnFlush (uint32_t kind);

// Rows of the character animation table (CHAR_ANIMATIONS rows; CHAR_ANIM_NONE none).
const unsigned CHAR_ANIMATIONS         = 63;
const int32_t  CHAR_ANIM_IDLE_POSTURE_B = 0;        // status 0x4000
const int32_t  CHAR_ANIM_IDLE_POSTURE_A = 1;        // status 0x2000
const int32_t  CHAR_ANIM_FIDGET_POSTURE_B = 4;
const int32_t  CHAR_ANIM_FIDGET_POSTURE_A = 5;
const int32_t  CHAR_ANIM_FIDGET        = 6;
const int32_t  CHAR_ANIM_ALERT_FIDGET  = 7;
const int32_t  CHAR_ANIM_SEQUENCE_ONCE = 12;        // a given sequence (emotes)
const int32_t  CHAR_ANIM_SEQUENCE_LOOP = 13;
const int32_t  CHAR_ANIM_DRAW_WEAPON   = 14;
const int32_t  CHAR_ANIM_SHEATHE_WEAPON = 16;       // also the weapon-draw pose
const int32_t  CHAR_ANIM_WALK          = 17;        // 17..32 movement
const int32_t  CHAR_ANIM_PICK_UP       = 33;
const int32_t  CHAR_ANIM_RESURRECT     = 34;
const int32_t  CHAR_ANIM_WIND_UP       = 35;
const int32_t  CHAR_ANIM_ATTACK_FIRST  = 41;        // 41..44 attacks, 45 a skill attack
const int32_t  CHAR_ANIM_ATTACK_LAST   = 44;
const int32_t  CHAR_ANIM_SKILL_ATTACK  = 45;
const int32_t  CHAR_ANIM_HIT           = 53;
const int32_t  CHAR_ANIM_HIT_POSTURE_B = 54;
const int32_t  CHAR_ANIM_KNOCKDOWN_FIRST = 55;      // 55..58
const int32_t  CHAR_ANIM_FALL          = 56;
const int32_t  CHAR_ANIM_LYING         = 57;
const int32_t  CHAR_ANIM_GET_UP        = 58;
const int32_t  CHAR_ANIM_CINEMATIC_ONCE = 59;
const int32_t  CHAR_ANIM_CINEMATIC_LOOP = 60;
const int32_t  CHAR_ANIM_DYING         = 62;
// A row's priority and the play flags it passes to the model (rows above 62: 0).
uint32_t CharAnimPriority (int32_t row);
uint32_t CharAnimPlayFlags (int32_t row);
const uint32_t CHAR_PLAY_ONCE          = 4;         // a play flag: once, else the sequence loops

// The records of AV_UI_MSG_SKILL_STARTED (skill timing {agent, skill, f32 contact
// seconds, f32 length} as a skill is used or starts) and AV_UI_MSG_SKILL_DONE ({agent,
// skill} as its start point is reached).
const uint32_t CHAR_UI_MSG_DIED        = 0x1000008B;        // the focus character; data: its agent id
struct AvUiSkillTiming {
    AgentId  agent;
    uint32_t skill;
    float    contact;
    float    length;
};
struct AvUiSkillEvent {
    AgentId  agent;
    uint32_t skill;
};
const float    CHAR_SHADOW_FADE_SECONDS = 1;

// A skill row's effects that the views show: its own effect first, then its models'.
const unsigned CHAR_SKILL_OWN_EFFECT   = 0;
const unsigned CHAR_SKILL_EFFECTS      = 5;

// What the animation reads of the action payloads.
const unsigned CHAR_ATTACK_TARGET      = 0;         // codes 3 and 21: the target agent
const unsigned CHAR_ATTACK_SKILL       = 2;         // code 21: the skill
const unsigned CHAR_ATTACK_OFF_HAND    = 3;         // codes 3 and 21: the off-hand flag
const unsigned CHAR_ATTACK_TRAIL       = 4;         // codes 3 and 21: the projectile trail written by the plan

class CCharView : public CAgentView {
public:
    CCharView (AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t player);
    ~CCharView () override;

    void GetRingStyle (uint32_t bright, AvRingStyle * style) override;
    void GetLabel (AvLabel * label, AvLabelExtra * extra) override;
    void Update (float seconds) override;
    // Applies every effect, then fires and finishes what waits (at most
    // CHAR_FLUSH_ROUNDS rounds: whatever still waits then is released, logged).
    void FlushActions () override;
    bool HitTest (const MathVec3 & origin, const MathVec3 & direction, float * distance) override;
    // A hidden pass only advances the model (and closes the shadow) and answers false.
    bool Draw (bool hidden, float seconds, TArray<GrModelHandle *> * drawList) override;
    bool Match (uint32_t mask, float * score) override;

    // Whether the overhead bar shows at a distance from the camera.
    bool     ShowsBar (float distance) const;
    // Whether the shadow is kept at a distance from the camera.
    bool     CastsShadow (float distance) const;
    uint32_t GetNameColor (bool light) const;
    uint32_t GetTeamColor () const { return m_data ? m_data->teamColor : 0; }
    // The coded name as shown over the character (guild tag, the dead's form); null
    // while the character client knows none. Valid until the text buffers recycle.
    const wchar_t * GetName () const;

    // The visible profession (0 primary, 1 secondary); a primary of none falls back to
    // the class's profession for heroes, henchmen and the like.
    uint32_t GetProfession (uint32_t which) const;
    void FadeTo (float alpha, uint32_t milliseconds);
    void UpdatePartyFlag ();
    void SetFocus (bool on);
    // The water flags for the view's height against the water surface (z grows downward).
    void UpdateWater (float waterZ);
    // The dead flag and tilt follow the visible status.
    void ShowDeath ();

    // The action queue (avcharaction.cpp): actions wait in m_actionQueue, are served
    // once per frame by the pump and, when they start at a trigger, wait in the sideline
    // queue until it fires.
    IAgentView::ActionChar * QueueAction (uint32_t code);
    void     PumpActions ();
    void     ProcessActions ();
    // Applies the effects that waited for the action, then frees it; the deferred
    // procedures now at the head of the global list run.
    void     FinishAction (IAgentView::ActionChar * action);
    void     SidelineAction (IAgentView::ActionChar * action, bool leaveGlobalOrder);
    void     ApplyActionEffects (IAgentView::ActionChar * action);
    // Marks the last damage ahead of the effect in this view's list for no reaction
    // animation when a death or a knockdown is ahead of it too; the damage marked.
    IAgentView::EffectChar * SuppressReactionAhead (IAgentView::EffectChar * effect);
    void     ServeDeath ();
    // The effects (avchareffect.cpp). An effect caused by another character's action
    // waits for it; the others apply as they come.
    // Sets the kind's m_animState bit (CharTriggerStateBit).
    IAgentView::CTrigger *   AddTrigger (uint32_t kind, float delay, uint32_t value, uint32_t word = 0);
    void     QueueEffect (uint32_t code, std::initializer_list<uint32_t> payload);
    void     ApplyEffect (IAgentView::EffectChar * effect);
    void     ApplyDamage (const IAgentView::EffectChar * effect);
    void     SubmitGroundGhost (const uint32_t payload[]);
    void     ApplyStatChange (const uint32_t payload[], bool dead);
    void     ApplyUnlinkedEffects ();
    void     FireTriggers ();
    void     FreeQueues ();
    // The visible status becomes status: models, rows, weapons and the announcement
    // follow what changed.
    void     ShowStatus (uint32_t status);
    void     ShowDying ();
    void     ShowResurrection ();
    void     HitFlashOff ();
    void     HitFlashOn ();
    // The damage number and what the bars take of a change (effects 2 and 11).
    void     ShowDamage (AgentId source, float amount, float change, uint32_t value, bool heal);
    void     ShowAttackResult (IAgentView::EffectChar * effect);
    void     ShowMarker (uint32_t marker);
    void     ClearMarker ();
    // Ghosts created once their file is loaded (with the view's focus and position).
    void     SubmitGhost (uint32_t fileId, uint32_t creation, uint32_t ghostFlags, AgentId lookAt = 0,
                 uint32_t sequence = 0, float duration = 0);
    // A positional one-shot sound of the character; a lip-sync voice (flag
    // SND_FLAG_LIP_SYNC) moves the mouth while it plays.
    void     PlaySound (const wchar_t path[], uint32_t flags);
    void     StartLipSync (HSound sound);
    void     StopLipSync ();
    void     UpdateLipSync ();
    // Removes the released links of a kind and key (the release trigger).
    void     RemoveReleased (uint32_t kind, uint32_t key);
    // Water: the wading ghost follows the character while it stands in water.
    void     StartWading ();
    void     StopWading ();
    uint32_t WadingSequence () const;
    // A ghost of an archive file on the character (a water effect follows it), with
    // CHAR_GHOST_* creation flags.
    CGhost * SpawnGhost (uint32_t fileId, uint32_t sequence, float duration, uint32_t ghostFlags,
                 uint32_t creation = 0);

    // The model and equipment (avcharmodel.cpp).
    void     BuildModel ();
    void     RebuildModel ();
    void     SetForm (uint32_t classId);
    void     ClearForm ();
    void     CreateDisplayModel (HModel * model, HComposite * composite);
    void     SetWeapons (uint32_t mainItem, uint32_t offhandItem);
    void     SetEquippedItem (unsigned slot, uint32_t item);
    void     ClearHand (unsigned hand);
    void     SetHandDisplay (unsigned slot, uint32_t item);
    void     RefreshWeaponModels ();
    void     RefreshSheath ();
    uint32_t GetSlotSoundFlags (unsigned slot);
    void     ApplyTeamColour ();
    void     SetGlow (uint32_t preset);
    void     SetCapeHidden (bool shown);
    // Attachments: kind, key (0: the model's own), archive file, scale, CHAR_ATTACH_*.
    void     AttachModel (uint32_t kind, uint32_t key, uint32_t fileId, float scale, uint32_t flags);
    // A model with living particles stops emitting and goes at a release trigger (kind
    // 21) when the last has died out, unless immediate. key CHAR_ATTACH_ANY: every key.
    void     DetachModel (uint32_t kind, uint32_t key, bool immediate = false);
    void     DetachAll (uint32_t exceptKind, bool immediate = true);
    bool     HasAttachment (uint32_t kind, uint32_t key) const;
    // Starts an animation row from the bank (PlayBankRow).
    void     PlayRow (int32_t row) { PlayBankRow(row); }
    void     PlayIdle ();
    void     ReleaseModelParts ();
    // A scale outside (0.05, 20) is logged and taken as 1.
    void     SetCheckedScale (float scale);

    // Animation (avcharplay.cpp).
    // Starts a sequence index (-1: none) lasting seconds (+infinity: its own length);
    // the model is told at the next draw. A speed above CHAR_ANIM_SPEED_MAX is logged
    // and taken as 1.
    void     StartSequence (uint32_t sequence, int32_t index, float seconds);
    // Starts a row with a resolved sequence (row <= 62 asserted): state bits, m_animation.
    void     PlayRow (int32_t row, uint32_t sequence, int32_t index, float seconds);
    // The row from the current bank in the weapon set's stance; false when the bank lacks it.
    bool     PlayBankRow (int32_t row);
    bool     PlayBankRowTimed (int32_t row, float seconds);
    // Whether the current bank resolves a row.
    bool     BankHasRow (int32_t row);
    int32_t  GetMoveRow () const;                   // CHAR_ANIM_NONE when standing
    int32_t  GetIdleRow ();
    int32_t  GetMoveOrIdleRow ();                   // 61 when dead
    void     PlayMoveOrIdle ();
    void     EnterAlert ();
    void     LeaveAlert (bool byTrigger);
    // Message 54: both must be non-zero and finite; else logged and dropped.
    void     SetAttackSpeed (float interval, float modifier);
    // Layered sequences of the model (its deformers), looping or played once.
    void     PlayDeformer (uint32_t sequence, bool loop);
    void     StopDeformer (uint32_t sequence);
    void     SetDeformerWeight (uint32_t sequence, float weight);
    // Actions 3, 21, 25, 5 and 6; each finishes its action.
    void     Attack (IAgentView::ActionChar * action);
    void     UseSkill (IAgentView::ActionChar * action);
    void     StartSkill (IAgentView::ActionChar * action);
    void     Emote (IAgentView::ActionChar * action);
    // An emote's prop and dance partner go once another row than the emote's plays.
    void     EndEmoteExtras ();
    void     ProfessionEmote (IAgentView::ActionChar * action);
    // Plans an attack row; answers the contact time T2 and, in *length, the planned
    // duration or the stretched length of a row played at once.
    float    PlanAttack (IAgentView::ActionChar * action, int32_t row, uint32_t sequence, int32_t index, bool offHand,
                 float duration, uint32_t trailClass, uint32_t projectileClass, float * length);
    // Run on the attacker's view; nothing without a view of the target.
    void     PlayHitReaction (AgentId target, uint32_t flags, uint32_t value);
    void     ShowImpact (AgentId target, uint32_t kind);
    void     Knockdown (float seconds);             // effect 19
    void     GetUp (float seconds);
    void     ScheduleFidget ();
    void     Fidget ();
    void     Footstep (unsigned foot);
    void     HoldWeaponPose ();                     // at construction
    // 0 played; -1 the model lacks the sequence; a priority above the scene's: the
    // row's, and nothing played.
    int32_t  PlayCinematic (uint32_t sequence, bool looping, uint32_t variant);
    void     EndCinematic ();
    void     AddWeaponStreak (uint32_t trailClass, float seconds);
    // Action 11 at its start point: the projectile leaves the launch point.
    void     LaunchProjectile (IAgentView::ActionChar * action);
    void     GetLaunchPoint (MathVec3 * out);
    void     OnTrigger (IAgentView::CTrigger * trigger) override;
    // The view's triggers: the first of a kind, and releasing the pending ones of a kind
    // that hold no waiting actions (all, or the first).
    IAgentView::CTrigger * FindTrigger (uint32_t kind) const;
    void     ReleaseTriggers (uint32_t kind);
    void     ReleaseTrigger (uint32_t kind);
    // Once per draw, before the model advances: the model takes the sequence last started.
    void     CommitSequence ();
    // Once per update: the movement row follows the motion while nothing outranks it.
    void     UpdateMovement ();
    // Once per update: the banks of models that have loaded since (AvAnimBankGet).
    void     TakeLoadedBanks ();
    uint32_t FootstepCount () const { return m_footsteps; }

    int32_t                 m_seqIndex = -1;
    uint32_t                m_seqId = 0;
    float                   m_seqDuration = 1;
    float                   m_attackInterval = 0;
    float                   m_attackModifier = 0;
    uint32_t                m_skillId = 0;
    uint32_t                m_attackStreak = 0;
    float                   m_nextActivation = 0;   // action 24; 0 none
    unsigned                m_footsteps = 0;
    CGhost *                m_dancer = nullptr;     // endless, finished by DismissDancer

private:
    AvAnimBank * CurrentBank () const;
    bool     FindBankRow (int32_t row, uint32_t * sequence, int32_t * index) const;
    bool     FindSkillSequence (uint32_t base, uint32_t * sequence, int32_t * index) const;
    bool     PlaySequenceRow (int32_t row, uint32_t sequence, uint32_t variant);
    void     FollowUp (int32_t row);
    void     FinishDying ();
    bool     HasAttackSpeed () const;
    void     SpawnSkillEffect (uint32_t effect);
    void     SpawnSkillEffects (uint32_t skill, float activation);
    void     SpawnWorldGhost (uint32_t fileId, const MathVec3 & point, uint32_t ghostFlags);
    void     StartDelayedRow (const IAgentView::CTrigger * trigger, bool attack);
    void     ClearTriggerBit (uint32_t kind);
    void     Contact (IAgentView::CTrigger * trigger);
    void     FinishWaiting (IAgentView::CTrigger * trigger, uint32_t point);
    void     SwingSound ();

public:
    // The dance partner ghost goes (emotes, and the view's end).
    void     DismissDancer ();

private:

public:

    uint32_t                m_classId;
    IAgentView::CCharData * m_data = nullptr;       // the shared record (none for agent 0)
    IAgentView::CCharData   m_dataVisible;
    float                   m_alphaNow = 1;         // opacity 0..1 (the base keeps its byte)
    float                   m_alphaRate = 0;        // a second
    float                   m_alphaTarget = 1;
    uint32_t                m_charFlags = 0;
    float                   m_barFraction = 1;      // the overhead bar's shown fraction
    unsigned                m_barBuilds = 0;        // times the bar was rebuilt
    bool                    m_barHighlighted = false;
    HGrDynaset              m_barGeometry = nullptr;    // none without a device
    GrModelHandle *         m_barModel = nullptr;
    GrModelHandle *         m_pointerModel = nullptr;
    float                   m_animSpeed = 0;        // 0 plays at 1
    HShadow                 m_shadow = nullptr;
    uint32_t                m_playerId;
    uint8_t                 m_allegiance;
    uint8_t                 m_statusDot = 0;
    HSound                  m_sound = nullptr;      // the last one-shot sound
    HSound                  m_lipSyncSound = nullptr;

    TList<IAgentView::ActionChar> m_actionQueue;            // by queueLink, oldest first
    TList<IAgentView::ActionChar> m_actionSidelineQueue;    // started, waiting for a trigger
    TList<IAgentView::EffectChar> m_effectList;             // by queueLink, oldest first
    TList<IAgentView::CTrigger>   m_triggerList;            // by ownerLink
    uint32_t                m_animState = 0;
    int32_t                 m_animation = CHAR_ANIM_NONE;
    unsigned                m_rowStarts = 0;        // rows started, for the restarts
    AvAnimBank *            m_animBank = nullptr;
    AvAnimBank *            m_animBankOverride = nullptr;
    uint32_t                m_formId = 0;
    HComposite              m_composite = nullptr;
    bool                    m_playerComposite = false;
    HComposite              m_formComposite = nullptr;
    std::vector<AvCharLink> m_links;
    uint8_t                 m_weaponSet = 0;
    uint8_t                 m_weaponSound = 0;
    uint8_t                 m_mainType = CHAR_ITEM_TYPE_NONE;
    uint8_t                 m_offhandType = CHAR_ITEM_TYPE_NONE;
    uint16_t                m_mainItem = 0;
    uint16_t                m_offhandItem = 0;

private:
    void StepFade (float seconds);
    void ApplyAlpha ();
    void UpdateBar ();
    void BuildBar ();
    void DrawBar (const MathVec3 & head, uint32_t highlights, TArray<GrModelHandle *> * drawList);
    void CloseShadow ();
    bool IsPartyMember () const;
    bool IsPlayer () const;
    void ChooseRowForWeapons ();
    void AttachMapMarker ();
    void DetachWeaponModels ();
};

// The overhead bar: four quads (the caps, the filled middle, the empty rest) of
// position and two texture coordinate pairs, across y -13.5..13.5 and z -1.5..1.5.
struct AvBarVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
const unsigned AV_BAR_VERTICES = 16;
void AvCharBarGeometry (float fraction, bool highlighted, AvBarVertex out[AV_BAR_VERTICES]);
// The bar's texture and the pointer, made when the module starts on a device.
void AvCharDrawStartup ();
void AvCharDrawShutdown ();
// The bar's model and dynaset of a view (none without the startup's material).
void AvCharBarCreate (HGrDynaset * geometry, GrModelHandle ** bar, GrModelHandle ** pointer);
float AvCharGetPointerPhase ();

// The sound flags of an equipment slot's item class flags (impacts, rustles, steps).
uint32_t    AvCharMapSoundFlags (uint32_t classFlags);
CCharView * AvFindCharView (AgentId agent);
// The null view: holds the actions and effects that belong to no agent (between
// AvCharStartup and AvCharShutdown).
CCharView * AvCharGetNullView ();

// Queues an action on the agent's view (agent 0: the null view) with its payload; null
// without a view. link: what later effects on other characters wait for.
IAgentView::ActionChar * AvCharQueueAction (AgentId agent, uint32_t code, std::initializer_list<uint32_t> payload,
    ECharLink link);
// Notification 19: the next attack or skill use is the off hand's.
void        AvCharSetOffHandNext ();
// Every live action of every view, oldest first (for tests).
unsigned    AvCharGetActionCount ();
// The action an effect queued now waits for, or null.
IAgentView::ActionChar * AvCharFindLinkTarget ();
void        AvCharDestroyActions ();
void        AvCharRunDeferred ();
// The model file of an effect id (its regional one in a regional territory); 0 none.
uint32_t    AvCharGetEffectModel (uint32_t effect);
// The models a skill shows (the effects it names) start loading.
void        AvCharPreloadSkill (uint32_t skill);
// The pending ghosts and their creation (once per frame, AvCharLoadPendingGhosts).
void        AvCharSubmitGhost (const AvPendingGhost & ghost);
unsigned    AvCharGetPendingGhostCount ();
void        AvCharDestroyPendingGhosts ();
