// What the bag tests share: a listener frame that records the item client's announcements
// as short lines ("ef 1 100 0 3": the id's low byte in hex, then the payload words), a
// consistency walk over the item client's records, and a dump of its state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/frame/frame.h"

namespace bagtest {

// The lines the listener saw, oldest first; Take empties them.
std::vector<std::string> & Posts ();
std::vector<std::string>   Take ();
// A listener frame subscribed to every announcement of the bags and items.
FrameId CreateListener ();

// Every pointer of the item client's records, checked against its live tables before it is
// read: bag slots, provided bags, holding bags, inventory slots, the equipment bag, held
// items and weapon-set pairs reach live records, and each link agrees with its way back.
// The problems found, empty when none.
std::vector<std::string> Walk ();

// The whole state as text (inventories, bags and items in a fixed order), for comparing
// a state before and after a message that must change nothing.
std::string Dump ();

} // namespace bagtest
