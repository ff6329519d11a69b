// Error dialogs: an error record of the servers or of the client's own transactions
// becomes the text to show (chosen by the error's category and code), with the error's
// code and, where it helps, the addresses of the servers involved appended, in a small
// frame that holds a message dialog. The frame reports the player's answer to its
// parent as notification 6 (done) or 7 (the other answer) and then destroys itself.
//
// Records come from servers and clients: every field is read within the record's size
// (a field past its end reads as zero or empty), wide texts within their field (an
// unterminated one is cut), and an unknown code or sub-code gives the generic text.
// Nothing here asserts on a record's contents.
//
// Threads: the game thread. Texts are coded strings of the text module's per-thread
// buffers.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct ExeAddr;

// The least record size the Game frame builds for its own categories.
const unsigned UI_ERROR_RECORD_BYTES = 84;
// The largest record any category reads (category 14's suspension kind ends at 328).
const unsigned UI_ERROR_RECORD_MAX_BYTES = 328;

const uint32_t UI_ERROR_CATEGORY_CONNECT   = 13;
const uint32_t UI_ERROR_CATEGORY_LOGIN     = 14;
const uint32_t UI_ERROR_CATEGORY_ERROR     = 29;
const uint32_t UI_ERROR_CATEGORY_MAP_LEFT  = 31;
const uint32_t UI_ERROR_CATEGORY_PORTAL    = 55;

// Texts.
const TextId UI_TEXT_ERROR_GENERIC = 1272;
const TextId UI_TEXT_ERROR_CODE    = 1240;    // parameter 10 the text, 8 the code
const TextId UI_TEXT_ERROR_TITLE   = 23;
const TextId UI_TEXT_LITERAL       = 8;       // parameter 7 alone

// Frame styles of the error frames.
const uint32_t UI_ERROR_STYLE          = 0xA0;
const uint32_t UI_ERROR_STYLE_LONG     = 0x1000;
const uint32_t UI_ERROR_STYLE_WIDE     = 0x2000;
const uint32_t UI_ERROR_STYLE_FILL     = 0x80;    // the retry and category frames

// The text of an error record (bytes long) of a category; *errorCode receives its code,
// which portal errors 175 and 179 change to code x 10000 + sub-code.
const CodedString * UiErrorGetText (uint32_t category, const void * record, unsigned bytes, uint32_t * errorCode);
// The generic text of a code.
const CodedString * UiErrorGetCodeText (uint32_t code);
// text with the address (may be null; all zero is none) and, for code 7, the mission
// client's game-server address appended.
const CodedString * UiErrorAddAddresses (uint32_t code, const ExeAddr * address, const CodedString text[]);
// A territory's server trouble; *shown is set when the address (non-zero) was written.
const CodedString * UiErrorGetServerText (int32_t territory, const ExeAddr * address, bool * shown);
// A suspension of minutes of a kind.
const CodedString * UiErrorGetBanText (uint32_t minutes, uint32_t kind);
// The login library's errors (categories 55, 59, 60); see UiErrorGetText for the code.
const CodedString * UiErrorGetPortalText (const void * record, unsigned bytes, uint32_t * errorCode);
// text with its code written "%03u" (text 1240), as the error frames show it.
const CodedString * UiErrorAppendCode (const CodedString text[], uint32_t code);
// The text id of a login library sub-code, 0 when the sub-code has none.
TextId              UiErrorGetSubCodeTextId (uint32_t subCode);

// The frames, created under parent with childCode (null text: none is shown).
// A message frame: style 0xA0, plus 0x1000 with longText and 0x2000 with wide.
FrameId UiMessageBoxCreate (FrameId parent, uint32_t childCode, const CodedString coded[], bool longText, bool wide);
FrameId UiErrorShow (FrameId parent, uint32_t childCode, uint32_t category, const void * record, unsigned bytes);
FrameId UiErrorShowCode (FrameId parent, uint32_t childCode, uint32_t code);
// Texts 1273, 1274, 1275 with param (literal) for codes 25, 29, 31, else the generic one.
FrameId UiErrorCreateForCategory (FrameId parent, uint32_t childCode, uint32_t code, const wchar_t param[]);
FrameId UiErrorCreateRetry (FrameId parent, uint32_t childCode);
// Code 14 asks to retry, 104 is a question, any other shows text with its code.
FrameId UiErrorCreate (FrameId parent, uint32_t childCode, const CodedString text[], uint32_t code);

// The frames' procedures: create param the frame's coded text (null for the retry).
uint32_t UiErrorDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiErrorQuestionDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiErrorRetryDlgProc (const FrameMsgHdr & hdr, void * data, void * result);
// The inner dialog's child code in each frame.
const uint32_t UI_ERROR_CHILD_DIALOG = 0;
// Notifications of the frames to their parent: the answer that closes the matter (OK),
// and the other one (the question's Cancel, the retry's Retry).
const uint32_t UI_ERROR_NOTIFY_DONE  = 6;
const uint32_t UI_ERROR_NOTIFY_OTHER = 7;
