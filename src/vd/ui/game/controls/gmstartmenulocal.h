// What the start menu's list items and icons share: the drag that carries an item or an
// icon, and its cursors.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct GrModelHandle;

// The item's icon in the icon list (four images from icon x 4).
uint32_t GmStartMenuGetItemIcon (uint32_t item);

// A drag starts once the pointer has left the press point by this much (squared units).
const float GM_START_MENU_DRAG_ITEM_SQ = 16;
const float GM_START_MENU_DRAG_ICON_SQ = 64;
// The icon's size and the grab point of its drag.
const float GM_START_MENU_ICON_SIZE    = 24;
const float GM_START_MENU_ICON_GRAB    = 12;

// The drag frame showing the model (the caller's reference is closed), then the drag of
// kind carrying the item from the source frame.
void GmStartMenuDragBegin (FrameId source, GrModelHandle * model, uint32_t kind, uint32_t item);
// The cursor of the source while dragging, by the answer of the frame under it: refused
// (0) or placed (any other).
void GmStartMenuDragFeedback (FrameId source, uintptr_t answer);
// The drag frame and the source's cursor gone; the drop point less the grab offset, in
// dest's coordinates. Answers the target's answer.
uintptr_t GmStartMenuDragEnd (FrameId source, const void * dragEnd, FrameId dest, FramePointF * point);
bool GmStartMenuDragStarts (const FramePointF & press, float x, float y, float minSq);
