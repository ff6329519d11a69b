// The score history chart (see scorehistory.h).
#include "vd/ui/game/score/scorehistory.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/char/charcli.h"
#include "vd/const/constcolor.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Must match the member order of ScoreHistoryVertex, since both the team lines and the grid hand
// that struct to the device under this format.
const uint32_t SERIES_FVF        = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
const uint32_t TEX_OP            = 7;
const uint32_t TEX_ARG_PLAIN     = 1562;
const uint32_t TEX_ARG_WRAP      = 0x40061A;
const uint32_t MATERIAL_FLAGS    = 0x3E0;
// Colours are ARGB with alpha in the top byte, so this is black at 192/255, about three quarters
// opaque.
const uint32_t BACKGROUND_COLOR  = 0xC0000000;
const uint32_t DASH_COLOR        = 0xFF808080;
const uint32_t MARK_COLOR        = 0xFFFFFFFF;
// Combined with the low 24 bits of a team's colour in Reload, so the alpha of the team colour
// itself never reaches the line.
const uint32_t SERIES_ALPHA      = 0xC0000000;
const uint32_t SERIES_LAYER      = 6;
const uint32_t LABEL_FONT_FILE   = 111770;
const float    LABEL_HEIGHT      = 7;
const float    DEFAULT_WIDTH     = 512;
const float    DEFAULT_HEIGHT    = 256;
const uint32_t CLASS_FLAG_DRAW   = 0x40;

// Maps 0..255 onto the plot between its foot at y 12 and the top of the chart. At height 256 a
// value of 0 gives 12, 128 gives about 134.5, and 255 or more gives 256.
float SampleY (uint32_t value, float height) {
    const uint32_t v = std::min(value, SCORE_HISTORY_MAX_VALUE);
    return SCORE_HISTORY_BASE + (float)v / SCORE_HISTORY_MAX_VALUE * (height - SCORE_HISTORY_BASE);
}

// Unit normal of a segment that runs one sample spacing to the right and climbs by `rise`. Its y
// is always positive, so side +1 is the upper side, and the fixed run keeps the length above zero.
// A rise of 1.6 gives a length of 2.667 and the normal (-0.6, 0.8).
MathVec2 Normal (float rise) {
    const float length = std::sqrt(rise * rise + SCORE_HISTORY_SPACING * SCORE_HISTORY_SPACING);
    return { -rise / length, SCORE_HISTORY_SPACING / length };
}

// The two offset points of a sample along one segment's normal: top (side +1) first.
void OffsetPair (const MathVec2 & p, const MathVec2 & n, MathVec2 * top, MathVec2 * bottom) {
    *top = { p.x + n.x * SCORE_HISTORY_HALF_WIDTH, p.y + n.y * SCORE_HISTORY_HALF_WIDTH };
    *bottom = { p.x - n.x * SCORE_HISTORY_HALF_WIDTH, p.y - n.y * SCORE_HISTORY_HALF_WIDTH };
}

// Every ribbon vertex samples the middle of the texture, which is enough because a team's texture
// is a single colour.
void Put (ScoreHistoryVertex * v, const MathVec2 & p) {
    *v = { p.x, p.y, 0, 0.5f, 0.5f };
}

} // namespace

// Works in double so that samples x 32 can't wrap. 300 samples in a width of 512 give 640 - 512 =
// 128, while 240 samples just fit and give 0. A negative difference is caught before the cast to
// unsigned.
uint32_t ScoreHistoryExtent (uint32_t samples, float width) {
    const double extent = std::ceil((double)samples * 32 / 15 - std::floor(width));
    return extent > 0 ? (uint32_t)extent : 0;
}

// The product is taken in 64 bits so a large offset can't wrap. Rounding down picks the sample at
// or just left of the window's edge: offset 128 gives sample 60, and offset 34 gives 15, which
// lies at x 32.
uint32_t ScoreHistoryFirstSample (uint32_t offset) {
    return (uint32_t)((uint64_t)offset * 15 / 32);
}

// The first and last samples take two vertices each and every sample between them three, hence 3n
// - 2. Each of the n - 1 segments takes six indices and each of the n - 2 joins three, hence 9n -
// 12. Three samples need 7 vertices and 15 indices. BuildSeries sizes its locks with this, and the
// ribbon builder calls it again with the same inputs, so the counts here and the vertices written
// there must change together.
void ScoreHistoryBudget (uint32_t samples, uint32_t first, float width, uint32_t * vertices, uint32_t * indices) {
    *vertices = *indices = 0;
    // Also guards the unsigned subtraction below, which would wrap if `first` lay past the end.
    if (first >= samples || width < 2)
        return;
    // The cap counts one sample per unit of width although samples lie 2.13 units apart, so a long
    // history is built to beyond the window's right edge.
    const uint32_t n = std::min((uint32_t)std::floor(width), samples - first);
    if (n < 2)
        return;
    *vertices = 3 * n - 2;
    *indices = 3 * *vertices - 6;
}

// Walks the samples once, writing each one's edge points and then the segment that ends there. The
// vertex numbers the next segment starts from are carried along in startTop and startBottom. With
// fewer than two samples to draw it returns with both arrays untouched. Vertex numbers are 16 bits
// wide, so 3n - 3 has to stay within 65535.
void ScoreHistoryBuildRibbon (const uint32_t samples[], uint32_t count, uint32_t offset, float width, float height,
        ScoreHistoryVertex vertices[], uint16_t indices[]) {
    const uint32_t first = ScoreHistoryFirstSample(offset);
    uint32_t vertexBudget, indexBudget;
    ScoreHistoryBudget(count, first, width, &vertexBudget, &indexBudget);
    if (!indexBudget)
        return;
    // Turns the vertex count 3n - 2 back into n.
    const uint32_t n = (vertexBudget + 2) / 3;
    // `i` counts from the first drawn sample, but x is the sample's place on the whole chart. The
    // line therefore needs no translation of its own, and the view in OnDrawCustom picks out the
    // window.
    auto point = [&](uint32_t i) {
        return MathVec2{ (float)(first + i) * SCORE_HISTORY_SPACING, SampleY(samples[first + i], height) };
    };
    // Per sample the vertices a segment starts from and ends at (top, bottom).
    uint16_t startTop = 0, startBottom = 1;
    uint32_t vi = 0;
    uint16_t * pi = indices;
    uint16_t * const piTerm = indices + indexBudget;
    MathVec2 top, bottom;
    // The budget is only non-zero from two samples on, so point(1) exists here.
    MathVec2 p0 = point(0), p1 = point(1);
    MathVec2 nIn = Normal(p1.y - p0.y);
    OffsetPair(p0, nIn, &top, &bottom);
    Put(&vertices[vi++], top);
    Put(&vertices[vi++], bottom);
    for (uint32_t i = 1; i < n; ++i) {
        const MathVec2 p = point(i);
        const MathVec2 prev = point(i - 1);
        const float riseIn = p.y - prev.y;
        nIn = Normal(riseIn);
        uint16_t endTop, endBottom, nextTop, nextBottom;
        // The last sample has no segment after it, so it gets a plain pair of edge points, as the
        // first one did.
        if (i == n - 1) {
            OffsetPair(p, nIn, &top, &bottom);
            endTop = nextTop = (uint16_t)vi;
            Put(&vertices[vi++], top);
            endBottom = nextBottom = (uint16_t)vi;
            Put(&vertices[vi++], bottom);
        }
        else {
            const MathVec2 next = point(i + 1);
            const float riseOut = next.y - p.y;
            const MathVec2 nOut = Normal(riseOut);
            // A line turning up meets itself on its top side, one turning down below: that
            // side shares one vertex, the other keeps each segment's own edge point.
            const float side = riseOut >= riseIn ? 1.0f : -1.0f;
            MathVec2 shared;
            // When the slope hardly changes, the two offset lines are nearly parallel and their
            // crossing is ill defined. The shared point is then put half a width from the sample
            // along the mean of the two normals.
            if (std::fabs(riseOut - riseIn) < SCORE_HISTORY_SPACING) {
                MathVec2 mid = { nIn.x + nOut.x, nIn.y + nOut.y };
                const float length = std::sqrt(mid.x * mid.x + mid.y * mid.y);
                shared = { p.x + side * mid.x / length * SCORE_HISTORY_HALF_WIDTH,
                           p.y + side * mid.y / length * SCORE_HISTORY_HALF_WIDTH };
            }
            else {
                // At a sharper turn the shared point is where the two edges, each moved half a
                // width to the inner side, cross. With a flat segment followed by one climbing at
                // 45 degrees, the edges cross 0.62 units before the sample and 1.5 above it, so ta
                // is about 0.71.
                const float o = side * SCORE_HISTORY_HALF_WIDTH;
                const MathVec2 a = { prev.x + nIn.x * o, prev.y + nIn.y * o };
                const MathVec2 u = { p.x - prev.x, p.y - prev.y };
                const MathVec2 b = { p.x + nOut.x * o, p.y + nOut.y * o };
                const MathVec2 v = { next.x - p.x, next.y - p.y };
                float ta = 1, tb = 0;
                // Without a crossing the incoming edge's own end is used.
                if (!MathLineIntersect2(a, u, b, v, &ta, &tb))
                    ta = 1;
                // Keeps the shared point on the incoming segment's edge, so a steep spike can't
                // throw it far away from the line.
                ta = std::min(std::max(ta, 0.0f), 1.0f);
                shared = { a.x + u.x * ta, a.y + u.y * ta };
            }
            MathVec2 inTop, inBottom, outTop, outBottom;
            OffsetPair(p, nIn, &inTop, &inBottom);
            OffsetPair(p, nOut, &outTop, &outBottom);
            // Three vertices per inner sample, in fixed order: the outer point of the incoming
            // segment, the outer point of the outgoing one, then the shared point.
            const uint16_t outerIn = (uint16_t)vi, outerOut = (uint16_t)(vi + 1), sharedIndex = (uint16_t)(vi + 2);
            Put(&vertices[vi++], side > 0 ? inBottom : inTop);
            Put(&vertices[vi++], side > 0 ? outBottom : outTop);
            Put(&vertices[vi++], shared);
            // The incoming segment ends on the end pair and the outgoing one starts from the next
            // pair. The two pairs differ only on the outer side, where the gap between them is
            // left for the bevel.
            if (side > 0) {
                endTop = nextTop = sharedIndex;
                endBottom = outerIn;
                nextBottom = outerOut;
            }
            else {
                endBottom = nextBottom = sharedIndex;
                endTop = outerIn;
                nextTop = outerOut;
            }
        }
        // The segment from the previous sample: two triangles.
        *pi++ = startTop;
        *pi++ = startBottom;
        *pi++ = endTop;
        *pi++ = startBottom;
        *pi++ = endBottom;
        *pi++ = endTop;
        // The join's bevel on the outer side, while index space remains.
        if (i < n - 1 && pi + 3 <= piTerm) {
            // Tells which side is shared by comparing vertex numbers, which works because the
            // outer side always has two different ones. The triangle joins the two outer points to
            // the shared point.
            const bool topShared = endTop == nextTop;
            *pi++ = topShared ? endBottom : endTop;
            *pi++ = topShared ? nextBottom : nextTop;
            *pi++ = topShared ? endTop : endBottom;
        }
        // The next segment starts from the points laid along its own normal, so it keeps its full
        // width.
        startTop = nextTop;
        startBottom = nextBottom;
    }
    // The caller locked exactly the budgeted counts, so a mismatch means slots left unwritten or
    // written past the end.
    ASSERT(pi == piTerm && "pi == piTerm");
    ASSERT(vi == vertexBudget);
}

// 3599 gives "59:59" and 3600 gives "1:00:00". The returned length leaves out the terminator, and
// `out` always gets one.
unsigned ScoreHistoryFormatTime (uint32_t seconds, wchar_t out[16]) {
    char text[16];
    int length = seconds > 3599
        ? std::snprintf(text, sizeof(text), "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60)
        : std::snprintf(text, sizeof(text), "%02u:%02u", seconds / 60, seconds % 60);
    // Leaves room for the terminator in the 16 characters and turns an error result of snprintf
    // into an empty text.
    length = std::min(std::max(length, 0), 15);
    for (int i = 0; i < length; ++i)
        out[i] = (wchar_t)text[i];
    out[length] = 0;
    return (unsigned)length;
}

// Offset 100 gives 96.
uint32_t ScoreHistoryLabelStart (uint32_t offset) {
    return offset - offset % SCORE_HISTORY_MARK;
}

// Multiplies before dividing, so an x on a mark comes out exact: 96 gives 90 seconds.
uint32_t ScoreHistoryLabelSeconds (uint32_t x) {
    return x * SCORE_HISTORY_MARK_SECONDS / SCORE_HISTORY_MARK;
}

namespace {

// One line of the chart. The entry owns its handles, which ReleaseTeams gives back. Copying an
// entry copies only the handles. A handle is null when its creation failed, and a team without a
// model is skipped when drawing.
struct ScoreTeam {
    uint32_t    team;
    uint32_t    enabled;
    HGrTexture  texture;
    HGrMaterial material;
    HGrDynaset  dynaset;
    HGrModel    model;
};

HGrTexture PixelTexture (const uint32_t pixels[], uint32_t width, uint32_t height) {
    void * bits = (void *)pixels;
    return GrTextureCreate(&bits, GR_FORMAT_ARGB8888, { width, height }, 1, 0);
}

// The callers pass sort order 4 for the background, 5 for the grid and 6 for the team lines, the
// same order in which OnDrawCustom lists them.
HGrMaterial LayerMaterial (HGrTexture texture, uint32_t argument, uint32_t sortOrder) {
    const uint32_t op = TEX_OP;
    return GrMaterialCreate(1, &texture, &op, &argument, nullptr, nullptr, MATERIAL_FLAGS, sortOrder);
}

// Places a model through the device's world transform, which is left changed afterwards. A null
// model is accepted, so callers needn't check whether a build succeeded.
void SetTranslation (HGrModel model, float x) {
    if (!model)
        return;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (x != 0)
        GrTransformTranslate(GR_TRANSFORM_WORLD, { x, 0, 0 });
    GrModelSetTransform(model, 0);
}

// Draws everything in chart coordinates, where x grows with time, and scrolls by moving the view.
// Changes of score type, scroll or data only set m_dirty; OnRenderElapsed then rebuilds the lines
// of all teams at once and OnDrawCustom draws what is there. A new score set replaces the team
// list at once through Reload and leaves the extent notification to the next OnLayout.
class CScoreHistory : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case SCORE_HISTORY_MSG_ENABLE: {
                const uint32_t * msg = (const uint32_t *)data;
                if (msg[0] >= m_teams.size()) {
                    LogMsg(2, "Score chart: series %u of %u dropped", msg[0], (unsigned)m_teams.size());
                    return 0;
                }
                // Only drawing looks at this flag. A disabled line is still rebuilt with the
                // others, so it is up to date as soon as it is enabled again.
                m_teams[msg[0]].enabled = msg[1] ? 1 : 0;
                return 0;
            }
            case SCORE_HISTORY_MSG_TYPE:
                ASSERT(*(const uint32_t *)data < SCORE_HISTORY_TYPES && "scoreType < CHAR_SCORES_TEAM");
                m_scoreType = *(const uint32_t *)data;
                m_dirty = true;
                BuildLabels();
                return 0;
            case SCORE_HISTORY_MSG_SCROLL:
                SetScroll(*(const uint32_t *)data);
                return 0;
#if defined(VD_TEST_BUILD)
            case SCORE_HISTORY_MSG_DRAWN_FOR_TEST:
                *(ScoreHistoryDrawnForTest *)result = { m_teamsDrawn, m_linesBuilt };
                return 0;
#endif
            // Reload makes new team entries, all of them enabled, so earlier enable messages no
            // longer apply.
            case CHAR_UI_MSG_SCORE_SET:
                Reload();
                return 0;
            // The message carries the sample count, and a null `data` counts as no samples. The
            // parent learns the new extent at once, while the lines wait for the next rebuild.
            case CHAR_UI_MSG_SCORE_SLICE:
                m_dirty = true;
                NotifyExtent(data ? *(const uint32_t *)data : 0);
                return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    // `data` points to a pointer to the score type. If either is null, or the type is out of
    // range, the chart starts with type 0. Everything is first built for the default size and
    // rebuilt in OnLayout when the real size differs.
    void OnCreate (void * data) override {
        const uint32_t type = data && *(void **)data ? **(const uint32_t **)data : 0;
        m_scoreType = type < SCORE_HISTORY_TYPES ? type : 0;
        const uint32_t metrics[2] = { 7, 7 };
        m_font = GrFontCreate(false, metrics);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(LABEL_FONT_FILE, path);
        // The range from '(' to '>' includes the digits and the colon, the only characters the
        // time labels use. Without a font the chart simply has no labels.
        if (m_font)
            GrFontAddRange(m_font, L'(', L'>' + 1, path);
        BuildBackground();
        BuildGrid();
        BuildLabels();
        Reload();
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SCORE_SET);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SCORE_SLICE);
    }

    // m_labels only borrows its models from m_cache, so each label is closed once, through the
    // cache.
    void OnDestroy () override {
        ReleaseTeams();
        ReleaseBackground();
        ReleaseGrid();
        for (auto & label : m_cache)
            HandleCloseSafe((HHandle)label.second);
        m_cache.clear();
        m_labels.clear();
        HandleCloseSafe((HHandle)m_font);
        m_font = nullptr;
    }

    // A new size calls for new background and grid geometry. Passing the unchanged offset to
    // SetScroll then renews the labels, marks the lines dirty and places the new models.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (layout.width != m_width || layout.height != m_height) {
            m_width = layout.width;
            m_height = layout.height;
            BuildBackground();
            BuildGrid();
            SetScroll(m_offset);
        }
        // Runs after the size has been taken over, because the extent depends on the width. The
        // first team's sample count stands for all teams, and without teams the extent is 0.
        if (m_reloadPending) {
            m_reloadPending = false;
            FillSamples(m_teams.empty() ? 0 : m_teams[0].team);
            m_dirty = true;
            NotifyExtent(m_samples.Count());
        }
    }

    // Several changes between two calls cost a single rebuild per team.
    void OnRenderElapsed (void *) override {
        if (!m_dirty)
            return;
        for (unsigned i = 0; i < m_teams.size(); ++i)
            BuildSeries(i);
        m_dirty = false;
    }

    // Lists the models from back to front: background, grid, labels, team lines. m_draw is a
    // member so that its storage is reused from draw to draw, and it owns nothing.
    void OnDrawCustom (void *) override {
        m_draw.clear();
        if (m_background)
            m_draw.push_back(m_background);
        if (m_grid)
            m_draw.push_back(m_grid);
        for (HGrModel label : m_labels)
            m_draw.push_back(label);
        uint32_t teams = 0;
        for (const ScoreTeam & team : m_teams)
            if (team.enabled && team.model) {
                m_draw.push_back(team.model);
                ++teams;
            }
        m_teamsDrawn = teams;
        if (m_draw.empty())
            return;
        // The ortho view replaces the frame's transforms only while the chart draws: set on
        // top of them, it would compose with the frame's projection and leave both changed.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        // The view covers x from the offset to offset + width, which is the whole effect of
        // scrolling on the lines and labels. At offset 128 and width 512 it shows 128 to 640.
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, { (float)m_offset, 0, (float)m_offset + m_width, m_height }, 1);
        GrModelSetFrustumArray((uint32_t)m_draw.size(), m_draw.data());
        GrDeviceDrawModels(nullptr, (uint32_t)m_draw.size(), m_draw.data(), 0);
        // The flush comes before the pops, while the chart's own view is still set.
        GrDeviceFlush(nullptr);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }

private:
    void NotifyExtent (uint32_t samples) {
        FrameNotifyParent(m_frameId, SCORE_HISTORY_NOTIFY_EXTENT, ScoreHistoryExtent(samples, m_width), 0);
    }

    // m_samples is shared scratch space that holds one team's column until the next call. Team 0
    // means no team and leaves it empty.
    void FillSamples (uint32_t team) {
        m_samples.SetCount(0);
        if (team)
            CharCliScoreGetColumn(team, m_scoreType, &m_samples);
    }

    // Releases the model before the material and texture it was made from. The members are cleared
    // so that a rebuild that fails halfway leaves no stale handles behind.
    void ReleaseBackground () {
        HandleCloseSafe((HHandle)m_background);
        GrMaterialDestroy(m_backgroundMaterial);
        GrTextureDestroy(m_backgroundTexture);
        m_background = nullptr;
        m_backgroundMaterial = nullptr;
        m_backgroundTexture = nullptr;
    }

    // Each step needs the one before it, and a failure leaves m_background null, which drawing
    // skips. The new model has to be placed again because the background moves along with the
    // window.
    void BuildBackground () {
        ReleaseBackground();
        m_backgroundTexture = GrBuildSolidTexture(BACKGROUND_COLOR);
        m_backgroundMaterial = m_backgroundTexture ? LayerMaterial(m_backgroundTexture, TEX_ARG_PLAIN, 4) : nullptr;
        m_background = m_backgroundMaterial
            ? GrBuildRectModel(0, 0, m_width, m_height, 0, GR_BUILD_LAYOUT_UNIT, m_backgroundMaterial) : nullptr;
        SetTranslation(m_background, (float)m_offset);
    }

    void ReleaseGrid () {
        HandleCloseSafe((HHandle)m_grid);
        for (unsigned i = 0; i < 2; ++i) {
            HandleCloseSafe((HHandle)m_gridGeosets[i]);
            GrMaterialDestroy(m_gridMaterials[i]);
            GrTextureDestroy(m_gridTextures[i]);
            m_gridGeosets[i] = nullptr;
            m_gridMaterials[i] = nullptr;
            m_gridTextures[i] = nullptr;
        }
        m_grid = nullptr;
    }

    // Builds two textured parts into one model: three dashed guide lines and the time axis. Any
    // failure leaves m_grid null, and whatever had been created stays in the members until the
    // next ReleaseGrid.
    void BuildGrid () {
        ReleaseGrid();
        // Four grey pixels, then four transparent ones, in every row.
        uint32_t dash[8 * 4];
        for (unsigned i = 0; i < 8 * 4; ++i)
            dash[i] = i % 8 < 4 ? DASH_COLOR : 0;
        // One 32-unit stretch of the axis: a tick in column 0 from row 1 down, crossed by a
        // horizontal line in row 4.
        uint32_t axis[32 * 8] = {};
        for (unsigned row = 1; row < 8; ++row)
            axis[row * 32] = MARK_COLOR;
        for (unsigned column = 0; column < 32; ++column)
            axis[4 * 32 + column] = MARK_COLOR;
        m_gridTextures[0] = PixelTexture(dash, 8, 4);
        m_gridTextures[1] = PixelTexture(axis, 32, 8);
        if (!m_gridTextures[0] || !m_gridTextures[1])
            return;
        m_gridMaterials[0] = LayerMaterial(m_gridTextures[0], TEX_ARG_WRAP, 5);
        m_gridMaterials[1] = LayerMaterial(m_gridTextures[1], TEX_ARG_PLAIN, 5);
        // The grid is placed at the offset rounded down to a mark, so it can start up to 30 units
        // left of the window. The extra 32 units keep the right edge covered.
        const float x1 = m_width + SCORE_HISTORY_MARK;
        const float plot = m_height - SCORE_HISTORY_BASE;
        ScoreHistoryVertex lines[12];
        uint16_t lineIndices[18];
        for (unsigned i = 0; i < 3; ++i) {
            // Guide lines at a quarter, half and three quarters of the plot: y 73, 134 and 195 at
            // height 256. Each is one unit thick, and u grows by 1 every 8 units, one dash and
            // gap.
            const float y = SCORE_HISTORY_BASE + 0.25f * (i + 1) * plot;
            lines[4 * i + 0] = { 0, y - 0.5f, 0, 0, 0.875f };
            lines[4 * i + 1] = { x1, y - 0.5f, 0, x1 / 8, 0.875f };
            lines[4 * i + 2] = { 0, y + 0.5f, 0, 0, 0.125f };
            lines[4 * i + 3] = { x1, y + 0.5f, 0, x1 / 8, 0.125f };
            const uint16_t b = (uint16_t)(4 * i);
            const uint16_t quad[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 1),
                                       (uint16_t)(b + 3), (uint16_t)(b + 2) };
            std::memcpy(lineIndices + 6 * i, quad, sizeof(quad));
        }
        // The axis lies between y 7 and 15, with u growing by 1 per mark. Texture rows run
        // downwards while y grows upwards, so the last row is at the bottom.
        const ScoreHistoryVertex band[4] = {
            { 0, 7, 0, 0, 0.9375f }, { x1, 7, 0, x1 / SCORE_HISTORY_MARK, 0.9375f },
            { 0, 15, 0, 0, 0 }, { x1, 15, 0, x1 / SCORE_HISTORY_MARK, 0 },
        };
        const uint16_t bandIndices[6] = { 0, 1, 2, 1, 3, 2 };
        m_gridGeosets[0] = GrGeosetCreate(12, SERIES_FVF, lines, 18, lineIndices, 0);
        m_gridGeosets[1] = GrGeosetCreate(4, SERIES_FVF, band, 6, bandIndices, 0);
        if (!m_gridGeosets[0] || !m_gridGeosets[1] || !m_gridMaterials[0] || !m_gridMaterials[1])
            return;
        GrGeosetHandle * geosets[2] = { m_gridGeosets[0], m_gridGeosets[1] };
        GrMaterialHandle * materials[2] = { m_gridMaterials[0], m_gridMaterials[1] };
        m_grid = GrModelCreate(2, geosets, materials, nullptr, nullptr);
        // Moving in whole marks keeps the ticks under their labels, and the dash pattern lines up
        // too, since 8 divides 32.
        SetTranslation(m_grid, (float)ScoreHistoryLabelStart(m_offset));
    }

    // Returns the label from the cache or builds it at the origin for the caller to place. A
    // failed build is cached as null as well and so isn't tried again.
    HGrModel TimeLabel (uint32_t seconds) {
        auto found = m_cache.find(seconds);
        if (found != m_cache.end())
            return found->second;
        wchar_t text[16];
        const unsigned length = ScoreHistoryFormatTime(seconds, text);
        const float pos[2] = { 0, 0 };
        const float clip[4] = { -1e6f, -1e6f, 1e6f, 1e6f };
        const HGrModel model = m_font ? GrFontBuildModel(m_font, text, length, LABEL_HEIGHT, pos, clip, MARK_COLOR, 0)
                                      : nullptr;
        m_cache[seconds] = model;
        return model;
    }

    // Covers the window plus one mark. Offset 100 and width 512 give labels from x 96 to 640, 18
    // of them. Each has its own time, so no cached model is needed at two places at once.
    void BuildLabels () {
        m_labels.clear();
        const uint32_t start = ScoreHistoryLabelStart(m_offset);
        const uint32_t end = start + (uint32_t)std::floor(m_width) + SCORE_HISTORY_MARK;
        for (uint32_t x = start; x <= end; x += SCORE_HISTORY_MARK) {
            const HGrModel label = TimeLabel(ScoreHistoryLabelSeconds(x));
            if (!label)
                continue;
            SetTranslation(label, (float)x);
            m_labels.push_back(label);
        }
    }

    void SetScroll (uint32_t scroll) {
        ASSERT((int)scroll >= 0 && "(int)scroll >= 0");
        // The offset is kept even: a scroll of 129 becomes 128.
        m_offset = scroll & ~1u;
        m_dirty = true;
        BuildLabels();
        // The background follows the window exactly, while the grid moves only in steps of a mark.
        SetTranslation(m_background, (float)m_offset);
        SetTranslation(m_grid, (float)ScoreHistoryLabelStart(m_offset));
    }

    void ReleaseTeams () {
        for (ScoreTeam & team : m_teams) {
            HandleCloseSafe((HHandle)team.model);
            HandleCloseSafe((HHandle)team.dynaset);
            GrMaterialDestroy(team.material);
            GrTextureDestroy(team.texture);
        }
        m_teams.clear();
    }

    void Reload () {
        ReleaseTeams();
        unsigned cursor = 0;
        // The enumeration ends at team 0, with `cursor` keeping its place between calls.
        while (const uint32_t team = CharCliScoreEnum(&cursor))
            m_teams.push_back({ team, 1, nullptr, nullptr, nullptr, nullptr });
        // The extent is reported by the next OnLayout.
        m_reloadPending = true;
        if (m_teams.empty())
            return;
        for (ScoreTeam & team : m_teams) {
            team.texture = GrBuildSolidTexture((ConstColorGetTeamColor(team.team) & 0x00FFFFFF) | SERIES_ALPHA);
            team.material = team.texture ? LayerMaterial(team.texture, TEX_ARG_PLAIN, 6) : nullptr;
            team.dynaset = GrDynasetCreate(SERIES_FVF, 0);
            // An entry without a model stays in the list, so the series indices of the teams after
            // it don't shift.
            if (!team.material || !team.dynaset)
                continue;
            GrGeosetHandle * geometry = (GrGeosetHandle *)team.dynaset;
            GrMaterialHandle * material = team.material;
            team.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            if (team.model) {
                GrModelSetLayer(team.model, SERIES_LAYER);
                // The vertices already carry chart positions, so the model itself isn't moved.
                SetTranslation(team.model, 0);
            }
        }
        for (unsigned i = 0; i < m_teams.size(); ++i)
            BuildSeries(i);
    }

    // Reads the team's column afresh and rewrites the visible part of its line. With nothing to
    // draw it still locks and unlocks with counts of 0, and only the writing is skipped, as it
    // also is when a lock returns null.
    void BuildSeries (unsigned index) {
        ++m_linesBuilt;
        ScoreTeam & team = m_teams[index];
        FillSamples(team.team);
        if (!team.dynaset)
            return;
        uint32_t vertexCount, indexCount;
        ScoreHistoryBudget(m_samples.Count(), ScoreHistoryFirstSample(m_offset), m_width, &vertexCount, &indexCount);
        ScoreHistoryVertex * vertices = (ScoreHistoryVertex *)GrDynasetLockVertices(team.dynaset, vertexCount);
        uint16_t * indices = GrDynasetLockIndices(team.dynaset, indexCount);
        if (vertexCount && vertices && indices)
            ScoreHistoryBuildRibbon(m_samples.Ptr(), m_samples.Count(), m_offset, m_width, m_height, vertices, indices);
        GrDynasetUnlockIndices(team.dynaset);
        // The bounds passed here are those of the visible window, not of the vertices written.
        GrDynasetUnlockVertices(team.dynaset, { (float)m_offset, 0, 0 }, { (float)m_offset + m_width, m_height, 0 });
    }

    float                                  m_width = DEFAULT_WIDTH;
    float                                  m_height = DEFAULT_HEIGHT;
    bool                                   m_dirty = true;
    bool                                   m_reloadPending = true;
    HGrTexture                             m_backgroundTexture = nullptr;
    HGrMaterial                            m_backgroundMaterial = nullptr;
    HGrModel                               m_background = nullptr;
    HGrTexture                             m_gridTextures[2] = {};
    HGrMaterial                            m_gridMaterials[2] = {};
    HGrGeoset                              m_gridGeosets[2] = {};
    HGrModel                               m_grid = nullptr;
    HGrFont                                m_font = nullptr;
    std::vector<HGrModel>                  m_labels;
    // Owns the label models, keyed by time in seconds, until OnDestroy.
    std::unordered_map<uint32_t, HGrModel> m_cache;
    std::vector<HGrModel>                  m_draw;
    uint32_t                               m_teamsDrawn = 0;     // team lines of the last draw
    uint32_t                               m_linesBuilt = 0;
    TArray<uint32_t>                       m_samples{64};
    uint32_t                               m_scoreType = 0;
    // Left edge of the window in chart units, always even.
    uint32_t                               m_offset = 0;
    std::vector<ScoreTeam>                 m_teams;
};

bool ScoreHistoryPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t *) {
    // The chart draws itself: the frame gets the custom-draw style.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS)
        *((FrameMsgBaseClass *)data)->styles |= CLASS_FLAG_DRAW;
    return false;
}

} // namespace

uint32_t ScoreHistoryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CScoreHistory, ScoreHistoryPre>(hdr, data, result);
}
