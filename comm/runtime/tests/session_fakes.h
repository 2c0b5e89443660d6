// Stand-ins for the session driver's services, for tests of the main run
// without the driver.
#pragma once

namespace rt_test {

// Installs the stand-ins over the runtime's defaults (Session_restoreDefaults
// takes them away again).
void installSessionFakes();

} // namespace rt_test
