// The per-thread property context: 24 module slots reached through one thread-local
// pointer, so that several instances of the engine's state can live side by side and
// each thread sees the instance it works for. A thread with no context of its own
// uses the process's default context.
//
// Each module registers, during static initialisation, a create and a destroy
// procedure for its slot; its free functions fetch their state with PropGet(slot).
#pragma once
#include <cstdint>

struct PropContext;

// Slot numbers, one per module. Unused: 4, 7, 13, 18, 20, 21, 23.
const unsigned PROP_SLOT_RANDOM    = 0;
const unsigned PROP_SLOT_TIME      = 1;
const unsigned PROP_SLOT_AGENT     = 2;
const unsigned PROP_SLOT_EVENT     = 3;
const unsigned PROP_SLOT_MAP       = 5;    // no procedures: the map stores its state with PropSet
const unsigned PROP_SLOT_TEXT      = 6;
const unsigned PROP_SLOT_FILECLI   = 8;    // destroy procedure only
const unsigned PROP_SLOT_MSG       = 9;
const unsigned PROP_SLOT_ACCOUNT   = 10;
const unsigned PROP_SLOT_CHAR      = 11;
const unsigned PROP_SLOT_CINEMATIC = 12;
const unsigned PROP_SLOT_GADGET    = 14;
const unsigned PROP_SLOT_GUILD     = 15;
const unsigned PROP_SLOT_ITEM      = 16;
const unsigned PROP_SLOT_MISSION   = 17;
const unsigned PROP_SLOT_PARTY     = 19;
const unsigned PROP_SLOT_TRADE     = 22;
const unsigned PROP_SLOTS          = 24;

// PropContextCreate flags.
const unsigned PROP_CONTEXT_INTERACTIVE = 1;
const unsigned PROP_CONTEXT_BARE        = 2;   // leave every slot empty

// A current context of this value stands for no context at all: reads give null.
inline PropContext * PropContextNone () { return (PropContext *)~(uintptr_t)0; }

typedef void * (* PropCreateProc) ();          // returns the slot's new value
typedef void   (* PropDestroyProc) (void * value);

// Fills a new context by calling every registered create procedure (slot 0 first)
// with the new context current, then restores the caller's current context.
PropContext * PropContextCreate (unsigned flags);
// Calls the destroy procedures of its non-null slots, slot 23 first, with the context
// current, and frees it. Destroying the default context asserts; destroying the
// calling thread's current context leaves the thread on the default context.
void          PropContextDestroy (PropContext * context);

// The calling thread's current context; null while it uses the default context.
// Per thread, no lock.
PropContext * PropContextGet ();
void          PropContextSet (PropContext * context);  // null selects the default
PropContext * GetContextSafe ();                       // the current or the default context

// Slot access in the current (or default) context. The slot number is not checked:
// pass the module's PROP_SLOT_ constant.
void * PropGet (unsigned slot);
void   PropSet (unsigned slot, void * value);
bool   PropIsInteractive ();
bool   PropIsDefault ();                       // the calling thread works on the default context

// Called by static initialisers only: the tables are read without a lock.
void PropRegisterCreateProc (unsigned slot, PropCreateProc proc);
void PropRegisterDestroyProc (unsigned slot, PropDestroyProc proc);
