// The page picture control (bklocal.h): a page's picture or an item's icon, from an
// archive picture file or a composite model file's interface texture.
#include "vd/ui/game/book/bklocal.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "vd/composite/composite.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uitrace.h"

namespace {

// Draws one picture, chosen by message, in a frame of icon or page size. Setting a picture
// releases the previous material, loads a texture from a picture file or a composite file and
// wraps it in a material; painting does nothing while there is none. Measuring and painting both
// read the stored message, so a new picture invalidates the content and the parent's layout. Test
// builds also hold the texture and watch on the frame tick until its file has arrived.
const FrameSizeF PICTURE_SIZE    = { 64, 64 };
const uint32_t   PICTURE_OP      = 7;
const uint32_t   PICTURE_TEX_FLAGS = 402;
const uint32_t   PICTURE_MATERIAL_FLAGS = 0x3E2;
const unsigned   PICTURE_LAYER   = 0;
// A dimmed picture spans 0.3..0.8 of its colours: half its texels over a 0.6 grey.
const uint32_t   DIM_BACKING     = 0xFF999999;
// 128 of 255 is about one half and the backing's 0x99 is 0.6, so a colour c comes out as c / 2 +
// 0.3: black gives 0.3 and white 0.8.
const uint8_t    DIM_ALPHA       = 128;

class CBkPicture : public UiCtlInstance {
public:
    void OnDestroy () override {
        Release();
    }
#if defined(VD_TEST_BUILD)
    // A run driven from outside takes the page's picture once its file has come.
    void OnFrameTick (void *) override {
        if (m_loading && GrTextureIsPending(m_loading))
            return;
        if (m_loading)
            UiTraceEvent("bookpicture-settled");
        // Also reached with nothing to watch, which ends the tick subscription.
        StopWatching();
    }
#endif
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_PICTURE_MSG_SET:
                if (data)
                    Set(*(const BkPictureMsg *)data);
                return 0;
            case BK_PICTURE_MSG_GET:
                if (result)
                    *(BkPictureMsg *)result = m_picture;
                return 0;
            case BK_PICTURE_MSG_LOADED:
                // Tells that a material exists, which can be true while the texture's file is
                // still on its way.
                if (result)
                    *(uint32_t *)result = m_material != nullptr;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnMeasure (void * data) override {
        BkMeasureAnswer(data, m_picture.layout == BK_PICTURE_PAGE ? BK_PICTURE_PAGE_SIZE : PICTURE_SIZE);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!m_material || !(render.layers & (1u << PICTURE_LAYER)))
            return;
        const bool page = m_picture.layout == BK_PICTURE_PAGE;
        // A page picture fills only part of its texture, so drawing stops at these coordinates; an
        // icon uses the whole texture.
        const FramePointF extent = page ? FramePointF{ BK_PICTURE_PAGE_U, BK_PICTURE_PAGE_V } : FramePointF{ 1, 1 };
        // The grey goes in first and on the same layer, so the half-transparent picture blends
        // over it.
        if (m_picture.dim) {
            FrameContentColor backing = {};
            backing.frameId = m_frameId;
            backing.rect = render.frame;
            backing.color = DIM_BACKING;
            backing.layer = PICTURE_LAYER;
            FrameContentAddColor(backing);
        }
        HGrModel model = nullptr;
        // The model is asked for only when dimming, as it is needed just to set the alpha.
        FrameContentAddMaterial(m_frameId, render.frame, m_material, { 0, 0 }, extent, PICTURE_LAYER,
            m_picture.dim ? &model : nullptr);
        if (model) {
            GrModelSetAlpha(model, DIM_ALPHA);
            HandleClose((HHandle)model);    // the layer keeps its own
        }
    }

private:
    // Each picture replaces the last; one that cannot be read leaves nothing drawn.
    void Set (const BkPictureMsg & picture) {
        // Released before any check, so each early return below leaves m_material null and nothing
        // drawn.
        Release();
        m_picture = picture;
        FrameInvalidateContent(m_frameId);
        // The measured size depends on the layout value, so the parent has to place this frame
        // again.
        FrameInvalidateLayout(FrameGetParent(m_frameId));
        // Any other layout value is the quiet way to clear the picture; a bad file number is
        // logged.
        if (picture.layout != BK_PICTURE_ICON && picture.layout != BK_PICTURE_PAGE)
            return;
        if (!picture.fileId || picture.fileId > FILE_ID_MAX) {
            LogMsg(2, "Book: picture file %u is no file; none shown", picture.fileId);
            return;
        }
        HGrTexture texture = nullptr;
        if (picture.source) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(picture.fileId, path);
            texture = GrTextureCreateFromFile(path, 0);
        }
        else {
            texture = (HGrTexture)CompositeLoadUiTexture(picture.fileId);
        }
        if (!texture) {
            LogMsg(2, "Book: picture file %u cannot be read; none shown", picture.fileId);
            return;
        }
        m_material = GrMaterialCreate(1, &texture, &PICTURE_OP, &PICTURE_TEX_FLAGS, nullptr, nullptr,
            PICTURE_MATERIAL_FLAGS, 0);
#if defined(VD_TEST_BUILD)
        // The handle is kept for OnFrameTick to poll, and StopWatching closes it. Other builds
        // close it at once, because the material no longer needs this handle.
        m_loading = texture;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
#else
        HandleClose((HHandle)texture);
#endif
    }
    // Can be called repeatedly: the pointers are nulled, so a second call destroys nothing twice.
    void Release () {
        if (m_material)
            GrMaterialDestroy(m_material);
        m_material = nullptr;
#if defined(VD_TEST_BUILD)
        StopWatching();
#endif
    }
#if defined(VD_TEST_BUILD)
    void StopWatching () {
        if (m_loading)
            HandleClose((HHandle)m_loading);
        m_loading = nullptr;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }

    HGrTexture   m_loading = nullptr;   // the picture's texture until its file has come
#endif

    // Starts with a layout that is neither icon nor page, so the frame measures at icon size and
    // draws nothing until a picture is set.
    BkPictureMsg m_picture = { 0, 0, ~0u, 0 };
    HGrMaterial  m_material = nullptr;
};

} // namespace

uint32_t BkPictureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkPicture>(hdr, data, result);
}
