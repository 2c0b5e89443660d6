// The spooler's session steps over the launcher and the store's guard.
#include "spool_session.h"

#include "lms/lms_attrs.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "uaapi/attrs.h"
#include "uaapi/prepare.h"
#include "uaapi/prepare_launch.h"
#include "util/err_ua.h"

#include <cerrno>

namespace tbxspool {

namespace {

// The start's result as the runner numbers it.
uint32_t StartResult(int e) {
    // Only these errors have a number of their own. Any other, ENOMEM for one, gives 0, so
    // Withdraw then returns the plain mail::ErrDornNotStarted.
    switch (e) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
        return 5;
    case ENOEXEC:
        return 11;
    default:
        return 0;
    }
}

} // namespace

// A guard already held is kept, so Prepare and Resume can both call this within one session. The
// lock's name comes from the store directory, and guard_ is set only once the lock is had.
ErrCode SpoolSession::TakeGuard() {
    if (guard_) return 0;
    auto guard = std::make_unique<plat::SingleInstance>();
    const int e = guard->acquire(mail::SessionGuardName(setup_.launch.storeDir));
    if (e == EBUSY) return mail::ErrSessionRunning;
    if (e) return mail::ErrSystemFile + static_cast<uint32_t>(e);
    guard_ = std::move(guard);
    return 0;
}

// Writes the callback's address under both attributes, once per object. The flag is set only on
// success, so a failed write is tried again by the next Prepare or Resume.
ErrCode SpoolSession::EnsureProgress() {
    if (progressWritten_ || !setup_.progress) return 0;
    auto proc = reinterpret_cast<void*>(setup_.progress);
    UaAttr attrs[] = {{UaAttrWormhole, proc, 0, nullptr}, {LmsAttrWormhole, proc, 0, nullptr}};
    if (ErrCode rc = UaWAttr(setup_.ua, setup_.user, 2, attrs)) return rc;
    progressWritten_ = true;
    return 0;
}

// profileGiven_ and progressWritten_ stay set, because End does not close the user-agent session
// that took those values.
void SpoolSession::End() {
    state_ = State::Idle;
    guard_.reset();
}

ErrCode SpoolSession::Prepare(const std::vector<UaAttr>& attributes, bool ignorePending) {
    if (state_ == State::Running || state_ == State::Ended) return mail::ErrSessionRunning;
    if (ErrCode rc = TakeGuard()) return rc;
    if (ErrCode rc = EnsureProgress()) {
        End();
        return rc;
    }
    std::vector<UaAttr> list;
    const bool withProfile = !profileGiven_;
    if (withProfile) {
        if (setup_.ownUser)
            list.push_back({UaAttrOwnUser, const_cast<void*>(setup_.ownUser), 0, nullptr});
        if (!setup_.paramFile.empty())
            list.push_back({UaAttrParamFile, setup_.paramFile.data(), 0, nullptr});
    }
    // The entries point into setup_ and at yes, which must live until DornPrepare returns; that is
    // why yes stands outside the if.
    list.insert(list.end(), attributes.begin(), attributes.end());
    int32_t yes = 1;
    if (ignorePending) list.push_back({UaAttrIgnorePending, &yes, 4, nullptr});
    const ErrCode rc = DornPrepare(setup_.ua, static_cast<int32_t>(list.size()), list.data());
    if (withProfile && rc == 0) profileGiven_ = true;
    // An error also gives the guard back, so a second call with ignorePending starts from Idle and
    // takes it again.
    if (rc) {
        End();
        return rc;
    }
    state_ = State::Prepared;
    return 0;
}

// Takes the preparation back while the guard is still held, then ends the session. ENOENT, for
// example, returns mail::ErrDornNotStarted + 2.
ErrCode SpoolSession::Withdraw(int startError) {
    dorn_launch::withdraw(setup_.launch.storeDir);
    End();
    return mail::ErrDornNotStarted + StartResult(startError);
}

ErrCode SpoolSession::Start(const std::string& password) {
    if (state_ != State::Prepared) return UaErrBadArgument;
    // The explicit length 3 keeps the NUL in the set. Without it the literal would end before the
    // NUL, and a password containing one would pass.
    if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        dorn_launch::withdraw(setup_.launch.storeDir);
        End();
        return mail::ErrSystemFile + EINVAL;
    }
    if (int e = dorn_launch::start(setup_.launch, password, "", &process_)) return Withdraw(e);
    state_ = State::Running;
    return 0;
}

// Runs the caller's program in process_ in place of dorn; Poll and Resume treat both alike.
ErrCode SpoolSession::StartInstead(const plat::ProcessOptions& options) {
    if (state_ != State::Prepared) return UaErrBadArgument;
    if (int e = process_.start(options)) return Withdraw(e);
    state_ = State::Running;
    return 0;
}

SpoolSession::Watch SpoolSession::Poll() {
    if (state_ == State::Ended) return Watch::Ended;
    if (state_ != State::Running) return Watch::NotRunning;
    if (process_.running()) return Watch::Running;
    state_ = State::Ended;
    return Watch::Ended;
}

ErrCode SpoolSession::Resume(bool interrupted, const std::string& when, int* logError) {
    // -1 stands for a log that was not tried. It is replaced only after a successful DornResume
    // with a log file configured.
    if (logError) *logError = -1;
    // Poll also moves a finished program from Running to Ended. Idle is accepted too, so a session
    // left by an earlier run can be resumed without a Prepare.
    if (state_ == State::Running && Poll() == Watch::Running) return mail::ErrDornStillRunning;
    if (ErrCode rc = TakeGuard()) return rc;
    if (ErrCode rc = EnsureProgress()) {
        End();
        return rc;
    }
    // The user and the profile go with the first call of the user-agent
    // session that takes them, a resume as well as a preparation.
    std::vector<UaAttr> list;
    const bool withProfile = !profileGiven_;
    if (withProfile) {
        if (setup_.ownUser)
            list.push_back({UaAttrOwnUser, const_cast<void*>(setup_.ownUser), 0, nullptr});
        if (!setup_.paramFile.empty())
            list.push_back({UaAttrParamFile, setup_.paramFile.data(), 0, nullptr});
    }
    int32_t yes = -1;
    if (interrupted) list.push_back({UaAttrIgnoreMissingFiles, &yes, 4, nullptr});
    const ErrCode rc = DornResume(setup_.ua, static_cast<int32_t>(list.size()), list.data());
    if (withProfile && rc == 0) profileGiven_ = true;
    if (rc == 0 && !setup_.logFile.empty()) {
        const int e = dorn_launch::append_log(setup_.launch.storeDir, setup_.logFile, when);
        if (logError) *logError = e;
    }
    // The session ends whatever DornResume answered; a log error reaches the caller through
    // logError alone and leaves rc as it is.
    End();
    return rc;
}

} // namespace tbxspool
