// Per-thread property contexts.
#include "base/rtl/prop.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

struct PropContext {
    void *   slots[PROP_SLOTS];
    uint32_t nonInteractive;                   // 1 when created without PROP_CONTEXT_INTERACTIVE
};

// All zero-initialised before any static initialiser runs, so modules can register
// and set default slots from their own initialisers in any order.
static PropCreateProc  s_createProcs[PROP_SLOTS];
static PropDestroyProc s_destroyProcs[PROP_SLOTS];
static PropContext     s_defaultContext;       // interactive
static thread_local PropContext * t_context;   // null: the default context

static PropContext * CurrentOrDefault () {
    PropContext * context = t_context;
    return context ? context : &s_defaultContext;
}

PropContext * PropContextGet () {
    return t_context;
}

void PropContextSet (PropContext * context) {
    t_context = context;
}

PropContext * GetContextSafe () {
    return CurrentOrDefault();
}

void * PropGet (unsigned slot) {
    PropContext * context = CurrentOrDefault();
    if (context == PropContextNone())
        return nullptr;
    return context->slots[slot];
}

void PropSet (unsigned slot, void * value) {
    PropContext * context = CurrentOrDefault();
    ASSERT(context != PropContextNone());
    context->slots[slot] = value;
}

bool PropIsInteractive () {
    PropContext * context = CurrentOrDefault();
    if (context == PropContextNone())
        return false;
    return !context->nonInteractive;
}

bool PropIsDefault () {
    return CurrentOrDefault() == &s_defaultContext;
}

void PropRegisterCreateProc (unsigned slot, PropCreateProc proc) {
    ASSERT(slot < PROP_SLOTS);
    s_createProcs[slot] = proc;
}

void PropRegisterDestroyProc (unsigned slot, PropDestroyProc proc) {
    ASSERT(slot < PROP_SLOTS);
    s_destroyProcs[slot] = proc;
}

PropContext * PropContextCreate (unsigned flags) {
    PropContext * context = (PropContext *)MemAlloc(sizeof(PropContext), MEM_ZERO, "base/rtl/prop", __LINE__);
    context->nonInteractive = (flags & PROP_CONTEXT_INTERACTIVE) ? 0 : 1;
    if (!(flags & PROP_CONTEXT_BARE)) {
        // The create procedures see the new context as current.
        PropContext * prev = t_context;
        t_context = context;
        for (unsigned slot = 0; slot < PROP_SLOTS; ++slot) {
            if (PropCreateProc proc = s_createProcs[slot])
                context->slots[slot] = proc();
        }
        t_context = prev;
    }
    return context;
}

void PropContextDestroy (PropContext * context) {
    ASSERT(context);
    PropContext * prev = t_context;
    t_context = context;
    for (unsigned slot = PROP_SLOTS; slot-- > 0; ) {
        PropDestroyProc proc = s_destroyProcs[slot];
        if (proc && context->slots[slot])
            proc(context->slots[slot]);
    }
    t_context = prev == context ? nullptr : prev;
    ASSERT(context != GetContextSafe());
    MemFree(context);
}

// At process exit the default context's modules release their state, and a thread
// that exits with a foreign context current is a fault of its owner.
static struct PropDefaultContextCleanup {
    ~PropDefaultContextCleanup () {
        PropContext * context = GetContextSafe();
        ASSERT(context == &s_defaultContext);
        for (unsigned slot = PROP_SLOTS; slot-- > 0; ) {
            PropDestroyProc proc = s_destroyProcs[slot];
            if (proc && context->slots[slot]) {
                proc(context->slots[slot]);
                s_destroyProcs[slot] = nullptr;
            }
        }
    }
} s_defaultContextCleanup;
