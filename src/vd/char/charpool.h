// A character pool: a value that regenerates or degenerates over time (health and energy
// style bars), evaluated lazily from the synchronised agent clock (AgentGetSyncTime).
// Every change first advances the stored value to now, so a new rate applies from the
// moment it is set. A pool at or below 0 does not fall further.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

struct CharPool {
    float    value  = 1.0f;
    float    max    = 1.0f;
    float    rate   = 0.0f;     // per second
    uint32_t timeMs = 0;        // agent clock when value was taken

    // The value at now, not stored.
    float    GetValue (uint32_t now) const;
    // The value at now, stored with now.
    float    Advance (uint32_t now);
    // value := base + change, capped at max; with clamp never below the floor (0 for a
    // positive base, else base). The result: the stored value, or without clamp the sum.
    float    AddAt (uint32_t now, float base, float change, bool clamp);
    // value := fraction (<= 1, asserted) x max.
    void     SetFraction (uint32_t now, float fraction);
    // value := min(value, max).
    void     SetValue (uint32_t now, float newValue);
    // A new max (> 0, asserted); with keepGap the value moves with it (rising at most to
    // the new max). 0 when unchanged.
    uint32_t SetRange (uint32_t now, float range, bool keepGap);
    // 0 when unchanged.
    uint32_t SetRate (uint32_t now, float newRate);
};
