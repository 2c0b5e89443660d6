// The DDEML binding of the DDE server (Windows only): one DDEML instance
// per program, which also carries the program's own client transactions.
// Everything runs on the thread that called DdeServerStart (DDEML calls the
// callback from within that thread's message loop).
#pragma once
#include <windows.h>
// After windows.h, whose types it uses.
#include <ddeml.h>

#include <string>

#include "mail/dde.h"

namespace mail::dde {

// DdeInitialize with flags, the string handles of both tables, the
// format numbers, and the service name registered. chained: a callback of
// the program for transactions no table takes (or none). The table must
// outlive the server. 1, or 0 when DDEML refuses (the program goes on
// without its service).
int DdeServerStart(PFNCALLBACK chained, DWORD* instance, DdeServiceRecord* table, DWORD flags,
                   HINSTANCE program);
// Unregisters the name, frees the string handles and leaves DDEML.
void DdeServerStop();
bool DdeServerRunning();
DWORD DdeServerInstance();
// Whether a transaction's handler runs now. DDEML takes no transaction of
// the program's own from inside its callback: defer those.
bool DdeServerInCallback();
// The server of the running instance (null when stopped).
DdeServer* DdeServerTables();

// Advise links on topic and item get fresh data (their request handler
// runs again). False when the server does not run.
bool DdeServerPostAdvise(const char* topic, const char* item);

HDDEDATA CALLBACK WRAPPERCALLBACK(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                                  HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);

// A standard name's number, any other name registered as a clipboard format.
uint16_t DdeFormatNumber(const std::string& name);

// --- Client transactions (on the server's instance) ----------------------

inline constexpr DWORD DdeTimeoutMs = 1000;

// Whether a conversation with the service (any topic) opens; closed at once.
bool DdeServiceAvailable(const char* service);

struct ExecuteOutcome {
    bool connected = false;    // a conversation was opened and the text sent
    bool acknowledged = false; // the server answered DDE_FACK
    bool busy = false;         // the server answered DDE_FBUSY
};
// XTYP_EXECUTE of text (without its NUL, CF_TEXT). With conversation, the
// conversation stays open for the caller, who closes it (DdeDisconnect).
ExecuteOutcome DdeExecute(const char* service, const char* topic, const std::string& text,
                          HCONV* conversation = nullptr, DWORD timeoutMs = DdeTimeoutMs);

// XTYP_REQUEST of item in CF_TEXT; the text up to its NUL, at most
// maxLength characters. False when there was no answer.
bool DdeRequestText(const char* service, const char* topic, const char* item, std::string* text,
                    size_t maxLength, DWORD timeoutMs = DdeTimeoutMs);

// Waits until object is signalled (null: the time only), at most ms
// milliseconds, answering other programs' messages and dispatching DDE
// messages meanwhile. True when object was signalled.
bool DdeWaitAnswering(HANDLE object, DWORD ms);

} // namespace mail::dde
