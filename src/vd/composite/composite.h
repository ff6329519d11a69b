// Composite models: characters assembled from their equipment. Least form: the
// composite data is prepared and released, and there is no controlled player's
// composite yet (so no summary).
#pragma once
#include <cstdint>

void CompositeInit ();
void CompositeShutdown ();
// Releases the controlled player's composite at the end of a game.
void CompositeReleasePlayer ();
// The 68-byte summary of the controlled player's composite; false when there is none.
const unsigned COMPOSITE_SUMMARY_BYTES = 68;
bool CompositeGetSummary (uint8_t summary[COMPOSITE_SUMMARY_BYTES]);
