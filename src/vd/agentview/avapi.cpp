// The agent-view interface: the system's creation and frame, the views' creation and
// removal, positions and focus, picking, selection and targets, character queries,
// gadgets and items. The character notifications are in avapichar.cpp.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avchar.h"
#include "vd/agentview/avlocal.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/composite/composite.h"
#include "vd/gadget/gadgetcli.h"

namespace {

// AvBeginCinematic sets this shadow quality for as long as the cinematic runs, and AvEndCinematic
// puts the former one back.
const uint32_t CINEMATIC_SHADOW_QUALITY = 1;
// Tested by AvIsCharPartyNpc in the class data word that CLASS_FLAGS_WORD picks. The index counts
// from 0, so 4 is the fifth word.
const uint32_t CHAR_CLASS_FLAG_PARTY    = 0x10;
const unsigned CLASS_FLAGS_WORD         = 4;
const unsigned HAND_SLOTS               = 2;

// Set only after the last create step and cleared only after the last destroy step. Create steps
// therefore run with it false and destroy steps with it true.
bool        s_created;
// The quality in force before the cinematic. There is one slot for it, so each AvBeginCinematic is
// paired with one AvEndCinematic.
uint32_t    s_cinematicShadowQuality;
AvStepTrace s_stepTrace;
AvUiTrace   s_uiTrace;

// The step table takes only functions without arguments, so this wrapper supplies the one that
// AgentClearAll needs.
void ClearAgents () {
    AgentClearAll(true);
}

// One stage of creation or removal. The name is used only for the step trace.
struct Step {
    const char * name;
    void (* proc) ();
};

// Runs from top to bottom. The manager comes first here and last in s_destroySteps, so it is there
// for all the steps between.
const Step s_createSteps[] = {
    { "ManagerCreate", ManagerCreate },
    { "AvMapCreate", AvMapCreate },
    { "AvFootprintsCreate", AvFootprintsCreate },
    { "AvShadowsCreate", AvShadowsCreate },
    { "AvCharStartup", AvCharStartup },
    { "AvSelectCreate", AvSelectCreate },
    { "AvSoundsCreate", AvSoundsCreate },
    { "AvMusicCreate", AvMusicCreate },
    { "TriggerResetClock", TriggerResetClock },
};

// Agents are cleared first, while the modules below still exist. Music, sounds, selection,
// characters, shadows, footprints, map and manager then go in the reverse of their creation order.
// A module added to the create table needs its place in this order too.
const Step s_destroySteps[] = {
    { "AgentClearAll", ClearAgents },
    { "AvUtilDestroy", AvUtilDestroy },
    { "GhostDestroyAll", GhostDestroyAll },
    { "AvStreaksDestroy", AvStreaksDestroy },
    { "AvProjectilesDestroy", AvProjectilesDestroy },
    { "AvMusicDestroy", AvMusicDestroy },
    { "AvSoundsDestroy", AvSoundsDestroy },
    { "TriggerDestroyAll", TriggerDestroyAll },
    { "AvSelectDestroy", AvSelectDestroy },
    { "FlagsDestroy", FlagsDestroy },
    { "ItemViewDestroyModule", ItemViewDestroyModule },
    { "AvCharShutdown", AvCharShutdown },
    { "MannequinsDestroy", MannequinsDestroy },
    { "AvAnimBanksDestroy", AvAnimBanksDestroy },
    { "AvGadgetShutdown", AvGadgetShutdown },
    { "AvShadowsDestroy", AvShadowsDestroy },
    { "AvFootprintsDestroy", AvFootprintsDestroy },
    { "AvMapDestroy", AvMapDestroy },
    { "AvActionPoolsDestroy", AvActionPoolsDestroy },
    { "ManagerDestroy", ManagerDestroy },
};

void RunSteps (const Step * steps, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // The name goes out before the step runs, so if a step never returns, the last name traced
        // is the one that was running.
        if (s_stepTrace)
            s_stepTrace(steps[i].name);
        steps[i].proc();
    }
}

// The id itself travels in the pointer: agent 7 arrives as the pointer value 7. Receivers turn it
// back into a number and must not dereference it.
void PostAgentId (uint32_t msgId, AgentId agent) {
    AvPost(msgId, (void *)(uintptr_t)agent);
}

// Whether a view may be made for the agent the server named.
bool Creatable (AgentId agent, const char kind[]) {
    // Creation is the one place where an id is checked against the limits before a view exists. Id
    // 0 means no agent and is refused with those at or above AGENT_MAX_ID.
    if (!s_created) {
        LogMsg(2, "Agent views: %s view of agent %u before the views started; dropped", kind, agent);
        return false;
    }
    if (!agent || agent >= AGENT_MAX_ID) {
        LogMsg(2, "Agent views: %s view of agent %u past the agent ids; dropped", kind, agent);
        return false;
    }
    return true;
}

// The view an operation needs; a missing one is logged (the agent came from a server).
CAgentView * Needed (CAgentView * view, AgentId agent, const char operation[]) {
    // Hands back the view it was given, null included, so a caller can wrap its lookup in this
    // call and test the result in one expression.
    if (!view)
        LogMsg(2, "Agent views: %s of agent %u, which has no such view; dropped", operation, agent);
    return view;
}

// A view of the agent past the old one, which is logged and removed.
void Replace (AgentId agent, const char kind[]) {
    // The search takes a view of whatever kind, so a gadget view gives way to a character view of
    // the same id. The type is logged before the removal, while the view can still be read.
    if (CAgentView * old = ManagerFindAgent(agent)) {
        LogMsg(2, "Agentview type %d replaced by %s", (int)old->m_typeWord, kind);
        ManagerRemoveView(old);
    }
}

} // namespace

void AvSetStepTrace (AvStepTrace trace) {
    s_stepTrace = trace;
}

// The trace sees the message before the frames do. Callers such as AvSetFocusMarker pass a record
// on their own stack, so a receiver must copy what it wants to keep rather than hold the pointer.
void AvPost (uint32_t msgId, void * data) {
    if (s_uiTrace)
        s_uiTrace(msgId, data);
    FrameBroadcastMsg(msgId, data, nullptr);
}

void AvSetUiTrace (AvUiTrace trace) {
    s_uiTrace = trace;
}

//===========================================================================
// System and frame
//===========================================================================
void AvCreate () {
    // A second creation without AvDestroy between is a caller's error, whereas AvDestroy may be
    // called at will and does nothing when the views are not up.
    ASSERT(!s_created);
    RunSteps(s_createSteps, sizeof(s_createSteps) / sizeof(s_createSteps[0]));
    s_created = true;
}

void AvDestroy () {
    if (!s_created)
        return;
    RunSteps(s_destroySteps, sizeof(s_destroySteps) / sizeof(s_destroySteps[0]));
    s_created = false;
}

void AvUpdate (float seconds) {
    // Written as a negated comparison so that a NaN step is turned away along with zero and
    // negative ones.
    if (!s_created || !(seconds > 0))
        return;
    // The engine's agents step first and count in milliseconds, so a frame of 0.016 seconds
    // becomes 16. The modules after them take the same step in seconds.
    AgentUpdate(MathRoundToUnsigned(seconds * 1000));
    AvCharLoadPendingGhosts();
    AvMusicUpdate(seconds);
    TriggerUpdate(seconds);
    ManagerUpdate(seconds);
    AvSelectUpdate(seconds);
    AvShadowsUpdate(seconds);
}

// Appends the frame's models and reports which stretch of the array belongs to the agent views.
// With 10 models on entry, 4 from footprints and ghosts and 6 from views, first is 14 and count is
// 6; projectiles and streaks follow from 20. Before creation the stretch is empty and starts at
// the array's end. Either out pointer may be null, but the array may not.
void AvCollectDrawables (float seconds, TArray<HGrModel> * models, unsigned * first, unsigned * count) {
    unsigned start = models->Count(), added = 0;
    if (s_created) {
        CompositePollPending();
        AvShadowsUpdateFocus(ManagerGetFocusAgent());
        AvFootprintsCollect(models);
        GhostAnimateAll(seconds, models);
        // Counted again here because footprints and ghosts have just been appended; the value
        // taken on entry would put them in the views' stretch.
        start = models->Count();
        added = ManagerCollectDrawables(seconds, models);
        AvProjectilesAnimate(seconds, models);
        AvStreaksAnimate(seconds, models);
    }
    if (first)
        *first = start;
    if (count)
        *count = added;
}

void AvBeginCinematic () {
    ManagerSetMode(AV_MODE_CINEMATIC);
    AvDisableSelection();
    // Read before the next line overwrites it, or the end of the cinematic would restore the
    // cinematic's own quality.
    s_cinematicShadowQuality = AvShadowGetQuality();
    AvShadowSetQuality(CINEMATIC_SHADOW_QUALITY);
}

void AvEndCinematic () {
    ManagerClearMode(AV_MODE_CINEMATIC);
    AvEnableSelection();
    // Every character view, by kind: the selection match would pass over the dead and the
    // classes that are never picked, and leave them in the cinematic's pose.
    for (AgentId agent = 1; agent < ManagerGetAgentCount(); ++agent) {
        // Ids start at 1 because 0 is no agent, and the count is an exclusive upper bound. Ids
        // whose view is missing or not a character's are passed over.
        CAgentView * view = ManagerFindChar(agent);
        if (!view)
            continue;
        // The pose is ended first, then both hands are equipped again from the items the character
        // client holds for them. A hand whose item is 0 gets no equip action.
        AvCharEndCinematic(view);
        for (uint32_t hand = 0; hand < HAND_SLOTS; ++hand)
            if (const uint32_t item = CharCliAgentGetProp(agent, hand))
                AvCharEquip(agent, hand, item);
    }
    AvShadowSetQuality(s_cinematicShadowQuality);
}

bool AvIsCinematic () {
    return ManagerTestMode(AV_MODE_CINEMATIC) != 0;
}

void AvDefer (AvProc proc) {
    AvCharDefer(proc);
}

void AvMusicCue (uint32_t cue) {
    AvMusicPlayCue(cue);
}

void AvSetSkillTextStyle (uint32_t value) {
    ManagerSetSkillTextStyle(value);
}

//===========================================================================
// Views
//===========================================================================
namespace {

// The steps depend on their order: the old view goes before the new one is added, selection hears
// of the view once the manager has it, and the message goes out last, so a receiver can already
// look the view up.
void CreateChar (AgentId agent, uint32_t classId, uint32_t player) {
    if (!Creatable(agent, "character"))
        return;
    Replace(agent, "character");
    ManagerAddView(AvCharCreateView(agent, classId, CharCliAgentGetRelation(agent), player));
    AvSelectOnViewCreated(agent);
    AvCallsRecord(AV_CALL_CREATE_CHAR_VIEW, agent, true, { classId, player });
    PostAgentId(AV_UI_MSG_VIEW_CREATED, agent);
}

} // namespace

void AvCreateCharView (AgentId agent, uint32_t classId) {
    // Player number 0 marks a character that is no player's; AvIsPlayer tests for exactly that.
    CreateChar(agent, classId, 0);
}

void AvCreateCharViewFor (AgentId agent, uint32_t classId, uint32_t playerNumber) {
    CreateChar(agent, classId, playerNumber);
}

// Works like the character's creation but tells neither selection nor the interface: no created
// message is posted for gadgets, nor for items below.
void AvCreateGadgetView (AgentId agent, uint32_t gadgetId) {
    if (!Creatable(agent, "gadget"))
        return;
    Replace(agent, "gadget");
    ManagerAddView(AvGadgetCreateView(agent, gadgetId));
    AvCallsRecord(AV_CALL_CREATE_GADGET_VIEW, agent, true, { gadgetId });
}

void AvCreateItemView (AgentId agent, uint32_t itemId) {
    if (!Creatable(agent, "item"))
        return;
    Replace(agent, "item");
    ManagerAddView(AvItemCreateView(agent, itemId));
    AvCallsRecord(AV_CALL_CREATE_ITEM_VIEW, agent, true, { itemId });
}

// The message goes out even when there was no view to remove, so receivers must accept an id they
// do not know. By then a view that did exist is gone.
void AvDestroyView (AgentId agent) {
    if (CAgentView * view = ManagerFindAgent(agent)) {
        // Recorded before the removal because the type is read from the view itself.
        AvCallsRecord(AV_CALL_DESTROY_VIEW, agent, true, { view->m_typeWord });
        ManagerRemoveView(view);
    }
    PostAgentId(AV_UI_MSG_VIEW_DESTROYED, agent);
}

// Unlike AvDestroyView this touches gadget views only, logs a missing one and posts no message.
void AvRemoveGadgetView (AgentId agent) {
    if (CAgentView * view = Needed(ManagerFindGadget(agent), agent, "AvRemoveGadgetView")) {
        AvCallsRecord(AV_CALL_DESTROY_VIEW, agent, true, { view->m_typeWord });
        ManagerRemoveView(view);
    }
}

// A missing item view is passed over without a log line. One that is found may outlive the call,
// since the item module keeps it while a pick-up is under way.
void AvRemoveItemView (AgentId agent) {
    if (CAgentView * view = ManagerFindItem(agent))
        ItemViewRemoveUnlessPickingUp(view);
}

// Needs both halves: a view here and an agent the engine still holds valid.
bool AvValidate (AgentId agent) {
    return ManagerFindAgent(agent) && AgentIsValid(agent);
}

uint32_t AvGetType (AgentId agent) {
    const CAgentView * view = ManagerFindAgent(agent);
    return view ? view->m_typeWord : 0;
}

void AvSetMaxAlpha (AgentId agent, uint32_t alpha) {
    // Clamped before the cast, since a plain cast would wrap: 256 would become 0 and hide the
    // view, where the clamp gives 255.
    if (CAgentView * view = Needed(ManagerFindAgent(agent), agent, "AvSetMaxAlpha"))
        view->SetMaxAlpha((uint8_t)(alpha < 255 ? alpha : 255));
}

//===========================================================================
// Position and focus
//===========================================================================
void AvGetPosition (MathVec3 * out, AgentId agent) {
    // The out value is written in every case; a missing view gives zeros, which a caller cannot
    // tell from a view at the origin.
    const CAgentView * view = Needed(ManagerFindAgent(agent), agent, "AvGetPosition");
    *out = view ? view->m_position : MathVec3{ 0, 0, 0 };
}

void AvGetDirection (MathVec2 * out, AgentId agent) {
    const CAgentView * view = Needed(ManagerFindAgent(agent), agent, "AvGetDirection");
    *out = view ? view->m_direction : MathVec2{ 0, 0 };
}

float AvGetHeight (AgentId agent) {
    const CAgentView * view = Needed(ManagerFindAgent(agent), agent, "AvGetHeight");
    return view ? view->Height() : 0;
}

void AvGetVelocity (MathVec3 * out, AgentId agent) {
    CAgentView * view = Needed(ManagerFindAgent(agent), agent, "AvGetVelocity");
    if (view)
        view->GetVelocity(out);
    else
        *out = { 0, 0, 0 };
}

AgentId AvGetFocusAgent () {
    return ManagerGetFocusAgent();
}

uint32_t AvGetFocusMarker () {
    return ManagerGetFocusMarker();
}

void AvSetFocusAgent (AgentId agent) {
    // Agent 0 passes this check. Every accepted call posts the message, even when the focus stays
    // on the same agent.
    if (agent >= AGENT_MAX_ID) {
        LogMsg(2, "Agent views: focus on agent %u past the agent ids; dropped", agent);
        return;
    }
    ManagerSetFocusAgent(agent);
    PostAgentId(AV_UI_MSG_FOCUS_AGENT, agent);
}

void AvSetFocusMarker (uint32_t marker) {
    // Unlike the agent's focus, the marker's is announced only when the manager accepts it. The
    // position is then looked up so that the message carries it along with the marker.
    if (!ManagerSetFocusMarker(marker))
        return;
    CharCliMarkerView record;
    CharCliMarkerGet(marker, &record);
    AvUiFocusMarker focus = { marker, record.x, record.y, record.plane, record.reserved };
    AvPost(AV_UI_MSG_FOCUS_MARKER, &focus);
}

//===========================================================================
// Picking, masks, selection and targets
//===========================================================================
AgentId AvPick (uint32_t mask, const MathVec2 & screenPoint) {
    // Returns 0, the id of no agent, both before creation and when nothing lies under the point.
    if (!s_created)
        return 0;
    const CAgentView * view = ManagerPick(mask, screenPoint);
    return view ? view->m_agent : 0;
}

void AvEnumAgents (uint32_t mask, TArray<AgentId> * out) {
    ManagerEnumAgents(mask, out);
}

#if defined(VD_TEST_BUILD)
void AvEnumAllAgents (TArray<AgentId> * out) {
    ManagerEnumAllAgents(out);
}
#endif

void AvEnumAgentsInRect (const float rect[4], uint32_t mask, TArray<AgentId> * out) {
    // Before creation the array is left as the caller passed it, not emptied.
    if (s_created)
        ManagerEnumAgentsInRect(rect, mask, out);
}

bool AvMatch (AgentId agent, uint32_t mask) {
    CAgentView * view = ManagerFindAgent(agent);
    // Match must have somewhere to write its score, but only its yes or no matters here.
    float score;
    return view && view->Match(mask, &score);
}

void AvSetNameMask (uint32_t mask) {
    ManagerSetNameMask(mask);
}

void AvSetNearNameMask (uint32_t mask) {
    ManagerSetNearNameMask(mask);
}

void AvDisableSelection () {
    ManagerDisableSelection();
}

void AvEnableSelection () {
    ManagerEnableSelection();
}

// The server and the interface name targets: one without a view is a request that does
// not apply, never one for the selection module's assertions.
void AvSetTarget (AgentId agent) {
    // Agent 0 skips the lookup and goes straight on, which is how the target is cleared.
    if (!agent || Needed(ManagerFindAgent(agent), agent, "AvSetTarget"))
        AvSelectSetManual(agent);
}

void AvSetHover (AgentId agent) {
    if (!agent || Needed(ManagerFindAgent(agent), agent, "AvSetHover"))
        AvSelectSetHover(agent);
}

namespace {

// Shared end of the target cycling calls. A search that finds nothing gives a null view, which
// becomes agent 0, so it also clears the manual target instead of leaving the old one.
AgentId Chosen (const CAgentView * view) {
    const AgentId agent = view ? view->m_agent : 0;
    AvSelectSetManual(agent);
    return agent;
}

} // namespace

AgentId AvTargetNearest (uint32_t mask) {
    return Chosen(SelectCycleNearest(mask));
}

AgentId AvTargetNext (uint32_t mask) {
    return Chosen(SelectCycleNext(mask));
}

AgentId AvTargetPrevious (uint32_t mask) {
    return Chosen(SelectCyclePrevious(mask));
}

AgentId AvTargetRight (uint32_t mask) {
    return Chosen(SelectCycleSideways(mask, true));
}

AgentId AvTargetLeft (uint32_t mask) {
    return Chosen(SelectCycleSideways(mask, false));
}

// Resets the cycling along with the target and the hover, so a later next or previous does not
// carry on from before the clear.
void AvTargetClear () {
    SelectCycleReset();
    AvSelectSetManual(0);
    AvSelectSetHover(0);
}

//===========================================================================
// Character queries
//===========================================================================
uint8_t AvGetCharState (AgentId agent) {
    Needed(ManagerFindChar(agent), agent, "AvGetCharState");
    return 0;
}

// The kind asks for the light variant (labels) when non-zero.
void AvGetNameColor (uint32_t * out, AgentId agent, uint32_t kind) {
    // The downcast here relies on ManagerFindChar returning character views only.
    const CAgentView * view = Needed(ManagerFindChar(agent), agent, "AvGetNameColor");
    *out = view ? static_cast<const CCharView *>(view)->GetNameColor(kind != 0) : 0;
}

namespace {

// A character with a view shows its visible copy, which waits for the effects still
// queued (a blow's damage until it lands); a dead one reads a full server share.
void GetStat (AgentId agent, uint32_t stat, AvStatRecord * out) {
    ASSERT(out);
    const CCharView * view = AvFindCharView(agent);
    // The stat is checked before it indexes the visible copy. Without a view the shared data
    // answers instead.
    if (!view || stat >= AV_CHAR_STATS) {
        AvCharDataGetStat(agent, stat, out);
        return;
    }
    const IAgentView::CCharData & shown = view->m_dataVisible;
    const IAgentView::CCharStat & block = shown.stats[stat];
    // Death overrides the numbers but not the maximum or the status: a dead character with a
    // maximum of 480 reads shown 0, rate 0, maximum 480 and server fraction 1.
    const bool dead = (shown.status & AV_CHAR_STATUS_DEAD) != 0;
    out->shown = dead ? 0 : AvCharStatShown(block);
    out->maximum = block.maximum;
    out->localRate = dead ? 0 : block.localRate;
    // The comparison sends a negative fraction to 0, and a NaN one too, since NaN is not above 0.
    out->serverFraction = dead ? 1.0f : (block.serverFraction > 0 ? block.serverFraction : 0);
    out->status = shown.status;
}

} // namespace

void AvGetCharEnergy (AgentId agent, AvStatRecord * out) {
    GetStat(agent, AV_CHAR_STAT_ENERGY, out);
}

void AvGetCharHealth (AgentId agent, AvStatRecord * out) {
    GetStat(agent, AV_CHAR_STAT_HEALTH, out);
}

uint32_t AvGetCharLevel (AgentId agent) {
    const CCharView * view = AvFindCharView(agent);
    // The visible level can lag behind the shared one: after AvCharSetLevelCelebrate it stays at
    // the old value until the queued effect applies.
    return view ? view->m_dataVisible.level : AvCharDataGetLevel(agent);
}

uint32_t AvGetPlayerId (AgentId agent) {
    const CAgentView * view = ManagerFindChar(agent);
    // Only a view knows its player, so a character present just in the shared data reads 0 here
    // and is no player to AvIsPlayer. AvIsChar does count it.
    return view ? AvCharGetPlayer(view) : 0;
}

void AvGetCharProfessions (AgentId agent, uint32_t * primary, uint32_t * secondary) {
    // Both out pointers are written on either path and must not be null.
    if (const CCharView * view = AvFindCharView(agent)) {
        *primary = view->GetProfession(0);
        *secondary = view->GetProfession(1);
        return;
    }
    *primary = AvCharDataGetProfession(agent, 0);
    *secondary = AvCharDataGetProfession(agent, 1);
}

uint32_t AvGetCharAllegiance (AgentId agent) {
    const CAgentView * view = ManagerFindChar(agent);
    return view ? AvCharGetAllegiance(view) : AV_ALLEGIANCE_NONE;
}

uint32_t AvGetCharFlags (AgentId agent) {
    const CCharView * view = AvFindCharView(agent);
    return view ? view->m_dataVisible.status : AvCharDataGetStatus(agent);
}

uint32_t AvGetCharTeamColor (AgentId agent) {
    const CAgentView * view = Needed(ManagerFindChar(agent), agent, "AvGetCharTeamColor");
    return view ? static_cast<const CCharView *>(view)->GetTeamColor() : 0;
}

bool AvIsCharPartyNpc (AgentId agent) {
    const CAgentView * view = ManagerFindChar(agent);
    // The class indexes the client's class table, and the party bit is read from there, not from
    // the agent's status.
    return view && (CharCliClassGetData(AvCharGetClass(view))->words[CLASS_FLAGS_WORD] & CHAR_CLASS_FLAG_PARTY);
}

bool AvIsPlayer (AgentId agent) {
    return AvGetPlayerId(agent) != 0;
}

bool AvIsChar (AgentId agent) {
    return ManagerFindChar(agent) || AvCharDataIsKnown(agent);
}

//===========================================================================
// Gadgets
//===========================================================================
uint32_t AvGetGadgetKind (AgentId agent) {
    const CAgentView * view = Needed(ManagerFindGadget(agent), agent, "AvGetGadgetKind");
    if (!view)
        return 0;
    const uint32_t kind = AvGadgetGetId(view);
    // The id is checked against the table before it is used as an index; one past the end reads as
    // 0, as does a missing view.
    return kind < GadgetCliGetKindCount() ? GadgetCliGetKind(kind).kindFlags : 0;
}

void AvGadgetSetUnselectable (AgentId agent, bool on) {
    if (CAgentView * view = Needed(ManagerFindGadget(agent), agent, "AvGadgetSetUnselectable")) {
        AvCallsRecord(AV_CALL_GADGET_SET_UNSELECTABLE, agent, true, { on ? 1u : 0u });
        if (on) {
            // The flag stops new selection, while the two calls after it take down the marks
            // already showing. Clearing the flag later does not bring those marks back.
            view->m_flags |= AV_FLAG_UNSELECTABLE;
            view->SetTargetHighlight(false);
            view->SetAutoTargetMark(false);
        }
        else {
            view->m_flags &= ~AV_FLAG_UNSELECTABLE;
        }
    }
}

//===========================================================================
// Items
//===========================================================================
void AvItemDropFrom (AgentId item, AgentId source) {
    CAgentView * view = ManagerFindAgent(source);
    if (!view)
        return;
    // Announced before the drop is handed to the source. The item needs no view of its own yet;
    // only the source must have one.
    ItemViewExpectSpawn(item);
    AvCallsRecord(AV_CALL_ITEM_DROP_FROM, item, true, { source });
    if (view->m_typeWord == AV_TYPE_CHAR)
        AvCharAddDrop(view, item);
    else if (view->m_typeWord == AV_TYPE_GADGET)
        AvGadgetAddDrop(view, item);
}

uint32_t AvGetItemId (AgentId item) {
    const CAgentView * view = ManagerFindItem(item);
    return view ? AvItemGetId(view) : 0;
}

void AvItemPickedUpBy (AgentId item, AgentId character) {
    CAgentView * view = ManagerFindItem(item);
    if (!view)
        return;
    // The pick-up is played only if the character has a view to play it towards; otherwise the
    // item's view is simply removed.
    if (ManagerFindChar(character))
        AvItemBeginPickUp(view, character);
    else
        ItemViewRemoveUnlessPickingUp(view);
}
