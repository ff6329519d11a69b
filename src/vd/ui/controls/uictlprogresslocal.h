// What the progress bars' files share: their layers, art and fill-source tables
// (uictlprogress.cpp: the bars; uictlprogressfill.cpp: the fill sources and the fills
// built from them). Not for other modules.
#pragma once
#include <cstdint>
#include "base/rtl/file.h"
#include "engine/frame/frame.h"
#include "engine/gr/grfvf.h"
#include "vd/ui/controls/uictlprogress.h"

namespace IUiCtlProgress {

//===========================================================================
// Shared constants
//===========================================================================
const uint32_t FILL_MODEL_LAYER   = 6;         // the graphics layer of the fill models
const uint32_t FILL_FVF           = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
const uint32_t PLAIN_FILLED       = 0xFFFF00FF;
const uint32_t PLAIN_EMPTY        = 0xFF800080;
const uint32_t SOLID_MATERIAL_FLAGS = 0x3E0;
const uint32_t TEXT_COLOR         = 0xFFF0F0F0;
const uint32_t TEXT_ALIGN         = 21;
const float    TEXT_MIN_LINES     = 0.85f;
const float    MEASURE_EXTRA      = 2;
const uint32_t ART_OP             = 7;
const uint32_t ART_FLAGS          = 26;
const uint32_t SWEEP_OP           = 4;

const unsigned CONTENT_LAYERS     = 10;        // a frame's content layers
const uint32_t LAYER_FILL         = 4;
const uint32_t LAYER_FADE         = 5;
const uint32_t LAYER_TEXT         = 6;
const uint32_t LAYER_ART          = 8;
const uint32_t LAYER_SWEEP        = 9;
const uint32_t LAYER_STAT_ART     = 6;
const uint32_t LAYER_STAT_TEXT    = 8;
const uint32_t LAYER_STAT_OVERLAY = 9;
const uint32_t LAYER_COLOR_ARROWS = 6;
const uint32_t LAYER_THIN_BACK    = 0;
const uint32_t LAYER_THIN_FORE    = 1;

// Change bits of the engine's message 79.
const uint32_t CHANGE_CURRENT     = 0x1;
const uint32_t CHANGE_MAXIMUM     = 0x2;
const uint32_t CHANGE_TEXT        = 0x4;

inline uint32_t Bit (uint32_t layer) {
    return 1u << layer;
}

//===========================================================================
// Fill source tables
//===========================================================================
const uint32_t ACTION_FILES[UI_CTL_PROGRESS_ACTION_SKINS] = { 205419, 205420, 205421, 205422 };
const Coord2u  ACTION_DIMS        = { 256, 16 };
const uint32_t ACTION_EDGE_START  = 180;
const uint32_t ACTION_EDGE_END    = 186;
const uint32_t ACTION_TEXTURE_FLAGS = 48;

const uint32_t COLOR_FILL_FILE    = 198581;
const uint32_t COLOR_MARKER_FILE  = 198582;
const uint32_t COLOR_BORDER_FILE  = 198583;
const uint32_t FILL_TEX_FLAGS     = 410;
const uint32_t COLOR_EDGE_START   = 6;
const uint32_t COLOR_EDGE_END     = 5;
const float    COLOR_EASE_SECONDS = 0.5f;
const float    COLOR_BORDER_GROWTH = 3;

const uint32_t STAT_FILES[] = { 205426, 205427, 205428, 205429, 205430, 205431, 205432, 205433, 205434, 205436 };
const uint32_t STAT_TEAM_FILE     = 205435;
const Coord2u  STAT_DIMS          = { 16, 16 };
const uint32_t STAT_EDGE_START    = 5;
const uint32_t STAT_EDGE_END      = 4;
const uint32_t STAT_TEAM_TEXTURE_FLAGS = 112;
static_assert(sizeof(STAT_FILES) / sizeof(STAT_FILES[0]) == FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST,
    "one stat file per skin source");

// Image lists: format, operation and argument of the fill pages and the arrow list.
const uint32_t ARROW_LIST_ARG     = 18;
const EGrFormat ARROW_LIST_FORMAT = GR_FORMAT_DXT3;
const uint32_t ARROW_FILE         = 31522;
const Coord2u  ARROW_IMAGE_DIMS   = { 10, 16 };
const Coord2u  ARROW_ART_DIMS     = { 32, 16 };
const uint32_t ARROW_IMAGES       = 2;
const uint32_t ARROW_LEFT         = 0;
const uint32_t ARROW_RIGHT        = 1;

// The action bar's art.
const uint32_t ACTION_ART_FILE    = 205424;
const uint32_t SWEEP_FILES[2]     = { 205423, 205425 };
const Coord2u  ACTION_ART_DIMS    = { 32, 32 };
const FrameRectF ACTION_ART_BORDERS = { 16, 16, 16, 16 };
const FrameRectF ACTION_INSETS    = { 4, 2, 4, 2 };
const float    ACTION_FADE_SECONDS = 0.3f;
const float    SWEEP_RISE         = 0.2f;
const float    SWEEP_FALL         = 1.0f;
const uint32_t SWEEP_NONE         = 2;

// The stat bar's art.
const uint32_t STAT_ART_FILE      = 205438;
const uint32_t STAT_WIDE_ART_FILE = 205437;
const Coord2u  STAT_WIDE_ART_DIMS = { 32, 32 };
const uint32_t STAT_OVERLAY_FILES[4] = { 0, 205439, 205440, 205441 };   // by overlay bits
const float    STAT_FADE_SECONDS  = 0.2f;
const uint8_t  STAT_FAINT_ALPHA   = 60;
const float    STAT_TEXT_WIDEN    = 5000;
const uint32_t STAT_TEXT_FLAGS    = 16;
const uint32_t ACTION_TEXT_FLAGS  = 64;

// The thin bar.
const float    THIN_EASE_SECONDS  = 0.5f;
const float    THIN_HEIGHT_PIXELS = 3;
const float    THIN_MIN_FILL      = 0.001f;

void ArtPath (uint32_t fileId, wchar_t path[FILE_ID_MAX_PATH]);

// The bars' shared art, made as their class registers and released at its shutdown.
void RegisterActionArt ();
void ShutdownActionArt ();
void RegisterColorArt ();
void ShutdownColorArt ();
void RegisterStatArt ();
void ShutdownStatArt ();

} // namespace IUiCtlProgress
