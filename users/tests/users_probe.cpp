// A second process for the users-file tests: appends users or rewrites one
// record many times, as another program of the system would.
#include "users/users.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The exit code tells the parent which step failed: 2 for the arguments, 3 to 5 for a users call.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: users_probe append FILE PREFIX N | rewrite FILE INDEX N\n");
        return 2;
    }
    std::string cmd = argv[1], file = argv[2];
    int n = std::atoi(argv[4]);
    if (cmd == "append") {
        for (int i = 0; i < n; ++i) {
            users::UsersDatRecord r;
            if (users::set_user_name(r, std::string(argv[3]) + std::to_string(i)) != 0) return 3;
            // Set anew in each round, because write_user stores the new record's index here and
            // the next round would otherwise address that record.
            int16_t index = users::kNoSuchUser;
            if (users::write_user(file, r, &index) != 0) return 4;
        }
        return 0;
    }
    if (cmd == "rewrite") {
        int16_t index = static_cast<int16_t>(std::atoi(argv[3]));
        for (int i = 0; i < n; ++i) {
            users::UsersDatRecord r;
            // Each round starts from the record as it now is in the file. With N = 25 the last
            // address for "Anna" ends in "Anna24".
            if (users::read_user(file, index, &r) != 0) return 3;
            if (users::set_or_address(r, "C=SE;S=" + users::user_name(r) + std::to_string(i)) != 0)
                return 4;
            if (users::write_user(file, r, &index) != 0) return 5;
        }
        return 0;
    }
    return 2;
}
