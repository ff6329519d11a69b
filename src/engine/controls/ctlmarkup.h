// The markup walk of the marked-up text control: cuts a display text into snippets of
// plain text under the formatting its tags put in force and places its images, keeping
// the pen, the layout rectangle and the room that floating images take. What a snippet
// or an image becomes is left to two callbacks, so that one walk serves drawing,
// measuring, building anchor buttons and collecting anchors.
//
// The rectangle is filled from its y1 edge down; the pen is an offset {x, y <= 0} from
// the current line's start (x0, y1). Errors in the markup are logged (severity 2, the
// report cut after its first '>') and the offending tag or parameter is skipped.
//
// Game thread only: the tag stack is process-wide scratch, and walks do not nest.
#pragma once
#include <cstdint>
#include "engine/controls/controls.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"

const unsigned CTL_MARKUP_TEXT_CHARS = 128;

// Tag kinds.
enum {
    CTL_TAG_BR, CTL_TAG_BRX, CTL_TAG_IMG, CTL_TAG_P, CTL_TAG_QUOTE, CTL_TAG_A, CTL_TAG_B, CTL_TAG_C,
    CTL_TAG_FONT, CTL_TAG_INDENT, CTL_TAG_LI, CTL_TAG_U, CTL_TAG_S, CTL_TAG_KINDS
};
const uint32_t CTL_TAG_OPEN       = 0x40000000;
const uint32_t CTL_TAG_CLOSE      = 0xC0000000;
const uint32_t CTL_TAG_KIND_MASK  = 0x3FFFFFFF;

// Tag parameters: bit n of the mask when parameter n was given.
enum {
    CTL_PARAM_HALIGN, CTL_PARAM_ART_SIZE, CTL_PARAM_CONSUME_V, CTL_PARAM_FILE_ID, CTL_PARAM_COLOR, CTL_PARAM_SIZE,
    CTL_PARAM_HOVER_COLOR, CTL_PARAM_TEXT_FLOW, CTL_PARAM_VIEW_POS, CTL_PARAM_VIEW_SIZE, CTL_PARAM_VALUE,
    CTL_PARAM_TEXT, CTL_TAG_PARAMS
};

const uint32_t CTL_HALIGN_CENTER = 1;
const uint32_t CTL_HALIGN_LEFT   = 2;
const uint32_t CTL_HALIGN_RIGHT  = 3;

struct CtlTagParams {
    uint32_t mask;
    float    artSize[2];
    uint32_t halign;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    uint32_t color;
    float    size[2];
    uint32_t hoverColor;
    float    viewPos[2];
    float    viewSize[2];
    uint32_t value;
    wchar_t  text[CTL_MARKUP_TEXT_CHARS];
};

struct CtlMarkupState {
    uint32_t anchorId;          // -1 for an anchor without a value
    uint32_t linkColor;
    uint32_t anchorDrawFlags;
    uint32_t hoverColor;
    uint32_t textColor;         // 0: the text style's
    uint32_t drawFlags;
    uint32_t textStyle;         // FRAME_TEXT_STYLE_DEFAULT: the frame's
    uint32_t indent;
    uint32_t inAnchor;
    wchar_t  anchorText[CTL_MARKUP_TEXT_CHARS];
};

// Lays out at most *chars characters of text in rect from the pen; sets *chars to the
// characters consumed, moves the pen to the end of the last line and sets bounds.
typedef void (* CtlMarkupSnippetFunc) (const CtlMarkupState & state, const FrameRectF & rect, FramePointF * pen,
    FrameRectF * bounds, unsigned * chars, const wchar_t text[], void * control);
// Places one image (an image tag or a list bullet); size, art size and view in units.
typedef void (* CtlMarkupImageFunc) (const CtlMarkupState & state, HGrMaterial material, const FramePointF & pos,
    const FramePointF & size, const FramePointF & artSize, const FramePointF & viewPos, const FramePointF & viewSize,
    void * control);

struct CtlMarkupImages {
    const HGrMaterial * materials;
    unsigned            count;
};

namespace CtlTextMl {

// Walks text in rect with the frame's line height h; bounds (may be null) receive the
// union of what was placed, {0, 0, 0, 0} for nothing.
void Markup (const CtlMarkupState & base, float h, const FrameRectF & rect, FrameRectF * bounds, const wchar_t text[],
    const CtlMarkupImages & images, CtlMarkupImageFunc imageFunc, CtlMarkupSnippetFunc snippetFunc, void * control);

// Parses the parameters of a tag up to its '>'; returns the position of the '>' or the
// text's end. tag is the tag's start, shown in reports.
const wchar_t * ConvertParamSeries (const wchar_t text[], const wchar_t tag[], CtlTagParams * params);
// One number or colour: null on failure, with *value -1.
const wchar_t * ConvertParamUnsigned (const wchar_t text[], uint32_t * value, bool warn, const wchar_t context[]);
// "(a, b)": null on failure, the outputs zeroed.
const wchar_t * ConvertParamCoordinateFloat (const wchar_t text[], unsigned dims, float out[], const wchar_t context[]);

} // namespace CtlTextMl

// The material of a control's image file (also for image tags by file id).
HGrMaterial CtlTextMlImageMaterial (const wchar_t filename[]);
// The bullet of list items: material (null for none) and placement.
struct CtlBulletImage {
    HGrMaterial material;
    float       artSize[2];
    float       viewPos[2];
    float       viewSize[2];
    float       offset[2];
};
const CtlBulletImage & CtlTextMlGetBullet ();
