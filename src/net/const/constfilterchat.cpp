// The built-in chat filter: normalisation and the word-tree matcher.
#include "net/const/const.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

static_assert(sizeof(ConstFilterNode) == 10, "word-tree nodes are 10 bytes");

namespace {

#include "net/const/constfiltertree.inc"

const ConstFilterTree s_tree = { s_filterNodes, ARRSIZE(s_filterNodes), FILTER_ROOTS };

const wchar_t  BLANK              = ' ';
const wchar_t  CENSORED           = '-';
const unsigned FILTER_STACK_CHARS = 256;    // a chat line is at most 122; longer texts are copied to the heap
const unsigned FILTER_RING        = CONST_FILTER_MAX_WORD_CHARS + 1;

// Half-width katakana U+FF66..U+FF9F as hiragana, so that they match like full-width
// katakana; the half-width prolonged mark becomes the full-width one, which has no
// hiragana form.
const wchar_t s_halfWidthKana[] = {
    0x3092, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085,
    0x3087, 0x3063, 0x30FC, 0x3042, 0x3044, 0x3046, 0x3048, 0x304A,
    0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055, 0x3057, 0x3059,
    0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068, 0x306A,
    0x306B, 0x306C, 0x306D, 0x306E, 0x306F, 0x3072, 0x3075, 0x3078,
    0x307B, 0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086,
    0x3088, 0x3089, 0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3093,
    0x309B, 0x309C,
};
static_assert(ARRSIZE(s_halfWidthKana) == 0xFF9F - 0xFF66 + 1, "s_halfWidthKana out of step with its range");

// One character as the word tree spells it: punctuation and symbols as blanks.
wchar_t Normalize (wchar_t ch) {
    if (ch >= 0xFF01 && ch <= 0xFF5E)           // full-width forms of ASCII
        ch = (wchar_t)(ch - 0xFEE0);
    if (ch <= 0xFF) {
        if (ch >= 'A' && ch <= 'Z')
            return (wchar_t)(ch + 0x20);
        if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60)
            || (ch >= 0x7B && ch <= 0xBF))
            return BLANK;
        return ch;
    }
    if ((ch >= 0x3000 && ch <= 0x301F) || (ch >= 0x2010 && ch <= 0x2670) || (ch >= 0xFF61 && ch <= 0xFF65))
        return BLANK;
    if (ch >= 0x30A1 && ch <= 0x30F6)           // katakana as hiragana
        return (wchar_t)(ch - 0x60);
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return s_halfWidthKana[ch - 0xFF66];
    return ch;
}

// A match in progress, begun at one character of the text.
struct MatchState {
    unsigned start;
    unsigned matchEnd;          // one past the longest accepted match; 0: none yet
    unsigned first;             // the children to search for the next character
    unsigned count;
    bool     wordStart;         // the match began a word
    bool     crossedBlank;      // a blank lies inside the span
    bool     live;
};

class CFilterPass {
public:
    CFilterPass (const ConstFilterTree & tree, wchar_t text[], const wchar_t norm[], unsigned levelIndex)
        : m_tree(tree), m_text(text), m_norm(norm), m_levelIndex(levelIndex) {}

    void Run (unsigned chars);

private:
    const ConstFilterNode * FindChild (const MatchState & state, wchar_t ch) const;
    bool Accepts (const MatchState & state, uint8_t action, unsigned pos) const;
    void Step (MatchState & state, unsigned pos);
    void End (MatchState & state);

    const ConstFilterTree & m_tree;
    wchar_t *               m_text;
    const wchar_t *         m_norm;
    unsigned                m_levelIndex;
};

const ConstFilterNode * CFilterPass::FindChild (const MatchState & state, wchar_t ch) const {
    unsigned lo = state.first;
    unsigned hi = state.first + state.count;
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        const ConstFilterNode & node = m_tree.nodes[mid];
        if (node.ch < ch)
            lo = mid + 1;
        else if (node.ch > ch)
            hi = mid;
        else
            return &node;
    }
    return nullptr;
}

bool CFilterPass::Accepts (const MatchState & state, uint8_t action, unsigned pos) const {
    switch (action) {
        case CONST_FILTER_ACTION_NONE:
            return false;
        case CONST_FILTER_ACTION_JOINED:
            return !state.crossedBlank;
        case CONST_FILTER_ACTION_SPACED:
            return true;
        case CONST_FILTER_ACTION_WORD_START:
            return !state.crossedBlank && state.wordStart;
        case CONST_FILTER_ACTION_WHOLE_WORD: {
            const wchar_t next = m_norm[pos + 1];
            return !state.crossedBlank && state.wordStart && (next == BLANK || !next);
        }
        default:
            ASSERT_SWITCH(action);
    }
}

void CFilterPass::Step (MatchState & state, unsigned pos) {
    const wchar_t ch = m_norm[pos];
    const ConstFilterNode * node = ch ? FindChild(state, ch) : nullptr;   // the terminator ends every match
    if (!node) {
        End(state);
        return;
    }
    ASSERT((unsigned)node->firstChild + node->childCount <= m_tree.nodeCount);
    state.first = node->firstChild;
    state.count = node->childCount;
    if (Accepts(state, node->action[m_levelIndex], pos))
        state.matchEnd = pos + 1;
}

void CFilterPass::End (MatchState & state) {
    for (unsigned i = state.start; i < state.matchEnd; ++i) {
        if (m_norm[i] != BLANK)
            m_text[i] = CENSORED;
    }
    state.live = false;
}

// Each non-blank character begins a match in the next slot of the ring, and every live
// match then tries to extend itself by that character. No word is longer than the ring
// has slots less one, so a slot's previous match has always ended before it is reused.
void CFilterPass::Run (unsigned chars) {
    MatchState ring[FILTER_RING] = {};
    unsigned next = 0;
    bool wordStart = true;
    for (unsigned pos = 0; pos <= chars; ++pos) {
        if (m_norm[pos] == BLANK) {
            wordStart = true;
            for (MatchState & state : ring)
                state.crossedBlank = true;
            continue;
        }
        ring[next] = { pos, 0, 0, m_tree.rootCount, wordStart, false, true };
        next = (next + 1) % FILTER_RING;
        wordStart = false;
        for (MatchState & state : ring) {
            if (state.live)
                Step(state, pos);
        }
    }
}

} // namespace

void ConstFilterChatTextTree (const ConstFilterTree & tree, wchar_t text[], unsigned level) {
    ASSERT(text);
    ASSERT(tree.nodes);
    ASSERT(tree.rootCount <= tree.nodeCount);
    if (!level)
        return;
    const unsigned filterLevelIndex = level - 1;
    if (filterLevelIndex >= CONST_FILTER_LEVELS)
        ASSERTMSG("filterLevelIndex < marrsize(FilterRec, level)");

    // The normalised copy keeps one character per text unit, terminator included, so
    // that its positions are the text's.
    const unsigned chars = StrLen(text);
    wchar_t stackCopy[FILTER_STACK_CHARS];
    wchar_t * norm = chars < FILTER_STACK_CHARS ? stackCopy
        : (wchar_t *)MEMALLOC(((size_t)chars + 1) * sizeof(wchar_t), 0);
    for (unsigned i = 0; i <= chars; ++i)
        norm[i] = Normalize(text[i]);

    CFilterPass(tree, text, norm, filterLevelIndex).Run(chars);

    if (norm != stackCopy)
        MemFree(norm);
}

void ConstFilterChatText (wchar_t text[], unsigned level) {
    ConstFilterChatTextTree(s_tree, text, level);
}

const ConstFilterTree & ConstFilterGetTree () {
    return s_tree;
}
