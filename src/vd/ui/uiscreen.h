// Screenshots: the screenshot key saves the next drawn frame.
//
// Least form: the key's two halves exist (the root frame waits for the drawn frame and
// ends the capture), and nothing is written yet.
#pragma once

// Prepares the next frame; a second request while one waits is ignored.
void UiScreenCaptureBegin (bool withInterface);
// Ends the capture the root frame waited for; asserts that one was begun.
void UiScreenCaptureEnd ();
bool UiScreenCaptureIsWaiting ();
