// A small kernel for tests: the line controller and the APS link wired to
// each other through queues, their timers on the clock (one "second"
// scaled to msPerSecond), and the link's DL side open to the test.
#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <vector>

#include "lower/aps_link.h"
#include "lower/comm_port.h"
#include "lower/phlc.h"

// Due times on the clock itself: whole milliseconds of it would let a timer
// expire up to a millisecond before its time.
class Timers {
  public:
    // The scale is the length of one timer second in milliseconds: with 10, a timer of 3 seconds
    // is due after 30 ms.
    explicit Timers(int scale) : scale_(scale) {}
    void start(short t, long s) {
        // Starting a timer that already runs replaces its due time, so a number never has two
        // entries.
        due_[t] = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int64_t>(s) * scale_);
    }
    // Stopping a timer that is not running does nothing.
    void stop(short t) { due_.erase(t); }
    bool running(short t) const { return due_.count(t) != 0; }
    // The timers that are due, removed.
    std::vector<short> expired() {
        std::vector<short> out;
        const auto t = std::chrono::steady_clock::now();
        // The map yields the timers by number, not by due time. erase() returns the next valid
        // iterator, so the loop advances only when it keeps an entry.
        for (auto it = due_.begin(); it != due_.end();) {
            if (it->second <= t) {
                out.push_back(it->first);
                it = due_.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

  private:
    int scale_;
    std::map<short, std::chrono::steady_clock::time_point> due_;
};

// The line controller alone, with the test in the place of the link: it fills down with requests
// and reads the indications from up.
class PhlcHarness : public PhlcPort {
  public:
    explicit PhlcHarness(int scale) : timers(scale) {}
    std::deque<PhRequest> down;
    std::vector<short> up;
    Timers timers;
    bool phTakeRequest(PhRequest* r) override {
        if (down.empty()) return false;
        *r = std::move(down.front());
        down.pop_front();
        return true;
    }
    void phIndication(short type) override { up.push_back(type); }
    void startTimer(short t, long s) override { timers.start(t, s); }
    void stopTimer(short t) override { timers.stop(t); }
    // Nothing needs waking, because step() polls the controller for events itself.
    void schedule() override {}
    // Nothing here empties up, so the count covers all indications since construction unless the
    // test clears it.
    int count(short type) const {
        int n = 0;
        for (short t : up)
            n += t == type;
        return n;
    }
    void step(Phlc& phlc) {
        // Expired timers go to the controller as events, under their own numbers. The list is
        // taken once, so a timer started while it is handled waits for a later step.
        for (short t : timers.expired())
            phlc.handleEvent(t);
        short event;
        // The limit of 64 lets step() return even if each event produces another.
        for (int i = 0; i < 64 && phlc.getEvent(&event); ++i)
            phlc.handleEvent(event);
    }
};

// The link on top of a line controller.
class StackHarness {
  public:
    StackHarness(const PhlcSettings& ph, const ApsLinkConfig& link, int scale)
        : phTimers(scale), linkTimers(scale), phSide_(this), linkSide_(this), phlc(ph, &phSide_, 0),
          link_(link, &linkSide_) {}

    Timers phTimers, linkTimers;
    // The test's requests to the link. What the link hands up is appended to delivered as one run
    // of octets, without the boundaries between indications.
    std::deque<DlRequest> dlDown;
    std::vector<uint8_t> delivered;
    int confirms = 0, disconnects = 0;

  private:
    // The controller's view of the harness: it takes requests from phDown_ and leaves indications
    // in phUp_. LinkSide works the same two queues from the other end.
    struct PhSide : PhlcPort {
        StackHarness* h;
        explicit PhSide(StackHarness* o) : h(o) {}
        bool phTakeRequest(PhRequest* r) override {
            if (h->phDown_.empty()) return false;
            *r = std::move(h->phDown_.front());
            h->phDown_.pop_front();
            return true;
        }
        void phIndication(short type) override { h->phUp_.push_back(type); }
        void startTimer(short t, long s) override { h->phTimers.start(t, s); }
        void stopTimer(short t) override { h->phTimers.stop(t); }
        void schedule() override {}
    };
    struct LinkSide : ApsLinkPort {
        StackHarness* h;
        explicit LinkSide(StackHarness* o) : h(o) {}
        void phActivateRequest() override { h->phDown_.push_back({PH_ACTIVATE_REQ, {}}); }
        void phDataRequest(std::vector<uint8_t>&& b) override {
            h->phDown_.push_back({PH_DATA_REQ, std::move(b)});
        }
        void phDeactivateRequest() override { h->phDown_.push_back({PH_DEACTIVATE_REQ, {}}); }
        void dlConnectConfirm() override { ++h->confirms; }
        void dlDataIndication(std::vector<uint8_t>&& d) override {
            h->delivered.insert(h->delivered.end(), d.begin(), d.end());
        }
        void dlDisconnectIndication() override { ++h->disconnects; }
        bool phTakeIndication(short* type) override {
            if (h->phUp_.empty()) return false;
            *type = h->phUp_.front();
            h->phUp_.pop_front();
            return true;
        }
        // The link reads received octets straight from the controller's buffer; only the
        // indication type passes through phUp_.
        std::deque<uint8_t>& lineBuffer() override { return h->phlc.receiveBuffer(); }
        // The new indication goes behind those already waiting.
        void phRepostDataIndication() override { h->phUp_.push_back(PH_DATA_IND); }
        short dlWaiting() override { return static_cast<short>(h->dlDown.size()); }
        bool dlTake(DlRequest* r) override {
            if (h->dlDown.empty()) return false;
            *r = std::move(h->dlDown.front());
            h->dlDown.pop_front();
            return true;
        }
        // A request handed back returns to the head, so the order of the DL requests is kept.
        void dlPutFront(DlRequest&& r) override { h->dlDown.push_front(std::move(r)); }
        void startTimer(short t, int s) override { h->linkTimers.start(t, s); }
        void stopTimer(short t) override { h->linkTimers.stop(t); }
        void schedule() override {}
    };
    std::deque<PhRequest> phDown_;
    std::deque<short> phUp_;
    PhSide phSide_;
    LinkSide linkSide_;

  public:
    // Declared after the queues and both port objects, and before the link, because members are
    // constructed in this order and the controller and the link are each given a pointer to their
    // port.
    Phlc phlc;

  private:
    ApsLink link_;

  public:
    ApsLink& link() { return link_; }
    // The controller runs first, so indications it raises reach the link in the same step.
    // Requests the link makes in runPending() wait in phDown_ until the next step.
    void step() {
        for (short t : phTimers.expired())
            phlc.handleEvent(t);
        short event;
        for (int i = 0; i < 64 && phlc.getEvent(&event); ++i)
            phlc.handleEvent(event);
        for (short t : linkTimers.expired())
            link_.handleEvent(t);
        link_.runPending();
    }
};
