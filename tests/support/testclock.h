// A clock that a test sets and advances: while a CTestClock lives, the calling thread
// works in a property context of its own (interactive) and TimeGetMs and
// TimeGetFileTime read that context's time. Header only, for test programs.
#pragma once

#include "base/rtl/prop.h"
#include "base/rtl/time.h"

class CTestClock {
public:
    // Starts at ms milliseconds (TimeGetMs) and at the 2001 epoch (TimeGetFileTime).
    explicit CTestClock (unsigned ms) : m_previous(PropContextGet()) {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextTime();
        TimeSetContext(TIME_EPOCH_2001, ms);
    }
    ~CTestClock () {
        TimeUseRealTime();
        PropContextSet(m_previous);
        PropContextDestroy(m_context);
    }
    CTestClock (const CTestClock &) = delete;
    CTestClock & operator= (const CTestClock &) = delete;

    unsigned Advance (unsigned ms) { return TimeAdvance(ms); }

private:
    PropContext * m_previous;
    PropContext * m_context;
};
