// What the book reader's files share (book.h): the open book's context, the page
// information, the album's turning rules and the scroll's rolling.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/frame/frameservice.h"
#include "vd/const/constitem.h"
#include "vd/ui/game/book/book.h"
#include "vd/ui/uismooth.h"

//===========================================================================
// The open book
//===========================================================================
const int32_t  BOOK_TYPE_ALBUM      = 0;
const int32_t  BOOK_TYPE_SCROLL     = 1;
const int32_t  BOOK_TYPE_COLLECTION = 2;
const int32_t  BOOK_TYPE_DOCUMENT   = 3;
const int32_t  BOOK_TYPES           = 4;        // also "no book"
const uint32_t BOOK_NO_TEXT         = 100298;
const uint32_t BOOK_PAGE_NO_ITEM    = 0xFFFFFFFF;
const uint32_t BOOK_PAGES_MAX       = 32;       // the mask's bits: page n is bit n-1
const uint32_t BOOK_DEF_PAGES_MAX   = 18;       // a book's pages: the item requests' page indices 0..17

// Book definition flag: the page view's extra button.
const uint32_t BOOK_FLAG_EXTRA_BUTTON = 0x2;
// Page definition flags.
const uint32_t BOOK_PAGE_COMPOSITE = 0x1;       // the picture is a composite model's texture
const uint32_t BOOK_PAGE_ICON      = 0x2;       // shown as a 64 x 64 icon
const uint32_t BOOK_PAGE_TAKEABLE  = 0x4;       // can be taken out of the book

struct BkContext {
    uint32_t bookItem;
    uint32_t book;              // ITEM_BOOKS: none
    uint32_t flags;
    uint32_t fileId;            // the book's picture, 0: none
    uint32_t titleText;         // BOOK_NO_TEXT: none
    int32_t  type;              // BOOK_TYPES: none
    uint32_t pageCount;         // the definition's pages + 1 (page 0: the contents)
    uint32_t pageMask;          // bit n-1: page n is in the book
};

// The one open book (a reset context while none is).
BkContext & BkContextGet ();
void        BkContextReset ();
// Fills *out from the item's book. False, logged, and *out untouched when the item is
// no live book (no book modifier, an index past the table, an unused row, a row
// without pages or a type past the four): the server's word decides, so this is no assertion.
bool        BkContextRead (uint32_t itemId, BkContext * out);
// The item's page mask with the bits past the book's pages dropped (logged).
uint32_t    BkReadPageMask (uint32_t itemId, uint32_t book, uint32_t pageCount);

// Page information of the open book, built on demand (page 0: the contents).
struct BkPageInfo {
    uint32_t                  page;
    uint32_t                  fillItem;     // the first inventory item of the page's definition
    bool                      present;
    const wchar_t *           title;        // coded; null when none
    const wchar_t *           altTitle;
    const wchar_t *           text;         // the page's own text (coded); null when none
    const ConstItemBookPage * def;          // null for page 0 or a page past the book
};
bool            BkPageInfoGet (uint32_t page, BkPageInfo * out);   // false past the book
bool            BkPagePresent (const BkContext & ctx, uint32_t page);
const wchar_t * BkPageShownTitle (const BkPageInfo & info);        // null for none
// The player's first inventory item of the page's definition, 0 when none.
uint32_t        BkPageFillItem (const BkContext & ctx, uint32_t page);
// The page (1 up) of the open book that the item fills, 0 when none.
uint32_t        BkPageOfItem (const BkContext & ctx, uint32_t itemId);
// The highest present page, 0 when the mask is empty.
uint32_t        BkHighestPresentPage (const BkContext & ctx);

//===========================================================================
// The album's turning (the sheet's free edge runs from 512, lying right, to 0)
//===========================================================================
const float    BK_ALBUM_WIDTH        = 512;
const float    BK_ALBUM_HEIGHT       = 450;
const float    BK_ALBUM_TURN_LEFT    = 179.2f;  // a sheet pulled from the left turns past this
const float    BK_ALBUM_TURN_RIGHT   = 332.8f;  // a sheet pulled from the right below this
const uint32_t BK_ALBUM_QUICK_MS     = 1000;
const unsigned BK_ELEMENT_NONE       = 6;
const uint32_t BK_SOUND_PAGE         = 145010;  // one sheet
const uint32_t BK_SOUND_PAGE_SLOW    = 145011;  // a slow turn or a sheet falling back
const uint32_t BK_SOUND_RIFFLE       = 145012;  // many sheets at once

// UiSmoothDamp over dt seconds in short steps (a long frame stays stable).
void BkSmoothStep (SmoothFollower * follower, float dt);

// The element of the spread under (x, y): corners 0-3, halves 4 and 5, else none.
unsigned BkAlbumElementAt (float x, float y);
inline bool BkAlbumElementIsRight (unsigned element) { return element == 1 || element == 3 || element == 5; }

enum EBkTurnDir { BK_TURN_BACKWARD = 0, BK_TURN_FORWARD = 1, BK_TURN_NONE = 2 };

// The turning state of an album: the follower of the sheet's angle, the page shown, the
// target page. Sounds go to the player given at construction (tests record them).
typedef void (* BkSoundPlayer) (uint32_t fileId);
class CBkAlbumTurn {
public:
    explicit CBkAlbumTurn (BkSoundPlayer sound) : m_sound(sound) { Reset(0, 1); }
    void Reset (int32_t page, uint32_t pageCount);
    void SetPageCount (uint32_t pageCount) { m_pageCount = pageCount; }
    // A press on an element at x; false when no sheet can be taken from there.
    bool Grab (unsigned element, float x, uint32_t nowMs);
    void Drag (float x);
    // The release on an element (BK_ELEMENT_NONE: by the half under x).
    void Release (unsigned element, float x, uint32_t nowMs);
    // Turns toward the page, one sheet at a time; fast: from 4 or more away the page 3
    // before it shows at once.
    void GoTo (int32_t page, bool fast);
    void Tick (float dt);

    bool       Settling () const;
    bool       Dragging () const { return m_dragging; }
    int32_t    Front () const { return m_front; }
    int32_t    Target () const { return m_target; }
    float      Angle () const { return m_angle.value; }
    EBkTurnDir Direction () const { return m_dir; }
    // The page the turning sheet uncovers (-1: no turn under way).
    int32_t    Turning () const { return m_dir == BK_TURN_NONE ? -1 : m_front + (m_dir == BK_TURN_FORWARD ? 1 : -1); }

private:
    void StartSheet (EBkTurnDir dir, float smoothTime);
    void Play (uint32_t fileId) { if (m_sound) m_sound(fileId); }

    BkSoundPlayer  m_sound;
    SmoothFollower m_angle;
    int32_t        m_front = 0;
    int32_t        m_target = 0;
    uint32_t       m_pageCount = 1;
    EBkTurnDir     m_dir = BK_TURN_NONE;
    bool           m_soundPerPage = false;
    bool           m_dragging = false;
    unsigned       m_grabElement = BK_ELEMENT_NONE;
    uint32_t       m_grabMs = 0;
};

//===========================================================================
// The scroll's rolling
//===========================================================================
const float    BK_SCROLL_ROLLED       = 0.1f;
const float    BK_SCROLL_ROLL_TIME    = 1.0f;
// A put or take the server refuses never changes the mask: after this long rolled up the
// scroll unrolls on the mask as it is rather than wait for ever.
const float    BK_SCROLL_WAIT_SECONDS = 5.0f;

enum EBkScrollShow { BK_SCROLL_SHOW_NOTHING, BK_SCROLL_SHOW_CONTENTS, BK_SCROLL_SHOW_PAGE };

class CBkScrollRoll {
public:
    CBkScrollRoll ();
    // Rolls up before a page goes in (page n) or comes out (page 0: the contents next).
    void          RollUp (uint32_t wantPage);
    // One step; the answer is what to show as the scroll unrolls again, or nothing. The
    // mask is the book's as the item client has it now.
    EBkScrollShow Tick (float dt, uint32_t pageMask);
    float         Value () const { return m_follower.value; }
    bool          RolledUp () const { return m_rolledUp; }
    bool          Waiting () const { return m_rolledUp && m_follower.value < BK_SCROLL_ROLLED; }

private:
    SmoothFollower m_follower;
    bool           m_rolledUp = false;
    uint32_t       m_wantPage = 0;
    float          m_waited = 0;
};

//===========================================================================
// Frames
//===========================================================================
// The book frames (child 0 of the window): 70 open, 71 reload, 72 refresh.
const uint32_t BK_BOOK_MSG_OPEN    = 70;
const uint32_t BK_BOOK_MSG_RELOAD  = 71;
const uint32_t BK_BOOK_MSG_REFRESH = 72;
const uint32_t BK_BOOK_MSG_PROBE   = 80;    // result: BookProbe
// Notifications of a book frame to the window.
const uint32_t BK_NOTIFY_CLOSE = 6;
const uint32_t BK_NOTIFY_USE   = 7;
const uint32_t BK_NOTIFY_TAKE  = 8;         // value1: the page
const uint32_t BK_NOTIFY_PUT   = 9;         // value1: the page

uint32_t BkAlbumProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t BkScrollProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t BkCollectionProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t BkDocumentProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// A sheet side's halves and shadow strips (album sides, 512 x 450)
//===========================================================================
enum EBkSheetRole { BK_SHEET_TURNING = 0, BK_SHEET_BENEATH = 1 };
struct BkSheetLayout {
    bool  halvesShown[2];       // left, right
    float x[2];                 // the halves' positions
    float width;                // each half's width (c)
    float rightShift;           // the right half's inside shifted left by this
    bool  stripsShown;
    float stripWidth;
    float stripX[2];            // one ending and one starting at the fold
    float stripOpacity;
};
const float BK_SHEET_HALF_MIN = 8;
const float BK_SHEET_STRIP_MAX = 128;
BkSheetLayout BkSheetPlace (float angle, EBkSheetRole role, EBkTurnDir state);

// A book frame's measure answer: its fixed size.
void BkMeasureAnswer (void * measureData, FrameSizeF size);
// A clipping box around a page (the album's halves, the scroll's contents and page view):
// its owner narrows it and shifts its inside (child BK_BOX_INSIDE), which keeps its whole
// page; the box crops at its own edges, not at the page's margins, so that what a page
// lays into its margins (a picture wider than its text) shows. Frame-specific messages
// go down to the inside, the inside's notifications up as the box's own.
const uint32_t BK_BOX_INSIDE = 0;
uint32_t BkBoxProc (const FrameMsgHdr & hdr, void * data, void * result);
// Plays an archive sound at the controlled character (recorded for tests).
void BkPlaySound (uint32_t fileId);
// A sheet side of the album: 70 {f32 angle, u32 role, u32 state} places its halves, 71
// with a page (-1 none, 0 contents, n a page) builds its spread, 80 answers its page.
struct BkSheetPlaceMsg {
    float    angle;
    uint32_t role;
    uint32_t state;
};
const uint32_t BK_SHEET_MSG_PLACE = 70;
const uint32_t BK_SHEET_MSG_PAGE  = 71;
const uint32_t BK_SHEET_MSG_GET   = 80;     // result: int32_t
uint32_t BkSheetProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Contents (the album's contents pages and the scroll's contents)
//===========================================================================
// A contents entry's button: its styles (enabled, hovered) and whether it takes presses.
struct BkEntryButton {
    uint32_t style;
    uint32_t hoverStyle;
    bool     enabled;
};
BkEntryButton BkContentsEntryButton (const BkContext & ctx, uint32_t page, bool scroll);
// The pages of {first .. end} (end inclusive, clamped to the book) that the dropped item
// fits: the item is one of the player's inventory items of the page's definition. None
// without a dropped item. The count is the answer.
unsigned BkScrollContentsPages (const BkContext & ctx, uint32_t dropped, uint32_t first, uint32_t end,
             uint32_t pages[BOOK_PAGES_MAX]);
// The scroll's contents (child 2): 72 {first, end, side} lists the pages; 80 answers the
// count and 81 the listed pages (a uint32_t[BOOK_PAGES_MAX]). It asks the scroll for the
// dropped item (BK_SCROLL_MSG_DROPPED, result: uint32_t, 0 none).
struct BkRangeMsg {
    uint32_t first;
    uint32_t end;
    uint32_t side;
};
const uint32_t BK_CONTENTS_MSG_FILL   = 72;
const uint32_t BK_CONTENTS_MSG_COUNT  = 80;
const uint32_t BK_CONTENTS_MSG_PAGES  = 81;
const uint32_t BK_SCROLL_MSG_DROPPED  = 82;
uint32_t BkScrollContentsProc (const FrameMsgHdr & hdr, void * data, void * result);
// The scroll's page view (child 3): 72 with the page shows it, 73 enables (1) or
// disables (0) its take-out button (child 0), whose press reports 9.
const uint32_t BK_SCROLL_PAGE_MSG_SHOW   = 72;
const uint32_t BK_SCROLL_PAGE_MSG_ENABLE = 73;
const uint32_t SCROLL_PAGE_CHILD_TAKE    = 0;
uint32_t BkScrollPageProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// The book's art: eleven files of the game's content, each drawn for the book types of
// its mask (bit t: type t)
//===========================================================================
enum EBkArt : unsigned {
    BK_ART_SCROLL_PAGE = 0, BK_ART_SCROLL_END = 1, BK_ART_SCROLL_SLOT = 2, BK_ART_LEFT = 3, BK_ART_LEFT_BARE = 4,
    BK_ART_MISSING = 5, BK_ART_RIGHT = 6, BK_ART_DOCUMENT = 7, BK_ART_STRIP_A = 8, BK_ART_STRIP_B = 9,
    BK_ART_BUTTON = 10, BK_ART_FILES = 11,
};
struct BkArtFile {
    uint32_t fileId;
    uint32_t width, height;
    uint32_t typeMask;
};
const BkArtFile & BkArtGet (unsigned art);
// A page half's background: the art scaled to the half's 256 x 450 (a turning half's
// inside is shifted or narrowed by its sheet, not the drawing).
const float BK_PAGE_WIDTH = 256;
void BkPaintPageArt (FrameId frame, const FrameRenderMsg & render, unsigned art);
// Releases the materials the art was drawn with (the window's end).
void BkArtRelease ();

//===========================================================================
// Book buttons: push buttons drawn from the book's button art. A small button keeps
// two styles of its art (0..4): 81 sets the one shown while enabled, 82 the one shown
// with the mouse over it. The 64 x 36 buttons (the album's corners, the scroll's close
// button) take their art by frame style.
//===========================================================================
const uint32_t BK_BUTTON_STYLE_CLOSE     = 0x800000;
const uint32_t BK_BUTTON_STYLE_CONTENTS  = 0x1000000;
const uint32_t BK_BUTTON_MSG_STYLE       = 81;
const uint32_t BK_BUTTON_MSG_HOVER_STYLE = 82;
const uint32_t BK_BUTTON_MSG_GET_STYLES  = 83;      // result: uint32_t[2] {style, hover style}
uint32_t BkButtonProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Page picture control (64 x 64 unless placed otherwise): shows a page's picture or an
// item's icon. Each message 70 replaces the picture.
//===========================================================================
enum EBkPictureLayout : uint32_t { BK_PICTURE_ICON = 0, BK_PICTURE_PAGE = 1 };   // other: none
struct BkPictureMsg {
    uint32_t source;        // non-zero: an archive picture file; 0: a composite model file's texture
    uint32_t fileId;
    uint32_t layout;        // EBkPictureLayout
    uint32_t dim;           // non-zero: faded to the range 0.3..0.8
};
const uint32_t BK_PICTURE_MSG_SET = 70;
const uint32_t BK_PICTURE_MSG_GET = 80;             // result: BkPictureMsg, the last set
const uint32_t BK_PICTURE_MSG_LOADED = 81;          // result: uint32_t, 1 while a picture is held to draw
// A page picture's texels of its 256 x 512 texture.
const float    BK_PICTURE_PAGE_U = 0.9375f;
const float    BK_PICTURE_PAGE_V = 0.64453125f;
const FrameSizeF BK_PICTURE_PAGE_SIZE = { 240, 330 };
uint32_t BkPictureProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Pages: the page background every page view builds on, the contents entry, the
// album's contents pages and page views, and the single document's text
//===========================================================================
// Page background: a base class (name it with UiCtlBasePre<BkPageBackgroundProc>) that
// draws a page half's art and answers the half's margins as its insets, so that the
// children lay out inside them. Nothing is drawn, and no margin kept, until message 71
// names the half; a scroll's pages draw the scroll's paper whichever half they are.
enum EBkHalf : uint32_t { BK_HALF_LEFT = 0, BK_HALF_RIGHT = 1, BK_HALF_UNSET = 2 };
const uint32_t BK_PAGE_MSG_BARE = 70;       // value: non-zero, a left half without a picture
const uint32_t BK_PAGE_MSG_HALF = 71;       // value: EBkHalf
const uint32_t BK_PAGE_MSG_GET  = 79;       // result: BkPageLook, what it draws now
struct BkPageLook {
    uint32_t   half;                        // EBkHalf
    bool       drawn;
    unsigned   art;                         // EBkArt, when drawn
    FrameRectF margins;                     // {left, bottom, right, top}
};
BkPageLook BkPageLookFor (int32_t bookType, uint32_t half, bool bare);
uint32_t   BkPageBackgroundProc (const FrameMsgHdr & hdr, void * data, void * result);

// Contents entry: one page of a contents list (the album's contents pages, the scroll's
// contents). Message 70 with the page fills it from the open book (a scroll's entries
// show no page number). It reports 6 (put the held page in) from its button and 7 (turn
// to the page) from its title, each with the page.
const uint32_t BK_ENTRY_MSG_PAGE     = 70;  // value: the page
const uint32_t BK_ENTRY_CHILD_BUTTON = 0;
const uint32_t BK_ENTRY_CHILD_TITLE  = 1;
const uint32_t BK_ENTRY_CHILD_LEADER = 2;
const uint32_t BK_ENTRY_CHILD_NUMBER = 3;
const uint32_t BK_ENTRY_NOTIFY_PUT   = 6;
const uint32_t BK_ENTRY_NOTIFY_TURN  = 7;
uint32_t BkContentsEntryProc (const FrameMsgHdr & hdr, void * data, void * result);
// The entry's row: where its title, leader and number go in an entry of the width, with
// the title's and number's natural widths and the text line's height.
struct BkEntryLayout {
    float titleX, titleWidth;
    float numberX, numberWidth;             // 0 wide: no number
    float leaderX, leaderWidth;
    bool  leaderShown;
};
const float BK_ENTRY_BUTTON_SIDE = 22;
BkEntryLayout BkEntryPlace (float width, float titleWidth, float numberWidth, bool numberShown, float line);

// The left (side 0) or right (side 1) contents page's range of an album.
BkRangeMsg BkAlbumContentsRange (uint32_t pageCount, uint32_t side);
// What a page's views show of it.
struct BkPageViewState {
    bool present;
    bool picture;           // the picture control shows the page's picture
    bool takeOut;           // the take-out button (present and takeable)
    bool extraShown;        // the book's extra button
    bool extraEnabled;      // ... only in an outpost
    bool putIn;             // absent, and the player holds an item that fills it
};
BkPageViewState BkPageViewStateFor (const BkContext & ctx, uint32_t page, bool outpost);
// The picture a page view shows for the page (layout none when it shows none).
BkPictureMsg BkPagePicture (const BkContext & ctx, uint32_t page);
// A half's state as its tests read it.
struct BkViewProbe {
    uint32_t        entries;        // contents: entries listed
    uint32_t        enabledMask;    // contents: bit i when entry i's button takes presses
    bool            picture;        // contents, an empty side: the book's picture shown
    bool            title;          // ... and its title
    BkPageViewState state;          // page views
};
const uint32_t BK_VIEW_MSG_SHOW  = 72;      // data: the page
const uint32_t BK_VIEW_MSG_PROBE = 80;      // result: BkViewProbe
// The contents page's children.
const uint32_t BK_CONTENTS_CHILD_RULE    = 0;
const uint32_t BK_CONTENTS_CHILD_PICTURE = 1;
const uint32_t BK_CONTENTS_CHILD_LIST    = 2;   // a scrolling view of a frame list of entries (item id: the page)
const uint32_t BK_CONTENTS_CHILD_TITLE   = 3;
const uint32_t BK_CONTENTS_CHILD_HEADING = 4;
uint32_t BkContentsPageProc (const FrameMsgHdr & hdr, void * data, void * result);
// The page views' children: the picture half's, then the text half's.
const uint32_t BK_PICTURE_CHILD_TAKE    = 0;    // "Take Out" (69950)
const uint32_t BK_PICTURE_CHILD_EXTRA   = 1;    // the book's extra button (31437)
const uint32_t BK_PICTURE_CHILD_RULE    = 2;
const uint32_t BK_PICTURE_CHILD_PICTURE = 3;
const uint32_t BK_PICTURE_CHILD_TITLE   = 4;
const uint32_t BK_TEXT_CHILD_PUT        = 0;    // a contents-style book button
const uint32_t BK_TEXT_CHILD_RULE       = 1;
const uint32_t BK_TEXT_CHILD_MISSING    = 2;    // the missing page's mark
const uint32_t BK_TEXT_CHILD_TEXT       = 3;    // a scrolling view of the page text
const uint32_t BK_TEXT_CHILD_HELD       = 4;    // "you hold this page" (69948)
const uint32_t BK_TEXT_CHILD_TITLE      = 5;
const uint32_t BK_TEXT_CHILD_ABSENT     = 6;    // "this page is missing" (69949)
const uint32_t BK_TEXT_CHILD_NUMBER     = 7;
const uint32_t BK_TEXT_MSG_ABSENT       = 70;   // value: non-zero, the page is not in the book
uint32_t BkPictureViewProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t BkTextViewProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// The open book's art set, the book buttons' images and the turning sheet's strips
//===========================================================================
// Frees the set loaded before and makes a material of every file whose mask has the
// type's bit (a type past the four loads nothing). Art outside the set draws nothing
// (logged once a set).
void BkArtLoad (int32_t type);
bool BkArtIsLoaded (unsigned art);
// The art over rect of the frame's layer 0, from texPos over texDims (texture units; a
// negative width mirrors it).
void BkPaintArt (FrameId frame, const FrameRectF & rect, unsigned art, const FramePointF & texPos,
         const FramePointF & texDims);

// A small book button's image in its 256 x 64 art of 32 x 32 images: state (0 normal, 1
// mouse over, 2 pressed or disabled) + 3 x style (0..4), the hover style while the
// mouse is over it.
const uint32_t BK_BUTTON_STYLES = 5;
uint32_t BkButtonImage (bool enabled, bool over, bool pressed, uint32_t style, uint32_t hoverStyle);
// A 64 x 36 button's image in its list of three (normal, over, pressed or disabled).
uint32_t BkButtonWideImage (bool enabled, bool over, bool pressed);
const FrameSizeF BK_BUTTON_WIDE_SIZE = { 64, 36 };

// The strips' children of a sheet side swap their places when the sheet turns backward:
// child 2 (art 8) ends at the fold going forward and starts there going backward.
// Message 70 tells a strip the direction (1 forward, 0 backward): going backward it draws
// its art mirrored, so that the shadow deepens toward the fold either way.
const uint32_t BK_STRIP_MSG_DIRECTION = 70;
// The strip's x for child 2 + strip (0 or 1) of a layout placed for the direction.
float BkSheetStripX (const BkSheetLayout & layout, uint32_t strip, EBkTurnDir state);

// The album's cursor: an image file with its hot spot at (7, 14).
const uint32_t BK_ALBUM_CURSOR_FILE = 274463;

// Book text view: a page's text (marked up) in a scrolling view. 72 with the page shows
// its text, from the top when the page changed; the view hides itself for a page
// without one.
const uint32_t BK_PAGE_TEXT_MSG_SHOW     = 72;  // value: the page
const uint32_t BK_PAGE_TEXT_MSG_HAS_TEXT = 81;  // result: uint32_t
const uint32_t BK_PAGE_TEXT_CHILD_VIEW = 0;   // the scrolling view of the text
uint32_t BkPageTextProc (const FrameMsgHdr & hdr, void * data, void * result);

// The single document's children.
const uint32_t BK_DOCUMENT_CHILD_CLOSE = 0;
const uint32_t BK_DOCUMENT_CHILD_TEXT  = 1;

//===========================================================================
// The scroll's whole, its contents and page slot, and the page collection
//===========================================================================
// Where the scroll's parts sit at unroll value u in a scroll of w x h: the end piece
// grows in over the last quarter of the unrolling, the content over the first three.
struct BkScrollLayout {
    bool  endShown;
    float endX, endWidth;
    float endShift;             // the end piece's picture shifted left by this
    float contentX, contentWidth;
    float contentShift;         // the content's inside shifted left by this
    float height;               // of both, from y 20
    float closeX, closeY;
};
const float BK_SCROLL_MARGIN_Y   = 20;
const float BK_SCROLL_CLOSE_LEFT = 139;     // the close button's left edge from the content's right edge
const float BK_SCROLL_CLOSE_Y    = 400;
const float BK_SCROLL_CLOSE_W    = 64;
const float BK_SCROLL_CLOSE_H    = 36;
BkScrollLayout BkScrollPlace (float w, float h, float u);
// Where a scroll's page (page view or contents) keeps its texts, from its edges: the
// page's margins {left, bottom, right, top} of 8, 12, 16, 24, and 8 more at the sides
// and the foot so that no text runs onto the page art's rule.
const FrameRectF BK_SCROLL_TEXT_MARGINS = { 16, 20, 24, 24 };
// The scroll's art from the open scroll's set: the region (texels from the art's top
// left) drawn over rect.
void BkPaintScrollArt (FrameId frame, const FrameRectF & rect, unsigned art, const FrameRectF & region);

// The scroll's page view answers 80 with this (tests).
struct BkScrollPageProbe {
    uint32_t page;
    bool     titleShown;
    bool     textShown;
    bool     takeEnabled;
};
const uint32_t BK_SCROLL_PAGE_MSG_PROBE = 80;
// Room the scroll's close button takes at the top right of its content (page view or
// contents): their texts keep clear of it.
FrameRectF BkScrollCloseRoom (float contentWidth, float contentHeight);
// The same two in a page's client units (width x height), whose page background
// answers the page's margins as its insets: the margins the texts keep beyond those
// insets (on the right, also all that lies past the page art's paper), and the close
// button's room.
struct BkScrollTextRoom {
    FrameRectF margins;
    FrameRectF close;
};
BkScrollTextRoom BkScrollTextRoomFor (FrameId page, float width, float height);

// The scroll's contents (bktoccipher.cpp) ask the scroll for the item the player dropped
// on it (BK_SCROLL_MSG_DROPPED) and for the item its page slot stands for (82 too: the
// dropped item is the one the slot's page takes). The page slot (child 2) asks the
// contents with BK_SLOT_MSG_ITEM (result: uint32_t, 0 none).
const uint32_t SCROLL_CONTENTS_CHILD_HINT    = 0;
const uint32_t SCROLL_CONTENTS_CHILD_SLOT    = 2;
const uint32_t SCROLL_CONTENTS_CHILD_HEADING = 4;
const uint32_t SCROLL_CONTENTS_CHILD_HELD    = 5;
const uint32_t SCROLL_CONTENTS_CHILD_ENTRY   = 10;  // + the entry's index
const uint32_t BK_SLOT_MSG_SHOW  = 70;              // data: the page
const uint32_t BK_SLOT_MSG_ITEM  = 83;              // to the contents; result: uint32_t item
const uint32_t BK_SLOT_MSG_PROBE = 80;              // result: BkSlotProbe
const uint32_t BK_SLOT_NOTIFY_DROPPED = 6;
const float    BK_SLOT_DRAG_DISTANCE2 = 9;          // squared units the mouse moves before a drag
struct BkSlotProbe {
    uint32_t page;
    bool     picture;       // the page's picture shown
    bool     dim;           // faded, at half opacity
    bool     dragging;
};
uint32_t BkPageSlotProc (const FrameMsgHdr & hdr, void * data, void * result);

// The page collection (bkbook.cpp): its grid (child 1) holds a slot per page 1..count-1,
// three to a row from the top left; 84 answers the grid's slots' pages (tests).
const uint32_t BK_COLLECTION_CHILD_GRID = 1;
const uint32_t BK_COLLECTION_COLUMNS    = 3;
const float    BK_COLLECTION_SLOT       = 64;
struct BkCollectionProbe {
    uint32_t count;
    uint32_t pages[BOOK_PAGES_MAX];
    FramePointF at[BOOK_PAGES_MAX];     // each slot's lower-left corner in the grid
};
const uint32_t BK_COLLECTION_MSG_PROBE = 84;     // 80 is every book frame's BookProbe
// The slot of page n (1 up) in a grid of the given height: column and row from the top.
FramePointF BkCollectionSlotAt (uint32_t page, float gridHeight);
