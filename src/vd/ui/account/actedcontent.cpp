// The account's content list (see account.h): products and chapters, unlocks with their
// counts and, for time-based play, the remaining time and the time packages.
#include "vd/ui/account/account.h"
#include <cstring>
#include "vd/ui/account/actwizard.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/const/constmission.h"
#include "vd/const/consttime.h"
#include "vd/const/constui.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/ui.h"

namespace {

//===========================================================================
// Product tables
//===========================================================================
constexpr uint64_t Bit (unsigned bit) {
    // The 1ull keeps the shift 64 bits wide, which Bit(33) and above need; valid arguments run
    // from 0 to 63.
    return 1ull << bit;
}
const TextId NONE = TEXT_ID_NONE;
// ProductTableForEach tests the territory and type masks only when they are not zero, so a mask of
// 0 lets every value through.
const uint32_t EVERY = 0;
// Bit n stands for the value n, as BitOf builds it: T356 is 8 + 32 + 64 = 104. The four masks
// share no bit and together cover 0 to 6, so the groups for content bits 7 to 13 never list the
// same bit twice.
const uint32_t T1 = 1u << 1, T4 = 1u << 4, T356 = (1u << 3) | (1u << 5) | (1u << 6), T02 = (1u << 0) | (1u << 2);

// Minor list: one record per content bit.
const PRODUCT_RECORD s_table0[] = {
    { EVERY, 0, 0, Bit(6), 0, 0, 112, NONE, 0 },   { EVERY, 0, 0, Bit(0), 0, 0, 119, NONE, 0 },
    { EVERY, 0, 0, Bit(1), 0, 0, 114, NONE, 0 },   { EVERY, 0, 0, Bit(2), 0, 0, 96, NONE, 0 },
    { EVERY, 0, 0, Bit(3), 0, 0, 94, NONE, 0 },    { EVERY, 0, 0, Bit(4), 0, 0, 97, NONE, 0 },
    { EVERY, 0, 0, Bit(5), 0, 0, 98, NONE, 0 },
    { T1, 0, 0, Bit(7), 0, 0, 118, NONE, 0 },      { T1, 0, 0, Bit(8), 0, 0, 117, NONE, 0 },
    { T1, 0, 0, Bit(9), 0, 0, 93, NONE, 0 },       { T1, 0, 0, Bit(10), 0, 0, 95, NONE, 0 },
    { T1, 0, 0, Bit(11), 0, 0, 113, NONE, 0 },     { T1, 0, 0, Bit(12), 0, 0, 116, NONE, 0 },
    { T1, 0, 0, Bit(13), 0, 0, 99, NONE, 0 },
    { T4, 0, 0, Bit(7), 0, 0, 8812, NONE, 0 },     { T4, 0, 0, Bit(8), 0, 0, 9607, NONE, 0 },
    { T4, 0, 0, Bit(9), 0, 0, 9526, NONE, 0 },     { T4, 0, 0, Bit(10), 0, 0, 9014, NONE, 0 },
    { T4, 0, 0, Bit(11), 0, 0, 8445, NONE, 0 },    { T4, 0, 0, Bit(12), 0, 0, 8866, NONE, 0 },
    { T4, 0, 0, Bit(13), 0, 0, 9371, NONE, 0 },
    { T356, 0, 0, Bit(7), 0, 0, 8813, NONE, 0 },   { T356, 0, 0, Bit(8), 0, 0, 9608, NONE, 0 },
    { T356, 0, 0, Bit(9), 0, 0, 8446, NONE, 0 },   { T356, 0, 0, Bit(10), 0, 0, 9015, NONE, 0 },
    { T356, 0, 0, Bit(11), 0, 0, 8867, NONE, 0 },  { T356, 0, 0, Bit(12), 0, 0, 9372, NONE, 0 },
    { T356, 0, 0, Bit(13), 0, 0, 9527, NONE, 0 },
    { T02, 0, 0, Bit(7), 0, 0, 31829, NONE, 0 },   { T02, 0, 0, Bit(8), 0, 0, 31830, NONE, 0 },
    { T02, 0, 0, Bit(9), 0, 0, 31831, NONE, 0 },   { T02, 0, 0, Bit(10), 0, 0, 31832, NONE, 0 },
    { T02, 0, 0, Bit(11), 0, 0, 31833, NONE, 0 },  { T02, 0, 0, Bit(12), 0, 0, 31834, NONE, 0 },
    { T02, 0, 0, Bit(13), 0, 0, 31835, NONE, 0 },
    { EVERY, 0, 0, Bit(21), 0, 0, 21704, NONE, 0 }, { EVERY, 0, 0, Bit(21), 0, 0, 21802, NONE, 0 },
    { EVERY, 0, 0, Bit(26), 0, 0, 28151, NONE, 0 }, { EVERY, 0, 0, Bit(25), 0, 0, 33272, NONE, 0 },
    { EVERY, 0, 0, Bit(14), 0, 0, 51666, NONE, 0 }, { EVERY, 0, 0, Bit(24), 0, 0, 54106, NONE, 0 },
    { EVERY, 0, 0, Bit(16), 0, 0, 71965, NONE, 0 }, { EVERY, 0, 0, Bit(16), 0, 0, 71966, NONE, 0 },
    { EVERY, 0, 0, Bit(16), 0, 0, 71967, NONE, 0 }, { EVERY, 0, 0, Bit(33), 0, 0, 72576, NONE, 0 },
};
static_assert(ARRSIZE(s_table0) == 45, "table 0 holds 45 records");

// Major list: the chapters.
const PRODUCT_RECORD s_table1[] = {
    { EVERY, 0, Bit(0), 0, 0, 1, 91, NONE, 0 },
    { EVERY, 0, Bit(1), 0, 0, 2, 92, NONE, 0 },
    { EVERY, 0, Bit(2), 0, 0, 3, 51763, NONE, 0 },
    { EVERY, 0, 0, Bit(17), 0, 4, 57877, NONE, 0 },
    { EVERY, 0, Bit(62), 0, 0, 0, 86, NONE, 0 },
};
static_assert(ARRSIZE(s_table1) == 5, "table 1 holds 5 records");

// Another screen's: its records come with the game data. Until then they ask for a
// content bit no account has yet.
const PRODUCT_RECORD s_table2[] = {
    { EVERY, 0, 0, Bit(63), 0, 0, NONE, NONE, 0 },
    { EVERY, 0, 0, Bit(63), 0, 0, NONE, NONE, 0 },
    { EVERY, 0, 0, Bit(63), 0, 0, NONE, NONE, 0 },
};

// Minor list: content with a used form.
const PRODUCT_RECORD s_table3[] = {
    { EVERY, 0, 0, Bit(28), Bit(60), 1, 43667, 43668, 0 },
    { EVERY, 0, 0, Bit(27), Bit(59), 1, 110, 111, 0 },
    { EVERY, 0, 0, Bit(31), Bit(63), 1, 81097, 81098, 0 },
    { EVERY, 0, 0, Bit(23), Bit(58), 2, 43667, 43668, 0 },
    { EVERY, 0, 0, Bit(30), Bit(62), 1, 81097, 81098, 0 },
    { EVERY, 0, 0, Bit(22), Bit(57), 3, 43667, 43668, 0 },
    { EVERY, 0, 0, Bit(29), Bit(61), 1, 81097, 81098, 0 },
    { EVERY, 0, 0, Bit(34), Bit(56), 4, 79469, 79470, 0 },
    { EVERY, 0, 0, Bit(35), Bit(36), 0, 82400, 82401, 0 },
    { EVERY, 0, 0, Bit(37), Bit(38), 0, 82402, 82403, 0 },
};
static_assert(ARRSIZE(s_table3) == 10, "table 3 holds 10 records");

// One product table with its length, since the tables differ in size. The records are static
// arrays, so nothing here is owned or freed.
struct ProductTable {
    const PRODUCT_RECORD * records;
    unsigned               count;
};
// The position is the table number callers pass to ProductTableForEach: OnCreate walks 1 for the
// major list, then 0 and 3 for the minor one. Reordering the rows would fill the lists from the
// wrong tables.
const ProductTable s_tables[] = {
    { s_table0, ARRSIZE(s_table0) },
    { s_table1, ARRSIZE(s_table1) },
    { s_table2, ARRSIZE(s_table2) },
    { s_table3, ARRSIZE(s_table3) },
};
static_assert(ARRSIZE(s_tables) == PRODUCT_TABLES, "s_tables out of step with PRODUCT_TABLES");

// A mask of 0 asks for nothing and passes. Otherwise one common bit is enough: mask 6 with value 2
// passes, with value 1 it does not.
bool Shares (uint64_t mask, uint64_t value) {
    return mask == 0 || (mask & value) != 0;
}

// Shifting a 32-bit one by 32 or more is undefined, so larger values give 0. That fails every
// non-zero mask, so an unknown territory of (unsigned)-1 matches only records without a territory
// mask.
uint32_t BitOf (unsigned value) {
    return value < 32 ? 1u << value : 0;
}

//===========================================================================
// Unlocks: ids without a text are not listed; some show their count.
//===========================================================================
struct UnlockTable {
    // Ids start at 1 and rows at 0: the row of an id is id - 1, here and in AccountUnlockTableGet.
    ACCOUNT_UNLOCK_RECORD rows[ACCOUNT_UNLOCKS];
    // Builds each row from its id alone. Id 1 becomes { 1, 90001, true }, id 3 becomes { 3, 90003,
    // false }, and id 42 gets the text 0 because it falls in the hidden range.
    UnlockTable () {
        static const uint32_t s_hidden[] = { 35, 36, 96, 97, 100, 133 };
        static const uint32_t s_counted[] = { 1, 2, 89, 90, 91, 92, 118, 119, 134 };
        const TextId TEXT_FIRST = 90000;
        for (uint32_t id = 1; id <= ACCOUNT_UNLOCKS; ++id) {
            // Both ends belong to the hidden range; s_hidden adds the single ids outside it.
            bool hidden = id >= 42 && id <= 86;
            for (uint32_t h : s_hidden)
                hidden = hidden || h == id;
            bool counted = false;
            for (uint32_t c : s_counted)
                counted = counted || c == id;
            // A text id of 0 is the mark for "not listed", which CContent::OnCreate tests before
            // it adds a row.
            rows[id - 1] = { id, hidden ? 0 : TEXT_FIRST + id, counted };
        }
    }
};

//===========================================================================
// The list
//===========================================================================
const uint32_t CHILD_TEXT_MAJOR = 0, CHILD_TEXT_MINOR = 2;
const uint32_t LIST_STYLES = 0x20000;
const uint32_t LIST_BORDER = 4;
const unsigned LABEL_TEXT_STYLE = 8;
const TextId   TEXT_MAJOR = 126, TEXT_MINOR = 127, TEXT_COUNTED = 120, TEXT_AVAILABLE = 125, TEXT_NO_MINOR = 124;
const TextId   TEXT_STORE = 53716, TEXT_BILLING = 59769;
const TextId   TEXT_TIME_LEFT = 87, TEXT_PACKAGES = 88, TEXT_PACKAGE = 89;
// The bit number of time-based play in the account's access bits. The last record of table 1 asks
// for this same bit, so the two must change together.
const unsigned ACCESS_PLAY_TIME = 62;
const uint64_t ACCESS_BIT_PLAY_TIME = 1ull << ACCESS_PLAY_TIME;
const unsigned URL_BILLING = 31;
// The most package rows shown from one content list; OnNetEvent logs a larger count and cuts it to
// this.
const unsigned PLAY_TIME_PACKAGES = 8;
const float    ITEM_MARGIN = 3;

// The class of each list entry: a text control by its base class, with only the insets answered
// differently, 3 on each side. All other messages go on through FrameDefProc.
uint32_t ActTextPaddedClassProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { ITEM_MARGIN, ITEM_MARGIN, ITEM_MARGIN, ITEM_MARGIN };
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// These account types get the billing link instead of the store link and their own fallback text.
// ActEditStartState sends the same two types straight to the content list.
bool IsBillingType (unsigned type) {
    return type == 10 || type == 12;
}

// The entries live on the page inside the scroll view, not in the view itself. Gives 0 when the
// view does not exist, which both callers check.
FrameId ListPage (FrameId frame, uint32_t code) {
    const FrameId view = FrameGetChild(frame, code);
    return view ? CtlViewGetPage(view) : 0;
}

// Adds one text entry at the end of a list. Without a page the entry is dropped silently, so
// CreateList has to run first.
void Append (FrameId frame, uint32_t code, const CodedString text[]) {
    const FrameId page = ListPage(frame, code);
    if (!page)
        return;
    // Both start at 0, so a list without a last item leaves last at 0 and the first entry gets the
    // id 0.
    uint32_t id = 0;
    FrameId last = 0;
    CtlFrameListGetRelativeItem(page, CTL_FLIST_REL_LAST, 0, &last, &id);
    CtlTextCreateParam param = { text };
    // The new id is one above the last item's: after id 4 comes 5. That keeps ids rising in the
    // order of the calls.
    CtlFrameListAddItem(page, 0, last ? id + 1 : 0, ActTextPaddedClassProc, &param);
}

bool IsEmpty (FrameId frame, uint32_t code) {
    const FrameId page = ListPage(frame, code);
    // Starts as "empty" so that a list without a page counts as empty.
    uint32_t empty = 1;
    if (page)
        FrameSendMsg(page, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty != 0;
}

// What ProductTableForEach carries through its void pointer to ActEdContentAddItem: where to add
// the row, and the content bits that decide between the two texts.
struct AddContext {
    FrameId  frame;
    uint32_t list;
    uint64_t content;
};

// Answers true when the record's first text was used (the product is there, unused).
bool ActEdContentAddItem (const PRODUCT_RECORD & record, void * data) {
    // The play-time product gets no row here, because its remaining time is only known once
    // OnNetEvent has the server's answer. Returning false also keeps it from counting as an owned
    // chapter in OnCreate.
    if (record.accessMask == ACCESS_BIT_PLAY_TIME)
        return false;
    const AddContext & context = *(const AddContext *)data;
    // With bits 28 and 60 both set, the first record of table 3 shows 43668; with bit 28 alone it
    // shows 43667. A record without a second text always keeps its first one and counts as unused.
    const bool used = (context.content & record.usedMask) != 0 && record.secondText != TEXT_ID_NONE;
    const TextId text = used ? record.secondText : record.firstText;
    Append(context.frame, context.list, TextEncode(text, TEXT_PARAM_CODED_FIRST,
        TextFromId(ConstChapterGetNameText(record.chapter)), 0));
    // ProductTableForEach joins these answers with "or", so its result says whether at least one
    // listed record was unused.
    return !used;
}

// The panel is filled in two steps. OnCreate adds all that the account data already holds; for
// time-based play it also asks the server, and OnNetEvent adds the time rows when the answer
// comes.
class CContent : public UiCtlInstance {
public:
    // Makes a label and, below it, a bordered scroll view whose page is a frame list. That page is
    // what ListPage finds later.
    void CreateList (uint32_t labelCode, const wchar_t labelName[], TextId label, uint32_t listCode,
        const wchar_t listName[]) {
        const FrameId text = ActLabelCreate(m_frameId, labelCode, labelName, TextFromId(label));
        FrameSetTextStyle(text, LABEL_TEXT_STYLE);
        const FrameId view = FrameCreate(m_frameId, LIST_STYLES, listCode, UiCtlViewProc, nullptr, listName);
        FrameAddClass(view, UiCtlBorderProc, LIST_BORDER);
        CtlViewSetPageParams(view, { 0, CtlFrameListProc, nullptr });
    }

    // The line for an otherwise empty major list. OnCreate adds it for accounts without play time,
    // OnNetEvent for those with it, so at most one of them does so for an account.
    void AppendFallback (unsigned type) {
        Append(m_frameId, ACTEDCONTENT_CHILD_MAJOR, TextFromId(ActEdContentFallbackText(type,
            NetCliGetAccountUnlockCount(68) != 0, NetCliGetAccountUnlockCount(70) != 0)));
    }

    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        // Both lists must exist before the first Append, and the emptiness checks must come after
        // the last product and unlock row.
        CreateList(CHILD_TEXT_MAJOR, L"TextMajor", TEXT_MAJOR, ACTEDCONTENT_CHILD_MAJOR, L"ListMajor");
        CreateList(CHILD_TEXT_MINOR, L"TextMinor", TEXT_MINOR, ACTEDCONTENT_CHILD_MINOR, L"ListMinor");
        const unsigned territory = NetCliGetAccountTerritory();
        const uint64_t access = NetCliGetAccountAccess(0), content = NetCliGetAccountContent(0);
        const unsigned type = NetCliGetAccountType();
        AddContext major = { frame, ACTEDCONTENT_CHILD_MAJOR, content };
        AddContext minor = { frame, ACTEDCONTENT_CHILD_MINOR, content };
        // True when an unused record of table 1 was listed; the play-time record answers false and
        // does not count.
        const bool owned = ProductTableForEach(1, territory, access, content, type, ActEdContentAddItem, &major);
        ProductTableForEach(0, territory, access, content, type, ActEdContentAddItem, &minor);
        // True when table 3 holds a product that the account has but has not used yet.
        const bool available = ProductTableForEach(3, territory, access, content, type, ActEdContentAddItem, &minor);
        for (uint32_t id = 1; id <= ACCOUNT_UNLOCKS; ++id) {
            const ACCOUNT_UNLOCK_RECORD * unlock = AccountUnlockTableGet(id);
            const unsigned count = NetCliGetAccountUnlockCount(id);
            // Skips hidden unlocks, whose text id is 0, and those the account has none of.
            if (!unlock || !unlock->textId || !count)
                continue;
            // For a counted unlock the number and the name go into one text: id 1 with a count of
            // 3 gives text 120 with 3 and text 90001. Others show the name alone.
            Append(frame, ACTEDCONTENT_CHILD_MINOR, unlock->showCount
                ? TextEncode(TEXT_COUNTED, TEXT_PARAM_NUM_FIRST, count, TEXT_PARAM_CODED_FIRST,
                    TextFromId(unlock->textId), 0)
                : TextFromId(unlock->textId));
        }
        // Must stay before the emptiness check: this line is itself an entry, so the fallback text
        // is not added beside it.
        if (available && !owned)
            Append(frame, ACTEDCONTENT_CHILD_MAJOR, TextFromId(TEXT_AVAILABLE));
        // With play time the list may be empty only because the answer is still on its way, so the
        // fallback is left to OnNetEvent.
        if (IsEmpty(frame, ACTEDCONTENT_CHILD_MAJOR) && !(access & ACCESS_BIT_PLAY_TIME))
            AppendFallback(type);
        if (IsEmpty(frame, ACTEDCONTENT_CHILD_MINOR))
            Append(frame, ACTEDCONTENT_CHILD_MINOR, TextFromId(TEXT_NO_MINOR));
        const bool billing = IsBillingType(type);
        const wchar_t * link = TextFromId(billing ? TEXT_BILLING : TEXT_STORE);
        // The child code chosen here decides in OnChildNotify what a click on the link does.
        FrameCreate(frame, 0, billing ? ACTEDCONTENT_CHILD_BILLING : ACTEDCONTENT_CHILD_STORE, CtlTextMlProc, &link,
            billing ? L"ChinaBilling" : L"TextStore");
        FrameSetName(frame, L"ActEdContent");
        if (access & ACCESS_BIT_PLAY_TIME) {
            // Subscribing comes before the request, so the answer cannot arrive while nobody
            // listens.
            FrameSubscribeMsg(frame, FRAME_MSG_POSTED_EVENT);
            NetCliRequestContentList();
        }
        FrameAddClass(frame, ActPanelArtProc, 1);
    }

    // Only clicks in the link text matter. The store link is passed to the parent, which asks its
    // own parent for more content; the billing link opens its page directly.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTL_TEXTML_NOTIFY_CLICKED)
            return;
        if (notify.childCode == ACTEDCONTENT_CHILD_STORE)
            FrameNotifyParent(m_frameId, ACTEDCONTENT_NOTIFY_STORE, 0, 0);
        else if (notify.childCode == ACTEDCONTENT_CHILD_BILLING)
            UiOpenUrl(URL_BILLING);
    }

    // Handles one content-list answer. Other posted events are ignored and leave the subscription
    // in place.
    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        if (posted.key != 0 || posted.code != NET_RESULT_CONTENT_LIST)
            return;
        // Ends the subscription before the answer is checked, so a malformed or failed one also
        // ends the wait and no second answer can add the rows twice.
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        NetCliContentList list;
        // The size must match exactly, as the whole structure is copied from the payload.
        if (!posted.payload || posted.bytes != sizeof(list)) {
            LogMsg(2, "Play time of %u bytes: dropped", posted.bytes);
            return;
        }
        memcpy(&list, posted.payload, sizeof(list));
        if (list.error)
            return;
        const FrameId frame = m_frameId;
        const uint32_t UINT_MAX_SECONDS = 0xFFFFFFFF;
        // The value is in minutes and the formatter gets seconds: 90 becomes 5400. From 71582788
        // minutes up the product is replaced by the largest 32-bit value, so it cannot wrap round.
        // A value of 0 adds no row.
        if (list.value)
            Append(frame, ACTEDCONTENT_CHILD_MAJOR, TextEncode(TEXT_TIME_LEFT, TEXT_PARAM_CODED_FIRST,
                ConstTimeFormatHoursMinutes(list.value < UINT_MAX_SECONDS / 60 ? list.value * 60 : UINT_MAX_SECONDS),
                0));
        if (list.count > PLAY_TIME_PACKAGES)
            LogMsg(2, "Play time with %u packages: the first %u shown", list.count, PLAY_TIME_PACKAGES);
        // The count comes from the server, so it is limited before it drives the loop over the
        // pairs.
        const unsigned count = list.count < PLAY_TIME_PACKAGES ? list.count : PLAY_TIME_PACKAGES;
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t hours = list.pairs[i][0], quantity = list.pairs[i][1];
            // Text 89 serves a quantity of exactly 1, text 88 all others. Hours become seconds
            // with the same ceiling: 24 gives 86400, and from 1193046 up the largest value is
            // used.
            Append(frame, ACTEDCONTENT_CHILD_MAJOR, TextEncode(quantity == 1 ? TEXT_PACKAGE : TEXT_PACKAGES,
                TEXT_PARAM_NUM_FIRST, quantity, TEXT_PARAM_CODED_FIRST,
                ConstTimeFormatSimpleElapsed(hours < UINT_MAX_SECONDS / 3600 ? hours * 3600 : UINT_MAX_SECONDS), 0));
        }
        // This is the check that OnCreate skipped for play time: no time, no packages and no other
        // row.
        if (IsEmpty(frame, ACTEDCONTENT_CHILD_MAJOR))
            AppendFallback(NetCliGetAccountType());
    }
};

} // namespace

bool ProductTableForEach (unsigned table, unsigned territory, uint64_t access, uint64_t content, unsigned accountType,
    ProductFunc func, void * data) {
    ASSERT(func);
    // An unknown table number has no records and answers false, like a table without a match.
    if (table >= ARRSIZE(s_tables))
        return false;
    bool any = false;
    for (unsigned i = 0; i < s_tables[table].count; ++i) {
        const PRODUCT_RECORD & record = s_tables[table].records[i];
        // Territory 4 becomes bit value 16, so it passes a mask of 0 or one that has bit 4 set.
        if (record.territoryMask && !(record.territoryMask & BitOf(territory)))
            continue;
        if (record.typeMask && !(record.typeMask & BitOf(accountType)))
            continue;
        if (!Shares(record.accessMask, access) || !Shares(record.contentMask, content))
            continue;
        // There is no early stop after a true answer: the callback adds the rows, so it has to see
        // every matching record.
        if (func(record, data))
            any = true;
    }
    return any;
}

const ACCOUNT_UNLOCK_RECORD * AccountUnlockTableGet (uint32_t unlockId) {
    // Built once, on the first call, and constant from then on, so the returned pointers stay
    // valid until the program ends.
    static const UnlockTable s_unlocks;
    if (unlockId == 0 || unlockId > ACCOUNT_UNLOCKS)
        return nullptr;
    return &s_unlocks.rows[unlockId - 1];
}

// The first match wins: type 10 gives 59770 whatever its unlocks, unlock 68 goes before unlock 70,
// and 123 remains when nothing applies.
TextId ActEdContentFallbackText (unsigned accountType, bool unlock68, bool unlock70) {
    if (IsBillingType(accountType))
        return 59770;
    if (unlock68)
        return 82857;
    if (unlock70)
        return 91381;
    return 123;
}

uint32_t ActEdContentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CContent>(hdr, data, result);
}
