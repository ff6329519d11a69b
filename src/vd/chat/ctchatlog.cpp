// The chat log, its dumps and the whispers of the login server (see chat.h).
#include <cwchar>
#include <windows.h>
#include "vd/chat/ctlocal.h"
#include "vd/account/accountcli.h"
#include "vd/chat/chat.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/trade/tradecli.h"

namespace {

// Stores coded chat lines in a ring, writes them to numbered text files on request and turns
// network events into chat text. All state sits in one heap object, s_log, which exists between
// ChatLogCreate and ChatLogDestroy. ChatLogOnNotify sorts events by code; a whisper is checked and
// filtered in OnWhisper, queued while the log is held, and passed on by DeliverWhisper. A dump
// runs from ChatLogDump through TextDecode to DumpDecoded and on to ChatLogDumpWrite, which asks
// ChatLogDumpPath for a free name. Whispers are held from creation until the first ChatLogRelease.
const unsigned COMM_TYPE_END       = 15;
const unsigned PREF_NONE           = 93;     // PREF_FLAGS: no flag hides the type
const unsigned PREF_WHISPER_FILTER = 85;     // whispers only from the party, friends and the trade partner
// Must stay ten to the power of DUMP_NAME_DIGITS: numbers read from file names, up to 999, index
// an array of this size.
const unsigned DUMP_NUMBERS        = 1000;
const unsigned DUMP_NAME_DIGITS    = 3;
const wchar_t  DUMP_FOLDER[]       = L"ChatDumps";
const wchar_t  WHISPER_SOUND[]     = L"Sound\\Interface\\Whisper.mp3";

// Texts of the chat.
const uint32_t TEXT_LINE_BREAK      = 2;
const uint32_t TEXT_WHISPER         = 1645;
const uint32_t TEXT_WHISPER_OFFLINE = 1917;
const uint32_t TEXT_CODE_NOTICE     = 1925;
const uint32_t TEXT_NOTICE_FROM     = 1891;
const uint32_t TEXT_NOTICE_SENT     = 1890;
const uint32_t TEXT_NOTICES         = 1892;
const uint32_t TEXT_NOTICES_FULL    = 1926;
const unsigned NOTICES_FULL         = 30;
const uint32_t TEXT_DUMP_WRITTEN    = 37650;
const uint32_t TEXT_DUMP_NO_NAME    = 37651;

// Login-server whisper errors handled on their own.
const uint32_t ERROR_OFFLINE   = 118;
const uint32_t ERROR_NO_PLAYER = 2;
const uint32_t ERROR_SESSION   = 123;
const uint32_t ERROR_BLOCKED   = 231;

// The whisper record (code 45): a sender block of a word and a name, then the text.
const unsigned SENDER_BLOCK_BYTES = 4 + NET_NAME_CHARS * sizeof(wchar_t);

// One logged line. The text is an owned copy, still coded; FreeLine releases it together with the
// record.
struct Line {
    uint32_t  type;
    uint64_t  time;
    wchar_t * text;
};
struct Partner {
    wchar_t * name;
    unsigned  heardMs;
};
struct Whisper {
    uint32_t  value;
    wchar_t   name[NET_NAME_CHARS];
    wchar_t * text;
};
struct Log {
    // The slot the next line goes to. Once the ring has filled, it is also the slot of the oldest
    // line, so reading starts here.
    unsigned           write;
    // Zero while whispers are to be queued in held, 1 when they are delivered on arrival.
    uint32_t           release;
    Line *             lines[CHAT_LOG_LINES];
    TArray<Partner *>  partners;      // least recently heard first
    // Owns its whispers until ChatLogRelease takes them over or ChatLogDestroy frees them.
    TArray<Whisper *>  held;
};
Log * s_log;

// The comm types a preference hides.
const unsigned s_typePref[] = {
    4,          // 0
    PREF_NONE,  // 1 (as 11)
    PREF_NONE,  // 2
    8,          // 3
    PREF_NONE,  // 4
    PREF_NONE,  // 5
    6,          // 6
    PREF_NONE,  // 7
    PREF_NONE,  // 8
    7,          // 9
    PREF_NONE,  // 10
    9,          // 11
    10,         // 12
    PREF_NONE,  // 13
    PREF_NONE,  // 14
};
// TypePref indexes the table without a check, so a comm type added without a row would read past
// its end.
static_assert(ARRSIZE(s_typePref) == COMM_TYPES, "s_typePref out of step with COMM_TYPES");

// Type 1 follows the preference of type 11: it yields 9, not the PREF_NONE of its own row.
unsigned TypePref (uint32_t commType) {
    return commType == 1 ? s_typePref[11] : s_typePref[commType];
}

void FreeLine (unsigned slot) {
    if (Line * line = s_log->lines[slot]) {
        MemFree(line->text);
        delete line;
        // A null slot means empty to every reader of the ring, and it keeps a second call from
        // freeing the line twice.
        s_log->lines[slot] = nullptr;
    }
}

void FreeWhisper (Whisper * whisper) {
    MemFree(whisper->text);
    delete whisper;
}

void FreePartner (Partner * partner) {
    MemFree(partner->name);
    delete partner;
}

void PostSystem (uint32_t channel, const wchar_t coded[]) {
    CommCliPostText(channel, coded);
}

//============================================================================
// Whispers
//============================================================================

bool AllowedSender (const wchar_t name[]) {
    if (!PrefGetFlag(PREF_WHISPER_FILTER))
        return true;
    // Party membership is looked up by player id, so a name that resolves to no player can only
    // pass through the friend records below.
    if (const uint32_t player = CharCliPlayerFindByName(name)) {
        if (PartyCliPartyFindPlayer(0, player))
            return true;
    }
    const FriendRecord * record = FriendFindByCharacter(name);
    if (!record)
        return false;
    if (record->category == FRIEND_CATEGORY_FRIEND || record->category == FRIEND_CATEGORY_LOCAL)
        return true;
    // A record in the trade category passes only while the trade client also names the sender as
    // partner. Records of the remaining categories are refused.
    return record->category == FRIEND_CATEGORY_TRADE && TradeCliIsPartner(name);
}

// Partners heard within the last three minutes; a new one rings.
void NotePartner (const wchar_t name[]) {
    const unsigned now = TimeGetMs();
    TArray<Partner *> & partners = s_log->partners;
    unsigned aged = 0;
    // The list is ordered by time heard, so the scan stops at the first partner still fresh. The
    // unsigned difference survives a wrap of the millisecond counter: heard at 0xFFFFFF00 and now
    // at 0x100 gives 0x200, or 512 ms.
    while (aged < partners.Count() && now - partners[aged]->heardMs > CHAT_PARTNER_AGE_MS)
        FreePartner(partners[aged++]);
    // The freed records are exactly the first ones, so removing the front entry that many times
    // drops their dangling pointers.
    for (unsigned i = 0; i < aged; ++i)
        partners.RemoveAt(0);
    Partner * partner = nullptr;
    for (unsigned i = 0; i < partners.Count(); ++i) {
        if (!wcscmp(partners[i]->name, name)) {
            partner = partners[i];
            // Taken out here and added again at the end, which keeps the list ordered by time
            // heard.
            partners.RemoveAt(i);
            break;
        }
    }
    if (!partner) {
        // Someone whose record aged out above counts as new and rings again. The time of 0 is
        // replaced just below.
        partner = new Partner{ StrDup(name), 0 };
        SndPlay(WHISPER_SOUND, SND_FLAG_NO_HANDLE);
    }
    partner->heardMs = now;
    partners.Add(partner);
}

void DeliverWhisper (const Whisper & whisper) {
    // The sender is judged at delivery, not at arrival, so a held whisper is subject to the
    // preference and the friend and party state at the time of release.
    if (!AllowedSender(whisper.name))
        return;
    NotePartner(whisper.name);
    ChatEditAddPartner(whisper.name);
    PostSystem(COMM_CHANNEL_WHISPER, TextEncode(TEXT_WHISPER, TEXT_PARAM_STR_FIRST, whisper.name,
        TEXT_PARAM_STR_FIRST + 1, whisper.text, 0));
}

void OnWhisper (const uint8_t payload[], unsigned bytes) {
    // The smallest record accepted is a full sender block and one character of text.
    if (bytes < SENDER_BLOCK_BYTES + sizeof(wchar_t)) {
        LogMsg(2, "Whisper of %u bytes dropped", bytes);
        return;
    }
    Whisper * whisper = new Whisper;
    MemCopy(&whisper->value, payload, sizeof(whisper->value));
    MemCopy(whisper->name, payload + 4, sizeof(whisper->name));
    // The name field may arrive filled to its end, so its last character is given up for the
    // terminator.
    whisper->name[NET_NAME_CHARS - 1] = 0;
    // The text ends within the record: an unterminated one is cut at its end.
    const unsigned units = (bytes - SENDER_BLOCK_BYTES) / sizeof(wchar_t);
    // The division above drops an odd last byte: 7 bytes after the sender block give 3 characters.
    // The extra unit holds the terminator.
    whisper->text = (wchar_t *)MEMALLOC((units + 1) * sizeof(wchar_t), 0);
    MemCopy(whisper->text, payload + SENDER_BLOCK_BYTES, units * sizeof(wchar_t));
    whisper->text[units] = 0;

    // Only a copy of the name is filtered, to learn whether a suppress entry empties it. The real
    // name is kept, since the friend, party and partner lookups need it unaltered. The text, by
    // contrast, is filtered in place.
    wchar_t filtered[NET_NAME_CHARS];
    MemCopy(filtered, whisper->name, sizeof(filtered));
    const unsigned level = PrefGetChatFilterLevel();
    ChatFilterText(filtered, level);
    ChatFilterText(whisper->text, level);
    // A suppressed name or text comes back with its first character zeroed. A text that was empty
    // on arrival is dropped here too.
    if (!filtered[0] || !whisper->text[0]) {
        FreeWhisper(whisper);
        return;
    }
    if (!s_log->release) {
        // The queue now owns the whisper, so this path must not free it.
        s_log->held.Add(whisper);
        return;
    }
    DeliverWhisper(*whisper);
    FreeWhisper(whisper);
}

void OnWhisperResult (const NetCliServerText & result) {
    wchar_t name[NET_NAME_CHARS];
    MemCopy(name, result.text1, sizeof(name));
    name[NET_NAME_CHARS - 1] = 0;
    wchar_t text[NET_SERVER_TEXT_CHARS];
    MemCopy(text, result.text2, sizeof(text));
    text[NET_SERVER_TEXT_CHARS - 1] = 0;
    const uint32_t error = result.value1;
    const uint32_t id = CommCliErrorText(error);
    // An error without a text ends here, before any of the special cases below are looked at.
    if (!id)
        return;
    // The offline text comes in addition to the general error text posted at the end, not in place
    // of it.
    if (error == ERROR_OFFLINE)
        PostSystem(COMM_CHANNEL_SYSTEM, TextEncode(TEXT_WHISPER_OFFLINE, TEXT_PARAM_STR_FIRST, name, 0));
    // For these two errors the name still goes to the front of the recent partners, as it does for
    // a whisper received.
    if (error == ERROR_OFFLINE || error == ERROR_NO_PLAYER)
        ChatEditAddPartner(name);
    if (error == ERROR_SESSION) {
        // This error starts a login and posts no text of its own.
        NetCliLogin(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    if (error == ERROR_BLOCKED) {
        // The promotion notice, of the account's current promotion.
        uint32_t blocked[3] = { 0, 0, 1 };
        FrameBroadcastMsg(ACCOUNT_UI_MSG_PROMOTION_WARNING, blocked, nullptr);
    }
    PostSystem(COMM_CHANNEL_SYSTEM, TextEncode(id, TEXT_PARAM_NUM_FIRST, result.value2, TEXT_PARAM_STR_FIRST, name,
        TEXT_PARAM_STR_FIRST + 1, text, 0));
}

// Fixed-size records must match exactly. Callers copy the payload only after a true result, so no
// copy reads beyond the event.
bool SizeIs (unsigned code, unsigned bytes, unsigned wanted) {
    if (bytes == wanted)
        return true;
    LogMsg(2, "Chat notification %u of %u bytes dropped", code, bytes);
    return false;
}

//============================================================================
// Dumps
//============================================================================

void DumpDecoded (void *, const wchar_t text[]) {
    ChatLogDumpWrite(text);
}

// The number a dump file's name carries: exactly three digits after "vd", else 0.
unsigned DumpNumber (const wchar_t path[]) {
    wchar_t name[PATH_CHARS];
    PathCopyFileName(name, path, ARRSIZE(name));
    // The length must be 2 + 3 + 4 = 9, as in "vd042.txt", which yields 42. The two leading
    // letters are not checked here; the search pattern in ChatLogDumpPath has already matched
    // them.
    if (StrLen(name) != 2 + DUMP_NAME_DIGITS + 4 || StrCmpI(name + 2 + DUMP_NAME_DIGITS, L".txt"))
        return 0;
    unsigned number = 0;
    for (unsigned i = 0; i < DUMP_NAME_DIGITS; ++i) {
        const wchar_t c = name[2 + i];
        if (c < L'0' || c > L'9')
            return 0;
        number = number * 10 + (unsigned)(c - L'0');
    }
    return number;
}

// A new file, never one replaced: false when it exists or cannot be written.
bool WriteNewFile (const wchar_t path[], const TArray<wchar_t> & text) {
    // CREATE_NEW makes the check for an existing file and its creation one step. If the name is
    // taken, the call fails with ERROR_FILE_EXISTS, which ChatLogDumpWrite reads through
    // GetLastError right after the return.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD bytes = (DWORD)(text.Count() * sizeof(wchar_t));
    DWORD written = 0;
    const bool ok = WriteFile(file, text.Ptr(), bytes, &written, nullptr) && written == bytes;
    CloseHandle(file);
    if (!ok)
        LogMsg(2, "Chat dump not written completely");
    return ok;
}

} // namespace

//============================================================================
// Lines
//============================================================================

uint32_t ChatLogAdd (const wchar_t codedText[], uint32_t commType) {
    // CHAT_LANGUAGE_NONE is turned away without a log message, unlike the types outside the table
    // below.
    if (!s_log || !codedText || !ChatLogLanguageIsValid(commType))
        return 0;
    // The type may be a server's channel: one outside the table would trip the dump's lookup.
    if (commType >= COMM_TYPES) {
        LogMsg(2, "Chat line of comm type %u not logged", commType);
        return 0;
    }
    const unsigned slot = s_log->write;
    // In a full ring this slot holds the oldest line, which is freed before the new one takes its
    // place.
    FreeLine(slot);
    s_log->lines[slot] = new Line{ commType, TimeGetFileTime(), StrDup(codedText) };
    s_log->write = (slot + 1) % CHAT_LOG_LINES;
    return 1;
}

bool ChatLogLanguageIsValid (uint32_t value) {
    return value != CHAT_LANGUAGE_NONE;
}

// Gives 0 for a type no preference covers. The type must be below COMM_TYPES, as the lookup
// asserts.
uint32_t ChatLogIsTypeHidden (uint32_t commType) {
    const unsigned pref = ChatLogGetTypePref(commType);
    return pref == PREF_NONE ? 0 : PrefGetFlag(pref);
}

unsigned ChatLogGetTypePref (uint32_t commType) {
    ASSERT(commType < COMM_TYPES);
    return TypePref(commType);
}

// Walks the ring from the oldest line to the newest. The caller starts with position 0 and passes
// it back unchanged; empty slots are skipped, and at the end null comes with COMM_TYPE_END.
// Positions count from the write slot, so a line added during the walk shifts them by one and the
// walk misses a line. The text stays owned by the log and lasts until its slot is reused or
// cleared.
const wchar_t * ChatLogGetLine (unsigned * position, uint32_t * commType, uint64_t * time) {
    ASSERT(position && commType && time);
    if (s_log) {
        for (unsigned i = *position; i < CHAT_LOG_LINES; ++i) {
            if (const Line * line = s_log->lines[(s_log->write + i) % CHAT_LOG_LINES]) {
                *position = i + 1;
                *commType = line->type;
                *time = line->time;
                return line->text;
            }
        }
    }
    *position = CHAT_LOG_LINES;
    *commType = COMM_TYPE_END;
    *time = 0;
    return nullptr;
}

// Only the lines go; held whispers and the partners heard stay.
void ChatLogClear () {
    if (!s_log)
        return;
    for (unsigned slot = 0; slot < CHAT_LOG_LINES; ++slot)
        FreeLine(slot);
    s_log->write = 0;
}

void ChatLogHold () {
    if (s_log)
        s_log->release = 0;
}

void ChatLogRelease () {
    ASSERT(s_log);
    s_log->release = 1;
    // Delivery may post to frames that hold or release again: take the queue first.
    TArray<Whisper *> held;
    // The pointers now belong to the local array, so each whisper is freed exactly once below,
    // even if the log is destroyed meanwhile.
    held.AddArray(s_log->held);
    s_log->held.Clear();
    for (unsigned i = 0; i < held.Count(); ++i) {
        // Delivery may lead to ChatLogDestroy. The log is therefore checked for each whisper, and
        // once it is gone the rest are freed undelivered.
        if (s_log)
            DeliverWhisper(*held[i]);
        FreeWhisper(held[i]);
    }
}

bool ChatLogExists () {
    return s_log != nullptr;
}

void ChatLogCreate () {
    if (s_log)
        return;
    // The parentheses matter: they zero write, release and the line pointers, which FreeLine and
    // the readers rely on.
    s_log = new Log();
    EventRegisterHandler(EVENT_NET, ChatLogOnNotify, 0);
}

void ChatLogDestroy () {
    if (!s_log)
        return;
    // The handler goes first so that no event reaches a log being taken apart, and a pending
    // decode is cancelled so that DumpDecoded is not called afterwards.
    EventUnregisterHandler(EVENT_NET, ChatLogOnNotify);
    TextCancelDecode(DumpDecoded, nullptr);
    for (unsigned slot = 0; slot < CHAT_LOG_LINES; ++slot)
        FreeLine(slot);
    for (unsigned i = 0; i < s_log->held.Count(); ++i)
        FreeWhisper(s_log->held[i]);
    for (unsigned i = 0; i < s_log->partners.Count(); ++i)
        FreePartner(s_log->partners[i]);
    delete s_log;
    s_log = nullptr;
}

void ChatLogOnNotify (const EventHandlerHdr & hdr, const void * data) {
    if (!s_log || !data || hdr.bytes < sizeof(EventNetHdr))
        return;
    EventNetHdr net;
    // The header is copied out rather than read in place, so nothing depends on how the event data
    // is aligned.
    MemCopy(&net, data, sizeof(net));
    const uint8_t * payload = (const uint8_t *)data + sizeof(net);
    const unsigned bytes = hdr.bytes - (unsigned)sizeof(net);
    // Only events with key 0 are handled, and the size the header states must equal the bytes that
    // really follow it.
    if (net.key || net.bytes != bytes)
        return;
    switch (net.code) {
        case NET_RESULT_SERVER_NAME:
            OnWhisper(payload, bytes);
            break;
        case NET_RESULT_SERVER_TEXT:
            if (SizeIs(net.code, bytes, sizeof(NetCliServerText))) {
                NetCliServerText * result = new NetCliServerText;
                MemCopy(result, payload, sizeof(*result));
                OnWhisperResult(*result);
                delete result;
            }
            break;
        case 47: {
            uint32_t code;
            if (SizeIs(net.code, bytes, sizeof(code))) {
                MemCopy(&code, payload, sizeof(code));
                // A code of zero posts nothing.
                if (code)
                    PostSystem(COMM_CHANNEL_NOTICE, TextFromId(TEXT_CODE_NOTICE));
            }
            break;
        }
        case NET_RESULT_NOTICE_NEW: {
            uint8_t id[16];
            if (!SizeIs(net.code, bytes, sizeof(id)))
                break;
            MemCopy(id, payload, sizeof(id));
            uint8_t info[NET_NOTICE_BYTES];
            // The event carries only the 16-byte id; the sender's name comes from the stored
            // notice, at byte 20. An id that is not found posts nothing.
            if (NetCliFindNotice(id, info)) {
                wchar_t name[NET_NAME_CHARS];
                MemCopy(name, info + 20, sizeof(name));
                name[NET_NAME_CHARS - 1] = 0;
                PostSystem(COMM_CHANNEL_SYSTEM, TextEncode(TEXT_NOTICE_FROM, TEXT_PARAM_STR_FIRST, name, 0));
            }
            break;
        }
        case 49: {
            struct { uint32_t code; wchar_t name[NET_NAME_CHARS]; } record;
            if (!SizeIs(net.code, bytes, sizeof(record)))
                break;
            MemCopy(&record, payload, sizeof(record));
            record.name[NET_NAME_CHARS - 1] = 0;
            // Code 0 selects the text for a notice sent; any other code is translated to an error
            // text, and posts nothing if there is none.
            const uint32_t id = record.code ? CommCliErrorText(record.code) : TEXT_NOTICE_SENT;
            if (id)
                PostSystem(COMM_CHANNEL_SYSTEM, TextEncode(id, TEXT_PARAM_STR_FIRST, record.name, 0));
            break;
        }
        case NET_RESULT_NOTICES: {
            uint32_t count;
            if (!SizeIs(net.code, bytes, sizeof(count)))
                break;
            MemCopy(&count, payload, sizeof(count));
            PostSystem(COMM_CHANNEL_SYSTEM, TextEncode(TEXT_NOTICES, TEXT_PARAM_NUM_FIRST, count, 0));
            // The second text joins the first from 30 on: a count of 29 posts one line, 30 posts
            // two.
            if (count >= NOTICES_FULL)
                PostSystem(COMM_CHANNEL_SYSTEM, TextFromId(TEXT_NOTICES_FULL));
            break;
        }
        default:
            break;
    }
}

//============================================================================
// Dumps
//============================================================================

void ChatLogDump () {
    if (!s_log)
        return;
    TArray<wchar_t> coded;
    for (unsigned i = 0; i < CHAT_LOG_LINES; ++i) {
        // Counting from the write slot gives the lines oldest first, as in ChatLogGetLine.
        const Line * line = s_log->lines[(s_log->write + i) % CHAT_LOG_LINES];
        if (!line || ChatLogIsTypeHidden(line->type))
            continue;
        TextAppendCoded(&coded, line->text);
        TextAppendId(&coded, TEXT_LINE_BREAK);
        // The second break leaves a blank line after each entry.
        TextAppendId(&coded, TEXT_LINE_BREAK);
    }
    // With no visible line there is nothing to decode, so an empty dump is written directly.
    if (!coded.Count()) {
        ChatLogDumpWrite(L"");
        return;
    }
    TextDecode(coded.Ptr(), DumpDecoded, nullptr);
}

// On success path names a file that did not exist during the scan. On failure it tells the cause:
// empty when the folder could not be made, the folder itself when all numbers are taken.
bool ChatLogDumpPath (wchar_t path[], unsigned chars) {
    ASSERT(path && chars);
    wchar_t userData[PATH_CHARS], folder[PATH_CHARS], pattern[PATH_CHARS];
    InstallGetUserDataPath(userData, ARRSIZE(userData));
    PathCombine(folder, userData, DUMP_FOLDER, ARRSIZE(folder));
    const unsigned made = PathCreateDirectory(folder, PATH_CREATE_ALL_LEVELS);
    if (made != PATH_CREATE_OK && made != PATH_CREATE_FOLDER_EXISTS) {
        path[0] = 0;
        return false;
    }
    PathCombine(pattern, folder, L"vd???.txt", ARRSIZE(pattern));
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, pattern, PATH_FIND_FILES);
    // Only element 0 starts as true. DumpNumber gives 0 for names it does not recognise, so these
    // mark a number that is never handed out.
    bool used[DUMP_NUMBERS] = { true };
    unsigned highest = 0;
    for (unsigned i = 0; i < entries.Count(); ++i) {
        const unsigned number = DumpNumber(entries[i].path);
        used[number] = true;
        highest = number > highest ? number : highest;
    }
    // Numbering goes on after the highest file and leaves gaps alone: 001 and 007 lead to 008.
    // Only when 999 exists is the lowest free number taken, so 001, 002 and 999 lead to 003.
    unsigned next = highest + 1;
    if (next >= DUMP_NUMBERS) {
        next = 0;
        while (next < DUMP_NUMBERS && used[next])
            ++next;
    }
    if (next >= DUMP_NUMBERS) {
        StrCopy(path, folder, chars);
        return false;
    }
    wchar_t name[16];
    swprintf(name, ARRSIZE(name), L"vd%03u.txt", next);
    PathCombine(path, folder, name, chars);
    return true;
}

void ChatLogDumpWrite (const wchar_t text[]) {
    ASSERT(text);
    TArray<wchar_t> crlf;
    for (const wchar_t * c = text; *c; ++c) {
        // Each line feed gets a carriage return before it, whatever precedes it, so the text
        // passed in should use bare line feeds.
        if (*c == L'\n')
            crlf.Add(L'\r');
        crlf.Add(*c);
    }
    crlf.Add(0);
    // A name taken between the scan and the write is scanned for again.
    wchar_t path[PATH_CHARS];
    for (unsigned attempt = 0; attempt < 2; ++attempt) {
        if (!ChatLogDumpPath(path, ARRSIZE(path))) {
            // An empty path means the folder could not be made, and the dump then ends without a
            // message.
            if (path[0])
                PostSystem(COMM_CHANNEL_SYSTEM, TextEncode(TEXT_DUMP_NO_NAME, TEXT_PARAM_STR_FIRST, path, 0));
            return;
        }
        if (WriteNewFile(path, crlf)) {
            PostSystem(COMM_CHANNEL_SYSTEM, TextEncode(TEXT_DUMP_WRITTEN, TEXT_PARAM_STR_FIRST, path, 0));
            return;
        }
        // Only a name already taken is worth a second scan; any other failure ends the dump
        // without a message.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return;
    }
}
