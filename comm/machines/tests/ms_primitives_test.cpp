// The A/RO and MS records: queue order of the message-store user's
// requests, ownership of buffers and the release functions.
#include "machines/ms_primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_fixture.h"

namespace {

using machine_test::queueOnly;

// The comparison function makes this queue give out requests by priority; arQueue has none. No
// machine runs in these tests, so records stay queued until a test takes them.
const OsiEntityDesc msQueue = queueOnly("MS", sizeof(MsPrimitive), sizeof(MsIndication),
                                        Ms_freeRequest, Ms_freeIndication, Ms_comparePriority);
const OsiEntityDesc arQueue = queueOnly("AR", sizeof(AcsePrimitive), sizeof(AcseIndication),
                                        AcseRose_freeRequest, AcseRose_freeIndication, nullptr);
void createMs(short n, ErrWord& err) {
    OSI_createInstances(8, n, &msQueue, OSI_NONE, err);
}
void createAr(short n, ErrWord& err) {
    OSI_createInstances(7, n, &arQueue, 8, err);
}

class Records : public machine_test::Stack {
  protected:
    // Fills the rows of entities 7 and 8 only, as the records under test need no lower entity.
    void createQueues() {
        EntityCreateTable[6] = createAr;
        EntityCreateTable[7] = createMs;
        start("");
    }
};

enum Req { BIND, UNBIND, URGENT, NORMAL, NON_URGENT, ODD_PRIORITY, LIST, FETCH, DELETE };

void queueRequest(Req what, int16_t ref) {
    ErrWord err = 0;
    // The buffers stay empty because the tests of the order look at nothing but kind, priority and
    // reference.
    Buf a, b, c, d, e;
    switch (what) {
    case BIND:
        Ms_bindRequest(ref, a.get(), b.get(), err);
        break;
    case UNBIND:
        Ms_unbindRequest(ref, err);
        break;
    case URGENT:
    case NORMAL:
    case NON_URGENT:
    case ODD_PRIORITY: {
        // The numbers do not rise with urgency: urgent is 2, normal 0 and non-urgent 1, so sorting
        // by plain number would give a wrong order. 9 is none of the three.
        int32_t prio = what == URGENT ? 2 : what == NORMAL ? 0 : what == NON_URGENT ? 1 : 9;
        Ms_submitRequest(ref, "\1", 1, 22, a.get(), prio, nullptr, 0, b.get(), c.get(), d.get(),
                         err);
        break;
    }
    case LIST:
        Ms_listRequest(ref, a.get(), b.get(), err);
        break;
    case FETCH:
        Ms_fetchRequest(ref, 4, a.get(), b.get(), err);
        break;
    case DELETE:
        Ms_deleteRequest(ref, a.get(), b.get(), err);
        break;
    }
}

// Answers the references in the order the kernel hands the requests out, and leaves the queue
// empty for the next case.
std::vector<int> takeAll() {
    std::vector<int> refs;
    ErrWord err = 0;
    while (OSI_downCount(8, 0, err) > 0) {
        MsPrimitive r;
        OSI_getDown(8, 0, &r, err);
        refs.push_back(r.reference);
        Ms_freeRequest(&r, err);
    }
    return refs;
}

TEST_F(Records, RequestsLeaveByPriorityAndInArrivalOrderAmongEquals) {
    struct Case {
        const char* what;
        std::vector<Req> queued; // references 1, 2, ... in this order
        std::vector<int> taken;
    };
    // In the first case references 1, 2 and 3 are a normal submission, an urgent one and a list.
    // The urgent one passes both others and the list passes the normal one, which gives 2, 3, 1.
    // An unbind leaves last even when it was queued first, so requests queued after it still get
    // out ahead of it.
    const Case cases[] = {
        {"urgent submission, then the list, then the normal one",
         {NORMAL, URGENT, LIST},
         {2, 3, 1}},
        {"two lists keep their order", {LIST, LIST}, {1, 2}},
        {"a bind overtakes everything", {LIST, NON_URGENT, URGENT, BIND}, {4, 3, 1, 2}},
        {"normal before non-urgent before an unknown priority",
         {ODD_PRIORITY, NON_URGENT, NORMAL},
         {3, 2, 1}},
        {"store operations keep their order among themselves", {FETCH, DELETE, LIST}, {1, 2, 3}},
        {"unbind goes after what is queued before it", {UNBIND, LIST, NORMAL}, {2, 3, 1}},
        {"an unbind on an empty queue", {UNBIND}, {1}},
    };
    createQueues();
    // The cases share one set of queues without a restart, which works because takeAll() drains
    // what each case queued.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t ref = 1;
        for (Req r : c.queued)
            queueRequest(r, ref++);
        EXPECT_EQ(takeAll(), c.taken);
    }
}

TEST_F(Records, BuildersMoveTheCallersBuffersIntoTheRecord) {
    createQueues();
    ErrWord err = 0;
    Buf password, name("30 00");
    fillBytes(password.get(), "secret");
    Ms_bindRequest(0, password.get(), name.get(), err);
    // The caller still owns its Buf objects, but their contents now belong to the record and are
    // released with it.
    EXPECT_EQ(Mbuf_length(password.get()), 0u);
    EXPECT_EQ(Mbuf_length(name.get()), 0u);
    MsPrimitive r;
    OSI_getDown(8, 0, &r, err);
    EXPECT_EQ(r.kind, MS_BIND);
    EXPECT_EQ(bytesOf(&r.password), "secret");
    EXPECT_EQ(hexOf(&r.initiator), "30 00");
    Ms_freeRequest(&r, err);
    // The release empties the record's buffers as well, so no field goes on pointing at content
    // given back.
    EXPECT_EQ(Mbuf_length(&r.password), 0u);

    // Only the first element of the user data goes into a release indication.
    Buf userData("02 01 05 02 01 06");
    A_releaseIndication(0, 0, 9, userData.get(), err);
    AcseIndication ind;
    OSI_getUp(7, 0, &ind, err);
    EXPECT_EQ(ind.type, A_RELEASE_IND);
    EXPECT_EQ(ind.contextId, 9);
    EXPECT_EQ(hexOf(&ind.userData), "02 01 05");
    AcseRose_freeIndication(&ind, err);
}

TEST_F(Records, AFailedQueueReleasesTheRecordsBuffers) {
    // No entity 8: the request cannot be queued.
    uint32_t before = Mbuf_poolBytesInUse();
    Buf password, name("30 03 02 01 07");
    fillBytes(password.get(), "secret");
    // Both Buf objects are still alive when the pool is counted again. The count can return to its
    // earlier value only if the builder took their contents over and released them when queueing
    // failed.
    EXPECT_NE(raisedCode([&](ErrWord& err) { Ms_bindRequest(0, password.get(), name.get(), err); }),
              0);
    EXPECT_EQ(Mbuf_poolBytesInUse(), before);
}

TEST_F(Records, ReleaseOfAKindOutsideTheTableLogsAndRaises) {
    struct Case {
        const char* what;
        int16_t module;
        std::function<void(ErrWord&)> release;
    };
    // The braces zero the other fields, so the kind set afterwards is what the release functions
    // object to.
    MsPrimitive msReq{};
    msReq.kind = 8;
    MsIndication msInd{};
    msInd.kind = 19;
    AcsePrimitive arReq{};
    arReq.type = 9;
    AcseIndication arInd{};
    arInd.type = 10;
    const Case cases[] = {
        {"MS request kind 8", 413, [&](ErrWord& e) { Ms_freeRequest(&msReq, e); }},
        {"MS indication kind 19", 413, [&](ErrWord& e) { Ms_freeIndication(&msInd, e); }},
        {"A/RO request type 8", 229, [&](ErrWord& e) { AcseRose_freeRequest(&arReq, e); }},
        {"A/RO indication type 10", 229, [&](ErrWord& e) { AcseRose_freeIndication(&arInd, e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without clearing, the second MS case would count the first one's entry too, as both log
        // 396 under module 413.
        Machine_logTapClear();
        EXPECT_EQ(raisedCode(c.release), ERR_INVALID);
        EXPECT_EQ(Machine_loggedCount(c.module, 396), 1);
    }
    // The counter-check: a kind inside the table is released without raising. The init functions
    // then refuse the same outside kinds, 8 and 19.
    MsIndication deleted;
    ErrWord err = 0;
    Ms_initIndication(MS_DELETE_RESULT, &deleted, err);
    EXPECT_EQ(raisedCode([&](ErrWord& e) { Ms_freeIndication(&deleted, e); }), 0);
    EXPECT_EQ(raisedCode([&](ErrWord& e) { Ms_initRequest(8, &msReq, e); }), ERR_INVALID);
    EXPECT_EQ(raisedCode([&](ErrWord& e) { Ms_initIndication(19, &msInd, e); }), ERR_INVALID);
}

} // namespace
