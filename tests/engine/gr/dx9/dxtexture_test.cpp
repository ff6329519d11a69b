// Driver textures on a Direct3D device of the test's own, put into a driver context and
// seen through a device that records texture calls and refuses creations on request;
// the core's textures are the test's: sizes, levels, flags, candidate formats and a
// colour per level (or face).
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <map>
#include <vector>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxtex.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgfmt.h"
#include "dxforward.h"
#include "dxtest.h"

namespace {

// Runs the driver's textures through creation, detail, binding, region updates, device loss and
// video-memory balancing on a real Direct3D device. A test describes textures in its TexCore; the
// driver reads them through the call-backs in s_texCallbacks, which find them through s_texCore,
// so a description must be in place before its texture is first created or bound. CTexDevice
// stands between the driver and the device, recording calls and refusing creations, and results
// are judged by those records, by the driver's own fields and by pixels read back. One device and
// one context serve a whole suite, so SetUp and TearDown put the shared fields back around each
// test.
const uint32_t TEX_INDEX = 1;
const uint32_t BACK      = 64;        // the back buffer's side

// What a creation asked for, without the format. Whole lists of these are compared, so the order
// of creations is checked along with their sizes.
struct Created {
    UINT    width, height, levels;
    DWORD   usage;
    D3DPOOL pool;
    bool operator== (const Created & o) const {
        return width == o.width && height == o.height && levels == o.levels && usage == o.usage && pool == o.pool;
    }
};

// Records texture creations and bindings; refuses creations on request.
class CTexDevice : public CDxForwardDevice {
public:
    using CDxForwardDevice::CDxForwardDevice;

    // Attempts, refused ones included, since an entry is added before the refusal is decided.
    std::vector<Created> created;
    unsigned setTextures = 0, evictions = 0;
    // How many of the next creations to refuse. Each refusal counts it down, and Clear leaves it
    // as it is.
    unsigned failCreates = 0;
    // Holds no references, so the pointers serve for comparing with null and not for use. Clear
    // does not reset them.
    IDirect3DBaseTexture9 * lastSet[8] = {};

    void Clear () { created.clear(); setTextures = evictions = 0; }

    HRESULT STDMETHODCALLTYPE CreateTexture (UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                             D3DPOOL pool, IDirect3DTexture9 ** texture, HANDLE * shared) override {
        // System-memory textures are staging copies for read-back and updates. They go straight
        // through, so they neither use up a refusal nor change the counts that tests compare.
        if (pool != D3DPOOL_SYSTEMMEM) {
            created.push_back({ width, height, levels, usage, pool });
            if (failCreates) {
                --failCreates;
                return D3DERR_OUTOFVIDEOMEMORY;
            }
        }
        return m_inner->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
    }
    HRESULT STDMETHODCALLTYPE EvictManagedResources () override {
        ++evictions;
        return m_inner->EvictManagedResources();
    }
    HRESULT STDMETHODCALLTYPE SetTexture (DWORD stage, IDirect3DBaseTexture9 * texture) override {
        ++setTextures;
        // Direct3D 9 also has sampler numbers far above 7, for displacement maps and vertex
        // textures; those are counted and forwarded but have no slot here.
        if (stage < 8)
            lastSet[stage] = texture;
        return m_inner->SetTexture(stage, texture);
    }
};

// The core's textures of the test, by id.
struct TexDesc {
    uint32_t              type = DDI_TEXTURE_2D;
    uint32_t              width = 16, height = 16, levels = 1, flags = 0;
    std::vector<uint32_t> formats{ GR_FORMAT_ARGB8888 };   // candidates in order
    // When there are fewer colours than levels, the last one serves for the rest. A cube needs
    // six, as the face is used as the index without a limit.
    std::vector<uint32_t> colors{ 0xFF808080 };            // by level (cube: by face)
    uint32_t              rectColor = 0xFF00FF00;          // what region updates write
};
// The counts record how often the driver called back to release a texture's bits and to mark an id
// as held.
struct TexCore {
    std::map<uint32_t, TexDesc> textures;
    unsigned                    released = 0, held = 0;
};
// Set by SetUp to the running test's own textures and null between tests, so the call-backs may
// run only while a test is active.
TexCore * s_texCore;

// An unknown id fails the check, but the lookup then adds a default description, so the driver
// gets usable values and the test goes on.
const TexDesc & Desc (uint32_t id) {
    EXPECT_TRUE(s_texCore->textures.count(id)) << "texture " << id;
    return s_texCore->textures[id];
}

// Writes only the two 32-bit formats. Textures of other formats keep whatever memory the driver
// passed, so tests of those look at the format chosen and not at pixels. Rows are stepped by the
// pitch, which may be larger than four bytes times the width.
void Fill (void * bits, uint32_t format, uint32_t pitch, uint32_t width, uint32_t height, uint32_t color) {
    if (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_XRGB8888)
        return;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            memcpy((uint8_t *)bits + y * pitch + 4 * x, &color, 4);
}

uint32_t GetType (uint32_t id) { return Desc(id).type; }
void GetDesc (uint32_t id, Coord2u * dims, uint32_t * levels, uint32_t * flags) {
    const TexDesc & desc = Desc(id);
    *dims   = { desc.width, desc.height };
    *levels = desc.levels;
    *flags  = desc.flags;
}
// The driver asks for candidates by index; a return of 0 past the last one tells it that the list
// has ended.
uint32_t GetFormat (uint32_t id, uint32_t index, uint32_t * format, uint32_t * bits) {
    const TexDesc & desc = Desc(id);
    if (index >= desc.formats.size())
        return 0;
    *format = desc.formats[index];
    *bits   = ImgFmtGetBitCount((EGrFormat)*format);
    return 1;
}
// Level sizes halve down to a minimum of 1, so the smaller side of an oblong texture is filled as
// one pixel and not as nothing.
void Blt (uint32_t id, void * bits, uint32_t format, uint32_t pitch, uint32_t level) {
    const TexDesc & desc = Desc(id);
    Fill(bits, format, pitch, std::max(desc.width >> level, 1u), std::max(desc.height >> level, 1u),
        desc.colors[std::min<size_t>(level, desc.colors.size() - 1)]);
}
// Cube faces are square, so the width serves for both sides. The colour depends on the face alone
// and is the same on each level.
void CubeBlt (uint32_t id, uint32_t face, void * bits, uint32_t format, uint32_t pitch, uint32_t level) {
    const TexDesc & desc = Desc(id);
    Fill(bits, format, pitch, std::max(desc.width >> level, 1u), std::max(desc.width >> level, 1u), desc.colors[face]);
}
// bits[level] is the corner of the whole level, so the position has to be added here. With a
// position of (4, 6) and a rectangle of 12 by 3, level 1 is written from (2, 3), 6 wide and 1
// high.
void BltRect (uint32_t id, void * const bits[], uint32_t format, const Coord2u * pos, const Coord2u *,
              const uint32_t pitches[], const Rect2u * rect, uint32_t levels) {
    const TexDesc & desc = Desc(id);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t x = pos->x >> level, y = pos->y >> level;
        uint8_t * at = (uint8_t *)bits[level] + y * pitches[level] + 4 * x;
        Fill(at, format, pitches[level], std::max((rect->x1 - rect->x0) >> level, 1u),
            std::max((rect->y1 - rect->y0) >> level, 1u), desc.rectColor);
    }
}
void ReleaseBits (uint32_t) { ++s_texCore->released; }
// Counters add up until a test zeroes them; the present test does so before each frame.
uint32_t s_counters[GR_COUNTERS];
void AddCounter (uint32_t counter, uint32_t delta) {
    s_counters[counter] += delta;
}
// Counts calls without looking at the last argument, so holding an id and letting it go would
// count alike.
void IdSetHeld (uint32_t, uint32_t type, uint32_t) {
    EXPECT_EQ(DDI_TYPE_TEXTURE, type);
    ++s_texCore->held;
}

// Starts from the table of plain answers and replaces the texture, hold and counter entries, so
// calls for titles, modes and metrics still get the defaults.
DdiCallbacks TexCoreCallbacks () {
    DdiCallbacks table = DxTestCallbacks();
    table.DdiTextureGetType   = GetType;
    table.DdiTextureGetDesc   = GetDesc;
    table.DdiTextureGetFormat = GetFormat;
    table.DdiTextureBlt       = Blt;
    table.DdiTextureCubeBlt   = CubeBlt;
    table.DdiTextureBltRect   = BltRect;
    table.DdiTextureReleaseBits = ReleaseBits;
    table.DdiIdSetHeld        = IdSetHeld;
    table.DdiPerfAddCounter   = AddCounter;
    return table;
}
// The create command carries only the address of this table, so the table is a static that
// outlives the driver's device.
const DdiCallbacks s_texCallbacks = TexCoreCallbacks();
const DdiCmdCreateDevice s_create = { { sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE }, 0, &s_texCallbacks };

template <class T>
uint32_t TexSend (const T & record) {
    return DxDdiEntry(TEX_INDEX, sizeof(record), &record);
}
// DDI_INVALID_ID as the target means the back buffer; a non-zero depth asks for a depth buffer
// with it.
uint32_t SetTarget (uint32_t id, uint32_t depth) {
    return TexSend(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET }, id, depth });
}

// The order of the members has to match the vertex format set in DrawQuad: transformed position,
// diffuse colour, then one pair of texture coordinates.
struct QuadVertex {
    float    x, y, z, rhw;
    uint32_t color;
    float    u, v;
};

// Owns the suite's device and context as statics and a fresh set of texture descriptions per test.
// The helpers below create, find, bind and read textures by id.
class TextureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite () {
        // Direct3D has to be bound before DxTestCreateDevice can use it. The matching release is
        // inside DxTestDestroyDevice.
        DxBindAcquire();
        ASSERT_EQ(DDI_RESULT_OK, DxDdiEntry(TEX_INDEX, sizeof(DdiCmdCreateDevice), &s_create));
        s_context = DxContextGet(TEX_INDEX);
        ASSERT_TRUE(s_context);
        IDirect3DDevice9 * inner = DxTestCreateDevice(s_context, BACK, BACK);
        ASSERT_TRUE(inner);
        s_device = new CTexDevice(inner);
        // The test puts its device into the context itself, so it also has to fill in what
        // describes that device: the depth format, which must be the D24S8 the device was made
        // with, the back buffer's description and the display mode.
        s_context->device      = s_device;
        s_context->depthFormat = D3DFMT_D24S8;
        IDirect3DSurface9 * back = nullptr;
        inner->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        back->GetDesc(&s_context->backBufferDesc);
        // A surface that is kept holds a reference on its device, and the suite's tear-down
        // expects the device's last reference to be the wrapper's.
        back->Release();
        DxBindGet()->GetAdapterDisplayMode(0, &s_context->deviceMode);
    }
    static void TearDownTestSuite () {
        // Resources hold references on their device, so a texture or surface that the driver
        // failed to release keeps the count above zero and shows up here.
        EXPECT_TRUE(DxTestDestroyDevice(TEX_INDEX, s_device)) << "the device outlived its wrapper";
        s_context = nullptr;
    }
    void SetUp () override {
        // When the suite's set-up failed there is no device; stopping here keeps the test body
        // from using a null pointer.
        ASSERT_TRUE(s_device);
        s_texCore = &m_core;
        s_context->adapter.compatFlags = 0;
        s_context->texDetail  = 0;
        s_context->videoMemory = 0;
        // A known frame number, which tests compare with the frames the driver stores in textures
        // and in texLastReduction.
        s_context->frameNumber = 10;
        s_context->frameResourceBytes = 0;
        // The format masks depend on the compat flags, so the query has to come after the flags
        // are cleared; otherwise the limits a previous test asked for would remain.
        DxTexQueryFormats(s_context);
        s_device->Clear();
    }
    void TearDown () override {
        // Runs after tests that stopped halfway too, so the scene is ended and surfaces, target
        // and lost state are reset whether or not the test used them. s_texCore is cleared last,
        // because its textures have to be there for any call-back the release makes.
        DxSceneEnd(s_context);
        DxTexReleaseAll(s_context, true);
        DxSurfaceRelease(&s_context->targetDepth);
        DxSurfaceRelease(&s_context->backBuffer);
        DxSurfaceRelease(&s_context->backBufferDepth);
        s_context->targetDepthWidth = s_context->targetDepthHeight = 0;
        s_context->devRenderTarget = DDI_INVALID_ID;
        s_context->devLost = false;
        s_texCore = nullptr;
    }

    static uint32_t Command (const void * record, uint32_t bytes) { return DxDdiEntry(TEX_INDEX, bytes, record); }
    // A new id gets the defaults of TexDesc. The reference stays valid while more ids are added,
    // because a std::map does not move its elements.
    TexDesc & Add (uint32_t id) { return m_core.textures[id]; }
    // A 2-D texture of n levels, level k filled with colors[k].
    TexDesc & AddMip (uint32_t id, uint32_t side, std::vector<uint32_t> colors, uint32_t flags = 0) {
        TexDesc & desc = Add(id);
        desc.width = desc.height = side;
        desc.levels = (uint32_t)colors.size();
        desc.colors = colors;
        desc.flags  = flags;
        return desc;
    }
    // Null when the driver has no entry for the id. An entry can also exist without a Direct3D
    // texture, after a refused creation or a device loss, so tests check both.
    static DxTexture * Tex (uint32_t id) { return DxTexFind(s_context, id); }
    static DWORD Lod (uint32_t id) { return Tex(id)->texture->GetLOD(); }
    // Binds one sampler. Samplers that an earlier call used beyond the first are unbound by the
    // same call.
    static void Bind (uint32_t id, float distance = 1.0f) { DxTexBind(s_context, 1, &id, distance); }

    // Pixel (x, y) of a level (or cube face) of a texture the CPU can read.
    static uint32_t Pixel (IDirect3DSurface9 * surface, uint32_t x, uint32_t y) {
        D3DLOCKED_RECT lock;
        // An odd value no test expects, so a failed lock shows up as a wrong pixel and not as a
        // crash.
        if (FAILED(surface->LockRect(&lock, nullptr, D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        uint32_t pixel;
        memcpy(&pixel, (const uint8_t *)lock.pBits + y * lock.Pitch + 4 * x, 4);
        surface->UnlockRect();
        return pixel;
    }
    static uint32_t LevelPixel (uint32_t id, uint32_t level, uint32_t x, uint32_t y) {
        IDirect3DSurface9 * surface = nullptr;
        // Right for 2-D textures only, as a cube hands out its surfaces by face. The level must
        // also be lockable, which managed textures are and render targets are not.
        static_cast<IDirect3DTexture9 *>(Tex(id)->texture)->GetSurfaceLevel(level, &surface);
        const uint32_t pixel = Pixel(surface, x, y);
        surface->Release();
        return pixel;
    }

    // Draws a quad over the whole back buffer with the texture bound on sampler 0 (white
    // diffuse, texture times diffuse) and reads its centre.
    static uint32_t DrawQuad (uint32_t id) {
        // Sets states and draws on the inner device, so that the counts in the wrapper come from
        // the driver's own calls.
        IDirect3DDevice9 * device = s_device->Inner();
        EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
        EXPECT_EQ(D3D_OK, device->BeginScene());
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // The vertex format was changed behind the driver's back. Clearing the remembered one
        // keeps the driver from taking its old format as still set.
        s_context->shadow.fvf = 0;
        Bind(id);
        // Direct3D 9 puts pixel centres at whole coordinates, so the quad is moved by half a pixel
        // to line texels up with pixels. On a 64-pixel side a 64-texel level then maps one to one.
        const float side = (float)BACK;
        const QuadVertex quad[] = {
            { -0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0 }, { side - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0 },
            { -0.5f, side - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1 }, { side - 0.5f, side - 0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1 },
        };
        EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)));
        EXPECT_EQ(D3D_OK, device->EndScene());
        // Back to the values a device with an automatic depth buffer starts with, as the driver
        // was not told about the change.
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        IDirect3DSurface9 * back = nullptr, * copy = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        // GetRenderTargetData copies only into a system-memory surface of the same size and format
        // as the source.
        device->CreateOffscreenPlainSurface(BACK, BACK, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        // Colours read below are masked to 24 bits, so this value cannot pass for one when the
        // copy fails. The mask is needed because the X channel of the back buffer carries no
        // defined alpha.
        uint32_t pixel = 0xDEADBEEF;
        if (back && copy && device->GetRenderTargetData(back, copy) == D3D_OK)
            pixel = Pixel(copy, BACK / 2, BACK / 2) & 0xFFFFFF;
        if (copy)
            copy->Release();
        if (back)
            back->Release();
        return pixel;
    }

    static CTexDevice * s_device;
    static DxContext *  s_context;
    TexCore             m_core;
};
CTexDevice * TextureTest::s_device;
DxContext *  TextureTest::s_context;

// One bit per format number, so the numbers have to be below 32.
uint32_t Bits (std::initializer_list<uint32_t> formats) {
    uint32_t bits = 0;
    for (uint32_t format : formats)
        bits |= 1u << format;
    return bits;
}

//===========================================================================
// Formats and sizes
//===========================================================================
TEST(DxTexBytes, SkipsLevelsAndDoesNotOverflow) {
    // The size is width * height * bits / 8 after the skipped levels, times 4/3 for a texture with
    // more than one level, rounded down. 256 by 256 at 32 bits with 2 levels skipped is 64 * 64 *
    // 4 * 4 / 3 = 21845. In the 4-bit row five halvings leave 8 by 1, which is 4 bytes and then 5.
    struct Case { uint32_t width, height, levels, bits, skip; uint64_t bytes; };
    const Case cases[] = {
        { 256, 256, 9, 32, 0, 256 * 256 * 4 * 4 / 3 },
        { 256, 256, 9, 32, 2, 64 * 64 * 4 * 4 / 3 },
        { 256, 256, 1, 32, 2, 256 * 256 * 4 },          // one level: the skip counts as 0
        { 256, 4, 9, 4, 5, 8 * 1 / 2 * 4 / 3 },        // sides stop at 1
        { 16384, 16384, 15, 32, 0, (uint64_t)16384 * 16384 * 4 * 4 / 3 },   // 2^33 bits before the division
        { 16384, 16384, 1, 32, 0, (uint64_t)1 << 30 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.bytes, DxTexBytes(c.width, c.height, c.levels, c.bits, c.skip)) << c.width << " x " << c.height;
    // A format may have no Direct3D counterpart at all; creation then has to move on to another
    // candidate.
    EXPECT_EQ(D3DFMT_UNKNOWN, DxTexD3dFormat(GR_FORMAT_AL8));
    EXPECT_EQ(D3DFMT_DXT5, DxTexD3dFormat(GR_FORMAT_DXTN));
    EXPECT_FALSE(DxTexFormatHasAlpha(GR_FORMAT_DXTL));
}

// Bit n of a mask stands for format number n. The flag against 32-bit textures takes the same
// formats out of both masks. The flag against render targets empties the target mask and takes
// both capability flags away, while sampled formats stay as they were.
TEST_F(TextureTest, ProbingGivesWhatTheAdapterTakes) {
    const uint32_t textures = Bits({ 0, 1, 2, 3, 5, 6, 7, 8, 11, 12, 14, 15, 16, 17, 18, 19, 21, 22 });
    const uint32_t targets  = Bits({ 0, 1, 5, 6, 7, 11, 12, 14 });
    struct Case { uint32_t compat, textures, targets; bool caps; };
    const Case cases[] = {
        { 0, textures, targets, true },
        { COMPAT_NO_32_BIT_TEXTURES, textures & ~Bits({ 0, 1, 4 }), targets & ~Bits({ 0, 1, 4 }), true },
        { COMPAT_NO_RENDER_TARGETS, textures, 0, false },
    };
    for (const Case & c : cases) {
        s_context->adapter.compatFlags = c.compat;
        // Set before each query, so that the last case shows the query clearing them and not
        // merely leaving them off.
        s_context->adapter.capFlags |= DX_CAPS_RENDER_TARGETS | DX_CAPS_RENDER_TARGET_ALPHA;
        DxTexQueryFormats(s_context);
        EXPECT_EQ(c.textures, s_context->texFormats) << std::hex << c.compat;
        EXPECT_EQ(c.targets, s_context->texSupportedRenderTargets) << std::hex << c.compat;
        EXPECT_EQ(c.caps, (s_context->adapter.capFlags & DX_CAPS_RENDER_TARGETS) != 0);
        EXPECT_EQ(c.caps, (s_context->adapter.capFlags & DX_CAPS_RENDER_TARGET_ALPHA) != 0);
    }
}

//===========================================================================
// Creation
//===========================================================================
TEST_F(TextureTest, CandidatesTheAdapterRefusesFallBack) {
    // RGB 888 takes the core's next candidate; AL 8 without one gets the placeholder.
    Add(1).formats = { GR_FORMAT_RGB888, GR_FORMAT_XRGB8888 };
    // The only candidate, and one without a Direct3D format, so the search runs out.
    Add(2).formats = { GR_FORMAT_AL8 };
    // DXT1 for a texture needing alpha where the adapter's DXT1 alpha is unreliable.
    TexDesc & dxt = Add(3);
    dxt.formats = { GR_FORMAT_DXT1, GR_FORMAT_DXT5 };
    dxt.flags   = DX_TEX_NEEDS_ALPHA;
    // A 16-bit target beside a 32-bit back buffer.
    TexDesc & target = Add(4);
    target.formats = { GR_FORMAT_RGB565, GR_FORMAT_XRGB8888 };
    target.flags   = DDI_TEXTURE_RENDER_TARGET;
    // The two flags make the driver pass over the first candidate of textures 3 and 4. They are
    // set only now, after SetUp queried the formats, as they act when a texture is created.
    s_context->adapter.compatFlags = COMPAT_NO_DXT1_ALPHA | COMPAT_RENDER_TARGET_16_NEEDS_16;

    EXPECT_EQ((uint32_t)GR_FORMAT_XRGB8888, DxTexCreate(s_context, 1)->m_format);
    // The alpha is forced on both sides because XRGB 8888 does not define its top byte.
    EXPECT_EQ(0xFF808080u, LevelPixel(1, 0, 3, 3) | 0xFF000000);
    DxTexture * placeholder = DxTexCreate(s_context, 2);
    // An id without a usable format still gets a real texture, 4 texels wide with one level, so it
    // can be bound like the others.
    EXPECT_EQ(DX_TEX_NO_FORMAT, placeholder->m_format);
    D3DSURFACE_DESC desc;
    static_cast<IDirect3DTexture9 *>(placeholder->texture)->GetLevelDesc(0, &desc);
    EXPECT_EQ(D3DFMT_A4R4G4B4, desc.Format);
    EXPECT_EQ(4u, desc.Width);
    EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
    EXPECT_EQ(1u, placeholder->texture->GetLevelCount());
    EXPECT_EQ((uint32_t)GR_FORMAT_DXT5, DxTexCreate(s_context, 3)->m_format);
    EXPECT_EQ((uint32_t)GR_FORMAT_XRGB8888, DxTexCreate(s_context, 4)->m_format);
    EXPECT_FALSE(Tex(4)->managed);
    // One call for each of the four creations, the placeholder included.
    EXPECT_EQ(4u, s_texCore->held);

    s_context->adapter.compatFlags = 0;
    // Destroyed first so that the ids are created afresh; without the flags the same descriptions
    // now take their first candidates.
    DxTexDestroy(s_context, 3);
    DxTexDestroy(s_context, 4);
    EXPECT_EQ((uint32_t)GR_FORMAT_DXT1, DxTexCreate(s_context, 3)->m_format);
    EXPECT_EQ((uint32_t)GR_FORMAT_RGB565, DxTexCreate(s_context, 4)->m_format);
}

// Texture 1 has both flags and texture 2 neither, so the priorities differ and the core's bits are
// released exactly once.
TEST_F(TextureTest, FlagsGivePriorityAndReleaseTheCoresBits) {
    Add(1).flags = DX_TEX_PRIORITY | DDI_TEXTURE_TRANSFER_DEVICE;
    Add(2);
    EXPECT_EQ(1u, DxTexCreate(s_context, 1)->texture->GetPriority());
    EXPECT_EQ(0u, DxTexCreate(s_context, 2)->texture->GetPriority());
    EXPECT_EQ(1u, s_texCore->released);
}

TEST_F(TextureTest, TargetsRetryOnceAfterEvictionOthersAreLeftWithout) {
    Add(1).flags = DDI_TEXTURE_RENDER_TARGET;
    Add(2).flags = DDI_TEXTURE_RENDER_TARGET;
    Add(3);
    // One refusal: the first attempt fails, managed resources are evicted and the second attempt
    // succeeds, which makes two recorded creations.
    s_device->failCreates = 1;
    EXPECT_TRUE(DxTexCreate(s_context, 1)->texture);
    EXPECT_EQ(1u, s_device->evictions);
    EXPECT_EQ(2u, s_device->created.size());
    // Two refusals use up both attempts. There is no third, so the texture stays missing after one
    // more eviction.
    s_device->failCreates = 2;
    EXPECT_FALSE(DxTexCreate(s_context, 2)->texture);
    EXPECT_EQ(2u, s_device->evictions);
    // A managed texture is tried once and causes no eviction: 2 + 2 + 1 = 5 attempts in all.
    s_device->failCreates = 1;
    EXPECT_FALSE(DxTexCreate(s_context, 3)->texture);
    EXPECT_EQ(2u, s_device->evictions);
    EXPECT_EQ(5u, s_device->created.size());
    // Without a Direct3D texture the id has no surface.
    uint32_t format, width, height;
    IDirect3DSurface9 * surface;
    // For an id without a texture the surface is set to null along with the error. Asking for a
    // render target gives a different error, as texture 3 is not one.
    EXPECT_EQ(DDI_RESULT_OUT_OF_VIDMEM, DxTexGetSurface(s_context, 3, false, false, &format, &width, &height, &surface));
    EXPECT_EQ(nullptr, surface);
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, DxTexGetSurface(s_context, 3, false, true, &format, &width, &height, &surface));
}

TEST_F(TextureTest, CubeFacesHoldTheirColours) {
    TexDesc & cube = Add(1);
    cube.type   = DDI_TEXTURE_CUBE;
    cube.levels = 3;
    cube.colors = { 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00 };
    // Has to come before the creation, because this is where the number of levels is decided:
    // three are described and one is made.
    s_context->adapter.capFlags &= ~DX_CAPS_CUBE_MIP_FILTER;
    DxTexture * texture = DxTexCreate(s_context, 1);
    EXPECT_EQ(1u, texture->texture->GetLevelCount());       // no mip filtering of cubes here
    for (uint32_t face = 0; face < 6; ++face) {
        IDirect3DSurface9 * surface = nullptr;
        static_cast<IDirect3DCubeTexture9 *>(texture->texture)->GetCubeMapSurface((D3DCUBEMAP_FACES)face, 0, &surface);
        EXPECT_EQ(cube.colors[face], Pixel(surface, 5, 9)) << "face " << face;
        surface->Release();
    }
}

//===========================================================================
// Detail
//===========================================================================
TEST_F(TextureTest, DetailSkipsTopLevelsOfManagedTextures) {
    const std::vector<uint32_t> nine = { 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00,
        0xFF808080, 0xFF404040, 0xFFC0C0C0 };
    AddMip(1, 256, nine);
    AddMip(2, 256, nine, DX_TEX_SKIP_ONE_LESS);
    AddMip(3, 256, nine, DX_TEX_NEVER_SKIP);
    AddMip(4, 4, { 0xFF0000FF, 0xFF00FF00, 0xFFFF0000 });
    Add(5).flags = DDI_TEXTURE_RENDER_TARGET;
    // Set before the textures are made, so this part checks the skip chosen at creation;
    // DxTexSetDetail further down checks the change on existing textures.
    s_context->texDetail = 2;
    for (uint32_t id = 1; id <= 5; ++id)
        DxTexCreate(s_context, id);
    EXPECT_EQ(2u, Lod(1));
    EXPECT_EQ(1u, Lod(2));
    EXPECT_EQ(0u, Lod(3));
    // The 4 by 4 texture keeps its levels even though it has three of them, and a render target
    // keeps its top level too.
    EXPECT_EQ(0u, Lod(4));
    EXPECT_EQ(0u, Tex(5)->skip);
    // The counted size follows the skip: 64 * 64 * 4 * 4 / 3 = 21845 bytes instead of 349525.
    EXPECT_EQ(DxTexBytes(256, 256, 9, 32, 2), Tex(1)->bytes);
    // This count is for levels taken by memory balancing; those skipped through the detail setting
    // do not enter it, here or after the changes below.
    EXPECT_EQ(0u, s_context->texReducedCount);
    // A full-size quad samples the first level kept.
    EXPECT_EQ(0xFF0000u, DrawQuad(1));

    DxTexSetDetail(s_context, 0);
    EXPECT_EQ(0u, Lod(1));
    EXPECT_EQ(0u, Lod(2));
    EXPECT_EQ(0x0000FFu, DrawQuad(1));
    DxTexSetDetail(s_context, 20);               // no more than the last level
    // Nine levels make 8 the last index. Texture 2 would skip 19 after its one less, and stops at
    // the same place.
    EXPECT_EQ(8u, Lod(1));
    EXPECT_EQ(8u, Lod(2));
    EXPECT_EQ(0u, s_context->texReducedCount);
    DxTexSetDetail(s_context, 1);
    EXPECT_EQ(1u, Lod(1));
    EXPECT_EQ(0u, Lod(2));
    EXPECT_EQ(0u, s_context->texReducedCount);
}

//===========================================================================
// Binding
//===========================================================================
TEST_F(TextureTest, BindingSendsOnlyChangesAndNeverLeavesAnotherTexture) {
    Add(1).colors = { 0xFFFF0000 };
    Add(2).colors = { 0xFF00FF00 };
    TexDesc & huge = Add(3);
    huge.width = 32768;                          // more than the device takes
    EXPECT_EQ(0xFF0000u, DrawQuad(1));
    // The count is taken after texture 1 is bound, so the checks that follow measure only the
    // calls made from here on.
    const unsigned sets = s_device->setTextures;
    Bind(1);
    EXPECT_EQ(sets, s_device->setTextures);

    // Two samplers, then one: the second is unbound; an id of none unbinds its sampler.
    const uint32_t two[] = { 1, 2 };
    // Sampler 0 already has texture 1, so only sampler 1 is sent; going back to one texture then
    // costs one call, which sets sampler 1 to null.
    DxTexBind(s_context, 2, two, 1.0f);
    EXPECT_EQ(sets + 1, s_device->setTextures);
    Bind(1);
    EXPECT_EQ(sets + 2, s_device->setTextures);
    EXPECT_EQ(nullptr, s_device->lastSet[1]);
    const uint32_t none[] = { DDI_INVALID_ID };
    DxTexBind(s_context, 1, none, 1.0f);
    EXPECT_EQ(nullptr, s_device->lastSet[0]);
    EXPECT_EQ(DDI_INVALID_ID, s_context->texBound[0]);

    // The texture the device refuses: sampled as none, not as texture 1, and not taken
    // as bound, so that the next draw tries again.
    EXPECT_EQ(0xFF0000u, DrawQuad(1));
    EXPECT_NE(0xFF0000u, DrawQuad(3));
    EXPECT_FALSE(Tex(3)->texture);
    EXPECT_EQ(nullptr, s_device->lastSet[0]);
    // The driver's record stays at none even though texture 3 was asked for. Had it stored the id,
    // the next bind would look unchanged and be skipped.
    EXPECT_EQ(DDI_INVALID_ID, s_context->texBound[0]);
    DxTexUnbindAll(s_context);
    EXPECT_EQ(0u, s_context->texSamplersInUse);
}

TEST_F(TextureTest, UseCountsBytesOncePerFrameAndKeepsTheNearestDistance) {
    // Seven levels for a side of 64. The colours do not matter here, only how many there are.
    AddMip(1, 64, { 1, 2, 3, 4, 5, 6, 7 });
    Add(2);
    Bind(1, 5.0f);
    Bind(2, 1.0f);
    Bind(1, 3.0f);
    Bind(2, 1.0f);
    Bind(1, 9.0f);
    // Texture 1 was bound at 5, 3 and 9, so the nearest is 3. Three binds still add its bytes only
    // once, and the last bind puts it at the head of the list.
    EXPECT_EQ(3.0f, Tex(1)->distance);
    EXPECT_EQ(Tex(1)->bytes + Tex(2)->bytes, s_context->frameResourceBytes);
    EXPECT_EQ(Tex(1), s_context->texList.Head());
    // The used textures of a frame (command 33): made when missing and counted.
    s_context->frameNumber = 11;
    Add(40);
    // Three words of header (size, command and the number of mask words) and then two mask words.
    // Bit i of mask word w names id 32 * w + i, so bit 8 of the second word is id 40.
    std::vector<uint32_t> record(3 + 2);
    const DdiCmdUsedTextures header = { { (uint32_t)(record.size() * 4), DDI_CMD_USED_TEXTURES }, 2 };
    memcpy(record.data(), &header, sizeof(header));
    record[3] = 1u << 2;
    record[4] = 1u << (40 - 32);
    EXPECT_EQ(DDI_RESULT_OK, Command(record.data(), (uint32_t)record.size() * 4));
    ASSERT_TRUE(Tex(40));
    EXPECT_EQ(Tex(40), s_context->texList.Head());
    // Texture 2 was in the mask and moves to frame 11, while texture 1 was not and stays at 10.
    EXPECT_EQ(11u, Tex(2)->lastUsedFrame);
    EXPECT_EQ(10u, Tex(1)->lastUsedFrame);
    // The command carries no distance, and the nearest distance of the last frame does not count
    // in a new one, so the texture is taken as infinitely far.
    EXPECT_TRUE(std::isinf(Tex(2)->distance));
}

//===========================================================================
// Region updates
//===========================================================================
TEST_F(TextureTest, RegionUpdatesChangeExactlyTheClippedRectangle) {
    TexDesc & managed = AddMip(1, 16, { 0xFF000000, 0xFF000000 });
    managed.rectColor = 0xFF00FF00;
    TexDesc & target = Add(2);
    target.flags = DDI_TEXTURE_RENDER_TARGET;
    target.rectColor = 0xFFFF0000;
    DxTexCreate(s_context, 1);
    DxTexture * rt = DxTexCreate(s_context, 2);
    IDirect3DSurface9 * level = nullptr;
    static_cast<IDirect3DTexture9 *>(rt->texture)->GetSurfaceLevel(0, &level);
    // Gives the target known contents, so that pixels outside the updated rectangle can be
    // checked.
    s_device->Inner()->ColorFill(level, nullptr, 0xFF000000);
    level->Release();

    for (uint32_t id = 1; id <= 2; ++id) {
        // The right edge of 40 lies beyond the 16-pixel side and is cut to it. The second
        // rectangle starts at 20, so nothing is left after clipping; that still succeeds and must
        // write nothing.
        const DdiCmdTextureChanged changed = { { sizeof(DdiCmdTextureChanged), DDI_CMD_TEXTURE_CHANGED }, id, 4, 6, 40, 9 };
        EXPECT_EQ(DDI_RESULT_OK, Command(&changed, sizeof(changed)));
        const DdiCmdTextureChanged empty = { { sizeof(DdiCmdTextureChanged), DDI_CMD_TEXTURE_CHANGED }, id, 20, 6, 40, 9 };
        EXPECT_EQ(DDI_RESULT_OK, Command(&empty, sizeof(empty)));
    }
    uint32_t format, width, height;
    IDirect3DSurface9 * read = nullptr;
    // The target cannot be locked itself, so this returns a readable copy of it, which the caller
    // has to release.
    ASSERT_EQ(DDI_RESULT_OK, DxTexGetSurface(s_context, 2, true, false, &format, &width, &height, &read));
    EXPECT_EQ((uint32_t)GR_FORMAT_ARGB8888, format);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // No upper limit on x is needed, as the clipped rectangle reaches the right edge.
            const bool inside = x >= 4 && y >= 6 && y < 9;
            EXPECT_EQ(inside ? 0xFF00FF00 : 0xFF000000, LevelPixel(1, 0, x, y)) << x << ", " << y;
            EXPECT_EQ(inside ? 0xFFFF0000 : 0xFF000000, Pixel(read, x, y)) << x << ", " << y;
        }
    }
    read->Release();
    // Level 1 was updated as well: (4, 6) halves to (2, 3).
    EXPECT_EQ(0xFF00FF00u, LevelPixel(1, 1, 2, 3));
}

// A target read back first has a one-level staging texture; an update of a target with
// more levels needs one of every level.
TEST_F(TextureTest, RegionUpdatesOfATargetReadBackBeforeCoverEveryLevel) {
    TexDesc & target = Add(1);
    target.flags     = DDI_TEXTURE_RENDER_TARGET;
    target.levels    = 2;
    target.rectColor = 0xFFFF0000;
    DxTexture * rt = DxTexCreate(s_context, 1);
    ASSERT_TRUE(rt->texture);
    // The test means something only if the target really has two levels, so it stops here when it
    // does not.
    ASSERT_EQ(2u, rt->texture->GetLevelCount());
    IDirect3DSurface9 * level = nullptr;
    static_cast<IDirect3DTexture9 *>(rt->texture)->GetSurfaceLevel(0, &level);
    s_device->Inner()->ColorFill(level, nullptr, 0xFF000000);
    level->Release();
    uint32_t format, width, height;
    IDirect3DSurface9 * read = nullptr;
    // This read makes the one-level staging texture that the update below must not reuse as it is.
    ASSERT_EQ(DDI_RESULT_OK, DxTexGetSurface(s_context, 1, true, true, &format, &width, &height, &read));
    read->Release();

    const DdiCmdTextureChanged changed = { { sizeof(DdiCmdTextureChanged), DDI_CMD_TEXTURE_CHANGED }, 1, 2, 2, 6, 6 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&changed, sizeof(changed)));
    ASSERT_EQ(DDI_RESULT_OK, DxTexGetSurface(s_context, 1, true, true, &format, &width, &height, &read));
    EXPECT_EQ(0xFFFF0000u, Pixel(read, 3, 3));
    // Outside the rectangle of 2 to 6 the target keeps its black, so the update did not overwrite
    // the whole level from the new staging texture.
    EXPECT_EQ(0xFF000000u, Pixel(read, 8, 8));
    read->Release();
}

//===========================================================================
// Render targets through the frame commands
//===========================================================================
TEST_F(TextureTest, TargetsAreDrawnIntoWithDepthSampledCopiedAndCaptured) {
    // Sides are 32, 128, 64 and 32, and target 4 is then widened to 256. This covers targets
    // smaller than, equal to and larger than the 64-pixel back buffer, and one larger on one side
    // only.
    for (uint32_t id : { 1u, 2u, 3u, 4u }) {
        TexDesc & target = Add(id);
        target.flags = DDI_TEXTURE_RENDER_TARGET;
        target.width = target.height = id == 2 ? 128 : id == 3 ? BACK : 32;
    }
    Add(4).width = 256;
    Add(5);                                         // not a target
    auto Clear = [] (uint32_t flags, uint32_t color) {
        return TexSend(DdiCmdClear{ { sizeof(DdiCmdClear), DDI_CMD_CLEAR }, flags, color });
    };
    EXPECT_EQ(DDI_RESULT_OK, SetTarget(1, 1));
    EXPECT_EQ(DDI_RESULT_OK, Clear(GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF2080C0));
    // The clear of depth above had to work with the back buffer's own depth surface, which a
    // 32-pixel target fits into.
    EXPECT_EQ(nullptr, s_context->targetDepth);      // the back buffer's serves
    // Larger than the back buffer: a depth surface of its own, which only grows.
    EXPECT_EQ(DDI_RESULT_OK, SetTarget(4, 1));
    ASSERT_TRUE(s_context->targetDepth);
    EXPECT_EQ(256u, s_context->targetDepthWidth);
    EXPECT_EQ(32u, s_context->targetDepthHeight);
    // Each side grows on its own: 256 by 32 followed by a target of 128 by 128 becomes 256 by 128,
    // not 128 by 128.
    EXPECT_EQ(DDI_RESULT_OK, SetTarget(2, 1));
    EXPECT_EQ(256u, s_context->targetDepthWidth);
    EXPECT_EQ(128u, s_context->targetDepthHeight);
    // Texture 5 is an ordinary managed texture, which Direct3D cannot draw into.
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, SetTarget(5, 1));

    // Capture of a target: its pixels.
    EXPECT_EQ(DDI_RESULT_OK, SetTarget(1, 0));
    // Filled with a value other than the clear colour, so pixels the capture leaves out are
    // noticed. The capture command keeps the address of this buffer and is used twice, so the
    // vector must not be resized in between.
    std::vector<uint32_t> pixels(32 * 32, 0x12345678);
    const DdiCmdCapture capture = { { sizeof(DdiCmdCapture), DDI_CMD_CAPTURE }, GrDeviceCaptureConvert,
        GR_FORMAT_ARGB8888, 32, 32, pixels.data() };
    EXPECT_EQ(DDI_RESULT_OK, Command(&capture, sizeof(capture)));
    for (uint32_t pixel : pixels)
        ASSERT_EQ(0xFF2080C0, pixel);
    // A target whose alpha is below 1 keeps its colour channels as stored, in ARGB 8888
    // and in the RGB 888 of the bitmaps the frame system writes (blue, green, red).
    EXPECT_EQ(DDI_RESULT_OK, SetTarget(2, 0));
    EXPECT_EQ(DDI_RESULT_OK, Clear(GR_CLEAR_COLOR, 0x40C08040));
    EXPECT_EQ(DDI_RESULT_OK, Command(&capture, sizeof(capture)));
    EXPECT_EQ(std::vector<uint32_t>(32 * 32, 0x40C08040), pixels);
    std::vector<uint8_t> rgb(32 * 32 * 3, 0x12), expected;
    // 0x40C08040 in memory order without its alpha: blue 0x40, green 0x80, red 0xC0, with no
    // padding between the rows of 96 bytes.
    for (unsigned i = 0; i < 32 * 32; ++i)
        expected.insert(expected.end(), { 0x40, 0x80, 0xC0 });
    const DdiCmdCapture captureRgb = { { sizeof(DdiCmdCapture), DDI_CMD_CAPTURE }, GrDeviceCaptureConvert,
        GR_FORMAT_RGB888, 32, 32, rgb.data() };
    EXPECT_EQ(DDI_RESULT_OK, Command(&captureRgb, sizeof(captureRgb)));
    EXPECT_EQ(expected, rgb);

    // Back to the back buffer; copied into a target of its size, refused for another.
    EXPECT_EQ(DDI_RESULT_OK, SetTarget(DDI_INVALID_ID, 1));
    EXPECT_EQ(DDI_RESULT_OK, Clear(GR_CLEAR_COLOR, 0xFF406080));
    const DdiCmdCopyBackBuffer copy3 = { { sizeof(DdiCmdCopyBackBuffer), DDI_CMD_COPY_BACK_BUFFER }, 3 };
    const DdiCmdCopyBackBuffer copy1 = { { sizeof(DdiCmdCopyBackBuffer), DDI_CMD_COPY_BACK_BUFFER }, 1 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&copy3, sizeof(copy3)));
    // Target 1 is 32 pixels wide against 64, and the copy does not scale.
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, Command(&copy1, sizeof(copy1)));
    uint32_t format, width, height;
    IDirect3DSurface9 * read = nullptr;
    ASSERT_EQ(DDI_RESULT_OK, DxTexGetSurface(s_context, 3, true, true, &format, &width, &height, &read));
    EXPECT_EQ(0xFF406080u, Pixel(read, 7, 50) | 0xFF000000);
    read->Release();
    // The target drawn into is sampled by a draw.
    EXPECT_EQ(0x2080C0u, DrawQuad(1));
}

TEST_F(TextureTest, TargetsOfAMultisampledBackBufferHaveTheirOwnDepth) {
    Add(1).flags = DDI_TEXTURE_RENDER_TARGET;
    // Only the description is changed, which is enough because the driver decides by it. Direct3D
    // wants the depth surface and the target to have the same multisampling, so the back buffer's
    // depth cannot serve. The value is put back right after the command so that nothing else acts
    // on it.
    s_context->backBufferDesc.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    EXPECT_EQ(DDI_RESULT_OK, SetTarget(1, 1));
    s_context->backBufferDesc.MultiSampleType = D3DMULTISAMPLE_NONE;
    EXPECT_TRUE(s_context->targetDepth);
    EXPECT_EQ(16u, s_context->targetDepthWidth);
    EXPECT_EQ(DDI_RESULT_OK, SetTarget(DDI_INVALID_ID, 1));
}

using TextureDeathTest = TextureTest;
// The suite's name ends in DeathTest so that GoogleTest runs it before the others. The statement
// runs in a child process that ends with the assertion, so texture and target in this process are
// untouched.
TEST_F(TextureDeathTest, DestroyingTheCurrentTargetAsserts) {
    Add(1).flags = DDI_TEXTURE_RENDER_TARGET;
    EXPECT_EXIT({
        SetTarget(1, 0);
        TexSend(DdiCmdDestroy{ { sizeof(DdiCmdDestroy), DDI_CMD_DESTROY }, DDI_TYPE_TEXTURE, 1 });
    }, ::testing::ExitedWithCode(1), "textureId != IDxDeviceGetRenderTarget");
}

//===========================================================================
// Loss and restore
//===========================================================================
TEST_F(TextureTest, RestoreRemakesTargetsThenPriorityThenLargestFirst) {
    // Targets (default pool) lose their textures; two managed ones the device refused
    // are tried again; one lost target is dropped by command 34 meanwhile.
    auto AddTarget = [this] (uint32_t id, uint32_t side) {
        TexDesc & desc = Add(id);
        desc.flags = DDI_TEXTURE_RENDER_TARGET;
        desc.width = desc.height = side;
    };
    AddTarget(1, 16);
    AddTarget(2, 64);
    AddTarget(3, 32);
    AddMip(4, 16, { 0xFF102030 });
    AddMip(5, 8, { 0xFF405060 }, DX_TEX_PRIORITY);
    AddMip(6, 32, { 0xFF708090 });
    AddMip(7, 16, { 0xFFA0B0C0 });
    for (uint32_t id = 1; id <= 4; ++id)
        DxTexCreate(s_context, id);
    // The two refusals fall on textures 5 and 6, since managed textures are not retried; texture 7
    // is then made normally.
    s_device->failCreates = 2;
    DxTexCreate(s_context, 5);
    DxTexCreate(s_context, 6);
    DxTexCreate(s_context, 7);
    Bind(7);

    s_context->devLost = true;
    // With false, the entries and the managed textures stay and only the default-pool textures go,
    // as Direct3D demands before a reset. The samplers are unbound too, though texture 7 was
    // bound.
    DxTexReleaseAll(s_context, false);
    EXPECT_EQ(0u, s_context->texSamplersInUse);
    for (uint32_t id = 1; id <= 3; ++id)
        EXPECT_FALSE(Tex(id)->texture) << id;
    EXPECT_TRUE(Tex(4)->texture);
    // Target 3 has no texture to update at this point, so the command drops its entry and the
    // core's next use would make it anew.
    const DdiCmdTextureChanged changed = { { sizeof(DdiCmdTextureChanged), DDI_CMD_TEXTURE_CHANGED }, 3, 0, 0, 4, 4 };
    EXPECT_EQ(DDI_RESULT_OK, Command(&changed, sizeof(changed)));
    EXPECT_FALSE(Tex(3));

    s_context->devLost = false;
    // Forgets the creations above, so the list below holds only what the restore made.
    s_device->Clear();
    DxTexRestore(s_context);
    // Targets come first, the larger before the smaller. Then the priority texture of 8 by 8 goes
    // ahead of the 32 by 32 one. Textures 4 and 7 are absent because they never lost theirs.
    const std::vector<Created> order = {
        { 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT }, { 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT },
        { 8, 8, 1, 0, D3DPOOL_MANAGED }, { 32, 32, 1, 0, D3DPOOL_MANAGED },
    };
    EXPECT_EQ(order, s_device->created);
    EXPECT_EQ(0xFF102030u, LevelPixel(4, 0, 1, 1));
    // The refused texture was filled when it was finally made, not just created.
    EXPECT_EQ(0xFF708090u, LevelPixel(6, 0, 1, 1));
    EXPECT_FALSE(Tex(3));
}

//===========================================================================
// Video memory
//===========================================================================
// Six 64 x 64 textures of seven levels (21,845 bytes each at full detail) bound in this
// frame at distances 1..6 (texture k at distance k).
class BalanceTest : public TextureTest {
protected:
    // 21845 bytes. With one level skipped a texture takes 32 * 32 * 4 * 4 / 3 = 5461, so each
    // reduction frees 16384.
    static const uint32_t FULL = 64 * 64 * 4 * 4 / 3;
    void SetUp () override {
        TextureTest::SetUp();
        for (uint32_t id = 1; id <= 6; ++id)
            AddMip(id, 64, { 1, 2, 3, 4, 5, 6, 7 });
    }
    void Use (uint32_t flagsOf3 = 0) {
        // The flags have to be set before the loop, because the first bind creates the texture and
        // reads them.
        m_core.textures[3].flags = flagsOf3;
        for (uint32_t id = 1; id <= 6; ++id)
            Bind(id, (float)id);
    }
    std::vector<uint32_t> Skips () {
        std::vector<uint32_t> skips;
        for (uint32_t id = 1; id <= 6; ++id)
            skips.push_back(Tex(id)->skip);
        return skips;
    }
};

TEST_F(BalanceTest, OverBudgetAtMostFourLoseALevelLeastReducedAndFarthestFirst) {
    struct Case {
        uint32_t              video;         // 0: none known
        uint64_t              surfaces;
        uint32_t              flagsOf3;
        uint32_t              skipOf6;       // before
        std::vector<uint32_t> skips;
    };
    const uint32_t all = 6 * FULL;
    // In the third row the total is 131070 + 1 against a budget of 131070, one byte too many, so
    // the farthest texture loses a level and that is enough. Where texture 3 may not be reduced,
    // texture 2 takes its place. In the last row texture 6 starts with a level gone, so the four
    // full ones from 5 down to 2 go before it despite its distance.
    const Case cases[] = {
        { 0, 0, 0, 0, { 0, 0, 0, 0, 0, 0 } },
        { all / 2, all / 2 * 7 / 8, 0, 0, { 0, 0, 0, 0, 0, 0 } },                  // the surfaces alone nearly fill it
        { all, 1, 0, 0, { 0, 0, 0, 0, 0, 1 } },                                    // one level of one is enough
        { all / 2, 0, 0, 0, { 0, 0, 1, 1, 1, 1 } },                                // four at most
        { all / 2, 0, DX_TEX_NEVER_SKIP, 0, { 0, 1, 0, 1, 1, 1 } },
        { all / 2, 0, DX_TEX_NO_BALANCING, 0, { 0, 1, 0, 1, 1, 1 } },
        { all / 4, 0, 0, 1, { 0, 1, 1, 1, 1, 1 } },                                // 6 is reduced already
    };
    for (const Case & c : cases) {
        // Made anew for each row, so each starts at full detail and reads the row's flags.
        for (uint32_t id = 1; id <= 6; ++id)
            DxTexDestroy(s_context, id);
        s_context->frameResourceBytes = 0;
        s_context->texLastReduction = 0;
        Use(c.flagsOf3);
        if (c.skipOf6) {
            // Imitates a reduction of an earlier frame. The level of detail, the skip, the bytes,
            // the frame's total and the count of reduced textures have to change together, or the
            // balancing would work from figures that disagree.
            s_context->frameResourceBytes -= Tex(6)->bytes;
            Tex(6)->texture->SetLOD(c.skipOf6);
            Tex(6)->skip = c.skipOf6;
            ++s_context->texReducedCount;
            Tex(6)->bytes = DxTexBytes(64, 64, 7, 32, c.skipOf6);
            s_context->frameResourceBytes += Tex(6)->bytes;
        }
        s_context->videoMemory = c.video;
        DxTexBalanceMemory(s_context, c.surfaces);
        EXPECT_EQ(c.skips, Skips()) << "video " << c.video << ", flags " << c.flagsOf3;
        EXPECT_EQ(c.skips[5], Lod(6));
        // Nothing is done when the video memory is unknown or when the surfaces alone take 7/8 of
        // it or more. Otherwise the frame of the reduction, 10, is stored.
        const bool over = c.video && c.surfaces < (uint64_t)c.video * 7 / 8;
        EXPECT_EQ(over ? 10u : 0u, s_context->texLastReduction) << "video " << c.video;
    }
}

TEST_F(BalanceTest, OneLevelComesBackPerFrameLongAfterTheLastReduction) {
    Use();
    s_context->videoMemory = 6 * FULL / 2;
    DxTexBalanceMemory(s_context, 0);
    EXPECT_EQ((std::vector<uint32_t>{ 0, 0, 1, 1, 1, 1 }), Skips());
    EXPECT_EQ(4u, s_context->texReducedCount);

    struct Case { uint32_t frame; uint32_t video; std::vector<uint32_t> skips; };
    // Everything at full size, the 1 MiB to stay free, and one byte more.
    const uint32_t roomy = 6 * FULL + 1048576 + 1;
    // The reduction was in frame 10, so 610 is exactly 600 frames later and 611 the first that
    // qualifies. In the second row the textures take 65534 bytes and one regained level would make
    // 81918, above the 70000 left beside the 1 MiB. Frame 612 gives back another level at once, so
    // a regain does not start the wait again.
    const Case cases[] = {
        { 610, roomy, { 0, 0, 1, 1, 1, 1 } },                 // 600 frames: not yet
        { 611, 70000 + 1048576, { 0, 0, 1, 1, 1, 1 } },       // a full size would not stay 1 MiB below
        { 611, roomy, { 0, 0, 0, 1, 1, 1 } },                 // the nearest of the most reduced
        { 612, roomy, { 0, 0, 0, 0, 1, 1 } },
    };
    for (const Case & c : cases) {
        s_context->frameNumber = c.frame;
        // A new frame starts its count at zero, and the binds then add each texture at its present
        // size.
        s_context->frameResourceBytes = 0;
        Use();
        s_context->videoMemory = c.video;
        DxTexBalanceMemory(s_context, 0);
        EXPECT_EQ(c.skips, Skips()) << "frame " << c.frame;
    }
    EXPECT_EQ(2u, s_context->texReducedCount);
    // Textures not used in the frame keep their skip.
    s_context->frameNumber = 700;
    // No binds were made in frame 700, so although the wait is long over and there is room,
    // textures 5 and 6 are not candidates.
    DxTexBalanceMemory(s_context, 0);
    EXPECT_EQ((std::vector<uint32_t>{ 0, 0, 0, 0, 1, 1 }), Skips());
}

// Presents with a low video-memory figure: the drawn textures lose levels until the
// frame fits, and get them back, one a frame, once the scene is smaller.
TEST_F(TextureTest, PresentsBalanceDrawnTexturesAgainstVideoMemory) {
    const uint32_t count = 8;
    for (uint32_t id = 1; id <= count; ++id)
        AddMip(id, 256, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    const DdiCmdPresent present = { { sizeof(DdiCmdPresent), DDI_CMD_PRESENT }, 0 };
    // One frame as the driver sees it: binds at rising distances, samplers released, then a
    // present, which does the balancing and reports the counters.
    auto Frame = [&present] (uint32_t used) {
        memset(s_counters, 0, sizeof(s_counters));
        for (uint32_t id = 1; id <= used; ++id)
            Bind(id, (float)id);
        DxTexUnbindAll(s_context);
        EXPECT_EQ(DDI_RESULT_OK, TexSend(present));
    };
    // A frame without textures measures what the surfaces alone take, which depends on the device
    // and so cannot be a literal.
    Frame(0);
    const uint64_t surfaces = s_counters[GR_COUNTER_VIDMEM_TOTAL];
    ASSERT_LT(0u, surfaces);
    EXPECT_EQ(0u, s_counters[GR_COUNTER_VIDMEM_RESOURCES]);
    // Leaves 1.5 MiB, or 1572864 bytes, for textures. The eight need 2796200 and each lost level
    // frees 262144, so five reductions are needed and a single frame cannot do them all.
    s_context->videoMemory = (uint32_t)surfaces + 3 * 1048576 / 2;

    uint32_t skips = 0, frames = 0;
    for (;;) {
        // Read before the frame because the present moves the number on, while a reduction is
        // stored under the number of the frame it happened in.
        const uint32_t frame = s_context->frameNumber;
        Frame(count);
        uint64_t used = 0;
        uint32_t now = 0;
        for (uint32_t id = 1; id <= count; ++id) {
            used += Tex(id)->bytes;
            now  += Tex(id)->skip;
            EXPECT_EQ(Tex(id)->skip, Lod(id));
        }
        EXPECT_EQ(s_counters[GR_COUNTER_VIDMEM_RESOURCES] + surfaces, s_counters[GR_COUNTER_VIDMEM_TOTAL]);
        EXPECT_LE(now - skips, DX_TEX_REDUCE_PER_FRAME);
        // A frame without further reductions ends the loop, and by then surfaces and textures
        // together have to fit.
        if (now == skips) {
            EXPECT_LE(surfaces + used, s_context->videoMemory);
            EXPECT_NE(frame, s_context->texLastReduction);
            break;
        }
        EXPECT_EQ(frame, s_context->texLastReduction);
        skips = now;
        // Keeps the loop from running on if the reductions never settle.
        ASSERT_LT(++frames, 10u);
    }
    EXPECT_LE(2u, frames);
    EXPECT_EQ(0u, s_context->texDetail);
    EXPECT_EQ(skips, s_context->texReducedCount);       // one level each at most here

    // Long after, two textures drawn: the nearer gets its level back; the other would
    // not leave 1 MiB free.
    for (uint32_t id = 3; id <= count; ++id)
        DxTexDestroy(s_context, id);
    // One frame more than the wait, so the next present may already give a level back.
    s_context->texLastReduction = s_context->frameNumber - DX_TEX_REGAIN_FRAMES - 1;
    for (uint32_t id = 1; id <= 2; ++id) {
        // Reductions took the farthest first, so the two nearest may still be whole. They are
        // reduced by hand, with the count and the bytes kept in step.
        if (!Tex(id)->skip) {
            Tex(id)->texture->SetLOD(1);
            Tex(id)->skip  = 1;
            Tex(id)->bytes = DxTexBytes(256, 256, 9, 32, 1);
            ++s_context->texReducedCount;
        }
    }
    // Regaining texture 1 makes 349525 + 87381 = 436906 bytes, which with 1 MiB is 1485482 and
    // fits into 1572864. Texture 2 as well would make 1747626, so it stays reduced in this frame
    // and the next.
    Frame(2);
    EXPECT_EQ(0u, Lod(1));
    EXPECT_EQ(1u, Lod(2));
    Frame(2);
    EXPECT_EQ(1u, Lod(2));
    EXPECT_EQ(1u, s_context->texReducedCount);
}

} // namespace
