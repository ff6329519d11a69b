// The game's progress bars (see uictlprogress.h); their fill sources and the fills built
// from them are in uictlprogressfill.cpp.
#include "vd/ui/controls/uictlprogress.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/const/constcolor.h"
#include "vd/ui/controls/uictllocal.h"
#include "vd/ui/controls/uictlprogresslocal.h"
#include "vd/ui/controls/uictlinstance.h"

using namespace IUiCtlProgress;

namespace {

//===========================================================================
// Drawing helpers
//===========================================================================
void CloseModel (HGrModel * model) {
    // Null is allowed, and the variable is cleared after the close, so a later call on the same
    // variable, such as the one in a destructor, does nothing.
    if (*model)
        HandleClose((HHandle)*model);
    *model = nullptr;
}

uint8_t Alpha (float value) {
    // Clamps before it rounds, so the cast to a byte cannot wrap: 300 gives 255, -5 gives 0 and
    // 127.5 gives 128.
    return (uint8_t)std::lround(std::min(255.0f, std::max(0.0f, value)));
}

// The rectangle the bar is built in, turned for a vertical bar.
FrameRectF BuildRect (const FrameRectF & rect, bool vertical) {
    // Works on a copy. Fills and art are built in the turned rectangle and their models are turned
    // afterwards, while text keeps to the client rectangle.
    FrameRectF turned = rect;
    if (vertical)
        CtlProgressRotateRect(&turned);
    return turned;
}

FrameRectF Grow (const FrameRectF & rect, float left, float bottom, float right, float top) {
    // Positive amounts move each edge outward: x from 10 to 50, grown by 3 on the left and 4 on
    // the right, runs from 7 to 54.
    return { rect.x0 - left, rect.y0 - bottom, rect.x1 + right, rect.y1 + top };
}

// Adds a new model to a content layer; the caller keeps its handle.
void AddModel (FrameId frameId, HGrModel model, unsigned layer) {
    GrModelHandle * const models[1] = { model };
    FrameContentSetModels(frameId, 1, models, layer);
}

void Turn (bool vertical, HGrModel model) {
    // For a model that is not gathered in a list. A null model is passed over.
    if (vertical && model) {
        GrModelHandle * const models[1] = { model };
        CtlProgressRotateModels(1, models);
    }
}

void ArtRect (FrameId frameId, const FrameRectF & rect, uint32_t fileId, uint32_t op, unsigned layer, HGrModel * out) {
    // Callers set the out handle to null first and test it afterwards, so art that yields no model
    // is left out of their lists.
    wchar_t path[FILE_ID_MAX_PATH];
    ArtPath(fileId, path);
    FrameContentAddArtRect(frameId, rect, ACTION_ART_BORDERS, path, ACTION_ART_DIMS, op, ART_FLAGS, layer, out);
}

void ArtScaled (FrameId frameId, const FrameRectF & rect, uint32_t fileId, Coord2u dims, unsigned layer,
                HGrModel * out) {
    wchar_t path[FILE_ID_MAX_PATH];
    ArtPath(fileId, path);
    FrameContentAddArtScaled(frameId, rect, path, dims, ART_OP, ART_FLAGS, layer, out);
}

float MeasureHeight (FrameId frameId) {
    return FrameGetTextHeight(frameId) + MEASURE_EXTRA;
}

bool TextFits (FrameId frameId, const FrameRectF & rect) {
    // The height must hold TEXT_MIN_LINES lines of the frame's text; an exact fit counts.
    return TEXT_MIN_LINES * FrameGetTextHeight(frameId) <= rect.y1 - rect.y0;
}

void AnswerInsets (void * result, const FrameRectF & insets) {
    ASSERT(result && "clientBorder");
    *(FrameRectF *)result = insets;
}

// Accepts the offered width as it is and sets only the height.
void AnswerMeasure (void * data, float height) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    *measure.answer = { measure.width, height };
}

float TickSeconds (const void * data) {
    // A tick without data counts as zero seconds, so it moves no animation on.
    return data ? ((const FrameMsgTick *)data)->smoothed : 0.0f;
}

// A bar's per-frame object. The four procedures share one handler (CBar::OnMsg); each
// bar answers the parts that differ.
class CBar : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

protected:
    virtual FrameRectF Insets () const = 0;
    // Asked with the frame's styles at each insets message. False leaves the result unwritten.
    virtual bool       HasInsets (uint32_t /*styles*/) const { return true; }
    virtual float      Height () const;
    // false: the bar leaves its opacity to its base.
    virtual bool       SetOpacity (float /*opacity*/) { return false; }
    virtual void       Tick (const FrameMsgHdr & /*hdr*/, float /*dt*/) {}
    virtual void       Draw (const FrameMsgHdr & hdr, const CtlProgressDrawRecord & rec) = 0;
    // The bits say what changed in the base control; each bar turns them into the content it has
    // to rebuild.
    virtual void       Redraw (uint32_t changeBits) = 0;
    // The bar's own messages; false for one that is not.
    virtual bool       OnBarMsg (const FrameMsgHdr & hdr, void * data) = 0;
};

// The class-wide messages of bar T: its base, and its shared art registered and shut down.
template <class T>
bool BarPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // A message with a param is left to the caller by returning false. Without one, it is answered
    // here with 0, even if it is none of the three handled below.
    if (hdr.param)
        return false;
    *answer = 0;
    if (hdr.msgId == FRAME_MSG_BASE_CLASS)
        ((FrameMsgBaseClass *)data)->baseProc = CtlProgressProc;
    else if (hdr.msgId == FRAME_MSG_CLASS_REGISTER)
        T::Register();
    else if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
        T::Shutdown();
    return true;
}

uint32_t Current (FrameId frameId) {
    // Asks the base control by message, so the bar keeps no copy that could go stale. The value
    // stays 0 if nothing is written to it.
    uint32_t value = 0;
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
    return value;
}

uint32_t Maximum (FrameId frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &value);
    return value;
}

//===========================================================================
// Action bar
//===========================================================================
struct ActionBar : public CBar {
    static void Register ();
    static void Shutdown ();
    void       OnCreate (void * data) override;
    FrameRectF Insets () const override;
    bool       SetOpacity (float opacity) override;
    void       Tick (const FrameMsgHdr & hdr, float dt) override;
    void       Draw (const FrameMsgHdr & hdr, const CtlProgressDrawRecord & rec) override;
    void       Redraw (uint32_t changeBits) override;
    bool       OnBarMsg (const FrameMsgHdr & hdr, void * data) override;

    // Handles owned by the bar, one list for each content layer. ActionDraw closes a layer's list
    // before it builds that layer again, and ActionUpdateAlphas reaches the models through these
    // lists.
    TArray<HGrModel> kept[CONTENT_LAYERS];
    float            opacity = 1;
    // Seconds left of the change from previous to current; 0 means that no fade runs.
    float            fadeLeft = 0;
    // The value UI_CTL_PROGRESS_ACTION_SKINS is no skin index: it selects the plain fill.
    uint32_t         previous = UI_CTL_PROGRESS_ACTION_SKINS;
    // Owned apart from the kept lists, because its alpha follows the fade as well as the opacity.
    HGrModel         fadeModel = nullptr;
    uint32_t         current = UI_CTL_PROGRESS_ACTION_SKINS;
    float            sweepTime = 0;
    HGrModel         sweepModel = nullptr;
    // Factor from the easing, multiplied by the bar's opacity before it reaches the model.
    float            sweepAlpha = 0;
    // 0 or 1 while a sweep runs, used as the index into SWEEP_FILES; SWEEP_NONE otherwise.
    uint32_t         sweepKind = SWEEP_NONE;
    // The last skin asked for. ActionSetSkin compares with it to drop repeated requests.
    uint32_t         requested = UI_CTL_PROGRESS_ACTION_SKINS;

    // The lists never hold fadeModel or sweepModel, so each handle is closed just once.
    ~ActionBar () {
        for (TArray<HGrModel> & list : kept)
            CloseList(&list);
        CloseModel(&fadeModel);
        CloseModel(&sweepModel);
    }
    static void CloseList (TArray<HGrModel> * list) {
        for (unsigned i = 0; i < list->Count(); ++i)
            HandleClose((HHandle)(*list)[i]);
        // Emptied right after the closes, so that ActionUpdateAlphas cannot meet a closed handle.
        list->Clear();
    }
};

// A skin's fill, or the plain one without a skin (null).
HGrModel BuildSourceFill (const FrameRectF & rect, const FillSource * source, uint32_t current, uint32_t maximum) {
    if (!source)
        return UiCtlProgressBuildPlainFill(rect, current, maximum);
    return UiCtlProgressBuildFill(rect, *source, current, maximum);
}

// Each alpha is the bar's opacity times the model's own factor: one minus the eased time for the
// outgoing fill, sweepAlpha for the sweep, and nothing more for the kept models. Opacity 0.5 with
// sweepAlpha 0.5 gives 0.25 * 255 = 63.75, which rounds to 64.
void ActionUpdateAlphas (ActionBar * bar) {
    if (bar->fadeModel)
        GrModelSetAlpha(bar->fadeModel, Alpha(bar->opacity * 255 * (1 - UiCtlProgressEase(bar->fadeLeft,
            ACTION_FADE_SECONDS))));
    if (bar->sweepModel)
        GrModelSetAlpha(bar->sweepModel, Alpha(bar->opacity * 255 * bar->sweepAlpha));
    const uint8_t alpha = Alpha(bar->opacity * 255);
    for (const TArray<HGrModel> & list : bar->kept) {
        for (unsigned i = 0; i < list.Count(); ++i)
            GrModelSetAlpha(list[i], alpha);
    }
}

// Rebuilds just the layers named in rec.layers; the models of the others stay as they are. New
// models are built in the turned rectangle, gathered, turned together at the end, and given their
// alphas last.
void ActionDraw (ActionBar * bar, const CtlProgressDrawRecord & rec) {
    const FrameId frameId = bar->m_frameId;
    const bool vertical = CtlProgressRectIsVertical(rec.client);
    const FrameRectF rect = BuildRect(rec.client, vertical);
    // Borrowed handles, used for the turn only. The kept lists, fadeModel and sweepModel own them.
    TArray<HGrModel> built(16);
    // Without this the lists would grow with each redraw and hold models of content that has been
    // replaced.
    for (unsigned layer = 0; layer < CONTENT_LAYERS; ++layer) {
        if (rec.layers & Bit(layer))
            ActionBar::CloseList(&bar->kept[layer]);
    }
    if (rec.layers & Bit(LAYER_FILL)) {
        HGrModel model = BuildSourceFill(rect, bar->current < UI_CTL_PROGRESS_ACTION_SKINS
            ? &UiCtlProgressGetActionSource(bar->current) : nullptr, rec.current, rec.maximum);
        AddModel(frameId, model, LAYER_FILL);
        bar->kept[LAYER_FILL].Add(model);
        built.Add(model);
    }
    if (rec.layers & Bit(LAYER_FADE)) {
        CloseModel(&bar->fadeModel);
        // The outgoing skin is built from the same value and maximum as the new one, so the two
        // fills agree while one gives way to the other. A previous state without a skin has no
        // source to build from.
        if (bar->fadeLeft > 0 && bar->previous < UI_CTL_PROGRESS_ACTION_SKINS) {
            bar->fadeModel = UiCtlProgressBuildFill(rect, UiCtlProgressGetActionSource(bar->previous), rec.current,
                rec.maximum);
            AddModel(frameId, bar->fadeModel, LAYER_FADE);
            built.Add(bar->fadeModel);
        }
    }
    // Text is left out on a vertical bar and where it does not fit, so it never needs the turn.
    // Its models go into the kept list to follow the opacity.
    if ((rec.layers & Bit(LAYER_TEXT)) && rec.text && !vertical && TextFits(frameId, rec.client)) {
        const FrameRectF textRect = { rec.client.x0, rec.client.y0 - 1, rec.client.x1, rec.client.y1 - 1 };
        FrameContentAddText(frameId, rec.text, FRAME_TEXT_ALL, textRect, TEXT_ALIGN, FRAME_TEXT_STYLE_DEFAULT,
            ACTION_TEXT_FLAGS, TEXT_COLOR, nullptr, &bar->kept[LAYER_TEXT], LAYER_TEXT);
    }
    if (rec.layers & Bit(LAYER_ART)) {
        HGrModel model = nullptr;
        ArtRect(frameId, Grow(rect, 3, 3, 4, 2), ACTION_ART_FILE, ART_OP, LAYER_ART, &model);
        if (model) {
            bar->kept[LAYER_ART].Add(model);
            built.Add(model);
        }
    }
    if (rec.layers & Bit(LAYER_SWEEP)) {
        CloseModel(&bar->sweepModel);
        // At the end of a sweep ActionTick sets SWEEP_NONE and asks for this layer once more: the
        // old model is closed and none is built.
        if (bar->sweepKind != SWEEP_NONE) {
            ArtRect(frameId, Grow(rect, 3, 3, 4, 2), SWEEP_FILES[bar->sweepKind], SWEEP_OP, LAYER_SWEEP,
                &bar->sweepModel);
            if (bar->sweepModel)
                built.Add(bar->sweepModel);
        }
    }
    // Only models built in this call are in the list. Those of untouched layers were turned when
    // they were built, and a second turn would misplace them.
    if (vertical && built.Count())
        CtlProgressRotateModels(built.Count(), built.Ptr());
    // Needed after each rebuild, since the new models have not been given the opacity, fade or
    // sweep factors.
    ActionUpdateAlphas(bar);
}

// Moves the fade and the sweep on independently. Alphas are written here only while one of them
// still runs, because the end of either invalidates its layers, and ActionDraw sets the alphas
// when it rebuilds them.
void ActionTick (ActionBar * bar, float dt) {
    bool running = false;
    if (bar->fadeLeft > 0) {
        // Held at 0, so the exact comparison below finds the end even when a long tick overshoots
        // it.
        bar->fadeLeft = std::max(0.0f, bar->fadeLeft - dt);
        // With no time left, the redraw closes the outgoing fill and builds no new one.
        if (bar->fadeLeft == 0)
            FrameInvalidateLayers(bar->m_frameId, Bit(LAYER_FILL) | Bit(LAYER_FADE));
        else
            running = true;
    }
    switch (bar->sweepKind) {
        case 0:
        case 1: {
            bar->sweepTime += dt;
            const float t = bar->sweepTime;
            if (t < SWEEP_RISE) {
                // The rise passes the time still left and the fall the time already spent, so the
                // same curve runs in opposite directions.
                bar->sweepAlpha = UiCtlProgressEase(SWEEP_RISE - t, SWEEP_RISE);
                running = true;
            }
            else if (t < SWEEP_RISE + SWEEP_FALL) {
                bar->sweepAlpha = UiCtlProgressEase(t - SWEEP_RISE, SWEEP_FALL);
                running = true;
            }
            else {
                // Cleared before the layer is invalidated, so the redraw finds no sweep to build.
                bar->sweepKind = SWEEP_NONE;
                bar->sweepAlpha = 0;
                FrameInvalidateLayers(bar->m_frameId, Bit(LAYER_SWEEP));
            }
            break;
        }
        case SWEEP_NONE:
            break;
        default:
            ErrAssert("No valid case for switch variable '\"\"'", __FILE__, __LINE__);
    }
    if (running)
        ActionUpdateAlphas(bar);
}

void ActionSetSkin (ActionBar * bar, uint32_t skin) {
    ASSERT(skin <= UI_CTL_PROGRESS_ACTION_SKINS && "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
    const FrameId frameId = bar->m_frameId;
    // Returns before any state changes: a repeated request must not restart a running fade or make
    // previous equal to current.
    if (skin == bar->requested)
        return;
    bar->requested = skin;
    // A change during a fade starts from the skin that was coming in; the one that was going out
    // is dropped.
    bar->previous = bar->current;
    bar->current = skin;
    // Only a change between two real skins fades. Going from skin 1 to skin 2 sets the full fade
    // time, while a change to or from the plain fill leaves 0 and switches at the next draw.
    if (bar->previous != UI_CTL_PROGRESS_ACTION_SKINS && bar->current != UI_CTL_PROGRESS_ACTION_SKINS) {
        bar->fadeLeft = ACTION_FADE_SECONDS;
        FrameSubscribeMsg(frameId, FRAME_MSG_TICK);
    }
    else
        bar->fadeLeft = 0;
    FrameInvalidateLayers(frameId, Bit(LAYER_FILL) | Bit(LAYER_FADE));
}

//===========================================================================
// Colour bar
//===========================================================================
struct ColorBar : public CBar {
    static void Register ();
    static void Shutdown ();
    void       OnCreate (void * data) override;
    FrameRectF Insets () const override;
    void       Tick (const FrameMsgHdr & hdr, float dt) override;
    void       Draw (const FrameMsgHdr & hdr, const CtlProgressDrawRecord & rec) override;
    void       Redraw (uint32_t changeBits) override;
    bool       OnBarMsg (const FrameMsgHdr & hdr, void * data) override;

    // 0 draws none; any other value is handed to UiCtlProgressDrawArrows.
    int32_t  arrows = 0;
    // Kept between draws, like fillModel, so that the easing can recolour it without a rebuild.
    HGrModel borderModel = nullptr;
    // Seconds left of the change from borderFrom to borderTo. The fill has a set of its own, so
    // the two colours ease independently.
    float    borderLeft = 0;
    uint32_t borderFrom = 0xFFFFFFFF;
    uint32_t borderTo = 0xFFFFFFFF;
    HGrModel fillModel = nullptr;
    float    fillLeft = 0;
    uint32_t fillFrom = 0xFFFFFFFF;
    uint32_t fillTo = 0xFFFFFFFF;

    ~ColorBar () {
        CloseModel(&borderModel);
        CloseModel(&fillModel);
    }
};

// Writes the blended colours into the existing models and invalidates no layer, so a step of the
// easing rebuilds nothing. A model is null until its layer has been drawn.
void ColorRecolor (ColorBar * bar) {
    if (bar->borderModel)
        GrModelSetColor(bar->borderModel, UiCtlProgressBlendColor(bar->borderLeft, bar->borderFrom, bar->borderTo));
    if (bar->fillModel)
        GrModelSetColor(bar->fillModel, UiCtlProgressBlendColor(bar->fillLeft, bar->fillFrom, bar->fillTo));
}

// The fill and the border stay owned by the bar for recolouring; handles of all other models are
// closed before the return.
void ColorDraw (ColorBar * bar, const CtlProgressDrawRecord & rec) {
    const FrameId frameId = bar->m_frameId;
    const bool vertical = CtlProgressRectIsVertical(rec.client);
    const FrameRectF rect = BuildRect(rec.client, vertical);
    TArray<HGrModel> built(8);
    if (rec.layers & Bit(LAYER_FILL)) {
        CloseModel(&bar->fillModel);
        bar->fillModel = UiCtlProgressBuildFill(rect, UiCtlProgressGetColorSource(0), rec.current, rec.maximum);
        AddModel(frameId, bar->fillModel, LAYER_FILL);
        built.Add(bar->fillModel);
    }
    if (rec.layers & Bit(LAYER_FADE)) {
        // A second fill from source 1, with the same value. ColorRecolor never touches it, so it
        // is turned by itself and its handle is closed here.
        HGrModel marker = UiCtlProgressBuildFill(rect, UiCtlProgressGetColorSource(1), rec.current, rec.maximum);
        AddModel(frameId, marker, LAYER_FADE);
        Turn(vertical, marker);
        HandleClose((HHandle)marker);
    }
    // The arrow models are added to the list, which turns them along with the rest.
    if ((rec.layers & Bit(LAYER_COLOR_ARROWS)) && bar->arrows)
        UiCtlProgressDrawArrows(frameId, LAYER_COLOR_ARROWS, rect, bar->arrows, FrameGetTextHeight(frameId), 0,
            &built);
    if (rec.layers & Bit(LAYER_ART)) {
        CloseModel(&bar->borderModel);
        ArtScaled(frameId, Grow(rect, COLOR_BORDER_GROWTH, COLOR_BORDER_GROWTH, COLOR_BORDER_GROWTH,
            COLOR_BORDER_GROWTH), COLOR_BORDER_FILE, STAT_DIMS, LAYER_ART, &bar->borderModel);
        if (bar->borderModel)
            built.Add(bar->borderModel);
    }
    // Must come before the loop below, which closes some of the handles in the list.
    if (vertical && built.Count())
        CtlProgressRotateModels(built.Count(), built.Ptr());
    // The arrows were handed to the layer: only the two kept models stay ours.
    for (unsigned i = 0; i < built.Count(); ++i) {
        if (built[i] != bar->fillModel && built[i] != bar->borderModel)
            HandleClose((HHandle)built[i]);
    }
    // Needed even when no easing runs, because Tick then writes no colour and the rebuilt models
    // would go without theirs.
    ColorRecolor(bar);
}

// Starts from the colour shown at this moment, so a change in the middle of an easing does not
// jump. The blend has to be taken first, as it reads the old target and the old time, which are
// overwritten next.
void ColorStartEasing (float * left, uint32_t * from, uint32_t * to, uint32_t color) {
    *from = UiCtlProgressBlendColor(*left, *from, *to);
    *to = color;
    *left = COLOR_EASE_SECONDS;
}

//===========================================================================
// Thin bar
//===========================================================================
struct ThinBar : public CBar {
    // This bar draws plain quads and has no shared art, but BarPre calls Register and Shutdown on
    // every bar type.
    static void Register () {}
    static void Shutdown () {}
    void       OnCreate (void * data) override;
    void       OnLayout (void * data) override;
    FrameRectF Insets () const override;
    float      Height () const override;
    bool       SetOpacity (float opacity) override;
    void       Tick (const FrameMsgHdr & hdr, float dt) override;
    void       Draw (const FrameMsgHdr & hdr, const CtlProgressDrawRecord & rec) override;
    void       Redraw (uint32_t changeBits) override;
    bool       OnBarMsg (const FrameMsgHdr & hdr, void * data) override;

    float      easeTime = THIN_EASE_SECONDS;
    // 0 shows the bar's own colour and 1 shows white. A flash sets it to 1, and the ticks step it
    // toward target.
    float      brightness = 0;
    float      target = 0;
    // Carried from one step to the next. Ticks go on working until this is 0 and the brightness
    // has reached its target.
    float      velocity = 0;
    float      opacity = 1;
    // The answer of the last UiCtlProgressThinLayout. While it is false ThinDraw adds nothing, and
    // the two rectangles are not used.
    bool       laidOut = false;
    FrameRectF background = {};
    FrameRectF foreground = {};
    uint32_t   color = 0xFFFFFFFF;
};

// Background black and the fill lightened toward white by the brightness, both at the
// square of the opacity.
void ThinColors (const ThinBar * bar, uint32_t * background, uint32_t * foreground) {
    // The square makes a half transparent bar fainter than half: opacity 0.5 gives 0.25 * 255 =
    // 63.75, so alpha is 64.
    const uint32_t alpha = Alpha(bar->opacity * bar->opacity * 255);
    *background = alpha << 24;
    *foreground = alpha << 24;
    // Lightens each of the three colour bytes separately: a byte of 100 at brightness 0.5 becomes
    // 100 + 0.5 * 155 = 177.5, which rounds to 178. The top byte of the bar's colour is ignored,
    // as the alpha comes from the opacity.
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const float c = (float)((bar->color >> shift) & 0xFF);
        *foreground |= (uint32_t)Alpha(c + bar->brightness * (255 - c)) << shift;
    }
}

// The two solid quads are drawn again with their colours.
void ThinRecolor (ThinBar * bar) {
    FrameInvalidateLayers(bar->m_frameId, Bit(LAYER_THIN_BACK) | Bit(LAYER_THIN_FORE));
}

// size: the frame's new size (its layout message's), else the size it was laid out at
// (not its measure, which is as wide as what it is offered: the fill ran past the
// frame's right edge to the screen's).
void ThinLayout (ThinBar * bar, const FrameSizeF * newSize = nullptr) {
    FrameSizeF size;
    if (newSize)
        size = *newSize;
    else
        FrameGetRects(bar->m_frameId, nullptr, &size, nullptr, nullptr);
    // The value and maximum shape the rectangles, so they are fetched here. That is why a changed
    // value has to come through this function and not just through a redraw.
    bar->laidOut = UiCtlProgressThinLayout(size.w, size.h, FrameGetPixelScale(), Current(bar->m_frameId),
        Maximum(bar->m_frameId), &bar->background, &bar->foreground);
    // Done even when the layout failed, so that quads from an earlier layout are replaced by
    // nothing.
    ThinRecolor(bar);
}

void ThinDraw (ThinBar * bar, const CtlProgressDrawRecord & rec) {
    if (!bar->laidOut)
        return;
    uint32_t background, foreground;
    ThinColors(bar, &background, &foreground);
    if (rec.layers & Bit(LAYER_THIN_BACK))
        FrameContentAddColor({ bar->m_frameId, bar->background, 0, background, LAYER_THIN_BACK, nullptr });
    if (rec.layers & Bit(LAYER_THIN_FORE))
        FrameContentAddColor({ bar->m_frameId, bar->foreground, 0, foreground, LAYER_THIN_FORE, nullptr });
}

//===========================================================================
// Stat bar
//===========================================================================
struct StatBar : public CBar {
    static void Register ();
    static void Shutdown ();
    FrameRectF Insets () const override;
    bool       HasInsets (uint32_t styles) const override;
    void       Tick (const FrameMsgHdr & hdr, float dt) override;
    void       Draw (const FrameMsgHdr & hdr, const CtlProgressDrawRecord & rec) override;
    void       Redraw (uint32_t changeBits) override;
    bool       OnBarMsg (const FrameMsgHdr & hdr, void * data) override;

    // Seconds left of the fade between two fill sources; 0 means that none runs.
    float    fadeLeft = 0;
    unsigned previous = FILL_SOURCE_INDEX_NONE;
    // The one model the bar keeps between draws, because Tick goes on changing its alpha.
    HGrModel fadeModel = nullptr;
    unsigned current = FILL_SOURCE_INDEX_NONE;
    // The start value cannot be below any 32-bit maximum, so no marker is drawn until one is set.
    uint32_t marker = 0xFFFFFFFF;
    int32_t  arrows = 0;
    uint32_t skin = UI_CTL_PROGRESS_STAT_SKINS;
    uint32_t m_teamColorId = COLOR_IDS;
    // The widest text measured so far. It only grows, so the arrows are given the same width when
    // a shorter text follows.
    float    textWidth = 0;
    // Bits 0 and 1 are set by separate messages and together form an index from 0 to 3 into
    // STAT_OVERLAY_FILES.
    uint32_t overlay = 0;

    ~StatBar () { CloseModel(&fadeModel); }
};

void StatFadeAlpha (StatBar * bar) {
    // Only the fade counts here: this bar leaves its opacity to the base, unlike the action bar.
    if (bar->fadeModel)
        GrModelSetAlpha(bar->fadeModel, Alpha((1 - UiCtlProgressEase(bar->fadeLeft, STAT_FADE_SECONDS)) * 255));
}

// Skin and team colour together select one source, so the handlers of both call this after storing
// their new value.
void StatChooseSource (const FrameMsgHdr & hdr, StatBar * bar) {
    const unsigned next = UiCtlProgressStatFillSource(bar->skin, bar->m_teamColorId);
    bar->previous = bar->current;
    bar->current = next;
    // A fade needs a source on both sides. A faint bar never starts one, because its models get a
    // fixed alpha that would override the fade's.
    if (bar->previous != FILL_SOURCE_INDEX_NONE && next != FILL_SOURCE_INDEX_NONE
        && !(hdr.styles & UI_CTL_PROGRESS_STYLE_FAINT)) {
        bar->fadeLeft = STAT_FADE_SECONDS;
        FrameSubscribeMsg(hdr.frameId, FRAME_MSG_TICK);
    }
    else
        bar->fadeLeft = 0;
    FrameInvalidateLayers(hdr.frameId, Bit(LAYER_FILL) | Bit(LAYER_FADE));
}

// Rebuilds the layers named in rec.layers, with the look chosen from the frame's styles at each
// draw. Apart from fadeModel no handle outlives the call: the turn and the faint alpha come first,
// as both need the handles open.
void StatDraw (const FrameMsgHdr & hdr, StatBar * bar, const CtlProgressDrawRecord & rec) {
    const FrameId frameId = bar->m_frameId;
    const bool vertical = CtlProgressRectIsVertical(rec.client);
    const FrameRectF rect = BuildRect(rec.client, vertical);
    TArray<HGrModel> turned(8);         // ours to close after the turn
    TArray<HGrModel> text(8);
    if (rec.layers & Bit(LAYER_FILL)) {
        HGrModel model = BuildSourceFill(rect, bar->current < FILL_SOURCE_INDICES
            ? &UiCtlProgressGetStatSource(bar->current) : nullptr, rec.current, rec.maximum);
        AddModel(frameId, model, LAYER_FILL);
        turned.Add(model);
    }
    if (rec.layers & Bit(LAYER_FADE)) {
        CloseModel(&bar->fadeModel);
        // The marker and the fade share this layer, and the marker wins. A marker of 30 with a
        // maximum of 100 is drawn as a fill of 30 out of 100; at 100 or more it is left out and a
        // running fade may use the layer.
        if (bar->marker < rec.maximum) {
            HGrModel model = UiCtlProgressBuildFill(rect, UiCtlProgressGetStatSource(FILL_SOURCE_INDEX_MARKER),
                bar->marker, rec.maximum);
            AddModel(frameId, model, LAYER_FADE);
            turned.Add(model);
        }
        else if (bar->fadeLeft > 0 && bar->previous != FILL_SOURCE_INDEX_NONE) {
            bar->fadeModel = UiCtlProgressBuildFill(rect, UiCtlProgressGetStatSource(bar->previous), rec.current,
                rec.maximum);
            AddModel(frameId, bar->fadeModel, LAYER_FADE);
            // Turned by itself, since it must stay out of the list whose handles are closed at the
            // end.
            Turn(vertical, bar->fadeModel);
            StatFadeAlpha(bar);
        }
    }
    if (rec.layers & Bit(LAYER_STAT_ART)) {
        HGrModel model = nullptr;
        if (hdr.styles & UI_CTL_PROGRESS_STYLE_WIDE_ART)
            ArtScaled(frameId, Grow(rect, 7, 2, 7, 2), STAT_WIDE_ART_FILE, STAT_WIDE_ART_DIMS, LAYER_STAT_ART, &model);
        else
            ArtScaled(frameId, Grow(rect, 2, 2, 2, 2), STAT_ART_FILE, STAT_DIMS, LAYER_STAT_ART, &model);
        if (model)
            turned.Add(model);
    }
    if (rec.layers & Bit(LAYER_STAT_TEXT)) {
        const bool always = (hdr.styles & UI_CTL_PROGRESS_STYLE_TEXT_ALWAYS) != 0;
        // The always style overrides both the vertical test and the height test, but there must
        // still be a text.
        const bool shown = rec.text && (always || (!vertical && TextFits(frameId, rec.client)));
        if (shown) {
            FrameRectF textRect = { rec.client.x0, rec.client.y0 - 1, rec.client.x1, rec.client.y1 - 1 };
            if (always) {
                textRect.x0 -= STAT_TEXT_WIDEN;
                textRect.x1 += STAT_TEXT_WIDEN;
            }
            FrameRectF bounds = {};
            FrameTextParams params = {};
            params.flags = FRAME_TEXT_PARAM_BOUNDS;
            params.bounds = &bounds;
            FrameContentAddText(frameId, rec.text, FRAME_TEXT_ALL, textRect, TEXT_ALIGN, FRAME_TEXT_STYLE_DEFAULT,
                STAT_TEXT_FLAGS, TEXT_COLOR, &params, &text, LAYER_STAT_TEXT);
            // Empty bounds leave the remembered width as it is.
            if (bounds.x1 > bounds.x0)
                bar->textWidth = std::max(bar->textWidth, bounds.x1 - bounds.x0);
        }
        // Arrows lie in the text's layer and are rebuilt with it. Without a visible text they get
        // a width of 0, whatever was measured before.
        if (bar->arrows)
            UiCtlProgressDrawArrows(frameId, LAYER_STAT_TEXT, rect, bar->arrows, FrameGetTextHeight(frameId),
                shown ? bar->textWidth : 0, &turned);
    }
    if (rec.layers & Bit(LAYER_STAT_OVERLAY)) {
        // The mask keeps the index within 0 to 3. An entry of 0 means that this combination has no
        // art.
        const uint32_t file = STAT_OVERLAY_FILES[bar->overlay & 3];
        if (file) {
            HGrModel model = nullptr;
            ArtScaled(frameId, Grow(rect, 2, 2, 2, 2), file, STAT_DIMS, LAYER_STAT_OVERLAY, &model);
            if (model)
                turned.Add(model);
        }
    }
    // The text models are not in this list, so a text forced onto a vertical bar stays upright.
    if (vertical && turned.Count())
        CtlProgressRotateModels(turned.Count(), turned.Ptr());
    // Comes after StatFadeAlpha on purpose: the fixed alpha replaces the fade's on a faint bar.
    if (hdr.styles & UI_CTL_PROGRESS_STYLE_FAINT) {
        for (unsigned i = 0; i < turned.Count(); ++i)
            GrModelSetAlpha(turned[i], STAT_FAINT_ALPHA);
        for (unsigned i = 0; i < text.Count(); ++i)
            GrModelSetAlpha(text[i], STAT_FAINT_ALPHA);
        if (bar->fadeModel)
            GrModelSetAlpha(bar->fadeModel, STAT_FAINT_ALPHA);
    }
    // Closes only the handles; the content layers keep showing the models they were given.
    for (unsigned i = 0; i < turned.Count(); ++i)
        HandleClose((HHandle)turned[i]);
    for (unsigned i = 0; i < text.Count(); ++i)
        HandleClose((HHandle)text[i]);
}

// Sets a flag or value of a bar and invalidates the layer when it changed.
template <class T>
void SetAndInvalidate (FrameId frameId, T * field, T value, uint32_t layer) {
    if (*field == value)
        return;
    *field = value;
    // The layer is passed as an index and made into a mask here, so callers must not apply Bit
    // themselves.
    FrameInvalidateLayers(frameId, Bit(layer));
}

} // namespace

//===========================================================================
// Procedures
//===========================================================================
namespace {

// The one handler of the four bars.
uint32_t CBar::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // Cases that break go on to UiCtlInstance::OnMsg, as ticks do; those that return 0 end here.
    switch (hdr.msgId) {
        case FRAME_MSG_INSETS:
            // A bar without insets leaves the result alone, yet the message still counts as
            // answered.
            if (HasInsets(hdr.styles))
                AnswerInsets(result, Insets());
            return 0;
        case FRAME_MSG_OPACITY:
            // Missing data means full opacity. If the bar does not take the opacity, the message
            // goes on to the base.
            if (SetOpacity(data ? *(const float *)data : 1))
                return 0;
            break;
        case FRAME_MSG_MEASURE:
            AnswerMeasure(data, Height());
            return 0;
        case FRAME_MSG_TICK:
            Tick(hdr, TickSeconds(data));
            break;
        case CTL_PROGRESS_MSG_DRAW:
            ASSERT(data);
            Draw(hdr, *(const CtlProgressDrawRecord *)data);
            return 0;
        case CTL_PROGRESS_MSG_REDRAW:
            // The pointer carries the change bits themselves and is not dereferenced.
            Redraw((uint32_t)(uintptr_t)data);
            return 0;
        default:
            // Only numbers from FRAME_MSG_EX up are offered to the bar. One it does not know falls
            // through to the base.
            if (hdr.msgId >= FRAME_MSG_EX && OnBarMsg(hdr, data))
                return 0;
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

float CBar::Height () const {
    return MeasureHeight(m_frameId);
}

//===========================================================================
// Action bar
//===========================================================================
void ActionBar::Register () {
    RegisterActionArt();
}

void ActionBar::Shutdown () {
    ShutdownActionArt();
}

void ActionBar::OnCreate (void *) {
    // Goes with SetOpacity, which works the opacity into the models' alphas.
    FrameSetCustomOpacity(m_frameId, true);
}

FrameRectF ActionBar::Insets () const {
    return ACTION_INSETS;
}

bool ActionBar::SetOpacity (float value) {
    opacity = value;
    // No redraw is needed: existing models get the new alpha now, and later ones get it at the end
    // of ActionDraw.
    ActionUpdateAlphas(this);
    return true;
}

void ActionBar::Tick (const FrameMsgHdr &, float dt) {
    ActionTick(this, dt);
}

void ActionBar::Draw (const FrameMsgHdr &, const CtlProgressDrawRecord & rec) {
    ActionDraw(this, rec);
}

void ActionBar::Redraw (uint32_t changeBits) {
    uint32_t layers = 0;
    // The outgoing fill is built from the same value as the current one, so the two layers are
    // rebuilt together.
    if (changeBits & (CHANGE_CURRENT | CHANGE_MAXIMUM))
        layers |= Bit(LAYER_FILL) | Bit(LAYER_FADE);
    if (changeBits & CHANGE_TEXT)
        layers |= Bit(LAYER_TEXT);
    if (layers)
        FrameInvalidateLayers(m_frameId, layers);
}

bool ActionBar::OnBarMsg (const FrameMsgHdr & hdr, void * data) {
    switch (hdr.msgId) {
        case UI_CTL_PROGRESS_MSG_SWEEP:
        case UI_CTL_PROGRESS_MSG_SWEEP_ALT:
            // A new sweep replaces a running one and starts from time 0. Its alpha of 0 keeps it
            // invisible until the first tick.
            sweepKind = hdr.msgId == UI_CTL_PROGRESS_MSG_SWEEP ? 0 : 1;
            sweepTime = 0;
            sweepAlpha = 0;
            FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
            FrameInvalidateLayers(m_frameId, Bit(LAYER_SWEEP));
            return true;
        case UI_CTL_PROGRESS_MSG_SKIN:
            ActionSetSkin(this, (uint32_t)(uintptr_t)data);
            return true;
        default:
            return false;
    }
}

//===========================================================================
// Colour bar
//===========================================================================
void ColorBar::Register () {
    RegisterColorArt();
}

void ColorBar::Shutdown () {
    ShutdownColorArt();
}

void ColorBar::OnCreate (void *) {
    // Subscribed once here and not at each colour change. Tick does nothing while both easing
    // times are 0.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
}

FrameRectF ColorBar::Insets () const {
    return { 2, 2, 2, 2 };
}

void ColorBar::Tick (const FrameMsgHdr &, float dt) {
    if (borderLeft > 0 || fillLeft > 0) {
        // The two easings may end at different times, so each is held at 0 while the other goes
        // on.
        borderLeft = std::max(0.0f, borderLeft - dt);
        fillLeft = std::max(0.0f, fillLeft - dt);
        ColorRecolor(this);
    }
}

void ColorBar::Draw (const FrameMsgHdr &, const CtlProgressDrawRecord & rec) {
    ColorDraw(this, rec);
}

void ColorBar::Redraw (uint32_t changeBits) {
    // The border and the arrows do not depend on the value, so their layers are left alone.
    if (changeBits & (CHANGE_CURRENT | CHANGE_MAXIMUM))
        FrameInvalidateLayers(m_frameId, Bit(LAYER_FILL) | Bit(LAYER_FADE));
}

bool ColorBar::OnBarMsg (const FrameMsgHdr & hdr, void * data) {
    switch (hdr.msgId) {
        case UI_CTL_PROGRESS_MSG_BORDER_COLOR:
            ASSERT(data && "borderColor");
            // Colours are read through the data pointer, whereas the arrows message carries its
            // number in the pointer itself.
            ColorStartEasing(&borderLeft, &borderFrom, &borderTo, *(const uint32_t *)data);
            ColorRecolor(this);
            return true;
        case UI_CTL_PROGRESS_MSG_FILL_COLOR:
            ASSERT(data && "fillColor");
            ColorStartEasing(&fillLeft, &fillFrom, &fillTo, *(const uint32_t *)data);
            ColorRecolor(this);
            return true;
        case UI_CTL_PROGRESS_MSG_ARROWS:
            SetAndInvalidate(m_frameId, &arrows, (int32_t)(intptr_t)data, LAYER_COLOR_ARROWS);
            return true;
        default:
            return false;
    }
}

//===========================================================================
// Thin bar
//===========================================================================
void ThinBar::OnCreate (void *) {
    FrameSetCustomOpacity(m_frameId, true);
    // Uses the size the frame has now; OnLayout repeats this with each new size.
    ThinLayout(this);
}

void ThinBar::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    const FrameSizeF size = { layout.width, layout.height };
    ThinLayout(this, &size);
}

FrameRectF ThinBar::Insets () const {
    return { 0, 0, 0, 0 };
}

float ThinBar::Height () const {
    // A fixed number of screen pixels, where the other bars go by their text height.
    return THIN_HEIGHT_PIXELS * FrameGetPixelScale();
}

bool ThinBar::SetOpacity (float value) {
    opacity = value;
    // The opacity is part of the quads' colours and no model handle is kept, so a change takes a
    // redraw.
    ThinRecolor(this);
    return true;
}

void ThinBar::Tick (const FrameMsgHdr &, float dt) {
    // The brightness can equal its target while the velocity is not yet 0, and the steps must then
    // go on.
    if (brightness != target || velocity != 0) {
        UiCtlProgressThinStep(&brightness, &velocity, target, easeTime, dt);
        ThinRecolor(this);
    }
}

void ThinBar::Draw (const FrameMsgHdr &, const CtlProgressDrawRecord & rec) {
    ThinDraw(this, rec);
}

void ThinBar::Redraw (uint32_t changeBits) {
    // The value sets the size of the foreground quad, so a new layout is needed and not only a
    // redraw.
    if (changeBits & (CHANGE_CURRENT | CHANGE_MAXIMUM))
        ThinLayout(this);
}

bool ThinBar::OnBarMsg (const FrameMsgHdr & hdr, void * data) {
    switch (hdr.msgId) {
        case UI_CTL_PROGRESS_MSG_FLASH:
            // Jumps to full brightness without a rise, also in the middle of an earlier flash; the
            // ticks then take it back toward target.
            brightness = 1;
            ThinRecolor(this);
            FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
            return true;
        case UI_CTL_PROGRESS_MSG_COLOR: {
            ASSERT(data);
            const uint32_t value = *(const uint32_t *)data;
            if (value != color) {
                color = value;
                ThinRecolor(this);
            }
            return true;
        }
        default:
            return false;
    }
}

//===========================================================================
// Stat bar
//===========================================================================
void StatBar::Register () {
    RegisterStatArt();
}

void StatBar::Shutdown () {
    ShutdownStatArt();
}

FrameRectF StatBar::Insets () const {
    return { 2, 2, 2, 2 };
}

// The wide art answers no insets.
bool StatBar::HasInsets (uint32_t styles) const {
    return !(styles & UI_CTL_PROGRESS_STYLE_WIDE_ART);
}

void StatBar::Tick (const FrameMsgHdr &, float dt) {
    // When the time runs out the redraw closes the outgoing fill and does not build it again;
    // until then only its alpha changes.
    if (fadeLeft > 0) {
        fadeLeft = std::max(0.0f, fadeLeft - dt);
        if (fadeLeft == 0)
            FrameInvalidateLayers(m_frameId, Bit(LAYER_FILL) | Bit(LAYER_FADE));
        else
            StatFadeAlpha(this);
    }
}

void StatBar::Draw (const FrameMsgHdr & hdr, const CtlProgressDrawRecord & rec) {
    StatDraw(hdr, this, rec);
}

void StatBar::Redraw (uint32_t changeBits) {
    uint32_t layers = 0;
    // The marker is measured against the maximum, so a new maximum rebuilds its layer too, while a
    // new value alone rebuilds only the fill.
    if (changeBits & CHANGE_MAXIMUM)
        layers |= Bit(LAYER_FILL) | Bit(LAYER_FADE);
    else if (changeBits & CHANGE_CURRENT)
        layers |= Bit(LAYER_FILL);
    if (changeBits & CHANGE_TEXT)
        layers |= Bit(LAYER_STAT_TEXT);
    if (layers)
        FrameInvalidateLayers(m_frameId, layers);
}

bool StatBar::OnBarMsg (const FrameMsgHdr & hdr, void * data) {
    switch (hdr.msgId) {
        case UI_CTL_PROGRESS_MSG_OVERLAY0:
            // Changes bit 0 and keeps bit 1: an overlay of 3 with null data becomes 2. Setting a
            // bit that is already set draws nothing again.
            SetAndInvalidate(m_frameId, &overlay, data ? overlay | 1u : overlay & ~1u, LAYER_STAT_OVERLAY);
            return true;
        case UI_CTL_PROGRESS_MSG_OVERLAY1:
            SetAndInvalidate(m_frameId, &overlay, data ? overlay | 2u : overlay & ~2u, LAYER_STAT_OVERLAY);
            return true;
        case UI_CTL_PROGRESS_MSG_MARKER:
            // The marker is the pointer's own value. One at or above the maximum takes the marker
            // away.
            SetAndInvalidate(m_frameId, &marker, (uint32_t)(uintptr_t)data, LAYER_FADE);
            return true;
        case UI_CTL_PROGRESS_MSG_ARROWS:
            // Invalidates the text layer because StatDraw adds the arrows there.
            SetAndInvalidate(m_frameId, &arrows, (int32_t)(intptr_t)data, LAYER_STAT_TEXT);
            return true;
        case UI_CTL_PROGRESS_MSG_STAT_SKIN: {
            const uint32_t value = (uint32_t)(uintptr_t)data;
            ASSERT(value <= UI_CTL_PROGRESS_STAT_SKINS && "skin <= UI_CTL_PROGRESS_STAT_SKINS");
            if (value != skin) {
                // Stored before the call, since StatChooseSource reads the skin from the bar.
                skin = value;
                StatChooseSource(hdr, this);
            }
            return true;
        }
        case UI_CTL_PROGRESS_MSG_TEAM_COLOR: {
            const uint32_t colorId = (uint32_t)(uintptr_t)data;
            ASSERT(colorId <= COLOR_IDS && "colorId <= COLOR_IDS");
            if (colorId != m_teamColorId) {
                m_teamColorId = colorId;
                StatChooseSource(hdr, this);
            }
            return true;
        }
        default:
            return false;
    }
}

} // namespace

uint32_t UiCtlProgressActionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ActionBar, BarPre<ActionBar>>(hdr, data, result);
}

uint32_t UiCtlProgressColorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ColorBar, BarPre<ColorBar>>(hdr, data, result);
}

uint32_t UiCtlProgressThinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ThinBar, BarPre<ThinBar>>(hdr, data, result);
}

uint32_t UiCtlProgressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<StatBar, BarPre<StatBar>>(hdr, data, result);
}
