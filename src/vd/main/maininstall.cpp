// The install-location check in its least form: the running copy is taken for the
// installed one and start-up continues here (see mainclient.h).
#include "vd/main/mainclient.h"

static bool s_installed;

int MainInstallCheck (unsigned patch) {
    (void)patch;
    s_installed = true;
    return 1;
}

bool MainIsInstalled () {
    return s_installed;
}
