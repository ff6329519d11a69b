// What the store's forms share: the error line with its icon, the country and state
// lists in the forms' order, the labelled fields with the store's edit filter and the
// rows they are laid out in.
#include <windows.h>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frametext.h"
#include "vd/const/constcountry.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/uiart.h"

namespace {

//===========================================================================
// The error line
//===========================================================================
constexpr Coord2u ICON_DIMS     = { 32, 32 };
// Indices into the icon art: 64 x 64 cut into 32 x 32 pieces gives 0 to 3.
const uint32_t ICON_NOTICE      = 1;
const uint32_t ICON_ERROR       = 3;

// An icon beside a text. The text is fixed at creation, while STORE_ERROR_MSG_SET switches the
// icon. OnMeasure and OnLayout use the same gap, half a text line, and must stay in step or the
// text gets a different width than it was measured for.
class CStoreError : public UiCtlInstance {
public:
    static UiArtClassImageList sm_imageList;

    // The image list is static and shared by the error lines, so it is fed from class messages and
    // not from one instance's. Its users test it first and do without a picture when it is not
    // there.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        sm_imageList.OnClassMsg(hdr);
        return 0;
    }

    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // data is a plain flag here, not a pointer. The choice is kept in m_icon even without
            // an image list, so STORE_ERROR_MSG_ICON still answers it.
            case STORE_ERROR_MSG_SET:
                m_icon = data ? ICON_ERROR : ICON_NOTICE;
                if (sm_imageList)
                    CtlImageListSetImage(FrameGetChild(m_frameId, STORE_ERROR_CHILD_ICON), sm_imageList, m_icon);
                return 0;
            case STORE_ERROR_MSG_ICON:
                if (result)
                    *(uint32_t *)result = m_icon;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // data points to a uintptr_t holding the text id; it is not the id itself.
        const TextId text = data ? (TextId)*(const uintptr_t *)data : TEXT_ID_NONE;
        // Must match m_icon's initial value, as no set message is sent at creation.
        const CtlImageListImage image = { sm_imageList, ICON_NOTICE };
        const CtlImageListCreateParam icon = { sm_imageList ? &image : nullptr };
        FrameCreate(m_frameId, 0, STORE_ERROR_CHILD_ICON, CtlImageListProc, (void *)&icon, nullptr);
        const CtlTextCreateParam label = { TextFromId(text) };
        FrameCreate(m_frameId, 0, STORE_ERROR_CHILD_TEXT, CtlTextProc, (void *)&label, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId icon = FrameGetChild(m_frameId, STORE_ERROR_CHILD_ICON);
        const FrameId text = FrameGetChild(m_frameId, STORE_ERROR_CHILD_TEXT);
        const float gap = FrameGetTextHeight(m_frameId) / 2;
        const FrameSizeF iconSize = IconSize();
        const FrameSizeF textSize = StoreMeasure(text, layout.width - iconSize.w - gap);
        // y grows upwards, so height minus icon height puts the icon at the top edge, while the
        // text is centred. With a text height of 16 the gap is 8: in a width of 300 the text
        // starts at x 40 and has 260.
        FrameSetRect(icon, { 0, layout.height - iconSize.h }, { iconSize.w, iconSize.h });
        FrameSetRect(text, { iconSize.w + gap, (layout.height - textSize.h) / 2 },
            { layout.width - iconSize.w - gap, textSize.h });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float gap = FrameGetTextHeight(m_frameId) / 2;
        const FrameSizeF iconSize = IconSize();
        // A width of 0 means unbounded and is passed on to StoreMeasure as 0. A width too small
        // for icon and gap, such as 30 (30 - 32 - 8 = -10), is also turned into 0 rather than a
        // negative width.
        const float room = measure.width > 0 ? measure.width - iconSize.w - gap : 0;
        const FrameSizeF textSize = StoreMeasure(FrameGetChild(m_frameId, STORE_ERROR_CHILD_TEXT),
            room > 0 ? room : 0);
        measure.answer->w = iconSize.w + textSize.w + gap;
        measure.answer->h = iconSize.h > textSize.h ? iconSize.h : textSize.h;
    }

private:
    static FrameSizeF IconSize () { return { (float)ICON_DIMS.x, (float)ICON_DIMS.y }; }

    uint32_t m_icon = ICON_NOTICE;
};
UiArtClassImageList CStoreError::sm_imageList({ STORE_ART_ICONS, GR_FORMAT_ARGB8888, 7, 0, ICON_DIMS, { 64, 64 }, 4 });

//===========================================================================
// Lists
//===========================================================================
const wchar_t * const s_firstCodes[] = { L"__", L"CA", L"FR", L"DE", L"IT", L"ES", L"GB", L"US" };
const TextId   TEXT_NO_COUNTRY  = 79;
const float    LIST_HEIGHT      = 160;

// Names compared with only the ASCII letters folded: the lists' order must not move
// with the locale.
int CompareAsciiNoCase (const wchar_t a[], const wchar_t b[]) {
    for (;; ++a, ++b) {
        wchar_t ca = *a, cb = *b;
        if (ca >= L'A' && ca <= L'Z')
            ca = (wchar_t)(ca - L'A' + L'a');
        if (cb >= L'A' && cb <= L'Z')
            cb = (wchar_t)(cb - L'A' + L'a');
        // A terminator is lower than any letter, so a name that is the beginning of another sorts
        // before it. Letters outside ASCII compare by their code value.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

// Matches exactly two characters, with case. Two empty codes are not the same, so an item without
// a code never takes a place among s_firstCodes.
bool SameCode (const wchar_t a[], const wchar_t b[]) {
    return a[0] == b[0] && a[0] && a[1] == b[1] && !a[2] && !b[2];
}

// The drop list's sort callback: true when item A belongs after item B. The list hands over only
// text and value, so the codes are unpacked from the values again.
bool SortItems (const wchar_t textA[], uint32_t valueA, const wchar_t textB[], uint32_t valueB) {
    wchar_t codeA[3], codeB[3];
    StoreCodeText(valueA, codeA);
    StoreCodeText(valueB, codeB);
    return StoreCountryCompare(textA, codeA, textB, codeB);
}

// Country names are plain strings and have to be wrapped as coded text for the list; state names
// come as text ids and go through TextFromId instead.
const wchar_t * LiteralText (const wchar_t text[]) {
    return TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

bool      s_todaySet;
StoreDate s_today;

} // namespace

StoreDate StoreGetToday () {
    if (s_todaySet)
        return s_today;
    SYSTEMTIME now;
    // Months and days count from 1, so the birth dates compared in StoreAgeOn must do so too.
    GetLocalTime(&now);
    return { now.wYear, now.wMonth, now.wDay };
}

// The date is copied, so the caller need not keep it.
void StoreSetToday (const StoreDate * date) {
    s_todaySet = date != nullptr;
    if (date)
        s_today = *date;
}

// One less than the difference of the years while the birthday is still to come.
uint32_t StoreAgeOn (const StoreDate & birth, const StoreDate & today) {
    // The years are unsigned: without this test a birth year in the future would wrap to a huge
    // age.
    if (today.year < birth.year)
        return 0;
    uint32_t age = today.year - birth.year;
    // Born 15 June 2000, on 14 June 2018: 18 years apart, day 14 is before 15, so 17; a day later
    // 18. The test of age keeps 0 from wrapping when the birthday lies later in the same year. A
    // birthday on 29 February counts from 1 March in common years.
    if (age && (birth.month > today.month || (birth.month == today.month && today.day < birth.day)))
        --age;
    return age;
}

uint32_t StoreErrorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStoreError, UiCtlClassMsgPre<CStoreError>>(hdr, data, result);
}

// The first listed code that either side carries decides. FR against CA: CA is met first, on side
// B, so A sorts after. US against AT: only US is listed, so A goes first. Equal items give false
// both ways round, as a sort's ordering needs.
bool StoreCountryCompare (const wchar_t nameA[], const wchar_t codeA[], const wchar_t nameB[],
    const wchar_t codeB[]) {
    for (const wchar_t * first : s_firstCodes) {
        const bool a = SameCode(codeA, first), b = SameCode(codeB, first);
        // Both carry the same listed code, so only the names can still tell them apart.
        if (a && b)
            break;
        if (a)
            return false;
        if (b)
            return true;
    }
    return CompareAsciiNoCase(nameA, nameB) > 0;
}

// Packs the first character into the low 16 bits and the second into the high 16: "US" (0x55,
// 0x53) becomes 0x00530055. A null or empty code gives 0, the value StoreCodeText turns back into
// an empty string.
uint32_t StoreCodeValue (const wchar_t code[]) {
    if (!code || !code[0])
        return 0;
    return (uint32_t)(code[0] & 0xFFFF) | (uint32_t)(code[1] & 0xFFFF) << 16;
}

void StoreCodeText (uint32_t value, wchar_t out[3]) {
    out[0] = (wchar_t)(value & 0xFFFF);
    // Without a first character the second is dropped too, so the result is either empty or starts
    // with a real character.
    out[1] = out[0] ? (wchar_t)(value >> 16) : 0;
    out[2] = 0;
}

void StoreFillCountryList (FrameId list, bool withoutNone) {
    CtlDropListClear(list);
    if (!withoutNone)
        CtlDropListAddItem(list, TextFromId(TEXT_NO_COUNTRY), StoreCodeValue(L"__"));
    for (unsigned i = 0; i < CONST_COUNTRIES; ++i) {
        const wchar_t * code = ConstCharGetCountryCode(i);
        const wchar_t * name = ConstCharGetCountryName(i);
        // The first entry without a code or name ends the list; entries after it are not added.
        if (!code || !name)
            break;
        CtlDropListAddItem(list, LiteralText(name), StoreCodeValue(code));
    }
    // Sorting comes after the last item is added and before any selection by position. It also
    // moves "__" to the front.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SORT, (void *)&SortItems, nullptr);
}

void StoreFillStateList (FrameId list) {
    CtlDropListClear(list);
    for (unsigned i = 0; i < CONST_STATES; ++i) {
        const wchar_t * code = ConstCharGetStateCode(i);
        if (!code)
            break;
        CtlDropListAddItem(list, TextFromId(ConstCharGetStateName(i)), StoreCodeValue(code));
    }
    // States go through the same comparison as countries, so a state coded CA or DE comes ahead of
    // one coded AL.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SORT, (void *)&SortItems, nullptr);
}

void StoreRefillList (FrameId list, bool country, const wchar_t chosen[]) {
    // A choice also drops the "__" item from the country list, so it cannot be picked again once a
    // country is set.
    const bool hasChoice = chosen && chosen[0];
    if (country)
        StoreFillCountryList(list, hasChoice);
    else
        StoreFillStateList(list);
    // The select call fails when the chosen code is not in the refilled list; item 1 then stands
    // in for it.
    if (!hasChoice || !CtlDropListSelectValue(list, StoreCodeValue(chosen)))
        CtlDropListSelect(list, 1);
}

//===========================================================================
// Fields and rows
//===========================================================================
FrameId StoreCreateField (FrameId parent, const StoreFieldDef & def, uint32_t frameStyles) {
    const UiCtlLabelEditParam param = { def.editStyles, TextFromId(def.label) };
    const FrameId field = FrameCreate(parent, frameStyles, def.code, UiCtlLabelEditProc, (void *)&param, nullptr);
    // The limit and the filter belong on the edit box inside the labelled control, not on the
    // field itself. The edit is told limit + 1: a limit of 27 sends 28, the size of a record
    // buffer such as city[28].
    if (const FrameId edit = FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT)) {
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(def.limit + 1), nullptr);
        FrameAddClass(edit, StoreEditFilterProc, 0);
    }
    return field;
}

void StoreFieldText (FrameId parent, uint32_t code, wchar_t * out, unsigned chars) {
    ASSERT(out && chars);
    // Emptied first, so a missing field or edit reads as empty text. The last element is cleared
    // at the end whatever the edit wrote, which is why chars must be at least 1.
    out[0] = 0;
    const FrameId field = FrameGetChild(parent, code);
    const FrameId edit = field ? FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT) : 0;
    if (edit)
        CtlEditGetText(edit, chars, out);
    out[chars - 1] = 0;
}

bool StoreFieldEmpty (FrameId parent, uint32_t code) {
    // Two characters, since StoreFieldText clears the last one: with a buffer of one, all fields
    // would look empty.
    wchar_t first[2];
    StoreFieldText(parent, code, first, ARRSIZE(first));
    return !first[0];
}

FrameId StoreCreateList (FrameId parent, uint32_t code, uint32_t styles) {
    const FrameId list = FrameCreate(parent, styles, code, UiCtlDropListProc, nullptr, nullptr);
    CtlDropListSetMaxHeight(list, LIST_HEIGHT);
    return list;
}

// The labelled fields share one label column as wide as the widest shown label: each
// field moves right by what its own label lacks, so that every edit box starts at one x.
float StoreLayoutRows (FrameId frame, float width, float top, const uint32_t codes[], unsigned count, bool place) {
    // Two passes: the first finds the label column, the second stacks the rows. With place false
    // nothing moves and only the height is worked out, by the same arithmetic, so measuring and
    // layout agree. Hidden or missing children take no room, not even a gap.
    const float gap = FrameGetTextHeight(frame) / 2;
    float column = 0;
    for (unsigned i = 0; i < count; ++i) {
        const FrameId child = FrameGetChild(frame, codes[i]);
        if (child && FrameIsShown(child) && FrameHasClass(child, UiCtlLabelEditProc)) {
            const float label = UiCtlGetPreferredSize(child).w;
            column = label > column ? label : column;
        }
    }
    float used = 0;
    for (unsigned i = 0; i < count; ++i) {
        const FrameId child = FrameGetChild(frame, codes[i]);
        if (!child || !FrameIsShown(child))
            continue;
        float indent = 0;
        if (FrameHasClass(child, UiCtlLabelEditProc)) {
            // Labels 60 and 100 wide give a column of 100: the first field moves right by 40 and,
            // in a width of 300, keeps 260. An indent that would use up the whole width is
            // dropped.
            indent = column - UiCtlGetPreferredSize(child).w;
            indent = indent > 0 && indent < width ? indent : 0;
        }
        const FrameSizeF size = StoreMeasure(child, width - indent);
        // A child that measures no height gets one text line.
        const float h = size.h > 0 ? size.h : gap * 2;
        // A picture keeps its own width; the other rows fill the form's.
        const float w = FrameHasClass(child, CtlImgProc) && size.w > 0 && size.w < width ? size.w : width - indent;
        // Gaps go between rows only: heights 20 and 30 with a gap of 8 use 58.
        if (used > 0)
            used += gap;
        // y grows upwards, so rows are taken down from top: with top 500 and 28 used, a row 30
        // high sits at 442.
        if (place)
            FrameSetRect(child, { indent, top - used - h }, { w, h });
        used += h;
    }
    return used;
}

FrameId StoreCreateText (FrameId parent, uint32_t code, TextId text, uint32_t styles, unsigned textStyle) {
    const CtlTextCreateParam param = { TextFromId(text) };
    const FrameId child = FrameCreate(parent, styles, code, CtlTextProc, (void *)&param, nullptr);
    if (textStyle)
        FrameSetTextStyle(child, textStyle);
    return child;
}

// Comparing three characters takes in the terminator, so "US" does not match "USA". Unlike in
// SameCode, two empty codes match.
bool StoreIsCode (const wchar_t code[], const wchar_t expected[]) {
    return !StrCmp(code, expected, 3);
}

void StoreListCode (FrameId list, wchar_t out[3]) {
    // With no selection there is no item to ask, so the value 0 is used and out becomes empty. The
    // country list's none item gives "__", not an empty code, and callers have to tell the two
    // apart.
    const uint32_t index = CtlDropListGetSelection(list);
    StoreCodeText(index == CTL_DROPLIST_INDEX_NULL ? 0 : CtlDropListGetValue(list, index), out);
}
