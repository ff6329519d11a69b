// The platform input layer: the device window queues every message it receives here,
// and the engine takes the queued messages back as input records, once per frame.
//
// Only what the graphics driver needs exists so far: the queue with its frame marks
// (unread messages are dropped after two frames) and the records of the driver's own
// messages; every other message is queued and makes no record yet.
//
// Threads: the thread that owns the device window and pumps its messages.
#pragma once
#include <cstdint>

struct HWND__;

// A queued window message; the payload is the input-method layer's block, or 0.
struct OsMsgRecord {
    HWND__ *  window;
    uint32_t  message;
    uintptr_t wParam;
    intptr_t  lParam;
    uintptr_t payload;
};

// What the engine reads: kind (OS_INPUT_*), then the fields the kind uses.
struct OsInputRecord {
    uint32_t  kind;
    int32_t   x;
    int32_t   y;
    uint32_t  value;
    uint32_t  value2;
    uintptr_t payload;
};

// Record kinds made so far.
enum {
    OS_INPUT_APP_0 = 2,          // application message 0x8000
    OS_INPUT_APP_1 = 3,          // application message 0x8001
};

// The graphics driver's private messages, handed over as if the window had received them.
const uint32_t OS_MSG_APP_0 = 0x8000;   // the device is to be rebuilt (internal driver error)
const uint32_t OS_MSG_APP_1 = 0x8001;   // the Direct3D device was reset

// Queues the message and returns the input-method layer's answer: true when the
// window's default procedure must not see it.
bool OsInputQueueMessage (HWND__ * window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The next queued message that makes a record; false when none is left.
bool OsInputGetRecord (OsInputRecord * record);
// Once a frame, from the graphics driver: unread messages are kept for two frames, then
// dropped.
void OsInputEndFrame (HWND__ * window);
