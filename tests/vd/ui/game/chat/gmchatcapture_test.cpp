// The chat window on Wine's Direct3D 9 device: lines of comm types 0, 3, 9 and 10 in the
// open window (chat_open.png) and the same lines in the idle window (chat_idle.png), over
// a flat backdrop, left beside the program with their arguments (chat.args) for
// tests/vd/ui/game/chat/chatshot.py: each line in its channel's colours, the oldest at
// the top, and the window's background drawn only while it is open.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "engine/gr/grdev.h"
#include "support/diskfile.h"
#include "support/pngfile.h"
#include "vd/ui/game/gmnotifytext.h"
#include "gmchattest.h"

using namespace gmchattest;

namespace {

std::vector<uint32_t> s_chatPixels;

uint32_t ChatCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_chatPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_chatPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmChatUiCaptureTest : public ChatTest {
protected:
    GmChatUiCaptureTest () : ChatTest(true) {}
};

const uint32_t CHAT_BACKDROP = 0xFF101418;

// The lines, oldest first: a sender's name (a link, in the channel's colour) before the
// text, but for the game's own system line. Long names and capitals: more of the small
// font's pixels drawn solid.
struct ChatCaptureLine {
    uint32_t        commType;
    const wchar_t * coded;
};
const ChatCaptureLine s_chatCaptureLines[] = {
    { 0,  L"<a=1>Wilhelmina</a>: <quote>HELLO EVERYONE HERE" },
    { 3,  L"<a=1>Bartholomew</a>: <quote>PARTY MEETS AT THE GATE" },
    { 9,  L"<a=1>Maximilian</a>: <quote>GUILD HALL TONIGHT" },
    { 10, L"THE REALM WELCOMES YOU" },
};

// A frame's rectangle in pixels from the picture's top-left corner: x, y, width, height.
struct ChatPixelBox {
    float x, y, w, h;
};
ChatPixelBox ChatScreenBox (FrameId frame) {
    // The position is from the parent's client corner, which is given on the screen.
    FramePointF position = { 0, 0 };
    FrameSizeF size = { 0, 0 };
    FrameRectF parentClient = { 0, 0, 0, 0 };
    FrameGetRects(frame, &position, &size, &parentClient, nullptr);
    const float scale = FrameGetPixelScale();
    const float x = position.x + parentClient.x0, y = position.y + parentClient.y0;
    return { x / scale, (float)HEIGHT - (y + size.h) / scale, size.w / scale, size.h / scale };
}

// Where the log shows its lines: its list's page (beside the scroll bar) within the log.
ChatPixelBox ChatLinesBox (FrameId log, FrameId page) {
    const ChatPixelBox a = ChatScreenBox(log), b = ChatScreenBox(page);
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return { x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f) };
}

bool ChatWritePicture (const wchar_t name[]) {
    return s_chatPixels.size() == (size_t)WIDTH * HEIGHT
        && pngfile::Write(diskfile::ExeFile(name).c_str(), s_chatPixels.data(), WIDTH, HEIGHT);
}

TEST_F(GmChatUiCaptureTest, LinesInTheirColoursAndTheBackgroundOnlyWhenOpen) {
    for (const wchar_t * file : { L"chat_open.png", L"chat_idle.png", L"chat.args" })
        DeleteFileW(diskfile::ExeFile(file).c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, ChatCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    // A flat backdrop over the screens below, the chat window over it.
    const FrameId holder = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 957, FrameDefProc, nullptr, nullptr);
    FrameSetLayer(holder, 8);
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    const GmOverlayDesc backdrop = { CHAT_BACKDROP, screen.w, screen.h };
    const FrameId fill = FrameCreate(holder, FRAME_STYLE_FILL_PARENT, 9, GmOverlayProc, (void *)&backdrop, nullptr);
    FrameSetLayer(fill, -1);
    PrefSetValue(PREF_VALUE_CHAT_STATE, GMCHAT_STATE_OPEN);
    PrefSetValue(PREF_VALUE_CHAT_TAB, 0);
    m_chat = FrameCreate(holder, 0, 12, GmChatProc, nullptr, L"Chat");
    FrameSetRect(m_chat, { 40, 40 }, { 480, 320 });
    Turn();
    ASSERT_EQ(GMCHAT_STATE_OPEN, State());

    for (const ChatCaptureLine & line : s_chatCaptureLines)
        PostLine(line.commType, Literal(line.coded));
    const std::vector<FrameId> lines = Lines();
    ASSERT_EQ(4u, lines.size());
    // Each line's text decoded and drawn, then a frame more to be read.
    ASSERT_TRUE(Until([&] {
        for (FrameId line : lines) {
            TArray<wchar_t> shown;
            CtlTextMlGetText(FrameGetChild(line, 0), &shown);
            if (shown.Count() <= 1)
                return false;
        }
        return true;
    }));
    Turn();
    Turn();
    const ChatPixelBox openLog = ChatLinesBox(Log(), LogList());
    ASSERT_TRUE(ChatWritePicture(L"chat_open.png"));

    FrameSendMsg(m_chat, GMCHAT_MSG_IDLE, nullptr, nullptr);
    Turn();
    Turn();
    ASSERT_EQ(GMCHAT_STATE_IDLE, State());
    for (FrameId line : lines)
        ASSERT_TRUE(FrameIsShown(line)) << "fresh lines show while idle";
    const ChatPixelBox idleLog = ChatLinesBox(Log(), LogList());
    ASSERT_TRUE(ChatWritePicture(L"chat_idle.png"));

    if (FILE * args = _wfopen(diskfile::ExeFile(L"chat.args").c_str(), L"w")) {
        fprintf(args, "--backdrop\n0x%06X\n", CHAT_BACKDROP & 0xFFFFFF);
        fprintf(args, "--open-log\n%g\n%g\n%g\n%g\n--idle-log\n%g\n%g\n%g\n%g\n", openLog.x, openLog.y, openLog.w,
            openLog.h, idleLog.x, idleLog.y, idleLog.w, idleLog.h);
        for (const ChatCaptureLine & line : s_chatCaptureLines)
            fprintf(args, "--line\n%u%s\n", line.commType, line.commType == 10 ? "" : "+name");
        fclose(args);
    }
    FrameDestroy(m_chat);
    m_chat = 0;
    FrameDestroy(holder);
}

} // namespace
