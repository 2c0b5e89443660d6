// The entities of the communication program, bottom-up: the kernel's rows
// 1 to 9, each named with the create function of its layer.
#include "entities.h"

#include <cstddef>
#include <iterator>

#include "driver/install.h"
#include "driver/maintask.h"
#include "lower/lower_entities.h"
#include "lower/presentation.h"
#include "lower/session.h"
#include "lower/transport.h"
#include "machines/acse_rose.h"
#include "machines/ms_user.h"
#include "runtime/osi.h"

namespace {

enum DornEntityNumber : short {
    kLineController = 1,
    kApsLink,
    kApsNetwork,
    kTransport,
    kSession,
    kPresentation,
    kAcseRose,
    kMessageStoreUser,
    kMainTask,
};

struct DornEntity {
    DornEntityNumber number; // the kernel's row, 1 to OSI_ENTITY_COUNT
    OsiCreateFn create;
};

constexpr DornEntity kEntities[] = {
    {.number = kLineController, .create = Phlc_create},
    {.number = kApsLink, .create = ApsLink_create},
    {.number = kApsNetwork, .create = ApsNet_create},
    {.number = kTransport, .create = X224_create},
    {.number = kSession, .create = Session_create},
    {.number = kPresentation, .create = Presentation_create},
    {.number = kAcseRose, .create = AcseRose_create},
    {.number = kMessageStoreUser, .create = MsUser_create},
    {.number = kMainTask, .create = MainTask_create},
};

// Every row of the kernel once, bottom-up.
constexpr bool fillsEveryRowInOrder() {
    if (std::size(kEntities) != static_cast<size_t>(OSI_ENTITY_COUNT)) return false;
    for (size_t i = 0; i < std::size(kEntities); ++i)
        if (kEntities[i].number != static_cast<short>(i + 1) || !kEntities[i].create) return false;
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
