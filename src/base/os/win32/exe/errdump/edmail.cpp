// Mailing a crash report over SMTP, on a thread of its own.
#include <winsock2.h>
#include <windows.h>
#include <process.h>
#include <cstring>
#include "base/os/win32/exe/errdump/errdump_local.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

//============================================================================
// The mail domain. The product's values are placeholders of the deployment; a test build
// mails the test realm's server (tests/realm/servers/smtp.py), which expects these names.
//============================================================================

#if defined(VD_TEST_BUILD)
static const char MAIL_HELO[]       = "client.realm.test";
static const char MAIL_SENDER[]     = "noreply@realm.test";
static const char MAIL_RECIPIENTS[] = "crash@realm.test; triage@realm.test";
#else
static const char MAIL_HELO[]       = "client.crash.example";
static const char MAIL_SENDER[]     = "noreply@crash.example";
static const char MAIL_RECIPIENTS[] = "crash-reports@crash.example";
#endif
static const char MAIL_RELAY[]      = "relay.crash.example:6112";
const unsigned    MAIL_TIMEOUT_MS   = 60000;

#if defined(VD_TEST_BUILD)
static char s_testRelay[ERR_MAIL_HOST_CHARS + 8];
#endif

const ErrMailRelay * ErrMailGetRelays (unsigned * count) {
    static ErrMailRelay s_relays[] = { { MAIL_RELAY, MAIL_TIMEOUT_MS } };
#if defined(VD_TEST_BUILD)
    // The realm's address file (VD_REALM) names the server as "smtp host:port".
    char path[ERR_LOG_PATH_CHARS];
    DWORD n = GetEnvironmentVariableA("VD_REALM", path, sizeof(path));
    HANDLE file = n && n < sizeof(path) ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr) : INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE) {
        char text[4096];
        DWORD read = 0;
        ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
        CloseHandle(file);
        text[read] = 0;
        for (char * line = text; line && *line;) {
            char * next = StrChrA(line, '\n');
            if (next)
                *next++ = 0;
            if (!StrCmpA(line, "smtp ", 5)) {
                StrCopyA(s_testRelay, line + 5, ARRSIZE(s_testRelay));
                if (char * end = StrChrA(s_testRelay, '\r'))
                    *end = 0;
                s_relays[0].relay = s_testRelay;
            }
            line = next;
        }
    }
#endif
    *count = ARRSIZE(s_relays);
    return s_relays;
}

//============================================================================
// The reply address
//============================================================================

static char s_replyAddress[ERR_MAIL_ADDRESS_CHARS];

void ErrSetReplyAddress (const wchar_t address[]) {
    char ansi[ERR_MAIL_ADDRESS_CHARS];
    OsWideToAnsi(ansi, address ? address : L"", ARRSIZE(ansi));
    // The address goes into the message's body: a line break in it must not end the
    // data or start a command of its own.
    for (char * c = ansi; *c; ++c) {
        if ((unsigned char)*c < 0x20 || *c == 0x7F) {
            *c = 0;
            break;
        }
    }
    StrCopyA(s_replyAddress, ansi, ARRSIZE(s_replyAddress));
}

//============================================================================
// The message
//============================================================================

static_assert(sizeof(ErrMailParams) + 8 <= ERR_MAIL_PARAMS_BYTES, "mail parameters outgrew their room");

// Writes to the socket through a buffer; the first failed send sticks.
namespace {
struct MailWriter {
    SOCKET   sock;
    bool     failed;
    bool     lineStart;     // the next byte of the body begins a line
    bool     afterCr;       // the last body byte was a carriage return
    unsigned used;
    char     buffer[ERR_MAIL_REPLY_BYTES];
};
} // namespace

static void Flush (MailWriter * writer) {
    unsigned sent = 0;
    while (!writer->failed && sent < writer->used) {
        int n = send(writer->sock, writer->buffer + sent, (int)(writer->used - sent), 0);
        if (n <= 0)
            writer->failed = true;
        else
            sent += (unsigned)n;
    }
    writer->used = 0;
}

static void PutByte (MailWriter * writer, char c) {
    if (writer->used == sizeof(writer->buffer))
        Flush(writer);
    writer->buffer[writer->used++] = c;
}

static void PutRaw (MailWriter * writer, const char text[]) {
    for (; *text; ++text)
        PutByte(writer, *text);
}

// Body text under SMTP's transparency rule: every line that begins with a dot gets one
// more, and a lone carriage return or line feed becomes a line break, so nothing in a
// report, a note or an address can end the data early.
static void PutBody (MailWriter * writer, const char text[]) {
    for (; *text; ++text) {
        char c = *text;
        if (c == '\n') {
            if (!writer->afterCr)
                PutByte(writer, '\r');
            PutByte(writer, '\n');
            writer->afterCr   = false;
            writer->lineStart = true;
            continue;
        }
        if (writer->afterCr) {              // a carriage return without its line feed
            PutByte(writer, '\n');
            writer->lineStart = true;
        }
        writer->afterCr = c == '\r';
        if (writer->lineStart && c == '.')
            PutByte(writer, '.');
        writer->lineStart = false;
        PutByte(writer, c);
    }
}

static void SendMessageBody (MailWriter * writer, const ErrMailParams & params) {
    writer->lineStart = true;
    writer->afterCr   = false;
    PutBody(writer, "From: ");
    PutBody(writer, MAIL_SENDER);
    PutBody(writer, " <");
    PutBody(writer, MAIL_SENDER);
    PutBody(writer, ">\r\nTo: ");
    PutBody(writer, MAIL_RECIPIENTS);
    PutBody(writer, "\r\nSubject: ");
    PutBody(writer, params.subject);
    PutBody(writer, "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n");
    PutBody(writer, params.report);
    PutBody(writer, "\r\n*--> Email from <--*\r\n");
    PutBody(writer, params.address);
    PutBody(writer, "\r\n\r\n");
    PutBody(writer, params.notes);
    if (writer->afterCr)
        PutByte(writer, '\n');
    PutRaw(writer, "\r\n.\r\n");
    Flush(writer);
}

static void SendLine (MailWriter * writer, const char a[], const char b[] = "", const char c[] = "") {
    PutRaw(writer, a);
    PutRaw(writer, b);
    PutRaw(writer, c);
    PutRaw(writer, "\r\n");
    Flush(writer);
}

//============================================================================
// The SMTP dialogue
//============================================================================

// The reply each state waits for ('?' matches any character).
static const char * const s_patterns[] = { "2?? ", "2?? ", "2?? ", "2?? ", "354 ", "2?? " };
const unsigned MAIL_STATE_SENT = 5;   // the message is out; its positive reply accepts it

static bool Matches (const char line[], unsigned bytes, const char pattern[]) {
    if (bytes < 4)
        return false;
    for (unsigned i = 0; i < 4; ++i) {
        if (pattern[i] != '?' && pattern[i] != line[i])
            return false;
    }
    return true;
}

namespace {
struct MailSession {
    MailWriter          writer;
    const ErrMailParams * params;
    unsigned            state;
    const char *        nextRecipient;
    bool                accepted;
};
} // namespace

// The next recipient of the ';'-separated list (leading blanks skipped) into out; false
// at the end.
static bool NextRecipient (const char ** cursor, char out[], unsigned chars) {
    const char * c = *cursor;
    while (*c == ' ' || *c == ';')
        ++c;
    if (!*c)
        return false;
    const char * end = StrChrA(c, ';');
    unsigned length = end ? (unsigned)(end - c) : StrLenA(c);
    StrCopyA(out, c, length + 1 < chars ? length + 1 : chars);
    *cursor = end ? end : c + length;
    return true;
}

// One matching reply: the state's action.
static void Advance (MailSession * session) {
    MailWriter * writer = &session->writer;
    switch (session->state) {
        case 0:
            SendLine(writer, "helo ", MAIL_HELO);
            session->state = 1;
            break;
        case 1:
            SendLine(writer, "mail from:<", MAIL_SENDER, ">");
            session->nextRecipient = MAIL_RECIPIENTS;
            session->state = 2;
            break;
        case 2: {
            char recipient[ERR_MAIL_ADDRESS_CHARS];
            if (NextRecipient(&session->nextRecipient, recipient, ARRSIZE(recipient)))
                SendLine(writer, "rcpt to:<", recipient, ">");
            const char * rest = session->nextRecipient;
            if (!NextRecipient(&rest, recipient, ARRSIZE(recipient)))
                session->state = 3;
            break;
        }
        case 3:
            SendLine(writer, "data");
            session->state = 4;
            break;
        case 4:
            SendMessageBody(writer, *session->params);
            session->state = MAIL_STATE_SENT;
            break;
        case MAIL_STATE_SENT:
            if (!session->accepted)
                SendLine(writer, "quit");
            session->accepted = true;
            break;
        default:
            ASSERT_SWITCH(session->state);
    }
}

static void ConfigureSocket (SOCKET sock) {
    // The dialog's deadline ends a silent relay; without a dialog this does.
    int timeout = (int)MAIL_TIMEOUT_MS;
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof(timeout));
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, (const char *)&timeout, sizeof(timeout));
}

static SOCKET Connect (const char host[], unsigned port) {
    hostent * entry = gethostbyname(host);
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4)
        return INVALID_SOCKET;
    for (char ** address = entry->h_addr_list; *address; ++address) {
        SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (sock == INVALID_SOCKET)
            continue;
        ConfigureSocket(sock);
        sockaddr_in peer = {};
        peer.sin_family = AF_INET;
        peer.sin_port   = htons((u_short)port);
        MemCopy(&peer.sin_addr, *address, 4);
        if (!connect(sock, (const sockaddr *)&peer, sizeof(peer)))
            return sock;
        closesocket(sock);
    }
    return INVALID_SOCKET;
}

// Reads replies and runs the dialogue until the relay closes or a receive fails. Lines are
// looked at from their start only: a matching line is consumed whole, and a line longer
// than the buffer is dropped whole.
static void Converse (MailSession * session) {
    char buffer[ERR_MAIL_REPLY_BYTES];
    unsigned used = 0;
    bool skipping = false;            // inside a line that is being dropped
    for (;;) {
        int n = recv(session->writer.sock, buffer + used, (int)(sizeof(buffer) - used), 0);
        if (n <= 0)
            return;
        used += (unsigned)n;
        unsigned pos = 0;
        while (pos < used && !session->writer.failed) {
            // Replies may hold any byte, a zero too: search by length.
            const char * feed = (const char *)memchr(buffer + pos, '\n', used - pos);
            unsigned lineEnd = feed ? (unsigned)(feed - buffer) + 1 : used;
            if (skipping) {
                pos = lineEnd;
                skipping = !feed;
                continue;
            }
            if (Matches(buffer + pos, used - pos, s_patterns[session->state])) {
                Advance(session);
                pos = lineEnd;
                skipping = !feed;     // the rest of the matched line is not a new reply
                continue;
            }
            if (!feed)
                break;                // an incomplete line that may still match
            pos = lineEnd;            // a continuation line or a failure reply
        }
        if (session->writer.failed)
            return;
        MemMove(buffer, buffer + pos, used - pos);
        used -= pos;
        if (used == sizeof(buffer)) {
            used = 0;                 // no line fits: drop it to its end
            skipping = true;
        }
    }
}

static unsigned MailRun (ErrMailParams * params) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data))
        return 1;
    unsigned result = 1;
    if (data.wVersion == MAKEWORD(1, 1)) {
        SOCKET sock = Connect(params->host, params->port);
        if (sock != INVALID_SOCKET) {
            MailSession session = {};
            session.writer.sock = sock;
            session.params = params;
            if (params->port != 25) {
                PutByte(&session.writer, 8);
                Flush(&session.writer);
            }
            if (!session.writer.failed)
                Converse(&session);
            closesocket(sock);
            // Only a relay that answered the message positively has it: one that hangs up
            // after the data, or refuses it, has not.
            result = session.accepted ? 0 : 1;
        }
    }
    WSACleanup();
    return result;
}

static unsigned __stdcall MailThreadProc (void * param) {
    return MailRun((ErrMailParams *)param);
}

//============================================================================
// The entry
//============================================================================

void * ErrMailReport (const char caption[], const char relay[], const char title[], const char file[], int line,
    const char notes[], size_t reportBytes, char report[], bool wait, bool includeReplyAddress) {
    ASSERT(report);
    ASSERT(reportBytes > sizeof(ErrMailParams) + 8);
    uintptr_t at = ((uintptr_t)report + reportBytes - sizeof(ErrMailParams)) & ~(uintptr_t)7;
    ErrMailParams * params = (ErrMailParams *)at;
    MemZero(params, sizeof(*params));
    ((char *)params)[-1] = 0;
    params->report = report;

    const char * colon = relay ? StrChrA(relay, ':') : nullptr;
    params->port = colon ? StrToUnsignedA(colon + 1, nullptr, 0) : 25;
    unsigned hostChars = colon ? (unsigned)(colon - relay) + 1 : STR_UNBOUNDED;
    StrCopyA(params->host, relay ? relay : "", hostChars < ARRSIZE(params->host) ? hostChars : ARRSIZE(params->host));

    StrCopyA(params->address, includeReplyAddress ? s_replyAddress : MAIL_SENDER, ARRSIZE(params->address));
    // The source file's name without its folders (either separator: compilers differ).
    const char * fileName = file ? file : "";
    for (const char * c = fileName; *c; ++c) {
        if (*c == '\\' || *c == '/')
            fileName = c + 1;
    }
    bool hasNotes = notes && notes[0];
    StrPrintfA(params->subject, ARRSIZE(params->subject), "Error:%s %s (%s:%u)%s", title ? title : "",
        caption ? caption : "", fileName, (unsigned)line, hasNotes ? " (notes)" : "");
    for (char * c = params->subject; *c; ++c) {     // one header line
        if ((unsigned char)*c < 0x20)
            *c = ' ';
    }
    if (hasNotes)
        StrPrintfA(params->notes, ARRSIZE(params->notes), "User notes:\r\n%s\r\n", notes);

    if (wait) {
        MailRun(params);
        return nullptr;
    }
    return (void *)_beginthreadex(nullptr, 0, MailThreadProc, params, 0, nullptr);
}
