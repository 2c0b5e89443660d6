// The DDE service "TbxSpool": its items, the execute commands and the
// queue of commands that arrive while the spooler is busy.
#include "tbxspool.h"

#include "mail/dde.h"
#include "mail/dde_commands.h"
#include "mail/dde_ddeml.h"
#include "mail/dde_execute.h"

#include <ddeml.h>

#include <cstring>

namespace tbxspool {

namespace {

using mail::dde::Bytes;

// A text in a data block of a fixed size (cut to leave its NUL).
Bytes Block(const std::string& text, size_t size) {
    // The block is filled with zeros and at most size - 1 bytes are copied. With size 20, a text
    // of 25 characters gives 19 characters and a NUL.
    Bytes b(size, 0);
    std::memcpy(b.data(), text.data(), std::min(text.size(), size - 1));
    return b;
}

mail::dde::DdeFormatRecord TextFormat(mail::dde::RequestHandler request) {
    mail::dde::DdeFormatRecord f;
    f.name = "TEXT";
    f.request = std::move(request);
    return f;
}

// 1: posted or queued; 0: Setup, unknown or no memory; -1: queue full.
int DispatchSpoolerCommand(const std::string& text) {
    App& a = app();
    const auto parsed = mail::dde::ParseCommand(text, mail::dde::BlankRule::Separate);
    const auto command = spooler::FindDdeCommand(parsed.name);
    // Setup is handled before the state is looked at, so the dialog opens even while the spooler
    // is busy. It is modal, so the DDE client waits for its answer until the dialog closes.
    if (command == spooler::DdeCommand::Setup) {
        RunOptionsDialog(a.window);
        return 0;
    }
    if (command == spooler::DdeCommand::None) return 0;
    // The text is queued unparsed, because RunQueuedCommand sends it through this function again.
    if (a.states.state() != spooler::StateIdle) return a.queue.Push(text) ? 1 : -1;
    // The state changes before the message is handled, so a second command in the same execute
    // finds the spooler busy: of "[A][B]", A is posted and B queued.
    SetSpoolerState(spooler::StateProcessing);
    // The string goes to the window in wParam, and whoever handles the message has to delete it.
    // Only the first argument is passed on, or an empty string if there is none.
    auto* argument = new std::string(parsed.args.empty() ? std::string() : parsed.args[0]);
    if (!PostMessageA(a.window, spooler::CommandMessage(command),
                      reinterpret_cast<WPARAM>(argument), 0)) {
        // Nobody will receive the string if posting fails, so it is freed here and the busy state
        // undone.
        delete argument;
        SetSpoolerState(spooler::StateIdle);
        return 0;
    }
    return 1;
}

mail::dde::ExecuteAnswer SpoolerExecuteItem(const uint8_t* data, size_t size) {
    const std::string text = mail::dde::ExecuteText(data, size);
    bool unterminated = false;
    const auto commands = mail::dde::SplitExecute(text, &unterminated);
    // The result is that of the last command in the text, as each one overwrites it. An execute
    // without commands keeps 0 and is not processed.
    int result = 0;
    for (const std::string& c : commands)
        result = DispatchSpoolerCommand(c);
    // A group left open is not carried out: the execute is not processed.
    return result == 1 && !unterminated ? mail::dde::ExecuteAnswer::Acknowledged
                                        : mail::dde::ExecuteAnswer::NotProcessed;
}

mail::dde::DdeServiceRecord& ServiceTable() {
    // Built on the first call and kept as a static, because the DDE server is given its address.
    static mail::dde::DdeServiceRecord table = [] {
        mail::dde::DdeServiceRecord s;
        s.name = spooler::kServiceName;
        mail::dde::DdeTopicRecord topic;
        topic.name = spooler::kTopicName;
        // Adds to topic by reference, so the items must be added before topic is moved into the
        // service record below.
        auto item = [&](const char* name, mail::dde::RequestHandler request) {
            mail::dde::DdeItemRecord i;
            i.name = name;
            i.formats.push_back(TextFormat(std::move(request)));
            topic.items.push_back(std::move(i));
        };
        item("Help", [](Bytes& d) {
            d = mail::dde::TextData(spooler::HelpText());
            return true;
        });
        item("Version", [](Bytes& d) {
            d = Block(spooler::VersionText(), 20);
            return true;
        });
        item("State", [](Bytes& d) {
            d = mail::dde::TextData(spooler::StateText(app().states.state()));
            return true;
        });
        item("Mail", [](Bytes& d) {
            // The mail figures are refreshed on each request, so a client does not get those of
            // the last session.
            RefreshMailStatus();
            d = Block(spooler::MailText(app().counters), 80);
            return true;
        });
        item("ErrorText", [](Bytes& d) {
            d = Block(app().errorText, 256);
            return true;
        });
        // The execute handler sits in an item with neither name nor formats, so it cannot be
        // requested as data.
        mail::dde::DdeItemRecord execute;
        execute.execute = SpoolerExecuteItem;
        topic.items.push_back(std::move(execute));
        s.topics.push_back(std::move(topic));
        return s;
    }();
    return table;
}

} // namespace

void StartDdeService() {
    DWORD instance = 0;
    // The flag spares the server the notification callbacks of DDEML.
    mail::dde::DdeServerStart(nullptr, &instance, &ServiceTable(), CBF_SKIP_ALLNOTIFICATIONS,
                              app().instance);
}

void StopDdeService() {
    if (mail::dde::DdeServerRunning()) mail::dde::DdeServerStop();
}

// Does nothing while the service is not running, so callers need not check for that.
void AdviseItem(const char* item) {
    if (mail::dde::DdeServerRunning()) mail::dde::DdeServerPostAdvise(spooler::kTopicName, item);
}

// Takes at most one command from the queue, and only when idle. Dispatching it normally makes the
// spooler busy again, so the rest wait for later calls.
void RunQueuedCommand() {
    App& a = app();
    if (a.states.state() != spooler::StateIdle) return;
    // The result is dropped: the client had its answer when the command was queued.
    if (auto text = a.queue.Pop()) DispatchSpoolerCommand(*text);
}

void SendRefreshToClient() {
    if (!mail::dde::DdeServerRunning()) return;
    // Here the spooler is the client and sends an execute to the topic "System" of another
    // program.
    mail::dde::DdeExecute("Telbrix", "System", mail::dde::RefreshText);
}

} // namespace tbxspool
