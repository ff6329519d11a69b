// The event tests' fixture: the scheduler runs on a platform of the test's own (no
// workers; a clock, a pacing counter and sleeps that the test sets and reads), and the
// test drives scheduler passes by hand. Handlers record what they see in one log.
#pragma once

#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "engine/event/evt_local.h"
#include "base/rtl/prop.h"

namespace evttest {

struct Platform {
    unsigned              nowMs        = 1000;
    uint64_t              counter      = 0;     // microseconds
    uint64_t              counterStep  = 0;     // added after each read: a spin moves on
    unsigned              counterReads = 0;
    std::vector<unsigned> sleeps;
    int                   quits        = 0;
    int                   idleAdds     = 0;
    int                   idleRemoves  = 0;
};
extern Platform s_platform;
extern std::atomic<int> s_wakes;    // the scheduler asked the workers to look again
extern std::vector<std::string> s_log;

void Log (const std::string & entry);

// Makes a context's property context current for the scope (registering handlers and
// timers from the test thread).
class CUseContext {
public:
    explicit CUseContext (EventContext * context) : m_previous(PropContextGet()) { PropContextSet(context->property); }
    ~CUseContext () { PropContextSet(m_previous); }
private:
    PropContext * m_previous;
};

class EventTest : public ::testing::Test {
protected:
    void SetUp () override;
    void TearDown () override;

    // One scheduler pass at the platform's clock.
    unsigned Pass (unsigned worker = 1);
    EventContext * Create (unsigned flags, EventHandler start = nullptr);
};

} // namespace evttest
