// tbxmapi.dll: the library's settings, the user-agent library bound at run
// time, and the session record.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "mapi/message_block.h"
#include "mapi/sessions.h"
#include "msgsys/msgsys.h"
#include "uaapi/uaapi.h"
#include "util/qvtime.h"

namespace mapi {

// The entry points of tbxuaapi.dll the provider calls, bound by ordinal.
struct UaEntries {
    decltype(&UaInitExt) initExt;
    decltype(&UaExit) exit;
    decltype(&UaOpen) open;
    decltype(&UaClose) close;
    decltype(&UaRAttr) rattr;
    decltype(&UaWAttr) wattr;
    decltype(&UaCreate) create;
    decltype(&UaSubmit) submit;
    decltype(&UaDelete) erase;
    decltype(&UaRemove) remove;
    decltype(&UaMarkAsRead) markAsRead;
    decltype(&UaCopy) copy;
    decltype(&UaOrDecode) orDecode;
    decltype(&UaOrEncode) orEncode;
    decltype(&UaOrFree) orFree;
    decltype(&QvCurTime) curTime;
    decltype(&PutUserNameAndPassword) putUserAndPassword;
    decltype(&GetUserNameAndPassword) getUserAndPassword;
};

// The settings of [Telbrix] in the programs' profile, and the per-user
// values the last log-on read over them.
struct ProviderSettings {
    std::string profile;
    int debug = 0;
    std::string lmsPath, addressFile, formsFile, helpFile, messageFile, commFile, magicFile;
    std::string userName, freeFormName;
    int importance = 1, priority = 0, notifications = 1, sensitivity = 0;
    std::string programDirectory; // the directory of MessageFile, with its "\"
};

// The settings and the bound library, on first use (never in DllMain).
// Null when tbxuaapi.dll or one of its entry points is missing.
const UaEntries* Ua();
// A bound entry point of tbxuaapi.dll by its ordinal, null when unbound.
FARPROC UaEntryByOrdinal(int ordinal);
ProviderSettings& Settings();
// Ends the sessions still open and frees tbxuaapi.dll and qvtable.dll
// (the library is being freed).
void Unbind();
HINSTANCE Instance();

// One log-on's user-agent session on a user's store.
struct MapiSession {
    UaSession* ua = nullptr;
    UaHandle user = 0;
    std::string userName;
    std::string storeDirectory, addressFile, formsFile, magicFile;
    std::string ownOrName, freeFormName, userSection;
    bool extended = false;

    MapiSession() = default;
    MapiSession(const MapiSession&) = delete;
    MapiSession& operator=(const MapiSession&) = delete;
    ~MapiSession();
};

SessionTable<MapiSession>& Sessions();
BlockRegistry& Blocks();
// Where the blocks handed to callers come from: the process's mapi32.dll
// when it has the allocator of Simple MAPI buffers (a mapi32.dll that frees
// buffers itself can then free the provider's), else the provider's heap.
const BlockAllocator& CallerAllocator();

} // namespace mapi
