// Blocks in use on the C runtime heap, which the memory front allocates from: a test
// counts them before and after to see that a context gives back every block it took.
#pragma once
#include <malloc.h>

namespace heapblocks {

inline unsigned LiveBlocks () {
    unsigned count = 0;
    _HEAPINFO info = {};
    while (_heapwalk(&info) == _HEAPOK)
        count += info._useflag == _USEDENTRY;
    return count;
}

} // namespace heapblocks
