// Characters in windows on Wine's Direct3D 9 device, left beside the program with their
// arguments: a doll with its background (ui_doll.png, ui_doll.args) for
// tests/vd/ui/game/dollshot.py to hold against the body's box seen from the doll's
// camera, and the match introduction's three cards (ui_match.png, ui_match.args) for
// tests/vd/ui/game/matchshot.py to find on their circle; a scene's letterbox with a
// caption and the skip button over a blue backdrop (ui_cinematic.png, ui_cinematic.args)
// for tests/vd/ui/game/cinematicshot.py to measure; and the HUD's mission cards and a
// damage row (ui_hud.png, ui_hud.args) for tests/vd/ui/game/hudshot.py to measure the bars'
// fills and the cards' stacking. A posse roster's own doll is seen through its frame.
#include "vd/ui/uitest.h"
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#include "engine/controls/ctlstatic.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "support/diskfile.h"
#include "support/loglines.h"
#include "support/pngfile.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/guild/guildcli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missionlocal.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmcinematiceffects.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmposseroster.h"
#include "vd/char/charlocal.h"
#include "vd/party/partytest.h"
#include "vd/ui/game/gmdmgmonitor.h"
#include "vd/ui/game/gmmatch.h"
#include "vd/ui/game/gmmissionprogress.h"
#include "vd/ui/game/gmmissionstatus.h"
#include "vd/ui/uiicon.h"
#include "vd/ui/uimsg.h"

using namespace uitest;

namespace gmdollcapturetest {

std::vector<uint32_t> s_dollPixels;

uint32_t DollCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_dollPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_dollPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiDollCaptureTest : public UiTest {
protected:
    GmViewUiDollCaptureTest () : UiTest(true) {}
    void Step () {
        CompositePollPending();
        ModelUpdateAll(0.016f);
        Turn();
    }
};

// Square, in the middle of the window: the doll camera's 52 degrees on the diagonal.
const float    DOLL_X = 362, DOLL_Y = 184, DOLL_EDGE = 300;
const uint32_t BACKGROUND = 0xFF2A6AC8;

TEST_F(GmViewUiDollCaptureTest, TheBodyStandsInItsBoxBeforeTheBackgroundColour) {
    DeleteFileW(diskfile::ExeFile(L"ui_doll.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_doll.args").c_str());
    StartRoot();
    AddComposites();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, DollCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId doll = FrameCreate(Root(), DOLL_STYLE_BACKGROUND, 955, GmDollProc, nullptr, nullptr);
    FrameSetLayer(doll, 8);
    FrameSetRect(doll, { DOLL_X, DOLL_Y }, { DOLL_EDGE, DOLL_EDGE });
    const GmDollBackgroundColor color = { BACKGROUND, 1 };
    FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&color, nullptr);
    FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION,
        1), nullptr);
    GmDollInfo info = {};
    for (int i = 0; i < 600 && !info.ready; ++i) {
        Step();
        GmDollGetInfo(doll, &info);
    }
    ASSERT_TRUE(info.ready) << "the body never loaded";
    for (int i = 0; i < 10; ++i)
        Step();
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_dollPixels.size());
    GmDollGetInfo(doll, &info);
    const float scale = FrameGetPixelScale();
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_doll.png").c_str(), s_dollPixels.data(), WIDTH, HEIGHT));
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_doll.args").c_str(), L"w")) {
        // The doll's rectangle in pixels from the picture's top-left corner.
        fprintf(args, "--rect\n%g\n%g\n%g\n%g\n--look\n%g\n%g\n%g\n--yaw\n%g\n--extent\n%g\n%g\n%g\n"
            "--background\n0x%08X\n", DOLL_X / scale, (float)HEIGHT - (DOLL_Y + DOLL_EDGE) / scale, DOLL_EDGE / scale,
            DOLL_EDGE / scale, info.camera.x, info.camera.y, info.camera.z, info.yaw, info.extent[0], info.extent[1],
            info.extent[2], BACKGROUND);
        fclose(args);
    }
    FrameDestroy(doll);
}

// A doll in a guild's cape, seen whole from the front: its cloth is the guild's colour
// (blue), never a white card (ui_cape.png).
TEST_F(GmViewUiDollCaptureTest, ADollsCapeShowsTheGuildsColour) {
    CLogLines log;
    StartRoot();
    AddComposites();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, DollCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId doll = FrameCreate(Root(), 0, 955, GmDollProc, nullptr, nullptr);
    FrameSetLayer(doll, 8);
    FrameSetRect(doll, { DOLL_X, DOLL_Y }, { DOLL_EDGE, DOLL_EDGE });
    FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION,
        1), nullptr);
    // Cloth colour 8 at 8 (blue), design colour 0 at 4, emblem colour 3 at 14, shape 0.
    const GuildCape cape = { { 8 * 16 + 8, 0 * 16 + 4, 3 * 16 + 14, 0, 0, 0, 1 } };
    FrameSendMsg(doll, DOLL_MSG_SET_CAPE, (void *)&cape, nullptr);
    const GmDollFraming framing = { 1, 1 };
    FrameSendMsg(doll, DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
    GmDollInfo info = {};
    for (int i = 0; i < 600 && !info.ready; ++i) {
        Step();
        GmDollGetInfo(doll, &info);
    }
    if (!info.ready)
        for (const std::wstring & line : log.Take())
            fwprintf(stderr, L"%ls\n", line.c_str());
    ASSERT_TRUE(info.ready) << "the body never loaded";
    for (int i = 0; i < 10; ++i)
        Step();
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_dollPixels.size());
    pngfile::Write(diskfile::ExeFile(L"ui_cape.png").c_str(), s_dollPixels.data(), WIDTH, HEIGHT);
    const float scale = FrameGetPixelScale();
    const int x0 = (int)(DOLL_X / scale), x1 = (int)((DOLL_X + DOLL_EDGE) / scale);
    const int y0 = HEIGHT - (int)((DOLL_Y + DOLL_EDGE) / scale), y1 = HEIGHT - (int)(DOLL_Y / scale);
    unsigned white = 0, blue = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t argb = s_dollPixels[(size_t)y * WIDTH + x];
            const int r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
            ++all;
            white += r > 235 && g > 235 && b > 235;
            blue += b > r + 40 && b > g + 20;
        }
    EXPECT_GT(blue, all / 100) << "blue " << blue << " white " << white << " of " << all;
    EXPECT_LT(white, all / 4) << "blue " << blue << " white " << white << " of " << all;
    FrameDestroy(doll);
}

// The posse roster of a player without heroes: the own character's doll on its selected
// background, seen through the frame drawn over it (a frame that drew a filled panel hid
// every roster's dolls: the inventory's and the deck builder's rows showed empty frames).
TEST_F(GmViewUiDollCaptureTest, TheRostersOwnDollShowsThroughItsFrame) {
    const uint32_t PLAYER = 1, AGENT = 21;
    StartRoot();
    AddComposites();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, DollCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    missiontest::Context().playerId = PLAYER;
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    CharCliPlayerRow(PLAYER)->agent = AGENT;
    partytest::SetOwnParty(5, { PLAYER, 2 });
    const FrameId parent = FrameCreate(Root(), 0, 960, FrameDefProc, nullptr, nullptr);
    FrameSetLayer(parent, 8);
    FrameSetRect(parent, { 100, 300 }, { 400, 100 });
    const FrameId roster = FrameCreate(parent, 0, 970, GmPosseRosterProc, nullptr, nullptr);
    FrameSetRect(roster, { 0, 0 }, { 400, 100 });
    const FrameId own = FrameGetChild(roster, POSSE_CHILD_DOLL_FIRST + AGENT);
    ASSERT_TRUE(own);
    GmDollInfo info = {};
    for (int i = 0; i < 600 && !info.ready; ++i) {
        Step();
        GmDollGetInfo(FrameGetChild(own, AGENT_DOLL_CHILD_DOLL), &info);
    }
    ASSERT_TRUE(info.ready) << "the body never loaded";
    // The selected background glides to its colour (a quarter second's smoothing).
    for (int i = 0; i < 120; ++i)
        Step();
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_dollPixels.size());
    pngfile::Write(diskfile::ExeFile(L"ui_rosterdoll.png").c_str(), s_dollPixels.data(), WIDTH, HEIGHT);

    // The doll's rectangle in pixels. The roster frames the head: it fills the middle half
    // across, and the selected background shows round it within the frame's ring (the
    // outer eighth each side).
    FramePointF position, low;
    FrameSizeF size;
    FrameGetRects(own, &position, &size, nullptr, nullptr);
    FrameMapPointBetween(&low, roster, position, 0);
    const float scale = FrameGetPixelScale();
    struct Count {
        unsigned gold = 0, other = 0, all = 0;
    };
    auto count = [&] (float inset) {
        const int x0 = (int)((low.x + size.w * inset) / scale), x1 = (int)((low.x + size.w * (1 - inset)) / scale);
        const int y0 = HEIGHT - (int)((low.y + size.h * (1 - inset)) / scale);
        const int y1 = HEIGHT - (int)((low.y + size.h * inset) / scale);
        EXPECT_LT(x0 + 4, x1);
        EXPECT_LT(y0 + 4, y1);
        Count c;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = s_dollPixels[(size_t)y * WIDTH + x];
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                const bool selected = abs(r - 0xF0) < 40 && abs(g - 0xD0) < 40 && abs(b - 0x50) < 60;
                ++(selected ? c.gold : c.other);
                ++c.all;
            }
        }
        return c;
    };
    const Count inner = count(1.0f / 8), middle = count(1.0f / 4);
    EXPECT_GT(inner.gold, inner.all / 4) << "the selected background (0xFFF0D050) shows: " << inner.gold << " of "
        << inner.all;
    EXPECT_GT(middle.other, middle.all / 2) << "and the head stands on it, framed: " << middle.other << " of "
        << middle.all;
    FrameDestroy(parent);
    CharCliContextReset();
    PartyCliReset();
    missiontest::ResetContext();
}


struct MatchPartyRecord {
    uint32_t id, partyId, teamToken, flags, teamColorId, territory;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};
struct MatchAccountRecord {
    uint32_t id, partyId, rating, flags;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};

TEST_F(GmViewUiDollCaptureTest, TheMatchIntroductionsThreeCardsOnTheirCircle) {
    DeleteFileW(diskfile::ExeFile(L"ui_match.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_match.args").c_str());
    StartRoot();
    AddComposites();
    const uint32_t MAP = 70;
    ConstMissionStandInSetType(MAP, 12);
    missiontest::Context().mapId = MAP;
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    for (uint32_t party = 1; party <= 3; ++party) {
        MatchPartyRecord record = { 434, party, 0x100 * party, TEAM_PARTY_FLAG_ACCOUNT, party + 1, 1, L"Party" };
        MissionCliRecvTeamParty(&record, nullptr);
        MatchAccountRecord account = { 433, party, 1000 + party, 0x21, L"Ysolde" };
        MissionCliRecvTeamAccount(&account, nullptr);
    }
    FrameSubscribeMsg(FrameCreate(0, 0, 0, DollCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId view = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 956, FrameDefProc, nullptr, nullptr);
    FrameSetLayer(view, 8);
    GmMatchShow(view);
    const FrameId intro = FrameGetChild(view, GM_MATCH_CHILD_CODE);
    ASSERT_TRUE(intro);
    // The last card is in after 2.4 seconds and one of fading.
    for (int i = 0; i < 260; ++i)
        Step();
    for (FrameId card = FrameGetRelative(intro, FRAME_REL_CHILD_FIRST, 0); card;
         card = FrameGetRelative(intro, FRAME_REL_CHILD_NEXT, card))
        ASSERT_FLOAT_EQ(1, FrameGetOpacity(card));
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_dollPixels.size());
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_match.png").c_str(), s_dollPixels.data(), WIDTH, HEIGHT));
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_match.args").c_str(), L"w")) {
        fprintf(args, "--cards\n3\n--pixel-scale\n%g\n", FrameGetPixelScale());
        fclose(args);
    }
    FrameDestroy(view);
    MissionCliGameReset();
    ConstMissionStandInReset();
    missiontest::ResetContext();
}

// The bars, the caption and the skip button of a scene over a plain blue backdrop.
TEST_F(GmViewUiDollCaptureTest, TheLetterboxWithItsCaptionAndSkip) {
    DeleteFileW(diskfile::ExeFile(L"ui_cinematic.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_cinematic.args").c_str());
    StartRoot();
    const uint32_t BLUE = 0xFF2A6AC8;
    FrameSubscribeMsg(FrameCreate(0, 0, 0, DollCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId backdrop = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 957, CtlImgProc, nullptr, nullptr);
    FrameSetLayer(backdrop, 7);
    HGrMaterial blue = GrBuildSolidMaterialEx(BLUE, 0x3E0, 0);
    CtlImgImage image = { blue, { 1, 1 }, { 0, 0 }, { 1, 1 } };
    FrameSendMsg(backdrop, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    GrMaterialDestroy(blue);
    const FrameId effects = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 958, GmCinematicEffectsProc, nullptr, nullptr);
    FrameSetLayer(effects, 8);
    FrameBroadcastMsg(CINEMATIC_UI_MSG_BEGIN, (void *)(uintptr_t)1, nullptr);
    const std::wstring line = TextEncode(8, TEXT_PARAM_STR_FIRST, L"The gate opens at dawn", 0);
    const CinematicSubtitle caption = { line.c_str(), 60000 };
    FrameBroadcastMsg(CINEMATIC_UI_MSG_SUBTITLE, (void *)&caption, nullptr);
    for (int i = 0; i < 60; ++i)
        Step();
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_dollPixels.size());
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_cinematic.png").c_str(), s_dollPixels.data(), WIDTH, HEIGHT));
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_cinematic.args").c_str(), L"w")) {
        FrameSizeF screen;
        FrameGetRootSize(&screen);
        fprintf(args, "--screen\n%g\n%g\n--pixel-scale\n%g\n--backdrop\n0x%08X\n", screen.w, screen.h,
            FrameGetPixelScale(), BLUE);
        fclose(args);
    }
    FrameBroadcastMsg(CINEMATIC_UI_MSG_END, nullptr, nullptr);
    FrameDestroy(effects);
    FrameDestroy(backdrop);
}

// The mission client's bar message as its receive procedure takes it.
struct BarAddRecord {
    uint32_t id, barId;
    wchar_t  text1[122];
    wchar_t  text2[122];
    uint32_t orientation, rate, fill, value1, value2;
};

// A progress panel in the lower left (wide: its cards stack up from its lower edge, at
// its left edge) with two bars, a clock card in a status panel in the upper half, and a
// damage row on the right.
TEST_F(GmViewUiDollCaptureTest, TheHudsMissionCardsAndADamageRow) {
    DeleteFileW(diskfile::ExeFile(L"ui_hud.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_hud.args").c_str());
    StartRoot();
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    UiIconInitSkillOverlays();
    // Over the cleared screen alone: the login screen hidden.
    for (FrameId child = FrameGetRelative(Root(), FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(Root(), FRAME_REL_CHILD_NEXT, child))
        FrameShow(child, false);
    FrameSubscribeMsg(FrameCreate(0, 0, 0, DollCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId view = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 957, FrameDefProc, nullptr, nullptr);
    FrameSetLayer(view, 8);
    const FrameRectF progressAt = { 16, 40, 316, 240 }, statusAt = { 312, 560, 712, 700 },
                     monitorAt = { 760, 300, 1010, 500 };
    auto make = [&] (FrameProc proc, uint32_t code, const FrameRectF & r) {
        const FrameId frame = FrameCreate(view, 0, code, proc, nullptr, nullptr);
        FrameSetRect(frame, { r.x0, r.y0 }, { r.x1 - r.x0, r.y1 - r.y0 });
        return frame;
    };
    make(GmMissionProgressProc, 84, progressAt);
    const FrameId status = make(GmMissionStatusProc, 85, statusAt);
    make(GmDmgMonitorProc, 14, monitorAt);
    Turn();

    // The first bar's words name no colour (the realm's), the second's a red fill.
    const float fills[] = { 0.25f, 0.75f };
    const uint32_t colorWords[] = { 11, 0xFFDC3C3C };
    for (uint32_t n = 0; n < 2; ++n) {
        BarAddRecord bar = { 421, n + 1, {}, {}, 0, 0, 0, colorWords[n], 12 };
        memcpy(&bar.fill, &fills[n], sizeof(float));
        const CodedString * text = TextEncode(8, TEXT_PARAM_STR_FIRST, n ? L"Gates open" : L"Shrines held", 0);
        wcsncpy(bar.text1, text, 121);
        ASSERT_EQ(1, MissionCliRecvProgressAdd(&bar, nullptr));
    }
    UiMsgClock clock = { 1, 0, TextEncode(8, TEXT_PARAM_STR_FIRST, L"Hold the relic", 0) };
    FrameBroadcastMsg(UI_MSG_CLOCK_CHANGED, &clock, nullptr);
    GmDmgEvent hit = { 30, 1 };
    FrameBroadcastMsg(AV_UI_MSG_DAMAGE_TAKEN, &hit, nullptr);
    FrameBroadcastMsg(AV_UI_MSG_DAMAGE_TAKEN, &hit, nullptr);
    for (int i = 0; i < 60; ++i)
        Turn();
    ASSERT_TRUE(FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK));
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_dollPixels.size());
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_hud.png").c_str(), s_dollPixels.data(), WIDTH, HEIGHT));
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_hud.args").c_str(), L"w")) {
        // Rectangles in frame units from the lower-left corner.
        fprintf(args, "--pixel-scale\n%g\n--fills\n%g\n%g\n--colours\n0x%08X\n0x%08X\n", FrameGetPixelScale(),
            fills[0], fills[1], colorWords[0], colorWords[1]);
        for (const auto & r : { std::make_pair("--progress", progressAt), std::make_pair("--status", statusAt),
                                std::make_pair("--monitor", monitorAt) })
            fprintf(args, "%s\n%g\n%g\n%g\n%g\n", r.first, r.second.x0, r.second.y0, r.second.x1, r.second.y1);
        fclose(args);
    }
    FrameDestroy(view);
    UiIconDestroyAll();
    missiontest::ResetContext();
}

} // namespace gmdollcapturetest
