// Files opened by their own path with the store's open modes.
#include <filesystem>

#include "ua_fixture.h"

namespace fs = std::filesystem;

TEST_F(UaTest, FilesOpenByTheirOwnPath) {
    std::string path = dir + "/sub/file.txt";
    struct Case {
        int16_t mode;
        ErrCode rc;
        bool open; // a handle comes back
    };
    const Case cases[] = {
        {1, LmsErrFileNotFound, false}, // missing
        {5, 0, false},                  // made, in a directory made for it, and closed
        {5, 0, false},                  // there: nothing is done
        {3, LmsErrFileExists, false},   // exists
        {1, 0, true},
        {2, 0, true},
        {4, 0, true}, // emptied
        {6, LmsErrBadOpenMode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        int16_t fd = -1;
        EXPECT_EQ(UaOpenFile(ua, &fd, path.c_str(), c.mode), c.rc);
        EXPECT_EQ(fd > 0, c.open);
        if (fd > 0) {
            EXPECT_EQ(UaCloseFile(ua, &fd), 0u);
            EXPECT_EQ(fd, 0);
        }
        if (c.mode == 5) {
            EXPECT_TRUE(fs::exists(path));
        }
    }
    int16_t fd = 0;
    EXPECT_EQ(UaCloseFile(ua, &fd), 0u);
    EXPECT_EQ(UaOpenFile(ua, nullptr, path.c_str(), 1), UaErrBadArgument);
    EXPECT_EQ(UaOpenFile(nullptr, &fd, path.c_str(), 1), UaErrBadSession);
}
