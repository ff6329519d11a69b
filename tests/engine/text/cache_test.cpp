// String files and the string cache: records read back as written, loading and
// downloading files, serving waiting decodes, freeing idle strings, bad file data.
#include <gtest/gtest.h>
#include <cstring>
#include "engine/text/texttest.h"
#include "support/loglines.h"

using namespace texttest;

namespace {

// Builds a plain record: a 6-byte header, then two bytes per character, low byte first. Byte 0
// holds the whole record's length, bytes 2 and 3 the base, byte 4 the width, 16 for plain text.
// L"first" gives 6 + 2 * 5 = 16 bytes. Only the low length byte is written, so a text may have at
// most 124 characters (254 bytes).
std::vector<uint8_t> Record (const std::wstring & text) {
    std::vector<uint8_t> record = { (uint8_t)(6 + 2 * text.size()), 0, 0, 0, 16, 0 };
    for (wchar_t ch : text) {
        record.push_back((uint8_t)ch);
        record.push_back((uint8_t)(ch >> 8));
    }
    return record;
}

// A file of `count` strings, the first `filled` holding text.
std::vector<uint8_t> PlainFile (unsigned count, unsigned filled) {
    std::vector<uint8_t> file;
    for (unsigned i = 0; i < count; ++i) {
        // A string without text still takes a 6-byte record, so string i remains the i-th record
        // of the file.
        std::vector<uint8_t> record = Record(i < filled ? L"s" + std::to_wstring(i) : L"");
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// Key 0 stands for a record that is not enciphered.
std::wstring ReadRecord (const std::vector<uint8_t> & record, uint64_t key = 0) {
    return TextDecodeRecord(record.data(), (unsigned)record.size(), key);
}

} // namespace

TEST_F(TextTest, GeneratedRecordsReadBackAsTheirSource) {
    std::vector<uint8_t> expect = GeneratedFile("lang0_expect.bin");
    ASSERT_FALSE(expect.empty());
    std::vector<std::vector<uint8_t>> records;
    for (unsigned n = 0; n < FILES; ++n) {
        std::vector<uint8_t> file = GeneratedFile("lang0_" + std::to_string(n) + ".bin");
        // Records have no index: each one's first two bytes, low byte first, give its full length
        // with the header, and that leads to the next record.
        for (size_t offset = 0; offset + 6 <= file.size(); ) {
            unsigned bytes = file[offset] | (file[offset + 1] << 8);
            records.emplace_back(file.begin() + offset, file.begin() + offset + bytes);
            offset += bytes;
        }
    }
    // The files are appended in order, so the position in `records` is the string id: record k of
    // file n lands at n * STRINGS_PER_FILE + k.
    ASSERT_EQ(FILES * STRINGS_PER_FILE, records.size());
    unsigned checked = 0, widths = 0, keyed = 0;
    // An entry is a 4-byte id, an 8-byte key, a 2-byte character count and then the characters,
    // hence the step of 14 + 2 * count. The fields lie unaligned in the bytes, so they are copied
    // out with memcpy.
    for (size_t at = 0; at < expect.size(); ++checked) {
        uint32_t id;
        uint64_t key;
        uint16_t count;
        memcpy(&id, &expect[at], 4);
        memcpy(&key, &expect[at + 4], 8);
        memcpy(&count, &expect[at + 12], 2);
        std::wstring text((const wchar_t *)&expect[at + 14], count);
        at += 14 + 2 * count;
        ASSERT_LT(id, records.size());
        EXPECT_EQ(text, ReadRecord(records[id], key)) << "string " << id;
        // Width 1 sets bit 0 and width 16 sets bit 15, so 0xFFFF below means that every width was
        // met.
        widths |= 1u << (records[id][4] - 1);
        keyed += key != 0;
    }
    EXPECT_EQ(0xFFFFu, widths);        // every width 1..16
    EXPECT_EQ(2u, keyed);              // plain and packed, enciphered
    EXPECT_GE(checked, 30u);

    // Odd plain data is read as packed with width 16; a packed record by hand: width 6,
    // base 0x3000, codes 8, 33, 0.
    EXPECT_EQ(L"!\"", ReadRecord(records[12]));
    // Codes are taken from the low bits up: 0x48 gives 8 in its low six bits, its top two bits
    // with the low four of 0x08 give 33, and the rest gives the closing 0.
    EXPECT_EQ(L"s\u3001", ReadRecord({ 9, 0, 0x00, 0x30, 6, 0, 0x48, 0x08, 0x00 }));
    EXPECT_EQ(L"", ReadRecord({ 6, 0, 0, 0, 16, 0 }));
}

// The cases fit a poll at the start, then at each multiple of 32 up to 256 and of 128 after that.
// So 256 to 288 is due, but 257 to 383 is not, since 384 is the next multiple of 128.
TEST_F(TextTest, PollRhythm) {
    struct Case { unsigned before, after; bool due; };
    const Case cases[] = {
        { 0, 0, true }, { 0, 500, true }, { 1, 31, false }, { 31, 32, true }, { 224, 255, false },
        { 250, 256, true }, { 256, 287, false }, { 256, 288, true }, { 257, 383, false }, { 300, 384, true },
        { 1000, 1023, false }, { 1000, 1024, true },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.due, TextCachePollDue(c.before, c.after)) << c.before << " to " << c.after;
}

TEST_F(TextTest, MissingFileIsDownloadedOnceAndServedWhenItAppears) {
    Result result;
    TextDecode(TextFromId(32), Result::Func, &result);
    // Many updates run while the file is absent; the decode must go on waiting without asking for
    // the file again.
    for (unsigned i = 0; i < 40; ++i)
        TextUpdate(32);
    EXPECT_TRUE(result.texts.empty());
    // With 16 strings a file, string 32 is the first of file 2.
    EXPECT_EQ(std::vector<uint32_t>{ FILE_ID_FIRST + 2 }, Download::Asked());
    AddFile(2);
    EXPECT_TRUE(UpdateUntil([&] { return !result.texts.empty(); }));
    EXPECT_EQ(std::vector<std::wstring>{ L"cached" }, result.texts);
    EXPECT_EQ(1u, Download::Asked().size());

    // Cached now: served before TextDecode returns, and at the next update (also 0 ms)
    // for a request made straight to the cache.
    Result again;
    TextDecode(TextFromId(32), Result::Func, &again);
    EXPECT_EQ(std::vector<std::wstring>{ L"cached" }, again.texts);
}

TEST_F(TextTest, EmptyRecordsMakeEntriesOnlyWhenAwaited) {
    AddFile(0);
    EXPECT_EQ(L"Hello", Decode(TextFromId(1)));
    TextCache & cache = TextGetContext()->cache;
    EXPECT_TRUE(cache.Find(0, 1));
    EXPECT_FALSE(cache.Find(0, 0));                 // 6 bytes, nobody waiting
    // Decoding string 0 makes someone wait for it, so this time its empty record does get an
    // entry.
    EXPECT_EQ(L"", Decode(TextFromId(0)));
    EXPECT_TRUE(cache.Find(0, 0));
}

TEST_F(TextTest, IdleStringsAreFreedAfterSixtySeconds) {
    AddFile(0);
    EXPECT_EQ(L"Hello", Decode(TextFromId(1)));
    TextCache & cache = TextGetContext()->cache;
    const StringEntry * entry = cache.Find(0, 1);
    ASSERT_TRUE(entry);
    // The first update brings the idle time to exactly 60000, which is still kept; one more
    // millisecond frees the entry. With an age of 64 the step is 59936. Find does not renew the
    // last use, or the entry would outlive the second update.
    unsigned age = cache.Clock() - entry->m_lastUse;
    TextUpdate(60000 - age);
    EXPECT_TRUE(cache.Find(0, 1));
    TextUpdate(1);
    EXPECT_FALSE(cache.Find(0, 1));
}

TEST_F(TextTest, AtMost128IdleStringsFreedPerUpdate) {
    // Language 2: 13 files of 16 strings, 200 of them with text.
    std::vector<std::wstring> paths;
    for (unsigned n = 0; n < 13; ++n) {
        ASSERT_TRUE(WriteArchiveFile(300 + n, PlainFile(16, n < 12 ? 16 : 8)));
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(300 + n, path);
        paths.push_back(path);
    }
    const wchar_t * table[13];
    // The pointers are taken only once `paths` is complete, because a growing vector may move its
    // strings.
    for (unsigned n = 0; n < 13; ++n)
        table[n] = paths[n].c_str();
    TextSetLanguageFiles(2, 13, table);
    TextSetLanguage(2);
    Result result;
    // One decode per file is enough: loading a file for one string also makes entries for its
    // other strings with text, 12 * 16 + 8 = 200 in all.
    for (unsigned n = 0; n < 13; ++n)
        TextDecode(TextFromId(n * 16), Result::Func, &result);
    EXPECT_TRUE(UpdateUntil([&] { return result.texts.size() == 13; }));
    TextCache & cache = TextGetContext()->cache;
    EXPECT_EQ(200u, cache.EntryCount());
    TextUpdate(60001 + 2000 * 32);
    // All 200 are long past their sixty seconds, so only the limit holds the rest back: 200 - 128
    // = 72. The next update frees them although no time passes.
    EXPECT_EQ(72u, cache.EntryCount());
    TextUpdate(0);
    EXPECT_EQ(0u, cache.EntryCount());
}

TEST_F(TextTest, BadFileDataIsLoggedAndLaterStringsServedEmpty) {
    // File 2: string 32 whole, string 33 claims more bytes than remain.
    std::vector<uint8_t> file = Record(L"first");
    std::vector<uint8_t> second = Record(L"second");
    // The record really has 6 + 2 * 6 = 18 bytes. With 200 as its length it runs past the end of
    // the file, and no later record can be found.
    second[0] = 200;
    file.insert(file.end(), second.begin(), second.end());
    ASSERT_TRUE(WriteArchiveFile(FILE_ID_FIRST + 2, file));
    CLogLines log;
    Result first, cut, later;
    TextDecode(TextFromId(32), Result::Func, &first);
    TextDecode(TextFromId(33), Result::Func, &cut);
    // String 40 belongs to the same file but has no record at all; it must still be answered, not
    // left waiting.
    TextDecode(TextFromId(40), Result::Func, &later);
    EXPECT_TRUE(UpdateUntil([&] { return !first.texts.empty() && !cut.texts.empty() && !later.texts.empty(); }));
    EXPECT_EQ(std::vector<std::wstring>{ L"first" }, first.texts);
    EXPECT_EQ(std::vector<std::wstring>{ L"" }, cut.texts);
    EXPECT_EQ(std::vector<std::wstring>{ L"" }, later.texts);
    EXPECT_TRUE(log.Saw(L"2:Invalid text string file data at language 0 string 33"));
}

TEST_F(TextTest, FilesThatAreNoArchiveIdAreNeverDownloaded) {
    char dir[MAX_PATH] = "";
    GetEnvironmentVariableA("VD_TEXT_FILES", dir, MAX_PATH);
    wchar_t path[MAX_PATH];
    StrPrintf(path, MAX_PATH, L"%S\\lang0_0.bin", dir);
    // The table holds an ordinary disk path, not one made by FileIdToPath, so there is no archive
    // id to ask a download for.
    const wchar_t * table[] = { path };
    TextSetLanguageFiles(3, 1, table);
    TextSetLanguage(3);
    EXPECT_EQ(L"Hello", Decode(TextFromId(1)));
    EXPECT_TRUE(Download::Asked().empty());
}
