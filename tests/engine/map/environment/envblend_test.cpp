// The blend at the focus point: weights of circles and polygons, random layouts
// against weighing every environment by brute force, the edge cases of coverage,
// masks and tags, fades, the fog scale and the wind.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>
#include "engine/map/environment/envlocal.h"
#include "engine/model/modelwind.h"
#include "engine/services/polygon.h"
#include "support/loglines.h"
#include "envtest.h"

namespace {

using envtest::PARAMS;
using envtest::VIEW;

// Lets a unique_ptr release an environment through EnvDestroy instead of a plain delete.
struct EnvDeleter {
    void operator() (CEnvironment * env) const { EnvDestroy(env); }
};
typedef std::unique_ptr<CEnvironment, EnvDeleter> EnvPtr;

// An environment of the default values and the areas given, initialised without a
// device.
class CLayout {
public:
    // The defaults must be in the global record before any area is added, because AddCircle copies
    // that record as its starting point.
    CLayout () : m_env(new CEnvironment) { m_env->global.data = s_envDefault; }
    // Takes plain radii and stores their squares, the form in which the weights are computed. The
    // caller may go on changing the record through the returned pointer, but does not delete it.
    EnvRecord * AddCircle (float x, float y, float inner, float outer, uint32_t mask) {
        EnvRecord * e = new EnvRecord;
        e->data = m_env->global.data;
        e->data.centreX = x;
        e->data.centreY = y;
        e->data.innerSq = inner * inner;
        e->data.outerSq = outer * outer;
        e->data.mask = mask;
        // Read before the record is added, so that it equals the record's position in the array.
        e->index = (int32_t)m_env->envArray.Count();
        m_env->envArray.Add(e);
        return e;
    }
    // Begins as a circle of zero size and becomes a polygon through its points. PolygonBounds
    // supplies the centre and the squared outer radius, while innerSq takes on another meaning:
    // the squared width of the fade along the edge, not an inner radius.
    EnvRecord * AddPolygon (const std::vector<MathVec2> & points, float fade, uint32_t mask) {
        EnvRecord * e = AddCircle(0, 0, 0, 0, mask);
        e->polygon.AddRange(points.data(), (unsigned)points.size());
        MathVec2 centre;
        PolygonBounds(e->polygon.Ptr(), e->polygon.Count(), &centre, &e->data.outerSq);
        e->data.centreX = centre.x;
        e->data.centreY = centre.y;
        e->data.innerSq = fade * fade;
        return e;
    }
    // A negative index tags the global environment; any other must belong to an area that has
    // already been added, since the record is looked up at once. The tag is entered twice, in the
    // table by number and on the record itself.
    void Tag (uint32_t number, int32_t index, uint32_t flags) {
        EnvTag * tag = new EnvTag;
        tag->tag = number;
        tag->index = index;
        tag->flags = flags;
        m_env->tags.Add(tag, HashU32(number));
        (index < 0 ? m_env->global : *m_env->envArray[index]).tag = tag;
    }
    // Called once the areas and tags are in place and before the first Update; every test here
    // keeps to that order.
    CEnvironment * Init () {
        EnvInit(m_env.get(), PARAMS, nullptr, nullptr);
        return m_env.get();
    }
    // Moves the focus to (x, y) and returns the blended result. It is a reference to the
    // environment's own record, so the next call overwrites what an earlier one returned.
    const EnvRecordData & Update (float x, float y, float elapsed = 0.1f) {
        EnvUpdate(m_env.get(), nullptr, elapsed, { x, y, 0 }, VIEW);
        return m_env->last;
    }
    CEnvironment * Env () { return m_env.get(); }

private:
    EnvPtr m_env;
};

// Starts from -1, a value no covering record should give, and hands back whatever EnvRecordWeight
// leaves there.
float Weight (const EnvRecord & e, float x, float y, bool * covers) {
    float w = -1;
    *covers = EnvRecordWeight(e, { x, y }, &w);
    return w;
}

} // namespace

TEST(EnvWeight, CirclesAndPolygons) {
    CLayout layout;
    const EnvRecord * circle = layout.AddCircle(1000, 1000, 100, 200, ENV_MASK_ALL);
    // Equal radii leave a band of width 0, where the formula for the band would divide by 22500 -
    // 22500 = 0.
    const EnvRecord * hard = layout.AddCircle(3000, 3000, 150, 150, ENV_MASK_ALL);
    const EnvRecord * square = layout.AddPolygon({ { 0, 0 }, { 400, 0 }, { 400, 400 }, { 0, 400 } }, 100, 0);
    const EnvRecord * sharp = layout.AddPolygon({ { 0, 0 }, { 400, 0 }, { 400, 400 }, { 0, 400 } }, 0, 0);
    const EnvRecord * segment = layout.AddPolygon({ { 0, 0 }, { 400, 400 } }, 0, 0);
    const EnvRecord * point = layout.AddPolygon({ { 200, 200 } }, 0, 0);
    // The band of a circle is linear in squared distance: at 150 from the centre, (40000 - 22500)
    // / (40000 - 10000) = 0.583. A polygon fades with the square of the distance from its edge: 50
    // of 100 gives 2500 / 10000 = 0.25. The segment and the point are tested at positions lying
    // exactly on them, so it is the number of vertices that rules them out.
    const struct Case {
        const EnvRecord * env;
        float x, y;
        bool covers;
        float weight;
        const char * what;
    } cases[] = {
        { circle, 1000, 1050, true, 1, "inside the inner circle" },
        { circle, 1000, 1150, true, (40000 - 22500) / 30000.0f, "in the band, linear in squared distance" },
        { circle, 1000, 1200, true, 0, "on the outer circle: covered at weight 0" },
        { circle, 1000, 1201, false, -1, "outside" },
        { hard, 3150, 3000, true, 1, "no fade band: full weight up to the edge" },
        { hard, 3000, 3000, true, 1, "no fade band: the centre" },
        { square, 200, 200, true, 1, "deep inside the polygon" },
        { square, 50, 200, true, 0.25f, "50 from the edge of a 100 fade" },
        { square, 500, 200, false, -1, "outside the polygon" },
        { sharp, 1, 200, true, 1, "a polygon without fade" },
        { segment, 200, 200, false, -1, "two points never cover" },
        { point, 200, 200, false, -1, "one point never covers" },
    };
    for (const Case & c : cases) {
        bool covers;
        const float w = Weight(*c.env, c.x, c.y, &covers);
        EXPECT_EQ(c.covers, covers) << c.what;
        // The weight counts only for a record that covers the point; the -1 in the other rows is
        // not compared.
        if (c.covers) {
            EXPECT_NEAR(c.weight, w, 1e-6f) << c.what;
        }
        // Checked for uncovered points too, so a division by zero shows up in either case.
        EXPECT_FALSE(std::isnan(w)) << c.what;
    }
}

// Random circles and polygons over the map; every value of the blend against a
// reference that weighs all environments, not only the partition's candidates.
TEST(EnvBlend, RandomLayoutsMatchBruteForce) {
    // A fixed seed, so a failure comes back at the same layout and step.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0, 1);
    // Sets at least one value in each group that the reference below selects by mask, so a group
    // taken from the wrong record changes a result that is compared.
    auto randomise = [&] (EnvRecordData * d) {
        d->fogStart = 1000 * unit(rng);
        d->fogEnd = 20000 * unit(rng);
        d->fogColor = rng() & 0xFFFFFF;
        d->diffuseColor = rng() & 0xFFFFFF;
        d->ambientIntensity = unit(rng);
        d->windSpeed = 1000 * unit(rng);
        d->waterParam[3] = unit(rng);
        d->waterColorB = rng();
        d->domeScale = unit(rng);
        d->bloom = unit(rng);
        // Whole numbers of this size are exact in a float, so the picked altitude can be compared
        // for equality later.
        d->cloudAltitude = 1000 + (float)(rng() % 5000);
        d->waterType = rng() % 4;
    };
    for (int layoutIndex = 0; layoutIndex < 4; ++layoutIndex) {
        CLayout layout;
        randomise(&layout.Env()->global.data);
        for (int i = 0; i < 200; ++i) {
            const float x = 12288 * unit(rng), y = 12288 * unit(rng);
            const uint32_t mask = rng() & 0x1EF;
            EnvRecord * e;
            if (rng() % 4 == 0) {
                std::vector<MathVec2> points;
                const unsigned n = 3 + rng() % 5;
                // Three to seven corners at evenly rising angles, each 200 to 800 from the middle.
                // Going round in order keeps the edges from crossing, though the outline may well
                // be concave.
                for (unsigned k = 0; k < n; ++k) {
                    const float a = 6.2831855f * k / n, r = 200 + 600 * unit(rng);
                    points.push_back({ x + r * cosf(a), y + r * sinf(a) });
                }
                e = layout.AddPolygon(points, 300 * unit(rng), mask);
            }
            else {
                // The inner radius is a fraction of the outer one, so it never exceeds it.
                const float outer = 100 + 1500 * unit(rng);
                e = layout.AddCircle(x, y, outer * unit(rng), outer, mask);
            }
            randomise(&e->data);
            e->data.mask = mask;
        }
        // Initialised only now, with all 200 areas and their final values in place.
        CEnvironment * env = layout.Init();
        for (int step = 0; step < 300; ++step) {
            const float fx = 12288 * unit(rng), fy = 12288 * unit(rng);
            const EnvRecordData & b = layout.Update(fx, fy);
            const EnvRecordData & g = env->global.data;
            double W = 0, fogStart = 0, fogEnd = 0, red = 0, ambient = 0, wind = 0, water = 0, dome = 0, bloom = 0;
            double fogBlue = 0;
            // Below any real weight, so that even an area covering the point at weight 0 beats the
            // global environment.
            float bestCloud = -1, bestWater = -1;
            // The global record stands as the pick until some covering area with the right mask
            // bit replaces it.
            const EnvRecordData * cloudPick = &g, * waterPick = &g;
            bool tie = false;
            for (unsigned i = 0; i < env->envArray.Count(); ++i) {
                const EnvRecordData & d = env->envArray[i]->data;
                float w;
                if (!EnvRecordWeight(*env->envArray[i], { fx, fy }, &w))
                    continue;
                // An area without the bit for a group still counts with its full weight, but
                // contributes the global values for that group.
                const EnvRecordData & fog = d.mask & ENV_MASK_FOG ? d : g;
                const EnvRecordData & light = d.mask & ENV_MASK_LIGHT ? d : g;
                W += w;
                fogStart += w * fog.fogStart;
                fogEnd += w * fog.fogEnd;
                fogBlue += w * (fog.fogColor & 0xFF);
                red += w * (light.diffuseColor >> 16 & 0xFF);
                ambient += w * light.ambientIntensity;
                wind += w * (d.mask & ENV_MASK_WIND ? d : g).windSpeed;
                water += w * (d.mask & ENV_MASK_WATER ? d : g).waterParam[3];
                dome += w * (d.mask & ENV_MASK_SKY ? d : g).domeScale;
                bloom += w * (d.mask & ENV_MASK_POSTPROC ? d : g).bloom;
                // Looks at the best weight before the block below raises it; the other way round,
                // every new best would tie with itself.
                if ((d.mask & ENV_MASK_CLOUDS) && w == bestCloud)
                    tie = true;
                // Strictly greater, so among equal weights the first one met stays.
                if ((d.mask & ENV_MASK_CLOUDS) && w > bestCloud) {
                    bestCloud = w;
                    cloudPick = &d;
                }
                if ((d.mask & ENV_MASK_WATER) && w > bestWater) {
                    bestWater = w;
                    waterPick = &d;
                }
            }
            // Weights that add up to less than 1 leave the remainder to the global environment:
            // 0.3 and 0.4 give it 0.3. Above 1 it gets nothing and the sum is scaled back: 1 and
            // 0.5 become 2/3 and 1/3.
            const double rest = W < 1 ? 1 - W : 0, total = W < 1 ? 1 : W;
            const std::string at = "layout " + std::to_string(layoutIndex) + " step " + std::to_string(step);
            EXPECT_NEAR((fogStart + rest * g.fogStart) / total, b.fogStart, 0.05) << at;
            EXPECT_NEAR((fogEnd + rest * g.fogEnd) / total, b.fogEnd, 1) << at;
            // The blended colour has whole 8-bit channels, so rounding alone can put it 0.5 away
            // from the reference; the rest of the tolerance covers float error. The same holds for
            // the red channel below.
            EXPECT_NEAR((fogBlue + rest * (g.fogColor & 0xFF)) / total, b.fogColor & 0xFF, 0.51) << at;
            EXPECT_NEAR((red + rest * (g.diffuseColor >> 16 & 0xFF)) / total, b.diffuseColor >> 16 & 0xFF, 0.51) << at;
            EXPECT_NEAR((ambient + rest * g.ambientIntensity) / total, b.ambientIntensity, 1e-4) << at;
            EXPECT_NEAR((wind + rest * g.windSpeed) / total, b.windSpeed, 0.05) << at;
            EXPECT_NEAR((water + rest * g.waterParam[3]) / total, b.waterParam[3], 1e-4) << at;
            EXPECT_NEAR((dome + rest * g.domeScale) / total, b.domeScale, 1e-4) << at;
            EXPECT_NEAR((bloom + rest * g.bloom) / total, b.bloom, 1e-4) << at;
            // With equal cloud weights the choice depends on the order in which areas are visited,
            // which the partition need not share with this loop.
            if (!tie) {
                EXPECT_EQ(cloudPick->cloudAltitude, b.cloudAltitude) << at;
                EXPECT_EQ(waterPick->waterType, b.waterType) << at;
            }
            // The selections' weights add up to 1.
            float sum = 0;
            for (unsigned i = 0; i < env->clouds.select.Count(); ++i)
                sum += env->clouds.select[i].weight;
            EXPECT_NEAR(1, sum, 1e-4) << at;
        }
    }
}

TEST(EnvBlend, CoverageMasksAndTags) {
    CLayout layout;
    // The first two areas are the same circle, so their weights are equal everywhere and only
    // their order can decide between them.
    EnvRecord * a = layout.AddCircle(2000, 2000, 500, 600, ENV_MASK_ALL);
    EnvRecord * b = layout.AddCircle(2000, 2000, 500, 600, ENV_MASK_ALL);
    EnvRecord * blank = layout.AddCircle(8000, 8000, 500, 600, 0);
    EnvRecord * tagged = layout.AddCircle(5000, 5000, 500, 600, ENV_MASK_ALL);
    a->data.fogEnd = 1000;
    a->data.cloudAltitude = 111;
    b->data.fogEnd = 3000;
    b->data.cloudAltitude = 222;
    blank->data.fogEnd = 99;
    tagged->data.fogEnd = 77;
    // Index 3 is the fourth area added above; the number must follow if areas are inserted before
    // it.
    layout.Tag(5, 3, ENV_TAG_NO_BLEND);
    CEnvironment * env = layout.Init();
    const float globalEnd = env->global.data.fogEnd;

    // Nothing covers the point: the global environment alone, weight 1.
    EXPECT_EQ(globalEnd, layout.Update(100, 100).fogEnd);
    ASSERT_EQ(1u, env->clouds.select.Count());
    // An index of -1 stands for the global environment in a selection, as it does in a tag.
    EXPECT_EQ(-1, env->clouds.select[0].index);
    EXPECT_EQ(1.0f, env->clouds.select[0].weight);

    // Two at full weight: their mean, no global share, the first met is picked.
    const EnvRecordData & both = layout.Update(2000, 2000);
    // The weights 1 and 1 are scaled to 0.5 each, so the fog end is (1000 + 3000) / 2 = 2000. The
    // cloud altitude is picked from one area, not averaged, and so stays 111.
    EXPECT_FLOAT_EQ(2000, both.fogEnd);
    EXPECT_EQ(111, both.cloudAltitude);
    ASSERT_EQ(2u, env->clouds.select.Count());
    EXPECT_FLOAT_EQ(0.5f, env->clouds.select[0].weight);

    // A mask of 0 changes nothing; its weight goes to the global entry.
    EXPECT_EQ(globalEnd, layout.Update(8000, 8000).fogEnd);
    ASSERT_EQ(1u, env->clouds.select.Count());
    EXPECT_FLOAT_EQ(1, env->clouds.select[0].weight);

    // A tagged environment that takes no part in the position blend.
    EXPECT_EQ(globalEnd, layout.Update(5000, 5000).fogEnd);
}

TEST(EnvBlend, FadesCopyComponents) {
    CLayout layout;
    EnvRecord * a = layout.AddCircle(2000, 2000, 500, 600, ENV_MASK_ALL);
    // Masked to fog alone, and tagged below so that it does not blend by position: it serves only
    // as a source.
    EnvRecord * b = layout.AddCircle(9000, 9000, 500, 600, ENV_MASK_FOG);
    b->data.fogEnd = 4321;
    b->data.cloudTexture = EnvNameIntern(L"clouds.dds");
    layout.Tag(1, 0, 0);
    layout.Tag(2, 1, ENV_TAG_NO_BLEND);
    layout.Tag(3, -1, 0);
    CEnvironment * env = layout.Init();
    const float globalEnd = env->global.data.fogEnd;

    CLogLines log;
    // The second argument names the environment that is written to, the third the one that is
    // read. With 42 unknown there is nothing to read, and the target must keep its default.
    EnvFade(env, 1, 42, 5);
    EXPECT_TRUE(log.Saw(L"2:EnvFade() could not find tagged environment 42"));
    EXPECT_EQ(s_envDefault.fogEnd, a->data.fogEnd);

    // Into tag 1's environment: components only, its place stays.
    EnvFade(env, 1, 2, 5);
    // The whole value is there at once, although the last argument is 5 and no update has run
    // since the call.
    EXPECT_EQ(4321, a->data.fogEnd);
    EXPECT_EQ(2000, a->data.centreX);
    EXPECT_EQ(ENV_MASK_ALL, a->data.mask);
    // The mask of b covers only fog, yet its cloud texture arrives as well: the copy does not go
    // by the mask of the source.
    EXPECT_EQ(b->data.cloudTexture, a->data.cloudTexture);
    EXPECT_EQ(4321, layout.Update(2000, 2000).fogEnd) << "the next blend carries it";

    // A tagged environment that never blends by position can still be a source; an
    // unknown from-tag copies into the global environment.
    EnvFade(env, 77, 2, 0);
    EXPECT_EQ(4321, env->global.data.fogEnd);
    // The mask stays with the target, as the centre did above; b would have brought ENV_MASK_FOG.
    EXPECT_EQ(ENV_MASK_ALL, env->global.data.mask);

    // The global environment's tag as the source.
    env->global.data.fogEnd = globalEnd;
    // After the previous fade the global fog end was 4321, the same as in a. Setting it back first
    // makes the two differ, so that this copy can be seen.
    EnvFade(env, 1, 3, 0);
    EXPECT_EQ(globalEnd, a->data.fogEnd);
    EXPECT_EQ(env->global.data.cloudTexture, a->data.cloudTexture);
    // The count takes no environment, so a name still held by an earlier test would show up here
    // too.
    EXPECT_EQ(1u, EnvNameGetCount()) << "one name, held by b, a and the global environment";
}

TEST(EnvBlend, FogScaleAndDrawDistance) {
    CLayout layout;
    CEnvironment * env = layout.Init();
    const float end = env->global.data.fogEnd;
    // The distance is the fog end times a factor that is not simply the scale: 1 and 0.5 are taken
    // as they are, 1.55 gives 2.05, and 0.01 gives 0.1.
    const struct { float scale, distance; } cases[] = {
        { 1.55f, end * 2.05f }, { 1.0f, end }, { 0.5f, end * 0.5f }, { 0.01f, end * 0.1f },
    };
    for (const auto & c : cases) {
        // Set before the update, because the distance is read after a blend made under this scale.
        EnvSetFogScale(c.scale);
        layout.Update(10, 10);
        EXPECT_FLOAT_EQ(c.distance, EnvGetDrawDistance(env)) << "scale " << c.scale;
    }
    // The scale is not tied to one environment, so without this the last case would carry over
    // into later tests. The checks above are EXPECT, not ASSERT, so a failure still gets here.
    EnvSetFogScale(1);
}

// The model wind changes only with the blended wind, or every frame while it gusts.
TEST(EnvBlend, WindOnChangeOrGust) {
    CLayout layout;
    EnvRecord * area = layout.AddCircle(6000, 6000, 500, 600, ENV_MASK_WIND);
    area->data.windSpeed = 800;
    area->data.windHeading = 1.5707964f;
    area->data.windGust = 0.5f;
    layout.Init();
    // A marker that no blend here would produce, set after Init so that only the updates can
    // replace it.
    ModelSetWind({ 7, 7, 7 });
    layout.Update(100, 100);
    layout.Update(100, 100);
    EXPECT_EQ(7, ModelGetWind().x) << "no wind and no change: untouched";
    // The centre of the area has weight 1, so the blended speed is the full 800.
    layout.Update(6000, 6000);
    // A copy, since the next update is expected to change the wind it is compared with.
    const MathVec3 first = ModelGetWind();
    EXPECT_NEAR(800, sqrtf(first.x * first.x + first.y * first.y + first.z * first.z), 0.5f);
    EXPECT_EQ(1, EnvGetWindFactor(layout.Env()));
    layout.Update(6000, 6000);
    const MathVec3 second = ModelGetWind();
    EXPECT_NE(first.x, second.x) << "a gusting wind moves every frame";
    // The model wind is shared as well and is put back to none for the tests that follow.
    ModelSetWind({ 0, 0, 0 });
}
