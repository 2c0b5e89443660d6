// The DDEML binding: string and data handles to names and bytes and back.
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "mail/dde_ddeml.h"
#include "mail/dde_execute.h"
// After windows.h (through dde_ddeml.h), whose types it uses.
#include <dde.h>

namespace mail::dde {
namespace {

// Runs one DDEML server instance and offers a few client calls on that same instance.
// DdeServerStart fills the state below from a service table. From then on WRAPPERCALLBACK turns a
// DDEML callback into a Transaction, lets DdeServer answer it and turns the Answer into the value
// DDEML expects. What the tables do not handle goes to the chained callback, if there is one. The
// client calls need a started server, because they open their conversations on its instance.
// DdeServerStop undoes the start in an order that keeps the instance open until the string handles
// are freed.
struct ServerState {
    DWORD instance = 0;
    PFNCALLBACK chained = nullptr;
    DdeServiceRecord* table = nullptr;
    std::unique_ptr<DdeServer> server;
    // The string handles of every name of both tables, by name as made.
    std::map<std::string, HSZ> strings;
    HSZ service = nullptr;
    int callbackDepth = 0;
};

ServerState& state() {
    static ServerState s;
    return s;
}

constexpr DWORD kMaxName = 255;

std::string NameOf(HSZ hsz) {
    ServerState& s = state();
    if (!hsz || !s.instance) return std::string();
    // One byte beyond kMaxName holds the terminating NUL, so a name of 255 characters still fits.
    char buffer[kMaxName + 1] = {};
    DWORD n = DdeQueryStringA(s.instance, hsz, buffer, sizeof buffer, CP_WINANSI);
    return std::string(buffer, n > kMaxName ? kMaxName : n);
}

// Makes a handle once per spelling and keeps it in the map until DdeFreeServiceStrings, so callers
// must not free it. An empty name gives null. A failed creation is not stored, so a later call
// tries again.
HSZ StringFor(const std::string& name) {
    ServerState& s = state();
    if (name.empty()) return nullptr;
    auto it = s.strings.find(name);
    if (it != s.strings.end()) return it->second;
    HSZ h = DdeCreateStringHandleA(s.instance, name.c_str(), CP_WINANSI);
    if (h) s.strings.emplace(name, h);
    return h;
}

void DdeCreateServiceStrings(DdeServiceRecord& table) {
    if (!table.name.empty()) StringFor(table.name);
    for (DdeTopicRecord& t : table.topics) {
        StringFor(t.name);
        for (DdeItemRecord& i : t.items)
            StringFor(i.name);
    }
}

// Must run while the instance is still open, because the handles are freed against it.
void DdeFreeServiceStrings() {
    ServerState& s = state();
    for (auto& entry : s.strings)
        DdeFreeStringHandle(s.instance, entry.second);
    s.strings.clear();
}

// Types without a case become Other, which the callback passes on without asking the server;
// XTYP_DISCONNECT is one of them.
TransactionType TypeOf(UINT type) {
    switch (type) {
    case XTYP_CONNECT:
        return TransactionType::Connect;
    case XTYP_WILDCONNECT:
        return TransactionType::WildConnect;
    case XTYP_ADVSTART:
        return TransactionType::AdviseStart;
    case XTYP_REQUEST:
        return TransactionType::Request;
    case XTYP_ADVREQ:
        return TransactionType::AdviseRequest;
    case XTYP_POKE:
        return TransactionType::Poke;
    case XTYP_ADVDATA:
        return TransactionType::AdviseData;
    case XTYP_EXECUTE:
        return TransactionType::Execute;
    default:
        return TransactionType::Other;
    }
}

Bytes DataOf(HDDEDATA data) {
    Bytes bytes;
    if (!data) return bytes;
    // Without a buffer DdeGetData returns the size; the second call does the copying.
    DWORD size = DdeGetData(data, nullptr, 0, 0);
    bytes.resize(size);
    if (size) DdeGetData(data, bytes.data(), size, 0);
    return bytes;
}

HDDEDATA PairsData(const Answer& a) {
    std::vector<HSZPAIR> pairs;
    for (const auto& p : a.pairs)
        pairs.push_back(HSZPAIR{StringFor(p.first), StringFor(p.second)});
    // A pair of null handles ends the list, so an answer without pairs still yields one HSZPAIR of
    // data.
    pairs.push_back(HSZPAIR{nullptr, nullptr});
    return DdeCreateDataHandle(state().instance, reinterpret_cast<LPBYTE>(pairs.data()),
                               static_cast<DWORD>(pairs.size() * sizeof(HSZPAIR)), 0, nullptr,
                               XTYP_WILDCONNECT, 0);
}

} // namespace

uint16_t DdeFormatNumber(const std::string& name) {
    // Standard names must be tried first: registering "TEXT" would give a registered format number
    // instead of CF_TEXT.
    uint16_t n = StandardFormatNumber(name);
    if (n != CfNone) return n;
    return static_cast<uint16_t>(RegisterClipboardFormatA(name.c_str()));
}

int DdeServerStart(PFNCALLBACK chained, DWORD* instance, DdeServiceRecord* table, DWORD flags,
                   HINSTANCE) {
    ServerState& s = state();
    // Refuses a second start while an instance is open, and a null table.
    if (s.instance || !table) return 0;
    DWORD id = 0;
    if (DdeInitializeA(&id, WRAPPERCALLBACK, flags, 0) != DMLERR_NO_ERROR) return 0;
    // Stored before any name is made, since StringFor creates its handles on this instance.
    s.instance = id;
    s.chained = chained;
    s.table = table;
    s.server = std::make_unique<DdeServer>(table);
    s.server->NumberFormats(DdeFormatNumber);
    DdeCreateServiceStrings(*table);
    DdeCreateServiceStrings(s.server->own());
    s.service = StringFor(table->name);
    if (instance) *instance = id;
    // Announced last, when the formats have their numbers and the tables can answer a client that
    // reacts to the name.
    if (s.service) DdeNameService(id, s.service, nullptr, DNS_REGISTER);
    return 1;
}

void DdeServerStop() {
    ServerState& s = state();
    if (!s.instance) return;
    // Unregistering needs the service handle and freeing the handles needs the instance, so
    // DdeUninitialize follows both. The server and the chained callback are cleared after it, so a
    // callback made while the instance closes still finds them.
    if (s.service) DdeNameService(s.instance, s.service, nullptr, DNS_UNREGISTER);
    DdeFreeServiceStrings();
    DdeUninitialize(s.instance);
    s.instance = 0;
    s.service = nullptr;
    s.server.reset();
    s.table = nullptr;
    s.chained = nullptr;
}

bool DdeServerRunning() {
    return state().instance != 0;
}

DWORD DdeServerInstance() {
    return state().instance;
}

bool DdeServerInCallback() {
    return state().callbackDepth > 0;
}

DdeServer* DdeServerTables() {
    return state().server.get();
}

bool DdeServerPostAdvise(const char* topic, const char* item) {
    ServerState& s = state();
    if (!s.instance || !topic || !item) return false;
    HSZ t = StringFor(topic), i = StringFor(item);
    // DdePostAdvise reads a null handle as all topics or items, so an empty name has to stop here.
    // For a matching advise loop DDEML calls back with XTYP_ADVREQ, which the tables answer like a
    // request.
    return t && i && DdePostAdvise(s.instance, t, i);
}

HDDEDATA CALLBACK WRAPPERCALLBACK(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                                  HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2) {
    ServerState& s = state();
    Answer a;
    Transaction t;
    t.type = TypeOf(type);
    if (s.server && t.type != TransactionType::Other) {
        t.format = static_cast<uint16_t>(format);
        // Declared outside the branch that fills it, because t.data points into it until Handle
        // returns.
        Bytes bytes;
        if (t.type == TransactionType::WildConnect || t.type == TransactionType::Connect) {
            t.topic = NameOf(hsz1);
            t.service = NameOf(hsz2);
        } else {
            t.topic = NameOf(hsz1);
            // A null item handle gives an empty name; that is how an execute finds the table item
            // whose name is empty.
            t.item = NameOf(hsz2);
        }
        if (t.type == TransactionType::Poke || t.type == TransactionType::AdviseData ||
            t.type == TransactionType::Execute) {
            bytes = DataOf(data);
            t.data = bytes.data();
            t.size = bytes.size();
        }
        // A connect names the service too: another service is not ours.
        if (t.type == TransactionType::Connect && !t.service.empty() &&
            !SameName(t.service, s.table->name))
            a.kind = Answer::Kind::False;
        else {
            // A depth and not a flag, because a handler that pumps DDE messages can be entered
            // again: two nested callbacks make 2, and leaving the inner one gives 1, so the outer
            // one still counts.
            ++s.callbackDepth;
            a = s.server->Handle(t);
            --s.callbackDepth;
        }
    }
    switch (a.kind) {
    case Answer::Kind::Unhandled:
        if (s.chained) return s.chained(type, format, conversation, hsz1, hsz2, data, data1, data2);
        return nullptr;
    case Answer::Kind::False:
        // Null serves as the refusal throughout: no connection, no data, or not processed.
        return nullptr;
    case Answer::Kind::True:
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(TRUE));
    case Answer::Kind::Ack:
        // After a poke or advise data, hsz1 and hsz2 name the topic and item that changed, so
        // advise loops on them are notified.
        if (a.postAdvise) DdePostAdvise(s.instance, hsz1, hsz2);
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    case Answer::Kind::Busy:
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FBUSY));
    case Answer::Kind::Data:
        // DDEML takes over a handle returned from the callback, so it is not freed here.
        return DdeCreateDataHandle(s.instance, a.data.data(), static_cast<DWORD>(a.data.size()), 0,
                                   hsz2, format, 0);
    case Answer::Kind::Pairs:
        return PairsData(a);
    }
    return nullptr;
}

namespace {

// A conversation opened on the server's instance with string handles made
// and freed around it.
HCONV Connect(const char* service, const char* topic) {
    DWORD inst = state().instance;
    if (!inst || !service) return nullptr;
    HSZ s = DdeCreateStringHandleA(inst, service, CP_WINANSI);
    // A null topic lets DdeConnect settle on any topic the service offers.
    HSZ t = topic ? DdeCreateStringHandleA(inst, topic, CP_WINANSI) : nullptr;
    HCONV c = DdeConnect(inst, s, t, nullptr);
    if (t) DdeFreeStringHandle(inst, t);
    if (s) DdeFreeStringHandle(inst, s);
    return c;
}

} // namespace

bool DdeServiceAvailable(const char* service) {
    HCONV c = Connect(service, nullptr);
    if (!c) return false;
    DdeDisconnect(c);
    return true;
}

ExecuteOutcome DdeExecute(const char* service, const char* topic, const std::string& text,
                          HCONV* conversation, DWORD timeoutMs) {
    ExecuteOutcome out;
    HCONV c = Connect(service, topic);
    // A caller that passes a pointer gets the handle, null on failure, and has to disconnect it.
    // Otherwise the conversation is closed below.
    if (conversation) *conversation = c;
    if (!c) return out;
    out.connected = true;
    DWORD result = 0;
    HDDEDATA r = DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(text.data())),
                                      static_cast<DWORD>(text.size()), c, nullptr, CF_TEXT,
                                      XTYP_EXECUTE, timeoutMs, &result);
    // A synchronous execute answers TRUE when acknowledged.
    out.acknowledged = r != nullptr;
    // Read before the disconnect, which could replace the last error.
    out.busy = !out.acknowledged &&
               (DdeGetLastError(state().instance) == DMLERR_BUSY || (result & DDE_FBUSY));
    if (!conversation) DdeDisconnect(c);
    return out;
}

bool DdeRequestText(const char* service, const char* topic, const char* item, std::string* text,
                    size_t maxLength, DWORD timeoutMs) {
    DWORD inst = state().instance;
    HCONV c = Connect(service, topic);
    if (!c) return false;
    HSZ i = DdeCreateStringHandleA(inst, item, CP_WINANSI);
    HDDEDATA d = DdeClientTransaction(nullptr, 0, c, i, CF_TEXT, XTYP_REQUEST, timeoutMs, nullptr);
    bool ok = d != nullptr;
    if (ok) {
        Bytes bytes = DataOf(d);
        std::string t = ExecuteText(bytes.data(), bytes.size());
        if (t.size() > maxLength) t.resize(maxLength);
        if (text) *text = t;
        // The data returned by a synchronous request belongs to the client, which has to free it
        // once the text is copied.
        DdeFreeDataHandle(d);
    }
    if (i) DdeFreeStringHandle(inst, i);
    DdeDisconnect(c);
    return ok;
}

// Waits while DDE messages are still dispatched, so a peer talking to this thread meanwhile gets
// its answers. With a null object it waits out the time and returns false.
bool DdeWaitAnswering(HANDLE object, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE))
            DispatchMessageA(&msg);
        // Tested before the time, so an ms of 0 still reports an object that is already signalled.
        if (object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0) return true;
        // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it is
        // 32.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return false;
        MsgWaitForMultipleObjects(object ? 1 : 0, object ? &object : nullptr, FALSE, ms - elapsed,
                                  QS_SENDMESSAGE | QS_POSTMESSAGE);
    }
}

} // namespace mail::dde
