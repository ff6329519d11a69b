// The start menu: the HUD's launcher button ("StartMenuBar", the game view's child 110),
// its pop-up list of the 17 start-menu items, the item table (hotkeys, availability,
// labels) and the items' desktop icons (the game view's children 114..130).
//
// Least form until the start menu exists: the button is an empty frame, every item is
// shown and available, none has a hotkey or a desktop icon.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t START_MENU_ITEMS = 17;       // an item is 0..16; 17 none

uint32_t GmStartMenuBarProc (const FrameMsgHdr & hdr, void * data, void * result);

bool     GmStartMenuIsItemShown (uint32_t item);
bool     GmStartMenuIsItemEnabled (uint32_t item);
bool     GmStartMenuIsItemAvailable (uint32_t item);
// The item with keyCommand that is the *n-th match in item order, *n then counted on;
// START_MENU_ITEMS when there is none.
uint32_t GmStartMenuFindItemForKey (uint32_t keyCommand, unsigned * n);
bool     GmStartMenuIsIconPlaced (uint32_t item);
void     GmStartMenuCreateIcon (uint32_t item, FrameId parent, uint32_t childCode);
// Opens the list of the button, or closes it when open.
void     GmStartMenuBarToggle (FrameId button);
