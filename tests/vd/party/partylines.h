// What the party client's tests read its posts and requests as: lines of text, taken as
// they come, with the client's UTF-16 texts in ASCII. Header only.
#pragma once
#include <string>
#include <vector>

namespace partylines {

typedef std::vector<std::string> Lines;

// The text in ASCII, any other unit as '?' (none for a null text).
inline std::string Narrow (const wchar_t text[]) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? (char)*text : '?';
    return out;
}

// The lines recorded so far, leaving none.
template <class T>
std::vector<T> Take (std::vector<T> * lines) {
    std::vector<T> taken;
    taken.swap(*lines);
    return taken;
}

} // namespace partylines
