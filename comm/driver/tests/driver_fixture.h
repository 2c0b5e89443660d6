// Scratch directory, English catalogue and a fresh response-file state for
// the driver's tests.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ber/ber.h"
#include "ber/scratch.h"
#include "driver/cmdfile.h"
#include "driver/install.h"
#include "driver/rspfile.h"
#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/osint.h"
#include "runtime/shell.h"

namespace drv_test {

// TBX_SOURCE_DIR has to be an absolute path, because SetUp reads through it after making the
// scratch directory current.
inline std::filesystem::path sourceDir() {
    const char* s = std::getenv("TBX_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::path(".");
}

// Binary mode keeps CR LF as it stands in the file. A file that cannot be opened gives an empty
// string, just as an empty file does.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is closed on return, so the text is in place before the
// driver opens the file.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// One entry attribute: SEQUENCE { type, SET { value } }, appended to list.
inline void putAttribute(Mbuf* list, std::initializer_list<int16_t> arcs, Mbuf* value,
                         ErrWord& err) {
    BerOid oid{};
    for (int16_t a : arcs)
        oid.arcs[oid.count++] = a;
    MbufScratch members, set;
    // The type is put first and the SET appended after it, since the order of members in a
    // SEQUENCE is fixed.
    Ber_putOid(members.get(), &oid, berTag(BER_OID), err);
    Ber_putTagged(set.get(), value, true, berTag(BER_SET), err);
    Mbuf_appendMbuf(members.get(), set.get(), err);
    Ber_putTagged(list, members.get(), true, berTag(BER_SEQUENCE), err);
}

inline std::string golden(const char* name) {
    return readFile(sourceDir() / "comm/driver/tests/golden" / name);
}

// Runs each case in a fresh short directory, made current, with the
// English catalogue open.
class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static std::mt19937 rng{std::random_device{}()};
        for (;;) {
            char name[32];
            std::snprintf(name, sizeof name, "tbxdrv%08x", static_cast<unsigned>(rng()));
            dir = std::filesystem::temp_directory_path() / name;
            std::error_code ec;
            // True only when this call made the directory; a name already in use leads to another
            // draw.
            if (std::filesystem::create_directory(dir, ec)) break;
        }
        // Stored before the change of directory, so that TearDown can go back.
        saved = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // Copies of the shipped files in the directory: the program's paths
        // are short.
        writeFile(dir / "tbxen.msg", readFile(sourceDir() / "resources" / "tbxen.msg"));
        writeFile(dir / "ansi.chs",
                  readFile(sourceDir() / "comm" / "runtime" / "charsets" / "ansi.chs"));
        // The work directory is passed with a separator at its end, a backslash if the path has
        // one and a slash otherwise. The catalogue path is then made by plain joining.
        std::string work = dir.string();
        work += work.find('\\') != std::string::npos ? "\\" : "/";
        ASSERT_EQ(Err_protect([&] { Path_setWorkDir(work.c_str(), err); }), 0) << work;
        ASSERT_EQ(Err_protect([&] { Msg_openCatalogue((work + "tbxen.msg").c_str()); }), 0);
        Driver_install();
        Exit_reset();
        RspFile_reset();
    }
    void TearDown() override {
        // A fresh error word, so that an error a test left in the member has no part in the
        // clean-up.
        ErrWord err = 0;
        CmdFile_reset();
        Err_protect([&] { RspFile_closeAll(err); });
        Disp_releaseAll();
        Msg_closeCatalogue();
        Path_resetWorkDir();
        Sess_clear();
        // The directory is left before it is removed, as Windows does not delete the current
        // directory of a process.
        std::filesystem::current_path(saved);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir, saved;
    ErrWord err = 0;
};

} // namespace drv_test
