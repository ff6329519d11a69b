// The reconnect dialog ("DlgReconnect"): asks whether to rejoin the game the player was
// in, Yes (notification 6) or No (notification 7). With the countdown flag Yes stays
// disabled for 3 seconds, counted down beside it. The parent destroys the dialog after
// either answer.
//
// UiCountdown, the seconds counted up towards 0, serves other controls too.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// A countdown of n seconds starts at -n and is over once its whole seconds reach 0.
struct UiCountdown {
    float value;
};
void UiCountdownSet (UiCountdown * countdown, int seconds);      // value = seconds (negative to count)
// Adds the elapsed seconds; *changed says whether the whole second changed.
void UiCountdownAdvance (UiCountdown * countdown, float elapsed, bool * changed);
int  UiCountdownGet (const UiCountdown & countdown);            // floor of the value
// Text 1130 with the minutes (literal 7) and seconds (literal 8) of |whole seconds|,
// each "%02i" within two characters. Valid until the text buffers are recycled.
const CodedString * UiCountdownText (const UiCountdown & countdown);
const TextId UI_TEXT_COUNTDOWN = 1130;

// The create param.
struct DlgReconnectParam {
    uint32_t        countdown;      // non-zero: Yes starts disabled for 3 seconds
    const wchar_t * message;        // coded
};

// Children by code.
const uint32_t DLG_RECONNECT_CHILD_ICON    = 0;
const uint32_t DLG_RECONNECT_CHILD_MESSAGE = 1;
const uint32_t DLG_RECONNECT_CHILD_TIMER   = 2;     // only while counting
const uint32_t DLG_RECONNECT_CHILD_YES     = 3;
const uint32_t DLG_RECONNECT_CHILD_NO      = 4;
const int      DLG_RECONNECT_COUNTDOWN_S   = 3;

// Notifications to the parent.
const uint32_t DLG_RECONNECT_NOTIFY_YES    = 6;
const uint32_t DLG_RECONNECT_NOTIFY_NO     = 7;

uint32_t DlgReconnectProc (const FrameMsgHdr & hdr, void * data, void * result);
