// Composite models over the realm's composite set (written beside the program at build
// time by tests/vd/composite/gen_fixture.py, with the realm's game data):
// - the composite data file parsed, against a memcpy of its bytes in the same run; the
//   realm's file, and one with its item records repeated to a game's size;
// - a composite rebuilt (the chest put on or taken off: the parts joined on the skeleton
//   again and every component painted into the blit textures, whose queued work is then
//   done), against loading the same part files as plain models, one model each.
// On a driver that takes every queue and draws nothing.
//   tools/winerun build/win64/bench/bench_composite.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "bencharchive.h"
#include "benchtime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtexlocal.h"
#include "engine/model/model.h"
#include "vd/char/charcli.h"
#include "vd/composite/cpslocal.h"
#include "vd/const/constgamedata.h"
#include "../tests/support/diskfile.h"
#include "../tests/support/testclock.h"
#include "../tests/vd/item/itemfeed.h"

namespace {

const unsigned GAME_RECORDS = 20000;       // about as many composite ids as a game's file
const uint32_t CHEST_ITEM = 1;

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

std::wstring SetFolder () {
    return diskfile::ExeFile(L"composites\\");
}

// Where the data file's item records start: after the race count and its lists.
size_t RecordsStart (const std::vector<uint8_t> & data) {
    size_t at = 1;
    for (unsigned list = 0; list < data[0] * 11u * 20u && at + 2 <= data.size(); ++list) {
        uint16_t count;
        memcpy(&count, &data[at], 2);
        at += 2 + 2 * (size_t)count;
    }
    return at;
}

// The file with its records repeated until it holds at least `records` of them (the
// realm's file holds `have`).
std::vector<uint8_t> Grown (const std::vector<uint8_t> & data, unsigned records, unsigned have) {
    const size_t start = RecordsStart(data);
    std::vector<uint8_t> out(data);
    for (const unsigned each = have; have < records; have += each)
        out.insert(out.end(), data.begin() + start, data.end());
    return out;
}

void BenchParse (const char what[], const std::vector<uint8_t> & data) {
    std::vector<uint8_t> copy(data.size());
    const double parse = BenchTime([&] { CompositeDataParse(data.data(), (unsigned)data.size()); });
    unsigned records = 0;
    CompositeDataGetItems(&records);
    const double plain = BenchTime([&] { memcpy(copy.data(), data.data(), data.size()); });
    printf("%s: %u records, %.1f KiB\n", what, records, data.size() / 1024.0);
    printf("  CompositeDataParse %9.2f us\n", parse * 1e6);
    printf("  memcpy             %9.2f us\n", plain * 1e6);
    printf("  parse / memcpy     %9.1f\n", parse / plain);
}

// Polls until nothing is pending and runs the blit textures' queued work.
void Settle (HModel model) {
    for (unsigned i = 0; i < 8 && !CompositePendingList().Empty(); ++i)
        CompositePollPending();
    for (unsigned slot = 0; slot < 3; ++slot) {
        HGrTexture texture = nullptr;
        ModelGetTexture(model, slot, &texture, nullptr);
        if (texture)
            IGrTexture2dFromHandle(texture)->Prepare();
        GrTextureDestroy(texture);
    }
}

} // namespace

int main () {
    const std::vector<uint8_t> data = diskfile::Read(SetFolder() + L"13290.bin");
    const std::vector<uint8_t> gameData = diskfile::Read(SetFolder() + L"gamedata.bin");
    if (data.empty() || gameData.empty()) {
        fprintf(stderr, "no composite set in %ls\n", SetFolder().c_str());
        return 1;
    }
    if (!CompositeDataParse(data.data(), (unsigned)data.size())) {
        fprintf(stderr, "the set's data file does not parse\n");
        return 1;
    }
    unsigned realmRecords = 0;
    CompositeDataGetItems(&realmRecords);
    BenchParse("the realm's data file", data);
    BenchParse("grown to a game's size", Grown(data, GAME_RECORDS, realmRecords));
    CompositeDataUnload();

    // The set in an archive of its own, its files as the file servers deliver them.
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device || !ConstGameDataLoad(gameData.data(), (unsigned)gameData.size())) {
        fprintf(stderr, "no device or no game data\n");
        return 1;
    }
    const CBenchArchive archive(L"bcp");
    FileSetAutoCommit(archive.Get(), false);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((SetFolder() + L"*.bin").c_str(), &found);
    do {
        const uint32_t fileId = (uint32_t)wcstoul(found.cFileName, nullptr, 10);
        if (!fileId)
            continue;
        const std::vector<uint8_t> bytes = diskfile::Read(SetFolder() + found.cFileName);
        HFile file = FileOpenStream(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        FileWaitWrites(file);
        FileClose(file);
    } while (find != INVALID_HANDLE_VALUE && FindNextFileW(find, &found));
    FindClose(find);
    FileSetAutoCommit(archive.Get(), true);
    // Composites live on the game thread's kind of context, with its clock.
    CTestClock * clock = new CTestClock(1000);
    CompositeStartup();

    // Race 0, sex 0, profession 1 and the realm's chest of profession 1 (composite id 201).
    const uint32_t appearance = CharCliAppearanceEncode(3, 1);
    itemfeed::Item(CHEST_ITEM, 201, COMPOSITE_ITEM_FLAG_COMPOSITE, 0);
    HModel model = nullptr;
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, appearance, { 0, 0, 0 }, &model,
        nullptr);
    Settle(model);
    bool worn = false;
    const double rebuild = BenchTime([&] {
        worn = !worn;
        CompositeSetSlotItem(composite, 2, worn ? CHEST_ITEM : 0, 0);
        Settle(model);
    });

    // The files the composite joins (skeleton, face, hair, four body parts, the chest),
    // each made a model of its own and closed.
    const CICompositePlayer * player = dynamic_cast<const CICompositePlayer *>(CompositeFromHandle(composite));
    std::vector<std::wstring> paths;
    auto addPath = [&] (uint32_t fileId) {
        wchar_t path[FILE_ID_MAX_PATH];
        CompositeDataFileIdToPath(fileId, path, FILE_ID_MAX_PATH);
        paths.push_back(path);
    };
    unsigned skeletons = 0;
    addPath(CompositeDataGetItem(CompositeDataGetIds(1, 0, 1, &skeletons)[0])->file[0]);
    for (const CICompositeComponent & part : player->m_componentBase)
        if (part.m_id && part.m_geometry)
            addPath(part.m_geometry);
    addPath(CompositeDataGetItem(201)->file[0]);
    const double plain = BenchTime([&] {
        for (const std::wstring & path : paths) {
            HModel one = ModelCreate(path.c_str(), { 0, 0, 0 }, 0, nullptr);
            HandleClose((HHandle)one);
        }
    });
    printf("composite rebuilt (%zu files joined, blits done) %9.1f us\n", paths.size(), rebuild * 1e6);
    printf("the same files as plain models                  %9.1f us\n", plain * 1e6);
    printf("rebuild / plain                                 %9.1f\n", rebuild / plain);

    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
    ItemCliReset();
    CompositeShutdown();
    CompositeDataUnload();
    ModelShutdown();
    ConstGameDataUnload();
    delete clock;
    GrDeviceDestroy(device);
    return 0;
}
