/*
 * Sets up the surroundings of a preference test and takes them down again. SetUp opens a temporary
 * archive and makes it the default, starts the frame system, loads the preferences and creates a
 * frame whose procedure subscribes to the preference messages. That frame appends what it receives
 * to the list Messages returns, which Defaults empties as its last step, so a test finds only what
 * it caused itself. The row lookups and the block file readers stand apart and share no state with
 * the fixture.
 */
#include "prtest.h"
#include <windows.h>
#include <cstdio>
#include "base/os/win32/install/install.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "engine/frame/framemsg.h"
#include "support/diskfile.h"

namespace prtest {

namespace {

const uint32_t s_watched[] = {
    UI_MSG_PREF_ENUM_CHANGED, UI_MSG_PREF_FLAG_CHANGED, UI_MSG_PREF_VALUE_CHANGED, UI_MSG_PREF_WINDOW_CHANGED,
};

uint32_t WatcherProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            for (uint32_t msg : s_watched)
                FrameSubscribeMsg(hdr.frameId, msg);
            return 0;
        // Window changes carry a pointer to the window's record, the other three carry two words,
        // so they cannot share one reading of data. The flags are copied out here, so a later
        // change to the record does not alter what was noted.
        case UI_MSG_PREF_WINDOW_CHANGED: {
            const PrefWindowChanged * changed = (const PrefWindowChanged *)data;
            Messages().push_back({ hdr.msgId, changed->id, changed->window->flags });
            return 0;
        }
        case UI_MSG_PREF_ENUM_CHANGED:
        case UI_MSG_PREF_FLAG_CHANGED:
        case UI_MSG_PREF_VALUE_CHANGED: {
            const uint32_t * words = (const uint32_t *)data;
            Messages().push_back({ hdr.msgId, words[0], words[1] });
            return 0;
        }
    }
    return FrameDefProc(hdr, data, result);
}

template <class Info>
int RowOfKey (const Info rows[], unsigned count, uint32_t key, unsigned location) {
    // The row index is the preference id. The first row that has both the key and the location
    // wins; a key found at another location does not count.
    for (unsigned id = 0; id < count; ++id)
        if (rows[id].key == key && rows[id].location == location)
            return (int)id;
    return -1;
}

std::string BlockFolder () {
    char dir[MAX_PATH] = "";
    GetEnvironmentVariableA("VD_PREF_BLOCKS", dir, MAX_PATH);
    return dir;
}

} // namespace

std::vector<Message> & Messages () {
    static std::vector<Message> s_messages;
    return s_messages;
}

int FlagOfKey (uint32_t key, unsigned location) {
    return RowOfKey(g_prefFlagInfo, PREF_FLAGS, key, location);
}

int ValueOfKey (uint32_t key, unsigned location) {
    return RowOfKey(g_prefValueInfo, PREF_VALUES, key, location);
}

int WindowOfKey (uint32_t key, unsigned location) {
    return RowOfKey(g_prefWindowInfo, PREF_WINDOWS, key, location);
}

std::vector<uint8_t> ReadBlockFile (const std::string & name) {
    std::vector<uint8_t> bytes;
    FILE * file = fopen((BlockFolder() + "\\" + name).c_str(), "rb");
    if (!file)
        return bytes;
    // ch is an int, so a 0xFF byte (255) stays distinct from EOF and does not end the read early.
    for (int ch; (ch = fgetc(file)) != EOF;)
        bytes.push_back((uint8_t)ch);
    fclose(file);
    return bytes;
}

std::vector<std::string> BlockManifest () {
    std::vector<std::string> lines;
    FILE * file = fopen((BlockFolder() + "\\blocks.txt").c_str(), "r");
    if (!file)
        return lines;
    char line[4096];
    while (fgets(line, sizeof(line), file)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (!text.empty())
            lines.push_back(text);
    }
    fclose(file);
    return lines;
}

//===========================================================================
// The fixture
//===========================================================================
void PrefTest::SetUp () {
    InstallSetAdminRightsForTest(1);
    m_archivePath = diskfile::TempPath(L"prf");
    unsigned error = 0;
    m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(m_archive);
    FileSetDefaultArchive(m_archive);
    m_sys.Start(EVENT_CONTEXT_FLAG_INTERACTIVE);
    PrefLoad();
    m_watcher = FrameCreate(0, 0, 0x7E57, WatcherProc, nullptr, nullptr);
    ASSERT_TRUE(m_watcher);
    Defaults();
}

void PrefTest::TearDown () {
    if (m_watcher)
        FrameDestroy(m_watcher);
    m_watcher = 0;
    Defaults();
    m_sys.Stop();
    FrameIdReclaim();
    // The default is dropped before the archive is closed, so it does not name a closed handle.
    // The wait comes before the delete because Windows does not remove a file that is still held
    // open.
    FileSetDefaultArchive(nullptr);
    if (m_archive) {
        FileCloseArchive(m_archive);
        diskfile::WaitClosed(m_archivePath.c_str());
        DeleteFileW(m_archivePath.c_str());
    }
    m_archive = nullptr;
}

void PrefTest::Defaults () {
    PrefResetAccount();
    PrefInitDefaults();
    // What no reset touches starts as before any default.
    for (unsigned id = 0; id < PREF_FLAGS; ++id)
        if (id == 17 || (id >= 25 && id <= 35) || id == 69 || id == 92 || id == 20 || id == 80 || id == 81)
            PrefStoreFlag(id, 0);
    PrefStoreString(PREF_STRING_EMAIL, L"");
    PrefStoreString(PREF_STRING_SECURITY_CHARACTER_NAME, L"");
    for (unsigned id : { PREF_VALUE_LAST_DEVICE, PREF_VALUE_STORAGE_BAG_PAGE, PREF_VALUE_TERRITORY, PREF_VALUE_VOTE })
        PrefStoreValue(id, 0, false);
    PrefStoreEnumIndex(PREF_ENUM_CHAR_SORT_ORDER, 0);
    for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
        PrefResetLocation(location);
    Messages().clear();
}

void PrefTest::Turn (uint32_t ms) {
    // The clock moves first, so handlers of the two events already read the new time.
    framesys::NowMs() += ms;
    m_sys.Raise(EVENT_TICK, ms);
    m_sys.Raise(EVENT_RENDER, ms);
}

void PrefTest::Advance (uint32_t ms) {
    // The last turn takes the rest: 250 ms run as 100, 100 and 50, and 0 ms raises nothing.
    for (uint32_t done = 0; done < ms; done += 100)
        Turn(ms - done < 100 ? ms - done : 100);
}

void PrefTest::UseArchive (HArchive archive) {
    // The default archive is switched with no property context current, and the saved context is
    // put back after it.
    PropContext * context = PropContextGet();
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(context);
}

std::vector<uint8_t> PrefTest::ProfileBytes () {
    std::vector<uint8_t> bytes;
    if (!FileHasDefaultArchive())
        return bytes;
    HFile file = FileOpenById(3, FILE_OPEN_READ, nullptr);
    if (!file)
        return bytes;
    unsigned count = 0;
    const void * data = FileLock(file, &count);
    // The bytes are copied while the lock is held, as data is not used past FileUnlock. A missing
    // archive, a missing file and a failed lock all give an empty result.
    if (data && !FileLockFailed(file, data))
        bytes.assign((const uint8_t *)data, (const uint8_t *)data + count);
    FileUnlock(file, data);
    FileClose(file);
    return bytes;
}

} // namespace prtest
