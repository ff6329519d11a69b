// The chat window's rules that hold without frames: the channel tab table, outgoing
// texts and their limits, command tokens, the check marks, and the rewriting of a
// decoded log line (quoting and template links). The window, the log and the tests use
// them.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/ui/game/chat/gmchat.h"

// A row of the tab strip's table, in the strip's order (pages 0, 2, 3, 4, 1, 5).
const uint32_t GMCHAT_TAB_FLAG_OBSERVER = 1;     // disabled while observing
const uint32_t GMCHAT_TAB_FLAG_GUILD    = 2;     // disabled without a guild
struct GmChatTabDef {
    uint32_t page;
    uint32_t flags;
    uint32_t text;
    uint32_t observerText;      // 100298: none
};
const GmChatTabDef & GmChatGetTabDef (unsigned row);   // row < CHAT_TABS

// The designator of a tab's comm type ('!', '%', '@', '#', '$', '"').
wchar_t  GmChatTabGetDesignator (uint32_t tab);
// A text that starts with a designator or '/' goes out as typed.
bool     GmChatIsDesignator (wchar_t c);

const unsigned GMCHAT_MESSAGE_CHARS = 122;        // an outgoing text with its terminator
const unsigned GMCHAT_NAME_CHARS    = 20;         // a whisper name with its terminator
// The message line's limit (characters with the terminator): 121, or on the whisper
// tab 120 less the name's length.
unsigned GmChatMessageLimit (uint32_t tab, unsigned nameLength);
// The outgoing text of a raw text on a tab: as typed when it starts with a designator
// or '/', else the tab's designator, on the whisper tab the name and ',', then the text.
void     GmChatPrefixMessage (uint32_t tab, const wchar_t raw[], const wchar_t name[], TArray<wchar_t> * out);
// After the designator and the blanks that follow it; null when nothing is left.
const wchar_t * GmChatMessageBody (const wchar_t message[]);

// Commands: the token after '/' (whole, any case; double quotes group) in the client's
// or the developer's table; -1 for none. *rest: after the token and its blanks.
const int32_t GMCHAT_CMD_WIKI      = 0;
const int32_t GMCHAT_CMD_REPORT    = 1;
const int32_t GMCHAT_CMD_HELP      = 2;
const int32_t GMCHAT_DEV_EXAMINE   = 1;
const int32_t GMCHAT_DEV_TOGGLE    = 2;
const int32_t GMCHAT_DEV_CHAT_DUMP = 4;
int32_t  GmChatParseToken (const wchar_t raw[], bool developer, const wchar_t ** rest);

// Marks for the message line: 1 for each character the check changed and each past
// the checked text's end; the count of marks set (0: the line gets none).
unsigned GmChatCheckMarks (const wchar_t raw[], const wchar_t checked[], TArray<uint32_t> * marks);
// The reason tip's text for the check failure bits; 100298 when none is set.
uint32_t GmChatCheckTipText (unsigned failureFlags);
// The message line's text colour on a tab; white for a slash command or a failed check.
uint32_t GmChatLineTextColor (uint32_t tab, const wchar_t raw[], unsigned failureFlags);

// A link of a log line to a build template.
struct GmChatTemplateLink {
    uint32_t        anchor;
    TArray<wchar_t> code;
    TArray<wchar_t> title;
    uint32_t        type;
};
// The log line's rewriting of its decoded text, in place. QuoteText turns paragraph
// marks of agent dialogue (comm type 11) inside the quoted part into quoted runs.
void     GmChatQuoteText (uint32_t commType, TArray<wchar_t> * text);
// Links "[title;code]" references in the quoted part (none for comm types 3 and 12).
// templateType (code) -> 0, 1 or 2 (no template); disclaimer (type) -> decoded text or
// null. filterLevel is the chat filter's.
typedef uint32_t        (* GmChatTemplateTypeFunc) (const wchar_t code[]);
typedef const wchar_t * (* GmChatDisclaimerFunc) (uint32_t type, void * param);
void     GmChatLinkTemplates (uint32_t commType, unsigned filterLevel, TArray<wchar_t> * text,
             TArray<GmChatTemplateLink> * links, GmChatTemplateTypeFunc templateType,
             GmChatDisclaimerFunc disclaimer, void * param);
