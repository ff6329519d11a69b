// The ring of AI flag buttons above the compass disc and the flag queries
// (compassint.h).
#include "vd/ui/game/compass/compassint.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charquest.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/ui/uitip.h"

namespace {

// Turns a point on the compass square into one of four flag buttons or the clear-all button, and
// draws those buttons with an image and a tip that follow the flags' state. The free functions
// read heroes and flag points from the client data at each call, so no copy of them can go stale
// here. The control remembers what is hovered: Hover and Leave change it, Draw picks the images by
// it and ends in SetTip. Hit test and drawing share one side length.
const float    RING_INNER           = 0.129150390625f;
// Both ring bounds are squared radii in units of the side, which spares the band test a root:
// 0.359375 and 0.484375 squared, or 92 and 124 units on a side of 256.
const float    RING_OUTER           = 0.234619140625f;
// The ring's buttons by the cosine of their direction, then the clear-all button.
const float    BUTTON_BOUNDS[]      = { -0.520667f, -0.251113f, 0.052823f, 0.337979f, 0.619561f, 0.887481f };
const uint32_t ART_RING             = 256680;
const unsigned LAYER_RING           = 4;
const unsigned LAYER_BUTTONS        = 5;
const unsigned LAYER_CLEAR          = 2;
const uint32_t TEXT_CLEAR_ALL       = 24;
const uint32_t TEXT_FLAG_SET        = 51741;
const uint32_t TEXT_PARTY           = 50495;
const uint32_t TEXT_PARTY_LEADER    = 51766;
const uint32_t TEXT_HERO            = 50496;

bool PartyHasFollowers () {
    const uint32_t party = PartyCliGetPartyId();
    return PartyCliIsLeader() && (PartyCliPartyGetHeroCount(party) || PartyCliPartyGetHenchmanCount(party));
}

// Counts from 1. n = 0 gives null as the loop never runs, and so does an n past the last hero,
// because the null that ends the enumeration is what gets returned.
const CharCliActiveHero * NthHero (unsigned n) {
    unsigned cursor = 0;
    const CharCliActiveHero * hero = nullptr;
    for (unsigned i = 0; i < n && (hero = CharCliHeroEnum(&cursor)); ++i) {}
    return hero;
}

} // namespace

uint32_t CompassAiHeroAgent (unsigned n) {
    ASSERT(n < AI_COMMAND_FLAGS && "commandFlag < AI_COMMAND_FLAGS");
    const CharCliActiveHero * hero = n ? NthHero(n) : nullptr;
    return hero ? hero->agent : 0;
}

unsigned CompassAiHeroSlot (uint32_t agent) {
    unsigned cursor = 0, i = 1;
    for (const CharCliActiveHero * hero; (hero = CharCliHeroEnum(&cursor)); ++i)
        if (hero->agent == agent)
            return i;
    return 0;
}

// An n of 8 or more asks about all flags by calling itself for 0 to 7. An unplaced flag has a
// non-finite point; one finite coordinate is enough to count as placed.
bool CompassIsFlagSet (unsigned n) {
    if (n >= AI_COMMAND_FLAGS) {
        for (unsigned i = 0; i < AI_COMMAND_FLAGS; ++i)
            if (CompassIsFlagSet(i))
                return true;
        return false;
    }
    CharCliPoint p;
    if (n == 0)
        CharCliGetQuestMarker(&p);
    else if (const CharCliActiveHero * hero = NthHero(n))
        p = hero->movePoint;
    else
        return false;
    return std::isfinite(p.x) || std::isfinite(p.y);
}

// Flag 0 needs a hero, or followers in a party we lead; hero flag n needs at least n heroes.
bool CompassAiIsAvailable (unsigned n) {
    if (!MissionCliGetMap())
        return false;
    if (n >= 1)
        return CharCliHeroGetCount() >= n;
    return CharCliHeroGetCount() || PartyHasFollowers();
}

// With s = 256 the middle of the first button's image, (85, 31), gives b = -0.168, c = -0.379 and
// d = 0.172, inside the ring; k = -0.405 lies between the first two bounds, so button 0.
void CompassAiHitTest (float s, float x, float y, unsigned * button, bool * clear) {
    *button = COMPASS_AI_NONE;
    *clear = false;
    if (!(s > 0))
        return;
    const float b = x / s - 0.5f, c = y / s - 0.5f, d = b * b + c * c;
    if (!(d > RING_INNER && d < RING_OUTER && c < 0))
        return;
    const float k = b / sqrtf(d);
    for (unsigned i = 0; i < COMPASS_AI_BUTTONS; ++i) {
        if (k > BUTTON_BOUNDS[i] && k < BUTTON_BOUNDS[i + 1]) {
            *button = i;
            return;
        }
    }
    *clear = k > BUTTON_BOUNDS[4] && k < BUTTON_BOUNDS[5];
}

bool CompassAiOnRing (float s, float x, float y) {
    if (!(s > 0))
        return false;
    const float b = x / s - 0.5f, c = y / s - 0.5f, d = b * b + c * c;
    return d > RING_INNER && d < RING_OUTER && c < 0;
}

// Images come in groups of four, one per button. Unavailable beats hovered, hovered beats the
// active mode, and that beats set: button 2, placed and active, gives 18, or 14 once hovered.
uint32_t CompassAiButtonImage (unsigned i, unsigned hovered, unsigned mode, bool set) {
    if (!CompassAiIsAvailable(i))
        return 20 + i;
    if (hovered == i)
        return (set || i == mode) ? 12 + i : 4 + i;
    if (i == mode)
        return 16 + i;
    return set ? 8 + i : i;
}

//============================================================================
// CCompassAiControl
//============================================================================
CCompassAiControl::CCompassAiControl (float s, HFrameImageList images) : m_images(images), m_side(s) {
    HGrMaterial material = CompassMaterial(CompassArtTexture(ART_RING, 16), 7, 2432, 15);
    m_ring = material ? GrBuildRectModel(0, 0, 1, 1, 0, COMPASS_LAYOUT_CENTRED, material) : nullptr;
    GrMaterialDestroy(material);
    if (m_ring) {
        GrModelSetLayer(m_ring, 6);
        // Scale and shift of 0.5 bring the quad's -1..1 to 0..1; the -1 turns v over.
        CompassSetTextureTurn(m_ring, 1, 0, 0, -1, 0.5f, 0.5f, 0.5f);
    }
    SetSize(s);
}

CCompassAiControl::~CCompassAiControl () {
    CompassCloseModel(&m_ring);
    if (m_images)
        FrameImageListDestroy(m_images);
}

void CCompassAiControl::SetSize (float s) {
    m_side = s;
    if (!m_ring)
        return;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, s > 0 ? s : 1);
    GrModelSetTransform(m_ring, 0);
}

// An unavailable button, or clear-all with no flag placed, leaves the hover state as it was and
// reports no change.
bool CCompassAiControl::Hover (const float q[2]) {
    unsigned button;
    bool clear;
    CompassAiHitTest(m_side, q[0], q[1], &button, &clear);
    if (button != COMPASS_AI_NONE && !CompassAiIsAvailable(button))
        return false;
    if (clear && !CompassIsFlagSet(AI_COMMAND_FLAGS))
        return false;
    if (button == m_hovered && clear == m_clear)
        return false;
    m_hovered = button;
    m_clear = clear;
    return true;
}

bool CCompassAiControl::Leave () {
    m_hovered = COMPASS_AI_NONE;
    m_clear = false;
    return true;
}

void CCompassAiControl::Draw (FrameId frame, unsigned mode) {
    CompassContentAdd(frame, m_ring, LAYER_RING);
    // Positions are laid out for a side of 256 and scaled by u; the 64-wide images step by 32 and
    // so overlap.
    const float u = m_side / 256;
    for (unsigned i = 0; i < COMPASS_AI_BUTTONS && CompassContentWanted(LAYER_BUTTONS); ++i) {
        const uint32_t image = CompassAiButtonImage(i, m_hovered, mode, CompassIsFlagSet(i));
        const float x = u * (32 * i + 53), y = -u;
        FrameContentAddImage(frame, m_images, image, { x, y, x + 64 * u, y + 64 * u }, LAYER_BUTTONS, nullptr);
    }
    if (CompassContentWanted(LAYER_CLEAR)) {
        const uint32_t image = !CompassIsFlagSet(AI_COMMAND_FLAGS) ? 26 : m_clear ? 25 : 24;
        FrameContentAddImage(frame, m_images, image, { 165 * u, 14 * u, 229 * u, 78 * u }, LAYER_CLEAR, nullptr);
    }
    SetTip(frame);
}

// index names the text: 0 clear-all, 1 flag placed, 2 and 3 the party flag for a member and the
// leader, 4 to 6 heroes 1 to 3. 7 is therefore free to mean no tip.
void CCompassAiControl::SetTip (FrameId frame) {
    unsigned index;
    if (m_clear)
        index = 0;
    else if (m_hovered != COMPASS_AI_NONE) {
        if (CompassIsFlagSet(m_hovered))
            index = 1;
        else if (m_hovered == 0)
            index = PartyCliIsLeader() ? 3 : 2;
        else
            index = 3 + m_hovered;
    }
    else {
        FrameClearTip(frame);
        m_lastTip = 7;
        return;
    }
    // The same text is set again only if the frame has lost its tip meanwhile.
    if (index == m_lastTip && FrameHasTip(frame))
        return;
    m_lastTip = index;
    const CodedString * text;
    switch (index) {
        case 0:  text = TextFromId(TEXT_CLEAR_ALL); break;
        case 1:  text = TextFromId(TEXT_FLAG_SET); break;
        case 2:  text = TextFromId(TEXT_PARTY); break;
        case 3:  text = TextFromId(TEXT_PARTY_LEADER); break;
        default: {
            const wchar_t * name = CharCliAgentGetName(CompassAiHeroAgent(index - 3));
            text = TextEncode(TEXT_HERO, TEXT_PARAM_CODED_FIRST, name ? name : L"", 0);
            break;
        }
    }
    FrameSetTip(frame, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
    FramePointF origin;
    FrameMapPointBetween(&origin, frame, { 0, 0 }, 0);
    FrameSizeF root;
    FrameGetRootSize(&root);
    // The tip's side depends on whether the compass starts beyond the first quarter of the
    // screen's width.
    if (origin.x > root.w / 4) {
        const FramePointF offset = { m_side / 4, m_side / 10 };
        FrameSetTipOptions(frame, 12, 3, &offset);
    }
    else {
        const FramePointF offset = { -m_side / 4, m_side / 10 };
        FrameSetTipOptions(frame, 10, 5, &offset);
    }
}
