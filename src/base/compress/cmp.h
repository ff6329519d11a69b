// Compressed byte ranges: archive file contents, downloads and blobs. A stream is
// either the source stored unchanged (same size) or a dictionary-coded form at
// least 4 bytes shorter; a delta form also copies from an old version of the data.
#pragma once
#include <cstdint>

// Compresses source into output, which has room for sourceBytes bytes; *outputBytes
// receives the bytes produced (sourceBytes when stored). With an old source of
// comparable size (neither more than twice the other) the stream is a delta against
// it. flags must be 0. The output overlaps neither source.
void CmpCompress (void * output, unsigned * outputBytes, const void * source, unsigned sourceBytes,
                  const void * oldSource, unsigned oldSourceBytes, unsigned flags);

// Restores exactly outputBytes bytes (the size from the caller's own records) and
// returns 1, or logs "CmpDecompress(): corrupt data" and returns 0; the output's
// content is then undefined. Any input is safe: nothing is read outside the given
// buffers or written past the output. A delta stream needs the same old source.
int CmpDecompress (void * output, unsigned outputBytes, const void * compressed, unsigned compressedBytes,
                   const void * oldSourceData, unsigned oldSourceBytes);

// The most bytes a compressed form of compressedBytes bytes can restore: what
// CmpDecompress could possibly produce. A size claimed beyond it is damage, so the
// caller need not allocate it.
uint64_t CmpMaxDecompressedBytes (unsigned compressedBytes);
