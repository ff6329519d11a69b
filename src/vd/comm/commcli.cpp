// The communication client's least form (see commcli.h).
#include "vd/comm/commcli.h"
#include "vd/chat/chatlog.h"

void CommCliPostText (uint32_t channel, const wchar_t codedText[]) {
    ChatLogAddLine(channel, codedText);
}

void CommCliFreeCachedTexts () {
}
