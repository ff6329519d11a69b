// The effect floater (see gmeffectfloater.h).
#include "vd/ui/game/gmeffectfloater.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Runs a short key-framed pop-in over a model: CTrack turns key gaps into absolute times and
// interpolates between them, and CFloater plays three such tracks on one shared clock. Each tick
// moves the clock through Advance, Evaluate caches the opacity, point and scale for that moment,
// and OnPaint and the query messages read the cached values. The tracks must be loaded in OnCreate
// before anything is evaluated. Once the longest track has run out, the floater drops its tick
// subscription and notifies its parent.
const unsigned CONTENT_LAYER  = 1;
const unsigned TRACKS         = 3;
const uint32_t FLOATER_STYLES = 0x1080;

// The effects panel's tracks.
const GmFloaterKey POP_OPACITY[] = {
    { 0, GM_FLOATER_KEY_HOLD, { 0, 0 } }, { 0.2f, GM_FLOATER_KEY_CUBE_ROOT, { 1, 0 } },
};
const GmFloaterKey POP_POSITION[] = { { 0, GM_FLOATER_KEY_HOLD, { 0.5f, 0.5f } } };
const GmFloaterKey POP_SCALE[] = {
    { 0, GM_FLOATER_KEY_HOLD, { 0.25f, 0 } }, { 0.2f, GM_FLOATER_KEY_CUBE_ROOT, { 4.0f, 0 } },
    { 0.3f, GM_FLOATER_KEY_CUBIC, { 1.0f, 0 } },
};
const GmFloaterKey POP_SCALE_COMPACT[] = {
    { 0, GM_FLOATER_KEY_HOLD, { 0.25f, 0 } }, { 0.2f, GM_FLOATER_KEY_CUBE_ROOT, { 1.6f, 0 } },
    { 0.3f, GM_FLOATER_KEY_CUBIC, { 1.0f, 0 } },
};

// A track whose key times are running sums: the first is 0 and the last the length.
class CTrack {
public:
    // Copies the keys, so the caller's array need not outlive the call. The first key's own time
    // is ignored: gaps of 0, 0.2 and 0.3 become times 0, 0.2 and 0.5. Gaps must not be negative,
    // because Eval's bisection needs ascending times.
    void Load (const GmFloaterTrack & track) {
        ASSERT(track.keys && track.count);
        float sum = 0;
        for (uint32_t i = 0; i < track.count; ++i) {
            GmFloaterKey key = track.keys[i];
            sum += i ? key.time : 0;
            key.time = sum;
            m_keys.Add(key);
        }
    }
    // Needs a loaded track: with no keys the unsigned index would wrap.
    float Length () const { return m_keys[m_keys.Count() - 1].time; }
    // Component c at t: between the key before and the first key later than t (found by
    // bisection), by that key's curve; past the last key, its value.
    float Eval (float t, unsigned c) const {
        // Keys before lo have times at or before t, and keys from hi on are later than t. The loop
        // closes the two until lo is the first later key, or the count if there is none.
        unsigned lo = 0, hi = m_keys.Count();
        while (lo < hi) {
            const unsigned mid = (lo + hi) / 2;
            if (m_keys[mid].time > t)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (lo == m_keys.Count())
            return m_keys[lo - 1].values[c];
        // Reached only for a negative t, since the first key sits at time 0.
        if (lo == 0)
            return m_keys[0].values[c];
        const GmFloaterKey & a = m_keys[lo - 1];
        const GmFloaterKey & b = m_keys[lo];
        // The search gives a.time <= t < b.time, so the divisor is above 0 and u stays below 1
        // even when other keys share a time.
        const float u = (t - a.time) / (b.time - a.time);
        const float from = a.values[c], to = b.values[c];
        // On the large pop's scale track, t = 0.025 gives u = 0.125 and a cube root of 0.5, so
        // 0.25 + 3.75 * 0.5 = 2.125. At t = 0.35, u = 0.5 and the cubic gives 4 - 3 * 0.125 =
        // 3.625.
        switch (b.kind) {
            case GM_FLOATER_KEY_LINEAR:    return from + (to - from) * u;
            case GM_FLOATER_KEY_CUBIC:     return from + (to - from) * u * u * u;
            case GM_FLOATER_KEY_CUBE_ROOT: return from + (to - from) * std::cbrt(u);
            default:                       return from;
        }
    }

private:
    TArray<GmFloaterKey> m_keys;
};

class CFloater : public UiCtlInstance {
public:
    ~CFloater () {
        if (m_model)
            HandleClose((HHandle)m_model);
    }
    void OnCreate (void * data) override {
        // The message data points to the create parameter, which is itself a pointer, hence the
        // double indirection.
        const GmEffectFloaterParams * params = data ? *(const GmEffectFloaterParams * const *)data : nullptr;
        ASSERT(params);
        const FrameRectF & r = params->texRect;
        // Equal edges pass here; OnPaint then draws nothing for such an empty rectangle.
        ASSERT(r.x0 <= r.x1 && r.y0 <= r.y1);
        m_model = params->quad ? (HGrModel)HandleDuplicate((HHandle)params->quad) : nullptr;
        m_rect = r;
        m_width = params->scale[0];
        m_height = params->scale[1];
        for (unsigned i = 0; i < TRACKS; ++i) {
            m_tracks[i].Load(params->tracks[i]);
            // The longest track sets the running time: the pop-in's tracks last 0.2, 0 and 0.5 s,
            // so it runs 0.5 s.
            m_duration = std::max(m_duration, m_tracks[i].Length());
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        // Fills the cached values for time 0, so that a paint or query before the first tick sees
        // the opening keys.
        Evaluate();
    }
    void OnFrameTick (void * data) override {
        const float dt = data ? ((const FrameMsgTick *)data)->smoothed : 0;
        Advance(dt);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        if (!(paint.layers & 1u << CONTENT_LAYER))
            return;
        // A row that had no image to pop still keeps its frame: nothing to draw.
        if (!m_model)
            return;
        const float rw = m_rect.x1 - m_rect.x0, rh = m_rect.y1 - m_rect.y0;
        // Keeps the divisions by rw and rh below from dividing by zero; written as a negation, it
        // turns away NaN extents too.
        if (!(rw > 0 && rh > 0))
            return;
        float w = m_width * m_scale, h = m_height * m_scale, x = m_point[0], y = m_point[1];
        if (FrameTestStyles(m_frameId, GM_FLOATER_STYLE_RELATIVE)) {
            w *= paint.width;
            h *= paint.height;
            x *= paint.width;
            y *= paint.height;
        }
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, { x, y, 0 });
        // The factors are wanted size over source extent: a rectangle 64 wide drawn 128 wide
        // scales by 2. Moving the rectangle's centre to the origin lets it grow about its centre
        // rather than a corner.
        GrTransformScaleVector(GR_TRANSFORM_WORLD, { w / rw, h / rh, 1 });
        GrTransformTranslate(GR_TRANSFORM_WORLD, { -(m_rect.x0 + m_rect.x1) / 2, -(m_rect.y0 + m_rect.y1) / 2, 0 });
        GrModelSetTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // Opacity is clamped before it becomes a byte, so a track that overshoots cannot spill
        // into other bits; 0.5 rounds to 128.
        const uint32_t alpha = (uint32_t)std::lround(std::min(std::max(m_opacity, 0.0f), 1.0f) * 255);
        GrModelSetColor(m_model, alpha << 24 | 0xFFFFFF);
        FrameContentSetModels(m_frameId, 1, &m_model, CONTENT_LAYER);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_FLOATER_MSG_SIZE:
                if (result)
                    *(float *)result = m_scale;
                return 0;
            case GM_FLOATER_MSG_STATE:
                if (result) {
                    float * out = (float *)result;
                    out[0] = m_opacity;
                    out[1] = m_scale;
                    out[2] = m_elapsed;
                }
                return 0;
            case GM_FLOATER_MSG_POSITION:
                if (result) {
                    ((float *)result)[0] = m_point[0];
                    ((float *)result)[1] = m_point[1];
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    void Advance (float dt) {
        if (m_ended)
            return;
        // A broken clock reading neither rewinds nor stalls the pop-in for good.
        if (std::isfinite(dt) && dt > 0)
            m_elapsed += dt;
        else if (!std::isfinite(dt) && dt > 0)
            m_elapsed = m_duration;
        // Zero, negative and NaN steps arrive here with the clock unmoved, while positive infinity
        // has put it at the end. A floater of zero length therefore ends on its first tick.
        if (m_elapsed >= m_duration) {
            m_elapsed = m_duration;
            m_ended = true;
        }
        Evaluate();
        FrameInvalidateContent(m_frameId);
        // The notification comes last because the parent may destroy the floater in answer; touch
        // no member after it.
        if (m_ended) {
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
            FrameNotifyParent(m_frameId, 6, 0, 0);
        }
    }
    void Evaluate () {
        m_opacity = m_tracks[GM_FLOATER_TRACK_OPACITY].Eval(m_elapsed, 0);
        m_point[0] = m_tracks[GM_FLOATER_TRACK_POSITION].Eval(m_elapsed, 0);
        m_point[1] = m_tracks[GM_FLOATER_TRACK_POSITION].Eval(m_elapsed, 1);
        m_scale = m_tracks[GM_FLOATER_TRACK_SCALE].Eval(m_elapsed, 0);
    }

    HGrModel   m_model = nullptr;
    FrameRectF m_rect = {};
    float      m_width = 1, m_height = 1;
    CTrack     m_tracks[TRACKS];
    // Seconds; the upper limit of m_elapsed.
    float      m_duration = 0;
    float      m_elapsed = 0;
    bool       m_ended = false;
    float      m_opacity = 0, m_scale = 0;
    float      m_point[2] = {};
};

} // namespace

uint32_t GmEffectFloaterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFloater>(hdr, data, result);
}

float GmFloaterTrackValue (const GmFloaterTrack & track, float t) {
    if (!track.keys || !track.count)
        return 0;
    // The running sums are rebuilt on each call, which suits occasional lookups rather than
    // per-frame use.
    CTrack keys;
    keys.Load(track);
    return keys.Eval(t, 0);
}

FrameId GmEffectCreateFloater (FrameId owner, uint32_t childCode, HGrModel model, const float texRect[4],
                               bool compact) {
    if (!model)
        return 0;
    // Base size 1 by 1 together with the relative style bit in FLOATER_STYLES makes scale 1 fill
    // the frame, and the point (0.5, 0.5) its centre.
    GmEffectFloaterParams params = {
        model, { texRect[0], texRect[1], texRect[2], texRect[3] }, { 1, 1 },
        { { POP_OPACITY, 2 }, { POP_POSITION, 1 }, { compact ? POP_SCALE_COMPACT : POP_SCALE, 3 } },
    };
    // params is a local, so OnCreate has to copy the keys and duplicate the model instead of
    // keeping the pointer.
    const FrameId floater = FrameCreate(owner, FLOATER_STYLES, childCode, GmEffectFloaterProc, &params, nullptr);
    FrameSetMouseFlags(floater, 0, 0xFFFFFFFF);
    return floater;
}
