// The one routine through which every failed check ends the process.
#pragma once

// Never returns: writes an "Assertion" report, switches off the exit-time leak report
// and ends the process at once with exit code 1, running no clean-up.
// A null file stands for the assertion module's own source path.
[[noreturn]] void ErrAssert (const char expression[], const char file[], int line);

// Failures of system resources (events, threads, windows, socket start-up):
// formats at most 256 characters and asserts that text.
[[noreturn]] void ExeFatal (const char format[], ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#define ASSERT(expr)     ((expr) ? (void)0 : ErrAssert(#expr, __FILE__, __LINE__))
#define ASSERTMSG(text)  ErrAssert((text), __FILE__, __LINE__)

// The default branch of every switch over a closed set of values.
#define ASSERT_SWITCH(var) ErrAssert("No valid case for switch variable '" #var "'", __FILE__, __LINE__)

#define ARRSIZE(a) (sizeof(a) / sizeof((a)[0]))
