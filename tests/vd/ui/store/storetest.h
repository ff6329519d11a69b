// The store's tests: the interface fixture (tests/vd/ui/uitest.h) with the account state
// the cart reads set by the test, the store's broadcasts recorded, the store's requests
// recorded in place of the login client's (their records copied before the store wipes
// them) and the replies raised as the login client posts them.
#pragma once
#include <cstring>
#include <memory>
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "vd/net/cli/gclocal.h"
#include "vd/ui/store/store.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/ui.h"
#include "vd/ui/uitest.h"

namespace storetest {

// A store message as a recorder frame heard it: its data as a number, or the two words
// of a record.
struct Heard {
    uint32_t msgId;
    uint32_t value;
    uint32_t second;
};
inline std::vector<Heard> & Broadcasts () {
    static std::vector<Heard> s_heard;
    return s_heard;
}

// The purchase reply the login client delivered last.
inline NetCliStoreWords & Receipt () {
    static NetCliStoreWords s_receipt;
    return s_receipt;
}

inline uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        for (uint32_t msgId = STORE_MSG_LINE_ADDED; msgId <= STORE_MSG_LINK_ENTERED; ++msgId)
            if (msgId != STORE_MSG_GET_CART && msgId != STORE_MSG_GET_CATEGORY)
                FrameSubscribeMsg(hdr.frameId, msgId);
        FrameSubscribeMsg(hdr.frameId, FRAME_MSG_POSTED_EVENT);
    }
    else if (hdr.msgId == FRAME_MSG_POSTED_EVENT) {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        if (!posted.key && posted.code == NET_RESULT_PURCHASE && posted.bytes >= sizeof(NetCliStoreWords))
            memcpy(&Receipt(), posted.payload, sizeof(NetCliStoreWords));
    }
    else if (hdr.msgId >= STORE_MSG_LINE_ADDED && hdr.msgId <= STORE_MSG_LINK_ENTERED) {
        Heard heard = { hdr.msgId, StoreMsgValueOf(data), 0 };
        if ((hdr.msgId == STORE_MSG_QUANTITY || hdr.msgId == STORE_MSG_REGION_REPLACED) && data) {
            const uint32_t * words = (const uint32_t *)data;
            heard = { hdr.msgId, words[0], words[1] };
        }
        Broadcasts().push_back(heard);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The store's requests, in order, with what each carried.
struct Request {
    std::string               name;      // "select", "list", "listalt", "form", "text", "purchase", "close",
                                         // "quote", "phonestart", "phonepurchase"
    std::vector<uint32_t>     values;
    std::vector<std::wstring> texts;
};
inline std::vector<Request> & Requests () {
    static std::vector<Request> s_requests;
    return s_requests;
}
inline std::vector<std::string> RequestNames () {
    std::vector<std::string> names;
    for (const Request & request : Requests())
        names.push_back(request.name);
    return names;
}
// Where the store's records lay while the login client read them: the test checks that
// nothing of them is left there afterwards (the records live as long as the store frame).
struct Span {
    const void * at;
    size_t       bytes;
};
inline std::vector<Span> & RecordSpans () {
    static std::vector<Span> s_spans;
    return s_spans;
}
inline void AddTextSpans (const wchar_t * const texts[], unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        RecordSpans().push_back({ texts[i], (wcslen(texts[i]) + 1) * sizeof(wchar_t) });
}
// Whether every byte the login client was given is zero now.
inline bool RecordsWiped () {
    for (const Span & span : RecordSpans())
        for (size_t i = 0; i < span.bytes; ++i)
            if (((const uint8_t *)span.at)[i])
                return false;
    return true;
}

inline const StoreNetCalls & RecorderCalls () {
    static const StoreNetCalls s_calls = {
        [] (uint32_t value) { Requests().push_back({ "select", { value }, {} }); },
        [] { Requests().push_back({ "list", {}, {} }); },
        [] { Requests().push_back({ "listalt", {}, {} }); },
        [] (const uint32_t values[5], const wchar_t * const texts[16]) {
            Request request = { "form", std::vector<uint32_t>(values, values + 5), {} };
            for (unsigned i = 0; i < 16; ++i)
                request.texts.push_back(texts[i]);
            AddTextSpans(texts, 16);
            Requests().push_back(request);
        },
        [] (const wchar_t text64[], const wchar_t text16[]) {
            Requests().push_back({ "text", {}, { text64, text16 } });
            const wchar_t * const texts[] = { text64, text16 };
            AddTextSpans(texts, 2);
        },
        [] (unsigned count, const uint32_t ids[], const uint32_t values[], const uint32_t words[5],
            const wchar_t * const texts[14]) {
            Request request = { "purchase", { count }, {} };
            request.values.insert(request.values.end(), ids, ids + count);
            request.values.insert(request.values.end(), values, values + count);
            request.values.insert(request.values.end(), words, words + 5);
            for (unsigned i = 0; i < 14; ++i)
                request.texts.push_back(texts[i]);
            AddTextSpans(texts, 14);
            RecordSpans().push_back({ ids, count * sizeof(uint32_t) });
            RecordSpans().push_back({ values, count * sizeof(uint32_t) });
            Requests().push_back(request);
        },
        [] { Requests().push_back({ "close", {}, {} }); },
        [] (unsigned count, const uint32_t ids[], const uint32_t quantities[]) {
            Request request = { "quote", { count }, {} };
            request.values.insert(request.values.end(), ids, ids + count);
            request.values.insert(request.values.end(), quantities, quantities + count);
            Requests().push_back(request);
        },
        [] (uint32_t productId, uint32_t methodFlag) {
            Requests().push_back({ "phonestart", { productId, methodFlag }, {} });
        },
        [] (uint32_t productId, uint32_t formFlag, uint32_t one, const wchar_t number[]) {
            Requests().push_back({ "phonepurchase", { productId, formFlag, one }, { number } });
        },
    };
    return s_calls;
}

// The pages' messages as a spy class on top of them heard them: child code, message and
// its data as a number.
struct FrameSpied {
    uint32_t  code;
    uint32_t  msgId;
    uintptr_t value;
};
inline std::vector<FrameSpied> & Spies () {
    static std::vector<FrameSpied> s_spies;
    return s_spies;
}

// What the test's pages write into the store's records.
inline void FillPurchase (StorePurchaseRecord * record) {
    record->count = 2;
    record->productIds[0] = 18;
    record->productIds[1] = 3;
    record->quantities[0] = 1;
    record->quantities[1] = 2;
    record->cardKind = 4;
    StrCopy(record->securityCode, L"987", 6);
    record->issueNumber = 3;
    record->startMonth = 7;
    record->startYear = 24;
    StrCopy(record->name, L"Ada Shopper", 64);
    StrCopy(record->address, L"1 Realm Road", 64);
    StrCopy(record->city, L"Loopback", 28);
    StrCopy(record->stateCode, L"Ot", 3);
    StrCopy(record->stateName, L"Province", 28);
    StrCopy(record->countryCode, L"GB", 3);
    StrCopy(record->region, L"North", 28);
    StrCopy(record->cardNumber, L"4111222233334444", 64);
    StrCopy(record->postalCode, L"AB12", 12);
    StrCopy(record->expiry, L"1/29", 64);
    // An unterminated field leaves no more than its own characters.
    for (wchar_t & ch : record->extra3)
        ch = L'x';
}

inline void FillNewLogin (uint32_t code, StoreNewLoginRecord * record) {
    if (code == STORE_CHILD_CREATE_NEW) {
        record->birthYear = 1990;
        record->birthMonth = 5;
        record->birthDay = 17;
        record->choice = 1;
        StrCopy(record->firstName, L"Ada", 28);
        StrCopy(record->lastName, L"Shopper", 28);
        StrCopy(record->countryCode, L"US", 28);
        StrCopy(record->email, L"ada@realm.example", 64);
    }
    else {
        StrCopy(record->loginName, L"adashop", 36);
        StrCopy(record->password, L"new-secret", 16);
        StrCopy(record->question, L"Pet", 256);
        StrCopy(record->answer, L"Cat", 32);
        record->check = 1;
    }
}

inline uint32_t PageSpyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId < FRAME_MSG_GAME) {
        const uint32_t code = FrameGetChildCode(hdr.frameId);
        Spies().push_back({ code, hdr.msgId, (uintptr_t)data });
        if (code == STORE_CHILD_CHECKOUT && hdr.msgId == STORE_CHECKOUT_MSG_FILL)
            FillPurchase((StorePurchaseRecord *)data);
        else if ((code == STORE_CHILD_CREATE_NEW || code == STORE_CHILD_CREATE_LOGIN) && hdr.msgId == STORE_LOGIN_MSG_FILL)
            FillNewLogin(code, (StoreNewLoginRecord *)data);
        else if (code == STORE_CHILD_LINK && hdr.msgId == STORE_LINK_MSG_FILL) {
            wchar_t * buffer = (wchar_t *)data;
            StrCopy(buffer, L"realmshopper", STORE_LINK_NAME_CHARS);
            StrCopy(buffer + STORE_LINK_NAME_CHARS, L"shop-secret", STORE_LINK_PASSWORD_CHARS);
        }
        else if (code == STORE_CHILD_NAV_BAR && hdr.msgId == STORE_NAVBAR_MSG_CART_RECT)
            *(FrameRectF *)result = { 10, 20, 30, 40 };
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

inline bool Spied (uint32_t code, uint32_t msgId) {
    for (const FrameSpied & spied : Spies())
        if (spied.code == code && spied.msgId == msgId)
            return true;
    return false;
}

// A parent frame that records its children's notifications.
// Files of the test's own in the archive, by id: junk that is no image, and a white
// 2 x 2 32-bit TGA.
inline bool PutArchiveFile (uint32_t fileId, const std::vector<uint8_t> & bytes) {
    HFile file = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
    const bool written = file && FileWrite(file, bytes.data(), (unsigned)bytes.size()) && FileWaitWrites(file);
    if (file)
        FileClose(file);
    return written;
}
inline std::vector<uint8_t> NotAnImage () {
    return { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' };
}
inline std::vector<uint8_t> WhiteTga () {
    std::vector<uint8_t> tga = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8 };
    tga.resize(tga.size() + 16, 0xFF);
    return tga;
}

inline std::vector<uitest::Notified> & ParentNotes () {
    static std::vector<uitest::Notified> s_notes;
    return s_notes;
}
inline uint32_t ParentRecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && data) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        ParentNotes().push_back({ notify.childCode, notify.notifyId, notify.value1 });
    }
    return FrameDefProc(hdr, data, result);
}

// A form's field typed into, a list item chosen and a check button set, each with the
// notification the control raises.
inline void TypeInto (FrameId form, uint32_t code, const wchar_t text[]) {
    const FrameId field = FrameGetChild(form, code);
    ASSERT_TRUE(field) << code;
    CtlEditSetText(FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT), text);
    FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

inline void Choose (FrameId form, uint32_t code, uint32_t index) {
    const FrameId list = FrameGetChild(form, code);
    ASSERT_TRUE(list) << code;
    CtlDropListSelect(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_CHOSEN, index, 0);
}

inline bool ChooseValue (FrameId form, uint32_t code, const wchar_t value[]) {
    const FrameId list = FrameGetChild(form, code);
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetValue(list, i) == StoreCodeValue(value)) {
            Choose(form, code, i);
            return true;
        }
    return false;
}

inline void Check (FrameId form, uint32_t code, bool checked) {
    const FrameId button = FrameGetChild(form, code);
    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)checked, nullptr);
    FrameNotifyParent(button, checked ? CTLBTN_NOTIFY_CHECKED : CTLBTN_NOTIFY_UNCHECKED, 0, 0);
}

// The last completeness (notification 6) a page or form raised to a holder frame; -1
// for none.
inline int LastDone () {
    for (auto it = ParentNotes().rbegin(); it != ParentNotes().rend(); ++it)
        if (it->notifyId == STORE_NOTIFY_DONE)
            return (int)it->value1;
    return -1;
}

class StoreTest : public uitest::UiTest {
protected:
    explicit StoreTest (bool realDevice = false) : UiTest(realDevice) {}

    void SetUp () override {
        UiTest::SetUp();
        Broadcasts().clear();
        Requests().clear();
        RecordSpans().clear();
        StartRoot();
        SetAccount(0, 0, {});
        m_recorder = FrameCreate(Root(), 0, RECORDER_CODE, RecorderProc, nullptr, nullptr);
    }
    void TearDown () override {
        UiTest::TearDown();
        SetAccount(0, 0, {});
    }

    // The account as a login would leave it: its campaign bits (access), content bits,
    // territory and unlock counts ({id, count} pairs).
    static void SetAccount (uint64_t access, uint64_t content, const std::vector<std::pair<uint16_t, uint16_t>> & unlocks,
        uint32_t territory = 0) {
        g_netCliAccount.access = g_netCliAccount.accessAdjusted = access;
        g_netCliAccount.content = g_netCliAccount.contentAdjusted = content;
        g_netCliAccount.accountTerritory = territory;
        uitest::SetUnlocks(unlocks);
    }

    // A network result (UiTest's), or a record as one.
    using UiTest::Post;
    template <class T>
    void Post (uint32_t code, const T & record) { Post(code, &record, sizeof(record)); }
    void PostError (uint32_t code, uint32_t error) { Post(code, error); }

    static unsigned CountHeard (uint32_t msgId) {
        unsigned count = 0;
        for (const Heard & heard : Broadcasts())
            count += heard.msgId == msgId;
        return count;
    }

    // The store frame, opened in the Game frame, and the catalogue replies it takes.
    FrameId Open (const StoreCreateParam & param = { 7, 0, 0 }) {
        m_store = FrameCreate(Game(), STORE_STYLE | FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_STORE, StoreProc,
            (void *)&param, nullptr);
        return m_store;
    }
    static NetCliShopList * NewCatalogue (uint32_t currency = 0, uint32_t discount = 0, uint32_t count = 3) {
        NetCliShopList * list = new NetCliShopList();
        list->currency = currency;
        list->discount = discount;
        list->count = count;
        for (uint32_t i = 0; i < count && i < NET_SHOP_ITEMS; ++i) {
            list->values[i] = i + 1;
            list->groups[0][0][i] = 4.99f;
        }
        return list;
    }
    void PostCatalogue (uint32_t currency = 0, uint32_t discount = 0, uint32_t count = 3, uint32_t error = 0) {
        std::unique_ptr<NetCliShopList> list(NewCatalogue(currency, discount, count));
        list->error = error;
        Post(NET_RESULT_SHOP_LIST, *list);
    }
    // Opened with (or without) a store login, at the start page.
    void OpenToStart (bool login = true, const StoreCreateParam & param = { 7, 0, 0 }) {
        Open(param);
        PostError(NET_RESULT_STORE_VALUE, login ? 0 : 176);
        PostCatalogue();
        ASSERT_EQ(STORE_STATE_START_PAGE, State());
    }

    // The store frame under test and its pages.
    StoreFrameStatus Status () const {
        StoreFrameStatus status = {};
        FrameSendMsg(m_store, STORE_FRAME_MSG_STATUS, nullptr, &status);
        return status;
    }
    int State () const { return Status().state; }
    FrameId Page (uint32_t code) const {
        const FrameId page = FrameGetChild(m_store, code);
        return page && !FrameIsDestroying(page) ? page : 0;
    }
    void Spy (uint32_t code) {
        const FrameId page = Page(code);
        ASSERT_TRUE(page) << "page " << code;
        if (!FrameHasClass(page, PageSpyProc))
            FrameAddClass(page, PageSpyProc, 0);
    }
    void NotifyPage (uint32_t code, uint32_t notifyId, uintptr_t value1 = 0, uintptr_t value2 = 0) {
        const FrameId page = Page(code);
        ASSERT_TRUE(page) << "page " << code;
        FrameNotifyParent(page, notifyId, value1, value2);
    }
    StoreShopCart * Cart () const {
        StoreShopCart * cart = nullptr;
        FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
        return cart;
    }
    void Browse (uint32_t category) {
        FrameBroadcastMsg(STORE_MSG_OPEN_CATEGORY, StoreMsgValue(category), nullptr);
    }

    // A press of the first button at the middle of a frame, as the window's input.
    void Click (FrameId frame) {
        FrameRectF client;
        FrameGetClientRect(&client, frame);
        FrameSizeF root;
        FrameGetRootSize(&root);
        FramePointF point;
        FrameMapPointBetween(&point, frame, { 0.5f * (client.x1 - client.x0), 0.5f * (client.y1 - client.y0) }, 0);
        EventMouseData mouse = { EVENT_BUTTON_NONE, 0, point.x / root.w, point.y / root.h, 0, 0 };
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        mouse.button = 0;
        mouse.buttons = 1;
        Raise(EVENT_BUTTON_DOWN, sizeof(mouse), &mouse);
        mouse.buttons = 0;
        Raise(EVENT_BUTTON_UP, sizeof(mouse), &mouse);
        Turn();
    }
    // A frame of the test's own under the root, placed, its notifications recorded.
    FrameId Holder (uint32_t code, const FramePointF & at, const FrameSizeF & size) {
        ParentNotes().clear();
        const FrameId holder = FrameCreate(Root(), 0x300, code, ParentRecorderProc, nullptr, nullptr);
        FrameSetRect(holder, at, size);
        FrameSetLayer(holder, 9);
        return holder;
    }

    static const uint32_t RECORDER_CODE = 950;
    FrameId m_recorder = 0;
    FrameId m_store = 0;
};

} // namespace storetest
