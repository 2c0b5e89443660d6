// The entities this program is built with: rows 1 to 9 of the kernel's
// entity table (line controller, APS link, APS network, transport,
// session, presentation, ACSE/ROSE, message-store user, main task). A row
// stays empty until its layer is linked into the program.
#include "runtime/osi.h"

void Dorn_registerEntities() {
    for (auto& row : EntityCreateTable) row = nullptr;
}
