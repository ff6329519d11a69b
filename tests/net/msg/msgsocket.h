// Sockets for the message-layer tests: a platform socket whose received bytes wait for
// the test thread (which owns the message connection, as the client thread does), and
// a plain loopback listener that reads what the client sends. Every wait is bounded.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/oscritsect.h"

namespace msgtest {

const unsigned SOCKET_WAIT_MS = 20000;

class CTestSocket {
public:
    CTestSocket ();
    ~CTestSocket ();                                // disconnects and releases
    CTestSocket (const CTestSocket &) = delete;
    CTestSocket & operator= (const CTestSocket &) = delete;

    bool        Connect (const ExeAddr & addr);     // false when not connected in time
    ExeSocket * Sock () const { return m_sock; }
    // What arrived since the last call, waiting up to timeoutMs for something.
    std::vector<uint8_t> Take (unsigned timeoutMs = SOCKET_WAIT_MS);
    bool        Disconnected () const;

private:
    static int Notify (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot);

    unsigned             m_index;
    ExeSocket *          m_sock = nullptr;
    CCritSect            m_lock;
    std::vector<uint8_t> m_received;
    HANDLE               m_connected;
    HANDLE               m_arrived;
    HANDLE               m_disconnected;
};

// "host:port" as a platform address.
bool AddrFromText (const std::string & text, ExeAddr * addr);

// A loopback listener and the one connection it accepts, read with blocking calls.
class CLoopbackListener {
public:
    CLoopbackListener ();
    ~CLoopbackListener ();
    const ExeAddr & Addr () const { return m_addr; }
    bool Accept ();
    // Exactly `bytes` bytes, or fewer when the wait runs out.
    std::vector<uint8_t> Read (size_t bytes);
    // Bytes that can be read at once; use after all a single send has been read.
    bool Pending ();

private:
    SOCKET  m_listener;
    SOCKET  m_conn = INVALID_SOCKET;
    ExeAddr m_addr;
};

} // namespace msgtest
