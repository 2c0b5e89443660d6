// Buffered stream of the store's text files.
#include "lms/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "lms_os.h"

// Gives one interface over either a file descriptor or a caller's string, depending on which
// constructor ran. Reads come through buf_, which holds bufLen_ bytes of the file from offset
// bufStart_, while pos_ is the position that get, seek and write share. Writes go straight to the
// file at pos_, and they drop the buffer, as do the calls that resize or shift the file, so that a
// later get reads fresh bytes. For a string, writes append and get returns -1.
LmsStream::LmsStream(int16_t fd, bool owned) : fd_(fd), owned_(owned) {}
LmsStream::LmsStream(std::string* sink) : sink_(sink) {}
LmsStream::~LmsStream() { close(); }

int LmsStream::fill() {
    size_t got = 0;
    int e = lmsos::read_at(fd_, pos_, buf_, sizeof buf_, &got);
    if (e) {
        // get can only answer -1, so the cause is kept in error_; the empty buffer makes the next
        // get try the read again.
        error_ = e;
        bufLen_ = 0;
        return e;
    }
    bufStart_ = pos_;
    bufLen_ = static_cast<int64_t>(got);
    return 0;
}

int LmsStream::get() {
    if (sink_ || fd_ <= 0) return -1;
    // With bufLen_ 0 this test holds for every position, so clearing that one field is enough to
    // force a refill. A refill that succeeds with no bytes counts as the end.
    if (pos_ < bufStart_ || pos_ >= bufStart_ + bufLen_) {
        if (fill() || bufLen_ == 0) return -1;
    }
    return buf_[pos_++ - bufStart_];
}

int LmsStream::seek(int64_t pos) {
    if (pos < 0) return EINVAL;
    pos_ = pos;
    return 0;
}

int LmsStream::write(const void* data, size_t n) {
    if (sink_) {
        sink_->append(static_cast<const char*>(data), n);
        return 0;
    }
    if (fd_ <= 0) return EBADF;
    int e = lmsos::write_at(fd_, pos_, data, n);
    if (e) return error_ = e;
    // The buffer may overlap the bytes just written. pos_ moves on only after a write that
    // succeeded.
    bufLen_ = 0;
    pos_ += static_cast<int64_t>(n);
    return 0;
}

int LmsStream::printf(const char* format, ...) {
    char small[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) return EINVAL;
    // The result of vsnprintf is the full length without the terminator: 511 characters still fit,
    // 512 need the second pass with a 513-byte buffer.
    if (static_cast<size_t>(n) < sizeof small) return write(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    // The first pass used up the argument list, so it has to be started again.
    va_start(ap, format);
    vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    return write(big.data(), static_cast<size_t>(n));
}

int LmsStream::commit() {
    if (sink_) return 0;
    return lmsos::commit(fd_);
}

int LmsStream::size(int64_t* size) {
    if (sink_) {
        *size = static_cast<int64_t>(sink_->size());
        return 0;
    }
    return lmsos::file_size(fd_, size);
}

int LmsStream::set_size(int64_t size) {
    bufLen_ = 0;
    if (sink_) {
        sink_->resize(static_cast<size_t>(size));
        return 0;
    }
    return lmsos::set_size(fd_, size);
}

int LmsStream::insert_gap(int64_t offset, int64_t count) {
    int64_t total = 0;
    if (int e = size(&total)) return e;
    if (offset > total) offset = total;
    bufLen_ = 0;
    std::vector<unsigned char> chunk(8192);
    // Move the tail back to front so that nothing is overwritten unread.
    int64_t end = total;
    while (end > offset) {
        // With total 20000 and offset 5000 the chunks start at 11808 and then at 5000, the last
        // one being 6808 bytes. The gap itself keeps its old bytes until the caller writes there.
        int64_t start = std::max(offset, end - static_cast<int64_t>(chunk.size()));
        size_t n = static_cast<size_t>(end - start), got = 0;
        if (int e = lmsos::read_at(fd_, start, chunk.data(), n, &got)) return e;
        if (got != n) return EIO;
        if (int e = lmsos::write_at(fd_, start + count, chunk.data(), n)) return e;
        end = start;
    }
    if (total == offset && count > 0) {
        // Nothing to move: extend the file so the gap exists.
        if (int e = lmsos::set_size(fd_, total + count)) return e;
    }
    return 0;
}

int LmsStream::delete_range(int64_t offset, int64_t count) {
    int64_t total = 0;
    if (int e = size(&total)) return e;
    if (offset >= total || count <= 0) return 0;
    // With total 100, offset 90 and count 50, count becomes 10.
    if (offset + count > total) count = total - offset;
    bufLen_ = 0;
    std::vector<unsigned char> chunk(8192);
    int64_t from = offset + count;
    // The target lies below the source, so this move runs front to back; the file is cut only when
    // the whole tail has moved.
    while (from < total) {
        size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), total - from));
        size_t got = 0;
        if (int e = lmsos::read_at(fd_, from, chunk.data(), n, &got)) return e;
        if (got != n) return EIO;
        if (int e = lmsos::write_at(fd_, from - count, chunk.data(), n)) return e;
        from += static_cast<int64_t>(n);
    }
    return lmsos::set_size(fd_, total - count);
}

int LmsStream::close() {
    int e = 0;
    if (owned_ && fd_ > 0) e = lmsos::close(fd_);
    // Clearing the fields lets the destructor run after an explicit close without closing the
    // descriptor twice.
    fd_ = 0;
    owned_ = false;
    sink_ = nullptr;
    return e;
}
