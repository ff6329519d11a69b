// The marked-up text control: a coded string decoded for the current language, drawn
// with its markup into layer 6, with a text button per line of each anchor and an image
// child per image once laid out.
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/pool.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl_local.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"

namespace {

// Shows a marked-up text whose coded form is decoded by the frame layer. SetText stores the coded
// text and asks for the decode; OnDecoded appends the display text, lets the parent filter it and
// starts a new layout. Walk passes the display text through CtlTextMl::Markup for drawing,
// measuring, layout or collecting, which differ in the callbacks they give it. Layout builds the
// child frames, and those of an anchor carry an index into params, through which a click finds the
// anchor's id for the parent. With the collect style, anchor texts are not placed but sent to the
// parent as a list.
const unsigned TEXT_LAYER       = 6;
// Given only to images inside an anchor. Other images get code 0, so a notification from them is
// not taken for a click on an anchor.
const uint32_t CHILD_CODE_IMAGE  = 1;
const uint32_t CHILD_CODE_ANCHOR = 2;
// Stands in for a width or height without a limit, when the measure gives none and when anchors
// are collected.
const float    UNBOUNDED        = 100000;
// Being the largest uint32_t, it lies above any text length, which CTL_TEXTML_MSG_GET_CODED_TEXT
// relies on when it compares the two.
const uint32_t NO_MARK          = 0xFFFFFFFF;

// What a button or image remembers of its anchor. The text is a copy in a fixed array, because the
// markup state it comes from changes as the walk goes on.
struct AnchorParam {
    uint32_t anchorId;
    wchar_t  text[CTL_MARKUP_TEXT_CHARS];
};
CPool s_paramPool;

struct AnchorEntry {
    uint32_t        anchorId;
    TArray<wchar_t> text;
};

// One control's state. Text and mark go together: a coded text of 4 characters takes 5 elements
// with its terminator, so the display text starts at mark 5. Children refer to params by index, so
// the two must be renewed together.
struct CtlTextMlObj {
    TArray<wchar_t>       text { 128 };         // coded text and 0, then display text and 0
    uint32_t              mark = NO_MARK;       // where the display text starts
    // Nonzero hands each newly decoded text to the parent for editing before it is laid out.
    uint32_t              filter = 0;
    FrameId               frameId = 0;
    // The markup state every walk starts from. Its values also reach the anchor buttons, but only
    // when a layout creates them.
    CtlMarkupState        base = {};
    TArray<AnchorEntry>   anchors { 32 };
    TArray<AnchorParam *> params { 64 };        // a button's or image's user data is its index
    // Owned here and destroyed by SetImages.
    TArray<HGrMaterial>   images { 64 };

    const wchar_t * Display () const { return mark == NO_MARK ? nullptr : text.Ptr() + mark; }
};

CtlTextMlObj * Obj (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param && *hdr.param);
    return (CtlTextMlObj *)*hdr.param;
}

uint32_t AlignFlags (FrameId frameId) {
    return FrameTestStyles(frameId, CTL_TEXTML_STYLE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
}

bool Collecting (FrameId frameId) {
    return FrameTestStyles(frameId, CTL_TEXTML_STYLE_COLLECT) != 0;
}

// A snippet that takes no room: every character consumed, nothing placed.
void Skip (FrameRectF * bounds) {
    *bounds = { 1, 1, 0, 0 };
}

// chars works both ways: it comes in as the number of characters offered and goes out as the
// number consumed. Bounds and pen are written through the parameter block. Lines may be null; the
// flag that asks for them is set only when there is an array to fill.
FrameSizeF Measure (CtlTextMlObj * obj, const CtlMarkupState & state, const FrameRectF & rect, FramePointF * pen,
    FrameRectF * bounds, unsigned * chars, const wchar_t text[], TArray<FrameTextLine> * lines) {
    uint32_t consumed = 0;
    FrameTextParams params = { FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_PEN, bounds,
        &consumed, lines, pen };
    if (lines)
        params.flags |= FRAME_TEXT_PARAM_LINES;
    const FrameSizeF size = FrameMeasureText(obj->frameId, text, *chars, rect, AlignFlags(obj->frameId),
        state.textStyle, state.drawFlags, &params);
    *chars = consumed;
    return size;
}

//===========================================================================
// Snippet and image callbacks
//===========================================================================
void DrawSnippet (const CtlMarkupState & state, const FrameRectF & rect, FramePointF * pen, FrameRectF * bounds,
    unsigned * chars, const wchar_t text[], void * control) {
    CtlTextMlObj * obj = (CtlTextMlObj *)control;
    // The anchor's text is still measured, though not drawn, so that the pen moves past it and the
    // text after it lands where the layout left room.
    if (state.inAnchor) {
        // The anchor's buttons draw its text.
        if (Collecting(obj->frameId))
            Skip(bounds);
        else
            Measure(obj, state, rect, pen, bounds, chars, text, nullptr);
        return;
    }
    uint32_t consumed = 0;
    FrameTextParams params = { FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_PEN, bounds,
        &consumed, nullptr, pen };
    FrameContentAddText(obj->frameId, text, *chars, rect, AlignFlags(obj->frameId), state.textStyle, state.drawFlags,
        state.textColor, &params, nullptr, TEXT_LAYER);
    *chars = consumed;
}

// Anchor text is measured like any other, since buttons will stand in its place. When collecting
// it takes no room, which matches the layout and the drawing.
void MeasureSnippet (const CtlMarkupState & state, const FrameRectF & rect, FramePointF * pen, FrameRectF * bounds,
    unsigned * chars, const wchar_t text[], void * control) {
    CtlTextMlObj * obj = (CtlTextMlObj *)control;
    if (state.inAnchor && Collecting(obj->frameId))
        Skip(bounds);
    else
        Measure(obj, state, rect, pen, bounds, chars, text, nullptr);
}

// Returns the index the child must carry as its user data. The record belongs to params until
// FreeParams gives it back to the pool.
unsigned NewParam (CtlTextMlObj * obj, const CtlMarkupState & state) {
    AnchorParam * param = (AnchorParam *)s_paramPool.Alloc(sizeof(AnchorParam), "CtlTextMl::AnchorParam");
    param->anchorId = state.anchorId;
    StrCopy(param->text, state.anchorText, CTL_MARKUP_TEXT_CHARS);
    return obj->params.Add(param);
}

// Plain text is only measured here, to move the pen; drawing comes later. Anchor text becomes a
// button per line, so an anchor that wraps over two lines gets two buttons with the same anchor
// id.
void LayoutSnippet (const CtlMarkupState & state, const FrameRectF & rect, FramePointF * pen, FrameRectF * bounds,
    unsigned * chars, const wchar_t text[], void * control) {
    CtlTextMlObj * obj = (CtlTextMlObj *)control;
    if (!state.inAnchor) {
        Measure(obj, state, rect, pen, bounds, chars, text, nullptr);
        return;
    }
    if (Collecting(obj->frameId)) {
        Skip(bounds);
        return;
    }
    TArray<FrameTextLine> lines;
    Measure(obj, state, rect, pen, bounds, chars, text, &lines);
    const uint32_t styles = FrameTestStyles(obj->frameId, CTL_TEXTML_STYLE_SINGLE_ANCHOR) ? CTL_TEXTML_STYLE_SINGLE_LINE : 0;
    for (unsigned i = 0; i < lines.Count(); ++i) {
        // A line on which nothing was drawn would give an empty button.
        if (!lines[i].drawn)
            continue;
        const FrameId button = FrameCreate(obj->frameId, styles, CHILD_CODE_ANCHOR, CtlTextBtnProc, nullptr, nullptr);
        if (!FrameIsValid(button) || !FrameIsValid(obj->frameId))
            return;
        // The index lets ChildParam get from a click or a query back to the anchor.
        FrameSetUserData(button, NewParam(obj, state));
        CtlTextBtnSetPlainText(button, lines[i].text, lines[i].drawn);
        FrameSendMsg(button, CTL_TEXTBTN_MSG_LINK_COLOR, (void *)&state.linkColor, nullptr);
        FrameSendMsg(button, CTL_TEXTBTN_MSG_HOVER_COLOR, (void *)&state.hoverColor, nullptr);
        FrameSendMsg(button, CTL_TEXTBTN_MSG_DRAW_FLAGS, (void *)(uintptr_t)state.anchorDrawFlags, nullptr);
        FrameMove(button, { lines[i].box.x0, lines[i].box.y0 });
    }
}

void LayoutImage (const CtlMarkupState & state, HGrMaterial material, const FramePointF & pos, const FramePointF & size,
    const FramePointF & artSize, const FramePointF & viewPos, const FramePointF & viewSize, void * control) {
    CtlTextMlObj * obj = (CtlTextMlObj *)control;
    const FrameId image = FrameCreate(obj->frameId, 0, state.inAnchor ? CHILD_CODE_IMAGE : 0, CtlImgProc, nullptr,
        nullptr);
    if (!FrameIsValid(image))
        return;
    if (state.inAnchor) {
        FrameSetUserData(image, NewParam(obj, state));
        // The image control clears its mouse flags when it is created, so an image in an anchor
        // must have them set again afterwards to be clickable.
        FrameSetMouseFlags(image, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    }
    // The view is turned from art units into texture coordinates. For art of 256 x 128, a view at
    // (64, 0) sized 128 x 64 gives the extent {0.5, 0.5} and the origin {0.25, 0}.
    const CtlImgImage msg = { material, { viewSize.x / artSize.x, viewSize.y / artSize.y },
        { viewPos.x / artSize.x, viewPos.y / artSize.y }, { size.x, size.y } };
    FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, (void *)&msg, nullptr);
    FrameSetRect(image, pos, { size.x, size.y });
}

// Adds one entry per anchor snippet, so an anchor that arrives in two snippets gives two entries
// with the same id. The snippet is a run of *chars characters inside the display text, hence the
// terminator added to the copy.
void CollectSnippet (const CtlMarkupState & state, const FrameRectF &, FramePointF *, FrameRectF * bounds,
    unsigned * chars, const wchar_t text[], void * control) {
    CtlTextMlObj * obj = (CtlTextMlObj *)control;
    Skip(bounds);
    if (!state.inAnchor)
        return;
    AnchorEntry * entry = obj->anchors.New();
    entry->anchorId = state.anchorId;
    entry->text.Assign(text, *chars);
    entry->text.Add(0);
}

//===========================================================================
// Operations
//===========================================================================
FrameRectF Walk (CtlTextMlObj * obj, const FrameRectF & rect, CtlMarkupImageFunc imageFunc,
    CtlMarkupSnippetFunc snippetFunc) {
    // The display text must not be null here; render, layout and measure test for it first. The
    // image callback is null except in a layout, because images are drawn by their own child
    // frames.
    FrameRectF bounds = {};
    const CtlMarkupImages images = { obj->images.Ptr(), obj->images.Count() };
    CtlTextMl::Markup(obj->base, FrameGetTextHeight(obj->frameId), rect, &bounds, obj->Display(), images, imageFunc,
        snippetFunc, obj);
    return bounds;
}

// Makes the indexes held by the children stale, so a layout destroys the children first.
void FreeParams (CtlTextMlObj * obj) {
    for (unsigned i = 0; i < obj->params.Count(); ++i)
        s_paramPool.Free(obj->params[i]);
    obj->params.Clear();
}

// Cuts at the mark, which leaves the coded text and its terminator ready for another decode.
void DropDisplay (CtlTextMlObj * obj) {
    if (obj->mark != NO_MARK)
        obj->text.SetCount(obj->mark);
    obj->mark = NO_MARK;
}

// Replaces the display text along with the coded one, so Display() is null until the decode
// arrives. No layout is asked for here; OnDecoded does that.
void SetText (CtlTextMlObj * obj, const wchar_t codedText[]) {
    ASSERT(codedText);
    obj->text.Assign(codedText, StrLen(codedText) + 1);
    obj->mark = NO_MARK;
    FrameDecodeText(obj->frameId, obj->text.Ptr(), 0);
}

// Replaces the whole list. A count of 0 just destroys the old materials and never reads filenames,
// which is how the control's destruction uses it.
void SetImages (CtlTextMlObj * obj, unsigned count, const wchar_t * const filenames[]) {
    for (unsigned i = 0; i < obj->images.Count(); ++i)
        GrMaterialDestroy(obj->images[i]);
    obj->images.Clear();
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(filenames[i] && "filename");
        obj->images.Add(CtlTextMlImageMaterial(filenames[i]));
    }
}

// A redraw alone would not do: anchor buttons get their text, colours and flags when a layout
// creates them, so a change must build them anew.
void Relayout (FrameId frameId) {
    FrameInvalidateLayout(frameId);
    FrameUpdateLayout(frameId);
    FrameInvalidateContent(frameId);
}

// The field must lie in obj->base. An unchanged value returns early, which spares rebuilding all
// the children.
void SetBaseValue (CtlTextMlObj * obj, uint32_t * field, uint32_t value) {
    if (*field == value)
        return;
    *field = value;
    Relayout(obj->frameId);
}

void OnDecoded (CtlTextMlObj * obj, const FrameMsgTextDecoded & msg) {
    // Copied because a parent may destroy the control during a notification, and obj can't be read
    // after that.
    const FrameId id = obj->frameId;
    // An older display text may still be there, since CTL_TEXTML_MSG_FILTER_AGAIN leaves it in
    // place until this point.
    DropDisplay(obj);
    obj->mark = obj->text.Count();
    obj->text.AddRange(msg.text, StrLen(msg.text) + 1);
    if (obj->filter) {
        TArray<wchar_t> filtered;
        // The parent edits a copy, terminator included, and the result then replaces the display
        // part.
        filtered.Assign(obj->Display(), obj->text.Count() - obj->mark);
        FrameNotifyParent(id, CTL_TEXTML_NOTIFY_FILTER, 0, (uintptr_t)&filtered);
        if (!FrameIsValid(id))
            return;
        obj->text.SetCount(obj->mark);
        obj->text.AddArray(filtered);
        // The parent may return the text without a terminator or empty. An emptied array ends up
        // as a single 0, a valid empty text.
        if (!filtered.Count() || filtered.Last())
            obj->text.Add(0);
    }
    Relayout(id);
    FrameNotifyParent(id, CTL_TEXTML_NOTIFY_ARRIVED, msg.key, 0);
    if (!FrameIsValid(id) || !Collecting(id))
        return;
    obj->anchors.Clear();
    Walk(obj, { 0, 0, UNBOUNDED, UNBOUNDED }, nullptr, CollectSnippet);
    // Built after the walk, because the pointers lead into obj->anchors, which grows during it.
    // They hold only until the anchors are collected again, so a parent that needs the texts
    // longer must copy them.
    TArray<CtlTextMlAnchor> anchors;
    for (unsigned i = 0; i < obj->anchors.Count(); ++i)
        anchors.Add(CtlTextMlAnchor { obj->anchors[i].anchorId, obj->anchors[i].text.Ptr() });
    // The parent is told even when there are no anchors, with a null pointer and count 0, so that
    // it can drop an earlier list.
    const CtlTextMlAnchorList list = { anchors.Count() ? anchors.Ptr() : nullptr, anchors.Count() };
    FrameNotifyParent(id, CTL_TEXTML_NOTIFY_ANCHORS, (uintptr_t)&list, 0);
}

// The anchor parameter of a child that carries one, or null.
const AnchorParam * ChildParam (CtlTextMlObj * obj, FrameId child) {
    // Check the child's code before calling: an image outside an anchor is never given an index.
    // An index past the end gives null.
    const uint32_t index = FrameGetUserData(child);
    return index < obj->params.Count() ? obj->params[index] : nullptr;
}

// With texts set, joins the button texts of the anchor in child order, which puts a wrapped anchor
// together again with nothing added between the lines. Otherwise copies the anchor text of the
// first matching button. Images are passed over, so an anchor made of an image alone gives an
// empty string.
void AnchorQuery (CtlTextMlObj * obj, const CtlTextMlAnchorQuery & query, wchar_t * buffer, bool texts) {
    if (!query.chars)
        return;
    buffer[0] = 0;
    unsigned used = 0;
    for (FrameId child = FrameGetRelative(obj->frameId, FRAME_REL_CHILD_FIRST, 0); child;
        child = FrameGetRelative(obj->frameId, FRAME_REL_CHILD_NEXT, child)) {
        if (FrameGetChildCode(child) != CHILD_CODE_ANCHOR)
            continue;
        const AnchorParam * param = ChildParam(obj, child);
        if (!param || param->anchorId != query.anchorId)
            continue;
        if (!texts) {
            StrCopy(buffer, param->text, query.chars);
            return;
        }
        CtlTextBtnGetText(child, buffer + used, query.chars - used);
        used += StrLen(buffer + used);
        // Stops once only the terminator's place is left: with room for 8 characters, after 7.
        if (used + 1 >= query.chars)
            return;
    }
}

// The frame layer's messages: life, drawing, the anchors' clicks, layout and the text's decoding.
uint32_t OnFrameMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
            base.baseProc = CtlDefProc;
            base.baseFlags = 0;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            CtlTextMlObj * obj = new CtlTextMlObj;
            obj->frameId = hdr.frameId;
            // What links look like until a message changes it. The fields of base not set here
            // stay zero.
            obj->base.linkColor = 0xFF64BEEB;
            obj->base.anchorDrawFlags = GR_FONT_UNDERLINE;
            obj->base.hoverColor = 0xFF78D2FF;
            obj->base.textStyle = FRAME_TEXT_STYLE_DEFAULT;
            *hdr.param = obj;
            FrameSubscribeMsg(hdr.frameId, FRAME_MSG_FONT_SET);
            const void * param = *(void * const *)data;
            // Both the parameter and the coded text it points to may be null; the control then
            // stays empty until a text is set.
            if (param && *(const wchar_t * const *)param)
                SetText(obj, *(const wchar_t * const *)param);
            return FRAME_MSG_CREATE;
        }
        case FRAME_MSG_DESTROY: {
            CtlTextMlObj * obj = Obj(hdr);
            FreeParams(obj);
            SetImages(obj, 0, nullptr);
            delete obj;
            *hdr.param = nullptr;
            return FRAME_MSG_DESTROY;
        }
        case FRAME_MSG_RENDER: {
            CtlTextMlObj * obj = Obj(hdr);
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if ((render.layers & 1u << TEXT_LAYER) && obj->Display())
                Walk(obj, { 0, 0, render.width, render.height }, nullptr, DrawSnippet);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            CtlTextMlObj * obj = Obj(hdr);
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            const bool button = notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED && notify.childCode == CHILD_CODE_ANCHOR;
            const bool image = notify.notifyId == FRAME_NOTIFY_EX + 1 && notify.childCode == CHILD_CODE_IMAGE;
            if ((button || image) && FrameIsValid(notify.childId)) {
                if (const AnchorParam * param = ChildParam(obj, notify.childId))
                    FrameNotifyParent(hdr.frameId, CTL_TEXTML_NOTIFY_CLICKED, param->anchorId, notify.value2);
            }
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            CtlTextMlObj * obj = Obj(hdr);
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // Children are never reused; each layout starts from none. Destroying them may take
            // the control down as well, so the frame is checked before obj is touched.
            FrameDestroyChildren(hdr.frameId);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            FreeParams(obj);
            if (obj->Display())
                Walk(obj, { 0, 0, layout.width, layout.height }, LayoutImage, LayoutSnippet);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            CtlTextMlObj * obj = Obj(hdr);
            FrameMsgMeasure & measure = *(FrameMsgMeasure *)data;
            *measure.answer = { 0, 0 };
            if (!obj->Display())
                return 0;
            // A width or height that is not positive counts as no limit: 300 by 0 is measured in
            // 300 by 100000.
            const FrameRectF rect = { 0, 0, measure.width > 0 ? measure.width : UNBOUNDED,
                measure.height > 0 ? measure.height : UNBOUNDED };
            const FrameRectF bounds = Walk(obj, rect, nullptr, MeasureSnippet);
            // The answer is the extent of the bounds and not their far corner: x from 10 to 110
            // answers 100. Bounds the wrong way round would give a negative size.
            ASSERT(bounds.x1 >= bounds.x0 && bounds.y1 >= bounds.y0 && "MathRectIsValid(rect)");
            *measure.answer = { bounds.x1 - bounds.x0, bounds.y1 - bounds.y0 };
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(hdr.frameId);
            FrameUpdateLayout(hdr.frameId);
            return 0;
        case FRAME_MSG_TEXT_DECODED:
            OnDecoded(Obj(hdr), *(const FrameMsgTextDecoded *)data);
            return 0;
        case FRAME_MSG_FONT_SET: {
            CtlTextMlObj * obj = Obj(hdr);
            // A count of 1 is just the terminator of an empty coded text, with nothing to decode.
            // Unlike a repeated filter, this drops the display text at once, so nothing is shown
            // until the reply.
            if (obj->text.Count() > 1 && obj->mark != 0) {
                DropDisplay(obj);
                FrameDecodeText(hdr.frameId, obj->text.Ptr(), ((const FrameMsgFontSet *)data)->flag);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The text's own messages.
uint32_t OnTextMlMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case CTL_TEXTML_MSG_FILTER_AGAIN: {
            // The display part stays until the new one arrives (the arrival replaces it):
            // dropped now, a layout while the decode waits would take the anchors' buttons
            // down, and the text would show nothing and a click on a name read no name.
            CtlTextMlObj * obj = Obj(hdr);
            // Without a mark a decode is already on its way, and its arrival will run the filter
            // anyway.
            if (obj->filter && obj->text.Count() > 1 && obj->mark != NO_MARK)
                FrameDecodeText(hdr.frameId, obj->text.Ptr(), 0);
            return 0;
        }
        case CTL_TEXTML_MSG_ANCHOR_TEXTS:
        case CTL_TEXTML_MSG_ANCHOR_PARAM:
            AnchorQuery(Obj(hdr), *(const CtlTextMlAnchorQuery *)data, (wchar_t *)result,
                hdr.msgId == CTL_TEXTML_MSG_ANCHOR_TEXTS);
            return 0;
        case CTL_TEXTML_MSG_GET_TEXT: {
            const CtlTextMlObj * obj = Obj(hdr);
            TArray<wchar_t> * out = (TArray<wchar_t> *)result;
            ASSERT(out && "decodedText");
            if (obj->Display())
                out->Assign(obj->Display(), obj->text.Count() - obj->mark);
            else
                out->Assign(L"", 1);
            return 0;
        }
        case CTL_TEXTML_MSG_GET_CODED_TEXT: {
            const CtlTextMlObj * obj = Obj(hdr);
            TArray<wchar_t> * out = (TArray<wchar_t> *)result;
            ASSERT(out && "codedText");
            const unsigned length = obj->text.Count() ? obj->text.Count() - 1 : 0;
            const unsigned chars = obj->mark < length ? obj->mark : length;
            out->Assign(obj->text.Ptr(), chars);
            out->Add(0);
            return 0;
        }
        case CTL_TEXTML_MSG_LINK_COLOR:
            SetBaseValue(Obj(hdr), &Obj(hdr)->base.linkColor, *(const uint32_t *)data);
            return 0;
        case CTL_TEXTML_MSG_ANCHOR_FLAGS:
            SetBaseValue(Obj(hdr), &Obj(hdr)->base.anchorDrawFlags, (uint32_t)(uintptr_t)data);
            return 0;
        case CTL_TEXTML_MSG_HOVER_COLOR:
            SetBaseValue(Obj(hdr), &Obj(hdr)->base.hoverColor, *(const uint32_t *)data);
            return 0;
        case CTL_TEXTML_MSG_TEXT_COLOR:
            SetBaseValue(Obj(hdr), &Obj(hdr)->base.textColor, *(const uint32_t *)data);
            return 0;
        case CTL_TEXTML_MSG_FILTER:
            // Takes effect from the next decoded text on. CTL_TEXTML_MSG_FILTER_AGAIN applies it
            // to a text that is already shown.
            Obj(hdr)->filter = (uint32_t)(uintptr_t)data;
            return 0;
        case CTL_TEXTML_MSG_DRAW_FLAGS:
            SetBaseValue(Obj(hdr), &Obj(hdr)->base.drawFlags, (uint32_t)(uintptr_t)data);
            return 0;
        case CTL_TEXTML_MSG_SET_TEXT:
            SetText(Obj(hdr), (const wchar_t *)data);
            return 0;
        case CTL_TEXTML_MSG_SET_TEXT_IMAGES: {
            const CtlTextMlSetTextMsg & msg = *(const CtlTextMlSetTextMsg *)data;
            ASSERT(msg.codedText && "msg.codedText");
            ASSERT(!(msg.imageCount && !msg.imageFilenames));
            // The images come first so that the new list is in place before the new text, whose
            // markup may use it, is walked.
            SetImages(Obj(hdr), msg.imageCount, msg.imageFilenames);
            SetText(Obj(hdr), msg.codedText);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t CtlTextMlProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static const CtlMsgGroups s_groups = { OnFrameMsg, nullptr, OnTextMlMsg };
    return CtlMsgGroupsDispatch(s_groups, hdr, data, result);
}

// The new text is not there on return: until its decode arrives, CtlTextMlGetText gives an empty
// string.
void CtlTextMlSetText (FrameId frameId, const wchar_t codedText[]) {
    ASSERT(codedText && "codedText");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_TEXT, (void *)codedText, nullptr);
}

// Gives the display text after any filtering, with its markup still in it and a terminator at the
// end.
void CtlTextMlGetText (FrameId frameId, TArray<wchar_t> * text) {
    ASSERT(text && "decodedText");
    FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_TEXT, nullptr, text);
}
