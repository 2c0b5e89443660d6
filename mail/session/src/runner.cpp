// The session runner: prepare, start, watch, resume, session log.
#include <cctype>
#include <cerrno>
#include <memory>

#include "lms/lms_attrs.h"
#include "mail/session.h"
#include "platform/file.h"
#include "platform/path.h"
#include "uaapi/attrs.h"
#include "uaapi/prepare.h"

namespace mail {

namespace {

// The start's errno as the old program launcher numbered its failures.
uint32_t StartResultOf(int e) {
    switch (e) {
    case ENOENT:
        return StartFileNotFound;
    case ENOTDIR:
        return StartPathNotFound;
    case EACCES:
    case EPERM:
        return StartAccessDenied;
    case ENOEXEC:
        return StartNotAProgram;
    default:
        return StartFailed;
    }
}

bool OneLine(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

} // namespace

std::string SessionGuardName(const std::string& storeDir) {
    std::string name = "dornsession-";
    for (char c : plat::path_normalise(storeDir)) {
        const auto u = static_cast<unsigned char>(c);
        name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_';
    }
    return name;
}

SessionRunner::SessionRunner(SessionSetup setup) : setup_(std::move(setup)) {}

SessionRunner::~SessionRunner() = default;

void SessionRunner::SetLaunch(const dorn_launch::Launch& launch) {
    if (state_ == State::Idle) setup_.launch = launch;
}

ErrCode SessionRunner::TakeGuard() {
    if (guard_) return 0;
    auto guard = std::make_unique<plat::SingleInstance>();
    int e = guard->acquire(SessionGuardName(setup_.launch.storeDir));
    if (e == EBUSY) return ErrSessionRunning;
    if (e) return ErrSystemFile + static_cast<uint32_t>(e);
    guard_ = std::move(guard);
    return 0;
}

void SessionRunner::EndSession() {
    state_ = State::Idle;
    guard_.reset();
}

ErrCode SessionRunner::EnsureProgress() {
    if (progressWritten_ || !setup_.progress) return 0;
    auto proc = reinterpret_cast<void*>(setup_.progress);
    UaAttr attrs[] = {{UaAttrWormhole, proc, 0, nullptr}, {LmsAttrWormhole, proc, 0, nullptr}};
    if (ErrCode rc = UaWAttr(setup_.ua, setup_.user, 2, attrs)) return rc;
    progressWritten_ = true;
    return 0;
}

std::vector<UaAttr> SessionRunner::ProfileItems() {
    std::vector<UaAttr> list;
    if (profileGiven_) return list;
    if (setup_.ownUser)
        list.push_back({UaAttrOwnUser, const_cast<void*>(setup_.ownUser), 0, nullptr});
    if (!setup_.paramFile.empty())
        list.push_back({UaAttrParamFile, setup_.paramFile.data(), 0, nullptr});
    return list;
}

ErrCode SessionRunner::Prepare(const std::vector<UaAttrId>& operations, bool ignorePending) {
    std::vector<UaAttr> attributes;
    attributes.reserve(operations.size());
    for (UaAttrId id : operations)
        attributes.push_back({id, nullptr, 0, nullptr});
    return Prepare(attributes, ignorePending);
}

ErrCode SessionRunner::Prepare(const std::vector<UaAttr>& attributes, bool ignorePending) {
    if (state_ == State::Running || state_ == State::Ended) return ErrSessionRunning;
    if (ErrCode rc = TakeGuard()) return rc;
    if (ErrCode rc = EnsureProgress()) {
        EndSession();
        return rc;
    }
    std::vector<UaAttr> list = ProfileItems();
    list.insert(list.end(), attributes.begin(), attributes.end());
    // Always given: the library keeps a parameter for the later sessions, and
    // one "drop them" must not drop the results of every later interruption.
    int32_t ignore = ignorePending ? 1 : 0;
    list.push_back({UaAttrIgnorePending, &ignore, 4, nullptr});
    ErrCode rc = DornPrepare(setup_.ua, static_cast<int32_t>(list.size()), list.data());
    // The library keeps the user and the profile once a session has taken them.
    if (rc == 0) profileGiven_ = true;
    if (rc) {
        EndSession();
        return rc;
    }
    state_ = State::Prepared;
    return 0;
}

ErrCode SessionRunner::Start(const std::string& password, const std::string& newPassword) {
    if (state_ != State::Prepared)
        return state_ == State::Idle ? UaErrBadArgument : ErrSessionRunning;
    ErrCode rc = 0;
    if (!OneLine(password) || !OneLine(newPassword)) {
        rc = ErrSystemFile + EINVAL;
    } else if (!plat::dir_exists(plat::path_native(setup_.launch.storeDir))) {
        rc = ErrSystemFile + ENOENT;
    } else if (int e = dorn_launch::start(setup_.launch, password, newPassword, &process_)) {
        rc = ErrDornNotStarted + StartResultOf(e);
    }
    if (rc) {
        // It never ran: nothing waits to be resumed.
        dorn_launch::withdraw(setup_.launch.storeDir);
        EndSession();
        return rc;
    }
    exitCode_ = -1;
    state_ = State::Running;
    return 0;
}

ErrCode SessionRunner::StartInstead(const plat::ProcessOptions& options) {
    if (state_ != State::Prepared)
        return state_ == State::Idle ? UaErrBadArgument : ErrSessionRunning;
    if (int e = process_.start(options)) {
        dorn_launch::withdraw(setup_.launch.storeDir);
        EndSession();
        return ErrDornNotStarted + StartResultOf(e);
    }
    exitCode_ = -1;
    state_ = State::Running;
    return 0;
}

ErrCode SessionRunner::Cancel() {
    if (state_ != State::Prepared) return state_ == State::Idle ? 0 : ErrDornStillRunning;
    ErrCode rc = DornResume(setup_.ua, 0, nullptr);
    EndSession();
    return rc;
}

SessionRunner::Watch SessionRunner::Poll(int waitMs) {
    if (state_ == State::Ended) return Watch::Ended;
    if (state_ != State::Running) return Watch::NotRunning;
    if (waitMs > 0 ? process_.wait(waitMs, nullptr) == ETIMEDOUT : process_.running())
        return Watch::Running;
    exitCode_ = process_.exit_code();
    state_ = State::Ended;
    return Watch::Ended;
}

void SessionRunner::RequestStop() {
    if (state_ == State::Running) process_.request_close();
}

ErrCode SessionRunner::Resume(bool interrupted, const std::string& when, int* logError) {
    if (logError) *logError = -1;
    if (state_ == State::Running && Poll() == Watch::Running) return ErrDornStillRunning;
    if (state_ == State::Prepared) return UaErrBadArgument; // nothing ran: Cancel
    if (ErrCode rc = TakeGuard()) return rc;
    if (ErrCode rc = EnsureProgress()) {
        EndSession();
        return rc;
    }
    // Given either way, as Ignore-Pending is.
    int32_t ignore = interrupted ? -1 : 0;
    std::vector<UaAttr> list = ProfileItems();
    list.push_back({UaAttrIgnoreMissingFiles, &ignore, 4, nullptr});
    ErrCode rc = DornResume(setup_.ua, static_cast<int32_t>(list.size()), list.data());
    if (rc == 0) profileGiven_ = true;
    if (rc == 0 && !setup_.logFile.empty()) {
        int e = dorn_launch::append_log(setup_.launch.storeDir, setup_.logFile, when);
        if (logError) *logError = e;
    }
    EndSession();
    return rc;
}

std::string SessionRunner::LogPath() const {
    if (setup_.logFile.empty()) return "";
    return dorn_launch::log_path(setup_.launch.storeDir, setup_.logFile);
}

} // namespace mail
