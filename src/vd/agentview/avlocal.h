// Inside the agent views: the base view (CAgentView), the view manager, the pooled
// records and the trigger clock, the utilities and sequences, the camera reference and
// the map context, and the operations of the modules the views call.
//
// Game thread only; nothing here locks.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/mathutil.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapoverlay.h"
#include "engine/model/model.h"
#include "engine/services/partition.h"
#include "engine/sound/snd.h"
#include "vd/agentview/agentview.h"

namespace IAgentView {
class CTrigger;
}

//===========================================================================
// View flags and manager modes
//===========================================================================
const uint32_t AV_FLAG_NO_GROUND      = 0x1;
const uint32_t AV_FLAG_ANIMATED       = 0x2;
const uint32_t AV_FLAG_KEEP_ALPHA     = 0x4;
const uint32_t AV_FLAG_NEAR_CURSOR    = 0x8;
const uint32_t AV_FLAG_HOVER          = 0x10;
const uint32_t AV_FLAG_NEAR_FOCUS     = 0x20;
const uint32_t AV_FLAG_TILT           = 0x40;
const uint32_t AV_FLAG_TARGET         = 0x80;
const uint32_t AV_FLAG_AUTO_TARGET    = 0x100;
const uint32_t AV_FLAG_NO_SELECT      = 0x200;
const uint32_t AV_FLAG_NAME           = 0x400;
const uint32_t AV_FLAG_NO_NEAR_NAME   = 0x800;
const uint32_t AV_FLAG_NEAR_NAME      = 0x1000;
const uint32_t AV_FLAG_TURN_POSITIVE  = 0x2000;
const uint32_t AV_FLAG_TURN_NEGATIVE  = 0x4000;
const uint32_t AV_FLAG_SUBCLASS_A     = 0x8000;     // item: shown; gadget: open
const uint32_t AV_FLAG_SUBCLASS_B     = 0x10000;    // item: being picked up
const uint32_t AV_FLAG_UNSELECTABLE   = 0x20000;
// Any of these shows the label undimmed.
const uint32_t AV_FLAGS_LABEL_SHOWN   = AV_FLAG_NEAR_CURSOR | AV_FLAG_HOVER | AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET |
                                        AV_FLAG_NAME;

const uint32_t AV_MODE_CINEMATIC      = 0x1;
const uint32_t AV_MODE_OTHER_FOCUS    = 0x4;

// Distances (world units) and the layer of the views' radius and height.
const float    AV_FADE_START          = 4750;
const float    AV_FADE_END            = 5000;
const float    AV_NEAR_FOCUS          = 1500;
const unsigned AV_BODY_LAYER          = 1;
const unsigned AV_LAYERS              = 3;
// The body of a view without a model: the model layer's placeholder cylinder.
const float    AV_PLACEHOLDER_RADIUS  = 36;
const float    AV_PLACEHOLDER_HEIGHT  = 72;
// Label styles.
const int32_t  AV_LABEL_STYLE_HOVER   = -4;
const int32_t  AV_LABEL_STYLE_TARGET  = -5;
const int32_t  AV_LABEL_STYLE_PLAIN   = -6;

//===========================================================================
// The base view
//===========================================================================
struct AvRingStyle {
    uint32_t color;
    uint32_t art;
};
// A null text means no label.
struct AvLabel {
    const AvCodedText * text;
    uint32_t            full;
    uint32_t            color;
    uint32_t            dimColor;
    uint32_t            value;
};
struct AvLabelExtra {
    const AvCodedText * text;
    uint32_t            word1;
    uint32_t            color;
    uint32_t            word3;
    uint32_t            value;
};

// The base of every view. The manager creates, updates, draws and removes views only
// through these operations; the virtual ones are in their slot order.
class CAgentView {
public:
    // With agent 0 the view follows nothing (a view made without an agent).
    CAgentView (AgentId agent, uint32_t typeWord);
    CAgentView (const CAgentView &) = delete;
    CAgentView & operator= (const CAgentView &) = delete;

    virtual void GetRingStyle (uint32_t ringKind, AvRingStyle * style);
    virtual void GetLabel (AvLabel * label, AvLabelExtra * extra);
    virtual ~CAgentView ();
    virtual void Update (float seconds);
    virtual void FlushActions ();
    // True when the ray meets the body before *distance, which it lowers to the hit.
    virtual bool HitTest (const MathVec3 & origin, const MathVec3 & direction, float * distance);
    // Appends the handles of what the view draws; true when it appended any.
    virtual bool Draw (bool culled, float seconds, TArray<GrModelHandle *> * drawList) = 0;
    // Whether the mask admits the view; *score 0 or 1 ranks it.
    virtual bool Match (uint32_t mask, float * score);
    virtual void OnTrigger (IAgentView::CTrigger * trigger);

    // Flags, with the label messages the change makes.
    void SetFlag (uint32_t mask, bool on);
    void RefreshLabel (uint32_t oldFlags, uint32_t newFlags, bool force);
    bool IsLabelShown () const;
    // The highlights the selection module switches.
    void SetHoverHighlight (bool on);
    void SetTargetHighlight (bool on);
    void SetAutoTargetMark (bool on);
    void ShowRing (uint32_t ringKind);
    void CloseRing ();

    // The model (the view keeps its own handle), scale and opacity.
    void SetModel (HModel model);
    void ReleaseModel ();
    void SetScale (float scale, bool apply);
    void SetMaxAlpha (uint8_t alpha) { m_maxAlpha = alpha; }
    void SetKeepAlpha (bool on);
    void SetTilt (bool on);
    void UpdateFade ();

    float GetGroundZ (const MapPoint & point, MathVec3 * normal);
    void  GetBodyPoint (uint32_t attachKey, MathVec3 * out);
    void  GetVelocity (MathVec3 * out);
    bool  HitCylinder (const MathVec3 & origin, const MathVec3 & direction, float maxDistance, float slack) const;
    bool  HitModel (GrModelHandle * model, const MathVec3 & origin, const MathVec3 & direction, float * distance) const;

    // Floating texts over the agent (only while selection is enabled, the view is
    // within the fade distance of the eye and its maximum alpha is above 1).
    void PostText (uint32_t kind, const AvCodedText * text, const uint32_t & color, uint32_t size, uint32_t flag);
    void PostDamage (uint32_t value, AgentId source, uint32_t flag);
    void PostSkillDamage (uint32_t skill, uint32_t value, AgentId source, uint32_t flag);
    void PostNotice (const AvCodedText * text, uint32_t color, uint32_t a, uint32_t b);

    float Radius () const { return m_extents[AV_BODY_LAYER][0]; }
    // Until a model gives the extents: every layer the placeholder's.
    void  SetPlaceholderBody () {
        for (float (& extent)[2] : m_extents) {
            extent[0] = AV_PLACEHOLDER_RADIUS * m_scale;
            extent[1] = AV_PLACEHOLDER_HEIGHT * m_scale;
        }
    }
    float Height () const { return m_extents[AV_BODY_LAYER][1]; }

    // The turn toward the agent's facing; true when the view turned.
    bool UpdateFacing (float seconds);
    void UpdateOrientation (const MathVec3 & normal);
    void PlaceModel ();

    // Read and written by the manager and the subclasses.
    PartitionLink     m_partition;          // tags; m_words: the two visibility stamps
    TLink<CAgentView> m_typeLink;
    TLink<CAgentView> m_selectLink;
    AgentId           m_agent;
    float             m_groundZ = 0;
    float             m_extents[AV_LAYERS][2] = {};     // radius, height (scaled)
    float             m_facingAngle = 0;
    MathVec2          m_direction = { 1, 0 };
    uint32_t          m_flags = 0;
    uint32_t          m_plane = 0;
    HModel            m_model = nullptr;
    MathVec3          m_normal = { 0, 0, -1 };
    uint8_t           m_alpha = 255;
    uint8_t           m_maxAlpha = 255;
    MapPoint          m_queryPoint;         // of the last altitude query (plane 0xFFFFFFFF: none yet)
    MathVec3          m_position = {};
    uint16_t          m_drawCount = 0;
    uint16_t          m_drawStart = 0;
    float             m_scale = 1;
    HMapOverlay       m_ring = nullptr;
    uint32_t          m_typeWord;
    MathVec3          m_velocity = {};
    MathVec3          m_forward = { 1, 0, 0 };
    MathVec3          m_up = { 0, 0, -1 };
    bool              m_grounded = false;   // the position's z has come from a ground query
};

//===========================================================================
// The view manager
//===========================================================================
// The partition's tile (8 map tiles) and its visibility level.
const uint32_t AV_PARTITION_MAP_TILES = 8;
const uint32_t AV_PARTITION_VIS_LEVEL = 2;

void         ManagerCreate ();
void         ManagerDestroy ();
bool         ManagerIsCreated ();
// Null for an id at or past the table's count.
CAgentView * ManagerFindAgent (AgentId agent);
CAgentView * ManagerFindChar (AgentId agent);
CAgentView * ManagerFindGadget (AgentId agent);
CAgentView * ManagerFindItem (AgentId agent);
unsigned     ManagerGetAgentCount ();              // the table's count
AgentId      ManagerGetFocusAgent ();
uint32_t     ManagerGetFocusMarker ();
const MathVec3 * ManagerGetFocusPoint ();
void         ManagerSetFocusPoint (const MathVec3 & point);
void         ManagerAddView (CAgentView * view);
// Removes and deletes the view.
void         ManagerRemoveView (CAgentView * view);
void         ManagerReleaseModelLater (HModel model);
void         ManagerFlushReleases ();
// Whether one of the view's stamps is the partition's (seen this frame).
bool         ManagerIsVisible (const CAgentView * view);

void         ManagerUpdate (float seconds);
unsigned     ManagerCollectDrawables (float seconds, TArray<GrModelHandle *> * out);
CAgentView * ManagerPick (uint32_t mask, const MathVec2 & screenPoint);
void         ManagerEnumAgents (uint32_t mask, TArray<AgentId> * out);
#if defined(VD_TEST_BUILD)
void         ManagerEnumAllAgents (TArray<AgentId> * out);
#endif
void         ManagerEnumAgentsInRect (const float rect[4], uint32_t mask, TArray<AgentId> * out);

void         ManagerSetFocusAgent (AgentId agent);
// False (logged, nothing changed) for a marker the character client does not know.
bool         ManagerSetFocusMarker (uint32_t marker);
void         ManagerSetNameMask (uint32_t mask);
void         ManagerSetNearNameMask (uint32_t mask);
void         ManagerApplyNameMasks (CAgentView * view);
void         ManagerDisableSelection ();
void         ManagerEnableSelection ();
int32_t      ManagerGetSelectionCount ();
void         ManagerSetMode (uint32_t bits);
void         ManagerClearMode (uint32_t bits);
uint32_t     ManagerTestMode (uint32_t bits);
bool         ManagerIsObserving ();
void         ManagerAddAlert ();
void         ManagerRemoveAlert ();
bool         ManagerIsAlert ();
void         ManagerSetSkillTextStyle (uint32_t value);
uint32_t     ManagerGetSkillTextStyle ();

// The keyboard target cycle; each returns the chosen view or null.
CAgentView * SelectCycleNearest (uint32_t mask);
CAgentView * SelectCycleNext (uint32_t mask);
CAgentView * SelectCyclePrevious (uint32_t mask);
CAgentView * SelectCycleSideways (uint32_t mask, bool right);
void         SelectCycleReset ();
void         SelectCycleForget (CAgentView * view);
CAgentView * SelectCycleGetCurrent ();

//===========================================================================
// Pooled records and the trigger clock
//===========================================================================
namespace IAgentView {

struct EffectChar;

// A queued character action as far as the pools make it; the character view owns the
// meaning of its code.
struct ActionChar {
    TLink<ActionChar> queueLink;
    TLink<ActionChar> sequenceLink;
    TLink<ActionChar> triggerLink;
    TLink<ActionChar> globalLink;           // every view's queued actions, by age
    TList<EffectChar> effects;
    uint32_t          code = 0;
    AgentId           agent = 0;            // whose queue holds it (0: the null view or none)
    uint32_t          payload[6] = {};      // by code (an action changing a ghost's sequence: its id first)
    double            queuedAt = 0;         // on the trigger clock
    AvProc            proc = nullptr;       // a deferred procedure's

    ActionChar ();
};

struct EffectChar {
    TLink<EffectChar> queueLink;
    TLink<EffectChar> effectLink;
    uint32_t          code = 0;
    AgentId           agent = 0;            // whose list holds it (0: the null view)
    ActionChar *      action = nullptr;     // the action it waits for
    uint32_t          payload[6] = {};      // by code
};

typedef void (* TriggerProc) (CTrigger * trigger);

// A timed trigger: queued by its fire time on the trigger clock, it fires into the view
// of its agent, or into its procedure when the agent is 0.
class CTrigger : public TPriority {
public:
    CTrigger ();
    bool Precedes (const TPriority * other) const override;

    float             fireTime = 0;
    TLink<CTrigger>   ownerLink;
    AgentId           agent = 0;
    uint32_t          fired = 0;
    uint32_t          kind = 0;
    TriggerProc       proc = nullptr;
    uint32_t          value = 0;
    uint32_t          word = 0;             // a second value (the packed delayed rows)
    void *            owner = nullptr;
    TList<ActionChar> actions;
};

} // namespace IAgentView

IAgentView::ActionChar * ActionCharCreate ();
void                     ActionCharDestroy (IAgentView::ActionChar * action);
IAgentView::EffectChar * EffectCharCreate ();
void                     EffectCharDestroy (IAgentView::EffectChar * effect);
void                     AvActionPoolsDestroy ();

IAgentView::CTrigger * TriggerCreate (uint32_t kind, float delay, uint32_t value, void * owner, AgentId agent);
IAgentView::CTrigger * TriggerCreateProc (uint32_t kind, float delay, uint32_t value, void * owner,
    IAgentView::TriggerProc proc);
void   TriggerUpdate (float seconds);
void   TriggerFire (IAgentView::CTrigger * trigger);
void   TriggerRelease (IAgentView::CTrigger * trigger);
void   TriggerResetClock ();
// The steps of AvCreate and AvDestroy as they run, for tests (null: none).
typedef void (* AvStepTrace) (const char step[]);
void   AvSetStepTrace (AvStepTrace trace);
void   TriggerDestroyAll ();
double TriggerGetClock ();
unsigned TriggerGetQueued ();

//===========================================================================
// Utilities and sequences
//===========================================================================
const unsigned SEQ_FALLBACKS      = 2;
const uint32_t SEQ_NONE           = 0xFFFFFFFF;
const unsigned SEQ_FALLBACK_ROWS  = 57;
const unsigned SEQ_VARIANT_SUFFIXES = 9;      // "bhwsutpd" and the empty suffix

bool     AvGetAttachPoint (HModel model, uint32_t key, MathVec3 * out);
bool     AvGetAttachPoints (HModel model, uint32_t key, unsigned count, MathVec3 out[]);
void     AvUtilDestroy ();
void     AvWrapAngle (float * angle);
// The body test: a ray against the cylinder of a radius about a centre between two z
// values (top above bottom: the smaller z). *distance lowered on a hit.
bool     AvRayCylinder (const MathVec2 & centre, float radius, float topZ, float bottomZ, const MathVec3 & origin,
    const MathVec3 & direction, float * distance);
uint32_t AvSeqFallback (uint32_t sequence, unsigned attempt);
int32_t  AvSeqPickVariant (HModel model, uint32_t sequence, uint32_t variant);
float    AvSeqDuration (HModel model, int32_t index);
float    AvSeqEventTime (HModel model, int32_t index, uint32_t event);
// The derived id of a sequence and a suffix character (0 for the empty suffix).
uint32_t AvSeqDerivedId (uint32_t sequence, wchar_t suffix);
// The {derived id, group code} pairs, handed to the model layer before the program's
// entry (AvSeqRegisterVariants, once).
const uint32_t (* AvSeqGetVariants (unsigned * count))[2];
void     AvSeqRegisterVariants ();
void     AvLog (int severity, const char format[], ...);
void     AvLogAgent (int severity, const wchar_t name[], const char format[], ...);

// Every UI message of the views goes out here (FrameBroadcastMsg); a test may watch
// them (null: none).
typedef void (* AvUiTrace) (uint32_t msgId, const void * data);
void AvPost (uint32_t msgId, void * data);
void AvSetUiTrace (AvUiTrace trace);

//===========================================================================
// Camera reference and map context
//===========================================================================
const MathVec3 & AvGetCameraEye ();
const MathVec3 & AvGetCameraTarget ();
const MathVec3 & AvGetCameraDir ();
const MathVec2 & AvGetCameraPlanarDir ();
float            AvGetCameraDistance (const MathVec3 & point);
void             AvMapCreate ();
void             AvMapDestroy ();
uint32_t         AvMapGetKind ();                  // MISSION_CLI_MAP_*; 2 while the views are stopped
uint32_t         AvMapGetType ();
uint32_t         AvMapGetFlags ();

//===========================================================================
// Selection and targets (avselect.cpp)
//===========================================================================
const uint32_t SELECT_ART              = 3;        // ring arts: 0 dashed and turning, 1 pulsing, 2 plain
const uint32_t SELECT_MATCH_FACING     = 0x1F808;  // living hostile characters
const uint32_t SELECT_MATCH_NEAREST    = 0x301FE80;

void        AvSelectCreate ();
void        AvSelectDestroy ();
void        AvSelectUpdate (float seconds);
// The one place targets change. Each non-zero id must have a view.
void        AvSelectSetTargets (AgentId manual, AgentId automatic);
void        AvSelectSetManual (AgentId agent);
void        AvSelectSetHover (AgentId agent);
void        AvSelectSuspend (bool suspend);
void        AvSelectOnViewCreated (AgentId agent);
void        AvSelectOnViewRemoved (AgentId agent, bool keepAsRestore);
void        AvSelectRefreshAgent (AgentId agent);
HMapOverlay AvSelectCreateArt (float radius, uint32_t art);
// For tests: the manual target a view of the agent gets back, the frames until the next
// automatic choice and the bias toward the current one, and the cursor's ghost.
AgentId     AvSelectGetRestoreAgent ();
uint32_t    AvSelectGetCountdown ();
float       AvSelectGetStickyTime ();
struct CGhost * AvSelectGetTargetCursor ();

//===========================================================================
// Ghosts (avghost.cpp): free-standing effect models that belong to no view
//===========================================================================
const uint32_t GHOST_FLAG_CENTER_ON_BODY = 0x1;
const uint32_t GHOST_FLAG_NO_PRELOAD     = 0x2;
const uint32_t GHOST_FLAG_MODEL_KIND     = 0x4;
const uint32_t GHOST_FLAG_WATER_EFFECT   = 0x8;
const uint32_t GHOST_FLAG_FINISHING      = 0x10;
const uint32_t GHOST_FLAG_BEAM           = 0x20;
const uint32_t GHOST_FLAG_DIRTY          = 0x40;
const uint32_t GHOST_FLAG_FOLLOW_AGENT   = 0x80;
const uint32_t GHOST_FLAG_FACE_AGENT     = 0x100;

// The trigger kinds of ghosts and the action that waits for a sequence change.
const uint32_t TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11;
const uint32_t TRIGGER_TYPE_GHOST_DESTROY_START = 12;
const uint32_t TRIGGER_TYPE_SEQUENCE_CHANGE     = 17;
const uint32_t ACTION_GHOST_CHANGE_SEQUENCE     = 28;

struct CGhost;
typedef void (* GhostEndProc) (CGhost * ghost);

struct CGhost {
    AgentId                        agent = 0;
    uint32_t                       attachKey = 0;
    GhostEndProc                   endProc = nullptr;
    MathVec2                       direction = { 1, 0 };
    uint32_t                       flags = 0;
    HModel                         model = nullptr;
    AgentId                        target = 0;
    MathVec3                       position = {};
    TList<IAgentView::CTrigger>    triggers;
    TLink<CGhost>                  link;

    CGhost ();
};

// Null when the file is not loaded yet, unless GHOST_FLAG_NO_PRELOAD. A duration of 0
// lasts the sequence, +infinity until finished or destroyed.
CGhost * GhostCreateFromFile (const wchar_t file[], uint32_t sequence, float duration, const MathVec3 & point,
    uint32_t flags);
// The model handle is duplicated.
CGhost * GhostCreateFromModel (HModel model, uint32_t sequence, float duration, const MathVec3 & point,
    uint32_t flags);
CGhost * GhostCreateOnAgent (HModel model, uint32_t sequence, float duration, AgentId agent, uint32_t flags);
// The record waits one draw before it is used again.
void     GhostDestroy (CGhost * ghost);
void     GhostFinish (CGhost * ghost, float delay);
void     GhostFollowAgent (CGhost * ghost, AgentId agent);
void     GhostSetBeam (CGhost * ghost, AgentId target);
void     GhostSetFaceAgent (CGhost * ghost, AgentId target);
void     GhostSetDirection (CGhost * ghost, const MathVec2 & direction);
void     GhostPlaySequence (CGhost * ghost, uint32_t sequence);
void     GhostSetScale (CGhost * ghost, float scale);
void     GhostSetTeamColor (CGhost * ghost, uint32_t teamColor);
void     GhostSetEndProcedure (CGhost * ghost, GhostEndProc proc);
CGhost * GhostFindWaterEffect (AgentId agent);
// The procedure of ghost triggers (kinds 11, 12 and 17), whose owner is the ghost.
void     GhostTriggerProc (IAgentView::CTrigger * trigger);
// True when the list grew.
bool     GhostAnimateAll (float seconds, TArray<GrModelHandle *> * out);
void     GhostDestroyAll ();
// For tests: the records in each list.
void     GhostGetCounts (unsigned * active, unsigned * dead, unsigned * free);

//===========================================================================
// Streaks (avstreak.cpp): fading ribbons behind two attachment points of a model
//===========================================================================
struct StreakHandle;
typedef StreakHandle * HStreak;

const uint32_t STREAK_CLASSES       = 12;       // class 0: no streak
const uint32_t AV_STREAK_NO_HANDLE  = 0x1;      // the module alone owns the streak
const uint32_t STREAK_ATTACH_KEY    = 0x5D820664;
const unsigned STREAK_SEGMENT_VERTICES = 6;
const float    STREAK_DURATION_MAX  = 60;       // seconds, exclusive

// Null for a null model, a duration <= 0, fewer than two streak points, a second point
// that is not finite, or AV_STREAK_NO_HANDLE. The class below STREAK_CLASSES and the
// duration below 60 s are the caller's to keep (asserted). Close a handle with HandleClose.
HStreak  AvStreakCreate (uint32_t streakClass, HModel model, float duration, uint32_t flags);
// Updates every streak, frees the finished ones, appends the others' models; true when
// any was appended.
bool     AvStreaksAnimate (float seconds, TArray<GrModelHandle *> * out);
void     AvStreaksDestroy ();
// For tests and the bench: the live streaks, and one's state.
struct AvStreakState {
    float    age;
    uint32_t created;                   // segments so far
    uint32_t allocated;                 // segments with vertices
    int32_t  lastSegment;
    MathVec3 boundsMin, boundsMax;
};
unsigned AvStreakGetCount ();
bool     AvStreakGetState (unsigned index, AvStreakState * out);
// The streak's vertices as the dynaset holds them (position, colour, u, v), the newest
// frame's; null when the index is past the list.
struct AvStreakVertex {
    MathVec3 position;
    uint32_t color;
    float    u, v;
};
const AvStreakVertex * AvStreakGetVertices (unsigned index, unsigned * count);
// The interpolating spline through three points at t (0: the middle one, 1: the last).
void     AvStreakSpline (MathVec3 * out, const MathVec3 & a, const MathVec3 & b, const MathVec3 & c, float t);

//===========================================================================
// Projectiles (avprojectile.cpp): missiles on ballistic arcs, launched and forgotten
//===========================================================================
struct AvProjectile;
const uint32_t AV_PROJECTILE_REVERSED = 0x1;    // the model faces backwards along its flight

// z(t) = start.z + velocityZ t + gravity t^2 (z down).
struct AvProjectileArc {
    float velocityX, velocityY, velocityZ;
    float gravity;
};
// Null when nothing flies: a flight time that is not positive, a model file not loaded
// yet, a point that is not finite, ends nearer than 12 or farther than 5000 apart, or no
// arc over the terrain between them.
AvProjectile * AvProjectileCreate (const wchar_t file[], const MathVec3 & start, const MathVec3 & end,
    float flightTime, uint32_t flags);
void     AvProjectileSetStreak (AvProjectile * projectile, uint32_t streakClass);
void     AvProjectilesAnimate (float seconds, TArray<GrModelHandle *> * out);
void     AvProjectilesDestroy ();
// The arc from start to end (distinct) over the terrain's polyline under it (at least
// the two ends; rewritten in place); false when no arc within the limits clears it.
bool     AvProjectileSolveArc (const MathVec3 & start, const MathVec3 & end, float flightTime,
    TArray<MathVec3> * terrain, AvProjectileArc * out);
// For tests: the flying projectiles.
struct AvProjectileState {
    HModel          model;
    MathVec3        start, end;
    AvProjectileArc arc;
    float           flightTime, elapsed;
    uint32_t        streakClass;
};
unsigned AvProjectileGetActiveCount ();
bool     AvProjectileGetState (unsigned index, AvProjectileState * out);

//===========================================================================
// Mannequins (avmannequin.cpp) and map flags (avflag.cpp)
//===========================================================================
const uint32_t AV_FLAGS = 8;

// Poses the figures within 5000 of the eye (frozen) and appends their models.
void     MannequinsDraw (const MathVec3 & eye, TArray<GrModelHandle *> * out);
void     MannequinsDestroy ();
// For tests: a figure's model (null while undressed), place and facing; false when the
// number has no record.
bool     AvMannequinGetModel (uint32_t index, HModel * model, MathVec3 * position, MathVec2 * direction);
void     FlagsDestroy ();
CGhost * AvFlagGetGhost (uint32_t flag);

//===========================================================================
// Shadows (avshadow.cpp)
//===========================================================================
struct ShadowHandle;
typedef ShadowHandle * HShadow;

const float SHADOW_FADE_START = 1000;

void     AvShadowsCreate ();
void     AvShadowsDestroy ();
void     AvShadowsUpdate (float seconds);
void     AvShadowsUpdateFocus (AgentId focus);
uint32_t AvShadowGetQuality ();
void     AvShadowSetQuality (uint32_t quality);
// The far limit of shadows: 2500 when the shadow preference is 4, else 1500.
float    AvShadowGetDistanceMax ();
HShadow  AvShadowCreate (HModel model, const MathVec3 & position, uint32_t priority);
void     AvShadowUpdate (HShadow shadow, HModel model, const MathVec3 & position, uint32_t plane, float seconds,
    float rate, float distance, uint32_t * visible);
void     AvShadowSetFade (HShadow shadow, float seconds);
// A projected shadow animates its model as it renders, so the model's own draw that
// frame takes no further step; a blob does not.
bool     AvShadowAnimatesModel (HShadow shadow);
// For tests: a shadow's state and the pool's textures.
struct AvShadowState {
    int32_t     group, index, pendingGroup;     // -1: a blob, none
    float       fade, fadeRate;
    float       width, height;                  // of the projection
    uint32_t    inTransition;
    uint32_t    color;                          // the overlay's, ARGB
    bool        listed;                         // may get a pooled texture
    HMapOverlay overlay;
};
void     AvShadowGetState (HShadow shadow, AvShadowState * out);
unsigned AvShadowGetPoolSize ();

//===========================================================================
// Footprints and the explored-map grid (avfootprint.cpp)
//===========================================================================
void     AvFootprintsCreate ();
void     AvFootprintsDestroy ();
// footCode 0..3: 1 and 3 mirror the print (the other foot).
void     AvFootprintAdd (const MapPoint & point, const MathVec3 & foot, const MathVec2 & facing, float size,
    uint32_t footCode);
void     AvFootprintsCollect (TArray<GrModelHandle *> * out);
void     AvExploreMark (float x, float y);
// A print's rectangle (half extents 3.5 and 7 times the size along side and forward) laid
// on the ground: pieces on one terrain triangle each, one unit above it; uv: the atlas
// cell's u at -side and +side, v at the heel and the toe. The vertices (an empty array)
// get the pieces one after the other, pieces (optional) their vertex counts.
struct AvPrintVertex {
    MathVec3 position;
    float    u, v;
};
void     AvFootprintProject (const MathVec3 & foot, const MathVec3 & forward, const MathVec3 & side, float size,
    const float uv[4], TArray<AvPrintVertex> * vertices, TArray<uint32_t> * pieces);
// For tests: the material, the tiles and the lit material's data.
struct AvPrintTileState {
    uint32_t         vertexCount;           // of the ring
    uint32_t         writePos, freed;
    unsigned         prints;
    unsigned         printIndices, printVertices;
    float            zLow, zHigh;
    const uint16_t * indices;
    unsigned         indexCount;
    GrModelHandle *  model;
};
bool     AvFootprintsLit ();
unsigned AvFootprintGetTileCount ();
bool     AvFootprintGetTile (int32_t x, int32_t y, AvPrintTileState * out);
// The tile as a print there would make it (tile numbers: floor of x, y / 3072).
void     AvFootprintTouchTile (int32_t x, int32_t y);
const uint32_t * AvFootprintGetBlob (unsigned * words);

//===========================================================================
// Agent sounds (avsound.cpp): positional effect sounds, fire and forget. focus: the
// sound is the focus character's (priority).
//===========================================================================
const unsigned AV_SOUND_MODEL_EVENTS  = 6;      // 0 projectile impact, 2..4 pain by damage, 5 swing
const unsigned AV_SOUND_EFFECTS       = 1;

void     AvSoundsCreate ();
void     AvSoundsDestroy ();
// One of the model's files for a sound key, chosen at random; null when it has none.
// Valid until the model goes.
const wchar_t * AvSoundPickModelSound (HModel model, uint32_t key);
// False when nothing played (no model, no sound for the event).
bool     AvSoundPlayModelEvent (HModel model, uint32_t event, const MathVec3 & at, bool focus);
// groundRow: the ground kind / 4 (not 0); walker 0 steps as walker kind 2.
void     AvSoundPlayStep (HModel model, uint32_t foot, uint32_t walker, uint32_t groundRow, const MathVec3 & at,
    bool focus);
uint32_t AvSoundGetStepKey (uint32_t groundRow, uint32_t walker, uint32_t foot);    // 0 outside the table
void     AvSoundPlayArmourStep (uint32_t set, uint32_t equipment, const MathVec3 & at, bool focus);
// materials: the struck-material bits (not 0); range: the sound's reach, 0 the default.
void     AvSoundPlayHit (HModel attacker, uint32_t weaponKind, uint32_t materials, const MathVec3 & at, float range,
    bool critical, bool fatal, bool focus);
void     AvSoundPlayWhoosh (float flightSeconds, const MathVec3 & from, const MathVec3 & to, bool focus);
void     AvSoundPlaySpecialHit (uint32_t a, uint32_t bits, uint32_t c, const MathVec3 & at, bool focus);
void     AvSoundPlayFile (const wchar_t name[], const MathVec3 & at, bool focus);
void     AvSoundPlayEffect (uint32_t effect, const MathVec3 & at, bool focus);
// The weapon sound kind of a weapon's damage type (an item's modifier 587).
uint32_t AvSoundKindOfItemType (uint32_t type);
// For tests: every play as it goes out (null: none).
struct AvSoundPlayed {
    const wchar_t * path;
    uint32_t        flags;
    MathVec3        position;
    float           range;              // 0: the default
    unsigned        valueCount;
    SndScriptValue  values[SND_SCRIPT_START_VALUES];
};
typedef void (* AvSoundTrace) (const AvSoundPlayed & played);
void     AvSoundSetTrace (AvSoundTrace trace);

//===========================================================================
// The views' modules that the manager and one another call: combat music, animation
// banks, the character views and their data, the gadget and item views
//===========================================================================
// Combat music (avmusic.cpp): a party character exchanged blows with an outsider
// (OnCombatAction); the music scripts' callback; the last evaluation, for tests.
void     AvMusicCreate ();
void     AvMusicDestroy ();
void     AvMusicUpdate (float seconds);
void     AvMusicPlayCue (uint32_t cue);
void     AvMusicOnCombatAction ();
void     AvMusicOnScriptCallback ();
float    AvMusicGetIntensity ();
bool     AvMusicIsCombat ();
void     AvAnimBanksDestroy ();

// Animation banks (avcharanim.cpp): one per model file (names compared without case),
// the model's sorted sequence ids with their positions, its attachment keys, and a cache
// resolving a character animation row in one of the AV_ANIM_STANCES stances. The caller
// holds a reference until AvAnimBankRelease (null ignored); a bank only the cache holds
// goes at a sweep once idle for AV_ANIM_BANK_IDLE_MS. A model not loaded yet has no bank
// (null): ask again once it is.
const unsigned AV_ANIM_STANCES         = 12;
const uint32_t AV_ANIM_BANK_SWEEP_MS   = 15000;
const uint32_t AV_ANIM_BANK_IDLE_MS    = 60000;
// A model with more sequences gives a bank of its first ones (logged).
const uint32_t AV_ANIM_BANK_SEQUENCES_MAX = 65535;
struct AvAnimBank;
AvAnimBank * AvAnimBankGet (HModel model, bool collectIdles);
void         AvAnimBankRelease (AvAnimBank * bank);
bool         AnimBankHasAttachKey (const AvAnimBank * bank, uint32_t key);
bool         AnimBankHasSequenceId (const AvAnimBank * bank, uint32_t sequence);
// Resolves a row (< 63) in a stance (< 12): the sequence id and its model position (a
// random one among equal ids). Not found: false, id SEQ_NONE, position 0.
bool         AnimBankFindSequence (AvAnimBank * bank, uint32_t stance, uint32_t animation, uint32_t * sequence,
    uint32_t * position);
// A base number in the stance, its second and third stances, then stance 0.
bool         AnimBankFindStanceSequence (const AvAnimBank * bank, uint32_t stance, uint32_t base, uint32_t * position);
// One of the model's idle sequences at random (collected at creation), SEQ_NONE when none.
uint32_t     AnimBankPickIdle (const AvAnimBank * bank);
// The m_animState bits starting row next over row current (63: none) sets and clears.
void         AnimStateBits (uint32_t current, uint32_t next, uint32_t * set, uint32_t * clear);
// The sequence id of a base number and a stance letter.
uint32_t     AnimStanceSequenceId (uint32_t base, char letter);
unsigned     AvAnimBankCount ();                    // banks alive, for tests

// Character views and character data.
void     AvCharStartup ();
void     AvCharShutdown ();
void     AvCharLoadPendingGhosts ();
bool     AvCharIsCongested ();
void     AvCharFlushGlobal ();
void     AvCharAdvancePointer (float seconds);
void     AvCharDefer (AvProc proc);
// A drop waits for its source character's death (the dead's drop shows at once); the
// death, or the character's view going, starts the drops that wait for it.
void     AvCharAddDrop (CAgentView * character, AgentId item);
void     AvCharStartDrops (AgentId character);

// Character data: a record per agent id, whether or not the agent has a view, created
// with the initial values on first use and kept until AvCharShutdown. Ids at or above
// AGENT_MAX_ID have no record: reads answer as for an agent never seen, writes are
// logged and dropped.
namespace IAgentView {

struct CCharStat {
    float    serverRate = 0;                // change a second of the server fraction
    float    localRate = 0;                 // change a second of the local fraction
    float    serverFraction = 1;
    float    localFraction = 1;             // after local changes (damage, healing)
    uint32_t maximum = 0;                   // in points; 0 unknown
};

struct CCharData {
    uint16_t  guild = 0;
    uint8_t   primary = 0;                  // professions: 0 none, 1..10
    uint8_t   secondary = 0;
    uint8_t   level = AV_LEVEL_UNKNOWN;
    uint8_t   teamColor = 0;                // 0 none, 1..7
    uint8_t   weaponPose = 0;               // 0..5; 0 none
    CCharStat stats[AV_CHAR_STATS];         // AV_CHAR_STAT_ENERGY, AV_CHAR_STAT_HEALTH
    uint32_t  status = 0;                   // AV_CHAR_STATUS_*
};

} // namespace IAgentView

// The clamped change of a fraction a by b: above 1 stops at 1, below min(0, a) stops
// at 0 when a > 0 and stays at a otherwise. *made (optional): the change made.
float    AvCharClampedChange (float a, float b, float * made);
// The stat's local fraction changed from min(server, local) by an amount; the change made.
float    AvCharStatChange (IAgentView::CCharStat * stat, float amount);
// A new maximum: the points follow it, never above it (0 restores full fractions).
void     AvCharStatRescale (IAgentView::CCharStat * stat, uint32_t maximum);
float    AvCharStatShown (const IAgentView::CCharStat & stat);
// Sets the status; a new death zeroes both stats' local fractions and rates. The old
// status.
uint32_t AvCharStatusApply (IAgentView::CCharData * data, uint32_t status);

void     AvCharStatAdvance (IAgentView::CCharStat * stat, float seconds);
// The record (null past the agent ids, logged); Find creates none.
IAgentView::CCharData * AvCharDataGet (AgentId agent);
IAgentView::CCharData * AvCharDataFind (AgentId agent);
void     AvCharDataDestroyAll ();
void     AvCharDataAdvanceAll (float seconds);
uint32_t AvCharDataGetStat (AgentId agent, uint32_t stat, AvStatRecord * out);
uint32_t AvCharDataGetLevel (AgentId agent);
uint32_t AvCharDataGetProfession (AgentId agent, uint32_t which);
uint32_t AvCharDataGetStatus (AgentId agent);
bool     AvCharDataIsKnown (AgentId agent);
void     AvCharDataReset (AgentId agent);
// The character view's part in the manager's focus and cinematics.
void     AvCharSetFocus (CAgentView * character, bool focus);
void     AvCharEndCinematic (CAgentView * character);
uint32_t AvCharGetPlayer (const CAgentView * character);
uint32_t AvCharGetClass (const CAgentView * character);
uint32_t AvCharGetAllegiance (const CAgentView * character);
CAgentView * AvCharCreateView (AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t player);

// The characters' null view finishes its arrival of the projectile (its effects apply).
void     AvCharFinishGlobalArrival (uint32_t projectile);

// Gadget and item views.
// The ring of a gadget or an item: green, brighter when bright.
void         AvGadgetRingStyle (uint32_t bright, AvRingStyle * style);
CAgentView * AvGadgetCreateView (AgentId agent, uint32_t gadgetId);
uint32_t     AvGadgetGetId (const CAgentView * gadget);
void         AvGadgetAddDrop (CAgentView * gadget, AgentId item);
void         AvGadgetShutdown ();
CAgentView * AvItemCreateView (AgentId agent, uint32_t itemId);
uint32_t     AvItemGetId (const CAgentView * item);
void         AvItemBeginPickUp (CAgentView * item, AgentId character);
void         ItemViewRemoveUnlessPickingUp (CAgentView * item);
// The character's pick-up trigger fired: the items it was picking up go.
void         ItemViewFinishPickUps (AgentId character);
void         ItemViewExpectSpawn (AgentId item);
// The announced item shows, with its spawn animation when asked (no view: nothing).
void         ItemViewStartSpawn (AgentId item, bool animate);
// The item is no longer awaited: it shows at once (a hidden view shows now).
void         ItemViewForgetSpawn (AgentId item);
AgentId      AvItemGetOwner (const CAgentView * item);
void         ItemViewRefreshNearName (CAgentView * item);
void         ItemViewDestroyModule ();
