// The world map on Wine's Direct3D 9 device, over the realm's world pictures
// (tests/realm/worldmapwriter.py): world 2 zoomed in on the realm's faction maps
// (gen_gamedata.FACTION_MAPS), each reached map tagged at its icon point and the frontier's
// ribbons between the two factions. Left beside the program with its arguments
// (ui_worldmap.png, ui_worldmap.args) for tests/vd/ui/game/worldmapshot.py, which places the
// tags and traces the frontier from the game data alone.
#include <algorithm>
#include <cstdio>
#include <vector>
#include "gmviewtest.h"
#include "engine/gr/grdev.h"
#include "support/diskfile.h"
#include "support/pngfile.h"
#include "support/realmfiles.h"
#include "vd/char/charlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/map/gmmaplocal.h"

namespace gmmapcapturetest {

using namespace gmviewtest;

std::vector<uint32_t> s_pixels;
unsigned s_frames;

uint32_t CaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_pixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_pixels.data());
        ++s_frames;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

const uint32_t TAG_FIRST = 8;
const uint32_t IMAGE_FIRST = 0x1000000;
const uint32_t WORLD = 2;
const uint32_t HUB = 60;
// The realm's faction maps of world 2 (gen_gamedata.FACTION_MAPS), the first the map the
// player stands on.
const uint32_t FACTION_MAPS[] = { 600, 601, 602, 603, 604, 605 };
// World 2's tiles as the game data lists them (gen_gamedata.tile_file, tile_listed): chunks,
// parchment tiles and satellite blocks.
const uint32_t TILE_COUNTS[3] = { 16 * 12, 4 * 3, 2 * 2 };

// A frame's box in pixels from the picture's top-left corner: left, top, width, height.
void PixelBox (FrameId frame, float box[4]) {
    const float scale = FrameGetPixelScale();
    FramePointF p;
    FrameSizeF s;
    FrameRectF parent;
    FrameGetRects(frame, &p, &s, &parent, nullptr);
    box[0] = (parent.x0 + p.x) / scale;
    box[1] = (float)HEIGHT - (parent.y0 + p.y + s.h) / scale;
    box[2] = s.w / scale;
    box[3] = s.h / scale;
}

class GmViewUiMapCaptureTest : public GmViewUiTest {
protected:
    GmViewUiMapCaptureTest () : GmViewUiTest(true) {}

    // Enough frames for the tiles, read in the background, to fade in; then the settled
    // view's probe and the last frame written as the picture, its arguments file opened
    // with the world, the view's rectangle (view units, y down) and the world map's box.
    void CaptureSettled (FrameId world, const wchar_t * picture, const wchar_t * argsFile, FILE ** args,
        const char * first = "") {
        // The picture is taken as the walk takes its own: once the map traces that every
        // chunk in view is built and faded in (and some frames have passed).
        s_frames = 0;
        GmMapWorldProbe probe = {};
        ASSERT_TRUE(Until([&] {
            Turn(50);
            Pump();
            return GmMapWorldProbeForTests(world, &probe) && probe.settled && s_frames >= 80;
        }));
        EXPECT_EQ(2u, probe.state) << "zoomed in";
        ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
        ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(picture).c_str(), s_pixels.data(), WIDTH, HEIGHT));
        *args = _wfopen(diskfile::ExeFile(argsFile).c_str(), L"w");
        ASSERT_TRUE(*args);
        float box[4];
        PixelBox(world, box);
        fprintf(*args, "%s--world\n%u\n--view\n%g\n%g\n%g\n%g\n--frame\n%g\n%g\n%g\n%g\n", first, probe.world,
            probe.rect[0], probe.rect[1], probe.rect[2], probe.rect[3], box[0], box[1], box[2], box[3]);
    }
};

TEST_F(GmViewUiMapCaptureTest, WorldTwoZoomedInShowsItsTagsAndTheFrontier) {
    DeleteFileW(diskfile::ExeFile(L"ui_worldmap.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_worldmap.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    std::vector<uint32_t> files;
    for (uint32_t kind = 0; kind < 3; ++kind)
        for (uint32_t i = 0; i < TILE_COUNTS[kind]; ++i)
            if (i % 7 != 6)
                files.push_back(0x500000 + WORLD * 0x10000 + kind * 0x1000 + i);
    files.push_back(265588);
    files.push_back(265590);
    // The tags' icon art: the image lists are cut from it when the first tag is made.
    for (uint32_t list = 0; list < GM_MAP_LOCATION_IMAGE_LISTS; ++list) {
        const uint32_t art = GmMapLocationListArtForTests(list);
        if (std::find(files.begin(), files.end(), art) == files.end())
            files.push_back(art);
    }
    std::string said;
    ASSERT_TRUE(realm::FetchFiles(m_archive, files.data(), (unsigned)files.size(), &said)) << said;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());

    // The player stands on the first faction map and has reached every one of them.
    MissionCliContext & c = missiontest::Context();
    c.mapId = c.ownMapId = FACTION_MAPS[0];
    c.map = MISSION_CLI_MAP_OUTPOST;
    for (uint32_t map : FACTION_MAPS)
        CharCliGetContext()->missionBits[4].Set(map);
    CharCliGetContext()->missionBits[4].Set(HUB);
    missiontest::SetInGame(false);
    GmViewShowWorldMap(View(), true);
    const FrameId world = FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP);
    GmMapWorldProbe probe = {};
    ASSERT_TRUE(GmMapWorldProbeForTests(world, &probe));
    ASSERT_EQ(WORLD, probe.world);
    ASSERT_TRUE(Until([&] {
        for (uint32_t map : FACTION_MAPS)
            if (!FrameGetChild(world, TAG_FIRST + map))
                return false;
        return true;
    })) << "every faction map tagged";
    // Each tag as the client laid it out: its box and its icon's in pixels from the
    // picture's top-left corner, with the list images the icon shows (P for the
    // placeholder's solid colour).
    FILE * args = nullptr;
    ASSERT_NO_FATAL_FAILURE(CaptureSettled(world, L"ui_worldmap.png", L"ui_worldmap.args", &args));
    float box[4];
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const FrameId tag = FrameGetChild(world, TAG_FIRST + map);
        if (!tag)
            continue;
        const FrameId image = FrameGetChild(tag, 0);
        TArray<GmMapImageToken> tokens(8);
        if (!image || !GmMapLocationImageTokensForTests(image, &tokens))
            continue;
        float icon[4];
        PixelBox(tag, box);
        PixelBox(image, icon);
        fprintf(args, "--tag\n%u:%g:%g:%g:%g:%g:%g:%g:%g", map, box[0], box[1], box[2], box[3], icon[0], icon[1],
            icon[2], icon[3]);
        for (unsigned i = 0; i < tokens.Count(); ++i)
            if (tokens[i].type == 3)
                fprintf(args, ":%u.%u", tokens[i].listIndex, tokens[i].imageIndex);
            else if (tokens[i].type == 2)
                fprintf(args, ":P.%u", tokens[i].imageIndex);     // the solid placeholder
        fprintf(args, "\n");
    }
    fclose(args);
}

// World 0 zoomed in around the player on map 148 with the whole world explored: the detail
// chunks cover the parchment and the satellite picture, each texel of a chunk the world's
// colour at that view point (worldmapwriter.colour_at), and the interface drawn after the
// map keeps its own colours. Left as ui_worldmap0.png with its arguments for
// worldmapshot.py --explored.
TEST_F(GmViewUiMapCaptureTest, WorldZeroExploredShowsItsDetailChunks) {
    DeleteFileW(diskfile::ExeFile(L"ui_worldmap0.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_worldmap0.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const uint32_t world0 = 0, map = 148;
    // World 0: 16 x 32 chunks, 4 x 8 parchment tiles, 2 x 4 satellite blocks; the chunks
    // around map 148's place (3000, 3600 view units) and every other piece. Indexes 7n + 6
    // are not in the game data's lists, but for the chunks x 4..7, y 5..8 around the map
    // (gen_gamedata.tile_listed).
    std::vector<uint32_t> files;
    for (uint32_t y = 4; y < 10; ++y)
        for (uint32_t x = 3; x < 9; ++x)
            if ((y * 16 + x) % 7 != 6 || (x >= 4 && x < 8 && y >= 5 && y < 9))
                files.push_back(0x500000 + world0 * 0x10000 + y * 16 + x);
    for (uint32_t kind = 1; kind < 3; ++kind)
        for (uint32_t i = 0; i < (kind == 1 ? 32u : 8u); ++i)
            if (i % 7 != 6)
                files.push_back(0x500000 + world0 * 0x10000 + kind * 0x1000 + i);
    // The view's own art: the chunks' shared ramp, the clouds, the overlay, the trail.
    for (uint32_t art : { 52024u, 78881u, 78880u, 72304u, 72168u, 66630u })
        files.push_back(art);
    std::string said;
    ASSERT_TRUE(realm::FetchFiles(m_archive, files.data(), (unsigned)files.size(), &said)) << said;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());

    MissionCliContext & c = missiontest::Context();
    c.mapId = c.ownMapId = map;
    c.map = MISSION_CLI_MAP_OUTPOST;
    CharCliContext * chars = CharCliGetContext();
    // The explored grid is the program's own state: cleared however the test ends, so that
    // the later tests of the same program see none.
    struct ExploredReset {
        CharCliContext * chars;
        ~ExploredReset () {
            chars->mapDims[0] = chars->mapDims[1] = 0;
            chars->mapBits.Clear();
        }
    } reset = { chars };
    chars->mapDims[0] = 256;
    chars->mapDims[1] = 512;
    chars->mapBits.SetCount(256 / 32 * 512);
    for (unsigned i = 0; i < chars->mapBits.Count(); ++i)
        chars->mapBits[i] = 0xFFFFFFFF;
    missiontest::SetInGame(false);
    GmViewShowWorldMap(View(), true);
    const FrameId worldMap = FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP);
    GmMapWorldProbe probe = {};
    ASSERT_TRUE(GmMapWorldProbeForTests(worldMap, &probe));
    ASSERT_EQ(world0, probe.world);
    FILE * args = nullptr;
    ASSERT_NO_FATAL_FAILURE(CaptureSettled(worldMap, L"ui_worldmap0.png", L"ui_worldmap0.args", &args, "--explored\n"));
    float box[4];
    // The interface over the map: its children's boxes, which the check leaves out.
    for (uint32_t code = 0; code < TAG_FIRST + MISSIONS; ++code) {
        const FrameId child = FrameGetChild(worldMap, code);
        if (!child || !FrameIsVisible(child))
            continue;
        PixelBox(child, box);
        fprintf(args, "--over\n%g:%g:%g:%g\n", box[0], box[1], box[2], box[3]);
    }
    fclose(args);
}

} // namespace gmmapcapturetest
