// The entities of the communication program, bottom-up: the kernel's rows
// 1 to 9, each named with the create function of its layer.
#include "entities.h"

#include <cstddef>
#include <iterator>

#include "driver/install.h"
#include "driver/maintask.h"
#include "lower/lower_entities.h"
#include "lower/presentation.h"
#include "lower/primitives.h"
#include "lower/session.h"
#include "lower/transport.h"
#include "machines/acse_rose.h"
#include "machines/ms_primitives.h"
#include "machines/ms_user.h"
#include "runtime/osi.h"

namespace {

struct DornEntity {
    short number; // the kernel's row, 1 to OSI_ENTITY_COUNT
    OsiCreateFn create;
};

constexpr DornEntity kEntities[] = {
    {.number = ENTITY_LINE, .create = Phlc_create},
    {.number = ENTITY_LINK, .create = ApsLink_create},
    {.number = ENTITY_NETWORK, .create = ApsNet_create},
    {.number = ENTITY_TRANSPORT, .create = X224_create},
    {.number = ENTITY_SESSION, .create = Session_create},
    {.number = ENTITY_PRESENTATION, .create = Presentation_create},
    {.number = ENTITY_ACSE_ROSE, .create = AcseRose_create},
    {.number = ENTITY_MS_USER, .create = MsUser_create},
    {.number = ENTITY_MAIN_TASK, .create = MainTask_create},
};

// Every row of the kernel once, bottom-up.
constexpr bool fillsEveryRowInOrder() {
    if (std::size(kEntities) != static_cast<size_t>(OSI_ENTITY_COUNT)) return false;
    for (size_t i = 0; i < std::size(kEntities); ++i)
        if (kEntities[i].number != static_cast<short>(i + 1)) return false;
    return true;
}
static_assert(fillsEveryRowInOrder(), "the entity table names rows 1 to 9 in order");

} // namespace

void Dorn_registerEntities() {
    for (auto& row : EntityCreateTable)
        row = nullptr;
    Driver_install();
    for (const DornEntity& entity : kEntities)
        EntityCreateTable[entity.number - 1] = entity.create;
}
