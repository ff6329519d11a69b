// The card carousel's row against numpy's uniform Catmull-Rom in its matrix form
// (card_row.py writes it to VD_CARD_ROW), and the row positions, scroll limits and
// fade-in starts.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "vd/ui/uicardrow.h"

namespace {

TEST(UiCardRow, PointsEqualNumpysCatmullRom) {
    const char * path = getenv("VD_CARD_ROW");
    ASSERT_TRUE(path) << "VD_CARD_ROW names card_row.py's output";
    FILE * file = fopen(path, "r");
    ASSERT_TRUE(file) << path;
    unsigned lines = 0;
    double v[16];
    while (fscanf(file, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3],
               &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]) == 16) {
        ++lines;
        const UiCardRowParams params = { (float)v[0], (float)v[1], (float)v[2], (float)v[3], (uint32_t)v[4] };
        float viewWidth = 0, fov = 0;
        TArray<MathVec3> points;
        UiCardRowLayout(params, (float)v[5], (float)v[6], &viewWidth, &fov, &points);
        ASSERT_EQ(params.visibleCards - 1, points.Count());
        const std::string where = "row " + std::to_string(params.visibleCards) + " in " + std::to_string((int)v[5])
            + " x " + std::to_string((int)v[6]) + " at t " + std::to_string(v[9]);
        EXPECT_NEAR(v[7], viewWidth, 1e-5) << where;
        EXPECT_NEAR(v[8], fov, 1e-5) << where;
        MathVec3 position, tangent;
        UiCardRowPoint(points, (float)v[9], &position, &tangent);
        EXPECT_NEAR(v[10], position.x, 1e-4) << where;
        EXPECT_NEAR(v[11], position.y, 1e-4) << where;
        EXPECT_NEAR(v[12], position.z, 1e-4) << where;
        EXPECT_NEAR(v[13], tangent.x, 1e-4) << where;
        EXPECT_NEAR(v[14], tangent.y, 1e-4) << where;
        EXPECT_NEAR(v[15], tangent.z, 1e-4) << where;
    }
    fclose(file);
    EXPECT_EQ(205u, lines) << "five rows of 41 points";
}

TEST(UiCardRow, TheFieldOfViewWidensContinuously) {
    // Below aspect * 1.2 card heights = 2 the view is 75 degrees; at 2 the widened
    // formula gives 75 degrees too.
    const UiCardRowParams params = { 0.4f, 0.5f, 0, 1, 8 };
    float viewWidth, fov;
    TArray<MathVec3> points;
    UiCardRowLayout(params, 3, 1, &viewWidth, &fov, &points);     // 3 x 0.6 = 1.8
    EXPECT_EQ(1.3089970f, fov);
    EXPECT_EQ(2.0f, viewWidth);
    UiCardRowLayout(params, 2, 0.6f, &viewWidth, &fov, &points);  // exactly 2
    EXPECT_NEAR(1.3089970f, fov, 1e-6);
    EXPECT_NEAR(2.0f, viewWidth, 1e-6);
    UiCardRowLayout(params, 4, 1, &viewWidth, &fov, &points);     // 2.4
    EXPECT_NEAR(2.4f, viewWidth, 1e-6);
    EXPECT_GT(fov, 1.3089970f);
    // Two visible cards: one point, in the middle of the bend.
    const UiCardRowParams two = { 0.4f, 0.4f, 0, 1, 2 };
    UiCardRowLayout(two, 4, 3, &viewWidth, &fov, &points);
    ASSERT_EQ(1u, points.Count());
    MathVec3 position, tangent;
    UiCardRowPoint(points, 0.5f, &position, &tangent);
    EXPECT_EQ(0.0f, position.x);
}

TEST(UiCardRow, PositionsScrollLimitsAndFades) {
    // Cards centred on the row while the scroll is 0.
    EXPECT_FLOAT_EQ(0.5f, UiCardRowPosition(0, 1, 8, 0));
    EXPECT_FLOAT_EQ(0.5f - 1.0f / 7, UiCardRowPosition(0, 3, 8, 0));
    EXPECT_FLOAT_EQ(0.5f + 1.0f / 7, UiCardRowPosition(2, 3, 8, 0));
    EXPECT_FLOAT_EQ(0.5f + 1.0f / 7 + 0.25f, UiCardRowPosition(2, 3, 8, 0.25f));

    // Limits L = (0.5 (n - 1) - (0.5 v - 2)) / (v - 1); none while the cards fit.
    static const struct Case {
        uint32_t count, visible;
        float    scroll, clamped;
    } cases[] = {
        { 6, 8, 0.3f, 0 },              // n <= v - 2
        { 2, 4, -0.2f, 0 },
        { 7, 8, 0.3f, 1.0f / 7 },       // L = (3 - 2) / 7
        { 12, 8, 0.7f, 0.5f },          // L = (5.5 - 2) / 7
        { 12, 8, -0.9f, -0.5f },
        { 12, 8, 0.1f, 0.1f },
    };
    for (const Case & c : cases)
        EXPECT_FLOAT_EQ(c.clamped, UiCardRowClampScroll(c.scroll, c.count, c.visible)) << c.count << " of " << c.visible;

    // Fade-ins 0.5 / (n - 1) s apart; a lone card at once.
    EXPECT_FLOAT_EQ(0.0f, UiCardRowFadeStart(0, 1));
    EXPECT_FLOAT_EQ(0.0f, UiCardRowFadeStart(0, 5));
    EXPECT_FLOAT_EQ(0.125f, UiCardRowFadeStart(1, 5));
    EXPECT_FLOAT_EQ(0.5f, UiCardRowFadeStart(4, 5));
}

TEST(UiCardRow, ArrowKeysWrapToTheNextSelectableCard) {
    const bool cards[] = { true, false, true, false };
    static const struct Case {
        uint32_t selected;
        bool     forward;
        uint32_t found;
    } cases[] = {
        { UI_CARD_NONE, true, 0 },  { UI_CARD_NONE, false, 2 }, { 0, true, 2 }, { 2, true, 0 },
        { 0, false, 2 },            { 2, false, 0 },            { 1, true, 2 }, { 3, false, 2 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.found, UiCardRowStep(cards, 4, c.selected, c.forward)) << c.selected << (c.forward ? " +" : " -");
    // The only selectable card is found from itself (a full round); none at all gives none.
    const bool one[] = { false, true, false };
    EXPECT_EQ(1u, UiCardRowStep(one, 3, 1, true));
    const bool none[] = { false, false };
    EXPECT_EQ(UI_CARD_NONE, UiCardRowStep(none, 2, 0, true));
    EXPECT_EQ(UI_CARD_NONE, UiCardRowStep(none, 0, UI_CARD_NONE, false));
}

TEST(UiCardRow, ScrollIntoViewAndEdgeScrolling) {
    // 11 cards on 8 places: at scroll 0 card i stands at (i - 1.5) / 7, cards 2..8 on the row.
    const float step = 1.0f / 7;
    EXPECT_LT(UiCardRowPosition(1, 11, 8, 0), 0.0f);
    EXPECT_NEAR(0.5f * step, UiCardRowPosition(2, 11, 8, 0), 1e-6);
    // Card 8 past 0.9 goes where card 2 + 5 stands: one place left.
    EXPECT_NEAR(-step, UiCardRowScrollIntoView(11, 8, 0, 0.3f, 8), 1e-6);
    // Card 2 below 0.1 goes where card 3 stands: one place right.
    EXPECT_NEAR(step, UiCardRowScrollIntoView(11, 8, 0, 0.3f, 2), 1e-6);
    // In the middle, or with none selected, the target stays.
    EXPECT_EQ(0.3f, UiCardRowScrollIntoView(11, 8, 0, 0.3f, 5));
    EXPECT_EQ(0.3f, UiCardRowScrollIntoView(11, 8, 0, 0.3f, UI_CARD_NONE));

    EXPECT_EQ(0.0f, UiCardRowEdgeScroll(0.75f, 8, 1));
    EXPECT_EQ(0.0f, UiCardRowEdgeScroll(-0.5f, 8, 1));
    EXPECT_FLOAT_EQ(1.0f, UiCardRowEdgeScroll(-1.0f, 8, 1)) << "g = 1, 8 / 8";
    EXPECT_FLOAT_EQ(-0.5f, UiCardRowEdgeScroll(1.0f, 4, 0.25f)) << "g = 1, 8 / 4, a quarter second";
}

} // namespace
