// Composite models' least form (see composite.h).
#include "vd/composite/composite.h"
#include "base/rtl/err.h"

void CompositeInit () {
}

void CompositeShutdown () {
}

void CompositeReleasePlayer () {
}

bool CompositeGetSummary (uint8_t summary[COMPOSITE_SUMMARY_BYTES]) {
    ASSERT(summary);
    return false;
}
