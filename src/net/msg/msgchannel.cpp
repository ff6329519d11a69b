// Channels and their message tables: registration, validation and lookup.
#include "net/msg/msg.h"
#include <atomic>
#include <new>
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"

// Keeps the process-wide list of channels and answers message-id lookups for connections.
// Registration finds or creates a channel by id and owner, copies the rows into arrays indexed by
// message id, and validates each description while adding up its struct size. Acquire then hands a
// connection a counted reference together with the largest receive size, from which the connection
// sizes its receive area. Tables must therefore be complete before the first acquire, and
// registration asserts this. After that they stay unchanged, which is why the two row lookups take
// no lock.
typedef uint32_t dword;     // the wire's 32-bit word
typedef uint16_t wchar;     // one UTF-16 unit on the wire

// The registry holds one reference and each acquire adds one, so an unregistered channel lives
// until its last connection releases it.
struct MsgChannel : CRefObject {
    unsigned          m_id;
    const void *      m_owner;
    unsigned          m_maxRecvBytes;   // largest receive struct: each connection's receive area
    TArray<MsgDef>    m_sendMsgs;       // by message id; count 0 marks an unused id
    TArray<MsgDef>    m_recvMsgs;
    TLink<MsgChannel> m_link;           // the registry's list; unlinks itself when destroyed

    MsgChannel (unsigned id, const void * owner) : m_id(id), m_owner(owner), m_maxRecvBytes(0) {}
    int32_t GetRefCount () const { return RefCount(); }
};

//===========================================================================
// Registry. Modules register from static initialisers that may run before this
// file's: the list is built on first use from zero-initialised storage, and the lock
// is taken only once this file's initialiser has created it.
//===========================================================================
static CCritSect *       s_lock;
static std::atomic<bool> s_lockReady;
// Raw bytes rather than a TList object: a constructor run by this file's initialiser could wipe
// channels that earlier initialisers had already linked.
alignas(TList<MsgChannel>) static uint8_t s_listStorage[sizeof(TList<MsgChannel>)];
static bool              s_listReady;

static TList<MsgChannel> * Channels () {
    TList<MsgChannel> * list = (TList<MsgChannel> *)s_listStorage;
    if (!s_listReady) {
        new (list) TList<MsgChannel>();
        // The list must know which member holds its links before anything is linked.
        list->SetLinkOffset(&MsgChannel::m_link);
        s_listReady = true;
    }
    return list;
}

namespace {
class CRegistryLock {
public:
    // The flag is read once and remembered, so Leave runs only if this object entered, even when
    // s_lockReady changes in between.
    CRegistryLock () : m_locked(s_lockReady.load()) { if (m_locked) s_lock->Enter(); }
    ~CRegistryLock () { if (m_locked) s_lock->Leave(); }
private:
    bool m_locked;
};

struct MsgChannelRegistry {
    MsgChannelRegistry () {
        s_lock = new CCritSect;
        // Raised only after the pointer is set: a thread that reads true also sees the finished
        // lock.
        s_lockReady = true;
    }
    // Drops the registry's references; a channel still held by a connection lives on.
    ~MsgChannelRegistry () {
        // Cleared first, so later calls during shutdown, such as a connection releasing its
        // channel, skip the lock about to be deleted.
        s_lockReady = false;
        TList<MsgChannel> * list = Channels();
        while (MsgChannel * channel = list->Head()) {
            // Unlinked before the release, which may destroy the channel.
            list->Unlink(channel);
            channel->Release();
        }
        list->~TList<MsgChannel>();
        // A call after this point builds a new empty list in the same storage.
        s_listReady = false;
        delete s_lock;
        s_lock = nullptr;
    }
};
}
static MsgChannelRegistry s_registry;

// Both id and owner must match, so a null owner finds only a channel registered with a null owner.
// Callers hold the registry lock once it exists.
static MsgChannel * MsgChannelFind (unsigned channelId, const void * owner) {
    TList<MsgChannel> * list = Channels();
    for (MsgChannel * channel = list->Head(); channel; channel = list->Next(channel)) {
        if (channel->m_id == channelId && channel->m_owner == owner)
            return channel;
    }
    return nullptr;
}

static MsgChannel * MsgChannelFindOrCreate (unsigned channelId, const void * owner) {
    MsgChannel * channel = MsgChannelFind(channelId, owner);
    if (!channel) {
        channel = new MsgChannel(channelId, owner);
        channel->AddRef();                          // the registry's reference
        Channels()->LinkTail(channel);
    }
    return channel;
}

//===========================================================================
// Validation
//===========================================================================
unsigned MsgDefValidate (const uint32_t cmds[], unsigned count, unsigned maxFieldBytes) {
    ASSERT(cmds);
    ASSERT(count);
    // 64-bit sums: counts reach 2^24 and shift by up to 15 bits.
    uint64_t bytes                = sizeof(dword);
    uint64_t lastFieldMaxVarBytes = 0;
    uint64_t structCmdStartBytes  = 0;
    unsigned structCount          = 0;
    for (unsigned i = 1; i < count; ++i) {
        const unsigned type     = MSG_FIELD_TYPE_GET(cmds[i]);
        const unsigned cmdBytes = MSG_FIELD_COUNT_GET(cmds[i]);
        if (type != MSG_FIELD_VAR_BLOB && type != MSG_FIELD_VAR_BLOB_B)
            ASSERT(!lastFieldMaxVarBytes);          // an array count is followed by its blob
        switch (type) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_DWORD_X1:
                bytes += sizeof(dword);
                break;
            case MSG_FIELD_DWORD_X2:
                bytes += 2 * sizeof(dword);
                break;
            case MSG_FIELD_DWORD_X3:
                bytes += 3 * sizeof(dword);
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_B:
                ASSERT(cmdBytes);
                ASSERT(cmdBytes <= maxFieldBytes);
                ASSERT(cmdBytes <= sizeof(dword));
                // The slot is a full dword however few bytes travel on the wire.
                bytes += sizeof(dword);
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_B:
                ASSERT(cmdBytes);
                ASSERT(cmdBytes <= maxFieldBytes);
                bytes += cmdBytes;
                break;
            case MSG_FIELD_ARRAY_COUNT: {
                // A count of 100 with index 2 reserves 100 << 2 = 400 bytes, within the 512 limit;
                // a count of 200 needs 800 and fails it.
                uint64_t maxVarBytes = (uint64_t)cmdBytes << MSG_FIELD_INDEX_GET(cmds[i]);
                ASSERT(maxVarBytes);
                ASSERT(maxVarBytes <= maxFieldBytes);
                lastFieldMaxVarBytes = maxVarBytes;
                bytes += sizeof(dword);
                break;
            }
            case MSG_FIELD_VAR_BLOB:
            case MSG_FIELD_VAR_BLOB_B:
                // Zero here means no array count came directly before. The blob's own count bits
                // are not read.
                ASSERT(lastFieldMaxVarBytes);
                ASSERT(lastFieldMaxVarBytes <= maxFieldBytes);
                bytes += lastFieldMaxVarBytes;
                lastFieldMaxVarBytes = 0;
                break;
            case MSG_FIELD_STRING: {
                const unsigned strChars = cmdBytes;
                ASSERT(strChars);
                ASSERT(strChars <= maxFieldBytes / sizeof(wchar));
                // The count must be even, so the slot is a multiple of 4 bytes: 32 units pass, 33
                // fail.
                ASSERT(! (strChars & (sizeof(dword) / sizeof(wchar) - 1)));
                ASSERT(1u << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar));
                bytes += strChars * sizeof(wchar);
                break;
            }
            case MSG_FIELD_STRUCT_ARRAY:
                // The offset doubles as a flag, since it is at least 8 once set. A group has no
                // end mark and runs to the last word, so a description can hold only one.
                ASSERT(!structCmdStartBytes);
                ASSERT(cmdBytes);
                ASSERT(cmdBytes <= MSG_FIELD_MAX_STRUCT_COUNT);
                bytes += sizeof(dword);
                structCmdStartBytes = bytes;
                structCount = cmdBytes;
                break;
            default:
                ASSERT_SWITCH(cmds[i]);
        }
    }
    // Catches a description that ends on an array count without its blob.
    ASSERT(!lastFieldMaxVarBytes);
    if (structCmdStartBytes) {
        // The group is counted once more than can arrive (maximum + 1 in all).
        uint64_t structItemBytes = bytes - structCmdStartBytes;
        ASSERT(structItemBytes);
        // Id 4, repetition count 4 and a group of one dword give bytes = 12; with a maximum of 3
        // the result is 12 + 4 * 3 = 24.
        bytes += structItemBytes * structCount;
    }
    // The decoder relies on this total to keep its slots inside the receive area.
    ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    return (unsigned)bytes;
}

//===========================================================================
// Tables
//===========================================================================
// Adds rows by message id; returns the largest struct size among them.
static unsigned MsgChannelAddDefs (TArray<MsgDef> * table, const MsgDef msgs[], unsigned count,
    unsigned maxFieldBytes, bool receive) {
    ASSERT(msgs);
    unsigned highest = 0;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(msgs[i].count);
        ASSERT(msgs[i].cmds);
        ASSERT(msgs[i].cmds[0] <= MSG_MAX_ID);
        if (msgs[i].cmds[0] > highest)
            highest = msgs[i].cmds[0];
    }
    // Ids index the array directly: rows 3 and 40 need 41 entries, and the new ones start with
    // count 0, meaning unused.
    if (table->Count() < highest + 1) {
        unsigned oldCount = table->Count();
        table->SetCount(highest + 1);
        for (unsigned id = oldCount; id <= highest; ++id)
            (*table)[id] = MsgDef { nullptr, 0, nullptr };
    }
    unsigned largest = 0;
    for (unsigned i = 0; i < count; ++i) {
        const MsgDef * src = &msgs[i];
        if (receive)
            ASSERT(src->dispatch);
        MsgDef * dst = table->At(src->cmds[0]);
        // The row is copied but its cmds pointer is shared, so the description words must outlive
        // the channel.
        ASSERT(!dst->count);                        // an id registered twice on one channel
        *dst = *src;
        if (!receive)
            dst->dispatch = nullptr;
        unsigned bytes = MsgDefValidate(dst->cmds, dst->count, maxFieldBytes);
        if (bytes > largest)
            largest = bytes;
    }
    return largest;
}

void MsgChannelRegister (unsigned channelId, const void * owner, const MsgDef sendDefs[], unsigned sendCount,
    const MsgDef recvDefs[], unsigned recvCount) {
    CRegistryLock lock;
    MsgChannel * channel = MsgChannelFindOrCreate(channelId, owner);
    // A connection sizes its receive area when it acquires the channel; a larger row added later
    // would not fit.
    ASSERT(channel->GetRefCount() == 1);            // no connection may hold it yet
    // Id 1 without an owner sends up to 512 bytes and receives up to 4096; with an owner the two
    // limits swap. Id 0x81 gets 4096 both ways in either case.
    const bool largeSends = owner || (channelId & MSG_CHANNEL_LARGE_SENDS);
    const bool smallRecvs = owner && !(channelId & MSG_CHANNEL_LARGE_SENDS);
    if (sendCount)
        MsgChannelAddDefs(&channel->m_sendMsgs, sendDefs, sendCount,
            largeSends ? MSG_FIELD_LIMIT_LARGE : MSG_FIELD_LIMIT_SMALL, false);
    if (recvCount) {
        unsigned largest = MsgChannelAddDefs(&channel->m_recvMsgs, recvDefs, recvCount,
            smallRecvs ? MSG_FIELD_LIMIT_SMALL : MSG_FIELD_LIMIT_LARGE, true);
        // Several calls may add to one channel, so the maximum is kept across them.
        if (largest > channel->m_maxRecvBytes)
            channel->m_maxRecvBytes = largest;
    }
}

void MsgChannelUnregister (unsigned channelId, const void * owner) {
    CRegistryLock lock;
    MsgChannel * channel = MsgChannelFind(channelId, owner);
    ASSERT(channel);
    // Connections keep using the unlinked channel, while a later registration of the same pair
    // creates a new one.
    Channels()->Unlink(channel);
    channel->Release();
}

MsgChannel * MsgChannelAcquire (unsigned channelId, const void * owner, unsigned * maxRecvBytes) {
    ASSERT(maxRecvBytes);
    CRegistryLock lock;
    MsgChannel * channel = MsgChannelFind(channelId, owner);
    // The reference is added under the same lock as the search, so an unregister on another thread
    // cannot drop the last one in between.
    if (channel)
        channel->AddRef();
    *maxRecvBytes = channel ? channel->m_maxRecvBytes : 0;
    return channel;
}

void MsgChannelRelease (MsgChannel * channel) {
    ASSERT(channel);
    CRegistryLock lock;
    channel->Release();
}

const MsgDef * MsgChannelGetSendDef (MsgChannel * channel, unsigned messageId) {
    ASSERT(channel);
    // The id comes from the program's own send call, so an unknown one is an assertion.
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgDef * sendMsg = channel->m_sendMsgs.At(messageId);
    ASSERT(sendMsg->count);
    return sendMsg;
}

const MsgDef * MsgChannelGetRecvDef (MsgChannel * channel, unsigned messageId) {
    ASSERT(channel);
    // This id comes off the wire, so it is checked without asserting. With rows 3 and 40, id 41
    // stops here and id 10 is caught below by its zero count.
    if (messageId >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgDef * recvMsg = channel->m_recvMsgs.At(messageId);
    return recvMsg->count ? recvMsg : nullptr;
}
