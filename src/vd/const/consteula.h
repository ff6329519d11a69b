// The terms table: by territory, the terms version an account must have accepted and
// the archive file of the terms text in each text language. Game data: a row reads as
// no terms (version 0, no files) until a game-data file gives it.
#pragma once
#include <cstdint>

const unsigned CONST_EULA_ROWS      = 7;
const unsigned CONST_EULA_LANGUAGES = 11;

struct ConstEula {
    uint32_t territory;
    uint32_t version;       // 0: no terms to accept
    uint32_t files[CONST_EULA_LANGUAGES];
};

// The row of a territory (below CONST_EULA_ROWS, asserted).
const ConstEula & ConstEulaGetRow (unsigned territory);
