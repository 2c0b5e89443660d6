// The command-file reader over arbitrary input: both passes and the
// parsers of every operation line, writing into a scratch response file.
#include "driver/cmdfile.h"
#include "driver/install.h"
#include "driver/oplines.h"
#include "driver/rspfile.h"

#include "runtime/mainrun.h"
#include "runtime/osint.h"
#include "runtime/shell.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The run's scratch directory, made current: the names of a command file
// can only reach files inside the current directory.
std::string scratch() {
    static std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tbxfz" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::filesystem::current_path(d);
        return d.string() + "/";
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        Driver_install();
        ErrWord err = 0;
        Path_setWorkDir(scratch().c_str(), err);
        return true;
    }();
    (void)once;
    // Each input starts in an empty directory: the files an earlier input
    // made (response files, a users file that CREATEUSER grew) would make
    // the runs depend on each other and slower one by one.
    for (const auto& entry : std::filesystem::directory_iterator(scratch()))
        std::filesystem::remove_all(entry.path());
    const std::string cmd = scratch() + "f.cmd", rsp = scratch() + "f.rsp";
    std::ofstream(cmd, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ErrWord err = 0;
    Exit_reset();
    RspFile_reset();
    CmdFile_reset();
    if (Err_protect([&] { RspFile_open(rsp.c_str(), err); }) != 0) return 0;
    Err_protect([&] {
        if (!CmdFile_firstPass(cmd.c_str(), err)) return;
        CmdOperationArgs args;
        CmdArgs_init(&args);
        for (int i = 0; i < 200; ++i) {
            short op = CmdFile_nextOperation(err);
            if (op == OP_END) break;
            ErrWord code = Err_protect([&] {
                switch (op) {
                case OP_DELETE:
                    CmdFile_parseDelete(&args, err);
                    break;
                case OP_FETCH:
                    CmdFile_parseFetch(&args, err);
                    break;
                case OP_WAITANDFETCH:
                    CmdFile_parseWaitAndFetch(&args, err);
                    break;
                case OP_LIST:
                    CmdFile_parseList(&args, err);
                    break;
                default:
                    break;
                }
            });
            if (code != 0) break;
        }
        CmdArgs_free(&args);
    });
    CmdFile_reset();
    Err_protect([&] { RspFile_closeAll(err); });
    Disp_releaseAll();
    return 0;
}
