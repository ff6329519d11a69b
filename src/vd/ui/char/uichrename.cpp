// The forced rename dialog, and the walk and body that the character dialogs share
// (see uichrename.h and uichdlg_local.h).
#include "vd/ui/char/uichrename.h"
#include <algorithm>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/ui/char/uichdlg_local.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uinamecreator.h"
#include "vd/ui/uipregame.h"

namespace {

const uint32_t STYLE_CANCEL       = 0x222300;
const uint32_t STYLE_CONFIRM      = 0x224300;
const uint32_t STYLE_CHILD        = 0x300;
const TextId   TEXT_CANCEL        = 444;
const TextId   TEXT_CONFIRM       = 445;
const TextId   TEXT_RENAME        = 446;        // %str1%: the old name
const float    BUTTON_MIN_WIDTH   = 100;
// Keeps a long text from stretching the dialog: it is measured at this width at most.
const float    MEASURE_MAX_WIDTH  = 450;
// Stands in for a width or height that is zero or negative, so that measuring is not squeezed by a
// side nobody has fixed.
const float    UNBOUNDED          = 1e6f;
// The one error in a rename result that is not shown: the dialog just becomes usable again.
const uint32_t ERROR_CANCELLED    = 1;

// A name of a server record as a short UTF-8 text for the log.
void NameForLog (const wchar_t name[NET_NAME_CHARS], char out[NET_NAME_CHARS * 4]) {
    wchar_t copy[NET_NAME_CHARS];
    StrCopy(copy, name, ARRSIZE(copy));
    StrToUtf8(out, copy, NET_NAME_CHARS * 4);
}

} // namespace

//===========================================================================
// Rows
//===========================================================================
CCharDlgRows::CCharDlgRows (FrameId frame, float width, float height, FrameSizeF * measured)
    : m_frame(frame), m_measured(measured), m_line(FrameGetTextHeight(frame)) {
    // With a measured size to fill, the methods add up sizes; with null they place the children.
    // The same sequence of calls serves both, which keeps measuring and layout in agreement.
    m_rect = { 0, 0, width > 0 ? width : UNBOUNDED, height > 0 ? height : UNBOUNDED };
}

// Both modes hand over m_rect by address, so each row works on the space left by the rows before
// it. A child that does not exist takes no space.
void CCharDlgRows::Row (uint32_t code, uint32_t flags, FrameMarginsParams * params) {
    const FrameId child = FrameGetChild(m_frame, code);
    if (!child)
        return;
    if (m_measured)
        FrameMarginsMeasure(child, flags, &m_rect, &m_rows, params);
    else
        FrameSetMargins(child, flags, &m_rect, params);
}

void CCharDlgRows::Beside (uint32_t code, uint32_t flags, float left, float top) {
    const FrameId child = FrameGetChild(m_frame, code);
    if (!child)
        return;
    // A copy, so that a child set beside a row does not use up space from the rows that follow.
    FrameRectF rect = m_rect;
    FrameMarginsInset(left, FRAME_MARGINS_LEFT, &rect);
    FrameMarginsInset(top, FRAME_MARGINS_TOP, &rect);
    if (m_measured) {
        FrameSizeF own = { 0, 0 };
        FrameMarginsMeasure(child, flags, &rect, &own, nullptr);
        // Counts towards the width alone, not the height: a child 120 wide at left 200 makes the
        // rows at least 320 wide.
        m_rows.w = std::max(m_rows.w, own.w + left);
    }
    else
        FrameSetMargins(child, flags, &rect, nullptr);
}

void CCharDlgRows::Gap () {
    // While measuring, the line of space must count in the total as well as in the rectangle;
    // while placing, the rectangle is enough.
    if (m_measured)
        FrameMarginsAdjust(m_line, FRAME_MARGINS_TOP, &m_rect, &m_rows);
    else
        FrameMarginsInset(m_line, FRAME_MARGINS_TOP, &m_rect);
}

// Has to be the last call, because in measuring mode this is where the total is written to the
// caller's answer.
void CCharDlgRows::Buttons (std::initializer_list<uint32_t> codes, float minWidth) {
    // The buttons are summed apart from the rows, since they share one line. Rows of 300 x 80 and
    // buttons of 210 x 30 give 300 x 110.
    FrameSizeF row = { 0, 0 };
    for (uint32_t code : codes) {
        const FrameId button = FrameGetChild(m_frame, code);
        if (!button)
            continue;
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = minWidth;
        if (m_measured)
            FrameMarginsMeasure(button, CHAR_DLG_BUTTON_PLACE, &m_rect, &row, &params);
        else
            FrameSetMargins(button, CHAR_DLG_BUTTON_PLACE, &m_rect, &params);
    }
    if (m_measured)
        *m_measured = { std::max(m_rows.w, row.w), m_rows.h + row.h };
}

// Meant to be called after the dialog's own handling of the message, when the field exists. The
// frame is checked because that handling may have destroyed it.
void CharDlgFocusCreated (const FrameMsgHdr & hdr, uint32_t code) {
    if (hdr.msgId != FRAME_MSG_CREATED || !FrameIsValid(hdr.frameId))
        return;
    if (const FrameId field = FrameGetChild(hdr.frameId, code))
        FrameSetFocus(field);
}

//===========================================================================
// The rename dialogs' body
//===========================================================================
unsigned UiCharPaidRenamesLeft () {
    const unsigned bought = NetCliGetAccountUnlockCount(UI_CHAR_PAID_RENAME_UNLOCK), used = NetCliGetAccountCounter();
    // The counts are unsigned, so the comparison comes first: 3 bought and 1 used leave 2, while 1
    // bought and 2 used give 0 instead of wrapping to a huge number.
    return bought > used ? bought - used : 0;
}

// A child that is being destroyed counts as absent, so no caller sends messages to it or takes it
// for a live one.
FrameId CUiCharRenameBase::Child (uint32_t code) const {
    const FrameId child = FrameGetChild(m_frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

void CUiCharRenameBase::CreateBody (void * data) {
    // The creation data points to a pointer to the name, not to the characters. The name is
    // copied, since it is needed again when the result arrives.
    const wchar_t * name = data ? *(const wchar_t * const *)data : nullptr;
    ASSERT(name && "name");
    StrCopy(m_oldCharacterName, name, ARRSIZE(m_oldCharacterName));
    const FrameId frame = m_frameId;
    const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
    FrameCreate(frame, STYLE_CANCEL, UI_CHAR_RENAME_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
    const CtlBtnCreateParam confirm = { TextFromId(TEXT_CONFIRM) };
    FrameCreate(frame, STYLE_CONFIRM, UI_CHAR_RENAME_CHILD_CONFIRM, UiCtlBtnProc, (void *)&confirm, nullptr);
    // The server's answer comes as a posted event, which OnNetEvent reads.
    FrameSubscribeMsg(frame, FRAME_MSG_POSTED_EVENT);
}

// Children are walked by the keyboard in the order they were made.
void CUiCharRenameBase::CreateEntry () {
    FrameCreate(m_frameId, STYLE_CHILD, m_entryCode, UiNameCreatorProc, (void *)(uintptr_t)UI_NAME_CREATOR_CHARACTER,
        nullptr);
}

void CUiCharRenameBase::EnableChild (uint32_t code, bool enable) const {
    if (const FrameId child = Child(code))
        FrameEnable(child, enable);
}

// Fills in the name even when the answer is false, so a caller must look at the result before
// relying on it. False means no entry field, a name the field calls invalid, or an empty one.
bool CUiCharRenameBase::EntryName (wchar_t name[NET_NAME_CHARS]) const {
    name[0] = 0;
    const FrameId entry = Child(m_entryCode);
    if (!entry)
        return false;
    uint32_t valid = 0;
    FrameSendMsg(entry, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    FrameSendMsg(entry, UI_NAME_CREATOR_MSG_GET_NAME, (void *)(uintptr_t)NET_NAME_CHARS, name);
    name[NET_NAME_CHARS - 1] = 0;
    return valid != 0 && name[0];
}

void CUiCharRenameBase::Cancel () {
    // Kept in a local because the parent may destroy this dialog while handling the notification;
    // after that, members must not be touched. The checks below then avoid destroying it twice.
    const FrameId frame = m_frameId;
    FrameNotifyParent(frame, UI_CHAR_RENAME_NOTIFY_CANCELLED, 0, 0);
    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
        FrameDestroy(frame);
}

// Everything that OnNetEvent compares is set up before the request goes out: the new name is
// stored and the wait child exists. Without that child the answer would be dropped as not asked
// for here.
void CUiCharRenameBase::Send (void (* send) (const wchar_t oldName[], const wchar_t newName[])) {
    // The result is not tested, because Update keeps the confirm button disabled until the name is
    // valid.
    EntryName(m_newCharacterName);
    FrameEnable(m_frameId, false);
    // Clears a wait child left from an earlier request, so that its code is free for the new one.
    UiDestroyChild(m_frameId, UI_CHAR_RENAME_CHILD_WAIT);
    FrameCreate(m_frameId, 0, UI_CHAR_RENAME_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
    send(m_oldCharacterName, m_newCharacterName);
}

void CUiCharRenameBase::OnNetEvent (void * data) {
    const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
    // Other posted events pass by without a log line; the result code is the one given by the
    // derived class.
    if (posted.key != 0 || posted.code != m_resultCode)
        return;
    NetCliCharacterRenamed rename;
    // The size must match exactly before the bytes are copied into the record.
    if (!posted.payload || posted.bytes != sizeof(rename)) {
        LogMsg(2, "Rename result %u of %u bytes: dropped", posted.code, posted.bytes);
        return;
    }
    memcpy(&rename, posted.payload, sizeof(rename));
    // The names come from outside, so they are terminated by force before being compared or
    // logged.
    rename.oldName[NET_NAME_CHARS - 1] = 0;
    rename.newName[NET_NAME_CHARS - 1] = 0;
    // The server's record: one for another character, or another name, is none of ours.
    if (!Child(UI_CHAR_RENAME_CHILD_WAIT) || StrCmp(m_oldCharacterName, rename.oldName)
        || StrCmp(m_newCharacterName, rename.newName)) {
        char oldName[NET_NAME_CHARS * 4], newName[NET_NAME_CHARS * 4];
        NameForLog(rename.oldName, oldName);
        NameForLog(rename.newName, newName);
        LogMsg(2, "Rename result %u for '%s' to '%s', not asked here: dropped", posted.code, oldName, newName);
        return;
    }
    const FrameId frame = m_frameId;
    // Done before looking at the outcome, so the dialog is usable again whether an error is shown
    // or not.
    UiDestroyChild(frame, UI_CHAR_RENAME_CHILD_WAIT);
    FrameEnable(frame, true);
    if (rename.error == 0) {
        // Lives on the stack and is passed by address, so the parent has to copy the names before
        // its handler returns.
        UiPregameRename names = {};
        StrCopy(names.oldName, m_oldCharacterName, ARRSIZE(names.oldName));
        StrCopy(names.newName, m_newCharacterName, ARRSIZE(names.newName));
        FrameNotifyParent(frame, UI_CHAR_RENAME_NOTIFY_DONE, (uintptr_t)&names, 0);
        OnRenamed();
        // The parent's handler or OnRenamed may already have destroyed the frame, hence the local
        // copy and the checks.
        if (FrameIsValid(frame) && !FrameIsDestroying(frame))
            FrameDestroy(frame);
    }
    else if (rename.error != ERROR_CANCELLED) {
        // Removes the message of an earlier attempt, so that just the latest error is shown.
        UiDestroyChild(frame, UI_CHAR_RENAME_CHILD_ERROR);
        UiErrorShow(frame, UI_CHAR_RENAME_CHILD_ERROR, posted.code, posted.payload, posted.bytes);
    }
}

void CUiCharRenameBase::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    if (layout.width <= 0 || layout.height <= 0)
        return;
    CCharDlgRows rows(m_frameId, layout.width, layout.height, nullptr);
    Rows(&rows);
}

void CUiCharRenameBase::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    // An asked width of 600 becomes 450, 300 stays 300, and 0 or less becomes 450.
    const float width = measure.width > 0 ? std::min(measure.width, MEASURE_MAX_WIDTH) : MEASURE_MAX_WIDTH;
    CCharDlgRows rows(m_frameId, width, measure.height, measure.answer);
    Rows(&rows);
}

//===========================================================================
// The forced rename
//===========================================================================
namespace {

class CUiCharRename final : public CUiCharRenameBase {
public:
    CUiCharRename () : CUiCharRenameBase(NET_RESULT_CHARACTER_RENAMED, UI_CHAR_RENAME_CHILD_ENTRY) {}

    void OnCreate (void * data) override {
        // Comes first because it stores the old name, which the text below puts into its sentence.
        CreateBody(data);
        CreateEntry();
        const CtlTextCreateParam text = { TextEncode(TEXT_RENAME, TEXT_PARAM_STR_FIRST, m_oldCharacterName, 0) };
        FrameCreate(m_frameId, STYLE_CHILD, UI_CHAR_RENAME_CHILD_TEXT, CtlTextProc, (void *)&text, nullptr);
        // Sets the first enabled states, so it has to wait until the buttons and the entry exist.
        Update();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Notifications can still come in while the dialog is going away; acting on them would
        // start a request or a second destroy.
        if (notify.notifyId != FRAME_NOTIFY_EX || FrameIsDestroying(m_frameId))
            return;
        switch (notify.childCode) {
            case UI_CHAR_RENAME_CHILD_ENTRY:   Update(); break;
            case UI_CHAR_RENAME_CHILD_CANCEL:  Cancel(); break;
            case UI_CHAR_RENAME_CHILD_CONFIRM: Send(NetCliRenameCharacter); break;
            default: break;
        }
    }

private:
    void Update () override {
        const bool enabled = FrameIsEnabled(m_frameId);
        wchar_t name[NET_NAME_CHARS];
        const bool valid = EntryName(name);
        EnableChild(UI_CHAR_RENAME_CHILD_CANCEL, enabled);
        // Confirming needs an enabled dialog, a valid name and one that differs from the old name.
        // StrCmp gives nonzero for different names, so typing the old name again leaves the button
        // disabled.
        EnableChild(UI_CHAR_RENAME_CHILD_CONFIRM, enabled && valid && StrCmp(name, m_oldCharacterName));
        EnableChild(UI_CHAR_RENAME_CHILD_ENTRY, enabled);
    }
    void Rows (CCharDlgRows * rows) override {
        rows->Row(UI_CHAR_RENAME_CHILD_TEXT);
        rows->Gap();
        rows->Row(UI_CHAR_RENAME_CHILD_ENTRY);
        // Last, as Buttons closes the measurement.
        rows->Buttons({ UI_CHAR_RENAME_CHILD_CANCEL, UI_CHAR_RENAME_CHILD_CONFIRM }, BUTTON_MIN_WIDTH);
    }
};

} // namespace

uint32_t CharRenameDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The instance handles the message first, so that on creation the entry is there to take the
    // focus; its answer is returned unchanged.
    const uint32_t answer = UiCtlInstanceProc<CUiCharRename>(hdr, data, result);
    CharDlgFocusCreated(hdr, UI_CHAR_RENAME_CHILD_ENTRY);
    return answer;
}
