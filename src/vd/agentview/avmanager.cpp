// The agent-view manager: every view by its AgentId, in a partition of the map, updated
// and drawn each frame, picked and enumerated; the focus, the name masks, the nested
// disabling of selection and the keyboard target cycle.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "vd/agentview/avlocal.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/mission/missioncli.h"

namespace {

// Angles in the target cycle are kept in one turn of this size, from 0 up to 2 pi, and deviations
// are folded at PI.
const float    TWO_PI          = 6.28318531f;
const float    PI              = 3.14159265f;
const float    TILE_UNITS      = 96;
const float    VISIBLE_REACH   = 5000;       // units around the eye whose tiles are drawn
const float    PICK_LENGTH     = 5000;
const float    PICK_NEAR       = 500;        // no body hit this near without a focus view
const float    PICK_NEAR_FOCUS = 0.9f;       // of the distance to the focus view
// A larger match score makes a view look farther away to the pick: a hit at 1000 units with score
// 2 is weighed as 1400 and loses to a plain hit at 1300.
const float    PICK_SCORE      = 200;        // added per unit of match score
const float    PICK_MODEL_MIN  = 20;
const float    NEAR_SLACK_KEEP = 0.125f;     // the near-cursor names: keeping one
const float    NEAR_SLACK_GAIN = 0.025f;     // and gaining one
// The highest cycle score that still takes part. The score adds distance, turn and match, so a
// match of 1 leaves a view at most 3750 units of reach.
const float    CYCLE_LIMIT     = 4500;
// A view straight behind the focus is pi radians off and pays about 10, as much as 10 units of
// distance, so the turn mostly decides between views that are nearly equally far.
const float    CYCLE_TURN      = 3.1830988f; // score per radian off the facing
const float    CYCLE_MATCH     = 750;
// The draw range of a view is stored in two 16-bit fields, so neither its start nor its count may
// pass this.
const unsigned DRAW_RANGE_MAX  = 0xFFFF;

// A list over one chosen link member of CAgentView. Since the link lives in the view, a view can
// be in one list per link member at a time.
class CViewList : public TList<CAgentView> {
public:
    explicit CViewList (TLink<CAgentView> CAgentView::* link) { SetLinkOffset(link); }
};

// The state of the target cycle. The list runs from the backward end at its head to the forward
// end at its tail, and `current`, when set, is linked in it. A linked m_selectLink is what marks a
// view as visited.
struct SelectCycle {
    CAgentView * current = nullptr;
    uint32_t     mask = 0;
    float        x = 0, y = 0;
    float        facing = 0;             // 0..2 pi
    CViewList    visited{ &CAgentView::m_selectLink };
};

bool                 s_created;
// Indexed by AgentId, with null where an id has no view. Loops over it must test the slot; the
// last slot is filled again after a removal, because trailing nulls are trimmed.
TArray<CAgentView *> s_agents;
// Shares m_typeLink with s_otherViews, so a view is in exactly one of the two while it is managed.
CViewList            s_charViews{ &CAgentView::m_typeLink };
CViewList            s_otherViews{ &CAgentView::m_typeLink };
CPartition *         s_partition;
// The models of the last draw pass. Its handles are closed at the start of the next pass or in
// ManagerDestroy, and the draw ranges of the views index into it.
TArray<HGrModel>     s_drawList;
// The views that ManagerPick left with AV_FLAG_NEAR_CURSOR. List and flag must change together,
// since a removed view is searched for here only when its flag is set.
TArray<CAgentView *> s_hoverList;
TArray<CAgentView *> s_reusableAgentArray;
TArray<HModel>       s_releaseList;
// An agent or a marker holds the focus, not both: setting one zeroes the other. The id may be that
// of an agent without a view.
AgentId              s_focusAgent;
uint32_t             s_focusMarker;
MathVec3             s_focusPoint;
uint32_t             s_nameMask;
uint32_t             s_nearNameMask;
uint32_t             s_viewMode;
// Outlives the manager: the interface disables selection around loading screens and
// dialogs, across the map loads that create and destroy the manager.
int32_t              s_selectionCount;
int32_t              s_refCountAlert;
uint32_t             s_skillTextStyle;
SelectCycle          s_selectCycle;

// A view counts as seen when either word carries the current stamp. Raising the stamp therefore
// forgets all earlier marks at once, without a walk over the views to clear them.
bool Seen (const CAgentView * view) {
    const int32_t stamp = s_partition->m_queryStamp;
    return view->m_partition.m_words[0] == stamp || view->m_partition.m_words[1] == stamp;
}

void Relink (CAgentView * view) {
    s_partition->UpdateCircle(view, view->m_position.x, view->m_position.y, view->Radius());
}

// Lets the view append its models and records where they landed: if the list held 40 and the view
// added 3, its range is start 40, count 3. Views out of sight are called too, with the first
// argument true, so they can do their own frame work.
void Draw (CAgentView * view, float seconds) {
    const unsigned start = s_drawList.Count();
    if (view->Draw(!Seen(view), seconds, &s_drawList) && s_drawList.Count() > start && start <= DRAW_RANGE_MAX) {
        const unsigned count = s_drawList.Count() - start;
        view->m_drawStart = (uint16_t)start;
        view->m_drawCount = (uint16_t)(count < DRAW_RANGE_MAX ? count : DRAW_RANGE_MAX);
    }
    else {
        // An empty range keeps ManagerPick from testing models left over from an earlier pass. It
        // is also taken when the start no longer fits 16 bits.
        view->m_drawStart = view->m_drawCount = 0;
    }
}

void SetFlagOnAll (uint32_t flag, bool on) {
    for (unsigned i = 0; i < s_agents.Count(); ++i)
        if (CAgentView * view = s_agents[i])
            view->SetFlag(flag, on);
}

bool Matches (CAgentView * view, uint32_t mask) {
    float score;
    return view->Match(mask, &score);
}

// Drops the empty slots at the end, so that the table ends at the highest id in use: with 7 and 8
// already empty, removing agent 9 shortens it from 10 to 7.
void TrimAgents () {
    unsigned count = s_agents.Count();
    while (count && !s_agents[count - 1])
        --count;
    s_agents.SetCount(count);
}

float Angle2Pi (float angle) {
    // fmodf keeps the sign of its argument, so a negative remainder is moved up by one turn: -1
    // becomes about 5.28.
    angle = fmodf(angle, TWO_PI);
    return angle < 0 ? angle + TWO_PI : angle;
}

} // namespace

//===========================================================================
// Creation and lookups
//===========================================================================
void ManagerCreate () {
    ASSERT(!s_created);
    s_created = true;
    s_partition = new CPartition;
    // The partition reaches its tag inside a view through this offset, so it must be set before
    // the first view is linked.
    s_partition->m_linkOffset = MemberOffset<CAgentView>(&CAgentView::m_partition);
    // The side of one partition tile in world units.
    const float side = AV_PARTITION_MAP_TILES * TILE_UNITS;
    PartitionRect rect = { 0, 0, 0, 0 };
    if (MapIsCreated()) {
        float r[4];
        MapGetRect(r);
        // The partition numbers its tiles in bytes: a wider map keeps its first 255.
        const float limit = 255 * side;
        rect = { r[0], r[1], r[2] - r[0] > limit ? r[0] + limit : r[2], r[3] - r[1] > limit ? r[1] + limit : r[3] };
        if (rect.x1 != r[2] || rect.y1 != r[3])
            LogMsg(2, "Agent views: map of %g x %g units partitioned to %g x %g", r[2] - r[0], r[3] - r[1],
                rect.x1 - rect.x0, rect.y1 - rect.y0);
        // Written as a negated test so that NaN bounds, as well as empty or inverted ones, fall
        // back to the zero rectangle.
        if (!(rect.x1 > rect.x0 && rect.y1 > rect.y0))
            rect = { 0, 0, 0, 0 };
    }
    s_partition->Create(rect, AV_PARTITION_MAP_TILES);
    // Rounded up so that a partly covered tile is included: with tiles 768 units wide, 5000 / 768
    // is 6.5 and gives 7.
    s_partition->m_visRange = MathCeilToUnsigned(VISIBLE_REACH / side);
    // For sizes that are powers of two, the difference of the high bits is the log2 of their
    // ratio. It selects the visibility level whose cells match the partition's tiles.
    s_partition->m_visLevel = MathHighBitPos(AV_PARTITION_MAP_TILES) - MathHighBitPos(MAP_VIS_TILES_PER_BIT_XY);
    s_focusAgent = 0;
    s_focusMarker = 0;
    s_focusPoint = {};
    s_nameMask = s_nearNameMask = 0;
    s_viewMode = 0;
    s_refCountAlert = 0;
    SelectCycleReset();
}

// Does nothing without a manager, so a second call is harmless. The partition goes last because
// removing a view still takes it out of there.
void ManagerDestroy () {
    if (!s_created)
        return;
    // ManagerRemoveView shortens the table when its last view goes, so the count has to be read
    // afresh on each turn.
    for (unsigned i = 0; i < s_agents.Count(); ++i)
        if (CAgentView * view = s_agents[i])
            ManagerRemoveView(view);
    // Done after the removals, so that a model queued while a view is being removed is closed as
    // well.
    ManagerFlushReleases();
    for (unsigned i = 0; i < s_drawList.Count(); ++i)
        HandleClose((HHandle)s_drawList[i]);
    s_drawList.Clear();
    s_agents.Clear();
    s_hoverList.Clear();
    s_reusableAgentArray.Clear();
    s_releaseList.Clear();
    SelectCycleReset();
    s_partition->Clear();
    PartitionClear(s_partition);
    delete s_partition;
    s_partition = nullptr;
    s_focusAgent = 0;
    s_focusMarker = 0;
    s_viewMode = 0;
    s_created = false;
}

bool ManagerIsCreated () {
    return s_created;
}

// Null both for an id past the end of the table and for a gap inside it. The typed lookups below
// also give null for a view of another type.
CAgentView * ManagerFindAgent (AgentId agent) {
    return agent < s_agents.Count() ? s_agents[agent] : nullptr;
}

CAgentView * ManagerFindChar (AgentId agent) {
    CAgentView * view = ManagerFindAgent(agent);
    return view && view->m_typeWord == AV_TYPE_CHAR ? view : nullptr;
}

CAgentView * ManagerFindGadget (AgentId agent) {
    CAgentView * view = ManagerFindAgent(agent);
    return view && view->m_typeWord == AV_TYPE_GADGET ? view : nullptr;
}

CAgentView * ManagerFindItem (AgentId agent) {
    CAgentView * view = ManagerFindAgent(agent);
    return view && view->m_typeWord == AV_TYPE_ITEM ? view : nullptr;
}

// The length of the table, gaps included, and so an upper bound for a walk over ids: views 3 and 7
// alone give 8.
unsigned ManagerGetAgentCount () {
    return s_agents.Count();
}

unsigned AvGetViewCount () {
    return ManagerGetAgentCount();
}

// Gives 0 while the focus agent has no view. The stored id is kept, so the same agent is reported
// again once its view is added.
AgentId ManagerGetFocusAgent () {
    return ManagerFindAgent(s_focusAgent) ? s_focusAgent : 0;
}

uint32_t ManagerGetFocusMarker () {
    return s_focusMarker;
}

const MathVec3 * ManagerGetFocusPoint () {
    return &s_focusPoint;
}

void ManagerSetFocusPoint (const MathVec3 & point) {
    s_focusPoint = point;
}

bool ManagerIsVisible (const CAgentView * view) {
    // The partition test lets callers ask while no manager exists; the answer is then false.
    return s_partition && Seen(view);
}

//===========================================================================
// Views in and out
//===========================================================================
void ManagerAddView (CAgentView * view) {
    ASSERT(s_created);
    const AgentId agent = view->m_agent;
    ASSERT(agent < AGENT_MAX_ID);
    if (agent >= s_agents.Count()) {
        const unsigned old = s_agents.Count();
        s_agents.SetCount(agent + 1);
        // The slots between the old end and the new id are gaps and must read as null, since every
        // lookup and loop relies on that.
        for (unsigned i = old; i <= agent; ++i)
            s_agents[i] = nullptr;
    }
    // An id holds one view at a time; the old one must be removed before a new one is added.
    ASSERT(!s_agents[agent]);
    s_agents[agent] = view;
    (view->m_typeWord == AV_TYPE_CHAR ? s_charViews : s_otherViews).LinkTail(view);
    // Linked at once rather than at the next update, so that a rectangle or visibility query made
    // before then already finds the view.
    Relink(view);
    // The masks are otherwise applied to the views present when they are set, so a newcomer has to
    // be matched here.
    if (s_nameMask && Matches(view, s_nameMask))
        view->SetFlag(AV_FLAG_NAME, true);
    if (s_nearNameMask && Matches(view, s_nearNameMask))
        view->SetFlag(AV_FLAG_NEAR_NAME, true);
}

// Takes the view out of each structure that holds a pointer to it, then deletes it. The caller's
// pointer is dead afterwards, and a loop over the agents must expect the table to have become
// shorter.
void ManagerRemoveView (CAgentView * view) {
    // The link is set only while the view is in the cycle's visited list, so this spares the other
    // views the search for a replacement.
    if (view->m_selectLink.IsLinked())
        SelectCycleForget(view);
    if (view->m_flags & AV_FLAG_NEAR_CURSOR) {
        for (unsigned i = 0; i < s_hoverList.Count(); ++i) {
            if (s_hoverList[i] == view) {
                // The last entry fills the hole, so the order of the list is not kept. If the view
                // is itself the last entry, it is copied onto itself and popped.
                s_hoverList[i] = s_hoverList.Last();
                s_hoverList.Pop();
                break;
            }
        }
    }
    const AgentId agent = view->m_agent;
    // Told while the view can still be found by its id, as the slot is cleared further down.
    AvSelectOnViewRemoved(agent, view->m_typeWord == AV_TYPE_CHAR);
    view->FlushActions();
    view->m_typeLink.Unlink();
    // The slot is cleared only if it holds this very view, so that another view under the same id
    // would not be lost.
    if (agent < s_agents.Count() && s_agents[agent] == view) {
        s_agents[agent] = nullptr;
        if (agent + 1 == s_agents.Count())
            TrimAgents();
    }
    // Must come before the delete, because the partition's tiles refer to the view by pointer.
    s_partition->Remove(view);
    delete view;
}

// Queues the handle instead of closing it. It stays open until the next ManagerUpdate or an
// explicit flush, and must not be closed by the caller as well.
void ManagerReleaseModelLater (HModel model) {
    s_releaseList.Add(model);
}

void ManagerFlushReleases () {
    for (unsigned i = 0; i < s_releaseList.Count(); ++i)
        HandleClose((HHandle)s_releaseList[i]);
    s_releaseList.SetCount(0);
}

//===========================================================================
// Frame work
//===========================================================================
void ManagerUpdate (float seconds) {
    if (s_releaseList.Count())
        ManagerFlushReleases();
    AvCharDataAdvanceAll(seconds);
    // On congestion the global queue and the queues of all character views are dropped together,
    // before any view is updated this frame.
    if (AvCharIsCongested()) {
        LogMsg(2, "Sequence queue congestion");
        AvCharFlushGlobal();
        for (CAgentView * view = s_charViews.Head(); view; view = s_charViews.Next(view))
            view->FlushActions();
    }
    for (unsigned i = 0; i < s_agents.Count(); ++i) {
        CAgentView * view = s_agents[i];
        if (!view)
            continue;
        view->Update(seconds);
        // Update may remove the view or shorten the table, so the pointer is used again only if
        // the slot still holds it. A surviving view is relinked because its position may have
        // changed.
        if (i < s_agents.Count() && s_agents[i] == view)
            Relink(view);
    }
}

// Finds what the camera sees, lets the views append their models and hands the list out, returning
// how many models it added. The draw ranges recorded on the way serve ManagerPick until the next
// pass.
unsigned ManagerCollectDrawables (float seconds, TArray<HGrModel> * out) {
    AvCharAdvancePointer(seconds);
    // The last pass's handles must be closed before the list is emptied, or their references would
    // be lost.
    for (unsigned i = 0; i < s_drawList.Count(); ++i)
        HandleClose((HHandle)s_drawList[i]);
    s_drawList.SetCount(0);

    const MathVec3 & eye = AvGetCameraEye();
    const unsigned level = s_partition->m_visLevel;
    // Two grids are queried in one go, direct sight and reflection. The result bits tell which of
    // them reached a tile.
    s_partition->QueryVisible({ eye.x, eye.y }, MapVisGetLevel(MAP_VIS_DIRECT, level, nullptr),
        MapVisGetLevel(MAP_VIS_REFLECTION, level, nullptr));
    // Raised before the marks are written, so that marks of earlier queries stop counting.
    const int32_t stamp = ++s_partition->m_queryStamp;
    for (unsigned i = 0; i < s_partition->GetResultCount(); ++i) {
        const uint32_t bits = s_partition->GetResultBits(i);
        const TList<PartitionTag> & tags = s_partition->GetResult(i)->m_tags;
        for (const PartitionTag * tag = tags.Head(); tag; tag = tags.Next(tag)) {
            CAgentView * view = (CAgentView *)tag->m_object;
            // One word per grid keeps the two answers apart. A view that lies in several tiles may
            // be stamped more than once, with the same value.
            if (bits & PARTITION_SEEN_GRID0)
                view->m_partition.m_words[0] = stamp;
            if (bits & PARTITION_SEEN_GRID1)
                view->m_partition.m_words[1] = stamp;
        }
    }

    // The transforms are saved and the render target is set again around the character views, so
    // that what they set while drawing does not carry over to the other views.
    if (!s_charViews.Empty()) {
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        for (CAgentView * view = s_charViews.Head(); view; view = s_charViews.Next(view))
            Draw(view, seconds);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    for (CAgentView * view = s_otherViews.Head(); view; view = s_otherViews.Next(view))
        Draw(view, seconds);
    // Appended after all the views, so no view's draw range covers these models and they cannot be
    // picked.
    MannequinsDraw(eye, &s_drawList);

    // The caller borrows the handles; the list keeps its own until the next pass, so
    // that a view's model released meanwhile stays drawable.
    const unsigned count = s_drawList.Count();
    for (unsigned i = 0; i < count; ++i) {
        out->Add(s_drawList[i]);
        s_drawList[i] = (HGrModel)HandleDuplicate((HHandle)s_drawList[i]);
    }
    return count;
}

// Finds the view under a screen point by two contests: bodies through HitTest and drawn models
// through HitModel. It also renews the near-cursor flags, so a call changes state even when it
// returns null.
CAgentView * ManagerPick (uint32_t mask, const MathVec2 & screenPoint) {
    MathVec3 origin, far;
    // Depth 0 and depth 1 give the two ends of the ray through the point.
    GrTransformUnproject(&origin, screenPoint.x, screenPoint.y, 0);
    GrTransformUnproject(&far, screenPoint.x, screenPoint.y, 1);
    MathVec3 direction;
    MathVec3Sub(&direction, far, origin);
    MathVec3Normalize(&direction);
    // The first test is false only for NaN, which a degenerate unprojection can yield; without a
    // direction there is nothing to hit.
    if (!(direction.x == direction.x) || (direction.x == 0 && direction.y == 0 && direction.z == 0))
        return nullptr;
    float length = PICK_LENGTH;
    // The terrain shortens the ray, so that views behind a hill are out of reach.
    if (MapIsCreated())
        MapQueryTerrainIntersect(origin, direction, &length);
    float bestBody = length, bestModel = length;
    CAgentView * bodyView = nullptr, * modelView = nullptr;

    float nearLimit = PICK_NEAR;
    if (const CAgentView * focus = ManagerFindAgent(s_focusAgent)) {
        const float dx = focus->m_position.x - origin.x, dy = focus->m_position.y - origin.y;
        const float dz = focus->m_position.z - origin.z;
        // Keeps bodies between the eye and the focus view from catching the pick: with the focus
        // 1000 units away, a body must be weighed above 900.
        nearLimit = PICK_NEAR_FOCUS * sqrtf(dx * dx + dy * dy + dz * dz);
    }

    // The cylinder test needs a ray with a planar part: one straight down passes no view.
    const bool planar = direction.x != 0 || direction.y != 0;
    const bool selection = AvIsSelectionEnabled();
    for (unsigned i = 0; i < s_hoverList.Count(); ++i) {
        CAgentView * view = s_hoverList[i];
        // Views already flagged are tested with the larger slack, and new ones further down with
        // the smaller. A cursor resting on the edge therefore does not make a name flicker.
        if (!Seen(view) || !Matches(view, mask) || !selection || !planar
            || !view->HitCylinder(origin, direction, length, NEAR_SLACK_KEEP))
            view->SetFlag(AV_FLAG_NEAR_CURSOR, false);
    }
    // The list is rebuilt in the loop below from the flags that survived.
    s_hoverList.SetCount(0);

    for (unsigned i = 0; i < s_agents.Count(); ++i) {
        CAgentView * view = s_agents[i];
        float score = 0;
        if (!view || !Seen(view) || !view->Match(mask, &score))
            continue;
        if (selection) {
            if (view->m_flags & AV_FLAG_NEAR_CURSOR) {
                s_hoverList.Add(view);
            }
            else if (planar && view->HitCylinder(origin, direction, length, NEAR_SLACK_GAIN)) {
                s_hoverList.Add(view);
                view->SetFlag(AV_FLAG_NEAR_CURSOR, true);
            }
        }
        float distance = bestBody;
        if (view->HitTest(origin, direction, &distance)) {
            // Capping at the ray's length means that a poor score alone cannot rule out a view: it
            // still wins if nothing better is hit. Among equal values the later agent wins.
            const float value = MathMinFloat(distance + PICK_SCORE * score, length);
            if (value > nearLimit && value <= bestBody) {
                bestBody = value;
                bodyView = view;
            }
        }
        // Once a body is accepted the result can no longer be a model, so the costlier search
        // through the models is skipped.
        if (bodyView)
            continue;
        distance = bestModel;
        bool hit = false;
        // The range comes from the last draw pass, so its indices are checked against the list as
        // it stands now.
        for (unsigned m = view->m_drawStart; m < (unsigned)view->m_drawStart + view->m_drawCount; ++m)
            if (m < s_drawList.Count() && view->HitModel(s_drawList[m], origin, direction, &distance))
                hit = true;
        if (hit) {
            const float value = MathMinFloat(distance + PICK_SCORE * score, length);
            if (value > PICK_MODEL_MIN && value <= bestModel) {
                bestModel = value;
                modelView = view;
            }
        }
    }
    // A body wins over a model even where the model is nearer.
    return bodyView ? bodyView : modelView;
}

//===========================================================================
// Enumerations
//===========================================================================
void ManagerEnumAgents (uint32_t mask, TArray<AgentId> * out) {
    for (unsigned i = 0; i < s_agents.Count(); ++i)
        if (CAgentView * view = s_agents[i]; view && Matches(view, mask))
            out->Add(view->m_agent);
}

#if defined(VD_TEST_BUILD)
void ManagerEnumAllAgents (TArray<AgentId> * out) {
    for (unsigned i = 0; i < s_agents.Count(); ++i)
        if (CAgentView * view = s_agents[i])
            out->Add(view->m_agent);
}
#endif

// Works by whole partition tiles: a view in a tile that the rectangle touches is reported even if
// it stands outside the rectangle itself.
void ManagerEnumAgentsInRect (const float rect[4], uint32_t mask, TArray<AgentId> * out) {
    // The scratch array is shared between calls, so this function must not be entered again while
    // it runs.
    ASSERT(!s_reusableAgentArray.Count());
    s_partition->Query(s_partition->RectToTiles({ rect[0], rect[1], rect[2], rect[3] }));
    const int32_t stamp = ++s_partition->m_queryStamp;
    for (unsigned i = 0; i < s_partition->GetResultCount(); ++i) {
        const TList<PartitionTag> & tags = s_partition->GetResult(i)->m_tags;
        for (const PartitionTag * tag = tags.Head(); tag; tag = tags.Next(tag)) {
            CAgentView * view = (CAgentView *)tag->m_object;
            // A view whose circle spans several tiles turns up in each of them; the stamp lets it
            // be collected once.
            if (view->m_partition.m_words[0] == stamp)
                continue;
            view->m_partition.m_words[0] = stamp;
            s_reusableAgentArray.Add(view);
        }
    }
    // Matching waits until the walk over the tiles is over, so that nothing called from it runs in
    // the middle of their lists.
    for (unsigned i = 0; i < s_reusableAgentArray.Count(); ++i)
        if (Matches(s_reusableAgentArray[i], mask))
            out->Add(s_reusableAgentArray[i]->m_agent);
    s_reusableAgentArray.SetCount(0);
}

//===========================================================================
// Focus and names
//===========================================================================
void ManagerSetFocusAgent (AgentId agent) {
    const AgentId old = s_focusAgent;
    if (CAgentView * view = ManagerFindChar(old))
        AvCharSetFocus(view, false);
    if (CAgentView * view = ManagerFindChar(agent))
        AvCharSetFocus(view, true);
    // Stored before the names are refreshed, so that code asking for the focus during the refresh
    // gets the new one.
    s_focusAgent = agent;
    s_focusMarker = 0;
    // The mode bit means that the focus is on something other than the player's own agent;
    // ManagerIsObserving reads it.
    if (agent != CharCliPlayerGetAgent(MissionCliGetPlayerId()))
        s_viewMode |= AV_MODE_OTHER_FOCUS;
    else
        s_viewMode &= ~AV_MODE_OTHER_FOCUS;
    for (CAgentView * view = s_otherViews.Head(); view; view = s_otherViews.Next(view))
        if (view->m_typeWord == AV_TYPE_ITEM)
            ItemViewRefreshNearName(view);
    if (CAgentView * view = ManagerFindAgent(agent))
        ManagerApplyNameMasks(view);
    // The old focus view is matched again too, as its name flags were worked out while it had the
    // focus.
    if (CAgentView * view = ManagerFindAgent(old))
        ManagerApplyNameMasks(view);
}

bool ManagerSetFocusMarker (uint32_t marker) {
    CharCliMarkerView record;
    // Looked up before anything is changed, so an unknown marker leaves the present focus as it
    // was.
    if (!CharCliMarkerGet(marker, &record)) {
        LogMsg(2, "Agent views: focus on unknown marker %u dropped", marker);
        return false;
    }
    const AgentId old = s_focusAgent;
    if (CAgentView * view = ManagerFindChar(old))
        AvCharSetFocus(view, false);
    s_viewMode |= AV_MODE_OTHER_FOCUS;
    s_focusAgent = 0;
    s_focusMarker = marker;
    // Without a map the point keeps altitude 0.
    float altitude = 0;
    if (MapIsCreated())
        MapQueryAltitude({ record.x, record.y, record.plane, record.reserved }, 0, &altitude, nullptr);
    s_focusPoint = { record.x, record.y, altitude };
    for (CAgentView * view = s_otherViews.Head(); view; view = s_otherViews.Next(view))
        if (view->m_typeWord == AV_TYPE_ITEM)
            ItemViewRefreshNearName(view);
    if (CAgentView * view = ManagerFindAgent(old))
        ManagerApplyNameMasks(view);
    return true;
}

// A zero mask clears its flag without matching, so it means no names rather than all of them.
void ManagerApplyNameMasks (CAgentView * view) {
    view->SetFlag(AV_FLAG_NAME, s_nameMask && Matches(view, s_nameMask));
    view->SetFlag(AV_FLAG_NEAR_NAME, s_nearNameMask && Matches(view, s_nearNameMask));
}

void ManagerSetNameMask (uint32_t mask) {
    // Nothing to do for the same mask: present views were matched when it was set, and later ones
    // in ManagerAddView.
    if (mask == s_nameMask)
        return;
    for (unsigned i = 0; i < s_agents.Count(); ++i)
        if (CAgentView * view = s_agents[i])
            view->SetFlag(AV_FLAG_NAME, mask && Matches(view, mask));
    s_nameMask = mask;
}

void ManagerSetNearNameMask (uint32_t mask) {
    if (mask == s_nearNameMask)
        return;
    for (unsigned i = 0; i < s_agents.Count(); ++i)
        if (CAgentView * view = s_agents[i])
            view->SetFlag(AV_FLAG_NEAR_NAME, mask && Matches(view, mask));
    s_nearNameMask = mask;
}

//===========================================================================
// Selection, modes, alerts
//===========================================================================
void ManagerDisableSelection () {
    if (s_selectionCount != 0) {
        --s_selectionCount;
        return;
    }
    AvSelectSuspend(true);
    SetFlagOnAll(AV_FLAG_NO_SELECT, true);
    s_selectionCount = -1;
}

void ManagerEnableSelection () {
    // An enable without its disable would leave a count that keeps selection on through
    // the next disable (a cinematic's among them).
    if (s_selectionCount == 0) {
        LogMsg(2, "Agent views: selection enabled without a disable; ignored");
        return;
    }
    if (++s_selectionCount != 0)
        return;
    // Undoes the steps of the disable in reverse order: the views first, then the selection
    // itself.
    SetFlagOnAll(AV_FLAG_NO_SELECT, false);
    AvSelectSuspend(false);
}

int32_t ManagerGetSelectionCount () {
    return s_selectionCount;
}

bool AvIsSelectionEnabled () {
    return s_selectionCount >= 0;
}

void ManagerSetMode (uint32_t bits) {
    s_viewMode |= bits;
}

void ManagerClearMode (uint32_t bits) {
    s_viewMode &= ~bits;
}

uint32_t ManagerTestMode (uint32_t bits) {
    return s_viewMode & bits;
}

bool ManagerIsObserving () {
    return MissionCliIsObserver() || (s_viewMode & AV_MODE_OTHER_FOCUS);
}

// Alerts are counted, so the state lasts until each one added has been removed again.
void ManagerAddAlert () {
    ++s_refCountAlert;
}

void ManagerRemoveAlert () {
    ASSERT(s_refCountAlert);
    --s_refCountAlert;
}

bool ManagerIsAlert () {
    return s_refCountAlert != 0;
}

void ManagerSetSkillTextStyle (uint32_t value) {
    s_skillTextStyle = value;
}

uint32_t ManagerGetSkillTextStyle () {
    return s_skillTextStyle;
}

//===========================================================================
// The keyboard target cycle
//===========================================================================
namespace {

// Takes the mask (a new one starts the cycle afresh) and the origin from the focus view.
bool CycleBegin (uint32_t mask) {
    SelectCycle & c = s_selectCycle;
    // The visited list was built for another mask and says nothing about the new one, so both it
    // and the current view are dropped.
    if (mask != c.mask) {
        c.current = nullptr;
        c.visited.UnlinkAll();
        c.mask = mask;
    }
    // Scores are measured from the focus view; without one the cycle cannot run and its callers
    // give up.
    const CAgentView * focus = ManagerFindAgent(s_focusAgent);
    if (!focus)
        return false;
    c.x = focus->m_position.x;
    c.y = focus->m_position.y;
    c.facing = Angle2Pi(atan2f(focus->m_direction.y, focus->m_direction.x));
    return true;
}

// The view's place in the cycle: false when it does not take part.
bool CycleScore (CAgentView * view, float * score) {
    const SelectCycle & c = s_selectCycle;
    float match = 0;
    if (!view->Match(c.mask, &match))
        return false;
    const float dx = view->m_position.x - c.x, dy = view->m_position.y - c.y;
    // Folds the difference to at most half a turn. Facing 6.2 with a bearing of 0.1 gives 6.1,
    // which becomes about 0.18, as the two lie on either side of zero.
    float deviation = Angle2Pi(c.facing - Angle2Pi(atan2f(dy, dx)));
    if (deviation > PI)
        deviation = TWO_PI - deviation;
    *score = deviation * CYCLE_TURN + sqrtf(dx * dx + dy * dy) + CYCLE_MATCH * match;
    // Lower is better. A view 300 units away, a quarter turn off and with match 1 scores 5 + 300 +
    // 750 = 1055.
    return *score <= CYCLE_LIMIT;
}

bool Scores (CAgentView * view) {
    float score;
    return CycleScore(view, &score);
}

// The first view that still scores, walking from `from` forward (or backward), unlinking
// the views that no longer score on the way.
CAgentView * WalkScoring (CAgentView * from, bool forward) {
    TList<CAgentView> & visited = s_selectCycle.visited;
    for (CAgentView * view = from, * following; view; view = following) {
        // The neighbour is read first, because unlinking the view would lose the way onward.
        following = forward ? visited.Next(view) : visited.Prev(view);
        if (Scores(view))
            return view;
        visited.Unlink(view);
    }
    return nullptr;
}

// The unvisited view with the smallest (or largest) score; the later one of equal scores.
CAgentView * BestUnvisited (bool smallest) {
    CAgentView * best = nullptr;
    float bestScore = 0;
    for (unsigned i = 0; i < s_agents.Count(); ++i) {
        CAgentView * view = s_agents[i];
        float score;
        if (!view || view->m_selectLink.IsLinked() || !CycleScore(view, &score))
            continue;
        if (!best || (smallest ? score <= bestScore : score >= bestScore)) {
            best = view;
            bestScore = score;
        }
    }
    return best;
}

// Goes on in three stages: along the views already visited, then to the best unvisited one, then
// round to the far end of the list. With scores A 100, B 200 and C 300, forward steps give A, B, C
// and then A again, while a backward step from B returns to A.
CAgentView * CycleStep (uint32_t mask, bool forward) {
    SelectCycle & c = s_selectCycle;
    if (!CycleBegin(mask))
        return nullptr;
    TList<CAgentView> & visited = c.visited;
    const bool hadCurrent = c.current != nullptr;
    if (c.current) {
        CAgentView * from = forward ? visited.Next(c.current) : visited.Prev(c.current);
        if (CAgentView * found = WalkScoring(from, forward)) {
            c.current = found;
            return found;
        }
    }
    // Forward takes the smallest score and adds it at the tail; backward takes the largest and
    // adds it at the head. The new view thus becomes the end in the direction of travel, and a
    // step the other way returns to the view before it.
    if (CAgentView * fresh = BestUnvisited(forward)) {
        if (forward)
            visited.LinkTail(fresh);
        else
            visited.LinkHead(fresh);
        c.current = fresh;
        return fresh;
    }
    if (hadCurrent) {
        // All have been visited, so start from the opposite end. The view found is moved to the
        // near end, which turns A B C into B C A, so that the next forward step finds B.
        for (CAgentView * view = forward ? visited.Head() : visited.Tail(); view;
             view = forward ? visited.Next(view) : visited.Prev(view)) {
            if (!Scores(view))
                continue;
            if (forward)
                visited.LinkTail(view);
            else
                visited.LinkHead(view);
            c.current = view;
            return view;
        }
    }
    c.current = nullptr;
    return nullptr;
}

// A view's screen position: false behind the camera.
bool Project (const CAgentView * view, float * x, float * y, float * w) {
    MathVec3 point = view->m_position;
    // Transforms the point in place to view space; the next call takes it to clip space, where
    // dividing by w puts the screen's edges at -1 and 1.
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &point);
    MathVec4 clip = { point.x, point.y, point.z, 1 };
    GrTransformClipPlanes(1, &clip);
    *w = clip.w;
    // The outputs x and y are left unset in this case, so callers must not read them after a
    // false.
    if (clip.w <= 0)
        return false;
    *x = clip.x / clip.w;
    *y = clip.y / clip.w;
    return true;
}

} // namespace

CAgentView * SelectCycleNearest (uint32_t mask) {
    SelectCycle & c = s_selectCycle;
    // Cleared before the focus is looked up, so the old cycle is gone even when there is no focus
    // view and null is returned.
    c.current = nullptr;
    c.visited.UnlinkAll();
    c.mask = mask;
    if (!CycleBegin(mask))
        return nullptr;
    CAgentView * best = nullptr;
    float bestScore = 0;
    for (unsigned i = 0; i < s_agents.Count(); ++i) {
        CAgentView * view = s_agents[i];
        float score;
        if (!view || !CycleScore(view, &score) || score >= CYCLE_LIMIT)
            continue;
        // The strict comparison lets the lower id win among equal scores.
        if (!best || score < bestScore) {
            best = view;
            bestScore = score;
        }
    }
    // The winner starts the visited list, so that a following SelectCycleNext with the same mask
    // goes on from it to another view.
    if (best)
        c.visited.LinkTail(best);
    c.current = best;
    return best;
}

CAgentView * SelectCycleNext (uint32_t mask) {
    return CycleStep(mask, true);
}

CAgentView * SelectCyclePrevious (uint32_t mask) {
    return CycleStep(mask, false);
}

CAgentView * SelectCycleSideways (uint32_t mask, bool right) {
    SelectCycle & c = s_selectCycle;
    if (!CycleBegin(mask))
        return nullptr;
    // Mirrors the axis for a step to the left, so that the comparisons below serve both
    // directions.
    const float d = right ? 1.0f : -1.0f;
    float x0 = 0, y, w;
    // Without a current view, or with one behind the camera, the step starts from the middle of
    // the screen.
    if (c.current && !Project(c.current, &x0, &y, &w))
        x0 = 0;
    CAgentView * side = nullptr, * wrap = nullptr;
    float sideBest = 0, wrapBest = 0;
    for (unsigned i = 0; i < s_agents.Count(); ++i) {
        CAgentView * view = s_agents[i];
        float x;
        if (!view || view == c.current || !Scores(view) || !Project(view, &x, &y, &w))
            continue;
        if (x < -1 || x > 1 || y < -1 || y > 1)
            continue;
        // Beyond the start, the smallest d * x is the nearest neighbour; among the rest it is the
        // far opposite edge. With views at -0.6, 0.5 and 0.9, a step right from 0.5 gives 0.9, and
        // the next one wraps to -0.6.
        if (d * (x - x0) > 0) {
            if (!side || d * x < sideBest) {
                side = view;
                sideBest = d * x;
            }
        }
        else if (!wrap || d * x < wrapBest) {
            wrap = view;
            wrapBest = d * x;
        }
    }
    CAgentView * chosen = side ? side : wrap;
    // With no other view on the screen the current one stays, which may be null.
    if (!chosen)
        return c.current;
    c.visited.LinkTail(chosen);
    c.current = chosen;
    return chosen;
}

// The origin and facing need no reset, because CycleBegin sets them before they are used by the
// next step.
void SelectCycleReset () {
    s_selectCycle.current = nullptr;
    s_selectCycle.mask = 0;
    s_selectCycle.visited.UnlinkAll();
}

// Must run before a view in the cycle is deleted. If it is the current one, the nearest later view
// that still scores takes its place, or failing that an earlier one, or null.
void SelectCycleForget (CAgentView * view) {
    SelectCycle & c = s_selectCycle;
    if (view == c.current) {
        CAgentView * next = nullptr;
        for (CAgentView * v = c.visited.Next(view); v && !next; v = c.visited.Next(v))
            if (Scores(v))
                next = v;
        for (CAgentView * v = c.visited.Prev(view); v && !next; v = c.visited.Prev(v))
            if (Scores(v))
                next = v;
        c.current = next;
    }
    // Unlinked last, because the searches above start from the view's neighbours.
    c.visited.Unlink(view);
}

CAgentView * SelectCycleGetCurrent () {
    return s_selectCycle.current;
}
