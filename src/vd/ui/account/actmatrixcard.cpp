// The matrix-card challenge (see actlogin.h): the card's grid with the three challenged
// cells marked, an answer field and a keypad whose digits move on every layout.
#include "vd/ui/account/actlogin.h"
#include "vd/ui/account/actlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"

namespace {

// The keypad's notifications to the card: a digit key (value1: the digit), or clear.
const uint32_t KEYPAD_NOTIFY_DIGIT = 6;
const uint32_t KEYPAD_NOTIFY_CLEAR = 7;

// The values index s_markerColors, so a new marker goes before TYPES and needs a colour at the
// same position. CellPre also puts the value in the high half of its answer.
enum EMarker : uint32_t { MARKER_NONE, MARKER_HEADER, MARKER_CHALLENGED, TYPES };
// The first entry only keeps the indices aligned; CCell::OnPaint adds no colour for MARKER_NONE.
const uint32_t s_markerColors[] = {
    0,              // MARKER_NONE
    0x7F0000FF,     // MARKER_HEADER
    0x7F00FF00,     // MARKER_CHALLENGED
};
static_assert(ARRSIZE(s_markerColors) == TYPES, "s_markerColors out of step with EMarker");

const uint32_t FILE_CELL        = 282827;
const uint32_t CELL_TEXT_STYLES = 0x24080;
const uint32_t CELL_ITEM_STYLES = 0x100;
const uint32_t GRID_LIST_STYLES = 0x80;
const uint32_t BUTTON_STYLES    = 0x20100;
const uint32_t ANSWER_STYLES    = 0x1000100;
const uint32_t TEXT_STYLES      = 0x100;
const uint32_t PANEL_STYLES     = 0x300;
const uint32_t KEY_STYLES       = 0x20000;
const unsigned TITLE_TEXT_STYLE = 7;
const unsigned ANSWER_FIELD_CHARS = 32;
// Both OnLayout and OnMeasure of the dialog use these sizes, so a change here moves the children
// and the requested size together.
const float    GRID_SIZE        = 256;
const float    BUTTON_WIDTH     = 120;
const float    KEY_SIZE         = 32;
const TextId   TEXT_TITLE = 58760, TEXT_HINT = 58761, TEXT_CANCEL = 24, TEXT_SUBMIT = 31, TEXT_CLEAR = 61655;
// These codes share one numbering with the ACTMATRIX_CHILD_ codes of the same dialog, so a new
// child needs a value that none of them uses.
const uint32_t CHILD_TITLE = 0, CHILD_HINT = 4;
// A cell's text and the grid's list: each its frame's only child.
const uint32_t CELL_CHILD_TEXT = 0, GRID_CHILD_LIST = 0;
const uint32_t CELL_ART_OP = 7;

//===========================================================================
// A cell
//===========================================================================
class CCell : public UiCtlInstance {
public:
    // Set writes both fields together. The type picks the marker colour in OnPaint, and the
    // character is kept so that ACTMATRIXCELL_MSG_GET can report it without asking the text child.
    uint32_t m_type = MARKER_NONE;
    wchar_t  m_char = 0;

    // The text starts out null. The grid labels headers and challenged cells by message once all
    // its items exist, and the rest stay blank.
    void OnCreate (void *) override {
        CtlTextCreateParam param = { nullptr };
        FrameCreate(m_frameId, CELL_TEXT_STYLES, CELL_CHILD_TEXT, CtlTextProc, &param, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (const FrameId text = FrameGetChild(m_frameId, CELL_CHILD_TEXT))
            FrameSetRect(text, { 0, 0 }, { layout.width, layout.height });
    }
    // The marker and the cell art belong to different layers, bit 1 and bit 2 of the mask, and
    // each is added only when its own bit is set.
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        ASSERT(m_type < TYPES && "m_type < TYPES");
        if ((render.layers & 1) && m_type != MARKER_NONE) {
            FrameContentColor color = { m_frameId, render.frame, 0, s_markerColors[m_type], 0, nullptr };
            FrameContentAddColor(color);
        }
        if (render.layers & 2) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(FILE_CELL, path);
            FrameContentAddArt(m_frameId, render.frame, path, { 32, 32 }, { 0, 0, 32, 32 }, CELL_ART_OP, 0, 1,
                nullptr);
        }
    }
    // Relabels the cell in one step: a second call replaces both character and marker. The text
    // child takes the new string, but the marker is drawn by OnPaint, so the content has to be
    // invalidated or the old colour would stay.
    void Set (wchar_t ch, uint32_t type) {
        m_char = ch;
        m_type = type;
        const wchar_t text[2] = { ch, 0 };
        if (const FrameId label = FrameGetChild(m_frameId, CELL_CHILD_TEXT))
            CtlTextSetText(label, text);
        FrameInvalidateContent(m_frameId);
    }
};

// Deals with the three messages that are the cell's own and returns true for them; false leaves a
// message to the ordinary handling. For the two marking messages the data pointer is itself the
// character, not an address.
bool CellPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    *answer = 0;
    switch (hdr.msgId) {
        case ACTMATRIXCELL_MSG_HEADER:
        case ACTMATRIXCELL_MSG_CHALLENGED:
            static_cast<CCell *>(UiCtlInstanceGet(hdr))->Set((wchar_t)(uintptr_t)data,
                hdr.msgId == ACTMATRIXCELL_MSG_HEADER ? MARKER_HEADER : MARKER_CHALLENGED);
            return true;
        case ACTMATRIXCELL_MSG_GET: {
            // Packs the marker above the character: a challenged cell labelled '1' answers 2 << 16
            // | 0x31, which is 0x20031, and a header 'A' answers 0x10041. The result pointer is
            // optional.
            const CCell * cell = static_cast<CCell *>(UiCtlInstanceGet(hdr));
            *answer = cell->m_type << 16 | cell->m_char;
            if (result)
                *(uint32_t *)result = *answer;
            return true;
        }
        default:
            return false;
    }
}

//===========================================================================
// The grid
//===========================================================================
// Rows of ten from the top, each cell a tenth of the container.
void ActMatrixGridPlaceCells (TArray<FrameId> * items, const FrameMsgLayout & layout) {
    // The y axis points up, so the first row starts one cell height below the top edge. In a
    // container 256 high a cell is 25.6 high, item 0 sits at y 230.4 and item 10 at 204.8.
    const float w = layout.width / MATRIX_COLUMN_COUNT, h = layout.height / MATRIX_ROW_COUNT;
    float x = 0, y = layout.height - h;
    for (unsigned i = 0; i < items->Count(); ++i) {
        FrameSetRect((*items)[i], { x, y }, { w, h });
        x += w;
        // Wrapping after each full row makes an item's position in the list equal row *
        // MATRIX_COLUMN_COUNT + column, the same numbering that ActMatrixCellItem returns.
        if ((i + 1) % MATRIX_COLUMN_COUNT == 0) {
            x = 0;
            y -= h;
        }
    }
}

// Builds the list of cells on creation and stretches it over the frame on layout. The challenge is
// read only while the frame is being created, so nothing here depends on it afterwards.
uint32_t ActMatrixGridProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The create data is the address of the parameter, and the parameter is itself the
            // pointer to three challenge values. Each must pass ActMatrixIsValid, because the loop
            // below turns them into item numbers.
            const uint32_t * challenge = *(const uint32_t * const *)data;
            const FrameId list = FrameCreate(frame, GRID_LIST_STYLES, GRID_CHILD_LIST, CtlFrameListProc, nullptr,
                nullptr);
            FrameSendMsg(list, CTL_FLIST_MSG_LAYOUT_FUNC, (void *)ActMatrixGridPlaceCells, nullptr);
            // Items are added in ascending order because the placing function goes by list
            // position while the messages below go by item code; the two must agree.
            for (uint32_t item = 0; item < MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT; ++item)
                CtlFrameListAddItem(list, CELL_ITEM_STYLES, item, ActMatrixCellProc, nullptr);
            // One loop labels both headers, which works because the grid has as many rows as
            // columns. For n = 1 item 10 gets '1' and item 1 gets 'A'; for n = 9 item 90 gets '9'
            // and item 9 gets 'I'. Item 0, the corner, gets no label.
            for (uint32_t n = 1; n < MATRIX_ROW_COUNT; ++n) {
                FrameSendMsg(CtlFrameListGetItemFrameId(list, n * MATRIX_COLUMN_COUNT), ACTMATRIXCELL_MSG_HEADER,
                    (void *)(uintptr_t)(L'0' + n), nullptr);
                FrameSendMsg(CtlFrameListGetItemFrameId(list, n), ACTMATRIXCELL_MSG_HEADER,
                    (void *)(uintptr_t)(L'A' + n - 1), nullptr);
            }
            // The challenged cells show 1, 2 and 3 in the order of the challenge. If the same cell
            // is challenged twice, the later number replaces the earlier one.
            for (unsigned k = 0; k < 3; ++k)
                FrameSendMsg(CtlFrameListGetItemFrameId(list, ActMatrixCellItem(challenge[k])),
                    ACTMATRIXCELL_MSG_CHALLENGED, (void *)(uintptr_t)(L'1' + k), nullptr);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            if (const FrameId list = FrameGetChild(frame, GRID_CHILD_LIST))
                FrameSetRect(list, { 0, 0 }, { layout.width, layout.height });
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The keypad
//===========================================================================
uint32_t ActMatrixKeypadProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // A digit's child code is the digit itself. The click handler relies on this, so the
            // shuffle moves the buttons' rectangles and leaves codes and labels alone.
            for (uint32_t digit = 0; digit < 10; ++digit) {
                const wchar_t label[2] = { (wchar_t)(L'0' + digit), 0 };
                ActCreateButton(frame, KEY_STYLES, digit, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, label, 0),
                    nullptr);
            }
            ActCreateButton(frame, KEY_STYLES, ACTMATRIX_KEY_CLEAR, TextFromId(TEXT_CLEAR), nullptr);
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            const float t = FrameGetTextHeight(frame) / 2;
            const float d = KEY_SIZE + t, h = layout.height;
            unsigned order[10];
            // A fresh order is drawn on each layout, so anything that lays the keypad out again
            // also moves the digits. order[i] is the slot that digit i takes.
            ActMatrixShuffle(order);
            // Slots run three to a row from the top. Slot 7 is column 1 of the third row, at x = d
            // and y = h - 3 * d; slot 9 is alone at the left of the fourth row.
            for (unsigned i = 0; i < 10; ++i) {
                const unsigned e = order[i];
                if (const FrameId key = FrameGetChild(frame, i))
                    FrameSetRect(key, { d * (float)(e % 3), h - d * (float)(e / 3 + 1) }, { KEY_SIZE, KEY_SIZE });
            }
            // The clear key shares the fourth row with slot 9. It starts at column 1 and is
            // KEY_SIZE + d wide, so it ends where column 2 ends and covers the two slots no digit
            // can get.
            if (const FrameId clear = FrameGetChild(frame, ACTMATRIX_KEY_CLEAR))
                FrameSetRect(clear, { d, h - 4 * d }, { KEY_SIZE + d, KEY_SIZE });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            const float t = FrameGetTextHeight(frame) / 2;
            *measure.answer = { 2 * t + 3 * KEY_SIZE, 3 * t + 4 * KEY_SIZE };
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // Only clicks go on to the card, translated into the keypad's own notifications. The
            // card thus never depends on the key layout, and other button notifications end here.
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                if (notify.childCode < 10)
                    FrameNotifyParent(frame, KEYPAD_NOTIFY_DIGIT, notify.childCode, 0);
                else if (notify.childCode == ACTMATRIX_KEY_CLEAR)
                    FrameNotifyParent(frame, KEYPAD_NOTIFY_CLEAR, ACTMATRIX_KEY_CLEAR, 0);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The dialog
//===========================================================================
void Place (FrameId child, uint32_t flags, FrameRectF * rect, float width = 0, float height = 0) {
    // A child that doesn't exist takes no space: the rectangle is left as it was for the next one.
    if (!child)
        return;
    // A width or height of zero means no fixed size in that direction, so its flag stays unset;
    // with neither given, no parameters are passed at all.
    FrameMarginsParams params = {};
    if (width) {
        params.inputMask |= FrameMarginsParams::INPUT_WIDTH_EXACT;
        params.width = width;
    }
    if (height) {
        params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_EXACT;
        params.height = height;
    }
    FrameSetMargins(child, flags, rect, params.inputMask ? &params : nullptr);
}

// The answer has no member of its own: the edit field holds it, and each key press reads it,
// changes it and writes it back. The parent learns of the outcome only through the cancelled and
// submitted notifications.
class ActDlgMatrixCard : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const uint32_t * challenge = *(const uint32_t * const *)data;
        ASSERT(challenge);
        const FrameId frame = m_frameId;
        CtlTextCreateParam title = { TextFromId(TEXT_TITLE) };
        FrameSetTextStyle(FrameCreate(frame, TEXT_STYLES, CHILD_TITLE, CtlTextProc, &title, nullptr),
            TITLE_TEXT_STYLE);
        ActCreateButton(frame, BUTTON_STYLES, ACTMATRIX_CHILD_CANCEL, TextFromId(TEXT_CANCEL), nullptr);
        const FrameId submit = ActCreateButton(frame, BUTTON_STYLES, ACTMATRIX_CHILD_SUBMIT, TextFromId(TEXT_SUBMIT),
            nullptr);
        // The answer starts empty, so there is nothing to submit yet; UpdateSubmit enables the
        // button once the field has text.
        FrameEnable(submit, false);
        const FrameId answer = FrameCreate(frame, ANSWER_STYLES, ACTMATRIX_CHILD_ANSWER, UiCtlEditBoxProc, nullptr,
            nullptr);
        FrameSendMsg(answer, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)ANSWER_FIELD_CHARS, nullptr);
        // The answer is entered on the shuffled keypad only, never typed on the keyboard.
        FrameSendMsg(answer, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
        CtlTextCreateParam hint = { TextFromId(TEXT_HINT) };
        FrameCreate(frame, TEXT_STYLES, CHILD_HINT, CtlTextProc, &hint, nullptr);
        // The grid gets the challenge pointer as its create parameter and reads it through one
        // more level of indirection, just as this method does. Neither keeps it, so the three
        // values need to last only through creation.
        const uint32_t * param = challenge;
        FrameCreate(frame, PANEL_STYLES, ACTMATRIX_CHILD_GRID, ActMatrixGridProc, (void *)param, nullptr);
        FrameCreate(frame, PANEL_STYLES, ACTMATRIX_CHILD_KEYPAD, ActMatrixKeypadProc, nullptr, nullptr);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const FrameId frame = m_frameId;
        switch (notify.childCode) {
            case ACTMATRIX_CHILD_CANCEL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(frame, ACTMATRIX_NOTIFY_CANCELLED, 0, 0);
                break;
            case ACTMATRIX_CHILD_SUBMIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    // The text lives on the stack, so the parent has to use or copy it before its
                    // handler returns.
                    wchar_t text[ANSWER_FIELD_CHARS];
                    ReadAnswer(text);
                    FrameNotifyParent(frame, ACTMATRIX_NOTIFY_SUBMITTED, (uintptr_t)text, 0);
                    // The parent may destroy the dialog while handling the answer. The test uses
                    // the local copy of the frame id, because the object's own members may be gone
                    // by then.
                    if (FrameIsValid(frame))
                        SetAnswer(L"");
                }
                break;
            case ACTMATRIX_CHILD_ANSWER:
                if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    UpdateSubmit();
                break;
            case ACTMATRIX_CHILD_KEYPAD:
                // The range check keeps the character computed below between '0' and '9'.
                if (notify.notifyId == KEYPAD_NOTIFY_DIGIT && notify.value1 < 10) {
                    wchar_t text[ANSWER_FIELD_CHARS];
                    ReadAnswer(text);
                    const unsigned length = StrLen(text);
                    // Digits beyond MATRIX_ANSWER_CHARS are ignored. With "12" in the field, key 7
                    // writes '7' at index 2 and the terminator at index 3, so MATRIX_ANSWER_CHARS
                    // must stay below ANSWER_FIELD_CHARS.
                    if (length < MATRIX_ANSWER_CHARS) {
                        text[length] = (wchar_t)(L'0' + notify.value1);
                        text[length + 1] = 0;
                        SetAnswer(text);
                    }
                    // Called directly so that the button is right whether or not the field reports
                    // a change made by code.
                    UpdateSubmit();
                }
                else if (notify.notifyId == KEYPAD_NOTIFY_CLEAR) {
                    SetAnswer(L"");
                    UpdateSubmit();
                }
                break;
            default:
                break;
        }
    }
    // The children are placed one after another against the same rectangle, so the order of the
    // calls is part of the layout. The adjustments by t between them, half a text height each, are
    // the gaps.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId frame = m_frameId;
        const float t = FrameGetTextHeight(frame) / 2;
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        rect.x0 += t;
        Place(FrameGetChild(frame, CHILD_TITLE), 0x114, &rect);
        // Since y points up, lowering y1 leaves the gap between the title and what comes below it.
        rect.y1 -= t;
        Place(FrameGetChild(frame, ACTMATRIX_CHILD_GRID), 0x94, &rect, GRID_SIZE, GRID_SIZE);
        rect.x0 += t;
        Place(FrameGetChild(frame, ACTMATRIX_CHILD_CANCEL), 0x105, &rect, BUTTON_WIDTH);
        Place(FrameGetChild(frame, ACTMATRIX_CHILD_SUBMIT), 0x105, &rect, BUTTON_WIDTH);
        rect.y0 += t;
        Place(FrameGetChild(frame, ACTMATRIX_CHILD_KEYPAD), 0x103, &rect);
        Place(FrameGetChild(frame, ACTMATRIX_CHILD_ANSWER), 0x105, &rect, BUTTON_WIDTH);
        Place(FrameGetChild(frame, CHILD_HINT), 0x105, &rect);
    }
    // Adds up what OnLayout places. With t = 8 and a title 20 high the dialog asks for 256 + 8 +
    // 120 + 8 = 392 by 20 + 8 + 256 + 32 = 316. The title is measured against the offered width,
    // as its height may depend on it.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float t = FrameGetTextHeight(m_frameId) / 2;
        FrameSizeF title = { 0, 0 };
        if (const FrameId child = FrameGetChild(m_frameId, CHILD_TITLE))
            FrameMeasure(child, &title, { measure.width, 0 });
        *measure.answer = { GRID_SIZE + t + BUTTON_WIDTH + t, title.h + t + GRID_SIZE + 4 * t };
    }

    // The buffer is made an empty string first, so it's valid even if the field writes nothing,
    // and its last character is cleared afterwards, so it ends even if the field fills it.
    void ReadAnswer (wchar_t text[ANSWER_FIELD_CHARS]) {
        text[0] = 0;
        FrameSendMsg(FrameGetChild(m_frameId, ACTMATRIX_CHILD_ANSWER), CTL_EDIT_MSG_GET_TEXT,
            (void *)(uintptr_t)ANSWER_FIELD_CHARS, text);
        text[ANSWER_FIELD_CHARS - 1] = 0;
    }
    void SetAnswer (const wchar_t text[]) {
        FrameSendMsg(FrameGetChild(m_frameId, ACTMATRIX_CHILD_ANSWER), CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
    }
    // Any text at all enables the button; the length of the answer isn't checked here.
    void UpdateSubmit () {
        wchar_t text[ANSWER_FIELD_CHARS];
        ReadAnswer(text);
        FrameEnable(FrameGetChild(m_frameId, ACTMATRIX_CHILD_SUBMIT), text[0] != 0);
    }
};

} // namespace

// Turns a challenge value, counted row by row over the nine by nine cells inside the headers, into
// an item of the full grid. Value 13 gives row 13 / 9 + 1 = 2 and column 13 % 9 + 1 = 5, so item
// 25, under 'E' beside '2'. Values 0 and 80 give items 11 and 99.
unsigned ActMatrixCellItem (unsigned challenge) {
    const unsigned row = challenge / 9 + 1, column = challenge % 9 + 1;
    ASSERT(row < MATRIX_ROW_COUNT && column < MATRIX_COLUMN_COUNT);
    return row * MATRIX_COLUMN_COUNT + column;
}

// Checks the range only, so two equal cells pass. It belongs before the card is created, because
// ActMatrixCellItem merely asserts its range.
bool ActMatrixIsValid (const uint32_t challenge[3]) {
    return challenge[0] < MATRIX_CELLS && challenge[1] < MATRIX_CELLS && challenge[2] < MATRIX_CELLS;
}

// Starts from 0 to 9 in order and only ever swaps entries, so the result holds each slot exactly
// once and no two keys can overlap. Drawing j equal to i changes nothing.
void ActMatrixShuffle (unsigned order[10]) {
    for (unsigned i = 0; i < 10; ++i)
        order[i] = i;
    for (unsigned i = 0; i < 10; ++i) {
        const unsigned j = RandRange(0, 9);
        const unsigned swap = order[i];
        order[i] = order[j];
        order[j] = swap;
    }
}

uint32_t ActMatrixCellProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCell, CellPre>(hdr, data, result);
}

uint32_t ActDlgMatrixCardProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ActDlgMatrixCard>(hdr, data, result);
}
