// Models and animations: what the download layer asks of them. So far a downloaded
// model file has nothing to expand: it is stored as it arrived.
#pragma once
#include <cstdint>

// Expands a downloaded model or animation file into its streams in the local archive;
// with a state pointer one step per call, *state non-null until finished. Non-zero on
// success.
int MdlDownloadBloat (uint32_t fileId, unsigned bytes, const void * data, void ** state);
