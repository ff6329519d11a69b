// The edit line's history, whisper partners, fragments and completion names (see chat.h).
#include <cwchar>
#include "vd/chat/ctlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/friend/friendcli.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"

namespace {

// Keeps what the edit line remembers between uses: the history texts, the recent whisper partners,
// two unfinished fragments and the packed set of names offered for completion. It all lives in
// file-level state, and the strings in s_history and s_partners are owned here, made by StrDup and
// freed by MemFree. A partner added while tracking is on leads to ChatEditRebuildNames, which
// gathers names from partners, party, friends and guild and broadcasts CHAT_UI_MSG_NAMES when the
// result changed. While tracking is off, partners are not recorded and the name set is not
// rebuilt.
const uint32_t TEXT_NAME = 8;        // the coded form of a name for completion
const int      NO_CURSOR = -1;

struct Fragment {
    TArray<wchar_t> text;
    uint32_t        focus;
};

TArray<wchar_t *> s_history;          // oldest first
int               s_cursor = NO_CURSOR;  // between entries: it shows entry s_cursor - 1
TArray<wchar_t *> s_partners;         // most recent first
bool              s_tracking;
Fragment          s_fragmentMessage;
Fragment          s_fragmentWhisperName;
// Coded names one after another, each with its own ending zero: two names of 5 and 3 coded units
// take 10 entries.
TArray<wchar_t>   s_names;

void FreeAll (TArray<wchar_t *> * texts) {
    for (unsigned i = 0; i < texts->Count(); ++i)
        MemFree((*texts)[i]);
    texts->Clear();
}

void SetFragment (Fragment * fragment, const wchar_t text[], uint32_t focus) {
    fragment->text.Clear();
    // Null is stored as an empty text. The ending zero is stored as well, so the array holds at
    // least one unit after the first call.
    const wchar_t * source = text ? text : L"";
    fragment->text.AddRange(source, StrLen(source) + 1);
    fragment->focus = focus;
}

void GetFragment (const Fragment & fragment, TArray<wchar_t> * text, uint32_t * focus) {
    ASSERT(text && focus);
    text->Clear();
    // A fragment that was never set has no units at all; the caller still gets a terminated, empty
    // text.
    if (fragment.text.Count())
        text->AddArray(fragment.text);
    else
        text->Add(0);
    *focus = fragment.focus;
}

void AppendName (TArray<wchar_t> * names, const wchar_t name[]) {
    const wchar_t * coded = TextEncode(TEXT_NAME, TEXT_PARAM_STR_FIRST, name, 0);
    names->AddRange(coded, StrLen(coded) + 1);
}

bool Differs (const wchar_t name[], const wchar_t own[]) {
    return wcscmp(name, own) != 0;
}

} // namespace

// The fragments and s_names are left as they are; the names follow the emptied partner list only
// at the next rebuild.
void ChatEditClear () {
    FreeAll(&s_history);
    FreeAll(&s_partners);
    s_cursor = NO_CURSOR;
}

bool ChatEditIsTracking () {
    return s_tracking;
}

void ChatEditFragmentsReset () {
    SetFragment(&s_fragmentMessage, L"", 0);
    SetFragment(&s_fragmentWhisperName, L"", 0);
}

void ChatEditTrackOn () {
    s_tracking = true;
    // Tracking must be on before this call, which returns at once otherwise. It also catches up on
    // changes missed while tracking was off.
    ChatEditRebuildNames();
}

void ChatEditTrackOff () {
    s_tracking = false;
}

void ChatEditHistoryAdd (const wchar_t text[]) {
    ASSERT(text && text[0]);
    // A recalled entry that is entered unchanged is not stored twice. Only the entry under the
    // cursor is compared, so the same text typed afresh is added again.
    if (s_cursor > 0 && !wcscmp(s_history[(unsigned)s_cursor - 1], text))
        return;
    s_history.Add(StrDup(text));
    if (s_history.Count() > CHAT_HISTORY_TEXTS) {
        MemFree(s_history[0]);
        s_history.RemoveAt(0);
        if (s_cursor > 0)
            --s_cursor;
    }
}

// The first call after a reset shows the newest entry, later ones step back and stop at the
// oldest. With three entries the cursor goes 3, 2, 1, 1 and the texts returned are s_history[2],
// [1], [0], [0]. The list keeps ownership of the string.
const wchar_t * ChatEditHistoryOlder () {
    if (!s_history.Count())
        return nullptr;
    if (s_cursor == NO_CURSOR)
        s_cursor = (int)s_history.Count();
    else if (s_cursor > 1)
        --s_cursor;
    return s_history[(unsigned)s_cursor - 1];
}

const wchar_t * ChatEditHistoryNewer () {
    if (s_cursor == NO_CURSOR)
        s_cursor = (int)s_history.Count();
    // At the newest entry there is nothing newer: null is returned and the cursor stays.
    if ((unsigned)s_cursor >= s_history.Count())
        return nullptr;
    ++s_cursor;
    return s_history[(unsigned)s_cursor - 1];
}

void ChatEditHistoryReset () {
    s_cursor = NO_CURSOR;
}

void ChatEditAddPartner (const wchar_t name[]) {
    ASSERT(name);
    if (!s_tracking)
        return;
    wchar_t * node = nullptr;
    for (unsigned i = 0; i < s_partners.Count(); ++i) {
        if (!StrCmp(s_partners[i], name, CHAT_NAME_CHARS)) {
            // A known partner keeps its string: the pointer is taken out here without being freed
            // and goes back in at the front below.
            node = s_partners[i];
            s_partners.RemoveAt(i);
            break;
        }
    }
    if (!node) {
        // The last entry is the one longest unused, so it makes room. Its string is freed before
        // the pointer is popped.
        if (s_partners.Count() == CHAT_PARTNERS) {
            MemFree(s_partners.Last());
            s_partners.Pop();
        }
        node = StrDup(name);
    }
    s_partners.Insert(node, 0);
    ChatEditRebuildNames();
}

const wchar_t * ChatEditGetRecentName () {
    return s_partners.Count() ? s_partners[0] : nullptr;
}

void ChatEditSetFragment (const wchar_t text[], uint32_t focus)     { SetFragment(&s_fragmentMessage, text, focus); }
void ChatEditSetNameFragment (const wchar_t text[], uint32_t focus) { SetFragment(&s_fragmentWhisperName, text, focus); }
void ChatEditGetFragment (TArray<wchar_t> * text, uint32_t * focus) { GetFragment(s_fragmentMessage, text, focus); }
void ChatEditGetNameFragment (TArray<wchar_t> * text, uint32_t * focus) {
    GetFragment(s_fragmentWhisperName, text, focus);
}

void ChatEditGetNameSet (TArray<wchar_t> * names) {
    ASSERT(names);
    names->Clear();
    names->AddArray(s_names);
}

void ChatEditRebuildNames () {
    if (!s_tracking)
        return;
    const wchar_t * ownName = GuildCliGetOwnMemberName();
    // Without a guild name of one's own, the empty string stands in, so the comparisons below need
    // no null check.
    const wchar_t * own = ownName ? ownName : L"";
    TArray<wchar_t> names;
    for (unsigned i = 0; i < s_partners.Count(); ++i) {
        if (Differs(s_partners[i], own))
            AppendName(&names, s_partners[i]);
    }
    const uint32_t self = MissionCliGetPlayerId();
    for (unsigned i = 0; const PartyPlayer * player = PartyCliPartyGetPlayer(0, i); ++i) {
        // One's own entry in the party is left out by player id, where the other sources compare
        // names.
        const bool named = (player->flags & PARTY_PLAYER_FLAG_0) && player->playerId != self;
        const wchar_t * name = named ? CharCliPlayerGetName(player->playerId) : nullptr;
        if (!name)
            continue;
        wchar_t cut[CHAT_NAME_CHARS];
        ChatCopyName(cut, name, ARRSIZE(cut));
        AppendName(&names, cut);
    }
    uint32_t cursor = 0;
    while (const FriendRecord * record = FriendNext(&cursor)) {
        if (record->status != FRIEND_STATUS_OFFLINE && Differs(record->characterName, own))
            AppendName(&names, record->characterName);
    }
    unsigned member = 0;
    const wchar_t * displayName;
    uint32_t valueH;
    while (GuildCliNextMember(0, &member, &displayName, &valueH)) {
        if (valueH && displayName && Differs(displayName, own))
            AppendName(&names, displayName);
    }
    // The packed arrays are compared unit by unit, so a mere change of order, such as a partner
    // moving to the front, counts as a change too.
    const bool same = names.Count() == s_names.Count()
        && (!names.Count() || !MemCmp(names.Ptr(), s_names.Ptr(), names.Bytes()));
    const bool empty = !names.Count() && !s_names.Count();
    // s_names is brought up to date before the broadcast, because the message carries its address.
    s_names.Clear();
    s_names.AddArray(names);
    if (!same && !empty)
        FrameBroadcastMsg(CHAT_UI_MSG_NAMES, &s_names, nullptr);
}
