// Network addresses and asynchronous host-name lookup. Lookups run on the thread
// "ExeLookup"; their procedures are called there, one at a time.
#pragma once
#include <cstdint>

// An IPv4 address as the system's socket address, padded to 24 bytes. Port and
// address are stored in network byte order.
struct ExeAddr {
    uint16_t family;     // 2 (IPv4)
    uint16_t port;       // network order
    uint32_t addr;       // network order
    uint8_t  zero[16];
};
static_assert(sizeof(ExeAddr) == 24, "ExeAddr is a 24-byte record");

// Called on the lookup thread with the addresses of `name` in the system's order, valid
// only during the call. A failed or cancelled lookup gives count 0 and no array.
typedef void (* ExeAddrLookupProc) (void * param, const wchar_t name[], unsigned count, const ExeAddr addrs[]);

// Starts a lookup of "host" or "host:port" (a port of 0 takes defaultPort); *cancelId
// receives an odd id (3, 5, 7, ...). `param` must stay valid until proc has been called.
void ExeAddrLookup (unsigned * cancelId, ExeAddrLookupProc proc, const wchar_t name[], unsigned defaultPort, void * param);
// Cancels the lookup `cancelId` of proc, or every lookup of proc for id 0 (a null proc
// matches every procedure). Each cancelled lookup still calls its procedure once, with count 0.
void ExeAddrLookupCancel (ExeAddrLookupProc proc, unsigned cancelId);
// Process exit: ends the lookup thread; lookups still pending complete as failed. The
// memory of a request the system has not answered is not freed: it may still be written.
void ExeAddrLookupStop (unsigned timeoutMs);

// Dotted IPv4 text with an optional ":port" (C notation numbers); 0.0.0.0 and ports
// outside 1..65535 are refused. Returns false, with *addr zeroed, on any error.
bool ExeAddrFromString (ExeAddr * addr, const wchar_t str[], unsigned defaultPort);

enum {
    EXE_ADDR_FORMAT_ADDR,        // "1.2.3.4"
    EXE_ADDR_FORMAT_ADDR_PORT,   // "1.2.3.4:80"
    EXE_ADDR_FORMATS
};
// Writes the text (cut to fit, always terminated); returns the characters written.
unsigned ExeAddrToString (const ExeAddr & addr, wchar_t str[], unsigned chars, unsigned format);

// An ordering for sorting (address words as stored, then the stored port words), not
// numeric address order.
int      ExeAddrCompare (const ExeAddr & a, const ExeAddr & b);
bool     ExeAddrEqual (const ExeAddr & a, const ExeAddr & b);   // ports ignored
unsigned ExeAddrGetPort (const ExeAddr & addr);                  // host order
void     ExeAddrSetPort (ExeAddr * addr, unsigned port);
