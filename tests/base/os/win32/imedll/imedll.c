/* A stand-in for a Chinese input method's module, loaded by the input-method tests by
   its file name. Built twice: named like a system input method with only a version
   resource, and (VD_IME_READING) under another name with the reading-string exports. */
#include <windows.h>

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance; (void)reason; (void)reserved;
    return TRUE;
}

#ifdef VD_IME_READING
/* Reports a reading far longer than any real one, read top to bottom, with its error
   position past the end: the caller must cap what it takes. */
#define READING_LENGTH 1000
__declspec(dllexport) UINT WINAPI GetReadingString (HANDLE context, UINT chars, WCHAR * buffer, INT * error,
    BOOL * vertical, UINT * maxLength) {
    UINT i;
    (void)context;
    *error = READING_LENGTH + 5;
    *vertical = TRUE;
    *maxLength = READING_LENGTH;
    if (!buffer)
        return READING_LENGTH;
    for (i = 0; i < chars && i < READING_LENGTH; ++i)
        buffer[i] = (WCHAR)(0x3105 + i % 37);
    return i;
}

__declspec(dllexport) BOOL WINAPI ShowReadingWindow (HANDLE context, BOOL show) {
    (void)context; (void)show;
    return TRUE;
}
#endif
