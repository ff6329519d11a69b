// Model file expansion end to end: the stored writer files (tests/realm/storedwriter.py),
// each expanded by MdlBloat from its stored bytes into its streams of an archive, in
// MB/s of stored bytes, against a plain read and memcpy of the same bytes from stream 0
// in the same run. Needs the writer's files (the model tests' fixture writes them under
// build/win64/modelfiles, or VD_MODEL_FILES names them).
//   tools/winerun build/win64/bench/bench_model_bloat.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "bencharchive.h"
#include "benchtime.h"
#include "base/rtl/file.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/model_local.h"
#include "../tests/support/modelfiles.h"

namespace {

const wchar_t * const SOURCES[] = { L"StoredFull.mdl", L"StoredReduced.mdl", L"StoredModel.mdl", L"StoredAnimA.anm" };
const uint32_t FIRST_ID = 0x1000;

} // namespace

int main () {
    using namespace IModel;
    const std::wstring folder = modelfiles::FolderBesideProgram();
    std::vector<uint8_t> sources[ARRSIZE(SOURCES)];
    uint64_t totalBytes = 0;
    for (unsigned i = 0; i < ARRSIZE(SOURCES); ++i) {
        sources[i] = diskfile::Read(folder + SOURCES[i]);
        if (sources[i].empty()) {
            fprintf(stderr, "no stored model files in %ls: run the model tests' fixture first\n", folder.c_str());
            return 1;
        }
        totalBytes += sources[i].size();
    }
    const CBenchArchive archive(L"bmb");
    for (unsigned i = 0; i < ARRSIZE(SOURCES); ++i) {
        HFile file = FileOpenStream(nullptr, FIRST_ID + i, MDL_STREAM_STORED, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, sources[i].data(), (unsigned)sources[i].size());
        FileWaitWrites(file);
        FileClose(file);
    }

    // As the loader does: stream 0 read and locked, expanded, the streams written.
    const double expand = BenchTime([&] {
        for (unsigned i = 0; i < ARRSIZE(SOURCES); ++i)
            MdlBloatStored(FIRST_ID + i, 0);
    }, 1.0);
    std::vector<uint8_t> copy(1 << 20);
    const double plain = BenchTime([&] {
        for (unsigned i = 0; i < ARRSIZE(SOURCES); ++i) {
            HFile file = FileOpenStream(nullptr, FIRST_ID + i, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
            unsigned bytes = 0;
            const void * data = FileLock(file, &bytes);
            if (bytes > copy.size())
                copy.resize(bytes);
            memcpy(copy.data(), data, bytes);
            FileUnlock(file, data);
            FileClose(file);
        }
    }, 1.0);
    const double mb = totalBytes / 1e6;
    printf("%u stored files, %.1f KiB\n", (unsigned)ARRSIZE(SOURCES), totalBytes / 1024.0);
    printf("MdlBloat             %8.2f MB/s  %8.3f ms the set\n", mb / expand, expand * 1e3);
    printf("read + memcpy        %8.2f MB/s  %8.3f ms the set\n", mb / plain, plain * 1e3);
    printf("MdlBloat / read      %8.2f\n", expand / plain);

    return 0;
}
