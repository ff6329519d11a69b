// Program entry. For now the program starts and ends at once: the run loop and the
// event loop come later. Linking it pulls in every library whole, so the product's
// link errors show in every build.
#include <windows.h>

int WINAPI WinMain (HINSTANCE, HINSTANCE, LPSTR, int) {
    return 0;
}
