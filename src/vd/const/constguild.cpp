// The guild tables (see constguild.h).
#include "vd/const/constguild.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

namespace {

// The emblems past these two are not offered to guilds.
const uint32_t GUILD_EMBLEMS_NOT_OFFERED = 2;

// Indexed directly by service number, so the order of the entries is the order of the services:
// service 0 costs 1000, service 2 costs 100000.
const uint64_t s_serviceCosts[] = {
    1000, 10000, 100000, 50000, 100000, 100000, 25000, 50000, 100000, 10000, 25000, 10000, 10000, 10000, 10000,
};
// The array takes its size from its list, so a cost added or dropped without changing
// GUILD_SERVICES stops the build.
static_assert(ARRSIZE(s_serviceCosts) == GUILD_SERVICES, "s_serviceCosts out of step with GUILD_SERVICES");

} // namespace

uint32_t ConstGuildGetEmblemCount () {
    return CONST_GUILD_EMBLEMS;
}

uint32_t ConstGuildGetValidEmblemCount () {
    // 174 - 2 = 172, so indexes 0..171 are on offer, while ConstGuildGetEmblem still answers for
    // 172 and 173.
    return CONST_GUILD_EMBLEMS - GUILD_EMBLEMS_NOT_OFFERED;
}

uint32_t ConstGuildGetEmblem (uint32_t index) {
    // The default entry sits one past the counted ones: index 500 reads emblems[174], so the array
    // must hold CONST_GUILD_EMBLEMS + 1 entries.
    return ConstTablesGet().decor.emblems[index < CONST_GUILD_EMBLEMS ? index : CONST_GUILD_EMBLEMS];
}

uint32_t ConstGuildGetCapeShapeCount () {
    return CONST_GUILD_CAPE_SHAPES;
}

const ConstGuildCapeShape & ConstGuildGetCapeShape (uint32_t index) {
    return ConstTablesGet().decor.capeShapes[index < CONST_GUILD_CAPE_SHAPES ? index : CONST_GUILD_CAPE_SHAPES];
}

uint32_t ConstGuildGetCapePatternCount () {
    return CONST_GUILD_CAPE_PATTERNS;
}

uint32_t ConstGuildGetCapePattern (uint32_t index) {
    return ConstTablesGet().decor.capePatterns[index < CONST_GUILD_CAPE_PATTERNS ? index : CONST_GUILD_CAPE_PATTERNS];
}

void ConstGuildGetServiceCost (uint32_t service, uint64_t * cost) {
    // There is no default entry here, unlike the art getters, so the caller must have a valid
    // service number.
    ASSERT(service < GUILD_SERVICES);
    *cost = s_serviceCosts[service];
}
