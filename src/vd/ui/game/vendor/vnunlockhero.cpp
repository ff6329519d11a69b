// The hero unlock page (service 14): the heroes a merchant offers, their prices in reward
// points and whether the account has them, the selected one previewed, and the unlock as
// a dialog answer (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charstats.h"
#include "vd/composite/composite.h"
#include "vd/const/constchar.h"
#include "vd/const/consthero.h"
#include "engine/frame/frametext.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/uierror.h"

namespace {

// The stat number is compared with the value a stat message carries in its data pointer, and is
// also passed to CharCliStatGet, so both uses must stay on the same number.
const unsigned STAT_REWARD_POINTS = 11;
const uint32_t COLOR_LABEL = 0xFFFFEAB8, COLOR_NORMAL = 0xFFF0F0F0, COLOR_OWNED = 0xFFA0A0A0, COLOR_SHORT = 0xFFFC423B;
const TextId   TEXT_HELP = 54517, TEXT_POINTS = 1070, TEXT_UNLOCK = 35046, TEXT_CLOSE = 967;
const TextId   TEXT_ENTRY_NAME = 56262, TEXT_OWNED = 1076, TEXT_ENTRY_PRICE = 4;
const TextId   TEXT_PRICE = 54516, TEXT_PRICE_OWNED = 54559;
const uint32_t HP_CHILD_HELP = 0, HP_CHILD_POINTS = 1, HP_CHILD_PRICE = VN_HERO_CHILD_PRICE,
               HP_CHILD_LIST = VN_HERO_CHILD_LIST, HP_CHILD_UNLOCK = VN_HERO_CHILD_UNLOCK, HP_CHILD_CLOSE = 5,
               HP_CHILD_BOX = VN_HERO_CHILD_BOX;
const uint32_t HL_CHILD_DETAIL = VN_HERO_LIST_CHILD_DETAIL, HL_CHILD_VIEW = VN_HERO_LIST_CHILD_VIEW;
const uint32_t HE_CHILD_NAME = VN_HERO_ENTRY_CHILD_NAME, HE_CHILD_PRICE = VN_HERO_ENTRY_CHILD_PRICE,
               HE_CHILD_SELECTION = 3;
// HD_CHILDREN is the count of the codes before it. ShowAll loops from 0 up to it, so the codes
// must stay contiguous and the count must grow with any child added to the pane.
const uint32_t HD_CHILD_DOLL = 0, HD_CHILD_NAME = 1, HD_CHILD_PROFESSION = 2, HD_CHILD_DESC = 3, HD_CHILDREN = 4;
const uint32_t TEXT_DRAW_FLAGS = 64;
const float    GAP = 4, ROW = 30, LINE = 16, DETAIL_HEIGHT_MAX = 150, PRICE_WIDTH = 90;

// The hero definition an entry hands the detail pane.
enum { DEF_HERO, DEF_PROFESSION, DEF_GEOMETRY, DEF_MODEL, DEF_PRICE, DEF_FLAGS, DEF_WORDS };
const uint32_t HERO_FLAG_UNLOCKED = VN_HERO_FLAG_UNLOCKED;

// Ownership is tested first, so an owned hero is grey whatever the player has. Otherwise the price
// is compared with the current reward points: at a price of 100, 99 points give the short colour
// and exactly 100 give the normal one.
uint32_t PointsColor (uint32_t price, bool owned) {
    if (owned)
        return COLOR_OWNED;
    return CharCliStatGet(STAT_REWARD_POINTS) < price ? COLOR_SHORT : COLOR_NORMAL;
}

// The message carries the address of this function's own parameter, which is valid only until the
// call returns.
void SetTextColor (FrameId text, uint32_t color) {
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
}

FrameId MakeText (FrameId parent, uint32_t styles, uint32_t code, FrameProc proc, const wchar_t name[]) {
    return FrameCreate(parent, styles, code, proc, nullptr, name);
}

//===========================================================================
// An entry: one hero's name, profession and price
//===========================================================================
class CHeroEntry : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_HERO_ENTRY_MSG_UNSELECT:
            case VN_HERO_ENTRY_MSG_SELECT: {
                // Both messages share one path. The flag is 1 or 0 and travels to the selection
                // frame inside the data pointer itself, not as an address.
                const bool selected = hdr.msgId == VN_HERO_ENTRY_MSG_SELECT;
                ToSelection(GM_CTL_SELECTION_MSG_SELECT, (void *)(uintptr_t)selected);
                if (const FrameId name = FrameGetChild(m_frameId, HE_CHILD_NAME))
                    SetTextColor(name, selected ? COLOR_LABEL : COLOR_NORMAL);
                return 0;
            }
            case VN_HERO_ENTRY_MSG_GET_DEF:
                // The caller supplies the buffer, and it must hold DEF_WORDS words because the
                // whole definition is copied into it.
                ASSERT(result && "heroDef");
                memcpy(result, m_def, sizeof(m_def));
                return 0;
            case VN_HERO_ENTRY_MSG_UNLOCKED:
                // Only this entry's copy of the flags changes, and setting the bit again has no
                // further effect. The price text is then rebuilt from the new flags.
                m_def[DEF_FLAGS] |= HERO_FLAG_UNLOCKED;
                UpdatePrice();
                return 0;
            case CHAR_UI_MSG_STAT:
                // The number of the changed stat is held in the pointer value. A change in points
                // can turn a price from affordable to short or back, so the entry recolours it
                // here.
                if ((uintptr_t)data == STAT_REWARD_POINTS)
                    UpdatePrice();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // The creation data is the address of the parameter given to the list in CHeroList::Add,
        // hence the double pointer. The words needed later are copied into m_def, so the entry
        // keeps no pointer to the record.
        const uint32_t * record = *(const uint32_t * const *)data;
        const uint32_t hero = record[VN_HERO_RECORD_ID];
        m_def[DEF_HERO] = hero;
        m_def[DEF_PROFESSION] = record[VN_HERO_RECORD_PROFESSION];
        m_def[DEF_GEOMETRY] = record[VN_HERO_RECORD_GEOMETRY];
        m_def[DEF_MODEL] = record[VN_HERO_RECORD_MODEL];
        // The price comes from the client's own hero table, not from the record. CHeroPage reads
        // the same unlockCost, so the entry and the page show and test one price.
        m_def[DEF_PRICE] = ConstHeroGetClientData(hero).unlockCost;
        // Other bits in the record's flags are dropped, so the definition handed on carries
        // nothing but the unlocked bit.
        m_def[DEF_FLAGS] = record[VN_HERO_RECORD_FLAGS] & HERO_FLAG_UNLOCKED;
        const FrameId name = MakeText(m_frameId, 0x20300, HE_CHILD_NAME, CtlTextProc, L"TxtName");
        const FrameId price = MakeText(m_frameId, 0x80300, HE_CHILD_PRICE, CtlTextProc, L"TxtPrice");
        FrameSendMsg(name, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_DRAW_FLAGS, nullptr);
        FrameSendMsg(price, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_DRAW_FLAGS, nullptr);
        // The text parameters are pairs of a parameter id and a value, ended by the 0. The hero's
        // name and the profession name are themselves encoded texts placed in the entry's text.
        CtlTextSetCodedText(name, TextEncode(TEXT_ENTRY_NAME,
            TEXT_PARAM_CODED_FIRST, TextFromId(ConstHeroGetClientData(hero).nameText),
            TEXT_PARAM_CODED_FIRST + 1, TextFromId(ConstCharGetProfessionText(m_def[DEF_PROFESSION])), 0));
        SetTextColor(name, COLOR_NORMAL);
        const FrameId selection = FrameCreate(m_frameId, 0, HE_CHILD_SELECTION, GmCtlSelectionProc, nullptr,
            L"Selection");
        FrameSetLayer(selection, -1);
        // This needs both the filled m_def and the price child, so it comes after them.
        UpdatePrice();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        // Only a press of button 0 counts. With the flag set the entry reports an activation,
        // which CHeroList hears as an item notification; without it the entry sends the list
        // control's own select notification. Both carry the hero's id.
        if (mouse && mouse->button == 0 && mouse->buttonState)
            FrameNotifyParent(m_frameId, mouse->flag ? VN_HERO_ENTRY_NOTIFY_ACTIVATE : CTL_FLIST_ITEM_NOTIFY_SELECT,
                m_def[DEF_HERO], 0);
    }
    void OnMouseOver (void * data) override {
        ToSelection(GM_CTL_SELECTION_MSG_HIGHLIGHT, data);
    }
    void OnMeasure (void * data) override {
        // The entry takes the width offered and a fixed height of 2 * 16 + 6 = 38.
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, 2 * LINE + 6 };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        VnPlaceTop(FrameGetChild(m_frameId, HE_CHILD_SELECTION), layout.height, 0, 0, layout.width, layout.height);
        // The price gets 90 units unless that is more than half the row: a row 300 wide gives 90,
        // one 150 wide gives 75.
        const float priceWidth = layout.width < 2 * PRICE_WIDTH ? layout.width / 2 : PRICE_WIDTH;
        // The name centres its line in the row; the price (one line, top-aligned) is
        // placed on that same line.
        const FrameId price = FrameGetChild(m_frameId, HE_CHILD_PRICE);
        FrameSizeF line = {};
        FrameMeasure(price, &line, { priceWidth, layout.height });
        // A measured height of zero, or one as tall as the row or taller, falls back to the full
        // row height, which puts the price at the top. A 16-high line in a 38-high row starts at
        // (38 - 16) / 2 = 11.
        const float priceHeight = line.h > 0 && line.h < layout.height ? line.h : layout.height;
        VnPlaceTop(price, layout.height, layout.width - priceWidth - GAP, (layout.height - priceHeight) / 2,
            priceWidth, priceHeight);
        // Three gaps are taken off the width: left of the name, between the texts and right of the
        // price. In a row 300 wide the name runs from 4 to 202 and the price from 206 to 296. A
        // row too narrow for this gives the name no width instead of a negative one.
        VnPlaceTop(FrameGetChild(m_frameId, HE_CHILD_NAME), layout.height,
            GAP, 0, layout.width - priceWidth - 3 * GAP > 0 ? layout.width - priceWidth - 3 * GAP : 0, layout.height);
    }

private:
    // The entry under the mouse hears the mouse leave after its children are gone (its
    // window closed): the highlight may no longer be there.
    void ToSelection (uint32_t msgId, void * data) {
        if (const FrameId selection = FrameGetChild(m_frameId, HE_CHILD_SELECTION))
            FrameSendMsg(selection, msgId, data, nullptr);
    }
    // Rebuilds text and colour together from m_def, so it can be called after any change to the
    // flags or the points. An owned hero shows the owned text in place of a number.
    void UpdatePrice () {
        const bool owned = (m_def[DEF_FLAGS] & HERO_FLAG_UNLOCKED) != 0;
        const FrameId price = FrameGetChild(m_frameId, HE_CHILD_PRICE);
        CtlTextSetCodedText(price, owned ? TextFromId(TEXT_OWNED)
                                         : TextEncode(TEXT_ENTRY_PRICE, TEXT_PARAM_NUM_FIRST, m_def[DEF_PRICE], 0));
        SetTextColor(price, PointsColor(m_def[DEF_PRICE], owned));
    }

    // Indexed by the DEF_ values. It is filled in OnCreate, and after that only the unlocked bit
    // in DEF_FLAGS changes.
    uint32_t m_def[DEF_WORDS] = {};
};

uint32_t HeroEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHeroEntry>(hdr, data, result);
}

//===========================================================================
// The detail pane: the selected hero as a model, with its name and description
//===========================================================================
class CHeroDetail : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // Clearing hides the children and leaves their contents alone; the next Fill sets the
            // texts again before showing them.
            case VN_HERO_DETAIL_MSG_CLEAR:
                ShowAll(false);
                return 0;
            case VN_HERO_DETAIL_MSG_SET:
                if (data)
                    Fill((const uint32_t *)data);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        // All four children start hidden, so the pane is blank until the first hero is set.
        const FrameId doll = FrameCreate(m_frameId, DOLL_STYLE_FIXED_HEIGHT | FRAME_STYLE_HIDDEN, HD_CHILD_DOLL,
            GmDollProc, nullptr, L"Doll");
        const GmDollControl control = { 1, 1, GM_DOLL_FRAMING_FACE };
        FrameSendMsg(doll, DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        const FrameId name = MakeText(m_frameId, 0x24100 | FRAME_STYLE_HIDDEN, HD_CHILD_NAME, UiCtlTextProc, L"TxtName");
        FrameSetTextStyle(name, 8);
        const FrameId profession = MakeText(m_frameId, 0x24100 | FRAME_STYLE_HIDDEN, HD_CHILD_PROFESSION, CtlTextProc,
            L"TxtProfession");
        FrameSetTextStyle(profession, 7);
        const FrameId view = FrameCreate(m_frameId, 0x20000 | FRAME_STYLE_HIDDEN, HD_CHILD_DESC, UiCtlViewProc, nullptr,
            L"TxtDesc");
        // The description view is given a text control as its page. Fill therefore sets the
        // description on the frame from CtlViewGetPage, not on the view.
        CtlViewSetPageParams(view, { 0, CtlTextProc, nullptr });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // An offered height of 0 means no limit here and gives the maximum of 150, which is what
        // CHeroList::OnLayout asks for. An offer of 100 gives 100, and one of 200 gives 150.
        const float height = measure.height > 0 && measure.height < DETAIL_HEIGHT_MAX ? measure.height : DETAIL_HEIGHT_MAX;
        *measure.answer = { measure.width, height };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The doll is a square as high as the pane, but at most half its width: a pane 400 by 150
        // gives 150, one 200 by 150 gives 100.
        const float dollWidth = layout.height < layout.width / 2 ? layout.height : layout.width / 2;
        VnPlaceTop(FrameGetChild(m_frameId, HD_CHILD_DOLL), layout.height, 0, 0, dollWidth, layout.height);
        const float x = dollWidth + GAP, width = layout.width - x > 0 ? layout.width - x : 0;
        VnPlaceTop(FrameGetChild(m_frameId, HD_CHILD_NAME), layout.height, x, 0, width, 2 * LINE);
        VnPlaceTop(FrameGetChild(m_frameId, HD_CHILD_PROFESSION), layout.height, x, 2 * LINE, width, LINE + GAP);
        // The name takes 0 to 32 and the profession 32 to 52, so with one more gap the description
        // starts at 56. In a pane 150 high that leaves it 94.
        const float top = 3 * LINE + 2 * GAP;
        VnPlaceTop(FrameGetChild(m_frameId, HD_CHILD_DESC), layout.height,
            x, top, width, layout.height - top > 0 ? layout.height - top : 0);
    }

private:
    void ShowAll (bool show) {
        for (uint32_t code = 0; code < HD_CHILDREN; ++code)
            FrameShow(FrameGetChild(m_frameId, code), show);
    }
    // The definition is read during the call and not kept, so the caller may pass a local array,
    // as CHeroList does. The children are shown last, once their texts are set.
    void Fill (const uint32_t def[DEF_WORDS]) {
        const uint32_t model = def[DEF_MODEL], geometry = def[DEF_GEOMETRY];
        // The files are the server's: none that cannot name a file reaches the model cache.
        HComposite composite = model && model <= FILE_ID_MAX && geometry <= FILE_ID_MAX
            ? CompositeMonsterCreate(model, geometry, MathVec3 {}, nullptr, nullptr) : nullptr;
        if (composite) {
            // The doll is sent the address of the handle, so this must come before the HandleClose
            // that ends this function's hold on the composite.
            FrameSendMsg(FrameGetChild(m_frameId, HD_CHILD_DOLL), DOLL_MSG_SET_COMPOSITE, &composite, nullptr);
            HandleClose((HHandle)composite);
        }
        else
            LogMsg(2, "Vendor: hero %u's files %u and %u make no model", def[DEF_HERO], model, geometry);
        // The hero id indexes the client's table. CHeroPage::Heroes has dropped ids out of range
        // before they can reach an entry, and so before they can come here.
        const ConstHeroClientData & hero = ConstHeroGetClientData(def[DEF_HERO]);
        CtlTextSetCodedText(FrameGetChild(m_frameId, HD_CHILD_NAME), TextFromId(hero.nameText));
        CtlTextSetCodedText(FrameGetChild(m_frameId, HD_CHILD_PROFESSION),
            TextFromId(ConstCharGetProfessionText(def[DEF_PROFESSION])));
        CtlTextSetCodedText(CtlViewGetPage(FrameGetChild(m_frameId, HD_CHILD_DESC)), TextFromId(hero.text3));
        ShowAll(true);
    }
};

uint32_t HeroDetailProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHeroDetail>(hdr, data, result);
}

//===========================================================================
// The list: the detail pane over the entries
//===========================================================================
class CHeroList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_HERO_LIST_MSG_ADD:
                if (data)
                    Add((const uint32_t *)data);
                return 0;
            case VN_HERO_LIST_MSG_GET_DEF:
            case VN_HERO_LIST_MSG_UNLOCKED: {
                // Both messages carry the hero's id in the data pointer and go on to that hero's
                // entry. The hero must already be listed; VN_HERO_LIST_MSG_HAS answers that
                // without asserting.
                const FrameId entry = Entry((uint32_t)(uintptr_t)data);
                ASSERT(entry && "heroFrame");
                FrameSendMsg(entry, hdr.msgId == VN_HERO_LIST_MSG_GET_DEF ? VN_HERO_ENTRY_MSG_GET_DEF
                                                                         : VN_HERO_ENTRY_MSG_UNLOCKED, nullptr, result);
                return 0;
            }
            case VN_HERO_LIST_MSG_HAS:
                // The answer is written as a 32-bit 0 or 1, so the caller must pass a uint32_t.
                ASSERT(result);
                *(uint32_t *)result = Entry((uint32_t)(uintptr_t)data) != 0;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0x100, HL_CHILD_DETAIL, HeroDetailProc, nullptr, L"Detail");
        VnCreateList(m_frameId, 0x20100, HL_CHILD_VIEW, 0x18000, L"ListHeroes");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Only the scrolling list's notifications matter; those from the detail pane are ignored.
        if (notify.childCode != HL_CHILD_VIEW)
            return;
        const FrameId detail = FrameGetChild(m_frameId, HL_CHILD_DETAIL);
        switch (notify.notifyId) {
            case CTL_FLIST_NOTIFY_SELECTED: {
                // The value is the item's code, which Add sets to the hero's id.
                const uint32_t hero = (uint32_t)notify.value1;
                uint32_t def[DEF_WORDS] = {};
                const FrameId entry = Entry(hero);
                if (entry && detail) {
                    // The definition goes from the entry to the pane through this local array, so
                    // list and pane need not know each other's frames. The entry's copy is used
                    // because it holds the current unlocked flag.
                    FrameSendMsg(entry, VN_HERO_ENTRY_MSG_GET_DEF, nullptr, def);
                    FrameSendMsg(detail, VN_HERO_DETAIL_MSG_SET, def, nullptr);
                }
                FrameNotifyParent(m_frameId, VN_HERO_LIST_NOTIFY_SELECTION, hero, 0);
                break;
            }
            case CTL_FLIST_NOTIFY_UNSELECTED:
                // Also heard while the list is taken apart, the pane already gone.
                if (detail)
                    FrameSendMsg(detail, VN_HERO_DETAIL_MSG_CLEAR, nullptr, nullptr);
                // Hero 0 tells the page that nothing is selected. It can stand for that because
                // CHeroPage::Heroes refuses a hero with id 0.
                FrameNotifyParent(m_frameId, VN_HERO_LIST_NOTIFY_SELECTION, 0, 0);
                break;
            case CTL_FLIST_NOTIFY_ITEM: {
                // An item's own notification arrives wrapped: value1 of the outer one points to
                // the inner one, whose value1 is the hero's id. The page is sent the id, not the
                // pointer, so nothing refers to the inner message afterwards.
                const FrameNotifyMsg * item = (const FrameNotifyMsg *)notify.value1;
                if (item && item->notifyId == VN_HERO_ENTRY_NOTIFY_ACTIVATE)
                    FrameNotifyParent(m_frameId, VN_HERO_LIST_NOTIFY_ACTIVATE, item->value1, 0);
                break;
            }
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId detail = FrameGetChild(m_frameId, HL_CHILD_DETAIL);
        FrameSizeF size = {};
        // With height 0 the pane answers its maximum of 150.
        FrameMeasure(detail, &size, { layout.width, 0 });
        float top = 0;
        // The pane is dropped when it would take more than half the list. A height of 280 hides it
        // and gives the entries everything; a height of 400 shows it at 150, starts the entries at
        // 154 and leaves them 246. The choice is made again at each layout, so the pane returns
        // when there is room.
        if (size.h > layout.height / 2)
            FrameShow(detail, false);
        else {
            FrameShow(detail, true);
            VnPlaceTop(detail, layout.height, 0, 0, layout.width, size.h);
            top = size.h + GAP;
        }
        VnPlaceTop(FrameGetChild(m_frameId, HL_CHILD_VIEW), layout.height,
            0, top, layout.width, layout.height - top > 0 ? layout.height - top : 0);
    }

private:
    // The hero's id is the item code in the list control, so a lookup needs no table of its own.
    // The result is tested as zero when the hero is not listed.
    FrameId Entry (uint32_t hero) const {
        return CtlFrameListGetItemFrameId(VnListPage(m_frameId, HL_CHILD_VIEW), hero);
    }
    void Add (const uint32_t * record) {
        const uint32_t hero = record[VN_HERO_RECORD_ID];
        // A hero already listed keeps its entry, so a repeated record makes no second row.
        if (Entry(hero))
            return;
        // The record pointer is passed on as the new entry's creation parameter, and
        // CHeroEntry::OnCreate reads it from there.
        const CtlFrameListAddMsg add = { 0, hero, HeroEntryProc, (void *)record };
        FrameSendMsg(VnListPage(m_frameId, HL_CHILD_VIEW), CTL_FLIST_MSG_ADD, (void *)&add, nullptr);
    }
};

//===========================================================================
// The page
//===========================================================================
class CHeroPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_ENTRY_LIST:
                if (data)
                    Heroes(*(const CharCliEntryList *)data);
                return 0;
            case CHAR_UI_MSG_STAT:
                // A change in points affects the total, the colour of the selected price and
                // whether the button is enabled, so all three are refreshed.
                if ((uintptr_t)data == STAT_REWARD_POINTS) {
                    UpdatePoints();
                    Update();
                }
                return 0;
            case CHAR_UI_MSG_SERVICE_DONE:
                // The first word names the transaction. The hero is not read from the message but
                // taken from m_pendingHero, so a completion with no request outstanding is
                // ignored.
                if (data && *(const uint32_t *)data == CHAR_TRANSACTION_UNLOCK_HERO && m_pendingHero)
                    Unlocked();
                return 0;
            case CHAR_UI_MSG_SERVICE_REFUSED:
                if (data && *(const uint32_t *)data == CHAR_TRANSACTION_UNLOCK_HERO && m_pendingHero) {
                    // The pending hero is cleared before Update, because CanUnlock refuses while
                    // one is set and the button would otherwise stay disabled. The second word of
                    // the message is the error that picks the box's text.
                    m_pendingHero = 0;
                    Update();
                    m_box.ShowBox(m_frameId, VnTransactErrorText(CHAR_TRANSACTION_UNLOCK_HERO,
                        ((const uint32_t *)data)[1]));
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        VnPageDesc(data, CHAR_TRANSACTION_UNLOCK_HERO);
        const FrameId help = MakeText(m_frameId, 0x100, HP_CHILD_HELP, CtlTextMlProc, L"TxtHelp");
        FrameSendMsg(help, CTL_TEXTML_MSG_SET_TEXT, (void *)TextFromId(TEXT_HELP), nullptr);
        SetTextColor(MakeText(m_frameId, 0x100, HP_CHILD_POINTS, CtlTextProc, L"TxtPoints"), COLOR_LABEL);
        UpdatePoints();
        FrameSetLayer(MakeText(m_frameId, 0x100, HP_CHILD_PRICE, CtlTextProc, L"TxtPrice"), 1);
        VnCreateButton(m_frameId, 0x20100, HP_CHILD_UNLOCK, TEXT_UNLOCK, L"BtnUnlock");
        VnCreateButton(m_frameId, 0x20100, HP_CHILD_CLOSE, TEXT_CLOSE, L"BtnClose");
        FrameCreate(m_frameId, 0, HP_CHILD_LIST, VnUnlockHeroListProc, nullptr, L"Heroes");
        FrameSetName(m_frameId, L"VnUnlockHero");
        // Nothing is selected yet, so this hides the price line and disables the unlock button. It
        // needs both children to exist.
        Update();
        // Subscribing comes last, when the children that the handlers look up have been created.
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_REFUSED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ENTRY_LIST);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_DONE);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case HP_CHILD_LIST:
                if (notify.notifyId == VN_HERO_LIST_NOTIFY_SELECTION) {
                    // The id is 0 after an unselect, which makes Update hide the price and disable
                    // the button.
                    m_selection = (uint32_t)notify.value1;
                    Update();
                }
                else if (notify.notifyId == VN_HERO_LIST_NOTIFY_ACTIVATE)
                    FrameSendMsg(FrameGetChild(m_frameId, HP_CHILD_UNLOCK), CTLBTN_MSG_CLICK, nullptr, nullptr);
                break;
            case HP_CHILD_UNLOCK:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Unlock();
                break;
            case HP_CHILD_CLOSE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The page is laid out from both ends: the help text from the top, the buttons and the two
        // text lines from the bottom, and the list takes what is left between them.
        const float width = layout.width - 2 * GAP > 0 ? layout.width - 2 * GAP : 0;
        FrameSizeF help = {};
        FrameMeasure(FrameGetChild(m_frameId, HP_CHILD_HELP), &help, { width, 0 });
        VnPlaceTop(FrameGetChild(m_frameId, HP_CHILD_HELP), layout.height, GAP, GAP, width, help.h);
        // With a height of 500 and help 40 high, the buttons start at 466, the price line at 426,
        // the points line at 446 and the list at 48. The list is then 426 - 4 - 48 = 374 high, and
        // on a page too short for it the height becomes 0.
        const float buttons = layout.height - ROW - GAP, prices = buttons - 2 * (LINE + GAP), top = help.h + 2 * GAP;
        VnPlaceTop(FrameGetChild(m_frameId, HP_CHILD_LIST), layout.height,
            GAP, top, width, prices - GAP - top > 0 ? prices - GAP - top : 0);
        VnPlaceTop(FrameGetChild(m_frameId, HP_CHILD_PRICE), layout.height, GAP, prices, width, LINE);
        VnPlaceTop(FrameGetChild(m_frameId, HP_CHILD_POINTS), layout.height, GAP, prices + LINE + GAP, width, LINE);
        // For a page 300 wide, width is 292: the unlock button runs from 4 to 146 and the close
        // button from 150 to 296, one gap apart.
        VnPlaceTop(FrameGetChild(m_frameId, HP_CHILD_UNLOCK), layout.height, GAP, buttons, width / 2 - GAP, ROW);
        VnPlaceTop(FrameGetChild(m_frameId, HP_CHILD_CLOSE), layout.height, GAP + width / 2, buttons, width / 2, ROW);
    }

private:
    FrameId List () const { return FrameGetChild(m_frameId, HP_CHILD_LIST); }
    // The bit array may be shorter than the hero's id, so the range is checked before the bit is
    // tested. With one word, hero 40 is past the 32 bits held and counts as not owned.
    bool Owned (uint32_t hero) const { return hero < m_unlocked.WordCount() * 32 && m_unlocked.Test(hero); }

    // The merchant's heroes: records the client has no hero for are the server's mistake.
    void Heroes (const CharCliEntryList & list) {
        // A count of zero needs no records and passes through to a loop that does nothing.
        if (list.count && !list.records) {
            LogMsg(2, "Vendor: %u heroes without records; none shown", list.count);
            return;
        }
        for (uint32_t i = 0; i < list.count; ++i) {
            // The index is widened before it is multiplied, so where size_t is 64 bits the offset
            // cannot wrap at 32.
            const uint32_t * record = list.records + (size_t)i * VN_HERO_RECORD_WORDS;
            const uint32_t hero = record[VN_HERO_RECORD_ID];
            // Id 0 is kept for "none" in m_selection and m_pendingHero, and ids from CONST_HEROES
            // up lie outside the known heroes. A bad record is skipped and the rest are still
            // handled.
            if (!hero || hero >= CONST_HEROES) {
                LogMsg(2, "Vendor: hero %u offered is none the client knows; skipped", hero);
                continue;
            }
            uint32_t listed = 0;
            FrameSendMsg(List(), VN_HERO_LIST_MSG_HAS, (void *)(uintptr_t)hero, &listed);
            // Ownership is recorded twice: in m_unlocked for the page's price line and button, and
            // in the entry for its row. A listed entry has to be told, while a new one reads the
            // flag from its record. A record without the flag does not take ownership away.
            if (record[VN_HERO_RECORD_FLAGS] & HERO_FLAG_UNLOCKED) {
                m_unlocked.Set(hero);
                if (listed)
                    FrameSendMsg(List(), VN_HERO_LIST_MSG_UNLOCKED, (void *)(uintptr_t)hero, nullptr);
            }
            if (!listed)
                FrameSendMsg(List(), VN_HERO_LIST_MSG_ADD, (void *)record, nullptr);
        }
    }
    void UpdatePoints () {
        CtlTextSetCodedText(FrameGetChild(m_frameId, HP_CHILD_POINTS),
            TextEncode(TEXT_POINTS, TEXT_PARAM_NUM_FIRST, CharCliStatGet(STAT_REWARD_POINTS), 0));
    }
    void Update () {
        UpdateCostText();
        UpdateUnlockButton();
    }
    void UpdateCostText () {
        const FrameId price = FrameGetChild(m_frameId, HP_CHILD_PRICE);
        // The line is hidden with no selection, and the return below keeps hero 0 from being
        // looked up.
        FrameShow(price, m_selection != 0);
        if (!m_selection)
            return;
        const ConstHeroClientData & hero = ConstHeroGetClientData(m_selection);
        if (Owned(m_selection)) {
            CtlTextSetCodedText(price, TextEncode(TEXT_PRICE_OWNED, TEXT_PARAM_CODED_FIRST, TextFromId(hero.nameText), 0));
            SetTextColor(price, COLOR_OWNED);
        }
        else {
            CtlTextSetCodedText(price, TextEncode(TEXT_PRICE, TEXT_PARAM_NUM_FIRST, hero.unlockCost, 0));
            SetTextColor(price, PointsColor(hero.unlockCost, false));
        }
    }
    // The tests run in order, so the price is looked up only for a real selection. Points equal to
    // the price are enough: 100 points unlock a hero costing 100.
    bool CanUnlock () const {
        return m_selection && !m_pendingHero && !Owned(m_selection) &&
            CharCliStatGet(STAT_REWARD_POINTS) >= ConstHeroGetClientData(m_selection).unlockCost;
    }
    void UpdateUnlockButton () {
        FrameEnable(FrameGetChild(m_frameId, HP_CHILD_UNLOCK), CanUnlock());
    }
    void Unlock () {
        // A press the button's state would not allow (an activated entry) sends nothing.
        if (!CanUnlock())
            return;
        // The answer is one word, the unlock code combined with the hero's id. A nonzero return is
        // treated as not sent, so nothing is marked pending and the player can press again.
        if (CharCliDialogSendAnswer(VN_ANSWER_UNLOCK_HERO | m_selection) != 0) {
            LogMsg(2, "Vendor: hero %u not unlocked: no living character to send for", m_selection);
            return;
        }
        // From here until the done or refused message, CanUnlock is false and no second request
        // can go out, even if another hero is selected.
        m_pendingHero = m_selection;
        FrameEnable(FrameGetChild(m_frameId, HP_CHILD_UNLOCK), false);
    }
    void Unlocked () {
        // The pending hero is used, not the selection, which may have moved while the request was
        // out. It is copied before being cleared, and cleared before Update so that the button can
        // be enabled again for another hero.
        const uint32_t hero = m_pendingHero;
        m_pendingHero = 0;
        m_unlocked.Set(hero);
        FrameSendMsg(List(), VN_HERO_LIST_MSG_UNLOCKED, (void *)(uintptr_t)hero, nullptr);
        VnPlaySound(VnCompletionSound(CHAR_TRANSACTION_UNLOCK_HERO));
        Update();
    }

    VnPending m_box { CHAR_TRANSACTION_UNLOCK_HERO, HP_CHILD_BOX };
    // One bit per hero id, set from the merchant's records and from completed unlocks. This page
    // clears none of them.
    CBitArray m_unlocked;
    // The hero whose unlock has been sent and not yet answered, or 0. Only one can be outstanding.
    uint32_t  m_pendingHero = 0;
    // The hero last reported by the list, or 0 for none.
    uint32_t  m_selection = 0;
};

} // namespace

uint32_t VnUnlockHeroProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHeroPage>(hdr, data, result);
}

// Stands outside the unnamed namespace, as CHeroPage::OnCreate uses it by name above its
// definition.
uint32_t VnUnlockHeroListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHeroList>(hdr, data, result);
}
