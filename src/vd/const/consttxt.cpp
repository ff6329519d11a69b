#include "vd/const/consttxt.h"
#include "base/rtl/err.h"

const char * ConstTxtEmbGetString (unsigned textEmb) {
    ASSERT(textEmb < TEXTEMBS);
    switch (textEmb) {
        case TEXTEMB_PRODUCT_NAME: return "Veldrune";
        case TEXTEMB_YES:          return "Yes";
        case TEXTEMB_NO:           return "No";
        case TEXTEMB_OK:           return "OK";
        default:                   return "";
    }
}
