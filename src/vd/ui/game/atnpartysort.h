// The automated tournament's party ordering as the account keeps it: value preference 0
// (AutoTournPartySort) holds 1 or 0 in memory, the account's record the other one.
//
// The table's first pair is the default and the fallback of a stored value no pair has,
// so its order is part of the contract. It is constant and lives for the process.
//
// Any thread: no state.
#pragma once
#include <cstdint>
#include "vd/ui/game/controls/gmprefmap.h"

// For preference 0 the party-sort table {in memory, stored} and its count 2; for any
// other preference nothing is written, so both outputs keep what the caller put there.
void GmGetDefaultOptionTable (uint32_t pref, const GmPrefValueMapping ** table, unsigned * count);
