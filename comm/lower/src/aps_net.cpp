// The APS network layer's protocol machine.
#include "lower/aps_net.h"

#include "lower/lower_log.h"
#include "lower/npdu.h"
#include "mbuf_bytes.h"
#include "runtime/mbufio.h"
#include "runtime/osi.h"

// Action number for each state (row) and event (column).
const uint8_t ApsNet_actionTable[NS_COUNT][NEV_COUNT] = {
    //              0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16
    /* TERMINATED */ {46, 46, 0, 43, 43, 47, 44, 44, 47, 44, 44, 44, 44, 44, 44, 44, 44},
    /* IDLE OUT   */ {4, 46, 2, 43, 43, 5, 44, 3, 7, 45, 45, 45, 47, 6, 45, 45, 45},
    /* CON OUT    */ {9, 46, 43, 43, 43, 10, 44, 44, 13, 45, 8, 45, 11, 12, 45, 45, 45},
    /* DATA       */ {46, 46, 43, 43, 24, 26, 44, 44, 29, 45, 45, 25, 27, 28, 45, 45, 45},
    /* Td RUNNING */ {46, 30, 43, 43, 43, 47, 44, 44, 31, 45, 45, 45, 45, 45, 45, 45, 45},
    /* DISCON0    */ {46, 46, 43, 43, 43, 47, 44, 44, 36, 45, 45, 47, 32, 33, 34, 35, 45},
    /* DISCON1    */ {46, 46, 43, 43, 43, 37, 44, 44, 42, 45, 45, 47, 38, 39, 40, 41, 45},
};

namespace {

const char* const kEventNames[NEV_COUNT] = {"APS-Ts",
                                            "APS-Td",
                                            "N-CONNECT request",
                                            "N-CONNECT response",
                                            "N-DATA request",
                                            "N-DISCONNECT request",
                                            "DL-CONNECT indication",
                                            "DL-CONNECT confirm",
                                            "DL-DISCONNECT indication",
                                            "CR",
                                            "CC",
                                            "DT",
                                            "DR1",
                                            "DR0",
                                            "DC1",
                                            "DC0",
                                            "INVALID NPDU"};
const char* const kStateNames[NS_COUNT] = {"TERMINATED", "IDLE OUT", "CON OUT", "DATA",
                                           "Td RUNNING", "DISCON0",  "DISCON1"};
constexpr short TS = 0, TD = 1;
bool g_reuseNetwork = false;

using Buf = ScopedMbuf;

} // namespace

const char* ApsNet_eventName(short* event, ErrWord& err) {
    err = 0;
    if (*event < 0 || *event >= NEV_COUNT) Err_fail(err, ERR_INVALID);
    return kEventNames[*event];
}

const char* ApsNet_stateName(short* state, ErrWord& err) {
    err = 0;
    if (*state < 0 || *state >= NS_COUNT) Err_fail(err, ERR_INVALID);
    return kStateNames[*state];
}

void ApsNet_setReuseNetwork(bool on) {
    g_reuseNetwork = on;
}

ApsNet::ApsNet(const ApsNetConfig& config, ApsNetPort* port, short instance)
    : cfg_(config), port_(port), instance_(instance) {
    reset();
}

void ApsNet::reset() {
    state_ = NS_TERMINATED;
    port_->stopTimer(TS);
    port_->stopTimer(TD);
    owed_ = dlToRelease_ = disconnecting_ = false;
    dtFlag_ = keep_ = false;
    reason_ = 0;
    npduData_.clear();
    called_.clear();
    calling_.clear();
    receivedCalled_.clear();
    request_ = NetRequest{};
}

bool ApsNet::getEvent(short* event) {
    NetDlIndication dl;
    if (port_->dlTakeIndication(&dl)) {
        switch (dl.type) {
        case 1:
            *event = NEV_DL_CONNECT_CONF;
            return true;
        case 2:
            dlToRelease_ = true;
            *event = NEV_DL_CONNECT_IND;
            return true;
        case 4:
            dlToRelease_ = false;
            *event = NEV_DL_DISCONNECT_IND;
            return true;
        case 3: {
            Buf npdu(dl.data);
            ErrWord err = 0;
            const uint8_t kind = Npdu_getType(&npdu.m, err);
            if (err == 0) {
                switch (kind) {
                case NPDU_DR: {
                    char keep = 0;
                    uint8_t reason = 0;
                    Npdu_getDr(&npdu.m, &keep, &reason, err);
                    if (err) break;
                    keep_ = keep;
                    reason_ = Npdu_mapDrReason(reason);
                    *event = keep ? NEV_DR1 : NEV_DR0;
                    return true;
                }
                case NPDU_DC: {
                    char keep = 0;
                    Npdu_getDc(&npdu.m, &keep, err);
                    if (err) break;
                    keep_ = keep;
                    *event = keep ? NEV_DC1 : NEV_DC0;
                    return true;
                }
                case NPDU_CC:
                    *event = NEV_CC;
                    return true;
                case NPDU_CR: {
                    Buf called, user;
                    Npdu_getCr(&npdu.m, &called.m, &user.m, err);
                    if (err == ERR_NPDU_SHORT) break;
                    const auto c = called.bytes();
                    receivedCalled_.assign(c.begin(), c.end());
                    npduData_ = user.bytes();
                    *event = NEV_CR;
                    return true;
                }
                case NPDU_DT: {
                    char flag = 0;
                    Buf data;
                    Npdu_getDt(&npdu.m, &flag, &data.m, err);
                    if (err) break;
                    dtFlag_ = flag;
                    npduData_ = data.bytes();
                    *event = NEV_DT;
                    return true;
                }
                default:
                    Lower_log(LOG_NET, 242);
                    *event = NEV_INVALID;
                    return true;
                }
            }
            // Too short for its kind: nothing in it can be trusted.
            Lower_log(LOG_NET, 244, "", "", instance_, static_cast<long>(dl.data.size()));
            return false;
        }
        default: {
            Lower_log(LOG_NET, 396, "", "", dl.type);
            ErrWord err;
            Err_fail(err, ERR_INVALID);
        }
        }
    }
    if (disconnecting_) {
        // Requests wait in the queue while a disconnection is under way.
        port_->schedule();
        return false;
    }
    if (!port_->nTakeRequest(&request_)) return false;
    switch (request_.type) {
    case 1:
        owed_ = true;
        *event = NEV_N_CONNECT_REQ;
        return true;
    case 2:
        *event = NEV_N_CONNECT_RSP;
        return true;
    case 3:
        *event = NEV_N_DATA_REQ;
        return true;
    case 4:
        owed_ = false;
        *event = NEV_N_DISCONNECT_REQ;
        return true;
    default: {
        Lower_log(LOG_NET, 396, "", "", request_.type);
        request_ = NetRequest{};
        ErrWord err;
        Err_fail(err, ERR_INVALID);
    }
    }
}

void ApsNet::runPending() {
    short event;
    while (getEvent(&event))
        handleEvent(event);
}

void ApsNet::logStateEvent(int16_t number, short event) {
    Lower_log(LOG_NET, number, kStateNames[state_], kEventNames[event], instance_);
}

void ApsNet::handleEvent(short event) {
    if (event < 0 || event >= NEV_COUNT) {
        Lower_log(LOG_NET, 393, kStateNames[state_], "", instance_);
        return;
    }
    const ApsNetState before = state_;
    ApsNetState next = state_;
    act(ApsNet_actionTable[state_][event], event, &next);
    state_ = next;
    request_ = NetRequest{};
    disconnecting_ = false;
    switch (state_) {
    case NS_TERMINATED:
        if (before != NS_TERMINATED) {
            if (owed_) indicateDisconnect();
            if (dlToRelease_) port_->dlDisconnectRequest();
            reset();
        }
        break;
    case NS_DISCON0:
        if (owed_ && (before == NS_DATA || before == NS_CON_OUT)) indicateDisconnect();
        disconnecting_ = true;
        break;
    case NS_TD_RUNNING:
    case NS_DISCON1:
        disconnecting_ = true;
        break;
    default:
        break;
    }
}

void ApsNet::indicateDisconnect() {
    port_->nDisconnectIndication(ApsNet_disconnectReason(reason_));
    owed_ = false;
}

void ApsNet::sendCr() {
    Buf calling(calling_.empty() ? cfg_.callingNsap : calling_);
    Buf address(called_.empty() ? cfg_.msAddress : called_);
    Buf called, user(npduData_), out;
    ErrWord err = 0;
    Addr_takeField(&address.m, "Net", &called.m, err);
    Npdu_putCr(&out.m, &calling.m, &called.m, &user.m, err);
    port_->dlDataRequest(out.bytes());
}

void ApsNet::sendDr(bool keep, uint8_t reason) {
    if (reason) Lower_log(LOG_NET, static_cast<int16_t>(reason > 10 ? 241 : 230 + reason), "DR");
    Buf out;
    ErrWord err = 0;
    Npdu_putDr(&out.m, keep, reason, err);
    port_->dlDataRequest(out.bytes());
}

void ApsNet::sendDc(bool keep) {
    if (reason_) Lower_log(LOG_NET, static_cast<int16_t>(reason_ > 10 ? 241 : 230 + reason_), "DC");
    Buf out;
    ErrWord err = 0;
    Npdu_putDc(&out.m, keep, err);
    port_->dlDataRequest(out.bytes());
}

void ApsNet::act(int action, short event, ApsNetState* next) {
    switch (action) {
    case 0:
        // The addresses are kept with the user data: the CR goes out only
        // when the data link is up, after this request is released.
        npduData_ = request_.data;
        called_ = request_.called;
        calling_ = request_.calling;
        port_->dlConnectRequest();
        dlToRelease_ = true;
        *next = NS_IDLE_OUT;
        return;
    case 2:
        npduData_ = request_.data;
        called_ = request_.called;
        calling_ = request_.calling;
        [[fallthrough]];
    case 3:
        sendCr();
        port_->startTimer(TS, cfg_.ts);
        *next = NS_CON_OUT;
        return;
    case 4:
    case 5:
        *next = NS_TERMINATED;
        return;
    case 6:
        sendDc(false);
        port_->startTimer(TD, cfg_.td);
        *next = NS_TD_RUNNING;
        return;
    case 7:
    case 13:
    case 29:
        reason_ = NPDU_NO_REASON;
        owed_ = true;
        *next = NS_TERMINATED;
        return;
    case 8:
        port_->stopTimer(TS);
        port_->nConnectConfirm({});
        *next = NS_DATA;
        return;
    case 9:
        sendDr(false, 3);
        reason_ = 3;
        owed_ = true;
        *next = NS_DISCON0;
        return;
    case 10:
        port_->stopTimer(TS);
        [[fallthrough]];
    case 26:
        sendDr(g_reuseNetwork, 0);
        *next = g_reuseNetwork ? NS_DISCON1 : NS_DISCON0;
        return;
    case 11:
    case 12:
    case 28:
    case 27:
        sendDc(false);
        indicateDisconnect();
        port_->startTimer(TD, cfg_.td);
        *next = NS_TD_RUNNING;
        return;
    case 24: {
        Buf data(request_.data), out;
        ErrWord err = 0;
        Npdu_putDt(&out.m, &data.m, err);
        port_->dlDataRequest(out.bytes());
        return;
    }
    case 25:
        if (!dtFlag_) {
            port_->nDataIndication(std::move(npduData_));
            npduData_.clear();
        } else {
            Lower_log(LOG_NET, 243);
            sendDr(false, 6);
            reason_ = 6;
            indicateDisconnect();
            *next = NS_DISCON0;
        }
        return;
    case 30:
    case 34:
    case 35:
    case 41:
        dlToRelease_ = true;
        *next = NS_TERMINATED;
        return;
    case 31:
        port_->stopTimer(TD);
        *next = NS_TERMINATED;
        return;
    case 32:
    case 33:
    case 39:
        sendDc(false);
        port_->startTimer(TD, cfg_.td);
        *next = NS_TD_RUNNING;
        return;
    case 36:
    case 42:
        *next = NS_TERMINATED;
        return;
    case 37:
        *next = NS_DISCON0;
        return;
    case 38:
        sendDc(true);
        port_->startTimer(TS, cfg_.ts);
        *next = NS_IDLE_OUT;
        return;
    case 40:
        *next = NS_IDLE_OUT;
        return;
    case 43:
        logStateEvent(198, event);
        return;
    case 44:
        logStateEvent(398, event);
        *next = NS_TERMINATED;
        return;
    case 45:
        logStateEvent(397, event);
        if (state_ == NS_IDLE_OUT || state_ == NS_CON_OUT || state_ == NS_DATA) {
            sendDr(false, 6);
            reason_ = 6; // the transport hears of a protocol error, not a normal end
            *next = NS_DISCON0;
        } else if (state_ == NS_DISCON1) {
            *next = NS_DISCON0;
        }
        return;
    case 47:
        return;
    default:
        logStateEvent(393, event);
        *next = NS_TERMINATED;
        return;
    }
}
