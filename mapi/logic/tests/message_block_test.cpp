// The blocks handed to callers: one allocation, every pointer inside it,
// counts of the entries filled, nothing handed out on failure.
#include "mapi/message_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace mapi {
namespace {

// Counts the blocks and remembers the last one.
struct Recorder {
    // The members are static because BlockAllocator is given plain functions, which have no object
    // to keep state in. The tests share them, so they need resetting in between.
    static inline int allocations = 0;
    static inline char* block = nullptr;
    static inline size_t size = 0;
    static inline bool fail = false;

    static void* allocate(size_t bytes) {
        ++allocations;
        // The attempt is counted before it fails, and block and size keep their reset values.
        if (fail) return nullptr;
        block = static_cast<char*>(std::malloc(bytes));
        std::memset(block, 0xA5, bytes); // the builder must clear what it leaves
        size = bytes;
        return block;
    }
    static void release(void* p) { std::free(p); }
    // Forgets the last block without freeing it; a test that received a block has to release it
    // itself.
    static void reset() {
        allocations = 0;
        block = nullptr;
        size = 0;
        fail = false;
    }
};
const BlockAllocator kRecorder{Recorder::allocate, Recorder::release};

// The end is exclusive, so a pointer just past the last byte is outside. Null is outside too while
// a block is recorded.
bool inside(const void* p) {
    const char* c = static_cast<const char*>(p);
    return c >= Recorder::block && c < Recorder::block + Recorder::size;
}

// A text pointer inside the block whose NUL is inside it too.
::testing::AssertionResult text_inside(const char* p, const std::string& expected) {
    if (!p) return ::testing::AssertionFailure() << "null text";
    if (!inside(p)) return ::testing::AssertionFailure() << "text outside the block";
    size_t n = std::strlen(p);
    // Checking the start alone would miss a text whose terminator was not counted in the block
    // size.
    if (!inside(p + n)) return ::testing::AssertionFailure() << "NUL outside the block";
    if (expected != p)
        return ::testing::AssertionFailure() << "'" << p << "' != '" << expected << "'";
    return ::testing::AssertionSuccess();
}

// Sets all the optional parts, so each branch of the size and fill functions is taken.
MessageData letter() {
    MessageData d;
    d.subject = "Rapport";
    d.messageType = "IPM.Test";
    d.dateReceived = "2026/12/29 10:15";
    d.flags = MapiUnread | MapiReceiptRequested;
    d.originator = RecipientData{MapiOrig, "Anna Berg", "C=SE;A= ;P=ACME;S=Berg;"};
    d.recipients = {{MapiTo, "Bo", "C=SE;A= ;S=Bo;"},
                    {MapiCc, "", "C=SE;A= ;S=Cc;"},
                    {MapiBcc, "Dold", "C=SE;A= ;S=D;"}};
    d.noteText = "Hej\r\nrad två\r\n";
    d.files = {{"C:\\TEMP\\MAPIDLL1.TXT", "MAPIDLL1.TXT"},
               {"C:\\TEMP\\MAPIDLL2.BIN", "MAPIDLL2.BIN"}};
    return d;
}

class MessageBlock : public ::testing::Test {
  protected:
    // Clears the counters and the failure switch before each test, so that allocation counts start
    // at zero; TearDown does the same for whatever runs next.
    void SetUp() override { Recorder::reset(); }
    void TearDown() override { Recorder::reset(); }
};

TEST_F(MessageBlock, AFullLetterIsOneBlockWithEveryPointerInsideIt) {
    MessageData d = letter();
    MapiMessage* m = nullptr;
    ASSERT_EQ(BuildMessageBlock(d, kRecorder, &m), SuccessSuccess);
    EXPECT_EQ(Recorder::allocations, 1);
    // The allocator must be asked for exactly what the public size function reports.
    EXPECT_EQ(Recorder::size, MessageBlockSize(d));
    // The message structure has to sit at the very start, because the caller releases the whole
    // block through this pointer.
    ASSERT_EQ(static_cast<void*>(m), static_cast<void*>(Recorder::block));
    EXPECT_EQ(m->ulReserved, 0u);
    EXPECT_TRUE(text_inside(m->lpszSubject, "Rapport"));
    EXPECT_TRUE(text_inside(m->lpszMessageType, "IPM.Test"));
    EXPECT_TRUE(text_inside(m->lpszDateReceived, "2026/12/29 10:15"));
    EXPECT_TRUE(text_inside(m->lpszNoteText, d.noteText.value()));
    // The builder does not write this field, so null here shows that the 0xA5 filling was cleared.
    EXPECT_EQ(m->lpszConversationID, nullptr);
    EXPECT_EQ(m->flFlags, MapiUnread | MapiReceiptRequested);

    ASSERT_TRUE(inside(m->lpOriginator));
    EXPECT_EQ(m->lpOriginator->ulRecipClass, MapiOrig);
    EXPECT_TRUE(text_inside(m->lpOriginator->lpszName, "Anna Berg"));
    EXPECT_TRUE(text_inside(m->lpOriginator->lpszAddress, "C=SE;A= ;P=ACME;S=Berg;"));
    // nameAsEntryId is not set for this originator, so no entry ID may appear even though there is
    // a name.
    EXPECT_EQ(m->lpOriginator->lpEntryID, nullptr);

    ASSERT_EQ(m->nRecipCount, 3u);
    // Tests the first and the last entry; as the array is contiguous, the ones between them start
    // inside the block as well.
    ASSERT_TRUE(inside(m->lpRecips) && inside(m->lpRecips + 2));
    for (size_t i = 0; i < d.recipients.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m->lpRecips[i].ulRecipClass, d.recipients[i].recipClass);
        EXPECT_TRUE(text_inside(m->lpRecips[i].lpszName, d.recipients[i].name));
        EXPECT_TRUE(text_inside(m->lpRecips[i].lpszAddress, d.recipients[i].address));
        EXPECT_EQ(m->lpRecips[i].ulEIDSize, 0u);
    }
    ASSERT_EQ(m->nFileCount, 2u);
    ASSERT_TRUE(inside(m->lpFiles) && inside(m->lpFiles + 1));
    for (size_t i = 0; i < d.files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m->lpFiles[i].flFlags, 0u);
        EXPECT_EQ(m->lpFiles[i].nPosition, 0xFFFFFFFFu);
        EXPECT_EQ(m->lpFiles[i].lpFileType, nullptr);
        EXPECT_TRUE(text_inside(m->lpFiles[i].lpszPathName, d.files[i].pathName));
        EXPECT_TRUE(text_inside(m->lpFiles[i].lpszFileName, d.files[i].fileName));
    }
    // The structures come first and are laid out for their own alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m->lpRecips) % alignof(MapiRecipDesc), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m->lpFiles) % alignof(MapiFileDesc), 0u);
    // Recorder obtained the block from malloc and the heap allocator releases with free, so the
    // two fit together.
    HeapAllocator().release(m);
}

TEST_F(MessageBlock, EmptyListsHaveNoArrayAndCountZero) {
    // Envelope-only reads, messages without recipients or parts, a message
    // without note text or type: no count without an array behind it.
    MessageData d;
    d.subject = "";
    // Subject and date are not optional in the builder; they get a text even when the message
    // holds nothing else.
    d.dateReceived = "----";
    MapiMessage* m = nullptr;
    ASSERT_EQ(BuildMessageBlock(d, kRecorder, &m), SuccessSuccess);
    EXPECT_EQ(m->nRecipCount, 0u);
    EXPECT_EQ(m->lpRecips, nullptr);
    EXPECT_EQ(m->nFileCount, 0u);
    EXPECT_EQ(m->lpFiles, nullptr);
    EXPECT_EQ(m->lpOriginator, nullptr);
    EXPECT_EQ(m->lpszNoteText, nullptr);
    EXPECT_EQ(m->lpszMessageType, nullptr);
    // An empty subject is a pointer to "", in contrast to the absent note text and type above,
    // which are null.
    EXPECT_TRUE(text_inside(m->lpszSubject, ""));
    EXPECT_TRUE(text_inside(m->lpszDateReceived, "----"));
    HeapAllocator().release(m);
}

TEST_F(MessageBlock, AFailedAllocationHandsNothingOut) {
    Recorder::fail = true;
    // A recognisable non-null value that is never dereferenced; it shows that the builder left the
    // output alone instead of setting it to null.
    MapiMessage* sentinel = reinterpret_cast<MapiMessage*>(0x1234);
    MapiMessage* m = sentinel;
    EXPECT_EQ(BuildMessageBlock(letter(), kRecorder, &m), MapiEInsufficientMemory);
    EXPECT_EQ(m, sentinel);
    MapiRecipDesc* r = reinterpret_cast<MapiRecipDesc*>(0x1234);
    // The recipient builder has its own allocation check, so it is tested for the same promise.
    EXPECT_EQ(BuildRecipientBlock(letter().recipients, kRecorder, &r), MapiEInsufficientMemory);
    EXPECT_EQ(r, reinterpret_cast<MapiRecipDesc*>(0x1234));
}

// The true in each entry sets nameAsEntryId. With 64-bit pointers the block is 2 * 40 bytes of
// structures plus 5 + 17 + 5 + 8 bytes of text, 115 in all.
TEST_F(MessageBlock, ARecipientListNamesEachEntryByItsName) {
    std::vector<RecipientData> list = {{MapiTo, "anna", "C=SE;A= ;S=Berg;", true},
                                       {MapiCc, "team", "anna,bo", true}};
    MapiRecipDesc* r = nullptr;
    ASSERT_EQ(BuildRecipientBlock(list, kRecorder, &r), SuccessSuccess);
    EXPECT_EQ(Recorder::allocations, 1);
    EXPECT_EQ(Recorder::size, RecipientBlockSize(list));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].ulReserved, 0u);
        EXPECT_EQ(r[i].ulRecipClass, list[i].recipClass);
        EXPECT_TRUE(text_inside(r[i].lpszName, list[i].name));
        EXPECT_TRUE(text_inside(r[i].lpszAddress, list[i].address));
        // Compares addresses, not contents: the entry ID must be the name's own bytes and not a
        // second copy.
        EXPECT_EQ(r[i].lpEntryID, r[i].lpszName);
        EXPECT_EQ(r[i].ulEIDSize, list[i].name.size());
    }
    HeapAllocator().release(r);

    // Starts from a non-null value because an empty list must actively set null, unlike the
    // failure case, which leaves the pointer as it was.
    MapiRecipDesc* none = reinterpret_cast<MapiRecipDesc*>(0x1234);
    EXPECT_EQ(BuildRecipientBlock({}, kRecorder, &none), SuccessSuccess);
    EXPECT_EQ(none, nullptr);
    // Still the one allocation of the list above, so the empty list did not reach the allocator.
    EXPECT_EQ(Recorder::allocations, 1);
}

TEST(BlockRegistry, FreesOnlyBlocksItHandedOutAndEachOnce) {
    BlockRegistry reg;
    // Stack variables serve as mere addresses here. Take just returns the release function and
    // nobody calls it, so nothing tries to free them.
    int a = 0, b = 0;
    reg.Add(&a, Recorder::release);
    EXPECT_EQ(reg.Take(&b), nullptr);
    EXPECT_EQ(reg.Take(&a), &Recorder::release);
    // The second Take of the same address finds nothing, which is how a repeated free by a caller
    // can be told from the first.
    EXPECT_EQ(reg.Take(&a), nullptr);
    EXPECT_EQ(reg.size(), 0u);
}

} // namespace
} // namespace mapi
