// Coded strings shown as their structure, for the name builder's tests: "id{code:value,..}"
// per segment, segments of one string joined by "+", nested strings in parentheses when
// they hold more than one segment, literals in single quotes. Header only.
#pragma once
#include <cstdint>
#include <string>

namespace itemname {

class CRender {
public:
    explicit CRender (const wchar_t * text) : m_at(text) {}

    // The whole string; "<bad>" where it breaks the format.
    std::string String () {
        if (!m_at || !*m_at)
            return "";
        bool joined = false;
        std::string out = Segments(&joined);
        if (*m_at != 0)
            return out + "<bad>";
        return out;
    }

private:
    static const unsigned BASE = 0x100, MORE = 0x8000, RADIX = 0x7F00;

    uint64_t Value () {
        uint64_t value = 0;
        for (;;) {
            const unsigned word = *m_at++;
            value = value * RADIX + ((word & ~MORE) - BASE);
            if (!(word & MORE))
                return value;
        }
    }

    std::string Segment () {
        std::string out = std::to_string(Value());
        bool first = true;
        while (*m_at > BASE && *m_at <= BASE + 15) {
            const unsigned code = *m_at++ - BASE;
            out += first ? "{" : ",";
            first = false;
            out += std::to_string(code) + ":";
            if (code >= 7 && code <= 9) {
                out += "'";
                for (; *m_at && *m_at != 1; ++m_at) {
                    if (*m_at == L'\\')
                        ++m_at;
                    out += (char)*m_at;
                }
                out += "'";
                ++m_at;
            }
            else if (code >= 10 && code <= 12) {
                bool joined = false;
                const std::string nested = Segments(&joined);
                out += joined ? "(" + nested + ")" : nested;
                if (*m_at == 1)
                    ++m_at;
            }
            else
                out += std::to_string(Value());
        }
        return first ? out : out + "}";
    }

    std::string Segments (bool * joined) {
        std::string out = Segment();
        while (*m_at == 2) {
            *joined = true;
            ++m_at;
            out += "+" + Segment();
        }
        return out;
    }

    const wchar_t * m_at;
};

inline std::string Render (const wchar_t * text) {
    return CRender(text).String();
}

} // namespace itemname
