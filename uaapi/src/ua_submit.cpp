// Whole-entry operations: queueing for sending, unread marks, store
// information and cancelling long operations.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lms/hdr_util.h"
#include "msgsys/msgsys.h"
#include "ua_body.h"
#include "ua_rcpt.h"
#include "util/qvtime.h"

namespace {

// The folder is closed even when the add fails, and the add error is the one reported. The folder
// bit in the entry changes only after both calls succeeded, so it does not run ahead of the
// store's list. The header is not touched here: the caller has to follow with UaHdrSetFolders.
ErrCode add_to_store_folder(UaSession* ua, UaObject* e, int32_t folderNo) {
    int32_t fh = 0;
    if (ErrCode rc = LmsFlOpen(ua->store, folderNo, &fh)) return rc;
    ErrCode rc = LmsFlAddRefno(ua->store, fh, e->refno, 0, 3);
    ErrCode rc2 = LmsFlClose(ua->store, &fh);
    if (rc) return rc;
    if (rc2) return rc2;
    ua_set_folder_bit(e, folderNo, true);
    return 0;
}

ErrCode remove_from_store_folder(UaSession* ua, UaObject* e, int32_t folderNo) {
    int32_t fh = 0;
    if (ErrCode rc = LmsFlOpen(ua->store, folderNo, &fh)) return rc;
    ErrCode rc = LmsFlRemRefno(ua->store, fh, e->refno, 0);
    ErrCode rc2 = LmsFlClose(ua->store, &fh);
    if (rc) return rc;
    if (rc2) return rc2;
    ua_set_folder_bit(e, folderNo, false);
    return 0;
}

} // namespace

// Works from the outside in: the store's folder lists, then the entry record, then the header
// fields, then the commit. The first failure returns at once, so the commit is reached only when
// the steps before it succeeded.
TBX_EXPORT ErrCode TBXAPI UaSubmit(UaSession* ua, int32_t entryHandle, int32_t, int32_t) {
    UaCall call(ua, 117);
    if (call.status()) return call.status();
    ErrCode rc = 0;
    UaObject* e = ua_entry(ua, entryHandle, &rc);
    if (!e) return rc;
    if (ua_rec_class(e->rec) != 2) return UaErrNotMessage;
    int kind = ua_rec_kind(e->rec);
    // Kind 1 is a message being sent; 3 and 5 are the receipt and non-receipt that
    // notification_about builds. Others, such as a received message (kind 2), are refused before
    // the store is touched.
    if (kind != 1 && kind != 3 && kind != 5) return UaErrNotSubmittable;
    // Ready to send is accepted besides draft because notification records are built with that
    // status before UaNotifySend submits them.
    int32_t status = ua_rec_long(e->rec, UaOffStatus);
    if (status != static_cast<int32_t>(UaStatusDraft) &&
        status != static_cast<int32_t>(UaStatusReadyToSend))
        return UaErrAlreadySubmitted;
    if ((rc = add_to_store_folder(ua, e, UaFolderSend))) return rc;
    // UaNotifySend creates notifications in this folder, so submitting one moves it from here to
    // the send folder.
    if (kind == 3 || kind == 5)
        if ((rc = remove_from_store_folder(ua, e, UaFolderNotifications))) return rc;
    ua_rec_set_long(e->rec, UaOffStatus, static_cast<int32_t>(UaStatusReadyToSend));
    ua_rec_set_long(e->rec, UaOffStatusTime, QvCurTime());
    // The swap is done on a copy, because e->rec must stay in its memory form for the header
    // updates below and for later calls. The refno goes in before the swap so that it is converted
    // with the rest.
    UaEntryRecord file = e->rec;
    ua_rec_set_long(file, UaOffRefno, e->refno);
    UaSwapEntryRecord(&file);
    // The store record takes 16 bytes plus DataSize, which need not equal the size of the memory
    // record. The smaller of the two is copied and a longer buffer keeps zeros in its tail.
    std::vector<uint8_t> buf(16 + static_cast<size_t>(ua->DataSize), 0);
    std::memcpy(buf.data(), file.bytes, std::min(buf.size(), sizeof file.bytes));
    if ((rc = LmsModify(ua->store, buf.data()))) return rc;
    // The store now has the record as it stands in memory, so no change is left to write.
    e->modified = 0;
    // An entry open for reading has its header opened for writing meanwhile.
    bool reopen = e->access != UaAccessWrite;
    if (reopen) {
        if ((rc = LmsHdrClose(ua->store, &e->hdrHandle))) return rc;
        if ((rc = LmsHdrOpen(ua->store, &e->hdrHandle, e->refno, 2))) return rc;
    }
    // The folder bits changed at the top reach the header only here. The status goes into the
    // header as well as into the record, so both must be kept in step.
    rc = UaHdrSetFolders(ua, e);
    int32_t s = ua_rec_long(e->rec, UaOffStatus);
    if (!rc) rc = UaHdrSetField(ua, e, UaAttr{UaAttrStatus, &s, 4, nullptr});
    // The header goes back to the read mode even when a field update failed, and the first error
    // is kept. The reopening replaces e->hdrHandle, so a copy of the handle taken before this
    // block must not be used after it.
    if (reopen) {
        ErrCode rc2 = LmsHdrClose(ua->store, &e->hdrHandle);
        if (!rc2) rc2 = LmsHdrOpen(ua->store, &e->hdrHandle, e->refno, 1);
        if (!rc) rc = rc2;
    }
    if (rc) return rc;
    int16_t which = 7;
    return LmsCommit(ua->store, &which);
}

// The store is changed first and the flags in memory follow only on success. The low two bits of
// kind land in bits 16 and 17 of the flags: kind 2 sets 0x20000 and kind 0 leaves both clear.
TBX_EXPORT ErrCode TBXAPI UaMarkUnread(UaSession* ua, int32_t entryHandle, int16_t kind) {
    UaCall call(ua, 111);
    if (call.status()) return call.status();
    ErrCode rc = 0;
    UaObject* e = ua_entry(ua, entryHandle, &rc, true);
    if (!e) return rc;
    if ((rc = LmsMarkUnread(ua->store, e->refno, kind))) return rc;
    int32_t flags = ua_rec_long(e->rec, UaOffFlags);
    flags = (flags & ~LmsFlagUnreadMask) | ((kind & 3) << 16);
    ua_rec_set_long(e->rec, UaOffFlags, flags);
    return 0;
}

TBX_EXPORT ErrCode TBXAPI UaInfo(UaSession* ua, Stream* out, const int32_t* flags) {
    UaCall call(ua, 108);
    if (call.status()) return call.status();
    return LmsInfo(ua->store, out, flags);
}

// Sets the flag that UaEmptyWasteBasket and purge_entry poll, then passes the request on to the
// store. It makes no UaCall as the other entry points do and checks only the session. Null flags
// count as 0 in the session but are handed to the store as null.
TBX_EXPORT ErrCode TBXAPI UaCancel(UaSession* ua, const int32_t* flags) {
    if (!ua_session_valid(ua)) return UaErrBadSession;
    ua->Cancel = -1;
    ua->CancelFlags = flags ? *flags : 0;
    return LmsCancel(ua->store, flags);
}

namespace {

// Clears the request in the session and in the store, so that the next long operation does not
// start out cancelled. The result of the store call is dropped because the caller is to get
// UaErrCancelled either way.
ErrCode cancelled(UaSession* ua) {
    ua->Cancel = 0;
    int32_t off = 0;
    LmsWAttr(ua->store, static_cast<int32_t>(LmsAttrCancel), 0, &off, 4, nullptr);
    return UaErrCancelled;
}

// purge_entry tests ua->Cancel right after this returns, so a cancel made during the callback
// takes effect before the entry is removed. Without a callback there is nothing to report and the
// lock is left alone.
void progress(UaSession* ua, int32_t counter, int32_t refno) {
    if (!ua->Wormhole) return;
    // Other programs may use the store while the callback shows a box.
    plat::StoreLock* lock = LmsStoreLock(ua->store);
    if (lock) {
        // The lifetime of this object is the inner block, which spans exactly the callback; code
        // added after the callback that touches the store belongs outside the block.
        plat::StoreLockRelease release(*lock);
        ua->Wormhole(1, static_cast<int16_t>(ClassUserAgent), 0, counter, refno, nullptr);
    } else {
        ua->Wormhole(1, static_cast<int16_t>(ClassUserAgent), 0, counter, refno, nullptr);
    }
}

// Removes an entry after the entries it refers to, depth first: open it, collect its references,
// purge those, close it, remove it. Depths 0 to 16 are handled; a deeper call returns success and
// leaves its entry, which puts an end to references that run in a circle.
ErrCode purge_entry(UaSession* ua, int32_t refno, int32_t* counter, bool forwardedOnly, int depth) {
    if (refno <= 0 || depth > 16) return 0;
    UaHandle h = 0;
    ErrCode rc = ua_open_entry(ua, &h, refno, UaAccessWrite);
    // An entry that is already gone counts as purged. This is normal, since the same entry can be
    // listed in the waste basket and also be referred to by another one purged earlier.
    if (rc == LmsErrFileNotFound || rc == LmsErrBadRefno || rc == LmsErrNoEntry ||
        rc == LmsErrFreeRecord)
        return 0;
    if (rc) return rc;
    ErrCode ignore = 0;
    UaObject* e = ua_object(ua, h, &ignore);
    // Early exits after the open go through here, so that the handle is closed; an error already
    // found wins over one from the close. The object e must not be used afterwards.
    auto finish = [&](ErrCode result) {
        ErrCode rc2 = ua_close_object(ua, &h);
        return result ? result : rc2;
    };
    int cls = ua_rec_class(e->rec), kind = ua_rec_kind(e->rec);
    // References from body parts may lead to ordinary messages that stand on their own. Of the
    // class 2 entries only kind 7 goes, the kind copy_forwarded gives to the copies it makes; the
    // others stay.
    if (forwardedOnly && cls == 2 && kind != 7) return finish(0);
    // Only entries flagged as deleted are counted and shown. Forwarded copies and reports without
    // the flag are removed silently, so the counter can be lower than the number of entries
    // removed.
    if (ua_rec_long(e->rec, UaOffFlags) & LmsFlagDeleted) {
        ++*counter;
        progress(ua, *counter, refno);
        if (ua->Cancel) return finish(cancelled(ua));
    }
    // References are gathered first and followed later, so that the walk over this entry's lists
    // is over before other entries are opened and removed.
    std::vector<int32_t> forwarded, reports;
    if (cls == 2 && (kind == 1 || kind == 2)) {
        UaBodyPart p{};
        UaAttr item{UaAttrBodyPart, &p, 0, nullptr};
        // Position -1 reads the first body part and -3 each following one. Any error ends the walk
        // just as the end of the list does.
        for (int32_t pos = -1; UaRAttr(ua, h, pos, 5, 1, &item) == 0; pos = -3) {
            int32_t flags, ref;
            // The fields lie at byte offsets inside a raw part, so they are copied out rather than
            // read through a cast pointer that might be misaligned.
            std::memcpy(&flags, p.bytes + BpOffFlags, 4);
            std::memcpy(&ref, p.bytes + BpOffReference, 4);
            if (flags & UaBodyMessage) forwarded.push_back(ref);
        }
    }
    if (cls == 2 && kind == 1 && (ua_rec_long(e->rec, UaOffMsgFlags) & (1 << 9))) {
        UaRecipient r{};
        UaAttr item{UaAttrRecipient, &r, 0, nullptr};
        for (int32_t pos = -1; UaRAttr(ua, h, pos, 4, 1, &item) == 0; pos = -3) {
            int32_t dr, ndr;
            std::memcpy(&dr, r.bytes + RcOffDeliveryRef, 4);
            std::memcpy(&ndr, r.bytes + RcOffNdrRef, 4);
            // Zero means that this recipient has no such report.
            if (dr) reports.push_back(dr);
            if (ndr) reports.push_back(ndr);
        }
    }
    // A reference to the entry itself is skipped, as it is still open here and is removed at the
    // end anyway.
    for (int32_t f : forwarded)
        if (f != refno)
            if ((rc = purge_entry(ua, f, counter, true, depth + 1))) return finish(rc);
    for (int32_t r : reports)
        if (r != refno)
            if ((rc = purge_entry(ua, r, counter, false, depth + 1))) return finish(rc);
    // The handle is closed before the removal, and a failed close leaves the entry in the store.
    if ((rc = ua_close_object(ua, &h))) return rc;
    return LmsRemove(ua->store, refno);
}

} // namespace

// Takes a list of the folder's entries, purges those that are really deleted and commits once at
// the end. A cancel or an error ends the loop, closes the folder and returns without the commit.
TBX_EXPORT ErrCode TBXAPI UaEmptyWasteBasket(UaSession* ua) {
    UaCall call(ua, 105);
    if (call.status()) return call.status();
    // A request left from before this call would stop the run at its first entry, so it is cleared
    // in the session and in the store.
    ua->Cancel = 0;
    int32_t off = 0;
    LmsWAttr(ua->store, static_cast<int32_t>(LmsAttrCancel), 0, &off, 4, nullptr);
    int32_t fh = 0;
    if (ErrCode rc = LmsFlOpen(ua->store, UaFolderDeleted, &fh)) return rc;
    // The refnos are copied before anything is purged, because removing entries during the walk
    // could upset the folder cursor.
    std::vector<int32_t> refnos;
    for (int32_t cursor = LmsPosFirst;; cursor = LmsPosNext) {
        int32_t refno = 0;
        ErrCode rc = LmsFlGetRefno(ua->store, fh, cursor, &refno);
        if (rc == LmsErrNoEntry || rc == LmsErrNoFolder) break;
        if (rc) {
            LmsFlClose(ua->store, &fh);
            return rc;
        }
        refnos.push_back(refno);
    }
    ErrCode rc = 0;
    int32_t counter = 0;
    for (int32_t refno : refnos) {
        // Catches a cancel that arrived between entries; purge_entry has its own test after each
        // progress call.
        if (ua->Cancel) {
            rc = cancelled(ua);
            break;
        }
        UaEntryRecord rec{};
        ErrCode rr = ua_read_record(ua, refno, &rec, nullptr);
        // Being listed in the folder is not enough: the record must be free or carry the deleted
        // flag. For a free record purge_entry turns the error of the open into success. Any other
        // read error skips the entry and the run goes on.
        bool deleted =
            rr == LmsErrFreeRecord || (rr == 0 && (ua_rec_long(rec, UaOffFlags) & LmsFlagDeleted));
        if (!deleted) continue;
        if ((rc = purge_entry(ua, refno, &counter, false, 0))) break;
    }
    ErrCode rc2 = LmsFlClose(ua->store, &fh);
    if (rc) return rc;
    if (rc2) return rc2;
    int16_t which = 7;
    return LmsCommit(ua->store, &which);
}

// Builds a notification entry from the caller's record and from what the message's header says,
// creates it in the notifications folder and submits it. UaSubmit then moves it to the send
// folder.
ErrCode UaNotifySend(UaSession* ua, const UaEntryRecord& notification, UaObject* message) {
    UaHandle mh = ua_lookup_open(ua, UaKindEntry, message->refno, false);
    char msgid[256] = {}, originator[256] = {};
    UaAttr reads[] = {{UaAttrMessageId, msgid, sizeof msgid, nullptr},
                      {UaAttrX400Originator, originator, sizeof originator, nullptr}};
    for (UaAttr& r : reads) {
        ErrCode rc = UaHdrGetField(ua, message, r);
        // A value too long for its 256 bytes is sent as an empty text instead of a cut one. Any
        // other error stops before an entry has been created.
        if (rc == UaErrBufferTooSmall)
            static_cast<char*>(r.value)[0] = 0;
        else if (rc)
            return rc;
    }
    // The local user among the message's recipients.
    UaRecipient self{};
    bool found = false;
    // The recipient cursor lives in the message object, so it is set back to the start here. A
    // caller's own walk over the recipients of this message loses its place.
    message->rcptKind = 0;
    message->rcptStarted = false;
    message->rcptIndex = 0;
    while (UaRcptNext(ua, message, &self, nullptr) == 0) {
        int kind = ua_rcpt_short(self, RcOffKind);
        if (kind > 2) break;
        // This is bit 0x4000 when the two flag bytes are taken as one 16-bit value, as copy_entry
        // does; the mask there leaves it alone.
        if (self.bytes[RcOffReportFlags] & 0x40) {
            found = true;
            break;
        }
    }
    (void)mh;
    UaHandle folder = 0;
    if (ErrCode rc = ua_open_folder(ua, &folder, UaFolderNotifications, UaAccessWrite)) return rc;
    UaEntryRecord rec = notification;
    // The items only point at rec, msgid, originator and self, so these locals must live until
    // UaCreate returns.
    std::vector<UaAttr> items = {{UaAttrEntryRecord, &rec, 0, nullptr},
                                 {UaAttrSubjectIpn, msgid, 0, nullptr},
                                 {UaAttrX400Recipients, originator, 0, nullptr}};
    if (found) items.push_back({UaAttrIpnOriginator, &self, 0, nullptr});
    int32_t h = 0;
    ErrCode rc = UaCreate(ua, folder, UaKindEntry, static_cast<int32_t>(items.size()), items.data(),
                          nullptr, nullptr, &h);
    // The folder is closed whether or not the creation worked; the creation error takes
    // precedence.
    ErrCode rc2 = ua_close_object(ua, &folder);
    if (!rc) rc = rc2;
    if (!rc) rc = UaSubmit(ua, h, 0, 0);
    // Closes the new entry even when submitting failed. A handle of 0 means that none was opened.
    if (h) {
        UaHandle nh = h;
        rc2 = ua_close_object(ua, &nh);
        if (!rc) rc = rc2;
    }
    return rc;
}

TBX_EXPORT ErrCode TBXAPI UaSendNotification(UaSession* ua, int32_t entryHandle,
                                             const UaEntryRecord* notification) {
    UaCall call(ua, 116);
    if (call.status()) return call.status();
    ErrCode rc = 0;
    UaObject* e = ua_entry(ua, entryHandle, &rc);
    if (!e) return rc;
    if (!notification) return UaErrBadArgument;
    return UaNotifySend(ua, *notification, e);
}

namespace {

// A notification record about the message (kind 3 receipt, 5 non-receipt).
UaEntryRecord notification_about(const UaObject* e, int kind) {
    // The record starts zeroed, so fields not set below read as 0.
    UaEntryRecord n{};
    n.bytes[UaOffClass] = 2;
    n.bytes[UaOffKind] = static_cast<uint8_t>(kind);
    ua_rec_set_long(n, UaOffStatus, static_cast<int32_t>(UaStatusReadyToSend));
    ua_rec_set_long(n, UaOffNotifTime, QvCurTime());
    ua_rec_set_long(n, UaOffNotifRefno, e->refno);
    // Acknowledge mode 1 is the value that write_notification prints as Automatically. A
    // non-receipt gets reason 0 and discard reason -1, which come out there as REASON = Discarded
    // with no DISCARD_REASON line.
    if (kind == 3) {
        n.bytes[UaOffAckMode] = 1;
        ua_rec_set_short(n, UaOffDiscardReason, 0);
    } else {
        ua_rec_set_short(n, UaOffReason, 0);
        ua_rec_set_short(n, UaOffDiscardReason, -1);
    }
    // The field is 32 bytes with its end mark, so a longer sender text is cut to 31.
    std::memcpy(n.bytes + UaOffNotifSender, e->rec.bytes + UaOffSender, 31);
    n.bytes[UaOffNotifSender + 31] = 0;
    return n;
}

bool received_message(const UaObject* e) {
    return ua_rec_class(e->rec) == 2 && ua_rec_kind(e->rec) == 2;
}

// Does what remove_from_store_folder does, but a store without an unread folder is no error here,
// and the header is updated at once. An entry whose bit is already clear costs no store access.
ErrCode take_out_of_unread(UaSession* ua, UaObject* e) {
    if (!ua_folder_bit(ua, e, UaFolderUnread)) return 0;
    int32_t fh = 0;
    ErrCode rc = LmsFlOpen(ua->store, UaFolderUnread, &fh);
    if (rc == LmsErrNoFolder) return 0;
    if (rc) return rc;
    rc = LmsFlRemRefno(ua->store, fh, e->refno, 0);
    ErrCode rc2 = LmsFlClose(ua->store, &fh);
    if (rc) return rc;
    if (rc2) return rc2;
    ua_set_folder_bit(e, UaFolderUnread, false);
    return UaHdrSetFolders(ua, e);
}

// The flags in memory are cleared last, after the folder and the store have accepted the change. A
// failure therefore leaves the entry unread in memory and the call can be repeated.
ErrCode mark_read(UaSession* ua, UaObject* e) {
    if (ErrCode rc = take_out_of_unread(ua, e)) return rc;
    if (ErrCode rc = LmsMarkAsRead(ua->store, e->refno)) return rc;
    ua_rec_set_long(e->rec, UaOffFlags, ua_rec_long(e->rec, UaOffFlags) & ~LmsFlagUnreadMask);
    return 0;
}

} // namespace

// Acts only on an unread received message with automatic notifications on. The mask 0x60 lets
// either of two request bits lead to a non-receipt, while UaMarkAsRead needs 0x20 for a receipt.
// Marking the message read afterwards keeps a second call from sending again.
ErrCode UaAutoNonReceipt(UaSession* ua, UaObject* e) {
    if (lms_unread_kind(ua_rec_long(e->rec, UaOffFlags)) == 0 || !ua->AutoNotifications ||
        !received_message(e))
        return 0;
    if (!(ua_rec_long(e->rec, UaOffMsgFlags) & 0x60)) return 0;
    if (ErrCode rc = UaNotifySend(ua, notification_about(e, 5), e)) return rc;
    return mark_read(ua, e);
}

TBX_EXPORT ErrCode TBXAPI UaMarkAsRead(UaSession* ua, int32_t entryHandle) {
    UaCall call(ua, 110);
    if (call.status()) return call.status();
    ErrCode rc = 0;
    UaObject* e = ua_entry(ua, entryHandle, &rc, true);
    if (!e) return rc;
    // An entry that is already read ends here, so repeated calls send one receipt only. The
    // receipt goes out before the marking, and if it fails the entry stays unread.
    if (lms_unread_kind(ua_rec_long(e->rec, UaOffFlags)) == 0) return 0;
    if (ua->AutoNotifications && received_message(e) && (ua_rec_long(e->rec, UaOffMsgFlags) & 0x20))
        if ((rc = UaNotifySend(ua, notification_about(e, 3), e))) return rc;
    return mark_read(ua, e);
}

TBX_EXPORT const char* TBXAPI UaGetMessage(UaSession* ua, MsgRec* msg, int16_t number,
                                           int16_t classAndSeverity) {
    // The bare text lives in a buffer per thread, which the next bare result in the same thread
    // overwrites. The longest result, 4095:65535, fits easily.
    thread_local char plain[32];
    uint16_t cs = static_cast<uint16_t>(classAndSeverity);
    // The class is the low 12 bits of the value: 0x2005 with number 60 gives 5:60.
    auto bare = [&] {
        std::snprintf(plain, sizeof plain, "%u:%u", static_cast<unsigned>(cs & 0x0FFF),
                      static_cast<unsigned>(static_cast<uint16_t>(number)));
        return plain;
    };
    bool session = ua_session_valid(ua);
    // The caller's record comes first, then the session's own. With neither there is nowhere to
    // put arguments, and only the numbers are returned.
    if (!msg && session) msg = ua->msgRec;
    if (!msg) return bare();
    if (!session) return MsGetMessage(msg, static_cast<uint16_t>(number), cs);
    uint32_t cls = cs & 0x0FFF;
    if (cls == ClassUserAgent) {
        // Cleared first, so that arguments of an earlier message do not show up in this one. They
        // are filled in again only when the top four bits of the value are zero and the number is
        // one of those below.
        msg->argument1 = 0;
        msg->argument2 = 0;
        msg->stringArgument = nullptr;
        if (cs == ClassUserAgent) {
            switch (static_cast<uint16_t>(number)) {
            case 60:
                msg->argument1 = ua->Errno;
                msg->stringArgument = ua_text(ua->uaPath);
                break;
            case 61:
                msg->stringArgument = ua_text(ua->SubmitCommand);
                break;
            case 70:
                msg->stringArgument = ua_text(ua->ServerHostName);
                break;
            case 71:
                msg->argument1 = ua->Errno;
                break;
            case 72:
                msg->stringArgument = ua_text(ua->FlagfileDir);
                break;
            }
        }
    }
    if (cls == ClassStore) return LmsGetMessage(ua->store, msg, number, classAndSeverity);
    return MsGetMessage(msg, static_cast<uint16_t>(number), cs);
}

namespace {

// These fields must not be taken over as text: the target has its own refno and folders, written
// by copy_entry beforehand, and recipients and body parts are added again through their own calls.
bool copied_field(const char* name) {
    static const char* const skipped[] = {"To",
                                          "Cc",
                                          "Bcc",
                                          "Reply-To",
                                          "X-QV-REFNO",
                                          "X-QV-BODY",
                                          "From",
                                          "X-Comment",
                                          "X-QV-Submission",
                                          "X-QV-Direction",
                                          "Notification-Recipients",
                                          "X-QV-FOLDER"};
    for (const char* s : skipped)
        if (HdrNameEqual(s, name)) return false;
    return true;
}

ErrCode copy_entry(UaSession* ua, UaObject* src, UaHandle srcHandle, UaObject* tgt,
                   UaHandle tgtHandle, int depth);

// Gives the copied message its own copy of the forwarded entry, as a new entry of kind 7. Sharing
// the old one would not do, since purge_entry removes such entries along with the message that
// refers to them. The part gets the new refno only when everything succeeded.
ErrCode copy_forwarded(UaSession* ua, UaBodyPart* part, int depth) {
    int32_t ref = ua_get32(part->bytes, BpOffReference);
    UaHandle folder = 0;
    if (ErrCode rc = ua_open_folder(ua, &folder, UaFolderForwarded, UaAccessWrite)) return rc;
    UaEntryRecord rec{};
    rec.bytes[UaOffClass] = 2;
    rec.bytes[UaOffKind] = 7;
    UaAttr item{UaAttrEntryRecord, &rec, 0, nullptr};
    int32_t newRefno = 0, nh = 0;
    ErrCode rc = UaCreate(ua, folder, UaKindEntry, 1, &item, &newRefno, nullptr, &nh);
    ErrCode rc2 = ua_close_object(ua, &folder);
    if (rc) return rc;
    if (rc2) return rc2;
    UaHandle sh = 0;
    rc = ua_open_entry(ua, &sh, ref, UaAccessRead);
    if (!rc) {
        ErrCode ignore = 0;
        rc = copy_entry(ua, ua_object(ua, sh, &ignore), sh, ua_object(ua, nh, &ignore), nh,
                        depth + 1);
        rc2 = ua_close_object(ua, &sh);
        if (!rc) rc = rc2;
    }
    UaHandle n = nh;
    rc2 = ua_close_object(ua, &n);
    if (!rc) rc = rc2;
    if (!rc) ua_put32(part->bytes, BpOffReference, newRefno);
    return rc;
}

// Fills the target from the source: record, header, recipients, body parts. Forwarded parts come
// back here through copy_forwarded with depth plus one. Depth 8 is the last one accepted, so a
// message that forwards itself ends in an error instead of endless recursion.
ErrCode copy_entry(UaSession* ua, UaObject* src, UaHandle srcHandle, UaObject* tgt,
                   UaHandle tgtHandle, int depth) {
    if (depth > 8) return UaErrBadArgument;
    // Both values must be read before the header is cut below, because they belong to the target
    // and are written back into it.
    std::string type = ua_hdr_get(ua, tgt->hdrHandle, "X-QV-Hdr-Type");
    std::string status = ua_hdr_get(ua, tgt->hdrHandle, "X-QV-Status");
    UaEntryRecord rec = src->rec;
    // The first 16 bytes, the class and the kind stay those of the target; the rest of the record
    // comes from the source.
    std::memcpy(rec.bytes, tgt->rec.bytes, 16);
    rec.bytes[UaOffClass] = tgt->rec.bytes[UaOffClass];
    rec.bytes[UaOffKind] = tgt->rec.bytes[UaOffKind];
    ua_rec_set_long(rec, UaEntryRecordSize - 4, 0);
    tgt->rec = rec;
    tgt->modified = 1;
    if (ErrCode rc = LmsHdrWriteAllFields(ua->store, tgt->hdrHandle)) return rc;
    if (ErrCode rc = LmsHdrTruncate(ua->store, tgt->hdrHandle)) return rc;
    for (auto [name, value] : {std::pair<const char*, std::string>{"X-QV-Hdr-Type", type},
                               {"X-QV-Status", status},
                               {"X-QV-REFNO", std::to_string(tgt->refno)}})
        if (ErrCode rc = ua_hdr_put(ua, tgt->hdrHandle, name, value, HdrOpAppendField)) return rc;
    if (ErrCode rc = UaHdrSetFolders(ua, tgt)) return rc;
    std::vector<char> name(80), value(1024);
    for (int32_t pos = LmsPosFirst;; pos = LmsPosNext) {
        int32_t found = 0;
        ErrCode rc = LmsHdrGetField(ua->store, src->hdrHandle, nullptr, name.data(), 80,
                                    value.data(), 1024, pos, &found, 0);
        // The end of the list shows in found, not in the return code, so it is tested first.
        if (!found) break;
        bool copy = copied_field(name.data());
        // An oversized field is fatal only if it would have been copied. A long recipient list in
        // To, for instance, is passed over.
        if (rc == HdrErrTooLong) {
            if (copy) return UaErrBadArgument;
            continue;
        }
        if (rc) return rc;
        if (!copy) continue;
        if ((rc = ua_hdr_put(ua, tgt->hdrHandle, name.data(), value.data(), HdrOpAppendField)))
            return rc;
    }
    // Recipients without the answers they gave.
    UaRecipient r{};
    UaAttr ri{UaAttrRecipient, &r, 0, nullptr};
    std::vector<UaRecipient> recipients;
    for (int32_t pos = -1; UaRAttr(ua, srcHandle, pos, 4, 1, &ri) == 0; pos = -3)
        recipients.push_back(r);
    for (UaRecipient& rc : recipients) {
        uint16_t flags =
            static_cast<uint16_t>(rc.bytes[RcOffFlags] | rc.bytes[RcOffReportFlags] << 8);
        // The mask clears bits 5 to 11 and keeps the request bits 0x01 to 0x10 that write_message
        // reads. For example 0x4A29 becomes 0x4009, stored as 0x09 and 0x40.
        flags = static_cast<uint16_t>(flags & ~0x0FE0);
        rc.bytes[RcOffFlags] = static_cast<uint8_t>(flags);
        rc.bytes[RcOffReportFlags] = static_cast<uint8_t>(flags >> 8);
        if (ErrCode e = UaRcptAdd(ua, tgt, rc)) return e;
    }
    // Body parts in order.
    UaBodyPart p{};
    UaAttr bi{UaAttrBodyPart, &p, 0, nullptr};
    std::vector<UaBodyPart> parts;
    for (int32_t pos = -1; UaRAttr(ua, srcHandle, pos, 5, 1, &bi) == 0; pos = -3)
        parts.push_back(p);
    for (UaBodyPart& part : parts) {
        int32_t flags = ua_get32(part.bytes, BpOffFlags);
        std::vector<UaAttr> items = {{UaAttrBodyPart, &part, 0, nullptr}};
        // Declared outside the branch because the item added below points into it until UaCreate
        // returns.
        std::string path;
        // The forwarded entry is copied first, so that the new part is created with the new
        // reference. An ordinary part has its file copied, while an external one keeps pointing at
        // the same file.
        if (flags & UaBodyMessage) {
            if (ErrCode rc = copy_forwarded(ua, &part, depth)) return rc;
        } else if (!(flags & UaBodyExternal)) {
            path = reinterpret_cast<const char*>(part.bytes + BpOffPath);
            items.push_back({UaAttrCopyFile, path.data(), 0, nullptr});
        }
        if (ErrCode rc = UaCreate(ua, tgtHandle, UaKindBodyPart, static_cast<int32_t>(items.size()),
                                  items.data(), nullptr, nullptr, nullptr))
            return rc;
    }
    return 0;
}

} // namespace

TBX_EXPORT ErrCode TBXAPI UaCopy(UaSession* ua, int32_t sourceHandle, int32_t targetHandle, int32_t,
                                 int32_t) {
    UaCall call(ua, 128);
    if (call.status()) return call.status();
    ErrCode rc = 0;
    UaObject* src = ua_object(ua, sourceHandle, &rc);
    if (!src) return rc;
    UaObject* tgt = ua_object(ua, targetHandle, &rc);
    if (!tgt) return rc;
    if (tgt->access != UaAccessWrite) return UaErrReadOnly;
    if (src->kind != tgt->kind) return UaErrUnknownKind;
    if (src->kind != UaKindEntry) return UaErrNoSuchAttribute;
    // Copying onto itself would destroy the entry, as copy_entry cuts the target's header before
    // it reads the source's fields.
    if (src == tgt) return UaErrBadArgument;
    return copy_entry(ua, src, sourceHandle, tgt, targetHandle, 0);
}
