// The arrival label and a hint on Wine's Direct3D 9 device, left beside the program with
// their arguments (ui_notice.png, ui_notice.args) for tests/vd/ui/game/noticeshot.py to
// find the label's two lines centred and the hint's picture on the box's near side.
#include "vd/ui/uitest.h"
#include <cstdio>
#include <vector>
#include "engine/gr/grdev.h"
#include "engine/text/text.h"
#include "support/diskfile.h"
#include "support/pngfile.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmhint.h"
#include "vd/ui/game/gmlabel.h"
#include "vd/ui/game/gmnotifytext.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uimsg.h"

using namespace uitest;

namespace gmnoticecapturetest {

std::vector<uint32_t> s_pixels;

uint32_t CaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_pixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_pixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiNoticeCaptureTest : public UiTest {
protected:
    GmViewUiNoticeCaptureTest () : UiTest(true) {}
};

// The realm's map 12 (map type 2: labelled wherever it is entered) and its picture for
// hints, tests/realm/gen_art.py HINT_PICTURE.
const uint32_t MAP          = 12;
const uint32_t HINT_PICTURE = 0x7220;
const uint32_t HINT_COLOUR  = 0x28C878;
// The hint box, low on the right half: its picture goes to its right.
const float    HINT_W = 360, HINT_H = 120, HINT_RIGHT_GAP = 40, HINT_Y = 60;
// A flat backdrop over the screens below, under the label and the hint.
const uint32_t BACKDROP     = 0xFF141820;

TEST_F(GmViewUiNoticeCaptureTest, TheArrivalLabelIsCentredAndTheHintsPictureIsOnTheNearSide) {
    DeleteFileW(diskfile::ExeFile(L"ui_notice.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_notice.args").c_str());
    StartRoot();
    missiontest::Context().mapId = MAP;
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const FrameId view = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 957, FrameDefProc, nullptr, nullptr);
    FrameSetLayer(view, 8);
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    const GmOverlayDesc backdrop = { BACKDROP, screen.w, screen.h };
    const FrameId fill = FrameCreate(view, FRAME_STYLE_FILL_PARENT, 9, GmOverlayProc, (void *)&backdrop, nullptr);
    FrameSetLayer(fill, -1);
    GmLabelShowMapName(view);
    ASSERT_TRUE(FrameGetChild(view, 0)) << "the arrival label";

    const std::wstring coded = TextEncode(8, TEXT_PARAM_STR_FIRST, L"Press the key to look around.", 0);
    const UiMsgHint record = { 9, coded.c_str(), HINT_PICTURE, 20000, 0 };
    const FrameId hint = FrameCreate(view, 0, 95, GmHintProc, (void *)&record, nullptr);
    ASSERT_TRUE(FrameGetChild(hint, 1)) << "the hint's picture was read";
    const float hintX = screen.w - HINT_RIGHT_GAP - HINT_W;
    FrameSetRect(hint, { hintX, HINT_Y }, { HINT_W, HINT_H });
    FrameSendMsg(hint, UI_QUEUE_ITEM_MSG_SHOWN, nullptr, nullptr);

    // The label's text is in after 3 s and 2 of fading, its sub-text a second later; it
    // starts to fade out 9 s after it was made.
    for (int i = 0; i < 140; ++i)
        Turn(50);
    const FrameId label = FrameGetChild(view, 0);
    ASSERT_TRUE(label);
    ASSERT_FLOAT_EQ(1, FrameGetOpacity(FrameGetChild(label, 0)));
    ASSERT_FLOAT_EQ(1, FrameGetOpacity(FrameGetChild(label, 1)));
    ASSERT_FLOAT_EQ(1, FrameGetOpacity(hint));
    ASSERT_EQ((size_t)WIDTH * HEIGHT, s_pixels.size());
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_notice.png").c_str(), s_pixels.data(), WIDTH, HEIGHT));
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_notice.args").c_str(), L"w")) {
        // The hint box in pixels from the picture's top-left corner.
        const float scale = FrameGetPixelScale();
        fprintf(args, "--pixel-scale\n%g\n--hint\n%g\n%g\n%g\n%g\n--picture-colour\n0x%06X\n--backdrop\n0x%06X\n",
            scale, hintX / scale, (float)HEIGHT - (HINT_Y + HINT_H) / scale, HINT_W / scale, HINT_H / scale,
            HINT_COLOUR, BACKDROP & 0xFFFFFF);
        fclose(args);
    }
    FrameDestroy(view);
    missiontest::ResetContext();
}

} // namespace gmnoticecapturetest
