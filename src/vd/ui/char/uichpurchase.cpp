// The purchase offer panel (see uichpurchase.h).
#include "vd/ui/char/uichpurchase.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/conststore.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// An account qualifies for a row when each of its conditions holds (a zero condition
// always does) and it owns none of the row's pairs.
struct OfferRow {
    uint32_t offerIndex;
    // The Any masks ask for at least one of their bits. The Lacking masks fail the row only when
    // every one of their bits is held, so 0x3F80 still passes an account that has six of its seven
    // bits.
    uint64_t accessAny, contentAny, accessLacking, contentLacking;
    // An unlock id whose count must not be zero. It is asked in addition to the masks, not in
    // place of them.
    unsigned unlockNeeded;
    // Pairs of an unlock id and the count at which it is owned. Slots a row leaves out are
    // zero-filled, and id 0 marks them as unused.
    struct { unsigned id, count; } owned[4];
};
// Pairs with a higher id are passed over, so they never count as owned. The highest id in the
// table is 93, so a new row above 134 needs this raised too.
const unsigned OWNED_ID_MAX = 134;

// Makes three rows that differ in the access bit alone, so holding any one of 0x1, 0x2 and 0x4 is
// enough. The owned pairs come through __VA_ARGS__ because their commas would otherwise split them
// into separate macro arguments.
#define OFFER_BY_CAMPAIGN(index, contentLacking, ...) \
    { index, 0x1, 0, 0, contentLacking, 0, { __VA_ARGS__ } }, \
    { index, 0x2, 0, 0, contentLacking, 0, { __VA_ARGS__ } }, \
    { index, 0x4, 0, 0, contentLacking, 0, { __VA_ARGS__ } }

// Tried in this order.
const OfferRow s_offers[] = {
    { 31, 0, 0, 0x1, 0x3F80, 0, {} },
    { 14, 0, 0, 0x4, 0, 0, {} },
    { 7, 0, 0, 0x2, 0, 0, {} },
    OFFER_BY_CAMPAIGN(17, 0x20000),
    OFFER_BY_CAMPAIGN(87, 0, { 91, 2 }),
    OFFER_BY_CAMPAIGN(61, 0, { 90, 2 }),
    OFFER_BY_CAMPAIGN(58, 0, { 91, 2 }),
    OFFER_BY_CAMPAIGN(62, 0, { 93, 1 }),
    OFFER_BY_CAMPAIGN(19, 0, { 1, 5 }),
    OFFER_BY_CAMPAIGN(56, 0x200000000),
    OFFER_BY_CAMPAIGN(49, 0, { 28, 1 }, { 15, 1 }, { 17, 1 }, { 18, 1 }),
    { 50, 0x1, 0, 0, 0, 0, { { 29, 1 }, { 15, 1 } } },
    { 50, 0, 0, 0, 0, 27, { { 29, 1 }, { 15, 1 } } },
    { 51, 0x2, 0, 0, 0, 0, { { 30, 1 }, { 17, 1 } } },
    { 51, 0, 0, 0, 0, 27, { { 30, 1 }, { 17, 1 } } },
    { 52, 0x4, 0, 0, 0, 0, { { 31, 1 }, { 18, 1 } } },
    { 52, 0, 0, 0, 0, 27, { { 31, 1 }, { 18, 1 } } },
    { 53, 0, 0x20000, 0, 0, 0, { { 32, 1 } } },
    { 53, 0, 0, 0, 0, 27, { { 32, 1 } } },
};
#undef OFFER_BY_CAMPAIGN
// 3 single rows, 8 macro uses of 3 rows each and 8 rows for offers 50 to 53 make 35. Adding or
// removing a row means changing this number.
static_assert(ARRSIZE(s_offers) == 35, "s_offers holds the 35 offers");

// Texts by offer (child 2: 0 for none), the first row that holds the offer; the last
// row answers every other offer.
struct OfferTexts {
    // An inclusive range of offer indexes, so { 49, 53 } answers five offers with one row.
    uint32_t first, last;
    uint32_t text1, text2;
};
// For these two offers text1 is a pattern that takes the store entry's name as its parameter;
// SetTexts fills it in.
const uint32_t OFFER_STORE_NAME_A = 7, OFFER_STORE_NAME_B = 14;
const OfferTexts s_offerTexts[] = {
    { 7, 7, 81805, 0 }, { 14, 14, 81805, 0 }, { 17, 17, 82399, 0 }, { 19, 19, 82394, 82397 },
    { 31, 31, 82398, 0 }, { 49, 53, 82393, 82396 }, { 56, 56, 82392, 82395 }, { 58, 58, 87710, 82396 },
    { 61, 61, 87712, 82396 }, { 62, 62, 87711, 82396 }, { 64, 66, 88927, 88925 }, { 68, 69, 89043, 0 },
    { 71, 72, 90032, 0 }, { 87, 87, 82397, 94065 }, { 90, 91, 96311, 0 }, { 93, 94, 97696, 0 },
    { 0, 0xFFFFFFFF, 33141, 0 },
};

// Art by offer: 256 x 256, a margin cut from the left and right; the last row answers
// every other offer.
struct OfferArt {
    uint32_t first, last;
    uint32_t art;
    // Cut from both sides: a margin of 48 draws x from 48 to 208, which is 160 wide.
    uint32_t margin;
};
const uint32_t ART_SIZE = 256;
const OfferArt s_offerArt[] = {
    { 7, 7, 344374, 48 }, { 14, 14, 344376, 48 }, { 17, 17, 344378, 48 }, { 19, 19, 344382, 48 },
    { 31, 31, 344372, 48 }, { 49, 53, 344380, 48 }, { 56, 56, 344370, 48 }, { 58, 58, 350614, 48 },
    { 61, 61, 350610, 48 }, { 62, 62, 350612, 48 }, { 64, 66, 353692, 48 }, { 68, 69, 354845, 6 },
    { 71, 72, 357496, 6 }, { 87, 87, 369091, 6 }, { 90, 91, 371690, 6 }, { 0, 0xFFFFFFFF, 344384, 20 },
};

// The offer value's flags, tested in this order: the first set decides.
const uint32_t FLAG_WIDE = 0x4;
// Tested on the low 32 bits of the content mask, which is why ContentLow is enough for the flag
// rows.
const uint32_t CONTENT_BIT_CLEAR = 0x20000;
const uint32_t TEXT_UNCHANGED = 0xFFFFFFFF;
struct FlagRow {
    uint32_t flag;
    // Lets one flag stand twice at different ranks. For the value 0x180 the first 0x100 row
    // decides while the content bit is clear; once the bit is set that row is skipped and 0x80
    // decides, ahead of the second 0x100 row.
    bool     contentClear;      // only while content bit CONTENT_BIT_CLEAR is clear
    uint32_t text1, text2;
    uint32_t art;               // 0: the art of the offer
    // When art is 0 this offer also supplies the picture, so the value 0x800 draws the art of
    // offer 87, which is 369091.
    uint32_t offerIndex;        // the offer it turns into, 0 none
};
// The order is the priority, not the numeric size of the flag: a value of 0x28 is decided by 0x20,
// because that row stands before 0x8. The branches in Layout follow the same order and must be
// kept in step.
const FlagRow s_flags[] = {
    { 0x4,     false, 78771, 78769, 347724, 0 },
    { 0x20,    false, 90032, 1, 357496, 0 },
    { 0x8,     false, 88095, 1, 350610, 0 },
    { 0x40,    false, 92292, 1, 361131, 0 },
    { 0x40000, false, 97696, 1, 373559, 0 },
    { 0x100,   true,  92305, 1, 353692, 0 },
    { 0x80,    false, 92301, 1, 368342, 0 },
    { 0x80000, false, 97847, 1, 375814, 0 },
    { 0x100,   false, 92305, 1, 353692, 0 },
    { 0x200,   false, 93070, 1, 365006, 0 },
    { 0x800,   false, 94065, 88094, 0, 87 },
    { 0x1000,  false, 1, 88094, 0, 68 },
    { 0x2000,  false, 88093, 88094, 0, 61 },
    { 0x4000,  false, 94707, 94706, 369579, 0 },
    { 0x8000,  false, 94707, 94706, 369577, 0 },
    { 0x10000, false, 94707, 94706, 369573, 0 },
    { 0x20000, false, 96311, 1, 371690, 0 },
};

// Art of the flag rows: 256 x 256, drawn from 6 to 250; flag 0x4's a region of 512 x 512.
const uint32_t FLAG_ART_MARGIN = 6;
// The region is 512 - 249 = 263 wide and 392 high, the same as WIDE_WIDTH and WIDE_HEIGHT, so the
// art is measured at its own size. Change both sets together.
const uint32_t WIDE_ART_SIZE = 512, WIDE_X0 = 249, WIDE_X1 = 512, WIDE_Y1 = 392;
const float    WIDE_WIDTH = 263, WIDE_HEIGHT = 392;
// 256 less FLAG_ART_MARGIN on both sides: 256 - 2 * 6 = 244.
const float    FLAG_WIDTH = 244;
const uint32_t FLAGS_NARROW = 0x20 | 0x8 | 0x40 | 0x40000 | 0x100 | 0x80 | 0x80000 | 0x200 | 0x20000;

// The panel's placement.
const uint32_t STYLE_BUTTON   = 0x220100;
const uint32_t STYLE_TEXT     = 0x4300;
const TextId   TEXT_BUTTON    = 60;
const uint32_t TEXT_COLOR     = 0xFFFFFFFF;
const uint32_t TEXT_DRAW      = 8;
const unsigned TEXT_STYLE_LEAD = 9, TEXT_STYLE_REST = 7;
// The offer whose two texts trade styles: text 2 gets the lead style and text 1 the other.
const uint32_t OFFER_SWAPPED_STYLES = 87;
const float    EDGE_INSET     = 15;
const float    WIDE_LEFT = 20, WIDE_RIGHT = 15, WIDE_BOTTOM = 110;
const uint32_t PLACE_TOP      = 274;    // centred at the top, its height off the top
const uint32_t PLACE_BOTTOM   = 259;    // centred at the bottom, its height off the bottom
const unsigned ART_LAYER      = 1;
const uint32_t ART_OP         = 7;
const uint32_t ART_FLAGS      = 18;
const unsigned URL_NOTIFY     = 6;

// A row is refused at the first condition that fails, and count is asked after the mask tests, so
// rows refused by their masks cost no lookups.
bool Qualifies (const OfferRow & row, uint64_t access, uint64_t content, unsigned (* count) (unsigned id)) {
    if (row.accessAny && !(access & row.accessAny))
        return false;
    if (row.contentAny && !(content & row.contentAny))
        return false;
    // Compared with the whole mask, not with zero: holding part of the bits still leaves the
    // account lacking.
    if (row.accessLacking && (access & row.accessLacking) == row.accessLacking)
        return false;
    if (row.contentLacking && (content & row.contentLacking) == row.contentLacking)
        return false;
    if (row.unlockNeeded && !count(row.unlockNeeded))
        return false;
    // One pair that reaches its count refuses the row. With { 91, 2 } a count of 1 still gets the
    // offer and a count of 2 does not.
    for (const auto & pair : row.owned)
        if (pair.id && pair.id <= OWNED_ID_MAX && count(pair.id) >= pair.count)
            return false;
    return true;
}

// Works on any table whose rows have first and last. The first match wins, so the row spanning 0
// to 0xFFFFFFFF has to stay at the end or it would hide the rows after it. Offer 100 matches no
// narrower row and gets that one.
template <class Row, unsigned N>
const Row & FindByOffer (const Row (& rows)[N], uint32_t offerIndex) {
    for (const Row & row : rows)
        if (offerIndex >= row.first && offerIndex <= row.last)
            return row;
    return rows[N - 1];
}

const FlagRow * DecidingFlag (uint32_t offerValue, uint32_t content) {
    // The no-value mark has all bits set, so without this test it would match the very first flag
    // row.
    if (offerValue == UI_CHAR_PURCHASE_NO_VALUE)
        return nullptr;
    for (const FlagRow & row : s_flags)
        if ((offerValue & row.flag) && !(row.contentClear && (content & CONTENT_BIT_CLEAR)))
            return &row;
    return nullptr;
}

// The margin used for measuring. The region drawn takes its margin from s_offerArt instead, so a
// change to an offer's art margin has to be made in both places.
float OfferMargin (uint32_t offerIndex) {
    switch (offerIndex) {
        case 68: case 69: case 71: case 72: case 87: case 90: case 91: return 6;
        case UI_CHAR_PURCHASE_NO_OFFER: return 20;
        default: return 48;
    }
}

// The measure tests the flags themselves, whichever decided the texts.
void Measure (uint32_t offerIndex, uint32_t offerValue, float * width, float * height) {
    // Callers keep UI_CHAR_PURCHASE_NO_VALUE away from here, since its set bits would measure as
    // the wide art. Without a wide or narrow flag the offer decides: offer 17 gives 256 - 96 =
    // 160, offer 87 gives 256 - 12 = 244 and no offer gives 256 - 40 = 216.
    if (offerValue & FLAG_WIDE) {
        *width = WIDE_WIDTH;
        *height = WIDE_HEIGHT;
    }
    else if (offerValue & FLAGS_NARROW) {
        *width = FLAG_WIDTH;
        *height = ART_SIZE;
    }
    else {
        *width = ART_SIZE - 2 * OfferMargin(offerIndex);
        *height = ART_SIZE;
    }
}

} // namespace

// The first qualifying row wins. An account with access 0x7, content 0 and no unlocks fails the
// rows for 31, 14 and 7, as it holds the access bits they want lacking, and gets 17. With content
// 0x20000 it fails 17 as well and gets 87.
uint32_t UiCharPurchaseChooseOffer (uint64_t access, uint64_t content, unsigned (* count) (unsigned id)) {
    ASSERT(count);
    for (const OfferRow & row : s_offers)
        if (Qualifies(row, access, content, count))
            return row.offerIndex;
    return UI_CHAR_PURCHASE_NO_OFFER;
}

// Starts from the offer's own texts and art and lets the deciding flag override them. It keeps no
// state, so the panel calls it again whenever it needs the look.
UiCharPurchaseLook UiCharPurchaseGetLook (uint32_t offerIndex, uint32_t offerValue, uint32_t content) {
    UiCharPurchaseLook look = {};
    const FlagRow * flag = DecidingFlag(offerValue, content);
    // Three flag rows name another offer; with the others, or with no flag, the offer stays as
    // passed in.
    look.offerIndex = flag && flag->offerIndex ? flag->offerIndex : offerIndex;
    const OfferTexts & texts = FindByOffer(s_offerTexts, offerIndex);
    look.text1 = texts.text1;
    look.text2 = texts.text2;
    look.storeName = offerIndex == OFFER_STORE_NAME_A || offerIndex == OFFER_STORE_NAME_B;
    // A flag replaces both texts at once. storeName is cleared with them, because the flag's text1
    // is no longer the pattern that takes a store name.
    if (flag) {
        look.text1 = flag->text1;
        look.text2 = flag->text2;
        look.storeName = false;
    }
    if (flag && flag->flag == FLAG_WIDE) {
        look.art = flag->art;
        look.artWidth = look.artHeight = WIDE_ART_SIZE;
        look.x0 = WIDE_X0;
        look.x1 = WIDE_X1;
        look.y1 = WIDE_Y1;
    }
    else if (flag && flag->art) {
        look.art = flag->art;
        look.artWidth = look.artHeight = ART_SIZE;
        look.x0 = FLAG_ART_MARGIN;
        look.x1 = ART_SIZE - FLAG_ART_MARGIN;
        look.y1 = ART_SIZE;
    }
    else {
        // Looked up by look.offerIndex rather than the argument, so that an offer changed by a
        // flag brings its own picture and margin.
        const OfferArt & art = FindByOffer(s_offerArt, look.offerIndex);
        look.art = art.art;
        look.artWidth = look.artHeight = ART_SIZE;
        look.x0 = art.margin;
        look.x1 = ART_SIZE - art.margin;
        look.y1 = ART_SIZE;
    }
    // Without a value the size keeps the zeros from the initialiser.
    if (offerValue != UI_CHAR_PURCHASE_NO_VALUE)
        Measure(offerIndex, offerValue, &look.width, &look.height);
    return look;
}

//===========================================================================
// The panel
//===========================================================================
namespace {

// Drops the upper half of the mask. Choosing an offer needs all 64 bits, since the row for offer
// 56 tests 0x200000000, so OnCreate passes the full mask there.
uint32_t ContentLow () {
    return (uint32_t)NetCliGetAccountContent(0);
}

class CUiCharPurchasePanel final : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // Chosen once, before the texts are made, because both their styles and their wording
        // depend on it. Later changes to the account do not choose again.
        m_offerIndex = UiCharPurchaseChooseOffer(NetCliGetAccountAccess(0), NetCliGetAccountContent(0),
            NetCliGetAccountUnlockCount);
        const UiCharPurchaseLook look = UiCharPurchaseGetLook(m_offerIndex, m_offerValue, ContentLow());
        const bool swapped = m_offerIndex == OFFER_SWAPPED_STYLES;
        // Both texts have to exist before SetTexts, which finds them by child code. The styles are
        // fixed here from the offer chosen at creation; a flag that later turns the offer into 87
        // does not swap them.
        CreateText(UI_CHAR_PURCHASE_CHILD_TEXT1, swapped ? TEXT_STYLE_REST : TEXT_STYLE_LEAD);
        CreateText(UI_CHAR_PURCHASE_CHILD_TEXT2, swapped ? TEXT_STYLE_LEAD : TEXT_STYLE_REST);
        SetTexts(look);
        const CtlBtnCreateParam button = { TextFromId(TEXT_BUTTON) };
        const FrameId child = FrameCreate(m_frameId, STYLE_BUTTON, UI_CHAR_PURCHASE_CHILD_BUTTON, UiCtlBtnProc,
            (void *)&button, nullptr);
        FrameSetClassFlags(child, UiCtlBtnProc, UI_CTLBTN_WIDTH_100, 0);
    }

    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // Paints when layer bit 0 is among those asked for, and waits until an offer value has
        // come.
        if (!(render.layers & 1) || m_offerValue == UI_CHAR_PURCHASE_NO_VALUE)
            return;
        // Worked out afresh at each paint, so a change of the content bit can change which flag
        // decides the art.
        const UiCharPurchaseLook look = UiCharPurchaseGetLook(m_offerIndex, m_offerValue, ContentLow());
        m_offerIndex = look.offerIndex;     // flags 0x800, 0x1000 and 0x2000 turn the offer for good
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(look.art, path);
        FrameContentAddArt(m_frameId, render.frame, path, { look.artWidth, look.artHeight },
            { look.x0, look.y0, look.x1, look.y1 }, ART_OP, ART_FLAGS, ART_LAYER, nullptr);
    }

    void OnButtonDown (void * data) override {
        // Button 0 anywhere on the panel sends the parent the same code as the purchase button
        // does.
        if (((const FrameMouseMsg *)data)->button == 0)
            FrameNotifyParent(m_frameId, URL_NOTIFY, 0, 0);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == UI_CHAR_PURCHASE_CHILD_BUTTON && notify.notifyId == FRAME_NOTIFY_EX)
            FrameNotifyParent(m_frameId, URL_NOTIFY, 0, 0);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (m_offerValue != UI_CHAR_PURCHASE_NO_VALUE)
            Layout(layout.width, layout.height);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Returns with the answer untouched, so the caller's size stands until there is a value.
        if (m_offerValue == UI_CHAR_PURCHASE_NO_VALUE)
            return;
        FrameSizeF & answer = *measure.answer;
        Measure(m_offerIndex, m_offerValue, &answer.w, &answer.h);
    }

    // The value is stored first because the look is built from it. Texts are set at once, while
    // the art and the size follow from the two invalidations. 0 counts as a value: no flag is set,
    // and the panel then shows the plain offer.
    void SetValue (uint32_t value) {
        m_offerValue = value;
        SetTexts(UiCharPurchaseGetLook(m_offerIndex, m_offerValue, ContentLow()));
        FrameInvalidateContent(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t OfferIndex () const { return m_offerIndex; }

private:
    void CreateText (uint32_t code, unsigned textStyle) {
        // Made without a text; SetTexts fills it in.
        const CtlTextCreateParam param = { nullptr };
        const FrameId text = FrameCreate(m_frameId, STYLE_TEXT, code, CtlTextProc, (void *)&param, nullptr);
        uint32_t color = TEXT_COLOR;
        // The colour travels as a pointer to the variable, while the draw flags in the next
        // message are packed into the pointer itself.
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_DRAW, nullptr);
        FrameSetTextStyle(text, textStyle);
    }

    void SetTexts (const UiCharPurchaseLook & look) {
        const FrameId text1 = FrameGetChild(m_frameId, UI_CHAR_PURCHASE_CHILD_TEXT1);
        const FrameId text2 = FrameGetChild(m_frameId, UI_CHAR_PURCHASE_CHILD_TEXT2);
        // The index is checked against the store table before it is used to read an entry. If it
        // is out of range, text1 is shown as it is, without a name.
        if (look.storeName && m_offerIndex < CONST_STORE_ENTRIES)
            CtlTextSetCodedText(text1, TextEncode(look.text1, TEXT_PARAM_CODED_FIRST,
                TextFromId(ConstStoreGetEntry(m_offerIndex).nameText), 0));
        else
            CtlTextSetCodedText(text1, look.text1 ? TextFromId(look.text1) : L"");
        CtlTextSetCodedText(text2, look.text2 ? TextFromId(look.text2) : L"");
    }

    // Places the button first and then the texts in what is left of the rectangle. Each placement
    // takes its height off that rectangle, so the order of the calls decides who sits where.
    void Layout (float width, float height) {
        FrameRectF rect = { 0, 0, width, height };
        FrameMarginsInset(EDGE_INSET, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP, &rect);
        // The flags other than the wide one keep this default: texts stacked upwards from the
        // button. Text 2 is then placed first, which leaves text 1 above it.
        uint32_t place = PLACE_BOTTOM;
        bool secondFirst = true;
        const uint32_t value = m_offerValue;
        // Repeats the contentClear test of the flag rows, so that 0x100 ranks before 0x80 here
        // under the same condition as in DecidingFlag.
        const bool contentClear = !(ContentLow() & CONTENT_BIT_CLEAR);
        if (value & FLAG_WIDE) {
            // At the measured 263 x 392 this leaves 263 - 20 - 15 = 228 across and 392 - 15 - 15 -
            // 110 = 252 down for the button and the texts.
            FrameMarginsInset(WIDE_LEFT, FRAME_MARGINS_LEFT, &rect);
            FrameMarginsInset(WIDE_RIGHT, FRAME_MARGINS_RIGHT, &rect);
            FrameMarginsInset(WIDE_BOTTOM, FRAME_MARGINS_BOTTOM, &rect);
            place = PLACE_TOP;
            secondFirst = false;
        }
        else if (value & (0x20 | 0x8 | 0x40 | 0x40000))
            FrameMarginsInset(EDGE_INSET, FRAME_MARGINS_LEFT, &rect);
        else if ((value & 0x100) && contentClear)
            FrameMarginsInset(EDGE_INSET, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &rect);
        else if (value & (0x80 | 0x80000))
            FrameMarginsInset(EDGE_INSET, FRAME_MARGINS_LEFT, &rect);
        else if (value & 0x100)
            FrameMarginsInset(EDGE_INSET, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &rect);
        else if (value & (0x200 | 0x20000))
            FrameMarginsInset(EDGE_INSET, FRAME_MARGINS_LEFT, &rect);
        else {
            // Reached when none of the flags tested above is set, which includes 0x800 to 0x10000;
            // the offer then decides the placement.
            switch (m_offerIndex) {
                // Placed from the top with text 2 first, so text 2 stands above text 1 for these
                // offers.
                case 7: case 14: case 17: case 19: case 31: case 56:
                    place = PLACE_TOP;
                    break;
                case 49: case 50: case 51: case 52: case 53:
                    place = PLACE_TOP;
                    // The opposite order: text 1 stands at the top with text 2 under it.
                    secondFirst = false;
                    break;
                default:
                    FrameMarginsInset(EDGE_INSET, FRAME_MARGINS_LEFT, &rect);
                    break;
            }
        }
        if (const FrameId button = FrameGetChild(m_frameId, UI_CHAR_PURCHASE_CHILD_BUTTON))
            FrameSetMargins(button, PLACE_BOTTOM, &rect, nullptr);
        // Half a text line of space between the button and the texts, so it has to come after the
        // button and before them.
        FrameMarginsInset(FrameGetTextHeight(m_frameId) / 2, FRAME_MARGINS_BOTTOM, &rect);
        const uint32_t first = secondFirst ? UI_CHAR_PURCHASE_CHILD_TEXT2 : UI_CHAR_PURCHASE_CHILD_TEXT1;
        const uint32_t second = secondFirst ? UI_CHAR_PURCHASE_CHILD_TEXT1 : UI_CHAR_PURCHASE_CHILD_TEXT2;
        for (uint32_t code : { first, second })
            if (const FrameId text = FrameGetChild(m_frameId, code))
                FrameSetMargins(text, place, &rect, nullptr);
    }

    uint32_t m_offerIndex = UI_CHAR_PURCHASE_NO_OFFER;
    uint32_t m_offerValue = UI_CHAR_PURCHASE_NO_VALUE;
};

bool PurchasePre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    *answer = 0;
    // Without an instance behind the header there is no panel to ask, so the message is left
    // unhandled here.
    if (!hdr.param || !*hdr.param)
        return false;
    CUiCharPurchasePanel * panel = static_cast<CUiCharPurchasePanel *>(UiCtlInstanceGet(hdr));
    switch (hdr.msgId) {
        case UI_CHAR_PURCHASE_MSG_SET_VALUE:
            // The value is carried in the data pointer itself, not in memory that it points to.
            panel->SetValue((uint32_t)(uintptr_t)data);
            return true;
        case UI_CHAR_PURCHASE_MSG_GET_INDEX:
            // A caller may pass no result; the message still counts as handled.
            if (result)
                *(uint32_t *)result = panel->OfferIndex();
            return true;
        default:
            return false;
    }
}

} // namespace

uint32_t CharPurchasePanelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUiCharPurchasePanel, PurchasePre>(hdr, data, result);
}
