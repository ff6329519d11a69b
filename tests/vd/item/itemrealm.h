// What the item client's realm tests share: the items the realm's game server puts in the
// player's inventory at a map entry (tests/realm/servers/items.py's fixture), and its
// control's answers. Header only.
#pragma once
#include <cstdint>
#include <string>
#include "support/realm.h"

namespace itemrealm {

// The player's inventory and the fixture's items; BACKPACK_ITEM provides the backpack.
const uint32_t INVENTORY = 1;
const uint32_t SWORD = 9001, SHIELD = 9002, SALVE = 9003, HILT = 9004, POUCH = 9005, BACKPACK_ITEM = 9006;

// The control's answer to a command: what follows its "ok", or "error: " and the refusal.
inline std::string Realm (const std::string & command) {
    const std::string answer = realm::Control(command);
    return answer.compare(0, 3, "ok ") == 0 ? answer.substr(3) : answer == "ok" ? "" : "error: " + answer;
}

} // namespace itemrealm
