// The book reader: an inventory item that is a book (an album, a scroll, a page
// collection or a single document) opened in a window ("Book", child 10 of the game
// view). The window keeps one open book; its pages are items of their own that the
// player puts into the book (item request 108) or takes out of it (109); using the book
// sends 107. The item client's later messages refresh or close the window, which never
// waits on a request.
//
// Messages to the window:
//   70 {u32 book item, u32 sound file id}: opens the book, or closes the window when that
//      book is already open. An item that is no book (its server data says so) is logged
//      and leaves the window as it was.
// The window follows 0x100000EC (refresh), 0x100000EF (closes when the book leaves the
// inventory), 0x100000F1 (sound, then close) and 0x10000104 (the open book changed: a
// reload, which takes the new page mask).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t BOOK_MSG_OPEN = 70;

uint32_t BkMainProc (const FrameMsgHdr & hdr, void * data, void * result);

#ifdef VD_TEST_BUILD
struct BookProbe {
    uint32_t bookItem;          // 0: none open
    uint32_t book;
    int32_t  type;
    uint32_t pageCount;
    uint32_t pageMask;
    // The scroll: what it shows (0 nothing yet, 1 contents, 2 page view), the page view's
    // page, the unroll value and whether it is rolled up.
    uint32_t scrollShows;
    uint32_t scrollPage;
    float    scrollValue;
    bool     scrollRolledUp;
    // The album: the page shown and the page being turned to (-1 none).
    int32_t  albumFront;
    int32_t  albumTurning;
};
// False when the frame holds no book.
bool BookProbeForTests (FrameId window, BookProbe * out);
// The sounds the album played since the last call (file ids), oldest first.
unsigned BookTakeSoundsForTests (uint32_t ids[], unsigned maximum);
#endif
