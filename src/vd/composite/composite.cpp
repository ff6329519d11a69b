// Composite models' least form (see composite.h).
#include "vd/composite/composite.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"

namespace {

bool             s_hasPlayer;
CompositeSummary s_player;
TArray<uint32_t> s_items;

} // namespace

void CompositeInit () {
}

void CompositeShutdown () {
}

void CompositeReleasePlayer () {
}

bool CompositeGetSummary (CompositeSummary * summary) {
    ASSERT(summary);
    if (s_hasPlayer)
        *summary = s_player;
    return s_hasPlayer;
}

bool CompositeIsItem (uint32_t compositeId) {
    for (unsigned i = 0; compositeId && i < s_items.Count(); ++i)
        if (s_items[i] == compositeId)
            return true;
    return false;
}

void CompositeStandInSetPlayer (const CompositeSummary * summary) {
    s_hasPlayer = summary != nullptr;
    if (summary)
        s_player = *summary;
}

void CompositeStandInSetItem (uint32_t compositeId, bool item) {
    for (unsigned i = s_items.Count(); i--;)
        if (s_items[i] == compositeId)
            s_items.RemoveAt(i);
    if (item)
        s_items.Add(compositeId);
}

void CompositeStandInReset () {
    s_hasPlayer = false;
    s_items.Clear();
}
