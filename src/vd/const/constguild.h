// The guild tables: the emblems and cape art a guild may choose (archive file ids, game
// data: 0 until a game-data file gives them) and the built-in costs of guild services.
// An index past a table's count gives its default entry, so that a server's choice can
// be drawn without a test of its own.
#pragma once
#include <cstdint>

const uint32_t CONST_GUILD_EMBLEMS       = 174;
const uint32_t CONST_GUILD_CAPE_SHAPES   = 9;
const uint32_t CONST_GUILD_CAPE_PATTERNS = 32;
const uint32_t GUILD_SERVICES            = 15;

struct ConstGuildCapeShape {
    uint32_t fileIds[2];
};

uint32_t ConstGuildGetEmblemCount ();               // CONST_GUILD_EMBLEMS
// The emblems a guild may choose: all but the last two.
uint32_t ConstGuildGetValidEmblemCount ();
uint32_t ConstGuildGetEmblem (uint32_t index);      // file id
uint32_t ConstGuildGetCapeShapeCount ();
const ConstGuildCapeShape & ConstGuildGetCapeShape (uint32_t index);
uint32_t ConstGuildGetCapePatternCount ();
uint32_t ConstGuildGetCapePattern (uint32_t index); // file id
// The gold a service costs (service < GUILD_SERVICES, asserted).
void     ConstGuildGetServiceCost (uint32_t service, uint64_t * cost);
