// The game interface's value mappings of the preferences: for the four mapped value
// preferences, the pairs {client value, stored value} the account block stores.
#pragma once
#include <cstdint>

struct GmPrefValueMapping {
    int32_t clientValue;
    int32_t storedValue;
};
// The table of value preference pref (null with count 0 for a row without one); the
// argument is not read.
void GmPrefGetValueMapping (unsigned pref, uint32_t arg, const GmPrefValueMapping ** table, unsigned * count);
