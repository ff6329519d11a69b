// The guild window's alliance page (see guild.h): the alliance leader's cape and the
// alliance's guilds by role, the buttons to remove a guild, cancel an invitation, leave
// the alliance, leave the own hall or travel to a guild's hall, the incoming alliance
// invitations and, for the leading guild's leader, the invitation edit.
#include "vd/ui/game/guild/guild.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/guild/guildlocal.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uitabard.h"

namespace {

// Child codes of the page. They share one number space with the button codes 3 to 7 in s_buttons,
// so a new child must avoid both sets; OnChildNotify tells the children apart by code alone.
const uint32_t PAGE_CHILD_LIST     = 0;
const uint32_t PAGE_CHILD_CAPE     = 1;
const uint32_t PAGE_CHILD_INVITES  = 2;
const uint32_t PAGE_CHILD_CONFIRM  = 8;
const uint32_t ROW_CHILD_SELECT    = 0;
const uint32_t ROW_CHILD_TABARD    = 1;
const uint32_t ROW_CHILD_FACTION   = 2;
const uint32_t ROW_CHILD_TITLE     = 3;
const uint32_t ROW_CHILD_DATE      = 4;

// A role is at once the index into s_roleText, the category's item code in the list and the bit
// number in m_allianceCollapsed. Role 0 stands for none, which is why the loops over categories
// start at 1.
const uint32_t ROLE_INVITED        = 1;
const uint32_t ROLE_MEMBER         = 2;
const uint32_t ROLES               = 4;
const uint32_t LIST_STYLES         = 0x100;
const uint32_t CAPE_STYLES         = 0x6100;
const uint32_t BUTTON_STYLES       = 0x20100;
const uint32_t ROW_TEXT_STYLES     = 0x80000;
const uint32_t CONFIRM_STYLES      = 0x254030;
const uint32_t COLOR_NORMAL        = 0xFFF0F0F0;
const uint32_t COLOR_SELECTED      = 0xFFFFEAB8;
const uint32_t DRAW_FLAGS          = 16;
// Lowest guild status at which the invitation edit is offered: at 19 the invited category shows
// text 33165 instead, at 20 the check passes.
const uint32_t STATUS_INVITE       = 20;
const float    LINE                = 20;
const float    BUTTON_MIN          = 150;

// Indexed by role, so the order must follow the role numbers. Entry 0 has no text because the list
// makes no category for role 0.
const TextId   s_roleText[ROLES] = { TEXT_ID_NONE, 506, 505, 504 };

struct ButtonDef {
    uint32_t code;
    TextId   text;
};
// The position in the table is the EGuildAllianceButton value, used to index the shown and enabled
// flags and passed to Press; code is the child code of the button's frame. The order here is also
// the order along the x axis in OnLayout. The assert below checks the number of entries, not their
// order.
const ButtonDef s_buttons[] = {
    { 6, 509 },     // GUILD_ALLIANCE_CANCEL_INVITE
    { 3, 507 },     // GUILD_ALLIANCE_REMOVE
    { 4, 565 },     // GUILD_ALLIANCE_LEAVE
    { 5, 512 },     // GUILD_ALLIANCE_LEAVE_HALL
    { 7, 508 },     // GUILD_ALLIANCE_TRAVEL
};
static_assert(ARRSIZE(s_buttons) == GUILD_ALLIANCE_BUTTONS, "s_buttons out of step with EGuildAllianceButton");

// Messages of the list and its categories.
const uint32_t LIST_MSG_ADD        = 70;    // data: const GuildAllianceEntry *
// Messages 70, 71 and 73 to 76 go from the page to the list, which finds the category concerned;
// 72 goes on from a category to one row. Notifications take the way back: row, category, list,
// page.
const uint32_t LIST_MSG_REMOVE     = 71;    // value: guild id
const uint32_t LIST_MSG_CLEAR      = 73;
// Non-zero keeps the invited category in place even without rows, because it carries the
// invitation edit.
const uint32_t LIST_MSG_KEEP       = 74;    // value
// Besides answering with the guild id, this selects that guild's row; the answer is 0 when there
// is none.
const uint32_t LIST_MSG_FIRST      = 75;    // result: uint32_t guild id
const uint32_t LIST_MSG_REFILL     = 76;    // value: guild id
const uint32_t ROW_MSG_REFILL      = 72;
const uint32_t ROW_NOTIFY_DOUBLE   = 8;     // a double click on the row; value1 its guild
const uint32_t CAT_NOTIFY_CHOSEN   = 9;     // a row of the category chosen; value1 its guild

FrameId Child (FrameId frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// Folds a role outside the table into 0, so that it can index s_roleText and serve as a shift
// count: 3 stays 3, 4 becomes 0.
uint32_t Role (uint32_t role) {
    return role < ROLES ? role : 0;
}

//===========================================================================
// Row
//===========================================================================
class CGuildAllianceRow : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CTL_FLIST_ITEM_MSG_UNSELECT:
            case CTL_FLIST_ITEM_MSG_SELECT: {
                const bool selected = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
                GuildSetColor(Child(m_frameId, ROW_CHILD_TITLE), selected ? COLOR_SELECTED : COLOR_NORMAL);
                // The flag itself travels in the data pointer, 1 or 0; it is not an address.
                FrameSendMsg(Child(m_frameId, ROW_CHILD_SELECT), GM_CTL_SELECTION_MSG_SELECT,
                    (void *)(uintptr_t)selected, nullptr);
                return 0;
            }
            case ROW_MSG_REFILL:
                // With the entry: the server's update of it (its date may have changed).
                if (const GuildAllianceEntry * entry = (const GuildAllianceEntry *)data) {
                    // A refill without an entry, as LIST_MSG_REFILL causes, leaves the role and
                    // date of the last entry standing and only reads the guild client again.
                    m_role = entry->role;
                    m_date = entry->value;
                }
                Fill();
                return 0;
            case GUILD_UI_MSG_GUILD_FULL:
            case GUILD_UI_MSG_GUILD: {
                // Each row subscribes to the guild records, so a row also hears of other guilds
                // and must compare the id before it fills itself.
                const GuildMsgGuild * guild = (const GuildMsgGuild *)data;
                if (guild && guild->guildId == m_guildId)
                    Fill();
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // The create parameter is a pointer to the entry pointer, matching the &record that the
        // category's Add passes. The row copies the three values it needs and keeps no pointer to
        // the entry.
        const GuildAllianceEntry * const * param = GuildCreateParam<const GuildAllianceEntry *>(data);
        const GuildAllianceEntry * entry = param ? *param : nullptr;
        ASSERT(entry);
        m_guildId = entry->guildId;
        m_role = entry->role;
        m_date = entry->value;
        // RowSortsAfter receives only frame ids and reads the guild id back from this user data,
        // so a row without it could not be sorted by name.
        FrameSetUserData(m_frameId, m_guildId);
        FrameCreate(m_frameId, 0, ROW_CHILD_SELECT, GmCtlSelectionProc, nullptr, L"Selection");
        FrameSetLayer(Child(m_frameId, ROW_CHILD_SELECT), -1);
        const UiTabardDesign design = { 0, nullptr };
        // The cape starts hidden and without a design; Fill hands the frame to GuildShowCape
        // together with the guild id.
        FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, ROW_CHILD_TABARD, UiTabardProc, (void *)&design, L"Tabard");
        const FrameId faction = GuildCreateText(m_frameId, ROW_TEXT_STYLES, ROW_CHILD_FACTION, CtlTextProc, nullptr,
            L"TxtFaction");
        FrameSetTextStyle(faction, 2);
        const FrameId title = GuildCreateText(m_frameId, ROW_TEXT_STYLES, ROW_CHILD_TITLE, CtlTextProc, nullptr,
            L"TxtTitle");
        FrameSetTextStyle(title, 7);
        GuildSetColor(title, COLOR_NORMAL);
        const FrameId date = GuildCreateText(m_frameId, ROW_TEXT_STYLES, ROW_CHILD_DATE, CtlTextProc, nullptr,
            L"TxtJoinDate");
        FrameSetTextStyle(date, 2);
        for (uint32_t id : { ROW_CHILD_FACTION, ROW_CHILD_TITLE, ROW_CHILD_DATE })
            FrameSendMsg(Child(m_frameId, id), CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
        FrameSetName(m_frameId, L"GuildAllianceMember");
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_GUILD_FULL);
        FrameSubscribeMsg(m_frameId, GUILD_UI_MSG_GUILD);
        // Comes after the children are made, since Fill looks them up by code to set their texts.
        Fill();
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        // Bit 0 of the mouse flag marks the double click, sent as 8; a plain press, or a message
        // without data, goes up as 7. Both carry the guild id.
        FrameNotifyParent(m_frameId, mouse && (mouse->flag & 1) ? 8 : 7, m_guildId, 0);
    }
    // The message's value (not a pointer): 1 the mouse entered, 0 it left; the leaving
    // is also heard while the row goes, after its children.
    void OnMouseOver (void * data) override {
        if (const FrameId select = Child(m_frameId, ROW_CHILD_SELECT))
            FrameSendMsg(select, GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // With a width of 300 and the measured height of 40, the cape takes a 40 by 40 square, the
        // title starts at x 40 and is 260 wide, and the other half of the height is split into
        // date at x 40 and faction at x 170, each 130 wide.
        const float w = layout.width, h = layout.height, half = h / 2;
        FrameSetRect(Child(m_frameId, ROW_CHILD_SELECT), { 0, 0 }, { w, h });
        FrameSetRect(Child(m_frameId, ROW_CHILD_TABARD), { 0, 0 }, { h, h });
        FrameSetRect(Child(m_frameId, ROW_CHILD_TITLE), { h, half }, { w - h, half });
        FrameSetRect(Child(m_frameId, ROW_CHILD_DATE), { h, 0 }, { (w - h) / 2, half });
        FrameSetRect(Child(m_frameId, ROW_CHILD_FACTION), { h + (w - h) / 2, 0 }, { (w - h) / 2, half });
    }
    void OnMeasure (void * data) override {
        // Takes the width it is offered and asks for two text lines, 2 * 20 = 40 high; OnLayout
        // relies on this when it halves the height.
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        *measure.answer = { measure.width, 2 * LINE };
    }

private:
    void Fill () {
        // Rereads everything but the role and date from the guild client, so it can be called
        // again whenever the guild's record or entry changes.
        uint32_t faction, points;
        GuildCliGetGuildFactionInfo(m_guildId, &faction, &points);
        GuildSetText(Child(m_frameId, ROW_CHILD_FACTION), TextEncode(34456, TEXT_PARAM_NUM_FIRST, points, 0));
        // A guild whose name or tag is not known yet keeps its place with what is known;
        // its record's arrival (0x100000CE, 0x100000CF) fills it.
        if (!GuildCliGetName(m_guildId) || !GuildCliGetTag(m_guildId))
            LogMsg(1, "Guild: alliance guild %u shown before its record", m_guildId);
        GuildSetText(Child(m_frameId, ROW_CHILD_TITLE), GuildTitleText(m_guildId));
        const FrameId date = Child(m_frameId, ROW_CHILD_DATE);
        // The date's text depends on the role: 31678 for an invited guild, 566 for the others. A
        // date of 0 means there is none; the text is then left alone and its frame hidden below.
        if (m_date)
            GuildSetText(date, TextEncode(m_role == ROLE_INVITED ? 31678 : 566, TEXT_PARAM_CODED_FIRST,
                GuildDate(m_date), 0));
        FrameShow(date, m_date != 0);
        GuildShowCape(Child(m_frameId, ROW_CHILD_TABARD), m_guildId);
    }

    uint32_t m_guildId = 0;
    uint32_t m_role = 0;
    uint32_t m_date = 0;
};

//===========================================================================
// Category
//===========================================================================
bool RowSortsAfter (FrameId a, FrameId b) {
    // True puts a after b. The names are looked up at each comparison, so a name that arrives
    // later changes the order only once the row is placed again, which the category's Refill does.
    const wchar_t * left = GuildCliGetName(FrameGetUserData(a));
    const wchar_t * right = GuildCliGetName(FrameGetUserData(b));
    // Rows whose name is not known yet keep their place.
    if (!left || !right)
        return false;
    return StrCmp(left, right, GUILD_NAME_CHARS) > 0;
}

// The guilds of one role, as rows under a header that can be collapsed. The list decides which
// category a guild belongs to; the category keeps its rows, their count and the header in step and
// passes choices up. The invited category alone also has extras, an information text and the
// invitation edit, and alone listens to the guild client for them.
class CGuildAllianceCategory : public CGuildCategory {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GUILD_UI_MSG_ALLIANCE_ENTRY: {
                const GuildAllianceEntry * entry = (const GuildAllianceEntry *)data;
                // An entry of the player's own guild may change who leads the alliance, on which
                // the extras depend. Rows are not touched here: the page sends entries to the
                // list, which adds or refills them.
                if (entry && entry->guildId == GuildCliGetPlayerGuildId())
                    UpdateExtras();
                return 0;
            }
            case GUILD_UI_MSG_RANK:
            case GUILD_UI_MSG_FACTION:
            case GUILD_UI_MSG_STATUS:
                UpdateExtras();
                return 0;
            default:
                return CGuildCategory::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        const uintptr_t * role = GuildCreateParam<uintptr_t>(data);
        // The parameter holds the role as a number, not an address; without one, or with one out
        // of range, the role is 0.
        m_role = role ? Role((uint32_t)*role) : 0;
        // The last argument is whether to start open. With m_allianceCollapsed at 4, role 2 gives
        // (4 >> 2) & 1 = 1 and starts closed, while roles 1 and 3 start open.
        BuildCategory(TextFromId(s_roleText[m_role]), RowSortsAfter,
            !((GuildContextGet()->m_allianceCollapsed >> m_role) & 1));
        if (m_role == ROLE_INVITED) {
            for (uint32_t msg : { GUILD_UI_MSG_ALLIANCE_ENTRY, GUILD_UI_MSG_RANK, GUILD_UI_MSG_FACTION,
                                  GUILD_UI_MSG_STATUS })
                FrameSubscribeMsg(m_frameId, msg);
            UpdateExtras();
        }
    }

    void Add (const GuildAllianceEntry & entry) {
        const GuildAllianceEntry * record = &entry;
        // A guild already listed is left alone; a second row would have the same item id, and
        // m_total would no longer match the rows.
        if (CtlFrameListGetItemFrameId(Rows(), entry.guildId))
            return;
        // The guild id is the item id, which is how Remove, Refill and the selection find the row.
        // The parameter is the address of a local variable, valid only during this call, and the
        // row reads it in its OnCreate.
        CtlFrameListAddItem(Rows(), 0, entry.guildId, UiCtlInstanceProc<CGuildAllianceRow>, (void *)&record);
        ++m_total;
        UpdateHeader();
    }
    bool Remove (uint32_t guildId) {
        if (!CtlFrameListGetItemFrameId(Rows(), guildId))
            return false;
        FrameSendMsg(Rows(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)guildId, nullptr);
        // Only the count and header are brought up to date here. A category left empty stays until
        // the list's Drop removes it.
        --m_total;
        UpdateHeader();
        return true;
    }
    // The row of the guild filled again, from its entry when one is given; false when the
    // category has no such row.
    bool Refill (uint32_t guildId, const GuildAllianceEntry * entry = nullptr) {
        const FrameId row = CtlFrameListGetItemFrameId(Rows(), guildId);
        if (!row)
            return false;
        FrameSendMsg(row, ROW_MSG_REFILL, (void *)entry, nullptr);
        // The refill may have brought the guild's name, and with it another place in the sorted
        // order.
        FrameSendMsg(Rows(), CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)guildId, nullptr);
        return true;
    }
    uint32_t First () const {
        FrameId row = 0;
        uint32_t guildId = 0;
        // The search is for the first shown row, and finding one also selects it, so the caller
        // gets an id whose row is already marked. 0 means no row was found.
        CtlFrameListGetRelativeShownItem(Rows(), CTL_FLIST_REL_FIRST, 0, &row, &guildId);
        if (row)
            CtlFrameListSelect(Rows(), guildId);
        return row ? guildId : 0;
    }
    void ClearSelection () {
        CtlFrameListClearSelection(Rows());
    }
    bool IsSelected (uint32_t guildId) const {
        uint32_t selected = 0;
        return CtlFrameListGetSelection(Rows(), &selected) && selected == guildId;
    }

private:
    void OnToggled (bool open) override {
        uint32_t & bits = GuildContextGet()->m_allianceCollapsed;
        // Opening clears the role's bit and closing sets it: closing role 3 turns 0 into 8,
        // opening it again turns 8 back into 0. The bits live in the guild context, so a category
        // built later starts the same way.
        bits = open ? bits & ~(1u << m_role) : bits | (1u << m_role);
    }
    void OnGroupNotify (const FrameNotifyMsg & notify) override {
        if (notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        // Notifications arrive nested: value1 of the outer one points to the one the category's
        // child sent, and for a row's double click that one's value1 points in turn to the row's
        // own. Each level is checked for null before it is read.
        const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
        if (item.childCode != GUILD_CAT_ITEM_LIST)
            return;
        // A row's press (its 7) is the rows' selection, which they report as their 8
        // {guild}; a row's double click comes as its own 8. The category's list takes a 7
        // for a selection of its own, so the choice goes up as 9 {guild}.
        if (item.notifyId == CTL_FLIST_NOTIFY_SELECTED)
            FrameNotifyParent(m_frameId, CAT_NOTIFY_CHOSEN, item.value1, 0);
        else if (item.notifyId == CTL_FLIST_NOTIFY_ITEM && item.value1) {
            const FrameNotifyMsg & row = *(const FrameNotifyMsg *)item.value1;
            if (row.notifyId == ROW_NOTIFY_DOUBLE) {
                // The row is selected before the double click goes up, because the page acts on
                // the selected guild.
                CtlFrameListSelect(Rows(), (uint32_t)row.value1);
                FrameNotifyParent(m_frameId, ROW_NOTIFY_DOUBLE, row.value1, 0);
            }
        }
    }
    void UpdateHeader () {
        const CodedString * base = TextFromId(s_roleText[m_role]);
        // The count is shown from two guilds on: with one, or none, the header is the plain role
        // name, with five it is text 33692 made of the role name and 5.
        SetTitle(m_total > 1 ? TextEncode(33692, TEXT_PARAM_CODED_FIRST, base, TEXT_PARAM_NUM_FIRST, m_total, 0) : base);
    }
    void UpdateExtras () {
        if (m_role != ROLE_INVITED)
            return;
        const bool leads = GuildCliIsAllianceLeader();
        const uint32_t status = GuildCliGetGuildStatus(0);
        uint32_t faction, points;
        GuildCliGetGuildFactionInfo(0, &faction, &points);
        const bool observing = MissionCliIsObserver();
        // The first condition that fails picks the text: an observer gets none, a guild that does
        // not lead 33164, a status below 20 33165, no faction 33162. With all met it is 514. A
        // leading guild of status 25 without a faction therefore reads 33162.
        const TextId info = observing ? 0 : !leads ? 33164 : status < STATUS_INVITE ? 33165
                          : faction == GUILD_FACTION_NONE ? 33162 : 514;
        // True in exactly the case that yields text 514 above; the two lines test the same
        // conditions and must be changed together.
        const bool edit = !observing && leads && status >= STATUS_INVITE && faction != GUILD_FACTION_NONE;
        SetExtras(info, edit, 0);
    }

    uint32_t m_role = 0;
};

//===========================================================================
// List
//===========================================================================
class CGuildAllianceList : public TGuildCategoryList<CGuildAllianceCategory> {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case LIST_MSG_ADD:
                if (data)
                    Add(*(const GuildAllianceEntry *)data);
                return 0;
            case LIST_MSG_REMOVE:
                Remove((uint32_t)(uintptr_t)data);
                return 0;
            case LIST_MSG_CLEAR:
                for (uint32_t role = 1; role < ROLES; ++role) {
                    if (Category(role))
                        FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)role, nullptr);
                }
                // The loop has removed the invited category as well; if it is to be kept, this
                // makes it again, empty.
                SetKeep(m_keep);
                return 0;
            case LIST_MSG_KEEP:
                SetKeep(data != nullptr);
                return 0;
            case LIST_MSG_FIRST:
                if (result)
                    *(uint32_t *)result = First();
                return 0;
            case LIST_MSG_REFILL:
                // The sender knows only the guild id, not its role, so each category is asked;
                // those without the row do nothing.
                for (uint32_t role = 1; role < ROLES; ++role) {
                    if (CGuildAllianceCategory * category = Category(role))
                        category->Refill((uint32_t)(uintptr_t)data);
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        // The category's own notification, wrapped by the list; its childCode is the category's
        // role.
        const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
        if (item.notifyId == CAT_NOTIFY_CHOSEN) {
            // One selection over all categories.
            for (uint32_t role = 1; role < ROLES; ++role) {
                CGuildAllianceCategory * category = Category(role);
                // Each category has its own row list with its own selection, so choosing in one
                // does not clear the others by itself. The category that reported is left out to
                // keep the new choice.
                if (category && role != item.childCode)
                    category->ClearSelection();
            }
            FrameNotifyParent(m_frameId, 7, item.value1, 0);
        }
        else if (item.notifyId == ROW_NOTIFY_DOUBLE)
            FrameNotifyParent(m_frameId, 8, item.value1, 0);
    }

private:
    CGuildAllianceCategory * Make (uint32_t role) {
        // The second argument falls as the role rises, ~3 being 0xFFFFFFFC and ~1 0xFFFFFFFE, in
        // line with First, which goes from role 3 down.
        return TGuildCategoryList::Make(role, ~role);
    }
    void Add (const GuildAllianceEntry & entry) {
        const uint32_t role = Role(entry.role);
        // Role 0 covers both a missing role and one outside the table. The log shows the role as
        // it came, before folding.
        if (!role || !entry.guildId) {
            LogMsg(2, "Guild: alliance entry of guild %u, role %u skipped", entry.guildId, entry.role);
            return;
        }
        // An entry already in its role's category is updated in place, keeping its row and
        // the row's selection; one whose role changed moves to its role's category.
        if (CGuildAllianceCategory * category = Category(role))
            if (category->Refill(entry.guildId, &entry))
                return;
        // Takes the guild out of its former category first, so that it has one row at most. When
        // guild 12 goes from role 1 to role 2, category 2 has no row to refill, category 1 loses
        // its row and, if then empty and not kept, goes too, and category 2 is made if needed and
        // gets the row.
        Remove(entry.guildId);
        Make(role)->Add(entry);
    }
    void Drop (uint32_t role) {
        CGuildAllianceCategory * category = Category(role);
        // The invited category outlives its last row while m_keep is set; the other categories go
        // as soon as they are empty.
        if (!category || !category->Empty() || (role == ROLE_INVITED && m_keep))
            return;
        FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)role, nullptr);
    }
    // A removed row that was selected takes the page's selection with it (7 {0}).
    void Remove (uint32_t guildId) {
        for (uint32_t role = 1; role < ROLES; ++role) {
            CGuildAllianceCategory * category = Category(role);
            // Read before the removal, since the selection can no longer be asked for once the row
            // is gone.
            const bool selected = category && category->IsSelected(guildId);
            if (category && category->Remove(guildId)) {
                // May destroy the category, so the pointer must not be used after this.
                Drop(role);
                if (selected)
                    FrameNotifyParent(m_frameId, 7, 0, 0);
                return;
            }
        }
    }
    void SetKeep (bool keep) {
        // Set before the category is made or dropped, because Drop reads it. Turning it off
        // removes the invited category only if it has no rows.
        m_keep = keep;
        if (keep)
            Make(ROLE_INVITED);
        else
            Drop(ROLE_INVITED);
    }
    uint32_t First () {
        // Goes from the highest role down and stops before 0, so the unsigned counter does not
        // wrap. The first category that has rows gives the answer.
        for (uint32_t role = ROLES - 1; role >= 1; --role) {
            CGuildAllianceCategory * category = Category(role);
            if (category && !category->Empty())
                return category->First();
        }
        return 0;
    }

    // Survives LIST_MSG_CLEAR, so the invited category comes back after the alliance was cleared
    // without a new LIST_MSG_KEEP.
    bool m_keep = false;
};

//===========================================================================
// Page
//===========================================================================
class CGuildAlliance : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GUILD_UI_MSG_ALLIANCE_ENTRY: {
                const GuildAllianceEntry * entry = (const GuildAllianceEntry *)data;
                if (!entry)
                    return 0;
                SendList(LIST_MSG_ADD, (void *)entry);
                // Only the own guild's entry can alter what the player may do as its member, so
                // the invited category and the buttons are reconsidered for it alone.
                if (entry->guildId && entry->guildId == GuildCliGetPlayerGuildId()) {
                    SendList(LIST_MSG_KEEP, (void *)(uintptr_t)Keep());
                    UpdateButtons();
                }
                if (entry->role == GUILD_ROLE_LEADER)
                    GuildShowCape(Child(m_frameId, PAGE_CHILD_CAPE), GuildCliGetAllianceLeader());
                return 0;
            }
            case GUILD_UI_MSG_ALLIANCE_REMOVED:
                if (data) {
                    const uint32_t guildId = *(const uint32_t *)data;
                    SendList(LIST_MSG_REMOVE, (void *)(uintptr_t)guildId);
                    // The list reports 7 {0} if the removed row was selected there; this also
                    // clears a selection for which the list has no row.
                    if (guildId == m_selectedGuildId)
                        Select(0);
                }
                return 0;
            case GUILD_UI_MSG_ALLIANCE_CLEARED:
                // Clearing the list sends no notification about the lost selection, unlike
                // removing a single guild, so the page drops it here.
                Select(0);
                SendList(LIST_MSG_CLEAR, nullptr);
                return 0;
            case GUILD_UI_MSG_RANK:
                SendList(LIST_MSG_KEEP, (void *)(uintptr_t)Keep());
                UpdateButtons();
                return 0;
            case GUILD_UI_MSG_GUILD_FULL:
            case GUILD_UI_MSG_GUILD: {
                const GuildMsgGuild * guild = (const GuildMsgGuild *)data;
                if (!guild)
                    return 0;
                SendList(LIST_MSG_REFILL, (void *)(uintptr_t)guild->guildId);
                if (guild->guildId == GuildCliGetAllianceLeader())
                    GuildShowCape(Child(m_frameId, PAGE_CHILD_CAPE), guild->guildId);
                UpdateButtons();
                return 0;
            }
            case GUILD_UI_MSG_INVITE_ADDED:
            case GUILD_UI_MSG_INVITE_REMOVED:
                UpdateInvites();
                return 0;
            case GUILD_UI_MSG_RESULT: {
                const uint32_t * words = (const uint32_t *)data;
                // The first word is the transaction's id. Results of other requests are passed
                // over, and the match frees the page for its next request and lets the buttons be
                // worked out without one pending.
                if (words && m_transactionId && words[0] == m_transactionId) {
                    m_transactionId = 0;
                    UpdateButtons();
                }
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        FrameCreate(m_frameId, LIST_STYLES, PAGE_CHILD_LIST, UiCtlInstanceProc<CGuildAllianceList>, nullptr, nullptr);
        const UiTabardDesign design = { 0, nullptr };
        const FrameId cape = FrameCreate(m_frameId, CAPE_STYLES, PAGE_CHILD_CAPE, UiTabardProc, (void *)&design, nullptr);
        FrameSetLayer(cape, -1);
        for (unsigned i = 0; i < GUILD_ALLIANCE_BUTTONS; ++i) {
            // Whether these two buttons exist is decided once, when the page is made. Afterwards
            // the presence of the child stands for the condition, as in UpdateButtons, DoubleClick
            // and OnLayout.
            if (i == GUILD_ALLIANCE_LEAVE_HALL && !GuildIsInOwnHall())
                continue;
            if (i == GUILD_ALLIANCE_TRAVEL && !GuildIsOutsideRegion1())
                continue;
            GuildCreateButton(m_frameId, BUTTON_STYLES, s_buttons[i].code, s_buttons[i].text, nullptr);
        }
        // The entries already known go through the same message as later changes, so both follow
        // one path. Keep, buttons, invitations and the first selection come after them because
        // they build on the filled list.
        for (const GuildAllianceEntry * entry = GuildCliNextAllianceEntry(nullptr); entry;
             entry = GuildCliNextAllianceEntry(entry))
            SendList(LIST_MSG_ADD, (void *)entry);
        SendList(LIST_MSG_KEEP, (void *)(uintptr_t)Keep());
        UpdateButtons();
        UpdateInvites();
        uint32_t first = 0;
        FrameSendMsg(Child(m_frameId, PAGE_CHILD_LIST), LIST_MSG_FIRST, nullptr, &first);
        Select(first);
        GuildShowCape(cape, GuildCliGetAllianceLeader());
        for (uint32_t msg : { GUILD_UI_MSG_ALLIANCE_ENTRY, GUILD_UI_MSG_ALLIANCE_REMOVED, GUILD_UI_MSG_ALLIANCE_CLEARED,
                              GUILD_UI_MSG_RANK, GUILD_UI_MSG_GUILD_FULL, GUILD_UI_MSG_GUILD, GUILD_UI_MSG_INVITE_ADDED,
                              GUILD_UI_MSG_INVITE_REMOVED, GUILD_UI_MSG_RESULT })
            FrameSubscribeMsg(m_frameId, msg);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == PAGE_CHILD_LIST) {
            if (notify.notifyId == 7)
                Select((uint32_t)notify.value1);
            else if (notify.notifyId == 8) {
                Select((uint32_t)notify.value1);
                DoubleClick();
            }
            return;
        }
        if (notify.childCode == PAGE_CHILD_CONFIRM) {
            // The request type is kept in the dialog's user data and must be read before the
            // dialog is destroyed.
            const uint32_t type = FrameGetUserData(notify.childId);
            if (notify.notifyId == GUILD_DLG_NOTIFY_OK) {
                FrameDestroy(notify.childId);
                Start(type);
            }
            else if (notify.notifyId == GUILD_DLG_NOTIFY_CANCEL)
                FrameDestroy(notify.childId);
            return;
        }
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        for (unsigned i = 0; i < GUILD_ALLIANCE_BUTTONS; ++i) {
            if (s_buttons[i].code == notify.childCode)
                Press(i);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = layout.width, h = layout.height;
        unsigned shown = 0;
        for (const ButtonDef & def : s_buttons) {
            const FrameId button = Child(m_frameId, def.code);
            shown += button && FrameIsShown(button) ? 1 : 0;
        }
        // The shown buttons share the width evenly but get at least 150 each: at a width of 600,
        // three get 200, while five would get 120 and so take 150. With none shown the division is
        // skipped.
        const float buttonW = shown ? (w / shown > BUTTON_MIN ? w / shown : BUTTON_MIN) : 0;
        float x = 0;
        for (const ButtonDef & def : s_buttons) {
            const FrameId button = Child(m_frameId, def.code);
            if (button && FrameIsShown(button)) {
                FrameSetRect(button, { x, 0 }, { buttonW, LINE + 4 });
                x += buttonW;
            }
        }
        const FrameId invites = Child(m_frameId, PAGE_CHILD_INVITES);
        const float listH = h > LINE + 4 ? h - LINE - 4 : 0;
        // At a height of 324 the buttons take 24 and leave 300; with incoming invitations these
        // get 100 and the list 200, without them the list gets all 300.
        const float inviteH = invites ? listH / 3 : 0;
        if (invites)
            FrameSetRect(invites, { 0, LINE + 4 }, { w, inviteH });
        const float cape = w / 5;
        // The cape is a square of a fifth of the width in the corner at the far end of both axes,
        // and the list is narrowed by as much: at a width of 500 the cape is 100 wide and the list
        // 400.
        FrameSetRect(Child(m_frameId, PAGE_CHILD_CAPE), { w - cape, h - cape }, { cape, cape });
        FrameSetRect(Child(m_frameId, PAGE_CHILD_LIST), { 0, LINE + 4 + inviteH }, { w - cape, listH - inviteH });
    }

private:
    static bool Keep () {
        // The invited category is kept only for a player who can act in it: the alliance leader's
        // side, and not while observing.
        return !MissionCliIsObserver() && GuildCliIsAllianceLeader();
    }
    void SendList (uint32_t msg, void * data) {
        FrameSendMsg(Child(m_frameId, PAGE_CHILD_LIST), msg, data, nullptr);
    }
    void Select (uint32_t guildId) {
        // 0 means no selection. This is the page's own record only; the marked row belongs to the
        // list and is not changed from here.
        m_selectedGuildId = guildId;
        UpdateButtons();
    }
    void UpdateButtons () {
        GuildAllianceButtonState state;
        // The last two conditions are passed as whether the button exists, since OnCreate makes
        // those two only where they apply.
        GuildAllianceButtons(m_selectedGuildId, m_transactionId != 0,
            Child(m_frameId, s_buttons[GUILD_ALLIANCE_LEAVE_HALL].code) != 0,
            Child(m_frameId, s_buttons[GUILD_ALLIANCE_TRAVEL].code) != 0, &state);
        for (unsigned i = 0; i < GUILD_ALLIANCE_BUTTONS; ++i) {
            if (const FrameId button = Child(m_frameId, s_buttons[i].code)) {
                FrameShow(button, state.shown[i]);
                FrameEnable(button, state.enabled[i]);
            }
        }
        // OnLayout divides the width among the shown buttons, so a change in what is shown needs a
        // new layout.
        FrameInvalidateLayout(m_frameId);
    }
    void UpdateInvites () {
        const FrameId list = Child(m_frameId, PAGE_CHILD_INVITES);
        // The invitation list exists only while there are invitations, and OnLayout gives it room
        // by its presence. It is made or destroyed when that changes; otherwise the existing one
        // stays.
        const bool want = GuildCliGetInviteCount(0) > 0;
        if (want && !list) {
            uintptr_t kind = 0;
            FrameCreate(m_frameId, 0, PAGE_CHILD_INVITES, GuildInviteListProc, &kind, L"InviteList");
        }
        else if (!want && list)
            FrameDestroy(list);
        FrameSetName(m_frameId, want ? L"GuildAlliance-IncomingInvites" : L"GuildAlliance");
        FrameInvalidateLayout(m_frameId);
    }
    void DoubleClick () {
        // The first of the two that is shown decides: if leaving the hall is shown but disabled,
        // the double click does nothing, and travel is not tried.
        for (unsigned i : { (unsigned)GUILD_ALLIANCE_LEAVE_HALL, (unsigned)GUILD_ALLIANCE_TRAVEL }) {
            const FrameId button = Child(m_frameId, s_buttons[i].code);
            if (button && FrameIsShown(button)) {
                if (FrameIsEnabled(button))
                    Press(i);
                return;
            }
        }
    }
    void Press (unsigned button) {
        const FrameId frame = Child(m_frameId, s_buttons[button].code);
        // Also ends a press on a button that is hidden or disabled, or was not made on this page.
        if (!frame || !FrameIsEnabled(frame) || !FrameIsShown(frame))
            return;
        // Null without a selection or while the guild's name is unknown; the questions below then
        // use the plain text instead of inserting a name.
        const wchar_t * name = m_selectedGuildId ? GuildCliGetName(m_selectedGuildId) : nullptr;
        switch (button) {
            case GUILD_ALLIANCE_REMOVE:
                // The three requests that change the alliance ask first and are sent from Start
                // once confirmed; leaving the hall and travelling act at once.
                Confirm(TRANSACTION_REMOVE_GUILD, name ? TextEncode(612, TEXT_PARAM_STR_FIRST, name, 0)
                                                       : TextFromId(612));
                break;
            case GUILD_ALLIANCE_CANCEL_INVITE:
                Confirm(TRANSACTION_CANCEL_GUILD_INVITE, name ? TextEncode(1850, TEXT_PARAM_STR_FIRST, name, 0)
                                                              : TextFromId(1850));
                break;
            case GUILD_ALLIANCE_LEAVE:
                Confirm(TRANSACTION_LEAVE_ALLIANCE, TextFromId(597));
                break;
            case GUILD_ALLIANCE_LEAVE_HALL:
                FrameBroadcastMsg(UI_MSG_TRAVEL_OUTPOST, nullptr, nullptr);
                break;
            case GUILD_ALLIANCE_TRAVEL:
                if (const uint8_t * identifier = GuildCliGetAllianceGuid(m_selectedGuildId))
                    FrameBroadcastMsg(UI_MSG_TRAVEL_GUILD_HALL, (void *)identifier, nullptr);
                else
                    LogMsg(2, "Guild: no identifier for guild %u, no travel", m_selectedGuildId);
                break;
            default:
                ASSERT_SWITCH(button);
        }
    }
    void Confirm (uint32_t type, const CodedString * text) {
        // All questions share one child code, so an open one is replaced and only the last can be
        // answered.
        if (const FrameId old = Child(m_frameId, PAGE_CHILD_CONFIRM))
            FrameDestroy(old);
        const FrameId dialog = GuildConfirmCreate(m_frameId, PAGE_CHILD_CONFIRM, CONFIRM_STYLES, text);
        FrameSetUserData(dialog, type);
    }
    // The selection may have gone while the dialog was open: then nothing is sent.
    void Start (uint32_t type) {
        if (!m_selectedGuildId || m_transactionId) {
            LogMsg(2, "Guild: alliance request %u without a selection or while one is pending", type);
            return;
        }
        const wchar_t * known = GuildCliGetName(m_selectedGuildId);
        // One more than the longest name, for the terminator; StrCopy gets the full array size. An
        // unknown name becomes an empty string.
        wchar_t name[GUILD_NAME_CHARS + 1] = {};
        StrCopy(name, known ? known : L"", ARRSIZE(name));
        uint32_t id = 0;
        // Each type needs its own operand: removing takes the guild id and name, cancelling an
        // invitation only the name, leaving neither. The last argument is the name for the texts,
        // which for leaving is replaced by the alliance leader's.
        if (type == TRANSACTION_REMOVE_GUILD)
            id = GuildTransactionRequest(type, { m_selectedGuildId, name }, name);
        else if (type == TRANSACTION_CANCEL_GUILD_INVITE)
            id = GuildTransactionRequest(type, { 0, name }, name);
        else if (type == TRANSACTION_LEAVE_ALLIANCE) {
            const wchar_t * leader = GuildCliGetName(GuildCliGetAllianceLeader());
            StrCopy(name, leader ? leader : L"", ARRSIZE(name));
            id = GuildTransactionRequest(type, { 0, nullptr }, name);
        }
        // Stays 0 if the request ended within the call; otherwise it blocks further requests until
        // GUILD_UI_MSG_RESULT brings the same id.
        m_transactionId = id;
        UpdateButtons();
    }

    uint32_t m_selectedGuildId = 0;
    uint32_t m_transactionId = 0;
};

} // namespace

uint32_t GuildAllianceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGuildAlliance>(hdr, data, result);
}
