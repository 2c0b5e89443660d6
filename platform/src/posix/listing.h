// Listings of directories kept for the case-insensitive lookup of names:
// changes made through the file functions keep a kept listing up to date.
#pragma once
#include <string>
#include <sys/stat.h>

namespace plat::detail {

// Brackets one change of the entry at a native path (a file or directory
// created, removed or renamed away); done() after it succeeded.
class ListingChange {
  public:
    explicit ListingChange(const std::string& native);
    void done(bool added);

  private:
    std::string dir_, name_;
    struct stat before_ {};
    bool known_ = false;
};

// Drops the kept listing of the directory of a native path, for a change
// made without ListingChange.
void forget_listing(const std::string& native);

} // namespace plat::detail
