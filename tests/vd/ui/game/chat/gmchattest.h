// The chat window's tests: the interface fixture (tests/vd/ui/uitest.h) with the chat
// started as the game interface starts it, a chat window under the root, keys and
// characters raised as the keyboard gives them, and the window's broadcasts recorded.
#pragma once
#include <string>
#include <vector>
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/chat/chat.h"
#include "vd/comm/commcli.h"
#include "vd/guild/guildcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/game/chat/gmchatlocal.h"
#include "vd/ui/game/templates/templates.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uitest.h"

namespace gmchattest {

using namespace uitest;

// What the window broadcast: the message and its name or code, if any.
struct Heard {
    uint32_t     msgId;
    std::wstring text;
    uint32_t     value;
};
inline std::vector<Heard> & HeardMsgs () {
    static std::vector<Heard> s_heard;
    return s_heard;
}
const uint32_t s_heardIds[] = { GMCHAT_UI_MSG_HELP, UI_MSG_OPEN_VOTE, GMCHAT_UI_MSG_EXAMINE,
                                GMCHAT_UI_MSG_EXAMINE_TOGGLE, TEMPLATES_UI_MSG_CODE, UI_MSG_CHAT_POST,
                                UI_MSG_OPEN_URL, GMCHAT_UI_MSG_WHISPER, 0x10000194, 0x10000195 };

inline uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            for (uint32_t id : s_heardIds)
                FrameSubscribeMsg(hdr.frameId, id);
            return 0;
        case UI_MSG_OPEN_VOTE:
            HeardMsgs().push_back({ hdr.msgId, ((const UiMsgOpenVote *)data)->name, ((const UiMsgOpenVote *)data)->value });
            return 0;
        case TEMPLATES_UI_MSG_CODE: {
            const TemplatesCodeRequest & msg = *(const TemplatesCodeRequest *)data;
            HeardMsgs().push_back({ hdr.msgId, std::wstring(msg.code) + L"|" + msg.name, msg.type });
            return 0;
        }
        case UI_MSG_OPEN_URL: {
            const std::string url = (const char *)data;
            HeardMsgs().push_back({ hdr.msgId, std::wstring(url.begin(), url.end()), 0 });
            return 0;
        }
        case UI_MSG_CHAT_POST: {
            const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
            HeardMsgs().push_back({ hdr.msgId, post.coded ? post.coded : L"", post.channel });
            return 0;
        }
        default:
            if (hdr.msgId >= FRAME_MSG_GAME) {
                HeardMsgs().push_back({ hdr.msgId, L"", 0 });
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, data, result);
}

class ChatTest : public UiTest {
protected:
    // realDevice: Wine's Direct3D 9 device (the captures) in place of the recording driver.
    explicit ChatTest (bool realDevice = false) : UiTest(realDevice) {}
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ChatStart();
        ChatEditTrackOn();
        CommCliResetHistory();
        // The slash key bound to the slash-command key.
        FrameKeyGetRemapTable(FRAME_KEYS, m_keys);
        uint32_t keys[FRAME_KEYS];
        FrameKeyGetRemapTable(FRAME_KEYS, keys);
        keys[SLASH_KEY] = 192;
        FrameKeySetRemapTable(FRAME_KEYS, keys);
        HeardMsgs().clear();
        OpenedUrls().clear();
        FrameCreate(Root(), 0, 901, RecorderProc, nullptr, nullptr);
        for (unsigned pref = 4; pref <= 10; ++pref)
            PrefSetFlag(pref, 0);
        PrefSetFlag(86, 0);
        PrefSetFlag(47, 0);
    }
    void TearDown () override {
        if (m_chat)
            FrameDestroy(m_chat);
        FrameKeySetRemapTable(FRAME_KEYS, m_keys);
        ChatEditTrackOff();
        ChatStop();
        UiTest::TearDown();
    }
    // The chat window as the HUD makes it, at the lower left of the screen.
    FrameId Open (uint32_t state = GMCHAT_STATE_IDLE, uint32_t tab = 0) {
        PrefSetValue(PREF_VALUE_CHAT_STATE, state);
        PrefSetValue(PREF_VALUE_CHAT_TAB, tab);
        m_chat = FrameCreate(Root(), 0, 12, GmChatProc, nullptr, L"Chat");
        FrameSetRect(m_chat, { 10, 10 }, { 400, 300 });
        Turn();
        return m_chat;
    }
    FrameId Line () const { return FrameGetChild(m_chat, GMCHAT_CHILD_MESSAGE); }
    FrameId Name () const { return FrameGetChild(m_chat, GMCHAT_CHILD_NAME); }
    FrameId Tabs () const { return FrameGetChild(m_chat, GMCHAT_CHILD_TABS); }
    FrameId Log () const { return FrameGetChild(m_chat, GMCHAT_CHILD_LOG); }
    FrameId LogList () const { return CtlViewGetPage(FrameGetChild(Log(), 0)); }
    static std::wstring Text (FrameId edit) {
        wchar_t text[256];
        CtlEditGetText(edit, 256, text);
        return text;
    }
    // The current tab: the strip's selected page.
    int32_t Tab () const {
        int32_t page = -1;
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_GET_CURRENT, nullptr, &page);
        return page;
    }
    bool TabEnabled (uint32_t tab) const {
        uint32_t enabled = 0;
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_IS_TAB_ENABLED, (void *)(uintptr_t)tab, &enabled);
        return enabled != 0;
    }
    uint32_t State () const { return PrefGetValue(PREF_VALUE_CHAT_STATE); }
    // A key pressed while nothing has the keyboard focus, as in the game view.
    void HotKey (uint32_t key, uint32_t modifiers = 0) {
        FrameSetFocus(0);
        Key(key, modifiers);
    }
    // A key to the focus (or whoever registered it).
    void Key (uint32_t key, uint32_t modifiers = 0) {
        const EventKeyData down = { key, 0, modifiers };
        Raise(EVENT_KEY_DOWN, sizeof(down), &down);
        const EventKeyData up = { key, 0, modifiers };
        Raise(EVENT_KEY_UP, sizeof(up), &up);
        Turn();
    }
    // Each character with a key held around it, as the keyboard gives them (a character
    // reaches the focus only after a key did).
    void Type (const wchar_t text[]) {
        for (const wchar_t * p = text; *p; ++p) {
            const EventKeyData key = { CARRIER_KEY, 0, 0 };
            Raise(EVENT_KEY_DOWN, sizeof(key), &key);
            const EventCharData c = { (uint16_t)*p, 0, 1, 0 };
            Raise(EVENT_CHAR, sizeof(c), &c);
            Raise(EVENT_KEY_UP, sizeof(key), &key);
        }
        Turn();
    }
    // A line typed into the focused message line and sent with Return.
    void Say (const wchar_t text[]) {
        FrameSetFocus(Line());
        Type(text);
        Key(20);
    }
    // The text the comm client sent last (the history starts empty in each test, and no
    // test sends 16 texts), empty when none.
    static std::wstring LastSent () {
        std::wstring last;
        for (unsigned slot = 0; slot < COMM_HISTORY_SLOTS; ++slot)
            if (const wchar_t * text = CommCliGetHistory(slot))
                last = text;
        return last;
    }
    // A line posted as the comm client posts its texts, kept in the history as the root
    // keeps it.
    static void PostLine (uint32_t commType, const wchar_t coded[]) {
        if (TextValidateCoded(coded))
            ChatLogAdd(coded, commType);
        UiMsgChatPost post = { commType, coded };
        FrameBroadcastMsg(UI_MSG_CHAT_POST, &post, nullptr);
    }
    static const wchar_t * Literal (const wchar_t text[]) {
        return TextEncode(8, TEXT_PARAM_STR_FIRST, text, 0);
    }
    // The log's line frames from the oldest.
    std::vector<FrameId> Lines () const {
        std::vector<FrameId> lines;
        FrameId item = 0;
        uint32_t itemId = 0;
        CtlFrameListGetRelativeItem(LogList(), CTL_FLIST_REL_FIRST, 0, &item, &itemId);
        while (item) {
            lines.push_back(item);
            FrameId next = 0;
            uint32_t nextId = 0;
            CtlFrameListGetRelativeItem(LogList(), CTL_FLIST_REL_AFTER, itemId, &next, &nextId);
            item = next;
            itemId = nextId;
        }
        return lines;
    }
    static std::wstring LineCoded (FrameId line) {
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(line, 0), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static std::vector<std::wstring> Urls () {
        std::vector<std::wstring> urls;
        for (const gmchattest::Heard & h : HeardMsgs())
            if (h.msgId == UI_MSG_OPEN_URL)
                urls.push_back(h.text);
        return urls;
    }
    static bool Heard (uint32_t msgId, const std::wstring & text = L"") {
        for (const gmchattest::Heard & h : HeardMsgs())
            if (h.msgId == msgId && (text.empty() || h.text == text))
                return true;
        return false;
    }

    static const uint32_t SLASH_KEY = 15;
    static const uint32_t CARRIER_KEY = 65;     // 'A'; the chat acts on no letter
    FrameId  m_chat = 0;
    uint32_t m_keys[FRAME_KEYS];
};

} // namespace gmchattest
