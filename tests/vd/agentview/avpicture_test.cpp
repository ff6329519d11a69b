// What lies around an agent on Wine's Direct3D 9 device (this test holds the desktop and
// runs as a CTest entry of its own): the realm's flat client map and the agent views'
// art downloaded from the realm's file servers, a test view with its target ring, a blob
// shadow under it and a row of footprints beside it, and apart from them the projected
// shadow of a box, drawn as the game view draws them and read back. The picture is left
// beside the program as "av_picture.bmp" with its arguments in "av_picture.args";
// avshot.py checks it against its own model of where the ring, the blob, the prints and
// the box's shadow must lie. The shadow's colour follows the light of the map's
// environment chunk (the Rec. 709 luma of its diffuse colour). The art is read whole
// before the frames, so that every frame draws it.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "avtest.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grtexlocal.h"
#include "engine/map/maptest.h"
#include "engine/map/terrain/terrain.h"
#include "support/realm.h"
#include "support/realmfiles.h"
#include "support/screenshot.h"

namespace {

const uint32_t PICTURE_WIDTH  = 320, PICTURE_HEIGHT = 240;
const float    PICTURE_FOV    = 1.2f;
// The realm's map and the agent views' art and cursor, as the file servers serve them.
const uint32_t PICTURE_FILES[] = { 0x3042, 9089, 9091, 9087, 87548, 191423, 9097 };
const AgentId  PICTURE_AGENT  = 77;
const float    VIEW_X = 300, VIEW_Y = 300;
const float    RING_RADIUS    = 80;
const uint32_t RING_COLOUR    = 0xFFFF8000;
const float    BOX_SCALE      = 2;             // the box's body radius 30: a blob of 45
const float    PRINT_SIZE     = 3;
const float    PRINT_ROW_Y    = VIEW_Y + 130;
const float    PRINT_FIRST_X  = VIEW_X - 100, PRINT_STEP = 40;
const unsigned PRINTS         = 6;
const int      PICTURE_FRAMES = 8;
// The caster: the box (60 wide, 120 high) at 1.5 times its size, turned 45 degrees, so
// that its shadow is a hexagon that no rectangle matches.
const float    BOX_HALF_SIDE  = 30, BOX_HEIGHT = 120;
const float    CASTER_X = 520, CASTER_Y = 310;
const float    CASTER_SCALE   = 1.5f;
const uint32_t CASTER_QUALITY = 3;
// The click-to-move cursor: a 40 x 40 marker seen from this height, and the frames its
// files may take to arrive.
const float    MARKER_EYE_HEIGHT = 150;
const float    MARKER_HALF       = 20;
const float    MARKER_MIDDLE     = 12;          // the ring's clear middle, in units
const int      MARKER_FRAMES_MAX = 100;
const uint32_t MARKER_GREY       = 0xFF808080;
const int      MARKER_GREY_MARGIN = 8;
const int      MARKER_BRIGHT     = 0xC0;

// A view whose rings are the plain art in one colour.
class CPictureView : public avtest::CTestView {
public:
    explicit CPictureView (AgentId agent) : CTestView(agent) {}
    void GetRingStyle (uint32_t, AvRingStyle * style) override { *style = { RING_COLOUR, 2 }; }
};

std::wstring PathOf (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return path;
}

// Reads a texture now rather than in the background, so that the first frame draws it:
// whether its file gave it bits.
bool TextureRead (HGrTexture texture) {
    CIGrTexture2dData * data = IGrTexture2dFromHandle(texture);
    data->Prepare();
    const bool read = data->IsReady() && data->m_bits;
    GrTextureDestroy(texture);
    return read;
}

bool OverlayTextureRead (HMapOverlay overlay) {
    return TextureRead(MapOverlayGetLayerTexture(overlay, 0));
}

// The footprints' atlas: textures from one file with the same flags share their data.
bool PrintAtlasRead () {
    return TextureRead(GrTextureCreateFromFile(PathOf(AvFootprintsLit() ? 191423 : 87548).c_str(),
        GR_TEXTURE_DRIVER_SINGLE));
}

// The flat test map of the realm (with the light and ground the expectations are worked
// from) and the agent views' art fetched into the archive, a device on Wine and the map
// loaded: empty when all went well, else what failed.
std::string OpenFlatMap (const maptest::CTestArchive & archive, HGrDevice * device) {
    if (realm::Control("files reset") != "ok" || realm::Control("files map flat") != "ok")
        return "the realm's file servers did not take the flat map";
    std::string said;
    if (!realm::FetchFiles(archive.m_archive, PICTURE_FILES, ARRSIZE(PICTURE_FILES), &said))
        return said;
    const uint32_t mapFile = (uint32_t)strtoul(realm::Control("files fileid 0x3042").c_str() + 3, nullptr, 16);
    *device = DxTestCoreDevice(PICTURE_WIDTH, PICTURE_HEIGHT);
    if (!*device)
        return "no device";
    if (!MapLoad(PathOf(mapFile).c_str(), nullptr, nullptr) || !MapGetCurrent()->terrain)
        return "the map did not load";
    return "";
}

// The pictures' camera: the game view's projection, from eye at target.
void LookAt (const MathVec3 & eye, const MathVec3 & target, const MathVec3 & up) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PICTURE_FOV, 40000, (float)PICTURE_WIDTH / PICTURE_HEIGHT,
        GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    AvSetCamera(eye, target);
}

// A frame's models drawn over a cleared back buffer and read back; the frame ends.
void DrawAndRead (HGrDevice device, TArray<HGrModel> * list, uint32_t clear, std::vector<uint32_t> * pixels) {
    pixels->assign(PICTURE_WIDTH * PICTURE_HEIGHT, 0);
    GrModelSetFrustumArray(list->Count(), list->Ptr());
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clear);
    GrDeviceDrawModels(device, list->Count(), list->Ptr(), 0);
    GrDeviceFlush(device);
    GrDeviceCaptureScreen(device, GR_FORMAT_ARGB8888, { PICTURE_WIDTH, PICTURE_HEIGHT }, pixels->data());
    GrDeviceEndFrame(device);
    DxTestPump();
}

} // namespace

TEST(AgentViewPicture, ARingABlobAndARowOfPrintsLieAroundTheView) {
    DeleteFileW(diskfile::ExeFile(L"av_picture.bmp").c_str());
    // The archive is the default one of the default property context; the views live in
    // the clock's interactive one.
    maptest::CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    CTestClock clock(1000);
    HGrDevice device = nullptr;
    ASSERT_EQ("", OpenFlatMap(archive, &device));
    const float ground = MapGetAltitude({ VIEW_X, VIEW_Y, 0, 0 }, 0);
    const MathVec3 at = { VIEW_X, VIEW_Y, ground };
    AvShadowSetQuality(0);
    AvCreate();

    // The view, its ring and its shadow.
    CPictureView * view = new CPictureView(PICTURE_AGENT);
    view->m_position = at;
    view->m_extents[AV_BODY_LAYER][0] = RING_RADIUS;
    ManagerAddView(view);
    AvSelectSetTargets(PICTURE_AGENT, 0);
    ASSERT_NE(nullptr, view->m_ring);
    EXPECT_TRUE(OverlayTextureRead(view->m_ring));
    HModel box = ModelCreate(modelfiles::Path(L"AgentBox.mdl").c_str(), at, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ModelSetScale(box, BOX_SCALE);
    HShadow shadow = AvShadowCreate(box, at, 0);
    uint32_t visible = 0;
    AvShadowUpdate(shadow, box, at, 0, 0.016f, 1, 500, &visible);
    EXPECT_EQ(1u, visible);
    // The chunk's light: diffuse 0xFFFF80 at 204 / 256. Its luma 0.71516 x 255 + 0.212671
    // x 255 + 0.072169 x 128 = 245.83, times 0.796875 = 195.90; the strength
    // 1 - 195.90 / 255 = 0.2318; each channel of the white tint 255 - 0.2318 x 255 = 195.9.
    AvShadowState state;
    AvShadowGetState(shadow, &state);
    EXPECT_EQ(0xFFC4C4C4u, state.color);
    ASSERT_NE(nullptr, state.overlay);
    EXPECT_TRUE(OverlayTextureRead(state.overlay));

    // The caster's shadow is projected: at quality 3 the pool has textures for it. The
    // blob above keeps its overlay: the focus update may mark it for a pooled texture,
    // but only the agent views' update (never run here) hands one over.
    AvShadowSetQuality(CASTER_QUALITY);
    const MathVec3 casterAt = { CASTER_X, CASTER_Y, MapGetAltitude({ CASTER_X, CASTER_Y, 0, 0 }, 0) };
    // Its silhouette is drawn white whatever its texture: its materials need not wait.
    ModelEnableImmediateMaterials(true);
    HModel caster = ModelCreate(modelfiles::Path(L"AgentBox.mdl").c_str(), casterAt, MODEL_CREATE_NO_IMPOSTOR,
        nullptr);
    ModelEnableImmediateMaterials(false);
    ModelSetScale(caster, CASTER_SCALE);
    ModelSetPositionForward(caster, casterAt, { 0.70710678f, 0.70710678f, 0 });
    // Posed, as a view's model always is, so that it has something to draw.
    ModelPlaySequence(caster, 1, 0);
    HShadow cast = AvShadowCreate(caster, casterAt, 0);
    AvShadowState castState;
    AvShadowGetState(cast, &castState);
    EXPECT_EQ(0, castState.group);
    MapShadowParams sun = MAP_SHADOW_PARAMS_DEFAULT;
    MapGetShadowParams(MAP_SHADOW_PARAMS_BASE, &sun);

    // The row of prints, alternate feet, walking along +x.
    for (unsigned i = 0; i < PRINTS; ++i) {
        const float x = PRINT_FIRST_X + PRINT_STEP * (float)i;
        AvFootprintAdd({ x, PRINT_ROW_Y, 0, 0 }, { x, PRINT_ROW_Y, MapGetAltitude({ x, PRINT_ROW_Y, 0, 0 }, 0) },
            { 1, 0 }, PRINT_SIZE, i % 2);
    }
    EXPECT_TRUE(PrintAtlasRead());
    AvPrintTileState tile;
    ASSERT_TRUE(AvFootprintGetTile(0, 0, &tile));
    EXPECT_EQ(PRINTS, tile.prints);

    // The frames: the map, then the views' drawables, as the game view draws them, seen
    // from above and behind.
    const MathVec3 eye = { VIEW_X - 200, VIEW_Y - 90, ground - 330 };
    const MathVec3 target = { VIEW_X + 10, VIEW_Y + 50, ground };
    const MathVec3 up = { 0, 0, -1 };
    LookAt(eye, target, up);
    // The frames as the game view draws them; the caster's shadow (when it has one) is
    // updated first, as the character view does each frame.
    const auto draw = [&] (HShadow castShadow) {
        std::vector<uint32_t> pixels;
        for (int frame = 0; frame < PICTURE_FRAMES; ++frame) {
            MathVec3 direction;
            MapUpdate(0.05f, eye, target, up, &direction);
            TerrainDrainTasks(MapGetCurrent()->terrain);
            if (castShadow) {
                AvShadowUpdate(castShadow, caster, casterAt, 0, 0.05f, 1, 500, &visible);
                EXPECT_EQ(1u, visible);
            }
            TArray<HGrModel> list;
            MapRender(0.05f, &list, nullptr, nullptr, nullptr);
            AvCollectDrawables(0.05f, &list, nullptr, nullptr);
            DrawAndRead(device, &list, 0xFF000000, &pixels);
        }
        return pixels;
    };
    const std::vector<uint32_t> pixels = draw(cast);
    screenshot::WriteBesideProgram(L"av_picture.bmp", pixels.data(), PICTURE_WIDTH, PICTURE_HEIGHT);

    FILE * args = _wfopen(diskfile::ExeFile(L"av_picture.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--size\n%u\n%u\n--fov\n%.9g\n--eye\n%.9g\n%.9g\n%.9g\n--target\n%.9g\n%.9g\n%.9g\n"
        "--up\n%.9g\n%.9g\n%.9g\n", PICTURE_WIDTH, PICTURE_HEIGHT, PICTURE_FOV, eye.x, eye.y, eye.z, target.x,
        target.y, target.z, up.x, up.y, up.z);
    fprintf(args, "--view\n%.9g\n%.9g\n%.9g\n--ring\n%.9g\n%u\n--body\n30\n%.9g\n", at.x, at.y, at.z, RING_RADIUS,
        RING_COLOUR & 0xFFFFFF, BOX_SCALE);
    fprintf(args, "--prints\n%.9g\n%.9g\n%.9g\n%u\n%.9g\n", PRINT_FIRST_X, PRINT_ROW_Y, PRINT_STEP, PRINTS, PRINT_SIZE);
    fprintf(args, "--caster\n%.9g\n%.9g\n%.9g\n%.9g\n45\n--sun\n%.9g\n", casterAt.x, casterAt.y,
        BOX_HALF_SIDE * CASTER_SCALE, BOX_HEIGHT * CASTER_SCALE, sun.sunElevation);
    fclose(args);

    // A caster that draws nothing (faded out) casts no shadow: its pooled texture is
    // cleared, not left with the box's silhouette. The picture is the one without its
    // shadow at all, but for a few pixels of the ground's own shimmer.
    ModelSetAlpha(caster, 0);
    const std::vector<uint32_t> faded = draw(cast);
    HandleClose((HHandle)cast);
    const std::vector<uint32_t> none = draw(nullptr);
    unsigned differ = 0;
    for (size_t i = 0; i < none.size(); ++i) {
        for (unsigned shift = 0; shift < 24; shift += 8) {
            if (abs((int)(faded[i] >> shift & 0xFF) - (int)(none[i] >> shift & 0xFF)) > 24) {
                ++differ;
                break;
            }
        }
    }
    EXPECT_GT(none.size() / 1000, differ) << "a faded caster's shadow still shows";
    HandleClose((HHandle)caster);
    HandleClose((HHandle)shadow);
    HandleClose((HHandle)box);
    AvDestroy();
    AvShadowSetQuality(3);
    MapUnload();
    ModelShutdown();
    GrDeviceDestroy(device);
    DxTestPump();
}


// The click-to-move cursor the realm serves, shown where a walk ends, seen from above:
// it is in the frame's models, its ring shows, and the ground shows through it but for
// its ring. (Its marker was a whole square whose texture was a loose file no archive
// holds: the placeholder drawn opaque made a black square round the walk's end.)
TEST(AgentViewPicture, TheClickMarkerLetsTheGroundShowThrough) {
    maptest::CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    CTestClock clock(1000);
    HGrDevice device = nullptr;
    ASSERT_EQ("", OpenFlatMap(archive, &device));
    AvCreate();
    const float ground = MapGetAltitude({ VIEW_X, VIEW_Y, 0, 0 }, 0);
    // Straight down from 150 over the point (y a hair behind, so that the view has an up).
    const MathVec3 eye = { VIEW_X, VIEW_Y - 1, ground - MARKER_EYE_HEIGHT };
    const MathVec3 target = { VIEW_X, VIEW_Y, ground };
    const MathVec3 up = { 0, 0, -1 };
    LookAt(eye, target, up);
    // A frame: its picture, and how many models the agent views added to it; without the
    // map, the views' models alone over a mid-grey clear.
    unsigned added = 0;
    const auto frame = [&] (bool withMap) {
        std::vector<uint32_t> pixels;
        MathVec3 direction;
        MapUpdate(0.05f, eye, target, up, &direction);
        TerrainDrainTasks(MapGetCurrent()->terrain);
        TArray<HGrModel> list;
        if (withMap)
            MapRender(0.05f, &list, nullptr, nullptr, nullptr);
        const unsigned before = list.Count();
        AvCollectDrawables(0.05f, &list, nullptr, nullptr);
        added = list.Count() - before;
        DrawAndRead(device, &list, withMap ? 0xFF000000 : MARKER_GREY, &pixels);
        return pixels;
    };
    std::vector<uint32_t> bare;
    for (int i = 0; i < PICTURE_FRAMES; ++i)
        bare = frame(true);
    ASSERT_EQ(0u, added);

    AvShowTargetCursor({ VIEW_X, VIEW_Y, 0, 0 });
    ASSERT_NE(nullptr, AvSelectGetTargetCursor());
    // Its model and art are read in the background: the frames until it is drawn, well
    // within the two seconds it lives.
    std::vector<uint32_t> marked;
    for (int i = 0; i < MARKER_FRAMES_MAX && !added; ++i)
        marked = frame(true);
    ASSERT_NE(0u, added) << "the cursor never joined the frame";
    for (int i = 0; i < PICTURE_FRAMES; ++i)
        marked = frame(true);
    const std::vector<uint32_t> alone = frame(false);

    // The pixels of the marker's square (a unit inside its edge) round the picture's
    // middle, by their distance from it in units.
    const float pixelsPerUnit = PICTURE_WIDTH / 2 / (MARKER_EYE_HEIGHT * tanf(PICTURE_FOV / 2));
    const int half = (int)((MARKER_HALF - 1) * pixelsPerUnit);
    const auto channel = [] (uint32_t colour, unsigned shift) { return (int)(colour >> shift & 0xFF); };
    unsigned total = 0, darkened = 0, ring = 0, middle = 0, middleGrey = 0;
    for (int dy = -half; dy <= half; ++dy) {
        for (int dx = -half; dx <= half; ++dx) {
            const size_t at = (size_t)(PICTURE_HEIGHT / 2 + dy) * PICTURE_WIDTH + PICTURE_WIDTH / 2 + dx;
            const float r = sqrtf((float)(dx * dx + dy * dy)) / pixelsPerUnit;
            bool dark = false, bright = true, grey = true;
            for (unsigned shift = 0; shift < 24; shift += 8) {
                dark = dark || channel(marked[at], shift) * 2 < channel(bare[at], shift);
                bright = bright && channel(alone[at], shift) >= MARKER_BRIGHT;
                grey = grey && abs(channel(alone[at], shift) - channel(MARKER_GREY, shift)) <= MARKER_GREY_MARGIN;
            }
            ++total;
            darkened += dark;
            ring += bright;
            if (r < MARKER_MIDDLE) {
                ++middle;
                middleGrey += grey;
            }
        }
    }
    EXPECT_GT(total / 20, darkened) << "the ground under the cursor is hidden: " << darkened << " of " << total
        << " pixels darker than half the ground's";
    // Its ring, 16 to 19 units out, is a fifth of the square and more; its middle is
    // clear but for the few particles its emitter sends up there.
    EXPECT_LT(total / 10, ring) << "the cursor's ring does not show";
    EXPECT_LT(middle * 3 / 4, middleGrey) << "the ring's middle is not clear";
    AvDestroy();
    MapUnload();
    ModelShutdown();
    GrDeviceDestroy(device);
    DxTestPump();
}
