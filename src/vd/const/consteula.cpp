// The terms table (see consteula.h).
#include "vd/const/consteula.h"
#include "base/rtl/err.h"

namespace {

// One terms text a territory; the realm serves them under these ids.
#define EULA_FILES(id) { id, id, id, id, id, id, id, id, id, id, id }
const ConstEula s_eula[] = {
    { 0, 17, EULA_FILES(96400) },
    { 1,  1, EULA_FILES(96401) },
    { 2, 23, EULA_FILES(96402) },
    { 3, 10, EULA_FILES(96403) },
    { 4,  0, EULA_FILES(0) },
    { 5,  0, EULA_FILES(0) },
    { 6,  0, EULA_FILES(0) },
};
#undef EULA_FILES
static_assert(ARRSIZE(s_eula) == CONST_EULA_ROWS, "s_eula out of step with CONST_EULA_ROWS");

} // namespace

const ConstEula & ConstEulaGet (unsigned territory) {
    ASSERT(territory < ARRSIZE(s_eula) && "index < arrsize(s_eula)");
    ASSERT(s_eula[territory].territory == territory);
    return s_eula[territory];
}
