// What a character view shows and how it is picked: the overhead bar's geometry and when
// the bar shows, the body the pick ray meets, the selection masks it passes, the colour
// of its name and ring.
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/const/constcolor.h"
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
const float    BAR_CAP             = 1.0f / 63;
const float    BAR_ROW_HEIGHT      = 0.21875f;

// Red, green and blue times 3/4, alpha kept.
uint32_t Darken (uint32_t color) {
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
    const float c = f >= 2 * BAR_CAP ? BAR_CAP : f / 2;
    const struct { float s, t, w; unsigned a; } quads[] = {
        { 0, 0, c, 2 }, { c, c, f - 2 * c, 2 }, { f - c, 1 - c, c, 2 }, { f, f, 1 - f, 3 },
    };
    const unsigned b = highlighted ? 1 : 0;
    AvBarVertex * v = out;
    for (const auto & q : quads) {
        const float y0 = BAR_LENGTH * q.s - BAR_LENGTH / 2;
        const float y1 = BAR_LENGTH * (q.s + q.w) - BAR_LENGTH / 2;
        const float u0 = (252 * q.t + 2) / 256, u1 = (252 * q.s + 2) / 256, du = 252 * q.w / 256;
        const float v0 = (32.0f * q.a + 2) / 128, v1 = (32.0f * b + 2) / 128;
        const float ys[2] = { y0, y1 };
        for (unsigned end = 0; end < 2; ++end) {
            for (unsigned bottom = 0; bottom < 2; ++bottom) {
                *v++ = { 0, ys[end], bottom ? -BAR_HALF_HEIGHT : BAR_HALF_HEIGHT,
                         u0 + du * end, v0 + BAR_ROW_HEIGHT * bottom, u1 + du * end, v1 + BAR_ROW_HEIGHT * bottom };
            }
        }
    }
}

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
    const float bottom = m_position.z - height * (dead ? 0.0f : 0.2f);
    const float top = m_position.z - height * (dead ? 0.2f : 0.8f);
    return AvRayCylinder({ m_position.x, m_position.y }, Radius(), top, bottom, origin, direction, distance);
}

bool CCharView::Match (uint32_t mask, float * score) {
    if (score)
        *score = 0;
    const uint32_t classFlags = CharCliClassGetData(m_classId)->words[CLASS_FLAGS_WORD];
    if (classFlags & CLASS_FLAG_UNPICKED)
        return false;
    const bool byKind = ((mask & MASK_PLAYERS) && m_playerId) || ((mask & MASK_HEROES) && (classFlags & CLASS_FLAG_HERO))
        || ((mask & MASK_QUEST_MARKER) && (m_charFlags & CHAR_FLAG_QUEST_MARKER));
    const uint32_t allegiance = m_allegiance;
    const bool known = allegiance >= 1 && allegiance <= ALLEGIANCES;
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
    if (m_playerId && kind == MISSION_CLI_MAP_OUTPOST) {
        if (m_charFlags & CHAR_FLAG_OWN)
            return 0xFF40FF40;
        return CharCliPlayerIsRelationClose(m_playerId) ? 0xFF9BBEFF : 0xFF6060FF;
    }
    if (kind == MISSION_CLI_MAP_GAME && (AvMapGetFlags() & MAP_FLAG_TEAM_COLORS)) {
        if (const uint32_t team = m_data ? m_data->teamColor : 0) {
            const uint32_t color = light ? ConstColorGetTeamColorLight(team) : ConstColorGetTeamColor(team);
            return dead ? Darken(color) : color;
        }
        if (m_allegiance == ALLEGIANCE_ENEMY && MissionCliGameGetPartyCount() >= 2)
            return 0xFFA0A0A0;
    }
    return base;
}

void CCharView::GetRingStyle (uint32_t bright, AvRingStyle * style) {
    style->color = (GetNameColor(false) & 0x00FFFFFF) | (bright ? 0xC0000000 : 0x60000000);
    style->art = (AvMapGetFlags() & MAP_FLAG_TEAM_COLORS) && m_allegiance == ALLEGIANCE_ENEMY ? 0 : 1;
}
