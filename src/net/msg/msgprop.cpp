// The message layer's record in the per-thread property context.
#include "net/msg/msglocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/prop.h"

// Connections by player id. Nothing fills it yet: only MsgConnDestroy with a non-zero
// player id reads it.
struct MsgProp {
    TArray<MsgConn *> msgConns;     // grows by 64 entries
};

static void * MsgPropCreate () {
    return new MsgProp;
}

static void MsgPropDestroy (void * value) {
    delete (MsgProp *)value;
}

namespace {
struct MsgPropRegister {
    MsgPropRegister () {
        PropRegisterCreateProc(PROP_SLOT_MSG, MsgPropCreate);
        PropRegisterDestroyProc(PROP_SLOT_MSG, MsgPropDestroy);
    }
};
}
static MsgPropRegister s_register;

void MsgPropClearConn (MsgConn * msgConn, unsigned playerId) {
    MsgProp * prop = (MsgProp *)PropGet(PROP_SLOT_MSG);
    ASSERT(prop);
    ASSERT(playerId < prop->msgConns.Count());
    ASSERT(prop->msgConns[playerId] == msgConn);
    prop->msgConns[playerId] = nullptr;
}
