// The crash report written when an assertion fails. The report is the one place that
// grows with the platform layer (program header, logs, stacks, dump, crash dialog);
// the assertion routine only calls it and then ends the process.
#pragma once

// Writes the "Assertion" report for a failed check. Runs on the failing thread.
void ErrDumpWriteAssertion (const char expression[], const char file[], int line);
