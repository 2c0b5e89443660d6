// Writers of the response-file lines and the stack of response files.
#include "driver/rspfile.h"
#include "driver/install.h"
#include "driver/msgtext.h"
#include "driver/names.h"
#include "machines/ms_primitives.h"
#include "msgwrite_detail.h"

#include "runtime/fileobj.h"
#include "runtime/logger.h"
#include "runtime/mainrun.h"
#include "runtime/mbufio.h"
#include "runtime/osint.h"
#include "runtime/session_services.h"
#include "runtime/shell.h"
#include "x400/p1.h"

#include "platform/path.h"
#include "platform/printf.h"
#include "users/users.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Reports the progress and results of commands, each as a localised line on the display and a line
// with a fixed keyword in the response file. Response files nest: driver::rspOpen pushes the
// current file onto a stack and RspFile_pop closes it and returns to the one before. Ordinary
// lines go to the current file, while errors that end the run are written to each open file as the
// stack is taken down. Texts come from the message catalogue by number, and error indexes are
// turned into a status and text number through the tables below. A response file must be open
// before a line is written, or the writers fail with ERR_FILE_STATE.
#define RSP_PRINTF PLAT_PRINTF(1, 2)

namespace {

// Catalogue module from which RspFile_label takes the captions and status texts.
constexpr short kModule = 3100;
constexpr size_t kLineMax = 512;

std::unique_ptr<FileObj> current;
// Holds only the files behind the current one, so it is empty while a single file is open; front()
// is the outermost.
std::vector<std::unique_ptr<FileObj>> outer; // back() is the head of the stack
// Set by RspFile_aborted so that its line is written once; RspFile_reset clears it.
bool abortedWritten = false;

// One formatted line or display form, cut to the 512-byte buffer of the
// writers; a cut line keeps its line end.
RSP_PRINTF std::string format(const char* fmt, ...) {
    char buffer[kLineMax];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    std::string s = n < 0 ? std::string() : std::string(buffer);
    // vsnprintf returns the full length, so 512 or more means the line was cut. A line of 600
    // characters keeps 511, and the last of these is replaced by the line end; display forms have
    // none in their format and are just cut.
    if (n >= static_cast<int>(sizeof buffer) && std::strchr(fmt, '\n')) s.back() = '\n';
    return s;
}

std::string field(const char* text, size_t max = 512) {
    return MsgFile_lineText(text, max);
}

std::string label(short n) {
    char buffer[257];
    return RspFile_label(buffer, sizeof buffer, n);
}

// Flushes after each line, so that what has been reported does not wait in the buffer.
void writeTo(FileObj* f, const std::string& line, ErrWord& err) {
    size_t count = line.size();
    File_write(f, line.data(), 1, count, err);
    File_flush(f, err);
}

void writeCurrent(const std::string& line, ErrWord& err) {
    if (!current) Err_fail(err, ERR_FILE_STATE);
    writeTo(current.get(), line, err);
}

// The line into the current file and, taking the stack down file by file,
// into every outer one.
void writeUnwinding(const std::string& line, ErrWord& err) {
    writeCurrent(line, err);
    // With three files open, the line goes into the innermost, which is then closed, then into the
    // middle one, then into the outermost. That last file stays open as the current one.
    while (!outer.empty()) {
        RspFile_pop(err);
        writeCurrent(line, err);
    }
}

void show(const std::string& text) {
    Disp_echo(text.c_str());
}

struct Status {
    short status;
    short text;
};

// Status and text of an error index by a table of {index, status, text}.
struct IndexRow {
    short index;
    short status;
    short text;
};

// Looks up the row of an error index. An index missing from the table gives status 255 with text
// 44, so an unexpected error is still reported.
template <size_t N> Status byIndex(const IndexRow (&rows)[N], short index) {
    for (const auto& r : rows)
        if (r.index == index) return {r.status, r.text};
    return {255, 44};
}

// The same index can have a different status in each table: index 12 is status 5 for a fetch but 4
// for a list or a delete. A row therefore cannot be carried over from one table to another
// unchecked.
constexpr IndexRow kSubmitRows[] = {{0, 2, 22}, {1, 3, 23}, {2, 4, 24}, {3, 5, 25}, {4, 6, 26},
                                    {5, 7, 27}, {6, 8, 28}, {7, 9, 29}, {19, 1, 39}};
constexpr IndexRow kFetchRows[] = {{8, 2, 30},  {11, 3, 33}, {12, 5, 34}, {13, 7, 35},
                                   {14, 4, 36}, {15, 6, 27}, {16, 8, 37}, {19, 1, 39}};
constexpr IndexRow kListRows[] = {{8, 2, 30},  {12, 4, 34}, {13, 6, 35}, {14, 3, 36},
                                  {15, 5, 27}, {16, 7, 37}, {19, 1, 39}};
constexpr IndexRow kDeleteRows[] = {{10, 2, 32}, {12, 4, 34}, {13, 6, 35}, {14, 3, 36},
                                    {15, 5, 27}, {16, 7, 37}, {19, 1, 39}};
// A change of password that the users file could not take: status and text.
constexpr unsigned kPasswordNotStoredStatus = 255;
constexpr short kPasswordNotStored = 53;
// A fetched message written only as far as it could be read.
constexpr short kMessagePartlyRead = 54;
constexpr IndexRow kPasswordRows[] = {{8, 2, 30},  {9, 3, 31},  {14, 4, 36},
                                      {15, 5, 27}, {16, 6, 37}, {19, 1, 39}};
constexpr IndexRow kCreatedRows[] = {{0, 0, 21}, {1, 1, 48}, {2, 2, 49}};
constexpr IndexRow kModifiedRows[] = {{0, 0, 21}, {1, 1, 48}};
constexpr IndexRow kReadUserRows[] = {{0, 0, 21}, {3, 1, 50}, {4, 2, 51}};
// A protocol violation shares status 255 with unknown reasons and differs from them only in its
// text.
constexpr IndexRow kLogonRows[] = {
    {0, 1, 40}, {1, 2, 41}, {2, 3, 42}, {3, 4, 43}, {MS_BIND_PROTOCOL_VIOLATION, 255, 38}};

// "Fetched : #12 ..." and its kin: caption, sequence number behind '#'.
// A failure without a sequence number (RSP_NONE) names -1, never 4294967295.
void resultLine(const char* keyword, short caption, uint32_t sequence, Status st, ErrWord& err) {
    std::string text = label(st.text);
    const long seq = sequence == RSP_NONE ? -1L : static_cast<long>(sequence);
    // The display form starts with a caption from the catalogue, the file form with the fixed
    // keyword, so programs that read the file do not depend on the language of the captions.
    show(format("%s : #%ld %u (%s)", label(caption).c_str(), seq, static_cast<unsigned>(st.status),
                text.c_str()));
    writeCurrent(
        format("%s : %ld %u (%s)\n", keyword, seq, static_cast<unsigned>(st.status), text.c_str()),
        err);
}

// Reports that a command found no message; the word NONE stands where the sequence number would
// be.
void noneLine(const char* keyword, short caption, ErrWord& err) {
    show(format("%s : %s", label(caption).c_str(), label(20).c_str()));
    writeCurrent(format("%s : NONE\n", keyword), err);
}

// The status written is 0 whatever statusText is; a different text qualifies the success without
// turning it into an error.
void successLine(const char* keyword, short caption, uint32_t sequence, const char* file,
                 ErrWord& err, short statusText = 21) {
    std::string ok = label(statusText);
    std::string name = field(file);
    show(format("%s : #%lu %s %s", label(caption).c_str(), static_cast<unsigned long>(sequence),
                ok.c_str(), name.c_str()));
    writeCurrent(format("%s : %lu 0 (%s) %s\n", keyword, static_cast<unsigned long>(sequence),
                        ok.c_str(), name.c_str()),
                 err);
}

// Serves the commands on users; the name is limited to 35 before it goes into either form.
void userLine(const char* keyword, short caption, const char* user, Status st, ErrWord& err) {
    std::string name = field(user, 35);
    std::string text = label(st.text);
    show(format("%s : \"%s\" %u (%s)", label(caption).c_str(), name.c_str(),
                static_cast<unsigned>(st.status), text.c_str()));
    writeCurrent(format("%s : \"%s\" %u (%s)\n", keyword, name.c_str(),
                        static_cast<unsigned>(st.status), text.c_str()),
                 err);
}

} // namespace

// Opens a response file and makes it the current one, with the previous one kept on the stack. On
// failure the previous file is current again before the error is passed on.
void driver::rspOpen(const char* name, ErrWord& err) {
    err = 0;
    // Has to come before File_open, since mode "w" empties an existing file.
    CmdFile_protectOutput(name);
    if (current) outer.push_back(std::move(current));
    auto file = std::make_unique<FileObj>();
    File_init(file.get());
    // The error is caught here so that the stack can be put back before it is raised again below.
    ErrWord code = Err_protect([&] { File_open(file.get(), name, "w", err); });
    if (code != 0) {
        if (!outer.empty()) {
            current = std::move(outer.back());
            outer.pop_back();
        }
        Err_fail(err, code);
    }
    current = std::move(file);
}

void RspFile_pop(ErrWord& err) {
    err = 0;
    // The file is taken off the stack before it is closed, so a failing close still leaves the
    // outer file as the current one.
    std::unique_ptr<FileObj> closing = std::move(current);
    if (!outer.empty()) {
        current = std::move(outer.back());
        outer.pop_back();
    }
    if (closing) File_close(closing.get(), err);
}

void driver::rspCloseAll(ErrWord& err) {
    err = 0;
    ErrWord first = 0;
    // Each round removes one file even if its close fails, so the loop ends and the remaining
    // files are still closed. The first error is kept and raised at the end.
    while (current) {
        ErrWord code = Err_protect([&] { RspFile_pop(err); });
        if (code != 0 && first == 0) first = code;
    }
    if (first != 0) Err_fail(err, first);
}

// Counts the files behind the current one: 0 with one file open or none, 1 inside one nested file.
int RspFile_depth() {
    return static_cast<int>(outer.size());
}

// Only allows a new "Aborted" line; open files are left as they are.
void RspFile_reset() {
    abortedWritten = false;
}

const char* RspFile_label(char* buffer, short size, short n) {
    // Without room for even a terminator the buffer is returned untouched.
    if (size < 1) return buffer;
    Log_enter();
    Msg_select(kModule, n);
    const char* text = Msg_text();
    // Cuts the text to the buffer and terminates it; a message without text gives an empty string.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text ? text : "");
    Log_leave();
    return buffer;
}

void driver::rspFatalError(short status, const char* text, ErrWord& err) {
    err = 0;
    Exit_setCode(status);
    std::string t = field(text, 256);
    // The line shows the mapped exit code, which need not equal the status passed in.
    unsigned shown = static_cast<unsigned>(Exit_mapCode(status));
    show(format("FATAL-ERROR : %u %s", shown, t.c_str()));
    // With status 6 the error appears on the display only, and the response files stay open as
    // they are.
    if (status == 6) return;
    writeUnwinding(format("FATAL-ERROR : %u (%s)\n", shown, t.c_str()), err);
}

// Takes the message text from the main catalogue and reports under this file's own module number;
// the module argument is ignored.
void driver::rspErrorAt(const char* fileName, short line, short column, const char* text,
                        short status, short, short number, ErrWord& err) {
    std::string message = Msg_mainText(number, text ? text : "", 0);
    RspFile_errorLine(fileName, line, column, text, status, kModule, number, message.c_str(), err);
}

// Writes a warning when status is 0 and an error otherwise. A warning goes to the current file
// alone and leaves the exit code unchanged; an error sets the exit code and goes into each open
// file.
void RspFile_errorLine(const char* fileName, short line, short column, const char* text,
                       short status, short module, short number, const char* messageText,
                       ErrWord& err) {
    err = 0;
    std::string name = field(fileName, 256), arg = field(text, 256),
                message = field(messageText, 256);
    // Going through unsigned short keeps numbers above 32767 positive: a line passed as -536
    // prints as 65000.
    unsigned ln = static_cast<unsigned short>(line), col = static_cast<unsigned short>(column);
    unsigned mod = static_cast<unsigned short>(module), num = static_cast<unsigned short>(number);
    show(format("%s : filename: %s, line: %u, col: %u, %s", label(status ? 5 : 6).c_str(),
                name.c_str(), ln, col, message.c_str()));
    if (status == 0) {
        writeCurrent(format("WARNING : %.4u:%.4u %s %u %u %s (filename: %s, line: %u, col: %u, "
                            "%s)\n",
                            mod, num, name.c_str(), ln, col, arg.c_str(), name.c_str(), ln, col,
                            message.c_str()),
                     err);
        return;
    }
    // Has to come before the line is formatted, since the line contains Exit_code().
    Exit_setCode(status);
    // Module and number are padded to four digits, so number 7 of module 3100 appears as
    // 3100:0007.
    writeUnwinding(format("ERROR : %.4u:%.4u %u %s %u %u %s (filename: %s, line: %u, col: %u, "
                          "%s)\n",
                          mod, num, static_cast<unsigned>(Exit_code()), name.c_str(), ln, col,
                          arg.c_str(), name.c_str(), ln, col, message.c_str()),
                   err);
}

void RspFile_aborted(short module, short number, const char* text, ErrWord& err) {
    err = 0;
    if (abortedWritten) return;
    // Set before anything is written, so a failure while writing that leads back here does not
    // write the line again.
    abortedWritten = true;
    Exit_setCode(1);
    std::string t;
    // Without a text from the caller, the message is formatted from the catalogue by module and
    // number.
    if (!text || !*text) {
        char buffer[257] = "";
        Log_enter();
        Msg_select(module, number);
        Msg_format(buffer, "", "", 0, 0);
        Log_leave();
        t = buffer;
    } else {
        t = std::string(text).substr(0, 256);
    }
    // Drops a leading parenthesis and the blanks after it, because the line adds its own number:
    // "(3100:7) Disk full" becomes "Disk full". A text with no closing parenthesis is kept whole,
    // and one with nothing behind it becomes empty.
    if (!t.empty() && t[0] == '(') {
        size_t close = t.find(')');
        if (close != std::string::npos) {
            size_t start = t.find_first_not_of(" \t", close + 1);
            t = start == std::string::npos ? std::string() : t.substr(start);
        }
    }
    t = field(t.c_str(), 256);
    unsigned mod = static_cast<unsigned short>(module), num = static_cast<unsigned short>(number);
    show(format("%s : %s", label(7).c_str(), t.c_str()));
    writeUnwinding(format("Aborted : %.4u:%.4u (%s)\n", mod, num, t.c_str()), err);
}

void RspFile_included(const char* commandFile, const char* responseFile, bool noResponseFile,
                      ErrWord& err) {
    err = 0;
    std::string cmd = field(commandFile, 256);
    std::string rsp = noResponseFile ? std::string("NONE") : field(responseFile, 256);
    std::string line =
        format("Included : %s %s 0 (%s)\n", cmd.c_str(), rsp.c_str(), label(21).c_str());
    show(format("%s : %s %s", label(52).c_str(), cmd.c_str(), rsp.c_str()));
    // An include with a response file of its own reports in the including file.
    if (!noResponseFile && !outer.empty()) {
        writeTo(outer.back().get(), line, err);
        return;
    }
    writeCurrent(line, err);
}

void RspFile_submitting(const char* identifier, const char* subject, ErrWord& err) {
    err = 0;
    std::string id = field(identifier, 16);
    // Quotes are doubled before the subject is limited to 128, so the added quotes count towards
    // that limit.
    std::string doubled = MsgFile_doubleQuotes(subject);
    std::string subj = field(doubled.c_str(), 128);
    show(format("%s : \"%s\" \"%s\"", label(8).c_str(), id.c_str(), subj.c_str()));
    writeCurrent(format("Submitting : \"%s\" (\"%s\")\n", id.c_str(), subj.c_str()), err);
}

// Decodes the local part of the submission identifier and passes it on as text to
// RspFile_submittedText.
void RspFile_submitted(const char* label_, const char*, short, Mbuf* mtsIdentifier,
                       Mbuf* submissionTime, ErrWord& err) {
    err = 0;
    Mbuf country, admd, prmd, local;
    Mbuf_init(&country);
    Mbuf_init(&admd);
    Mbuf_init(&prmd);
    Mbuf_init(&local);
    Mbuf copy;
    Mbuf_init(&copy);
    // Decoding works on a copy, which leaves the caller's identifier alone. Errors are caught so
    // that the five local buffers are freed before the error is raised again.
    ErrWord code = Err_protect([&] {
        Mbuf_copy(&copy, mtsIdentifier, err);
        P1_getMtsIdentifier(&copy, &country, &admd, &prmd, &local, err);
    });
    // The text has to be taken before the loop below frees the buffer it comes from.
    std::string localId = code == 0 ? msgwrite::text(&local, 32) : std::string();
    for (Mbuf* b : {&country, &admd, &prmd, &local, &copy})
        Err_protect([&] { Mbuf_free(b, err); });
    if (code != 0) Err_fail(err, code);
    std::string time = msgwrite::text(submissionTime, 17);
    RspFile_submittedText(label_, localId.c_str(), time.c_str(), err);
}

void RspFile_submittedText(const char* label_, const char* localIdentifier,
                           const char* submissionTime, ErrWord& err) {
    err = 0;
    std::string lbl = field(label_, 35), ok = label(21);
    std::string id = field(localIdentifier, 32), time = field(submissionTime, 17);
    show(format("%s : \"%s\" %s \"%s\" %s", label(9).c_str(), lbl.c_str(), ok.c_str(), id.c_str(),
                time.c_str()));
    writeCurrent(format("Submitted : \"%s\" 0 (%s) \"%s\" %s\n", lbl.c_str(), ok.c_str(),
                        id.c_str(), time.c_str()),
                 err);
}

void RspFile_submitFailed(const char* label_, short errorIndex, const char* refusedFile,
                          ErrWord& err) {
    err = 0;
    Status st = byIndex(kSubmitRows, errorIndex);
    std::string lbl = field(label_, 35), text = label(st.text);
    // Only index 3, reported as status 5, names the refused file; with any other index the
    // argument is ignored.
    std::string file =
        errorIndex == 3 && refusedFile && *refusedFile ? field(refusedFile, 77) : std::string();
    // The blank belongs to the file name, so a line without one does not end in a space.
    const char* gap = file.empty() ? "" : " ";
    show(format("%s : \"%s\" %s%s%s", label(9).c_str(), lbl.c_str(), text.c_str(), gap,
                file.c_str()));
    writeCurrent(format("Submitted : \"%s\" %u (%s)%s%s\n", lbl.c_str(),
                        static_cast<unsigned>(st.status), text.c_str(), gap, file.c_str()),
                 err);
}

void RspFile_fetching(uint32_t sequence, ErrWord& err) {
    err = 0;
    show(format("%s : #%lu", label(10).c_str(), static_cast<unsigned long>(sequence)));
    writeCurrent(format("Fetching : %lu\n", static_cast<unsigned long>(sequence)), err);
}

void RspFile_fetchedLine(uint32_t sequence, const char* headerFile, ErrWord& err) {
    err = 0;
    // RSP_NONE means that there was no message to fetch, which is reported as NONE and not as a
    // number.
    if (sequence == RSP_NONE) return noneLine("Fetched", 11, err);
    successLine("Fetched", 11, sequence, headerFile, err);
}

// The message counts as fetched, with status 0; only the text says that it could not be read to
// the end.
void RspFile_fetchedUnreadable(uint32_t sequence, const char* headerFile, ErrWord& err) {
    err = 0;
    successLine("Fetched", 11, sequence, headerFile, err, kMessagePartlyRead);
}

// The unnamed arguments are not used: the line identifies the message by its sequence number
// alone.
void RspFile_fetchError(const char*, const char*, short, uint32_t sequence, short errorIndex,
                        ErrWord& err) {
    err = 0;
    resultLine("Fetched", 11, sequence, byIndex(kFetchRows, errorIndex), err);
}

void RspFile_receiptLine(uint32_t sequence, const char* subjectId, const char* originator,
                         const char* receiptTime, ErrWord& err) {
    err = 0;
    std::string id = field(subjectId, 64), orig = field(originator, 512),
                time = field(receiptTime, 17);
    auto seq = static_cast<unsigned long>(sequence);
    show(format("%s : #%lu \"%s\" \"%s\" %s", label(14).c_str(), seq, id.c_str(), orig.c_str(),
                time.c_str()));
    writeCurrent(
        format("Receipt : %lu \"%s\" \"%s\" %s\n", seq, id.c_str(), orig.c_str(), time.c_str()),
        err);
}

void RspFile_nonReceiptLine(uint32_t sequence, const char* subjectId, const char* originator,
                            unsigned reason, ErrWord& err) {
    err = 0;
    std::string id = field(subjectId, 64), orig = field(originator, 512);
    auto seq = static_cast<unsigned long>(sequence);
    show(format("%s : #%lu \"%s\" \"%s\" %u", label(15).c_str(), seq, id.c_str(), orig.c_str(),
                reason));
    writeCurrent(
        format("Non-receipt : %lu \"%s\" \"%s\" %u\n", seq, id.c_str(), orig.c_str(), reason), err);
}

// One function for both kinds of report: with a delivery time the line is "Delivered", without one
// it is "Nondeliver" with the reason.
void RspFile_reportLine(uint32_t sequence, const char* subjectId, const char* contentId,
                        const char* recipient, const char* deliveryTime, unsigned reason,
                        long diagnostic, const char* supplementary, ErrWord& err) {
    err = 0;
    auto seq = static_cast<unsigned long>(sequence);
    std::string subj = field(subjectId, 32), rcpt = field(recipient, 256);
    // The missing identifier is written as NONE without quotes, which tells it apart from an
    // identifier that is itself "NONE".
    std::string content = contentId ? "\"" + field(contentId, 16) + "\"" : std::string("NONE");
    std::string supp = supplementary ? " \"" + field(supplementary, 256) + "\"" : std::string();
    if (deliveryTime) {
        std::string time = field(deliveryTime, 17);
        show(format("%s : #%lu \"%s\" %s \"%s\" %s%s", label(12).c_str(), seq, subj.c_str(),
                    content.c_str(), rcpt.c_str(), time.c_str(), supp.c_str()));
        writeCurrent(format("Delivered : %lu \"%s\" %s \"%s\" %s%s\n", seq, subj.c_str(),
                            content.c_str(), rcpt.c_str(), time.c_str(), supp.c_str()),
                     err);
        return;
    }
    // A negative diagnostic means there is none and is left out: reason 1 with diagnostic 5 gives
    // "1 5", with -1 just "1".
    std::string diag = diagnostic >= 0 ? format(" %ld", diagnostic) : std::string();
    show(format("%s : #%lu \"%s\" %s \"%s\" %u%s%s", label(13).c_str(), seq, subj.c_str(),
                content.c_str(), rcpt.c_str(), reason, diag.c_str(), supp.c_str()));
    writeCurrent(format("Nondeliver : %lu \"%s\" %s \"%s\" %u%s%s\n", seq, subj.c_str(),
                        content.c_str(), rcpt.c_str(), reason, diag.c_str(), supp.c_str()),
                 err);
}

void RspFile_logon(const char* label_, short status, short reason, ErrWord& err) {
    err = 0;
    Status st{0, 21};
    // The reason only matters when status is not 0; then the exit code becomes 1 and the reason is
    // looked up in the table.
    if (status != 0) {
        Exit_setCode(1);
        st = byIndex(kLogonRows, reason);
    }
    std::string name = field(label_, 35), text = label(st.text);
    show(format("%s : \"%s\" %s", label(16).c_str(), name.c_str(), text.c_str()));
    // Always into the outermost response file.
    FileObj* target = outer.empty() ? current.get() : outer.front().get();
    if (!target) Err_fail(err, ERR_FILE_STATE);
    writeTo(target,
            format("Logon : \"%s\" %u (%s)\n", name.c_str(), static_cast<unsigned>(st.status),
                   text.c_str()),
            err);
}

namespace {

// The new message-store password into the user's record of the users file;
// false when it could not be stored.
bool storeNewPassword() {
    char path[300];
    ErrWord err = 0;
    // Errors are caught in a local word and become false, so the caller can still write its line.
    if (Err_protect([&] { Path_make(Cfg_userFileName(), path, sizeof path, err); }) != 0)
        return false;
    users::UsersDatRecord record;
    int16_t index = users::kNoSuchUser;
    const std::string native = plat::path_native(path);
    // The record is looked up with the password of the session; a negative index counts as not
    // found even when the call reports success.
    if (users::Users_find(Sess_userName(), Sess_password(), native, &record, &index) != 0 ||
        index < 0)
        return false;
    std::string newPassword = std::string(Sess_newPassword()).substr(0, 62);
    // set_ms_password changes the record in memory and Users_write puts it into the file at the
    // index found; both must return 0.
    bool stored = users::set_ms_password(record, newPassword) == 0 &&
                  users::Users_write(native, record, &index) == 0;
    std::fill(newPassword.begin(), newPassword.end(), '\0');
    record.clear();
    return stored;
}

} // namespace

// The line says what the users file holds, so it follows the update: the
// message store has the new password either way, and a users file that
// still holds the old one is reported.
void RspFile_changePassword(ErrWord& err) {
    err = 0;
    if (!storeNewPassword()) {
        std::string text = label(kPasswordNotStored);
        show(format("%s : %s", label(17).c_str(), text.c_str()));
        writeCurrent(format("Change-password : %u (%s)\n", kPasswordNotStoredStatus, text.c_str()),
                     err);
        return;
    }
    std::string ok = label(21);
    show(format("%s : %s", label(17).c_str(), ok.c_str()));
    writeCurrent(format("Change-password : 0 (%s)\n", ok.c_str()), err);
}

// For a change that was refused, so unlike RspFile_changePassword it leaves the users file alone.
void RspFile_changePasswordError(short errorIndex, ErrWord& err) {
    err = 0;
    Status st = byIndex(kPasswordRows, errorIndex);
    std::string text = label(st.text);
    show(format("%s : %s", label(17).c_str(), text.c_str()));
    writeCurrent(
        format("Change-password : %u (%s)\n", static_cast<unsigned>(st.status), text.c_str()), err);
}

void RspFile_listedLine(uint32_t sequence, const char* headerFile, ErrWord& err) {
    err = 0;
    if (sequence == RSP_NONE) return noneLine("Listed", 18, err);
    successLine("Listed", 18, sequence, headerFile, err);
}

void RspFile_listError(const char*, const char*, short, uint32_t sequence, short errorIndex,
                       ErrWord& err) {
    err = 0;
    resultLine("Listed", 18, sequence, byIndex(kListRows, errorIndex), err);
}

// Deletions are reported one message per line, without a file name.
void RspFile_deleted(const char*, uint32_t sequence, ErrWord& err) {
    err = 0;
    if (sequence == RSP_NONE) return noneLine("Deleted", 19, err);
    std::string ok = label(21);
    auto seq = static_cast<unsigned long>(sequence);
    show(format("%s : #%lu %s", label(19).c_str(), seq, ok.c_str()));
    writeCurrent(format("Deleted : %lu 0 (%s)\n", seq, ok.c_str()), err);
}

void RspFile_deleteError(const char*, uint32_t sequence, short errorIndex, ErrWord& err) {
    err = 0;
    resultLine("Deleted", 19, sequence, byIndex(kDeleteRows, errorIndex), err);
}

// Result 0 is success, 1 and 2 are the known errors; any other result is reported as 255.
void RspFile_created(const char* user, short result, ErrWord& err) {
    userLine("Created", 45, user, byIndex(kCreatedRows, result), err);
}

void RspFile_modified(const char* user, short result, ErrWord& err) {
    userLine("Modified", 46, user, byIndex(kModifiedRows, result), err);
}

void RspFile_readUser(const char* user, const char* orAddress, const char* language, short result,
                      ErrWord& err) {
    err = 0;
    Status st = byIndex(kReadUserRows, result);
    // The name is limited to 42 here, not to 35 as in the lines for created and modified users.
    std::string name = field(user, 42), text = label(st.text);
    std::string data;
    // Address and language are added only on success; after an error the line ends with the status
    // text.
    if (st.status == 0)
        data = format(" \"%s\" \"%s\" \"%.2s\"", name.c_str(), field(orAddress, 256).c_str(),
                      field(language, 2).c_str());
    show(format("%s : \"%s\" %s%s", label(47).c_str(), name.c_str(), text.c_str(), data.c_str()));
    writeCurrent(format("ReadUser : \"%s\" %u (%s)%s\n", name.c_str(),
                        static_cast<unsigned>(st.status), text.c_str(), data.c_str()),
                 err);
}
