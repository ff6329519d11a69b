// What the download tests share.
#pragma once
#include <windows.h>

// How long a test waits for a download, a window or a worker of the download layer: long
// enough for a loaded machine, short enough that a hang fails the test.
const DWORD WAIT_MS = 30000;
