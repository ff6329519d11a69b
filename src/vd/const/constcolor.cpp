// The team and guild colour tables (see constcolor.h).
#include "vd/const/constcolor.h"
#include "base/rtl/err.h"

namespace {

// Serves two built-in colour tables as plain ARGB values, text ids and five-value shifts. Team
// lookups go through Team, which turns a one-based id into a row and holds large ids at the last
// one. Guild colours travel as one byte: ConstColorUnpackGuild splits it, and
// ConstColorGuildToShift builds the shift from the row and the brightness step. Both kinds of
// shift come out in the same order, so they are interchangeable to a consumer.
struct TeamColor {
    uint32_t argb;
    uint32_t light;
    float    shift[CONST_COLOR_SHIFT_VALUES];
    uint32_t text;
};

// Row 0 is colour 1.
const TeamColor s_teamColors[] = {
    { 0xFF0000FF, 0xFF99CCFF, { 0, 1, 3.89f, 0.59f, 1 },    2174 },
    { 0xFFFF0000, 0xFFFF9999, { 0, 1, 0,     1.01f, 1 },    2175 },
    { 0xFFFFFF00, 0xFFFFFF99, { 0, 1, 1.05f, 1.18f, 1.08f }, 2176 },
    { 0xFF00FFFF, 0xFF99FFFF, { 0, 1, 3.0f,  0.73f, 1 },    2177 },
    { 0xFFFF00FF, 0xFFFF99FF, { 0, 1, 4.68f, 0.66f, 1.09f }, 2178 },
    { 0xFF00FF00, 0xFF99FF99, { 0, 1, 1.89f, 0.73f, 1 },    2179 },
    { 0xFF606060, 0xFFCCCCCC, { 0, 1, 0,     0,     1 },    2180 },
};
// Team clamps to this constant and uses it as a row number, so a shorter table would be read past
// its end.
static_assert(ARRSIZE(s_teamColors) == CONST_COLOR_TEAM_COLORS, "s_teamColors out of step with the team colours");

const TeamColor & Team (uint32_t colorId) {
    // Id 0 would wrap in the subtraction below. Id 9 is held at 7 and reads row 6.
    ASSERT(colorId);
    return s_teamColors[(colorId > CONST_COLOR_TEAM_COLORS ? CONST_COLOR_TEAM_COLORS : colorId) - 1];
}

// The fields are not in output order: brightness comes first in a shift but is worked out from lo
// and hi.
struct GuildColor {
    float contrast, hue, saturation, value;
    float lo, hi;               // brightness at steps 0 and 15
};

// The row number is the colour id stored in packed bytes, so reordering rows would recolour
// existing values.
const GuildColor s_guildColors[] = {
    { 1, 0,    1,    1,    -0.4f,  0.4f },
    { 1, 0.6f, 1,    1,    -0.1f,  0.3f },
    { 1, 0.73f, 0.8f, 0.7f, -0.15f, 0.3f },
    { 1, 0.96f, 1,   0.5f, -0.1f,  0.7f },
    { 1, 1.41f, 1,   0.2f, -1.0f,  0.1f },
    { 1, 1.8f, 0.6f, 1,    -0.1f,  0.3f },
    { 1, 0.9f, 1,    1,     0.1f,  0.5f },
    { 1, 2.78f, 0.8f, 0.8f, -0.1f, 0.35f },
    { 1, 4.16f, 1,   1,    -0.3f,  0.3f },
    { 1, 3.84f, 0.9f, 0.8f, -0.5f, 0 },
    { 1, 3.42f, 1,   1,    -0.1f,  0.6f },
    { 1, 5.32f, 0.8f, 0.4f, -0.3f, 0.3f },
    { 1, 4.83f, 0.8f, 0.69f, -0.1f, 0.5f },
    { 1, 5.55f, 1,   0.15f, -0.4f, 0.7f },
    { 1, 5.9f, 0.8f, 0.6f, -0.05f, 0.5f },
    { 1, 0,    0,    1,    -0.2f,  0.6f },
};
static_assert(ARRSIZE(s_guildColors) == COLOR_COUNT_GUILD, "s_guildColors out of step with COLOR_COUNT_GUILD");

} // namespace

uint32_t ConstColorGetTeamColor (uint32_t colorId) {
    return Team(colorId).argb;
}

uint32_t ConstColorGetTeamColorLight (uint32_t colorId) {
    return Team(colorId).light;
}

void ConstColorGetTeamColorShift (uint32_t colorId, float out[CONST_COLOR_SHIFT_VALUES]) {
    const TeamColor & row = Team(colorId);
    for (unsigned i = 0; i < CONST_COLOR_SHIFT_VALUES; ++i)
        out[i] = row.shift[i];
}

uint32_t ConstColorGetTeamColorText (uint32_t colorId) {
    return Team(colorId).text;
}

uint8_t ConstColorPackGuild (uint32_t colorId, uint32_t brightness) {
    ASSERT(colorId < COLOR_COUNT_GUILD);
    ASSERT(brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    // Colour 5 at brightness 3 packs to 83, and the largest pair, 15 and 15, to 255, so the cast
    // loses nothing.
    return (uint8_t)(colorId * COLOR_COUNT_GUILD_BRIGHTNESS + brightness);
}

// Every byte value splits into a colour and a step below 16, so the result meets the assertions of
// ConstColorGuildToShift.
void ConstColorUnpackGuild (uint8_t packed, uint32_t * colorId, uint32_t * brightness) {
    *colorId = packed / COLOR_COUNT_GUILD_BRIGHTNESS;
    *brightness = packed % COLOR_COUNT_GUILD_BRIGHTNESS;
}

void ConstColorGuildToShift (uint32_t colorId, uint32_t brightness, float out[CONST_COLOR_SHIFT_VALUES]) {
    ASSERT(colorId < COLOR_COUNT_GUILD);
    ASSERT(brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    const GuildColor & row = s_guildColors[colorId];
    // The cast comes before the division, which would otherwise give 0 for every step below 15.
    // Colour 0 at step 3 gives -0.4 + 0.2 * 0.8 = -0.24.
    out[0] = row.lo + (float)brightness / (COLOR_COUNT_GUILD_BRIGHTNESS - 1) * (row.hi - row.lo);
    out[1] = row.contrast;
    out[2] = row.hue;
    out[3] = row.saturation;
    out[4] = row.value;
}

void ConstColorGetGuildColor (uint32_t color, float out[CONST_COLOR_SHIFT_VALUES]) {
    uint32_t colorId, brightness;
    // The cast drops the higher bits, so 0x153 is read as 0x53, colour 5 at brightness 3.
    ConstColorUnpackGuild((uint8_t)color, &colorId, &brightness);
    ConstColorGuildToShift(colorId, brightness, out);
}
