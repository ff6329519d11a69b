// The markup language of display texts and its walk.
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/tokentable.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grtex.h"

namespace {

// Lays out tagged text in a rectangle and hands the runs of text and the images to the caller's
// callbacks. Markup reads from left to right; ConvertParamSeries turns a tag's parameters into
// values and a mask of those that parsed, which later code tests before trusting a value. Opening
// tags go on the shared s_tagStack, from which ApplyTag rebuilds the text state before the next
// item. Walk holds the region still free: y grows upwards, so its top y1 sinks as lines are used,
// and images narrow it until the text has passed them. Malformed markup is logged and skipped.
const unsigned CTL_REPORT_CHARS     = 1024;
// Leaves out the terminator, so buffers for a name are declared one character longer.
const unsigned CTL_COLOR_NAME_CHARS = 80;
// Quote count that is not run down, so the rest of the text stays literal.
const unsigned CTL_QUOTE_UNLIMITED  = 0xFFFFFFFF;
// Sets bits 0, 1, 8 and 9, the positions of these four names in s_paramRows. It has to change with
// the parameter numbers.
const uint32_t REQUIRED_TAG_PARAMS  = 0x303;    // halign, artSize, viewPos, viewSize
const uint32_t IMAGE_TEXTURE_FLAGS  = 48;
const uint32_t IMAGE_TEXTURE_OP     = 7;
const uint32_t IMAGE_TEXTURE_ARG    = 410;
const uint32_t IMAGE_MATERIAL_FLAGS = 0x3E0;

//===========================================================================
// Keyword tables, in matching order
//===========================================================================
const TokenRow s_tagRows[] = {
    { L"<brx", CTL_TAG_BRX },
    { L"<br", CTL_TAG_BR },
    { L"<img", CTL_TAG_IMG },
    { L"<p", CTL_TAG_P },
    { L"<quote", CTL_TAG_QUOTE },
    { L"<a", CTL_TAG_OPEN | CTL_TAG_A },        { L"</a", CTL_TAG_CLOSE | CTL_TAG_A },
    { L"<b", CTL_TAG_OPEN | CTL_TAG_B },        { L"</b", CTL_TAG_CLOSE | CTL_TAG_B },
    { L"<c", CTL_TAG_OPEN | CTL_TAG_C },        { L"</c", CTL_TAG_CLOSE | CTL_TAG_C },
    { L"<font", CTL_TAG_OPEN | CTL_TAG_FONT },  { L"</font", CTL_TAG_CLOSE | CTL_TAG_FONT },
    { L"<indent", CTL_TAG_OPEN | CTL_TAG_INDENT }, { L"</indent", CTL_TAG_CLOSE | CTL_TAG_INDENT },
    { L"<li", CTL_TAG_OPEN | CTL_TAG_LI },      { L"</li", CTL_TAG_CLOSE | CTL_TAG_LI },
    { L"<u", CTL_TAG_OPEN | CTL_TAG_U },        { L"</u", CTL_TAG_CLOSE | CTL_TAG_U },
    { L"<s", CTL_TAG_OPEN | CTL_TAG_S },        { L"</s", CTL_TAG_CLOSE | CTL_TAG_S },
};
// The order of the rows matters where one keyword begins another: "<brx" stands before "<br", and
// "<br" before "<b". With "<b" first, "<br>" would match as bold and leave "r" to be read as a
// parameter.
static_assert(sizeof(s_tagRows) / sizeof(s_tagRows[0]) == 21, "21 tag keywords");

// Keywords include their '=', so the value starts right behind the match. The bare "=" row serves
// the short form: in "<c=@Quest>" the tag keyword takes "<c", and "=" then introduces the tag's
// main value.
const TokenRow s_paramRows[] = {
    { L"halign=", CTL_PARAM_HALIGN },
    { L"artSize=", CTL_PARAM_ART_SIZE },
    { L"consumeV=", CTL_PARAM_CONSUME_V },
    { L"fileId=", CTL_PARAM_FILE_ID },
    { L"color=", CTL_PARAM_COLOR },
    { L"size=", CTL_PARAM_SIZE },
    { L"hoverColor=", CTL_PARAM_HOVER_COLOR },
    { L"textFlow=", CTL_PARAM_TEXT_FLOW },
    { L"viewPos=", CTL_PARAM_VIEW_POS },
    { L"viewSize=", CTL_PARAM_VIEW_SIZE },
    { L"=", CTL_PARAM_VALUE },
    { L"text=", CTL_PARAM_TEXT },
};
// The parameter number is also a bit position in CtlTagParams::mask, so the number of parameters
// can't exceed 32.
static_assert(sizeof(s_paramRows) / sizeof(s_paramRows[0]) == CTL_TAG_PARAMS, "a keyword per parameter");

const TokenRow s_alignRows[] = {
    { L"center", CTL_HALIGN_CENTER },
    { L"left", CTL_HALIGN_LEFT },
    { L"right", CTL_HALIGN_RIGHT },
};

// Colours are 0xAARRGGBB with full alpha, the same layout that the '#' form of
// ConvertParamUnsigned builds.
const TokenRow s_colorRows[] = {
    { L"CinName", 0xFFFFD373 },
    { L"ItemCommon", 0xFFFFFFFF },
    { L"ItemEnhance", 0xFFA0F5F8 },
    { L"ItemUncommon", 0xFFB38AEC },
    { L"ItemRare", 0xFFFFD24F },
    { L"ItemUnique", 0xFF00FF00 },
    { L"ItemUniquePvp", 0xFFED1C24 },
    { L"ItemDull", 0xFFA0A0A0 },
    { L"ItemBasic", 0xFFFFFFFF },
    { L"ItemBonus", 0xFFA0F5F8 },
    { L"ItemAssign", 0xFF6CC16D },
    { L"ItemCustom", 0xFFA0A0A0 },
    { L"ItemRestrict", 0xFFF67D4D },
    { L"ItemSell", 0xFFFFFF00 },
    { L"Label", 0xFFFFEAB8 },
    { L"Quest", 0xFF00FF00 },
    { L"SkillDull", 0xFFA0A0A0 },
    { L"Warning", 0xFFED0002 },
};
static_assert(sizeof(s_colorRows) / sizeof(s_colorRows[0]) == 18, "18 named colours");

// N comes from the array's own type, so a table declared with the wrong row count does not
// compile.
template <unsigned N>
struct CKeywords : public CTokenTable {
    explicit CKeywords (const TokenRow (& rows)[N]) { Init(N, rows); }
};
const CKeywords<21> s_tags(s_tagRows);
const CKeywords<CTL_TAG_PARAMS> s_params(s_paramRows);
const CKeywords<3> s_aligns(s_alignRows);
const CKeywords<18> s_colors(s_colorRows);

// An opening tag as kept on the stack. kind still carries its open bit, so comparisons go through
// CTL_TAG_KIND_MASK.
struct CtlTag {
    uint32_t     kind;
    CtlTagParams params;
};
// Opening tags not yet closed, oldest first. Calls of Markup share it and clear it on entry, so
// the callbacks must not start another Markup while one is running.
TArray<CtlTag> s_tagStack;

// An image that text currently runs beside. box gives the width to hand back and, in y0, the
// height at which the image ends; a textFlow of 0 means the width is not handed back.
struct CtlFloat {
    uint32_t   textFlow;
    bool       left;            // narrowed the rectangle's x0 (else its x1)
    FrameRectF box;
};

// The material is owned here and replaced through CtlTextMlSetBulletImage. While it is null, list
// items are laid out without a bullet.
CtlBulletImage s_bullet;

//===========================================================================
// Reports
//===========================================================================
void Report (const wchar_t format[], ...) {
    wchar_t text[CTL_REPORT_CHARS];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, CTL_REPORT_CHARS, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the output fills the buffer, so the last place is set
    // by hand. This also keeps close[1] below inside the array.
    text[CTL_REPORT_CHARS - 1] = 0;
    // Contexts run to the text's end: show the offending tag only.
    if (wchar_t * close = wcschr(text, L'>'))
        close[1] = 0;
    // The text goes through "%ls" because it quotes markup: a percent sign in it must not be read
    // as a format.
    LogMsgW(2, L"%ls", text);
}

bool IsSpace (wchar_t ch) {
    return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n';
}

// Resumes after a bad parameter. It stops in front of '>', so the caller still sees the end of the
// tag.
const wchar_t * SkipToSpaceOrEnd (const wchar_t * text) {
    while (*text && *text != L'>' && !IsSpace(*text))
        ++text;
    return text;
}

// A name after '@' or '$': up to a space or '>', at most 80 characters.
const wchar_t * ReadName (const wchar_t * text, wchar_t name[CTL_COLOR_NAME_CHARS + 1]) {
    // Returns the place after the name, or null for an empty name or one of more than 80
    // characters. The length test runs before the write, so exactly 80 characters still fit along
    // with the terminator.
    unsigned n = 0;
    while (text[n] && text[n] != L'>' && !IsSpace(text[n])) {
        if (n == CTL_COLOR_NAME_CHARS)
            return nullptr;
        name[n] = text[n];
        ++n;
    }
    name[n] = 0;
    return n ? text + n : nullptr;
}

const wchar_t * ParseText (const wchar_t * text, wchar_t out[CTL_MARKUP_TEXT_CHARS]) {
    // Reads the value of "text=". Nothing before '>' is accepted as an empty string, while an
    // empty pair of quotes returns null. On failure the buffer may hold a part without terminator;
    // ApplyTag avoids it by testing the mask bit.
    out[0] = 0;
    if (*text == L'>')
        return text;
    unsigned n = 0;
    // Quotes let the value contain spaces and '>', which would otherwise end it. A missing closing
    // quote fails the parameter.
    if (*text == L'"') {
        ++text;
        while (*text && *text != L'"') {
            // Keeps one place free for the terminator.
            if (n + 1 == CTL_MARKUP_TEXT_CHARS)
                return nullptr;
            out[n++] = *text++;
        }
        if (*text != L'"')
            return nullptr;
        ++text;
    }
    else {
        while (*text && *text != L'>' && !IsSpace(*text)) {
            if (n + 1 == CTL_MARKUP_TEXT_CHARS)
                return nullptr;
            out[n++] = *text++;
        }
    }
    out[n] = 0;
    return n ? text : nullptr;
}

// Brightens red, green and blue and leaves alpha alone. Each channel stops at 255 so that it can't
// carry into its neighbour: 0xFFFFD373 raised by 30 gives 0xFFFFF191.
uint32_t RaiseChannels (uint32_t color, uint32_t amount) {
    uint32_t result = color & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        uint32_t c = (color >> shift & 0xFF) + amount;
        result |= (c > 255 ? 255 : c) << shift;
    }
    return result;
}

// Lays one open tag over the state. Markup calls it for the stack from oldest to newest, so an
// inner colour or style replaces an outer one, while the drawing flags and indents add up.
void ApplyTag (CtlMarkupState * state, const CtlTag & tag) {
    const CtlTagParams & p = tag.params;
    const bool hasValue = (p.mask & 1u << CTL_PARAM_VALUE) != 0;
    switch (tag.kind & CTL_TAG_KIND_MASK) {
        case CTL_TAG_A:
            state->inAnchor = 1;
            state->anchorId = hasValue ? p.value : 0xFFFFFFFF;
            // A link colour brings its own hover colour, 30 brighter per channel. An explicit
            // hoverColor is applied afterwards and therefore wins, whatever their order in the
            // tag.
            if (p.mask & 1u << CTL_PARAM_COLOR) {
                state->linkColor = p.color;
                state->hoverColor = RaiseChannels(p.color, 30);
            }
            if (p.mask & 1u << CTL_PARAM_HOVER_COLOR)
                state->hoverColor = p.hoverColor;
            StrCopy(state->anchorText, (p.mask & 1u << CTL_PARAM_TEXT) ? p.text : L"", CTL_MARKUP_TEXT_CHARS);
            break;
        case CTL_TAG_B: state->drawFlags |= FRAME_TEXT_BOLD; break;
        case CTL_TAG_U: state->drawFlags |= GR_FONT_UNDERLINE; break;
        case CTL_TAG_S: state->drawFlags |= GR_FONT_STRIKE; break;
        case CTL_TAG_C: state->textColor = hasValue ? p.value : 0xFFFFFFFF; break;
        case CTL_TAG_FONT: state->textStyle = hasValue ? p.value : FRAME_TEXT_STYLE_DEFAULT; break;
        case CTL_TAG_INDENT:
        // Only the depth is counted here; Markup turns the change in depth into a shift of the
        // left edge.
        case CTL_TAG_LI: ++state->indent; break;
        default: break;
    }
}

float LineHeight (const CtlMarkupState & state, float h) {
    return state.textStyle == FRAME_TEXT_STYLE_DEFAULT ? h : FrameGetStyleTextHeight(state.textStyle);
}

// The comparison is strict, so a region of no width or no height counts as full. MarkupTagImage
// uses this to signal that no text may stand beside an image.
bool HasRoom (const FrameRectF & r) {
    return r.x0 < r.x1 && r.y0 < r.y1;
}

// Grows the union by one rectangle and ignores empty ones. The any flag marks the first real
// rectangle; without it the zeroed total would stretch the result to the origin.
void Include (FrameRectF * total, bool * any, const FrameRectF & r) {
    if (!(r.x1 > r.x0 && r.y1 > r.y0))
        return;
    if (!*any) {
        *total = r;
        *any = true;
        return;
    }
    total->x0 = r.x0 < total->x0 ? r.x0 : total->x0;
    total->y0 = r.y0 < total->y0 ? r.y0 : total->y0;
    total->x1 = r.x1 > total->x1 ? r.x1 : total->x1;
    total->y1 = r.y1 > total->y1 ? r.y1 : total->y1;
}

// The walk's moving parts.
struct Walk {
    // The whole rectangle of the call, unchanged during the walk; ApplyFloats goes back to its
    // bottom edge.
    FrameRectF       area;
    // The region free for text now. y1 is the top of the current block, and y0 is raised to the
    // lower edge of an image while text runs beside it.
    FrameRectF       r;
    // Offset from the top left of r; y is zero or negative once text has been set.
    FramePointF      pen;
    float            h;             // current line height
    TArray<CtlFloat> floats;

    // Folds the pen's descent into the top of the region and starts at its left edge. With r.y1 =
    // 500, pen.y = -24 and advance = 12, the new top is 464.
    void BreakLine (float advance) {
        r.y1 += pen.y - advance;
        pen = { 0, 0 };
    }

    // Releases the images the text has passed and reopens the region. Take an image 64 wide and
    // high at the left of an area from (0,0) to (300,500): r starts at x0 = 64, y0 = 436. With
    // pen.y = -56 and h = 12, release sets x0 to 0, y0 to 0 and y1 to 500 - 56 - 14 = 430.
    void ApplyFloats () {
        bool removed = false, flowRemoved = false;
        // Going backwards keeps the indexes still to be visited valid after RemoveAt.
        for (unsigned i = floats.Count(); i-- > 0;) {
            const CtlFloat f = floats[i];
            // An image that reaches below the present region still has text beside it and stays.
            if (f.box.y0 < r.y0)
                continue;
            if (f.textFlow) {
                pen.x = 0;
                const float width = f.box.x1 - f.box.x0;
                if (f.left)
                    r.x0 -= width;
                else
                    r.x1 += width;
                flowRemoved = true;
            }
            floats.RemoveAt(i);
            removed = true;
        }
        if (!removed)
            return;
        // Drops to the full area first, then rises again to the highest lower edge among the
        // images that remain, so the next stretch ends where the next image does.
        r.y0 = area.y0;
        if (flowRemoved) {
            // The line width has changed, so text goes on in a fresh line: one line height plus
            // the gap of 2 below the pen.
            r.y1 += pen.y - h - 2;
            pen.y = 0;
        }
        for (unsigned i = 0; i < floats.Count(); ++i)
            r.y0 = floats[i].box.y0 > r.y0 ? floats[i].box.y0 : r.y0;
    }
};

// Places an image tag; false when it was skipped.
bool MarkupTagImage (const CtlTagParams & params, const CtlMarkupState & state, float h, FrameRectF * r,
    FramePointF * pen, FrameRectF * bounds, const CtlMarkupImages & images, const wchar_t context[],
    CtlMarkupImageFunc imageFunc, void * control) {
    // Finds the material, fills in missing parameters, draws, and then cuts the used space from r.
    // The caller passes a copy of its region and decides from what is left whether text can stand
    // beside the image.
    const uint32_t mask = params.mask;
    const bool hasValue = (mask & 1u << CTL_PARAM_VALUE) != 0;
    const bool hasFile = (mask & 1u << CTL_PARAM_FILE_ID) != 0;
    if ((mask & 1u << CTL_PARAM_VIEW_SIZE) && !(mask & 1u << CTL_PARAM_ART_SIZE))
        Report(L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without also "
            L"specifying the artwork size. Context: \"%ls\".", context);
    if (hasValue && hasFile)
        Report(L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a "
            L"file ID. Only one will be used. Context: \"%ls\".", context);

    HGrMaterial material = nullptr;
    if (hasValue) {
        // When both an index and a file ID are given, the index is used. It is unsigned, so this
        // one test covers the whole range.
        if (params.value >= images.count) {
            Report(L"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image "
                L"filenames have been specified (max image index = %u). Context: \"%ls\".", params.value,
                images.count, images.count ? images.count - 1 : 0, context);
            return false;
        }
        // Takes a handle of its own, so the GrMaterialDestroy at the end is right for shared
        // images as well as for those loaded from a file. No path after this point may return
        // without reaching it.
        material = (HGrMaterial)HandleDuplicate((HHandle)images.materials[params.value]);
    }
    else if (hasFile) {
        // Ids that no file path can name are missing files too.
        if (!params.fileId || params.fileId > FILE_ID_MAX || !FileExists(nullptr, params.fileId, 0)) {
            Report(L"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist in "
                L"this client's archive. Context: \"%ls\".", params.fileId, context);
            return false;
        }
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(params.fileId, path);
        material = CtlTextMlImageMaterial(path);
    }
    else {
        Report(L"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
            L"specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%ls\".", context);
        return false;
    }

    bool placed = false;
    if (!(mask & 1u << CTL_PARAM_SIZE)) {
        Report(L"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
            L"\"size=(32,32)\" Context: \"%ls\".", context);
    }
    else {
        // Works on a copy because the tag's parameters are const. Size has no default; artSize and
        // viewSize fall back to it, so "size=(32,32)" alone shows a 32 by 32 view from the corner
        // of the art.
        CtlTagParams p = params;
        if (!(p.mask & 1u << CTL_PARAM_HALIGN))
            p.halign = CTL_HALIGN_LEFT;
        if (!(p.mask & 1u << CTL_PARAM_ART_SIZE)) {
            p.artSize[0] = p.size[0];
            p.artSize[1] = p.size[1];
        }
        if (!(p.mask & 1u << CTL_PARAM_VIEW_POS))
            p.viewPos[0] = p.viewPos[1] = 0;
        if (!(p.mask & 1u << CTL_PARAM_VIEW_SIZE)) {
            p.viewSize[0] = p.size[0];
            p.viewSize[1] = p.size[1];
        }
        if (!(p.mask & 1u << CTL_PARAM_CONSUME_V))
            p.consumeV = 0;
        p.mask |= REQUIRED_TAG_PARAMS;
        const float sizes[] = { p.size[0], p.size[1], p.artSize[0], p.artSize[1], p.viewSize[0], p.viewSize[1] };
        bool positive = true;
        for (float s : sizes)
            positive = positive && s > 0;
        if (!positive) {
            Report(L"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. "
                L"Context: \"%ls\".", context);
        }
        else {
            if (pen->x > 0) {
                pen->x = 0;
                pen->y -= h;
            }
            const FramePointF size = { p.size[0], p.size[1] };
            // y1 is the top edge, so the lower corner lies one image height beneath it. The x
            // value is for left alignment and is replaced below for the others.
            FramePointF pos = { r->x0, pen->y + r->y1 - size.y };
            if (p.halign == CTL_HALIGN_CENTER)
                pos.x = (r->x0 + r->x1) / 2 - size.x / 2;
            else if (p.halign == CTL_HALIGN_RIGHT)
                pos.x = r->x1 - size.x;
            if (imageFunc)
                imageFunc(state, material, pos, size, { p.artSize[0], p.artSize[1] }, { p.viewPos[0], p.viewPos[1] },
                    { p.viewSize[0], p.viewSize[1] }, control);
            *bounds = { pos.x, pos.y, pos.x + size.x, pos.y + size.y };
            if (p.halign == CTL_HALIGN_CENTER) {
                // A centred image takes the full width. The zero-width region makes HasRoom fail,
                // and the caller then keeps just the lowered y1.
                r->y1 -= size.y;
                r->x0 = r->x1 = 0;
            }
            else {
                if (p.halign == CTL_HALIGN_RIGHT)
                    r->x1 -= size.x;
                else
                    r->x0 += size.x;
                // Limits the region to the strip beside the image. consumeV then lowers the top to
                // the same height, which leaves no strip, so the text continues beneath.
                r->y0 = r->y1 - size.y;
                if (p.consumeV)
                    r->y1 -= size.y;
            }
            placed = true;
        }
    }
    GrMaterialDestroy(material);
    return placed;
}

} // namespace

//===========================================================================
// Parameters
//===========================================================================
const wchar_t * CtlTextMl::ConvertParamUnsigned (const wchar_t text[], uint32_t * value, bool warn,
    const wchar_t context[]) {
    *value = 0xFFFFFFFF;
    // Accepts '#' with six hex digits, '@' with a colour name, '$' with a style name, '0x' with
    // hex digits, or plain decimal. Returns the place behind the number, or null when nothing
    // usable was found.
    if (*text == L'#') {
        uint32_t v = 0;
        // Exactly six digits are needed, and alpha is set to full: "#32F00d" becomes 0xFF32F00D.
        for (unsigned i = 1; i <= 6; ++i) {
            const int d = StrHexValue(text[i]);
            if (d < 0) {
                Report(L"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that "
                    L"should be a set of six hex digits. Both upper and lower case letters are accepted. Example of "
                    L"a correct number: \"#32F00d\". Context: \"%ls\".", context);
                return nullptr;
            }
            v = v << 4 | (uint32_t)d;
        }
        *value = 0xFF000000 | v;
        return text + 7;
    }
    if (*text == L'@' || *text == L'$') {
        wchar_t name[CTL_COLOR_NAME_CHARS + 1];
        const wchar_t * end = ReadName(text + 1, name);
        if (!end)
            return nullptr;
        if (*text == L'@') {
            unsigned color;
            if (!s_colors.Find(name, &color))
                return nullptr;
            *value = color;
        }
        else {
            const int style = FrameTextFindStyle(name);
            if (style < 0)
                return nullptr;
            *value = (uint32_t)style;
        }
        return end;
    }
    if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        uint32_t v = 0;
        unsigned n = 0;
        // At most eight digits are taken, as many as 32 bits hold. No alpha is added, so
        // 0x80FFFFFF keeps its 80. The count is tested first, so a ninth digit is not read.
        for (int d; n < 8 && (d = StrHexValue(text[2 + n])) >= 0; ++n)
            v = v << 4 | (uint32_t)d;
        if (!n)
            return nullptr;
        *value = v;
        return text + 2 + n;
    }
    // A sign is refused here, so coordinates can't be negative.
    if (*text < L'0' || *text > L'9')
        return nullptr;
    uint32_t v = 0;
    while (*text >= L'0' && *text <= L'9')
        v = v * 10 + (uint32_t)(*text++ - L'0');
    // This only warns: "1,234" still yields 1, and the rest is left for the caller, which meets it
    // as a bad parameter name. Coordinates pass false because the comma separates their values.
    if (warn && (*text == L',' || *text == L'.'))
        Report(L"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text "
            L"for an unsigned integer. If this is because of a numerical substitution being made during text "
            L"decoding, please use \"[nosep]\" to remove these digit serperators. Context: \"%ls\".", context);
    *value = v;
    return text;
}

const wchar_t * CtlTextMl::ConvertParamCoordinateFloat (const wchar_t text[], unsigned dims, float out[],
    const wchar_t context[]) {
    // Values are collected separately and copied out once all have parsed, so after a failure out
    // holds zeros. dims must not exceed the 4 places of values.
    for (unsigned i = 0; i < dims; ++i)
        out[i] = 0;
    if (*text != L'(') {
        Report(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis. "
            L"Example: \"(200, 100)\" Context: \"%ls\".", context);
        return nullptr;
    }
    ++text;
    unsigned parsed = 0;
    float values[4] = {};
    for (;;) {
        while (IsSpace(*text))
            ++text;
        // The end of the tag or text also closes the list, so a missing ')' is tolerated if enough
        // values were read.
        if (*text == L')' || *text == L'>' || !*text)
            break;
        if (parsed == dims) {
            Report(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the "
                L"coordinate's end was not found after %u dimensions were parsed out. Context: \"%ls\".", dims,
                parsed, context);
            return nullptr;
        }
        if (parsed) {
            if (*text != L',') {
                Report(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but "
                    L"could not be found. Context: \"%ls\".", context);
                return nullptr;
            }
            ++text;
            while (IsSpace(*text))
                ++text;
        }
        uint32_t v;
        const wchar_t * end = ConvertParamUnsigned(text, &v, false, context);
        // Leaves the report to the count check below: in "(200,)" the second value fails, and the
        // message says 1 of 2 was parsed.
        if (!end)
            break;
        values[parsed++] = (float)v;
        text = end;
    }
    if (parsed < dims) {
        Report(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
            L"dimension(s) could be parsed out. Context: \"%ls\".", dims, parsed, context);
        return nullptr;
    }
    for (unsigned i = 0; i < dims; ++i)
        out[i] = values[i];
    // Steps over ')' but leaves a '>' for ConvertParamSeries, which needs it to see the end of the
    // tag.
    return *text == L')' ? text + 1 : text;
}

const wchar_t * CtlTextMl::ConvertParamSeries (const wchar_t text[], const wchar_t tag[], CtlTagParams * params) {
    // Reads parameters in any order and does not return null: the result points at '>' or at the
    // terminator. A bad one is reported and skipped. Since SkipToSpaceOrEnd starts on an ordinary
    // character after a failed name, the loop moves forward.
    for (;;) {
        while (IsSpace(*text))
            ++text;
        if (!*text || *text == L'>')
            return text;
        unsigned param;
        if (!s_params.MatchPrefix(&text, &param)) {
            Report(L"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%ls\".", tag);
            text = SkipToSpaceOrEnd(text);
            continue;
        }
        ASSERT(param < CTL_TAG_PARAMS && "tagParam < TAG_PARAMS");
        // The first valid occurrence wins. The bit is set only after a successful parse, so a
        // later repeat can still replace a failed one.
        if (params->mask & 1u << param) {
            Report(L"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full "
                L"Context: \"%ls\".", tag);
            text = SkipToSpaceOrEnd(text);
            continue;
        }
        const wchar_t * end = nullptr;
        switch (param) {
            case CTL_PARAM_HALIGN: {
                const wchar_t * cursor = text;
                unsigned align;
                if (s_aligns.MatchPrefix(&cursor, &align)) {
                    params->halign = align;
                    end = cursor;
                }
                else
                    Report(L"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: "
                        L"\"%ls\".", tag);
                break;
            }
            case CTL_PARAM_COLOR:
            case CTL_PARAM_HOVER_COLOR: {
                uint32_t & field = param == CTL_PARAM_COLOR ? params->color : params->hoverColor;
                end = ConvertParamUnsigned(text, &field, true, tag);
                if (!end)
                    Report(L"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%ls\".", tag);
                break;
            }
            case CTL_PARAM_ART_SIZE:
            case CTL_PARAM_SIZE:
            case CTL_PARAM_VIEW_POS:
            case CTL_PARAM_VIEW_SIZE: {
                float * field = param == CTL_PARAM_ART_SIZE ? params->artSize : param == CTL_PARAM_SIZE ? params->size
                    : param == CTL_PARAM_VIEW_POS ? params->viewPos : params->viewSize;
                end = ConvertParamCoordinateFloat(text, 2, field, tag);
                if (!end)
                    Report(L"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
                        L"\"%ls\".", tag);
                break;
            }
            case CTL_PARAM_TEXT:
                end = ParseText(text, params->text);
                if (!end)
                    Report(L"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%ls\".", tag);
                break;
            // Takes consumeV, fileId, textFlow and the bare value. The last may be a name too:
            // "<c=@ItemRare>" stores 0xFFFFD24F.
            default: {
                uint32_t * field = param == CTL_PARAM_CONSUME_V ? &params->consumeV
                    : param == CTL_PARAM_FILE_ID ? &params->fileId
                    : param == CTL_PARAM_TEXT_FLOW ? &params->textFlow : &params->value;
                end = ConvertParamUnsigned(text, field, false, tag);
                if (!end)
                    Report(L"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: "
                        L"\"%ls\".", tag);
                break;
            }
        }
        if (end) {
            params->mask |= 1u << param;
            text = end;
        }
        else
            text = SkipToSpaceOrEnd(text);
    }
}

//===========================================================================
// The walk
//===========================================================================
void CtlTextMl::Markup (const CtlMarkupState & base, float lineHeight, const FrameRectF & rect, FrameRectF * boundsOut,
    const wchar_t text[], const CtlMarkupImages & images, CtlMarkupImageFunc imageFunc,
    CtlMarkupSnippetFunc snippetFunc, void * control) {
    ASSERT(text);
    ASSERT(snippetFunc);
    s_tagStack.Clear();
    CtlMarkupState state = base;
    Walk walk;
    walk.area = walk.r = rect;
    walk.pen = { 0, 0 };
    walk.h = LineHeight(state, lineHeight);
    // Based on the caller's line height, so the indent width does not vary with the font style in
    // force.
    const float indentStep = 3 * lineHeight;
    FrameRectF total = { 0, 0, 0, 0 };
    bool any = false;
    bool stackChanged = false;
    bool placedText = false;
    unsigned quote = 0;

    const wchar_t * p = text;
    while (*p) {
        // Rebuilds the state from base instead of undoing one tag, so tags may close in any order:
        // "<b><c=@Quest></b>" keeps the colour. The work waits until more text follows the tag.
        if (stackChanged) {
            stackChanged = false;
            const CtlMarkupState old = state;
            state = base;
            for (unsigned i = 0; i < s_tagStack.Count(); ++i)
                ApplyTag(&state, s_tagStack[i]);
            const float h = LineHeight(state, lineHeight);
            // Lines of different height are not mixed: a change of height ends the line, using the
            // old height.
            if (h != walk.h) {
                walk.BreakLine(walk.h);
                walk.h = h;
            }
            // The depths are converted before subtracting because a closing tag makes the
            // difference negative. With a line height of 12, closing one level moves the left edge
            // by -36.
            walk.r.x0 += ((float)state.indent - (float)old.indent) * indentStep;
        }
        const float pitch = walk.h + 2;
        FrameRectF step = { 0, 0, 0, 0 };

        if (*p != L'<' || quote) {
            unsigned n = 0;
            // Inside a quote '<' is plain text: after "<quote=3>" the characters "<b>" are shown
            // as they are.
            if (quote) {
                while (n < quote && p[n])
                    ++n;
                if (quote != CTL_QUOTE_UNLIMITED)
                    quote -= n;
            }
            else {
                while (p[n] && p[n] != L'<')
                    ++n;
            }
            FrameRectF snippet = walk.r;
            // Rounds the height to whole rows and adds one, so the last row may cross the lower
            // edge. A height of 64 with pitch 14 gives 5 rows, and the snippet ends 70 below the
            // top.
            const float rows = std::floor((walk.r.y1 - walk.r.y0) / pitch) + 1;
            snippet.y0 = walk.r.y1 - rows * pitch;
            unsigned consumed = n;
            FrameRectF placed = { 0, 0, 0, 0 };
            snippetFunc(state, snippet, &walk.pen, &placed, &consumed, p, control);
            // True when the top of the last row lies at or under the region's lower edge, meaning
            // the text has cleared the image that set this edge.
            const bool below = placed.y1 >= placed.y0 && placed.y0 + walk.h <= walk.r.y0;
            if (below || consumed < n)
                walk.ApplyFloats();
            ASSERT(consumed <= n && "outputSnippetCharCount <= idealSnippetCharCount");
            // The next line starts one pitch lower. pen.y stays as it is because it is measured
            // from r.y1, which moves.
            if (consumed && p[consumed - 1] == L'\n') {
                walk.pen.x = 0;
                walk.r.y1 -= pitch;
            }
            p += consumed;
            placedText = placedText || consumed;
            step = placed;
            Include(&total, &any, step);
            // Text left over ends the walk if the snippet already reached the bottom of the area,
            // or if nothing was consumed, which could otherwise repeat without end. Where an image
            // had raised the edge, the rest is tried again in the reopened region.
            if (consumed < n && (snippet.y0 <= walk.area.y0 || !consumed))
                break;
            continue;
        }

        // A tag.
        const wchar_t * tagStart = p;
        unsigned kind;
        if (!s_tags.MatchPrefix(&p, &kind)) {
            Report(L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%ls\".", tagStart);
            // Drops everything through the next '>', so an unknown tag does not appear as text.
            while (*p && *p != L'>')
                ++p;
            if (*p)
                ++p;
            continue;
        }
        CtlTag tag = {};
        tag.kind = kind;
        p = ConvertParamSeries(p, tagStart, &tag.params);
        if (*p)
            ++p;
        // CTL_TAG_CLOSE acts as the mask for both directions, so the bits of CTL_TAG_OPEN must be
        // part of it. Tags that stand alone, such as "<br", match neither.
        const uint32_t type = kind & CTL_TAG_CLOSE;
        const uint32_t k = kind & CTL_TAG_KIND_MASK;
        if (type == CTL_TAG_OPEN) {
            s_tagStack.Add(tag);
            stackChanged = true;
            if (k == CTL_TAG_LI) {
                walk.BreakLine(walk.h);
                const CtlBulletImage & bullet = s_bullet;
                if (imageFunc && bullet.material) {
                    const bool sized = (tag.params.mask & 1u << CTL_PARAM_SIZE) != 0;
                    const FramePointF size = sized ? FramePointF { tag.params.size[0], tag.params.size[1] }
                        : FramePointF { bullet.viewSize[0], bullet.viewSize[1] };
                    // The new indent is not yet in r.x0, so it is added here. The bullet ends half
                    // a line height before the text: with line height 12, size 8, x0 = 0 and no
                    // offset, it spans 22 to 30 and the text starts at 36.
                    const FramePointF pos = { walk.r.x0 - size.x - 0.5f * lineHeight + indentStep + bullet.offset[0],
                        walk.r.y1 - size.y + bullet.offset[1] };
                    imageFunc(state, bullet.material, pos, size, { bullet.artSize[0], bullet.artSize[1] },
                        { bullet.viewPos[0], bullet.viewPos[1] }, { bullet.viewSize[0], bullet.viewSize[1] }, control);
                    step = { pos.x, pos.y, pos.x + size.x, pos.y + size.y };
                }
            }
        }
        else if (type == CTL_TAG_CLOSE) {
            // Removes the innermost open tag of this kind, even from under others. A closing tag
            // without a partner changes nothing.
            for (unsigned i = s_tagStack.Count(); i-- > 0;) {
                if ((s_tagStack[i].kind & CTL_TAG_KIND_MASK) == k) {
                    s_tagStack.RemoveAt(i);
                    stackChanged = true;
                    break;
                }
            }
        }
        else if (k == CTL_TAG_BRX)
            walk.BreakLine(FrameSnapToPixel(1.5f * walk.h));
        else if (k == CTL_TAG_P)
            walk.BreakLine(2 * walk.h);
        else if (k == CTL_TAG_QUOTE)
            quote = (tag.params.mask & 1u << CTL_PARAM_VALUE) ? tag.params.value : CTL_QUOTE_UNLIMITED;
        else if (k == CTL_TAG_IMG) {
            // Without an image callback, images take up no space either.
            if (imageFunc) {
                // Once any text has been set, an image starts under the current line, one height
                // plus 2 lower.
                if (placedText) {
                    walk.r.y1 += walk.pen.y - walk.h - 2;
                    walk.pen = { 0, 0 };
                }
                FrameRectF copy = walk.r;
                const bool left = !(tag.params.mask & 1u << CTL_PARAM_HALIGN) || tag.params.halign != CTL_HALIGN_RIGHT;
                if (MarkupTagImage(tag.params, state, walk.h, &copy, &walk.pen, &step, images, tagStart, imageFunc,
                        control)) {
                    // With room left, text continues beside the image and the image is remembered
                    // until ApplyFloats releases it. Otherwise only the top moves down.
                    if (HasRoom(copy)) {
                        walk.r.x0 = copy.x0;
                        walk.r.x1 = copy.x1;
                        walk.r.y1 = copy.y1;
                        // Keeps the higher of the two lower edges, so text stops at whichever
                        // image ends first.
                        walk.r.y0 = copy.y0 > walk.r.y0 ? copy.y0 : walk.r.y0;
                        const uint32_t flow = (tag.params.mask & 1u << CTL_PARAM_TEXT_FLOW) ? tag.params.textFlow : 1;
                        walk.floats.Add(CtlFloat { flow, left, step });
                    }
                    else
                        walk.r.y1 = copy.y1;
                }
            }
        }
        else
            walk.BreakLine(walk.h);
        Include(&total, &any, step);
    }
    if (boundsOut)
        *boundsOut = total;
}

//===========================================================================
// Images
//===========================================================================
HGrMaterial CtlTextMlImageMaterial (const wchar_t filename[]) {
    // The caller owns the returned material and must destroy it, as MarkupTagImage does. The local
    // texture handle is released here.
    ASSERT(filename);
    HGrTexture texture = GrTextureCreateFromFile(filename, IMAGE_TEXTURE_FLAGS);
    ASSERT(texture);
    const uint32_t op = IMAGE_TEXTURE_OP;
    const uint32_t arg = IMAGE_TEXTURE_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, IMAGE_MATERIAL_FLAGS, 0);
    ASSERT(material);
    GrTextureDestroy(texture);
    return material;
}

// Refers to the live record, so its contents change with the next CtlTextMlSetBulletImage. The
// material stays owned here and must not be destroyed by the reader.
const CtlBulletImage & CtlTextMlGetBullet () {
    return s_bullet;
}

void CtlTextMlFreeBulletImage () {
    GrMaterialDestroy(s_bullet.material);
    // Clearing the handle makes Markup leave out the bullet and keeps a destroyed handle from
    // being used again.
    s_bullet.material = nullptr;
}

void CtlTextMlSetBulletImage (const wchar_t filename[], const float artSize[2], const float viewPos[2],
    const float viewSize[2], const float offset[2]) {
    // The old image goes first, so a null filename simply removes the bullet, and the four arrays
    // are then not read.
    CtlTextMlFreeBulletImage();
    if (!filename)
        return;
    HGrTexture texture = GrTextureCreateFromFile(filename, IMAGE_TEXTURE_FLAGS);
    ASSERT(texture);
    const uint32_t op = IMAGE_TEXTURE_OP;
    const uint32_t arg = 18;
    s_bullet.material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, IMAGE_MATERIAL_FLAGS, 0);
    GrTextureDestroy(texture);
    for (unsigned i = 0; i < 2; ++i) {
        s_bullet.artSize[i] = artSize[i];
        s_bullet.viewPos[i] = viewPos[i];
        // Also the size at which the bullet is drawn when "<li" gives no size of its own.
        s_bullet.viewSize[i] = viewSize[i];
        s_bullet.offset[i] = offset[i];
    }
}
