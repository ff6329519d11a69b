// Skill texts, availability and hot keys (see gmskhelpers.h).
#include "vd/ui/game/gmskhelpers.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/const/constdeck.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/chat/gmchat.h"

namespace {

// Turns rows of the skill table into texts, ranks and yes or no answers, and sends a hot key's
// skill to the character client. Descriptions are assembled from the inside out: value ranges go
// into the body text, then the type and attribute lines are put around it. The type line is found
// in constant tables by type or weapon bits, then by the skill's flags. Nothing is stored between
// calls: results follow from the skill data, the preferences, the current map and the character
// client. Data that fits no table is logged and answered with the unknown text.
const TextId TEXT_NUMBER         = 4;
const TextId TEXT_LITERAL        = 8;
const TextId TEXT_RANGE          = 859;
const TextId TEXT_WITH_TYPE      = 876;
const TextId TEXT_WITHOUT_TYPE   = 877;
const TextId TEXT_ATTRIBUTE_LINE = 878;
const TextId TEXT_TITLE_LINE     = 97702;
const wchar_t COLOR_OPEN[]  = L"<c=#8fff8f>";
const wchar_t COLOR_CLOSE[] = L"</c>";

const uint32_t TYPE_ATTACK        = 14;
const uint32_t TYPE_GLOBAL        = 22;
const uint32_t TYPE_NO_ATTRIBUTE  = 8;
const uint32_t TYPE_KIND5_HIDDEN  = 29;
const uint32_t TYPE_VARIANT       = 6;
const uint32_t VARIANT_FLAG       = SKILLFLAG_MOVING;     // type 6's second line
const uint32_t GLOBAL_TITLE       = 40;
const uint32_t VARIANT_FLAGS      = SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE;
const uint32_t CONCISE_ONLY_FLAGS = SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE;

// The map row's elite exemption: elite skills stay usable on maps of type 1 whose row
// holds this value.
const uint32_t ELITE_MAP_TYPE       = 1;
const uint32_t ELITE_EXEMPTION      = 20;
const float    MAX_QUARTER_SECONDS  = 86400;     // a day: past it a time is the data's fault
const uint32_t RESTRICTED_MAP_FLAG  = 0x40000;
const uint32_t RESTRICTED_SKILLS    = SKILLFLAG_LIMITED | SKILLFLAG_MAP_LIMITED;

// Title ranks: the tier's rank x 30 over the title's divisor (its last word).
const unsigned TITLE_WORD_DIVISOR = CHAR_TITLE_WORDS - 1;
const uint32_t TITLE_RANK_SCALE   = 30;

// A line by its key (a type, or an attack's weapon bits): normal and elite, then the
// half-range and touch variants where it has them. A zero elite id: never elite; zero
// variants: none.
enum { LINE_NORMAL, LINE_ELITE, LINE_HALF, LINE_HALF_ELITE, LINE_TOUCH, LINE_TOUCH_ELITE, LINE_TEXTS };
// Texts left out of an initializer are zero, which PickVariant reads as a variant the line does
// not have.
struct Line {
    uint32_t key;
    TextId   text[LINE_TEXTS];
};
// Searched by a skill's type. Types 14, 17, 18 and 22 have no line here because GmSkGetTypeText
// deals with them before the search.
const Line s_typeLines[] = {
    { 1, { 34036, 0 } },
    { 2, { 931, 0 } },
    { 3, { 956, 957 } },
    { 4, { 948, 949, 64890, 71977, 64891, 64889 } },
    { 5, { 946, 947, 64887, 71976, 64888, 64886 } },
    { 6, { 950, 951 } },
    { 7, { 936, 937, 82819, 82818, 64885, 64884 } },
    { 8, { 940, 941 } },
    { 9, { 32224, 32225 } },
    { 10, { 960, 961, 71979, 71978, 64895, 64894 } },
    { 11, { 32222, 32223 } },
    { 12, { 952, 953 } },
    { 13, { 52243, 0 } },
    { 15, { 944, 945 } },
    { 16, { 942, 943 } },
    { 19, { 923, 924 } },
    { 20, { 938, 939 } },
    { 21, { 958, 959 } },
    { 23, { 32219, 0 } },
    { 24, { 32220, 32221 } },
    { 25, { 954, 955 } },
    { 26, { 38863, 39729 } },
    { 27, { 36382, 36383 } },
    { 28, { 18450, 18451 } },
    { 29, { 51773, 0 } },
};
const TextId TYPE6_VARIANT        = 92313;
const TextId TYPE6_VARIANT_ELITE  = 92312;

// Attack lines of combo step 0 by weapon bits, with the variants their rows have.
const Line s_attackLines[] = {
    { 1, { 913, 914 } },
    { 2, { 915, 916, 64883, 71973 } },
    { 16, { 917, 918 } },
    { 32, { 36630, 36631 } },
    { 64, { 36632, 36633, 0, 0, 71975, 71974 } },
    { 70, { 40705, 40706 } },
    { 128, { 921, 922 } },
    { 185, { 919, 920 } },
    { 255, { 911, 912 } },
};
// Combo steps 1..3 of the weapon bits 8: their lines.
const uint32_t COMBO_WEAPONS = 8;
// Indexed by combo step minus 1. The elite text is the id that follows, so these ids must stay
// paired: 927 is normal, 928 elite.
const TextId   s_comboLines[] = { 927, 929, 925 };
const uint32_t ANY_COMBO_WEAPONS = 185;
const TextId   ANY_COMBO_LINE    = 919;

// A data error of the row: logged, and the line no string describes.
TextId FlagsFault (uint32_t skillId, uint32_t flags) {
    LogMsg(2, "There is no string to describe skill %u's type with flags 0x%x.", skillId, flags);
    return GM_SK_TEXT_UNKNOWN;
}

// The variant of a line that the flags ask for; the unknown line when the row lacks it.
TextId PickVariant (const Line & line, uint32_t skillId, uint32_t flags) {
    // There is no text for touch and half range together, so the pair is treated as a data error.
    if ((flags & SKILLFLAG_TOUCH) && (flags & SKILLFLAG_HALF_RANGE))
        return FlagsFault(skillId, flags);
    // The enum puts each elite text right after its normal one, so elite just adds 1. Type 4 with
    // half range and elite gives LINE_HALF + 1 = 3, text 71977.
    unsigned index = LINE_NORMAL;
    if (flags & SKILLFLAG_TOUCH)
        index = LINE_TOUCH;
    else if (flags & SKILLFLAG_HALF_RANGE)
        index = LINE_HALF;
    if (flags & SKILLFLAG_ELITE)
        ++index;
    return line.text[index] ? line.text[index] : FlagsFault(skillId, flags);
}

const CodedString * Number (uint32_t value) {
    return TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, value, 0);
}

const CodedString * AttributeLine (const ConstSkill & row) {
    // A title outranks the attribute: a skill tied to a title shows the title's name even if its
    // row also holds an attribute.
    if (row.title != CONST_SKILL_NO_TITLE)
        return TextEncode(TEXT_TITLE_LINE, TEXT_PARAM_CODED_FIRST,
            TextFromId(ConstTitleGetClientData(row.title).nameText), 0);
    if (row.attribute == CHAR_ATTRIBS || row.type == TYPE_NO_ATTRIBUTE)
        return TextFromId(GM_SK_TEXT_NONE);
    return TextEncode(TEXT_ATTRIBUTE_LINE, TEXT_PARAM_CODED_FIRST,
        TextFromId(ConstAttribGetNameText(row.attribute)), 0);
}

uint32_t TitleRank (const ConstSkill & row, uint32_t agent) {
    // Heroes get rank 0 here. Past this point the agent must be the controlled character, whose
    // titles are the ones searched.
    if (CharCliHeroFindByAgent(agent))
        return 0;
    ASSERT(CharCliAgentGetControlled() == agent);
    unsigned cursor = 0;
    // A negative result ends the enumeration. If the title is not among those listed, the rank is
    // 0.
    for (int title; (title = CharCliTitleEnum(&cursor)) >= 0; ) {
        if ((uint32_t)title != row.title)
            continue;
        const CharCliTitle * track = CharCliTitleGet((uint32_t)title);
        // The tier and its flags are the server's: one never described, or ranked in
        // tenths, gives no rank rather than an assertion.
        const CharCliTitleTier * tier = CharCliTitleFindTier(track->words[0]);
        if (!tier || (tier->flags & CHAR_TITLE_TIER_TENTHS)) {
            LogMsg(2, "Title %u: tier %u gives no skill rank (skill %u)", row.title, track->words[0], row.skillId);
            return 0;
        }
        const uint32_t divisor = track->words[TITLE_WORD_DIVISOR];
        if (!divisor) {
            LogMsg(2, "Title %u has no rank divisor (skill %u)", row.title, row.skillId);
            return 0;
        }
        // Integer arithmetic, so the fraction is dropped: tier rank 5 with divisor 40 gives 150 /
        // 40 = 3. The divisor was checked above, and the result is capped at GM_SK_RANK_MAX.
        const uint32_t rank = tier->rank * TITLE_RANK_SCALE / divisor;
        return rank < GM_SK_RANK_MAX ? rank : GM_SK_RANK_MAX;
    }
    return 0;
}

// A sealed deck's answer: the skill (or its linked skill) in the profession's share or
// the common share; an elite skill only of the character's primary profession.
bool InSealedDeck (uint32_t skillId, uint32_t seed) {
    // A pointer, because a linked skill is judged by its partner's row: the elite flag, profession
    // and id used below all come from that row. A linkedSkill of SKILLS means there is no partner.
    const ConstSkill * row = &ConstSkillGetData(skillId);
    if ((row->flags & SKILLFLAG_DECK_LINKED) && row->linkedSkill != SKILLS)
        row = &ConstSkillGetData(row->linkedSkill);
    const bool elite = (row->flags & SKILLFLAG_ELITE) != 0;
    if (elite && CharCliAgentGetPrimaryProfession(CharCliAgentGetControlled()) != row->profession)
        return false;
    // Profession 0 stands for the common share, tried when the profession's own share lacks the
    // skill.
    return ConstSealedDeckContains(row->skillId, seed, row->profession, elite)
        || ConstSealedDeckContains(row->skillId, seed, 0, elite);
}

} // namespace

const CodedString * GmSkFormatValueRange (uint32_t lowRank, uint32_t highRank, uint32_t base, uint32_t top) {
    // Both ends are scaled from the same pair of values; when they come out equal, one number is
    // shown instead of a range.
    const uint32_t low = ConstSkillScaleValue(lowRank, base, top);
    const uint32_t high = ConstSkillScaleValue(highRank, base, top);
    const CodedString * value = low == high ? Number(low)
        : TextEncode(TEXT_RANGE, TEXT_PARAM_NUM_FIRST, low, TEXT_PARAM_NUM_FIRST + 1, high, 0);
    // Colour marks a value that depends on rank. The test is on base and top, not on low and high,
    // so a scaling value stays coloured even when both ranks give the same number.
    if (base == top)
        return value;
    const CodedString * open = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, COLOR_OPEN, 0);
    return TextConcatEncode(TextConcat(open, value), TEXT_LITERAL, TEXT_PARAM_STR_FIRST, COLOR_CLOSE, 0);
}

const CodedString * GmSkBuildDescription (uint32_t skillId, uint32_t lowRank, uint32_t highRank, bool concise) {
    ASSERT(skillId);
    const ConstSkill & row = ConstSkillGetData(skillId);
    // The three value pairs are formatted whether or not the body text uses them; the text picks
    // them by parameter number.
    const CodedString * first = GmSkFormatValueRange(lowRank, highRank, row.firstValue[0], row.firstValue[1]);
    const CodedString * second = GmSkFormatValueRange(lowRank, highRank, row.secondValue[0], row.secondValue[1]);
    const CodedString * third = GmSkFormatValueRange(lowRank, highRank, row.thirdValue[0], row.thirdValue[1]);
    const CodedString * body = TextEncode(concise ? row.shortDescText : row.fullDescText,
        TEXT_PARAM_CODED_FIRST, first, TEXT_PARAM_CODED_FIRST + 1, second, TEXT_PARAM_CODED_FIRST + 2, third, 0);
    const CodedString * attribute = AttributeLine(row);
    const TextId type = GmSkGetTypeText(skillId, false);
    // Without a type the other template is used, in which body and attribute move up to the first
    // two parameters.
    if (type == GM_SK_TEXT_NONE)
        return TextEncode(TEXT_WITHOUT_TYPE, TEXT_PARAM_CODED_FIRST, body, TEXT_PARAM_CODED_FIRST + 1, attribute, 0);
    return TextEncode(TEXT_WITH_TYPE, TEXT_PARAM_CODED_FIRST, TextFromId(type), TEXT_PARAM_CODED_FIRST + 1, body,
        TEXT_PARAM_CODED_FIRST + 2, attribute, 0);
}

const CodedString * GmSkGetDescriptionForm (uint32_t skillId, bool concise) {
    // A bad id is logged and gives the TEXT_ID_NONE text here, before it can reach the assertion
    // in GmSkBuildDescription.
    if (!skillId || skillId >= SKILLS) {
        LogMsg(2, "Skill description: skill %u outside the skill table", skillId);
        return TextFromId(TEXT_ID_NONE);
    }
    const bool titled = ConstSkillGetData(skillId).title != CONST_SKILL_NO_TITLE;
    // The range runs from rank 0 to an upper rank that differs for skills tied to a title.
    return GmSkBuildDescription(skillId, 0, titled ? GM_SK_RANK_DESCRIPTION_TITLE : GM_SK_RANK_DESCRIPTION, concise);
}

const CodedString * GmSkGetDescription (uint32_t skillId) {
    ASSERT(skillId);
    return GmSkGetDescriptionForm(skillId, PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT) != 0);
}

const CodedString * GmSkGetDescriptionAtRank (uint32_t skillId, uint32_t rank) {
    // Passing one rank as both ends makes low equal high, so single numbers appear in place of
    // ranges.
    return GmSkBuildDescription(skillId, rank, rank, PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT) != 0);
}

TextId GmSkGetAttackTypeText (uint32_t skillId, uint32_t weapons, uint32_t combo, uint32_t flags) {
    const uint32_t elite = (flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (combo == 0) {
        for (const Line & line : s_attackLines) {
            // The weapon bits must match exactly; this is no mask test. Bits 70 find the line for
            // 70, not those for 2 or 64.
            if (line.key == weapons)
                return PickVariant(line, skillId, flags);
        }
        LogMsg(2, "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
            weapons, skillId);
        return GM_SK_TEXT_UNKNOWN;
    }
    // Combo lines have no touch or half-range variants, so a skill still carrying those flags goes
    // to the log below. Weapons 8, step 2 and elite give s_comboLines[1] + 1 = 930; weapons 185
    // give 919 or 920 at steps 1 to 3.
    if (combo <= 3 && (flags & CONCISE_ONLY_FLAGS) == 0) {
        if (weapons == COMBO_WEAPONS)
            return s_comboLines[combo - 1] + elite;
        if (weapons == ANY_COMBO_WEAPONS)
            return ANY_COMBO_LINE + elite;
    }
    LogMsg(2, "There is no string to describe an attack skill that provides combo state %u and has attackCompat "
        "flags of 0x%04x. (skill %u)", combo, weapons, skillId);
    return GM_SK_TEXT_UNKNOWN;
}

TextId GmSkGetTypeText (uint32_t skillId, bool plain) {
    const ConstSkill & row = ConstSkillGetData(skillId);
    if (row.type == 17 || row.type == 18 || (row.type == TYPE_KIND5_HIDDEN && MissionCliMapIsKind5()))
        return GM_SK_TEXT_NONE;
    uint32_t flags = row.flags;
    // The plain name also loses the elite flag, so elite skills get the normal text.
    if (plain)
        flags &= ~VARIANT_FLAGS;
    // Touch and half range are named only under the concise preference. Dropping the flags here
    // keeps PickVariant on the normal and elite texts.
    if (!PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT))
        flags &= ~CONCISE_ONLY_FLAGS;
    const bool elite = (flags & SKILLFLAG_ELITE) != 0;
    if (row.type == TYPE_ATTACK)
        return GmSkGetAttackTypeText(skillId, row.weaponRequirement, row.comboStep, flags);
    if (row.type == TYPE_GLOBAL) {
        // The title is tested before the profession, so a global skill with title 40 gets its own
        // text whatever its profession.
        if (row.title == GLOBAL_TITLE)
            return elite ? 73527 : 73526;
        if (row.profession == 2)
            return elite ? 933 : 932;
        if (row.profession == 8)
            return elite ? 935 : 934;
        LogMsg(2, "There is no string to describe a global skill that is associated with profession %u and title %u. "
            "(skill %u)", row.profession, row.title, skillId);
        return GM_SK_TEXT_UNKNOWN;
    }
    for (const Line & line : s_typeLines) {
        if (line.key != row.type)
            continue;
        // Type 6 has a second pair of texts outside the table, chosen by this flag, as Line has no
        // place for it.
        if (line.key == TYPE_VARIANT && (flags & VARIANT_FLAG) && !(flags & CONCISE_ONLY_FLAGS))
            return elite ? TYPE6_VARIANT_ELITE : TYPE6_VARIANT;
        return PickVariant(line, skillId, flags);
    }
    LogMsg(2, "There is no string to describe skill %u's type.", skillId);
    return GM_SK_TEXT_UNKNOWN;
}

const CodedString * GmSkGetTypeName (uint32_t skillId) {
    return TextFromId(GmSkGetTypeText(skillId, true));
}

TextId GmSkGetAttributeNameText (uint32_t skillId) {
    const ConstSkill & row = ConstSkillGetData(skillId);
    // CHAR_ATTRIBS, one past the valid attributes, means the skill has none and must not reach the
    // name lookup.
    return row.attribute == CHAR_ATTRIBS ? GM_SK_TEXT_NONE : ConstAttribGetNameText(row.attribute);
}

uint32_t GmSkGetAttributeRank (uint32_t skillId, uint32_t agent) {
    ASSERT(skillId);
    ASSERT(agent);
    const ConstSkill & row = ConstSkillGetData(skillId);
    // Title skills take their rank from the title track and do not look at attributes.
    if (row.title != CONST_SKILL_NO_TITLE)
        return TitleRank(row, agent);
    if (row.attribute == CHAR_ATTRIBS)
        return 0;
    const CharCliAttribEntry * entry = CharCliAttribGet(agent, row.attribute);
    // The stored value is unsigned but read as signed: a negative rank would otherwise come back
    // as a huge number. It counts as 0, like a missing entry.
    if (!entry || (int32_t)entry->value < 0)
        return 0;
    return entry->value;
}

float GmSkGetActivationTime (uint32_t skillId) {
    return ConstSkillGetData(skillId).activation;
}

const CodedString * GmSkFormatQuarters (float seconds) {
    // Skill times come from the downloaded game data: a negative or undefined one is
    // logged and shown as none.
    if (!(seconds >= 0) || seconds > MAX_QUARTER_SECONDS) {
        // The condition is written as !(seconds >= 0) so that NaN, for which comparisons are
        // false, ends up here too.
        LogMsg(2, "Skill time %g is no time; shown as none", (double)seconds);
        seconds = 0;
    }
    // Rounded to the nearest quarter second: 1.5 gives 6 quarters, shown as 1 and a half sign (6 /
    // 4 = 1, 6 % 4 = 2, fraction index 1).
    uint32_t quarters = (uint32_t)std::lround(seconds * 4);
    // A short but real time must not look like none: 0.05 rounds to 0 quarters and is raised to 1.
    if (seconds > 0 && !quarters)
        quarters = 1;
    // Below one second no leading 0 is written, so 0.75 shows the fraction alone and a time of 0
    // shows the empty text.
    const CodedString * whole = quarters < 4 ? TextFromId(GM_SK_TEXT_NONE) : Number(quarters / 4);
    static const wchar_t * const s_fractions[] = { L"\u00BC", L"\u00BD", L"\u00BE" };
    if (quarters % 4 == 0)
        return whole;
    return TextConcatEncode(whole, TEXT_LITERAL, TEXT_PARAM_STR_FIRST, s_fractions[quarters % 4 - 1], 0);
}

bool GmSkIsAvailable (uint32_t skillId) {
    // An empty slot counts as available.
    if (!skillId)
        return true;
    const ConstSkill & row = ConstSkillGetData(skillId);
    const uint32_t map = MissionCliGetMapId();
    // Map rules apply only to an id inside the mission table; otherwise the campaign check alone
    // decides.
    if (map < MISSIONS) {
        const ConstMissionClientData & mapRow = ConstMissionGetClientData(map);
        // The two map bans come before the campaign waiver below, so a map that ignores campaigns
        // can still refuse restricted or elite skills.
        if ((row.flags & RESTRICTED_SKILLS) && (mapRow.flags & RESTRICTED_MAP_FLAG))
            return false;
        if ((row.flags & SKILLFLAG_ELITE) && mapRow.mapType == ELITE_MAP_TYPE && mapRow.value27 != ELITE_EXEMPTION)
            return false;
        if (ConstMapIgnoresCampaigns(map))
            return true;
        if (ConstMapIsSealedDeck(map)) {
            // A sealed deck's answer is final and skips the campaign check. A seed of 0 means no
            // deck is set, and the campaign check then decides.
            if (const uint32_t seed = PrefGetValue(PREF_VALUE_SEALED_SEED))
                return InSealedDeck(skillId, seed);
        }
    }
    // Campaign 0 belongs to no campaign, so no ownership is needed.
    if (!row.campaign)
        return true;
    const bool pvp = MissionCliTestGameFlag1() || CharCliIsPvpCharacter();
    const uint32_t mask = pvp ? MissionCliGetPvpCampaignMask() : MissionCliGetCampaignMask();
    // The & 31 keeps the shift below 32, where it is defined; campaign 3 tests bit 8 of the mask.
    return (mask & (1u << (row.campaign & 31))) != 0;
}

// The result tells whether the slot held a skill, not whether the use succeeded: once a skill is
// found, a request is sent and true returned even if no target fits.
bool GmSkUseHotkey (uint32_t agent, unsigned hotKey) {
    ASSERT(agent);
    ASSERT(hotKey < CONST_SKILL_BAR_SLOTS);
    ASSERT(CharCliAgentGetControlled() == agent && "CharCliAgentGetControlled() == agentId");
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSlot(agent, hotKey, &skill, &copy);
    if (!skill)
        return false;
    const uint32_t callout = GmChatIsCalloutKeyDown() ? 1 : 0;
    const uint32_t kind = ConstSkillGetData(skill).targetKind;
    // Kind 0 takes no target, so the use goes out with target 0 and the current selection is not
    // looked at.
    if (!kind) {
        CharCliSkillUse(agent, hotKey, 0, callout);
        return true;
    }
    // Targets are tried in a fixed order: the manual target, the agent itself, then the automatic
    // one. A skill that may be cast on oneself therefore goes to the agent when the manual target
    // does not fit, even with a suitable automatic target near.
    const AgentId manual = AvGetManualTarget();
    const bool manualValid = manual && AvValidate(manual);
    if (manualValid && CharCliSkillTargetTest(kind, manual))
        CharCliSkillUse(agent, hotKey, manual, callout);
    else if (CharCliSkillTargetTest(kind, agent))
        CharCliSkillUse(agent, hotKey, agent, callout);
    else {
        // Reached when neither the manual target nor the agent fits. If the automatic one fails as
        // well, the request still goes out with the valid manual target, or 0 without one.
        const AgentId automatic = AvGetAutoTarget();
        if (automatic && AvValidate(automatic) && CharCliSkillTargetTest(kind, automatic)) {
            CharCliSkillUse(agent, hotKey, automatic, callout);
            // An automatic target that was used also becomes the current target; the other
            // branches leave the selection alone.
            AvSetTarget(automatic);
        }
        else
            CharCliSkillUse(agent, hotKey, manualValid ? manual : 0, callout);
    }
    return true;
}
