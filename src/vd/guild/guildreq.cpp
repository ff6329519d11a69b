// The guild requests (client messages 186-198): each checks the player's rank or the
// invitation it names, and a refusal posts the answer the server would have sent.
#include "vd/guild/guildlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

// These records are handed to GuildSendRecord whole, by sizeof, so field order and array sizes are
// the message layout. Each starts with the message id and the caller's transaction number.
struct SendName   { uint32_t id, transaction; wchar_t name[20]; };
struct SendName32 { uint32_t id, transaction; wchar_t name[32]; uint32_t kind; };
struct SendInvite { uint32_t id, transaction; uint8_t identifier[GUILD_ID_BYTES]; uint32_t kind; };
struct SendWord   { uint32_t id, transaction, value; };
struct SendText   { uint32_t id, transaction; wchar_t text[GUILD_ANNOUNCE_CHARS]; };
struct SendKind   { uint32_t id, transaction, kind; wchar_t name[32]; };

// Always returns false, so a check can report the refusal and end the request in one expression.
// The transaction number lets the receiver match the answer to its request.
bool Refuse (uint32_t transaction, uint32_t code) {
    const uint32_t words[] = { transaction, code };
    GuildPost(GUILD_UI_MSG_RESULT, words);
    return false;
}

// The player's rank is at least `rank` (exactly it with `exact`); else the refusal.
bool RankAtLeast (uint32_t transaction, uint32_t rank, bool exact = false) {
    const uint32_t own = GuildCtx().playerRank;
    // The refusal is posted only when the comparison fails, as || stops at the first true. An own
    // rank of 5 passes a required 4, but fails it with exact.
    return (exact ? own == rank : own >= rank) || Refuse(transaction, GUILD_RESULT_RANK);
}

bool SendNamed (uint32_t id, uint32_t transaction, const wchar_t name[], uint32_t rank, bool exact = false) {
    if (!RankAtLeast(transaction, rank, exact))
        return false;
    // The empty braces zero the whole name, so the unused tail of the fixed-size record holds no
    // stray stack data.
    SendName record = { id, transaction, {} };
    GuildCopyText(record.name, name, ARRSIZE(record.name));
    GuildSendRecord(sizeof(record), &record);
    return true;
}

// The three invitations share message 188 and differ only in kind and in the rank they demand. A
// true result means the request went out, not that the server accepted it.
bool Invite (uint32_t transaction, const wchar_t name[], uint32_t kind, uint32_t rank) {
    if (!RankAtLeast(transaction, rank))
        return false;
    SendName32 record = { 188, transaction, {}, kind };
    GuildCopyText(record.name, name, ARRSIZE(record.name));
    GuildSendRecord(sizeof(record), &record);
    return true;
}

// Accepting and declining differ only in the message id. The server is sent the identifier and
// kind of the stored invitation, not the local inviteId, so the invitation must still be held
// here; otherwise the refusal is posted.
bool Answer (uint32_t id, uint32_t transaction, uint32_t inviteId) {
    const GuildInvite * invite = GuildCliGetInvite(inviteId);
    if (!invite)
        return Refuse(transaction, GUILD_RESULT_NO_INVITE);
    SendInvite record = { id, transaction, {}, invite->kind };
    MemCopy(record.identifier, invite->identifier, GUILD_ID_BYTES);
    GuildSendRecord(sizeof(record), &record);
    return true;
}

bool Request198 (uint32_t transaction, uint32_t kind, const wchar_t name[]) {
    if (!RankAtLeast(transaction, 4))
        return false;
    SendKind record = { 198, transaction, kind, {} };
    GuildCopyText(record.name, name, ARRSIZE(record.name));
    GuildSendRecord(sizeof(record), &record);
    return true;
}

// Makes no check of its own, so any condition has to be tested by the caller, as
// GuildCliRequest195 does.
bool SendTransaction (uint32_t id, uint32_t transaction) {
    const uint32_t record[] = { id, transaction };
    GuildSendRecord(sizeof(record), record);
    return true;
}

} // namespace

bool GuildCliRequest186 (uint32_t transaction, const wchar_t name[]) { return SendNamed(186, transaction, name, 5); }
bool GuildCliRequest187 (uint32_t transaction, const wchar_t name[]) {
    // The exact flag changes nothing as long as GUILD_RANKS - 1 is the highest rank, but it
    // refuses any value above it.
    return SendNamed(187, transaction, name, GUILD_RANKS - 1, true);
}
// Kind 0 needs rank 5, while kinds 1 and 2 are open from rank 4.
bool GuildCliInviteKind0 (uint32_t transaction, const wchar_t name[]) { return Invite(transaction, name, 0, 5); }
bool GuildCliInviteKind1 (uint32_t transaction, const wchar_t name[]) { return Invite(transaction, name, 1, 4); }
bool GuildCliInviteKind2 (uint32_t transaction, const wchar_t name[]) { return Invite(transaction, name, 2, 4); }
bool GuildCliAcceptInvite (uint32_t transaction, uint32_t inviteId) { return Answer(189, transaction, inviteId); }
bool GuildCliDeclineInvite (uint32_t transaction, uint32_t inviteId) { return Answer(190, transaction, inviteId); }
bool GuildCliRequest191 (uint32_t transaction, const wchar_t name[]) { return SendNamed(191, transaction, name, 4); }
bool GuildCliRequest193 (uint32_t transaction, const wchar_t name[]) { return SendNamed(193, transaction, name, 4); }
bool GuildCliRequest196 (uint32_t transaction, const wchar_t name[]) { return SendNamed(196, transaction, name, 4); }
bool GuildCliRequest198Kind0 (uint32_t transaction, const wchar_t name[]) { return Request198(transaction, 0, name); }
bool GuildCliRequest198Kind2 (uint32_t transaction, const wchar_t name[]) { return Request198(transaction, 2, name); }
bool GuildCliRequest194 (uint32_t transaction) { return SendTransaction(194, transaction); }

bool GuildCliRequest192 (uint32_t transaction, uint32_t value) {
    if (!RankAtLeast(transaction, 5))
        return false;
    // Only the low 16 bits are sent, though the field is 32 bits wide: 0x12345 goes out as 0x2345.
    const SendWord record = { 192, transaction, value & 0xFFFF };
    GuildSendRecord(sizeof(record), &record);
    return true;
}

bool GuildCliRequest195 (uint32_t transaction) {
    // A guild that leads its alliance, or stands alone with just its own entry, is turned down. So
    // is a player without guild or alliance, where both sides are 0. This path posts no refusal,
    // so the caller has only the false result to go by.
    if (GuildCliGetAllianceLeader() == GuildCtx().playerGuildId)
        return false;
    return SendTransaction(195, transaction);
}

bool GuildCliSetAnnouncement (uint32_t transaction, const wchar_t text[]) {
    if (!RankAtLeast(transaction, 4))
        return false;
    // The full buffer of GUILD_ANNOUNCE_CHARS is sent however short the text is, with the rest
    // zeroed.
    SendText record = { 197, transaction, {} };
    GuildCopyText(record.text, text, ARRSIZE(record.text));
    GuildSendRecord(sizeof(record), &record);
    return true;
}
