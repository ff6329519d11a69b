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
        case 27: return "Veldrune";
        case 28: return "&Location";
        case 29: return "&Folders";
        case 30: return "Select installation folder";
        case 31: return "Invalid folder name";
        case 32: return "Error: unable to create folder.";
        case 33: return "OK";
        case 34: return "Cancel";
        case 35: return "C:\\Program Files";
        case 36: return "Veldrune Web Site";
        case 37: return "Veldrune Support Web Site";
        case 38: return "http://www.vd-online.example/";
        case 39: return "http://support.vd-online.example/";
        case 40: return "The location you've chosen to install Veldrune is on a disk that doesn't have enough free "
                        "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or "
                        "free additional disk space to proceed with installation.";
        case 41: return "Uninstall Successful";
        // The crash dialog's texts, in the order of its text slots.
        case 42: return "&Send report to Tolvaren";
        case 43: return "Don't send";
        case 44: return "A serious error has occurred that prevents the program from continuing to run; however, your "
                        "help can help prevent this error from occurring in the future by reporting the error to "
                        "Tolvaren. Please press the send button to report this error.";
        case 45: return "Your assistance in tracking this error is greatly appreciated, and your email address will "
                        "not be used for any purpose other than in relation to this error report.";
        case 46: return "&Please enter any notes you think might be helpful to solving this problem.";
        case 47: return "&Include email reply address";
        case 48: return "Your error log has been sent to Tolvaren. Your help is appreciated!";
        case 49: return "An error prevented your email from being sent to Tolvaren!";
        case 50: return "Cancel send:%u";
        case 51: return "Sho&w details >>";
        case TEXTEMB_PRODUCT_NAME: return "Veldrune";
        case TEXTEMB_YES:          return "Yes";
        case TEXTEMB_NO:           return "No";
        case TEXTEMB_OK:           return "OK";
        case TEXTEMB_CONTINUE:     return "Do you want to continue anyway?";
        case TEXTEMB_UNSUPPORTED_VIDEO_CARD:
            return "Your video card is not supported by Veldrune. The game may not display correctly or may not run "
                   "at all.";
        case TEXTEMB_DRIVER_FAILURE:
            return "Your video card driver has encountered an internal error and Veldrune must close. Updating the "
                   "driver may solve this problem.";
        case TEXTEMB_NO_3D:
            return "Veldrune was unable to start 3-D graphics output. Please verify that your video card supports "
                   "Direct3D 9 and that its driver is installed.";
        default:                   return "";
    }
}
