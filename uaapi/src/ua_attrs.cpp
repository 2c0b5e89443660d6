// Attribute calls: reading, writing and deleting attributes of the user
// object, folders and entries, and the list walks of the read call.
#include <cstring>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "ua_body.h"
#include "ua_rcpt.h"
#include "util/qvtime.h"

namespace {

bool wants_count(int32_t count, const UaAttr* list) {
    for (int32_t i = 0; i < count; ++i)
        if (list[i].id == UaAttrFolderInfo || list[i].id == UaAttrFolderUserEntries ||
            list[i].id == UaAttrFolderUnread)
            return true;
    return false;
}

ErrCode serve_folder_items(UaSession* ua, LmsFolderInfo& info, int32_t count, UaAttr* list) {
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if (item.id == UaAttrFolderInfo) {
            if (!item.value) return UaErrBufferTooSmall;
            std::memcpy(item.value, &info, sizeof info);
            continue;
        }
        if (item.id == UaAttrFolderUnread) {
            if (!item.value || item.size < 4) return par_error(kParErrTooLong);
            int32_t v = info.unreadUser;
            std::memcpy(item.value, &v, 4);
            continue;
        }
        ParEntry* row = ParNumLocate(ua_folder_table(), item.id);
        if (!row) return par_error(kParErrNoRow);
        uint32_t flags = 0;
        if (ErrCode rc = ParGet(row, &info, item.value, item.size, &flags, nullptr)) return rc;
        if (item.length && row->type == kParChars)
            *item.length = static_cast<int32_t>(std::strlen(static_cast<char*>(item.value)));
    }
    return 0;
}

ErrCode read_folder(UaSession* ua, int32_t cursor, int32_t count, UaAttr* list) {
    LmsFolderInfo info{};
    char flags = wants_count(count, list) ? 1 : 0;
    ErrCode rc = LmsFlRead(ua->store, cursor, &flags, &info);
    if (rc == LmsErrNoFolder && cursor < 0) return UaErrEndOfList;
    if (rc) return rc;
    return serve_folder_items(ua, info, count, list);
}

// Folder part 3: the entries of a folder, read from their records.
ErrCode read_folder_entries(UaSession* ua, UaObject* folder, int32_t position, int32_t count,
                            UaAttr* list) {
    if (position < -4 && position != -5) return UaErrBadPart;
    int32_t cursor = position == -5 ? LmsPosCurrent : position;
    for (;;) {
        int32_t refno = 0;
        ErrCode rc = LmsFlGetRefno(ua->store, folder->folderHandle, cursor, &refno);
        if ((rc == LmsErrNoFolder || rc == LmsErrNoEntry) && cursor < 0) return UaErrEndOfList;
        if (rc) return rc;
        UaEntryRecord rec{};
        rc = ua_read_record(ua, refno, &rec, nullptr);
        bool skip = false;
        if (rc == LmsErrNoEntry || rc == LmsErrFreeRecord) {
            skip = true;
        } else if (rc) {
            return rc;
        } else {
            bool deleted = ua_rec_long(rec, UaOffFlags) & LmsFlagDeleted;
            if (folder->folderNo == UaFolderDeleted ? !deleted : deleted) skip = true;
            int k = ua_rec_kind(rec);
            if (folder->filter && !(ua_rec_class(rec) == 2 && (k == 1 || k == 2))) skip = true;
        }
        if (!skip) return ua_read_entry_items(ua, nullptr, rec, refno, count, list);
        if (position >= 0) return UaErrNotFound;
        cursor = (position == -1 || position == -3) ? LmsPosNext : LmsPosPrevious;
    }
}

// Entry part 2: the folders that hold an entry.
ErrCode read_entry_folders(UaSession* ua, UaObject* e, int32_t position, int32_t count,
                           UaAttr* list) {
    int step = 0;
    switch (position) {
    case -1:
        e->folderCursor = 0;
        step = 1;
        break;
    case -2:
        e->folderCursor = static_cast<int16_t>(ua->MaxFolders - 1);
        step = -1;
        break;
    case -3:
        e->folderCursor = static_cast<int16_t>(e->folderCursor + 1);
        step = 1;
        break;
    case -4:
        e->folderCursor = static_cast<int16_t>(e->folderCursor - 1);
        step = -1;
        break;
    default:
        return UaErrNoSuchAttribute;
    }
    while (e->folderCursor >= 0 && e->folderCursor < ua->MaxFolders &&
           !ua_folder_bit(ua, e, e->folderCursor))
        e->folderCursor = static_cast<int16_t>(e->folderCursor + step);
    if (e->folderCursor < 0 || e->folderCursor >= ua->MaxFolders) return UaErrEndOfList;
    if (count == 1 && list[0].id == UaAttrFolderNumber) {
        ua->ErrAttrNo = 1;
        if (!list[0].value) return UaErrBufferTooSmall;
        int32_t n = e->folderCursor;
        std::memcpy(list[0].value, &n, 4);
        return 0;
    }
    return read_folder(ua, e->folderCursor, count, list);
}

ErrCode add_to_folder(UaSession* ua, UaObject* e, int32_t folderNo, int32_t storeFolder) {
    if (ua_folder_bit(ua, e, folderNo)) return 0;
    int32_t fh = storeFolder;
    if (!fh)
        if (ErrCode rc = LmsFlOpen(ua->store, folderNo, &fh)) return rc;
    ErrCode rc = LmsFlAddRefno(ua->store, fh, e->refno, 0, 3);
    if (!storeFolder) LmsFlClose(ua->store, &fh);
    if (rc) return rc;
    ua_set_folder_bit(e, folderNo, true);
    return UaHdrSetFolders(ua, e);
}

ErrCode undelete_entry(UaSession* ua, UaObject* e) {
    if (ErrCode rc = LmsUndelete(ua->store, e->refno)) return rc;
    // The store's header changed; the object keeps the rest of its record.
    UaEntryRecord fresh{};
    if (ErrCode rc = ua_read_record(ua, e->refno, &fresh, &e->bits)) return rc;
    std::memcpy(e->rec.bytes, fresh.bytes, 16);
    return UaHdrSetDeleted(ua, e, false);
}

ErrCode delete_fields(UaSession* ua, UaObject* e, const char* name) {
    for (int guard = 0; guard < 10000; ++guard) {
        std::vector<char> buf(8);
        int32_t found = 0;
        ErrCode rc =
            LmsHdrGetField(ua->store, e->hdrHandle, name, nullptr, 0, buf.data(), 8, -1, &found, 0);
        if ((rc && rc != HdrErrTooLong) || !found) return 0;
        if ((rc = LmsHdrUpdateField(ua->store, e->hdrHandle, name, nullptr, HdrOpDeleteField, 0)))
            return rc;
    }
    return 0;
}

} // namespace

ErrCode ua_read_entry_items(UaSession* ua, UaObject* entry, const UaEntryRecord& rec, int32_t refno,
                            int32_t count, UaAttr* list) {
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        UaAttr& item = list[i];
        ErrCode rc = 0;
        uint32_t cls = item.id >> 16;
        if (item.id == UaAttrEntryRecord) {
            if (!item.value) return UaErrBufferTooSmall;
            std::memcpy(item.value, rec.bytes, sizeof rec.bytes);
        } else if (item.id == UaAttrOriginator) {
            rc = ua_read_originator(ua, entry, item);
        } else if (item.id == UaAttrSubject || ua_is_header_attr(item.id)) {
            rc = UaHdrGetField(ua, entry, item);
        } else if (item.id == UaAttrHeaderPath) {
            if (!item.value || item.size <= 0) return UaErrBufferTooSmall;
            rc = LmsHdrFileName(ua->store, refno, -1, static_cast<char*>(item.value), item.size);
            if (rc == HdrErrTooLong) rc = UaErrBufferTooSmall;
            if (!rc && item.length)
                *item.length = static_cast<int32_t>(std::strlen(static_cast<char*>(item.value)));
        } else if (cls == ClassRawHeader) {
            rc = UaHdrGetRaw(ua, entry, item);
        } else if (ua_rec_is_message(rec)) {
            ParEntry* row = ParNumLocate(ua_entry_table(), item.id);
            if (!row) return par_error(kParErrNoRow);
            uint32_t flags = 0;
            rc = ParGet(row, const_cast<uint8_t*>(rec.bytes), item.value, item.size, &flags,
                        nullptr);
            if (!rc && item.length && row->type == kParChars)
                *item.length = static_cast<int32_t>(std::strlen(static_cast<char*>(item.value)));
        } else {
            // Reports (class 1) and the other kinds have no fields of the
            // entry table.
            rc = UaErrNoSuchAttribute;
        }
        if (rc) return rc;
    }
    return 0;
}

ErrCode ua_write_entry_items(UaSession* ua, UaObject* e, int32_t count, UaAttr* list) {
    ua->ErrAttrNo = 1;
    bool statusTimeGiven = false;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        UaAttr& item = list[i];
        uint32_t cls = item.id >> 16;
        ErrCode rc = 0;
        auto long_value = [&](int32_t* v) {
            if (!item.value) return false;
            std::memcpy(v, item.value, 4);
            return true;
        };
        int32_t v = 0;
        if (cls != ClassUserAgent) return UaErrNoSuchAttribute;
        switch (item.id) {
        case UaAttrFolderNumber:
            if (!long_value(&v)) return UaErrBadArgument;
            rc = add_to_folder(ua, e, v, 0);
            break;
        case UaAttrEntryRecord:
            break;
        case UaAttrStatus:
            if (!long_value(&v)) return UaErrBadArgument;
            ua_rec_set_long(e->rec, UaOffStatus, v);
            if (!statusTimeGiven) ua_rec_set_long(e->rec, UaOffStatusTime, QvCurTime());
            e->modified = 1;
            rc = UaHdrSetField(ua, e, item);
            break;
        case UaAttrSubmissionTime:
            if (!long_value(&v)) return UaErrBadArgument;
            ua_rec_set_long(e->rec, UaOffSubmission, v);
            e->modified = 1;
            rc = UaHdrSetField(ua, e, item);
            break;
        case UaAttrStatusTime:
            if (!long_value(&v)) return UaErrBadArgument;
            ua_rec_set_long(e->rec, UaOffStatusTime, v);
            statusTimeGiven = true;
            break;
        case UaAttrMsStatus:
            if (!item.value) return UaErrBadArgument;
            e->rec.bytes[UaOffMsStatus] = *static_cast<uint8_t*>(item.value);
            e->modified = 1;
            rc = UaHdrSetField(ua, e, item);
            break;
        case UaAttrSubject: {
            const char* text = item.value ? static_cast<const char*>(item.value) : "";
            rc = UaHdrSetField(ua, e, UaAttr{item.id, const_cast<char*>(text), 0, nullptr});
            // Only messages have a subject in their record.
            if (!rc && ua_rec_is_message(e->rec)) {
                std::memset(e->rec.bytes + UaOffSubject, 0, UaSubjectSize);
                std::memcpy(e->rec.bytes + UaOffSubject, text, strnlen(text, UaSubjectSize - 1));
                e->modified = 1;
            }
            break;
        }
        case UaAttrRepliedTo:
        case UaAttrIsReply: {
            if (!ua_rec_is_message(e->rec)) break;
            int32_t bit = item.id == UaAttrRepliedTo ? 0x8000 : 0x0002;
            bool on = !item.value || *static_cast<uint8_t*>(item.value) != 0;
            int32_t old = ua_rec_long(e->rec, UaOffMsgFlags);
            int32_t now = on ? old | bit : old & ~bit;
            if (now != old) {
                ua_rec_set_long(e->rec, UaOffMsgFlags, now);
                e->modified = 1;
                UaHdrSetField(ua, e, UaAttr{UaAttrEntryFlags, &now, 4, nullptr});
            }
            break;
        }
        case UaAttrWriteRecord:
            if (!item.value) return UaErrBadArgument;
            std::memcpy(e->rec.bytes, item.value, sizeof e->rec.bytes);
            // The store's header of the object stays its own.
            ua_rec_set_long(e->rec, UaOffRefno, e->refno);
            e->modified = 1;
            break;
        default:
            if (ua_is_header_attr(item.id)) {
                rc = UaHdrSetField(ua, e, item);
                break;
            }
            if (!ua_rec_is_message(e->rec)) return UaErrNoSuchAttribute;
            {
                ParEntry* row = ParNumLocate(ua_entry_table(), item.id);
                if (!row) return par_error(kParErrNoRow);
                uint32_t flags = 0;
                if ((rc = ParSet(row, e->rec.bytes, item.value, item.size, &flags, nullptr))) break;
                e->modified = 1;
                if (ua_hdr_mapped(item.id)) rc = UaHdrSetField(ua, e, item);
            }
            break;
        }
        if (rc) return rc;
    }
    return 0;
}

TBX_EXPORT ErrCode TBXAPI UaRAttr(UaSession* ua, int32_t handle, int32_t position, int16_t part,
                                  int32_t count, UaAttr* list) {
    UaCall call(ua, 114);
    if (call.status()) return call.status();
    if (count < 0 || (count > 0 && !list)) return UaErrBadArgument;
    if (count == 0) return 0;
    if (handle == 0 || (ua->userHandle && handle == ua->userHandle)) {
        if (part == 1) return ua_read_user_attrs(ua, count, list);
        if (!ua->userHandle) return UaErrBadHandle;
        if (part == 2) {
            if (position < -4) return UaErrBadPart;
            return read_folder(ua, position, count, list);
        }
        return UaErrBadPart;
    }
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, handle, &rc);
    if (!o) return rc;
    switch (o->kind) {
    case UaKindFolder:
        if (part == 2) return read_folder(ua, o->folderNo, count, list);
        if (part == 3) return read_folder_entries(ua, o, position, count, list);
        return UaErrBadPart;
    case UaKindEntry:
        if (part == 2) return read_entry_folders(ua, o, position, count, list);
        if (part == 3) return ua_read_entry_items(ua, o, o->rec, o->refno, count, list);
        if (part == 4) return ua_read_recipients(ua, o, position, count, list);
        if (part == 5) return ua_read_entry_bodies(ua, o, position, count, list);
        if (part == 6) return ua_read_trace(ua, o, position, count, list);
        if (part == 7) return ua_read_reports(ua, o, position, count, list);
        return UaErrNoSuchAttribute;
    case UaKindRecipient:
        return UaErrNoSuchAttribute;
    case UaKindBodyPart:
        return ua_read_body_items(ua, o, count, list);
    }
    return UaErrBadArgument;
}

TBX_EXPORT ErrCode TBXAPI UaWAttr(UaSession* ua, int32_t handle, int32_t count, UaAttr* list) {
    UaCall call(ua, 120);
    if (call.status()) return call.status();
    if (count < 0 || (count > 0 && !list)) return UaErrBadArgument;
    if (handle == 0 || (ua->userHandle && handle == ua->userHandle))
        return ua_write_user_attrs(ua, count, list);
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, handle, &rc);
    if (!o) return rc;
    if (o->kind == UaKindRecipient) return UaErrNoSuchAttribute;
    if (o->kind < UaKindUser || o->kind > UaKindBodyPart) return UaErrBadArgument;
    if (o->kind == UaKindBodyPart && o->isMessage) return UaErrNoContentToWrite;
    if (o->access != UaAccessWrite) return UaErrReadOnly;
    if (o->kind == UaKindEntry) return ua_write_entry_items(ua, o, count, list);
    if (o->kind == UaKindBodyPart) return ua_write_body_items(ua, o, count, list);
    if (o->kind != UaKindFolder) return UaErrNoSuchAttribute;
    const char* name = nullptr;
    const char* description = nullptr;
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if ((item.id >> 16) != ClassUserAgent) return UaErrNoSuchAttribute;
        int32_t v = 0;
        bool haveLong = item.value && (std::memcpy(&v, item.value, 4), true);
        switch (item.id) {
        case UaAttrFolderName:
            name = item.value ? static_cast<const char*>(item.value) : "";
            break;
        case UaAttrFolderDescription:
            description = item.value ? static_cast<const char*>(item.value) : "";
            break;
        case UaAttrFolderEntry: {
            if (!haveLong) return UaErrBadArgument;
            UaHandle eh = 0;
            bool opened = false;
            if ((rc = ua_open_entry_shared(ua, v, &eh, &opened))) return rc;
            UaObject* e = nullptr;
            ErrCode ignore = 0;
            e = ua_object(ua, eh, &ignore);
            rc = add_to_folder(ua, e, o->folderNo, o->folderHandle);
            if (opened) {
                ErrCode rc2 = ua_close_object(ua, &eh);
                if (!rc) rc = rc2;
            }
            if (rc) return rc;
            break;
        }
        case UaAttrFolderIgnored:
            break;
        case UaAttrFolderSeekFirst:
        case UaAttrFolderSeekLast: {
            if (!haveLong) return UaErrBadArgument;
            int32_t r = v;
            if ((rc = LmsFlGetRefno(
                     ua->store, o->folderHandle,
                     (item.id & 0xFFFF) == 109 ? LmsPosSearchForward : LmsPosSearchBackward, &r)))
                return rc;
            break;
        }
        case UaAttrFolderMessagesOnly:
            if (!haveLong) return UaErrBadArgument;
            o->filter = v;
            break;
        default:
            return UaErrNoSuchAttribute;
        }
    }
    if (name || description)
        return LmsFlWrite(ua->store, o->folderHandle, name, description, nullptr);
    return 0;
}

TBX_EXPORT ErrCode TBXAPI UaDAttr(UaSession* ua, int32_t handle, int32_t count, UaAttr* list) {
    UaCall call(ua, 102);
    if (call.status()) return call.status();
    if (count < 0 || (count > 0 && !list)) return UaErrBadArgument;
    if (handle == 0 || (ua->userHandle && handle == ua->userHandle)) return UaErrNoSuchAttribute;
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, handle, &rc);
    if (!o) return rc;
    if (o->kind != UaKindFolder && o->kind != UaKindEntry) {
        if (o->kind >= UaKindUser && o->kind <= UaKindBodyPart) return UaErrNoSuchAttribute;
        return UaErrBadArgument;
    }
    if (o->access != UaAccessWrite) return UaErrReadOnly;
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        int32_t v = 0;
        bool haveLong = item.value && (std::memcpy(&v, item.value, 4), true);
        if (o->kind == UaKindFolder) {
            if (item.id != UaAttrFolderEntry) return UaErrNoSuchAttribute;
            if (!haveLong) return UaErrBadArgument;
            UaHandle eh = 0;
            bool opened = false;
            if ((rc = ua_open_entry_shared(ua, v, &eh, &opened))) return rc;
            ErrCode ignore = 0;
            UaObject* e = ua_object(ua, eh, &ignore);
            rc = o->folderNo == UaFolderDeleted
                     ? undelete_entry(ua, e)
                     : ua_folder_take_out(ua, e, o->folderNo, o->folderHandle);
            if (opened) {
                ErrCode rc2 = ua_close_object(ua, &eh);
                if (!rc) rc = rc2;
            }
        } else {
            switch (item.id) {
            case UaAttrFolderNumber:
                if (!haveLong) return UaErrBadArgument;
                rc = v == UaFolderDeleted ? undelete_entry(ua, o) : ua_folder_take_out(ua, o, v, 0);
                break;
            case UaAttrToField:
                rc = delete_fields(ua, o, "To");
                break;
            case UaAttrCcField:
                rc = delete_fields(ua, o, "Cc");
                break;
            case UaAttrBccField:
                rc = delete_fields(ua, o, "Bcc");
                break;
            case UaAttrReplyToField:
                rc = delete_fields(ua, o, "Reply-To");
                break;
            case UaAttrFromField:
                rc = delete_fields(ua, o, "From");
                break;
            default:
                return UaErrNoSuchAttribute;
            }
        }
        if (rc) return rc;
    }
    return 0;
}
