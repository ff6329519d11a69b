// The chat log's least form (see chatlog.h).
#include "vd/chat/chatlog.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

static TArray<ChatLogLine *> s_lines;
static ChatLogStandIn        s_standIn;

void ChatLogClear () {
    for (unsigned i = 0; i < s_lines.Count(); ++i)
        delete s_lines[i];
    s_lines.Clear();
    ++s_standIn.clears;
}

void ChatLogOpen ()    { ++s_standIn.opens; }
void ChatLogPrepare () { ++s_standIn.prepares; }
void ChatLogReset ()   { ++s_standIn.resets; }
void ChatInputReset () { ++s_standIn.inputResets; }

bool ChatLogIsLanguageAllowed (uint32_t language) {
    return language != 7;
}

void ChatLogAddLine (uint32_t channel, const wchar_t codedText[]) {
    ASSERT(codedText);
    ChatLogLine * line = new ChatLogLine;
    line->channel = channel;
    line->coded.AddRange(codedText, StrLen(codedText) + 1);
    s_lines.Add(line);
}

unsigned ChatLogGetLineCount () {
    return s_lines.Count();
}

const ChatLogLine & ChatLogGetLine (unsigned index) {
    return *s_lines[index];
}

ChatLogStandIn & ChatLogGetStandIn () {
    return s_standIn;
}

void ChatCopyName (wchar_t dst[], const wchar_t src[], unsigned chars) {
    ASSERT(dst && src && chars);
    while (*src == L' ')
        ++src;
    unsigned length = 0;
    while (length + 1 < chars && src[length] && src[length] != L'(' && src[length] != L'[')
        ++length;
    while (length && src[length - 1] == L' ')
        --length;
    MemCopy(dst, src, length * sizeof(wchar_t));
    dst[length] = 0;
}
