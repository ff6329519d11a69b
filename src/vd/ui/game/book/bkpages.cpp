// What an album's sheet spreads hold: the two contents pages, and a page's picture view
// (left) and text view (right) (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

// Decides what each half of an open book displays and applies it to frames. Free functions first
// work out values from their arguments: a page range, a page's state, its picture, a half's art
// and margins, an entry's placement. The frame classes take a fill or show message, read the
// shared book context, set up their children and invalidate the layout, and OnLayout then places
// the children from measured sizes. Clicks go the other way, from a child to its class and on to
// the parent with a page number. The half must be set on the background class before layout,
// because the page's margins depend on it.
BkRangeMsg BkAlbumContentsRange (uint32_t pageCount, uint32_t side) {
    // Pages 1 to 9 on the left, 10 to 18 on the right; a side past the book is empty.
    if (side == 0)
        return { std::min(1u, pageCount), std::min(10u, pageCount), 0 };
    // The end is exclusive and pageCount counts the unused page 0. With pageCount 12 the left side
    // is 1 to 9 and the right is { 10, 12 }, so pages 10 and 11. With pageCount 6 the right is {
    // 6, 6 }, where first equals end and the side is empty.
    return { std::min(10u, pageCount), std::min(19u, pageCount), 1 };
}

// Works out what a page view may show and offer. Out of range pages and books get the zeroed
// state, in which nothing is present and no button is offered, not even the extra one.
BkPageViewState BkPageViewStateFor (const BkContext & ctx, uint32_t page, bool outpost) {
    BkPageViewState state = {};
    // This check must come before the table lookup below: page 0 would index first[-1], and the
    // book number selects the definition.
    if (page == 0 || page >= ctx.pageCount || ctx.book >= ITEM_BOOKS)
        return state;
    // Pages are numbered from 1 and the definitions from 0, so page 3 is first[2].
    const ConstItemBookPage & def = ConstItemGetBook(ctx.book).first[page - 1];
    state.present = BkPagePresent(ctx, page);
    state.picture = state.present && def.fileId != 0;
    state.takeOut = state.present && (def.value & BOOK_PAGE_TAKEABLE);
    // The extra button depends on the book's flag and the map, not on whether this page is
    // present. Off the outpost it is still shown, but disabled.
    state.extraShown = (ctx.flags & BOOK_FLAG_EXTRA_BUTTON) != 0;
    state.extraEnabled = state.extraShown && outpost;
    // Taking out and putting in exclude each other: the first needs a present page, the second an
    // absent one for which a fill item is found.
    state.putIn = !state.present && BkPageFillItem(ctx, page) != 0;
    return state;
}

// Describes the picture for the left half. An invalid page, an absent page and a page without a
// file all return the same default message.
BkPictureMsg BkPagePicture (const BkContext & ctx, uint32_t page) {
    // The layout ~0u stands for no picture. CBkPictureView::Show accepts just the icon and page
    // layouts, so this value hides the control and selects the bare art.
    BkPictureMsg picture = { 1, 0, ~0u, 0 };
    if (page == 0 || page >= ctx.pageCount || ctx.book >= ITEM_BOOKS || !BkPagePresent(ctx, page))
        return picture;
    const ConstItemBookPage & def = ConstItemGetBook(ctx.book).first[page - 1];
    if (!def.fileId)
        return picture;
    picture.source = def.value & BOOK_PAGE_COMPOSITE ? 0 : 1;
    picture.fileId = def.fileId;
    // The icon flag picks the layout independently of the composite flag, which affects the source
    // alone.
    picture.layout = def.value & BOOK_PAGE_ICON ? BK_PICTURE_ICON : BK_PICTURE_PAGE;
    return picture;
}

// Picks the art and margins of a page half. The bare flag has an effect on just one case, the left
// half of a book that is not a scroll.
BkPageLook BkPageLookFor (int32_t bookType, uint32_t half, bool bare) {
    BkPageLook look = {};
    look.half = half;
    // An unknown half leaves drawn false. The background then paints nothing and leaves the insets
    // it was asked for untouched.
    if (half != BK_HALF_LEFT && half != BK_HALF_RIGHT) {
        look.half = BK_HALF_UNSET;
        return look;
    }
    look.drawn = true;
    // The scroll test comes before the half test, so both halves of a scroll share one art and one
    // set of margins.
    if (bookType == BOOK_TYPE_SCROLL) {
        look.art = BK_ART_SCROLL_PAGE;
        look.margins = { 8, 12, 16, 24 };
    }
    else if (half == BK_HALF_RIGHT) {
        look.art = BK_ART_RIGHT;
        look.margins = { 8, 20, 20, 24 };
    }
    else {
        // The binding is on the left half's right.
        look.art = bare ? BK_ART_LEFT_BARE : BK_ART_LEFT;
        look.margins = { 20, 12, 8, 24 };
    }
    return look;
}

BkEntryLayout BkEntryPlace (float width, float titleWidth, float numberWidth, bool numberShown, float line) {
    BkEntryLayout l = {};
    // Without a number its width stays 0 and its x is the right edge, so the title may use the
    // whole rest of the row.
    l.numberX = width;
    if (numberShown) {
        l.numberWidth = numberWidth + 4;
        l.numberX = width - l.numberWidth;
    }
    l.titleX = BK_ENTRY_BUTTON_SIDE + 2;
    // The number keeps its room and the title gives way. In a row of 200 with the number at 180
    // and the title at 22, a title of 300 is cut to 158. The inner maximum keeps a row narrower
    // than its button from giving a negative width.
    l.titleWidth = std::min(std::max(titleWidth, 0.0f), std::max(l.numberX - l.titleX, 0.0f));
    const float space = l.numberX - l.titleX - l.titleWidth;
    l.leaderShown = numberShown && space > 2 * line;
    l.leaderX = l.titleX + l.titleWidth + line / 2;
    l.leaderWidth = std::max(space - line, 0.0f);
    return l;
}

namespace {

const uint32_t TEXT_CONTENTS      = 71972;
const uint32_t TEXT_NUMBER        = 4;
const uint32_t TEXT_LITERAL       = 8;
const uint32_t TEXT_TAKE_OUT      = 69950;
const uint32_t TEXT_EXTRA         = 31437;
const uint32_t TEXT_ABSENT        = 69949;
const uint32_t TEXT_HELD          = 69948;
// One fixed run of dots serves rows of different widths: the layout sizes the leader's frame and
// does not build a new string.
const wchar_t  LEADER_DOTS[]      = L" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";
const uint32_t TITLE_COLOR        = 0xFF054B50;
const uint32_t TITLE_HOVER_COLOR  = 0xFF09828B;
// The pages' ink: the texts' default colour is for dark panels, these are paper.
const uint32_t INK_COLOR          = 0xFF3C2C1C;
// The same colour as the ink, with 0x80 in place of 0xFF in the top byte.
const uint32_t RULE_COLOR         = 0x803C2C1C;
const unsigned TEXT_STYLE         = 12;
const unsigned TITLE_STYLE        = 13;
const unsigned NUMBER_STYLE       = 14;
const uint32_t TITLE_STYLES       = 0x24000;
const uint32_t CENTERED           = CTLTEXT_STYLE_CENTER_H;
const uint32_t LEADER_STYLES      = CTLTEXT_STYLE_SINGLE_LINE;
const uint32_t VIEW_STYLES        = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// The least height of an entry. OnMeasure goes above it when the title's height plus 8 is larger.
const float    ENTRY_ROW          = 30;
const float    RULE_GAP           = 6;
const float    BUTTON_WIDTH       = 100;
const float    BUTTON_HEIGHT      = 30;
// Both the mark's size on the page and the part of its art that is sampled, so changing it alters
// the crop as well.
const FrameSizeF MISSING_SIZE     = { 101, 103 };
// Codes the page views send to their parent, each with the shown page's number as its value.
const uint32_t NOTIFY_PUT         = 6;
const uint32_t NOTIFY_EXTRA       = 7;
const uint32_t NOTIFY_TAKE        = 8;

// What a page shows without taking presses: a press on it goes on to the frames behind
// (the album turns its sheets by their halves).
void Passive (FrameId frame) {
    FrameSetMouseFlags(frame, 0, FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT);
}

// A scrolling view that keeps its wheel and its bar, and passes presses on its page on.
FrameId PassiveView (FrameId parent, uint32_t styles, uint32_t code, const CtlViewChildParams & page) {
    // The creation parameter is passed by address, and both callers give a temporary that ends
    // with their own statement. It must not be relied on after creation.
    const FrameId view = FrameCreate(parent, styles, code, UiCtlViewProc, (void *)&page, nullptr);
    Passive(view);
    // The view's clip: the page's parent.
    Passive(FrameGetParent(CtlViewGetPage(view)));
    Passive(CtlViewGetPage(view));
    return view;
}

// Creates a passive text in the paper ink. A null string is used for texts that are filled in
// later through CtlTextSetCodedText.
FrameId Text (FrameId parent, uint32_t styles, uint32_t code, const CodedString * coded, unsigned style) {
    const CtlTextCreateParam param = { coded };
    const FrameId text = FrameCreate(parent, styles, code, CtlTextProc, (void *)&param, nullptr);
    Passive(text);
    FrameSetTextStyle(text, style);
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&INK_COLOR, nullptr);
    return text;
}

FrameId PushButton (FrameId parent, uint32_t code, uint32_t text) {
    const CtlBtnCreateParam param = { TextFromId(text) };
    // Created hidden, so a button stays out of sight until the first Show has a page state to
    // judge it by.
    return FrameCreate(parent, FRAME_STYLE_HIDDEN | UI_CTLBTN_STYLE_FRAMED, code, UiCtlBtnProc, (void *)&param,
        nullptr);
}

// The book item's own name, null while the client does not know it.
const CodedString * BookName () {
    const uint32_t item = BkContextGet().bookItem;
    // On null the callers leave their heading as it is, so an unknown name does not wipe a text
    // that is already there.
    return ItemCliIsDetailKnown(item) ? ItemCliGetName(item, ITEM_NAME_CACHED, 0) : nullptr;
}

// The client width of a page half: its art's width less its margins. The width a sheet
// gives a turning half is no measure: the half is narrowed, not its page.
float PageWidth (FrameId frame) {
    // The insets are the margins CBkPageBackground answers, and they differ by half. This is why
    // the fills send BK_PAGE_MSG_HALF before they invalidate the layout.
    FrameRectF insets = {};
    FrameGetInsets(&insets, frame);
    return BK_PAGE_WIDTH - insets.x0 - insets.x1;
}

// A picture's left edge from its page's client edge: centred on the page's art, not on
// its text column, which a page picture (240 wide) outgrows into the margins.
float PictureX (FrameId frame, float width) {
    FrameRectF insets = {};
    FrameGetInsets(&insets, frame);
    // The result may be negative, which puts the edge inside the margin. With a page 260 wide, a
    // left margin of 20 and a picture of 240 it is 10 - 20 = -10.
    return (BK_PAGE_WIDTH - width) / 2 - insets.x0;
}

// A page's heading across its top and a rule under it; the answer is the top of what is
// left below them.
float PlaceHeading (FrameId heading, FrameId rule, float width, float top) {
    // Heights here run upward from the foot, and a rect is given by its lower corner, so going
    // down the page means subtracting. With top 400 and a title height of 18 the heading covers
    // 382 to 400, the rule 375 to 376, and the answer is 369. The heading gets one line of height,
    // however long its text.
    const float height = FrameGetStyleTextHeight(TITLE_STYLE);
    FrameSetRect(heading, { 0, top - height }, { width, height });
    top -= height + RULE_GAP;
    FrameSetRect(rule, { 0, top - 1 }, { width, 1 });
    return top - 1 - RULE_GAP;
}

// Measures one dimension of a frame, counting a hidden frame as 0 so that it claims no room.
// Callers after a width pass 0 as the limit; callers after a height pass the width the text will
// have.
float Measured (FrameId frame, float width, bool height) {
    FrameSizeF size = {};
    if (FrameIsShown(frame))
        FrameMeasure(frame, &size, { width, 0 });
    return height ? size.h : size.w;
}

//===========================================================================
// Page background
//===========================================================================
class CBkPageBackground : public UiCtlInstance {
public:
    // Takes the messages that set and report a half's look. The contents page and the page views
    // send these to their own frame, and this class, which sits below them there, acts on them.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_PAGE_MSG_BARE:
                // The pointer is used as a flag, null for not bare. A repaint is enough here,
                // since bare changes the art and leaves the margins alone.
                if ((data != nullptr) != m_bare) {
                    m_bare = data != nullptr;
                    FrameInvalidateContent(m_frameId);
                }
                return 0;
            case BK_PAGE_MSG_HALF: {
                uint32_t half = (uint32_t)(uintptr_t)data;
                // Values past the right half become unset, so m_half holds one of the known halves
                // and an odd value blanks the page.
                if (half > BK_HALF_RIGHT)
                    half = BK_HALF_UNSET;
                if (half != m_half) {
                    m_half = half;
                    FrameInvalidateContent(m_frameId);
                    // The margins change with the half, so the children need placing again as well
                    // as the art painting.
                    FrameInvalidateLayout(m_frameId);
                }
                return 0;
            }
            case BK_PAGE_MSG_GET:
                if (result)
                    *(BkPageLook *)result = Look();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnPaint (void * data) override {
        // The look is worked out at each paint and not stored, so it follows the book type that
        // the context holds at that moment.
        const BkPageLook look = Look();
        if (look.drawn)
            BkPaintPageArt(m_frameId, *(const FrameRenderMsg *)data, look.art);
    }
    void OnInsets (void * result) override {
        // The caller's rect is written just for a drawn half. An unset half leaves whatever it
        // already held.
        const BkPageLook look = Look();
        if (look.drawn)
            *(FrameRectF *)result = look.margins;
    }

private:
    BkPageLook Look () const { return BkPageLookFor(BkContextGet().type, m_half, m_bare); }

    // Starts unset, so the background is neither painted nor inset until a half is sent.
    uint32_t m_half = BK_HALF_UNSET;
    bool     m_bare = false;
};

// A faint rule under a page's heading.
class CBkRule : public UiCtlInstance {
public:
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // Adds the rule in passes that have the lowest layer bit set. Without the test it would be
        // added again in the others.
        if (!(render.layers & 1))
            return;
        FrameContentColor rule = {};
        rule.frameId = m_frameId;
        rule.rect = render.frame;
        rule.color = RULE_COLOR;
        FrameContentAddColor(rule);
    }
};

// The missing page's mark: the top left 101 x 103 of its 128 x 128 art.
class CBkMissing : public UiCtlInstance {
public:
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1))
            return;
        // From the album's art set, which holds the mark's file.
        const BkArtFile & art = BkArtGet(BK_ART_MISSING);
        // The far corner is given as a fraction of the art. For art of 128 x 128 that is 101 /
        // 128, about 0.789, across and 103 / 128, about 0.805, down. Reading the size from the art
        // keeps the crop right if the file's size changes.
        BkPaintArt(m_frameId, render.frame, BK_ART_MISSING, { 0, 0 },
            { MISSING_SIZE.w / (float)art.width, MISSING_SIZE.h / (float)art.height });
    }
    void OnMeasure (void * data) override {
        BkMeasureAnswer(data, MISSING_SIZE);
    }
};

uint32_t BkRuleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkRule>(hdr, data, result);
}

uint32_t BkMissingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkMissing>(hdr, data, result);
}

//===========================================================================
// Contents entry: the button, the title, the dotted leader and the page number
//===========================================================================
class CBkEntry : public UiCtlInstance {
public:
    // Builds the children empty, and BK_ENTRY_MSG_PAGE gives them a page later. The button and the
    // title are left able to take presses, while the leader, the number and the entry itself let
    // them through.
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0, BK_ENTRY_CHILD_BUTTON, BkButtonProc, nullptr, nullptr);
        const FrameId title = FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, BK_ENTRY_CHILD_TITLE, CtlTextBtnProc, nullptr,
            nullptr);
        FrameSetTextStyle(title, TEXT_STYLE);
        FrameSendMsg(title, CTL_TEXTBTN_MSG_LINK_COLOR, (void *)&TITLE_COLOR, nullptr);
        FrameSendMsg(title, CTL_TEXTBTN_MSG_HOVER_COLOR, (void *)&TITLE_HOVER_COLOR, nullptr);
        // Hidden at first, because whether there is room for dots is known only once the layout
        // has measured the title and the number.
        Text(m_frameId, LEADER_STYLES | FRAME_STYLE_HIDDEN, BK_ENTRY_CHILD_LEADER,
            TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, LEADER_DOTS, 0), TEXT_STYLE);
        Text(m_frameId, CENTERED, BK_ENTRY_CHILD_NUMBER, nullptr, TEXT_STYLE);
        Passive(m_frameId);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == BK_ENTRY_MSG_PAGE) {
            Fill((uint32_t)(uintptr_t)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    // Turns child events into notifications that carry this entry's page: the button asks to put
    // the page in, the title to turn to it. A text that reports itself decoded has a new size, so
    // the row is laid out again.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case BK_ENTRY_CHILD_BUTTON:
                // The enabled state is checked here too, so a click reported for a disabled button
                // does not ask for a page to be put in.
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && FrameIsEnabled(notify.childId))
                    FrameNotifyParent(m_frameId, BK_ENTRY_NOTIFY_PUT, m_page, 0);
                return;
            case BK_ENTRY_CHILD_TITLE:
                if (notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, BK_ENTRY_NOTIFY_TURN, m_page, 0);
                else if (notify.notifyId == CTL_TEXTBTN_NOTIFY_DECODED)
                    FrameInvalidateLayout(m_frameId);
                return;
            case BK_ENTRY_CHILD_NUMBER:
                if (notify.notifyId == CTLTEXT_NOTIFY_DECODED)
                    FrameInvalidateLayout(m_frameId);
                return;
            default:
                return;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float line = FrameGetStyleTextHeight(TEXT_STYLE);
        const FrameId number = Child(BK_ENTRY_CHILD_NUMBER), title = Child(BK_ENTRY_CHILD_TITLE);
        // A hidden title or number measures 0. On a scroll, where Fill hides the number, the title
        // therefore gets the number's room too.
        const BkEntryLayout l = BkEntryPlace(layout.width, Measured(title, 0, false), Measured(number, 0, false),
            FrameIsShown(number), line);
        const float h = layout.height;
        FrameSetRect(Child(BK_ENTRY_CHILD_BUTTON), { 0, (h - BK_ENTRY_BUTTON_SIDE) / 2 },
            { BK_ENTRY_BUTTON_SIDE, BK_ENTRY_BUTTON_SIDE });
        FrameSetRect(number, { l.numberX, (h - line) / 2 }, { l.numberWidth, line });
        // The height is asked for at the width just allotted, not the natural one, so a title that
        // was cut short can wrap to a second line.
        const float titleHeight = TitleHeight(l.titleWidth, line);
        FrameSetRect(title, { l.titleX, (h - titleHeight) / 2 }, { l.titleWidth, titleHeight });
        const FrameId leader = Child(BK_ENTRY_CHILD_LEADER);
        // The leader's visibility is settled in the layout, as it depends on the measured widths
        // and can change when a text is decoded.
        FrameShow(leader, l.leaderShown);
        FrameSetRect(leader, { l.leaderX, (h - line) / 2 }, { l.leaderWidth, line });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float line = FrameGetStyleTextHeight(TEXT_STYLE);
        const float titleWidth = std::max(measure.width - BK_ENTRY_BUTTON_SIDE - 2, 0.0f);
        if (measure.answer)
            *measure.answer = { measure.width, std::max(ENTRY_ROW, TitleHeight(titleWidth, line) + 8) };
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // At most two lines of the title; one while it is still being decoded.
    float TitleHeight (float width, float line) const {
        const float measured = Measured(Child(BK_ENTRY_CHILD_TITLE), width, true);
        return std::min(std::max(measured, line), 2 * line);
    }
    // Points the entry at a page and refreshes its children. It is also run on an entry that
    // already shows the page, so whatever depends on the page's state must be set on both
    // outcomes, not just switched on.
    void Fill (uint32_t page) {
        m_page = page;
        const BkContext & ctx = BkContextGet();
        const bool scroll = ctx.type == BOOK_TYPE_SCROLL;
        const BkEntryButton look = BkContentsEntryButton(ctx, page, scroll);
        const FrameId button = Child(BK_ENTRY_CHILD_BUTTON);
        FrameSendMsg(button, BK_BUTTON_MSG_STYLE, (void *)(uintptr_t)look.style, nullptr);
        FrameSendMsg(button, BK_BUTTON_MSG_HOVER_STYLE, (void *)(uintptr_t)look.hoverStyle, nullptr);
        FrameEnable(button, look.enabled);
        // The info is read only when BkPageInfoGet succeeds. Otherwise the title is hidden, and
        // its old text stays in the control unseen.
        BkPageInfo info;
        const CodedString * shown = BkPageInfoGet(page, &info) ? BkPageShownTitle(info) : nullptr;
        const FrameId title = Child(BK_ENTRY_CHILD_TITLE);
        if (shown)
            CtlTextBtnSetText(title, shown);
        FrameShow(title, shown != nullptr);
        const FrameId number = Child(BK_ENTRY_CHILD_NUMBER);
        CtlTextSetCodedText(number, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, page, 0));
        // Entries of a scroll have no page number, and OnLayout then leaves out the leader as
        // well.
        FrameShow(number, !scroll);
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_page = 0;
};

//===========================================================================
// Contents page: an entry per page of its range, or, on an empty side, the book's
// picture and title
//===========================================================================
class CBkContentsPage : public UiCtlInstance {
public:
    // Creates the children for both uses of the page. The list, the picture and the title start
    // hidden, and Fill shows those that the range calls for.
    void OnCreate (void *) override {
        Passive(m_frameId);
        Passive(FrameCreate(m_frameId, 0, BK_CONTENTS_CHILD_RULE, BkRuleProc, nullptr, nullptr));
        Passive(FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, BK_CONTENTS_CHILD_PICTURE, BkPictureProc, nullptr, nullptr));
        PassiveView(m_frameId, VIEW_STYLES | FRAME_STYLE_HIDDEN, BK_CONTENTS_CHILD_LIST,
            { 0, CtlFrameListProc, nullptr });
        Text(m_frameId, TITLE_STYLES | FRAME_STYLE_HIDDEN, BK_CONTENTS_CHILD_TITLE, nullptr, TITLE_STYLE);
        Text(m_frameId, CENTERED, BK_CONTENTS_CHILD_HEADING, TextFromId(TEXT_CONTENTS), TITLE_STYLE);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // A null range is ignored and the page keeps what it shows.
            case BK_CONTENTS_MSG_FILL:
                if (data)
                    Fill(*(const BkRangeMsg *)data);
                return 0;
            case BK_VIEW_MSG_PROBE:
                if (result)
                    *(BkViewProbe *)result = Probe();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The list reports an item's event by wrapping it: value1 is the address of the entry's
        // own notification. Anything from another child, or without that address, is dropped.
        if (notify.childCode != BK_CONTENTS_CHILD_LIST || notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        const FrameNotifyMsg & entry = *(const FrameNotifyMsg *)notify.value1;
        // The entry's code is passed on unchanged with its page number, so the parent does not
        // have to know about the list between them.
        if (entry.notifyId == BK_ENTRY_NOTIFY_PUT || entry.notifyId == BK_ENTRY_NOTIFY_TURN)
            FrameNotifyParent(m_frameId, entry.notifyId, entry.value1, 0);
    }
    // From the top: the heading, the rule, then the list, or the book's picture and title.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float width = PageWidth(m_frameId);
        float top = PlaceHeading(Child(BK_CONTENTS_CHILD_HEADING), Child(BK_CONTENTS_CHILD_RULE), width, layout.height);
        // The list is given the whole area below the heading, the same area the picture and title
        // use. This works because Fill shows the list for a range with pages and the others for an
        // empty one.
        FrameSetRect(Child(BK_CONTENTS_CHILD_LIST), { 0, 0 }, { width, std::max(top, 0.0f) });
        const FrameId picture = Child(BK_CONTENTS_CHILD_PICTURE);
        // A hidden picture takes no room, so the title then moves up to just below the rule.
        if (FrameIsShown(picture)) {
            const FrameSizeF size = BK_PICTURE_PAGE_SIZE;
            FrameSetRect(picture, { PictureX(m_frameId, size.w), top - size.h }, size);
            top -= size.h + RULE_GAP;
        }
        // At least one line is kept, so a title that is hidden or not yet decoded still gets a
        // sensible rect.
        const float title = std::max(Measured(Child(BK_CONTENTS_CHILD_TITLE), width, true),
            FrameGetStyleTextHeight(TITLE_STYLE));
        FrameSetRect(Child(BK_CONTENTS_CHILD_TITLE), { 0, top - title }, { width, title });
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId List () const { return CtlViewGetPage(Child(BK_CONTENTS_CHILD_LIST)); }
    // Brings the page to a range: the half and heading first, then the entries, then the choice
    // between the list and the book's picture and title. It may be repeated with the same range,
    // in which case the existing entries are refreshed.
    void Fill (const BkRangeMsg & range) {
        FrameSendMsg(m_frameId, BK_PAGE_MSG_HALF, (void *)(uintptr_t)(range.side ? BK_HALF_RIGHT : BK_HALF_LEFT),
            nullptr);
        const BkContext & ctx = BkContextGet();
        // "Contents" until a fill names the book: then the book item's own name.
        if (const CodedString * name = BookName())
            CtlTextSetCodedText(Child(BK_CONTENTS_CHILD_HEADING), name);
        m_first = range.first;
        // The end is limited to the current book, so a range that reaches past it adds no entries
        // for pages it does not have.
        m_end = std::min(range.end, ctx.pageCount);
        const FrameId list = List();
        // Entries of another range go; those of this one are found again and refreshed.
        for (uint32_t page = 1; page <= BOOK_PAGES_MAX; ++page)
            if ((page < m_first || page >= m_end) && CtlFrameListGetItemFrameId(list, page))
                FrameSendMsg(list, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)page, nullptr);
        // The list's items are keyed by page number, so looking one up tells whether it must be
        // created. Page 0 is skipped even if the range starts there, as it can for a book without
        // pages.
        for (uint32_t page = std::max(m_first, 1u); page < m_end; ++page) {
            FrameId entry = CtlFrameListGetItemFrameId(list, page);
            if (!entry)
                entry = CtlFrameListAddItem(list, 0, page, BkContentsEntryProc, nullptr);
            // Sent to new and existing entries alike: a new one has no page yet, and an old one
            // may show a state that has changed.
            FrameSendMsg(entry, BK_ENTRY_MSG_PAGE, (void *)(uintptr_t)page, nullptr);
        }
        // Judged by the range as sent, not by the limited one. A range that names pages beyond the
        // book counts as not empty, so it shows neither the list nor the picture and title.
        const bool empty = range.first >= range.end;
        FrameShow(Child(BK_CONTENTS_CHILD_LIST), !empty && Entries() != 0);
        const FrameId picture = Child(BK_CONTENTS_CHILD_PICTURE);
        const bool showPicture = empty && ctx.fileId != 0;
        if (showPicture) {
            const BkPictureMsg book = { 1, ctx.fileId, BK_PICTURE_PAGE, 0 };
            FrameSendMsg(picture, BK_PICTURE_MSG_SET, (void *)&book, nullptr);
        }
        FrameShow(picture, showPicture);
        const FrameId title = Child(BK_CONTENTS_CHILD_TITLE);
        // The picture and the title are decided separately, so an empty side may show either one
        // without the other.
        const bool showTitle = empty && ctx.titleText != BOOK_NO_TEXT;
        if (showTitle)
            CtlTextSetCodedText(title, TextFromId(ctx.titleText));
        FrameShow(title, showTitle);
        FrameInvalidateLayout(m_frameId);
    }
    // Counts the items the list really holds and not the length of the range, so the list stays
    // hidden if none could be added.
    uint32_t Entries () const {
        uint32_t count = 0;
        for (uint32_t page = std::max(m_first, 1u); page < m_end; ++page)
            count += CtlFrameListGetItemFrameId(List(), page) != 0;
        return count;
    }
    BkViewProbe Probe () const {
        BkViewProbe probe = {};
        for (uint32_t page = std::max(m_first, 1u); page < m_end; ++page)
            if (const FrameId entry = CtlFrameListGetItemFrameId(List(), page)) {
                // Bits follow the order of the entries, not the page numbers. On a side that
                // starts at page 10 with no gaps, page 12 is bit 2.
                if (FrameIsEnabled(FrameGetChild(entry, BK_ENTRY_CHILD_BUTTON)))
                    probe.enabledMask |= 1u << probe.entries;
                ++probe.entries;
            }
        probe.picture = FrameIsShown(Child(BK_CONTENTS_CHILD_PICTURE));
        probe.title = FrameIsShown(Child(BK_CONTENTS_CHILD_TITLE));
        return probe;
    }

    // The range as half-open limits. Both start at 0, so a probe before the first fill counts no
    // entries.
    uint32_t m_first = 0;
    uint32_t m_end = 0;
};

//===========================================================================
// Page views: the picture half with its take-out and extra buttons, the text half
// with the page text, or the missing page's mark and the put-in button
//===========================================================================
// A page view: 72 shows a page, 80 answers its probe.
class CBkPageView : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_VIEW_MSG_SHOW:
                m_page = (uint32_t)(uintptr_t)data;
                // The state is taken once per show message. A change of map or of the pages held
                // reaches the buttons with the next show, not by itself.
                m_state = BkPageViewStateFor(BkContextGet(), m_page, MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST);
                Show();
                return 0;
            case BK_VIEW_MSG_PROBE:
                if (result) {
                    *(BkViewProbe *)result = {};
                    ((BkViewProbe *)result)->state = m_state;
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

protected:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Called after m_page and m_state have been set for the new page, so an override can rely on
    // both.
    virtual void Show () = 0;

    uint32_t        m_page = 0;
    BkPageViewState m_state = {};
};

class CBkPictureView : public CBkPageView {
public:
    void OnCreate (void *) override {
        // The two buttons are the children here that take presses; the picture, the rule and the
        // title let them through.
        PushButton(m_frameId, BK_PICTURE_CHILD_TAKE, TEXT_TAKE_OUT);
        PushButton(m_frameId, BK_PICTURE_CHILD_EXTRA, TEXT_EXTRA);
        Passive(m_frameId);
        Passive(FrameCreate(m_frameId, 0, BK_PICTURE_CHILD_RULE, BkRuleProc, nullptr, nullptr));
        Passive(FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, BK_PICTURE_CHILD_PICTURE, BkPictureProc, nullptr, nullptr));
        Text(m_frameId, CENTERED, BK_PICTURE_CHILD_TITLE, nullptr, TITLE_STYLE);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        // The take-out button is hidden when it does not apply and is never disabled by this
        // class, so it needs no further check. The extra button can be visible and disabled, hence
        // the test below.
        if (notify.childCode == BK_PICTURE_CHILD_TAKE)
            FrameNotifyParent(m_frameId, NOTIFY_TAKE, m_page, 0);
        else if (notify.childCode == BK_PICTURE_CHILD_EXTRA && FrameIsEnabled(notify.childId))
            FrameNotifyParent(m_frameId, NOTIFY_EXTRA, m_page, 0);
    }
    // The book's name and a rule at the top, the picture below them, the buttons at the foot.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float width = PageWidth(m_frameId);
        const float top = PlaceHeading(Child(BK_PICTURE_CHILD_TITLE), Child(BK_PICTURE_CHILD_RULE), width,
            layout.height) - RULE_GAP;
        FrameSizeF size = {};
        const FrameId picture = Child(BK_PICTURE_CHILD_PICTURE);
        // The size depends on the picture set in Show, an icon or a full page, so the control is
        // asked for it. Unlike Measured, this asks a hidden picture too.
        FrameMeasure(picture, &size, { 0, 0 });
        FrameSetRect(picture, { PictureX(m_frameId, size.w), top - size.h }, size);
        // Both buttons stand at the foot, one at each edge of the text column, and are placed
        // whether shown or not.
        FrameSetRect(Child(BK_PICTURE_CHILD_TAKE), { 0, 0 }, { BUTTON_WIDTH, BUTTON_HEIGHT });
        FrameSetRect(Child(BK_PICTURE_CHILD_EXTRA), { width - BUTTON_WIDTH, 0 }, { BUTTON_WIDTH, BUTTON_HEIGHT });
    }

private:
    void Show () override {
        // The half is set once the frame is whole: its background is a class below this one.
        FrameSendMsg(m_frameId, BK_PAGE_MSG_HALF, (void *)(uintptr_t)BK_HALF_LEFT, nullptr);
        if (const CodedString * name = BookName())
            CtlTextSetCodedText(Child(BK_PICTURE_CHILD_TITLE), name);
        const BkPictureMsg picture = BkPagePicture(BkContextGet(), m_page);
        // The default message from BkPagePicture has neither layout, so a page without a picture
        // ends up here as false.
        const bool shown = picture.layout == BK_PICTURE_ICON || picture.layout == BK_PICTURE_PAGE;
        const FrameId control = Child(BK_PICTURE_CHILD_PICTURE);
        // Sent even when there is no picture, so that the control does not go on holding the
        // previous page's.
        FrameSendMsg(control, BK_PICTURE_MSG_SET, (void *)&picture, nullptr);
        FrameShow(control, shown);
        // The background is told on each show, with or without a picture, or the bare art would
        // carry over to the next page.
        FrameSendMsg(m_frameId, BK_PAGE_MSG_BARE, (void *)(uintptr_t)!shown, nullptr);
        FrameShow(Child(BK_PICTURE_CHILD_TAKE), m_state.takeOut);
        const FrameId extra = Child(BK_PICTURE_CHILD_EXTRA);
        FrameShow(extra, m_state.extraShown);
        FrameEnable(extra, m_state.extraEnabled);
        FrameInvalidateLayout(m_frameId);
    }
};

class CBkTextView : public CBkPageView {
public:
    void OnCreate (void *) override {
        const FrameId put = FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, BK_TEXT_CHILD_PUT, BkButtonProc, nullptr, nullptr);
        FrameSendMsg(put, BK_BUTTON_MSG_STYLE, (void *)(uintptr_t)PUT_STYLE, nullptr);
        FrameSendMsg(put, BK_BUTTON_MSG_HOVER_STYLE, (void *)(uintptr_t)PUT_HOVER_STYLE, nullptr);
        Passive(m_frameId);
        Passive(FrameCreate(m_frameId, 0, BK_TEXT_CHILD_RULE, BkRuleProc, nullptr, nullptr));
        Passive(FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, BK_TEXT_CHILD_MISSING, BkMissingProc, nullptr, nullptr));
        // Not made passive here because CBkPageText does that for itself and its view when it is
        // created.
        FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, BK_TEXT_CHILD_TEXT, BkPageTextProc, nullptr, nullptr);
        Text(m_frameId, FRAME_STYLE_HIDDEN, BK_TEXT_CHILD_HELD, TextFromId(TEXT_HELD), TEXT_STYLE);
        Text(m_frameId, CENTERED, BK_TEXT_CHILD_TITLE, nullptr, TITLE_STYLE);
        Text(m_frameId, CENTERED | FRAME_STYLE_HIDDEN, BK_TEXT_CHILD_ABSENT, TextFromId(TEXT_ABSENT), TEXT_STYLE);
        Text(m_frameId, CENTERED, BK_TEXT_CHILD_NUMBER, nullptr, NUMBER_STYLE);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Lets the absent look be switched from outside. It leaves m_page and m_state as they are,
        // so the probe still reports the state from the last show.
        if (hdr.msgId == BK_TEXT_MSG_ABSENT) {
            ShowAbsent(data != nullptr);
            return 0;
        }
        return CBkPageView::OnMsg(hdr, data, result);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // No enabled check is needed: ShowAbsent hides the button when there is nothing to put in,
        // and this class does not disable it.
        if (notify.childCode == BK_TEXT_CHILD_PUT && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, NOTIFY_PUT, m_page, 0);
    }
    // The title and a rule at the top, the page number at the foot, the text between
    // them; an absent page's mark in the middle with its texts and button below it.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float width = PageWidth(m_frameId);
        const float line = FrameGetStyleTextHeight(TEXT_STYLE);
        const float number = FrameGetStyleTextHeight(NUMBER_STYLE);
        const float top = PlaceHeading(Child(BK_TEXT_CHILD_TITLE), Child(BK_TEXT_CHILD_RULE), width, layout.height);
        FrameSetRect(Child(BK_TEXT_CHILD_NUMBER), { 0, 0 }, { width, number });
        const float bottom = number + RULE_GAP;
        // The text fills what is left between the number and the heading, or nothing if the page
        // is too low for both.
        FrameSetRect(Child(BK_TEXT_CHILD_TEXT), { 0, bottom }, { width, std::max(top - bottom, 0.0f) });
        float y = layout.height * 0.7f;
        FrameSetRect(Child(BK_TEXT_CHILD_MISSING), { (width - MISSING_SIZE.w) / 2, y - MISSING_SIZE.h }, MISSING_SIZE);
        y -= MISSING_SIZE.h + RULE_GAP;
        const float absent = std::max(Measured(Child(BK_TEXT_CHILD_ABSENT), width, true), line);
        FrameSetRect(Child(BK_TEXT_CHILD_ABSENT), { 0, y - absent }, { width, absent });
        y -= absent + 2 * RULE_GAP;
        const float textX = BK_ENTRY_BUTTON_SIDE + 4;
        const float held = std::max(Measured(Child(BK_TEXT_CHILD_HELD), width - textX, true), line);
        // Centres the button on the held text, however many lines that has. With y 145, held 14
        // and a button side of 20 the button covers 128 to 148, and both have their middle at 138.
        FrameSetRect(Child(BK_TEXT_CHILD_PUT), { 0, y - (held + BK_ENTRY_BUTTON_SIDE) / 2 },
            { BK_ENTRY_BUTTON_SIDE, BK_ENTRY_BUTTON_SIDE });
        FrameSetRect(Child(BK_TEXT_CHILD_HELD), { textX, y - held }, { width - textX, held });
    }

private:
    // The put-in button: the contents' style of a page the player holds.
    static const uint32_t PUT_STYLE = 3;
    static const uint32_t PUT_HOVER_STYLE = 4;

    void Show () override {
        FrameSendMsg(m_frameId, BK_PAGE_MSG_HALF, (void *)(uintptr_t)BK_HALF_RIGHT, nullptr);
        // This must come before ShowAbsent, which asks the same control whether the page has text.
        // In the other order it would get the previous page's answer.
        FrameSendMsg(Child(BK_TEXT_CHILD_TEXT), BK_PAGE_TEXT_MSG_SHOW, (void *)(uintptr_t)m_page, nullptr);
        CtlTextSetCodedText(Child(BK_TEXT_CHILD_NUMBER), TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, m_page, 0));
        BkPageInfo info;
        const CodedString * shown = BkPageInfoGet(m_page, &info) ? BkPageShownTitle(info) : nullptr;
        if (shown)
            CtlTextSetCodedText(Child(BK_TEXT_CHILD_TITLE), shown);
        // Also set before ShowAbsent, which reads it. A page without a known title keeps the old
        // text in the control but hides it.
        m_titled = shown != nullptr;
        ShowAbsent(!m_state.present);
    }
    // Switches between the page's own content and the missing mark with its texts. Every child
    // that differs between the two is set on both paths, so it can be called repeatedly in either
    // direction.
    void ShowAbsent (bool absent) {
        uint32_t hasText = 0;
        // Asked of the text control each time, with hasText starting at 0 so that no answer counts
        // as no text. The result overrides the visibility CBkPageText gave its own frame.
        FrameSendMsg(Child(BK_TEXT_CHILD_TEXT), BK_PAGE_TEXT_MSG_HAS_TEXT, nullptr, &hasText);
        FrameShow(Child(BK_TEXT_CHILD_RULE), !absent);
        FrameShow(Child(BK_TEXT_CHILD_TEXT), !absent && hasText);
        FrameShow(Child(BK_TEXT_CHILD_TITLE), !absent && m_titled);
        FrameShow(Child(BK_TEXT_CHILD_MISSING), absent);
        FrameShow(Child(BK_TEXT_CHILD_ABSENT), absent);
        // Looked up again instead of using m_state.putIn, which is false for a present page.
        // BK_TEXT_MSG_ABSENT can show such a page as absent, and the button must then follow the
        // fill item.
        const bool put = absent && BkPageFillItem(BkContextGet(), m_page) != 0;
        FrameShow(Child(BK_TEXT_CHILD_PUT), put);
        FrameShow(Child(BK_TEXT_CHILD_HELD), put);
        FrameInvalidateLayout(m_frameId);
    }

    // Kept so that switching from absent back to present restores the title only if the page has
    // one.
    bool m_titled = false;
};

//===========================================================================
// Book text view: a page's text in a scrolling view of marked-up text
//===========================================================================
class CBkPageText : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        Passive(m_frameId);
        // The style and colour below go to the text inside the view, not to the view itself, which
        // only scrolls it.
        const FrameId text = CtlViewGetPage(PassiveView(m_frameId, VIEW_STYLES, BK_PAGE_TEXT_CHILD_VIEW,
            { 0, CtlTextMlProc, nullptr }));
        FrameSetTextStyle(text, TEXT_STYLE);
        FrameSendMsg(text, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&INK_COLOR, nullptr);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_PAGE_TEXT_MSG_SHOW:
                Show((uint32_t)(uintptr_t)data);
                return 0;
            case BK_PAGE_TEXT_MSG_HAS_TEXT:
                if (result)
                    *(uint32_t *)result = m_hasText;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, BK_PAGE_TEXT_CHILD_VIEW), { 0, 0 }, { layout.width, layout.height });
    }

private:
    void Show (uint32_t page) {
        const FrameId view = FrameGetChild(m_frameId, BK_PAGE_TEXT_CHILD_VIEW);
        BkPageInfo info;
        const CodedString * text = BkPageInfoGet(page, &info) ? info.text : nullptr;
        // Remembered for BK_PAGE_TEXT_MSG_HAS_TEXT, so the text view can decide on visibility
        // without looking the page up again.
        m_hasText = text != nullptr;
        // A page without text sets an empty one, which clears what the previous page left in the
        // view.
        CtlTextMlSetText(CtlViewGetPage(view), text ? text : L"");
        FrameShow(m_frameId, m_hasText);
        // A new page starts at its top; the same page keeps the reader's place.
        if (page != m_page)
            CtlViewSetVScrollPos(view, 0);
        // Stored after the comparison above, which needs the previous page. Set earlier, the two
        // would always match and the view would never go back to the top.
        m_page = page;
    }

    // No page has this number, so the first show counts as a new page and starts at the top.
    uint32_t m_page = ~0u;
    bool     m_hasText = false;
};

} // namespace

uint32_t BkPageBackgroundProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkPageBackground>(hdr, data, result);
}

uint32_t BkContentsEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkEntry>(hdr, data, result);
}

uint32_t BkContentsPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The background goes in as the class below, so the page gets its art and margins from it and
    // the half messages it sends to its own frame are handled there. The two page views are built
    // in the same way.
    return UiCtlInstanceProc<CBkContentsPage, UiCtlBasePre<BkPageBackgroundProc>>(hdr, data, result);
}

uint32_t BkPictureViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkPictureView, UiCtlBasePre<BkPageBackgroundProc>>(hdr, data, result);
}

uint32_t BkTextViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkTextView, UiCtlBasePre<BkPageBackgroundProc>>(hdr, data, result);
}

uint32_t BkPageTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Has no background beneath it: it is a child of the text view, which already paints the page.
    return UiCtlInstanceProc<CBkPageText>(hdr, data, result);
}
