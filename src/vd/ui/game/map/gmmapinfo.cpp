// The travel dialog (map.h): the picked map's title, thumbnail and description (with the
// guild holding the place, where one can), a district chooser and, for a harbour, the
// ports to sail from. It keeps the destination the player chose; the world map reads it
// with message 70 when the player travels.
#include "vd/ui/game/map/gmmaplocal.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictldistrict.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/ui.h"
#include "vd/ui/uireauth.h"
#include "vd/ui/uitabard.h"

namespace {

// Builds the travel dialog from child frames and keeps one destination record that its controls
// edit. Creation makes the children, chooses a first destination and fills the display; after
// that, notifications from the district chooser and the port list change the record, and Refresh
// redraws title, thumbnail, description and tabard from it. The parent is told only that the
// player wants to travel and then asks for the record by message. Child codes serve both to find a
// frame and to tell notifications apart, so they must stay distinct.
enum : uint32_t { CHILD_BORDER = 0, CHILD_CANCEL = 1, CHILD_TRAVEL = 2, CHILD_DISTRICT = 3, CHILD_GAP = 4,
                  CHILD_PORTS = 5, CHILD_THUMB = 6, CHILD_TABARD = 7, CHILD_DESC = 8, CHILD_PORTS_TITLE = 9,
                  CHILD_TITLE = 10 };

const uint32_t MAP_TYPE_GUILD_HALL = 4;
// The same bit that GmMapGetAccess tests under this name; the two definitions must stay equal.
const uint32_t FLAG_PORTS_ONLY = 0x10000;
const uint32_t DIALOG_FLAGS = 0x28;
const uint32_t PORT_ITEM_STYLES = 0x4000;
const uint32_t PORT_PAGE_STYLES = 0x18000;
const uint32_t NOTIFY_CLICK = 6;
const uint32_t NOTIFY_SELECTED = 8;
const uint32_t ART_TABARD_FRAME = 175175;
const FrameRectF TABARD_INSETS = { 8, 5, 8, 8 };
const unsigned TEXT_STYLE_TITLE = 8;
const uint32_t LANGUAGE_NONE = 18;
const int32_t  TERRITORY_NONE = 7;
enum : TextId { TEXT_CANCEL = 24, TEXT_TRAVEL = 687, TEXT_PORTS = 697, TEXT_HELD = 692, TEXT_GUILD = 510,
                TEXT_LINE = 2, TEXT_FACTION = 694, TEXT_UNHELD = 693, TEXT_GAP = 7, TEXT_NO_FACTION = 3 };

// The tabard of the holding guild, in a frame of its own art.
uint32_t TabardAllianceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiTabardProc;
            return 0;
        case FRAME_MSG_RENDER: {
            // The default handling runs first and its answer is what gets returned; the frame art
            // is added afterwards, and only in the pass that has layer bit 1.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            const FrameRenderMsg * render = (const FrameRenderMsg *)data;
            if (render && (render->layers & 1)) {
                wchar_t path[FILE_ID_MAX_PATH];
                FileIdToPath(ART_TABARD_FRAME, path);
                FrameContentAddArtScaled(hdr.frameId, render->frame, path, { 32, 32 }, 7, 0, 7, nullptr);
            }
            return answer;
        }
        case FRAME_MSG_INSETS:
            if (result)
                *(FrameRectF *)result = TABARD_INSETS;
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// Keeps two maps apart: m_picked is the one the dialog was opened for and stays fixed after
// creation, while m_destination follows the player's choices. For a harbour they differ, since the
// destination is a port. Children are looked up by code each time, so one that was not created
// shows up as a zero id.
class CGmMapInfo : public UiCtlInstance {
public:
    void     OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId PortList () const;
    void    Choose (uint32_t map);
    void    Refresh ();
    void    Notify (const FrameNotifyMsg & n);

    // The destination: a port for a harbour, else the picked map.
    GmMapInfoChoice m_destination = { LANGUAGE_NONE, (uint32_t)-1, GM_MAP_NONE, TERRITORY_NONE };
    // The point given at creation; each render of the right layer draws the pointer from it.
    float    m_anchor[2] = {};
    uint32_t m_picked = GM_MAP_NONE;
};

// The list is the page inside a scrolling view, not the view itself, so list calls must go to this
// id. The result is 0 when the dialog is not a harbour, as no view was created.
FrameId CGmMapInfo::PortList () const {
    const FrameId view = Child(CHILD_PORTS);
    return view ? CtlViewGetPage(view) : 0;
}

// Replaces the whole destination: territory and language fall back to the preferred ones for this
// map and the district to 0, so a district picked for an earlier port is dropped. The display is
// not touched; callers follow up with Refresh.
void CGmMapInfo::Choose (uint32_t map) {
    int32_t territory = 0, language = 0;
    UiGetPreferredDistrict(map, &territory, &language);
    m_destination.mapId = map;
    m_destination.territory = territory;
    m_destination.language = (uint32_t)language;
    m_destination.district = 0;
}

void CGmMapInfo::OnCreate (void * data) {
    // The message data is a pointer to the creation pointer, hence the double indirection.
    const GmMapInfoCreate * create = data ? *(const GmMapInfoCreate * const *)data : nullptr;
    if (!create)
        ErrAssert("msg.createParam", __FILE__, __LINE__);
    // The id indexes the mission data right below, so it has to be valid before the first lookup.
    ASSERT(create->mapId < MISSIONS);
    m_picked = create->mapId;
    const ConstMissionClientData & row = ConstMissionGetClientData(m_picked);
    const bool hall = row.mapType == MAP_TYPE_GUILD_HALL;
    // The row comes from the game data: a guild hall reached only through ports is not a
    // form the dialog has; it opens as a guild hall.
    const bool harbour = (row.flags & FLAG_PORTS_ONLY) && !hall;
    if ((row.flags & FLAG_PORTS_ONLY) && hall)
        LogMsgSrc(2, __FILE__, __LINE__, "Guild hall %u is marked as a harbour: no ports", m_picked);
    const FrameId frame = m_frameId;

    const FrameId border = FrameCreate(frame, 0, CHILD_BORDER, UiCtlBorderProc, nullptr, L"BorderThumb");
    FrameSetClassFlags(border, UiCtlBorderProc, UI_CTLBORDER_OVERLAY, 0);
    FrameSetLayer(border, 2);
    const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
    FrameCreate(frame, 0x222000, CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, L"BtnCancel");
    const CtlBtnCreateParam travel = { TextFromId(TEXT_TRAVEL) };
    FrameCreate(frame, 0x224000, CHILD_TRAVEL, UiCtlBtnProc, (void *)&travel, L"BtnTravel");
    // A guild hall gets no district chooser, which is why Refresh checks that this child exists.
    if (!hall)
        FrameCreate(frame, 0x1000, CHILD_DISTRICT, UiCtlDistrictProc, nullptr, L"District");
    // Starts without a map; Refresh at the end of creation sends the real one.
    FrameSetLayer(FrameCreate(frame, 0x1000, CHILD_THUMB, UiCtlThumbProc, (void *)(uintptr_t)GM_MAP_NONE,
        L"ImgThumb"), 0);
    FrameSetLayer(FrameCreate(frame, 0, CHILD_TABARD, TabardAllianceProc, nullptr, L"TabardAlliance"), 1);
    const CtlViewChildParams descPage = { 0, CtlTextMlProc, nullptr };
    FrameCreate(frame, 0x20000, CHILD_DESC, UiCtlViewProc, (void *)&descPage, L"TxtDesc");
    const FrameId title = FrameCreate(frame, 0xA4000, CHILD_TITLE, CtlTextProc, nullptr, L"TxtTitle");
    FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    if (harbour) {
        FrameCreate(frame, 0x4000, CHILD_GAP, UiCtlGapProc, nullptr, L"GapPorts");
        const CtlViewChildParams portPage = { PORT_PAGE_STYLES, CtlFrameListSelProc, nullptr };
        const FrameId view = FrameCreate(frame, 0x20000, CHILD_PORTS, UiCtlViewProc, (void *)&portPage, L"ListPorts");
        FrameAddClass(view, UiCtlBorderProc, 0);
        const CtlTextCreateParam portsTitle = { TextFromId(TEXT_PORTS) };
        FrameSetTextStyle(FrameCreate(frame, 0x80000, CHILD_PORTS_TITLE, CtlTextProc, (void *)&portsTitle,
            L"TxtPorts"), TEXT_STYLE_TITLE);
        TArray<uint32_t> ports(8);
        // The list may hold ports of the harbour's own world and repeats; the loop below filters
        // both, along with ids outside the game data.
        GmMapGetPortList(row.world, &ports);
        const FrameId page = PortList();
        for (unsigned i = 0; i < ports.Count() && page; ++i) {
            // A chapter's hub may also be the first chapter's: each port once.
            if (ports[i] >= MISSIONS || ConstMissionGetClientData(ports[i]).world == row.world
                || CtlFrameListGetItemFrameId(page, ports[i]))
                continue;
            const CodedString * name = TextFromId(ConstMissionGetClientData(ports[i]).nameText);
            // The item's code is the map id. The duplicate test above, the selection read below
            // and the selection notification all depend on that.
            CtlFrameListAddItem(page, PORT_ITEM_STYLES, ports[i], UiCtlSelectTextProc, (void *)&name);
        }
    }
    FrameSetName(frame, hall ? L"GmMapInfo-GuildHall" : harbour ? L"GmMapInfo-UsingPortList" : L"GmMapInfo");

    m_anchor[0] = create->point[0];
    m_anchor[1] = create->point[1];
    if (harbour) {
        // The mission bits may have changed since the tag was shown: a harbour may have no
        // port left to sail from. Nothing to travel to then.
        uint32_t port = GM_MAP_NONE;
        const FrameId page = PortList();
        // Read only after the list is filled: the port the list reports as selected becomes the
        // first destination. Without one the destination keeps no map, and Refresh shows the
        // harbour itself.
        if (page && CtlFrameListGetSelection(page, &port) && port < MISSIONS)
            Choose(port);
        else {
            LogMsgSrc(1, __FILE__, __LINE__, "Harbour %u has no port to sail from: no travel", m_picked);
            FrameEnable(Child(CHILD_TRAVEL), false);
        }
    }
    else
        Choose(m_picked);
    // Needs all children and the destination in place, so it comes after both.
    Refresh();
    // Guild holdings may change while the dialog is open; this message leads to another Refresh.
    FrameSubscribeMsg(frame, GUILD_UI_MSG_LOCATIONS);
}

// Rebuilds everything shown from m_destination and m_picked without changing either, so it can be
// called again at any time after creation, and a district the player chose survives a guild
// update.
void CGmMapInfo::Refresh () {
    const uint32_t shown = m_destination.mapId < MISSIONS ? m_destination.mapId : m_picked;
    const ConstMissionClientData & row = ConstMissionGetClientData(shown);
    if (const FrameId district = Child(CHILD_DISTRICT); district && m_destination.mapId < MISSIONS) {
        // The chooser is given the successor's id where the row names one, but the destination,
        // thumbnail and title keep the map's own id.
        uint32_t districtMap = m_destination.mapId;
        if (row.flags & CONST_MISSION_SHOW_SUCCESSOR)
            districtMap = row.successor;
        if (districtMap < MISSIONS) {
            UiDistrict choice = { districtMap, m_destination.territory, m_destination.language,
                                  m_destination.district };
            FrameSendMsg(district, UI_CTLDISTRICT_MSG_SET, &choice, nullptr);
        }
        else
            LogMsgSrc(2, __FILE__, __LINE__, "Map %u stands for a successor the game data lacks", shown);
    }
    FrameSendMsg(Child(CHILD_THUMB), UI_CTLTHUMB_MSG_SET_MAP, (void *)(uintptr_t)shown, nullptr);
    CtlTextSetCodedText(Child(CHILD_TITLE), TextFromId(row.nameText));

    // A place a guild can hold carries a faction threshold.
    const GuildLocation * guild = row.value10 ? GuildCliFindLocation(shown) : nullptr;
    TArray<wchar_t> text(128);
    // The text takes one of three forms: holder, faction line and gap before the description; the
    // unheld note and gap before it; or the description alone. A threshold of 500 with no guild
    // found gives the second.
    if (row.value10) {
        if (guild) {
            // The two encoded pieces are parameters of the longer text, so they are built first
            // and stay alive until both have been appended.
            TArray<wchar_t> name(48), faction(48);
            TextEncodeToBufferV(&name, TEXT_GUILD, TEXT_PARAM_STR_FIRST, guild->name, TEXT_PARAM_STR_FIRST + 1,
                guild->tag, 0);
            // Only kinds 0 and 1 have a faction text; other values take the neutral one instead of
            // reaching the lookup.
            TextEncodeToBuffer(&faction, guild->kind <= 1 ? ConstCharGetFactionText(guild->kind) : TEXT_NO_FACTION);
            TextAppendEncode(&text, TEXT_HELD, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0);
            TextAppendId(&text, TEXT_LINE);
            TextAppendEncode(&text, TEXT_FACTION, TEXT_PARAM_CODED_FIRST + 1, faction.Ptr(), 1, guild->word, 0);
        }
        else
            TextAppendId(&text, TEXT_UNHELD);
        TextAppendId(&text, TEXT_GAP);
    }
    const CodedString * description = TextAppendId(&text, row.descText);
    if (const FrameId view = Child(CHILD_DESC))
        if (const FrameId page = CtlViewGetPage(view))
            CtlTextMlSetText(page, description);

    const FrameId tabard = Child(CHILD_TABARD);
    if (guild) {
        // The design holds a pointer to the cape, so this local copy has to outlive the message
        // sent below.
        GuildCape cape;
        memcpy(cape.words, guild->cape, sizeof(cape.words));
        UiTabardDesign design = { 0, &cape };
        FrameSendMsg(tabard, UI_TABARD_MSG_SET, &design, nullptr);
    }
    // Runs on each refresh in both directions, so moving from a held port to an unheld one hides
    // the old tabard.
    FrameShow(tabard, guild != nullptr);
}

// Turns child notifications into changes of the destination or messages to the parent; codes and
// notifications not listed are ignored.
void CGmMapInfo::Notify (const FrameNotifyMsg & n) {
    switch (n.childCode) {
        case CHILD_CANCEL:
            // Destroying the frame may end this object too. No member is touched afterwards: the
            // switch ends and OnMsg returns 0. Keep it that way.
            if (n.notifyId == NOTIFY_CLICK)
                FrameDestroy(m_frameId);
            break;
        case CHILD_TRAVEL:
            // The notification carries no destination; the parent fetches it with
            // GM_MAP_INFO_MSG_CHOICE, so the dialog must still exist at that point.
            if (n.notifyId == NOTIFY_CLICK)
                FrameNotifyParent(m_frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
            break;
        case CHILD_DISTRICT:
            if (n.notifyId == UI_CTLDISTRICT_NOTIFY_CHOSEN && n.value1) {
                // The map in this record is left out on purpose: the chooser may have been given a
                // successor's id, and taking it over would change the destination. No Refresh is
                // needed, as nothing else shown depends on the district.
                const UiDistrict * d = (const UiDistrict *)n.value1;
                m_destination.territory = d->territory;
                m_destination.language = d->language;
                m_destination.district = d->instance;
            }
            break;
        case CHILD_PORTS:
            if (n.notifyId == NOTIFY_SELECTED && (uint32_t)n.value1 < MISSIONS) {
                // Choose must come first, because Refresh reads the destination it sets.
                Choose((uint32_t)n.value1);
                Refresh();
            }
            else if (n.notifyId == CTL_FLIST_NOTIFY_ITEM && n.value1) {
                // The list wraps the item's own notification in its own: value1 is the inner
                // notification, whose value1 in turn is the mouse message. Both levels are checked
                // for null before use.
                const FrameNotifyMsg * item = (const FrameNotifyMsg *)n.value1;
                const FrameMouseMsg * mouse = (const FrameMouseMsg *)item->value1;
                // Activating a port with flag bit 1 set acts like the travel button, provided a
                // destination has been chosen.
                if (item->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED && mouse && (mouse->flag & 1)
                    && m_destination.mapId < MISSIONS)
                    FrameNotifyParent(m_frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
            }
            break;
        default:
            break;
    }
}

uint32_t CGmMapInfo::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            // The base class handles the render first; the pointer to the anchor is then added in
            // the pass with layer bit 1.
            const uint32_t answer = UiCtlInstance::OnMsg(hdr, data, result);
            const FrameRenderMsg * render = (const FrameRenderMsg *)data;
            if (render && (render->layers & 1))
                GmMapBuildAnchorPointer(m_frameId, m_anchor, *render);
            return answer;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            Notify(*(const FrameNotifyMsg *)data);
            return 0;
        case GM_MAP_INFO_MSG_CHOICE:
            // The caller owns the buffer and receives a copy, so later choices in the dialog do
            // not alter what it holds.
            if (!result)
                ErrAssert("travelDestination", __FILE__, __LINE__);
            *(GmMapInfoChoice *)result = m_destination;
            return 0;
        case GUILD_UI_MSG_LOCATIONS:
            Refresh();
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// Answers the base class request and returns true to mark it as handled; for other messages it
// returns false and leaves the answer untouched.
bool InfoPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
    base->baseProc = UiCtlDlgProc;
    // The flags are merged in, so those already set in the message are kept.
    base->baseFlags |= DIALOG_FLAGS;
    *answer = 0;
    return true;
}

} // namespace

// Entry point for the frame system: the template ties the window to a CGmMapInfo and is given
// InfoPre as its filter.
uint32_t GmMapInfoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmMapInfo, InfoPre>(hdr, data, result);
}
