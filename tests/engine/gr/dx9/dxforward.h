// A Direct3D device of the test's own in front of a real one: every call goes through
// to the inner device, and a test derives from it to count or refuse calls.
#pragma once
#include <d3d9.h>

// Standing in for IDirect3DDevice9 means defining each of its pure virtual methods: with one left
// out the class could not be instantiated. `override` turns a signature that differs from the
// header's into a compile error. The class holds nothing but the inner pointer, so calls made here
// and calls made straight on the inner device act on the same state. Objects handed out by the
// getters and Create methods are the inner device's own, and calls on them do not come back
// through this class.
class CDxForwardDevice : public IDirect3DDevice9 {
public:
    // Takes no reference on the inner device, so whoever created it must keep it alive while calls
    // still come through here. Null is not checked for; the first forwarded call would go through
    // it.
    explicit CDxForwardDevice (IDirect3DDevice9 * inner) : m_inner(inner) {}
    // Virtual so that a derived device can be deleted through a CDxForwardDevice pointer. The COM
    // interface has no virtual destructor, so an IDirect3DDevice9 pointer must not be deleted. The
    // inner device is not released here.
    virtual ~CDxForwardDevice () = default;
    // Lends the pointer without adding a reference, so the caller does not release it. Calls made
    // on it skip the overrides of derived classes: work done this way is neither counted nor
    // refused.
    IDirect3DDevice9 * Inner () const { return m_inner; }

    // The test owns the object: references are not counted.
    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID riid, void ** object) override {
        // Asking for IDirect3DDevice9 here yields the inner device, not this object, and the
        // reference is added to the inner one. It must be given back through the returned pointer,
        // because Release on this object does not reach the inner count.
        return m_inner->QueryInterface(riid, object);
    }
    // A fixed answer: an AddRef and Release pair reads as 2, then 1, as for an object that has one
    // other owner. The inner device's count does not move.
    ULONG STDMETHODCALLTYPE AddRef () override { return 2; }
    // The answer is never 0 and nothing is deleted, so the object may live on the stack or as a
    // member. Code that ends its use of the device with Release leaves both this object and the
    // inner device alive.
    ULONG STDMETHODCALLTYPE Release () override { return 1; }

    HRESULT STDMETHODCALLTYPE TestCooperativeLevel () override {
        // A real lost device answers D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET here. A test that
        // fakes the loss overrides this method, and has to keep the answers of Present and Reset
        // in step with it if the code under test calls them too.
        return m_inner->TestCooperativeLevel();
    }
    UINT STDMETHODCALLTYPE GetAvailableTextureMem () override {
        // A number of bytes, not an HRESULT: an override that plays a full card returns a small
        // number, not an error code.
        return m_inner->GetAvailableTextureMem();
    }
    HRESULT STDMETHODCALLTYPE EvictManagedResources () override {
        return m_inner->EvictManagedResources();
    }
    HRESULT STDMETHODCALLTYPE GetDirect3D (IDirect3D9** ppD3D9) override {
        // Direct3D adds a reference to the object it returns, and the caller releases it. A device
        // created from that object is a plain one with no forwarding in front.
        return m_inner->GetDirect3D(ppD3D9);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps (D3DCAPS9* pCaps) override {
        return m_inner->GetDeviceCaps(pCaps);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode (UINT iSwapChain, D3DDISPLAYMODE* pMode) override {
        return m_inner->GetDisplayMode(iSwapChain, pMode);
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters (D3DDEVICE_CREATION_PARAMETERS *pParameters) override {
        return m_inner->GetCreationParameters(pParameters);
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties (UINT XHotSpot, UINT YHotSpot,
        IDirect3DSurface9* pCursorBitmap) override {
        return m_inner->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap);
    }
    void STDMETHODCALLTYPE SetCursorPosition (int X,int Y, DWORD Flags) override {
        // There is no result, so an override can count or drop this call but cannot report a
        // failure. The same holds for the two gamma ramp methods.
        m_inner->SetCursorPosition(X, Y, Flags);
    }
    WINBOOL STDMETHODCALLTYPE ShowCursor (WINBOOL bShow) override {
        // The result tells whether the cursor was shown before the call, so FALSE is not a
        // failure.
        return m_inner->ShowCursor(bShow);
    }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain (D3DPRESENT_PARAMETERS* pPresentationParameters,
        IDirect3DSwapChain9** pSwapChain) override {
        // The swap chain belongs to the inner device. Presenting through it does not pass through
        // this class's Present, so a test that counts frames there misses those.
        return m_inner->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain);
    }
    HRESULT STDMETHODCALLTYPE GetSwapChain (UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override {
        return m_inner->GetSwapChain(iSwapChain, pSwapChain);
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains () override {
        return m_inner->GetNumberOfSwapChains();
    }
    HRESULT STDMETHODCALLTYPE Reset (D3DPRESENT_PARAMETERS* pPresentationParameters) override {
        // Direct3D may write the values it chose back into the parameters, for instance a windowed
        // back buffer size given as 0, so the caller's own structure is passed on and not a copy.
        // Reset fails while D3DPOOL_DEFAULT resources are alive; a derived class that keeps such a
        // resource has to release it first.
        return m_inner->Reset(pPresentationParameters);
    }
    HRESULT STDMETHODCALLTYPE Present (const RECT *src_rect, const RECT *dst_rect, HWND dst_window_override,
        const RGNDATA *dirty_region) override {
        // Null rectangles mean the whole surface and a null window the device's own, so an
        // override that inspects these arguments must expect null.
        return m_inner->Present(src_rect, dst_rect, dst_window_override, dirty_region);
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer (UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
        IDirect3DSurface9** ppBackBuffer) override {
        // The surface comes back with a reference added, which the caller must release before a
        // Reset can succeed.
        return m_inner->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus (UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override {
        return m_inner->GetRasterStatus(iSwapChain, pRasterStatus);
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode (WINBOOL bEnableDialogs) override {
        return m_inner->SetDialogBoxMode(bEnableDialogs);
    }
    void STDMETHODCALLTYPE SetGammaRamp (UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP *ramp) override {
        m_inner->SetGammaRamp(swapchain_idx, flags, ramp);
    }
    void STDMETHODCALLTYPE GetGammaRamp (UINT iSwapChain, D3DGAMMARAMP* pRamp) override {
        m_inner->GetGammaRamp(iSwapChain, pRamp);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture (UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
        D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override {
        // An override that refuses a texture should return its error before calling the inner
        // device: a texture created and then reported as failed would have nobody to release it.
        // The same goes for the other Create methods. Levels of 0 asks for the full mip chain, so
        // a 16x16 texture gets 5 levels: 16, 8, 4, 2 and 1.
        return m_inner->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture (UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
        D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) override {
        // Width, height, depth and levels are four UINTs in a row, so a swapped pair would still
        // compile; the order has to follow the interface.
        return m_inner->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool,
            ppVolumeTexture, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture (UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
        D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override {
        // Volume and cube textures do not go through CreateTexture, so a test that refuses
        // textures of all kinds overrides the three methods.
        return m_inner->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer (UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
        IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override {
        // Length is in bytes, not vertices: 100 vertices of 32 bytes ask for 3200.
        return m_inner->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer (UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
        IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override {
        // Length is in bytes here too: 300 indices of D3DFMT_INDEX16 ask for 600.
        return m_inner->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget (UINT Width, UINT Height, D3DFORMAT Format,
        D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Lockable, IDirect3DSurface9** ppSurface,
        HANDLE* pSharedHandle) override {
        // The sixth argument is Lockable here but Discard in CreateDepthStencilSurface. Both are
        // WINBOOL, so the compiler would not notice one taken for the other.
        return m_inner->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable,
            ppSurface, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface (UINT Width, UINT Height, D3DFORMAT Format,
        D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Discard, IDirect3DSurface9** ppSurface,
        HANDLE* pSharedHandle) override {
        return m_inner->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality, Discard,
            ppSurface, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE UpdateSurface (IDirect3DSurface9 *src_surface, const RECT *src_rect,
        IDirect3DSurface9 *dst_surface, const POINT *dst_point) override {
        // The copy goes from system memory to a D3DPOOL_DEFAULT surface. A null rectangle takes
        // the whole source and a null point puts it at the top left.
        return m_inner->UpdateSurface(src_surface, src_rect, dst_surface, dst_point);
    }
    HRESULT STDMETHODCALLTYPE UpdateTexture (IDirect3DBaseTexture9* pSourceTexture,
        IDirect3DBaseTexture9* pDestinationTexture) override {
        return m_inner->UpdateTexture(pSourceTexture, pDestinationTexture);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData (IDirect3DSurface9* pRenderTarget,
        IDirect3DSurface9* pDestSurface) override {
        // Copies the other way, from a render target into a system memory surface, and so has to
        // wait until the drawing to that target is done.
        return m_inner->GetRenderTargetData(pRenderTarget, pDestSurface);
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData (UINT iSwapChain, IDirect3DSurface9* pDestSurface) override {
        return m_inner->GetFrontBufferData(iSwapChain, pDestSurface);
    }
    HRESULT STDMETHODCALLTYPE StretchRect (IDirect3DSurface9 *src_surface, const RECT *src_rect,
        IDirect3DSurface9 *dst_surface, const RECT *dst_rect, D3DTEXTUREFILTERTYPE filter) override {
        return m_inner->StretchRect(src_surface, src_rect, dst_surface, dst_rect, filter);
    }
    HRESULT STDMETHODCALLTYPE ColorFill (IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color) override {
        return m_inner->ColorFill(surface, rect, color);
    }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface (UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        return m_inner->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE SetRenderTarget (DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override {
        // Setting target 0 also makes Direct3D reset the viewport and scissor rectangle to the
        // whole new surface. That happens inside the inner device, so an override of SetViewport
        // or SetScissorRect sees no call for it.
        return m_inner->SetRenderTarget(RenderTargetIndex, pRenderTarget);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTarget (DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override {
        // Adds a reference to the surface for the caller to release.
        return m_inner->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface (IDirect3DSurface9* pNewZStencil) override {
        // Null is a valid argument and takes the depth buffer away.
        return m_inner->SetDepthStencilSurface(pNewZStencil);
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface (IDirect3DSurface9** ppZStencilSurface) override {
        return m_inner->GetDepthStencilSurface(ppZStencilSurface);
    }
    HRESULT STDMETHODCALLTYPE BeginScene () override {
        // The inner device remembers whether a scene is open and refuses a second BeginScene
        // before EndScene. Its result is passed back, so wrongly paired calls show up without a
        // flag kept here.
        return m_inner->BeginScene();
    }
    HRESULT STDMETHODCALLTYPE EndScene () override {
        return m_inner->EndScene();
    }
    HRESULT STDMETHODCALLTYPE Clear (DWORD rect_count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z,
        DWORD stencil) override {
        // A count of 0 with null rectangles clears the whole viewport; it is not an empty call.
        return m_inner->Clear(rect_count, rects, flags, color, z, stencil);
    }
    HRESULT STDMETHODCALLTYPE SetTransform (D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override {
        return m_inner->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform (D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
        return m_inner->GetTransform(State, pMatrix);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform (D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override {
        // Changes a transform without SetTransform being called, so a test that watches transforms
        // overrides both.
        return m_inner->MultiplyTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetViewport (const D3DVIEWPORT9 *viewport) override {
        return m_inner->SetViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE GetViewport (D3DVIEWPORT9* pViewport) override {
        return m_inner->GetViewport(pViewport);
    }
    HRESULT STDMETHODCALLTYPE SetMaterial (const D3DMATERIAL9 *material) override {
        return m_inner->SetMaterial(material);
    }
    HRESULT STDMETHODCALLTYPE GetMaterial (D3DMATERIAL9* pMaterial) override {
        return m_inner->GetMaterial(pMaterial);
    }
    HRESULT STDMETHODCALLTYPE SetLight (DWORD index, const D3DLIGHT9 *light) override {
        return m_inner->SetLight(index, light);
    }
    HRESULT STDMETHODCALLTYPE GetLight (DWORD Index, D3DLIGHT9* light) override {
        return m_inner->GetLight(Index, light);
    }
    HRESULT STDMETHODCALLTYPE LightEnable (DWORD Index, WINBOOL Enable) override {
        return m_inner->LightEnable(Index, Enable);
    }
    HRESULT STDMETHODCALLTYPE GetLightEnable (DWORD Index, WINBOOL* pEnable) override {
        return m_inner->GetLightEnable(Index, pEnable);
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane (DWORD index, const float *plane) override {
        return m_inner->SetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane (DWORD Index, float* pPlane) override {
        return m_inner->GetClipPlane(Index, pPlane);
    }
    HRESULT STDMETHODCALLTYPE SetRenderState (D3DRENDERSTATETYPE State, DWORD Value) override {
        // Some states take a float, and the caller passes its bits in the DWORD: 1.0f arrives as
        // 0x3F800000. The value must go on unconverted.
        return m_inner->SetRenderState(State, Value);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState (D3DRENDERSTATETYPE State, DWORD* pValue) override {
        // A device created with D3DCREATE_PUREDEVICE refuses many of the state getters; the error
        // goes back to the caller, and pValue then holds no answer.
        return m_inner->GetRenderState(State, pValue);
    }
    HRESULT STDMETHODCALLTYPE CreateStateBlock (D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override {
        // Applying the returned block changes states inside the inner device with no setter called
        // here, so the counters of CDxCountDevice do not move.
        return m_inner->CreateStateBlock(Type, ppSB);
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock () override {
        // Until EndStateBlock the inner device records state calls instead of applying them. They
        // still come through the setters of this class, so CDxCountDevice counts them.
        return m_inner->BeginStateBlock();
    }
    HRESULT STDMETHODCALLTYPE EndStateBlock (IDirect3DStateBlock9** ppSB) override {
        return m_inner->EndStateBlock(ppSB);
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus (const D3DCLIPSTATUS9 *clip_status) override {
        return m_inner->SetClipStatus(clip_status);
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus (D3DCLIPSTATUS9* pClipStatus) override {
        return m_inner->GetClipStatus(pClipStatus);
    }
    HRESULT STDMETHODCALLTYPE GetTexture (DWORD Stage, IDirect3DBaseTexture9** ppTexture) override {
        return m_inner->GetTexture(Stage, ppTexture);
    }
    HRESULT STDMETHODCALLTYPE SetTexture (DWORD Stage, IDirect3DBaseTexture9* pTexture) override {
        // The inner device holds its own reference on a bound texture until another replaces it;
        // null unbinds the stage.
        return m_inner->SetTexture(Stage, pTexture);
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState (DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
        DWORD* pValue) override {
        return m_inner->GetTextureStageState(Stage, Type, pValue);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState (DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
        DWORD Value) override {
        return m_inner->SetTextureStageState(Stage, Type, Value);
    }
    HRESULT STDMETHODCALLTYPE GetSamplerState (DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override {
        return m_inner->GetSamplerState(Sampler, Type, pValue);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState (DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override {
        return m_inner->SetSamplerState(Sampler, Type, Value);
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice (DWORD* pNumPasses) override {
        return m_inner->ValidateDevice(pNumPasses);
    }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries (UINT palette_idx, const PALETTEENTRY *entries) override {
        return m_inner->SetPaletteEntries(palette_idx, entries);
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries (UINT PaletteNumber,PALETTEENTRY* pEntries) override {
        return m_inner->GetPaletteEntries(PaletteNumber, pEntries);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette (UINT PaletteNumber) override {
        return m_inner->SetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette (UINT *PaletteNumber) override {
        return m_inner->GetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT STDMETHODCALLTYPE SetScissorRect (const RECT *rect) override {
        return m_inner->SetScissorRect(rect);
    }
    HRESULT STDMETHODCALLTYPE GetScissorRect (RECT* pRect) override {
        return m_inner->GetScissorRect(pRect);
    }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing (WINBOOL bSoftware) override {
        // Switching has a use only on a device created with D3DCREATE_MIXED_VERTEXPROCESSING.
        return m_inner->SetSoftwareVertexProcessing(bSoftware);
    }
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing () override {
        return m_inner->GetSoftwareVertexProcessing();
    }
    HRESULT STDMETHODCALLTYPE SetNPatchMode (float nSegments) override {
        return m_inner->SetNPatchMode(nSegments);
    }
    float STDMETHODCALLTYPE GetNPatchMode () override {
        return m_inner->GetNPatchMode();
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive (D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
        UINT PrimitiveCount) override {
        // PrimitiveCount is in primitives, not vertices: 2 triangles read 6 vertices as a list but
        // 4 as a strip.
        return m_inner->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive (D3DPRIMITIVETYPE type, INT BaseVertexIndex, UINT MinVertexIndex,
        UINT NumVertices, UINT startIndex, UINT primCount) override {
        // BaseVertexIndex is signed and is added to each index, so with a base of 100 index 3
        // reads vertex 103. MinVertexIndex is counted from that base.
        return m_inner->DrawIndexedPrimitive(type, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex,
            primCount);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP (D3DPRIMITIVETYPE primitive_type, UINT primitive_count,
        const void *data, UINT stride) override {
        // Direct3D leaves stream 0 unbound after this call, with no SetStreamSource passing
        // through here. A derived class that keeps track of bindings must clear its own record of
        // stream 0.
        return m_inner->DrawPrimitiveUP(primitive_type, primitive_count, data, stride);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP (D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx,
        UINT vertex_count, UINT primitive_count, const void *index_data, D3DFORMAT index_format, const void *data,
        UINT stride) override {
        // This one leaves the index buffer unbound as well as stream 0, again without a call to
        // SetIndices here.
        return m_inner->DrawIndexedPrimitiveUP(primitive_type, min_vertex_idx, vertex_count, primitive_count,
            index_data, index_format, data, stride);
    }
    HRESULT STDMETHODCALLTYPE ProcessVertices (UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
        IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) override {
        return m_inner->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer, pVertexDecl, Flags);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration (const D3DVERTEXELEMENT9 *elements,
        IDirect3DVertexDeclaration9 **declaration) override {
        // No count is passed: the element array has to end with D3DDECL_END.
        return m_inner->CreateVertexDeclaration(elements, declaration);
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration (IDirect3DVertexDeclaration9* pDecl) override {
        return m_inner->SetVertexDeclaration(pDecl);
    }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration (IDirect3DVertexDeclaration9** ppDecl) override {
        return m_inner->GetVertexDeclaration(ppDecl);
    }
    HRESULT STDMETHODCALLTYPE SetFVF (DWORD FVF) override {
        // Replaces the current vertex declaration, just as SetVertexDeclaration replaces the FVF.
        // Watching the vertex format takes an override of both.
        return m_inner->SetFVF(FVF);
    }
    HRESULT STDMETHODCALLTYPE GetFVF (DWORD* pFVF) override {
        return m_inner->GetFVF(pFVF);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexShader (const DWORD *byte_code, IDirect3DVertexShader9 **shader) override {
        // The byte code carries its own end token and no length is given, so an override that
        // wants to copy it has to walk the tokens.
        return m_inner->CreateVertexShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader (IDirect3DVertexShader9* pShader) override {
        // Null goes back to fixed-function vertex processing.
        return m_inner->SetVertexShader(pShader);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader (IDirect3DVertexShader9** ppShader) override {
        return m_inner->GetVertexShader(ppShader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF (UINT reg_idx, const float *data, UINT count) override {
        // The count is in registers of four floats: 3 reads 12 floats and fills reg_idx to reg_idx
        // + 2.
        return m_inner->SetVertexShaderConstantF(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF (UINT StartRegister, float* pConstantData,
        UINT Vector4fCount) override {
        return m_inner->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI (UINT reg_idx, const int *data, UINT count) override {
        return m_inner->SetVertexShaderConstantI(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI (UINT StartRegister, int* pConstantData,
        UINT Vector4iCount) override {
        return m_inner->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB (UINT reg_idx, const WINBOOL *data, UINT count) override {
        // Boolean registers hold a single value, so here a count of 3 reads 3 WINBOOLs, not 12.
        return m_inner->SetVertexShaderConstantB(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB (UINT StartRegister, WINBOOL* pConstantData,
        UINT BoolCount) override {
        return m_inner->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource (UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
        UINT OffsetInBytes, UINT Stride) override {
        return m_inner->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSource (UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
        UINT* OffsetInBytes, UINT* pStride) override {
        return m_inner->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq (UINT StreamNumber, UINT Divider) override {
        return m_inner->SetStreamSourceFreq(StreamNumber, Divider);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq (UINT StreamNumber, UINT* Divider) override {
        return m_inner->GetStreamSourceFreq(StreamNumber, Divider);
    }
    HRESULT STDMETHODCALLTYPE SetIndices (IDirect3DIndexBuffer9* pIndexData) override {
        return m_inner->SetIndices(pIndexData);
    }
    HRESULT STDMETHODCALLTYPE GetIndices (IDirect3DIndexBuffer9** ppIndexData) override {
        return m_inner->GetIndices(ppIndexData);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader (const DWORD *byte_code, IDirect3DPixelShader9 **shader) override {
        return m_inner->CreatePixelShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader (IDirect3DPixelShader9* pShader) override {
        return m_inner->SetPixelShader(pShader);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShader (IDirect3DPixelShader9** ppShader) override {
        return m_inner->GetPixelShader(ppShader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF (UINT reg_idx, const float *data, UINT count) override {
        // Pixel shader constants are a separate set from the vertex shader ones, with the same
        // unit of four floats per register.
        return m_inner->SetPixelShaderConstantF(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF (UINT StartRegister, float* pConstantData,
        UINT Vector4fCount) override {
        return m_inner->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI (UINT reg_idx, const int *data, UINT count) override {
        return m_inner->SetPixelShaderConstantI(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI (UINT StartRegister, int* pConstantData,
        UINT Vector4iCount) override {
        return m_inner->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB (UINT reg_idx, const WINBOOL *data, UINT count) override {
        return m_inner->SetPixelShaderConstantB(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB (UINT StartRegister, WINBOOL* pConstantData,
        UINT BoolCount) override {
        return m_inner->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch (UINT handle, const float *segment_count,
        const D3DRECTPATCH_INFO *patch_info) override {
        // The inner device can cache a patch under a nonzero handle and draw it again with null
        // patch_info, so an override must not read patch_info unchecked. DeletePatch drops the
        // cached patch.
        return m_inner->DrawRectPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch (UINT handle, const float *segment_count,
        const D3DTRIPATCH_INFO *patch_info) override {
        return m_inner->DrawTriPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DeletePatch (UINT Handle) override {
        return m_inner->DeletePatch(Handle);
    }
    HRESULT STDMETHODCALLTYPE CreateQuery (D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override {
        // A null ppQuery only asks whether the query type is supported, so an override must not
        // write through it unchecked.
        return m_inner->CreateQuery(Type, ppQuery);
    }

protected:
    // Protected so that an override in a derived class can forward to it directly, as
    // CDxCountDevice does. The pointer is borrowed: this class sets it once and does not release
    // it.
    IDirect3DDevice9 * m_inner;
};

// Counts the state calls the driver makes: render, sampler and texture-stage states.
// A test derives from it to count or refuse more.
class CDxCountDevice : public CDxForwardDevice {
public:
    using CDxForwardDevice::CDxForwardDevice;

    // The inherited constructor still runs these initializers, so a new device starts at zero. Two
    // render state calls and one sampler call leave them at 2, 1 and 0.
    unsigned renderStates = 0, samplerStates = 0, stageStates = 0;

    // Resets the counters alone; the states in the inner device stay as they are. Calling it after
    // the setup leaves only the calls of the code under test in the counts.
    void ClearStates () { renderStates = samplerStates = stageStates = 0; }
    // The sum since construction or the last ClearStates: 2 render, 1 sampler and 0 stage calls
    // give 3. Setting a state to the value it already has counts like any other call, so 0 means
    // that no setter was reached, not merely that nothing changed.
    unsigned StateCalls () const { return renderStates + samplerStates + stageStates; }

    HRESULT STDMETHODCALLTYPE SetRenderState (D3DRENDERSTATETYPE state, DWORD value) override {
        // Counted before the call goes on, so a state the inner device refuses is counted too.
        ++renderStates;
        // Forwards straight to the inner device. A class derived further should call
        // CDxCountDevice::SetRenderState to keep the count; going to m_inner itself would skip it.
        return m_inner->SetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState (DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) override {
        // Each sampler and state pair takes its own call: one filter set on 4 samplers adds 4.
        ++samplerStates;
        return m_inner->SetSamplerState(sampler, state, value);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState (DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
        // Stage states are apart from sampler states in Direct3D 9, so filter and address modes
        // add to samplerStates and not to this counter.
        ++stageStates;
        return m_inner->SetTextureStageState(stage, state, value);
    }
};
