// Selection and targets: the agent under the cursor (hover), the target the player
// picked (manual) and the one the client picks by itself every second frame
// (automatic), the highlights of their views and the one message that tells the
// interface; targets kept across views that go and come back and across periods with
// selection disabled; the selection rings and the click-to-move cursor.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "vd/agentview/avlocal.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"

namespace {

// Holds which agents have the manual, automatic and hover roles and moves the highlights when a
// role changes. AvSelectUpdate picks the automatic target by the facing rule, then the nearest
// rule; manual picks, removals and restores join it in AvSelectSetTargets, which compares old and
// new roles, updates the views and then posts one message. A manual target takes precedence over
// the automatic one as the current target. Role changes are ignored while selection is disabled,
// so suspending must come before it is switched off and resuming after it is on again.
const uint32_t FILE_SELECT         = 9089;
const uint32_t FILE_SELECT_DASHED  = 9091;
const uint32_t FILE_TARGET_CURSOR  = 9097;
const uint32_t UPDATE_FRAMES       = 2;
const float    STICKY_SECONDS      = 0.2f;
// The advantage of the current choice fades in a straight line: a factor of 1.1 right after a
// change, 1.05 when 0.1 seconds are left, 1 at the end.
const float    STICKY_GAIN         = 0.1f;
const float    FACING_REACH        = 1250;
const float    FACING_NEAR         = 168;
const float    FACING_FAR          = 12499.997f;
const float    NEAREST_REACH       = 200;
const uint32_t ALLEGIANCE_HOSTILE  = 3;
const unsigned CLASS_FLAGS_WORD    = 4;
const uint32_t CLASS_UNSELECTABLE  = 0x10000;
const unsigned CANDIDATES_GROWTH   = 64;

// Ring arts: layers, their flags and the parameters that differ from the overlay's.
const uint32_t ART_FLAGS_DASHED    = MAP_OVERLAY_LAYER_BLEND_ARG | MAP_OVERLAY_LAYER_ROTATE;
const uint32_t ART_FLAGS_PULSE     = MAP_OVERLAY_LAYER_BLEND_ARG | MAP_OVERLAY_LAYER_SCALE_PULSE;
const uint32_t ART_FLAGS_PLAIN     = MAP_OVERLAY_LAYER_BLEND_ARG;
const unsigned PARAM_SCALE_AMPLITUDE = 3;
const unsigned PARAM_ROTATION      = 6;
const float    ART_ROTATION        = 0.7853982f;
const float    ART_PULSE           = 0.25f;

AgentId    s_autoAgentId;
AgentId    s_manualAgentId;
// A manual target whose view was removed, kept until that view returns or another manual target is
// set.
AgentId    s_restoreAgentId;
AgentId    s_hoverAgentId;
uint32_t   s_autoTargetFacing;
uint32_t   s_autoTargetNearest;
uint32_t   s_updateCountdown;
float      s_stickyTime;
CGhost *   s_targetCursor;
HGrTexture s_texSelect;
HGrTexture s_texSelectDashed;
// Roles saved by AvSelectSuspend for the matching resume, apart from s_restoreAgentId, which
// serves a single view that went away.
AgentId    s_suspendedManual;
AgentId    s_suspendedHover;

HGrTexture LoadTexture (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, GR_TEXTURE_SINGLE_LEVEL);
}

void CheckViewed (AgentId agent) {
    ASSERT(!(agent && !ManagerFindAgent(agent)) && "!(agentId && !ManagerFindAgent(agentId))");
}

// A character whose class the player may never select.
bool IsUnselectable (const CAgentView * view) {
    // The class lookup applies to characters, so the type is tested first; other kinds of view
    // pass as selectable.
    if (view->m_typeWord != AV_TYPE_CHAR)
        return false;
    return (CharCliClassGetData(AvCharGetClass(view))->words[CLASS_FLAGS_WORD] & CLASS_UNSELECTABLE) != 0;
}

// Whether a remembered target may come back: not in an outpost, only to a view that is
// not an unselectable character.
bool MayRestore (AgentId agent) {
    if (!agent || AvMapGetKind() == MISSION_CLI_MAP_OUTPOST)
        return false;
    // Finding the view here also meets the assertion in the setters, which the callers rely on.
    const CAgentView * view = ManagerFindAgent(agent);
    return view && !IsUnselectable(view);
}

// The agent must still have a view, since the lookup is used unchecked. Zero stands for no target
// and is skipped.
void SetTargetHighlight (AgentId agent, bool on) {
    if (agent)
        ManagerFindAgent(agent)->SetTargetHighlight(on);
}

// The agent that carries the automatic-target mark beside a manual target: the
// automatic target when it differs, unless the manual target is hostile itself.
AgentId MarkedOf (AgentId manual, AgentId automatic) {
    if (!manual || !automatic || manual == automatic || AvGetCharAllegiance(manual) == ALLEGIANCE_HOSTILE)
        return 0;
    return automatic;
}

// Unlike AvSelectSetHover this accepts a view that is already gone. It does nothing while
// selection is disabled, so the hover must be dropped before the switch.
void DropHover () {
    if (AvIsSelectionEnabled() && s_hoverAgentId) {
        if (CAgentView * view = ManagerFindAgent(s_hoverAgentId))
            view->SetHoverHighlight(false);
        s_hoverAgentId = 0;
    }
}

// The facing rule: the living hostile character best placed before the camera around
// the focus point, the current choice favoured for a moment after it was made.
AgentId ChooseFacing () {
    TArray<AgentId> candidates(CANDIDATES_GROWTH);
    ManagerEnumAgents(SELECT_MATCH_FACING, &candidates);
    const MathVec3 & from = *ManagerGetFocusPoint();
    const MathVec2 & look = AvGetCameraPlanarDir();
    // Compared as a ratio in both directions below, so the current choice has the same advantage
    // whether it is listed before or after a rival.
    const float k = s_stickyTime > 0 ? 1 + STICKY_GAIN * (s_stickyTime / STICKY_SECONDS) : 1;
    AgentId best = 0;
    float bestScore = 0;
    for (unsigned i = 0; i < candidates.Count(); ++i) {
        const CAgentView * view = ManagerFindAgent(candidates[i]);
        const float dx = view->m_position.x - from.x, dy = view->m_position.y - from.y;
        const float d2 = dx * dx + dy * dy;
        // Distance 0 has no direction and would divide by zero below.
        if (d2 > FACING_REACH * FACING_REACH || d2 == 0)
            continue;
        const float d = sqrtf(d2);
        // Falls from 1 at the focus point to 0 at 168 units, so it lifts agents close by even when
        // they are beside or behind the camera's direction.
        const float nearScore = MathMaxFloat(0, (FACING_NEAR - d) / FACING_NEAR);
        const float farScore = MathMaxFloat(0, (FACING_FAR - d) / FACING_FAR);
        // The look vector has unit length, so this is the cosine of the angle to the agent. The
        // weight below is 0 from 60 degrees outward, 0.125 at a cosine of 0.75 and 1 straight
        // ahead.
        const float c = (dx * look.x + dy * look.y) / d;
        const float f = c > 0.5f ? (2 * c - 1) * (2 * c - 1) * (2 * c - 1) : 0;
        const float rest = 1 - nearScore;
        // Blends from the near score to the far score as the agent gets closer to the line of
        // sight. Straight ahead at 1250 units it gives 0.9 / 1.2 = 0.75; at 84 units to the side,
        // (0.15 + 0.5) / 1.2, about 0.54. Beyond 168 units and outside the 60 degrees it is 0,
        // which cannot win.
        const float score = (0.2f * (1 - rest * rest) + nearScore + (farScore - nearScore) * f) / 1.2f;
        float threshold = bestScore;
        // With a factor of 1.1 and a current choice scoring 0.70, a rival at 0.75 does not
        // displace it: listed later it must beat 0.77, and listed first it loses because 0.70
        // beats 0.75 / 1.1, about 0.68.
        if (candidates[i] == s_autoAgentId)
            threshold /= k;
        else if (best && best == s_autoAgentId)
            threshold *= k;
        if (score > threshold) {
            best = candidates[i];
            bestScore = score;
        }
    }
    // A winner has beaten a threshold of at least 0, so its score is positive; zero for both means
    // that no one qualified.
    ASSERT((!best && !bestScore) || (best && bestScore));
    return best;
}

// The nearest rule: the nearest neutral character, gadget or free item within reach.
AgentId ChooseNearest () {
    TArray<AgentId> candidates(CANDIDATES_GROWTH);
    ManagerEnumAgents(SELECT_MATCH_NEAREST, &candidates);
    const MathVec3 & from = *ManagerGetFocusPoint();
    AgentId best = 0;
    float bestD2 = 0;
    for (unsigned i = 0; i < candidates.Count(); ++i) {
        const MathVec3 & p = ManagerFindAgent(candidates[i])->m_position;
        const float dx = p.x - from.x, dy = p.y - from.y, dz = p.z - from.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Height counts here, unlike in the facing rule, and a distance of 0 is allowed. That is
        // why the first hit is told by best and not by bestD2. Equal distances keep the earlier
        // candidate.
        if (d2 <= NEAREST_REACH * NEAREST_REACH && (!best || d2 < bestD2)) {
            best = candidates[i];
            bestD2 = d2;
        }
    }
    return best;
}

void UpdateAutoTarget () {
    AgentId best = 0;
    if (AvIsSelectionEnabled()) {
        if (s_autoTargetFacing)
            best = ChooseFacing();
        // The nearest rule is a fallback: it runs when the facing rule is off or finds no one.
        if (!best && s_autoTargetNearest)
            best = ChooseNearest();
    }
    if (best != s_autoAgentId) {
        // Restarted on a change of choice alone; renewing it while the choice stays would keep the
        // advantage from fading.
        s_stickyTime = STICKY_SECONDS;
        AvSelectSetTargets(s_manualAgentId, best);
    }
}

void OnCursorEnd (CGhost * ghost) {
    ASSERT(ghost == s_targetCursor && "ghost == s_targetCursor");
    // The ghost has ended by itself: forgetting it keeps the next AvShowTargetCursor from
    // destroying it again.
    s_targetCursor = nullptr;
}

} // namespace

//===========================================================================
// Life
//===========================================================================
void AvSelectCreate () {
    s_autoAgentId = s_manualAgentId = s_restoreAgentId = s_hoverAgentId = 0;
    // Both rules start switched off, so no automatic target is chosen until one of the setters
    // turns a rule on.
    s_autoTargetFacing = s_autoTargetNearest = 0;
    s_updateCountdown = 0;
    s_stickyTime = 0;
    s_targetCursor = nullptr;
    s_suspendedManual = s_suspendedHover = 0;
    // Without a graphics device (the game-state clients' headless tests) there is
    // nothing to draw rings with.
    if (GrDeviceExists()) {
        s_texSelect = LoadTexture(FILE_SELECT);
        s_texSelectDashed = LoadTexture(FILE_SELECT_DASHED);
    }
}

void AvSelectDestroy () {
    GrTextureDestroy(s_texSelect);
    GrTextureDestroy(s_texSelectDashed);
    s_texSelect = s_texSelectDashed = nullptr;
    // The ghosts go with the views: the cursor is only forgotten. The views that still
    // hold a role go after this, so they lose it without the rings being made again.
    s_targetCursor = nullptr;
    s_autoAgentId = s_manualAgentId = s_restoreAgentId = s_hoverAgentId = 0;
    s_suspendedManual = s_suspendedHover = 0;
}

void AvSelectUpdate (float seconds) {
    s_stickyTime = seconds < s_stickyTime ? s_stickyTime - seconds : 0;
    // A countdown of 0 runs the choice at once, so the first update after AvSelectCreate chooses.
    // It is then set to 2: the next call lowers it to 1 and skips, the one after reaches 0 and
    // chooses again.
    if (s_updateCountdown == 0 || --s_updateCountdown == 0) {
        UpdateAutoTarget();
        s_updateCountdown = UPDATE_FRAMES;
    }
}

//===========================================================================
// Targets and hover
//===========================================================================
void AvSelectSetTargets (AgentId manual, AgentId automatic) {
    ASSERT(!(manual && !ManagerFindAgent(manual)) && "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERT(!(automatic && !ManagerFindAgent(automatic)) && "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    // A new manual target replaces the one waiting to come back. Passing 0 leaves the remembered
    // one alone, so clearing a target does not lose it.
    if (manual)
        s_restoreAgentId = 0;
    if (!AvIsSelectionEnabled())
        return;
    const uint32_t autoChanged = automatic != s_autoAgentId;
    const uint32_t manualChanged = manual != s_manualAgentId;
    if (!autoChanged && !manualChanged)
        return;

    // Both old values are worked out from the stored roles, so the roles must not be written until
    // the highlights and marks have moved. Example: automatic A with no manual target, then a
    // neutral B picked by hand: the highlight goes from A to B, and A gets the automatic mark
    // instead.
    const AgentId oldCurrent = s_manualAgentId ? s_manualAgentId : s_autoAgentId;
    const AgentId newCurrent = manual ? manual : automatic;
    if (oldCurrent != newCurrent) {
        SetTargetHighlight(oldCurrent, false);
        SetTargetHighlight(newCurrent, true);
    }
    const AgentId oldMarked = MarkedOf(s_manualAgentId, s_autoAgentId);
    const AgentId newMarked = MarkedOf(manual, automatic);
    if (oldMarked != newMarked) {
        if (oldMarked)
            ManagerFindAgent(oldMarked)->SetAutoTargetMark(false);
        if (newMarked)
            ManagerFindAgent(newMarked)->SetAutoTargetMark(true);
    }
    // Stored before the message is posted, so a receiver that asks AvGetTarget gets the new
    // target.
    s_autoAgentId = automatic;
    s_manualAgentId = manual;
    AvUiTargets record = { newCurrent, oldCurrent != newCurrent, automatic, autoChanged, manual, manualChanged };
    AvPost(AV_UI_MSG_TARGETS, &record);
}

void AvSelectSetManual (AgentId agent) {
    AvSelectSetTargets(agent, s_autoAgentId);
}

void AvSelectSetHover (AgentId agent) {
    CheckViewed(agent);
    if (!AvIsSelectionEnabled() || agent == s_hoverAgentId)
        return;
    // The old hover view must still exist here; AvSelectOnViewRemoved drops the role when a view
    // goes.
    if (s_hoverAgentId)
        ManagerFindAgent(s_hoverAgentId)->SetHoverHighlight(false);
    if (agent)
        ManagerFindAgent(agent)->SetHoverHighlight(true);
    s_hoverAgentId = agent;
}

void AvSetAutoTargetFacing (bool on) {
    if ((s_autoTargetFacing != 0) == on)
        return;
    s_autoTargetFacing = on;
    // Chooses at once instead of waiting for the countdown. The choice needs the manager for its
    // candidates and focus point; without it just the setting is kept.
    if (ManagerIsCreated())
        UpdateAutoTarget();
}

void AvSetAutoTargetNearest (bool on) {
    if ((s_autoTargetNearest != 0) == on)
        return;
    s_autoTargetNearest = on;
    if (ManagerIsCreated())
        UpdateAutoTarget();
}

AgentId AvGetTarget () {
    return s_manualAgentId ? s_manualAgentId : s_autoAgentId;
}

AgentId AvGetAutoTarget () {
    return s_autoAgentId;
}

AgentId AvGetHoverAgent () {
    return s_hoverAgentId;
}

AgentId AvGetManualTarget () {
    return s_manualAgentId;
}

//===========================================================================
// Views that come and go, selection switched off and on
//===========================================================================
void AvSelectSuspend (bool suspend) {
    if (suspend) {
        // Saved first, because the two calls below clear the roles. They also take the highlights
        // off and tell the interface that the targets are gone.
        s_suspendedManual = s_manualAgentId;
        s_suspendedHover = s_hoverAgentId;
        AvSelectSetTargets(0, 0);
        DropHover();
        return;
    }
    // The automatic target is not saved: it restarts at 0 and a later update chooses it afresh.
    if (MayRestore(s_suspendedManual))
        AvSelectSetTargets(s_suspendedManual, 0);
    if (MayRestore(s_suspendedHover))
        AvSelectSetHover(s_suspendedHover);
    // Forgotten even when they could not be restored, so a later resume does not bring back stale
    // agents.
    s_suspendedManual = s_suspendedHover = 0;
}

void AvSelectOnViewCreated (AgentId agent) {
    ASSERT(agent);
    // When the agent may not come back yet, it stays remembered for the next time its view is
    // created. A successful restore clears it inside AvSelectSetTargets.
    if (agent == s_restoreAgentId && MayRestore(agent))
        AvSelectSetTargets(agent, s_autoAgentId);
}

// Must run while the view can still be found, since taking off its highlight or mark looks it up.
// One agent can hold both target roles, and a single call clears them together, so one message
// goes out.
void AvSelectOnViewRemoved (AgentId agent, bool keepAsRestore) {
    const bool wasManual = agent == s_manualAgentId;
    if (wasManual || agent == s_autoAgentId) {
        AvSelectSetTargets(wasManual ? 0 : s_manualAgentId, agent == s_autoAgentId ? 0 : s_autoAgentId);
        if (wasManual && keepAsRestore)
            s_restoreAgentId = agent;
    }
    if (agent == s_hoverAgentId)
        DropHover();
}

void AvSelectRefreshAgent (AgentId agent) {
    if (!agent)
        return;
    // Giving the same targets again would stop at the unchanged test, so each role is dropped and
    // given back, with a message for each step.
    if (agent == s_autoAgentId) {
        AvSelectSetTargets(s_manualAgentId, 0);
        AvSelectSetTargets(s_manualAgentId, agent);
    }
    if (agent == s_manualAgentId) {
        AvSelectSetTargets(0, s_autoAgentId);
        // Uses the argument, because s_manualAgentId is already 0 after the call above.
        AvSelectSetTargets(agent, s_autoAgentId);
    }
    if (agent == s_hoverAgentId) {
        // The hover must be 0 first, or AvSelectSetHover would see the same agent and return.
        DropHover();
        AvSelectSetHover(agent);
    }
}

//===========================================================================
// Rings and the target cursor
//===========================================================================
HMapOverlay AvSelectCreateArt (float radius, uint32_t art) {
    ASSERT(art < SELECT_ART && "art < SELECT_ART");
    // Callers must expect null: without a device no textures were loaded, and an overlay needs a
    // map to lie on.
    if (!GrDeviceExists() || !MapIsCreated())
        return nullptr;
    switch (art) {
        case 0: {
            ASSERT(s_texSelectDashed && "s_texSelectDashed");
            HMapOverlay overlay = MapOverlayCreateEx(radius, 1, &s_texSelectDashed, &ART_FLAGS_DASHED);
            // The parameter goes to layer 0, the one layer of this art.
            const MapOverlayParam param = { 0, PARAM_ROTATION, ART_ROTATION };
            MapOverlaySetParams(overlay, 1, &param);
            return overlay;
        }
        case 1: {
            ASSERT(s_texSelect && "s_texSelect");
            // Two layers share one texture and both pulse, but the amplitude is set for layer 0
            // alone, so layer 1 keeps the overlay's own and the two move differently.
            const HGrTexture textures[] = { s_texSelect, s_texSelect };
            const uint32_t flags[] = { ART_FLAGS_PULSE, ART_FLAGS_PULSE };
            HMapOverlay overlay = MapOverlayCreateEx(radius, 2, textures, flags);
            const MapOverlayParam param = { 0, PARAM_SCALE_AMPLITUDE, ART_PULSE };
            MapOverlaySetParams(overlay, 1, &param);
            return overlay;
        }
        default:
            ASSERT(s_texSelect && "s_texSelect");
            return MapOverlayCreateEx(radius, 1, &s_texSelect, &ART_FLAGS_PLAIN);
    }
}

void AvShowTargetCursor (const MapPoint & point) {
    // One cursor exists at a time. The old one goes even when selection is disabled and no new one
    // follows.
    if (s_targetCursor) {
        GhostDestroy(s_targetCursor);
        s_targetCursor = nullptr;
    }
    if (!AvIsSelectionEnabled())
        return;
    MathVec3 at;
    // The click gives a planar point and a plane; the height comes from the map, or is 0 without
    // one.
    AvGroundPoint(&at, { point.x, point.y }, point.plane);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_TARGET_CURSOR, path);
    s_targetCursor = GhostCreateFromFile(path, 0, 0, at, GHOST_FLAG_NO_PRELOAD);
    ASSERT(s_targetCursor && "s_targetCursor");
    // Lets the cursor end on its own without leaving s_targetCursor pointing at it.
    GhostSetEndProcedure(s_targetCursor, OnCursorEnd);
}

//===========================================================================
// For tests
//===========================================================================
AgentId AvSelectGetRestoreAgent () {
    return s_restoreAgentId;
}

uint32_t AvSelectGetCountdown () {
    return s_updateCountdown;
}

float AvSelectGetStickyTime () {
    return s_stickyTime;
}

CGhost * AvSelectGetTargetCursor () {
    return s_targetCursor;
}
