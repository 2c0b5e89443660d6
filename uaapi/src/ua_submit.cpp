// Whole-entry operations: queueing for sending, unread marks, store
// information and cancelling long operations.
#include <algorithm>
#include <cstring>
#include <vector>

#include "lms/hdr_util.h"
#include "ua_internal.h"
#include "util/qvtime.h"

namespace {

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

TBX_EXPORT ErrCode TBXAPI UaSubmit(UaSession* ua, int32_t entryHandle, int32_t, int32_t) {
    UaCall call(ua, 117);
    if (call.status()) return call.status();
    ErrCode rc = 0;
    UaObject* e = ua_object(ua, entryHandle, &rc);
    if (!e) return rc;
    if (e->kind != UaKindEntry) return ua_err(21);
    if (ua_rec_class(e->rec) != 2) return ua_err(51);
    int kind = ua_rec_kind(e->rec);
    if (kind != 1 && kind != 3 && kind != 5) return ua_err(50);
    int32_t status = ua_rec_long(e->rec, UaOffStatus);
    if (status != static_cast<int32_t>(ua_err(1000)) && status != static_cast<int32_t>(ua_err(1001)))
        return ua_err(52);
    if ((rc = add_to_store_folder(ua, e, UaFolderSend))) return rc;
    if (kind == 3 || kind == 5)
        if ((rc = remove_from_store_folder(ua, e, UaFolderNotifications))) return rc;
    ua_rec_set_long(e->rec, UaOffStatus, static_cast<int32_t>(ua_err(1001)));
    ua_rec_set_long(e->rec, UaOffStatusTime, QvCurTime());
    UaEntryRecord file = e->rec;
    ua_rec_set_long(file, 0, e->refno);
    UaSwapEntryRecord(&file);
    std::vector<uint8_t> buf(16 + static_cast<size_t>(ua->DataSize), 0);
    std::memcpy(buf.data(), file.bytes, std::min(buf.size(), sizeof file.bytes));
    if ((rc = LmsModify(ua->store, buf.data()))) return rc;
    e->modified = 0;
    // An entry open for reading has its header opened for writing meanwhile.
    bool reopen = e->access != UaAccessWrite;
    if (reopen) {
        if ((rc = LmsHdrClose(ua->store, &e->hdrHandle))) return rc;
        if ((rc = LmsHdrOpen(ua->store, &e->hdrHandle, e->refno, 2))) return rc;
    }
    rc = UaHdrSetFolders(ua, e);
    int32_t s = ua_rec_long(e->rec, UaOffStatus);
    if (!rc) rc = UaHdrSetField(ua, e, UaAttr{ua_id(131), &s, 4, nullptr});
    if (reopen) {
        ErrCode rc2 = LmsHdrClose(ua->store, &e->hdrHandle);
        if (!rc2) rc2 = LmsHdrOpen(ua->store, &e->hdrHandle, e->refno, 1);
        if (!rc) rc = rc2;
    }
    if (rc) return rc;
    int16_t which = 7;
    return LmsCommit(ua->store, &which);
}

TBX_EXPORT ErrCode TBXAPI UaMarkUnread(UaSession* ua, int32_t entryHandle, int16_t kind) {
    UaCall call(ua, 111);
    if (call.status()) return call.status();
    ErrCode rc = 0;
    UaObject* e = ua_object(ua, entryHandle, &rc);
    if (!e) return rc;
    if (e->access != UaAccessWrite) return ua_err(7);
    if (e->kind != UaKindEntry) return ua_err(21);
    if ((rc = LmsMarkUnread(ua->store, e->refno, kind))) return rc;
    int32_t flags = ua_rec_long(e->rec, 12);
    flags = (flags & ~LmsFlagUnreadMask) | ((kind & 3) << 16);
    ua_rec_set_long(e->rec, 12, flags);
    return 0;
}

TBX_EXPORT ErrCode TBXAPI UaInfo(UaSession* ua, Stream* out, const int32_t* flags) {
    UaCall call(ua, 108);
    if (call.status()) return call.status();
    return LmsInfo(ua->store, out, flags);
}

TBX_EXPORT ErrCode TBXAPI UaCancel(UaSession* ua, const int32_t* flags) {
    if (!ua_session_valid(ua)) return ua_err(3);
    ua->Cancel = -1;
    ua->CancelFlags = flags ? *flags : 0;
    return LmsCancel(ua->store, flags);
}
