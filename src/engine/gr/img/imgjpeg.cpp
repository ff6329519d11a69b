// JPEG files through GDI+'s flat interface: a bitmap over the caller's level, saved to
// a minimal stream that appends to the output array.
#include "engine/gr/img/imgjpeg.h"
#include <windows.h>
#include <objidl.h>
#include <cstdlib>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

namespace {

// GDI+'s flat interface, declared here as the library exports it.
struct GdiplusStartupInput {
    // The field order and sizes of these structures are the library's binary layout and must not
    // be changed.
    UINT32 version;
    void * debugEventCallback;
    BOOL   suppressBackgroundThread;
    BOOL   suppressExternalCodecs;
};

struct ImageCodecInfo {
    CLSID         clsid;
    GUID          formatId;
    // The strings point into the same buffer that receives the array, so they are valid only as
    // long as that buffer is.
    const WCHAR * codecName;
    const WCHAR * dllName;
    const WCHAR * formatDescription;
    const WCHAR * filenameExtension;
    const WCHAR * mimeType;
    DWORD         flags;
    DWORD         version;
    DWORD         sigCount;
    DWORD         sigSize;
    const BYTE *  sigPattern;
    const BYTE *  sigMask;
};

struct EncoderParameter {
    GUID   guid;
    ULONG  numberOfValues;
    ULONG  type;
    void * value;
};

struct EncoderParameters {
    UINT             count;
    // The library's array has variable length; one element is enough for the single quality
    // setting passed here.
    EncoderParameter parameter[1];
};

struct GpBitmap;

typedef int  (WINAPI * GdiplusStartupProc) (ULONG_PTR * token, const GdiplusStartupInput * input, void * output);
typedef void (WINAPI * GdiplusShutdownProc) (ULONG_PTR token);
typedef int  (WINAPI * GetImageEncodersSizeProc) (UINT * count, UINT * bytes);
typedef int  (WINAPI * GetImageEncodersProc) (UINT count, UINT bytes, ImageCodecInfo * encoders);
typedef int  (WINAPI * CreateBitmapFromScan0Proc) (INT width, INT height, INT stride, INT pixelFormat, BYTE * scan0,
    GpBitmap ** bitmap);
typedef int  (WINAPI * SaveImageToStreamProc) (GpBitmap * image, IStream * stream, const CLSID * encoder,
    const EncoderParameters * parameters);
typedef int  (WINAPI * DisposeImageProc) (GpBitmap * image);

const int      GDIP_OK                    = 0;
// Four bytes per pixel with the top one unused, which matches XRGB 8888, the one format
// ImgJpegWrite accepts.
const INT      GDIP_PIXEL_FORMAT_32BPP_RGB = 0x22009;
const ULONG    GDIP_PARAMETER_LONG        = 4;
const GUID     GDIP_ENCODER_QUALITY       = { 0x1d5be4b5, 0xfa4a, 0x452d, { 0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb } };
const unsigned ENCODER_LIST_MAX_BYTES     = 8192;

// GDI+ as the first write left it, for the rest of the process.
struct GdiplusState {
    // A non-null module means the library is loaded, which is not yet the same as usable:
    // available is set last, after the encoder has been found.
    HMODULE   module = nullptr;
    ULONG_PTR token = 0;
    CLSID     jpeg = {};
    bool      available = false;
};

GdiplusState s_gdiplus;

} // namespace

//===========================================================================
bool ImgJpegFindEncoder () {
    // Start calls this between starting GDI+ and setting available, so the module is the thing to
    // test. The encoder queries work only while GDI+ is started.
    if (!s_gdiplus.module)
        return false;
    auto getImageEncodersSize =
        (GetImageEncodersSizeProc)(void *)GetProcAddress(s_gdiplus.module, "GdipGetImageEncodersSize");
    auto getImageEncoders = (GetImageEncodersProc)(void *)GetProcAddress(s_gdiplus.module, "GdipGetImageEncoders");
    ASSERT(getImageEncodersSize && getImageEncoders);
    UINT count = 0, bytes = 0;
    // The reported size covers the array and the strings behind it, so it may exceed count entries
    // but must not be less; that keeps the loop below inside the buffer. A list too large for the
    // stack buffer counts as no encoder.
    if (getImageEncodersSize(&count, &bytes) != GDIP_OK || !bytes || bytes > ENCODER_LIST_MAX_BYTES
        || (uint64_t)count * sizeof(ImageCodecInfo) > bytes)
        return false;
    // The entries hold pointers, hence the alignment.
    alignas(8) uint8_t buffer[ENCODER_LIST_MAX_BYTES];
    ImageCodecInfo * encoders = (ImageCodecInfo *)buffer;
    if (getImageEncoders(count, bytes, encoders) != GDIP_OK)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].mimeType && !lstrcmpiW(encoders[i].mimeType, L"image/jpeg")) {
            // The class id is copied out because the buffer ends with this call.
            s_gdiplus.jpeg = encoders[i].clsid;
            return true;
        }
    }
    return false;
}

namespace {

void Shutdown () {
    // GDI+ has to be shut down before its library is unloaded, because its own code and background
    // thread live there. The reset afterwards makes ImgJpegFindEncoder return false instead of
    // using a stale module.
    auto shutdown = (GdiplusShutdownProc)(void *)GetProcAddress(s_gdiplus.module, "GdiplusShutdown");
    if (shutdown)
        shutdown(s_gdiplus.token);
    FreeLibrary(s_gdiplus.module);
    s_gdiplus = GdiplusState();
}

void ShutdownAtExit () {
    if (s_gdiplus.available)
        Shutdown();
}

// Loads GDI+ from the system folder only: a library of that name beside the program or
// in the current folder is never taken.
HMODULE LoadGdiplus () {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const wchar_t name[] = L"\\gdiplus.dll";
    // ARRSIZE counts the terminator, so the name takes 13 characters: a folder of 19 needs 32 of
    // the 260. When the path does not fit, GetSystemDirectoryW returns the size it needs, which
    // exceeds MAX_PATH and is refused here too.
    if (!length || length + ARRSIZE(name) > MAX_PATH)
        return nullptr;
    memcpy(path + length, name, sizeof(name));
    return LoadLibraryW(path);
}

// Each failure undoes just what was reached: before GDI+ has started only the library is released,
// afterwards the full Shutdown runs. Either way the state returns to its initial values.
bool Start () {
    if (!(s_gdiplus.module = LoadGdiplus())) {
        LogMsg(2, "JPEG writing unavailable: GDI+ not found");
        return false;
    }
    auto startup = (GdiplusStartupProc)(void *)GetProcAddress(s_gdiplus.module, "GdiplusStartup");
    auto shutdown = (GdiplusShutdownProc)(void *)GetProcAddress(s_gdiplus.module, "GdiplusShutdown");
    // Version 1 of the interface, without a debug callback and with external codecs suppressed.
    // The background thread is not suppressed, which is why the output argument may be null.
    const GdiplusStartupInput input = { 1, nullptr, FALSE, TRUE };
    if (!startup || !shutdown || startup(&s_gdiplus.token, &input, nullptr) != GDIP_OK) {
        LogMsg(2, "JPEG writing unavailable: GDI+ does not start");
        FreeLibrary(s_gdiplus.module);
        s_gdiplus = GdiplusState();
        return false;
    }
    if (!ImgJpegFindEncoder()) {
        LogMsg(2, "JPEG writing unavailable: GDI+ has no JPEG encoder");
        Shutdown();
        return false;
    }
    s_gdiplus.available = true;
    // Registered only after complete success, so the failure paths above cannot lead to a second
    // shutdown at exit.
    atexit(ShutdownAtExit);
    return true;
}

// An output stream that only appends: it lives on the stack for one save and is never
// counted or freed.
class CJpegStream : public IStream {
public:
    explicit CJpegStream (TArray<uint8_t> * out) : m_out(out) {}

    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID, void **) override { return E_NOTIMPL; }
    // The count is a constant, since the stream belongs to the stack frame of ImgJpegWrite; GDI+
    // must not keep it beyond the save.
    ULONG STDMETHODCALLTYPE AddRef () override { return 1; }
    ULONG STDMETHODCALLTYPE Release () override { return 1; }
    HRESULT STDMETHODCALLTYPE Read (void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write (const void * data, ULONG bytes, ULONG * written) override {
        // The sum is taken in 64 bits so that it cannot wrap. Bytes from earlier calls are still
        // in the array when this refuses; ImgJpegWrite cuts them off once the save reports
        // failure.
        if ((uint64_t)m_out->Count() + bytes >= MAX_ALLOC)
            return STG_E_MEDIUMFULL;
        m_out->AddRange((const uint8_t *)data, bytes);
        // Callers of a COM stream may pass null here when they do not want the count.
        if (written)
            *written = bytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek (LARGE_INTEGER, DWORD, ULARGE_INTEGER *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize (ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo (IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit (DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert () override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion (ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion (ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat (STATSTG *, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone (IStream **) override { return E_NOTIMPL; }

private:
    TArray<uint8_t> * m_out;
};

} // namespace

//===========================================================================
bool ImgJpegWrite (const void * const bits[], const uint32_t *, EGrFormat format, Coord2u dims, unsigned levels,
                   TArray<uint8_t> * out) {
    ASSERT(out);
    if (format != GR_FORMAT_XRGB8888 || levels != 1 || (!dims.x && !dims.y))
        return false;
    // Concurrent first calls wait for the one set-up.
    static const bool s_available = Start();
    // The row stride is passed as a signed 32-bit number of bytes. The largest width let through
    // is 536870911, whose stride of 2147483644 still fits.
    if (!s_available || dims.x > INT32_MAX / 4 || dims.y > INT32_MAX)
        return false;

    auto createBitmap = (CreateBitmapFromScan0Proc)(void *)GetProcAddress(s_gdiplus.module, "GdipCreateBitmapFromScan0");
    auto saveImage = (SaveImageToStreamProc)(void *)GetProcAddress(s_gdiplus.module, "GdipSaveImageToStream");
    auto disposeImage = (DisposeImageProc)(void *)GetProcAddress(s_gdiplus.module, "GdipDisposeImage");
    ASSERT(createBitmap && saveImage && disposeImage);
    GpBitmap * bitmap = nullptr;
    // The bitmap uses the caller's pixels without copying them, so bits[0] has to stay valid until
    // disposeImage.
    if (createBitmap((INT)dims.x, (INT)dims.y, (INT)(dims.x * 4), GDIP_PIXEL_FORMAT_32BPP_RGB, (BYTE *)bits[0], &bitmap)
        != GDIP_OK)
        return false;
    ULONG quality = IMG_JPEG_QUALITY;
    // The parameter holds the address of quality, so that variable must live until the save
    // returns.
    const EncoderParameters parameters = { 1, { { GDIP_ENCODER_QUALITY, 1, GDIP_PARAMETER_LONG, &quality } } };
    // Output may already hold data from the caller; the length before the save marks where a
    // failed one is cut back to.
    const unsigned base = out->Count();
    CJpegStream stream(out);
    const int status = saveImage(bitmap, &stream, &s_gdiplus.jpeg, &parameters);
    // Disposed before the status is looked at, so that success and failure both release the
    // bitmap.
    disposeImage(bitmap);
    if (status != GDIP_OK) {
        out->SetCount(base);
        return false;
    }
    return true;
}
