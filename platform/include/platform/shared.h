// A small block of memory shared by the programs of the current user under
// a name: a named file mapping whose ACL admits only the user (Windows), a
// POSIX shared-memory object of mode 0600 (Linux). Nothing of it reaches a
// disk file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class SharedBlock {
  public:
    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Opens the block of that name, creating it zero-filled with size bytes
    // when no program has it. 0 or an errno value (EINVAL for an empty name
    // or size; EACCES when the object exists but is not the user's own).
    int open(const std::string& name, size_t size);
    void close();
    // Ends the block for every program (Linux; on Windows it ends when the
    // last program closes it).
    static int remove(const std::string& name);

    uint8_t* data() const { return static_cast<uint8_t*>(view_); }
    size_t size() const { return size_; }
    bool is_open() const { return view_ != nullptr; }

    // Whether the programs of one user's desktop session reach each other
    // through blocks of one name (Windows). Natively the caller keeps such
    // state per program.
    static bool desktop_shared();

  private:
    void* view_ = nullptr;
    size_t size_ = 0;
    intptr_t handle_ = -1;
};

// The block through which the programs of the current user hand the
// log-on name and password over to each other: on Windows a block of the
// kind above that every program of the user opens under one name, made for
// the user's security identifier (another user's programs never share it);
// elsewhere a block of this process alone, as no program there takes a
// log-on from another. Zero-filled when first made; nullptr when it cannot
// be had. The block lives until the process ends.
uint8_t* user_handover_block(size_t size);

} // namespace plat
