// The skill image's overlays (see gmctlskimageeffect.h).
#include "vd/ui/game/controls/gmctlskimageeffect.h"
#include <cmath>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/game/gmclock.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/uiart.h"

namespace {

// The overlays' art: {file id, image size, picture size, images} in DXT5 pages drawn with
// operation 7, argument 410. 265565 to 265569 are the floating numbers' fonts (agenttext),
// not overlays.
constexpr UiArtImages ART_MARKER       = { 265561, GR_FORMAT_DXT5, 7, 410, { 32, 32 }, { 64, 64 }, 4 };     // marker and active badges
// Sixteen 64 x 64 images fill the 256 x 256 picture, four to a row; CStrip's frame number picks
// the image, so GM_SK_STRIP_FRAMES must not exceed the count here or in ART_PENDING.
constexpr UiArtImages ART_CHARGE       = { 265557, GR_FORMAT_DXT5, 7, 410, { 64, 64 }, { 256, 256 }, 16 };
constexpr UiArtImages ART_UNAVAILABLE  = { 265562, GR_FORMAT_DXT5, 7, 410, { 56, 56 }, { 64, 64 }, 1 };
constexpr UiArtImages ART_DIM          = { 265563, GR_FORMAT_DXT5, 7, 410, { 56, 56 }, { 64, 64 }, 1 };
// A 128 x 128 picture has room for five 24-pixel cells a row, 25 in all, of which 22 are used.
// GmCtlItemKeyCell must return an index below that count, or a negative one for no picture.
constexpr UiArtImages ART_HOTKEY       = { 265564, GR_FORMAT_DXT5, 7, 410, { 24, 24 }, { 128, 128 }, 22 };
constexpr UiArtImages ART_DOWNLOAD     = { 265578, GR_FORMAT_DXT5, 7, 410, { 56, 56 }, { 64, 64 }, 1 };
constexpr UiArtImages ART_HOVER        = { 265579, GR_FORMAT_DXT5, 7, 410, { 64, 64 }, { 64, 64 }, 1 };
constexpr UiArtImages ART_PENDING      = { 265558, GR_FORMAT_DXT5, 7, 410, { 64, 64 }, { 256, 256 }, 16 };
constexpr UiArtImages ART_IDLE         = { 265580, GR_FORMAT_DXT5, 7, 410, { 64, 64 }, { 64, 64 }, 1 };
constexpr UiArtImages ART_DROP         = { 265581, GR_FORMAT_DXT5, 7, 410, { 56, 56 }, { 64, 64 }, 1 };
constexpr UiArtImages ART_PROVIDED     = { 265582, GR_FORMAT_DXT5, 7, 410, { 32, 32 }, { 128, 64 }, 6 };
constexpr UiArtImages ART_REQUIRED     = { 265570, GR_FORMAT_DXT5, 7, 410, { 32, 32 }, { 128, 64 }, 6 };
constexpr UiArtImages ART_WEAPON       = { 265571, GR_FORMAT_DXT5, 7, 410, { 21, 64 }, { 128, 128 }, 9 };
constexpr UiArtImages ART_FAILED       = { 265572, GR_FORMAT_DXT5, 7, 410, { 56, 56 }, { 64, 64 }, 1 };

// Bits of FrameRenderMsg::layers: bit n asks for content layer n to be rebuilt. Images added to
// layer 0 go under 0x1, and those added to layer 5 go under 0x20. Adding to a layer whose bit is
// not set would put content into a layer that is not being rebuilt.
const uint32_t PAINT_IMAGE_LAYER = 0x1;
const uint32_t PAINT_MODEL_LAYER = 0x20;

//===========================================================================
// One image over the content: the plain overlays
//===========================================================================
template <const UiArtImages & ART, unsigned IMAGE>
class TImageOverlay : public UiCtlInstance {
public:
    // The image list is a static member shared by the instances of one instantiation, so it
    // follows the class messages and not the life of a single frame.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        sm_imageList.OnClassMsg(hdr);
        return FrameDefProc(hdr, data, result);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        if (paint.layers & PAINT_IMAGE_LAYER)
            FrameContentAddImage(m_frameId, sm_imageList, IMAGE, paint.client, 0, nullptr);
    }
    static UiArtClassImageList sm_imageList;
};
template <const UiArtImages & ART, unsigned IMAGE>
UiArtClassImageList TImageOverlay<ART, IMAGE>::sm_imageList(ART);

// The marker and the active badge cut the same picture into lists of their own.
using CMarker      = TImageOverlay<ART_MARKER, 3>;
using CActive      = TImageOverlay<ART_MARKER, 1>;
using CDim         = TImageOverlay<ART_DIM, 0>;
using CHover       = TImageOverlay<ART_HOVER, 0>;
using CIdle        = TImageOverlay<ART_IDLE, 0>;
using CDropHighlight = TImageOverlay<ART_DROP, 0>;

// The unavailable shade: its picture tinted half transparent.
const uint32_t UNAVAILABLE_TINT = 0x80FFFFFF;
// Derives from the plain overlay for its image list and class handling, and replaces only the
// paint, because the tint needs the model that the base paint does not ask for.
class CUnavailable : public TImageOverlay<ART_UNAVAILABLE, 0> {
public:
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        if (!(paint.layers & PAINT_IMAGE_LAYER))
            return;
        // Stays null when no model is handed back, and the tint is then skipped.
        HGrModel model = nullptr;
        FrameContentAddImage(m_frameId, sm_imageList, 0, paint.client, 0, &model);
        if (model) {
            GrModelSetColor(model, UNAVAILABLE_TINT);
            HandleClose((HHandle)model);    // the layer keeps its own
        }
    }
};

//===========================================================================
// Animated strips: charge and pending
//===========================================================================
class CStrip : public UiCtlInstance {
protected:
    // Starts at a random image and part way through a step, so strips created together do not run
    // in unison. The mask can reach every frame only while GM_SK_STRIP_FRAMES is a power of two. A
    // derived class that overrides this must call it, or its strip gets no ticks and stands still.
    void OnCreate (void *) override {
        m_frame = RandGet() & (GM_SK_STRIP_FRAMES - 1);
        m_phase = RandFloatRange(0, GM_SK_STRIP_STEP);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    // Advances the strip; true when the frame changed.
    bool Step (float elapsed) {
        // One call moves the strip by one frame at most. Time beyond the step is dropped when the
        // phase returns to 0, so after a long tick the strip carries on from the next image
        // instead of skipping ahead.
        m_phase += elapsed;
        if (m_phase < GM_SK_STRIP_STEP)
            return false;
        m_frame = (m_frame + 1) % GM_SK_STRIP_FRAMES;
        m_phase = 0;
        // The image is chosen in the derived class's OnPaint, so the new frame shows only once
        // layer 0 is rebuilt.
        FrameInvalidateLayers(m_frameId, PAINT_IMAGE_LAYER);
        return true;
    }
    uint32_t m_frame = 0;
    float    m_phase = 0;
};

class CPending : public CStrip {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        sm_imageList.OnClassMsg(hdr);
        return FrameDefProc(hdr, data, result);
    }
    // The result of Step is not needed here, since Step has already invalidated the layer.
    void OnFrameTick (void * data) override {
        Step(((const FrameMsgTick *)data)->smoothed);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        if (paint.layers & PAINT_IMAGE_LAYER)
            FrameContentAddImage(m_frameId, sm_imageList, m_frame, paint.client, 0, nullptr);
    }
    static UiArtClassImageList sm_imageList;
};
UiArtClassImageList CPending::sm_imageList(ART_PENDING);

// A strip whose picture is drawn in two bands split at the fill level. Two clocks run on each
// tick: the strip's own frame step and the flash, whose flag replaces the fill with 0 while it is
// set.
class CCharge : public CStrip {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        sm_imageList.OnClassMsg(hdr);
        return FrameDefProc(hdr, data, result);
    }
    void OnCreate (void * data) override {
        CStrip::OnCreate(data);
        // With this state GmSkChargeFlashTick returns false on every tick and the flag stays
        // false, so the bands follow m_fill until GM_SK_CHARGE_MSG_FLASH starts a countdown.
        m_flash = { std::numeric_limits<float>::infinity(), 0, false };
    }
    void OnFrameTick (void * data) override {
        const float elapsed = ((const FrameMsgTick *)data)->smoothed;
        Step(elapsed);
        // True only on a tick that toggles the flag or ends the flash, so the layer is not rebuilt
        // on the ticks between.
        if (GmSkChargeFlashTick(&m_flash, elapsed))
            FrameInvalidateLayers(m_frameId, PAINT_IMAGE_LAYER);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        if (!(paint.layers & PAINT_IMAGE_LAYER))
            return;
        GmSkChargeBand bands[2];
        GmSkChargeBands(paint.client, m_fill, m_flash.flag, bands);
        FramePointF size, origin;
        // The material belongs to this paint and is destroyed once both bands have been added.
        // size and origin locate the current frame inside the strip's picture.
        HGrMaterial material = FrameImageListGetImage(sm_imageList, m_frame, &size, &origin);
        if (!material)
            return;
        for (const GmSkChargeBand & band : bands) {
            // At a fill of 0 or 1, or while the flash flag is set, one band has no height and is
            // left out.
            if (band.rect.y1 <= band.rect.y0)
                continue;
            // Picture rows from the top: the image's lower corner is origin, v growing upward.
            const FramePointF at = { origin.x, origin.y + size.y * (1 - band.v1) };
            // For a band with v0 0.75 and v1 1, the lowest quarter of the image, the corner is
            // origin.y itself and the height a quarter of size.y. For v0 0 and v1 0.75 the corner
            // lies a quarter of size.y higher.
            const FramePointF dims = { size.x, size.y * (band.v1 - band.v0) };
            FrameContentAddMaterial(m_frameId, band.rect, material, at, dims, 0, nullptr);
        }
        GrMaterialDestroy(material);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_SK_CHARGE_MSG_FILL: {
                ASSERT(data);
                // fmax returns its other argument for a NaN, so a NaN becomes 0. Without that, the
                // comparison below would find a difference on every message and rebuild the layer
                // each time.
                const float fill = std::fmin(std::fmax(*(const float *)data, 0.0f), 1.0f);
                if (fill != m_fill) {
                    m_fill = fill;
                    FrameInvalidateLayers(m_frameId, PAINT_IMAGE_LAYER);
                }
                return 0;
            }
            case GM_SK_CHARGE_MSG_FLASH:
                ASSERT(data);
                GmSkChargeFlashStart(&m_flash, *(const float *)data);
                return 0;
            default:
                break;
        }
        return CStrip::OnMsg(hdr, data, result);
    }
    static UiArtClassImageList sm_imageList;

private:
    float           m_fill = 1;
    GmSkChargeFlash m_flash = {};
};
UiArtClassImageList CCharge::sm_imageList(ART_CHARGE);

//===========================================================================
// Duration bar
//===========================================================================
const float    DURATION_MAXIMUM     = 10000;
const float    DURATION_WIDTH       = 0.85f;
// A share of the control's height, measured from its lower edge.
const float    DURATION_LIFT        = 0.04f;
const uint32_t DURATION_CHILD_BAR   = 0;

// Holds no state of its own: the value and its rate live in a thin progress bar, its only child,
// and both messages are turned into messages to that bar. Between updates the bar moves by its
// rate, so the owner need not send the times on every tick.
class CDuration : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId bar = FrameCreate(m_frameId, 0, DURATION_CHILD_BAR, UiCtlProgressThinProc, nullptr, nullptr);
        FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
        // The progress messages carry whole numbers in the pointer argument itself, while the rate
        // further down is passed by address because it is a float.
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)(uintptr_t)DURATION_MAXIMUM, nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)0, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId bar = FrameGetChild(m_frameId, DURATION_CHILD_BAR);
        FrameSizeF measured;
        FrameMeasure(bar, &measured, { 0, 0 });
        const float scale = FrameGetPixelScale();
        // Rounds the lift down to a whole multiple of the pixel scale, so the bar does not start
        // between pixels. At height 56 and scale 1, 2.24 becomes 2; at height 112 and scale 2,
        // 4.48 becomes 4.
        const float lift = std::floor(DURATION_LIFT * layout.height / scale) * scale;
        const float width = DURATION_WIDTH * layout.width;
        const float x0 = (layout.width - width) / 2;
        // The height is the bar's own measure; only the width follows the control. A width of 56
        // gives a bar 47.6 wide with 4.2 on either side.
        FrameSetRect(bar, { x0, lift }, { width, measured.h });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const FrameId bar = FrameGetChild(m_frameId, DURATION_CHILD_BAR);
        switch (hdr.msgId) {
            case GM_SK_DURATION_MSG_COLOR:
                ASSERT(data);
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_COLOR, data, nullptr);
                return 0;
            case GM_SK_DURATION_MSG_TIMES: {
                ASSERT(data);
                const GmCtlSkImageTimes & times = *(const GmCtlSkImageTimes *)data;
                float value, rate;
                GmSkDurationValue(times.remaining, times.total, DURATION_MAXIMUM, &value, &rate);
                uint32_t current = 0;
                // Must be read before the new value is set, since it is what the bar shows now.
                FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
                // Flashes only when the bar is about to rise, as when a duration is renewed or
                // lengthened. A plain update at or below the running value moves it silently.
                if ((float)current < value)
                    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_FLASH, nullptr, nullptr);
                FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(uintptr_t)(uint32_t)value, nullptr);
                FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_RATE, &rate, nullptr);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
};

//===========================================================================
// Hot key label
//===========================================================================
const float HOTKEY_SIZE = 24;

class CHotKey : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        sm_imageList.OnClassMsg(hdr);
        return FrameDefProc(hdr, data, result);
    }
    // A size of 0 or less in the request means no limit, and the label then takes its full 24.
    // Otherwise it takes the smaller of the two: a width of 20 gives 20, a width of 100 gives 24.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { std::fmin(measure.width, HOTKEY_SIZE), std::fmin(measure.height, HOTKEY_SIZE) };
        if (measure.width <= 0)
            measure.answer->w = HOTKEY_SIZE;
        if (measure.height <= 0)
            measure.answer->h = HOTKEY_SIZE;
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        // Negative for a key without a picture, in which case nothing is painted.
        const int image = GmCtlItemKeyCell(m_key);
        if ((paint.layers & PAINT_IMAGE_LAYER) && image >= 0)
            FrameContentAddImage(m_frameId, sm_imageList, (uint32_t)image, paint.client, 0, nullptr);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == GM_SK_HOTKEY_MSG_KEY) {
            // The key is the pointer's value, not something it points to. FRAME_KEYS itself is
            // accepted and means no key.
            const uint32_t key = (uint32_t)(uintptr_t)data;
            ASSERT(key <= FRAME_KEYS && "key <= KEYS");
            if (key != m_key) {
                m_key = key;
                FrameInvalidateContent(m_frameId);
            }
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    static UiArtClassImageList sm_imageList;

private:
    // Starts as no key, so sending FRAME_KEYS to a new label changes nothing.
    uint32_t m_key = FRAME_KEYS;
};
UiArtClassImageList CHotKey::sm_imageList(ART_HOTKEY);

//===========================================================================
// Download wait
//===========================================================================
const uint32_t DOWNLOAD_TIMER  = 0;
const float    DOWNLOAD_POLL_S = 1;
const float    DOWNLOAD_FADE_S = 1.5f;

// Shows its picture over the control while a file is missing from the archive. It asks once a
// second, and when the file is there it fades out and has the fade destroy the frame.
class CDownload : public TImageOverlay<ART_DOWNLOAD, 0> {
public:
    void OnCreate (void * data) override {
        // The create parameter points to a uintptr_t holding the file id, so the value must be
        // read here, during creation.
        m_pendingFileId = (uint32_t)*(const uintptr_t *)data;
        ASSERT(m_pendingFileId && "m_pendingFileId");
        FrameTimerSet(m_frameId, DOWNLOAD_TIMER, DOWNLOAD_POLL_S);
    }
    void OnTimer (void * data) override {
        if (((const FrameMsgTimer *)data)->code != DOWNLOAD_TIMER)
            return;
        // The timer is set again only while the file is missing, so the fade starts once. A file
        // that arrives just after a poll is noticed up to a second later, and the fade then takes
        // another 1.5 seconds.
        if (FileExists(nullptr, m_pendingFileId, 0))
            FrameFade(m_frameId, 1, 0, DOWNLOAD_FADE_S, FRAME_FADE_FLAG_DESTROY);
        else
            FrameTimerSet(m_frameId, DOWNLOAD_TIMER, DOWNLOAD_POLL_S);
    }

private:
    uint32_t m_pendingFileId = 0;
};

//===========================================================================
// Recharge clock: the game's clock darkening the part of the turn still to run
//===========================================================================
const unsigned CLOCK_CONTENT_LAYER = 5;           // the model layer the paint rebuilds (0x20)

// Owns a clock, made by the first times message and reused by later ones, and the model last
// painted from it. Ticks advance the clock until it runs out; the parent is then notified and the
// ticks stop until new times arrive.
class CRecharge : public UiCtlInstance {
public:
    ~CRecharge () {
        CloseModel();
        if (m_clock)
            GmClockDestroy(m_clock);
    }
    void OnFrameTick (void * data) override {
        // A clock that is still running needs nothing more here. Reaching the lines below means it
        // has run out or was never made.
        if (m_clock && GmClockAdvance(m_clock, ((const FrameMsgTick *)data)->smoothed))
            return;
        // Unsubscribing first means the end is reported once per run. The notification comes last
        // and no member is touched after it, which matters if the parent answers by destroying
        // this child.
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 0, 0);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        if (!(paint.layers & PAINT_MODEL_LAYER))
            return;
        // The model of the previous paint is released before the new one replaces the pointer, or
        // its handle would be lost. This happens even without a clock.
        CloseModel();
        if (!m_clock)
            return;
        // The push and pop bracket the model's creation, so changes it makes to the world
        // transform do not reach later drawing.
        GrTransformPush(GR_TRANSFORM_WORLD);
        m_model = GmClockCreateModel(m_clock, paint.client);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        if (m_model)
            FrameContentSetModels(m_frameId, 1, &m_model, CLOCK_CONTENT_LAYER);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == GM_SK_RECHARGE_MSG_TIMES) {
            ASSERT(data);
            // The times follow the server's recharge: a total that is no time shows no
            // clock, an indefinite one ({infinity, infinity}) a full clock that never runs
            // out, and the elapsed part stays within the turn.
            const GmCtlSkImageTimes & times = *(const GmCtlSkImageTimes *)data;
            // Written as a test for greater than 0 so that a NaN, like a negative total, becomes
            // 0.
            const float total = times.total > 0 ? times.total : 0;
            // With total 10, a remaining of 4 gives 6 elapsed, 12 gives 0 and -3 gives 10. Two
            // infinities subtract to NaN, which fails the comparison and also gives 0, so an
            // indefinite recharge starts with nothing elapsed.
            const float elapsed = std::fmin(total, times.total - times.remaining > 0 ? times.total - times.remaining : 0);
            if (!m_clock)
                m_clock = GmClockCreate(total);
            GmClockSet(m_clock, elapsed, total);
            // Needed on every message, because a clock that ran out earlier has dropped its
            // subscription.
            FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
            FrameInvalidateLayers(m_frameId, PAINT_MODEL_LAYER);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // Clearing the pointer makes a second call do nothing, which the paint and the destructor rely
    // on.
    void CloseModel () {
        if (m_model)
            HandleClose((HHandle)m_model);
        m_model = nullptr;
    }

    GmClock * m_clock = nullptr;
    HGrModel  m_model = nullptr;
};

//===========================================================================
// Requirement overlay
//===========================================================================
const float PROVIDED_BADGE = 4.0f / 7;
// Shares of the control's size. On a 56-pixel cell, 4/7 is 32 and 3/8 is 21, the widths of the
// link and weapon images, so they are drawn there at their own size.
const float WEAPON_BADGE   = 3.0f / 8;

// Paints the failed shade in layer 0 and the badges in layer 5, all from the last set received.
// The provided link sits at the upper right; the upper left holds either the weapon type or the
// required link.
class CRequirement : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        UiArtClassImageListMsg(hdr, { &sm_providedComboLinkImageList, &sm_requiredComboLinkImageList,
                                      &sm_requiredWeaponTypeImageList, &sm_requirementsFailedImageList });
        return FrameDefProc(hdr, data, result);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        const FrameRectF & r = paint.client;
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        if ((paint.layers & PAINT_IMAGE_LAYER) && m_set.failed)
            Add(sm_requirementsFailedImageList, 0, r, 0);
        if (!(paint.layers & PAINT_MODEL_LAYER))
            return;
        const int provided = GmSkProvidedLinkImage(m_set.providedLink);
        if (provided >= 0)
            Add(sm_providedComboLinkImageList, provided,
                { r.x1 - w * PROVIDED_BADGE, r.y1 - h * PROVIDED_BADGE, r.x1, r.y1 }, 5);
        const int weapon = GmSkWeaponImage(m_set.weaponType);
        if (weapon >= 0) {
            const float weaponWidth = w * WEAPON_BADGE;
            // Keeps the picture's proportions of 21 to 64 whatever the client's own shape, so the
            // height follows from the width alone.
            const float weaponHeight = weaponWidth * ART_WEAPON.imgDims.y / ART_WEAPON.imgDims.x;
            Add(sm_requiredWeaponTypeImageList, weapon, { r.x0, r.y1 - weaponHeight, r.x0 + weaponWidth, r.y1 }, 5);
            // A weapon type takes the corner that the required link would use, so the link is
            // drawn only when the weapon type is WEAPON_NONE.
            return;
        }
        const int required = GmSkRequiredLinkImage(m_set.requiredLink);
        if (required >= 0)
            Add(sm_requiredComboLinkImageList, required,
                { r.x0, r.y1 - h * PROVIDED_BADGE, r.x0 + w * PROVIDED_BADGE, r.y1 }, 5);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_SK_REQUIREMENT_MSG_QUERY:
                ASSERT(result && "requirementsFailed");
                *(uint32_t *)result = m_set.failed;
                return 0;
            case GM_SK_REQUIREMENT_MSG_SET: {
                ASSERT(data);
                const GmSkRequirementSet & set = *(const GmSkRequirementSet *)data;
                // Only the weapon type is checked on arrival. A link out of range is accepted here
                // and asserts later, when the paint looks up its image.
                ASSERT(set.weaponType <= Controls::SkillImage::WEAPON_NONE
                    && "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
                // Any nonzero failed value is stored as 1, so 1 followed by 2 does not count as a
                // change and the query answers 0 or 1.
                const GmSkRequirementSet next = { set.providedLink, set.requiredLink, set.weaponType, set.failed ? 1u : 0u };
                const bool changed = next.providedLink != m_set.providedLink || next.requiredLink != m_set.requiredLink
                    || next.weaponType != m_set.weaponType || next.failed != m_set.failed;
                m_set = next;
                if (changed)
                    FrameInvalidateContent(m_frameId);
                // The result is optional here, unlike in the query, and tells the sender whether
                // anything differed from the previous set.
                if (result)
                    *(uint32_t *)result = changed ? 1 : 0;
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Add (HFrameImageList list, int image, const FrameRectF & rect, unsigned layer) {
        ASSERT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1 && "MathRectIsValid(rect)");
        FrameContentAddImage(m_frameId, list, (uint32_t)image, rect, layer, nullptr);
    }

    // Starts as failed with no badges, so an overlay that has not yet been sent a set paints the
    // failed shade and answers 1 to the query.
    GmSkRequirementSet m_set = { Controls::SkillImage::LINK_NONE, Controls::SkillImage::LINK_NONE,
                                 Controls::SkillImage::WEAPON_NONE, 1 };
    static UiArtClassImageList sm_providedComboLinkImageList;
    static UiArtClassImageList sm_requiredComboLinkImageList;
    static UiArtClassImageList sm_requiredWeaponTypeImageList;
    static UiArtClassImageList sm_requirementsFailedImageList;
};
UiArtClassImageList CRequirement::sm_providedComboLinkImageList(ART_PROVIDED);
UiArtClassImageList CRequirement::sm_requiredComboLinkImageList(ART_REQUIRED);
UiArtClassImageList CRequirement::sm_requiredWeaponTypeImageList(ART_WEAPON);
UiArtClassImageList CRequirement::sm_requirementsFailedImageList(ART_FAILED);

} // namespace

//===========================================================================
// Exported
//===========================================================================
#define SK_IMAGE_EFFECT_PROC(name, T)                                                   \
    uint32_t name (const FrameMsgHdr & hdr, void * data, void * result) {              \
        return UiCtlInstanceProc<T, UiCtlClassMsgPre<T>>(hdr, data, result);           \
    }
// Each of these classes has an OnClassMsg, its own or inherited, that looks after its image lists,
// and so is given UiCtlClassMsgPre. CDuration and CRecharge own no image list and are exported
// below without it.
SK_IMAGE_EFFECT_PROC(GmSkImageMarkerProc, CMarker)
SK_IMAGE_EFFECT_PROC(GmSkImageChargeProc, CCharge)
SK_IMAGE_EFFECT_PROC(GmSkImageUnavailableProc, CUnavailable)
SK_IMAGE_EFFECT_PROC(GmSkImageDimProc, CDim)
SK_IMAGE_EFFECT_PROC(GmSkImageHotKeyProc, CHotKey)
SK_IMAGE_EFFECT_PROC(GmSkImageDownloadProc, CDownload)
SK_IMAGE_EFFECT_PROC(GmSkImageHoverProc, CHover)
SK_IMAGE_EFFECT_PROC(GmSkImagePendingProc, CPending)
SK_IMAGE_EFFECT_PROC(GmSkImageActiveProc, CActive)
SK_IMAGE_EFFECT_PROC(GmSkImageIdleProc, CIdle)
SK_IMAGE_EFFECT_PROC(GmSkImageRequirementProc, CRequirement)
SK_IMAGE_EFFECT_PROC(GmSkImageDropHighlightProc, CDropHighlight)
#undef SK_IMAGE_EFFECT_PROC

uint32_t GmSkImageDurationProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CDuration>(hdr, data, result);
}

uint32_t GmSkImageRechargeProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRecharge>(hdr, data, result);
}

// Both times count down to the end of the flash. The flag first toggles when 4 seconds are left,
// or on the next tick if the flash is shorter: 10 seconds stay steady for 6, 2 seconds blink at
// once. A negative or NaN length becomes 0 and nothing flashes.
void GmSkChargeFlashStart (GmSkChargeFlash * flash, float seconds) {
    flash->left = std::fmax(seconds, 0.0f);
    flash->nextToggle = std::fmin(flash->left, 4.0f);
    flash->flag = false;
}

bool GmSkChargeFlashTick (GmSkChargeFlash * flash, float elapsed) {
    // Also true once the flash has ended, so the end is reported by a single tick.
    if (!(flash->left > 0))
        return false;
    flash->left -= elapsed;
    if (flash->left <= 0) {
        // The flash ends with the flag set whatever its last toggle was, and it stays set until
        // the next GmSkChargeFlashStart clears it.
        flash->flag = true;
        return true;
    }
    if (flash->left > flash->nextToggle)
        return false;
    flash->flag = !flash->flag;
    // The gap between toggles shrinks as the end nears, within limits: 4 seconds left gives 1/3
    // and not 1/2, 1.6 gives 0.2, and 0.4 gives 1/16 and not 0.05.
    const float step = std::fmin(std::fmax(flash->left / 8, 1.0f / 16), 1.0f / 3);
    // Counted from the time actually left, so a long tick causes one toggle and no burst of missed
    // ones.
    flash->nextToggle = std::fmax(0.0f, flash->left - step);
    return true;
}

// Splits the rectangle at the fill level and gives each band the picture rows that lie there, v
// counted from the top. For y 0 to 64 and a fill of 0.25 the line is at 16: bands[0] covers 16 to
// 64 with rows 0 to 0.75, bands[1] covers 0 to 16 with rows 0.75 to 1.
void GmSkChargeBands (const FrameRectF & r, float fill, bool flag, GmSkChargeBand bands[2]) {
    const float f = flag ? 0 : fill;
    const float line = r.y0 + (r.y1 - r.y0) * f;
    bands[0] = { { r.x0, line, r.x1, r.y1 }, 0, 1 - f };
    bands[1] = { { r.x0, r.y0, r.x1, line }, 1 - f, 1 };
}

// Turns a duration into a bar value and its change per second. With 5 of 10 seconds remaining and
// a maximum of 10000, the value is 5000 and the rate -1000, which empties the bar in those 5
// seconds.
void GmSkDurationValue (float remaining, float total, float maximum, float * value, float * rate) {
    // Tested before the division, as infinity over infinity would be NaN. An endless duration
    // gives a full bar that does not move, even when its total is 0.
    if (std::isinf(remaining)) {
        *value = maximum;
        *rate = 0;
    }
    else if (total == 0) {
        *value = 0;
        *rate = 0;
    }
    else {
        *value = std::floor(remaining / total * maximum);
        *rate = -maximum / total;
    }
}

// Maps a link to its image in ART_PROVIDED, whose order differs: link 0 is image 3, link 1 is
// image 0. LINK_NONE equals the table's length, so it must be turned away before the range check;
// callers skip the badge on -1.
int GmSkProvidedLinkImage (uint32_t link) {
    static const int s_images[6] = { 3, 0, 1, 2, 4, 5 };
    if (link == Controls::SkillImage::LINK_NONE)
        return -1;
    ASSERT(link < 6 && "No valid case for switch variable 'providedComboLink'");
    return s_images[link];
}

// Like the provided table but one entry shorter: link 5, which has a provided badge, asserts here.
int GmSkRequiredLinkImage (uint32_t link) {
    static const int s_images[5] = { 3, 0, 1, 2, 4 };
    if (link == Controls::SkillImage::LINK_NONE)
        return -1;
    ASSERT(link < 5 && "No valid case for switch variable 'requiredComboLink'");
    return s_images[link];
}

// The table uses each of the nine images of ART_WEAPON once, for example type 0 as image 3 and
// type 8 as image 1. A new type needs an entry here, a larger image count and a new WEAPON_NONE,
// which is the first number past the types.
int GmSkWeaponImage (uint32_t weaponType) {
    static const int s_images[9] = { 3, 0, 4, 2, 5, 7, 8, 6, 1 };
    if (weaponType == Controls::SkillImage::WEAPON_NONE)
        return -1;
    ASSERT(weaponType < 9 && "No valid case for switch variable 'requiredWeaponType'");
    return s_images[weaponType];
}
