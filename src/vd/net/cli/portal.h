/* The login library's interface ("VdLoginClient.dll"), as both the client and a library
   see it: the twelve functions bound by name and the notification records the library
   hands its notify procedure. C, so that a library can be built from it alone.

   Threads: the client calls every function on its game thread, and the library calls
   the notify procedure back on that thread. Texts are UTF-16. */
#pragma once
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PORTAL_CALL __cdecl

/* Notification types (the first argument of the notify procedure). */
enum {
    PORTAL_NOTIFY_LOGIN    = 0,    /* PortalNotifyHdr: the login finished */
    PORTAL_NOTIFY_NOTICE   = 1,    /* PortalNotifyValue */
    PORTAL_NOTIFY_TOKEN    = 2,    /* PortalNotifyToken */
    PORTAL_NOTIFY_ACCOUNTS = 4,    /* PortalNotifyAccounts */
    PORTAL_NOTIFY_IGNORED  = 6,    /* nothing for the client */
    PORTAL_NOTIFY_LAST     = 16    /* the highest type with a name */
};

/* Every record starts with the error (0 success) and three status words. */
typedef struct PortalNotifyHdr {
    uint16_t error;
    uint16_t status[3];
} PortalNotifyHdr;

typedef struct PortalNotifyValue {
    PortalNotifyHdr hdr;
    uint32_t        value;          /* +8 */
} PortalNotifyValue;

#define PORTAL_TOKEN_BYTES   16
#define PORTAL_USER_ID_BYTES 16
typedef struct PortalNotifyToken {
    PortalNotifyHdr hdr;
    uint8_t         token[PORTAL_TOKEN_BYTES];   /* +8 */
} PortalNotifyToken;

/* The game accounts of the portal account: a pointer at +8, the count behind it (+12 on
   32-bit builds, +16 on 64-bit ones). */
typedef struct PortalNotifyAccounts {
    PortalNotifyHdr         hdr;
    const wchar_t * const * names;  /* +8 */
    uint32_t                count;
} PortalNotifyAccounts;

/* What PortalGetGameAccountList fills: two words, the count and the list. */
typedef struct PortalAccountList {
    uintptr_t               count;
    const wchar_t * const * names;
} PortalAccountList;

typedef void (PORTAL_CALL * PortalNotifyProc) (unsigned type, void * param, const void * record);

/* The functions, in the order the client binds them. */
typedef int             (PORTAL_CALL * PortalInitializeFn) (unsigned port);
typedef int             (PORTAL_CALL * PortalInitializeWithParamsFn) (unsigned a, unsigned b, const void * address,
                            unsigned port, const wchar_t * gameCode);
typedef void            (PORTAL_CALL * PortalStartCleanupFn) (void);
typedef void            (PORTAL_CALL * PortalDestroyFn) (void);
typedef void            (PORTAL_CALL * PortalRegisterNotifyFn) (PortalNotifyProc proc, void * param);
typedef void            (PORTAL_CALL * PortalLoginFn) (const wchar_t * email, const wchar_t * password,
                            const wchar_t * language);
typedef int             (PORTAL_CALL * PortalLoginSecondaryAuthFn) (uintptr_t a, uintptr_t b);
typedef const uint8_t * (PORTAL_CALL * PortalGetUserIdFn) (void);
typedef void            (PORTAL_CALL * PortalListGameAccountsFn) (const wchar_t * gameCode);
typedef void            (PORTAL_CALL * PortalRequestGameTokenFn) (const wchar_t * gameCode, const wchar_t * account);
typedef void            (PORTAL_CALL * PortalCancelLoginFn) (void);
typedef void            (PORTAL_CALL * PortalGetGameAccountListFn) (PortalAccountList * out);

#ifdef __cplusplus
}
#endif
