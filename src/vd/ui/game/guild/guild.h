// The guild windows: the floating dialog "Guild" (GuildWndProc) with its navigation frame
// GuildNav and four pages (roster, status, incoming invitations, alliance), the small
// context that remembers the window's page and collapsed categories across openings, and
// the transaction manager through which every guild request of the window goes.
//
// The windows read the guild client (vd/guild/guildcli.h) when they are built and then
// follow its UI messages (0x100000C6 to 0x100000DE); they never poll. A record the client
// no longer knows (a removal racing a timer or a click) makes the row, tooltip or button
// act on nothing, logged; server values outside their tables are shown plainly or
// skipped, logged.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

//===========================================================================
// Context: made, freed and zeroed with the game interface's context (gmcontext.h).
//===========================================================================
struct GuildContext {
    uint32_t m_page;                // 0 roster, 1 status, 2 invitations, 3 alliance
    uint32_t m_allianceCollapsed;   // bit (1 << role)
    uint32_t m_memberCollapsed;     // bit (1 << rank)
};
void           GuildContextCreate ();      // asserts that none exists
void           GuildContextDestroy ();     // nothing without one
void           GuildContextReset ();       // asserts that one exists
GuildContext * GuildContextGet ();         // asserts that one exists

//===========================================================================
// Frames
//===========================================================================
const uint32_t GUILD_PAGE_ROSTER      = 0;
const uint32_t GUILD_PAGE_STATUS      = 1;
const uint32_t GUILD_PAGE_INVITATIONS = 2;
const uint32_t GUILD_PAGE_ALLIANCE    = 3;
const uint32_t GUILD_PAGES            = 4;

uint32_t GuildWndProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GuildNavProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GuildRosterProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GuildStatusProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GuildInviteIncomingProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GuildAllianceProc (const FrameMsgHdr & hdr, void * data, void * result);

// True when the region of the relevant map (the last map entered as a player while
// observing, else the current map) is not 1.
bool GuildIsOutsideRegion1 ();
// True inside the player's own guild hall: map type 4 and guild flag 4 clear.
bool GuildIsInOwnHall ();

//===========================================================================
// Transactions: one manager while a guild window is open.
//===========================================================================
enum EGuildTransaction {
    TRANSACTION_NONE,
    TRANSACTION_DEMOTE,
    TRANSACTION_SET_LEADER,
    TRANSACTION_DISBAND,
    TRANSACTION_ACCEPT_ALLIANCE,
    TRANSACTION_ACCEPT_MEMBERSHIP,
    TRANSACTION_INVITE_GUILD,
    TRANSACTION_DECLINE_INVITE,
    TRANSACTION_DECLINE_MEMBERSHIP,
    TRANSACTION_INVITE_GUEST,
    TRANSACTION_INVITE_MEMBER,
    TRANSACTION_REMOVE_GUEST,
    TRANSACTION_REMOVE_GUILD,
    TRANSACTION_KICK,
    TRANSACTION_LEAVE_ALLIANCE,
    TRANSACTION_LEAVE,
    TRANSACTION_PROMOTE,
    TRANSACTION_CANCEL_GUILD_INVITE,
    TRANSACTION_CANCEL_MEMBER_INVITE,
    TRANSACTIONS
};

// The operand of a request, as the type's guild client call takes it.
struct GuildOperand {
    uint32_t        value;          // invitation id or guild index
    const wchar_t * name;           // member or guild name
};

void     GuildTransactionCreate (FrameId window);    // asserts that none exists
void     GuildTransactionDestroy ();
bool     GuildTransactionExists ();
// The transaction's id, or 0 when it finished (was refused) inside the call; a type
// outside 1..18 asserts. name (copied, at most 32 characters) is what the texts show.
uint32_t GuildTransactionRequest (uint32_t type, const GuildOperand & operand, const wchar_t name[]);
// The guild client's result for an id; unknown ids are ignored.
void     GuildTransactionComplete (uint32_t transaction, uint32_t result);
// The error text of a refused transaction (type 1..18, asserted; result non-zero).
uint32_t GuildTransactionErrorText (uint32_t type, uint32_t result);
