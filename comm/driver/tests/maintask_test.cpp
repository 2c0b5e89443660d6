// The main task on the real kernel, over a scripted message store in
// place of the message-store user (entity 8): whole command files and the
// response lines they give.
#include "driver_fixture.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "driver/maintask.h"
#include "driver/msgfile.h"
#include "driver/oplines.h"
#include "driver/optable.h"
#include "lower/lower_entities.h"
#include "machines/ms_primitives.h"
#include "platform/env.h"
#include "platform/time.h"
#include "runtime/mbufio.h"
#include "runtime/profile.h"
#include "runtime/utctime.h"
#include "users/users.h"
#include "x400/ortext.h"
#include "x400/p2.h"
#include "x400/p7.h"

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using drv_test::DriverTest;
using drv_test::readFile;
using drv_test::writeFile;

namespace {

// Runs whole command files through the main task and compares the response file with the lines
// expected. A scripted store registers itself as the message-store user, takes each request off
// the kernel queue, records it and answers in the same call, so a test can check both what dorn
// wrote and what it sent. The store is one global object: the fixture resets it, a test then sets
// its entries and faults, and only after that starts a session. The later fixtures build on the
// same set-up, adding a users file or a table of profile settings.
const char* const kAnna = "S=Anna;A= ;C=SE";

// Reads from a scratch copy, so the caller's buffer keeps its content however the read treats its
// source. An empty buffer gives an empty string without a read.
std::string octets(const Mbuf* b) {
    MbufScratch copy;
    ErrWord err = 0;
    Mbuf_copy(copy.get(), b, err);
    std::string s(Mbuf_length(copy.get()), '\0');
    uint32_t n = static_cast<uint32_t>(s.size());
    if (n) Mbuf_read(copy.get(), s.data(), n, false, err);
    return s;
}

void put(Mbuf* b, const std::string& s) {
    ErrWord err = 0;
    Mbuf_append(b, s.data(), s.size(), err);
}

// What the scripted store saw of one request.
struct Seen {
    // The MS_ code of the request; kinds() puts these in a row to check the order of the traffic.
    int16_t kind;
    int16_t reference;
    int32_t sequence;             // fetch
    // Stays empty for requests other than a delete, so a loop over the numbers of every record
    // does nothing for those.
    std::vector<int32_t> numbers; // delete
    // Raw bytes of the two password fields: a bind shows its password in the first, a change of
    // password shows the new one there and the old one in the second.
    std::string password, oldPassword;
};

// The message store behind the stand-in for entity 8: numbered entries,
// answers at once, and the faults a test asks for.
struct Store {
    // Ordered by key, so a list names the entries in ascending number, which the expected response
    // lines and delete batches depend on.
    std::map<int32_t, std::string> entries; // sequence number -> encoded content
    // Counted up by accepted submits and by fill(). An entry a test writes straight into the map
    // does not move it, so after entries[5] the next submit still becomes entry 1.
    int32_t nextSequence = 1;
    std::vector<Seen> seen;
    // Counted down by each refusal: 1 refuses the first bind and lets a retry through, 2 refuses
    // the retry as well.
    int refuseBinds = 0;
    int16_t bindError = 0; // authentication-error
    // Counted from 1. Zero means no abort, because the fetch counter is already at least 1 when
    // the two are compared.
    int abortAtFetch = 0;  // the n-th fetch aborts the connection
    int fetches = 0;
    // An error set here wins even if the entry exists.
    std::map<int32_t, int32_t> fetchErrors; // sequence -> abstract-error code
    // Zero means the submit is accepted; the register and delete codes below work the same way.
    int32_t submitError = 0;
    int32_t registerError = 0;
    int32_t deleteError = 0;             // the code of a delete error
    std::vector<int32_t> deleteProblems; // numbers a delete error names
    int emptyPolls = 0;                  // poll lists answered empty before the entries
    bool rejectLists = false;
};
// Global because the kernel calls the entity through plain functions that get no pointer to the
// test. SetUp puts a fresh one in place, so no fault or entry carries over.
Store store;

// The members of one entry: its number and the attribute SET.
void entryMembers(Mbuf* out, int32_t sequence, bool withContent, ErrWord& err) {
    MbufScratch attributes, status, content;
    // This attribute is present in both lists and fetches; the content below is added for a fetch
    // only.
    Ber_putInteger(status.get(), 0, berTag(BER_INTEGER), err);
    drv_test::putAttribute(attributes.get(), {2, 6, 4, 3, 15}, status.get(), err);
    if (withContent) {
        MbufScratch raw;
        // Indexing would create a missing entry, so the caller must have checked that the number
        // exists, as the fetch branch does.
        put(raw.get(), store.entries[sequence]);
        Ber_putTagged(content.get(), raw.get(), false, berTag(BER_OCTET_STRING), err);
        drv_test::putAttribute(attributes.get(), {2, 6, 4, 3, 1}, content.get(), err);
    }
    // The number and the SET go into the output side by side with no wrapper. The list branch puts
    // a SEQUENCE round each pair, while the fetch branch hands the pair over bare.
    Ber_putInteger(out, sequence, berTag(BER_INTEGER), err);
    MbufScratch set;
    Ber_putTagged(set.get(), attributes.get(), true, berTag(BER_SET), err);
    Mbuf_appendMbuf(out, set.get(), err);
}

// Writes the two members of an identifier, the domain and the local part, one after the other and
// without an outer tag.
void mtsIdentifier(Mbuf* out, const char* local, ErrWord& err) {
    MbufScratch country, admd, c1, a1, gdi;
    Ber_putText(c1.get(), "SE", berTag(BER_PRINTABLE_STRING), err);
    Ber_putTagged(country.get(), c1.get(), true, berApp(1), err);
    Ber_putText(a1.get(), " ", berTag(BER_PRINTABLE_STRING), err);
    Ber_putTagged(admd.get(), a1.get(), true, berApp(2), err);
    // The country buffer now holds both the country and the administration domain, so the next
    // line can wrap the two together under one application tag.
    Mbuf_appendMbuf(country.get(), admd.get(), err);
    Ber_putTagged(out, country.get(), true, berApp(3), err);
    Ber_putText(out, local, berTag(BER_IA5_STRING), err);
}

std::vector<int32_t> integers(Mbuf* list, ErrWord& err) {
    std::vector<int32_t> out;
    // Decoding uses up the buffer it reads, so it works on a copy. The delete branch decodes the
    // same list a second time after the record has been made.
    MbufScratch copy;
    Mbuf_copy(copy.get(), list, err);
    while (!Ber_atEnd(copy.get()))
        out.push_back(Ber_getInteger(copy.get(), err));
    return out;
}

void answer(MsPrimitive& r, ErrWord& err) {
    // The sequence number is copied for every kind of request but means something for a fetch
    // only.
    Seen s{r.kind, r.reference, r.sequenceNumber, {}, octets(&r.password), octets(&r.oldPassword)};
    if (r.kind == MS_DELETE) s.numbers = integers(&r.sequenceNumbers, err);
    // Recorded before the answer is chosen, so refused, rejected and aborted requests show up in
    // the traffic too.
    store.seen.push_back(s);
    switch (r.kind) {
    case MS_BIND:
        if (store.refuseBinds > 0) {
            --store.refuseBinds;
            Ms_bindError(0, store.bindError, err);
        } else {
            Ms_bindResult(0, err);
        }
        break;
    case MS_UNBIND:
        Ms_unbindResult(0, err);
        break;
    case MS_SUBMIT: {
        // A refused submit stores nothing and uses up no sequence number.
        if (store.submitError) {
            MbufScratch parameter;
            Ms_submitError(0, r.reference, store.submitError, parameter.get(), err);
            break;
        }
        // An accepted message becomes an entry at once, whoever it is addressed to, so a later
        // line of the same command file can list or fetch it.
        int32_t n = store.nextSequence++;
        store.entries[n] = octets(&r.content);
        MbufScratch id, time;
        // The local part follows the entry number, so the first submit is answered with L1 and the
        // second with L2.
        mtsIdentifier(id.get(), ("L" + std::to_string(n)).c_str(), err);
        // A fixed time, so the tests can spell out the whole Submitted line.
        Mbuf_appendString(time.get(), "261226120000Z", err);
        Ms_submitResult(0, r.reference, id.get(), time.get(), err);
        break;
    }
    case MS_LIST: {
        // Checked first, so the rejection holds for a plain LIST and for the list that works out a
        // selection such as NEW.
        if (store.rejectLists) {
            Ms_rejectIndication(0, r.reference, 2, 0, err);
            break;
        }
        MbufScratch entries;
        // Only a list that asks for attributes uses up an empty answer. With emptyPolls at 1, the
        // first such list comes back empty and the second one shows the entries.
        bool poll = Mbuf_length(&r.attributes) > 0 && store.emptyPolls > 0;
        if (poll)
            --store.emptyPolls;
        else
            for (auto& e : store.entries) {
                // The selection in the request is not looked at: each list gives all the entries
                // there are.
                MbufScratch members;
                entryMembers(members.get(), e.first, false, err);
                Ber_putTagged(entries.get(), members.get(), true, berTag(BER_SEQUENCE), err);
            }
        Ms_listResult(0, r.reference, 0, entries.get(), err);
        break;
    }
    case MS_FETCH: {
        // Counted before the comparison, so the aborted fetch is itself the n-th. With
        // abortAtFetch at 7, six fetches are answered and the seventh breaks the connection.
        ++store.fetches;
        if (store.fetches == store.abortAtFetch) {
            Ms_abortIndication(0, err);
            break;
        }
        auto fault = store.fetchErrors.find(r.sequenceNumber);
        // Two ways to fail: a code the test set for this number, or 28 when there is no such
        // entry. The abort above comes first, so it also hits a fetch that would have failed here.
        if (fault != store.fetchErrors.end() || !store.entries.count(r.sequenceNumber)) {
            MbufScratch parameter;
            Ms_fetchError(0, r.reference, fault != store.fetchErrors.end() ? fault->second : 28,
                          parameter.get(), err);
            break;
        }
        // The numbers buffer stays empty: the result carries this one entry and nothing about
        // others.
        MbufScratch entry, numbers;
        entryMembers(entry.get(), r.sequenceNumber, true, err);
        Ms_fetchResult(0, r.reference, entry.get(), numbers.get(), 0, err);
        break;
    }
    case MS_DELETE: {
        // A delete error erases nothing, not even the numbers it does not name.
        if (store.deleteError) {
            // DeleteError: [0] a list of problems {[0] problem, [1] number}.
            MbufScratch problems, parameter;
            for (int32_t n : store.deleteProblems) {
                MbufScratch item, p, q, pv, qv;
                // For entry 2 the item becomes a SEQUENCE of [0] INTEGER 1 and [1] INTEGER 2. The
                // problem value is the same for each number named.
                Ber_putInteger(pv.get(), 1, berTag(BER_INTEGER), err);
                Ber_putTagged(p.get(), pv.get(), true, berCtx(0), err);
                Ber_putInteger(qv.get(), n, berTag(BER_INTEGER), err);
                Ber_putTagged(q.get(), qv.get(), true, berCtx(1), err);
                // Joins the second member to the first, so that p holds both when the SEQUENCE is
                // put round it.
                Mbuf_appendMbuf(p.get(), q.get(), err);
                Ber_putTagged(item.get(), p.get(), true, berTag(BER_SEQUENCE), err);
                Mbuf_appendMbuf(problems.get(), item.get(), err);
            }
            MbufScratch wrapped;
            Ber_putTagged(wrapped.get(), problems.get(), true, berCtx(0), err);
            Ber_putTagged(parameter.get(), wrapped.get(), true, berTag(BER_SET), err);
            Ms_deleteError(0, r.reference, store.deleteError, parameter.get(), err);
            break;
        }
        // Erasing a number that is not in the map does nothing, so an unknown number is still
        // answered with success.
        for (int32_t n : integers(&r.sequenceNumbers, err))
            store.entries.erase(n);
        Ms_deleteResult(0, r.reference, err);
        break;
    }
    case MS_REGISTER:
        if (store.registerError) {
            MbufScratch parameter;
            Ms_registerError(0, r.reference, store.registerError, parameter.get(), err);
        } else {
            Ms_registerResult(0, r.reference, err);
        }
        break;
    default:
        break;
    }
}

// Reports work only while a request waits in the queue from the main task. The event number is
// fixed, as the handler does not look at it.
void storeEvent(short instance, short* event, void*, char* have, ErrWord& err) {
    err = 0;
    *event = 2;
    *have = OSI_downCount(ENTITY_MS_USER, instance, err) > 0;
}

// Takes one request per call, answers it, frees it, and asks to be scheduled again if more are
// waiting.
void storeHandle(short instance, short*, OsiInstance*, void*, ErrWord& err) {
    err = 0;
    MsPrimitive r;
    // The request must be initialised before the kernel fills it; the kind given here is only a
    // start value that the received request replaces.
    Ms_initRequest(MS_UNBIND, &r, err);
    OSI_getDown(ENTITY_MS_USER, instance, &r, err);
    // The error is caught here and not let through, so that the request is freed on the failing
    // path too.
    ErrWord code = Err_protect([&] { answer(r, err); });
    ErrWord ignored = 0;
    // Runs under its own guard with its own error word, so a failure while freeing cannot hide the
    // code from the answer.
    Err_protect([&] { Ms_freeRequest(&r, ignored); });
    // Passed on only now, after the request has been given back.
    if (code != 0) Err_fail(err, code);
    // Needed because only one request was taken; without it a second one queued in the meantime
    // could be left waiting.
    if (OSI_downCount(ENTITY_MS_USER, instance, err) > 0) OSI_schedule(ENTITY_MS_USER, instance);
}

// Built once by a function called on the spot. The descriptor starts zeroed, so whatever is not
// set below stays null or zero.
const OsiEntityDesc kStoreDesc = [] {
    OsiEntityDesc d{};
    d.name = "scripted message store";
    d.logModule = MS_USER_MODULE;
    d.getEvent = storeEvent;
    d.handle = storeHandle;
    d.stateSize = 8; // keeps the records of the entity block aligned
    // The queue sizes must match the types the handler and the Ms_ functions use: requests go down
    // as MsPrimitive, answers come up as MsIndication.
    d.downSize = sizeof(MsPrimitive);
    d.upSize = sizeof(MsIndication);
    d.releaseDown = Ms_freeRequest;
    d.releaseUp = Ms_freeIndication;
    d.compareDown = Ms_comparePriority;
    return d;
}();

void createStore(short instances, ErrWord& err) {
    OSI_createInstances(ENTITY_MS_USER, instances, &kStoreDesc, ENTITY_MAIN_TASK, err);
}

class MainTaskTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        store = Store{};
        // Ends whatever kernel state an earlier test left, before the entity table is filled anew.
        OSI_shutdown();
        LowerEntities_reset();
        Log_initErrorQueue();
        // Clears all rows so that only the store and the main task are created; the real layers
        // below the message store never start.
        for (auto& row : EntityCreateTable)
            row = nullptr;
        // The store is entity 8 and sits in row 7, as the table counts from 0.
        EntityCreateTable[7] = createStore;
        EntityCreateTable[8] = MainTask_create;
        LogonRecord rec{};
        std::snprintf(rec.ownAddress, sizeof rec.ownAddress, "%s", kAnna);
        std::snprintf(rec.msPassword, sizeof rec.msPassword, "msSecret");
        std::snprintf(rec.language, sizeof rec.language, "SE");
        // Two different passwords are in play: this one is the user's local password, while the
        // one in the record is what the bind sends to the message store.
        Sess_setFromUserRecord("anna", "Hemlig42", rec);
        Main_parseFetchAttributes("ContentLength Priority P7Originator SubmissionTime CreationTime",
                                  err);
        Main_parseListAttributes("P7Originator P2Subject ContentLength Priority", err);
        // Off unless a test turns it on; otherwise a message that asks for a receipt would add a
        // submit to the traffic.
        Main_settings().acknowledgeAutomatically = false;
        // Entries are deleted only where a command line says so.
        Main_settings().deleteAfterFetch = false;
        writeFile("one.txt", "Hej Anna!\n");
        // Both sample messages go from Anna to herself and share the same body file.
        writeFile("m1.txt", std::string("LOCAL_ID = \"L-1\"\nPRIMARY = \"") + kAnna +
                                "\"\nP7_RECIPIENT = \"" + kAnna +
                                "\"\nSUBJECT = \"Ett\"\nBODYPART = IA5TEXT one.txt\n");
        // The subject holds a single byte above ASCII, which the tests expect back unchanged in
        // the response lines and in the fetched header file.
        writeFile("m2.txt", std::string("LOCAL_ID = \"L-2\"\nPRIMARY = \"") + kAnna +
                                "\"\nP7_RECIPIENT = \"" + kAnna +
                                "\"\nSUBJECT = \"Tv\xe5\"\nBODYPART = IA5TEXT one.txt\n");
    }
    void TearDown() override {
        OSI_shutdown();
        // The hooks point at functions of the main task, so they are taken out along with the
        // kernel.
        OSI_setLoopHooks({});
        for (auto& row : EntityCreateTable)
            row = nullptr;
        MainTask_reset();
        Prof_reset();
        DriverTest::TearDown();
    }
    // Runs the command file with the profile lines; answers the response
    // file's text.
    std::string session(const std::string& commands, const std::string& profile = "") {
        // The profile text lands inside the communication section, but it may open further
        // sections of its own, as the UserSection batch case does.
        writeFile("quorvat.ini", "[communication]\n" + profile);
        // Guarded, so an error in the profile fails the test as an unequal code.
        EXPECT_EQ(Err_protect([&] { Prof_push("quorvat.ini", err); }), 0);
        // The list of section names ends with a null pointer.
        static const char* const sections[] = {"communication", nullptr};
        Prof_setSections(sections, err);
        writeFile("dorn.cmd", commands);
        RspFile_open("dorn.rsp", err);
        // The first pass answers the number of operations, so an empty command file gives 0.
        bool operations = CmdFile_firstPass("dorn.cmd", err) != 0;
        // With no operations the kernel still runs if a new password is waiting, since that change
        // needs a logon of its own. With neither, the response file stays as the first pass left
        // it.
        if (operations || *Sess_newPassword()) {
            // The finished test is what ends the loop below; the third hook lets the main task
            // write its own line when the run aborts.
            OSI_setLoopHooks({MainTask_isFinished, nullptr, MainTask_reportAbort, nullptr});
            OSI_initEntities(1, err);
            OSI_schedule(ENTITY_MAIN_TASK, 0);
            OSI_readTimeSlice(1, err);
            OSI_run(10, 5, err);
        }
        // Closed before the file is read back, so that the text is complete.
        RspFile_closeAll(err);
        return readFile(dir / "dorn.rsp");
    }
    // The content of a message description, as the SUBMIT line builds it.
    std::string content(const char* description) {
        // Uses its own command and response files, so call it before session(), which opens its
        // own pair.
        RspFile_open("c.rsp", err);
        writeFile("c.cmd", std::string("SUBMIT : ") + description + "\n");
        EXPECT_EQ(CmdFile_firstPass("c.cmd", err), 1);
        CmdFile_nextOperation(err);
        CmdFile_nextOperation(err);
        CmdOperationArgs args;
        CmdArgs_init(&args);
        // The fields and arguments must be initialised before the parse and freed after it.
        SubmissionFields fields;
        SubmissionFields_init(&fields);
        EXPECT_EQ(CmdFile_parseSubmit(&args, &fields, err), 0);
        // Copied out as a string before the fields that own the buffer are freed.
        std::string c = octets(&fields.content);
        SubmissionFields_free(&fields);
        CmdArgs_free(&args);
        RspFile_closeAll(err);
        // Without these resets the session that follows would start from the state of this small
        // command file.
        CmdFile_reset();
        RspFile_reset();
        return c;
    }
    // Adds entries with the same content directly, without a submit, so nothing is recorded. On a
    // fresh store, fill(3) gives entries 1 to 3.
    void fill(int count) {
        std::string c = content("m1.txt");
        for (int i = 0; i < count; ++i)
            store.entries[store.nextSequence++] = c;
    }
    // The response lines with header-file names and times made generic.
    static std::vector<std::string> lines(const std::string& rsp) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < rsp.size()) {
            size_t end = rsp.find("\r\n", start);
            // A last line without a line end still counts. Text that ends in a line end gives no
            // extra empty line.
            if (end == std::string::npos) end = rsp.size();
            std::string line = rsp.substr(start, end - start);
            // Header names are eight letters that differ from run to run, so they become H.hdr.
            // Submission times are left as they stand, as the store gives a fixed one. A test that
            // needs the real file name must search the raw text.
            line = std::regex_replace(line, std::regex("[a-z]{8}\\.hdr"), "H.hdr");
            out.push_back(line);
            start = end + 2;
        }
        return out;
    }
    std::vector<int16_t> kinds() const {
        std::vector<int16_t> k;
        for (const Seen& s : store.seen)
            k.push_back(s.kind);
        return k;
    }
};

using Lines = std::vector<std::string>;

TEST_F(MainTaskTest, AWholeSessionSubmitsListsFetchesAndDeletes) {
    // The two submits become entries 1 and 2, which the list, the fetch and the delete then work
    // on.
    std::string rsp = session("SUBMIT : m1.txt\nSUBMIT : m2.txt\nLIST : NEW\nFETCH : 2\n"
                              "DELETE : 1\n");
    EXPECT_EQ(lines(rsp), (Lines{
                              "Logon : \"anna\" 0 (OK)",
                              "Submitting : \"L-1\" (\"Ett\")",
                              "Submitted : \"L-1\" 0 (OK) \"L1\" 261226120000Z",
                              "Submitting : \"L-2\" (\"Tv\xe5\")",
                              "Submitted : \"L-2\" 0 (OK) \"L2\" 261226120000Z",
                              "Listed : 1 0 (OK) H.hdr",
                              "Listed : 2 0 (OK) H.hdr",
                              "Fetching : 2",
                              "Fetched : 2 0 (OK) H.hdr",
                              "Deleted : 1 0 (OK)",
                          }))
        << rsp;
    // One bind and one unbind enclose the whole file, and the requests keep the order of the
    // command lines.
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_SUBMIT, MS_SUBMIT, MS_LIST, MS_FETCH,
                                             MS_DELETE, MS_UNBIND}));
    EXPECT_EQ(store.seen[0].password, "msSecret");
    EXPECT_EQ(store.entries.count(1), 0u);
    EXPECT_EQ(Exit_code(), 0);
    EXPECT_EQ(MainTask_lastOperationReference(), 6);
    // The fetched message is whole on disk.
    std::string header = rsp.substr(rsp.find("Fetched : 2 0 (OK) ") + 19, 12);
    std::string text = readFile(dir / header);
    EXPECT_NE(text.find("MS_ENTRY_NO = 2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SUBJECT = \"Tv\xe5\""), std::string::npos) << text;
}

TEST_F(MainTaskTest, ARefusedLogonEndsTheSessionWithItsReason) {
    store.refuseBinds = 1;
    store.bindError = 2;
    // The list is never sent, and as no association came about there is no unbind either.
    std::string rsp = session("LIST : NEW\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 3 (The message store is unavailable)"})) << rsp;
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND}));
    EXPECT_EQ(Exit_code(), 1);
}

// A users file with anna, whose stored message-store password the change
// of password replaces.
class PasswordTest : public MainTaskTest {
  protected:
    void SetUp() override {
        MainTaskTest::SetUp();
        users::UsersDatRecord r;
        ASSERT_EQ(users::set_user_name(r, "anna"), 0);
        ASSERT_EQ(users::set_local_password(r, "Hemlig42", 1), 0);
        ASSERT_EQ(users::set_ms_password(r, "msSecret"), 0);
        ASSERT_EQ(users::set_or_address(r, kAnna), 0);
        ASSERT_EQ(users::set_language(r, "SE"), 0);
        int16_t index = users::kNoSuchUser;
        ASSERT_EQ(users::write_user((dir / "users.dat").string(), r, &index), 0);
        // This alone makes session() run the kernel for an empty command file.
        Sess_setNewPassword("nyttLosen7");
    }
    // Reads the record back with Anna's original local password, not the one the session holds, so
    // a test may change the session's password first.
    std::string storedPassword() {
        users::UsersDatRecord r;
        int16_t index = users::kNoSuchUser;
        EXPECT_EQ(users::Users_find("anna", "Hemlig42", (dir / "users.dat").string(), &r, &index),
                  0);
        std::string pw;
        users::get_ms_password(r, &pw);
        return pw;
    }
};

TEST_F(PasswordTest, ANewPasswordIsRegisteredAfterTheLogon) {
    std::string rsp = session("");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 0 (OK)", "Change-password : 0 (OK)"})) << rsp;
    // The change is a request of its own between the logon and the unbind.
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_REGISTER, MS_UNBIND}));
    EXPECT_EQ(store.seen[1].password, "nyttLosen7");
    // The store gets the old password along with the new one. The users file and the running
    // session take the new one after the store has accepted it.
    EXPECT_EQ(store.seen[1].oldPassword, "msSecret");
    EXPECT_EQ(storedPassword(), "nyttLosen7");
    EXPECT_STREQ(Sess_msPassword(), "nyttLosen7");
    // The new password must not show up in the response file.
    EXPECT_EQ(rsp.find("nyttLosen7"), std::string::npos);
}

TEST_F(PasswordTest, ARefusedBindIsRetriedOnceWithTheNewPassword) {
    // One refusal, then the store accepts. This covers a message store that already has the new
    // password while the users file still holds the old one.
    store.refuseBinds = 1;
    std::string rsp = session("LIST : NEW\n");
    EXPECT_EQ(lines(rsp),
              (Lines{"Logon : \"anna\" 0 (OK)", "Change-password : 0 (OK)", "Listed : NONE"}))
        << rsp;
    // No register request: the bind that succeeded with the new password counts as the change, so
    // it is only stored and reported.
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_BIND, MS_LIST, MS_UNBIND}));
    EXPECT_EQ(store.seen[0].password, "msSecret");
    EXPECT_EQ(store.seen[1].password, "nyttLosen7");
    EXPECT_EQ(storedPassword(), "nyttLosen7");
}

TEST_F(PasswordTest, TheRetryRefusedAsWellEndsTheSession) {
    // Both passwords are refused, so a single Logon line with the reason is written, the stored
    // password stays, and there is no unbind.
    store.refuseBinds = 2;
    std::string rsp = session("LIST : NEW\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 1 (Authentication error)"})) << rsp;
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_BIND}));
    EXPECT_EQ(storedPassword(), "msSecret");
    EXPECT_EQ(Exit_code(), 1);
}

// A far side that accepted the association without a bind result is not
// asked again with the new password.
TEST_F(PasswordTest, ABindWithoutABindResultIsNotRetried) {
    store.refuseBinds = 1;
    // This code stands for a broken protocol and not for a refused password, so the one retry must
    // not be used.
    store.bindError = MS_BIND_PROTOCOL_VIOLATION;
    std::string rsp = session("LIST : NEW\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 255 (The message store broke the protocol)"}))
        << rsp;
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND}));
    EXPECT_EQ(storedPassword(), "msSecret");
    EXPECT_EQ(Exit_code(), 1);
}

TEST_F(PasswordTest, ARefusedChangeOfPasswordKeepsTheOldOne) {
    // The logon itself has succeeded, so the session reports both lines and leaves the users file
    // alone.
    store.registerError = 22;
    std::string rsp = session("");
    EXPECT_EQ(lines(rsp),
              (Lines{"Logon : \"anna\" 0 (OK)", "Change-password : 3 (Authentication error)"}))
        << rsp;
    EXPECT_EQ(storedPassword(), "msSecret");
}

// The message store takes the new password, the users file cannot: the
// line says so instead of reporting success.
const Lines kPasswordNotStored = {"Logon : \"anna\" 0 (OK)",
                                  "Change-password : 255 (The new password holds in the message "
                                  "store but could not be stored in the users file)"};

TEST_F(PasswordTest, ANewPasswordWithoutAUsersFileIsReported) {
    // Removed after the set-up wrote it, so the register request succeeds and only the storing
    // step fails.
    std::filesystem::remove(dir / "users.dat");
    std::string rsp = session("");
    EXPECT_EQ(lines(rsp), kPasswordNotStored) << rsp;
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_REGISTER, MS_UNBIND}));
}

TEST_F(PasswordTest, ANewPasswordForAUserTheFileDoesNotKnowIsReported) {
    // With another local password in the session, the record for Anna is no longer found, although
    // the file exists.
    Sess_setPassword("Fel");
    std::string rsp = session("");
    EXPECT_EQ(lines(rsp), kPasswordNotStored) << rsp;
    Sess_setPassword("Hemlig42");
    EXPECT_EQ(storedPassword(), "msSecret");
}

// Fetches of a selection with delete-after-fetch, in the batches of the
// table, and the limits of the profile.
struct BatchCase {
    // Also becomes the last part of the test's name, so it must consist of letters, digits or
    // underscores.
    const char* name;
    // Lines added to the communication section of the profile.
    const char* profile;
    std::vector<std::vector<int32_t>> deletes; // the numbers of each delete, in order
};

class BatchTest : public MainTaskTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchTest, TwelveEntriesAreFetchedAndDeletedInBatches) {
    fill(12);
    // The closing list shows from the store's side that nothing is left.
    std::string rsp = session("FETCH : NEW DELETE\nLIST : NEW\n", GetParam().profile);
    Lines got = lines(rsp);
    int fetched = 0, deleted = 0;
    for (const std::string& l : got) {
        // A search from the end limited to position 0 is a test for a prefix. Each matching line
        // adds 1.
        fetched += l.rfind("Fetched : ", 0) == 0 && l.find(" 0 (OK) H.hdr") != std::string::npos;
        deleted += l.rfind("Deleted : ", 0) == 0 && l.find(" 0 (OK)") != std::string::npos;
    }
    EXPECT_EQ(fetched, 12) << rsp;
    EXPECT_EQ(deleted, 12) << rsp;
    EXPECT_EQ(got.back(), "Listed : NONE") << rsp;
    std::vector<std::vector<int32_t>> deletes;
    for (const Seen& s : store.seen)
        if (s.kind == MS_DELETE) deletes.push_back(s.numbers);
    // Compares the grouping as well as the numbers: 12 entries in batches of 5 must come as 5, 5
    // and 2.
    EXPECT_EQ(deletes, GetParam().deletes);
    // Every entry is fetched before the delete that takes it.
    std::vector<int32_t> fetchedSoFar;
    for (const Seen& s : store.seen) {
        if (s.kind == MS_FETCH) fetchedSoFar.push_back(s.sequence);
        // Only deletes have numbers here. Each must already be among those fetched, or an entry
        // would be lost before it was read.
        for (int32_t n : s.numbers)
            EXPECT_NE(std::find(fetchedSoFar.begin(), fetchedSoFar.end(), n), fetchedSoFar.end());
    }
    EXPECT_TRUE(store.entries.empty());
}

// Without settings a batch holds 5 entries. Max_Fetch changes the size, so 4 gives three even
// batches and 12 gives one, while a higher Outstanding_Operations leaves the grouping as it is. In
// the last case Anna's own section, with 4, wins over the 12 of the common one, and the section of
// another user has no effect.
INSTANTIATE_TEST_SUITE_P(
    Limits, BatchTest,
    ::testing::Values(
        BatchCase{"Defaults", "", {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12}}},
        BatchCase{"MaxFetch4", "Max_Fetch=4\n", {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}},
        BatchCase{"ThreeOutstanding",
                  "Max_Fetch=5\nOutstanding_Operations=3\n",
                  {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12}}},
        BatchCase{"OneBatch",
                  "Max_Fetch=12\nOutstanding_Operations=4\n",
                  {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
        // The user's own section comes first.
        BatchCase{"UserSection",
                  "Max_Fetch=12\n[user.anna]\nMax_Fetch=4\n[user.bo]\nMax_Fetch=3\n",
                  {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

// Without DELETE the entries stay in the store, and each Fetching line is followed by its own
// Fetched line before the next starts.
TEST_F(MainTaskTest, ASelectionWithoutDeleteIsFetchedEntryByEntry) {
    fill(3);
    std::string rsp = session("FETCH : NEW\n");
    EXPECT_EQ(lines(rsp),
              (Lines{"Logon : \"anna\" 0 (OK)", "Fetching : 1", "Fetched : 1 0 (OK) H.hdr",
                     "Fetching : 2", "Fetched : 2 0 (OK) H.hdr", "Fetching : 3",
                     "Fetched : 3 0 (OK) H.hdr"}))
        << rsp;
    EXPECT_EQ(store.entries.size(), 3u);
}

TEST_F(MainTaskTest, AnAbortInTheMiddleOfAFetchKeepsWhatWasFetchedAndDeletesNothingElse) {
    fill(7);
    // With batches of five, the first five entries are fetched and deleted, the sixth is fetched,
    // and the seventh fetch is cut off. Entry 6 stays because its batch never reached the delete.
    store.abortAtFetch = 7;
    std::string rsp = session("FETCH : NEW DELETE\nLIST : NEW\n");
    Lines got = lines(rsp);
    ASSERT_FALSE(got.empty());
    // The abort is the last line, so the LIST after it is not carried out.
    EXPECT_EQ(got.back(), "Aborted : 3023:0200 (The connection to the message store was aborted)")
        << rsp;
    EXPECT_EQ(Exit_code(), 1);
    // Entries 1 to 5 were fetched and deleted as one batch, 6 fetched and
    // kept; the fetch of 7 was cut off.
    std::vector<std::vector<int32_t>> deletes;
    for (const Seen& s : store.seen)
        if (s.kind == MS_DELETE) deletes.push_back(s.numbers);
    EXPECT_EQ(deletes, (std::vector<std::vector<int32_t>>{{1, 2, 3, 4, 5}}));
    EXPECT_EQ(store.entries.count(6), 1u);
    EXPECT_EQ(store.entries.count(7), 1u);
    // Works on the raw text, because lines() would have replaced the file names needed to open
    // each header.
    std::regex fetched("Fetched : ([0-9]+) 0 \\(OK\\) ([a-z]{8}\\.hdr)");
    int count = 0;
    for (std::sregex_iterator it(rsp.begin(), rsp.end(), fetched), end; it != end; ++it) {
        ++count;
        std::string header = readFile(dir / (*it)[2].str());
        EXPECT_NE(header.find("MS_ENTRY_NO = " + (*it)[1].str() + "\r\n"), std::string::npos);
        EXPECT_NE(header.find("BODYPART = IA5TEXT"), std::string::npos) << header;
    }
    // Six complete messages: the five deleted ones, which now exist only on disk, and entry 6.
    EXPECT_EQ(count, 6);
    EXPECT_EQ(kinds().back(), MS_FETCH); // no unbind after the abort
}

// An IPM whose second body part has a kind without a file format.
std::string ipmWithUnknownPart(ErrWord& err) {
    // Turns Anna's address into an encoded name; the identifier, the originator and the recipient
    // each get their own.
    auto name = [&](Mbuf* out) {
        MbufScratch t;
        Mbuf_appendString(t.get(), kAnna, err);
        OrText_toORName(t.get(), out, false, true, err);
    };
    // Several of these stay empty and are passed on that way for the optional parts of the
    // heading.
    MbufScratch user, relative, thisIpm, formal, none1, none2, originator, primary, rformal, r1, r2;
    name(user.get());
    Mbuf_appendString(relative.get(), "X-1", err);
    P2_putIpmIdentifier(thisIpm.get(), user.get(), relative.get(), err);
    name(formal.get());
    P2_putOrDescriptor(originator.get(), formal.get(), none1.get(), none2.get(), err);
    name(rformal.get());
    P2_putRecipientSpecifier(primary.get(), rformal.get(), r1.get(), r2.get(), false, false, false,
                             false, err);
    MbufScratch copy, bcc, replied, subject, heading, body, text, ipm;
    P2_putHeading(heading.get(), thisIpm.get(), originator.get(), primary.get(), copy.get(),
                  bcc.get(), replied.get(), subject.get(), 1, 4, false, true, err);
    Mbuf_appendString(text.get(), "Hej", err);
    P2_putIa5TextBodyPart(body.get(), text.get(), P2_REPERTOIRE_IA5, err);
    // Appended to the same body after the text part, which makes it the second body part.
    Ber_putText(body.get(), "odd", berCtx(20), err);
    P2_putIpm(ipm.get(), heading.get(), body.get(), false, err);
    return octets(ipm.get());
}

TEST_F(MainTaskTest, AnEntryWithABodyPartThatWasNotStoredIsNotDeleted) {
    // Written straight into the map under number 3, so fill() below still begins at 1.
    store.entries[3] = ipmWithUnknownPart(err);
    fill(1); // entry 1
    // Both lines ask for a delete, but only entry 1 gets one. Entry 3 is reported as fetched, yet
    // deleting it would lose the part that has no file.
    std::string rsp = session("FETCH : 3 DELETE\nFETCH : 1 DELETE\n");
    EXPECT_EQ(lines(rsp),
              (Lines{"Logon : \"anna\" 0 (OK)", "Fetching : 3", "Fetched : 3 0 (OK) H.hdr",
                     "Fetching : 1", "Fetched : 1 0 (OK) H.hdr", "Deleted : 1 0 (OK)"}))
        << rsp;
    EXPECT_EQ(store.entries.count(3), 1u);
    std::string header = rsp.substr(rsp.find("Fetched : 3 0 (OK) ") + 19, 12);
    std::string text = readFile(dir / header);
    // The first 9 characters of the header's name are the eight letters and the dot, so the
    // body-part file has the same name with 002 in place of hdr.
    EXPECT_NE(text.find("BODYPART = IA5TEXT " + header.substr(0, 9) + "002"), std::string::npos)
        << text;
}

TEST_F(MainTaskTest, OperationErrorsGiveOneLineEachAndTheSessionGoesOn) {
    fill(3);
    store.fetchErrors[2] = 24; // fetch restriction
    // Three cases in a row: entry 2 has a fault set, entry 9 does not exist, and entry 1 works. A
    // failed fetch gives a line with its reason and the next command still runs.
    std::string rsp = session("FETCH : 2\nFETCH : 9\nFETCH : 1 DELETE\n");
    EXPECT_EQ(lines(rsp),
              (Lines{"Logon : \"anna\" 0 (OK)", "Fetching : 2", "Fetched : 2 3 (Fetch restriction)",
                     "Fetching : 9", "Fetched : 9 7 (Sequence number error)", "Fetching : 1",
                     "Fetched : 1 0 (OK) H.hdr", "Deleted : 1 0 (OK)"}))
        << rsp;
    EXPECT_EQ(kinds().back(), MS_UNBIND);
}

TEST_F(MainTaskTest, ASubmitErrorIsReportedByItsIndex) {
    // The store's code 4 comes out as 3 in the response line: the numbers of the protocol and of
    // the response file are separate.
    store.submitError = 4; // originator invalid
    std::string rsp = session("SUBMIT : m1.txt\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 0 (OK)", "Submitting : \"L-1\" (\"Ett\")",
                                 "Submitted : \"L-1\" 3 (Originator invalid)"}))
        << rsp;
}

TEST_F(MainTaskTest, ADeleteErrorNamesOnlySomeOfTheNumbers) {
    fill(3);
    store.deleteError = 23;
    // The problem list names entry 2 only, so 1 and 3 are reported as deleted and 2 with the
    // error.
    store.deleteProblems = {2};
    std::string rsp = session("DELETE : NEW\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 0 (OK)", "Deleted : 1 0 (OK)",
                                 "Deleted : 2 2 (Delete error)", "Deleted : 3 0 (OK)"}))
        << rsp;
    // NEW has to be turned into numbers first, hence the list; then one delete carries all three.
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_LIST, MS_DELETE, MS_UNBIND}));
}

TEST_F(MainTaskTest, ARejectedListIsReportedAndTheSessionEnds) {
    store.rejectLists = true;
    // Both commands depend on a list. No entry number is known when it is rejected, so the lines
    // show -1, and the second command is still tried.
    std::string rsp = session("LIST : NEW\nFETCH : NEW\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 0 (OK)",
                                 "Listed : -1 1 (The message store rejected the operation)",
                                 "Fetched : -1 1 (The message store rejected the operation)"}))
        << rsp;
    EXPECT_EQ(kinds().back(), MS_UNBIND);
}

TEST_F(MainTaskTest, ACommandFileErrorStopsTheOperationsButUnbinds) {
    fill(2);
    // The second line is at fault. The fetch before it is completed and reported, the one after it
    // never starts, and the logon is still ended with an unbind.
    std::string rsp = session("FETCH : 1\nDELETE : 7 x\nFETCH : 2\n");
    Lines got = lines(rsp);
    ASSERT_EQ(got.size(), 4u) << rsp;
    EXPECT_EQ(got[2], "Fetched : 1 0 (OK) H.hdr");
    EXPECT_EQ(got[3].rfind("ERROR : 3100:0203 2 dorn.cmd 2 ", 0), 0u) << rsp;
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_FETCH, MS_UNBIND}));
    // The exit code is the same 2 that follows the error code in the line.
    EXPECT_EQ(Exit_code(), 2);
}

TEST_F(MainTaskTest, AnIncludeWaitsForTheOperationsBeforeIt) {
    fill(2);
    writeFile("sub.cmd", "FETCH : 2\n");
    // Four operations may be outstanding, so only the include itself keeps the fetches apart:
    // fetch 1 must be reported before the Included line.
    std::string rsp =
        session("FETCH : 1\nINCLUDE : sub.cmd sub.rsp\nLIST : NEW\n", "Outstanding_Operations=4\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 0 (OK)", "Fetching : 1",
                                 "Fetched : 1 0 (OK) H.hdr", "Included : sub.cmd sub.rsp 0 (OK)",
                                 "Listed : 1 0 (OK) H.hdr", "Listed : 2 0 (OK) H.hdr"}))
        << rsp;
    // The lines of the included file go to its own response file, without a new Logon line, as the
    // same connection is used.
    EXPECT_EQ(lines(readFile(dir / "sub.rsp")),
              (Lines{"Fetching : 2", "Fetched : 2 0 (OK) H.hdr"}));
}

TEST_F(MainTaskTest, WaitAndFetchPollsUntilEntriesArrive) {
    fill(1);
    // The entry exists from the start, but the first poll is answered empty, so a second list is
    // needed before the fetch.
    store.emptyPolls = 1;
    std::string rsp = session("WAITANDFETCH : NEW POLL = 1 , 30\n");
    EXPECT_EQ(lines(rsp),
              (Lines{"Logon : \"anna\" 0 (OK)", "Fetching : 1", "Fetched : 1 0 (OK) H.hdr"}))
        << rsp;
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_LIST, MS_LIST, MS_FETCH, MS_UNBIND}));
}

TEST_F(MainTaskTest, WaitAndFetchWithNothingArrivingEndsWithNone) {
    store.emptyPolls = 100;
    std::string rsp = session("WAITANDFETCH : NEW POLL = 1 , 2\nLIST : NEW\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 0 (OK)", "Fetched : NONE", "Listed : NONE"}))
        << rsp;
}

TEST_F(MainTaskTest, AFetchedMessageAskingForAReceiptGetsOneWhenAcknowledgingAutomatically) {
    // The RN after the primary recipient's address is what asks for a receipt.
    writeFile("rn.txt", std::string("LOCAL_ID = \"L-9\"\nPRIMARY = \"") + kAnna +
                            "\" RN\nP7_RECIPIENT = \"" + kAnna +
                            "\"\nSUBJECT = \"Kvitto\"\nBODYPART = IA5TEXT one.txt\n");
    store.entries[5] = content("rn.txt");
    Main_settings().acknowledgeAutomatically = true;
    // Fetched twice, it is acknowledged once.
    std::string rsp = session("FETCH : 5\nFETCH : 5\n");
    Lines got = lines(rsp);
    // The lines are the logon, the first fetch with the receipt's two lines mixed in, and the
    // second fetch with none. The receipt's submit starts before the Fetched line and is reported
    // after it.
    ASSERT_EQ(got.size(), 7u) << rsp;
    EXPECT_EQ(got[1], "Fetching : 5");
    EXPECT_EQ(got[2], "Submitting : \"RN 5\" (\"Receipt notification\")");
    EXPECT_EQ(got[3], "Fetched : 5 0 (OK) H.hdr");
    EXPECT_EQ(got[4].rfind("Submitted : \"RN 5\" 0 (OK) ", 0), 0u) << rsp;
    EXPECT_EQ(got[6], "Fetched : 5 0 (OK) H.hdr");
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_FETCH, MS_SUBMIT, MS_FETCH, MS_UNBIND}));
}

TEST_F(MainTaskTest, FetchedNotificationsGiveReceiptAndNonReceiptLines) {
    writeFile("rn.txt", std::string("LOCAL_ID = \"L-9\"\nPRIMARY = \"") + kAnna +
                            "\" RN\nP7_RECIPIENT = \"" + kAnna +
                            "\"\nSUBJECT = \"Kvitto\"\nBODYPART = IA5TEXT one.txt\n");
    writeFile("nrn.txt", std::string("LOCAL_ID = \"nrn-1\"\nTYPE = NON-RECEIPT\nPRIMARY = \"") +
                             kAnna + "\"\nSUBJECT_IPN = <brev-9*" + kAnna +
                             ">\nREASON = DISCARDED\nDISCARD_REASON = EXPIRED\nP7_RECIPIENT = \"" +
                             kAnna + "\"\n");
    // Stored as 5, which leaves the numbering at 1.
    store.entries[5] = content("rn.txt");
    Main_settings().acknowledgeAutomatically = true;
    // The receipt of 5 becomes entry 1, the non-receipt entry 2.
    std::string rsp = session("FETCH : 5\nSUBMIT : nrn.txt\nFETCH : 1\nFETCH : 2\n");
    Lines got = lines(rsp);
    ASSERT_EQ(got.size(), 11u) << rsp;
    // The quoted identifier is that of the message the notification is about, not of the
    // notification.
    EXPECT_EQ(got[8].rfind("Receipt : 1 \"L-9\" \"", 0), 0u) << rsp;
    EXPECT_EQ(got[10].rfind("Non-receipt : 2 \"brev-9\" \"", 0), 0u) << rsp;
    EXPECT_EQ(got[10].substr(got[10].size() - 2), " 0") << rsp;
}

TEST_F(MainTaskTest, ALogonLineRebindsAsTheNamedUser) {
    users::UsersDatRecord r;
    ASSERT_EQ(users::set_user_name(r, "bertil"), 0);
    ASSERT_EQ(users::set_local_password(r, "pw2", 1), 0);
    ASSERT_EQ(users::set_ms_password(r, "msB"), 0);
    ASSERT_EQ(users::set_or_address(r, "S=Bertil;A= ;C=SE"), 0);
    ASSERT_EQ(users::set_language(r, "SE"), 0);
    int16_t index = users::kNoSuchUser;
    ASSERT_EQ(users::write_user((dir / "users.dat").string(), r, &index), 0);
    // The change of user ends the first connection and opens another, so the second bind is the
    // fourth request recorded, at index 3.
    std::string rsp = session("LIST : NEW\nLOGON : bertil pw2\nLIST : NEW\n");
    EXPECT_EQ(lines(rsp), (Lines{"Logon : \"anna\" 0 (OK)", "Listed : NONE",
                                 "Logon : \"bertil\" 0 (OK)", "Listed : NONE"}))
        << rsp;
    EXPECT_EQ(kinds(),
              (std::vector<int16_t>{MS_BIND, MS_LIST, MS_UNBIND, MS_BIND, MS_LIST, MS_UNBIND}));
    EXPECT_EQ(store.seen[3].password, "msB");
    EXPECT_STREQ(Sess_msPassword(), "msB");
}

TEST_F(PasswordTest, ModifyUserChangesThePasswordOfTheLogon) {
    // Takes back the pending password from the set-up, so that only the command line changes it.
    Sess_setNewPassword("");
    std::string rsp = session("MODIFYUSER : \"\" \"msNytt3\" \"\" \"\"\nLIST : NEW\n");
    // The change is made before the logon, so the very first bind already uses the new password
    // and no register request is sent.
    EXPECT_EQ(lines(rsp),
              (Lines{"Modified : \"anna\" 0 (OK)", "Logon : \"anna\" 0 (OK)", "Listed : NONE"}))
        << rsp;
    ASSERT_FALSE(store.seen.empty());
    EXPECT_EQ(store.seen[0].password, "msNytt3");
    EXPECT_EQ(storedPassword(), "msNytt3");
}

TEST_F(MainTaskTest, ALogonLineForAnUnknownUserEndsTheSessionAfterTheUnbind) {
    std::string rsp = session("LIST : NEW\nLOGON : ghost pw\nLIST : NEW\n");
    Lines got = lines(rsp);
    ASSERT_EQ(got.size(), 3u) << rsp;
    EXPECT_EQ(got[2].rfind("ERROR : 3100:0210 4 dorn.cmd 2 ", 0), 0u) << rsp;
    // The password on the faulty line must not be repeated in the error text.
    EXPECT_EQ(got[2].find("pw"), std::string::npos);
    EXPECT_EQ(kinds(), (std::vector<int16_t>{MS_BIND, MS_LIST, MS_UNBIND}));
    EXPECT_EQ(Exit_code(), 4);
}

// The times dorn sends carry the offset of "UTC_Offset", or without it the
// platform's offset of the local time (never local time marked as UTC).
TEST_F(MainTaskTest, TheTimesSentCarryTheConfiguredOrThePlatformsOffset) {
    // Kept as an optional, so that a variable that was not set can be unset again and not left
    // empty.
    const std::optional<std::string> tz = plat::env_get("TZ");
    // In this notation the zone is one hour ahead of UTC and has no summer time, so the platform's
    // offset is +0100 whatever machine runs the test.
    plat::env_set("TZ", "CET-1");
    plat::time_reset_zone();
    const struct {
        const char* profile;
        const char* text;
    } cases[] = {{"", "950312163005+0100"},
                 {"UTC_Offset=0\n", "950312163005Z"},
                 {"UTC_Offset=-5\n", "950312163005-0500"},
                 {"UTC_Offset=--\n", "950312163005+0100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // A value no case expects: if a session failed to set or clear the offset, the text would
        // end in +0700.
        Utc_setOffsetHours(7); // what a run before may have left
        // The response lines do not matter here; the session is run because it takes the offset
        // from the profile.
        session("LIST : NEW\n", c.profile);
        char text[20];
        Utc_formatTime(795022205, text); // 1995-03-12 15:30:05 UTC
        EXPECT_STREQ(text, c.text);
        // The four sessions share one test, so the kernel, the main task, the profile and the two
        // file modules are reset between them by hand.
        OSI_shutdown();
        MainTask_reset();
        Prof_reset();
        CmdFile_reset();
        RspFile_reset();
    }
    if (tz)
        plat::env_set("TZ", *tz);
    else
        plat::env_unset("TZ");
    // Needed after each change of TZ, so that the restored zone counts for the tests that follow.
    plat::time_reset_zone();
    Utc_clearOffset();
}

TEST_F(MainTaskTest, TheErrorIndexTable) {
    // Pairs of an error code and its index, which do not follow the same order: 4 gives 1, while 2
    // gives 2. The last three are codes without a row of their own, and they share index 20.
    const std::pair<long, short> cases[] = {{1, 0},  {4, 1},   {2, 2},   {3, 3},   {11, 4},
                                            {15, 7}, {21, 8},  {23, 10}, {28, 13}, {27, 16},
                                            {0, 20}, {99, 20}, {-1, 20}};
    for (auto [code, index] : cases)
        EXPECT_EQ(MainTask_errorIndex(code), index) << code;
}

} // namespace
