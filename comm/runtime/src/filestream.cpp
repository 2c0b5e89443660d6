// Buffered file streams with C stream semantics over the platform's files.
// Text modes translate line ends here, so that a text file has the same
// bytes on every target.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "runtime/fileobj.h"
#include "runtime/osint.h"

namespace {
constexpr size_t kBuffer = 4096;
}

struct FileStream::Impl {
    plat::File file;
    bool text = false;
    bool canRead = false;
    bool canWrite = false;
    bool appendRW = false; // "a+": every write goes to the end
    // Bytes read ahead: buf[rpos..rlen) follow the logical position.
    std::vector<unsigned char> buf;
    size_t rpos = 0, rlen = 0;
    // Bytes waiting to be written at the logical position.
    std::vector<unsigned char> wbuf;

    int flushWrites() {
        if (wbuf.empty()) return 0;
        int rc = 0;
        if (appendRW) rc = file.seek_end();
        if (rc == 0) rc = file.write(wbuf.data(), wbuf.size());
        wbuf.clear();
        return rc;
    }
    // Gives back read-ahead bytes so that the OS position is the logical one.
    int dropReadAhead() {
        if (rpos == rlen) {
            rpos = rlen = 0;
            return 0;
        }
        uint64_t here = 0;
        int rc = file.tell(&here);
        if (rc == 0) rc = file.seek(here - (rlen - rpos));
        rpos = rlen = 0;
        return rc;
    }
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
    if (impl_) close();
}

int FileStream::open(const std::string& path, const char* mode, std::unique_ptr<FileStream>* out) {
    ModeFlags m;
    if (!parse_mode(mode, &m)) return EINVAL;
    plat::OpenMode om = plat::OpenMode::Read;
    switch (m.kind) {
    case 'r':
        om = m.plus ? plat::OpenMode::ReadWrite : plat::OpenMode::Read;
        break;
    case 'w':
        om = plat::OpenMode::Create;
        break;
    case 'a':
        om = m.plus ? plat::OpenMode::OpenOrCreate : plat::OpenMode::Append;
        break;
    }
    auto impl = std::make_unique<Impl>();
    if (int rc = impl->file.open(path, om, plat::FileKind::RegularOnly)) return rc;
    impl->text = !m.binary;
    impl->canRead = m.kind == 'r' || m.plus;
    impl->canWrite = m.kind != 'r' || m.plus;
    impl->appendRW = m.kind == 'a' && m.plus;
    if (impl->appendRW) impl->file.seek_end();
    out->reset(new FileStream(std::move(impl)));
    return 0;
}

int FileStream::getc() {
    Impl& s = *impl_;
    if (!s.canRead) {
        error_ = true;
        errno_ = EBADF;
        return -1;
    }
    if (!s.wbuf.empty()) {
        if (int rc = s.flushWrites()) {
            error_ = true;
            errno_ = rc;
            return -1;
        }
    }
    if (s.rpos == s.rlen) {
        if (s.buf.size() != kBuffer) s.buf.resize(kBuffer);
        size_t got = 0;
        if (int rc = s.file.read(s.buf.data(), kBuffer, &got)) {
            error_ = true;
            errno_ = rc;
            return -1;
        }
        s.rpos = 0;
        s.rlen = got;
        if (got == 0) {
            eof_ = true;
            return -1;
        }
    }
    return s.buf[s.rpos++];
}

size_t FileStream::read(void* buf, size_t n) {
    auto* out = static_cast<unsigned char*>(buf);
    Impl& s = *impl_;
    size_t got = 0;
    while (got < n) {
        // Binary reads take whole runs of the read-ahead at once.
        if (!s.text && s.rpos < s.rlen) {
            size_t k = std::min(n - got, s.rlen - s.rpos);
            std::memcpy(out + got, s.buf.data() + s.rpos, k);
            s.rpos += k;
            got += k;
            continue;
        }
        int c = getc();
        if (c < 0) break;
        if (s.text && c == '\r') {
            int d = getc();
            if (d == '\n')
                c = '\n';
            else if (d >= 0)
                --s.rpos; // read-ahead still holds it
        }
        out[got++] = static_cast<unsigned char>(c);
    }
    return got;
}

bool FileStream::gets(char* out, size_t n) {
    if (n == 0) return false;
    size_t i = 0;
    while (i + 1 < n) {
        char c;
        if (read(&c, 1) != 1) break;
        out[i++] = c;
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
    if (int rc = s.dropReadAhead()) {
        error_ = true;
        errno_ = rc;
        return 0;
    }
    auto* in = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        if (s.text && in[i] == '\n') s.wbuf.push_back('\r');
        s.wbuf.push_back(in[i]);
    }
    if (s.wbuf.size() >= kBuffer) {
        if (int rc = s.flushWrites()) {
            error_ = true;
            errno_ = rc;
            return 0;
        }
    }
    return n;
}

int FileStream::flush() {
    if (int rc = impl_->flushWrites()) {
        error_ = true;
        return errno_ = rc;
    }
    return 0;
}

int FileStream::tell(uint64_t* pos) {
    Impl& s = *impl_;
    if (int rc = s.flushWrites()) return errno_ = rc;
    uint64_t here = 0;
    if (int rc = s.file.tell(&here)) return errno_ = rc;
    *pos = here - (s.rlen - s.rpos);
    return 0;
}

int FileStream::seek(uint64_t pos) {
    Impl& s = *impl_;
    if (int rc = s.flushWrites()) return errno_ = rc;
    s.rpos = s.rlen = 0;
    if (int rc = s.file.seek(pos)) return errno_ = rc;
    eof_ = false;
    return 0;
}

int FileStream::size(uint64_t* bytes) {
    if (int rc = impl_->flushWrites()) return errno_ = rc;
    if (int rc = impl_->file.size(bytes)) return errno_ = rc;
    return 0;
}

int FileStream::close() {
    Impl& s = *impl_;
    if (!s.file.is_open()) return 0;
    int rc = s.flushWrites();
    int rc2 = s.file.close();
    return rc ? rc : rc2;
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
