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

// The driver's private messages, handed over as if the window had received them.
const uint32_t OS_INPUT_MSG_REBUILD = 0x8000;   // the device is to be rebuilt (internal driver error)
const uint32_t OS_INPUT_MSG_RESET   = 0x8001;   // the Direct3D device was reset

// Record kinds.
const uint32_t OS_INPUT_KIND_REBUILD = 2;       // from OS_INPUT_MSG_REBUILD
const uint32_t OS_INPUT_KIND_RESET   = 3;       // from OS_INPUT_MSG_RESET

// One queued window message; the payload is the input-method layer's block, or null.
struct OsMsgRecord {
    HWND__ *  window;
    uint32_t  message;
    uintptr_t wParam;
    intptr_t  lParam;
    void *    payload;
};

// One input record handed to the engine.
struct OsInputRecord {
    uint32_t kind;
    int32_t  x;
    int32_t  y;
    uint32_t value;
    uint32_t second;
    void *   payload;
};

// Queues a message of the device window; returns the input-method layer's answer:
// non-zero when the window's default procedure must not see the message.
unsigned OsInputQueueMessage (HWND__ * window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The next record; false when no queued message makes one.
bool     OsInputGetRecord (OsInputRecord * record);
// The frame boundary of the device window, after every present.
void     OsInputEndFrame (HWND__ * window);
