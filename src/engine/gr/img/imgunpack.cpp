// Alpha unpackers of ARGB 8888 and DXT5.
#include "engine/gr/img/imgunpack.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtlocal.h"
#include "engine/gr/img/imglocal.h"
#include "base/rtl/err.h"

namespace {

// Zero-initialised before any static initialiser runs.
const unsigned UNPACK_SLOTS = 8;
// Heads of the registry chains, indexed by hash modulo UNPACK_SLOTS; a null head is an empty slot.
CImgAlphaUnpacker * s_slots[UNPACK_SLOTS];

// Not unique: format 1 with the first mask and format 2 with the second both give 2, so a lookup
// has to compare format and mask as well as the hash.
inline uint32_t HashOf (EGrFormat format, bool first) { return first ? format << 1 : format; }

// The mask kept from a packed alpha.
inline uint32_t FirstMask (uint32_t a)  { return a >= 128 ? 255 : a * 2; }
// Alpha 200 gives 255 from FirstMask and (200 - 128) * 2 = 144 here; alpha 100 gives 200 there and
// 0 here. Doubling tops out at 254, from 127 and from 255.
inline uint32_t SecondMask (uint32_t a) { return a >= 128 ? (a - 128) * 2 : 0; }

class CUnpackArgb : public CImgAlphaUnpacker {
public:
    CUnpackArgb (bool first) : CImgAlphaUnpacker(GR_FORMAT_ARGB8888, first) {}

    void Unpack (void * bits, Coord2u dims) const override {
        uint32_t * pixels = (uint32_t *)bits;
        // Widened before the multiplication, so that with a 64-bit size_t a large level does not
        // wrap at 32 bits.
        const size_t count = (size_t)dims.x * dims.y;
        const bool first = First();
        for (size_t i = 0; i < count; ++i) {
            const uint32_t a = pixels[i] >> 24;
            pixels[i] = (pixels[i] & 0x00FFFFFF) | ((first ? FirstMask(a) : SecondMask(a)) << 24);
        }
    }
};

class CUnpackDxt5 : public CImgAlphaUnpacker {
public:
    CUnpackDxt5 (bool first) : CImgAlphaUnpacker(GR_FORMAT_DXT5, first) {}

    void Unpack (void * bits, Coord2u dims) const override {
        const bool first = First();
        // Bytes in a row of 16-byte blocks, a partly covered block counting whole: with 4-pixel
        // blocks a width of 5 gives (5 + 3) / 4 = 2 blocks, 32 bytes.
        const uint32_t pitch = (dims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX * 16;
        ImgDxtWalkBlocks(bits, pitch, 16, bits, pitch, 16, dims,
            [first] (uint8_t * block, const uint8_t *, unsigned, unsigned) {
                uint32_t alpha[2];
                // The first 8 of a DXT5 block's 16 bytes hold its alpha. Just these are read and
                // written back, so the colour half stays as it was.
                ImgDxtRead(alpha, block, 2);
                if (!alpha[0])           // an all-transparent block as the codec writes it
                    return;
                uint32_t pixels[DXT_BLOCK_PIXELS] = {};
                ImgDxtDecodeAlpha8(pixels, alpha);
                for (uint32_t & p : pixels) {
                    const uint32_t a = p >> 24;
                    p = (first ? FirstMask(a) : SecondMask(a)) << 24;
                }
                ImgDxtEncodeAlpha8(alpha, pixels);
                ImgDxtWrite(block, alpha, 2);
            });
    }
};

// Constructing these four objects fills the registry. Initialiser order across source files is
// unspecified, so a lookup made by another file's static initialiser may miss them.
CUnpackArgb s_argbFirst(true);
CUnpackArgb s_argbSecond(false);
CUnpackDxt5 s_dxt5First(true);
CUnpackDxt5 s_dxt5Second(false);

} // namespace

CImgAlphaUnpacker::CImgAlphaUnpacker (EGrFormat format, bool first)
    : m_format(format), m_first(first), m_hash(HashOf(format, first)), m_next(nullptr) {
    ASSERT(format < GR_FORMATS);
    // A second unpacker for the same pair would go to the head of the chain and hide the first.
    ASSERT(!ImgUnpackLookup(format, first));
    CImgAlphaUnpacker ** slot = &s_slots[m_hash % UNPACK_SLOTS];
    m_next = *slot;
    *slot = this;
}

const CImgAlphaUnpacker * ImgUnpackLookup (EGrFormat format, bool first) {
    const uint32_t hash = HashOf(format, first);
    for (const CImgAlphaUnpacker * u = s_slots[hash % UNPACK_SLOTS]; u; u = u->m_next)
        if (u->m_hash == hash && u->m_format == format && u->m_first == first)
            return u;
    return nullptr;
}

void ImgUnpackAlpha (void * const bits[], EGrFormat format, Coord2u dims, unsigned levels, bool first) {
    const CImgAlphaUnpacker * unpack = ImgUnpackLookup(format, first);
    ASSERT(unpack);
    for (unsigned level = 0; level < levels; ++level)
        unpack->Unpack(bits[level], ImgLevelDims(dims, level));
}
