// The terms dialog (see actlogin.h): the territory's terms text in the current language
// as a scrolling list of laid-out lines, with accept and decline.
#include "vd/ui/account/actlogin.h"
#include "vd/ui/account/actlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/consteula.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uilanguage.h"

namespace {

const uint32_t VIEW_STYLES     = 0x20000;
const uint32_t ACCEPT_STYLES   = 0x24000;
const uint32_t DECLINE_STYLES  = 0x22000;
const unsigned TITLE_TEXT_STYLE = 8;
const TextId   TEXT_TITLE = 82, TEXT_ACCEPT = 83, TEXT_DECLINE = 84;
const float    TEXT_MARGIN     = 20;
// A height meant to exceed any terms text, so that the measuring breaks lines by width and not for
// lack of height.
const float    UNBOUNDED       = 100000;
const uint32_t LINE_LAYOUT_FLAGS = 16;        // one line
const unsigned LINE_LAYER      = 6;
const wchar_t  BYTE_ORDER_MARK = 0xFEFF;
// A terms file is downloaded data: past this many lines the rest is left out (logged).
const unsigned EULA_LINES      = 4000;

// One laid-out line. The text is not a copy: it points into the locked terms file and has no
// terminator, so it must be used with its length and only while the file stays locked.
struct EulaLine {
    const wchar_t * text;
    unsigned        chars;
    FrameRectF      rect;
};

class ActDlgEulaLine : public UiCtlInstance {
public:
    EulaLine m_line = {};

    void OnCreate (void * data) override {
        // The creation argument points to a local of the loop in ActDlgEula::OnLayout, so the
        // structure is copied here. The characters themselves stay in the file.
        m_line = **(const EulaLine * const *)data;
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // The layers are a bit mask. The line draws only in the pass that includes layer 6, which
        // is bit 0x40.
        if (!(render.layers & (1u << LINE_LAYER)))
            return;
        const FrameRectF rect = { 0, 0, render.width, render.height };
        FrameContentAddText(m_frameId, m_line.text, m_line.chars, rect, LINE_LAYOUT_FLAGS, FRAME_TEXT_STYLE_DEFAULT, 0,
            0, nullptr, nullptr, LINE_LAYER);
    }
    // The size comes from the box found when the text was measured, with 2 added to the height. A
    // box 300 wide and 14 high answers 300 by 16.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const MathRect rect = { m_line.rect.x0, m_line.rect.y0, m_line.rect.x1, m_line.rect.y1 };
        ASSERT(MathRectIsValid(rect) && "MathRectIsValid(rect)");
        *measure.answer = { m_line.rect.x1 - m_line.rect.x0, m_line.rect.y1 - m_line.rect.y0 + 2 };
    }
};

uint32_t ActDlgEulaLineProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ActDlgEulaLine>(hdr, data, result);
}

// Holds the terms file open and locked while its text is shown, because the line items point
// straight into it. LoadText takes the file and Release gives it back, and the items have to be
// removed from the list before Release runs.
class ActDlgEula : public UiCtlInstance {
public:
    HFile           m_file = nullptr;
    int32_t         m_territory = -1;
    // Points into the locked file and has no terminator, so m_chars gives its length. Null means
    // there is no text to show, and OnLayout then does nothing.
    const wchar_t * m_text = nullptr;
    unsigned        m_chars = 0;
    // Goes to the parent with the acceptance, so it tells which version of the terms was agreed
    // to.
    uint32_t        m_version = 0;

    void OnCreate (void * data) override {
        // The territory is the pointer value of the creation argument itself. The check below
        // comes before it is used to pick a row of the terms table.
        m_territory = (int32_t)(uintptr_t)*(void * const *)data;
        ASSERT((uint32_t)m_territory < ACT_TERRITORIES && "m_territory < TERRITORIES");
        const FrameId frame = m_frameId;
        CtlTextCreateParam title = { TextFromId(TEXT_TITLE) };
        FrameSetTextStyle(FrameCreate(frame, 0, ACTDLGEULA_CHILD_TITLE, CtlTextProc, &title, L"TxtTitle"),
            TITLE_TEXT_STYLE);
        const FrameId view = FrameCreate(frame, VIEW_STYLES, ACTDLGEULA_CHILD_TEXT, UiCtlViewProc, nullptr,
            L"TxtEula");
        CtlViewSetPageParams(view, { 0, CtlFrameListProc, nullptr });
        ActCreateButton(frame, ACCEPT_STYLES, ACTDLGEULA_CHILD_ACCEPT, TextFromId(TEXT_ACCEPT), L"BtnAccept");
        ActCreateButton(frame, DECLINE_STYLES, ACTDLGEULA_CHILD_DECLINE, TextFromId(TEXT_DECLINE), L"BtnDecline");
        FrameSetName(frame, L"ActDlgEula");
        FrameSubscribeMsg(frame, FRAME_MSG_FONT_SET);
        // Comes last because a failed load disables the accept button, which must exist by then.
        LoadText();
    }
    void OnDestroy () override {
        Release();
    }
    void OnFontChange (void *) override {
        // The lines point into the text: they go before it does.
        if (const FrameId page = CtlViewGetPage(FrameGetChild(m_frameId, ACTDLGEULA_CHILD_TEXT)))
            FrameSendMsg(page, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        // LoadText asserts that no file and no text are held, so the old ones go first. It then
        // asks for the language again and may open a different file. The new lines are made in the
        // layout requested below.
        Release();
        LoadText();
        FrameInvalidateLayout(m_frameId);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode != ACTDLGEULA_CHILD_ACCEPT && notify.childCode != ACTDLGEULA_CHILD_DECLINE)
            return;
        // Both buttons go off before the parent is told, so a second click cannot send a second
        // answer.
        FrameEnable(FrameGetChild(m_frameId, ACTDLGEULA_CHILD_ACCEPT), false);
        FrameEnable(FrameGetChild(m_frameId, ACTDLGEULA_CHILD_DECLINE), false);
        if (notify.childCode == ACTDLGEULA_CHILD_ACCEPT)
            FrameNotifyParent(m_frameId, ACTDLGEULA_NOTIFY_ACCEPTED, m_version, 0);
        else
            FrameNotifyParent(m_frameId, ACTDLGEULA_NOTIFY_DECLINED, 0, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (!m_text)
            return;
        const FrameId page = CtlViewGetPage(FrameGetChild(m_frameId, ACTDLGEULA_CHILD_TEXT));
        if (!page)
            return;
        // The line breaks depend on the width, so each layout builds the list anew. Without this
        // the new lines would be added to the old ones.
        FrameSendMsg(page, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        const wchar_t * text = m_text;
        unsigned chars = m_chars;
        // The mark is skipped for display only. m_text keeps the start of the file, which
        // FileUnlock needs.
        if (chars && text[0] == BYTE_ORDER_MARK) {
            ++text;
            --chars;
        }
        TArray<FrameTextLine> lines;
        FrameTextParams params = {};
        params.flags = FRAME_TEXT_PARAM_LINES;
        params.lineData = &lines;
        // The lines are broken 20 short of the dialog's width: a layout of 500 gives lines of up
        // to 480.
        const FrameRectF bounds = { 0, 0, layout.width - TEXT_MARGIN, UNBOUNDED };
        FrameMeasureText(m_frameId, text, chars, bounds, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
        unsigned count = lines.Count();
        if (count > EULA_LINES) {
            LogMsg(2, "Terms text of %u lines: the first %u shown", count, EULA_LINES);
            count = EULA_LINES;
        }
        // Each line becomes an item whose id is its line number, so the items stand in reading
        // order.
        for (unsigned i = 0; i < count; ++i) {
            EulaLine line = { lines[i].text, lines[i].drawn, lines[i].box };
            CtlFrameListAddItem(page, 0, i, ActDlgEulaLineProc, &line);
        }
    }

    void LoadText () {
        ASSERT(!m_file && "!m_file");
        ASSERT(!m_text && "!m_text");
        const uint32_t fileId = ActEulaGetFile((unsigned)m_territory, (unsigned)UiLanguageGet(UI_LANGUAGE_USE_TEXT));
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        unsigned error = 0;
        // A file id of 0 means the table has no file, and nothing is opened. The log line then
        // shows error 0.
        m_file = fileId ? FileOpen(path, FILE_OPEN_READ, &error) : nullptr;
        const FrameId accept = FrameGetChild(m_frameId, ACTDLGEULA_CHILD_ACCEPT);
        if (!m_file) {
            LogMsg(2, "Terms file %u of territory %d cannot be opened (%u)", fileId, m_territory, error);
            // Terms that cannot be shown cannot be accepted either, so only decline is left.
            FrameEnable(accept, false);
            return;
        }
        unsigned bytes = 0;
        const void * text = FileLockText(m_file, &bytes);
        // A lock can return a pointer and still have failed. It is then unlocked and handled like
        // a file without text.
        if (text && FileLockFailed(m_file, text)) {
            FileUnlock(m_file, text);
            text = nullptr;
        }
        if (!text || bytes <= sizeof(wchar_t)) {      // nothing but the mark
            LogMsg(2, "Terms file %u of territory %d holds no text", fileId, m_territory);
            if (text)
                FileUnlock(m_file, text);
            // The file stays open here with m_text still null. Release tests the two separately
            // and closes it.
            FrameEnable(accept, false);
            return;
        }
        m_text = (const wchar_t *)text;
        // Whole characters only: with 2-byte characters, 11 bytes give 5 and the odd byte is left
        // out.
        m_chars = bytes / sizeof(wchar_t);
        m_version = ConstEulaGetRow((unsigned)m_territory).version;
    }

    void Release () {
        // The text is unlocked before its file is closed. The fields are then cleared, so a second
        // call does nothing and LoadText can run again.
        if (m_text)
            FileUnlock(m_file, m_text);
        if (m_file)
            FileClose(m_file);
        m_text = nullptr;
        m_chars = 0;
        m_file = nullptr;
    }
};

} // namespace

uint32_t ActEulaGetFile (unsigned territory, unsigned language) {
    const ConstEula & row = ConstEulaGetRow(territory);
    // A language outside the table falls back to column 0. A negative one does so too, because the
    // cast to unsigned in LoadText makes it very large.
    return row.files[language < CONST_EULA_LANGUAGES ? language : 0];
}

uint32_t ActDlgEulaProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ActDlgEula>(hdr, data, result);
}
