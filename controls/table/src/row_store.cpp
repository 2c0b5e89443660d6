/*
 * Stores table rows while counting their size against fixed limits. Insert first claims an index
 * slot and accounted block bytes, then takes real memory from separate chunks and puts the row's
 * pointer at its display position. Chunks are not reallocated, so Row pointers hold until Clear,
 * which also runs when the last row is erased.
 */
#include "row_store.h"

#include <cstring>
#include <new>

namespace qvtable {

bool RowStore::ReserveSlot() {
    if (index_.size() < slots_) return true;
    // At 15872 slots the index would take 63488 bytes and still grows, to 16128; there it would
    // take 64512, above the limit, and growth ends.
    if (slots_ * 4 > kIndexLimit) return false;
    slots_ += kIndexStep;
    index_.reserve(slots_);
    return true;
}

bool RowStore::ReserveBytes(std::size_t need) {
    if (!blockSizes_.empty() && used_ + need <= blockSizes_.back()) return true;
    if (!blockSizes_.empty()) {
        // Grow the current block in steps while it may grow.
        std::size_t size = blockSizes_.back();
        // Sizes end at 63488, so a text may have at most 63463 bytes. A row that does not fit
        // opens a new block, and the old block's remainder is given up.
        while (size <= kBlockLimit && used_ + need > size)
            size += kBlockStep;
        if (used_ + need <= size) {
            blockSizes_.back() = size;
            return true;
        }
    }
    if (blockSizes_.size() >= kMaxBlocks) return false;
    std::size_t size = kBlockStep;
    while (size <= kBlockLimit && need > size)
        size += kBlockStep;
    if (need > size) return false;
    blockSizes_.push_back(size);
    used_ = 0;
    return true;
}

void* RowStore::Allocate(std::size_t bytes) {
    constexpr std::size_t align = alignof(Row);
    bytes = (bytes + align - 1) / align * align;
    if (chunks_.empty() || chunkUsed_ + bytes > chunkSize_) {
        chunkSize_ = bytes > 65536 ? bytes : 65536;
        chunks_.push_back(std::make_unique<unsigned char[]>(chunkSize_));
        chunkUsed_ = 0;
    }
    void* p = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += bytes;
    return p;
}

Row* RowStore::Insert(std::size_t position, std::string_view text) {
    std::size_t need = text.size() + kRowOverhead;
    if (text.size() > UINT32_MAX || !ReserveSlot() || !ReserveBytes(need)) return nullptr;
    used_ += need;
    void* mem = Allocate(sizeof(Row) + text.size() + 1);
    Row* row = new (mem) Row;
    char* copy = reinterpret_cast<char*>(row + 1);
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    row->text = copy;
    row->length = static_cast<std::uint32_t>(text.size());
    if (position > index_.size()) position = index_.size();
    index_.insert(index_.begin() + static_cast<std::ptrdiff_t>(position), row);
    return row;
}

// Removes only the pointer; the row's bytes stay in use and accounted until the store is cleared.
void RowStore::Erase(std::size_t position) {
    if (position >= index_.size()) return;
    index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(position));
    if (index_.empty()) Clear();
}

void RowStore::Clear() {
    index_.clear();
    index_.shrink_to_fit();
    slots_ = 0;
    blockSizes_.clear();
    used_ = 0;
    chunks_.clear();
    chunkUsed_ = chunkSize_ = 0;
}

} // namespace qvtable
