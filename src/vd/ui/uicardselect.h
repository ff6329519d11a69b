// The card carousel: a control with which the pre-game screens let the player pick one
// of several choices shown as cards on a curved row (uicardrow.h) in a small 3-D view
// of its own. The cards flip up one after the other when the carousel is first shown,
// grow when hovered or selected, scroll sideways when there are more than fit, and
// carry a picture and a caption. The mouse and the arrow keys (key codes 28 and 29
// back, 30 and 31 forward) pick a card; the parent hears of highlight, selection and
// clicks on cards that cannot be picked.
//
// Every card's frame is a clone of one shared mesh (184 vertices of format 0x107, 1014
// indices, four corner groups), kept while any card of any carousel lives.
//
// Contract: game thread only. Create it with UiCardSelectProc and a UiCardSelectParams
// whose visibleCards is at least 2 ("m_params.visibleCards >= 2"). Card indexes of the
// messages are the parent's own and are asserted; decoded text for a card that is gone
// is dropped.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct GrMaterialHandle;

struct UiCardSelectParams {
    float    cardWidth;         // view units
    float    cardHeight;
    float    endDepth;          // z of the row's ends
    float    curveDepth;        // the row bends by its half width times (curveDepth - endDepth)
    float    textResolution;    // screen pixels per caption text pixel
    uint32_t visibleCards;      // card places on the visible row, at least 2
};

uint32_t UiCardSelectProc (const FrameMsgHdr & hdr, void * data, void * result);

// Messages.
const uint32_t UI_CARDSELECT_MSG_ADD         = 70;   // const UiCardAdd *
const uint32_t UI_CARDSELECT_MSG_CLEAR       = 71;
const uint32_t UI_CARDSELECT_MSG_DISABLE     = 72;   // value: card index
const uint32_t UI_CARDSELECT_MSG_ENABLE      = 73;   // value: card index
const uint32_t UI_CARDSELECT_MSG_GET_SELECTED = 74;  // result: uint32_t, -1 none
const uint32_t UI_CARDSELECT_MSG_IS_ON_ROW   = 75;   // value: card index; result: uint32_t
const uint32_t UI_CARDSELECT_MSG_RESTART     = 76;   // the fade-in runs again
const uint32_t UI_CARDSELECT_MSG_SET_SELECTED = 77;  // value: card index (no notification)
const uint32_t UI_CARDSELECT_MSG_SET_MATERIAL = 78;  // const UiCardMaterial *
const uint32_t UI_CARDSELECT_MSG_SET_CAPTION = 79;   // const UiCardCaption *
const uint32_t UI_CARDSELECT_MSG_GET_FLAGS   = 80;   // value: card index; result: uint32_t UI_CARD_FLAG_* (tests)

struct UiCardAdd {
    uint32_t           selectable;
    GrMaterialHandle * material;    // the face's picture
    float              texture[4];  // u0, v0, u1, v1: v0 on the top edge
};
struct UiCardMaterial {
    uint32_t           index;
    GrMaterialHandle * material;
};
const uint32_t UI_CARD_CAPTION_VERTICAL = 0x1;
struct UiCardCaption {
    uint32_t        index;
    uint32_t        flags;          // UI_CARD_CAPTION_*
    uint32_t        unused;
    const wchar_t * coded;          // a coded string
};

// Card flags.
const uint32_t UI_CARD_FLAG_FADING     = 0x01;   // its fade-in has started
const uint32_t UI_CARD_FLAG_SELECTABLE = 0x02;
const uint32_t UI_CARD_FLAG_HIGHLIGHT  = 0x04;
const uint32_t UI_CARD_FLAG_SELECTED   = 0x08;
const uint32_t UI_CARD_FLAG_VERTICAL   = 0x10;
const uint32_t UI_CARD_FLAG_VISIBLE    = 0x20;   // on the row and drawn this frame

// Notifications to the parent; value1 points to a UiCardNotify for 6 and 7, value1 is
// the card index for 8. The parent may set the flag of 7: the selection's marks and the
// scroll then stay.
const uint32_t UI_CARDSELECT_NOTIFY_HIGHLIGHT  = 6;
const uint32_t UI_CARDSELECT_NOTIFY_SELECTED   = 7;
const uint32_t UI_CARDSELECT_NOTIFY_DISABLED   = 8;
struct UiCardNotify {
    uint32_t flag;                  // 6: by the mouse; 7: the click's flag, the parent's word
    uint32_t index;
};

// Sounds by archive file id.
const uint32_t UI_CARD_SOUND_FADE      = 175326;
const uint32_t UI_CARD_SOUND_HIGHLIGHT = 175324;
const uint32_t UI_CARD_SOUND_SELECT    = 175330;

// The shared frame mesh: vertex format, counts and groups (top-left, top-right,
// bottom-left, bottom-right); corner g's reference point lies at (+-0.18036, +-0.18036).
const uint32_t UI_CARD_MESH_FVF      = 0x107;
const unsigned UI_CARD_MESH_VERTICES = 184;
const unsigned UI_CARD_MESH_INDICES  = 1014;
const unsigned UI_CARD_MESH_GROUPS   = 4;
const float    UI_CARD_CORNER_INSET  = 0.18036f;
struct UiCardMeshVertex {
    float    position[3];
    uint32_t group;
    float    normal[3];
    float    uv[2];
};
static_assert(sizeof(UiCardMeshVertex) == 36, "format 0x107 is 36 bytes");
void UiCardMeshBuild (UiCardMeshVertex vertices[UI_CARD_MESH_VERTICES], uint16_t indices[UI_CARD_MESH_INDICES]);
// Cards alive in every carousel.
unsigned UiCardSelectGetCardCount ();
