// Server texts, hints, dialogs and notes: the fragments and integer lists the server sends
// ahead, and the messages that flush them to the interface as one post each.
//
// Everything here comes from the server: a text that is no coded string, a flush whose
// lists do not fit it, or a hint id the interface reserves for itself is logged and
// dropped, and each accumulator has a cap past which fragments are logged and dropped.
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <type_traits>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/comm/commcli.h"
#include "vd/friend/friendcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/uimsg.h"

namespace {

const unsigned CHAR_TEXT_FRAGMENT_CHARS = 121;     // messages 93 and 128, terminator excluded
const uint32_t TEXT_ID_SUFFIX_MALE   = 11;      // grammatical forms for the interface
const uint32_t TEXT_ID_SUFFIX_FEMALE = 10;
const unsigned CHAR_APPEARANCE_SEX   = 6;
const unsigned NOTICE_FIELDS         = 4;

// The dialog that is open: who speaks, and whether no post followed its opening.
uint32_t s_dialogAgent;
uint32_t s_dialogNew;
// Set while a post that carries a CharCliDialogBody is broadcast.
bool     s_dialogBody;
bool     s_dialogPairs;
unsigned s_dialogWords;       // the words of the CharCliDialogWords being broadcast

CharCliContext * Ctx () {
    return CharCliGetContext();
}

const wchar_t * TextOrNull (const TArray<wchar_t> & text) {
    return text.Count() ? text.Ptr() : nullptr;
}

const wchar_t * StrOrNull (const wchar_t text[]) {
    return text[0] ? text : nullptr;
}

// The fragment overwrites the terminator of what was gathered so far.
void TextAppend (TArray<wchar_t> * text, const wchar_t fragment[]) {
    const unsigned chars = (unsigned)wcsnlen(fragment, CHAR_TEXT_FRAGMENT_CHARS);
    const unsigned start = text->Count() ? text->Count() - 1 : 0;
    if (start + chars + 1 > CHAR_TEXT_MAX_CHARS) {
        LogMsg(2, "Server text fragment dropped: the text is longer than %u characters", CHAR_TEXT_MAX_CHARS);
        return;
    }
    text->SetCount(start);
    text->AddRange(fragment, chars);
    text->Add(0);
}

// The gathered text when it is null or a coded string; else logged, and false.
bool TextCheck (const wchar_t * coded) {
    if (!coded || TextValidateCoded(coded))
        return true;
    LogMsg(2, "Invalid coded string received from server");
    return false;
}

const CodedString * PlayerDisplayName (unsigned player) {
    return CharCliPlayerGetDisplayName(player);
}

// Player-name parameters replaced by the players' display names.
const wchar_t * ResolveNames (const wchar_t * coded) {
    if (!coded)
        return nullptr;
    return TextFilterParams(coded, TEXT_PARAM_PLAYER_FIRST, TEXT_PARAM_LAST, PlayerDisplayName);
}

bool PlayerIgnored (uint32_t player) {
    if (!player)
        return false;
    if (player & CHAR_CLASS_BASE_MASK) {
        LogMsg(2, "Player text dropped: player id %#x carries class bits", player);
        return true;
    }
    const wchar_t * name = CharCliPlayerGetName(player);
    return name && FriendIsIgnored(name);
}

// Messages 94 and 97: a player's text on a channel, or with the sender for 97.
void PlayerText (const CCharMsg & msg) {
    TArray<wchar_t> & buffer = Ctx()->codedText;
    const uint32_t player = msg.U(1);
    const wchar_t * coded = TextOrNull(buffer);
    if (TextCheck(coded) && !PlayerIgnored(player)) {
        const wchar_t * text = ResolveNames(coded);
        if (msg.Id() == 94) {
            // The sex of the speaker picks the grammatical forms of the line.
            const uint32_t speaker = player ? player : MissionCliGetPlayerId();
            const TArray<CharCliPlayer> & players = Ctx()->players;
            if (speaker && speaker < players.Count()) {
                const uint32_t sex = CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, players[speaker].data.words[3]);
                text = TextConcatId(text ? text : L"", sex ? TEXT_ID_SUFFIX_FEMALE : TEXT_ID_SUFFIX_MALE);
            }
            UiMsgChatPost post = { msg.U(2), text };
            CharCliPost(UI_MSG_CHAT_POST, &post);
        }
        else {
            CharCliPlayerText post = { msg.U(2), text, player };
            CharCliPost(UI_MSG_CHAT_PLAYER, &post);
        }
    }
    buffer.Clear();
}

void AgentText (const CCharMsg & msg) {
    TArray<wchar_t> & buffer = Ctx()->codedText;
    const wchar_t * coded = TextOrNull(buffer);
    if (TextCheck(coded)) {
        CharCliAgentText post = { msg.U(2), ResolveNames(coded), msg.Str(3), msg.U(1), 0 };
        CharCliPost(UI_MSG_CHAT_SAY, &post);
    }
    buffer.Clear();
}

// An empty text is no text here.
void NamedText (const CCharMsg & msg) {
    TArray<wchar_t> & buffer = Ctx()->codedText;
    const wchar_t * coded = TextOrNull(buffer);
    if (!coded || !TextValidateCoded(coded))
        LogMsg(2, "Invalid coded string received from server");
    else if (!FriendIsIgnored(msg.Str(2))) {
        CharCliNamedText post = { msg.U(1), ResolveNames(coded), msg.Str(2), msg.Str(3) };
        CharCliPost(UI_MSG_CHAT_GUILD, &post);
    }
    buffer.Clear();
}

void FaceControlled (uint32_t agent) {
    if (CharCliCharacter * controlled = Ctx()->playerControlledChar)
        CharCliFaceAgent(controlled, agent);
}

void Speech (uint32_t agent) {
    TArray<wchar_t> & buffer = Ctx()->codedText2;
    FaceControlled(agent);
    CharCliSpeech post = { 1, agent, TextOrNull(buffer) };
    CharCliPost(CHAR_UI_MSG_SPEECH, &post);
    buffer.Clear();
}

void Hint (const CCharMsg & msg) {
    const uint32_t hint = msg.U(1);
    if (hint & UiMsgHint::HINT_ID_BIT_CLIENT) {
        LogMsg(2, "Hint %#x dropped: the id is one the interface makes", hint);
        return;
    }
    UiMsgHint post = { hint, msg.Str(2), msg.U(4), msg.U(3) * 1000 + 500, msg.U(5) };
    CharCliPost(UI_MSG_HINT, &post);
}

void NoteAdd (const CCharMsg & msg) {
    TArray<CharCliTextValue> & notes = Ctx()->textValues;
    if (notes.Count() >= CHAR_TEXT_VALUES_MAX) {
        LogMsg(2, "Note dropped: more than %u notes", CHAR_TEXT_VALUES_MAX);
        return;
    }
    const wchar_t * text = msg.Str(1);
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t * copy = (wchar_t *)MEMALLOC(bytes, 0);
    memcpy(copy, text, bytes);
    notes.Add(CharCliTextValue { msg.U(2), copy });
    CharCliTextValueOut post = { copy, msg.U(2) };
    CharCliPost(CHAR_UI_MSG_NOTE_ADDED, &post);
}

} // namespace

void CharCliNotesClear () {
    TArray<CharCliTextValue> & notes = Ctx()->textValues;
    for (unsigned i = 0; i < notes.Count(); ++i)
        MemFree(notes[i].text);
    notes.Clear();
}

namespace {

void NoticeAdd (const CCharMsg & msg) {
    TArray<CharCliNoticeRecord> & records = Ctx()->noticeRecords;
    if (records.Count() >= CHAR_NOTICE_RECORDS_MAX) {
        LogMsg(2, "Notice record dropped: more than %u records", CHAR_NOTICE_RECORDS_MAX);
        return;
    }
    CharCliNoticeRecord record = {};
    for (unsigned i = 0; i < NOTICE_FIELDS; ++i)
        record.words[i] = msg.U(1 + i);
    records.Add(record);
}

void NoticeFlush (const CCharMsg & msg) {
    TArray<CharCliNoticeRecord> & records = Ctx()->noticeRecords;
    CharCliNotice post = { msg.Str(2), records.Count(), records.Count() ? records.Ptr()->words : nullptr, msg.U(1) };
    CharCliPost(CHAR_UI_MSG_MISSION_MEDAL, &post);
    records.Clear();
}

TArray<uint32_t> & List (unsigned list) {
    return Ctx()->accumIntList[list];
}

void ListsClear () {
    List(0).Clear();
    List(1).Clear();
}

void ListsPost (uint32_t msgId, uint32_t kind) {
    CharCliIntLists post = { kind, List(0).Count(), List(0).Ptr(), List(1).Count(), List(1).Ptr() };
    CharCliPost(msgId, &post);
    ListsClear();
}

void ListPairs (uint32_t kind) {
    if (List(0).Count() != List(1).Count()) {
        LogMsg(2, "Value pairs dropped: %u values and %u values", List(0).Count(), List(1).Count());
        ListsClear();
        return;
    }
    CharCliIntPairs post = { kind, List(0).Count(), List(0).Ptr(), List(1).Ptr() };
    CharCliPost(CHAR_UI_MSG_LIST_PAIRS, &post);
    ListsClear();
}

void ListsSwapped () {
    struct { uint32_t count1; const uint32_t * list1; uint32_t count0; const uint32_t * list0; } post =
        { List(1).Count(), List(1).Ptr(), List(0).Count(), List(0).Ptr() };
    CharCliPost(CHAR_UI_MSG_CAPTURE_OFFER, &post);
    ListsClear();
}

//============================================================================
// The dialog stream
//============================================================================
CharCliDialogHeader DialogHeader (uint32_t kind, uint32_t value) {
    return CharCliDialogHeader { kind, s_dialogAgent, value, s_dialogNew };
}

template <class T>
void DialogPost (T * post) {
    s_dialogBody = std::is_same<T, CharCliDialogBody>::value;
    CharCliPost(CHAR_UI_MSG_DIALOG, post);
    s_dialogBody = false;
    s_dialogNew = 0;
}

void DialogOpen (uint32_t agent) {
    FaceControlled(agent);
    s_dialogAgent = agent;
    s_dialogNew = 1;
}

void DialogBody (const CCharMsg & msg) {
    TArray<uint32_t> & list = List(0);
    if (!list.Count()) {
        LogMsg(2, "Dialog body dropped: no values sent ahead");
        return;
    }
    CharCliDialogBody post = { DialogHeader(msg.U(1), 0), 1.0f, list.Count() - 1, list.Ptr() + 1, msg.Str(2),
        list[0] };
    DialogPost(&post);
    list.Clear();
}

void DialogValues (const CCharMsg & msg) {
    unsigned count;
    const uint32_t * values = (const uint32_t *)msg.Elems(4, &count);
    CharCliDialogValues post = { DialogHeader(msg.U(1), msg.U(2)), count, values };
    DialogPost(&post);
}

void DialogWords (uint32_t kind, std::initializer_list<uint32_t> words) {
    CharCliDialogWords post = { DialogHeader(kind, 0), {} };
    unsigned i = 0;
    for (uint32_t word : words)
        post.words[i++] = word;
    s_dialogWords = i;
    DialogPost(&post);
    s_dialogWords = 0;
}

void DialogScaled (const CCharMsg & msg) {
    TArray<uint32_t> & list = List(0);
    CharCliDialogBody post = { DialogHeader(msg.U(1), 0), (float)msg.U(2), list.Count(), list.Ptr(), nullptr, 0 };
    DialogPost(&post);
    list.Clear();
}

// Kind 10: each value is a 31-bit value and a flag in the top bit.
void DialogPairs (uint32_t kind) {
    const uint32_t DIALOG_KIND_PAIRS = 10;
    TArray<uint32_t> & list = List(0);
    if (kind == DIALOG_KIND_PAIRS) {
        TArray<uint32_t> pairs(2 * (list.Count() ? list.Count() : 1));
        for (unsigned i = 0; i < list.Count(); ++i) {
            pairs.Add(list[i] & 0x7FFFFFFF);
            pairs.Add(list[i] >> 31);
        }
        CharCliDialogValues post = { DialogHeader(kind, 0), list.Count(), pairs.Ptr() };
        s_dialogPairs = true;
        DialogPost(&post);
        s_dialogPairs = false;
    }
    list.Clear();
}

void DialogChoice (const CCharMsg & msg) {
    switch (msg.U(1)) {
        case 12: DialogWords(12, { msg.U(2), msg.U(3), msg.U(4) }); break;
        case 13: DialogWords(13, { msg.U(2), msg.U(3) }); break;
        default: break;
    }
}

} // namespace

//============================================================================
// Receive handlers
//============================================================================
void CharCliTextAppend (const CCharMsg & msg) {
    TextAppend(&Ctx()->codedText, msg.Str(1));
}

void CharCliTextPlayer (const CCharMsg & msg) {
    PlayerText(msg);
}

void CharCliDialogIntList (unsigned list, unsigned count, const uint32_t values[]) {
    ASSERT(list < 2);
    TArray<uint32_t> & target = List(list);
    if (target.Count() + count > CHAR_INT_LIST_MAX) {
        LogMsg(2, "Values dropped: more than %u sent ahead", CHAR_INT_LIST_MAX);
        return;
    }
    target.AddRange(values, count);
}

void CharCliTextMsg (const CCharMsg & msg) {
    switch (msg.Id()) {
        case 95:  AgentText(msg); break;
        case 96:  NamedText(msg); break;
        case 97:  PlayerText(msg); break;
        case 128: TextAppend(&Ctx()->codedText2, msg.Str(1)); break;
        case 129: Speech(msg.U(1)); break;
        case 52:
            CharCliPost(CHAR_UI_MSG_ANNOUNCEMENT, (void *)msg.Str(1));
            break;
        case 61: {
            UiMsgNoticeLine post = { StrOrNull(msg.Str(1)), StrOrNull(msg.Str(2)), msg.U(3), -1.0f, msg.U(4) };
            CharCliPost(UI_MSG_NOTICE_LINE, &post);
            break;
        }
        case 122: Hint(msg); break;
        case 123: {
            uint32_t value = msg.U(1);
            CharCliPost(UI_MSG_HINT_DONE, &value);
            break;
        }
        case 126: {
            CharCliNpcReply post = { msg.U(1), msg.Str(2), msg.U(3), msg.U(4) };
            CharCliPost(CHAR_UI_MSG_NPC_REPLY, &post);
            break;
        }
        case 159: {
            CharCliDialogueLine post = { msg.U(1), msg.Str(2), msg.Str(4), 0, msg.U(3) };
            CharCliPost(CHAR_UI_MSG_DIALOGUE_LINE, &post);
            break;
        }
        case 166: {
            CharCliSpeechBubble post = { msg.U(1), msg.Str(2), {} };
            CharCliPost(CHAR_UI_MSG_SPEECH_BUBBLE, &post);
            break;
        }
        case 193: {
            CharCliScoreSummary post = { msg.U(1), msg.Str(4), msg.U(2), msg.Str(5), msg.U(3) };
            CharCliPost(CHAR_UI_MSG_SCORE_SUMMARY, &post);
            break;
        }
        case 185: {
            // The promotion notice, of the account's current promotion.
            uint32_t post[3] = { 0, 0, 1 };
            CharCliPost(ACCOUNT_UI_MSG_PROMOTION_WARNING, post);
            break;
        }
        case 186: NoteAdd(msg); break;
        case 187:
            CharCliNotesClear();
            CharCliPost(CHAR_UI_MSG_NOTES_CLEARED, nullptr);
            break;
        case 152: NoticeFlush(msg); break;
        case 153: NoticeAdd(msg); break;
        case 133: {
            CharCliIntList post = { msg.U(1), List(0).Count(), List(0).Ptr() };
            CharCliPost(CHAR_UI_MSG_LIST, &post);
            List(0).Clear();
            break;
        }
        case 134: ListPairs(msg.U(1)); break;
        case 226: ListsPost(CHAR_UI_MSG_LISTS, msg.U(1)); break;
        case 213: ListsSwapped(); break;
        case 197: DialogOpen(msg.U(1)); break;
        case 196: {
            CharCliDialogHeader post = DialogHeader(msg.U(1), msg.U(2));
            DialogPost(&post);
            break;
        }
        case 198: DialogBody(msg); break;
        case 199: {
            uint32_t post[2] = { msg.U(1), msg.U(2) };
            CharCliPost(CHAR_UI_MSG_SERVICE_REFUSED, post);
            break;
        }
        case 200: DialogValues(msg); break;
        case 201: DialogWords(msg.U(1), { msg.U(2), msg.U(3) }); break;
        case 202: DialogWords(msg.U(1), { msg.U(2) }); break;
        case 203: DialogScaled(msg); break;
        case 204: DialogPairs(msg.U(1)); break;
        case 206: DialogChoice(msg); break;
        case 207: {
            uint32_t post[3] = { 15, msg.U(1), msg.U(2) };
            CharCliPost(CHAR_UI_MSG_LIST_ITEM_REPLACED, post);
            break;
        }
        default:
            ErrAssert("No valid case for switch variable 'msg.Id()'", __FILE__, __LINE__);
    }
}

//============================================================================
// Queries
//============================================================================
bool CharCliTextValueEnum (unsigned * cursor, CharCliTextValueOut * out) {
    const TArray<CharCliTextValue> & notes = Ctx()->textValues;
    if (*cursor >= notes.Count()) {
        *out = CharCliTextValueOut {};
        return false;
    }
    const CharCliTextValue & note = notes[(*cursor)++];
    *out = CharCliTextValueOut { note.text, note.value };
    return true;
}

uint32_t CharCliDialogGetAgent () {
    return s_dialogAgent;
}

bool CharCliDialogIsNew () {
    return s_dialogNew != 0;
}

unsigned CharCliDialogWordCount () {
    return s_dialogWords;
}

bool CharCliDialogIsPairs () {
    return s_dialogPairs;
}

bool CharCliDialogIsWords () {
    return s_dialogWords != 0;
}

bool CharCliDialogIsBody () {
    return s_dialogBody;
}
