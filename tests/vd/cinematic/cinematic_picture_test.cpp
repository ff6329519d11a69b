// A scene's post-processing on Wine's Direct3D 9 device (an entry of its own, holding the
// desktop): the scene's level statement brings the bloom's halo round a bright square,
// and its "saturation" pair the motion blur that leaves half of the last frame where the
// square was. The scene runs through the client's handlers of the server's messages; the
// frames go through post-processing as the game view's do, and are read back.
#include <gtest/gtest.h>
#include <vector>
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/services/postproc/postproclocal.h"
#include "support/testclock.h"
#include "vd/agentview/agentview.h"
#include "vd/cinematic/cinematictest.h"

using namespace cinetest;

namespace cinematic_picture_test {

const uint32_t PIC_WIDTH = 128, PIC_HEIGHT = 64;
const uint32_t PIC_GROUND = 0xFF203040, PIC_SQUARE = 0xFFF0C080;
// The square's columns, as fractions of the width, where it stands and where it moves.
const float    PIC_LEFT = 0.3f, PIC_MOVED = 0.65f, PIC_SIDE = 0.15f;
const float    PIC_STEP = 0.1f;

uint32_t PicChannel (uint32_t argb, unsigned shift) { return (argb >> shift) & 0xFF; }

class CinematicPicture : public testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(PIC_WIDTH, PIC_HEIGHT);
        ASSERT_TRUE(m_device);
        PostProcReset();
        PostProcInit();
        PostProcEffective effective;
        IPostProcGetEffective(&effective);
        ASSERT_TRUE(effective.supported) << "Wine's device fails the capability test";
        AvCreate();
        OpenFrame();
        m_square[0] = Square(PIC_LEFT);
        m_square[1] = Square(PIC_MOVED);
        ASSERT_TRUE(m_square[0] && m_square[1]);
    }
    void TearDown () override {
        CinematicReset();
        CloseFrame();
        AvDestroy();
        for (HGrModel square : m_square) {
            if (square)
                HandleClose((HHandle)square);
        }
        PostProcShutdown();
        if (m_device)
            GrDeviceDestroy(m_device);
        DxTestPump();
    }
    // The square over the middle half of the height, on the ground's clear colour.
    static HGrModel Square (float left) {
        HGrMaterial material = GrBuildSolidMaterialEx(PIC_SQUARE, 0x3E0, 0);
        HGrModel model = GrBuildRectModel(left, 0.25f, left + PIC_SIDE, 0.75f, 0, 1, material);
        GrMaterialDestroy(material);
        if (model)
            IPostProcPlaceModel(model, false);
        return model;
    }
    std::vector<uint32_t> Capture () {
        std::vector<uint32_t> pixels(PIC_WIDTH * PIC_HEIGHT, 0x12345678);
        GrDeviceFlush(m_device);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { PIC_WIDTH, PIC_HEIGHT }, pixels.data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
        return pixels;
    }
    std::vector<uint32_t> PlainFrame (unsigned square) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, PIC_GROUND);
        GrDeviceDrawModels(m_device, 1, &m_square[square], 0);
        return Capture();
    }
    // A frame of the scene: its clock runs the statements due, then post-processing.
    std::vector<uint32_t> SceneFrame (unsigned square) {
        Update(PIC_STEP);
        return PostFrame(square);
    }
    std::vector<uint32_t> PostFrame (unsigned square) {
        PostProcUpdate(PIC_STEP);
        TArray<HGrModel> scene;
        scene.Add(m_square[square]);
        PostProcRender(&scene, nullptr, true, &PIC_GROUND);
        return Capture();
    }
    void BeginScene (const char stream[]) {
        RecvScript(Stream(stream));
        Recv(261);
        RecvWords(258, { 1 });
        ASSERT_TRUE(CinematicIsRunning());
    }
    static uint32_t At (const std::vector<uint32_t> & p, float x, float y) {
        return p[(uint32_t)(y * PIC_HEIGHT) * PIC_WIDTH + (uint32_t)(x * PIC_WIDTH)];
    }

    CTestClock m_clock{ 1000 };
    HGrDevice  m_device = nullptr;
    HGrModel   m_square[2] = {};
};

TEST_F(CinematicPicture, TheScenesLevelAndMotionBlurShowInTheFrame) {
    std::vector<uint32_t> plain;
    for (int frame = 0; frame < 2; ++frame)         // materials are checked on first use
        plain = PlainFrame(0);
    const float edgeX = PIC_LEFT - 3.0f / PIC_WIDTH, farX = 2.0f / PIC_WIDTH, midY = 0.5f;
    // The square as the device draws its colour (within a step of rounding).
    const uint32_t square = At(plain, PIC_LEFT + 0.05f, midY), ground = At(plain, edgeX, midY);
    for (unsigned shift : { 16u, 8u, 0u })
        ASSERT_NEAR((int)PicChannel(PIC_SQUARE, shift), (int)PicChannel(square, shift), 2) << std::hex << square;
    ASSERT_EQ(PIC_GROUND & 0xFFFFFF, ground & 0xFFFFFF);

    // The level: a halo past the square's edge once the bloom has followed it up; the
    // far ground keeps its colour.
    BeginScene("postlevel");
    std::vector<uint32_t> frame;
    for (int i = 0; i < 20; ++i)
        frame = SceneFrame(0);
    const uint32_t halo = At(frame, edgeX, midY);
    EXPECT_GE(PicChannel(halo, 16), PicChannel(PIC_GROUND, 16) + 10) << std::hex << halo;
    EXPECT_LE(PicChannel(At(frame, farX, midY), 16), PicChannel(PIC_GROUND, 16) + 3);
    // The scene's end puts post-processing off at once.
    CinematicReset();
    EXPECT_EQ(plain, PostFrame(0));

    // The pair: where the square stood, half of the last frame shows over the ground.
    BeginScene("postblur");
    for (int i = 0; i < 4; ++i)
        frame = SceneFrame(0);
    frame = SceneFrame(1);
    const uint32_t trail = At(frame, PIC_LEFT + 0.05f, midY);
    for (unsigned shift : { 16u, 8u, 0u }) {
        const int mixed = ((int)PicChannel(square, shift) + (int)PicChannel(ground, shift)) / 2;
        EXPECT_NEAR(mixed, (int)PicChannel(trail, shift), 8) << std::hex << trail;
    }
}

} // namespace cinematic_picture_test
