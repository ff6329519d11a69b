// The built-in pictures of the download dialogs (data from tools/gen_dn_images.py).
#include "vd/download/dndlg.h"
#include "base/rtl/err.h"

#include "vd/download/dnimages.inc"
static_assert(ARRSIZE(s_images) == DN_IMAGES, "s_images out of step with EDnImage");

const DnImage & DnGetImage (EDnImage image) {
    ASSERT((unsigned)image < DN_IMAGES);
    return s_images[image];
}
