// The blocks handed to Simple MAPI callers: a message read from the store
// and a list of recipients. Each is one allocation that holds the structure
// and everything its pointers point to; the caller frees it with
// MAPIFreeBuffer. A block is built only from data already read in full, so
// it is handed out complete or not at all.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mapi/simple_mapi.h"

namespace mapi {

struct RecipientData {
    Ulong recipClass = MapiTo;
    std::string name;
    std::string address;
    bool nameAsEntryId = false; // lpEntryID points at the name (address book lists)
};

struct FileData {
    std::string pathName;
    std::string fileName;
};

struct MessageData {
    std::string subject;
    std::optional<std::string> messageType;
    std::string dateReceived;
    Ulong flags = 0;
    std::optional<RecipientData> originator;
    std::vector<RecipientData> recipients;
    std::optional<std::string> noteText;
    std::vector<FileData> files;
};

// Where blocks come from: one call of allocate per block, zero-filled.
struct BlockAllocator {
    void* (*allocate)(size_t bytes);
    void (*release)(void* block);
};
// calloc and free.
const BlockAllocator& HeapAllocator();

// Bytes the message block of data needs.
size_t MessageBlockSize(const MessageData& data);
// One block: the MapiMessage at its start, then the originator, the
// recipients, the files and the texts. Counts are those of the entries
// filled; an empty list has a null pointer. *out is set only on success.
MapiResult BuildMessageBlock(const MessageData& data, const BlockAllocator& allocator,
                             MapiMessage** out);

size_t RecipientBlockSize(const std::vector<RecipientData>& recipients);
// The array of recipients followed by their texts; *out is set only on
// success, to null for an empty list.
MapiResult BuildRecipientBlock(const std::vector<RecipientData>& recipients,
                               const BlockAllocator& allocator, MapiRecipDesc** out);

// The blocks this library handed out and not yet freed, each with the
// function that frees it: MAPIFreeBuffer releases only these, so a pointer
// it never gave cannot corrupt the heap.
class BlockRegistry {
  public:
    using Release = void (*)(void*);
    void Add(void* block, Release release);
    // The block's release function when it was handed out (it is forgotten
    // then), else null.
    Release Take(void* block);
    size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::map<void*, Release> blocks_;
};

} // namespace mapi
