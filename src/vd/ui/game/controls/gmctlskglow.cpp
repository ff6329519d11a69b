// The timed glow (see gmctlskglow.h).
#include "vd/ui/game/controls/gmctlskglow.h"
#include <cmath>
#include "base/rtl/err.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Copies a caller's record, fades its frame in to the record's opacity and draws the art stretched
// over the frame. A one-shot timer started at creation drives the second half: it fires when the
// fade-in ends and starts the fade-out that destroys the frame.
const uint32_t TIMER_FADE_OUT  = 1;
const unsigned CONTENT_LAYER   = 5;
const uint32_t ART_OPERATION   = 7;
const unsigned NAME_CHARS      = 64;

class CSkGlow : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const GmCtlSkGlowCreate * create = data ? *(const GmCtlSkGlowCreate * const *)data : nullptr;
        ASSERT(create && "msg.createParam");
        ASSERT(create->artworkStaticFilename && "artworkStaticFilename");
        m_record = *create;
        // At most 63 characters are copied into the zeroed buffer, so the name stays terminated.
        // The record is then pointed at this copy, because the caller's string may be gone by the
        // first paint.
        wcsncpy(m_name, create->artworkStaticFilename, NAME_CHARS - 1);
        m_record.artworkStaticFilename = m_name;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameFade(m_frameId, 0, m_record.opacity, m_record.fadeInSeconds, FRAME_FADE_FLAG_FROM_SOURCE);
        // With an infinite fade-out no timer is set, so OnTimer never starts the destroying fade.
        if (!std::isinf(m_record.fadeOutSeconds))
            FrameTimerSet(m_frameId, TIMER_FADE_OUT, m_record.fadeInSeconds);
    }
    void OnTimer (void * data) override {
        if (((const FrameMsgTimer *)data)->code != TIMER_FADE_OUT)
            return;
        FrameTimerKill(m_frameId, TIMER_FADE_OUT);
        // Starts from the current opacity, so there is no jump.
        FrameFade(m_frameId, FrameGetOpacity(m_frameId), 0, m_record.fadeOutSeconds,
            FRAME_FADE_FLAG_FROM_SOURCE | FRAME_FADE_FLAG_DESTROY);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & (1u << CONTENT_LAYER)))
            return;
        const FrameRectF borders = { m_record.insets[0], m_record.insets[1], m_record.insets[2], m_record.insets[3] };
        FrameContentAddArtRect(m_frameId, render.frame, borders, m_name,
            { m_record.artWidth, m_record.artHeight }, ART_OPERATION, 0, CONTENT_LAYER, nullptr);
    }

private:
    GmCtlSkGlowCreate m_record = {};
    wchar_t           m_name[NAME_CHARS] = {};
};

} // namespace

uint32_t GmCtlSkGlowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkGlow>(hdr, data, result);
}
