// Pictures as PNG files, for captures that scripts read back (Pillow) or a person looks
// at: 8-bit RGB, the image data in stored (uncompressed) deflate blocks, so that no
// compressor is needed. Header only, for test programs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace pngfile {

inline uint32_t Crc (const uint8_t * data, size_t bytes, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void PutU32 (std::vector<uint8_t> * out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back((uint8_t)(value >> shift));
}

inline void Chunk (std::vector<uint8_t> * out, const char type[4], const std::vector<uint8_t> & data) {
    PutU32(out, (uint32_t)data.size());
    const size_t at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    PutU32(out, Crc(out->data() + at, out->size() - at));
}

// pixels: XRGB 8888, width x height, top row first. False when the file cannot be written.
inline bool Write (const wchar_t path[], const uint32_t pixels[], uint32_t width, uint32_t height) {
    std::vector<uint8_t> raw;                       // filter byte 0, then RGB, each row
    raw.reserve((size_t)(width * 3 + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[(size_t)y * width + x];
            raw.push_back((uint8_t)(pixel >> 16));
            raw.push_back((uint8_t)(pixel >> 8));
            raw.push_back((uint8_t)pixel);
        }
    }
    std::vector<uint8_t> zlib = { 0x78, 0x01 };
    const size_t BLOCK = 65535;
    for (size_t at = 0; at < raw.size(); at += BLOCK) {
        const size_t bytes = raw.size() - at < BLOCK ? raw.size() - at : BLOCK;
        zlib.push_back(at + bytes >= raw.size() ? 1 : 0);
        zlib.push_back((uint8_t)bytes);
        zlib.push_back((uint8_t)(bytes >> 8));
        zlib.push_back((uint8_t)~bytes);
        zlib.push_back((uint8_t)(~bytes >> 8));
        zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + bytes);
    }
    uint32_t a = 1, b = 0;                          // Adler-32
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(&zlib, b << 16 | a);

    std::vector<uint8_t> file = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> header;
    PutU32(&header, width);
    PutU32(&header, height);
    header.insert(header.end(), { 8, 2, 0, 0, 0 });  // 8 bits, RGB, deflate, no filter, no interlace
    Chunk(&file, "IHDR", header);
    Chunk(&file, "IDAT", zlib);
    Chunk(&file, "IEND", {});
    FILE * out = _wfopen(path, L"wb");
    if (!out)
        return false;
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    return fclose(out) == 0 && written;
}

} // namespace pngfile
