// Offsets of the users-file record and helpers shared by the record and
// file code.
#pragma once
#include "users/users.h"

namespace users::detail {

constexpr size_t kNameOff = 2, kNameField = 42, kNameLenOff = 44;
constexpr size_t kPwdOff = 46, kPwdField = 42, kPwdLenOff = 88;
constexpr size_t kMsOff = 90, kMsField = 62, kMsLenOff = 152;
constexpr size_t kOrOff = 154, kOrField = 256, kOrLenOff = 410;
constexpr size_t kLangOff = 426;
constexpr size_t kSealMarkOff = 959, kNonceOff = 960, kTagOff = 972;

uint16_t get16(const UsersDatRecord& r, size_t off);
void put16(UsersDatRecord& r, size_t off, uint16_t v);
std::string unscrambled(const UsersDatRecord& r, size_t off, size_t len_off, size_t max);
void put_scrambled(UsersDatRecord& r, size_t off, size_t len_off, size_t max,
                   const std::string& value);

enum class RecordState { Valid, Empty, Damaged };

// check_user_name and then the names of the other users.
NameCheck check_name_against(const std::vector<std::string>& existing, const std::string& name);
RecordState state(const UsersDatRecord& r);

} // namespace users::detail
