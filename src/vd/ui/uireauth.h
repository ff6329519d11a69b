// Two small frames: the re-authentication panel, shown in place of a panel that needs a
// live session (as child 1 of its parent, the panel itself being child 0), and the
// thumbnail picture of a map ("ImgThumb", "ImgMission") with an optional caption.
//
// Map ids come from servers: one outside the map table shows the solid square, logged.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The panel: the text 484 and the button 485, which opens the login-again dialog and
// stays disabled until that dialog has answered.
const uint32_t UI_REAUTH_CHILD_BUTTON = 0;
const uint32_t UI_REAUTH_CHILD_TEXT   = 1;
const uint32_t UI_REAUTH_CHILD_DIALOG = 2;
uint32_t UiReauthProc (const FrameMsgHdr & hdr, void * data, void * result);

// The thumbnail: created with a map id as the create param's value (877: none yet);
// message 70 with a map id as the value shows that map's picture.
const uint32_t UI_CTLTHUMB_STYLE_NO_BORDER  = 0x1000;
const uint32_t UI_CTLTHUMB_STYLE_NO_CAPTION = 0x2000;
const uint32_t UI_CTLTHUMB_CHILD_PICTURE    = 0;
const uint32_t UI_CTLTHUMB_CHILD_CAPTION    = 1;
const uint32_t UI_CTLTHUMB_MSG_SET_MAP      = 70;
const uint32_t UI_CTLTHUMB_FILE_MAP0        = 164483;     // map 0's picture
const uint32_t UI_CTLTHUMB_NO_PICTURE       = 0xFFFF00FF;
uint32_t UiCtlThumbProc (const FrameMsgHdr & hdr, void * data, void * result);
// The picture file of a map, 0 when it has none (or lies outside the table).
uint32_t UiCtlThumbPictureFile (uint32_t mapId);
