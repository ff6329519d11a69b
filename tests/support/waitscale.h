// One factor for every bound a test puts on a wait: VD_TEST_WAIT_SCALE, a whole number
// from 1 to 100 (1 when unset or not one), for a machine slower than those the bounds
// were chosen on. The realm's own bounded waits (tests/realm/realm.py, scaled) and
// CTest's time limit of each program (tests/CMakeLists.txt, at configure time) take the
// same variable. A bound is never a test's way to know its result, only the end of a
// wait for one that did not come. Header only, for test programs.
#pragma once
#include <cstdlib>

namespace waitscale {

inline unsigned Factor () {
    static const unsigned s_factor = [] {
        const char * text = getenv("VD_TEST_WAIT_SCALE");
        const unsigned long value = text ? strtoul(text, nullptr, 10) : 1;
        return value >= 1 && value <= 100 ? (unsigned)value : 1u;
    }();
    return s_factor;
}

// ms, grown by the factor.
inline unsigned Ms (unsigned ms) {
    return ms * Factor();
}

} // namespace waitscale
