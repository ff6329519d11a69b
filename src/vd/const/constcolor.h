// The team and guild colours: built-in tables of the colour shifts (brightness,
// contrast, hue in radians, saturation, value: the five values of GrTextureAdjustColor)
// that tint grey team textures, capes and interface art.
//
// Team colours are ids 1..7; an id above 7 reads as 7 (the grey of no team) and id 0
// is a caller error (asserted "colorId"): callers test server colour ids for 0 first.
// A guild colour is a colour id below 16 and a brightness step below 16, packed into
// one byte as colour x 16 + brightness.
#pragma once
#include <cstdint>

const uint32_t CONST_COLOR_TEAM_COLORS       = 7;
const uint32_t COLOR_COUNT_GUILD             = 16;
const uint32_t COLOR_COUNT_GUILD_BRIGHTNESS  = 16;
const unsigned CONST_COLOR_SHIFT_VALUES      = 5;

uint32_t ConstColorGetTeamColor (uint32_t colorId);        // ARGB
uint32_t ConstColorGetTeamColorLight (uint32_t colorId);   // ARGB
void     ConstColorGetTeamColorShift (uint32_t colorId, float out[CONST_COLOR_SHIFT_VALUES]);
uint32_t ConstColorGetTeamColorText (uint32_t colorId);    // text id

// A packed guild colour and back; colour and brightness below 16 (asserted).
uint8_t  ConstColorPackGuild (uint32_t colorId, uint32_t brightness);
void     ConstColorUnpackGuild (uint8_t packed, uint32_t * colorId, uint32_t * brightness);
// The shift of a guild colour: the colour's row with the brightness placed between the
// colour's bounds by brightness / 15.
void     ConstColorGuildToShift (uint32_t colorId, uint32_t brightness, float out[CONST_COLOR_SHIFT_VALUES]);
// The same from the packed byte (the low byte of color).
void     ConstColorGetGuildColor (uint32_t color, float out[CONST_COLOR_SHIFT_VALUES]);
