// Thread sections of a report: registers, the memory they point at, the code around the
// instruction pointer, the stack walk and the raw stack; and the "Check Deadlock" dump of
// every named thread.
#include <windows.h>
#include <dbghelp.h>
#include "base/os/win32/exe/errdump/errdump_local.h"
#include "base/os/win32/exe/errdump/errguard.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// Turns a thread's processor context into report text: registers, the memory they point at, code
// bytes, call frames and raw stack. All of these sections read memory through one function, which
// takes bytes from a saved stack copy when it covers them and otherwise checks live memory before
// copying it. The deadlock dump works in strict phases: allocate and look up, suspend, capture,
// resume, and only then format, so that no report text is written while threads are stopped. The
// stack walker has to be initialised before a thread is written and cleaned up afterwards. Its
// read callback learns which stack copy to use from a thread-local slot set around each walk.
const unsigned DUMP_LINE_BYTES       = 16;
const int      REGISTER_DUMP_BELOW   = 32;      // bytes below a register's value ...
const int      REGISTER_DUMP_ABOVE   = 48;      // ... to bytes above it
const int      CODE_DUMP_BEFORE      = 32;
// Six lines of 16 bytes cover 96 bytes, from 32 before the instruction pointer to 63 after it.
const unsigned CODE_DUMP_LINES       = 6;
const unsigned TRACE_FRAMES_MAX      = 100;
const unsigned STACK_DUMP_BYTES      = 1024;
const size_t   STACK_COPY_BYTES      = 64 * 1024; // of each thread the deadlock dump suspends
// Stack bounds further apart than this are not believed, and no stack is copied.
const size_t   STACK_COPY_PLAUSIBLE  = 256 * 1024 * 1024;

//============================================================================
// Reading memory that may not be there
//============================================================================

static bool IsReadable (uintptr_t address, size_t bytes) {
    // Tells whether the whole range is committed and readable at this moment. The answer can be
    // out of date as soon as it is given, so ErrReadMemory still copies under a guard.
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ
        | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // A range running past the top of the address space wraps to a small end and is refused. A
    // length of 0 skips the loop and counts as readable.
    uintptr_t end = address + bytes;
    if (end < address)
        return false;
    while (address < end) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery((const void *)address, &info, sizeof(info)))
            return false;
        // PAGE_GUARD is an extra bit beside the normal protection, so a guard page can pass the
        // readable test. It is refused separately because touching it would raise an exception and
        // use up the guard.
        if (info.State != MEM_COMMIT || !(info.Protect & readable) || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
            return false;
        // Continues at the next region, since a range may cross into memory with other protection.
        // Sixteen bytes at 0x10FF8 end at 0x11008; if the first region ends at 0x11000, a second
        // query checks the rest.
        address = (uintptr_t)info.BaseAddress + info.RegionSize;
    }
    return true;
}

namespace {
// Bundles the arguments of one copy, because ErrGuardRun passes its function a single pointer.
struct CopyRequest {
    void *       dst;
    const void * src;
    size_t       bytes;
};
} // namespace

static void CopyGuarded (void * param) {
    CopyRequest * request = (CopyRequest *)param;
    MemCopy(request->dst, request->src, request->bytes);
}

// Reads all the bytes or reports failure; a shorter read is not offered. On failure the contents
// of dst must not be used. The copy may be null, and then only live memory is read.
bool ErrReadMemory (const ErrStackCopy * copy, uintptr_t address, void * dst, size_t bytes) {
    // The saved copy is preferred because a resumed thread has since changed its real stack. The
    // test subtracts instead of adding, so huge addresses cannot overflow it. With a copy of 0x100
    // bytes at 0x1000, a 16-byte read at 0x10F8 has only 8 bytes left in the copy and goes to live
    // memory as a whole.
    if (copy && address >= copy->address && address - copy->address <= copy->bytes
        && bytes <= copy->bytes - (address - copy->address)) {
        MemCopy(dst, (const uint8_t *)copy->data + (address - copy->address), bytes);
        return true;
    }
    if (!IsReadable(address, bytes))
        return false;
    // Another thread may free the memory between the question and the copy.
    CopyRequest request = { dst, (const void *)address, bytes };
    return ErrGuardRun(CopyGuarded, &request, nullptr, nullptr, nullptr);
}

//============================================================================
// Registers
//============================================================================

void ErrRegistersFromContext (const CONTEXT & context, ErrRegisters * r) {
    // Zeroing first leaves wide false and r8 to r15 zero in a 32-bit build, where nothing below
    // sets them.
    MemZero(r, sizeof(*r));
#if defined(_WIN64)
    r->wide = true;
    r->ax = context.Rax; r->bx = context.Rbx; r->cx = context.Rcx;
    r->dx = context.Rdx; r->si = context.Rsi; r->di = context.Rdi;
    const DWORD64 extra[8] = { context.R8, context.R9, context.R10, context.R11, context.R12, context.R13,
        context.R14, context.R15 };
    for (unsigned i = 0; i < 8; ++i)
        r->r8to15[i] = extra[i];
    r->ip = context.Rip; r->sp = context.Rsp; r->bp = context.Rbp;
#else
    r->ax = context.Eax; r->bx = context.Ebx; r->cx = context.Ecx;
    r->dx = context.Edx; r->si = context.Esi; r->di = context.Edi;
    r->ip = context.Eip; r->sp = context.Esp; r->bp = context.Ebp;
#endif
    r->cs = context.SegCs; r->ss = context.SegSs; r->ds = context.SegDs;
    r->es = context.SegEs; r->fs = context.SegFs; r->gs = context.SegGs;
    r->flags = context.EFlags;
}

void ErrAppendRegisters (ErrReport * report, const wchar_t name[], const void * handle, const ErrRegisters & r) {
    // The name is joined directly to the word Thread, so "Main" gives "MainThread 0x1a4" and an
    // empty name gives "Thread 0x1a4". Windows handles carry no more than 32 significant bits, so
    // the shortened handle still identifies the thread.
    ErrReportPrintf(report, "*--> %SThread %#x <--*\r\n", name, (unsigned)(uintptr_t)handle);
    if (r.wide) {
        ErrReportPrintf(report,
            "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx rsi=%016llx rdi=%016llx\r\n"
            "r8=%016llx r9=%016llx r10=%016llx r11=%016llx r12=%016llx r13=%016llx r14=%016llx r15=%016llx\r\n"
            "rip=%016llx rsp=%016llx rbp=%016llx\r\n",
            (unsigned long long)r.ax, (unsigned long long)r.bx, (unsigned long long)r.cx, (unsigned long long)r.dx,
            (unsigned long long)r.si, (unsigned long long)r.di, (unsigned long long)r.r8to15[0],
            (unsigned long long)r.r8to15[1], (unsigned long long)r.r8to15[2], (unsigned long long)r.r8to15[3],
            (unsigned long long)r.r8to15[4], (unsigned long long)r.r8to15[5], (unsigned long long)r.r8to15[6],
            (unsigned long long)r.r8to15[7], (unsigned long long)r.ip, (unsigned long long)r.sp,
            (unsigned long long)r.bp);
    }
    else {
        // %lx takes 32 bits on Windows while the fields are shared with the wide form, hence the
        // casts. No digits are lost for values taken from a 32-bit context.
        ErrReportPrintf(report,
            "eax=%08lx ebx=%08lx ecx=%08lx edx=%08lx esi=%08lx edi=%08lx\r\neip=%08lx esp=%08lx ebp=%08lx\r\n",
            (unsigned long)r.ax, (unsigned long)r.bx, (unsigned long)r.cx, (unsigned long)r.dx, (unsigned long)r.si,
            (unsigned long)r.di, (unsigned long)r.ip, (unsigned long)r.sp, (unsigned long)r.bp);
    }
    ErrReportPrintf(report, "cs=%04lx ss=%04lx ds=%04lx es=%04lx fs=%04lx gs=%04lx efl=%08lx\r\n\r\n",
        (unsigned long)r.cs, (unsigned long)r.ss, (unsigned long)r.ds, (unsigned long)r.es, (unsigned long)r.fs,
        (unsigned long)r.gs, (unsigned long)r.flags);
}

// The memory around each general register's value, line by readable line.
static void AppendRegisterDumps (ErrReport * report, const ErrRegisters & r, const ErrStackCopy * copy) {
    // Only these six are followed into memory; r8 to r15, where they exist, appear as values
    // alone.
    const struct { const char * name; uint64_t value; } registers[] = {
        { r.wide ? "rax" : "eax", r.ax }, { r.wide ? "rbx" : "ebx", r.bx }, { r.wide ? "rcx" : "ecx", r.cx },
        { r.wide ? "rdx" : "edx", r.dx }, { r.wide ? "rsi" : "esi", r.si }, { r.wide ? "rdi" : "edi", r.di },
    };
    for (const auto & reg : registers) {
        // Rounded down to a multiple of four so that the words shown are aligned: 0x1007 becomes
        // 0x1004. The printed offsets count from this rounded address, not from the register's
        // exact value.
        uintptr_t base = (uintptr_t)reg.value & ~(uintptr_t)3;
        // Gives up to five lines, at -32, -16, 0, +16 and +32. For a register holding 0 the
        // negative offsets wrap to the top of the address space, and the read refuses them.
        for (int offset = -REGISTER_DUMP_BELOW; offset < REGISTER_DUMP_ABOVE; offset += DUMP_LINE_BYTES) {
            uint32_t words[4];
            // Skips just this line, because the next one may lie in a page that is readable.
            if (!ErrReadMemory(copy, base + offset, words, sizeof(words)))
                continue;
            ErrReportPrintf(report, "%s%+3d %p  %08x %08x %08x %08x \r\n", reg.name, offset, (void *)(base + offset),
                words[0], words[1], words[2], words[3]);
        }
    }
}

static void AppendCode (ErrReport * report, uintptr_t ip, const ErrStackCopy * copy) {
    ErrReportPrintf(report, "\r\n*--> %s <--*\r\n", "Code");
    // For an instruction pointer of 0x401020 the dump runs from 0x401000 to 0x40105F, and the
    // third line starts at the instruction itself. After a jump to a bad address the lines around
    // it are unreadable and left out, but the heading remains.
    uintptr_t start = ip - CODE_DUMP_BEFORE;
    for (unsigned i = 0; i < CODE_DUMP_LINES; ++i) {
        uintptr_t address = start + i * DUMP_LINE_BYTES;
        uint8_t b[DUMP_LINE_BYTES];
        if (!ErrReadMemory(copy, address, b, sizeof(b)))
            continue;
        // Bytes are printed one by one in memory order, unlike the register and stack dumps, which
        // print 32-bit words. Memory holding 78 56 34 12 reads 78563412 here and 12345678 there.
        ErrReportPrintf(report, "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
            (void *)address, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
            b[14], b[15]);
        ErrReportAppendBytes(report, b, sizeof(b));
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");
}

// Prints up to 64 lines of 16 bytes upwards from the stack pointer, towards the older frames.
// Reads beyond the saved copy fall back to live memory.
static void AppendStack (ErrReport * report, uintptr_t sp, const ErrStackCopy * copy) {
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Stack");
    for (unsigned offset = 0; offset < STACK_DUMP_BYTES; offset += DUMP_LINE_BYTES) {
        uint32_t words[4];
        // Stops at the first unreadable line instead of skipping it: past the end of the stack,
        // further memory would not belong to this thread.
        if (!ErrReadMemory(copy, sp + offset, words, sizeof(words)))
            break;
        ErrReportPrintf(report, "%p  %08x %08x %08x %08x ", (void *)(sp + offset), words[0], words[1], words[2],
            words[3]);
        ErrReportAppendBytes(report, words, sizeof(words));
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");
}

//============================================================================
// The stack walk
//============================================================================

typedef BOOL (WINAPI * SymInitializeFn) (HANDLE process, const char * searchPath, BOOL invade);
typedef BOOL (WINAPI * SymCleanupFn) (HANDLE process);
typedef BOOL (WINAPI * StackWalk64Fn) (DWORD machine, HANDLE process, HANDLE thread, STACKFRAME64 * frame,
    void * context, PREAD_PROCESS_MEMORY_ROUTINE64 read, PFUNCTION_TABLE_ACCESS_ROUTINE64 tableAccess,
    PGET_MODULE_BASE_ROUTINE64 moduleBase, PTRANSLATE_ADDRESS_ROUTINE64 translate);

void ErrStackWalkerInit (ErrStackWalker * walker) {
    // A null library is the sign that no walk is possible. Zeroing sets it before any early
    // return, and both AppendTrace and the cleanup test it.
    MemZero(walker, sizeof(*walker));
    GetModuleFileNameA(nullptr, walker->exePath, ARRSIZE(walker->exePath));
    walker->exePath[ARRSIZE(walker->exePath) - 1] = 0;
    char folder[ERR_LOG_PATH_CHARS];
    StrCopyA(folder, walker->exePath, ARRSIZE(folder));
    char * slash = StrRChrA(folder, '\\');
    // Points into the walker's own exePath, so a walker copied by value would still refer to the
    // original. The offset is measured in the folder copy: for C:\app\x.exe the last backslash is
    // at 6 and the name starts at 7. Without a backslash the whole path serves as the name.
    walker->exeName = walker->exePath + (slash ? slash + 1 - folder : 0);
    if (slash)
        *slash = 0;

    if (ErrQuietForTests())
        return;
    HMODULE library = LoadLibraryW(L"ImageHlp.dll");
    if (!library)
        return;
    // Only the executable's folder is searched and no module is loaded up front: the walk
    // finds unwind data itself, and a report must not spend seconds reading symbols.
    auto symInitialize = (SymInitializeFn)(void (*)())GetProcAddress(library, "SymInitialize");
    // The library field is set only after this succeeds, so the cleanup does not undo an
    // initialisation that never happened. The failure path therefore has to free the library
    // itself.
    if (!symInitialize || !symInitialize(GetCurrentProcess(), folder, FALSE)) {
        FreeLibrary(library);
        return;
    }
    walker->library = library;
    walker->process = GetCurrentProcess();

    // Fetched in this order; one that is missing leaves it and all later ones null.
    static const char * const s_names[] = {
        "SymGetModuleInfo", "StackWalk", "SymFunctionTableAccess", "SymGetModuleBase", "SymGetSymFromAddr",
        "StackWalk64", "SymFunctionTableAccess64", "SymGetModuleBase64",
    };
    // Each slot receives the function at the same index in s_names. The assertion below compares
    // only the lengths, so a new entry must be put at the same position in both lists.
    void ** slots[] = {
        &walker->symGetModuleInfo, &walker->stackWalk, &walker->symFunctionTableAccess, &walker->symGetModuleBase,
        &walker->symGetSymFromAddr, &walker->stackWalk64, &walker->symFunctionTableAccess64,
        &walker->symGetModuleBase64,
    };
    static_assert(ARRSIZE(s_names) == ARRSIZE(slots), "walk function names out of step");
#if defined(_WIN64)
    // The index of "StackWalk64" in s_names; it has to follow if entries are added or removed
    // before it.
    const unsigned first = 5;        // a 64-bit image-help library has only the 64-bit walk
#else
    const unsigned first = 0;
#endif
    for (unsigned i = first; i < ARRSIZE(slots); ++i) {
        *slots[i] = (void *)GetProcAddress(library, s_names[i]);
        if (!*slots[i])
            break;
    }
    // The loop stops at the first missing function, so finding this one means that StackWalk64,
    // fetched just before it, was found too.
    walker->walk64 = walker->symFunctionTableAccess64 != nullptr;
}

// Does nothing for a walker whose initialisation failed, and clearing library at the end makes a
// second call do nothing as well.
void ErrStackWalkerCleanup (ErrStackWalker * walker) {
    if (!walker->library)
        return;
    // The symbol handler has to be closed while the library is still loaded, since its code lives
    // there.
    auto symCleanup = (SymCleanupFn)(void (*)())GetProcAddress((HMODULE)walker->library, "SymCleanup");
    if (symCleanup)
        symCleanup((HANDLE)walker->process);
    FreeLibrary((HMODULE)walker->library);
    walker->library = nullptr;
}

// The walk's memory callbacks have no parameter of ours: the copy being walked, per thread.
// Allocated on first use (a report may come before this file's static initialisers).
static DWORD WalkCopyTls () {
    // The slot index is shared by all threads, but each thread sees its own value, so two threads
    // can walk different copies at once. A slot that was not set reads as null, which means live
    // memory.
    static const DWORD s_tls = TlsAlloc();
    return s_tls;
}

// The process handle is ignored because the walk concerns this process only. A read that cannot be
// met in full fails and leaves the byte count untouched.
static BOOL CALLBACK WalkRead64 (HANDLE, DWORD64 address, void * buffer, DWORD bytes, DWORD * read) {
    const ErrStackCopy * copy = (const ErrStackCopy *)TlsGetValue(WalkCopyTls());
    if (!ErrReadMemory(copy, (uintptr_t)address, buffer, bytes))
        return FALSE;
    if (read)
        *read = bytes;
    return TRUE;
}

#if defined(_WIN64)
// Unwind data straight from the loaded images: no symbols need to be loaded.
static void * CALLBACK WalkFunctionTable (HANDLE, DWORD64 address) {
    // Returns null for an address without an unwind entry, as is normal for a leaf function that
    // leaves the stack pointer alone.
    DWORD64 imageBase = 0;
    return RtlLookupFunctionEntry(address, &imageBase, nullptr);
}

static DWORD64 CALLBACK WalkModuleBase (HANDLE, DWORD64 address) {
    MEMORY_BASIC_INFORMATION info;
    // For a mapped image the allocation base is the address the module was loaded at. Any other
    // memory, such as heap or stack, belongs to no module and gives 0.
    if (!VirtualQuery((const void *)address, &info, sizeof(info)) || info.Type != MEM_IMAGE)
        return 0;
    return (DWORD64)info.AllocationBase;
}
#else
typedef BOOL (WINAPI * StackWalkFn) (DWORD machine, HANDLE process, HANDLE thread, STACKFRAME * frame,
    void * context, PREAD_PROCESS_MEMORY_ROUTINE read, PFUNCTION_TABLE_ACCESS_ROUTINE tableAccess,
    PGET_MODULE_BASE_ROUTINE moduleBase, PTRANSLATE_ADDRESS_ROUTINE translate);

// Adapts the guarded read to the older callback type, whose addresses are 32 bits wide.
static BOOL CALLBACK WalkRead32 (HANDLE process, DWORD address, void * buffer, DWORD bytes, DWORD * read) {
    return WalkRead64(process, address, buffer, bytes, read);
}
#endif

static void AppendFrame (ErrReport * report, uint64_t pc, uint64_t frame, uint64_t ret, const uint64_t args[4]) {
#if defined(_WIN64)
    ErrReportPrintf(report, "Pc:%016llx Fr:%016llx Rt:%016llx Arg:%016llx %016llx %016llx %016llx \r\n",
        (unsigned long long)pc, (unsigned long long)frame, (unsigned long long)ret, (unsigned long long)args[0],
        (unsigned long long)args[1], (unsigned long long)args[2], (unsigned long long)args[3]);
#else
    // The values arrive as 64 bits because either frame type may have supplied them; in a 32-bit
    // process the low half is the whole address.
    ErrReportPrintf(report, "Pc:%08x Fr:%08x Rt:%08x Arg:%08x %08x %08x %08x \r\n", (unsigned)pc, (unsigned)frame,
        (unsigned)ret, (unsigned)args[0], (unsigned)args[1], (unsigned)args[2], (unsigned)args[3]);
#endif
}

// One walk with either generation of the walk functions (Frame is STACKFRAME64 or STACKFRAME).
template <class Frame, class WalkFn, class ReadFn, class TableFn, class BaseFn>
static void WalkFrames (ErrReport * report, WalkFn walk, DWORD machine, HANDLE process, HANDLE thread,
    const ErrRegisters & registers, CONTEXT * scratch, ReadFn read, TableFn table, BaseFn base) {
    // Starts from the captured registers rather than from the calling code's own position. The
    // casts to decltype are there because the offsets are 64 bits wide in STACKFRAME64 and 32 in
    // STACKFRAME.
    Frame frame = {};
    frame.AddrPC.Offset    = (decltype(frame.AddrPC.Offset))registers.ip;
    frame.AddrStack.Offset = (decltype(frame.AddrStack.Offset))registers.sp;
    frame.AddrFrame.Offset = (decltype(frame.AddrFrame.Offset))registers.bp;
    frame.AddrPC.Mode = frame.AddrStack.Mode = frame.AddrFrame.Mode = AddrModeFlat;
    // The limit ends the walk on runaway recursion, or on a damaged stack whose frames lead back
    // to each other.
    for (unsigned i = 0; i < TRACE_FRAMES_MAX; ++i) {
        if (!walk(machine, process, thread, &frame, scratch, read, table, base, nullptr))
            break;
        const uint64_t args[4] = { frame.Params[0], frame.Params[1], frame.Params[2], frame.Params[3] };
        AppendFrame(report, frame.AddrPC.Offset, frame.AddrFrame.Offset, frame.AddrReturn.Offset, args);
    }
}

// Writes the heading and closing blank line even when no walker is available, so the report keeps
// its shape with an empty trace.
static void AppendTrace (ErrReport * report, ErrStackWalker * walker, void * thread, const CONTEXT & context,
    const ErrRegisters & registers, const ErrStackCopy * copy) {
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Trace");
    if (walker->library) {
        // Must be set before the walk, as WalkRead64 has no other way to find the copy. It is
        // cleared afterwards because the copy may belong to a caller's local variable, which a
        // later read must not reach. A null copy makes the walk read live memory.
        TlsSetValue(WalkCopyTls(), (void *)copy);
        CONTEXT scratch = context;             // the walk changes it
        HANDLE process = (HANDLE)walker->process;
#if defined(_WIN64)
        if (auto walk = (StackWalk64Fn)(void (*)())walker->stackWalk64) {
            WalkFrames<STACKFRAME64>(report, walk, IMAGE_FILE_MACHINE_AMD64, process, (HANDLE)thread, registers,
                &scratch, WalkRead64, WalkFunctionTable, WalkModuleBase);
        }
#else
        // The 64-bit functions are preferred even in a 32-bit process; the older set is used only
        // when they were not found.
        if (walker->walk64 && walker->stackWalk64) {
            WalkFrames<STACKFRAME64>(report, (StackWalk64Fn)(void (*)())walker->stackWalk64, IMAGE_FILE_MACHINE_I386,
                process, (HANDLE)thread, registers, &scratch, WalkRead64,
                (PFUNCTION_TABLE_ACCESS_ROUTINE64)walker->symFunctionTableAccess64,
                (PGET_MODULE_BASE_ROUTINE64)walker->symGetModuleBase64);
        }
        else if (walker->stackWalk) {
            WalkFrames<STACKFRAME>(report, (StackWalkFn)(void (*)())walker->stackWalk, IMAGE_FILE_MACHINE_I386,
                process, (HANDLE)thread, registers, &scratch, WalkRead32,
                (PFUNCTION_TABLE_ACCESS_ROUTINE)walker->symFunctionTableAccess,
                (PGET_MODULE_BASE_ROUTINE)walker->symGetModuleBase);
        }
#endif
        TlsSetValue(WalkCopyTls(), nullptr);
    }
    ErrReportPrintf(report, "\r\n");
}

void ErrWriteThreadState (ErrReport * report, ErrStackWalker * walker, const wchar_t name[], void * thread,
    const CONTEXT & context, bool dumpRegisters, const ErrStackCopy * copy) {
    // Writes one thread's complete section. If a copy is given, it must have been taken together
    // with this context, or the stack dump and the trace will not match the registers. Without a
    // copy the live stack is read, which suits a thread that is not running on meanwhile. Only the
    // dump of memory around registers is optional.
    ErrRegisters registers;
    ErrRegistersFromContext(context, &registers);
    ErrAppendRegisters(report, name ? name : L"", thread, registers);
    if (dumpRegisters)
        AppendRegisterDumps(report, registers, copy);
    AppendCode(report, (uintptr_t)registers.ip, copy);
    AppendTrace(report, walker, thread, context, registers, copy);
    AppendStack(report, (uintptr_t)registers.sp, copy);
}

//============================================================================
// "Check Deadlock": every named thread
//============================================================================

namespace {

// Of one thread; lives in the report's scratch space, which the system zeroed.
struct ThreadSnapshot {
    CONTEXT   context;               // first: the system wants it aligned
    wchar_t   name[EXE_THREAD_NAME_CHARS];
    HANDLE    thread;
    DWORD     threadId;
    uintptr_t tib;                   // the thread's information block: its stack bounds
    // Set only when SuspendThread succeeded; it marks the threads that must be captured and then
    // resumed.
    bool      suspended;
    // The context is valid. The stack copy may still be missing, in which case stackBytes is 0.
    bool      captured;
    size_t    stackBytes;
    uint8_t   stack[STACK_COPY_BYTES];
};

// Carries both passes over the thread list: the first counts, the second fills the snapshots. A
// null only accepts every thread; otherwise threads are matched by the address of their ExeThread.
struct ThreadCollector {
    const ExeThread * only;
    ThreadSnapshot *  snapshots;
    unsigned          capacity;
    unsigned          count;
};

// Has to accept the same threads as CollectThread, because its count decides how much scratch
// space is allocated.
void CountThread (void * context, const ExeThread & thread) {
    ThreadCollector * collector = (ThreadCollector *)context;
    if (!collector->only || collector->only == &thread)
        ++collector->count;
}

void CollectThread (void * context, const ExeThread & thread) {
    ThreadCollector * collector = (ThreadCollector *)context;
    // The capacity test keeps the second pass inside the scratch space, whatever the list reports.
    if ((collector->only && collector->only != &thread) || collector->count >= collector->capacity)
        return;
    ThreadSnapshot * snapshot = &collector->snapshots[collector->count++];
    StrCopy(snapshot->name, thread.name, ARRSIZE(snapshot->name));
    snapshot->thread = (HANDLE)thread.handle;
}

// The layout the system fills in for information class 0, so the order and size of the fields must
// not change. The second entry of clientId is the thread's id.
struct ThreadBasicInformation {
    LONG      exitStatus;
    void *    tebBaseAddress;
    void *    clientId[2];
    ULONG_PTR affinityMask;
    LONG      priority;
    LONG      basePriority;
};
typedef LONG (WINAPI * NtQueryInformationThreadFn) (HANDLE thread, int infoClass, void * info, ULONG bytes,
    ULONG * returned);

} // namespace

// While the thread is suspended nothing here may wait for a lock it could hold (the heap,
// the loader, the system's memory bookkeeping): only the context and a plain copy of the
// committed stack between the stack pointer and the stack's base.
static void CaptureSuspended (ThreadSnapshot * snapshot) {
    // Tells GetThreadContext which registers to deliver, so it must be set before the call. If the
    // call fails, captured stays false and the report says "(no context)".
    snapshot->context.ContextFlags = CONTEXT_FULL;
    if (!GetThreadContext(snapshot->thread, &snapshot->context))
        return;
    snapshot->captured = true;
    if (!snapshot->tib)
        return;
    // Another thread's information block can be read directly, as it lies in this process's own
    // address space. It was checked for readability before the suspension, because that check may
    // wait for a system lock.
    const NT_TIB * tib = (const NT_TIB *)snapshot->tib;
    uintptr_t base  = (uintptr_t)tib->StackBase;
    uintptr_t limit = (uintptr_t)tib->StackLimit;
#if defined(_WIN64)
    uintptr_t sp = snapshot->context.Rsp;
#else
    uintptr_t sp = snapshot->context.Esp;
#endif
    // The copy below runs without a guard, so the stack pointer has to lie inside the thread's own
    // bounds first. A thread running on some other stack, for instance, keeps its registers in the
    // report but gets no copy.
    if (sp < limit || sp >= base || base - limit > STACK_COPY_PLAUSIBLE)
        return;
    // The stack grows downwards, so copying up from the stack pointer keeps the newest frames.
    // With the base at 0x200000, a pointer of 0x1F8000 gives 32768 bytes, while 0x1E0000 would
    // give 131072 and is cut to 65536.
    size_t bytes = base - sp < STACK_COPY_BYTES ? base - sp : STACK_COPY_BYTES;
    MemCopy(snapshot->stack, (const void *)sp, bytes);
    snapshot->stackBytes = bytes;
}

void ErrReportThreads (const ExeThread * only) {
    // Held from the count until the last thread is written, so that both passes see the same list.
    // The early return below has to release it too.
    ExeThreadListLock();
    ThreadCollector collector = { only, nullptr, 0, 0 };
    ExeThreadEnum(CountThread, &collector);
    // Everything the suspended phase needs is allocated and looked up before it.
    ErrReport * report = ErrReportCreate(collector.count * sizeof(ThreadSnapshot));
    if (!report) {
        ExeThreadListUnlock();
        return;
    }
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
    ErrReportPrintf(report, "%s\r\n", "Check Deadlock");
    // Prepared before the suspension because loading a library takes the loader lock, which a
    // suspended thread could be holding.
    ErrStackWalker walker;
    ErrStackWalkerInit(&walker);
    ErrReportAppendHeader(report);
    ErrReportAppendSystem(report);

    // The snapshots are laid over the scratch space, which was sized for exactly this count. The
    // zeroed pages mean that every flag, tib and stackBytes starts out false or 0. With no threads
    // scratch is null, and the loops below do not run.
    collector.snapshots = (ThreadSnapshot *)report->scratch;
    collector.capacity  = collector.count;
    collector.count     = 0;
    ExeThreadEnum(CollectThread, &collector);

    auto queryThread = (NtQueryInformationThreadFn)(void (*)())
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread");
    DWORD self = GetCurrentThreadId();
    for (unsigned i = 0; i < collector.count; ++i) {
        ThreadSnapshot * snapshot = &collector.snapshots[i];
        ThreadBasicInformation basic = {};
        // Negative values are failures. Such a thread keeps a tib of 0, so its registers can still
        // be captured but its stack is not copied.
        if (!queryThread || queryThread(snapshot->thread, 0, &basic, sizeof(basic), nullptr) < 0)
            continue;
        snapshot->threadId = (DWORD)(uintptr_t)basic.clientId[1];
        if (IsReadable((uintptr_t)basic.tebBaseAddress, sizeof(NT_TIB)))
            snapshot->tib = (uintptr_t)basic.tebBaseAddress;
    }

    for (unsigned i = 0; i < collector.count; ++i) {
        ThreadSnapshot * snapshot = &collector.snapshots[i];
        // SuspendThread returns the earlier suspend count, so 0 is a success and only -1 a
        // failure. The calling thread stays unsuspended and is therefore listed without a context.
        if (snapshot->threadId != self)   // a named thread may ask for the dump: never suspend it
            snapshot->suspended = SuspendThread(snapshot->thread) != (DWORD)-1;
    }
    // Capturing starts only after all threads have been stopped, so the snapshots show them at one
    // common moment, which matters when one thread waits for another.
    for (unsigned i = 0; i < collector.count; ++i) {
        if (collector.snapshots[i].suspended)
            CaptureSuspended(&collector.snapshots[i]);
    }
    // Each successful suspension is matched by one resume, including threads whose capture failed.
    // This has to be finished before the formatting below, which may need locks the threads were
    // holding.
    for (unsigned i = 0; i < collector.count; ++i) {
        if (collector.snapshots[i].suspended)
            ResumeThread(collector.snapshots[i].thread);
    }

    for (unsigned i = 0; i < collector.count; ++i) {
        const ThreadSnapshot & snapshot = collector.snapshots[i];
        if (!snapshot.captured) {
            ErrReportPrintf(report, "*--> %SThread %#x <--*\r\n(no context)\r\n\r\n", snapshot.name,
                (unsigned)(uintptr_t)snapshot.thread);
            continue;
        }
        // The first saved byte is the one at the captured stack pointer, so that register becomes
        // the copy's address. With 0 bytes saved, every read goes to live memory instead.
        ErrStackCopy copy = { 0, snapshot.stackBytes, snapshot.stack };
#if defined(_WIN64)
        copy.address = snapshot.context.Rsp;
#else
        copy.address = snapshot.context.Esp;
#endif
        ErrWriteThreadState(report, &walker, snapshot.name, snapshot.thread, snapshot.context, true, &copy);
    }
    // The walks above are given the collected thread handles, so the list is released only after
    // the last one. Writing the log comes later, because waiting for a busy file should not hold
    // up users of the list.
    ExeThreadListUnlock();

    // This dump ends with the log file alone, without a dialog or minidump. Destroying the report
    // also frees the snapshots, so it comes last.
    ErrReportWriteLog(report);
    ErrStackWalkerCleanup(&walker);
    ErrReportDestroy(report);
}
