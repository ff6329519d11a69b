// The character doll: a frame class that shows one character model in 3-D inside a
// window. The model is the doll's own player composite, built from a packed appearance
// word and the equipment given to it, or any composite handed to it (message 74). The
// player turns the camera around it with the mouse and zooms with the wheel or a
// vertical drag; the camera glides between fourteen framings (the whole figure, close
// views of single attachment points, the back). An optional background cylinder with
// two scrolling textures fades to a colour behind it.
//
// A frame becomes a doll by being created with GmDollProc, by naming it as its base
// class, or by FrameAddClass. The doll draws itself in its own viewport: its class
// query gives the frame the custom-draw style, and every drawn frame it poses the model,
// lights it with its two lights and draws it (and the background) with the fog off.
// Users talk to it only through messages 70..83 below; classes built on it number their
// own messages from GM_DOLL_MSG_EX.
//
// The own composite is made on first need (messages 71, 73, 79, 80, 83, or 74 with null
// after a given composite), never at creation. While a given composite is shown, the
// appearance, part mask, cape, team colour and composite-item messages only record
// their values, and equipment reaches only the two hand slots.
//
// Outside data (appearance words, composite items, capes and team colours from servers)
// takes the composite module's fallbacks. A composite without a model leaves the doll
// empty (logged). Composite item ids of 3803 and above, and 0, are ignored.
//
// Contract: game thread only. Message 72 without DOLL_STYLE_BACKGROUND asserts; an
// equipment slot of 9 or more asserts.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/frame/frame.h"

uint32_t GmDollProc (const FrameMsgHdr & hdr, void * data, void * result);

// Frame styles read by the doll.
const uint32_t DOLL_STYLE_BACKGROUND         = 0x1000;   // the background cylinder; message 72 needs it
const uint32_t DOLL_STYLE_HIGH_RES           = 0x2000;   // the own composite with full textures
const uint32_t DOLL_STYLE_FIXED_HEIGHT       = 0x4000;   // the model scaled to 72 units; looks at 34
const uint32_t DOLL_STYLE_LAYERED_BACKGROUND = 0x8000;   // three-pass background, drawn in a batch of its own
const uint32_t DOLL_STYLE_ALT_COMPOSITE      = 0x10000;  // the own composite on the alternative skeleton
const uint32_t DOLL_STYLE_NO_EQUIPMENT       = 0x20000;  // message 76 and re-dressing do nothing

// Messages (a value is the datum itself, a record is passed by pointer).
const uint32_t DOLL_MSG_HOLD_POSE             = 70;   // const float * seconds the animation stays frozen
const uint32_t DOLL_MSG_SET_APPEARANCE        = 71;   // value: packed appearance word
const uint32_t DOLL_MSG_SET_BACKGROUND_COLOR  = 72;   // const GmDollBackgroundColor *
const uint32_t DOLL_MSG_SET_HIDDEN_PARTS      = 73;   // value: part mask; -1 hides the model and stops it
const uint32_t DOLL_MSG_SET_COMPOSITE         = 74;   // const HComposite * or null (back to the own one)
const uint32_t DOLL_MSG_SET_COMPOSITE_ALT     = 75;   // as 74; framings then use a 10-degree view
const uint32_t DOLL_MSG_SET_EQUIPMENT         = 76;   // const GmDollEquipment *
const uint32_t DOLL_MSG_SET_CONTROL           = 77;   // const GmDollControl *
const uint32_t DOLL_MSG_SET_OPACITY           = 78;   // const float * opacity 0..1
const uint32_t DOLL_MSG_SET_CAPE              = 79;   // const GuildCape * or null
const uint32_t DOLL_MSG_SET_TEAM_COLOR        = 80;   // value: team colour id, 0 none
const uint32_t DOLL_MSG_SET_DISPLAY_FLAGS     = 81;   // const GmDollDisplayFlags *
const uint32_t DOLL_MSG_SET_FRAMING           = 82;   // const GmDollFraming *
const uint32_t DOLL_MSG_SET_COMPOSITE_ITEM    = 83;   // const GmDollCompositeItem *
const uint32_t GM_DOLL_MSG_EX                 = 84;   // the first message of a class built on the doll

struct GmDollBackgroundColor {
    uint32_t color;             // ARGB
    uint32_t snap;              // non-zero: no fade
};
struct GmDollEquipment {
    uint32_t itemId;
    uint32_t slot;              // < 9
    uint32_t dye;
};
struct GmDollControl {
    uint32_t rotatable;         // mouse drags turn the camera
    uint32_t grabCursor;        // the hand cursor over the doll
    uint32_t framing;           // the active framing, GM_DOLL_FRAMING_NONE for none
};
struct GmDollDisplayFlags {
    uint32_t clear;
    uint32_t set;
};
struct GmDollFraming {
    uint32_t framing;
    uint32_t snap;              // non-zero: no glide
};
struct GmDollCompositeItem {
    uint32_t compositeId;
    uint32_t dyeTint;
    uint32_t dyeColor;
};

// Framings: 3 the head (its field of view from the model), 4 the face, 5 the head and
// hair, 6 the whole body, 1 the back.
const uint32_t GM_DOLL_FRAMING_BACK  = 1;
const uint32_t GM_DOLL_FRAMING_HEAD  = 3;
const uint32_t GM_DOLL_FRAMING_FACE  = 4;
const uint32_t GM_DOLL_FRAMING_HAIR  = 5;
const uint32_t GM_DOLL_FRAMING_BODY  = 6;
const uint32_t GM_DOLL_FRAMINGS      = 14;
const uint32_t GM_DOLL_FRAMING_NONE  = GM_DOLL_FRAMINGS;

// Display flags: bit 0 the plain emblem (no cape, no team colour), bits 1..3 hide the
// item of slot 4 and the costumes of slots 7 and 8.
const uint32_t GM_DOLL_DISPLAY_PLAIN_EMBLEM = 0x1;
const uint32_t GM_DOLL_DISPLAY_HIDE_SLOT4   = 0x2;
const uint32_t GM_DOLL_DISPLAY_HIDE_SLOT7   = 0x4;
const uint32_t GM_DOLL_DISPLAY_HIDE_SLOT8   = 0x8;

// The camera's distance from the point it looks at, and how far the near view looks down.
const float GM_DOLL_EYE_DISTANCE = 110;
const float GM_DOLL_DEFAULT_FOV  = 0.9075712f;      // 52 degrees

// What a doll holds, for tests and benches: false for a frame without a doll.
struct GmDollInfo {
    uint32_t appearance;
    uint32_t compositeAppearance;   // the own composite's, 0 without one
    unsigned appearances;       // messages 71 that changed the word
    unsigned rebuilds;          // own composites built
    uint32_t hiddenParts;
    bool     ownComposite;
    bool     givenComposite;
    bool     model;
    bool     ready;             // the first model loaded and posed (stays set)
    bool     loaded;            // the model held now loaded and posed (a rebuild clears it)
    bool     rotatable;
    bool     background;
    bool     alternateExtent;   // framings at 10 degrees (message 75)
    uint32_t framing;           // active framing
    uint32_t appliedFraming;
    uint32_t pendingFraming;
    uint32_t items[9];
    uint32_t dyes[9];
    uint32_t displayFlags;
    uint32_t teamColor;
    bool     cape;
    uint32_t modelAlpha;        // the last alpha given to the model, 255 before any
    float    backgroundOpacity;
    float    backgroundColor[4];
    float    backgroundTarget[4];
    float    yaw, yawTarget;
    float    zoom, zoomTarget;
    float    fov, fovTarget;
    float    hold;
    MathVec3 camera, cameraTarget;
    MathVec3 eye;               // of the last drawn frame
    unsigned renders;           // frames drawn with a model
    unsigned animated;          // frames whose model was animated
    unsigned drawn;             // models in the last frame's draw list, the background's included
    uint32_t mouseFlags;        // as last set
    float    extent[3];         // the model's layer 0 cylinder: radius, top, bottom (scaled)
};
bool GmDollGetInfo (FrameId doll, GmDollInfo * info);
