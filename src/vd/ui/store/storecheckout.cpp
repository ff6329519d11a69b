// Card checkout: the checkout page with the cart, the subtotal and the card and billing
// forms that fill the purchase record, and the receipt of a purchase.
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/const/constcountry.h"
#include "vd/const/conststore.h"
#include "vd/const/consttime.h"
#include "vd/const/constui.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"

namespace {

// Waited after the latest cart change before a subtotal is requested, and also before asking again
// when the server is busy.
const float    SUBTOTAL_DELAY_S     = 1.0f;
// Ten minutes without a notification from the card or billing form, after which the page tells its
// parent through STORE_NOTIFY_OTHER.
const float    IDLE_LIMIT_S         = 600;
const uint32_t FORM_STYLES          = 0x300;
const uint32_t CART_LIST_STYLES     = 0x300 | STORE_CART_LIST_STYLE_COMPACT;
const TextId   TEXT_CHECKOUT_NOTE   = 37711;
const float    COLUMN_GAP           = 20;

// Card form.
const TextId   TEXT_CARD_NAME_FIRST = 34853;        // + card kind
// Used for options whose value is not CARD_VALUE_NEW; the others are listed under the kind's name
// alone.
const TextId   TEXT_CARD_KNOWN      = 34866;        // a card on file, its kind's name as parameter 10
const TextId   TEXT_YEAR            = CONST_TEXT_LITERAL;
const uint32_t LIST_STYLES          = 0x1300;
const uint32_t LIST_STYLES_START    = 0x1301;
const uint32_t LIST_STYLES_CHOICE   = 0x1302;
const uint32_t CHECK_STYLES         = 0x8301;
const TextId   TEXT_NO_START        = 44249;
// An option with this value is a card to be typed in. Any other value marks a card on file, which
// Options selects in preference.
const uint32_t CARD_VALUE_NEW       = 0xFFFFFFFF;
const uint32_t OPTION_NONE          = 0xFFFFFFFF;
// Both ends count: from 2024 the expiry list runs to 2044, which makes 21 entries.
const unsigned YEARS_AHEAD          = 20;
const uint32_t START_YEAR_FIRST     = 2000;
const unsigned ISSUE_CHARS          = 32;
const uint32_t CARD_CHILD_NOTE      = 7;
const uint32_t CARD_CHILD_EXPIRY_LABEL = 8;
const uint32_t CARD_CHILD_START_LABEL = 10;
const uint32_t CARD_CHILD_ART       = 16;
const uint32_t CARD_CHILD_START_ART = 17;
const uint32_t CARD_ART             = 200550;
const FrameSizeF CARD_ART_SIZE      = { 128, 32 };
const uint32_t START_ART            = 296977;
const FrameSizeF START_ART_SIZE     = { 48, 29 };

// The fields CCardForm creates in a loop. Their child codes all lie at or below
// STORE_CARD_CHILD_ISSUE, which OnChildNotify relies on to tell an edit field from the lists and
// the check box.
const StoreFieldDef s_cardFields[] = {
    { STORE_CARD_CHILD_NAME, 34879, 64, 0x20000 },
    { STORE_CARD_CHILD_NUMBER, 34882, 19, 0x800000 },
    { STORE_CARD_CHILD_CODE, 34884, 4, 0x800000 },
    { STORE_CARD_CHILD_EXTRA1, 43664, 64, 0 },
    { STORE_CARD_CHILD_EXTRA2, 43663, 64, 0 },
    { STORE_CARD_CHILD_EXTRA3, 43662, 8, 0x800000 },
    { STORE_CARD_CHILD_ISSUE, 43665, 32, 0x800000 },
};

// The children each card kind shows (bit n: child n); every other one is hidden.
const uint32_t SHOW_PLAIN   = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 8 | 1u << 9 | 1u << 11 | 1u << 12;
// Adds child 6 and the start date's children 10, 13 and 14 to the plain set. The masks are tied to
// the children's numeric codes, so renumbering a child means changing its bit here too.
const uint32_t SHOW_SOLO    = SHOW_PLAIN | 1u << 6 | 1u << 10 | 1u << 13 | 1u << 14;
const uint32_t SHOW_MAESTRO = SHOW_SOLO | 1u << 15 | 1u << 17;
// Has children 3 to 5 in place of the expiry's label and lists (8, 11 and 12), matching Fill,
// which writes no expiry for this kind.
const uint32_t SHOW_EXTRA   = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 9;
// The plain set without child 9; Reset adds the bit of STORE_CARD_CHILD_VALUE itself when it
// applies.
const uint32_t SHOW_RESET   = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 8 | 1u << 11 | 1u << 12;
// The children a kind's layout decides on; the card choice, the note and the art stay.
const uint32_t LAYOUT_CHILDREN = 0x7FFF | 1u << 15 | 1u << 17;

// Gives the mask ShowChildren takes. STORE_CARD_ACCOUNT shows none of the children the mask
// governs, and a kind without a case of its own gets the plain form.
uint32_t ShownByKind (uint32_t kind) {
    switch (kind) {
        case STORE_CARD_MAESTRO: return SHOW_MAESTRO;
        case STORE_CARD_SOLO: return SHOW_SOLO;
        case STORE_CARD_EXTRA: return SHOW_EXTRA;
        case STORE_CARD_ACCOUNT: return 0;
        default: return SHOW_PLAIN;
    }
}

// Child codes in the order StoreLayoutRows takes them. Measuring and laying out pass the same
// table, so the height the form asks for is the one it fills; a new child needs an entry here.
const uint32_t s_cardRows[] = { 16, 18, 0, 1, 2, 3, 4, 5, 6, 8, 11, 12, 10, 15, 17, 13, 14, 9, 7 };
const uint32_t s_billingRows[] = { 7, 9, 8, 10, 0, 1, 2, 3, 4, 5, 6 };

// The array's size is deduced from the argument, so the copy is bounded by the destination without
// a separate count that could disagree with it.
template <size_t N>
void CopyText (wchar_t (&out)[N], const wchar_t text[]) {
    StrCopy(out, text, N);
}

uint32_t YearNow () {
    return StoreGetToday().year;
}

//===========================================================================
// Card form
//===========================================================================
struct StoreCardOption {
    uint32_t kind;
    uint32_t value;
};

// The page sends STORE_CARD_MSG_OPTIONS with a subtotal reply, STORE_CARD_MSG_FILL for a purchase
// and STORE_CARD_MSG_RESET after one. The form answers by notifying its parent with 1 or 0,
// whether it is complete. The choice list's items hold positions in m_options, so a row number and
// an option number are different things.
class CCardForm : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_CARD_MSG_RESET:
                Reset();
                return 0;
            // Needs an option to have been applied, as Fill asserts. The page's mask has its card
            // bit set only after the form reported itself complete, which requires a chosen
            // option.
            case STORE_CARD_MSG_FILL:
                ASSERT(data);
                Fill((StorePurchaseRecord *)data);
                return 0;
            case STORE_CARD_MSG_OPTIONS:
                ASSERT(data);
                Options(*(const NetCliQuote *)data);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        for (const StoreFieldDef & def : s_cardFields)
            StoreCreateField(m_frameId, def);
        StoreCreateText(m_frameId, CARD_CHILD_NOTE, 40462, 0x300, 7);
        StoreCreateText(m_frameId, CARD_CHILD_EXPIRY_LABEL, 34886, 0x8300);
        StoreCreateText(m_frameId, STORE_CARD_CHILD_VALUE, 1, 0x300);
        StoreCreateText(m_frameId, CARD_CHILD_START_LABEL, 43666, 0x8300);
        const FrameId expiryMonth = StoreCreateList(m_frameId, STORE_CARD_CHILD_EXPIRY_MONTH, LIST_STYLES);
        const FrameId expiryYear = StoreCreateList(m_frameId, STORE_CARD_CHILD_EXPIRY_YEAR, LIST_STYLES);
        const FrameId startMonth = StoreCreateList(m_frameId, STORE_CARD_CHILD_START_MONTH, LIST_STYLES_START);
        const FrameId startYear = StoreCreateList(m_frameId, STORE_CARD_CHILD_START_YEAR, LIST_STYLES_START);
        // Months go in from 1 to 12, so a row's index plus 1 is the month. Fill and Complete work
        // with the index and depend on this order.
        for (uint32_t month = 1; month <= 12; ++month) {
            CtlDropListAddItem(expiryMonth, TextFromId(ConstTimeGetMonthText(month, false)), month);
            CtlDropListAddItem(startMonth, TextFromId(ConstTimeGetMonthText(month, false)), month);
        }
        const uint32_t year = YearNow();
        for (uint32_t y = year; y <= year + YEARS_AHEAD; ++y)
            AddYear(expiryYear, y);
        // Start years end with the current one, while expiry years begin with it, so the two lists
        // overlap in just that year.
        for (uint32_t y = START_YEAR_FIRST; y <= year; ++y)
            AddYear(startYear, y);
        const CtlBtnCreateParam check = { TextFromId(TEXT_NO_START) };
        FrameCreate(m_frameId, CHECK_STYLES, STORE_CARD_CHILD_NO_START, UiCtlBtnProc, (void *)&check, nullptr);
        const CtlImgCreateParam none = { nullptr };
        StoreSetPicture(FrameCreate(m_frameId, 0x300, CARD_CHILD_ART, CtlImgProc, (void *)&none, nullptr), CARD_ART,
            CARD_ART_SIZE);
        StoreSetPicture(FrameCreate(m_frameId, 0x300, CARD_CHILD_START_ART, CtlImgProc, (void *)&none, nullptr),
            START_ART, START_ART_SIZE);
        // Stays empty until the first subtotal reply brings options; an empty list is what allows
        // Options to fill it.
        StoreCreateList(m_frameId, STORE_CARD_CHILD_CHOICE, LIST_STYLES_CHOICE);
        // Comes last because it touches the fields and lists created above, hides those not needed
        // and sends the parent the first report.
        Reset();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case STORE_CARD_CHILD_CHOICE:
                if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                    Choose((uint32_t)notify.value1);
                break;
            case STORE_CARD_CHILD_NO_START:
                if (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED) {
                    // The box means there is no start date, so checking it disables the two start
                    // lists and unchecking enables them. Complete skips its date comparison while
                    // it is checked, hence the validation.
                    const bool enable = notify.notifyId == CTLBTN_NOTIFY_UNCHECKED;
                    FrameEnable(Child(STORE_CARD_CHILD_START_MONTH), enable);
                    FrameEnable(Child(STORE_CARD_CHILD_START_YEAR), enable);
                    Validate();
                }
                break;
            case STORE_CARD_CHILD_EXPIRY_MONTH:
            case STORE_CARD_CHILD_EXPIRY_YEAR:
            case STORE_CARD_CHILD_START_MONTH:
            case STORE_CARD_CHILD_START_YEAR:
                if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN)
                    Validate();
                break;
            default:
                // Covers the edit fields by their low codes. Whatever changed, the whole form is
                // judged again.
                if (notify.childCode <= STORE_CARD_CHILD_ISSUE && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Validate();
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        StoreLayoutRows(m_frameId, layout.width, layout.height, s_cardRows, ARRSIZE(s_cardRows), true);
    }
    // Runs the same row layout with the last argument false and a height of 0, to learn the height
    // the visible rows need at the offered width.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        measure.answer->w = measure.width;
        measure.answer->h = StoreLayoutRows(m_frameId, measure.width, 0, s_cardRows, ARRSIZE(s_cardRows), false);
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The year is stored twice: as digits wrapped in a coded text for display, and as the item's
    // value, which SelectedValue reads back.
    static void AddYear (FrameId list, uint32_t year) {
        wchar_t digits[8];
        StrPrintf(digits, ARRSIZE(digits), L"%u", year);
        CtlDropListAddItem(list, TextEncode(TEXT_YEAR, TEXT_PARAM_STR_FIRST, digits, 0), year);
    }
    // Gives the row's index, with 0 when nothing is selected, so an empty selection reads like the
    // first row. A month list without a selection thus yields January in Fill.
    uint32_t Selection (uint32_t code) const {
        const uint32_t index = CtlDropListGetSelection(Child(code));
        return index == CTL_DROPLIST_INDEX_NULL ? 0 : index;
    }
    // Gives the item's value, such as the year 2027, not its index. Without a selection it is 0,
    // which no year in the lists has.
    uint32_t SelectedValue (uint32_t code) const {
        const FrameId list = Child(code);
        const uint32_t index = CtlDropListGetSelection(list);
        return index == CTL_DROPLIST_INDEX_NULL ? 0 : CtlDropListGetValue(list, index);
    }
    // Starts from 0, so the box counts as unchecked if the message is not answered.
    bool Checked () const {
        uint32_t checked = 0;
        FrameSendMsg(Child(STORE_CARD_CHILD_NO_START), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }

    // Emptying the choice list matters most: Options ignores a reply while the list has items, so
    // this is what lets the next one fill it. With no option chosen Complete is false, and the
    // closing Validate tells the page so.
    void Reset () {
        CtlDropListClear(Child(STORE_CARD_CHILD_CHOICE));
        m_chosen = OPTION_NONE;
        // Child 0 is not in this table, so what was typed there survives a reset.
        static const uint32_t s_emptied[] = { 1, 2, 5, 4, 3, 6 };
        for (uint32_t code : s_emptied)
            if (const FrameId field = Child(code))
                CtlEditSetText(FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT), L"");
        // Counts through the codes from the expiry month to the start year, so these four lists
        // must keep consecutive codes.
        for (uint32_t code = STORE_CARD_CHILD_EXPIRY_MONTH; code <= STORE_CARD_CHILD_START_YEAR; ++code)
            CtlDropListSelect(Child(code), 0);
        // m_options still holds the options of the last reply, or zeros before the first, so the
        // form's look after a reset depends on the first option's kind.
        ShowChildren(SHOW_RESET | (m_options[0].kind == STORE_CARD_ACCOUNT ? 0 : 1u << STORE_CARD_CHILD_VALUE));
        Validate();
    }
    // Takes a mask with bit n for child n. Children outside LAYOUT_CHILDREN keep their state, and
    // a code without a frame is skipped. Hiding rows changes the space needed, so the layout is
    // invalidated at the end.
    void ShowChildren (uint32_t shown) {
        for (uint32_t code = 0; code < STORE_CARD_CHILDREN; ++code)
            if (LAYOUT_CHILDREN & 1u << code)
                if (const FrameId child = Child(code))
                    FrameShow(child, (shown & 1u << code) != 0);
        FrameInvalidateLayout(m_frameId);
    }

    // The options of a subtotal reply, once: a list that has items keeps them. Each item
    // carries its option's position, as cards of kinds 3 and 5 get none.
    void Options (const NetCliQuote & quote) {
        const FrameId list = Child(STORE_CARD_CHILD_CHOICE);
        // Subtotals are requested again whenever the cart changes. Returning here keeps the
        // player's choice and typed data instead of rebuilding the form under them.
        if (CtlDropListGetCount(list))
            return;
        bool selected = false;
        // Limits the loop to the size of m_options, whatever count the caller passes.
        const unsigned count = quote.count < NET_SHOP_CARDS ? quote.count : NET_SHOP_CARDS;
        for (unsigned i = 0; i < count; ++i) {
            // The reply keeps two parallel arrays: second holds the kinds and first the values.
            const uint32_t kind = quote.second[i], value = quote.first[i];
            m_options[i] = { kind, value };
            // Kind 0 and kinds past the table are logged and their slot is cleared, but the
            // position is used up, so later options keep their number from the reply.
            if (!kind || kind >= NET_SHOP_CARDS) {
                LogMsg(2, "Store: card option %u of kind %u dropped", i, kind);
                m_options[i] = {};
                continue;
            }
            // These kinds stay in m_options without a list row, and so rows and options drift
            // apart. With a new card of kind 1 at 0, kind 3 at 1 and a card on file of kind 4 at
            // 2, the list has two rows with the values 0 and 2.
            if (kind == 3 || kind == 5)
                continue;
            const TextId name = TEXT_CARD_NAME_FIRST + kind;
            if (value == CARD_VALUE_NEW) {
                CtlDropListAddItem(list, TextFromId(name), i);
                continue;
            }
            // A card on file is selected as soon as it is added; being the newest row, its index
            // is the count less 1. With several on file the last one wins, as each replaces the
            // selection before it.
            CtlDropListAddItem(list, TextEncode(TEXT_CARD_KNOWN, TEXT_PARAM_CODED_FIRST, TextFromId(name), 0), i);
            CtlDropListSelect(list, CtlDropListGetCount(list) - 1);
            selected = true;
            Apply(i);
        }
        // With new cards only, the first row is taken. Its value, not the row number 0, goes to
        // Apply, since option 0 may have been left out of the list.
        if (!selected && CtlDropListGetCount(list)) {
            CtlDropListSelect(list, 0);
            Apply(CtlDropListGetValue(list, 0));
        }
        FrameEnable(list, true);
        Validate();
    }
    // Turns the chosen row into an option through the item's value: in a list with values 0 and 2,
    // row 1 means option 2. A row past the end is ignored.
    void Choose (uint32_t position) {
        const FrameId list = Child(STORE_CARD_CHILD_CHOICE);
        if (position >= CtlDropListGetCount(list))
            return;
        Apply(CtlDropListGetValue(list, position));
        Validate();
    }
    // Makes an option current: it is remembered, the children of its kind are shown, and the first
    // useful field gets the focus. The option must be a valid index into m_options, not a list
    // row.
    void Apply (uint32_t option) {
        ASSERT(option < NET_SHOP_CARDS);
        m_chosen = option;
        const uint32_t kind = m_options[option].kind;
        ShowChildren(ShownByKind(kind));
        if (const FrameId field = Child(kind == STORE_CARD_ACCOUNT ? STORE_CARD_CHILD_NAME : STORE_CARD_CHILD_NUMBER))
            if (FrameIsShown(field))
                FrameSetFocus(FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT));
    }
    // OPTION_NONE is the largest 32-bit number and fails the range test, so the kind is 0 while
    // nothing is chosen.
    uint32_t Kind () const { return m_chosen < NET_SHOP_CARDS ? m_options[m_chosen].kind : 0; }

    // Judges whether the form can be sent, by presence and length; it does not check that the
    // number itself is valid. The tests depend on the kind, so an unchosen option ends it first.
    bool Complete () const {
        if (m_chosen == OPTION_NONE)
            return false;
        const uint32_t kind = Kind();
        // This kind hides the card's fields, so there is nothing to wait for.
        if (kind == STORE_CARD_ACCOUNT)
            return true;
        wchar_t code[8];
        StoreFieldText(m_frameId, STORE_CARD_CHILD_CODE, code, ARRSIZE(code));
        // A length of 4 is asked for kinds 4 and 5, and 3 for the rest: a code of three characters
        // completes kind 1 and leaves kind 4 incomplete.
        const size_t codeNeeded = kind == 4 || kind == 5 ? 4 : 3;
        if (StoreFieldEmpty(m_frameId, STORE_CARD_CHILD_NAME) || StoreFieldEmpty(m_frameId, STORE_CARD_CHILD_NUMBER)
            || StrLen(code) < codeNeeded)
            return false;
        // The start must lie before the expiry. A start year after the expiry year is refused; in
        // the same year the month rows are compared, so June to June is refused and June to July
        // passes. With the box checked there is no start date to compare.
        if ((kind == STORE_CARD_MAESTRO || kind == STORE_CARD_SOLO) && !Checked()) {
            const uint32_t expiryYear = SelectedValue(STORE_CARD_CHILD_EXPIRY_YEAR);
            const uint32_t startYear = SelectedValue(STORE_CARD_CHILD_START_YEAR);
            if (expiryYear < startYear)
                return false;
            if (expiryYear == startYear
                && Selection(STORE_CARD_CHILD_START_MONTH) >= Selection(STORE_CARD_CHILD_EXPIRY_MONTH))
                return false;
        }
        // This kind has three more required fields, whose codes must be consecutive for the loop.
        if (kind == STORE_CARD_EXTRA)
            for (uint32_t code = STORE_CARD_CHILD_EXTRA1; code <= STORE_CARD_CHILD_EXTRA3; ++code)
                if (StoreFieldEmpty(m_frameId, code))
                    return false;
        return true;
    }
    // Reports on each call, even when the answer is the same as before. The page relies on that:
    // it restarts its idle timer on these notifications, so typing in a form that stays incomplete
    // still counts as activity.
    void Validate () {
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, Complete() ? 1 : 0, 0);
    }

    void Fill (StorePurchaseRecord * record) const {
        // Without a chosen option there would be no kind, and the fields to read depend on it.
        ASSERT(m_chosen < NET_SHOP_CARDS);
        const uint32_t kind = Kind();
        record->cardKind = kind;
        StoreFieldText(m_frameId, STORE_CARD_CHILD_NUMBER, record->cardNumber, ARRSIZE(record->cardNumber));
        StoreFieldText(m_frameId, STORE_CARD_CHILD_CODE, record->securityCode, ARRSIZE(record->securityCode));
        // The expiry is the month in two digits, a slash and the full year: row 4 with 2027 gives
        // 05/2027. The extra kind shows no expiry lists, and its record keeps the text it came
        // with.
        if (kind != STORE_CARD_EXTRA)
            StrPrintf(record->expiry, ARRSIZE(record->expiry), L"%02u/%u",
                Selection(STORE_CARD_CHILD_EXPIRY_MONTH) + 1, SelectedValue(STORE_CARD_CHILD_EXPIRY_YEAR));
        StoreFieldText(m_frameId, STORE_CARD_CHILD_NAME, record->name, ARRSIZE(record->name));
        if (kind == STORE_CARD_MAESTRO || kind == STORE_CARD_SOLO) {
            wchar_t issue[ISSUE_CHARS + 1];
            StoreFieldText(m_frameId, STORE_CARD_CHILD_ISSUE, issue, ARRSIZE(issue));
            // An empty issue field converts to 0.
            record->issueNumber = (uint32_t)wcstoul(issue, nullptr, 10);
            // A checked box writes 0 for month and year with this kind; in other cases the
            // selected row and year are stored.
            if (kind == STORE_CARD_MAESTRO && Checked())
                record->startMonth = record->startYear = 0;
            else {
                record->startMonth = Selection(STORE_CARD_CHILD_START_MONTH) + 1;
                // The start year is cut to its last two digits, so 2009 is stored as 9, while the
                // expiry text above keeps four.
                record->startYear = SelectedValue(STORE_CARD_CHILD_START_YEAR) % 100;
            }
        }
        // Written for this kind alone; with others the record's extra fields are left as they
        // were.
        if (kind == STORE_CARD_EXTRA) {
            StoreFieldText(m_frameId, STORE_CARD_CHILD_EXTRA1, record->extra1, ARRSIZE(record->extra1));
            StoreFieldText(m_frameId, STORE_CARD_CHILD_EXTRA2, record->extra2, ARRSIZE(record->extra2));
            StoreFieldText(m_frameId, STORE_CARD_CHILD_EXTRA3, record->extra3, ARRSIZE(record->extra3));
        }
    }

    // Indexed by the option's position in the reply, which is also the value of its list item.
    // Skipped kinds keep their entry and dropped ones are zeroed.
    StoreCardOption m_options[NET_SHOP_CARDS] = {};
    // An index into m_options, or OPTION_NONE from a reset until an option is applied.
    uint32_t        m_chosen = OPTION_NONE;
};

//===========================================================================
// Billing form
//===========================================================================
const StoreFieldDef s_billingFields[] = {
    { STORE_BILLING_CHILD_ADDRESS, 34872, 32, 0x20000 },
    { STORE_BILLING_CHILD_ADDRESS2, 1, 32, 0x20000 },
    { STORE_BILLING_CHILD_CITY, 36095, 28, 0x20000 },
    { STORE_BILLING_CHILD_STATE_NAME, 40399, 28, 0x20000 },
    { STORE_BILLING_CHILD_REGION, 40399, 28, 0x20000 },
    { STORE_BILLING_CHILD_POSTAL, 34887, 12, 0 },
};
const uint32_t BILLING_CHILD_NOTE   = 6;
const uint32_t BILLING_CHILD_COUNTRY_LABEL = 7;

// The two-letter codes in m_country and m_state decide which children show, and completeness
// follows from what shows. A change of country or state must therefore update the code, then the
// visibility, then the report to the parent.
class CBillingForm : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == STORE_BILLING_MSG_FILL) {
            ASSERT(data);
            Fill((StorePurchaseRecord *)data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        for (const StoreFieldDef & def : s_billingFields)
            StoreCreateField(m_frameId, def);
        StoreCreateText(m_frameId, BILLING_CHILD_NOTE, 40461, 0x300, 7);
        StoreCreateText(m_frameId, BILLING_CHILD_COUNTRY_LABEL, 36097, 0x8300);
        StoreCreateText(m_frameId, STORE_BILLING_CHILD_STATE_LABEL, 36096, 0x8300);
        const FrameId country = StoreCreateList(m_frameId, STORE_BILLING_CHILD_COUNTRY, LIST_STYLES);
        StoreFillCountryList(country, false);
        CtlDropListSelect(country, 0);
        const FrameId state = StoreCreateList(m_frameId, STORE_BILLING_CHILD_STATE, LIST_STYLES_START);
        StoreFillStateList(state);
        CtlDropListSelect(state, 1);
        // Both codes are still empty here unless a selection above already notified, and for an
        // empty country the state and region children are hidden.
        ApplyVisibility();
    }
    // Data is non-null when the form becomes enabled; the visibility is then worked out again from
    // the stored codes.
    void OnEnable (void * data) override {
        if (data)
            ApplyVisibility();
    }
    // Both lists are filled again for the new font, with the stored codes passed along to identify
    // the entries that were chosen.
    void OnFontChange (void *) override {
        StoreRefillList(Child(STORE_BILLING_CHILD_COUNTRY), true, m_country);
        StoreRefillList(Child(STORE_BILLING_CHILD_STATE), false, m_state);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == STORE_BILLING_CHILD_COUNTRY || notify.childCode == STORE_BILLING_CHILD_STATE) {
            if (notify.notifyId != CTL_DROPLIST_NOTIFY_CHOSEN)
                return;
            const FrameId list = Child(notify.childCode);
            const uint32_t index = (uint32_t)notify.value1;
            // The index comes from the notification, so it is checked against the list before its
            // value is read.
            if (index >= CtlDropListGetCount(list))
                return;
            // Converts the item's value into the two-letter code kept in m_country or m_state,
            // whose three characters leave room for the terminator.
            StoreCodeText(CtlDropListGetValue(list, index),
                notify.childCode == STORE_BILLING_CHILD_COUNTRY ? m_country : m_state);
            // Must run before the validation, because Complete asks which fields are shown. The
            // other way round, a change to the US would be judged with the old country's fields.
            ApplyVisibility();
            Validate();
        }
        else if (notify.childCode <= STORE_BILLING_CHILD_POSTAL && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Validate();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        StoreLayoutRows(m_frameId, layout.width, layout.height, s_billingRows, ARRSIZE(s_billingRows), true);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        measure.answer->w = measure.width;
        measure.answer->h = StoreLayoutRows(m_frameId, measure.width, 0, s_billingRows, ARRSIZE(s_billingRows),
            false);
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Shown (uint32_t code) const { return FrameIsShown(Child(code)); }

    // The US shows the state list with its label, and the state code Ot adds a field for the
    // state's name. The country code Ot shows the region field instead. Other countries show none
    // of these.
    void ApplyVisibility () {
        const bool us = StoreIsCode(m_country, L"US");
        FrameShow(Child(STORE_BILLING_CHILD_REGION), StoreIsCode(m_country, L"Ot"));
        FrameShow(Child(STORE_BILLING_CHILD_STATE), us);
        FrameShow(Child(STORE_BILLING_CHILD_STATE_LABEL), us);
        FrameShow(Child(STORE_BILLING_CHILD_STATE_NAME), us && StoreIsCode(m_state, L"Ot"));
        FrameInvalidateLayout(m_frameId);
    }
    // The second address line is optional and not tested. The state name counts only while it is
    // shown, so text left over from an earlier choice neither helps nor hinders.
    bool Complete () const {
        if (StoreFieldEmpty(m_frameId, STORE_BILLING_CHILD_ADDRESS) || StoreFieldEmpty(m_frameId, STORE_BILLING_CHILD_CITY))
            return false;
        if (Shown(STORE_BILLING_CHILD_STATE_NAME) && StoreFieldEmpty(m_frameId, STORE_BILLING_CHILD_STATE_NAME))
            return false;
        if (StoreFieldEmpty(m_frameId, STORE_BILLING_CHILD_POSTAL))
            return false;
        // The region shows just for the country code Ot, so a country has been picked by then and
        // the region's text decides alone.
        if (Shown(STORE_BILLING_CHILD_REGION))
            return !StoreFieldEmpty(m_frameId, STORE_BILLING_CHILD_REGION);
        // An empty code means no country has been picked, and __ is likewise not accepted as one.
        return m_country[0] && !StoreIsCode(m_country, L"__");
    }
    void Validate () {
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, Complete() ? 1 : 0, 0);
    }

    // The second address line joins the first after a line feed, the two within the
    // record's field.
    void Fill (StorePurchaseRecord * record) const {
        // The size in characters of the record's address field, which bounds both lines together.
        const unsigned chars = ARRSIZE(record->address);
        StoreFieldText(m_frameId, STORE_BILLING_CHILD_ADDRESS, record->address, chars);
        wchar_t second[ARRSIZE(record->address)];
        StoreFieldText(m_frameId, STORE_BILLING_CHILD_ADDRESS2, second, ARRSIZE(second));
        if (second[0]) {
            size_t length = StrLen(record->address);
            // Asks for room for the line feed and the terminator. A first line of 10 characters
            // gets the line feed at index 10, and the second line starts at 11 with the rest of
            // the field as its limit, cut if it is longer. If the first line leaves no room, the
            // second is dropped.
            if (length + 1 < chars) {
                record->address[length++] = L'\n';
                StrCopy(record->address + length, second, (unsigned)(chars - length));
            }
        }
        StoreFieldText(m_frameId, STORE_BILLING_CHILD_CITY, record->city, ARRSIZE(record->city));
        // The country is read from the list into the record first, as the test for the state below
        // uses the record's copy.
        StoreListCode(Child(STORE_BILLING_CHILD_COUNTRY), record->countryCode);
        if (Shown(STORE_BILLING_CHILD_REGION))
            StoreFieldText(m_frameId, STORE_BILLING_CHILD_REGION, record->region, ARRSIZE(record->region));
        // Outside the US the state code is set to Ot, so the record does not carry a state left
        // selected in the hidden list.
        if (StoreIsCode(record->countryCode, L"US"))
            StoreListCode(Child(STORE_BILLING_CHILD_STATE), record->stateCode);
        else
            CopyText(record->stateCode, L"Ot");
        if (Shown(STORE_BILLING_CHILD_STATE_NAME))
            StoreFieldText(m_frameId, STORE_BILLING_CHILD_STATE_NAME, record->stateName, ARRSIZE(record->stateName));
        StoreFieldText(m_frameId, STORE_BILLING_CHILD_POSTAL, record->postalCode, ARRSIZE(record->postalCode));
    }

    // Empty until a choice in the list sets it; Complete refuses an empty code.
    wchar_t m_country[3] = {};
    wchar_t m_state[3] = {};
};

//===========================================================================
// Checkout page
//===========================================================================
class CCheckout : public UiCtlInstance {
public:
    // The page gathers its readiness in m_mask, one bit each for the card form, the billing form,
    // the quantities and a current subtotal. The forms set theirs by notification, the cart's
    // timer and the reply set the others, and the parent hears of changes through SetMask.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_CHECKOUT_MSG_FILL:
                ASSERT(data);
                Fill((StorePurchaseRecord *)data);
                return 0;
            case STORE_CHECKOUT_MSG_CART:
                // The shown subtotal is out of date as soon as the cart changes, so its bit goes
                // at once and the page cannot count as complete until a new reply arrives.
                SetMask(m_mask & ~STORE_CHECKOUT_SUBTOTAL);
                // Starting the timer afresh gathers quick changes: edits at 0, 0.4 and 0.8 seconds
                // lead to one request at about 1.8.
                FrameTimerKill(m_frameId, STORE_CHECKOUT_TIMER_SUBTOTAL);
                FrameTimerSet(m_frameId, STORE_CHECKOUT_TIMER_SUBTOTAL, SUBTOTAL_DELAY_S);
                return 0;
            case STORE_CHECKOUT_MSG_MASK:
                if (result)
                    *(uint32_t *)result = m_mask;
                return 0;
            case STORE_MSG_PURCHASE_RESULT:
                // Ends the lock that Fill put on the cart. It is lifted whether or not the message
                // carries data.
                FrameEnable(Child(STORE_CHECKOUT_CHILD_CART), true);
                if (data) {
                    // Empties the card form and its choice list, so the options of the next
                    // subtotal reply are taken up again. The billing form keeps its contents.
                    FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_RESET, nullptr, nullptr);
                    SetMask(m_mask & ~STORE_CHECKOUT_CARD);
                    // RequestSubtotal sets this bit again once it has looked through the cart.
                    SetMask(m_mask & ~STORE_CHECKOUT_QUANTITIES);
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        const FrameId card = FrameCreate(m_frameId, FORM_STYLES, STORE_CHECKOUT_CHILD_CARD, StoreCardFormProc, nullptr,
            nullptr);
        FrameCreate(m_frameId, CART_LIST_STYLES, STORE_CHECKOUT_CHILD_CART, StoreCartListProc, nullptr, nullptr);
        const FrameId totals = FrameCreate(m_frameId, FORM_STYLES, STORE_CHECKOUT_CHILD_TOTALS, StoreCartTotalsProc,
            nullptr, nullptr);
        const FrameId billing = FrameCreate(m_frameId, FORM_STYLES, STORE_CHECKOUT_CHILD_BILLING, StoreBillingFormProc,
            nullptr, nullptr);
        for (const FrameId child : { card, billing, totals })
            FrameAddClass(child, StoreBorderArtProc, 0);
        const CtlTextCreateParam note = { TextFromId(TEXT_CHECKOUT_NOTE) };
        FrameCreate(m_frameId, 0x300, STORE_CHECKOUT_CHILD_TEXT, CtlTextProc, (void *)&note, nullptr);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        FrameSubscribeMsg(m_frameId, STORE_MSG_PURCHASE_RESULT);
        SetMask(m_mask & ~STORE_CHECKOUT_SUBTOTAL);
        // A delay of 0 sends the first request from OnTimer, after creation has finished, instead
        // of from within it.
        FrameTimerSet(m_frameId, STORE_CHECKOUT_TIMER_SUBTOTAL, 0);
    }
    void OnTimer (void * data) override {
        const FrameMsgTimer & timer = *(const FrameMsgTimer *)data;
        if (timer.code == STORE_CHECKOUT_TIMER_SUBTOTAL)
            RequestSubtotal();
        else if (timer.code == STORE_CHECKOUT_TIMER_IDLE)
            FrameNotifyParent(m_frameId, STORE_NOTIFY_OTHER, 0, 0);
    }
    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent * posted = (const FrameMsgPostedEvent *)data;
        // Other posted events are passed over. An event without payload is treated as 0 bytes
        // long, so OnSubtotal rejects it by size before reading from it.
        if (posted && !posted->key && posted->code == NET_RESULT_QUOTE)
            OnSubtotal(posted->payload, posted->payload ? posted->bytes : 0);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != STORE_NOTIFY_DONE)
            return;
        uint32_t bit = 0;
        if (notify.childCode == STORE_CHECKOUT_CHILD_CARD)
            bit = STORE_CHECKOUT_CARD;
        else if (notify.childCode == STORE_CHECKOUT_CHILD_BILLING)
            bit = STORE_CHECKOUT_BILLING;
        else
            return;
        // value1 is the form's answer, 1 or 0: it sets or clears that form's bit and leaves the
        // others.
        SetMask(notify.value1 ? m_mask | bit : m_mask & ~bit);
        // Happens for repeated answers too, so each edit in a form pushes the idle limit back.
        RestartIdle();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Two equal columns with a gap between them: a width of 820 gives 400 each, the right one
        // starting at x 420.
        const float half = (layout.width - COLUMN_GAP) / 2;
        const FrameId note = Child(STORE_CHECKOUT_CHILD_TEXT);
        const float noteHeight = StoreMeasure(note, layout.width).h;
        FrameSetRect(note, { 0, 0 }, { layout.width, noteHeight });
        const float top = layout.height;
        const FrameId totals = Child(STORE_CHECKOUT_CHILD_TOTALS);
        const float totalsHeight = StoreMeasure(totals, half).h;
        FrameSetRect(totals, { 0, noteHeight + COLUMN_GAP }, { half, totalsHeight });
        // Here y grows upwards, with the note at the bottom and the totals above it. A note of 30
        // and totals of 100 put the cart's lower edge at 170, and in a page 700 high the cart
        // takes the remaining 530. It gets height 0 if nothing remains.
        const float cartBottom = noteHeight + totalsHeight + 2 * COLUMN_GAP;
        FrameSetRect(Child(STORE_CHECKOUT_CHILD_CART), { 0, cartBottom },
            { half, top > cartBottom ? top - cartBottom : 0 });
        const FrameId card = Child(STORE_CHECKOUT_CHILD_CARD);
        // The right column is built from the top down: the card form touches the upper edge and
        // the billing form follows one gap below it. Both heights are measured at the column's
        // width, so a kind with more fields pushes the billing form down.
        const float cardHeight = StoreMeasure(card, half).h;
        FrameSetRect(card, { half + COLUMN_GAP, top - cardHeight }, { half, cardHeight });
        const FrameId billing = Child(STORE_CHECKOUT_CHILD_BILLING);
        const float billingHeight = StoreMeasure(billing, half).h;
        FrameSetRect(billing, { half + COLUMN_GAP, top - cardHeight - COLUMN_GAP - billingHeight },
            { half, billingHeight });
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The one place that changes m_mask after creation, so that the parent is told of each change.
    // An unchanged mask stays silent; otherwise value1 is 1 when the mask equals
    // STORE_CHECKOUT_COMPLETE and 0 when something is lacking.
    void SetMask (uint32_t mask) {
        if (mask == m_mask)
            return;
        m_mask = mask;
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, m_mask == STORE_CHECKOUT_COMPLETE ? 1 : 0, 0);
    }
    // The pending timer is killed before the new one is set, so the limit counts from the latest
    // activity.
    void RestartIdle () {
        FrameTimerKill(m_frameId, STORE_CHECKOUT_TIMER_IDLE);
        FrameTimerSet(m_frameId, STORE_CHECKOUT_TIMER_IDLE, IDLE_LIMIT_S);
    }

    // Sends the cart's lines to be priced. Lines with quantity 0 are left out of the request and
    // withhold the quantities bit: with quantities 2, 0 and 1, two lines are sent and the page
    // stays incomplete.
    void RequestSubtotal () {
        const StoreShopCart * cart = StoreGetCart();
        uint32_t ids[STORE_PURCHASE_LINES], quantities[STORE_PURCHASE_LINES];
        unsigned count = 0;
        bool complete = true;
        const unsigned lines = cart ? cart->GetCount() : 0;
        // Stops at the arrays' size; skipped lines do not use up a place, as count moves only for
        // lines that are stored.
        for (unsigned line = 0; line < lines && count < STORE_PURCHASE_LINES; ++line) {
            const StoreCartEntry & entry = cart->GetEntry(line);
            if (!entry.quantity) {
                complete = false;
                continue;
            }
            ids[count] = StoreGetProductId(entry.row->entryId);
            quantities[count++] = entry.quantity;
        }
        // With no lines at all this bit gets set, but no request goes out then, so no reply
        // follows to set the subtotal bit.
        SetMask(complete ? m_mask | STORE_CHECKOUT_QUANTITIES : m_mask & ~STORE_CHECKOUT_QUANTITIES);
        if (count) {
            StoreGetNetCalls().quote(count, ids, quantities);
            return;
        }
        // With nothing to price, zero totals are shown locally. Only the currency is filled in, in
        // w3, the word OnSubtotal also checks as the currency.
        NetCliStoreWords zero = {};
        zero.w3 = cart ? cart->GetCurrency() : 0;
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_TOTALS), STORE_TOTALS_MSG_SET, &zero, nullptr);
    }

    void ShowError (const void * record, unsigned bytes) {
        // The previous dialog uses the same child code, so it is removed before a new one is made.
        UiDestroyChild(m_frameId, STORE_CHECKOUT_CHILD_ERROR);
        UiErrorShow(m_frameId, STORE_CHECKOUT_CHILD_ERROR, NET_RESULT_QUOTE, record, bytes);
    }

    // A reply the page cannot hold (short, or a currency or option count past the
    // tables) is dropped with the page's error dialog.
    void OnSubtotal (const void * payload, unsigned bytes) {
        NetCliQuote quote;
        // The size is checked before the copy, so a short payload is not read past its end. A
        // longer one is accepted and its tail ignored.
        if (bytes < sizeof(quote)) {
            LogMsg(2, "Store: subtotal reply of %u bytes", bytes);
            // Such a reply has no usable error of its own, so an error code made here is passed to
            // the dialog as the record.
            const uint32_t invalid = NET_ERROR_LIST_FULL;
            ShowError(&invalid, sizeof(invalid));
            return;
        }
        memcpy(&quote, payload, sizeof(quote));
        // Being busy is tested before the other errors because it is not shown to the player: the
        // subtotal bit is cleared and the request repeated after the delay.
        if (quote.words.error == STORE_ERROR_BUSY) {
            SetMask(m_mask & ~STORE_CHECKOUT_SUBTOTAL);
            FrameTimerKill(m_frameId, STORE_CHECKOUT_TIMER_SUBTOTAL);
            FrameTimerSet(m_frameId, STORE_CHECKOUT_TIMER_SUBTOTAL, SUBTOTAL_DELAY_S);
            return;
        }
        if (quote.words.error) {
            ShowError(&quote, sizeof(quote));
            return;
        }
        // The currency must be below the number of currencies, and the option count below
        // NET_SHOP_CARDS; a count equal to the limit is refused as well. The check stands before
        // the reply reaches the totals and the card form.
        if (quote.words.w3 >= NET_SHOP_CURS || quote.count >= NET_SHOP_CARDS) {
            LogMsg(2, "Store: subtotal reply of currency %u with %u card options refused", quote.words.w3,
                quote.count);
            const uint32_t invalid = NET_ERROR_LIST_FULL;
            ShowError(&invalid, sizeof(invalid));
            return;
        }
        // Set before the children get the reply. The card form answers the options message with
        // its own report, which may complete the mask, and the subtotal bit has to be in place for
        // that.
        SetMask(m_mask | STORE_CHECKOUT_SUBTOTAL);
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_TOTALS), STORE_TOTALS_MSG_SET, &quote.words, nullptr);
        // The card form takes the options just once until it is reset; a later reply updates the
        // totals and leaves its list alone.
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_OPTIONS, &quote, nullptr);
    }

    // Builds the purchase in one record: the cart's lines here, then the card and billing forms
    // write their own parts into the same record.
    void Fill (StorePurchaseRecord * record) {
        const StoreShopCart * cart = StoreGetCart();
        const unsigned lines = cart ? cart->GetCount() : 0;
        // Lines are appended from record->count onwards, so the caller must pass a record with a
        // valid count, 0 for a fresh one. Lines beyond STORE_PURCHASE_LINES are left out.
        for (unsigned line = 0; line < lines && record->count < STORE_PURCHASE_LINES; ++line) {
            const StoreCartEntry & entry = cart->GetEntry(line);
            record->productIds[record->count] = StoreGetProductId(entry.row->entryId);
            record->quantities[record->count++] = entry.quantity;
        }
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_FILL, record, nullptr);
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_BILLING), STORE_BILLING_MSG_FILL, record, nullptr);
        // Keeps the cart as it was sent while the purchase is under way; STORE_MSG_PURCHASE_RESULT
        // enables it again.
        FrameEnable(Child(STORE_CHECKOUT_CHILD_CART), false);
        RestartIdle();
    }

    // Bits of what is ready. Change it through SetMask, or the parent is not told.
    uint32_t m_mask = 0;
};

//===========================================================================
// Receipt
//===========================================================================
const uint32_t RECEIPT_BUTTON_STYLES = 0x20300;
const TextId   TEXT_CONTINUE        = 38394;
const TextId   TEXT_DONE            = 38393;
const TextId   TEXT_ORDER           = 34894;

// Created without contents and filled by STORE_RECEIPT_MSG_SET. The two buttons leave it by
// different notifications, which is how the parent tells going on from being done.
class CReceipt : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == STORE_RECEIPT_MSG_SET) {
            ASSERT(data);
            const NetCliStoreWords & reply = *(const NetCliStoreWords *)data;
            // Ample for the order number from w2: a 32-bit value has at most 10 digits, and a
            // terminator follows.
            wchar_t order[21];
            StrPrintf(order, ARRSIZE(order), L"%u", reply.w2);
            CtlTextSetCodedText(Child(STORE_RECEIPT_CHILD_TEXT), TextEncode(TEXT_ORDER, TEXT_PARAM_STR_FIRST, order, 0));
            // The totals control takes the same words the page was given, just as it does on the
            // checkout page.
            FrameSendMsg(Child(STORE_RECEIPT_CHILD_TOTALS), STORE_TOTALS_MSG_SET, data, nullptr);
            // The new text and totals may need other heights, and OnLayout measures both.
            FrameInvalidateLayout(m_frameId);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        const CtlBtnCreateParam more = { TextFromId(TEXT_CONTINUE) };
        FrameCreate(m_frameId, RECEIPT_BUTTON_STYLES, STORE_RECEIPT_CHILD_CONTINUE, UiCtlBtnProc, (void *)&more, nullptr);
        const CtlBtnCreateParam done = { TextFromId(TEXT_DONE) };
        FrameCreate(m_frameId, RECEIPT_BUTTON_STYLES, STORE_RECEIPT_CHILD_DONE, UiCtlBtnProc, (void *)&done, nullptr);
        // Has no text yet, since the order number is known only when the message arrives.
        const CtlTextCreateParam text = { nullptr };
        FrameCreate(m_frameId, 0x300 | CTLTEXT_STYLE_CENTER_H, STORE_RECEIPT_CHILD_TEXT, CtlTextProc, (void *)&text,
            nullptr);
        FrameCreate(m_frameId, 0x300, STORE_RECEIPT_CHILD_TOTALS, StoreCartTotalsProc, nullptr, nullptr);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        // Continuing reports STORE_NOTIFY_OTHER and finishing STORE_NOTIFY_DONE. A click from
        // another child returns before the sound.
        if (notify.childCode == STORE_RECEIPT_CHILD_CONTINUE)
            FrameNotifyParent(m_frameId, STORE_NOTIFY_OTHER, 0, 0);
        else if (notify.childCode == STORE_RECEIPT_CHILD_DONE)
            FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, 0);
        else
            return;
        StorePlayClickSound();
    }
    // The text, the totals and the two buttons in a column centred in the page.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float gap = FrameGetTextHeight(m_frameId);
        const FrameId text = Child(STORE_RECEIPT_CHILD_TEXT);
        const FrameId totals = Child(STORE_RECEIPT_CHILD_TOTALS);
        const FrameId more = Child(STORE_RECEIPT_CHILD_CONTINUE);
        const FrameId done = Child(STORE_RECEIPT_CHILD_DONE);
        const float width = layout.width / 2;
        const FrameSizeF textSize = StoreMeasure(text, width);
        const FrameSizeF totalsSize = StoreMeasure(totals, width);
        const FrameSizeF moreSize = StoreMeasure(more), doneSize = StoreMeasure(done);
        const float buttons = moreSize.h > doneSize.h ? moreSize.h : doneSize.h;
        const float total = textSize.h + totalsSize.h + buttons + 2 * gap;
        // Starts at the column's upper edge and works downwards, as y grows upwards. In a page 600
        // high with text 20, totals 100, buttons 30 and gap 15 the total is 180: y starts at 390,
        // the text lies at 370, the totals at 255 and the buttons at 210, which leaves 210 above
        // and below.
        float y = (layout.height + total) / 2;
        const float x = (layout.width - width) / 2;
        y -= textSize.h;
        FrameSetRect(text, { x, y }, { width, textSize.h });
        y -= gap + totalsSize.h;
        FrameSetRect(totals, { x, y }, { width, totalsSize.h });
        y -= gap + buttons;
        // The buttons are centred as one row, whatever their widths: 100 and 80 with a gap of 15
        // make 195, so in a page 800 wide they start at 302.5 and 417.5.
        const float row = moreSize.w + gap + doneSize.w;
        FrameSetRect(more, { (layout.width - row) / 2, y }, moreSize);
        FrameSetRect(done, { (layout.width - row) / 2 + moreSize.w + gap, y }, doneSize);
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

} // namespace

// Has CtlDefDlgProc as its base procedure, unlike the forms and the receipt below, which use the
// template's default.
uint32_t StoreCheckoutProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCheckout, UiCtlBasePre<CtlDefDlgProc>>(hdr, data, result);
}

// Also the procedure CCheckout creates its card child with, so the form lives in a frame of its
// own and talks to the page by messages.
uint32_t StoreCardFormProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCardForm>(hdr, data, result);
}

uint32_t StoreBillingFormProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBillingForm>(hdr, data, result);
}

uint32_t StoreReceiptProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CReceipt>(hdr, data, result);
}
