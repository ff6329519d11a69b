// The address page of the account creation (see account.h): name, postal address and
// country, complete when every field but one address line is filled and a country is
// chosen.
#include "vd/ui/account/account.h"
#include <cstddef>
#include <cstring>
#include "vd/ui/account/actwizard.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frametext.h"
#include "vd/const/constcountry.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

const wchar_t  NO_COUNTRY[] = L"__";
// Sorted before the others, in this order.
const wchar_t * const s_firstCountries[] = { NO_COUNTRY, L"CA", L"FR", L"DE", L"IT", L"ES", L"GB", L"US" };

const uint32_t CHILD_EXPLAIN = 4, CHILD_BORDER = 15, CHILD_ERROR = 18;
const uint32_t ERROR_STYLES  = 0x2000;
const uint32_t COUNTRY_STYLES = 0x1000;
const float    COUNTRY_LIST_SIZE = 160;
const TextId   TEXT_EXPLAIN = 44, TEXT_NO_COUNTRY = 79, TEXT_ERROR = 43;
const unsigned EXPLAIN_TEXT_STYLE = 8;
const unsigned PANEL_ART = 5;

struct Field {
    ActField field;
    size_t   offset;                // in ACCOUNT_ADDRESS
};
#define ADDRESS_FIELD(member) 0, ARRSIZE(((ACCOUNT_ADDRESS *)nullptr)->member) }, offsetof(ACCOUNT_ADDRESS, member)
const Field s_fields[] = {
    { { 0, L"NameFirstText", 45, ACTCRADDRESS_CHILD_FIRST, L"NameFirstEdit", ADDRESS_FIELD(firstName) },
    { { 2, L"NameLastText", 46, ACTCRADDRESS_CHILD_LAST, L"NameLastEdit", ADDRESS_FIELD(lastName) },
    { { 5, L"Address1Text", 47, ACTCRADDRESS_CHILD_ADDRESS1, L"Address1Edit", ADDRESS_FIELD(address1) },
    { { 7, L"Address2Text", 48, ACTCRADDRESS_CHILD_ADDRESS2, L"Address2Edit", ADDRESS_FIELD(address2) },
    { { 9, L"CityText", 49, ACTCRADDRESS_CHILD_CITY, L"CityEdit", ADDRESS_FIELD(city) },
    { { 11, L"PostalText", 50, ACTCRADDRESS_CHILD_POSTAL, L"PostalEdit", ADDRESS_FIELD(postalCode) },
};
#undef ADDRESS_FIELD

wchar_t * FieldOf (ACCOUNT_ADDRESS * address, const Field & field) {
    return (wchar_t *)((uint8_t *)address + field.offset);
}

unsigned FirstRank (const wchar_t code[]) {
    for (unsigned i = 0; i < ARRSIZE(s_firstCountries); ++i)
        if (!StrCmp(code, s_firstCountries[i], 2))
            return i;
    return ARRSIZE(s_firstCountries);
}

UiArtClassImageList s_images(ACT_STATUS_IMAGES);

class CAddress : public UiCtlInstance {
public:
    bool m_changed = false;

    FrameId Child (uint32_t code) const {
        return FrameGetChild(m_frameId, code);
    }

    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        const FrameId explain = ActLabelCreate(frame, CHILD_EXPLAIN, L"AddressExplainText", TextFromId(TEXT_EXPLAIN));
        FrameSetTextStyle(explain, EXPLAIN_TEXT_STYLE);
        ActBorderCreate(frame, CHILD_BORDER, L"Border");
        for (const Field & field : s_fields)
            ActFieldCreate(frame, field.field);
        ActLabelCreate(frame, ACTCRADDRESS_CHILD_COUNTRY - 1, L"CountryText", TextFromId(51));
        const FrameId list = FrameCreate(frame, COUNTRY_STYLES, ACTCRADDRESS_CHILD_COUNTRY, UiCtlDropListProc, nullptr,
            L"CountryDroplist");
        CtlDropListSetMaxHeight(list, COUNTRY_LIST_SIZE);
        FillCountries(list);
        ActLabelCreate(frame, CHILD_ERROR, L"ErrorAddress", TextFromId(TEXT_ERROR), ERROR_STYLES);
        ActStatusImageCreate(frame, ACTCRADDRESS_CHILD_STATUS, L"ErrorAddressImg", s_images);
        FrameSetName(frame, L"ActCrAddress");
        FrameAddClass(frame, ActPanelArtProc, PANEL_ART);
    }

    static void FillCountries (FrameId list) {
        // The table's order is not the list's: sort the indexes, at most CONST_COUNTRIES.
        unsigned order[CONST_COUNTRIES];
        unsigned count = 0;
        while (count < CONST_COUNTRIES && ConstCharGetCountryCode(count))
            order[count] = count, ++count;
        for (unsigned i = 1; i < count; ++i)
            for (unsigned j = i; j > 0; --j) {
                const unsigned a = order[j - 1], b = order[j];
                if (ActCrAddressCompareCountry(ConstCharGetCountryCode(a), ConstCharGetCountryName(a),
                    ConstCharGetCountryCode(b), ConstCharGetCountryName(b)) <= 0)
                    break;
                order[j - 1] = b, order[j] = a;
            }
        CtlDropListAddItem(list, TextFromId(TEXT_NO_COUNTRY), ActCrCountryValue(NO_COUNTRY));
        for (unsigned i = 0; i < count; ++i)
            CtlDropListAddItem(list, TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST,
                ConstCharGetCountryName(order[i]), 0), ActCrCountryValue(ConstCharGetCountryCode(order[i])));
        CtlDropListSelect(list, 0);
    }

    uint32_t SelectedValue () const {
        const FrameId list = Child(ACTCRADDRESS_CHILD_COUNTRY);
        const uint32_t index = CtlDropListGetSelection(list);
        if (index == CTL_DROPLIST_INDEX_NULL)
            return ActCrCountryValue(NO_COUNTRY);
        return CtlDropListGetValue(list, index);
    }

    void Get (ACCOUNT_ADDRESS * address) const {
        memset(address, 0, sizeof(*address));
        for (const Field & field : s_fields)
            CtlEditGetText(Child(field.field.editCode), field.field.chars, FieldOf(address, field));
        // The country's displayed name: the table's for a country, the list's for none.
        const uint32_t value = SelectedValue();
        for (unsigned i = 0; const wchar_t * code = ConstCharGetCountryCode(i); ++i)
            if (ActCrCountryValue(code) == value) {
                StrCopy(address->country, ConstCharGetCountryName(i), ARRSIZE(address->country));
                return;
            }
    }

    void Set (const ACCOUNT_ADDRESS & address) {
        ACCOUNT_ADDRESS copy = address;
        for (const Field & field : s_fields) {
            wchar_t * text = FieldOf(&copy, field);
            text[field.field.chars - 1] = 0;
            CtlEditSetText(Child(field.field.editCode), text);
        }
        copy.country[ARRSIZE(copy.country) - 1] = 0;
        const FrameId list = Child(ACTCRADDRESS_CHILD_COUNTRY);
        const uint32_t count = CtlDropListGetCount(list);
        for (unsigned i = 0; const wchar_t * code = ConstCharGetCountryCode(i); ++i) {
            if (StrCmpI(ConstCharGetCountryName(i), copy.country))
                continue;
            for (uint32_t index = 0; index < count; ++index)
                if (CtlDropListGetValue(list, index) == ActCrCountryValue(code))
                    CtlDropListSelect(list, index);
            break;
        }
        Validate();
    }

    void Validate () {
        ACCOUNT_ADDRESS address;
        Get(&address);
        const bool complete = ActCrAddressIsComplete(address) && SelectedValue() != ActCrCountryValue(NO_COUNTRY);
        ActStatusImageSet(Child(ACTCRADDRESS_CHILD_STATUS), s_images, complete ? ACTCR_IMAGE_GOOD : ACTCR_IMAGE_BAD);
        FrameNotifyParent(m_frameId, complete && m_changed ? ACTCRADDRESS_NOTIFY_COMPLETE : ACTCRADDRESS_NOTIFY_INCOMPLETE, 0,
            0);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == CHILD_ERROR && notify.notifyId == FRAME_NOTIFY_CLICKED) {
            FrameSetFocus(Child(ACTCRADDRESS_CHILD_FIRST));
            return;
        }
        bool change = notify.childCode == ACTCRADDRESS_CHILD_COUNTRY && notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN;
        for (const Field & field : s_fields)
            change = change || (notify.childCode == field.field.editCode && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED);
        m_changed = change;
        if (change)
            Validate();
    }
};

bool AddressPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    *answer = 0;
    if (ActPageClassMsg(hdr, data, &s_images))
        return true;
    switch (hdr.msgId) {
        case ACTCRADDRESS_MSG_GET:
            ASSERT(data);
            static_cast<CAddress *>(UiCtlInstanceGet(hdr))->Get((ACCOUNT_ADDRESS *)data);
            return true;
        case ACTCRADDRESS_MSG_SET:
            ASSERT(data);
            static_cast<CAddress *>(UiCtlInstanceGet(hdr))->Set(*(const ACCOUNT_ADDRESS *)data);
            return true;
        default:
            return false;
    }
}

} // namespace

bool ActCrAddressIsComplete (const ACCOUNT_ADDRESS & address) {
    return address.firstName[0] && address.lastName[0] && address.city[0] && address.postalCode[0]
        && (address.address1[0] || address.address2[0]);
}

int ActCrAddressCompareCountry (const wchar_t codeA[], const wchar_t nameA[], const wchar_t codeB[],
    const wchar_t nameB[]) {
    const unsigned rankA = FirstRank(codeA), rankB = FirstRank(codeB);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA < ARRSIZE(s_firstCountries))
        return 0;
    return StrCmpI(nameA, nameB);
}

uint32_t ActCrCountryValue (const wchar_t code[]) {
    if (!code || !code[0])
        return 0;
    return (uint32_t)(uint16_t)code[0] | (uint32_t)(uint16_t)code[1] << 16;
}

uint32_t ActCrAddressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAddress, AddressPre>(hdr, data, result);
}
