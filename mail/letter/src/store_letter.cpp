// StoreLetter: the out-tray entry, its body parts, recipients and remaining
// attributes, the marks on the messages it answers or forwards, and the
// submission. A failure removes what was created, so a retry stores once.
#include "mail/store_letter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mail/common.h"
#include "platform/file.h"

// Only the exports of the user-agent library are used here (no helper of
// its own), so that a program bound to the DLL gets them from the DLL.
namespace mail {

const UaCalls& UaDirectCalls() {
    static const UaCalls calls{&UaOpen,  &UaClose,  &UaRemove, &UaDelete, &UaRAttr,
                               &UaWAttr, &UaCreate, &UaSubmit, &UaCopy};
    return calls;
}

namespace {

constexpr size_t kFilePiece = 2048;
constexpr size_t kSubjectMax = 1024; // the store's text buffer less its NUL
constexpr int32_t kPartSizeUnknown = -1;
constexpr int16_t kPartEntry = 3; // the entry's own attributes (UaRAttr part)
constexpr int kEntryClassMessage = 2, kEntryKindOwnLetter = 1, kEntryKindForwardedCopy = 7;

ErrCode FileError(int errnum) {
    return err_make(ErrError, ClassSystemError, err_runtime_number(errnum ? errnum : EIO));
}

void SetText(uint8_t* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

void SetRecipientShort(UaRecipient& r, int offset, int16_t v) {
    std::memcpy(r.bytes + offset, &v, sizeof v);
}

void SetPartLong(UaBodyPart& p, int offset, int32_t v) {
    std::memcpy(p.bytes + offset, &v, sizeof v);
}

UaBodyPart PartRecord(int32_t type, int32_t size, int32_t reference = 0) {
    UaBodyPart p{};
    SetPartLong(p, BpOffType, type);
    SetPartLong(p, BpOffSize, size);
    if (reference) SetPartLong(p, BpOffReference, reference);
    return p;
}

UaRecipient RecipientRecord(int kind, const std::string& freeForm, const std::string& address,
                            uint16_t flags) {
    UaRecipient r{};
    SetRecipientShort(r, RcOffKind, static_cast<int16_t>(kind));
    SetText(r.bytes + RcOffName, RcOffAddress - RcOffName, freeForm);
    SetText(r.bytes + RcOffAddress, RcOffTel - RcOffAddress, address);
    // Recipient flags fit their first byte; the report flags byte stays 0.
    r.bytes[RcOffFlags] = static_cast<uint8_t>(flags & 0xFF);
    return r;
}

// One run of StoreLetter: the handles it holds and what it created, so
// that every path closes them and a failure takes the letter out again.
class LetterStore {
  public:
    LetterStore(const StoreLetterEnv& env, const LetterToStore& letter, StoredLetter* out)
        : env_(env), ua_(*env.ua), s_(env.session), letter_(letter), out_(out) {}
    ~LetterStore() {
        Close(&part_);
        Close(&source_);
        Close(&entry_);
        Close(&outtray_);
    }

    ErrCode Store(const std::vector<RecipientRow>& rows, bool send);
    // Takes the letter and its forwarded copies out of the store again.
    void Undo();

  private:
    void Close(UaHandle* h) {
        if (*h) ua_.close(s_, h);
        *h = 0;
    }
    ErrCode CreateEntry(const std::vector<RecipientRow>& rows, bool send);
    ErrCode CheckSpace();
    ErrCode StoreBodyParts();
    ErrCode StoreTextBody(int64_t* total);
    ErrCode StoreForwarded(const LetterAttachment& a);
    ErrCode StoreStoredPart(const LetterAttachment& a, int64_t* total);
    ErrCode StoreFile(const LetterAttachment& a, int64_t* total);
    ErrCode WriteContent(UaHandle part, const std::string& data, bool first);
    ErrCode StoreRecipients(const std::vector<RecipientRow>& rows);
    ErrCode StoreOriginatorAndTimes();
    ErrCode StoreFlags(bool replyRequested);
    ErrCode MarkAnswered();
    ErrCode DeleteSource();
    ErrCode MarkForwardedOriginals();
    ErrCode SetSourceFlag(int32_t refno, uint32_t flag, bool on = true);

    const StoreLetterEnv& env_;
    const UaCalls& ua_;
    UaSession* s_;
    const LetterToStore& letter_;
    StoredLetter* out_;
    UaHandle outtray_ = 0, entry_ = 0, part_ = 0, source_ = 0;
    int32_t refno_ = 0;
    bool forwarded_ = false;
    bool answeredBefore_ = false;
    std::vector<int32_t> copies_; // refnos created in FORWARDED
};

ErrCode LetterStore::Store(const std::vector<RecipientRow>& rows, bool send) {
    if (ErrCode rc = ua_.open(s_, &outtray_, UaKindFolder, UaFolderOuttray, 0, UaAccessWrite))
        return rc;
    if (ErrCode rc = CreateEntry(rows, send)) return rc;
    if (ErrCode rc = StoreBodyParts()) return rc;
    if (!rows.empty())
        if (ErrCode rc = StoreRecipients(rows)) return rc;
    if (ErrCode rc = StoreOriginatorAndTimes()) return rc;
    if (ErrCode rc = StoreFlags(AnyReplyRequested(rows))) return rc;
    if (letter_.kind == WriteReply && letter_.sourceRefno)
        if (ErrCode rc = MarkAnswered()) return rc;
    if (send) {
        if (ErrCode rc = ua_.submit(s_, entry_, 0, 0)) return rc;
        out_->submitted = true;
    }
    // The letter is stored (and sent): what follows no longer undoes it.
    out_->refno = refno_;
    ErrCode later = 0;
    if (letter_.kind == WriteReEdit && letter_.deleteSource && letter_.sourceRefno)
        later = DeleteSource();
    if (ErrCode rc = MarkForwardedOriginals(); rc && !later) later = rc;
    Close(&entry_);
    Close(&outtray_);
    out_->afterSubmit = later;
    return 0;
}

ErrCode LetterStore::CreateEntry(const std::vector<RecipientRow>& rows, bool send) {
    UaEntryRecord rec{};
    rec.bytes[UaOffClass] = kEntryClassMessage;
    rec.bytes[UaOffKind] = kEntryKindOwnLetter;
    uint32_t status = send ? UaStatusReadyToSend : UaStatusDraft;
    std::memcpy(rec.bytes + UaOffStatus, &status, sizeof status);
    SetText(rec.bytes + UaOffSender, UaSenderSize, ToSummary(letter_.recipientField, rows));
    rec.bytes[UaOffImportance] = static_cast<uint8_t>(letter_.importance);
    rec.bytes[UaOffPriority] = static_cast<uint8_t>(letter_.priority);
    rec.bytes[UaOffSensitivity] = static_cast<uint8_t>(letter_.sensitivity);
    std::string subject = letter_.subject.substr(0, kSubjectMax);
    UaAttr items[] = {{UaAttrEntryRecord, &rec, UaEntryRecordSize, nullptr},
                      {UaAttrSubject, subject.data(), 0, nullptr}};
    return ua_.create(s_, outtray_, UaKindEntry, 2, items, &refno_, nullptr, &entry_);
}

ErrCode LetterStore::CheckSpace() {
    uint64_t needed = 0, freeKb = 0;
    if (ErrCode rc = LetterSpaceNeeded(env_, letter_, &needed)) return rc;
    if (int e = env_.freeKilobytes(env_.storePath, &freeKb)) return FileError(e);
    return CheckLetterSpace(needed, freeKb);
}

ErrCode LetterStore::StoreBodyParts() {
    if (ErrCode rc = CheckSpace()) return rc;
    int64_t total = 0;
    if (ErrCode rc = StoreTextBody(&total)) return rc;
    for (const LetterAttachment& a : letter_.attachments) {
        ErrCode rc = 0;
        switch (a.source) {
        case LetterAttachment::Source::Forwarded:
            rc = StoreForwarded(a);
            break;
        case LetterAttachment::Source::StoredPart:
            rc = StoreStoredPart(a, &total);
            break;
        case LetterAttachment::Source::File:
            rc = StoreFile(a, &total);
            break;
        }
        if (rc) return rc;
    }
    int32_t size = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    UaAttr item{UaAttrContentSize, &size, 4, nullptr};
    return ua_.wattr(s_, entry_, 1, &item);
}

ErrCode LetterStore::WriteContent(UaHandle part, const std::string& data, bool first) {
    UaAttr item{first ? UaAttrContentFirst : UaAttrContentNext, const_cast<char*>(data.data()),
                static_cast<int32_t>(data.size()), nullptr};
    return ua_.wattr(s_, part, 1, &item);
}

ErrCode LetterStore::StoreTextBody(int64_t* total) {
    std::vector<std::string> pieces = ChunkLetterBody(letter_.body);
    if (pieces.empty()) return 0;
    // The part's size is that of the data stored: the text with the CR LF
    // that ends its last line.
    size_t stored = 0;
    for (const std::string& piece : pieces)
        stored += piece.size();
    UaBodyPart rec = PartRecord(BodyTypeForTextConversion(letter_.textConversion),
                                static_cast<int32_t>(std::min<size_t>(stored, INT32_MAX)));
    UaAttr item{UaAttrBodyPart, &rec, UaBodyPartSize, nullptr};
    if (ErrCode rc = ua_.create(s_, entry_, UaKindBodyPart, 1, &item, nullptr, nullptr, &part_))
        return rc;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (ErrCode rc = WriteContent(part_, pieces[i], i == 0)) return rc;
        *total += static_cast<int64_t>(pieces[i].size());
    }
    Close(&part_);
    return 0;
}

ErrCode LetterStore::StoreForwarded(const LetterAttachment& a) {
    UaHandle forwardedFolder = 0, copy = 0;
    auto closeBoth = [&] {
        Close(&copy);
        Close(&forwardedFolder);
        Close(&source_);
    };
    ErrCode rc = ua_.open(s_, &forwardedFolder, UaKindFolder, UaFolderForwarded, 0, UaAccessWrite);
    UaEntryRecord rec{};
    rec.bytes[UaOffClass] = kEntryClassMessage;
    rec.bytes[UaOffKind] = kEntryKindForwardedCopy;
    UaAttr item{UaAttrEntryRecord, &rec, UaEntryRecordSize, nullptr};
    int32_t copyRefno = 0;
    if (!rc)
        rc = ua_.create(s_, forwardedFolder, UaKindEntry, 1, &item, &copyRefno, nullptr, &copy);
    // A create that fails after the entry was made still names it.
    if (copyRefno) copies_.push_back(copyRefno);
    if (!rc) rc = ua_.open(s_, &source_, UaKindEntry, a.refno, 0, UaAccessRead);
    if (!rc) rc = ua_.copy(s_, source_, copy, 0, 0);
    closeBoth();
    if (rc) return rc;
    UaBodyPart part = PartRecord(BodyForwarded, kPartSizeUnknown, copyRefno);
    UaAttr partItem{UaAttrBodyPart, &part, UaBodyPartSize, nullptr};
    if ((rc = ua_.create(s_, entry_, UaKindBodyPart, 1, &partItem, nullptr, nullptr, nullptr)))
        return rc;
    forwarded_ = true;
    return 0;
}

ErrCode LetterStore::StoreStoredPart(const LetterAttachment& a, int64_t* total) {
    UaBodyPart part = PartRecord(a.type, kPartSizeUnknown);
    UaAttr items[] = {{UaAttrBodyPart, &part, UaBodyPartSize, nullptr},
                      {UaAttrCopyFile2, const_cast<char*>(a.path.c_str()), 0, nullptr}};
    if (ErrCode rc = ua_.create(s_, entry_, UaKindBodyPart, 2, items, nullptr, nullptr, nullptr))
        return rc;
    *total += std::max<int64_t>(a.size, 0);
    return 0;
}

ErrCode LetterStore::StoreFile(const LetterAttachment& a, int64_t* total) {
    plat::File file;
    if (int e = file.open(a.path, plat::OpenMode::Read)) return FileError(e);
    UaBodyPart rec = PartRecord(a.type, kPartSizeUnknown);
    UaAttr item{UaAttrBodyPart, &rec, UaBodyPartSize, nullptr};
    if (ErrCode rc = ua_.create(s_, entry_, UaKindBodyPart, 1, &item, nullptr, nullptr, &part_))
        return rc;
    std::string piece(kFilePiece, '\0');
    for (bool first = true;; first = false) {
        size_t got = 0;
        if (int e = file.read(piece.data(), piece.size(), &got)) return FileError(e);
        if (got == 0) break;
        if (ErrCode rc = WriteContent(part_, piece.substr(0, got), first)) return rc;
        *total += static_cast<int64_t>(got);
    }
    Close(&part_);
    return 0;
}

ErrCode LetterStore::StoreRecipients(const std::vector<RecipientRow>& rows) {
    for (const RecipientRow& row : rows) {
        StoredRecipient sr = StoredRecipientOf(row);
        UaRecipient rec = RecipientRecord(sr.kind, sr.freeForm, sr.address, sr.flags);
        UaAttr item{UaAttrRecipient, &rec, UaRecipientSize, nullptr};
        if (ErrCode rc =
                ua_.create(s_, entry_, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr))
            return rc;
    }
    return 0;
}

ErrCode LetterStore::StoreOriginatorAndTimes() {
    UaRecipient originator = RecipientRecord(KindTo, FreeFormToStored(letter_.originatorName),
                                             letter_.originatorAddress, 0);
    UaAttr item{UaAttrSenderRecipient, &originator, UaRecipientSize, nullptr};
    if (ErrCode rc = ua_.wattr(s_, entry_, 1, &item)) return rc;
    if (letter_.deferredTime < 0) return 0;
    int32_t when = static_cast<int32_t>(letter_.deferredTime);
    UaAttr deferred{UaAttrDeferredDelivery, &when, 4, nullptr};
    return ua_.wattr(s_, entry_, 1, &deferred);
}

ErrCode LetterStore::StoreFlags(bool replyRequested) {
    bool reply = letter_.kind == WriteReply;
    if (!reply && !replyRequested && !forwarded_ && !letter_.keptFlags) return 0;
    uint32_t flags = letter_.keptFlags;
    if (!flags) {
        UaAttr item{UaAttrEntryFlags, &flags, 4, nullptr};
        if (ErrCode rc = ua_.rattr(s_, entry_, LmsPosCurrent, kPartEntry, 1, &item)) return rc;
    }
    flags = LetterEntryFlags(flags, reply, replyRequested, forwarded_);
    UaAttr item{UaAttrEntryFlags, &flags, 4, nullptr};
    return ua_.wattr(s_, entry_, 1, &item);
}

ErrCode LetterStore::MarkAnswered() {
    if (ErrCode rc = ua_.open(s_, &source_, UaKindEntry, letter_.sourceRefno, 0, UaAccessWrite))
        return rc;
    char messageId[1025] = {};
    int32_t length = 0;
    UaAttr id{UaAttrMessageId, messageId, sizeof messageId - 1, &length};
    if (ErrCode rc = ua_.rattr(s_, source_, LmsPosCurrent, kPartEntry, 1, &id)) return rc;
    if (messageId[0]) {
        UaAttr inReplyTo{UaAttrInReplyTo, messageId, 0, nullptr};
        if (ErrCode rc = ua_.wattr(s_, entry_, 1, &inReplyTo)) return rc;
    }
    uint32_t flags = 0;
    UaAttr item{UaAttrEntryFlags, &flags, 4, nullptr};
    if (ErrCode rc = ua_.rattr(s_, source_, LmsPosCurrent, kPartEntry, 1, &item)) return rc;
    answeredBefore_ = flags & EntryAnswered;
    flags |= EntryAnswered;
    if (ErrCode rc = ua_.wattr(s_, source_, 1, &item)) return rc;
    Close(&source_);
    out_->answered = letter_.sourceRefno;
    return 0;
}

ErrCode LetterStore::DeleteSource() {
    ErrCode rc = ua_.open(s_, &source_, UaKindEntry, letter_.sourceRefno, 0, UaAccessWrite);
    if (!rc) rc = ua_.erase(s_, &source_);
    Close(&source_);
    if (!rc) out_->sourceDeleted = true;
    return rc;
}

ErrCode LetterStore::SetSourceFlag(int32_t refno, uint32_t flag, bool on) {
    ErrCode rc = ua_.open(s_, &source_, UaKindEntry, refno, 0, UaAccessWrite);
    uint32_t flags = 0;
    UaAttr item{UaAttrEntryFlags, &flags, 4, nullptr};
    if (!rc) rc = ua_.rattr(s_, source_, LmsPosCurrent, kPartEntry, 1, &item);
    flags = on ? flags | flag : flags & ~flag;
    if (!rc) rc = ua_.wattr(s_, source_, 1, &item);
    Close(&source_);
    return rc;
}

ErrCode LetterStore::MarkForwardedOriginals() {
    ErrCode first = 0;
    for (const LetterAttachment& a : letter_.attachments) {
        if (a.source != LetterAttachment::Source::Forwarded) continue;
        // Every original is marked even when one of them fails.
        if (ErrCode rc = SetSourceFlag(a.refno, EntryForwardedOn)) {
            if (!first) first = rc;
        } else {
            out_->markedForwarded.push_back(a.refno);
        }
    }
    return first;
}

void LetterStore::Undo() {
    Close(&part_);
    Close(&source_);
    if (!entry_ && refno_) ua_.open(s_, &entry_, UaKindEntry, refno_, 0, UaAccessWrite);
    if (entry_) ua_.remove(s_, &entry_);
    Close(&entry_);
    for (int32_t copy : copies_) {
        UaHandle h = 0;
        if (ua_.open(s_, &h, UaKindEntry, copy, 0, UaAccessWrite) == 0) ua_.remove(s_, &h);
        Close(&h);
    }
    // A reply that is not stored has answered nothing.
    if (out_->answered && !answeredBefore_) SetSourceFlag(out_->answered, EntryAnswered, false);
    out_->refno = 0;
    out_->submitted = false;
    out_->answered = 0;
}

} // namespace

ErrCode LetterSpaceNeeded(const StoreLetterEnv& env, const LetterToStore& letter, uint64_t* bytes) {
    uint64_t total = letter.body.size();
    for (const LetterAttachment& a : letter.attachments) {
        if (a.source == LetterAttachment::Source::Forwarded) {
            UaHandle h = 0;
            UaEntryRecord rec{};
            UaAttr item{UaAttrEntryRecord, &rec, UaEntryRecordSize, nullptr};
            ErrCode rc = env.ua->open(env.session, &h, UaKindEntry, a.refno, 0, UaAccessRead);
            if (!rc) rc = env.ua->rattr(env.session, h, LmsPosCurrent, kPartEntry, 1, &item);
            if (h) env.ua->close(env.session, &h);
            if (rc) return rc;
            uint32_t size = 0;
            std::memcpy(&size, rec.bytes + UaOffContentSize, sizeof size);
            total += size;
        } else {
            uint64_t size = 0;
            if (int e = plat::file_size(a.path, &size)) return FileError(e);
            total += size;
        }
    }
    *bytes = total;
    return 0;
}

ErrCode StoreLetter(const StoreLetterEnv& env, LetterToStore& letter, bool send,
                    StoredLetter* out) {
    *out = StoredLetter{};
    std::vector<RecipientRow> rows = letter.rows;
    if (rows.empty() && !letter.recipientField.empty() && env.recipients) {
        out->parse = ParseRecipientText(letter.recipientField, *env.recipients, &out->parsedRows);
        // A recipient that is no one is not dropped: the letter waits for
        // the user to mend the text.
        if (out->parse.result) return out->parse.result;
        rows = out->parsedRows;
    }
    if (send && rows.empty()) return ProgErrNoRecipients;
    LetterStore store(env, letter, out);
    if (ErrCode rc = store.Store(rows, send)) {
        store.Undo();
        return rc;
    }
    letter.rows = std::move(rows);
    return 0;
}

} // namespace mail
