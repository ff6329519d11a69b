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
