// The constant account-feature table: the name text of each account feature.
#pragma once
#include <cstdint>

const uint32_t CONST_ACCOUNT_FEATURES = 132;

// The text id of a feature's name (below CONST_ACCOUNT_FEATURES, asserted); 100298
// for a feature without one.
uint32_t ConstAccountFeatureGetName (uint32_t feature);
