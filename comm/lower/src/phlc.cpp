// The physical line controller: modem line state machine and the dialogue
// engine that runs its scripts.
#include "lower/phlc.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "lower/comm_port.h"
#include "lower/lower_log.h"
#include "runtime/profile.h"

namespace {
constexpr uint8_t I = PH_IDLE, C = PH_CONNECTING, D = PH_DISCONNECTING, T = PH_DATA;
} // namespace

// Action and next state for each state (row) and event (column).
const PhlcCell Phlc_actionTable[PH_STATE_COUNT][PEV_COUNT] = {
    // 0        1        2        3        4        5        6        7
    // 8        9        10       11       12       13       14       15
    /* Idle */
    {{18, I},
     {18, I},
     {0, C},
     {15, I},
     {15, I},
     {18, I},
     {18, I},
     {18, I},
     {17, I},
     {18, I},
     {9, T},
     {16, I},
     {16, I},
     {17, I},
     {17, I},
     {17, I}},
    /* Connecting */
    {{2, C},
     {3, C},
     {16, C},
     {16, C},
     {1, D},
     {4, T},
     {2, C},
     {3, C},
     {5, C},
     {1, D},
     {18, C},
     {18, C},
     {18, C},
     {18, C},
     {18, C},
     {18, C}},
    /* Disconnecting */
    {{2, D},
     {3, D},
     {18, D},
     {18, D},
     {18, D},
     {6, I},
     {2, D},
     {3, D},
     {5, D},
     {6, I},
     {18, D},
     {18, D},
     {18, D},
     {18, D},
     {18, D},
     {18, D}},
    /* Data: a stray Succeeded keeps the line in Data, so that the line-lost
       event it posts takes the line down through the disconnect scripts. */
    {{18, T},
     {18, T},
     {16, T},
     {7, T},
     {1, D},
     {18, T},
     {18, T},
     {18, T},
     {8, T},
     {1, D},
     {17, T},
     {10, T},
     {12, I},
     {11, T},
     {13, I},
     {14, I}},
};

namespace {
const char* const kEventNames[PEV_COUNT] = {
    "Delay Timeout",          "Response Timeout",      "PH-ACTIVATE request",
    "PH-DATA request",        "PH-DEACTIVATE request", "Succeeded",
    "Start interaction",      "End of interaction",    "DATA indication",
    "DEACTIVATE indication",  "X25-Incoming",          "X25-DATA request",
    "X25-DEACTIVATE request", "X25-DATA indication",   "X25-CLEAR indication",
    "X25-RESET indication"};
const char* const kStateNames[PH_STATE_COUNT] = {"Idle", "Connecting", "Disconnecting", "Data"};

constexpr short DELAY = 0, RESPONSE = 1;
constexpr ErrWord ERR_PH_BAD_REQUEST = 135;
constexpr ErrWord ERR_PH_OPEN = 132;
constexpr ErrWord ERR_PH_CONFIGURE = 133;

char upperFirst(const std::string& s) {
    return s.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
}
} // namespace

const char* Phlc_eventName(short* event, ErrWord& err) {
    err = 0;
    if (*event < 0 || *event >= PEV_COUNT) Err_fail(err, ERR_INVALID);
    return kEventNames[*event];
}

const char* Phlc_stateName(short* state, ErrWord& err) {
    err = 0;
    if (*state < 0 || *state >= PH_STATE_COUNT) Err_fail(err, ERR_INVALID);
    return kStateNames[*state];
}

void Phlc_readSettings(PhlcSettings* settings, ErrWord& err) {
    err = 0;
    char text[81] = {};
    ErrWord rerr = 0;
    Prof_readString("Device", text, sizeof text, rerr);
    if (rerr || !text[0]) {
        Lower_log(LOG_PHLC, 201);
        Err_fail(err, 131);
    }
    settings->device = text;
    long baud = 2400;
    rerr = 0;
    Prof_readNumber("BaudRate", &baud, rerr);
    settings->baud = rerr ? 2400 : baud;
    if (Comm_mapBaud(settings->baud) == 0) {
        Lower_log(LOG_PHLC, 223, "", "", settings->baud);
        Err_fail(err, ERR_PH_CONFIGURE);
    }
    std::strcpy(text, "NONE");
    Prof_readString("Parity", text, sizeof text, rerr);
    settings->parity = text;
    std::strcpy(text, "HARDWARE");
    Prof_readString("FlowControl", text, sizeof text, rerr);
    settings->flowControl = text;
    Phlc_loadScripts(&settings->connect, "Connect", err);
    Phlc_loadScripts(&settings->disconnect, "Disconnect", err);
}

Phlc::Phlc(const PhlcSettings& settings, PhlcPort* kernel, int port, short instance)
    : cfg_(settings), kernel_(kernel), port_(port), instance_(instance) {
    switch (upperFirst(cfg_.parity)) {
    case 'E':
        parity_ = 2, byteSize_ = 7;
        break;
    case 'O':
        parity_ = 1, byteSize_ = 7;
        break;
    default:
        parity_ = 0, byteSize_ = 8;
        break;
    }
    switch (upperFirst(cfg_.flowControl)) {
    case 'N':
        flow_ = 0;
        break;
    case 'X':
        flow_ = 2;
        break;
    case 'B':
        flow_ = 3;
        break;
    default:
        flow_ = 1;
        break;
    }
}

void Phlc::post(short event) {
    pendingEvent_ = event;
    pendingFlag_ = true;
    kernel_->schedule();
}

void Phlc::clearDialogue() {
    dialogue_.clear();
    dialogueRaw_.clear();
}

void Phlc::addDialogue(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        dialogueRaw_ += p[i] ? static_cast<char>(p[i]) : ' ';
    if (dialogueRaw_.size() > 255) dialogueRaw_.erase(0, dialogueRaw_.size() - 255);
    dialogue_ = dialogueRaw_;
    for (auto& c : dialogue_)
        c = static_cast<char>(c & 0x7F);
}

bool Phlc::getEvent(short* event) {
    if (pendingFlag_) {
        pendingFlag_ = false;
        *event = pendingEvent_;
        return true;
    }
    if (state_ == PH_DATA) {
        bool present = true;
        if (Comm_carrier(port_, &present) == 0 && !present) {
            lineLost_ = true;
            *event = PEV_DEACTIVATE_IND;
            return true;
        }
    }
    if (!toggle_) {
        toggle_ = true;
        size_t n = sizeof read_;
        Comm_read(port_, read_, &n);
        readCount_ = n;
        if (n) {
            kernel_->countBytes(false, n);
            if (state_ != PH_DATA) addDialogue(read_, n);
            *event = PEV_DATA_IND;
            return true;
        }
        if (match_ && ++quietPolls_ >= 4) {
            quietPolls_ = 0;
            *event = PEV_END_OF_INTERACTION;
            return true;
        }
        return false;
    }
    toggle_ = false;
    if (state_ == PH_DISCONNECTING) return false;
    if (writeBusy_ || untaken_ > 0) {
        *event = PEV_DATA_REQ;
        return true;
    }
    if (!kernel_->phTakeRequest(&request_)) return false;
    switch (request_.type) {
    case PH_ACTIVATE_REQ:
        *event = PEV_ACTIVATE_REQ;
        return true;
    case PH_DATA_REQ:
        untaken_ = request_.data.size();
        chunk_.clear();
        chunkSent_ = 0;
        *event = PEV_DATA_REQ;
        return true;
    case PH_DEACTIVATE_REQ:
        lineLost_ = false;
        *event = PEV_DEACTIVATE_REQ;
        return true;
    default: {
        Lower_log(LOG_PHLC, 198);
        ErrWord err;
        Err_fail(err, ERR_PH_BAD_REQUEST);
    }
    }
}

void Phlc::handleEvent(short event) {
    if (event < 0 || event >= PEV_COUNT) {
        Lower_log(LOG_PHLC, 392, kStateNames[state_], "", instance_);
        return;
    }
    const PhlcCell cell = Phlc_actionTable[state_][event];
    act(cell.action, event);
    state_ = static_cast<PhlcState>(cell.next);
}

void Phlc::act(int action, short event) {
    switch (action) {
    case 0: {
        if (Comm_open(port_, cfg_.device.c_str()) != 0) {
            Lower_log(LOG_PHLC, 215, cfg_.device.c_str());
            ErrWord err;
            Err_fail(err, ERR_PH_OPEN);
        }
        portOpen_ = true;
        if (Comm_configure(port_, cfg_.baud, byteSize_, 1, parity_, flow_) != 0) {
            Lower_log(LOG_PHLC, 216, cfg_.device.c_str());
            ErrWord err;
            Err_fail(err, ERR_PH_CONFIGURE);
        }
        list_ = &cfg_.connect;
        if (startScript(0))
            sendStep();
        else
            post(PEV_SUCCEEDED);
        return;
    }
    case 1:
        if (lineLost_) {
            kernel_->phIndication(4);
            lineLost_ = false;
        }
        kernel_->stopTimer(RESPONSE);
        kernel_->stopTimer(DELAY);
        list_ = &cfg_.disconnect;
        if (startScript(0))
            sendStep();
        else
            post(PEV_SUCCEEDED);
        return;
    case 2:
        sendStep();
        return;
    case 3:
        resultStep();
        return;
    case 4:
        kernel_->phIndication(0);
        if (!dialogueRaw_.empty()) {
            receive_.insert(receive_.end(), dialogueRaw_.begin(), dialogueRaw_.end());
            kernel_->phIndication(3);
        }
        clearDialogue();
        return;
    case 5:
        matchStep();
        return;
    case 6:
        kernel_->stopTimer(RESPONSE);
        kernel_->stopTimer(DELAY);
        receive_.clear();
        Comm_close(port_);
        portOpen_ = writeBusy_ = false;
        untaken_ = 0;
        request_ = PhRequest{};
        return;
    case 7:
        writeChunk();
        return;
    case 8:
        receive_.insert(receive_.end(), read_, read_ + readCount_);
        kernel_->phIndication(3);
        return;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return;
    default: {
        writeBusy_ = false;
        untaken_ = 0;
        request_ = PhRequest{};
        const int16_t number = action == 16 ? 198 : action == 17 ? 398 : 392;
        Lower_log(LOG_PHLC, number, kStateNames[state_], kEventNames[event], instance_);
        if (action != 16 && state_ != PH_IDLE) {
            lineLost_ = true;
            post(PEV_DEACTIVATE_IND);
        }
        return;
    }
    }
}

void Phlc::writeChunk() {
    if (chunkSent_ >= chunk_.size()) {
        const size_t offset = request_.data.size() - untaken_;
        const size_t n = std::min<size_t>(512, untaken_);
        chunk_.assign(request_.data.begin() + static_cast<long>(offset),
                      request_.data.begin() + static_cast<long>(offset + n));
        chunkSent_ = 0;
        untaken_ -= n;
    }
    size_t count = chunk_.size() - chunkSent_;
    Comm_write(port_, chunk_.data() + chunkSent_, &count);
    chunkSent_ += count;
    kernel_->countBytes(true, count);
    writeBusy_ = chunkSent_ < chunk_.size();
    if (!writeBusy_ && untaken_ == 0) request_ = PhRequest{};
}

// ---------------------------------------------------------------- dialogue

bool Phlc::startScript(size_t index) {
    if (!list_ || index >= list_->size()) return false;
    Script& s = (*list_)[index];
    if (s.interactions.empty()) {
        Lower_log(LOG_PHLC, 204, s.file.c_str());
        Lower_log(LOG_PHLC, 212);
        ErrWord err;
        Err_fail(err, ERR_SCRIPT_EMPTY);
    }
    script_ = index;
    attemptsLeft_ = s.attempts;
    return startInteraction(0);
}

bool Phlc::startInteraction(size_t index) {
    Script& s = (*list_)[script_];
    if (index >= s.interactions.size()) return false;
    interaction_ = index;
    sendPos_ = 0;
    sendDone_ = false;
    repeatsLeft_ = s.interactions[index].repeats;
    match_ = 0;
    quietPolls_ = 0;
    clearDialogue();
    return true;
}

void Phlc::sendFault(int16_t number) {
    Script& s = (*list_)[script_];
    Interaction& in = s.interactions[interaction_];
    Lower_log(LOG_PHLC, 204, in.send.c_str());
    Lower_log(LOG_PHLC, number);
    Lower_log(LOG_PHLC, 204, in.name.c_str());
    Lower_log(LOG_PHLC, 204, s.file.c_str());
    ErrWord err;
    Err_fail(err, ERR_SCRIPT_SYNTAX);
}

void Phlc::sendStep() {
    Script& s = (*list_)[script_];
    Interaction& in = s.interactions[interaction_];
    while (!sendDone_) {
        SendElement e = Phlc_nextElement(in.send, sendPos_, s);
        switch (e.kind) {
        case SendElement::BYTES: {
            size_t done = 0;
            for (int spins = 0; done < e.bytes.size() && spins < 1000; ++spins) {
                size_t n = e.bytes.size() - done;
                Comm_write(port_, reinterpret_cast<const uint8_t*>(e.bytes.data()) + done, &n);
                done += n;
                if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            kernel_->countBytes(true, done);
            Lower_log(LOG_PHLC, 5, e.logText.c_str());
            break;
        }
        case SendElement::DTR_ON:
            Comm_setDtr(port_, true);
            Comm_setRts(port_, true);
            break;
        case SendElement::DTR_OFF:
            Comm_setRts(port_, false);
            Comm_setDtr(port_, false);
            break;
        case SendElement::PAUSE:
            kernel_->startTimer(DELAY, e.seconds);
            return;
        case SendElement::PROMPT:
            if (!kernel_->prompt(s.prompts[static_cast<size_t>(e.prompt)])) {
                Lower_log(LOG_PHLC, 213);
                Comm_setRts(port_, false);
                Comm_setDtr(port_, false);
                ErrWord err;
                Err_fail(err, ERR_SCRIPT_CANCELLED);
            }
            break;
        case SendElement::FAULT:
            sendFault(e.fault);
        case SendElement::END:
            sendDone_ = true;
            break;
        }
    }
    if (!in.success.empty() || !in.failure.empty()) {
        if (!in.prepared) {
            for (std::string* p : {&in.success, &in.failure}) {
                const std::string written = *p;
                const char r = Phlc_parsePattern(*p, s.parameters);
                if (r != '-') {
                    *p = written;
                    const int16_t number = r == '"'   ? 205
                                           : r == 'H' ? 207
                                           : r == 'P' ? 208
                                           : r == '^' ? 214
                                                      : 211;
                    Lower_log(LOG_PHLC, 204, written.c_str());
                    Lower_log(LOG_PHLC, number);
                    Lower_log(LOG_PHLC, 204, in.name.c_str());
                    Lower_log(LOG_PHLC, 204, s.file.c_str());
                    ErrWord err;
                    Err_fail(err, ERR_SCRIPT_SYNTAX);
                }
            }
            in.prepared = true;
        }
        if (in.timeout >= 1) kernel_->startTimer(RESPONSE, in.timeout);
        kernel_->schedule();
        return;
    }
    logDialogue(dialogue_);
    Lower_log(LOG_PHLC, 6, in.name.c_str());
    goOn();
}

// A modem that echoes puts the values of the parameters sent (a password
// among them) into its answers: the log shows them masked.
void Phlc::logDialogue(const std::string& text) {
    if (text.empty()) return;
    std::string shown = text;
    for (const auto& p : (*list_)[script_].parameters) {
        if (p.value.empty()) continue;
        for (size_t at = shown.find(p.value); at != std::string::npos;
             at = shown.find(p.value, at + 3))
            shown.replace(at, p.value.size(), "***");
    }
    Lower_log(LOG_PHLC, 4, shown.c_str());
}

void Phlc::goOn() {
    if (startInteraction(interaction_ + 1) || startScript(script_ + 1))
        post(PEV_START_INTERACTION);
    else
        post(PEV_SUCCEEDED);
}

void Phlc::matchStep() {
    if (!sendDone_) return;
    if (match_) {
        quietPolls_ = 0;
        return;
    }
    const Interaction& in = (*list_)[script_].interactions[interaction_];
    if (!in.prepared) return;
    size_t n = Phlc_findPattern(dialogue_, in.failure);
    int result = 2;
    if (!n) {
        n = Phlc_findPattern(dialogue_, in.success);
        result = 1;
    }
    if (!n) return;
    logDialogue(dialogue_.substr(0, n));
    dialogue_.erase(0, n);
    dialogueRaw_.erase(0, std::min(n, dialogueRaw_.size()));
    match_ = result;
    quietPolls_ = 0;
}

void Phlc::resultStep() {
    kernel_->stopTimer(RESPONSE);
    if (!list_ || script_ >= list_->size()) return;
    const Interaction& in = (*list_)[script_].interactions[interaction_];
    logDialogue(dialogue_);
    const int result = match_;
    match_ = 0;
    if (result == 1 || (result == 0 && in.success.empty())) {
        Lower_log(LOG_PHLC, 6, in.name.c_str());
        goOn();
    } else if (result == 2) {
        Lower_log(LOG_PHLC, 7, in.name.c_str());
        retry();
    } else {
        Lower_log(LOG_PHLC, 8, in.name.c_str());
        retry();
    }
}

void Phlc::retry() {
    const Interaction& in = (*list_)[script_].interactions[interaction_];
    if (repeatsLeft_ > 0) {
        --repeatsLeft_;
        sendPos_ = 0;
        sendDone_ = false;
        match_ = quietPolls_ = 0;
        clearDialogue();
        post(PEV_START_INTERACTION);
        return;
    }
    if (in.restart && attemptsLeft_ > 1) {
        const int left = attemptsLeft_ - 1;
        startInteraction(0);
        attemptsLeft_ = left;
        post(PEV_START_INTERACTION);
        return;
    }
    failDialogue();
}

void Phlc::failDialogue() {
    lineLost_ = true;
    post(PEV_DEACTIVATE_IND);
}

void Phlc::hangUp() {
    if (!Comm_isOpen(port_)) return;
    Comm_setRts(port_, false);
    Comm_setDtr(port_, false);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Comm_close(port_);
    portOpen_ = false;
}
