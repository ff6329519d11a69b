// What the guild windows' files share: child codes, the reading of the guild client's
// records by meaning, the rules the pages apply (kept apart from the frames so that
// they can be checked alone) and a few frame helpers.
//
// Game thread only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "base/rtl/array.h"
#include "base/rtl/time.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frame.h"
#include "engine/controls/ctlflist.h"
#include "engine/text/text.h"
#include "vd/guild/guildcli.h"
#include "vd/ui/controls/uictlcollapsible.h"
#include "vd/ui/game/guild/guild.h"

//===========================================================================
// Children and messages
//===========================================================================
const uint32_t GUILD_WND_CHILD_CONTENT = 0;
const uint32_t GUILD_WND_CHILD_ERROR   = 5;     // the refused transaction's box

const uint32_t GUILD_NAV_CHILD_TITLE   = 0;
const uint32_t GUILD_NAV_CHILD_STATUS  = 1;
const uint32_t GUILD_NAV_CHILD_TRAVEL  = 2;
const uint32_t GUILD_NAV_CHILD_PAGES   = 3;

// Invitation edit (embedded by the roster and the alliance page): create param the kind.
uint32_t GuildInviteEditProc (const FrameMsgHdr & hdr, void * data, void * result);
// Invitation list: create param the kind.
uint32_t GuildInviteListProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GUILD_INVITE_EDIT_CHILD_BUTTON  = 0;
const uint32_t GUILD_INVITE_EDIT_CHILD_EDIT    = 1;
const uint32_t GUILD_INVITE_EDIT_CHILD_GOLD    = 2;
const uint32_t GUILD_INVITE_EDIT_CHILD_BOX     = 3;
const uint32_t GUILD_INVITE_EDIT_CHILD_CONFIRM = 4;
const uint32_t GUILD_INVITE_LIST_CHILD_HEADER  = 0;
const uint32_t GUILD_INVITE_LIST_CHILD_LIST    = 1;
const uint32_t GUILD_INVITE_LIST_CHILD_ACCEPT  = 2;
const uint32_t GUILD_INVITE_LIST_CHILD_DECLINE = 3;

// Confirmation dialogs: button 6 (text 25) confirms, button 4 (text 26) cancels.
const uint32_t GUILD_DLG_NOTIFY_OK     = 11;
const uint32_t GUILD_DLG_NOTIFY_CANCEL = 9;
FrameId GuildConfirmCreate (FrameId parent, uint32_t childCode, uint32_t styles, const CodedString * text);

//===========================================================================
// The guild client's records by meaning
//===========================================================================
inline uint32_t GuildMemberMinutesOffline (const GuildMember & member) { return member.valueF; }
inline uint32_t GuildMemberJoinDate (const GuildMember & member) { return member.valueG; }
inline uint32_t GuildMemberStatus (const GuildMember & member) { return member.valueH; }
inline bool     GuildMemberIsOnline (const GuildMember & member) { return member.valueH != 0; }
// The invitation record keeps its date first and the minutes elapsed beside the arrival
// time; the wire carries them the other way round (minutes, then date, as for members).
inline uint32_t GuildInviteDate (const GuildInvite & invite) { return invite.valueB; }
inline uint32_t GuildInviteMinutesElapsed (const GuildInvite & invite) { return invite.valueA; }

//===========================================================================
// Rules
//===========================================================================
const uint32_t GUILD_RANK_INVITED = 1;
const uint32_t GUILD_RANK_GUEST   = 2;
const uint32_t GUILD_RANK_MEMBER  = 3;
const uint32_t GUILD_RANK_OFFICER = 4;
const uint32_t GUILD_RANK_LEADER  = 5;

TextId   GuildRankHeaderText (uint32_t rank);       // 100298 outside 1..5
uint32_t GuildRankSortKey (uint32_t rank);          // 5 outside 1..5
TextId   GuildMemberStatusText (uint32_t status);   // 100298 outside 0..3
// Time since last seen at nowMs; false when not known (online, or no minutes offline).
bool     GuildMemberLastSeen (const GuildMember & member, uint32_t nowMs, TimeDuration * out);
// True when a sorts after b within one roster category.
bool     GuildMemberSortsAfter (const GuildMember & a, const GuildMember & b, uint32_t nowMs);
// The category header of a rank with its counts.
const CodedString * GuildRankHeader (uint32_t rank, unsigned total, unsigned online);

// The action menu of a row: entries in order; a new group begins a separator.
struct GuildMenuEntry {
    uint32_t group;
    uint32_t code;                  // a transaction type, or GUILD_ACTION_WHISPER
    TextId   text;
    bool     disabled;
};
const uint32_t GUILD_ACTION_WHISPER = 19;
const unsigned GUILD_MENU_ENTRIES   = 6;
// own: the row is the player's; playerRank: GuildCliGetPlayerRank.
unsigned GuildMemberMenu (const GuildMember & member, bool own, uint32_t playerRank,
    GuildMenuEntry out[GUILD_MENU_ENTRIES]);
// Confirmation text of an action code, 0 for one that starts at once.
TextId   GuildMenuConfirmText (uint32_t code);

// The time left of a guest invitation: text 519 with whole hours rounded up from 60
// minutes on, else 520 with the minutes.
void     GuildGuestTimeLeft (const GuildInvite & invite, uint32_t nowMs, TextId * text, uint32_t * count);

// The alliance page's five buttons.
enum EGuildAllianceButton {
    GUILD_ALLIANCE_CANCEL_INVITE,   // 509, code 6
    GUILD_ALLIANCE_REMOVE,          // 507, code 3
    GUILD_ALLIANCE_LEAVE,           // 565, code 4
    GUILD_ALLIANCE_LEAVE_HALL,      // 512, code 5
    GUILD_ALLIANCE_TRAVEL,          // 508, code 7
    GUILD_ALLIANCE_BUTTONS
};
struct GuildAllianceButtonState {
    bool shown[GUILD_ALLIANCE_BUTTONS];
    bool enabled[GUILD_ALLIANCE_BUTTONS];
};
// hallButton / travelButton: whether the page made those buttons.
void GuildAllianceButtons (uint32_t selectedGuildId, bool pending, bool hallButton, bool travelButton,
    GuildAllianceButtonState * out);

//===========================================================================
// Frame helpers
//===========================================================================
// What a create param points at, from the data of message 9 (the param's address);
// null when there is none.
template <class T>
const T * GuildCreateParam (void * data) {
    return data ? *(const T * const *)data : nullptr;
}
FrameId GuildCreateText (FrameId parent, uint32_t styles, uint32_t code, FrameProc proc, const CodedString * text,
    const wchar_t name[]);
FrameId GuildCreateButton (FrameId parent, uint32_t styles, uint32_t code, TextId label, const wchar_t name[]);
void    GuildSetText (FrameId text, const CodedString * coded);
void    GuildSetColor (FrameId text, uint32_t color);
void    GuildShowCape (FrameId tabard, uint32_t guildId);
// Text 510 of a guild's name and tag; the bare name placeholder when not yet known.
const CodedString * GuildTitleText (uint32_t guildId);
const CodedString * GuildDate (uint32_t packedDate);      // ConstTimeFormatDate of a packed date
// A category's inner list (roster and alliance): its header (item 0) across, then the
// other shown items stacked below it, indented.
const float GUILD_CATEGORY_INDENT = 16;
void GuildCategoryLayout (TArray<FrameId> * items, const FrameMsgLayout & layout);
void GuildCategoryMeasure (TArray<FrameId> * items, const FrameMsgMeasure & measure);

// A category of the roster or the alliance page: a collapsible group whose header, its
// information text, its invitation edit and its rows are items of one frame list inside
// it (child 0), stacked by GuildCategoryLayout. Closed, it shows the header alone.
const uint32_t GUILD_CAT_ITEM_HEADER = 0;
const uint32_t GUILD_CAT_ITEM_EDIT   = 1;
const uint32_t GUILD_CAT_ITEM_LIST   = 2;
const uint32_t GUILD_CAT_ITEM_INFO   = 3;
const uint32_t GUILD_CAT_INNER_STYLES = 0x300;
const uint32_t GUILD_CAT_MSG_OBJECT   = 90;

class CGuildCategory : public UiCtlCollapsible {
public:
    // Answers GUILD_CAT_MSG_OBJECT (result: void *, the category's object).
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnLayout (void * data) override;
    void OnMeasure (void * data) override;

    FrameId Item (uint32_t itemId) const;
    FrameId Rows () const { return Item(GUILD_CAT_ITEM_LIST); }
    bool    Empty () const { return m_total == 0; }

protected:
    // The inner list with the header named title and the rows sorted by rowSort, in the
    // state given.
    void BuildCategory (const CodedString * title, CtlFrameListSortFunc rowSort, bool open);
    void SetTitle (const CodedString * title);
    // The information text below the header (none for 0) and the invitation edit of the
    // kind above the rows (none unless edit), then what is shown.
    void SetExtras (TextId info, bool edit, uintptr_t editKind);
    FrameId Inner () const { return FrameGetChild(m_frameId, 0); }

    unsigned m_total = 0;

private:
    const FrameNotifyMsg * HeaderNotify (const FrameNotifyMsg & notify) const override;
    void ShowBody (bool open) override;
};

// A page's scrolling list of categories (the item id a category's key, in the order of
// their user data, a sort key): its view (child 0) across the whole frame.
void            GuildCategoryListCreate (FrameId frameId);
FrameId         GuildCategoryListPage (FrameId frameId);
CGuildCategory * GuildCategoryListGet (FrameId page, uint32_t key);
void            GuildCategoryListAdd (FrameId page, uint32_t key, uint32_t sortKey, FrameProc proc);

template <class T>
class TGuildCategoryList : public UiCtlInstance {
public:
    void OnCreate (void *) override { GuildCategoryListCreate(m_frameId); }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, 0), { 0, 0 }, { layout.width, layout.height });
    }

protected:
    FrameId List () const { return GuildCategoryListPage(m_frameId); }
    T * Category (uint32_t key) const { return static_cast<T *>(GuildCategoryListGet(List(), key)); }
    // The key's category, made at its sort key's place when there is none.
    T * Make (uint32_t key, uint32_t sortKey) {
        if (!Category(key))
            GuildCategoryListAdd(List(), key, sortKey, UiCtlInstanceProc<T>);
        return Category(key);
    }
};
