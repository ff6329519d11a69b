#include "vd/const/consttxt.h"
#include "base/rtl/err.h"

const char * ConstTxtEmbGetString (unsigned textEmb) {
    ASSERT(textEmb < TEXTEMBS);
    switch (textEmb) {
        case 0:  return "Veldrune is currently installed at this location:";
        case 1:  return "What would you like to do?";
        case 2:  return "Internet Cafe Setup";
        case 3:  return "> Run Veldrune from its current location";
        case 4:  return "> Reinstall Veldrune to its current location";
        case 5:  return "> Uninstall Veldrune";
        case 6:  return "> Patch Veldrune";
        case 7:  return "Repairing data archive...";
        case 8:  return "Unable To Connect\n\nVeldrune is unable to connect to the Tolvaren network. Please verify that "
                        "your Internet connection is working, or try again in a few minutes.";
        case 9:  return "Unable To Install\n\nThe installer could not write Veldrune to the specified directory. Please "
                        "check that you have administrative access, that you have permission to install programs in "
                        "the specified directory, and that there is sufficient space available on the drive.";
        case 10: return "Unable To Open Archive File\n\nVeldrune is unable to access its archive file %S. Please verify "
                        "that this file is accessible and writeable, and that no other program is currently using it.";
        case 11: return "Already Running\n\nVeldrune is unable to start because another copy is already running on "
                        "this computer, or because the application has insufficient rights to successfully detect "
                        "whether another copy is already running on this computer.";
        case 12: return "Change...";
        case 13: return "OK";
        case 14: return "Connecting to Tolvaren";
        case 15: return "Connecting to Tolvaren...";
        case 16: return "Downloading...";
        case 17: return "Downloading %u.%uMB (%uKB/sec)";
        case 18: return "Downloading %uKB (%uKB/sec)";
        case 19: return "Decompressing";
        case 20: return "Loading";
        case 21: return "Download failed!";
        case 22: return "%u file remaining";
        case 23: return "%u files remaining";
        case 24: return "Installing data archive...";
        case 25: return "Please insert disc %u.";
        case 26: return "Disable virus scanner if you experience installation issues.";
        case TEXTEMB_PRODUCT_NAME: return "Veldrune";
        case TEXTEMB_YES:          return "Yes";
        case TEXTEMB_NO:           return "No";
        case TEXTEMB_OK:           return "OK";
        default:                   return "";
    }
}
