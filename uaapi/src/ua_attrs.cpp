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
        if (list[i].id == ua_id(100) || list[i].id == ua_id(104) || list[i].id == ua_id(105))
            return true;
    return false;
}

ErrCode serve_folder_items(UaSession* ua, LmsFolderInfo& info, int32_t count, UaAttr* list) {
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if (item.id == ua_id(100)) {
            if (!item.value) return ua_err(31);
            std::memcpy(item.value, &info, sizeof info);
            continue;
        }
        if (item.id == ua_id(105)) {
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
    if (rc == lms_err(44) && cursor < 0) return ua_err(34);
    if (rc) return rc;
    return serve_folder_items(ua, info, count, list);
}

// Folder part 3: the entries of a folder, read from their records.
ErrCode read_folder_entries(UaSession* ua, UaObject* folder, int32_t position, int32_t count,
                            UaAttr* list) {
    if (position < -4 && position != -5) return ua_err(33);
    int32_t cursor = position == -5 ? LmsPosCurrent : position;
    for (;;) {
        int32_t refno = 0;
        ErrCode rc = LmsFlGetRefno(ua->store, folder->folderHandle, cursor, &refno);
        if ((rc == lms_err(44) || rc == lms_err(30)) && cursor < 0) return ua_err(34);
        if (rc) return rc;
        UaEntryRecord rec{};
        rc = ua_read_record(ua, refno, &rec, nullptr);
        bool skip = false;
        if (rc == lms_err(30) || rc == lms_err(34)) {
            skip = true;
        } else if (rc) {
            return rc;
        } else {
            bool deleted = ua_rec_long(rec, 12) & LmsFlagDeleted;
            if (folder->folderNo == UaFolderDeleted ? !deleted : deleted) skip = true;
            int k = ua_rec_kind(rec);
            if (folder->filter && !(ua_rec_class(rec) == 2 && (k == 1 || k == 2))) skip = true;
        }
        if (!skip) return ua_read_entry_items(ua, nullptr, rec, refno, count, list);
        if (position >= 0) return ua_err(30);
        cursor = (position == -1 || position == -3) ? LmsPosNext : LmsPosPrevious;
    }
}

// Entry part 2: the folders that hold an entry.
ErrCode read_entry_folders(UaSession* ua, UaObject* e, int32_t position, int32_t count, UaAttr* list) {
    int step = 0;
    switch (position) {
    case -1: e->folderCursor = 0; step = 1; break;
    case -2: e->folderCursor = static_cast<int16_t>(ua->MaxFolders - 1); step = -1; break;
    case -3: e->folderCursor = static_cast<int16_t>(e->folderCursor + 1); step = 1; break;
    case -4: e->folderCursor = static_cast<int16_t>(e->folderCursor - 1); step = -1; break;
    default: return ua_err(4);
    }
    while (e->folderCursor >= 0 && e->folderCursor < ua->MaxFolders &&
           !ua_folder_bit(ua, e, e->folderCursor))
        e->folderCursor = static_cast<int16_t>(e->folderCursor + step);
    if (e->folderCursor < 0 || e->folderCursor >= ua->MaxFolders) return ua_err(34);
    if (count == 1 && list[0].id == ua_id(102)) {
        ua->ErrAttrNo = 1;
        if (!list[0].value) return ua_err(31);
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
        ErrCode rc = LmsHdrGetField(ua->store, e->hdrHandle, name, nullptr, 0, buf.data(), 8, -1,
                                    &found, 0);
        if ((rc && rc != hdr_err(3)) || !found) return 0;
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
        uint32_t cls = item.id >> 16, n = item.id & 0xFFFF;
        if (item.id == ua_id(130)) {
            if (!item.value) return ua_err(31);
            std::memcpy(item.value, rec.bytes, sizeof rec.bytes);
        } else if (item.id == ua_id(134)) {
            rc = ua_read_originator(ua, entry, item);
        } else if (item.id == ua_id(153) || (cls == ClassUserAgent && n >= 500 && n <= 599)) {
            rc = UaHdrGetField(ua, entry, item);
        } else if (item.id == ua_id(400)) {
            if (!item.value || item.size <= 0) return ua_err(31);
            rc = LmsHdrFileName(ua->store, refno, -1, static_cast<char*>(item.value), item.size);
            if (rc == hdr_err(3)) rc = ua_err(31);
            if (!rc && item.length)
                *item.length = static_cast<int32_t>(std::strlen(static_cast<char*>(item.value)));
        } else if (cls == ClassRawHeader) {
            rc = UaHdrGetRaw(ua, entry, item);
        } else if (ua_rec_is_message(rec)) {
            ParEntry* row = ParNumLocate(ua_entry_table(), item.id);
            if (!row) return par_error(kParErrNoRow);
            uint32_t flags = 0;
            rc = ParGet(row, const_cast<uint8_t*>(rec.bytes), item.value, item.size, &flags, nullptr);
            if (!rc && item.length && row->type == kParChars)
                *item.length = static_cast<int32_t>(std::strlen(static_cast<char*>(item.value)));
        } else {
            // Reports (class 1) and the other kinds have no fields of the
            // entry table.
            rc = ua_err(4);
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
        uint32_t cls = item.id >> 16, n = item.id & 0xFFFF;
        ErrCode rc = 0;
        auto long_value = [&](int32_t* v) {
            if (!item.value) return false;
            std::memcpy(v, item.value, 4);
            return true;
        };
        int32_t v = 0;
        if (cls != ClassUserAgent) return ua_err(4);
        switch (n) {
        case 102:
            if (!long_value(&v)) return ua_err(1);
            rc = add_to_folder(ua, e, v, 0);
            break;
        case 130: break;
        case 131:
            if (!long_value(&v)) return ua_err(1);
            ua_rec_set_long(e->rec, UaOffStatus, v);
            if (!statusTimeGiven) ua_rec_set_long(e->rec, UaOffStatusTime, QvCurTime());
            e->modified = 1;
            rc = UaHdrSetField(ua, e, item);
            break;
        case 132:
            if (!long_value(&v)) return ua_err(1);
            ua_rec_set_long(e->rec, UaOffSubmission, v);
            e->modified = 1;
            rc = UaHdrSetField(ua, e, item);
            break;
        case 133:
            if (!long_value(&v)) return ua_err(1);
            ua_rec_set_long(e->rec, UaOffStatusTime, v);
            statusTimeGiven = true;
            break;
        case 137:
            if (!item.value) return ua_err(1);
            e->rec.bytes[UaOffMsStatus] = *static_cast<uint8_t*>(item.value);
            e->modified = 1;
            rc = UaHdrSetField(ua, e, item);
            break;
        case 153: {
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
        case 154:
        case 155: {
            if (!ua_rec_is_message(e->rec)) break;
            int32_t bit = n == 154 ? 0x8000 : 0x0002;
            bool on = !item.value || *static_cast<uint8_t*>(item.value) != 0;
            int32_t old = ua_rec_long(e->rec, UaOffMsgFlags);
            int32_t now = on ? old | bit : old & ~bit;
            if (now != old) {
                ua_rec_set_long(e->rec, UaOffMsgFlags, now);
                e->modified = 1;
                UaHdrSetField(ua, e, UaAttr{ua_id(157), &now, 4, nullptr});
            }
            break;
        }
        case 403:
            if (!item.value) return ua_err(1);
            std::memcpy(e->rec.bytes, item.value, sizeof e->rec.bytes);
            // The store's header of the object stays its own.
            ua_rec_set_long(e->rec, 0, e->refno);
            e->modified = 1;
            break;
        default:
            if (n >= 500 && n <= 599) {
                rc = UaHdrSetField(ua, e, item);
                break;
            }
            if (!ua_rec_is_message(e->rec)) return ua_err(4);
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
    if (count < 0 || (count > 0 && !list)) return ua_err(1);
    if (count == 0) return 0;
    if (handle == 0 || (ua->userHandle && handle == ua->userHandle)) {
        if (part == 1) return ua_read_user_attrs(ua, count, list);
        if (!ua->userHandle) return ua_err(10);
        if (part == 2) {
            if (position < -4) return ua_err(33);
            return read_folder(ua, position, count, list);
        }
        return ua_err(33);
    }
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, handle, &rc);
    if (!o) return rc;
    switch (o->kind) {
    case UaKindFolder:
        if (part == 2) return read_folder(ua, o->folderNo, count, list);
        if (part == 3) return read_folder_entries(ua, o, position, count, list);
        return ua_err(33);
    case UaKindEntry:
        if (part == 2) return read_entry_folders(ua, o, position, count, list);
        if (part == 3) return ua_read_entry_items(ua, o, o->rec, o->refno, count, list);
        if (part == 4) return ua_read_recipients(ua, o, position, count, list);
        if (part == 5) return ua_read_entry_bodies(ua, o, position, count, list);
        if (part == 6) return ua_read_trace(ua, o, position, count, list);
        if (part == 7) return ua_read_reports(ua, o, position, count, list);
        return ua_err(4);
    case UaKindRecipient: return ua_err(4);
    case UaKindBodyPart: return ua_read_body_items(ua, o, count, list);
    }
    return ua_err(1);
}

TBX_EXPORT ErrCode TBXAPI UaWAttr(UaSession* ua, int32_t handle, int32_t count, UaAttr* list) {
    UaCall call(ua, 120);
    if (call.status()) return call.status();
    if (count < 0 || (count > 0 && !list)) return ua_err(1);
    if (handle == 0 || (ua->userHandle && handle == ua->userHandle))
        return ua_write_user_attrs(ua, count, list);
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, handle, &rc);
    if (!o) return rc;
    if (o->kind == UaKindRecipient) return ua_err(4);
    if (o->kind < UaKindUser || o->kind > UaKindBodyPart) return ua_err(1);
    if (o->kind == UaKindBodyPart && o->isMessage) return ua_err(35);
    if (o->access != UaAccessWrite) return ua_err(7);
    if (o->kind == UaKindEntry) return ua_write_entry_items(ua, o, count, list);
    if (o->kind == UaKindBodyPart) return ua_write_body_items(ua, o, count, list);
    if (o->kind != UaKindFolder) return ua_err(4);
    const char* name = nullptr;
    const char* description = nullptr;
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if ((item.id >> 16) != ClassUserAgent) return ua_err(4);
        int32_t v = 0;
        bool haveLong = item.value && (std::memcpy(&v, item.value, 4), true);
        switch (item.id & 0xFFFF) {
        case 101: name = item.value ? static_cast<const char*>(item.value) : ""; break;
        case 103: description = item.value ? static_cast<const char*>(item.value) : ""; break;
        case 107: {
            if (!haveLong) return ua_err(1);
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
        case 108: break;
        case 109:
        case 110: {
            if (!haveLong) return ua_err(1);
            int32_t r = v;
            if ((rc = LmsFlGetRefno(ua->store, o->folderHandle,
                                    (item.id & 0xFFFF) == 109 ? LmsPosSearchForward
                                                              : LmsPosSearchBackward,
                                    &r)))
                return rc;
            break;
        }
        case 111:
            if (!haveLong) return ua_err(1);
            o->filter = v;
            break;
        default: return ua_err(4);
        }
    }
    if (name || description) return LmsFlWrite(ua->store, o->folderHandle, name, description, nullptr);
    return 0;
}

TBX_EXPORT ErrCode TBXAPI UaDAttr(UaSession* ua, int32_t handle, int32_t count, UaAttr* list) {
    UaCall call(ua, 102);
    if (call.status()) return call.status();
    if (count < 0 || (count > 0 && !list)) return ua_err(1);
    if (handle == 0 || (ua->userHandle && handle == ua->userHandle)) return ua_err(4);
    ErrCode rc = 0;
    UaObject* o = ua_object(ua, handle, &rc);
    if (!o) return rc;
    if (o->kind != UaKindFolder && o->kind != UaKindEntry) {
        if (o->kind >= UaKindUser && o->kind <= UaKindBodyPart) return ua_err(4);
        return ua_err(1);
    }
    if (o->access != UaAccessWrite) return ua_err(7);
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        int32_t v = 0;
        bool haveLong = item.value && (std::memcpy(&v, item.value, 4), true);
        if (o->kind == UaKindFolder) {
            if (item.id != ua_id(107)) return ua_err(4);
            if (!haveLong) return ua_err(1);
            UaHandle eh = 0;
            bool opened = false;
            if ((rc = ua_open_entry_shared(ua, v, &eh, &opened))) return rc;
            ErrCode ignore = 0;
            UaObject* e = ua_object(ua, eh, &ignore);
            rc = o->folderNo == UaFolderDeleted ? undelete_entry(ua, e)
                                                : ua_folder_take_out(ua, e, o->folderNo, o->folderHandle);
            if (opened) {
                ErrCode rc2 = ua_close_object(ua, &eh);
                if (!rc) rc = rc2;
            }
        } else {
            switch (item.id == ua_id(102) ? 102 : item.id == ua_id(302) ? 302
                    : item.id == ua_id(303)   ? 303
                    : item.id == ua_id(304)   ? 304
                    : item.id == ua_id(307)   ? 307
                    : item.id == ua_id(308)   ? 308
                                              : 0) {
            case 102:
                if (!haveLong) return ua_err(1);
                rc = v == UaFolderDeleted ? undelete_entry(ua, o) : ua_folder_take_out(ua, o, v, 0);
                break;
            case 302: rc = delete_fields(ua, o, "To"); break;
            case 303: rc = delete_fields(ua, o, "Cc"); break;
            case 304: rc = delete_fields(ua, o, "Bcc"); break;
            case 307: rc = delete_fields(ua, o, "Reply-To"); break;
            case 308: rc = delete_fields(ua, o, "From"); break;
            default: return ua_err(4);
            }
        }
        if (rc) return rc;
    }
    return 0;
}
