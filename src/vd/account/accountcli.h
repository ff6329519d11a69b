// The account client: the account's bought features and their amounts.
//
// Least form: the amounts are set by tests (AccountCliStandInSetFeature) and start at
// 0; the client itself comes with the game-state clients.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

// The amount of a feature the account may still use; 0 for an unknown feature.
uint32_t AccountCliGetFeatureAvailable (uint32_t feature);

const uint32_t ACCOUNT_CLI_FEATURES = 132;
void AccountCliStandInSetFeature (uint32_t feature, uint32_t available);   // below 132
void AccountCliStandInReset ();
