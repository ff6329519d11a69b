// What the mission client's realm tests share: waiting for a state on the game thread, the
// settling of the game connection as the mission client hears it, and an archive of the
// test's own as the default one.
#pragma once
#include <windows.h>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include "base/rtl/file.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "support/diskfile.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netclitest.h"

namespace missiontest {

// A content file of the realm's client map: the map's name in the archive.
const uint32_t MAP_FILE = 0x304201;

class RealmTest : public netclitest::NetCliTest {
protected:
    // Whether test holds on the game thread within WAIT_MS.
    bool WaitGame (const std::function<bool ()> & test) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < netclitest::WAIT_MS; Sleep(5)) {
            bool holds = false;
            OnGame([&] { holds = test(); });
            if (holds)
                return true;
        }
        return false;
    }

    // Whether count reaches target within WAIT_MS (a counter the game thread raises).
    static bool WaitCount (const std::atomic<unsigned> & count, unsigned target) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < netclitest::WAIT_MS; Sleep(5)) {
            if (count >= target)
                return true;
        }
        return false;
    }

    // On the game thread: a root frame and a listener frame subscribed to msgIds, and
    // their end.
    void Listen (FrameProc proc, std::initializer_list<uint32_t> msgIds) {
        FrameRootCreate();
        m_listener = FrameCreate(0, 0, 0, proc, nullptr, nullptr);
        for (uint32_t msgId : msgIds)
            FrameSubscribeMsg(m_listener, msgId);
    }
    void StopListening () {
        FrameDestroy(m_listener);
        FrameRootDestroy();
        m_listener = 0;
    }

    // What the game connection's result does when it arrives: the attempt has settled.
    void Settle () {
        OnGame([] {
            const NetCliGameConnected connected = {};
            EXPECT_TRUE(MissionCliOnTravelResult(NET_RESULT_GAME_CONNECTED, &connected, sizeof(connected)));
        });
    }

    // A fresh archive in the temporary folder as the default one, until CloseArchive.
    void OpenArchive (const wchar_t prefix[]) {
        m_archivePath = diskfile::TempPath(prefix);
        DeleteFileW(m_archivePath.c_str());
        unsigned error = 99;
        m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        netclitest::UseArchive(m_archive);
    }
    void CloseArchive () {
        if (!m_archive)
            return;
        netclitest::UseArchive(nullptr);
        FileCloseArchive(m_archive);
        m_archive = nullptr;
        diskfile::WaitClosed(m_archivePath.c_str());
        DeleteFileW(m_archivePath.c_str());
    }

    std::wstring m_archivePath;
    HArchive     m_archive = nullptr;
    FrameId      m_listener = 0;
};

} // namespace missiontest
