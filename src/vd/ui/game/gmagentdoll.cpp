// The agent equipment doll (see gmagentdoll.h).
#include "vd/ui/game/gmagentdoll.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frameservice.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/composite/composite.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/uitip.h"

namespace {

// Shows an agent's body, equipment and cape in a child doll, and keeps them current as the game
// reports changes. AgentDollPre routes drags to OnDrop and the control's own messages and game
// broadcasts to OnMessage, which refreshes just the part concerned. Everything hangs on m_agent:
// setting it reloads the whole doll, and while it is 0 the child stays hidden. The optional border
// and the selection overlay are separate frames layered above the doll that take no mouse input.
const uint32_t DOLL_STYLES          = DOLL_STYLE_FIXED_HEIGHT | FRAME_STYLE_FILL_PARENT;
const uint32_t CHILD_STYLES         = FRAME_STYLE_FILL_PARENT;
const uint32_t ALT_HERO             = 16;
const unsigned COMPOSITE_ITEM_SLOTS = 5;
// The mask names parts to hide. Its low byte is 0x70, so only bits 0 to 3 and bit 7 are clear and
// those parts stay visible.
const uint32_t FRAMING_HIDE_HEAD    = 0xFFFFFF70;       // -144: the framed head alone
// A game map with this flag hides the costume slots 7 and 8 unless MAP_FLAG_COSTUMES_OK is set as
// well.
const uint32_t MAP_FLAG_COSTUMES    = 0x40000;
const uint32_t MAP_FLAG_COSTUMES_OK = 0x40000000;
const uint32_t ART_SELECTED         = 257163;
const uint32_t ART_HIGHLIGHT        = 265544;
const uint32_t ART_OPERATION_SELECTED  = 7;
const uint32_t ART_OPERATION_HIGHLIGHT = 14;
const uint32_t ART_FLAGS            = 26;
const float    OVERLAY_GROWTH       = 4;
const uint32_t TIP_ANCHOR           = 4;
const uint32_t TIP_ALIGN            = 2;

// The notifications the doll child raises.
const uint32_t DOLL_NOTIFY_PRESSED  = 6;
const uint32_t DOLL_NOTIFY_HOVER    = 7;

// Display flags from the visibility flags, by map kind: the flag that shows each of
// the doll's four display bits.
const uint32_t s_outpostShows[4] = { 0x2, 0x8, 0x20, 0x80 };
// Each display bit owns a pair of neighbouring visibility flags, the lower for game maps and the
// upper for outposts: bit 1 uses 0x4 here and 0x8 there.
const uint32_t s_gameShows[4]    = { 0x1, 0x4, 0x10, 0x40 };

// Each message here has a case in OnMessage. One added without a case would be swallowed there
// with answer 0.
const uint32_t s_subscriptions[] = {
    AV_UI_MSG_VIEW_CREATED, CHAR_UI_MSG_HERO_VALUE, CHAR_UI_MSG_VIS_FLAGS, GUILD_UI_MSG_JOINED, GUILD_UI_MSG_LEFT,
    UI_MSG_GUILD_CHANGED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED,
};

//===========================================================================
// Overlay
//===========================================================================
class COverlay : public UiCtlInstance {
public:
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // The art reaches 4 units past the frame on every side, so a 64 wide frame gets art 72
        // wide.
        const FrameRectF rect = { render.frame.x0 - OVERLAY_GROWTH, render.frame.y0 - OVERLAY_GROWTH,
                                  render.frame.x1 + OVERLAY_GROWTH, render.frame.y1 + OVERLAY_GROWTH };
        wchar_t path[FILE_ID_MAX_PATH];
        // Each picture goes into its own content layer, 0 for the selection and 5 for the
        // highlight, and is added only when the render message asks for that layer. The bit tested
        // and the layer number passed below must stay in step.
        if ((render.layers & 1u) && (m_flags & SELECTED)) {
            FileIdToPath(ART_SELECTED, path);
            FrameContentAddArtScaled(m_frameId, rect, path, { 32, 32 }, ART_OPERATION_SELECTED, ART_FLAGS, 0, nullptr);
        }
        if ((render.layers & (1u << 5)) && (m_flags & HIGHLIGHTED)) {
            FileIdToPath(ART_HIGHLIGHT, path);
            FrameContentAddArtScaled(m_frameId, rect, path, { 32, 32 }, ART_OPERATION_HIGHLIGHT, ART_FLAGS, 5,
                nullptr);
        }
    }

    void Set (uint32_t flag, bool on) {
        const uint32_t flags = on ? m_flags | flag : m_flags & ~flag;
        // An unchanged state returns early, so repeated mouse messages do not cause a redraw.
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameInvalidateContent(m_frameId);
    }

    static const uint32_t HIGHLIGHTED = 1;
    static const uint32_t SELECTED = 2;
    uint32_t m_flags = 0;
};

// The tests' question: the flags word into the result.
const uint32_t OVERLAY_MSG_GET_FLAGS = 72;

bool OverlayPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // Before creation and after destruction there is no instance behind the frame, and nothing
    // below could be reached. False leaves the message to the shared instance procedure; true
    // means answer has been filled in.
    if (!hdr.param || !*hdr.param)
        return false;
    COverlay * overlay = static_cast<COverlay *>(UiCtlInstanceGet(hdr));
    if (hdr.msgId == OVERLAY_MSG_GET_FLAGS && result) {
        *(uint32_t *)result = overlay->m_flags;
        *answer = 0;
        return true;
    }
    if (hdr.msgId != AGENT_DOLL_OVERLAY_MSG_HIGHLIGHT && hdr.msgId != AGENT_DOLL_OVERLAY_MSG_SELECTED)
        return false;
    // The data pointer is used as a plain yes or no: null switches the state off, any other value
    // switches it on.
    overlay->Set(hdr.msgId == AGENT_DOLL_OVERLAY_MSG_HIGHLIGHT ? COverlay::HIGHLIGHTED : COverlay::SELECTED,
        data != nullptr);
    *answer = 0;
    return true;
}

//===========================================================================
// The agent doll
//===========================================================================
class CAgentDoll : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // The border is created only on request and sits in layer 1, between the doll in layer 0
        // and the overlay in layer 2. Clearing its mouse flags lets presses reach the doll
        // underneath.
        if (FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_BORDER)) {
            const FrameId border = FrameCreate(m_frameId, CHILD_STYLES, AGENT_DOLL_CHILD_BORDER, UiCtlBorderProc,
                nullptr, nullptr);
            FrameSetClassFlags(border, UiCtlBorderProc, 1, 0);
            FrameSetLayer(border, 1);
            FrameSetMouseFlags(border, 0, FRAME_MOUSE_ALL);
        }
        const uint32_t styles = DOLL_STYLES
            | (FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND) ? DOLL_STYLE_BACKGROUND : 0);
        const FrameId doll = FrameCreate(m_frameId, styles, AGENT_DOLL_CHILD_DOLL, GmDollProc, nullptr, nullptr);
        FrameSetLayer(doll, 0);
        // Nothing is shown until SetAgent supplies a nonzero agent.
        FrameShow(doll, false);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        for (uint32_t msg : s_subscriptions)
            FrameSubscribeMsg(m_frameId, msg);
    }

    void OnDestroy () override {
        // The override is a private copy made by AGENT_DOLL_MSG_SET_CAPE, so it is freed here;
        // delete accepts null when none was set.
        delete m_cape;
        m_cape = nullptr;
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != AGENT_DOLL_CHILD_DOLL)
            return;
        // Presses and hovers are passed up under this control's own numbers with the doll's first
        // value unchanged. Other doll notifications stop here.
        if (notify.notifyId == DOLL_NOTIFY_PRESSED)
            FrameNotifyParent(m_frameId, AGENT_DOLL_NOTIFY_PRESSED, notify.value1, 0);
        else if (notify.notifyId == DOLL_NOTIFY_HOVER)
            FrameNotifyParent(m_frameId, AGENT_DOLL_NOTIFY_HOVER, notify.value1, 0);
    }

    uint32_t OnMessage (uint32_t msgId, void * data);
    void     OnDrop (uint32_t msgId, const FrameDragMsg & drag);

private:
    FrameId Doll () const { return FrameGetChild(m_frameId, AGENT_DOLL_CHILD_DOLL); }
    void ToDoll (uint32_t msgId, const void * data) { FrameSendMsg(Doll(), msgId, (void *)data, nullptr); }
    void ToDollValue (uint32_t msgId, uint32_t value) { ToDoll(msgId, (const void *)(uintptr_t)value); }
    // The first test keeps agent 0 from matching when no agent is controlled either.
    bool Controlled () const { return m_agent && m_agent == CharCliAgentGetControlled(); }

    void SetAgent (uint32_t agent);
    void RefreshModel ();
    void SendMonster (uint32_t modelFileId, uint32_t geometryFileId, bool alternate);
    void RefreshCape ();
    void RefreshDisplayFlags ();
    uint32_t DropAnswer (const FrameDragMsg & drag) const;
    void ToOverlay (uint32_t msgId, bool on);

    // 0 means no agent.
    uint32_t    m_agent = 0;
    // A cape set from outside, or null. While present it takes precedence over the guild's cape
    // and also changes the display flags.
    GuildCape * m_cape = nullptr;
};

void CAgentDoll::SetAgent (uint32_t agent) {
    // Setting the same agent again reloads nothing; later changes arrive through the subscribed
    // messages instead.
    if (agent == m_agent)
        return;
    m_agent = agent;
    const FrameId doll = Doll();
    FrameShow(doll, agent != 0);
    // The old look stays in the hidden doll. That does no harm, because the next agent's load
    // starts by emptying the equipment slots.
    if (!agent) {
        FrameClearTip(doll);
        return;
    }
    // All slots are emptied first because the loop further down may fill only two of them. Without
    // this, slots 2 and up would keep the previous agent's items.
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        const GmDollEquipment none = { 0, slot, 0 };
        ToDoll(DOLL_MSG_SET_EQUIPMENT, &none);
    }
    RefreshModel();
    RefreshCape();
    RefreshDisplayFlags();

    const uint32_t inventory = GmItemGetAgentInventory(agent);
    // An agent with composite data takes the rest of its look from the composite items sent by
    // RefreshModel, so only slots 0 and 1 are read from its inventory.
    const uint32_t slots = CharCliAgentGetCompositeData(agent) ? 2 : ITEM_EQUIP_SLOTS;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        uint32_t visible = 0;
        const uint32_t item = inventory ? ItemCliInvGetEquipped(inventory, slot, &visible) : 0;
        // An equipped item that is not visible is sent as 0, the same as an empty slot. Without an
        // inventory each slot ends up 0 as well.
        const GmDollEquipment equipment = { visible ? item : 0, slot, 0 };
        ToDoll(DOLL_MSG_SET_EQUIPMENT, &equipment);
    }
    const wchar_t * name = FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_NAME_TIP) ? CharCliAgentGetName(agent) : nullptr;
    if (name) {
        FrameSetTip(doll, 0, UiTipProc, name, StrBytes(name));
        const FramePointF offset = { 0, 0 };
        FrameSetTipOptions(doll, TIP_ANCHOR, TIP_ALIGN, &offset);
    }
}

void CAgentDoll::SendMonster (uint32_t modelFileId, uint32_t geometryFileId, bool alternate) {
    // This function owns the composite it creates, so it closes its handle once the doll has had
    // the message.
    HComposite composite = CompositeMonsterCreate(modelFileId, geometryFileId, { 0, 0, 0 }, nullptr, nullptr);
    ToDoll(alternate ? DOLL_MSG_SET_COMPOSITE_ALT : DOLL_MSG_SET_COMPOSITE, &composite);
    HandleClose((HHandle)composite);
}

// Takes the look from the first source that knows the agent: the player's own summary, composite
// data, an active hero's row, a pet's two values, and last the agent's view. The order matters,
// since each match returns. If no source has anything to offer, the doll keeps what it shows.
void CAgentDoll::RefreshModel () {
    if (!m_agent)
        return;
    if (Controlled()) {
        CompositeSummary summary;
        CompositeGetSummary(nullptr, &summary);
        // The null composite precedes the appearance, as it does on the next path, so the
        // appearance is not combined with a composite set earlier.
        ToDoll(DOLL_MSG_SET_COMPOSITE, nullptr);
        ToDollValue(DOLL_MSG_SET_APPEARANCE, summary.appearance);
        return;
    }
    if (const uint32_t appearance = CharCliAgentGetCompositeData(m_agent)) {
        ToDoll(DOLL_MSG_SET_COMPOSITE, nullptr);
        ToDollValue(DOLL_MSG_SET_APPEARANCE, appearance);
        for (unsigned slot = 0; slot < COMPOSITE_ITEM_SLOTS; ++slot) {
            // The low 16 bits are the item and the high 16 bits travel beside it: 0x00030010 is
            // sent as 0x10 and 3. A slot whose low half is zero is empty and skipped.
            const uint32_t value = CharCliAgentGetCompositeItem(m_agent, slot);
            if (!(value & 0xFFFF))
                continue;
            const GmDollCompositeItem item = { value & 0xFFFF, value >> 16,
                                               CharCliAgentGetCompositeItemColor(m_agent, slot) };
            ToDoll(DOLL_MSG_SET_COMPOSITE_ITEM, &item);
        }
        return;
    }
    if (const CharCliActiveHero * active = CharCliHeroFindByAgent(m_agent)) {
        const uint32_t hero = active->hero;
        const CharCliHeroData * row = CharCliHeroFind(hero);
        // Hero rows come from the server and may be absent; a later CHAR_UI_MSG_HERO_VALUE for
        // this agent runs the refresh again.
        if (!row) {
            LogMsg(2, "Agent doll: hero %u of agent %u has no data; the doll stays as it was", hero, m_agent);
            return;
        }
        // The row's two file words: the hero's model and its geometry.
        SendMonster(row->data[2], row->data[3], hero == ALT_HERO);
        return;
    }
    CharCliPetInfo pet;
    if (CharCliPetGet(m_agent, &pet)) {
        SendMonster(pet.value1, pet.value2, false);
        return;
    }
    HModel model = nullptr;
    HComposite composite = nullptr;
    AvCreateCharModel(m_agent, &model, &composite);
    // Only the composite is of use here, so the model is closed at once. Either handle may be
    // null, hence the safe variant before the test and the plain one after it.
    HandleCloseSafe((HHandle)model);
    if (!composite)
        return;
    ToDoll(DOLL_MSG_SET_COMPOSITE, &composite);
    HandleClose((HHandle)composite);
}

// An override wins, then the guild's cape if this is the controlled agent. Any other agent sends
// null, which also clears a cape left by the agent before it.
void CAgentDoll::RefreshCape () {
    GuildCape cape;
    const GuildCape * chosen = m_cape;
    if (!chosen && Controlled() && GuildCliGetCape(GuildCliGetPlayerGuildId(), &cape))
        chosen = &cape;
    ToDoll(DOLL_MSG_SET_CAPE, chosen);
}

// Builds the whole flags word from zero, so a reason to hide something that no longer holds drops
// out by itself. Agents other than the controlled one have nothing hidden unless a cape override
// is set.
void CAgentDoll::RefreshDisplayFlags () {
    uint32_t flags = 0;
    if (Controlled()) {
        const uint32_t vis = CharCliGetVisFlags();
        const uint32_t map = MissionCliGetMap();
        const uint32_t * shows = map == MISSION_CLI_MAP_OUTPOST ? s_outpostShows
                               : map == MISSION_CLI_MAP_GAME ? s_gameShows : nullptr;
        // The visibility flags say what to show and the display flags what to hide, so a missing
        // flag sets the bit. On a game map 0x11 covers bits 0 and 2, leaving bits 1 and 3 hidden:
        // 0xA. Other map kinds have no table and hide nothing here.
        for (unsigned bit = 0; shows && bit < 4; ++bit)
            if (!(vis & shows[bit]))
                flags |= 1u << bit;
        const uint32_t mapFlags = map == MISSION_CLI_MAP_GAME ? MissionCliGetMapFlags() : 0;
        if ((mapFlags & MAP_FLAG_COSTUMES) && !(mapFlags & MAP_FLAG_COSTUMES_OK))
            flags |= GM_DOLL_DISPLAY_HIDE_SLOT7 | GM_DOLL_DISPLAY_HIDE_SLOT8;
    }
    // With an override the cape itself is the point of the display: the costume slots are hidden
    // and the plain emblem is turned off, whatever the player's settings gave above.
    if (m_cape)
        flags = (flags & ~GM_DOLL_DISPLAY_PLAIN_EMBLEM) | GM_DOLL_DISPLAY_HIDE_SLOT7 | GM_DOLL_DISPLAY_HIDE_SLOT8;
    const GmDollDisplayFlags display = { 0xFFFFFFFF, flags };
    ToDoll(DOLL_MSG_SET_DISPLAY_FLAGS, &display);
}

void CAgentDoll::ToOverlay (uint32_t msgId, bool on) {
    FrameId overlay = FrameGetChild(m_frameId, AGENT_DOLL_CHILD_OVERLAY);
    // The overlay is made at the first highlight or selection message, even one that switches a
    // state off. Until then GmAgentDollGetOverlay reports that there is none.
    if (!overlay) {
        overlay = FrameCreate(m_frameId, CHILD_STYLES, AGENT_DOLL_CHILD_OVERLAY, GmAgentDollOverlayProc, nullptr,
            nullptr);
        FrameSetLayer(overlay, 2);
        FrameSetMouseFlags(overlay, 0, FRAME_MOUSE_ALL);
    }
    FrameSendMsg(overlay, msgId, (void *)(uintptr_t)(on ? 1 : 0), nullptr);
}

// Decides what a drag over the doll would do, with 0 for a refusal. The query and the drop itself
// both ask here, so the cursor's promise and the result follow the same rules.
uint32_t CAgentDoll::DropAnswer (const FrameDragMsg & drag) const {
    // Gold may be dropped only on the controlled agent, and only while the withdraw limit is not
    // zero.
    if (drag.value == GM_DRAG_KIND_STORAGE_GOLD)
        return Controlled() && GmGoldGetWithdrawLimit() ? GM_DROP_ANSWER_GOLD : 0;
    if (drag.value != GM_DRAG_KIND_ITEM || !drag.data || !m_agent || !GmItemGetAgentInventory(m_agent))
        return 0;
    // The item comes from a drag of another window: checked before the item client is asked.
    // The server may place an item in a bag before it sends its detail: such an item is
    // dragged like any other but cannot be equipped yet.
    const uint32_t item = *(const uint32_t *)drag.data;
    // The order matters: the item's detail must be known before the item client is asked whether
    // it can be equipped or which slots it fits.
    if (!ItemCliIsDetailKnown(item) || !ItemCliCanEquip(item))
        return 0;
    const bool hero = CharCliHeroFindByAgent(m_agent) != nullptr;
    // Heroes refuse armor but accept other equippable items, so a weapon can still be dropped on
    // one.
    if (GmItemEquipMaskIsArmor(ItemCliGetEquipSlotMask(item)) && hero)
        return 0;
    return GM_DROP_ANSWER_ITEM;
}

void CAgentDoll::OnDrop (uint32_t msgId, const FrameDragMsg & drag) {
    const uint32_t answer = DropAnswer(drag);
    if (msgId == FRAME_MSG_DROP_QUERY) {
        // A refusal leaves the drag's answer untouched instead of writing 0 over it.
        if (answer && drag.answer)
            *(uint32_t *)drag.answer = answer;
        return;
    }
    // The answer is worked out afresh at the drop, since the agent or the item may have changed
    // after the last query. Gold gets an answer to its query but nothing is done with it here.
    if (answer != GM_DROP_ANSWER_ITEM)
        return;
    // The item comes first and the receiving agent second.
    uint32_t equip[2] = { *(const uint32_t *)drag.data, m_agent };
    FrameBroadcastMsg(GM_VIEW_UI_MSG_EQUIP, equip, nullptr);
}

uint32_t CAgentDoll::OnMessage (uint32_t msgId, void * data) {
    switch (msgId) {
        case AGENT_DOLL_MSG_SET_AGENT:
            SetAgent((uint32_t)(uintptr_t)data);
            break;
        case AGENT_DOLL_MSG_SET_BACKGROUND:
            // OnCreate gives the child its background style only when this control has the
            // matching one, so a colour sent without it is a caller's mistake.
            ASSERT(FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND));
            ToDoll(DOLL_MSG_SET_BACKGROUND_COLOR, data);
            if (!m_agent) {
                ToDollValue(DOLL_MSG_SET_APPEARANCE, CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION, 1));
                ToDollValue(DOLL_MSG_SET_HIDDEN_PARTS, 0xFFFFFFFF);
            }
            break;
        case AGENT_DOLL_MSG_SET_HIGHLIGHT:
            ToOverlay(AGENT_DOLL_OVERLAY_MSG_HIGHLIGHT, data != nullptr);
            break;
        case AGENT_DOLL_MSG_SET_SELECTED:
            ToOverlay(AGENT_DOLL_OVERLAY_MSG_SELECTED, data != nullptr);
            break;
        case AGENT_DOLL_MSG_SET_CONTROL:
            ToDoll(DOLL_MSG_SET_CONTROL, data);
            break;
        case AGENT_DOLL_MSG_SET_CAPE:
            if (data) {
                if (!m_cape)
                    m_cape = new GuildCape;
                // Copied, so the sender's cape need not outlive the message. An existing copy is
                // overwritten in place.
                memcpy(m_cape, data, sizeof(GuildCape));
            }
            else {
                delete m_cape;
                m_cape = nullptr;
            }
            // The override feeds both the cape and the hidden slots, so both are refreshed,
            // whether it was set or removed.
            RefreshCape();
            RefreshDisplayFlags();
            break;
        case AGENT_DOLL_MSG_SET_FRAMING: {
            ASSERT(data);
            const GmDollFraming & framing = *(const GmDollFraming *)data;
            ToDoll(DOLL_MSG_SET_FRAMING, data);
            // Only a snapped head framing hides the other parts. Every other framing sends 0,
            // which brings them back after a head view.
            const bool head = framing.snap && framing.framing == GM_DOLL_FRAMING_HEAD;
            ToDollValue(DOLL_MSG_SET_HIDDEN_PARTS, head ? FRAMING_HIDE_HEAD : 0);
            break;
        }
        case AV_UI_MSG_VIEW_CREATED:
            // The view can appear after the agent was set, when the last source in RefreshModel
            // had nothing to give yet.
            if ((uint32_t)(uintptr_t)data == m_agent)
                RefreshModel();
            break;
        case CHAR_UI_MSG_HERO_VALUE:
            if (data && m_agent && ((const CharCliHeroData *)data)->agentId == m_agent)
                RefreshModel();
            break;
        case CHAR_UI_MSG_VIS_FLAGS:
            if (Controlled())
                RefreshDisplayFlags();
            break;
        case GUILD_UI_MSG_JOINED:
        case GUILD_UI_MSG_LEFT:
        case UI_MSG_GUILD_CHANGED:
            // The broadcast's data is not looked at: RefreshCape reads the present guild again and
            // keeps an override if there is one.
            if (m_agent)
                RefreshCape();
            break;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED: {
            const uint32_t * words = (const uint32_t *)data;
            // The words are inventory, item, slot and visibility. The broadcast goes out for every
            // inventory, so others are filtered out first.
            if (!words || !m_agent || words[0] != GmItemGetAgentInventory(m_agent))
                break;
            // The slot is the server's: one the doll has no place for is dropped.
            if (words[2] >= ITEM_EQUIP_SLOTS) {
                LogMsg(2, "Agent doll: equipment slot %u of inventory %u dropped", words[2], words[0]);
                break;
            }
            // The fourth word is read only for an equip message. An unequip, or an equip that is
            // not visible, empties the slot by sending item 0.
            const bool shown = msgId == UI_MSG_ITEM_EQUIPPED && words[3];
            const GmDollEquipment equipment = { shown ? words[1] : 0, words[2], 0 };
            ToDoll(DOLL_MSG_SET_EQUIPMENT, &equipment);
            break;
        }
        default:
            break;
    }
    return 0;
}

bool AgentDollPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (!hdr.param)
        return false;
    ASSERT(*hdr.param || hdr.msgId == FRAME_MSG_CREATE);
    // At creation the instance does not exist yet, so the message must go on to the shared
    // procedure that makes it.
    if (hdr.msgId == FRAME_MSG_CREATE)
        return false;
    CAgentDoll * doll = static_cast<CAgentDoll *>(UiCtlInstanceGet(hdr));
    // Message numbers from FRAME_MSG_EX up to GM_DOLL_MSG_EX, the latter excluded, have no meaning
    // for this control and stop here at once.
    ASSERT(!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < GM_DOLL_MSG_EX)));
    if (hdr.msgId == FRAME_MSG_DROP || hdr.msgId == FRAME_MSG_DROP_QUERY) {
        // The default procedure still sees both drag messages afterwards and provides the returned
        // answer; OnDrop reports through the drag record instead.
        doll->OnDrop(hdr.msgId, *(const FrameDragMsg *)data);
        *answer = FrameDefProc(hdr, data, result);
        return true;
    }
    // Lower numbers are ordinary frame messages and go to the virtual handlers. From here up
    // OnMessage takes everything, unknown numbers included, and answers 0.
    if (hdr.msgId < GM_DOLL_MSG_EX)
        return false;
    *answer = doll->OnMessage(hdr.msgId, data);
    return true;
}

} // namespace

uint32_t GmAgentDollProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAgentDoll, AgentDollPre>(hdr, data, result);
}

uint32_t GmAgentDollOverlayProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<COverlay, OverlayPre>(hdr, data, result);
}

bool GmAgentDollGetOverlay (FrameId agentDoll, bool * highlighted, bool * selected) {
    // An invalid frame and a doll without an overlay both give false, and the two outputs are then
    // left as they were.
    const FrameId overlay = FrameIsValid(agentDoll) ? FrameGetChild(agentDoll, AGENT_DOLL_CHILD_OVERLAY) : 0;
    if (!overlay)
        return false;
    uint32_t flags = 0;
    FrameSendMsg(overlay, OVERLAY_MSG_GET_FLAGS, nullptr, &flags);
    *highlighted = (flags & COverlay::HIGHLIGHTED) != 0;
    *selected = (flags & COverlay::SELECTED) != 0;
    return true;
}
