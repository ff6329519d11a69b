// Until the account client's context holds the template store, the store has the
// account slot of the property context to itself.
#include "vd/account/acctstore.h"
#include "base/rtl/prop.h"

namespace {

struct CRegister {
    CRegister () {
        PropRegisterCreateProc(PROP_SLOT_ACCOUNT, [] () -> void * { return AccountTemplateStoreCreate(); });
        PropRegisterDestroyProc(PROP_SLOT_ACCOUNT, [] (void * value) {
            AccountTemplateStoreDestroy((AccountTemplateStore *)value);
        });
    }
} s_register;

} // namespace

AccountTemplateStore * AccountCliGetTemplateStore () {
    return (AccountTemplateStore *)PropGet(PROP_SLOT_ACCOUNT);
}
