// Shared by the game library's tests.
#pragma once

namespace gamelibtest {

// Fills a destination beyond the characters a call may write: any other value found
// there was written past the end.
const wchar_t SENTINEL = 0xCCCC;

} // namespace gamelibtest
