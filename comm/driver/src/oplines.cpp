// Arguments of the operation lines and the selections.
#include "driver/oplines.h"

#include "driver/cmdfile.h"
#include "driver/msgfile.h"
#include "driver/names.h"

#include "runtime/mainrun.h"
#include "runtime/mbufio.h"
#include "runtime/osint.h"
#include "runtime/scanner.h"
#include "runtime/session_services.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "x400/ortext.h"
#include "x400/p7.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr short kTokenMax = 257;
constexpr size_t kListMax = 256;
constexpr short kTokComma = 2, kTokDash = 4;

// The order is a contract: a word's position is its index in the flags, and CmdFile_buildSelector
// derives attribute values from it, so NEW, LISTED and PROCESSED ask for 0, 1 and 2. Index 7
// belongs to the O/R name.
const char* const kSelectionWords[] = {
    "NEW", "LISTED", "PROCESSED", "DELIVERED_MESSAGE", "DELIVERED_REPORT", "IPM", "IPN"};

// A list of numbers outlives its command line here, and each parse call takes one element until it
// ends. code names the operation that owns the list, OP_END when there is none; directory and
// deleteAfter repeat the line's choices for every element.
struct PendingList {
    short code = OP_END;
    bool deleteAfter = false;
    std::string directory;
    Scanner scanner{};
    bool open = false;
} pending;

// The token that ended a selection, left to the line's parser.
struct Token {
    short code;
    char text[kTokenMax];
};

// The last comparison holds only when both strings end together, so NEW and NEWS differ. The casts
// keep negative char values away from toupper.
bool equalNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

BerOid oid(std::initializer_list<int16_t> arcs) {
    BerOid o{};
    o.count = 0;
    for (int16_t a : arcs)
        o.arcs[o.count++] = a;
    return o;
}

// Wraps attribute and value as an assertion, an equality item and a filter. The result is added to
// out, so repeated calls gather filters there for closeGroup to join.
void equalityItem(Mbuf* out, const BerOid& type, Mbuf* value, ErrWord& err) {
    MbufScratch item;
    P7_putAva(item.get(), &type, value, err);
    P7_wrapFilterItem(item.get(), P7_EQUALITY, err);
    P7_putFilter(out, item.get(), P7_FILTER_ITEM, err);
}

// The tag depends on the attribute: CmdFile_buildSelector asks for enumerated with ipmType and for
// a plain integer with status and type.
void integerItem(Mbuf* out, const BerOid& type, int32_t value, bool enumerated, ErrWord& err) {
    MbufScratch v;
    Ber_putInteger(v.get(), value, berTag(enumerated ? BER_ENUMERATED : BER_INTEGER), err);
    equalityItem(out, type, v.get(), err);
}

// An and- or or-filter of filters: [n] { SET OF Filter }, tagged explicitly.
void combine(Mbuf* out, Mbuf* filters, int16_t alternative, ErrWord& err) {
    MbufScratch set;
    Ber_putTagged(set.get(), filters, true, berTag(BER_SET), err);
    P7_putFilter(out, set.get(), alternative, err);
}

// A group of items is the item itself or an or-filter of them.
void closeGroup(Mbuf* items, int count, Mbuf* filters, ErrWord& err) {
    // An empty group adds nothing and so does not restrict the selection.
    if (count == 0) return;
    if (count == 1) {
        Mbuf_appendMbuf(filters, items, err);
        return;
    }
    combine(filters, items, P7_FILTER_OR, err);
}

// May be called with no list open, and drops any close error. It also resets directory and
// deleteAfter, so callers copy what they still need beforehand.
void pendingClose() {
    if (pending.open) {
        ErrWord err = 0;
        Err_protect([&] { Scan_close(&pending.scanner, err); });
    }
    pending = PendingList{};
}

// The number's own text, not the scanner's value, which a 32-bit long
// clamps.
bool fitsSequence(const char* text) {
    // The length test comes first and keeps strtoull in range. 2147483647 passes and 2147483648
    // does not, nor does a number padded with zeros to eleven digits.
    return std::strlen(text) <= 10 && std::strtoull(text, nullptr, 10) <= 0x7FFFFFFFull;
}

// The next element of the pending list: a number or a range.
void rangeSelector(CmdOperationArgs* a, ErrWord& err) {
    char text[kTokenMax];
    long first = 0, last = 0;
    auto next = [&](long* n) {
        return Scan_nextToken(&pending.scanner, CmdSelectionTable, 5, text, kTokenMax, n, err);
    };
    if (next(&first) != TOK_NUMBER) Err_fail(err, ERR_TOO_MANY);
    // A single number counts as a range with equal ends unless a dash follows.
    last = first;
    short t = next(nullptr);
    if (t == kTokDash) {
        if (next(&last) != TOK_NUMBER) Err_fail(err, ERR_TOO_MANY);
        t = next(nullptr);
    }
    // Both values are copied first because pendingClose resets them.
    std::string directory = pending.directory;
    bool deleteAfter = pending.deleteAfter;
    // The end closes the list; a comma leaves it open for the next call. For 3,7-9 the first call
    // answers sequence 3 and the second the range 7 to 9, then the list closes. Another token,
    // such as the second dash of 1-2-3, fails.
    if (t == TOK_END_OF_LINE || t == TOK_END_OF_INPUT)
        pendingClose();
    else if (t != kTokComma)
        Err_fail(err, ERR_TOO_MANY);
    a->deleteAfter = deleteAfter;
    std::snprintf(a->argument, sizeof a->argument, "%s", directory.c_str());
    a->argumentLength = static_cast<short>(std::strlen(a->argument));
    // Removes the selector of the previous element. A single number leaves it empty and travels in
    // sequence instead.
    Mbuf_free(&a->selector, err);
    if (first == last) {
        a->sequence = static_cast<int32_t>(first);
        return;
    }
    // -1 says that the selector, not a number, names the entries.
    a->sequence = -1;
    MbufScratch range, filter;
    P7_putSequenceNumberRange(range.get(), static_cast<int32_t>(first), static_cast<int32_t>(last),
                              err);
    P7_putSelector(&a->selector, false, range.get(), filter.get(),
                   static_cast<int32_t>(Main_settings().selectorLimit), nullptr, 0, err);
}

// Reads a selection; a list of numbers becomes the pending list of code.
// Answers the token after the selection.
void readSelection(short code, CmdOperationArgs* a, Token* after, ErrWord& err) {
    long number = 0;
    short t = CmdFile_readToken(CmdSelectionTable, 5, after->text, &number, err);
    if (t == TOK_NUMBER) {
        std::string list;
        for (;;) {
            // Also catches a separator with no number after it, because the loop returns here
            // after each comma or dash.
            if (t != TOK_NUMBER || !fitsSequence(after->text))
                CmdFile_error(2, 203, after->text, err);
            list += after->text;
            t = CmdFile_readToken(CmdSelectionTable, 5, after->text, &number, err);
            if (t == kTokDash || t == kTokComma) {
                list += t == kTokDash ? "-" : ",";
                t = CmdFile_readToken(CmdSelectionTable, 5, after->text, &number, err);
                continue;
            }
            break;
        }
        // A list is never cut: a cut number would name another entry.
        if (list.size() > kListMax) CmdFile_error(2, 203, list.substr(0, 256).c_str(), err);
        // The token that ended the list was read with the selection table. It is scanned again
        // with the value table, which the callers use for DELETE and directories.
        after->code = CmdFile_rescanToken(CmdValueTable, 4, after->text, err);
        pendingClose();
        Scan_open(&pending.scanner, nullptr, list.c_str(), SCAN_CONTINUE, err);
        // Set only after Scan_open has returned, so pendingClose never closes a scanner that
        // failed to open.
        pending.open = true;
        pending.code = code;
        pending.deleteAfter = Main_settings().deleteAfterFetch;
        return;
    }
    // Not a number, so the same token is scanned again with the value table before it is tested as
    // a word or a name.
    t = CmdFile_rescanToken(CmdValueTable, 4, after->text, err);
    bool flags[8] = {};
    bool any = false;
    MbufScratch orName;
    for (;;) {
        int index = -1;
        if (t == TOK_WORD)
            for (int i = 0; i < 7; ++i)
                if (equalNoCase(kSelectionWords[i], after->text)) index = i;
        if (t == CMD_TOKEN_ANGLE) {
            index = 7;
            MbufScratch text;
            Mbuf_appendString(text.get(), after->text, err);
            // A later name replaces an earlier one, so only the last reaches the selector.
            Mbuf_free(orName.get(), err);
            // A name that cannot be decoded and one that decodes to nothing are refused alike.
            if (Err_protect([&] { OrText_toORName(text.get(), orName.get(), false, true, err); }) !=
                    0 ||
                Mbuf_length(orName.get()) == 0)
                CmdFile_error(2, 203, after->text, err);
        }
        // The first token that is neither a selection word nor a name ends the selection. It stays
        // in after, where the caller tries it as a keyword or a directory.
        if (index < 0) break;
        flags[index] = any = true;
        t = CmdFile_readToken(CmdValueTable, 4, after->text, &number, err);
    }
    after->code = t;
    // A selection that names nothing is refused instead of being taken as everything.
    if (!any) CmdFile_error(2, 203, after->text, err);
    a->sequence = -1;
    Mbuf_free(&a->selector, err);
    CmdFile_buildSelector(flags, orName.get(), &a->selector, err);
}

// The directory token of a line: ERROR 208 when it does not exist, and a
// directory too long to be kept whole is refused.
void directory(CmdOperationArgs* a, const Token& t, ErrWord& err) {
    bool exists = false;
    if (!CmdFile_checkDirectory(a->argument, sizeof a->argument, &exists, t.text))
        CmdFile_error(2, 205, t.text, err);
    if (!exists) CmdFile_error(3, 208, t.text, err);
    a->argumentLength = static_cast<short>(std::strlen(a->argument));
}

bool atEnd(short code) {
    return code == TOK_END_OF_LINE || code == TOK_END_OF_INPUT;
}

// Sorts the outcome of a parse body: 0 for success, 1 for CMD_ABORT, and any other error is raised
// again. An abort also drops the pending list, so no further elements of it are handed out.
template <class Body> short guarded(Body&& body, ErrWord& err) {
    err = 0;
    ErrWord code = Err_protect(body);
    if (code == CMD_ABORT) {
        pendingClose();
        return 1;
    }
    if (code != 0) Err_fail(err, code);
    return 0;
}

// Touches neither the selector nor the poll values. CmdArgs_init calls it before Mbuf_init, so the
// selector could not be freed here.
void clear(CmdOperationArgs* a) {
    a->label[0] = '\0';
    a->argument[0] = '\0';
    a->argumentLength = 0;
    a->sequence = -1;
    a->deleteAfter = false;
}

} // namespace

// Needed once before the first parse; the parse calls reset the other fields themselves but free
// and refill the selector, which must be a valid buffer by then.
void CmdArgs_init(CmdOperationArgs* a) {
    clear(a);
    Mbuf_init(&a->selector);
    a->pollInterval = a->pollDuration = 0;
}

void CmdArgs_free(CmdOperationArgs* a) {
    ErrWord err = 0;
    Err_protect([&] { Mbuf_free(&a->selector, err); });
}

// While this answers an operation's code, the next parse call of that operation takes another
// element instead of reading a line.
short CmdFile_pendingListCode() {
    return pending.code;
}
void CmdFile_dropPendingList() {
    pendingClose();
}

// Joins conditions of one kind with or, and the kinds with and. NEW, LISTED and IPM become (status
// 0 or status 1) and ipmType 0. A kind that is not named sets no condition.
void CmdFile_buildSelector(const bool flags[8], Mbuf* orName, Mbuf* selector, ErrWord& err) {
    err = 0;
    const BerOid status = oid({2, 6, 4, 3, 15}), type = oid({2, 6, 4, 3, 16}),
                 ipmType = oid({2, 6, 1, 6, 0}), originator = oid({2, 6, 4, 3, 27});
    MbufScratch filters, items;
    int groups = 0, count = 0;
    // Ends one kind: counts it when it has items, passes them to filters and empties items for the
    // next kind.
    auto close = [&] {
        if (count) ++groups;
        closeGroup(items.get(), count, filters.get(), err);
        Mbuf_free(items.get(), err);
        count = 0;
    };
    for (int i = 0; i < 3; ++i)
        if (flags[i]) integerItem(items.get(), status, i, false, err), ++count;
    close();
    for (int i = 0; i < 2; ++i)
        if (flags[3 + i]) integerItem(items.get(), type, i, false, err), ++count;
    close();
    if (flags[5]) integerItem(items.get(), ipmType, 0, true, err), ++count;
    // IPN covers two values, so it counts as two items and closeGroup joins them with or. A count
    // of one would leave two separate filters side by side.
    if (flags[6]) {
        integerItem(items.get(), ipmType, 1, true, err);
        integerItem(items.get(), ipmType, 2, true, err);
        count += 2;
    }
    close();
    // The flag without a name adds no condition.
    if (flags[7] && orName) {
        MbufScratch name;
        Mbuf_copy(name.get(), orName, err);
        equalityItem(items.get(), originator, name.get(), err);
        ++count;
    }
    close();
    MbufScratch filter, range;
    // One kind stands as it is without an and-filter, and with none the filter stays empty.
    if (groups > 1)
        combine(filter.get(), filters.get(), P7_FILTER_AND, err);
    else
        Mbuf_move(filter.get(), filters.get(), err);
    P7_putSelector(selector, false, range.get(), filter.get(),
                   static_cast<int32_t>(Main_settings().selectorLimit), nullptr, 0, err);
}

// The first call reads the line. While a number list for OP_DELETE is pending, later calls leave
// the command file alone and take the next element.
short CmdFile_parseDelete(CmdOperationArgs* a, ErrWord& err) {
    return guarded(
        [&] {
            clear(a);
            if (pending.code != OP_DELETE) {
                CmdFile_expectColon(err);
                Token after{};
                readSelection(OP_DELETE, a, &after, err);
                if (!atEnd(after.code)) CmdFile_error(2, 203, after.text, err);
            }
            // Tested again because readSelection may just have opened the list. A selection by
            // words has its selector already and skips this.
            if (pending.code == OP_DELETE) rangeSelector(a, err);
            a->argument[0] = '\0';
            a->argumentLength = 0;
        },
        err);
}

short CmdFile_parseFetch(CmdOperationArgs* a, ErrWord& err) {
    return guarded(
        [&] {
            clear(a);
            if (pending.code != OP_FETCH) {
                bool deleteAfter = Main_settings().deleteAfterFetch;
                CmdFile_expectColon(err);
                Token after{};
                readSelection(OP_FETCH, a, &after, err);
                long number = 0;
                // Directly after the selection DELETE is taken as the keyword, not as a directory,
                // and the next token is read in its place.
                if (after.code == TOK_WORD && equalNoCase(after.text, "DELETE")) {
                    deleteAfter = true;
                    after.code = CmdFile_readToken(CmdValueTable, 4, after.text, &number, err);
                }
                if (!atEnd(after.code)) directory(a, after, err);
                a->deleteAfter = deleteAfter;
                if (pending.code == OP_FETCH) {
                    // rangeSelector overwrites the arguments from the pending list, so both
                    // choices must be stored there before it runs, for this element and the later
                    // ones.
                    pending.deleteAfter = deleteAfter;
                    pending.directory = a->argument;
                }
            }
            if (pending.code == OP_FETCH) rangeSelector(a, err);
        },
        err);
}

short CmdFile_parseWaitAndFetch(CmdOperationArgs* a, ErrWord& err) {
    return guarded(
        [&] {
            clear(a);
            a->deleteAfter = Main_settings().deleteAfterFetch;
            CmdFile_expectColon(err);
            Token after{};
            readSelection(OP_WAITANDFETCH, a, &after, err);
            // Entry numbers are not accepted for this operation; the list that readSelection
            // opened is dropped before the error is reported.
            if (pending.code == OP_WAITANDFETCH) {
                pendingClose();
                CmdFile_error(3, 203, after.text, err);
            }
            // POLL = interval , duration, read again with the poll table.
            char text[kTokenMax];
            long number = 0;
            short t = CmdFile_rescanToken(CmdPollTable, 4, text, err);
            if (t != TOK_WORD || !equalNoCase(text, "POLL")) CmdFile_error(3, 203, text, err);
            // Token 3 is the equals sign of the form above; token 2, expected after the interval,
            // is the comma.
            if (CmdFile_readToken(CmdPollTable, 4, text, &number, err) != 3)
                CmdFile_error(3, 203, text, err);
            t = CmdFile_readToken(CmdPollTable, 4, text, &number, err);
            if (t != TOK_NUMBER) CmdFile_error(2, 203, text, err);
            // Zero is refused as well, so interval and duration are both at least 1.
            if (number <= 0) CmdFile_error(3, 203, text, err);
            a->pollInterval = number;
            if (CmdFile_readToken(CmdPollTable, 4, text, &number, err) != 2)
                CmdFile_error(3, 203, text, err);
            t = CmdFile_readToken(CmdPollTable, 4, text, &number, err);
            if (t != TOK_NUMBER) CmdFile_error(2, 203, text, err);
            if (number <= 0) CmdFile_error(3, 203, text, err);
            a->pollDuration = number;
            // The value table applies again from here on, for DELETE and the directory.
            after.code = CmdFile_readToken(CmdValueTable, 4, after.text, &number, err);
            if (after.code == TOK_WORD && equalNoCase(after.text, "DELETE")) {
                a->deleteAfter = true;
                after.code = CmdFile_readToken(CmdValueTable, 4, after.text, &number, err);
            }
            if (!atEnd(after.code)) directory(a, after, err);
        },
        err);
}

short CmdFile_parseList(CmdOperationArgs* a, ErrWord& err) {
    return guarded(
        [&] {
            clear(a);
            if (pending.code != OP_LIST) {
                CmdFile_expectColon(err);
                Token after{};
                readSelection(OP_LIST, a, &after, err);
                if (!atEnd(after.code)) directory(a, after, err);
                if (pending.code == OP_LIST) pending.directory = a->argument;
            }
            // A selection by words is complete at this point, with the selector readSelection
            // built.
            if (pending.code != OP_LIST) return;
            rangeSelector(a, err);
            // A range carries -1 and already has its selector.
            if (a->sequence < 0) return;
            // A single number lists by a filter on the sequence number.
            const BerOid seq = oid({2, 6, 4, 3, 39});
            MbufScratch filter, range;
            integerItem(filter.get(), seq, a->sequence, false, err);
            Mbuf_free(&a->selector, err);
            P7_putSelector(&a->selector, false, range.get(), filter.get(),
                           static_cast<int32_t>(Main_settings().selectorLimit), nullptr, 0, err);
            // Set back to -1, so a list request is described by its selector whichever way it was
            // written.
            a->sequence = -1;
        },
        err);
}

short CmdFile_parseSubmit(CmdOperationArgs* a, SubmissionFields* fields, ErrWord& err) {
    return guarded(
        [&] {
            clear(a);
            CmdFile_expectColon(err);
            char name[kTokenMax];
            long number = 0;
            short t = CmdFile_readToken(CmdValueTable, 4, name, &number, err);
            if (atEnd(t) || t == CMD_TOKEN_ANGLE) CmdFile_error(3, 200, name, err);
            Scanner message{};
            // CmdFile_mayRead is asked first, so a refused file is not opened. A refusal and a
            // failed open give the same error.
            if (!CmdFile_mayRead(name) ||
                Err_protect([&] { Scan_open(&message, name, nullptr, SCAN_CONTINUE, err); }) != 0)
                CmdFile_error(3, 200, name, err);
            // Errors are held until the message scanner is closed, then raised again, so a
            // CMD_ABORT still reaches guarded. The directory is checked before the message is
            // parsed.
            ErrWord code = Err_protect([&] {
                Token after{};
                after.code = CmdFile_readToken(CmdValueTable, 4, after.text, &number, err);
                if (!atEnd(after.code)) directory(a, after, err);
                MsgFile_parse(&message, name, fields, err);
                std::snprintf(a->label, sizeof a->label, "%s", fields->label);
            });
            Err_protect([&] { Scan_close(&message, err); });
            if (code != 0) Err_fail(err, code);
        },
        err);
}

// Appends the session's own address and message-store password to whatever the two buffers already
// hold.
void CmdFile_logonCredentials(Mbuf* initiator, Mbuf* password, ErrWord& err) {
    err = 0;
    Mbuf_appendString(initiator, Sess_ownAddress(), err);
    Mbuf_appendString(password, Sess_msPassword(), err);
}

void CmdFile_newPassword(Mbuf* buffer, ErrWord& err) {
    err = 0;
    Mbuf_appendString(buffer, Sess_newPassword(), err);
}

short CmdFile_parseLogon(CmdOperationArgs* a, bool implicit, Mbuf* initiator, Mbuf* password,
                         ErrWord& err) {
    return guarded(
        [&] {
            clear(a);
            // An implicit logon reads nothing from the command file; the label and the credentials
            // come from the session as it stands.
            if (implicit) {
                std::snprintf(a->label, sizeof a->label, "%.35s", Sess_userName());
                CmdFile_logonCredentials(initiator, password, err);
                return;
            }
            CmdFile_expectColon(err);
            char user[kTokenMax], secret[kTokenMax];
            long number = 0;
            short t = CmdFile_readToken(CmdValueTable, 4, user, &number, err);
            if (t != TOK_WORD && t != TOK_NUMBER && t != CMD_TOKEN_QUOTED)
                CmdFile_error(2, 203, user, err);
            std::snprintf(a->label, sizeof a->label, "%.35s", user);
            t = CmdFile_readToken(CmdValueTable, 4, secret, &number, err);
            // A missing password becomes an empty one, and Users_lookup decides whether that
            // matches.
            if (t == TOK_END_OF_LINE || t == TOK_END_OF_INPUT) secret[0] = '\0';
            char path[300];
            Path_make(Cfg_userFileName(), path, sizeof path, err);
            LogonRecord record{};
            int found = Users_lookup(user, secret, path, &record);
            // The session keeps the password only after a match. The local copy is cleared next,
            // ahead of the error calls that leave the function.
            if (found == 0) Sess_setPassword(secret);
            std::memset(secret, 0, sizeof secret);
            if (found == -1) CmdFile_error(5, 211, user, err);
            // A users file that cannot be read names no user either.
            if (found != 0) CmdFile_error(4, 210, user, err);
            // The session takes over the user only after the lookup has succeeded, so a failed
            // logon leaves the former identity in place.
            Sess_setUserName(user);
            Sess_setOwnAddress(record.ownAddress);
            Sess_setMsPassword(record.msPassword);
            Sess_setLanguage(record.language);
            // A new password held for the previous user must not carry over to this one.
            Sess_setNewPassword("");
            Mbuf_appendString(initiator, record.ownAddress, err);
            Mbuf_appendString(password, record.msPassword, err);
            // Comes last because the setters and both buffers are filled from record.
            std::memset(&record, 0, sizeof record);
        },
        err);
}
