/* The stand-in login library ("VdLoginClient.dll") of the test realm: a portal of its own
   with the accounts of the realm's constants (portalaccounts.inc, generated from
   tests/realm/servers/realmconst.py). Every request answers at once, on the calling
   thread, through the registered notify procedure; the user id and game tokens it hands
   out are the ones the realm's login server accepts.

   Built with VD_PORTAL_NO_LIST it lacks PortalGetGameAccountList. StandInLastLanguage
   is the stand-in's own: the language code of the last login, for the tests. */
#include <windows.h>
#include <string.h>
#include "vd/net/cli/portal.h"

#define EXPORT __declspec(dllexport)

enum { STANDIN_OK, STANDIN_LOGIN, STANDIN_LIST, STANDIN_TOKEN, STANDIN_NOTICE, STANDIN_NOTICEERROR, STANDIN_UNKNOWN,
       STANDIN_CODE };
enum {
    STANDIN_ERROR_GAME_CODE = 8,   /* a request for another game */
    STANDIN_ERROR_ACCOUNT   = 5,   /* a token for a game account not listed */
    STANDIN_ERROR_STATE     = 12,  /* a request before a login */
    STANDIN_UNKNOWN_TYPE    = 9,
    STANDIN_LANGUAGE_CHARS  = 16
};

typedef struct StandInAccount {
    const wchar_t *         email;
    unsigned                outcome;
    unsigned                value;
    unsigned                games;
    const wchar_t * const * names;
    const uint8_t (*        tokens)[PORTAL_TOKEN_BYTES];
    uint8_t                 userId[PORTAL_USER_ID_BYTES];
} StandInAccount;

#include "portalaccounts.inc"

static PortalNotifyProc       s_notify;
static void *                 s_param;
static const StandInAccount * s_account;     /* logged in */
static const StandInAccount * s_coded;       /* waits for its security code */
static int                    s_initialized;
static wchar_t                s_language[STANDIN_LANGUAGE_CHARS];

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance; (void)reason; (void)reserved;
    return TRUE;
}

static void Notify (unsigned type, const void * record) {
    if (s_notify)
        s_notify(type, s_param, record);
}

static void NotifyError (unsigned type, unsigned error) {
    PortalNotifyToken record;            /* the largest fixed record: zero behind the header */
    memset(&record, 0, sizeof(record));
    record.hdr.error     = (uint16_t)error;
    record.hdr.status[0] = (uint16_t)type;
    record.hdr.status[1] = 0xBEEF;
    Notify(type, &record);
}

static int IsGameCode (const wchar_t * code) {
    return code && !wcscmp(code, PORTAL_GAME_CODE);
}

EXPORT int PORTAL_CALL PortalInitialize (unsigned port) {
    s_initialized = port != 0;
    return s_initialized;
}

EXPORT int PORTAL_CALL PortalInitializeWithParams (unsigned a, unsigned b, const void * address, unsigned port,
    const wchar_t * gameCode) {
    (void)a; (void)b;
    s_initialized = address && port && IsGameCode(gameCode);
    return s_initialized;
}

EXPORT void PORTAL_CALL PortalStartCleanup (void) {
    s_notify = 0;
}

EXPORT void PORTAL_CALL PortalDestroy (void) {
    s_account = 0;
    s_initialized = 0;
}

EXPORT void PORTAL_CALL PortalRegisterNotify (PortalNotifyProc proc, void * param) {
    s_notify = proc;
    s_param  = param;
}

EXPORT void PORTAL_CALL PortalLogin (const wchar_t * email, const wchar_t * password, const wchar_t * language) {
    unsigned i;
    const StandInAccount * account = 0;
    s_account = 0;
    s_coded = 0;
    s_language[0] = 0;
    if (language)
        lstrcpynW(s_language, language, STANDIN_LANGUAGE_CHARS);
    for (i = 0; i < sizeof(s_accounts) / sizeof(s_accounts[0]) && email; ++i) {
        if (!lstrcmpiW(s_accounts[i].email, email))
            account = &s_accounts[i];
    }
    if (!account || !password || wcscmp(password, PORTAL_PASSWORD)) {
        NotifyError(PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_PASSWORD);
        return;
    }
    switch (account->outcome) {
        case STANDIN_LOGIN:
            NotifyError(PORTAL_NOTIFY_LOGIN, account->value);
            return;
        case STANDIN_CODE:
        case STANDIN_NOTICE: {
            if (account->outcome == STANDIN_CODE)
                s_coded = account;      /* the notice asks for its code */
            PortalNotifyValue notice;
            memset(&notice, 0, sizeof(notice));
            notice.value = account->value;
            Notify(PORTAL_NOTIFY_NOTICE, &notice);
            return;
        }
        case STANDIN_NOTICEERROR:
            NotifyError(PORTAL_NOTIFY_NOTICE, account->value);
            return;
        case STANDIN_UNKNOWN: {
            PortalNotifyHdr hdr;
            memset(&hdr, 0, sizeof(hdr));
            Notify(PORTAL_NOTIFY_IGNORED, &hdr);
            Notify(STANDIN_UNKNOWN_TYPE, &hdr);
            return;
        }
        default: {
            PortalNotifyHdr hdr;
            memset(&hdr, 0, sizeof(hdr));
            s_account = account;
            Notify(PORTAL_NOTIFY_LOGIN, &hdr);
            return;
        }
    }
}

/* A login waiting for its code: a is the code (a wide text), b the remember flag. The
   realm's code logs in; any other fails the login. Otherwise: a + b. */
EXPORT int PORTAL_CALL PortalLoginSecondaryAuth (uintptr_t a, uintptr_t b) {
    const StandInAccount * coded = s_coded;
    if (!coded)
        return (int)(a + b);
    s_coded = 0;
    if (a && !wcscmp((const wchar_t *)a, PORTAL_SECURITY_CODE)) {
        PortalNotifyHdr hdr;
        memset(&hdr, 0, sizeof(hdr));
        s_account = coded;
        Notify(PORTAL_NOTIFY_LOGIN, &hdr);
        return 1;
    }
    NotifyError(PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_CODE);
    return 0;
}

EXPORT const uint8_t * PORTAL_CALL PortalGetUserId (void) {
    static const uint8_t none[PORTAL_USER_ID_BYTES];
    return s_account ? s_account->userId : none;
}

EXPORT void PORTAL_CALL PortalListGameAccounts (const wchar_t * gameCode) {
    PortalNotifyAccounts list;
    memset(&list, 0, sizeof(list));
    if (!s_account || !IsGameCode(gameCode)) {
        list.hdr.error = s_account ? STANDIN_ERROR_GAME_CODE : STANDIN_ERROR_STATE;
    }
    else if (s_account->outcome == STANDIN_LIST) {
        list.hdr.error     = (uint16_t)s_account->value;
        list.hdr.status[0] = 7;
    }
    else {
        list.names = s_account->names;
        list.count = s_account->games;
    }
    Notify(PORTAL_NOTIFY_ACCOUNTS, &list);
}

EXPORT void PORTAL_CALL PortalRequestGameToken (const wchar_t * gameCode, const wchar_t * account) {
    unsigned i;
    if (!s_account || !IsGameCode(gameCode)) {
        NotifyError(PORTAL_NOTIFY_TOKEN, s_account ? STANDIN_ERROR_GAME_CODE : STANDIN_ERROR_STATE);
        return;
    }
    if (s_account->outcome == STANDIN_TOKEN) {
        NotifyError(PORTAL_NOTIFY_TOKEN, s_account->value);
        return;
    }
    for (i = 0; i < s_account->games && account; ++i) {
        if (!wcscmp(s_account->names[i], account)) {
            PortalNotifyToken token;
            memset(&token, 0, sizeof(token));
            memcpy(token.token, s_account->tokens[i], PORTAL_TOKEN_BYTES);
            Notify(PORTAL_NOTIFY_TOKEN, &token);
            return;
        }
    }
    NotifyError(PORTAL_NOTIFY_TOKEN, STANDIN_ERROR_ACCOUNT);
}

EXPORT void PORTAL_CALL PortalCancelLogin (void) {
    s_account = 0;
    s_coded = 0;
}

#ifndef VD_PORTAL_NO_LIST
EXPORT void PORTAL_CALL PortalGetGameAccountList (PortalAccountList * out) {
    if (!out)
        return;
    out->count = s_account ? s_account->games : 0;
    out->names = s_account ? s_account->names : 0;
}
#endif

EXPORT const wchar_t * PORTAL_CALL StandInLastLanguage (void) {
    return s_language;
}
