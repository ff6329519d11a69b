// Shared by the map tests: the writer's test maps and what each holds (VD_MAP_FILES),
// a temporary default archive, and chunk rows that record every call before they do
// what the built-in rows do.
#pragma once
#include <windows.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "engine/map/maplocal.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "support/diskfile.h"

namespace maptest {

const uint32_t TEST_MAP_FILE_ID = 0x4001;     // the writer's maps are loaded as this file
const wchar_t  TEST_MAP_SHOWN[] = L"0x004001";

inline std::wstring TestMapPath () {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(TEST_MAP_FILE_ID, path);
    return path;
}

// The folder a writer fixture names in an environment variable.
inline std::string FilesDir (const char variable[] = "VD_MAP_FILES") {
    char dir[MAX_PATH] = "";
    GetEnvironmentVariableA(variable, dir, MAX_PATH);
    return dir;
}

// A file the writer made ("client.map", "lean.bloated.map", "walks.txt").
inline std::vector<uint8_t> WriterFile (const std::string & name, const char variable[] = "VD_MAP_FILES") {
    std::vector<uint8_t> data;
    if (FILE * file = fopen((FilesDir(variable) + "\\" + name).c_str(), "rb")) {
        for (int c; (c = fgetc(file)) != EOF; )
            data.push_back((uint8_t)c);
        fclose(file);
    }
    return data;
}

// Each "NAME KEY VALUE..." line of a writer's text file (blank lines and "#" comments
// skipped): record(name, key, a stream over the values).
template <class Record>
void ForEachRecord (const std::string & file, Record && record, const char variable[] = "VD_MAP_FILES") {
    const std::vector<uint8_t> text = WriterFile(file, variable);
    std::istringstream in(std::string(text.begin(), text.end()));
    for (std::string line; std::getline(in, line); ) {
        std::istringstream words(line);
        std::string name, key;
        if (line.empty() || line[0] == '#' || !(words >> name >> key))
            continue;
        record(name, key, words);
    }
}

// maps.txt (or another writer's manifest): "NAME KEY VALUE..." lines.
class CManifest {
public:
    explicit CManifest (const char file[] = "maps.txt", const char variable[] = "VD_MAP_FILES") {
        ForEachRecord(file, [this] (const std::string & map, const std::string & key, std::istringstream & words) {
            std::vector<std::string> & values = m_values[map + " " + key];
            for (std::string value; words >> value; )
                values.push_back(value);
        }, variable);
    }
    bool Empty () const { return m_values.empty(); }
    std::vector<std::string> Get (const std::string & map, const std::string & key) const {
        auto found = m_values.find(map + " " + key);
        return found == m_values.end() ? std::vector<std::string>() : found->second;
    }
    float Float (const std::string & map, const std::string & key, unsigned index) const {
        const std::vector<std::string> values = Get(map, key);
        return index < values.size() ? strtof(values[index].c_str(), nullptr) : NAN;
    }
    uint32_t U32 (const std::string & map, const std::string & key, unsigned index) const {
        const std::vector<std::string> values = Get(map, key);
        return index < values.size() ? (uint32_t)strtoul(values[index].c_str(), nullptr, 0) : 0xDEADDEAD;
    }

private:
    std::map<std::string, std::vector<std::string>> m_values;
};

// A fresh archive as the default one (set from the default property context).
class CTestArchive {
public:
    CTestArchive () {
        m_path = diskfile::TempPath(L"map");
        unsigned error = 0;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        if (!m_archive)
            return;
        FileSetDefaultArchive(m_archive);
        // A new archive commits its empty table on the workers: a test starts once that
        // is done, so that neither its writes nor a write failure it arms meet the
        // archive's own.
        ExeArchiveWaitIdle(FileGetExeObject(m_archive));
    }
    ~CTestArchive () {
        FileSetDefaultArchive(nullptr);
        if (m_archive) {
            FileCloseArchive(m_archive);
            diskfile::WaitClosed(m_path.c_str());
        }
        DeleteFileW(m_path.c_str());
    }
    CTestArchive (const CTestArchive &) = delete;
    CTestArchive & operator= (const CTestArchive &) = delete;

    bool Ok () const { return m_archive != nullptr; }
    bool Write (uint32_t fileId, unsigned stream, const std::vector<uint8_t> & data) {
        HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        if (!file)
            return false;
        const bool written = FileWrite(file, data.data(), (unsigned)data.size()) && FileWaitWrites(file);
        FileClose(file);
        return written;
    }
    std::vector<uint8_t> Read (uint32_t fileId, unsigned stream) {
        std::vector<uint8_t> data;
        HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file)
            return data;
        unsigned bytes = 0;
        const void * at = FileLock(file, &bytes);
        data.assign((const uint8_t *)at, (const uint8_t *)at + bytes);
        FileUnlock(file, at);
        FileClose(file);
        return data;
    }

    HArchive     m_archive = nullptr;
    std::wstring m_path;
};

//===========================================================================
// Recording rows
//===========================================================================
struct Call {
    std::string what;                       // "create", "destroy", "load", "convert"
    unsigned    kind;
    const void *map;                        // the map the call was for
    bool        data;                       // load and convert: chunk data given
    std::vector<std::wstring> names;        // load and convert: the dependency names
    MathVec2    dims;                       // create
};

struct Recorder {
    std::vector<Call> calls;
    int               failLoadKind = -1;    // the kind whose load returns 0
    MapChunkInfo      builtIn[MAP_CHUNK_KINDS];
    MapChunkInfo      rows[MAP_CHUNK_KINDS];

    // "load Props, create Water, ..." of the calls of one kind of call.
    std::string Kinds (const std::string & what) const {
        std::string out;
        for (const Call & call : calls) {
            if (call.what == what)
                out += (out.empty() ? "" : ", ") + std::string(MapChunkGetInfo(call.kind).name);
        }
        return out;
    }
};

inline Recorder *& TheRecorder () {
    static Recorder * s_recorder;
    return s_recorder;
}

inline std::vector<std::wstring> Names (const wchar_t names[]) {
    std::vector<std::wstring> out;
    for (const wchar_t * name = names; name && *name; name += wcslen(name) + 1)
        out.push_back(name);
    return out;
}

template <unsigned K>
struct RecordingRow {
    static void Create (const MathVec2 & dims, unsigned type, unsigned stage, MsProgress * progress, CMap * map) {
        Recorder * r = TheRecorder();
        r->calls.push_back({ "create", K, map, false, {}, dims });
        r->builtIn[K].create(dims, type, stage, progress, map);
    }
    static void Destroy (unsigned stage, CMap * map) {
        Recorder * r = TheRecorder();
        r->calls.push_back({ "destroy", K, map, false, {}, {} });
        if (r->builtIn[K].destroy)
            r->builtIn[K].destroy(stage, map);
    }
    static int Load (unsigned stage, const wchar_t fileName[], unsigned type, unsigned bytes, const void * data,
        const wchar_t names[], MsProgress * progress, CMap * map) {
        Recorder * r = TheRecorder();
        r->calls.push_back({ "load", K, map, data != nullptr, Names(names), {} });
        if (r->failLoadKind == (int)K)
            return 0;
        return r->builtIn[K].load(stage, fileName, type, bytes, data, names, progress, map);
    }
    static int Convert (unsigned stage, unsigned type, unsigned bytes, const void * data, const wchar_t names[],
        MapConvertState * state, MsProgress * progress, CByteArray * dst) {
        Recorder * r = TheRecorder();
        r->calls.push_back({ "convert", K, nullptr, data != nullptr, Names(names), {} });
        return r->builtIn[K].convert(stage, type, bytes, data, names, state, progress, dst);
    }
    // The built-in row's shape: routines only where it has them, but every kind records
    // its destruction.
    static MapChunkInfo Row (const MapChunkInfo & builtIn) {
        return { builtIn.create ? Create : nullptr, Destroy, builtIn.load ? Load : nullptr,
            builtIn.convert ? Convert : nullptr, builtIn.name };
    }
};

template <unsigned... K>
inline void InstallRows (Recorder * r, std::integer_sequence<unsigned, K...>) {
    ((r->builtIn[K] = MapChunkGetInfo(K), r->rows[K] = RecordingRow<K>::Row(r->builtIn[K]), MapChunkSetInfo(K, &r->rows[K])), ...);
}

// Records every chunk routine while it lives.
class CRecordingRows : public Recorder {
public:
    CRecordingRows () {
        TheRecorder() = this;
        InstallRows(this, std::make_integer_sequence<unsigned, MAP_CHUNK_KINDS>());
    }
    ~CRecordingRows () {
        for (unsigned kind = 0; kind < MAP_CHUNK_KINDS; ++kind)
            MapChunkSetInfo(kind, nullptr);
        TheRecorder() = nullptr;
    }
    CRecordingRows (const CRecordingRows &) = delete;
    CRecordingRows & operator= (const CRecordingRows &) = delete;
};

} // namespace maptest
