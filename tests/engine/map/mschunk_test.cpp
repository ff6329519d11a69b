// Tagged sections of map chunks in the stripped and the other stages.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "engine/map/mapfile.h"
#include "engine/map/services/mschunk.h"

namespace {

std::vector<uint8_t> Bytes (const CByteArray & array) {
    return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
}

} // namespace

TEST(MsChunk, WriteAndReadBack) {
    for (unsigned stage : { (unsigned)MAP_STAGE_RAW, (unsigned)MAP_STAGE_STRIP, (unsigned)MAP_STAGE_BLOAT }) {
        SCOPED_TRACE(stage);
        const bool stripped = stage == MAP_STAGE_STRIP;
        CByteArray out;
        unsigned offset = 0;
        MsChunkWriteTag(stage, 7, 0, stripped ? nullptr : &offset, &out);
        out.AddBytes("twelve bytes", 12);
        if (!stripped) {
            EXPECT_EQ(1u, offset);
            MsChunkPatchLength(stage, offset, &out);
        }
        MsChunkWriteTag(stage, MS_CHUNK_TAG_END, 3, nullptr, &out);
        out.AddBytes("end", 3);
        // Stripped: tag, payload, tag, payload is 2 bytes more than the payloads.
        EXPECT_EQ(stripped ? 2u + 15 : 10u + 15, out.Count());

        const uint8_t * at = out.Ptr(), * end = at + out.Count();
        unsigned length = 0;
        ASSERT_TRUE(MsChunkReadTag(stage, &at, end, 7, stripped ? nullptr : &length));
        if (!stripped) {
            EXPECT_EQ(12u, length);
        }
        EXPECT_EQ(0, memcmp(at, "twelve bytes", 12));
        at += 12;
        unsigned tag = 0;
        ASSERT_TRUE(MsChunkReadAnyTag(stage, &at, end, &tag, stripped ? nullptr : &length));
        EXPECT_EQ(MS_CHUNK_TAG_END, tag);
        if (!stripped) {
            EXPECT_EQ(3u, length);
        }
        at += 3;
        // Nothing left: no header fits, the cursor stays.
        EXPECT_FALSE(MsChunkReadAnyTag(stage, &at, end, &tag, nullptr));
        EXPECT_EQ(end, at);
    }
}

TEST(MsChunk, BadSections) {
    CByteArray out;
    MsChunkWriteTag(MAP_STAGE_BLOAT, 4, 100, nullptr, &out);     // claims 100 bytes
    out.AddBytes("short", 5);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 5, 0, nullptr, &out);
    const std::vector<uint8_t> data = Bytes(out);
    const uint8_t * begin = data.data(), * end = begin + data.size();

    // A length past the end: false although the tag matched, the cursor after the header.
    const uint8_t * at = begin;
    unsigned length = 0;
    EXPECT_FALSE(MsChunkReadTag(MAP_STAGE_BLOAT, &at, end, 4, &length));
    EXPECT_EQ(begin + 5, at);
    EXPECT_EQ(100u, length);
    at = begin;
    EXPECT_FALSE(MsChunkSkipSection(MAP_STAGE_BLOAT, &at, end));
    EXPECT_EQ(begin + 5, at);
    // Another tag: false, the cursor after the header.
    at = begin;
    EXPECT_FALSE(MsChunkReadTag(MAP_STAGE_BLOAT, &at, end, 9, nullptr));
    EXPECT_EQ(begin + 5, at);
    // A header that does not fit moves nothing.
    at = end - 4;
    EXPECT_FALSE(MsChunkReadTag(MAP_STAGE_BLOAT, &at, end, 5, nullptr));
    EXPECT_EQ(end - 4, at);
    at = end - 4;
    EXPECT_FALSE(MsChunkSkipSection(MAP_STAGE_BLOAT, &at, end));
    EXPECT_EQ(end - 4, at);
    // Skipping a sound section lands on the next header.
    at = end - 5;
    EXPECT_TRUE(MsChunkSkipSection(MAP_STAGE_BLOAT, &at, end));
    EXPECT_EQ(end, at);
    // Stripped: one byte a header, a differing tag still consumes it.
    at = begin;
    EXPECT_FALSE(MsChunkReadTag(MAP_STAGE_STRIP, &at, end, 9, nullptr));
    EXPECT_EQ(begin + 1, at);
    at = end;
    EXPECT_FALSE(MsChunkReadTag(MAP_STAGE_STRIP, &at, end, 9, nullptr));
    EXPECT_EQ(end, at);
}
