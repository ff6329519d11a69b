// The e-mail and password page of the account creation (see account.h): four fields,
// four checks, a status image each.
#include "vd/ui/account/account.h"
#include <cstring>
#include "vd/ui/account/actwizard.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frametext.h"
#include "net/gamelib/gamelib.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Builds a page of four labelled edits, each with an error label and a status image, and judges
// all four again on each edit change. The row number in s_fields ties everything together: row i
// owns error label CHILD_ERROR_FIRST + i, image ACTCREMAIL_CHILD_STATUS_FIRST + i and bit i of the
// mask from ActCrEmailChecks. Check turns that mask into images and one passed or failed
// notification to the parent. The parent fetches the e-mail and password with ACTCREMAIL_MSG_GET,
// which reads the edits as they stand and checks nothing.
const uint32_t CHILD_EXPLAIN = 0, CHILD_POLICY = 1, CHILD_BORDER = 10, CHILD_ERROR_FIRST = 16;
const uint32_t ERROR_STYLES  = 0x2000;
const unsigned POLICY_TEXT_STYLE = 8;
const unsigned PANEL_ART = 4;
const unsigned CHECKS = 4;
// Only the number put into the error text. The verdict comes from GamePasswordIsLongEnough, so the
// two have to be kept in step by hand.
const unsigned PASSWORD_MIN_SHOWN = 7;

struct Field {
    ActField        field;
    const wchar_t * errorName;
    TextId          error;
    const wchar_t * imageName;
};
// The row order is fixed by the bits of ActCrEmailChecks and by the literal indexes 0 to 3 in
// Check.
const Field s_fields[CHECKS] = {
    { { 2, L"EmailText", 55, ACTCREMAIL_CHILD_EMAIL, L"EmailEdit", 0, ACT_EMAIL_CHARS }, L"ErrorEmail", 52,
      L"ErrorEmailImg" },
    { { 4, L"EmailVerifyText", 56, ACTCREMAIL_CHILD_EMAIL_VERIFY, L"EmailVerifyEdit", 0, ACT_EMAIL_CHARS },
      L"ErrorEmailVerify", 129, L"ErrorEmailVerifyImg" },
    { { 6, L"PasswordText", 172, ACTCREMAIL_CHILD_PASSWORD, L"PasswordEdit", CTL_EDIT_STYLE_PASSWORD,
        ACT_PASSWORD_FIELD }, L"ErrorPassword", 297, L"ErrorPasswordImg" },
    { { 8, L"PasswordVerifyText", 57, ACTCREMAIL_CHILD_PASSWORD_VERIFY, L"PasswordVerifyEdit",
        CTL_EDIT_STYLE_PASSWORD, ACT_PASSWORD_FIELD }, L"ErrorPasswordVerify", 53, L"ErrorPasswordVerifyImg" },
};
const unsigned PASSWORD_FIELD = 2;

UiArtClassImageList s_images(ACT_STATUS_IMAGES);

class CEmail : public UiCtlInstance {
public:
    FrameId Child (uint32_t code) const {
        return FrameGetChild(m_frameId, code);
    }

    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        const FrameId policy = ActLabelCreate(frame, CHILD_POLICY, L"EmailPolicyText", TextFromId(54));
        FrameSetTextStyle(policy, POLICY_TEXT_STYLE);
        ActLabelCreate(frame, CHILD_EXPLAIN, L"EmailExplain", TextFromId(31429));
        ActBorderCreate(frame, CHILD_BORDER, L"Border");
        for (unsigned i = 0; i < CHECKS; ++i) {
            const Field & field = s_fields[i];
            ActFieldCreate(frame, field.field);
            const CodedString * error = i == PASSWORD_FIELD
                ? TextEncode(field.error, TEXT_PARAM_NUM_FIRST, PASSWORD_MIN_SHOWN, 0) : TextFromId(field.error);
            ActLabelCreate(frame, CHILD_ERROR_FIRST + i, field.errorName, error, ERROR_STYLES);
            ActStatusImageCreate(frame, ACTCREMAIL_CHILD_STATUS_FIRST + i, field.imageName, s_images);
        }
        FrameSetName(frame, L"ActCrEmail");
        FrameAddClass(frame, ActPanelArtProc, PANEL_ART);
    }

    // The buffer must hold the row's own size: ACT_EMAIL_CHARS for rows 0 and 1,
    // ACT_PASSWORD_FIELD for rows 2 and 3.
    void Read (unsigned field, wchar_t text[]) const {
        CtlEditGetText(Child(s_fields[field].field.editCode), s_fields[field].field.chars, text);
    }

    void Get (ActCrEmailRecord * record) const {
        memset(record, 0, sizeof(*record));
        Read(0, record->email);
        Read(PASSWORD_FIELD, record->password);
    }

    // Runs on edit changes only, so the parent has no verdict from here until the first one.
    void Check () {
        wchar_t email[ACT_EMAIL_CHARS], emailVerify[ACT_EMAIL_CHARS];
        wchar_t password[ACT_PASSWORD_FIELD], passwordVerify[ACT_PASSWORD_FIELD];
        Read(0, email);
        Read(1, emailVerify);
        Read(2, password);
        Read(3, passwordVerify);
        const uint32_t passed = ActCrEmailChecks(email, emailVerify, password, passwordVerify);
        // Both password copies are cleared as soon as the mask exists; the rest of the method
        // needs only the bits.
        memset(password, 0, sizeof(password));
        memset(passwordVerify, 0, sizeof(passwordVerify));
        for (unsigned i = 0; i < CHECKS; ++i)
            ActStatusImageSet(Child(ACTCREMAIL_CHILD_STATUS_FIRST + i), s_images,
                (passed & (1u << i)) ? ACTCR_IMAGE_GOOD : ACTCR_IMAGE_BAD);
        // All four bits make (1 << 4) - 1 = 15. With a wrong e-mail repeat alone the mask is 1 + 4
        // + 8 = 13, so image 1 turns bad and the parent gets the failed notification.
        FrameNotifyParent(m_frameId, passed == (1u << CHECKS) - 1 ? ACTCREMAIL_NOTIFY_PASSED : ACTCREMAIL_NOTIFY_FAILED, 0,
            0);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        for (unsigned i = 0; i < CHECKS; ++i) {
            // A click on an error label leads the user to the edit of the same row.
            if (notify.childCode == CHILD_ERROR_FIRST + i && notify.notifyId == FRAME_NOTIFY_CLICKED)
                FrameSetFocus(Child(s_fields[i].field.editCode));
            else if (notify.childCode == s_fields[i].field.editCode && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Check();
        }
    }
};

bool EmailPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    *answer = 0;
    // Class messages go to the shared page helper first, together with the status images this
    // class uses.
    if (ActPageClassMsg(hdr, data, &s_images))
        return true;
    if (hdr.msgId != ACTCREMAIL_MSG_GET)
        return false;
    ASSERT(data);
    static_cast<CEmail *>(UiCtlInstanceGet(hdr))->Get((ActCrEmailRecord *)data);
    return true;
}

} // namespace

uint32_t ActCrEmailChecks (const wchar_t email[], const wchar_t emailVerify[], const wchar_t password[],
    const wchar_t passwordVerify[]) {
    wchar_t checked[ACT_EMAIL_CHARS];
    // GameNameValidate returns zero for a good name, hence the negation; its output in checked is
    // not used.
    const bool emailValid = email && !GameNameValidate(checked, email, ARRSIZE(checked), 0);
    const bool passwordValid = password && GamePasswordIsLongEnough(password);
    uint32_t passed = 0;
    if (emailValid)
        passed |= 1;
    // A repeat counts only when the first entry is itself valid, so two equal but invalid e-mails
    // set neither bit 0 nor bit 1. Null arguments fail their checks instead of being read.
    if (emailValid && emailVerify && !StrCmp(email, emailVerify))
        passed |= 2;
    if (passwordValid)
        passed |= 4;
    if (passwordValid && passwordVerify && !StrCmp(password, passwordVerify))
        passed |= 8;
    return passed;
}

uint32_t ActCrEmailProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CEmail, EmailPre>(hdr, data, result);
}
