// Static controls: a text, one image of a frame image list, and an image.
//
// CtlTextProc shows one text, a coded string decoded for the current language (and
// decoded again when it changes, raising notification 6 to the parent each time) or a
// plain text, in a colour, aligned by its styles. With CTLTEXT_STYLE_MODEL it keeps the
// models of its text so that their colour changes without a rebuild.
//
// CtlImageListProc shows one image of an image list (it keeps a duplicate of the
// list's handle); CtlImgProc shows a material stretched, cropped to fill or fitted into
// the frame, with optional texture transforms, and converts points between the frame
// and the image. Both raise notifications 7, 6 and 8 to the parent on button down (34),
// mouse over (35) and drag end (36), with the message's data as the first value. Both
// start with every mouse flag cleared. CtlImgProc has no base class: a message it does
// not know ends there.
//
// Contract: game thread only. Missing answer pointers and strings, a model colour
// without CTLTEXT_STYLE_MODEL, an image record without a list and an index set before
// a list assert.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grmat.h"

//===========================================================================
// Static text
//===========================================================================
// Styles: alignment flags of the text layout, taken at every draw and measure.
const uint32_t CTLTEXT_STYLE_CENTER_H    = 0x4000;
const uint32_t CTLTEXT_STYLE_RIGHT       = 0x8000;
const uint32_t CTLTEXT_STYLE_BOTTOM      = 0x10000;
const uint32_t CTLTEXT_STYLE_CENTER_V    = 0x20000;
const uint32_t CTLTEXT_STYLE_SINGLE_LINE = 0x80000;    // an empty text measures one line high
const uint32_t CTLTEXT_STYLE_MODEL       = 0x100000;   // keeps its text models for recolouring

const uint32_t CTLTEXT_MSG_GET_CODED     = 70;      // result: TArray<wchar_t> *
const uint32_t CTLTEXT_MSG_GET_COLOR     = 71;      // result: uint32_t
const uint32_t CTLTEXT_MSG_GET_TEXT      = 72;      // result: TArray<wchar_t> *
const uint32_t CTLTEXT_MSG_MODEL_COLOR   = 73;      // pointer to uint32_t ARGB
const uint32_t CTLTEXT_MSG_COLOR         = 74;      // pointer to uint32_t ARGB
const uint32_t CTLTEXT_MSG_DRAW_FLAGS    = 75;      // value
const uint32_t CTLTEXT_MSG_SET_CODED     = 76;      // coded string
const uint32_t CTLTEXT_MSG_SET_TEXT      = 77;      // wide string

const uint32_t CTLTEXT_NOTIFY_DECODED    = 6;       // value1: the decode's value

struct CtlTextCreateParam {
    const wchar_t * codedText;      // may be null
};

uint32_t CtlTextProc (const FrameMsgHdr & hdr, void * data, void * result);

void CtlTextSetCodedText (FrameId frameId, const wchar_t codedText[]);
void CtlTextSetText (FrameId frameId, const wchar_t text[]);
// Each fills the array with a text and its terminator (an empty string for none).
void CtlTextGetText (FrameId frameId, TArray<wchar_t> * decodedText);
void CtlTextGetCodedText (FrameId frameId, TArray<wchar_t> * codedText);

//===========================================================================
// Image-list image
//===========================================================================
const uint32_t CTL_IMAGELIST_MSG_GET_IMAGE = 70;     // result: CtlImageListImage (a new handle, or null)
const uint32_t CTL_IMAGELIST_MSG_GET_INDEX = 71;     // result: uint32_t
const uint32_t CTL_IMAGELIST_MSG_SET_INDEX = 72;     // value; a list must be set
const uint32_t CTL_IMAGELIST_MSG_SET_IMAGE = 73;     // pointer to CtlImageListImage

const uint32_t CTL_IMAGELIST_NO_INDEX = 0xFFFFFFFF;

struct CtlImageListImage {
    HFrameImageList imageList;
    uint32_t        imageIndex;
};
struct CtlImageListCreateParam {
    const CtlImageListImage * image;    // may be null
};

uint32_t CtlImageListProc (const FrameMsgHdr & hdr, void * data, void * result);

void CtlImageListSetImage (FrameId frameId, HFrameImageList imageList, uint32_t imageIndex);
// Either output may be null; the caller closes the list handle it receives.
void CtlImageListGetImage (FrameId frameId, HFrameImageList * imageList, uint32_t * imageIndex);

//===========================================================================
// Image
//===========================================================================
// Styles.
const uint32_t CTL_IMG_STYLE_FILL        = 0x2000;   // cropped to fill, centred
const uint32_t CTL_IMG_STYLE_FILL_ORIGIN = 0x4000;   // cropped to fill from the texture origin's corner
const uint32_t CTL_IMG_STYLE_FIT         = 0x8000;   // fitted whole, centred

const uint32_t CTL_IMG_MSG_IMAGE_TO_FRAME = 70;      // data: FramePointF {u, v}; result: FramePointF
const uint32_t CTL_IMG_MSG_FRAME_TO_IMAGE = 71;      // data: FramePointF; result: FramePointF {u, v}
const uint32_t CTL_IMG_MSG_SET_IMAGE      = 72;      // pointer to CtlImgImage
const uint32_t CTL_IMG_MSG_SET_TRANSFORMS = 73;      // pointer to CtlImgTransformList

struct CtlImgImage {
    HGrMaterial material;           // or null; the control keeps a duplicate
    FramePointF texExtent;          // in texture coordinates
    FramePointF texOrigin;
    FrameSizeF  naturalSize;
};
struct CtlImgCreateParam {
    const CtlImgImage * image;      // may be null
};
// One texture transform: three rows of the texture stack's matrix for a texture stage.
struct CtlImgTransform {
    uint32_t stage;
    float    rows[3][4];
};
struct CtlImgTransformList {
    uint32_t                count;
    const CtlImgTransform * transforms;
};

uint32_t CtlImgProc (const FrameMsgHdr & hdr, void * data, void * result);

void CtlImgSetImage (FrameId frameId, HGrMaterial material, const FrameSizeF & naturalSize,
         const FramePointF & texExtent, const FramePointF & texOrigin);
