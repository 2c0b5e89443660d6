// Resume of a communication session: the reader of the response file, its
// keyword table and the handlers of every line but the reports.
//
// How far a response file has been applied is kept in "dorn.pos" beside
// it (the file's size and checksum, the offset of the next line, and
// whether that line was being applied), so that a resume after a stop or
// an interruption goes on where the last one ended and a resume of the
// same file again applies nothing twice.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lms/batch.h"
#include "lms/hdr_util.h"
#include "platform/file.h"
#include "platform/path.h"
#include "ua_resume.h"
#include "util/faultpoint.h"
#include "util/fileutil.h"
#include "util/liberr.h"
#include "util/qvtime.h"
#include "util/stream.h"

namespace {

using Handler = ErrCode (*)(UaSession* ua, DornParams* p, const char* value, int16_t event);

// A run-time error number as the library returns it.
ErrCode runtime_error(int e) {
    return static_cast<ErrCode>(e ? e : EIO);
}

// ---- Fetches in progress ----

struct FetchNode {
    int32_t seq;
    FetchNode* next;
};

void free_fetch_list(DornParams* p) {
    auto* n = static_cast<FetchNode*>(p->fetchList);
    while (n) {
        FetchNode* next = n->next;
        std::free(n);
        n = next;
    }
    p->fetchList = nullptr;
}

// ---- Handlers ----

ErrCode message_event(UaSession* ua, DornParams*, const char* value, int16_t event) {
    dorn_event(ua, event, 0, 0, value);
    return 0;
}

ErrCode logon(UaSession* ua, DornParams*, const char* value, int16_t event) {
    DornTokens t(value);
    std::string user;
    if (t.peek() == '"') user = t.next();
    int32_t status = t.number();
    std::string text = t.next();
    dorn_event(ua, event, 0, status, status == 0 ? user.c_str() : text.c_str());
    return 0;
}

ErrCode submitting(UaSession* ua, DornParams*, const char* value, int16_t event) {
    DornTokens t(value);
    dorn_event(ua, event, dorn_leading_number(t.next()), 0, nullptr);
    return 0;
}

ErrCode fetching(UaSession* ua, DornParams* p, const char* value, int16_t event) {
    DornTokens t(value);
    int32_t seq = t.number();
    dorn_event(ua, event, seq, 0, nullptr);
    return dorn_fetch_push(p, seq);
}

// Opens an entry for writing, runs the work and closes it again; the first
// error is the result.
template <class Work> ErrCode with_entry(UaSession* ua, int32_t refno, Work work) {
    UaHandle h = 0;
    if (ErrCode rc = UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessWrite)) return rc;
    ErrCode rc = work(h);
    ErrCode rc2 = UaClose(ua, &h);
    return rc ? rc : rc2;
}

ErrCode deleted(UaSession* ua, DornParams*, const char* value, int16_t event) {
    if (std::strcmp(value, "NONE") == 0) {
        dorn_event(ua, event, -1, 0, nullptr);
        return 0;
    }
    DornTokens t(value);
    int32_t seq = t.number();
    int32_t status = t.number();
    std::string text = t.next();
    dorn_event(ua, event, seq, status, text.c_str());
    if (status != 0 && status != 6) return 0;
    int32_t refno = 0;
    ErrCode rc = dorn_find_seq(ua, UaFolderP7Delete, seq, &refno);
    UaHandle f = 0;
    if (!rc && refno) rc = UaOpen(ua, &f, UaKindFolder, UaFolderP7Delete, 0, UaAccessWrite);
    if (!rc && refno) {
        UaAttr item{UaAttrFolderEntry, &refno, 4, nullptr};
        rc = UaDAttr(ua, f, 1, &item);
        ErrCode rc2 = UaClose(ua, &f);
        if (!rc) rc = rc2;
    }
    return rc;
}

// The sequence number, status and status text of a Fetched or Listed line;
// false for NONE.
bool result_line(UaSession* ua, const char* value, int16_t event, DornTokens* t, int32_t* seq,
                 int32_t* status) {
    if (std::strncmp(value, "NONE", 4) == 0) {
        dorn_event(ua, event, -1, 0, nullptr);
        return false;
    }
    *seq = t->number();
    *status = t->number();
    std::string text = t->next();
    dorn_event(ua, event, *seq, *status, text.c_str());
    return true;
}

// Set while the line that an interrupted resume was applying is applied again.
thread_local bool retrying = false;

ErrCode file_named(UaSession* ua, DornParams* p, DornTokens& t, int32_t seq, bool fetched) {
    std::string path;
    if (ErrCode rc = dorn_resolve(ua, p, t.next(), &path)) return rc;
    int32_t refno = 0;
    ErrCode rc = dornFileMessage(ua, p, seq, &refno, path, fetched, retrying);
    if (rc == static_cast<ErrCode>(ENOENT) && p->ignoreMissingFiles) return 0;
    return rc;
}

ErrCode fetched(UaSession* ua, DornParams* p, const char* value, int16_t event) {
    DornTokens t(value);
    int32_t seq = 0, status = 0;
    if (!result_line(ua, value, event, &t, &seq, &status)) return 0;
    if (static_cast<uint32_t>(status) >> 16) return 0;
    if (status == 0) return file_named(ua, p, t, seq, true);
    if (status != 7) return 0;
    // The store could not hand the listed message out.
    int32_t refno = 0;
    if (ErrCode rc = dorn_find_seq(ua, UaFolderP7Listed, seq, &refno)) return rc;
    if (!refno) return 0;
    return with_entry(ua, refno, [&](UaHandle h) {
        UaEntryRecord rec{};
        UaAttr read{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
        if (ErrCode rc = UaRAttr(ua, h, -5, 3, 1, &read)) return rc;
        int32_t flags =
            (ua_rec_long(rec, UaOffMsFlags) | DornMsFlagFetchError) & ~DornMsFlagListedOnly;
        int32_t st = static_cast<int32_t>(UaStatusFetchFailed);
        UaAttr items[] = {{UaAttrStatus, &st, 4, nullptr}, {UaAttrMsFlags, &flags, 4, nullptr}};
        if (ErrCode rc = UaWAttr(ua, h, 2, items)) return rc;
        int32_t folder = UaFolderP7Fetch;
        UaAttr out{UaAttrFolderNumber, &folder, 4, nullptr};
        return UaDAttr(ua, h, 1, &out);
    });
}

ErrCode listed(UaSession* ua, DornParams* p, const char* value, int16_t event) {
    DornTokens t(value);
    int32_t seq = 0, status = 0;
    if (!result_line(ua, value, event, &t, &seq, &status)) return 0;
    if (status != 0) return 0;
    return file_named(ua, p, t, seq, false);
}

// The receipt that the communication program sent itself for a fetched
// message ("RN" and its sequence number): the message is not to get a
// second one when it is read.
ErrCode automatic_receipt(UaSession* ua, const std::string& localId, DornTokens& t, int16_t event) {
    int32_t seq = dorn_leading_number(localId.substr(3));
    int32_t status = t.number();
    std::string text = t.next();
    int32_t refno = 0;
    if (dorn_find_seq(ua, UaFolderIntray, seq, &refno) != 0 || refno == 0) return 0;
    dorn_event(ua, event, refno, status, text.c_str());
    if (status != 0) return 0;
    return with_entry(ua, refno, [&](UaHandle h) {
        UaEntryRecord rec{};
        UaAttr read{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
        if (ErrCode rc = UaRAttr(ua, h, -5, 3, 1, &read)) return rc;
        if (!ua_rec_is_message(rec)) return ErrCode{0};
        int32_t flags = ua_rec_long(rec, UaOffMsgFlags);
        if (!(flags & 0x60)) return ErrCode{0};
        flags &= ~0x60;
        UaAttr item{UaAttrEntryFlags, &flags, 4, nullptr};
        return UaWAttr(ua, h, 1, &item);
    });
}

ErrCode submitted(UaSession* ua, DornParams* p, const char* value, int16_t) {
    DornTokens t(value);
    std::string localId = t.next();
    if (localId.empty()) return 0;
    if (localId.compare(0, 3, "RN ") == 0) return automatic_receipt(ua, localId, t, 20);
    int32_t refno = dorn_leading_number(localId);
    int32_t status = t.number();
    std::string text = t.next();
    if (refno <= 0) return 0;
    UaHandle h = 0;
    ErrCode rc = UaOpen(ua, &h, UaKindEntry, refno, 0, UaAccessWrite);
    if (rc == LmsErrNoEntry || rc == LmsErrFreeRecord || rc == LmsErrBadRefno) return 0;
    if (rc) return rc;
    auto work = [&]() -> ErrCode {
        UaEntryRecord rec{};
        UaAttr read{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
        if (ErrCode e = UaRAttr(ua, h, -5, 3, 1, &read)) return e;
        int kind = ua_rec_class(rec) == 2 ? ua_rec_kind(rec) : 0;
        dorn_event(ua, kind == 3 ? 20 : kind == 5 ? 21 : 16, refno, status, text.c_str());
        int32_t statusTime = QvCurTime();
        int32_t newStatus = static_cast<int32_t>(UaStatusFailed);
        std::string mtsId;
        if (!(static_cast<uint32_t>(status) >> 16) && status == 0) {
            if (t.peek() == '"') mtsId = dorn_undouble(t.next());
            std::string time = t.next();
            int32_t when = 0;
            if (!time.empty() && QvGetUtcTime(time.c_str(), &when) == 0) statusTime = when;
            newStatus = static_cast<int32_t>(UaStatusSubmitted);
        } else if (status == 5) {
            std::string path;
            ErrCode e = dorn_resolve(ua, p, t.next(), &path);
            if (!e) e = dornMarkRefused(ua, h, path);
            if (e) return e;
        }
        std::vector<UaAttr> items = {{UaAttrStatusTime, &statusTime, 4, nullptr},
                                     {UaAttrStatus, &newStatus, 4, nullptr}};
        if (!mtsId.empty()) items.push_back({UaAttrMtsIdentifier, mtsId.data(), 0, nullptr});
        bool ok = newStatus == static_cast<int32_t>(UaStatusSubmitted);
        if (ok) items.push_back({UaAttrSubmissionTime, &statusTime, 4, nullptr});
        if (ErrCode e = UaWAttr(ua, h, static_cast<int32_t>(items.size()), items.data())) return e;
        if (!ok)
            if (ErrCode e = UaAddToFolder(ua, h, UaFolderFailed, 1)) return e;
        if (ua_rec_class(rec) == 2 && kind == 1)
            if (ErrCode e = dornUpdateSentStatus(ua, h)) return e;
        int32_t send = UaFolderSend;
        UaAttr out{UaAttrFolderNumber, &send, 4, nullptr};
        return UaDAttr(ua, h, 1, &out);
    };
    rc = work();
    ErrCode rc2 = UaClose(ua, &h);
    return rc ? rc : rc2;
}

// The command file of an INCLUDED line: the one the session parameters name
// may lie anywhere; any other is the communication program's and stays in
// its directory.
ErrCode included_path(UaSession* ua, DornParams* p, const std::string& command, std::string* path) {
    const char* own = ua_text(p->includeFile);
    if (*own && plat::name_icmp(command, own) == 0) {
        // Relative to the store directory, as the preparation names it.
        *path = plat::path_is_absolute(command) ? command : ua_dorn_store_path(ua, command);
        return 0;
    }
    return dorn_resolve(ua, p, command, path);
}

// The line is reported here; the included file is rewritten once the whole
// response file is read, as its results follow this line.
ErrCode included(UaSession* ua, DornParams* p, const char* value, int16_t event) {
    dorn_event(ua, event, 0, 0, value);
    DornTokens t(value);
    std::string command = t.next();
    t.next();
    int32_t status = t.number();
    if (status != 0) return 0;
    std::string path;
    return included_path(ua, p, command, &path);
}

ErrCode delivered(UaSession* ua, DornParams* p, const char* value, int16_t) {
    return dorn_report_delivered(ua, p, value);
}
ErrCode nondeliver(UaSession* ua, DornParams* p, const char* value, int16_t) {
    return dorn_report_nondeliver(ua, p, value);
}
ErrCode receipt(UaSession* ua, DornParams* p, const char* value, int16_t) {
    return dorn_report_receipt(ua, p, value);
}
ErrCode nonreceipt(UaSession* ua, DornParams* p, const char* value, int16_t) {
    return dorn_report_nonreceipt(ua, p, value);
}

struct Keyword {
    const char* name;
    Handler handler;
    int16_t event;
    // Lines that file messages: applied in batches, each committed whole.
    bool files;
    // Lines that may stand in a batch (those that file and those that
    // change nothing but the fetches in progress).
    bool batch;
};

const Keyword keywords[] = {
    {"ABORTED", message_event, 1, false, false},
    {"BIND-ERROR", message_event, 4, false, false},
    {"DELETED", deleted, 7, false, false},
    {"DELIVERED", delivered, 8, false, false},
    {"ERROR", message_event, 3, false, false},
    {"FATAL-ERROR", message_event, 5, false, false},
    {"FETCHED", fetched, 9, true, true},
    {"FETCHING", fetching, 10, false, true},
    {"LISTED", listed, 11, true, true},
    {"LOGON", logon, 12, false, false},
    {"NON-RECEIPT", nonreceipt, 13, false, false},
    {"NONDELIVER", nondeliver, 14, false, false},
    {"RECEIPT", receipt, 15, false, false},
    {"SUBMITTED", submitted, 16, false, false},
    {"SUBMITTING", submitting, 17, false, false},
    {"WARNING", message_event, 2, false, false},
    {"CHANGE-PASSWORD", message_event, 18, false, false},
    {"INCLUDED", included, 19, false, false},
    {nullptr, nullptr, 0, false, false},
};

const Keyword* find_keyword(const char* name) {
    for (const Keyword* k = keywords; k->name; ++k)
        if (HdrNameEqual(k->name, name)) return k;
    return nullptr;
}

// ---- Progress of the response file ----

uint32_t checksum(const std::vector<char>& data) {
    uint32_t h = 2166136261u;
    for (char c : data) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

class Progress {
  public:
    Progress(UaSession* ua, const std::string& responseFile) {
        path_ = plat::path_native(ua_dorn_store_path(ua, "dorn.pos"));
        plat::File f;
        std::vector<char> data;
        if (f.open(plat::path_native(responseFile), plat::OpenMode::Read,
                   plat::FileKind::RegularOnly) == 0) {
            char block[4096];
            size_t got = 0;
            while (f.read(block, sizeof block, &got) == 0 && got > 0)
                data.insert(data.end(), block, block + got);
        }
        size_ = data.size();
        sum_ = checksum(data);
        // The record is ours: anything but a regular file in its place goes.
        if (plat::file_exists(path_) && !plat::file_is_regular(path_)) {
            if (!plat::dir_exists(path_)) plat::file_remove(path_);
            return;
        }
        plat::File in;
        if (in.open(path_, plat::OpenMode::Read, plat::FileKind::RegularOnly) != 0) return;
        char text[64] = "";
        size_t got = 0;
        if (in.read(text, sizeof text - 1, &got) != 0) return;
        text[got] = '\0';
        unsigned long size = 0, next = 0, sum = 0;
        int busy = 0;
        if (std::sscanf(text, "%lu %lu %lx %d", &size, &next, &sum, &busy) == 4 && size == size_ &&
            sum == sum_ && next <= size_) {
            next_ = next;
            busy_ = busy != 0;
            // An earlier resume of this file ended before its last line.
            brokenOff_ = busy_ || next_ < size_;
        }
    }
    size_t next() const { return next_; }
    // An earlier resume of the same file stopped part way: the store may
    // hold what it left half written.
    bool broken_off() const { return brokenOff_; }
    // Writes the record as found, before any line is applied: on a full
    // disk the record that cannot be made stops the resume here, and later
    // records overwrite the same bytes.
    int start() { return record(next_, busy_); }
    // The line at the recorded offset was being applied when the last
    // resume ended.
    bool interrupted(size_t at) const { return busy_ && at == next_; }
    int record(size_t next, bool busy) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "%010lu %010lu %08lx %d\r\n",
                              static_cast<unsigned long>(size_), static_cast<unsigned long>(next),
                              static_cast<unsigned long>(sum_), busy ? 1 : 0);
        if (!file_.is_open())
            if (int e =
                    file_.open(path_, plat::OpenMode::OpenOrCreate, plat::FileKind::RegularOnly))
                return e;
        return file_.pwrite(0, line, static_cast<size_t>(n));
    }
    int commit() { return file_.is_open() ? file_.commit() : 0; }

  private:
    std::string path_;
    plat::File file_;
    size_t size_ = 0;
    uint32_t sum_ = 0;
    size_t next_ = 0;
    bool busy_ = false;
    bool brokenOff_ = false;
};

// The progress record could not be written: the resume stops there.
ErrCode progress_failed(UaSession* ua, int e) {
    return dorn_disk_full(ua, static_cast<ErrCode>(e)) ? UaErrDiskFull : runtime_error(e);
}

// Lines filed in one batch at most.
constexpr int kBatchLines = 64;

// A run of filing lines applied as one: the store's files are committed
// and the filed messages' own files removed once, at its end, and the
// progress record moves past it only then. A resume that finds the record
// at a batch it was applying applies that batch again: what was filed of
// it is found by its sequence numbers and left alone, what was left half
// made is taken out first.
class Batch {
  public:
    Batch(UaSession* ua, Progress& progress) : ua_(ua), progress_(progress) {}
    ~Batch() {
        leave();
        stop_tracking();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    bool open() const { return open_; }
    bool replaying() const { return replay_; }
    bool full() const { return lines_ >= kBatchLines; }
    void count_line() { ++lines_; }

    // Opens a batch at the line at offset at.
    ErrCode begin(size_t at) {
        replay_ = progress_.interrupted(at);
        if (replay_)
            if (ErrCode e = dorn_remove_unfinished(ua_)) return e;
        if (int e = progress_.record(at, true)) return progress_failed(ua_, e);
        open_ = true;
        lines_ = 0;
        removals_.clear();
        ua_->deferCommit = true;
        ua_->batchRemovals = &removals_;
        LmsTrackWrites(ua_->store, true);
        tracking_ = true;
        return 0;
    }

    // Commits the batch and records next as the line to go on from: the
    // message files and their directories, then the store's index and
    // data, then the removal of what was filed, then the progress record.
    ErrCode commit(size_t next) {
        if (!open_) return 0;
        leave();
        open_ = false;
        if (int e = FaultPoint("resume.commit.content")) return store_error(e);
        ErrCode written = LmsCommitWritten(ua_->store);
        stop_tracking();
        if (written) return written;
        if (int e = FaultPoint("resume.commit.index")) return store_error(e);
        if (ErrCode rc = LmsCommit(ua_->store, nullptr)) return rc;
        if (int e = FaultPoint("resume.commit.removal")) return store_error(e);
        if (ErrCode rc = dorn_remove_filed(ua_, removals_)) return rc;
        removals_.clear();
        if (int e = FaultPoint("resume.commit.progress")) return progress_failed(ua_, e);
        if (int e = progress_.record(next, false)) return progress_failed(ua_, e);
        if (int e = progress_.commit()) return progress_failed(ua_, e);
        return 0;
    }

  private:
    // The session files and commits as usual again; files are noted while
    // a batch is open only.
    void leave() {
        ua_->deferCommit = false;
        ua_->batchRemovals = nullptr;
    }
    void stop_tracking() {
        if (tracking_) LmsTrackWrites(ua_->store, false);
        tracking_ = false;
    }
    ErrCode store_error(int e) {
        ua_->Errno = e;
        return dorn_disk_full(ua_, static_cast<ErrCode>(e)) ? UaErrDiskFull : runtime_error(e);
    }

    UaSession* ua_;
    Progress& progress_;
    bool open_ = false;
    bool replay_ = false;
    bool tracking_ = false;
    int lines_ = 0;
    std::vector<std::string> removals_;
};

ErrCode read_response(UaSession* ua, DornParams* p, Stream* s, Progress& progress) {
    size_t start = progress.next();
    if (start > 0 && StreamSeek(s, static_cast<int32_t>(start), kSeekSet) != 0)
        return runtime_error(LibErrno());
    HdrPos pos{};
    int32_t at = start > 0 ? -3 : -1;
    size_t lineStart = start;
    Batch batch(ua, progress);
    for (;; at = -3) {
        char name[80] = "";
        std::vector<char> value(1024, 0);
        int32_t found = 0;
        ErrCode rc = HdrGetField(s, nullptr, name, sizeof name, value.data(),
                                 static_cast<int32_t>(value.size()), at, &found, &pos);
        int32_t tell = StreamTell(s);
        size_t lineEnd = tell < 0 ? lineStart : static_cast<size_t>(tell);
        std::string text = std::string(name) + "=" + value.data();
        const Keyword* k = rc || !found || pos.separatorChar != '\n' ? nullptr : find_keyword(name);
        // A line that cannot stand in the open batch ends it first.
        if (batch.open() && (!k || !k->batch || batch.full()))
            if (ErrCode e = batch.commit(lineStart)) return e;
        if (rc) {
            dorn_event(ua, 0, static_cast<int32_t>(rc), 0, text.c_str());
            if (lineEnd <= lineStart) break;
            lineStart = lineEnd;
            if (int e = progress.record(lineStart, false)) return progress_failed(ua, e);
            continue;
        }
        if (!found) break;
        if (pos.separatorChar != '\n') {
            // dorn was stopped while it wrote this line.
            dorn_event(ua, 0, static_cast<int32_t>(UaErrIncompleteLine), 0, text.c_str());
            break;
        }
        if (!k) {
            dorn_event(ua, 0, static_cast<int32_t>(UaErrUnknownKeyword), 0, name);
        } else {
            if (k->batch && !batch.open())
                if (ErrCode e = batch.begin(lineStart)) return e;
            retrying = k->files && batch.replaying();
            if (k->files) batch.count_line();
            rc = k->handler(ua, p, value.data(), k->event);
            retrying = false;
            // The batch stays recorded as being applied: the next resume
            // clears what it left half made and applies it again.
            if (dorn_disk_full(ua, rc)) return UaErrDiskFull;
            if (dorn_store_failed(ua, rc)) return rc;
            if (rc) dorn_event(ua, 0, static_cast<int32_t>(rc), 0, text.c_str());
        }
        lineStart = lineEnd;
        if (!batch.open())
            if (int e = progress.record(lineStart, false)) return progress_failed(ua, e);
    }
    return batch.commit(lineStart);
}

// ---- Included command files ----

// What the response files say was done: the labels of the submissions that
// went out, the sequence numbers deleted and those whose delete failed.
struct SessionResults {
    std::set<std::string> submitted;
    std::set<int32_t> deleted, notDeleted;
    bool deletedNone = false;
    // An Aborted, ERROR or FATAL-ERROR line: operations may have been left.
    bool broken = false;
};

struct IncludedFile {
    std::string value;    // the INCLUDED line's value, for the events
    std::string command;  // the command file's name
    std::string response; // its own response file, or "NONE"
};

// Files read for one resume at most: an include's own response file may
// name further includes.
constexpr size_t kResponseFilesMax = 16;

template <class Each> ErrCode each_field(const std::string& file, size_t valueSize, Each each) {
    Stream* in = StreamOpen(file.c_str(), "r");
    if (!in) return runtime_error(LibErrno());
    HdrPos pos{};
    ErrCode rc = 0;
    for (int32_t at = -1;; at = -3) {
        char name[80] = "";
        std::vector<char> value(valueSize, 0);
        int32_t found = 0;
        rc = HdrGetField(in, nullptr, name, sizeof name, value.data(),
                         static_cast<int32_t>(value.size()), at, &found, &pos);
        if (rc || !found) break;
        if ((rc = each(name, std::string(value.data())))) break;
    }
    StreamClose(in);
    return rc;
}

void collect(const std::string& file, SessionResults* r, std::vector<IncludedFile>* includes) {
    // A line that cannot be read ends what is known from this file; the
    // reader has reported it already.
    each_field(file, 1024, [&](const char* name, const std::string& value) -> ErrCode {
        DornTokens t(value);
        if (HdrNameEqual(name, "SUBMITTED")) {
            std::string label = t.next();
            if (t.number() == 0 && !label.empty()) r->submitted.insert(label);
        } else if (HdrNameEqual(name, "DELETED")) {
            if (value == "NONE") {
                r->deletedNone = true;
            } else {
                int32_t seq = t.number(), status = t.number();
                (status == 0 || status == 6 ? r->deleted : r->notDeleted).insert(seq);
            }
        } else if (HdrNameEqual(name, "ABORTED") || HdrNameEqual(name, "ERROR") ||
                   HdrNameEqual(name, "FATAL-ERROR")) {
            r->broken = true;
        } else if (HdrNameEqual(name, "INCLUDED")) {
            IncludedFile f;
            f.value = value;
            f.command = t.next();
            f.response = t.next();
            if (t.number() == 0) includes->push_back(f);
        }
        return 0;
    });
}

// The LOCAL_ID of a message description file: the label of its submission.
// The communication program runs in the store directory, so a relative
// name lies there; the include file of the session parameters may name its
// files anywhere, any other only inside the work directory.
std::string submission_label(UaSession* ua, DornParams* p, const std::string& submitValue,
                             bool anywhere) {
    DornTokens t(submitValue);
    std::string name = t.next(), path = name;
    if (name.empty()) return {};
    if (!plat::path_is_absolute(name)) {
        if (!plat::path_is_inside(plat::path_native(ua_text(ua->LmsPath)), name)) return {};
        path = ua_dorn_store_path(ua, name);
    } else if (!anywhere && dorn_resolve(ua, p, name, &path) != 0) {
        return {};
    }
    Stream* in = StreamOpen(path.c_str(), "r");
    if (!in) return {};
    char value[256] = "";
    int32_t found = 0;
    HdrPos pos{};
    ErrCode rc = HdrGetField(in, "LOCAL_ID", nullptr, 0, value, sizeof value, -1, &found, &pos);
    StreamClose(in);
    if (rc || !found) return {};
    return DornTokens(value).next();
}

// A DELETE line is done when every number it names was deleted; a range or
// a selection by words, when the session deleted without a failure and was
// not broken off.
bool delete_done(const std::string& selection, const SessionResults& r) {
    bool numbers = selection.find_first_not_of("0123456789,- \t") == std::string::npos &&
                   selection.find_first_of("0123456789") != std::string::npos;
    if (!numbers) return !r.broken && r.notDeleted.empty() && (r.deletedNone || !r.deleted.empty());
    size_t i = 0;
    while (i < selection.size()) {
        size_t comma = selection.find(',', i);
        std::string element =
            selection.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        i = comma == std::string::npos ? selection.size() : comma + 1;
        size_t dash = element.find('-');
        int32_t first = dorn_leading_number(element.substr(element.find_first_not_of(" \t")));
        if (dash == std::string::npos) {
            if (!r.deleted.count(first)) return false;
            continue;
        }
        std::string tail = element.substr(dash + 1);
        size_t digits = tail.find_first_not_of(" \t");
        int32_t last =
            digits == std::string::npos ? first : dorn_leading_number(tail.substr(digits));
        auto failed = r.notDeleted.lower_bound(first);
        auto done = r.deleted.lower_bound(first);
        if (r.broken || (failed != r.notDeleted.end() && *failed <= last) ||
            !(r.deletedNone || (done != r.deleted.end() && *done <= last)))
            return false;
    }
    return true;
}

// An included command file keeps every line but the SUBMIT and DELETE
// lines that were done, so that what failed or was never reached is
// carried out by the next session.
ErrCode rewrite_included(UaSession* ua, DornParams* p, const std::string& file,
                         const SessionResults& r, bool anywhere) {
    size_t cut = file.find_last_of("\\/");
    std::string temp =
        (cut == std::string::npos ? std::string() : file.substr(0, cut + 1)) + "inclcmd.tmp";
    Stream* out = StreamOpen(temp.c_str(), "w");
    if (!out) return runtime_error(LibErrno());
    ErrCode rc = each_field(file, 256, [&](const char* name, const std::string& value) -> ErrCode {
        if (HdrNameEqual(name, "SUBMIT")) {
            std::string label = submission_label(ua, p, value, anywhere);
            if (!label.empty() && r.submitted.count(label)) return 0;
        } else if (HdrNameEqual(name, "DELETE")) {
            if (delete_done(value, r)) return 0;
        }
        if (StreamPrintf(out, "%s : %s\r\n", name, value.c_str()) < 0)
            return runtime_error(LibErrno());
        return 0;
    });
    if (StreamFinish(out) != 0 && !rc) rc = runtime_error(LibErrno());
    if (rc) {
        plat::file_remove(plat::path_native(temp));
        return rc;
    }
    if (int e = plat::file_rename(plat::path_native(temp), plat::path_native(file)))
        return runtime_error(e);
    return 0;
}

ErrCode rewrite_includes(UaSession* ua, DornParams* p, const std::string& responseFile) {
    SessionResults results;
    std::vector<IncludedFile> includes;
    collect(responseFile, &results, &includes);
    // The results of an include with its own response file are there.
    for (size_t i = 0; i < includes.size() && i + 1 < kResponseFilesMax; ++i) {
        std::string own;
        if (includes[i].response != "NONE" && dorn_resolve(ua, p, includes[i].response, &own) == 0)
            collect(own, &results, &includes);
    }
    for (const IncludedFile& f : includes) {
        std::string path;
        // A name the reader refused is reported already.
        if (included_path(ua, p, f.command, &path) != 0) continue;
        const char* own = ua_text(p->includeFile);
        ErrCode rc =
            rewrite_included(ua, p, path, results, *own && plat::name_icmp(f.command, own) == 0);
        if (rc) {
            if (dorn_store_failed(ua, rc)) return rc;
            std::string text = "Included=" + f.value;
            dorn_event(ua, 0, static_cast<int32_t>(rc), 0, text.c_str());
        }
    }
    return 0;
}

} // namespace

// ---- Shared helpers ----

bool dorn_disk_full(UaSession* ua, ErrCode rc) {
    if (rc == UaErrDiskFull) return true;
    int32_t e = static_cast<int32_t>(rc);
    if (rc == LmsErrFile || rc == LmsErrWrite) {
        e = 0;
        LmsRAttr(ua->store, static_cast<int32_t>(LmsAttrErrno), 0, &e, 4, nullptr);
    }
    return e == ENOSPC
#ifdef EDQUOT
           || e == EDQUOT
#endif
        ;
}

bool dorn_store_failed(UaSession* ua, ErrCode rc) {
    return rc == LmsErrFile || rc == LmsErrWrite || rc == LmsErrRead || rc == HdrErrSeek ||
           rc == EIO || rc == err_runtime(EIO) || dorn_disk_full(ua, rc);
}

void dorn_event(UaSession* ua, int16_t event, int32_t value1, int32_t value2, const char* text) {
    if (!ua->Wormhole) return;
    plat::StoreLock* lock = ua->store ? LmsStoreLock(ua->store) : nullptr;
    if (lock) {
        plat::StoreLockRelease release(*lock);
        ua->Wormhole(3, static_cast<int16_t>(ClassUserAgent), event, value1, value2, text);
    } else {
        ua->Wormhole(3, static_cast<int16_t>(ClassUserAgent), event, value1, value2, text);
    }
}

void DornTokens::skip() {
    while (i_ < v_.size() && (v_[i_] == ' ' || v_[i_] == '\t' || v_[i_] == '\r' || v_[i_] == '\n'))
        ++i_;
}

std::string DornTokens::next() {
    if (at_end()) return {};
    char open = v_[i_];
    std::string out;
    if (open == '"') {
        size_t j = i_ + 1;
        for (; j < v_.size(); ++j) {
            if (v_[j] != '"') continue;
            if (j + 1 < v_.size() && v_[j + 1] == '"') {
                ++j;
                continue;
            }
            break;
        }
        out = v_.substr(i_ + 1, j - i_ - 1);
        i_ = j < v_.size() ? j + 1 : j;
    } else if (open == '\'' || open == '(' || open == '<') {
        char close = open == '\'' ? '\'' : open == '(' ? ')' : '>';
        size_t j = v_.find(close, i_ + 1);
        if (j == std::string::npos) j = v_.size();
        out = v_.substr(i_ + 1, j - i_ - 1);
        i_ = j < v_.size() ? j + 1 : j;
    } else {
        size_t j = i_;
        while (j < v_.size() && v_[j] != ' ' && v_[j] != '\t')
            ++j;
        out = v_.substr(i_, j - i_);
        i_ = j;
    }
    skip();
    return out;
}

int32_t DornTokens::number() {
    return dorn_leading_number(next());
}

std::string dorn_undouble(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
    }
    return out;
}

int32_t dorn_leading_number(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10u + static_cast<uint32_t>(text[i] - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
}

ErrCode dorn_resolve(UaSession* ua, const DornParams* p, const std::string& name,
                     std::string* path) {
    std::string work = ua_text(p->workDir);
    if (name.empty() || work.empty()) return UaErrOutsideWorkDir;
    if (plat::path_is_absolute(name)) {
        if (!plat::path_is_inside(work, name)) return UaErrOutsideWorkDir;
        *path = name;
        return 0;
    }
    std::string inWork = work + "\\" + name;
    std::string inStore = ua_dorn_store_path(ua, name);
    bool workOk = plat::path_is_inside(work, name);
    bool storeOk = plat::path_is_inside(work, inStore);
    if (storeOk && (!workOk || (!plat::file_exists(plat::path_native(inWork)) &&
                                plat::file_exists(plat::path_native(inStore))))) {
        *path = inStore;
        return 0;
    }
    if (!workOk) return UaErrOutsideWorkDir;
    *path = inWork;
    return 0;
}

ErrCode dorn_find_seq(UaSession* ua, int32_t folderNo, int32_t seq, int32_t* refno,
                      UaEntryRecord* out) {
    *refno = 0;
    UaHandle f = 0;
    ErrCode rc = UaOpen(ua, &f, UaKindFolder, folderNo, 0, UaAccessRead);
    if (rc == LmsErrNoFolder || rc == UaErrNotFound) return 0;
    if (rc) return rc;
    UaEntryRecord rec{};
    UaAttr item{UaAttrEntryRecord, &rec, sizeof rec, nullptr};
    for (int32_t at = -1;; at = -3) {
        rc = UaRAttr(ua, f, at, 3, 1, &item);
        if (rc) break;
        if (ua_rec_long(rec, UaOffMsSeqNo) == seq && ua_rec_is_message(rec)) {
            *refno = ua_rec_refno(rec);
            if (out) *out = rec;
            break;
        }
    }
    if (rc == UaErrEndOfList) rc = 0;
    ErrCode rc2 = UaClose(ua, &f);
    return rc ? rc : rc2;
}

ErrCode dorn_fetch_push(DornParams* p, int32_t seq) {
    auto* n = static_cast<FetchNode*>(std::malloc(sizeof(FetchNode)));
    if (!n) return runtime_error(ENOMEM);
    n->seq = seq;
    n->next = static_cast<FetchNode*>(p->fetchList);
    p->fetchList = n;
    p->fetchListFree = free_fetch_list;
    return 0;
}

void dorn_fetch_take(DornParams* p, int32_t seq) {
    for (auto** link = reinterpret_cast<FetchNode**>(&p->fetchList); *link; link = &(*link)->next) {
        if ((*link)->seq != seq) continue;
        FetchNode* gone = *link;
        *link = gone->next;
        std::free(gone);
        return;
    }
}

TBX_EXPORT ErrCode TBXAPI DornResume(UaSession* ua, int32_t count, UaAttr* list) {
    UaCall call(ua, 0);
    if (call.status()) return call.status();
    if (count < 0 || (count > 0 && !list)) return UaErrBadArgument;
    if (!ua->userHandle) return UaErrBadHandle;
    DornParams* p = nullptr;
    bool created = false;
    if (ErrCode rc = ua_dorn_params(ua, &p, &created)) return rc;
    for (int32_t i = 0; i < count; ++i)
        if (list[i].id == UaAttrParamFile)
            if (ErrCode rc = ua_dorn_set_attr(ua, p, list[i])) return rc;
    if (created || p->readAlways)
        if (ErrCode rc = ua_dorn_read_params(ua, p)) return rc;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        if (list[i].id == UaAttrParamFile) continue;
        if (ErrCode rc = ua_dorn_set_attr(ua, p, list[i])) return rc;
    }
    std::string responseFile = ua_dorn_store_path(ua, "dorn.rsp");
    Stream* s = StreamOpen(responseFile.c_str(), "r");
    if (!s && LibErrno() != ENOENT) return runtime_error(LibErrno());
    if (s) {
        Progress progress(ua, responseFile);
        ErrCode rc = 0;
        if (int e = progress.start()) rc = progress_failed(ua, e);
        if (!rc && progress.broken_off()) rc = ua_repair_store(ua);
        if (!rc) rc = read_response(ua, p, s, progress);
        StreamClose(s);
        if (!rc) rc = rewrite_includes(ua, p, responseFile);
        if (rc) return rc;
    }
    return LmsDeleteFiles(ua->store, "pending.flg");
}
