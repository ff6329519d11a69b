// Tagged sections of map chunks.
#include <cstring>
#include "engine/map/services/mschunk.h"
#include "engine/map/mapfile.h"
#include "base/rtl/err.h"

namespace {

// Reads the header at the cursor: false, moving nothing, when it does not fit.
bool ReadHeader (unsigned stage, const uint8_t ** cursor, const uint8_t * end, unsigned * tag, uint32_t * length) {
    const size_t left = (size_t)(end - *cursor);
    if (stage == MAP_STAGE_STRIP) {
        if (left < 1)
            return false;
        *tag = **cursor;
        *length = 0;
        *cursor += 1;
        return true;
    }
    if (left < MS_CHUNK_HEADER_FULL)
        return false;
    *tag = **cursor;
    // Copied bytewise because the word follows a one-byte tag and may be unaligned.
    memcpy(length, *cursor + 1, sizeof(*length));
    *cursor += MS_CHUNK_HEADER_FULL;
    return true;
}

bool Fits (const uint8_t * cursor, const uint8_t * end, uint32_t length) {
    // Compares with the bytes left instead of advancing the cursor, so a huge length such as
    // 0xFFFFFFFF cannot overflow a pointer. The cursor must not be past end.
    return length <= (size_t)(end - cursor);
}

} // namespace

bool MsChunkReadTag (unsigned stage, const uint8_t ** cursor, const uint8_t * end, unsigned tag, unsigned * length) {
    ASSERT(tag < MS_CHUNK_TAGS);
    if (stage == MAP_STAGE_STRIP)
        ASSERT(length == nullptr);
    unsigned found;
    uint32_t bytes;
    // The order matters: found is set only once the header has been read.
    if (!ReadHeader(stage, cursor, end, &found, &bytes) || found != tag)
        return false;
    if (stage == MAP_STAGE_STRIP)
        return true;
    // The length is handed out before the fit test, so it is set even when the result is false.
    if (length)
        *length = bytes;
    return Fits(*cursor, end, bytes);
}

bool MsChunkReadAnyTag (unsigned stage, const uint8_t ** cursor, const uint8_t * end, unsigned * tag, unsigned * length) {
    if (stage == MAP_STAGE_STRIP)
        ASSERT(length == nullptr);
    uint32_t bytes;
    if (!ReadHeader(stage, cursor, end, tag, &bytes))
        return false;
    if (stage == MAP_STAGE_STRIP)
        return true;
    if (length)
        *length = bytes;
    return Fits(*cursor, end, bytes);
}

bool MsChunkSkipSection (unsigned stage, const uint8_t ** cursor, const uint8_t * end) {
    // Without a stored length there is nothing to skip by.
    ASSERT(stage != MAP_STAGE_STRIP);
    unsigned tag;
    uint32_t bytes;
    if (!ReadHeader(stage, cursor, end, &tag, &bytes) || !Fits(*cursor, end, bytes))
        return false;
    *cursor += bytes;
    return true;
}

void MsChunkWriteTag (unsigned stage, unsigned tag, unsigned length, unsigned * lengthOffset, CByteArray * array) {
    ASSERT(tag < MS_CHUNK_TAGS);
    ASSERT(array);
    if (stage == MAP_STAGE_STRIP) {
        array->AddByte((uint8_t)tag);
        return;
    }
    // The length word follows the tag: with 10 bytes in the array the tag goes to 10, the word to
    // 11 and the section starts at 15.
    if (lengthOffset)
        *lengthOffset = array->Bytes() + 1;
    const uint32_t word = length;
    array->AddByte((uint8_t)tag);
    array->AddBytes(&word, sizeof(word));
}

void MsChunkPatchLength (unsigned stage, unsigned lengthOffset, CByteArray * array) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(array && lengthOffset + sizeof(uint32_t) <= array->Bytes());
    // Counts everything up to the array's end, so patch before appending the next section. With
    // the word at 11 and 35 bytes in all, the length is 35 - 11 - 4 = 20.
    const uint32_t length = array->Bytes() - lengthOffset - (unsigned)sizeof(uint32_t);
    memcpy(array->Ptr() + lengthOffset, &length, sizeof(length));
}
