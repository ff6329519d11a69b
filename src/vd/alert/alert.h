// The program's two fixed modal alerts, for failures that happen before or outside the
// game's own interface (a graphics device that cannot be created, a failing driver, an
// unsupported video card): a 600 x 200 window titled with the product name showing a
// message, a link to a page of the support site and OK, or a question with Yes and No.
// Each blocks the calling thread in a message loop (pumping every message of the
// thread) until it closes; a window that cannot be created returns at once.
//
// Texts are narrow, in the current language's code page. Clicking the link minimises
// the game's window, if any, opens the page and leaves the alert open.
#pragma once
#include <cstdint>

void AlertShow (const char message[], unsigned pageId);
// True when Yes was chosen; false for No or a window closed otherwise.
bool AlertAskYesNo (const char message[], const char question[], unsigned pageId);

// For tests: how a page is opened (null: UrlOpenById), so that no browser starts.
void AlertSetPageOpener (uintptr_t (* open) (unsigned pageId));
