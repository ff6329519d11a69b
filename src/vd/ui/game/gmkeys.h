// The key commands of the game: what the player's key bindings turn input keys into
// (128..306), delivered to the frames that registered them as key-down and key-up
// messages. The game view registers and dispatches most of them (gmviewkey.cpp); walking's
// are in gmwalk.h, and a few belong to the shell (the exit question, the options, the
// screenshot, the alternate language: constui.h).
//
// Key message modifier bits the commands look at: GM_KEY_MOD_REVERSE turns a cycling
// command round; GM_KEY_MOD_REPLY turns the chat command into a reply to the target.
#pragma once
#include <cstdint>

const uint32_t GM_KEY_FIRST               = 128;
const uint32_t GM_KEY_TERM                = 307;
const uint32_t GM_KEY_NONE                = 298;      // no key command, in the game's tables

const uint32_t GM_KEY_MOD_REPLY           = 0x2;
const uint32_t GM_KEY_MOD_REVERSE         = 0x4;

const uint32_t GM_KEY_INTERACT            = 128;      // act on the current target
const uint32_t GM_KEY_WEAPON_SET_FIRST    = 129;      // 129..132: weapon sets 0..3
const uint32_t GM_KEY_CLOSE_DIALOGS       = 133;
const uint32_t GM_KEY_WEAPON_SET_CYCLE    = 134;
const uint32_t GM_KEY_EXIT_QUESTION       = 135;      // the shell's
const uint32_t GM_KEY_CHAT                = 136;
const uint32_t GM_KEY_SHOW_NAMES          = 137;      // held
const uint32_t GM_KEY_ATTRIBUTES          = 138;
const uint32_t GM_KEY_INVENTORY           = 139;
const uint32_t GM_KEY_WORLD_MAP           = 140;
const uint32_t GM_KEY_OPTIONS             = 141;      // the shell's
const uint32_t GM_KEY_QUEST_LOG           = 142;
const uint32_t GM_KEY_DECK_BUILDER        = 143;
const uint32_t GM_KEY_LOOK_BEHIND         = 144;      // held
const uint32_t GM_KEY_TARGET_NEAREST_FOE  = 147;
const uint32_t GM_KEY_SHOW_OTHER_NAMES    = 148;      // held; also the call-out modifier
const uint32_t GM_KEY_TARGET_NEXT_FOE     = 149;
const uint32_t GM_KEY_PARTY_MEMBER_FIRST  = 150;      // 150..157: party display positions 0..7
const uint32_t GM_KEY_TARGET_PREV_FOE     = 158;
const uint32_t GM_KEY_TARGET_PARTY_FIRST  = 159;      // the first member in display order
const uint32_t GM_KEY_TARGET_SELF         = 160;
const uint32_t GM_KEY_CHAT_TOGGLE         = 161;
const uint32_t GM_KEY_SKILL_FIRST         = 164;      // 164..171: skill bar hot keys 0..7
const uint32_t GM_KEY_SCREENSHOT          = 174;      // the shell's
const uint32_t GM_KEY_CANCEL              = 175;
const uint32_t GM_KEY_FREE_LOOK           = 176;      // held
const uint32_t GM_KEY_BAG_FIRST           = 178;      // 178..181: the inventory at bags 0..3
const uint32_t GM_KEY_MAP_WINDOW          = 182;
const uint32_t GM_KEY_ALL_BAGS            = 184;
const uint32_t GM_KEY_FRIENDS             = 185;
const uint32_t GM_KEY_GUILD               = 186;
const uint32_t GM_KEY_LANGUAGE_ALT        = 187;      // the shell's
const uint32_t GM_KEY_TARGET_NEAREST_ITEM = 188;
const uint32_t GM_KEY_SCORE_CHART         = 189;
const uint32_t GM_KEY_CHAT_REPLY          = 190;
const uint32_t GM_KEY_PARTY               = 191;
const uint32_t GM_KEY_OPTIONS_GAME        = 193;      // the shell's
const uint32_t GM_KEY_OBSERVE             = 194;
const uint32_t GM_KEY_TARGET_NEAREST_ALLY = 195;
const uint32_t GM_KEY_TARGET_NEXT_ALLY    = 196;
const uint32_t GM_KEY_TARGET_PREV_ALLY    = 197;
const uint32_t GM_KEY_PARTY_MEMBER_NINTH  = 198;      // 198..201: party display positions 8..11
const uint32_t GM_KEY_PARTY_NEXT          = 202;
const uint32_t GM_KEY_PARTY_PREV          = 203;
const uint32_t GM_KEY_FOLLOW              = 204;
const uint32_t GM_KEY_DROP_BUNDLE         = 205;
const uint32_t GM_KEY_ZOOM_IN             = 206;
const uint32_t GM_KEY_ZOOM_OUT            = 207;
const uint32_t GM_KEY_HOLD_ACTIONS        = 208;      // held: clicks only target
const uint32_t GM_KEY_TEMPLATES_FIRST     = 209;      // 209..213: templates dialogs 2..6
const uint32_t GM_KEY_COMPASS_FIRST       = 214;      // 214..217: compass commands 0..3
const uint32_t GM_KEY_PVP_ITEMS           = 218;
const uint32_t GM_KEY_COMPASS_CLEAR       = 219;
const uint32_t GM_KEY_HERO_COMMANDER_FIRST = 220;     // 220..222: commander slots 0..2
const uint32_t GM_KEY_PET_PLAYER          = 223;
const uint32_t GM_KEY_PET_HERO_FIRST      = 224;      // 224..226: pets of commander slots 0..2
const uint32_t GM_KEY_TARGET_CLEAR        = 227;
const uint32_t GM_KEY_HELP_GUIDE          = 228;
const uint32_t GM_KEY_HERO_SKILL_FIRST    = 229;      // 229..252: heroes 0..2, hot keys 0..7 each
const uint32_t GM_KEY_PARTY_MINIONS       = 253;
const uint32_t GM_KEY_PET_HERO_FOURTH     = 254;      // 254..257: pets of commander slots 3..6
const uint32_t GM_KEY_COMPASS_FIFTH       = 258;      // 258..261: compass commands 4..7
const uint32_t GM_KEY_HERO_SKILL_FOURTH   = 262;      // 262..293: heroes 3..6, hot keys 0..7 each
const uint32_t GM_KEY_HERO_COMMANDER_FOURTH = 294;    // 294..297: commander slots 3..6
const uint32_t GM_KEY_TARGET_FOE          = 300;
const uint32_t GM_KEY_LOOK_AT_TARGET      = 301;
const uint32_t GM_KEY_CLEAR_TARGET        = 302;      // or, with none, close the dialogs
const uint32_t GM_KEY_START_MENU          = 303;
const uint32_t GM_KEY_SHOW_ALL_NAMES      = 304;      // held
const uint32_t GM_KEY_TARGET_RIGHT        = 305;
const uint32_t GM_KEY_TARGET_LEFT         = 306;

const unsigned GM_KEY_WEAPON_SETS         = 4;
const unsigned GM_KEY_SKILLS              = 8;        // hot keys per bar
const unsigned GM_KEY_PARTY_POSITIONS     = 12;
const unsigned GM_KEY_HEROES              = 7;
