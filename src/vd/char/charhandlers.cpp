// Handlers of the server messages that the receive procedures reshape. Each topic of the
// character client fills its own; until a topic is built its handler takes the message
// and changes nothing.
#include <cwchar>
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/char/charlocal.h"
#include "vd/chat/ctstandin.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/ui/uimsg.h"

namespace {

const unsigned CHAR_TEXT_FRAGMENT_CHARS = 121;     // message 93's string, terminator excluded
// A text gathered from more fragments than this is the server's fault: the rest is dropped
// (a closing message still flushes what was kept).
const unsigned CHAR_TEXT_MAX_CHARS   = 0x10000;

} // namespace

// Message 93: the fragment overwrites the terminator of what was gathered so far.
void CharCliTextAppend (const CCharMsg & msg) {
    TArray<wchar_t> & text = CharCliGetContext()->codedText;
    const wchar_t * fragment = msg.Str(1);
    const unsigned chars = (unsigned)wcsnlen(fragment, CHAR_TEXT_FRAGMENT_CHARS);
    const unsigned start = text.Count() ? text.Count() - 1 : 0;
    if (start + chars >= CHAR_TEXT_MAX_CHARS) {
        LogMsg(2, "Server text fragment dropped: the text is longer than %u characters", CHAR_TEXT_MAX_CHARS);
        return;
    }
    text.SetCount(start);
    text.AddRange(fragment, chars);
    text.Add(0);
}

// Message 94: the gathered text as a player's line on the channel, unless it is no
// coded string or the player is ignored; an empty text posts as null. The grammatical
// suffix follows the player table's appearance once the players topic keeps it.
void CharCliTextPlayer (const CCharMsg & msg) {
    const uint32_t player = msg.U(1);
    const uint32_t channel = msg.U(2);
    TArray<wchar_t> & text = CharCliGetContext()->codedText;
    const wchar_t * coded = text.Count() ? text.Ptr() : nullptr;
    if (coded && !TextValidateCoded(coded))
        LogMsg(2, "Invalid coded string received from server");
    else if (!player || !FriendIsIgnored(CharCliPlayerGetName(player))) {
        if (coded)
            CommCliPostText(channel, coded);
        else {
            CommCliPost post = { channel, nullptr };
            FrameBroadcastMsg(COMM_UI_MSG_POST, &post, nullptr);
        }
    }
    text.Clear();
}

void CharCliNoticeEntryList (uint32_t, unsigned, const uint32_t[]) {
}

void CharCliDialogIntList (unsigned, unsigned, const uint32_t[]) {
}
