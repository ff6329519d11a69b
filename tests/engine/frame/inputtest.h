// Frames fed real input: a window of the test's own whose messages reach an interactive
// event context, which the test turns by hand (a scheduler platform of the test's own,
// as the event layer's tests do). The context's handlers are the frame system's input
// handlers; frames are made in the context's property context.
//
// The window is 100 x 80 pixels over the 1000 x 800-unit interface: a pixel is 10
// units, and Pixel() finds the pixel whose position lies at an interface point.
#pragma once
#include <windows.h>
#include <string>
#include "frametest.h"
#include "support/inputwindow.h"

namespace frametest {

class InputTest : public LayoutTest, protected inputwindow::CInputWindow {
protected:
    void SetUp () override;
    void TearDown () override;

    // Posts a message at the pixel of an interface point.
    void Post (UINT message, WPARAM wParam, float x, float y);
    void PostKey (UINT message, WPARAM key);
    // One turn of the context: every posted message becomes events and frame messages.
    void Turn ();
    // Lays the frames out so that the hit test sees them.
    static void Layout () { FrameLayoutUpdate(); }
};

// Procedure `name` answers its frame hit test with element (over its whole outer rectangle).
void AnswerElement (char name, uint32_t element);

} // namespace frametest
