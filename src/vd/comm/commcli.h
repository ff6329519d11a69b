// The communication client: the player's chat texts to the game server, the last 16
// of them kept so that the server can have one relayed through the login server,
// system texts posted to the chat window, and the chat texts of login-server errors.
// Its message table (client 106, server 265) is registered on game channel 0 at start.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

// Channel values of the posts (the chat window's channels).
const uint32_t COMM_CHANNEL_GLOBAL  = 2;
const uint32_t COMM_CHANNEL_FRIEND  = 7;     // friend list errors
const uint32_t COMM_CHANNEL_SYSTEM  = 10;    // party notices, dumps, whisper results
const uint32_t COMM_CHANNEL_NOTICE  = 13;
const uint32_t COMM_CHANNEL_WHISPER = 14;    // received whispers

const unsigned COMM_HISTORY_SLOTS = 16;
const unsigned COMM_TEXT_CHARS    = 138;     // the text field of message 106, terminator included
const uint32_t COMM_MSG_SEND_TEXT = 106;     // {u32 target, text}
const uint32_t COMM_MSG_RELAY     = 265;     // {u32 slot}

// The posts go to the chat window as UI_MSG_CHAT_POST {channel, coded text} (UiMsgChatPost,
// vd/ui/uimsg.h); the record lives during the post.

// Registers the message table on game channel 0 unless it is there (done at start; again
// after the login-server client's stop unregistered the channel whole).
void     CommCliRegister ();
// Keeps a copy of the coded text in the next history slot and sends it (cut to 137
// characters) with the target agent (0: none); nothing goes out without a game connection.
void     CommCliSendText (const wchar_t codedText[], uint32_t targetAgent);
// Sends the text of a history slot through the login server; a slot above 15 or an
// empty one is ignored.
void     CommCliRelayText (uint32_t slot);
// Frees every slot and restarts at slot 0 (the game connection ended).
void     CommCliResetHistory ();
// Frees every slot; the next slot stays (interface shutdown).
void     CommCliFreeHistory ();
// The coded text of a history slot, null when empty (for tests and the relay).
const wchar_t * CommCliGetHistory (unsigned slot);
// Posts a coded text (asserted well-formed) with its player references resolved to
// names: UI message 0x1000007E {channel, text}.
void     CommCliPostText (uint32_t channel, const wchar_t codedText[]);
// The text id of a login-server error, 0 for an error without a text.
uint32_t CommCliErrorText (uint32_t error);
// Frees the texts the client caches for chat lines (none are cached yet).
void     CommCliFreeCachedTexts ();
