// The interface's first screen on Wine's Direct3D 9 device: the window buttons and the
// login screen's dialog and bottom bar where the realm's form file places them, in the
// realm's art and strings; the art helpers and the game's controls over frames of the test's own;
// the game screen on the realm's map. The pictures are left beside the program (ui_root.bmp,
// ui_art.bmp, ui_controls.bmp, ui_controls_small.bmp, ui_items.bmp, ui_pregame.bmp, ui_game.png,
// and ui_options_general.bmp, ui_options_sound.bmp, ui_options_keys.bmp and
// ui_options_customize.bmp for the option pages).
#include "uitest.h"
#include "vd/composite/composite.h"
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include "base/rtl/array.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "support/pngfile.h"
#include "support/realm.h"
#include "support/realmfiles.h"
#include "support/screenshot.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctledit.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/pref/pref.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/dialog/dlgoptgr.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/uitabard.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uicardrow.h"
#include "vd/ui/uicardselect.h"
#include "vd/ui/uipregame.h"
#include "vd/const/constmission.h"
#include "vd/download/dntrack.h"
#include "vd/ui/controls/uictlprogress.h"
#include "vd/ui/loading/uiloading.h"
#include "vd/ui/uireauth.h"
#include "vd/char/charcli.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/gmcam.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"

using namespace uitest;

namespace {

// The form file's placements (tests/realm/gen_forms.py), from the top-left corner in
// pixels of a 1024 x 768 window.
struct Placement {
    int x, y, width, height;
};
const Placement BTN_EXIT     = { 1001, 2, 21, 21 };
const Placement BTN_MIN      = { 955, 2, 21, 21 };
// The login dialog's box ("Login" of form "ActFrLogin", centred).
const Placement LOGIN_DIALOG = { 352, 280, 320, 420 };

// The window buttons' art (tests/realm/gen_art.py): the fill at rest.
const int BUTTON_REST[3] = { 70, 80, 110 };
// The pre-game scene's clear colour.
const int SCENE_CLEAR[3] = { 0x11, 0x15, 0x23 };

std::vector<uint32_t> s_pixels;

// Reads each drawn frame's back buffer before it is presented.
uint32_t CaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_pixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_pixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class UiCaptureTest : public UiTest {
protected:
    UiCaptureTest () : UiTest(true) {}

    uint32_t At (int x, int y) const { return s_pixels[(size_t)y * WIDTH + x]; }
    // Draws frames until a whole frame is captured and shows(sample) holds for every
    // sample (art is read in the background); false if some sample never showed.
    template <class TSamples, class TShows>
    bool DrawUntilShown (const TSamples & samples, TShows shows) {
        return Until([&] {
            Pump();
            if (s_pixels.size() != (size_t)WIDTH * HEIGHT)
                return false;
            for (const auto & sample : samples)
                if (!shows(sample))
                    return false;
            return true;
        });
    }
    // Whether the pixel's channels lie within tolerance of rgb.
    bool Near (int x, int y, const int rgb[3], int tolerance = 24) const {
        const uint32_t pixel = At(x, y);
        const int got[3] = { (int)(pixel >> 16 & 0xFF), (int)(pixel >> 8 & 0xFF), (int)(pixel & 0xFF) };
        for (int i = 0; i < 3; ++i)
            if (got[i] < rgb[i] - tolerance || got[i] > rgb[i] + tolerance)
                return false;
        return true;
    }
    // Pixels of the box brighter than grey (the white text).
    unsigned Bright (const Placement & box) const {
        unsigned count = 0;
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x)
                count += (At(x, y) & 0xFF) > 0x80 && (At(x, y) >> 8 & 0xFF) > 0x80;
        return count;
    }
};

TEST_F(UiCaptureTest, TheFirstScreenIsWhereTheFormPutsIt) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    // The login screen's labels decode from the archive's English strings.
    const FrameId pregame = Child(UI_GAME_CHILD_PREGAME);
    ASSERT_TRUE(pregame);
    const FrameId text = LoginLabel(pregame);
    ASSERT_TRUE(text);
    TArray<wchar_t> shown;
    ASSERT_TRUE(Until([&] {
        Pump();
        CtlTextGetText(text, &shown);
        return shown.Count() > 1;
    }));
    EXPECT_STREQ(L"Account", shown.Ptr());
    for (int i = 0; i < 3; ++i) {
        Turn();
        Pump();
    }
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_root.bmp", s_pixels.data(), WIDTH, HEIGHT);
    screenshot::WriteBesideProgram(L"ui_login.bmp", s_pixels.data(), WIDTH, HEIGHT);

    // The buttons' fill at rest inside their boxes, off the marks; the screen beside them.
    EXPECT_TRUE(Near(BTN_EXIT.x + 2, BTN_EXIT.y + 10, BUTTON_REST)) << std::hex << At(BTN_EXIT.x + 2, BTN_EXIT.y + 10);
    EXPECT_TRUE(Near(BTN_MIN.x + 10, BTN_MIN.y + 4, BUTTON_REST)) << std::hex << At(BTN_MIN.x + 10, BTN_MIN.y + 4);
    // Behind them the pre-game scene: its clear colour, the backdrop's files being absent.
    EXPECT_TRUE(Near(BTN_EXIT.x - 1, BTN_EXIT.y + 10, SCENE_CLEAR)) << std::hex << At(BTN_EXIT.x - 1, BTN_EXIT.y + 10);
    EXPECT_TRUE(Near(BTN_EXIT.x + 10, BTN_EXIT.y + BTN_EXIT.height + 3, SCENE_CLEAR));

    // The login dialog's labels and fields inside its box, nothing beside it.
    EXPECT_GT(Bright(LOGIN_DIALOG), 50u);
    // Beside it the scene, whose backdrop (drawn from no files here) lights a band at
    // its horizon below the dialog's upper part.
    EXPECT_EQ(0u, Bright({ LOGIN_DIALOG.x - 150, LOGIN_DIALOG.y, 100, 120 }));
    EXPECT_EQ(0u, Bright({ LOGIN_DIALOG.x + LOGIN_DIALOG.width + 50, LOGIN_DIALOG.y, 100, 120 }));
    EXPECT_FALSE(Near(LOGIN_DIALOG.x + 40, LOGIN_DIALOG.y + 200, SCENE_CLEAR)) << "the dialog's fill";

    // The three text buttons and the support link each with the bullet art left of it
    // (tests/realm/gen_art.py's golden dot of file 192402), centred on its row; the form
    // places them within the dialog's border (14 pixels left, 10 at the top).
    const int BULLET[3] = { 240, 200, 80 };
    const int rows[] = { 296, 320, 344, 368 };      // "BtnCreate", "BtnForgot", "BtnNetDiag", "UrlSupport"
    const int bulletX = LOGIN_DIALOG.x + 14 + 20 - 8, top = LOGIN_DIALOG.y + 10;
    const bool bullets = DrawUntilShown(rows, [&] (int row) { return Near(bulletX, top + row + 10, BULLET); });
    screenshot::WriteBesideProgram(L"ui_login.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(bullets) << "the bullets never showed";
    for (int row : rows) {
        EXPECT_TRUE(Near(bulletX, top + row + 10, BULLET)) << "row " << row << " " << std::hex
                                                          << At(bulletX, top + row + 10);
        EXPECT_FALSE(Near(bulletX, top + row + 1, BULLET)) << "a dot, not a bar";
        EXPECT_FALSE(Near(bulletX + 16, top + row + 10, BULLET)) << "left of the text, not over it";
    }
    Stop();
    Pump();
}

// The art helpers over a frame of the test's own: the loading bar along its top and a
// highlight, in the colours of tests/realm/gen_art.py's art.
const int BAR_CAP[3]       = { 76, 32, 28 };
const int BAR_MIDDLE[3]    = { 44, 36, 34 };
const int HIGHLIGHT_BOTH[3] = { 60, 200, 200 };
const FrameRectF HIGHLIGHT_RECT = { 100, 100, 200, 160 };
const float BAR_WIDTH = 800;       // caps of 384, a middle of 32

uint32_t ArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1) {
            UiArtDrawBar(hdr.frameId, { render.width, render.height }, 0);
            UiArtDrawHighlight(hdr.frameId, HIGHLIGHT_RECT, 0, true, true, nullptr);
        }
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

TEST_F(UiCaptureTest, TheBarAndTheHighlightInTheirArt) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const float scale = FrameGetPixelScale();          // units per pixel
    const float height = 300;
    ASSERT_LE(BAR_WIDTH / scale, (float)WIDTH);
    const FrameId art = FrameCreate(Root(), 0, 40, ArtProc, nullptr, L"ArtTest");
    FrameSetRect(art, { 0, 0 }, { BAR_WIDTH, height });

    // Pixels of a point in the frame's units (from its lower-left corner, the window's).
    auto px = [&] (float units) { return (int)(units / scale); };
    auto at = [&] (float x, float y) { return std::make_pair(px(x), (int)HEIGHT - 1 - px(y)); };
    // The art's files are read in the background: frames until both textures are drawn.
    const auto cap = at(100, height - 20);
    const auto inside = at(150, 130);
    const bool drawn = Until([&] {
        Pump();
        return s_pixels.size() == (size_t)WIDTH * HEIGHT && Near(cap.first, cap.second, BAR_CAP) &&
               Near(inside.first, inside.second, HIGHLIGHT_BOTH);
    });
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_art.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "the bar's and the highlight's art never showed";
    struct Sample {
        float       x, y;
        const int * rgb;
        const char * what;
    } samples[] = {
        { 100, height - 20, BAR_CAP, "left cap" },
        { 400, height - 64, BAR_MIDDLE, "middle" },
        { 700, height - 100, BAR_CAP, "right cap" },
        { 150, 130, HIGHLIGHT_BOTH, "highlight" },
        { 99, 130, HIGHLIGHT_BOTH, "highlight grown by 2" },
    };
    for (const Sample & sample : samples) {
        const auto p = at(sample.x, sample.y);
        EXPECT_TRUE(Near(p.first, p.second, sample.rgb)) << sample.what << " " << std::hex << At(p.first, p.second);
    }
    // Nothing of the bar below its 128 units.
    const auto below = at(100, height - 140);
    EXPECT_FALSE(Near(below.first, below.second, BAR_CAP)) << std::hex << At(below.first, below.second);
    Stop();
    Pump();
}

// The pre-game scene (no backdrop files in the test archive: its clear colour) under a
// carousel of four solid-colour cards over the whole window: each card's colour is
// centred where the test projects the card's place on the row.
const uint32_t CARD_COLORS[4] = { 0xFFE02020, 0xFF20E020, 0xFF2020E0, 0xFFE0E020 };

TEST_F(UiCaptureTest, ThePregameSceneUnderACarouselOfFourCards) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    ASSERT_TRUE(Child(UI_GAME_CHILD_PREGAME));
    FrameSetFocus(0);

    HGrTexture textures[4];
    HGrMaterial materials[4];
    for (unsigned i = 0; i < 4; ++i) {
        uint32_t texels[16];
        for (uint32_t & texel : texels)
            texel = CARD_COLORS[i];
        void * bits = texels;
        textures[i] = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, 0);
        const uint32_t op = GR_TEXOP_LOAD;
        materials[i] = GrMaterialCreate(1, &textures[i], &op, nullptr, nullptr, nullptr, 0, 8);
        ASSERT_TRUE(materials[i]);
    }
    const UiCardSelectParams params = { 0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8 };
    const FrameId select = FrameCreate(Root(), 0, 44, UiCardSelectProc, (void *)&params, nullptr);
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    FrameSetRect(select, { 0, 0 }, screen);
    for (HGrMaterial material : materials) {
        UiCardAdd add = { 1, material, { 0, 0, 1, 1 } };
        FrameSendMsg(select, UI_CARDSELECT_MSG_ADD, &add, nullptr);
    }

    // Where the test puts each card's centre: on the row at its place, seen from the
    // carousel's camera at z -1.3032253 with the row's field of view across the width.
    const UiCardRowParams row = { params.cardWidth, params.cardHeight, params.endDepth, params.curveDepth, 8 };
    float viewWidth, fov;
    TArray<MathVec3> points;
    UiCardRowLayout(row, (float)WIDTH, (float)HEIGHT, &viewWidth, &fov, &points);
    int expected[4];
    for (unsigned i = 0; i < 4; ++i) {
        MathVec3 p, tangent;
        UiCardRowPoint(points, UiCardRowPosition(i, 4, 8, 0), &p, &tangent);
        const float ndc = p.x / ((p.z + 1.3032253f) * tanf(fov / 2));
        expected[i] = (int)lroundf((ndc + 1) / 2 * WIDTH);
    }
    const int middle = (int)HEIGHT / 2;
    auto colourAt = [&] (int x, unsigned card) {
        const int rgb[3] = { (int)(CARD_COLORS[card] >> 16 & 0xFF), (int)(CARD_COLORS[card] >> 8 & 0xFF),
                             (int)(CARD_COLORS[card] & 0xFF) };
        return Near(x, middle, rgb, 40);
    };
    const bool drawn = Until([&] {
        Pump();
        if (s_pixels.size() != (size_t)WIDTH * HEIGHT)
            return false;
        for (unsigned i = 0; i < 4; ++i)
            if (!colourAt(expected[i], i))
                return false;
        return true;
    });
    for (int i = 0; i < 10; ++i) {
        Turn(100);
        Pump();
    }
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_pregame.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "the cards never showed where the test put them";

    // Each colour's run across the middle row is centred within 2 pixels of the card's
    // projected centre.
    for (unsigned i = 0; i < 4; ++i) {
        int left = expected[i], right = expected[i];
        while (left > 0 && colourAt(left - 1, i))
            --left;
        while (right < (int)WIDTH - 1 && colourAt(right + 1, i))
            ++right;
        EXPECT_GT(right - left, 20) << "card " << i;
        EXPECT_NEAR(expected[i], (left + right) / 2.0, 2.0) << "card " << i;
    }
    // The scene's clear colour above the cards and at the window's edges.
    for (const auto & p : { std::make_pair(WIDTH / 2, 40u), std::make_pair(5u, HEIGHT / 2),
                            std::make_pair(WIDTH - 5, HEIGHT - 60) })
        EXPECT_TRUE(Near((int)p.first, (int)p.second, SCENE_CLEAR)) << std::hex << At((int)p.first, (int)p.second);

    FrameDestroy(select);
    for (unsigned i = 0; i < 4; ++i) {
        GrMaterialDestroy(materials[i]);
        GrTextureDestroy(textures[i]);
    }
    Stop();
    Pump();
}

// A carousel filling a wide, low parent (as the character select's does) keeps its
// square cards square: its camera takes the shape it is laid out to, not its measured
// size, which is nothing for a frame that fills its parent.
TEST_F(UiCaptureTest, ACarouselFillingAStripKeepsItsCardsSquare) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    FrameSetFocus(0);
    uint32_t texels[16];
    for (uint32_t & texel : texels)
        texel = CARD_COLORS[0];
    void * bits = texels;
    HGrTexture texture = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, 0);
    const uint32_t op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 8);
    ASSERT_TRUE(material);
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    const FrameId strip = FrameCreate(Root(), 0, 45, FrameDefProc, nullptr, nullptr);
    FrameSetRect(strip, { 0, screen.h / 3 }, { screen.w, screen.h / 3 });
    const UiCardSelectParams params = { 0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8 };
    const FrameId select = FrameCreate(strip, FRAME_STYLE_FILL_PARENT, 1, UiCardSelectProc, (void *)&params,
        nullptr);
    UiCardAdd add = { 1, material, { 0, 0, 1, 1 } };
    FrameSendMsg(select, UI_CARDSELECT_MSG_ADD, &add, nullptr);

    // The face's extent on screen, once the card has flipped up and stays put.
    const int rgb[3] = { 0xE0, 0x20, 0x20 };
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    auto measure = [&] {
        x0 = (int)WIDTH, y0 = (int)HEIGHT, x1 = -1, y1 = -1;
        for (int y = 0; y < (int)HEIGHT; ++y)
            for (int x = 0; x < (int)WIDTH; ++x)
                if (Near(x, y, rgb, 40)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
    };
    int before = -1;
    const bool settled = Until([&] {
        Turn(100);
        Pump();
        if (s_pixels.size() != (size_t)WIDTH * HEIGHT)
            return false;
        measure();
        const int height = y1 - y0;
        const bool same = x1 > x0 && height == before;
        before = height;
        return same;
    });
    EXPECT_TRUE(settled) << "the card never showed";
    const float width = (float)(x1 - x0 + 1), height = (float)(y1 - y0 + 1);
    EXPECT_GT(width, 20.0f);
    EXPECT_NEAR(1.0f, height / width, 0.2f) << width << " x " << height;

    FrameDestroy(strip);
    GrMaterialDestroy(material);
    GrTextureDestroy(texture);
    Stop();
    Pump();
}

// The graphics page's resolutions from the modes Wine's adapter reports: after the three
// windowed choices one entry per size of more than 23 bits and at least 800 x 600, in
// order of width then height, with the default rate and that size's rates ascending.
TEST_F(UiCaptureTest, TheResolutionsAreTheAdaptersModes) {
    StartRoot();
    std::map<std::pair<uint32_t, uint32_t>, std::set<uint32_t>> sizes;
    TArray<DlgOptGrMode> modes;
    const uint32_t interfaceId = GrDeviceGetInterface(nullptr);
    DlgOptGrMode mode;
    for (uint32_t i = 0; GrDeviceEnumMode(interfaceId, 0, i, &mode.width, &mode.height, &mode.colorBits,
                                          &mode.refresh); ++i) {
        modes.Add(mode);
        if (mode.colorBits > 23 && mode.width >= 800 && mode.height >= 600)
            sizes[{ mode.width, mode.height }].insert({ 0, mode.refresh });
    }
    ASSERT_FALSE(sizes.empty()) << modes.Count() << " modes, none to offer";

    TArray<DlgOptGrResolution> entries;
    TArray<uint32_t> refresh;
    DlgOptGrBuildResolutions(modes.Count(), modes.Ptr(), &entries, &refresh);
    ASSERT_EQ(DLG_OPTGR_WINDOWED_ENTRIES + sizes.size(), entries.Count());
    unsigned entry = DLG_OPTGR_WINDOWED_ENTRIES;
    for (const auto & size : sizes) {
        const DlgOptGrResolution & res = entries[entry++];
        EXPECT_EQ(size.first.first, res.width);
        EXPECT_EQ(size.first.second, res.height);
        EXPECT_EQ(std::vector<uint32_t>(size.second.begin(), size.second.end()),
            std::vector<uint32_t>(refresh.Ptr() + res.firstRefresh, refresh.Ptr() + res.firstRefresh + res.refreshCount))
            << res.width << " x " << res.height;
    }

    // The page lists as many.
    const FrameId page = FrameCreate(Root(), 0, 20, DlgOptGrProc, nullptr, L"Graphics");
    ASSERT_TRUE(page);
    uint32_t count = 0;
    FrameSendMsg(FrameGetChild(page, DLG_OPTGR_CHILD_RESOLUTION), CTL_DROPLIST_MSG_COUNT, &count, nullptr);
    EXPECT_EQ(entries.Count(), count);
    FrameDestroy(page);
    Stop();
    Pump();
}

//===========================================================================
// The game's controls in their art: a titled dialog with close button and grips, a
// checked box, a drop list, a list with a selected row and a tip box. Each art of
// tests/realm/gen_art.py is one colour (shaded a little from top to bottom) inside a
// border of two texels, so a pixel well inside an art's rectangle shows that colour.
//===========================================================================
struct Colour {
    int rgb[3];
};
// tests/realm/gen_art.py's flat_colour: the screens' palette (SCREEN_PALETTE) for the
// controls a player sees on the way in, each apart from SCENE_CLEAR, else a spread of
// the id's bits.
Colour FlatColour (uint32_t fileId) {
    static const struct {
        uint32_t fileId;
        Colour   colour;
    } s_palette[] = {
        { 134731, { { 70, 34, 30 } } },     // the dialog's title strip
        { 134711, { { 50, 58, 82 } } },     // the dialog's body with both grips
        { 134704, { { 150, 78, 40 } } },    // a button pushed or checked
        { 134705, { { 112, 46, 32 } } },    // a button at rest
        { 134713, { { 52, 44, 36 } } },     // a drop list
        { 143005, { { 44, 50, 72 } } },     // a tip box
        { 134717, { { 62, 54, 42 } } },     // a focused edit box
    };
    for (const auto & entry : s_palette)
        if (entry.fileId == fileId)
            return entry.colour;
    return { { (int)(40 + fileId * 37 % 200), (int)(40 + fileId * 91 % 200), (int)(40 + fileId * 53 % 200) } };
}

TEST_F(UiCaptureTest, TheControlsInTheirArt) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const float scale = FrameGetPixelScale();
    const FrameId root = Root();
    auto place = [&] (FrameId frame, const FrameRectF & rect) {
        FrameSetRect(frame, { rect.x0, rect.y0 }, { rect.x1 - rect.x0, rect.y1 - rect.y0 });
    };

    // The dialog: its art reaches 3 beyond the sides, 5 below and 12 above; the title strip
    // is the art's top 32.
    const FrameRectF dialogRect = { 40, 300, 340, 500 };
    const FrameId dialog = FrameCreate(root, 0, 41, FrameDefaultProc, nullptr, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, UI_CTLDLG_CLOSE | UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM);
    place(dialog, dialogRect);

    const FrameRectF boxRect = { 400, 460, 560, 490 };
    const CtlBtnCreateParam noLabel = { nullptr };
    const FrameId box = FrameCreate(root, CTLBTN_STYLE_CHECKBOX | UI_CTLBTN_STYLE_FRAMED, 42, UiCtlBtnProc,
        (void *)&noLabel, nullptr);
    FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
    place(box, boxRect);

    // A push button of the size the forms give: its art fills it, border to border.
    const FrameRectF pushRect = { 620, 460, 740, 494 };
    const CtlBtnCreateParam okLabel = { TextFromId(35) };
    place(FrameCreate(root, UI_CTLBTN_STYLE_FRAMED, 46, UiCtlBtnProc, (void *)&okLabel, nullptr), pushRect);

    const FrameRectF dropRect = { 400, 380, 600, 412 };
    const FrameId drop = FrameCreate(root, 0, 43, UiCtlDropListProc, nullptr, nullptr);
    place(drop, dropRect);

    const FrameRectF listRect = { 400, 200, 600, 340 };
    const FrameId list = FrameCreate(root, 0, 44, UiCtlListProc, nullptr, nullptr);
    CtlListItem row = {};
    row.fieldMask = FIELD_TEXT;
    row.text = (wchar_t *)TextFromId(25);
    FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, &row, nullptr);
    FrameSendMsg(list, CTL_LIST_MSG_SELECT, (void *)0, nullptr);
    place(list, listRect);

    const FrameRectF tipRect = { 650, 300, 850, 400 };
    const FrameId tip = FrameCreate(root, 0, 45, FrameDefaultProc, nullptr, nullptr);
    FrameAddClass(tip, UiCtlTipProc, 0);
    place(tip, tipRect);

    auto px = [&] (float units) { return (int)(units / scale); };
    struct Sample {
        float        x, y;          // interface units from the window's lower-left corner
        Colour       colour;
        const char * what;
    } samples[] = {
        { 150, dialogRect.y1 - 4, FlatColour(134731), "title strip" },              // R.y1 + 12 - 16
        { 150, 400, FlatColour(134711), "dialog body with both grips" },
        { dialogRect.x1 - 8 - 8 - 2, dialogRect.y1 - 2 - 8, FlatColour(134733), "close button" },   // {x1 - 24, y1 - 18, x1 - 8, y1 - 2}
        { 540, 475, FlatColour(134704), "checked box's background" },
        { 630, pushRect.y1 - 4, FlatColour(134705), "push button's art near its top" },
        { 630, pushRect.y0 + 4, FlatColour(134705), "push button's art near its bottom" },
        { 560 - 40, 396, FlatColour(134713), "drop list" },
        { dropRect.x0 + 4, dropRect.y1 - 3, FlatColour(134713), "drop list's art at its top left, under the insets" },
        // The selected row's highlight (122681, one flat colour of gen_art.py's HIGHLIGHTS).
        { 560, listRect.y1 - 8, { { 200, 200, 60 } }, "selected row" },
        { 750, 350, FlatColour(143005), "tip box" },
    };
    auto shows = [&] (const Sample & sample) {
        return Near(px(sample.x), (int)HEIGHT - 1 - px(sample.y), sample.colour.rgb);
    };
    // The art's files are read in the background: frames until every art is drawn.
    const bool drawn = DrawUntilShown(samples, shows);
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_controls.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "some art never showed";
    for (const Sample & sample : samples) {
        const int x = px(sample.x), y = (int)HEIGHT - 1 - px(sample.y);
        EXPECT_TRUE(shows(sample)) << sample.what << " at " << x << "," << y << ": " << std::hex << At(x, y);
    }
    // Outside the dialog's art: the art stops 3 beyond its side.
    // Outside the dialog the pre-game scene behind the controls.
    EXPECT_TRUE(Near(px(dialogRect.x0 - 8), (int)HEIGHT - 1 - px(400), SCENE_CLEAR))
        << std::hex << At(px(dialogRect.x0 - 8), (int)HEIGHT - 1 - px(400));
    Stop();
    Pump();
}

// The small controls: tabbed pages, a slider, a spinner, a hint box, a framed gap, a
// focused edit box with its caret and selection, and an open drop menu.
static uint32_t MenuCheckButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiCtlBtnProc;
        *((FrameMsgBaseClass *)data)->styles |= CTLBTN_STYLE_CHECKBOX;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

TEST_F(UiCaptureTest, TheSmallControlsInTheirArt) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const float scale = FrameGetPixelScale();
    const FrameId root = Root();
    auto place = [&] (FrameId frame, const FrameRectF & rect) {
        FrameSetRect(frame, { rect.x0, rect.y0 }, { rect.x1 - rect.x0, rect.y1 - rect.y0 });
    };

    const FrameRectF pagesRect = { 40, 400, 340, 600 };
    const FrameId pages = FrameCreate(root, 0, 51, UiCtlPagesProc, nullptr, nullptr);
    for (int32_t code = 0; code < 2; ++code) {
        const CtlPageItem item = { TextFromId(23 + code), 0, code, FrameDefaultProc, nullptr };
        FrameId page = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, (void *)&item, &page);
    }
    FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)0, nullptr);
    place(pages, pagesRect);

    const FrameRectF sliderRect = { 400, 560, 600, 592 };
    const CtlSliderRange range = { 0, 10 };
    place(FrameCreate(root, 0, 52, UiCtlSliderProc, (void *)&range, nullptr), sliderRect);

    const FrameRectF spinRect = { 640, 400, 656, 600 };
    const FrameId spinner = FrameCreate(root, 0, 53, UiCtlSpinnerProc, nullptr, nullptr);
    const CtlScrollRange spinRange = { 0, 100 };
    FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, (void *)&spinRange, nullptr);
    FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_PAGE, (void *)10, nullptr);
    place(spinner, spinRect);

    const FrameRectF hintRect = { 700, 450, 900, 600 };
    const FrameId hint = FrameCreate(root, 0, 54, FrameDefaultProc, nullptr, nullptr);
    FrameAddClass(hint, UiCtlHintProc, UI_CTLHINT_CLOSE);
    place(hint, hintRect);

    const FrameRectF gapRect = { 40, 350, 340, 362 };
    place(FrameCreate(root, UI_CTLGAP_STYLE_FRAMED, 55, UiCtlGapProc, nullptr, nullptr), gapRect);

    const FrameRectF editRect = { 400, 480, 640, 506 };
    const FrameId edit = FrameCreate(root, 0, 56, UiCtlEditBoxProc, nullptr, nullptr);
    place(edit, editRect);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)L"caret and selection", nullptr);
    const CtlEditSelection selection = { 2, 7 };
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_SELECTION, (void *)&selection, nullptr);

    const FrameRectF menuRect = { 400, 300, 560, 330 };
    const CtlBtnCreateParam menuLabel = { TextFromId(1120) };
    UiCtlDropMenuParam menuParam = { MenuCheckButtonProc, (void *)&menuLabel };
    const FrameId menu = FrameCreate(root, 0, 57, UiCtlDropMenuProc, &menuParam, nullptr);
    place(menu, menuRect);
    Turn();
    FrameSetFocus(edit);
    FrameSendMsg(FrameGetChild(menu, UI_CTLMENU_CHILD_BUTTON), CTLBTN_MSG_CLICK, nullptr, nullptr);
    for (uint32_t id = 1; id <= 3; ++id) {
        const UiCtlDropMenuItem item = { 10 + id, { nullptr, nullptr, nullptr, TextFromId(id == 1 ? 23 : 24) } };
        FrameSendMsg(menu, UI_CTLMENU_MSG_ADD, (void *)&item, nullptr);
    }

    auto px = [&] (float units) { return (int)(units / scale); };
    struct Sample {
        float        x, y;          // interface units from the window's lower-left corner
        Colour       colour;
        const char * what;
    } samples[] = {
        { 190, 430, FlatColour(134720), "page" },
        { pagesRect.x0 + 8 + 6, pagesRect.y1 - 13, FlatColour(134721), "the chosen page's tab" },
        { 500, 576, FlatColour(134729), "slider track" },
        { 648, 450, FlatColour(134725), "spinner track" },
        { 800, 500, FlatColour(151817), "hint box" },
        { 190, 356, FlatColour(294789), "framed gap" },
        { 630, 493, FlatColour(134717), "focused edit box" },
        // The edit's art is its whole box: the text's insets lie inside the art's border.
        { editRect.x0 + 3, 493, FlatColour(134717), "focused edit box's art left of its text" },
        { 420, menuRect.y0 - 8, FlatColour(143005), "open drop menu" },
    };
    auto shows = [&] (const Sample & sample) {
        return Near(px(sample.x), (int)HEIGHT - 1 - px(sample.y), sample.colour.rgb);
    };
    const bool drawn = DrawUntilShown(samples, shows);
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_controls_small.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "some art never showed";
    for (const Sample & sample : samples) {
        const int x = px(sample.x), y = (int)HEIGHT - 1 - px(sample.y);
        EXPECT_TRUE(shows(sample)) << sample.what << " at " << x << "," << y << ": " << std::hex << At(x, y);
    }
    EXPECT_TRUE(FrameGetChild(menu, UI_CTLMENU_CHILD_LIST));
    Stop();
    Pump();
}

// The creation state bar's marks: every step before the current one shows its tick over
// its disc. Both come from one image of one material, so in one content layer the draw's
// sort (which keeps no order among equal keys) put some ticks under their discs.
const int STATE_TICK[3] = { 240, 224, 170 };   // gen_art.py's CHECK_TICK

TEST_F(UiCaptureTest, EveryStepDoneShowsItsTickOverItsDisc) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const float scale = FrameGetPixelScale();
    const float size = 32, gap = 48, bottom = 100;
    // Siblings of one depth, as the bar's items are, a dozen to give the sort its chances.
    const unsigned ITEMS = 12;
    uint32_t current = CREATE_STATE_NAME;
    for (unsigned index = 0; index < ITEMS; ++index) {
        const CharCreateStateItemParam param = { index, index % CREATE_STATE_NAME, 1 };
        const CharCreateStateItemParam * paramPtr = &param;
        const FrameId item = FrameCreate(Root(), 0, 60 + index, CharCreateStateItemProc, (void *)paramPtr, nullptr);
        FrameSetRect(item, { 40 + gap * (float)index, bottom }, { size, size });
        FrameSendMsg(item, CHAR_CREATE_ITEM_MSG_STATE, &current, nullptr);
    }
    // Pixels of the tick's colour in item index's box.
    auto ticks = [&] (unsigned index) {
        const int x0 = (int)((40 + gap * (float)index) / scale), x1 = (int)((40 + gap * (float)index + size) / scale);
        const int y0 = (int)HEIGHT - (int)((bottom + size) / scale), y1 = (int)HEIGHT - (int)(bottom / scale);
        unsigned count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += Near(x, y, STATE_TICK, 40);
        return count;
    };
    std::vector<unsigned> indexes(ITEMS);
    for (unsigned index = 0; index < ITEMS; ++index)
        indexes[index] = index;
    const bool drawn = DrawUntilShown(indexes, [&] (unsigned index) { return ticks(index) >= 4; });
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_state_bar.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "some tick never showed over its disc";
    for (unsigned index = 0; index < ITEMS; ++index)
        EXPECT_GE(ticks(index), 4u) << "item " << index;
    Stop();
    Pump();
}

// An item slot (icon, a count of 250, key label 1), a row of colour swatches, a guild
// tabard and an empty slot's frame art on Wine's device, against the art of tests/realm/gen_art.py: atlas cells in
// item_cell_colour and the swatch rings; the item model's picture (gen_content.py
// ICON_MODELS) and the cape cloth of the realm's composite set (compositewriter.py).
uint32_t ItemCellColour (uint32_t fileId, uint32_t cell) {
    const uint32_t r = 30 + (fileId + 61 * cell) * 37 % 200, g = 30 + (fileId + 29 * cell) * 91 % 200;
    const uint32_t b = 30 + (fileId + 17 * cell) * 53 % 200;
    return r << 16 | g << 8 | b;
}

TEST_F(UiCaptureTest, AnItemSlotSwatchesAndATabard) {
    StartRoot();
    AddComposites();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const float scale = FrameGetPixelScale();
    auto px = [&] (float units) { return (int)(units / scale); };
    const uint32_t RED_ITEM_MODEL = 0x7212;       // gen_content.py ICON_MODELS
    itemfeed::Item(61, RED_ITEM_MODEL, 0, 1, 250);
    const float h = 192 * scale, s = 1.1111112f * h;       // a slot 192 pixels high
    GmCtlItemCreate create = { 61, 0, GM_ITEM_COUNT, GM_CTL_ITEM_INVENTORY };
    const FrameId item = FrameCreate(Root(), 0, 41, GmCtlItemImageProc, &create, nullptr);
    FrameSetRect(item, { 0, 0 }, { 0.8125f * s, h });
    FrameSendMsg(item, GM_ITEM_MSG_SET_KEY, (void *)(uintptr_t)49, nullptr);
    const uint32_t colors[3] = { 0, 0x40, 0x80 };
    GmColorPickCreate pick = { colors, GM_COLOR_KIND_ITEM, 0, 3, 1, 1 };
    const FrameId swatches = FrameCreate(Root(), 0, 42, GmCtlColorPickProc, &pick, nullptr);
    const float cell = 64 * scale;
    FrameSetRect(swatches, { 300 * scale, 0 }, { 3 * cell, cell });
    UiTabardDesign design = { 2, nullptr };
    const FrameId tabard = FrameCreate(Root(), 0, 43, UiTabardProc, &design, nullptr);
    FrameSetRect(tabard, { 600 * scale, 0 }, { 100 * scale, 100 * scale });
    // An empty slot: its frame art's ring shows inside the overlay's ring.
    GmCtlItemCreate none = { 0, 0, 0, GM_CTL_ITEM_INVENTORY };
    const FrameId empty = FrameCreate(Root(), 0, 44, GmCtlItemImageProc, &none, nullptr);
    FrameSetRect(empty, { 800 * scale, 0 }, { 0.8125f * s, h });

    struct Sample {
        int      x, y;              // pixels from the window's lower-left corner
        uint32_t rgb;
        const char * what;
    } samples[] = {
        { px(0.2f * s), px(0.3f * s), 0xDC2828, "icon" },
        { px(0.01f * s), px(0.3f * s), ItemCellColour(108154, 0), "overlay ring" },
        // The digits' cells, read at their outer lower corners (each glyph stands in the middle,
        // each digit's cell over the left of the next one's).
        { px(0.03f * s), px(0.655f * s), ItemCellColour(107278, 2), "hundreds digit 2" },
        { px(0.655f * s), px(0.655f * s), ItemCellColour(107278, 0), "units digit 0" },
        { px(0.59f * s), px(0.22f * s), ItemCellColour(143031, 0), "key label 1" },
        { 308, 32, ItemCellColour(175123, 0), "first swatch's ring at rest" },
        // The checked swatch grows to its whole cell (a resting one is 0.85 of it).
        { 367, 32, ItemCellColour(175123, 2), "checked swatch's ring, grown" },
        // Colour 0 is no dye: the identity shift leaves the grey fill as it is.
        { 332, 32, 0xC8C8C8, "first swatch's fill" },
        // Between the two reds of the cape cloth's checker, which team colour 2 keeps.
        { 650, 50, 0xCD6666, "tabard in team colour 2" },
        { 800 + px(0.085f * s), px(0.5f * s), ItemCellColour(108152, 0), "empty slot's frame art" },
    };
    auto shows = [&] (const Sample & sample) {
        const int y = (int)HEIGHT - 1 - sample.y;
        const int rgb[3] = { (int)(sample.rgb >> 16), (int)(sample.rgb >> 8 & 0xFF), (int)(sample.rgb & 0xFF) };
        return Near(sample.x, y, rgb, 28);
    };
    const bool drawn = DrawUntilShown(samples, shows);
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_items.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "some art never showed";
    for (const Sample & sample : samples) {
        const int y = (int)HEIGHT - 1 - sample.y;
        EXPECT_TRUE(shows(sample)) << sample.what << " at " << sample.x << "," << y << ": " << std::hex
            << At(sample.x, y);
    }
    // Beside the 50-pixel tabard in its 100-pixel frame, right of the login dialog and
    // above the login screen's bottom bar (the lowest 64 pixels): the scene behind.
    EXPECT_TRUE(Near(690, (int)HEIGHT - 1 - 90, SCENE_CLEAR)) << std::hex << At(690, (int)HEIGHT - 1 - 90);
    FrameDestroy(item);
    FrameDestroy(swatches);
    FrameDestroy(tabard);
    FrameDestroy(empty);
    ItemCliReset();
    Stop();
    Pump();
}

// The options window where the form puts it, with its general, sound and key-binding
// pages laid out: the general page's labels one width with their controls in one column
// beside them, the key page's right column at least 162 wide with its 130-wide buttons.
TEST_F(UiCaptureTest, TheOptionPages) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId options = FrameCreate(Root(), 0x20, UI_ROOT_CHILD_OPTIONS, UiCtlOptionsProc, nullptr, L"Options");
    FrameAddClass(options, UiCtlDlgProc, UI_CTLDLG_CLOSE | UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM | UI_CTLDLG_TITLE);
    FrameSetTitle(options, TextFromId(1345));
    FrameSetName(Root(), L"UiOptions");
    const FrameId pages = FrameGetChild(options, DLG_OPTIONS_CHILD_PAGES);
    ASSERT_TRUE(pages);
    auto rect = [] (FrameId frame) {
        FramePointF position = { 0, 0 };
        FrameSizeF size = { 0, 0 };
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        return FrameRectF{ position.x, position.y, position.x + size.w, position.y + size.h };
    };
    const struct {
        int32_t         code;
        const wchar_t * file;
    } shots[] = { { DLG_OPTIONS_PAGE_GENERAL, L"ui_options_general.bmp" }, { DLG_OPTIONS_PAGE_SOUND, L"ui_options_sound.bmp" },
                  { DLG_OPTIONS_PAGE_KEYS, L"ui_options_keys.bmp" } };
    for (const auto & shot : shots) {
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)shot.code, nullptr);
        const FrameId shown = DlgOptionsGetPage(options, shot.code);
        ASSERT_TRUE(shown);
        // Frames until the page's first text has arrived (the others come with it), then
        // until it has been laid out again with them.
        TArray<wchar_t> first;
        ASSERT_TRUE(Until([&] {
            Pump();
            CtlTextGetText(FrameGetChild(shown, 0), &first);
            return first.Count() > 1;
        })) << "page " << shot.code;
        for (int i = 0; i < 20; ++i) {
            Turn();
            Pump();
        }
        ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
        screenshot::WriteBesideProgram(shot.file, s_pixels.data(), WIDTH, HEIGHT);
        if (shot.code == DLG_OPTIONS_PAGE_GENERAL) {
            const FrameRectF first = rect(FrameGetChild(shown, 0));
            for (uint32_t label : { 1u, 2u, 3u, 26u, 27u, 28u }) {
                EXPECT_FLOAT_EQ(first.x1 - first.x0, rect(FrameGetChild(shown, label)).x1 - rect(FrameGetChild(shown, label)).x0)
                    << "label " << label;
                EXPECT_GT(rect(FrameGetChild(shown, label)).x1 - rect(FrameGetChild(shown, label)).x0, 10.0f);
            }
            for (uint32_t control : { 30u, 31u, 32u, 4u, 33u, 34u, 35u })
                EXPECT_FLOAT_EQ(first.x1, rect(FrameGetChild(shown, control)).x0) << "control " << control;
            EXPECT_LT(rect(FrameGetChild(shown, 35)).y0, rect(FrameGetChild(shown, 30)).y0) << "one column, top down";
        }
        if (shot.code == DLG_OPTIONS_PAGE_KEYS) {
            const FrameRectF bound = rect(FrameGetChild(shown, 5));
            EXPECT_GE(bound.x1 - bound.x0, 162.0f);
            for (uint32_t button : { 9u, 10u, 11u, 12u })
                EXPECT_FLOAT_EQ(130.0f, rect(FrameGetChild(shown, button)).x1 - rect(FrameGetChild(shown, button)).x0);
            EXPECT_LT(rect(FrameGetChild(shown, 2)).x1, bound.x0) << "the action list left of the right column";
        }
    }
    Stop();
    Pump();
}

//===========================================================================
// The options window opened on its customisation page over two windows of the test's
// own: the overlay of the left one at rest (a grey outline); the right one dragged by its
// top-left handle past the size its window measures, so that its overlay has the focus
// (yellow), a solid outline round the window, a dashed one round itself and its handles.
// The outlines are held against where the drag puts them.
//===========================================================================
const FrameSizeF CUSTOMIZE_MEASURED = { 100, 80 };
const uint32_t   CUSTOMIZE_CODES[] = { 1, 2 };
const uint32_t   CUSTOMIZE_FLAGS[] = { 0, 0 };
const uint32_t   CUSTOMIZE_PREFS[] = { 30, 31 };

uint32_t CustomizeParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CUSTOMIZE_QUERY) {
        *(DlgCustomizeQuery *)data = { hdr.frameId, 2, CUSTOMIZE_CODES, CUSTOMIZE_FLAGS, CUSTOMIZE_PREFS, 20 };
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t CustomizeWindowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *((const FrameMsgMeasure *)data)->answer = CUSTOMIZE_MEASURED;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

TEST_F(UiCaptureTest, TheCustomizePageWithItsOverlays) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const float scale = FrameGetPixelScale();
    FrameSizeF root;
    FrameGetRootSize(&root);
    for (uint32_t pref : CUSTOMIZE_PREFS)
        PrefResetWindow(pref);
    const FrameId parent = FrameCreate(Root(), 0, 60, CustomizeParentProc, nullptr, nullptr);
    FrameSubscribeMsg(parent, UI_MSG_CUSTOMIZE_QUERY);
    FrameSetRect(parent, { 0, 0 }, root);
    const FrameRectF rest = { 20, 400, 170, 520 };      // x0, y0, x1, y1 in units
    const FrameRectF start = { 860, 400, 1000, 500 };
    const FrameRectF * rects[] = { &rest, &start };
    for (unsigned i = 0; i < 2; ++i)
        FrameSetRect(FrameCreate(parent, 0, CUSTOMIZE_CODES[i], CustomizeWindowProc, nullptr, nullptr),
            { rects[i]->x0, rects[i]->y0 }, { rects[i]->x1 - rects[i]->x0, rects[i]->y1 - rects[i]->y0 });
    Turn();
    const FrameId options = FrameCreate(Root(), 0x20 | DLG_OPTIONS_STYLE_CUSTOMIZE, UI_ROOT_CHILD_OPTIONS,
        UiCtlOptionsProc, nullptr, L"Options");
    FrameAddClass(options, UiCtlDlgProc, UI_CTLDLG_CLOSE | UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM | UI_CTLDLG_TITLE);
    FrameSetTitle(options, TextFromId(1345));
    FrameSetName(Root(), L"UiOptions");
    Turn();
    Turn();
    ASSERT_TRUE(FrameIsShown(FrameGetChild(parent, 21))) << "the overlays show with the page";

    // The drag, held: the overlay grows to its handle, the window keeps its measured size
    // against the right and bottom edges.
    const FramePointF grab = { start.x0 + 2, start.y1 - 2 }, moved = { -60, 40 };
    auto mouse = [&] (float x, float y, uint32_t buttons) {
        return EventMouseData{ EVENT_BUTTON_NONE, 0, x / root.w, y / root.h, buttons, 0 };
    };
    EventMouseData event = mouse(grab.x, grab.y, 0);
    Raise(EVENT_MOUSE_MOVE, sizeof(event), &event);
    event.button = 0;
    event.buttons = 1;
    Raise(EVENT_BUTTON_DOWN, sizeof(event), &event);
    event = mouse(grab.x + moved.x, grab.y + moved.y, 1);
    Raise(EVENT_MOUSE_MOVE, sizeof(event), &event);
    const FrameRectF overlay = { start.x0 + moved.x, start.y0, start.x1, start.y1 + moved.y };
    const FrameRectF target = { start.x1 - CUSTOMIZE_MEASURED.w, start.y0, start.x1, start.y0 + CUSTOMIZE_MEASURED.h };

    auto px = [&] (float units) { return (int)(units / scale); };
    auto row = [&] (float units) { return (int)HEIGHT - 1 - px(units); };
    const int grey[3] = { 0xC8, 0xC8, 0xC8 }, yellow[3] = { 0xFF, 0xFF, 0x00 };
    // A line of the outline lies within a pixel or two of where its edge maps.
    auto nearLine = [&] (float x, float y, const int rgb[3]) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (Near(px(x) + dx, row(y) + dy, rgb, 40))
                    return true;
        return false;
    };
    // The share of yellow along a horizontal edge between x0 and x1, on its best row.
    auto yellowShare = [&] (float x0, float x1, float y) {
        double best = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            int on = 0, all = 0;
            for (int x = px(x0); x < px(x1); ++x, ++all)
                on += Near(x, row(y) + dy, yellow, 40);
            best = std::max(best, all ? (double)on / all : 0.0);
        }
        return best;
    };
    struct Sample {
        float        x, y;
        const int *  rgb;
        const char * what;
    } samples[] = {
        { rest.x0, (rest.y0 + rest.y1) / 2, grey, "the resting overlay's outline" },
        { target.x0, (target.y0 + target.y1) / 2, yellow, "the dragged window's outline" },
        { overlay.x1 + 2, (overlay.y0 + overlay.y1) / 2 + 4, yellow, "the right handle's top edge" },
        { overlay.x0 - 4, overlay.y1 - 2, yellow, "the top-left handle's left edge" },
    };
    const bool drawn = DrawUntilShown(samples, [&] (const Sample & s) { return nearLine(s.x, s.y, s.rgb); });
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_options_customize.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "some outline never showed";
    for (const Sample & s : samples)
        EXPECT_TRUE(nearLine(s.x, s.y, s.rgb)) << s.what << " at " << px(s.x) << "," << row(s.y);
    // Dashed where the overlay runs past its window, solid where the window's edge is.
    const double dashed = yellowShare(overlay.x0 + 8, target.x0 - 8, overlay.y0);
    EXPECT_GT(dashed, 0.3) << "the overlay's dashed bottom edge";
    EXPECT_LT(dashed, 0.7) << "the overlay's dashed bottom edge";
    EXPECT_GT(yellowShare(target.x0 + 8, target.x1 - 8, target.y1), 0.9) << "the window's solid top edge";

    event = mouse(grab.x + moved.x, grab.y + moved.y, 0);
    event.button = 0;
    Raise(EVENT_BUTTON_UP, sizeof(event), &event);
    FrameDestroy(options);
    FrameDestroy(parent);
    for (uint32_t pref : CUSTOMIZE_PREFS)
        PrefResetWindow(pref);
    Stop();
    Pump();
}

//===========================================================================
// The progress bars at half and the loading screen, each sampled where the sliding fill
// puts the image's filled side and its empty side: the leading edge at
// e = round(x0 + (x1 - x0 - (edgeEnd - edgeStart)) / 2) of the bar's client rectangle.
// gen_art.py's fill images are their colour left of the edge and FILL_EMPTY right of it.
//===========================================================================
const int FILL_EMPTY[3] = { 30, 30, 30 };

struct FillSample {
    int x, y;       // pixels from the window's top-left corner
};
// A point of the filled side and one of the empty side of a bar at half.
void HalfFillSamples (FrameId bar, float scale, int edgeStart, int edgeEnd, FillSample * filled, FillSample * empty) {
    FramePointF position;
    FrameSizeF size;
    FrameGetRects(bar, &position, &size, nullptr, nullptr);
    FrameRectF insets;
    FrameGetInsets(&insets, bar);
    const float x0 = position.x + insets.x0, x1 = position.x + size.w - insets.x1;
    const float yMid = position.y + insets.y0 + (size.h - insets.y0 - insets.y1) / 2;
    const float g = (float)(edgeEnd - edgeStart);
    const float e = std::round(x0 + (x1 - x0 - g) / 2);
    const float a = g < 0 ? e + g : e, b = g < 0 ? e : e + g;
    const int y = (int)HEIGHT - 1 - (int)(yMid / scale);
    *filled = { (int)((x0 + a) / 2 / scale), y };
    *empty = { (int)((b + x1) / 2 / scale), y };
}

TEST_F(UiCaptureTest, TheFourBarsAtHalf) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const float scale = FrameGetPixelScale();
    auto make = [&] (FrameProc proc, uint32_t code, const FrameRectF & rect) {
        const FrameId bar = FrameCreate(Root(), 0, code, proc, nullptr, nullptr);
        FrameSetRect(bar, { rect.x0, rect.y0 }, { rect.x1 - rect.x0, rect.y1 - rect.y0 });
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)50, nullptr);
        return bar;
    };
    const FrameId action = make(UiCtlProgressActionProc, 41, { 100, 600, 500, 624 });
    FrameSendMsg(action, UI_CTL_PROGRESS_MSG_SKIN, (void *)0, nullptr);
    const FrameId color = make(UiCtlProgressColorProc, 42, { 100, 540, 500, 560 });
    const FrameId stat = make(UiCtlProgressProc, 43, { 100, 480, 500, 500 });
    FrameSendMsg(stat, UI_CTL_PROGRESS_MSG_STAT_SKIN, (void *)0, nullptr);
    const FrameId thin = make(UiCtlProgressThinProc, 44, { 100, 440, 500, 444 });
    const FrameId thumb = FrameCreate(Root(), UI_CTLTHUMB_STYLE_NO_CAPTION | UI_CTLTHUMB_STYLE_NO_BORDER, 45,
        UiCtlThumbProc, (void *)(uintptr_t)61, nullptr);
    FrameSetRect(thumb, { 600, 440 }, { 128, 128 });
    // The bars' rectangles come with the next layout.
    Turn();

    struct Sample {
        FillSample   at;
        int          rgb[3];
        const char * what;
    };
    std::vector<Sample> samples;
    auto add = [&] (FrameId bar, int edgeStart, int edgeEnd, const int rgb[3], const char * what) {
        FillSample filled, empty;
        HalfFillSamples(bar, scale, edgeStart, edgeEnd, &filled, &empty);
        samples.push_back({ filled, { rgb[0], rgb[1], rgb[2] }, what });
        samples.push_back({ empty, { FILL_EMPTY[0], FILL_EMPTY[1], FILL_EMPTY[2] }, what });
    };
    const int red[3] = { 200, 60, 60 }, marker[3] = { 240, 160, 40 }, stat0[3] = { 40, 200, 60 };
    add(action, 180, 186, red, "action bar, skin 0");
    add(color, 6, 5, marker, "colour bar: the marker fill over the base");
    add(stat, 5, 4, stat0, "stat bar, skin 0");
    // The thin bar: white from its first pixel up to half of the inner ones, black after.
    FramePointF position;
    FrameSizeF size;
    FrameGetRects(thin, &position, &size, nullptr, nullptr);
    const int thinY = (int)HEIGHT - 1 - (int)((position.y + size.h / 2) / scale);
    samples.push_back({ { (int)((position.x + size.w / 4) / scale), thinY }, { 255, 255, 255 }, "thin bar's fill" });
    samples.push_back({ { (int)((position.x + size.w * 3 / 4) / scale), thinY }, { 0, 0, 0 }, "thin bar's rest" });
    // A map without a picture: the solid square.
    samples.push_back({ { (int)(664 / scale), (int)HEIGHT - 1 - (int)(504 / scale) }, { 255, 0, 255 },
                        "thumbnail without a picture" });

    auto shows = [&] (const Sample & sample) { return Near(sample.at.x, sample.at.y, sample.rgb, 28); };
    const bool drawn = DrawUntilShown(samples, shows);
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_progress.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "some fill never showed";
    for (const Sample & sample : samples)
        EXPECT_TRUE(shows(sample)) << sample.what << " at " << sample.at.x << "," << sample.at.y << ": " << std::hex
                                   << At(sample.at.x, sample.at.y);
    Stop();
    Pump();
}

DnTrackProgress s_loadingProgress;

TEST_F(UiCaptureTest, TheLoadingScreen) {
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const float scale = FrameGetPixelScale();
    ConstMissionClientData row = ConstMissionEmptyRow();
    row.region = 3;                 // art 134773: (40, 120, 90) with a white band
    row.nameText = 691;
    ConstMissionStandIn(100, row);
    s_loadingProgress = DnTrackProgress();
    s_loadingProgress.signature = 1;
    s_loadingProgress.percent = 50;
    s_loadingProgress.stage = DNTRACK_STAGE_DOWNLOADING;
    s_loadingProgress.bytes = 512000;
    s_loadingProgress.bytesLeft = 512000;
    s_loadingProgress.filesLeft = 4;
    static const UiLoadingDownloads s_downloads = {
        [] {}, [] {}, [] (bool, bool) {}, [] {}, [] (DnTrackProgress * out) { *out = s_loadingProgress; },
    };
    UiLoadingSetDownloads(&s_downloads);
    UiLoadingParams params = { 100, 0, 0 };
    Broadcast(UI_MSG_LOADING, &params);
    const FrameId loading = Child(UI_GAME_CHILD_LOADING);
    ASSERT_TRUE(loading);
    const FrameId bar = FrameGetChild(loading, UI_LOADING_CHILD_BAR);
    const FrameId status = FrameGetChild(loading, UI_LOADING_CHILD_STATUS);

    const int art[3] = { 40, 120, 90 }, green[3] = { 60, 200, 60 }, barCap[3] = { 76, 32, 28 };
    FillSample filled = {}, empty = {};
    TArray<wchar_t> text;
    const bool drawn = Until([&] {
        Pump();
        HalfFillSamples(bar, scale, 180, 186, &filled, &empty);
        CtlTextGetText(status, &text);
        return s_pixels.size() == (size_t)WIDTH * HEIGHT && Near(150, 450, art) && Near(filled.x, filled.y, green)
            && Near(40, 20, barCap) && text.Count() > 1;
    });
    // A few more frames for the texts to be drawn where they were laid out.
    for (int i = 0; i < 5; ++i) {
        Turn();
        Pump();
    }
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    screenshot::WriteBesideProgram(L"ui_loading.bmp", s_pixels.data(), WIDTH, HEIGHT);
    EXPECT_TRUE(drawn) << "the art, the bar or the texts never showed";
    EXPECT_STREQ(L"500 KB of 1,000 KB", text.Ptr());
    EXPECT_TRUE(Near(150, 450, art)) << "art " << std::hex << At(150, 450);
    EXPECT_TRUE(Near(40, 20, barCap)) << "the bar art along the top " << std::hex << At(40, 20);
    EXPECT_TRUE(Near(filled.x, filled.y, green)) << "bar filled " << std::hex << At(filled.x, filled.y);
    EXPECT_TRUE(Near(empty.x, empty.y, FILL_EMPTY)) << "bar empty " << std::hex << At(empty.x, empty.y);
    // The status text's pixels above the bar's left end.
    FramePointF position;
    FrameSizeF size;
    FrameGetRects(status, &position, &size, nullptr, nullptr);
    const Placement box = { (int)(position.x / scale), (int)HEIGHT - 1 - (int)((position.y + size.h) / scale),
                            (int)(size.w / scale), (int)(size.h / scale) };
    EXPECT_GT(Bright(box), 10u) << "the status text";
    ConstMissionStandInReset();
    Stop();
    Pump();
}

// The game screen: the realm's client map, downloaded from its file servers, loaded
// through the Game frame's map load and drawn by the game view with the played character
// standing at the start. Where the sky, the terrain and the character must be is
// computed from the map (the terrain's height at the start), the start and the camera's
// start view, not read from a stored picture; tests/realm/mapshot.py checks the capture
// left beside the program (ui_game.png, its arguments in ui_game.args) the same way.

// The map, and the composite data file with the files it needs (the realm's composite set:
// the character of race 1, sex 1 is 62 units tall, scaled by its height), as the realm
// serves them.
const uint32_t GAME_FILES[] = { 0x3042, 13290 };
const float    GAME_BODY_HEIGHT = 62;
// The writer's first start point (tests/realm/mapwriter.py) and a facing of our own.
const float    GAME_START_X = 100, GAME_START_Y = -200, GAME_FACING = 0.6f;
// The body is a box of 16 x 12 units: its corners lie within BODY_RADIUS of its axis,
// and every point within BODY_INNER of the axis lies inside it.
const float    BODY_RADIUS = 10, BODY_INNER = 5;
// Above a body of the summary's race and sex the ground shows: a body of race 0 and
// sex 0 would rise 8 units higher.
const float    BODY_ABOVE = 4;
const int      TOP_MARGIN = 30, HORIZON_MARGIN = 12, COLOUR_TOLERANCE = 40;

struct Rect {
    float x0, y0, x1, y1;
    void Add (const FramePointF & p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    bool Holds (int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
const Rect EMPTY_RECT = { 1e9f, 1e9f, -1e9f, -1e9f };

// Where the game screen's picture shows the character, and its horizon: the view's
// projection from the camera's start view, as the game view sets it.
class CGameShot {
public:
    CGameShot (FrameId view, const UiStartPos & start, float facing, float bodyHeight) {
        MathVec3 eye, target;
        GmCamComputeStart(start, facing, &eye, &target);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        FrameSetCamera(view, GmCamGetFov(), 48000, 2);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
        const float ground = MapQueryTerrainAltitude({ start.x, start.y }, 0);
        horizon = Project({ target.x + 40000 * std::cos(facing), target.y + 40000 * std::sin(facing), ground }).y;
        for (int a = 0; a < 16; ++a) {
            const float x = start.x + BODY_RADIUS * std::cos(a * 3.14159265f / 8);
            const float y = start.y + BODY_RADIUS * std::sin(a * 3.14159265f / 8);
            outer.Add(Project({ x, y, ground }));
            outer.Add(Project({ x, y, ground - bodyHeight }));
        }
        above = Project({ start.x, start.y, ground - bodyHeight - BODY_ABOVE });
        for (float side : { -BODY_INNER, BODY_INNER })
            for (float up : { 0.1f, 0.9f })
                inner.Add(Project({ start.x - side * std::sin(facing), start.y + side * std::cos(facing),
                                    ground - up * bodyHeight }));
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }

    float       horizon = 0;
    FramePointF above = {};     // on the body's axis, just above its top
    Rect        outer = EMPTY_RECT;
    Rect        inner = EMPTY_RECT;

private:
    static FramePointF Project (const MathVec3 & world) {
        MathVec3 v = world;
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
        MathVec4 p = { v.x, v.y, v.z, 1 };
        GrTransformClipPlanes(1, &p);
        return { (p.x / p.w * 0.5f + 0.5f) * WIDTH, (0.5f - p.y / p.w * 0.5f) * HEIGHT };
    }
};

bool SameColour (uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)) > COLOUR_TOLERANCE)
            return false;
    return true;
}

TEST_F(UiCaptureTest, TheGameScreenShowsTheMapWithTheCharacterStanding) {
    // A run that fails leaves no picture of an earlier one behind.
    DeleteFileW(diskfile::ExeFile(L"ui_game.png").c_str());
    StartRoot();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    Realm("files reset");
    // The flat test map, whose sky is one colour: the place's picture is tools/run's.
    Realm("files map flat");
    std::string said;
    ASSERT_TRUE(realm::FetchFiles(m_archive, GAME_FILES, ARRSIZE(GAME_FILES), &said)) << said;
    CompositeStartup();
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath((uint32_t)strtoul(Realm("files fileid 0x3042").c_str(), nullptr, 16), path);

    // The played character, as the account's list has it.
    NetCliCharacterInfo * character = NetCliFindOrAddCharacter(L"Aria");
    const uint32_t appearance = CharCliAppearanceEncode(4, 1) | CharCliAppearanceEncode(6, 1);
    character->summaryBytes = sizeof(uint32_t) * 2;
    memcpy(character->summary, &appearance, sizeof(appearance));
    MissionCliSetCharacter(*character);

    UiLoadingParams params = { 100, 0, 1 };
    Broadcast(UI_MSG_LOADING, &params);
    uint32_t loaded = 0;
    UiMsgMapLoad load = { path, 3, 0, { GAME_START_X, GAME_START_Y, 0, 0 }, GAME_FACING, 0, &loaded };
    Broadcast(UI_MSG_MAP_LOAD, &load);
    ASSERT_EQ(1u, loaded);
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    ASSERT_EQ(UI_STATE_GAME, UiGetState());
    const FrameId view = Child(CONTROL_GAME_VIEW);
    ASSERT_TRUE(view);
    // The loading screen fades out; the character's body stands once it is read.
    const bool faded = Until([&] {
        Pump();
        return !Child(UI_GAME_CHILD_LOADING) && s_pixels.size() == (size_t)WIDTH * HEIGHT;
    });
    // Where things are, once the view has its size.
    const CGameShot shot(view, load.start, GAME_FACING, GAME_BODY_HEIGHT);
    ASSERT_LT(TOP_MARGIN, shot.horizon - HORIZON_MARGIN);
    const bool shown = faded && Until([&] {
        Pump();
        const uint32_t beside = At((int)shot.outer.x0 - 10, (int)shot.inner.y1);
        return !SameColour(At((int)(shot.inner.x0 + shot.inner.x1) / 2, (int)(shot.inner.y0 + shot.inner.y1) / 2),
                           beside);
    });
    // The heads-up display's windows over the world (the character's bars, the selection
    // panel), in the picture's pixels.
    std::vector<Rect> hud;
    FrameSizeF viewSize = {};
    FrameGetSize(view, &viewSize);
    for (uint32_t code : { 108u, 109u, 111u })
        if (const FrameId window = FrameGetChild(view, code)) {
            FramePointF pos = {};
            FrameSizeF size = {};
            FrameGetRects(window, &pos, &size, nullptr, nullptr);
            const float sx = WIDTH / viewSize.w, sy = HEIGHT / viewSize.h;
            hud.push_back({ pos.x * sx, HEIGHT - (pos.y + size.h) * sy, (pos.x + size.w) * sx, HEIGHT - pos.y * sy });
        }
    const auto underHud = [&hud] (int x, int y) {
        for (const Rect & r : hud)
            if (r.Holds(x, y))
                return true;
        return false;
    };
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_game.png").c_str(), s_pixels.data(), WIDTH, HEIGHT));
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_game.args").c_str(), L"w")) {
        fprintf(args, "--start\n%g\n%g\n--facing\n%g\n--height\n%g\n", GAME_START_X, GAME_START_Y, GAME_FACING,
            GAME_BODY_HEIGHT);
        for (const Rect & r : hud)
            fprintf(args, "--hud\n%g\n%g\n%g\n%g\n", r.x0, r.y0, r.x1, r.y1);
        fclose(args);
    }
    EXPECT_TRUE(shown) << "the loading screen stayed or the character never showed";

    // Sky: one colour from below the window buttons to just above the horizon.
    const uint32_t sky = At(WIDTH / 2, TOP_MARGIN);
    unsigned skyPixels = 0, skySame = 0;
    for (int y = TOP_MARGIN; y < (int)(shot.horizon - HORIZON_MARGIN); y += 4)
        for (int x = 0; x < (int)WIDTH; x += 4, ++skyPixels)
            skySame += SameColour(At(x, y), sky);
    EXPECT_GE(skySame * 20, skyPixels * 19) << skySame << " of " << skyPixels << " sky pixels are " << std::hex << sky;
    // Terrain: the lower third, but the body and the heads-up display's windows over it,
    // unlike the sky.
    unsigned groundPixels = 0, groundOther = 0;
    for (int y = 2 * (int)HEIGHT / 3; y < (int)HEIGHT; y += 4)
        for (int x = 0; x < (int)WIDTH; x += 4)
            if (!shot.outer.Holds(x, y) && !underHud(x, y)) {
                ++groundPixels;
                groundOther += !SameColour(At(x, y), sky);
            }
    EXPECT_GE(groundOther * 20, groundPixels * 19) << groundOther << " of " << groundPixels << " ground pixels";
    // The character: in the middle third, and its body unlike the ground beside it.
    EXPECT_LE(WIDTH / 3.0f, shot.outer.x0);
    EXPECT_GE(2 * WIDTH / 3.0f, shot.outer.x1);
    const float middle = (shot.outer.y0 + shot.outer.y1) / 2;
    EXPECT_TRUE(middle >= HEIGHT / 3.0f && middle <= 2 * HEIGHT / 3.0f) << middle;
    unsigned bodyPixels = 0, bodyOther = 0;
    for (int y = (int)std::ceil(shot.inner.y0); y < (int)shot.inner.y1; ++y)
        for (int x = (int)std::ceil(shot.inner.x0); x < (int)shot.inner.x1; ++x, ++bodyPixels)
            bodyOther += !SameColour(At(x, y), At((int)shot.outer.x0 - 10, y))
                         && !SameColour(At(x, y), At((int)shot.outer.x1 + 10, y));
    EXPECT_GT(bodyPixels, 20u);
    EXPECT_GE(bodyOther * 10, bodyPixels * 7) << bodyOther << " of " << bodyPixels << " body pixels";
    EXPECT_TRUE(SameColour(At((int)shot.above.x, (int)shot.above.y), At((int)shot.outer.x0 - 10, (int)shot.above.y)))
        << "the body rises above the summary's height";
    Stop();
    Pump();
}

} // namespace
