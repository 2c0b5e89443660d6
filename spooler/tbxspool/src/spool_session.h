// A session of the spooler's mailbox commands: the session runner's steps
// for command lists whose attributes carry values (filters, delete flags,
// include texts). The store's guard is the runner's, so a session of the
// client and one of the spooler never overlap.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mail/session.h"

namespace tbxspool {

class SpoolSession {
  public:
    using Watch = mail::SessionRunner::Watch;
    explicit SpoolSession(mail::SessionSetup setup) : setup_(std::move(setup)) {}
    const mail::SessionSetup& setup() const { return setup_; }
    bool running() const { return state_ == State::Running; }

    // _DORNPREPARE with the attributes in order; 2102 and 2105 in front
    // until a preparation or resume of the user-agent session has taken
    // them, 2109 = 1 at the end when ignorePending. UaErrPending, mail::ErrSessionRunning as the
    // runner answers them.
    ErrCode Prepare(const std::vector<UaAttr>& attributes, bool ignorePending = false);
    ErrCode Start(const std::string& password);
    ErrCode StartInstead(const plat::ProcessOptions& options);
    Watch Poll();
    // _DORNRESUME and the session log; *logError as the runner gives it.
    ErrCode Resume(bool interrupted, const std::string& when, int* logError);

  private:
    enum class State { Idle, Prepared, Running, Ended };
    ErrCode TakeGuard();
    ErrCode EnsureProgress();
    void End();
    ErrCode Withdraw(int startError);

    mail::SessionSetup setup_;
    State state_ = State::Idle;
    bool profileGiven_ = false;
    bool progressWritten_ = false;
    std::unique_ptr<plat::SingleInstance> guard_;
    plat::Process process_;
};

} // namespace tbxspool
