// Composite models: characters assembled from their equipment. Least form: the
// composite data is prepared and released, and the controlled player's composite and
// the item composites are what tests set (CompositeStandIn*).
#pragma once
#include <cstdint>

void CompositeInit ();
void CompositeShutdown ();
// Releases the controlled player's composite at the end of a game.
void CompositeReleasePlayer ();

// The 68-byte summary of the controlled player's composite: its packed appearance and
// the item composite and dye of each equipment slot (0: empty).
const unsigned COMPOSITE_SUMMARY_BYTES = 68;
const unsigned COMPOSITE_SUMMARY_SLOTS = 8;
struct CompositeSummary {
    uint32_t appearance;
    struct {
        uint32_t compositeId;
        uint32_t dye;
    } slots[COMPOSITE_SUMMARY_SLOTS];
};
static_assert(sizeof(CompositeSummary) == COMPOSITE_SUMMARY_BYTES, "a composite summary is 68 bytes");
// False when there is no controlled player's composite.
bool CompositeGetSummary (CompositeSummary * summary);
// True when the id is an item composite; false for 0.
bool CompositeIsItem (uint32_t compositeId);

// The least form's player composite (null: none) and item composites.
void CompositeStandInSetPlayer (const CompositeSummary * summary);
void CompositeStandInSetItem (uint32_t compositeId, bool item);
void CompositeStandInReset ();
