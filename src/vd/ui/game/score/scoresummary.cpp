// The score summary (see scoresummary.h).
#include "vd/ui/game/score/scoresummary.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/const/constcolor.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/compass/compass.h"

namespace {

const uint32_t TEXT_STYLE_TEAM   = 10;
const uint32_t TEXT_STYLE_SINGLE = 8;
const uint32_t DRAW_FLAGS        = 8;
const uint32_t WHITE             = 0xFFFFFFFF;
const float    PULSE_INSET       = 12;
const float    PULSE_MIN         = 24;

// Null and a zero-length text count as the same.
bool Empty (const wchar_t * text) {
    return !text || !text[0];
}

// Shows either two team captions side by side or a single caption, as Update decides from the team
// colours. The last texts are kept only for comparison: when a team's text changes to a different
// one, an effect is started on its caption.
class CScoreSummary : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == SCORE_SUMMARY_MSG_UPDATE) {
            if (!data) {
                LogMsg(2, "Score summary: an update without a record dropped");
                return 0;
            }
            const ScoreSummaryCreate & record = *(const ScoreSummaryCreate *)data;
            // The order matters. Update comes first so that the captions exist when Pulse looks
            // for them, and the stored texts are replaced last because Changed still needs the old
            // ones.
            Update(record);
            if (record.teamColor1 || record.teamColor2) {
                if (Changed(m_text1, record.text1))
                    Pulse(0);
                if (Changed(m_text2, record.text2))
                    Pulse(1);
            }
            // Also done in single-caption mode, where nothing pulses, so a later switch to team
            // captions compares with the latest texts.
            Copy(&m_text1, record.text1);
            Copy(&m_text2, record.text2);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    // Here `data` points to a pointer to the record, while the update message passes the record
    // itself. Storing the first texts lets the first update pulse only if it brings something
    // different.
    void OnCreate (void * data) override {
        const ScoreSummaryCreate * record = data ? *(const ScoreSummaryCreate * const *)data : nullptr;
        if (record) {
            Copy(&m_text1, record->text1);
            Copy(&m_text2, record->text2);
            Update(*record);
        }
        else
            LogMsg(2, "Score summary: made without a record");
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    }

    // Must add up the heights in the same way as OnMeasure. Update leaves only one kind of caption
    // in place, so normally either h4 or the team height is 0.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = layout.width;
        float h4 = 0;
        if (const FrameId single = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_SINGLE)) {
            FrameSizeF size = {};
            FrameMeasure(single, &size, { w, 0 });
            h4 = size.h;
            FrameSetRect(single, { 0, 0 }, { w, h4 });
        }
        // Frame y grows upwards: the team captions stand above the single one.
        const float teams = TeamsHeight(w);
        if (const FrameId team = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_TEAM1))
            FrameSetRect(team, { 0, h4 }, { w / 2, teams });
        if (const FrameId team = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_TEAM2))
            FrameSetRect(team, { w / 2, h4 }, { w / 2, teams });
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float h4 = 0;
        if (const FrameId single = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_SINGLE)) {
            FrameSizeF size = {};
            FrameMeasure(single, &size, { measure.width, 0 });
            h4 = size.h;
        }
        *measure.answer = { measure.width, h4 + TeamsHeight(measure.width) };
    }

private:
    // A text that appears or vanishes is no change: "3" to "4" gives true, but empty to "4" and
    // "3" to empty give false.
    static bool Changed (const TArray<wchar_t> & old, const wchar_t * text) {
        return old.Count() && old[0] && !Empty(text) && StrCmp(old.Ptr(), text) != 0;
    }

    // The stored count includes the terminator, as StrCmp needs. An empty text leaves a count of
    // 0, which Changed tests before it reads the first character.
    static void Copy (TArray<wchar_t> * out, const wchar_t * text) {
        out->SetCount(0);
        if (!Empty(text))
            out->Assign(text, StrLen(text) + 1);
    }

    // The taller of the two team captions at half the width.
    float TeamsHeight (float w) const {
        // A caption that doesn't exist adds nothing, so the result is 0 in single-caption mode.
        float height = 0;
        for (uint32_t code : { SCORE_SUMMARY_CHILD_TEAM1, SCORE_SUMMARY_CHILD_TEAM2 })
            if (const FrameId team = FrameGetChild(m_frameId, code)) {
                FrameSizeF size = {};
                FrameMeasure(team, &size, { w / 2, 0 });
                height = std::max(height, size.h);
            }
        return height;
    }

    // Creates the caption on first use and reuses it afterwards. `styles` therefore matters only
    // at creation, while text style, colour and text are set each time.
    FrameId Text (uint32_t code, uint32_t styles, uint32_t textStyle, uint32_t color, const wchar_t * text) {
        FrameId child = FrameGetChild(m_frameId, code);
        if (!child) {
            CtlTextCreateParam param = { nullptr };
            child = FrameCreate(m_frameId, styles, code, CtlTextProc, &param, nullptr);
            FrameSetMouseFlags(child, 0, FRAME_MOUSE_ALL);
            FrameSendMsg(child, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
        }
        FrameSetTextStyle(child, textStyle);
        FrameSendMsg(child, CTLTEXT_MSG_COLOR, &color, nullptr);
        CtlTextSetCodedText(child, text ? text : L"");
        return child;
    }

    void Destroy (uint32_t code) {
        if (const FrameId child = FrameGetChild(m_frameId, code))
            FrameDestroy(child);
    }

    // One non-zero team colour is enough for the team layout, and the side whose colour is 0 is
    // then drawn white. With both 0, only text1 is shown. The captions of the other layout are
    // destroyed before the new ones are made.
    void Update (const ScoreSummaryCreate & record) {
        if (record.teamColor1 || record.teamColor2) {
            Destroy(SCORE_SUMMARY_CHILD_SINGLE);
            Text(SCORE_SUMMARY_CHILD_TEAM1, 0xA2300, TEXT_STYLE_TEAM,
                record.teamColor1 ? ConstColorGetTeamColorLight(record.teamColor1) : WHITE, record.text1);
            Text(SCORE_SUMMARY_CHILD_TEAM2, 0xA8300, TEXT_STYLE_TEAM,
                record.teamColor2 ? ConstColorGetTeamColorLight(record.teamColor2) : WHITE, record.text2);
        }
        else {
            Destroy(SCORE_SUMMARY_CHILD_TEAM1);
            Destroy(SCORE_SUMMARY_CHILD_TEAM2);
            Text(SCORE_SUMMARY_CHILD_SINGLE, 0xA4300, TEXT_STYLE_SINGLE, WHITE, record.text1);
        }
        FrameInvalidateLayout(m_frameId);
    }

    // Starts the effect for side 0 (team 1) or side 1 (team 2), replacing one that is still there.
    // The extent is twice the caption's height but at least 48: a height of 30 gives 60, a height
    // of 10 gives 48.
    void Pulse (uint32_t side) {
        const FrameId team = FrameGetChild(m_frameId, side ? SCORE_SUMMARY_CHILD_TEAM2 : SCORE_SUMMARY_CHILD_TEAM1);
        if (!team)
            return;
        FramePointF position;
        FrameSizeF size;
        FrameGetRects(team, &position, &size, nullptr, nullptr);
        const uint32_t code = side + SCORE_SUMMARY_CHILD_PULSE1;
        Destroy(code);
        // The effect's create parameter is the size's address.
        float extent = 2 * std::max(size.h, PULSE_MIN);
        const FrameId effect = FrameCreate(m_frameId, 0x20, code, CompassQuestEffectProc, &extent, nullptr);
        // The effect sits 12 units in from the outer edge, left for team 1 and right for team 2. A
        // second caption at x 100 and 100 wide puts it at 188.
        const float x = side ? position.x + size.w - PULSE_INSET : position.x + PULSE_INSET;
        // The frame is only a 1 x 1 anchor at half the caption's height, since the size was passed
        // at creation.
        FrameSetRect(effect, { x, position.y + size.h / 2 }, { 1, 1 });
    }

    TArray<wchar_t> m_text1;
    TArray<wchar_t> m_text2;
};

} // namespace

uint32_t ScoreSummaryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CScoreSummary>(hdr, data, result);
}
