// The credits window and its categories (credits.h).
#include "vd/ui/game/credits/credits.h"
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constcredits.h"
#include <string>
#include <vector>
#include "vd/const/constmission.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Shows credits as a list of categories, either rising through the window by themselves or picked
// by chapter from a drop list. A fill message or a chosen chapter empties the list and adds one
// category control per table row. Each category creates its headings, asks for its name texts to
// be decoded and turns the answers into child controls, one per name, which Place both measures
// and positions. In the rising form the layout must have measured the list before the ticks can
// tell that the credits are over, at which point the window destroys itself.
const uint32_t VIEW_STYLES      = 0x20000;
const uint32_t DROP_STYLES      = 0x100;
const uint32_t LIST_STYLES      = 0x100;
const uint32_t TEXT_STYLES      = 0x300;
const uint32_t PLACE_STACK      = FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_CENTER;   // 0x112
// The left column takes FRAME_MARGINS_RIGHT and the right one FRAME_MARGINS_LEFT, mirrored around
// the middle line at which Place splits the width.
const uint32_t PLACE_LEFT_COL   = FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_RIGHT;    // 0x118
const uint32_t PLACE_RIGHT_COL  = FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_LEFT;     // 0x114
const uint32_t PLACE_TOP        = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V;   // 0x130
const uint32_t PLACE_FILL       = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;                         // 0x60
const uint32_t TEXT_DRAW_FLAGS  = 64;

// Indexes into ConstCredit::texts, so the order has to stay that of the table's rows.
enum { TEXT_TITLE, TEXT_SUBTITLE, TEXT_CENTRED, TEXT_COLUMNS };

//===========================================================================
// A category's texts: title, subtitle and names
//===========================================================================
template <unsigned STYLE, int X0, int Y0, int X1, int Y1>
class CCreditsText : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameSetTextStyle(m_frameId, STYLE);
        FrameSendMsg(m_frameId, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_DRAW_FLAGS, nullptr);
    }
    void OnInsets (void * result) override { *(FrameRectF *)result = { X0, Y0, X1, Y1 }; }
};
// The arguments are the text style, then x0, y0, x1 and y1 of the insets: a title has style 9, no
// side insets, 16 at y0 and 64 at y1.
typedef CCreditsText<9, 0, 16, 0, 64> CCreditsTitle;
typedef CCreditsText<8, 0, 8, 0, 32>  CCreditsSubtitle;
typedef CCreditsText<0, 4, 4, 4, 4>   CCreditsName;

// The three procs run the text control underneath; the classes above add only the style, the draw
// flags and the insets.
uint32_t CreditsTitleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCreditsTitle, UiCtlBasePre<CtlTextProc>>(hdr, data, result);
}
uint32_t CreditsSubtitleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCreditsSubtitle, UiCtlBasePre<CtlTextProc>>(hdr, data, result);
}
uint32_t CreditsNameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCreditsName, UiCtlBasePre<CtlTextProc>>(hdr, data, result);
}

class CCreditsCategory : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // data is the address of the create parameter, and the parameter is itself the row pointer
        // Fill passed, hence the double indirection. A missing address and a null row both end in
        // the assert.
        const ConstCredit * row = data ? *(const ConstCredit * const *)data : nullptr;
        if (!row)
            ErrAssert("msg.createParam", __FILE__, __LINE__);
        // The two ids are kept because Decode needs them again after a font change; the headings
        // are created once and their ids are not stored.
        m_centred = row->texts[TEXT_CENTRED];
        m_columns = row->texts[TEXT_COLUMNS];
        AddHeading(CREDITS_CODE_TITLE, row->texts[TEXT_TITLE], CreditsTitleProc);
        AddHeading(CREDITS_CODE_SUBTITLE, row->texts[TEXT_SUBTITLE], CreditsSubtitleProc);
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        Decode();
        FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == FRAME_MSG_FONT_SET) {
            // Asks for both texts again. The answers pass through SetNames once more, which reuses
            // the existing name controls instead of adding a second set.
            Decode();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnDecodedText (void * data) override {
        const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
        // The key is the one Decode handed over: the first child code of the range the names
        // belong to.
        switch (decoded.key) {
            case CREDITS_CODE_CENTRED:
                SetNames(decoded.text, CREDITS_CODE_CENTRED, CREDITS_CODE_CENTRED_END);
                break;
            case CREDITS_CODE_COLUMNS:
                SetNames(decoded.text, CREDITS_CODE_COLUMNS, CREDITS_CODE_COLUMNS_END);
                break;
            default:
                ErrAssert("No valid case for switch variable '(int)msg.userParam'", __FILE__, __LINE__);
        }
        // Names may have been added, changed or destroyed, which alters the height Place reports
        // for the category.
        FrameUpdateLayout(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF r = { 0, 0, layout.width, layout.height };
        Place(&r, nullptr);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Place stacks downwards from y1, so an open height needs a high starting point: a measure
        // of 400 x 0 works in a rectangle of 400 x 100000.
        FrameRectF r = { 0, 0, measure.width, measure.height > 0 ? measure.height : 100000 };
        FrameSizeF size = { 0, 0 };
        Place(&r, &size);
        *measure.answer = size;
    }

private:
    void AddHeading (uint32_t code, TextId text, FrameProc proc) {
        // A category without this text gets no child for the code, a gap Place steps over.
        if (text == TEXT_ID_NONE)
            return;
        const CtlTextCreateParam param = { TextFromId(text) };
        FrameCreate(m_frameId, TEXT_STYLES, code, proc, (void *)&param, nullptr);
    }
    void Decode () {
        if (m_centred != TEXT_ID_NONE)
            FrameDecodeText(m_frameId, TextFromId(m_centred), CREDITS_CODE_CENTRED);
        if (m_columns != TEXT_ID_NONE)
            FrameDecodeText(m_frameId, TextFromId(m_columns), CREDITS_CODE_COLUMNS);
    }
    void SetNames (const wchar_t text[], uint32_t first, uint32_t term) {
        ASSERT(first < term && "childCodeFirst < childCodeTerm");
        std::vector<std::wstring> tokens;
        TArray<wchar_t> token;
        // Splits at the semicolons. Each piece is copied because token is cleared and reused for
        // the next one. For the columns, A;B;C gives three names on consecutive codes: A and C
        // fall in the left column, B in the right.
        for (const wchar_t * cursor = text ? text : L""; StrTokenizeArray(&cursor, &token, L";"); token.Clear())
            tokens.push_back(token.Ptr());
        // A lone two-column name of a category without centred names stands centred.
        uint32_t code = first;
        if (first == CREDITS_CODE_COLUMNS && m_centred == TEXT_ID_NONE && tokens.size() == 1)
            code = CREDITS_CODE_CENTRED;
        // Remembers the range really written to. For a columns text with the single name A and no
        // centred text, start is CREDITS_CODE_CENTRED while first stays CREDITS_CODE_COLUMNS; that
        // difference makes the end of the method clear the columns as well.
        const uint32_t start = code;
        // code moves along with the names, so after the loop it is the first code this text did
        // not use, and the clearing of old names starts there.
        for (size_t i = 0; i < tokens.size(); ++i, ++code) {
            // The codes are the layout's: more names than they hold are the content's fault.
            if (code >= (start == CREDITS_CODE_CENTRED ? CREDITS_CODE_CENTRED_END : term)) {
                LogMsg(2, "Credits: more names than a category holds; the rest left out");
                break;
            }
            // A name control left by an earlier text keeps its code and only has its text
            // replaced.
            FrameId name = FrameGetChild(m_frameId, code);
            if (!name)
                name = FrameCreate(m_frameId, 0, code, CreditsNameProc, nullptr, nullptr);
            CtlTextSetText(name, tokens[i].c_str());
        }
        // Names left from an earlier text go, in this text's range.
        DestroyNames(code, term);
        // A lone name moved to the centre leaves the columns empty; names in the columns
        // again take back a lone name an earlier text had centred.
        if (start != first)
            DestroyNames(first, term);
        else if (first == CREDITS_CODE_COLUMNS && m_centred == TEXT_ID_NONE)
            DestroyNames(CREDITS_CODE_CENTRED, CREDITS_CODE_CENTRED_END);
    }
    // Stops at the first missing code. This works because SetNames fills codes without gaps; a gap
    // in a range would leave the names behind it alive.
    void DestroyNames (uint32_t first, uint32_t term) {
        for (uint32_t stale = first; stale < term; ++stale) {
            const FrameId name = FrameGetChild(m_frameId, stale);
            if (!name)
                break;
            FrameDestroy(name);
        }
    }
    // Stacks the headings and centred names, then the two columns side by side.
    void Place (FrameRectF * r, FrameSizeF * size) {
        // One walk serves both uses, so measured and real positions follow the same order: with
        // size given the children are only measured, without it their margins are set.
        const auto put = [size] (FrameId child, uint32_t flags, FrameRectF * rect, FrameSizeF * used) {
            if (size)
                FrameMarginsMeasure(child, flags, rect, used, nullptr);
            else
                FrameSetMargins(child, flags, rect, nullptr);
        };
        FrameSizeF stacked = { 0, 0 };
        const float top = r->y1;
        for (uint32_t code = 0; code < CREDITS_CODE_CENTRED_END; ++code) {
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!child) {
                // Headings are optional, so a missing code below the centred names is skipped. The
                // names have no gaps, so the first missing one ends the walk.
                if (code >= CREDITS_CODE_CENTRED)
                    break;
                continue;
            }
            put(child, PLACE_STACK, r, &stacked);
            // When measuring, the top edge is moved by hand from the height used so far: with a
            // top of 100000 and 96 used, the next child starts at 99904. When placing, this is
            // left to FrameSetMargins and the advance flag in PLACE_STACK.
            if (size)
                r->y1 = top - stacked.h;
        }
        const float middle = (r->x0 + r->x1) / 2;
        // Both columns begin below whatever was stacked, since r->y1 has moved by now. Each has
        // its own rectangle, so a tall name on one side does not push down the other.
        FrameRectF left = { r->x0, r->y0, middle, r->y1 }, right = { middle, r->y0, r->x1, r->y1 };
        FrameSizeF leftUsed = { 0, 0 }, rightUsed = { 0, 0 };
        const float columnsTop = r->y1;
        // Even offsets from CREDITS_CODE_COLUMNS are the left column, odd ones the right. The
        // codes are consecutive, so the first missing one ends a column.
        for (uint32_t code = CREDITS_CODE_COLUMNS; code < CREDITS_CODE_COLUMNS_END; code += 2) {
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!child)
                break;
            put(child, PLACE_LEFT_COL, &left, &leftUsed);
            if (size)
                left.y1 = columnsTop - leftUsed.h;
        }
        for (uint32_t code = CREDITS_CODE_COLUMNS + 1; code < CREDITS_CODE_COLUMNS_END; code += 2) {
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!child)
                break;
            put(child, PLACE_RIGHT_COL, &right, &rightUsed);
            if (size)
                right.y1 = columnsTop - rightUsed.h;
        }
        if (size) {
            // The columns add up in width, but only the taller counts for the height. A stack of
            // 300 x 96 over columns of 120 x 60 and 140 x 40 gives 300 wide, as 260 is less, and
            // 96 + 60 = 156 high.
            const float columns = leftUsed.w + rightUsed.w;
            size->w = stacked.w > columns ? stacked.w : columns;
            size->h = stacked.h + (leftUsed.h > rightUsed.h ? leftUsed.h : rightUsed.h);
        }
    }

    // TEXT_ID_NONE here also lets SetNames move a lone column name to the centre.
    TextId m_centred = TEXT_ID_NONE;
    TextId m_columns = TEXT_ID_NONE;
};

//===========================================================================
// The window
//===========================================================================
class CCredits : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        if (Chapters()) {
            // The list becomes the page inside the view, so in this form List has to fetch it
            // through the view.
            const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
            FrameCreate(m_frameId, VIEW_STYLES, CREDITS_CHILD_LIST, UiCtlViewProc, (void *)&page, L"ViewCredits");
            const FrameId drop = FrameCreate(m_frameId, DROP_STYLES, CREDITS_CHILD_CHAPTERS, UiCtlDropListProc,
                nullptr, L"DropChapter");
            // Items are added in ascending order, and Fill selects by position as chapter - 1,
            // which fits as long as CREDITS_CHAPTER_FIRST is 1.
            for (uint32_t chapter = CREDITS_CHAPTER_FIRST; chapter <= CREDITS_CHAPTER_LAST; ++chapter) {
                const CtlDropListItemMsg item = { TextFromId(ConstChapterGetMessageText(chapter)), chapter };
                FrameSendMsg(drop, CTL_DROPLIST_MSG_ADD_ITEM, (void *)&item, nullptr);
            }
            return;
        }
        FrameCreate(m_frameId, LIST_STYLES, CREDITS_CHILD_LIST, CtlFrameListProc, nullptr, L"ListCredits");
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        // Set before the first tick can arrive; from 0 the first difference would be the whole
        // clock value and the list would jump.
        m_lastTick = TimeGetMs();
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CREDITS_MSG_FILL:
                // data points to the chapter number; without it the list stays as it is.
                if (data)
                    Fill(*(const uint32_t *)data);
                return 0;
            case FRAME_MSG_TICK:
                if (!Chapters())
                    Tick();
                return 0;
            case CREDITS_MSG_GET_SCROLL:
                // Both pointers are outputs here: the offset goes to data, the limit to result.
                if (data && result) {
                    *(float *)data = m_offset;
                    *(float *)result = m_limit;
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CREDITS_CHILD_CHAPTERS || notify.notifyId != CTL_DROPLIST_NOTIFY_CHOSEN)
            return;
        // The notification's value is sent back to the drop list, which answers with the chapter
        // stored for that item in OnCreate.
        CtlMsgValueAnswer value = { (uint32_t)notify.value1, 0 };
        FrameSendMsg(notify.childId, CTL_DROPLIST_MSG_GET_VALUE, &value, nullptr);
        Fill(value.answer);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (Chapters()) {
            FrameRectF r = { 0, 0, layout.width, layout.height };
            // The order matters: the drop list takes its strip off r first, and the list then
            // fills what is left.
            FrameSetMargins(FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS), PLACE_TOP, &r, nullptr);
            FrameSetMargins(FrameGetChild(m_frameId, CREDITS_CHILD_LIST), PLACE_FILL, &r, nullptr);
            return;
        }
        // The list starts wholly below the window and rises through it.
        const FrameId list = FrameGetChild(m_frameId, CREDITS_CHILD_LIST);
        FrameSizeF size = { 0, 0 };
        FrameMeasure(list, &size, { layout.width, 0 });
        FrameSetRect(list, { 0, -size.h }, { layout.width, size.h });
        // The offset at which the list's lower edge reaches the window's top: in a window 600
        // high, a list of 2400 starts at -2400 and is through at 3000.
        m_limit = layout.height + size.h;
    }

private:
    bool Chapters () const { return FrameTestStyles(m_frameId, CREDITS_STYLE_CHAPTERS); }
    FrameId List () const {
        const FrameId list = FrameGetChild(m_frameId, CREDITS_CHILD_LIST);
        return Chapters() ? CtlViewGetPage(list) : list;
    }
    void Fill (uint32_t chapter) {
        // Only the chapter form has a drop list. A chapter outside the range selects nothing there
        // but is still looked up in the table below.
        if (const FrameId drop = FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS))
            if (chapter >= CREDITS_CHAPTER_FIRST && chapter <= CREDITS_CHAPTER_LAST)
                FrameSendMsg(drop, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)(chapter - 1), nullptr);
        const FrameId list = List();
        FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        uint32_t cursor = 0;
        // The row pointer travels as the create parameter that CCreditsCategory::OnCreate unpacks.
        // A chapter without rows leaves the list empty.
        while (const ConstCredit * row = ConstCreditsGetNext(chapter, &cursor))
            CtlFrameListAddItem(list, 0, cursor, CreditsCategoryProc, (void *)row);
        // The new rows change the list's height; in the rising form OnLayout derives m_limit from
        // it.
        FrameUpdateLayout(m_frameId);
    }
    void Tick () {
        const uint32_t now = TimeGetMs();
        // Uses elapsed time, so the speed does not depend on how often ticks come. The unsigned
        // difference survives the clock's wrap: from 4294967291 to 5 it is 10 ms.
        m_offset += (float)(now - m_lastTick) * CREDITS_UNITS_PER_S / 1000.0f;
        m_lastTick = now;
        // m_limit is 0 until a layout has run; without the first test the window would close on an
        // early tick.
        if (m_limit > 0 && m_offset > m_limit) {
            FrameDestroy(m_frameId);
            // The frame has just been destroyed, so nothing below may run for it.
            return;
        }
        FrameSetScrollOffset(m_frameId, { 0, m_offset });
    }

    float    m_offset = 0;
    float    m_limit = 0;
    uint32_t m_lastTick = 0;
};

} // namespace

uint32_t GmCreditsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCredits>(hdr, data, result);
}

uint32_t CreditsCategoryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCreditsCategory>(hdr, data, result);
}

#ifdef VD_TEST_BUILD
// Both values are zeroed first, so a frame that does not answer the message reports 0 and 0.
void CreditsGetScrollForTests (FrameId credits, float * offset, float * limit) {
    *offset = *limit = 0;
    FrameSendMsg(credits, CREDITS_MSG_GET_SCROLL, offset, limit);
}
#endif
