// The program's entry. Static initialisers have prepared the platform before it runs;
// the game itself runs on a worker thread in turns of the client's event context, while
// this thread waits in ExeRun until the last context has ended.
#include "vd/main/mainclient.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exetime.h"

int main () {
    unsigned period = ExeTimePeriodBegin();
    MainClientInit();
    ExeRun();
    MainShutdown();
    ExeTimePeriodEnd(period);
    return MainGetExitCode();
}
