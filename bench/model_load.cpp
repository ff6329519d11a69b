// Model file loading: a map's worth of model files (the model writer's files, each
// stored as the expanded stream of its own archive file) read into their geometry and
// skeleton records by ModelFileLoad, against a plain open, lock and copy of the same
// streams' bytes in the same run. Needs the writer's files (the model tests' fixture
// writes them under build/win64/modelfiles, or VD_MODEL_FILES names them).
//   tools/winerun build/win64/bench/bench_model_load.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "bencharchive.h"
#include "benchtime.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/model/model_local.h"
#include "../tests/support/modelfiles.h"

namespace {

const unsigned FILES = 300;                 // models of a map
const uint32_t FIRST_ID = 0x1000;
const wchar_t * const SOURCES[] = { L"Prop.mdl", L"Cube.mdl", L"Small300.mdl" };

std::wstring IdPath (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return path;
}

} // namespace

int main () {
    using namespace IModel;
    const std::wstring folder = modelfiles::FolderBesideProgram();
    std::vector<uint8_t> sources[ARRSIZE(SOURCES)];
    uint64_t totalBytes = 0;
    for (unsigned i = 0; i < ARRSIZE(SOURCES); ++i) {
        sources[i] = diskfile::Read(folder + SOURCES[i]);
        if (sources[i].empty()) {
            fprintf(stderr, "no model files in %ls: run the model tests' fixture first\n", folder.c_str());
            return 1;
        }
    }
    const CBenchArchive archive(L"bml");
    FileSetAutoCommit(archive.Get(), false);
    for (unsigned i = 0; i < FILES; ++i) {
        const std::vector<uint8_t> & bytes = sources[i % ARRSIZE(SOURCES)];
        HFile file = FileOpenStream(nullptr, FIRST_ID + i, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        FileWaitWrites(file);
        FileClose(file);
        totalBytes += bytes.size();
    }
    FileSetAutoCommit(archive.Get(), true);

    // Records are made on the game thread's kind of context.
    PropContext * previous = PropContextGet();
    PropContext * context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    std::vector<std::wstring> names;
    for (unsigned i = 0; i < FILES; ++i)
        names.push_back(IdPath(FIRST_ID + i));

    const double load = BenchTime([&] {
        for (const std::wstring & name : names) {
            CGeometry * geometry = nullptr;
            CSkeleton * skeleton = nullptr;
            ModelFileLoad(name.c_str(), &geometry, &skeleton, nullptr);
            ModelFileAddRef(geometry);
            ModelFileAddRef(skeleton);
            ModelFileRelease(geometry, true);
            ModelFileRelease(skeleton, true);
        }
    }, 1.0);
    std::vector<uint8_t> copy(1 << 20);
    const double plain = BenchTime([&] {
        for (unsigned i = 0; i < FILES; ++i) {
            HFile file = FileOpenStream(nullptr, FIRST_ID + i, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
            unsigned bytes = 0;
            const void * data = FileLock(file, &bytes);
            if (bytes > copy.size())
                copy.resize(bytes);
            memcpy(copy.data(), data, bytes);
            FileUnlock(file, data);
            FileClose(file);
        }
    }, 1.0);
    printf("%u model files, %.1f KiB\n", FILES, totalBytes / 1024.0);
    printf("ModelFileLoad        %8.3f ms a map  %7.1f us a file\n", load * 1e3, load * 1e6 / FILES);
    printf("read + memcpy        %8.3f ms a map  %7.1f us a file\n", plain * 1e3, plain * 1e6 / FILES);
    printf("ModelFileLoad / read %8.2f\n", load / plain);

    ModelShutdown();
    PropContextSet(previous);
    PropContextDestroy(context);
    return 0;
}
