// Object handles: the session's handle table, opening and closing the user
// object, folders and entries, flushing, deleting and removing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "lms/hdr_util.h"
#include "ua_body.h"
#include "util/stream.h"

namespace {

constexpr int32_t kFirstHandle = 100;

bool counts_as_ordinary(int32_t n, int32_t maxFolders) {
    return n >= 2 && n < maxFolders && n != UaFolderP7Fetch && n != UaFolderFailed &&
           n != UaFolderReplyRequested && n != UaFolderPending && n != UaFolderP7Listed;
}

} // namespace

UaObject* ua_object(UaSession* ua, int32_t handle, ErrCode* rc) {
    if (handle < kFirstHandle || handle >= kFirstHandle + ua->handleCount ||
        !ua->handles[handle - kFirstHandle]) {
        *rc = UaErrBadHandle;
        return nullptr;
    }
    *rc = 0;
    return ua->handles[handle - kFirstHandle];
}

UaObject* ua_entry(UaSession* ua, int32_t handle, ErrCode* rc, bool writable) {
    UaObject* e = ua_object(ua, handle, rc);
    if (!e) return nullptr;
    if (writable && e->access != UaAccessWrite)
        *rc = UaErrReadOnly;
    else if (e->kind != UaKindEntry)
        *rc = UaErrNotEntry;
    return *rc ? nullptr : e;
}

ErrCode ua_new_slot(UaSession* ua, UaHandle* handle) {
    for (int32_t i = 0; i < ua->handleCount; ++i) {
        if (ua->handles[i]) continue;
        auto* o = new (std::nothrow) UaObject;
        if (!o) return static_cast<ErrCode>(ENOMEM);
        ua->handles[i] = o;
        *handle = kFirstHandle + i;
        return 0;
    }
    return UaErrNoFreeHandle;
}

void ua_free_slot(UaSession* ua, UaHandle handle) {
    int32_t i = handle - kFirstHandle;
    if (i < 0 || i >= ua->handleCount) return;
    delete ua->handles[i];
    ua->handles[i] = nullptr;
}

bool ua_folder_bit(const UaSession* ua, const UaObject* entry, int32_t n) {
    if (n < 0 || n >= ua->MaxFolders || static_cast<size_t>(n / 8) >= entry->bits.size())
        return false;
    return (entry->bits[static_cast<size_t>(n / 8)] >> (n % 8)) & 1;
}

void ua_set_folder_bit(UaObject* entry, int32_t n, bool on) {
    if (n < 0 || static_cast<size_t>(n / 8) >= entry->bits.size()) return;
    uint8_t& b = entry->bits[static_cast<size_t>(n / 8)];
    b = static_cast<uint8_t>(on ? b | (1 << (n % 8)) : b & ~(1 << (n % 8)));
}

ErrCode ua_read_record(UaSession* ua, int32_t refno, UaEntryRecord* rec,
                       std::vector<uint8_t>* bits) {
    std::vector<uint8_t> buf(16 + static_cast<size_t>(ua->DataSize > 0 ? ua->DataSize : 0));
    std::vector<uint8_t> b(static_cast<size_t>(ua->MaxFolders > 0 ? ua->MaxFolders / 8 : 0) + 1);
    if (ErrCode rc = LmsRead(ua->store, refno, buf.data(), b.data())) return rc;
    std::memset(rec->bytes, 0, sizeof rec->bytes);
    std::memcpy(rec->bytes, buf.data(), std::min(buf.size(), sizeof rec->bytes));
    UaSwapEntryRecord(rec);
    if (bits) {
        b.resize(static_cast<size_t>(ua->MaxFolders / 8));
        *bits = std::move(b);
    }
    return 0;
}

ErrCode ua_open_user(UaSession* ua, UaHandle* handle, int16_t access) {
    ua->LastFuncNumber = 83;
    if (ua->userHandle) return UaErrStoreOpen;
    if (HdrFieldNameCount < 71 || HdrKeywordCount < 66) return UaErrBadArgument;
    char flags = access == UaAccessRead ? 1 : 0;
    UaHandle h = 0;
    if (ErrCode rc = ua_new_slot(ua, &h)) return rc;
    ua->userHandle = h;
    auto fail = [&](ErrCode rc, bool opened) {
        if (opened) LmsClose(ua->store);
        ua_free_slot(ua, h);
        ua->userHandle = 0;
        return rc;
    };
    if (!ua->LmsPath.text || !ua->LmsPath.text[0]) {
        static char lms[] = "lms";
        ParNumSet(ua_user_table(), UaAttrLmsPath, ua, 0, lms, 0, nullptr, nullptr);
    }
    if (ErrCode rc = LmsOpen(ua->store, ua_text(ua->LmsPath), &flags)) return fail(rc, false);
    int16_t v = 0;
    if (ErrCode rc = LmsRAttr(ua->store, LmsAttrNumSysFolders, 0, &v, 2, nullptr))
        return fail(rc, true);
    ua->NumSysFolders = v;
    if (ErrCode rc = LmsRAttr(ua->store, LmsAttrMaxFolders, 0, &v, 2, nullptr))
        return fail(rc, true);
    ua->MaxFolders = v;
    if (ErrCode rc = LmsRAttr(ua->store, LmsAttrDataSize, 0, &v, 2, nullptr)) return fail(rc, true);
    ua->DataSize = v;
    int16_t appl = 0;
    if (ErrCode rc = LmsRAttr(ua->store, LmsAttrApplVers, 0, &appl, 2, nullptr))
        return fail(rc, true);
    if (ua->DataSize == 0 || appl != 2 || ua->DataSize + 16 < UaEntryRecordSize)
        return fail(UaErrNoUaStore, true);
    UaObject* o = ua->handles[h - kFirstHandle];
    o->kind = UaKindUser;
    o->access = access;
    // The password is not kept in the session once the store is open.
    ua_wipe_text(&ua->Password);
    ua_users_enter(ua);
    *handle = h;
    return 0;
}

ErrCode ua_open_folder(UaSession* ua, UaHandle* handle, int32_t folderNo, int16_t access) {
    UaHandle h = 0;
    if (ErrCode rc = ua_new_slot(ua, &h)) return rc;
    int32_t fh = 0;
    ErrCode rc = LmsFlOpen(ua->store, folderNo, &fh);
    if (rc) {
        ua_free_slot(ua, h);
        return rc == LmsErrNoFolder ? UaErrNotFound : rc;
    }
    UaObject* o = ua->handles[h - kFirstHandle];
    o->kind = UaKindFolder;
    o->access = access;
    o->folderHandle = fh;
    o->folderNo = folderNo;
    *handle = h;
    return 0;
}

ErrCode ua_open_entry(UaSession* ua, UaHandle* handle, int32_t refno, int16_t access) {
    ua->LastFuncNumber = 81;
    UaHandle h = 0;
    if (ErrCode rc = ua_new_slot(ua, &h)) return rc;
    UaObject* o = ua->handles[h - kFirstHandle];
    auto fail = [&](ErrCode rc) {
        if (o->hdrHandle) LmsHdrClose(ua->store, &o->hdrHandle);
        ua_free_slot(ua, h);
        return rc;
    };
    if (ErrCode rc = ua_read_record(ua, refno, &o->rec, &o->bits)) return fail(rc);
    ErrCode rc = LmsHdrOpen(ua->store, &o->hdrHandle, refno, access == UaAccessWrite ? 2 : 1);
    if (rc == LmsErrFileNotFound && access == UaAccessWrite) {
        if ((rc = LmsHdrOpen(ua->store, &o->hdrHandle, refno, 3)) == 0) {
            rc = UaHdrInit(ua, o->hdrHandle, o->rec, HdrOpAppendField);
            if (!rc) rc = UaHdrSetFolders(ua, o);
        }
    }
    if (rc) return fail(rc);
    o->kind = UaKindEntry;
    o->access = access;
    o->refno = refno;
    *handle = h;
    return 0;
}

UaHandle ua_lookup_open(UaSession* ua, int16_t kind, int32_t id, bool write) {
    for (int32_t i = 0; i < ua->handleCount; ++i) {
        UaObject* o = ua->handles[i];
        if (!o || o->kind != kind) continue;
        if (write && o->access != UaAccessWrite) continue;
        if ((kind == UaKindFolder && o->folderNo == id) || (kind == UaKindEntry && o->refno == id))
            return kFirstHandle + i;
    }
    return 0;
}

ErrCode ua_open_entry_shared(UaSession* ua, int32_t refno, UaHandle* handle, bool* opened) {
    *opened = false;
    *handle = ua_lookup_open(ua, UaKindEntry, refno, true);
    if (*handle) return 0;
    if (ErrCode rc = ua_open_entry(ua, handle, refno, UaAccessWrite)) return rc;
    *opened = true;
    return 0;
}

namespace {

ErrCode write_back(UaSession* ua, UaObject* o) {
    if (!o->modified) return 0;
    UaEntryRecord file = o->rec;
    // The record is the object's: its refno is never taken from a caller.
    ua_rec_set_long(file, UaOffRefno, o->refno);
    UaSwapEntryRecord(&file);
    std::vector<uint8_t> buf(16 + static_cast<size_t>(ua->DataSize), 0);
    std::memcpy(buf.data(), file.bytes, std::min(buf.size(), sizeof file.bytes));
    if (ErrCode rc = LmsModify(ua->store, buf.data())) return rc;
    int16_t which = 3;
    if (!ua->deferCommit)
        if (ErrCode rc = LmsCommit(ua->store, &which)) return rc;
    o->modified = 0;
    return 0;
}

// The header file first and the record last: a record written (with the
// flags its writer ends a change with) stands for a whole entry.
ErrCode close_entry_parts(UaSession* ua, UaObject* o) {
    if (o->hdrHandle)
        if (ErrCode rc = LmsHdrClose(ua->store, &o->hdrHandle)) return rc;
    return write_back(ua, o);
}

} // namespace

ErrCode ua_write_back(UaSession* ua, UaHandle entry) {
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, entry, &rc);
    if (!o) return rc;
    if (o->kind != UaKindEntry) return UaErrBadHandle;
    if (o->hdrHandle)
        if ((rc = LmsHdrFlush(ua->store, &o->hdrHandle))) return rc;
    return write_back(ua, o);
}

ErrCode ua_close_object(UaSession* ua, UaHandle* handle) {
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, *handle, &rc);
    if (!o) return rc;
    switch (o->kind) {
    case UaKindUser:
        for (int32_t i = 0; i < ua->handleCount; ++i) {
            UaObject* other = ua->handles[i];
            if (!other || other->kind == UaKindUser) continue;
            UaHandle h = kFirstHandle + i;
            if ((rc = ua_close_object(ua, &h))) return rc;
        }
        if ((rc = LmsClose(ua->store))) return rc;
        ua->userHandle = 0;
        ua_users_leave(ua);
        break;
    case UaKindFolder:
        if ((rc = LmsFlClose(ua->store, &o->folderHandle))) return rc;
        break;
    case UaKindEntry:
        if ((rc = close_entry_parts(ua, o))) {
            // The handle goes all the same: an entry whose record cannot be
            // written would otherwise keep the session from ever closing.
            if (o->hdrHandle) LmsHdrClose(ua->store, &o->hdrHandle);
            ua_free_slot(ua, *handle);
            *handle = 0;
            return rc;
        }
        break;
    case UaKindRecipient:
        return UaErrNoSuchAttribute;
    case UaKindBodyPart:
        if ((rc = ua_close_body(ua, o))) return rc;
        break;
    default:
        return UaErrUnknownKind;
    }
    ua_free_slot(ua, *handle);
    *handle = 0;
    return 0;
}

ErrCode ua_delete_entry(UaSession* ua, UaObject* entry) {
    if (ErrCode rc = UaAutoNonReceipt(ua, entry)) return rc;
    if (ErrCode rc = UaHdrSetDeleted(ua, entry, true)) return rc;
    if (ErrCode rc = close_entry_parts(ua, entry)) return rc;
    return LmsDelete(ua->store, entry->refno);
}

ErrCode ua_folder_take_out(UaSession* ua, UaObject* entry, int32_t folderNo, int32_t storeFolder) {
    if (!ua_folder_bit(ua, entry, folderNo)) return 0;
    ua_set_folder_bit(entry, folderNo, false);
    bool stillFiled = false;
    for (int32_t n = 2; n < ua->MaxFolders; ++n)
        if (counts_as_ordinary(n, ua->MaxFolders) && ua_folder_bit(ua, entry, n)) stillFiled = true;
    if (stillFiled) {
        int32_t fh = storeFolder;
        bool own = false;
        if (!fh) {
            if (UaHandle h = ua_lookup_open(ua, UaKindFolder, folderNo, true))
                fh = ua->handles[h - kFirstHandle]->folderHandle;
        }
        if (!fh) {
            if (ErrCode rc = LmsFlOpen(ua->store, folderNo, &fh)) return rc;
            own = true;
        }
        ErrCode rc = LmsFlRemRefno(ua->store, fh, entry->refno, 0);
        if (own) LmsFlClose(ua->store, &fh);
        if (rc) return rc;
        return UaHdrSetFolders(ua, entry);
    }
    // Left in no folder that counts: the entry goes to the waste basket and
    // stays open for its caller.
    if (ErrCode rc = UaAutoNonReceipt(ua, entry)) return rc;
    if (ErrCode rc = UaHdrSetDeleted(ua, entry, true)) return rc;
    if (ErrCode rc = write_back(ua, entry)) return rc;
    return LmsDelete(ua->store, entry->refno);
}

TBX_EXPORT ErrCode TBXAPI UaOpen(UaSession* ua, UaHandle* handle, int16_t kind, int32_t id,
                                 int32_t subId, int16_t access) {
    UaCall call(ua, 112);
    if (call.status()) return call.status();
    if (!handle) return UaErrBadArgument;
    *handle = 0;
    if (kind == UaKindRecipient) return UaErrNoSuchAttribute;
    if (kind < UaKindUser || kind > UaKindBodyPart) return UaErrUnknownKind;
    if (kind == UaKindUser) {
        ErrCode rc = ua_open_user(ua, handle, access);
        return rc;
    }
    if (!ua->userHandle) return UaErrBadHandle;
    switch (kind) {
    case UaKindFolder:
        return ua_open_folder(ua, handle, id, access);
    case UaKindEntry:
        return ua_open_entry(ua, handle, id, access);
    default:
        return ua_open_body(ua, handle, id, subId, access);
    }
}

TBX_EXPORT ErrCode TBXAPI UaClose(UaSession* ua, UaHandle* handle) {
    UaCall call(ua, 99);
    if (call.status()) return call.status();
    if (!handle) return UaErrBadArgument;
    if (*handle == 0) return 0;
    return ua_close_object(ua, handle);
}

TBX_EXPORT ErrCode TBXAPI UaFlush(UaSession* ua, int32_t handle) {
    UaCall call(ua, 107);
    if (call.status()) return call.status();
    if (handle == 0) handle = ua->userHandle;
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, handle, &rc);
    if (!o) return rc;
    switch (o->kind) {
    case UaKindUser:
        return LmsCommit(ua->store, nullptr);
    case UaKindEntry:
        return LmsHdrFlush(ua->store, &o->hdrHandle);
    case UaKindFolder:
    case UaKindRecipient:
    case UaKindBodyPart:
        return 0;
    }
    return UaErrBadArgument;
}

namespace {

ErrCode delete_folder(UaSession* ua, UaHandle* handle, UaObject* o) {
    // The refnos first: taking entries out changes the list being walked.
    std::vector<int32_t> refnos;
    for (int32_t cursor = LmsPosFirst;; cursor = LmsPosNext) {
        int32_t refno = 0;
        ErrCode rc = LmsFlGetRefno(ua->store, o->folderHandle, cursor, &refno);
        if (rc == LmsErrNoEntry || rc == LmsErrNoFolder) break;
        if (rc) return rc;
        refnos.push_back(refno);
    }
    for (int32_t refno : refnos) {
        UaHandle eh = 0;
        bool opened = false;
        if (ErrCode rc = ua_open_entry_shared(ua, refno, &eh, &opened)) return rc;
        UaObject* e = ua->handles[eh - kFirstHandle];
        ErrCode rc = ua_folder_take_out(ua, e, o->folderNo, o->folderHandle);
        if (opened) {
            ErrCode rc2 = ua_close_object(ua, &eh);
            if (!rc) rc = rc2;
        }
        if (rc) return rc;
    }
    if (ErrCode rc = LmsFlClose(ua->store, &o->folderHandle)) return rc;
    if (ErrCode rc = LmsFlRemove(ua->store, o->folderNo)) return rc;
    ua_free_slot(ua, *handle);
    *handle = 0;
    return 0;
}

ErrCode delete_or_remove(UaSession* ua, UaHandle* handle, bool purge) {
    if (!handle) return UaErrBadArgument;
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, *handle, &rc);
    if (!o) return rc;
    switch (o->kind) {
    case UaKindFolder:
        if (purge) return UaErrNoSuchAttribute;
        return delete_folder(ua, handle, o);
    case UaKindEntry: {
        if (o->access != UaAccessWrite) return UaErrReadOnly;
        int32_t refno = o->refno;
        if ((rc = ua_delete_entry(ua, o))) return rc;
        if (purge && (rc = LmsRemove(ua->store, refno))) return rc;
        ua_free_slot(ua, *handle);
        // The handle is released: the caller's variable is cleared too.
        *handle = 0;
        return 0;
    }
    case UaKindUser:
    case UaKindRecipient:
    case UaKindBodyPart:
        return UaErrNoSuchAttribute;
    }
    return UaErrBadArgument;
}

} // namespace

TBX_EXPORT ErrCode TBXAPI UaDelete(UaSession* ua, UaHandle* handle) {
    UaCall call(ua, 103);
    if (call.status()) return call.status();
    return delete_or_remove(ua, handle, false);
}

TBX_EXPORT ErrCode TBXAPI UaRemove(UaSession* ua, UaHandle* handle) {
    UaCall call(ua, 123);
    if (call.status()) return call.status();
    return delete_or_remove(ua, handle, true);
}

void ua_dump_handles(UaSession* ua, Stream* out) {
    ua->LastFuncNumber = 73;
    for (int32_t i = 0; i < ua->handleCount; ++i) {
        UaObject* o = ua->handles[i];
        if (!o) continue;
        StreamPrintf(out, "%6d: Access=%d. Object type (%d) ", kFirstHandle + i, o->access,
                     o->kind);
        switch (o->kind) {
        case UaKindUser:
            StreamPuts("<USER>\n", out);
            break;
        case UaKindFolder:
            StreamPrintf(out, "<FOLDER>\n        LMSHandle : %d\n        LMSNumber : %d\n",
                         static_cast<int16_t>(o->folderHandle), static_cast<int16_t>(o->folderNo));
            break;
        case UaKindEntry:
            StreamPrintf(out, "<ENTRY>\n        RefNo     : %d\n        HdrHandle : %d\n",
                         static_cast<int16_t>(o->refno), static_cast<int16_t>(o->hdrHandle));
            break;
        case UaKindRecipient:
            StreamPuts("DUMP NOT IMPLEMENTED FOR THIS TYPE\n", out);
            break;
        case UaKindBodyPart:
            StreamPrintf(
                out,
                "<BODY>\n        Id        : %d\n        SubId     : %d\n        Handle    : %d\n"
                "        Offset    : %d\n        Parent    : %d\n        Message   : %s\n"
                "        External  : %s\n",
                static_cast<int16_t>(o->refno),
                static_cast<int16_t>(ua_body_long(o->part, BpOffNumber)),
                static_cast<int16_t>(o->fileHandle), static_cast<int16_t>(o->readOffset),
                static_cast<int16_t>(o->parent), o->isMessage ? "Yes" : "No",
                o->isExternal ? "Yes" : "No");
            break;
        default:
            StreamPuts("<unknown>\n", out);
            break;
        }
    }
}
