// The guild pages of the vendor window: registering a guild (service 8), buying the
// guild's services (service 5) and contributing faction points (service 6) (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include <cwchar>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/chat/chat.h"
#include "vd/comm/commcli.h"
#include "vd/const/constguild.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/uiart.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctledit.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uinamecreator.h"
#include "vd/ui/uitip.h"

namespace {

// The gold the player carries: none until the server has told of the inventory (a page
// may open before it).
uint32_t GoldOnHand () {
    // With 0 in hand, anything that has a price stays out of reach. The pages ask again on
    // UI_MSG_ITEM_GOLD, which is when the buttons can come up.
    return ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0;
}

// Frames are placed from their parent's lower-left corner; the pages lay out from the top.
void Place (FrameId frame, float x, float top, float width, float height, float parentHeight) {
    // The vertical position is turned over here: in a parent 300 high, a frame 24 high at top 20
    // gets 300 - 20 - 24 = 256 as its lower edge. Callers must pass the height of the direct
    // parent.
    FrameSetRect(frame, { x, parentHeight - top - height }, { width, height });
}

const TextId   TEXT_NONE = 100298, TEXT_EXIT = 967, TEXT_OK = 35;
const uint32_t CHAT_CHANNEL_SYSTEM = 10;
const float    GAP = 8, ROW = 24;

// A null text removes the tip. Otherwise the size is given in bytes with the terminator counted,
// so the tip's data is a complete string.
void SetTip (FrameId frame, const CodedString * coded) {
    if (!coded) {
        FrameClearTip(frame);
        return;
    }
    FrameSetTip(frame, 0, UiTipProc, coded, (unsigned)((StrLen(coded) + 1) * sizeof(wchar_t)));
}

// Replaces the page's message box child with a box of the refusal's text.
void ShowRefusal (FrameId page, uint32_t boxCode, const CodedString * text) {
    if (const FrameId old = FrameGetChild(page, boxCode))
        FrameDestroy(old);
    UiMessageBoxCreate(page, boxCode, text, false, false);
}

// Tells whether a message is the server's answer for this service, whose number is the first word
// of the data. The pages also check that they have a request out, since a matching service alone
// does not mean that.
bool IsResult (uint32_t msgId, const void * data, uint32_t service) {
    return (msgId == CHAR_UI_MSG_SERVICE_REFUSED || msgId == CHAR_UI_MSG_SERVICE_DONE) && data && *(const uint32_t *)data == service;
}

void SetColor (FrameId text, uint32_t color) {
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
}

const uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_LABEL = 0xFFFFEAB8;

struct ServiceRow {
    TextId name, desc;
};
// Indexed by the service number. Row 0 is a filler, as services count from 1, and the icon table
// below must keep the same order.
const ServiceRow s_services[GUILD_SERVICES] = {
    { TEXT_NONE, TEXT_NONE },
    { 986, 987 }, { 988, 989 }, { 990, 991 }, { 992, 993 }, { 994, 995 }, { 996, 997 }, { 998, 999 },
    { 1000, 1001 }, { 1002, 1003 }, { 1004, 1005 }, { 1006, 1007 }, { 79112, 79113 }, { 79114, 79115 },
    { 79116, 79117 },
};
// The icon image of services 1..14 in the icon sheet.
const uint32_t s_serviceImages[GUILD_SERVICES] = { VN_ENUM_END, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12 };

} // namespace

//===========================================================================
// Rules
//===========================================================================
VnGuildServiceText VnGuildServiceGetText (uint32_t service) {
    // Anything outside the table gets the empty texts and VN_ENUM_END as its image, which the
    // entry takes as no icon. Service 12, for one, gives texts 79112 and 79113 with image 13,
    // because the last images do not follow the service order.
    if (service == 0 || service >= GUILD_SERVICES)
        return { TEXT_NONE, TEXT_NONE, VN_ENUM_END };
    return { s_services[service].name, s_services[service].desc, s_serviceImages[service] };
}

// The cost is kept in 64 bits and pinned to the largest 32-bit value. A plain cast would turn
// 0x100000005 into a price of 5; pinned, it can only look too dear.
uint32_t VnGuildServicePrice (uint32_t service) {
    ASSERT(service < GUILD_SERVICES);
    uint64_t cost = 0;
    ConstGuildGetServiceCost(service, &cost);
    return cost > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)cost;
}

// Returns null when the service can be bought and there is nothing to explain. Owning it is tested
// first, so an owned service never reports missing gold. The result must be used before the next
// text is encoded.
const CodedString * VnGuildAddServiceTip (uint32_t service, bool owned, uint32_t gold, uint32_t price) {
    // The nested texts are copied first: each encoding reuses the thread's buffers, and
    // the result holds copies of its parameters.
    TArray<wchar_t> name, missing;
    TextEncodeToBufferV(&name, VnGuildServiceGetText(service).name, 0);
    if (owned)
        return TextEncode(984, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0);
    // Besides ending the affordable case, this keeps the unsigned subtraction below from wrapping.
    // With 300 in hand and a price of 1000 the tip names 700.
    if (gold >= price)
        return nullptr;
    const CodedString * amount = ItemCliFormatGold(price - gold, 0);
    // The terminator is copied along, since the encoder is given only a pointer and no length.
    missing.AddRange(amount, StrLen(amount) + 1);
    return TextEncode(983, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_CODED_FIRST + 1, missing.Ptr(), 0);
}

// The player's stat that holds the points of a faction. The contribution page uses it both to read
// the points and to pick out the stat changes that concern it.
uint32_t VnGuildFactionPointsStat (uint32_t faction) {
    return faction == 0 ? 1 : 3;
}

// The player must be in a guild and must not favour the other faction, and the alliance must stand
// with this one. A player without allegiance passes if the alliance fits; a player of this faction
// in an alliance of the other does not.
bool VnGuildFactionEligible (uint32_t faction, const VnGuildStanding & standing) {
    return standing.inGuild && (standing.allegiance == GUILD_FACTION_NONE || standing.allegiance == faction) &&
        standing.allianceFaction == faction;
}

// Eligibility plus enough points for one contribution. The confirmation and the button hang on
// this, while the title needs eligibility alone.
bool VnGuildCanDonate (uint32_t faction, const VnGuildStanding & standing) {
    return VnGuildFactionEligible(faction, standing) && standing.points >= VN_GUILD_FACTION_POINTS;
}

// The order of the tests decides which text wins when several apply. Favouring the other faction
// comes before having no guild, and points are looked at only when the alliance fits.
TextId VnGuildFactionStatusText (uint32_t faction, const VnGuildStanding & standing) {
    ASSERT(faction < 2 && "No valid case for switch variable 'faction'");
    static const TextId s_texts[2][6] = {
        // favours the other, 5000 or more, 2500-4999, fewer, another alliance, no guild
        { 1013, 1011, 1016, 1014, 1015, 1017 },
        { 31191, 31190, 31194, 31192, 31193, 31195 },
    };
    const TextId * texts = s_texts[faction];
    if (standing.allegiance != GUILD_FACTION_NONE && standing.allegiance != faction)
        return texts[0];
    if (!standing.inGuild)
        return texts[5];
    if (standing.allianceFaction != faction)
        return texts[4];
    if (standing.points >= VN_GUILD_FACTION_POINTS)
        return texts[1];
    // Half the contribution divides the last two texts: for faction 0, 3000 points give text 1016
    // and 2000 give 1014.
    return standing.points >= VN_GUILD_FACTION_POINTS / 2 ? texts[2] : texts[3];
}

namespace {

//===========================================================================
// Registration: the name form
//===========================================================================
enum { NF_CHILD_NAME, NF_CHILD_TAG, NF_CHILD_NAME_LABEL, NF_CHILD_TAG_LABEL };
const uint32_t NAME_LABEL_STYLE = 7;
const float    NAME_FORM_WIDTH = 360, NAME_ENTRY_HEIGHT = 150, LABEL_HEIGHT = 20;

// The name and tag fields as one control inside the registration page's view. The page never
// reaches the fields itself: it hears of a change by notification, then asks by message whether
// both are valid and reads their text.
class CRegisterName : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_GUILD_NAME_MSG_GET_NAME:
            case VN_GUILD_NAME_MSG_GET_TAG:
                // The result is the caller's character buffer and the data its size in characters,
                // terminator included. Both are handed on unchanged to the field that is asked.
                ASSERT(result && "dest");
                FrameSendMsg(FrameGetChild(m_frameId, hdr.msgId == VN_GUILD_NAME_MSG_GET_NAME ? NF_CHILD_NAME : NF_CHILD_TAG),
                    UI_NAME_CREATOR_MSG_GET_NAME, data, result);
                return 0;
            case VN_GUILD_NAME_MSG_IS_VALID: {
                ASSERT(result && "nameAndTagAreValid");
                // Both answers start at 0, so a field that gives no answer counts as invalid. The
                // form is valid only when the name and the tag both are.
                uint32_t tag = 0, name = 0;
                FrameSendMsg(FrameGetChild(m_frameId, NF_CHILD_TAG), UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &tag);
                FrameSendMsg(FrameGetChild(m_frameId, NF_CHILD_NAME), UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &name);
                *(uint32_t *)result = tag && name;
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        Label(NF_CHILD_NAME_LABEL, 1025);
        Label(NF_CHILD_TAG_LABEL, 1026);
        const FrameId name = FrameCreate(m_frameId, 0, NF_CHILD_NAME, UiNameCreatorProc,
            (void *)(uintptr_t)UI_NAME_CREATOR_GUILD, L"GuildName");
        FrameCreate(m_frameId, 0, NF_CHILD_TAG, UiNameCreatorProc, (void *)(uintptr_t)UI_NAME_CREATOR_TAG, L"GuildTag");
        // The focus goes to the edit box inside the name field, so the player can type at once.
        FrameSetFocus(FrameGetChild(name, UI_NAME_CREATOR_CHILD_EDIT));
    }
    // A change in either field becomes one and the same notification. It does not say which field
    // changed, as the page asks for the validity of both anyway.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if ((notify.childCode == NF_CHILD_NAME || notify.childCode == NF_CHILD_TAG) &&
                notify.notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
            FrameNotifyParent(m_frameId, VN_GUILD_NAME_NOTIFY_CHANGED, 0, 0);
    }
    // The size is fixed whatever room is offered: two rows of label, entry and gap make 2 * (20 +
    // 150 + 8) = 356 in height. OnLayout has to use up the same sums.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { NAME_FORM_WIDTH, 2 * (LABEL_HEIGHT + NAME_ENTRY_HEIGHT + GAP) };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float y = 0;
        for (uint32_t row = 0; row < 2; ++row) {
            // The row is added to the child codes, so the enum must keep name before tag in both
            // pairs. The labels land at 0 and 178 and the entries at 20 and 198.
            Place(FrameGetChild(m_frameId, NF_CHILD_NAME_LABEL + row), 0, y, layout.width, LABEL_HEIGHT, layout.height);
            y += LABEL_HEIGHT;
            Place(FrameGetChild(m_frameId, NF_CHILD_NAME + row), 0, y, layout.width, NAME_ENTRY_HEIGHT, layout.height);
            y += NAME_ENTRY_HEIGHT + GAP;
        }
    }

private:
    void Label (uint32_t code, TextId text) {
        const FrameId label = VnCreateText(m_frameId, 0, code, TextFromId(text), nullptr);
        FrameSetTextStyle(label, NAME_LABEL_STYLE);
        SetColor(label, COLOR_LABEL);
    }
};

//===========================================================================
// Registration page
//===========================================================================
enum { RG_CHILD_REGISTER, RG_CHILD_EXIT, RG_CHILD_FORM, RG_CHILD_IN_GUILD, RG_CHILD_GOLD, RG_CHILD_BOX };
const uint32_t RG_FLAG_SENT = 0x1;
const uint32_t MODE_UNINITIALIZED = 0, MODE_IN_GUILD = 1, MODE_FORM = 2;
const uint32_t FORM_VIEW_STYLES = 0x20100, GOLD_STYLES = 0x20100, BUTTON_STYLES = 0x20000;
const TextId   TEXT_IN_GUILD = 1032;
const float    BUTTON_WIDTH = 120, GOLD_HEIGHT = 24;

// The page shows one of two faces: a notice for a player who already has a guild, or the form with
// price and button. m_mode says which is built, and leaving the guild turns the notice into the
// form. A registration runs from Register to OnResult, with RG_FLAG_SENT set in between.
class CRegisterPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_SERVICE_DONE:
            case CHAR_UI_MSG_SERVICE_REFUSED:
                // An answer counts only while a registration of this page is out; one that comes
                // without it is swallowed.
                if (IsResult(hdr.msgId, data, CHAR_TRANSACTION_GUILD_REGISTER) && (m_flags & RG_FLAG_SENT))
                    OnResult(hdr.msgId == CHAR_UI_MSG_SERVICE_DONE, VnResultReason(hdr.msgId, data));
                return 0;
            case GUILD_UI_MSG_JOINED:
                // The player has a guild now, so the form has lost its purpose and the window is
                // asked to close. The notice face ignores the message.
                if (m_mode == MODE_FORM)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                return 0;
            case GUILD_UI_MSG_LEFT:
                // Only the notice is rebuilt. In the form the message needs no action, since the
                // player was not in a guild there to begin with.
                if (m_mode == MODE_IN_GUILD) {
                    // The notice's children go first because the form makes its own Exit button
                    // under the same child code.
                    FrameDestroyChildren(m_frameId);
                    // BuildForm subscribes to this message again, so the notice's subscription is
                    // dropped to avoid holding two.
                    FrameUnsubscribeMsg(m_frameId, GUILD_UI_MSG_LEFT);
                    // BuildForm asserts this state; without the reset the switch from notice to
                    // form would stop there.
                    m_mode = MODE_UNINITIALIZED;
                    BuildForm();
                    FrameInvalidateLayout(m_frameId);
                }
                return 0;
            case UI_MSG_ITEM_GOLD:
                UpdateRegisterButton();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        // The price has to be set before the form is built: BuildForm writes it into the gold
        // display and compares it with the player's gold for the button.
        m_price = VnPageDesc(data, CHAR_TRANSACTION_GUILD_REGISTER)->value;
        if (GuildCliGetPlayerGuildId())
            BuildInGuild();
        else
            BuildForm();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case RG_CHILD_FORM:
                if (notify.notifyId == VN_GUILD_NAME_NOTIFY_CHANGED)
                    UpdateRegisterButton();
                break;
            case RG_CHILD_REGISTER:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && m_mode == MODE_FORM)
                    Register();
                break;
            case RG_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }
    // Exit belongs to both faces and is placed first; the notice then takes the rest of the page.
    // In a form 600 wide, Exit starts at 480 and Register at 600 - 240 - 8 = 352.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float buttonsY = layout.height - ROW;
        Place(FrameGetChild(m_frameId, RG_CHILD_EXIT), layout.width - BUTTON_WIDTH, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
        if (m_mode == MODE_IN_GUILD) {
            Place(FrameGetChild(m_frameId, RG_CHILD_IN_GUILD), 0, 0, layout.width, buttonsY - GAP, layout.height);
            return;
        }
        Place(FrameGetChild(m_frameId, RG_CHILD_REGISTER), layout.width - 2 * BUTTON_WIDTH - GAP, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
        Place(FrameGetChild(m_frameId, RG_CHILD_GOLD), 0, buttonsY, layout.width / 3, GOLD_HEIGHT, layout.height);
        Place(FrameGetChild(m_frameId, RG_CHILD_FORM), 0, 0, layout.width, buttonsY - GAP, layout.height);
    }

private:
    // The face for a player in a guild. It subscribes to nothing but leaving the guild, the one
    // event that changes what it shows. A missing guild name is replaced by an empty one in the
    // text.
    void BuildInGuild () {
        m_mode = MODE_IN_GUILD;
        const wchar_t * name = GuildCliGetName(0);
        VnCreateText(m_frameId, 0, RG_CHILD_IN_GUILD,
            TextEncode(TEXT_IN_GUILD, TEXT_PARAM_STR_FIRST, name ? name : L"", 0), L"InGuild");
        VnCreateButton(m_frameId, BUTTON_STYLES, RG_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_LEFT);
    }
    // The children are made before the last call, which looks up the button and the form to set
    // the first state. With empty fields that are not valid, the button starts down.
    void BuildForm () {
        ASSERT(m_mode == MODE_UNINITIALIZED && "m_mode == MODE_UNINITIALIZED");
        m_mode = MODE_FORM;
        for (uint32_t msg : { GUILD_UI_MSG_JOINED, GUILD_UI_MSG_LEFT, CHAR_UI_MSG_SERVICE_REFUSED, CHAR_UI_MSG_SERVICE_DONE, UI_MSG_ITEM_GOLD })
            FrameSubscribeMsg(m_frameId, msg);
        const FrameId view = FrameCreate(m_frameId, FORM_VIEW_STYLES, RG_CHILD_FORM, UiCtlViewProc, nullptr, L"Form");
        // The form is the page inside the scrolling view, so messages for it must go through
        // Form() and not to the view's own frame.
        CtlViewSetPageParams(view, { 0, VnGuildRegisterNameProc, nullptr });
        const FrameId gold = FrameCreate(m_frameId, GOLD_STYLES, RG_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
        // The display shows what a registration costs, not what the player has; it therefore needs
        // no update when the gold changes.
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)m_price, nullptr);
        VnCreateButton(m_frameId, BUTTON_STYLES, RG_CHILD_REGISTER, TEXT_OK, L"BtnRegister");
        VnCreateButton(m_frameId, BUTTON_STYLES, RG_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        UpdateRegisterButton();
    }
    // Returns 0 on the notice face, which has no view. Callers set their defaults beforehand, so a
    // missing form reads as invalid or empty.
    FrameId Form () const {
        const FrameId view = FrameGetChild(m_frameId, RG_CHILD_FORM);
        return view ? CtlViewGetPage(view) : 0;
    }
    // The one place that decides whether Register may be pressed: nothing sent, no guild, enough
    // gold and valid fields. It runs after each event that can change one of these, and does
    // nothing on the notice face, where there is no button.
    void UpdateRegisterButton () {
        const FrameId button = FrameGetChild(m_frameId, RG_CHILD_REGISTER);
        if (!button)
            return;
        uint32_t valid = 0;
        if (const FrameId form = Form())
            FrameSendMsg(form, VN_GUILD_NAME_MSG_IS_VALID, nullptr, &valid);
        // A registration already sent keeps the button down until its answer, whatever
        // the gold does meanwhile.
        FrameEnable(button, !(m_flags & RG_FLAG_SENT) && !GuildCliGetPlayerGuildId() && GoldOnHand() >= m_price &&
            valid);
    }
    void ReadName (wchar_t name[GUILD_NAME_CHARS + 1]) const {
        // Ended first, so the caller gets an empty string when there is no form to ask.
        name[0] = 0;
        if (const FrameId form = Form())
            FrameSendMsg(form, VN_GUILD_NAME_MSG_GET_NAME, (void *)(uintptr_t)(GUILD_NAME_CHARS + 1), name);
    }
    // The button goes down at once and the flag keeps it down, whatever updates follow until the
    // answer. A click that still gets through meanwhile is dropped by the flag test and sends no
    // second request.
    void Register () {
        FrameEnable(FrameGetChild(m_frameId, RG_CHILD_REGISTER), false);
        if (m_flags & RG_FLAG_SENT)
            return;
        wchar_t name[GUILD_NAME_CHARS + 1];
        wchar_t tag[GUILD_TAG_CHARS + 1] = {};
        ReadName(name);
        if (const FrameId form = Form())
            FrameSendMsg(form, VN_GUILD_NAME_MSG_GET_TAG, (void *)(uintptr_t)ARRSIZE(tag), tag);
        // The price goes along with the request, as the server named it when the page was opened.
        CharCliGuildRegister(m_price, name, tag);
        m_flags |= RG_FLAG_SENT;
    }
    void OnResult (bool done, uint32_t reason) {
        // Cleared before the button is updated, because the flag alone would hold the button down
        // and the player could not try again after a refusal.
        m_flags &= ~RG_FLAG_SENT;
        if (done) {
            FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        }
        UpdateRegisterButton();
        const TextId text = VnTransactErrorText(CHAR_TRANSACTION_GUILD_REGISTER, reason);
        // The text for a taken name has a slot for that name, which is read back from the form.
        // The other refusals have fixed texts and need no encoding.
        if (reason == VN_GUILD_REASON_NAME_TAKEN) {
            wchar_t name[GUILD_NAME_CHARS + 1];
            ReadName(name);
            ShowRefusal(m_frameId, RG_CHILD_BOX, TextEncode(text, TEXT_PARAM_STR_FIRST, name, 0));
        }
        else
            ShowRefusal(m_frameId, RG_CHILD_BOX, TextFromId(text));
    }

    uint32_t m_price = 0;
    uint32_t m_flags = 0;
    uint32_t m_mode = MODE_UNINITIALIZED;
};

//===========================================================================
// Service entry
//===========================================================================
enum { SE_CHILD_ICON, SE_CHILD_OWNED, SE_CHILD_NAME, SE_CHILD_DESC, SE_CHILD_GOLD, SE_CHILD_SELECTION };
const TextId   TEXT_OWNED = 981;
const uint32_t NAME_STYLES = 0x20000, OWNED_STYLES = 0xA0100, ENTRY_GOLD_STYLES = 0x20100, DESC_VIEW_STYLES = 0x20000;
const uint32_t NAME_DETAIL_STYLE = 7, OWNED_TEXT_STYLE = 4, NAME_DRAW_FLAGS = 64;
const float    DETAIL_HEIGHT = 150, LIST_ICON = 24, DETAIL_ICON = 64, ENTRY_GOLD_WIDTH = 110;

// One service, either as a row of the list or as the larger detail below it; the detail style on
// the frame decides. Rows get a selection highlight and details a description, and later code
// tells them apart by which of these children exists. The page drives an entry by messages only.
class CServiceEntry : public UiCtlInstance {
public:
    // The icon sheet is one static list shared by the entries, so it follows the messages of the
    // class and not the life of a single entry.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void *, void *) {
        s_iconImageList.OnClassMsg(hdr);
        return 0;
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_GUILD_ENTRY_MSG_UNSELECT:
            case VN_GUILD_ENTRY_MSG_SELECT: {
                // The selection child exists only in rows, but the name's colour is set in either
                // case.
                const bool selected = hdr.msgId == VN_GUILD_ENTRY_MSG_SELECT;
                if (const FrameId selection = FrameGetChild(m_frameId, SE_CHILD_SELECTION))
                    FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SELECT, (void *)(uintptr_t)selected, nullptr);
                SetColor(FrameGetChild(m_frameId, SE_CHILD_NAME), selected ? COLOR_LABEL : COLOR_NORMAL);
                return 0;
            }
            case VN_GUILD_ENTRY_MSG_OWNED:
                // The data is a flag dressed as a pointer: any non-null value means owned, and it
                // is never followed.
                SetOwned(data != nullptr);
                return 0;
            case VN_GUILD_ENTRY_MSG_SERVICE:
                SetService((uint32_t)(uintptr_t)data);
                return 0;
            case VN_GUILD_ENTRY_MSG_GET_SERVICE:
                if (result)
                    *(uint32_t *)result = m_service;
                return 0;
            case FRAME_MSG_BUTTON_DOWN: {
                // Only a press of button 0 counts. The list wraps the notification before the page
                // sees it, which is why the page looks for the double click inside a list message.
                const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
                if (mouse && mouse->button == 0 && mouse->buttonState)
                    FrameNotifyParent(m_frameId, mouse->flag ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK, 0, 0);
                return 0;
            }
            case FRAME_MSG_MOUSE_OVER:
                // The highlight is passed to the selection, and the message still goes on to the
                // base class, unlike the ones handled above with a return.
                if (const FrameId selection = FrameGetChild(m_frameId, SE_CHILD_SELECTION))
                    FrameSendMsg(selection, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
                break;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        // The create data is a pointer to the pointer of the parameters. Without parameters the
        // entry stays empty until it is sent a service.
        const VnGuildServiceEntryCreate * create = data ? *(const VnGuildServiceEntryCreate * const *)data : nullptr;
        const CtlImageListImage icon = { s_iconImageList, 0 };
        const CtlImageListCreateParam iconParam = { &icon };
        // The icon starts hidden because index 0 is a real service's image. SetService shows it
        // once there is an image to show.
        FrameShow(FrameCreate(m_frameId, 0, SE_CHILD_ICON, CtlImageListProc, (void *)&iconParam, L"Icon"), false);
        const FrameId name = VnCreateText(m_frameId, NAME_STYLES, SE_CHILD_NAME, nullptr, L"Name");
        FrameSendMsg(name, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)NAME_DRAW_FLAGS, nullptr);
        SetColor(name, COLOR_NORMAL);
        if (IsDetail())
            FrameSetTextStyle(name, NAME_DETAIL_STYLE);
        const FrameId owned = VnCreateText(m_frameId, OWNED_STYLES, SE_CHILD_OWNED, TextFromId(TEXT_OWNED), L"Owned");
        FrameSetTextStyle(owned, OWNED_TEXT_STYLE);
        FrameShow(owned, false);
        const FrameId gold = FrameCreate(m_frameId, ENTRY_GOLD_STYLES, SE_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
        FrameSetMouseFlags(gold, 0, 0xFFFFFFFF);
        // A detail gets a scrolling description, whose text starts as null and is set by
        // SetService. A row gets the selection instead.
        if (IsDetail()) {
            const FrameId view = FrameCreate(m_frameId, DESC_VIEW_STYLES, SE_CHILD_DESC, UiCtlViewProc, nullptr, L"Desc");
            const CodedString * none = nullptr;
            CtlViewSetPageParams(view, { 0, CtlTextMlProc, (void *)&none });
        }
        else {
            const FrameId selection = FrameCreate(m_frameId, 0, SE_CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
            FrameSetLayer(selection, -1);
        }
        if (create) {
            SetService(create->service);
            SetOwned(create->owned != 0);
        }
    }
    // A row is as high as two lines of its name or the icon, whichever is more, plus 4: lines of
    // 14 give 32, lines of 10 give 24 + 4 = 28. A detail has a fixed height and takes the width it
    // is offered.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        if (IsDetail()) {
            *measure.answer = { measure.width, DETAIL_HEIGHT };
            return;
        }
        FrameSizeF line = {};
        FrameMeasure(FrameGetChild(m_frameId, SE_CHILD_NAME), &line, { measure.width, 0 });
        *measure.answer = { measure.width, (2 * line.h > LIST_ICON ? 2 * line.h : LIST_ICON) + 4 };
    }
    // The price and the owned mark get the same rectangle, since SetOwned shows only one of them
    // at a time. In a row 400 wide that column starts at 290, and the name runs from 32 to there.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float icon = IsDetail() ? DETAIL_ICON : LIST_ICON;
        const float top = IsDetail() ? 0 : (layout.height - icon) / 2;
        Place(FrameGetChild(m_frameId, SE_CHILD_ICON), 2, top, icon, icon, layout.height);
        const float x = icon + GAP;
        const float right = layout.width - ENTRY_GOLD_WIDTH;
        const float rowHeight = IsDetail() ? ROW : layout.height;
        Place(FrameGetChild(m_frameId, SE_CHILD_NAME), x, 0, right - x, rowHeight, layout.height);
        Place(FrameGetChild(m_frameId, SE_CHILD_OWNED), right, 0, ENTRY_GOLD_WIDTH - 2, rowHeight, layout.height);
        Place(FrameGetChild(m_frameId, SE_CHILD_GOLD), right, 0, ENTRY_GOLD_WIDTH - 2, rowHeight, layout.height);
        if (const FrameId desc = FrameGetChild(m_frameId, SE_CHILD_DESC))
            Place(desc, x, ROW + 4, layout.width - x, layout.height - ROW - 4, layout.height);
        if (const FrameId selection = FrameGetChild(m_frameId, SE_CHILD_SELECTION))
            Place(selection, 0, 0, layout.width, layout.height, layout.height);
    }

private:
    // Read from the frame's style, so it already holds in OnCreate and needs no member.
    bool IsDetail () const { return FrameTestStyles(m_frameId, VN_GUILD_ENTRY_STYLE_DETAIL) != 0; }
    // Shows the owned mark or the price, never both. The earlier state is read before the change,
    // so the layout is redone only when something has changed.
    void SetOwned (bool owned) {
        const bool wasOwned = FrameIsShown(FrameGetChild(m_frameId, SE_CHILD_OWNED));
        FrameShow(FrameGetChild(m_frameId, SE_CHILD_OWNED), owned);
        FrameShow(FrameGetChild(m_frameId, SE_CHILD_GOLD), !owned);
        if (wasOwned != owned)
            FrameInvalidateLayout(m_frameId);
    }
    // Fills icon, name, price and, in a detail, the description from the service's number.
    // Ownership is separate and must be set by the caller after a change of service, or the mark
    // of the previous one stays.
    void SetService (uint32_t service) {
        // The member starts at GUILD_SERVICES, so an entry created with that value returns here
        // and keeps its blank children and hidden icon.
        if (service == m_service)
            return;
        m_service = service;
        const VnGuildServiceText text = VnGuildServiceGetText(service);
        const FrameId icon = FrameGetChild(m_frameId, SE_CHILD_ICON);
        // VN_ENUM_END is no index into the sheet, so the image is set only for a real one and the
        // icon is hidden otherwise.
        if (text.image != VN_ENUM_END)
            FrameSendMsg(icon, CTL_IMAGELIST_MSG_SET_INDEX, (void *)(uintptr_t)text.image, nullptr);
        FrameShow(icon, text.image != VN_ENUM_END);
        CtlTextSetCodedText(FrameGetChild(m_frameId, SE_CHILD_NAME), TextFromId(text.name));
        // The range test is needed because VnGuildServicePrice asserts a service within the table,
        // while the texts above accept any number.
        FrameSendMsg(FrameGetChild(m_frameId, SE_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT,
            (void *)(uintptr_t)(service < GUILD_SERVICES ? VnGuildServicePrice(service) : 0), nullptr);
        if (const FrameId desc = FrameGetChild(m_frameId, SE_CHILD_DESC))
            CtlTextSetCodedText(CtlViewGetPage(desc), TextFromId(text.desc));
    }

    static UiArtClassImageList s_iconImageList;
    // GUILD_SERVICES stands for no service, as it does on the page that owns the entries.
    uint32_t m_service = GUILD_SERVICES;
};
// The services' icons: 4 x 4 of 64 x 64.
UiArtClassImageList CServiceEntry::s_iconImageList({ 151360, GR_FORMAT_DXT3, 7, 18, { 64, 64 }, { 256, 256 },
                                                     GUILD_SERVICES - 1 });

//===========================================================================
// Services page
//===========================================================================
enum { SV_CHILD_HELP, SV_CHILD_ADD, SV_CHILD_EXIT, SV_CHILD_LIST, SV_CHILD_DETAIL, SV_CHILD_BOX };
const uint32_t LIST_VIEW_STYLES = 0x20000, LIST_STYLES = 0x18000;
const TextId   TEXT_HELP = 985, TEXT_ADD = 982;

// Lists the services on offer and buys one at a time. The list's selection drives both the detail
// and the Add button; Add marks the service as pending and sends the request, and OnResult ends
// it. GUILD_SERVICES stands for none, for the selection as well as the pending service.
class CAddServicePage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_SERVICE_DONE:
            case CHAR_UI_MSG_SERVICE_REFUSED:
                // An answer without a pending purchase is dropped here, so OnResult can rely on a
                // real service number.
                if (IsResult(hdr.msgId, data, CHAR_TRANSACTION_GUILD_ADD_SERVICE) && m_pendingService != GUILD_SERVICES)
                    OnResult(hdr.msgId == CHAR_UI_MSG_SERVICE_DONE, VnResultReason(hdr.msgId, data));
                return 0;
            case UI_MSG_ITEM_GOLD:
                UpdateAddButton();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const VnTabDesc * desc = VnPageDesc(data, CHAR_TRANSACTION_GUILD_ADD_SERVICE);
        // The offered and owned services travel as the post's two words; a post without
        // them offers nothing.
        uint32_t offered = 0;
        // The word count is checked before the cast, since the two masks are there to be read only
        // if the post carried them.
        if (CharCliDialogWordCount() >= 2) {
            const CharCliDialogWords * words = (const CharCliDialogWords *)desc;
            offered = words->words[0];
            m_owned = words->words[1];
        }
        else
            LogMsg(2, "Guild services: opened without the services' words; none offered");
        VnCreateText(m_frameId, 0, SV_CHILD_HELP, TextFromId(TEXT_HELP), L"Help");
        const FrameId add = VnCreateButton(m_frameId, BUTTON_STYLES, SV_CHILD_ADD, TEXT_ADD, L"BtnAdd");
        const FramePointF noOffset = { 0, 0 };
        FrameSetTipOptions(add, 8, 1, &noOffset);
        VnCreateButton(m_frameId, BUTTON_STYLES, SV_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        const FrameId list = VnCreateList(m_frameId, LIST_VIEW_STYLES, SV_CHILD_LIST, LIST_STYLES, L"Services");
        // The detail is created without a service and stays blank until something is selected.
        const VnGuildServiceEntryCreate empty = { GUILD_SERVICES, 0 };
        FrameCreate(m_frameId, VN_GUILD_ENTRY_STYLE_DETAIL | 0x100, SV_CHILD_DETAIL, VnGuildServiceEntryProc,
            (void *)&empty, L"Detail");
        // Takes the set bits from the lowest up, as mask & (mask - 1) clears the lowest one: 0x16
        // offers services 2, 4 and then, no more, with 1 ahead of both.
        for (uint32_t mask = offered; mask; mask &= mask - 1) {
            const uint32_t service = MathLowBitPos(mask);
            // Bit 0 and the bits from GUILD_SERVICES up name no service; they would have no texts
            // and no valid price.
            if (service == 0 || service >= GUILD_SERVICES) {
                LogMsg(2, "Guild services: service %u offered is not one of the game's; skipped", service);
                continue;
            }
            const VnGuildServiceEntryCreate entry = { service, IsOwned(service) ? 1u : 0u };
            // The service number is the entry's code in the list, so the selection can be read as
            // a service and OnResult can find the row by it.
            CtlFrameListAddItem(list, 0, service, VnGuildServiceEntryProc, (void *)&entry);
        }
        UpdateAddButton();
        UpdateDetail();
        // The subscriptions come last, when the children that the handlers look up have been made.
        for (uint32_t msg : { CHAR_UI_MSG_SERVICE_REFUSED, CHAR_UI_MSG_SERVICE_DONE, UI_MSG_ITEM_GOLD })
            FrameSubscribeMsg(m_frameId, msg);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case SV_CHILD_LIST:
                // Losing the selection matters as much as gaining one: the button must go down and
                // the detail must give its room back to the list.
                if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED || notify.notifyId == CTL_FLIST_NOTIFY_UNSELECTED) {
                    UpdateAddButton();
                    UpdateDetail();
                }
                else if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1 &&
                        ((const FrameNotifyMsg *)notify.value1)->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                    FrameSendMsg(FrameGetChild(m_frameId, SV_CHILD_ADD), CTLBTN_MSG_CLICK, nullptr, nullptr);
                break;
            case SV_CHILD_ADD:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Add();
                break;
            case SV_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }
    // Help text on top, buttons at the bottom, and the list with the optional detail in between.
    // The detail's visibility is decided here and nowhere else, so a change of selection has to
    // invalidate the layout to take effect.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSizeF help = {};
        FrameMeasure(FrameGetChild(m_frameId, SV_CHILD_HELP), &help, { layout.width, 0 });
        Place(FrameGetChild(m_frameId, SV_CHILD_HELP), 0, 0, layout.width, help.h, layout.height);
        const float buttonsY = layout.height - ROW;
        Place(FrameGetChild(m_frameId, SV_CHILD_EXIT), layout.width - BUTTON_WIDTH, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
        Place(FrameGetChild(m_frameId, SV_CHILD_ADD), layout.width - 2 * BUTTON_WIDTH - GAP, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
        const float top = help.h + GAP;
        // On a page too low for help and buttons the middle would come out negative; it is held at
        // 0, and the detail is then hidden as well.
        float room = buttonsY - GAP - top;
        if (room < 0)
            room = 0;
        const FrameId detail = FrameGetChild(m_frameId, SV_CHILD_DETAIL);
        FrameSizeF size = {};
        FrameMeasure(detail, &size, { layout.width, 0 });
        // The detail only where it leaves the list at least half the room.
        const bool showDetail = size.h <= room / 2 && Selection() != GUILD_SERVICES;
        FrameShow(detail, showDetail);
        float listHeight = room;
        if (showDetail) {
            listHeight = room - size.h - GAP;
            Place(detail, 0, top + listHeight + GAP, layout.width, size.h, layout.height);
        }
        Place(FrameGetChild(m_frameId, SV_CHILD_LIST), 0, top, layout.width, listHeight, layout.height);
    }

private:
    // The bound keeps the shift within the 32 bits of the mask; a larger shift would be undefined.
    bool IsOwned (uint32_t service) const { return service < 32 && (m_owned >> service & 1); }
    FrameId List () const { return VnListPage(m_frameId, SV_CHILD_LIST); }
    // Folds an empty selection and a code outside the table into GUILD_SERVICES, so callers have
    // one value to test.
    uint32_t Selection () const {
        uint32_t id = 0;
        return CtlFrameListGetSelection(List(), &id) && id < GUILD_SERVICES ? id : GUILD_SERVICES;
    }
    // Without a selection the old contents stay in place, as the layout hides the detail anyway.
    // The layout is invalidated in both cases because it is what shows or hides it.
    void UpdateDetail () {
        const uint32_t selection = Selection();
        if (selection != GUILD_SERVICES) {
            const FrameId detail = FrameGetChild(m_frameId, SV_CHILD_DETAIL);
            FrameSendMsg(detail, VN_GUILD_ENTRY_MSG_SERVICE, (void *)(uintptr_t)selection, nullptr);
            FrameSendMsg(detail, VN_GUILD_ENTRY_MSG_OWNED, (void *)(uintptr_t)IsOwned(selection), nullptr);
        }
        FrameInvalidateLayout(m_frameId);
    }
    // Must run after a change of selection, gold, ownership or pending purchase. While one is
    // pending or nothing is selected the button is down without a tip; otherwise the tip gives the
    // reason it is down.
    void UpdateAddButton () {
        const FrameId button = FrameGetChild(m_frameId, SV_CHILD_ADD);
        const uint32_t selection = Selection();
        if (m_pendingService != GUILD_SERVICES || selection == GUILD_SERVICES) {
            FrameEnable(button, false);
            SetTip(button, nullptr);
            return;
        }
        const uint32_t price = VnGuildServicePrice(selection);
        const bool owned = IsOwned(selection);
        FrameEnable(button, !owned && GoldOnHand() >= price);
        // The tip is built from the same price, ownership and gold as the button's state, so the
        // two agree: it is null exactly when the button is up.
        SetTip(button, VnGuildAddServiceTip(selection, owned, GoldOnHand(), price));
    }
    // The asserts restate what UpdateAddButton has already required for the button to be up. A new
    // way of starting a purchase has to meet the same conditions first.
    void Add () {
        const uint32_t selection = Selection();
        const uint32_t price = selection < GUILD_SERVICES ? VnGuildServicePrice(selection) : 0;
        ASSERT(m_pendingService == GUILD_SERVICES && "GUILD_SERVICES == m_pendingService");
        ASSERT(selection != GUILD_SERVICES && "GUILD_SERVICES != selection");
        ASSERT(!IsOwned(selection) && "!ServiceIsOwned(selection)");
        ASSERT(price <= GoldOnHand() && "gold <= GoldOnHand()");
        // Marked before the button is updated, so that the update takes the button down, and
        // before the request goes out, so that its answer finds a pending service.
        m_pendingService = selection;
        UpdateAddButton();
        CharCliGuildAddService(price, selection, 0, nullptr);
    }
    void OnResult (bool done, uint32_t reason) {
        // The number is kept and the member freed at once, because the button update at the end
        // must find nothing pending. On success the number still serves to find the row, the name
        // and the bit.
        const uint32_t service = m_pendingService;
        m_pendingService = GUILD_SERVICES;
        if (done) {
            // The service was the list's selection when it was bought, so its row is expected to
            // be there still.
            const FrameId entry = CtlFrameListGetItemFrameId(List(), service);
            ASSERT(entry && "serviceFrame");
            FrameSendMsg(entry, VN_GUILD_ENTRY_MSG_OWNED, (void *)(uintptr_t)1, nullptr);
            TArray<wchar_t> name;
            TextEncodeToBufferV(&name, VnGuildServiceGetText(service).name, 0);
            CommCliPostText(CHAT_CHANNEL_SYSTEM, TextEncode(1834, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0));
            // Set before the detail is refreshed, since UpdateDetail reads ownership from this
            // mask. Without it the service could also be bought again.
            m_owned |= 1u << service;
            // The player may have selected another service while waiting; then the detail shows
            // that one and needs no change.
            if (service == Selection())
                UpdateDetail();
        }
        else
            ShowRefusal(m_frameId, SV_CHILD_BOX, TextFromId(VnTransactErrorText(CHAR_TRANSACTION_GUILD_ADD_SERVICE, reason)));
        UpdateAddButton();
    }

    // One bit per service number, from the post's second word, with a bit added for each purchase
    // made here.
    uint32_t m_owned = 0;
    uint32_t m_pendingService = GUILD_SERVICES;
};

//===========================================================================
// Faction contribution: the confirmation (the player's name typed again)
//===========================================================================
enum { FC_CHILD_HEADER, FC_CHILD_TEXT, FC_CHILD_EDIT };
const uint32_t EDIT_STYLES = 0x92E300, HEADER_TEXT_STYLE = 8;
const float    CONFIRM_WIDTH = 360;

const TextId s_confirmHeader[2] = { 1021, 1022 };
// Indexed by faction like the headers, though the ids run the other way: faction 0 has 1020 and
// faction 1 has 1019.
const TextId s_confirmText[2] = { 1020, 1019 };

// Guards the contribution by having the player type the character's name. It does not own the
// name: the page sends it once it is decoded, and on each edit the control asks the page for it
// again. Whether the text matches is kept as the edit's user data, and the page is told only when
// that changes.
class CFactionConfirm : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_GUILD_CONFIRM_MSG_CAN_EXECUTE:
                // Answers with the match worked out at the last edit or the last change of name;
                // nothing is compared here.
                ASSERT(result && "canExecute");
                *(uint32_t *)result = FrameGetUserData(FrameGetChild(m_frameId, FC_CHILD_EDIT));
                return 0;
            // Puts the name and the alliance leader into the text, then compares what is already
            // typed with the new name. No notification goes out for this, so the sender has to ask
            // for the result afterwards.
            case VN_GUILD_CONFIRM_MSG_SET_NAME: {
                const wchar_t * name = data ? (const wchar_t *)data : L"";
                const wchar_t * leader = GuildCliGetName(GuildCliGetAllianceLeader());
                CtlTextSetCodedText(FrameGetChild(m_frameId, FC_CHILD_TEXT), TextEncode(s_confirmText[m_faction],
                    TEXT_PARAM_STR_FIRST, name, TEXT_PARAM_STR_FIRST + 1, leader ? leader : L"", 0));
                FrameSetUserData(FrameGetChild(m_frameId, FC_CHILD_EDIT), Matches(name));
                return 0;
            }
            case FRAME_MSG_ENABLED:
                // The state is handed down to the edit, so the player cannot change the name while
                // the page waits for an answer.
                FrameEnable(FrameGetChild(m_frameId, FC_CHILD_EDIT), data != nullptr);
                break;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const uint32_t * faction = data ? *(const uint32_t * const *)data : nullptr;
        // The value is copied, so the caller's variable is needed only during creation. Without
        // one the control serves faction 0.
        m_faction = faction ? *faction : 0;
        ASSERT(m_faction < 2 && "No valid case for switch variable 'faction'");
        const CodedString * header = TextFromId(s_confirmHeader[m_faction]);
        const FrameId headerText = FrameCreate(m_frameId, 0, FC_CHILD_HEADER, CtlTextMlProc, (void *)&header, L"Header");
        FrameSetTextStyle(headerText, HEADER_TEXT_STYLE);
        FrameSetMouseFlags(headerText, 0, 0xFFFFFFFF);
        const CodedString * none = nullptr;
        FrameSetMouseFlags(FrameCreate(m_frameId, 0, FC_CHILD_TEXT, CtlTextMlProc, (void *)&none, L"Text"), 0,
            0xFFFFFFFF);
        const FrameId edit = FrameCreate(m_frameId, EDIT_STYLES, FC_CHILD_EDIT, GmCtlEditProc, nullptr, L"Name");
        // The limit equals the size of the buffer that Matches reads the text into.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(VN_GUILD_NAME_MATCH_CHARS + 1), nullptr);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_PLACEHOLDER, (void *)TextFromId(1009), nullptr);
    }
    // Only the edit is of interest. A change re-evaluates the match; Enter is passed on only while
    // the name matches.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != FC_CHILD_EDIT)
            return;
        if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            const wchar_t * name = nullptr;
            // The address of a local goes up with the notification, and the page writes its name
            // pointer there before the call returns. If nobody fills it in, the name counts as
            // empty and nothing matches.
            FrameNotifyParent(m_frameId, VN_GUILD_CONFIRM_NOTIFY_NAME, (uintptr_t)&name, 0);
            const uint32_t match = Matches(name ? name : L"");
            // Compared with the stored state, so typing on without changing the outcome does not
            // bother the page.
            if (match != FrameGetUserData(notify.childId)) {
                FrameSetUserData(notify.childId, match);
                FrameNotifyParent(m_frameId, VN_GUILD_CONFIRM_NOTIFY_MATCH, match, 0);
            }
        }
        else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER && FrameGetUserData(notify.childId))
            FrameNotifyParent(m_frameId, VN_GUILD_CONFIRM_NOTIFY_ENTER, 0, 0);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Without a width on offer it falls back to 360, as the height of the two texts depends on
        // the width they are measured with.
        const float width = measure.width > 0 ? measure.width : CONFIRM_WIDTH;
        FrameSizeF header = {}, text = {};
        FrameMeasure(FrameGetChild(m_frameId, FC_CHILD_HEADER), &header, { width, 0 });
        FrameMeasure(FrameGetChild(m_frameId, FC_CHILD_TEXT), &text, { width, 0 });
        *measure.answer = { width, header.h + text.h + ROW + 2 * GAP };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSizeF header = {}, text = {};
        // The texts are measured again at the width really granted, which may differ from the one
        // used in OnMeasure and so change their heights.
        FrameMeasure(FrameGetChild(m_frameId, FC_CHILD_HEADER), &header, { layout.width, 0 });
        FrameMeasure(FrameGetChild(m_frameId, FC_CHILD_TEXT), &text, { layout.width, 0 });
        Place(FrameGetChild(m_frameId, FC_CHILD_HEADER), 0, 0, layout.width, header.h, layout.height);
        Place(FrameGetChild(m_frameId, FC_CHILD_TEXT), 0, header.h + GAP, layout.width, text.h, layout.height);
        Place(FrameGetChild(m_frameId, FC_CHILD_EDIT), 0, header.h + text.h + 2 * GAP,
            layout.width, ROW, layout.height);
    }

private:
    // An empty field never matches, not even while the page has no name yet. Otherwise an unknown
    // name would confirm itself. The comparison covers at most VN_GUILD_NAME_MATCH_CHARS
    // characters.
    uint32_t Matches (const wchar_t name[]) const {
        wchar_t typed[VN_GUILD_NAME_MATCH_CHARS + 1] = {};
        CtlEditGetText(FrameGetChild(m_frameId, FC_CHILD_EDIT), ARRSIZE(typed), typed);
        return typed[0] && StrCmp(typed, name, VN_GUILD_NAME_MATCH_CHARS) == 0 ? 1u : 0u;
    }

    uint32_t m_faction = 0;
};

//===========================================================================
// Faction contribution page
//===========================================================================
enum { FP_CHILD_STATUS, FP_CHILD_TITLE, FP_CHILD_CONTRIBUTE, FP_CHILD_EXIT, FP_CHILD_CONFIRM, FP_CHILD_BOX };
// The first flag says the typed name fits, the second that a contribution is waiting for its
// answer. The button needs the first without the second.
const uint32_t FP_FLAG_MATCH = 0x1, FP_FLAG_ISSUED = 0x2;
const uint32_t TITLE_STYLES = 0x8300, TITLE_TEXT_STYLE = 3, CONFIRM_STYLES = 0x300, CONTRIBUTE_STYLES = 0x20300;
const TextId   TEXT_CONTRIBUTE = 1010;
const TextId   s_titles[2] = { 1012, 1018 };

// Contributes a fixed amount of the player's faction points for the guild. What is shown follows
// from a fresh Standing() on each update: the title needs eligibility, the confirmation and button
// also need the points. The typed name sets the match flag, Contribute sends the request, and the
// answer frees the controls again.
class CAdjustFactionPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_SERVICE_DONE:
            case CHAR_UI_MSG_SERVICE_REFUSED:
                if (IsResult(hdr.msgId, data, CHAR_TRANSACTION_GUILD_ADJUST_FACTION) && (m_flags & FP_FLAG_ISSUED)) {
                    // Cleared before the two updates, as both read the flag and would otherwise
                    // leave the confirmation and the button disabled.
                    m_flags &= ~FP_FLAG_ISSUED;
                    UpdateConfirm();
                    UpdateButton();
                    // A completed contribution shows no box; only a refusal does, with the reason
                    // from the second word.
                    if (hdr.msgId == CHAR_UI_MSG_SERVICE_REFUSED)
                        ShowRefusal(m_frameId, FP_CHILD_BOX, TextFromId(VnTransactErrorText(
                            CHAR_TRANSACTION_GUILD_ADJUST_FACTION, ((const uint32_t *)data)[1])));
                }
                return 0;
            case CHAR_UI_MSG_STAT: {
                // The data is the stat's number itself, not a pointer. A change in either
                // faction's points refreshes the page, whichever of the two it shows.
                const uint32_t stat = (uint32_t)(uintptr_t)data;
                if (stat == VnGuildFactionPointsStat(0) || stat == VnGuildFactionPointsStat(1))
                    UpdateAll();
                return 0;
            }
            case GUILD_UI_MSG_JOINED:
            case GUILD_UI_MSG_LEFT:
            case GUILD_UI_MSG_FACTION:
                UpdateAll();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    // The faction must be settled before any child is made, because the title's text and the
    // confirmation are built from it. Name decoding is asked for after the children exist, as its
    // answer is written into them.
    void OnCreate (void * data) override {
        const VnTabDesc * desc = VnPageDesc(data, CHAR_TRANSACTION_GUILD_ADJUST_FACTION);
        if (CharCliDialogWordCount() >= 1)
            m_faction = ((const CharCliDialogWords *)desc)->words[0];
        // The faction is the server's word: one the page has no texts for is shown as
        // faction 0's page, never read past its tables.
        if (m_faction > 1) {
            LogMsg(2, "Guild faction: faction %u is not one of the two; faction 0's page shown", m_faction);
            m_faction = 0;
        }
        // The contribution is passed twice because the title has two number slots, and both get
        // the same amount.
        const FrameId title = VnCreateText(m_frameId, TITLE_STYLES, FP_CHILD_TITLE, TextEncode(s_titles[m_faction],
            1, VN_GUILD_FACTION_POINTS, 2, VN_GUILD_FACTION_POINTS, 0), L"Title");
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        const CodedString * none = nullptr;
        FrameSetMouseFlags(FrameCreate(m_frameId, 0, FP_CHILD_STATUS, CtlTextMlProc, (void *)&none, L"Status"), 0,
            0xFFFFFFFF);
        const FrameId confirm = FrameCreate(m_frameId, CONFIRM_STYLES, FP_CHILD_CONFIRM, VnGuildFactionConfirmProc,
            &m_faction, L"Confirm");
        FrameAddClass(confirm, UiCtlBorderProc, 4);
        // Starts disabled: no name has been typed yet, and UpdateAll sets the state from here on.
        VnCreateButton(m_frameId, CONTRIBUTE_STYLES | FRAME_STYLE_DISABLED, FP_CHILD_CONTRIBUTE, TEXT_CONTRIBUTE,
            L"BtnContribute");
        VnCreateButton(m_frameId, BUTTON_STYLES, FP_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        // The player's name comes from the server's player table: without one nothing can
        // be confirmed, and the page says whatever else it can.
        if (const CodedString * coded = CharCliPlayerGetDisplayName(MissionCliGetPlayerId()))
            FrameDecodeText(m_frameId, coded, 0);
        else
            LogMsg(2, "Guild faction: the player has no name; no contribution can be confirmed");
        UpdateAll();
        for (uint32_t msg : { CHAR_UI_MSG_STAT, CHAR_UI_MSG_SERVICE_REFUSED, CHAR_UI_MSG_SERVICE_DONE, GUILD_UI_MSG_JOINED,
                GUILD_UI_MSG_LEFT, GUILD_UI_MSG_FACTION })
            FrameSubscribeMsg(m_frameId, msg);
    }
    // The player's name has been decoded to plain text. The status is built anew to hold it, and
    // the confirmation gets it to compare with. The match is then fetched by hand, since setting
    // the name sends no notification, and the player may have typed before it came.
    void OnDecodedText (void * data) override {
        const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
        ChatCopyName(m_name, decoded.text ? decoded.text : L"", ARRSIZE(m_name));
        UpdateStatusText();
        const FrameId confirm = FrameGetChild(m_frameId, FP_CHILD_CONFIRM);
        FrameSendMsg(confirm, VN_GUILD_CONFIRM_MSG_SET_NAME, m_name, nullptr);
        uint32_t match = 0;
        FrameSendMsg(confirm, VN_GUILD_CONFIRM_MSG_CAN_EXECUTE, nullptr, &match);
        m_flags = match ? m_flags | FP_FLAG_MATCH : m_flags & ~FP_FLAG_MATCH;
        UpdateButton();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case FP_CHILD_CONFIRM:
                // Hands out a pointer to the page's own buffer through the address in the
                // notification. It is valid as long as the page lives, but its contents change if
                // the name is decoded again.
                if (notify.notifyId == VN_GUILD_CONFIRM_NOTIFY_NAME) {
                    ASSERT(notify.value1 && "msg.notifyParam");
                    *(const wchar_t **)notify.value1 = m_name;
                }
                else if (notify.notifyId == VN_GUILD_CONFIRM_NOTIFY_MATCH) {
                    // The flag mirrors the state kept in the confirmation's edit; the button is
                    // decided from the flag without asking the control again.
                    m_flags = notify.value1 ? m_flags | FP_FLAG_MATCH : m_flags & ~FP_FLAG_MATCH;
                    UpdateButton();
                }
                else if (notify.notifyId == VN_GUILD_CONFIRM_NOTIFY_ENTER)
                    FrameSendMsg(FrameGetChild(m_frameId, FP_CHILD_CONTRIBUTE), CTLBTN_MSG_CLICK, nullptr, nullptr);
                break;
            case FP_CHILD_CONTRIBUTE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Contribute();
                break;
            case FP_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }
    // Stacks title, status and confirmation from the top and the buttons from the bottom. A hidden
    // title takes no room, so the status moves up; this is why a change in visibility must
    // invalidate the layout.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float y = 0;
        const FrameId title = FrameGetChild(m_frameId, FP_CHILD_TITLE);
        if (FrameIsShown(title)) {
            FrameSizeF size = {};
            FrameMeasure(title, &size, { layout.width, 0 });
            Place(title, 0, y, layout.width, size.h, layout.height);
            y += size.h + GAP;
        }
        FrameSizeF status = {};
        FrameMeasure(FrameGetChild(m_frameId, FP_CHILD_STATUS), &status, { layout.width, 0 });
        Place(FrameGetChild(m_frameId, FP_CHILD_STATUS), 0, y, layout.width, status.h, layout.height);
        y += status.h + GAP;
        const FrameId confirm = FrameGetChild(m_frameId, FP_CHILD_CONFIRM);
        if (FrameIsShown(confirm)) {
            FrameSizeF size = {};
            FrameMeasure(confirm, &size, { layout.width, 0 });
            Place(confirm, 0, y, layout.width, size.h, layout.height);
        }
        const float buttonsY = layout.height - ROW;
        Place(FrameGetChild(m_frameId, FP_CHILD_EXIT), layout.width - BUTTON_WIDTH, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
        Place(FrameGetChild(m_frameId, FP_CHILD_CONTRIBUTE), layout.width - 2 * BUTTON_WIDTH - GAP, buttonsY,
            BUTTON_WIDTH, ROW, layout.height);
    }

private:
    // Gathers the facts the rules work on, anew on each call, so no stale copy can decide about a
    // contribution. Being in a guild simply means a guild id other than 0.
    VnGuildStanding Standing () const {
        VnGuildStanding standing = {};
        standing.inGuild = GuildCliGetPlayerGuildId() != 0;
        standing.allegiance = CharCliGetFactionAllegiance();
        uint32_t points = 0;
        // Set to none beforehand, so the value is defined even if the guild client has no alliance
        // to tell of.
        standing.allianceFaction = GUILD_FACTION_NONE;
        GuildCliGetAllianceFaction(&standing.allianceFaction, &points);
        // These are the player's own points with the page's faction, from stat 1 for faction 0 and
        // stat 3 for faction 1. The alliance's points fetched above are not part of the standing.
        standing.points = CharCliStatGet(VnGuildFactionPointsStat(m_faction));
        return standing;
    }
    // Used when guild, alliance or points may have changed, as each of the four parts depends on
    // them. Changes to the flags alone need only the confirmation and the button.
    void UpdateAll () {
        UpdateTitle();
        UpdateStatusText();
        UpdateConfirm();
        UpdateButton();
    }
    // The same parameters go in whichever status text is chosen: alliance points, own points and
    // the contribution as numbers, then the player's and the leader's names. A leader without a
    // name becomes an empty string.
    void UpdateStatusText () {
        const VnGuildStanding standing = Standing();
        uint32_t allianceFaction = GUILD_FACTION_NONE, alliancePoints = 0;
        GuildCliGetAllianceFaction(&allianceFaction, &alliancePoints);
        const wchar_t * leader = GuildCliGetName(GuildCliGetAllianceLeader());
        CtlTextSetCodedText(FrameGetChild(m_frameId, FP_CHILD_STATUS), TextEncode(
            VnGuildFactionStatusText(m_faction, standing), 1, alliancePoints, 2, standing.points, 3,
            VN_GUILD_FACTION_POINTS, TEXT_PARAM_STR_FIRST, m_name, TEXT_PARAM_STR_FIRST + 1, leader ? leader : L"", 0));
    }
    // FrameShow's result is taken as the earlier visibility, so the layout is redone only when the
    // title appears or disappears.
    void UpdateTitle () {
        if (FrameShow(FrameGetChild(m_frameId, FP_CHILD_TITLE), VnGuildFactionEligible(m_faction, Standing())) !=
                VnGuildFactionEligible(m_faction, Standing()))
            FrameInvalidateLayout(m_frameId);
    }
    // Shown while a contribution is possible, but enabled only when none is under way. Disabling
    // reaches the edit through FRAME_MSG_ENABLED, so the typed name stays visible and unchanged
    // during the wait.
    void UpdateConfirm () {
        const bool can = VnGuildCanDonate(m_faction, Standing());
        const FrameId confirm = FrameGetChild(m_frameId, FP_CHILD_CONFIRM);
        if (FrameShow(confirm, can) != can)
            FrameInvalidateLayout(m_frameId);
        FrameEnable(confirm, can && !(m_flags & FP_FLAG_ISSUED));
    }
    // Enabled only if the two flags together are exactly the match: 0x1 passes, 0x0 lacks the name
    // and 0x3 is still waiting for an answer.
    void UpdateButton () {
        const bool can = VnGuildCanDonate(m_faction, Standing());
        const FrameId button = FrameGetChild(m_frameId, FP_CHILD_CONTRIBUTE);
        FrameShow(button, can);
        FrameEnable(button, can && (m_flags & (FP_FLAG_MATCH | FP_FLAG_ISSUED)) == FP_FLAG_MATCH);
    }
    // The flag is set first, so the two updates lock the confirmation and the button before the
    // request leaves. It stays set until the answer, and that is what prevents a second
    // contribution.
    void Contribute () {
        ASSERT(!(m_flags & FP_FLAG_ISSUED) && "!(m_flags & FLAG_TRANSACTION_ISSUED)");
        m_flags |= FP_FLAG_ISSUED;
        UpdateConfirm();
        UpdateButton();
        CharCliGuildAdjustFaction(0, m_faction, VN_GUILD_FACTION_POINTS);
    }

    uint32_t m_faction = 0;
    uint32_t m_flags = 0;
    // Empty until the name is decoded, and for good if the player has none; Matches then refuses
    // whatever is typed.
    wchar_t  m_name[VN_GUILD_NAME_MATCH_CHARS + 1] = {};
};

} // namespace

uint32_t VnGuildRegisterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRegisterPage>(hdr, data, result);
}

// Not a tab of its own: the registration page puts it into its view as the form.
uint32_t VnGuildRegisterNameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRegisterName>(hdr, data, result);
}

uint32_t VnGuildAddServiceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAddServicePage>(hdr, data, result);
}

// The extra template argument routes the class messages to CServiceEntry::OnClassMsg, which the
// shared icon sheet depends on. The other controls here have no class-wide state and do without
// it.
uint32_t VnGuildServiceEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CServiceEntry, UiCtlClassMsgPre<CServiceEntry>>(hdr, data, result);
}

uint32_t VnGuildAdjustFactionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAdjustFactionPage>(hdr, data, result);
}

// Created by the contribution page, which passes the address of its faction number as the create
// data.
uint32_t VnGuildFactionConfirmProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFactionConfirm>(hdr, data, result);
}
