// Buffered file streams with C stream semantics. Files are always opened
// in binary; text modes translate line ends here, so that a text file has
// the same bytes on every target.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/fileobj.h"
#include "runtime/osint.h"

struct FileStream::Impl {
    std::FILE* fp = nullptr;
    bool text = false;
    bool canRead = false;
    bool canWrite = false;
    // Last operation was a write: a read must reposition first (C rule).
    bool writing = false;
    bool reading = false;
};

namespace {

struct ModeFlags {
    char kind = 0; // 'r', 'w' or 'a'
    bool plus = false;
    bool binary = false;
};

bool parse_mode(const char* mode, ModeFlags* m) {
    if (!mode || !*mode) return false;
    m->kind = mode[0];
    if (m->kind != 'r' && m->kind != 'w' && m->kind != 'a') return false;
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+' && !m->plus)
            m->plus = true;
        else if (*p == 'b' && !m->binary)
            m->binary = true;
        else if (*p != 't')
            return false;
    }
    return true;
}

} // namespace

FileStream::FileStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FileStream::~FileStream() {
    if (impl_ && impl_->fp) std::fclose(impl_->fp);
}

int FileStream::open(const std::string& path, const char* mode, std::unique_ptr<FileStream>* out) {
    ModeFlags m;
    if (!parse_mode(mode, &m)) return EINVAL;
    char bmode[4] = {m.kind, 0, 0, 0};
    if (m.plus) {
        bmode[1] = '+';
        bmode[2] = 'b';
    } else {
        bmode[1] = 'b';
    }
    errno = 0;
    std::FILE* fp = std::fopen(path.c_str(), bmode);
    if (!fp) return errno;
    auto impl = std::make_unique<Impl>();
    impl->fp = fp;
    impl->text = !m.binary;
    impl->canRead = m.kind == 'r' || m.plus;
    impl->canWrite = m.kind != 'r' || m.plus;
    out->reset(new FileStream(std::move(impl)));
    return 0;
}

size_t FileStream::read(void* buf, size_t n) {
    Impl& s = *impl_;
    if (!s.canRead) {
        error_ = true;
        errno_ = EBADF;
        return 0;
    }
    if (s.writing) {
        std::fflush(s.fp);
        std::fseek(s.fp, 0, SEEK_CUR);
        s.writing = false;
    }
    s.reading = true;
    auto* out = static_cast<unsigned char*>(buf);
    size_t got = 0;
    if (!s.text) {
        got = std::fread(out, 1, n, s.fp);
    } else {
        while (got < n) {
            int c = std::getc(s.fp);
            if (c == EOF) break;
            if (c == '\r') {
                int d = std::getc(s.fp);
                if (d == '\n')
                    c = '\n';
                else if (d != EOF)
                    std::ungetc(d, s.fp);
            }
            out[got++] = static_cast<unsigned char>(c);
        }
    }
    if (got < n) {
        if (std::ferror(s.fp)) {
            error_ = true;
            errno_ = errno ? errno : EIO;
        } else {
            eof_ = true;
        }
    }
    return got;
}

int FileStream::getc() {
    unsigned char c;
    return read(&c, 1) == 1 ? c : -1;
}

bool FileStream::gets(char* out, size_t n) {
    if (n == 0) return false;
    size_t i = 0;
    while (i + 1 < n) {
        int c = getc();
        if (c < 0) break;
        out[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    out[i] = '\0';
    return i > 0;
}

size_t FileStream::write(const void* data, size_t n) {
    Impl& s = *impl_;
    if (!s.canWrite) {
        error_ = true;
        errno_ = EBADF;
        return 0;
    }
    if (s.reading) {
        std::fseek(s.fp, 0, SEEK_CUR);
        s.reading = false;
    }
    s.writing = true;
    auto* in = static_cast<const unsigned char*>(data);
    size_t done = 0;
    errno = 0;
    if (!s.text) {
        done = std::fwrite(in, 1, n, s.fp);
    } else {
        for (; done < n; ++done) {
            if (in[done] == '\n' && std::putc('\r', s.fp) == EOF) break;
            if (std::putc(in[done], s.fp) == EOF) break;
        }
    }
    if (done < n) {
        error_ = true;
        errno_ = errno ? errno : ENOSPC;
    }
    return done;
}

int FileStream::flush() {
    errno = 0;
    if (std::fflush(impl_->fp) != 0) {
        error_ = true;
        return errno_ = errno ? errno : EIO;
    }
    return 0;
}

int FileStream::tell(uint64_t* pos) {
    errno = 0;
    long p = std::ftell(impl_->fp);
    if (p < 0) return errno_ = errno ? errno : EIO;
    *pos = static_cast<uint64_t>(p);
    return 0;
}

int FileStream::seek(uint64_t pos) {
    errno = 0;
    if (pos > 0x7fffffffu || std::fseek(impl_->fp, static_cast<long>(pos), SEEK_SET) != 0)
        return errno_ = errno ? errno : EINVAL;
    impl_->reading = impl_->writing = false;
    eof_ = false;
    return 0;
}

int FileStream::size(uint64_t* bytes) {
    uint64_t here = 0;
    if (int rc = tell(&here)) return rc;
    errno = 0;
    if (std::fflush(impl_->fp) != 0 || std::fseek(impl_->fp, 0, SEEK_END) != 0)
        return errno_ = errno ? errno : EIO;
    long end = std::ftell(impl_->fp);
    std::fseek(impl_->fp, static_cast<long>(here), SEEK_SET);
    impl_->reading = impl_->writing = false;
    if (end < 0) return errno_ = errno ? errno : EIO;
    *bytes = static_cast<uint64_t>(end);
    return 0;
}

int FileStream::close() {
    if (!impl_->fp) return 0;
    errno = 0;
    int rc = std::fclose(impl_->fp);
    impl_->fp = nullptr;
    return rc == 0 ? 0 : (errno ? errno : EIO);
}

long OSint_filesize(FileStream* stream, ErrWord& err) {
    err = 0;
    uint64_t bytes = 0;
    int rc = stream ? stream->size(&bytes) : EBADF;
    if (rc != 0) {
        OSint_error(ERR_OS_CALL, "OSint_filesize", static_cast<short>(rc));
        Err_fail(err, ERR_OS_CALL);
    }
    return static_cast<long>(bytes);
}
