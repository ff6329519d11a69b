// Alpha unpacking: some textures carry two 7-bit masks in one alpha channel (alphas
// below 128 belong to the first, 128 and above to the second). Unpacking keeps one mask,
// widened to 8 bits, in place and in the image's own format. Unpackers register
// themselves per (format, mask) at start-up; the registry is read-only afterwards.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

class CImgAlphaUnpacker {
public:
    // Registers the unpacker; one per (format, first). Static initialisers only.
    CImgAlphaUnpacker (EGrFormat format, bool first);
    virtual ~CImgAlphaUnpacker () {}

    // Rewrites the alpha of one level of dims pixels in place; colour stays.
    virtual void Unpack (void * bits, Coord2u dims) const = 0;

    EGrFormat Format () const { return m_format; }
    bool      First () const  { return m_first; }

private:
    friend const CImgAlphaUnpacker * ImgUnpackLookup (EGrFormat format, bool first);
    EGrFormat           m_format;
    bool                m_first;           // keep the first mask (alphas below 128)
    uint32_t            m_hash;
    CImgAlphaUnpacker * m_next;            // registry slot chain
};

// The unpacker of (format, first), or null.
const CImgAlphaUnpacker * ImgUnpackLookup (EGrFormat format, bool first);

// Unpacks levels 0 .. levels - 1 of the level table `bits` (level-0 dimensions dims).
// Only ARGB 8888 and DXT5 have unpackers; another format is a caller error.
void ImgUnpackAlpha (void * const bits[], EGrFormat format, Coord2u dims, unsigned levels, bool first);
