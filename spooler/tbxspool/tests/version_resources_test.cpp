// The version resources of the Windows programs and the provider, read back
// as other programs read them (GetFileVersionInfo, VerQueryValue), and the
// version line of dorn's About box, made from its resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winharness/driver.h"
#include "winharness/harness.h"

namespace {

// One row per binary. versionMS and versionLS pack four version parts two to a DWORD, high word
// first: 0x00040000 and 0x00120000 read as 4.0 and 18.0, since 0x12 is 18. The binary numbers and
// the fileVersion string are compared separately, so a new version means changing both in the row.
struct Expected {
    const char* path;
    const char* file;
    DWORD type;
    DWORD versionMS, versionLS;
    const char* fileVersion;
    const char* description;
};

std::string Value(const std::vector<char>& data, const std::string& key) {
    char* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) || !value)
        return "<none>";
    // len may count the terminating null. strnlen drops it, and does not read past len if there is
    // none.
    return std::string(value, strnlen(value, len));
}

TEST(VersionResources, EveryProgramAndLibraryCarriesItsVersion) {
    const Expected programs[] = {
        {TBX_WINTBX, "wintbx.exe", VFT_APP, 0x00040000, 0x00120000, "4.0.18",
         "Telbrix.400 e-postklient"},
        {TBX_TBXSPOOL, "tbxspool.exe", VFT_APP, 0x00040000, 0x00120000, "4.0.18",
         "Telbrix.400 Mail Spooler"},
        {TBX_TBXMAPI, "tbxmapi.dll", VFT_DLL, 0x00040000, 0x00120000, "4.0.18",
         "Telbrix.400 Simple MAPI"},
        {TBX_DORN, "dorn.exe", VFT_APP, 0x00010000, 0x00000000, "1.0",
         "DORN X.400 P7 communication program"},
    };
    for (const Expected& e : programs) {
        SCOPED_TRACE(e.file);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(e.path, &ignored);
        ASSERT_GT(size, 0u);
        std::vector<char> data(size);
        ASSERT_TRUE(GetFileVersionInfoA(e.path, 0, size, data.data()));
        // fixed and translation point into data and own nothing, so they are valid only while this
        // pass's vector lives.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
        ASSERT_GE(len, sizeof *fixed);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, e.versionMS);
        EXPECT_EQ(fixed->dwFileVersionLS, e.versionLS);
        EXPECT_EQ(fixed->dwFileType, e.type);
        WORD* translation = nullptr;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                                   reinterpret_cast<void**>(&translation), &len));
        ASSERT_GE(len, 4u);
        EXPECT_EQ(translation[0], 0x041D); // Swedish
        EXPECT_EQ(translation[1], 1252);
        // The block name is the translation pair in hex: language 041d, then code page 1252, which
        // is 04e4.
        const std::string block = "\\StringFileInfo\\041d04e4\\";
        EXPECT_EQ(Value(data, block + "FileVersion"), e.fileVersion);
        EXPECT_EQ(Value(data, block + "FileDescription"), e.description);
        EXPECT_EQ(Value(data, block + "OriginalFilename"), e.file);
        EXPECT_EQ(Value(data, block + "ProductName"), "Telbrix.400");
        // The product version is the same for each row, also for dorn, whose own file version is
        // 1.0.
        EXPECT_EQ(Value(data, block + "ProductVersion"), "4.0.18");
    }
}

// Started without its arguments, dorn shows its About box with the version
// line of its resource, and ends with 2 when the box is closed.
TEST(VersionResources, DornAboutBoxShowsTheResourceVersion) {
    winharness::Program dorn;
    ASSERT_TRUE(dorn.Start(TBX_DORN, "", winharness::ProgramDir()));
    HWND box = dorn.FindDialog("About DORN", 20000);
    ASSERT_NE(box, nullptr);
    const std::string text = winharness::BoxText(box);
    EXPECT_NE(text.find("DORN for Windows\nVersion 1.0, APS\n"), std::string::npos) << text;
    winharness::Press(box, IDOK);
    // Starts at 0 so that a wait that times out also fails the comparison with 2.
    DWORD code = 0;
    EXPECT_TRUE(dorn.Wait(20000, &code));
    EXPECT_EQ(code, 2u);
}

} // namespace
