// The account and character blocks: what a written block holds, round trips, the blocks
// of every version that tests/realm/servers/prefblock.py writes (read and upgraded as the
// format says), malformed sections, lost updates, and a seeded fuzz of the writer's blocks
// read from the end of a guarded page.
#include "prtest.h"
#include <windows.h>
#include <cmath>
#include <random>
#include <sstream>
#include "engine/event/evt_local.h"
#include "support/fuzzseed.h"
#include "vd/char/charcli.h"
#include "vd/const/constui.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/game/atnpartysort.h"

using namespace prtest;

namespace {

// Adds nothing to PrefTest; it gives the tests below a suite name of their own.
class PrefDataTest : public PrefTest {};

//===========================================================================
// Blocks as bytes
//===========================================================================
struct Section {
    char                 tag;
    // The payload alone, without the tag and the two length bytes before it.
    std::vector<uint8_t> body;
};

// Low byte first, as the block's version, lengths and long window pairs are written. Two bytes
// must be readable at p.
unsigned U16 (const uint8_t * p) {
    return p[0] | p[1] << 8;
}

// The sections of a well-formed block; fails the test on anything else.
std::vector<Section> Sections (const std::vector<uint8_t> & block) {
    std::vector<Section> sections;
    // The first two bytes are the version, so the first section starts at 2.
    size_t at = 2;
    while (at < block.size()) {
        EXPECT_LE(at + 3, block.size());
        // EXPECT_LE records a failure but goes on, so the loop has to leave by itself before it
        // reads a cut header.
        if (at + 3 > block.size())
            break;
        const unsigned length = U16(&block[at + 1]);
        EXPECT_LE(at + 3 + length, block.size()) << "section " << (char)block[at];
        // An overlong length has failed the test by now, yet the copy still runs; the min keeps
        // its end inside the block.
        sections.push_back({ (char)block[at], std::vector<uint8_t>(block.begin() + at + 3,
            block.begin() + std::min(block.size(), at + 3 + length)) });
        // A length past the end carries the position beyond the block, which also ends the loop.
        at += 3 + length;
    }
    return sections;
}

// Gives the first section with the tag. A missing one fails the test and gives an empty body.
std::vector<uint8_t> Body (const std::vector<uint8_t> & block, char tag) {
    for (const Section & section : Sections(block))
        if (section.tag == tag)
            return section.body;
    ADD_FAILURE() << "no section '" << tag << "'";
    return {};
}

// Counts the set bits of a mask of n bytes, n being bytes and not keys. The bytes 05 80 with n = 2
// give 3: keys 0, 2 and 15.
unsigned MaskCount (const uint8_t * mask, unsigned n) {
    unsigned count = 0;
    for (unsigned k = 0; k < 8 * n; ++k)
        count += mask[k / 8] >> (k % 8) & 1;
    return count;
}

// Writes the preferences as they stand now, so a test sets them first and calls this afterwards.
std::vector<uint8_t> Block (unsigned location) {
    TArray<uint8_t> block;
    PrefDataWrite(location, &block);
    return std::vector<uint8_t>(block.Ptr(), block.Ptr() + block.Count());
}

// A block of sections {tag, body} under a version.
std::vector<uint8_t> MakeBlock (unsigned version, const std::vector<Section> & sections) {
    // The version goes low byte first, to match U16.
    std::vector<uint8_t> block = { (uint8_t)version, (uint8_t)(version >> 8) };
    for (const Section & s : sections) {
        // Tag, 16-bit length, body: { 'q', { 1, 2, 3 } } becomes 71 03 00 01 02 03. The body is
        // copied unchecked, which lets a test put a malformed one into a block whose framing is
        // right.
        block.push_back((uint8_t)s.tag);
        block.push_back((uint8_t)s.body.size());
        block.push_back((uint8_t)(s.body.size() >> 8));
        block.insert(block.end(), s.body.begin(), s.body.end());
    }
    return block;
}

// The 'v' section's entries: key -> {size class, value}.
std::map<unsigned, std::pair<unsigned, uint32_t>> ValueEntries (const std::vector<uint8_t> & body) {
    std::map<unsigned, std::pair<unsigned, uint32_t>> entries;
    // The body is a count n of mask bytes, the n mask bytes, then one stream of bits without
    // padding between entries. Both mask and stream are read from the lowest bit of each byte up.
    const unsigned n = body[0];
    uint64_t bitPos = 0;
    auto bits = [&] (unsigned count) {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i, ++bitPos) {
            // The stream starts behind the count and the mask. Bits past the end of the body read
            // as 0 instead of running over it.
            const size_t byte = 1 + n + bitPos / 8;
            if (byte < body.size() && (body[byte] >> (bitPos % 8) & 1))
                value |= 1u << i;
        }
        return value;
    };
    // Entries carry no key of their own: the stream holds them in ascending key order, so each set
    // bit has to be taken in turn for the position to stay right.
    for (unsigned key = 0; key < 8 * n; ++key) {
        if (!(body[1 + key / 8] >> (key % 8) & 1))
            continue;
        const unsigned sizeClass = bits(2);
        // Classes 0, 1, 2 and 3 stand for 4, 8, 16 and 32 bits of value.
        const uint32_t value = bits(sizeClass == 0 ? 4 : sizeClass == 1 ? 8 : sizeClass == 2 ? 16 : 32);
        entries[key] = { sizeClass, value };
    }
    return entries;
}

// Every preference, to compare before and after.
struct Snapshot {
    // Held as 0 or 1, whatever number the flag itself keeps.
    uint32_t     flags[PREF_FLAGS];
    uint32_t     values[PREF_VALUES];
    std::wstring strings[PREF_STRINGS];
    PrefWindow   windows[PREF_WINDOWS];
    uint32_t     keys[PREF_KEYS];
};

// Reads all five kinds through the public getters, so a snapshot shows what a caller of the
// preferences would see.
Snapshot Take () {
    Snapshot s;
    for (unsigned id = 0; id < PREF_FLAGS; ++id)
        s.flags[id] = PrefGetFlag(id) != 0;
    for (unsigned id = 0; id < PREF_VALUES; ++id)
        s.values[id] = PrefGetValue(id);
    for (unsigned id = 0; id < PREF_STRINGS; ++id)
        s.strings[id] = PrefGetString(id);
    for (unsigned id = 0; id < PREF_WINDOWS; ++id)
        PrefGetWindow(id, &s.windows[id]);
    // PrefGetKeys gives a pointer, so the map is copied to keep this moment's state apart from
    // later changes.
    memcpy(s.keys, PrefGetKeys(), sizeof(s.keys));
    return s;
}

// What differs, as text; windows without their default mark when ignoreMark.
std::string Differences (const Snapshot & a, const Snapshot & b, bool ignoreMark = false) {
    // Stays empty when nothing differs, so a test compares the result with "" and a failure prints
    // the ids that changed.
    std::ostringstream out;
    for (unsigned id = 0; id < PREF_FLAGS; ++id)
        if (a.flags[id] != b.flags[id])
            out << " flag " << id;
    for (unsigned id = 0; id < PREF_VALUES; ++id)
        if (a.values[id] != b.values[id])
            out << " value " << id << " (" << a.values[id] << " " << b.values[id] << ")";
    for (unsigned id = 0; id < PREF_STRINGS; ++id)
        if (a.strings[id] != b.strings[id])
            out << " string " << id;
    for (unsigned id = 0; id < PREF_WINDOWS; ++id) {
        // Copies, so that clearing the mark leaves the snapshots as they were.
        PrefWindow x = a.windows[id], y = b.windows[id];
        if (ignoreMark) {
            x.flags &= ~PREF_WINDOW_DEFAULT;
            y.flags &= ~PREF_WINDOW_DEFAULT;
        }
        if (!PrefWindowEqual(x, y))
            out << " window " << id;
    }
    for (unsigned k = 0; k < PREF_KEYS; ++k)
        if (a.keys[k] != b.keys[k])
            out << " key " << k;
    return out.str();
}

// Every account and character entry away from its default.
void ChangeEverything () {
    // Local flags are left alone, as neither block holds them. The others are flipped from their
    // current state, not set: a second call without Defaults between would flip them back.
    for (unsigned id = 0; id < PREF_FLAGS; ++id)
        if (g_prefFlagInfo[id].location != PREF_LOCATION_LOCAL)
            PrefSetFlag(id, !PrefGetFlag(id));
    uint32_t keys[PREF_KEYS];
    // Starts from the current map, so that just the entries set below can differ from it.
    memcpy(keys, PrefGetKeys(), sizeof(keys));
    keys[0] = 140;
    // The highest index a 'K' section may name; the malformed cases below show 117 ending the
    // reading.
    keys[116] = 297;
    // An entry that holds its own index is unbound, as the malformed key map case below expects
    // for entry 17.
    keys[16] = 16;
    PrefSetKeys(PREF_KEYS, keys);
    // Two characters beyond ASCII, the second of which needs both bytes of its 16-bit unit. A hex
    // escape runs on over every hex digit that follows, so the character after each must not be
    // one.
    PrefSetString(PREF_STRING_SLOT_ORDER, L"Aria,\x00E9l\x4E2D,Bram");
    PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 0);
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 6);
    PrefSetValue(PREF_VALUE_SKILL_LIST_FILTER_RARITY, 1);
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, 3);
    PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY, 0);
    // Needs the full 32 bits, the largest size class.
    PrefSetValue(PREF_VALUE_VOTE, 0xFFFFFFFF);
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    // Short and long pairs, kept from their first value, their last, or neither.
    const PrefWindow windows[] = {
        { PREF_WINDOW_OPEN | 0x0C, -126, 3, 128, 100 },
        { 0x30, 2000, -3000, 1000, -4000 },
        { PREF_WINDOW_OPEN, 10, 20, 30, 40 },
        { 0x3C, 1, 2, 300, 4 },
    };
    // Ids take the four records in turn: window 5 gets windows[1], window 7 gets windows[3].
    for (unsigned id = 0; id < PREF_WINDOWS; ++id)
        PrefSetWindow(id, windows[id % ARRSIZE(windows)]);
}

// Reads a block placed so that its last byte ends a readable page: a read past it faults.
class CGuardedBlock {
public:
    CGuardedBlock () {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        // Two pages side by side: the first holds the block, the second becomes the guard.
        m_base = (uint8_t *)VirtualAlloc(nullptr, 2 * m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        // VirtualProtect fails when it has nowhere to store the old protection, so this is passed
        // though it is not used.
        DWORD old;
        VirtualProtect(m_base + m_page, m_page, PAGE_NOACCESS, &old);
    }
    // MEM_RELEASE frees the whole reservation and requires a size of 0 and the address
    // VirtualAlloc returned.
    ~CGuardedBlock () { VirtualFree(m_base, 0, MEM_RELEASE); }
    // The pointer holds until the next Place or the end of this object. Reads before the block are
    // not caught, since that part of the page is readable.
    const uint8_t * Place (const std::vector<uint8_t> & block) {
        EXPECT_LE(block.size(), m_page);
        // With a page of 4096 bytes a block of 10 starts at offset 4086 and ends at 4095. An empty
        // block gives the address of the guard page itself, which must not be read.
        uint8_t * at = m_base + m_page - block.size();
        memcpy(at, block.data(), block.size());
        return at;
    }

private:
    uint8_t * m_base;
    unsigned  m_page;
};

// Splits at white space; several blanks in a row make no empty word.
std::vector<std::string> Split (const std::string & line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::wstring FromHexUtf8 (const std::string & hex) {
    std::string utf8;
    // Takes two digits per byte, and a single digit left at the end is dropped. "C3A9" becomes two
    // bytes and then the one character U+00E9.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        utf8 += (char)strtoul(hex.substr(i, 2).c_str(), nullptr, 16);
    // Given an explicit length, MultiByteToWideChar writes no terminator. The zeroed buffer, with
    // its last element kept out of the call, supplies it, and also makes an empty input an empty
    // string.
    wchar_t wide[PREF_STRING_CHARS] = {};
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), wide, PREF_STRING_CHARS - 1);
    return wide;
}

// The flush timers of the client context, as {location, delay from its setting}.
std::vector<std::pair<uint32_t, uint32_t>> FlushTimers () {
    std::vector<std::pair<uint32_t, uint32_t>> timers;
    EventContext * context = EventContextGetActive();
    // Without an active context the list is simply empty.
    for (unsigned i = 0; context && i < context->timers.Count(); ++i) {
        const EventTimer * timer = context->timers.At(i);
        // A flush timer's key is the location it will write. Its priority is the time it is due,
        // so taking off the time it was set leaves the delay, 3000 for a flush 3 s away.
        if (timer->handler == PrefFlushTimer)
            timers.push_back({ timer->key, (uint32_t)timer->Priority() - timer->setTime });
    }
    return timers;
}

//===========================================================================
// Written blocks
//===========================================================================
TEST_F(PrefDataTest, AFreshAccountBlockHoldsEverySection) {
    const std::vector<uint8_t> block = Block(PREF_LOCATION_ACCT);
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ((unsigned)PREF_ACCT_VERSION, U16(block.data()));
    std::string tags;
    for (const Section & s : Sections(block))
        tags += s.tag;
    // Checks presence and order at once.
    EXPECT_EQ("fKsvw", tags);

    unsigned accountFlags = 0, accountWindowsKept = 0;
    // The expected counts of flags and windows come from the info tables, so they follow a row
    // added there. The ten values further down are a fixed number and have to be changed by hand.
    for (unsigned id = 0; id < PREF_FLAGS; ++id)
        accountFlags += g_prefFlagInfo[id].location == PREF_LOCATION_ACCT;
    for (unsigned id = 0; id < PREF_WINDOWS; ++id)
        accountWindowsKept += g_prefWindowInfo[id].location == PREF_LOCATION_ACCT && id >= 51;
    const std::vector<uint8_t> f = Body(block, 'f');
    EXPECT_EQ(accountFlags, MaskCount(&f[1], f[0])) << "every account flag";
    // One count byte, the mask, then as many bytes of flag states: 12 mask bytes make a body of
    // 25.
    EXPECT_EQ(2u * f[0] + 1, f.size());
    const std::vector<uint8_t> k = Body(block, 'K');
    // The two bytes are a 16-bit count of pairs, here 0.
    EXPECT_EQ(std::vector<uint8_t>({ 0, 0 }), k) << "no key differs from the built-in map";
    const std::vector<uint8_t> s = Body(block, 's');
    // The length byte counts 16-bit characters including the terminator, so an empty string is
    // length 1 and two zero bytes.
    EXPECT_EQ(std::vector<uint8_t>({ 1, 0, 0 }), s) << "the empty slot order and its terminator";
    const std::vector<uint8_t> v = Body(block, 'v');
    EXPECT_EQ(10u, MaskCount(&v[1], v[0])) << "the ten account values";
    const std::vector<uint8_t> w = Body(block, 'w');
    EXPECT_EQ(accountWindowsKept, MaskCount(&w[1], w[0])) << "the closed account windows";
    // Masks are written in whole groups of four bytes.
    EXPECT_EQ(0u, w[0] % 4);
    EXPECT_EQ(0u, v[0] % 4);
    EXPECT_EQ(0u, f[0] % 4);
}

TEST_F(PrefDataTest, BothBlocksRoundTrip) {
    for (unsigned location : { PREF_LOCATION_ACCT, PREF_LOCATION_CHAR }) {
        SCOPED_TRACE(location);
        ChangeEverything();
        const Snapshot changed = Take();
        const std::vector<uint8_t> block = Block(location);
        EXPECT_LE(block.size(), PREF_ACCT_BLOCK_MAX_BYTES);
        // Back to the defaults first, so that a changed entry seen afterwards can only have come
        // from the block.
        Defaults();
        if (location == PREF_LOCATION_ACCT)
            PrefSetAcctData((unsigned)block.size(), block.data());
        else
            PrefSetCharData((unsigned)block.size(), block.data());
        // Only the block's own location comes back; the rest is at its default.
        const Snapshot read = Take();
        for (unsigned id = 0; id < PREF_FLAGS; ++id) {
            if (g_prefFlagInfo[id].location == location) {
                EXPECT_EQ(changed.flags[id], read.flags[id]) << "flag " << id;
            }
        }
        for (unsigned id = 0; id < PREF_VALUES; ++id) {
            if (g_prefValueInfo[id].location == location) {
                EXPECT_EQ(changed.values[id], read.values[id]) << "value " << id;
            }
        }
        for (unsigned id = 0; id < PREF_STRINGS; ++id) {
            if (g_prefStringInfo[id].location == location) {
                EXPECT_EQ(changed.strings[id], read.strings[id]) << "string " << id;
            }
        }
        for (unsigned id = 0; id < PREF_WINDOWS; ++id) {
            if (g_prefWindowInfo[id].location != location)
                continue;
            PrefWindow expected = changed.windows[id];
            // The mark is cleared on the expected side alone: a window that came from a block must
            // no longer count as default.
            expected.flags &= ~PREF_WINDOW_DEFAULT;
            EXPECT_TRUE(PrefWindowEqual(expected, read.windows[id])) << "window " << id;
        }
        // The key map travels in the account block's 'K' section, so the character's pass does not
        // compare it.
        if (location == PREF_LOCATION_ACCT) {
            EXPECT_EQ(0, memcmp(changed.keys, read.keys, sizeof(read.keys)));
        }
        // ChangeEverything flips flags. Without this, the account flags just read back would
        // return to their defaults on the next pass and test nothing.
        Defaults();
    }
}

// A value is written in the smallest of 4, 8, 16 or 32 bits; a window pair in the short
// form while its extent is at most 254 and its position within -126..126.
TEST_F(PrefDataTest, ValueSizesAndShortAndLongPairs) {
    // Both sides of each limit. The limits are those of signed numbers: 8 would fit four bits, yet
    // it already takes eight.
    const struct { uint32_t value; unsigned sizeClass; } values[] = {
        { 0, 0 }, { 7, 0 }, { 8, 1 }, { 127, 1 }, { 128, 2 }, { 32767, 2 }, { 32768, 3 }, { 0xFFFFFFFF, 3 },
    };
    // The key inside the block, which is a different number from the preference's id.
    const uint32_t VOTE_KEY = 33;
    for (const auto & c : values) {
        PrefSetValue(PREF_VALUE_VOTE, c.value);
        const auto entries = ValueEntries(Body(Block(PREF_LOCATION_ACCT), 'v'));
        ASSERT_TRUE(entries.count(VOTE_KEY));
        EXPECT_EQ(c.sizeClass, entries.at(VOTE_KEY).first) << c.value;
        EXPECT_EQ(c.value, entries.at(VOTE_KEY).second) << c.value;
    }

    // Window 7 has key 0: its record comes first.
    const struct { float position, extent; bool isShort; } pairs[] = {
        { -126, 254, true }, { 126, 0, true }, { 127, 10, false }, { -127, 10, false }, { 0, 255, false },
        { 5, -3, true },        // a negative extent is kept as 0
    };
    for (const auto & c : pairs) {
        // Only the x pair varies; the y pair stays at 0, 0.
        PrefSetWindow(7, PrefWindow { PREF_WINDOW_OPEN | 0x0C, c.position, 0, c.position + c.extent, 0 });
        const std::vector<uint8_t> w = Body(Block(PREF_LOCATION_ACCT), 'w');
        // Steps over the count byte and the mask to the first record, whose first byte holds its
        // flags.
        const uint8_t * record = &w[1 + w[0]];
        // Bit 0x20 tells that the x pair is in the short form.
        EXPECT_EQ(c.isShort, (record[0] & 0x20) != 0) << c.position << " " << c.extent;
        if (c.isShort) {
            // Short form: a signed byte of position and an unsigned byte of extent. Position -126
            // with extent 254 is 82 FE.
            EXPECT_EQ((int8_t)c.position, (int8_t)record[1]);
            EXPECT_EQ(c.extent < 0 ? 0 : c.extent, record[2]);
        }
        else {
            // Long form: two 16-bit numbers, low byte first. Position -127 with extent 10 is 81 FF
            // 0A 00.
            EXPECT_EQ((int16_t)c.position, (int16_t)U16(record + 1));
            EXPECT_EQ(c.extent, U16(record + 3));
        }
    }
}

//===========================================================================
// The writer's blocks of every version
//===========================================================================
TEST_F(PrefDataTest, TheRealmWritersBlocksOfEveryVersion) {
    const std::vector<std::string> manifest = BlockManifest();
    ASSERT_GE(manifest.size(), 17u) << "the blocks of VD_PREF_BLOCKS (gen_blocks.py)";
    for (const std::string & line : manifest) {
        const std::vector<std::string> words = Split(line);
        // A line holds the block's file name, "acct" or another word for the character, then
        // "ignored" or another word, and from the fourth word on the expectations.
        ASSERT_GE(words.size(), 3u) << line;
        SCOPED_TRACE(words[0]);
        const bool account = words[1] == "acct";
        const unsigned location = account ? PREF_LOCATION_ACCT : PREF_LOCATION_CHAR;
        const std::vector<uint8_t> block = ReadBlockFile(words[0]);
        ASSERT_FALSE(block.empty());
        Defaults();
        const Snapshot before = Take();
        if (account)
            PrefSetAcctData((unsigned)block.size(), block.data());
        else
            PrefSetCharData((unsigned)block.size(), block.data());
        // An ignored block must change no preference and send no message.
        if (words[2] == "ignored") {
            EXPECT_EQ("", Differences(before, Take()));
            EXPECT_TRUE(Messages().empty());
            continue;
        }
        for (size_t i = 3; i < words.size(); ++i) {
            const std::string & item = words[i];
            // An item reads kind:key=value, so "v:40=2" is kind v, key 40, value 2. Kind "wd"
            // needs no value, and without an equals sign the value stays empty.
            const size_t colon = item.find(':'), equals = item.find('=');
            const std::string kind = item.substr(0, colon);
            // strtoul stops at the equals sign, so the key needs no cutting out.
            const uint32_t key = (uint32_t)strtoul(item.c_str() + colon + 1, nullptr, 10);
            const std::string value = equals == std::string::npos ? std::string() : item.substr(equals + 1);
            if (kind == "f") {
                // Keys are not ids: flag 0 has key 72, for example. A negative id means that no
                // row of this location has the key.
                const int id = FlagOfKey(key, location);
                ASSERT_GE(id, 0) << item;
                EXPECT_EQ(value == "1", PrefGetFlag(id) != 0) << item;
            }
            else if (kind == "k") {
                // The key map is indexed by the item's key directly.
                EXPECT_EQ(strtoul(value.c_str(), nullptr, 10), PrefGetKeys()[key]) << item;
            }
            else if (kind == "s") {
                EXPECT_EQ(FromHexUtf8(value), std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER))) << item;
            }
            else if (kind == "v") {
                const int id = ValueOfKey(key, location);
                ASSERT_GE(id, 0) << item;
                // Compares the stored number, not the one PrefGetValue gives: a value with a table
                // of pairs, such as the tournament's party order, differs between the two.
                EXPECT_EQ(strtoul(value.c_str(), nullptr, 10), PrefGetStoredValue(id)) << item;
            }
            else if (kind == "w" || kind == "wd") {
                const int id = WindowOfKey(key, location);
                ASSERT_GE(id, 0) << item;
                if (kind == "wd") {
                    EXPECT_TRUE(PrefIsWindowDefault(id)) << item;
                    // Such an item has no numbers to parse below.
                    continue;
                }
                int f, x1, y1, x2, y2;
                // Flags and the four edges, separated by slashes. Fewer than five conversions
                // means a badly written item.
                ASSERT_EQ(5, sscanf(value.c_str(), "%d/%d/%d/%d/%d", &f, &x1, &y1, &x2, &y2)) << item;
                PrefWindow window;
                PrefGetWindow(id, &window);
                EXPECT_TRUE(PrefWindowEqual(PrefWindow { (uint32_t)f, (float)x1, (float)y1, (float)x2, (float)y2 },
                    window)) << item << " read " << window.flags << "/" << window.x1 << "/" << window.y1 << "/"
                             << window.x2 << "/" << window.y2;
            }
            else {
                // An unknown kind must fail, or a misspelt expectation would pass unseen.
                ADD_FAILURE() << "unknown expectation " << item;
            }
        }
        // Entries of other locations' rows are skipped: the character's flag with key 6,
        // the local value with key 9 and the character's window in the account's blocks.
        if (account) {
            EXPECT_EQ(before.flags[48], PrefGetFlag(48) != 0);
            EXPECT_EQ(before.values[PREF_VALUE_VOL_BACKGROUND], PrefGetValue(PREF_VALUE_VOL_BACKGROUND));
            PrefWindow window;
            PrefGetWindow(93, &window);
            EXPECT_TRUE(PrefWindowEqual(before.windows[93], window));
        }
    }
}

//===========================================================================
// Malformed sections end the reading; what was read before stays
//===========================================================================
TEST_F(PrefDataTest, AMalformedSectionEndsTheReadingAndKeepsWhatCameBefore) {
    // Flag key 72 set, then the case's section, then ClockMode (key 40) 2 in a 'v' section.
    Section flags = { 'f', std::vector<uint8_t>(25) };
    // 12 mask bytes, then 12 bytes of states. Key 72 is 9 * 8 + 0: byte 9, bit 0, set in both
    // halves so that the flag is present and on.
    flags.body[0] = 12;
    flags.body[1 + 9] = flags.body[1 + 12 + 9] = 0x01;
    // 8 mask bytes with byte 5, bit 0 set, which is key 5 * 8 = 40. The stream byte 2 << 2 then
    // holds size class 0 in its low two bits and the value 2 in the next four.
    const std::vector<uint8_t> clockMode = { 8, 0, 0, 0, 0, 0, 1, 0, 0, 2 << 2 };
    struct Case {
        const char *         what;
        Section              middle;
        // Whether the ClockMode section behind the middle one is still reached.
        bool                 laterRead;
        std::vector<uint32_t> keysExpected;    // key map entries 16, 17 afterwards
    };
    // What entries 16 and 17 hold when the case does not touch them.
    const uint32_t K16 = ConstKeyGetDefaultMap()[16], K17 = ConstKeyGetDefaultMap()[17];
    // A 'K' body is a 16-bit count, then pairs of 16-bit index and entry; pairs before the bad one
    // are kept. In "values past their stream" the mask names 32 keys but the stream is one byte:
    // FF is size class 3, which wants 32 bits where 6 are left. In "a window record cut" the
    // record has flags without 0x20, so a long pair of four bytes should follow, and one is there.
    const Case cases[] = {
        { "an unknown tag is skipped by its length", { 'q', { 1, 2, 3 } }, true, { K16, K17 } },
        { "a key map whose third pair has index 117", { 'K', { 3, 0, 16, 0, 140, 0, 17, 0, 141, 0, 117, 0, 5, 0 } },
          false, { 140, 141 } },
        { "a key map entry that is no action reads as unbound", { 'K', { 2, 0, 16, 0, 141, 0, 17, 0, 90, 0 } }, true,
          { 141, 17 } },
        { "a key map counting more pairs than it holds", { 'K', { 0xFF, 0xFF, 16, 0, 142, 0 } }, false, { 142, K17 } },
        { "a string past the section's end", { 's', { 10, 'A', 0, 0, 0 } }, false, { K16, K17 } },
        { "a string without its terminator", { 's', { 2, 'A', 0, 'B', 0 } }, false, { K16, K17 } },
        { "values past their stream", { 'v', { 8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF } }, false, { K16, K17 } },
        { "a window record cut", { 'w', { 4, 1, 0, 0, 0, 0x01, 5 } }, false, { K16, K17 } },
        { "a flag mask longer than the section", { 'f', { 200, 1, 2 } }, false, { K16, K17 } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        Defaults();
        const std::vector<uint8_t> block = MakeBlock(PREF_ACCT_VERSION, { flags, c.middle, { 'v', clockMode } });
        // The block ends at the guard page, so reading further than the lengths allow faults
        // instead of going unnoticed.
        CGuardedBlock guard;
        PrefSetAcctData((unsigned)block.size(), guard.Place(block));
        // Flag 0 is the row with key 72.
        EXPECT_EQ(1u, PrefGetFlag(0)) << "the flags before it stay";
        EXPECT_EQ(c.laterRead ? 2u : 0u, PrefGetValue(PREF_VALUE_CLOCK_MODE));
        EXPECT_EQ(c.keysExpected, std::vector<uint32_t>({ PrefGetKeys()[16], PrefGetKeys()[17] }));
        // Neither broken string may leave a part of itself behind.
        EXPECT_STREQ(L"", PrefGetString(PREF_STRING_SLOT_ORDER));
    }
}

//===========================================================================
// Updates that were lost
//===========================================================================
// A stored window record may hold anything the archive or a block held: values past the
// rounding's range compare as they are, a NaN with nothing, and nothing asserts.
TEST(PrefWindowCompare, ValuesPastRoundingCompareAsTheyAre) {
    const float nan = std::nanf("");
    // 10.2 and 9.8 both round to 10, while 10.7 rounds to 11. 1e9 and 1.1e9 are too large to round
    // and are compared directly.
    static const struct { float a, b; bool same; } s_cases[] = {
        { 10.2f, 9.8f, true }, { 10.2f, 10.7f, false }, { nan, nan, false }, { nan, 3, false },
        { 1e9f, 1e9f, true }, { 1e9f, 1.1e9f, false }, { -1e30f, 4, false }, { INFINITY, INFINITY, true },
    };
    for (const auto & c : s_cases) {
        const PrefWindow a = { 0x5, c.a, 0, 0, 0 }, b = { 0x5, c.b, 0, 0, 0 };
        EXPECT_EQ(c.same, PrefWindowEqual(a, b)) << c.a << " against " << c.b;
    }
}

TEST_F(PrefDataTest, AStringOf255CharactersKeepsTheBlockReadable) {
    std::wstring longest(255, L'x');
    // The 254th character, the last that fits into the block. A cut one place too early would lose
    // it and show.
    longest[253] = L'y';
    PrefSetString(PREF_STRING_SLOT_ORDER, longest.c_str());
    ASSERT_EQ(255u, wcslen(PrefGetString(PREF_STRING_SLOT_ORDER)));
    // Values are written after the string, so this one is lost if the string's length is wrong.
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    const std::vector<uint8_t> block = Block(PREF_LOCATION_ACCT);
    const std::vector<uint8_t> s = Body(block, 's');
    ASSERT_FALSE(s.empty());
    // The length is one byte and counts the terminator. 255 characters and a terminator would be
    // 256, which a byte cannot hold.
    EXPECT_EQ(255u, s[0]) << "254 characters and the terminator";
    Defaults();
    PrefSetAcctData((unsigned)block.size(), block.data());
    // The last character is given up to make room for the terminator.
    EXPECT_EQ(longest.substr(0, 254), std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_CLOCK_MODE)) << "the sections after it are read";
}

// The tournament's party order: the account keeps 1 minus the value in memory; a record
// without it, or with a value no pair has, loads as the first pair's 1. The table is the
// tournament module's, and asking it for another preference writes nothing.
TEST_F(PrefDataTest, PartySortLoadsThroughItsPairs) {
    const GmPrefValueMapping * table = nullptr;
    unsigned count = 0;
    GmGetDefaultOptionTable(PREF_VALUE_AUTO_TOURN_PARTY_SORT, &table, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(1, table[0].clientValue);
    EXPECT_EQ(0, table[0].storedValue);
    EXPECT_EQ(0, table[1].clientValue);
    EXPECT_EQ(1, table[1].storedValue);
    // Numbers and a count that the call would have to overwrite if it answered for a preference it
    // has no table for.
    const GmPrefValueMapping sentinel = { 7, 7 };
    const GmPrefValueMapping * untouched = &sentinel;
    unsigned untouchedCount = 9;
    GmGetDefaultOptionTable(PREF_VALUE_SKILL_LIST_FILTER_RARITY, &untouched, &untouchedCount);
    EXPECT_EQ(&sentinel, untouched);
    EXPECT_EQ(9u, untouchedCount);

    // Key 27 alone, in the smallest size class: two bits of class 0, then four of value.
    const uint32_t KEY = 27;
    // A stored value of -1 stands for a block whose mask names no key at all.
    static const struct { const char * what; int stored; uint32_t loaded; } s_cases[] = {
        { "no value for the key", -1, 1 }, { "stored 0", 0, 1 }, { "stored 1", 1, 0 }, { "stored 2", 2, 1 },
    };
    for (const auto & c : s_cases) {
        SCOPED_TRACE(c.what);
        Defaults();
        // Moves the value off 1, so that the reset below has something to undo.
        PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 0);
        // Four mask bytes reach up to key 31, and no stream follows yet.
        std::vector<uint8_t> body = { 4, 0, 0, 0, 0 };
        if (c.stored >= 0) {
            // Key 27 is byte 3, bit 3, so body[4] becomes 08. A stored 1 then gives the stream
            // byte 04: class 0 in the low two bits, 1 above them.
            body[1 + KEY / 8] = (uint8_t)(1u << (KEY % 8));
            body.push_back((uint8_t)(c.stored << 2));
        }
        PrefResetAccount();
        const std::vector<uint8_t> block = MakeBlock(PREF_ACCT_VERSION, { { 'v', body } });
        PrefSetAcctData((unsigned)block.size(), block.data());
        EXPECT_EQ(c.loaded, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    }

    // Picking the second entry keeps 1 in the record, which loads back as 0.
    Defaults();
    EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT)) << "between the reset and the load";
    PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 0);
    const std::map<unsigned, std::pair<unsigned, uint32_t>> entries = ValueEntries(Body(Block(PREF_LOCATION_ACCT), 'v'));
    ASSERT_EQ(1u, entries.count(KEY));
    EXPECT_EQ(1u, entries.at(KEY).second);
    const std::vector<uint8_t> block = Block(PREF_LOCATION_ACCT);
    Defaults();
    PrefSetAcctData((unsigned)block.size(), block.data());
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
}

// The login server's client refuses a store while the previous one is pending (here, no
// login has brought the account's data yet): the account stays dirty and is tried again
// 3 s later, as is a profile that could not be saved.
TEST_F(PrefDataTest, WhatCouldNotBeWrittenStaysDirtyAndIsTriedAgain) {
    // The rest depends on this state: the store of the account must be refused.
    ASSERT_TRUE(NetCliIsAccountDataPending());
    PrefSetFlag(0, 1);
    // Lets the flush timer run out; its store is refused.
    Advance(3000);
    EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_ACCT));
    const std::vector<std::pair<uint32_t, uint32_t>> again = { { PREF_LOCATION_ACCT, 3000 } };
    // Exactly one timer, set anew at the full delay.
    EXPECT_EQ(again, FlushTimers());

    // Without an archive the local profile has nowhere to go.
    UseArchive(nullptr);
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 10);
    Advance(3000);
    EXPECT_TRUE(PrefIsDirty(PREF_LOCATION_LOCAL)) << "no archive: the profile was not saved";
    EXPECT_TRUE(ProfileBytes().empty());
    UseArchive(m_archive);
    // The retry finds the archive back in place and writes without another change being made.
    Advance(3000);
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_LOCAL));
    EXPECT_FALSE(ProfileBytes().empty());
}

// The character's window starts closed for each character, without being written.
TEST_F(PrefDataTest, ACharacterBlockClosesTheCharactersWindow) {
    // Opened first, so that there is something to close.
    PrefSetWindowVisible(93, true);
    PrefResetLocation(PREF_LOCATION_CHAR);
    // Drops the messages of the two calls above, so the list below holds only those of
    // PrefSetCharData.
    Messages().clear();
    // No bytes and no pointer: a character without a stored block still goes through the whole
    // load.
    PrefSetCharData(0, nullptr);
    EXPECT_FALSE(PrefGetWindowVisible(93));
    EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_CHAR));
    // One message, whose flags carry the default mark without the open bit.
    const std::vector<Message> closed = { { UI_MSG_PREF_WINDOW_CHANGED, 93, PREF_WINDOW_DEFAULT } };
    EXPECT_EQ(closed, Messages());
}

//===========================================================================
// Fuzz
//===========================================================================
TEST_F(PrefDataTest, FuzzedBlocksNeitherAssertNorReadPastTheirEnd) {
    std::vector<std::vector<uint8_t>> corpus;
    for (const std::string & line : BlockManifest())
        corpus.push_back(ReadBlockFile(Split(line)[0]));
    // Adds blocks in which the entries are away from their defaults, to give the changes below
    // more sections with content to hit.
    ChangeEverything();
    corpus.push_back(Block(PREF_LOCATION_ACCT));
    corpus.push_back(Block(PREF_LOCATION_CHAR));
    ASSERT_GE(corpus.size(), 10u);

    const unsigned seed = FuzzSeed();
    printf("fuzz seed %u (VD_FUZZ_SEED repeats it)\n", seed);
    std::mt19937 rng(seed);
    // One guard serves all steps; each Place overwrites the block before.
    CGuardedBlock guard;
    for (unsigned step = 0; step < 20000; ++step) {
        std::vector<uint8_t> block = corpus[rng() % corpus.size()];
        const unsigned changes = 1 + rng() % 4;
        // A cut can leave nothing, and a remainder by a size of 0 is undefined, so the changes
        // stop there.
        for (unsigned i = 0; i < changes && !block.empty(); ++i) {
            switch (rng() % 6) {
                case 0: block.resize(rng() % block.size()); break;                         // cut
                // The mask is 1 to 255 and never 0, so the byte really changes.
                case 1: block[rng() % block.size()] ^= (uint8_t)(1 + rng() % 255); break;  // flipped
                case 2:                                                                   // a huge count or length
                    if (block.size() >= 2) {
                        // At most size - 2, which keeps the second byte inside the block.
                        const size_t at = rng() % (block.size() - 1);
                        block[at] = 0xFF;
                        // Read low byte first the two bytes give FFFF or 7FFF, the largest
                        // unsigned and signed 16-bit numbers.
                        block[at + 1] = (uint8_t)(rng() % 2 ? 0xFF : 0x7F);
                    }
                    break;
                case 3:                                                                   // another version
                    if (block.size() >= 2) {
                        // Versions 0 to 9, put on a body that was written for another one.
                        block[0] = (uint8_t)(rng() % 10);
                        block[1] = 0;
                    }
                    break;
                case 4: block.insert(block.begin() + rng() % block.size(), (uint8_t)rng()); break;
                default: block.erase(block.begin() + rng() % block.size()); break;
            }
        }
        const uint8_t * placed = guard.Place(block);
        // The reader is drawn regardless of which kind the block was, so each also gets the
        // other's sections. An empty block goes in as null, because its placed address is the
        // guard page.
        if (rng() % 2)
            PrefSetAcctData((unsigned)block.size(), block.empty() ? nullptr : placed);
        else
            PrefSetCharData((unsigned)block.size(), block.empty() ? nullptr : placed);
        // Whatever was read must still be writable within the limit. The preferences are not reset
        // between steps, so a failing step is repeated by running its seed from the start.
        ASSERT_LE(Block(PREF_LOCATION_ACCT).size(), PREF_ACCT_BLOCK_MAX_BYTES) << "seed " << seed << " step " << step;
    }
}

} // namespace
