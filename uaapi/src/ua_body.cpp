// Body parts: the X-QV-BODY header line, body-part files, adding, opening,
// sequential reading and writing, and listing the parts of an entry.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lms/hdr_util.h"
#include "platform/path.h"
#include "ua_body.h"
#include "ua_rcpt.h"
#include "util/liberr.h"

namespace {

struct BodyType {
    const char* name;
    int32_t number;
};
const BodyType body_types[] = {
    {"ia5", 0},       {"tlx", 1},        {"voice", 2},      {"g3fax", 3},     {"tif0", 4},
    {"ttx", 5},       {"videotex", 6},   {"national", 7},   {"encrypted", 8}, {"ipm", 9},
    {"sfd", 10},      {"tif1", 11},      {"odif", 12},      {"iso6937", 13},  {"bilateral", 14},
    {"external", 15}, {"accented", 100}, {"undefined", -1},
};

int32_t bp_long(const UaBodyPart& p, int off) {
    return ua_body_long(p, off);
}
void bp_set_long(UaBodyPart& p, int off, int32_t v) {
    ua_put32(p.bytes, off, v);
}
std::string bp_text(const UaBodyPart& p, int off, size_t size) {
    const char* s = reinterpret_cast<const char*>(p.bytes + off);
    return std::string(s, strnlen(s, size));
}
void bp_set_text(UaBodyPart& p, int off, size_t size, const std::string& v) {
    std::memset(p.bytes + off, 0, size);
    std::memcpy(p.bytes + off, v.data(), std::min(v.size(), size - 1));
}

bool name_equal(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

std::string store_file(UaSession* ua, int32_t refno, int32_t part) {
    char buf[300];
    if (LmsHdrFileName(ua->store, refno, part, buf, sizeof buf) != 0) return {};
    return buf;
}

std::string comment_value(const std::string& body, size_t limit) {
    size_t colon = body.find(':');
    std::string out;
    if (colon == std::string::npos) return out;
    for (size_t i = colon + 1; i < body.size() && out.size() < limit; ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) ++i;
        out += body[i];
    }
    return out;
}

long number_after(const std::string& text, const char* word, long def) {
    size_t at = text.find(word);
    if (at == std::string::npos || at + std::strlen(word) + 1 > text.size()) return def;
    return std::strtol(text.c_str() + at + std::strlen(word) + 1, nullptr, 10);
}

} // namespace

int32_t ua_body_long(const UaBodyPart& p, int off) {
    return ua_get32(p.bytes, off);
}

const char* ua_body_type_name(int32_t number) {
    for (const BodyType& t : body_types)
        if (t.number == number) return t.name;
    return nullptr;
}

ErrCode UaBodyFormat(UaSession* ua, UaObject* entry, int16_t mode, UaBodyPart* p) {
    entry->bodyHighest = -1;
    int32_t type = bp_long(*p, BpOffType);
    int32_t flags = bp_long(*p, BpOffFlags);
    if (type == UaBodyIpm) flags |= UaBodyMessage;
    bp_set_long(*p, BpOffFlags, flags);
    const char* name = ua_body_type_name(type);
    bp_set_text(*p, BpOffTypeName, 10, name ? name : std::to_string(type));
    if (!(flags & UaBodyExternal)) bp_set_text(*p, BpOffPath, 256, "");
    // The path is one word of the line.
    std::string path = bp_text(*p, BpOffPath, 256);
    for (char& c : path)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(') c = '_';
    std::string line = bp_text(*p, BpOffTypeName, 10) + " " + path + " ";
    if (flags & UaBodyExternal) line += "(External)";
    line += "\n\t(Number:" + std::to_string(bp_long(*p, BpOffNumber)) + ")";
    if (bp_long(*p, BpOffSize) > 0)
        line += "\n\t(Size:" + std::to_string(bp_long(*p, BpOffSize)) + ")";
    std::string comment = bp_text(*p, BpOffComment, 40);
    if (!comment.empty()) line += "\n\t(Comment:" + UaEscapeText(comment) + ")";
    std::string oid = bp_text(*p, BpOffObjId, 50);
    if (!oid.empty()) line += "\n\t(ObjId:" + UaEscapeText(oid) + ")";
    if (flags & UaBodyMessage)
        line += "\n\t(Reference:" + std::to_string(bp_long(*p, BpOffReference)) + ")";
    if (line.size() > 2047) return UaErrRecipientTooLong;
    return LmsHdrUpdateField(ua->store, entry->hdrHandle, "X-QV-BODY", line.c_str(), mode, 0);
}

void UaBodyParse(UaSession* ua, const std::string& text, int32_t refno, UaBodyPart* p) {
    std::memset(p->bytes, 0, sizeof p->bytes);
    bp_set_long(*p, BpOffSize, -1);
    bp_set_long(*p, BpOffRefno, refno);
    size_t i = 0;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < text.size() && !white(text[i]))
        ++i;
    std::string word = text.substr(0, i);
    bp_set_text(*p, BpOffTypeName, 10, word.substr(0, 9));
    int32_t type = -1;
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        type = static_cast<int32_t>(std::strtol(word.c_str(), nullptr, 10));
    } else {
        for (const BodyType& t : body_types)
            if (name_equal(word, t.name)) type = t.number;
    }
    bp_set_long(*p, BpOffType, type);
    int32_t flags = type == UaBodyIpm ? UaBodyMessage : 0;
    while (i < text.size() && white(text[i]))
        ++i;
    std::string rest = text.substr(i);
    if (rest.rfind("Number:", 0) != 0) {
        if (!rest.empty() && rest[0] != '(') {
            size_t e = 0;
            while (e < rest.size() && !white(rest[e]))
                ++e;
            bp_set_text(*p, BpOffPath, 256, rest.substr(0, std::min<size_t>(e, 255)));
        }
        for (const std::string& c : ua_comments(rest, 0)) {
            size_t colon = c.find(':');
            std::string kw = colon == std::string::npos ? c : c.substr(0, colon);
            if (kw == "ObjId")
                bp_set_text(*p, BpOffObjId, 50, comment_value(c, 49));
            else if (kw == "Comment")
                bp_set_text(*p, BpOffComment, 40, comment_value(c, 39));
            else if (kw == "Reference")
                bp_set_long(*p, BpOffReference, std::atoi(comment_value(c, 20).c_str()));
            else if (kw == "Size")
                bp_set_long(*p, BpOffSize, std::atoi(comment_value(c, 20).c_str()));
            else if (kw == "Number")
                bp_set_long(*p, BpOffNumber, std::atoi(comment_value(c, 20).c_str()));
            else if (kw == "External")
                flags |= UaBodyExternal;
        }
    } else {
        bp_set_long(*p, BpOffSize, static_cast<int32_t>(number_after(rest, "Size", -1)));
        bp_set_long(*p, BpOffNumber, static_cast<int32_t>(number_after(rest, "Number", 0)));
        size_t at = rest.find("Reference");
        std::string ref;
        if (at != std::string::npos && at + 10 <= rest.size()) {
            for (size_t k = at + 10; k < rest.size() && !white(rest[k]) && ref.size() < 255; ++k)
                ref += rest[k];
        }
        bp_set_text(*p, BpOffPath, 256, ref);
        size_t ext = rest.find("External");
        if (ext != std::string::npos && ext + 12 <= rest.size()) {
            std::string yes = rest.substr(ext + 9, 3);
            if (name_equal(yes, "yes")) flags |= UaBodyExternal;
        }
        if (flags & UaBodyMessage) bp_set_long(*p, BpOffReference, std::atoi(ref.c_str()));
    }
    bp_set_long(*p, BpOffFlags, flags);
    if (flags & UaBodyExternal) return;
    std::string path;
    if (flags & UaBodyMessage) {
        int32_t r = bp_long(*p, BpOffReference);
        if (!ua->Regenerating && r > 0) path = store_file(ua, r, -1);
    } else {
        path = store_file(ua, refno, bp_long(*p, BpOffNumber));
    }
    bp_set_text(*p, BpOffPath, 256, path);
}

ErrCode UaBodyRead(UaSession* ua, UaObject* entry, int32_t position, UaBodyPart* p,
                   int32_t* found) {
    std::vector<char> buf(2049);
    *found = 0;
    ErrCode rc = LmsHdrGetField(ua->store, entry->hdrHandle, "X-QV-BODY", nullptr, 0, buf.data(),
                                static_cast<int32_t>(buf.size()), position, found, 0);
    if (rc && rc != HdrErrTooLong)
        return rc == LmsErrBadOperation || rc == HdrErrBadPosition ? 0 : rc;
    if (!*found) return 0;
    UaBodyParse(ua, buf.data(), entry->refno, p);
    return 0;
}

void UaBodySummary(UaSession* ua, UaObject* entry, int32_t* count, int32_t* highest,
                   int32_t* total) {
    *count = *highest = *total = 0;
    UaBodyPart p{};
    int32_t found = 0;
    for (int32_t pos = LmsPosFirst; UaBodyRead(ua, entry, pos, &p, &found) == 0 && found;
         pos = LmsPosNext) {
        ++*count;
        *highest = std::max(*highest, bp_long(p, BpOffNumber));
        if (bp_long(p, BpOffSize) > 0) *total += bp_long(p, BpOffSize);
        if (*count > 100000) break;
    }
}

void UaBodySize(UaSession* ua, UaBodyPart* p) {
    int32_t flags = bp_long(*p, BpOffFlags);
    if (bp_long(*p, BpOffSize) != -1 || (flags & UaBodyMessage)) return;
    std::string path = flags & UaBodyExternal
                           ? bp_text(*p, BpOffPath, 256)
                           : store_file(ua, bp_long(*p, BpOffRefno), bp_long(*p, BpOffNumber));
    std::error_code ec;
    auto size = std::filesystem::file_size(plat::path_native(path), ec);
    bp_set_long(*p, BpOffSize,
                ec ? -2 : static_cast<int32_t>(std::min<uintmax_t>(size, 0x7FFFFFFF)));
}

namespace {

ErrCode store_body_file(UaSession* ua, int32_t refno, int32_t part, const std::string& source,
                        bool move) {
    std::string src = plat::path_native(source);
    std::error_code ec;
    if (move) {
        std::string dest = plat::path_native(store_file(ua, refno, part));
        if (dest.empty()) return static_cast<ErrCode>(EINVAL);
        std::filesystem::rename(src, dest, ec);
        if (!ec) return 0;
    }
    std::FILE* in = std::fopen(src.c_str(), "rb");
    if (!in) return static_cast<ErrCode>(errno ? errno : ENOENT);
    int32_t h = 0;
    if (ErrCode rc = LmsHdrBodyOpen(ua->store, &h, refno, part, 3)) {
        std::fclose(in);
        return rc;
    }
    char block[2048];
    int32_t offset = 0;
    ErrCode rc = 0;
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) {
        if ((rc = LmsHdrWrite(ua->store, h, block, static_cast<int32_t>(n), offset))) break;
        offset += static_cast<int32_t>(n);
    }
    if (!rc && std::ferror(in)) rc = static_cast<ErrCode>(EIO);
    std::fclose(in);
    ErrCode rc2 = LmsHdrClose(ua->store, &h);
    if (rc) return rc;
    if (rc2) return rc2;
    if (move) std::filesystem::remove(src, ec);
    return 0;
}

} // namespace

ErrCode ua_open_body(UaSession* ua, UaHandle* handle, int32_t refno, int32_t subId,
                     int16_t access) {
    ua->LastFuncNumber = 80;
    UaHandle parent = ua_lookup_open(ua, UaKindEntry, refno, false);
    if (!parent) return UaErrEntryNotOpen;
    ErrCode rc = 0;
    UaObject* entry = ua_object(ua, parent, &rc);
    UaBodyPart p{};
    if (subId == 0) {
        bp_set_long(p, BpOffRefno, refno);
        bp_set_long(p, BpOffType, -1);
        bp_set_long(p, BpOffReference, refno);
        bp_set_long(p, BpOffSize, -1);
        bp_set_long(p, BpOffFlags, UaBodyExternal);
        bp_set_text(p, BpOffPath, 256, store_file(ua, refno, -1));
    } else {
        int32_t found = 0;
        if ((rc = UaBodyRead(ua, entry, subId, &p, &found))) return rc;
        if (!found) return UaErrUnknownKind;
    }
    UaHandle h = 0;
    if ((rc = ua_new_slot(ua, &h))) return rc;
    UaObject* o = ua_object(ua, h, &rc);
    o->part = p;
    o->refno = refno;
    o->parent = parent;
    int32_t flags = bp_long(p, BpOffFlags);
    o->isMessage = flags & UaBodyMessage ? -1 : 0;
    o->isExternal = flags & UaBodyExternal ? -1 : 0;
    int16_t mode = access == UaAccessWrite ? 2 : 1;
    if (!o->isMessage) {
        if (o->isExternal)
            rc =
                LmsHdrFileOpen(ua->store, &o->fileHandle, bp_text(p, BpOffPath, 256).c_str(), mode);
        else
            rc = LmsHdrBodyOpen(ua->store, &o->fileHandle, refno, subId, mode);
        if (rc) {
            ua_free_slot(ua, h);
            return rc;
        }
    }
    o->kind = UaKindBodyPart;
    o->access = access;
    *handle = h;
    return 0;
}

ErrCode ua_close_body(UaSession* ua, UaObject* o) {
    if (o->isMessage || !o->fileHandle) return 0;
    return LmsHdrClose(ua->store, &o->fileHandle);
}

ErrCode ua_create_body(UaSession* ua, UaObject* e, int32_t count, UaAttr* list, int32_t* newId,
                       int32_t* newSubId, int32_t* newHandle) {
    UaBodyPart p{};
    std::string source;
    bool move = false;
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if (!item.value) return UaErrBadArgument;
        if (item.id == UaAttrBodyPart) {
            std::memcpy(p.bytes, item.value, sizeof p.bytes);
        } else if (item.id == UaAttrCopyFile || item.id == UaAttrCopyFile2 ||
                   item.id == UaAttrMoveFile) {
            source = static_cast<const char*>(item.value);
            move = item.id == UaAttrMoveFile;
        } else {
            return UaErrNoSuchAttribute;
        }
    }
    if (e->bodyHighest < 0) {
        int32_t n = 0, total = 0;
        UaBodySummary(ua, e, &n, &e->bodyHighest, &total);
    }
    int32_t number = e->bodyHighest + 1;
    bp_set_long(p, BpOffNumber, number);
    bp_set_long(p, BpOffRefno, e->refno);
    int32_t flags = bp_long(p, BpOffFlags);
    if (bp_long(p, BpOffType) == UaBodyIpm) flags |= UaBodyMessage;
    bp_set_long(p, BpOffFlags, flags);
    bool emptyFile = false;
    if (!(flags & (UaBodyExternal | UaBodyMessage))) {
        if (!source.empty()) {
            if (ErrCode rc = store_body_file(ua, e->refno, number, source, move)) return rc;
        } else {
            int32_t h = 0;
            if (ErrCode rc = LmsHdrBodyOpen(ua->store, &h, e->refno, number, 3)) return rc;
            if (ErrCode rc = LmsHdrClose(ua->store, &h)) return rc;
            emptyFile = true;
        }
    }
    if (newId) *newId = e->refno;
    if (newSubId) *newSubId = number;
    if (ErrCode rc = UaBodyFormat(ua, e, HdrOpAppendField, &p)) return rc;
    e->bodyHighest = number;
    e->rec.bytes[UaOffBodyParts] = static_cast<uint8_t>(e->rec.bytes[UaOffBodyParts] + 1);
    e->modified = 1;
    if (newHandle) {
        UaHandle h = 0;
        // The header line must be readable for the open.
        LmsHdrFlush(ua->store, &e->hdrHandle);
        if (ErrCode rc =
                ua_open_body(ua, &h, e->refno, number, emptyFile ? UaAccessWrite : UaAccessRead))
            return rc;
        *newHandle = h;
    }
    return 0;
}

ErrCode ua_read_body_items(UaSession* ua, UaObject* o, int32_t count, UaAttr* list) {
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        UaAttr& item = list[i];
        if ((item.id >> 16) != ClassUserAgent) return UaErrNoSuchAttribute;
        switch (item.id) {
        case UaAttrBodyPart:
            if (!item.value) return UaErrBufferTooSmall;
            std::memcpy(item.value, o->part.bytes, sizeof o->part.bytes);
            break;
        case UaAttrContentFirst:
        case UaAttrContentNext: {
            if (o->isMessage) return UaErrNoContentToRead;
            if (item.id == UaAttrContentFirst) o->readOffset = 0;
            if (!item.value || item.size < 0) return UaErrBufferTooSmall;
            int32_t got = 0;
            if (item.size > 0) {
                ErrCode rc = LmsHdrRead(ua->store, o->fileHandle, item.value, item.size,
                                        o->readOffset, &got);
                // The end of the content reads as nothing.
                if (rc == LmsErrEndOfFile)
                    got = 0;
                else if (rc)
                    return rc;
            }
            o->readOffset += got;
            if (item.length) *item.length = got;
            break;
        }
        case UaAttrPartPath:
            if (ErrCode rc = ua_put_text(bp_text(o->part, BpOffPath, 256), item)) return rc;
            break;
        case UaAttrPartSize: {
            UaBodySize(ua, &o->part);
            if (!item.value || item.size < 4) return UaErrBufferTooSmall;
            int32_t v = bp_long(o->part, BpOffSize);
            std::memcpy(item.value, &v, 4);
            break;
        }
        default:
            return UaErrNoSuchAttribute;
        }
    }
    return 0;
}

ErrCode ua_write_body_items(UaSession* ua, UaObject* o, int32_t count, UaAttr* list) {
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        const UaAttr& item = list[i];
        if (item.id != UaAttrContentFirst && item.id != UaAttrContentNext)
            return UaErrNoSuchAttribute;
        if (o->isMessage) return UaErrNoContentToWrite;
        if (item.id == UaAttrContentFirst) {
            if (ErrCode rc = LmsHdrTruncate(ua->store, o->fileHandle)) return rc;
            o->readOffset = 0;
        }
        if (item.size < 0 || (item.size > 0 && !item.value)) return UaErrBadArgument;
        if (item.size > 0)
            if (ErrCode rc =
                    LmsHdrWrite(ua->store, o->fileHandle, item.value, item.size, o->readOffset))
                return rc;
        o->readOffset += item.size;
    }
    return 0;
}

ErrCode ua_read_entry_bodies(UaSession* ua, UaObject* e, int32_t position, int32_t count,
                             UaAttr* list) {
    if (position == -2 || position == -4 || position == -5 || position < -5) return UaErrBadPart;
    UaBodyPart p{};
    int32_t found = 0;
    if (ErrCode rc = UaBodyRead(ua, e, position, &p, &found)) return rc;
    if (found && position >= 1 && bp_long(p, BpOffNumber) != position) {
        found = 0;
        for (int32_t pos = LmsPosFirst; UaBodyRead(ua, e, pos, &p, &found) == 0 && found;
             pos = LmsPosNext)
            if (bp_long(p, BpOffNumber) == position) break;
    }
    if (!found) return position >= 1 ? UaErrNotFound : UaErrEndOfList;
    UaBodySize(ua, &p);
    for (int32_t i = 0; i < count; ++i) {
        ua->ErrAttrNo = i + 1;
        UaAttr& item = list[i];
        if (item.id == UaAttrBodyPart) {
            if (!item.value) return UaErrBufferTooSmall;
            std::memcpy(item.value, p.bytes, sizeof p.bytes);
        } else if (item.id == UaAttrPartPath) {
            if (ErrCode rc = ua_put_text(bp_text(p, BpOffPath, 256), item)) return rc;
        } else {
            return UaErrNoSuchAttribute;
        }
    }
    return 0;
}
