// The constant map table: one row per map id below 877.
//
// Least form: the game's map table comes with the game data; until then every map has
// type 0 and no picture unless a test set them.
#pragma once
#include <cstdint>

const uint32_t CONST_MAPS = 877;

// The map's type (2 explorable, 4 guild hall, 19 with districts of every territory, 21
// not enterable, ...); map < CONST_MAPS (asserted).
uint32_t ConstMapGetType (uint32_t map);

// The map's row: its type and picture file id (0: none); map < CONST_MAPS (asserted).
struct ConstMapData {
    uint32_t type;
    uint32_t pictureFileId;
};
ConstMapData ConstMapGetData (uint32_t map);

// The least table's types and pictures, for tests.
void ConstMapStandInSetType (uint32_t map, uint8_t type);
void ConstMapStandInSetPicture (uint32_t map, uint32_t fileId);
void ConstMapStandInReset ();
