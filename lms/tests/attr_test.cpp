// Store attributes, _LMSINFO and _LMSDUMP.
#include "lms_fixture.h"
#include "lms_internal.h"
#include "msgsys/msgsys.h"
#include "platform/env.h"

using AttrTest = StoreTest;

static int32_t id(int n) {
    // The shift binds tighter than the bar, so id(0) is 3501 * 65536 = 229441536, the number the
    // dump test below expects for Version.
    return 3501 << 16 | n;
}

TEST_F(AttrTest, SetAndGet) {
    // Passing a pointer here selects the text form of a value; with a null pointer the value is
    // raw and its size is given instead.
    char text = 1;
    ASSERT_EQ(LmsWAttr(lms, LmsAttrTraceLevel, 0, "2", 0, &text), 0u);
    EXPECT_EQ(lms->TraceLevel, 2);
    int32_t zero = 0;
    LmsWAttr(lms, LmsAttrTraceLevel, 0, &zero, 4, nullptr);
    // The codes differ on purpose: this attribute exists but cannot be set, while an unknown
    // number, or a known form under 3502 in place of 3501, has no row at all.
    EXPECT_EQ(LmsWAttr(lms, LmsAttrVersion, 0, &zero, 4, nullptr), par_error(kParErrNotSettable));
    EXPECT_EQ(LmsWAttr(lms, LmsAttrWormhole, 0, "x", 0, &text), LmsErrBadOperation);
    EXPECT_EQ(LmsWAttr(lms, id(99), 0, &zero, 4, nullptr), par_error(kParErrNoRow));
    EXPECT_EQ(LmsWAttr(lms, 3502 << 16 | 11, 0, &zero, 4, nullptr), par_error(kParErrNoRow));
    EXPECT_EQ(LmsWAttr(lms, LmsAttrInxCache, 0, "maybe", 0, &text), par_error(kParErrBadBoolean));
    ASSERT_EQ(LmsWAttr(lms, LmsAttrInxCache, 0, "off", 0, &text), 0u);
    EXPECT_EQ(lms->InxCache, 0);

    char buf[64];
    // The limit goes by the widest value, 20 characters and a terminator, and not by the digits of
    // the actual figure.
    EXPECT_EQ(LmsRAttr(lms, LmsAttrDiskSpace, 0, buf, 20, &text), par_error(kParErrTooLong));
    ASSERT_EQ(LmsRAttr(lms, LmsAttrDiskSpace, 0, buf, 21, &text), 0u);
    EXPECT_GT(std::atol(buf), 0);
    ASSERT_EQ(LmsRAttr(lms, LmsAttrMaxFolders, 0, buf, sizeof buf, &text), 0u);
    EXPECT_STREQ(buf, "128");
    ASSERT_EQ(LmsRAttr(lms, LmsAttrInxCache, 0, buf, sizeof buf, &text), 0u);
    EXPECT_STREQ(buf, "FALSE");
    int16_t dataSize = 0;
    ASSERT_EQ(LmsRAttr(lms, LmsAttrDataSize, 0, &dataSize, 2, nullptr), 0u);
    EXPECT_EQ(dataSize, 196);
    ASSERT_EQ(LmsRAttr(lms, LmsAttrLastFuncNumber, 0, buf, sizeof buf, &text), 0u);
    EXPECT_STREQ(buf, "84");
    EXPECT_EQ(LmsRAttr(nullptr, LmsAttrLastFuncNumber, 0, buf, sizeof buf, &text), LmsErrBadHandle);
}

TEST_F(AttrTest, ApplicationVersionGoesIntoNewStores) {
    LmsClose(lms);
    std::string other = make_temp_dir("appl");
    int16_t v = 7;
    // The attribute is set while the handle has no store open; it stays in the handle until
    // LmsCreDb writes it to offset 32 of the control file.
    ASSERT_EQ(LmsWAttr(lms, LmsAttrApplVers, 0, &v, 2, nullptr), 0u);
    ASSERT_EQ(LmsCreDb(lms, other.c_str(), 128, 32, 196), 0u);
    std::vector<uint8_t> b = read_bytes(other + "/lms.cnt");
    EXPECT_EQ(get16(b.data() + 32), 7);
    ASSERT_EQ(LmsOpen(lms, other.c_str(), nullptr), 0u); // not in the checksum
    LmsClose(lms);
    remove_tree(other);
    // The test closed the fixture's store, so it opens it again before it ends.
    open_store();
}

TEST_F(AttrTest, InfoOfNewStore) {
    int32_t all = 1;
    // A failed ASSERT in the lambda leaves only the lambda, so the text checks below still run and
    // print what was captured.
    std::string out = capture([&](Stream* s) { ASSERT_EQ(LmsInfo(lms, s, &all), 0u); });
    for (const char* line :
         {"LMS CONTROL FILE:\n   Version number      : 2\n", "   Checksum            : 460\n",
          "   First refno         : 1\n", "   Max folders         : 128\n",
          "   Data record size    : 196\n", "   MaxRecordNo         : 0\n",
          "LMS INX FILE:\n   Version number      : 2\n   Revision number     : 2\n   LastRefNo     "
          "      : 0\nLOCKED FILES:\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    LmsClose(lms);
    capture([&](Stream* s) { EXPECT_EQ(LmsInfo(lms, s, nullptr), LmsErrNotOpen); });
    open_store();
}

TEST_F(AttrTest, DumpListsAttributesAndHandles) {
    int32_t h = open_folder(0);
    std::string out = capture([&](Stream* s) { ASSERT_EQ(LmsDump(lms, s), 0u); });
    // rfind with position 0 can match only at the start, so this tests the beginning of the dump.
    EXPECT_EQ(out.rfind("LMS attributes:\n", 0), 0u);
    EXPECT_NE(out.find("229441536 (Version             ) : 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(INX-Cache           ) : TRUE\n"), std::string::npos);
    EXPECT_NE(out.find("       0 (Path                ) : " + lms->Path + "\n"), std::string::npos);
    EXPECT_NE(out.find("LMS folder handles:\n    25:Folder number:0. Fd=0\n"), std::string::npos);
    EXPECT_NE(out.find("LMS header handles:\n"), std::string::npos);
    LmsFlClose(lms, &h);
    capture([&](Stream* s) { EXPECT_EQ(LmsDump(nullptr, s), LmsErrBadHandle); });
}

TEST_F(AttrTest, MessagesCarryTheStoreContext) {
    // The resource directory has to be set before MsInitMsg, so that the messages come from the
    // source tree.
    plat::env_set("TELBRIX", std::string(TBX_SOURCE_RESOURCES));
    MsgRec m{};
    ASSERT_EQ(MsInitMsg(&m, "en"), 0u);
    int16_t fd = 0;
    // The failed open leaves the file's name in the handle, and LmsGetMessage puts it into message
    // 112 after the store path, joined with a backslash on every platform.
    ASSERT_EQ(LmsOpenFile(lms, &fd, "nothing.dta", 1), LmsErrFileNotFound);
    const char* t = LmsGetMessage(lms, &m, 112, 3501);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t), "The file " + lms->Path + "\\nothing.dta was not found");
    // Message 113 takes its number from the handle, so setting Errno by hand is enough to test it.
    lms->Errno = 28;
    t = LmsGetMessage(lms, &m, 113, 3501);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "File error, run-time error number 28");
    MsQuitMsg(&m);
    // The same record is set up again for Swedish, after MsQuitMsg has ended its use for English.
    ASSERT_EQ(MsInitMsg(&m, "se"), 0u);
    t = LmsGetMessage(lms, &m, 44, 3501);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "Mappen finns inte");
    MsQuitMsg(&m);
}
