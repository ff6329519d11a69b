// Archive files built byte by byte from the format, for tests that need files the
// engine would never write: any block size, counter, chain or directory, always with
// correct checksums unless a test spoils them on purpose.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>
#include "archive_fake.h"
#include "base/rtl/crc.h"

namespace archtest {

struct CraftEntry {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint16_t extra = 0;
    uint8_t  flags = 0;
    uint8_t  stream = 0;
    uint32_t next = 0;
    uint32_t crc = 0;
};

inline void Put32 (Bytes * b, size_t at, uint32_t v) { memcpy(b->data() + at, &v, 4); }
inline void Put64 (Bytes * b, size_t at, uint64_t v) { memcpy(b->data() + at, &v, 8); }

inline Bytes EntryBytes (const CraftEntry & e) {
    Bytes b(24, 0);
    Put64(&b, 0, e.offset);
    Put32(&b, 8, e.size);
    memcpy(b.data() + 12, &e.extra, 2);
    b[14] = e.flags;
    b[15] = e.stream;
    Put32(&b, 16, e.next);
    Put32(&b, 20, e.crc);
    return b;
}

class Craft {
public:
    uint32_t blockSize   = 512;
    uint32_t counter     = 1;
    uint32_t headerFlags = 0;
    std::vector<CraftEntry> entries = std::vector<CraftEntry>(16);
    std::vector<std::pair<uint32_t, uint32_t>> dir;   // {fileId, mftIndex}
    Bytes image = Bytes(32, 0);

    // Stores data at the next block boundary; returns its offset.
    uint64_t Place (const Bytes & data) {
        size_t at = (image.size() + blockSize - 1) / blockSize * blockSize;
        image.resize(at, 0);
        image.insert(image.end(), data.begin(), data.end());
        return at;
    }

    // A file of one or more streams, chained as the engine chains them; returns the
    // index of its first entry.
    unsigned AddFile (uint32_t fileId, const std::vector<std::pair<unsigned, Bytes>> & streams) {
        unsigned first = 0;
        for (const auto & s : streams) {
            CraftEntry e;
            e.size   = (uint32_t)s.second.size();
            e.offset = e.size ? Place(s.second) : 0;
            e.crc    = CrcCompute(0, s.second.data(), s.second.size());
            e.stream = (uint8_t)s.first;
            e.flags  = first ? 1 : 3;
            entries.push_back(e);
            unsigned index = (unsigned)entries.size() - 1;
            if (first) {
                entries[index].next = entries[first].next;
                entries[first].next = index;
            }
            else {
                first = index;
            }
        }
        if (fileId)
            dir.push_back({ fileId, first });
        return first;
    }

    Bytes DirectoryBytes () const {
        Bytes d;
        for (const auto & r : dir) {
            Bytes rec(8, 0);
            Put32(&rec, 0, r.first);
            Put32(&rec, 4, r.second);
            d.insert(d.end(), rec.begin(), rec.end());
        }
        return d;
    }

    // The table bytes for a table placed at tableOffset (the directory already placed).
    Bytes TableBytes (uint64_t tableOffset) {
        const unsigned count = (unsigned)entries.size();
        entries[1] = CraftEntry();
        entries[1].size = 32;
        entries[1].flags = 3;
        entries[3] = CraftEntry();
        entries[3].offset = tableOffset;
        entries[3].size = count * 24;
        entries[3].flags = 3;
        Bytes table;
        for (const CraftEntry & e : entries) {
            Bytes b = EntryBytes(e);
            table.insert(table.end(), b.begin(), b.end());
        }
        Put32(&table, 0, 0x1A74664D);
        Put32(&table, 4, counter);
        Put32(&table, 8, 0);
        Put32(&table, 12, count);
        Put32(&table, 16, 0);
        Put32(&table, 20, 0);
        uint32_t crc = CrcCompute(CrcCompute(0, table.data(), 72), table.data() + 96, table.size() - 96);
        Put32(&table, 3 * 24 + 20, crc);
        entries[3].crc = crc;
        return table;
    }

    // Writes the directory and a table at the next block boundaries and points the
    // header at them; returns the table's offset.
    uint64_t Commit () {
        Bytes d = DirectoryBytes();
        entries[2] = CraftEntry();
        entries[2].flags = 3;
        entries[2].size = (uint32_t)d.size();
        entries[2].crc = CrcCompute(0, d.data(), d.size());
        entries[2].offset = d.empty() ? 0 : Place(d);
        size_t at = (image.size() + blockSize - 1) / blockSize * blockSize;
        Bytes table = TableBytes(at);
        Place(table);
        WriteHeader(at, (uint32_t)table.size());
        return at;
    }

    void WriteHeader (uint64_t tableOffset, uint32_t tableBytes) {
        Put32(&image, 0, 0x1A565433);
        Put32(&image, 4, 32);
        Put32(&image, 8, blockSize);
        Put32(&image, 12, CrcCompute(0, image.data(), 12));
        Put64(&image, 16, tableOffset);
        Put32(&image, 24, tableBytes);
        Put32(&image, 28, headerFlags);
    }
};

} // namespace archtest
