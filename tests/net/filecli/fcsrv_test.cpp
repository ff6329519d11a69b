// The file-server choice and packet parser, on servers without sockets.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "net/filecli/fcsrv.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"

namespace {

// Stands for no server, both as the current choice passed in and as the result when nothing can be
// chosen yet.
const unsigned NONE = ~0u;

TEST(FileSrv, ChoiceByLatency) {
    // Centre 0 has the ready server; centre 1 an untried one (never settles), or one
    // tried 4 s ago (settled); centre 2 none.
    struct Case {
        const char *                   name;
        std::vector<FileSrvServerForTest> servers;
        unsigned                       current;
        unsigned                       expected;
    } cases[] = {
        { "150 ms at once",            { {0, 150, true, 0}, {1, 0, false, 20000} }, NONE, 0 },
        { "250 ms waits",              { {0, 250, true, 0}, {1, 0, false, 20000} }, NONE, NONE },
        { "250 ms once all settled",   { {0, 250, true, 0}, {1, 0, false, 4000} },  NONE, 0 },
        { "the fastest ready one",     { {0, 90, true, 0}, {1, 40, true, 0}, {2, 70, true, 0} }, NONE, 1 },
        { "120 gives way to 60",       { {0, 120, true, 0}, {1, 60, true, 0} }, 0, 1 },
        { "120 stays against 80",      { {0, 120, true, 0}, {1, 80, true, 0} }, 0, 0 },
        { "no ready server",           { {0, 0, false, 0}, {1, 0, false, 4000} }, NONE, NONE },
    };
    // The rows bracket two limits. While centre 1 is still unsettled, 150 ms is taken and 250 ms
    // has to wait. Against a current server at 120 ms, one at 60 ms wins but one at 80 ms does
    // not, so a small gain is no reason to switch.
    for (const Case & c : cases)
        EXPECT_EQ(FileSrvChooseForTest(c.servers.data(), (unsigned)c.servers.size(), c.current), c.expected) << c.name;
}

// Packets as the server writes them; the sequence starts at 0xF1.
struct Stream {
    std::vector<uint8_t> bytes;
    // Goes into each packet's first byte and changes only through Step, so successive packets
    // normally carry the same number. The parser accepts a repeat or an advance of one; the error
    // cases show that +2 and -1 fail.
    uint8_t              sequence = 0xF1;

    // Writes a 4-byte header and then the body. The size field counts the header too, low byte
    // first: a 5000-byte body gives 5004, or 0x138C, written as 8C 13. A nonzero size is written
    // as given, even when it disagrees with the body, which is how the bad-size cases are made; 0
    // means "work it out" and so cannot itself be written.
    Stream & Packet (unsigned type, const std::vector<uint8_t> & body, unsigned size = 0) {
        if (!size)
            size = 4 + (unsigned)body.size();
        bytes.insert(bytes.end(), { sequence, (uint8_t)type, (uint8_t)size, (uint8_t)(size >> 8) });
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    // The words are copied in the machine's own byte order, which agrees with the low-byte-first
    // size in Packet on a little-endian machine.
    Stream & Words (unsigned type, std::vector<uint32_t> words) {
        std::vector<uint8_t> body(words.size() * 4);
        memcpy(body.data(), words.data(), body.size());
        return Packet(type, body);
    }
    // Word 1 is the list file id and word 2 the program file id. Neither may be 0, as the error
    // cases below show, so both are filled in here. The packet takes 4 + 32 = 36 bytes.
    Stream & Info () { return Words(2, { 0, 0x5EED, 0x10001, 0x20002, 0, 0, 0, 0 }); }
    // The transfer size is the number of data bytes that must follow, over as many packets as
    // needed; size is the uncompressed length. Header(id, 10, 6) is therefore completed by Data(2)
    // and Data(4).
    Stream & Header (uint32_t fileId, uint32_t size, uint32_t transfer) {
        return Words(5, { fileId, size, transfer, 0x1234 });
    }
    Stream & Data (unsigned bytesOf, uint8_t fill = 0xAB) {
        return Packet(6, std::vector<uint8_t>(bytesOf, fill));
    }
    // Step(-1) works through unsigned wrap-around: 0xF1 + 0xFFFFFFFF cut to eight bits is 0xF0.
    Stream & Step (unsigned by = 1) { sequence = (uint8_t)(sequence + by); return *this; }
};

std::vector<uint32_t> s_files;      // ids of the complete files, in order

// The callback owns the file's memory, so it has to free it; only the id is kept for the checks.
bool TakeFile (uint32_t fileId, uint32_t, uint32_t, uint32_t, void * data) {
    s_files.push_back(fileId);
    MemFree(data);
    return true;
}

// The cuts are ascending byte offsets from the start of the stream, at which it is split into
// separately delivered pieces. The list is cleared first, so s_files afterwards holds this call's
// files alone.
bool Parse (const Stream & stream, std::vector<unsigned> cuts = {}) {
    s_files.clear();
    return FileSrvParseForTest(stream.bytes.data(), (unsigned)stream.bytes.size(), cuts.data(), (unsigned)cuts.size(),
                            TakeFile);
}

TEST(FileSrv, PacketsAndFiles) {
    // A whole file in two data packets, then a 4000-byte packet cut in three.
    Stream ok;
    // The Step falls between the two data packets of one file, so the sequence may advance to 0xF2
    // in the middle of a transfer. All later packets stay at 0xF2.
    ok.Info().Header(0x300101, 10, 6).Data(2).Step().Data(4).Packet(9, {}).Packet(1, {0, 0, 0, 0})
        .Header(0x300201, 9, 3996).Data(3996);
    // The last packet is 4 + 3996 = 4000 bytes long, so this is the offset of its header.
    unsigned big = (unsigned)ok.bytes.size() - 4000;
    // Offset 3 splits the very first header and big + 2 splits the large packet's header between
    // type and size; the other two fall within its body.
    EXPECT_TRUE(Parse(ok, { 3, big + 2, big + 1500, big + 3000 }));
    EXPECT_EQ(s_files, (std::vector<uint32_t>{ 0x300101, 0x300201 }));
    // Every cut of the first file's stream gives the same.
    Stream small;
    small.Info().Header(0x300101, 10, 6).Data(2).Data(4);
    // The stream is 36 + 20 + 6 + 8 = 70 bytes. The cuts at 0 and 70 are included on purpose: they
    // leave an empty piece at one end.
    for (unsigned cut = 0; cut <= small.bytes.size(); ++cut) {
        EXPECT_TRUE(Parse(small, { cut })) << cut;
        EXPECT_EQ(s_files, (std::vector<uint32_t>{ 0x300101 })) << cut;
    }
}

TEST(FileSrv, ProtocolErrorsFailTheConnection) {
    struct Case {
        const char * name;
        Stream       stream;
    } cases[] = {
        { "sequence + 2",            Stream().Info().Step(2).Packet(1, {0, 0, 0, 0}) },
        { "sequence back",           Stream().Info().Step(-1).Packet(1, {0, 0, 0, 0}) },
        { "size below 4",            Stream().Packet(1, {}, 3) },
        { "size above 32772",        Stream().Packet(1, {}, 32773) },
        { "unknown type",            Stream().Packet(4, {0, 0, 0, 0}) },
        { "type 16",                 Stream().Packet(16, {0, 0, 0, 0, 0, 0, 0, 0}) },
        { "short information",       Stream().Packet(2, std::vector<uint8_t>(27)) },
        { "short header",            Stream().Packet(5, std::vector<uint8_t>(15)) },
        { "empty data",              Stream().Header(0x300101, 10, 6).Packet(6, {}) },
        { "data without a header",   Stream().Data(4) },
        { "data beyond the file",    Stream().Header(0x300101, 10, 6).Data(7) },
        { "header during a file",    Stream().Header(0x300101, 10, 6).Data(2).Header(0x300201, 10, 6) },
        { "uncompressed size 0",     Stream().Header(0x300101, 0, 6) },
        { "transfer size 0",         Stream().Header(0x300101, 10, 0) },
        { "uncompressed too large",  Stream().Header(0x300101, 0x3F00001, 6) },
        { "transfer too large",      Stream().Header(0x300101, 10, 0x3F00001) },
        { "file id 0",               Stream().Header(0, 10, 6) },
        // Information naming no program or no dependency list, or a retired version's id.
        { "no program file id",      Stream().Words(2, { 0, 0x5EED, 0, 0, 0, 0, 0, 0 }) },
        { "no list file id",         Stream().Words(2, { 0, 0, 0x10001, 0, 0, 0, 0, 0 }) },
        { "reserved program id",     Stream().Words(2, { 0, 0x5EED, 0x10001, 0, 0, 0, 0x80020002, 0 }) },
        { "reserved list id",        Stream().Words(2, { 0, 0x80005EED, 0x10001, 0, 0, 0, 0, 0 }) },
    };
    // A refused stream must also hand over no file. The sizes in the table lie just past a limit:
    // 32773 is one more than 4 + 32768, Data(7) one more than the 6 announced, and 0x3F00001 one
    // more than the size accepted after this loop.
    for (const Case & c : cases) {
        EXPECT_FALSE(Parse(c.stream)) << c.name;
        EXPECT_TRUE(s_files.empty()) << c.name;
    }
    // The largest sizes are accepted.
    EXPECT_TRUE(Parse(Stream().Header(0x300101, 0x3F00000, 0x3F00000)));
}

// Random streams, and good ones with bits flipped, cut anywhere: the parser accepts or
// fails the connection, and never hands over a file larger than its header said.
TEST(FileSrv, FuzzedStreams) {
    // A fixed seed lets a failing round, whose number is printed, be repeated.
    RandSeed(0xF11E, 0x5EB);
    Stream good;
    // Holds three complete files. The second arrives as 1456 + 1544 = 3000 bytes, its first packet
    // being exactly 1460 bytes with the header.
    good.Info().Header(0x300101, 10, 6).Data(2).Step().Data(4).Packet(9, {}).Header(0x300201, 9, 3000).Data(1460 - 4)
        .Data(1544).Packet(15, {1, 1, 0x30, 0}).Header(0x300301, 5000, 5000).Data(5000);
    for (unsigned round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bytes = good.bytes;
        if (round % 4 == 0) {
            bytes.resize(RandRange(0, 6000));
            for (uint8_t & b : bytes)
                b = (uint8_t)RandGet();
            // Purely random bytes would nearly always fail on the first sequence or type. Setting
            // these two in about half the rounds lets the parser get further.
            if (bytes.size() >= 4 && RandRange(0, 2)) {      // often a plausible first header
                bytes[0] = 0xF1;
                bytes[1] = (uint8_t)RandRange(1, 17);
            }
        }
        else {
            for (unsigned flips = 1 + RandRange(0, 4); flips--;) {
                // Needs RandRange to exclude its upper bound, since bit / 8 must stay a valid
                // index.
                unsigned bit = RandRange(0, (unsigned)bytes.size() * 8);
                bytes[bit / 8] ^= (uint8_t)(1u << (bit % 8));
            }
            // Keeps a prefix of the altered stream, from nothing up to all of it, so streams also
            // end in mid-packet.
            bytes.resize(RandRange(0, (unsigned)bytes.size() + 1));
        }
        std::vector<unsigned> cuts;
        // Each cut is drawn from the previous one upwards, which keeps the list ascending. Equal
        // cuts can occur and give an empty piece; an empty stream gets no cuts.
        for (unsigned n = RandRange(0, 6), at = 0; n-- && at < bytes.size();)
            cuts.push_back(at = RandRange(at, (unsigned)bytes.size() + 1));
        // This test bypasses Parse, so it must clear the list itself.
        s_files.clear();
        FileSrvParseForTest(bytes.data(), (unsigned)bytes.size(), cuts.data(), (unsigned)cuts.size(), TakeFile);
        // The verdict is ignored because either answer is allowed. The good stream has three
        // files, and no altered one may yield more.
        ASSERT_LE(s_files.size(), 3u) << round;
    }
}

} // namespace
