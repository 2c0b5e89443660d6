// The APS link protocol machine: receive path, set-up, variants A and L.
#include "lower/aps_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lower/lower_log.h"

// Action number for each state (row) and event (column).
const uint8_t ApsLink_actionTable[LSTATE_COUNT][LEV_COUNT] = {
    //         0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20  21
    //         22
    /* IDLE */ {59, 59, 59, 0,  60, 60, 57, 57, 57, 60, 57, 57,
                57, 57, 57, 57, 57, 57, 57, 57, 57, 57, 57},
    /* WFC  */ {59, 59, 59, 56, 56, 2,  57, 1,  57, 3,  57, 57,
                57, 57, 57, 57, 57, 57, 57, 57, 57, 57, 57},
    /* OUT  */ {59, 8,  59, 56, 56, 4, 57, 57, 59, 7,  13, 5,
                6,  60, 60, 60, 60, 9, 11, 12, 10, 60, 14},
    /* DATA */ {20, 59, 59, 56, 21, 18, 57, 57, 59, 19, 27, 16,
                15, 22, 23, 24, 25, 58, 17, 58, 58, 26, 28},
    /* WAIT */ {59, 59, 59, 59, 59, 59, 57, 57, 59, 31, 60, 59,
                29, 32, 33, 34, 35, 58, 30, 58, 58, 36, 37},
    /* FULL */ {41, 59, 59, 59, 59, 59, 57, 57, 59, 40, 60, 59,
                38, 42, 43, 44, 45, 58, 39, 58, 58, 46, 47},
    /* DISC */ {60, 59, 50, 59, 59, 59, 57, 57, 59, 55, 60, 59,
                48, 60, 60, 60, 60, 58, 51, 52, 49, 53, 54},
};

namespace {

// Indexed by the event number, so the order must match the columns of the action table: entry 0 is
// T1, entry 13 is I, entry 22 is INVALID FRAME. Adding an event means changing both in step.
const char* const kEventNames[LEV_COUNT] = {"T1",
                                            "APS-Tc",
                                            "APS-Ts",
                                            "DL-CONNECT request",
                                            "DL-DATA request",
                                            "DL-DISCONNECT request",
                                            "PH-ACTIVATE indication",
                                            "PH-ACTIVATE confirm",
                                            "PH-DATA indication",
                                            "PH-DEACTIVATE indication",
                                            "CRC-ERROR",
                                            "UI",
                                            "LinkSetup",
                                            "I",
                                            "RR",
                                            "RNR",
                                            "REJ",
                                            "SABM",
                                            "DISC",
                                            "DM",
                                            "UA",
                                            "FRMR",
                                            "INVALID FRAME"};
// Indexed by the state number, in the same order as the rows of the action table.
const char* const kStateNames[LSTATE_COUNT] = {"STAIDLE", "STAWFC",  "STAOUT", "STADATA",
                                               "STAWAIT", "STAFULL", "STADISC"};

// Timer numbers handed to the port. They match the places of the three timer events at the head of
// the event names.
constexpr short T1 = 0, TC = 1, TS = 2;

// Rounds up to a multiple of four by adding 3 and clearing the two low bits: 2059 becomes 2060,
// and 2060 stays 2060.
size_t roundUp4(size_t n) {
    return (n + 3) & ~static_cast<size_t>(3);
}

// Raises ASCII a to z to upper case, then accepts the letter if it occurs in the allowed set.
char normalise(char c, const char* allowed, char fallback) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    // strchr also matches the terminating zero of the string, so a zero character needs the extra
    // test to reach the fallback.
    return std::strchr(allowed, u) && u ? u : fallback;
}

} // namespace

const char* ApsLink_eventName(short* event, ErrWord& err) {
    err = 0;
    if (*event < 0 || *event >= LEV_COUNT) Err_fail(err, ERR_INVALID);
    return kEventNames[*event];
}

const char* ApsLink_stateName(short* state, ErrWord& err) {
    err = 0;
    if (*state < 0 || *state >= LSTATE_COUNT) Err_fail(err, ERR_INVALID);
    return kStateNames[*state];
}

// Settles the configuration first, because the buffer sizes and the choice of codec are derived
// from it. The port must already be usable here, since the closing reset stops three timers
// through it.
ApsLink::ApsLink(const ApsLinkConfig& config, ApsLinkPort* port, short instance)
    : cfg_(config), port_(port), instance_(instance) {
    // A letter that is none of those known takes the default.
    cfg_.transparency = normalise(cfg_.transparency, "B78", '8');
    cfg_.protocol = normalise(cfg_.protocol, "AL", 'L');
    cfg_.netProtocol = normalise(cfg_.netProtocol, "NX", 'N');
    if (cfg_.userDataSize == 0) cfg_.userDataSize = 2050;
    // The 9 extra bytes are the room for framing around the user data; the send methods subtract
    // the same 9 when they clip. With the default of 2050 this gives 2059, rounded to 2060.
    frameSize_ = roundUp4(static_cast<size_t>(cfg_.userDataSize) + 9);
    // For the two escaping codecs the worst case is that each byte becomes two, so a frame size of
    // 2060 gives 4120. The 7-bit codec asks its own size function instead.
    encodedSize_ = cfg_.transparency == '7' ? roundUp4(ApsFrame_packedSize(frameSize_))
                                            : roundUp4(frameSize_ * 2);
    // Lengths travel through the codec as 16-bit values, so the size is capped below 65536 before
    // it is cast.
    if (encodedSize_ > 0xFFF0) encodedSize_ = 0xFFF0;
    switch (cfg_.transparency) {
    case 'B':
        encode_ = ApsFrame_escapeBinary, decode_ = ApsFrame_unescapeBinary;
        break;
    case '7':
        encode_ = ApsFrame_pack7Bit, decode_ = ApsFrame_unpack7Bit;
        ApsFrame_allocWorkBuffer(static_cast<uint16_t>(frameSize_));
        break;
    default:
        encode_ = ApsFrame_escape8Bit, decode_ = ApsFrame_unescape8Bit;
        break;
    }
    // Must follow the cap above, because the argument is narrowed to 16 bits.
    ApsFrame_setMaxFrameLength(static_cast<uint16_t>(encodedSize_));
    frameBuf_.assign(frameSize_ + 8, 0);
    work_.assign(encodedSize_ + 8, 0);
    receive_.reserve(encodedSize_);
    reset();
}

// Fills a fixed eight-character template: the mode letter goes to places 3 and 5, the transparency
// letter to places 4 and 6. Protocol L with network N and transparency 8 gives APSH8H8 and a
// carriage return.
std::string ApsLink::setupText() const {
    std::string text = "APSptpt\r";
    char mode = 0;
    if (cfg_.protocol == 'A' && cfg_.netProtocol == 'N') mode = 'A';
    if (cfg_.protocol == 'L') mode = cfg_.netProtocol == 'X' ? 'X' : 'H';
    if (mode) {
        text[3] = text[5] = mode;
        text[4] = text[6] = cfg_.transparency;
    }
    return text;
}

// Puts back the starting values for the next connection. Anything still held in saved_ or counted
// in pending_ is lost here, so toIdle hands both back to the port before it calls this.
void ApsLink::reset() {
    port_->stopTimer(TC);
    port_->stopTimer(TS);
    port_->stopTimer(T1);
    state_ = STAIDLE;
    handlerInstalled_ = false;
    setupAttempts_ = 0;
    linkWanted_ = lineActive_ = false;
    firstDataSeen_ = false;
    sendSeq_ = recvSeq_ = 0;
    sabmSent_ = false;
    // 255 means that no REJ is outstanding. It can't clash with a real sequence number, as those
    // run from 0 to 7.
    rejCondition_ = 255;
    windowFullFlag_ = disconnecting_ = false;
    pending_ = 0;
    vs_ = vr_ = lastNr_ = va_ = 0;
    pollFinal_ = false;
    // Swapping with an empty vector gives back the memory, which clear would keep.
    for (auto& w : window_)
        std::vector<uint8_t>().swap(w);
    std::memset(retransmits_, 0, sizeof retransmits_);
    t1Expiries_ = 0;
    haveSaved_ = false;
    saved_ = DlRequest{};
    current_ = DlRequest{};
    receive_.clear();
}

// Turns the next piece of work into an event number. Line indications come before requests from
// above, so acknowledgements are still handled while requests are held back. Returns false when
// there is nothing to do now; for a request, its contents are left in current_ for the action.
bool ApsLink::getEvent(short* event) {
    short type;
    if (port_->phTakeIndication(&type)) {
        switch (type) {
        case PH_ACTIVATE_CONF:
            *event = LEV_PH_ACTIVATE_CONF;
            return true;
        case PH_ACTIVATE_IND:
            lineActive_ = true;
            *event = LEV_PH_ACTIVATE_IND;
            return true;
        case PH_DATA_IND:
            *event = LEV_PH_DATA_IND;
            return true;
        case PH_DEACTIVATE_IND:
            lineActive_ = false;
            *event = LEV_PH_DEACTIVATE_IND;
            return true;
        default: {
            Lower_log(LOG_LINK, 396, "", "", type);
            ErrWord err;
            Err_fail(err, ERR_INVALID);
        }
        }
    }
    if (cfg_.protocol == 'L') {
        // With the window full, requests stay in the port's queue and their number is noted, so
        // that afterL or toIdle can schedule a run for them later.
        if (windowFullFlag_) {
            pending_ = port_->dlWaiting();
            return false;
        }
        // During a disconnect the request is left queued and another run is asked for, to be
        // looked at again once the link has gone idle.
        if (disconnecting_) {
            port_->schedule();
            return false;
        }
        // A request that receiveData took from the queue but could not send goes first, which
        // keeps the order. This run is spent on it, so another is scheduled for the queue itself.
        if (haveSaved_) {
            current_ = std::move(saved_);
            saved_ = DlRequest{};
            haveSaved_ = false;
            port_->schedule();
        } else if (!port_->dlTake(&current_)) {
            return false;
        }
    } else if (!port_->dlTake(&current_)) {
        return false;
    }
    switch (current_.type) {
    case DL_CONNECT_REQ:
        // Remembers that the layer above expects a link, so that toIdle tells it when the link
        // ends. A disconnect request clears this, and the end it asked for is then not reported
        // back.
        linkWanted_ = true;
        *event = LEV_DL_CONNECT_REQ;
        return true;
    case DL_DATA_REQ:
        *event = LEV_DL_DATA_REQ;
        return true;
    case DL_DISCONNECT_REQ:
        linkWanted_ = false;
        *event = LEV_DL_DISCONNECT_REQ;
        return true;
    default: {
        Lower_log(LOG_LINK, 396, "", "", current_.type);
        current_ = DlRequest{};
        ErrWord err;
        Err_fail(err, ERR_INVALID);
    }
    }
}

// Handles events until none is left. Each one may change the state and the hold flags that
// getEvent tests, so they are fetched one at a time.
void ApsLink::runPending() {
    short event;
    while (getEvent(&event))
        handleEvent(event);
}

void ApsLink::logStateEvent(int16_t number, short event) {
    Lower_log(LOG_LINK, number, kStateNames[state_], kEventNames[event], instance_);
}

// Runs one event through the table. state_ keeps its old value until the action has returned, so
// log lines and tests inside actions see the state the event arrived in; the new state travels
// through next.
void ApsLink::handleEvent(short event) {
    if (event < 0 || event >= LEV_COUNT) {
        Lower_log(LOG_LINK, 393, kStateNames[state_], "", instance_);
        return;
    }
    startState_ = state_;
    // Received bytes become the event of the frame they hold, such as UI or RR. If no complete
    // frame is there yet, nothing reaches the table.
    if (event == LEV_PH_DATA_IND && !takeFrame(&event)) {
        current_ = DlRequest{};
        return;
    }
    const int action = ApsLink_actionTable[state_][event];
    ApsLinkState next = state_;
    doAction(action, event, &next);
    state_ = next;
    current_ = DlRequest{};
    // The flags for holding back requests depend on the new state, so this must come after state_
    // is set.
    if (handlerInstalled_ && cfg_.protocol == 'L' && state_ != STAIDLE) afterL(startState_);
    // Clean-up runs on the change to idle, not when an event leaves an idle link idle.
    if (state_ == STAIDLE && startState_ != STAIDLE) toIdle();
}

// The variant's own handler gets the first try once set-up has begun; an action it declines by
// returning false falls to the common handling. The same action number can thus differ by variant:
// 18 ends the link at once in A but sends DISC in L.
void ApsLink::doAction(int action, short event, ApsLinkState* next) {
    if (handlerInstalled_) {
        if (cfg_.protocol == 'A' && doActionA(action, event, next)) return;
        if (cfg_.protocol == 'L' && doActionL(action, event, next)) return;
    }
    doCommon(action, event, next);
}

void ApsLink::doCommon(int action, short event, ApsLinkState* next) {
    switch (action) {
    case 0:
        responseAddress_ = 3;
        commandAddress_ = 1;
        port_->phActivateRequest();
        // Marked active at the request, not at the confirmation, so that giving up in between
        // still makes toIdle ask for deactivation.
        lineActive_ = true;
        *next = STAWFC;
        return;
    case 1:
        // From here on actions go to the variant first. The set-up text sent next counts as the
        // first attempt, although the counter still stands at 0.
        handlerInstalled_ = true;
        sendSetupText();
        port_->startTimer(TC, cfg_.tc);
        *next = STAOUT;
        return;
    case 2:
    case 3:
    case 4:
    case 7:
    case 19:
    case 31:
    case 40:
    case 55:
        *next = STAIDLE;
        return;
    case 6:
    case 15:
    case 29:
    case 38:
    case 48:
        Lower_log(LOG_LINK, 108, kStateNames[state_]);
        return;
    case 8:
        // With n1 at 3, the text goes out once from action 1 and again after the first and second
        // expiry; the third expiry ends the link, making three in all.
        if (++setupAttempts_ >= cfg_.n1) {
            Lower_log(LOG_LINK, 208);
            *next = STAIDLE;
        } else {
            Lower_log(LOG_LINK, 109);
            sendSetupText();
            port_->startTimer(TC, cfg_.tc);
        }
        return;
    case 56:
        logStateEvent(198, event);
        return;
    case 57:
        logStateEvent(398, event);
        *next = STAIDLE;
        return;
    case 60:
        return;
    default:
        // An event the state does not define: logged, and the link ends.
        logStateEvent(393, event);
        *next = STAIDLE;
        return;
    }
}

// Tells both neighbours about the end of the link, hands back unsent work and clears the rest. The
// tests read flags that reset wipes, so reset has to stay last.
void ApsLink::toIdle() {
    if (linkWanted_) port_->dlDisconnectIndication();
    if (lineActive_) port_->phDeactivateRequest();
    // The held request was taken from the head of the queue, so it goes back to the front to keep
    // its order.
    if (haveSaved_) {
        port_->dlPutFront(std::move(saved_));
        haveSaved_ = false;
    } else {
        // Asks for one run for each request that was counted while the window was full.
        for (; pending_ > 0; --pending_)
            port_->schedule();
    }
    reset();
}

// ---------------------------------------------------------------- receive

void ApsLink::dropBytes(size_t count, bool silent) {
    // Removes bytes from the front of receive_, after logging them in readable form unless silent.
    // count must not exceed the bytes held.
    if (count == 0) return;
    if (!silent) {
        std::string text;
        // Bytes outside the printable ASCII range appear as hex, so a carriage return shows as
        // <0D>. One byte can add four characters and carry the text past 55, so it is cut
        // afterwards and marked with dots.
        for (size_t i = 0; i < count && text.size() <= 55; ++i) {
            const uint8_t b = receive_[i];
            if (b >= 0x20 && b < 0x7F) {
                text += static_cast<char>(b);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%.2X>", b);
                text += hex;
            }
        }
        if (text.size() > 55) text = text.substr(0, 55) + " ...";
        char n[12];
        std::snprintf(n, sizeof n, "%u", static_cast<unsigned>(count));
        Lower_log(LOG_LINK, 107, text.c_str(), n);
    }
    receive_.erase(receive_.begin(), receive_.begin() + static_cast<ptrdiff_t>(count));
}

// Collects line bytes until one flag-delimited frame is complete, then decodes it and replaces the
// event. Returns false while a frame is incomplete. In the two states before set-up the bytes stay
// untouched and the event passes through unchanged, for the table to deal with.
bool ApsLink::takeFrame(short* event) {
    if (state_ == STAIDLE || state_ == STAWFC) return true;
    std::deque<uint8_t>& line = port_->lineBuffer();
    // receive_ is filled only up to encodedSize_, so this subtraction can't go below zero.
    const size_t room = encodedSize_ - receive_.size();
    const size_t take = std::min(room, line.size());
    receive_.insert(receive_.end(), line.begin(), line.begin() + static_cast<ptrdiff_t>(take));
    line.erase(line.begin(), line.begin() + static_cast<ptrdiff_t>(take));
    const bool silent = state_ == STAOUT;

    auto it = std::find(receive_.begin(), receive_.end(), APS_FLAG);
    size_t start;
    if (it != receive_.end()) {
        // In a run of flags the last one opens the frame. Flags at places 3, 4 and 5 log a count
        // of 3, and the first five bytes are dropped.
        size_t i = static_cast<size_t>(it - receive_.begin()), j = i;
        while (j + 1 < receive_.size() && receive_[j + 1] == APS_FLAG)
            ++j;
        if (j > i) Lower_log(LOG_LINK, 110, "", "", instance_, static_cast<long>(j - i + 1));
        start = j;
    } else {
        // With no flag, bytes are kept from the first 0x41, or failing that from 0xC1, the same
        // value with the top bit set. They can't form a frame in this call, as the search for a
        // closing flag fails too; a flag that arrives later becomes the start and they are
        // dropped.
        it = std::find(receive_.begin(), receive_.end(), 0x41);
        if (it == receive_.end()) it = std::find(receive_.begin(), receive_.end(), 0xC1);
        start = it == receive_.end() ? receive_.size() : static_cast<size_t>(it - receive_.begin());
    }
    dropBytes(start, silent);
    if (receive_.empty()) return false;
    auto close = std::find(receive_.begin() + 1, receive_.end(), APS_FLAG);
    if (close == receive_.end()) {
        // A full buffer without a closing flag can never make a frame.
        if (receive_.size() >= encodedSize_) {
            dropBytes(receive_.size(), silent);
            if (!line.empty()) port_->phRepostDataIndication();
        }
        return false;
    }
    // Counts both flags. With the closing flag at place 19 the length is 20.
    const size_t frameLength = static_cast<size_t>(close - receive_.begin()) + 1;
    if (frameLength < receive_.size()) {
        // Bytes after the frame go back to the front of the line buffer in their order, and a new
        // indication is posted for them, so each call yields at most one frame.
        line.insert(line.begin(), receive_.begin() + static_cast<ptrdiff_t>(frameLength),
                    receive_.end());
        receive_.resize(frameLength);
        port_->phRepostDataIndication();
    } else if (!line.empty()) {
        port_->phRepostDataIndication();
    }
    if (frameLength <= 2) {
        dropBytes(frameLength, silent);
        return false;
    }
    decodeFrame(receive_, event);
    receive_.clear();
    return true;
}

// Decodes a frame into work_, parses it into rx_ and picks the event. The payload is copied into
// rx_, because sending an answer reuses work_ and would overwrite it.
void ApsLink::decodeFrame(std::vector<uint8_t>& frame, short* event) {
    uint16_t length = static_cast<uint16_t>(frame.size());
    decode_(frame.data(), work_.data(), length, 1, 1);
    uint8_t* cursor = work_.data();
    rx_ = Frame{};
    ErrWord err = 0;
    if (cfg_.protocol == 'A') {
        ApsFrame_checkUi(rx_.address, rx_.ns, cursor, length, err);
        if (err == 0) rx_.data.assign(cursor, cursor + length);
        *event = err ? LEV_CRC_ERROR : LEV_UI;
        return;
    }
    // The control byte is kept before parsing, so that a frame the parser refuses can still be
    // quoted in an FRMR.
    rx_.control = length >= 3 ? work_[2] : 0;
    ApsFrame_parse(rx_.address, rx_.kind, rx_.ns, rx_.nr, rx_.pf, rx_.rejected, cursor, length,
                   err);
    rx_.parseErr = err;
    if (err == ERR_APS_FCS) {
        *event = LEV_CRC_ERROR;
        return;
    }
    if (err) {
        *event = LEV_INVALID;
        // A frame refused for its length with fewer than three bytes has no control byte to quote,
        // so the rejected value is left alone.
        if (err != ERR_APS_LENGTH || length >= 3) rx_.rejected = rx_.control;
        return;
    }
    switch (rx_.kind) {
    case APS_I:
        *event = LEV_I;
        rx_.data.assign(cursor, cursor + length);
        break;
    case APS_RR:
        *event = LEV_RR;
        break;
    case APS_RNR:
        *event = LEV_RNR;
        break;
    case APS_REJ:
        *event = LEV_REJ;
        break;
    case APS_SABM:
        *event = LEV_SABM;
        break;
    case APS_DISC:
        *event = LEV_DISC;
        break;
    case APS_DM:
        *event = LEV_DM;
        break;
    case APS_UA:
        *event = LEV_UA;
        break;
    case APS_FRMR:
        *event = LEV_FRMR;
        break;
    default:
        *event = LEV_INVALID;
        break;
    }
    // The flag outlives this frame and stays set until an answer carries the bit back. DM, UA and
    // FRMR are left out, as the bit on them does not ask for an answer.
    if (rx_.pf && rx_.kind != APS_DM && rx_.kind != APS_UA && rx_.kind != APS_FRMR)
        pollFinal_ = true;
    if (rx_.kind == APS_I || rx_.kind == APS_RR || rx_.kind == APS_RNR || rx_.kind == APS_REJ ||
        rx_.kind == APS_FRMR)
        lastNr_ = rx_.nr;
}

// ---------------------------------------------------------------- sending

void ApsLink::sendSetupText() {
    const std::string text = setupText();
    port_->phDataRequest(std::vector<uint8_t>(text.begin(), text.end()));
}

// Encodes into work_ and passes a copy to the port. The buffer is first grown to twice the length
// plus 8, enough for a frame in which each byte is escaped.
void ApsLink::sendEncoded(uint8_t* frame, uint16_t length) {
    if (work_.size() < static_cast<size_t>(length) * 2 + 8)
        work_.resize(static_cast<size_t>(length) * 2 + 8);
    encode_(frame, work_.data(), length, 1, 1);
    port_->phDataRequest(std::vector<uint8_t>(work_.begin(), work_.begin() + length));
}

void ApsLink::sendUi(uint8_t address, uint8_t sequence, const std::vector<uint8_t>& data) {
    const size_t n = std::min(data.size(), frameSize_ - 9);
    // The payload starts at offset 4, which leaves room in front for the header; the builder moves
    // the cursor and the length to cover the whole frame.
    std::copy(data.begin(), data.begin() + static_cast<ptrdiff_t>(n), frameBuf_.begin() + 4);
    uint8_t* cursor = frameBuf_.data() + 4;
    uint16_t length = static_cast<uint16_t>(n);
    ErrWord err = 0;
    ApsFrame_buildUi(address, sequence, cursor, length, err);
    sendEncoded(cursor, length);
}

// Builds a numbered data frame and restarts T1. It reads vr_ at the time of sending, so a frame
// sent again carries the current acknowledgement and not the one from its first sending.
void ApsLink::sendI(uint8_t ns, const std::vector<uint8_t>& data) {
    const size_t n = std::min(data.size(), frameSize_ - 9);
    std::copy(data.begin(), data.begin() + static_cast<ptrdiff_t>(n), frameBuf_.begin() + 4);
    uint8_t* cursor = frameBuf_.data() + 4;
    uint16_t length = static_cast<uint16_t>(n);
    ErrWord err = 0;
    ApsFrame_build(commandAddress_, APS_I, ns, vr_, 0, 0, 0, cursor, length, err);
    sendEncoded(cursor, length);
    port_->startTimer(T1, cfg_.t1);
}

void ApsLink::sendControl(uint8_t address, uint8_t kind, uint8_t nr, uint8_t pf) {
    uint8_t small[16];
    uint8_t* cursor = small;
    uint16_t length = 0;
    ErrWord err = 0;
    ApsFrame_build(address, kind, 0, nr, pf, 0, 0, cursor, length, err);
    sendEncoded(small, length);
}

// Reports a frame that can't be accepted, together with the send and receive counters and the
// control byte refused. The flag cr is 1 when the frame came with our command address, which marks
// it as a response.
void ApsLink::sendFrmr(uint8_t reason) {
    uint8_t small[16];
    uint8_t* cursor = small;
    uint16_t length = 0;
    ErrWord err = 0;
    const uint8_t cr = rx_.address == commandAddress_ ? 1 : 0;
    ApsFrame_build(responseAddress_, APS_FRMR, vs_, vr_, cr, rx_.rejected, reason, cursor, length,
                   err);
    sendEncoded(small, length);
}

// Returns the poll bit of the command being answered, then clears it so that a later frame does
// not answer the same poll again.
void ApsLink::sendUaResponse() {
    sendControl(responseAddress_, APS_UA, 0, pollFinal_ ? 1 : 0);
    pollFinal_ = false;
}

// ---------------------------------------------------------------- variant A

bool ApsLink::doActionA(int action, short event, ApsLinkState* next) {
    switch (action) {
    case 5:
        if (rx_.address != 3) Lower_log(LOG_LINK, 106, "", "", 3, rx_.address);
        // The partner's opening frame must be empty and numbered 0. It is answered with our own
        // empty frame, still numbered 0, before the link moves to data.
        if (rx_.data.empty() && rx_.ns == 0) {
            port_->stopTimer(TC);
            port_->dlConnectConfirm();
            sendUi(commandAddress_, sendSeq_, {});
            *next = STADATA;
        } else {
            char n[12];
            if (!rx_.data.empty()) {
                std::snprintf(n, sizeof n, "%u", static_cast<unsigned>(rx_.data.size()));
                Lower_log(LOG_LINK, 200, "0", n);
            }
            if (rx_.ns != 0) {
                std::snprintf(n, sizeof n, "%u", rx_.ns);
                Lower_log(LOG_LINK, 201, "0", n);
            }
            *next = STAIDLE;
        }
        return true;
    case 18:
        *next = STAIDLE;
        return true;
    case 13:
    case 14:
    case 27:
    case 28:
        logStateEvent(394, event);
        *next = STAIDLE;
        return true;
    case 16: {
        if (rx_.address != responseAddress_)
            Lower_log(LOG_LINK, 106, "", "", responseAddress_, rx_.address);
        // An empty frame numbered 0 before any data is a repeat of the opening frame, so it is
        // ignored without moving the counter. After the first data it is treated as a real number,
        // since the 8-bit count comes round from 255 to 0.
        if (rx_.data.empty() && rx_.ns == 0 && !firstDataSeen_) return true;
        // Raised before the comparison, so the first data frame is expected to be number 1. This
        // variant does not ask for a repeat: a gap is logged and ends the link.
        recvSeq_ = static_cast<uint8_t>(recvSeq_ + 1);
        if (rx_.ns == recvSeq_) {
            firstDataSeen_ = true;
            port_->dlDataIndication(std::move(rx_.data));
        } else {
            char e[8], r[8];
            std::snprintf(e, sizeof e, "%u", recvSeq_);
            std::snprintf(r, sizeof r, "%u", rx_.ns);
            Lower_log(LOG_LINK, 201, e, r);
            *next = STAIDLE;
        }
        return true;
    }
    case 21:
        if (current_.data.size() <= cfg_.userDataSize) {
            // Raised before sending, because number 0 was used by the opening frame.
            sendSeq_ = static_cast<uint8_t>(sendSeq_ + 1);
            sendUi(commandAddress_, sendSeq_, current_.data);
        } else {
            char s[12], n[12];
            std::snprintf(s, sizeof s, "%u", cfg_.userDataSize);
            std::snprintf(n, sizeof n, "%u", static_cast<unsigned>(current_.data.size()));
            Lower_log(LOG_LINK, 200, s, n);
            *next = STAIDLE;
        }
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- variant L

bool ApsLink::windowIsFull() const {
    return vs_ == ((lastNr_ + 7) & 7);
}

// Counts modulo 8: with vs_ at 2 and va_ at 6 the result is 4, for frames 6, 7, 0 and 1.
int ApsLink::outstanding() const {
    return (vs_ - va_) & 7;
}

// Answers a poll with RR and the final bit, but only if the frame was a command, shown by its
// address. The final bit of a response must not be answered.
void ApsLink::answerPoll() {
    if (pollFinal_ && rx_.address == responseAddress_) {
        sendControl(responseAddress_, APS_RR, vr_, 1);
        pollFinal_ = false;
    }
}

// Applies the acknowledgement in rx_: frees the frames before nr and, if asked, sends the rest
// again. False means next has been set to leave data transfer, so the caller must not overwrite
// it.
bool ApsLink::processNr(bool retransmit, ApsLinkState* next) {
    if (va_ == vs_) return true;
    const uint8_t nr = rx_.nr;
    // nr must lie between va_ and vs_, counted modulo 8. With va_ at 6 and vs_ at 1, three frames
    // are out: an nr of 0 has distance 2 and is accepted, an nr of 3 has distance 5 and brings an
    // FRMR.
    if (((nr - va_) & 7) > ((vs_ - va_) & 7)) {
        sendFrmr(APS_FRMR_Z);
        *next = STADISC;
        return false;
    }
    while (va_ != nr) {
        std::vector<uint8_t>().swap(window_[va_]);
        retransmits_[va_] = 0;
        va_ = (va_ + 1) & 7;
    }
    // T1 is stopped only when nothing is outstanding; after a partial acknowledgement it goes on
    // guarding the rest.
    if (nr == vs_) {
        port_->stopTimer(T1);
        t1Expiries_ = 0;
    }
    if (retransmit) {
        for (uint8_t ns = nr; ns != vs_; ns = (ns + 1) & 7) {
            // With n2 at 3, a frame is sent again twice; the third time it is due, the link ends.
            if (++retransmits_[ns] >= cfg_.n2) {
                Lower_log(LOG_LINK, 202, "", "", instance_);
                *next = STAIDLE;
                return false;
            }
            sendI(ns, window_[ns]);
        }
    }
    return true;
}

// Sends current_ as the next frame. The caller must make sure that the window has room, because
// the slot at vs_ is overwritten.
void ApsLink::sendData(ApsLinkState* next) {
    if (current_.data.size() > cfg_.userDataSize) {
        char s[12], n[12];
        std::snprintf(s, sizeof s, "%u", cfg_.userDataSize);
        std::snprintf(n, sizeof n, "%u", static_cast<unsigned>(current_.data.size()));
        Lower_log(LOG_LINK, 200, s, n);
        *next = STAIDLE;
        return;
    }
    // The copy stays in the window until processNr frees it, as it may have to be sent again.
    window_[vs_] = current_.data;
    sendI(vs_, window_[vs_]);
    const uint8_t old = vs_;
    vs_ = (vs_ + 1) & 7;
    // The same test as windowIsFull, written with the old counter. With lastNr_ at 0, sending
    // frame 6 gives (6 + 2) mod 8 = 0, so frames 0 to 6 fill the window.
    if (lastNr_ == ((old + 2) & 7)) *next = STAFULL;
}

bool ApsLink::receiveData(ApsLinkState* next) {
    const bool inSequence = rx_.ns == vr_;
    std::vector<uint8_t> kept;
    if (inSequence) {
        // Advanced before anything is sent, so the RR or data frame that follows acknowledges this
        // frame.
        vr_ = (vr_ + 1) & 7;
        rejCondition_ = 255;
        kept = std::move(rx_.data);
    } else {
        char e[8], r[8];
        std::snprintf(e, sizeof e, "%u", vr_);
        std::snprintf(r, sizeof r, "%u", rx_.ns);
        Lower_log(LOG_LINK, 201, e, r);
        // One gap brings one REJ. If 3 is expected and 4, 5 and 6 arrive, only 4 is answered;
        // another REJ goes out if 4 comes again, which shows that the partner has started over
        // without filling the gap.
        if (rejCondition_ == 255 || rejCondition_ == rx_.ns) {
            sendControl(responseAddress_, APS_REJ, vr_, 0);
            rejCondition_ = rx_.ns;
        }
    }
    // Done for frames out of sequence too, as their acknowledgement still counts even though their
    // data is dropped.
    if (!processNr(false, next)) return false;
    if (!inSequence) return true;
    bool sentData = false;
    // A waiting data request can carry the acknowledgement in place of an RR. That is ruled out
    // when a poll is open, since the answer needs the final bit, or when saved_ is already in use.
    const bool mayPiggyBack =
        !pollFinal_ && !haveSaved_ && (state_ == STADATA || (state_ == STAFULL && !windowIsFull()));
    if (mayPiggyBack && port_->dlWaiting() > 0) {
        DlRequest r;
        if (port_->dlTake(&r)) {
            if (r.type == DL_DATA_REQ) {
                // sendData reads current_, so the request being handled is set aside around the
                // call and put back afterwards.
                DlRequest held = std::move(current_);
                current_ = std::move(r);
                ApsLinkState after = *next;
                sendData(&after);
                current_ = std::move(held);
                if (after == STAIDLE) {
                    *next = STAIDLE;
                    return false;
                }
                if (after == STAFULL) *next = STAFULL;
                sentData = true;
            } else {
                // Not data, so it can't go out as a frame here. It has already left the queue and
                // is kept for getEvent.
                saved_ = std::move(r);
                haveSaved_ = true;
            }
        }
    }
    if (!sentData) {
        sendControl(responseAddress_, APS_RR, vr_, pollFinal_ ? 1 : 0);
        pollFinal_ = false;
    }
    port_->dlDataIndication(std::move(kept));
    return true;
}

bool ApsLink::doActionL(int action, short event, ApsLinkState* next) {
    // True for the partner's answer to our own poll: the final bit on a frame that does not carry
    // our response address.
    const bool finalResponse = rx_.pf && rx_.address != responseAddress_;
    auto fullOrData = [&] { *next = windowIsFull() ? STAFULL : STADATA; };
    switch (action) {
    case 9:
        port_->stopTimer(TC);
        port_->dlConnectConfirm();
        sendUaResponse();
        vr_ = vs_ = va_ = 0;
        *next = STADATA;
        return true;
    case 10:
        // A UA counts only as the answer to a SABM we sent; otherwise it is ignored and Tc goes on
        // running.
        if (sabmSent_) {
            port_->stopTimer(TC);
            port_->dlConnectConfirm();
            sabmSent_ = false;
            vr_ = vs_ = va_ = 0;
            *next = STADATA;
        }
        return true;
    case 11:
        if (sabmSent_) {
            *next = STAIDLE;
        } else {
            sendUaResponse();
            sendControl(commandAddress_, APS_SABM, 0, 1);
            sabmSent_ = true;
        }
        return true;
    case 12:
        if (sabmSent_) {
            *next = STAIDLE;
        } else {
            sendControl(commandAddress_, APS_SABM, 0, 1);
            sabmSent_ = true;
        }
        return true;
    // A damaged frame is dropped without a word. Its loss shows up later as a gap in the numbers
    // or as an expiry of T1.
    case 13:
    case 27:
        return true;
    case 14:
    case 28:
    case 37:
    case 47:
    case 54: {
        logStateEvent(394, event);
        // Other parse errors leave the reason at 0.
        uint8_t reason = 0;
        if (rx_.parseErr == ERR_APS_LENGTH) reason = APS_FRMR_X;
        if (rx_.parseErr == ERR_APS_TOO_LONG) reason = APS_FRMR_Y;
        if (rx_.parseErr == ERR_APS_CONTROL) reason = APS_FRMR_W;
        sendFrmr(reason);
        *next = STADISC;
        return true;
    }
    case 58:
        logStateEvent(397, event);
        sendFrmr(0);
        *next = STADISC;
        return true;
    case 17:
    case 30:
    case 39:
        sendUaResponse();
        *next = STADISC;
        return true;
    case 18:
        sendControl(commandAddress_, APS_DISC, 0, 1);
        *next = STADISC;
        return true;
    case 20:
    case 41:
        // An expiry does not send data again at once but polls with an RR. The partner's final
        // response then shows what is missing, and processNr sends that again. With n2 at 3 there
        // are two polls, and the third expiry ends the link.
        if (++t1Expiries_ >= cfg_.n2) {
            Lower_log(LOG_LINK, 202, "", "", instance_);
            *next = STAIDLE;
        } else {
            sendControl(commandAddress_, APS_RR, vr_, 1);
            port_->startTimer(T1, cfg_.t1);
        }
        return true;
    case 21:
        sendData(next);
        return true;
    case 22:
    case 32:
        receiveData(next);
        return true;
    case 23:
        if (!finalResponse) answerPoll();
        processNr(finalResponse, next);
        // decodeFrame set this flag for the final bit as well; clearing it keeps the bit from
        // being taken for an open poll.
        if (finalResponse) pollFinal_ = false;
        return true;
    case 24:
    case 44:
        answerPoll();
        // The partner can't take more data, so T1 and the repeat counts are cleared.
        // Unacknowledged frames stay in the window and are sent again when an RR or REJ ends the
        // wait.
        if (processNr(false, next)) {
            port_->stopTimer(T1);
            t1Expiries_ = 0;
            std::memset(retransmits_, 0, sizeof retransmits_);
            *next = STAWAIT;
        }
        return true;
    case 25:
        processNr(true, next);
        return true;
    case 26:
    case 36:
    case 46:
    case 53:
        sendUaResponse();
        *next = STADISC;
        return true;
    case 33:
        answerPoll();
        // The partner is ready again: the outstanding frames are repeated first, then the window
        // decides whether new data may follow.
        if (processNr(true, next)) fullOrData();
        return true;
    case 34:
        answerPoll();
        processNr(false, next);
        return true;
    case 35:
    case 45:
        if (processNr(true, next)) fullOrData();
        return true;
    case 42:
        // The frame may have acknowledged some of ours, so the state is worked out afresh, unless
        // receiveData has already chosen to end the link.
        if (receiveData(next) && *next != STADISC && *next != STAIDLE) fullOrData();
        return true;
    case 43:
        if (!finalResponse) answerPoll();
        if (processNr(finalResponse, next)) fullOrData();
        if (finalResponse) pollFinal_ = false;
        return true;
    case 49:
    case 50:
    case 52:
        *next = STAIDLE;
        return true;
    case 51:
        sendUaResponse();
        return true;
    default:
        return false;
    }
}

// Sets the flags by which getEvent holds back requests, afresh after each event in variant L.
void ApsLink::afterL(ApsLinkState startState) {
    windowFullFlag_ = false;
    disconnecting_ = false;
    switch (state_) {
    case STADATA:
        // Releases held requests up to the free places in the window: with 3 outstanding and 5
        // pending, 4 runs are scheduled and 1 stays counted.
        for (int free = 7 - outstanding(); free > 0 && pending_ > 0; --free, --pending_)
            port_->schedule();
        break;
    case STAWAIT:
    case STAFULL:
        windowFullFlag_ = true;
        break;
    case STADISC:
        // Ts starts on entry only, so frames arriving during the disconnect do not prolong it.
        if (startState != STADISC) port_->startTimer(TS, cfg_.ts);
        disconnecting_ = true;
        break;
    default:
        break;
    }
}
