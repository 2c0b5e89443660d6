// Creation of stores, folders and entries, and the system folders.
#include <algorithm>
#include <cstring>
#include <vector>

#include "lms/hdr_util.h"
#include "ua_body.h"
#include "ua_rcpt.h"

namespace {

ErrCode commit(UaSession* ua, int16_t flags) {
    if (ua->deferCommit) return 0;
    return LmsCommit(ua->store, &flags);
}

ErrCode create_store(UaSession* ua, int32_t count, UaAttr* list, int32_t* newHandle) {
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if ((item.id >> 16) == ClassStore) return UaErrNoSuchAttribute;
        uint32_t flags = 0;
        ErrCode rc =
            ParNumSet(ua_user_table(), item.id, ua, 0, item.value, item.size, &flags, nullptr);
        if (rc == par_error(kParErrNoRow))
            rc = ParNumSet(ua_session_table(), item.id, ua, 0, item.value, item.size, &flags,
                           nullptr);
        if (rc) return rc;
    }
    if (ua->userHandle) return UaErrStoreOpen;
    int16_t appl = 2;
    if (ErrCode rc = LmsWAttr(ua->store, LmsAttrApplVers, 0, &appl, 2, nullptr)) return rc;
    if (!ua->LmsPath.text || !ua->LmsPath.text[0]) {
        static char lms[] = "lms";
        ParNumSet(ua_user_table(), UaAttrLmsPath, ua, 0, lms, 0, nullptr, nullptr);
    }
    if (ua->DataSize + 16 < UaEntryRecordSize) return UaErrNoUaStore;
    ErrCode created =
        LmsCreDb(ua->store, ua_text(ua->LmsPath), ua->MaxFolders, ua->NumSysFolders, ua->DataSize);
    if (created == LmsErrStoreExists) {
        // A store is there already: it is kept as it stands (the caller then
        // makes only the folders it lacks), and opened as the user object.
        UaHandle h = 0;
        if (ErrCode rc = ua_open_user(ua, &h, UaAccessWrite)) return rc;
        if (newHandle)
            *newHandle = h;
        else
            ua_close_object(ua, &h);
        return 0;
    }
    if (created) return created;
    if (newHandle) {
        UaHandle h = 0;
        if (ErrCode rc = ua_open_user(ua, &h, UaAccessWrite)) return rc;
        *newHandle = h;
    }
    return 0;
}

ErrCode create_folder(UaSession* ua, int32_t count, UaAttr* list, int32_t* newId,
                      int32_t* newHandle) {
    LmsFolderInfo info{};
    int32_t system = 0;
    ua->ErrAttrNo = 1;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if (item.id == UaAttrFolderInfo) {
            if (!item.value) return UaErrBadArgument;
            std::memcpy(&info, item.value, sizeof info);
        } else if (item.id == UaAttrFolderSystem) {
            if (!item.value) return UaErrBadArgument;
            std::memcpy(&system, item.value, 4);
        } else {
            ParEntry* row = ParNumLocate(ua_folder_table(), item.id);
            if (!row) return par_error(kParErrNoRow);
            uint32_t flags = 0;
            if (ErrCode rc = ParSet(row, &info, item.value, item.size, &flags, nullptr)) return rc;
        }
    }
    info.name[sizeof info.name - 1] = 0;
    info.description[sizeof info.description - 1] = 0;
    int32_t n = info.number;
    if (system ? (n < 0 || n >= ua->NumSysFolders) : (n != 0 && n < ua->NumSysFolders))
        return UaErrFolderNumberRange;
    char flags = n == 0 ? 2 : 0;
    // The store looks for a free number from the one given upward.
    if (n == 0 && !system) n = ua->NumSysFolders;
    if (ErrCode rc = LmsFlCreate(ua->store, info.name, info.description, &n, &flags)) return rc;
    if (newId) *newId = n;
    if (newHandle) {
        UaHandle h = 0;
        if (ErrCode rc = ua_open_folder(ua, &h, n, UaAccessWrite)) return rc;
        *newHandle = h;
    }
    return commit(ua, 8);
}

ErrCode create_entry(UaSession* ua, UaObject* folder, int32_t count, UaAttr* list, int32_t* newId,
                     int32_t* newHandle) {
    UaEntryRecord rec{};
    for (int32_t i = 0; i < count; ++i)
        if (list[i].id == UaAttrEntryRecord && list[i].value)
            std::memcpy(rec.bytes, list[i].value, sizeof rec.bytes);
    int32_t flags = 0;
    if (ua_rec_class(rec) == 2 && (ua_rec_kind(rec) == 1 || ua_rec_kind(rec) == 2))
        flags = LmsFlagUserEntry;
    std::vector<uint8_t> buf(16 + static_cast<size_t>(ua->DataSize), 0);
    int32_t refno = 0, hdr = 0;
    for (int attempt = 0;; ++attempt) {
        UaEntryRecord file = rec;
        ua_rec_set_long(file, UaOffFlags, flags);
        UaSwapEntryRecord(&file);
        std::memcpy(buf.data(), file.bytes, std::min(buf.size(), sizeof file.bytes));
        if (ErrCode rc = LmsCreate(ua->store, buf.data(), nullptr)) return rc;
        std::memcpy(&refno, buf.data(), 4);
        ErrCode rc = LmsHdrOpen(ua->store, &hdr, refno, 3);
        if (rc == LmsErrFileExists && attempt < 1000) {
            // A stale header of an earlier entry: keep both where they can be found.
            if ((rc = UaLostAndFound(ua, refno))) return rc;
            continue;
        }
        if (rc) return rc;
        break;
    }
    // An entry that cannot be made whole leaves nothing behind: no record,
    // no folder listing, no header file.
    auto undo = [&](ErrCode rc) {
        LmsRemove(ua->store, refno);
        return rc;
    };
    ua_rec_set_long(rec, UaOffRefno, refno);
    ua_rec_set_long(rec, UaOffFlags, flags);
    if (ErrCode rc = LmsFlAddRefno(ua->store, folder->folderHandle, refno, 0, 1)) {
        LmsHdrClose(ua->store, &hdr);
        return undo(rc);
    }
    ErrCode rc = UaHdrInit(ua, hdr, rec, HdrOpAppendField);
    ErrCode rc2 = LmsHdrClose(ua->store, &hdr);
    if (rc) return undo(rc);
    if (rc2) return undo(rc2);
    UaHandle h = 0;
    if ((rc = ua_open_entry(ua, &h, refno, UaAccessWrite))) return undo(rc);
    ErrCode ignore = 0;
    UaObject* e = ua_object(ua, h, &ignore);
    rc = ua_write_entry_items(ua, e, count, list);
    if (!rc) rc = UaHdrSetFolders(ua, e);
    if (newHandle && !rc) {
        *newHandle = h;
    } else {
        ErrCode rc3 = ua_close_object(ua, &h);
        if (!rc) rc = rc3;
    }
    if (rc) return undo(rc);
    if (newId) *newId = refno;
    return commit(ua, 5);
}

} // namespace

TBX_EXPORT ErrCode TBXAPI UaCreate(UaSession* ua, int32_t parent, int16_t kind, int32_t count,
                                   UaAttr* list, int32_t* newId, int32_t* newSubId,
                                   int32_t* newHandle) {
    UaCall call(ua, 101);
    if (call.status()) return call.status();
    if (count < 0 || (count > 0 && !list)) return UaErrBadArgument;
    if (newHandle) *newHandle = 0;
    if (kind == UaKindUser) return create_store(ua, count, list, newHandle);
    if (kind < UaKindUser || kind > UaKindBodyPart) return UaErrUnknownKind;
    if (kind == UaKindFolder) {
        if (parent != 0 && parent != ua->userHandle) {
            ErrCode rc = 0;
            if (!ua_object(ua, parent, &rc)) return rc;
            return UaErrWrongParent;
        }
        if (!ua->userHandle) return UaErrBadHandle;
        return create_folder(ua, count, list, newId, newHandle);
    }
    ErrCode rc = 0;
    UaObject* p = ua_object(ua, parent, &rc);
    if (!p) return rc;
    if (kind == UaKindEntry) {
        if (p->kind != UaKindFolder) return UaErrWrongParent;
        return create_entry(ua, p, count, list, newId, newHandle);
    }
    if (p->kind != UaKindEntry) return UaErrWrongParent;
    if (kind == UaKindRecipient) return ua_create_recipient(ua, p, count, list, newId, newSubId);
    return ua_create_body(ua, p, count, list, newId, newSubId, newHandle);
}

ErrCode UaLostAndFound(UaSession* ua, int32_t refno) {
    int32_t fh = 0;
    if (ErrCode rc = LmsFlOpen(ua->store, UaFolderLostAndFound, &fh)) return rc;
    ErrCode rc = LmsFlAddRefno(ua->store, fh, refno, 0, 3);
    ErrCode rc2 = LmsFlClose(ua->store, &fh);
    return rc ? rc : rc2;
}

ErrCode UaCreateSystemFolders(UaSession* ua) {
    for (const UaSystemFolder* f = UaSystemFolders; f->number > 0; ++f) {
        int32_t n = f->number;
        if (ErrCode rc = LmsFlCreate(ua->store, f->name, f->description, &n, nullptr)) return rc;
    }
    int16_t flags = 8;
    return LmsCommit(ua->store, &flags);
}

ErrCode UaCreateSystemFolder(UaSession* ua, int32_t folderNumber) {
    const UaSystemFolder* row = nullptr;
    for (const UaSystemFolder* f = UaSystemFolders; f->number > 0; ++f)
        if (f->number == folderNumber) row = f;
    int32_t system = -1;
    std::vector<UaAttr> items;
    if (row) {
        items.push_back({UaAttrFolderName, const_cast<char*>(row->name), 0, nullptr});
        items.push_back({UaAttrFolderDescription, const_cast<char*>(row->description), 0, nullptr});
    }
    items.push_back({UaAttrFolderNumber, &folderNumber, 4, nullptr});
    items.push_back({UaAttrFolderSystem, &system, 4, nullptr});
    return UaCreate(ua, 0, UaKindFolder, static_cast<int32_t>(items.size()), items.data(), nullptr,
                    nullptr, nullptr);
}

ErrCode UaAddToFolder(UaSession* ua, int32_t entryHandle, int32_t folderNumber, int32_t create) {
    UaAttr item{UaAttrFolderNumber, &folderNumber, 4, nullptr};
    ErrCode rc = UaWAttr(ua, entryHandle, 1, &item);
    if (rc == LmsErrNoFolder && create) {
        if ((rc = UaCreateSystemFolder(ua, folderNumber))) return rc;
        rc = UaWAttr(ua, entryHandle, 1, &item);
    }
    return rc;
}
