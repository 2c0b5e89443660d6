// Helpers shared by the file code of both targets.
#pragma once

namespace plat::detail {

// Runs the change hook of file.h, if one is set.
void file_changing();

} // namespace plat::detail
