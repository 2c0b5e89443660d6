// Letters written straight into a user's store through the user-agent
// library, for the view window's and the printing tests: received and sent
// messages with the parts, recipients and report fields a test needs.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "uaapi/attr_bodypart.h"
#include "uaapi/attr_entry.h"
#include "uaapi/attr_folder.h"
#include "uaapi/attr_recipient.h"
#include "uaapi/attr_user.h"
#include "uaapi/uaapi.h"
#include "util/err_ua.h"

namespace viewfixture {

// The content is raw bytes and may hold zeros; Add stores it by the length of the string.
struct Part {
    int32_t type;
    std::string name;
    std::string content;
};

// flagsA goes to the recipient's flags and flagsB to its report flags. Kind 0 is shown as "Till"
// and 1 as "Kopia" in the recipient dialog. The default values describe a recipient without any
// report.
struct Recipient {
    int16_t kind = 0;
    std::string name, address;
    uint8_t flagsA = 0, flagsB = 0;
    int32_t deliveryTime = 0, ndrTime = 0;
    int16_t ndrReason = 0, ndrDiagnostic = -1, mtsUserType = 0;
};

// Left at its defaults, this is a received letter in the in-tray with no parts and no recipients.
struct Letter {
    int kind = 2; // 2 received, 1 sent
    int32_t folder = UaFolderIntray;
    std::string subject, sender;
    int32_t submission = 0;
    int32_t status = 0;
    int32_t msFlags = 0;
    int16_t importance = 1;
    std::vector<Part> parts;
    std::vector<Recipient> recipients;
};

// Copies byte by byte, so the offset need not be aligned for T. Callers name T themselves because
// it sets the width: Put<int16_t> writes two bytes even when it is given an int.
template <typename T> void Put(uint8_t* bytes, int offset, T v) {
    std::memcpy(bytes + offset, &v, sizeof v);
}
// Writes at most size - 1 bytes and no closing zero, so the record must have been zeroed before.
// With size 4, "Anna" becomes "Ann" and the fourth byte stays 0. A size of 0 must not be passed,
// as size - 1 would wrap round.
inline void PutText(uint8_t* field, size_t size, const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// A session on the store of user `name` at `path` (made when missing).
class Store {
  public:
    // The constructor cannot return an error, so callers check status() before they use the store.
    // The path and the name are kept as members because the attributes take writable pointers.
    Store(const std::string& path, const std::string& name) : path_(path), name_(name) {
        ua_ = UaInit();
        UaAttr items[] = {{UaAttrLmsPath, path_.data(), 0, nullptr},
                          {UaAttrUsername, name_.data(), 0, nullptr}};
        rc_ = UaWAttr(ua_, 0, 2, items);
        if (!rc_) rc_ = UaOpen(ua_, &user_, UaKindUser, 0, 0, UaAccessWrite);
        // Any failure so far leads to an attempt to create the user, whose result replaces the
        // earlier code. The handle is cleared first, so the destructor has nothing to close if
        // this fails too.
        if (rc_) {
            user_ = 0;
            rc_ = UaCreate(ua_, 0, UaKindUser, 2, items, nullptr, nullptr, &user_);
            // Add opens its folder by number, so the system folders must exist before the first
            // letter.
            if (!rc_) rc_ = UaCreateSystemFolders(ua_);
            // As the client's first log-on leaves it: the repair at start-up
            // has been done.
            if (!rc_) {
                HANDLE flag = CreateFileA((path_ + "\\REPAIRED.FLG").c_str(), GENERIC_WRITE, 0,
                                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (flag != INVALID_HANDLE_VALUE) CloseHandle(flag);
            }
        }
    }
    ~Store() {
        // The user is closed before the session it belongs to ends. Callers let the Store go out
        // of scope before they start the client on the same directory.
        if (user_) UaClose(ua_, &user_);
        if (ua_) UaExit(ua_);
    }
    ErrCode status() const { return rc_; }
    UaSession* session() const { return ua_; }

    // The new entry's refno, or 0.
    int32_t Add(const Letter& l) {
        UaHandle folder = 0, entry = 0;
        if (UaOpen(ua_, &folder, UaKindFolder, l.folder, 0, UaAccessWrite)) return 0;
        UaEntryRecord rec{};
        rec.bytes[UaOffClass] = 2;
        rec.bytes[UaOffKind] = static_cast<uint8_t>(l.kind);
        Put<int16_t>(rec.bytes, UaOffImportance, l.importance);
        Put<int32_t>(rec.bytes, UaOffStatus, l.status);
        Put<int32_t>(rec.bytes, UaOffSubmission, l.submission);
        Put<int32_t>(rec.bytes, UaOffMsFlags, l.msFlags);
        PutText(rec.bytes + UaOffSubject, UaSubjectSize, l.subject);
        PutText(rec.bytes + UaOffSender, UaSenderSize, l.sender);
        std::string subject = l.subject;
        UaAttr items[] = {{UaAttrEntryRecord, &rec, 0, nullptr},
                          {UaAttrSubject, subject.data(), 0, nullptr}};
        int32_t refno = 0;
        // The entry comes back open, and the recipients and parts are created under that handle.
        // The folder is needed only for this call.
        ErrCode rc = UaCreate(ua_, folder, UaKindEntry, 2, items, &refno, nullptr, &entry);
        UaClose(ua_, &folder);
        if (rc) return 0;
        for (const Recipient& r : l.recipients) {
            UaRecipient b{};
            Put<int16_t>(b.bytes, RcOffKind, r.kind);
            // The size of a field is the distance to the offset of the next one, so these offsets
            // must stay in the order of the record.
            PutText(b.bytes + RcOffName, RcOffAddress - RcOffName, r.name);
            PutText(b.bytes + RcOffAddress, RcOffTel - RcOffAddress, r.address);
            b.bytes[RcOffFlags] = r.flagsA;
            b.bytes[RcOffReportFlags] = r.flagsB;
            Put<int32_t>(b.bytes, RcOffDeliveryTime, r.deliveryTime);
            Put<int32_t>(b.bytes, RcOffNdrTime, r.ndrTime);
            Put<int16_t>(b.bytes, RcOffNdrReason, r.ndrReason);
            Put<int16_t>(b.bytes, RcOffNdrDiagnostic, r.ndrDiagnostic);
            Put<int16_t>(b.bytes, RcOffMtsUserType, r.mtsUserType);
            UaAttr item{UaAttrRecipient, &b, 0, nullptr};
            // The first recipient that fails ends the loop, and the rc it leaves also skips the
            // parts below.
            if ((rc = UaCreate(ua_, entry, UaKindRecipient, 1, &item, nullptr, nullptr, nullptr)))
                break;
        }
        for (size_t i = 0; !rc && i < l.parts.size(); ++i) {
            const Part& p = l.parts[i];
            UaBodyPart bp{};
            Put<int32_t>(bp.bytes, BpOffType, p.type);
            PutText(bp.bytes + BpOffComment, BpOffReference - BpOffComment, p.name);
            UaAttr item{UaAttrBodyPart, &bp, 0, nullptr};
            UaHandle part = 0;
            if ((rc = UaCreate(ua_, entry, UaKindBodyPart, 1, &item, nullptr, nullptr, &part)))
                break;
            // The size is given explicitly, so content with zero bytes in it is stored whole.
            UaAttr content{UaAttrContentFirst, const_cast<char*>(p.content.data()),
                           static_cast<int32_t>(p.content.size()), nullptr};
            rc = UaWAttr(ua_, part, 1, &content);
            // The part is closed whatever happened, but the result of closing counts only when
            // nothing failed earlier, so the first error is the one kept.
            if (ErrCode c = UaClose(ua_, &part); !rc) rc = c;
        }
        if (ErrCode c = UaClose(ua_, &entry); !rc) rc = c;
        // A letter that is only partly written counts as failed: 0 is returned although the entry
        // had already been given a refno.
        return rc ? 0 : refno;
    }

    // The entry record of refno (false when it cannot be read).
    bool Record(int32_t refno, UaEntryRecord* rec) {
        UaHandle e = 0;
        if (UaOpen(ua_, &e, UaKindEntry, refno, 0, UaAccessRead)) return false;
        UaAttr item{UaAttrEntryRecord, rec, 0, nullptr};
        ErrCode rc = UaRAttr(ua_, e, -5, 3, 1, &item);
        UaClose(ua_, &e);
        return rc == 0;
    }

    // Whether refno is listed in folder.
    bool InFolder(int32_t refno, int32_t folderNumber) {
        UaHandle f = 0;
        if (UaOpen(ua_, &f, UaKindFolder, folderNumber, 0, UaAccessRead)) return false;
        UaEntryRecord rec{};
        UaAttr item{UaAttrEntryRecord, &rec, 0, nullptr};
        bool found = false;
        // The first read passes position -1 and the following ones -3, until the refno turns up or
        // a read returns an error. A folder that cannot be read to its end therefore gives the
        // same answer as one without the letter.
        for (int32_t pos = -1; !found && UaRAttr(ua_, f, pos, 3, 1, &item) == 0; pos = -3) {
            int32_t r;
            std::memcpy(&r, rec.bytes + UaOffRefno, 4);
            found = r == refno;
        }
        UaClose(ua_, &f);
        return found;
    }

  private:
    std::string path_, name_;
    UaSession* ua_ = nullptr;
    UaHandle user_ = 0;
    ErrCode rc_ = 0;
};

} // namespace viewfixture
