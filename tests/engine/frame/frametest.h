// Test procedures that trace the messages they receive, and a fixture that brings the
// root frame up and down around each test (as frame-system start-up and shutdown do).
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>
#include "engine/frame/frame_local.h"

namespace frametest {

// One call of a test procedure.
struct Call {
    char      proc;             // 'A'..'Z'
    FrameId   frame;
    uint32_t  msg;
    uint32_t  classIndex;       // hdr.reserved
    uint32_t  classFlags;
    uintptr_t value;            // message 9: the create param; 2, 12, 50: the data value; 46/47: notify id
};

struct Trace {
    std::vector<Call> calls;
    // "P9 B9 C9": the calls of the given messages (every message when none are given).
    std::string Of (std::initializer_list<uint32_t> msgs = {}) const;
    // The same with the data value: "P2:0 Q2:1".
    std::string WithValues (std::initializer_list<uint32_t> msgs) const;
    // Only the calls that reached the given frame.
    std::string OfFrame (FrameId frame, std::initializer_list<uint32_t> msgs = {}) const;
    unsigned Count (char proc, uint32_t msg) const;
    void Clear () { calls.clear(); }
};

// How a test procedure behaves: the base it names on message 4, and a reaction to every
// message (its answer is the procedure's).
struct ProcSetup {
    char      base = 0;
    uint32_t  baseFlags = 0;
    bool      setBaseParam = false;
    void *    baseParam = nullptr;
    std::function<uint32_t (const FrameMsgHdr & hdr, void * data, void * result)> react;
};

extern Trace g_trace;

FrameProc   Proc (char name);
ProcSetup & Behave (char name);

// Makes the procedure answer message 52 with size and message 19 with insets (then any
// other reaction it has). Test screens are 1000 x 800 pixels at one unit each.
void Geometry (char name, FrameSizeF size, FrameRectF insets = { 0, 0, 0, 0 });
void ScreenReset ();

// The line height that tests register font style 0 at, on the built-in font.
const float LINE_HEIGHT = 12;

FrameRectF Outer (FrameId id);      // the frame's outer rectangle
void ExpectRect (const FrameRectF & expected, const FrameRectF & actual);     // within 0.001

// Passes every message from 70 up down the chain and adds 1 to the answer.
uint32_t PassDown (const FrameMsgHdr & hdr, void * data, void * result);

class FrameTest : public ::testing::Test {
protected:
    void SetUp () override;
    void TearDown () override;

    // A frame under parent (0 = the root) with no name.
    static FrameId Create (FrameId parent, char proc, uint32_t styles = 0, uint32_t childCode = 0);

    FrameId m_root = 0;
};

// A 1000 x 800 interface at one unit per pixel, the root laid out over it.
class LayoutTest : public FrameTest {
protected:
    void SetUp () override;
    void TearDown () override;
};

} // namespace frametest
