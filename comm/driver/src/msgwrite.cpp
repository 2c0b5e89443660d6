// Header files of listed entries and refused recipients, and the entry
// attributes behind them.
#include "driver/msgwrite.h"

#include "driver/msgfile.h"
#include "driver/msgtext.h"
#include "driver/rspfile.h"
#include "msgwrite_detail.h"

#include "runtime/charset.h"
#include "runtime/logger.h"
#include "runtime/mbufio.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/time.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p2.h"
#include "x400/p7.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace msgwrite {

// The string is sized to the whole buffer, filled, then resized to n. MsgFile_lineText gets only a
// pointer, so a zero byte in the data ends the field even when more bytes follow.
std::string text(Mbuf* b, size_t max) {
    std::string s(Mbuf_length(b), '\0');
    uint32_t n = static_cast<uint32_t>(s.size());
    ErrWord err = 0;
    if (n) Mbuf_read(b, s.data(), n, false, err);
    s.resize(n);
    return MsgFile_lineText(s.c_str(), max);
}

// Decodes a copy, so the caller's buffer stays whole. A name that cannot be decoded yields an
// empty string, just like an absent one, and callers then leave the line out. Mbuf_copy is outside
// the protection, so its failure reaches the caller.
std::string orText(Mbuf* name, ErrWord& err) {
    if (Mbuf_length(name) == 0) return {};
    MbufScratch copy, out;
    Mbuf_copy(copy.get(), name, err);
    if (Err_protect([&] { OrText_fromORName(copy.get(), out.get(), err); }) != 0) return {};
    return text(out.get(), 256);
}

// A descriptor that cannot be decoded gives empty text. One with just a free-form part still gives
// the ";FREEFORM=" suffix. The 257 counts a terminator, so at most 256 characters result.
std::string descriptorText(Mbuf* descriptor, ErrWord& err) {
    MbufScratch copy, formal, freeForm, phone;
    Mbuf_copy(copy.get(), descriptor, err);
    if (Err_protect([&] {
            P2_getOrDescriptor(copy.get(), formal.get(), freeForm.get(), phone.get(), err);
        }) != 0)
        return {};
    return MsgFile_freeformText(orText(formal.get(), err), freeForm.get(), 257, err);
}

// Identifier 12 of address X under MESSAGE_ID becomes "MESSAGE_ID = <12*X>". The star stays when
// one half is empty; the line is dropped when both are.
void ipmIdLine(Lines& l, const char* keyword, Mbuf* identifier, ErrWord& err) {
    if (Mbuf_length(identifier) == 0) return;
    MbufScratch copy, user, relative;
    Mbuf_copy(copy.get(), identifier, err);
    if (Err_protect([&] { P2_getIpmIdentifier(copy.get(), user.get(), relative.get(), err); }) != 0)
        return;
    std::string id = text(relative.get(), 64), address = orText(user.get(), err);
    if (!id.empty() || !address.empty()) l.add(keyword, "<" + id + "*" + address + ">");
}

} // namespace msgwrite

namespace {

using namespace msgwrite;

constexpr int kSecondsAhead = 3600; // seconds of names tried beyond the current one

struct AttributeRow {
    int16_t arcs[6];
    int16_t count;
};
// Rows 0 to 12 of the message-store attribute table.
const AttributeRow kAttributeRows[13] = {
    {{2, 6, 1, 7, 1}, 5},  {{2, 6, 1, 7, 4}, 5},  {{2, 6, 1, 7, 2}, 5},  {{2, 6, 4, 3, 6}, 5},
    {{2, 6, 4, 3, 31}, 5}, {{2, 6, 4, 3, 23}, 5}, {{2, 6, 4, 3, 11}, 5}, {{2, 6, 4, 3, 27}, 5},
    {{2, 6, 4, 3, 18}, 5}, {{2, 6, 4, 3, 15}, 5}, {{2, 6, 4, 3, 16}, 5}, {{2, 6, 4, 3, 1}, 5},
    {{2, 6, 4, 3, 34}, 5}};

// With reserved set, MsgFile_uniqueHeaderName has already created the file, so CreateNew would
// answer EEXIST. Without it, an existing file makes the call fail instead of being overwritten.
void writeFile(const std::string& path, const std::string& data, bool reserved, ErrWord& err) {
    plat::File f;
    // A reserved header file is ours already; every other file is new.
    int rc = f.open(plat::path_native(path),
                    reserved ? plat::OpenMode::Create : plat::OpenMode::CreateNew);
    if (rc != 0) Err_fail(err, ERR_FILE_OPEN);
    if (f.write(data.data(), data.size()) != 0 || f.commit() != 0) {
        f.close();
        Err_fail(err, ERR_FILE_IO);
    }
    if (f.close() != 0) Err_fail(err, ERR_FILE_IO);
}

// An empty name is how MsgFile_uniqueHeaderName reports failure; this turns it into an error. On
// success an empty file exists and waits for writeFile.
void headerFor(const char* dir, char* name, short size, ErrWord& err) {
    MsgFile_uniqueHeaderName(dir, name, size);
    if (!*name) Err_fail(err, ERR_FILE_OPEN);
}

void orNameLine(Lines& l, const char* keyword, Mbuf* descriptor, ErrWord& err) {
    if (Mbuf_length(descriptor) == 0) return;
    std::string value = descriptorText(descriptor, err);
    if (!value.empty()) l.add(keyword, "\"" + value + "\"");
}

// -1 stands for an absent value. Others are printed unsigned, so sequence number 3000000000,
// negative as an int32_t, is written as 3000000000 again.
void numberLine(Lines& l, const char* keyword, int32_t value) {
    if (value != -1) l.add(keyword, std::to_string(static_cast<uint32_t>(value)));
}

void timeLine(Lines& l, const char* keyword, Mbuf* time) {
    std::string t = text(time, 19);
    if (!t.empty()) l.add(keyword, t);
}

// Negative means no priority was received and gives no line, unlike 0, which is written as NORMAL.
void priorityLine(Lines& l, int32_t priority) {
    if (priority < 0) return;
    // A value without a word of its own is written as the nearest one.
    const char* words[] = {"NORMAL", "NON-URGENT", "URGENT"};
    l.add("PRIORITY", words[priority > 2 ? 2 : priority]);
}

// Copy and conversion run unprotected, so their errors stop the header, while a subject that ends
// up empty just loses its line.
void subjectLine(Lines& l, Mbuf* subject, ErrWord& err) {
    if (Mbuf_length(subject) == 0) return;
    MbufScratch copy, local;
    Mbuf_copy(copy.get(), subject, err);
    Chs_fromT61(local.get(), copy.get(), err);
    std::string s = text(local.get(), 128);
    if (!s.empty()) l.add("SUBJECT", "\"" + s + "\"");
}

} // namespace

// Must run before EntryAttributes_free or RspFile_decodeEntryAttributes, since both free these
// buffers. -1 marks a number as not received.
void EntryAttributes_init(EntryAttributes* e) {
    for (Mbuf* b : {&e->ipmIdentifier, &e->subject, &e->submissionTime, &e->creationTime,
                    &e->p7Originator, &e->p2Originator, &e->content, &e->report})
        Mbuf_init(b);
    e->contentLength = e->priority = e->entryStatus = -1;
}

// Each buffer is freed under its own Err_protect, so a failure in one does not keep the others
// from being released, and none is reported.
void EntryAttributes_free(EntryAttributes* e) {
    ErrWord err = 0;
    for (Mbuf* b : {&e->ipmIdentifier, &e->subject, &e->submissionTime, &e->creationTime,
                    &e->p7Originator, &e->p2Originator, &e->content, &e->report})
        Err_protect([&] { Mbuf_free(b, err); });
    e->contentLength = e->priority = e->entryStatus = -1;
}

namespace {
BerOid attributeOid(int row) {
    BerOid oid{};
    oid.count = kAttributeRows[row].count;
    for (int a = 0; a < oid.count; ++a)
        oid.arcs[a] = kAttributeRows[row].arcs[a];
    return oid;
}
} // namespace

// Answers 13, one past the last row, for an attribute outside the table. The decoder's case labels
// are these row numbers, so table order and labels must change together.
int RspFile_attributeIndex(const void* oid) {
    const BerOid* o = static_cast<const BerOid*>(oid);
    for (int i = 0; i < 13; ++i) {
        BerOid row = attributeOid(i);
        if (Oid_equal(&row, o)) return i;
    }
    return 13;
}

void MsAttribute_putSelection(Mbuf* out, int row, ErrWord& err) {
    err = 0;
    if (row < 0 || row > 12) Err_fail(err, ERR_INVALID);
    BerOid oid = attributeOid(row);
    P7_putAttributeSelection(out, &oid, 0, 0, err);
}

namespace {
// The delivery envelope gives the originator, the priority and the
// submission time.
void deliveryEnvelope(Mbuf* values, EntryAttributes* e, ErrWord& err) {
    MbufScratch envelope, identifier, deliveryTime, other, originator, submissionTime;
    Ber_getElement(values, envelope.get(), true, err);
    P1_getMessageDeliveryEnvelope(envelope.get(), identifier.get(), deliveryTime.get(), other.get(),
                                  err);
    int16_t priority = 0;
    P1_getOtherDeliveryFields(other.get(), originator.get(), &priority, submissionTime.get(), err);
    // Clears an originator set by an earlier attribute, even when the envelope carries none. The
    // new value gets application tag 0, the tag by which MsgFile_writeSubmissionHeader recognises
    // addresses.
    Mbuf_free(&e->p7Originator, err);
    if (Mbuf_length(originator.get()) > 0)
        Ber_putTagged(&e->p7Originator, originator.get(), true, berApp(0), err);
    e->priority = priority;
    Mbuf_move(&e->submissionTime, submissionTime.get(), err);
}
} // namespace

// Clears e first, so it must be initialised. Rows 4, 5 and 7 and the envelope of row 8 fill the
// same three fields, so attribute order matters; for the priority, the last one met stands.
void RspFile_decodeEntryAttributes(Mbuf* attributes, EntryAttributes* e, ErrWord& err) {
    err = 0;
    EntryAttributes_free(e);
    BerOid type{};
    MbufScratch values;
    while (P7_getAttribute(attributes, &type, values.get(), err)) {
        int row = RspFile_attributeIndex(&type);
        MbufScratch set;
        Ber_getElement(values.get(), set.get(), false, err);
        switch (row) {
        case 0:
            Ber_getElement(set.get(), &e->ipmIdentifier, false, err);
            break;
        case 1:
            Ber_getString(set.get(), &e->subject, err);
            break;
        case 2:
            Ber_getElement(set.get(), &e->p2Originator, false, err);
            break;
        case 3:
            e->contentLength = Ber_getInteger(set.get(), err);
            break;
        case 4:
            e->priority = Ber_getInteger(set.get(), err);
            break;
        case 5:
            Ber_getString(set.get(), &e->submissionTime, err);
            break;
        case 6:
            Ber_getString(set.get(), &e->creationTime, err);
            break;
        case 7:
            Ber_getElement(set.get(), &e->p7Originator, true, err);
            break;
        case 8:
            deliveryEnvelope(set.get(), e, err);
            break;
        case 9:
            e->entryStatus = Ber_getInteger(set.get(), err);
            break;
        case 11:
            Ber_getString(set.get(), &e->content, err);
            break;
        case 12:
            Ber_getElement(set.get(), &e->report, false, err);
            break;
        // Row 10 and the index 13 of unlisted attributes both arrive here and are passed over
        // without an error.
        default:
            break; // the entry type is not written
        }
    }
}

// Adds one day per full four years since 1976: day 100 of 2025 at 12:30:15 gives 12 + 100 + 44 *
// 365 = 16172 days, or 1397305815 seconds. Days are multiplied as unsigned, so large counts wrap.
// File creation, not this value, makes the names unique.
uint32_t MsgFile_secondsCount(int year, int dayOfYear, int hour, int minute, int second) {
    int32_t days = (year - 1976) / 4 + dayOfYear + (year - 1981) * 365;
    return static_cast<uint32_t>(days) * 86400u +
           static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
}

// The name is appended directly to dir, which must bring its own trailing separator. It adds 12
// characters: seven letters, retry and ".hdr".
std::string MsgFile_headerName(const char* dir, uint32_t seconds, char retry) {
    char letters[8];
    // The modulus exceeds any uint32_t, so different seconds give different letters.
    uint32_t v = seconds % 8031810176u; // 26 to the power 7
    for (int i = 6; i >= 0; --i) {
        // Filled from the right, so higher counts sort later. 27 becomes "aaaaabb".
        letters[i] = static_cast<char>('a' + v % 26);
        v /= 26;
    }
    letters[7] = '\0';
    return std::string(dir ? dir : "") + letters + retry + ".hdr";
}

// Creating the file is what reserves the name, so no one else can take it between the choice and
// the writing. name stays empty when nothing could be reserved.
void MsgFile_uniqueHeaderName(const char* dir, char* name, short size) {
    if (size > 0) name[0] = '\0';
    size_t dirLength = dir ? std::strlen(dir) : 0;
    // 13 is the file name's 12 characters and the terminator; with 65 for dir that makes the 78
    // bytes RspFile_listed provides.
    if (dirLength > 65 || static_cast<size_t>(size) < dirLength + 13) return;
    plat::CivilTime local = plat::local_civil(plat::utc_now());
    uint32_t count =
        MsgFile_secondsCount(local.year, local.yearday, local.hour, local.minute, local.second);
    // Exclusive creation: a name in use by any file is never taken, and
    // names of later seconds stand in when a second's 26 are used up.
    for (int ahead = 0; ahead <= kSecondsAhead; ++ahead) {
        for (char retry = 'a'; retry <= 'z'; ++retry) {
            std::string candidate =
                MsgFile_headerName(dir, count + static_cast<uint32_t>(ahead), retry);
            plat::File f;
            int rc = f.open(plat::path_native(candidate), plat::OpenMode::CreateNew);
            if (rc == 0) {
                f.close();
                std::snprintf(name, static_cast<size_t>(size), "%s", candidate.c_str());
                return;
            }
            // Only a taken name is worth another try. Any other error ends the search with name
            // still empty.
            if (rc != EEXIST) return;
        }
    }
}

// The limit covers address and suffix together. With size 257, a 250-character address and the
// name Jo make 262 characters, cut to 256, which leaves ";FREEF" of the suffix. A null or empty
// freeForm adds nothing.
std::string MsgFile_freeformText(const std::string& orTextIn, Mbuf* freeForm, size_t size,
                                 ErrWord& err) {
    // Without this exit, size - 1 would wrap to the largest size_t and nothing would be cut.
    if (size == 0) return {};
    std::string out = MsgFile_lineText(orTextIn.c_str(), 256).substr(0, size - 1);
    if (freeForm && Mbuf_length(freeForm) > 0) {
        MbufScratch copy, local;
        Mbuf_copy(copy.get(), freeForm, err);
        Chs_fromT61(local.get(), copy.get(), err);
        std::string name = text(local.get(), 64);
        if (!name.empty()) out = (out + ";FREEFORM=" + name).substr(0, size - 1);
    }
    return out;
}

void MsgFile_writeListed(const char* dir, char* name, short size, uint32_t sequence,
                         EntryAttributes* e, ErrWord& err) {
    err = 0;
    headerFor(dir, name, size, err);
    Lines l;
    numberLine(l, "MS_ENTRY_NO", static_cast<int32_t>(sequence));
    subjectLine(l, &e->subject, err);
    std::string p7 = orText(&e->p7Originator, err);
    if (!p7.empty()) l.add("P7_ORIGINATOR", "\"" + p7 + "\"");
    orNameLine(l, "P2_ORIGINATOR", &e->p2Originator, err);
    ipmIdLine(l, "MESSAGE_ID", &e->ipmIdentifier, err);
    numberLine(l, "CONTENT_LENGTH", e->contentLength);
    priorityLine(l, e->priority);
    timeLine(l, "SUBMISSION_TIME", &e->submissionTime);
    timeLine(l, "CREATION_TIME", &e->creationTime);
    writeFile(name, l.body, true, err);
}

void MsgFile_writeSubmissionHeader(const char* dir, char* name, short size, Mbuf* errorParameter,
                                   ErrWord& err) {
    err = 0;
    headerFor(dir, name, size, err);
    Lines l;
    MbufScratch list;
    Mbuf_copy(list.get(), errorParameter, err);
    // A malformed list ends the walk but not the header: recipients collected before the error are
    // still written.
    Err_protect([&] {
        Ber_enter(list.get(), err);
        while (!Ber_atEnd(list.get())) {
            if (!Ber_nextIs(list.get(), berApp(0), err)) {
                // The element must be consumed before the next round, or the loop would meet it
                // again forever.
                Ber_skipElement(list.get(), err);
                continue;
            }
            MbufScratch element;
            Ber_getElement(list.get(), element.get(), true, err);
            std::string address = orText(element.get(), err);
            if (!address.empty()) l.add("P7_RECIPIENT", "\"" + address + "\"");
        }
    });
    writeFile(name, l.body, true, err);
}

void MsgFile_writeDeletedBodyPart(const char* fileName, ErrWord& err) {
    err = 0;
    std::string data;
    char line[257];
    for (short n : {103, 104, 105})
        data += std::string(RspFile_label(line, sizeof line, n)) + "\n";
    writeFile(fileName, data, false, err);
}

void RspFile_listed(const char* label, const char* dir, short dirLength, uint32_t sequence,
                    Mbuf* attributes, ErrWord& err) {
    err = 0;
    (void)label;
    if (sequence == RSP_NONE) return RspFile_listedLine(RSP_NONE, "", err);
    // dirLength bounds the copy, so dir needs no terminator; the string supplies the one c_str()
    // hands on.
    std::string directory(dir ? dir : "", dir ? static_cast<size_t>(dirLength) : 0);
    EntryAttributes e;
    EntryAttributes_init(&e);
    char name[78];
    // Errors are held back until the buffers of e are freed, then raised again. The response line
    // comes last, so it names a header that has been written.
    ErrWord code = Err_protect([&] {
        RspFile_decodeEntryAttributes(attributes, &e, err);
        MsgFile_writeListed(directory.c_str(), name, sizeof name, sequence, &e, err);
    });
    EntryAttributes_free(&e);
    if (code != 0) Err_fail(err, code);
    RspFile_listedLine(sequence, name, err);
}
