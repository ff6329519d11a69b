// The chat log under a busy channel: 100 lines a second posted into a full log (512 line
// frames, so every line reuses the oldest frame), each decoded, quoted, linked and laid
// out, with 60 frames of ticks and drawing on a device whose driver drops every record,
// against decoding the same 100 lines alone by the text layer in the same run; and the
// same 60 frames with no line posted. Prints microseconds per second of play, the ratio
// to decoding alone, and how many line frames the log holds (512 at most).
//   tools/winerun build/win64/bench/bench_chat_log.exe
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>
#include "base/rtl/str.h"
#include "base/os/win32/install/install.h"
#include "base/rtl/prop.h"
#include "benchframe.h"
#include "benchtime.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/evt_local.h"
#include "engine/text/text.h"
#include "vd/chat/chat.h"
#include "vd/pref/prlocal.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/uimsg.h"

namespace {

const unsigned LINES_A_SECOND   = 100;
const unsigned FRAMES_A_SECOND  = 60;
const unsigned STRINGS_PER_FILE = 1u << 17;     // every text id of the chat in one file
const uint32_t COMM_TYPES_POSTED[] = { 0, 3, 9, 10 };

// The game thread's event context (the log's timers run on it), on a platform without
// workers: the benchmark turns the frames itself.
void NoIdle (unsigned (*) (unsigned, unsigned)) {
}
void NoQuit () {
}
unsigned NowMs () {
    return GetTickCount();
}
uint64_t Counter () {
    return 0;
}
uint64_t CounterToUs (uint64_t ticks) {
    return ticks;
}
void NoSleep (unsigned) {
}
const EventPlatform s_noWorkers = { NoIdle, NoIdle, NoQuit, NowMs, Counter, CounterToUs, NoSleep, NoQuit };

EventContext * OpenContext () {
    EventSetPlatform(&s_noWorkers);
    EventSetFrameRate(0);
    EventContextCreateParams params = {};
    params.flags = EVENT_CONTEXT_FLAG_INTERACTIVE;
    EventContext * context = EventContextInit(params);
    PropContextSet(context->property);
    const struct { uint64_t realTime; uint32_t clockMs, paramBytes; } start = { 116444736000000000ull, 1000, 0 };
    EventContextRaise(context, EVENT_START, sizeof(start), &start, false, true);
    return context;
}

void AddRecord (std::vector<uint8_t> * file, const std::wstring & text) {
    const size_t bytes = 6 + 2 * text.size();
    const uint8_t head[6] = { (uint8_t)bytes, (uint8_t)(bytes >> 8), 0, 0, 16, 0 };
    file->insert(file->end(), head, head + 6);
    for (wchar_t ch : text) {
        file->push_back((uint8_t)ch);
        file->push_back((uint8_t)(ch >> 8));
    }
}

// A string file of the texts the log shows: 1 empty, 8 a literal, 1643 a named line.
bool WriteStrings (const wchar_t path[]) {
    std::vector<uint8_t> file;
    for (unsigned id = 0; id <= 100298; ++id)
        AddRecord(&file, id == 8 ? L"%str1%" : id == 1643 ? L"%str1%: %str2%" : L"");
    HANDLE handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool ok = handle != INVALID_HANDLE_VALUE && WriteFile(handle, file.data(), (DWORD)file.size(), &written, nullptr)
        && written == file.size();
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return ok;
}

// A player's line as the log gets it: the sender's name (a link) before the text.
std::wstring Line (unsigned index) {
    const std::wstring text = L"<a=1>Player" + std::to_wstring(index % 37) + L"</a>: <quote>line " + std::to_wstring(index)
        + L" of a busy channel, with a few words more";
    const CodedString * coded = TextEncode(8, TEXT_PARAM_STR_FIRST, text.c_str(), 0);
    std::wstring kept(coded);
    TextRecycleBuffers();
    return kept;
}

// A frame with the text cache's turn, as the interface's render services give it.
void OneFrame (HGrDevice device, float seconds) {
    TextUpdate((unsigned)(seconds * 1000));
    BenchOneFrame(device, seconds);
}

size_t s_decoded;
void Count (void *, const wchar_t text[]) {
    s_decoded += wcslen(text);
}

unsigned LineFrames (FrameId log) {
    const FrameId list = CtlViewGetPage(FrameGetChild(log, 0));
    unsigned count = 0;
    FrameId item = 0;
    uint32_t itemId = 0;
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &item, &itemId);
    while (item) {
        ++count;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, itemId, &item, &itemId);
    }
    return count;
}

} // namespace

int main () {
    // The install layer under a program name of this run's own: the chat filter reads the
    // user's filter file from the user data folder.
    const std::string program = "VdBenchChat" + std::to_string(GetCurrentProcessId());
    const char * strings[INSTALL_STRINGS] = {};
    strings[0] = program.c_str();
    for (unsigned i = 1; i < INSTALL_STRINGS; ++i)
        strings[i] = "";
    InstallInit(strings, GUID{});
    OpenContext();
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"chb", 0, path);
    if (!WriteStrings(path)) {
        printf("no string file\n");
        return 1;
    }
    TextSetDownloadFunc(nullptr, STRINGS_PER_FILE);
    const wchar_t * table[] = { path };
    TextSetLanguageFiles(0, 1, table);

    HGrDevice device = BenchFrameStart(1024, 768, 12);
    if (!device)
        return 1;
    PrefSetLoaded();
    ChatStart();
    const FrameId log = FrameCreate(0, 0, GMCHAT_CHILD_LOG, GmChatLogProc, nullptr, nullptr);
    FrameSetRect(log, { 10, 10 }, { 420, 240 });

    // The lines: a full log's worth, then as many again that the measure posts.
    std::vector<std::wstring> lines;
    for (unsigned i = 0; i < 2 * CHAT_LOG_SIZE; ++i)
        lines.push_back(Line(i));
    unsigned next = 0;
    auto post = [&] (unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            const std::wstring & coded = lines[next % lines.size()];
            const UiMsgChatPost msg = { COMM_TYPES_POSTED[next % 4], coded.c_str() };
            ++next;
            FrameBroadcastMsg(UI_MSG_CHAT_POST, (void *)&msg, nullptr);
        }
    };
    post(CHAT_LOG_SIZE);
    for (unsigned i = 0; i < 120; ++i)
        OneFrame(device, 1.0f / FRAMES_A_SECOND);

    // One second of play: the lines spread over the frames as they come.
    auto second = [&] (unsigned linesPerSecond) {
        for (unsigned frame = 0; frame < FRAMES_A_SECOND; ++frame) {
            post((frame + 1) * linesPerSecond / FRAMES_A_SECOND - frame * linesPerSecond / FRAMES_A_SECOND);
            OneFrame(device, 1.0f / FRAMES_A_SECOND);
        }
    };
    const double busy = BenchTime([&] { second(LINES_A_SECOND); }, 2.0);
    const unsigned frames = LineFrames(log);
    const double quiet = BenchTime([&] { second(0); }, 1.0);

    // The same hundred lines decoded alone.
    size_t chars = 0;
    const double decode = BenchTime([&] {
        s_decoded = 0;
        for (unsigned i = 0; i < LINES_A_SECOND; ++i)
            TextDecode(lines[(next + i) % lines.size()].c_str(), Count, nullptr);
        chars = s_decoded;
    });

    printf("chat log, %u lines a second into a full log: %9.1f us a second of play (%u frames), "
           "the frames alone %9.1f us; decoding the %u lines alone %8.1f us (%zu characters); ratio %.1f\n",
        LINES_A_SECOND, busy * 1e6, FRAMES_A_SECOND, quiet * 1e6, LINES_A_SECOND, decode * 1e6, chars,
        (busy - quiet) / decode);
    printf("line frames: %u (at most %u)\n", frames, CHAT_LOG_SIZE);

    FrameDestroy(log);
    ChatStop();
    FrameRootDestroy();
    FrameModelCacheClear();
    GrDeviceDestroy(device);
    PropContextSet(nullptr);
    DeleteFileW(path);
    return frames == CHAT_LOG_SIZE && chars ? 0 : 1;
}
