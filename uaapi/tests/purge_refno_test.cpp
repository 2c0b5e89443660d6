// Purging the waste basket when the refnos cross the 16-bit boundaries.
#include <fstream>

#include "ua_fixture.h"
#include "uaapi/uaapi.h"

namespace {

void put_be32(const std::string& path, std::streamoff offset, int32_t v) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << path;
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 8), static_cast<char>(u)};
    f.seekp(offset);
    f.write(b, 4);
    ASSERT_TRUE(f);
}

class PurgeRefnoTest : public UaTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PurgeRefnoTest, RemovesExactlyTheDeletedEntries) {
    const int32_t first = GetParam();
    create_store();
    ASSERT_EQ(UaClose(ua, &user), 0u);
    // A store whose refnos start at `first`: the control file's first refno
    // (not part of its checksum) and the index header's last refno.
    put_be32(dir + "/lms/lms.cnt", 12, first);
    put_be32(dir + "/lms/lms.inx", 4, first - 1);
    ASSERT_EQ(UaOpen(ua, &user, UaKindUser, 0, 0, UaAccessWrite), 0u);

    std::vector<int32_t> refnos;
    for (int i = 0; i < 4; ++i)
        refnos.push_back(create_letter(UaFolderOuttray, "x"));
    ASSERT_EQ(refnos, (std::vector<int32_t>{first, first + 1, first + 2, first + 3}));
    // Delete the second and third: the pair across the boundary.
    for (int i : {1, 2}) {
        UaHandle e = open(UaKindEntry, refnos[static_cast<size_t>(i)]);
        ASSERT_EQ(UaDelete(ua, &e), 0u);
    }
    EXPECT_EQ(list_folder(UaFolderDeleted), (std::vector<int32_t>{refnos[1], refnos[2]}));
    ASSERT_EQ(UaEmptyWasteBasket(ua), 0u);
    EXPECT_EQ(list_folder(UaFolderDeleted), std::vector<int32_t>{});
    EXPECT_EQ(list_folder(UaFolderOuttray), (std::vector<int32_t>{refnos[0], refnos[3]}));
    for (size_t i = 0; i < refnos.size(); ++i) {
        UaHandle h = 0;
        ErrCode rc = UaOpen(ua, &h, UaKindEntry, refnos[i], 0, UaAccessRead);
        if (i == 1 || i == 2) {
            EXPECT_NE(rc, 0u) << refnos[i];
        } else {
            EXPECT_EQ(rc, 0u) << refnos[i];
            if (!rc) close(h);
        }
    }
}

// The pairs deleted: 32767/32768 and 65535/65536.
INSTANTIATE_TEST_SUITE_P(Boundaries, PurgeRefnoTest, ::testing::Values(32766, 65534));

} // namespace
