// Text of frames: the fonts chosen by font set, scale and font style; the text styles
// that name a font, draw flags, a colour and a markup name; the layout that cuts a
// text into lines inside a rectangle (wrapping by the line-break rules of Latin and
// Chinese, Japanese and Korean text, alignment, whole screen pixels) and builds one
// text model per line or only measures; and the asynchronous decoding of coded strings
// for frames (message 54).
//
// Coordinates are interface units with y upward: text runs from a rectangle's y1 edge
// toward its y0 edge. Line heights are the fonts' pixel heights times the size of one
// screen pixel; lines are h plus two screen pixels apart.
//
// Contract: game thread only. Misuse asserts (a null text, neither params nor models,
// a style colour without alpha, registering a font record twice).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grfont.h"

//===========================================================================
// Fonts: set (the text language) -> scale -> font style -> font data record
//===========================================================================
struct FrameFontRange {
    uint32_t first;             // inclusive
    uint32_t last;              // exclusive
};

// A record with files makes a font of cell extentX x extentY pixels, file i adding the
// characters of range i (an empty name leaves its range without glyphs); a record
// without files uses the built-in font at extentY pixels. flags are ORed into every
// text drawn with the font.
void  FrameFontRegister (unsigned set, unsigned scale, unsigned style, uint32_t flags, uint32_t extentX,
          uint32_t extentY, unsigned fileCount, const wchar_t * const filenames[], const FrameFontRange ranges[]);
// The font of a text style's font style: a new handle (close it), the line height in
// interface units and the font's flags; any output may be null. A missing set falls
// back to set 0, a missing scale to the nearest, a missing style to the nearest lower
// one with a height; with nothing registered the built-in font at 14 pixels.
void  FrameFontGet (unsigned fontStyle, HGrFont * font, float * height, uint32_t * flags);
// The interface scale factor: 1 + 0.1 x scale for scales -9..-1, else the ratio of the
// current style-0 height to the height of set 0, scale 0.
float FrameFontGetScale ();
// Each stores the selection and closes every cached font.
void  FrameFontSetFontSet (unsigned set);
void  FrameFontSetScale (int scale);
void  FrameFontReset ();

//===========================================================================
// Text styles
//===========================================================================
struct FrameTextStyle {
    uint32_t        fontStyle;
    uint32_t        drawFlags;
    uint32_t        color;          // ARGB, alpha never 0
    const wchar_t * name;           // the markup name, or null
};

// The name is copied. Unregistered indices below the highest hold the default style
// (font style 0, no flags, white, no name).
void  FrameTextRegisterStyle (unsigned index, uint32_t fontStyle, uint32_t drawFlags, uint32_t color,
          const wchar_t name[]);
// The first style of that markup name (ASCII case ignored), -1 for none.
int   FrameTextFindStyle (const wchar_t name[]);
// The style of an index; beyond the table the last one.
const FrameTextStyle & FrameTextGetStyle (unsigned index);
// The line height of a frame's style or of a style (not FRAME_TEXT_STYLE_DEFAULT).
float FrameGetTextHeight (FrameId frameId);
// Sets the frame's style (children created later inherit it) and sends message 53.
void  FrameSetTextStyle (FrameId frameId, unsigned style);
unsigned FrameGetTextStyle (FrameId frameId);

//===========================================================================
// Layout
//===========================================================================
// Alignment flags.
const uint32_t FRAME_TEXT_CENTER_H    = 0x01;
const uint32_t FRAME_TEXT_RIGHT       = 0x02;   // wins over CENTER_H
const uint32_t FRAME_TEXT_CENTER_V    = 0x04;
const uint32_t FRAME_TEXT_BOTTOM      = 0x08;   // from the y0 edge; wins over CENTER_V
const uint32_t FRAME_TEXT_SINGLE_LINE = 0x10;   // no wrapping, one line at most

// Glyph effects, of which one survives a layout: the first of BOLD, OUTLINE, GLOW, SHADOW.
const uint32_t FRAME_TEXT_BOLD    = 0x01;
const uint32_t FRAME_TEXT_OUTLINE = 0x08;
const uint32_t FRAME_TEXT_SHADOW  = 0x10;
const uint32_t FRAME_TEXT_GLOW    = 0x40;
uint32_t FrameTextReduceEffects (uint32_t drawFlags);

struct FrameTextLine {
    const wchar_t * text;           // the line's first character
    uint32_t        drawn;
    uint32_t        consumed;       // with the break
    FrameRectF      box;
};

const uint32_t FRAME_TEXT_PARAM_BOUNDS = 0x1;
const uint32_t FRAME_TEXT_PARAM_CHARS  = 0x2;
const uint32_t FRAME_TEXT_PARAM_LINES  = 0x4;
const uint32_t FRAME_TEXT_PARAM_PEN    = 0x8;

struct FrameTextParams {
    uint32_t                flags;          // FRAME_TEXT_PARAM_*
    FrameRectF *            bounds;         // union of the line boxes; inverted when none
    uint32_t *              chars;          // characters consumed
    TArray<FrameTextLine> * lineData;       // a record appended per line
    FramePointF *           pen;            // in/out: offset from (x0, y1), y <= 0
};

const unsigned FRAME_TEXT_ALL = 0xFFFFFFFF;     // chars: up to the text's terminator

// Lays the text out in rect (style FRAME_TEXT_STYLE_DEFAULT: the frame's own; a colour
// of alpha 0: the style's) and appends one model per line to models, when given.
void FrameBuildText (FrameId frameId, const wchar_t text[], unsigned chars, const FrameRectF & rect,
         uint32_t alignFlags, unsigned style, uint32_t drawFlags, uint32_t color, FrameTextParams * params,
         TArray<HGrModel> * models);
// The same, adding the models to a content layer being rebuilt; models, when given,
// receives them too.
void FrameContentAddText (FrameId frameId, const wchar_t text[], unsigned chars, const FrameRectF & rect,
         uint32_t alignFlags, unsigned style, uint32_t drawFlags, uint32_t color, FrameTextParams * params,
         TArray<HGrModel> * models, unsigned layer);
// A text-draw record into layer 6 with the frame's style and colour.
void FrameContentAddTextRec (FrameId frameId, const FrameTextDrawMsg & rec);
// The size of the laid-out text's bounds, {0, 0} when nothing was laid out.
FrameSizeF FrameMeasureText (FrameId frameId, const wchar_t text[], unsigned chars, const FrameRectF & rect,
         uint32_t alignFlags, unsigned style, uint32_t drawFlags, FrameTextParams * params);

// Whether a line starting at lineStart may break before text[position].
bool FrameTextBreakAllowed (const wchar_t text[], unsigned position, unsigned lineStart);
bool FrameTextIsWide (wchar_t ch);

//===========================================================================
// Decoding
//===========================================================================
// Data of FRAME_MSG_TEXT_DECODED.
struct FrameMsgTextDecoded {
    uint32_t        key;
    const wchar_t * text;           // valid during the message
};
// Decodes the coded string; the frame receives message 54 with the key and the text.
// A pending decode of the same frame and key is replaced; a destroyed frame's are dropped.
void FrameDecodeText (FrameId frameId, const wchar_t codedString[], uint32_t key);
// How many decodes of frames wait for their text (a string file still to be read).
unsigned FrameTextPendingDecodes ();
