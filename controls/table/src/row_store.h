// Row storage of a table: row heads and texts are appended to large blocks
// and never move; the row index holds pointers in display order. Capacity
// follows the control's limits: an index of at most 16128 rows and at most
// 32 blocks of up to 63488 bytes, a row taking its text length + 25 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qvtable {

struct Row {
    std::uintptr_t font = 0;  // 0: the table's font
    std::uint32_t colour = 0; // COLORREF when not selected
    bool selected = false;
    bool keyValid = false; // dateKey computed for the present sort
    std::int64_t dateKey = 0;
    std::uint32_t data1 = 0;
    std::uint32_t data2 = 0;
    const char* text = nullptr; // NUL-terminated, right behind the head
    std::uint32_t length = 0;
    std::string_view Text() const { return {text, length}; }
};

class RowStore {
  public:
    static constexpr std::size_t kIndexStep = 256;    // rows
    static constexpr std::size_t kIndexLimit = 64511; // bytes, growth stops above
    static constexpr std::size_t kBlockStep = 2048;   // bytes
    static constexpr std::size_t kBlockLimit = 63487; // bytes, growth stops above
    static constexpr std::size_t kMaxBlocks = 32;
    static constexpr std::size_t kRowOverhead = 25; // head and terminator

    // Inserts a new row before `position` (clamped to the count) and
    // returns it, or nullptr when the index or the blocks are full.
    Row* Insert(std::size_t position, std::string_view text);
    void Erase(std::size_t position);
    void Clear();

    std::size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    Row* operator[](std::size_t i) const { return index_[i]; }
    std::vector<Row*>& Index() { return index_; }
    const std::vector<Row*>& Index() const { return index_; }
    std::size_t Blocks() const { return blockSizes_.size(); }

  private:
    bool ReserveSlot();
    bool ReserveBytes(std::size_t need);
    void* Allocate(std::size_t bytes);

    std::vector<Row*> index_;
    std::size_t slots_ = 0;               // capacity of the index in rows
    std::vector<std::size_t> blockSizes_; // accounted size of each block
    std::size_t used_ = 0;                // bytes used in the current block
    // Memory behind the accounting: chunks that are never reallocated.
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    std::size_t chunkSize_ = 0;
};

} // namespace qvtable
