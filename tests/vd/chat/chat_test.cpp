// The chat, the comm client and the friend list against their notifications, files and
// message table.
#include <windows.h>
#include <random>
#include "chattest.h"
#include "support/charplayers.h"
#include "support/fuzzseed.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "vd/char/charlocal.h"
#include "vd/chat/chat.h"
#include "vd/pref/pref.h"
#include "vd/ui/uimsg.h"

using namespace chattest;

namespace {

// TheWhisperFilterFlagAdmitsFriendsOnly changes this flag and puts back the value it found.
const uint32_t PREF_WHISPER_FILTER = 85;

// Building a std::wstring from a null pointer is undefined, so null becomes an empty string here.
// Tests that must tell null from empty compare with nullptr directly.
std::wstring Coded (const wchar_t * coded) {
    return coded ? coded : L"";
}

// A list of ChatFilterMatch: "w:word" or "a:word" entries.
std::vector<wchar_t> List (std::initializer_list<const wchar_t *> entries) {
    std::vector<wchar_t> list;
    for (const wchar_t * entry : entries) {
        // The first character is the mode letter; entry + 2 skips it and the colon. "w:ab" becomes
        // w, a, b, 0.
        list.push_back(entry[0]);
        for (const wchar_t * c = entry + 2; *c; ++c)
            list.push_back(*c);
        list.push_back(0);
    }
    // An empty entry ends the list, so the last word is followed by two zeros.
    list.push_back(0);
    return list;
}

// Replaces the file and sets its write time from the argument, so that rewriting it within one run
// gives the times the test picks and not those of the clock.
void WriteTextFile (const std::wstring & path, const std::string & text, unsigned secondsAfter2001) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ::WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    // File times count in units of 100 nanoseconds, ten million to the second.
    const uint64_t time = TIME_EPOCH_2001 + (uint64_t)secondsAfter2001 * 10000000ull;
    FILETIME ft = { (DWORD)time, (DWORD)(time >> 32) };
    // The two null arguments leave the creation and access times as they are.
    SetFileTime(file, nullptr, nullptr, &ft);
    CloseHandle(file);
}

// A missing file and an empty one both give an empty vector; callers notice either by comparing
// the size.
std::vector<uint8_t> ReadBytes (const std::wstring & path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    ::ReadFile(file, bytes.data(), (DWORD)bytes.size(), &read, nullptr);
    CloseHandle(file);
    // Cut to what was really read, so a failed read does not pass for a file of zeros.
    bytes.resize(read);
    return bytes;
}

// The whisper record of code 45: the sender block (a word and the name) and the text.
std::vector<uint8_t> WhisperRecord (const wchar_t name[], const wchar_t text[]) {
    // The sender block is 44 bytes: a 4-byte word, left 0, and 20 two-byte characters. The name
    // has to fit those 20, and one shorter than that keeps a terminating zero from the fill.
    std::vector<uint8_t> record(44, 0);
    memcpy(record.data() + 4, name, wcslen(name) * sizeof(wchar_t));
    const uint8_t * t = (const uint8_t *)text;
    // The text follows with its terminator, so the text "hi" adds 6 bytes and makes a record of
    // 50.
    record.insert(record.end(), t, t + (wcslen(text) + 1) * sizeof(wchar_t));
    return record;
}

NetCliFriend FriendResult (uint32_t error, uint32_t category, uint8_t idByte, const wchar_t name[],
                           const wchar_t character[]) {
    // Everything not set below stays 0. An idByte of 0 leaves the identifier blank, which stands
    // for a friend without one; any other value fills all of its bytes.
    NetCliFriend result = {};
    result.error = error;
    result.category = category;
    if (idByte)
        memset(result.friendId, idByte, sizeof(result.friendId));
    // wcsncpy pads with zeros but adds no terminator to a name that fills the field, so names
    // passed in should be shorter.
    wcsncpy(result.name, name, NET_NAME_CHARS);
    wcsncpy(result.character, character, NET_NAME_CHARS);
    return result;
}

// The notification's counterpart to FriendResult: text1 is the friend's name, text2 the
// character's. An empty character name or an idByte of 0 means that the record brings none.
NetCliFriendInfo FriendStatus (const wchar_t name[], uint32_t status, const wchar_t character[], uint8_t idByte) {
    NetCliFriendInfo info = {};
    wcsncpy(info.text1, name, NET_NAME_CHARS);
    wcsncpy(info.text2, character, NET_NAME_CHARS);
    info.value = status;
    if (idByte)
        memset(info.friendId, idByte, sizeof(info.friendId));
    return info;
}

// Adds nothing to CChatTest; it gives the tests below their suite name.
class ChatTest : public CChatTest {};

//===========================================================================
// Comm client
//===========================================================================

// The 17th text takes slot 0; a text past 137 characters stays whole in the history.
TEST_F(ChatTest, TheSendHistoryIsARingOfSixteen) {
    // The texts are kept as sent, so that each slot can be compared with its exact coded form.
    std::wstring texts[17];
    for (unsigned i = 0; i < 17; ++i) {
        texts[i] = TextEncode(8, TEXT_PARAM_STR_FIRST, (L"text " + std::to_wstring(i)).c_str(), 0);
        CommCliSendText(texts[i].c_str(), 0);
    }
    // Text number 16 has wrapped round to slot 0, and slot 1 still holds the second text.
    EXPECT_EQ(texts[16], Coded(CommCliGetHistory(0)));
    EXPECT_EQ(texts[1], Coded(CommCliGetHistory(1)));
    const std::wstring longText = TextEncode(8, TEXT_PARAM_STR_FIRST, std::wstring(200, L'x').c_str(), 0);
    CommCliSendText(longText.c_str(), 7);
    // The long text is the 18th sent, so it lands in slot 1 in place of texts[1].
    EXPECT_EQ(longText, Coded(CommCliGetHistory(1)));
    CommCliResetHistory();
    for (unsigned slot = 0; slot < COMM_HISTORY_SLOTS; ++slot)
        EXPECT_EQ(nullptr, CommCliGetHistory(slot)) << slot;
    CommCliRelayText(0);                                  // nothing to relay: nothing happens
    // 16 is one past the last slot. These two calls have no result to check; the test passes if
    // they return.
    CommCliRelayText(16);
}

// Server message 265 through the registered table: any slot, filled or not, is taken.
TEST_F(ChatTest, RelayMessagesOfAnySlotAreSafe) {
    unsigned maxBytes = 0;
    MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes);
    ASSERT_TRUE(channel);
    // Fetching the handler from the channel's receive table shows that it is registered, which a
    // direct call to CommCliRelayText would not.
    const MsgDef * def = MsgChannelGetRecvDef(channel, COMM_MSG_RELAY);
    ASSERT_TRUE(def && def->dispatch);
    // Fills slot 0, so the loop below meets a filled slot as well as empty ones.
    CommCliSendText(TextEncode(8, TEXT_PARAM_STR_FIRST, L"hello", 0), 0);
    const unsigned seed = FuzzSeed();
    std::mt19937 random(seed);
    for (unsigned i = 0; i < 200; ++i) {
        // The first 20 rounds walk slot 0, the empty slots 1 to 15 and then 16 to 19, just past
        // the ring. The remaining 180 take any 32-bit number.
        const uint32_t record[2] = { COMM_MSG_RELAY, i < 20 ? i : (uint32_t)random() };
        EXPECT_EQ(1, def->dispatch(record, nullptr)) << "seed " << seed << " slot " << record[1];
    }
    MsgChannelRelease(channel);
}

TEST_F(ChatTest, PostsCarryTheirChannelAndErrorsTheirTexts) {
    CommCliPostText(COMM_CHANNEL_SYSTEM, TextEncode(1892, TEXT_PARAM_NUM_FIRST, 3u, 0));
    const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(COMM_CHANNEL_SYSTEM, posts[0].channel);
    EXPECT_EQ(std::wstring(TextEncode(1892, TEXT_PARAM_NUM_FIRST, 3u, 0)), posts[0].coded);
    // Several errors may share a text, as 2 and 118 do. A result of 0 means that the error has no
    // text, and WhisperResultsAndNoticesBecomeTexts shows that such an error posts nothing.
    static const struct { uint32_t error, text; } s_cases[] = {
        { 2, 1646 }, { 118, 1646 }, { 23, 501 }, { 123, 1294 }, { 231, 83574 }, { 0, 0 }, { 1, 0 }, { 999, 0 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.text, CommCliErrorText(c.error)) << c.error;
}

TEST_F(ChatTest, PlayerReferencesBecomeDisplayNames) {
    // The posted text must hold the name in place of the number 42. It is searched for and not
    // compared whole, since the coding around it does not matter here.
    CharTestSetPlayer(42, L"Mira");
    CommCliPostText(COMM_CHANNEL_SYSTEM, TextEncode(1891, TEXT_PARAM_PLAYER_FIRST, 42u, 0));
    const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, posts.size());
    EXPECT_NE(std::wstring::npos, posts[0].coded.find(L"Mira"));
}

// Server texts 93 and 94 through the character client's table: fragments gather into one
// text, posted on 94's channel with player names resolved; an empty text posts null, an
// invalid one or an ignored player's posts nothing; every 94 empties the buffer.
TEST_F(ChatTest, ServerTextFragmentsPostOnePlayerText) {
    // Messages 93 and 94 belong to the character client, so its handlers must be registered before
    // the receive table is asked for them.
    CharMsgRegister();
    CharTestSetPlayer(42, L"Mira");
    CharTestSetPlayer(43, L"Ana Char");
    // The ignore entry is for a friend named Ana with the character "Ana Char", which is also the
    // name of player 43. That is how the sender of a server text is matched to the list.
    Notify(NET_RESULT_FRIEND, FriendResult(0, FRIEND_CATEGORY_IGNORED, 7, L"Ana", L"Ana Char"));
    ASSERT_TRUE(FriendIsIgnored(L"Ana Char"));
    const std::wstring named = TextEncode(1891, TEXT_PARAM_PLAYER_FIRST, 42u, 0);
    // The expected text is made by the same parameter filter, with the player's display name put
    // in for the reference.
    const std::wstring resolved = TextFilterParams(named.c_str(), TEXT_PARAM_PLAYER_FIRST, TEXT_PARAM_LAST,
        CharCliPlayerGetDisplayName);
    // 200 characters and their coding exceed the 121 that one fragment carries, so the line has to
    // be sent in two parts.
    const std::wstring line = TextEncode(8, TEXT_PARAM_STR_FIRST, std::wstring(200, L'y').c_str(), 0);
    const std::wstring hello = TextEncode(8, TEXT_PARAM_STR_FIRST, L"hello", 0);
    static const wchar_t s_invalid[] = { 0x0001, 0 };
    // Each case is a list of fragments sent as 93, followed by one 94 with a player and a channel.
    // Player 0 stands for no player. The channels all differ, so a post left over from another
    // case would be noticed.
    const struct {
        std::vector<std::wstring> fragments;
        uint32_t                  player, channel;
        bool                      posted;
        std::wstring              coded;          // "" with posted: null
    } cases[] = {
        { { line.substr(0, 121), line.substr(121) }, 0, 2, true, line },
        { { named }, 0, 3, true, resolved },
        { {}, 0, 4, true, L"" },
        { { s_invalid }, 0, 5, false, L"" },
        { { hello }, 43, 6, false, L"" },                // ignored: dropped, the buffer emptied
        { { hello }, 42, 7, true, TextConcatId(hello.c_str(), 11) },   // a male player's grammatical form
    };
    unsigned maxBytes = 0;
    MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes);
    ASSERT_TRUE(channel);
    const MsgDef * fragment = MsgChannelGetRecvDef(channel, 93);
    const MsgDef * flush = MsgChannelGetRecvDef(channel, 94);
    ASSERT_TRUE(fragment && flush);
    for (const auto & c : cases) {
        Posts().clear();
        for (const std::wstring & text : c.fragments) {
            // The text field has 122 units. At most 121 are filled, so the last one stays 0 and
            // ends the text.
            struct { uint32_t id; uint16_t text[122]; } record = { 93, {} };
            for (size_t i = 0; i < text.size() && i < 121; ++i)
                record.text[i] = (uint16_t)text[i];
            fragment->dispatch(&record, nullptr);
        }
        const uint32_t record[3] = { 94, c.player, c.channel };
        flush->dispatch(record, nullptr);
        const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
        // The dropped cases are also checked by the ones after them: had the ignored player's
        // "hello" stayed in the buffer, the last case would post it twice.
        ASSERT_EQ(c.posted ? 1u : 0u, posts.size()) << c.channel;
        if (c.posted) {
            EXPECT_EQ(c.channel, posts[0].channel);
            EXPECT_EQ(c.coded, posts[0].coded) << c.channel;
        }
    }
    MsgChannelRelease(channel);
}

//===========================================================================
// Filter
//===========================================================================

// Every free-standing occurrence is caught, also after one inside a longer word.
TEST_F(ChatTest, FilterListsCatchEveryOccurrence) {
    // A w: entry matches a whole word and an a: entry matches anywhere; case does not count. With
    // censor set, each matched character becomes a dash, a space inside the entry included, and
    // the result is 0. Without it a match empties the text and returns 1, while a miss leaves the
    // text alone and returns 0.
    static const struct { const wchar_t * entry, * text, * out; bool censor; uint32_t result; } s_cases[] = {
        { L"w:darn", L"darn it, darn", L"---- it, ----", true, 0 },
        { L"w:darn", L"darned darn", L"darned ----", true, 0 },
        { L"w:darn", L"darned", L"darned", true, 0 },
        { L"w:darn", L"\"DARN\"", L"\"----\"", true, 0 },
        { L"a:darn", L"adarnb darnx", L"a----b ----x", true, 0 },
        { L"w:foo", L"xfoo foo", L"", false, 1 },
        { L"w:foo", L"xfoo foox", L"xfoo foox", false, 0 },
        { L"a:foo", L"xfoox", L"", false, 1 },
        { L"w:a b", L"x a b.", L"x ---.", true, 0 },
    };
    for (const auto & c : s_cases) {
        const std::vector<wchar_t> list = List({ c.entry });
        // The filter edits the text in place, so it needs a writable copy.
        wchar_t text[64];
        wcscpy(text, c.text);
        EXPECT_EQ(c.result, ChatFilterMatch(text, list.data(), c.censor)) << c.entry << " in " << c.text;
        EXPECT_EQ(std::wstring(c.out), text) << c.entry << " in " << c.text;
    }
}

// The user's file: actions, modes and case; an edit applies at the first check a second
// after the last; a missing file leaves the lists in use.
TEST_F(ChatTest, TheUserFileIsFollowedOnceASecond) {
    const std::wstring path = UserFolder() + L"\\ChatFilter.ini";
    // The four lines try a whole-word censor, a suppress in capitals, an entry that does nothing,
    // and a word without any action. The last is censored anywhere in a word, so "mehx" becomes
    // "---x". Suppress beats censor: "awful bad" comes back empty with result 1.
    WriteTextFile(path, "[ChatFilter]\r\nbad = Censor, Word\r\nawful = SUPPRESS\r\nodd = Ignore\r\nmeh\r\n", 100);
    static const struct { const wchar_t * text, * out; uint32_t result; } s_first[] = {
        { L"bad bad badly", L"--- --- badly", 0 },
        { L"so awful", L"", 1 },
        { L"awful bad", L"", 1 },
        { L"odd", L"odd", 0 },
        { L"mehx", L"---x", 0 },
    };
    for (const auto & c : s_first) {
        wchar_t text[64];
        wcscpy(text, c.text);
        EXPECT_EQ(c.result, ChatFilterText(text, 0)) << c.text;
        EXPECT_EQ(std::wstring(c.out), text) << c.text;
    }
    // The new file censors "odd" and no longer lists "bad", so one text tells the lists apart:
    // "odd ---" under the old, "--- bad" under the new.
    WriteTextFile(path, "[ChatFilter]\r\nodd = Censor\r\n", 200);
    wchar_t text[64];
    wcscpy(text, L"odd bad");
    ChatFilterText(text, 0);
    EXPECT_EQ(std::wstring(L"odd ---"), text) << "within the second: the old lists";
    // Moves the tests' clock on by 1000 milliseconds, which makes the next check look at the file
    // again.
    TimeAdvance(1000);
    wcscpy(text, L"odd bad");
    ChatFilterText(text, 0);
    EXPECT_EQ(std::wstring(L"--- bad"), text) << "a second later: the new lists";
    DeleteFileW(path.c_str());
    // The second has to pass here too; without it the check would not look for the file and the
    // test would prove nothing about a missing one.
    TimeAdvance(1000);
    wcscpy(text, L"odd");
    ChatFilterText(text, 0);
    EXPECT_EQ(std::wstring(L"---"), text) << "without the file: the lists loaded last";
}

TEST_F(ChatTest, AnUnreadableFilterFileFiltersNothing) {
    const std::wstring path = UserFolder() + L"\\ChatFilter.ini";
    WriteTextFile(path, std::string("\xFF\xFE[\0C\0h\0\xFF\xD8", 12), 300);
    wchar_t text[64];
    wcscpy(text, L"bad words");
    EXPECT_EQ(0u, ChatFilterText(text, 2));
    EXPECT_EQ(std::wstring(L"bad words"), text);
    // Other tests write the same ChatFilter.ini in the user folder, so it is removed rather than
    // left for them to load.
    DeleteFileW(path.c_str());
}

//===========================================================================
// Log
//===========================================================================

TEST_F(ChatTest, TheLogKeepsTheLast512Lines) {
    const std::wstring first = TextEncode(8, TEXT_PARAM_STR_FIRST, L"first", 0);
    // The result is 1 for a stored line and 0 for a refused one.
    EXPECT_EQ(1u, ChatLogAdd(first.c_str(), 3));
    EXPECT_EQ(0u, ChatLogAdd(first.c_str(), 7)) << "comm type 7 is never stored";
    EXPECT_EQ(0u, ChatLogAdd(first.c_str(), COMM_TYPES)) << "a server's channel past the types is not stored";
    EXPECT_EQ(0u, ChatLogAdd(first.c_str(), 0xFFFFFFFF));
    for (unsigned i = 1; i < CHAT_LOG_LINES; ++i)
        ChatLogAdd(TextEncode(8, TEXT_PARAM_STR_FIRST, std::to_wstring(i).c_str(), 0), i % COMM_TYPES == 7 ? 0 : i % COMM_TYPES);
    // The log is read through a position that each call moves on. Position 0 is the oldest line.
    unsigned position = 0;
    uint32_t type;
    uint64_t time;
    EXPECT_EQ(first, Coded(ChatLogGetLine(&position, &type, &time)));
    EXPECT_EQ(3u, type);
    // The two times can be compared for equality because the tests' clock stands still between the
    // add and this check.
    EXPECT_EQ(TimeGetFileTime(), time);
    // The 513th line pushes out "first", so position 0 now gives "1" and position 511 gives
    // "last".
    ChatLogAdd(TextEncode(8, TEXT_PARAM_STR_FIRST, L"last", 0), 2);
    position = 0;
    EXPECT_EQ(std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, L"1", 0)), Coded(ChatLogGetLine(&position, &type, &time)));
    position = CHAT_LOG_LINES - 1;
    EXPECT_EQ(std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, L"last", 0)), Coded(ChatLogGetLine(&position, &type, &time)));
    // The call before has moved the position past the newest line. The end is reported as a null
    // text, type 15, which is COMM_TYPES and no real type, and time 0.
    EXPECT_EQ(nullptr, ChatLogGetLine(&position, &type, &time));
    EXPECT_EQ(15u, type);
    EXPECT_EQ(0u, time);
    ChatLogClear();
    position = 0;
    EXPECT_EQ(nullptr, ChatLogGetLine(&position, &type, &time));

    // Indexed by comm type. Several types can share a preference: types 1 and 11 both give 9.
    static const unsigned s_prefs[COMM_TYPES] = { 4, 9, 93, 8, 93, 93, 6, 93, 93, 7, 93, 9, 10, 93, 93 };
    for (uint32_t commType = 0; commType < COMM_TYPES; ++commType)
        EXPECT_EQ(s_prefs[commType], ChatLogGetTypePref(commType)) << commType;
    EXPECT_FALSE(ChatLogLanguageIsValid(7));
    EXPECT_TRUE(ChatLogLanguageIsValid(0));
}

TEST_F(ChatTest, WithoutTheLogNothingIsStored) {
    // Stopping the chat takes the log away, so adding a line must fail quietly. ChatStart at the
    // end brings the module back for whatever follows.
    ChatStop();
    EXPECT_EQ(0u, ChatLogAdd(TextEncode(8, TEXT_PARAM_STR_FIRST, L"x", 0), 0));
    EXPECT_FALSE(ChatLogExists());
    ChatStart();
}

// Dumps: CRLF, UTF-16LE with the terminating zero, in a new file; the numbering skips to
// the lowest free number past 999, names that do not parse count 0.
TEST_F(ChatTest, DumpsAreNewNumberedFiles) {
    const std::wstring folder = UserFolder() + L"\\ChatDumps";
    // The result is ignored because the folder may already be there from an earlier run.
    CreateDirectoryW(folder.c_str(), nullptr);
    TArray<PathFindEntry> old;
    // The next number depends on the files present, so leftovers of an earlier run would change
    // every expectation below.
    PathFindFiles(&old, (folder + L"\\*").c_str(), PATH_FIND_FILES);
    for (unsigned i = 0; i < old.Count(); ++i)
        DeleteFileW(old[i].path);

    // Normally the next number is the highest present plus one, so 5 leads to 6. With 999 taken
    // that is no longer possible, and the lowest free number, 2, is used. "abc" and "1a2" do not
    // parse and do not raise the number.
    static const struct { std::vector<const wchar_t *> present; const wchar_t * next; } s_cases[] = {
        { {}, L"vd001.txt" },
        { { L"vd001.txt", L"vd999.txt" }, L"vd002.txt" },
        { { L"vd005.txt", L"vdabc.txt", L"vd1a2.txt" }, L"vd006.txt" },
    };
    for (const auto & c : s_cases) {
        for (const wchar_t * name : c.present)
            WriteTextFile(folder + L"\\" + name, "keep", 10);
        wchar_t path[PATH_CHARS];
        ASSERT_TRUE(ChatLogDumpPath(path, ARRSIZE(path)));
        EXPECT_EQ(folder + L"\\" + c.next, path);
        // Removed after each case, so the next one starts from an empty folder.
        for (const wchar_t * name : c.present)
            DeleteFileW((folder + L"\\" + name).c_str());
    }

    // Occupies number 1, so the dump must go to vd002.txt and leave the contents of this one
    // alone.
    WriteTextFile(folder + L"\\vd001.txt", "keep", 10);
    ChatLogDumpWrite(L"one\ntwo");
    const std::vector<uint8_t> bytes = ReadBytes(folder + L"\\vd002.txt");
    const wchar_t expected[] = L"one\r\ntwo";
    // sizeof counts the terminator: 9 characters, 18 bytes. The exact size also rules out a byte
    // order mark in front.
    ASSERT_EQ(sizeof(expected), bytes.size());
    EXPECT_EQ(0, memcmp(expected, bytes.data(), bytes.size()));
    EXPECT_EQ(4u, ReadBytes(folder + L"\\vd001.txt").size()) << "an existing dump is never replaced";
    const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(std::wstring(TextEncode(37650, TEXT_PARAM_STR_FIRST, (folder + L"\\vd002.txt").c_str(), 0)),
        posts[0].coded);

    // Takes every number from 000 to 999, so no name is left for another dump.
    for (unsigned n = 0; n < 1000; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"\\vd%03u.txt", n);
        HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
    }
    Posts().clear();
    ChatLogDumpWrite(L"three");
    // The failure is reported as one post that names the folder, where a success names the new
    // file.
    ASSERT_EQ(1u, PostsOf(UI_MSG_CHAT_POST).size());
    EXPECT_EQ(std::wstring(TextEncode(37651, TEXT_PARAM_STR_FIRST, folder.c_str(), 0)),
        PostsOf(UI_MSG_CHAT_POST)[0].coded);
    // Also deletes the vd001.txt and vd002.txt made above, which leaves no numbered dump behind.
    for (unsigned n = 0; n < 1000; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"\\vd%03u.txt", n);
        DeleteFileW((folder + name).c_str());
    }
}

//===========================================================================
// Whispers
//===========================================================================

TEST_F(ChatTest, HeldWhispersAreShownInOrderOnRelease) {
    // Without tracking, the sender's name would not be remembered and the last check would find
    // null.
    ChatEditTrackOn();
    const std::vector<uint8_t> a = WhisperRecord(L"Ana", L"first"), b = WhisperRecord(L"Bo", L"second");
    Notify(NET_RESULT_SERVER_NAME, a.data(), (unsigned)a.size());
    Notify(NET_RESULT_SERVER_NAME, b.data(), (unsigned)b.size());
    EXPECT_TRUE(PostsOf(UI_MSG_CHAT_POST).empty()) << "held";
    // Until this call whispers are kept back. The other whisper tests call it first, as their
    // posts would otherwise not appear.
    ChatLogRelease();
    const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ(COMM_CHANNEL_WHISPER, posts[0].channel);
    EXPECT_EQ(std::wstring(TextEncode(1645, TEXT_PARAM_STR_FIRST, L"Ana", TEXT_PARAM_STR_FIRST + 1, L"first", 0)),
        posts[0].coded);
    EXPECT_EQ(std::wstring(TextEncode(1645, TEXT_PARAM_STR_FIRST, L"Bo", TEXT_PARAM_STR_FIRST + 1, L"second", 0)),
        posts[1].coded);
    // The sender of the latest whisper is the one offered for a reply.
    EXPECT_EQ(std::wstring(L"Bo"), Coded(ChatEditGetRecentName()));
}

// Flag 85: only the party, friends (categories 1 and 3) and the trade partner (4).
TEST_F(ChatTest, TheWhisperFilterFlagAdmitsFriendsOnly) {
    // Without the release every whisper would be held, and a held one could not be told from a
    // filtered one.
    ChatLogRelease();
    FriendAdd(L"Local", L"Local", FRIEND_CATEGORY_LOCAL);
    FriendAdd(L"Trader", L"Trader", FRIEND_CATEGORY_TRADE);
    // Category 2 is the ignore list: Foe has a record, but having one is not enough to be let in.
    Notify(NET_RESULT_FRIEND, FriendResult(0, 2, 3, L"Foe", L"Foe"));
    const uint32_t before = PrefGetFlag(PREF_WHISPER_FILTER);
    PrefSetFlag(PREF_WHISPER_FILTER, 1);
    // Trader appears twice with the same category. The whisper gets through only while Trader is
    // also the current trade partner.
    static const struct { const wchar_t * sender; bool partner; bool shown; } s_cases[] = {
        { L"Stranger", false, false }, { L"Local", false, true }, { L"Trader", false, false },
        { L"Trader", true, true }, { L"Foe", false, false },
    };
    for (const auto & c : s_cases) {
        // Set or cleared for each case, so the partner of one does not carry over to the next.
        TradeCliSetPartnerName(c.partner ? c.sender : nullptr);
        Posts().clear();
        const std::vector<uint8_t> record = WhisperRecord(c.sender, L"psst");
        Notify(NET_RESULT_SERVER_NAME, record.data(), (unsigned)record.size());
        EXPECT_EQ(c.shown ? 1u : 0u, PostsOf(UI_MSG_CHAT_POST).size()) << c.sender;
    }
    PrefSetFlag(PREF_WHISPER_FILTER, 0);
    Posts().clear();
    const std::vector<uint8_t> record = WhisperRecord(L"Stranger", L"psst");
    Notify(NET_RESULT_SERVER_NAME, record.data(), (unsigned)record.size());
    EXPECT_EQ(1u, PostsOf(UI_MSG_CHAT_POST).size()) << "without the flag";
    PrefSetFlag(PREF_WHISPER_FILTER, before);
}

TEST_F(ChatTest, SuppressedOrMalformedWhispersAreDropped) {
    ChatLogRelease();
    const std::wstring path = UserFolder() + L"\\ChatFilter.ini";
    WriteTextFile(path, "[ChatFilter]\r\nspam = Suppress\r\n", 400);
    // The word stands once in the text and once in the sender's name; either is enough to drop the
    // whisper.
    const std::vector<uint8_t> spam = WhisperRecord(L"Ana", L"buy spam"), name = WhisperRecord(L"spam", L"hi");
    Notify(NET_RESULT_SERVER_NAME, spam.data(), (unsigned)spam.size());
    Notify(NET_RESULT_SERVER_NAME, name.data(), (unsigned)name.size());
    // Sends the 44 bytes of the sender block alone, with no text behind them.
    Notify(NET_RESULT_SERVER_NAME, spam.data(), 44);
    // A name filling its field and a text without a terminator are cut, not overrun.
    std::vector<uint8_t> full(44, 0x41);
    const wchar_t text[] = { L'h', L'i' };
    full.insert(full.end(), (const uint8_t *)text, (const uint8_t *)text + sizeof(text));
    Notify(NET_RESULT_SERVER_NAME, full.data(), (unsigned)full.size());
    DeleteFileW(path.c_str());
    const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
    // Of the four records only the last one is posted.
    ASSERT_EQ(1u, posts.size());
    EXPECT_NE(std::wstring::npos, posts[0].coded.find(L"hi"));
}

// Codes 46 to 50: which texts reach the chat, on which channel.
TEST_F(ChatTest, WhisperResultsAndNoticesBecomeTexts) {
    ChatLogRelease();
    struct Expected { uint32_t channel; std::wstring coded; };
    NetCliServerText offline = {};
    // value1 is the error and value2 a number that goes into the message. Errors 118, 5 and 231
    // are tried because they have different texts or, for 5, none.
    offline.value1 = 118;
    offline.value2 = 3;
    wcscpy(offline.text1, L"Bo");
    wcscpy(offline.text2, L"hi");
    NetCliServerText none = offline;
    none.value1 = 5;
    NetCliServerText blocked = offline;
    blocked.value1 = 231;
    const uint32_t zero = 0, four = 4, two = 2, thirty = 30;
    // The record of code 49 is an error and a name. Error 0 is the success text 1890, 23 has a
    // text of its own, and 5 has none and stays silent.
    struct { uint32_t code; wchar_t name[NET_NAME_CHARS]; } sent = { 0, L"Cy" }, failed = { 23, L"Cy" },
        silent = { 5, L"Cy" };
    const uint8_t unknown[16] = { 9 };

    const std::wstring bo = L"Bo", hi = L"hi";
    // Error 118 brings two posts, the offline line before the one that repeats the whisper, and
    // the order is checked. Records sent with too few bytes, 12 for the server text and 2 for code
    // 47, must post nothing. A count of 30 notices adds a second text that a count of 2 does not.
    const struct { uint32_t code; const void * record; unsigned bytes; std::vector<Expected> posts; } cases[] = {
        { NET_RESULT_SERVER_TEXT, &offline, sizeof(offline), {
            { COMM_CHANNEL_SYSTEM, TextEncode(1917, TEXT_PARAM_STR_FIRST, L"Bo", 0) },
            { COMM_CHANNEL_SYSTEM, TextEncode(1646, TEXT_PARAM_NUM_FIRST, 3u, TEXT_PARAM_STR_FIRST, L"Bo",
                TEXT_PARAM_STR_FIRST + 1, L"hi", 0) } } },
        { NET_RESULT_SERVER_TEXT, &none, sizeof(none), {} },
        { NET_RESULT_SERVER_TEXT, &blocked, sizeof(blocked), {
            { COMM_CHANNEL_SYSTEM, TextEncode(83574, TEXT_PARAM_NUM_FIRST, 3u, TEXT_PARAM_STR_FIRST, L"Bo",
                TEXT_PARAM_STR_FIRST + 1, L"hi", 0) } } },
        { NET_RESULT_SERVER_TEXT, &offline, 12, {} },
        { 47, &zero, 4, {} },
        { 47, &four, 4, { { COMM_CHANNEL_NOTICE, TextFromId(1925) } } },
        { 47, &four, 2, {} },
        { NET_RESULT_NOTICE_NEW, unknown, 16, {} },
        { 49, &sent, sizeof(sent), { { COMM_CHANNEL_SYSTEM, TextEncode(1890, TEXT_PARAM_STR_FIRST, L"Cy", 0) } } },
        { 49, &failed, sizeof(failed), { { COMM_CHANNEL_SYSTEM, TextEncode(501, TEXT_PARAM_STR_FIRST, L"Cy", 0) } } },
        { 49, &silent, sizeof(silent), {} },
        { NET_RESULT_NOTICES, &two, 4, { { COMM_CHANNEL_SYSTEM, TextEncode(1892, TEXT_PARAM_NUM_FIRST, 2u, 0) } } },
        { NET_RESULT_NOTICES, &thirty, 4, { { COMM_CHANNEL_SYSTEM, TextEncode(1892, TEXT_PARAM_NUM_FIRST, 30u, 0) },
                                           { COMM_CHANNEL_SYSTEM, TextFromId(1926) } } },
    };
    for (const auto & c : cases) {
        Posts().clear();
        Notify(c.code, c.record, c.bytes);
        const std::vector<Post> posts = PostsOf(UI_MSG_CHAT_POST);
        // This stops the test on a wrong count, so the loop below cannot index past the shorter
        // list.
        ASSERT_EQ(c.posts.size(), posts.size()) << "code " << c.code << " of " << c.bytes << " bytes";
        for (size_t i = 0; i < posts.size(); ++i) {
            EXPECT_EQ(c.posts[i].channel, posts[i].channel) << "code " << c.code;
            EXPECT_EQ(c.posts[i].coded, posts[i].coded) << "code " << c.code;
        }
    }
}

//===========================================================================
// Edit line
//===========================================================================

TEST_F(ChatTest, TheHistoryRecallsAndSkipsAnUnchangedRecall) {
    // An empty history recalls nothing.
    EXPECT_EQ(nullptr, ChatEditHistoryOlder());
    ChatEditHistoryAdd(L"a");
    ChatEditHistoryAdd(L"b");
    EXPECT_EQ(std::wstring(L"b"), Coded(ChatEditHistoryOlder()));
    EXPECT_EQ(std::wstring(L"a"), Coded(ChatEditHistoryOlder()));
    EXPECT_EQ(std::wstring(L"a"), Coded(ChatEditHistoryOlder())) << "the oldest again";
    // Going newer than the newest text gives null, which takes the user back to the line being
    // typed.
    EXPECT_EQ(std::wstring(L"b"), Coded(ChatEditHistoryNewer()));
    EXPECT_EQ(nullptr, ChatEditHistoryNewer());
    // The reset moves the recall position back behind the newest text; the texts themselves stay.
    ChatEditHistoryReset();
    EXPECT_EQ(std::wstring(L"b"), Coded(ChatEditHistoryOlder()));
    ChatEditHistoryAdd(L"b");                                // sent unchanged: not stored
    ChatEditHistoryReset();
    ChatEditHistoryAdd(L"b");                                // typed again: stored
    // The history is now a, b, b, so "b" comes twice before "a". Had the unchanged recall been
    // stored as well, there would be a third.
    EXPECT_EQ(std::wstring(L"b"), Coded(ChatEditHistoryOlder()));
    EXPECT_EQ(std::wstring(L"b"), Coded(ChatEditHistoryOlder()));
    EXPECT_EQ(std::wstring(L"a"), Coded(ChatEditHistoryOlder()));
    ChatEditHistoryReset();
    // This many new texts fill the history by themselves, so a, b and b are all pushed out.
    for (unsigned i = 0; i < CHAT_HISTORY_TEXTS; ++i)
        ChatEditHistoryAdd(std::to_wstring(i).c_str());
    const wchar_t * oldest = nullptr;
    // The two extra steps back must stay on the oldest text.
    for (unsigned i = 0; i < CHAT_HISTORY_TEXTS + 2; ++i)
        oldest = ChatEditHistoryOlder();
    EXPECT_EQ(std::wstring(L"0"), Coded(oldest)) << "the 51st text dropped the oldest";
}

TEST_F(ChatTest, PartnersAndNamesFollowTracking) {
    ChatEditAddPartner(L"Off");
    EXPECT_EQ(nullptr, ChatEditGetRecentName()) << "not tracking";
    ChatEditTrackOn();
    EXPECT_TRUE(PostsOf(CHAT_UI_MSG_NAMES).empty()) << "empty before and after";
    for (unsigned i = 1; i <= 9; ++i)
        ChatEditAddPartner((L"P" + std::to_wstring(i)).c_str());
    EXPECT_EQ(std::wstring(L"P9"), Coded(ChatEditGetRecentName()));
    TArray<wchar_t> names;
    // The names arrive as one array of zero-terminated texts, one behind the other.
    ChatEditGetNameSet(&names);
    std::vector<std::wstring> set;
    // Each step skips the name just read and its terminator. The increment runs after the body, so
    // set.back() is that name.
    for (unsigned at = 0; at < names.Count(); at += (unsigned)set.back().size() + 1)
        set.push_back(names.Ptr() + at);
    ASSERT_EQ(8u, set.size()) << "the ninth partner replaced the oldest";
    // The newest partner comes first. Nine were added and eight are kept, so P9 to P2 remain and
    // P1 is gone.
    EXPECT_EQ(std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, L"P9", 0)), set[0]);
    EXPECT_EQ(std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, L"P2", 0)), set[7]);
    const size_t posted = PostsOf(CHAT_UI_MSG_NAMES).size();
    // One post for each of the nine partners, since each of them changed the set.
    EXPECT_EQ(9u, posted);
    ChatEditRebuildNames();
    EXPECT_EQ(posted, PostsOf(CHAT_UI_MSG_NAMES).size()) << "the same set posts nothing";
    // A friend coming online joins by character name.
    Notify(NET_RESULT_FRIEND, FriendResult(0, 1, 5, L"Pal", L"Pal Char"));
    // The status record has an empty character name, which leaves "Pal Char" from the first record
    // in place.
    Notify(NET_RESULT_FRIEND_INFO, FriendStatus(L"Pal", 1, L"", 0));
    ChatEditGetNameSet(&names);
    // The string is built with its length, so the zeros between the names are kept and the search
    // runs across all of them.
    EXPECT_NE(std::wstring::npos, std::wstring(names.Ptr(), names.Count()).find(L"Pal Char"));

    ChatEditSetFragment(L"half", 1);
    TArray<wchar_t> fragment;
    uint32_t focus = 0;
    ChatEditGetFragment(&fragment, &focus);
    EXPECT_EQ(std::wstring(L"half"), fragment.Ptr());
    EXPECT_EQ(1u, focus);
    // The name fragment is separate from the chat fragment. Reading it into the same variables
    // must replace "half" and 1 with its own empty state.
    ChatEditGetNameFragment(&fragment, &focus);
    EXPECT_EQ(std::wstring(L""), fragment.Ptr());
    EXPECT_EQ(0u, focus);
}

TEST_F(ChatTest, CopyNameKeepsLeadingWordsOnly) {
    // The size counts the terminator, so 4 leaves room for "Sev". Copying stops at a bracket and
    // drops blanks at the end, but keeps them at the front and between words. " (x)" has no word
    // before the bracket, so nothing remains, not even its leading blank.
    static const struct { const wchar_t * in; unsigned chars; const wchar_t * out; } s_cases[] = {
        { L"  Ab", 20, L"  Ab" }, { L"Aria Vell (Guild)", 20, L"Aria Vell" }, { L"Bram [GM]", 20, L"Bram" },
        { L"Sevenly", 4, L"Sev" }, { L"", 20, L"" }, { L"Two  words", 20, L"Two  words" }, { L"A B C", 4, L"A B" },
        { L" (x)", 20, L"" }, { L"\tTab\r", 20, L"\tTab" },
    };
    for (const auto & c : s_cases) {
        wchar_t out[32];
        ChatCopyName(out, c.in, c.chars);
        EXPECT_EQ(std::wstring(c.out), out) << c.in << " in " << c.chars;
    }
}

//===========================================================================
// Friend list
//===========================================================================

TEST_F(ChatTest, LocalFriendsAreKeptOnce) {
    FriendAdd(L"Char", L"Local", FRIEND_CATEGORY_LOCAL);
    // The same friend again must add neither a record nor a second post.
    FriendAdd(L"Char", L"Local", FRIEND_CATEGORY_LOCAL);
    EXPECT_EQ(1u, PostsOf(FRIEND_UI_MSG_ADDED).size());
    EXPECT_EQ(1u, FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL));
    const FriendRecord * record = FriendFindByName(L"Local");
    ASSERT_TRUE(record);
    // A local friend counts as online at once, without a status notification.
    EXPECT_EQ(FRIEND_STATUS_ONLINE, record->status);
    EXPECT_EQ(record, FriendFindByCharacter(L"Char"));
    // The record is gone after this call, so the pointer must not be used below.
    FriendRemove(record->friendId);
    EXPECT_EQ(1u, PostsOf(FRIEND_UI_MSG_REMOVED).size());
    EXPECT_EQ(0u, FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL));
}

// Code 38 as a table of steps over one list.
TEST_F(ChatTest, SetResultsMakeChangeAndRemoveRecords) {
    // The steps share one list, and each builds on the one before. Category 0 removes, 1 makes a
    // friend, 2 moves Ana to the ignore list. Category 9 makes no record for the unknown Bo, and
    // for Ana it posts a change but leaves her ignored.
    static const struct {
        NetCliFriend result;
        uint32_t     posted;       // the UI message, 0 none
        unsigned     friends, ignored;
    } s_steps[] = {
        { FriendResult(0, 0, 0, L"Nobody", L""), 0, 0, 0 },
        { FriendResult(0, 1, 7, L"Ana", L"Ana Char"), FRIEND_UI_MSG_ADDED, 1, 0 },
        { FriendResult(0, 9, 0, L"Bo", L""), 0, 1, 0 },
        { FriendResult(0, 2, 0, L"Ana", L""), FRIEND_UI_MSG_CHANGED, 0, 1 },
        { FriendResult(0, 9, 0, L"Ana", L""), FRIEND_UI_MSG_CHANGED, 0, 1 },
        { FriendResult(0, 0, 0, L"Ana", L""), FRIEND_UI_MSG_REMOVED, 0, 0 },
    };
    for (const auto & step : s_steps) {
        Posts().clear();
        Notify(NET_RESULT_FRIEND, step.result);
        const std::vector<Post> & posts = Posts();
        // Counts the posts of every kind, so a step that should be silent cannot slip through
        // under another message.
        EXPECT_EQ(step.posted ? 1u : 0u, posts.size()) << step.result.name;
        if (step.posted && !posts.empty()) {
            EXPECT_EQ(step.posted, posts[0].msg) << step.result.name;
        }
        EXPECT_EQ(step.friends, FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND)) << step.result.name;
        EXPECT_EQ(step.ignored, FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED)) << step.result.name;
        // Runs for the step that moves Ana to the ignore list. That record has no character name,
        // and the one stored before must survive it.
        if (!wcscmp(step.result.name, L"Ana") && step.result.category == 2) {
            ASSERT_TRUE(FriendFindByName(L"Ana"));
            EXPECT_EQ(std::wstring(L"Ana Char"), FriendFindByName(L"Ana")->characterName) << "an empty name keeps it";
            EXPECT_TRUE(FriendIsIgnored(L"Ana Char"));
        }
    }
    Posts().clear();
    Notify(NET_RESULT_FRIEND, FriendResult(28, 1, 0, L"Cy", L""));
    // A failed request gives the chat text first and the error message second, and creates no
    // record although its category is 1.
    ASSERT_EQ(2u, Posts().size());
    EXPECT_EQ(UI_MSG_CHAT_POST, Posts()[0].msg);
    EXPECT_EQ(COMM_CHANNEL_FRIEND, Posts()[0].channel);
    EXPECT_EQ(std::wstring(TextEncode(715, TEXT_PARAM_STR_FIRST, L"Cy", 0)), Posts()[0].coded);
    EXPECT_EQ(FRIEND_UI_MSG_ERROR, Posts()[1].msg);
    EXPECT_EQ(nullptr, FriendFindByName(L"Cy"));
}

TEST_F(ChatTest, IdentifiersStatusAndPresenceArrive) {
    Notify(NET_RESULT_FRIEND, FriendResult(0, 1, 0, L"Dee", L""));
    uint8_t id[16];
    memset(id, 0x5A, sizeof(id));
    EXPECT_EQ(nullptr, FriendFindByGuid(id)) << "no identifier yet";
    // The record is found by its name, and this notification supplies the identifier that the
    // lookup above missed.
    Notify(NET_RESULT_FRIEND_INFO, FriendStatus(L"Dee", 2, L"Dee Char", 0x5A));
    const FriendRecord * record = FriendFindByGuid(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(2u, record->status);
    EXPECT_EQ(std::wstring(L"Dee Char"), record->characterName);
    Notify(NET_RESULT_FRIEND_INFO, FriendStatus(L"Dee", 77, L"", 0));
    // Status 77 is out of range and is stored as FRIEND_STATUSES. The same pointer is read again,
    // so the update must happen in place.
    EXPECT_EQ(FRIEND_STATUSES, record->status);
    EXPECT_EQ(std::wstring(L"Dee Char"), record->characterName);
    // A status for a name not on the list; nothing is expected beyond returning.
    Notify(NET_RESULT_FRIEND_INFO, FriendStatus(L"Nobody", 1, L"", 0));

    {
        // The block ends the life of the record before the checks, so the friend must hold a copy
        // and not a pointer to it.
        NetCliPresence presence = {};
        wcscpy(presence.name, L"Dee");
        presence.value = 0x1234;
        Notify(NET_RESULT_PRESENCE, presence);
    }                                                        // the notification's data is gone
    EXPECT_TRUE(record->hasPresence);
    EXPECT_EQ(0x1234u, record->presence.value);

    NetCliFriendRenamed renamed = {};
    // The rename finds its friend by identifier, which is why the old name does not appear in the
    // record.
    memset(renamed.friendId, 0x5A, sizeof(renamed.friendId));
    wcscpy(renamed.name, L"Deedee");
    Posts().clear();
    Notify(NET_RESULT_FRIEND_RENAMED, renamed);
    // The friend keeps its record under the new name, and the old name leads nowhere.
    EXPECT_EQ(record, FriendFindByName(L"Deedee"));
    EXPECT_EQ(nullptr, FriendFindByName(L"Dee"));
    ASSERT_EQ(2u, Posts().size());
    EXPECT_EQ(FRIEND_UI_MSG_RENAMED, Posts()[1].msg);
}

TEST_F(ChatTest, StopAndResetSetTheOwnStatus) {
    FriendSetStatus(2);
    EXPECT_EQ(2u, FriendGetStatus());
    FriendStop();
    // FriendStop leaves the status offline, while FriendReset sets FRIEND_STATUSES, a value
    // outside the real statuses. FriendStart then brings the module back for whatever follows.
    EXPECT_EQ(FRIEND_STATUS_OFFLINE, FriendGetStatus());
    FriendReset();
    EXPECT_EQ(FRIEND_STATUSES, FriendGetStatus());
    FriendStart();
}

// Records of codes 38 to 50 with random sizes and contents never crash the handlers, and
// the category counts always add up to the records present.
TEST_F(ChatTest, FuzzedNotificationsAreSafe) {
    // Released and tracking, so that random whispers run through the posting and the name set and
    // are not just held.
    ChatLogRelease();
    ChatEditTrackOn();
    const unsigned seed = FuzzSeed();
    printf("fuzz seed %u\n", seed);                    // VD_FUZZ_SEED repeats a run
    std::mt19937 random(seed);
    // Indexed by code minus 38, for the 13 codes 38 to 50. A 0 marks a code without a fixed size
    // here, which gets a random one.
    static const unsigned s_sizes[] = { sizeof(NetCliFriend), sizeof(NetCliFriendRenamed), sizeof(NetCliPresence), 0,
        0, 0, sizeof(NetCliFriendInfo), 0, sizeof(NetCliServerText), 4, 16, 44, 4 };
    std::vector<uint8_t> record;
    for (unsigned i = 0; i < 3000; ++i) {
        const uint32_t code = 38 + random() % 13;
        unsigned bytes = s_sizes[code - 38];
        // One record in four of the other codes also gets a random size from 0 to 159, too short
        // or too long for its layout.
        if (!bytes || random() % 4 == 0)
            bytes = random() % 160;
        // Half of the whispers get the full 44-byte sender block and a tail of whole characters,
        // so that they reach the text handling.
        if (code == 45 && random() % 2)
            bytes = 44 + 2 * (random() % 40);
        record.resize(bytes);
        for (uint8_t & b : record) {
            // Mostly small names from a few letters, so that records meet each other.
            b = (uint8_t)(random() % 3 ? "ABab \0"[random() % 6] : random());
        }
        // Puts a number from 0 to 5 into byte 4 of half the friend records. The check of the size
        // keeps the write inside the record.
        if (bytes >= 8 && (code == 38 || code == 44) && random() % 2)
            record[4] = (uint8_t)(random() % 6);
        Notify(code, record.data(), bytes);
    }
    unsigned present = 0, counted = 0;
    // FriendNext starts from a cursor of 0 and returns null after the last record.
    uint32_t cursor = 0;
    while (FriendNext(&cursor))
        ++present;
    for (uint32_t category = 0; category < FRIEND_CATEGORIES; ++category)
        counted += FriendGetCategoryCount(category);
    // A record counted under no category, or under two, would make the sums differ.
    EXPECT_EQ(present, counted) << "seed " << seed;
}

} // namespace
