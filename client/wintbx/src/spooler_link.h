// The client's link to the spooler "TbxSpool": log-on, connect, changes,
// set-up and the log-off before a repair of the store.
#pragma once
#include <windows.h>

#include <string>

#include "util/errcode.h"

namespace wintbx {

// The message that asks a write window whether to store its letter before
// a connection: 0 cancels, 2 means the window is done (destroyed).
constexpr UINT StoreBeforeConnectMessage = 1027;

bool SpoolerConfigured();
// The spooler's state text ("" when it did not answer).
bool SpoolerState(std::string* state);
// 0 when done, -1 when the spooler's service does not answer,
// ProgMsgSpoolerBusy when it is not idle, another code when it refused.
ErrCode SpoolerLogOnUser(const std::string& user);
// Before a repair of the store: true when the spooler is logged off (or
// absent), false when it is busy or did not end in time.
bool SpoolerLogOff();
// Offers each open write window to store its letter: false when one
// cancelled the connection.
bool CheckWriteWindowsBeforeConnect();

} // namespace wintbx
