// The users of a simulated store from a small text file: one mailbox a
// line, its O/R address text, a bar and its password. Blank lines and
// lines whose first non-blank character is '#' are skipped.
#pragma once

#include <string>
#include <string_view>

#include "simstore/store.h"

namespace simstore {

// Adds a mailbox for each line. On a bad line nothing is added and the
// answer is false, with the line number and the fault in *error (never
// the password).
bool readUsers(std::string_view text, MessageStore& store, std::string* error);

} // namespace simstore
