// Text over agents: the per-frame avoidance pass (AtAvoidUpdate) over 50, 200 and 500
// visible tags standing in clusters as a crowd does, against a reference that sorts the
// same rectangles and resolves them with a sweep over x; and a burst of 50 floaters
// born on one agent, each spread sideways from those before it. Prints microseconds per
// pass and per burst, and how many tags both resolutions put at the same height.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchtime.h"
#include "engine/frame/frame_local.h"
#include "vd/ui/game/agenttext/atlocal.h"

namespace {

const float TAG_WIDTH  = 90;
const float TAG_HEIGHT = 17;

uint32_t BareProc (const FrameMsgHdr &, void *, void *) {
    return 0;
}

// A tag whose anchor the benchmark scripts: Reposition places its rectangle there.
class CBenchTag : public CAtAvoid {
public:
    CBenchTag (FrameId frameId, FramePointF anchor) {
        m_frameId = frameId;
        m_anchor = anchor;
    }
    void Reposition () override {
        m_rect = { m_anchor.x - TAG_WIDTH / 2, m_anchor.y - TAG_HEIGHT / 2, m_anchor.x + TAG_WIDTH / 2,
                   m_anchor.y + TAG_HEIGHT / 2 };
        m_position = { m_rect.x0, m_rect.y0 };
    }
};

class CBenchFloater : public CAtFloat {
public:
    explicit CBenchFloater (FrameId frameId) { m_frameId = frameId; }
};

std::vector<FramePointF> Crowd (unsigned count, uint32_t seed) {
    std::vector<FramePointF> anchors(count);
    for (unsigned i = 0; i < count; ++i) {
        // Clusters of about ten around a few points, as characters gather.
        const unsigned cluster = i / 10;
        seed = seed * 1664525 + 1013904223;
        const float dx = (float)(seed >> 8 & 0xFF) - 128, dy = (float)(seed >> 16 & 0x7F) - 64;
        anchors[i] = { 200 + (float)(cluster * 197 % 1500) + dx, 200 + (float)(cluster * 131 % 600) + dy };
    }
    return anchors;
}

// The reference: the same order (mid-point height, ties by index), each rectangle pushed
// above any placed one it overlaps until it overlaps none, the placed ones found by a
// sweep over their x0.
std::vector<float> Reference (const std::vector<FramePointF> & anchors) {
    std::vector<unsigned> order(anchors.size());
    for (unsigned i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&] (unsigned a, unsigned b) { return anchors[a].y < anchors[b].y; });
    std::vector<FrameRectF> placed;            // sorted by x0
    std::vector<float> y0(anchors.size());
    for (unsigned index : order) {
        FrameRectF r = { anchors[index].x - TAG_WIDTH / 2, anchors[index].y - TAG_HEIGHT / 2,
                         anchors[index].x + TAG_WIDTH / 2, anchors[index].y + TAG_HEIGHT / 2 };
        const auto first = std::lower_bound(placed.begin(), placed.end(), r.x0 - TAG_WIDTH,
            [] (const FrameRectF & p, float x) { return p.x0 <= x; });
        for (bool moved = true; moved;) {
            moved = false;
            for (auto p = first; p != placed.end() && p->x0 < r.x1; ++p) {
                if (p->x1 > r.x0 && std::max(p->y0, r.y0) < std::min(p->y1, r.y1)) {
                    const float d = p->y1 - r.y0;
                    r.y0 += d;
                    r.y1 += d;
                    moved = true;
                }
            }
        }
        y0[index] = r.y0;
        placed.insert(std::upper_bound(placed.begin(), placed.end(), r.x0,
            [] (float x, const FrameRectF & p) { return x < p.x0; }), r);
    }
    return y0;
}

} // namespace

int main () {
    FrameSetScreenSize(1920, 1080);
    FrameRootCreate();
    AtAvoidStartup();
    AtFloatStartup();
    FrameId next = 1;
    for (unsigned count : { 50u, 200u, 500u }) {
        const std::vector<FramePointF> anchors = Crowd(count, 162 + count);
        std::vector<CBenchTag *> tags;
        for (const FramePointF & anchor : anchors)
            tags.push_back(new CBenchTag(FrameCreate(0, 0, next++, BareProc, nullptr, nullptr), anchor));
        // The camera drifts: every pass finds the anchors a little elsewhere, so that every
        // tag is placed and moved again.
        float drift = 0;
        const double pass = BenchTime([&] {
            drift = drift > 8 ? 0 : drift + 0.5f;
            for (CBenchTag * tag : tags)
                tag->m_anchor.x += drift > 0 ? 0.5f : -8;
            AtAvoidUpdate();
        });
        for (unsigned i = 0; i < count; ++i)
            tags[i]->m_anchor = anchors[i];
        std::vector<float> reference;
        const double sweep = BenchTime([&] { reference = Reference(anchors); });
        AtAvoidUpdate();
        unsigned same = 0;
        for (unsigned i = 0; i < count; ++i)
            same += std::abs(tags[i]->m_rect.y0 - reference[i]) < 0.01f;
        printf("avoid %3u tags: %8.1f us a pass, reference %7.1f us (x%.1f); same height %u/%u\n", count,
            pass * 1e6, sweep * 1e6, pass / sweep, same, count);
        for (CBenchTag * tag : tags) {
            FrameDestroy(tag->m_frameId);
            delete tag;
        }
    }

    // 50 floaters born on one agent: each spreads from all before it, then joins them.
    std::vector<CBenchFloater *> floaters;
    for (unsigned i = 0; i < 50; ++i)
        floaters.push_back(new CBenchFloater(FrameCreate(0, 0, next++, BareProc, nullptr, nullptr)));
    const double burst = BenchTime([&] {
        for (CBenchFloater * floater : floaters)
            floater->m_floatLink.Unlink();
        for (CBenchFloater * floater : floaters) {
            floater->m_offset = {};
            floater->m_rect = { 940, 500, 980, 526 };
            floater->Spread(10);
            AtFloatList().LinkTail(floater);
        }
    });
    const CBenchFloater & last = *floaters.back();
    printf("burst of 50 floaters: %8.1f us (the last %.0f units aside)\n", burst * 1e6, last.m_offset.x);
    for (CBenchFloater * floater : floaters)
        delete floater;
    return 0;
}
