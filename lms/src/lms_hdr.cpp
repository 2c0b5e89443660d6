// Header files and body-part files of entries: header handles with a
// parsed field cache or direct edits in the file, and raw handles.
#include <cerrno>
#include <cstdio>

#include "lms/hdr_util.h"
#include "lms_internal.h"
#include "lms_os.h"
#include "util/fileutil.h"
#include "util/liberr.h"

ErrCode LmsHdrBaseName(LmsHandle* lms, int32_t refno, std::string* base) {
    int32_t rec = 0;
    if (ErrCode rc = LmsRefnoToRecord(lms, refno, &rec)) return rc;
    if (rec == 0) return LmsErrNoEntry;
    char b[48];
    std::snprintf(b, sizeof b, "h-%06ld\\hdr-%02ld", static_cast<long>(rec / 100),
                  static_cast<long>(rec % 100));
    *base = b;
    lms->nameBuffer = b;
    return 0;
}

std::string lms_body_suffix(int32_t bodyNo) {
    char b[24];
    if (bodyNo < 100)
        std::snprintf(b, sizeof b, ".b%02ld", static_cast<long>(bodyNo));
    else
        std::snprintf(b, sizeof b, ".%ld", static_cast<long>(bodyNo));
    return b;
}

// The stream over a header file, made when first needed.
static Stream* hdr_stream(LmsHandle* lms, LmsHdrSlot& s) {
    if (!s.stream && s.header) {
        s.stream = StreamFdOpen(s.fd, s.access == 1 ? "rb" : "r+b");
        if (!s.stream) lms->Errno = LibErrno() ? LibErrno() : EIO;
    }
    return s.stream;
}

static void free_fields(LmsHdrSlot& s) {
    for (LmsHdrField* f = s.fields; f;) {
        for (LmsHdrValue* v = f->values; v;) {
            LmsHdrValue* nv = v->next;
            delete v;
            v = nv;
        }
        LmsHdrField* nf = f->next;
        delete f;
        f = nf;
    }
    s.fields = nullptr;
    s.currentField = nullptr;
    s.currentValue = nullptr;
}

// Closes the slot's file and frees the slot, also when writing out what is
// still buffered or closing fails (3501:114 then).
static ErrCode close_slot(LmsHandle* lms, LmsHdrSlot& s) {
    free_fields(s);
    ErrCode rc = 0;
    if (s.stream) {
        lms->LastFd = s.fd;
        if (lms->writingFds.count(s.fd)) {
            // What the stream holds goes to the file before its writing out starts.
            if (StreamFlush(s.stream) != 0) {
                lms->Errno = LibErrno() ? LibErrno() : EIO;
                rc = LmsErrWrite;
            }
            lms_written_closing(lms, s.fd);
        }
        if (StreamFinish(s.stream) != 0) {
            lms->Errno = LibErrno() ? LibErrno() : EIO;
            rc = LmsErrWrite;
        }
        s.stream = nullptr;
        s.fd = 0;
    } else if (s.fd) {
        if (LmsCloseFd(lms, &s.fd)) rc = LmsErrWrite;
    }
    s = LmsHdrSlot{};
    return rc;
}

void LmsHdrSlotsReset(LmsHandle* lms) {
    if (lms->hdrSlots.empty())
        lms->hdrSlots.assign(static_cast<size_t>(lms->MaxOpenHeaders), LmsHdrSlot{});
}

void LmsHdrSlotsClose(LmsHandle* lms) {
    for (LmsHdrSlot& s : lms->hdrSlots)
        if (s.access) {
            lms_hdr_write_back(lms, s);
            close_slot(lms, s);
        }
    lms->hdrSlots.clear();
}

static LmsHdrSlot* slot_of(LmsHandle* lms, int32_t handle) {
    int32_t i = handle - 200;
    if (i < 0 || i >= static_cast<int32_t>(lms->hdrSlots.size())) return nullptr;
    LmsHdrSlot& s = lms->hdrSlots[static_cast<size_t>(i)];
    return s.access ? &s : nullptr;
}

static LmsHdrSlot* free_hdr_slot(LmsHandle* lms, int32_t* handle) {
    LmsHdrSlotsReset(lms);
    for (size_t i = 0; i < lms->hdrSlots.size(); ++i)
        if (!lms->hdrSlots[i].access) {
            *handle = 200 + static_cast<int32_t>(i);
            lms->hdrSlots[i] = LmsHdrSlot{};
            return &lms->hdrSlots[i];
        }
    return nullptr;
}

TBX_EXPORT ErrCode TBXAPI LmsHdrOpen(LmsHandle* lms, int32_t* handle, int32_t refno, int16_t mode) {
    LmsCall call(lms, 69);
    if (call.status()) return call.status();
    if (!handle) return call.done(LmsErrBadArgument);
    *handle = 0;
    if (mode < 1 || mode > 3) return call.done(LmsErrBadOpenMode);
    int32_t h = 0;
    LmsHdrSlot* s = free_hdr_slot(lms, &h);
    if (!s) return call.done(LmsErrTooManyOpen);
    std::string base;
    if (ErrCode rc = LmsHdrBaseName(lms, refno, &base)) return call.done(rc);
    int16_t fd = 0;
    int64_t size = -1;
    if (ErrCode rc =
            LmsOpenfile(lms, &fd, lms->Path.c_str(), (base + ".hdr").c_str(), mode, true, &size))
        return call.done(rc);
    s->fd = fd;
    s->header = true;
    s->openSize = size;
    s->readUseCache = s->writeUseCache =
        (mode == 1 ? lms->HdrReadUseCache : lms->HdrWriteUseCache) != 0;
    // The field cache's text, read in one piece while the size is the
    // open's; a file whose size the open did not tell is read when needed.
    if (s->readUseCache && size >= 0 && size <= INT32_MAX) {
        s->text.resize(static_cast<size_t>(size));
        int32_t got = 0;
        ErrCode rc =
            size ? LmsReadRaw(lms, fd, 0, s->text.data(), static_cast<int32_t>(size), &got) : 0;
        if (rc == LmsErrEndOfFile) rc = 0;
        if (rc) {
            LmsCloseFd(lms, &fd);
            *s = LmsHdrSlot{};
            return call.done(rc);
        }
        s->text.resize(static_cast<size_t>(std::max(got, 0)));
        s->textRead = true;
    }
    s->access = mode == 1 ? 1 : 2;
    *handle = h;
    return call.done(0);
}

static ErrCode open_raw(LmsHandle* lms, int32_t* handle, const std::string& dir,
                        const std::string& name, int16_t mode, bool own) {
    *handle = 0;
    int32_t h = 0;
    LmsHdrSlot* s = free_hdr_slot(lms, &h);
    if (!s) return LmsErrTooManyOpen;
    int16_t fd = 0;
    if (ErrCode rc = LmsOpenfile(lms, &fd, dir.c_str(), name.c_str(), mode, own)) return rc;
    if (fd == 0) return 0; // mode 5: the file exists or was made; nothing is open
    s->fd = fd;
    // Every mode that opens for writing allows writes.
    s->access = mode == 1 ? 1 : 2;
    *handle = h;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsHdrBodyOpen(LmsHandle* lms, int32_t* handle, int32_t refno,
                                         int32_t bodyNo, int16_t mode) {
    LmsCall call(lms, 59);
    if (call.status()) return call.status();
    if (!handle) return call.done(LmsErrBadArgument);
    *handle = 0;
    if (bodyNo < 0) return call.done(LmsErrBadArgument);
    std::string base;
    if (ErrCode rc = LmsHdrBaseName(lms, refno, &base)) return call.done(rc);
    return call.done(open_raw(lms, handle, lms->Path, base + lms_body_suffix(bodyNo), mode, true));
}

// A named file must lie inside the store directory: a relative name without
// "..", or a full name below the store path.
static bool store_relative(const LmsHandle* lms, const char* file, std::string* rel) {
    if (!file || !*file) return false;
    std::string f = file;
    const std::string& p = lms->Path;
    if (f.size() > p.size() + 1 && (f[p.size()] == '\\' || f[p.size()] == '/')) {
        bool same = true;
        for (size_t i = 0; i < p.size() && same; ++i) {
            char a = f[i], b = p[i];
            if (a == '/') a = '\\';
            if (b == '/') b = '\\';
            same = std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        }
        if (same) f = f.substr(p.size() + 1);
    }
    if (!lms_name_inside(f.c_str())) return false;
    *rel = f;
    return true;
}

TBX_EXPORT ErrCode TBXAPI LmsHdrFileOpen(LmsHandle* lms, int32_t* handle, const char* file,
                                         int16_t mode) {
    LmsCall call(lms, 63);
    if (call.status()) return call.status();
    if (!handle) return call.done(LmsErrBadArgument);
    *handle = 0;
    std::string rel;
    if (!store_relative(lms, file, &rel)) return call.done(LmsErrBadArgument);
    return call.done(open_raw(lms, handle, lms->Path, rel, mode, false));
}

// Rewrites the header file from the cache in place: the new text, blank
// lines up to the old size and then the cut to the new size, so that a
// failure at any step leaves either the old text or the new one.
ErrCode lms_hdr_write_back(LmsHandle* lms, LmsHdrSlot& s) {
    if (!s.modified || !s.header) return 0;
    auto failed = [&](int e) {
        lms->Errno = e ? e : EIO;
        return LmsErrWrite;
    };
    // A stream over the file gives up what it holds first.
    if (s.stream && StreamFlush(s.stream) != 0) return failed(LibErrno());
    int32_t oldSize = FileGetSize(s.fd);
    if (oldSize < 0) return failed(LibErrno());
    std::string out;
    for (LmsHdrField* f = s.fields; f; f = f->next) {
        out += f->known >= 0 ? HdrFieldNames[f->known] : f->name;
        out += "\t:";
        for (LmsHdrValue* v = f->values; v; v = v->next) {
            if (v != f->values) out += ",\n\t";
            out += HdrFoldValue(v->text);
        }
        out += "\n";
    }
    size_t size = out.size();
    for (size_t i = 0; size + i < static_cast<size_t>(oldSize); ++i)
        out += (i % 81 == 80 || size + i + 1 == static_cast<size_t>(oldSize)) ? '\n' : ' ';
    if (size > INT32_MAX - 1) return LmsErrWrite;
    if (!out.empty())
        if (int e = lmsos::write_at(s.fd, 0, out.data(), out.size())) return failed(e);
    if (out.size() > size && FileSetSize(s.fd, static_cast<int32_t>(size)) != 0)
        return failed(LibErrno());
    if (s.stream && StreamSeek(s.stream, 0, kSeekSet) != 0) return failed(LibErrno());
    s.modified = false;
    return 0;
}

static ErrCode flush_close(LmsHandle* lms, int32_t* handle, bool close) {
    LmsHdrSlot* s = handle ? slot_of(lms, *handle) : nullptr;
    if (!s) return LmsErrBadFolderHandle;
    ErrCode rc = lms_hdr_write_back(lms, *s);
    if (!close) {
        if (s->header && (s->stream ? StreamCommit(s->stream) : FileCommit(s->fd)) != 0)
            return LmsErrFile;
        return rc;
    }
    ErrCode closed = close_slot(lms, *s);
    *handle = 0;
    return rc ? rc : closed;
}

TBX_EXPORT ErrCode TBXAPI LmsHdrWriteAllFields(LmsHandle* lms, int32_t handle) {
    LmsCall call(lms, 74);
    if (call.status()) return call.status();
    LmsHdrSlot* s = slot_of(lms, handle);
    if (!s) return call.done(LmsErrBadFolderHandle);
    return call.done(lms_hdr_write_back(lms, *s));
}

TBX_EXPORT ErrCode TBXAPI LmsHdrClose(LmsHandle* lms, int32_t* handle) {
    LmsCall call(lms, 60);
    if (call.status()) return call.status();
    return call.done(flush_close(lms, handle, true));
}

TBX_EXPORT ErrCode TBXAPI LmsHdrFlush(LmsHandle* lms, int32_t* handle) {
    LmsCall call(lms, 64);
    if (call.status()) return call.status();
    return call.done(flush_close(lms, handle, false));
}

static LmsHdrValue* add_value(LmsHdrField* f, const std::string& text) {
    LmsHdrValue* v = new LmsHdrValue{text, false, nullptr};
    LmsHdrValue** at = &f->values;
    while (*at)
        at = &(*at)->next;
    *at = v;
    return v;
}

static LmsHdrField* new_field(const char* name) {
    LmsHdrField* f = new LmsHdrField;
    f->known = static_cast<int16_t>(HdrKnownIndex(name));
    if (f->known < 0) f->name = name;
    return f;
}

static void append_field(LmsHdrSlot& s, LmsHdrField* f) {
    LmsHdrField** at = &s.fields;
    while (*at)
        at = &(*at)->next;
    *at = f;
}

// Reads the header file whole into the slot's text, to its end as it is now.
static ErrCode read_text(LmsHandle* lms, LmsHdrSlot& s) {
    s.text.clear();
    constexpr int32_t chunk = 4096;
    for (;;) { // each pass reads more of a file within 32-bit offsets, or ends
        size_t have = s.text.size();
        if (have > static_cast<size_t>(INT32_MAX - chunk)) return LmsErrRead;
        s.text.resize(have + chunk);
        int32_t got = 0;
        ErrCode rc =
            LmsReadRaw(lms, s.fd, static_cast<int64_t>(have), s.text.data() + have, chunk, &got);
        if (rc == LmsErrEndOfFile) rc = 0, got = 0;
        if (rc) {
            s.text.clear();
            return rc;
        }
        s.text.resize(have + static_cast<size_t>(got));
        if (got < chunk) break;
    }
    s.textRead = true;
    return 0;
}

static ErrCode LmsHdrLoadCache(LmsHandle* lms, LmsHdrSlot& s) {
    if (s.cached) return 0;
    lms->LastFuncNumber = 71;
    free_fields(s);
    if (!s.textRead) {
        if (ErrCode rc = read_text(lms, s)) return rc;
    }
    HdrText text{&s.text};
    char name[HdrLineMax + 1];
    std::vector<char> value(HdrLineMax + 1);
    HdrPos pos{};
    int32_t found = 0;
    ErrCode rc = HdrFindField(&text, nullptr, sizeof name, name, -1, &found, &pos);
    while (rc == 0 && found) {
        LmsHdrField* f = new_field(name);
        append_field(s, f);
        if (HdrIsListField(f->known)) {
            int32_t sub = -1, got = 0;
            for (;;) {
                rc = HdrGetSubField(&text, nullptr, nullptr, 0, value.data(),
                                    static_cast<int32_t>(value.size()), -5, sub, &got, &pos);
                if (rc || !got) break;
                add_value(f, value.data());
                sub = -3;
            }
        } else {
            int32_t got = 0;
            rc = HdrGetField(&text, nullptr, nullptr, 0, value.data(),
                             static_cast<int32_t>(value.size()), -5, &got, &pos);
            if (rc == 0) add_value(f, got ? value.data() : "")->null = !got;
        }
        if (rc) break;
        rc = HdrFindField(&text, nullptr, sizeof name, name, -3, &found, &pos);
    }
    if (rc) {
        free_fields(s);
        return rc;
    }
    s.text.clear();
    s.text.shrink_to_fit();
    s.textRead = false;
    s.cached = true;
    s.currentField = nullptr;
    s.currentValue = nullptr;
    return 0;
}

static bool field_matches(const LmsHdrField* f, const char* name, int known) {
    if (!name) return true;
    if (known >= 0) return f->known == known;
    return f->known < 0 && HdrNameEqual(f->name.c_str(), name);
}

static ErrCode copy_text_out(const std::string& text, char* buf, int32_t size) {
    if (!buf) return 0;
    if (static_cast<int64_t>(text.size()) >= size) return HdrErrTooLong;
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

static bool position_ok(int32_t pos) {
    return pos == -1 || pos == -3 || pos == -5 || pos >= 1;
}

static void LmsHdrCacheFind(LmsHdrSlot& s, const char* name, int32_t fieldPos, int32_t valuePos) {
    int known = HdrKnownIndex(name);
    if (fieldPos != -5) {
        LmsHdrField* start =
            fieldPos == -3 ? (s.currentField ? s.currentField->next : nullptr) : s.fields;
        int32_t count = 0;
        LmsHdrField* hit = nullptr;
        for (LmsHdrField* f = start; f; f = f->next) {
            if (!field_matches(f, name, known)) continue;
            if (fieldPos >= 1 && ++count < fieldPos) continue;
            hit = f;
            break;
        }
        s.currentField = hit;
        s.currentValue = nullptr;
    }
    if (!s.currentField) {
        s.currentValue = nullptr;
        return;
    }
    switch (valuePos) {
    case -5:
        break;
    case -3:
        s.currentValue = s.currentValue ? s.currentValue->next : nullptr;
        break;
    case -1:
        s.currentValue = s.currentField->values;
        break;
    default: {
        LmsHdrValue* v = s.currentField->values;
        for (int32_t i = 1; v && i < valuePos; ++i)
            v = v->next;
        s.currentValue = v;
    }
    }
}

static ErrCode cache_get(LmsHandle* lms, LmsHdrSlot& s, const char* name, char* nameBuf,
                         int32_t nameSize, char* valueBuf, int32_t valueSize, int32_t fieldPos,
                         int32_t valuePos, int32_t* found) {
    if (!position_ok(fieldPos) || !position_ok(valuePos)) return LmsErrBadOperation;
    if (ErrCode rc = LmsHdrLoadCache(lms, s)) return rc;
    LmsHdrCacheFind(s, name, fieldPos, valuePos);
    if (!s.currentValue) return 0;
    *found = -1;
    std::string fname =
        s.currentField->known >= 0 ? HdrFieldNames[s.currentField->known] : s.currentField->name;
    if (ErrCode rc = copy_text_out(fname, nameBuf, nameSize)) return rc;
    return copy_text_out(s.currentValue->text, valueBuf, valueSize);
}

static ErrCode field_slot(LmsHandle* lms, int32_t handle, LmsHdrSlot** s) {
    *s = slot_of(lms, handle);
    if (!*s) return LmsErrBadFolderHandle;
    if (!(*s)->header) return LmsErrBadOperation;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsHdrGetField(LmsHandle* lms, int32_t handle, const char* name,
                                         char* nameBuf, int32_t nameSize, char* valueBuf,
                                         int32_t valueSize, int32_t fieldPos, int32_t* found,
                                         int32_t) {
    LmsCall call(lms, 66);
    if (call.status()) return call.status();
    int32_t dummy = 0;
    if (!found) found = &dummy;
    *found = 0;
    LmsHdrSlot* s = nullptr;
    if (ErrCode rc = field_slot(lms, handle, &s)) return call.done(rc);
    if (s->readUseCache)
        return call.done(
            cache_get(lms, *s, name, nameBuf, nameSize, valueBuf, valueSize, fieldPos, -1, found));
    Stream* st = hdr_stream(lms, *s);
    if (!st) return call.done(LmsErrFile);
    return call.done(
        HdrGetField(st, name, nameBuf, nameSize, valueBuf, valueSize, fieldPos, found, &s->cursor));
}

TBX_EXPORT ErrCode TBXAPI LmsHdrGetSubField(LmsHandle* lms, int32_t handle, const char* name,
                                            char* nameBuf, int32_t nameSize, char* valueBuf,
                                            int32_t valueSize, int32_t fieldPos, int32_t subPos,
                                            int32_t* found, int32_t) {
    LmsCall call(lms, 67);
    if (call.status()) return call.status();
    int32_t dummy = 0;
    if (!found) found = &dummy;
    *found = 0;
    LmsHdrSlot* s = nullptr;
    if (ErrCode rc = field_slot(lms, handle, &s)) return call.done(rc);
    if (s->readUseCache)
        return call.done(cache_get(lms, *s, name, nameBuf, nameSize, valueBuf, valueSize, fieldPos,
                                   subPos, found));
    Stream* st = hdr_stream(lms, *s);
    if (!st) return call.done(LmsErrFile);
    return call.done(HdrGetSubField(st, name, nameBuf, nameSize, valueBuf, valueSize, fieldPos,
                                    subPos, found, &s->cursor));
}

static LmsHdrField* first_named(LmsHdrSlot& s, const char* name) {
    int known = HdrKnownIndex(name);
    for (LmsHdrField* f = s.fields; f; f = f->next)
        if (field_matches(f, name, known)) return f;
    return nullptr;
}

static void insert_after(LmsHdrSlot& s, LmsHdrField* after, LmsHdrField* f) {
    if (!after) {
        append_field(s, f);
        return;
    }
    f->next = after->next;
    after->next = f;
}

static void set_single_value(LmsHdrField* f, const char* value) {
    for (LmsHdrValue* v = f->values; v;) {
        LmsHdrValue* nv = v->next;
        delete v;
        v = nv;
    }
    f->values = nullptr;
    add_value(f, value ? value : "");
}

// The current field, or a new field of that name appended when none is
// current; null without either.
static LmsHdrField* current_or_new(LmsHdrSlot& s, const char* name) {
    if (!s.currentField && name) {
        LmsHdrField* f = new_field(name);
        append_field(s, f);
        s.currentField = f;
    }
    return s.currentField;
}

static ErrCode LmsHdrCacheUpdate(LmsHandle* lms, LmsHdrSlot& s, const char* name, const char* value,
                                 int16_t op) {
    if (ErrCode rc = LmsHdrLoadCache(lms, s)) return rc;
    if (op < 0 || op > 9) return LmsErrBadOperation;
    if (name && !HdrNameWritable(name)) return LmsErrBadOperation;
    if (name && op != 0) s.currentField = first_named(s, name);
    switch (op) {
    case 0: {
        if (!name) return LmsErrBadOperation;
        LmsHdrField* f = new_field(name);
        append_field(s, f);
        s.currentValue = add_value(f, value ? value : "");
        s.currentField = f;
        break;
    }
    case 1: {
        if (!s.currentField || !name) return LmsErrBadOperation;
        LmsHdrField* f = new_field(name);
        insert_after(s, s.currentField, f);
        s.currentValue = add_value(f, value ? value : "");
        s.currentField = f;
        break;
    }
    case 2:
        if (!current_or_new(s, name)) return LmsErrBadOperation;
        set_single_value(s.currentField, value);
        s.currentValue = s.currentField->values;
        break;
    case 3: {
        if (!s.currentField) return 0;
        LmsHdrField* prev = nullptr;
        for (LmsHdrField* f = s.fields; f && f != s.currentField; f = f->next)
            prev = f;
        (prev ? prev->next : s.fields) = s.currentField->next;
        s.currentField->next = nullptr;
        LmsHdrSlot one;
        one.fields = s.currentField;
        free_fields(one);
        s.currentField = prev;
        s.currentValue = nullptr;
        break;
    }
    case 5:
        if (!current_or_new(s, name)) return LmsErrBadOperation;
        s.currentValue = add_value(s.currentField, value ? value : "");
        break;
    case 7:
        if (!s.currentValue) return LmsErrBadOperation;
        s.currentValue->text += "\n\t";
        s.currentValue->text += value ? value : "";
        break;
    default:
        return LmsErrBadOperation;
    }
    s.modified = true;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsHdrUpdateField(LmsHandle* lms, int32_t handle, const char* name,
                                            const char* value, int16_t op, int32_t nameWidth) {
    LmsCall call(lms, 72);
    if (call.status()) return call.status();
    LmsHdrSlot* s = nullptr;
    if (ErrCode rc = field_slot(lms, handle, &s)) return call.done(rc);
    if (s->access != 2) return call.done(LmsErrNotOpenForWriting);
    if (value && std::strlen(value) + (name ? std::strlen(name) : 0) + 4 >= HdrLineMax)
        return call.done(HdrErrTooLong);
    if (s->writeUseCache) return call.done(LmsHdrCacheUpdate(lms, *s, name, value, op));
    Stream* st = hdr_stream(lms, *s);
    if (!st) return call.done(LmsErrFile);
    if (name) {
        int32_t found = 0;
        if (ErrCode rc = HdrFindField(st, name, 0, nullptr, -1, &found, &s->cursor))
            return call.done(rc);
        if (!found) {
            s->cursor = HdrPos{};
            if (op == 8 || op == 3) return call.done(0);
            if (op == 2) op = 0;
        }
    }
    return call.done(HdrUpdateField(st, name, value, op, nameWidth, &s->cursor));
}

TBX_EXPORT ErrCode TBXAPI LmsHdrTruncate(LmsHandle* lms, int32_t handle) {
    LmsCall call(lms, 148);
    if (call.status()) return call.status();
    LmsHdrSlot* s = slot_of(lms, handle);
    if (!s) return call.done(LmsErrBadFolderHandle);
    if (s->access != 2) return call.done(LmsErrNotOpenForWriting);
    int e = 0;
    if (s->stream ? QvFtruncate(s->stream, 0) != 0 : FileSetSize(s->fd, 0) != 0)
        e = LibErrno() ? LibErrno() : EIO;
    if (e) {
        lms->Errno = e;
        return call.done(LmsErrFile);
    }
    if (s->cached) {
        free_fields(*s);
        s->modified = false;
    }
    if (s->textRead) s->text.clear();
    return call.done(0);
}

static ErrCode raw_slot(LmsHandle* lms, int32_t handle, int32_t offset, LmsHdrSlot** s,
                        int64_t* at) {
    *s = slot_of(lms, handle);
    if (!*s) return LmsErrBadFolderHandle;
    if ((*s)->header) return LmsErrBadOperation;
    if (offset == -1)
        *at = 0;
    else if (offset == -3)
        *at = -1;
    else if (offset >= 0)
        *at = offset;
    else
        return LmsErrBadOperation;
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsHdrRead(LmsHandle* lms, int32_t handle, void* buf, int32_t size,
                                     int32_t offset, int32_t* got) {
    LmsCall call(lms, 70);
    if (call.status()) return call.status();
    LmsHdrSlot* s = nullptr;
    int64_t at = 0;
    if (ErrCode rc = raw_slot(lms, handle, offset, &s, &at)) return call.done(rc);
    if (!buf && size > 0) return call.done(LmsErrBadArgument);
    return call.done(LmsReadRaw(lms, s->fd, at, buf, size, got));
}

TBX_EXPORT ErrCode TBXAPI LmsHdrWrite(LmsHandle* lms, int32_t handle, const void* buf, int32_t size,
                                      int32_t offset) {
    LmsCall call(lms, 73);
    if (call.status()) return call.status();
    LmsHdrSlot* s = nullptr;
    int64_t at = 0;
    if (ErrCode rc = raw_slot(lms, handle, offset, &s, &at)) return call.done(rc);
    if (s->access != 2) return call.done(LmsErrNotOpenForWriting);
    if (!buf && size > 0) return call.done(LmsErrBadArgument);
    return call.done(LmsWriteRaw(lms, s->fd, at, buf, size));
}

TBX_EXPORT ErrCode TBXAPI LmsHdrFileName(LmsHandle* lms, int32_t refno, int32_t bodyNo, char* out,
                                         int32_t outSize) {
    LmsCall call(lms, 62);
    if (call.status()) return call.status();
    if (!out) return call.done(LmsErrBadArgument);
    std::string base;
    if (ErrCode rc = LmsHdrBaseName(lms, refno, &base)) return call.done(rc);
    std::string full = lms->Path + "\\" + base + (bodyNo < 0 ? ".hdr" : lms_body_suffix(bodyNo));
    return call.done(copy_text_out(full, out, outSize));
}

TBX_EXPORT ErrCode TBXAPI LmsHdrDump(LmsHandle* lms, Stream* out) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!out) return lms_keep(LmsErrBadArgument);
    StreamPuts("LMS header handles:\n", out);
    for (size_t i = 0; i < lms->hdrSlots.size(); ++i) {
        const LmsHdrSlot& s = lms->hdrSlots[i];
        if (!s.access) continue;
        StreamPrintf(out, "%6d:Access:%d. Fd=%d", static_cast<int>(200 + i), s.access, s.fd);
        if (s.header) StreamPuts(" (stream)", out);
        StreamPrintf(out, " (%d,%d)(%d,%d)\n", static_cast<int>(s.cursor.fieldStart),
                     static_cast<int>(s.cursor.separator), static_cast<int>(s.cursor.valueStart),
                     static_cast<int>(s.cursor.valueEnd));
        StreamPrintf(out, "%6sCache(", "");
        if (s.readUseCache) StreamPuts("R ", out);
        if (s.writeUseCache) StreamPuts("W ", out);
        if (s.cached) StreamPuts("Cached ", out);
        if (s.modified) StreamPuts("Modified ", out);
        StreamPuts(") CurField : ", out);
        if (s.currentField) {
            StreamPrintf(out, "%d", s.currentField->known);
            if (s.currentField->known < 0) StreamPrintf(out, " %s", s.currentField->name.c_str());
        } else {
            StreamPuts("<Undef>", out);
        }
        StreamPuts("\n", out);
    }
    return 0;
}
