// The game's progress bars: the sliding fill's vertices and texture coordinates for bars
// narrower and wider than their image, reversed edges and a maximum of 0; the rate
// arrows and where they are cut; the easings; the thin bar's pixels and its spring held
// against the exact critically damped motion; the stat bar's skin and team table; and on
// frames the class tables, the cross-fade and sweep timings and that an unchanged bar
// rebuilds nothing; a mission bar's colours from its colour word, repainted when it changes,
// and its fill across or upward.
#include "vd/ui/uitest.h"
#include <cmath>
#include <vector>
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/controls/uictlprogress.h"

using namespace uitest;

namespace {

const float EPS = 1e-4f;

FillSource Source (uint32_t width, uint32_t edgeStart, uint32_t edgeEnd) {
    FillSource source = {};
    source.texMin[0] = 0.25f;
    source.texMin[1] = 0.5f;
    source.texMax[0] = 0.75f;
    source.texMax[1] = 0.625f;
    source.width = width;
    source.height = 16;
    source.edgeStart = edgeStart;
    source.edgeEnd = edgeEnd;
    return source;
}

struct Vertex {
    float x, y, u, v;
};

void ExpectGeometry (const UiCtlProgressFillGeometry & got, const std::vector<Vertex> & want, const char what[]) {
    ASSERT_EQ(want.size(), got.vertexCount) << what;
    ASSERT_EQ((want.size() / 2 - 1) * 6, got.indexCount) << what;
    for (unsigned i = 0; i < got.vertexCount; ++i) {
        EXPECT_NEAR(want[i].x, got.vertices[i].x, EPS) << what << " vertex " << i;
        EXPECT_NEAR(want[i].y, got.vertices[i].y, EPS) << what << " vertex " << i;
        EXPECT_EQ(0.0f, got.vertices[i].z) << what << " vertex " << i;
        EXPECT_NEAR(want[i].u, got.vertices[i].u, EPS) << what << " vertex " << i;
        EXPECT_NEAR(want[i].v, got.vertices[i].v, EPS) << what << " vertex " << i;
    }
    // Each quad: (0, 2, 1), (2, 3, 1) from its first vertex.
    for (unsigned q = 0; q + 1 < got.vertexCount / 2; ++q) {
        const uint16_t b = (uint16_t)(q * 2);
        const uint16_t quad[6] = { b, (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 3),
                                   (uint16_t)(b + 1) };
        for (unsigned k = 0; k < 6; ++k)
            EXPECT_EQ(quad[k], got.indices[q * 6 + k]) << what << " quad " << q;
    }
}

// Worked by hand from the image's placement: the leading edge at
// e = round(x0 + (x1 - x0 - g) f), the image from e - edgeStart over its width (W + 2
// (edgeStart - edgeEnd) units for a reversed edge), cut to the bar.
TEST(UiCtlProgressFill, VerticesAndCoordinatesFollowTheEdge) {
    UiCtlProgressFillGeometry g;
    const float u0 = 0.25f, u1 = 0.75f, vTop = 0.5f, vBottom = 0.625f;

    // A bar of 100 narrower than the 256 image, half full: e = 47, the image from -133
    // to 123, only 0..100 of it shown.
    UiCtlProgressBuildFillGeometry({ 0, 0, 100, 16 }, Source(256, 180, 186), 50, 100, &g);
    const float uL = u0 + 0.5f * 133 / 256, uR = u1 - 0.5f * 23 / 256;
    ExpectGeometry(g, { { 0, 16, uL, vTop }, { 0, 0, uL, vBottom }, { 100, 16, uR, vTop }, { 100, 0, uR, vBottom } },
        "narrow bar");

    // A bar of 1000 wider than the image: e = 497, the image from 317 to 573 whole, its
    // first and last columns stretched to the ends.
    UiCtlProgressBuildFillGeometry({ 0, 0, 1000, 16 }, Source(256, 180, 186), 50, 100, &g);
    ExpectGeometry(g, { { 0, 16, u0, vTop }, { 0, 0, u0, vBottom }, { 317, 16, u0, vTop }, { 317, 0, u0, vBottom },
                        { 573, 16, u1, vTop }, { 573, 0, u1, vBottom }, { 1000, 16, u1, vTop }, { 1000, 0, u1, vBottom } },
        "wide bar");

    // Reversed edges (edgeEnd 4 below edgeStart 5): e = round(50.5) = 51, a = 50, b = 51,
    // the image from 45 to 63: 18 = 16 + 2 (5 - 4) units.
    UiCtlProgressBuildFillGeometry({ 0, 0, 100, 16 }, Source(16, 5, 4), 50, 100, &g);
    ExpectGeometry(g, { { 0, 16, u0, vTop }, { 0, 0, u0, vBottom }, { 45, 16, u0, vTop }, { 45, 0, u0, vBottom },
                        { 63, 16, u1, vTop }, { 63, 0, u1, vBottom }, { 100, 16, u1, vTop }, { 100, 0, u1, vBottom } },
        "reversed edges");

    // A maximum of 0 is an empty fill: the edge at x0, the image from -180 to 76.
    UiCtlProgressBuildFillGeometry({ 0, 0, 100, 16 }, Source(256, 180, 186), 7, 0, &g);
    const float uMid = u0 + 0.5f * 180 / 256;
    ExpectGeometry(g, { { 0, 16, uMid, vTop }, { 0, 0, uMid, vBottom }, { 76, 16, u1, vTop }, { 76, 0, u1, vBottom },
                        { 100, 16, u1, vTop }, { 100, 0, u1, vBottom } },
        "maximum 0");

    // Full, on an offset bar: the image ends past x1 and starts right of x0.
    UiCtlProgressBuildFillGeometry({ 10, 2, 410, 18 }, Source(256, 180, 186), 100, 100, &g);
    ASSERT_EQ(6u, g.vertexCount);
    EXPECT_NEAR(224, g.vertices[2].x, EPS) << "e = 404, the image from 224";
    EXPECT_NEAR(410, g.vertices[4].x, EPS);
    EXPECT_NEAR(u1 - 0.5f * 70 / 256, g.vertices[4].u, EPS);
}

TEST(UiCtlProgressFill, EaseAndColourBlend) {
    static const struct { float t, d, want; } s_ease[] = {
        { 0.3f, 0.3f, 0 }, { 0, 0.3f, 1 }, { 0.15f, 0.3f, 0.5f }, { 0.075f, 0.3f, 0.84375f }, { 5, 0, 1 },
        { 1, -1, 1 }, { 0.5f, 0.25f, 1 }, { -1, 1, 0 },
    };
    for (const auto & c : s_ease)
        EXPECT_NEAR(c.want, UiCtlProgressEase(c.t, c.d), 1e-6) << c.t << " of " << c.d;

    EXPECT_EQ(0xFF00FF00u, UiCtlProgressBlendColor(0, 0x80FF0000, 0xFF00FF00)) << "t 0: the target";
    EXPECT_EQ(0x80FF0000u, UiCtlProgressBlendColor(0.5f, 0x80FF0000, 0xFF00FF00)) << "t 0.5: the start";
    // Half way k = 0.5: each byte floor(from + (to - from) / 2).
    EXPECT_EQ(0xBF7F7F00u, UiCtlProgressBlendColor(0.25f, 0x80FF0000, 0xFF00FF00));
    EXPECT_EQ(0x20202020u, UiCtlProgressBlendColor(0.25f, 0x20202020, 0x20202020));
}

TEST(UiCtlProgressFill, ArrowsSitBesideTheCentreAndAreCut) {
    FrameRectF rects[8];
    const float ratio = 10.0f / 16;    // h = 10 for an arrow height of 16
    // Three right arrows from min(x1 - h (n + 1), cx + 1.5 h) = 60.
    ASSERT_EQ(3u, UiCtlProgressArrowRects({ 0, 0, 100, 10 }, 3, 16, 0, ratio, 8, rects));
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NEAR(60 + 10.0f * i, rects[i].x0, EPS);
        EXPECT_NEAR(70 + 10.0f * i, rects[i].x1, EPS);
        EXPECT_NEAR(-3, rects[i].y0, EPS);
        EXPECT_NEAR(13, rects[i].y1, EPS);
    }
    // Left arrows beside a text of 60: the first right edge at max(x0 + h (n + 1), cx - s).
    ASSERT_EQ(4u, UiCtlProgressArrowRects({ 0, 0, 100, 10 }, -4, 16, 60, ratio, 8, rects));
    EXPECT_NEAR(40, rects[0].x0, EPS);
    EXPECT_NEAR(50, rects[0].x1, EPS);
    EXPECT_NEAR(10, rects[3].x0, EPS);
    // Near the end they are pushed inward, and a bar too short for them takes none.
    ASSERT_EQ(5u, UiCtlProgressArrowRects({ 0, 0, 60, 10 }, 5, 16, 0, ratio, 8, rects));
    EXPECT_NEAR(0, rects[0].x0, EPS);
    EXPECT_NEAR(50, rects[4].x1, EPS);
    EXPECT_EQ(0u, UiCtlProgressArrowRects({ 0, 0, 45, 10 }, 4, 16, 0, ratio, 8, rects));
    EXPECT_EQ(0u, UiCtlProgressArrowRects({ 0, 0, 45, 10 }, -4, 16, 0, ratio, 8, rects));
}

// The spring against x(t) = (x0 + (v0 + w x0) t) e^(-w t), w = 2 / 0.5, from a flash.
TEST(UiCtlProgressThin, SpringFollowsTheCriticallyDampedMotion) {
    const float w = 4;
    for (const float dt : { 1.0f / 60, 1.0f / 30, 1.0f / 20 }) {
        float brightness = 1, velocity = 0;
        double t = 0;
        double worst = 0;
        for (int step = 0; step < (int)(2 / dt); ++step) {
            UiCtlProgressThinStep(&brightness, &velocity, 0, 0.5f, dt);
            t += dt;
            const double exact = (1 + w * t) * std::exp(-w * t);
            worst = std::max(worst, std::fabs(brightness - exact));
        }
        EXPECT_LT(worst, 1e-3) << "dt " << dt;
        EXPECT_LT(brightness, 0.01f) << "settled after 2 s at dt " << dt;
    }
}

TEST(UiCtlProgressThin, PixelsAreWholeAndAFillNeverVanishes) {
    FrameRectF back, fore;
    // p = 1: 100.3 x 3.2 snaps to 100 x 3; 98 inner pixels half full.
    ASSERT_TRUE(UiCtlProgressThinLayout(100.3f, 3.2f, 1, 50, 100, &back, &fore));
    EXPECT_NEAR(100, back.x1, EPS);
    EXPECT_NEAR(3, back.y1, EPS);
    EXPECT_NEAR(1, fore.x0, EPS);
    EXPECT_NEAR(1, fore.y0, EPS);
    EXPECT_NEAR(50, fore.x1, EPS);
    EXPECT_NEAR(2, fore.y1, EPS);
    // p = 0.5: 40 pixels of 0.5, 38 inner ones a quarter full = round(9.5) = 10.
    ASSERT_TRUE(UiCtlProgressThinLayout(20, 2, 0.5f, 1, 4, &back, &fore));
    EXPECT_NEAR(0.5f + 10 * 0.5f, fore.x1, EPS);
    // An empty or unmeasured bar keeps a sliver; a bar of no size is not laid out.
    for (const uint32_t current : { 0u, 1u }) {
        ASSERT_TRUE(UiCtlProgressThinLayout(100, 3, 1, current, current ? 1000 : 0, &back, &fore));
        EXPECT_NEAR(1.001f, fore.x1, 1e-6) << current;
    }
    EXPECT_FALSE(UiCtlProgressThinLayout(0, 3, 1, 1, 2, &back, &fore));
    EXPECT_FALSE(UiCtlProgressThinLayout(50, 0, 1, 1, 2, &back, &fore));
}

TEST(UiCtlProgressStat, SkinAndTeamTable) {
    const unsigned NONE = FILL_SOURCE_INDEX_NONE;
    const unsigned noTeam[10] = { 0, 1, 2, 3, 4, 5, 6, 8, 9, NONE };
    for (uint32_t skin = 0; skin <= UI_CTL_PROGRESS_STAT_SKINS; ++skin) {
        EXPECT_EQ(noTeam[skin], UiCtlProgressStatFillSource(skin, COLOR_IDS)) << "skin " << skin;
        for (uint32_t color = 0; color < COLOR_IDS; ++color)
            EXPECT_EQ(skin == 5 ? 10 + color : NONE, UiCtlProgressStatFillSource(skin, color))
                << "skin " << skin << " colour " << color;
    }
}

//===========================================================================
// On frames
//===========================================================================
std::vector<uint32_t> s_draws;        // the layer masks of message 78

uint32_t DrawProbe (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == CTL_PROGRESS_MSG_DRAW)
        s_draws.push_back(((const CtlProgressDrawRecord *)data)->layers);
    return FrameDefProc(hdr, data, result);
}

class UiCtlProgressTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_draws.clear();
    }
    FrameId Bar (FrameProc proc, uint32_t styles, const FrameSizeF & size) {
        const FrameId bar = FrameCreate(Root(), styles, 90 + m_bars++, proc, nullptr, nullptr);
        FrameSetRect(bar, { 100, 100 }, size);
        FrameAddClass(bar, DrawProbe, 0);
        Turn();
        s_draws.clear();
        return bar;
    }
    // Turns of 16 ms until a draw rebuilds one of the layers; how many.
    unsigned TurnsUntilDrawn (uint32_t layers, unsigned limit) {
        for (unsigned turn = 1; turn <= limit; ++turn) {
            s_draws.clear();
            Turn(16);
            for (uint32_t mask : s_draws)
                if (mask & layers)
                    return turn;
        }
        return 0;
    }
    unsigned m_bars = 0;
};

TEST_F(UiCtlProgressTest, ClassTablesLiveWithTheirClasses) {
    Bar(UiCtlProgressActionProc, 0, { 200, 20 });
    Bar(UiCtlProgressColorProc, 0, { 200, 20 });
    Bar(UiCtlProgressProc, 0, { 200, 20 });
    Bar(UiCtlProgressThinProc, 0, { 200, 3 });
    for (unsigned skin = 0; skin < UI_CTL_PROGRESS_ACTION_SKINS; ++skin) {
        const FillSource & s = UiCtlProgressGetActionSource(skin);
        EXPECT_TRUE(s.material) << skin;
        EXPECT_EQ(256u, s.width);
        EXPECT_EQ(180u, s.edgeStart);
        EXPECT_EQ(186u, s.edgeEnd);
        EXPECT_LT(s.texMin[0], s.texMax[0]);
        EXPECT_LE(s.texMax[0], 1.0f);
    }
    for (unsigned index = 0; index < FILL_SOURCE_INDICES; ++index) {
        const FillSource & s = UiCtlProgressGetStatSource(index);
        EXPECT_TRUE(s.material) << index;
        EXPECT_EQ(16u, s.width);
        EXPECT_EQ(5u, s.edgeStart);
        EXPECT_EQ(4u, s.edgeEnd);
    }
    EXPECT_TRUE(UiCtlProgressGetColorSource(0).material);
    EXPECT_EQ(1.0f, UiCtlProgressGetColorSource(1).texMax[1]);
    EXPECT_EQ(6u, UiCtlProgressGetColorSource(1).edgeStart);
    EXPECT_TRUE(UiCtlProgressGetArrowList());
    EXPECT_EQ(2u, UiCtlProgressGetArrowListRefs()) << "the colour and stat classes share the arrows";
    Stop();
    EXPECT_EQ(0u, UiCtlProgressGetArrowListRefs());
    EXPECT_FALSE(UiCtlProgressGetArrowList());
    EXPECT_FALSE(UiCtlProgressGetActionSource(0).material);
    EXPECT_FALSE(UiCtlProgressGetStatSource(17).material);
}

TEST_F(UiCtlProgressTest, ActionCrossFadeAndSweepTimings) {
    const FrameId bar = Bar(UiCtlProgressActionProc, 0, { 200, 20 });
    const uint32_t FILL = 1u << 4, FADE = 1u << 5, SWEEP = 1u << 9;

    // From no fill image to skin 1: no cross-fade, the fill rebuilt once.
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SKIN, (void *)1, nullptr);
    EXPECT_EQ(1u, TurnsUntilDrawn(FILL | FADE, 1));
    EXPECT_EQ(0u, TurnsUntilDrawn(FILL | FADE, 40)) << "no cross-fade from the no-fill skin";

    // Skin 1 to 2: a 0.3 s cross-fade ends with another rebuild at 19 turns of 16 ms.
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SKIN, (void *)2, nullptr);
    EXPECT_EQ(1u, TurnsUntilDrawn(FILL | FADE, 1));
    const unsigned fade = TurnsUntilDrawn(FILL | FADE, 60);
    EXPECT_GE(fade, 17u);
    EXPECT_LE(fade, 19u);

    // A sweep shows at once and ends after 1.2 s (75 turns).
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SWEEP, nullptr, nullptr);
    EXPECT_EQ(1u, TurnsUntilDrawn(SWEEP, 1));
    const unsigned sweep = TurnsUntilDrawn(SWEEP, 120);
    EXPECT_GE(sweep, 72u);
    EXPECT_LE(sweep, 75u);

    // Nothing changes: nothing is rebuilt, whatever is sent again.
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SKIN, (void *)2, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)0, nullptr);
    EXPECT_EQ(0u, TurnsUntilDrawn(~0u, 10));
    // A value change rebuilds the fill layers only.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)60, nullptr);
    ASSERT_EQ(1u, TurnsUntilDrawn(~0u, 1));
    EXPECT_EQ(FILL | FADE, s_draws.back());
}

TEST_F(UiCtlProgressTest, StatBarChangesOnlyWhatChanged) {
    const FrameId bar = Bar(UiCtlProgressProc, 0, { 200, 20 });
    const FrameId faint = Bar(UiCtlProgressProc, UI_CTL_PROGRESS_STYLE_FAINT, { 200, 20 });
    const uint32_t FILL = 1u << 4, FADE = 1u << 5, TEXT = 1u << 8, OVERLAY = 1u << 9;
    for (const FrameId f : { bar, faint }) {
        FrameSendMsg(f, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)2, nullptr);
        EXPECT_EQ(1u, TurnsUntilDrawn(FILL | FADE, 1));
    }
    // 2 to 3 cross-fades for 0.2 s, except with style 0x20000.
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)3, nullptr);
    EXPECT_EQ(1u, TurnsUntilDrawn(FILL | FADE, 1));
    const unsigned fade = TurnsUntilDrawn(FILL | FADE, 40);
    EXPECT_GE(fade, 11u);
    EXPECT_LE(fade, 13u);
    FrameSendMsg(faint, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)3, nullptr);
    EXPECT_EQ(1u, TurnsUntilDrawn(FILL | FADE, 1));
    EXPECT_EQ(0u, TurnsUntilDrawn(FILL | FADE, 30));

    // Each setter rebuilds its own layer once; the same value again nothing.
    static const struct { uint32_t msg; uintptr_t value; uint32_t layers; } s_sets[] = {
        { UI_CTL_PROGRESS_MSG_OVERLAY0, 1, OVERLAY }, { UI_CTL_PROGRESS_MSG_OVERLAY1, 1, OVERLAY },
        { UI_CTL_PROGRESS_MSG_MARKER, 40, FADE }, { UI_CTL_PROGRESS_MSG_ARROWS, (uintptr_t)-2, TEXT },
        { UI_CTL_PROGRESS_MSG_TEAM_COLOR, 8, 0 }, { UI_CTL_PROGRESS_MSG_STAT_SKIN, 3, 0 },
    };
    for (const auto & set : s_sets) {
        FrameSendMsg(bar, set.msg, (void *)set.value, nullptr);
        if (set.layers) {
            ASSERT_EQ(1u, TurnsUntilDrawn(~0u, 1)) << set.msg;
            EXPECT_EQ(set.layers, s_draws.back()) << set.msg;
        }
        FrameSendMsg(bar, set.msg, (void *)set.value, nullptr);
        EXPECT_EQ(0u, TurnsUntilDrawn(~0u, 3)) << "again: " << set.msg;
    }
    // Team colours only with skin 5; colour id 0 gets source 10.
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_TEAM_COLOR, (void *)0, nullptr);
    EXPECT_EQ(1u, TurnsUntilDrawn(FILL | FADE, 1)) << "skin 3 with a colour: no fill image";
}

TEST_F(UiCtlProgressTest, ColourAndThinBarsAnswerTheirMeasures) {
    const FrameId color = Bar(UiCtlProgressColorProc, 0, { 200, 20 });
    const FrameId thin = Bar(UiCtlProgressThinProc, 0, { 200, 3 });
    FrameSizeF size;
    FrameMeasure(thin, &size, { 120, 50 });
    EXPECT_NEAR(120, size.w, EPS);
    EXPECT_NEAR(3 * FrameGetPixelScale(), size.h, EPS);
    FrameRectF insets;
    FrameGetInsets(&insets, color);
    EXPECT_EQ(2.0f, insets.x0);
    EXPECT_EQ(2.0f, insets.y1);
    FrameGetInsets(&insets, thin);
    EXPECT_EQ(0.0f, insets.x0);
    // Arrows and colours: a change rebuilds the arrows' layer; colours ease without a rebuild.
    FrameSendMsg(color, UI_CTL_PROGRESS_MSG_ARROWS, (void *)3, nullptr);
    ASSERT_EQ(1u, TurnsUntilDrawn(~0u, 1));
    EXPECT_EQ(1u << 6, s_draws.back());
    // A rate far beyond what fits draws what fits, without sizing a table by it.
    FrameSendMsg(color, UI_CTL_PROGRESS_MSG_ARROWS, (void *)(intptr_t)(INT32_MIN + 1), nullptr);
    ASSERT_EQ(1u, TurnsUntilDrawn(~0u, 1));
    EXPECT_EQ(1u << 6, s_draws.back());
    const uint32_t red = 0xFFFF0000;
    FrameSendMsg(color, UI_CTL_PROGRESS_MSG_FILL_COLOR, (void *)&red, nullptr);
    EXPECT_EQ(0u, TurnsUntilDrawn(~0u, 40)) << "the colour bar recolours its models";
    // The thin bar's flash redraws its two quads only, until it has settled.
    FrameSendMsg(thin, UI_CTL_PROGRESS_MSG_COLOR, (void *)&red, nullptr);
    FrameSendMsg(thin, UI_CTL_PROGRESS_MSG_FLASH, nullptr, nullptr);
    std::vector<uint32_t> masks;
    for (int i = 0; i < 20; ++i) {
        s_draws.clear();
        Turn(16);
        masks.insert(masks.end(), s_draws.begin(), s_draws.end());
    }
    ASSERT_FALSE(masks.empty());
    for (uint32_t mask : masks)
        EXPECT_EQ(0u, mask & ~3u) << std::hex << mask;
}

// A mission's bar paints in its colour word; a word without an alpha byte (the realm's
// and older missions' small numbers) names no colour and the bar shows the default, never
// the magenta of a bar without a look. The empty rest is the fill darkened, same alpha.
TEST(UiCtlProgressFill, MissionBarsPaintTheirColourWord) {
    static const struct { uint32_t word, filled, empty; } s_cases[] = {
        { 11, UI_CTL_FILL_DEFAULT_COLOR, 0xFF1C5024 },
        { 0, UI_CTL_FILL_DEFAULT_COLOR, 0xFF1C5024 },
        { 0x00FFFFFF, UI_CTL_FILL_DEFAULT_COLOR, 0xFF1C5024 },
        { 0xFFDC3C3C, 0xFFDC3C3C, 0xFF581818 },
        { 0x80FFFFFF, 0x80FFFFFF, 0x80666666 },
    };
    for (const auto & c : s_cases) {
        uint32_t filled = 0, empty = 0;
        UiCtlProgressFillColors(c.word, &filled, &empty);
        EXPECT_EQ(c.filled, filled) << std::hex << c.word;
        EXPECT_EQ(c.empty, empty) << std::hex << c.word;
        EXPECT_NE(0xFFFF00FFu, filled);
    }
}

// A mission bar's solid fill: a wide bar fills from its left edge, a tall one from its
// lower edge up; the two parts always cover the bar between them.
TEST(UiCtlProgressFill, SolidFillSplitsAcrossOrUpward) {
    static const struct { FrameRectF rect; uint32_t current, maximum; bool upward; FrameRectF filled; } s_cases[] = {
        { { 100, 100, 300, 116 }, 512, 2048, false, { 100, 100, 150, 116 } },
        { { 10, 20, 26, 220 }, 512, 2048, true, { 10, 20, 26, 70 } },
        { { 10, 20, 26, 220 }, 2048, 2048, true, { 10, 20, 26, 220 } },
        { { 10, 20, 26, 220 }, 5, 0, true, { 10, 20, 26, 20 } },
    };
    for (const auto & c : s_cases) {
        FrameRectF parts[2];
        UiCtlProgressSolidFillRects(c.rect, c.current, c.maximum, c.upward, parts);
        const float got[] = { parts[0].x0, parts[0].y0, parts[0].x1, parts[0].y1 };
        const float want[] = { c.filled.x0, c.filled.y0, c.filled.x1, c.filled.y1 };
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_NEAR(want[i], got[i], EPS) << c.current << "/" << c.maximum << " upward " << c.upward << " " << i;
        // The empty rest starts where the fill ends and reaches the bar's far edge.
        EXPECT_NEAR(c.upward ? parts[0].y1 : parts[0].x1, c.upward ? parts[1].y0 : parts[1].x0, EPS);
        EXPECT_NEAR(c.upward ? c.rect.y1 : c.rect.x1, c.upward ? parts[1].y1 : parts[1].x1, EPS);
    }
}

std::vector<uint32_t> s_fillRenders;      // the layer masks of render messages

uint32_t FillRenderProbe (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER)
        s_fillRenders.push_back(((const FrameRenderMsg *)data)->layers);
    return FrameDefProc(hdr, data, result);
}

// A colour that arrives after the bar is shown repaints it; the same colour again does not.
TEST_F(UiCtlProgressTest, MissionBarRepaintsWhenItsColourChanges) {
    const FrameId bar = FrameCreate(Root(), 0x80, 90, UiCtlProgressFillProc, nullptr, nullptr);
    FrameSetRect(bar, { 100, 100 }, { 200, 16 });
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, (void *)2048, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)1024, nullptr);
    FrameAddClass(bar, FillRenderProbe, 0);
    Turn();
    const uint32_t red = 0xFFDC3C3C;
    for (int pass = 0; pass < 2; ++pass) {
        s_fillRenders.clear();
        FrameSendMsg(bar, UI_CTL_FILL_MSG_COLOR_B, (void *)&red, nullptr);
        Turn(16);
        EXPECT_EQ(pass == 0, !s_fillRenders.empty()) << "pass " << pass;
    }
}

} // namespace
