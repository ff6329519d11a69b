// The match introduction (see gmmatch.h).
#include "vd/ui/game/gmmatch.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constcolor.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/ui.h"

namespace {

// Introduces the parties of a match with one self-timed card each, arranged on a circle.
// GmMatchShow checks the map and the party count, then hands the party tokens to the introduction,
// which sorts them by rating and creates a card per token. The order of creation matters, because
// the layout gives each child the next angle as it walks them. From then on every card runs on its
// own timers and ends by destroying itself; the introduction listens for those endings and closes
// with the last one.
const uint32_t INTRO_STYLES       = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP;
const uint32_t CARD_STYLES        = 0x100;
const uint32_t TEXT_STYLES        = 0x100;
const uint32_t TERRITORY_STYLES   = 0x80100;
const uint32_t DOLL_STYLES        = DOLL_STYLE_BACKGROUND | DOLL_STYLE_HIGH_RES | DOLL_STYLE_FIXED_HEIGHT
                                    | DOLL_STYLE_LAYERED_BACKGROUND | 0x100;
const unsigned NAME_TEXT_STYLE    = 8;
const unsigned TERRITORY_TEXT_STYLE = 7;
const unsigned RANKING_TEXT_STYLE = 0;
const uint32_t DOLL_HIDDEN_PARTS  = 0xFFFFFF7F;     // -129: the back and its cape
// The largest key, so a party whose rating is 0 sorts behind every rated one.
const uint32_t NO_RATING_KEY      = 0xFFFFFFFF;
const TextId   RANKING_TEXT       = 531;
const TextId   RANKING_TEXT_16    = 61746;
const TextId   RATING_TEXT        = 4;
const TextId   UNRATED_TEXT       = 537;
const uint32_t FLAGS_NONE_SHOWN   = 1000;
const uint32_t MAP_TYPE_RANKED    = 16;
const float    TEXT_LEFT          = 100;
const float    TEXT_GAP           = 4;
const uint32_t TIMER_FADE_IN      = 0;
const uint32_t TIMER_FADE_OUT     = 1;
const uint32_t BLACK              = 0xFF000000;

//===========================================================================
// Card
//===========================================================================
class CPartyCard : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The message data points at the create param, which itself points at the float, hence the
        // two steps. The value must be copied now: the creator passes the address of one variable
        // and changes it for the next card.
        const float * delay = data ? *(const float * const *)data : nullptr;
        ASSERT(delay && "data.createParam");
        m_delay = *delay;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        // The party is known by the card's child code alone, so a card must be created with its
        // party's token as the code.
        const uint32_t token = FrameGetChildCode(m_frameId);
        m_party = MissionCliGameFindParty(token, 0);
        // There is no early return: a card without a party still gets its children and timers, so
        // it also fades out and lets the introduction close.
        if (!m_party)
            LogMsg(2, "Match: no party with token 0x%08X; its card stays empty", token);
        MakeTexts();
        MakeDoll();
        FrameSetOpacity(m_frameId, 0);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        // The card is invisible until this timer fires. With a delay of 2 it fades in from 2 to 3
        // seconds, starts fading out at 12 and is gone at 12.5.
        FrameTimerSet(m_frameId, TIMER_FADE_IN, m_delay);
    }

    void OnTimer (void * data) override {
        const FrameMsgTimer & timer = *(const FrameMsgTimer *)data;
        if (timer.code == TIMER_FADE_IN) {
            FrameFade(m_frameId, 0, 1, GM_MATCH_FADE_IN, 0);
            // Counted from the start of the fade in, so of the 10 seconds the first one is spent
            // fading and 9 are at full opacity.
            FrameTimerSet(m_frameId, TIMER_FADE_OUT, GM_MATCH_STAY);
        }
        else if (timer.code == TIMER_FADE_OUT) {
            // The destroy flag ends the card's life with the fade; the parent then gets the notice
            // that CMatchIntro::OnChildNotify waits for.
            FrameFade(m_frameId, 1, 0, GM_MATCH_FADE_OUT, FRAME_FADE_FLAG_DESTROY);
        }
    }

    // The doll draws itself past the card's opacity: it is told the card's every tick.
    void OnFrameTick (void *) override {
        float opacity = FrameGetOpacity(m_frameId);
        FrameSendMsg(Child(GM_MATCH_CARD_CHILD_DOLL), DOLL_MSG_SET_OPACITY, &opacity, nullptr);
    }

    void OnMeasure (void * data) override {
        *((const FrameMsgMeasure *)data)->answer = { GM_MATCH_CARD_WIDTH, GM_MATCH_CARD_HEIGHT };
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameSizeF bound = { layout.width - TEXT_LEFT, 0 };
        FrameSizeF name, territory, ranking;
        FrameMeasure(Child(GM_MATCH_CARD_CHILD_NAME), &name, bound);
        FrameMeasure(Child(GM_MATCH_CARD_CHILD_TERRITORY), &territory, bound);
        FrameMeasure(Child(GM_MATCH_CARD_CHILD_RANKING), &ranking, bound);
        // A long name is cut to two lines of its style. Without the cap it would push the
        // territory and the ranking, which are stacked after it, out of the card.
        const float nameCap = 2 * FrameGetStyleTextHeight(NAME_TEXT_STYLE);
        if (name.h > nameCap)
            name.h = nameCap;
        // The stack starts at the card's top edge, y growing upward, and each text takes its
        // height and a gap of 4 off it. A name 30 high sits at y 66 and leaves 62; a territory 16
        // high then sits at 46 and leaves 42 for the ranking.
        float top = GM_MATCH_CARD_HEIGHT;
        FrameSetRect(Child(GM_MATCH_CARD_CHILD_NAME), { TEXT_LEFT, top - name.h }, name);
        top -= name.h + TEXT_GAP;
        FrameSetRect(Child(GM_MATCH_CARD_CHILD_TERRITORY), { TEXT_LEFT, top - territory.h }, territory);
        top -= territory.h + TEXT_GAP;
        FrameSetRect(Child(GM_MATCH_CARD_CHILD_RANKING), { TEXT_LEFT, top - ranking.h }, ranking);
    }

    // Public because CardPre reads both to answer CARD_MSG_GET_INFO.
    uint32_t m_party = 0;
    float    m_delay = 0;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Text (uint32_t code, uint32_t styles, const CodedString * text, unsigned textStyle) {
        CtlTextCreateParam param = { text };
        const FrameId frame = FrameCreate(m_frameId, styles, code, CtlTextProc, &param, nullptr);
        FrameSetTextStyle(frame, textStyle);
    }

    void MakeTexts () {
        Text(GM_MATCH_CARD_CHILD_NAME, TEXT_STYLES, MissionCliGameGetPartyName(m_party), NAME_TEXT_STYLE);
        Text(GM_MATCH_CARD_CHILD_TERRITORY, TERRITORY_STYLES,
            TextFromId(UiGetTerritoryTextId((int)MissionCliGameGetPartyTerritory(m_party))), TERRITORY_TEXT_STYLE);
        const uint32_t rating = MissionCliGameGetPartyRating(m_party);
        TArray<wchar_t> ratingText;
        ratingText.SetCount(0);
        const CodedString * shown = rating ? TextEncode(RATING_TEXT, TEXT_PARAM_NUM_FIRST, rating, 0)
                                           : TextFromId(UNRATED_TEXT);
        // The nested text lives in the encoder's buffer until the next encoding: copied.
        for (const wchar_t * c = shown; *c; ++c)
            ratingText.Add(*c);
        // Only the characters before the terminator were copied, and TextEncode is given a bare
        // pointer, so the zero must be added.
        ratingText.Add(0);
        // A party with 0 flags is shown with the number 1000 in its ranking text.
        const uint32_t flags = MissionCliGameGetPartyFlags(m_party);
        const TextId id = MissionCliGetMapType() == MAP_TYPE_RANKED ? RANKING_TEXT_16 : RANKING_TEXT;
        Text(GM_MATCH_CARD_CHILD_RANKING, TEXT_STYLES,
            TextEncode(id, TEXT_PARAM_CODED_FIRST, ratingText.Ptr(), TEXT_PARAM_NUM_FIRST,
                flags ? flags : FLAGS_NONE_SHOWN, 0), RANKING_TEXT_STYLE);
    }

    void MakeDoll () {
        const FrameId doll = FrameCreate(m_frameId, DOLL_STYLES, GM_MATCH_CARD_CHILD_DOLL, GmDollProc, nullptr,
            nullptr);
        FrameAddClass(doll, UiCtlBorderProc, 0);
        FrameSetMouseFlags(doll, 0, FRAME_MOUSE_ALL);
        FrameSetRect(doll, { 0, 0 }, { GM_MATCH_DOLL_SIZE, GM_MATCH_DOLL_SIZE });
        FrameSendMsg(doll, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(uintptr_t)DOLL_HIDDEN_PARTS, nullptr);
        // The colour is the server's: a party without one gets no team colour.
        const uint32_t color = MissionCliGameGetPartyColor(m_party);
        // The colour table is asked only for a colour other than 0; a party without one gets a
        // black background.
        GmDollBackgroundColor background = { color ? ConstColorGetTeamColor(color) : BLACK, 1 };
        FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND_COLOR, &background, nullptr);
        FrameSendMsg(doll, DOLL_MSG_SET_CAPE, (void *)MissionCliGameGetPartyGuildInfo(m_party), nullptr);
        FrameSendMsg(doll, DOLL_MSG_SET_TEAM_COLOR, (void *)(uintptr_t)color, nullptr);
        GmDollFraming framing = { GM_DOLL_FRAMING_BACK, 1 };
        FrameSendMsg(doll, DOLL_MSG_SET_FRAMING, &framing, nullptr);
        // The doll does not follow the card's opacity by itself, so it is hidden here as well;
        // OnFrameTick takes over from the first tick.
        float opacity = 0;
        FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, &opacity, nullptr);
    }
};

// The tests' question.
const uint32_t CARD_MSG_GET_INFO = 0x0FFFD021;

// Sees a card's messages ahead of the class and returns true for those it has answered. The base
// class answer makes the card a tip window.
bool CardPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiCtlTipProc;
        *answer = 0;
        return true;
    }
    // Besides other messages this turns away a card that has no instance stored, since there would
    // be no object to read.
    if (hdr.msgId != CARD_MSG_GET_INFO || !result || !hdr.param || !*hdr.param)
        return false;
    const CPartyCard * card = static_cast<CPartyCard *>(UiCtlInstanceGet(hdr));
    *(GmMatchCardInfo *)result = { card->m_party, card->m_delay };
    *answer = 0;
    return true;
}

//===========================================================================
// Introduction
//===========================================================================
class CMatchIntro : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // Two steps again, to the array that GmMatchShow keeps on its stack. It is read only
        // during creation, and no pointer to it is kept.
        const TArray<uint32_t> * tokens = data ? *(const TArray<uint32_t> * const *)data : nullptr;
        ASSERT(tokens && "data.createParam");
        const unsigned count = tokens->Count();
        ASSERT(count > 0 && "teamCount");
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        struct Keyed {
            uint32_t token, key;
        };
        TArray<Keyed> keyed;
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t rating = MissionCliGameGetPartyRating(MissionCliGameFindParty((*tokens)[i], 0));
            keyed.Add({ (*tokens)[i], rating ? rating : NO_RATING_KEY });
        }
        // Ascending, so the lowest rating number comes first: ratings 3, 0 and 1 give the order 1,
        // 3, unrated. The stable sort leaves parties with equal keys in the order they were
        // listed.
        std::stable_sort(keyed.Ptr(), keyed.Ptr() + keyed.Count(),
            [] (const Keyed & a, const Keyed & b) { return a.key < b.key; });
        // Four parties get delays of 2.0, 2.2, 2.4 and 2.6; two parties both get 2.0 and appear
        // together.
        const float step = count >= 3 ? GM_MATCH_STAGGER : 0;
        float delay = GM_MATCH_FIRST_DELAY;
        for (unsigned i = 0; i < keyed.Count(); ++i, delay += step)
            FrameCreate(m_frameId, CARD_STYLES, keyed[i].token, GmMatchPartyProc, &delay, nullptr);
        m_angleStep = 2 * 3.14159265f / (float)count;
        m_radius = GmMatchRadius(count);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != FRAME_NOTIFY_DESTROYING)
            return;
        // The card that is going is still among the children when it gives notice, so first equal
        // to last means that it is the only one left. A fade of length 0 with the destroy flag
        // then closes the introduction.
        if (FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0) == FrameGetRelative(m_frameId, FRAME_REL_CHILD_LAST, 0))
            FrameFade(m_frameId, 0, 0, 0, FRAME_FADE_FLAG_DESTROY);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float angle = 0;
        for (FrameId card = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); card;
             card = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, card), angle += m_angleStep) {
            // Angle 0 points straight up, and sine for x with cosine for y makes growing angles
            // run clockwise. With three parties the radius is 200 and the step 120 degrees, so the
            // second card's centre lies about 173 to the right of the middle and 100 under it.
            const float cx = layout.width / 2 + sinf(angle) * m_radius;
            const float cy = layout.height / 2 + cosf(angle) * m_radius;
            FrameSizeF size;
            FrameMeasure(card, &size, { layout.width, layout.height });
            FrameSetRect(card, { cx - size.w / 2, cy - size.h / 2 }, size);
        }
    }

private:
    float m_angleStep = 0;
    float m_radius = 0;
};

} // namespace

void GmMatchShow (FrameId view) {
    // A game without a map yet has no type to look up: nothing to introduce.
    if (MissionCliGetMap() != MISSION_CLI_MAP_GAME || MissionCliGetMapId() >= MISSIONS)
        return;
    const uint32_t type = MissionCliGetMapType();
    if (type != 3 && type != 12 && type != 16)
        return;
    TArray<uint32_t> tokens;
    MissionCliGameEnumParties(&tokens);
    // A lone party has nobody to be introduced to. This also keeps the introduction's assertion on
    // an empty array from being reached.
    if (tokens.Count() < 2)
        return;
    FrameCreate(view, INTRO_STYLES, GM_MATCH_CHILD_CODE, GmMatchProc, &tokens, nullptr);
}

uint32_t GmMatchProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CMatchIntro>(hdr, data, result);
}

uint32_t GmMatchPartyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPartyCard, CardPre>(hdr, data, result);
}

float GmMatchRadius (unsigned parties) {
    return parties <= 2 ? 100.0f : parties <= 4 ? 200.0f : 240.0f;
}

bool GmMatchGetCardInfo (FrameId card, GmMatchCardInfo * info) {
    ASSERT(info);
    if (!FrameIsValid(card) || !FrameHasClass(card, GmMatchPartyProc))
        return false;
    *info = {};
    // The result was zeroed first, so a card that cannot answer still gives true, with party 0 and
    // delay 0.
    FrameSendMsg(card, CARD_MSG_GET_INFO, nullptr, info);
    return true;
}
