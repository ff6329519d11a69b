// The store login pages: linking an existing store login or choosing to make one, the
// new login's personal data, and its login name, password and security question. The
// pages check what is typed and write it into the store frame's records.
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "net/gamelib/gamelib.h"
#include "vd/const/consttime.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"

namespace {

// Three pages of fields, lists and choice buttons, each run by a class instance behind a frame
// procedure at the end. A change in a child makes its page check its fields again and tell the
// parent through STORE_NOTIFY_DONE whether they are complete, 1 or 0. The values themselves travel
// only when a fill message arrives, which copies them from the controls into the caller's buffer
// or record. Filling repeats none of the checks, so a caller that wants complete data has to wait
// for the answer 1. The personal data and login name pages share one fill message and one record
// type, and each writes its own members of it.
const uint32_t CHOICE_STYLES        = 0x40300;
const uint32_t FIELD_STYLES         = 0x302;
const uint32_t LIST_STYLES          = 0x1300;
// The state list, its label and the region field are the three controls that CNewLogin shows and
// hides, and all three are created with the extra bit 0x1 in their styles.
const uint32_t LIST_STYLES_STATE    = 0x1301;
const uint32_t COLOR_GREYED         = 0xFFA0A0A0;
const uint32_t COLOR_ENABLED        = 0xFFF0F0F0;
const uint32_t CLASS_FLAG_FORM      = 0x1000;
const uint32_t LINK_ART             = 200561;
const FrameSizeF LINK_ART_SIZE      = { 128, 128 };
// Birth years are kept in the list as offsets from this value, so the list filling, OldEnough and
// Fill have to go on using the same constant.
const uint32_t BIRTH_YEAR_FIRST     = 1900;
const uint32_t MINIMUM_AGE          = 13;
// The read buffer is one longer than this, 21 in all, which holds the 18 characters given for the
// phone field in s_newFields. If that limit grows, this has to grow with it, because PhoneValid
// writes back what it has read.
const unsigned PHONE_READ_CHARS     = 20;
const unsigned PHONE_DIGITS         = 9;
const unsigned EMAIL_CHARS          = 64;

// The login pages answer the class query with the dialog's base and their form flag.
bool StoreFormPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Only the class query is answered here. False leaves any other message to the page's
    // instance.
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
    base->baseProc = CtlDefDlgProc;
    base->baseFlags = CLASS_FLAG_FORM;
    *answer = 0;
    return true;
}

bool IsAsciiLetter (wchar_t ch) {
    return (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
}

void CreateBorder (FrameId parent, uint32_t code) {
    const FrameId border = FrameCreate(parent, 0x300, code, UiCtlBorderProc, nullptr, nullptr);
    FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
}

void CreateNotice (FrameId parent, uint32_t code, TextId text) {
    // The text id itself is packed into the create pointer, so there is no storage to keep alive
    // and the receiver must read it as a number, not as an address.
    FrameCreate(parent, 0x300, code, StoreErrorProc, (void *)(uintptr_t)text, nullptr);
}

bool IsChecked (FrameId button) {
    // Starting from 0 makes a button that gives no answer count as unchecked.
    uint32_t checked = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

void SetFieldColor (FrameId field, uint32_t color) {
    FrameSendMsg(field, UI_CTLLABEL_MSG_LABEL_COLOR, (void *)&color, nullptr);
}

//===========================================================================
// Link page
//===========================================================================
const uint32_t LINK_CHILD_BORDER    = 0;
const uint32_t LINK_CHILD_EXISTING  = STORE_LINK_CHILD_EXISTING;
const uint32_t LINK_CHILD_NEW       = STORE_LINK_CHILD_NEW;
const uint32_t LINK_CHILD_NAME      = STORE_LINK_CHILD_NAME;
const uint32_t LINK_CHILD_PASSWORD  = STORE_LINK_CHILD_PASSWORD;
const uint32_t LINK_CHILD_ART       = 5;
const uint32_t LINK_CHILD_TEXT      = 6;
// The order here is the order given to StoreLayoutRows, not that of the codes. The border is left
// out because OnLayout gives it the whole page.
const uint32_t s_linkRows[] = { LINK_CHILD_TEXT, LINK_CHILD_EXISTING, LINK_CHILD_NAME, LINK_CHILD_PASSWORD,
    LINK_CHILD_NEW, LINK_CHILD_ART };

// The choice between the two buttons decides whether the name and password fields can be used. The
// parent hears of a choice through STORE_NOTIFY_OTHER, with 0 for a new login and 1 for an
// existing one.
class CLink : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_LINK_MSG_CLEAR:
                // Only the password is emptied; the name stays. The text belongs to the edit
                // control inside the labelled field, so the message goes to that child and not to
                // the field.
                CtlEditSetText(FrameGetChild(Child(LINK_CHILD_PASSWORD), UI_CTLLABEL_CHILD_EDIT), L"");
                return 0;
            case STORE_LINK_MSG_FILL: {
                ASSERT(data);
                // The caller passes one block of STORE_LINK_NAME_CHARS + STORE_LINK_PASSWORD_CHARS
                // characters. The password starts at that fixed offset however short the name is.
                wchar_t * buffer = (wchar_t *)data;
                StoreFieldText(m_frameId, LINK_CHILD_NAME, buffer, STORE_LINK_NAME_CHARS);
                StoreFieldText(m_frameId, LINK_CHILD_PASSWORD, buffer + STORE_LINK_NAME_CHARS,
                    STORE_LINK_PASSWORD_CHARS);
                return 0;
            }
            case STORE_MSG_LINK_ENTERED:
                // The fields are brought back in line with the button already checked. Unlike a
                // click, this neither moves the focus into the name nor reports the choice again,
                // and with no button checked it does nothing.
                if (IsChecked(Child(LINK_CHILD_NEW)))
                    SetFields(false);
                else if (IsChecked(Child(LINK_CHILD_EXISTING))) {
                    SetFields(true);
                    RaiseFilled();
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        CreateBorder(m_frameId, LINK_CHILD_BORDER);
        const CtlBtnCreateParam existing = { TextFromId(34852) };
        FrameCreate(m_frameId, CHOICE_STYLES, LINK_CHILD_EXISTING, UiCtlBtnProc, (void *)&existing, nullptr);
        const CtlBtnCreateParam fresh = { TextFromId(34851) };
        FrameCreate(m_frameId, CHOICE_STYLES, LINK_CHILD_NEW, UiCtlBtnProc, (void *)&fresh, nullptr);
        // The limit is one below the size of the matching part of the fill buffer, which leaves
        // room for the terminator.
        StoreCreateField(m_frameId, { LINK_CHILD_NAME, 34877, STORE_LINK_NAME_CHARS - 1, 0 }, FIELD_STYLES);
        StoreCreateField(m_frameId, { LINK_CHILD_PASSWORD, 172, STORE_LINK_PASSWORD_CHARS - 1, CTL_EDIT_STYLE_PASSWORD },
            FIELD_STYLES);
        // The image control is created without a picture, and StoreSetPicture then gives it one by
        // id.
        const CtlImgCreateParam none = { nullptr };
        const FrameId art = FrameCreate(m_frameId, 0x300, LINK_CHILD_ART, CtlImgProc, (void *)&none, nullptr);
        StoreSetPicture(art, LINK_ART, LINK_ART_SIZE);
        StoreCreateText(m_frameId, LINK_CHILD_TEXT, 34850, 0x300);
        // The subscription goes with the STORE_MSG_LINK_ENTERED case in OnMsg; the two have to be
        // kept or dropped together.
        FrameSubscribeMsg(m_frameId, STORE_MSG_LINK_ENTERED);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case LINK_CHILD_NEW:
                // Only the button that becomes checked is acted on, so other notifications from
                // the pair do not report a choice.
                if (notify.notifyId == CTLBTN_NOTIFY_CHECKED) {
                    FrameNotifyParent(m_frameId, STORE_NOTIFY_OTHER, 0, 0);
                    SetFields(false);
                }
                break;
            case LINK_CHILD_EXISTING:
                if (notify.notifyId == CTLBTN_NOTIFY_CHECKED) {
                    FrameNotifyParent(m_frameId, STORE_NOTIFY_OTHER, 1, 0);
                    // The fields are enabled before the focus goes to the name, so that it lands
                    // in an edit that can take input. RaiseFilled comes last and reports text that
                    // may still be there from before.
                    SetFields(true);
                    FrameSetFocus(FrameGetChild(Child(LINK_CHILD_NAME), UI_CTLLABEL_CHILD_EDIT));
                    RaiseFilled();
                }
                break;
            case LINK_CHILD_NAME:
            case LINK_CHILD_PASSWORD:
                if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    RaiseFilled();
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(LINK_CHILD_BORDER), { 0, 0 }, { layout.width, layout.height });
        StoreLayoutRows(m_frameId, layout.width, layout.height, s_linkRows, ARRSIZE(s_linkRows), true);
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The new-login choice greys the fields and takes the focus out of them.
    void SetFields (bool enabled) {
        for (uint32_t code : { LINK_CHILD_NAME, LINK_CHILD_PASSWORD }) {
            FrameEnable(Child(code), enabled);
            SetFieldColor(Child(code), enabled ? COLOR_ENABLED : COLOR_GREYED);
        }
        if (!enabled)
            FrameSetFocus(0);
    }
    void RaiseFilled () {
        // Both fields have to hold something, but what they hold is not judged here. A name with
        // an empty password reports 0.
        const bool filled = !StoreFieldEmpty(m_frameId, LINK_CHILD_NAME) && !StoreFieldEmpty(m_frameId, LINK_CHILD_PASSWORD);
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, filled ? 1 : 0, 0);
    }
};

//===========================================================================
// Personal data page
//===========================================================================
const uint32_t NEW_CHILD_BORDER     = 0;
const uint32_t NEW_CHILD_CHOICE_A   = 6;
const uint32_t NEW_CHILD_CHOICE_B   = 7;
// This code comes from the creation loop, 17 plus the index 5 of the last entry in s_newTexts.
// Moving that entry or adding one before it means changing this number too, or ApplyVisibility
// would switch the wrong text.
const uint32_t NEW_CHILD_STATE_LABEL = 22;
const uint32_t NEW_CHILD_NOTICE_FIRST = STORE_NEW_CHILD_NOTICES;
// Each bit stands for one passed check, and bit i belongs to notice i in s_newNotices. A further
// check needs its bit, its notice at the same position and a wider NEW_COMPLETE, which is all five
// bits together: 1 + 2 + 4 + 8 + 16 = 0x1F.
const uint32_t NEW_NAMES            = 0x1;
const uint32_t NEW_AGE              = 0x2;
const uint32_t NEW_ADDRESS          = 0x4;
const uint32_t NEW_PHONE            = 0x8;
const uint32_t NEW_EMAIL            = 0x10;
const uint32_t NEW_COMPLETE         = 0x1F;

const StoreFieldDef s_newFields[] = {
    { STORE_NEW_CHILD_FIRST_NAME, 34867, 28, 0x20000 },
    { STORE_NEW_CHILD_LAST_NAME, 34868, 28, 0x20000 },
    { STORE_NEW_CHILD_ADDRESS, 34872, 32, 0x20000 },
    { STORE_NEW_CHILD_ADDRESS2, 1, 32, 0x20000 },
    { STORE_NEW_CHILD_CITY, 36095, 28, 0x20000 },
    { STORE_NEW_CHILD_POSTAL, 34887, 12, 0 },
    { STORE_NEW_CHILD_REGION, 40399, 32, 0x20000 },
    { STORE_NEW_CHILD_PHONE, 34874, 18, 0 },
    { STORE_NEW_CHILD_EMAIL, 34876, 50, 0 },
};
// The child code of a text is 17 plus its position, so these six take the codes 17 to 22 and
// s_newRows names them by those numbers.
const struct {
    TextId   text;
    uint32_t styles;
} s_newTexts[] = {
    { 36097, 0x8300 }, { 34871, 0x8300 }, { 40398, 0x300 }, { 34873, 0x300 }, { 34875, 0x8300 }, { 36096, 0x8301 },
};
// The positions follow the NEW_ bits: the first notice belongs to the names, the second to the
// age, then address, phone and email.
const TextId s_newNotices[] = { 41043, 44248, 41046, 41045, 41044 };
// The codes stand in the order passed to StoreLayoutRows. The texts 17 to 22 are spread among the
// fields, so a control added to the page needs its code put in here as well.
const uint32_t s_newRows[] = { 8, 9, 18, 2, 3, 4, 17, 1, 10, 11, 12, 22, 5, 14, 13, 19, 15, 20, 16, 21, 6, 7,
    23, 24, 25, 26, 27 };

// What a phone number keeps: digits, blanks, brackets, plus, minus, slashes and "x".
bool PhoneKeeps (wchar_t ch) {
    return (ch >= L'0' && ch <= L'9') || ch == L' ' || ch == L'(' || ch == L')' || ch == L'+' || ch == L'-'
        || ch == L'/' || ch == L'X' || ch == L'\\' || ch == L'x';
}

// The page keeps the chosen country and state codes itself, updated from the lists' notifications.
// They decide which address controls are shown, and the visible ones in turn decide what Evaluate
// demands.
class CNewLogin : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == STORE_LOGIN_MSG_FILL) {
            ASSERT(data);
            Fill((StoreNewLoginRecord *)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        CreateBorder(m_frameId, NEW_CHILD_BORDER);
        const FrameId country = StoreCreateList(m_frameId, STORE_NEW_CHILD_COUNTRY, LIST_STYLES);
        StoreFillCountryList(country, false);
        CtlDropListSelect(country, 0);
        const FrameId month = StoreCreateList(m_frameId, STORE_NEW_CHILD_MONTH, LIST_STYLES);
        // The item value counts from 1 but the selection is an index from 0, so whoever reads the
        // selection adds 1. This holds only while the months stay in this order; the same goes for
        // the days.
        for (uint32_t m = 1; m <= 12; ++m)
            CtlDropListAddItem(month, TextFromId(ConstTimeGetMonthText(m, false)), m);
        const FrameId day = StoreCreateList(m_frameId, STORE_NEW_CHILD_DAY, LIST_STYLES);
        for (uint32_t d = 1; d <= 31; ++d)
            CtlDropListAddItem(day, Number(d), d);
        const FrameId year = StoreCreateList(m_frameId, STORE_NEW_CHILD_YEAR, LIST_STYLES);
        // The list stops at the last year that can still reach the minimum age this year. If
        // today's year were 2020, it would end with 2007, and someone born late in 2007 could
        // still be 12, which is why OldEnough compares the full date.
        const uint32_t lastYear = StoreGetToday().year - MINIMUM_AGE;
        for (uint32_t y = BIRTH_YEAR_FIRST; y <= lastYear; ++y)
            CtlDropListAddItem(year, Number(y), y);
        const FrameId state = StoreCreateList(m_frameId, STORE_NEW_CHILD_STATE, LIST_STYLES_STATE);
        StoreFillStateList(state);
        CtlDropListSelect(state, 1);
        const CtlBtnCreateParam a = { TextFromId(420) };
        FrameCreate(m_frameId, CHOICE_STYLES, NEW_CHILD_CHOICE_A, UiCtlBtnProc, (void *)&a, nullptr);
        const CtlBtnCreateParam b = { TextFromId(421) };
        FrameCreate(m_frameId, CHOICE_STYLES, NEW_CHILD_CHOICE_B, UiCtlBtnProc, (void *)&b, nullptr);
        for (const StoreFieldDef & def : s_newFields)
            StoreCreateField(m_frameId, def, def.code == STORE_NEW_CHILD_REGION ? 0x301 : 0x300);
        for (uint32_t i = 0; i < ARRSIZE(s_newTexts); ++i)
            StoreCreateText(m_frameId, 17 + i, s_newTexts[i].text, s_newTexts[i].styles);
        for (uint32_t i = 0; i < ARRSIZE(s_newNotices); ++i)
            CreateNotice(m_frameId, NEW_CHILD_NOTICE_FIRST + i, s_newNotices[i]);
        // The visibility comes first because Evaluate asks for the region text only while that
        // field is shown.
        ApplyVisibility();
        Evaluate();
    }
    void OnEnable (void * data) override {
        if (data)
            ApplyVisibility();
    }
    void OnFontChange (void *) override {
        // The remembered codes go along with the refill, so the player's choice does not depend on
        // a selection the list may lose.
        StoreRefillList(Child(STORE_NEW_CHILD_COUNTRY), true, m_country);
        StoreRefillList(Child(STORE_NEW_CHILD_STATE), false, m_state);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t code = notify.childCode;
        if (code == STORE_NEW_CHILD_COUNTRY || code == STORE_NEW_CHILD_STATE) {
            if (notify.notifyId != CTL_DROPLIST_NOTIFY_CHOSEN)
                return;
            const FrameId list = Child(code);
            // The index arrives as a signed value. The cast turns a negative one into a huge
            // number, -1 into 4294967295, so this one comparison turns away both "nothing chosen"
            // and an index past the end.
            if ((uint32_t)notify.value1 >= CtlDropListGetCount(list))
                return;
            // From here on the page works with the code text and no longer with the list index.
            StoreCodeText(CtlDropListGetValue(list, (uint32_t)notify.value1),
                code == STORE_NEW_CHILD_COUNTRY ? m_country : m_state);
            ApplyVisibility();
            Evaluate();
        }
        else if (code >= STORE_NEW_CHILD_MONTH && code <= STORE_NEW_CHILD_YEAR) {
            // The branch takes a range of codes, so the month, day and year lists need
            // neighbouring codes with no other control between them. The text fields below depend
            // on the same thing.
            if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                Evaluate();
        }
        else if (code >= STORE_NEW_CHILD_FIRST_NAME && code <= STORE_NEW_CHILD_EMAIL) {
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Evaluate();
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(NEW_CHILD_BORDER), { 0, 0 }, { layout.width, layout.height });
        StoreLayoutRows(m_frameId, layout.width, layout.height, s_newRows, ARRSIZE(s_newRows), true);
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Shown (uint32_t code) const { return FrameIsShown(Child(code)); }
    static const wchar_t * Number (uint32_t value) {
        // The largest 32-bit value has ten digits, so twelve characters hold it with its
        // terminator.
        wchar_t digits[12];
        StrPrintf(digits, ARRSIZE(digits), L"%u", value);
        return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, digits, 0);
    }
    // The result is a list index from 0, or CTL_DROPLIST_INDEX_NULL while nothing is chosen. That
    // value has to be caught before any arithmetic.
    uint32_t Selection (uint32_t code) const { return CtlDropListGetSelection(Child(code)); }

    void ApplyVisibility () {
        // The state list and its label belong to the US alone, and the region field only to the US
        // with the state code "Ot". After a change to another country the region is hidden even
        // though m_state may still hold "Ot". The layout is invalidated because the set of visible
        // rows may have changed.
        const bool us = StoreIsCode(m_country, L"US");
        FrameShow(Child(STORE_NEW_CHILD_STATE), us);
        FrameShow(Child(NEW_CHILD_STATE_LABEL), us);
        FrameShow(Child(STORE_NEW_CHILD_REGION), us && StoreIsCode(m_state, L"Ot"));
        FrameInvalidateLayout(m_frameId);
    }

    bool OldEnough () const {
        const uint32_t month = Selection(STORE_NEW_CHILD_MONTH);
        const uint32_t day = Selection(STORE_NEW_CHILD_DAY);
        const uint32_t year = Selection(STORE_NEW_CHILD_YEAR);
        // An incomplete date counts as too young, so the age notice stays until all three parts
        // are chosen.
        if (month == CTL_DROPLIST_INDEX_NULL || day == CTL_DROPLIST_INDEX_NULL || year == CTL_DROPLIST_INDEX_NULL)
            return false;
        // The indices become calendar numbers here: year index 90 is 1990, month index 4 is May
        // and day index 0 is the first.
        const StoreDate birth = { BIRTH_YEAR_FIRST + year, month + 1, day + 1 };
        return StoreAgeOn(birth, StoreGetToday()) >= MINIMUM_AGE;
    }
    // The phone field keeps only what a number may hold; nine digits will do.
    bool PhoneValid () {
        // The text is filtered in place, which works because kept never runs ahead of i. From
        // "555-1234#56a7" the "#" and the "a" go, "555-1234567" remains, and its ten digits pass.
        wchar_t phone[PHONE_READ_CHARS + 1];
        StoreFieldText(m_frameId, STORE_NEW_CHILD_PHONE, phone, ARRSIZE(phone));
        unsigned kept = 0, digits = 0;
        bool removed = false;
        for (unsigned i = 0; phone[i]; ++i) {
            if (!PhoneKeeps(phone[i])) {
                removed = true;
                continue;
            }
            digits += phone[i] >= L'0' && phone[i] <= L'9';
            phone[kept++] = phone[i];
        }
        // Without a new terminator the old tail would stay: "12#3" would end up as "1233" instead
        // of "123".
        phone[kept] = 0;
        // The field is rewritten only when something was taken out. If that raises a change
        // notification, the second pass finds nothing to remove, so the check cannot go round in
        // circles.
        if (removed)
            CtlEditSetText(FrameGetChild(Child(STORE_NEW_CHILD_PHONE), UI_CTLLABEL_CHILD_EDIT), phone);
        return digits >= PHONE_DIGITS;
    }
    bool EmailValid () const {
        wchar_t email[EMAIL_CHARS], checked[EMAIL_CHARS];
        StoreFieldText(m_frameId, STORE_NEW_CHILD_EMAIL, email, ARRSIZE(email));
        // Zero means the address was accepted. The checked copy is not used any further; Fill
        // stores the text as it stands in the field.
        return GameNameValidate(checked, email, EMAIL_CHARS, 0) == 0;
    }

    // All checks run again on every change and build the flags from nothing, so no result can
    // outlive the text it was based on. Checking is not free of effects, as PhoneValid may rewrite
    // its field.
    void Evaluate () {
        uint32_t flags = 0;
        if (!StoreFieldEmpty(m_frameId, STORE_NEW_CHILD_FIRST_NAME) && !StoreFieldEmpty(m_frameId, STORE_NEW_CHILD_LAST_NAME))
            flags |= NEW_NAMES;
        if (OldEnough())
            flags |= NEW_AGE;
        // The second address line is not asked for. The region counts only while it is shown, and
        // a country that is empty or "__" is no country yet.
        if (!StoreFieldEmpty(m_frameId, STORE_NEW_CHILD_ADDRESS) && !StoreFieldEmpty(m_frameId, STORE_NEW_CHILD_CITY)
            && !StoreFieldEmpty(m_frameId, STORE_NEW_CHILD_POSTAL)
            && (!Shown(STORE_NEW_CHILD_REGION) || !StoreFieldEmpty(m_frameId, STORE_NEW_CHILD_REGION))
            && m_country[0] && !StoreIsCode(m_country, L"__"))
            flags |= NEW_ADDRESS;
        if (PhoneValid())
            flags |= NEW_PHONE;
        if (EmailValid())
            flags |= NEW_EMAIL;
        m_flags = flags;
        // The shift binds tighter than the "&", so this tests bit i. With flags at 0x1D only 0x2
        // is missing: notice 1 is sent 1, the others 0, and the parent is told 0 because 0x1D is
        // not NEW_COMPLETE.
        for (uint32_t i = 0; i < ARRSIZE(s_newNotices); ++i)
            FrameSendMsg(Child(NEW_CHILD_NOTICE_FIRST + i), STORE_ERROR_MSG_SET,
                StoreMsgValue(flags & 1u << i ? 0 : 1), nullptr);
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, flags == NEW_COMPLETE ? 1 : 0, 0);
    }

    // The controls are copied as they stand, whatever the last check said. Where the text field
    // limits and the record's arrays differ, the array size passed along sets the bound.
    void Fill (StoreNewLoginRecord * record) const {
        const uint32_t year = Selection(STORE_NEW_CHILD_YEAR);
        const uint32_t month = Selection(STORE_NEW_CHILD_MONTH);
        const uint32_t day = Selection(STORE_NEW_CHILD_DAY);
        // Zero marks a missing part of the date, which cannot be mistaken for a real one since
        // months and days start at 1 and years at 1900.
        record->birthYear = year == CTL_DROPLIST_INDEX_NULL ? 0 : BIRTH_YEAR_FIRST + year;
        record->birthMonth = month == CTL_DROPLIST_INDEX_NULL ? 0 : month + 1;
        record->birthDay = day == CTL_DROPLIST_INDEX_NULL ? 0 : day + 1;
        // Zero covers both the second button and the case where neither is checked.
        record->choice = IsChecked(Child(NEW_CHILD_CHOICE_A)) ? 1 : 0;
        StoreFieldText(m_frameId, STORE_NEW_CHILD_FIRST_NAME, record->firstName, ARRSIZE(record->firstName));
        StoreFieldText(m_frameId, STORE_NEW_CHILD_LAST_NAME, record->lastName, ARRSIZE(record->lastName));
        StoreFieldText(m_frameId, STORE_NEW_CHILD_ADDRESS, record->address, ARRSIZE(record->address));
        StoreFieldText(m_frameId, STORE_NEW_CHILD_ADDRESS2, record->address2, ARRSIZE(record->address2));
        StoreFieldText(m_frameId, STORE_NEW_CHILD_CITY, record->city, ARRSIZE(record->city));
        wchar_t code[3];
        StoreListCode(Child(STORE_NEW_CHILD_COUNTRY), code);
        StrCopy(record->countryCode, code, ARRSIZE(record->countryCode));
        // A hidden region leaves the record's member untouched, so the caller has to pass a record
        // whose region already has a sensible value.
        if (Shown(STORE_NEW_CHILD_REGION))
            StoreFieldText(m_frameId, STORE_NEW_CHILD_REGION, record->region, ARRSIZE(record->region));
        // The buffer still holds the country at this test and is then reused for the state, so the
        // country must be copied out before. Outside the US the state is stored as "Ot", the same
        // code that opens the region field within it.
        if (StoreIsCode(code, L"US")) {
            StoreListCode(Child(STORE_NEW_CHILD_STATE), code);
            StrCopy(record->stateCode, code, ARRSIZE(record->stateCode));
        }
        else
            StrCopy(record->stateCode, L"Ot", ARRSIZE(record->stateCode));
        StoreFieldText(m_frameId, STORE_NEW_CHILD_POSTAL, record->postalCode, ARRSIZE(record->postalCode));
        StoreFieldText(m_frameId, STORE_NEW_CHILD_PHONE, record->phone, ARRSIZE(record->phone));
        StoreFieldText(m_frameId, STORE_NEW_CHILD_EMAIL, record->email, ARRSIZE(record->email));
    }

    uint32_t m_flags = 0;
    // Two letters and a terminator. The empty text means that no choice has been recorded, and
    // Evaluate takes that as an unfinished address.
    wchar_t  m_country[3] = {};
    wchar_t  m_state[3] = {};
};

//===========================================================================
// Login name page
//===========================================================================
const uint32_t NAME_CHILD_BORDER    = 0;
const uint32_t NAME_CHILD_NOTICE_FIRST = STORE_NAME_CHILD_NOTICES;
// As on the personal data page, bit i goes with notice i, here in s_nameNotices, and NAME_COMPLETE
// is all the bits together: 1 + 2 + 4 = 7.
const uint32_t NAME_LOGIN           = 0x1;
const uint32_t NAME_PASSWORD        = 0x2;
const uint32_t NAME_QUESTION        = 0x4;
const uint32_t NAME_COMPLETE        = 0x7;
const unsigned LOGIN_NAME_READ      = 64;
// This must not fall below the limit of 13 given for both password fields in s_nameFields, or
// PasswordValid would compare only their beginnings.
const unsigned PASSWORD_READ        = 16;
const unsigned LOGIN_NAME_MIN       = 5;
const unsigned PASSWORD_MIN         = 8;
const unsigned QUESTION_MIN         = 3;

const StoreFieldDef s_nameFields[] = {
    { STORE_NAME_CHILD_LOGIN, 34877, 12, 0x802000 },
    { STORE_NAME_CHILD_PASSWORD, 34878, 13, 0x1400000 },
    { STORE_NAME_CHILD_REPEAT, 36098, 13, 0x1400000 },
    { STORE_NAME_CHILD_QUESTION, 34869, 256, 0x20000 },
    { STORE_NAME_CHILD_ANSWER, 34870, 32, 0x20000 },
};
const TextId s_nameNotices[] = { 36300, 36301, 36302 };
// The numbers 7 to 10 are the texts that OnCreate makes with those codes written out; changing a
// code there means changing it here.
const uint32_t s_nameRows[] = { 7, 2, 11, 8, 3, 4, 12, 9, 5, 6, 13, 10, 1 };

// The page remembers nothing between changes: each check reads the fields afresh, and the notices
// show the result.
class CLoginName : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == STORE_LOGIN_MSG_FILL) {
            ASSERT(data);
            StoreNewLoginRecord * record = (StoreNewLoginRecord *)data;
            // The repetition is not copied, since the check passes only when it equals the
            // password.
            StoreFieldText(m_frameId, STORE_NAME_CHILD_LOGIN, record->loginName, ARRSIZE(record->loginName));
            StoreFieldText(m_frameId, STORE_NAME_CHILD_PASSWORD, record->password, ARRSIZE(record->password));
            StoreFieldText(m_frameId, STORE_NAME_CHILD_QUESTION, record->question, ARRSIZE(record->question));
            StoreFieldText(m_frameId, STORE_NAME_CHILD_ANSWER, record->answer, ARRSIZE(record->answer));
            record->check = IsChecked(Child(STORE_NAME_CHILD_CHECK)) ? 1 : 0;
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        CreateBorder(m_frameId, NAME_CHILD_BORDER);
        const CtlBtnCreateParam check = { TextFromId(40397) };
        FrameCreate(m_frameId, 0x8300, STORE_NAME_CHILD_CHECK, UiCtlBtnProc, (void *)&check, nullptr);
        for (const StoreFieldDef & def : s_nameFields)
            StoreCreateField(m_frameId, def);
        StoreCreateText(m_frameId, 7, 40396, 0x8300);
        StoreCreateText(m_frameId, 8, 34873, 0x300);
        StoreCreateText(m_frameId, 9, 40395, 0x300);
        StoreCreateText(m_frameId, 10, 40394, 0x300);
        for (uint32_t i = 0; i < ARRSIZE(s_nameNotices); ++i)
            CreateNotice(m_frameId, NAME_CHILD_NOTICE_FIRST + i, s_nameNotices[i]);
        Evaluate();
    }
    // The notices and the answer wait while the page is disabled; enabled, it tells them.
    void OnEnable (void * data) override {
        if (data)
            Evaluate();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The range runs from the login name to the answer. The check box takes no part in the
        // flags, so switching it needs no new check.
        if (notify.childCode >= STORE_NAME_CHILD_LOGIN && notify.childCode <= STORE_NAME_CHILD_ANSWER
            && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Evaluate();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(Child(NAME_CHILD_BORDER), { 0, 0 }, { layout.width, layout.height });
        StoreLayoutRows(m_frameId, layout.width, layout.height, s_nameRows, ARRSIZE(s_nameRows), true);
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    bool PasswordValid () const {
        wchar_t password[PASSWORD_READ + 1], repeat[PASSWORD_READ + 1];
        StoreFieldText(m_frameId, STORE_NAME_CHILD_PASSWORD, password, ARRSIZE(password));
        StoreFieldText(m_frameId, STORE_NAME_CHILD_REPEAT, repeat, ARRSIZE(repeat));
        // The repetition must be the password itself: one differing in letter case
        // would make a login the player cannot log in to.
        if (StrCmp(password, repeat) || StrLen(password) < PASSWORD_MIN || !IsAsciiLetter(password[0]))
            return false;
        // The first character is already known to be a letter, so the search starts at the second
        // and asks for one that is not. "abcdefg1" passes at its last character; "abcdefgh" runs
        // to the end and fails.
        for (unsigned i = 1; password[i]; ++i)
            if (!IsAsciiLetter(password[i]))
                return true;
        return false;
    }
    void Evaluate () {
        uint32_t flags = 0;
        wchar_t name[LOGIN_NAME_READ + 1];
        StoreFieldText(m_frameId, STORE_NAME_CHILD_LOGIN, name, ARRSIZE(name));
        // At least five characters with a letter in front: "ab123" passes, "1abcd" and "abcd" do
        // not. The characters after the first are not looked at here.
        if (StrLen(name) >= LOGIN_NAME_MIN && IsAsciiLetter(name[0]))
            flags |= NAME_LOGIN;
        if (PasswordValid())
            flags |= NAME_PASSWORD;
        // The buffer has room for just the three characters that prove the minimum length, however
        // long the question is.
        wchar_t question[QUESTION_MIN + 1];
        StoreFieldText(m_frameId, STORE_NAME_CHILD_QUESTION, question, ARRSIZE(question));
        if (StrLen(question) >= QUESTION_MIN && !StoreFieldEmpty(m_frameId, STORE_NAME_CHILD_ANSWER))
            flags |= NAME_QUESTION;
        // A disabled page sends neither notices nor an answer. Nothing is lost by leaving here,
        // because OnEnable works the flags out again.
        if (!FrameIsEnabled(m_frameId))
            return;
        for (uint32_t i = 0; i < ARRSIZE(s_nameNotices); ++i)
            FrameSendMsg(Child(NAME_CHILD_NOTICE_FIRST + i), STORE_ERROR_MSG_SET,
                StoreMsgValue(flags & 1u << i ? 0 : 1), nullptr);
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, flags == NAME_COMPLETE ? 1 : 0, 0);
    }
};

} // namespace

// This page takes the stock class answer with the dialog base, whereas the two below go through
// StoreFormPre, which also sets CLASS_FLAG_FORM.
uint32_t StoreLinkProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CLink, UiCtlBasePre<CtlDefDlgProc>>(hdr, data, result);
}

uint32_t StoreNewLoginProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNewLogin, StoreFormPre>(hdr, data, result);
}

uint32_t StoreLoginNameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CLoginName, StoreFormPre>(hdr, data, result);
}
