// The game's progress bars: four subclasses of the engine's progress control
// (CtlProgressProc), which keeps the value, the maximum, the text and the value run, and
// asks its subclass to draw with message 78 (CtlProgressDrawRecord) and to redraw parts
// with message 79 (change bits).
//
// UiCtlProgressActionProc: a sliding fill image of one of four skins with a cross-fade
//     between skins, a sweep highlight, a centred text and frame art (the loading screen).
// UiCtlProgressColorProc: a sliding fill tinted by an eased colour, an untinted marker
//     fill, frame art tinted by an eased border colour and rate arrows.
// UiCtlProgressThinProc: a pixel-snapped thin bar (translucent black background, fill
//     inset by a pixel) that flashes to white and springs back.
// UiCtlProgressProc: the stat bar: nine skins or eight team colours, a marker fill, a
//     cross-fade, frame art, the text, rate arrows and two overlay images.
//
// A sliding fill image shows the filled side left of edgeStart, a leading edge up to edgeEnd
// and the empty side after it; the image slides so that its edge sits at the fraction.
// Bars taller than wide are built turned and given a quarter turn back.
//
// Contract: game thread only. Skins, colour ids and colours passed by pointer are the
// program's own: a bad one asserts.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"

//===========================================================================
// Messages of the bars (FrameSendMsg); the values, maximum and text are the engine
// control's messages 70-77.
//===========================================================================
const uint32_t UI_CTL_PROGRESS_MSG_SWEEP        = 80;   // action: sweep kind 0 (80) or 1 (81)
const uint32_t UI_CTL_PROGRESS_MSG_SWEEP_ALT    = 81;
const uint32_t UI_CTL_PROGRESS_MSG_SKIN         = 82;   // action: value skin 0-4 (4: no fill image)
const uint32_t UI_CTL_PROGRESS_MSG_BORDER_COLOR = 80;   // colour: data const uint32_t * ARGB
const uint32_t UI_CTL_PROGRESS_MSG_FILL_COLOR   = 81;   // colour: data const uint32_t * ARGB
const uint32_t UI_CTL_PROGRESS_MSG_ARROWS       = 82;   // colour and stat: value int32_t arrows
const uint32_t UI_CTL_PROGRESS_MSG_FLASH        = 80;   // thin: brightness to 1
const uint32_t UI_CTL_PROGRESS_MSG_COLOR        = 81;   // thin: data const uint32_t * ARGB
const uint32_t UI_CTL_PROGRESS_MSG_OVERLAY0     = 80;   // stat: value 0 or not
const uint32_t UI_CTL_PROGRESS_MSG_MARKER       = 81;   // stat: value u32 marker
const uint32_t UI_CTL_PROGRESS_MSG_OVERLAY1     = 83;   // stat: value 0 or not
const uint32_t UI_CTL_PROGRESS_MSG_STAT_SKIN    = 84;   // stat: value skin 0-9
const uint32_t UI_CTL_PROGRESS_MSG_TEAM_COLOR   = 85;   // stat: value colour id 0-8

const uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4;        // skin 4: none
const uint32_t UI_CTL_PROGRESS_STAT_SKINS   = 9;        // skin 9: none
const uint32_t COLOR_IDS                    = 8;        // colour id 8: none

// Stat bar styles.
const uint32_t UI_CTL_PROGRESS_STYLE_TEXT_ALWAYS = 0x8000;   // text in vertical bars too, never cut
const uint32_t UI_CTL_PROGRESS_STYLE_WIDE_ART    = 0x10000;  // the wide frame art, no client border
const uint32_t UI_CTL_PROGRESS_STYLE_FAINT       = 0x20000;  // alpha 60, no cross-fade

//===========================================================================
// Fill sources
//===========================================================================
struct FillSource {
    HGrMaterial material;
    float       texMin[2];      // (u, v) of the image's top-left corner
    float       texMax[2];      // of its bottom-right corner
    uint32_t    width, height;  // pixels
    uint32_t    edgeStart;      // first column of the leading edge
    uint32_t    edgeEnd;        // column after it; may lie below edgeStart
};

const unsigned FILL_SOURCE_INDICES                   = 18;
const unsigned FILL_SOURCE_INDEX_MARKER              = 7;
const unsigned FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST   = 10;
const unsigned FILL_SOURCE_INDEX_TEAM_HEALTH_TERM    = 18;
const unsigned FILL_SOURCE_INDEX_NONE                = FILL_SOURCE_INDICES;

// The smooth step 3c² - 2c³ of c = 1 - t/d, clamped to 0..1; 1 for d <= 0. With t the
// time still to run of an animation of length d it rises from 0 to 1.
float    UiCtlProgressEase (float t, float d);
// The colour of an easing of 0.5 s with t seconds left: the target at 0, the start at
// 0.5, each byte floor(from + k (to - from)) between.
uint32_t UiCtlProgressBlendColor (float t, uint32_t from, uint32_t to);

// The sliding fill's geometry: 4, 6 or 8 vertices of {x, y, z, u, v} and 6, 12 or 18
// indices; a maximum of 0 fills nothing.
struct UiCtlProgressVertex {
    float x, y, z, u, v;
};
const unsigned UI_CTL_PROGRESS_FILL_VERTICES = 8;
const unsigned UI_CTL_PROGRESS_FILL_INDICES  = 18;
struct UiCtlProgressFillGeometry {
    unsigned            vertexCount;
    unsigned            indexCount;
    UiCtlProgressVertex vertices[UI_CTL_PROGRESS_FILL_VERTICES];
    uint16_t            indices[UI_CTL_PROGRESS_FILL_INDICES];
};
void     UiCtlProgressBuildFillGeometry (const FrameRectF & rect, const FillSource & source, uint32_t current,
             uint32_t maximum, UiCtlProgressFillGeometry * out);
// The solid fill's two parts, filled then empty: split across at the fraction, or, upward,
// split along from the lower edge (frame y grows upward).
void     UiCtlProgressSolidFillRects (const FrameRectF & rect, uint32_t current, uint32_t maximum, bool upward,
             FrameRectF parts[2]);
// New models: the sliding fill in the source's material, the plain fill (0xFFFF00FF up
// to the fraction, 0xFF800080 after it) for a bar without a fill image, and a solid fill
// of two colours, from the left edge or, upward, from the lower edge.
HGrModel UiCtlProgressBuildFill (const FrameRectF & rect, const FillSource & source, uint32_t current,
             uint32_t maximum);
HGrModel UiCtlProgressBuildPlainFill (const FrameRectF & rect, uint32_t current, uint32_t maximum);
HGrModel UiCtlProgressBuildSolidFill (const FrameRectF & rect, uint32_t current, uint32_t maximum, uint32_t filled,
             uint32_t empty, bool upward);

// The rectangles of the rate arrows (at most |arrows|, cut where one would leave the
// bounding rectangle) for arrow images of ratio width / height; the count.
unsigned UiCtlProgressArrowRects (const FrameRectF & boundingRect, int32_t arrows, float arrowHeight,
             float textWidth, float ratio, unsigned maxRects, FrameRectF rects[]);
// Adds the arrows to a content layer being rebuilt; each model also to models, if given.
void     UiCtlProgressDrawArrows (FrameId frameId, unsigned contentLayer, const FrameRectF & boundingRect,
             int32_t arrows, float arrowHeight, float textWidth, TArray<HGrModel> * models);

// The thin bar's spring toward target (critically damped, settling in about easeTime).
void     UiCtlProgressThinStep (float * brightness, float * velocity, float target, float easeTime, float dt);
// The thin bar's quads for a frame of w x h units, a screen pixel of p units and the
// value; false (nothing laid out) when w or h is 0.
bool     UiCtlProgressThinLayout (float w, float h, float p, uint32_t current, uint32_t maximum,
             FrameRectF * background, FrameRectF * foreground);
// The stat bar's fill source for a skin (0-9) and colour id (0-8).
unsigned UiCtlProgressStatFillSource (uint32_t skin, uint32_t colorId);

// The class tables while a frame of the class lives (for tests): the action fill
// sources (4), the stat ones (18), the colour bar's base (0) and marker (1).
const FillSource & UiCtlProgressGetActionSource (unsigned skin);
const FillSource & UiCtlProgressGetStatSource (unsigned index);
const FillSource & UiCtlProgressGetColorSource (unsigned which);
HFrameImageList    UiCtlProgressGetArrowList ();
unsigned           UiCtlProgressGetArrowListRefs ();

uint32_t UiCtlProgressActionProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlProgressColorProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlProgressThinProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlProgressProc (const FrameMsgHdr & hdr, void * data, void * result);

// UiCtlProgressFillProc: a solid fill of value (72) over scale (74), with the engine
// control's queries 70 and 71, a secondary value and three colour words that a mission's
// bars carry. The fill paints in colour word B (81) and the empty rest in the same colour
// at UI_CTL_FILL_EMPTY_SHARE of its brightness; a word without an alpha byte names no
// colour (as the realm's and older missions' words do), and the bar then shows
// UI_CTL_FILL_DEFAULT_COLOR. A bar taller than wide fills from its lower edge up.
const uint32_t UI_CTL_FILL_MSG_SECONDARY     = 73;   // data: const float * (not clamped)
const uint32_t UI_CTL_FILL_MSG_COLOR_A       = 80;   // data: const uint32_t *
const uint32_t UI_CTL_FILL_MSG_COLOR_B       = 81;   // data: const uint32_t *
const uint32_t UI_CTL_FILL_MSG_COLOR_C       = 82;   // value
const uint32_t UI_CTL_FILL_MSG_GET_SECONDARY = 86;   // result: float
const uint32_t UI_CTL_FILL_DEFAULT_COLOR     = 0xFF46C85A;
const float    UI_CTL_FILL_EMPTY_SHARE       = 0.4f;
// The colours a fill paints for colour word B: the filled part's and the empty rest's.
void     UiCtlProgressFillColors (uint32_t colorWord, uint32_t * filled, uint32_t * empty);
uint32_t UiCtlProgressFillProc (const FrameMsgHdr & hdr, void * data, void * result);
