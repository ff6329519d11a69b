// The guild pages' rules and frame helpers (see guildlocal.h).
#include "vd/ui/game/guild/guildlocal.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frametext.h"
#include "vd/const/consttime.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/uitabard.h"

namespace {

// Decides what the guild pages show and offer: the order and headings of member rows, the entries
// of a member's menu, the state of the alliance buttons and the wording of dates and remaining
// time. The answers come from the arguments, constant tables and the guild client's current data;
// nothing is remembered between calls, so a caller has to ask again after a change. The second
// half wraps frame creation and frame messages, and stacks a category's items from the top down,
// with one routine for both measuring and placing so that the two agree.
struct RankDef {
    TextId   header;
    // Runs from 0 for the leader to 5 for no rank. It is not simply the rank reversed: invited (3)
    // comes before guest (4), although its rank value is the lower one.
    uint32_t sortKey;
};
// Indexed by rank value, so a row's position matters; the assert below compares the count alone.
const RankDef s_ranks[] = {
    { TEXT_ID_NONE, 5 },    // 0: no rank
    { 35881, 3 },           // GUILD_RANK_INVITED
    { 36692, 4 },           // GUILD_RANK_GUEST
    { 36696, 2 },           // GUILD_RANK_MEMBER
    { 36699, 1 },           // GUILD_RANK_OFFICER
    { 36697, 0 },           // GUILD_RANK_LEADER
};
static_assert(ARRSIZE(s_ranks) == GUILD_RANKS, "s_ranks out of step with GUILD_RANKS");

// Indexed by member status; a status of 4 or more gets no text.
const TextId s_statusTexts[] = { 493, 494, 492, 491 };
const TextId TEXT_COUNT_ONE   = 33692;
const TextId TEXT_COUNT_TWO   = 35880;
const TextId TEXT_GUILD_TITLE = 510;
const TextId TEXT_LITERAL     = 8;
const TextId TEXT_BUTTON_OK   = 25;
const TextId TEXT_BUTTON_NO   = 26;
const uint32_t TABARD_TEAM    = 0;

} // namespace

TextId GuildRankHeaderText (uint32_t rank) {
    return rank < GUILD_RANKS ? s_ranks[rank].header : TEXT_ID_NONE;
}

// A rank out of range gets 5, the same key as no rank.
uint32_t GuildRankSortKey (uint32_t rank) {
    return rank < GUILD_RANKS ? s_ranks[rank].sortKey : 5;
}

TextId GuildMemberStatusText (uint32_t status) {
    return status < ARRSIZE(s_statusTexts) ? s_statusTexts[status] : TEXT_ID_NONE;
}

// Fills out only when it returns true. An offline member with zero recorded minutes counts as
// unknown, not as just left.
bool GuildMemberLastSeen (const GuildMember & member, uint32_t nowMs, TimeDuration * out) {
    if (GuildMemberIsOnline(member) || !GuildMemberMinutesOffline(member))
        return false;
    // The recorded minutes hold for the moment of updateTime, so the time passed since then is
    // added. With 90 minutes recorded and 30000 ms passed this gives 30 + 5400 = 5430 seconds.
    const uint64_t seconds = (uint64_t)((nowMs - member.updateTime) / 1000)
        + 60ull * GuildMemberMinutesOffline(member);
    TimeSplitDuration(seconds, out);
    return true;
}

// Online members stand above offline ones, and a known last-seen time above an unknown one. Equal
// members give false both ways round, which a sort needs from its comparison.
bool GuildMemberSortsAfter (const GuildMember & a, const GuildMember & b, uint32_t nowMs) {
    const bool onlineA = GuildMemberIsOnline(a);
    const bool onlineB = GuildMemberIsOnline(b);
    if (onlineA != onlineB)
        return onlineB;
    // Compares the split unit and count, not the seconds, so offline members with the same unit
    // and count fall through to the name.
    if (!onlineA) {
        TimeDuration seenA, seenB;
        const bool knownA = GuildMemberLastSeen(a, nowMs, &seenA);
        const bool knownB = GuildMemberLastSeen(b, nowMs, &seenB);
        if (knownA != knownB)
            return knownB;
        // Both flags are equal here, so one test proves that seenA and seenB were both filled.
        if (knownA) {
            if (seenA.unit != seenB.unit)
                return seenA.unit > seenB.unit;
            if (seenA.count != seenB.count)
                return seenA.count > seenB.count;
        }
    }
    return StrCmp(a.displayName, b.displayName) > 0;
}

// The leader's heading and that of an empty rank carry no numbers. Invited shows the total alone;
// other ranks show online first, then total, so 3 online of 12 members passes 3 and 12.
const CodedString * GuildRankHeader (uint32_t rank, unsigned total, unsigned online) {
    const TextId header = GuildRankHeaderText(rank);
    if (rank == GUILD_RANK_LEADER || !total || header == TEXT_ID_NONE)
        return TextFromId(header);
    if (rank == GUILD_RANK_INVITED)
        return TextEncode(TEXT_COUNT_ONE, TEXT_PARAM_CODED_FIRST, TextFromId(header), TEXT_PARAM_NUM_FIRST, total, 0);
    return TextEncode(TEXT_COUNT_TWO, TEXT_PARAM_CODED_FIRST, TextFromId(header), TEXT_PARAM_NUM_FIRST, online,
        TEXT_PARAM_NUM_FIRST + 1, total, 0);
}

// Fills out from index 0 and returns how many entries were written, at most four: an online
// officer seen by the leader gets whisper, kick, set leader and demote. Group numbers never fall
// along the list, so a group's entries lie together.
unsigned GuildMemberMenu (const GuildMember & member, bool own, uint32_t playerRank,
    GuildMenuEntry out[GUILD_MENU_ENTRIES]) {
    unsigned count = 0;
    auto add = [&] (uint32_t group, uint32_t code, TextId text, bool disabled) {
        // This is the one bound on writing to out; a change that lengthens the longest menu must
        // raise GUILD_MENU_ENTRIES as well.
        ASSERT(count < GUILD_MENU_ENTRIES);
        out[count++] = { group, code, text, disabled };
    };
    if (own) {
        if (playerRank == GUILD_RANK_LEADER) {
            bool otherGuild = false;
            // One other guild in the alliance is enough to block disbanding. Entries with guild id
            // 0 are passed over.
            if (GuildCliIsAllianceLeader()) {
                for (const GuildAllianceEntry * entry = GuildCliNextAllianceEntry(nullptr); entry;
                     entry = GuildCliNextAllianceEntry(entry))
                    otherGuild = otherGuild || (entry->guildId && entry->guildId != GuildCliGetPlayerGuildId());
            }
            // The disband entry stays in the menu when blocked, and its text gives the reason. If
            // both reasons hold, the alliance one wins.
            if (otherGuild)
                add(0, TRANSACTION_DISBAND, 1852, true);
            else if (GuildCliCountMembersRank3Up() > 1)
                add(0, TRANSACTION_DISBAND, 641, true);
            else
                add(0, TRANSACTION_DISBAND, 567, false);
        }
        else if (playerRank == GUILD_RANK_MEMBER || playerRank == GUILD_RANK_OFFICER)
            add(0, TRANSACTION_LEAVE, 564, false);
        // Returns here for the player's own row whatever the rank, so guests and invited players
        // get zero entries.
        return count;
    }
    if (GuildMemberIsOnline(member))
        add(0, GUILD_ACTION_WHISPER, 443, false);
    if (playerRank <= GUILD_RANK_MEMBER)
        return count;
    const uint32_t rank = member.rank;
    if (rank == GUILD_RANK_INVITED)
        add(1, TRANSACTION_CANCEL_MEMBER_INVITE, 548, false);
    if (rank == GUILD_RANK_MEMBER)
        add(1, TRANSACTION_PROMOTE, 568, false);
    // Strictly lower, so an officer can kick a member but not another officer. An invited member
    // has the cancel entry above instead.
    if (rank < playerRank) {
        if (rank == GUILD_RANK_GUEST)
            add(2, TRANSACTION_REMOVE_GUEST, 563, false);
        if (rank == GUILD_RANK_MEMBER || rank == GUILD_RANK_OFFICER)
            add(2, TRANSACTION_KICK, 562, false);
    }
    if (playerRank == GUILD_RANK_LEADER && rank > GUILD_RANK_GUEST) {
        add(3, TRANSACTION_SET_LEADER, 561, false);
        if (rank == GUILD_RANK_OFFICER)
            add(3, TRANSACTION_DEMOTE, 560, false);
    }
    return count;
}

// Covers each transaction the member menu can add; whispering has no case here. A new menu entry
// that should ask first needs a case, since 0 means no text.
TextId GuildMenuConfirmText (uint32_t code) {
    switch (code) {
        case TRANSACTION_DEMOTE:               return 608;
        case TRANSACTION_SET_LEADER:           return 609;
        case TRANSACTION_DISBAND:              return 640;
        case TRANSACTION_REMOVE_GUEST:         return 611;
        case TRANSACTION_KICK:                 return 613;
        case TRANSACTION_LEAVE:                return 614;
        case TRANSACTION_PROMOTE:              return 615;
        case TRANSACTION_CANCEL_MEMBER_INVITE: return 616;
        default:                               return 0;
    }
}

// The invitation runs for 480 minutes. From 60 minutes up the rest is given in hours, rounded up:
// 100 used leaves 380, shown as (380 + 59) / 60 = 7 hours. With 59 left it is 59 minutes, and past
// the end 0 minutes.
void GuildGuestTimeLeft (const GuildInvite & invite, uint32_t nowMs, TextId * text, uint32_t * count) {
    const int64_t used = (int64_t)GuildInviteMinutesElapsed(invite) + (nowMs - invite.arrivalTime) / 60000;
    const int64_t left = used >= 480 ? 0 : 480 - used;
    if (left >= 60) {
        *text = 519;
        *count = (uint32_t)((left + 59) / 60);
    }
    else {
        *text = 520;
        *count = (uint32_t)left;
    }
}

// Visibility and enabling are worked out separately, so a hidden button may still be marked
// enabled. A pending request disables all five buttons without hiding one.
void GuildAllianceButtons (uint32_t selectedGuildId, bool pending, bool hallButton, bool travelButton,
    GuildAllianceButtonState * out) {
    const bool leads = GuildCliIsAllianceLeader();
    // With guild id 0 selected, own is false and role is 0, so an alliance leader still sees the
    // remove button, disabled.
    const bool selected = selectedGuildId && !pending;
    const bool own = selectedGuildId && selectedGuildId == GuildCliGetPlayerGuildId();
    const uint32_t role = selectedGuildId ? GuildCliGetAllianceRole(selectedGuildId) : 0;
    const bool invited = role == 1;
    *out = {};
    out->shown[GUILD_ALLIANCE_REMOVE] = leads && !own && !invited;
    out->enabled[GUILD_ALLIANCE_REMOVE] = selected;
    out->shown[GUILD_ALLIANCE_LEAVE] = own && GuildCliGetPlayerRank() == GUILD_RANK_LEADER;
    // The guild that leads the alliance sees the leave button but cannot press it.
    out->enabled[GUILD_ALLIANCE_LEAVE] = selected && role != GUILD_ROLE_LEADER;
    out->shown[GUILD_ALLIANCE_LEAVE_HALL] = hallButton && own;
    out->enabled[GUILD_ALLIANCE_LEAVE_HALL] = selected;
    out->shown[GUILD_ALLIANCE_CANCEL_INVITE] = leads && invited;
    out->enabled[GUILD_ALLIANCE_CANCEL_INVITE] = selected;
    // Gives way to the leave hall button when the player's own guild is selected and hallButton is
    // set; the two are never shown together.
    out->shown[GUILD_ALLIANCE_TRAVEL] = travelButton && !(own && hallButton);
    out->enabled[GUILD_ALLIANCE_TRAVEL] = selected && !invited
        && GuildCliGetGuildStatus(selectedGuildId) >= GUILD_STATUS_MAP;
}

//===========================================================================
// Frame helpers
//===========================================================================
FrameId GuildCreateText (FrameId parent, uint32_t styles, uint32_t code, FrameProc proc, const CodedString * text,
    const wchar_t name[]) {
    // Lives only until this function returns, so proc has to take what it needs from the pointer
    // during FrameCreate.
    const CtlTextCreateParam param = { text };
    return FrameCreate(parent, styles, code, proc, (void *)&param, name);
}

FrameId GuildCreateButton (FrameId parent, uint32_t styles, uint32_t code, TextId label, const wchar_t name[]) {
    // The button procedure receives the address of the text pointer, not a CtlTextCreateParam as
    // the texts above do.
    const CodedString * text = TextFromId(label);
    return FrameCreate(parent, styles, code, UiCtlBtnProc, (void *)&text, name);
}

// A null frame is ignored, so callers can pass the result of a child lookup directly.
void GuildSetText (FrameId text, const CodedString * coded) {
    if (text)
        FrameSendMsg(text, CTLTEXT_MSG_SET_CODED, (void *)coded, nullptr);
}

void GuildSetColor (FrameId text, uint32_t color) {
    if (text)
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
}

// Guild id 0 or a guild without a cape hides the frame. The design is sent before the frame is
// shown, so it does not appear with the previous guild's cape.
void GuildShowCape (FrameId tabard, uint32_t guildId) {
    if (!tabard)
        return;
    GuildCape cape;
    const bool has = guildId && GuildCliGetCape(guildId, &cape);
    if (has) {
        const UiTabardDesign design = { TABARD_TEAM, &cape };
        FrameSendMsg(tabard, UI_TABARD_MSG_SET, (void *)&design, nullptr);
    }
    FrameShow(tabard, has);
}

// A name without a tag is shown alone; a tag without a name is left out.
const CodedString * GuildTitleText (uint32_t guildId) {
    const wchar_t * name = GuildCliGetName(guildId);
    const wchar_t * tag = GuildCliGetTag(guildId);
    // A guild whose record has not come yet keeps its row with an empty title until its
    // record arrives (0x100000CE or 0x100000CF).
    if (!name || !tag)
        return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name ? name : L"", 0);
    return TextEncode(TEXT_GUILD_TITLE, TEXT_PARAM_STR_FIRST, name, TEXT_PARAM_STR_FIRST + 1, tag, 0);
}

const CodedString * GuildDate (uint32_t packedDate) {
    return ConstTimeFormatDate(OsTimeFromDayMinute(packedDate));
}

// The message goes in at creation, while the button labels are sent afterwards because they need
// the finished dialog frame.
FrameId GuildConfirmCreate (FrameId parent, uint32_t childCode, uint32_t styles, const CodedString * text) {
    const FrameId dialog = FrameCreate(parent, styles, childCode, UiCtlMsgDlgProc, (void *)&text, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_BUTTON_OK), nullptr);
    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_BUTTON_NO), nullptr);
    return dialog;
}

namespace {

// The items by code in the order they stand: header, information text, invitation edit,
// list (the list is made with the category, the others later and only for some ranks).
const uint32_t s_categoryOrder[] = { 0, 3, 1, 2 };

// The parts are stacked half a text line apart (an empty part, an information text
// without words, takes neither room nor a gap): without the gap a category's edit box
// sat on the next row's name.
float StackCategory (const TArray<FrameId> & items, float width, float height, bool place) {
    // Takes the text height from the first item's parent, so the items are expected to share one
    // parent.
    const float gap = items.Count() ? FrameGetTextHeight(FrameGetParent(items[0])) / 2 : 0;
    float used = 0;
    bool first = true;
    // Going by code first makes the order independent of the array's. Items with the same code
    // keep their array order, and a code not listed is neither measured nor placed.
    for (uint32_t code : s_categoryOrder) {
        for (unsigned i = 0; i < items.Count(); ++i) {
            const FrameId item = items[i];
            if (FrameGetChildCode(item) != code || !FrameIsShown(item))
                continue;
            const float indent = code ? GUILD_CATEGORY_INDENT : 0;
            const float w = width > indent ? width - indent : 0;
            FrameSizeF size = {};
            FrameMeasure(item, &size, { w, 0 });
            if (!first && size.h > 0)
                used += gap;
            first = first && size.h <= 0;
            // The vertical position counts from the bottom. With height 100, gap 8, a header of 20
            // and a list of 30, the header goes to 80 and the list to 100 - 28 - 30 = 42.
            if (place)
                FrameSetRect(item, { indent, height - used - size.h }, { w, size.h });
            used += size.h;
        }
    }
    return used;
}

} // namespace

void GuildCategoryLayout (TArray<FrameId> * items, const FrameMsgLayout & layout) {
    StackCategory(*items, layout.width, layout.height, true);
}

// Runs the same stacking without moving a frame; the height passed as 0 is used only when placing.
void GuildCategoryMeasure (TArray<FrameId> * items, const FrameMsgMeasure & measure) {
    *measure.answer = { measure.width, StackCategory(*items, measure.width, 0, false) };
}
