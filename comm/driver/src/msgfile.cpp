// The message description file and the submission built from it.
#include "driver/msgfile.h"

#include "driver/cmdfile.h"
#include "driver/msgtext.h"
#include "driver/rspfile.h"

#include "runtime/charset.h"
#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/mbufio.h"
#include "runtime/osint.h"

#include "ber/ber.h"
#include "ber/scratch.h"
#include "platform/path.h"
#include "x400/ortext.h"
#include "x400/p1.h"
#include "x400/p2.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

// The order is a contract: MsgFile_keywordIndex returns a place in this table, and that number is
// used as a K_ value and as an index into Parse::seen. A keyword added or moved here needs the
// same change in the Keyword enum, the size of seen and the loop bound of 28.
const char* const MsgFileKeywords[28] = {"LOCAL_ID",
                                         "P2_ORIGINATOR",
                                         "PRIMARY",
                                         "COPY",
                                         "BCC",
                                         "IN_REPLY_TO",
                                         "SUBJECT",
                                         "BODYPART",
                                         "P7_RECIPIENT",
                                         "PRIORITY",
                                         "MS_ENTRY_NO",
                                         "MESSAGE_ID",
                                         "P7_ORIGINATOR",
                                         "SUBMISSION_TIME",
                                         "CREATION_TIME",
                                         "CONTENT_LENGTH",
                                         "TYPE",
                                         "SUBJECT_IPN",
                                         "PREFERRED_RECIPIENT",
                                         "RECEIPT_TIME",
                                         "ACKNOWLEDGE_MODE",
                                         "SUPPLEMENTARY_INFO",
                                         "REASON",
                                         "DISCARD_REASON",
                                         "AUTOFORWARD_COMMENT",
                                         "DEFERRED_DELIVERY_TIME",
                                         "IMPORTANCE",
                                         "SENSITIVITY"};

// Code refers to these words by bare index, for example 5 to 10 for body-part types and 11 to 13
// for priorities, so moving an entry changes the meaning of those numbers. The empty entries hold
// places 14 and 21 and are never matched.
const char* const MsgFileValueWords[30] = {"RE",
                                           "RN",
                                           "NR",
                                           "DN",
                                           "ND",
                                           "IA5TEXT",
                                           "ACCENTEDTEXT",
                                           "BILATERALLY_DEFINED",
                                           "FORWARDED",
                                           "G3FAX",
                                           "T61",
                                           "NORMAL",
                                           "NON-URGENT",
                                           "URGENT",
                                           "",
                                           "RECEIPT",
                                           "NON-RECEIPT",
                                           "MANUALLY",
                                           "AUTOMATICALLY",
                                           "DISCARDED",
                                           "AUTOFORWARDED",
                                           "",
                                           "EXPIRED",
                                           "OBSOLETED",
                                           "TERMINATED",
                                           "LOW",
                                           "HIGH",
                                           "PERSONAL",
                                           "PRIVATE",
                                           "COMPANY-CONFIDENTIAL"};

namespace {

// Size of the token buffers here, including lastText, so a token that fitted its own buffer also
// fits there with its terminator.
constexpr short kTokenMax = 257;
// bodyPart refuses a forward when forwardDepth + 1 reaches this value. Depths 0, 1 and 2 may open
// another file and depth 3 may not, so at most three description files nest below the top one.
constexpr int kForwardDepthMax = 4;

// Must run in step with MsgFileKeywords, because parseFile passes the table index straight to
// keywordLine as one of these values.
enum Keyword {
    K_LOCAL_ID,
    K_P2_ORIGINATOR,
    K_PRIMARY,
    K_COPY,
    K_BCC,
    K_IN_REPLY_TO,
    K_SUBJECT,
    K_BODYPART,
    K_P7_RECIPIENT,
    K_PRIORITY,
    K_MS_ENTRY_NO,
    K_MESSAGE_ID,
    K_P7_ORIGINATOR,
    K_SUBMISSION_TIME,
    K_CREATION_TIME,
    K_CONTENT_LENGTH,
    K_TYPE,
    K_SUBJECT_IPN,
    K_PREFERRED_RECIPIENT,
    K_RECEIPT_TIME,
    K_ACKNOWLEDGE_MODE,
    K_SUPPLEMENTARY_INFO,
    K_REASON,
    K_DISCARD_REASON,
    K_AUTOFORWARD_COMMENT,
    K_DEFERRED_DELIVERY_TIME,
    K_IMPORTANCE,
    K_SENSITIVITY
};

// Delimiters for the left side of a line, the keyword and its equals sign. Values are read with
// CmdValueTable instead, which also yields quoted and angle-bracket tokens.
const ScanDelim kKeywordTable[3] = {
    {' ', SCAN_SINGLE, 0, 0}, {'\t', SCAN_SINGLE, 0, 0}, {'=', SCAN_SINGLE, 1, 0}};
// The code parseFile demands from readWith between a keyword and its value; anything else there is
// error 202.
constexpr short kTokEquals = 2;

// Compares without regard to case. The cast to unsigned char is needed because toupper is
// undefined for negative char values.
bool equalNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // True only when both strings ended together, so a mere prefix such as "SUBJECT" does not
    // match "SUBJECT_IPN".
    return *a == *b;
}

enum MessageType { IPM, RECEIPT, NON_RECEIPT };

// One parse: the working values of a file.
struct Parse {
    // Borrowed: whoever opened the scanner closes it after the parse.
    Scanner* s;
    std::string name;
    // True for a description file reached through a FORWARDED body part. Such a file must carry
    // its own MESSAGE_ID and yields only an IPM, with no submission fields.
    bool nested;
    // Indexed by Keyword and set once the equals sign has been read; require and the originator
    // default depend on it.
    bool seen[28] = {};
    MbufScratch originator, primary, copy, bcc, repliedTo, subject, thisIpm, subjectIpn, body,
        perRecipient, receiptTime, supplementary, comment, ownName;
    std::string localId, subjectText, deferred;
    // Values that stand when the keyword is absent. They are positions as readChoice returns them,
    // so importance 1 is NORMAL in the order LOW, NORMAL, HIGH.
    int16_t importance = 1, sensitivity = P2_SENSITIVITY_NONE, ackMode = 0, reason = 0,
            discardReason = P2_NO_DISCARD_REASON, priority = 0;
    MessageType type = IPM;
    char lastText[kTokenMax] = "";
    // Code of the latest token read. keywordLine uses it to tell whether the end of the line has
    // already been consumed.
    short lastCode = TOK_END_OF_INPUT;
};

// Number of forwarded description files currently open. It is shared by all nested parses, reset
// by MsgFile_parse and put back by bodyPart even when the inner parse fails.
int forwardDepth = 0;
// Points at the eit array of the submission being built. Nested parses write through the same
// pointer, so body parts inside a forwarded message are also flagged on the outer submission.
char* eitFlags = nullptr;

// Reports an error at the scanner's current position. A nonzero exit code then raises CMD_ABORT,
// so callers rely on not continuing past the call; with exit code 0 it is a mere warning and
// control returns.
void fail(Parse& p, short exitCode, short number, const char* text, ErrWord& err) {
    short token = 0, line = 0, column = 0;
    // Protected so that failing to get a position does not hide the real error, which is then
    // still reported.
    Err_protect([&] { Scan_position(p.s, &token, &line, &column, err); });
    RspFile_errorAt(p.name.c_str(), line, column, text, exitCode, 0, number, err);
    if (exitCode != 0) Err_fail(err, CMD_ABORT);
}

// All token reads of a parse go through here, which keeps lastCode current. Scanner error 85
// becomes a reported error 201 quoting at most 256 characters from the token start; other errors
// are raised again unchanged.
short readWith(Parse& p, const ScanDelim* table, short count, char* out, ErrWord& err) {
    long number = 0;
    short code = 0;
    ErrWord raised = Err_protect(
        [&] { code = Scan_nextToken(p.s, table, count, out, kTokenMax, &number, err); });
    if (raised == 85)
        fail(p, 8, 201, p.s->tokenStart ? std::string(p.s->tokenStart).substr(0, 256).c_str() : "",
             err);
    if (raised != 0) Err_fail(err, raised);
    p.lastCode = code;
    std::memcpy(p.lastText, out, std::strlen(out) + 1);
    return code;
}

short readToken(Parse& p, char* out, ErrWord& err) {
    return readWith(p, CmdValueTable, 4, out, err);
}

bool isWordish(short c) {
    return c == TOK_WORD || c == TOK_NUMBER;
}

// Accepts a number as well as a word, since the scanner gives digits a code of their own. Quoted
// text is refused with 203.
std::string readWord(Parse& p, ErrWord& err) {
    char t[kTokenMax];
    if (!isWordish(readToken(p, t, err))) fail(p, 2, 203, t, err);
    return t;
}

// Accepts quoted text or a bare number, so a value such as 1234 needs no quotes while an unquoted
// word is refused.
std::string readQuoted(Parse& p, ErrWord& err) {
    char t[kTokenMax];
    short c = readToken(p, t, err);
    if (c != CMD_TOKEN_QUOTED && c != TOK_NUMBER) fail(p, 2, 203, t, err);
    return t;
}

// A value word that must be one of the allowed places of the table.
int readChoice(Parse& p, std::initializer_list<int> allowed, ErrWord& err) {
    // The result is the word's position in the allowed list, not its table index. For {25, 11, 26}
    // the word HIGH has table index 26 and gives 2. The order of each caller's list therefore
    // decides the value stored in the message.
    std::string w = readWord(p, err);
    int index = MsgFile_valueIndex(w.c_str());
    int position = 0;
    for (int a : allowed) {
        if (a == index) return position;
        ++position;
    }
    fail(p, 2, 203, w.c_str(), err);
    // The call above has already aborted; this one closes the path on which the function would
    // have no value to return.
    Err_fail(err, CMD_ABORT);
}

// Converts the text form of a name and replaces what out held. A conversion error and an empty
// result are both reported as 203 with the original text.
void orName(Parse& p, const std::string& text, Mbuf* out, ErrWord& err) {
    MbufScratch t;
    Mbuf_appendString(t.get(), text.c_str(), err);
    Mbuf_free(out, err);
    if (Err_protect([&] { OrText_toORName(t.get(), out, false, true, err); }) != 0 ||
        Mbuf_length(out) == 0)
        fail(p, 2, 203, text.c_str(), err);
}

// The formal name and, from a FREEFORM field of the text, the free-form name.
void orParts(Parse& p, const std::string& text, Mbuf* formal, Mbuf* freeForm, ErrWord& err) {
    std::string rest, value;
    bool found = false;
    size_t start = 0;
    // Splits at semicolons. From "C=XX;FREEFORM=Ann;S=Lee" the value becomes "Ann" and rest
    // becomes "C=XX;S=Lee". Empty fields are dropped, and a second FREEFORM field stays in rest,
    // to be judged by orName.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string f = text.substr(start, end - start);
        if (!found && f.size() >= 9 && equalNoCase(f.substr(0, 9).c_str(), "FREEFORM=")) {
            value = f.substr(9);
            found = true;
        } else if (!f.empty()) {
            rest += (rest.empty() ? "" : ";") + f;
        }
        start = end + 1;
    }
    if (found) {
        // Allows up to 64 characters, counted before the conversion to T.61.
        if (value.size() >= 65) fail(p, 2, 205, value.c_str(), err);
        MbufScratch local;
        Mbuf_appendString(local.get(), value.c_str(), err);
        Chs_toT61(freeForm, local.get(), err);
    }
    // A free-form name alone is enough and leaves formal empty. With neither part present orName
    // still runs, so that empty text is judged there instead of passing unnoticed.
    if (!rest.empty() || !found) orName(p, rest, formal, err);
}

// The phone buffer stays empty, as the description file has no field for it.
void descriptor(Parse& p, const std::string& text, Mbuf* out, ErrWord& err) {
    MbufScratch formal, freeForm, phone;
    orParts(p, text, formal.get(), freeForm.get(), err);
    Mbuf_free(out, err);
    P2_putOrDescriptor(out, formal.get(), freeForm.get(), phone.get(), err);
}

// Reads an angle-bracket token of the form id*user. "A17*C=XX" gives the identifier "A17" and the
// name "C=XX"; the star is required, but the user part may be empty, and then no name is encoded.
void ipmIdentifier(Parse& p, Mbuf* out, ErrWord& err) {
    char t[kTokenMax];
    if (readToken(p, t, err) != CMD_TOKEN_ANGLE) fail(p, 2, 203, t, err);
    std::string text = t;
    size_t star = text.find('*');
    if (star == std::string::npos) fail(p, 2, 203, t, err);
    std::string id = text.substr(0, star), user = text.substr(star + 1);
    // The star is not a printable-string character, so splitting at the first one cannot cut a
    // valid identifier short.
    if (!MsgFile_isPrintableString(id.c_str(), static_cast<short>(id.size())))
        fail(p, 2, 203, t, err);
    if (id.size() >= 65) fail(p, 2, 205, t, err);
    MbufScratch name, relative;
    if (!user.empty()) orName(p, user, name.get(), err);
    Mbuf_appendString(relative.get(), id.c_str(), err);
    Mbuf_free(out, err);
    P2_putIpmIdentifier(out, name.get(), relative.get(), err);
}

// Appends one recipient to the list. The quoted address comes first, then any number of RE, RN and
// NR words up to the end of the line.
void recipient(Parse& p, Mbuf* list, ErrWord& err) {
    std::string address = readQuoted(p, err);
    MbufScratch formal, freeForm, phone;
    orParts(p, address, formal.get(), freeForm.get(), err);
    bool re = false, rn = false, nr = false;
    char t[kTokenMax];
    for (short c = readToken(p, t, err); c != TOK_END_OF_LINE && c != TOK_END_OF_INPUT;
         c = readToken(p, t, err)) {
        int v = isWordish(c) ? MsgFile_valueIndex(t) : -1;
        if (v == 0)
            re = true;
        else if (v == 1)
            rn = nr = true;
        else if (v == 2)
            nr = true;
        else
            fail(p, 2, 203, t, err);
    }
    P2_putRecipientSpecifier(list, formal.get(), freeForm.get(), phone.get(), rn, nr, false, re,
                             err);
}

// Takes an address and at most one report word: DN asks for a report always, ND for non-delivery
// only. Without a word the default report request stands. Each such line adds one entry to
// perRecipient.
void p7Recipient(Parse& p, ErrWord& err) {
    std::string address = readQuoted(p, err);
    MbufScratch name;
    orName(p, address, name.get(), err);
    int16_t report = P1_REPORT_DEFAULT;
    char t[kTokenMax];
    short c = readToken(p, t, err);
    if (c != TOK_END_OF_LINE && c != TOK_END_OF_INPUT) {
        int v = isWordish(c) ? MsgFile_valueIndex(t) : -1;
        if (v == 3)
            report = P1_REPORT_ALWAYS;
        else if (v == 4)
            report = P1_REPORT_NON_DELIVERY;
        else
            fail(p, 2, 203, t, err);
    }
    P1_putPerRecipientFields(p.perRecipient.get(), name.get(), report, err);
}

// Body-part and page files must lie inside the current (store) directory or
// the work directory.
bool acceptedFile(const std::string& name) {
    char work[80] = "";
    ErrWord err = 0;
    Err_protect([&] { Path_getWorkDir(work, sizeof work, err); });
    std::string here = std::filesystem::current_path().string();
    ErrWord e = 0;
    int exists = 0;
    Err_protect([&] { exists = OSint_access(name.c_str(), 0, e); });
    // The file must exist as well as lie in a permitted place. If the work directory could not be
    // obtained and work is empty, only the current directory counts.
    return exists == 1 &&
           (plat::path_is_inside(here, name) || (*work && plat::path_is_inside(work, name)));
}

void pageBits(Mbuf* pages, const std::string& file, ErrWord& err) {
    MbufScratch contents;
    // The contents of a BER BIT STRING begin with an octet giving the number of unused bits in the
    // last byte. It is 0 here because a file consists of whole bytes.
    Mbuf_appendByte(contents.get(), 0, err);
    Mbuf_appendFile(contents.get(), file.c_str(), err);
    Ber_putTagged(pages, contents.get(), false, berTag(BER_BIT_STRING), err);
}

void parseFile(Parse& p, SubmissionFields* out, MbufScratch& ipm, ErrWord& err);

// Appends one body part to p.body, so the parts keep the order of their lines. The line gives a
// type, a file name and, for G3FAX, options. An angle-bracket name means the file's bytes are
// taken as they are; for most types another token form has the file converted or interpreted.
void bodyPart(Parse& p, ErrWord& err) {
    std::string type = readWord(p, err);
    int kind = MsgFile_valueIndex(type.c_str());
    // Places 5 to 10 of MsgFileValueWords are the body-part types; this also catches -1 for an
    // unknown word.
    if (kind < 5 || kind > 10) fail(p, 2, 203, type.c_str(), err);
    char t[kTokenMax];
    short c = readToken(p, t, err);
    if (c == TOK_END_OF_LINE || c == TOK_END_OF_INPUT) fail(p, 2, 203, t, err);
    // Copied because the G3FAX option loop reads further tokens into t.
    std::string file = t;
    bool raw = c == CMD_TOKEN_ANGLE;
    if (!acceptedFile(file)) fail(p, 3, 200, t, err);
    Mbuf* body = p.body.get();
    MbufScratch data;
    switch (kind) {
    case 5: // IA5TEXT
    case 6: // ACCENTEDTEXT
        if (raw)
            Mbuf_appendFile(data.get(), file.c_str(), err);
        else
            Chs_fileToIa5(data.get(), file.c_str(), kind == 6, err);
        P2_putIa5TextBodyPart(body, data.get(), P2_REPERTOIRE_IA5, err);
        eitFlags[2] = 1;
        break;
    case 7:
        Mbuf_appendFile(data.get(), file.c_str(), err);
        P2_putBilateralBodyPart(body, data.get(), err);
        eitFlags[0] = 1;
        break;
    case 8: // FORWARDED
        if (raw) {
            Mbuf_appendFile(data.get(), file.c_str(), err);
        } else {
            // Checked before the file is opened. It also ends a chain of files that forward each
            // other in a circle.
            if (forwardDepth + 1 >= kForwardDepthMax) fail(p, 10, 206, t, err);
            Scanner inner{};
            if (Err_protect(
                    [&] { Scan_open(&inner, file.c_str(), nullptr, SCAN_CONTINUE, err); }) != 0)
                fail(p, 3, 200, t, err);
            ++forwardDepth;
            Parse q;
            q.s = &inner;
            q.name = file;
            q.nested = true;
            // The inner file is parsed with its own Parse and leaves its finished IPM in data; the
            // null submission pointer keeps it from touching the outer label or recipients. The
            // error is held back so that the depth is restored and the scanner closed first, and
            // is raised again afterwards.
            ErrWord code = Err_protect([&] { parseFile(q, nullptr, data, err); });
            --forwardDepth;
            Err_protect([&] { Scan_close(&inner, err); });
            if (code != 0) Err_fail(err, code);
        }
        P2_putForwardedBodyPart(body, data.get(), err);
        break;
    case 9: { // G3FAX
        long pages = 0;
        char fine[10] = {};
        // The options may come in any order: a number is the page count and FINE-RESOLUTION sets
        // the last of the ten flags. The loop runs to the end of the line, so an unknown option is
        // refused.
        for (short o = readToken(p, t, err); o != TOK_END_OF_LINE && o != TOK_END_OF_INPUT;
             o = readToken(p, t, err)) {
            long n = std::strtol(t, nullptr, 10);
            if (o == TOK_NUMBER)
                pages = n;
            else if (o == TOK_WORD && equalNoCase(t, "FINE-RESOLUTION"))
                fine[9] = 1;
            else
                fail(p, 2, 203, t, err);
        }
        // An angle-bracket file is itself one page. Otherwise the file is a list naming one page
        // file per line, and each becomes its own bit string in data.
        if (raw) {
            pageBits(data.get(), file, err);
        } else {
            Scanner list{};
            Scan_open(&list, file.c_str(), nullptr, SCAN_CONTINUE, err);
            Parse q;
            q.s = &list;
            q.name = file;
            // Errors inside the list are reported through q, so they show the list file's name and
            // position. They are held until the list scanner is closed.
            ErrWord code = Err_protect([&] {
                for (;;) {
                    char page[kTokenMax];
                    short pc = readToken(q, page, err);
                    if (pc == TOK_END_OF_INPUT) break;
                    if (pc == TOK_END_OF_LINE) continue;
                    // Page names inside the list meet the same directory rule as the list file
                    // itself.
                    if (!acceptedFile(page)) fail(q, 3, 200, page, err);
                    pageBits(data.get(), page, err);
                    char extra[kTokenMax];
                    short ec = readToken(q, extra, err);
                    if (ec != TOK_END_OF_LINE && ec != TOK_END_OF_INPUT)
                        fail(q, 2, 203, extra, err);
                    if (ec == TOK_END_OF_INPUT) break;
                }
            });
            Err_protect([&] { Scan_close(&list, err); });
            if (code != 0) Err_fail(err, code);
        }
        P2_putG3FaxBodyPart(body, static_cast<int32_t>(pages), fine, 10, data.get(), err);
        eitFlags[3] = 1;
        break;
    }
    case 10: // T61
        // Raw bytes are wrapped as a single teletex body, while a converted file arrives already
        // divided into pages and needs the other builder.
        if (raw) {
            Mbuf_appendFile(data.get(), file.c_str(), err);
            P2_putTeletexBodyPart(body, data.get(), err);
        } else {
            Chs_fileToT61Pages(data.get(), file.c_str(), err);
            P2_putTeletexPages(body, data.get(), err);
        }
        eitFlags[5] = 1;
        break;
    }
}

// Reads quoted text into out, replacing an earlier value. The limit is inclusive: with 64, a text
// of 65 characters gives error 205.
void limited(Parse& p, size_t limit, Mbuf* out, ErrWord& err) {
    std::string text = readQuoted(p, err);
    if (text.size() > limit) fail(p, 2, 205, text.c_str(), err);
    Mbuf_free(out, err);
    Mbuf_appendString(out, text.c_str(), err);
}

// Handles the value part of one line, with the scanner standing just after the equals sign. A
// repeated recipient or body-part line adds to its list, while most single values are replaced by
// the later line.
void keywordLine(Parse& p, int k, ErrWord& err) {
    switch (k) {
    case K_LOCAL_ID: {
        p.localId = readQuoted(p, err);
        if (p.localId.size() > 16) fail(p, 2, 205, p.localId.c_str(), err);
        if (!MsgFile_isPrintableString(p.localId.c_str(), static_cast<short>(p.localId.size())))
            fail(p, 2, 203, p.localId.c_str(), err);
        break;
    }
    case K_P2_ORIGINATOR:
        descriptor(p, readQuoted(p, err), p.originator.get(), err);
        break;
    case K_PRIMARY:
    case K_PREFERRED_RECIPIENT:
        recipient(p, p.primary.get(), err);
        break;
    case K_COPY:
        recipient(p, p.copy.get(), err);
        break;
    case K_BCC:
        recipient(p, p.bcc.get(), err);
        break;
    case K_IN_REPLY_TO:
        ipmIdentifier(p, p.repliedTo.get(), err);
        break;
    case K_MESSAGE_ID:
        // Used only in a forwarded file. The top message gets its identifier from the own address
        // and LOCAL_ID, so there the line is skipped.
        if (p.nested) ipmIdentifier(p, p.thisIpm.get(), err);
        break;
    case K_SUBJECT_IPN:
        ipmIdentifier(p, p.subjectIpn.get(), err);
        break;
    case K_SUBJECT: {
        p.subjectText = readQuoted(p, err);
        MbufScratch local;
        Mbuf_appendString(local.get(), p.subjectText.c_str(), err);
        Chs_toT61(p.subject.get(), local.get(), err);
        // Measured after conversion, so the limit is 128 bytes of T.61 text and not 128 characters
        // of the file.
        if (Mbuf_length(p.subject.get()) > 128) fail(p, 2, 205, p.subjectText.c_str(), err);
        break;
    }
    case K_BODYPART:
        bodyPart(p, err);
        break;
    case K_P7_RECIPIENT:
        p7Recipient(p, err);
        break;
    case K_PRIORITY:
        p.priority = static_cast<int16_t>(readChoice(p, {11, 12, 13}, err));
        break;
    case K_TYPE:
        p.type = readChoice(p, {15, 16}, err) == 0 ? RECEIPT : NON_RECEIPT;
        break;
    case K_RECEIPT_TIME: {
        std::string t = readWord(p, err);
        Mbuf_free(p.receiptTime.get(), err);
        Mbuf_appendString(p.receiptTime.get(), t.c_str(), err);
        break;
    }
    case K_DEFERRED_DELIVERY_TIME:
        p.deferred = readWord(p, err);
        break;
    case K_ACKNOWLEDGE_MODE:
        p.ackMode = static_cast<int16_t>(readChoice(p, {17, 18}, err));
        break;
    case K_SUPPLEMENTARY_INFO:
        limited(p, 64, p.supplementary.get(), err);
        break;
    case K_REASON:
        p.reason = static_cast<int16_t>(readChoice(p, {19, 20}, err));
        break;
    case K_DISCARD_REASON:
        p.discardReason = static_cast<int16_t>(readChoice(p, {22, 23, 24}, err));
        break;
    case K_AUTOFORWARD_COMMENT:
        limited(p, 200, p.comment.get(), err);
        break;
    case K_IMPORTANCE: {
        int v = readChoice(p, {25, 11, 26}, err);
        p.importance = static_cast<int16_t>(v);
        break;
    }
    case K_SENSITIVITY:
        // One is added because the position starts at 0 while PERSONAL is 1, PRIVATE 2 and
        // COMPANY-CONFIDENTIAL 3; an absent keyword keeps P2_SENSITIVITY_NONE.
        p.sensitivity = static_cast<int16_t>(readChoice(p, {27, 28, 29}, err) + 1);
        break;
    default:
        break; // lines as written into fetched-message files: ignored
    }
    // Drops whatever is left of the line. Handlers such as recipient have already read the line
    // end, and skipping again then would lose the following line.
    if (p.lastCode != TOK_END_OF_LINE && p.lastCode != TOK_END_OF_INPUT) Scan_nextLine(p.s, err);
}

// The first missing keyword is reported as 207 with its name and ends the parse.
void require(Parse& p, std::initializer_list<int> keywords, ErrWord& err) {
    for (int k : keywords)
        if (!p.seen[k]) fail(p, 2, 207, MsgFileKeywords[k], err);
}

// Parses one file; the IPM (nested) or the whole submission (top) results.
void parseFile(Parse& p, SubmissionFields* out, MbufScratch& ipm, ErrWord& err) {
    char t[kTokenMax];
    for (;;) {
        // Each turn starts at the beginning of a line, since keywordLine and the unknown-keyword
        // branch both leave the scanner there.
        short c = readWith(p, kKeywordTable, 3, t, err);
        if (c == TOK_END_OF_INPUT) break;
        if (c == TOK_END_OF_LINE) continue;
        int k = isWordish(c) ? MsgFile_keywordIndex(t) : -1;
        if (k < 0) {
            // An unknown keyword is only a warning, as exit code 0 makes fail return; the line is
            // skipped and the parse goes on.
            fail(p, 0, 101, t, err);
            Scan_nextLine(p.s, err);
            continue;
        }
        char eq[kTokenMax];
        if (readWith(p, kKeywordTable, 3, eq, err) != kTokEquals) fail(p, 2, 202, eq, err);
        p.seen[k] = true;
        keywordLine(p, k, err);
    }
    MbufScratch own;
    if (!p.nested) {
        if (*Sess_ownAddress()) orName(p, Sess_ownAddress(), p.ownName.get(), err);
        // Without P2_ORIGINATOR the top message names the session's own address as originator.
        // This has to wait until the whole file is read, because the keyword may stand on any
        // line.
        if (!p.seen[K_P2_ORIGINATOR]) {
            MbufScratch formal, freeForm, phone;
            Mbuf_copy(formal.get(), p.ownName.get(), err);
            P2_putOrDescriptor(p.originator.get(), formal.get(), freeForm.get(), phone.get(), err);
        }
    }
    // Which keywords are mandatory depends on TYPE, so the check comes after the loop and lines
    // may appear in any order. An IPM needs at least one of PRIMARY, COPY and BCC besides its P7
    // recipient.
    if (p.nested)
        require(p, {K_MESSAGE_ID}, err);
    else if (p.type == IPM) {
        require(p, {K_LOCAL_ID, K_P7_RECIPIENT}, err);
        if (!p.seen[K_PRIMARY] && !p.seen[K_COPY] && !p.seen[K_BCC])
            fail(p, 2, 207, "PRIMARY", err);
    } else if (p.type == RECEIPT)
        require(p, {K_LOCAL_ID, K_P7_RECIPIENT, K_SUBJECT_IPN, K_RECEIPT_TIME}, err);
    else
        require(p, {K_LOCAL_ID, K_P7_RECIPIENT, K_SUBJECT_IPN, K_REASON}, err);

    // Encoding runs protected so that error 240 from the builders can be reported as 207, the
    // number also used for a missing keyword. Other errors pass through unchanged.
    ErrWord code = Err_protect([&] {
        if (!p.nested) {
            MbufScratch name, relative;
            Mbuf_copy(name.get(), p.ownName.get(), err);
            Mbuf_appendString(relative.get(), p.localId.c_str(), err);
            P2_putIpmIdentifier(p.thisIpm.get(), name.get(), relative.get(), err);
        }
        if (p.type == IPM) {
            MbufScratch heading;
            P2_putHeading(heading.get(), p.thisIpm.get(), p.originator.get(), p.primary.get(),
                          p.copy.get(), p.bcc.get(), p.repliedTo.get(), p.subject.get(),
                          p.importance, p.sensitivity, false, !p.nested, err);
            P2_putIpm(ipm.get(), heading.get(), p.body.get(), p.nested, err);
        } else {
            MbufScratch fields;
            if (p.type == RECEIPT)
                P2_putReceiptFields(fields.get(), p.receiptTime.get(), p.ackMode,
                                    p.supplementary.get(), err);
            else
                P2_putNonReceiptFields(fields.get(), p.reason, p.discardReason, p.comment.get(),
                                       err);
            P2_putIpn(ipm.get(), fields.get(), p.subjectIpn.get(), p.originator.get(), err);
        }
    });
    if (code == 240) fail(p, 2, 207, "", err);
    if (code != 0) Err_fail(err, code);
    // A nested parse is finished here: its result is in ipm, which is the data buffer of the
    // calling bodyPart.
    if (p.nested || !out) return;

    // From here on the submission is filled. Earlier failures leave its label, content and
    // recipients as they were, though flags in eit may already be set.
    std::snprintf(out->label, sizeof out->label, "%s", p.localId.c_str());
    Mbuf_free(&out->contentIdentifier, err);
    Mbuf_appendString(&out->contentIdentifier, p.localId.c_str(), err);
    Mbuf_free(&out->content, err);
    Mbuf_move(&out->content, ipm.get(), err);
    out->contentType = 2;
    out->priority = p.priority;
    Mbuf_free(&out->perRecipient, err);
    Mbuf_move(&out->perRecipient, p.perRecipient.get(), err);
    out->deferredDelivery = p.deferred;
    char subject[257];
    // A notification has no subject of its own, so the response file shows a fixed label chosen by
    // its type.
    if (p.type == IPM)
        std::snprintf(subject, sizeof subject, "%s", p.subjectText.c_str());
    else
        RspFile_label(subject, sizeof subject, p.type == RECEIPT ? 2 : 3);
    RspFile_submitting(p.localId.c_str(), subject, err);
}

} // namespace

// Returns the Keyword value for a word in any case, or -1 when it is unknown.
int MsgFile_keywordIndex(const char* word) {
    for (int i = 0; i < 28; ++i)
        if (equalNoCase(MsgFileKeywords[i], word)) return i;
    return -1;
}

int MsgFile_valueIndex(const char* word) {
    // An empty word is refused outright and the loop skips the empty entries, so a placeholder
    // index is never returned.
    if (!*word) return -1;
    for (int i = 0; i < 30; ++i)
        if (*MsgFileValueWords[i] && equalNoCase(MsgFileValueWords[i], word)) return i;
    return -1;
}

// Must run before MsgFile_parse or SubmissionFields_free, because both work on the three buffers
// as already initialised.
void SubmissionFields_init(SubmissionFields* f) {
    f->label[0] = '\0';
    Mbuf_init(&f->contentIdentifier);
    Mbuf_init(&f->content);
    Mbuf_init(&f->perRecipient);
    f->contentType = 2;
    f->priority = 0;
    std::memset(f->eit, 0, sizeof f->eit);
    std::memset(f->perMessage, 0, sizeof f->perMessage);
    f->deferredDelivery.clear();
}

void SubmissionFields_free(SubmissionFields* f) {
    ErrWord err = 0;
    // Each buffer is freed under its own protection, so an error with one does not keep the others
    // from being freed; the errors are dropped.
    for (Mbuf* b : {&f->contentIdentifier, &f->content, &f->perRecipient})
        Err_protect([&] { Mbuf_free(b, err); });
}

// Entry point for a top-level file. It resets the state shared by nested parses, so two parses
// must not overlap. The flag arrays are cleared here because body parts only ever set flags. The
// caller keeps ownership of the scanner and of out.
void MsgFile_parse(Scanner* s, const char* fileName, SubmissionFields* out, ErrWord& err) {
    err = 0;
    std::memset(out->eit, 0, sizeof out->eit);
    std::memset(out->perMessage, 0, sizeof out->perMessage);
    forwardDepth = 0;
    eitFlags = out->eit;
    Parse p;
    p.s = s;
    p.name = fileName ? fileName : "";
    p.nested = false;
    MbufScratch ipm;
    parseFile(p, out, ipm, err);
}
