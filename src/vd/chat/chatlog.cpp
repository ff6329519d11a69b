// The chat window's least form (see chatlog.h).
#include "vd/chat/chatlog.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// Owns its lines: ChatLogAddLine allocates them and ChatWindowClear deletes them before emptying
// the array.
static TArray<ChatLogLine *> s_lines;
static ChatLogStandIn        s_standIn;

void ChatWindowClear () {
    for (unsigned i = 0; i < s_lines.Count(); ++i)
        delete s_lines[i];
    s_lines.Clear();
}

void ChatLogOpen ()    { ++s_standIn.opens; }
void ChatLogPrepare () { ++s_standIn.prepares; }
void ChatLogReset ()   { ++s_standIn.resets; }
void ChatInputReset () { ++s_standIn.inputResets; }

void ChatLogAddLine (uint32_t channel, const wchar_t codedText[]) {
    ASSERT(codedText);
    ChatLogLine * line = new ChatLogLine;
    line->channel = channel;
    // The extra 1 stores the terminating zero, so the copy can be read as a string.
    line->coded.AddRange(codedText, StrLen(codedText) + 1);
    s_lines.Add(line);
    // The window keeps its line even when the log refuses the text, as for channel 7.
    ChatLogAdd(codedText, channel);
}

unsigned ChatLogGetLineCount () {
    return s_lines.Count();
}

const ChatLogLine & ChatLogGetLine (unsigned index) {
    // The index is not checked; it must be below ChatLogGetLineCount.
    return *s_lines[index];
}

ChatLogStandIn & ChatLogGetStandIn () {
    return s_standIn;
}
