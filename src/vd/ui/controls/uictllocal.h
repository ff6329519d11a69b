// What the game's control classes share: art drawing, the hover art, image lists, the
// fill colour kept in a param slot, close buttons and labels. Private to vd/ui/controls.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grmodel.h"
#include "vd/ui/uiart.h"

const uint32_t UI_CTL_ART_OP       = 7;
const uint32_t UI_CTL_IMAGE_ARG    = 18;
const unsigned UI_CTL_LAYER_TEXT   = 6;
// The hover art laid over a control under the mouse: blended additively, drawn above
// the frame's other content of that layer.
const uint32_t UI_CTL_FILE_HOVER   = 134700;
const Coord2u  UI_CTL_HOVER_DIMS   = { 32, 32 };
const uint32_t UI_CTL_HOVER_BLEND  = 14;
const uint32_t UI_CTL_HOVER_FLAGS  = 0x100000;

// The art of an archive file scaled into rect (borders of a third of the art), drawn
// with the operation (blend) op.
void UiCtlAddArt (FrameId frameId, const FrameRectF & rect, uint32_t fileId, Coord2u artDims, unsigned layer,
         HGrModel * out, uint32_t op = UI_CTL_ART_OP);
void UiCtlAddHover (FrameId frameId, const FrameRectF & rect, unsigned layer);
// A region (texels) of the art stretched over rect; region null: the whole art.
void UiCtlAddArtRegion (FrameId frameId, const FrameRectF & rect, uint32_t fileId, Coord2u artDims,
         const Rect2u * region, unsigned layer, HGrModel * out);
// Whether the frame answers a u32 query (a button's checked or pushed state) with non-zero.
bool UiCtlAnswers (FrameId frameId, uint32_t msgId);

// A class that only names its base: everything else goes on down.
uint32_t UiCtlOverBase (FrameProc base, const FrameMsgHdr & hdr, void * data, void * result);

// The ARGB fill colour in the class's param slot (0 at first); setting another one
// rebuilds the frame's content.
uint32_t UiCtlParamColor (const FrameMsgHdr & hdr);
void     UiCtlSetParamColor (const FrameMsgHdr & hdr, const void * data);

// The close button's images (16 x 16 of art 64 x 16) and the one the non-client elements
// call for: at rest, hovered, pressed.
constexpr UiArtImages UI_CTL_CLOSE_IMAGES = { 134733, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 16, 16 },
                                              { 64, 16 }, 4 };
void UiCtlDrawCloseImage (FrameId frameId, const FrameRectF & rect, const FrameRenderMsg & render, unsigned layer,
         HFrameImageList list);

// A control's text-draw record laid out on layer 6 with alignAdd and drawAdd added.
void UiCtlAddLabel (FrameId frameId, const FrameTextDrawMsg & rec, uint32_t alignAdd, uint32_t drawAdd, uint32_t color);

// The layout object of a container control (the fading layout, the hide-interface
// button): its children arranged in the client size on 51, and its size answered on 52
// unless it is zero. True when the message was answered.
namespace Ui { class CLayout; }
bool UiCtlLayoutMsg (Ui::CLayout & layout, const FrameMsgHdr & hdr, void * data);
// The model of a content adder turned by a matrix of three rows, as the world transform.
void UiCtlTransformModel (HGrModel model, const float row0[4], const float row1[4], const float row2[4]);
