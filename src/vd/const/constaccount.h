// The constant account tables: the name texts of account features, the texts of
// promotions and of account codes.
//
// The feature and code texts are built in; the promotions' own texts come with the
// game-data file (constgamedata.h), 100298 until it is loaded.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

const uint32_t ACCOUNT_FEATURES   = 132;
const uint32_t ACCOUNT_PROMOTIONS = 10;

// The text id of a feature's name (feature < 132, asserted); 100298 for a feature
// without one.
uint32_t ConstAccountGetFeatureText (uint32_t feature);
// A promotion's (< 10, asserted) three texts; some account codes choose other texts.
uint32_t ConstAccountGetPromotionText (uint32_t promotion, uint32_t code);
uint32_t ConstAccountGetPromotionText2 (uint32_t promotion, uint32_t code);
uint32_t ConstAccountGetPromotionText3 (uint32_t promotion, uint32_t code);
// The texts and file id (0: none) of an account code.
uint32_t ConstAccountGetCodeText (uint32_t code);
uint32_t ConstAccountGetCodeText2 (uint32_t code);
uint32_t ConstAccountGetCodeText3 (uint32_t code);
uint32_t ConstAccountGetCodeFileId (uint32_t code);
