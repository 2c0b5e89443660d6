// The message description file reader over arbitrary input, writing its
// lines into a scratch response file.
#include "driver/install.h"
#include "driver/msgfile.h"
#include "driver/rspfile.h"

#include "runtime/mainrun.h"
#include "runtime/osint.h"
#include "runtime/shell.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tbxfm" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::filesystem::current_path(d);
        Driver_install();
        ErrWord err = 0;
        Path_setWorkDir((d.string() + "/").c_str(), err);
        Sess_setOwnAddress("C=SE;ADMD= ;PRMD=TEST;S=Anna");
        std::ofstream("body.txt") << "text\n";
        return d.string() + "/";
    }();
    const std::string name = dir + "m.txt";
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ErrWord err = 0;
    Exit_reset();
    RspFile_reset();
    if (Err_protect([&] { RspFile_open((dir + "m.rsp").c_str(), err); }) != 0) return 0;
    Scanner s{};
    if (Err_protect([&] { Scan_open(&s, name.c_str(), nullptr, SCAN_CONTINUE, err); }) == 0) {
        SubmissionFields fields;
        SubmissionFields_init(&fields);
        Err_protect([&] { MsgFile_parse(&s, "m.txt", &fields, err); });
        SubmissionFields_free(&fields);
        Err_protect([&] { Scan_close(&s, err); });
    }
    Err_protect([&] { RspFile_closeAll(err); });
    Disp_releaseAll();
    return 0;
}
