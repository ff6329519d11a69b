// Model instances on Wine's Direct3D 9 device under Xvfb: the writer's box, lit, and
// the placeholder of a file that cannot be read, each looked at straight down its z
// axis through an orthographic camera, read back and compared with the outline and
// colour computed here. The two captures are written side by side beside the test
// program as "model-device.bmp" for a person to look at. Then the writer's three-bone
// arm, posed, against the outlines of its boxes under the reference's bone matrices
// ("model-arm.bmp"). Then an impostor of the box: its quad drawn clear and under a
// haze that takes half of it, against the haze model of the built-in impostor material
// ("model-impostor.bmp").
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "modeltest.h"
#include "engine/model/mdlimpostor.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtrans.h"
#include "support/screenshot.h"

using namespace modeltest;

namespace {

const uint32_t WIDTH = 160, HEIGHT = 120;
const uint32_t BOX_TEXEL = 0xFFD0A040;            // the writer's box texture
const unsigned FRAMES_FOR_TEXTURES = 60;          // background loads finish within these

struct View {
    GrRect   rect;            // what the camera sees across the capture
    float    eyeZ, depth;
};

uint32_t Channel (uint32_t argb, unsigned shift) { return (argb >> shift) & 0xFF; }

// A convex outline, counter-clockwise or clockwise, and which side of it a point is.
struct Outline {
    std::vector<MathVec2> corners;

    // Signed distance (in units) to the nearest edge: positive inside.
    float Inside (float x, float y) const {
        float nearest = HUGE_VALF, sign = 0;
        for (size_t i = 0; i < corners.size(); ++i) {
            const MathVec2 a = corners[i], b = corners[(i + 1) % corners.size()];
            const float ex = b.x - a.x, ey = b.y - a.y, length = std::sqrt(ex * ex + ey * ey);
            const float side = (ex * (y - a.y) - ey * (x - a.x)) / length;
            if (!sign)
                sign = side >= 0 ? 1.0f : -1.0f;
            nearest = std::min(nearest, side * sign);
        }
        return nearest;
    }
};

class ModelDeviceTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        m_light = GrLightCreate(GR_LIGHT_DIRECTIONAL, 0xFFFFFF, 1);
        GrLightSetDirection(m_light, { 0, 0, 1 }, false);
    }
    void TearDown () override {
        HandleCloseSafe((HHandle)m_light);
        ModelShutdown();
        if (m_device)
            GrDeviceDestroy(m_device);
        DxTestPump();
    }

    // Frames of the model until its texture shows (or the frames run out).
    std::vector<uint32_t> Draw (HModel model, const View & view) {
        std::vector<uint32_t> pixels(WIDTH * HEIGHT);
        for (unsigned frame = 0; frame < FRAMES_FOR_TEXTURES; ++frame) {
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, view.rect, view.depth);
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, 0, view.eyeZ }, { 0, 0, 0 }, { 0, 1, 0 });
            TArray<HGrModel> drawn;
            ModelAnimate(model, 1.0f / 60, &drawn, 0);
            GrModelSetFrustumArray(drawn.Count(), drawn.Ptr());
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, BACKGROUND);
            GrDeviceDrawModels(m_device, drawn.Count(), drawn.Ptr(), 0);
            GrDeviceFlush(m_device);
            GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
            GrDeviceEndFrame(m_device);
            DxTestPump();
            if ((pixels[(HEIGHT / 2) * WIDTH + WIDTH / 2] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF))
                break;
        }
        return pixels;
    }

    // Pixels well inside the outline have the colour, pixels well outside the
    // background; a pixel and a half along the edges may be either.
    static void Compare (const std::vector<uint32_t> & pixels, const View & view, const Outline & outline,
        uint32_t color, const char * what) {
        const float unitsPerPixel = (view.rect.x1 - view.rect.x0) / WIDTH;
        unsigned inside = 0, wrong = 0;
        for (uint32_t py = 0; py < HEIGHT; ++py) {
            for (uint32_t px = 0; px < WIDTH; ++px) {
                const float x = view.rect.x0 + (px + 0.5f) * unitsPerPixel;
                const float y = view.rect.y0 + (py + 0.5f) * unitsPerPixel;
                const float at = outline.Inside(x, y) / unitsPerPixel;
                if (std::fabs(at) < 1.5f)
                    continue;
                const uint32_t got = pixels[py * WIDTH + px];
                const uint32_t want = at > 0 ? color : BACKGROUND;
                inside += at > 0;
                bool same = true;
                for (unsigned shift : { 0u, 8u, 16u })
                    same &= std::abs((int)Channel(got, shift) - (int)Channel(want, shift)) <= 12;
                if (!same && wrong++ < 5)
                    ADD_FAILURE() << what << " pixel " << px << ", " << py << ": got " << std::hex << got
                                  << " expected " << want;
            }
        }
        EXPECT_EQ(0u, wrong) << what;
        EXPECT_GT(inside, 200u) << what;
    }

    HGrDevice m_device = nullptr;
    HGrLight  m_light = nullptr;
};

TEST_F(ModelDeviceTest, WriterBoxAndPlaceholderAsComputed) {
    // The box, 2 wide, seen from above: its top face square, the texel times the full
    // light falling straight onto it.
    const View boxView = { { -2, -1.5f, 2, 1.5f }, -10, 20 };
    HModel box = ModelCreate(modelfiles::Path(L"Cube.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ASSERT_TRUE(ModelIsLoaded(box));
    const std::vector<uint32_t> boxPixels = Draw(box, boxView);
    Compare(boxPixels, boxView, { { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } } }, BOX_TEXEL, "box");

    // The placeholder: a white prism of four sides around the z axis, radius 36.
    const View placeholderView = { { -60, -45, 60, 45 }, -100, 200 };
    HModel placeholder = ModelCreate(modelfiles::Path(L"Missing.mdl").c_str(), { 0, 0, 0 }, 0, nullptr);
    ASSERT_FALSE(ModelIsLoaded(placeholder));
    const std::vector<uint32_t> placeholderPixels = Draw(placeholder, placeholderView);
    Outline ring;
    for (unsigned k = 0; k < 4; ++k) {
        const float angle = 2 * 3.14159265f * k / 4;
        ring.corners.push_back({ 36 * std::cos(angle), 36 * std::sin(angle) });
    }
    Compare(placeholderPixels, placeholderView, ring, 0xFFFFFFFF, "placeholder");

    std::vector<uint32_t> both(2 * WIDTH * HEIGHT);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        memcpy(&both[y * 2 * WIDTH], &boxPixels[y * WIDTH], WIDTH * 4);
        memcpy(&both[y * 2 * WIDTH + WIDTH], &placeholderPixels[y * WIDTH], WIDTH * 4);
    }
    screenshot::WriteBesideProgram(L"model-device.bmp", both.data(), 2 * WIDTH, HEIGHT);
    HandleClose((HHandle)box);
    HandleClose((HHandle)placeholder);
}

// The convex hull of points (monotone chain), counter-clockwise.
Outline Hull (std::vector<MathVec2> points) {
    std::sort(points.begin(), points.end(), [] (const MathVec2 & a, const MathVec2 & b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    auto cross = [] (const MathVec2 & o, const MathVec2 & a, const MathVec2 & b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<MathVec2> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return { hull };
}

TEST_F(ModelDeviceTest, ArmPosedAsTheReference) {
    // Held at 0.5 s of its first sequence: the reference's matrices for that time place
    // each bone's box; seen from above, the pixels covered are those of the boxes'
    // outlines on the ground plane.
    std::vector<std::vector<double>> slots(3);
    for (const std::vector<double> & line : AnimReference("pose")) {
        if (line[0] == 10 && line[1] == 50000)
            slots[(size_t)line[2]] = std::vector<double>(line.begin() + 3, line.end());
    }
    ASSERT_FALSE(slots[2].empty()) << "VD_ANIM_REFERENCE names no reference";
    const float boxes[3][2][3] = { { { -2, -2, -2 }, { 2, 2, 2 } }, { { -1, -1, -14 }, { 1, 1, -6 } },
                                   { { -1, 8, -1 }, { 1, 12, 1 } } };
    std::vector<Outline> outlines;
    for (unsigned b = 0; b < 3; ++b) {
        std::vector<MathVec2> corners;
        for (unsigned c = 0; c < 8; ++c) {
            const float p[3] = { boxes[b][c & 1][0], boxes[b][c >> 1 & 1][1], boxes[b][c >> 2 & 1][2] };
            const std::vector<double> & m = slots[b];
            corners.push_back({ (float)(m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3]),
                                (float)(m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]) });
        }
        outlines.push_back(Hull(corners));
    }
    const View view = { { -12, -13, 22.6667f, 13 }, -40, 80 };
    HModel arm = ModelCreate(modelfiles::Path(L"Arm.mdl").c_str(), { 0, 0, 0 },
        MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FULL_DETAIL, nullptr);
    ASSERT_TRUE(ModelIsLoaded(arm));
    // Sequence 20 ends at 0.5 s: at its end, held, whatever the frames take.
    ModelPlaySequence(arm, 20, 0x1 | 0x2 | 0x8);
    const std::vector<uint32_t> pixels = Draw(arm, view);
    screenshot::WriteBesideProgram(L"model-arm.bmp", pixels.data(), WIDTH, HEIGHT);

    // Rows as the capture stores them, either way up: one must match.
    const float unitsPerPixel = (view.rect.x1 - view.rect.x0) / WIDTH;
    unsigned wrong[2] = {}, covered = 0;
    for (unsigned flip = 0; flip < 2; ++flip) {
        for (uint32_t py = 0; py < HEIGHT; ++py) {
            for (uint32_t px = 0; px < WIDTH; ++px) {
                const float x = view.rect.x0 + (px + 0.5f) * unitsPerPixel;
                const float y = view.rect.y0 + (py + 0.5f) * unitsPerPixel;
                float at = -HUGE_VALF;
                for (const Outline & outline : outlines)
                    at = std::max(at, outline.Inside(x, y) / unitsPerPixel);
                if (std::fabs(at) < 1.5f)
                    continue;
                const uint32_t row = flip ? HEIGHT - 1 - py : py;
                const bool drawn = (pixels[row * WIDTH + px] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF);
                covered += !flip && at > 0;
                wrong[flip] += drawn != (at > 0);
            }
        }
    }
    EXPECT_GT(covered, 300u);
    EXPECT_EQ(0u, std::min(wrong[0], wrong[1])) << "pixels off the reference's outlines: " << wrong[0] << " and "
                                                << wrong[1] << " (flipped)";
    HandleClose((HHandle)arm);
}

TEST_F(ModelDeviceTest, CompositeDrawsAsItsPartsApart) {
    // The two seam boxes combined, seen from above, against the same two boxes drawn
    // as two composites of one part each: the same pixels within the channel
    // tolerance, the seam closed. The captures are written as "model-composite.bmp".
    const View view = { { -2, -1.5f, 2, 1.5f }, -10, 20 };
    const auto composite = [] (std::vector<std::wstring> parts) {
        HModel model = ModelCreateComposite(modelfiles::Path(L"Rig.mdl").c_str(), { 0, 0, 0 }, 0, nullptr);
        std::vector<const wchar_t *> names;
        for (const std::wstring & part : parts)
            names.push_back(part.c_str());
        ModelSetGeometries(model, (unsigned)names.size(), names.data(), nullptr);
        return model;
    };
    const std::wstring top = modelfiles::Path(L"SeamTop.mdl"), bottom = modelfiles::Path(L"SeamBottom.mdl");
    HModel both = composite({ top, bottom });
    ASSERT_TRUE(ModelIsLoaded(both));
    const std::vector<uint32_t> joined = Draw(both, view);
    HModel topOnly = composite({ top });
    const std::vector<uint32_t> apart = Draw(topOnly, view);
    Compare(joined, view, { { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } } }, BOX_TEXEL, "composite");
    unsigned differ = 0;
    for (size_t i = 0; i < joined.size(); ++i) {
        for (unsigned shift : { 0u, 8u, 16u })
            differ += std::abs((int)Channel(joined[i], shift) - (int)Channel(apart[i], shift)) > 12;
    }
    EXPECT_LT(differ, WIDTH * 4) << "seen from above, the top part covers the bottom one";
    std::vector<uint32_t> pair(2 * WIDTH * HEIGHT);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        memcpy(&pair[y * 2 * WIDTH], &joined[y * WIDTH], WIDTH * 4);
        memcpy(&pair[y * 2 * WIDTH + WIDTH], &apart[y * WIDTH], WIDTH * 4);
    }
    screenshot::WriteBesideProgram(L"model-composite.bmp", pair.data(), 2 * WIDTH, HEIGHT);
    HandleClose((HHandle)both);
    HandleClose((HHandle)topOnly);
}

TEST_F(ModelDeviceTest, ImpostorPictureIsHazedUnderItsAlpha) {
    // The box's impostor, looked at along +y from 100 units through an orthographic
    // camera, so that the view depth of the whole quad is 100. Its picture comes from the
    // camera of sector 2 (22.5 degrees off -y), which the light shines from; the box
    // turned to face that camera shows one face, narrower than its bounding cylinder, so
    // that the picture is clear on either side of it.
    const uint32_t CLEAR_BACKGROUND = 0xFF305070, HAZE = 0xFF80C0E0;
    const float EYE_DISTANCE = 100;
    GrLightSetDirection(m_light, { 0.369644f, 0.892399f, 0 }, false);
    HModel box = ModelCreate(modelfiles::Path(L"Cube.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ASSERT_TRUE(ModelIsLoaded(box));
    // Drawn first, so that its texture is loaded when the picture is taken.
    Draw(box, { { -2, -1.5f, 2, 1.5f }, -10, 20 });
    ImpostorStart();
    ASSERT_TRUE(ImpostorsEnabled()) << "the device renders into sheets";
    CModel * model = ModelFromHandle(box);
    const uint32_t id = ImpostorCreate(model->m_geom, model->m_skel, { 0, 0, 0 }, { 0.382683f, 0.923880f, 0 },
        { 0, 0, -1 }, 0);
    // The quad, as the impostor builds it: centred across, standing over the cylinder.
    const Cylinder & cylinder = model->m_skel->d.cylinders[0];
    const float distance = model->m_skel->d.impostorDistance;
    const ImpostorFrame frame = ImpostorComputeFrame(cylinder, distance);
    const float f = 0.9659258f * distance / frame.depth;
    const float halfWidth = frame.rect.x1 * f, halfHeight = (frame.rect.y1 - frame.rect.y0) * f / 2;
    const float middle = -(cylinder.top + cylinder.bottom) / 2;
    const float side = 1.25f * std::max(halfHeight, halfWidth * HEIGHT / WIDTH);
    const View view = { { -side * WIDTH / HEIGHT, -side, side * WIDTH / HEIGHT, side }, -EYE_DISTANCE,
                        2 * EYE_DISTANCE };
    const MathVec3 eye = { 0, -EYE_DISTANCE, middle };
    bool reported = false;
    ASSERT_TRUE(ImpostorQuery(id, eye, 1, 1000, 0, &reported));
    HGrModel quad = ImpostorGetModel(id);

    // Clear, then with the distance fog ended before the quad and a height haze as deep
    // as the eye stands off: the clear part is max(min(distance, height), 1 - 100 /
    // (2 x 100)) = 0.5.
    std::vector<uint32_t> frames[2];
    for (unsigned hazed = 0; hazed < 2; ++hazed) {
        if (hazed) {
            GrDeviceSetFog(m_device, HAZE, 0, 1);
            GrDeviceSetHaze(m_device, -EYE_DISTANCE / 2, EYE_DISTANCE / 2);
        }
        frames[hazed].resize(WIDTH * HEIGHT);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, view.rect, view.depth);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, { 0, 0, middle }, { 0, 0, -1 });
        static const float s_rows[3][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } };
        ImpostorDraw(id, s_rows, { 0, 1 }, 1);
        GrModelSetFrustum(quad);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, CLEAR_BACKGROUND);
        GrDeviceDrawModels(m_device, 1, &quad, 0);
        GrDeviceFlush(m_device);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, frames[hazed].data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
    }
    GrDeviceSetFog(m_device, 0, 0, 0);
    GrDeviceSetHaze(m_device, 0, 0);
    std::vector<uint32_t> pair(2 * WIDTH * HEIGHT);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        memcpy(&pair[y * 2 * WIDTH], &frames[0][y * WIDTH], WIDTH * 4);
        memcpy(&pair[y * 2 * WIDTH + WIDTH], &frames[1][y * WIDTH], WIDTH * 4);
    }
    screenshot::WriteBesideProgram(L"model-impostor.bmp", pair.data(), 2 * WIDTH, HEIGHT);

    // Inside the quad: where the picture is clear (the clear frame shows the background
    // around the pixel), the background again, not the haze: the picture is drawn under
    // its own alpha. Where it is opaque (no background within the few pixels a texel of
    // the picture spreads over), half its colour and half the haze's.
    const auto alike = [] (uint32_t a, uint32_t b, int tolerance) {
        for (unsigned shift : { 0u, 8u, 16u }) {
            if (std::abs((int)Channel(a, shift) - (int)Channel(b, shift)) > tolerance)
                return false;
        }
        return true;
    };
    // Whether every pixel, or any pixel, within reach shows the background in the clear
    // frame.
    const auto background = [&] (int px, int py, int reach, bool every) {
        for (int y = std::max(0, py - reach); y <= std::min((int)HEIGHT - 1, py + reach); ++y) {
            for (int x = std::max(0, px - reach); x <= std::min((int)WIDTH - 1, px + reach); ++x) {
                if (alike(frames[0][y * WIDTH + x], CLEAR_BACKGROUND, 2) != every)
                    return !every;
            }
        }
        return every;
    };
    const float pixels = WIDTH / (view.rect.x1 - view.rect.x0);
    const int x0 = (int)(WIDTH / 2 - halfWidth * pixels) + 2, x1 = (int)(WIDTH / 2 + halfWidth * pixels) - 2;
    const int y0 = (int)(HEIGHT / 2 - halfHeight * pixels) + 2, y1 = (int)(HEIGHT / 2 + halfHeight * pixels) - 2;
    const int TEXEL_REACH = 6;
    unsigned seenThrough = 0, opaque = 0, wrong = 0;
    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            const uint32_t was = frames[0][py * WIDTH + px], got = frames[1][py * WIDTH + px];
            uint32_t want;
            if (background(px, py, 1, true)) {
                want = CLEAR_BACKGROUND;
                ++seenThrough;
            }
            else if (!background(px, py, TEXEL_REACH, false)) {
                want = 0;
                for (unsigned shift : { 0u, 8u, 16u })
                    want |= ((Channel(was, shift) + Channel(HAZE, shift) + 1) / 2) << shift;
                ++opaque;
            }
            else
                continue;
            if (!alike(got, want, 12) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << ", " << py << ": got " << std::hex << got << " expected " << want
                              << " (clear " << was << ")";
        }
    }
    EXPECT_EQ(0u, wrong);
    EXPECT_GT(seenThrough, 200u) << "the background shows through the clear part of the picture";
    EXPECT_GT(opaque, 200u) << "the picture shows the box";
    ImpostorDestroy(id);
    ImpostorStop();
    HandleClose((HHandle)box);
}

} // namespace
