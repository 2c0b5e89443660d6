// The OS side of the store lock.
#pragma once
#include <cstdint>
#include <string>

namespace plat::detail {

// Takes the OS lock of dir (key: its folded full path); with wait false
// gives EBUSY instead of waiting. *os receives what os_lock_release needs.
int os_lock_take(const std::string& dir, const std::string& key, bool wait, intptr_t* os);
void os_lock_release(intptr_t os);

// A 64-bit FNV-1a hash as 16 hex digits, for names of OS objects.
std::string name_hash(const std::string& text);

} // namespace plat::detail
