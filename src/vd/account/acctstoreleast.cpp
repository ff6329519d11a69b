// The template store's least form: the context owns no store until the store comes.
#include "vd/account/accountlocal.h"

AccountTemplateStore * AccountTemplateStoreCreate () {
    return nullptr;
}

void AccountTemplateStoreDestroy (AccountTemplateStore *) {
}
