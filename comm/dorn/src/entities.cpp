// The entities this program is built with: rows 1 to 9 of the kernel's
// entity table (line controller, APS link, APS network, transport,
// session, presentation, ACSE/ROSE, message-store user, main task). A row
// stays empty until its layer is linked into the program.
#include "runtime/osi.h"

#ifdef TBX_DRIVER
#include "driver/install.h"
#include "driver/maintask.h"
#endif
#ifdef TBX_LOWER_ENTITIES
#include "lower/lower_entities.h"
#include "lower/presentation.h"
#include "lower/session.h"
#include "lower/transport.h"
#endif
#ifdef TBX_X400_MACHINES
#include "machines/acse_rose.h"
#include "machines/ms_user.h"
#endif

void Dorn_registerEntities() {
    for (auto& row : EntityCreateTable)
        row = nullptr;
#ifdef TBX_DRIVER
    Driver_install();
    EntityCreateTable[8] = MainTask_create;
#endif
#ifdef TBX_LOWER_ENTITIES
    EntityCreateTable[0] = Phlc_create;
    EntityCreateTable[1] = ApsLink_create;
    EntityCreateTable[2] = ApsNet_create;
    EntityCreateTable[3] = X224_create;
    EntityCreateTable[4] = Session_create;
    EntityCreateTable[5] = Presentation_create;
#endif
#ifdef TBX_X400_MACHINES
    EntityCreateTable[6] = AcseRose_create;
    EntityCreateTable[7] = MsUser_create;
#endif
}
