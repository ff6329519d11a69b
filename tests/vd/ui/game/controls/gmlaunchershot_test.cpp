// On Wine's Direct3D 9 device: the start menu opened from the lower-right corner and the
// weapon bar with set 0 held, captured (ui_launcher.png) with the places the picture is
// checked against (ui_launcher.args) for tests/vd/ui/game/launchershot.py: the button's
// and the bar's rectangles and the list's items from the top down.
#include <gtest/gtest.h>
#include "gmctltest.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/controls/gmweaponbar.h"
#include "vd/ui/game/gmview.h"

namespace gmlaunchershottest {

using namespace gmctltest;

std::vector<uint32_t> s_launcherPixels;

// Reads each drawn frame's back buffer before it is presented.
uint32_t LauncherCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_launcherPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_launcherPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiLauncherShotTest : public GmViewUiControlTest {
protected:
    GmViewUiLauncherShotTest () : GmViewUiControlTest(true) {}
    // A frame's rectangle in pixels from the window's top left: x0 y0 x1 y1.
    void WriteRect (FILE * args, const char name[], FrameId frame) const {
        const FrameRectF r = RootRect(frame);
        const float scale = WIDTH / m_root.w;
        fprintf(args, "--%s %.2f %.2f %.2f %.2f\n", name, r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
            HEIGHT - r.y0 * scale);
    }
};

TEST_F(GmViewUiLauncherShotTest, TheOpenStartMenuAndTheWeaponBar) {
    DeleteFileW(diskfile::ExeFile(L"ui_launcher.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_launcher.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, LauncherCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    missiontest::Context().map = MISSION_CLI_MAP_NONE;
    uint32_t prefs[ITEM_PLAYER_EQUIP_SETS];
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        prefs[set] = PrefGetFlag(GM_WEAPON_BAR_PREF_FIRST + set);
        PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, 1);
    }

    const FrameId button = FrameCreate(m_parent, 0, GM_VIEW_CHILD_START_MENU, GmStartMenuBarProc, nullptr, nullptr);
    FrameSetRect(button, { m_root.w - 104, 20 }, { 84, 21 });
    const FrameId bar = FrameCreate(m_parent, 0, GM_VIEW_CHILD_WEAPON_BAR, GmWeaponBarProc, nullptr, nullptr);
    FrameSetRect(bar, { 100, 40 }, { 208, 64 });
    Turn();
    Press(Centre(button));
    Release(Centre(button));
    const FrameId list = FrameGetChild(button, GM_START_MENU_CHILD_LIST);
    ASSERT_TRUE(list);
    MoveTo({ 10, m_root.h / 2 });       // the pointer away from what is checked
    for (int i = 0; i < 30; ++i) {
        Turn(100);
        Pump();
    }
    s_launcherPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_launcherPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_launcher.png").c_str(), s_launcherPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_launcher.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--scale\n%.4f\n", WIDTH / m_root.w);
    WriteRect(args, "button", button);
    WriteRect(args, "bar", bar);
    fprintf(args, "--items");
    for (FrameId child = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, child))
        fprintf(args, " %d", FrameGetChildCode(child) < START_MENU_ITEMS ? (int)FrameGetChildCode(child) : -1);
    fprintf(args, "\n--active\n0\n");
    fclose(args);
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
        PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, prefs[set]);
}

} // namespace gmlaunchershottest
