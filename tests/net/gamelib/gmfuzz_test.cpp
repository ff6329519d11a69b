// Any text a player types or another player sends gives flags, "#" marks or a result
// code: never a fault, never a read past the given maximum, never an unterminated copy.
#include <gtest/gtest.h>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include "net/gamelib/gamelib.h"
#include "gamelibtest.h"
#include "support/pageend.h"

using namespace gamelibtest;

namespace {

// Counts characters without the terminator.
const unsigned MAX_CHARS = 40;

// Characters every rule has an opinion on, and now and then any 16-bit unit.
const wchar_t s_alphabet[] = {
    L'a', L'Z', L'0', L' ', L' ', L'.', L'@', L'+', L'\\', L';', L'\t', 0x7F, 0xE9, 0x4E2D, 0x4E02, 0x5F0C,
    0x3042, 0x30AB, 0x30FB, 0x30FC, 0xAC00, 0xFF21, 0xFF76, 0xD800,
};

// Makes a repeatable series of texts from a fixed seed. All texts share the one page buffer, so a
// pointer from Next should be used up before Next is called again.
class CTextSource {
public:
    explicit CTextSource (unsigned seed) : m_rng(seed), m_page(sizeof(wchar_t) * (MAX_CHARS + 1)) {}

    // A text ending where the page does, terminated or not, and the most characters a
    // caller could declare for it.
    const wchar_t * Next (unsigned * available) {
        const unsigned chars = Below(MAX_CHARS + 1);
        // About seven in eight units come from the alphabet and the rest from 1 to 0xFFFF. Zero is
        // never drawn, so the only terminator is the one added at the end.
        m_units.clear();
        for (unsigned i = 0; i < chars; ++i)
            m_units.push_back(Below(8) ? s_alphabet[Below((unsigned)std::size(s_alphabet))] : (wchar_t)(1 + Below(0xFFFF)));
        // An empty text always gets its terminator, so available is at least 1; callers pass it to
        // Below, which cannot take 0. Other texts are left unterminated about half the time.
        if (!chars || Below(2))
            m_units.push_back(0);
        *available = (unsigned)m_units.size();
        return (const wchar_t *)m_page.Place((const uint8_t *)m_units.data(), m_units.size() * sizeof(wchar_t));
    }

    unsigned Below (unsigned n) { return (unsigned)(m_rng() % n); }

private:
    std::mt19937          m_rng;
    CPageEndBuffer        m_page;
    std::vector<wchar_t>  m_units;
};

// The copy is terminated within cchMaxDst, nothing is written beyond, and each kept
// character is the source's (as transformed) or "#". Returns whether any "#" stands
// for a source character that was not itself "#".
template <class Transform>
bool ExpectMarkedCopy (const std::vector<wchar_t> & dst, const wchar_t * src, unsigned cchMaxDst, Transform transform) {
    // Expects dst to have been filled with SENTINEL and to be longer than cchMaxDst; otherwise
    // there is nothing here to check.
    for (size_t i = cchMaxDst; i < dst.size(); ++i)
        EXPECT_EQ(SENTINEL, dst[i]) << "wrote past the destination";
    unsigned end = 0;
    // The bound keeps the search inside the part the call may write. Without a terminator end
    // reaches cchMaxDst and the next check fails; src[i] is still readable, as callers never
    // declare more than the source holds.
    while (end < cchMaxDst && dst[end])
        ++end;
    EXPECT_LT(end, cchMaxDst) << "no terminator";
    bool marked = false;
    for (unsigned i = 0; i < end; ++i) {
        // Compares position by position, so a copy that dropped or inserted a character fails as
        // well.
        const wchar_t want = transform(src[i]);
        EXPECT_TRUE(dst[i] == want || dst[i] == L'#') << "position " << i;
        marked |= dst[i] != want;
    }
    return marked;
}

wchar_t Same (wchar_t ch) { return ch; }
// Folds A-Z only, so accented and full-width letters must come through unchanged.
wchar_t Lower (wchar_t ch) { return (ch >= 'A' && ch <= 'Z') ? (wchar_t)(ch + 0x20) : ch; }

} // namespace

TEST(GameTextFuzz, NameChecks) {
    typedef void (* NameCheck) (wchar_t *, const wchar_t *, unsigned, unsigned, unsigned *, unsigned *);
    const NameCheck checks[] = { GameNameCheckCharacter, GameNameCheckGuild, GameNameCheckTag };
    CTextSource source(25171);
    for (unsigned round = 0; round < 600; ++round) {
        unsigned available;
        const wchar_t * src = source.Next(&available);
        // Ranges from 1 to available. A larger maximum would allow reading past an unterminated
        // source, which ends at the page's end.
        const unsigned cchMaxDst = 1 + source.Below(available);
        for (NameCheck check : checks) {
            for (unsigned mode = 0; mode < NAME_MODES; ++mode) {
                // The four extra units are there to catch writes past the end.
                std::vector<wchar_t> dst(cchMaxDst + 4, SENTINEL);
                // 0xDEAD is above both limits checked below, so an output the call leaves
                // unwritten is noticed.
                unsigned flags = 0xDEAD, vacant = 0xDEAD;
                check(dst.data(), src, cchMaxDst, mode, &flags, &vacant);
                const bool marked = ExpectMarkedCopy(dst, src, cchMaxDst, Same);
                EXPECT_LT(flags, 0x80u);
                EXPECT_LE(vacant, 31u);
                // Goes one way only: a "#" must be explained by a flag, but a flag may be raised
                // without any mark.
                EXPECT_TRUE(!marked || flags) << "round " << round << " mode " << mode;
                // Stops at the first bad text instead of repeating similar failures for the
                // remaining rounds.
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST(GameTextFuzz, EmailAddresses) {
    CTextSource source(25172);
    for (unsigned round = 0; round < 1500; ++round) {
        unsigned available;
        const wchar_t * src = source.Next(&available);
        const unsigned cchMaxDst = 1 + source.Below(available);
        // Every combination of the bits 2 and 4.
        for (unsigned flags : { 0u, 2u, 4u, 6u }) {
            std::vector<wchar_t> dst(cchMaxDst + 4, SENTINEL);
            const unsigned result = GameNameValidate(dst.data(), src, cchMaxDst, flags);
            // The address is copied in lower case, so the source is folded before comparing;
            // otherwise each capital would count as a mark.
            const bool marked = ExpectMarkedCopy(dst, src, cchMaxDst, Lower);
            EXPECT_TRUE(result == 0 || result == 27 || result == 28 || result == 30) << result;
            EXPECT_TRUE(!marked || result) << "round " << round << " flags " << flags;
            if (HasFailure())
                return;
        }
    }
}

TEST(GameTextFuzz, ChatText) {
    CTextSource source(25173);
    for (unsigned round = 0; round < 1500; ++round) {
        unsigned available;
        const wchar_t * src = source.Next(&available);
        const unsigned maxDstChars = 1 + source.Below(available);
        // Set -1 is the one call made with the fifth argument true; sets 0 to 8 pass false.
        for (int set = -1; set <= 8; ++set) {
            std::vector<wchar_t> dst(maxDstChars + 4, SENTINEL);
            unsigned flags = 0xDEAD;
            const unsigned result = GameChatTextCheck(dst.data(), src, maxDstChars, set, set < 0, &flags);
            const bool marked = ExpectMarkedCopy(dst, src, maxDstChars, Same);
            // Only the bits 1, 2 and 8 may be set, so a leftover 0xDEAD fails here too.
            EXPECT_EQ(0u, flags & ~0x0Bu);
            EXPECT_EQ(flags ? 138u : 0u, result);
            // Marks must come with bit 2 or 8. Bit 1 alone does not account for a "#".
            EXPECT_TRUE(!marked || (flags & 0x0A)) << "round " << round << " set " << set;
            if (HasFailure())
                return;
        }
    }
}

TEST(GameTextFuzz, Normalize) {
    CTextSource source(25174);
    for (unsigned round = 0; round < 1500; ++round) {
        unsigned available;
        const wchar_t * src = source.Next(&available);
        // Copies exactly the available units, since the source may have no terminator to stop at.
        std::wstring name(src, available);
        name.push_back(0);                          // normalising needs a terminated name
        const unsigned result = GameNameNormalize(&name[0]);
        // The name is edited in place and may get shorter. Reading up to the first zero leaves out
        // old characters behind the new end.
        const std::wstring out = name.c_str();
        EXPECT_TRUE(result == 0 || result == 27);
        // These conditions hold whichever code was returned: even a name refused with 27 must come
        // back without outer spaces, double spaces or control white space.
        EXPECT_TRUE(out.empty() || (out.front() != L' ' && out.back() != L' ')) << "round " << round;
        EXPECT_EQ(std::wstring::npos, out.find(L"  ")) << "round " << round;
        EXPECT_EQ(std::wstring::npos, out.find_first_of(L"\t\n\v\f\r")) << "round " << round;
        if (HasFailure())
            return;
    }
}
