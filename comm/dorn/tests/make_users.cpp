// Writes a users file with one user for the program's tests:
//   dorn_test_users FILE NAME PASSWORD MS-PASSWORD OR-ADDRESS LANGUAGE
#include "users/users.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: dorn_test_users FILE NAME PASSWORD MS-PASSWORD OR-ADDRESS LANG\n");
        return 2;
    }
    users::UsersDatRecord r;
    if (users::set_user_name(r, argv[2]) != 0 || users::set_local_password(r, argv[3], 1) != 0 ||
        users::set_ms_password(r, argv[4]) != 0 || users::set_or_address(r, argv[5]) != 0 ||
        users::set_language(r, argv[6]) != 0)
        return 3;
    int16_t index = users::kNoSuchUser;
    return users::write_user(argv[1], r, &index) == 0 ? 0 : 4;
}
