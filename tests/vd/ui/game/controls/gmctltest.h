// What the tests of the game's controls share: a parent frame over the whole interface
// that records its children's notifications, and the mouse at points of the root.
#pragma once
#include <vector>
#include "../gmviewtest.h"
#include "engine/frame/frameservice.h"
#include "vd/const/constlocal.h"

namespace gmctltest {

inline std::vector<Notified> s_notified;
const uint32_t PLAIN_MAP = 1;       // a map of the tables made plain for these tests

inline uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        s_notified.push_back({ notify.childCode, notify.notifyId, notify.value1 });
    }
    return FrameDefaultProc(hdr, data, result);
}

class GmViewUiControlTest : public gmviewtest::GmViewUiTest {
protected:
    explicit GmViewUiControlTest (bool realDevice = false) : GmViewUiTest(realDevice) {}
    void SetUp () override {
        GmViewUiTest::SetUp();
        s_notified.clear();
        // The current map: no kind, type or flags that would hold a control's entry back.
        m_mapId = missiontest::Context().mapId;
        m_row = ConstTablesGet().missions[PLAIN_MAP];
        ConstMissionClientData & row = ConstTablesGet().missions[PLAIN_MAP];
        row.campaign = row.mapType = row.flags = 0;
        missiontest::Context().mapId = PLAIN_MAP;
        FrameGetRootSize(&m_root);
        // A window of its own in front of the screens the root holds.
        m_parent = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP, 0x7000, RecorderProc, nullptr,
            nullptr);
        FrameSetMouseFlags(m_parent, 0, FRAME_MOUSE_ALL);
        FrameActivate(m_parent);
        Turn();
    }
    void TearDown () override {
        FrameDestroy(m_parent);
        ConstTablesGet().missions[PLAIN_MAP] = m_row;
        missiontest::Context().mapId = m_mapId;
        GmViewUiTest::TearDown();
    }
    // A frame's outer rectangle in the root's units, as the last layout placed it.
    static FrameRectF RootRect (FrameId frame) {
        FramePointF position, low;
        FrameSizeF size;
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&low, FrameGetParent(frame), position, 0);
        return { low.x, low.y, low.x + size.w, low.y + size.h };
    }
    static FramePointF Centre (FrameId frame) {
        const FrameRectF rect = RootRect(frame);
        return { (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2 };
    }
    EventMouseData At (const FramePointF & p, uint32_t buttons) const {
        return { EVENT_BUTTON_NONE, 0, p.x / m_root.w, p.y / m_root.h, buttons, 0 };
    }
    void MoveTo (const FramePointF & p, uint32_t buttons = 0) {
        EventMouseData mouse = At(p, buttons);
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
        Turn();
    }
    void Press (const FramePointF & p) {
        MoveTo(p);
        EventMouseData mouse = At(p, 1);
        mouse.button = 0;
        Raise(EVENT_BUTTON_DOWN, sizeof(mouse), &mouse);
        Turn();
    }
    void Release (const FramePointF & p) {
        EventMouseData mouse = At(p, 0);
        mouse.button = 0;
        Raise(EVENT_BUTTON_UP, sizeof(mouse), &mouse);
        Turn();
    }
    // The notifications of that id the parent heard, by their first value.
    static std::vector<uintptr_t> Heard (uint32_t notifyId) {
        std::vector<uintptr_t> values;
        for (const Notified & n : s_notified)
            if (n.notifyId == notifyId)
                values.push_back(n.value1);
        return values;
    }

    FrameSizeF m_root = { 0, 0 };
    FrameId    m_parent = 0;
    uint32_t   m_mapId = 0;
    ConstMissionClientData m_row = {};
};

} // namespace gmctltest
