// Ghosts: effect models in the world that belong to no view (a spell at a point, an
// effect following an agent or one of its attachment points, a beam between two
// agents, a splash on the water, the click-to-move cursor, a map flag). A ghost plays
// one sequence for its duration, then finishes: its emitters stop, it waits for their
// particles to die out and is destroyed. Records are recycled: a destroyed one waits in
// the dead list until the next draw, which may still hold its model's geometry.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/map/map.h"
#include "vd/agentview/avlocal.h"
#include "vd/const/constcolor.h"

using namespace IAgentView;

namespace {

const uint32_t CREATE_FLAGS      = MODEL_CREATE_NO_IMPOSTOR;
const uint32_t CREATE_FLAGS_KIND = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_PRIORITY_SOUNDS;
const uint32_t GHOST_LAYER       = 2;
const uint32_t PLAY_CUT          = 0x2;
const uint32_t PLAY_CUT_ONCE     = 0x6;
const float    WATER_LIFT        = 0.5f;

class CGhostList : public TList<CGhost> {
public:
    CGhostList () { SetLinkOffset(&CGhost::link); }
};

struct WaterEffect {
    AgentId  agent;
    CGhost * ghost;
};

// A live ghost is on s_active. GhostDestroy moves it to s_dead, the next GhostAnimateAll moves it
// on to s_free, and Construct takes records from s_free alone. A pointer to a ghost destroyed
// since the last draw therefore still reaches a record with a null model, not a reused one.
CGhostList          s_active;
CGhostList          s_dead;
CGhostList          s_free;
// One entry for each call of GhostFollowAgent on a water ghost, so a ghost may be listed twice.
// The pointers are not owned, and an entry must go before its ghost's record can be recycled.
TArray<WaterEffect> s_waterEffects;

// Removes every entry of the ghost, not just the first. The order of the array carries no meaning,
// so the last entry fills the gap.
void RemoveWaterEffect (const CGhost * ghost) {
    for (unsigned i = 0; i < s_waterEffects.Count();) {
        if (s_waterEffects[i].ghost == ghost) {
            // The index stays where it is because the entry moved in has not been tested yet. With
            // entries A, B, C and A removed at index 0, C lands at 0 and is looked at next.
            s_waterEffects[i] = s_waterEffects.Last();
            s_waterEffects.Pop();
        }
        else {
            ++i;
        }
    }
}

// The teardown of a ghost's own things: its model, and its triggers with the actions
// that wait in them.
void Teardown (CGhost * ghost) {
    if (ghost->model)
        HandleClose((HHandle)ghost->model);
    // The null model is the mark of a destroyed ghost: GhostTriggerProc tests it after the end
    // procedure, and GhostDestroy asserts that it is not yet set.
    ghost->model = nullptr;
    // The loops take the head again each time, so they rely on the destroy and release calls to
    // unlink what they are given. Pending triggers have to go here, since they carry the ghost as
    // their owner and would otherwise fire on a dead or recycled record.
    while (CTrigger * trigger = ghost->triggers.Head()) {
        while (ActionChar * action = trigger->actions.Head())
            ActionCharDestroy(action);
        TriggerRelease(trigger);
    }
}

TArray<uint32_t>    s_sequenceIds;          // scratch, empty between calls

bool HasSequences (HModel model) {
    ModelGetSequenceIds(model, &s_sequenceIds);
    const bool any = s_sequenceIds.Count() != 0;
    s_sequenceIds.SetCount(0);
    return any;
}

// The trigger goes into the ghost's own list as well, which is how Teardown finds those that have
// not fired yet.
void LinkTrigger (CGhost * ghost, uint32_t kind, float delay) {
    ghost->triggers.LinkTail(TriggerCreateProc(kind, delay, 0, ghost, GhostTriggerProc));
}

// Takes the model handle.
CGhost * Construct (HModel model, uint32_t sequence, float duration, const MathVec3 & point, uint32_t flags) {
    // Both flags decide the height of the ghost, one from the agent's body and one from the water
    // surface, so a ghost may carry only one of them.
    ASSERT(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT));
    CGhost * ghost = s_free.Head();
    if (ghost)
        ghost->link.Unlink();
    else
        ghost = new CGhost;
    // A recycled record still holds the values of its last use, so each field is set again here.
    // The trigger list needs no reset because Teardown emptied it.
    ghost->agent = ghost->attachKey = ghost->target = 0;
    ghost->endProc = nullptr;
    ghost->direction = { 1, 0 };
    ghost->flags = flags;
    ghost->model = model;
    ghost->position = point;

    uint32_t count = 0, first = 0;
    ModelFindSequences(model, sequence, &count, &first);
    // A model that lacks the wanted sequence falls back to its sequence at index 0, provided it
    // has any sequence at all.
    if (!count)
        first = 0;
    // A model file without sequences (or not loaded) has nothing to play: a ghost of
    // its sequence's length ends at once.
    const bool playable = count || HasSequences(model);
    uint32_t play = PLAY_CUT;
    // A duration of zero asks for the length of the sequence itself. If nothing is playable, info
    // keeps its zeros and the destroy trigger below gets a delay of 0.
    if (duration == 0) {
        ModelSequenceInfo info = {};
        if (playable)
            ModelGetSequenceInfo(model, first, &info);
        duration = info.duration;
        play = PLAY_CUT_ONCE;
    }
    if (playable)
        ModelPlaySequenceIndex(model, first, play);
    // An infinite ghost gets no destroy trigger and lives until GhostFinish, GhostDestroy or
    // GhostDestroyAll ends it.
    if (duration != INFINITY)
        LinkTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, duration);
    s_active.LinkTail(ghost);
    return ghost;
}

// Height grows towards smaller z, so half the height is subtracted: a view at z 100 with a height
// of 80 has its middle at z 60.
MathVec3 BodyMiddle (const CAgentView * view) {
    return { view->m_position.x, view->m_position.y, view->m_position.z - view->Height() * 0.5f };
}

// Moves the ghost to its agent, trying the most exact place first: beam ends, then the attachment
// point, then the body's middle or the agent's position. If the agent has no view any more, the
// ghost stays where it last was.
void Follow (CGhost * ghost) {
    ASSERT(ghost->flags & GHOST_FLAG_FOLLOW_AGENT && "m_flags & GHOST_FLAG_FOLLOW_AGENT");
    CAgentView * view = ManagerFindAgent(ghost->agent);
    if (!view)
        return;
    ghost->flags |= GHOST_FLAG_DIRTY;
    bool placed = false;
    // Body points and attachment points are used only when the agent's view carries the animated
    // flag. Without it the plain position below serves.
    if (ghost->attachKey && (view->m_flags & AV_FLAG_ANIMATED)) {
        CAgentView * target = (ghost->flags & GHOST_FLAG_BEAM) ? ManagerFindAgent(ghost->target) : nullptr;
        // A beam whose target is missing or not animated falls through to the attachment point of
        // its source agent.
        if (target && (target->m_flags & AV_FLAG_ANIMATED)) {
            CAgentView * source = view;
            ASSERT(source && "source");
            ASSERT((source->m_flags & AV_FLAG_ANIMATED) && "source->IsAnimated()");
            MathVec3 ends[2];
            source->GetBodyPoint(ghost->attachKey, &ends[0]);
            target->GetBodyPoint(ghost->attachKey, &ends[1]);
            for (unsigned i = 0; i < 2; ++i) {
                // The two ends go to the model as parameters 1 and 2, source first. ModelSetParam
                // takes raw words, so the bits of the floats are copied and not converted to
                // integers.
                const float param[4] = { ends[i].x, ends[i].y, ends[i].z, 0 };
                uint32_t words[4];
                memcpy(words, param, sizeof(words));
                ModelSetParam(ghost->model, 1 + i, words);
            }
            ghost->position = source->m_position;
            placed = true;
        }
        else if (view->m_model && AvGetAttachPoint(view->m_model, ghost->attachKey, &ghost->position)) {
            placed = true;
        }
    }
    // This also replaces whatever a failed attachment lookup may have left in the position.
    if (!placed)
        ghost->position = (ghost->flags & GHOST_FLAG_CENTER_ON_BODY) ? BodyMiddle(view) : view->m_position;
    // Runs last so that the water's height wins over the agent's. Subtracting the lift puts the
    // effect slightly above the surface, as z falls with height.
    if ((ghost->flags & GHOST_FLAG_WATER_EFFECT) && MapIsCreated())
        ghost->position.z = MapGetWaterHeight() - WATER_LIFT;
}

// Position comes before direction, because a ghost that faces an agent measures the direction from
// its own updated position. The model is moved only when something has set the dirty flag.
void Animate (CGhost * ghost, float seconds, TArray<HGrModel> * out) {
    if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
        Follow(ghost);
    if (ghost->flags & GHOST_FLAG_FACE_AGENT) {
        if (const CAgentView * target = ManagerFindAgent(ghost->target)) {
            MathVec2 d = { target->m_position.x - ghost->position.x, target->m_position.y - ghost->position.y };
            const float length = sqrtf(d.x * d.x + d.y * d.y);
            // Normalises the offset: (3, 4) has length 5 and gives (0.6, 0.8). Two agents at the
            // same spot give zero, which the fallback below turns into (1, 0).
            ghost->direction = length > 0 ? MathVec2{ d.x / length, d.y / length } : MathVec2{ 0, 0 };
            ghost->flags |= GHOST_FLAG_DIRTY;
        }
    }
    else if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT) {
        if (const CAgentView * view = ManagerFindAgent(ghost->agent)) {
            ghost->direction = view->m_direction;
            ghost->flags |= GHOST_FLAG_DIRTY;
        }
    }
    if (ghost->direction.x == 0 && ghost->direction.y == 0)
        ghost->direction = { 1, 0 };
    if (ghost->flags & GHOST_FLAG_DIRTY)
        ModelSetPositionForward(ghost->model, ghost->position, { ghost->direction.x, ghost->direction.y, 0 });
    // Finishing hides the meshes: only the particles still alive are drawn.
    ModelAnimate(ghost->model, seconds, out, ghost->flags & GHOST_FLAG_FINISHING);
    // Cleared only after the model has been placed, so a change made between two frames is picked
    // up by the next one.
    ghost->flags &= ~GHOST_FLAG_DIRTY;
}

// Unlike GhostDestroy this deletes the records at once. For dead and free ghosts Teardown finds
// nothing left to do, so one function serves all three lists.
void FreeList (CGhostList * list) {
    while (CGhost * ghost = list->Head()) {
        Teardown(ghost);
        ghost->link.Unlink();
        delete ghost;
    }
}

} // namespace

CGhost::CGhost () {
    triggers.SetLinkOffset(&CTrigger::ownerLink);
}

// Runs the two-step end of a ghost: the start trigger stops the emitters and, if particles remain,
// links a final trigger for the time they need. The final trigger then destroys the ghost.
void GhostTriggerProc (CTrigger * trigger) {
    CGhost * ghost = (CGhost *)trigger->owner;
    switch (trigger->kind) {
        case TRIGGER_TYPE_GHOST_DESTROY_START: {
            // Called before the emitters stop, while the model still exists. The procedure may
            // destroy the ghost itself, which is why the model is tested again before it is used.
            if (ghost->endProc)
                ghost->endProc(ghost);
            trigger->ownerLink.Unlink();
            if (!ghost->model)
                break;                          // the end procedure destroyed it
            const float remaining = ModelStopEmitting(ghost->model, true);
            // If the model reports 1.5 left, the ghost stays active that much longer with its
            // meshes hidden. With nothing left it is destroyed at once.
            if (remaining != 0) {
                LinkTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, remaining);
                ghost->flags |= GHOST_FLAG_FINISHING;
            }
            else {
                GhostDestroy(ghost);
            }
            break;
        }
        case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
            trigger->ownerLink.Unlink();
            GhostDestroy(ghost);
            break;
        case TRIGGER_TYPE_SEQUENCE_CHANGE:
            // Each waiting action starts its sequence in turn, so the last one decides what goes
            // on playing.
            while (ActionChar * action = trigger->actions.Head()) {
                ASSERT(action->code == ACTION_GHOST_CHANGE_SEQUENCE && "ptr->code == ACTION_GHOST_CHANGE_SEQUENCE");
                ModelPlaySequence(ghost->model, action->payload[0], 0);
                ActionCharDestroy(action);
            }
            trigger->ownerLink.Unlink();
            break;
        default:
            ASSERT(!"TRIGGER_TYPE_GHOST_DESTROY_FINAL || TRIGGER_TYPE_GHOST_DESTROY_START || "
                    "TRIGGER_TYPE_SEQUENCE_CHANGE");
    }
}

//===========================================================================
// Creation and end
//===========================================================================
CGhost * GhostCreateFromFile (const wchar_t file[], uint32_t sequence, float duration, const MathVec3 & point,
        uint32_t flags) {
    // Unless the caller opts out of preloading, a file that cannot be preloaded gives no ghost, so
    // callers must be ready for null.
    if (!(flags & GHOST_FLAG_NO_PRELOAD) && !ModelPreload(file))
        return nullptr;
    HModel model = ModelCreate(file, point, (flags & GHOST_FLAG_MODEL_KIND) ? CREATE_FLAGS_KIND : CREATE_FLAGS,
        nullptr);
    ModelSetLayer(model, GHOST_LAYER);
    return Construct(model, sequence, duration, point, flags);
}

CGhost * GhostCreateFromModel (HModel model, uint32_t sequence, float duration, const MathVec3 & point,
        uint32_t flags) {
    // Construct takes over the handle it gets, so the caller's own is duplicated and stays the
    // caller's to close.
    return Construct((HModel)HandleDuplicate((HHandle)model), sequence, duration, point, flags);
}

// Places the ghost at the agent once and does not tie it to the agent: GhostFollowAgent does that.
// An agent without a view leaves the point at the origin.
CGhost * GhostCreateOnAgent (HModel model, uint32_t sequence, float duration, AgentId agent, uint32_t flags) {
    MathVec3 point = { 0, 0, 0 };
    if (const CAgentView * view = ManagerFindAgent(agent))
        point = (flags & GHOST_FLAG_CENTER_ON_BODY) ? BodyMiddle(view) : view->m_position;
    HModel own = (HModel)HandleDuplicate((HHandle)model);
    ModelSetPositionForward(own, point, { 1, 0, 0 });
    return Construct(own, sequence, duration, point, flags);
}

// May be called only once for a ghost, as the assertion demands. The end procedure is not run from
// here, only from the start trigger.
void GhostDestroy (CGhost * ghost) {
    ASSERT(ghost->model);
    Teardown(ghost);
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        RemoveWaterEffect(ghost);
    ghost->link.Unlink();
    s_dead.LinkTail(ghost);
}

// Leaves a destroy trigger from Construct in place, so whichever expires first begins the end: a
// delay of 5 does not prolong a ghost with 2 left.
void GhostFinish (CGhost * ghost, float delay) {
    // The water effect is dropped from the list now and not at its destruction, so
    // GhostFindWaterEffect stops returning a ghost that is on its way out.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        RemoveWaterEffect(ghost);
    LinkTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, delay);
}

void GhostDestroyAll () {
    FreeList(&s_active);
    FreeList(&s_dead);
    FreeList(&s_free);
    s_waterEffects.Clear();
    s_sequenceIds.Clear();
}

//===========================================================================
// Following, facing and look
//===========================================================================
void GhostFollowAgent (CGhost * ghost, AgentId agent) {
    ghost->agent = agent;
    ghost->attachKey = ModelGetAttachKey(ghost->model);
    ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_DIRTY;
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        s_waterEffects.Add({ agent, ghost });
}

// Takes effect only on a ghost that also follows an agent, since Follow draws the beam from that
// agent. The target field is shared with GhostSetFaceAgent, so the later call sets it for both.
void GhostSetBeam (CGhost * ghost, AgentId target) {
    ghost->flags |= GHOST_FLAG_BEAM | GHOST_FLAG_DIRTY;
    ghost->target = target;
}

void GhostSetFaceAgent (CGhost * ghost, AgentId target) {
    ghost->flags |= GHOST_FLAG_FACE_AGENT | GHOST_FLAG_DIRTY;
    ghost->target = target;
}

// Facing is switched off, or Animate would overwrite the direction. A ghost that follows an agent
// still takes over the agent's direction in the next frame.
void GhostSetDirection (CGhost * ghost, const MathVec2 & direction) {
    ghost->direction = direction;
    ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_AGENT) | GHOST_FLAG_DIRTY;
}

void GhostPlaySequence (CGhost * ghost, uint32_t sequence) {
    ModelPlaySequence(ghost->model, sequence, 0);
}

void GhostSetScale (CGhost * ghost, float scale) {
    if (scale != 0)
        ModelSetScale(ghost->model, scale);
}

// Shifts the colour of the texture in the model's slot 0. A team colour of 0 leaves the model as
// it is.
void GhostSetTeamColor (CGhost * ghost, uint32_t teamColor) {
    if (!teamColor)
        return;
    HGrTexture texture = nullptr;
    ModelGetTexture(ghost->model, 0, &texture, nullptr);
    if (!texture)
        return;
    float shift[CONST_COLOR_SHIFT_VALUES];
    ConstColorGetTeamColorShift(teamColor, shift);
    GrTextureAdjustColor(texture, shift[0], shift[1], shift[2], shift[3], shift[4]);
    GrTextureDestroy(texture);
}

void GhostSetEndProcedure (CGhost * ghost, GhostEndProc proc) {
    ghost->endProc = proc;
}

CGhost * GhostFindWaterEffect (AgentId agent) {
    for (unsigned i = 0; i < s_waterEffects.Count(); ++i)
        if (s_waterEffects[i].agent == agent)
            return s_waterEffects[i].ghost;
    return nullptr;
}

//===========================================================================
// The frame
//===========================================================================
bool GhostAnimateAll (float seconds, TArray<HGrModel> * out) {
    // Must come before the drawing: ghosts destroyed since the last call have now waited for this
    // one, and Construct may reuse them.
    while (CGhost * ghost = s_dead.Head()) {
        ghost->link.Unlink();
        s_free.LinkTail(ghost);
    }
    const unsigned before = out->Count();
    for (CGhost * ghost = s_active.Head(); ghost; ghost = s_active.Next(ghost))
        Animate(ghost, seconds, out);
    // Tells whether the ghosts added anything to the list, whatever it held before.
    return out->Count() > before;
}

void GhostGetCounts (unsigned * active, unsigned * dead, unsigned * free) {
    const auto count = [] (const CGhostList & list) {
        unsigned n = 0;
        for (const CGhost * ghost = list.Head(); ghost; ghost = list.Next(ghost))
            ++n;
        return n;
    };
    *active = count(s_active);
    *dead = count(s_dead);
    *free = count(s_free);
}
