// DDS files: the magic "DDS ", a header of little-endian 32-bit fields, then the levels
// one after another, largest first, without padding; a cube holds six such chains.
#include "engine/gr/img/imgdds.h"
#include <cstring>
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

namespace {

const uint32_t DDS_MAGIC        = 0x20534444;      // "DDS "
const unsigned DDS_FILE_HEADER  = 128;             // magic and the header the writer writes
const uint32_t DDS_HEADER_SIZE  = 124;
// With this size the levels start at byte 124 instead of 128; the fields used here all end before
// that.
const uint32_t DDS_HEADER_SHORT = 120;             // also accepted
const uint32_t DDS_PF_SIZE      = 32;

// Header field offsets.
const unsigned AT_SIZE       = 4;
const unsigned AT_FLAGS      = 8;
const unsigned AT_HEIGHT     = 12;
const unsigned AT_WIDTH      = 16;
// Holds the row pitch of a packed format but the byte size of level 0 for a block format; the
// flags DDSD_PITCH and DDSD_LINEARSIZE tell which.
const unsigned AT_PITCH      = 20;
const unsigned AT_MIP_COUNT  = 28;
const unsigned AT_PF_SIZE    = 76;
const unsigned AT_PF_FLAGS   = 80;
const unsigned AT_FOURCC     = 84;
const unsigned AT_BIT_COUNT  = 88;
const unsigned AT_RED_MASK   = 92;
const unsigned AT_GREEN_MASK = 96;
const unsigned AT_BLUE_MASK  = 100;
const unsigned AT_ALPHA_MASK = 104;
const unsigned AT_CAPS1      = 108;
const unsigned AT_CAPS2      = 112;

// Header flags.
const uint32_t DDSD_CAPS        = 0x1;
const uint32_t DDSD_HEIGHT      = 0x2;
const uint32_t DDSD_WIDTH       = 0x4;
const uint32_t DDSD_PITCH       = 0x8;
const uint32_t DDSD_PIXELFORMAT = 0x1000;
const uint32_t DDSD_MIPMAPCOUNT = 0x20000;
const uint32_t DDSD_LINEARSIZE  = 0x80000;
const uint32_t DDSD_REQUIRED    = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;

// Pixel-format flags.
const uint32_t DDPF_ALPHAPIXELS = 0x1;
const uint32_t DDPF_ALPHA       = 0x2;
const uint32_t DDPF_FOURCC      = 0x4;
const uint32_t DDPF_RGB         = 0x40;
const uint32_t DDPF_LUMINANCE   = 0x20000;
const uint32_t DDPF_BUMPDUDV    = 0x80000;

// Caps.
const uint32_t DDSCAPS_COMPLEX        = 0x8;
const uint32_t DDSCAPS_TEXTURE        = 0x1000;
const uint32_t DDSCAPS_MIPMAP         = 0x400000;
const uint32_t DDSCAPS2_CUBEMAP       = 0x200;
const uint32_t DDSCAPS2_CUBEMAP_FACES = 0xFC00;
const uint32_t DDSCAPS2_VOLUME        = 0x200000;

// Pairs a file code with its format. The query searches the table by code and the writer by
// format, so a block format without a row would be written with FourCC 0, which the query refuses.
struct FourCCFormat {
    uint32_t  fourCC;
    EGrFormat format;
};
const FourCCFormat s_fourCCs[] = {
    { 0x31545844, GR_FORMAT_DXT1 },
    { 0x32545844, GR_FORMAT_DXT2 },
    { 0x33545844, GR_FORMAT_DXT3 },
    { 0x34545844, GR_FORMAT_DXT4 },
    { 0x35545844, GR_FORMAT_DXT5 },
    { 0x41545844, GR_FORMAT_DXTA },
    { 0x4C545844, GR_FORMAT_DXTL },
    { 0x4E545844, GR_FORMAT_DXTN },
};

// Bytes of one chain of levels, hence of one face of a cube. Saturates at UINT64_MAX like
// ImgCalcImageSize, so a size that overflows compares as too large.
uint64_t ImageSize (EGrFormat format, Coord2u dims, unsigned levels) {
    Coord2u blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    return ImgCalcImageSize(ImgFmtGetBitCount(format), blockSize, dims, levels);
}

// The first packed format, in EGrFormat order, of the class with exactly these masks
// (blue, green, red, alpha) and bit count.
EGrFormat FindPacked (const uint32_t masks[4], uint32_t bitCount, bool luminance) {
    // Luminance is matched apart from colour because a red mask alone cannot tell the two classes
    // apart.
    const uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        const EGrFormat format = (EGrFormat)f;
        if (!(ImgFmtClassify(format) & wanted) || ImgFmtGetBitCount(format) != bitCount)
            continue;
        uint32_t own[4];
        ImgFmtGetMasks(own, format);
        if (!memcmp(own, masks, sizeof(own)))
            return format;
    }
    // GR_FORMATS stands for "no such format" here and in FormatFromHeader.
    return GR_FORMATS;
}

// Maps the pixel-format fields to a format: by table for a FourCC, by a fixed layout for the
// signed pair, otherwise by an exact match of masks and bit count. Reads fixed offsets without a
// length check, so the caller must have made sure that the whole header is there.
EGrFormat FormatFromHeader (const uint8_t * p) {
    const uint32_t pfFlags = ImgLoad32(p + AT_PF_FLAGS);
    const uint32_t fourCC  = ImgLoad32(p + AT_FOURCC);
    if (pfFlags & DDPF_FOURCC) {
        for (const FourCCFormat & entry : s_fourCCs)
            if (entry.fourCC == fourCC)
                return entry.format;
        return GR_FORMATS;
    }
    const uint32_t bitCount = ImgLoad32(p + AT_BIT_COUNT);
    if (pfFlags & DDPF_BUMPDUDV) {
        const bool vu = bitCount == 16 && ImgLoad32(p + AT_RED_MASK) == 0xFF && ImgLoad32(p + AT_GREEN_MASK) == 0xFF00;
        return vu ? GR_FORMAT_VU88 : GR_FORMATS;
    }
    uint32_t masks[4];           // blue, green, red, alpha
    // Masks that the flags give no meaning to are taken as 0, since FindPacked compares all four
    // and a leftover value would spoil the match. An alpha-only file keeps just its alpha mask, a
    // luminance file its red mask and, when flagged, alpha.
    if (pfFlags & (DDPF_ALPHA | DDPF_LUMINANCE)) {
        masks[0] = masks[1] = 0;
        masks[2] = (pfFlags & DDPF_ALPHA) ? 0 : ImgLoad32(p + AT_RED_MASK);
    }
    else {
        masks[0] = ImgLoad32(p + AT_BLUE_MASK);
        masks[1] = ImgLoad32(p + AT_GREEN_MASK);
        masks[2] = ImgLoad32(p + AT_RED_MASK);
    }
    // Without an alpha flag the stored alpha mask is ignored, so such a file matches a format that
    // has no alpha.
    masks[3] = (pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? ImgLoad32(p + AT_ALPHA_MASK) : 0;
    return FindPacked(masks, bitCount, (pfFlags & DDPF_LUMINANCE) != 0);
}

// The DDS pixel-format flags of a format, from its class.
uint32_t PixelFormatFlags (EGrFormat format) {
    const uint32_t cls = ImgFmtClassify(format);
    if (cls & IMG_FMT_COMPRESSED)
        return DDPF_FOURCC;
    // Tested before the flags are combined: alpha with neither colour nor luminance has a flag of
    // its own, while DDPF_ALPHAPIXELS marks alpha that accompanies other channels.
    if ((cls & IMG_FMT_ALPHA) && !(cls & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)))
        return DDPF_ALPHA;
    uint32_t flags = 0;
    if (cls & IMG_FMT_COLOR)
        flags |= DDPF_RGB;
    if (cls & IMG_FMT_ALPHA)
        flags |= DDPF_ALPHAPIXELS;
    if (cls & IMG_FMT_LUMINANCE)
        flags |= DDPF_LUMINANCE;
    if (cls & IMG_FMT_SIGNED)
        flags |= DDPF_BUMPDUDV;
    return flags;
}

} // namespace

//===========================================================================
bool ImgDdsQuery (const void * data, unsigned bytes, EGrFormat * format, Coord2u * dims, unsigned * levels,
                  unsigned * kind) {
    const uint8_t * p = (const uint8_t *)data;
    // The length test comes first, as it covers every fixed-offset load below, FormatFromHeader's
    // included. It asks for 128 bytes even when the file uses the short header.
    if (bytes < DDS_FILE_HEADER || ImgLoad32(p) != DDS_MAGIC)
        return false;
    const uint32_t headerSize = ImgLoad32(p + AT_SIZE);
    const uint32_t flags      = ImgLoad32(p + AT_FLAGS);
    // A header larger than the usual one is accepted, and the levels are then looked for after its
    // stated size. A mip count of 0 is refused only when the flag says that the field is in use.
    if ((headerSize < DDS_HEADER_SIZE && headerSize != DDS_HEADER_SHORT)
        || (flags & DDSD_REQUIRED) != DDSD_REQUIRED
        || ((flags & DDSD_MIPMAPCOUNT) && !ImgLoad32(p + AT_MIP_COUNT))
        || ImgLoad32(p + AT_PF_SIZE) != DDS_PF_SIZE)
        return false;
    const bool fourCCFlag = (ImgLoad32(p + AT_PF_FLAGS) & DDPF_FOURCC) != 0;
    // The flag and the code must agree: a code without the flag is refused just like the flag
    // without a code.
    if (fourCCFlag != (ImgLoad32(p + AT_FOURCC) != 0))
        return false;

    const uint32_t caps2 = ImgLoad32(p + AT_CAPS2);
    unsigned fileKind = IMG_DDS_PLAIN;
    // The cube bit is looked at before the volume bit, so a file with both counts as a cube. A
    // volume is only labelled: its depth is not read, and its size and levels are worked out as
    // for a plain image.
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_CUBEMAP_FACES) != DDSCAPS2_CUBEMAP_FACES)
            return false;
        fileKind = IMG_DDS_CUBE;
    }
    else if (caps2 & DDSCAPS2_VOLUME) {
        fileKind = IMG_DDS_VOLUME;
    }

    const EGrFormat fileFormat = FormatFromHeader(p);
    if (fileFormat == GR_FORMATS)
        return false;
    const Coord2u size = { ImgLoad32(p + AT_WIDTH), ImgLoad32(p + AT_HEIGHT) };
    if (!ImgFileCheckImage("DDS", fileFormat, size))
        return false;
    // A cube's six chains are read into one block: it keeps within the same limit.
    const unsigned chain = ImgCalcLevelCount(size);
    // Measured with the full chain, even if the file holds fewer levels.
    if (fileKind == IMG_DDS_CUBE && IMG_CUBE_FACES * ImageSize(fileFormat, size, chain) > IMG_FILE_MAX_BYTES) {
        LogMsg(2, "DDS file refused: cube map of %ux%u %S faces is too large", size.x, size.y,
            ImgFmtGetName(fileFormat));
        return false;
    }

    // The levels that the data holds, of those the header claims, and of the full chain.
    const uint64_t start = 4 + (uint64_t)headerSize;
    // The header size comes from the file and may point past the data; held is then 0 rather than
    // a wrapped difference, and the file is refused below.
    const uint64_t held  = bytes > start ? bytes - start : 0;
    uint32_t count = (flags & DDSD_MIPMAPCOUNT) ? ImgLoad32(p + AT_MIP_COUNT) : 1;
    if (count > chain)
        count = chain;
    // Drops levels from the small end, which is stored last, until the rest fit. An 8x8 DXT1 chain
    // takes 32 + 8 + 8 + 8 bytes: with 45 held, 56 and 48 do not fit but 40 does, so 2 levels are
    // reported. For a cube this measures the first face only; ImgDdsReadCube checks all six.
    while (count && held < ImageSize(fileFormat, size, count))
        --count;
    if (!count)
        return false;

    *format = fileFormat;
    *dims   = size;
    *levels = count;
    *kind   = fileKind;
    return true;
}

//===========================================================================
void ImgDdsRead (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
                 void * const bits[], uint32_t * palette) {
    ASSERT(!palette);
    const uint8_t * p = (const uint8_t *)data;
    // Uses the file's own header size, as the query did, so short and long headers both lead to
    // the first level. The data must have passed ImgDdsQuery, because this field is loaded before
    // any length is compared.
    uint64_t offset = 4 + (uint64_t)ImgLoad32(p + AT_SIZE);
    for (unsigned n = 0; n < levels; ++n) {
        // The first level that does not fit ends the copy without a report; its buffer and those
        // of the smaller levels keep their contents.
        const uint64_t size = ImgCalcLevelSizeFmt(format, dims, n);
        // The detector reported only levels that fit; this keeps other callers inside.
        if (offset > bytes || size > bytes - offset)
            break;
        memcpy(bits[n], p + offset, (size_t)size);
        offset += size;
    }
}

//===========================================================================
bool ImgDdsReadCube (const void * data, unsigned bytes, EGrFormat format, Coord2u dims, unsigned levels,
                     void * const * const faces[]) {
    const uint8_t * p = (const uint8_t *)data;
    const uint64_t start    = 4 + (uint64_t)ImgLoad32(p + AT_SIZE);
    const uint64_t faceSize = ImageSize(format, dims, levels);
    // Dividing the held bytes avoids a product that could overflow: faces of 100 bytes in 599 give
    // 599 / 6 = 99, too few. This one test covers every copy below, so the loops need none.
    if (start > bytes || faceSize > (bytes - start) / IMG_CUBE_FACES)
        return false;
    if (!faces)
        return true;
    uint64_t offset = start;
    for (unsigned k = 0; k < IMG_CUBE_FACES; ++k) {
        // A face's levels all come before the next face, with nothing skipped between them.
        // `levels` must therefore be the number stored for each face; a smaller one would make the
        // second face start inside the first one's chain.
        for (unsigned n = 0; n < levels; ++n) {
            const uint64_t size = ImgCalcLevelSizeFmt(format, dims, n);
            memcpy(faces[k][n], p + offset, (size_t)size);
            offset += size;
        }
    }
    return true;
}

//===========================================================================
bool ImgDdsWrite (const void * const bits[], const uint32_t *, EGrFormat format, Coord2u dims, unsigned levels,
                  TArray<uint8_t> * out) {
    ASSERT(out);
    ASSERT(format < GR_FORMATS);
    const uint32_t cls = ImgFmtClassify(format);
    if (cls & IMG_FMT_PALETTED)
        return false;
    const uint64_t imageBytes = ImageSize(format, dims, levels);
    const unsigned base = out->Count();
    // Refuses before the array is touched, so on false `out` is as it was. A saturated size is
    // caught here too.
    if (imageBytes >= MAX_ALLOC - DDS_FILE_HEADER - base)
        return false;
    out->SetCount(base + DDS_FILE_HEADER + (unsigned)imageBytes);
    uint8_t * p = out->Ptr() + base;
    // Fields not stored below must read as 0. The query relies on this for packed formats, whose
    // FourCC has to be 0, and an empty caps2 makes it report a plain image.
    memset(p, 0, DDS_FILE_HEADER);

    const bool compressed = (cls & IMG_FMT_COMPRESSED) != 0;
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    uint32_t flags = compressed ? DDSD_CAPS | DDSD_REQUIRED | DDSD_LINEARSIZE : DDSD_CAPS | DDSD_REQUIRED | DDSD_PITCH;
    uint32_t caps1 = DDSCAPS_TEXTURE;
    // A single level carries neither count nor flag, and the query then takes the count as 1.
    if (levels > 1) {
        flags |= DDSD_MIPMAPCOUNT;
        caps1 |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        ImgStore32(p + AT_MIP_COUNT, levels);
    }
    ImgStore32(p, DDS_MAGIC);
    ImgStore32(p + AT_SIZE, DDS_HEADER_SIZE);
    ImgStore32(p + AT_FLAGS, flags);
    ImgStore32(p + AT_HEIGHT, dims.y);
    ImgStore32(p + AT_WIDTH, dims.x);
    // The product is formed in 64 bits before the division. Rows are not padded: 101 pixels of 24
    // bits give 303.
    ImgStore32(p + AT_PITCH, compressed ? (uint32_t)ImgCalcLevelSizeFmt(format, dims, 0) : (uint32_t)((uint64_t)dims.x * bitCount / 8));
    ImgStore32(p + AT_PF_SIZE, DDS_PF_SIZE);
    ImgStore32(p + AT_PF_FLAGS, PixelFormatFlags(format));
    if (compressed) {
        for (const FourCCFormat & entry : s_fourCCs)
            if (entry.format == format)
                ImgStore32(p + AT_FOURCC, entry.fourCC);
    }
    else {
        uint32_t masks[4];
        ImgFmtGetMasks(masks, format);
        ImgStore32(p + AT_BIT_COUNT, bitCount);
        // ImgFmtGetMasks delivers blue, green, red, alpha, while the header wants red first;
        // FormatFromHeader puts them back in the same order.
        ImgStore32(p + AT_RED_MASK, masks[2]);
        ImgStore32(p + AT_GREEN_MASK, masks[1]);
        ImgStore32(p + AT_BLUE_MASK, masks[0]);
        ImgStore32(p + AT_ALPHA_MASK, masks[3]);
    }
    ImgStore32(p + AT_CAPS1, caps1);

    uint8_t * at = p + DDS_FILE_HEADER;
    // Same sizes and order as ImgDdsRead expects. They add up to imageBytes, so the last copy ends
    // exactly at the array's new end.
    for (unsigned n = 0; n < levels; ++n) {
        const size_t size = (size_t)(ImgCalcLevelSizeFmt(format, dims, n));
        memcpy(at, bits[n], size);
        at += size;
    }
    return true;
}
