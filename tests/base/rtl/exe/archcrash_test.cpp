// Nothing is lost at any write. Seeded sequences of writes, rewrites, links, deletes,
// repairs, reopens and failed writes run against a model of the files; every commit's
// model is kept. Then the file left by stopping after every prefix of the operations
// carried out (and by power cuts that keep only some of the writes after the last
// completed flush) is opened: it must hold the last commit that had completed by then
// or a later one, every file of that commit byte for byte.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include "archive_fake.h"
#include "base/rtl/crc.h"

using namespace archtest;

namespace {

// A stream whose write failed keeps its entry in streams and is also listed in tainted; one
// tainted stream makes Compare expect the whole file to be gone.
struct ModelFile {
    std::map<unsigned, Bytes> streams;
    std::set<unsigned>        tainted;   // streams whose last write failed
};

// Linked ids map to the same file key, so a write through one of them changes what all of them
// hold. Each key in ids must have an entry in files, since Compare looks it up with at().
struct Model {
    std::map<uint32_t, int>  ids;        // id -> file key
    std::map<int, ModelFile> files;
};

const uint32_t ID_POOL[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100, 200, 300, 0x7FFFFFFF, 0x80000001, 0xFFFFFFFF };
const unsigned STREAMS[] = { 0, 1, 2, 200 };

// Checks an opened archive against a model; tainted files must be gone (a stream
// check removes them), all others exact. Returns what differs, or "".
std::string Compare (CArchive * archive, const Model & model) {
    std::ostringstream out;
    unsigned ids = 0, streams = 0;
    for (const auto & id : model.ids) {
        const ModelFile & file = model.files.at(id.second);
        uint32_t lowest, highest;
        bool present = ArchiveGetIdRange(archive, id.first, &lowest, &highest);
        if (!file.tainted.empty()) {
            if (present)
                out << "id " << id.first << " of a damaged file is present; ";
            continue;
        }
        ++ids;
        if (!present) {
            out << "id " << id.first << " missing; ";
            continue;
        }
        // The expected range is worked out from the model: if ids 3, 7 and 200 share a file, each
        // of the three must report 3..200.
        uint32_t low = 0xFFFFFFFF, high = 0;
        for (const auto & other : model.ids)
            if (other.second == id.second)
                low = std::min(low, other.first), high = std::max(high, other.first);
        if (low != lowest || high != highest)
            out << "id " << id.first << " range " << lowest << ".." << highest << "; ";
        // Contents are compared once per file, at its highest id. This also counts the streams of
        // a linked file once, as the total is checked against the enumeration below.
        if (id.first != high)
            continue;
        for (const auto & s : file.streams) {
            ++streams;
            Bytes data;
            uint32_t crc;
            if (!ReadStream(archive, id.first, s.first, &data, &crc) || data != s.second
                || crc != CrcCompute(0, data.data(), data.size()))
                out << "id " << id.first << " stream " << s.first << " differs; ";
        }
    }
    // The loop sees only ids the model knows; the two totals catch ids and streams that the
    // archive holds beyond those.
    if (ArchiveGetFileIdCount(archive) != ids)
        out << ArchiveGetFileIdCount(archive) << " ids, expected " << ids << "; ";
    TArray<ArchiveEnumRecord> records;
    ArchiveEnumFiles(archive, &records);
    if (records.Count() != streams)
        out << records.Count() << " streams, expected " << streams << "; ";
    return out.str();
}

// Tells a table from other writes by its content: at least 16 entries of 24 bytes (384), the
// signature, a zero at 8, and an entry count at 12 that agrees with the size.
bool IsTable (const Bytes & data) {
    return data.size() >= 384 && data.size() % 24 == 0 && Get32(data, 0) == 0x1A74664D && !Get32(data, 8)
        && Get32(data, 12) == data.size() / 24;
}

// Run drives the archive and the model together, filling the disk's log and m_snapshots;
// CheckEveryPrefix then replays that log and needs both, so it must come second. One generator,
// seeded once, drives the operations and the disk's steps, so a failing seed can be run again.
class CrashRun {
public:
    explicit CrashRun (unsigned seed) : m_rng(seed), m_seed(seed) {
        m_disk.onQueue = [this](const FakeOp & op, const void * data) { OnQueue(op, data); };
        m_withFailures = seed % 3 == 2;
    }

    void Run (unsigned steps) {
        ASSERT_NE(nullptr, m_disk.Open(true));
        for (unsigned step = 0; step < steps; ++step) {
            m_step = step;
            DoOne();
            // A fatal assertion leaves only the function it stands in, so the loop has to look for
            // one itself.
            if (::testing::Test::HasFatalFailure())
                return;
            // Zero to six disk steps between operations, so that an operation can be issued while
            // earlier writes are still waiting.
            for (unsigned n = m_rng() % 7; n--; )
                m_disk.Step(m_rng);
        }
        Drain();
        m_disk.Truncate(m_disk.Close());
    }

    // Opens the file left after every prefix of the log, whole and after power cuts.
    void CheckEveryPrefix () {
        const std::vector<LogOp> & log = m_disk.log;
        // Per operation: the counter of a table written, and the counter a header names.
        std::vector<uint32_t> tableCounter(log.size(), 0), headerNames(log.size(), 0);
        // Keyed by offset and size, the two values a header gives for its table. A later table
        // written to the same place replaces the earlier one, so a header is matched with the
        // table that was there when it was written.
        std::map<std::pair<uint64_t, uint32_t>, uint32_t> tableAt;
        for (size_t i = 0; i < log.size(); ++i) {
            const LogOp & op = log[i];
            if (op.kind != LogOp::WRITE || !op.ok)
                continue;
            if (IsTable(op.data)) {
                tableCounter[i] = Get32(op.data, 4);
                tableAt[{ op.offset, (uint32_t)op.data.size() }] = tableCounter[i];
            }
            else if (op.offset == 16 && op.data.size() == 16) {
                auto found = tableAt.find({ Get64(op.data, 0), Get32(op.data, 8) });
                headerNames[i] = found == tableAt.end() ? 0 : found->second;
            }
        }

        std::mt19937 cut(m_seed * 7919);
        Bytes durable;                 // every write before the last good flush
        size_t durableTo = 0;
        // These are the bounds for the counter an opened image may show: the commit named by the
        // last flushed header, and the highest counter of any table written so far.
        uint32_t namedDurable = 0, newest = 0;
        // p is the number of operations carried out, so 0 is the empty file and log.size() the
        // complete run.
        for (size_t p = 0; p <= log.size(); ++p) {
            if (p && log[p - 1].kind == LogOp::WRITE && log[p - 1].ok)
                newest = std::max(newest, tableCounter[p - 1]);
            // A good flush makes everything before it durable. durableTo then stands on the flush
            // itself, which the loops over later operations pass over as neither a write nor a
            // truncation. A failed flush moves nothing.
            if (p && log[p - 1].kind == LogOp::FLUSH && log[p - 1].ok) {
                for (; durableTo < p - 1; ++durableTo)
                    Apply(&durable, log[durableTo], &namedDurable, headerNames[durableTo]);
            }
            // The operations after the last good flush are laid over the durable image
            // and taken off again, so each variant costs only those operations.
            for (unsigned variant = 0; variant < 3; ++variant) {
                struct Undo { size_t offset, sizeBefore; Bytes before; };
                std::vector<Undo> undo;
                uint32_t named = namedDurable;
                for (size_t i = durableTo; i < p; ++i) {
                    const LogOp & op = log[i];
                    // Variant 0 keeps every write since the flush, variant 1 drops them all, and
                    // variant 2 keeps each by a coin toss. Truncations are kept in all three.
                    bool keep = op.kind == LogOp::TRUNCATE
                        || (op.kind == LogOp::WRITE && (variant == 0 || (variant == 2 && cut() % 2)));
                    if (!keep)
                        continue;
                    size_t from = (size_t)op.offset;
                    size_t to = op.kind == LogOp::TRUNCATE ? durable.size() : from + op.data.size();
                    // Saves the bytes the operation is about to replace or cut off. For an image
                    // of 100 bytes, a write of 20 at 90 saves bytes 90 to 99, and a truncation to
                    // 60 saves 60 to 99.
                    Undo u = { from, durable.size(), Bytes() };
                    if (from < durable.size())
                        u.before.assign(durable.begin() + (ptrdiff_t)from,
                            durable.begin() + (ptrdiff_t)std::min(to, durable.size()));
                    undo.push_back(u);
                    Apply(&durable, op, &named, headerNames[i]);
                }
                // The lower bound is the flushed commit even when the image already holds a newer
                // header: a later commit may be found but is not demanded.
                CheckImage(durable, namedDurable, newest, p, variant);
                // Undone from last to first, because each entry saved the bytes as the operations
                // before it had left them. The image is first grown to hold the saved bytes, then
                // set to its old size.
                for (size_t k = undo.size(); k--; ) {
                    const Undo & u = undo[k];
                    durable.resize(std::max(durable.size(), u.sizeBefore), 0);
                    std::copy(u.before.begin(), u.before.end(), durable.begin() + (ptrdiff_t)u.offset);
                    durable.resize(u.sizeBefore);
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }

private:
    static void Apply (Bytes * image, const LogOp & op, uint32_t * named, uint32_t names) {
        if (op.kind == LogOp::WRITE) {
            ApplyWrite(image, op.offset, op.data);
            // A failed header write still changes the image, but it does not count as naming a
            // commit.
            if (op.ok && op.offset == 16 && op.data.size() == 16)
                *named = names;
        }
        else if (op.kind == LogOp::TRUNCATE) {
            image->resize((size_t)op.offset, 0);
        }
    }

    void CheckImage (const Bytes & image, uint32_t atLeast, uint32_t atMost, size_t prefix, unsigned variant) {
        SCOPED_TRACE(testing::Message() << "seed " << m_seed << " prefix " << prefix << " variant " << variant);
        FakeDisk reader;
        reader.readImage = &image;
        CArchive * archive = reader.Open(false);
        if (!archive) {
            // Finding no archive is acceptable only while no commit has been flushed.
            EXPECT_EQ(0u, atLeast) << "no archive, though commit " << atLeast << " had completed";
            return;
        }
        uint32_t counter = ArchiveGetCommitCounter(archive);
        EXPECT_LE(atLeast, counter);
        EXPECT_GE(atMost, counter);
        // Without failed operations the archive can be at most one commit ahead: with commit 5
        // flushed, 5 or 6 may be found, but not 7.
        if (!m_disk.failures) {
            EXPECT_GE(atLeast + 1, counter);
        }
        std::string diff = "no model";
        auto found = m_snapshots.find(counter);
        // One counter can have several snapshots, since each queued table adds one; matching any
        // of them is enough.
        if (found != m_snapshots.end())
            for (const Model & model : found->second)
                if ((diff = Compare(archive, model)).empty())
                    break;
        EXPECT_EQ("", diff) << "at commit " << counter;
        reader.Close();
    }

    void OnQueue (const FakeOp & op, const void * data) {
        if (op.kind != ARCHIVE_NOTIFY_WRITE)
            return;
        // Only the stream write in progress passes the caller's own buffer, so the pointer tells
        // it from directory, table and header writes. The null test matters because streamData is
        // null between writes.
        if (data && data == m_disk.streamData && op.result)
            m_model.files[m_writeKey].tainted.insert(m_writeStream);
        // The model is copied when its table is queued, which can happen inside an engine call.
        // DoOne must therefore update the model before it calls the engine, or the snapshot would
        // lack the change being committed.
        if (IsTable(op.data))
            m_snapshots[Get32(op.data, 4)].push_back(m_model);
    }

    void Drain () {
        while (m_disk.Step(m_rng)) {
        }
    }

    // Returns 0 for an id with no file; real keys start at 1.
    int KeyOf (uint32_t id) const {
        auto found = m_model.ids.find(id);
        return found == m_model.ids.end() ? 0 : found->second;
    }

    // Drops an id from the model, and its file with its last id.
    void ModelRemove (uint32_t id) {
        int key = KeyOf(id);
        if (!key)
            return;
        m_model.ids.erase(id);
        for (const auto & other : m_model.ids)
            if (other.second == key)
                return;
        m_model.files.erase(key);
    }

    Bytes Content () {
        unsigned kind = m_rng() % 20;
        // Of 20 draws, 2 give an empty stream, 12 give 1 to 300 bytes, 5 give 301 to 2000, and 1
        // gives 5000 to 19999.
        unsigned bytes = kind < 2 ? 0 : kind < 14 ? 1 + m_rng() % 300 : kind < 19 ? 301 + m_rng() % 1700
            : 5000 + m_rng() % 15000;
        Bytes data(bytes);
        for (uint8_t & b : data)
            b = (uint8_t)m_rng();
        return data;
    }

    void DoOne () {
        uint32_t id = ID_POOL[m_rng() % ARRSIZE(ID_POOL)];
        // Out of 100: 55 writes, 12 links, 15 deletes, 6 changes of auto-commit, 2 corrupt marks,
        // 5 armed failures and 5 reopens, one of which also damages the header.
        unsigned what = m_rng() % 100;
        CArchive * archive = m_disk.archive;
        if (what < 55) {
            unsigned stream = STREAMS[m_rng() % ARRSIZE(STREAMS)];
            Bytes data = Content();
            int key = KeyOf(id);
            if (!key) {
                key = ++m_nextKey;
                m_model.ids[id] = key;
            }
            m_model.files[key].streams[stream] = data;
            // A rewrite replaces the damaged content, so the mark goes before the call; OnQueue
            // sets it again if this write fails too, using the key and stream stored next.
            m_model.files[key].tainted.erase(stream);
            m_writeKey = key;
            m_writeStream = stream;
            m_disk.streamData = data.data();
            // Stays below both the size and 16, so 5 bytes give 0 to 4; an empty stream is handled
            // apart to avoid a modulo by zero.
            unsigned extra = data.empty() ? 0 : m_rng() % (data.size() < 16 ? data.size() : 16);
            ArchiveWriteStream(archive, id, stream, data.data(), (unsigned)data.size(), extra);
            m_disk.streamData = nullptr;
        }
        else if (what < 67) {
            uint32_t existing = ID_POOL[m_rng() % ARRSIZE(ID_POOL)];
            int key = KeyOf(existing);
            // Linking an id to itself leaves the model alone. If both ids already share a file,
            // removing id cannot drop that file, because existing still refers to it.
            if (key && id != existing) {
                ModelRemove(id);
                m_model.ids[id] = key;
            }
            EXPECT_EQ(key != 0, ArchiveLinkFile(archive, id, existing));
        }
        else if (what < 82) {
            // Read before ModelRemove, which would make the answer false every time.
            bool present = KeyOf(id) != 0;
            ModelRemove(id);
            EXPECT_EQ(present, ArchiveDeleteFile(archive, id));
        }
        else if (what < 88) {
            ArchiveSetAutoCommit(archive, m_rng() % 3 != 0);
        }
        else if (what < 90) {
            ArchiveMarkCorrupt(archive);
        }
        else if (what < 95) {
            if (m_withFailures) {
                m_disk.failKind = m_rng() % 3 ? ARCHIVE_NOTIFY_WRITE : ARCHIVE_NOTIFY_FLUSH;
                m_disk.failCountdown = 1 + m_rng() % 6;
                m_disk.failGarbage = m_rng() % 2;
            }
        }
        else {
            Reopen(what == 99);
        }
    }

    // Stops and opens the file again for writing, after a look at what it will find.
    void Reopen (bool damageHeader) {
        // Operations still waiting can fail as armed; the countdown is cleared only afterwards, so
        // that it does not reach into the reopened archive.
        Drain();
        m_disk.failCountdown = 0;
        m_disk.Truncate(m_disk.Close());
        if (damageHeader) {
            Bytes garbage(16);
            for (uint8_t & b : garbage)
                b = (uint8_t)m_rng();
            // The garbage covers the part of the header that names the table. It goes into the
            // image, which is opened next, and into the log, which CheckEveryPrefix replays.
            // Logged as a failed write followed by a good flush, it becomes durable without
            // lowering the commit that must be found.
            ApplyWrite(&m_disk.image, 16, garbage);
            m_disk.log.push_back(LogOp{ LogOp::WRITE, 16, garbage, false });
            m_disk.log.push_back(LogOp{ LogOp::FLUSH, 0, Bytes(), true });
        }
        {
            SCOPED_TRACE(testing::Message() << "seed " << m_seed << " reopen at step " << m_step);
            // A read-only look finds which commit survived. After failed writes that can be an
            // older one than m_model describes, so the model is set back to the matching snapshot
            // before the run goes on.
            FakeDisk look;
            look.readImage = &m_disk.image;
            ASSERT_NE(nullptr, look.Open(false));
            uint32_t counter = ArchiveGetCommitCounter(look.archive);
            const Model * match = nullptr;
            for (const Model & model : m_snapshots[counter])
                if (Compare(look.archive, model).empty())
                    match = &model;
            ASSERT_NE(nullptr, match) << "commit " << counter << " matches no model";
            m_model = *match;
            // Compare accepted the damaged files as absent, so they leave the model together with
            // every id linked to them.
            for (auto it = m_model.files.begin(); it != m_model.files.end(); ) {
                if (it->second.tainted.empty()) {
                    ++it;
                    continue;
                }
                for (auto id = m_model.ids.begin(); id != m_model.ids.end(); )
                    id = id->second == it->first ? m_model.ids.erase(id) : std::next(id);
                it = m_model.files.erase(it);
            }
            look.Close();
        }
        ASSERT_NE(nullptr, m_disk.Open(true));
        EXPECT_EQ("", Compare(m_disk.archive, m_model));
    }

    FakeDisk     m_disk;
    Model        m_model;
    // Commit counter to the models its tables were queued with, in that order; kept across
    // reopens.
    std::map<uint32_t, std::vector<Model>> m_snapshots;
    std::mt19937 m_rng;
    unsigned     m_seed;
    unsigned     m_step = 0;
    bool         m_withFailures;
    int          m_nextKey = 0;
    int          m_writeKey = 0;
    unsigned     m_writeStream = 0;
};

} // namespace

TEST(ArchiveCrash, EveryPrefixOpensAtTheLastCompletedCommitOrTheNext) {
    const unsigned SEEDS = 32, STEPS = 140;
    for (unsigned seed = 0; seed < SEEDS; ++seed) {
        CrashRun run(seed);
        run.Run(STEPS);
        // CheckEveryPrefix needs a complete log, so a run that was cut short is not replayed.
        if (HasFatalFailure())
            return;
        run.CheckEveryPrefix();
        if (HasFailure())
            return;
    }
}
