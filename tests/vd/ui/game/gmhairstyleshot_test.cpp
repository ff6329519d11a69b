// On Wine's Direct3D 9 device: a stylist's face picker of six icons, the third selected,
// in a row as the dialog's form gives it (four icons wide, its bar under them, so that it
// scrolls), captured (ui_stylist.png) with the picker's rectangle, the shown icons' count,
// the selected icon, each shown icon's rectangle and the bar's (ui_stylist.args) for
// stylistshot.py, which finds the 84 x 84 icons in the picture by their colours,
// 0xFF100060, the selected one 0xFFF0D050, each framed on all four sides, and the bar drawn.
#include <gtest/gtest.h>
#include "controls/gmctltest.h"
#include "engine/frame/frameservice.h"
#include "engine/model/model.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmdollpicker.h"
#include "vd/ui/game/gmhairstyle.h"

namespace gmhairstyleshottest {

using namespace gmctltest;

// The picker's messages: the appearance field it picks, the highest choice, the base
// word and the selected choice.
const uint32_t PICKER_MSG_BASE = 84, PICKER_MSG_SELECT = 85, PICKER_MSG_HIGHEST = 86, PICKER_MSG_SLOT = 87;
const uint32_t FIELD_FACE = 0, FIELD_PROFESSION = 3;
const uint32_t HIGHEST = 5, SELECTED = 2, SHOWN = 4;
// The row's view (the picker's child 0) and its sideways bar (the view's child 2); the
// row's height as the form gives it: the icons over the bar and its gap.
const uint32_t VIEW_CHILD_HBAR = 2;
const float    ROW_HEIGHT = GM_DOLL_ICON_SIZE + 16 + 4;

std::vector<uint32_t> s_stylistPixels;

uint32_t StylistCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_stylistPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_stylistPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiStylistShotTest : public GmViewUiControlTest {
protected:
    GmViewUiStylistShotTest () : GmViewUiControlTest(true) {}
    void WriteRect (FILE * args, const char name[], const FrameRectF & r) const {
        const float scale = WIDTH / m_root.w;
        fprintf(args, "--%s %.2f %.2f %.2f %.2f\n", name, r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
            HEIGHT - r.y0 * scale);
    }
};

TEST_F(GmViewUiStylistShotTest, TheIconsStandInARowAndTheSelectedOneIsGold) {
    DeleteFileW(diskfile::ExeFile(L"ui_stylist.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_stylist.args").c_str());
    AddComposites();
    FrameSubscribeMsg(FrameCreate(0, 0, 0, StylistCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId picker = FrameCreate(m_parent, 0, GM_HAIR_CHILD_FACE_PICKER, GmStylistPickerProc, nullptr,
        L"FacePicker");
    FrameSetRect(picker, { 100, 300 }, { SHOWN * GM_DOLL_ICON_SIZE, ROW_HEIGHT });
    FrameSendMsg(picker, PICKER_MSG_SLOT, (void *)(uintptr_t)FIELD_FACE, nullptr);
    FrameSendMsg(picker, PICKER_MSG_HIGHEST, (void *)(uintptr_t)HIGHEST, nullptr);
    FrameSendMsg(picker, PICKER_MSG_BASE, (void *)(uintptr_t)CharCliAppearanceEncode(FIELD_PROFESSION, 1), nullptr);
    FrameSendMsg(picker, PICKER_MSG_SELECT, (void *)(uintptr_t)SELECTED, nullptr);
    // Every shown icon's body loaded (the others, out of view, draw nothing), then past
    // the icons' fade in steps of 1/60 second.
    MoveTo({ 10, m_root.h / 2 });
    const auto loaded = [picker] {
        for (uint32_t i = 0; i < SHOWN; ++i) {
            GmDollInfo info = {};
            GmDollGetInfo(GmDollPickerIcon(picker, i), &info);
            if (!info.ready)
                return false;
        }
        return true;
    };
    for (int i = 0; i < 600 && !loaded(); ++i) {
        CompositePollPending();
        ModelUpdateAll(0.016f);
        Turn();
    }
    ASSERT_TRUE(loaded()) << "the icons' bodies never loaded";
    for (int i = 0; i < 90; ++i) {
        ModelUpdateAll(0.016f);
        Turn(17);
        Pump();
    }
    s_stylistPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_stylistPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_stylist.png").c_str(), s_stylistPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_stylist.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--scale %.4f\n--count %u\n--selected %u\n", WIDTH / m_root.w, SHOWN, SELECTED);
    WriteRect(args, "picker", RootRect(picker));
    const FrameId bar = FrameGetChild(FrameGetChild(picker, GM_DOLL_PICKER_CHILD_ICONS), VIEW_CHILD_HBAR);
    ASSERT_TRUE(bar && FrameIsShown(bar)) << "the row scrolls";
    WriteRect(args, "bar", RootRect(bar));
    for (uint32_t i = 0; i < SHOWN; ++i) {
        const FrameId icon = GmDollPickerIcon(picker, i);
        ASSERT_TRUE(icon) << "icon " << i;
        WriteRect(args, "icon", RootRect(icon));
    }
    fclose(args);
    FrameDestroy(picker);
}

} // namespace gmhairstyleshottest
