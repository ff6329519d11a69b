// The skill stat badge (see gmctlskstat.h).
#include "vd/ui/game/controls/gmctlskstat.h"
#include <cmath>
#include <string>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/const/constskill.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// Builds a small badge for one stat of one skill from an image-list icon, a text and a tip.
// CSkillStat::OnCreate reads the create record and keeps none of it, so a badge shows the stat it
// was made with for its whole life. GmCtlSkStatValueText forms the value for the badge and again
// for the tip, while s_stats gives the icon and tip text of each type. OnMeasure and OnLayout work
// from the same icon size and inset and have to agree. The icon images are shared by the class and
// follow its class messages.
const TextId TEXT_NONE     = 3;
const TextId TEXT_NUMBER   = 4;
const TextId TEXT_NEGATIVE = 5;
const TextId TEXT_PERCENT  = 858;
const TextId TEXT_APPEND   = 8;

struct StatRow {
    uint32_t icon;
    TextId   tip;
};
// Indexed by stat type, so the rows must stay in the order of the type constants: energy, type 3,
// is { 1, 907 }. Icon indexes reach 10, the last of the 11 images. Types 0, 8 and 9 have tip 3,
// the same id as TEXT_NONE.
const StatRow s_stats[GM_CTL_SKILL_STAT_TYPES] = {
    { 8, 3 }, { 4, 905 }, { 5, 906 }, { 1, 907 }, { 7, 73188 }, { 2, 910 }, { 3, 908 }, { 0, 909 }, { 6, 3 }, { 10, 3 },
};

const uint32_t CHILD_ICON      = 0;
const uint32_t CHILD_VALUE     = 1;
const uint32_t ICON_STYLES     = 768;
const uint32_t VALUE_STYLES    = 0x88300;
const uint32_t VALUE_TEXT_STYLE = 1;
const float    VALUE_INSET     = 4;
const float    ICON_SIZE       = 16;

UiArtClassImageList s_iconImageList({ GM_CTL_SKILL_STAT_FILE, GR_FORMAT_DXT5, 7, 410, { 16, 16 }, { 128, 32 }, 11 });

// Returns the coded number in a string of its own, so that it can be a coded parameter of a second
// TextEncode, as the percent values need.
std::wstring Number (uint32_t value) {
    return TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, value, 0);
}

// Keeps only the two ids and forms the text whenever it is asked for.
class CStatTip : public UiTipProvider {
public:
    CStatTip (uint32_t skill, uint32_t type) : m_skill(skill), m_type(type) {}
    const CodedString * GetText () override {
        const std::wstring value = GmCtlSkStatValueText(m_skill, m_type);
        return TextEncode(GmCtlSkStatTipText(m_type), TEXT_PARAM_CODED_FIRST, value.c_str(), 0);
    }
    uint32_t OnMessage (const FrameMsgHdr &, void *, void *) override { return 0; }
    void GetSubscriptions (TArray<uint32_t> *) override {}

private:
    uint32_t m_skill, m_type;
};

// The base part carries the factory GmCtlSkStatTip, and the ids follow it in the same record.
struct StatTipParam : UiTipContentParam {
    uint32_t skill, type;
};
UiTipProvider * GmCtlSkStatTip (const UiTipContentParam * param) {
    // The downcast holds because CSkillStat::OnCreate passes this factory inside a StatTipParam,
    // with the size of the whole record.
    const StatTipParam * stat = static_cast<const StatTipParam *>(param);
    return new CStatTip(stat->skill, stat->type);
}

class CSkillStat : public UiCtlInstance {
public:
    // Reached through UiCtlClassMsgPre, so the image list follows the class and not a single
    // badge.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        s_iconImageList.OnClassMsg(hdr);
        return FrameDefProc(hdr, data, result);
    }
    void OnCreate (void * data) override {
        // The data points to the create parameter, which is itself a pointer to the record, hence
        // the two steps.
        const GmCtlSkStatCreate * create = *(const GmCtlSkStatCreate * const *)data;
        ASSERT(create && "msg.createParam");
        ASSERT(create->statType < GM_CTL_SKILL_STAT_TYPES);
        const CtlImageListImage image = { s_iconImageList, GmCtlSkStatIcon(create->statType) };
        const CtlImageListCreateParam iconParam = { &image };
        FrameCreate(m_frameId, ICON_STYLES, CHILD_ICON, CtlImageListProc, (void *)&iconParam, nullptr);
        const std::wstring value = GmCtlSkStatValueText(create->skill, create->statType);
        const FrameId text = FrameCreate(m_frameId, VALUE_STYLES, CHILD_VALUE, UiCtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, VALUE_TEXT_STYLE);
        CtlTextSetCodedText(text, value.c_str());
        const StatTipParam tip = { { GmCtlSkStatTip }, create->skill, create->statType };
        FrameSetTip(m_frameId, 0, UiTipContentProc, &tip, sizeof(tip));
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON), value = FrameGetChild(m_frameId, CHILD_VALUE);
        // Icon and value are each centred on the height: a badge 24 high puts the 16 high icon at
        // y 4.
        FrameSetRect(icon, { 0, (layout.height - ICON_SIZE) / 2 }, { ICON_SIZE, ICON_SIZE });
        FrameSizeF size;
        FrameMeasure(value, &size, { 0, 0 });
        const float x0 = ICON_SIZE + VALUE_INSET;
        FrameSetRect(value, { x0, (layout.height - size.h) / 2 }, size);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF size;
        // The width uses the same sum as OnLayout: a value 12 wide gives 16 + 4 + 12 = 32. The
        // height is that of the taller part, so at least 16.
        FrameMeasure(FrameGetChild(m_frameId, CHILD_VALUE), &size, { 0, 0 });
        *measure.answer = { ICON_SIZE + VALUE_INSET + size.w, std::fmax(ICON_SIZE, size.h) };
    }
};

} // namespace

uint32_t GmCtlSkStatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkillStat, UiCtlClassMsgPre<CSkillStat>>(hdr, data, result);
}

uint32_t GmCtlSkStatIcon (uint32_t statType) {
    ASSERT(statType < GM_CTL_SKILL_STAT_TYPES);
    return s_stats[statType].icon;
}

TextId GmCtlSkStatTipText (uint32_t statType) {
    ASSERT(statType < GM_CTL_SKILL_STAT_TYPES);
    return s_stats[statType].tip;
}

const CodedString * GmCtlSkStatValueText (uint32_t skill, uint32_t statType) {
    ASSERT(statType < GM_CTL_SKILL_STAT_TYPES);
    const ConstSkill & row = ConstSkillGetData(skill);
    switch (statType) {
        case 1:
            // Rounds up to whole units of 25: 80 gives 104 / 25 = 4, and 75 gives exactly 3.
            return TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, (row.adrenaline + 24u) / 25u, 0);
        case 2: {
            // This type shows a fixed 5 percent and reads nothing from the row.
            const std::wstring five = Number(5);
            return TextEncode(TEXT_PERCENT, TEXT_PARAM_CODED_FIRST, five.c_str(), 0);
        }
        case 3: {
            const int32_t * energy = ConstSkillGetEnergy(row.energyCode);
            // A negative energy shows 0; cast straight to unsigned it would become a huge number.
            return TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, *energy > 0 ? (uint32_t)*energy : 0u, 0);
        }
        case 4: {
            const std::wstring value = Number(row.healthSacrifice);
            return TextEncode(TEXT_PERCENT, TEXT_PARAM_CODED_FIRST, value.c_str(), 0);
        }
        case 5:
            return GmSkFormatQuarters(row.activation);
        case 6:
            return TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, row.recharge, 0);
        case 7:
            // The upkeep is a fixed 1 in the negative text; whether a skill has any is decided by
            // GmCtlSkStatPresent.
            return TextEncode(TEXT_NEGATIVE, TEXT_PARAM_NUM_FIRST, 1u, 0);
        case 9:
            // The value is printed as it stands, even when it is CONST_SKILL_NO_EXTRA_COST.
            // GmCtlSkStatPresent filters out that marker, so ask it first.
            return TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, (uint32_t)row.extraCost, 0);
        default:
            return TextFromId(TEXT_NONE);
    }
}

// Answers for the seven types named in the header. Types 0, 2 and 8 have a value text but assert
// here and return false.
bool GmCtlSkStatPresent (uint32_t skill, uint32_t statType) {
    const ConstSkill & row = ConstSkillGetData(skill);
    switch (statType) {
        case GM_CTL_SKILL_STAT_ADRENALINE:
            return row.adrenaline != 0;
        case GM_CTL_SKILL_STAT_ENERGY:
            return *ConstSkillGetEnergy(row.energyCode) > 0;
        case GM_CTL_SKILL_STAT_SACRIFICE:
            return row.healthSacrifice != 0;
        case GM_CTL_SKILL_STAT_ACTIVATION:
            return row.activation != 0;
        case GM_CTL_SKILL_STAT_RECHARGE:
            return row.recharge != 0 && row.recharge != 0x7FFFFFFF;
        case GM_CTL_SKILL_STAT_UPKEEP:
            return row.thirdValue[0] == CONST_SKILL_UPKEEP;
        case GM_CTL_SKILL_STAT_EXTRA_COST:
            // The cost counts only when it is neither 0 nor the marker and the row's flag is set
            // as well.
            return row.extraCost && row.extraCost != CONST_SKILL_NO_EXTRA_COST && (row.flags & SKILLFLAG_EXTRA_COST);
        default:
            ErrAssert("No valid case for switch variable 'statType'", __FILE__, __LINE__);
            return false;
    }
}
