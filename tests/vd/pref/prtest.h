// The preference tests' fixture: the frame system on an event context of the test's own
// (a clock the test moves, turns raised by the test) over the recording driver, a frame
// that records the preference messages, and an archive of the test's own. The
// preferences load once per process; each test starts from their defaults with every
// location clean.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "support/ddirecorder.h"
#include "support/framesys.h"
#include "vd/pref/prlocal.h"

namespace prtest {

// A preference message as the interface got it: {id, value} (for windows the record's flags).
struct Message {
    uint32_t msgId, id, value;
    bool operator== (const Message & other) const {
        return msgId == other.msgId && id == other.id && value == other.value;
    }
};
std::vector<Message> & Messages ();

// Rows by key: -1 when the location has none.
int FlagOfKey (uint32_t key, unsigned location);
int ValueOfKey (uint32_t key, unsigned location);
int WindowOfKey (uint32_t key, unsigned location);

// A block file of the folder VD_PREF_BLOCKS names; empty when missing.
std::vector<uint8_t> ReadBlockFile (const std::string & name);
// The lines of its blocks.txt.
std::vector<std::string> BlockManifest ();

class PrefTest : public ::testing::Test {
protected:
    void SetUp () override;
    void TearDown () override;

    // Every preference to its defaults, every location clean and no message recorded.
    void Defaults ();
    // A tick and a render of ms: timers due by then fire.
    void Turn (uint32_t ms);
    // ms of game time in turns of 100 ms.
    void Advance (uint32_t ms);
    // Makes archive the default one (null: none) while the test's context runs.
    void UseArchive (HArchive archive);
    // The profile as archive file 3 holds it.
    std::vector<uint8_t> ProfileBytes ();

    ddirec::CRecorder      m_driver;
    framesys::CFrameSystem m_sys;
    FrameId                m_watcher = 0;
    std::wstring           m_archivePath;
    HArchive               m_archive = nullptr;
};

} // namespace prtest
