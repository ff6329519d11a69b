/*
 * Checks the chat filter, which overwrites listed words with dashes in place, against small
 * made-up word lists and its built-in tree. CWordTree turns a list of words into the flat node
 * array the filter reads, Filter runs the filter on a copy of a text, and ExpectFiltered compares
 * a table of texts with their expected results. The hand-written cases cover normalisation, blanks
 * inside words, word boundaries, levels and match length. At the end a slow matcher with the same
 * rules judges the filter on random words and texts. Levels count from 1 while the action arrays
 * count from 0, so level n reads action[n - 1].
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "net/const/const.h"

namespace {

struct Word {
    // The tree stores these characters as they are, so a word given in capitals or katakana would
    // never meet the folded text.
    std::wstring text;              // normalised
    uint8_t      action[CONST_FILTER_LEVELS];
};

// A word tree laid out as the filter reads it: roots first, each node's children side
// by side and sorted.
class CWordTree {
public:
    // Works in two passes: the words first become a trie linked by indices, then the trie is
    // written out breadth first. That order puts the children of a node side by side, and std::map
    // hands them over in ascending order.
    explicit CWordTree (const std::vector<Word> & words) {
        struct Temp {
            wchar_t ch;
            uint8_t action[CONST_FILTER_LEVELS];
            std::map<wchar_t, size_t> children;
        };
        // Entry 0 has no character of its own and is not written to the node array.
        std::vector<Temp> temp(1);                  // 0: above the roots
        for (const Word & word : words) {
            size_t at = 0;
            for (wchar_t ch : word.text) {
                auto found = temp[at].children.find(ch);
                // A shared prefix is stored once: foo and foobar use the same first three nodes.
                if (found != temp[at].children.end()) {
                    at = found->second;
                    continue;
                }
                // Growing the vector may move its entries, so nodes are linked by index and
                // temp[at] is looked up again after the push.
                temp.push_back({ ch, {}, {} });
                temp[at].children[ch] = temp.size() - 1;
                at = temp.size() - 1;
            }
            // Only the node of the last character gets the actions; nodes on the way keep zeros
            // and accept nothing. A word listed twice keeps the actions given last.
            std::copy(word.action, word.action + CONST_FILTER_LEVELS, temp[at].action);
        }
        // The position of an entry in this list is its final node index.
        std::vector<size_t> order;
        for (const auto & child : temp[0].children)
            order.push_back(child.second);
        m_tree.rootCount = (unsigned)order.size();
        // The list grows inside the loop, so its size has to be read again on each pass; the loop
        // ends once the last nodes add no children.
        for (size_t i = 0; i < order.size(); ++i) {
            const Temp & t = temp[order[i]];
            // The children are appended right after this, so the current size is the index of the
            // first one. For the words ab and c the roots take 0 and 1, and a records its child b
            // at index 2.
            ConstFilterNode node = { (uint16_t)t.ch, (uint16_t)(t.children.empty() ? 0 : order.size()),
                (uint16_t)t.children.size(), { t.action[0], t.action[1], t.action[2] }, 0 };
            for (const auto & child : t.children)
                order.push_back(child.second);
            m_nodes.push_back(node);
        }
        // Taken only now, because each push_back could have moved the nodes. A copied CWordTree
        // would still point into the original's vector, so pass it by reference.
        m_tree.nodes = m_nodes.data();
        m_tree.nodeCount = (unsigned)m_nodes.size();
    }

    const ConstFilterTree & Tree () const { return m_tree; }

private:
    std::vector<ConstFilterNode> m_nodes;
    ConstFilterTree              m_tree = {};
};

std::wstring Filter (const CWordTree & words, const std::wstring & text, unsigned level) {
    std::wstring copy = text;
    // The filter writes into the buffer it is given, hence the copy. For an empty string &copy[0]
    // is the terminator, so the filter still gets a valid string.
    ConstFilterChatTextTree(words.Tree(), &copy[0], level);
    return copy;
}

Word W (const wchar_t * text, uint8_t level1, uint8_t level2, uint8_t level3) {
    return { text, { level1, level2, level3 } };
}

struct Case {
    const wchar_t * text;
    const wchar_t * filtered;
};

void ExpectFiltered (const CWordTree & words, unsigned level, const std::vector<Case> & cases) {
    for (const Case & c : cases)
        EXPECT_EQ(std::wstring(c.filtered), Filter(words, c.text, level)) << "level " << level << ": " << c.text;
}

} // namespace

TEST(ConstFilterChatText, SpellingsThatNormaliseAlike) {
    // The list holds the folded spellings. Folding maps one character to one character, so a match
    // has as many dashes as typed characters, also for half-width katakana.
    const CWordTree words({ W(L"blorp", 1, 1, 1), W(L"\u3055\u304f\u3089", 1, 1, 1), W(L"\u3064\u30fc", 1, 1, 1) });
    ExpectFiltered(words, 1, {
        { L"blorp",                            L"-----" },
        { L"BLORP",                            L"-----" },
        { L"BlOrP!",                           L"-----!" },
        { L"\uff22\uff4c\uff4f\uff52\uff50",   L"-----" },      // full-width letters
        { L"\u3055\u304f\u3089",               L"---" },        // the listed hiragana
        { L"\u30b5\u30af\u30e9",               L"---" },        // katakana
        { L"\uff7b\uff78\uff97",               L"---" },        // half-width katakana
        { L"\u30c4\u30fc",                     L"--" },
        { L"\uff82\uff70",                     L"--" },         // half-width tsu and prolonged mark
        { L"\u3063\u30fc",                     L"\u3063\u30fc" },   // a small tsu is another letter
        { L"blor",                             L"blor" },
        { L"",                                 L"" },
    });
}

TEST(ConstFilterChatText, BlanksAndPunctuationInsideAMatch) {
    // Spelled out with dots or blanks, only a word whose action crosses blanks matches;
    // what the filter reads as a blank stays as typed.
    const CWordTree words({ W(L"blorp", 1, 2, 2), W(L"snib", 1, 1, 1) });
    // At level 1 both words have action 1, which does not cross blanks.
    ExpectFiltered(words, 1, {
        { L"b.l.o.r.p",  L"b.l.o.r.p" },
        { L"b l o r p",  L"b l o r p" },
        { L"s.n.i.b",    L"s.n.i.b" },
    });
    // At level 2 blorp has action 2 and snib keeps action 1, so only blorp is found when spelled
    // out.
    ExpectFiltered(words, 2, {
        { L"b.l.o.r.p",         L"-.-.-.-.-" },
        { L"b l,o!r\u3000p",    L"- -,-!-\u3000-" },
        { L"say b_l_o_r_p now", L"say -_-_-_-_- now" },
        { L"s.n.i.b",           L"s.n.i.b" },
    });
}

TEST(ConstFilterChatText, WordStartsAndWholeWords) {
    // zip: action 4, a whole word; zop: action 3, at the start of a word; zap: action 1, anywhere.
    const CWordTree words({ W(L"zip", 4, 4, 4), W(L"zop", 3, 3, 3), W(L"zap", 1, 1, 1) });
    // A censored start of a word leaves the rest standing, as in ---per. In zazap the attempt from
    // the first z fails at the third character, and the one begun at the second z still has to
    // succeed.
    ExpectFiltered(words, 1, {
        { L"zip",           L"---" },
        { L"a zip, b",      L"a ---, b" },
        { L"unzipped zip",  L"unzipped ---" },
        { L"zipper",        L"zipper" },
        { L"unzip",         L"unzip" },
        { L"zopper unzop",  L"---per unzop" },
        { L"zapper unzap",  L"---per un---" },
        { L"zazap",         L"za---" },
    });
}

TEST(ConstFilterChatText, LevelsChooseTheActions) {
    const CWordTree words({ W(L"gronk", 0, 1, 2) });
    const std::wstring text = L"GRONK g r o n k";
    // Level 0 switches the filter off, while level 1 filters but finds no action for this word.
    EXPECT_EQ(text, Filter(words, text, 0));
    EXPECT_EQ(text, Filter(words, text, 1));
    EXPECT_EQ(L"----- g r o n k", Filter(words, text, 2));
    EXPECT_EQ(L"----- - - - - -", Filter(words, text, 3));
}

TEST(ConstFilterChatText, TheLongestAcceptedMatchWins) {
    // The third word has no action at any level. It only keeps a path open beyond foobar, so the
    // filter has to remember the last accepted end while it reads on: foobarbazqu falls back to
    // six dashes.
    const CWordTree words({ W(L"foo", 1, 1, 1), W(L"foobar", 1, 1, 1), W(L"foobarbazqux", 0, 0, 0) });
    ExpectFiltered(words, 1, {
        { L"foobarx",       L"------x" },
        { L"foobax",        L"---bax" },
        { L"foobarbazqu",   L"------bazqu" },       // the longer path accepts nothing
        { L"xfoo foobar",   L"x--- ------" },
    });
}

TEST(ConstFilterChatText, WordsAtTheEdgesAndOfSixteenCharacters) {
    const std::wstring sixteen = L"abcdefghijklmnop";
    // The longest word the tree may hold; one character more would exceed the limit checked in the
    // built-in tree.
    const std::wstring sixteenA(CONST_FILTER_MAX_WORD_CHARS, L'a');
    const CWordTree words({ W(sixteen.c_str(), 1, 1, 1), W(sixteenA.c_str(), 1, 1, 1), W(L"qq", 1, 1, 1) });
    ExpectFiltered(words, 1, {
        { L"qq",                        L"--" },
        { L"qq x qq",                   L"-- x --" },
        { L"abcdefghijklmnop",          L"----------------" },
        { L"x abcdefghijklmnop",        L"x ----------------" },
        { L"abcdefghijklmnopq",         L"----------------q" },
        { L"abcdefghijklmno",           L"abcdefghijklmno" },
    });
    // Every slot of the ring in use at once: each start of sixteen "a" in a row matches.
    EXPECT_EQ(std::wstring(40, L'-'), Filter(words, std::wstring(40, L'a'), 1));
    // One character short of the word, so nothing may be censored.
    EXPECT_EQ(std::wstring(15, L'a'), Filter(words, std::wstring(15, L'a'), 1));
}

TEST(ConstFilterChatText, LongTextsFromTheServer) {
    // Far beyond a chat line: the normalised copy no longer fits the stack bound.
    const CWordTree words({ W(L"blorp", 1, 1, 1) });
    // 400 pieces of 11 characters make a text of 4400.
    std::wstring text, expected;
    for (int i = 0; i < 400; ++i) {
        text += L"Blorp! and ";
        expected += L"-----! and ";
    }
    EXPECT_EQ(expected, Filter(words, text, 1));
}

TEST(ConstFilterChatText, BuiltInTree) {
    // Walk the built-in tree as the filter does; every word it holds is censored alone,
    // at each level whose action is not "none".
    const ConstFilterTree & tree = ConstFilterGetTree();
    // Without roots the walk below would do nothing and its checks would pass unnoticed.
    ASSERT_GT(tree.rootCount, 0u);
    ASSERT_LE(tree.rootCount, tree.nodeCount);
    // A run of sibling nodes still to be visited, with the characters that lead to it.
    struct Walk { unsigned first, count; std::wstring prefix; };
    std::vector<Walk> pending = { { 0, tree.rootCount, L"" } };
    unsigned words = 0;
    while (!pending.empty()) {
        Walk walk = pending.back();
        pending.pop_back();
        // Must hold before the nodes of the run are read, because a bad child index would lead
        // outside the array.
        ASSERT_LE(walk.first + walk.count, tree.nodeCount);
        for (unsigned i = walk.first; i < walk.first + walk.count; ++i) {
            const ConstFilterNode & node = tree.nodes[i];
            // Strictly ascending, so this also rules out two siblings with the same character.
            ASSERT_TRUE(i == walk.first || tree.nodes[i - 1].ch < node.ch) << "children out of order at " << i;
            const std::wstring word = walk.prefix + (wchar_t)node.ch;
            // Also ends a walk caught in a loop of child indices, since the prefix grows by one
            // character with each step down.
            ASSERT_LE(word.size(), CONST_FILTER_MAX_WORD_CHARS);
            for (unsigned level = 1; level <= CONST_FILTER_LEVELS; ++level) {
                const uint8_t action = node.action[level - 1];
                ASSERT_LT(action, CONST_FILTER_ACTIONS);
                std::wstring text = word;
                ConstFilterChatText(&text[0], level);
                // Alone in the text a word has no blanks inside it and a boundary on both sides,
                // so each action other than none must accept it. A node without an action is
                // compared with its own result and always passes, because a shorter listed word
                // inside it may rightly be censored.
                const std::wstring want = action != CONST_FILTER_ACTION_NONE ? std::wstring(word.size(), L'-') : text;
                EXPECT_EQ(want, text) << word << " level " << level;
                // Counts pairs of node and level, so a word active at three levels adds three.
                words += action != CONST_FILTER_ACTION_NONE;
            }
            if (node.childCount)
                pending.push_back({ node.firstChild, node.childCount, word });
        }
    }
    EXPECT_GT(words, 0u);
    std::wstring text = L"Nothing listed here.";
    ConstFilterChatText(&text[0], 3);
    EXPECT_EQ(L"Nothing listed here.", text);
}

TEST(ConstFilterChatText, LevelAboveThreeAsserts) {
    std::wstring text = L"text";
    // The call runs in a child process that is expected to die. The second argument is a regular
    // expression matched against its error output, hence the escaped parentheses.
    EXPECT_DEATH(ConstFilterChatText(&text[0], 4), "filterLevelIndex < marrsize\\(FilterRec, level\\)");
}

namespace {

// A plain matcher written from the rules, for a small alphabet: every start of a word
// in the text, every listed word tried from there, the longest accepted one censored.
wchar_t ReferenceNormalize (wchar_t ch) {
    switch (ch) {
        case L'A': case 0xFF41: case 0xFF21:  return L'a';
        case L'B':                            return L'b';
        case 0x30AB: case 0xFF76:             return 0x304B;     // katakana and half-width ka
        case L'.': case 0x3001: case L'!':    return L' ';
        default:                              return ch;
    }
}

std::wstring ReferenceFilter (const std::vector<Word> & words, const std::wstring & text, unsigned level) {
    // Normalising keeps the length, so a position in norm is the same position in text and out.
    std::wstring norm;
    for (wchar_t ch : text)
        norm += ReferenceNormalize(ch);
    std::wstring out = text;
    for (size_t start = 0; start < norm.size(); ++start) {
        if (norm[start] == L' ')
            continue;
        // Decided on the normalised text, so punctuation before a word counts as a boundary like a
        // space.
        const bool wordStart = start == 0 || norm[start - 1] == L' ';
        size_t longest = 0;
        for (const Word & word : words) {
            size_t at = start;
            bool crossed = false;
            bool matched = true;
            for (size_t k = 0; k < word.text.size() && matched; ++k) {
                // Blanks are skipped only between two characters of a word, never before the
                // first, which is why k must not be 0.
                while (k && at < norm.size() && norm[at] == L' ') {
                    ++at;
                    crossed = true;
                }
                matched = at < norm.size() && norm[at] == word.text[k];
                // Leaves at just behind the last matched character. After a mismatch the value is
                // not used.
                ++at;
            }
            if (!matched)
                continue;
            // The end of the text counts as a blank.
            const bool nextBlank = at == norm.size() || norm[at] == L' ';
            bool accepted = false;
            // Action 1 matches anywhere without blanks inside, 2 also across blanks, 3 only at the
            // start of a word and 4 only as a whole word; 0 accepts nothing.
            switch (word.action[level - 1]) {
                case 1: accepted = !crossed; break;
                case 2: accepted = true; break;
                case 3: accepted = !crossed && wordStart; break;
                case 4: accepted = !crossed && wordStart && nextBlank; break;
                default: break;
            }
            // Holds the end position of a match, not its length; 0 means none, and then the loop
            // below does not run.
            if (accepted && at > longest)
                longest = at;
        }
        // Dashes go to out while norm stays untouched, so overlapping matches all count: with the
        // word aa, the text aaa is censored from starts 0 and 1 and becomes three dashes.
        for (size_t i = start; i < longest; ++i) {
            if (norm[i] != L' ')
                out[i] = L'-';
        }
    }
    return out;
}

} // namespace

TEST(ConstFilterChatText, MatchesAPlainMatcherOnRandomTexts) {
    static const wchar_t s_wordChars[] = { L'a', L'b', 0x304B };
    // Repeated entries are weights: six of the nineteen fold to a, which makes matches and
    // overlaps frequent. The tab and c occur in no word and break matches.
    static const wchar_t s_textChars[] = {
        L'a', L'a', L'a', L'b', L'b', 0x304B, L'A', L'B', 0xFF41, 0xFF21, 0x30AB, 0xFF76, L' ', L' ', L'.', 0x3001,
        L'!', L'\t', L'c',
    };
    std::mt19937 rng(25173);
    auto below = [&] (size_t n) { return (size_t)(rng() % n); };
    for (unsigned round = 0; round < 400; ++round) {
        // Keeps the words distinct. For a repeated word the tree would keep only the last actions,
        // while the reference tries each entry, and the two would disagree.
        std::set<std::wstring> seen;
        std::vector<Word> words;
        const size_t wordCount = 1 + below(6);
        while (words.size() < wordCount) {
            // Four of five words have 1 to 4 characters, so short texts match often; the others
            // may reach the longest length.
            const size_t length = below(5) ? 1 + below(4) : 1 + below(CONST_FILTER_MAX_WORD_CHARS);
            Word word;
            // Even rounds build words from a and b alone, odd rounds add the kana.
            for (size_t i = 0; i < length; ++i)
                word.text += s_wordChars[below(2 + (round & 1))];
            for (uint8_t & action : word.action)
                action = (uint8_t)below(CONST_FILTER_ACTIONS);
            if (seen.insert(word.text).second)
                words.push_back(word);
        }
        const CWordTree tree(words);
        for (unsigned sample = 0; sample < 25; ++sample) {
            std::wstring text;
            const size_t length = below(60);
            for (size_t i = 0; i < length; ++i)
                text += s_textChars[below(sizeof(s_textChars) / sizeof(s_textChars[0]))];
            // Starts at 1, since the reference reads action[level - 1].
            for (unsigned level = 1; level <= CONST_FILTER_LEVELS; ++level) {
                const std::wstring want = ReferenceFilter(words, text, level);
                ASSERT_EQ(want, Filter(tree, text, level)) << "round " << round << " level " << level << ": " << text;
            }
        }
    }
}
