// The frame reference: a plain Direct3D 9 program that replays the device work of one
// of the client's frames, as the graphics core's breakdown counted it, on the same kind
// of device and window (1024 x 768, windowed, immediate presentation, depth buffer).
// What the client's frame costs beyond this is the client's own.
//
//   bench_frame_ref FRAMES DRAWS PRIMITIVES VERTICES TEXTURE_BINDS UPLOAD_TEXELS
//                   TARGET_CHANGES LOCKS STATE_CALLS CLEARS
//
// The counts are per frame (fractions are spread over the frames). The draws are
// alpha-blended, textured triangles of pre-transformed vertices, laid out so that a
// frame's draws cover the window once; texture binds cycle over eight 256 x 256
// textures; uploads lock and write a 256 x 256 texture; the other locks write the
// vertices into a dynamic buffer. Prints "frame_ref: MS ms a frame, start to first
// frame MS ms" (the mean over FRAMES frames after a warm-up, and the time from the
// process's start to its first presented frame).
#include <windows.h>
#include <d3d9.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "benchtime.h"

namespace {

const UINT     REF_WIDTH         = 1024;
const UINT     REF_HEIGHT        = 768;
const unsigned REF_WARMUP_FRAMES = 20;
const unsigned REF_TEXTURES      = 8;
const UINT     REF_TEXTURE_SIZE  = 256;
const DWORD    REF_FVF           = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
const unsigned REF_BUFFER_VERTICES = 65536;

enum {
    REF_DRAWS, REF_PRIMITIVES, REF_VERTICES, REF_TEXTURE_BINDS, REF_UPLOAD_TEXELS, REF_TARGET_CHANGES, REF_LOCKS,
    REF_STATE_CALLS, REF_CLEARS, REF_COUNTS
};

struct RefVertex {
    float    x, y, z, rhw;
    uint32_t color;
    float    u, v;
};

// Spreads a fractional per-frame count over frames: frame f gets the whole units that
// the running total passes.
unsigned RefShare (double perFrame, unsigned frame) {
    return (unsigned)(perFrame * (frame + 1)) - (unsigned)(perFrame * frame);
}

uint64_t RefSinceStartMs () {
    FILETIME created, exited, kernel, user, now;
    GetSystemTimeAsFileTime(&now);
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const uint64_t from = (uint64_t)created.dwHighDateTime << 32 | created.dwLowDateTime;
    const uint64_t to = (uint64_t)now.dwHighDateTime << 32 | now.dwLowDateTime;
    return to > from ? (to - from) / 10000 : 0;
}

class CFrameRef {
public:
    bool Create (HWND window);
    void Release ();
    void Frame (const double perFrame[REF_COUNTS], unsigned frame);

private:
    void Draw (unsigned draw, unsigned draws, unsigned primitives, unsigned vertices);
    void Upload (unsigned texels);

    IDirect3D9 *             m_d3d = nullptr;
    IDirect3DDevice9 *       m_device = nullptr;
    IDirect3DVertexBuffer9 * m_vertices = nullptr;
    IDirect3DIndexBuffer9 *  m_indices = nullptr;
    unsigned                 m_indexVertices = 0;       // the strip the index buffer was made for
    IDirect3DTexture9 *      m_textures[REF_TEXTURES] = {};
    IDirect3DTexture9 *      m_upload = nullptr;
    IDirect3DTexture9 *      m_target = nullptr;
    IDirect3DSurface9 *      m_targetSurface = nullptr;
    IDirect3DSurface9 *      m_backBuffer = nullptr;
    unsigned                 m_writePos = 0;            // in the dynamic buffer, vertices
    unsigned                 m_nextTexture = 0;
    uint32_t                 m_factor = 0;
};

bool CFrameRef::Create (HWND window) {
    HMODULE library = LoadLibraryA("d3d9.dll");
    typedef IDirect3D9 * (WINAPI * CreateProc) (UINT);
    CreateProc create = library ? (CreateProc)(void *)GetProcAddress(library, "Direct3DCreate9") : nullptr;
    m_d3d = create ? create(D3D_SDK_VERSION) : nullptr;
    if (!m_d3d)
        return false;
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth        = REF_WIDTH;
    params.BackBufferHeight       = REF_HEIGHT;
    params.BackBufferFormat       = D3DFMT_X8R8G8B8;
    params.BackBufferCount        = 1;
    params.SwapEffect             = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow          = window;
    params.Windowed               = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval   = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (FAILED(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
            &params, &m_device))
        && FAILED(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &m_device)))
        return false;
    if (FAILED(m_device->CreateVertexBuffer(REF_BUFFER_VERTICES * sizeof(RefVertex),
            D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, REF_FVF, D3DPOOL_DEFAULT, &m_vertices, nullptr)))
        return false;
    for (IDirect3DTexture9 *& texture : m_textures) {
        if (FAILED(m_device->CreateTexture(REF_TEXTURE_SIZE, REF_TEXTURE_SIZE, 1, 0, D3DFMT_A8R8G8B8,
                D3DPOOL_MANAGED, &texture, nullptr)))
            return false;
        D3DLOCKED_RECT lock;
        if (FAILED(texture->LockRect(0, &lock, nullptr, 0)))
            return false;
        for (UINT y = 0; y < REF_TEXTURE_SIZE; ++y) {
            uint32_t * row = (uint32_t *)((uint8_t *)lock.pBits + y * lock.Pitch);
            for (UINT x = 0; x < REF_TEXTURE_SIZE; ++x)
                row[x] = 0x80000000u | (x << 16) | (y << 8) | ((x ^ y) & 0xFF);
        }
        texture->UnlockRect(0);
    }
    if (FAILED(m_device->CreateTexture(REF_TEXTURE_SIZE, REF_TEXTURE_SIZE, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
            &m_upload, nullptr)))
        return false;
    if (FAILED(m_device->CreateTexture(REF_TEXTURE_SIZE, REF_TEXTURE_SIZE, 1, D3DUSAGE_RENDERTARGET,
            D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &m_target, nullptr))
        || FAILED(m_target->GetSurfaceLevel(0, &m_targetSurface))
        || FAILED(m_device->GetRenderTarget(0, &m_backBuffer)))
        return false;
    m_device->SetFVF(REF_FVF);
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(RefVertex));
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    return true;
}

void CFrameRef::Release () {
    IUnknown * objects[] = { m_backBuffer, m_targetSurface, m_target, m_upload, m_indices, m_vertices };
    for (IUnknown * object : objects)
        if (object)
            object->Release();
    for (IDirect3DTexture9 * texture : m_textures)
        if (texture)
            texture->Release();
    if (m_device)
        m_device->Release();
    if (m_d3d)
        m_d3d->Release();
}

// A draw's triangles as a strip over its cell of the window: triangle k uses vertices
// k, k + 1 and k + 2 (modulo the vertices), so that more triangles than the strip
// holds draw over it again, as shared vertices do.
void CFrameRef::Draw (unsigned draw, unsigned draws, unsigned primitives, unsigned vertices) {
    vertices = std::max(3u, std::min(vertices, REF_BUFFER_VERTICES / 2));
    if (!primitives)
        return;
    if (vertices != m_indexVertices) {
        if (m_indices)
            m_indices->Release();
        m_indices = nullptr;
        const unsigned triangles = 3 * vertices;
        if (FAILED(m_device->CreateIndexBuffer(triangles * 3 * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                D3DPOOL_MANAGED, &m_indices, nullptr)))
            return;
        uint16_t * index = nullptr;
        if (FAILED(m_indices->Lock(0, 0, (void **)&index, 0)))
            return;
        for (unsigned k = 0; k < triangles; ++k)
            for (unsigned j = 0; j < 3; ++j)
                index[k * 3 + j] = (uint16_t)((k + j) % vertices);
        m_indices->Unlock();
        m_device->SetIndices(m_indices);
        m_indexVertices = vertices;
    }
    primitives = std::min(primitives, 3 * vertices);
    // The cells of a frame's draws tile the window.
    const unsigned columns = std::max(1u, (unsigned)std::ceil(std::sqrt((double)draws)));
    const unsigned rows = (draws + columns - 1) / columns;
    const float width = (float)REF_WIDTH / columns, height = (float)REF_HEIGHT / rows;
    const float left = width * (draw % columns), top = height * (draw / columns);
    if (m_writePos + vertices > REF_BUFFER_VERTICES)
        m_writePos = 0;
    const DWORD flags = m_writePos ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
    RefVertex * vertex = nullptr;
    if (FAILED(m_vertices->Lock(m_writePos * sizeof(RefVertex), vertices * sizeof(RefVertex), (void **)&vertex,
            flags)))
        return;
    const unsigned pairs = (vertices + 1) / 2;
    for (unsigned n = 0; n < vertices; ++n) {
        const float along = pairs > 1 ? (float)(n / 2) / (float)(pairs - 1) : 0.0f;
        const float across = (float)(n & 1);
        vertex[n] = { left + width * along, top + height * across, 0.5f, 1.0f, 0xC0FFFFFF, along, across };
    }
    m_vertices->Unlock();
    m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (INT)m_writePos, 0, vertices, 0, primitives);
    m_writePos += vertices;
}

void CFrameRef::Upload (unsigned texels) {
    const UINT rows = std::min(REF_TEXTURE_SIZE, std::max(1u, texels / REF_TEXTURE_SIZE));
    const RECT rect = { 0, 0, (LONG)REF_TEXTURE_SIZE, (LONG)rows };
    D3DLOCKED_RECT lock;
    if (FAILED(m_upload->LockRect(0, &lock, &rect, 0)))
        return;
    for (UINT y = 0; y < rows; ++y)
        memset((uint8_t *)lock.pBits + y * lock.Pitch, (int)(y & 0xFF), REF_TEXTURE_SIZE * 4);
    m_upload->UnlockRect(0);
}

void CFrameRef::Frame (const double perFrame[REF_COUNTS], unsigned frame) {
    unsigned share[REF_COUNTS];
    for (unsigned count = 0; count < REF_COUNTS; ++count)
        share[count] = RefShare(perFrame[count], frame);
    // Uploads lock a texture once a 256 x 256 texture's worth; the other locks are the
    // draws' vertex writes (each draw writes its own, at least one lock a draw).
    const unsigned pageTexels = REF_TEXTURE_SIZE * REF_TEXTURE_SIZE;
    const unsigned uploads = share[REF_UPLOAD_TEXELS] ? (share[REF_UPLOAD_TEXELS] + pageTexels - 1) / pageTexels : 0;
    const unsigned draws = std::max(share[REF_DRAWS], 1u);

    for (unsigned upload = 0; upload < uploads; ++upload)
        Upload(std::min(pageTexels, share[REF_UPLOAD_TEXELS] - upload * pageTexels));
    m_device->BeginScene();
    // Target changes in pairs (away and back), an odd one left on the back buffer.
    for (unsigned change = 0; change + 1 < share[REF_TARGET_CHANGES]; change += 2) {
        m_device->SetRenderTarget(0, m_targetSurface);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_device->SetRenderTarget(0, m_backBuffer);
    }
    for (unsigned clear = 0; clear < std::max(share[REF_CLEARS], 1u); ++clear)
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF203040, 1.0f, 0);
    for (unsigned draw = 0; draw < draws; ++draw) {
        const unsigned states = (share[REF_STATE_CALLS] * (draw + 1)) / draws - (share[REF_STATE_CALLS] * draw) / draws;
        for (unsigned state = 0; state < states; ++state)
            m_device->SetRenderState(D3DRS_TEXTUREFACTOR, ++m_factor);
        const unsigned binds = (share[REF_TEXTURE_BINDS] * (draw + 1)) / draws
            - (share[REF_TEXTURE_BINDS] * draw) / draws;
        for (unsigned bind = 0; bind < binds; ++bind)
            m_device->SetTexture(0, m_textures[m_nextTexture++ % REF_TEXTURES]);
        const unsigned primitives = (share[REF_PRIMITIVES] * (draw + 1)) / draws
            - (share[REF_PRIMITIVES] * draw) / draws;
        Draw(draw, draws, primitives, std::max(1u, (unsigned)(perFrame[REF_VERTICES] / std::max(perFrame[REF_DRAWS], 1.0))));
    }
    // Locks beyond the draws' own and the uploads': small writes ahead in the buffer.
    const unsigned used = draws + uploads;
    for (unsigned lock = used; lock < share[REF_LOCKS]; ++lock) {
        if (m_writePos + 4 > REF_BUFFER_VERTICES)
            m_writePos = 0;
        void * data = nullptr;
        if (SUCCEEDED(m_vertices->Lock(m_writePos * sizeof(RefVertex), 4 * sizeof(RefVertex), &data,
                m_writePos ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD))) {
            memset(data, 0, 4 * sizeof(RefVertex));
            m_vertices->Unlock();
        }
        m_writePos += 4;
    }
    m_device->EndScene();
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
}

LRESULT CALLBACK RefWindowProc (HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, msg, wparam, lparam);
}

} // namespace

int main (int argc, char ** argv) {
    if (argc != 2 + REF_COUNTS) {
        fprintf(stderr, "usage: bench_frame_ref FRAMES DRAWS PRIMITIVES VERTICES TEXTURE_BINDS UPLOAD_TEXELS "
            "TARGET_CHANGES LOCKS STATE_CALLS CLEARS (per frame)\n");
        return 2;
    }
    const int frames = atoi(argv[1]);
    double perFrame[REF_COUNTS];
    for (unsigned count = 0; count < REF_COUNTS; ++count)
        perFrame[count] = std::max(0.0, atof(argv[2 + count]));
    if (frames <= 0)
        return 2;

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc   = RefWindowProc;
    windowClass.hInstance     = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"FrameRef";
    RegisterClassW(&windowClass);
    RECT rect = { 0, 0, (LONG)REF_WIDTH, (LONG)REF_HEIGHT };
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowW(L"FrameRef", L"frame reference", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    CFrameRef ref;
    if (!window || !ref.Create(window)) {
        fprintf(stderr, "frame_ref: no Direct3D 9 device\n");
        ref.Release();
        return 1;
    }
    unsigned frame = 0;
    ref.Frame(perFrame, frame++);
    const uint64_t firstFrameMs = RefSinceStartMs();
    for (; frame < REF_WARMUP_FRAMES; ++frame)
        ref.Frame(perFrame, frame);
    const double start = BenchSeconds();
    for (int measured = 0; measured < frames; ++measured, ++frame) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        ref.Frame(perFrame, frame);
    }
    const double seconds = BenchSeconds() - start;
    ref.Release();
    DestroyWindow(window);
    printf("frame_ref: %.2f ms a frame, start to first frame %llu ms\n", seconds * 1000.0 / frames,
        (unsigned long long)firstFrameMs);
    return 0;
}
