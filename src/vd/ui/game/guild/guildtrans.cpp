// The guild transaction manager (see guild.h): each request of the guild window gets an
// id, goes to the guild client and waits for its result (0x100000DD): success prints a
// line on the system channel, a refusal opens a message box with the table's text.
#include "vd/ui/game/guild/guild.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "vd/comm/commcli.h"
#include "vd/guild/guildcli.h"
#include "vd/ui/game/guild/guildlocal.h"
#include "vd/ui/uierror.h"
#include "vd/ui/ui.h"

namespace {

// Keeps the outstanding guild requests in a single manager, which must be created before the first
// request and lives until it is destroyed. A request is recorded, then routed by type to the
// client call that takes its operand. Its result is matched by id, the record is removed, and the
// outcome is worded from tables indexed by transaction type. A result with an unknown id, or one
// that comes when there is no manager, is ignored. The tables must follow the order of
// EGuildTransaction, as the asserts compare only their length.
const unsigned NAME_CHARS       = 32;
const unsigned RECORD_GROWTH    = 3;
const uint32_t CHANNEL_SYSTEM   = 10;
const uint32_t SOUND_JOINED     = 134892;
const uint32_t RESULT_SERVER    = 11;
const TextId   TEXT_SERVER      = 71292;
const TextId   TEXT_GENERIC     = 617;

// The name is a copy for wording the outcome, so the caller's string need not outlive the request.
// It holds up to 32 characters.
struct Record {
    uint32_t type;
    uint32_t id;
    wchar_t  name[NAME_CHARS + 1];
};

// Ids start at 1, which leaves 0 free to mean no transaction; the message of the day is sent under
// 0. The order of pending records carries no meaning.
struct Manager {
    FrameId         window;
    uint32_t        nextId;
    TArray<Record>  pending;
};
Manager * s_manager;

// The name text describes the action inside the generic error; the success text is the line
// printed on the channel.
struct TypeDef {
    TextId nameText;
    TextId successText;
};
const TypeDef s_types[] = {
    { 0, 0 },               // TRANSACTION_NONE
    { 595, 1836 },          // TRANSACTION_DEMOTE
    { 596, 1837 },          // TRANSACTION_SET_LEADER
    { 605, 27934 },         // TRANSACTION_DISBAND
    { 593, 1846 },          // TRANSACTION_ACCEPT_ALLIANCE
    { 592, 1845 },          // TRANSACTION_ACCEPT_MEMBERSHIP
    { 599, 27935 },         // TRANSACTION_INVITE_GUILD
    { 594, 27932 },         // TRANSACTION_DECLINE_INVITE
    { 607, 27933 },         // TRANSACTION_DECLINE_MEMBERSHIP
    { 598, 1840 },          // TRANSACTION_INVITE_GUEST
    { 600, 1841 },          // TRANSACTION_INVITE_MEMBER
    { 602, 1847 },          // TRANSACTION_REMOVE_GUEST
    { 603, 1848 },          // TRANSACTION_REMOVE_GUILD
    { 604, 1849 },          // TRANSACTION_KICK
    { 610, 27936 },         // TRANSACTION_LEAVE_ALLIANCE
    { 624, 27937 },         // TRANSACTION_LEAVE
    { 606, 1851 },          // TRANSACTION_PROMOTE
    { 27532, 27938 },       // TRANSACTION_CANCEL_GUILD_INVITE
    { 27533, 27939 },       // TRANSACTION_CANCEL_MEMBER_INVITE
};
static_assert(ARRSIZE(s_types) == TRANSACTIONS, "s_types out of step with EGuildTransaction");

// Error texts: {result, text} pairs per group of types, ending with {0, 0}.
struct ErrorRow {
    uint32_t result;
    TextId   text;
};
// The same result means different texts by type: 25 gives 619 for a demotion but 622 for a new
// leader. A search stops at the row whose text is 0, so new rows go before it.
const ErrorRow s_errDemote[]      = { { 25, 619 }, { 26, 620 }, { 29, 621 }, { 0, 0 } };
const ErrorRow s_errSetLeader[]   = { { 25, 622 }, { 26, 623 }, { 0, 0 } };
const ErrorRow s_errDisband[]     = { { 10, 1852 }, { 19, 643 }, { 0, 0 } };
const ErrorRow s_errAlliance[]    = { { 3, 34372 }, { 17, 642 }, { 0, 0 } };
const ErrorRow s_errMembership[]  = { { 17, 1835 }, { 0, 0 } };
const ErrorRow s_errInviteGuild[] = { { 3, 1842 }, { 4, 32230 }, { 5, 1843 }, { 6, 32926 }, { 7, 28236 },
                                      { 13, 28234 }, { 15, 28235 }, { 22, 31698 }, { 23, 28237 }, { 25, 632 },
                                      { 0, 0 } };
const ErrorRow s_errInvite[]      = { { 12, 629 }, { 14, 625 }, { 15, 626 }, { 16, 628 }, { 18, 627 },
                                      { 21, 630 }, { 23, 631 }, { 25, 632 }, { 26, 633 }, { 0, 0 } };
const ErrorRow s_errRemove[]      = { { 19, 643 }, { 25, 634 }, { 26, 635 }, { 0, 0 } };
const ErrorRow s_errRemoveGuild[] = { { 13, 28239 }, { 25, 28238 }, { 0, 0 } };
const ErrorRow s_errLeaveAlly[]   = { { 20, 28240 }, { 0, 0 } };
const ErrorRow s_errLeave[]       = { { 19, 643 }, { 20, 28241 }, { 0, 0 } };
const ErrorRow s_errPromote[]     = { { 25, 637 }, { 26, 638 }, { 29, 639 }, { 0, 0 } };
const ErrorRow s_errCancelGuild[] = { { 17, 1838 }, { 25, 1839 }, { 0, 0 } };
const ErrorRow s_errCancelMember[] = { { 17, 27928 }, { 25, 27929 }, { 0, 0 } };
// Accepting and declining share a table, as do removing a guest and kicking. The null for
// TRANSACTION_NONE must never be searched.
const ErrorRow * const s_errors[] = {
    nullptr,                // TRANSACTION_NONE
    s_errDemote,            // TRANSACTION_DEMOTE
    s_errSetLeader,         // TRANSACTION_SET_LEADER
    s_errDisband,           // TRANSACTION_DISBAND
    s_errAlliance,          // TRANSACTION_ACCEPT_ALLIANCE
    s_errMembership,        // TRANSACTION_ACCEPT_MEMBERSHIP
    s_errInviteGuild,       // TRANSACTION_INVITE_GUILD
    s_errAlliance,          // TRANSACTION_DECLINE_INVITE
    s_errMembership,        // TRANSACTION_DECLINE_MEMBERSHIP
    s_errInvite,            // TRANSACTION_INVITE_GUEST
    s_errInvite,            // TRANSACTION_INVITE_MEMBER
    s_errRemove,            // TRANSACTION_REMOVE_GUEST
    s_errRemoveGuild,       // TRANSACTION_REMOVE_GUILD
    s_errRemove,            // TRANSACTION_KICK
    s_errLeaveAlly,         // TRANSACTION_LEAVE_ALLIANCE
    s_errLeave,             // TRANSACTION_LEAVE
    s_errPromote,           // TRANSACTION_PROMOTE
    s_errCancelGuild,       // TRANSACTION_CANCEL_GUILD_INVITE
    s_errCancelMember,      // TRANSACTION_CANCEL_MEMBER_INVITE
};
static_assert(ARRSIZE(s_errors) == TRANSACTIONS, "s_errors out of step with EGuildTransaction");
// Disbanding never falls back to the generic texts: every other result is text 641.
const TextId TEXT_DISBAND_OTHER = 641;

// Gives -1 for an unknown id and for a missing manager alike, so an index of 0 or more also proves
// that the manager exists.
int FindRecord (uint32_t id) {
    if (!s_manager)
        return -1;
    for (unsigned i = 0; i < s_manager->pending.Count(); ++i) {
        if (s_manager->pending[i].id == id)
            return (int)i;
    }
    return -1;
}

// Each type uses the operand's name, its value or neither; a null name is sent as an empty string.
void Send (uint32_t type, uint32_t id, const GuildOperand & operand) {
    const wchar_t * name = operand.name ? operand.name : L"";
    switch (type) {
        case TRANSACTION_DEMOTE:              GuildCliRequest186(id, name); break;
        case TRANSACTION_SET_LEADER:          GuildCliRequest187(id, name); break;
        // Disbanding and leaving go out as the same request. Only the type kept in the record
        // tells them apart when the result is worded.
        case TRANSACTION_DISBAND:             GuildCliRequest194(id); break;
        case TRANSACTION_ACCEPT_ALLIANCE:
        case TRANSACTION_ACCEPT_MEMBERSHIP:   GuildCliAcceptInvite(id, operand.value); break;
        // The invitation kinds are 0 for a guild, 1 for a guest and 2 for a member; the cancel
        // requests below use 0 and 2 in the same way.
        case TRANSACTION_INVITE_GUILD:        GuildCliInviteKind0(id, name); break;
        case TRANSACTION_DECLINE_INVITE:
        case TRANSACTION_DECLINE_MEMBERSHIP:  GuildCliDeclineInvite(id, operand.value); break;
        case TRANSACTION_INVITE_GUEST:        GuildCliInviteKind1(id, name); break;
        case TRANSACTION_INVITE_MEMBER:       GuildCliInviteKind2(id, name); break;
        case TRANSACTION_REMOVE_GUEST:        GuildCliRequest191(id, name); break;
        case TRANSACTION_REMOVE_GUILD:        GuildCliRequest192(id, operand.value); break;
        case TRANSACTION_KICK:                GuildCliRequest193(id, name); break;
        case TRANSACTION_LEAVE_ALLIANCE:      GuildCliRequest195(id); break;
        case TRANSACTION_LEAVE:               GuildCliRequest194(id); break;
        case TRANSACTION_PROMOTE:             GuildCliRequest196(id, name); break;
        case TRANSACTION_CANCEL_GUILD_INVITE: GuildCliRequest198Kind0(id, name); break;
        case TRANSACTION_CANCEL_MEMBER_INVITE: GuildCliRequest198Kind2(id, name); break;
        default:                              ASSERT_SWITCH(type);
    }
}

void ShowError (const Record & record, uint32_t result) {
    const TextId text = GuildTransactionErrorText(record.type, result);
    const CodedString * coded;
    // Only the generic text has slots for the action and the result number; the specific texts
    // take just the name.
    if (text == TEXT_GENERIC)
        coded = TextEncode(text, TEXT_PARAM_CODED_FIRST, TextFromId(s_types[record.type].nameText),
            TEXT_PARAM_STR_FIRST + 1, record.name, TEXT_PARAM_NUM_FIRST, result, 0);
    else
        coded = TextEncode(text, TEXT_PARAM_STR_FIRST, record.name, 0);
    UiMessageBoxCreate(s_manager->window, GUILD_WND_CHILD_ERROR, coded, false, false);
}

void ShowSuccess (const Record & record) {
    const TextId text = s_types[record.type].successText;
    // Without a name the text is posted as it stands, with no parameter.
    CommCliPostText(CHANNEL_SYSTEM, record.name[0] ? TextEncode(text, TEXT_PARAM_STR_FIRST, record.name, 0)
                                                   : TextFromId(text));
    // Only accepting a membership plays a sound.
    if (record.type == TRANSACTION_ACCEPT_MEMBERSHIP) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(SOUND_JOINED, path);
        UiPlaySound(path, false);
    }
}

} // namespace

void GuildTransactionCreate (FrameId window) {
    // One manager at a time; a second one would lose the first and its pending records.
    ASSERT(!s_manager);
    s_manager = new Manager { window, 1, TArray<Record>(RECORD_GROWTH) };
}

// Pending records are dropped with the manager, and results that come later find nothing. Calling
// it without a manager does no harm.
void GuildTransactionDestroy () {
    delete s_manager;
    s_manager = nullptr;
}

bool GuildTransactionExists () {
    return s_manager != nullptr;
}

// The operand is what gets sent, the name is what the outcome will show. Returns the id to wait
// for, or 0 if the request has already finished.
uint32_t GuildTransactionRequest (uint32_t type, const GuildOperand & operand, const wchar_t name[]) {
    ASSERT(type > TRANSACTION_NONE && type < TRANSACTIONS);
    ASSERT(s_manager);
    Record record = { type, s_manager->nextId++, {} };
    StrCopy(record.name, name ? name : L"", ARRSIZE(record.name));
    // Recorded before sending, so that a result delivered inside Send finds its record.
    s_manager->pending.Add(record);
    Send(type, record.id, operand);
    // A missing record means GuildTransactionComplete ran during Send and has already reported the
    // outcome.
    return FindRecord(record.id) >= 0 ? record.id : 0;
}

void GuildTransactionComplete (uint32_t transaction, uint32_t result) {
    const int index = FindRecord(transaction);
    if (index < 0)
        return;
    // Copied because its slot is overwritten next. The outcome is shown only after the record has
    // left the list.
    const Record record = s_manager->pending[(unsigned)index];
    // The last record takes the place of the finished one.
    s_manager->pending[(unsigned)index] = s_manager->pending.Last();
    s_manager->pending.SetCount(s_manager->pending.Count() - 1);
    if (result == 0)
        ShowSuccess(record);
    else
        ShowError(record, result);
}

// The type's own table comes first, then the fallbacks. For a kick, result 26 gives 635, 11 gives
// 71292 and 9 gives 617. Disbanding answers 641 for whatever its table lacks, even 11.
uint32_t GuildTransactionErrorText (uint32_t type, uint32_t result) {
    ASSERT(type > TRANSACTION_NONE && type < TRANSACTIONS);
    for (const ErrorRow * row = s_errors[type]; row->text; ++row) {
        if (row->result == result)
            return row->text;
    }
    if (type == TRANSACTION_DISBAND)
        return TEXT_DISBAND_OTHER;
    return result == RESULT_SERVER ? TEXT_SERVER : TEXT_GENERIC;
}
