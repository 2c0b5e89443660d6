// Faults a test can ask for by name: the environment variable
// TBX_TEST_FAULTS lists them, separated by commas. A program checks a
// name where a system call may fail and takes the failure path when it is
// listed. Nothing sets the variable outside the tests.
#pragma once
#include <string_view>

namespace plat {

// Whether the fault `name` is listed (exactly, case-sensitive).
bool test_fault(std::string_view name);

} // namespace plat
