// Type-the-name-to-confirm prompts: a prompt whose player must type a name (a character
// to delete, say) before its confirm button works. The prompt owns its children:
// GMNAMECONFIRM_CHILD_TEXT (the question), _EDIT (where the name is typed), _CONFIRM
// (starts disabled) and _CANCEL; the helpers below handle what they raise and measure
// them, so that every such prompt behaves alike.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GMNAMECONFIRM_CHILD_TEXT    = 0;
const uint32_t GMNAMECONFIRM_CHILD_EDIT    = 1;
const uint32_t GMNAMECONFIRM_CHILD_CONFIRM = 2;
const uint32_t GMNAMECONFIRM_CHILD_CANCEL  = 3;

// Notifications to the prompt's parent.
const uint32_t GMNAMECONFIRM_NOTIFY_CONFIRMED = 6;     // value1: the expected name
const uint32_t GMNAMECONFIRM_NOTIFY_CANCELLED = 7;

// The prompt's measure: the question and the edit box within 300 units, never narrower
// than 240; buttons 120 wide.
const float    GMNAMECONFIRM_TEXT_WIDTH   = 300;
const float    GMNAMECONFIRM_MIN_WIDTH    = 240;
const float    GMNAMECONFIRM_BUTTON_WIDTH = 120;

// A child notification of the prompt (data of FRAME_MSG_CHILD_NOTIFY). Each change of the
// typed text enables the confirm button exactly when the text, tidied by
// GameNameNormalize, equals expectedName (case-sensitive). Confirm notifies the parent
// CONFIRMED with expectedName, cancel CANCELLED; the prompt is then destroyed unless the
// parent destroyed it already.
void GmNameConfirmNotify (FrameId frame, const wchar_t expectedName[], const void * notify);
// Answers FRAME_MSG_MEASURE (its data) for such a prompt: as wide as the wider of the
// question and the edit box measured within GMNAMECONFIRM_TEXT_WIDTH, at least
// GMNAMECONFIRM_MIN_WIDTH; as tall as both, the taller button and two half text lines.
void GmNameConfirmMeasure (FrameId frame, const void * measure);
// FRAME_MSG_LAYOUT (its data): the question at the top, the edit box below, half a text
// line between them and above the buttons, cancel rightmost and confirm beside it along
// the bottom.
void GmNameConfirmLayout (FrameId frame, const void * layout);
