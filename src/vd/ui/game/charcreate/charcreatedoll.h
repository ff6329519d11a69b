// The creation preview "Doll" (row 4 of the creation wizard, charcreate.h), its
// download indicator and the camera help panel.
//
// The preview keeps the pre-game scene's creation character (uipregame.h, messages
// 74-76) in step with the creation context: the appearance word, and slot by slot the
// items the game server put on the character. An item whose art is not yet in the local
// archive is held back (its slot shows empty), its files are asked of the download
// layer and it is retried every frame; the indicator "Download" shows one icon per
// waiting equipment slot meanwhile. Weapons (equip slots 0 and 1) and the helmet
// (equip slot 4) show only in the body state, the helmet only with the context's head
// option on. While the preview lives, texture changes are applied without a per-frame
// budget, and the preview drives the composite and model clocks.
//
// File readiness is cached per archive file id for the whole process: a file asked of
// the download layer once is not asked again, and a file found complete stays ready;
// its handle is closed as soon as it is. The cache's nodes go when the preview's class
// shuts down.
//
// Contract: game thread only. The preview is created with the creation context as its
// create param (asserts "msg.createParam"); item ids from the server that the item
// client does not know are logged ("Invalid item id %u set on slot %u") and shown as
// empty.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t CharCreateDollProc (const FrameMsgHdr & hdr, void * data, void * result);
// The indicator (the preview's child 0): messages 70 and 71 with an equip slot value.
uint32_t CharCreateDownloadProc (const FrameMsgHdr & hdr, void * data, void * result);
// The camera help panel (row "CameraHelp"): a text and a picture of the mouse.
uint32_t CharCreateCameraHelpProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t CHARCREATE_DOLL_CHILD_DOWNLOAD   = 0;
const uint32_t CHARCREATE_DOWNLOAD_CHILD_LABEL  = 0;     // icons: child equip slot + 1
const uint32_t CHARCREATE_DOWNLOAD_MSG_WAIT     = 70;    // value: equip slot
const uint32_t CHARCREATE_DOWNLOAD_MSG_READY    = 71;    // value: equip slot
const uint32_t CHARCREATE_HELP_CHILD_TEXT       = 0;
const uint32_t CHARCREATE_HELP_CHILD_IMAGE      = 1;

// Whether every file of the item is in the local archive (a composite item: the
// component files of its composite id); false while the creation frame waits for the
// login server's confirmation.
bool CharCreateItemFilesReady (FrameId creationFrame, uint32_t itemId);
// Whether the archive file is complete; the first question about a file asks the
// download layer for it. closeWhenReady closes the kept handle once it is.
bool CharCreateFileReady (uint32_t fileId, bool closeWhenReady);

// For tests: the preview's missing mask (bit e: equip slot e waits), the indicator's
// waiting equip slots in order, and the readiness cache's node count.
uint32_t CharCreateDollGetMissing (FrameId doll);
unsigned CharCreateDownloadGetSlots (FrameId indicator, uint32_t slots[], unsigned capacity);
unsigned CharCreateFileCacheCount ();
