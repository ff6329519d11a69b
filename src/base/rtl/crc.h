// CRC-32 (reflected polynomial 0xEDB88320, as in zlib and PNG): the one checksum of the
// archive, of downloaded files and of game records.
#pragma once
#include <cstddef>
#include <cstdint>

// Continues from seed (0 starts a new checksum), so that
// CrcCompute(CrcCompute(0, a), b) == CrcCompute(0, a followed by b).
// Null data is allowed only with 0 bytes.
uint32_t CrcCompute (uint32_t seed, const void * data, size_t bytes);
