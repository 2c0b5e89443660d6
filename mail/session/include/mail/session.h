// One communication session for a user's store, as the client, the spooler
// and dornrun run it: the operation lists, the command line, and a runner
// that prepares the session, starts the communication program in the store
// directory with the passwords on its standard input, watches it without
// blocking (one look per call, from a window's timer or a wait loop), files
// its results and appends the response file to the session log. The
// programs add only their questions and their display.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lock.h"
#include "platform/process.h"
#include "uaapi/prepare_launch.h"
#include "uaapi/uaapi.h"
#include "util/err_program.h"

namespace mail {

// --- Codes -------------------------------------------------------------------

// A session runs on the store, in this runner or in another program.
inline constexpr ErrCode ErrSessionRunning = ProgErrSessionRunning;
// The results cannot be filed while the communication program still runs.
inline constexpr ErrCode ErrDornStillRunning = ProgErrDornStillRunning;
// Nothing is marked for fetching: no session (0x0DBB001F).
inline constexpr ErrCode ErrNothingToFetch = ProgMsgNothingToFetch;
// A system error number of a file or directory (0x87D00000 + errno).
inline constexpr ErrCode ErrSystemFile = err_make(ErrError, 2000, 0);
// The communication program could not be started (0x87D20064 + the start's
// result).
inline constexpr ErrCode ErrDornNotStarted = err_make(ErrError, 2002, 100);
enum StartResult : uint32_t {
    StartFailed = 0, // out of resources, or any other reason
    StartFileNotFound = 2,
    StartPathNotFound = 3,
    StartAccessDenied = 5,
    StartNotAProgram = 11,
};

// --- Operation lists -----------------------------------------------------------

enum class SessionOperation { SendAndFetch, Send, List, FetchMarked, ChangePassword };

// The client's commands that start a session.
enum SessionCommandId : int {
    CmdSessionSendAndFetch = 5150,
    CmdSessionSend = 5200,
    CmdSessionList = 5250,
    CmdSessionFetchMarked = 5350,
};

// The command attributes of an operation (class 3502, no value), in order.
std::vector<UaAttrId> OperationList(SessionOperation op);
// The operation of a client command; false for any other command.
bool OperationForCommand(int command, SessionOperation* op);

// --- Command line --------------------------------------------------------------

// The communication program's command line as a Windows program reads it
// back into its arguments: the program, "-v" when verbose, "-path" and
// the program directory, "dorn.cmd", "dorn.rsp" and the user name without
// characters above 127, always in double quotes, with quotes and the
// backslashes before them escaped. It holds no password. The launch
// itself passes the same arguments (dorn_launch::arguments).
std::string DornCommandLine(const dorn_launch::Launch& launch);

// The program to start: the program directory and the driver program, the
// first word of a CommunicationDriver value ("DORN.EXE,Modem" gives
// "DORN.EXE"), blanks around it removed. "" when the value names none, or
// names more than a base name (a path would leave the program directory).
std::string DriverProgram(const std::string& programDir, const std::string& communicationDriver);

// --- The runner ----------------------------------------------------------------

struct SessionSetup {
    UaSession* ua = nullptr;    // the user-agent session, open on the user's store
    UaHandle user = 0;          // its user object
    dorn_launch::Launch launch; // program, program directory, store directory, user, verbose
    const void* ownUser =
        nullptr;           // the user's UsersDatRecord bytes (3502:2102); must outlive the runner
    std::string paramFile; // 3502:2105, "" for none
    std::string logFile;   // [UA] LogFile, "" for no session log
    WormholeProc progress = nullptr; // written as 3502:10 and 3501:14 once, when given
};

class SessionRunner {
  public:
    enum class State { Idle, Prepared, Running, Ended };
    enum class Watch { Running, Ended, NotRunning };

    explicit SessionRunner(SessionSetup setup);
    ~SessionRunner(); // a running program runs on; its store keeps "pending.flg"
    SessionRunner(const SessionRunner&) = delete;
    SessionRunner& operator=(const SessionRunner&) = delete;

    const SessionSetup& setup() const { return setup_; }
    // The program and its arguments for the next session (the settings may
    // have changed since the last one); ignored while a session is prepared
    // or runs.
    void SetLaunch(const dorn_launch::Launch& launch);
    State state() const { return state_; }
    // A program was started and has not been seen to end.
    bool running() const { return state_ == State::Running; }

    // _DORNPREPARE with the operations; 3502:2102 and 3502:2105 go in front
    // until a preparation or resume of the runner has taken them (the
    // library keeps them),
    // 3502:2109 at the end: 1 when ignorePending, else 0 (the library keeps
    // that too, and an earlier "drop them" must not hold for later sessions). UaErrPending: an
    // interrupted session left results (ask, then Resume(true) or Prepare
    // with ignorePending); ErrSessionRunning: a session runs on the store,
    // in this runner or in another program.
    ErrCode Prepare(const std::vector<UaAttrId>& operations, bool ignorePending = false);
    // The same with attributes that carry values (filters, delete flags,
    // include texts), given in order; the caller keeps the values alive
    // for the call.
    ErrCode Prepare(const std::vector<UaAttr>& attributes, bool ignorePending = false);

    // Starts the communication program of a prepared session in the store
    // directory and hands it the password and the new message-store
    // password ("" for none), one line each, on its standard input.
    // ErrSystemFile + errno when the store directory cannot be reached,
    // ErrDornNotStarted + result when the program cannot be started, the
    // password's EINVAL as ErrSystemFile + EINVAL; on any failure the
    // preparation is withdrawn ("pending.flg" goes: nothing was run).
    ErrCode Start(const std::string& password, const std::string& newPassword);
    // Starts another program in the communication program's place (a
    // viewer of the command file); watched and finished the same way.
    ErrCode StartInstead(const plat::ProcessOptions& options);
    // A prepared session that will not run: the preparation is undone by a
    // resume with no results.
    ErrCode Cancel();

    // One look at the started program: Ended when it has ended (its exit
    // code in exitCode()). waitMs 0 never waits (a window's timer); a
    // console program may wait up to waitMs for the end.
    Watch Poll(int waitMs = 0);
    int exitCode() const { return exitCode_; }
    // Asks the running program to close as its user would.
    void RequestStop();

    // _DORNRESUME: files the results of the ended session, or with
    // interrupted (3502:2108 = -1, else 0) those an interrupted one left, and then,
    // still holding the store's guard, appends the response file to the
    // session log under the heading of when (no log when logFile is "").
    // Refused with ErrDornStillRunning while the program runs; the
    // progress callback is written first when it is not yet. *logError
    // (when given): 0, ENOENT when there was no response file to append,
    // else the errno value of the log; -1 when no log was written because
    // the resume failed or there is no log.
    ErrCode Resume(bool interrupted, const std::string& when = "", int* logError = nullptr);
    // The session log's path ("" when none).
    std::string LogPath() const;

  private:
    // 3502:2102 and 3502:2105 until a session of the runner has taken them.
    std::vector<UaAttr> ProfileItems();
    ErrCode EnsureProgress();
    ErrCode TakeGuard();
    void EndSession();

    SessionSetup setup_;
    State state_ = State::Idle;
    bool profileGiven_ = false;
    bool progressWritten_ = false;
    std::unique_ptr<plat::SingleInstance> guard_; // held from the preparation to the resume
    plat::Process process_;
    int exitCode_ = -1;
};

// The name of the guard that one store's sessions share across programs.
std::string SessionGuardName(const std::string& storeDir);

} // namespace mail
