// The constant mission table, least form (see constmission.h).
#include "vd/const/constmission.h"
#include "base/rtl/err.h"
#include "vd/const/constmap.h"

namespace {

struct Table {
    ConstMissionClientData rows[CONST_MAPS];
    Table () { Reset(); }
    void Reset () {
        for (ConstMissionClientData & row : rows)
            row = { 0, 0, 0, CONST_MISSION_NO_QUEST };
    }
};
Table s_table;

} // namespace

const ConstMissionClientData & ConstMissionGetClientData (uint32_t map) {
    ASSERT(map < CONST_MAPS);
    return s_table.rows[map];
}

void ConstMissionStandIn (uint32_t map, const ConstMissionClientData & row) {
    ASSERT(map < CONST_MAPS);
    s_table.rows[map] = row;
}

void ConstMissionStandInReset () {
    s_table.Reset();
}
