// The observed-parties bar (see ptobserved.h).
#include "vd/ui/game/party/ptobserved.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/party/party.h"

namespace {

// Shows rosters of the observed parties side by side in a bar that clings to the nearest corner of
// the screen. The outer frame creates the list on its first party message and places it by the
// side of the screen it is on. The list turns each report of observer teams into party numbers,
// and its layout creates, shows or hides one roster per party. Reports are ignored while the mouse
// is over the list, so the rosters then stay as they are.
const uint32_t LIST_STYLES    = 0x300;
const uint32_t BORDER_STYLE   = 36;
const uint32_t ROSTER_STYLES  = 0x17300;    // name at 0.7, compact status bars

class CObservedList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_MOUSE_FRAME: {
                // True when the frame under the mouse lies inside this list. OnTeams reads it to
                // hold back updates.
                const FrameId under = FrameGetMouseFrame();
                m_hover = under && FrameIsAncestor(m_frameId, under);
                break;
            }
            case CHAR_UI_MSG_OBSERVER_TEAMS:
                if (data)
                    OnTeams(*(const CharCliObserverTeams *)data);
                return 0;
            // Hands out the address of the list's own array, not a copy: its contents change with
            // a later report, and it must not be used after the list is gone.
            case PT_OBSERVED_MSG_IDS:
                if (result)
                    *(const TArray<uint32_t> **)result = &m_parties;
                return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnCreate (void *) override {
        // Stays hidden until a report yields at least one party. Both subscriptions come before
        // the refresh, so a report that it sets off is not missed.
        FrameShow(m_frameId, false);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_MOUSE_FRAME);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_OBSERVER_TEAMS);
        CharCliObservedPartiesRefresh();
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Asks for one column per party but never more than the width on offer. The height is that
        // of the tallest roster shown; rosters not made yet or hidden do not count.
        const float width = std::min(m_parties.Count() * PT_OBSERVED_MEASURE_COLUMN, measure.width);
        float height = 0;
        for (unsigned i = 0; i < m_parties.Count(); ++i) {
            const FrameId roster = FrameGetChild(m_frameId, PT_OBSERVED_ROSTER_FIRST + m_parties[i]);
            if (!roster || !FrameIsShown(roster))
                continue;
            FrameSizeF size = {};
            FrameMeasure(roster, &size, { width, 0 });
            height = std::max(height, size.h);
        }
        *measure.answer = { width, height };
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const unsigned shown = PtObservedColumns(layout.width, m_parties.Count());
        // Rosters of parties past the columns, or no longer reported, are hidden.
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
            const uint32_t code = FrameGetChildCode(child);
            bool keep = false;
            for (unsigned i = 0; i < shown; ++i)
                keep = keep || code == PT_OBSERVED_ROSTER_FIRST + m_parties[i];
            if (!keep)
                FrameShow(child, false);
        }
        // Besides saving work, this guards the lines below: with shown at 0, the unsigned shown -
        // 1 would wrap and the division would be by zero.
        if (!shown)
            return;
        // The gaps lie between the columns only, one fewer than the columns. Three columns in a
        // width of 320 with a gap of 10 would be 100 wide and start at 0, 110 and 220.
        const float width = (layout.width - PT_OBSERVED_GAP * (shown - 1)) / shown;
        for (unsigned i = 0; i < shown; ++i) {
            const uint32_t code = PT_OBSERVED_ROSTER_FIRST + m_parties[i];
            FrameId roster = FrameGetChild(m_frameId, code);
            // A roster is made when its party first gets a column. Later it is hidden instead of
            // destroyed, so a party that comes back finds its roster by child code.
            if (!roster) {
                roster = FrameCreate(m_frameId, ROSTER_STYLES, code, PtRosterProc,
                    (void *)(uintptr_t)m_parties[i], nullptr);
            }
            FrameShow(roster, true);
            FrameSetRect(roster, { i * (width + PT_OBSERVED_GAP), 0 }, { width, layout.height });
        }
    }

private:
    void OnTeams (const CharCliObserverTeams & teams) {
        // A count without tokens cannot be read and is dropped, leaving the bar as it is. A count
        // of 0 passes and empties and hides the bar, unless the mouse is over it.
        if (teams.count && !teams.teamTokens) {
            LogMsg(2, "Observed parties: %u teams without tokens dropped", teams.count);
            return;
        }
        // The report is skipped, not stored, so the columns do not move under the mouse; the
        // change shows with a later report.
        if (m_hover)
            return;
        TArray<uint32_t> found(64);
        // Takes the first party of each team, and skips teams for which none is found.
        for (uint32_t i = 0; i < teams.count; ++i)
            if (const uint32_t party = MissionCliGameFindParty(teams.teamTokens[i], 0))
                found.Add(party);
        FrameShow(m_frameId, found.Count() != 0);
        // Order counts, as it is the order of the columns: parties 1, 2 and then 2, 1 are a
        // change. The counts are compared first so that std::equal does not read past the end of
        // m_parties.
        const bool same = found.Count() == m_parties.Count()
            && std::equal(found.Ptr(), found.Ptr() + found.Count(), m_parties.Ptr());
        if (same)
            return;
        m_parties.Assign(found.Ptr(), found.Count());
        // The layout is marked stale and then run at once, so the rosters match m_parties before
        // this returns.
        FrameInvalidateLayout(m_frameId);
        FrameUpdateLayout(m_frameId);
    }

    // The parties last accepted, in column order from the left.
    TArray<uint32_t> m_parties{64};
    bool             m_hover = false;
};

class CObservedHud : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == PARTY_UI_MSG_BIT8) {
            // Repeated messages find the list there and do nothing, so it is created once.
            if (!FrameGetChild(m_frameId, PT_OBSERVED_CHILD_LIST)) {
                const FrameId list = FrameCreate(m_frameId, LIST_STYLES, PT_OBSERVED_CHILD_LIST,
                    PtObservedPartiesListProc, nullptr, nullptr);
                FrameAddClass(list, UiCtlBorderProc, BORDER_STYLE);
                FrameInvalidateLayout(m_frameId);
            }
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnCreate (void *) override {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameSubscribeMsg(m_frameId, PARTY_UI_MSG_BIT8);
    }

    void OnMoved (void *) override {
        FramePointF position, centre;
        FrameSizeF size, root;
        FrameGetRects(m_frameId, &position, &size, nullptr, nullptr);
        // The position is relative to the parent, so the centre is mapped from there to frame 0
        // before it is compared with the middle of the root. In a root of 800 by 600, a centre at
        // (600, 200) is right and lower.
        FrameMapPointBetween(&centre, FrameGetParent(m_frameId),
            { position.x + size.w / 2, position.y + size.h / 2 }, 0);
        FrameGetRootSize(&root);
        // Frame y grows upwards: below the middle is the lower side.
        const bool right = centre.x > root.w / 2, lower = centre.y < root.h / 2;
        // A move that stays within the same quarter of the screen needs no new layout.
        if (right != m_right || lower != m_lower) {
            m_right = right;
            m_lower = lower;
            FrameInvalidateLayout(m_frameId);
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId list = FrameGetChild(m_frameId, PT_OBSERVED_CHILD_LIST);
        if (!list)
            return;
        FrameSizeF size = {};
        FrameMeasure(list, &size, { layout.width, layout.height });
        // The height is capped so that the list cannot reach past the bar. In a bar of 300 by 200
        // on the right and upper side, a list of 120 by 50 is placed at (180, 150).
        size.h = std::min(size.h, layout.height);
        FrameSetRect(list, { m_right ? layout.width - size.w : 0, m_lower ? 0 : layout.height - size.h }, size);
    }

private:
    bool m_right = false;
    bool m_lower = false;
};

} // namespace

unsigned PtObservedColumns (float width, unsigned count) {
    // Rounds up, so part of a column counts as one: room for 2.5 columns gives 3, or 2 if there
    // are just two parties. The layout then shares out the width, so columns can be narrower than
    // PT_OBSERVED_COLUMN. A negative width is taken as 0, which keeps the cast to unsigned valid.
    const float columns = std::ceil(std::max(width, 0.0f) / PT_OBSERVED_COLUMN);
    return std::min(count, (unsigned)columns);
}

uint32_t PtObservedPartiesHudProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CObservedHud>(hdr, data, result);
}

uint32_t PtObservedPartiesListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CObservedList>(hdr, data, result);
}
