// Message and recipient blocks: sized first, then filled in one allocation.
#include "mapi/message_block.h"

#include <cstdlib>
#include <cstring>

namespace mapi {

namespace {

// Turns message and recipient data into single blocks of C structures. A size function adds up the
// structures and texts, the allocator supplies that many bytes, and a Filler deals them out from
// front to back, so the size functions and the build functions must stay in step. Structures are
// placed first and texts after them, and the pointers in the structures lead to later places in
// the same block. One release call therefore frees everything. BlockRegistry separately remembers,
// under a mutex, which release function belongs to which block.
void* heap_allocate(size_t bytes) {
    return std::calloc(1, bytes);
}
void heap_release(void* block) {
    std::free(block);
}

// The extra byte is the terminating NUL, so an empty string still takes one byte and gets a valid
// pointer to "".
size_t text_bytes(const std::string& s) {
    return s.size() + 1;
}

size_t recipient_text_bytes(const RecipientData& r) {
    return text_bytes(r.name) + text_bytes(r.address);
}

// Hands out consecutive pieces of a block whose size was computed before.
class Filler {
  public:
    Filler(char* start, size_t size) : next_(start), end_(start + size) {}

    // Adds no padding, so the caller must take the structures before the first text; a structure
    // taken after an odd-length text could land on a misaligned address.
    template <class T> T* take(size_t count) {
        T* p = reinterpret_cast<T*>(next_);
        next_ += sizeof(T) * count;
        return p;
    }
    char* text(const std::string& s) {
        char* p = next_;
        std::memcpy(p, s.c_str(), s.size() + 1);
        next_ += s.size() + 1;
        return p;
    }
    // True when precisely the computed size was handed out; the builders use it to compare their
    // fills with the size function.
    bool exact() const { return next_ == end_; }

  private:
    char* next_;
    char* end_;
};

void fill_recipient(Filler& f, const RecipientData& r, MapiRecipDesc* d) {
    d->ulRecipClass = r.recipClass;
    d->lpszName = f.text(r.name);
    d->lpszAddress = f.text(r.address);
    // The entry ID shares the bytes of the name instead of taking room of its own, so the size
    // functions need no term for it. Its size leaves out the NUL: "anna" gives 4.
    if (r.nameAsEntryId) {
        d->lpEntryID = d->lpszName;
        d->ulEIDSize = static_cast<Ulong>(r.name.size());
    }
}

} // namespace

const BlockAllocator& HeapAllocator() {
    static const BlockAllocator a{heap_allocate, heap_release};
    return a;
}

// With 64-bit pointers and a subject "", a date "----" and nothing else, this gives 96 + 1 + 5 =
// 102 bytes. A field added here needs a matching fill in BuildMessageBlock, and the other way
// round.
size_t MessageBlockSize(const MessageData& d) {
    size_t bytes = sizeof(MapiMessage);
    if (d.originator) bytes += sizeof(MapiRecipDesc);
    bytes += sizeof(MapiRecipDesc) * d.recipients.size();
    bytes += sizeof(MapiFileDesc) * d.files.size();
    bytes += text_bytes(d.subject) + text_bytes(d.dateReceived);
    if (d.messageType) bytes += text_bytes(*d.messageType);
    if (d.noteText) bytes += text_bytes(*d.noteText);
    if (d.originator) bytes += recipient_text_bytes(*d.originator);
    for (const RecipientData& r : d.recipients)
        bytes += recipient_text_bytes(r);
    for (const FileData& f : d.files)
        bytes += text_bytes(f.pathName) + text_bytes(f.fileName);
    return bytes;
}

MapiResult BuildMessageBlock(const MessageData& d, const BlockAllocator& allocator,
                             MapiMessage** out) {
    size_t size = MessageBlockSize(d);
    char* block = static_cast<char*>(allocator.allocate(size));
    if (!block) return MapiEInsufficientMemory;
    // An allocator need not return zeroed memory. Absent optional fields, empty lists and reserved
    // members are not written below and rely on this to read as null or 0.
    std::memset(block, 0, size);
    Filler f(block, size);
    MapiMessage* m = f.take<MapiMessage>(1);
    // Arrays are reserved here, ahead of all texts, and their entries are filled further down once
    // the text area has begun.
    if (d.originator) m->lpOriginator = f.take<MapiRecipDesc>(1);
    if (!d.recipients.empty()) m->lpRecips = f.take<MapiRecipDesc>(d.recipients.size());
    if (!d.files.empty()) m->lpFiles = f.take<MapiFileDesc>(d.files.size());
    m->lpszSubject = f.text(d.subject);
    m->lpszDateReceived = f.text(d.dateReceived);
    if (d.messageType) m->lpszMessageType = f.text(*d.messageType);
    if (d.noteText) m->lpszNoteText = f.text(*d.noteText);
    m->flFlags = d.flags;
    if (d.originator) fill_recipient(f, *d.originator, m->lpOriginator);
    m->nRecipCount = static_cast<Ulong>(d.recipients.size());
    for (size_t i = 0; i < d.recipients.size(); ++i)
        fill_recipient(f, d.recipients[i], &m->lpRecips[i]);
    m->nFileCount = static_cast<Ulong>(d.files.size());
    for (size_t i = 0; i < d.files.size(); ++i) {
        MapiFileDesc& fd = m->lpFiles[i];
        fd.nPosition = 0xFFFFFFFFu;
        fd.lpszPathName = f.text(d.files[i].pathName);
        fd.lpszFileName = f.text(d.files[i].fileName);
    }
    // Reached with a mismatch when MessageBlockSize and the fills above count different things.
    // The block goes back to the same allocator and the caller's pointer stays unchanged.
    if (!f.exact()) {
        allocator.release(block);
        return MapiEFailure;
    }
    *out = m;
    return SuccessSuccess;
}

size_t RecipientBlockSize(const std::vector<RecipientData>& recipients) {
    size_t bytes = sizeof(MapiRecipDesc) * recipients.size();
    for (const RecipientData& r : recipients)
        bytes += recipient_text_bytes(r);
    return bytes;
}

MapiResult BuildRecipientBlock(const std::vector<RecipientData>& recipients,
                               const BlockAllocator& allocator, MapiRecipDesc** out) {
    // An empty list succeeds with a null pointer and without calling the allocator, so there is no
    // block to release.
    if (recipients.empty()) {
        *out = nullptr;
        return SuccessSuccess;
    }
    size_t size = RecipientBlockSize(recipients);
    char* block = static_cast<char*>(allocator.allocate(size));
    if (!block) return MapiEInsufficientMemory;
    std::memset(block, 0, size);
    Filler f(block, size);
    MapiRecipDesc* array = f.take<MapiRecipDesc>(recipients.size());
    for (size_t i = 0; i < recipients.size(); ++i)
        fill_recipient(f, recipients[i], &array[i]);
    if (!f.exact()) {
        allocator.release(block);
        return MapiEFailure;
    }
    *out = array;
    return SuccessSuccess;
}

// Adding an address that is already present replaces its release function.
void BlockRegistry::Add(void* block, Release release) {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_[block] = release;
}

// Lookup and removal happen under one lock, so of two callers with the same block just one gets
// the function and the other gets nullptr. Take frees nothing itself; running the function is left
// to the caller.
BlockRegistry::Release BlockRegistry::Take(void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(block);
    if (it == blocks_.end()) return nullptr;
    Release release = it->second;
    blocks_.erase(it);
    return release;
}

size_t BlockRegistry::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}

} // namespace mapi
