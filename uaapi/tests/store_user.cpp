// A second program on a store: opens the user's store, writes the marker
// file, and keeps the store open until its standard input ends.
// Usage: uaapi_store_user <store directory> <marker file>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "uaapi/uaapi.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <store directory> <marker file>\n", argv[0]);
        return 2;
    }
    UaSession* ua = UaInit();
    if (!ua) return 1;
    std::string path = argv[1];
    UaAttr where{UaAttrLmsPath, path.data(), 0, nullptr};
    UaHandle user = 0;
    if (UaWAttr(ua, 0, 1, &where) != 0 || UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite) != 0)
        return 1;
    std::ofstream(argv[2]) << "open\n";
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    UaClose(ua, &user);
    return UaExit(ua) == 0 ? 0 : 1;
}
