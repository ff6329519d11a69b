// What the game-data loader's row procedures share: the loader's place in the file (for
// the refusal's log line), its checks of pool lists, and the text-id test. Tables keep
// their row procedures beside their accessors and name them in the loader's table list.
#pragma once
#include <cstdint>
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/const/constlocal.h"

namespace IConst {

struct Loader {
    ConstTables * tables;
    const char *  table;
    uint32_t      row;

    // Logs why a field refuses the file; false.
    bool Refuse (const char field[], uint32_t value) const {
        LogMsg(2, "Game data refused: table %s, row %u, field %s (value %u)", table, row, field, value);
        return false;
    }
    // A list must lie inside the pool.
    bool CheckList (const char field[], uint32_t offset, uint32_t count) const {
        if ((uint64_t)offset + count > tables->pool.Count())
            return Refuse(field, offset);
        return true;
    }
    // A row check of another file's table.
    bool Apply (bool (* check) (ConstTables &, uint32_t, const uint32_t [], ConstRowRefusal *), uint32_t index,
                const uint32_t v[]) const {
        ConstRowRefusal refusal = {};
        return check(*tables, index, v, &refusal) || Refuse(refusal.field, refusal.value);
    }
    // Every entry of a list below limit.
    bool CheckListBelow (const char field[], uint32_t offset, uint32_t count, uint32_t limit) const {
        for (uint32_t i = 0; i < count; ++i)
            if (tables->pool[offset + i] >= limit)
                return Refuse(field, tables->pool[offset + i]);
        return true;
    }
};

// A row procedure checks one row's values (v[], in the table's field order) and stores
// them; false (logged through Refuse) refuses the whole file.
typedef bool (* RowProc) (Loader & loader, uint32_t index, const uint32_t v[]);

inline bool IsText (uint32_t text) {
    return text <= TEXT_ID_NONE;
}

} // namespace IConst

#define CONST_CHECK(cond, field, value)  do { if (!(cond)) return loader.Refuse((field), (value)); } while (0)

// The sealed decks' lists (constdeck.cpp).
bool ConstLoadSealedDeckRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]);
