// The gadget client: the interactive objects of a game map (chests, levers, doors,
// shrines) that live as agents of definition 2. It keeps the gadget kinds the game server
// announces, a record per gadget agent, hands the server's state changes to the gadget
// views and to the keyed props of the map, and passes gadget texts to the interface.
// Its state is a GadgetCliContext in slot 14 of the property context.
//
// Server data never reaches an assertion here: messages that name unknown agents or
// non-gadgets, kinds past GADGET_CLI_KINDS_MAX, animations past the table, team tokens
// of no party of the game, and long text past GADGET_CLI_LONG_TEXT_MAX are logged and
// dropped; a gadget of a kind never announced gets no view.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "engine/map/map.h"

struct GadgetCliContext;

const uint32_t VD_AGENTDEF_GADGET        = 2;
const uint32_t VD_AGENTDEF_GADGET_NONE   = 3;     // registered; makes no object
const uint32_t GADGET_CLI_KIND_NO_VIEW   = 0x1;   // kind flag: the gadget has no view
const uint32_t GADGET_CLI_NAME_CHARS     = 32;    // names, terminator included
const uint32_t GADGET_CLI_TEXT_CHARS     = 122;   // texts of messages 268-270, the same
const uint32_t GADGET_CLI_ANIMATIONS     = 24;
// Limits on what the server may make the client keep.
const uint32_t GADGET_CLI_KINDS_MAX      = 8192;  // kind ids below
const uint32_t GADGET_CLI_LONG_TEXT_MAX  = 8192;  // characters of the pending long text

// A gadget kind.
struct GadgetCliKind {
    uint32_t  modelFileId;
    uint32_t  kindFlags;        // GADGET_CLI_KIND_NO_VIEW
    uint8_t   scale;            // percent, 100 unscaled
    bool      announced;        // described by the server (message 266)
    wchar_t * name;             // owned; null until named
};

// The procedures of property-context slot 14 (a null context is ignored by Destroy).
// Create registers the factories of agent definitions 2 and 3 with the agent context.
GadgetCliContext * GadgetCliContextCreate ();
void               GadgetCliContextDestroy (GadgetCliContext * context);

uint32_t              GadgetCliGetKindCount ();
// kindId below the count (asserted).
const GadgetCliKind & GadgetCliGetKind (uint32_t kindId);
// The gadget's own name when it has one, else its kind's (null when neither has one).
// Asserts that the agent exists ("result") and is a gadget ("agentDef ==
// VD_AGENTDEF_GADGET").
const wchar_t *       GadgetCliAgentGetName (uint32_t agent);
// A gadget agent's kind id and state flags; false for an agent that is no gadget.
bool                  GadgetCliAgentGetState (uint32_t agent, uint32_t * kindId, uint32_t * stateFlags);
// The model sequence id of a gadget animation (below GADGET_CLI_ANIMATIONS, asserted);
// entry 0 is the model's default sequence.
uint32_t              GadgetCliGetAnimation (uint32_t animation);

// Interface messages and their payloads (valid during the broadcast). Message 269 goes as
// the character client's NPC reply and 271 as its speech (CHAR_UI_MSG_NPC_REPLY,
// CHAR_UI_MSG_SPEECH, vd/char/charcli.h), in their records: the speech with agent 0 and
// its text null when nothing was pending, so that the game view, which cannot tell the
// two senders apart, finds the text where it looks for it.
const uint32_t GADGET_UI_MSG_TEXT      = 0x100000A2;   // message 268
struct GadgetCliText {
    uint32_t        value;
    const wchar_t * text;
};

// Tests: called with each interface message above and its payload as it is broadcast
// (null: none).
typedef void (* GadgetCliUiTrace) (uint32_t msgId, const void * payload);
void GadgetCliSetUiTrace (GadgetCliUiTrace trace);

// The map commands the gadget messages give props (the map's own by default; a test
// gives recorders, null puts the map's back).
struct GadgetCliMapOps {
    void (* playSequence) (uint32_t propId, uint32_t sequenceId, uint32_t playMode);
    void (* resetTexture) (uint32_t propId, unsigned slot);
    void (* setColorShift) (uint32_t propId, const float shift[5]);
    void (* setTeamTextureProc) (uint32_t propId, uint32_t teamToken, MapPropTeamTextureProc proc);
    void (* setPathFlag) (uint32_t propId, unsigned element, bool clear);
    void (* setSightState) (uint32_t propId, uint32_t state);
};
void GadgetCliSetMapOps (const GadgetCliMapOps * ops);

// The team texture procedure that message 275 installs on props: paints the texture in
// the colour of the team token's party, or with its guild's cape design when flag is set
// and the party is a guild's.
void GadgetCliBuildTeamTexture (GrTextureHandle * texture, uint32_t teamToken, bool flag);

// The receive descriptions of messages 266-280 (for tests).
struct MsgDef;
const MsgDef * GadgetCliRecvDefs (unsigned * count);
