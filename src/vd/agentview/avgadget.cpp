// Gadget views: the fixed objects of the world the gadget client reports as agents
// (chests, doors, launchers). A gadget plays its open, close and launch sequences, fires
// projectiles for the server at its launch sequence's moment and hands their arrival to
// the characters' null view, lets the items that drop from it appear once it is open,
// and takes a team's or a party's colour.
//
// Its actions (launches and arrivals) wait on triggers of its own list; the open
// trigger belongs to no list, so a flush never fires it early.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avchar.h"
#include "vd/agentview/avlocal.h"
#include "vd/composite/composite.h"
#include "vd/const/constcolor.h"
#include "vd/const/consteffect.h"
#include "vd/gadget/gadgetcli.h"
#include "vd/mission/missioncli.h"

using namespace IAgentView;

namespace {

const uint32_t GADGET_OPEN            = AV_FLAG_SUBCLASS_A;
// Match accepts a kind when either bit is set in its flags.
const uint32_t GADGET_SELECTABLE      = 0x2 | 0x4;
const uint32_t GADGET_LAYER           = 3;
const uint32_t SEQ_IDLE               = 0x36F05E31;
const uint32_t SEQ_OPEN               = 0x35E6AE29;
const uint32_t SEQ_LAUNCH             = 0x6EBF21C4;
const uint32_t SEQ_EVENT_EXECUTE      = 1;
const uint32_t PLAY_ONCE              = 0x4;
const uint32_t PLAY_CUT               = 0x3;        // start at the end, no transition
const uint32_t PLAY_IDLE_CREATE       = 0x7;
const uint32_t OPEN_NO_ONCE           = 0x8;
// Open and Close read their "keep the transition" bit from different places: 0x2 here, 0x4 for
// Close. The bit that drops PLAY_ONCE, 0x8, is the same for both.
const uint32_t OPEN_KEEP_TRANSITION   = 0x2;
const uint32_t CLOSE_KEEP_TRANSITION  = 0x4;
const uint32_t TRIGGER_OPENED         = 0;
const uint32_t KEY_LAUNCH_POINT       = 0x884E;
const float    TARGET_GROUND_RADIUS   = 5;
// TeamSlot tries slot 2 first and falls back to slot 1; SetParty builds its guild texture on slot
// 2 alone.
const uint32_t TEAM_SLOT              = 2;
const uint32_t TEAM_SLOT_FALLBACK     = 1;
const uint32_t TEAM_TEXTURE_RESOLUTION = 0;
const uint32_t RING_BRIGHT            = 0xFF00FF00;
const uint32_t RING_DIM               = 0x6000FF00;
const uint32_t LABEL_COLOR            = 0xFFFFFF00;
const uint32_t LABEL_DIM_COLOR        = 0xC0FFFF00;

// Item drops that wait for their gadget to open.
struct Drop {
    AgentId item;
    AgentId gadget;
};
// One list shared by all gadget views. AvGadgetAddDrop fills it, a gadget's opened trigger takes
// out that gadget's entries, and AvGadgetShutdown clears the rest.
TArray<Drop> s_drops;

// Action payloads are 32-bit words, so floats travel in them as raw bits. Copying the bytes
// restores the value without a numeric conversion: 0x3F800000 comes back as 1.0, not as
// 1065353216.
float FloatOf (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Gives the first sequence with this id, or -1 in index when the model has none.
bool HasSequence (HModel model, uint32_t id, int32_t * index) {
    uint32_t count = 0, first = 0;
    ModelFindSequences(model, id, &count, &first);
    *index = count ? (int32_t)first : -1;
    return count != 0;
}

bool HasAnySequence (HModel model) {
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    return ids.Count() != 0;
}

// A sequence without the execute event gives a time that is not finite; it becomes 0, so a trigger
// built on it is due at once.
float EventTime (HModel model, int32_t index) {
    const float seconds = AvSeqEventTime(model, index, SEQ_EVENT_EXECUTE);
    return std::isfinite(seconds) ? seconds : 0;
}

class CGadgetView : public CAgentView {
public:
    CGadgetView (AgentId agent, uint32_t gadgetId);
    ~CGadgetView () override;

    void GetRingStyle (uint32_t bright, AvRingStyle * style) override { AvGadgetRingStyle(bright, style); }
    void GetLabel (AvLabel * label, AvLabelExtra * extra) override;
    void FlushActions () override;
    bool Draw (bool hidden, float seconds, TArray<HGrModel> * drawList) override;
    bool Match (uint32_t mask, float * score) override;
    void OnTrigger (CTrigger * trigger) override;

    void Open (uint32_t flags);
    void Close (uint32_t flags);
    void Launch ();
    void QueueLaunch (const MapPoint & target, float seconds, uint32_t effect, uint32_t projectile);
    void QueueArrival (uint32_t projectile, uint32_t value);
    void SetTeamColor (uint32_t color);
    void SetParty (uint32_t teamToken);

    uint32_t          m_gadgetId;
    // Stays 0 for an id the client doesn't describe, so Match never selects such a gadget.
    uint32_t          m_gadgetFlags = 0;
    // Holds this gadget's launches and arrivals in the order they were queued. Each action is also
    // linked in the list of the trigger it waits on, through a separate link.
    TList<ActionChar> m_actions;
    // Launch and arrival triggers only. The opened trigger is left out so that FlushActions can't
    // reach it.
    TList<CTrigger>   m_triggers;

private:
    CTrigger *   PendingTrigger (uint32_t kind);
    ActionChar * Queue (CTrigger * trigger, uint32_t code, std::initializer_list<uint32_t> payload);
    void         FireLaunch (ActionChar * action);
    bool         TeamSlot (uint32_t * slot);
};

CGadgetView::CGadgetView (AgentId agent, uint32_t gadgetId) : CAgentView(agent, AV_TYPE_GADGET), m_gadgetId(gadgetId) {
    // The lists link through a field inside the items, so both offsets must be set before anything
    // is linked.
    m_actions.SetLinkOffset(&ActionChar::queueLink);
    m_triggers.SetLinkOffset(&CTrigger::ownerLink);
    // GADGET_OPEN is one of these subclass bits, so a new view starts out closed.
    m_flags &= ~(AV_FLAG_SUBCLASS_A | AV_FLAG_SUBCLASS_B);
    SetPlaceholderBody();
    // The client makes views only for kinds the server described; any other id keeps
    // the placeholder's body.
    if (gadgetId >= GadgetCliGetKindCount())
        return;
    const GadgetCliKind & kind = GadgetCliGetKind(gadgetId);
    m_gadgetFlags = kind.kindFlags;
    if (!kind.modelFileId)
        return;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(kind.modelFileId, path);
    HModel model = ModelCreate(path, m_position, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    SetModel(model);
    // The handle from ModelCreate is finished with once SetModel has run; from here on the code
    // uses m_model.
    HandleClose((HHandle)model);
    ModelSetLayer(m_model, GADGET_LAYER);
    // The scale is a percentage: 150 becomes 1.5. Both 100 and 0 leave the model at its own size,
    // so a kind with no scale set doesn't shrink to nothing.
    if (kind.scale != 100 && kind.scale) {
        const float scale = (float)kind.scale / 100;
        SetScale(scale, true);
        ModelSetScale(m_model, scale);
    }
    ModelPlaySequence(m_model, SEQ_IDLE, PLAY_IDLE_CREATE);
}

CGadgetView::~CGadgetView () {
    // Each loop takes the head until the list is empty, so it relies on the destroy or release
    // call unlinking the item. Actions go first because they are linked into the triggers' lists
    // too.
    while (ActionChar * action = m_actions.Head())
        ActionCharDestroy(action);
    while (CTrigger * trigger = m_triggers.Head())
        TriggerRelease(trigger);
}

void CGadgetView::GetLabel (AvLabel * label, AvLabelExtra * extra) {
    *label = {};
    // Both outputs are cleared before the state check, so the early return leaves an empty label
    // rather than old contents.
    if (extra)
        *extra = {};
    // The name's owner asserts its agent is a gadget: one that went has no label.
    uint32_t kind = 0, state = 0;
    if (!GadgetCliAgentGetState(m_agent, &kind, &state))
        return;
    *label = { GadgetCliAgentGetName(m_agent), 0, LABEL_COLOR, LABEL_DIM_COLOR, 0 };
}

void CGadgetView::FlushActions () {
    // The count is taken before anything fires, because a firing launch adds a new arrival trigger
    // to the tail of this same list. With one launch waiting, one trigger fires; the arrival it
    // adds is released below without being fired.
    for (unsigned count = m_triggers.Count(); count && m_triggers.Head(); --count)
        TriggerFire(m_triggers.Head());
    while (ActionChar * action = m_actions.Head())
        ActionCharDestroy(action);
    while (CTrigger * trigger = m_triggers.Head())
        TriggerRelease(trigger);
}

bool CGadgetView::Draw (bool hidden, float seconds, TArray<HGrModel> * drawList) {
    if (hidden)
        return false;
    // The fade must be brought up to date before m_alpha is tested, or the test would use the last
    // frame's value. A hidden gadget returns before this step.
    UpdateFade();
    if (!m_alpha || !m_model)
        return false;
    ModelAnimate(m_model, seconds, drawList, 0);
    m_flags |= AV_FLAG_ANIMATED;
    return true;
}

// The score is 0 whether or not the gadget matches. A match needs the gadget type in the mask, a
// selectable kind and a view not flagged unselectable.
bool CGadgetView::Match (uint32_t mask, float * score) {
    if (score)
        *score = 0;
    return (mask & AV_TYPE_GADGET) && (m_gadgetFlags & GADGET_SELECTABLE) && !(m_flags & AV_FLAG_UNSELECTABLE);
}

// Returns the oldest trigger of this kind that hasn't fired, or adds one with no delay. So a
// launch queued after Launch waits for the sequence's moment, while one queued with no launch
// pending goes off without waiting for a sequence.
CTrigger * CGadgetView::PendingTrigger (uint32_t kind) {
    for (CTrigger * trigger = m_triggers.Head(); trigger; trigger = m_triggers.Next(trigger))
        if (trigger->kind == kind && !trigger->fired)
            return trigger;
    CTrigger * trigger = TriggerCreate(kind, 0, 0, this, m_agent);
    m_triggers.LinkTail(trigger);
    return trigger;
}

// Links the new action twice: in m_actions for queue order and cleanup, and in the trigger's list
// so the trigger can find what waits on it.
ActionChar * CGadgetView::Queue (CTrigger * trigger, uint32_t code, std::initializer_list<uint32_t> payload) {
    ActionChar * action = ActionCharCreate();
    action->code = code;
    action->agent = m_agent;
    unsigned i = 0;
    // Words are stored in list order and read back by index, so a change to a caller's list must
    // be matched where the action is handled.
    for (uint32_t word : payload)
        action->payload[i++] = word;
    action->queuedAt = TriggerGetClock();
    m_actions.LinkTail(action);
    trigger->actions.LinkTail(action);
    return action;
}

void CGadgetView::Open (uint32_t flags) {
    int32_t index = -1;
    float delay = 0;
    if (m_model && HasSequence(m_model, SEQ_OPEN, &index)) {
        // With flags 0 this is 0x4 | 0x3 = 0x7: play once, cut to the end. Flags 0x2 give 0x4, so
        // the opening is seen; flags 0x8 give 0x3; flags 0xA give 0.
        const uint32_t play = (flags & OPEN_NO_ONCE ? 0 : PLAY_ONCE) | (flags & OPEN_KEEP_TRANSITION ? 0 : PLAY_CUT);
        ModelPlaySequence(m_model, SEQ_OPEN, play);
        delay = EventTime(m_model, index);
    }
    // A gadget without its open sequence (or whose model has not loaded) still lets
    // its drops appear: at once.
    TriggerCreate(TRIGGER_OPENED, delay, SEQ_OPEN, this, m_agent);
    // The flag is set at once, while the drops wait for the opened trigger.
    m_flags |= GADGET_OPEN;
}

void CGadgetView::Close (uint32_t flags) {
    // Cleared before the model check, so a gadget without a model still counts as closed.
    m_flags &= ~GADGET_OPEN;
    if (!m_model)
        return;
    // Close(0x4) gives 0x4 and keeps the transition; Close(0x2) still gives 0x7, since 0x2 means
    // something only to Open.
    const uint32_t play = (flags & OPEN_NO_ONCE ? 0 : PLAY_ONCE) | (flags & CLOSE_KEEP_TRANSITION ? 0 : PLAY_CUT);
    int32_t index;
    if (HasSequence(m_model, SEQ_IDLE, &index)) {
        ModelPlaySequence(m_model, SEQ_IDLE, play);
        return;
    }
    // Without an idle sequence the model's first one stands in, provided it has any.
    if (HasAnySequence(m_model))
        ModelPlaySequenceIndex(m_model, 0, play);
}

void CGadgetView::Launch () {
    float delay = 0;
    if (m_model) {
        int32_t index;
        if (HasSequence(m_model, SEQ_LAUNCH, &index)) {
            ModelPlaySequence(m_model, SEQ_LAUNCH, PLAY_ONCE);
        }
        else {
            LogMsg(2, "Gadget lacks launch animation");
            // A model not loaded yet has no sequence at all to fall back on.
            index = HasAnySequence(m_model) ? 0 : -1;
            if (index == 0)
                ModelPlaySequenceIndex(m_model, 0, PLAY_ONCE);
        }
        // EventTime isn't used here because it would turn a missing event into 0 before it could
        // be logged.
        delay = AvSeqEventTime(m_model, index, SEQ_EVENT_EXECUTE);
        if (!std::isfinite(delay)) {
            LogMsg(2, "Gadget launch animation lacks execute trigger");
            delay = 0;
        }
    }
    // The trigger is added even without a model, with no delay, so queued launches still fly.
    m_triggers.LinkTail(TriggerCreate(CHAR_TRIGGER_GADGET_LAUNCH, delay, 0, this, m_agent));
}

void CGadgetView::QueueLaunch (const MapPoint & target, float seconds, uint32_t effect, uint32_t projectile) {
    // FireLaunch reads these words by position: 0 projectile, 1 flight seconds, 2 effect, 3 and 4
    // the target's x and y, 5 its plane.
    Queue(PendingTrigger(CHAR_TRIGGER_GADGET_LAUNCH), CHAR_ACTION_LAUNCH,
        { projectile, AvCallFloatBits(seconds), effect, AvCallFloatBits(target.x), AvCallFloatBits(target.y),
          target.plane });
}

void CGadgetView::QueueArrival (uint32_t projectile, uint32_t value) {
    Queue(PendingTrigger(CHAR_TRIGGER_ARRIVAL), CHAR_ACTION_ARRIVAL, { projectile, value });
    // The arrival is queued a second time under agent 0. When the gadget's own copy comes due,
    // OnTrigger passes the projectile number to AvCharFinishGlobalArrival, so both copies must
    // carry the same number.
    AvCharQueueAction(0, CHAR_ACTION_ARRIVAL, { projectile, value }, CHAR_LINK_SET);
}

void CGadgetView::FireLaunch (ActionChar * action) {
    const float flight = FloatOf(action->payload[1]);
    // A negative, infinite or NaN flight time becomes 0, which makes the arrival due at once.
    const float seconds = std::isfinite(flight) && flight > 0 ? flight : 0;
    const uint32_t effect = action->payload[2];
    const MapPoint at = { FloatOf(action->payload[3]), FloatOf(action->payload[4]), action->payload[5], 0 };
    if (effect < CONST_EFFECTS && std::isfinite(at.x) && std::isfinite(at.y)) {
        // An effect whose row has no model file shows nothing and, unlike a bad effect number or
        // target, isn't logged.
        if (const uint32_t fileId = ConstEffectGetRow(effect).modelFileId) {
            MathVec3 from;
            GetBodyPoint(KEY_LAUNCH_POINT, &from);
            const MathVec3 to = { at.x, at.y, MapGetAltitude(at, TARGET_GROUND_RADIUS) };
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(fileId, path);
            AvProjectileCreate(path, from, to, seconds, 0);
        }
    }
    else {
        LogMsg(2, "(AgentId=%u) gadget launch of effect %u to (%g,%g) shows no projectile", m_agent, effect, at.x,
            at.y);
    }
    // The arrival comes at the flight's end whether or not a projectile shows.
    m_triggers.LinkTail(TriggerCreate(CHAR_TRIGGER_ARRIVAL, seconds, 0, this, m_agent));
}

void CGadgetView::OnTrigger (CTrigger * trigger) {
    switch (trigger->kind) {
        case TRIGGER_OPENED:
            // The trigger carries the sequence id it was made for; Open puts SEQ_OPEN there.
            if (trigger->value != SEQ_OPEN)
                return;
            for (unsigned i = 0; i < s_drops.Count(); ) {
                if (s_drops[i].gadget != m_agent) {
                    ++i;
                    continue;
                }
                const AgentId item = s_drops[i].item;
                // Removal moves the last entry into the gap, so the index stays put to check the
                // moved one. Removing entry 0 of A, B, C leaves C, B, and C is looked at next. The
                // item is copied out first because its entry is overwritten.
                s_drops[i] = s_drops.Last();
                s_drops.Pop();
                ItemViewStartSpawn(item, true);
            }
            return;
        case CHAR_TRIGGER_GADGET_LAUNCH:
            // One projectile a launch moment: the oldest waiting launch flies, and the
            // others wait for the next launch (or the flush).
            for (ActionChar * action = m_actions.Head(); action; action = m_actions.Next(action)) {
                // m_actions holds arrivals as well, which wait for their own trigger.
                if (action->code != CHAR_ACTION_LAUNCH)
                    continue;
                FireLaunch(action);
                ActionCharDestroy(action);
                break;
            }
            return;
        case CHAR_TRIGGER_ARRIVAL:
            // Unlike a launch, an arrival trigger finishes everything on its own list. If the
            // server hasn't reported the arrival yet the list is empty, and a later QueueArrival
            // attaches to another pending trigger or makes one with no delay.
            while (ActionChar * action = trigger->actions.Head()) {
                AvCharFinishGlobalArrival(action->payload[0]);
                ActionCharDestroy(action);
            }
            return;
        default:
            return;
    }
}

// The caller must have checked m_model. The slot is written only when the result is true.
bool CGadgetView::TeamSlot (uint32_t * slot) {
    for (uint32_t candidate : { TEAM_SLOT, TEAM_SLOT_FALLBACK }) {
        HGrTexture instance = nullptr, file = nullptr;
        ModelGetTexture(m_model, candidate, &instance, &file);
        // Noted before the handles are released, as the texture itself isn't kept.
        const bool found = instance != nullptr;
        GrTextureDestroy(instance);
        GrTextureDestroy(file);
        if (found) {
            *slot = candidate;
            return true;
        }
    }
    return false;
}

void CGadgetView::SetTeamColor (uint32_t color) {
    uint32_t slot;
    if (!m_model || !TeamSlot(&slot))
        return;
    // The reset comes first so that a new colour shifts the original texture and not one already
    // shifted. Colour 0 stops after it, which removes the tint.
    ModelResetTexture(m_model, slot);
    if (!color)
        return;
    float shift[CONST_COLOR_SHIFT_VALUES];
    ConstColorGetTeamColorShift(color, shift);
    HGrTexture instance = nullptr, file = nullptr;
    ModelGetTexture(m_model, slot, &instance, &file);
    if (instance)
        GrTextureAdjustColor(instance, shift[0], shift[1], shift[2], shift[3], shift[4]);
    GrTextureDestroy(instance);
    GrTextureDestroy(file);
}

void CGadgetView::SetParty (uint32_t teamToken) {
    // The gadget client checks the token; one whose party left the game since is only
    // logged.
    const uint32_t party = MissionCliGameFindParty(teamToken, 0);
    if (!party) {
        LogMsg(2, "(AgentId=%u) gadget party %u is not in the game; ignored", m_agent, teamToken);
        return;
    }
    const uint32_t color = MissionCliGameGetPartyColor(party);
    if (!m_model)
        return;
    HGrTexture instance = nullptr, file = nullptr;
    // This first fetch only tests whether slot 2 has a texture. Without one, or without guild
    // data, the gadget takes the plain party colour, which may use slot 1.
    ModelGetTexture(m_model, TEAM_SLOT, &instance, &file);
    GrTextureDestroy(file);
    const GuildCape * guild = MissionCliGameGetPartyGuildInfo(party);
    if (!instance || !guild) {
        GrTextureDestroy(instance);
        SetTeamColor(color);
        return;
    }
    GrTextureDestroy(instance);
    ModelResetTexture(m_model, TEAM_SLOT);
    // Fetched again because the reset comes between: the guild's texture must be built on what the
    // model holds now.
    ModelGetTexture(m_model, TEAM_SLOT, &instance, &file);
    if (instance)
        CompositeBuildTeamTexture(instance, TEAM_TEXTURE_RESOLUTION, guild, color);
    GrTextureDestroy(instance);
    GrTextureDestroy(file);
}

// A null operation keeps a missing view out of the log; the launch and arrival calls use that. The
// cast relies on ManagerFindGadget returning gadget views only.
CGadgetView * Gadget (AgentId agent, const char operation[]) {
    CAgentView * view = ManagerFindGadget(agent);
    if (!view && operation)
        LogMsg(2, "Agent views: %s of agent %u, which has no gadget view", operation, agent);
    return static_cast<CGadgetView *>(view);
}

} // namespace

void AvGadgetRingStyle (uint32_t bright, AvRingStyle * style) {
    *style = { bright ? RING_BRIGHT : RING_DIM, 1 };
}

CAgentView * AvGadgetCreateView (AgentId agent, uint32_t gadgetId) {
    return new CGadgetView(agent, gadgetId);
}

// The view must be one made by AvGadgetCreateView, as the cast isn't checked.
uint32_t AvGadgetGetId (const CAgentView * gadget) {
    return static_cast<const CGadgetView *>(gadget)->m_gadgetId;
}

void AvGadgetAddDrop (CAgentView * gadget, AgentId item) {
    AvCallsRecord(AV_CALL_GADGET_ADD_DROP, gadget->m_agent, true, { item });
    // A drop announced again still spawns once.
    for (unsigned i = 0; i < s_drops.Count(); ++i)
        if (s_drops[i].item == item && s_drops[i].gadget == gadget->m_agent)
            return;
    // The item waits for this gadget's next opened trigger; the gadget's current open flag isn't
    // consulted.
    s_drops.Add({ item, gadget->m_agent });
}

void AvGadgetShutdown () {
    s_drops.Clear();
}

//===========================================================================
// The interface's gadget operations
//===========================================================================
void AvGadgetOpen (AgentId agent, uint32_t flags) {
    if (CGadgetView * view = Gadget(agent, "AvGadgetOpen")) {
        // The interface calls are recorded only when the view exists, and before the view acts on
        // them.
        AvCallsRecord(AV_CALL_GADGET_OPEN, agent, true, { flags });
        view->Open(flags);
    }
}

void AvGadgetClose (AgentId agent, uint32_t flags) {
    if (CGadgetView * view = Gadget(agent, "AvGadgetClose")) {
        AvCallsRecord(AV_CALL_GADGET_CLOSE, agent, true, { flags });
        view->Close(flags);
    }
}

void AvGadgetLaunchProjectile (AgentId agent, const MapPoint & target, float seconds, uint32_t effect,
        uint32_t projectile) {
    if (CGadgetView * view = Gadget(agent, nullptr)) {
        // The recorded words follow their own order, with the seconds passed separately; they are
        // not the payload layout QueueLaunch builds.
        AvCallsRecord(AV_CALL_GADGET_LAUNCH_PROJECTILE, agent, true,
            { target.plane, effect, projectile, AvCallFloatBits(target.x), AvCallFloatBits(target.y) }, seconds);
        view->QueueLaunch(target, seconds, effect, projectile);
    }
}

void AvGadgetProjectileArrives (AgentId agent, uint32_t projectile, uint32_t value) {
    if (CGadgetView * view = Gadget(agent, nullptr)) {
        AvCallsRecord(AV_CALL_GADGET_PROJECTILE_ARRIVES, agent, true, { projectile, value });
        view->QueueArrival(projectile, value);
    }
}

void AvGadgetLaunch (AgentId agent) {
    if (CGadgetView * view = Gadget(agent, nullptr)) {
        AvCallsRecord(AV_CALL_GADGET_LAUNCH, agent, true);
        view->Launch();
    }
}

void AvGadgetSetTeamColor (AgentId agent, uint32_t color) {
    if (CGadgetView * view = Gadget(agent, "AvGadgetSetTeamColor")) {
        AvCallsRecord(AV_CALL_GADGET_SET_TEAM_COLOR, agent, true, { color });
        view->SetTeamColor(color);
    }
}

void AvGadgetSetParty (AgentId agent, uint32_t party) {
    if (CGadgetView * view = Gadget(agent, "AvGadgetSetParty")) {
        AvCallsRecord(AV_CALL_GADGET_SET_PARTY, agent, true, { party });
        view->SetParty(party);
    }
}
