// A character view's draw: what joins the draw list (the bar and the pointer by distance,
// health, highlight and kind), where the bar and pointer stand and how large, the shadow
// by distance and status, the logged animation step; its name with guild tags and the
// colours of names on team maps.
#include "avtest.h"
#include "engine/text/text.h"
#include "vd/agentview/avchar.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"
#include "vd/const/constcolor.h"
#include "vd/const/constlocal.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildfeed.h"
#include "vd/mission/missiontest.h"
#include "vd/pref/pref.h"

using namespace avtest;

namespace {

// Shared ground for the draw and name tests: a view is put at a known distance, drawn through
// Drawn, and judged by the models that reach the list or by the view's own fields. Tests that need
// another map set the mission context first and then create the agent view anew.
class CharPaintTest : public CAgentViewTest {
protected:
    // The tests write the map, map id, party count and player id into the mission context, which
    // outlives a single test. Without this reset the next test would start on whatever map the
    // last one left.
    void TearDown () override {
        missiontest::ResetContext();
        CAgentViewTest::TearDown();
    }
    // A character view standing `distance` in front of the camera (which looks along +x).
    static CCharView * Standing (AgentId agent, float distance, uint32_t player = 0) {
        // Only x differs from the eye's position, so the distance given is the exact distance to
        // the camera. An allegiance of 3 is the one the colour table below treats as an enemy, and
        // tests that need another overwrite it.
        CCharView * view = AddChar(agent, player);
        view->m_allegiance = 3;
        view->m_position = { 1000 + distance, 1000, EYE_Z };
        return view;
    }
    // The position is taken before SetModel and written back after it, so PlaceModel puts the box
    // where Standing placed the view, whatever SetModel does to the position. The handle made here
    // is closed here, while the view goes on being drawn.
    static void GiveBox (CCharView * view) {
        const std::wstring path = modelfiles::Path(L"AgentBox.mdl");
        const MathVec3 at = view->m_position;
        HModel model = ModelCreate(path.c_str(), at, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        view->SetModel(model);
        view->m_position = at;
        view->PlaceModel();
        HandleClose((HHandle)model);
    }
    // Of the list a draw makes, the bar's and the pointer's share (1 and 2) apart from
    // the character's own models.
    static unsigned Drawn (CCharView * view, bool hidden = false, float seconds = 0.016f) {
        // Draw also does the view's work for the frame, such as building the bar, making or
        // dropping the shadow and stepping the animation. A call is therefore worth making for its
        // effects alone, and several tests ignore the result.
        TArray<HGrModel> list;
        const bool drew = view->Draw(hidden, seconds, &list);
        EXPECT_EQ(!hidden, drew);
        unsigned marks = 0;
        for (unsigned i = 0; i < list.Count(); ++i) {
            // The check for null comes first because the view's bar or pointer may not exist yet.
            // A null entry in the list would otherwise equal a null m_barModel and be counted as a
            // bar.
            if (list[i] && list[i] == view->m_barModel)
                marks |= 1;
            if (list[i] && list[i] == view->m_pointerModel)
                marks |= 2;
        }
        if (hidden) {
            EXPECT_EQ(0u, list.Count());
        }
        return marks;
    }
    // Where the model's world transform puts a point of its own space.
    static MathVec3 Placed (HGrModel model, const MathVec3 & local) {
        // The transform is loaded on a pushed level and popped again, so the world transform of
        // later draws is untouched. GrTransformPoints works in place, hence the copy of the point.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelLoadTransform(model, 0);
        MathVec3 point = local;
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &point);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return point;
    }
};

struct BarRow {
    const char * what;
    float        distance;
    float        health;
    // Both flag fields are added to what the new view already carries, so 0 means no extra flag
    // and not that all are cleared.
    uint32_t     flags;             // view flags
    uint32_t     charFlags;
    uint32_t     map;
    unsigned     drawn;             // 1 the bar, 2 the pointer
};

TEST_F(CharPaintTest, TheBarAndPointerJoinTheListOnlyWhereTheyShow) {
    // Pairs of rows bracket the limits: a character at 0.99 health shows its bar at 101 but not at
    // 99 or 3001. At 500 and full health it takes a hover, auto target or target flag to show one,
    // and only the target adds the pointer, giving 1 + 2 = 3. Being the own character, being dead
    // or standing on an outpost wins over both wounds and highlights.
    const BarRow rows[] = {
        { "full, plain", 500, 1, 0, 0, MISSION_CLI_MAP_GAME, 0 },
        { "hurt near", 101, 0.99f, 0, 0, MISSION_CLI_MAP_GAME, 1 },
        { "hurt far", 3001, 0.99f, 0, 0, MISSION_CLI_MAP_GAME, 0 },
        { "hurt too near", 99, 0.99f, 0, 0, MISSION_CLI_MAP_GAME, 0 },
        { "hovered", 500, 1, AV_FLAG_HOVER, 0, MISSION_CLI_MAP_GAME, 1 },
        { "auto target", 500, 1, AV_FLAG_AUTO_TARGET, 0, MISSION_CLI_MAP_GAME, 1 },
        { "target", 500, 1, AV_FLAG_TARGET, 0, MISSION_CLI_MAP_GAME, 3 },
        { "own", 500, 0.5f, AV_FLAG_TARGET, CHAR_FLAG_OWN, MISSION_CLI_MAP_GAME, 0 },
        { "dead", 500, 0.5f, AV_FLAG_HOVER, CHAR_FLAG_DEAD, MISSION_CLI_MAP_GAME, 0 },
        { "outpost", 500, 0.5f, AV_FLAG_HOVER, 0, MISSION_CLI_MAP_OUTPOST, 0 },
    };
    AgentId agent = 40;
    for (const BarRow & row : rows) {
        // The map is set before AvCreate so that the agent view is created on the row's map. The
        // camera is aimed again afterwards, as the distances in the table hold only from this eye
        // point.
        missiontest::Context().map = row.map;
        AvDestroy();
        AvCreate();
        Look({ 1000, 1000, EYE_Z }, { 2000, 1000, EYE_Z });
        CCharView * view = Standing(agent, row.distance);
        // The change is an amount counted from full health, so a row of 0.99 sends about -0.01.
        // Rows at full health send nothing and leave the agent's health unknown, which reads as
        // full.
        if (row.health < 1)
            AvCharChangeHealth(agent, 0, row.health - 1, 0, 0);
        view->m_flags |= row.flags;
        view->m_charFlags |= row.charFlags;
        EXPECT_EQ(row.drawn, Drawn(view)) << row.what;
        // A hidden pass adds nothing.
        EXPECT_EQ(0u, Drawn(view, true)) << row.what;
        // Character records are kept by agent id, so a fresh id keeps one row's wound from showing
        // in the next row.
        ++agent;
    }
    // Selection switched off takes the bar away.
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    AvDestroy();
    AvCreate();
    Look({ 1000, 1000, EYE_Z }, { 2000, 1000, EYE_Z });
    CCharView * view = Standing(agent, 500);
    // This view is at full health, so hovering is its only reason for a bar. The flag is set again
    // after each switch, so that the result rests on selection being on or off and not on whether
    // the switch cleared the flag.
    view->m_flags |= AV_FLAG_HOVER;
    AvDisableSelection();
    view->m_flags |= AV_FLAG_HOVER;
    EXPECT_EQ(0u, Drawn(view));
    AvEnableSelection();
    view->m_flags |= AV_FLAG_HOVER;
    EXPECT_EQ(1u, Drawn(view));
}

TEST_F(CharPaintTest, TheBarFacesTheCameraOverTheHeadAndGrowsWhenHighlighted) {
    CCharView * view = Standing(50, 400);
    AvCharChangeHealth(50, 0, -0.5f, 0, 0);
    ASSERT_EQ(1u, Drawn(view));
    ASSERT_TRUE(view->m_barModel);
    // Up is -z in the world, so the top of the head is the position's z less the height.
    const MathVec3 head = { view->m_position.x, view->m_position.y, view->m_position.z - view->Height() };
    // The camera looks along +x: the bar's length lies across y, its height up (-z). The
    // camera's planar direction is normalised by a fast reciprocal root, a little short.
    MathVec3 end = Placed(view->m_barModel, { 0, 13.5f, 1.5f });
    EXPECT_NEAR(head.x, end.x, 1e-3f);
    EXPECT_NEAR(head.y - 13.5f, end.y, 0.1f);
    EXPECT_NEAR(head.z - 16 - 1.5f, end.z, 1e-3f);
    // The count of builds tells a rebuild from a mere redraw. Gaining the target flag must add
    // one, and the second draw in the same state must add none.
    const unsigned builds = view->m_barBuilds;
    view->m_flags |= AV_FLAG_TARGET;
    // The phase runs at 8 a second: 0.125 seconds give 1. The later step of a whole second brings
    // it to 9, which wraps at a full turn to about 2.717.
    AvCharAdvancePointer(0.125f);                        // a phase of 1
    EXPECT_NEAR(1.0f, AvCharGetPointerPhase(), 1e-6f);
    ASSERT_EQ(3u, Drawn(view));
    EXPECT_EQ(builds + 1, view->m_barBuilds);          // the highlight rebuilt it once
    Drawn(view);
    EXPECT_EQ(builds + 1, view->m_barBuilds);
    end = Placed(view->m_barModel, { 0, 13.5f, 0 });
    // The highlighted bar is 2.25 times as long, so its end lies 13.5 * 2.25 = 30.375 to the side
    // instead of 13.5. Its middle stays 16 above the head.
    EXPECT_NEAR(head.y - 13.5f * 2.25f, end.y, 0.1f);
    EXPECT_NEAR(head.z - 16, end.z, 1e-3f);
    // The pointer is drawn at one and a half times its size, so the point 4 across and 4 up lands
    // 6 across and 6 up. Its origin floats 29 above the head and swings by 2.5 times the sine of
    // the phase. At phase 1 that is about 2.10 downward, which leaves the tip some 32.9 above the
    // head.
    const MathVec3 tip = Placed(view->m_pointerModel, { 0, 4, 4 });
    EXPECT_NEAR(head.y - 6, tip.y, 0.05f);
    EXPECT_NEAR(head.z - 29 + 2.5f * std::sin(1.0f) - 6, tip.z, 1e-3f);
    // The phase wraps at a turn.
    AvCharAdvancePointer(1);
    EXPECT_NEAR(std::fmod(9.0f, 6.28318531f), AvCharGetPointerPhase(), 1e-5f);
}

struct ShadowRow {
    float    distance;
    uint32_t quality;
    uint32_t status;
    bool     shadow;
};

TEST_F(CharPaintTest, TheShadowStaysWithinItsDistanceUnlessTheStatusForbidsIt) {
    // The limit itself is outside: 1499 has a shadow and 1500 has none, and likewise 2500 at
    // quality 4. One view goes through all the rows in order, so the table also proves that a
    // shadow made by one row is dropped by the next and made again later.
    const ShadowRow rows[] = {
        { 1499, 0, 0, true },
        { 1500, 0, 0, false },
        { 2400, 0, 0, false },
        { 2400, 4, 0, true },                            // the best quality reaches 2500
        { 2500, 4, 0, false },
        { 500, 0, CHAR_STATUS_NO_SHADOW, false },
    };
    CCharView * view = Standing(60, 500);
    GiveBox(view);
    for (const ShadowRow & row : rows) {
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, row.quality);
        view->m_position = { 1000 + row.distance, 1000, EYE_Z };
        view->m_dataVisible.status = row.status;
        Drawn(view);
        EXPECT_EQ(row.shadow, view->m_shadow != nullptr) << row.distance << " quality " << row.quality;
    }
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, 0);
    // This is 500 from the camera, well inside the limit, with no status against it. The hidden
    // pass is then the only thing that can take the shadow away.
    view->m_position = { 1500, 1000, EYE_Z };
    view->m_dataVisible.status = 0;
    Drawn(view);
    EXPECT_TRUE(view->m_shadow);
    Drawn(view, true);                                   // a hidden pass lets it go
    EXPECT_FALSE(view->m_shadow);
    EXPECT_TRUE(view->m_flags & AV_FLAG_ANIMATED);
}

TEST_F(CharPaintTest, AnAnimationStepOfTenThousandIsLogged) {
    CCharView * view = Standing(61, 500);
    GiveBox(view);
    m_log.Take();
    Drawn(view, false, 9999);
    EXPECT_FALSE(m_log.Saw(L"scale="));
    // The limit is on the speed times the seconds, not on the seconds alone: 50 * 200 is exactly
    // 10000 and is logged, though 200 seconds is far less than the 9999 that passed quietly.
    view->m_animSpeed = 50;
    Drawn(view, false, 200);
    EXPECT_TRUE(m_log.Saw(L"2:scale=50 elapsed=200"));
}

//===========================================================================
// Names
//===========================================================================
struct PaintMsg281 {
    // The message is handed over by its address, so the order and sizes of these fields are its
    // layout and must not be rearranged.
    uint32_t id = 281, guildId = 0;
    uint32_t identifier[4] = {};
    uint32_t role = 0, value = 0;
};

// Makes a guild known by feeding the messages a server would send. The guild itself goes first, so
// the later messages name one that exists, and all of them carry the same identifier built from
// the id. A role of 0 sends no alliance message.
void PaintGuild (uint32_t guildId, const wchar_t tag[], uint32_t role, bool own) {
    const uint32_t identifier[4] = { guildId, guildId, guildId, guildId };
    guildfeed::Msg291 guild;
    guild.guildId = guildId;
    memcpy(guild.identifier, identifier, sizeof(identifier));
    guildfeed::CopyText(guild.name, L"Guild", 32);
    guildfeed::CopyText(guild.tag, tag, 6);
    guild.status = 40;
    guildfeed::Feed(&guild);
    if (own) {
        guildfeed::Msg283 join;
        join.guildId = guildId;
        memcpy(join.identifier, identifier, sizeof(identifier));
        join.rank = 5;
        guildfeed::Feed(&join);
    }
    if (role) {
        PaintMsg281 alliance;
        alliance.guildId = guildId;
        memcpy(alliance.identifier, identifier, sizeof(identifier));
        alliance.role = role;
        guildfeed::Feed(&alliance);
    }
}

struct NameRow {
    const char * what;
    uint32_t     player;
    bool         dead;
    uint32_t     map;
    uint16_t     guild;
    uint32_t     text;              // 0: the name as it stands
};

TEST_F(CharPaintTest, NamesCarryTheGuildTagByMapAndGuildAndTheDeadSayDead) {
    // Role 2 makes guild 72 an ally in the table below, while 73 with role 1 is named like any
    // other guild. Guild 74 has an empty tag and 99 is never fed, and both must leave the name
    // bare.
    PaintGuild(71, L"OWN", 0, true);
    PaintGuild(72, L"ALY", 2, false);
    PaintGuild(73, L"FAR", 1, false);
    PaintGuild(74, L"", 0, false);
    const NameRow rows[] = {
        { "monster", 0, false, MISSION_CLI_MAP_GAME, 0, 0 },
        { "dead monster", 0, true, MISSION_CLI_MAP_GAME, 0, TEXT_CHAR_DEAD_NAME },
        { "dead player", 5, true, MISSION_CLI_MAP_GAME, 0, 0 },
        { "player without guild", 5, false, MISSION_CLI_MAP_GAME, 0, 0 },
        { "own guild on a game map", 5, false, MISSION_CLI_MAP_GAME, 71, TEXT_CHAR_GUILD_TAG },
        { "own guild on an outpost", 5, false, MISSION_CLI_MAP_OUTPOST, 71, TEXT_CHAR_GUILD_OWN },
        { "allied guild on an outpost", 5, false, MISSION_CLI_MAP_OUTPOST, 72, TEXT_CHAR_GUILD_ALLY },
        { "other guild on an outpost", 5, false, MISSION_CLI_MAP_OUTPOST, 73, TEXT_CHAR_GUILD_TAG },
        { "guild without a tag", 5, false, MISSION_CLI_MAP_GAME, 74, 0 },
        { "unknown guild", 5, false, MISSION_CLI_MAP_GAME, 99, 0 },
    };
    AgentId agent = 70;
    for (const NameRow & row : rows) {
        missiontest::Context().map = row.map;
        AvDestroy();
        AvCreate();
        CCharView * view = Standing(agent, 500, row.player);
        view->m_data->guild = row.guild;
        view->m_charFlags = (view->m_charFlags & ~CHAR_FLAG_DEAD) | (row.dead ? CHAR_FLAG_DEAD : 0);
        const std::wstring name = CharCliAgentGetName(agent);
        std::wstring expected = name;
        // The expected text is built from the plain name. The dead text takes the name alone, the
        // guild texts take the name and then the tag, and the closing 0 ends the argument list.
        if (row.text == TEXT_CHAR_DEAD_NAME)
            expected = TextEncode(row.text, TEXT_PARAM_CODED_FIRST, name.c_str(), 0);
        else if (row.text)
            expected = TextEncode(row.text, TEXT_PARAM_CODED_FIRST, name.c_str(), TEXT_PARAM_STR_FIRST + 1,
                GuildCliGetTag(row.guild), 0);
        const wchar_t * shown = view->GetName();
        ASSERT_TRUE(shown) << row.what;
        EXPECT_EQ(expected, std::wstring(shown)) << row.what;
        AvLabel label;
        view->GetLabel(&label, nullptr);
        EXPECT_EQ(expected, std::wstring(label.text)) << row.what;
        EXPECT_EQ((label.color & 0x00FFFFFF) | 0xC0000000, label.dimColor);
        ++agent;
    }
}

TEST_F(CharPaintTest, APlayersTitleGoesUnderTheNameOnOutpostsOnly) {
    // A title of 0 is none: the tier under test comes after a nameless one.
    CharCliContext * context = CharCliGetContext();
    // The count is kept so that the added tiers can be cut off again at the end. In an empty table
    // a nameless tier takes index 0, which gives the tested one index 1.
    const uint32_t tiers = context->titleTiers.Count();
    if (!tiers)
        context->titleTiers.Add(CharCliTitleTier { 0, 0, nullptr });
    const uint32_t tier = context->titleTiers.Count();
    context->titleTiers.Add(CharCliTitleTier { 0, 3, StrDup(TextFromId(1000)) });
    AgentId agent = 110;
    for (uint32_t map : { MISSION_CLI_MAP_OUTPOST, MISSION_CLI_MAP_GAME }) {
        missiontest::Context().map = map;
        AvDestroy();
        AvCreate();
        CCharView * view = Standing(agent++, 500, 5);
        CharCliPlayerRow(5)->title = tier;
        AvLabel label;
        AvLabelExtra extra;
        view->GetLabel(&label, &extra);
        if (map == MISSION_CLI_MAP_GAME) {
            EXPECT_FALSE(extra.text);
            continue;
        }
        ASSERT_TRUE(extra.text);
        EXPECT_EQ(std::wstring(CharCliTitleFormatTierName(tier, 0, true)), std::wstring(extra.text));
        // The title is the name's colour, three quarters as bright.
        EXPECT_EQ(label.color & 0xFF000000, extra.color & 0xFF000000);
        // Each channel is compared by itself with whole-number division, so 0xFF becomes 191 and
        // nothing carries over into the next channel.
        for (unsigned shift = 0; shift < 24; shift += 8)
            EXPECT_EQ((label.color >> shift & 0xFF) * 3 / 4, extra.color >> shift & 0xFF) << shift;
    }
    // The player lets go of the tier before its name is freed, and the name is freed before the
    // table shrinks, since its index is gone after that.
    CharCliPlayerRow(5)->title = 0;
    MemFree(context->titleTiers[tier].name);
    context->titleTiers.SetCount(tiers);
}

const uint32_t PAINT_TEAM_MAP = 1;

struct ColorRow {
    const char * what;
    uint32_t     map;               // kind
    bool         teamMap;
    uint32_t     parties;
    uint32_t     allegiance;
    uint8_t      team;
    bool         dead;
    uint32_t     color;
    uint32_t     ringArt;
};

TEST_F(CharPaintTest, NamesOnTeamMapsTakeTheTeamOrGreyForEnemies) {
    // A map of the tables that colours characters by team for this test.
    uint32_t & flags = ConstTablesGet().missions[PAINT_TEAM_MAP].flags;
    const uint32_t oldFlags = flags;
    flags |= 0x40000;
    // An enemy is grey only on a team map with more than one party, and red otherwise. A team
    // colour wins over allegiance. The ring differs: its art is 0 just in the rows with allegiance
    // 3 on a team map, whatever colour the name has.
    const ColorRow rows[] = {
        { "enemy, two parties", MISSION_CLI_MAP_GAME, true, 2, 3, 0, false, 0xFFA0A0A0, 0 },
        { "enemy, one party", MISSION_CLI_MAP_GAME, true, 1, 3, 0, false, 0xFFFF0000, 0 },
        { "ally, two parties", MISSION_CLI_MAP_GAME, true, 2, 1, 0, false, 0xFF00FF00, 1 },
        { "enemy off team maps", MISSION_CLI_MAP_GAME, false, 2, 3, 0, false, 0xFFFF0000, 1 },
        { "team colour", MISSION_CLI_MAP_GAME, true, 2, 3, 2, false, ConstColorGetTeamColor(2), 0 },
        { "team colour, dead", MISSION_CLI_MAP_GAME, true, 2, 1, 2, true, 0, 1 },
    };
    AgentId agent = 90;
    for (const ColorRow & row : rows) {
        missiontest::Context().map = row.map;
        missiontest::Context().mapId = row.teamMap ? PAINT_TEAM_MAP : MISSIONS;
        missiontest::Context().teams.partyCount = row.parties;
        AvDestroy();
        AvCreate();
        CCharView * view = Standing(agent, 500);
        view->m_allegiance = (uint8_t)row.allegiance;
        view->m_data->teamColor = row.team;
        view->m_charFlags = row.dead ? CHAR_FLAG_DEAD : 0;
        uint32_t color = row.color;
        if (row.dead) {
            // Red, green and blue each three quarters of the team's.
            const uint32_t team = ConstColorGetTeamColor(row.team);
            color = team & 0xFF000000;
            // Each channel is scaled apart and the top byte is kept, so a channel of 0x80 would
            // become 0x60.
            for (unsigned shift = 0; shift < 24; shift += 8)
                color |= ((team >> shift & 0xFF) * 3 / 4) << shift;
        }
        EXPECT_EQ(color, view->GetNameColor(false)) << row.what;
        // The interface answers the view's own colours.
        uint32_t asked = 0;
        AvGetNameColor(&asked, agent, 0);
        EXPECT_EQ(color, asked) << row.what;
        EXPECT_EQ(row.team, AvGetCharTeamColor(agent)) << row.what;
        AvRingStyle style;
        view->GetRingStyle(1, &style);
        EXPECT_EQ(row.ringArt, style.art) << row.what;
        ++agent;
    }
    flags = oldFlags;
}

TEST_F(CharPaintTest, OnAnOutpostTheOwnCharacterHasItsColour) {
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    missiontest::Context().playerId = 7;
    AvDestroy();
    AvCreate();
    // Both views have allegiance 3, so only the match between this view's player and the context's
    // player id can turn the name green. The monster, with player 0, stays red.
    CCharView * own = Standing(95, 500, 7);
    CCharView * monster = Standing(97, 500);
    EXPECT_EQ(0xFF40FF40u, own->GetNameColor(true));
    EXPECT_EQ(0xFFFF0000u, monster->GetNameColor(true));
}

} // namespace
