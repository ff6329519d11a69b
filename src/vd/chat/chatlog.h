// The chat window's least form, until the chat window is built: the lines the root
// frame shows with their channels, each also stored in the chat log (channel as its
// comm type), and the counts of what it was asked, for the screens and their tests.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/chat/chat.h"

void ChatLogOpen ();            // the game view exists
void ChatLogPrepare ();         // a game is entered
void ChatLogReset ();           // a game is left
void ChatLogAddLine (uint32_t channel, const wchar_t codedText[]);
void ChatInputReset ();

struct ChatLogLine {
    uint32_t        channel;
    TArray<wchar_t> coded;
};
struct ChatLogStandIn {
    unsigned opens, prepares, resets, inputResets;
};
unsigned              ChatLogGetLineCount ();
const ChatLogLine &   ChatLogGetLine (unsigned index);
ChatLogStandIn &      ChatLogGetStandIn ();
// Frees the window's lines (with the log's, in ChatLogClear).
void                  ChatWindowClear ();
