// What a character view shows and how it is picked: its draw (the model, its shadow, the
// overhead bar and the target pointer), the body the pick ray meets, the selection masks
// it passes, its name, label and the colour of its name and ring.
#include <cmath>
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/const/constcolor.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"

namespace {

const unsigned CLASS_FLAGS_WORD       = 4;
const uint32_t CLASS_FLAG_HERO        = 0x10;
const uint32_t CLASS_FLAG_DEAD_PICKED = 0x8;        // its dead can be picked
const uint32_t CLASS_FLAG_UNPICKED    = 0x10000;
const uint32_t CHAR_STATUS_BIT_4      = 0x4;
const uint32_t MAP_FLAG_TEAM_COLORS   = 0x40000;

// Selection mask bits of the characters beyond the allegiance bits.
const uint32_t MASK_QUEST_MARKER      = 0x4;
const uint32_t MASK_HEROES            = 0x20;
const uint32_t MASK_PLAYERS           = 0x100;
// Match reaches a bit of either run by shifting by the allegiance less one: for allegiance 3 the
// dead are excluded by 0x800 << 2 = 0x2000 and the living by 0x40000 << 2 = 0x100000. The runs are
// full, since a seventh allegiance would shift the first one onto 0x20000, which is
// MASK_DEAD_STATUS_4.
const uint32_t MASK_DEAD_FIRST        = 0x800;      // ..0x10000: excludes the dead of allegiance 1..6
const uint32_t MASK_DEAD_STATUS_4     = 0x20000;
const uint32_t MASK_LIVING_FIRST      = 0x40000;    // ..0x800000: excludes the living of allegiance 1..6
const uint32_t MASK_NOT_FOCUS         = 0x2000000;
const uint32_t MASK_SCORE_DEAD        = 0x4000000;
const uint32_t MASK_SCORE_FRIENDLY    = 0x8000000;
const uint32_t CHAR_FLAG_QUEST_MARKER = 0x2;

// The mask bit each allegiance 1..6 needs.
const uint32_t s_allegianceBits[] = { 0x1, 0x2, 0x8, 0x10, 0x40, 0x80 };
const uint32_t ALLEGIANCES         = sizeof(s_allegianceBits) / sizeof(s_allegianceBits[0]);

const uint32_t ALLEGIANCE_ENEMY    = 3;
const uint32_t ALLEGIANCE_FRIENDLY = 6;

const float    BAR_DISTANCE_MIN    = 100;
const float    BAR_DISTANCE_MAX    = 3000;
const float    BAR_LENGTH          = 27;
const float    BAR_HALF_HEIGHT     = 1.5f;
// The width of one rounded end as a share of the bar: 252 / 63 = 4 steps of the 256 across the
// texture.
const float    BAR_CAP             = 1.0f / 63;
// 28 / 128: each row of the texture is 32 / 128 high, and the geometry starts 2 / 128 into it, so
// 2 / 128 also stay free below.
const float    BAR_ROW_HEIGHT      = 0.21875f;

const uint32_t FILE_BAR            = 95099;
const uint32_t FILE_POINTER        = 104587;
// The layout has to agree with AvBarVertex as it is filled here: a position, then two pairs of
// texture coordinates. The pointer's geoset uses the same layout.
const uint32_t BAR_FVF             = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
const uint32_t BAR_TEXTURE_FLAGS   = GR_TEXTURE_DRIVER_SINGLE;
// Both layers of the bar's texture: the first pair picks the fill, the second the frame.
const uint32_t BAR_TEXOPS[2]       = { 7, 7 };
const uint32_t BAR_TEXFLAGS[2]     = { 0x18A, 0x180 };
const int32_t  BAR_TEXARRAYS[2]    = { 0, 1 };
// The bar's transform mirrors its local axes (its x axis turns toward the camera and its
// z axis up), so each quad is wound (0, 2, 1), (1, 2, 3) to face the camera.
const unsigned BAR_INDICES         = 24;
const uint32_t MODEL_FILE_NO_SHADOW = 0x20;
const unsigned APPEARANCE_WORD     = 3;
const unsigned APPEARANCE_SEX      = 6;
const uint32_t GUILD_ROLE_ALLY_MIN = 2;             // an alliance role above 1

// One full turn of the sine that moves the pointer, so wrapping the phase here causes no jump.
const float    POINTER_CYCLE       = 6.28318531f;

HGrMaterial    s_barMaterial;
HGrMaterial    s_pointerMaterial;
HGrModel       s_modelPointer;
float          s_pointerPhase;

// One texture fills both layers, so it is loaded once and the local handle is given up once, after
// the material has been built from it.
HGrMaterial BarMaterial (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, BAR_TEXTURE_FLAGS);
    const HGrTexture layers[2] = { texture, texture };
    HGrMaterial material = GrMaterialCreate(2, layers, BAR_TEXOPS, BAR_TEXFLAGS, BAR_TEXARRAYS, nullptr, 0, 0);
    GrTextureDestroy(texture);
    return material;
}

// Red, green and blue times 3/4, alpha kept.
uint32_t Darken (uint32_t color) {
    // Each channel is scaled apart and rounded down, so nothing carries into its neighbour:
    // 0xFFA0A0A0 becomes 0xFF787878 (160 * 3 / 4 = 120), and a channel of 0xFF becomes 0xBF.
    uint32_t out = color & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= ((color >> shift & 0xFF) * 3 / 4) << shift;
    return out;
}

} // namespace

//===========================================================================
// The overhead bar
//===========================================================================
void AvCharBarGeometry (float fraction, bool highlighted, AvBarVertex out[AV_BAR_VERTICES]) {
    const float f = fraction;
    // A fill shorter than two ends splits its length between them, which leaves the middle quad
    // with no width instead of a negative one. At f = 0.5 the quads cover 0 to 0.016, 0.016 to
    // 0.484, 0.484 to 0.5 and 0.5 to 1.
    const float c = f >= 2 * BAR_CAP ? BAR_CAP : f / 2;
    // Here s is where a quad starts along the bar, t where it starts in the fill's texture, w its
    // width and a its texture row. The right end reads from 1 - c, the texture's own end, wherever
    // the fill stops. The widths add up to 1 only for a fraction from 0 to 1; above 1 the last
    // quad would turn inside out.
    const struct { float s, t, w; unsigned a; } quads[] = {
        { 0, 0, c, 2 }, { c, c, f - 2 * c, 2 }, { f - c, 1 - c, c, 2 }, { f, f, 1 - f, 3 },
    };
    const unsigned b = highlighted ? 1 : 0;
    AvBarVertex * v = out;
    for (const auto & q : quads) {
        const float y0 = BAR_LENGTH * q.s - BAR_LENGTH / 2;
        const float y1 = BAR_LENGTH * (q.s + q.w) - BAR_LENGTH / 2;
        // Both pairs stay 2 / 256 inside the texture's edges: 0 maps to 2 / 256 and 1 to 254 /
        // 256. The fill's pair starts from t and the frame's from s, so the frame runs on unbroken
        // across the quads while the fill's ends keep their shape.
        const float u0 = (252 * q.t + 2) / 256, u1 = (252 * q.s + 2) / 256, du = 252 * q.w / 256;
        const float v0 = (32.0f * q.a + 2) / 128, v1 = (32.0f * b + 2) / 128;
        const float ys[2] = { y0, y1 };
        // The order within a quad is start top, start bottom, end top, end bottom. The indices
        // written by AvCharBarCreate depend on it.
        for (unsigned end = 0; end < 2; ++end) {
            for (unsigned bottom = 0; bottom < 2; ++bottom) {
                *v++ = { 0, ys[end], bottom ? -BAR_HALF_HEIGHT : BAR_HALF_HEIGHT,
                         u0 + du * end, v0 + BAR_ROW_HEIGHT * bottom, u1 + du * end, v1 + BAR_ROW_HEIGHT * bottom };
            }
        }
    }
}

// Without a graphics device the shared handles stay null; AvCharBarCreate then hands out no bars,
// and the draw goes on without them.
void AvCharDrawStartup () {
    if (!GrDeviceExists())
        return;
    s_barMaterial = BarMaterial(FILE_BAR);
    s_pointerMaterial = BarMaterial(FILE_POINTER);
    // A square 8 units wide. The first texture pair reads the right half of the texture and the
    // second pair the left half.
    const AvBarVertex vertices[4] = {
        { 0, -4, 4, 0.5f, 0, 0, 0 }, { 0, 4, 4, 1, 0, 0.5f, 0 }, { 0, -4, -4, 0.5f, 1, 0, 1 }, { 0, 4, -4, 1, 1, 0.5f, 1 },
    };
    const uint16_t indices[6] = { 0, 1, 2, 2, 1, 3 };
    HGrGeoset geoset = GrGeosetCreate(4, BAR_FVF, vertices, 6, indices, 0);
    // This model is only a pattern: each view gets a clone of it, so that views can place and
    // colour their pointers separately.
    s_modelPointer = GrModelCreate(1, &geoset, &s_pointerMaterial, nullptr, nullptr);
    HandleClose((HHandle)geoset);
    s_pointerPhase = 0;
}

// The handles are set to null after their release because AvCharBarCreate tests them to learn
// whether bars can be made.
void AvCharDrawShutdown () {
    if (s_modelPointer)
        HandleClose((HHandle)s_modelPointer);
    s_modelPointer = nullptr;
    GrMaterialDestroy(s_barMaterial);
    GrMaterialDestroy(s_pointerMaterial);
    s_barMaterial = s_pointerMaterial = nullptr;
}

// The outputs are cleared before the test, so a caller without graphics gets three nulls; BuildBar
// and DrawBar test for these.
void AvCharBarCreate (HGrDynaset * geometry, GrModelHandle ** bar, GrModelHandle ** pointer) {
    *geometry = nullptr;
    *bar = *pointer = nullptr;
    if (!s_barMaterial || !s_modelPointer)
        return;
    *geometry = GrDynasetCreate(BAR_FVF, 0);
    uint16_t indices[BAR_INDICES];
    // Four vertices and six indices for each quad: the second quad gives 4, 6, 5 and 5, 6, 7.
    // BAR_INDICES has to stay six times the number of quads.
    for (unsigned q = 0; q < AV_BAR_VERTICES / 4; ++q) {
        const uint16_t v = (uint16_t)(4 * q);
        const uint16_t quad[6] = { v, (uint16_t)(v + 2), (uint16_t)(v + 1), (uint16_t)(v + 1), (uint16_t)(v + 2),
                                   (uint16_t)(v + 3) };
        for (unsigned i = 0; i < 6; ++i)
            indices[6 * q + i] = quad[i];
    }
    GrDynasetSetIndices(*geometry, BAR_INDICES, indices);
    // The model draws straight from the dynaset, so the vertices that BuildBar writes later show
    // without a new model.
    GrGeosetHandle * geoset = (GrGeosetHandle *)*geometry;
    *bar = GrModelCreate(1, &geoset, &s_barMaterial, nullptr, nullptr);
    *pointer = GrModelClone(s_modelPointer);
}

void AvCharAdvancePointer (float seconds) {
    // All pointers share this phase and bob in step. The wrap keeps the number small, so that a
    // long session does not cost it precision.
    s_pointerPhase = std::fmod(s_pointerPhase + CHAR_POINTER_RATE * seconds, POINTER_CYCLE);
}

float AvCharGetPointerPhase () {
    return s_pointerPhase;
}

void CCharView::BuildBar () {
    if (!m_barGeometry)
        return;
    AvBarVertex vertices[AV_BAR_VERTICES];
    AvCharBarGeometry(m_barFraction, m_barHighlighted, vertices);
    void * out = GrDynasetLockVertices(m_barGeometry, AV_BAR_VERTICES);
    memcpy(out, vertices, sizeof(vertices));
    // The bounds are those of the full bar whatever the fraction, because the empty part is drawn
    // too.
    GrDynasetUnlockVertices(m_barGeometry, { 0, -BAR_LENGTH / 2, -BAR_HALF_HEIGHT },
        { 0, BAR_LENGTH / 2, BAR_HALF_HEIGHT });
}

// The bar and the pointer face the camera across its planar direction, over a point.
void CCharView::DrawBar (const MathVec3 & head, uint32_t highlights, TArray<HGrModel> * drawList) {
    // Only going from no highlight to some, or back, changes the frame's row and needs new
    // vertices; a change from hover to target does not.
    if (m_barHighlighted != (highlights != 0)) {
        m_barHighlighted = highlights != 0;
        ++m_barBuilds;
        BuildBar();
    }
    if (!m_barModel)
        return;
    const MathVec2 & d = AvGetCameraPlanarDir();
    const auto place = [&] (HGrModel model, float z, float scale) {
        // Each row gives one world coordinate, with the offset in its last column. For a camera
        // direction of (1, 0) the local x axis becomes (-1, 0) and the local y axis (0, -1). Local
        // z is negated because height falls along z in the world. The direction has to have length
        // 1, or the bar would be stretched.
        const float rows[3][4] = {
            { -d.x, d.y, 0, head.x }, { -d.y, -d.x, 0, head.y }, { 0, 0, -1, z },
        };
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
        if (scale != 1)
            GrTransformScale(GR_TRANSFORM_WORLD, scale);
        // The model takes its transform from the stack, so this must come before the pop.
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetFrustum(model);
        drawList->Add(model);
    };
    place(m_barModel, head.z - CHAR_BAR_RAISE, highlights ? CHAR_BAR_HIGHLIGHT_SCALE : 1);
    // A hovered character gets the highlighted bar but no pointer. Raising means subtracting from
    // z, and the sine moves the pointer by at most CHAR_POINTER_BOB either way.
    if (m_flags & AV_FLAG_TARGET) {
        place(m_pointerModel, head.z - CHAR_POINTER_RAISE + CHAR_POINTER_BOB * std::sin(s_pointerPhase),
            CHAR_POINTER_SCALE);
    }
}

//===========================================================================
// The draw
//===========================================================================
bool CCharView::CastsShadow (float distance) const {
    if (!m_model || (ModelGetFileFlags(m_model) & MODEL_FILE_NO_SHADOW))
        return false;
    // Written as a negation so that a distance that is not a number casts no shadow either.
    if (!(distance < AvShadowGetDistanceMax()))
        return false;
    return !(m_dataVisible.status & CHAR_STATUS_NO_SHADOW);
}

void CCharView::CloseShadow () {
    if (m_shadow)
        HandleClose((HHandle)m_shadow);
    m_shadow = nullptr;
}

// Fade and sequence are settled first, because the shadow and the model are then animated from
// them. The result tells whether the view was drawn; a hidden view returns false but still moves
// its animation on.
bool CCharView::Draw (bool hidden, float seconds, TArray<HGrModel> * drawList) {
    UpdateFade();
    CommitSequence();
    // A speed of 0 counts as unset and plays at the normal rate.
    const float speed = m_animSpeed ? m_animSpeed : 1;
    float step = speed * seconds;
    // The negated test also catches a step that is not a number, besides negative and overlong
    // ones.
    if (!(step >= 0 && step < CHAR_ANIM_STEP_MAX)) {
        // Only a frame of minutes reaches this: the model holds its pose for it.
        AvLog(2, "scale=%g elapsed=%g", speed, seconds);
        step = 0;
    }
    const float distance = AvGetCameraDistance(m_position);
    // Animating without a draw list keeps the pose in time, so the character does not resume from
    // an old pose when it shows again. The shadow is dropped and made anew when next needed.
    if (hidden) {
        CloseShadow();
        if (m_model)
            ModelAnimate(m_model, step, nullptr, 0);
        return false;
    }
    if (m_model) {
        if (CastsShadow(distance)) {
            if (!m_shadow)
                m_shadow = AvShadowCreate(m_model, m_position, (m_charFlags & CHAR_FLAG_FOCUS) ? 1 : 0);
            uint32_t visible = 0;
            AvShadowUpdate(m_shadow, m_model, m_position, m_plane, seconds, speed, distance, &visible);
            // When the shadow has already animated the model for this frame, the step becomes 0;
            // otherwise ModelAnimate below would advance the same time twice.
            if (visible && AvShadowAnimatesModel(m_shadow))
                step = 0;
        }
        else {
            CloseShadow();
        }
        ModelAnimate(m_model, step, drawList, 0);
    }
    if (ShowsBar(distance)) {
        const uint32_t highlights = m_flags & (AV_FLAG_HOVER | AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET);
        DrawBar({ m_position.x, m_position.y, m_position.z - Height() }, highlights, drawList);
    }
    // Runs once for a view, on its first draw that is not hidden, and after the model has been
    // animated. Hidden frames return earlier and leave the flag unset.
    if (!(m_flags & AV_FLAG_ANIMATED)) {
        m_flags |= AV_FLAG_ANIMATED;
        ApplyTeamColour();
    }
    return true;
}

// A character at full health shows its bar only while highlighted; at a shown health of 0.8 it
// shows without. Health comes from the view's own copy, so the bar appears together with the blow
// that was shown. Both distance limits are included.
bool CCharView::ShowsBar (float distance) const {
    if (m_charFlags & (CHAR_FLAG_OWN | CHAR_FLAG_DEAD))
        return false;
    if (AvMapGetKind() == MISSION_CLI_MAP_OUTPOST)
        return false;
    if (distance < BAR_DISTANCE_MIN || distance > BAR_DISTANCE_MAX)
        return false;
    const uint32_t highlights = AV_FLAG_HOVER | AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET;
    if (!(m_flags & highlights) && AvCharStatShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]) >= 1)
        return false;
    return AvIsSelectionEnabled();
}

//===========================================================================
// Picking and selection
//===========================================================================
bool CCharView::HitTest (const MathVec3 & origin, const MathVec3 & direction, float * distance) {
    if (!m_alpha)
        return false;
    // The middle of the body, or only its lowest fifth for the dead lying on the ground.
    const float height = Height();
    const bool dead = (m_charFlags & CHAR_FLAG_DEAD) != 0;
    // Height falls along z, so the top has the smaller value. For a body 100 high standing at z =
    // 0, the living are hit from -20 to -80 and the dead from 0 to -20.
    const float bottom = m_position.z - height * (dead ? 0.0f : 0.2f);
    const float top = m_position.z - height * (dead ? 0.2f : 0.8f);
    return AvRayCylinder({ m_position.x, m_position.y }, Radius(), top, bottom, origin, direction, distance);
}

// The score is cleared first, so a refusal leaves 0 behind. The tests then run from the class's
// veto, through what the mask asks for, to what it excludes; an excluded character is refused even
// if its kind was asked for.
bool CCharView::Match (uint32_t mask, float * score) {
    if (score)
        *score = 0;
    const uint32_t classFlags = CharCliClassGetData(m_classId)->words[CLASS_FLAGS_WORD];
    if (classFlags & CLASS_FLAG_UNPICKED)
        return false;
    // A player, hero or quest marker that is asked for by kind needs neither the type bit nor the
    // allegiance bit.
    const bool byKind = ((mask & MASK_PLAYERS) && m_playerId) || ((mask & MASK_HEROES) && (classFlags & CLASS_FLAG_HERO))
        || ((mask & MASK_QUEST_MARKER) && (m_charFlags & CHAR_FLAG_QUEST_MARKER));
    const uint32_t allegiance = m_allegiance;
    // This guards both the table and the shifts: allegiance 0 would index with 0 - 1, which wraps
    // round.
    const bool known = allegiance >= 1 && allegiance <= ALLEGIANCES;
    // Without a match by kind, both the view's type bit and the allegiance's bit must be in the
    // mask: allegiance 3 needs 0x8.
    if (!byKind && (!(mask & m_typeWord) || !known || !(mask & s_allegianceBits[allegiance - 1])))
        return false;
    float value = 0;
    if (m_charFlags & CHAR_FLAG_DEAD) {
        if (!(classFlags & CLASS_FLAG_DEAD_PICKED))
            return false;
        if (known && (mask & (MASK_DEAD_FIRST << (allegiance - 1))))
            return false;
        if ((mask & MASK_DEAD_STATUS_4) && (m_dataVisible.status & CHAR_STATUS_BIT_4))
            return false;
        if (mask & MASK_SCORE_DEAD)
            value = 1;
    }
    else if (known && (mask & (MASK_LIVING_FIRST << (allegiance - 1)))) {
        return false;
    }
    if ((mask & MASK_NOT_FOCUS) && (m_charFlags & CHAR_FLAG_FOCUS))
        return false;
    // The two score bits do not add up: a dead friendly character still scores 1.
    if ((mask & MASK_SCORE_FRIENDLY) && allegiance == ALLEGIANCE_FRIENDLY)
        value = 1;
    if (score)
        *score = value;
    return true;
}

//===========================================================================
// Colours
//===========================================================================
uint32_t CCharView::GetNameColor (bool light) const {
    const bool dead = (m_charFlags & CHAR_FLAG_DEAD) != 0;
    uint32_t base = 0xFF00FF00;
    if (dead)
        base = 0xFFA0A0A0;
    else if (m_allegiance == ALLEGIANCE_ENEMY)
        base = 0xFFFF0000;
    else if (m_allegiance == ALLEGIANCE_FRIENDLY)
        base = 0xFFA0FF00;

    const uint32_t kind = AvMapGetKind();
    // On an outpost a player's colour depends only on relation, so this returns before the colours
    // for death and allegiance count.
    if (m_playerId && kind == MISSION_CLI_MAP_OUTPOST) {
        if (m_charFlags & CHAR_FLAG_OWN)
            return 0xFF40FF40;
        return CharCliPlayerIsRelationClose(m_playerId) ? 0xFF9BBEFF : 0xFF6060FF;
    }
    if (kind == MISSION_CLI_MAP_GAME && (AvMapGetFlags() & MAP_FLAG_TEAM_COLORS)) {
        // A team colour of 0, or a view without a shared record, falls through to the allegiance's
        // colour.
        if (const uint32_t team = m_data ? m_data->teamColor : 0) {
            const uint32_t color = light ? ConstColorGetTeamColorLight(team) : ConstColorGetTeamColor(team);
            return dead ? Darken(color) : color;
        }
        // With two or more parties, an enemy without a team colour is grey instead of red.
        if (m_allegiance == ALLEGIANCE_ENEMY && MissionCliGameGetPartyCount() >= 2)
            return 0xFFA0A0A0;
    }
    return base;
}

void CCharView::GetRingStyle (uint32_t bright, AvRingStyle * style) {
    // Only the name's red, green and blue are kept; a plain enemy's 0xFFFF0000 gives 0xC0FF0000
    // when bright and 0x60FF0000 otherwise.
    style->color = (GetNameColor(false) & 0x00FFFFFF) | (bright ? 0xC0000000 : 0x60000000);
    style->art = (AvMapGetFlags() & MAP_FLAG_TEAM_COLORS) && m_allegiance == ALLEGIANCE_ENEMY ? 0 : 1;
}

//===========================================================================
// Name and label
//===========================================================================
const wchar_t * CCharView::GetName () const {
    // A missing or malformed name goes back as it is, because the texts below embed it as coded
    // text.
    const wchar_t * name = CharCliAgentGetName(m_agent);
    if (!name || !TextValidateCoded(name))
        return name;
    if (!m_playerId) {
        if (m_charFlags & CHAR_FLAG_DEAD)
            return TextEncode(TEXT_CHAR_DEAD_NAME, TEXT_PARAM_CODED_FIRST, name, 0);
        return name;
    }
    // The own character under a local name shows that name alone.
    if ((m_charFlags & CHAR_FLAG_OWN) && CharCliGetDisplayNameOverride())
        return name;
    const uint32_t guild = m_data ? m_data->guild : 0;
    const wchar_t * tag = guild ? GuildCliGetTag(guild) : nullptr;
    if (!tag || !*tag)
        return name;
    TextId text = TEXT_CHAR_GUILD_TAG;
    // Away from an outpost every tagged player gets the plain tag text. On one, the own guild is
    // tested before the alliance.
    if (AvMapGetKind() == MISSION_CLI_MAP_OUTPOST) {
        if (guild == GuildCliGetPlayerGuildId())
            text = TEXT_CHAR_GUILD_OWN;
        else if (GuildCliGetName(guild) && GuildCliGetAllianceRole(guild) >= GUILD_ROLE_ALLY_MIN)
            text = TEXT_CHAR_GUILD_ALLY;
    }
    return TextEncode(text, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_STR_FIRST + 1, tag, 0);
}

void CCharView::GetLabel (AvLabel * label, AvLabelExtra * extra) {
    // Either output may be null. The name's second colour is the same colour at alpha 0xC0.
    const uint32_t color = GetNameColor(true);
    if (label)
        *label = { GetName(), 0, color, (color & 0x00FFFFFF) | 0xC0000000, 0 };
    if (!extra)
        return;
    *extra = {};
    // A player's displayed title goes under the name on an outpost.
    const uint32_t title = m_playerId ? CharCliPlayerGetTitle(m_playerId) : 0;
    // The extra line was cleared above, so returning here leaves it empty.
    if (!title || AvMapGetKind() != MISSION_CLI_MAP_OUTPOST)
        return;
    const uint32_t appearance = CharCliPlayerGetData(m_playerId)->words[APPEARANCE_WORD];
    extra->text = CharCliTitleFormatTierName(title, CharCliAppearanceDecode(APPEARANCE_SEX, appearance), true);
    // The title is a darker shade of the name: 0xFF6060FF gives 0xFF4848BF.
    extra->color = Darken(color);
}
