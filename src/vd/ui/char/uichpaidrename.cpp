// The paid rename dialog (see uichrename.h).
#include "vd/ui/char/uichrename.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frameservice.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameimagelist.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "vd/ui/char/uichdlg_local.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uinamecreator.h"

namespace {

const uint32_t STYLE_CHILD        = 0x300;
const uint32_t STYLE_EDIT         = 0x2C300;
const uint32_t STYLE_MARK_TEXT    = 0x20300;
const uint32_t STYLE_CONFIRM_DLG  = 0x254000;
const TextId   TEXT_RETYPE        = 87531;
const TextId   TEXT_NEW_NAME      = 87532;
// Params here must match those OnCreate gives TextEncode: one string, the old name, and one
// number, the renames left.
const TextId   TEXT_EXPLAIN       = 87530;      // %str1%: the old name, %num1%: renames left
const TextId   TEXT_LEFT          = 87734;
const TextId   TEXT_NONE_LEFT     = 87733;
const TextId   TEXT_MATCHED       = 87736;
const TextId   TEXT_NOT_MATCHED   = 87735;
const TextId   TEXT_CONFIRM_ASK   = 87755;
const TextId   TEXT_CONFIRM_YES   = 25;
const TextId   TEXT_CONFIRM_NO    = 26;
const uint32_t NOTIFY_CONFIRM_YES = DLG_MSG_NOTIFY_BUTTON6;     // the button labelled 25
const float    BUTTON_MIN_WIDTH   = 100;
const float    RETYPE_WIDTH       = 250;
const uint32_t MARK_TEXT_PLACE    = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;   // 20: beside its mark
// Equal to the 32 pixel width of a mark image, so a label starts where its mark ends; change it
// together with the image size.
const float    MARK_TEXT_LEFT     = 32;
const float    MARK_TEXT_DOWN     = 8;
const unsigned TYPED_CHARS        = 64;        // room for blanks around a whole name

// The marks: 32 x 32 images cut from 64 x 64 art.
UiArtClassImageList sm_imageList({ 157942, GR_FORMAT_DXT3, 7, 0, { 32, 32 }, { 64, 64 }, 4 });

// Asks for the old name typed again and for a new name, and sends the rename only after a second
// question. Either edit's notification leads to Update, which works everything out afresh from the
// controls, so no result of a check is stored between calls. Confirm opens the question through
// AskConfirmation, and its Yes comes back through OnChildNotify, which calls Send. The marks share
// one image list, held by the class and not by the dialog.
class CUiCharPaidRename final : public CUiCharRenameBase {
public:
    CUiCharPaidRename () : CUiCharRenameBase(NET_RESULT_PAID_RENAME, UI_CHAR_PAID_RENAME_CHILD_ENTRY) {}

    // Children are created first and Update runs last, because Update and its helpers find them by
    // child code. The create parameters are locals, valid only until this method returns.
    void OnCreate (void * data) override {
        CreateBody(data);
        const FrameId frame = m_frameId;
        const CtlTextCreateParam retype = { TextFromId(TEXT_RETYPE) };
        FrameCreate(frame, STYLE_CHILD, UI_CHAR_PAID_RENAME_CHILD_RETYPE_TEXT, CtlTextProc, (void *)&retype, nullptr);
        const FrameId edit = FrameCreate(frame, STYLE_EDIT, UI_CHAR_PAID_RENAME_CHILD_RETYPE, UiCtlEditBoxProc,
            nullptr, nullptr);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)TYPED_CHARS, nullptr);
        const CtlTextCreateParam entry = { TextFromId(TEXT_NEW_NAME) };
        FrameCreate(frame, STYLE_CHILD, UI_CHAR_PAID_RENAME_CHILD_ENTRY_TEXT, CtlTextProc, (void *)&entry, nullptr);
        CreateEntry();
        // Read once for the explanation and the first mark, which Update does not refresh; Update
        // asks for the count again when it decides on Confirm.
        const unsigned left = UiCharPaidRenamesLeft();
        const wchar_t * explain = TextEncode(TEXT_EXPLAIN, TEXT_PARAM_STR_FIRST, m_oldCharacterName,
            TEXT_PARAM_NUM_FIRST, left, 0);
        FrameCreate(frame, STYLE_CHILD, UI_CHAR_PAID_RENAME_CHILD_TEXT, CtlTextMlProc, (void *)&explain, nullptr);
        CreateMark(UI_CHAR_PAID_RENAME_CHILD_LEFT_MARK, UI_CHAR_PAID_RENAME_CHILD_LEFT_TEXT, left != 0,
            left ? TEXT_LEFT : TEXT_NONE_LEFT);
        // The unmet image and this text are only a start: the Update below replaces them with the
        // matched or not matched state if the dialog is enabled.
        CreateMark(UI_CHAR_PAID_RENAME_CHILD_MATCH_MARK, UI_CHAR_PAID_RENAME_CHILD_MATCH_TEXT, false, TEXT_NEW_NAME);
        Update();
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Children may still notify while the dialog is being torn down; nothing may look them up
        // or send then.
        if (FrameIsDestroying(m_frameId))
            return;
        // Handled ahead of the FRAME_NOTIFY_EX filter, since the id that counts here is the
        // dialog's own button id. Any other id from it ends here and sends nothing.
        if (notify.childCode == UI_CHAR_PAID_RENAME_CHILD_CONFIRM_DLG) {
            if (notify.notifyId == NOTIFY_CONFIRM_YES)
                Send(NetCliPaidRenameCharacter);
            return;
        }
        if (notify.notifyId != FRAME_NOTIFY_EX)
            return;
        switch (notify.childCode) {
            // Both edits share one path because Confirm depends on the two together: the new name
            // is also compared with the old one.
            case UI_CHAR_PAID_RENAME_CHILD_RETYPE:
            case UI_CHAR_PAID_RENAME_CHILD_ENTRY:
                Update();
                break;
            case UI_CHAR_RENAME_CHILD_CANCEL:
                Cancel();
                break;
            case UI_CHAR_RENAME_CHILD_CONFIRM:
                AskConfirmation();
                break;
            default:
                break;
        }
    }

private:
    void CreateMark (uint32_t markCode, uint32_t textCode, bool met, TextId text) {
        const CtlImageListImage image = { sm_imageList, met ? UI_CHAR_PAID_RENAME_IMAGE_MET
                                                            : UI_CHAR_PAID_RENAME_IMAGE_NOT_MET };
        // Without an image list the mark is still created, with no image, so its child code exists
        // for the layout and for SetMark.
        const CtlImageListCreateParam mark = { sm_imageList ? &image : nullptr };
        FrameCreate(m_frameId, STYLE_CHILD, markCode, CtlImageListProc, (void *)&mark, nullptr);
        const CtlTextCreateParam label = { TextFromId(text) };
        FrameCreate(m_frameId, STYLE_MARK_TEXT, textCode, CtlTextProc, (void *)&label, nullptr);
    }

    // A missing child is skipped. Without an image list only the label changes, so the state can
    // still be read from the text.
    void SetMark (uint32_t markCode, uint32_t textCode, bool met, TextId text) const {
        if (const FrameId mark = Child(markCode))
            if (sm_imageList)
                CtlImageListSetImage(mark, sm_imageList, met ? UI_CHAR_PAID_RENAME_IMAGE_MET
                                                             : UI_CHAR_PAID_RENAME_IMAGE_NOT_MET);
        if (const FrameId label = Child(textCode))
            CtlTextSetCodedText(label, TextFromId(text));
    }

    // Whether the old name, typed again and tidied as names are, is the old name.
    bool Retyped () const {
        // Zeroed so that a missing edit compares as an empty string and not as unset characters.
        wchar_t typed[TYPED_CHARS] = {};
        if (const FrameId edit = Child(UI_CHAR_PAID_RENAME_CHILD_RETYPE))
            CtlEditGetText(edit, ARRSIZE(typed), typed);
        GameNameNormalize(typed);
        // Only the typed side was normalized; the old name is compared as stored. StrCmp gives 0
        // for equal strings, hence the negation.
        return !StrCmp(typed, m_oldCharacterName);
    }

    // Confirm starts as false and can become true only while the dialog is enabled. With the old
    // name retyped, a valid different name and 1 rename left it is enabled; with 0 left it stays
    // off, though the match mark shows met. A disabled dialog keeps its marks as they were.
    void Update () override {
        const bool enabled = FrameIsEnabled(m_frameId);
        EnableChild(UI_CHAR_RENAME_CHILD_CANCEL, enabled);
        bool confirm = false;
        if (enabled) {
            const bool retyped = Retyped();
            SetMark(UI_CHAR_PAID_RENAME_CHILD_MATCH_MARK, UI_CHAR_PAID_RENAME_CHILD_MATCH_TEXT, retyped,
                retyped ? TEXT_MATCHED : TEXT_NOT_MATCHED);
            wchar_t name[NET_NAME_CHARS];
            const bool valid = EntryName(name);
            // The order matters: name is uninitialized until EntryName accepts it, so valid must
            // be tested before StrCmp reads it. A non-zero StrCmp means the new name differs from
            // the old.
            confirm = retyped && valid && StrCmp(name, m_oldCharacterName) && UiCharPaidRenamesLeft() != 0;
        }
        EnableChild(UI_CHAR_RENAME_CHILD_CONFIRM, confirm);
        EnableChild(UI_CHAR_PAID_RENAME_CHILD_ENTRY, enabled);
    }

    void AskConfirmation () {
        // Removes a question left from an earlier press, so the child code stands for one dialog
        // at a time.
        UiDestroyChild(m_frameId, UI_CHAR_PAID_RENAME_CHILD_CONFIRM_DLG);
        const wchar_t * param[1] = { TextFromId(TEXT_CONFIRM_ASK) };
        const FrameId dialog = FrameCreate(m_frameId, STYLE_CONFIRM_DLG, UI_CHAR_PAID_RENAME_CHILD_CONFIRM_DLG,
            UiCtlMsgDlgProc, param, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        // Yes must stay on button 6, whose notification is NOTIFY_CONFIRM_YES; moving the label
        // alone would make another button send the rename.
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_CONFIRM_YES), nullptr);
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_CONFIRM_NO), nullptr);
    }

    // In both mark pairs the label's Beside comes before the mark's Row; keep the two calls
    // together and in that order.
    void Rows (CCharDlgRows * rows) override {
        rows->Row(UI_CHAR_PAID_RENAME_CHILD_TEXT);
        rows->Gap();
        rows->Beside(UI_CHAR_PAID_RENAME_CHILD_LEFT_TEXT, MARK_TEXT_PLACE, MARK_TEXT_LEFT, MARK_TEXT_DOWN);
        rows->Row(UI_CHAR_PAID_RENAME_CHILD_LEFT_MARK);
        rows->Gap();
        rows->Row(UI_CHAR_PAID_RENAME_CHILD_RETYPE_TEXT);
        rows->Gap();
        FrameMarginsParams exact = {};
        // The mask names the one field that is filled in, the width; the rest of the struct stays
        // zero.
        exact.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT;
        exact.width = RETYPE_WIDTH;
        rows->Row(UI_CHAR_PAID_RENAME_CHILD_RETYPE, CHAR_DLG_ROW_PLACE, &exact);
        rows->Gap();
        rows->Beside(UI_CHAR_PAID_RENAME_CHILD_MATCH_TEXT, MARK_TEXT_PLACE, MARK_TEXT_LEFT, MARK_TEXT_DOWN);
        rows->Row(UI_CHAR_PAID_RENAME_CHILD_MATCH_MARK);
        rows->Gap();
        rows->Row(UI_CHAR_PAID_RENAME_CHILD_ENTRY_TEXT);
        rows->Gap();
        rows->Row(UI_CHAR_PAID_RENAME_CHILD_ENTRY);
        rows->Gap();
        rows->Buttons({ UI_CHAR_RENAME_CHILD_CANCEL, UI_CHAR_RENAME_CHILD_CONFIRM }, BUTTON_MIN_WIDTH);
    }

    void OnRenamed () override {
        NetCliAddAccountCounter();      // one more paid rename used, until the next login says
    }
};

// The shared marks live from the class's registration to its shutdown.
bool PaidRenameClassPre (const FrameMsgHdr & hdr, void *, void *, uint32_t * answer) {
    *answer = 0;
    return sm_imageList.OnClassMsg(hdr);
}

} // namespace

uint32_t CharPaidRenameDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The instance runs first, so on creation OnCreate has already made the retype edit when the
    // focus call below refers to it. The answer is kept and returned unchanged by that call.
    const uint32_t answer = UiCtlInstanceProc<CUiCharPaidRename, PaidRenameClassPre>(hdr, data, result);
    CharDlgFocusCreated(hdr, UI_CHAR_PAID_RENAME_CHILD_RETYPE);
    return answer;
}
