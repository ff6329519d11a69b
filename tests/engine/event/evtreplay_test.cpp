// A recorded session replayed by the program's own run loop: real workers and scheduler,
// a real window fed posted messages, posts and a sync marker from another thread. The
// end of an interactive context ends the process, so the recording and its replay run
// as child processes that write what their handlers saw. (A replay that renders other
// values is shown on the test's own scheduler, evtrecord_test.)
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "engine/event/event.h"
#include "engine/event/evt_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osinput.h"
#include "support/child.h"
#include "support/inputwindow.h"

namespace {

const char FOLDER_VAR[]  = "VD_REPLAY_FOLDER";
const char MODE_VAR[]    = "VD_REPLAY_MODE";      // "record" or "replay"
const int  QUIT_RENDERS  = 30;
const int  POST_RENDERS  = 8;                    // the other thread posts after these
const DWORD HOLD_MS      = 300;                  // the replay's marker is reached this late

std::string s_folder;
std::vector<std::string> s_childLog;             // copies in a replay, everything when recording
std::vector<std::string> s_live;                 // live events of a replay
std::atomic<int> s_renders;
std::atomic<int> s_rendersAtSync(-1);
std::atomic<bool> s_posted;                      // the other thread has done its part
std::thread s_poster;
HWND s_window;

std::string Describe (const EventHandlerHdr & hdr, const void * data) {
    if (hdr.id == EVENT_NET) {
        const EventNetHdr * net = (const EventNetHdr *)data;
        return "net " + std::to_string(net->key) + " " + std::string((const char *)(net + 1), net->bytes);
    }
    std::string text = "event " + std::to_string(hdr.id);
    for (unsigned i = 0; i + 4 <= hdr.bytes; i += 4) {
        uint32_t word;
        memcpy(&word, (const uint8_t *)data + i, 4);
        text += " " + std::to_string(word);
    }
    return text;
}

void ChildLogEvent (const EventHandlerHdr & hdr, const void * data) {
    // The replay's own end and its mismatches belong with the copies.
    bool own = hdr.id == EVENT_PLAYBACK_MISMATCH || hdr.id == EVENT_QUIT;
    if (EventContextIsPlayback() && !(hdr.mode & EVENT_MODE_COPY) && !own)
        s_live.push_back(Describe(hdr, data));
    else
        s_childLog.push_back(Describe(hdr, data));
}

void ChildLogTimer (const EventHandlerHdr &, const void * data) {
    EventTimerData timer;
    memcpy(&timer, data, sizeof(timer));
    s_childLog.push_back("timer " + std::to_string(timer.key));
    if (timer.key < 4)
        EventTimerSet(0.05f, ChildLogTimer, timer.key + 1);
}

void PostInput () {
    PostMessageW(s_window, WM_SIZE, 0, MAKELPARAM(320, 200));
    PostMessageW(s_window, WM_KEYDOWN, 'Q', 0x10 << 16 | 1);
    PostMessageW(s_window, WM_CHAR, 'q', 0x10 << 16 | 1);
    PostMessageW(s_window, WM_KEYUP, 'Q', 0xC0000000 | 0x10 << 16 | 1);
    PostMessageW(s_window, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 199));
    PostMessageW(s_window, WM_MOUSEMOVE, 0, MAKELPARAM(20, 100));
    PostMessageW(s_window, WM_LBUTTONUP, 0, MAKELPARAM(20, 100));
}

void ChildRender (const EventHandlerHdr & hdr, const void * data) {
    ChildLogEvent(hdr, data);
    int renders = ++s_renders;
    EventRenderResult * result = (EventRenderResult *)hdr.result;
    result->a = (uint32_t)s_childLog.size();
    result->b = 7;
    if (EventContextIsPlayback())
        return;
    if (renders == 2)
        PostInput();
    static bool s_quitPosted;
    if (renders >= QUIT_RENDERS && s_posted && !s_quitPosted) {
        s_quitPosted = true;
        PostQuitMessage(0);
    }
}

void PosterProc (EventContext * context, bool playback) {
    while (s_renders < POST_RENDERS)
        Sleep(1);
    EventPost(context, 0, 1, "zero", 4);         // replayed from the recording
    EventPost(context, 7, 1, "seven", 5);        // arrives live in a replay too
    EventPost(context, 0, 1, "marker", 6);
    if (playback) {
        // Once the replay waits at the marker, it renders nothing more until it is reached.
        while (EventMarkerReached(context))
            Sleep(1);
        int renders = s_renders;
        Sleep(HOLD_MS);
        s_rendersAtSync = s_renders == renders ? renders : -2;
    }
    EventSyncPoint(context, 9);
    s_posted = true;
}

void ChildStart (const EventHandlerHdr &, const void *) {
    s_childLog.push_back("start");
    EventSetFrameRate(100);
    const unsigned ids[] = { EVENT_TICK, EVENT_CHAR, EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_NET, EVENT_BUTTON_DOWN,
        EVENT_BUTTON_UP, EVENT_MOUSE_MOVE, EVENT_RESIZED, EVENT_PLAYBACK_MISMATCH, EVENT_QUIT };
    for (unsigned id : ids)
        EventRegisterHandler(id, ChildLogEvent, 0);
    EventRegisterHandler(EVENT_RENDER, ChildRender, 0);
    EventTimerSet(0.05f, ChildLogTimer, 1);

    WNDCLASSW wc = {};
    wc.lpfnWndProc   = inputwindow::QueueProc;
    wc.hInstance     = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VdEventReplayTest";
    RegisterClassW(&wc);
    s_window = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, wc.hInstance, nullptr);
    s_poster = std::thread(PosterProc, EventContextGetActive(), EventContextIsPlayback() != 0);
}

void WriteLines (const std::string & path, const std::vector<std::string> & lines) {
    FILE * file = fopen(path.c_str(), "wb");
    for (const std::string & line : lines)
        fprintf(file, "%s\n", line.c_str());
    fclose(file);
}

std::vector<std::string> ReadLines (const std::string & path) {
    std::vector<std::string> lines;
    std::string text = child::ReadFile(path), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        }
        else
            line += c;
    }
    return lines;
}

size_t Count (const std::vector<std::string> & lines, const std::string & prefix) {
    size_t n = 0;
    for (const std::string & line : lines)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

} // namespace

TEST(EventReplayChild, DISABLED_Run) {
    char value[MAX_PATH] = {};
    GetEnvironmentVariableA(FOLDER_VAR, value, sizeof(value));
    s_folder = value;
    GetEnvironmentVariableA(MODE_VAR, value, sizeof(value));
    std::string mode = value;
    std::string file = s_folder + "\\session.rec";
    std::wstring wideFile(file.begin(), file.end());
    if (mode == "record")
        EventContextCreate(ChildStart, 0, nullptr, wideFile.c_str());
    else
        EventContextCreatePlayback(ChildStart, wideFile.c_str());
    ExeRun();
    if (s_poster.joinable())
        s_poster.join();
    WriteLines(s_folder + "\\" + mode + ".log", s_childLog);
    WriteLines(s_folder + "\\" + mode + ".live", s_live);
    WriteLines(s_folder + "\\" + mode + ".sync", { std::to_string(s_rendersAtSync.load()) });
    ExitProcess(0);
}

TEST(EventReplay, ASessionReplaysTurnForTurnUnderTheRunLoop) {
    std::string folder = child::MakeTempFolder("vdreplay");
    for (const char * mode : { "record", "replay" }) {
        child::Process process = child::Start("EventReplayChild.DISABLED_Run", { { FOLDER_VAR, folder }, { MODE_VAR, mode } });
        ASSERT_TRUE(process.process);
        ASSERT_EQ(0u, child::Wait(process)) << mode;
    }
    std::vector<std::string> recorded = ReadLines(folder + "\\record.log");
    std::vector<std::string> replayed = ReadLines(folder + "\\replay.log");
    ASSERT_LE((size_t)QUIT_RENDERS, Count(recorded, "event 2 "));
    for (const char * entry : { "net 0 zero", "net 7 seven", "timer 4", "event 3 113", "event 29 0", "event 37 320 200" })
        EXPECT_LE(1u, Count(recorded, entry)) << entry;
    EXPECT_EQ(recorded.size(), replayed.size());
    for (size_t i = 0; i < recorded.size() && i < replayed.size(); ++i)
        ASSERT_EQ(recorded[i], replayed[i]) << "entry " << i;
    EXPECT_EQ(0u, Count(replayed, "event 7 "));
    // The live post with a key reached the replay too; the one without did not.
    std::vector<std::string> live = ReadLines(folder + "\\replay.live");
    EXPECT_EQ(1u, Count(live, "net 7 seven"));
    EXPECT_EQ(0u, Count(live, "net 0 "));

    // The replay waited at the marker: when it was reached live, late, the replay had
    // rendered exactly what the recording rendered before the marker.
    std::string file = child::ReadFile(folder + "\\session.rec");
    ASSERT_GT(file.size(), 8u);
    const uint8_t * read = (const uint8_t *)file.data() + 8;
    const uint8_t * term = (const uint8_t *)file.data() + file.size();
    unsigned id, bytes, before = 0;
    bool source, marker = false;
    const uint8_t * data;
    while (!marker && EventLogReadRecord(&read, term, &id, &source, &bytes, &data)) {
        before += id == EVENT_RENDER;
        marker = id == EVENT_SYNC;
    }
    ASSERT_TRUE(marker);
    EXPECT_EQ(std::to_string(before), ReadLines(folder + "\\replay.sync").at(0));

    child::RemoveFolder(folder);
}
