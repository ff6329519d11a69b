// The chat folder's fixture: an event context with the frame system (so that handlers
// of event 35 and UI broadcasts work as in the game), a listener frame recording the
// chat's, the friend list's and the comm client's posts, the per-process user folder,
// and helpers that raise login-server notifications.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "support/ddirecorder.h"
#include "support/framesys.h"
#include "support/install.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "vd/chat/chat.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/trade/tradecli.h"

namespace chattest {

// One broadcast as the listener saw it, its payload copied.
struct Post {
    uint32_t     msg;
    uint32_t     channel;       // 0x1000007E
    std::wstring coded;         // 0x1000007E
    uint32_t     words[3];      // the friend messages' ids, categories and statuses
    std::wstring name;
};

std::vector<Post> & Posts ();
uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void * result);

class CChatTest : public ::testing::Test {
protected:
    void SetUp () override;
    void TearDown () override;

    // Event 35 with key 0 and the record's bytes.
    void Notify (uint32_t code, const void * record, unsigned bytes);
    template <class T>
    void Notify (uint32_t code, const T & record) { Notify(code, &record, sizeof(record)); }
    // The posts of one message id, in order.
    std::vector<Post> PostsOf (uint32_t msg) const;
    std::wstring UserFolder () const;

    // The login-server client on this context, against the realm's login server, and
    // turns of the context (the socket thread posts to it) until done() or 20 s.
    void StartNet (const char control[] = nullptr);     // control: a realm command before the start
    void StopNet ();
    // Connects the realm's game server and turns until its key is agreed (result 30).
    void ConnectGame ();
    bool Pump (bool (* done) (void *), void * param = nullptr);
    bool m_net = false;

    ddirec::CRecorder      m_driver;
    framesys::CFrameSystem m_sys;
    FrameId                m_listener = 0;
};

} // namespace chattest
