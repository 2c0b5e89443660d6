// The entities this program is built with, rows 1 to 9 of the kernel's
// entity table. Rows whose layers are not linked yet stay empty.
#include "runtime/osi.h"

void Dorn_registerEntities() {
    for (auto& row : EntityCreateTable) row = nullptr;
}
