// Creation's pick grids: one fill step (a cell's doll given the next cell's appearance
// word, its character model rebuilt or changed in place as the composite decides)
// against creating the same character model plainly (a new scene model given the word,
// then released), in the same run, on a driver that takes every queue and draws
// nothing. Prints microseconds per step and the ratio; a fill spreads 16 such steps over
// half a second.
#include <cstdio>
#include "bencharchive.h"
#include "benchtime.h"
#include "base/rtl/file.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/ui/char/uichmodel.h"

namespace {

const unsigned CELLS = 16;

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

// The word of cell `cell`: a face of its own on a fixed character.
uint32_t CellWord (unsigned cell) {
    const unsigned FACE = 0, HEIGHT = 5, PROFESSION = 3;
    return CharCliAppearanceEncode(FACE, cell) | CharCliAppearanceEncode(HEIGHT, ~0u)
        | CharCliAppearanceEncode(PROFESSION, 1);
}

} // namespace

int main () {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return 1;
    }
    // An empty archive: without the composite data file every character is the model
    // placeholder, so the step measures the rebuild and not file reading.
    const CBenchArchive archive(L"bcf");
    CompositeStartup();

    CUiCharModel * doll = new CUiCharModel;
    doll->AddRef();
    doll->SetAppearance(CellWord(0));
    unsigned next = 1, rebuilds = 0, steps = 0;
    const double step = BenchTime([&] {
        if (!doll->SetAppearance(CellWord(next)))
            ++rebuilds;
        ++steps;
        next = (next + 1) % CELLS;
    });
    unsigned plainNext = 0;
    const double plain = BenchTime([&] {
        CUiCharModel * model = new CUiCharModel;
        model->AddRef();
        model->SetAppearance(CellWord(plainNext));
        model->Release();
        plainNext = (plainNext + 1) % CELLS;
    });
    doll->Release();

    printf("fill step (doll's model given the next word): %.2f us (%u of %u steps rebuilt the model)\n",
        step * 1e6, rebuilds, steps);
    printf("plain model created with the same word:        %.2f us\n", plain * 1e6);
    printf("ratio step / plain: %.2f\n", plain > 0 ? step / plain : 0.0);

    CompositeShutdown();
    GrDeviceDestroy(device);
    return 0;
}
