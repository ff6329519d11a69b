// The gadget client (see gadgetcli.h): its context, the gadget agents and the server's
// messages 266-280.
#include "vd/gadget/gadgetcli.h"
#include <set>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtex.h"
#include "net/msg/msg.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/const/constcolor.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"

namespace {

// Tracks the game's gadgets: the kinds the server describes, the gadget agents present, and the
// messages that change agents and map props. A static object registers the message table and the
// context's create and destroy procedures before the program proper starts. Creating a context
// defines the agent classes; GadgetFactory then makes a record per gadget agent, and GadgetNotify
// creates its view and later frees both. Handlers for messages 266 to 280 update the context,
// drive the agent view or the map operations, or broadcast to the interface. A kind has to be
// announced before its agents appear, or they get no view.
const unsigned GADGET_CHANNEL     = 0;
const unsigned KIND_GROWTH        = 16;
const uint32_t STATE_ACTIVE       = 0x1;
const uint32_t STATE_DISPLAY      = 0x20;
const uint32_t PLAY_MODE_FLAG_0   = 3;      // sequence play flags of animation flag bits 0 and 1
const uint32_t PLAY_MODE_FLAG_1   = 4;
const uint32_t SIGHT_STATE_SET    = 2;
const uint32_t SIGHT_STATE_CLEAR  = 1;
const unsigned STATE_BITS         = 32;

// A gadget agent's record, the agent's object.
struct GadgetAgent {
    uint32_t  agent;
    // A snapshot: later messages 266 or 267 for the kind do not alter agents that already exist.
    uint32_t  kindFlags;        // the kind's when the agent appeared
    uint32_t  kindId;
    // Replaced whole by message 280; message 272 clears STATE_ACTIVE in it.
    uint32_t  stateFlags;
    wchar_t * name;             // owned; null until set
};

} // namespace

// Owns the kinds' names, the agent records and the long text. The names are plain allocations, so
// GadgetCliContextDestroy must free them before the arrays go.
struct GadgetCliContext {
    TArray<GadgetCliKind>   kinds{KIND_GROWTH};
    std::set<GadgetAgent *> agents;     // freed with the context when the agents are not
    TArray<wchar_t>         longText;   // the pending long text, terminated when not empty
};

namespace {

GadgetCliContext * Context () {
    // Reads the slot on each call rather than caching the pointer, so the caller gets the context
    // that is current now. Outside the default context an empty slot is an error and trips the
    // assert.
    GadgetCliContext * context = (GadgetCliContext *)PropGet(PROP_SLOT_GADGET);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use; its clean-up at
        // exit calls the destroy procedure.
        context = GadgetCliContextCreate();
        PropSet(PROP_SLOT_GADGET, context);
    }
    ASSERT(context);
    return context;
}

void * ContextCreateProc () {
    return GadgetCliContextCreate();
}

void ContextDestroyProc (void * value) {
    GadgetCliContextDestroy((GadgetCliContext *)value);
}

//============================================================================
// Gadget agents
//============================================================================
void FreeAgent (GadgetAgent * gadget) {
    MemFree(gadget->name);
    delete gadget;
}

void GadgetNotify (const AgentNotification * n) {
    GadgetAgent * gadget = (GadgetAgent *)n->object;
    if (!gadget)
        return;
    // Creation and destruction use the same stored flag, so an agent that was given no view is not
    // asked to remove one.
    const bool view = !(gadget->kindFlags & GADGET_CLI_KIND_NO_VIEW);
    if (n->code == AGENT_NOTIFY_CREATED) {
        if (view)
            AvCreateGadgetView(gadget->agent, gadget->kindId);
    }
    else if (n->code == AGENT_NOTIFY_DESTROYED) {
        // The view's type is checked first, so that a view of another type under this agent is
        // left alone.
        if (view && AvGetType(gadget->agent) == AV_TYPE_GADGET)
            AvRemoveGadgetView(gadget->agent);
        // The record leaves the set before it is freed; otherwise GadgetCliContextDestroy would
        // free it a second time.
        Context()->agents.erase(gadget);
        FreeAgent(gadget);
    }
}

void GadgetFactory (AgentId agent, uint32_t kindId, uint32_t, AgentNotifyFunc * notify, void ** object, float[3],
    uint32_t[3]) {
    GadgetCliContext * context = Context();
    GadgetAgent * gadget = new GadgetAgent { agent, 0, kindId, 0, nullptr };
    // The table may hold zeroed entries for ids the server skipped, so being inside the table is
    // not enough: the kind must also have been announced.
    if (kindId < context->kinds.Count() && context->kinds[kindId].announced) {
        gadget->kindFlags = context->kinds[kindId].kindFlags;
    }
    else {
        LogMsg(2, "Gadget agent %u of kind %u, which the server never described: no view", agent, kindId);
        gadget->kindFlags = GADGET_CLI_KIND_NO_VIEW;
    }
    context->agents.insert(gadget);
    *notify = GadgetNotify;
    *object = gadget;
}

// Agents of definition 3 carry nothing.
void NoneNotify (const AgentNotification *) {
}

// The object is left untouched, since these agents have no record to free.
void NoneFactory (AgentId, uint32_t, uint32_t, AgentNotifyFunc * notify, void **, float[3], uint32_t[3]) {
    *notify = NoneNotify;       // the agent layer requires one
}

// The record of a gadget agent, or null for an agent that does not exist or is none.
GadgetAgent * Gadget (uint32_t agent) {
    uint32_t def = 0;
    void * object = nullptr;
    // The definition is checked before the cast, because other kinds of agents keep objects of
    // other types in the same place.
    if (!AgentGetDefObject(agent, &def, &object) || def != VD_AGENTDEF_GADGET)
        return nullptr;
    return (GadgetAgent *)object;
}

// The record of a gadget with a view, or null (logged for agents that are no gadget).
GadgetAgent * ViewedGadget (uint32_t agent, unsigned messageId) {
    GadgetAgent * gadget = Gadget(agent);
    if (!gadget) {
        LogMsg(2, "Gadget message %u for agent %u ignored: no gadget", messageId, agent);
        return nullptr;
    }
    // Gadgets without a view are skipped without a log line: a message for one is legitimate and
    // simply has nothing to show.
    return gadget->kindFlags & GADGET_CLI_KIND_NO_VIEW ? nullptr : gadget;
}

//============================================================================
// Kinds
//============================================================================
// The entry of a kind id from the server, the table grown to it; null (logged) past
// the limit.
GadgetCliKind * KindToWrite (uint32_t kindId, unsigned messageId) {
    // The id comes from the server and sizes the table, so the limit bounds how far one message
    // can make it grow.
    if (kindId >= GADGET_CLI_KINDS_MAX) {
        LogMsg(2, "Gadget message %u: kind %u past %u ignored", messageId, kindId, GADGET_CLI_KINDS_MAX);
        return nullptr;
    }
    TArray<GadgetCliKind> & kinds = Context()->kinds;
    if (kindId >= kinds.Count()) {
        const unsigned old = kinds.Count();
        kinds.SetCount(kindId + 1);
        // The new entries are zeroed, which gives them a null name and announced false. With 5
        // entries and kind 9, the count becomes 10 and entries 5 to 9 are cleared.
        MemZero(kinds.Ptr() + old, (kinds.Count() - old) * sizeof(GadgetCliKind));
    }
    return &kinds[kindId];
}

//============================================================================
// Map commands
//============================================================================
const GadgetCliMapOps s_mapOps = {
    MapPropPlaySequence, MapPropResetTexture, MapPropSetColorShift, MapPropSetTeamTextureProc, MapPathSetPropFlag,
    MapSightSetPropState,
};
// The map handlers call through this pointer, so GadgetCliSetMapOps can redirect them all in one
// place.
const GadgetCliMapOps * s_ops = &s_mapOps;
GadgetCliUiTrace        s_uiTrace;

// The trace, when set, sees the message before the interface does.
void Broadcast (uint32_t msgId, void * payload) {
    if (s_uiTrace)
        s_uiTrace(msgId, payload);
    FrameBroadcastMsg(msgId, payload, nullptr);
}

// Model sequence ids of the gadget models' animations.
const uint32_t s_animations[] = {
    0,          0x47410001, 0x47410002, 0x47410003, 0x47410004, 0x47410005, 0x47410006, 0x47410007,
    0x47410008, 0x47410009, 0x4741000A, 0x4741000B, 0x4741000C, 0x4741000D, 0x4741000E, 0x4741000F,
    0x47410010, 0x47410011, 0x47410012, 0x47410013, 0x47410014, 0x47410015, 0x47410016, 0x47410017,
};
// RecvPropAnimation checks its index against the constant, so table and constant must have the
// same length.
static_assert(ARRSIZE(s_animations) == GADGET_CLI_ANIMATIONS, "s_animations out of step with GADGET_CLI_ANIMATIONS");

//============================================================================
// Server messages: the records as the message layer lays them out
//============================================================================
struct KindMsg      { uint32_t id, kindId, modelFileId, kindFlags, scale; wchar_t name[GADGET_CLI_NAME_CHARS]; };
struct KindOnlyMsg  { uint32_t id, kindId; };
struct TextMsg      { uint32_t id, value; wchar_t text[GADGET_CLI_TEXT_CHARS]; };
struct Text2Msg     { uint32_t id, value; wchar_t text[GADGET_CLI_TEXT_CHARS]; uint32_t value2, value3; };
struct LongTextMsg  { uint32_t id; wchar_t text[GADGET_CLI_TEXT_CHARS]; };
struct ValueMsg     { uint32_t id, value; };
// Shared by several messages. In 277, 279 and 280 propId holds an agent id, and b may be read only
// for 273 and 276, whose definitions have a third value.
struct PropMsg      { uint32_t id, propId, a, b; };
struct AgentNameMsg { uint32_t id, agent; wchar_t name[GADGET_CLI_NAME_CHARS]; };

// Describing a kind again overwrites its earlier values; agents already present keep the flags
// they copied.
int RecvKind (const void * data, void *) {
    const KindMsg & msg = *(const KindMsg *)data;
    GadgetCliKind * kind = KindToWrite(msg.kindId, 266);
    if (!kind)
        return 1;
    kind->modelFileId = msg.modelFileId;
    kind->kindFlags = msg.kindFlags;
    kind->scale = (uint8_t)msg.scale;
    kind->announced = true;
    // An empty name keeps the one from an earlier message. A new one is duplicated, because the
    // message's text is not the kind's to keep, and the old copy is freed first.
    if (msg.name[0]) {
        MemFree(kind->name);
        kind->name = StrDup(msg.name);
    }
    return 1;
}

int RecvKindNoView (const void * data, void *) {
    const KindOnlyMsg & msg = *(const KindOnlyMsg *)data;
    // Replaces all the kind's flags with the single no-view flag and leaves its name, model and
    // announced mark as they are.
    if (GadgetCliKind * kind = KindToWrite(msg.kindId, 267))
        kind->kindFlags = GADGET_CLI_KIND_NO_VIEW;
    return 1;
}

int RecvText (const void * data, void *) {
    const TextMsg & msg = *(const TextMsg *)data;
    // The payload points straight into the received message, so it is good for the length of the
    // broadcast; receivers must copy text they want to keep.
    GadgetCliText text = { msg.value, msg.text };
    Broadcast(GADGET_UI_MSG_TEXT, &text);
    return 1;
}

int RecvText2 (const void * data, void *) {
    const Text2Msg & msg = *(const Text2Msg *)data;
    // The casts fit the payload's narrower fields; message 269 declares these values as U8 and
    // U16.
    CharCliNpcReply text = { (uint8_t)msg.value, msg.text, msg.value2, (uint16_t)msg.value3 };
    Broadcast(CHAR_UI_MSG_NPC_REPLY, &text);
    return 1;
}

int RecvLongTextFragment (const void * data, void *) {
    const LongTextMsg & msg = *(const LongTextMsg *)data;
    TArray<wchar_t> & text = Context()->longText;
    // Each fragment goes over the previous terminator.
    const unsigned length = text.Count() ? text.Count() - 1 : 0;
    // Example: "abc" and then "de". The first leaves 4 elements, so length is 3 and fragment 2;
    // the array grows to 6, "de" lands at 3 and 4, and the terminator at 5.
    const unsigned fragment = StrLen(msg.text);
    // A fragment that would pass the limit is dropped whole; the text gathered so far stays and
    // can still be ended by message 271.
    if (length + fragment > GADGET_CLI_LONG_TEXT_MAX) {
        LogMsg(2, "Gadget long text past %u characters: fragment dropped", GADGET_CLI_LONG_TEXT_MAX);
        return 1;
    }
    text.SetCount(length + fragment + 1);
    MemCopy(text.Ptr() + length, msg.text, fragment * sizeof(wchar_t));
    text[length + fragment] = 0;
    return 1;
}

int RecvLongTextEnd (const void * data, void *) {
    const ValueMsg & msg = *(const ValueMsg *)data;
    TArray<wchar_t> & text = Context()->longText;
    // A count of 1 is just the terminator and 0 means no fragment came; both are passed on as a
    // null text.
    CharCliSpeech payload = { msg.value, 0, text.Count() > 1 ? text.Ptr() : nullptr };
    Broadcast(CHAR_UI_MSG_SPEECH, &payload);
    // Cleared after the broadcast, because the payload points into this array. The next long text
    // then starts empty.
    text.Clear();
    return 1;
}

int RecvLaunch (const void * data, void *) {
    const ValueMsg & msg = *(const ValueMsg *)data;
    if (GadgetAgent * gadget = ViewedGadget(msg.value, 272)) {
        AvGadgetLaunch(gadget->agent);
        // Records the gadget as no longer active, so GadgetCliAgentGetState reports that before
        // the next message 280.
        gadget->stateFlags &= ~STATE_ACTIVE;
    }
    return 1;
}

int RecvPropAnimation (const void * data, void *) {
    const PropMsg & msg = *(const PropMsg *)data;
    // The value indexes s_animations below, so anything past the table is refused here.
    if (msg.a >= GADGET_CLI_ANIMATIONS) {
        LogMsg(2, "Gadget animation %u of prop %u past the table: ignored", msg.a, msg.propId);
        return 1;
    }
    // Translates two independent bits: 1 gives 3, 2 gives 4, and both together give 3 | 4 = 7.
    // Other bits are ignored.
    const uint32_t mode = (msg.b & 0x1 ? PLAY_MODE_FLAG_0 : 0) | (msg.b & 0x2 ? PLAY_MODE_FLAG_1 : 0);
    s_ops->playSequence(msg.propId, s_animations[msg.a], mode);
    return 1;
}

int RecvPropColor (const void * data, void *) {
    const PropMsg & msg = *(const PropMsg *)data;
    // A colour of 0 means none: textures 1 and 2 of the prop are reset instead of shifted.
    if (msg.a) {
        float shift[CONST_COLOR_SHIFT_VALUES];
        ConstColorGetTeamColorShift(msg.a, shift);
        s_ops->setColorShift(msg.propId, shift);
    }
    else {
        s_ops->resetTexture(msg.propId, 1);
        s_ops->resetTexture(msg.propId, 2);
    }
    return 1;
}

// A non-zero token is handed over together with GadgetCliBuildTeamTexture, which later receives it
// as teamToken; token 0 passes a null procedure.
int RecvPropTeamTexture (const void * data, void *) {
    const PropMsg & msg = *(const PropMsg *)data;
    // The value names the team whose texture the prop shows.
    s_ops->setTeamTextureProc(msg.propId, msg.a, msg.a ? GadgetCliBuildTeamTexture : nullptr);
    return 1;
}

// Here b is a mask of the bits to apply and a holds their values. With b = 5 and a = 4, bit 0 is
// cleared (path flag 0 true, sight state 1) and bit 2 is set (path flag 2 false, sight state 2);
// bit 1 is untouched.
int RecvPropState (const void * data, void *) {
    const PropMsg & msg = *(const PropMsg *)data;
    for (unsigned bit = 0; bit < STATE_BITS; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(msg.b & mask))
            continue;
        const bool set = (msg.a & mask) != 0;
        // The path flag is the inverse of the state bit: a set bit turns the flag off.
        s_ops->setPathFlag(msg.propId, bit, !set);
        s_ops->setSightState(msg.propId, set ? SIGHT_STATE_SET : SIGHT_STATE_CLEAR);
    }
    return 1;
}

int RecvValue (const void * data, void *) {
    const PropMsg & msg = *(const PropMsg *)data;      // agent, value
    if (GadgetAgent * gadget = ViewedGadget(msg.propId, 277))
        AvGadgetSetTeamColor(gadget->agent, (uint8_t)msg.a);
    return 1;
}

int RecvName (const void * data, void *) {
    const AgentNameMsg & msg = *(const AgentNameMsg *)data;
    // Uses Gadget rather than ViewedGadget, so a gadget without a view gets its name as well and
    // GadgetCliAgentGetName can return it.
    GadgetAgent * gadget = Gadget(msg.agent);
    if (!gadget) {
        LogMsg(2, "Gadget message 278 for agent %u ignored: no gadget", msg.agent);
        return 1;
    }
    // As with kinds, an empty name leaves the earlier one in place.
    if (msg.name[0]) {
        MemFree(gadget->name);
        gadget->name = StrDup(msg.name);
    }
    return 1;
}

int RecvTeam (const void * data, void *) {
    const PropMsg & msg = *(const PropMsg *)data;      // agent, team token
    // The token is checked before the agent, so the view is never given a party that the mission
    // does not know.
    if (!MissionCliValidateTeam(msg.a)) {
        LogMsg(2, "Gadget team of agent %u ignored: token %u names no party of the game", msg.propId, msg.a);
        return 1;
    }
    if (GadgetAgent * gadget = ViewedGadget(msg.propId, 279))
        AvGadgetSetParty(gadget->agent, msg.a);
    return 1;
}

int RecvState (const void * data, void *) {
    const PropMsg & msg = *(const PropMsg *)data;      // agent, state flags
    GadgetAgent * gadget = Gadget(msg.propId);
    if (!gadget) {
        LogMsg(2, "Gadget message 280 for agent %u ignored: no gadget", msg.propId);
        return 1;
    }
    // The difference must be taken before the new flags overwrite the old: 0x21 followed by 0x01
    // gives 0x20, so the display bit changed and the gadget is made selectable again.
    const uint32_t changed = gadget->stateFlags ^ msg.a;
    gadget->stateFlags = msg.a;
    // The flags are stored before this return, so state queries also work for gadgets without a
    // view.
    if (gadget->kindFlags & GADGET_CLI_KIND_NO_VIEW)
        return 1;
    // Open or close is called on every message, even when the active bit did not change, because
    // the view is also passed the full flags; selectability is updated on a change alone.
    if (msg.a & STATE_ACTIVE)
        AvGadgetOpen(gadget->agent, msg.a);
    else
        AvGadgetClose(gadget->agent, msg.a);
    if (changed & STATE_DISPLAY)
        AvGadgetSetUnselectable(gadget->agent, (msg.a & STATE_DISPLAY) != 0);
    return 1;
}

constexpr uint32_t WORD = MsgFieldWord(MSG_FIELD_DWORD, 0, 0);
constexpr uint32_t U8   = MsgFieldWord(MSG_FIELD_INT, 0, 1);
constexpr uint32_t U16  = MsgFieldWord(MSG_FIELD_INT, 0, 2);
constexpr uint32_t U32  = MsgFieldWord(MSG_FIELD_INT, 0, 4);
constexpr uint32_t NAME = MsgFieldWord(MSG_FIELD_STRING, 1, GADGET_CLI_NAME_CHARS);
constexpr uint32_t TEXT = MsgFieldWord(MSG_FIELD_STRING, 1, GADGET_CLI_TEXT_CHARS);
// Starts with the message id, followed by the fields in the order of the matching struct above. A
// field added to one must be added to the other, or the handlers read the wrong members.
const uint32_t s_recv266[] = { 266, WORD, U32, U32, U8, NAME };
const uint32_t s_recv267[] = { 267, WORD };
const uint32_t s_recv268[] = { 268, U32, TEXT };
const uint32_t s_recv269[] = { 269, U8, TEXT, U32, U16 };
const uint32_t s_recv270[] = { 270, TEXT };
const uint32_t s_recv271[] = { 271, U32 };
const uint32_t s_recv272[] = { 272, U32 };
const uint32_t s_recv273[] = { 273, U16, U8, U32 };
const uint32_t s_recv274[] = { 274, U16, U8 };
const uint32_t s_recv275[] = { 275, U16, U32 };
const uint32_t s_recv276[] = { 276, U16, U32, U32 };
const uint32_t s_recv277[] = { 277, U32, U8 };
const uint32_t s_recv278[] = { 278, U32, NAME };
const uint32_t s_recv279[] = { 279, U32, U32 };
const uint32_t s_recv280[] = { 280, U32, U32 };
// The first entry matters beyond its own message: Register uses its id to tell whether the whole
// table is in place.
const MsgDef s_recvDefs[] = {
    { s_recv266, ARRSIZE(s_recv266), RecvKind },
    { s_recv267, ARRSIZE(s_recv267), RecvKindNoView },
    { s_recv268, ARRSIZE(s_recv268), RecvText },
    { s_recv269, ARRSIZE(s_recv269), RecvText2 },
    { s_recv270, ARRSIZE(s_recv270), RecvLongTextFragment },
    { s_recv271, ARRSIZE(s_recv271), RecvLongTextEnd },
    { s_recv272, ARRSIZE(s_recv272), RecvLaunch },
    { s_recv273, ARRSIZE(s_recv273), RecvPropAnimation },
    { s_recv274, ARRSIZE(s_recv274), RecvPropColor },
    { s_recv275, ARRSIZE(s_recv275), RecvPropTeamTexture },
    { s_recv276, ARRSIZE(s_recv276), RecvPropState },
    { s_recv277, ARRSIZE(s_recv277), RecvValue },
    { s_recv278, ARRSIZE(s_recv278), RecvName },
    { s_recv279, ARRSIZE(s_recv279), RecvTeam },
    { s_recv280, ARRSIZE(s_recv280), RecvState },
};

// On game channel 0 unless there; again each time the channel is registered anew.
void Register () {
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(GADGET_CHANNEL, nullptr, &maxBytes);
    // Looking for message 266 is enough, because the table is registered in one call. The check
    // keeps a repeated Register from adding the definitions twice.
    const bool registered = channel && MsgChannelGetRecvDef(channel, s_recvDefs[0].cmds[0]);
    // The channel is released before registering, so the reference is not held across that call.
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(GADGET_CHANNEL, nullptr, nullptr, 0, s_recvDefs, ARRSIZE(s_recvDefs));
}

// Static initialisation: the slot's procedures, and the messages (registering is the one
// call of the message layer that is safe this early).
struct Registration {
    Registration () {
        PropRegisterCreateProc(PROP_SLOT_GADGET, ContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_GADGET, ContextDestroyProc);
        Register();
        // Registers now and also leaves Register as a callback, so the definitions return when the
        // game channel is set up again.
        NetCliGameAddRegisterProc(Register);
    }
} s_registration;

} // namespace

//============================================================================
// Context
//============================================================================
GadgetCliContext * GadgetCliContextCreate () {
    // The agent classes are defined here, with the context, because GadgetFactory needs one as
    // soon as an agent appears.
    GadgetCliContext * context = new GadgetCliContext;
    AgentDefineClass(VD_AGENTDEF_GADGET, GadgetFactory);
    AgentDefineClass(VD_AGENTDEF_GADGET_NONE, NoneFactory);
    return context;
}

void GadgetCliContextDestroy (GadgetCliContext * context) {
    if (!context)
        return;
    for (unsigned i = 0; i < context->kinds.Count(); ++i)
        MemFree(context->kinds[i].name);
    // Agents still alive at this point never got their destroyed notification, so their records
    // are freed here. The set itself goes with the context.
    for (GadgetAgent * gadget : context->agents)
        FreeAgent(gadget);
    delete context;
}

//============================================================================
// Queries
//============================================================================
uint32_t GadgetCliGetKindCount () {
    // Counts table entries, including gaps: if kind 9 is the highest described, the result is 10
    // even when others were skipped.
    return Context()->kinds.Count();
}

// The id must be below GadgetCliGetKindCount. Do not keep the reference across server messages,
// since a new kind can grow the table.
const GadgetCliKind & GadgetCliGetKind (uint32_t kindId) {
    return Context()->kinds[kindId];
}

// The agent's own name from message 278 comes before its kind's name. The result is null when
// neither is known, and the agent must be a gadget (asserted).
const wchar_t * GadgetCliAgentGetName (uint32_t agent) {
    uint32_t agentDef = 0;
    void * result = nullptr;
    AgentGetDefObject(agent, &agentDef, &result);
    ASSERT(result);
    ASSERT(agentDef == VD_AGENTDEF_GADGET);
    const GadgetAgent * gadget = (const GadgetAgent *)result;
    if (gadget->name)
        return gadget->name;
    const TArray<GadgetCliKind> & kinds = Context()->kinds;
    return gadget->kindId < kinds.Count() ? kinds[gadget->kindId].name : nullptr;
}

// For an agent that is no gadget the two outputs are left unwritten, so check the result before
// using them.
bool GadgetCliAgentGetState (uint32_t agent, uint32_t * kindId, uint32_t * stateFlags) {
    const GadgetAgent * gadget = Gadget(agent);
    if (!gadget)
        return false;
    *kindId = gadget->kindId;
    *stateFlags = gadget->stateFlags;
    return true;
}

uint32_t GadgetCliGetAnimation (uint32_t animation) {
    ASSERT(animation < GADGET_CLI_ANIMATIONS);
    return s_animations[animation];
}

void GadgetCliSetUiTrace (GadgetCliUiTrace trace) {
    s_uiTrace = trace;
}

void GadgetCliSetMapOps (const GadgetCliMapOps * ops) {
    // Keeps the pointer, not a copy, so the caller's table has to outlive its use; null brings
    // back the map's own functions.
    s_ops = ops ? ops : &s_mapOps;
}

const MsgDef * GadgetCliRecvDefs (unsigned * count) {
    *count = ARRSIZE(s_recvDefs);
    return s_recvDefs;
}

//============================================================================
// Team textures
//============================================================================
void GadgetCliBuildTeamTexture (GrTextureHandle * texture, uint32_t teamToken, bool flag) {
    // The token may have stopped naming a party since the procedure was set on the prop, so it is
    // checked again at each build.
    if (!MissionCliValidateTeam(teamToken)) {
        LogMsg(2, "Team texture of token %u left as it is: no party of the game", teamToken);
        return;
    }
    const uint32_t party = MissionCliGameFindParty(teamToken, 0);
    const uint32_t colorId = MissionCliGameGetPartyColor(party);
    const GuildCape * guild = MissionCliGameGetPartyGuildInfo(party);
    // The guild's texture is used when asked for and available; otherwise the existing texture is
    // only shifted to the party's colour. The guild path comes before the colour check, so it also
    // runs with colour 0.
    if (flag && guild) {
        CompositeBuildTeamTexture(texture, COMPOSITE_RESOLUTION_REDUCED, guild, colorId);
        return;
    }
    if (!colorId) {
        LogMsg(2, "Team texture of token %u left as it is: the party has no colour", teamToken);
        return;
    }
    float shift[CONST_COLOR_SHIFT_VALUES];
    ConstColorGetTeamColorShift(colorId, shift);
    GrTextureAdjustColor(texture, shift[0], shift[1], shift[2], shift[3], shift[4]);
}
