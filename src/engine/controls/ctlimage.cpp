// The image-list image and image controls.
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

const unsigned IMAGE_LAYER = 5;
const unsigned IMG_TRANSFORM_GROWTH = 4;

// Mouse input reported to the parent: button down, mouse over, drag end.
bool NotifyMouse (const FrameMsgHdr & hdr, void * data) {
    uint32_t notifyId;
    switch (hdr.msgId) {
        case FRAME_MSG_BUTTON_DOWN: notifyId = 7; break;
        case FRAME_MSG_MOUSE_OVER:  notifyId = 6; break;
        case FRAME_MSG_DRAG_END:    notifyId = 8; break;
        default:                    return false;
    }
    FrameNotifyParent(hdr.frameId, notifyId, (uintptr_t)data, 0);
    return true;
}

//===========================================================================
// Image-list image
//===========================================================================
struct CtlImageList {
    FrameId         frameId;
    HFrameImageList imageList = nullptr;
    uint32_t        imageIndex = CTL_IMAGELIST_NO_INDEX;
};

bool HasImage (const CtlImageList * obj) {
    return obj->imageList && obj->imageIndex != CTL_IMAGELIST_NO_INDEX;
}

void SetListImage (CtlImageList * obj, const CtlImageListImage & image) {
    ASSERT(image.imageList);
    HFrameImageList list = (HFrameImageList)HandleDuplicate((HHandle)image.imageList);
    if (obj->imageList)
        FrameImageListDestroy(obj->imageList);
    obj->imageList = list;
    obj->imageIndex = image.imageIndex;
    FrameInvalidateLayers(obj->frameId, 1u << IMAGE_LAYER);
}

//===========================================================================
// Image
//===========================================================================
struct CtlImg {
    FrameSizeF               naturalSize = { 0, 0 };
    FrameRectF               placed = { 0, 0, 0, 0 };   // of the last draw
    HGrMaterial              material = nullptr;
    FramePointF              texExtent = { 0, 0 };
    FramePointF              texOrigin = { 0, 0 };
    TArray<CtlImgTransform>  transforms { IMG_TRANSFORM_GROWTH };
};

void SetImgImage (FrameId frameId, CtlImg * prop, const CtlImgImage & image) {
    ASSERT(prop);
    HGrMaterial material = image.material ? (HGrMaterial)HandleDuplicate((HHandle)image.material) : nullptr;
    if (prop->material)
        HandleClose((HHandle)prop->material);
    prop->material = material;
    prop->texExtent = image.texExtent;
    prop->texOrigin = image.texOrigin;
    prop->naturalSize = image.naturalSize;
    FrameInvalidateContent(frameId);
    FrameUpdateLayout(frameId);
}

void CtlImgBuildContent (const FrameMsgHdr & hdr, CtlImg * prop, const FrameRenderMsg & render) {
    if (!prop->material || !(render.layers & (1u << IMAGE_LAYER)))
        return;
    FrameUpdateLayout(hdr.frameId);
    const float w = render.width, h = render.height;
    const float frameAspect = h > 0 ? w / h : 0;
    const float imageAspect = prop->naturalSize.h > 0 ? prop->naturalSize.w / prop->naturalSize.h : 0;

    FrameRectF quad = { 0, 0, w, h };
    FramePointF extent = prop->texExtent;
    FramePointF origin = prop->texOrigin;
    // Cropping and fitting compare aspects: without an area on either side the image
    // is stretched.
    const bool aspects = w > 0 && h > 0 && prop->naturalSize.w > 0 && prop->naturalSize.h > 0;
    if (!aspects)
        prop->placed = quad;
    else if (hdr.styles & (CTL_IMG_STYLE_FILL | CTL_IMG_STYLE_FILL_ORIGIN)) {
        // The visible fraction of the image on each axis.
        float fx = 1, fy = 1;
        if (imageAspect >= frameAspect)
            fx = frameAspect / imageAspect;
        else
            fy = imageAspect / frameAspect;
        const float wholeW = w / fx, wholeH = h / fy;
        if (hdr.styles & CTL_IMG_STYLE_FILL_ORIGIN)
            prop->placed = { 0, 0, wholeW, wholeH };
        else {
            const float x0 = -(wholeW - w) / 2, y0 = -(wholeH - h) / 2;
            prop->placed = { x0, y0, x0 + wholeW, y0 + wholeH };
            origin.x += extent.x * 0.5f * (1 - fx);
            origin.y += extent.y * 0.5f * (1 - fy);
        }
        extent = { extent.x * fx, extent.y * fy };
    }
    else if (hdr.styles & CTL_IMG_STYLE_FIT) {
        float ex = 1, ey = 1;
        if (imageAspect >= frameAspect)
            ey = frameAspect / imageAspect;
        else
            ex = imageAspect / frameAspect;
        const float x0 = w / 2 * (1 - ex), y0 = h / 2 * (1 - ey);
        prop->placed = { x0, y0, x0 + w * ex, y0 + h * ey };
        quad = prop->placed;
    }
    else
        prop->placed = quad;

    HGrModel model = nullptr;
    FrameContentAddMaterial(hdr.frameId, quad, prop->material, origin, extent, IMAGE_LAYER, &model);
    if (!model)
        return;
    for (unsigned i = 0; i < prop->transforms.Count(); ++i) {
        const CtlImgTransform & transform = prop->transforms[i];
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, transform.rows[0], transform.rows[1], transform.rows[2]);
        GrModelSetTextureTransform(model, transform.stage);
    }
    HandleClose((HHandle)model);
}

// Natural size within the maximum, keeping its aspect.
FrameSizeF Fit (FrameSizeF size, float maxW, float maxH) {
    if (size.w > maxW) {
        size.h = size.h * maxW / size.w;
        size.w = maxW;
    }
    if (size.h > maxH) {
        size.w = size.w * maxH / size.h;
        size.h = maxH;
    }
    return size;
}

} // namespace

uint32_t CtlImageListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (NotifyMouse(hdr, data))
        return FrameDefProc(hdr, data, result);
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const CtlImageList * obj = (const CtlImageList *)CtlInstanceGet(hdr);
            const FrameRenderMsg * render = (const FrameRenderMsg *)data;
            if (HasImage(obj) && (render->layers & (1u << IMAGE_LAYER))) {
                FrameContentAddImage(hdr.frameId, obj->imageList, obj->imageIndex,
                    { 0, 0, render->width, render->height }, IMAGE_LAYER, nullptr);
            }
            break;
        }

        case FRAME_MSG_CREATE: {
            void * obj = *hdr.param;
            ASSERT(!obj);
            CtlImageList * list = new CtlImageList;
            list->frameId = hdr.frameId;
            *hdr.param = list;
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            const CtlImageListCreateParam * param = *(const CtlImageListCreateParam * const *)data;
            if (param && param->image)
                SetListImage(list, *param->image);
            break;
        }

        case FRAME_MSG_DESTROY: {
            CtlImageList * obj = (CtlImageList *)*hdr.param;
            ASSERT(obj);
            if (obj->imageList)
                FrameImageListDestroy(obj->imageList);
            delete obj;
            *hdr.param = nullptr;
            break;
        }

        case FRAME_MSG_MEASURE: {
            const CtlImageList * obj = (const CtlImageList *)CtlInstanceGet(hdr);
            const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
            *measure->answer = HasImage(obj) ? FrameImageListGetDims(obj->imageList) : FrameSizeF{ 0, 0 };
            break;
        }

        case CTL_IMAGELIST_MSG_GET_IMAGE: {
            CtlImageListImage * image = (CtlImageListImage *)result;
            ASSERT(image);
            const CtlImageList * obj = (const CtlImageList *)CtlInstanceGet(hdr);
            image->imageList = obj->imageList ? (HFrameImageList)HandleDuplicate((HHandle)obj->imageList) : nullptr;
            image->imageIndex = obj->imageIndex;
            break;
        }

        case CTL_IMAGELIST_MSG_GET_INDEX: {
            uint32_t * imageIndex = (uint32_t *)result;
            ASSERT(imageIndex);
            *imageIndex = ((const CtlImageList *)CtlInstanceGet(hdr))->imageIndex;
            break;
        }

        case CTL_IMAGELIST_MSG_SET_INDEX: {
            CtlImageList * obj = (CtlImageList *)CtlInstanceGet(hdr);
            ASSERT(obj->imageList);
            obj->imageIndex = (uint32_t)(uintptr_t)data;
            FrameInvalidateLayers(hdr.frameId, 1u << IMAGE_LAYER);
            break;
        }

        case CTL_IMAGELIST_MSG_SET_IMAGE:
            SetListImage((CtlImageList *)CtlInstanceGet(hdr), *(const CtlImageListImage *)data);
            break;
    }
    return FrameDefProc(hdr, data, result);
}

void CtlImageListSetImage (FrameId frameId, HFrameImageList imageList, uint32_t imageIndex) {
    CtlImageListImage image = { imageList, imageIndex };
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image, nullptr);
}

void CtlImageListGetImage (FrameId frameId, HFrameImageList * imageList, uint32_t * imageIndex) {
    CtlImageListImage image = { nullptr, CTL_IMAGELIST_NO_INDEX };
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_GET_IMAGE, nullptr, &image);
    if (imageList)
        *imageList = image.imageList;
    else if (image.imageList)
        FrameImageListDestroy(image.imageList);
    if (imageIndex)
        *imageIndex = image.imageIndex;
}

// Ends every message: the image control has no base class.
uint32_t CtlImgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (NotifyMouse(hdr, data))
        return 0;
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER:
            CtlImgBuildContent(hdr, (CtlImg *)CtlInstanceGet(hdr), *(const FrameRenderMsg *)data);
            break;

        case FRAME_MSG_CREATE: {
            CtlImg * prop = new CtlImg;
            *hdr.param = prop;
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            const CtlImgCreateParam * param = *(const CtlImgCreateParam * const *)data;
            if (param && param->image)
                SetImgImage(hdr.frameId, prop, *param->image);
            break;
        }

        case FRAME_MSG_DESTROY: {
            CtlImg * prop = (CtlImg *)CtlInstanceGet(hdr);
            if (prop->material)
                HandleClose((HHandle)prop->material);
            delete prop;
            *hdr.param = nullptr;
            break;
        }

        case FRAME_MSG_MEASURE: {
            const CtlImg * prop = (const CtlImg *)CtlInstanceGet(hdr);
            const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
            *measure->answer = Fit(prop->naturalSize, measure->width, measure->height);
            break;
        }

        case CTL_IMG_MSG_IMAGE_TO_FRAME: {
            const CtlImg * prop = (const CtlImg *)CtlInstanceGet(hdr);
            const FramePointF & uv = *(const FramePointF *)data;
            const FrameRectF & r = prop->placed;
            *(FramePointF *)result = { r.x0 + uv.x * (r.x1 - r.x0), r.y0 + (1 - uv.y) * (r.y1 - r.y0) };
            break;
        }

        case CTL_IMG_MSG_FRAME_TO_IMAGE: {
            const CtlImg * prop = (const CtlImg *)CtlInstanceGet(hdr);
            const FramePointF & point = *(const FramePointF *)data;
            const FrameRectF & r = prop->placed;
            const float w = r.x1 - r.x0, h = r.y1 - r.y0;
            FramePointF * uv = (FramePointF *)result;
            if (w == 0 || h == 0)
                *uv = { 0, 0 };
            else
                *uv = { (point.x - r.x0) / w, 1 - (point.y - r.y0) / h };
            break;
        }

        case CTL_IMG_MSG_SET_IMAGE:
            SetImgImage(hdr.frameId, (CtlImg *)*hdr.param, *(const CtlImgImage *)data);
            break;

        case CTL_IMG_MSG_SET_TRANSFORMS: {
            CtlImg * prop = (CtlImg *)CtlInstanceGet(hdr);
            const CtlImgTransformList * list = (const CtlImgTransformList *)data;
            prop->transforms.Assign(list->transforms, list->count);
            FrameInvalidateContent(hdr.frameId);
            break;
        }
    }
    return 0;
}

void CtlImgSetImage (FrameId frameId, HGrMaterial material, const FrameSizeF & naturalSize,
    const FramePointF & texExtent, const FramePointF & texOrigin) {
    CtlImgImage image = { material, texExtent, texOrigin, naturalSize };
    FrameSendMsg(frameId, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
}
