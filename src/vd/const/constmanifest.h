// Built-in manifests: the base ids of the content sets the client asks for as a whole
// (0 the start-up set, 1 the standard set, 2 the background extras).
//
// So far the test realm's sets; the game's own come with its constant tables.
#pragma once
#include <cstdint>

const unsigned CONST_MANIFESTS = 3;

// Ends the process for a manifest number outside 0..2.
const uint32_t * ConstManifestGet (unsigned manifest, unsigned * count);
// The stamp of this build (its program file id), which the file server's announced one
// is compared with. A test helper program sets its own before the start-up splash.
uint32_t         ConstManifestGetStamp ();
void             ConstManifestSetStamp (uint32_t fileId);
