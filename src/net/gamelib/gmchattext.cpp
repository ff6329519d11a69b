// The characters a chat line may hold, by territory.
#include "net/gamelib/gamelib.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/unicode.h"

namespace {

// Block numbers of UnicodeGetBlock.
const int BLOCK_CONTROLS   = 0;
const int BLOCK_IDEOGRAPHS = 11;
const unsigned BLOCKS      = 17;

// Builds a set as a bit mask, with block n in bit n, so Blocks({ 1, 2, 3, 4 }) is 0x1E. The shift
// needs block numbers below 32.
constexpr uint32_t Blocks (std::initializer_list<unsigned> blocks) {
    uint32_t mask = 0;
    for (unsigned block : blocks)
        mask |= 1u << block;
    return mask;
}
const uint32_t ALL_BLOCKS     = (1u << BLOCKS) - 1;
const unsigned ALL_IDEOGRAPHS = 0xFF;      // every byte of the ideograph-set table is non-zero

struct ChatRuleSet {
    uint32_t blocks;        // blocks allowed, one bit per block number
    unsigned ideographs;    // ideograph-set bits allowed in block 11
};
const ChatRuleSet s_ruleSets[] = {
    { Blocks({ 1, 2, 3, 4 }), 0 },
    { Blocks({ 1, 2, 4, 5, 6, 10, 11, 12, 13, 14, 16 }), IDEOGRAPH_SET_KOREAN | IDEOGRAPH_SET_KOREAN_EXTRA },
    { Blocks({ 1, 2, 3, 4 }), 0 },
    { Blocks({ 1, 2, 4, 5, 6, 9, 11, 13, 14, 16 }), IDEOGRAPH_SET_TRADITIONAL },
    { Blocks({ 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16 }), IDEOGRAPH_SET_JAPANESE_1 | IDEOGRAPH_SET_JAPANESE_2 },
    { Blocks({ 1, 2, 4, 6, 11, 13, 14, 16 }), IDEOGRAPH_SET_SIMPLIFIED | IDEOGRAPH_SET_SIMPLIFIED_EXTRA },
    { Blocks({ 1, 2, 4, 6, 11, 13, 14, 16 }), IDEOGRAPH_SET_SIMPLIFIED | IDEOGRAPH_SET_SIMPLIFIED_EXTRA },
    { ALL_BLOCKS, ALL_IDEOGRAPHS },
};

} // namespace

// Copies the line while testing it, so dst ends up as the same text with "#" in each refused
// place. The flags gather over the whole line, and any flag, the one for a missing terminator
// included, gives the same failing result.
unsigned GameChatTextCheck (wchar_t dst[], const wchar_t src[], unsigned maxDstChars, int ruleSet, bool allowAll,
    unsigned * failureFlags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(maxDstChars);
    ASSERT(failureFlags);
    // The cast turns a negative number into a huge one, so -1 and 8 alike fall back to the first
    // of the eight sets.
    const ChatRuleSet & set = s_ruleSets[(unsigned)ruleSet < ARRSIZE(s_ruleSets) ? ruleSet : 0];
    // This lifts only the limits of the rule set; controls and characters without a block are
    // still refused below.
    const uint32_t blocks     = allowAll ? ALL_BLOCKS : set.blocks;
    const unsigned ideographs = allowAll ? ALL_IDEOGRAPHS : set.ideographs;

    unsigned flags = 0;
    wchar_t lastChar = 0;                           // lines repeat characters: look each run up once
    int lastBlock = UnicodeGetBlock(lastChar);
    unsigned i = 0;
    for (; i < maxDstChars; ++i) {
        const wchar_t ch = src[i];
        dst[i] = ch;
        if (!ch)
            break;
        if (ch != lastChar) {
            lastChar = ch;
            lastBlock = UnicodeGetBlock(ch);
        }
        unsigned refused = 0;
        // Tested first because a negative block is no valid shift count, and because ALL_BLOCKS
        // includes bit 0 and would let controls through.
        if (lastBlock < 0 || lastBlock == BLOCK_CONTROLS)
            refused = GAME_CHAT_FLAG_INVALID_CHAR;
        else if (lastBlock == BLOCK_IDEOGRAPHS)
            refused = (IdeographGetSets(ch) & ideographs) ? 0 : GAME_CHAT_FLAG_NOT_ALLOWED;
        else
            refused = (blocks & (1u << lastBlock)) ? 0 : GAME_CHAT_FLAG_NOT_ALLOWED;
        if (refused) {
            dst[i] = '#';
            flags |= refused;
        }
    }
    // No terminator came within the limit, so a line of exactly maxDstChars characters is already
    // too long and its last place goes to the terminator.
    if (i == maxDstChars) {
        dst[maxDstChars - 1] = 0;
        flags |= GAME_CHAT_FLAG_NO_TERMINATOR;
    }
    *failureFlags = flags;
    return flags ? GAME_RESULT_CHAT_INVALID_CHAR : GAME_RESULT_OK;
}
