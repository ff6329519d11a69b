// The guild tests' helpers (see guildtest.h).
#include "guildtest.h"
#include <cstdio>
#include "net/msg/msg.h"

namespace guildtest {

namespace {

// Null gives an empty string. Each unit is cut to one char, so only plain ASCII text comes through
// unchanged.
std::string Narrow (const wchar_t * text) {
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

// Only the low byte is printed: 0x1234 becomes "0x34". Messages that differ only in higher bits
// therefore look the same in a recorded line.
std::string Hex (uint32_t msg) {
    char text[16];
    snprintf(text, sizeof(text), "0x%x", msg & 0xFF);
    return text;
}

// Turns one posted message into a line of text: the id's low byte, then the chosen payload fields,
// each after a space. An ALLIANCE_ENTRY with guildId 7 and role 2 ends in " 7 2". Tests compare
// these lines, so changing the format or field order here changes what they must expect.
void OnPost (uint32_t msg, const void * data) {
    std::string line = Hex(msg);
    const uint32_t * words = (const uint32_t *)data;
    auto add = [&line] (uint32_t word) { line += " " + std::to_string(word); };
    // A null text prints as "(null)" while an empty one leaves just the space, so the two can be
    // told apart.
    auto text = [&line] (const wchar_t * t) { line += " " + (t ? Narrow(t) : std::string("(null)")); };
    switch (msg) {
        case GUILD_UI_MSG_ALLIANCE_REMOVED: case GUILD_UI_MSG_RANK: case GUILD_UI_MSG_VALUE124:
        case GUILD_UI_MSG_INVITE_REMOVED: case GUILD_UI_MSG_MEMBER_REMOVED: case GUILD_UI_MSG_MAP:
        case GUILD_UI_MSG_VALUE40: case GUILD_UI_MSG_VALUE112:
            add(words[0]);
            break;
        case GUILD_UI_MSG_FACTION: case GUILD_UI_MSG_STATUS: case GUILD_UI_MSG_RESULT:
            add(words[0]);
            add(words[1]);
            break;
        case GUILD_UI_MSG_ALLIANCE_ENTRY: {
            const GuildAllianceEntry * entry = (const GuildAllianceEntry *)data;
            add(entry->guildId);
            add(entry->role);
            break;
        }
        case GUILD_UI_MSG_JOINED:
            text(((const GuildMsgJoined *)data)->name);
            text(((const GuildMsgJoined *)data)->tag);
            break;
        case GUILD_UI_MSG_GUILD: case GUILD_UI_MSG_GUILD_FULL:
            add(((const GuildMsgGuild *)data)->guildId);
            break;
        case GUILD_UI_MSG_EVENT:
            add(((const GuildEvent *)data)->eventId);
            add(((const GuildEvent *)data)->value);
            break;
        case GUILD_UI_MSG_INVITE_ADDED:
            add(((const GuildInvite *)data)->inviteId);
            add(((const GuildInvite *)data)->kind);
            break;
        case GUILD_UI_MSG_MEMBER_ADDED:
            add(((const GuildMember *)data)->memberId);
            add(((const GuildMember *)data)->rank);
            text(((const GuildMember *)data)->name);
            break;
        case GUILD_UI_MSG_MEMBER_UPDATED:
            // This payload holds a pointer to the member rather than the member itself, hence the
            // second step.
            add(((const GuildMsgMemberUpdated *)data)->member->memberId);
            break;
        case GUILD_UI_MSG_ANNOUNCEMENT:
            text(((const GuildMsgAnnouncement *)data)->text);
            // The author skips the text helper, so a null author leaves nothing after the bar.
            line += "|" + Narrow(((const GuildMsgAnnouncement *)data)->author);
            break;
        // Other messages record their id alone, and their data is never read.
        default:
            break;
    }
    Posts().push_back(line);
}

// The record a request hands the message layer is exactly the layout of its send row.
void ExpectSendLayout (unsigned bytes, uint32_t id) {
    unsigned count;
    const MsgDef * defs = GuildCliSendDefs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (defs[i].cmds[0] == id) {
            // A mismatch fails the test but does not stop it, so OnSend still records the line.
            EXPECT_EQ(MsgDefValidate(defs[i].cmds, defs[i].count, MSG_FIELD_LIMIT_LARGE), bytes) << id;
            return;
        }
    }
    ADD_FAILURE() << "no guild send row " << id;
}

// Every line starts with the id and the word after it, so a record must hold at least two words.
// What follows depends on the id.
void OnSend (unsigned bytes, const void * msg) {
    const uint32_t * words = (const uint32_t *)msg;
    ExpectSendLayout(bytes, words[0]);
    std::string line = std::to_string(words[0]) + " " + std::to_string(words[1]);
    const wchar_t * texts = (const wchar_t *)(words + 2);
    switch (words[0]) {
        case 188:
            // The number lies 16 words past the start of the text: 64 bytes, or 32 units of two
            // bytes.
            line += " " + Narrow(texts) + " " + std::to_string(words[2 + 16]);
            break;
        case 189: case 190:
            // Words 2 to 5 are a 16-byte block shown by its first byte only; word 6 follows it.
            line += " " + std::to_string(((const uint8_t *)(words + 2))[0]) + " " + std::to_string(words[6]);
            break;
        case 192:
            line += " " + std::to_string(words[2]);
            break;
        case 194: case 195:
            break;
        case 198:
            line += " " + std::to_string(words[2]) + " " + Narrow((const wchar_t *)(words + 3));
            break;
        // Any id not listed is read as text from word 2, so a request with another layout needs
        // its own case.
        default:
            line += " " + Narrow(texts);
            break;
    }
    Sends().push_back(line);
}

} // namespace

// The calls append fields in wire order, the same order as guildfeed::Msg291. Guild 7 is named
// "Guild 7".
void Guild (uint32_t guildId, uint8_t fill, uint32_t status, const std::wstring & tag, uint32_t faction,
    uint32_t points, uint32_t flags) {
    CRecord(291).W(guildId).Id(fill).S(L"Guild " + std::to_wstring(guildId), 32).S(tag, 6).W(status).Cape()
        .W(faction).W(points).W(flags).Feed();
}

// The literal 40 before value172 is a fixed field, not value40, which comes just before the flags.
void GuildFull (uint32_t guildId, uint8_t fill, uint32_t value172, uint32_t value124, uint32_t value112,
    uint32_t value40, uint32_t flags) {
    CRecord(292).W(guildId).Id(fill).S(L"Full " + std::to_wstring(guildId), 32).S(L"FULL", 6).W(40).W(value172)
        .Cape(10).W(2).W(200).W(value124).W(value112).W(value40).W(flags).Feed();
}

// Sends the join alone. Unlike guildfeed::JoinGuild it does not send the guild's record first, so
// a test that needs it calls Guild beforehand with the same id and fill.
void Join (uint32_t guildId, uint8_t fill, uint32_t rank) {
    CRecord(283).W(guildId).Id(fill).W(rank).Feed();
}

void Alliance (uint32_t guildId, uint8_t fill, uint32_t role, uint32_t value) {
    CRecord(281).W(guildId).Id(fill).W(role).W(value).Feed();
}

// The fixed numbers differ from one another, so a mix-up between those fields shows in the values
// read back.
void Member (const std::wstring & name, uint32_t rank, const std::wstring & display) {
    CRecord(298).S(name, 20).S(display, 20).S(L"third", 20).S(L"text of " + name, 64).W(0).W(11).W(22).W(33)
        .W(rank).Feed();
}

// The kind is the last field of the record, after valueA and a fixed zero, although it comes
// earlier in the parameters.
void Invite (uint8_t fill, uint32_t kind, uint32_t valueA) {
    CRecord(294).Id(fill).S(L"Inviting", 32).S(L"INV", 6).S(L"Sender", 20).W(valueA).W(0).W(kind).Feed();
}

// The first word is the message id that Feed looks up. The list is a copy, so resizing leaves the
// caller's alone; words past 160 would be dropped.
void Words (std::vector<uint32_t> words) {
    // Room for the largest record: the fields a message has beyond the words given are zero.
    words.resize(160, 0);
    guildfeed::Feed(words.data());
}

std::vector<std::string> & Posts () {
    static std::vector<std::string> s_posts;
    return s_posts;
}

std::vector<std::string> & Sends () {
    static std::vector<std::string> s_sends;
    return s_sends;
}

// Swapping empties the shared list, so the next call returns only lines recorded since this one.
std::vector<std::string> Take (std::vector<std::string> * lines) {
    std::vector<std::string> taken;
    taken.swap(*lines);
    return taken;
}

// Both lists are cleared even when tracing is turned off, so Take the lines before calling
// Trace(false).
void Trace (bool on) {
    Posts().clear();
    Sends().clear();
    GuildCliSetTraces(on ? OnPost : nullptr, on ? OnSend : nullptr);
}

} // namespace guildtest
