// The chat log and the chat input. Least form: the log keeps the lines it is given
// with their channels, and counts what it was asked, for the screens and their tests.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

void ChatLogClear ();           // frees every entry
void ChatLogOpen ();            // the game view exists
void ChatLogPrepare ();         // a game is entered
void ChatLogReset ();           // a game is left
void ChatLogAddLine (uint32_t channel, const wchar_t codedText[]);
void ChatInputReset ();
// Whether the log can show text of a language: every one but the regional language 7.
bool ChatLogIsLanguageAllowed (uint32_t language);
// Copies a player's name without what follows it in the chat: cut before the first '('
// or '[', leading and trailing blanks dropped; at most chars - 1 characters (chars >= 1).
void ChatCopyName (wchar_t dst[], const wchar_t src[], unsigned chars);

struct ChatLogLine {
    uint32_t        channel;
    TArray<wchar_t> coded;
};
struct ChatLogStandIn {
    unsigned clears, opens, prepares, resets, inputResets;
};
unsigned              ChatLogGetLineCount ();
const ChatLogLine &   ChatLogGetLine (unsigned index);
ChatLogStandIn &      ChatLogGetStandIn ();
