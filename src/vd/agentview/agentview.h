// How agents look: their views in the world. Least form: only the settings the client
// shell hands over are kept, and the nested selection switch is counted.
#pragma once
#include <cstdint>

// Nested hide and show of agent selection markers.
void     AvDisableSelection ();
void     AvEnableSelection ();
bool     AvIsSelectionEnabled ();
void     AvSetShadowQuality (uint32_t quality);      // 0..4
uint32_t AvGetShadowQuality ();
// Reset of the views when a map is loaded, and their destruction with the map.
void     AvResetForMap ();
void     AvDestroyAll ();

//===========================================================================
// Gadget views: the look of gadget agents. Least form: a view records what it is told
// (AvStandInGetGadgetCalls) and its model and sequences are not made yet.
//===========================================================================
void AvCreateGadgetView (uint32_t agent, uint32_t gadgetKind);
void AvDestroyGadgetView (uint32_t agent);                // no view: nothing
bool AvHasGadgetView (uint32_t agent);
// Play the view's activate or deactivate sequence (the play mode from the state flags).
void AvGadgetActivate (uint32_t agent, uint32_t stateFlags);
void AvGadgetDeactivate (uint32_t agent, uint32_t stateFlags);
void AvGadgetLaunch (uint32_t agent);                     // no view: nothing
// Each asserts that the agent has a gadget view.
void AvGadgetSetValue (uint32_t agent, uint8_t value);
void AvGadgetSetTeam (uint32_t agent, uint32_t teamToken);
void AvGadgetSetDisplaySwitch (uint32_t agent, uint32_t on);

enum EAvGadgetCall {
    AV_GADGET_CREATE, AV_GADGET_DESTROY, AV_GADGET_ACTIVATE, AV_GADGET_DEACTIVATE, AV_GADGET_LAUNCH,
    AV_GADGET_VALUE, AV_GADGET_TEAM, AV_GADGET_SWITCH,
};
struct AvGadgetCall {
    uint32_t call;              // EAvGadgetCall
    uint32_t agent;
    uint32_t value;             // the kind, flags, value, team token or switch
};
const AvGadgetCall * AvStandInGetGadgetCalls (unsigned * count);
void                 AvStandInResetGadgets ();            // no views, no calls
