// The character statistic control (see gmcharstat.h).
#include "vd/ui/game/gmcharstat.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/char/charstats.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlstat.h"
#include "vd/ui/uitip.h"

namespace {

const uint32_t STAT_COUNT     = 15;
const uint32_t STAT_STYLES    = 0x280;
const uint32_t STAT_NAMED     = 9;
const uint32_t STAT_UNSPENT   = 13;
// The unspent tip takes both its numbers from here: this statistic whole, and what is left of it
// after subtracting statistic 13.
const uint32_t STAT_PRICE_BASE = 14;
const TextId   TEXT_UNKNOWN   = 3;
const TextId   TEXT_NAMED     = 768;
const TextId   TEXT_NAMED_TIP = 769;
const TextId   TEXT_UNSPENT   = 772;
const TextId   TEXT_UNSPENT_TIP = 773;

// CreateStatTip receives a pointer to the content member and casts it back to this struct, so
// content must stay the first member.
struct StatTipParam {
    UiTipContentParam content;
    uint32_t          stat;
};

class CStatTip : public UiTipProvider {
public:
    explicit CStatTip (uint32_t stat) : m_stat(stat) {}
    const CodedString * GetText () override {
        if (m_stat == STAT_NAMED)
            return TextFromId(TEXT_NAMED_TIP);
        if (m_stat == STAT_UNSPENT) {
            const uint32_t base = CharCliStatGet(STAT_PRICE_BASE);
            // With statistic 14 at 200 and statistic 13 at 30, the text gets 170 as its first
            // number and 200 as its second.
            return TextEncode(TEXT_UNSPENT_TIP, TEXT_PARAM_NUM_FIRST, base - CharCliStatGet(STAT_UNSPENT),
                TEXT_PARAM_NUM_FIRST + 1, base, 0);
        }
        return TextFromId(TEXT_UNKNOWN);
    }
    // Only the unspent points' tip shows values: it follows statistics 13 and 14.
    uint32_t OnMessage (const FrameMsgHdr & hdr, void * data, void *) override {
        if (hdr.msgId != CHAR_UI_MSG_STAT || m_stat != STAT_UNSPENT)
            return 0;
        // The message carries the statistic's number in the pointer itself, so it is compared and
        // never dereferenced.
        const uintptr_t changed = (uintptr_t)data;
        return changed == STAT_UNSPENT || changed == STAT_PRICE_BASE;
    }
    void GetSubscriptions (TArray<uint32_t> * msgIds) override { msgIds->Add(CHAR_UI_MSG_STAT); }

private:
    const uint32_t m_stat;
};

UiTipProvider * CreateStatTip (const UiTipContentParam * param) {
    return new CStatTip(((const StatTipParam *)param)->stat);
}

// Keeps one statistic number, fixed at creation, and forwards its value to a single child control
// that does the drawing. Creation also goes on to the base class, while measuring and statistic
// messages end here.
class CCharStat : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                Create(data);
                break;
            case FRAME_MSG_MEASURE: {
                const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
                // The child writes its size straight into the caller's answer; without a child the
                // answer stays untouched.
                if (const FrameId child = FrameGetChild(m_frameId, GM_CHAR_STAT_CHILD_STAT))
                    FrameMeasure(child, measure.answer, { measure.width, measure.height });
                return 0;
            }
            case CHAR_UI_MSG_STAT:
                if ((uintptr_t)data == m_stat)
                    ShowValue();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Create (void * data) {
        // The create data points to a pointer-sized slot that holds the number itself. Null data
        // selects statistic 0, which has no name and so is logged below.
        m_stat = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
        ASSERT(m_stat < STAT_COUNT && "m_charStat < CHAR_STATS");
        const FrameId stat = FrameCreate(m_frameId, STAT_STYLES, GM_CHAR_STAT_CHILD_STAT, UiCtlStatProc, nullptr,
            nullptr);
        TextId name = TEXT_UNKNOWN;
        if (m_stat == STAT_NAMED)
            name = TEXT_NAMED;
        else if (m_stat == STAT_UNSPENT)
            name = TEXT_UNSPENT;
        else
            LogMsg(2, "GmCharStat has no name for stat %u.", m_stat);
        FrameSendMsg(stat, UI_CTLSTAT_MSG_NAME, (void *)TextFromId(name), nullptr);
        // The size passed with the tip covers the whole struct, so the statistic number travels
        // behind the content part.
        const StatTipParam tip = { { CreateStatTip }, m_stat };
        FrameSetTip(m_frameId, 0, UiTipContentProc, &tip, sizeof(tip));
        // The first number is set here; later ones arrive through the subscription made next.
        ShowValue();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
    }
    void ShowValue () {
        // The change message names the statistic but brings no value, so the current one is read
        // again each time.
        if (const FrameId child = FrameGetChild(m_frameId, GM_CHAR_STAT_CHILD_STAT))
            FrameSendMsg(child, UI_CTLSTAT_MSG_NUMBER, (void *)(uintptr_t)CharCliStatGet(m_stat), nullptr);
    }

    // Until Create runs this holds 15, one past the last valid statistic, so it matches none of
    // them.
    uint32_t m_stat = STAT_COUNT;
};

} // namespace

uint32_t GmCharStatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCharStat>(hdr, data, result);
}
