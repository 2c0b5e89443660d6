// ddeprobe: DDE from the outside, for tests.
//
//   ddeprobe client SCRIPT OUTPUT
//     Runs the lines of SCRIPT (fields separated by TAB) and writes one
//     result line per script line to OUTPUT:
//       request SERVICE TOPIC ITEM   -> "data TEXT" or "none"
//       execute SERVICE TOPIC TEXT   -> "ack", "busy", "refused" or "noconnect"
//       wild SERVICE TOPIC           -> "pairs S/T S/T ..." (either may be "*")
//       advise SERVICE TOPIC ITEM    -> "linked" or "none" (a hot link)
//       expect-advise ITEM TEXT MS   -> "advised TEXT" or "timeout LAST"
//     Tabs and line feeds in answers are written as \t and \n. Executes
//     are awaited with the message loop running (the other side's connects
//     are answered meanwhile).
//   ddeprobe serve SERVICE LOG STATE [SECONDS [stay]]
//     Serves SERVICE with the topic "System": the item "State" (request and
//     advise, TEXT) answers STATE; every execute is appended to LOG, one
//     line each, and acknowledged; "[SetState(X)]" changes the state and
//     advises it; an execute holding "LogOff(1)" ends the server after
//     answering (with "stay": it goes on). Ends after SECONDS (default 120)
//     in any case.
#include <windows.h>
// After windows.h, whose types it uses.
#include <dde.h>
#include <ddeml.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mail/dde.h"
#include "mail/dde_ddeml.h"
#include "mail/dde_execute.h"

using namespace mail::dde;

namespace {

std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            f.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    f.push_back(cur);
    return f;
}

const char* OrNull(const std::string& s) {
    return s.empty() || s == "*" ? nullptr : s.c_str();
}

// --- Client -------------------------------------------------------------------

// Hot links live on an instance of their own: Wine's DDEML opens no second
// conversation on a service and topic that an instance already holds.
DWORD g_linkInstance = 0;
std::string g_lastAdvise;
std::string g_lastAdviseItem;
int g_advises = 0;

// The asynchronous execute in flight and its outcome.
DWORD g_pendingId = 0;
bool g_completed = false;
HDDEDATA g_completion = nullptr;

HDDEDATA CALLBACK ClientCallback(UINT type, UINT, HCONV, HSZ, HSZ item, HDDEDATA data, ULONG_PTR id,
                                 ULONG_PTR) {
    if (type == XTYP_XACT_COMPLETE) {
        if (static_cast<DWORD>(id) == g_pendingId) {
            g_completed = true;
            g_completion = data;
        }
        return nullptr;
    }
    if (type != XTYP_ADVDATA) return nullptr;
    char name[256] = {};
    DdeQueryStringA(g_linkInstance, item, name, sizeof name, CP_WINANSI);
    DWORD size = DdeGetData(data, nullptr, 0, 0);
    std::vector<uint8_t> bytes(size);
    if (size) DdeGetData(data, bytes.data(), size, 0);
    g_lastAdviseItem = name;
    g_lastAdvise = ExecuteText(bytes.data(), bytes.size());
    ++g_advises;
    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A wild connect the way a raw DDE client makes one: WM_DDE_INITIATE to
// every top-level window with a null service or topic atom; each server
// window acknowledges one (service, topic) pair.
std::vector<std::string> g_pairs;
std::vector<HWND> g_partners;

LRESULT CALLBACK WildWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DDE_ACK) {
        char sn[256] = {}, tn[256] = {};
        GlobalGetAtomNameA(LOWORD(lp), sn, sizeof sn);
        GlobalGetAtomNameA(HIWORD(lp), tn, sizeof tn);
        g_pairs.push_back(std::string(sn) + "/" + tn);
        g_partners.push_back(reinterpret_cast<HWND>(wp));
        GlobalDeleteAtom(LOWORD(lp));
        GlobalDeleteAtom(HIWORD(lp));
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

std::string Wild(const std::string& service, const std::string& topic) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WildWindow;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DdeProbeWild";
    RegisterClassA(&wc);
    HWND w = CreateWindowA("DdeProbeWild", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                           nullptr);
    ATOM s = OrNull(service) ? GlobalAddAtomA(service.c_str()) : 0;
    ATOM t = OrNull(topic) ? GlobalAddAtomA(topic.c_str()) : 0;
    g_pairs.clear();
    g_partners.clear();
    SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(w),
                        MAKELPARAM(s, t), SMTO_ABORTIFHUNG, 5000, nullptr);
    if (s) GlobalDeleteAtom(s);
    if (t) GlobalDeleteAtom(t);
    for (HWND partner : g_partners)
        PostMessageA(partner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(w), 0);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 200) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    DestroyWindow(w);
    std::string out = "pairs";
    for (const std::string& p : g_pairs)
        out += " " + p;
    return out;
}

std::vector<HCONV> g_links;

std::string Advise(const std::string& service, const std::string& topic, const std::string& item) {
    if (!g_linkInstance &&
        DdeInitializeA(&g_linkInstance, ClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return "no instance";
    DWORD inst = g_linkInstance;
    HSZ s = DdeCreateStringHandleA(inst, service.c_str(), CP_WINANSI);
    HSZ t = DdeCreateStringHandleA(inst, topic.c_str(), CP_WINANSI);
    HSZ i = DdeCreateStringHandleA(inst, item.c_str(), CP_WINANSI);
    HCONV c = DdeConnect(inst, s, t, nullptr);
    bool ok = c && DdeClientTransaction(nullptr, 0, c, i, CF_TEXT, XTYP_ADVSTART, 5000, nullptr);
    if (c) g_links.push_back(c);
    DdeFreeStringHandle(inst, i);
    DdeFreeStringHandle(inst, t);
    DdeFreeStringHandle(inst, s);
    return ok ? "linked" : "none";
}

std::string ExpectAdvise(const std::string& item, const std::string& text, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (g_advises && SameName(g_lastAdviseItem, item) && g_lastAdvise == text)
            return "advised " + Visible(text);
        if (GetTickCount() - start >= ms) return "timeout " + Visible(g_lastAdvise);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// An execute sent asynchronously while this program's message loop runs,
// so that it keeps answering the other side's broadcasts meanwhile.
std::string Execute(const std::string& service, const std::string& topic, const std::string& text) {
    DWORD inst = DdeServerInstance();
    HSZ s = DdeCreateStringHandleA(inst, service.c_str(), CP_WINANSI);
    HSZ t = DdeCreateStringHandleA(inst, topic.c_str(), CP_WINANSI);
    HCONV c = DdeConnect(inst, s, t, nullptr);
    DdeFreeStringHandle(inst, t);
    DdeFreeStringHandle(inst, s);
    if (!c) return "noconnect";
    g_completed = false;
    g_completion = nullptr;
    g_pendingId = 0;
    HDDEDATA started = DdeClientTransaction(
        reinterpret_cast<LPBYTE>(const_cast<char*>(text.data())), static_cast<DWORD>(text.size()),
        c, nullptr, CF_TEXT, XTYP_EXECUTE, TIMEOUT_ASYNC, &g_pendingId);
    std::string result = "refused";
    if (started) {
        DWORD start = GetTickCount();
        while (!g_completed && GetTickCount() - start < 10000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Pump();
        }
        if (!g_completed) {
            DdeAbandonTransaction(inst, c, g_pendingId);
            result = "timeout";
        } else if (g_completion) {
            result = "ack";
        } else {
            result = DdeGetLastError(inst) == DMLERR_BUSY ? "busy" : "refused";
        }
    }
    DdeDisconnect(c);
    return result;
}

int RunClient(const char* script, const char* output) {
    static DdeServiceRecord none; // the probe serves nothing
    DWORD inst = 0;
    if (!DdeServerStart(ClientCallback, &inst, &none, APPCMD_CLIENTONLY,
                        GetModuleHandleA(nullptr))) {
        std::fprintf(stderr, "ddeprobe: DdeInitialize failed\n");
        return 2;
    }
    std::ifstream in(script, std::ios::binary);
    std::ofstream out(output, std::ios::binary);
    if (!in || !out) {
        std::fprintf(stderr, "ddeprobe: cannot open the script or the output\n");
        return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Fields(line);
        const std::string& op = f[0];
        std::string result;
        if (op == "request" && f.size() == 4) {
            std::string text;
            result = DdeRequestText(f[1].c_str(), f[2].c_str(), f[3].c_str(), &text, 65536, 5000)
                         ? "data " + Visible(text)
                         : "none";
        } else if (op == "execute" && f.size() == 4) {
            result = Execute(f[1], f[2], f[3]);
        } else if (op == "wild" && f.size() == 3) {
            result = Wild(f[1], f[2]);
        } else if (op == "advise" && f.size() == 4) {
            result = Advise(f[1], f[2], f[3]);
        } else if (op == "expect-advise" && f.size() == 4) {
            result = ExpectAdvise(f[1], f[2], static_cast<DWORD>(std::stoul(f[3])));
        } else if (op.empty()) {
            continue;
        } else {
            result = "bad line";
        }
        out << result << "\n";
        out.flush();
        Pump();
    }
    for (HCONV c : g_links)
        DdeDisconnect(c);
    if (g_linkInstance) DdeUninitialize(g_linkInstance);
    DdeServerStop();
    return 0;
}

// --- Server -------------------------------------------------------------------

std::string g_state;
std::string g_log;
bool g_end = false;
bool g_stay = false; // LogOff(1) does not end the server

ExecuteAnswer ServerExecute(const uint8_t* data, size_t size) {
    std::string text = ExecuteText(data, size);
    {
        std::ofstream log(g_log, std::ios::binary | std::ios::app);
        log << Visible(text) << "\n";
    }
    for (const std::string& command : SplitExecute(text)) {
        ParsedCommand c = ParseCommand(command, BlankRule::Separate);
        if (MatchesKeyword(c.name, "SetState") && !c.args.empty()) {
            g_state = c.args[0];
            DdeServerPostAdvise("System", "State");
        } else if (MatchesKeyword(c.name, "LogOff") && !c.args.empty() && c.args[0] == "1") {
            g_end = !g_stay;
        }
    }
    return ExecuteAnswer::Acknowledged;
}

int RunServer(const char* service, const char* log, const char* state, int seconds) {
    g_state = state;
    g_log = log;
    static DdeServiceRecord table;
    table.name = service;
    DdeItemRecord stateItem;
    stateItem.name = "State";
    stateItem.formats.push_back(DdeFormatRecord{"TEXT", 0, nullptr, [](Bytes& d) {
                                                    d = TextData(g_state);
                                                    return true;
                                                }});
    DdeItemRecord executeItem;
    executeItem.execute = ServerExecute;
    table.topics = {DdeTopicRecord{"System", {stateItem, executeItem}}};
    DWORD inst = 0;
    if (!DdeServerStart(nullptr, &inst, &table, APPCLASS_STANDARD | CBF_SKIP_ALLNOTIFICATIONS,
                        GetModuleHandleA(nullptr))) {
        std::fprintf(stderr, "ddeprobe: DdeInitialize failed\n");
        return 2;
    }
    // Ready: the log exists once the name is registered.
    { std::ofstream(g_log, std::ios::binary | std::ios::app); }
    DWORD start = GetTickCount();
    while (!g_end && GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump();
    }
    // Let the last transaction's answer go out.
    DWORD stop = GetTickCount();
    while (GetTickCount() - stop < 200) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    DdeServerStop();
    return g_end ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "client" && argc == 4) return RunClient(argv[2], argv[3]);
    if (mode == "serve" && argc >= 5 && argc <= 7) {
        g_stay = argc == 7 && std::string(argv[6]) == "stay";
        return RunServer(argv[2], argv[3], argv[4], argc >= 6 ? std::atoi(argv[5]) : 120);
    }
    std::fprintf(
        stderr,
        "usage: ddeprobe client SCRIPT OUTPUT | serve SERVICE LOG STATE [SECONDS [stay]]\n");
    return 2;
}
