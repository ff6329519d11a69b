// The terms table (see consteula.h).
#include "vd/const/consteula.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

const ConstEula & ConstEulaGetRow (unsigned territory) {
    ASSERT(territory < CONST_EULA_ROWS && "index < arrsize(s_eula)");
    const ConstEula & row = ConstTablesGet().decor.eula[territory];
    // Holds without a loaded file too: Reset and EulaRow both store the row's index as its
    // territory.
    ASSERT(row.territory == territory);
    return row;
}
