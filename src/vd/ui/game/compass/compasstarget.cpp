// Agent dots, the target highlight, the player's arrow and the active quest's marker on
// the compass (compassint.h).
#include "vd/ui/game/compass/compassint.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/agent/agent.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/ui.h"

namespace {

// Stored in both halves of m_questPos to mean that there is no marker. The readers test with
// isfinite, so a NaN counts as no marker too.
const float    INF                  = std::numeric_limits<float>::infinity();
const float    TWO_PI               = 6.2831853f;
// A distance in multiples of COMPASS_UNIT, like e and f in Update. Nearer than this the quest
// marker starts to fade.
const float    FADE_INNER           = 0.1015625f;
const uint32_t ART_DOTS             = 50465;
const uint32_t ART_HIGHLIGHT        = 50466;
const uint32_t ART_QUEST            = 111829;
const uint32_t ART_ARROW_OBSERVER   = 158487;
const uint32_t ART_ARROW            = 23867;
const uint32_t SOUND_QUEST          = 122702;
const uint32_t EFFECT_CHILD         = 0;
const float    EFFECT_SIZE          = 65;
const unsigned LAYER_DOTS           = 4;
const unsigned LAYER_QUEST          = 8;
const uint32_t FVF                  = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
const uint32_t STYLE_DIM            = 1;
const uint32_t STYLE_SECOND         = 2;

// Six four-byte fields, 24 bytes. Collect relies on this when it appends vertices to an array of
// floats, where the colour bits simply take up one float's place.
struct Vertex { float x, y, z; uint32_t color; float u, v; };
struct Group { uint32_t mask, style; };
// Later groups are drawn over earlier ones.
const Group s_groups[] = {
    { 0xFC0008, STYLE_DIM }, { 0x140900, STYLE_DIM }, { 0x40001, STYLE_DIM }, { 0x1F8D0, STYLE_SECOND },
    { 0x1F808, 0 }, { 0x5F900, 0 }, { 0x801, 0 },
};

// Lets one texture hold several pictures: tx picks where the part starts and sx and sy how much of
// the texture it covers.
void SetTexture (HGrModel model, float tx, float sx, float sy) {
    if (!model)
        return;
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, { tx, 0, 0 });
    GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { sx, sy, 1 });
    GrModelSetTextureTransform(model, 0);
}

} // namespace

CCompassTarget::CCompassTarget (FrameId frame, const CompassRect & rect) : m_frame(frame), m_rect(rect) {
    m_questPos[0] = m_questPos[1] = INF;
    m_dynaset = GrDynasetCreate(FVF, 0);
    HGrMaterial material = CompassMaterial(CompassArtTexture(ART_DOTS, 32), 7, 482, 10);
    // The dots model is made once around the dynaset. Build later refills the vertices and
    // indices, and the model itself stays.
    GrGeosetHandle * g = (GrGeosetHandle *)m_dynaset;
    GrMaterialHandle * m = material;
    m_dots = m_dynaset && material ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
    GrMaterialDestroy(material);
    if (m_dots) {
        GrModelSetLayer(m_dots, 6);
        // Collect writes dot corners in final coordinates, so an identity transform set once is
        // enough.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_dots, 0);
    }
    m_questModel = CompassQuadModel(ART_QUEST, 16, 7, 2458, 11);
    m_highlight = CompassQuadModel(ART_HIGHLIGHT, 32, 4, 2458, 11);
    // Stays hidden until Collect meets the target among the dots it draws.
    if (m_highlight) {
        GrModelSetColor(m_highlight, 0xFFFFFF00);
        GrModelSetEnabled(m_highlight, 0);
    }
    const float t0 = 0.015625f, t1 = 0.984375f;
    // The arrow is 32 units square but spans -11.5 to 20.5 in y, so the origin it turns about lies
    // 4.5 units below its middle.
    const Vertex v[4] = {
        { -16, 20.5f, 0, 0xFFFFFFFF, t0, t0 }, { 16, 20.5f, 0, 0xFFFFFFFF, t1, t0 },
        { -16, -11.5f, 0, 0xFFFFFFFF, t0, t1 }, { 16, -11.5f, 0, 0xFFFFFFFF, t1, t1 },
    };
    const uint16_t indices[6] = { 0, 1, 2, 2, 1, 3 };
    // The observer state picks the picture here, at construction only; Update does not choose it
    // again.
    HGrMaterial arrow = CompassMaterial(CompassArtTexture(MissionCliIsObserver() ? ART_ARROW_OBSERVER : ART_ARROW, 16),
        7, 402, 0);
    HGrGeoset geoset = arrow ? GrGeosetCreate(4, FVF, v, 6, indices, 0) : nullptr;
    GrGeosetHandle * ag = geoset;
    GrMaterialHandle * am = arrow;
    m_arrow = geoset ? GrModelCreate(1, &ag, &am, nullptr, nullptr) : nullptr;
    if (geoset)
        HandleClose((HHandle)geoset);
    GrMaterialDestroy(arrow);
    if (m_arrow)
        GrModelSetLayer(m_arrow, 6);
    uint32_t quest;
    CharCliPoint marker;
    // A quest that is already active is shown with isNew false, so opening the compass starts
    // neither the pulse nor the sound.
    if (CharCliQuestGetActive(&quest, &marker, nullptr) && std::isfinite(marker.x) && std::isfinite(marker.y))
        SetQuest(quest, marker.x, marker.y, false);
    else
        ClearQuest();
}

CCompassTarget::~CCompassTarget () {
    CompassCloseModel(&m_dots);
    CompassCloseModel(&m_questModel);
    CompassCloseModel(&m_highlight);
    CompassCloseModel(&m_arrow);
    if (m_dynaset)
        HandleClose((HHandle)m_dynaset);
}

// Appends one agent, two point coordinates and four vertices for each dot it accepts. The three
// arrays must grow together, since Build takes its dot count from m_agents and checks the vertices
// against it. Needs m_pos, m_dir and m_target set beforehand by Update.
void CCompassTarget::Collect (uint32_t mask, uint32_t style, TArray<float> * vertices) {
    m_work.SetCount(0);
    TArray<AgentId> agents(32);
    AvEnumAgents(mask, &agents);
    // With north up, Update draws the focus agent as an arrow, so its dot is left out here.
    // Otherwise focus stays 0 and the agent gets a dot like the others.
    const AgentId focus = PrefGetFlag(COMPASS_PREF_NORTH_UP) ? AvGetFocusAgent() : 0;
    // Half the width of a dot, scaled with the compass: at size 256 it is 6, so a dot is 12
    // across.
    const float w = m_rect.Width(), h = m_rect.Height(), a = m_rect.Size() * 6 / 256;
    for (unsigned i = 0; i < agents.Count(); ++i) {
        if (focus && agents[i] == focus)
            continue;
        MathVec2 at;
        AgentGetPosition2d(&at, agents[i]);
        const float e = (at.x - m_pos.x) / COMPASS_UNIT, f = (at.y - m_pos.y) / COMPASS_UNIT;
        // Compares squared distances. Written as a negated test so that a NaN position, which
        // fails every comparison, is dropped as well.
        if (!(e * e + f * f <= COMPASS_DISC_HIT))
            continue;
        // Turns the offset by m_dir, then moves the origin from the middle to the corner. With
        // m_dir (0, 1), w and h 256, e = 0.25 and f = 0, the dot lands at x = 192, y = 128.
        const float x = (e * m_dir.y - f * m_dir.x + 0.5f) * w, y = (e * m_dir.x + f * m_dir.y + 0.5f) * h;
        m_agents.Add(agents[i]);
        // These points stay relative to the rectangle in y; only the vertices and the highlight
        // add y0.
        m_points.Add(x);
        m_points.Add(y);
        uint32_t color = 0xFFFFFFFF;
        AvGetNameColor(&color, agents[i], 0);
        // Halves each colour channel and keeps the alpha. The mask drops the bit that slides in
        // from the channel above: 0xFF80C040 becomes 0xFF406020.
        if (style == STYLE_DIM)
            color = (color & 0xFF000000) | (color >> 1 & 0x7F7F7F);
        const float s0 = style == STYLE_SECOND ? 0.5f : 0;
        const float y0 = m_rect.y0;
        const Vertex v[4] = {
            { x - a, y0 + y + a, 0, color, s0, 0 }, { x + a, y0 + y + a, 0, color, s0 + 0.5f, 0 },
            { x - a, y0 + y - a, 0, color, s0, 0.484375f }, { x + a, y0 + y - a, 0, color, s0 + 0.5f, 0.484375f },
        };
        vertices->AddRange((const float *)v, (unsigned)(sizeof(v) / (sizeof(float))));
        // If several groups yield the target, the last one sets the highlight's place and texture
        // half, which matches the dot drawn on top.
        if (agents[i] == m_target && m_highlight) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, { x, y0 + y, 0 });
            GrTransformScale(GR_TRANSFORM_WORLD, 3 * a);
            GrModelSetTransform(m_highlight, 0);
            SetTexture(m_highlight, s0, 0.5f, 0.5f);
            GrModelSetEnabled(m_highlight, 1);
            m_highlightShown = true;
        }
    }
}

void CCompassTarget::Build () {
    m_agents.SetCount(0);
    m_points.SetCount(0);
    TArray<float> vertices(64 * 6);
    for (const Group & group : s_groups)
        Collect(group.mask, group.style, &vertices);
    const unsigned count = m_agents.Count();
    // One agent gives 24 floats, 96 bytes, the same as four vertices of 24 bytes.
    ASSERT(vertices.Count() * sizeof(float) == count * 4 * sizeof(Vertex) && "v == vertex + targetCount * 4");
    if (!m_dynaset)
        return;
    // Indices are 16 bits wide and reach 65536 vertices, so at most 16384 dots are drawn; the last
    // one ends at index 65535. m_agents and m_points still hold the rest.
    const unsigned drawn = std::min(count, 65536u / 4);
    // The buffers are locked even when there are no dots, with a size of zero; only the copy is
    // skipped.
    void * out = GrDynasetLockVertices(m_dynaset, drawn * 4);
    if (drawn)
        memcpy(out, vertices.Ptr(), drawn * 4 * sizeof(Vertex));
    GrDynasetUnlockVertices(m_dynaset, { 0, 0, 0 }, { 256, 256, 256 });
    uint16_t * ib = GrDynasetLockIndices(m_dynaset, drawn * 6);
    for (unsigned i = 0; i < drawn; ++i) {
        const uint16_t b = (uint16_t)(4 * i);
        const uint16_t quad[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1),
            (uint16_t)(b + 3) };
        memcpy(ib + 6 * i, quad, sizeof(quad));
    }
    GrDynasetUnlockIndices(m_dynaset);
}

// The order matters: target, position and direction are stored first because Collect reads them,
// and the highlight is switched off before Build so that it shows only if the target is found
// again. The arrow comes before the quest marker, whose part returns early when there is none.
void CCompassTarget::Update (const MathVec2 & pos, const MathVec2 & dir, const MathVec2 & view, float seconds) {
    // An observer sees the watched agent highlighted in place of a target.
    m_target = MissionCliIsObserver() ? AvGetFocusAgent() : AvGetTarget();
    m_pos = pos;
    m_dir = dir;
    m_view = view;
    if (m_highlight)
        GrModelSetEnabled(m_highlight, 0);
    m_highlightShown = false;
    Build();
    const float size = m_rect.Size();

    // The player's arrow where the compass does not turn.
    const AgentId focus = AvGetFocusAgent();
    const bool arrowShown = PrefGetFlag(COMPASS_PREF_NORTH_UP) && focus;
    // The arrow joins or leaves the content only when it is built again.
    if (arrowShown != m_arrowShown)
        FrameInvalidateLayers(m_frame, 1u << LAYER_QUEST);
    m_arrowShown = arrowShown;
    if (m_arrow && m_arrowShown) {
        MathVec2 at;
        AgentGetPosition2d(&at, focus);
        float c[2];
        CompassToCompass(m_rect, pos, dir, at.x, at.y, COMPASS_DISC_RADIUS, false, c);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, { c[0], m_rect.y0 + c[1], 0 });
        // The view direction serves directly as sine and cosine, so no angle is needed. A view of
        // (0, 1) gives the identity and leaves the arrow unturned.
        const float r0[4] = { view.y, view.x, 0, 0 }, r1[4] = { -view.x, view.y, 0, 0 }, r2[4] = { 0, 0, 1, 0 };
        GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
        // At size 256 the 32-unit arrow comes out 19.2 across.
        GrTransformScale(GR_TRANSFORM_WORLD, size * 0.6f / 256);
        GrModelSetTransform(m_arrow, 0);
    }

    // The quest marker, or an arrow on the rim towards it.
    if (!std::isfinite(m_questPos[0]) || !std::isfinite(m_questPos[1]))
        return;
    // One turn takes 16 seconds. The pulses below use whole multiples of m_spin, so adding a full
    // turn causes no jump in them.
    m_spin -= seconds * 0.0625f * TWO_PI;
    if (m_spin < 0)
        m_spin += TWO_PI;
    float e = (m_questPos[0] - pos.x) / COMPASS_UNIT, f = (m_questPos[1] - pos.y) / COMPASS_UNIT;
    const float d2 = e * e + f * f;
    // The same turn as in Collect, but kept centred on zero so that the angle and the pull to the
    // rim can be worked out first.
    float rx = e * dir.y - f * dir.x, ry = e * dir.x + f * dir.y;
    const float theta = atan2f(ry, rx);
    float rotation;
    uint32_t color;
    m_questOutside = d2 > COMPASS_DISC_HIT;
    if (m_questOutside) {
        SetTexture(m_questModel, 0.5f, 0.5f, 1);
        // Shortens the offset to the disc radius along the same direction, so theta still holds.
        const float k = COMPASS_DISC_RADIUS / sqrtf(d2);
        rx *= k;
        ry *= k;
        color = 0xFFFFFFFF;
        rotation = theta;
        // Swings between 1.4 and 1.6; inside the disc the range is 0.8 to 1.2 and the beat slower.
        m_questPulse = sinf(12 * m_spin) * 0.1f + 1.5f;
    }
    else {
        SetTexture(m_questModel, 0, 0.5f, 1);
        const float d = sqrtf(d2);
        // The marker fades as the player reaches it: half of FADE_INNER gives floor(127.5) = 127,
        // and distance zero gives 0.
        const uint32_t alpha = d >= FADE_INNER ? 255 : (uint32_t)floorf(d * 255 / FADE_INNER);
        color = alpha << 24 | 0xFFFFFF;
        rotation = m_spin + theta;
        m_questPulse = sinf(8 * m_spin) * 0.2f + 1.0f;
    }
    // These results are kept even if the model could not be made; the pulse below is placed from
    // m_questPoint.
    m_questAlpha = color >> 24;
    m_questAngle = rotation;
    m_questPoint[0] = (rx + 0.5f) * size;
    m_questPoint[1] = (ry + 0.5f) * size + m_rect.y0;
    if (m_questModel) {
        GrModelSetColor(m_questModel, color);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, { m_questPoint[0], m_questPoint[1], 0 });
        GrTransformScale(GR_TRANSFORM_WORLD, m_questPulse * 16 * size / 256);
        GrTransformRotate(GR_TRANSFORM_WORLD, rotation, { 0, 0, -1 });
        GrModelSetTransform(m_questModel, 0);
    }
    // Keeps a running pulse centred on the marker as it moves, by stepping back half its size,
    // 32.5, on both axes.
    if (const FrameId effect = FrameGetChild(m_frame, EFFECT_CHILD))
        FrameMove(effect, { m_questPoint[0] - EFFECT_SIZE / 2, m_questPoint[1] - EFFECT_SIZE / 2 });
}

// m_arrowShown comes from the latest Update, which invalidates the quest layer when it changes.
// SetQuest and ClearQuest invalidate the content, so the test on the marker is made afresh.
void CCompassTarget::AddContent (FrameId frame) {
    CompassContentAdd(frame, m_dots, LAYER_DOTS);
    CompassContentAdd(frame, m_highlight, LAYER_DOTS);
    if (std::isfinite(m_questPos[0]) && std::isfinite(m_questPos[1]))
        CompassContentAdd(frame, m_questModel, LAYER_QUEST);
    if (m_arrowShown)
        CompassContentAdd(frame, m_arrow, LAYER_QUEST);
}

// Places the marker in either case; isNew adds the pulse and the sound. Callers check that x and y
// are finite.
void CCompassTarget::SetQuest (uint32_t quest, float x, float y, bool isNew) {
    m_quest = quest;
    m_questPos[0] = x;
    m_questPos[1] = y;
    if (m_questModel)
        GrModelSetEnabled(m_questModel, 1);
    FrameInvalidateContent(m_frame);
    if (!isNew)
        return;
    // The pulse has a fixed child code, so one still running is removed before the next is created
    // under that code.
    if (const FrameId old = FrameGetChild(m_frame, EFFECT_CHILD))
        FrameDestroy(old);
    float size = EFFECT_SIZE;
    const FrameId effect = FrameCreate(m_frame, 0, EFFECT_CHILD, CompassQuestEffectProc, &size, nullptr);
    if (effect) {
        FrameSetLayer(effect, 1);
        FrameSetSize(effect, { EFFECT_SIZE, EFFECT_SIZE });
    }
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(SOUND_QUEST, path);
    UiPlaySound(path, false);
}

// Hides the marker and ends a running pulse. m_quest keeps its last id; the infinite position
// alone marks the quest as gone.
void CCompassTarget::ClearQuest () {
    m_questPos[0] = m_questPos[1] = INF;
    if (m_questModel)
        GrModelSetEnabled(m_questModel, 0);
    if (const FrameId effect = FrameGetChild(m_frame, EFFECT_CHILD))
        FrameDestroy(effect);
    FrameInvalidateContent(m_frame);
}

void CCompassTarget::QuestMessage (uint32_t msg, const void * data) {
    // Handled before the check on data, because clearing needs no quest id.
    if (msg == CHAR_UI_MSG_QUEST_CLEARED) {
        ClearQuest();
        return;
    }
    if (!data)
        return;
    // Both remaining uses of data start with the quest id, so it can be read before the message
    // type is known.
    const uint32_t quest = *(const uint32_t *)data;
    if (msg == CHAR_UI_MSG_QUEST_REMOVED) {
        if (quest == m_quest)
            ClearQuest();
        return;
    }
    uint32_t active;
    // Ignores markers of other quests. If no quest is reported active, the message is accepted.
    if (CharCliQuestGetActive(&active, nullptr, nullptr) && active != quest)
        return;
    const CharCliQuestMarker & marker = *(const CharCliQuestMarker *)data;
    // Positive infinity in both coordinates takes the marker away. Any other non-finite pair
    // matches neither branch and leaves the present marker alone.
    if (std::isinf(marker.x) && marker.x > 0 && std::isinf(marker.y) && marker.y > 0)
        ClearQuest();
    else if (std::isfinite(marker.x) && std::isfinite(marker.y))
        SetQuest(quest, marker.x, marker.y, true);
}
