// Agent views' least form (see agentview.h).
#include "vd/agentview/agentview.h"
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>
#include "base/rtl/err.h"
#include "engine/frame/frame.h"

// Keeps track of which agents have gadget, character and item views and writes down what the views
// are told, without drawing anything. Each kind has a set of agent ids, which create and remove
// calls change and later calls consult, and a bounded list of calls that can be read back in
// order. Character creation, removal and control also go out as frame broadcasts. Procedures run
// at once unless held, and then in queue order. The state is static and has no lock, so calls must
// come from one thread; the reset functions empty it group by group.
static int      s_selectionDisabled;
static uint32_t s_shadowQuality;

void AvDisableSelection () {
    ++s_selectionDisabled;
}

void AvEnableSelection () {
    // Disables nest through the counter: after two calls of AvDisableSelection, one enable leaves
    // it at 1 and selection stays off until the second brings it to 0.
    --s_selectionDisabled;
}

bool AvIsSelectionEnabled () {
    return s_selectionDisabled <= 0;
}

void AvSetShadowQuality (uint32_t quality) {
    // Callers must pass 0 to 4; the value is only stored for AvGetShadowQuality.
    ASSERT(quality <= 4);
    s_shadowQuality = quality;
}

uint32_t AvGetShadowQuality () {
    return s_shadowQuality;
}

void AvResetForMap () {
}

void AvDestroyAll () {
}

//===========================================================================
// Gadget views
//===========================================================================
namespace {

// The agents with a view (agent ids are below 0x4000), and the latest calls, in order:
// the server's messages steer them, so the record keeps only the newer half once full.
const size_t GADGET_CALLS_KEPT = 4096;
std::set<uint32_t>        s_gadgetViews;
// Pointers handed out by AvStandInGetGadgetCalls point into this storage, so adding a record can
// move or shift what they refer to.
std::vector<AvGadgetCall> s_gadgetCalls;

// Shared by the gadget, character and item lists, so all three have the same bound and drop their
// oldest entries in the same way.
template <class T>
void Keep (std::vector<T> * calls, const T & call) {
    // Dropping half at a time avoids shifting the whole list on each call once it is full. With
    // 4096 entries held, the next call erases the oldest 2048 and appends one, leaving 2049.
    if (calls->size() >= GADGET_CALLS_KEPT)
        calls->erase(calls->begin(), calls->begin() + GADGET_CALLS_KEPT / 2);
    calls->push_back(call);
}

void Record (uint32_t call, uint32_t agent, uint32_t value) {
    Keep(&s_gadgetCalls, AvGadgetCall{ call, agent, value });
}

} // namespace

void AvCreateGadgetView (uint32_t agent, uint32_t gadgetKind) {
    // Creating a view for an agent that already has one leaves the set unchanged, but the call is
    // still recorded.
    s_gadgetViews.insert(agent);
    Record(AV_GADGET_CREATE, agent, gadgetKind);
}

void AvDestroyGadgetView (uint32_t agent) {
    // The erase returns 0 or 1, so it serves as the existence test too: destroying a view twice
    // records one call, not two.
    if (s_gadgetViews.erase(agent))
        Record(AV_GADGET_DESTROY, agent, 0);
}

bool AvHasGadgetView (uint32_t agent) {
    return s_gadgetViews.count(agent) != 0;
}

void AvGadgetActivate (uint32_t agent, uint32_t stateFlags) {
    // Without a gadget view the request is dropped with no record, whereas the value, team and
    // switch setters below assert that the view exists.
    if (AvHasGadgetView(agent))
        Record(AV_GADGET_ACTIVATE, agent, stateFlags);
}

void AvGadgetDeactivate (uint32_t agent, uint32_t stateFlags) {
    if (AvHasGadgetView(agent))
        Record(AV_GADGET_DEACTIVATE, agent, stateFlags);
}

void AvGadgetLaunch (uint32_t agent) {
    if (AvHasGadgetView(agent))
        Record(AV_GADGET_LAUNCH, agent, 0);
}

void AvGadgetSetValue (uint32_t agent, uint8_t value) {
    // The view is a precondition here, so a caller that cannot be sure of it must ask
    // AvHasGadgetView first.
    ASSERT(AvHasGadgetView(agent));
    Record(AV_GADGET_VALUE, agent, value);
}

void AvGadgetSetTeam (uint32_t agent, uint32_t teamToken) {
    ASSERT(AvHasGadgetView(agent));
    Record(AV_GADGET_TEAM, agent, teamToken);
}

void AvGadgetSetDisplaySwitch (uint32_t agent, uint32_t on) {
    ASSERT(AvHasGadgetView(agent));
    Record(AV_GADGET_SWITCH, agent, on);
}

// Gives the stored records, oldest first, without copying them. The pointer holds only until the
// next recorded gadget call or reset, and with a count of 0 it must not be read.
const AvGadgetCall * AvStandInGetGadgetCalls (unsigned * count) {
    *count = (unsigned)s_gadgetCalls.size();
    return s_gadgetCalls.data();
}

// Forgets views and records together and records no destroy calls for the views that were still
// there.
void AvStandInResetGadgets () {
    s_gadgetViews.clear();
    s_gadgetCalls.clear();
}

//===========================================================================
// Character views
//===========================================================================
namespace {

std::set<uint32_t>      s_charViews;
std::vector<AvCharCall> s_charCalls;
// One path for all characters: each accepted sound replaces it, so it belongs to the latest
// AV_CHAR_PLAY_SOUND record only.
std::wstring            s_charSoundPath;
bool                    s_modeFlag;
uint32_t                s_manualTarget;

// Writes a record whether or not the agent has a view; ViewRecord adds that check. Words go in
// from index 0 in the order given and the rest stay 0, so { 3, 9 } fills words[0] and words[1].
// The list length is not checked against the array; the callers here pass four at most.
void CharRecord (uint32_t call, uint32_t agent, std::initializer_list<uint32_t> words, float value = 0.0f) {
    AvCharCall rec = { call, agent, {}, value };
    unsigned i = 0;
    for (uint32_t word : words)
        rec.words[i++] = word;
    Keep(&s_charCalls, rec);
}

// Calls that a view takes only when it exists.
void ViewRecord (uint32_t call, uint32_t agent, std::initializer_list<uint32_t> words, float value = 0.0f) {
    if (AvHasCharView(agent))
        CharRecord(call, agent, words, value);
}

void PostAgent (uint32_t msgId, uint32_t agent) {
    // The id itself travels in the pointer argument, so a receiver converts it back to an integer
    // and must not dereference it.
    FrameBroadcastMsg(msgId, (void *)(uintptr_t)agent, nullptr);
}

} // namespace

void AvCharCreateMonster (uint32_t agent, uint32_t classWord) {
    // The view enters the set before the broadcast, so a receiver that asks AvHasCharView about
    // the new agent finds it.
    s_charViews.insert(agent);
    CharRecord(AV_CHAR_CREATE_MONSTER, agent, { classWord });
    PostAgent(AV_UI_MSG_CHAR_CREATED, agent);
}

void AvCharCreatePlayer (uint32_t agent, uint32_t classWord, uint32_t player) {
    s_charViews.insert(agent);
    CharRecord(AV_CHAR_CREATE_PLAYER, agent, { classWord, player });
    PostAgent(AV_UI_MSG_CHAR_CREATED, agent);
}

bool AvHasCharView (uint32_t agent) {
    return s_charViews.count(agent) != 0;
}

void AvAgentRemove (uint32_t agent) {
    // The view is gone before the broadcast goes out. Unlike AvDestroyGadgetView, this records and
    // broadcasts even when the agent had no character view.
    s_charViews.erase(agent);
    CharRecord(AV_CHAR_REMOVE, agent, {});
    PostAgent(AV_UI_MSG_AGENT_REMOVED, agent);
}

void AvSetControlled (uint32_t agent) {
    CharRecord(AV_CHAR_SET_CONTROLLED, agent, {});
    PostAgent(AV_UI_MSG_CONTROLLED, agent);
}

void AvSetRelation (uint32_t agent, uint32_t kind) {
    ViewRecord(AV_CHAR_SET_RELATION, agent, { kind });
}

void AvSetTarget (uint32_t agent) {
    // Stored without looking for a view, so AvGetManualTarget returns exactly the last id given,
    // including 0.
    s_manualTarget = agent;
    CharRecord(AV_CHAR_SET_TARGET, agent, {});
}

uint32_t AvGetManualTarget () {
    return s_manualTarget;
}

void AvObserveMarker (uint32_t marker) {
    // A marker has no agent, so the record carries agent 0 and the marker goes into the words.
    CharRecord(AV_CHAR_OBSERVE_MARKER, 0, { marker });
}

void AvPlayCharSound (uint32_t agent, const wchar_t path[], uint32_t flags) {
    if (!AvHasCharView(agent))
        return;
    // The text is copied, so the caller's buffer need not outlive the call. The path must not be
    // null once the agent has a view; without one the function has returned before touching it.
    s_charSoundPath = path;
    CharRecord(AV_CHAR_PLAY_SOUND, agent, { flags });
}

const wchar_t * AvStandInGetCharSoundPath () {
    return s_charSoundPath.c_str();
}

void AvPlayerLeft (uint32_t agent) {
    CharRecord(AV_CHAR_PLAYER_LEFT, agent, {});
}

bool AvTestModeFlag () {
    return s_modeFlag;
}

void AvCharSetEquip (uint32_t agent, uint32_t viewSlot, uint32_t item) {
    // View slots run from 0 to 8, and the check comes before the view test, so a bad slot asserts
    // even for an agent without a view.
    ASSERT(viewSlot <= 8);
    ViewRecord(AV_CHAR_SET_EQUIP, agent, { viewSlot, item });
}

void AvCharClearEquip (uint32_t agent, uint32_t viewSlot) {
    ASSERT(viewSlot <= 8);
    ViewRecord(AV_CHAR_CLEAR_EQUIP, agent, { viewSlot });
}

void AvCharSetAura (uint32_t agent, uint32_t aura, uint32_t on) {
    ViewRecord(AV_CHAR_SET_AURA, agent, { aura, on });
}

// Without a view the values wait for it (the second path): recorded all the same.
void AvCharSetDisplayInfo (uint32_t agent, uint32_t value1, uint32_t value2) {
    ASSERT(agent);
    CharRecord(AV_CHAR_DISPLAY_INFO, agent, { value1, value2 });
}

void AvCharSetControlledValue (uint32_t agent, uint32_t value) {
    ViewRecord(AV_CHAR_CONTROLLED_VALUE, agent, { value });
}

void AvCharSetOverrideClass (uint32_t agent, uint32_t classId) {
    // An override needs an existing view, while clearing one for an agent without a view is
    // quietly ignored.
    ASSERT(AvHasCharView(agent));
    CharRecord(AV_CHAR_SET_OVERRIDE, agent, { classId });
}

void AvCharClearOverrideClass (uint32_t agent) {
    ViewRecord(AV_CHAR_CLEAR_OVERRIDE, agent, {});
}

void AvCharSetStatus (uint32_t agent, uint32_t bits) {
    CharRecord(AV_CHAR_SET_STATUS, agent, { bits });
}

void AvCharSetStatus2 (uint32_t agent, uint32_t bits) {
    CharRecord(AV_CHAR_SET_STATUS2, agent, { bits });
}

void AvCharSetBaseModifier (uint32_t agent, uint32_t base, uint32_t modifier) {
    ASSERT(AvHasCharView(agent));
    CharRecord(AV_CHAR_BASE_MODIFIER, agent, { base, modifier });
}

void AvCharSetByteValue (uint32_t agent, uint32_t value) {
    ViewRecord(AV_CHAR_BYTE_VALUE, agent, { value });
}

// Without a view the values wait for it: recorded all the same.
void AvCharSetPool (uint32_t agent, uint32_t pool, float value, float rate) {
    ASSERT(agent);
    uint32_t rateBits;
    // The record has a single float, which the pool's value takes, so the rate travels as its raw
    // bits in words[1]. A rate of 1.0 is stored as 0x3F800000, and a reader must copy the bits
    // back into a float rather than convert the number.
    memcpy(&rateBits, &rate, sizeof(rateBits));
    CharRecord(AV_CHAR_POOL, agent, { pool, rateBits }, value);
}

void AvCharPointEvent (float x, float, uint32_t plane, uint32_t agent, uint32_t value16, uint32_t value8a,
        uint32_t value8b) {
    // Of the point only x is kept, in the record's float; y is not recorded.
    CharRecord(AV_CHAR_POINT_EVENT, agent, { plane, value16, value8a, value8b }, x);
}

void AvCharPointAction (uint32_t agent, float, float, uint32_t plane, float value, uint32_t value1,
        uint32_t value2) {
    // The two coordinates are not recorded; the float of the record is the separate value
    // argument.
    ViewRecord(AV_CHAR_POINT_ACTION, agent, { plane, value1, value2 }, value);
}

void AvGadgetPointAction (uint32_t agent, float, float, uint32_t plane, float, uint32_t, uint32_t) {
    // Looks for a gadget view, not a character view, and keeps just the plane.
    if (AvHasGadgetView(agent))
        Record(AV_GADGET_POINT_ACTION, agent, plane);
}

void AvCharSetPair (uint32_t agent, uint32_t first, uint32_t second) {
    ViewRecord(AV_CHAR_PAIR, agent, { first, second });
}

void AvGadgetSetPair (uint32_t agent, uint32_t first, uint32_t) {
    if (AvHasGadgetView(agent))
        Record(AV_GADGET_PAIR, agent, first);
}

void AvApplyListData (uint32_t kind, uint32_t first, uint32_t second, const uint32_t words[5], const uint16_t[5],
        const uint8_t[5]) {
    // Reads words[0] alone from the three arrays, so the record cannot show differences in the
    // other entries.
    CharRecord(AV_APPLY_LIST_DATA, 0, { kind, first, second, words[0] });
}

void AvApplyKind (uint32_t kind) {
    CharRecord(AV_APPLY_KIND, 0, { kind });
}

void AvApplyVectors (uint32_t kind, const float vector3[3], const float[2]) {
    // The first component of vector3 stands for the whole vector in the record, so vector3 must
    // point to at least one float.
    CharRecord(AV_APPLY_VECTORS, 0, { kind }, vector3[0]);
}

void AvCharShowGain (uint32_t agent, uint32_t amount) {
    CharRecord(AV_CHAR_SHOW_GAIN, agent, { amount });
}

void AvCharShowGainKind (uint32_t agent, uint32_t kind, uint32_t amount) {
    ASSERT(kind <= 3);
    CharRecord(AV_CHAR_SHOW_GAIN_KIND, agent, { kind, amount });
}

// The number is used twice, pasted into the function name and added to AV_CHAR_KIND, so the two
// cannot drift apart: AV_KIND_AV(11) defines AvCharKind11, which records AV_CHAR_KIND + 11. The
// three forms differ in the words they store: none, v, or s then v.
#define AV_KIND_A(n)   void AvCharKind##n (uint32_t a) { CharRecord(AV_CHAR_KIND + n, a, {}); }
#define AV_KIND_AV(n)  void AvCharKind##n (uint32_t a, uint32_t v) { CharRecord(AV_CHAR_KIND + n, a, { v }); }
#define AV_KIND_ASV(n) \
    void AvCharKind##n (uint32_t a, uint32_t s, uint32_t v) { CharRecord(AV_CHAR_KIND + n, a, { s, v }); }
AV_KIND_AV(0)
AV_KIND_A(1)
AV_KIND_A(2)
AV_KIND_A(3)
AV_KIND_ASV(4)
AV_KIND_A(9)
AV_KIND_AV(11)
AV_KIND_A(12)
AV_KIND_A(13)
AV_KIND_A(19)
AV_KIND_ASV(20)
AV_KIND_AV(29)
AV_KIND_AV(30)
AV_KIND_AV(31)
AV_KIND_AV(36)
AV_KIND_AV(37)
AV_KIND_ASV(38)
AV_KIND_AV(39)
AV_KIND_ASV(41)
AV_KIND_A(46)
AV_KIND_A(47)
AV_KIND_A(49)
AV_KIND_ASV(50)
AV_KIND_ASV(54)
AV_KIND_A(58)
AV_KIND_A(59)
AV_KIND_ASV(60)
AV_KIND_AV(65)
AV_KIND_AV(66)
#undef AV_KIND_A
#undef AV_KIND_AV
#undef AV_KIND_ASV

void AvCharKind22a (uint32_t agent, uint32_t value, uint32_t word1, uint32_t word0) {
    // The words keep the parameter order, so word1 lands in words[1] and word0 in words[2].
    CharRecord(AV_CHAR_KIND + 22, agent, { value, word1, word0 });
}

void AvCharKind22b (uint32_t agent, uint32_t value, uint32_t word2) {
    // This form and the two after it have call codes of their own, so a reader can tell them from
    // AvCharKind22a, which uses AV_CHAR_KIND + 22.
    CharRecord(AV_CHAR_KIND22B, agent, { value, word2 });
}

void AvCharKind22c (uint32_t agent, uint32_t value, uint32_t word3) {
    CharRecord(AV_CHAR_KIND22C, agent, { value, word3 });
}

void AvCharKind22d (uint32_t agent, uint32_t value, uint32_t word4) {
    CharRecord(AV_CHAR_KIND22D, agent, { value, word4 });
}

void AvCharFloat16 (uint32_t agent, uint32_t source, float value, uint32_t pending, uint32_t index) {
    // The float goes into the record's value whatever its place among the parameters, so the words
    // here are source, pending, index.
    CharRecord(AV_CHAR_FLOAT + 16, agent, { source, pending, index }, value);
}

void AvCharFloat33 (uint32_t agent, uint32_t pool, float value) {
    CharRecord(AV_CHAR_FLOAT + 33, agent, { pool }, value);
}

void AvCharFloat43 (uint32_t agent, uint32_t pool, float value) {
    CharRecord(AV_CHAR_FLOAT + 43, agent, { pool }, value);
}

void AvCharFloat52 (uint32_t agent, uint32_t source, uint32_t pool, float value, uint32_t pending, uint32_t variant) {
    // Fills four words, with pool second; the float between pool and pending is taken out into the
    // record's value.
    CharRecord(AV_CHAR_FLOAT + 52, agent, { source, pool, pending, variant }, value);
}

void AvCharFloat61 (uint32_t agent, float value) {
    CharRecord(AV_CHAR_FLOAT + 61, agent, {}, value);
}

void AvCharFloat62 (uint32_t agent, uint32_t pool, float value) {
    CharRecord(AV_CHAR_FLOAT + 62, agent, { pool }, value);
}

void AvCharFloat63 (uint32_t agent, float value) {
    CharRecord(AV_CHAR_FLOAT + 63, agent, {}, value);
}

const AvCharCall * AvStandInGetCharCalls (unsigned * count) {
    *count = (unsigned)s_charCalls.size();
    return s_charCalls.data();
}

// Clears the views without removal records or broadcasts, and also resets the mode flag, so a
// caller that needs the flag sets it again afterwards.
void AvStandInResetChars () {
    s_charViews.clear();
    s_charCalls.clear();
    s_charSoundPath.clear();
    s_modeFlag = false;
    s_manualTarget = 0;
}

void AvStandInSetModeFlag (bool set) {
    s_modeFlag = set;
}

//===========================================================================
// Procedures behind the pending events
//===========================================================================
namespace {

bool                s_holdProcs;
std::vector<AvProc> s_heldProcs;

} // namespace

void AvQueueProc (AvProc proc) {
    // The second test keeps the order while a release is under way: the hold is already off, but a
    // new procedure must not overtake those still waiting. With nothing waiting it runs inside
    // this call.
    if (s_holdProcs || !s_heldProcs.empty())
        s_heldProcs.push_back(proc);
    else
        proc();
}

void AvStandInHoldProcs (bool hold) {
    // The hold ends before the queue is drained. With A and B waiting, if A queues C then C goes
    // behind B; if B, the last, queues D, the queue is already empty and D runs at once inside B.
    s_holdProcs = hold;
    if (hold)
        return;
    // A procedure that queues another while these run goes behind them.
    while (!s_heldProcs.empty()) {
        // Copied and taken off the queue before it runs, because the procedure may itself push to
        // the vector, which would invalidate a reference to its front.
        const AvProc proc = s_heldProcs.front();
        s_heldProcs.erase(s_heldProcs.begin());
        proc();
    }
}

//===========================================================================
// Item views
//===========================================================================
namespace {

std::set<uint32_t>      s_itemViews;
// An agent in here still counts in s_itemViews: the mark makes AvItemRemove leave the view alone.
std::set<uint32_t>      s_itemPickups;      // views whose pickup is queued
std::vector<AvItemCall> s_itemCalls;

void ItemRecord (uint32_t call, uint32_t agent, uint32_t value) {
    Keep(&s_itemCalls, AvItemCall{ call, agent, value });
}

} // namespace

void AvCreateItemView (uint32_t agent, uint32_t item) {
    s_itemViews.insert(agent);
    // A new view starts without a pickup mark, so an agent id used again after a pickup can be
    // removed normally.
    s_itemPickups.erase(agent);
    ItemRecord(AV_ITEM_CREATE, agent, item);
}

bool AvHasItemView (uint32_t agent) {
    return s_itemViews.count(agent) != 0;
}

void AvItemRefresh (uint32_t agent) {
    if (AvHasItemView(agent))
        ItemRecord(AV_ITEM_REFRESH, agent, 0);
}

void AvItemRemove (uint32_t agent) {
    // The order matters: the pickup test comes first and short-circuits the erase, so a view being
    // picked up stays in the set. An agent without a view also ends here, with no record.
    if (s_itemPickups.count(agent) || !s_itemViews.erase(agent))
        return;
    ItemRecord(AV_ITEM_REMOVE, agent, 0);
}

void AvItemSetAssigned (uint32_t agent, uint32_t value) {
    if (AvHasItemView(agent))
        ItemRecord(AV_ITEM_ASSIGNED, agent, value);
}

void AvItemTaken (uint32_t itemAgent, uint32_t takerAgent) {
    if (!AvHasItemView(itemAgent))
        return;
    // A taker with a character view turns the taking into a pickup: the item keeps its view and a
    // later AvItemRemove does nothing. Without such a taker the item is removed at once and gives
    // AV_ITEM_REMOVE instead of AV_ITEM_PICKUP.
    if (AvHasCharView(takerAgent)) {
        s_itemPickups.insert(itemAgent);
        ItemRecord(AV_ITEM_PICKUP, itemAgent, takerAgent);
    }
    else {
        AvItemRemove(itemAgent);
    }
}

void AvQueueItemEvent (uint32_t value, uint32_t agent) {
    ItemRecord(AV_ITEM_EVENT, agent, value);
    // An agent with a character or gadget view gives two records, the event and then its queued
    // form; any other gives the first alone. An item view does not count.
    if (AvHasCharView(agent) || AvHasGadgetView(agent))
        ItemRecord(AV_ITEM_EVENT_QUEUED, agent, value);
}

const AvItemCall * AvStandInGetItemCalls (unsigned * count) {
    *count = (unsigned)s_itemCalls.size();
    return s_itemCalls.data();
}

void AvStandInResetItems () {
    s_itemViews.clear();
    s_itemPickups.clear();
    s_itemCalls.clear();
}

//===========================================================================
// Presentation refreshes
//===========================================================================
namespace {

// Counts both kinds of refresh and keeps the last agent named; AvManagerRefreshAll leaves
// lastAgent as it was.
AvRefreshes s_refreshes;

} // namespace

void AvManagerRefreshAgent (uint32_t agent) {
    ++s_refreshes.agentCalls;
    s_refreshes.lastAgent = agent;
}

void AvManagerRefreshAll () {
    ++s_refreshes.allCalls;
}

// Returns the live counters, not a snapshot: a caller that compares before and after must copy
// them first.
const AvRefreshes & AvStandInGetRefreshes () {
    return s_refreshes;
}

void AvStandInResetRefreshes () {
    s_refreshes = AvRefreshes {};
}
