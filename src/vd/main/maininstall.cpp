// The install-location check (see mainclient.h): the same executable serves as
// installer, patcher, uninstaller and game, so before the local archive is opened the
// run decides whether it goes on here, hands over to the installed copy, uninstalls it
// or ends.
#include "vd/main/mainclient_local.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "vd/download/download.h"
#include "vd/param/param.h"

namespace {

const unsigned INSTALL_PATH_CHARS = 260;

// The install-choice dialog's answers.
enum {
    INSTALL_CHOICE_RUN_INSTALLED,
    INSTALL_CHOICE_INSTALL_HERE,
    INSTALL_CHOICE_UNINSTALL,
    INSTALL_CHOICE_CANCELLED,
};

bool s_installed;

// A complete second copy keeps its own archive beside it.
bool HasArchiveBeside (const wchar_t runningPath[]) {
    wchar_t folder[INSTALL_PATH_CHARS];
    wchar_t archive[INSTALL_PATH_CHARS];
    PathGetDirectory(folder, runningPath, ARRSIZE(folder));
    PathCombine(archive, folder, ProgramGetShortName(), ARRSIZE(archive));
    PathReplaceExt(archive, archive, L".dat", ARRSIZE(archive));
    return PathIsFile(archive) != 0;
}

} // namespace

int MainInstallCheck (unsigned patch) {
    wchar_t running[INSTALL_PATH_CHARS];
    PathGetExePath(running, ARRSIZE(running));
    return MainInstallCheckAt(running, patch);
}

int MainInstallCheckAt (const wchar_t runningPath[], unsigned patch) {
    ASSERT(runningPath);
    wchar_t installed[INSTALL_PATH_CHARS];
    InstallGetPath(ARRSIZE(installed), installed);
    if (!installed[0])
        return 1;                   // nothing installed: a new installation

    const bool uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL) != 0;
    // Only a program file can be the installed copy (a renamed copy runs as it is).
    if (StrCmpI(PathGetExt(PathGetFileName(runningPath)), L".exe"))
        return 1;
    if (!uninstall) {
        if (!StrCmpI(runningPath, installed) || HasArchiveBeside(runningPath)) {
            s_installed = true;
            return 1;
        }
    }
    if (!InstallHasAdminRights()) {
        // Told in a message box, or an elevated relaunch arranged for the exit.
        if (!InstallIsRelaunchWanted())
            MainSetExitCode(MAIN_EXIT_NO_RIGHTS);
        return 0;
    }

    const int inst = DnInstallChoiceRun(installed, uninstall, patch != 0);
    switch (inst) {
        case INSTALL_CHOICE_RUN_INSTALLED:
            if (!PathIsFile(installed))
                return 1;
            // "Path" may name anything: only the program of ours is started.
            if (InstallRunInstalled(installed, patch != 0))
                return 0;
            // It could not be started, or is no program of ours: this copy is still a
            // working game.
            LogMsgW(2, L"The installed copy '%s' is not started; the game runs from here", installed);
            return 1;
        case INSTALL_CHOICE_INSTALL_HERE:
            s_installed = false;
            return 1;
        case INSTALL_CHOICE_UNINSTALL:
            if (InstallUninstall() != INSTALL_UNINSTALLED)
                MainSetExitCode(MAIN_EXIT_NOT_UNINSTALLED);
            return 0;
        case INSTALL_CHOICE_CANCELLED:
            MainSetExitCode(MAIN_EXIT_CLOSED);
            return 0;
        default:
            ErrAssert("No valid case for switch variable 'inst'", __FILE__, __LINE__);
    }
}

bool MainIsInstalled () {
    return s_installed;
}
