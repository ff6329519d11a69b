// The developer text-style dialog (see dialog.h): a sample and a description of each
// interface text style, then each markup colour by name.
#include "vd/ui/dialog/dialog.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictl.h"

namespace {

// Fills a scrolling list in two passes: for each text style, a sample item set in that style and
// an item describing it, then one item for each markup colour. The dialog procedure drives this:
// creation runs BuildList, and measuring asks the view it made, found again by its child code.
// AddItem passes coded text to the list, so text built here as plain characters goes through
// Literal first.
const uint32_t DIALOG_STYLES      = FRAME_STYLE_POPUP;
const uint32_t DIALOG_FLAGS       = UI_CTLDLG_CLOSE | UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM | UI_CTLDLG_TITLE;  // 89
const uint32_t VIEW_STYLES        = 0x20380;
const uint32_t CHILD_VIEW         = 0;
const uint32_t TEXT_SAMPLE        = 41;
const uint32_t DESCRIPTION_COLOR  = 0xFFC7F0FE;
const unsigned COLOR_TEXT_STYLE   = 9;
const unsigned COLOR_CHARS        = 64;

// The position in this table is the style number, so the order matters: style 0 is BODY and style
// 11 is CINECAPTION.
const wchar_t * const s_styleNames[] = {
    L"BODY", L"BODY_EMPHASIS", L"BODY_DEEMPHASIS", L"CONTROL", L"CONTROL_DISABLED", L"CONTROL_HIGHLIGHT",
    L"TITLEBAR", L"HEADER_1", L"HEADER_2", L"BANNER_SUB", L"BANNER", L"CINECAPTION",
};
// Fonts are numbered in another order than styles: index 2 is TITLEBAR here but BODY_DEEMPHASIS in
// s_styleNames, so the two tables cannot stand in for each other.
const wchar_t * const s_fontNames[] = {
    L"BODY", L"BODY_EMPHASIS", L"TITLEBAR", L"HEADER_1", L"HEADER_2", L"CINECAPTION", L"BANNER_SUB", L"BANNER",
};
struct Effect {
    uint32_t        flag;
    const wchar_t * name;
};
const Effect s_effects[] = {
    { 0x1, L"Bold" }, { 0x2, L"Hotkey" }, { 0x4, L"Inverse" }, { 0x8, L"Outline" }, { 0x10, L"Shadow" },
    { 0x20, L"Shadow Inverse" }, { 0x40, L"Shadow Soft" }, { 0x80, L"Strikeout" }, { 0x100, L"Underline" },
};
// Each entry is used twice, as the colour reference inside the markup tag and as the visible text
// of the line.
const wchar_t * const s_colorNames[] = {
    L"@CinName", L"@ItemCommon", L"@ItemEnhance", L"@ItemUncommon", L"@ItemRare", L"@ItemUnique", L"@ItemDull",
    L"@ItemBasic", L"@ItemBonus", L"@ItemAssign", L"@ItemCustom", L"@ItemRestrict", L"@Label", L"@Quest",
    L"@Warning",
};

// N is deduced from the array, so the bound follows the table as it grows. With 12 style names,
// index 12 gives "?" instead of a read past the end.
template <unsigned N>
const wchar_t * NameOf (const wchar_t * const (&names)[N], unsigned index) {
    return index < N ? names[index] : L"?";
}

const wchar_t * Literal (const wchar_t text[]) {
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

// The message carries the address of the local pointer param, which is valid only until this
// function returns.
FrameId AddItem (FrameId list, FrameProc proc, const wchar_t codedText[]) {
    const wchar_t * param = codedText;
    CtlFrameListAddMsg add = { 0, 0, proc, &param };
    FrameId item = 0;
    FrameSendMsg(list, CTL_FLIST_MSG_ADD, &add, &item);
    ASSERT(item);
    return item;
}

FrameId BuildList (FrameId dialog) {
    const CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
    const FrameId view = FrameCreate(dialog, VIEW_STYLES, CHILD_VIEW, UiCtlViewProc, (void *)&page, L"Styles");
    FrameId list = 0;
    FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    ASSERT(list);
    TArray<wchar_t> description;
    for (unsigned style = 0; style < CONST_TEXT_STYLES; ++style) {
        FrameSetTextStyle(AddItem(list, CtlTextProc, TextFromId(TEXT_SAMPLE)), style);
        DlgDevTextDescribeStyle(style, ConstTextStyleGet(style), FrameGetStyleTextHeight(style), &description);
        const FrameId text = AddItem(list, CtlTextProc, Literal(description.Ptr()));
        uint32_t color = DESCRIPTION_COLOR;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    }
    for (const wchar_t * name : s_colorNames) {
        // The name goes in twice with 8 characters of markup and a terminator: the longest names
        // have 13 characters and take 35 of the 64.
        wchar_t markup[COLOR_CHARS];
        StrPrintf(markup, COLOR_CHARS, L"<c=%s>%s</c>", name, name);
        FrameSetTextStyle(AddItem(list, CtlTextMlProc, Literal(markup)), COLOR_TEXT_STYLE);
    }
    return view;
}

} // namespace

// Replaces what out held, so one buffer can serve many styles. The index is used only for the
// printed name and number; the colours, font and effects come from s.
void DlgDevTextDescribeStyle (unsigned index, const ConstTextStyle & s, float height, TArray<wchar_t> * out) {
    ASSERT(out);
    out->Clear();
    StrAppendPrintf(out, L"    * Style: %s (%d)\n    * Font: %s (%d)\n", NameOf(s_styleNames, index), (int)index,
        NameOf(s_fontNames, s.fontStyle), (int)s.fontStyle);
    StrAppendPrintf(out, L"    * Effects: %#x", s.drawFlags);
    if (s.drawFlags) {
        // rest holds the flags still to be named, and whether it is zero decides between a comma
        // and the closing bracket. Flags 0x5 print "Bold, " while 0x4 remains, then "Inverse)".
        // Flags 0x201 print "Bold, " and, as 0x200 has no name, end with "?)".
        uint32_t rest = s.drawFlags;
        StrAppendPrintf(out, L" (");
        for (const Effect & effect : s_effects) {
            if (!(rest & effect.flag))
                continue;
            rest &= ~effect.flag;
            StrAppendPrintf(out, rest ? L"%s, " : L"%s)", effect.name);
        }
        if (rest)
            StrAppendPrintf(out, L"?)");
    }
    StrAppendPrintf(out, L"\n");
    StrAppendPrintf(out, L"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", s.red, s.green, s.blue, s.red, s.green, s.blue);
    StrAppendPrintf(out, L"    * Height: %.1f\n\n", height);
}

uint32_t DlgDevTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // The style is added with |= so that those the creator asked for stay set.
        case FRAME_MSG_BASE_CLASS:
            *((FrameMsgBaseClass *)data)->styles |= DIALOG_STYLES;
            return 0;
        case FRAME_MSG_CREATE:
            BuildList(hdr.frameId);
            FrameAddClass(hdr.frameId, UiCtlDlgProc, DIALOG_FLAGS);
            FrameSetTitle(hdr.frameId, Literal(L"DlgDevText"));
            return 0;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // The dialog takes its content size from the view, which writes straight into the
            // answer of the message being handled.
            FrameMeasure(FrameGetChild(hdr.frameId, CHILD_VIEW), measure.answer, { measure.width, measure.height });
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, result);
    }
}
