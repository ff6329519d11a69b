// The chat window's rules without frames (see gmchatlocal.h).
#include "vd/ui/game/chat/gmchatlocal.h"
#include <cstdarg>
#include <cwchar>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/tokentable.h"
#include "vd/chat/chat.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"

namespace {

const uint32_t TEXT_NONE            = 100298;
const uint32_t TEXT_TIP_INVALID     = 715;
const uint32_t TEXT_TIP_RESERVED    = 713;
const uint32_t TEXT_TIP_SCRIPT      = 714;
const unsigned PREF_FLAG_NEW_PLAYER_HINT = 47;

// By tab: comm type, designator, hot key.
struct TabInfo {
    uint32_t commType;
    wchar_t  designator;
    uint32_t hotKey;
    uint32_t lineColor;
};
// A row's position is its tab number, so rows must not be reordered. The assertion below catches a
// missing or extra row, but not two rows that changed places.
const TabInfo s_tabInfo[] = {
    {  3, L'!', 49, 0xFFFFFFFF },   // tab 0
    {  0, L'%', 53, 0xFFFFC060 },   // tab 1
    {  9, L'@', 50, 0xFF00FF60 },   // tab 2
    { 11, L'#', 51, 0xFF80C0FF },   // tab 3
    { 12, L'$', 52, 0xFFFFC0C4 },   // tab 4
    { 14, L'"',  3, 0xFFE0E0E0 },   // tab 5
};
static_assert(ARRSIZE(s_tabInfo) == CHAT_TABS, "s_tabInfo out of step with the tabs");

// The strip's rows: pages 0, 2, 3, 4, 1, 5.
const GmChatTabDef s_chatTabs[] = {
    { 0, GMCHAT_TAB_FLAG_OBSERVER, 722, TEXT_NONE },
    { 2, GMCHAT_TAB_FLAG_GUILD,    723, TEXT_NONE },
    { 3, 0,                        725, 724 },
    { 4, GMCHAT_TAB_FLAG_OBSERVER, 726, TEXT_NONE },
    { 1, GMCHAT_TAB_FLAG_GUILD,    16194, TEXT_NONE },
    { 5, 0,                        727, TEXT_NONE },
};
// A row here is a place on the strip, not a tab number: row 4 describes tab 1, for example. Code
// that starts from a row has to take the tab from the definition before it asks anything by tab.
static_assert(ARRSIZE(s_chatTabs) == CHAT_TABS, "s_chatTabs out of step with the tabs");

struct Colors {
    uint32_t text;
    uint32_t channel;
};
// Indexed directly by comm type. A new comm type needs its row at the matching index, and types
// past the end get COLOR_OTHER from the two getters.
const Colors s_colors[] = {
    { 0xFFE0E0E0, 0xFFFFC060 },     // 0
    { 0xFFE0E0E0, 0xFF60A0FF },     // 1
    { 0xFFC0D0FF, 0xFFC0D0FF },     // 2
    { 0xFFFFFFFF, 0xFFFFFF80 },     // 3
    { 0xFFB0B0B0, 0xFFCCCCCC },     // 4
    { 0xFF50FFDF, 0xFF50FFDF },     // 5
    { 0xFFFFFFFF, 0xFFFFFFFF },     // 6
    { 0xFFCCCCCC, 0xFFCCCCCC },     // 7
    { 0xFF50FFDF, 0xFFCCCCCC },     // 8
    { 0xFFE0E0E0, 0xFF00FF60 },     // 9
    { 0xFF80FF80, 0xFF80FF80 },     // 10
    { 0xFFE0E0E0, 0xFF80C0FF },     // 11
    { 0xFFFFC4C0, 0xFFFFC0C4 },     // 12
    { 0xFFFF9020, 0xFFFF9020 },     // 13
    { 0xFFE0E0E0, 0xFF80C0FF },     // 14
};
static_assert(ARRSIZE(s_colors) == GMCHAT_COMM_TYPES, "s_colors out of step with the comm types");
const uint32_t COLOR_OTHER = 0xFFCCCCCC;

// Several words lead to the same value, so help can be asked for in several languages. In the
// escaped words each \x must be followed by another backslash or the closing quote, because a hex
// escape swallows every hex digit after it.
const TokenRow s_chatCommands[] = {
    { L"wiki", GMCHAT_CMD_WIKI },
    { L"report", GMCHAT_CMD_REPORT },
    { L"help", GMCHAT_CMD_HELP },
    { L"\xB3C4\xC6C0", GMCHAT_CMD_HELP },
    { L"\xB3C4\xC6C0\xC918", GMCHAT_CMD_HELP },
    { L"aide", GMCHAT_CMD_HELP },
    { L"hilfe", GMCHAT_CMD_HELP },
    { L"aiuto", GMCHAT_CMD_HELP },
    { L"ayuda", GMCHAT_CMD_HELP },
    { L"\x5E6B\x52A9", GMCHAT_CMD_HELP },
    { L"\x5E2E\x52A9", GMCHAT_CMD_HELP },
    { L"\x30D8\x30EB\x30D7", GMCHAT_CMD_HELP },
    { L"pomoc", GMCHAT_CMD_HELP },
};
// The leading dot belongs to the word, so the first of these is typed as "/.chatDump".
const TokenRow s_chatDevCommands[] = {
    { L".chatDump", GMCHAT_DEV_CHAT_DUMP },
    { L".examine", GMCHAT_DEV_EXAMINE },
    { L".toggleexamine", GMCHAT_DEV_TOGGLE },
};

bool IsBlank (wchar_t c) {
    return c == 32 || (c >= 9 && c <= 13);
}

const wchar_t * SkipBlanks (const wchar_t * s) {
    while (*s && IsBlank(*s))
        ++s;
    return s;
}

void AppendText (TArray<wchar_t> * out, const wchar_t * text, unsigned count) {
    out->AddRange(text, count);
}

// The formatted piece is built in a fixed buffer of 512 characters, so this serves the short
// markup tags. Text of open length goes through AppendText, which has no such bound.
void AppendFormat (TArray<wchar_t> * out, const wchar_t format[], ...) {
    wchar_t buffer[512];
    va_list args;
    va_start(args, format);
    StrPrintfV(buffer, ARRSIZE(buffer), format, args);
    va_end(args);
    AppendText(out, buffer, StrLen(buffer));
}

// "<quote=n>" and n characters shown literally.
void AppendQuoted (TArray<wchar_t> * out, const wchar_t * text, unsigned count) {
    AppendFormat(out, L"<quote=%u>", count);
    AppendText(out, text, count);
}

// Returns the first match, or null when there is none. wcsncmp stops at the terminator, so a
// partial match at the end of the text reads no further.
const wchar_t * FindText (const wchar_t * text, const wchar_t what[]) {
    const unsigned length = StrLen(what);
    for (; *text; ++text)
        if (!wcsncmp(text, what, length))
            return text;
    return nullptr;
}

const wchar_t * FindChar (const wchar_t * text, wchar_t c) {
    for (; *text; ++text)
        if (*text == c)
            return text;
    return nullptr;
}

// The terminator is an element of the array. A finished empty string therefore has a Count of 1,
// and a Count of 0 means that no string was ever stored.
void Terminate (TArray<wchar_t> * text) {
    text->Add(0);
}

} // namespace

const GmChatTabDef & GmChatGetTabDef (unsigned row) {
    ASSERT(row < CHAT_TABS);
    return s_chatTabs[row];
}

uint32_t GmChatTabGetCommType (uint32_t tab) {
    return tab < CHAT_TABS ? s_tabInfo[tab].commType : GMCHAT_COMM_NONE;
}

// CHAT_TABS is the answer for a key that belongs to no tab, so callers must test for it before
// they use the result as a tab.
uint32_t GmChatKeyGetTab (uint32_t key) {
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab)
        if (s_tabInfo[tab].hotKey == key)
            return tab;
    return CHAT_TABS;
}

// The tab must be valid: the comm type lookup doubles as the range check, and it comes before the
// table is indexed.
wchar_t GmChatTabGetDesignator (uint32_t tab) {
    const uint32_t commType = GmChatTabGetCommType(tab);
    ASSERT(GMCHAT_COMM_NONE != commType);
    const wchar_t commDesignator = s_tabInfo[tab].designator;
    ASSERT(commDesignator);
    return commDesignator;
}

// The six tab designators and the slash. No tab owns the slash; it is listed so that
// GmChatPrefixMessage leaves a typed command as it is.
bool GmChatIsDesignator (wchar_t c) {
    return c == L'!' || c == L'"' || c == L'#' || c == L'$' || c == L'%' || c == L'/' || c == L'@';
}

bool GmChatCommTypeIsRestricted (uint32_t commType) {
    return commType == 3 || commType == 11 || commType == 12;
}

uint32_t GmChatGetTextColor (uint32_t commType) {
    return commType < GMCHAT_COMM_TYPES ? s_colors[commType].text : COLOR_OTHER;
}

uint32_t GmChatGetChannelColor (uint32_t commType) {
    return commType < GMCHAT_COMM_TYPES ? s_colors[commType].channel : COLOR_OTHER;
}

// Languages 1, 6, 7 and 8 get 6.0, the others 2.0.
float GmChatGetLineSpacing (unsigned textLanguage) {
    return textLanguage == 1 || (textLanguage >= 6 && textLanguage <= 8) ? 6.0f : 2.0f;
}

bool GmChatIsHintShown () {
    return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST && PrefGetFlag(PREF_FLAG_NEW_PLAYER_HINT);
}

// The result counts the terminator of the typed text. With 122 characters in all, a plain tab
// gives 121: 120 typed characters and the terminator, after one designator.
unsigned GmChatMessageLimit (uint32_t tab, unsigned nameLength) {
    // The outgoing text holds 122 characters with its terminator: the designator, and on
    // the whisper tab the name and its comma, come first.
    if (tab != GMCHAT_TAB_WHISPER)
        return GMCHAT_MESSAGE_CHARS - 1;
    // A name of 10 characters leaves 122 - 2 - 10 = 110, terminator included. From 119 characters
    // on the answer stays 1, room for the terminator alone, and the unsigned subtraction cannot
    // wrap.
    return nameLength < GMCHAT_MESSAGE_CHARS - 3 ? GMCHAT_MESSAGE_CHARS - 2 - nameLength : 1;
}

// Builds the outgoing text. On tab 1 "hi" becomes "%hi"; on the whisper tab with the name Bob it
// becomes a double quote followed by "Bob,hi". Text that already starts with a designator or a
// slash is copied unchanged, so the player's own prefix wins over the tab.
void GmChatPrefixMessage (uint32_t tab, const wchar_t raw[], const wchar_t name[], TArray<wchar_t> * out) {
    ASSERT(tab < CHAT_TABS);
    out->Clear();
    if (!GmChatIsDesignator(raw[0])) {
        out->Add(GmChatTabGetDesignator(tab));
        if (tab == GMCHAT_TAB_WHISPER) {
            AppendText(out, name, StrLen(name));
            out->Add(L',');
        }
    }
    AppendText(out, raw, StrLen(raw));
    Terminate(out);
}

// Expects the designator in front and skips that character without looking at it. "!  hello" gives
// "hello", while "!" or "!   " gives null, meaning there is nothing to send.
const wchar_t * GmChatMessageBody (const wchar_t message[]) {
    if (!message[0])
        return nullptr;
    const wchar_t * body = SkipBlanks(message + 1);
    return *body ? body : nullptr;
}

// Returns the command's value, or -1 when the text has no leading slash, no word after it, or a
// word the chosen table lacks. "/wiki  armor" gives GMCHAT_CMD_WIKI with rest at "armor". The
// developer flag selects one table instead of the other; it does not search both.
int32_t GmChatParseToken (const wchar_t raw[], bool developer, const wchar_t ** rest) {
    static CTokenTable s_commands;
    static CTokenTable s_devCommands;
    static bool s_built;
    // The tables are built on the first call and kept for later ones.
    if (!s_built) {
        s_commands.Init(ARRSIZE(s_chatCommands), s_chatCommands);
        s_devCommands.Init(ARRSIZE(s_chatDevCommands), s_chatDevCommands);
        s_built = true;
    }
    if (raw[0] != L'/')
        return -1;
    const wchar_t * cursor = raw + 1;
    wchar_t token[GMCHAT_MESSAGE_CHARS];
    if (!StrTokenize(&cursor, token, ARRSIZE(token), L" \t\n\v\f\r\""))
        return -1;
    // Set before the lookup, so rest is valid for an unknown word too. The earlier failures leave
    // it untouched.
    if (rest)
        *rest = SkipBlanks(cursor);
    unsigned value;
    if (!(developer ? s_devCommands : s_commands).Find(token, &value))
        return -1;
    return (int32_t)value;
}

// Compares position by position and marks what the check changed or cut off. Raw "abcd" against
// "ab*d" gives 0 0 1 0 and returns 1; against "ab" it gives 0 0 1 1 and returns 2. Characters that
// checked has beyond the length of raw are not counted.
unsigned GmChatCheckMarks (const wchar_t raw[], const wchar_t checked[], TArray<uint32_t> * marks) {
    marks->Clear();
    const unsigned length = StrLen(raw);
    const unsigned checkedLength = StrLen(checked);
    unsigned count = 0;
    for (unsigned i = 0; i < length; ++i) {
        const uint32_t mark = i >= checkedLength || checked[i] != raw[i] ? 1 : 0;
        marks->Add(mark);
        count += mark;
    }
    // Without a difference the array is emptied, so a caller gets either no marks or one for each
    // character.
    if (!count)
        marks->Clear();
    return count;
}

// One tip is shown even when several checks failed, and the order of the tests is the priority:
// flags 6 give TEXT_TIP_INVALID, not TEXT_TIP_RESERVED.
uint32_t GmChatCheckTipText (unsigned failureFlags) {
    if (failureFlags & 2)
        return TEXT_TIP_INVALID;
    if (failureFlags & 4)
        return TEXT_TIP_RESERVED;
    if (failureFlags & 8)
        return TEXT_TIP_SCRIPT;
    return TEXT_NONE;
}

// Commands and text that failed a check are drawn white, so the tab's color appears only on a line
// that would go to the channel.
uint32_t GmChatLineTextColor (uint32_t tab, const wchar_t raw[], unsigned failureFlags) {
    if (raw[0] == L'/' || failureFlags || tab >= CHAT_TABS)
        return 0xFFFFFFFF;
    return s_tabInfo[tab].lineColor;
}

// Works on what follows the first "<quote>" and keeps the text before it. Text without that mark
// is left as it was, and a mark with nothing after it is dropped.
void GmChatQuoteText (uint32_t commType, TArray<wchar_t> * text) {
    if (!text->Count())
        return;
    const wchar_t * quote = FindText(text->Ptr(), L"<quote>");
    if (!quote)
        return;
    TArray<wchar_t> out;
    AppendText(&out, text->Ptr(), (unsigned)(quote - text->Ptr()));
    const wchar_t * rest = quote + 7;
    if (commType == 11) {
        // Agent dialogue breaks its paragraphs with "<p>" marks that must stay markup.
        for (const wchar_t * mark; (mark = FindChar(rest, L'<')) != nullptr; ) {
            // The second character is tested first, so a "<" at the very end stops at the
            // terminator and mark[2] is not read.
            if (mark[1] != L'p' || mark[2] != L'>')
                break;
            AppendQuoted(&out, rest, (unsigned)(mark - rest));
            rest = mark + 3;
        }
    }
    if (*rest) {
        AppendText(&out, L"<quote>", 7);
        AppendText(&out, rest, StrLen(rest));
    }
    Terminate(&out);
    *text = out;
}

// Turns each "[title;code]" after the first "<quote>" into a clickable anchor and lists its title,
// code and type in links. Everything else after the mark becomes counted literal text. Without the
// mark the text stays untouched, but links has already been emptied.
void GmChatLinkTemplates (uint32_t commType, unsigned filterLevel, TArray<wchar_t> * text,
    TArray<GmChatTemplateLink> * links, GmChatTemplateTypeFunc templateType, GmChatDisclaimerFunc disclaimer,
    void * param) {
    links->Clear();
    if (!text->Count())
        return;
    const wchar_t * quote = FindText(text->Ptr(), L"<quote>");
    if (!quote)
        return;
    TArray<wchar_t> out;
    AppendText(&out, text->Ptr(), (unsigned)(quote - text->Ptr()));
    const wchar_t * rest = quote + 7;
    // Anchors are numbered from 2 in the order of the links, so links[0] belongs to anchor 2 and
    // links[1] to anchor 3.
    uint32_t anchor = 2;
    // Comm types 3 and 12 get no links; their whole remainder is quoted.
    if (commType != 3 && commType != 12) {
        for (;;) {
            // For "see [Fire;abc] now" the three searches find the bracket, the semicolon and the
            // closing bracket, giving the title "Fire" and the code "abc". If one is missing, no
            // complete reference is left.
            const wchar_t * open = FindChar(rest, L'[');
            const wchar_t * semi = open ? FindChar(open + 1, L';') : nullptr;
            const wchar_t * close = semi ? FindChar(semi + 1, L']') : nullptr;
            if (!close)
                break;
            // Leaving the loop keeps rest where it is, so the bad reference and all that follows,
            // later references included, is shown literally by the code after the loop.
            if (semi == open + 1 || close == semi + 1) {
                LogMsg(0, "Chat line: an empty template reference is shown plainly");
                break;
            }
            TArray<wchar_t> code;
            AppendText(&code, semi + 1, (unsigned)(close - semi - 1));
            Terminate(&code);
            const uint32_t type = templateType(code.Ptr());
            // Types 0 and 1 are the ones accepted as templates.
            if (type > 1) {
                LogMsg(0, "Chat line: a reference that is no template is shown plainly");
                break;
            }
            TArray<wchar_t> title;
            AppendText(&title, open + 1, (unsigned)(semi - open - 1));
            Terminate(&title);
            // The title is filtered before its length is taken, because the count in "<quote=n>"
            // must match the characters that follow it.
            ChatFilterText(title.Ptr(), filterLevel);
            const wchar_t * shown = disclaimer(type, param);
            AppendQuoted(&out, rest, (unsigned)(open - rest));
            AppendFormat(&out, L"<a=%u color=@Quest>[", anchor);
            if (shown)
                AppendText(&out, shown, StrLen(shown));
            AppendText(&out, L"</a>", 4);
            const unsigned titleLength = StrLen(title.Ptr());
            AppendFormat(&out, L"<a=%u color=%u><quote=%u>", anchor, GmChatGetTextColor(commType), titleLength);
            AppendText(&out, title.Ptr(), titleLength);
            AppendText(&out, L"</a>", 4);
            AppendFormat(&out, L"<a=%u color=@Quest>]</a>", anchor);
            GmChatTemplateLink & link = *links->New();
            link.anchor = anchor++;
            link.code = code;
            link.title = title;
            link.type = type;
            rest = close + 1;
        }
    }
    if (*rest)
        AppendQuoted(&out, rest, StrLen(rest));
    Terminate(&out);
    ChatFilterText(out.Ptr(), filterLevel);
    *text = out;
}
