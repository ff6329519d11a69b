// Model controls: 3-D models inside the interface.
//
// CtlDragModelProc holds one graphics model and puts it unchanged into its frame's
// content layer 4; the frame never takes the mouse (a model that follows a drag). It
// has no base class and passes nothing on.
//
// CtlModel3dProc renders a model instance with its own camera and light: it poses and
// animates the model and draws it straight onto the device in the render cache's custom
// pass (message 49, which reaches frames of style FRAME_STYLE_CLIP_CHILDREN), looking
// from the eye at the target with z pointing down. Its light is switched on only while
// it draws. A light of both intensities 0 leaves the view dark: it then draws nothing.
// Children, if any, are placed by its layout builder.
//
// Contract: game thread only. Drawing before a model and a light are set, a draggable
// model set on a frame without its object, and a model that poses into nothing assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

//===========================================================================
// Draggable model
//===========================================================================
const uint32_t CTL_DRAG_MODEL_MSG_SET = 70;     // data: const HGrModel * (a null model: none)

// The create param is an optional pointer to the model handle; the frame keeps a duplicate.
uint32_t CtlDragModelProc (const FrameMsgHdr & hdr, void * data, void * result);
void     CtlDragModelSetModel (FrameId frameId, HGrModel model);

//===========================================================================
// 3-D model view
//===========================================================================
const uint32_t CTL_MODEL3D_MSG_EYE      = 70;   // data: const MathVec3 *
const uint32_t CTL_MODEL3D_MSG_LIGHT    = 71;   // data: const CtlModel3dLight *
const uint32_t CTL_MODEL3D_MSG_MODEL    = 73;   // data: the model's file name
const uint32_t CTL_MODEL3D_MSG_SEQUENCE = 74;   // data: const CtlModel3dSequence *
const uint32_t CTL_MODEL3D_MSG_TARGET   = 75;   // data: const MathVec3 *

struct CtlModel3dLight {
    uint8_t ambientColor[3];        // red, green, blue
    float   ambientIntensity;
    float   direction[3];
    uint8_t lightColor[3];          // red, green, blue
    float   lightIntensity;
};
struct CtlModel3dSequence {
    uint32_t flags;
    uint32_t sequence;
};

uint32_t CtlModel3dProc (const FrameMsgHdr & hdr, void * data, void * result);
void     CtlModel3dSetEye (FrameId frameId, float x, float y, float z);
void     CtlModel3dSetTarget (FrameId frameId, float x, float y, float z);
void     CtlModel3dSetLight (FrameId frameId, const CtlModel3dLight & light);
void     CtlModel3dSetModel (FrameId frameId, const wchar_t filename[]);
void     CtlModel3dPlaySequence (FrameId frameId, uint32_t sequence, uint32_t flags);
