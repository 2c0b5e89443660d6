// Drives one APS link machine over a real serial port (a pseudo-terminal
// here) in place of the line controller and the kernel: PH requests are
// written as the port takes them, what arrives becomes PH-DATA
// indications, and the link's timers run on the clock with one "second"
// scaled to msPerSecond milliseconds so that tests stay short.
#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <thread>
#include <vector>

#include "lower/aps_link.h"
#include "platform/serial.h"

class LineDriver : public ApsLinkPort {
  public:
    LineDriver(plat::SerialPort* port, int msPerSecond) : port_(port), scale_(msPerSecond) {}

    std::deque<DlRequest> dlDown;
    std::vector<uint8_t> delivered;
    int confirms = 0, disconnects = 0, deactivations = 0;
    size_t bytesWritten = 0;

    void phActivateRequest() override { phUp_.push_back(PH_ACTIVATE_CONF); }
    void phDataRequest(std::vector<uint8_t>&& bytes) override {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        flush();
    }
    void phDeactivateRequest() override { ++deactivations; }
    void dlConnectConfirm() override { ++confirms; }
    void dlDataIndication(std::vector<uint8_t>&& data) override {
        delivered.insert(delivered.end(), data.begin(), data.end());
    }
    void dlDisconnectIndication() override { ++disconnects; }
    bool phTakeIndication(short* type) override {
        if (phUp_.empty()) return false;
        *type = phUp_.front();
        phUp_.pop_front();
        return true;
    }
    std::deque<uint8_t>& lineBuffer() override { return line_; }
    void phRepostDataIndication() override { phUp_.push_back(PH_DATA_IND); }
    short dlWaiting() override { return static_cast<short>(dlDown.size()); }
    bool dlTake(DlRequest* r) override {
        if (dlDown.empty()) return false;
        *r = std::move(dlDown.front());
        dlDown.pop_front();
        return true;
    }
    void dlPutFront(DlRequest&& r) override { dlDown.push_front(std::move(r)); }
    void startTimer(short t, int s) override {
        timers_[t] = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(s) * scale_);
    }
    void stopTimer(short t) override { timers_.erase(t); }
    void schedule() override {}

    // One pass: write, read, expired timers, queued events.
    void step(ApsLink& link) {
        flush();
        uint8_t buf[4096];
        size_t got = 0;
        if (port_->read(buf, sizeof buf, &got) == 0 && got > 0) {
            line_.insert(line_.end(), buf, buf + got);
            bool pending = false;
            for (short t : phUp_)
                pending |= t == PH_DATA_IND;
            if (!pending) phUp_.push_back(PH_DATA_IND);
        }
        // A timer's handling may stop or start others: the due ones are
        // taken first, and each fires only if it is still due.
        const Clock::time_point t = Clock::now();
        std::vector<short> due;
        for (const auto& [timer, when] : timers_)
            if (when <= t) due.push_back(timer);
        for (short timer : due) {
            auto it = timers_.find(timer);
            if (it == timers_.end() || it->second > t) continue;
            timers_.erase(it);
            link.handleEvent(timer);
        }
        link.runPending();
        flush();
    }
    bool outputDone() const { return out_.empty(); }

  private:
    void flush() {
        while (!out_.empty()) {
            size_t n = std::min<size_t>(out_.size(), 1023), written = 0;
            std::vector<uint8_t> chunk(out_.begin(), out_.begin() + static_cast<long>(n));
            if (port_->write(chunk.data(), chunk.size(), &written) != 0 || written == 0) return;
            out_.erase(out_.begin(), out_.begin() + static_cast<long>(written));
            bytesWritten += written;
        }
    }
    // Due times on the clock itself: whole milliseconds of it would let a
    // timer expire up to a millisecond before its time.
    using Clock = std::chrono::steady_clock;

    plat::SerialPort* port_;
    int64_t scale_;
    std::deque<short> phUp_;
    std::deque<uint8_t> line_;
    std::deque<uint8_t> out_;
    std::map<short, Clock::time_point> timers_;
};
