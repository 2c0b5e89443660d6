// A buffered byte stream over a file handle of the store, or an output
// stream into memory. Text files of the store are read and edited through
// it; _LMSINFO and the dumps write to it.
#pragma once
#include <cstdint>
#include <string>

class LmsStream {
public:
    // Wraps an open file handle; closes it on close() when owned.
    LmsStream(int16_t fd, bool owned);
    // Appends everything written to *sink (reads give end of file).
    explicit LmsStream(std::string* sink);
    ~LmsStream();
    LmsStream(const LmsStream&) = delete;
    LmsStream& operator=(const LmsStream&) = delete;

    int16_t fd() const { return fd_; }
    // Next byte, or -1 at the end of the file or on an error (see error()).
    int get();
    void unget() {
        if (pos_ > 0) --pos_;
    }
    int64_t tell() const { return pos_; }
    int seek(int64_t pos);   // 0 or an errno value
    int write(const void* data, size_t n);
    int puts(const std::string& s) { return write(s.data(), s.size()); }
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int flush() { return 0; }   // writes go straight to the file
    int commit();
    int size(int64_t* size);
    int set_size(int64_t size);
    // Moves the bytes from offset on count bytes towards the end / removes
    // count bytes at offset.
    int insert_gap(int64_t offset, int64_t count);
    int delete_range(int64_t offset, int64_t count);
    int close();
    int error() const { return error_; }

private:
    int fill();
    int16_t fd_ = 0;
    bool owned_ = false;
    std::string* sink_ = nullptr;
    int64_t pos_ = 0;
    int64_t bufStart_ = 0;
    int64_t bufLen_ = 0;
    int error_ = 0;
    unsigned char buf_[4096];
};
