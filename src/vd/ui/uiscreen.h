// Screenshots: the screenshot key saves the next drawn frame as a numbered image in the
// "Screens" folder of the player's data folder and reports the file in the chat.
//
// The picture is read from the back buffer after a whole frame, so a capture comes in two
// halves: UiScreenCaptureBegin prepares the frame (the interface and cursor hidden one
// level, the detail raised), the root frame waits for frame message 68, and
// UiScreenCaptureEnd writes the file and undoes the preparation, whatever the outcome.
//
// Game thread only.
#pragma once
#include <cstdint>

// Chat texts: the file written (its path as the first literal) and no file possible.
const uint32_t UI_TEXT_SCREEN_SAVED  = 1862;
const uint32_t UI_TEXT_SCREEN_FAILED = 1863;

// Prepares the next frame; a second request while one waits is ignored.
void UiScreenCaptureBegin (bool withInterface);
// Ends the capture the root frame waited for; asserts that one was begun.
void UiScreenCaptureEnd ();
bool UiScreenCaptureIsWaiting ();

// The next free file name, "vd%03u.jpg" in "Screens" under the user-data folder (made with
// every missing level): one above the largest number present while that is below 1000,
// else the smallest unused number. False when the folder cannot be made or 1..999 are all
// taken. A name whose three characters before the extension are not digits counts as 0.
bool UiScreenPathNext (unsigned chars, wchar_t path[]);
// Writes the back buffer of the current mode to path as a JPEG file, or as a 24-bit BMP
// beside it (the extension changed in path) under the "bmp" switch or when the JPEG
// writer fails. False without a size or when the write fails.
bool UiScreenSave (unsigned chars, wchar_t path[]);
// Writes the back buffer of the current mode to path as a 24-bit BMP. False without a
// size or when the write fails.
bool UiScreenSaveBmp (const wchar_t path[]);
