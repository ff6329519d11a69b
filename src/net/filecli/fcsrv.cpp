// Packets, server to client (a type without a row is a protocol error):
//   1  >= 8   ignored
//   2  >= 32  information: u32 at 4 third value, 8 dependency-list file id, 12 program
//             file id, 28 program file id (used when non-zero)
//   5  >= 20  file header: file id, uncompressed bytes, transfer bytes, CRC (current only)
//   6  >= 5   file data (current only)
//   9  >= 4   ignored (current only)
//   15 >= 8   u32 file id: requests sent after it were dropped (current only)
// Client to server: 3 requests {file id, version held} x n, 7 acknowledgement {bytes},
// 8 keep-alive, 15 cancel, 16 window {4, bytes}.
#include <cstring>
#include "net/filecli/fcsrv.h"
#include "net/filecli/fclocal.h"
#include "net/filecli/filecli.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/profile.h"
#include "base/rtl/random.h"
#include "base/services/dnsname.h"

namespace {

// Values run up to PKT_WINDOW, which also sizes s_minSize; an incoming type of 16 or more is
// refused before the table is read.
enum {
    PKT_ACCEPT  = 1,
    PKT_INFO    = 2,
    PKT_REQUEST = 3,
    PKT_HEADER  = 5,
    PKT_DATA    = 6,
    PKT_ACK     = 7,
    PKT_KEEP    = 8,
    PKT_IGNORED = 9,
    PKT_CANCEL  = 15,
    PKT_WINDOW  = 16,
};

// Set when the information packet is accepted and cleared by Lost; Choose considers only servers
// that have it.
const unsigned SERVER_READY  = 1;
// The connect failed, or the connection ended before the server was ready. The next attempt then
// changes the port.
const unsigned SERVER_FAILED = 4;

const unsigned SEQUENCE_START        = 0xF1;
const unsigned WINDOW_START          = 0x4000;
const unsigned WINDOW_MODE1_START    = 512;
const unsigned WINDOW_MAX            = 0x8000;
const unsigned WINDOW_MIN            = 512;
// Indexed by s_windowMode. A round trip up to the target counts as fast, one of twice the target
// or more as slow.
const unsigned WINDOW_TARGET_MS[2]   = { 10000, 500 };
const unsigned TIMER_MS              = 300;
const unsigned LOOKUP_EVERY_MS       = 30000;
// A server waits 10 s after its last attempt or loss. The shorter centre limit below also holds
// back the other servers of that centre.
const unsigned RETRY_SERVER_MS       = 10000;
const unsigned RETRY_CENTRE_MS       = 5000;
const unsigned PENDING_MAX           = 5;
const unsigned PENDING_CENTRE_MAX    = 2;
// A ready server below this latency is taken at once; a slower one is taken only when every data
// centre has settled (see Choose).
const unsigned LATENCY_WAIT_MS       = 200;
const unsigned LATENCY_SWITCH_MS     = 50;
const unsigned KEEPALIVE_MS          = 300000;
const unsigned TIMEOUT_BUSY_MS       = 30000;
const unsigned TIMEOUT_IDLE_MS       = 360000;
// Counted in timer ticks: 17 x 300 ms, so a changed port is saved about 5.1 s later.
const unsigned PORT_SAVE_TICKS       = 17;
// One leading byte and five 32-bit words: 1 + 5 x 4 = 21.
const unsigned GREETING_BYTES        = 21;
const unsigned HEADER_BYTES          = 4;
const unsigned NAME_DONE             = 3;

// Smallest whole packet, header included, indexed by type. 0 marks a type that the client does not
// accept, so a new incoming type needs an entry here as well as a case in Dispatch.
const unsigned s_minSize[PKT_WINDOW] = { 0, 8, 32, 0, 0, 20, 5, 0, 0, 4, 0, 0, 0, 0, 0, 8 };

// One known address of a data centre. LookupProc creates the record and it stays through failures
// and reconnects until shutdown. Socket callbacks carry its serial rather than a pointer, so a
// late one finds either the record or nothing. A record with connectKey or sock set must not be
// deleted, because a notification for it is still to come.
struct FileServer {
    unsigned   serial;
    ExeAddr    addr;
    unsigned   dataCentre;
    unsigned   flags;
    unsigned   connectKey;         // while connecting
    ExeSocket * sock;              // while connected
    // Milliseconds from the start of the connect to the first information packet, so connecting is
    // included. Meaningful only with SERVER_READY.
    unsigned   latency;
    // Start of the last connect, or the time the server was lost. The retry waits and the settling
    // test in Choose both count from it.
    unsigned   attemptTime;
    // File bytes received since the last acknowledgement.
    unsigned   unackBytes;
    unsigned   recvTime;
    unsigned   keepAliveTime;
    uint32_t   programFileId;
    uint32_t   depListFileId;
    uint32_t   third;
    // Sequence byte put in every packet sent. It moves on only once serverSequence has caught up,
    // so one round trip is timed at a time.
    uint8_t    sequence;
    uint8_t    serverSequence;
    unsigned   fastCount;
    unsigned   slowCount;
    unsigned   stepTime;
    // The window the server is taken to know; Announce stays silent while it equals the wanted
    // one.
    unsigned   announcedWindow;
    // One window per window mode, each adapted only while its mode is on. The fast and slow counts
    // are shared by both.
    unsigned   window[2];
    // Buffer for packets too large to parse in place, allocated on first need and freed at the
    // disconnect.
    uint8_t *  assembly;
    unsigned   assemblyPos;
    // Full size of the packet being assembled; 0 means that none is.
    unsigned   assemblyEnd;
#if defined(VD_TEST_BUILD)
    bool       detached;           // a test server: no socket, yet connected
#endif
};

// The single file now arriving. received never exceeds transferBytes, which the bounds check in
// Dispatch relies on when it subtracts them.
struct FileInTransfer {
    uint32_t  fileId;
    uint32_t  outputBytes;
    uint32_t  transferBytes;
    uint32_t  crc;
    uint32_t  received;
    uint8_t * data;             // null: no file in transfer
};

} // namespace

// Guards the state below. It is released around calls into the file client, around starting
// lookups and while the port is saved, so state read before such a call must be checked again
// after it.
static CCritSect             s_srvLock;
static TArray<FileServer *>  s_centres[FILESRV_DATA_CENTRES];   // connect order
static FileServer *          s_currSrv;
static FileInTransfer        s_file;
static uint32_t              s_totalBytes;
static unsigned              s_windowMode;
// Set by the file client through FileSrvSetBusy. It selects the short time-out and holds back
// acknowledgements until a window is full.
static bool                  s_busy;
static bool                  s_stopping;
static bool                  s_started;
static bool                  s_fqdn;
static unsigned              s_lookupPending;                  // bit n - 1: name n
static unsigned              s_nameDone[FILESRV_NAMES];
// 0 means that no lookup has run since the start, so Lookup never stores 0 as a time.
static unsigned              s_lastLookup;
static unsigned              s_pending;
static unsigned              s_pendingCentre[FILESRV_DATA_CENTRES];
// Ticks left until the port is saved; 0 when no save is due.
static unsigned              s_portSaveTicks;
static unsigned              s_port = FILESRV_DEFAULT_PORT;
static unsigned              s_nextSerial;
static unsigned              s_reports;          // servers reported current or lost
static ExeTimer *            s_timer;
#if defined(VD_TEST_BUILD)
static FileSrvFileProc       s_fileProc = FileCliFileReceived;
static FileSrvReportHook     s_reportHook;
#endif

// Data centre of each name, at index number - 1: name 7 is at index 6 and belongs to centre 2.
static const unsigned s_dns2dc[FILESRV_NAMES] = { 0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1 };

static int  SocketProc (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot);
static void Choose ();

unsigned FileSrvNameDataCentre (unsigned number) {
    ASSERT(number >= 1 && number <= FILESRV_NAMES);
    return s_dns2dc[number - 1];
}

//============================================================================
// Server records (server lock held)
//============================================================================

static FileServer * FindBySerial (unsigned serial) {
    // Searches all centres, as a callback brings only the serial. Null means that the record is
    // gone, and callers treat the notification as stale.
    for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc)
        for (unsigned i = 0; i < s_centres[dc].Count(); ++i)
            if (s_centres[dc][i]->serial == serial)
                return s_centres[dc][i];
    return nullptr;
}

static FileServer * FindByAddr (const ExeAddr & addr) {
    for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc)
        for (unsigned i = 0; i < s_centres[dc].Count(); ++i)
            if (ExeAddrEqual(s_centres[dc][i]->addr, addr))
                return s_centres[dc][i];
    return nullptr;
}

static unsigned ServerCount () {
    // Counts known servers, connected or not.
    unsigned count = 0;
    for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc)
        count += s_centres[dc].Count();
    return count;
}

static bool IsConnected (const FileServer * server) {
#if defined(VD_TEST_BUILD)
    if (server->detached)
        return true;
#endif
    return server->sock != nullptr;
}

// A complete file for the file client (the server lock released).
static bool FileReceived (uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t transferBytes, void * data) {
#if defined(VD_TEST_BUILD)
    return s_fileProc(fileId, crc, outputBytes, transferBytes, data);
#else
    return FileCliFileReceived(fileId, crc, outputBytes, transferBytes, data);
#endif
}

static void Send (FileServer * server, unsigned type, const void * body, unsigned bodyBytes) {
    // Without a socket nothing is sent and no error is reported; a detached test server passes
    // through here too.
    if (!server->sock)
        return;
    // The largest body is a full request batch of 8 bytes per file, the limit that the assertion
    // checks.
    uint8_t packet[HEADER_BYTES + 8 * FILESRV_BATCH + 8];
    ASSERT(bodyBytes <= sizeof(packet) - HEADER_BYTES - 8);
    unsigned size = HEADER_BYTES + bodyBytes;
    packet[0] = server->sequence;
    packet[1] = (uint8_t)type;
    // The size counts the header and is little-endian: a keep-alive without a body is sent as 4,
    // 0.
    packet[2] = (uint8_t)size;
    packet[3] = (uint8_t)(size >> 8);
    if (bodyBytes)
        memcpy(packet + HEADER_BYTES, body, bodyBytes);
    ExeSocketSend(server->sock, packet, size);
}

static void SendU32 (FileServer * server, unsigned type, uint32_t value) {
    Send(server, type, &value, sizeof(value));
}

static void Announce (FileServer * server) {
    unsigned window = server->window[s_windowMode];
    if (window == server->announcedWindow)
        return;
    // Recorded before sending, so repeated calls with the same window cost nothing.
    server->announcedWindow = window;
    uint32_t body[2] = { 4, window };
    Send(server, PKT_WINDOW, body, sizeof(body));
}

static void StepSequence (FileServer * server) {
    // Starts a new round-trip measurement only when the server has answered the last one. From
    // 0xF1 on both sides the client goes to 0xF2; further calls do nothing until a packet with
    // 0xF2 arrives and OnData takes the time since stepTime.
    if (server->sequence == server->serverSequence) {
        ++server->sequence;
        server->stepTime = ExeTimeGetMs();
    }
}

static void SendAck (FileServer * server) {
    SendU32(server, PKT_ACK, server->unackBytes);
    server->unackBytes = 0;
}

static void DiscardFile () {
    // Also called with no transfer running. Clearing the whole record sets data to null, which is
    // the mark for that state.
    MemFree(s_file.data);
    memset(&s_file, 0, sizeof(s_file));
}

// The server lock is left and taken again around the file client's call: the caller
// must not rely on server state read before.
static void Lost (FileServer * server) {
    server->flags      &= ~SERVER_READY;
    // The server now waits the full retry time, and its centre the shorter one, before a new
    // connect.
    server->attemptTime = ExeTimeGetMs();
    if (server != s_currSrv)
        return;
    // Cleared before the lock is left, so that other threads no longer send to this server while
    // the loss is being reported.
    s_currSrv = nullptr;
    DiscardFile();
    const unsigned report = ++s_reports;
    s_srvLock.Leave();
    FileCliSetServerInfo(report, 0, 0, 0);
    s_srvLock.Enter();
}

static void Fail (FileServer * server, const char reason[]) {
    wchar_t text[32];
    ExeAddrToString(server->addr, text, ARRSIZE(text), EXE_ADDR_FORMAT_ADDR_PORT);
    LogMsg(2, "File server %S: %s", text, reason);
    // sock stays set here; the disconnect notification clears it and releases the socket.
    if (server->sock)
        ExeSocketDisconnect(server->sock, true);
    Lost(server);
}

//============================================================================
// Connecting and choosing
//============================================================================

static void ConnectCentre (unsigned dc, unsigned now) {
    // Starts at most one connect per call, within the limits on pending connects overall and per
    // centre.
    TArray<FileServer *> & list = s_centres[dc];
    if (s_pending >= PENDING_MAX || s_pendingCentre[dc] >= PENDING_CENTRE_MAX)
        return;
    // A server tried or lost in the last 5 s holds back the whole centre. The signed difference
    // also treats a stamp slightly later than now as recent: now 100 and stamp 105 give -5, below
    // the limit.
    for (unsigned i = 0; i < list.Count(); ++i)
        if ((int)(now - list[i]->attemptTime) < (int)RETRY_CENTRE_MS)
            return;
    for (unsigned i = 0; i < list.Count(); ++i) {
        FileServer * server = list[i];
        if (server->connectKey || server->sock || (int)(now - server->attemptTime) < (int)RETRY_SERVER_MS)
            continue;
        // Moved to the end of the list, so the next attempt begins with the servers that have
        // waited longest.
        list.RemoveAt(i);
        list.Add(server);
        server->attemptTime = now;
        // After a failure the other port is tried: the alternative one becomes the default, any
        // other becomes the alternative. The flag is cleared so that only a new failure changes
        // the port again.
        if (server->flags & SERVER_FAILED) {
            server->flags &= ~SERVER_FAILED;
            unsigned port = ExeAddrGetPort(server->addr);
            ExeAddrSetPort(&server->addr, port == FILESRV_ALT_PORT ? FILESRV_DEFAULT_PORT : FILESRV_ALT_PORT);
        }
        ++s_pending;
        ++s_pendingCentre[dc];
        uint8_t greeting[GREETING_BYTES] = { 1 };
        const uint32_t words[5] = { 0, 0x001000F1, 1, 0, 0 };
        // Copied bytewise because the words start at offset 1, unaligned.
        memcpy(greeting + 1, words, sizeof(words));
        unsigned key = 0;
        server->connectKey = ~0u;      // marks the connect as started before its key is known
        ExeSocketConnect(&key, server->addr, SocketProc, 0, server->serial, greeting, sizeof(greeting), 0, 0, 0, 0);
        // If the notification arrived during the call, it has already set connectKey to 0. Storing
        // the key then would mark the server as connecting for good: it would never be retried,
        // and shutdown would wait for it endlessly.
        if (server->connectKey == ~0u)
            server->connectKey = key;
        return;
    }
}

static void Connect (unsigned which) {
    // While a server is current no new connects start; those already running go on and may still
    // supply a faster server. FILESRV_DATA_CENTRES as the argument stands for all centres.
    if (s_currSrv || s_stopping)
        return;
    unsigned now = ExeTimeGetMs();
    for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc)
        if (which == FILESRV_DATA_CENTRES || which == dc)
            ConnectCentre(dc, now);
}

static void MakeCurrent (FileServer * server) {
    s_currSrv = server;
    // The other connections are closed, but their records stay for later attempts.
    for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc)
        for (unsigned i = 0; i < s_centres[dc].Count(); ++i) {
            FileServer * other = s_centres[dc][i];
            if (other != server && other->sock)
                ExeSocketDisconnect(other->sock, true);
        }
    // Silence is counted from now on, not from when this server last sent something while it was
    // only a candidate.
    unsigned now          = ExeTimeGetMs();
    server->recvTime      = now;
    server->keepAliveTime = now;
    // In mode 1 the wanted 512 differs from the 0x4000 assumed at the connect, so it is sent; in
    // mode 0 a fresh connection needs no packet.
    Announce(server);
    unsigned port = ExeAddrGetPort(server->addr);
    // The port that worked is used for addresses found later. A countdown already running is not
    // restarted: SavePort reads s_port when it ends and so writes the latest value.
    if (port != s_port) {
        s_port = port;
        if (!s_portSaveTicks)
            s_portSaveTicks = PORT_SAVE_TICKS;
    }
    // Copied while the lock is held, since the record may change or go once it is released.
    uint32_t program = server->programFileId, depList = server->depListFileId, third = server->third;
    // Counted under the lock: another thread may lose this server before the report
    // arrives, and the file client keeps whichever report was counted last.
    const unsigned report = ++s_reports;
#if defined(VD_TEST_BUILD)
    const FileSrvReportHook hook = s_reportHook;
#endif
    s_srvLock.Leave();
#if defined(VD_TEST_BUILD)
    if (hook)
        hook();
#endif
    FileCliSetServerInfo(report, program, depList, third);
    s_srvLock.Enter();
}

static void Choose () {
    // Picks the ready server with the lowest latency and makes it current, or leaves things as
    // they are. It may leave the lock. Replacing the current server goes through Lost, after which
    // the state can differ, so the choice is repeated, at most four times.
    for (unsigned round = 0; round < 4 && !s_stopping; ++round) {
        unsigned now = ExeTimeGetMs();
        bool settled = true;
        FileServer * candidate = nullptr;
        for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc) {
            unsigned servers = s_centres[dc].Count(), ready = 0, tried = 0;
            for (unsigned i = 0; i < servers; ++i) {
                FileServer * server = s_centres[dc][i];
                unsigned age = now - server->attemptTime;
                if (server->flags & SERVER_READY) {
                    ++ready;
                    // On equal latency the first one found stays.
                    if (!candidate || server->latency < candidate->latency)
                        candidate = server;
                }
                // An attempt counts as tried once it has had more than 3 s without becoming ready,
                // and until its retry is due at 10 s. A server just found is stamped 10001 ms back
                // and so does not count yet.
                if ((server->flags & SERVER_READY) || (age > 3000 && age < RETRY_SERVER_MS))
                    ++tried;
            }
            // A centre is settled with a ready server, with no servers, or when two have been
            // tried (one if it has only one). With three servers known and one tried it is still
            // open.
            if (!(ready || !servers || tried >= (servers < 2 ? servers : 2)))
                settled = false;
        }
        if (!candidate || candidate == s_currSrv)
            return;
        // A latency of 150 is taken at once; 250 waits for the centres that may still offer a
        // faster server.
        if (candidate->latency >= LATENCY_WAIT_MS && !settled)
            return;
        if (s_currSrv) {
            // Changing servers discards the file in transfer, so it takes a gain of at least 50
            // ms: with a candidate at 80, a current server at 120 stays and one at 130 is
            // replaced.
            if (s_currSrv->latency < candidate->latency + LATENCY_SWITCH_MS)
                return;
            // Kept by value because Lost leaves the lock and the candidate's record may be gone
            // afterwards; it is looked up again by address.
            ExeAddr addr = candidate->addr;
            FileServer * old = s_currSrv;
            if (old->sock)
                ExeSocketDisconnect(old->sock, true);
            Lost(old);
            candidate = FindByAddr(addr);
            // Another thread may have made a server current or lost the candidate meanwhile; then
            // the choice starts over.
            if (!candidate || !(candidate->flags & SERVER_READY) || s_currSrv)
                continue;
        }
        MakeCurrent(candidate);
        return;
    }
}

//============================================================================
// Lookups
//============================================================================

static void LookupProc (void * param, const wchar_t name[], unsigned count, const ExeAddr addrs[]) {
    (void)name;
    unsigned number = (unsigned)(uintptr_t)param;
    s_srvLock.Enter();
    // Cleared even while stopping, because shutdown waits until no lookup is pending.
    s_lookupPending &= ~(1u << (number - 1));
    unsigned dc = s_dns2dc[number - 1];
    if (!s_stopping) {
        for (unsigned i = 0; i < count; ++i) {
            ExeAddr addr = addrs[i];
            ExeAddrSetPort(&addr, s_port);
            // Several names may give the same address; it keeps the record and the centre of the
            // name that brought it first.
            if (FindByAddr(addr))
                continue;
            FileServer * server = new FileServer;
            memset(server, 0, sizeof(*server));
            server->serial      = ++s_nextSerial;
            server->addr        = addr;
            server->dataCentre  = dc;
            // Dated back past both retry waits, so the Connect below may try the server at once.
            server->attemptTime = ExeTimeGetMs() - RETRY_SERVER_MS - 1;
            s_centres[dc].Add(server);
        }
        // Only a name that gave an address is finished; one without a result is looked up again in
        // a later round.
        if (count) {
            s_nameDone[number - 1] = NAME_DONE;
            Connect(dc);
        }
        Choose();
    }
    s_srvLock.Leave();
}

static void Lookup () {
    unsigned now = ExeTimeGetMs();
    // The timer calls this on every tick without a current server; a round of lookups starts at
    // most every 30 s.
    if (s_lastLookup && (int)(now - s_lastLookup) < (int)LOOKUP_EVERY_MS)
        return;
    // A clock reading of exactly 0 is stored as 1, since 0 means never.
    s_lastLookup = now ? now : 1;
    unsigned order[FILESRV_NAMES], count = 0;
    for (unsigned n = 1; n <= FILESRV_NAMES; ++n)
        if (s_nameDone[n - 1] != NAME_DONE)
            order[count++] = n;
    if (!count)
        return;
    // The names in a random order, so that clients spread over the servers.
    unsigned seed = ExeTimeGetMs();
    for (unsigned i = 0; i < 2 * count; ++i) {
        seed = seed * 1103515245 + 12345;
        // The low bits of such a generator repeat after short periods, so the index is taken from
        // higher ones.
        unsigned a = (seed >> 8) % count;
        seed = seed * 1103515245 + 12345;
        unsigned b = (seed >> 8) % count;
        unsigned t = order[a];
        order[a] = order[b];
        order[b] = t;
    }
    for (unsigned i = 0; i < count; ++i) {
        unsigned number = order[i];
        // A name has one lookup running at a time, so its single bit is enough to track it.
        if (s_lookupPending & (1u << (number - 1)))
            continue;
        // Set before the call, as LookupProc may clear it before ExeAddrLookup returns.
        s_lookupPending |= 1u << (number - 1);
        wchar_t host[128];
        DnsNameBuild(DNS_BASE_MAKER, L"File", number, 1, ARRSIZE(host), host, s_fqdn ? DNS_NAME_FLAG_FQDN : 0);
        unsigned cancelId;
        s_srvLock.Leave();      // a lookup may complete at once, on the lookup thread
        ExeAddrLookup(&cancelId, LookupProc, host, s_port, (void *)(uintptr_t)number);
        s_srvLock.Enter();
    }
}

//============================================================================
// Receiving
//============================================================================

static void AdaptWindow (FileServer * server, unsigned roundTrip) {
    // Four fast round trips in a row double the window and four slow ones halve it. One between
    // the target and twice the target clears both counts, and so does one that breaks the opposite
    // run, which is itself not counted. In mode 0 four answers within 10 s raise 0x4000 to 0x8000,
    // 12 s starts the counting again, and 20 s counts as slow.
    unsigned target = WINDOW_TARGET_MS[s_windowMode];
    unsigned & window = server->window[s_windowMode];
    bool changed = false;
    if (roundTrip < 2 * target) {
        if (roundTrip > target || server->slowCount)
            server->fastCount = server->slowCount = 0;
        else if (++server->fastCount == 4) {
            window  = window * 2 > WINDOW_MAX ? WINDOW_MAX : window * 2;
            changed = true;
        }
    }
    else {
        if (server->fastCount)
            server->fastCount = server->slowCount = 0;
        else if (++server->slowCount == 4) {
            window /= 2;
            // Halving 1024 gives 512, and halving 512 gives 256, which is put back to 512.
            if (window < 1024)
                window = WINDOW_MIN;
            changed = true;
        }
    }
    if (changed) {
        // The next change needs four new measurements. At either limit the window may be
        // unchanged, and Announce then sends nothing.
        server->fastCount = server->slowCount = 0;
        Announce(server);
    }
}

static bool IsContentId (uint32_t fileId) {
    return fileId && !(fileId & FILE_ID_RESERVED_BIT);
}

// Handles one whole packet; false fails the connection. May leave the lock.
static bool Dispatch (FileServer * server, unsigned type, const uint8_t * packet, unsigned size) {
    // The range test comes first because the table ends at type 15. After it, size is known to
    // cover every fixed field read below.
    if (type >= PKT_WINDOW || !s_minSize[type] || size < s_minSize[type])
        return false;
    // A server that is not current may only introduce itself; file packets from it fail its
    // connection.
    if (type != PKT_ACCEPT && type != PKT_INFO && server != s_currSrv)
        return false;
    uint32_t words[4];
    switch (type) {
        case PKT_ACCEPT:
        case PKT_IGNORED:
            return true;
        case PKT_INFO: {
            // Copied out because a packet may start at any byte of the receive buffer. In all
            // cases the packet is read before the lock is left, as a disconnect in between may
            // free the assembly buffer.
            memcpy(words, packet + 4, 12);
            uint32_t program;
            memcpy(&program, packet + 28, 4);
            if (!program)
                program = words[2];
            // Both ids are requested as content; without them the server cannot serve.
            if (!IsContentId(program) || !IsContentId(words[1]))
                return false;
            server->third         = words[0];
            server->depListFileId = words[1];
            server->programFileId = program;
            // Only the first information packet of a connection sets the latency; later ones
            // update the ids alone.
            if (!(server->flags & SERVER_READY)) {
                server->flags  |= SERVER_READY;
                server->latency = ExeTimeGetMs() - server->attemptTime;
            }
            Choose();
            return true;
        }
        case PKT_HEADER: {
            // Files do not overlap: a header before the last file is complete fails the connection
            // and drops the partial file.
            if (s_file.data) {
                DiscardFile();
                return false;
            }
            memcpy(words, packet + 4, 16);
            // Checked before the allocation, whose size comes from the packet. Whether the file
            // was asked for is found out only when it is complete.
            if (!words[1] || words[1] > FILESRV_FILE_MAX || !words[2] || words[2] > FILESRV_FILE_MAX || !words[0])
                return false;
            s_file.fileId        = words[0];
            s_file.outputBytes   = words[1];
            s_file.transferBytes = words[2];
            s_file.crc           = words[3];
            s_file.received      = 0;
            s_file.data          = (uint8_t *)MemAlloc(words[2], 0, __FILE__, __LINE__);
            return true;
        }
        case PKT_DATA: {
            unsigned bytes = size - HEADER_BYTES;
            // Compared with the bytes still missing, so a packet can never write past the buffer;
            // the subtraction cannot wrap because received stays within transferBytes.
            if (!s_file.data || bytes > s_file.transferBytes - s_file.received)
                return false;
            memcpy(s_file.data + s_file.received, packet + HEADER_BYTES, bytes);
            s_file.received    += bytes;
            s_totalBytes       += bytes;
            server->unackBytes += bytes;
            if (s_file.received == s_file.transferBytes) {
                // The record is cleared before the lock is left: the buffer now belongs to the
                // file client, and a DiscardFile on another thread must not free it.
                FileInTransfer file = s_file;
                memset(&s_file, 0, sizeof(s_file));
                s_srvLock.Leave();
                bool wanted = FileReceived(file.fileId, file.crc, file.outputBytes, file.transferBytes, file.data);
                s_srvLock.Enter();
                if (!wanted) {
                    LogMsg(2, "File server sent file %#x, which was not asked for", file.fileId);
                    return false;
                }
                // This server was lost or replaced during the call. The packet itself was valid,
                // but there is nobody left to acknowledge.
                if (server != s_currSrv)
                    return true;
            }
            // With no more files expected, the rest is acknowledged at once. Otherwise bytes
            // collect until a window is full: with a window of 16384 and 1000 bytes per packet,
            // the 17th packet triggers an acknowledgement of 17000.
            if (!s_busy && !s_file.data)
                SendAck(server);
            else if (server->unackBytes >= server->window[s_windowMode]) {
                // Stepped first, so that the acknowledgement carries the new sequence and its
                // answer gives the round trip.
                StepSequence(server);
                SendAck(server);
            }
            return true;
        }
        case PKT_CANCEL: {
            uint32_t fileId;
            memcpy(&fileId, packet + 4, 4);
            s_srvLock.Leave();
            FileCliRequeueAfter(fileId);
            s_srvLock.Enter();
            return true;
        }
        default:
            return false;
    }
}

// Parses what arrived; returns the bytes consumed, or ~0u when the connection failed.
static unsigned OnData (FileServer * server, const uint8_t * data, unsigned bytes) {
    unsigned now = ExeTimeGetMs();
    // Any received bytes count as a sign of life, even a partial packet.
    server->recvTime = server->keepAliveTime = now;
    unsigned offset = 0;
    for (;;) {
        // A large packet is being collected. Its header is copied along with the rest, since
        // offset was not moved past it, but its sequence byte was already handled when it was
        // first seen.
        if (server->assemblyEnd) {
            unsigned take = server->assemblyEnd - server->assemblyPos;
            if (take > bytes - offset)
                take = bytes - offset;
            memcpy(server->assembly + server->assemblyPos, data + offset, take);
            server->assemblyPos += take;
            offset += take;
            if (server->assemblyPos < server->assemblyEnd)
                return offset;
            unsigned size = server->assemblyEnd;
            // Reset before Dispatch, so the state is ready for the next packet whatever happens
            // while the lock is left.
            server->assemblyEnd = server->assemblyPos = 0;
            if (!Dispatch(server, server->assembly[1], server->assembly, size))
                return ~0u;
            if (!IsConnected(server))
                return ~0u;
            continue;
        }
        // An incomplete header stays unconsumed; the caller must present these bytes again,
        // followed by new ones.
        if (bytes - offset < HEADER_BYTES)
            return offset;
        const uint8_t * packet = data + offset;
        uint8_t  sequence = packet[0];
        unsigned size     = packet[2] | packet[3] << 8;
        // The server may repeat its last sequence or move on by one, with 0xFF followed by 0. The
        // first packet with a new value ends the round trip. If that packet is still incomplete
        // and is parsed again, the value is already stored and is not measured twice.
        if (sequence != server->serverSequence) {
            if (sequence != (uint8_t)(server->serverSequence + 1))
                return ~0u;
            server->serverSequence = sequence;
            AdaptWindow(server, now - server->stepTime);
        }
        // The size includes the header, so a smaller one would never move the parser on.
        if (size < HEADER_BYTES || size > FILESRV_PACKET_MAX)
            return ~0u;
        if (size > FILESRV_INPLACE_MAX) {
            if (!server->assembly)
                server->assembly = (uint8_t *)MemAlloc(FILESRV_PACKET_MAX, 0, __FILE__, __LINE__);
            server->assemblyEnd = size;
            server->assemblyPos = 0;
            continue;
        }
        if (bytes - offset < size)
            return offset;
        if (!Dispatch(server, packet[1], packet, size) || !IsConnected(server))
            return ~0u;
        offset += size;
    }
}

// Runs for every connect and socket event. While connecting, the server is found by the serial
// given to ExeSocketConnect, afterwards by the copy kept in the user slot.
static int SocketProc (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot) {
    int result = 1;
    s_srvLock.Enter();
    switch (code) {
        case SOCKET_NOTIFY_CONNECT_FAILED:
        case SOCKET_NOTIFY_CONNECTED: {
            const ExeSocketConnectRec * connect = (const ExeSocketConnectRec *)record;
            FileServer * server = FindBySerial(connect->param);
            if (!server) {
                result = 0;
                break;
            }
            // From here on the record may be retried or deleted, unless a socket is stored below.
            server->connectKey = 0;
            if (s_pending)
                --s_pending;
            if (s_pendingCentre[server->dataCentre])
                --s_pendingCentre[server->dataCentre];
            // Another server of the centre may be started at once if the waits allow it, and
            // Choose runs because the servers' state has changed.
            if (code == SOCKET_NOTIFY_CONNECT_FAILED) {
                server->flags |= SERVER_FAILED;
                Connect(server->dataCentre);
                Choose();
                result = 0;
                break;
            }
            // Kept while a server is current too: a faster one takes over (Choose).
            if (s_stopping) {
                result = 0;
                break;
            }
            unsigned now = ExeTimeGetMs();
            server->sock            = sock;
            *userSlot               = server->serial;
            server->recvTime        = server->keepAliveTime = server->stepTime = now;
            server->sequence        = server->serverSequence = SEQUENCE_START;
            // The server is taken to start with this window, so Announce sends only a different
            // one. Nothing else is sent yet: the server becomes eligible when its information
            // packet arrives.
            server->announcedWindow = WINDOW_START;
            server->window[0]       = WINDOW_START;
            server->window[1]       = WINDOW_MODE1_START;
            server->fastCount       = server->slowCount = 0;
            server->unackBytes      = 0;
            break;
        }
        case SOCKET_NOTIFY_DISCONNECTED: {
            FileServer * server = FindBySerial(*userSlot);
            // Only the socket that the record holds may reset it; a notification for any other
            // just releases that socket.
            if (server && server->sock == sock) {
                server->sock = nullptr;
                // Connected but never ready counts as a failure, so the next attempt uses the
                // other port.
                if (!(server->flags & SERVER_READY))
                    server->flags |= SERVER_FAILED;
                MemFree(server->assembly);
                server->assembly    = nullptr;
                server->assemblyEnd = server->assemblyPos = 0;
                Lost(server);
                Connect(server->dataCentre);
                Choose();
            }
            ExeSocketRelease(sock);
            break;
        }
        case SOCKET_NOTIFY_READ: {
            ExeSocketReadRec * read = (ExeSocketReadRec *)record;
            FileServer * server = FindBySerial(*userSlot);
            // Data for a connection no longer known is reported as consumed and dropped.
            if (!server || server->sock != sock) {
                read->consumed = read->bytes;
                result = 0;
                break;
            }
            unsigned consumed = OnData(server, read->buffer, read->bytes);
            if (consumed == ~0u) {
                Fail(server, "protocol error");
                Choose();
                read->consumed = read->bytes;
                result = 0;
            }
            else
                read->consumed = consumed;
            break;
        }
        default:
            break;
    }
    s_srvLock.Leave();
    return result;
}

//============================================================================
// Timer, start and shutdown
//============================================================================

static void SavePort () {
    // Without a default archive the port is neither saved here nor read by ReadPort, which then
    // gives the default.
    if (!FileHasDefaultArchive())
        return;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(1, path);
    HProfile profile = ProfileCreate();
    ProfileAddFile(profile, path);
    ProfileSetUnsigned(profile, L"File", L"ClientPort", s_port, 0);
    if (!ProfileSave(profile, path))
        LogMsg(2, "File server port %u not saved", s_port);
    ProfileClose(profile);
}

static unsigned ReadPort () {
    if (!FileHasDefaultArchive())
        return FILESRV_DEFAULT_PORT;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(1, path);
    HProfile profile = ProfileCreate();
    ProfileAddFile(profile, path);
    unsigned port = ProfileGetUnsigned(profile, L"File", L"ClientPort", FILESRV_DEFAULT_PORT, 0);
    ProfileClose(profile);
    // A stored 0 or a value above 65535 cannot be a port and is replaced by the default.
    return port && port <= 0xFFFF ? port : FILESRV_DEFAULT_PORT;
}

static unsigned TimerProc (void *) {
    s_srvLock.Enter();
    if (s_portSaveTicks && !--s_portSaveTicks) {
        // The file is written without the lock, so that network callbacks do not wait for the
        // disk.
        s_srvLock.Leave();
        SavePort();
        s_srvLock.Enter();
    }
    unsigned now = ExeTimeGetMs();
    if (FileServer * server = s_currSrv) {
        int quiet = (int)(now - server->recvTime);
        // An idle server gets a keep-alive after 300 s of silence. With the idle time-out at 360 s
        // it has another 60 s to be heard from.
        if (quiet >= (int)KEEPALIVE_MS && (int)(now - server->keepAliveTime) >= (int)KEEPALIVE_MS) {
            Send(server, PKT_KEEP, nullptr, 0);
            server->keepAliveTime = now;
        }
        if (quiet >= (int)(s_busy ? TIMEOUT_BUSY_MS : TIMEOUT_IDLE_MS)) {
            // Busy, the file client judges the quiet: a server that passed files over
            // stays (the files are dropped), one quiet on everything is lost.
            const unsigned serial = server->serial;
            bool keep = false;
            if (s_busy) {
                s_srvLock.Leave();
                keep = FileCliServerQuiet();
                s_srvLock.Enter();
            }
            if (s_currSrv && s_currSrv->serial == serial) {
                // Its silence is counted anew, so it gets another full time-out.
                if (keep)
                    s_currSrv->recvTime = now;
                else
                    Fail(s_currSrv, "time-out");
            }
        }
    }
    else if (!s_stopping) {
        // Repeated on each tick, as time alone changes the outcome: retry waits run out, and an
        // attempt older than 3 s may settle a centre. The calls limit themselves.
        Lookup();
        Connect(FILESRV_DATA_CENTRES);
        Choose();
    }
    s_srvLock.Leave();
    return TIMER_MS;
}

void FileSrvStart (bool fqdn) {
    // Read before the lock is taken, as it opens a file.
    unsigned port = ReadPort();
    s_srvLock.Enter();
    ASSERT(!s_started);
    s_started     = true;
    s_stopping    = false;
    s_fqdn        = fqdn;
    s_port        = port;
    // Lets the Lookup below run at once, without the 30 s wait or the first timer tick.
    s_lastLookup  = 0;
    s_totalBytes  = 0;
    s_portSaveTicks = 0;
    memset(s_nameDone, 0, sizeof(s_nameDone));
    Lookup();
    s_srvLock.Leave();
    ExeTimerCreate(&s_timer, TimerProc, TIMER_MS, nullptr, nullptr);
}

void FileSrvShutdown () {
    s_srvLock.Enter();
    if (!s_started) {
        s_srvLock.Leave();
        return;
    }
    s_srvLock.Leave();
    // The timer goes first and without the lock: TimerProc takes the lock, so waiting for it while
    // holding the lock could never end.
    ExeTimerDestroy(s_timer, EXE_TIMER_DESTROY_WAIT);
    s_timer = nullptr;
    s_srvLock.Enter();
    s_stopping = true;
    // Cleared here rather than through Lost, so the disconnects that follow report no lost server
    // to the file client.
    s_currSrv  = nullptr;
    DiscardFile();
    for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc)
        for (unsigned i = 0; i < s_centres[dc].Count(); ++i)
            if (s_centres[dc][i]->sock)
                ExeSocketDisconnect(s_centres[dc][i]->sock, true);
    s_srvLock.Leave();
    // Called without the lock, which the notification procedures need.
    ExeSocketConnectCancel(SocketProc, 0);
    ExeAddrLookupCancel(LookupProc, 0);
    for (;;) {
        s_srvLock.Enter();
        for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc) {
            TArray<FileServer *> & list = s_centres[dc];
            // Backwards, so that RemoveAt does not shift entries still to be visited.
            for (unsigned i = list.Count(); i--;) {
                FileServer * server = list[i];
                // A notification is still due for this one; it stays until a later pass.
                if (server->connectKey || server->sock)
                    continue;
                MemFree(server->assembly);
                delete server;
                list.RemoveAt(i);
            }
        }
        // A pending lookup will still enter LookupProc and use this state, so it holds up the end
        // of shutdown just as a remaining server does.
        bool done = !s_lookupPending && !ServerCount();
        s_srvLock.Leave();
        if (done)
            break;
        // Slept without the lock, so that the outstanding callbacks can finish.
        ExeSleep(10);
    }
    s_srvLock.Enter();
    s_started    = false;
    s_totalBytes = 0;
    s_pending    = 0;
    memset(s_pendingCentre, 0, sizeof(s_pendingCentre));
    s_busy = false;
    s_srvLock.Leave();
}

unsigned FileSrvGetStatus () {
    s_srvLock.Enter();
    // The first state that applies wins. Servers that are known but keep failing still read as
    // connecting; connect failure needs no known server and no lookup running.
    unsigned status = s_currSrv ? FILECLI_STATE_CONNECTED
        : ServerCount() ? FILECLI_STATE_CONNECTING
        : s_lookupPending ? FILECLI_STATE_LOOKUP : FILECLI_STATE_CONNECT_FAILURE;
    s_srvLock.Leave();
    return status;
}

unsigned FileSrvGetPort () {
    s_srvLock.Enter();
    unsigned port = s_port;
    s_srvLock.Leave();
    return port;
}

void FileSrvSendRequests (const FileSrvRequest * requests, unsigned count) {
    ASSERT(count && count <= FILESRV_BATCH);
    s_srvLock.Enter();
    // Without a current server the requests are dropped, and the caller is not told.
    if (FileServer * server = s_currSrv) {
        // Stepped before anything is sent, so that the answer to this batch is timed. Bytes still
        // unacknowledged from the last files go out first.
        StepSequence(server);
        if (server->unackBytes)
            SendAck(server);
        uint32_t body[2 * FILESRV_BATCH];
        for (unsigned i = 0; i < count; ++i) {
            body[2 * i]     = requests[i].fileId;
            body[2 * i + 1] = requests[i].versionHeld;
        }
        Send(server, PKT_REQUEST, body, 8 * count);
    }
    s_srvLock.Leave();
}

void FileSrvSendCancel () {
    s_srvLock.Enter();
    if (s_currSrv)
        Send(s_currSrv, PKT_CANCEL, nullptr, 0);
    s_srvLock.Leave();
}

void FileSrvSetBusy (bool busy) {
    s_srvLock.Enter();
    s_busy = busy;
    // An idle server may have been quiet for longer than the busy time-out. After 60 s of idle
    // silence, the next tick would otherwise already find the 30 s exceeded.
    if (busy && s_currSrv)
        s_currSrv->recvTime = s_currSrv->keepAliveTime = ExeTimeGetMs();
    s_srvLock.Leave();
}

void FileSrvSetWindowMode (unsigned mode) {
    ASSERT(mode < 2);
    s_srvLock.Enter();
    s_windowMode = mode;
    // Sent only if the window of the new mode differs from the announced one.
    if (s_currSrv)
        Announce(s_currSrv);
    s_srvLock.Leave();
}

void FileSrvDropCurrent () {
    s_srvLock.Enter();
    if (s_currSrv)
        Fail(s_currSrv, "sent a file that failed its check twice");
    s_srvLock.Leave();
}

void FileSrvGetTransfer (uint32_t * fileBytes, uint32_t * fileTransferBytes, uint32_t * totalBytes) {
    // All three are read under one lock, so they belong together; the first two are 0 when no file
    // is in transfer.
    s_srvLock.Enter();
    *fileBytes         = s_file.received;
    *fileTransferBytes = s_file.transferBytes;
    *totalBytes        = s_totalBytes;
    s_srvLock.Leave();
}

//============================================================================
// Test entries
//============================================================================
#if defined(VD_TEST_BUILD)

void FileSrvSetReportHookForTest (FileSrvReportHook hook) {
    s_srvLock.Enter();
    s_reportHook = hook;
    s_srvLock.Leave();
}

static void TestServerInit (FileServer * server, unsigned serial) {
    memset(server, 0, sizeof(*server));
    server->serial          = serial;
    server->addr.family     = 2;
    // Each serial gives a different address, which matters because Choose finds a candidate again
    // by its address.
    server->addr.addr       = 0x0100007F + (serial << 24);
    // Counts as connected without a socket, so parsing goes on while Send does nothing.
    server->detached        = true;
    server->sequence        = server->serverSequence = SEQUENCE_START;
    server->announcedWindow = WINDOW_START;
    server->window[0]       = WINDOW_START;
    server->window[1]       = WINDOW_MODE1_START;
    server->stepTime        = server->recvTime = server->keepAliveTime = ExeTimeGetMs();
}

unsigned FileSrvChooseForTest (const FileSrvServerForTest servers[], unsigned count, unsigned current) {
    s_srvLock.Enter();
    // Works on the real tables, so the client must not be running and no servers may be left.
    ASSERT(!s_started && !ServerCount() && !s_currSrv);
    // The choice of a client that runs, whatever an earlier shutdown left.
    const bool stopping = s_stopping;
    s_stopping = false;
    unsigned now = ExeTimeGetMs();
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(servers[i].dataCentre < FILESRV_DATA_CENTRES);
        FileServer * server = new FileServer;
        TestServerInit(server, i + 1);
        server->dataCentre  = servers[i].dataCentre;
        server->latency     = servers[i].latency;
        server->flags       = servers[i].ready ? SERVER_READY : 0;
        server->attemptTime = now - servers[i].attemptAgeMs;
        s_centres[server->dataCentre].Add(server);
        // An index outside the list, such as ~0u, means that no server is current.
        if (i == current)
            s_currSrv = server;
    }
    Choose();
    s_stopping = stopping;
    // Serials were given as index + 1, so this returns the index in servers, or ~0u when none was
    // chosen.
    unsigned chosen = s_currSrv ? s_currSrv->serial - 1 : ~0u;
    s_currSrv = nullptr;
    for (unsigned dc = 0; dc < FILESRV_DATA_CENTRES; ++dc) {
        for (unsigned i = 0; i < s_centres[dc].Count(); ++i)
            delete s_centres[dc][i];
        s_centres[dc].Clear();
    }
    s_srvLock.Leave();
    return chosen;
}

bool FileSrvParseForTest (const void * data, unsigned bytes, const unsigned cuts[], unsigned cutCount,
         FileSrvFileProc fileProc) {
    s_srvLock.Enter();
    ASSERT(!s_started && !s_currSrv);
    FileServer server;
    TestServerInit(&server, 0);
    s_currSrv  = &server;
    s_fileProc = fileProc;
    CByteArray pending, rest;
    const uint8_t * bytesIn = (const uint8_t *)data;
    bool failed = false;
    // The cuts are rising offsets and give cutCount + 1 pieces: 10 bytes cut at 3 and 7 arrive as
    // 3, 4 and 3 bytes.
    for (unsigned piece = 0, start = 0; piece <= cutCount && !failed; ++piece) {
        unsigned end = piece < cutCount ? cuts[piece] : bytes;
        ASSERT(end >= start && end <= bytes);
        pending.AddBytes(bytesIn + start, end - start);
        start = end;
        unsigned consumed = OnData(&server, pending.Ptr(), pending.Count());
        if (consumed == ~0u || s_currSrv != &server)
            failed = true;
        else {
            // Unconsumed bytes are kept in front of the next piece, as OnData expects. They go
            // through a second array because the source lies inside pending itself.
            rest.Assign(pending.Ptr() + consumed, pending.Count() - consumed);
            pending.Assign(rest.Ptr(), rest.Count());
        }
    }
    // The server lives on this stack frame, so no global may point to it after the return.
    s_currSrv  = nullptr;
    s_fileProc = FileCliFileReceived;
    DiscardFile();
    MemFree(server.assembly);
    s_srvLock.Leave();
    // An incomplete packet at the end is not a failure; only a refused one or the loss of the
    // server is.
    return !failed;
}

#endif
