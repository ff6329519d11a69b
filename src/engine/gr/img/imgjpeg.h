// JPEG writing through the system's GDI+, loaded from the system folder on the first
// write and kept for the process (shut down by an exit handler). Without GDI+ or its
// JPEG encoder every write fails and nothing else is affected. There is no reader.
//
// Any thread: the first call's set-up is one-time initialisation that concurrent first
// calls wait for; later calls only read what it stored.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

template <class T> class TArray;

const unsigned IMG_JPEG_QUALITY = 95;

// Appends a JPEG file of level 0 of an XRGB 8888 image (the fourth byte ignored); false
// for other formats, more than one level, or when GDI+ cannot encode it.
bool ImgJpegWrite (const void * const bits[], const uint32_t * palette, EGrFormat format, Coord2u dims,
    unsigned levels, TArray<uint8_t> * out);

// Looks up GDI+'s JPEG encoder and keeps its class id for the writes; false when GDI+ is
// not loaded or has none. The first write calls it during its set-up.
bool ImgJpegFindEncoder ();
