// The frontier lines of world 2's world map (gmmaplocal.h): each faction's maps spread an
// influence that falls off with distance; where the two factions' saturated influences
// are equal the line runs. The field is traced with marching squares over a grid that
// covers the sources, and each chain of intercepts becomes a ribbon on its faction's side.
#include "vd/ui/game/map/gmmaplocal.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "vd/const/constmission.h"

namespace {

// GmMapFrontierCreate gives layers and settings to this world alone; for any other world the
// object stays without layers and yields no models.
const uint32_t FRONTIER_WORLD = 2;
const uint32_t FACTION_NONE = 4;
const uint32_t FACTION_ART[2] = { 265588, 265590 };
// How far the ribbon reaches from the line into the faction's own side, in the same units as the
// source positions.
const float    RIBBON_WIDTH = 32;
// A whole number, so pulling u back by it leaves a repeating texture at the same phase while u
// stays small enough for float precision.
const float    U_WRAP = 1000;
const float    MOVE_EPSILON = 0.001f;
const float    VALUE_EPSILON = 0.01f;
// Finer than VALUE_EPSILON because the bias is subtracted from a difference of two saturated
// influences, which lies between -1 and 1.
const float    BIAS_EPSILON = 0.0001f;
const uint32_t RIBBON_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;   // 265
const uint32_t FALLBACK_FLAGS = 992;
// The icon points come from the game data: a grid past this many points (a world far
// larger than any the game has) is not traced.
const double   GRID_POINTS_MAX = 1 << 20;

// The member order has to follow RIBBON_FVF, as GrGeosetCreate receives these as raw memory. The
// assert below checks the size only, so a swap of two members would pass it.
struct RibbonVertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};
static_assert(sizeof(RibbonVertex) == 24, "a ribbon vertex is position, colour and one texture pair");

bool Changed (float a, float b, float epsilon) {
    return std::fabs(a - b) > epsilon;
}

// The layer's material: the faction's texture in two stages, or a plain one-layer
// material where the device cannot prepare that.
HGrMaterial FactionMaterial (uint32_t faction) {
    // This function owns the handle: both the two-stage material and the fallback are made from
    // it, and it is released once, after whichever was built.
    HGrTexture texture = GmMapArtTexture(FACTION_ART[faction], 0);
    const uint32_t bufferOp[] = { 7 };
    const uint32_t stages[] = { 2 };
    const uint32_t argMask[] = { 35, 8 };
    const HGrTexture textures[] = { texture, texture };
    const uint32_t colorOp[] = { 0, 16 }, alphaOp[] = { 13, 13 };
    const uint32_t flags[] = { 256, 0 };
    const int32_t arrays[] = { 0, 0 }, sets[] = { 0, -1 };
    HGrMaterial material = GrMaterialCreateMultiPass(1, bufferOp, stages, 2, argMask, textures, colorOp, alphaOp,
        flags, arrays, sets, 0x10003E0, 0);
    // A failed creation and a material the device refuses both end here, so the caller gets the
    // fallback in either case.
    if (!material || !GrDeviceValidateMaterial(nullptr, material)) {
        GrMaterialDestroy(material);
        uint32_t op = 7, arg = 322;
        material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, FALLBACK_FLAGS, 0);
    }
    GrTextureDestroy(texture);
    return material;
}

} // namespace

//============================================================================
// CMapFrontier
//============================================================================
CMapFrontier::~CMapFrontier () {
    // The layers are plain structs that own their material and model, so nothing but this loop
    // releases them.
    for (unsigned i = 0; i < m_layers.Count(); ++i) {
        GrMaterialDestroy(m_layers[i].material);
        if (m_layers[i].model)
            HandleClose((HHandle)m_layers[i].model);
    }
}

// Marks without building; the work waits for the next BuildLayer. Both factions are marked because
// each one's field is a difference that involves the other's sources.
void CMapFrontier::MarkDirty () {
    for (unsigned i = 0; i < m_layers.Count(); ++i)
        m_layers[i].dirty = true;
}

// The layer takes over the material: the destructor releases it, and a null one is replaced in
// BuildLayer. The result points into the array, so do not keep it across another AddLayer, which
// may move the storage.
CMapFrontierLayer * CMapFrontier::AddLayer (uint32_t faction, HGrMaterial material, float textureScale) {
    CMapFrontierLayer layer = {};
    layer.faction = faction;
    layer.material = material;
    layer.textureScale = textureScale;
    layer.dirty = true;
    m_layers.Add(layer);
    return &m_layers[m_layers.Count() - 1];
}

// Returns null when the faction has no layer, the normal case for worlds other than 2.
CMapFrontierLayer * CMapFrontier::Layer (uint32_t faction) {
    for (unsigned i = 0; i < m_layers.Count(); ++i)
        if (m_layers[i].faction == faction)
            return &m_layers[i];
    return nullptr;
}

// Keeps at most one source per map: a known map is updated in place, an unknown one is appended.
// Repeating the same data leaves the layers as they are.
void CMapFrontier::SetSource (uint32_t map, uint32_t faction, float x, float y) {
    for (unsigned i = 0; i < m_sources.Count(); ++i) {
        CMapFrontierSource & s = m_sources[i];
        if (s.map != map)
            continue;
        // The stored position changes only when a move is accepted, so small steps add up. Two
        // steps of 0.0008 along x: the first is ignored, the second differs by 0.0016 from the
        // stored value and is taken.
        if (s.faction != faction || Changed(s.x, x, MOVE_EPSILON) || Changed(s.y, y, MOVE_EPSILON)) {
            s.faction = faction;
            s.x = x;
            s.y = y;
            MarkDirty();
        }
        return;
    }
    m_sources.Add({ map, faction, x, y });
    MarkDirty();
}

void CMapFrontier::RemoveSource (uint32_t map) {
    for (unsigned i = 0; i < m_sources.Count(); ++i)
        if (m_sources[i].map == map) {
            // Stopping at the first match is enough, since SetSource never stores a map twice; it
            // also avoids going on with an index into a shifted array.
            m_sources.RemoveAt(i);
            break;
        }
    MarkDirty();
}

// Influence is 1 / (d / a + 1) up to start, then a straight line down to 0 at end. The constants
// are worked out here because Sample and Slope run for every source in reach of every grid point.
// The distance a must not be 0, and start must lie below end or the line's slope divides by zero.
void CMapFrontier::SetFalloff (float a, float start, float end, float bias) {
    ASSERT(start < end && "falloffStartDistance < falloffEndDistance");
    if (!Changed(1 / a, m_slope, VALUE_EPSILON) && !Changed(start, m_start, VALUE_EPSILON)
        && !Changed(end, m_end, VALUE_EPSILON) && !Changed(bias, m_bias, BIAS_EPSILON))
        return;
    m_slope = 1 / a;
    m_start = start;
    m_end = end;
    m_bias = bias;
    m_endSquared = end * end;
    // With a = 20, start = 500 and end = 1000 this is 1 / 26, about 0.0385. The line then loses
    // 0.0385 / 500 per unit, so Sample gives 0.0385 at 500, 0.0192 at 750 and 0 at 1000, without a
    // step at either joint.
    m_startValue = 1 / (start / a + 1);
    m_m = m_startValue / (end - start);
    m_endM = end * m_m;
    MarkDirty();
}

// The spacing divides the box in Grid, so it must be above 0. Halving it makes about four times as
// many points to sample.
void CMapFrontier::SetGrid (float spacing) {
    if (Changed(spacing, m_spacing, VALUE_EPSILON)) {
        m_spacing = spacing;
        MarkDirty();
    }
}

// The limits are amounts of opposing influence, not opacities: Alpha gives 0 at low and 255 at
// high.
void CMapFrontier::SetAlpha (float low, float high) {
    if (Changed(low, m_alphaLow, VALUE_EPSILON) || Changed(high, m_alphaHigh, VALUE_EPSILON)) {
        m_alphaLow = low;
        m_alphaHigh = high;
        MarkDirty();
    }
}

// Takes a distance of 0 or more. At exactly m_start the straight part applies, and it gives the
// same value as the curve there.
float CMapFrontier::Sample (float d) const {
    if (d * d >= m_endSquared)
        return 0;
    if (d < m_start)
        return 1 / (d * m_slope + 1);
    return m_endM - d * m_m;
}

// The influence's rate of change with distance (negative: it falls).
float CMapFrontier::Slope (float d) const {
    // The branches must match those of Sample, or the ribbon directions no longer fit the traced
    // line.
    if (d * d >= m_endSquared)
        return 0;
    if (d < m_start) {
        const float q = d * m_slope + 1;
        return -m_slope / (q * q);
    }
    return -m_m;
}

// Positive where the faction dominates, negative where the rest does. Every source not of this
// faction counts as opposing. For example, own = 1 and other = 0.25 give 0.5 - 0.2 = 0.3 before
// the bias.
CMapFrontierPoint CMapFrontier::Field (uint32_t faction, float x, float y) const {
    float own = 0, other = 0;
    float gOwn[2] = {}, gOther[2] = {};
    // Tells a point no source reaches from one where the influences balance; both can have the
    // value 0, and Trace treats them differently.
    bool reached = false;
    for (unsigned i = 0; i < m_sources.Count(); ++i) {
        const CMapFrontierSource & s = m_sources[i];
        const float dx = x - s.x, dy = y - s.y, d2 = dx * dx + dy * dy;
        if (d2 >= m_endSquared)
            continue;                           // the cull before the square root
        const float d = std::sqrt(d2);
        const float f = Sample(d), slope = Slope(d);
        reached = true;
        // Right on a source there is no direction to take, so the unit vector is 0 and the source
        // adds its influence but no gradient.
        const float ux = d > 0 ? dx / d : 0, uy = d > 0 ? dy / d : 0;
        float * g = s.faction == faction ? gOwn : gOther;
        (s.faction == faction ? own : other) += f;
        g[0] += slope * ux;
        g[1] += slope * uy;
    }
    CMapFrontierPoint p;
    p.empty = !reached;
    // Each term equals s / (s + 1): a cluster of maps approaches 1 instead of growing without
    // limit, so numbers alone push the line less and less.
    p.value = (1 - 1 / (own + 1)) - (1 - 1 / (other + 1)) - m_bias;
    // The value's gradient, saturation included; the direction is where it falls.
    const float wOwn = 1 / ((own + 1) * (own + 1)), wOther = 1 / ((other + 1) * (other + 1));
    // The weights are the derivative of s / (s + 1). The minus sign turns the direction towards
    // falling values, away from the faction's own ground.
    p.dir[0] = -(wOwn * gOwn[0] - wOther * gOther[0]);
    p.dir[1] = -(wOwn * gOwn[1] - wOther * gOther[1]);
    // The plain sum, not the saturated one; SetAlpha's limits are on this scale.
    p.opposing = other;
    return p;
}

// The counts are cells, not points; Trace adds one each way. A single source with an end distance
// of 1000 and a spacing of 25 gives a box 2000 wide, 80 cells and 81 points per side. The outputs
// are complete only when the result is true.
bool CMapFrontier::Grid (float box[4], uint32_t counts[2]) const {
    if (!m_sources.Count())
        return false;
    box[0] = box[2] = m_sources[0].x;
    box[1] = box[3] = m_sources[0].y;
    for (unsigned i = 1; i < m_sources.Count(); ++i) {
        box[0] = std::min(box[0], m_sources[i].x);
        box[1] = std::min(box[1], m_sources[i].y);
        box[2] = std::max(box[2], m_sources[i].x);
        box[3] = std::max(box[3], m_sources[i].y);
    }
    box[0] -= m_end;
    box[1] -= m_end;
    box[2] += m_end;
    box[3] += m_end;
    const double cols = std::ceil(((double)box[2] - box[0]) / m_spacing);
    const double rows = std::ceil(((double)box[3] - box[1]) / m_spacing);
    // Written as a negated <= so that a NaN from bad positions is refused as well. The casts to
    // uint32_t must stay after this test, since a huge double does not fit.
    if (!((cols + 1) * (rows + 1) <= GRID_POINTS_MAX)) {
        LogMsgSrc(2, __FILE__, __LINE__, "Frontier sources span %.0f x %.0f units: past the grid, no lines",
            (double)box[2] - box[0], (double)box[3] - box[1]);
        return false;
    }
    counts[0] = (uint32_t)cols;
    counts[1] = (uint32_t)rows;
    return true;
}

// Marching squares. Grid point (i, j) is (x0 + i * spacing, y0 + j * spacing); the row
// j = 0 and the column i = 0 are not sampled: they lie the end distance from every
// source, where the field is 0. Each cell joins the intercepts on its edges in pairs;
// the pairs make chains, open (ending where the line leaves the grid) or closed.
void CMapFrontier::Trace (uint32_t faction, TArray<CMapFrontierChain> * chains) const {
    // Cleared before the early return, so a failed grid leaves an empty list and not the previous
    // lines.
    chains->Clear();
    float box[4];
    uint32_t counts[2];
    if (!Grid(box, counts))
        return;
    const uint32_t cols = counts[0] + 1, rows = counts[1] + 1;
    TArray<CMapFrontierPoint> field(cols);
    field.SetCount(cols * rows);
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < cols; ++i) {
            CMapFrontierPoint & p = field[j * cols + i];
            if (!i || !j) {
                p = {};
                p.empty = true;
                continue;
            }
            p = Field(faction, box[0] + (float)i * m_spacing, box[1] + (float)j * m_spacing);
        }

    // Intercepts on the horizontal edges (i, j)-(i + 1, j) and the vertical ones
    // (i, j)-(i, j + 1); -1 where an edge has none.
    TArray<CMapFrontierNode> & nodes = m_nodes;
    // The nodes live in a member because the chains hold only indices into it and BuildGeometry
    // reads it afterwards. Another Trace in between would make those indices point at other nodes.
    nodes.Clear();
    TArray<int32_t> hEdge(cols), vEdge(cols);
    hEdge.SetCount(cols * rows);
    vEdge.SetCount(cols * rows);
    auto intercept = [&] (uint32_t a, uint32_t b, float ax, float ay, float bx, float by) -> int32_t {
        const CMapFrontierPoint & v = field[a], & w = field[b];
        // Against emptiness (no source in reach) the sign must truly change; between two
        // points in reach a balance of exactly 0 counts with the negative side, or a line
        // through grid points (two maps the same distance from a row of them) is lost.
        if (v.empty || w.empty ? !(v.value * w.value < 0) : (v.value > 0) == (w.value > 0))
            return -1;
        // The linear zero crossing: 0.3 against -0.1 gives t = 0.75, three quarters of the way to
        // b. The test above lets through only pairs of which exactly one is positive, so the
        // divisor is never 0.
        const float t = v.value / (v.value - w.value);
        CMapFrontierNode n = {};
        // -1 marks a free link; link and walk both rely on it.
        n.prev = n.next = -1;
        n.x = ax + (bx - ax) * t;
        n.y = ay + (by - ay) * t;
        n.dir[0] = v.dir[0] + (w.dir[0] - v.dir[0]) * t;
        n.dir[1] = v.dir[1] + (w.dir[1] - v.dir[1]) * t;
        n.opposing = v.opposing + (w.opposing - v.opposing) * t;
        nodes.Add(n);
        return (int32_t)nodes.Count() - 1;
    };
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < cols; ++i) {
            const float x = box[0] + (float)i * m_spacing, y = box[1] + (float)j * m_spacing;
            const uint32_t k = j * cols + i;
            // Each edge is computed once and its node shared by the cells on both sides, which is
            // what lets pairs from neighbouring cells join into chains. The last column has no
            // edge to its right, the last row none above.
            hEdge[k] = i + 1 < cols ? intercept(k, k + 1, x, y, x + m_spacing, y) : -1;
            vEdge[k] = j + 1 < rows ? intercept(k, k + cols, x, y, x, y + m_spacing) : -1;
        }

    // Fills prev first, then next. Two slots are enough, as an edge borders at most two cells and
    // each links its node once. The names give no direction along the line: prev is just the first
    // cell's link.
    auto link = [&] (int32_t a, int32_t b) {
        ASSERT(a >= 0 && b >= 0);
        CMapFrontierNode & na = nodes[(unsigned)a];
        CMapFrontierNode & nb = nodes[(unsigned)b];
        (na.prev < 0 ? na.prev : na.next) = b;
        (nb.prev < 0 ? nb.prev : nb.next) = a;
    };
    for (uint32_t j = 0; j + 1 < rows; ++j)
        for (uint32_t i = 0; i + 1 < cols; ++i) {
            const uint32_t k = j * cols + i;
            const int32_t bottom = hEdge[k], top = hEdge[k + cols], left = vEdge[k], right = vEdge[k + 1];
            int32_t found[4];
            unsigned n = 0;
            for (int32_t e : { bottom, right, top, left })
                if (e >= 0)
                    found[n++] = e;
            // An odd count can occur beside a corner that no source reaches; such a cell links
            // nothing and the chain ends there.
            if (n == 2)
                link(found[0], found[1]);
            else if (n == 4) {
                // A saddle: the centre's sign says which corners join.
                const float centre = (field[k].value + field[k + 1].value + field[k + cols].value
                                      + field[k + cols + 1].value) / 4;
                // With 0.3 at corner k and its opposite and -0.1 at the other two, the centre is
                // 0.1, the sign of corner k. Corner k and its opposite then stay connected, and
                // the lines cut off the other two, at bottom-right and top-left.
                if ((centre > 0) == (field[k].value > 0)) {
                    link(bottom, right);
                    link(top, left);
                }
                else {
                    // The centre sides with the other pair, so corner k and its opposite are cut
                    // off instead.
                    link(bottom, left);
                    link(top, right);
                }
            }
        }

    // Each chain once: the open ones from an end, then the closed loops that are left.
    TArray<uint8_t> seen(nodes.Count() ? nodes.Count() : 1);
    seen.SetCount(nodes.Count());
    for (unsigned i = 0; i < seen.Count(); ++i)
        seen[i] = 0;
    // Follows the links from head until they run out or reach a seen node, which is how a loop
    // stops on returning to its start. A node without links becomes a chain of one, which
    // BuildGeometry drops.
    auto walk = [&] (unsigned head, bool closed) {
        CMapFrontierChain chain;
        chain.closed = closed;
        int32_t from = -1, at = (int32_t)head;
        while (at >= 0 && !seen[(unsigned)at]) {
            seen[(unsigned)at] = 1;
            chain.nodes.Add((unsigned)at);
            const CMapFrontierNode & n = nodes[(unsigned)at];
            // Takes the link that does not lead back. An end node has its one link in prev, so
            // starting with from = -1 leaves along it; at the far end prev equals from and next is
            // -1, which ends the walk.
            const int32_t next = n.prev != from ? n.prev : n.next;
            from = at;
            at = next;
        }
        chains->Add(chain);
    };
    // The open chains must go first: a walk begun in the middle of one would follow a single
    // direction and split the line.
    for (unsigned i = 0; i < nodes.Count(); ++i)
        if (!seen[i] && (nodes[i].prev < 0 || nodes[i].next < 0))
            walk(i, false);
    for (unsigned i = 0; i < nodes.Count(); ++i)
        if (!seen[i])
            walk(i, true);
}

uint32_t CMapFrontier::Alpha (float opposing) const {
    if (opposing <= m_alphaLow)
        return 0;
    if (opposing >= m_alphaHigh)
        return 255;
    return (uint32_t)std::floor((opposing - m_alphaLow) / (m_alphaHigh - m_alphaLow) * 255);
}

// Lays one quad per chain segment between the line and the outer points, sharing vertices with the
// previous quad where possible. Relies on m_nodes as the last Trace left it. Returns null when
// nothing is visible or the vertices do not fit 16-bit indices.
HGrGeoset CMapFrontier::BuildGeometry (const TArray<CMapFrontierChain> & chains, float textureScale) const {
    TArray<RibbonVertex> vertices(64);
    TArray<uint16_t> indices(96);
    for (unsigned c = 0; c < chains.Count(); ++c) {
        const CMapFrontierChain & chain = chains[c];
        const unsigned count = chain.nodes.Count();
        if (count < 2)
            continue;
        // A node's outer point and middle point, on the faction's own side.
        struct Side { float outer[2], middle[2]; uint32_t alpha; };
        // The modulo lets a closed chain ask for the node after its last and get the first. A
        // direction of length 0 stays 0, so the ribbon narrows to nothing at that node.
        auto side = [&] (unsigned k) {
            const CMapFrontierNode & n = m_nodes[chain.nodes[k % count]];
            float d[2] = { n.dir[0], n.dir[1] };
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
            if (len > 0) {
                d[0] /= len;
                d[1] /= len;
            }
            Side s;
            // The direction points towards falling values, so subtracting it leads into the
            // faction's own ground. The middle point is never drawn; it only measures the ribbon's
            // length.
            s.outer[0] = n.x - RIBBON_WIDTH * d[0];
            s.outer[1] = n.y - RIBBON_WIDTH * d[1];
            s.middle[0] = n.x - RIBBON_WIDTH / 2 * d[0];
            s.middle[1] = n.y - RIBBON_WIDTH / 2 * d[1];
            s.alpha = Alpha(n.opposing);
            return s;
        };
        // A loop needs one more segment to get back to its first node: five nodes make five
        // segments closed, four open.
        const unsigned segments = chain.closed ? count : count - 1;
        // Set when the next drawn quad cannot reuse the last two vertices and must add its own
        // starting pair.
        bool restart = true;
        float u = 0;
        Side a = side(0);
        for (unsigned k = 0; k < segments; ++k) {
            const CMapFrontierNode & na = m_nodes[chain.nodes[k]];
            const CMapFrontierNode & nb = m_nodes[chain.nodes[(k + 1) % count]];
            const Side b = side(k + 1);
            const float mx = b.middle[0] - a.middle[0], my = b.middle[1] - a.middle[1];
            // The mean of the two vectors from line to outer edge; its length is the ribbon's
            // average width over this segment.
            const float ox = (a.outer[0] + b.outer[0] - na.x - nb.x) / 2;
            const float oy = (a.outer[1] + b.outer[1] - na.y - nb.y) / 2;
            const float across = std::sqrt(ox * ox + oy * oy);
            const float uA = u;
            // Length is divided by width to keep the texture's proportions. A straight segment of
            // 25 units, 32 wide, at scale 0.5 advances u by 25 / 32 * 0.5, about 0.39.
            float uB = u + (across > 0 ? std::sqrt(mx * mx + my * my) / across : 0) * textureScale;
            float shift = 0;
            // The whole segment moves, not just its end: from 999.8 to 1000.2 it is drawn from
            // -0.2 to 0.2. The previous vertices still carry 999.8, hence the restart further
            // down.
            if (uB > U_WRAP || uB < -U_WRAP)
                shift = uB > 0 ? -U_WRAP : U_WRAP;
            const bool wrapped = shift != 0;
            uB += shift;
            u = uB;
            // A segment invisible at both ends is left out, but u has already advanced, so the
            // texture does not depend on which parts are hidden.
            if (!a.alpha && !b.alpha) {
                restart = true;
                a = b;
                continue;
            }
            if (wrapped)
                restart = true;
            auto pair = [&] (const CMapFrontierNode & n, const Side & s, float nu) {
                // White with the opacity in the top byte, leaving the texture's colour to the
                // material.
                const uint32_t colour = s.alpha << 24 | 0xFFFFFF;
                vertices.Add({ s.outer[0], s.outer[1], 0, colour, nu, 1 });
                vertices.Add({ n.x, n.y, 0, colour, nu, 0 });
            };
            if (restart)
                pair(na, a, uA + shift);
            pair(nb, b, uB);
            restart = false;
            const unsigned v = vertices.Count();
            ASSERT(v >= 4 && "vertices.Count() >= 4");
            // Counted back from the end: 4 and 3 are the start's outer and line points, 2 and 1
            // the end's. Both triangles share the diagonal 3-2 and have the same winding.
            for (unsigned o : { 4u, 3u, 2u, 2u, 3u, 1u })
                indices.Add((uint16_t)(v - o));
            a = b;
        }
    }
    // Indices past 16 bits have wrapped by now, so an oversized mesh must be dropped here and not
    // passed on.
    if (!indices.Count() || vertices.Count() > 0xFFFF) {
        if (vertices.Count() > 0xFFFF)
            LogMsgSrc(2, __FILE__, __LINE__, "Frontier of %u vertices is past one geoset: not drawn", vertices.Count());
        return nullptr;
    }
    return GrGeosetCreate(vertices.Count(), RIBBON_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
}

void CMapFrontier::BuildLayer (CMapFrontierLayer * layer) {
    if (!layer->dirty)
        return;
    // The old model goes before the trace, so a frontier that has vanished leaves no stale ribbon
    // behind.
    if (layer->model)
        HandleClose((HHandle)layer->model);
    layer->model = nullptr;
    // The substitute, a random colour, is stored in the layer, so it stays the same across
    // rebuilds.
    if (!layer->material)
        layer->material = GrBuildSolidMaterialEx((RandGet() & 0xFFFFFF) | 0x80000000, 0x3E0, 0);
    TArray<CMapFrontierChain> chains(16);
    Trace(layer->faction, &chains);
    if (HGrGeoset geoset = BuildGeometry(chains, layer->textureScale)) {
        GrGeosetHandle * g = geoset;
        GrMaterialHandle * m = layer->material;
        layer->model = GrModelCreate(1, &g, &m, nullptr, nullptr);
        HandleClose((HHandle)geoset);
    }
    // The chains have been used up by now, and their indices mean nothing once the nodes are gone.
    m_nodes.Clear();
    // Cleared even when no geometry came out, so an empty frontier is not traced again until
    // something changes.
    layer->dirty = false;
    ++m_builds;
}

//============================================================================
// GmMapFrontier
//============================================================================
struct GmMapFrontier {
    CMapFrontier frontier;
    uint32_t     world;
};

// Sets up the layers, the settings and the first sources, but traces nothing: the ribbons are
// built when GmMapFrontierCollectModels asks for them. Call GmMapFrontierUpdateSources after
// factions change; the caller releases the object with GmMapFrontierDestroy.
GmMapFrontier * GmMapFrontierCreate (uint32_t world) {
    GmMapFrontier * f = new GmMapFrontier();
    f->world = world;
    if (world != FRONTIER_WORLD)
        return f;
    for (uint32_t faction = 0; faction < 2; ++faction)
        f->frontier.AddLayer(faction, FactionMaterial(faction), 0.5f);
    f->frontier.SetFalloff(20, 500, 1000, 0);
    f->frontier.SetGrid(25);
    // For one opposing map under the falloff above, 0.18 is reached at about 91 units and 0.17 at
    // about 98. The ribbon thus fades out over a few units, and further off it shows only where
    // several opposing maps add up.
    f->frontier.SetAlpha(0.17f, 0.18f);
    GmMapFrontierUpdateSources(f);
    return f;
}

void GmMapFrontierUpdateSources (GmMapFrontier * f) {
    ASSERT(f);
    if (f->world >= CONST_CHAPTERS)
        return;                                 // worlds past the chapters list no maps
    uint32_t count = 0;
    const uint32_t * maps = ConstMissionGetWorldMissions(f->world, &count);
    for (uint32_t i = 0; maps && i < count; ++i) {
        const uint32_t map = maps[i];
        if (map >= MISSIONS)
            continue;                           // logged by the world map's tags
        const ConstMissionClientData & row = ConstMissionGetClientData(map);
        // A position of exactly (0, 0) counts as not placed on the map.
        if (!row.position[0] && !row.position[1])
            continue;
        const uint32_t faction = GmMapGetFaction(map);
        if (faction == FACTION_NONE)
            f->frontier.RemoveSource(map);
        else
            f->frontier.SetSource(map, faction, (float)row.position[0], -(float)row.position[1]);
    }
}

// Builds what is dirty and adds at most one model per faction, faction 0 first. The array must
// come in empty, and the caller has to close the handles it receives.
void GmMapFrontierCollectModels (GmMapFrontier * f, TArray<HGrModel> * frontierModels) {
    ASSERT(f);
    ASSERT(frontierModels && "frontierModels");
    ASSERT(!frontierModels->Count() && "!frontierModels->Count()");
    for (uint32_t faction = 0; faction < 2; ++faction) {
        CMapFrontierLayer * layer = f->frontier.Layer(faction);
        if (!layer)
            continue;
        f->frontier.BuildLayer(layer);
        // A duplicate, because the layer closes its own handle at the next rebuild while the
        // caller may still hold this one.
        if (layer->model)
            frontierModels->Add((HGrModel)HandleDuplicate((HHandle)layer->model));
    }
}

// Deleting null does nothing; otherwise the frontier's destructor releases the layers' models and
// materials.
void GmMapFrontierDestroy (GmMapFrontier * f) {
    delete f;
}

// The pointer is to a member, so it is valid only until GmMapFrontierDestroy.
CMapFrontier * GmMapFrontierGet (GmMapFrontier * f) {
    return f ? &f->frontier : nullptr;
}
