/*
 * Runs CtlTextMl::Markup over markup strings and checks what it places, reports and consumes. Walk
 * passes the two callbacks Snippet and Image to the markup walk, and both append a line of text to
 * the same Walked, so a test compares strings in the order the pieces were placed. Snippet also
 * does the real measuring, because the walk gets its pen, bounds and character count back from it.
 * A table of cases covers tags and error reports, one test covers text flowing round an image, and
 * a seeded fuzz test covers broken markup.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/handle.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grbuild.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "ctltest.h"

using namespace ctltest;

namespace {

// '*' matches any run of characters.
bool Matches (const char * pattern, const char * text) {
    // A spent pattern matches only a spent text, so a pattern without a trailing '*' must cover
    // the whole line.
    if (!*pattern)
        return !*text;
    // Either the star ends here and the rest of the pattern is tried, or it swallows one character
    // and stays. A final '*' therefore also matches nothing at all.
    if (*pattern == '*')
        return Matches(pattern + 1, text) || (*text && Matches(pattern, text + 1));
    // The pattern has a character left here, so at the end of the text the comparison with the
    // terminator fails and the recursion never reads past it.
    return *pattern == *text && Matches(pattern + 1, text + 1);
}

// Takes a count, not a terminator, because a snippet's text runs on into the rest of the markup.
// Line breaks become '|' to keep an item on one line; other characters are cut to a char.
std::string Narrow (const wchar_t * text, unsigned chars) {
    std::string out;
    for (unsigned i = 0; i < chars; ++i)
        out += text[i] == L'\n' ? '|' : (char)text[i];
    return out;
}

// What the walk placed: snippets as "text c=colour f=flags s=style n=chars y=y0 x=x0"
// (the lowest line's y0, the first line's x0), images as "img x,y wxh".
struct Walked {
    FrameId                  frame = 0;
    std::vector<std::string> items;
    // Sum over the snippets only, without the characters of tags: "<quote=3><b>x" gives 3 for the
    // quoted "<b>" and 1 for "x", so 4.
    unsigned                 consumed = 0;
};

// The text callback. On entry *chars is the number of characters on offer; on return it is the
// number that fitted, which may be fewer when the area is full.
void Snippet (const CtlMarkupState & state, const FrameRectF & rect, FramePointF * pen, FrameRectF * bounds,
    unsigned * chars, const wchar_t text[], void * control) {
    Walked * walked = (Walked *)control;
    uint32_t consumed = 0;
    // The flags name the filled members: bounds, count and pen. The nullptr member has no flag.
    FrameTextParams params = { FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_PEN, bounds,
        &consumed, nullptr, pen };
    // Must run before the line is formatted, since it fills the bounds and the count printed
    // there.
    FrameMeasureText(walked->frame, text, *chars, rect, 0, state.textStyle, state.drawFlags, &params);
    *chars = consumed;
    walked->consumed += consumed;
    // snprintf cuts a longer line, and y and x stand last, so a test that checks them needs a text
    // that leaves room for them.
    char line[256];
    const std::string style = state.textStyle == FRAME_TEXT_STYLE_DEFAULT ? "-" : std::to_string(state.textStyle);
    snprintf(line, sizeof(line), "%s c=%X f=%X s=%s n=%u y=%g x=%g", Narrow(text, consumed).c_str(), state.textColor,
        state.drawFlags, style.c_str(), consumed, bounds->y0, bounds->x0);
    walked->items.push_back(line);
}

// The image callback. It records place and size only, so an item shows where an image went but not
// which material or art rectangle was used.
void Image (const CtlMarkupState &, HGrMaterial, const FramePointF & pos, const FramePointF & size,
    const FramePointF &, const FramePointF &, const FramePointF &, void * control) {
    char line[96];
    snprintf(line, sizeof(line), "img %g,%g %gx%g", pos.x, pos.y, size.x, size.y);
    ((Walked *)control)->items.push_back(line);
}

class MarkupTest : public CtlTest {
protected:
    void SetUp () override {
        CtlTest::SetUp();
        for (unsigned i = 0; i < 2; ++i)
            m_images[i] = GrBuildSolidMaterialEx(0xFF00FF00, 0x3E0, 0);
        // The list cases in Walks depend on these sizes: their bullets are expected as 16x16.
        const float art[2] = { 16, 16 }, pos[2] = { 0, 0 }, offset[2] = { 0, 3 };
        CtlTextMlSetBulletImage(L"art\\bullet.tga", art, pos, art, offset);
    }
    // Undoes SetUp in reverse, so the materials exist only while the base fixture is set up.
    void TearDown () override {
        for (HGrMaterial material : m_images)
            GrMaterialDestroy(material);
        CtlTest::TearDown();
    }
    // Both callbacks get the local Walked through their control pointer. A null bounds is passed
    // on for tests that don't look at it.
    Walked Walk (const wchar_t text[], const FrameRectF & area, FrameRectF * bounds = nullptr) {
        Walked walked;
        walked.frame = m_parent;
        // Zeroed, so text outside a colour tag is expected as "c=0" and without bold as "f=0".
        CtlMarkupState base = {};
        base.textStyle = FRAME_TEXT_STYLE_DEFAULT;
        // Two images make 1 the highest valid index; the "<img=5" case relies on that.
        const CtlMarkupImages images = { m_images, 2 };
        CtlTextMl::Markup(base, H, area, bounds, text, images, Image, Snippet, &walked);
        return walked;
    }
    HGrMaterial m_images[2] = {};
};

TEST_F(MarkupTest, Walks) {
    // y grows upwards and a line is 12 high, so in an area of 200 the first line has y=188. In the
    // font case the taller line takes 16 (188 to 172) and the return to the default 12 more (160).
    // The centred image sits at x = (300 - 20) / 2 = 140 and y = 200 - 20 = 180, with the text
    // below it at 180 - 12 = 168.
    struct Case {
        const wchar_t *            markup;
        FrameRectF                 area;
        std::vector<const char *>  items;
        // An empty list is a check too: the counts are compared, so an unexpected report fails the
        // case.
        std::vector<const wchar_t *> logs;      // substrings of the severity-2 lines, in order
    } cases[] = {
        // Colours: a named colour for one word, six hex digits, a bad digit still bold.
        { L"<c=@Warning>red</c> rest", { 0, 0, 300, 200 },
          { "red c=FFED0002 f=0 s=- n=3 y=188 x=0", " rest c=0 f=0 s=- n=5 y=188 x=*" }, {} },
        { L"<c=#32F00d>x</c>", { 0, 0, 300, 200 }, { "x c=FF32F00D f=0 * y=188 x=0" }, {} },
        { L"<b color=#32G00d>bold</b>", { 0, 0, 300, 200 }, { "bold c=0 f=1 * y=188 x=0" },
          { L"2:CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character",
            L"2:CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"<b color=#32G00d>" } },
        // A font of another height breaks the line, and so does the return to the frame's.
        { L"a<font=$Header1>b</font>c", { 0, 0, 300, 200 },
          { "a c=0 f=0 s=- n=1 y=188 x=0", "b c=0 f=0 s=7 n=1 y=172 x=0", "c c=0 f=0 s=- n=1 y=160 x=0" }, {} },
        // Two list items: a bullet each, each on a new line, indented by three line heights.
        { L"<li>one</li><li>two</li>", { 0, 0, 300, 200 },
          { "img 14,175 16x16", "one * y=176 x=36", "img 14,163 16x16", "two * y=164 x=36" }, {} },
        // Quote: the next three characters are text, whatever they are.
        { L"<quote=3><b>x", { 0, 0, 300, 200 }, { "<b> c=0 f=0 * y=188 x=0", "x c=0 f=0 * y=188 x=*" }, {} },
        // Unknown tags and parameters are reported; the text goes on.
        { L"<zz>a<b zz=1>b</b>", { 0, 0, 300, 200 }, { "a c=0 f=0 * y=188 x=0", "b c=0 f=1 * y=188 x=*" },
          { L"2:CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz>",
            L"2:CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"<b zz=1>" } },
        // A repeated parameter: the first counts.
        { L"<c=#FF0000 =#00FF00>a</c>", { 0, 0, 300, 200 }, { "a c=FFFF0000 *" },
          { L"2:CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full Context: "
            L"\"<c=#FF0000 =#00FF00>" } },
        // Images: an index past the images, no size, a size of 0, an absent file id.
        { L"<img=5 size=(8,8)>a", { 0, 0, 300, 200 }, { "a * y=188 x=0" },
          { L"2:CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 5, but only 2 image filenames "
            L"have been specified (max image index = 1). Context: \"<img=5 size=(8,8)>" } },
        { L"<img=0>a", { 0, 0, 300, 200 }, { "a * y=188 x=0" },
          { L"ERROR: The placement size of an image tag must be specified." } },
        { L"<img=0 size=(0,8)>a", { 0, 0, 300, 200 }, { "a * y=188 x=0" },
          { L"ERROR: All size parameters must have dimensions greater than zero." } },
        { L"<img fileId=4242 size=(8,8)>a", { 0, 0, 300, 200 }, { "a * y=188 x=0" },
          { L"ERROR: The image file specified using file ID 4242 does not exist in this client's archive." } },
        { L"<img fileId=0 size=(8,8)>a", { 0, 0, 300, 200 }, { "a * y=188 x=0" },
          { L"ERROR: The image file specified using file ID 0 does not exist in this client's archive." } },
        { L"<img=1 fileId=4242 size=(8,8) viewSize=(4,4)>", { 0, 0, 300, 200 }, { "img 0,192 8x8" },
          { L"WARNING: It does not make sense to specify a view size without",
            L"WARNING: It does not make sense to specify both an image index and a file ID." } },
        // Bad coordinates.
        { L"<img=0 size=32,32)>a", { 0, 0, 300, 200 }, { "a * y=188 x=0" },
          { L"Coordinates must begin with a left parenthesis", L"ERROR: Invalid coordinate format detected.",
            L"ERROR: The placement size of an image tag must be specified." } },
        { L"<img=0 size=(32)>", { 0, 0, 300, 200 }, {},
          { L"2 dimensions were expected, but only 1 dimension(s) could be parsed out", L"Invalid coordinate format",
            L"placement size" } },
        { L"<img=0 size=(1,2,3)>", { 0, 0, 300, 200 }, {},
          { L"the coordinate's end was not found after 2 dimensions", L"Invalid coordinate format", L"placement size" } },
        { L"<img=0 size=(1 2)>", { 0, 0, 300, 200 }, {},
          { L"A dimension delimeter was expected", L"Invalid coordinate format",
            L"Invalid parameter name detected. Context: \"<img=0 size=(1 2)>", L"placement size" } },
        // A centred image takes the width: the text goes on below it.
        { L"<img=0 size=(20,20) halign=center>a", { 0, 0, 300, 200 }, { "img 140,180 20x20", "a * y=168 x=0" }, {} },
        // A text longer than the area stops at the last line that fits.
        { L"l1\nl2\nl3\nl4\nl5", { 0, 0, 300, 40 }, { "l1|l2|l3| c=0 f=0 s=- n=9 y=0 x=0" }, {} },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(Narrow(c.markup, (unsigned)wcslen(c.markup)));
        // Created afresh before each walk, so that the lines taken below belong to this case.
        CLogLines log;
        const Walked walked = Walk(c.markup, c.area);
        // Stops the whole test on a mismatch, which also keeps the indexing below within both
        // vectors.
        ASSERT_EQ(c.items.size(), walked.items.size()) << (walked.items.empty() ? "" : walked.items.back());
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_TRUE(Matches(c.items[i], walked.items[i].c_str())) << c.items[i] << " <> " << walked.items[i];
        std::vector<std::wstring> lines;
        // Lines of other severities are dropped, so they may come and go without breaking a case.
        for (const std::wstring & line : log.Take())
            if (line.compare(0, 2, L"2:") == 0)
                lines.push_back(line);
        ASSERT_EQ(c.logs.size(), lines.size()) << (lines.empty() ? "" : Narrow(lines[0].c_str(), (unsigned)lines[0].size()));
        for (size_t i = 0; i < c.logs.size(); ++i)
            EXPECT_NE(std::wstring::npos, lines[i].find(c.logs[i])) << Narrow(lines[i].c_str(), (unsigned)lines[i].size());
    }
}

TEST_F(MarkupTest, TextFlowsBesideALeftImageThenAtFullWidth) {
    // The tag is 20 characters long and the words add 40 * 5 = 200.
    std::wstring markup = L"<img=0 size=(32,32)>";
    for (int i = 0; i < 40; ++i)
        markup += L"word ";
    FrameRectF bounds;
    const Walked walked = Walk(markup.c_str(), { 0, 0, 200, 200 }, &bounds);
    // One image and two snippets: the text is split once, where it passes below the image.
    ASSERT_EQ(3u, walked.items.size());
    EXPECT_EQ("img 0,168 32x32", walked.items[0]);
    // Three lines beside the image (its 32 units and one more line's pitch), then the
    // rest below it from the left edge.
    EXPECT_TRUE(Matches("* y=160 x=32", walked.items[1].c_str())) << walked.items[1];
    EXPECT_TRUE(Matches("* x=0", walked.items[2].c_str())) << walked.items[2];
    // 220 - 20 = 200: every character of the words was placed, and none was counted twice at the
    // split.
    EXPECT_EQ(markup.size() - 20, walked.consumed);
    // The bounds reach from the area's left edge to its top.
    EXPECT_EQ(0, bounds.x0);
    EXPECT_EQ(200, bounds.y1);
}

// Random and mutated markup: every walk ends, consumes no more than the text and asserts
// nothing; reports are the only outcome of bad markup.
TEST_F(MarkupTest, FuzzRandomAndMutatedMarkup) {
    // Whole tags, halves of tags and loose values, so that joining them at random gives valid
    // markup as well as unclosed tags and misplaced parameters. The last number doesn't fit in 32
    // bits.
    static const wchar_t * const s_pieces[] = {
        L"<", L">", L"</", L"<b>", L"</b>", L"<c=", L"@Warning", L"#32F00d", L"#zz", L"$Header1", L"<font=", L"</font>",
        L"<li>", L"</li>", L"<indent>", L"</indent>", L"<img", L" size=(", L"8", L",", L")", L"=0", L"=1", L"=9",
        L" fileId=0", L" fileId=77", L" halign=right", L" halign=center", L" halign=up", L" consumeV=1",
        L" textFlow=0", L" viewSize=(4,4)", L" artSize=(16,16)", L"<quote=", L"<quote>", L"<a=3 text=\"go\">",
        L"</a>", L"<p>", L"<br>", L"<brx>", L"\n", L" ", L"word", L"\x65E5\x672C", L"0x", L"12,5", L"text=",
        L"\"", L"<u>", L"<s>", L"=", L"(", L"99999999999",
    };
    const unsigned seed = FuzzSeed();
    std::mt19937 rng(seed);
    // All the random choices come from this one generator, so the seed shown with a failure is
    // enough to repeat it.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    CLogLines log;
    for (unsigned round = 0; round < 300; ++round) {
        std::wstring markup;
        // 0 to 23 pieces, so empty markup is walked too.
        for (unsigned n = rng() % 24; n; --n)
            markup += s_pieces[rng() % (sizeof(s_pieces) / sizeof(s_pieces[0]))];
        // Mutations: a character changed, dropped or the text cut.
        for (unsigned m = rng() % 4; m && !markup.empty(); --m) {
            // The loop's check for empty markup protects this modulo, as an earlier mutation may
            // have removed the last character.
            const size_t at = rng() % markup.size();
            switch (rng() % 3) {
                case 0: markup[at] = (wchar_t)(0x20 + rng() % 0x60); break;
                case 1: markup.erase(at, 1); break;
                // Keeps the first "at" characters; 0 leaves nothing and ends the mutations.
                default: markup.resize(at); break;
            }
        }
        // Widths of 0 to 299 and heights of 0 to 119 include areas too small for a single line. A
        // braced list is evaluated left to right, so the same seed gives the same area.
        const FrameRectF area = { 0, 0, (float)(rng() % 300), (float)(rng() % 120) };
        const Walked walked = Walk(markup.c_str(), area);
        ASSERT_LE(walked.consumed, markup.size()) << Narrow(markup.c_str(), (unsigned)markup.size());
        // Reports are expected here, so they are taken and dropped unchecked.
        log.Take();
    }
}

} // namespace
