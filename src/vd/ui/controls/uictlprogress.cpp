// The game's progress bars (see uictlprogress.h).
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
#include "vd/ui/controls/uictlinstance.h"

namespace {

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

//===========================================================================
// Class statics
//===========================================================================
struct CProgressStatics {
    static FillSource      sm_actionFillSources[UI_CTL_PROGRESS_ACTION_SKINS];
    static FillSource      sm_statFillSources[FILL_SOURCE_INDICES];
    static FillSource      sm_fillBaseFillSource;
    static FillSource      sm_fillMarkerFillSource;
    static HFrameImageList sm_rateArrowImageList;
    static unsigned        sm_referenceCount;
};
FillSource      CProgressStatics::sm_actionFillSources[UI_CTL_PROGRESS_ACTION_SKINS];
FillSource      CProgressStatics::sm_statFillSources[FILL_SOURCE_INDICES];
FillSource      CProgressStatics::sm_fillBaseFillSource;
FillSource      CProgressStatics::sm_fillMarkerFillSource;
HFrameImageList CProgressStatics::sm_rateArrowImageList;
unsigned        CProgressStatics::sm_referenceCount;
typedef CProgressStatics S;

void ArtPath (uint32_t fileId, wchar_t path[FILE_ID_MAX_PATH]) {
    FileIdToPath(fileId, path);
}

FillSource MakeSource (uint32_t width, uint32_t height, uint32_t edgeStart, uint32_t edgeEnd) {
    FillSource source = {};
    source.width = width;
    source.height = height;
    source.edgeStart = edgeStart;
    source.edgeEnd = edgeEnd;
    return source;
}

void CloseModel (HGrModel * model) {
    if (*model)
        HandleClose((HHandle)*model);
    *model = nullptr;
}

// A fill source over the whole of its texture: a one-layer material of its own, as the
// colour bar's. (Pages of a shared image list drew nothing on the device: the blits of a
// file still loading never reached them.)
void SetSource (FillSource * ptr, HGrTexture texture, Coord2u dims, uint32_t edgeStart, uint32_t edgeEnd) {
    ASSERT(!ptr->material && "!fillSource->material");
    *ptr = MakeSource(dims.x, dims.y, edgeStart, edgeEnd);
    const uint32_t op = ART_OP;
    const uint32_t texFlags = FILL_TEX_FLAGS;
    ptr->material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, SOLID_MATERIAL_FLAGS, 0);
    ASSERT(ptr->material && "ptr->material");
    ptr->texMin[0] = ptr->texMin[1] = 0;
    ptr->texMax[0] = ptr->texMax[1] = 1;
}

void SetFileSource (FillSource * ptr, uint32_t fileId, Coord2u dims, uint32_t edgeStart, uint32_t edgeEnd) {
    wchar_t path[FILE_ID_MAX_PATH];
    ArtPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, ACTION_TEXTURE_FLAGS);
    SetSource(ptr, texture, dims, edgeStart, edgeEnd);
    GrTextureDestroy(texture);
}

void CloseSources (unsigned count, FillSource sources[]) {
    for (unsigned i = 0; i < count; ++i) {
        GrMaterialDestroy(sources[i].material);
        sources[i].material = nullptr;
    }
}

void RegisterActionSources () {
    for (unsigned skin = 0; skin < UI_CTL_PROGRESS_ACTION_SKINS; ++skin)
        SetFileSource(&S::sm_actionFillSources[skin], ACTION_FILES[skin], ACTION_DIMS, ACTION_EDGE_START, ACTION_EDGE_END);
}

void RegisterStatSources () {
    for (unsigned index = 0; index < FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST; ++index)
        SetFileSource(&S::sm_statFillSources[index], STAT_FILES[index], STAT_DIMS, STAT_EDGE_START, STAT_EDGE_END);
    wchar_t teamPath[FILE_ID_MAX_PATH];
    ArtPath(STAT_TEAM_FILE, teamPath);
    HGrTexture team = GrTextureCreateFromFile(teamPath, STAT_TEAM_TEXTURE_FLAGS);
    for (uint32_t colorId = 0; colorId < COLOR_IDS; ++colorId) {
        // Colour id 0 has no shift of its own: it is tinted as the last team colour.
        float shift[5];
        ConstColorGetTeamColorShift(colorId ? colorId : COLOR_IDS - 1, shift);
        HGrTexture tinted = GrTextureDuplicate(team);
        GrTextureAdjustColor(tinted, shift[0], shift[1], shift[2], shift[3], shift[4]);
        SetSource(&S::sm_statFillSources[FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + colorId], tinted, STAT_DIMS,
            STAT_EDGE_START, STAT_EDGE_END);
        GrTextureDestroy(tinted);
    }
    GrTextureDestroy(team);
}

void RegisterColorSource (FillSource * source, uint32_t fileId) {
    SetFileSource(source, fileId, STAT_DIMS, COLOR_EDGE_START, COLOR_EDGE_END);
}

void TakeArrowList () {
    if (!S::sm_referenceCount) {
        ASSERT(!S::sm_rateArrowImageList && "!sm_rateArrowImageList");
        wchar_t path[FILE_ID_MAX_PATH];
        ArtPath(ARROW_FILE, path);
        S::sm_rateArrowImageList = FrameImageListCreate(ARROW_LIST_FORMAT, ART_OP, ARROW_LIST_ARG, ARROW_IMAGE_DIMS,
            ARROW_ART_DIMS, path, ARROW_IMAGES);
    }
    ++S::sm_referenceCount;
}

void ReleaseArrowList () {
    ASSERT(S::sm_referenceCount && "sm_referenceCount");
    if (--S::sm_referenceCount)
        return;
    FrameImageListDestroy(S::sm_rateArrowImageList);
    S::sm_rateArrowImageList = nullptr;
}

//===========================================================================
// Drawing helpers
//===========================================================================
// A fill model on the frame models' drawing layer, with an identity world transform.
HGrModel FinishFillModel (HGrModel model) {
    GrModelSetLayer(model, FILL_MODEL_LAYER);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

float Fraction (uint32_t current, uint32_t maximum) {
    return maximum ? (float)((double)current / (double)maximum) : 0.0f;
}

uint8_t Alpha (float value) {
    return (uint8_t)std::lround(std::min(255.0f, std::max(0.0f, value)));
}

// The rectangle the bar is built in, turned for a vertical bar.
FrameRectF BuildRect (const FrameRectF & rect, bool vertical) {
    FrameRectF turned = rect;
    if (vertical)
        CtlProgressRotateRect(&turned);
    return turned;
}

FrameRectF Grow (const FrameRectF & rect, float left, float bottom, float right, float top) {
    return { rect.x0 - left, rect.y0 - bottom, rect.x1 + right, rect.y1 + top };
}

// Adds a new model to a content layer; the caller keeps its handle.
void AddModel (FrameId frameId, HGrModel model, unsigned layer) {
    GrModelHandle * const models[1] = { model };
    FrameContentSetModels(frameId, 1, models, layer);
}

void Turn (bool vertical, HGrModel model) {
    if (vertical && model) {
        GrModelHandle * const models[1] = { model };
        CtlProgressRotateModels(1, models);
    }
}

void ArtRect (FrameId frameId, const FrameRectF & rect, uint32_t fileId, uint32_t op, unsigned layer, HGrModel * out) {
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
    return TEXT_MIN_LINES * FrameGetTextHeight(frameId) <= rect.y1 - rect.y0;
}

void AnswerInsets (void * result, const FrameRectF & insets) {
    ASSERT(result && "clientBorder");
    *(FrameRectF *)result = insets;
}

void AnswerMeasure (void * data, float height) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    *measure.answer = { measure.width, height };
}

float TickSeconds (const void * data) {
    return data ? ((const FrameMsgTick *)data)->smoothed : 0.0f;
}

// A bar's per-frame object. The four procedures share one handler (CBar::OnMsg); each
// bar answers the parts that differ.
class CBar : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

protected:
    virtual FrameRectF Insets () const = 0;
    virtual bool       HasInsets (uint32_t /*styles*/) const { return true; }
    virtual float      Height () const;
    // false: the bar leaves its opacity to its base.
    virtual bool       SetOpacity (float /*opacity*/) { return false; }
    virtual void       Tick (const FrameMsgHdr & /*hdr*/, float /*dt*/) {}
    virtual void       Draw (const FrameMsgHdr & hdr, const CtlProgressDrawRecord & rec) = 0;
    virtual void       Redraw (uint32_t changeBits) = 0;
    // The bar's own messages; false for one that is not.
    virtual bool       OnBarMsg (const FrameMsgHdr & hdr, void * data) = 0;
};

// The class-wide messages of bar T: its base, and its shared art registered and shut down.
template <class T>
bool BarPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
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

    TArray<HGrModel> kept[CONTENT_LAYERS];
    float            opacity = 1;
    float            fadeLeft = 0;
    uint32_t         previous = UI_CTL_PROGRESS_ACTION_SKINS;
    HGrModel         fadeModel = nullptr;
    uint32_t         current = UI_CTL_PROGRESS_ACTION_SKINS;
    float            sweepTime = 0;
    HGrModel         sweepModel = nullptr;
    float            sweepAlpha = 0;
    uint32_t         sweepKind = SWEEP_NONE;
    uint32_t         requested = UI_CTL_PROGRESS_ACTION_SKINS;

    ~ActionBar () {
        for (TArray<HGrModel> & list : kept)
            CloseList(&list);
        CloseModel(&fadeModel);
        CloseModel(&sweepModel);
    }
    static void CloseList (TArray<HGrModel> * list) {
        for (unsigned i = 0; i < list->Count(); ++i)
            HandleClose((HHandle)(*list)[i]);
        list->Clear();
    }
};

HGrModel BuildSourceFill (const FrameRectF & rect, const FillSource * sources, unsigned count, unsigned index,
                          uint32_t current, uint32_t maximum) {
    if (index >= count)
        return UiCtlProgressBuildPlainFill(rect, current, maximum);
    return UiCtlProgressBuildFill(rect, sources[index], current, maximum);
}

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

void ActionDraw (ActionBar * bar, const CtlProgressDrawRecord & rec) {
    const FrameId frameId = bar->m_frameId;
    const bool vertical = CtlProgressRectIsVertical(rec.client);
    const FrameRectF rect = BuildRect(rec.client, vertical);
    TArray<HGrModel> built(16);
    for (unsigned layer = 0; layer < CONTENT_LAYERS; ++layer) {
        if (rec.layers & Bit(layer))
            ActionBar::CloseList(&bar->kept[layer]);
    }
    if (rec.layers & Bit(LAYER_FILL)) {
        HGrModel model = BuildSourceFill(rect, S::sm_actionFillSources, UI_CTL_PROGRESS_ACTION_SKINS, bar->current,
            rec.current, rec.maximum);
        AddModel(frameId, model, LAYER_FILL);
        bar->kept[LAYER_FILL].Add(model);
        built.Add(model);
    }
    if (rec.layers & Bit(LAYER_FADE)) {
        CloseModel(&bar->fadeModel);
        if (bar->fadeLeft > 0 && bar->previous < UI_CTL_PROGRESS_ACTION_SKINS) {
            bar->fadeModel = UiCtlProgressBuildFill(rect, S::sm_actionFillSources[bar->previous], rec.current,
                rec.maximum);
            AddModel(frameId, bar->fadeModel, LAYER_FADE);
            built.Add(bar->fadeModel);
        }
    }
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
        if (bar->sweepKind != SWEEP_NONE) {
            ArtRect(frameId, Grow(rect, 3, 3, 4, 2), SWEEP_FILES[bar->sweepKind], SWEEP_OP, LAYER_SWEEP,
                &bar->sweepModel);
            if (bar->sweepModel)
                built.Add(bar->sweepModel);
        }
    }
    if (vertical && built.Count())
        CtlProgressRotateModels(built.Count(), built.Ptr());
    ActionUpdateAlphas(bar);
}

void ActionTick (ActionBar * bar, float dt) {
    bool running = false;
    if (bar->fadeLeft > 0) {
        bar->fadeLeft = std::max(0.0f, bar->fadeLeft - dt);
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
                bar->sweepAlpha = UiCtlProgressEase(SWEEP_RISE - t, SWEEP_RISE);
                running = true;
            }
            else if (t < SWEEP_RISE + SWEEP_FALL) {
                bar->sweepAlpha = UiCtlProgressEase(t - SWEEP_RISE, SWEEP_FALL);
                running = true;
            }
            else {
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
    if (skin == bar->requested)
        return;
    bar->requested = skin;
    bar->previous = bar->current;
    bar->current = skin;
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

    int32_t  arrows = 0;
    HGrModel borderModel = nullptr;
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

void ColorRecolor (ColorBar * bar) {
    if (bar->borderModel)
        GrModelSetColor(bar->borderModel, UiCtlProgressBlendColor(bar->borderLeft, bar->borderFrom, bar->borderTo));
    if (bar->fillModel)
        GrModelSetColor(bar->fillModel, UiCtlProgressBlendColor(bar->fillLeft, bar->fillFrom, bar->fillTo));
}

void ColorDraw (ColorBar * bar, const CtlProgressDrawRecord & rec) {
    const FrameId frameId = bar->m_frameId;
    const bool vertical = CtlProgressRectIsVertical(rec.client);
    const FrameRectF rect = BuildRect(rec.client, vertical);
    TArray<HGrModel> built(8);
    if (rec.layers & Bit(LAYER_FILL)) {
        CloseModel(&bar->fillModel);
        bar->fillModel = UiCtlProgressBuildFill(rect, S::sm_fillBaseFillSource, rec.current, rec.maximum);
        AddModel(frameId, bar->fillModel, LAYER_FILL);
        built.Add(bar->fillModel);
    }
    if (rec.layers & Bit(LAYER_FADE)) {
        HGrModel marker = UiCtlProgressBuildFill(rect, S::sm_fillMarkerFillSource, rec.current, rec.maximum);
        AddModel(frameId, marker, LAYER_FADE);
        Turn(vertical, marker);
        HandleClose((HHandle)marker);
    }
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
    if (vertical && built.Count())
        CtlProgressRotateModels(built.Count(), built.Ptr());
    // The arrows were handed to the layer: only the two kept models stay ours.
    for (unsigned i = 0; i < built.Count(); ++i) {
        if (built[i] != bar->fillModel && built[i] != bar->borderModel)
            HandleClose((HHandle)built[i]);
    }
    ColorRecolor(bar);
}

void ColorStartEasing (float * left, uint32_t * from, uint32_t * to, uint32_t color) {
    *from = UiCtlProgressBlendColor(*left, *from, *to);
    *to = color;
    *left = COLOR_EASE_SECONDS;
}

//===========================================================================
// Thin bar
//===========================================================================
struct ThinBar : public CBar {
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
    float      brightness = 0;
    float      target = 0;
    float      velocity = 0;
    float      opacity = 1;
    bool       laidOut = false;
    FrameRectF background = {};
    FrameRectF foreground = {};
    uint32_t   color = 0xFFFFFFFF;
};

// Background black and the fill lightened toward white by the brightness, both at the
// square of the opacity.
void ThinColors (const ThinBar * bar, uint32_t * background, uint32_t * foreground) {
    const uint32_t alpha = Alpha(bar->opacity * bar->opacity * 255);
    *background = alpha << 24;
    *foreground = alpha << 24;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const float c = (float)((bar->color >> shift) & 0xFF);
        *foreground |= (uint32_t)Alpha(c + bar->brightness * (255 - c)) << shift;
    }
}

// The two solid quads are drawn again with their colours.
void ThinRecolor (ThinBar * bar) {
    FrameInvalidateLayers(bar->m_frameId, Bit(LAYER_THIN_BACK) | Bit(LAYER_THIN_FORE));
}

// size: the frame's new size (its layout message's), else the size it has.
void ThinLayout (ThinBar * bar, const FrameSizeF * newSize = nullptr) {
    FrameSizeF size;
    if (newSize)
        size = *newSize;
    else
        FrameGetSize(bar->m_frameId, &size);
    bar->laidOut = UiCtlProgressThinLayout(size.w, size.h, FrameGetPixelScale(), Current(bar->m_frameId),
        Maximum(bar->m_frameId), &bar->background, &bar->foreground);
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

    float    fadeLeft = 0;
    unsigned previous = FILL_SOURCE_INDEX_NONE;
    HGrModel fadeModel = nullptr;
    unsigned current = FILL_SOURCE_INDEX_NONE;
    uint32_t marker = 0xFFFFFFFF;
    int32_t  arrows = 0;
    uint32_t skin = UI_CTL_PROGRESS_STAT_SKINS;
    uint32_t m_teamColorId = COLOR_IDS;
    float    textWidth = 0;
    uint32_t overlay = 0;

    ~StatBar () { CloseModel(&fadeModel); }
};

void StatFadeAlpha (StatBar * bar) {
    if (bar->fadeModel)
        GrModelSetAlpha(bar->fadeModel, Alpha((1 - UiCtlProgressEase(bar->fadeLeft, STAT_FADE_SECONDS)) * 255));
}

void StatChooseSource (const FrameMsgHdr & hdr, StatBar * bar) {
    const unsigned next = UiCtlProgressStatFillSource(bar->skin, bar->m_teamColorId);
    bar->previous = bar->current;
    bar->current = next;
    if (bar->previous != FILL_SOURCE_INDEX_NONE && next != FILL_SOURCE_INDEX_NONE
        && !(hdr.styles & UI_CTL_PROGRESS_STYLE_FAINT)) {
        bar->fadeLeft = STAT_FADE_SECONDS;
        FrameSubscribeMsg(hdr.frameId, FRAME_MSG_TICK);
    }
    else
        bar->fadeLeft = 0;
    FrameInvalidateLayers(hdr.frameId, Bit(LAYER_FILL) | Bit(LAYER_FADE));
}

void StatDraw (const FrameMsgHdr & hdr, StatBar * bar, const CtlProgressDrawRecord & rec) {
    const FrameId frameId = bar->m_frameId;
    const bool vertical = CtlProgressRectIsVertical(rec.client);
    const FrameRectF rect = BuildRect(rec.client, vertical);
    TArray<HGrModel> turned(8);         // ours to close after the turn
    TArray<HGrModel> text(8);
    if (rec.layers & Bit(LAYER_FILL)) {
        HGrModel model = BuildSourceFill(rect, S::sm_statFillSources, FILL_SOURCE_INDICES, bar->current, rec.current,
            rec.maximum);
        AddModel(frameId, model, LAYER_FILL);
        turned.Add(model);
    }
    if (rec.layers & Bit(LAYER_FADE)) {
        CloseModel(&bar->fadeModel);
        if (bar->marker < rec.maximum) {
            HGrModel model = UiCtlProgressBuildFill(rect, S::sm_statFillSources[FILL_SOURCE_INDEX_MARKER],
                bar->marker, rec.maximum);
            AddModel(frameId, model, LAYER_FADE);
            turned.Add(model);
        }
        else if (bar->fadeLeft > 0 && bar->previous != FILL_SOURCE_INDEX_NONE) {
            bar->fadeModel = UiCtlProgressBuildFill(rect, S::sm_statFillSources[bar->previous], rec.current,
                rec.maximum);
            AddModel(frameId, bar->fadeModel, LAYER_FADE);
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
            if (bounds.x1 > bounds.x0)
                bar->textWidth = std::max(bar->textWidth, bounds.x1 - bounds.x0);
        }
        if (bar->arrows)
            UiCtlProgressDrawArrows(frameId, LAYER_STAT_TEXT, rect, bar->arrows, FrameGetTextHeight(frameId),
                shown ? bar->textWidth : 0, &turned);
    }
    if (rec.layers & Bit(LAYER_STAT_OVERLAY)) {
        const uint32_t file = STAT_OVERLAY_FILES[bar->overlay & 3];
        if (file) {
            HGrModel model = nullptr;
            ArtScaled(frameId, Grow(rect, 2, 2, 2, 2), file, STAT_DIMS, LAYER_STAT_OVERLAY, &model);
            if (model)
                turned.Add(model);
        }
    }
    if (vertical && turned.Count())
        CtlProgressRotateModels(turned.Count(), turned.Ptr());
    if (hdr.styles & UI_CTL_PROGRESS_STYLE_FAINT) {
        for (unsigned i = 0; i < turned.Count(); ++i)
            GrModelSetAlpha(turned[i], STAT_FAINT_ALPHA);
        for (unsigned i = 0; i < text.Count(); ++i)
            GrModelSetAlpha(text[i], STAT_FAINT_ALPHA);
        if (bar->fadeModel)
            GrModelSetAlpha(bar->fadeModel, STAT_FAINT_ALPHA);
    }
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
    FrameInvalidateLayers(frameId, Bit(layer));
}

} // namespace

//===========================================================================
// Shared fill construction
//===========================================================================
float UiCtlProgressEase (float t, float d) {
    if (d <= 0)
        return 1;
    const float c = 1 - t / d;
    return std::min(1.0f, std::max(0.0f, 3 * c * c - 2 * c * c * c));
}

uint32_t UiCtlProgressBlendColor (float t, uint32_t from, uint32_t to) {
    if (t == 0)
        return to;
    if (t == COLOR_EASE_SECONDS)
        return from;
    const float k = UiCtlProgressEase(t, COLOR_EASE_SECONDS);
    uint32_t color = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const float a = (float)((from >> shift) & 0xFF);
        const float b = (float)((to >> shift) & 0xFF);
        color |= ((uint32_t)std::floor(a + k * (b - a)) & 0xFF) << shift;
    }
    return color;
}

void UiCtlProgressBuildFillGeometry (const FrameRectF & rect, const FillSource & source, uint32_t current,
                                     uint32_t maximum, UiCtlProgressFillGeometry * out) {
    ASSERT(out && source.width);
    const float f = Fraction(current, maximum);
    const float W = (float)source.width;
    const int32_t gap = (int32_t)source.edgeEnd - (int32_t)source.edgeStart;
    const float g = (float)gap;
    const float e = std::round(rect.x0 + (rect.x1 - rect.x0 - g) * f);
    const float a = gap < 0 ? e + g : e;
    const float b = gap < 0 ? e : e + g;
    const float L = a - (float)source.edgeStart;
    const float R = b + (W - (float)source.edgeEnd);
    const float left = std::max(rect.x0, L);
    const float right = std::min(rect.x1, R);
    const float uMin = source.texMin[0], vMin = source.texMin[1];
    const float uMax = source.texMax[0], vMax = source.texMax[1];
    const float uLeft = uMin + (uMax - uMin) * (left - L) / W;
    const float uRight = uMax - (uMax - uMin) * (R - right) / W;

    const UiCtlProgressVertex all[UI_CTL_PROGRESS_FILL_VERTICES] = {
        { rect.x0, rect.y1, 0, uMin, vMin },   { rect.x0, rect.y0, 0, uMin, vMax },
        { left, rect.y1, 0, uLeft, vMin },     { left, rect.y0, 0, uLeft, vMax },
        { right, rect.y1, 0, uRight, vMin },   { right, rect.y0, 0, uRight, vMax },
        { rect.x1, rect.y1, 0, uMax, vMin },   { rect.x1, rect.y0, 0, uMax, vMax },
    };
    // Pairs of vertices kept: the stretched first column only when the image starts
    // right of x0, the stretched last column only when it ends left of x1.
    const bool first = L > rect.x0;
    const bool last = R < rect.x1;
    unsigned pairs[4];
    unsigned pairCount = 0;
    if (first)
        pairs[pairCount++] = 0;
    pairs[pairCount++] = 1;
    pairs[pairCount++] = 2;
    if (last)
        pairs[pairCount++] = 3;
    out->vertexCount = 0;
    out->indexCount = 0;
    for (unsigned p = 0; p < pairCount; ++p) {
        out->vertices[out->vertexCount++] = all[pairs[p] * 2];
        out->vertices[out->vertexCount++] = all[pairs[p] * 2 + 1];
    }
    for (unsigned q = 0; q + 1 < pairCount; ++q) {
        const uint16_t base = (uint16_t)(q * 2);
        const uint16_t quad[6] = { base, (uint16_t)(base + 2), (uint16_t)(base + 1), (uint16_t)(base + 2),
                                   (uint16_t)(base + 3), (uint16_t)(base + 1) };
        for (uint16_t index : quad)
            out->indices[out->indexCount++] = index;
    }
}

HGrModel UiCtlProgressBuildFill (const FrameRectF & rect, const FillSource & source, uint32_t current,
                                 uint32_t maximum) {
    UiCtlProgressFillGeometry geometry;
    UiCtlProgressBuildFillGeometry(rect, source, current, maximum, &geometry);
    HGrGeoset geoset = GrGeosetCreate(geometry.vertexCount, FILL_FVF, geometry.vertices, geometry.indexCount,
        geometry.indices, 0);
    ASSERT(geoset);
    HGrMaterial material = source.material;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    HandleClose((HHandle)geoset);
    return FinishFillModel(model);
}

HGrModel UiCtlProgressBuildPlainFill (const FrameRectF & rect, uint32_t current, uint32_t maximum) {
    const float x = rect.x0 + (rect.x1 - rect.x0) * Fraction(current, maximum);
    HGrGeoset geosets[2] = {
        GrBuildRect(rect.x0, rect.y0, x, rect.y1, 0, GR_BUILD_LAYOUT_UNIT),
        GrBuildRect(x, rect.y0, rect.x1, rect.y1, 0, GR_BUILD_LAYOUT_UNIT),
    };
    HGrMaterial materials[2] = {
        GrBuildSolidMaterialEx(PLAIN_FILLED, SOLID_MATERIAL_FLAGS, 0),
        GrBuildSolidMaterialEx(PLAIN_EMPTY, SOLID_MATERIAL_FLAGS, 0),
    };
    ASSERT(geosets[0] && geosets[1] && materials[0] && materials[1]);
    HGrModel model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    ASSERT(model);
    for (unsigned i = 0; i < 2; ++i) {
        HandleClose((HHandle)geosets[i]);
        GrMaterialDestroy(materials[i]);
    }
    return FinishFillModel(model);
}

unsigned UiCtlProgressArrowRects (const FrameRectF & boundingRect, int32_t arrows, float arrowHeight, float textWidth,
                                  float ratio, unsigned maxRects, FrameRectF rects[]) {
    ASSERT(boundingRect.x1 >= boundingRect.x0 && boundingRect.y1 >= boundingRect.y0
        && "MathRectIsValid(boundingRect)");
    ASSERT(0 != arrows && "0 != arrows");
    ASSERT(arrowHeight > 0.0f && "arrowHeight > 0.0f");
    ASSERT(textWidth >= 0.0f && "textWidth >= 0.0f");
    const unsigned n = (unsigned)(arrows < 0 ? -(int64_t)arrows : arrows);
    const float h = arrowHeight * ratio;
    const float cx = (boundingRect.x0 + boundingRect.x1) / 2;
    const float cy = (boundingRect.y0 + boundingRect.y1) / 2;
    const float s = textWidth > 0 ? (textWidth + 2 * h) / 2 : 3 * h / 2;
    const float y0 = cy - arrowHeight / 2;
    const float y1 = y0 + arrowHeight;
    unsigned count = 0;
    for (unsigned i = 0; i < n && count < maxRects; ++i) {
        FrameRectF rect;
        if (arrows < 0) {
            const float right = std::max(boundingRect.x0 + h * (float)(n + 1), cx - s) - h * (float)i;
            rect = { right - h, y0, right, y1 };
        }
        else {
            const float left = std::min(boundingRect.x1 - h * (float)(n + 1), cx + s) + h * (float)i;
            rect = { left, y0, left + h, y1 };
        }
        if (rect.x0 < boundingRect.x0 || rect.x1 > boundingRect.x1)
            break;
        rects[count++] = rect;
    }
    return count;
}

void UiCtlProgressDrawArrows (FrameId frameId, unsigned contentLayer, const FrameRectF & boundingRect, int32_t arrows,
                              float arrowHeight, float textWidth, TArray<HGrModel> * models) {
    ASSERT(frameId && "frameId");
    ASSERT(contentLayer < CONTENT_LAYERS && "contentLayer < FRAME_CONTENT_LAYERS");
    ASSERT(S::sm_rateArrowImageList);
    const FrameSizeF dims = FrameImageListGetDims(S::sm_rateArrowImageList);
    // The count is the caller's (a server's rate): no more rectangles than fit the bar.
    const unsigned n = (unsigned)(arrows < 0 ? -(int64_t)arrows : arrows);
    const double h = arrowHeight > 0 ? (double)arrowHeight * dims.w / dims.h : 0;
    const double fit = h > 0 ? (boundingRect.x1 - boundingRect.x0) / h + 1 : 1;
    TArray<FrameRectF> rects(16);
    rects.SetCount(std::max(1u, (unsigned)std::min((double)n, std::max(1.0, fit))));
    const unsigned count = UiCtlProgressArrowRects(boundingRect, arrows, arrowHeight, textWidth, dims.w / dims.h,
        rects.Count(), rects.Ptr());
    const uint32_t image = arrows < 0 ? ARROW_LEFT : ARROW_RIGHT;
    for (unsigned i = 0; i < count; ++i) {
        HGrModel model = nullptr;
        FrameContentAddImage(frameId, S::sm_rateArrowImageList, image, rects[i], contentLayer,
            models ? &model : nullptr);
        if (models && model)
            models->Add(model);
    }
}

void UiCtlProgressThinStep (float * brightness, float * velocity, float target, float easeTime, float dt) {
    ASSERT(brightness && velocity && easeTime > 0);
    const float omega = 2 / easeTime;
    const float x = omega * dt;
    const float k = 1 / (1 + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float d = *brightness - target;
    const float m = (*velocity + omega * d) * dt;
    *brightness = target + (d + m) * k;
    *velocity = (*velocity - omega * m) * k;
}

bool UiCtlProgressThinLayout (float w, float h, float p, uint32_t current, uint32_t maximum,
                              FrameRectF * background, FrameRectF * foreground) {
    ASSERT(background && foreground && p > 0);
    if (w == 0 || h == 0)
        return false;
    const float W = std::round(w / p) * p;
    const float H = std::round(h / p) * p;
    const float n = std::max(THIN_MIN_FILL, std::round((W - 2 * p) / p * Fraction(current, maximum)));
    *background = { 0, 0, W, H };
    *foreground = { p, p, p + n * p, H - p };
    return true;
}

unsigned UiCtlProgressStatFillSource (uint32_t skin, uint32_t colorId) {
    ASSERT(skin <= UI_CTL_PROGRESS_STAT_SKINS && colorId <= COLOR_IDS);
    if (colorId == COLOR_IDS) {
        // Source 7 is the marker: skin 7 takes source 8, skin 8 source 9.
        static const unsigned s_bySkin[UI_CTL_PROGRESS_STAT_SKINS + 1] = { 0, 1, 2, 3, 4, 5, 6, 8, 9,
                                                                           FILL_SOURCE_INDEX_NONE };
        return s_bySkin[skin];
    }
    if (skin != 5)
        return FILL_SOURCE_INDEX_NONE;
    ASSERT(colorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)
        && "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)");
    return FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + colorId;
}

const FillSource & UiCtlProgressGetActionSource (unsigned skin) {
    ASSERT(skin < UI_CTL_PROGRESS_ACTION_SKINS);
    return S::sm_actionFillSources[skin];
}

const FillSource & UiCtlProgressGetStatSource (unsigned index) {
    ASSERT(index < FILL_SOURCE_INDICES);
    return S::sm_statFillSources[index];
}

const FillSource & UiCtlProgressGetColorSource (unsigned which) {
    ASSERT(which < 2);
    return which ? S::sm_fillMarkerFillSource : S::sm_fillBaseFillSource;
}

HFrameImageList UiCtlProgressGetArrowList () {
    return S::sm_rateArrowImageList;
}

unsigned UiCtlProgressGetArrowListRefs () {
    return S::sm_referenceCount;
}

//===========================================================================
// Procedures
//===========================================================================
namespace {

// The one handler of the four bars.
uint32_t CBar::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_INSETS:
            if (HasInsets(hdr.styles))
                AnswerInsets(result, Insets());
            return 0;
        case FRAME_MSG_OPACITY:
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
            Redraw((uint32_t)(uintptr_t)data);
            return 0;
        default:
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
    RegisterActionSources();
}

void ActionBar::Shutdown () {
    CloseSources(UI_CTL_PROGRESS_ACTION_SKINS, S::sm_actionFillSources);
}

void ActionBar::OnCreate (void *) {
    FrameSetCustomOpacity(m_frameId, true);
}

FrameRectF ActionBar::Insets () const {
    return ACTION_INSETS;
}

bool ActionBar::SetOpacity (float value) {
    opacity = value;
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
    ASSERT(!S::sm_fillBaseFillSource.material && "!sm_fillBaseFillSource.material");
    ASSERT(!S::sm_fillMarkerFillSource.material && "!sm_fillMarkerFillSource.material");
    RegisterColorSource(&S::sm_fillBaseFillSource, COLOR_FILL_FILE);
    RegisterColorSource(&S::sm_fillMarkerFillSource, COLOR_MARKER_FILE);
    TakeArrowList();
}

void ColorBar::Shutdown () {
    CloseSources(1, &S::sm_fillBaseFillSource);
    CloseSources(1, &S::sm_fillMarkerFillSource);
    ReleaseArrowList();
}

void ColorBar::OnCreate (void *) {
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
}

FrameRectF ColorBar::Insets () const {
    return { 2, 2, 2, 2 };
}

void ColorBar::Tick (const FrameMsgHdr &, float dt) {
    if (borderLeft > 0 || fillLeft > 0) {
        borderLeft = std::max(0.0f, borderLeft - dt);
        fillLeft = std::max(0.0f, fillLeft - dt);
        ColorRecolor(this);
    }
}

void ColorBar::Draw (const FrameMsgHdr &, const CtlProgressDrawRecord & rec) {
    ColorDraw(this, rec);
}

void ColorBar::Redraw (uint32_t changeBits) {
    if (changeBits & (CHANGE_CURRENT | CHANGE_MAXIMUM))
        FrameInvalidateLayers(m_frameId, Bit(LAYER_FILL) | Bit(LAYER_FADE));
}

bool ColorBar::OnBarMsg (const FrameMsgHdr & hdr, void * data) {
    switch (hdr.msgId) {
        case UI_CTL_PROGRESS_MSG_BORDER_COLOR:
            ASSERT(data && "borderColor");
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
    return THIN_HEIGHT_PIXELS * FrameGetPixelScale();
}

bool ThinBar::SetOpacity (float value) {
    opacity = value;
    ThinRecolor(this);
    return true;
}

void ThinBar::Tick (const FrameMsgHdr &, float dt) {
    if (brightness != target || velocity != 0) {
        UiCtlProgressThinStep(&brightness, &velocity, target, easeTime, dt);
        ThinRecolor(this);
    }
}

void ThinBar::Draw (const FrameMsgHdr &, const CtlProgressDrawRecord & rec) {
    ThinDraw(this, rec);
}

void ThinBar::Redraw (uint32_t changeBits) {
    if (changeBits & (CHANGE_CURRENT | CHANGE_MAXIMUM))
        ThinLayout(this);
}

bool ThinBar::OnBarMsg (const FrameMsgHdr & hdr, void * data) {
    switch (hdr.msgId) {
        case UI_CTL_PROGRESS_MSG_FLASH:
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
    RegisterStatSources();
    TakeArrowList();
}

void StatBar::Shutdown () {
    CloseSources(FILL_SOURCE_INDICES, S::sm_statFillSources);
    ReleaseArrowList();
}

FrameRectF StatBar::Insets () const {
    return { 2, 2, 2, 2 };
}

// The wide art answers no insets.
bool StatBar::HasInsets (uint32_t styles) const {
    return !(styles & UI_CTL_PROGRESS_STYLE_WIDE_ART);
}

void StatBar::Tick (const FrameMsgHdr &, float dt) {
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
            SetAndInvalidate(m_frameId, &overlay, data ? overlay | 1u : overlay & ~1u, LAYER_STAT_OVERLAY);
            return true;
        case UI_CTL_PROGRESS_MSG_OVERLAY1:
            SetAndInvalidate(m_frameId, &overlay, data ? overlay | 2u : overlay & ~2u, LAYER_STAT_OVERLAY);
            return true;
        case UI_CTL_PROGRESS_MSG_MARKER:
            SetAndInvalidate(m_frameId, &marker, (uint32_t)(uintptr_t)data, LAYER_FADE);
            return true;
        case UI_CTL_PROGRESS_MSG_ARROWS:
            SetAndInvalidate(m_frameId, &arrows, (int32_t)(intptr_t)data, LAYER_STAT_TEXT);
            return true;
        case UI_CTL_PROGRESS_MSG_STAT_SKIN: {
            const uint32_t value = (uint32_t)(uintptr_t)data;
            ASSERT(value <= UI_CTL_PROGRESS_STAT_SKINS && "skin <= UI_CTL_PROGRESS_STAT_SKINS");
            if (value != skin) {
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
