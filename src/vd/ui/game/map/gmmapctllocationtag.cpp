// The location tags of the world map (map.h): a tag frame with the map's name and an
// image frame whose icon is a stack of images chosen by the map's kind and the player's
// progress there. The image set is worked out as tokens; a rebuild compares the new
// tokens with the shown ones and touches only the image children that changed.
#include "vd/ui/game/map/gmmaplocal.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grbuild.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/const/constcolor.h"
#include "vd/const/constguild.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/game/controls/gmmission.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// Child codes of the tag frame. Either child may be absent, depending on the player's access to
// the map, so users look them up and test the result.
const uint32_t CHILD_IMAGE = 0;
const uint32_t CHILD_NAME = 1;
// Inside the image frame, token i of m_currentImages is shown by the child with code
// CHILD_IMAGE_FIRST + i. CHILD_IMAGE_TERM ends that range of codes, which Apply checks.
const uint32_t CHILD_IMAGE_FIRST = 0x1000000;
const uint32_t CHILD_IMAGE_TERM = 0x2000000;
const uint32_t CHILD_STYLES = 0x300;
// Style 0 is the near look and 1 the distant one. The tag takes this message from outside and
// passes the same one on to its image child.
const uint32_t MSG_STYLE = FRAME_MSG_EX + 1;
const uint32_t MSG_TEXT_COLOR = 74;
const uint32_t NAME_GREEN = 0xFF00FF00;
// The name of map 17 also turns green when the quest leads to map 837; see NameColour.
const uint32_t QUEST_MAP_17 = 17;
const uint32_t QUEST_MAP_837 = 837;
const uint32_t ART_TRAVEL_CURSOR = 36880;
const uint32_t FLAG_PORTS = 0x10000;
const uint32_t FLAG_PARTY_ICON = 0x10000000;
const uint32_t MATERIAL_FLAGS = 0x3E0;
// These two lists share one layout, so an image number picked for the first can be used in the
// second to pulse over the same spot.
const uint32_t LIST_FAR = 1;
const uint32_t LIST_FAR_PULSE = 2;
const uint32_t LIST_FILL = 14;
const uint32_t TEX_OP_BLEND = 7;
// Opacity swings between the low and high values; the rise takes 0.2 and the fall 1.1, so one
// cycle lasts 1.3. The first rise waits a random part of a cycle, which keeps tags created
// together from pulsing in step.
const float    PULSE_LOW = 0.2f, PULSE_HIGH = 0.5f, PULSE_RISE = 0.2f, PULSE_FALL = 1.1f;
const float    PULSE_FIRST_MAX = PULSE_RISE + PULSE_FALL;

enum : uint32_t { TIMER_RISE = 0, TIMER_FALL = 1 };

// The icon art's cuts: art size, image size, image count, margins left, top, right,
// bottom, anchor.
struct Layout {
    // Margins are the empty border of the picture and are taken off when the frame is measured.
    // The anchor is the picture's point that lands on the middle of the frame.
    uint32_t art[2], image[2], count, margins[4], anchor[2];
};
// ListRow.layout is an index into this table, so a row added anywhere but at the end shifts the
// meaning of the rows in s_lists.
const Layout s_layouts[] = {
    { { 256, 128 }, { 128, 128 }, 2, { 40, 27, 40, 27 }, { 64, 64 } },
    { { 128, 64 }, { 64, 64 }, 2, { 8, 2, 8, 2 }, { 30, 40 } },
    { { 128, 128 }, { 32, 32 }, 16, { 2, 0, 2, 0 }, { 16, 2 } },
    { { 64, 32 }, { 32, 32 }, 2, { 3, 2, 3, 2 }, { 15, 20 } },
    { { 256, 128 }, { 128, 128 }, 2, { 15, 23, 23, 15 }, { 64, 64 } },
    { { 128, 64 }, { 64, 64 }, 2, { 10, 10, 10, 10 }, { 32, 32 } },
    { { 128, 64 }, { 64, 64 }, 2, { 16, 13, 16, 13 }, { 32, 32 } },
    { { 256, 128 }, { 128, 128 }, 2, { 30, 30, 30, 30 }, { 64, 64 } },
    { { 256, 128 }, { 128, 128 }, 2, { 28, 22, 28, 22 }, { 64, 64 } },
    { { 128, 64 }, { 64, 64 }, 2, { 7, 2, 7, 2 }, { 32, 32 } },
    { { 256, 128 }, { 128, 128 }, 2, { 21, 21, 21, 21 }, { 64, 64 } },
    { { 256, 128 }, { 128, 128 }, 2, { 23, 16, 23, 16 }, { 64, 64 } },
    { { 256, 128 }, { 128, 128 }, 2, { 18, 18, 18, 18 }, { 64, 64 } },
    { { 256, 128 }, { 128, 128 }, 2, { 17, 17, 17, 17 }, { 64, 64 } },
    { { 128, 64 }, { 64, 64 }, 2, { 8, 8, 8, 8 }, { 32, 32 } },
    { { 256, 128 }, { 128, 128 }, 2, { 36, 36, 36, 36 }, { 64, 64 } },
    { { 256, 128 }, { 128, 128 }, 2, { 20, 20, 20, 20 }, { 64, 64 } },
    { { 128, 64 }, { 64, 64 }, 2, { 0, 0, 0, 0 }, { 32, 32 } },
    { { 64, 32 }, { 32, 32 }, 2, { 0, 0, 0, 0 }, { 16, 16 } },
    { { 128, 64 }, { 64, 64 }, 2, { 16, 9, 16, 9 }, { 32, 32 } },
    { { 128, 64 }, { 64, 64 }, 2, { 12, 12, 12, 12 }, { 32, 32 } },
    { { 256, 128 }, { 128, 128 }, 2, { 18, 18, 18, 18 }, { 64, 64 } },
    { { 256, 128 }, { 256, 64 }, 2, { 0, 0, 0, 0 }, { 128, 56 } },
};

// The icon lists: art file, single image, format and operation of the list, layout.
struct ListRow {
    uint32_t art;
    // The art holds one image: the layout's art size and count are then set aside, and just its
    // image size, margins and anchor apply. Such a list has no second image for the hovered state,
    // so it must not be given to TagState::Hover.
    bool     single;
    uint32_t format, op, layout;
};
// A row's position is its list number, and the rules below use these numbers as plain literals
// (Hover(30), StatusTokens(31, 32, 33, 24)). Reordering rows changes the icons without any error,
// because the assertion after the table checks the count alone.
const ListRow s_lists[] = {
    { 55410, false, 17, 7, 1 },   { 79517, false, 17, 7, 2 },   { 79518, false, 21, 4, 2 },
    { 164508, false, 17, 7, 4 },  { 164510, false, 19, 7, 5 },  { 164512, false, 17, 7, 0 },
    { 337393, false, 17, 7, 1 },  { 175139, false, 17, 7, 0 },  { 175141, true, 21, 4, 0 },
    { 175143, true, 17, 7, 0 },   { 175145, true, 17, 7, 0 },   { 175147, false, 17, 7, 1 },
    { 175149, false, 17, 7, 3 },  { 175151, false, 17, 7, 1 },  { 175153, false, 19, 7, 6 },
    { 175155, false, 19, 7, 8 },  { 175157, false, 19, 7, 7 },  { 175159, true, 19, 4, 7 },
    { 175161, true, 19, 7, 7 },   { 175163, true, 19, 7, 7 },   { 175165, true, 19, 7, 7 },
    { 175167, false, 19, 7, 8 },  { 175169, false, 19, 7, 9 },  { 175171, false, 19, 7, 7 },
    { 265592, true, 21, 4, 12 },  { 265594, true, 19, 7, 13 },  { 265596, false, 19, 4, 13 },
    { 265594, true, 19, 7, 14 },  { 265596, false, 19, 4, 14 },  { 229446, false, 19, 7, 11 },
    { 229448, false, 19, 7, 12 }, { 229452, true, 19, 7, 12 },  { 229454, true, 19, 7, 12 },
    { 229456, true, 19, 7, 12 },  { 229458, false, 19, 7, 12 }, { 205483, false, 19, 7, 15 },
    { 205485, false, 19, 7, 16 }, { 275558, false, 19, 7, 10 }, { 229462, false, 19, 7, 11 },
    { 229464, false, 19, 7, 12 }, { 229468, true, 19, 7, 12 },  { 229470, true, 19, 7, 12 },
    { 229472, true, 19, 7, 12 },  { 205487, false, 19, 7, 15 }, { 205489, false, 19, 7, 16 },
    { 329775, false, 0, 7, 17 },  { 329775, false, 0, 7, 18 },  { 329777, false, 0, 7, 19 },
    { 329776, false, 0, 7, 20 },  { 284001, false, 19, 7, 22 }, { 284003, false, 19, 7, 21 },
    { 284005, true, 21, 4, 21 },  { 284007, true, 19, 7, 21 },  { 284009, true, 19, 7, 21 },
    { 284011, true, 19, 7, 21 },  { 284013, false, 19, 7, 21 }, { 329779, false, 0, 7, 19 },
    { 329778, false, 0, 7, 20 },
};
static_assert(ARRSIZE(s_lists) == GM_MAP_LOCATION_IMAGE_LISTS, "s_lists out of step with the list count");

// What is needed to place and draw images of one list after registration. The record owns
// m_imageList until ReleaseImageLists destroys it; the other values are copied from the tables.
struct ImageListRecord {
    uint32_t        anchor[2];
    uint32_t        imageCount;
    uint32_t        imageSize[2];
    HFrameImageList m_imageList;
    uint32_t        margins[4];
};

// Shared by every tag from the class's registration to its unregistration.
TArray<ImageListRecord> sm_locationImageLists(GM_MAP_LOCATION_IMAGE_LISTS);

void BuildImageLists () {
    // Records are appended, so leftovers from an earlier registration would push every list to a
    // wrong number.
    ASSERT(!sm_locationImageLists.Count());
    for (const ListRow & row : s_lists) {
        const Layout & layout = s_layouts[row.layout];
        // For a single row the art is exactly one image. List 8 uses layout 0, whose art is 256 x
        // 128 with two images, but is created as 128 x 128 with a count of 1.
        const uint32_t count = row.single ? 1 : layout.count;
        const Coord2u image = { layout.image[0], layout.image[1] };
        const Coord2u art = row.single ? image : Coord2u { layout.art[0], layout.art[1] };
        ImageListRecord record = {};
        record.anchor[0] = layout.anchor[0];
        record.anchor[1] = layout.anchor[1];
        record.imageCount = count;
        record.imageSize[0] = layout.image[0];
        record.imageSize[1] = layout.image[1];
        record.m_imageList = UiArtCreateImageList({ row.art, (EGrFormat)row.format, row.op, 18, image, art, count });
        for (unsigned i = 0; i < 4; ++i)
            record.margins[i] = layout.margins[i];
        // Added in table order, so record i belongs to s_lists[i].
        sm_locationImageLists.Add(record);
    }
    ASSERT(sm_locationImageLists.Count() == GM_MAP_LOCATION_IMAGE_LISTS);
}

void ReleaseImageLists () {
    for (unsigned i = 0; i < sm_locationImageLists.Count(); ++i) {
        ASSERT(sm_locationImageLists[i].m_imageList);
        FrameImageListDestroy(sm_locationImageLists[i].m_imageList);
    }
    // Emptying the array lets a later registration pass its first assertion, and makes
    // ImageCreate's count check fail for an image frame created without the lists.
    sm_locationImageLists.Clear();
}

//============================================================================
// Tokens
//============================================================================
bool operator== (const GmMapImageToken & a, const GmMapImageToken & b) {
    // Pulse counts too: an image that keeps its picture but starts or stops pulsing must go
    // through UpdateChild again, since its opacity changes.
    return a.type == b.type && a.listIndex == b.listIndex && a.imageIndex == b.imageIndex && a.pulse == b.pulse;
}

bool InSet (const uint32_t * bits, unsigned words, uint32_t map) {
    // Map 70 is bit 6 of word 2. The word is checked against the length first, so a map beyond the
    // set counts as not in it and nothing is read past the end.
    return map / 32 < words && ((bits[map / 32] >> (map % 32)) & 1);
}

// Sets 0 and 1 are read outside party mode, 2 and 3 in it, and 5 just for maps of kind 2 in party
// mode. There is no set 4. The word count starts at 0, so InSet answers false if no set was
// fetched.
bool MissionBit (unsigned set, uint32_t map) {
    unsigned words = 0;
    const uint32_t * bits = nullptr;
    switch (set) {
        case 0: bits = CharCliGetMissionBits0(&words); break;
        case 1: bits = CharCliGetMissionBits1(&words); break;
        case 2: bits = CharCliGetMissionBits2(&words); break;
        case 3: bits = CharCliGetMissionBits3(&words); break;
        case 5: bits = CharCliGetMissionBits5(&words); break;
        default: ErrAssert("No valid case for switch variable 'set'", __FILE__, __LINE__);
    }
    return InSet(bits, words, map);
}

// What the rules read of a map, taken once per build.
struct TagState {
    uint32_t map;
    uint32_t hover;                 // the hovered flag: 1 or 0
    bool     party;
    uint32_t kind;
    uint32_t world;
    // Borrowed from the caller of BuildImageSet. The order of adding matters: Apply gives token i
    // the child and the layer of the same number.
    TArray<GmMapImageToken> * out;

    void Add (uint32_t list, uint32_t image) const { out->Add({ GM_MAP_TOKEN_IMAGE_LIST, list, image, 0 }); }
    // The flag doubles as the image number, 0 plain and 1 hovered, so the list needs two images.
    void Hover (uint32_t list) const                { Add(list, hover); }
    // Takes image 0 with the pulse flag set; the flag makes Apply run the timers and Pulse fade
    // this child.
    void Pulse (uint32_t list) const { out->Add({ GM_MAP_TOKEN_IMAGE_LIST, list, 0, 1 }); }
    void Placeholder () const { out->Add({ GM_MAP_TOKEN_PLACEHOLDER, 0, hover, 0 }); }
    unsigned Status () const { return party ? CharCliTestMissionBits23(map) : CharCliTestMissionBits01(map); }

    // Whether work is still open on the map.
    bool NotDone () const {
        // World 0 looks at one bit of the map, set 2 in party mode and set 0 otherwise. Worlds 2,
        // 4 and 5 ask for a status of zero, so the first step of progress already ends the pulse
        // there. World 2 alone also takes kind 6. Other worlds never count as open.
        switch (world) {
            case 0:  return kind == 5 && !MissionBit(party ? 2 : 0, map);
            case 2:  return (kind == 5 || kind == 6) && !Status();
            case 4:
            case 5:  return kind == 5 && !Status();
            default: return false;
        }
    }

    void Fill () const {
        // Faction 4 gets neither background nor emblem.
        if (GmMapGetFaction(map) == 4)
            return;
        // These two token types do not choose a list by number, so the list field holds the count,
        // a value that is no valid list. The background goes first and the emblem takes the next
        // layer.
        out->Add({ GM_MAP_TOKEN_FILL_BACKGROUND, GM_MAP_LOCATION_IMAGE_LISTS, hover, 0 });
        out->Add({ GM_MAP_TOKEN_FILL_EMBLEM, GM_MAP_LOCATION_IMAGE_LISTS, hover, 0 });
    }

    // The status overlays; the caller adds the base token first outside party mode.
    void StatusTokens (uint32_t p1, uint32_t p2, uint32_t p3, uint32_t notDone) const {
        // The overlays add up instead of replacing each other: outside party mode a status of 2
        // adds p1 and p2. In party mode lists 52, 53 and 54 stand in for the caller's, and the
        // base comes last, as 50 below a status of 3 and 55 from 3 on. A party status of 3
        // therefore gives 52, 53, 54, 55.
        const unsigned s = Status();
        if (s > 0)
            Add(party ? 52 : p1, 0);
        if (s > 1)
            Add(party ? 53 : p2, 0);
        if (s > 2)
            Add(party ? 54 : p3, 0);
        if (NotDone())
            Pulse(party ? 51 : notDone);
        if (party)
            Hover(s < 3 ? 50 : 55);
    }

    void General (bool distant, bool ports) const {
        // The ports flag outranks distance and kind, which leaves one icon for near and one for
        // far, both with a hovered image.
        if (ports) {
            Hover(distant ? 4 : 3);
            return;
        }
        if (distant) {
            // The range of images in the far list that belongs to the kind, with hi excluded.
            // Together the ranges cover images 0 to 15, the sixteen the list has.
            uint32_t lo = 0, hi = 0;
            switch (kind) {
                case 1: case 12: case 15: lo = 10; hi = 15; break;
                case 4:                   lo = 15; hi = 16; break;
                case 5: case 6: case 7: case 9: lo = 0; hi = 5; break;
                case 13: case 19:         lo = 5; hi = 10; break;
                default: break;
            }
            // Kinds without a range, such as 2 or 10, add no token and show nothing from afar.
            if (lo == hi)
                return;
            // Spreads the maps of a kind over its range by map number, so a map keeps its picture
            // through rebuilds and its token compares equal. Map 23 of kind 5 gets 0 + 23 % 5 = 3,
            // and of kind 1 gets 10 + 3 = 13.
            const uint32_t image = lo + map % (hi - lo);
            Add(LIST_FAR, image);
            if (NotDone())
                out->Add({ GM_MAP_TOKEN_IMAGE_LIST, LIST_FAR_PULSE, image, 1 });
            return;
        }
        switch (kind) {
            case 1: case 12: case 15: Hover(11); break;
            case 2:
                // Kind 2 has an icon in party mode alone, image 0 when its bit in set 5 is set and
                // image 1 when not.
                if (party)
                    Add(49, MissionBit(5, map) ? 0 : 1);
                break;
            case 4:  Hover(0); break;
            case 5: {
                // Here the overlays come from two separate bits, not from the status number, so b
                // may be shown without a. In party mode the base becomes 55 when both are set and
                // stays 50 otherwise.
                const bool b = MissionBit(party ? 3 : 1, map), a = MissionBit(party ? 2 : 0, map);
                if (b)
                    Add(party ? 53 : 10, 0);
                if (a)
                    Add(party ? 52 : 9, 0);
                Hover(party ? (a && b ? 55 : 50) : 7);
                if (NotDone())
                    Pulse(party ? 51 : 8);
                break;
            }
            case 10: Hover(12); break;
            case 11: Hover(5); break;
            case 13: Hover(13); break;
            // For kinds 17 and 18 the second image means that the map's bit is set, so the pointer
            // makes no difference to them.
            case 17: Add(party ? 56 : 47, MissionBit(party ? 2 : 0, map) ? 1 : 0); break;
            case 18: Add(party ? 57 : 48, MissionBit(party ? 2 : 0, map) ? 1 : 0); break;
            case 19: Hover(6); break;
            default: Placeholder(); break;
        }
    }
};

// Works out the tokens from the map's client data, its kind, the player's progress, the style and
// the hover state, and changes nothing on screen. The successor flag is tested first and settles
// the matter alone; after that the map type picks the rules, with types 2, 4 and 5 handing distant
// maps and those with ports to General.
void BuildImageSet (uint32_t map, uint32_t style, bool hovered, TArray<GmMapImageToken> * out) {
    const ConstMissionClientData & row = ConstMissionGetClientData(map);
    const bool distant = style == 1, ports = (row.flags & FLAG_PORTS) != 0;
    TagState t = { map, hovered ? 1u : 0u, PartyCliGetMode(), GmMissionGetTagKind(map), row.world, out };
    if (row.flags & CONST_MISSION_SHOW_SUCCESSOR) {
        // Two maps get a pair of tokens: a fixed single image first and a hover image over the
        // same layout. Three more share one hover icon, and other flagged maps get the
        // placeholder.
        if (map == 374 || map == 383) {
            t.Add(distant ? 27 : 25, 0);
            t.Hover(distant ? 28 : 26);
        }
        else if (map >= 756 && map <= 758)
            t.Hover(distant ? 46 : 45);
        else
            t.Placeholder();
        return;
    }
    const bool general = ports || distant;
    switch (row.mapType) {
        case 0: case 1: case 3:
            t.General(distant, ports);
            break;
        case 2:
            if (general || t.kind == 2 || t.kind == 18)
                t.General(distant, ports);
            else if (t.kind == 1 || t.kind == 12 || t.kind == 15)
                t.Hover(21);
            else if (t.kind == 5 || t.kind == 6) {
                // The base goes in before the overlays here. In party mode it is left out, because
                // StatusTokens then adds its own.
                if (!t.party)
                    t.Hover(16);
                t.Fill();
                t.StatusTokens(18, 19, 20, 17);
            }
            else if (t.kind == 7 || t.kind == 9 || t.kind == 10 || t.kind == 13) {
                t.Hover(t.kind == 10 ? 22 : t.kind == 13 ? 23 : 15);
                t.Fill();
            }
            else
                t.Placeholder();
            break;
        case 4:
            if (general || t.kind == 2 || t.kind == 18)
                t.General(distant, ports);
            else if (t.kind == 5) {
                // Same scheme as for type 2 but without Fill, so these maps show no faction
                // background or emblem.
                if (!t.party)
                    t.Hover(30);
                t.StatusTokens(31, 32, 33, 24);
            }
            else {
                switch (t.kind) {
                    case 1:  t.Hover(34); break;
                    case 9:  t.Hover(29); break;
                    case 10: t.Hover(35); break;
                    case 13: t.Hover(36); break;
                    default: t.Placeholder(); break;
                }
            }
            break;
        case 5:
            if (general || t.kind == 2)
                t.General(distant, ports);
            else if (t.kind == 5) {
                if (!t.party)
                    t.Hover(39);
                t.StatusTokens(40, 41, 42, 24);
            }
            else {
                switch (t.kind) {
                    case 8:  t.Hover(37); break;
                    case 9:  t.Hover(38); break;
                    case 10: t.Hover(43); break;
                    case 13: t.Hover(44); break;
                    default: t.Placeholder(); break;
                }
            }
            break;
        default:
            t.Placeholder();
            break;
    }
}

//============================================================================
// Image properties
//============================================================================
struct ImageProperties {
    // Belongs to whoever called GetProperties, which must destroy it. Stays null when no material
    // was asked for or none could be made.
    HGrMaterial material = nullptr;
    FramePointF texSize = { 0, 0 };
    FramePointF texPos = { 0, 0 };
    // Stays empty except for a guild emblem, which is turned.
    TArray<CtlImgTransform> transforms{ 1 };
    uint32_t anchor[2] = {};
    uint32_t imageSize[2] = {};
    uint32_t margins[4] = {};
};

const ImageListRecord & ListRecord (uint32_t index) {
    // The reference points into the shared array and ends with ReleaseImageLists, so it is meant
    // for use within a call and not for keeping.
    ASSERT(index < GM_MAP_LOCATION_IMAGE_LISTS);
    ASSERT(sm_locationImageLists.Count() == GM_MAP_LOCATION_IMAGE_LISTS);
    return sm_locationImageLists[index];
}

void TakeRecordLayout (const ImageListRecord & r, ImageProperties * p) {
    memcpy(p->anchor, r.anchor, sizeof(p->anchor));
    memcpy(p->imageSize, r.imageSize, sizeof(p->imageSize));
    memcpy(p->margins, r.margins, sizeof(p->margins));
}

// Takes the texture over: its handle is destroyed here once the material exists, so a caller must
// not touch it afterwards.
HGrMaterial OneLayer (HGrTexture texture, uint32_t arg) {
    uint32_t op = TEX_OP_BLEND;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
    GrTextureDestroy(texture);
    return material;
}

// The holding guild's emblem, brightened for the hovered image; null without a guild or
// with an emblem the game has no file for (the guild record comes from the server).
HGrMaterial EmblemMaterial (uint32_t map, uint32_t image) {
    const GuildLocation * guild = GuildCliFindLocation(map);
    if (!guild)
        return nullptr;
    const uint32_t emblem = guild->cape[GM_MAP_CAPE_EMBLEM];
    if (emblem >= ConstGuildGetEmblemCount()) {
        LogMsgSrc(2, __FILE__, __LINE__, "Map %u: the holding guild's emblem %u is not the game's: none shown", map,
            emblem);
        return nullptr;
    }
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(ConstGuildGetEmblem(emblem), path);
    // From here on the texture has to reach OneLayer, which destroys it; a return put in between
    // would leak it.
    HGrTexture texture = GrTextureCreateFromFile(path, 80);
    if (!texture)
        return nullptr;
    GrTextureRemoveLevel(texture, true);
    GrTextureUnpackAlpha(texture, 1);
    GrTextureAdjustColor(texture, image ? 0.9f : 0.7f, 1, 0, 0, 1);
    return OneLayer(texture, 2066);
}

// Serves two needs. UpdateChild asks with wantMaterial set and gets something to draw; layout and
// measure ask without it and want the sizes, anchor and margins, so costly work such as tinting or
// reading the emblem file is skipped for them.
void GetProperties (uint32_t map, const GmMapImageToken & token, bool wantMaterial, ImageProperties * p) {
    switch (token.type) {
        case GM_MAP_TOKEN_FILL_BACKGROUND: {
            const ImageListRecord & r = ListRecord(LIST_FILL);
            ASSERT(token.imageIndex < r.imageCount);
            if (wantMaterial) {
                FramePointF dims, pos;
                HGrTexture texture = FrameImageListGetTexture(r.m_imageList, token.imageIndex, &dims, &pos);
                if (texture) {
                    float shift[CONST_COLOR_SHIFT_VALUES];
                    // The list holds one background picture per hover state; the holding faction's
                    // colour is worked into the texture when the child is updated.
                    ConstColorGetTeamColorShift(GmMapFactionColor(GmMapGetFaction(map)), shift);
                    GrTextureAdjustColor(texture, shift[0], shift[1], shift[2], shift[3], shift[4]);
                    p->material = OneLayer(texture, 18);
                }
            }
            p->texSize = { 1, 1 };
            TakeRecordLayout(r, p);
            break;
        }
        case GM_MAP_TOKEN_FILL_EMBLEM: {
            if (token.imageIndex > 1)
                ErrAssert("token.imageIndex <= 1", __FILE__, __LINE__);
            // Without a guild the token still yields its size and anchor, so layout works as
            // usual, but there is no material and the texture size stays zero.
            if (GuildCliFindLocation(map)) {
                if (wantMaterial)
                    p->material = EmblemMaterial(map, token.imageIndex);
                p->texSize = { 1, 1 };
                // A quarter turn in the picture's plane: the matrix takes (x, y) to (-y, x), so
                // (1, 0) becomes (0, 1).
                const CtlImgTransform turn = { 0, { { 0, -1, 0, 0 }, { 1, 0, 0, 0 }, { 0, 0, 1, 0 } } };
                p->transforms.Add(turn);
            }
            // Half of the 24 x 24 size, which centres the emblem on the frame. The margins stay
            // zero.
            p->anchor[0] = p->anchor[1] = 12;
            p->imageSize[0] = p->imageSize[1] = 24;
            break;
        }
        case GM_MAP_TOKEN_PLACEHOLDER:
            // A plain 64 x 64 magenta square, brighter when hovered, for maps that no rule gives
            // an icon.
            if (wantMaterial)
                p->material = GrBuildSolidMaterialEx(token.imageIndex ? 0xFFFF00FF : 0xFFB000B0, MATERIAL_FLAGS, 0);
            p->texSize = { 1, 1 };
            p->anchor[0] = p->anchor[1] = 32;
            p->imageSize[0] = p->imageSize[1] = 64;
            break;
        case GM_MAP_TOKEN_IMAGE_LIST: {
            if (!(token.listIndex < GM_MAP_LOCATION_IMAGE_LISTS))
                ErrAssert("imageToken.imageListIndex < LOCATION_IMAGE_LISTS", __FILE__, __LINE__);
            const ImageListRecord & r = ListRecord(token.listIndex);
            if (!(token.imageIndex < r.imageCount))
                ErrAssert("imageToken.imageIndex < imageList.GetImageCount()", __FILE__, __LINE__);
            FramePointF dims = { 0, 0 }, pos = { 0, 0 };
            // The image list hands out a material along with dims and pos, so one arrives even
            // when only the layout is wanted. It is destroyed at once then; otherwise each measure
            // or layout pass would leave one behind.
            HGrMaterial material = FrameImageListGetImage(r.m_imageList, token.imageIndex, &dims, &pos);
            if (wantMaterial)
                p->material = material;
            else
                GrMaterialDestroy(material);
            p->texSize = dims;
            p->texPos = pos;
            TakeRecordLayout(r, p);
            break;
        }
        default:
            ErrAssert("No valid case for switch variable 'imageToken.imageTokenType'", __FILE__, __LINE__);
    }
}

//============================================================================
// The image frame
//============================================================================
struct GmMapLocationImage {
    FrameId  m_frameId = 0;
    uint32_t m_mission = GM_MAP_NONE;
    // Must match the children exactly: entry i is what child CHILD_IMAGE_FIRST + i shows. Whatever
    // adds or destroys image children has to change this array with them.
    TArray<GmMapImageToken> m_currentImages{ 16 };
    uint32_t style = 0;
};

#if defined(VD_TEST_BUILD)
// The live image frames, for the test functions at the end. The pointers are borrowed and are
// taken out before the frame's state is deleted.
TArray<GmMapLocationImage *> s_images(16);
#endif

const ConstMissionClientData & Row (uint32_t map) {
    return ConstMissionGetClientData(map);
}

// Gives an existing child a new token: picture, transforms and opacity. Everything is set again
// each time, because the child may have shown quite another token before.
void UpdateChild (GmMapLocationImage * m, unsigned i, const GmMapImageToken & token) {
    const FrameId child = FrameGetChild(m->m_frameId, CHILD_IMAGE_FIRST + i);
    ASSERT(child);
    ImageProperties p;
    GetProperties(m->m_mission, token, true, &p);
    CtlImgImage image = { p.material, p.texSize, p.texPos, { (float)p.imageSize[0], (float)p.imageSize[1] } };
    FrameSendMsg(child, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    // Lets go of this function's own hold on the material, so it has to follow the message that
    // passes the image on.
    GrMaterialDestroy(p.material);
    // Sent even when the list is empty, so a child that showed an emblem before does not keep the
    // emblem's turn. The list points into p, which lives until the function returns.
    CtlImgTransformList list = { p.transforms.Count(), p.transforms.Ptr() };
    FrameSendMsg(child, CTL_IMG_MSG_SET_TRANSFORMS, &list, nullptr);
    // A pulsing image waits at the low value for the next timer. Any other goes to full opacity,
    // which matters for a child that was pulsing until now.
    if (token.pulse)
        FrameSetOpacity(child, PULSE_LOW);
    else
        FrameFade(child, 1, 1, 0, FRAME_FADE_FLAG_FROM_SOURCE);
}

bool AnyPulse (const TArray<GmMapImageToken> & tokens) {
    for (unsigned i = 0; i < tokens.Count(); ++i)
        if (tokens[i].pulse)
            return true;
    return false;
}

// Brings the children from the shown tokens to the new set in three steps: update those that
// differ, create the missing ones, destroy the surplus. With three shown and two wanted, numbers 0
// and 1 are compared and child 2 is destroyed.
void Apply (GmMapLocationImage * m, const TArray<GmMapImageToken> & set) {
    const unsigned n = set.Count(), c = m->m_currentImages.Count();
    if (!(n <= CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST))
        ErrAssert("imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)", __FILE__, __LINE__);
    // Must be read before the loops change m_currentImages, as must the measure below; both are
    // compared with the state afterwards.
    const bool pulsed = AnyPulse(m->m_currentImages);
    // Large enough that the limit does not shape the result.
    const FrameSizeF limit = { 10000, 10000 };
    FrameSizeF before;
    FrameMeasure(m->m_frameId, &before, limit);
    for (unsigned i = 0; i < std::min(n, c); ++i)
        if (!(set[i] == m->m_currentImages[i])) {
            m->m_currentImages[i] = set[i];
            UpdateChild(m, i, set[i]);
        }
    for (unsigned i = c; i < n; ++i) {
        const uint32_t code = CHILD_IMAGE_FIRST + i;
        if (FrameGetChild(m->m_frameId, code))
            ErrAssert("!FrameGetChild(m_frameId, imageChildCode)", __FILE__, __LINE__);
        const FrameId child = FrameCreate(m->m_frameId, CHILD_STYLES, code, CtlImgProc, nullptr, nullptr);
        // The number in the set is also the layer, which keeps the stacking the rules asked for.
        FrameSetLayer(child, (int)i);
        m->m_currentImages.Add(set[i]);
        UpdateChild(m, i, set[i]);
    }
    for (unsigned i = n; i < c; ++i) {
        const FrameId child = FrameGetChild(m->m_frameId, CHILD_IMAGE_FIRST + i);
        if (!child)
            ErrAssert("imageFrameId", __FILE__, __LINE__);
        FrameDestroy(child);
    }
    // Shortened after the loop, which relies on the old count c to find the surplus children.
    if (n < c)
        m->m_currentImages.SetCount(n);
    const bool pulses = AnyPulse(m->m_currentImages);
    // The timers are touched when pulsing starts or ends, not in between. A set that pulsed before
    // and still does keeps its rhythm, and a child that joins it fades with the next timer.
    if (pulsed && !pulses) {
        FrameTimerKill(m->m_frameId, TIMER_RISE);
        FrameTimerKill(m->m_frameId, TIMER_FALL);
    }
    else if (!pulsed && pulses)
        FrameTimerSet(m->m_frameId, TIMER_RISE, RandFloat() * PULSE_FIRST_MAX);
    FrameSizeF after;
    FrameMeasure(m->m_frameId, &after, limit);
    // Many rebuilds, such as a change of hover image, leave the size as it was, and the parent
    // need not be laid out again for them.
    if (std::fabs(after.w - before.w) > 0.01f || std::fabs(after.h - before.h) > 0.01f)
        FrameUpdateLayout(m->m_frameId);
}

// The common way to refresh the icon: call it after anything the rules read has changed. It can be
// called too often without harm to what is shown, since Apply skips tokens that are equal.
void Rebuild (GmMapLocationImage * m) {
    // A frame being destroyed has lost its children before it lets go of the pointer
    // (whose leaving would rebuild the hover images): nothing is made again then.
    if (FrameIsDestroying(m->m_frameId))
        return;
    TArray<GmMapImageToken> set(16);
    BuildImageSet(m->m_mission, m->style, FrameIsMouseOver(m->m_frameId), &set);
    Apply(m, set);
}

// The timer's number says which half of the cycle begins. TIMER_RISE fades from 0.2 to 0.5 over
// 0.2 and sets TIMER_FALL for when that ends; TIMER_FALL fades back over 1.1 and sets TIMER_RISE.
// The chain goes on by itself until Apply kills both timers.
void Pulse (GmMapLocationImage * m, uint32_t timer) {
    if (timer != TIMER_RISE && timer != TIMER_FALL)
        return;
    const bool rise = timer == TIMER_RISE;
    for (unsigned i = 0; i < m->m_currentImages.Count(); ++i)
        if (m->m_currentImages[i].pulse)
            if (const FrameId child = FrameGetChild(m->m_frameId, CHILD_IMAGE_FIRST + i))
                FrameFade(child, rise ? PULSE_LOW : PULSE_HIGH, rise ? PULSE_HIGH : PULSE_LOW,
                    rise ? PULSE_RISE : PULSE_FALL, 0);
    FrameTimerSet(m->m_frameId, rise ? TIMER_FALL : TIMER_RISE, rise ? PULSE_RISE : PULSE_FALL);
}

void ImageCreate (GmMapLocationImage * m, FrameId frame, uint32_t map) {
    m->m_frameId = frame;
    // The class must have been registered before a frame is made, because the tokens refer to the
    // lists by number.
    if (!(GM_MAP_LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()))
        ErrAssert("LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()", __FILE__, __LINE__);
    if (!(map < MISSIONS))
        ErrAssert("m_mission < MISSIONS", __FILE__, __LINE__);
    m->m_mission = map;
    if (GmMapGetAccess(map) & GM_MAP_ACCESS_TRAVEL) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(ART_TRAVEL_CURSOR, path);
        FrameSetCursorFile(frame, path, { 0, 0 });
    }
    // Needs the frame, the map and the lists set up above. The messages subscribed below are the
    // events that can change the icon later.
    Rebuild(m);
    for (uint32_t msg : { GUILD_UI_MSG_LOCATIONS, PARTY_UI_MSG_MODE, CHAR_UI_MSG_QUEST_REMOVED, CHAR_UI_MSG_MISSION_MEDAL,
                          CHAR_UI_MSG_MISSION_DONE })
        FrameSubscribeMsg(frame, msg);
}

uint32_t CreateParamMap (void * data) {
    // The create param holds the map number in place of a pointer. No data reads as map 0.
    return (uint32_t)(uintptr_t)(data ? *(void * const *)data : nullptr);
}

//============================================================================
// The tag frame
//============================================================================
struct GmMapLocationTag {
    // State of one tag frame. The children are not kept here but looked up by code, as the image
    // child comes and goes with party mode.
    FrameId  frame = 0;
    uint32_t m_mission = GM_MAP_NONE;
};

void NameColour (GmMapLocationTag * t) {
    const FrameId name = FrameGetChild(t->frame, CHILD_NAME);
    if (!name)
        return;
    const uint32_t quest = GmMapGetQuestMapId();
    // The 0 for other maps is sent as well, so a name that was green loses the colour when the
    // quest moves on.
    uint32_t colour = t->m_mission == quest || (t->m_mission == QUEST_MAP_17 && quest == QUEST_MAP_837)
        ? NAME_GREEN : 0;
    FrameSendMsg(name, MSG_TEXT_COLOR, &colour, nullptr);
}

void RefreshImageChild (GmMapLocationTag * t) {
    const ConstMissionClientData & row = Row(t->m_mission);
    const uint32_t access = GmMapGetAccess(t->m_mission);
    // Maps of type 2 with the party flag have an icon in party mode even without icon access. That
    // is why this runs again on each change of mode and may create or destroy the child.
    const bool wanted = (access & GM_MAP_ACCESS_ICON)
        || (row.mapType == 2 && (row.flags & FLAG_PARTY_ICON) && PartyCliGetMode());
    const FrameId image = FrameGetChild(t->frame, CHILD_IMAGE);
    if (wanted && !image) {
        const FrameId made = FrameCreate(t->frame, CHILD_STYLES, CHILD_IMAGE, GmMapLocationImageProc,
            (void *)(uintptr_t)t->m_mission, nullptr);
        FrameSetLayer(made, 0);
        // With icon access but no name access there is no name child, so the name goes into the
        // icon's tip instead.
        if ((access & (GM_MAP_ACCESS_ICON | GM_MAP_ACCESS_NAME)) == GM_MAP_ACCESS_ICON) {
            const CodedString * name = TextFromId(row.nameText);
            FrameSetTip(made, 0, UiTipProc, name, (unsigned)((StrLen(name) + 1) * sizeof(wchar_t)));
        }
    }
    else if (!wanted && image)
        FrameDestroy(image);
}

void TagCreate (GmMapLocationTag * t, FrameId frame, uint32_t map) {
    t->frame = frame;
    if (!(map < MISSIONS))
        ErrAssert("m_mission < MISSIONS", __FILE__, __LINE__);
    // Set before the calls below, which read the map from the tag.
    t->m_mission = map;
    FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
    const uint32_t access = GmMapGetAccess(map);
    if (access & GM_MAP_ACCESS_NAME) {
        const CtlTextCreateParam param = { TextFromId(Row(map).nameText) };
        const FrameId name = FrameCreate(frame, CHILD_STYLES, CHILD_NAME, CtlTextProc, (void *)&param, nullptr);
        FrameSetLayer(name, 1);
        // The text style depends on whether the name stands under an icon or alone.
        FrameSetTextStyle(name, access & GM_MAP_ACCESS_ICON ? 8 : 7);
    }
    // Runs after the name is made, and NameColour after that, since the colour is sent to the name
    // child and does nothing without one.
    RefreshImageChild(t);
    NameColour(t);
    for (uint32_t msg : { PARTY_UI_MSG_MODE, CHAR_UI_MSG_QUEST_ACTIVATED, CHAR_UI_MSG_QUEST_CLEARED })
        FrameSubscribeMsg(frame, msg);
}

// A missing child counts as zero size, so the caller can add up both without a test.
void Measure (FrameId child, const FrameSizeF & limit, FrameSizeF * size) {
    *size = { 0, 0 };
    if (child)
        FrameMeasure(child, size, limit);
}

} // namespace

uint32_t GmMapLocationTagProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        GmMapLocationTag * t = new GmMapLocationTag();
        *hdr.param = t;
        TagCreate(t, hdr.frameId, CreateParamMap(data));
        return FrameDefProc(hdr, data, result);
    }
    // Before creation and after destruction there is no state, and messages go straight to the
    // default handling.
    GmMapLocationTag * t = hdr.param ? (GmMapLocationTag *)*hdr.param : nullptr;
    if (!t)
        return FrameDefProc(hdr, data, result);
    switch (hdr.msgId) {
        case FRAME_MSG_DESTROY:
            // The pointer is cleared along with the delete, so a message that arrives later takes
            // the early way out above. Nothing after this may use t.
            delete t;
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg * n = (const FrameNotifyMsg *)data;
            // The map window hears of clicks from the tag, not from the image frame inside it.
            // Other notifications from children stop here.
            if (n->childCode == CHILD_IMAGE && (n->notifyId == GM_MAP_TAG_NOTIFY_CLICK
                                                || n->notifyId == GM_MAP_TAG_NOTIFY_DOUBLE_CLICK))
                FrameNotifyParent(t->frame, n->notifyId, 0, 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const float * size = (const float *)data;
            if (!size[0] || !size[1])
                return 0;
            // One rectangle for both: the name along the bottom, the icon stacked above
            // it (the measure's second text line keeps the icon's middle on the centre).
            FrameRectF rect = { 0, 0, size[0], size[1] };
            for (uint32_t code : { CHILD_NAME, CHILD_IMAGE })
                if (const FrameId child = FrameGetChild(t->frame, code))
                    FrameSetMargins(child, 0x103, &rect, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
            const FrameSizeF limit = { measure->width, measure->height };
            FrameSizeF text, image;
            // With a name of 60 x 10 and an icon of 48 x 74 the answer is 60 wide and 10 + 10 + 74
            // = 94 high. Without an icon child it is the name's size alone.
            Measure(FrameGetChild(t->frame, CHILD_NAME), limit, &text);
            const FrameId imageChild = FrameGetChild(t->frame, CHILD_IMAGE);
            Measure(imageChild, limit, &image);
            *measure->answer = imageChild
                ? FrameSizeF { std::max(text.w, image.w), text.h + text.h + image.h } : text;
            return 0;
        }
        case FRAME_MSG_EX:
            // Answers with the tag's map number, so result is required here.
            if (!result)
                ErrAssert("mission", __FILE__, __LINE__);
            *(uint32_t *)result = t->m_mission;
            return 0;
        case MSG_STYLE: {
            const uint32_t style = data ? *(const uint32_t *)data : 0;
            switch (style) {
                case 0:
                case 1: {
                    // The name is shown in the near style and hidden in the distant one, while the
                    // image child picks other pictures for itself.
                    if (const FrameId name = FrameGetChild(t->frame, CHILD_NAME))
                        FrameShow(name, style == 0);
                    uint32_t value = style;
                    if (const FrameId image = FrameGetChild(t->frame, CHILD_IMAGE))
                        FrameSendMsg(image, MSG_STYLE, &value, nullptr);
                    break;
                }
                default:
                    ErrAssert("No valid case for switch variable 'msg'", __FILE__, __LINE__);
            }
            return 0;
        }
        case PARTY_UI_MSG_MODE:
            RefreshImageChild(t);
            return 0;
        case CHAR_UI_MSG_QUEST_CLEARED:
        case CHAR_UI_MSG_QUEST_ACTIVATED:
            NameColour(t);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t GmMapLocationImageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // Lists are built once for the class and shared, so these two cases stand before the
            // lookup of a frame's own state, which does not exist for them.
            BuildImageLists();
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ReleaseImageLists();
            return 0;
        case FRAME_MSG_CREATE: {
            GmMapLocationImage * m = new GmMapLocationImage();
            *hdr.param = m;
#if defined(VD_TEST_BUILD)
            s_images.Add(m);
#endif
            ImageCreate(m, hdr.frameId, CreateParamMap(data));
            return FrameDefProc(hdr, data, result);
        }
        default:
            break;
    }
    GmMapLocationImage * m = hdr.param ? (GmMapLocationImage *)*hdr.param : nullptr;
    if (!m)
        return FrameDefProc(hdr, data, result);
    switch (hdr.msgId) {
        case FRAME_MSG_DESTROY:
#if defined(VD_TEST_BUILD)
            for (unsigned i = 0; i < s_images.Count(); ++i)
                if (s_images[i] == m) {
                    // Taken out while m is still valid, so the test list does not keep a pointer
                    // to deleted state.
                    s_images.RemoveAt(i);
                    break;
                }
#endif
            delete m;
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_HIT_CLIENT: {
            const FrameMsgHit & hit = *(const FrameMsgHit *)data;
            const uint32_t flags = Row(m->m_mission).flags;
            // Answering 0 makes the icon no target for the pointer. That holds for kind 2 at any
            // distance, and in the distant style for maps without a successor or ports flag.
            if (GmMissionGetTagKind(m->m_mission) == 2
                || (m->style == 1 && !(flags & (CONST_MISSION_SHOW_SUCCESSOR | FLAG_PORTS)))) {
                *hit.answer = 0;
                return 0;
            }
            break;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
            // Button 0 alone counts. The mouse flag tells a double click from a single one, and
            // the tag frame passes the notice on.
            if (mouse && mouse->button == 0)
                FrameNotifyParent(m->m_frameId, mouse->flag ? GM_MAP_TAG_NOTIFY_DOUBLE_CLICK : GM_MAP_TAG_NOTIFY_CLICK,
                    0, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_OVER:
            // The hovered state is part of the tokens, so entering and leaving exchange the
            // pictures. The message still goes on to the default handling.
            Rebuild(m);
            break;
        case FRAME_MSG_LAYOUT: {
            const float * size = (const float *)data;
            // With a 64 x 64 picture, anchor (30, 40) and a frame of 48 x 60, the child goes to x
            // = 24 - 30 = -6 and y = 30 + 40 - 64 = 6. The point 40 below the picture's top is
            // then at 6 + 64 - 40 = 30, the middle. Pictures may reach past the frame by their
            // margins.
            for (unsigned i = 0; i < m->m_currentImages.Count(); ++i) {
                ImageProperties p;
                GetProperties(m->m_mission, m->m_currentImages[i], false, &p);
                // The anchor is a point of the picture counted from its top-left corner;
                // frames are placed from their lower-left one (y upward).
                FrameSetRect(FrameGetChild(m->m_frameId, CHILD_IMAGE_FIRST + i),
                    { size[0] / 2 - (float)p.anchor[0], size[1] / 2 + (float)p.anchor[1] - (float)p.imageSize[1] },
                    { (float)p.imageSize[0], (float)p.imageSize[1] });
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            FrameSizeF size = { 0, 0 };
            // The images lie over each other, so the largest one decides and nothing is summed. A
            // picture of 128 x 128 with margins 40, 27, 40, 27 counts as 48 x 74.
            for (unsigned i = 0; i < m->m_currentImages.Count(); ++i) {
                ImageProperties p;
                GetProperties(m->m_mission, m->m_currentImages[i], false, &p);
                size.w = std::max(size.w, (float)p.imageSize[0] - (float)p.margins[0] - (float)p.margins[2]);
                size.h = std::max(size.h, (float)p.imageSize[1] - (float)p.margins[1] - (float)p.margins[3]);
            }
            *((const FrameMsgMeasure *)data)->answer = size;
            return 0;
        }
        case FRAME_MSG_TIMER:
            Pulse(m, data ? *(const uint32_t *)data : 0);
            return 0;
        case FRAME_MSG_EX:
            if (!result)
                ErrAssert("mission", __FILE__, __LINE__);
            *(uint32_t *)result = m->m_mission;
            return 0;
        case MSG_STYLE: {
            const uint32_t style = data ? *(const uint32_t *)data : 0;
            if (style != m->style) {
                // Stored before the rebuild, which reads the style from here.
                m->style = style;
                Rebuild(m);
                // Apply asks for a layout when the size changed; a new style gets one in either
                // case.
                FrameInvalidateLayout(m->m_frameId);
            }
            return 0;
        }
        case PARTY_UI_MSG_MODE:
            Rebuild(m);
            return 0;
        case GUILD_UI_MSG_LOCATIONS:
            // A place a guild can hold: its fill shows the holding guild, which may have
            // changed while every token stayed the same.
            if (Row(m->m_mission).value10) {
                for (unsigned i = 0; i < m->m_currentImages.Count(); ++i) {
                    const FrameId child = FrameGetChild(m->m_frameId, CHILD_IMAGE_FIRST + i);
                    if (!child)
                        ErrAssert("imageFrameId", __FILE__, __LINE__);
                    // With equal tokens Apply would leave the children alone and the old emblem
                    // and colour would stay. Destroying them and emptying the array makes it build
                    // them all afresh. The array must be cleared before Rebuild, or Apply would
                    // look for children that are gone.
                    FrameDestroy(child);
                }
                m->m_currentImages.Clear();
                Rebuild(m);
            }
            return 0;
        case CHAR_UI_MSG_QUEST_REMOVED: {
            const uint32_t quest = data ? *(const uint32_t *)data : CONST_MISSION_NO_QUEST;
            // Concerns the tag whose map has this quest, and then just if the quest went away by
            // being completed.
            if (quest == Row(m->m_mission).questId && CharCliIsQuestCompleted(quest))
                Rebuild(m);
            return 0;
        }
        case CHAR_UI_MSG_MISSION_MEDAL:
        case CHAR_UI_MSG_MISSION_DONE:
            // Progress is reported for the map the player is on, so tags of other maps have
            // nothing to redo.
            if (MissionCliGetMapId() == m->m_mission)
                Rebuild(m);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

#if defined(VD_TEST_BUILD)
// Copies the tokens a frame shows now. For a frame that is not a live image frame it returns false
// and leaves out untouched.
bool GmMapLocationImageTokensForTests (FrameId image, TArray<GmMapImageToken> * out) {
    for (unsigned i = 0; i < s_images.Count(); ++i)
        if (s_images[i]->m_frameId == image) {
            out->Clear();
            for (unsigned k = 0; k < s_images[i]->m_currentImages.Count(); ++k)
                out->Add(s_images[i]->m_currentImages[k]);
            return true;
        }
    return false;
}

unsigned GmMapLocationImageListsForTests () {
    // Zero before the class is registered and after it is shut down.
    return sm_locationImageLists.Count();
}

uint32_t GmMapLocationListArtForTests (uint32_t list) {
    ASSERT(list < GM_MAP_LOCATION_IMAGE_LISTS);
    return s_lists[list].art;
}
#endif
