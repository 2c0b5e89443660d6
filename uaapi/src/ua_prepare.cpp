// Preparation of a communication session: the command file, the submit
// files of SEND and the flag file of a prepared session.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "ua_prepare.h"
#include "ua_submitfile.h"
#include "uaapi/prepare.h"

namespace {

bool exists(const std::string& path) {
    return plat::file_exists(plat::path_native(path));
}

// The cast matters: where char is signed, a byte above 0x7F would be negative and count as below
// 0x20. A zero byte inside the string is refused too, since the loop goes by length.
bool has_control(const std::string& t) {
    for (char c : t)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// A name given for an INCLUDE line, taken relative to the store directory:
// refused when it leaves it or holds a control character.
bool acceptable(UaSession* ua, const std::string& name) {
    return !name.empty() && !has_control(name) &&
           plat::path_is_inside(plat::path_native(ua_text(ua->LmsPath)), name);
}

// The response file of an INCLUDE line: relative names lie in the store
// directory, a run of '?' becomes the first free number.
ErrCode resolve_response(UaSession* ua, const std::string& name, std::string* out) {
    std::string path = name;
    // "\r.rsp" and "c:r.rsp" are used as given; other names get the store directory in front.
    if (!(name[0] == '\\' || (name.size() > 1 && name[1] == ':')))
        path = ua_dorn_store_path(ua, name);
    size_t q = path.find('?');
    if (q != std::string::npos) {
        size_t n = 0;
        while (q + n < path.size() && path[q + n] == '?')
            ++n;
        // Nine digits bring limit to 1000000000, which still fits a 32-bit long; ten would
        // overflow it.
        if (n > 9) return UaErrBadArgument;
        long limit = 1;
        for (size_t i = 0; i < n; ++i)
            limit *= 10;
        bool found = false;
        for (long v = 0; v < limit && !found; ++v) {
            char digits[24];
            std::snprintf(digits, sizeof digits, "%0*ld", static_cast<int>(n), v);
            std::string candidate = path.substr(0, q) + digits + path.substr(q + n);
            if (!exists(candidate)) {
                path = candidate;
                found = true;
            }
        }
        if (!found) return UaErrNoResponseName;
    }
    // Tested on the finished path, so names given with a root or a drive meet the same rule as
    // relative ones.
    if (!acceptable(ua, path)) return UaErrBadArgument;
    *out = path;
    return 0;
}

// The line is built whole and put once at the end, so a refused name leaves nothing in the command
// file. An empty response just drops the second argument.
ErrCode include_line(UaSession* ua, const std::string& file, const std::string& response,
                     DornTextFile* cmd) {
    if (!acceptable(ua, file)) return UaErrBadArgument;
    std::string line = "INCLUDE :  " + dorn_text::argument(file);
    if (!response.empty()) {
        std::string resolved;
        if (ErrCode rc = resolve_response(ua, response, &resolved)) return rc;
        line += " " + dorn_text::argument(resolved);
    }
    return cmd->put(line + "\r\n");
}

// The trailing blank belongs to the word, so callers can append the work directory directly.
// neverDelete wins: with deleteWhenFetch -1 and neverDelete 1 the result is empty.
std::string delete_word(const DornParams* p) {
    return p->deleteWhenFetch && !p->neverDelete ? "delete " : "";
}

// The records (and message-store sequence numbers) of a folder's entries.
struct Listed {
    UaEntryRecord rec;
    int32_t seqNo;
};
ErrCode list_folder(UaSession* ua, UaHandle folder, std::vector<Listed>* out) {
    // The first read uses position -1, the later ones -3. UaErrEndOfList is the normal end; after
    // another error out holds the entries read so far.
    for (int32_t pos = -1;; pos = -3) {
        Listed l{};
        UaAttr item{UaAttrEntryRecord, &l.rec, 0, nullptr};
        ErrCode rc = UaRAttr(ua, folder, pos, 3, 1, &item);
        if (rc == UaErrEndOfList) return 0;
        if (rc) return rc;
        // The record's copy of 3502:135 (notifications have no such attribute).
        l.seqNo = ua_rec_long(l.rec, UaOffMsSeqNo);
        out->push_back(l);
    }
}

ErrCode take_out(UaSession* ua, UaHandle folder, int32_t refno) {
    UaAttr item{UaAttrFolderEntry, &refno, 4, nullptr};
    return UaDAttr(ua, folder, 1, &item);
}

// Turns a whole folder into command lines. The entries are gathered before the first one is
// handled, because take_out removes entries from the same folder and would change it during the
// walk. An error stops the loop, but the folder is still closed.
ErrCode folder_lines(UaSession* ua, DornParams* p, uint32_t command, DornTextFile* cmd) {
    int32_t folderNo = command == DornCmdSubmit        ? UaFolderSend
                       : command == DornCmdFetchMarked ? UaFolderP7Fetch
                                                       : UaFolderP7Delete;
    UaHandle folder = 0;
    // A marked fetch leaves the entries in place; the other two commands may call take_out and
    // need write access.
    int16_t access = command == DornCmdFetchMarked ? UaAccessRead : UaAccessWrite;
    if (ErrCode rc = UaOpen(ua, &folder, UaKindFolder, folderNo, 0, access)) return rc;
    std::vector<Listed> entries;
    ErrCode rc = list_folder(ua, folder, &entries);
    std::string work = ua_text(p->workDir);
    for (size_t i = 0; i < entries.size() && !rc; ++i) {
        Listed& e = entries[i];
        int32_t refno = ua_rec_refno(e.rec);
        char line[64];
        switch (command) {
        case DornCmdSubmit: {
            int kind = ua_rec_kind(e.rec);
            bool waiting =
                ua_rec_long(e.rec, UaOffStatus) == static_cast<int32_t>(UaStatusReadyToSend);
            // An entry that fails one of these tests is taken out of the folder and leaves no line
            // in the command file.
            if (ua_rec_class(e.rec) == 2 && (kind == 1 || kind == 3 || kind == 5) && waiting)
                rc = dornSubmitEntry(ua, &e.rec, work.c_str(), cmd);
            else
                rc = take_out(ua, folder, refno);
            break;
        }
        case DornCmdFetchMarked:
            // With sequence number 17 and deletion on, the line is "FETCH :  17 delete " and then
            // the work directory.
            std::snprintf(line, sizeof line, "FETCH :  %ld ", static_cast<long>(e.seqNo));
            rc = cmd->put(line + delete_word(p) + dorn_text::argument(work) + "\r\n");
            break;
        default:
            // Under neverDelete the entry leaves the folder without a DELETE line being written.
            if (p->neverDelete) {
                rc = take_out(ua, folder, refno);
            } else {
                std::snprintf(line, sizeof line, "DELETE :  %ld\r\n", static_cast<long>(e.seqNo));
                rc = cmd->put(line);
            }
        }
    }
    ErrCode rc2 = UaClose(ua, &folder);
    return rc ? rc : rc2;
}

// Handles one attribute in the second pass. The upper 16 bits of the id are the class, the lower
// 16 the number. Commands use the parameters as they stand at that moment, so a filter in the list
// affects the commands after it, not those before.
ErrCode command_line(UaSession* ua, DornParams* p, const UaAttr& item, DornTextFile* cmd) {
    std::string work = dorn_text::argument(ua_text(p->workDir));
    if ((item.id >> 16) != ClassUserAgent) return ua_dorn_set_attr(ua, p, item);
    switch (item.id & 0xFFFF) {
    case DornCmdSubmit:
    case DornCmdFetchMarked:
    case DornCmdDeleteMarked:
        return folder_lines(ua, p, item.id & 0xFFFF, cmd);
    case DornCmdFetchByFilter:
        // With the default parameters this gives "FETCH :  delivered_message delivered_report
        // delete " and then the work directory.
        return cmd->put(std::string("FETCH :  ") + ua_text(p->fetchFilter) + " " + delete_word(p) +
                        work + "\r\n");
    case DornCmdList:
        return cmd->put(std::string("LIST :  ") + ua_text(p->listFilter) + " " + work + "\r\n");
    case DornCmdWaitAndFetch:
        return cmd->put(std::string("WAITANDFETCH :  ") + ua_text(p->fetchFilter) +
                        " Poll=" + ua_text(p->poll) + " " + delete_word(p) + work + "\r\n");
    case DornCmdInclude: {
        std::string text = item.value ? static_cast<const char*>(item.value) : "";
        size_t blank = text.find(' ');
        std::string file = text.substr(0, blank);
        std::string response = blank == std::string::npos ? "" : text.substr(blank + 1);
        return include_line(ua, file, response, cmd);
    }
    case ua_attr_number(UaAttrCmdReserved2006):
    case ua_attr_number(UaAttrCmdReserved2007):
    case ua_attr_number(UaAttrCmdReserved2008):
    case ua_attr_number(UaAttrCmdReserved2100):
        return UaErrNoSuchAttribute;
    case DornAttrIgnorePending:
        return 0; // taken in the first pass
    default:
        return ua_dorn_set_attr(ua, p, item);
    }
}

// Fetched files of an interrupted session that a preparation would remove
// unfiled: the work directory (with the response file that names them and
// the resume's progress in it) is kept as "dornwork.NNN" beside it.
ErrCode set_work_aside(UaSession* ua) {
    std::string work = plat::path_native(ua_dorn_store_path(ua, "dornwork"));
    std::vector<plat::FindEntry> files;
    if (plat::find_files(work, "*.*", &files) != 0) return 0;
    bool unfiled = false;
    for (const plat::FindEntry& f : files) {
        // These names do not count as results; a single file of another name makes the directory
        // worth keeping.
        bool ours = plat::name_icmp(f.name, "dorn.tmp") == 0 ||
                    plat::wildcard_match("h*.hdr", f.name) || plat::wildcard_match("*.new", f.name);
        if (!ours) unfiled = true;
    }
    if (!unfiled) return 0;
    for (int n = 1; n <= 999; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%03d", n);
        std::string aside = work + ext;
        // Numbers in use are skipped: with dornwork.001 present the directory becomes
        // dornwork.002.
        if (plat::file_exists(aside)) continue;
        if (int e = plat::file_rename(work, aside)) return err_runtime(e);
        for (const char* name : {"dorn.rsp", "dorn.pos"}) {
            std::string f = plat::path_native(ua_dorn_store_path(ua, name));
            if (plat::file_exists(f)) plat::file_rename(f, plat::path_join(aside, name));
        }
        return 0;
    }
    // Nowhere to keep them: the results stay and the preparation is refused.
    return UaErrPending;
}

ErrCode prepare(UaSession* ua, int32_t count, UaAttr* list) {
    if (count < 0 || (count > 0 && !list)) return UaErrBadArgument;
    DornParams* p = nullptr;
    bool created = false;
    if (ErrCode rc = ua_dorn_params(ua, &p, &created)) return rc;
    // First pass: the parameter file must be named before it is read. The other attributes wait
    // for the second pass and so override what the file sets. ErrAttrNo counts from 1 and tells
    // the caller which attribute failed.
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        if (list[i].id == UaAttrParamFile || list[i].id == UaAttrIgnorePending)
            if (ErrCode rc = ua_dorn_set_attr(ua, p, list[i])) return rc;
    }
    if (created || p->readAlways)
        if (ErrCode rc = ua_dorn_read_params(ua, p)) return rc;

    LmsHandle* store = UaStore(ua);
    bool pending = exists(ua_dorn_store_path(ua, "pending.flg"));
    // Refused before any file of the store is changed.
    if (pending && !p->ignorePending) return UaErrPending;
    if (pending)
        if (ErrCode rc = set_work_aside(ua)) return rc;
    // Must follow set_work_aside, since the delete below empties dornwork. dorn.tmp is closed at
    // once and falls under that delete.
    int16_t fd = 0;
    if (ErrCode rc = LmsOpenFile(store, &fd, "dornwork\\dorn.tmp", 5)) return rc;
    if (fd > 0) LmsCloseFile(store, &fd);
    if (ErrCode rc = LmsDeleteFiles(store, "dornwork\\*.*")) return rc;
    // A response file of an earlier run (and the resume's record of how far
    // it was applied) must not pass for this one's.
    for (const char* name : {"dorn.rsp", "dorn.pos"}) {
        std::string f = plat::path_native(ua_dorn_store_path(ua, name));
        if (plat::file_exists(f))
            if (int e = plat::file_remove(f)) return err_runtime(e);
    }

    DornTextFile cmd;
    if (ErrCode rc = cmd.open(ua_dorn_store_path(ua, "dorn.cmd"))) return rc;
    ErrCode rc = cmd.put(std::string("TEXT-FORMAT : ") + ua_text(p->textFormat) + "\r\n");
    bool paramInclude = p->includeFile.text && *p->includeFile.text;
    // includeFirst puts the parameters' own INCLUDE line ahead of the list's commands; otherwise
    // it follows them.
    if (!rc && p->includeFirst && paramInclude)
        rc = include_line(ua, ua_text(p->includeFile), ua_text(p->includeResponse), &cmd);
    for (int32_t i = 0; i < count && !rc; ++i) {
        ua->ErrAttrNo = i + 1;
        if (list[i].id == UaAttrParamFile) continue;
        rc = command_line(ua, p, list[i], &cmd);
    }
    if (!rc && !p->includeFirst && paramInclude)
        rc = include_line(ua, ua_text(p->includeFile), ua_text(p->includeResponse), &cmd);
    // What was written stays, also after a failure.
    ErrCode rc2 = cmd.commit();
    if (rc) return rc;
    if (rc2) return rc2;
    // Set last, after the command file is committed, so a preparation that fails on the way does
    // not create the flag. While it exists, the next call is refused unless ignorePending is set.
    rc = LmsOpenFile(store, &fd, "pending.flg", 5);
    if (!rc && fd > 0) LmsCloseFile(store, &fd);
    return rc;
}

} // namespace

TBX_EXPORT ErrCode TBXAPI DornPrepare(UaSession* ua, int32_t count, UaAttr* list) {
    UaCall call(ua, 0);
    if (call.status()) return call.status();
    if (!ua->store || !ua->userHandle) return UaErrBadSession;
    return prepare(ua, count, list);
}
