// Driver textures: the upload of a texture level through the core's DdiTextureBlt
// against a memcpy of the same bytes, and the per-present balance of 5,000 drawn
// textures against std::sort of their keys (skip, distance). Prints texels per second
// and balances per second.
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "benchtime.h"
#include "engine/gr/dx9/dxtex.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/img/imgmem.h"

namespace {

void BenchUpload () {
    const Coord2u dims = { 1024, 1024 };
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    memset(bits[0], 0x5A, (size_t)dims.x * dims.y * 4);
    // The level bits are handed over with the ownership flag, so this function does not free them
    // and only destroys the texture at the end.
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    const uint32_t id = IGrTextureGetData(texture)->GetId();
    // 1024 * 4 + 64 = 4160 bytes a row, so the rows are not contiguous in dest and cannot be moved
    // as one block.
    const uint32_t pitch = dims.x * 4 + 64;           // a locked level's pitch may be wider
    std::vector<uint8_t> dest((size_t)pitch * dims.y);
    const double blt = BenchTime([&] { DdiTextureBlt(id, dest.data(), GR_FORMAT_ARGB8888, pitch, 0); });
    std::vector<uint8_t> source((size_t)dims.x * dims.y * 4, 0x5A);
    const double copy = BenchTime([&] {
        // Copies row by row with the same destination pitch, so the reference writes the same
        // layout as the upload.
        for (uint32_t y = 0; y < dims.y; ++y)
            memcpy(dest.data() + (size_t)y * pitch, source.data() + (size_t)y * dims.x * 4, dims.x * 4);
    });
    const double texels = (double)dims.x * dims.y;
    // The ratio is memcpy time over upload time, so 1 means equal speed and lower values mean a
    // slower upload.
    printf("upload 1024 x 1024 ARGB 8888: DdiTextureBlt %.1f Mtexels/s; memcpy %.1f Mtexels/s; ratio %.2f\n",
        texels / blt / 1e6, texels / copy / 1e6, copy / blt);
    GrTextureDestroy(texture);
}

// A Direct3D texture that only takes level skips.
class CNullTexture : public IDirect3DBaseTexture9 {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID, void **) override { return E_NOINTERFACE; }
    // AddRef and Release return constants and keep no count: the object lives on the stack of
    // BenchBalance and must never delete itself.
    ULONG STDMETHODCALLTYPE AddRef () override { return 2; }
    ULONG STDMETHODCALLTYPE Release () override { return 1; }
    HRESULT STDMETHODCALLTYPE GetDevice (IDirect3DDevice9 **) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData (REFGUID, const void *, DWORD, DWORD) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData (REFGUID, void *, DWORD *) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE FreePrivateData (REFGUID) override { return E_FAIL; }
    DWORD STDMETHODCALLTYPE SetPriority (DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetPriority () override { return 0; }
    void STDMETHODCALLTYPE PreLoad () override {}
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType () override { return D3DRTYPE_TEXTURE; }
    // Returns the previous level, as Direct3D does. All the benchmark's textures share one object,
    // so m_lod holds just the last value set for any of them.
    DWORD STDMETHODCALLTYPE SetLOD (DWORD lod) override { const DWORD old = m_lod; m_lod = lod; return old; }
    DWORD STDMETHODCALLTYPE GetLOD () override { return m_lod; }
    // Seven levels are the full chain of a 64 x 64 texture (64, 32, 16, 8, 4, 2, 1), in agreement
    // with the levels field set below.
    DWORD STDMETHODCALLTYPE GetLevelCount () override { return 7; }
    HRESULT STDMETHODCALLTYPE SetAutoGenFilterType (D3DTEXTUREFILTERTYPE) override { return E_FAIL; }
    D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType () override { return D3DTEXF_NONE; }
    void STDMETHODCALLTYPE GenerateMipSubLevels () override {}

private:
    DWORD m_lod = 0;
};

void BenchBalance () {
    const uint32_t count = 5000;
    DxContext * context = new DxContext();
    context->frameNumber = 1;
    // The list needs the offset of the link inside DxTexture before the first LinkHead.
    context->texList.SetLinkOffset(&DxTexture::link);
    CNullTexture null;
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> distance(1, 1000);
    // Sized once and never grown: the list links the elements in place, so a reallocation would
    // leave it pointing at freed memory.
    std::vector<DxTexture> textures(count);
    uint64_t all = 0;
    for (uint32_t i = 0; i < count; ++i) {
        DxTexture & t = textures[i];
        t.texture   = &null;
        t.context   = context;
        t.m_textureId = i;
        t.managed   = true;
        t.width = t.height = 64;
        t.levels    = 7;
        t.bits      = 32;
        t.skip      = rng() % 3;
        // The size follows from the skip just drawn, so skip must be set first.
        t.bytes     = DxTexBytes(64, 64, 7, 32, t.skip);
        // Equal to the context's frameNumber, which marks every texture as drawn in the current
        // frame.
        t.lastUsedFrame = 1;
        t.distance  = distance(rng);
        context->texList.LinkHead(&t);
        all += t.bytes;
    }
    std::vector<uint32_t> skips(count);
    for (uint32_t i = 0; i < count; ++i)
        skips[i] = textures[i].skip;
    // The budget is half of what the textures take, so every balance starts well over it and has
    // work to do.
    context->videoMemory = (uint32_t)(all / 2);
    const double balance = BenchTime([&] {
        // Balancing can change the skips and the byte total, so both are put back before each run;
        // otherwise later runs would start from an already balanced state. The reset is inside the
        // timed call.
        for (uint32_t i = 0; i < count; ++i)
            textures[i].skip = skips[i];
        context->frameResourceBytes = all;
        DxTexBalanceMemory(context, 0);
    });
    struct Key { uint32_t skip; float distance; };
    std::vector<Key> keys(count);
    const double reference = BenchTime([&] {
        for (uint32_t i = 0; i < count; ++i)
            keys[i] = { skips[i], textures[i].distance };
        // Lower skips come first and, within a skip, farther textures first: (0, 900), then (0,
        // 100), then (1, 950).
        std::sort(keys.begin(), keys.end(), [] (const Key & a, const Key & b) {
            return a.skip != b.skip ? a.skip < b.skip : a.distance > b.distance;
        });
    });
    printf("balance of %u drawn textures: %.0f presents/s; std::sort of their keys: %.0f/s; ratio %.2f\n", count,
        1 / balance, 1 / reference, balance / reference);
    // The textures outlive the context, which is deleted next, so they are taken off its list
    // while the list still exists.
    context->texList.UnlinkAll();
    delete context;
}

} // namespace

int main () {
    BenchUpload();
    BenchBalance();
    return 0;
}
