// Files fetched from the realm's file servers through the file client into an archive,
// as the download layer fetches them (expanded on the way in). Header only, for test
// programs that link the file client.
#pragma once
#include <windows.h>
#include <string>
#include "base/rtl/file.h"
#include "net/filecli/filecli.h"
#include "support/loglines.h"

namespace realm {

const DWORD FETCH_WAIT_MS = 90000;     // a loaded machine has needed over 30 s for a download

// Fetches the files by base id; true when the task finished in time, else false with
// what was logged meanwhile in *said.
inline bool FetchFiles (HArchive archive, const uint32_t baseIds[], unsigned count, std::string * said) {
    CLogLines log;
    FileCliStart(FileGetExeObject(archive), false);
    FileCliSetMode(1);
    const unsigned task = FileCliRequestFiles(baseIds, count, 1);
    bool finished = false;
    for (DWORD start = GetTickCount(); !finished && GetTickCount() - start < FETCH_WAIT_MS; Sleep(5)) {
        FileCliUpdate();
        finished = FileCliGetTaskState(task) == FILECLI_STATE_FINISHED;
    }
    FileCliShutdown();
    for (const std::wstring & line : log.Take())
        said->append(line.begin(), line.end()).append("\n");
    return finished;
}

} // namespace realm
