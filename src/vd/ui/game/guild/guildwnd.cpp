// The guild window, its navigation frame and the guild context (see guild.h).
#include "vd/ui/game/guild/guild.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/guild/guildlocal.h"
#include "vd/ui/ui.h"
#include "vd/ui/uimsg.h"

namespace {

// Builds the contents of the guild window and keeps them in step with the guild data. CGuildWnd
// owns one content frame and replaces it on joining, leaving or readiness: the navigation frame
// for a guild member, the incoming invitations for anyone else. CGuildNav creates the title,
// travel button, status text and pages, then refreshes the first three as messages arrive. The
// selected page is kept in the shared s_context, not in the frame, so it survives a rebuild.
// GuildContextCreate must therefore run before a navigation frame is created.
GuildContext * s_context;

const uint32_t CONTENT_STYLES  = 0x80;
const uint32_t TITLE_STYLES    = 0x84000;
const uint32_t TRAVEL_STYLES   = 0x20000;
const uint32_t TEXT_HALL_LEAVE = 512;
const uint32_t TEXT_HALL_GO    = 511;
const TextId   TEXT_TITLE      = 510;
const TextId   TEXT_STATUS     = 31242;
const TextId   TEXT_NONE       = 537;
const TextId   TEXT_STANDING   = 4;
const uint32_t MAP_TYPE_HALL   = 4;
// Height of one row; OnLayout reserves three of them above the pages, one for the title and button
// and two for the status.
const float    LINE            = 24;
const float    TRAVEL_WIDTH    = 140;

struct PageDef {
    TextId    title;
    FrameProc proc;
};
// A row's position is its page number: OnCreate hands it to the page control as the item's value,
// and GuildContext::m_page stores it.
const PageDef s_pages[] = {
    { 535, GuildRosterProc },           // GUILD_PAGE_ROSTER
    { 536, GuildStatusProc },           // GUILD_PAGE_STATUS
    { 534, GuildInviteIncomingProc },   // GUILD_PAGE_INVITATIONS
    { 533, GuildAllianceProc },         // GUILD_PAGE_ALLIANCE
};
// Only the number of rows is checked here; swapped rows would still compile and open the wrong
// page.
static_assert(ARRSIZE(s_pages) == GUILD_PAGES, "s_pages out of step with the page indexes");

//===========================================================================
// Window
//===========================================================================
class CGuildWnd : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GUILD_UI_MSG_JOINED:
            case GUILD_UI_MSG_LEFT:
            case GUILD_UI_MSG_READY:
                // Any of these can change which frame belongs in the window, so the content is
                // made anew instead of being updated.
                Build();
                return 0;
            case GUILD_UI_MSG_RESULT: {
                const uint32_t * words = (const uint32_t *)data;
                if (words)
                    GuildTransactionComplete(words[0], words[1]);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        // Pairs with GuildTransactionDestroy in OnDestroy; the results that OnMsg receives in
        // between are passed on to GuildTransactionComplete.
        GuildTransactionCreate(m_frameId);
        for (uint32_t msg : { GUILD_UI_MSG_JOINED, GUILD_UI_MSG_LEFT, GUILD_UI_MSG_READY, GUILD_UI_MSG_RESULT })
            FrameSubscribeMsg(m_frameId, msg);
        Build();
    }
    void OnDestroy () override {
        GuildTransactionDestroy();
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Build leaves no content while the guild data is not ready, so the child may be missing.
        if (const FrameId content = FrameGetChild(m_frameId, GUILD_WND_CHILD_CONTENT))
            FrameSetRect(content, { 0, 0 }, { layout.width, layout.height });
    }

private:
    void Build () {
        // The old content goes first because the new frame takes the same child code. When the
        // data is not ready the window stays empty until GUILD_UI_MSG_READY brings Build back
        // here.
        if (const FrameId content = FrameGetChild(m_frameId, GUILD_WND_CHILD_CONTENT))
            FrameDestroy(content);
        if (!GuildCliIsReady())
            return;
        const bool guilded = GuildCliGetPlayerGuildId() != 0;
        FrameCreate(m_frameId, CONTENT_STYLES, GUILD_WND_CHILD_CONTENT, guilded ? GuildNavProc : GuildInviteIncomingProc,
            nullptr, guilded ? L"GuildNav" : nullptr);
        // OnLayout gives the content its size, so a new frame needs a fresh layout pass.
        FrameInvalidateLayout(m_frameId);
    }
};

//===========================================================================
// Navigation
//===========================================================================
class CGuildNav : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GUILD_UI_MSG_ALLIANCE_ENTRY:
            case GUILD_UI_MSG_ALLIANCE_REMOVED:
            case GUILD_UI_MSG_GUILD_FULL:
            case GUILD_UI_MSG_GUILD:
            case GUILD_UI_MSG_VALUE124:
            case GUILD_UI_MSG_FACTION:
            case GUILD_UI_MSG_VALUE40:
            case GUILD_UI_MSG_VALUE112:
                UpdateStatus();
                return 0;
            case GUILD_UI_MSG_STATUS: {
                const uint32_t * words = (const uint32_t *)data;
                // The message names its guild in the first word and the new status in the second;
                // news of other guilds must not touch the button.
                if (words && words[0] == GuildCliGetPlayerGuildId())
                    UpdateTravel(words[1]);
                return 0;
            }
            case UI_MSG_GUILD_CHANGED:
                // This message's data is not read, so all three parts are fetched again from the
                // client state.
                UpdateTravel(GuildCliGetGuildStatus(0));
                UpdateTitle();
                UpdateStatus();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        FrameId title = GuildCreateText(m_frameId, TITLE_STYLES, GUILD_NAV_CHILD_TITLE, UiCtlTextProc, nullptr,
            L"TxtGuild");
        (void)title;
        // The caption is chosen once, at creation, while the click handler checks the hall again
        // for itself.
        GuildCreateButton(m_frameId, TRAVEL_STYLES, GUILD_NAV_CHILD_TRAVEL,
            GuildIsInOwnHall() ? TEXT_HALL_LEAVE : TEXT_HALL_GO, L"BtnTravel");
        FrameSetLayer(FrameGetChild(m_frameId, GUILD_NAV_CHILD_TRAVEL), 1);
        const FrameId status = GuildCreateText(m_frameId, 0, GUILD_NAV_CHILD_STATUS, CtlTextMlProc, nullptr,
            L"TxtStatus");
        FrameSetMouseFlags(status, 0, 0xFFFFFFFF);
        const FrameId pages = FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_PAGES, UiCtlPagesProc, nullptr, L"Pages");
        for (uint32_t index = 0; index < GUILD_PAGES; ++index) {
            CtlPageItem item = { TextFromId(s_pages[index].title), 0, (int32_t)index, s_pages[index].proc, nullptr };
            FrameSendMsg(pages, CTL_PAGE_MSG_ADD, &item, nullptr);
        }
        const uint32_t page = GuildContextGet()->m_page;
        // A stored page outside the table falls back to the first one.
        FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)(page < GUILD_PAGES ? page : 0), nullptr);
        for (uint32_t msg : { GUILD_UI_MSG_GUILD_FULL, GUILD_UI_MSG_GUILD, GUILD_UI_MSG_ALLIANCE_ENTRY,
                              GUILD_UI_MSG_ALLIANCE_REMOVED, GUILD_UI_MSG_VALUE124, GUILD_UI_MSG_FACTION,
                              GUILD_UI_MSG_STATUS, GUILD_UI_MSG_VALUE40, GUILD_UI_MSG_VALUE112, UI_MSG_GUILD_CHANGED })
            FrameSubscribeMsg(m_frameId, msg);
        FrameSetName(m_frameId, L"GuildNav");
        // The messages only report later changes, so the first values are filled in by hand once
        // the child frames exist.
        UpdateTravel(GuildCliGetGuildStatus(0));
        UpdateTitle();
        UpdateStatus();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == GUILD_NAV_CHILD_TRAVEL && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
            if (GuildIsInOwnHall())
                FrameBroadcastMsg(UI_MSG_TRAVEL_OUTPOST, nullptr, nullptr);
            else if (const uint8_t * identifier = GuildCliGetPlayerGuildRecord())
                FrameBroadcastMsg(UI_MSG_TRAVEL_GUILD_HALL, (void *)identifier, nullptr);
            FrameEnable(notify.childId, false);
        }
        else if (notify.childCode == GUILD_NAV_CHILD_PAGES && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            // Remembers the page for the next OnCreate; the range check keeps out values that are
            // no page index.
            if (notify.value1 < GUILD_PAGES)
                GuildContextGet()->m_page = (uint32_t)notify.value1;
        }
    }

    // Used when the form "GuildNav" places nothing: the title and the travel button on
    // top, the status line below them, the pages under it all.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = layout.width, h = layout.height;
        // Below 280 wide the button takes half the row instead of its full 140: at a width of 200
        // both title and button get 100.
        const float buttonW = w < 2 * TRAVEL_WIDTH ? w / 2 : TRAVEL_WIDTH;
        // Vertical positions count up from the bottom. With a height of 300 the top row starts at
        // 276, the status at 228, and the pages fill 0 to 228.
        FrameSetRect(FrameGetChild(m_frameId, GUILD_NAV_CHILD_TITLE), { 0, h - LINE }, { w - buttonW, LINE });
        FrameSetRect(FrameGetChild(m_frameId, GUILD_NAV_CHILD_TRAVEL), { w - buttonW, h - LINE }, { buttonW, LINE });
        FrameSetRect(FrameGetChild(m_frameId, GUILD_NAV_CHILD_STATUS), { 0, h - 3 * LINE }, { w, 2 * LINE });
        // At a height of 72 or less nothing is left for the pages, and the test keeps their height
        // from going negative.
        FrameSetRect(FrameGetChild(m_frameId, GUILD_NAV_CHILD_PAGES), { 0, 0 }, { w, h > 3 * LINE ? h - 3 * LINE : 0 });
    }

private:
    void UpdateTravel (uint32_t status) {
        // Both conditions must hold, and a map change alone does not call this; it runs at
        // creation, on a status message and on UI_MSG_GUILD_CHANGED.
        FrameShow(FrameGetChild(m_frameId, GUILD_NAV_CHILD_TRAVEL),
            GuildIsOutsideRegion1() && status >= GUILD_STATUS_MAP);
    }
    void UpdateTitle () {
        GuildSetText(FrameGetChild(m_frameId, GUILD_NAV_CHILD_TITLE), GuildTitleText(0));
    }
    void UpdateStatus () {
        uint32_t faction, points;
        GuildCliGetAllianceFaction(&faction, &points);
        const CodedString * factionName;
        // Guards the name lookup: only values below CHAR_FACTIONS reach ConstCharGetFactionText.
        if (faction < CHAR_FACTIONS)
            factionName = TextFromId(ConstCharGetFactionText(faction));
        else {
            // GUILD_FACTION_NONE is an ordinary state and stays silent; any other value out of
            // range is logged, and both show TEXT_NONE.
            if (faction != GUILD_FACTION_NONE)
                LogMsg(2, "Guild: alliance faction %u unknown", faction);
            factionName = TextFromId(TEXT_NONE);
        }
        // A zero is shown as TEXT_NONE rather than as a number.
        const uint32_t standing1 = GuildCliGetGuildValue40(0);
        const CodedString * first = standing1 ? TextEncode(TEXT_STANDING, TEXT_PARAM_NUM_FIRST, standing1, 0)
                                              : TextFromId(TEXT_NONE);
        const CodedString * territory = TextFromId(UiGetTerritoryTextId((int)GuildCliGetGuildValue172(0)));
        // The arguments are pairs of parameter key and value, closed by the final 0. Numbers and
        // coded strings have separate key ranges, and each key must match its place in
        // TEXT_STATUS.
        const CodedString * text = TextEncode(TEXT_STATUS, TEXT_PARAM_NUM_FIRST, GuildCliGetGuildValue112(0),
            TEXT_PARAM_NUM_FIRST + 1, points, TEXT_PARAM_NUM_FIRST + 2, GuildCliGetGuildValue124(0),
            TEXT_PARAM_CODED_FIRST, territory, TEXT_PARAM_CODED_FIRST + 1, first,
            TEXT_PARAM_CODED_FIRST + 2, factionName, 0);
        CtlTextMlSetText(FrameGetChild(m_frameId, GUILD_NAV_CHILD_STATUS), text);
    }
};

} // namespace

//===========================================================================
// Context
//===========================================================================
void GuildContextCreate () {
    // A second Create without a Destroy between them would leak the first context.
    ASSERT(!s_context);
    s_context = new GuildContext();
}

void GuildContextDestroy () {
    delete s_context;
    // Cleared so that the assertion in GuildContextCreate holds the next time.
    s_context = nullptr;
}

void GuildContextReset () {
    // Overwrites the object in place, so pointers obtained from GuildContextGet stay valid.
    ASSERT(s_context);
    *s_context = GuildContext();
}

GuildContext * GuildContextGet () {
    ASSERT(s_context);
    return s_context;
}

bool GuildIsOutsideRegion1 () {
    // An observer is judged by their own map, not the one being watched, and an invalid own map
    // counts as outside; for everyone else an invalid map gives false.
    if (MissionCliIsObserver()) {
        const uint32_t map = MissionCliGetOwnMapId();
        if (map >= MISSIONS)
            return true;
        return ConstMissionGetClientData(map).region != 1;
    }
    // No map yet (the window opened while loading): nowhere to travel from.
    if (MissionCliGetMapId() >= MISSIONS)
        return false;
    return MissionCliGetMapRegion() != 1;
}

bool GuildIsInOwnHall () {
    // The map must be known before its type is asked for; without one the answer is false.
    if (MissionCliGetMapId() >= MISSIONS)
        return false;
    return MissionCliGetMapType() == MAP_TYPE_HALL && !GuildCliTestGuildFlag4(0);
}

uint32_t GuildWndProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGuildWnd>(hdr, data, result);
}

uint32_t GuildNavProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGuildNav>(hdr, data, result);
}
