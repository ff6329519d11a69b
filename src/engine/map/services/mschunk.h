// Tagged sections inside map chunks: a one-byte tag, then (except in the stripped
// stage, MAP_STAGE_STRIP) a u32 length of the bytes up to the next header, so that a
// reader can check and skip sections it does not handle. A stripped chunk carries tags
// only and is read strictly in order by code that knows every section; the stage
// converter writes the lengths back. By convention a layer ends its sections with tag
// 255. Little-endian, no alignment.
//
// Readers take a byte cursor and the chunk's end and never read past it: a false
// result means a header did not fit, the tag differed or the section runs past the end.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

const unsigned MS_CHUNK_TAGS        = 256;
const unsigned MS_CHUNK_TAG_END     = 255;
const unsigned MS_CHUNK_HEADER_FULL = 5;     // tag and length; a stripped header is the tag alone

// Reads a header that must carry tag. Stripped: one byte (length must be null).
// Otherwise: tag and length; a differing tag leaves the cursor after the header; true
// only when the section fits before end. A header that does not fit moves nothing.
bool MsChunkReadTag (unsigned stage, const uint8_t ** cursor, const uint8_t * end, unsigned tag, unsigned * length);
// As MsChunkReadTag, whatever the tag (returned through tag).
bool MsChunkReadAnyTag (unsigned stage, const uint8_t ** cursor, const uint8_t * end, unsigned * tag, unsigned * length);
// Skips a whole section (not in the stripped stage). False when the header does not fit
// (cursor unmoved) or the section runs past end (cursor after the header).
bool MsChunkSkipSection (unsigned stage, const uint8_t ** cursor, const uint8_t * end);
// Appends a header; lengthOffset (optional, not stripped) receives where the length
// word went, for MsChunkPatchLength once the section is written.
void MsChunkWriteTag (unsigned stage, unsigned tag, unsigned length, unsigned * lengthOffset, CByteArray * array);
// Sets the length word at lengthOffset to the bytes written after it.
void MsChunkPatchLength (unsigned stage, unsigned lengthOffset, CByteArray * array);
