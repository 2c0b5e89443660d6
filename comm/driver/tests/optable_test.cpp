/*
 * Plays the main task and the remote side against the operation table, with made-up results handed
 * back at once. A list result enters under the reference of its selection. The table then says
 * through OpTable_nextAction which secondary fetch or delete is due, and the drive helper takes,
 * records and completes each one and logs it. The table is global state, so it must be reset and
 * given its limits before each scenario.
 */
#include <gtest/gtest.h>

#include "ber/ber.h"
#include "ber/scratch.h"
#include "driver/optable.h"
#include "runtime/mbufio.h"

#include <set>
#include <string>
#include <vector>

namespace {

class OpTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OpTable_reset();
        // The first limit is the number of operations that may be out at once, the second the
        // largest batch of fetched entries before their delete.
        OpTable_setLimits(1, 5);
    }
    void TearDown() override { OpTable_reset(); }

    // A list result of entries with the sequence numbers 1 to n.
    static void entries(Mbuf* out, int n) {
        // Each entry is a SEQUENCE holding one INTEGER, appended to out with no wrapper round the
        // whole list. With n = 0 nothing is written, which is the empty list result.
        ErrWord err = 0;
        for (int i = 1; i <= n; ++i) {
            MbufScratch members;
            Ber_putInteger(members.get(), i, berTag(BER_INTEGER), err);
            Ber_putTagged(out, members.get(), true, berTag(BER_SEQUENCE), err);
        }
    }
    // Reads the integers until the buffer is at its end, so the buffer is used up by the call. The
    // integers 1, 2, 3 give "1,2,3".
    static std::string numbers(Mbuf* buf) {
        ErrWord err = 0;
        std::string out;
        while (!Ber_atEnd(buf))
            out += (out.empty() ? "" : ",") + std::to_string(Ber_getInteger(buf, err));
        return out;
    }

    // Drives the secondary operations of the pending selections as the main
    // task does, each result arriving at once; keep lists the sequence
    // numbers whose writer asks to keep the entry. Answers the operations.
    std::vector<std::string> drive(const std::set<int32_t>& keep = {}) {
        std::vector<std::string> ops;
        char label[36], arg[66];
        // The guard stops a table that keeps asking for work. The test then fails on the
        // operations compared instead of hanging; the longest case here needs 15 rounds.
        for (int guard = 0; guard < 100; ++guard) {
            short action = OpTable_nextAction();
            if (action == OPT_READ_COMMAND) break;
            if (action == OPT_SECONDARY_FETCH) {
                // Room goes in as the capacity of arg and comes back as the length used, which is
                // what OpTable_addFetch takes below.
                short room = sizeof arg;
                int32_t sequence = -1;
                MbufScratch attributes;
                short parent = OpTable_takeSecondaryFetch(label, sizeof label, arg, &room,
                                                          &sequence, attributes.get(), err);
                short ref = nextRef++;
                OpTable_addFetch(label, arg, room, sequence, parent != -1, ref, parent, err);
                bool del = false;
                // Room now holds a length, so the full capacity must be put back before arg is
                // filled again.
                room = sizeof arg;
                // The keep argument is worked out before the call, from the sequence number the
                // take gave. The number logged below is read after completion, so it also shows
                // that the record kept it.
                OpTable_completeFetch(label, sizeof label, arg, &room, &sequence, &del, ref,
                                      keep.count(sequence) > 0, err);
                ops.push_back("F" + std::to_string(sequence));
            } else {
                MbufScratch list, done;
                short parent = OpTable_takeSecondaryDelete(label, sizeof label, list.get(), err);
                short ref = nextRef++;
                OpTable_addDelete(label, list.get(), ref, parent, err);
                OpTable_completeDelete(label, sizeof label, done.get(), ref, err);
                // The numbers come from the completed record, not from the list that was taken, so
                // the log shows what the table stored for the delete.
                ops.push_back("D" + numbers(done.get()));
            }
        }
        return ops;
    }
    // Starts well above the references the tests choose themselves, so a secondary operation never
    // collides with its selection.
    short nextRef = 100;
    ErrWord err = 0;
};

TEST_F(OpTableTest, SelectionsBecomeSecondaryOperations) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        short type;
        bool deleteAfter;
        int listed;
        V ops;
    };
    // Twelve entries with a batch limit of 5 split into 5, 5 and 2. Each delete must come before
    // the first fetch of the next batch, and without deleteAfter no batch shows at all.
    const std::vector<Case> cases = {
        {"fetch with delete, batches of 5", OPT_LIST_FOR_FETCH, true, 12,
         V{"F1", "F2", "F3", "F4", "F5", "D1,2,3,4,5", "F6", "F7", "F8", "F9", "F10", "D6,7,8,9,10",
           "F11", "F12", "D11,12"}},
        {"fetch without delete", OPT_LIST_FOR_FETCH, false, 12,
         V{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}},
        {"delete by selection", OPT_LIST_FOR_DELETE, false, 3, V{"D1,2,3"}},
        {"empty list", OPT_LIST_FOR_FETCH, true, 0, V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case has to clear the table itself.
        OpTable_reset();
        OpTable_setLimits(1, 5);
        MbufScratch attributes, list;
        if (c.type == OPT_LIST_FOR_DELETE)
            OpTable_addListForDelete("", 1, err);
        else
            OpTable_addListForFetch("", "in\\", 3, attributes.get(), c.deleteAfter, 1, err);
        // The outstanding list operation alone fills the limit of 1.
        EXPECT_FALSE(OpTable_mayIssue());
        entries(list.get(), c.listed);
        OpTable_takeListResult(list.get(), 1, err);
        EXPECT_EQ(drive(), c.ops);
        EXPECT_EQ(OpTable_count(), 0);
        EXPECT_TRUE(OpTable_mayIssue());
        EXPECT_EQ(OpTable_nextAction(), OPT_READ_COMMAND);
        // The selection's own record must be gone once its last secondary operation completes, so
        // looking up its reference raises.
        EXPECT_EQ(Err_protect([&] { OpTable_typeOf(1, err); }), OPT_ERR_NO_SUCH_REFERENCE);
    }
}

// A batch's delete names just the entries whose writer did not ask to keep them. When none is left
// the delete is dropped, and the selection must still move on or end, or its record would stay
// behind.
TEST_F(OpTableTest, AKeptBatchEndsAndTheSelectionGoesOn) {
    MbufScratch attributes, list;
    OpTable_addListForFetch("", "", 0, attributes.get(), true, 1, err);
    entries(list.get(), 7);
    OpTable_takeListResult(list.get(), 1, err);
    // The first batch is kept whole: no delete, and the next batch follows.
    EXPECT_EQ(drive({1, 2, 3, 4, 5}),
              (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "D6,7"}));
    EXPECT_EQ(OpTable_nextAction(), OPT_READ_COMMAND);
    EXPECT_EQ(OpTable_count(), 0);
    // A last batch kept whole ends the selection.
    OpTable_reset();
    OpTable_setLimits(1, 5);
    OpTable_addListForFetch("", "", 0, attributes.get(), true, 1, err);
    entries(list.get(), 7);
    OpTable_takeListResult(list.get(), 1, err);
    EXPECT_EQ(drive({6, 7}),
              (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "D1,2,3,4,5", "F6", "F7"}));
    EXPECT_EQ(OpTable_count(), 0);
    EXPECT_EQ(Err_protect([&] { OpTable_typeOf(1, err); }), OPT_ERR_NO_SUCH_REFERENCE);
    // One kept entry of a batch leaves the others in its delete.
    OpTable_reset();
    OpTable_setLimits(1, 5);
    OpTable_addListForFetch("", "", 0, attributes.get(), true, 1, err);
    entries(list.get(), 3);
    OpTable_takeListResult(list.get(), 1, err);
    EXPECT_EQ(drive({2}), (std::vector<std::string>{"F1", "F2", "F3", "D1,3"}));
}

TEST_F(OpTableTest, RecordsReferencesAndLimits) {
    char label[36], arg[66];
    short room = sizeof arg;
    OpTable_addSubmit("a-label-that-is-longer-than-thirty-five", std::string(70, 'd').c_str(), 70,
                      7, err);
    EXPECT_EQ(OpTable_count(), 1);
    EXPECT_FALSE(OpTable_mayIssue());
    EXPECT_EQ(OpTable_complete(label, sizeof label, arg, &room, 7, err), 7);
    // The 36-byte buffer leaves 35 characters and the terminator, while the 70-byte argument is
    // cut to the 66 bytes of arg.
    EXPECT_EQ(std::string(label), "a-label-that-is-longer-than-thirty-");
    EXPECT_EQ(room, 66);
    EXPECT_EQ(OpTable_count(), 0);
    // -1 is no record, an unknown reference an error.
    EXPECT_EQ(OpTable_find(-1, err), nullptr);
    EXPECT_EQ(Err_protect([&] { OpTable_find(8, err); }), OPT_ERR_NO_SUCH_REFERENCE);
    EXPECT_EQ(Err_protect([&] { OpTable_addFetch("", "", 0, 1, false, 9, 8, err); }),
              OPT_ERR_NO_SUCH_REFERENCE);
    // A limit of 0 still lets one operation out.
    OpTable_setLimits(0, 0);
    EXPECT_TRUE(OpTable_mayIssue());
    // Records are reused.
    OpTable_addBind("anna", 1, err);
    // The record freed by completion is handed out again to the next add. A pointer from
    // OpTable_find must therefore not be used after its operation completes.
    OpRecord* first = OpTable_find(1, err);
    room = sizeof arg;
    OpTable_complete(label, sizeof label, arg, &room, 1, err);
    OpTable_addList("", "", 0, 2, err);
    EXPECT_EQ(OpTable_find(2, err), first);
    // A WAITANDFETCH keeps its selector for every poll.
    MbufScratch attributes, selector, poll;
    Mbuf_appendString(selector.get(), "sel", err);
    OpTable_addWaitAndFetch("", "", 0, attributes.get(), selector.get(), false, 3, err);
    OpTable_pollSelector(poll.get(), 3, err);
    EXPECT_EQ(Mbuf_length(poll.get()), 3u);
    // Reference 2 is a plain list without a selector. The 3 bytes of the earlier poll disappear,
    // so the call replaces the buffer's content and does not append.
    OpTable_pollSelector(poll.get(), 2, err);
    EXPECT_EQ(Mbuf_length(poll.get()), 0u);
}

} // namespace
