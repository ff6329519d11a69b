// Controls on the real frame system fed real input: FrameInit on an interactive event
// context (support/framesys.h) whose window, a real one under Xvfb, receives posted key
// and mouse messages; the test runs the context's turns by hand, game time advancing
// 16 ms a turn. The device runs over the recording driver: nothing here looks at pixels.
//
// Labels decode from the tests' own string files in two languages (see tests.cmake):
// strings_0.txt is language 0, strings_1.txt language 1.
//
// A recording skin class pushed above a control (Skin) logs what the control asks of its
// own frame: content requests, text-draw records and notifications; a dialog made by
// Dialog() logs the notifications its children raise.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "engine/frame/frame.h"
#include "support/ddirecorder.h"
#include "support/inputwindow.h"

namespace ctlinput {

// Text ids of the tests' string files (both languages).
const uint32_t TEXT_SAVE    = 1;    // "_Save" / "_Sichern"
const uint32_t TEXT_DIGIT   = 2;    // "Slot _3" / "Platz _4"
const uint32_t TEXT_END     = 3;    // "End_" / "Ende_"
const uint32_t TEXT_PUNCT   = 4;    // "Ok_!" / "Gut_?"
const uint32_t TEXT_TWO     = 5;    // "_Load _More" / "_Laden _Mehr"
const uint32_t TEXT_HELLO   = 6;    // "Hello" / "Hallo"
const uint32_t TEXT_LITERAL = 7;    // "%str1%": its literal parameter, in both

// What the skins and dialogs saw, in order.
struct Log {
    std::vector<std::string> lines;
    std::string Joined () const;                    // "a | b | c"
    // The lines that start with prefix, joined.
    std::string Of (const std::string & prefix) const;
    void Clear () { lines.clear(); }
};
extern Log g_log;

// Skin answers: a button's box metrics for message 80 (none when boxHeight is 0).
struct SkinSetup {
    float boxHeight = 0, boxWidth = 0, gap = 0;
};
extern SkinSetup g_skin;

// Logs, then passes everything down:
//   "req <frame tag> <selector> L<layer> <x0>,<y0>,<x1>,<y1>"      content requests (1)
//   "text <tag> '<text>' <x0>,<y0>,<x1>,<y1> f<format> d<draw> v<value>"  a button's text-draw records (79)
//   "notify <tag> <id>"                                              notifications (47) from 6 up
//   "render <tag> <layers>"                                          renders (8)
uint32_t SkinProc (const FrameMsgHdr & hdr, void * data, void * result);
// Logs "child <child code> <notify id> <value1>" for every notification of a child from
// 6 up; its base is CtlDefDlgProc.
uint32_t DialogLogProc (const FrameMsgHdr & hdr, void * data, void * result);

class CtlInputTest : public ::testing::Test, protected inputwindow::CInputWindow {
protected:
    void SetUp () override;
    void TearDown () override;

    // One turn of the context: text files polled, posted messages become events, tick,
    // timers, layout, render.
    void Turn ();
    void Turns (unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            Turn();
    }
    // Turns until done() holds; false after a minute.
    bool TurnUntil (const std::function<bool ()> & done);
    static const DWORD TURN_UNTIL_MS = 60000;

    // A dialog (CtlDefDlgProc with a logging class above) over the interface's lower-left
    // 1000 x 800 units.
    FrameId Dialog (FrameId parent = 0, uint32_t styles = 0);
    // A frame with the skin class above its control.
    FrameId Control (FrameId parent, FrameProc proc, uint32_t styles, uint32_t childCode, void * createParam,
                const FrameRectF & rect, const char tag[]);

    // Posted input. Points in interface units (the window's pixel size is 1 unit).
    void Press (float x, float y, unsigned button = 0);
    void Release (float x, float y, unsigned button = 0);
    void Move (float x, float y, bool held);
    void Click (float x, float y) { Press(x, y); Release(x, y); }
    // A key down and up, with the modifier keys (VK_SHIFT, VK_CONTROL, VK_MENU) held around it.
    void Key (UINT vk, std::initializer_list<UINT> modifiers = {});
    void KeyDown (UINT vk);
    void KeyUp (UINT vk);

    // Switches the text language and tells the frames (font set broadcast).
    void SetLanguage (unsigned language);

    static FramePointF Centre (FrameId frameId);
    // The colour (RGB) of the first texel of the first model of a content layer, 0 for an
    // empty layer: a solid colour's, or a text ramp's. Textures keep fewer bits per
    // channel than the colours asked for: compare with SameColor.
    uint32_t LayerColor (FrameId frameId, unsigned layer);
    static bool SameColor (uint32_t argb, uint32_t rgb);
    static unsigned LayerCount (FrameId frameId, unsigned layer);

    // Set before SetUp: the context records into, or replays from, these.
    CEventRecordStream *   m_recordStream = nullptr;
    CEventPlaybackSource * m_playbackSource = nullptr;

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    bool              m_live = false;       // the context runs
    std::wstring      m_archivePath;
    void *            m_archive = nullptr;
};

} // namespace ctlinput
