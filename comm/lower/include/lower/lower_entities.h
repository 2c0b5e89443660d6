// Entities 1 to 3 of the OSI kernel: the physical line controller, the APS
// link and the APS network layer, each a machine of its own (phlc.h,
// aps_link.h, aps_net.h) behind the kernel's entity interface, with the PH
// primitive records between entities 1 and 2.
#pragma once
#include <cstdint>

#include "runtime/errframe.h"
#include "runtime/mbuf.h"

struct PhDownRecord {
    int16_t type; // 0 activate, 1 data, 2 deactivate
    Mbuf data;    // PH-DATA request
};
struct PhUpRecord {
    int16_t type; // 0 activate confirm, 1 activate indication, 3 data, 4 deactivate
    void* buffer; // PH-DATA indication: the line controller's receive buffer
};

void Ph_activateRequest(short instance, ErrWord& err);
void Ph_dataRequest(short instance, Mbuf* data, ErrWord& err);
void Ph_deactivateRequest(short instance, ErrWord& err);
void Ph_activateConfirm(short instance, ErrWord& err);
void Ph_dataIndication(short instance, void* buffer, ErrWord& err);
void Ph_deactivateIndication(short instance, ErrWord& err);
void Ph_freeRequest(void* record, ErrWord& err);
void Ph_freeIndication(void* record, ErrWord& err);

// Create functions of rows 1 to 3 of the entity table.
void Phlc_create(short instances, ErrWord& err);
void ApsLink_create(short instances, ErrWord& err);
void ApsNet_create(short instances, ErrWord& err);

// Runs every modem instance once; registered with the run loop.
void Phlc_poll();
// RTS and DTR off, two seconds, ports closed; then the port table goes.
void Phlc_hangUpAll();
bool Phlc_isIdle();
// Waits up to ms milliseconds on the line while the one line waits for input
// only; false (at once) when the line has other work or there is none.
bool Phlc_waitLine(long ms);
// Forgets the machines of all three entities (tests; once per run otherwise).
void LowerEntities_reset();
