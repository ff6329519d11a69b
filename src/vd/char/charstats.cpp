// The local player's statistics, standing values, visibility flags and titles, and the
// location bits (charstats.h). Statistic increments of one turn are announced together
// by one procedure queued behind the agent views' pending events.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "vd/agentview/agentview.h"
#include "vd/char/chardata.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/comm/commcli.h"
#include "vd/const/constmission.h"
#include "vd/ui/uimsg.h"

namespace {

const TextId TEXT_RANK_TENTHS    = 33145;
const TextId TEXT_NUMBER         = 4;
const TextId TEXT_FORM_FIRST     = 11;      // grammatical form 0
const TextId TEXT_FORM_OTHER     = 10;
const TextId TEXT_TIER_WITH_RANK = 33146;
const TextId TEXT_LEVEL_REACHED  = 84410;
const uint32_t NOTICE_ENTRY_KIND = 4;

// Statistics shown as gains on the controlled character, with their presentation kind
// (statistic 0 has a presentation of its own).
const struct {
    unsigned stat;
    uint32_t kind;
} s_gainKinds[] = { { 1, 0 }, { 3, 1 }, { 5, 3 }, { 11, 2 } };

// A coded string from the server: kept only when well-formed; an empty one is no text.
bool ServerCoded (const wchar_t text[]) {
    if (!text[0] || TextValidateCoded(text))
        return true;
    LogMsg(2, "Invalid coded string received from server");
    return false;
}

void Replace (wchar_t ** owned, const wchar_t text[]) {
    MemFree(*owned);
    *owned = StrDup(text);
}

const wchar_t * TextOrNull (const wchar_t text[]) {
    return text && text[0] ? text : nullptr;
}

// The level's band in the chat line: 5 up to 10, 10 up to 15, else 15.
uint32_t LevelBand (uint32_t level) {
    return level < 11 ? 5 : level < 16 ? 10 : 15;
}

void AnnounceStats () {
    CharCliContext * c = CharCliGetContext();
    // A reset between the queuing and the run has nothing left to announce.
    if (!c->pendingStat)
        return;
    c->pendingStat = 0;
    unsigned changed[CHAR_STATS];
    unsigned count = 0;
    for (unsigned i = 0; i < CHAR_STATS; ++i) {
        if (c->stat[i].current != c->stat[i].reported) {
            c->stat[i].reported = c->stat[i].current;
            changed[count++] = i;
        }
    }
    for (unsigned n = 0; n < count; ++n) {
        const unsigned stat = changed[n];
        CharCliPost(CHAR_UI_MSG_STAT, (void *)(uintptr_t)stat);
        if (stat == CHAR_STAT_LEVEL) {
            const uint32_t level = c->stat[stat].reported;
            CommCliPostText(CHAR_STAT_CHAT_CHANNEL,
                TextEncode(TEXT_LEVEL_REACHED, 1, level, 2, LevelBand(level), 0));
        }
    }
}

void SetAll (const CCharMsg & msg) {
    CharCliContext * c = CharCliGetContext();
    bool told[CHAR_STATS];
    for (unsigned i = 0; i < CHAR_STATS; ++i) {
        const uint32_t value = msg.U(1 + i);
        // The first report after login (all zero) is no change to tell.
        told[i] = c->stat[i].reported && c->stat[i].reported != value;
        c->stat[i].current = c->stat[i].reported = value;
    }
    for (unsigned i = 0; i < CHAR_STATS; ++i) {
        if (told[i])
            CharCliPost(CHAR_UI_MSG_STAT, (void *)(uintptr_t)i);
    }
}

void Increment (uint32_t stat, int32_t delta) {
    if (stat >= CHAR_STATS) {
        LogMsg(2, "Statistic message 239 dropped: statistic %u out of range", stat);
        return;
    }
    CharCliContext * c = CharCliGetContext();
    c->stat[stat].current += (uint32_t)delta;
    if (c->playerControlledChar && delta >= 0) {
        const uint32_t agent = c->playerControlledChar->m_agent;
        if (stat == 0)
            AvCharShowNumber(agent, (uint32_t)delta);
        for (const auto & gain : s_gainKinds) {
            if (gain.stat == stat)
                AvCharShowColoredNumber(agent, gain.kind, (uint32_t)delta);
        }
    }
    if (!c->pendingStat) {
        c->pendingStat = 1;
        AvDefer(AnnounceStats);
    }
}

void SetVisFlags (uint32_t value, uint32_t mask) {
    CharCliContext * c = CharCliGetContext();
    c->visFlags = (c->visFlags & ~mask) | value;
    CharCliVisFlagsChanged changed = { mask, c->visFlags };
    CharCliPost(CHAR_UI_MSG_VIS_FLAGS, &changed);
}

void SetTier (const CCharMsg & msg) {
    const uint32_t tier = msg.U(1);
    if (tier >= CHAR_TITLE_TIER_LIMIT) {
        LogMsg(2, "Title tier message 244 dropped: tier %u out of range", tier);
        return;
    }
    if (!ServerCoded(msg.Str(4)))
        return;
    TArray<CharCliTitleTier> & tiers = CharCliGetContext()->titleTiers;
    if (tier >= tiers.Count()) {
        const unsigned old = tiers.Count();
        tiers.SetCount(tier + 1);
        for (unsigned i = old; i <= tier; ++i)
            tiers[i] = CharCliTitleTier {};
    }
    CharCliTitleTier & row = tiers[tier];
    row.flags = msg.U(2);
    row.rank = msg.U(3);
    Replace(&row.name, msg.Str(4));
}

void SetTitle (const CCharMsg & msg) {
    const uint32_t title = msg.U(1);
    if (title >= TITLES) {
        LogMsg(2, "Title message 247 dropped: title %u out of range", title);
        return;
    }
    if (!ServerCoded(msg.Str(10)) || !ServerCoded(msg.Str(11)))
        return;
    TArray<CharCliTitle> & titles = CharCliGetContext()->titles;
    if (title >= titles.Count()) {
        const unsigned old = titles.Count();
        titles.SetCount(title + 1);
        for (unsigned i = old; i <= title; ++i)
            titles[i] = CharCliTitle {};
    }
    CharCliTitle & row = titles[title];
    for (unsigned i = 0; i < CHAR_TITLE_WORDS; ++i)
        row.words[i] = msg.U(2 + i);
    Replace(&row.name, msg.Str(10));
    Replace(&row.desc, msg.Str(11));
    CharCliPost(CHAR_UI_MSG_TITLE, (void *)(uintptr_t)title);
}

// A value that races ahead of its title's record is dropped.
void SetTitleValue (uint32_t title, uint32_t value) {
    TArray<CharCliTitle> & titles = CharCliGetContext()->titles;
    if (title >= titles.Count() || !titles[title].desc)
        return;
    titles[title].words[1] = value;
    CharCliPost(CHAR_UI_MSG_TITLE, (void *)(uintptr_t)title);
}

void SetLocationBit (uint32_t map, uint32_t a, uint32_t b) {
    if (map >= MISSIONS) {
        LogMsg(2, "Location message 252 dropped: map %u out of range", map);
        return;
    }
    CharCliGetContext()->locationBits.Set(map);
    const CharCliNoticeEntry entry = { NOTICE_ENTRY_KIND, a, 0, b };
    const bool any = a || b;
    CharCliNoticeView notice = { 0, any ? 1u : 0u, any ? &entry : nullptr };
    CharCliPost(CHAR_UI_MSG_LOCATION_REACHED, &notice);
}

} // namespace

//============================================================================
// Queries
//============================================================================
uint32_t CharCliStatGet (unsigned stat) {
    ASSERT(stat < CHAR_STATS && "stat < arrsize(context->stat)");
    return CharCliGetContext()->stat[stat].reported;
}

uint32_t CharCliGetFactionAllegiance () {
    const uint32_t s1 = CharCliStatGet(1);
    const uint32_t s3 = CharCliStatGet(3);
    return s1 == s3 ? 4 : s3 > s1 ? 1 : 0;
}

uint32_t CharCliStandingGet0 () {
    return CharCliGetContext()->standing[0];
}

uint32_t CharCliStandingGet1 () {
    return CharCliGetContext()->standing[1];
}

uint32_t CharCliStandingGet2 () {
    return CharCliGetContext()->standing[2];
}

uint32_t CharCliStandingGet3 () {
    return CharCliGetContext()->standing[3];
}

bool CharCliTestVisFlag (unsigned vis) {
    ASSERT(vis < CHAR_STATS_VIS);
    return (CharCliGetContext()->visFlags >> vis) & 1;
}

uint32_t CharCliGetVisFlags () {
    return CharCliGetContext()->visFlags;
}

uint32_t CharCliEffectValueGetA () {
    return CharCliGetContext()->effectValues[0];
}

uint32_t CharCliEffectValueGetB () {
    return CharCliGetContext()->effectValues[1];
}

uint32_t CharCliGetPartyValue () {
    return CharCliGetContext()->partyValue;
}

bool CharCliCanChoosePartyMode () {
    return CharCliGetContext()->partyValue != 0;
}

uint32_t CharCliGetUiValue () {
    return CharCliGetContext()->uiValue;
}

uint32_t CharCliGetLevelValue (uint32_t index) {
    return CharDataGetPrice(index);
}

bool CharCliSkillFindNext (uint32_t key, uint32_t key2, uint32_t * index, uint32_t * outIndex) {
    for (uint32_t skill = *index; skill < SKILLS; ++skill) {
        const ConstSkill & row = ConstSkillGetData(skill);
        if (row.templateFlag == 1 && row.campaign == key && row.profession == key2) {
            *outIndex = skill;
            *index = skill + 1;
            return true;
        }
    }
    *index = SKILLS;
    return false;
}

const uint32_t * CharCliGetLocationBits (unsigned * words) {
    const CBitArray & bits = CharCliGetContext()->locationBits;
    *words = bits.WordCount();
    return bits.WordCount() ? bits.Words() : nullptr;
}

int CharCliTitleEnum (unsigned * cursor) {
    const TArray<CharCliTitle> & titles = CharCliGetContext()->titles;
    for (unsigned title = *cursor; title < titles.Count(); ++title) {
        if (titles[title].words[1]) {
            *cursor = title + 1;
            return (int)title;
        }
    }
    *cursor = titles.Count();
    return -1;
}

bool CharCliTitleHas (uint32_t title) {
    return CharCliTitleGetValue(title) != 0;
}

const CharCliTitle * CharCliTitleGet (uint32_t title) {
    return CharCliGetContext()->titles.At(title);
}

uint32_t CharCliTitleGetValue (uint32_t title) {
    const TArray<CharCliTitle> & titles = CharCliGetContext()->titles;
    return title < titles.Count() ? titles[title].words[1] : 0;
}

const wchar_t * CharCliTitleGetName (uint32_t title) {
    const TArray<CharCliTitle> & titles = CharCliGetContext()->titles;
    return title < titles.Count() ? TextOrNull(titles[title].name) : nullptr;
}

const wchar_t * CharCliTitleGetDesc (uint32_t title) {
    const TArray<CharCliTitle> & titles = CharCliGetContext()->titles;
    return title < titles.Count() ? TextOrNull(titles[title].desc) : nullptr;
}

const CharCliTitleTier * CharCliTitleGetTier (uint32_t tier) {
    return CharCliGetContext()->titleTiers.At(tier);
}

// A title's word 0 names its tier, so callers reading it from a title ask this way.
const CharCliTitleTier * CharCliTitleFindTier (uint32_t tier) {
    TArray<CharCliTitleTier> & tiers = CharCliGetContext()->titleTiers;
    return tier < tiers.Count() ? &tiers[tier] : nullptr;
}

const CodedString * CharCliTitleFormatRank (uint32_t flags, uint32_t rank) {
    if (flags & CHAR_TITLE_TIER_TENTHS)
        return TextEncode(TEXT_RANK_TENTHS, 1, rank / 10, 2, rank % 10, 0);
    return TextEncode(TEXT_NUMBER, 1, rank, 0);
}

// The tier comes from a title's word 0, which the server names: a tier it never
// described has no text rather than an assertion.
const CodedString * CharCliTitleFormatTierName (uint32_t tier, uint32_t form, bool withRank) {
    const TArray<CharCliTitleTier> & tiers = CharCliGetContext()->titleTiers;
    const wchar_t * name = tier < tiers.Count() ? TextOrNull(tiers[tier].name) : nullptr;
    if (!name || !withRank)
        return name;
    const CodedString * rank = CharCliTitleFormatRank(tiers[tier].flags, tiers[tier].rank);
    return TextConcatEncode(TextFromId(form ? TEXT_FORM_OTHER : TEXT_FORM_FIRST), TEXT_TIER_WITH_RANK,
        TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, rank, 0);
}

//============================================================================
// Server messages
//============================================================================
// Message 251: the whole set, up to 32 words.
void CharCliLocationSetBits (unsigned bytes, const void * bits) {
    CBitArray & set = CharCliGetContext()->locationBits;
    set.Clear();
    set.SetBytes(bits, bytes);
}

void CharCliStatsMsg (const CCharMsg & msg) {
    CharCliContext * c = CharCliGetContext();
    switch (msg.Id()) {
        case 112: {
            c->partyValue = msg.U(1);
            uint32_t value = c->partyValue;
            CharCliPost(CHAR_UI_MSG_PARTY_VALUE, &value);
            break;
        }
        case 124:
            c->uiValue = msg.U(1);
            break;
        case 125:
            break;
        case 234:
            SetAll(msg);
            break;
        case 235:
        case 236:
        case 237:
        case 238: {
            const unsigned word = msg.Id() - 235;
            c->standing[word] = msg.U(1);
            CharCliPost(CHAR_UI_MSG_STANDING_0 + word, nullptr);
            break;
        }
        case 239:
            Increment(msg.U(1), (int32_t)msg.U(2));
            break;
        case 240:
            SetVisFlags(msg.U(1), msg.U(2));
            break;
        case 244:
            SetTier(msg);
            break;
        case 246:
            SetTitleValue(msg.U(1), msg.U(2));
            break;
        case 247:
            SetTitle(msg);
            break;
        case 252:
            SetLocationBit(msg.U(1), msg.U(2), msg.U(3));
            break;
        case 253: {
            c->effectValues[0] = msg.U(1);
            c->effectValues[1] = msg.U(2);
            CharCliEffectValues values = { c->effectValues[0], c->effectValues[1] };
            CharCliPost(CHAR_UI_MSG_EFFECT_VALUES, &values);
            break;
        }
        case 254: {
            UiMsgOpenVote notice = { msg.U(2), msg.Str(1) };
            CharCliPost(UI_MSG_OPEN_VOTE, &notice);
            break;
        }
        default:
            ErrAssert("No valid case for switch variable 'msg.Id()'", __FILE__, __LINE__);
    }
}
