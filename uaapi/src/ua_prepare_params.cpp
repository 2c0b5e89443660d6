// The session parameters of the communication sessions: the table over
// DornParams, its defaults, the parameter file and the attributes that set
// them.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ua_prepare.h"
#include "util/liberr.h"
#include "util/memory.h"
#include "util/stream.h"

namespace {

// Rows hold offsets, not addresses, so one static table serves the block of every session; the
// block is passed as the base.
#define DP_FIELD(f) static_cast<uintptr_t>(offsetof(DornParams, f))

// Texts that go into a line of the command file: set through the owner
// callback, which refuses control characters.
constexpr int16_t kLineText = kParOwner;

// Both spellings of the include response fill the same field. The boolean rows give size 4, that
// of the int32_t fields. The own user and the parameter file have no row, since ua_dorn_set_attr
// takes them itself. The kParEnd row closes the table.
ParEntry dorn_rows[] = {
    {UaAttrFetchFilter, 0, kParListed, "Fetch-Filter", kLineText, DP_FIELD(fetchFilter), 0},
    {UaAttrListFilter, 0, kParListed, "List-Filter", kLineText, DP_FIELD(listFilter), 0},
    {UaAttrPoll, 0, kParListed, "Poll", kLineText, DP_FIELD(poll), 0},
    {0, 0, kParListed, "Display", kParHeapText, DP_FIELD(display), 0},
    {0, 0, kParListed, "Text-Format", kLineText, DP_FIELD(textFormat), 0},
    {0, 0, kParListed, "Include-File", kLineText, DP_FIELD(includeFile), 0},
    {0, 0, kParListed, "Include-Respons", kLineText, DP_FIELD(includeResponse), 0},
    {0, 0, kParListed, "Include-Response", kLineText, DP_FIELD(includeResponse), 0},
    {0, 0, kParListed, "Include-First", kParBool, DP_FIELD(includeFirst), 4},
    {0, 0, kParListed, "Read-Always", kParBool, DP_FIELD(readAlways), 4},
    {0, 0, kParListed, "Debug", kParBool, DP_FIELD(debug), 4},
    {0, 0, kParListed, "Keep-Fetch", kParBool, DP_FIELD(keepFetch), 4},
    {UaAttrDeleteWhenFetch, 0, kParListed, "Delete-When-Fetch", kParBool, DP_FIELD(deleteWhenFetch),
     4},
    {UaAttrDiscardDuplicateList, 0, kParListed, "Discard-duplicate-list", kParBool,
     DP_FIELD(discardDuplicateList), 4},
    {UaAttrIgnoreMissingFiles, 0, 0, "Ignore-Missing-Files", kParBool, DP_FIELD(ignoreMissingFiles),
     4},
    {UaAttrIgnorePending, 0, 0, "Ignore-Pending", kParBool, DP_FIELD(ignorePending), 4},
    {UaAttrDiscardDuplicateFetch, 0, kParListed, "Discard-duplicate-fetch", kParBool,
     DP_FIELD(discardDuplicateFetch), 4},
    {UaAttrNeverDelete, 0, kParListed, "Never-Delete", kParBool, DP_FIELD(neverDelete), 4},
    {kParEnd, 0, 0, nullptr, 0, 0, 0},
};

bool has_control(const char* t) {
    for (; *t; ++t) {
        unsigned char c = static_cast<unsigned char>(*t);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Sets a line text (a heap text underneath) unless it holds a control
// character, which would break the line or the reader's tokens.
ErrCode TBXAPI line_text(ParEntry* row, void* base, void* value, int32_t size, uint32_t flags) {
    // Retyping is done on a copy, so the shared row stays kParOwner and the next text for it comes
    // through this check again.
    ParEntry heap = *row;
    heap.type = kParHeapText;
    uint32_t f = flags & ~kParChangeMarks;
    // Null is tested as an empty text, but ParSet still receives the original null.
    const char* text = value ? static_cast<const char*>(value) : "";
    if (has_control(text)) return UaErrBadArgument;
    return ParSet(&heap, base, value, size, &f, nullptr);
}

// The wipe comes first, while the block still exists. Resetting pointer and size lets set_text see
// that there is no block to reuse.
void free_text(ParHeapText* t) {
    ua_wipe_text(t);
    MemFree(t->text);
    t->text = nullptr;
    t->size = 0;
}

// Stores a copy of the text. The size field has 16 bits and includes the final zero, so at most
// 65534 characters fit. If the allocation fails, the old text is kept.
ErrCode set_text(ParHeapText* t, const char* text) {
    size_t need = std::strlen(text) + 1;
    if (need > 0xFFFF) return UaErrBadArgument;
    // The size is the room of the block, not the length of the text: "1,30" takes 5 bytes, a later
    // "2,5" needs 4, goes into the same block, and the size stays 5. memmove allows a text that
    // lies in this very block.
    if (t->text && t->size >= need) {
        std::memmove(t->text, text, need);
        return 0;
    }
    auto* block = static_cast<char*>(MemAlloc(static_cast<uint16_t>(need)));
    if (!block) return err_runtime(LibErrno() ? LibErrno() : ENOMEM);
    // Copied before the old block is freed, since text may point into it.
    std::memcpy(block, text, need);
    free_text(t);
    t->text = block;
    t->size = static_cast<uint16_t>(need);
    return 0;
}

// The owner callback of the table (set only: the fields are read directly).
ErrCode TBXAPI dorn_callback(ParEntry* row, void* base, void* value, int32_t size, uint32_t flags) {
    return line_text(row, base, value, size, flags);
}

} // namespace

ParEntry* ua_dorn_table() {
    return dorn_rows;
}

// "c:\lms" and "dornwork" give "c:\lms\dornwork"; a separator already there is not doubled. With
// an empty store path the name comes back alone.
std::string ua_dorn_store_path(UaSession* ua, const std::string& name) {
    std::string dir = ua_text(ua->LmsPath);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir + name;
}

namespace {

// Null, blanks and tabs count as no text.
bool has_text(const char* t) {
    for (; t && *t; ++t)
        if (*t != ' ' && *t != '\t') return true;
    return false;
}

// Whether an address has any part that a comparison with it would test.
bool names_somebody(const UaOrName& name) {
    // In the plain form the address is in buffer; in the other forms one filled component or
    // ddaType is enough.
    if (name.form == UaOrPlain) return has_text(name.buffer);
    for (const char* c : name.component)
        if (has_text(c)) return true;
    for (const char* t : name.ddaType)
        if (has_text(t)) return true;
    return false;
}

} // namespace

std::string ua_dorn_own_address(const DornParams* p) {
    if (!p->haveOwnName) return "";
    const char* t = UaOrEncode(&p->ownName, UaOrCommand);
    return t ? t : "";
}

ErrCode ua_dorn_params(UaSession* ua, DornParams** out, bool* created) {
    auto* p = static_cast<DornParams*>(ua->commParams);
    if (created) *created = false;
    if (!p) {
        // The zeroed block gives null text pointers, no fetchListFree and no own name, which is
        // what ua_dorn_free relies on when creation breaks off halfway.
        p = static_cast<DornParams*>(std::calloc(1, sizeof(DornParams)));
        if (!p) return err_runtime(ENOMEM);
        ErrCode rc = 0;
        for (auto [t, v] : {std::pair<ParHeapText*, const char*>{
                                &p->fetchFilter, "delivered_message delivered_report"},
                            {&p->listFilter, "new IPM"},
                            {&p->textFormat, "ansi"},
                            {&p->display, "LIGHT_GREY TRUE BLUE FALSE 1 1 78 24"},
                            {&p->poll, "1,30"}})
            if (!rc) rc = set_text(t, v);
        // The flags are tested for non-zero, so -1 means on. The remaining ones start at 0, off.
        p->deleteWhenFetch = -1;
        p->discardDuplicateList = -1;
        p->includeFirst = -1;
        // Attached before rc is looked at, because ua_dorn_free finds the block through
        // ua->commParams.
        ua->commParams = p;
        if (rc) {
            ua_dorn_free(ua);
            return rc;
        }
        if (created) *created = true;
    }
    // Outside the creation branch, so a later call fills a work directory that is still empty.
    if (!p->workDir.text || !*p->workDir.text)
        if (ErrCode rc = set_text(&p->workDir, ua_dorn_store_path(ua, "dornwork").c_str()))
            return rc;
    *out = p;
    return 0;
}

// The current values stay where no file can be opened. A name in paramFile excludes filters.dat:
// if that file does not open, there is no fallback to the other.
ErrCode ua_dorn_read_params(UaSession* ua, DornParams* p) {
    uint32_t flags = kParIgnoreCase | kParText;
    const char* named = ua_text(p->paramFile);
    if (*named) {
        Stream* in = StreamOpen(named, "r");
        if (!in) return 0;
        ParSectionRead(dorn_rows, p, in, "UA", &flags, dorn_callback, nullptr);
        StreamClose(in);
        return 0;
    }
    Stream* in = StreamOpen(ua_dorn_store_path(ua, "filters.dat").c_str(), "r");
    if (!in) return 0;
    ParRead(dorn_rows, p, in, &flags, dorn_callback);
    StreamClose(in);
    return 0;
}

ErrCode ua_dorn_set_attr(UaSession* ua, DornParams* p, const UaAttr& item) {
    (void)ua;
    switch (item.id) {
    case UaAttrOwnUser: {
        // The previous decoded name is released first, as UaOrDecode fills the same structure
        // anew.
        if (p->haveOwnName) {
            UaOrFree(&p->ownName);
            p->haveOwnName = false;
        }
        // Just the pointer is kept, so the caller's record must outlive its use through ownUser.
        // The address is decoded into ownName. A null value clears both.
        p->ownUser = item.value;
        if (!item.value) return 0;
        // The extra zero byte ends an address that fills all 256 bytes. The copy reads bytes 154
        // to 409, so the record must hold at least 410.
        char address[DornUserAddressSize + 1] = {};
        std::memcpy(address, static_cast<const char*>(item.value) + DornUserAddressOffset,
                    DornUserAddressSize);
        if (int32_t e = UaOrDecode(address, &p->ownName)) return err_runtime(e);
        // An empty address names nobody: compared with it every address
        // would be the user's own.
        p->haveOwnName = names_somebody(p->ownName);
        if (!p->haveOwnName) UaOrFree(&p->ownName);
        return 0;
    }
    case UaAttrParamFile: {
        const char* name = item.value ? static_cast<const char*>(item.value) : "";
        // This text has no table row and so does not pass through line_text; the same check is
        // made here.
        if (has_control(name)) return UaErrBadArgument;
        return set_text(&p->paramFile, name);
    }
    default:
        return ParNumSet(dorn_rows, item.id, p, 0, item.value, item.size, nullptr, dorn_callback);
    }
}

void ua_dorn_free(UaSession* ua) {
    auto* p = static_cast<DornParams*>(ua->commParams);
    if (!p) return;
    // Called while the block is intact, since the function gets the block itself to find the list.
    if (p->fetchListFree) p->fetchListFree(p);
    if (p->haveOwnName) UaOrFree(&p->ownName);
    for (ParHeapText* t : {&p->workDir, &p->scratchName, &p->fetchFilter, &p->listFilter,
                           &p->scratchPath, &p->textFormat, &p->display, &p->paramFile,
                           &p->includeFile, &p->includeResponse, &p->poll})
        free_text(t);
    std::free(p);
    // Makes a second call return at once and lets ua_dorn_params create a new block with defaults.
    ua->commParams = nullptr;
}
