// Recording I/O procedures for the archive engine: a file image in memory, a queue of
// operations that the test carries out one at a time in queue order, and reports that
// the test delivers in any order it likes (as the platform's two workers may). Every
// operation carried out is logged, so that the file left by stopping after any prefix
// of them, or by a power cut that loses any subset of the writes after the last
// completed flush, can be rebuilt.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <vector>
#include "base/rtl/exe/archive.h"

namespace archtest {

const unsigned FAKE_ERROR_SHORT_READ = 7;   // IO_ERROR_SHORT_READ
const unsigned FAKE_ERROR_ACCESS     = 4;   // IO_ERROR_ACCESS: what an injected failure reports

typedef std::vector<uint8_t> Bytes;

struct FakeOp {
    unsigned kind;         // ARCHIVE_NOTIFY_*
    uint64_t offset;
    Bytes    data;         // a write's bytes
    unsigned tag;
    unsigned result;       // 0, or FAKE_ERROR_ACCESS when it was made to fail
};

// What the file saw, in order.
struct LogOp {
    enum Kind { WRITE, FLUSH, TRUNCATE } kind;
    uint64_t offset;       // TRUNCATE: the new length
    Bytes    data;         // as it landed (garbage for a failed write)
    bool     ok;
};

inline void ApplyWrite (Bytes * image, uint64_t offset, const Bytes & data) {
    if (image->size() < offset + data.size())
        image->resize((size_t)(offset + data.size()), 0);
    if (!data.empty())
        memcpy(image->data() + offset, data.data(), data.size());
}

inline unsigned ReadImage (const Bytes & image, uint64_t offset, void * buffer, unsigned bytes) {
    memset(buffer, 0, bytes);
    if (offset >= image.size())
        return FAKE_ERROR_SHORT_READ;
    size_t have = image.size() - (size_t)offset < bytes ? image.size() - (size_t)offset : bytes;
    memcpy(buffer, image.data() + offset, have);
    return have == bytes ? 0 : FAKE_ERROR_SHORT_READ;
}

class FakeDisk {
public:
    Bytes              image;       // every write carried out so far
    std::deque<FakeOp> queue;       // queued, not yet carried out
    std::vector<FakeOp> done;       // carried out, not yet reported
    std::vector<LogOp> log;
    CArchive *         archive = nullptr;
    std::mt19937       garbage{ 77 };

    // The n-th write (or flush) queued from now on fails (n from 1; 0: none).
    unsigned failKind = 0;
    unsigned failCountdown = 0;
    bool     failGarbage = true;    // a failed write leaves random bytes behind
    unsigned failures = 0;          // operations made to fail so far

    // Set by the test to the data it passes to ArchiveWriteStream; a queued write of
    // exactly that memory is the stream's data write.
    const void * streamData = nullptr;
    bool         streamWriteFails = false;   // set when that write was made to fail

    // Called for every queued operation, with the caller's data pointer.
    std::function<void (const FakeOp & op, const void * data)> onQueue;

    const Bytes * readImage = nullptr;       // reads see this image instead (opening a crash image)
    unsigned      readFailAt = 0;            // the n-th read fails (0: none)
    unsigned      reads = 0;

    ArchiveIoProcs Procs (bool writable) const {
        ArchiveIoProcs procs = { SyncRead, SyncWrite, AsyncRead, AsyncWrite, FlushRequest, MarkerRequest };
        if (!writable)
            procs.syncWrite = nullptr, procs.asyncWrite = nullptr, procs.flushRequest = nullptr,
            procs.markerRequest = nullptr;
        return procs;
    }

    CArchive * Open (bool writable, ArchiveProgressProc progress = nullptr, unsigned * ioError = nullptr) {
        const Bytes & source = readImage ? *readImage : image;
        unsigned error = 0;
        archive = ArchiveOpen(source.size(), writable, Procs(writable), this, progress, &error);
        if (ioError)
            *ioError = error;
        return archive;
    }

    // Carries out every queued operation and reports each in queue order, until quiet.
    void RunAll () {
        while (!queue.empty() || !done.empty()) {
            while (!queue.empty())
                Execute();
            Report(0);
        }
    }

    // Carries out the next queued operation (reported later).
    void Execute () {
        FakeOp op = queue.front();
        queue.pop_front();
        if (op.kind == ARCHIVE_NOTIFY_WRITE) {
            LogOp entry = { LogOp::WRITE, op.offset, op.data, !op.result };
            if (op.result) {
                if (failGarbage)
                    for (uint8_t & b : entry.data)
                        b = (uint8_t)garbage();
                else
                    entry.data.clear();
            }
            ApplyWrite(&image, op.offset, entry.data);
            log.push_back(entry);
        }
        else if (op.kind == ARCHIVE_NOTIFY_FLUSH) {
            log.push_back(LogOp{ LogOp::FLUSH, 0, Bytes(), !op.result });
        }
        done.push_back(op);
    }

    // Reports the i-th carried-out operation.
    void Report (size_t i) {
        FakeOp op = done[i];
        done.erase(done.begin() + (ptrdiff_t)i);
        ArchiveOnNotify(archive, op.kind, op.result, op.tag);
    }

    // One random step: carry out the next operation or report a random one.
    bool Step (std::mt19937 & rng) {
        if (queue.empty() && done.empty())
            return false;
        if (!queue.empty() && (done.empty() || rng() % 2))
            Execute();
        else
            Report(rng() % done.size());
        return true;
    }

    void Truncate (uint64_t size) {
        image.resize((size_t)size, 0);
        log.push_back(LogOp{ LogOp::TRUNCATE, size, Bytes(), true });
    }

    uint64_t Close () {
        uint64_t end = ArchiveClose(archive);
        archive = nullptr;
        return end;
    }

private:
    void Queue (unsigned kind, uint64_t offset, const void * data, unsigned bytes, unsigned tag) {
        FakeOp op = { kind, offset, Bytes(), tag, 0 };
        if (data)
            op.data.assign((const uint8_t *)data, (const uint8_t *)data + bytes);
        if (failCountdown && kind == failKind && !--failCountdown) {
            op.result = FAKE_ERROR_ACCESS;
            ++failures;
            if (data == streamData)
                streamWriteFails = true;
        }
        queue.push_back(op);
        if (onQueue)
            onQueue(op, data);
    }

    static unsigned SyncRead (void * user, uint64_t offset, void * buffer, unsigned bytes) {
        FakeDisk * disk = (FakeDisk *)user;
        if (disk->readFailAt && ++disk->reads == disk->readFailAt) {
            memset(buffer, 0, bytes);
            return FAKE_ERROR_ACCESS;
        }
        return ReadImage(disk->readImage ? *disk->readImage : disk->image, offset, buffer, bytes);
    }
    static unsigned SyncWrite (void * user, uint64_t offset, const void * data, unsigned bytes) {
        FakeDisk * disk = (FakeDisk *)user;
        Bytes copy((const uint8_t *)data, (const uint8_t *)data + bytes);
        ApplyWrite(&disk->image, offset, copy);
        disk->log.push_back(LogOp{ LogOp::WRITE, offset, copy, true });
        return 0;
    }
    // Reads are never checked by the engine: carried out at once.
    static void AsyncRead (void * user, uint64_t offset, void * buffer, unsigned bytes) {
        FakeDisk * disk = (FakeDisk *)user;
        ReadImage(disk->readImage ? *disk->readImage : disk->image, offset, buffer, bytes);
    }
    static void AsyncWrite (void * user, uint64_t offset, const void * data, unsigned bytes, unsigned tag) {
        ((FakeDisk *)user)->Queue(ARCHIVE_NOTIFY_WRITE, offset, data, bytes, tag);
    }
    static void FlushRequest (void * user) {
        ((FakeDisk *)user)->Queue(ARCHIVE_NOTIFY_FLUSH, 0, nullptr, 0, 0);
    }
    static void MarkerRequest (void * user) {
        ((FakeDisk *)user)->Queue(ARCHIVE_NOTIFY_MARKER, 0, nullptr, 0, 0);
    }
};

// Reads a stream's stored bytes through the engine (the fake reads at once).
inline bool ReadStream (CArchive * archive, uint32_t fileId, unsigned stream, Bytes * out, uint32_t * crc) {
    unsigned index, bytes, extra;
    if (!ArchiveGetStreamInfo(archive, fileId, stream, &index, &bytes, &extra))
        return false;
    out->assign(bytes, 0);
    *crc = ArchiveReadStream(archive, index, out->data());
    return true;
}

// Distinct content for each seed.
inline Bytes Pattern (unsigned bytes, unsigned seed) {
    Bytes b(bytes);
    std::mt19937 rng(seed);
    for (uint8_t & x : b)
        x = (uint8_t)rng();
    return b;
}

// A progress procedure that records {done, total} pairs.
inline std::vector<unsigned> & ProgressSteps () {
    static std::vector<unsigned> s_steps;
    return s_steps;
}

inline void Progress (unsigned done, unsigned total) {
    ProgressSteps().push_back(done);
    ProgressSteps().push_back(total);
}

inline uint32_t Get32 (const Bytes & b, size_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

inline uint64_t Get64 (const Bytes & b, size_t at) {
    uint64_t v;
    memcpy(&v, b.data() + at, 8);
    return v;
}

} // namespace archtest
