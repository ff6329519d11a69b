// The store's tests: the interface fixture (tests/vd/ui/uitest.h) with the account state
// the cart reads set by the test, the store's broadcasts recorded, the store's requests
// recorded in place of the login client's (their records copied before the store wipes
// them) and the replies raised as the login client posts them.
#pragma once
#include <cstring>
#include <string>
#include <vector>
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "vd/net/cli/gclocal.h"
#include "vd/ui/store/store.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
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

inline uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        for (uint32_t msgId = STORE_MSG_LINE_ADDED; msgId <= STORE_MSG_LINK_ENTERED; ++msgId)
            if (msgId != STORE_MSG_GET_CART && msgId != STORE_MSG_GET_CATEGORY)
                FrameSubscribeMsg(hdr.frameId, msgId);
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
    std::string               name;      // "select", "list", "listalt", "form", "text", "purchase", "close"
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
    };
    return s_calls;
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
    // The store frames go with the interface, still talking to the recorder.
    void TearDown () override {
        UiTest::TearDown();
        StoreSetNetCalls(nullptr);
        SetAccount(0, 0, {});
    }

    // The account as a login would leave it: its campaign bits (access), content bits,
    // territory and unlock counts ({id, count} pairs).
    static void SetAccount (uint64_t access, uint64_t content, const std::vector<std::pair<uint16_t, uint16_t>> & unlocks,
        uint32_t territory = 0) {
        g_netCliAccount.access = g_netCliAccount.accessAdjusted = access;
        g_netCliAccount.content = g_netCliAccount.contentAdjusted = content;
        g_netCliAccount.accountTerritory = territory;
        std::vector<uint8_t> bytes;
        for (const auto & unlock : unlocks)
            for (uint16_t half : { unlock.first, unlock.second }) {
                bytes.push_back((uint8_t)half);
                bytes.push_back((uint8_t)(half >> 8));
            }
        NetCliSetUnlocks(bytes.data(), (unsigned)bytes.size());
    }

    // A network result, raised as the login client posts it.
    void Post (uint32_t code, const void * payload, uint32_t bytes) {
        std::vector<uint8_t> event(sizeof(EventNetHdr) + bytes);
        const EventNetHdr hdr = { code, 0, bytes };
        memcpy(event.data(), &hdr, sizeof(hdr));
        if (bytes)
            memcpy(event.data() + sizeof(hdr), payload, bytes);
        Raise(EVENT_NET, (unsigned)event.size(), event.data());
    }
    template <class T>
    void Post (uint32_t code, const T & record) { Post(code, &record, sizeof(record)); }
    void PostError (uint32_t code, uint32_t error) { Post(code, error); }

    static unsigned CountHeard (uint32_t msgId) {
        unsigned count = 0;
        for (const Heard & heard : Broadcasts())
            count += heard.msgId == msgId;
        return count;
    }

    static const uint32_t RECORDER_CODE = 950;
    FrameId m_recorder = 0;
};

} // namespace storetest
