// The promotion notice (see gmnotice.h): a sales promotion of the account, worded by the
// message's type and the account's feature, with a countdown that is rebuilt every second
// while seconds are left. Its link sends the player to the in-game store, or for
// features 79 and 81 to retailer pages. Those open through the interface's checked web
// opener (UiOpenUrlA), never straight in the browser; their addresses are settings
// (GmPromotionSetRetailerUrls) that default to placeholder hosts.
//
// The message's values come from the server: a promotion id outside the table, a type
// the notice does not know or a message without its record is logged and shows nothing.
#include "vd/ui/game/gmnotice.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/controls.h"
#include "engine/frame/frameservice.h"
#include "vd/account/accountcli.h"
#include "vd/const/constaccount.h"
#include "vd/const/consttime.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/ui.h"
#include "vd/ui/uimsg.h"

namespace {

// Shows one promotion message as a single clickable text child. OnCreate hands the record to Init,
// which copies its values into members and picks the feature that decides the wording; if Init
// refuses, the frame hides and a timer destroys it. Otherwise UpdateText composes the text and,
// for types 1 and 2, arms a timer whose OnTimer call leads back to UpdateText until no seconds are
// left. A click either opens retailer pages or broadcasts a message and closes the notice,
// depending on the feature. The retailer addresses are static, shared by all notices and read at
// the moment of the click.
const uint32_t CHILD_TEXT         = 0;
const uint32_t TEXT_STYLES        = 0x280;
const float    TEXT_WIDTH         = 400;
const uint32_t TIMER_COUNTDOWN    = 0;
const uint32_t TIMER_DROP         = 1;
const float    COUNTDOWN_SECONDS  = 1;

const uint32_t FEATURE_FIRST      = 78;
const uint32_t FEATURE_LAST       = 97;
// Lies outside 78..97, so it matches none of the special features and takes the default branches,
// store suffix and store click included.
const uint32_t FEATURE_NONE       = 132;
const uint32_t FEATURE_UNLOCK_GAP = 11;     // feature f is account unlock f - 11
const uint32_t FEATURE_PLAIN      = 78;
const uint32_t FEATURE_RETAILERS  = 79;     // both retailer pages
const uint32_t FEATURE_RETAILER   = 81;     // the second one

const TextId   TEXT_SUFFIX_OFFER  = 82406;
const TextId   TEXT_SUFFIX_STORE  = 82765;
const TextId   TEXT_LINK_79       = 82767;
const TextId   TEXT_LINK_81       = 91505;
const TextId   TEXT_FLAGGED       = 83571;
const unsigned SECONDS_AS_ELAPSED = 60;     // below this the countdown shows seconds

// The promotion accessors, by what they give.
uint32_t Number (uint32_t promotion, uint32_t feature) {
    return ConstAccountGetPromotionText(promotion, feature);
}
// The name comes from the accessor ending in 3 and the offer from the one ending in 2. Both return
// a TextId, so the compiler would not notice a swap.
TextId Name (uint32_t promotion, uint32_t feature) {
    return ConstAccountGetPromotionText3(promotion, feature);
}
TextId Offer (uint32_t promotion, uint32_t feature) {
    return ConstAccountGetPromotionText2(promotion, feature);
}
uint32_t Link (uint32_t feature) {
    return ConstAccountGetCodeFileId(feature);
}
// BaseText words type 0, TimedText type 1 and CountdownText an unflagged type 2. They are not
// interchangeable, because UpdateText gives each a different set of parameters.
TextId BaseText (uint32_t feature) {
    return ConstAccountGetCodeText(feature);
}
TextId TimedText (uint32_t feature) {
    return ConstAccountGetCodeText2(feature);
}
TextId CountdownText (uint32_t feature) {
    return ConstAccountGetCodeText3(feature);
}

const char * const RETAILER_DEFAULTS[GM_PROMOTION_RETAILERS] = {
    "https://retailer-one.example.com/",
    "https://retailer-two.example.com/",
};
char s_retailers[GM_PROMOTION_RETAILERS][GM_PROMOTION_URL_CHARS];
// Chooses between the whole set and the defaults; single entries are not mixed.
bool s_retailersSet;

const char * Retailer (unsigned index) {
    return s_retailersSet ? s_retailers[index] : RETAILER_DEFAULTS[index];
}

// The first feature 78..97 whose account unlock the login listed; 132 for none.
uint32_t AccountFeature () {
    // Feature 78 asks for unlock 67 and 97 for unlock 86. The lowest feature wins, so an account
    // with both 79 and 81 is treated as 79.
    for (uint32_t feature = FEATURE_FIRST; feature <= FEATURE_LAST; ++feature)
        if (NetCliGetAccountUnlockCount(feature - FEATURE_UNLOCK_GAP) > 0)
            return feature;
    return FEATURE_NONE;
}

class CPromotion : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != FRAME_MSG_MEASURE)
            return UiCtlInstance::OnMsg(hdr, data, result);
        // The base class answers first, then the text is measured at a width of 400 into the same
        // answer, so the notice takes the size of its text. Without a text child, as after a
        // refused Init, the base answer stands.
        const uint32_t answer = UiCtlInstance::OnMsg(hdr, data, result);
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameMeasure(text, measure.answer, { TEXT_WIDTH, 0 });
        return answer;
    }

    void OnCreate (void * data) override {
        // The create data points to a pointer to the record, hence the double step. The record is
        // read only during creation, as Init copies what it needs.
        const GmPromotion * record = data ? *(const GmPromotion * const *)data : nullptr;
        ASSERT(record && "msg.createParam");
        if (!Init(*record)) {
            // Nothing to show: the notice goes on the next turn, once its creator let go.
            FrameShow(m_frameId, false);
            FrameTimerSet(m_frameId, TIMER_DROP, 0);
            return;
        }
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        (void)text;
        // The text child must exist by now, since UpdateText looks it up by its code. An elapsed
        // time of 0 shows the full remaining time.
        UpdateText(0);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHILD_TEXT || notify.notifyId != CTL_TEXTML_NOTIFY_CLICKED)
            return;
        // The retailer features leave the notice open after the click. The default branch closes
        // it, and destroys the frame last because nothing here may touch it afterwards.
        switch (m_feature) {
            case FEATURE_RETAILERS:
                UiOpenUrlA(Retailer(0));
                UiOpenUrlA(Retailer(1));
                break;
            case FEATURE_RETAILER:
                UiOpenUrlA(Retailer(1));
                break;
            default: {
                uint32_t value = 1;
                FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT, &value, nullptr);
                FrameDestroy(m_frameId);
                break;
            }
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSetRect(text, { 0, 0 }, { layout.width, layout.height });
    }

    void OnTimer (void * data) override {
        const FrameMsgTimer & timer = *(const FrameMsgTimer *)data;
        if (timer.code == TIMER_DROP) {
            FrameDestroy(m_frameId);
            return;
        }
        if (timer.code == TIMER_COUNTDOWN) {
            // The timer is stopped before UpdateText, which arms it again only if seconds are
            // left, so the countdown ends by itself at 0.
            FrameTimerKill(m_frameId, TIMER_COUNTDOWN);
            UpdateText(timer.elapsed);
        }
    }

private:
    bool Init (const GmPromotion & record) {
        m_type = record.kind;
        m_feature = AccountFeature();
        const uint32_t * words = (const uint32_t *)record.data;
        if (!words) {
            LogMsg(2, "Promotion notice: type %u without its record; none shown", m_type);
            return false;
        }
        switch (m_type) {
            case 0:
                // Type 0 supplies only the promotion id; its seconds stay 0 and no countdown
                // starts.
                m_promotion = words[0];
                break;
            case 1: {
                const AccountMsgPromotion & msg = *(const AccountMsgPromotion *)record.data;
                m_promotion = msg.promotion;
                m_end = msg.end;
                m_secondsLeft = (float)msg.remaining;
                break;
            }
            case 2: {
                const AccountMsgPromotionWarning & msg = *(const AccountMsgPromotionWarning *)record.data;
                m_promotion = msg.promotion;
                m_secondsLeft = (float)msg.remaining;
                m_flag = msg.reserved;
                // With the flag set, the account's active promotion replaces the one in the
                // message. ACCOUNT_PROMOTIONS is the first id outside the table and here means
                // that none is active, so the message's own id is kept.
                if (m_flag) {
                    const uint32_t active = AccountCliGetActivePromotion();
                    if (active != ACCOUNT_PROMOTIONS)
                        m_promotion = active;
                }
                break;
            }
            default:
                LogMsg(2, "Promotion notice: message type %u is unknown; none shown", m_type);
                return false;
        }
        // Checked after the switch so that it covers all three types and the replacement above,
        // before UpdateText uses the id for its lookups.
        if (m_promotion >= ACCOUNT_PROMOTIONS) {
            LogMsg(2, "Promotion notice: promotion %u is unknown; none shown", m_promotion);
            return false;
        }
        return true;
    }

    void UpdateText (float elapsed) {
        // Subtracts the time that really passed, not a fixed second, so late timers do not slow
        // the countdown: 90 seconds less 1.25 leaves 88.75, shown as 89. The result is held at 0.
        m_secondsLeft = std::max(0.0f, m_secondsLeft - elapsed);
        const uint32_t number = Number(m_promotion, m_feature);
        // These arrays own the copies that name and offer point into, so they must live until the
        // last encode and append below.
        TArray<wchar_t> nameText, offerText;
        Copy(&nameText, TextFromId(Name(m_promotion, m_feature)));
        Copy(&offerText, TextFromId(Offer(m_promotion, m_feature)));
        const CodedString * name = nameText.Ptr();
        const CodedString * offer = offerText.Ptr();
        TArray<wchar_t> text;
        switch (m_type) {
            case 0:
                TextEncodeToBufferV(&text, BaseText(m_feature), TEXT_PARAM_NUM_FIRST, number,
                    TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, offer, 0);
                // Type 0 already has the offer as a parameter of its main text, so it adds only
                // the link and skips AppendSuffix.
                if (m_feature == FEATURE_RETAILERS || m_feature == FEATURE_RETAILER)
                    AppendLink(&text);
                break;
            case 1: {
                TArray<wchar_t> date, left;
                Copy(&date, ConstTimeFormatDate(TimeSecondsToFileTime(m_end)));
                Copy(&left, ConstTimeFormatHoursMinutes(RoundedSeconds()));
                TextEncodeToBufferV(&text, TimedText(m_feature), TEXT_PARAM_NUM_FIRST, number,
                    TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, date.Ptr(),
                    TEXT_PARAM_CODED_FIRST + 2, left.Ptr(), 0);
                AppendSuffix(&text, offer);
                break;
            }
            case 2:
                // The flagged text names the offer itself and shows no time, so it needs neither
                // the remaining seconds nor a suffix.
                if (m_flag) {
                    TextEncodeToBufferV(&text, TEXT_FLAGGED, TEXT_PARAM_NUM_FIRST, number,
                        TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, offer, 0);
                    break;
                }
                else {
                    TArray<wchar_t> left;
                    const uint32_t seconds = RoundedSeconds();
                    // The rounded value is compared, so the form and the number agree: 59.4
                    // becomes 59 and is shown in seconds, while 59.6 becomes 60 and is shown in
                    // hours and minutes.
                    if (seconds < SECONDS_AS_ELAPSED)
                        Copy(&left, ConstTimeFormatElapsed({ TIME_UNIT_SECONDS, seconds }));
                    else
                        Copy(&left, ConstTimeFormatHoursMinutes(seconds));
                    TextEncodeToBufferV(&text, CountdownText(m_feature), TEXT_PARAM_NUM_FIRST, number,
                        TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, left.Ptr(), 0);
                    AppendSuffix(&text, offer);
                }
                break;
            default:
                ASSERT(!"No valid case for switch variable '\"Invalid promotion msg type\"'");
                break;
        }
        ASSERT(text.Count() && text[0] && "msgText");
        CtlTextMlSetText(FrameGetChild(m_frameId, CHILD_TEXT), text.Ptr());
        // Type 0 has no time in its text and is composed only once.
        if (m_type != 0 && m_secondsLeft > 0)
            FrameTimerSet(m_frameId, TIMER_COUNTDOWN, COUNTDOWN_SECONDS);
    }

    // What follows the timed texts: nothing for the plain feature, the retailer's link
    // for 79 and 81, the store's for the others.
    void AppendSuffix (TArray<wchar_t> * text, const CodedString offer[]) {
        if (m_feature == FEATURE_PLAIN)
            return;
        // The offer comes before either link, because the timed and countdown texts do not take it
        // as a parameter.
        TextAppendEncode(text, TEXT_SUFFIX_OFFER, TEXT_PARAM_CODED_FIRST, offer, 0);
        if (m_feature == FEATURE_RETAILERS || m_feature == FEATURE_RETAILER)
            AppendLink(text);
        else
            TextAppendId(text, TEXT_SUFFIX_STORE);
    }

    void AppendLink (TArray<wchar_t> * text) {
        // Any feature other than 79 would get the text for 81, so callers must test for these two
        // first.
        TextAppendEncode(text, m_feature == FEATURE_RETAILERS ? TEXT_LINK_79 : TEXT_LINK_81, TEXT_PARAM_NUM_FIRST,
            Link(m_feature), 0);
    }

    uint32_t RoundedSeconds () const {
        return (uint32_t)std::lround(m_secondsLeft);
    }

    static void Copy (TArray<wchar_t> * into, const CodedString coded[]) {
        into->Assign(coded, StrLen(coded) + 1);
    }

    uint32_t m_type = 0;
    uint32_t m_feature = FEATURE_NONE;
    // Starts at the first id outside the table, so it counts as unknown until Init has read a
    // message.
    uint32_t m_promotion = ACCOUNT_PROMOTIONS;
    // In seconds, used by type 1 alone for the date in its text.
    uint32_t m_end = 0;
    uint32_t m_flag = 0;
    // Kept as a float so that fractions of a second are not lost between timer calls; rounding
    // happens only for display.
    float    m_secondsLeft = 0;
};

} // namespace

uint32_t GmPromotionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPromotion>(hdr, data, result);
}

void GmPromotionSetRetailerUrls (const char * const urls[GM_PROMOTION_RETAILERS]) {
    // Null goes back to the defaults: the loop below does not run, and the old copies stay in the
    // table unread.
    s_retailersSet = urls != nullptr;
    // The strings are copied, so the caller may free its own afterwards. A null entry becomes an
    // empty address and does not fall back to the default for that index.
    for (unsigned i = 0; urls && i < GM_PROMOTION_RETAILERS; ++i)
        StrCopyA(s_retailers[i], urls[i] ? urls[i] : "", GM_PROMOTION_URL_CHARS);
}

const char * GmPromotionGetRetailerUrl (unsigned index) {
    ASSERT(index < GM_PROMOTION_RETAILERS);
    // The pointer leads into static storage, and after a set call it may show the new address or
    // no longer be the one in use, so fetch it again instead of keeping it.
    return Retailer(index);
}
