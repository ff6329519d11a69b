// What the inventory interface's controls share: the material argument of their image
// lists and art, the coin handles of the gold display and the gold edit, and the base of
// the split prompts.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/ui/uiart.h"

// Image lists and art take their alpha from the model's (texture operation 7 with this
// argument): a window fading in or out, or a pane under a faded parent, fades them with
// the rest. The plain argument (0) reads the texture alone and draws them whole.
const uint32_t GM_INV_ART_OP  = 7;
const uint32_t GM_INV_ART_ARG = 18;

// The item cells' backgrounds: 20 images of 52 x 64 in art 512 x 256, the other art when
// the account's appearance value 6 is set.
UiArtImages GmInvCellImages ();

const uint32_t GM_GOLD_COIN_PLAT = 0;       // images of the coin art
const uint32_t GM_GOLD_COIN_GOLD = 1;

// A coin handle child (GmGoldHandleProc) of the image, dragging what its styles say,
// with its tooltip text.
FrameId GmGoldCoinCreate (FrameId parent, uint32_t childCode, uint32_t handleStyles, uint32_t image, TextId tip,
            const wchar_t name[]);

// The split prompts' pre-handler: CtlDefDlgProc as their base, the dialog frame styles
// 0x30 added.
bool GmSplitPromptPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer);
