// The OS side of the store lock.
#pragma once
#include <cstdint>
#include <string>

namespace plat::detail {

// Takes the OS lock of dir (key: its folded full path); with wait false
// gives EBUSY instead of waiting. *os is the OS object the lock is taken on
// (-1: none yet, it is opened here); it stays open after os_lock_release
// for the next take, until os_lock_close. *fresh tells whether the object
// was opened by this take (a change count kept with the old one is stale),
// *abandoned whether the last holder ended without letting go (a killed
// process: what it changed may not be counted).
int os_lock_take(const std::string& dir, const std::string& key, bool wait, intptr_t* os,
                 bool* fresh, bool* abandoned);
void os_lock_release(intptr_t os);
void os_lock_close(intptr_t os);

// The change count kept with the OS lock os (held); *aux is what it needs
// besides (-1: nothing yet), closed by os_changes_close. Read gives false
// when there is no count to read.
bool os_changes_read(intptr_t os, const std::string& key, intptr_t* aux, uint64_t* count);
void os_changes_write(intptr_t os, intptr_t aux, uint64_t count);
void os_changes_close(intptr_t aux);

// A 64-bit FNV-1a hash as 16 hex digits, for names of OS objects.
std::string name_hash(const std::string& text);

} // namespace plat::detail
