// What the game-data loader's row procedures share: the loader's place in the file, its
// refusal log and the checks of pool lists. The procedures check one row's values and
// store them in the new tables (constlocal.h).
#pragma once
#include <cstdint>
#include "base/rtl/log.h"
#include "vd/const/constlocal.h"

struct ConstLoader {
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
    // Every entry of a list below limit.
    bool CheckListBelow (const char field[], uint32_t offset, uint32_t count, uint32_t limit) const {
        for (uint32_t i = 0; i < count; ++i)
            if (tables->pool[offset + i] >= limit)
                return Refuse(field, tables->pool[offset + i]);
        return true;
    }
};

typedef bool (* ConstRowProc) (ConstLoader & loader, uint32_t index, const uint32_t v[]);
