// The program's identity as the build fixes it, shared by the code (program.h) and the
// version resource that every copy of the program carries (vd/main/version.rc): a new
// program file is accepted only when its version resource names this product and a
// build no older than the running one. Preprocessor definitions only: the resource
// compiler reads this file too.
#pragma once

#define PROGRAM_PRODUCT_NAME "Veldrune"
#define PROGRAM_SHORT_NAME   "Vd"
#define PROGRAM_BUILD_NUMBER 36967
