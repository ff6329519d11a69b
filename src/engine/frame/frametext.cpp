// Text styles, line breaking and layout of frame text, and decoding for frames.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grperf.h"
#include "engine/text/text.h"

namespace {

//===========================================================================
// Styles
//===========================================================================
const FrameTextStyle s_defaultStyle = { 0, 0, 0xFFFFFFFF, nullptr };

struct StyleEntry {
    FrameTextStyle   style = s_defaultStyle;
    TArray<wchar_t>  name;
};
TArray<StyleEntry> s_styles;

//===========================================================================
// Line-break sets, sorted for binary search
//===========================================================================
const uint16_t s_notAtStart[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
static_assert(sizeof(s_notAtStart) / sizeof(s_notAtStart[0]) == 71, "not-at-start set");

const uint16_t s_notAtEnd[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(sizeof(s_notAtEnd) / sizeof(s_notAtEnd[0]) == 23, "not-at-end set");

template <unsigned N>
bool InSet (const uint16_t (& set)[N], wchar_t ch) {
    unsigned lo = 0, hi = N;
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (set[mid] == (uint16_t)ch)
            return true;
        if (set[mid] < (uint16_t)ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

} // namespace

uint32_t FrameTextReduceEffects (uint32_t flags) {
    static const uint32_t order[] = { FRAME_TEXT_BOLD, FRAME_TEXT_OUTLINE, FRAME_TEXT_GLOW, FRAME_TEXT_SHADOW };
    const uint32_t all = FRAME_TEXT_BOLD | FRAME_TEXT_OUTLINE | FRAME_TEXT_GLOW | FRAME_TEXT_SHADOW;
    for (uint32_t effect : order)
        if (flags & effect)
            return (flags & ~all) | effect;
    return flags;
}

namespace {

float RoundToPixel (float value, float pixel) {
    return std::floor(value / pixel + 0.5f) * pixel;
}

//===========================================================================
// Line fitting
//===========================================================================
struct LineFit {
    unsigned start;
    unsigned drawn;
    unsigned consumed;
    float    width;
};

struct FitContext {
    HGrFont         font;
    const wchar_t * text;
    unsigned        length;         // characters of the layout
    float           height;
    uint32_t        flags;
    bool            singleLine;
};

LineFit FitLine (const FitContext & fc, unsigned start, float width, float offset) {
    const wchar_t * s = fc.text + start;
    const unsigned n = fc.length - start;
    unsigned k = 0;
    float fitWidth = 0;
    GrFontMeasureText(fc.font, s, n, width - offset, fc.height, fc.flags, &k, &fitWidth);
    if (k > n)
        k = n;
    LineFit line = { start, k, k, fitWidth };
    if (fc.singleLine)
        return line;

    unsigned e = 0;
    while (e < k && s[e] != L'\n')
        ++e;
    if (e == n) {
        line.drawn = line.consumed = e;
    }
    else {
        unsigned p = e + 1;
        bool found = false;
        while (p-- > 0) {
            if (FrameTextBreakAllowed(s, p, 0)) {
                found = true;
                break;
            }
        }
        if (found) {
            line.consumed = p + (s[p] <= 0x20 ? 1 : 0);
            unsigned visible = p;
            while (visible > 0 && s[visible - 1] <= 0x20)
                --visible;
            line.drawn = visible;
        }
        else if (offset > 0) {
            line.drawn = line.consumed = 0;
        }
        // else the word is cut where it stopped fitting: k as measured.
    }
    if (line.drawn < k) {
        line.width = 0;
        if (line.drawn)
            GrFontMeasureText(fc.font, s, line.drawn, 1e30f, fc.height, fc.flags, nullptr, &line.width);
    }
    return line;
}

//===========================================================================
// Decode requests
//===========================================================================
struct DecodeRequest {
    FrameId                 frameId;
    uint32_t                key;
    TLink<DecodeRequest>    link;
};

class CDecodeList : public TList<DecodeRequest> {
public:
    CDecodeList () { SetLinkOffset(&DecodeRequest::link); }
};
CDecodeList s_decodes;

DecodeRequest * FindDecode (FrameId frameId, uint32_t key) {
    for (DecodeRequest * r = s_decodes.Head(); r; r = s_decodes.Next(r))
        if (r->frameId == frameId && r->key == key)
            return r;
    return nullptr;
}

void OnDecoded (void * param, const wchar_t text[]) {
    DecodeRequest * request = (DecodeRequest *)param;
    const FrameId frameId = request->frameId;
    FrameMsgTextDecoded msg = { request->key, text };
    delete request;                             // unlinks it
    if (FrameIdIsValid(frameId))
        FrameMsgSend(FrameFromId(frameId), FRAME_MSG_TEXT_DECODED, &msg, nullptr);
}

void CancelDecode (DecodeRequest * request) {
    TextCancelDecode(OnDecoded, request);
    delete request;
}

} // namespace

//===========================================================================
// Styles
//===========================================================================
void FrameTextRegisterStyle (unsigned index, uint32_t fontStyle, uint32_t drawFlags, uint32_t color,
    const wchar_t name[]) {
    ASSERT(color >> 24);
    while (s_styles.Count() <= index)
        s_styles.New();
    // Growing the table moves its entries and their names: every style's name pointer is
    // set again below, once the table has its size for this call.
    StyleEntry & entry = s_styles[index];
    entry.name.Clear();
    if (name && *name)
        entry.name.AddRange(name, StrLen(name) + 1);
    entry.style = FrameTextStyle { fontStyle, drawFlags, color, nullptr };
    for (unsigned i = 0; i < s_styles.Count(); ++i)
        s_styles[i].style.name = s_styles[i].name.Count() ? s_styles[i].name.Ptr() : nullptr;
}

void FrameTextStylesClear () {
    s_styles.Clear();
}

int FrameTextFindStyle (const wchar_t name[]) {
    ASSERT(name);
    for (unsigned i = 0; i < s_styles.Count(); ++i)
        if (s_styles[i].style.name && !StrCmpI(s_styles[i].style.name, name))
            return (int)i;
    return -1;
}

const FrameTextStyle & FrameTextGetStyle (unsigned index) {
    if (!s_styles.Count())
        return s_defaultStyle;
    unsigned i = index < s_styles.Count() ? index : s_styles.Count() - 1;
    while (i > 0 && !(s_styles[i].style.color >> 24))
        --i;
    ASSERT(s_styles[i].style.color >> 24);
    return s_styles[i].style;
}

float FrameGetStyleTextHeight (unsigned style) {
    ASSERT(style != FRAME_TEXT_STYLE_DEFAULT);
    float height = 0;
    FrameFontGet(FrameTextGetStyle(style).fontStyle, nullptr, &height, nullptr);
    return height;
}

float FrameGetTextHeight (FrameId frameId) {
    return FrameGetStyleTextHeight(FrameFromPublicId(frameId)->text.style);
}

void FrameSetTextStyle (FrameId frameId, unsigned style) {
    Frame * frame = FrameFromPublicId(frameId);
    frame->text.style = style;
    FrameMsgSend(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

unsigned FrameGetTextStyle (FrameId frameId) {
    return FrameFromPublicId(frameId)->text.style;
}

//===========================================================================
// Breaking
//===========================================================================
bool FrameTextIsWide (wchar_t ch) {
    const unsigned c = (uint16_t)ch;
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF00 && c <= 0xFFDC);
}

bool FrameTextBreakAllowed (const wchar_t text[], unsigned position, unsigned lineStart) {
    const wchar_t c = text[position];
    if (position <= lineStart)
        return (uint16_t)c <= 0x20;
    const wchar_t b = text[position - 1];
    if ((uint16_t)c > 0x20 && !FrameTextIsWide(c) && !FrameTextIsWide(b))
        return false;
    return !InSet(s_notAtStart, c) && !InSet(s_notAtEnd, b);
}

//===========================================================================
// Layout
//===========================================================================
void FrameTextLayout (const Frame * frame, const wchar_t text[], unsigned chars, const FrameRectF & rectIn,
    uint32_t alignFlags, unsigned style, uint32_t drawFlags, uint32_t color, FrameTextParams * params,
    TArray<HGrModel> * models) {
    ASSERT(text);
    ASSERT(params || models);
    CGrPerfStep step(GR_STAT_US_TEXT);
    const uint32_t paramFlags = params ? params->flags : 0;
    ASSERT(!(paramFlags & FRAME_TEXT_PARAM_LINES) || params->lineData);
    ASSERT(!(paramFlags & FRAME_TEXT_PARAM_CHARS) || params->chars);
    ASSERT(!(paramFlags & FRAME_TEXT_PARAM_BOUNDS) || params->bounds);
    ASSERT(!(paramFlags & FRAME_TEXT_PARAM_PEN) || params->pen);

    const FrameTextStyle & textStyle = FrameTextGetStyle(style == FRAME_TEXT_STYLE_DEFAULT ? frame->text.style : style);
    HGrFont font = nullptr;
    float h = 0;
    uint32_t fontFlags = 0;
    FrameFontGet(textStyle.fontStyle, &font, &h, &fontFlags);
    ASSERT(h != 0);
    const uint32_t flags = FrameTextReduceEffects(drawFlags | textStyle.drawFlags | fontFlags);
    if (!(color >> 24))
        color = textStyle.color;
    ASSERT(color >> 24);

    const float pixel = FrameGetPixelScale();
    FramePointF * pen = (paramFlags & FRAME_TEXT_PARAM_PEN) ? params->pen : nullptr;
    FrameRectF rect = rectIn;
    if (pen)
        rect.y1 = rect.y1 + pen->y > rect.y0 ? rect.y1 + pen->y : rect.y0;
    const bool valid = rect.x0 <= rect.x1 && rect.y0 <= rect.y1;
    const float width = valid ? rect.x1 - rect.x0 : 0;
    const float height = valid ? rect.y1 - rect.y0 : 0;

    unsigned maxLines = 1;
    if (!(alignFlags & FRAME_TEXT_SINGLE_LINE)) {
        if (height > 4194303.0f)
            maxLines = 1000;
        else {
            const float lines = std::floor((height + 2) / (h + 2) + 0.5f);
            maxLines = lines < 1 ? 1 : (unsigned)lines;
        }
    }

    unsigned length = 0;
    while (length < chars && text[length])
        ++length;
    FitContext fc = { font, text, length, h, flags, (alignFlags & FRAME_TEXT_SINGLE_LINE) != 0 };
    TArray<LineFit> lines(maxLines < 64 ? maxLines : 64);
    unsigned pos = 0;
    while (lines.Count() < maxLines && pos < length) {
        const float offset = (pen && !lines.Count()) ? pen->x : 0;
        const LineFit line = FitLine(fc, pos, width, offset);
        lines.Add(line);
        pos += line.consumed;
        // Not one character fits a line that starts at the left edge: no later line
        // would take more.
        if (!line.consumed && offset <= 0)
            break;
    }

    if (paramFlags & FRAME_TEXT_PARAM_CHARS)
        *params->chars = pos;
    FrameRectF bounds = { rect.x1, rect.y1, rect.x0, rect.y0 };
    const float lineCount = (float)lines.Count();
    float y;
    if (alignFlags & FRAME_TEXT_BOTTOM)
        y = rect.y0 + (lineCount - 1) * (h + 2);
    else if (alignFlags & FRAME_TEXT_CENTER_V)
        y = 0.5f * ((h + 2) * lineCount - 2) + 0.5f * (rect.y0 + rect.y1) - h;
    else
        y = rect.y1 - h;
    if (y > rect.y1)
        y = rect.y1;

    for (unsigned i = 0; i < lines.Count(); ++i) {
        const LineFit & line = lines[i];
        const bool centred = !(alignFlags & FRAME_TEXT_RIGHT) && (alignFlags & FRAME_TEXT_CENTER_H);
        float x = (alignFlags & FRAME_TEXT_RIGHT) ? rect.x1 - line.width
            : centred ? 0.5f * (rect.x0 + rect.x1) - 0.5f * line.width : rect.x0;
        if (pen) {
            if (!i) {
                bounds.x0 = x;
                x += centred ? 0.5f * pen->x : pen->x;
            }
            else
                pen->y -= h + 2 * pixel;
            pen->x = x + line.width - rect.x0;
        }
        const float px = RoundToPixel(x, pixel);
        const float py = RoundToPixel(y, pixel);
        const FrameRectF box = { px, py, px + line.width, py + h };
        bounds.x0 = box.x0 < bounds.x0 ? box.x0 : bounds.x0;
        bounds.y0 = box.y0 < bounds.y0 ? box.y0 : bounds.y0;
        bounds.x1 = box.x1 > bounds.x1 ? box.x1 : bounds.x1;
        bounds.y1 = box.y1 > bounds.y1 ? box.y1 : bounds.y1;
        if (paramFlags & FRAME_TEXT_PARAM_LINES)
            params->lineData->Add(FrameTextLine { text + line.start, line.drawn, line.consumed, box });
        if (models && line.drawn) {
            const float origin[2] = { px, py };
            const float clip[4] = { box.x0, box.y0, box.x1, box.y1 };
            models->Add(GrFontBuildModel(font, text + line.start, line.drawn, h, origin, clip, color, flags));
        }
        y -= h + 2 * pixel;
    }
    if (paramFlags & FRAME_TEXT_PARAM_BOUNDS)
        *params->bounds = bounds;
    HandleClose((HHandle)font);
}

void FrameBuildText (FrameId frameId, const wchar_t text[], unsigned chars, const FrameRectF & rect,
    uint32_t alignFlags, unsigned style, uint32_t drawFlags, uint32_t color, FrameTextParams * params,
    TArray<HGrModel> * models) {
    FrameTextLayout(FrameFromPublicId(frameId), text, chars, rect, alignFlags, style, drawFlags, color, params,
        models);
}

void FrameContentAddText (FrameId frameId, const wchar_t text[], unsigned chars, const FrameRectF & rect,
    uint32_t alignFlags, unsigned style, uint32_t drawFlags, uint32_t color, FrameTextParams * params,
    TArray<HGrModel> * models, unsigned layer) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    TArray<HGrModel> scratch;
    TArray<HGrModel> * out = models ? models : &scratch;
    const unsigned first = out->Count();
    FrameRectF bounds;
    FrameTextParams local = params ? *params : FrameTextParams {};
    if (!(local.flags & FRAME_TEXT_PARAM_BOUNDS)) {
        local.flags |= FRAME_TEXT_PARAM_BOUNDS;
        local.bounds = &bounds;
    }
    FrameTextLayout(frame, text, chars, rect, alignFlags, style, drawFlags, color, &local, out);
    if (out->Count() > first) {
        FrameContentAppendModels(frame, layer, out->Count() - first, out->Ptr() + first, !models);
        FrameContentNoteText(frame, layer, *local.bounds, text, chars);
    }
}

void FrameContentAddTextRec (FrameId frameId, const FrameTextDrawMsg & rec) {
    FrameContentAddText(frameId, rec.text, rec.length < 0 ? FRAME_TEXT_ALL : (unsigned)rec.length, rec.rect,
        rec.formatFlags, FRAME_TEXT_STYLE_DEFAULT, rec.drawFlags, 0, (FrameTextParams *)rec.layout[0],
        (TArray<HGrModel> *)rec.layout[1], 6);
}

FrameSizeF FrameMeasureText (FrameId frameId, const wchar_t text[], unsigned chars, const FrameRectF & rect,
    uint32_t alignFlags, unsigned style, uint32_t drawFlags, FrameTextParams * params) {
    FrameRectF scratch;
    FrameTextParams local = params ? *params : FrameTextParams {};
    if (!(local.flags & FRAME_TEXT_PARAM_BOUNDS)) {
        local.flags |= FRAME_TEXT_PARAM_BOUNDS;
        local.bounds = &scratch;
    }
    FrameTextLayout(FrameFromPublicId(frameId), text, chars, rect, alignFlags, style, drawFlags, 0, &local, nullptr);
    const FrameRectF & b = *local.bounds;
    if (b.x1 < b.x0 || b.y1 < b.y0)
        return FrameSizeF { 0, 0 };
    return FrameSizeF { b.x1 - b.x0, b.y1 - b.y0 };
}

//===========================================================================
// Decoding
//===========================================================================
void FrameDecodeText (FrameId frameId, const wchar_t codedString[], uint32_t key) {
    ASSERT(codedString);
    FrameFromPublicId(frameId);
    if (DecodeRequest * old = FindDecode(frameId, key))
        CancelDecode(old);
    DecodeRequest * request = new DecodeRequest;
    request->frameId = frameId;
    request->key = key;
    s_decodes.LinkTail(request);
    // The result may arrive before TextDecode returns; the request is gone then.
    TextDecode(codedString, OnDecoded, request);
}

unsigned FrameTextPendingDecodes () {
    unsigned count = 0;
    for (DecodeRequest * r = s_decodes.Head(); r; r = s_decodes.Next(r))
        ++count;
    return count;
}

void FrameTextInit (Frame * frame, const Frame * parent) {
    frame->text.style = parent ? parent->text.style : 0;
}

void FrameTextFree (Frame * frame) {
    const FrameId id = FrameGetId(frame);
    for (DecodeRequest * r = s_decodes.Head(); r;) {
        DecodeRequest * next = s_decodes.Next(r);
        if (r->frameId == id)
            CancelDecode(r);
        r = next;
    }
}
