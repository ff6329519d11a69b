// Character creation (child 3 of the Game frame).
//
// Least form: an empty frame that keeps its create param; notifications 6 (created),
// 7 (cancelled) and 8 (enter the new character's map) reach the Game frame when they
// come. It answers nothing of the full screen's messages.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct CharCreateParam {
    uint32_t withCharacter;     // the creation was asked for with a character record
    FrameId  pregameFrame;
};

uint32_t CharCreateProc (const FrameMsgHdr & hdr, void * data, void * result);
