// The chat: the filter that cleans chat texts, the log of the last 512 chat lines with
// its dumps, the whispers the login server delivers, and the edit line's history,
// whisper partners, fragments and completion names.
//
// The log exists between ChatStart and ChatStop (the game interface's life); its
// functions do nothing (0, null) without it, except ChatLogRelease.
//
// Threads: the game thread; the login server's notifications arrive as event 35.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

struct EventHandlerHdr;

//============================================================================
// Filter
//============================================================================

// Cleans a text in place: the built-in word tree, then the words of "ChatFilter.ini" in
// the user data folder (looked at no more than once a second, reloaded when it changed),
// then at levels 1 to 3 the "ChatFilter" section of the message-of-the-day profile
// (archive file 10, once the login-server client has one). Censored words become '-'
// at every free-standing occurrence; a suppressed text becomes empty and gives 1.
uint32_t ChatFilterText (wchar_t text[], unsigned level);
// Reads the "ChatFilter" section of a profile into two lists, each ended by its empty
// entry. An entry is a mode ('w' whole word, 'a' anywhere), the word and a zero.
void     ChatFilterLoad (const wchar_t path[], TArray<wchar_t> * censor, TArray<wchar_t> * suppress, bool builtIn);
// Applies one list: 1 when a suppress list (censor false) emptied the text.
uint32_t ChatFilterMatch (wchar_t text[], const wchar_t list[], bool censor);
// Forgets both groups (tests; a new user data folder).
void     ChatFilterReset ();

//============================================================================
// Log
//============================================================================

const unsigned COMM_TYPES          = 15;
const unsigned CHAT_LOG_LINES      = 512;
const unsigned CHAT_PARTNER_AGE_MS = 180000;     // a whisper partner heard longer ago is forgotten
const uint32_t CHAT_LANGUAGE_NONE  = 7;          // comm type and language the log never keeps

// Stores a copy of a coded text with its comm type and the time; 0 without a log or for
// comm type 7.
uint32_t ChatLogAdd (const wchar_t codedText[], uint32_t commType);
bool     ChatLogLanguageIsValid (uint32_t value);
uint32_t ChatLogIsTypeHidden (uint32_t commType);
unsigned ChatLogGetTypePref (uint32_t commType);      // 93 (PREF_FLAGS) for a type no flag hides
// From *position (0 = the oldest), the next stored line: its text, type and time, and
// *position past it; at the end null, type 15 and time 0.
const wchar_t * ChatLogGetLine (unsigned * position, uint32_t * commType, uint64_t * time);
// Frees every line.
void     ChatLogClear ();
// Writes the shown lines, decoded, to a new "ChatDumps\vdNNN.txt" (UTF-16LE, CRLF, with
// the terminating zero) and reports the file in the chat.
void     ChatLogDump ();
// The next free dump path; false (with the folder in path) when all 1000 are taken or
// the folder cannot be made (then path is empty).
bool     ChatLogDumpPath (wchar_t path[], unsigned chars);
// Writes a display text to a new dump file and reports it.
void     ChatLogDumpWrite (const wchar_t text[]);
void     ChatLogHold ();
void     ChatLogRelease ();
bool     ChatLogExists ();
// Event 35: the whispers and whisper results of the login server (codes 45 to 50).
void     ChatLogOnNotify (const EventHandlerHdr & hdr, const void * data);

//============================================================================
// Edit line
//============================================================================

const unsigned CHAT_HISTORY_TEXTS = 50;
const unsigned CHAT_PARTNERS      = 8;
const unsigned CHAT_NAME_CHARS    = 20;
const uint32_t CHAT_UI_MSG_NAMES  = 0x1000007D;   // the new name set (const TArray<wchar_t> *)

void ChatStart ();
void ChatStop ();
void ChatEditTrackOn ();
void ChatEditTrackOff ();
void            ChatEditHistoryAdd (const wchar_t text[]);
const wchar_t * ChatEditHistoryOlder ();
const wchar_t * ChatEditHistoryNewer ();
void            ChatEditHistoryReset ();
void            ChatEditAddPartner (const wchar_t name[]);
const wchar_t * ChatEditGetRecentName ();
void ChatEditSetFragment (const wchar_t text[], uint32_t focus);
void ChatEditSetNameFragment (const wchar_t text[], uint32_t focus);
void ChatEditGetFragment (TArray<wchar_t> * text, uint32_t * focus);
void ChatEditGetNameFragment (TArray<wchar_t> * text, uint32_t * focus);
void ChatEditGetNameSet (TArray<wchar_t> * names);
void ChatEditRebuildNames ();
// Copies the leading words of a name, up to a '(' or '[' tag: leading blanks are kept
// with the first word, blanks before the tag dropped; at most chars - 1 characters.
void ChatCopyName (wchar_t dst[], const wchar_t src[], unsigned chars);
