// Store file input and output: open modes, positioned reads and writes,
// reopen, commit, deleting by pattern, free space.
#include <cerrno>
#include <ctime>

#include "lms/batch.h"
#include "lms_internal.h"
#include "lms_os.h"
#include "platform/path.h"
#include "util/faultpoint.h"
#include "util/qvtime.h"

// Gives the rest of the store its clock and its file access, turning system errors into store
// codes and leaving details in LastFile, LastFd and Errno. Names the store made are first tried
// exactly, inside directories held open, and then by full path. Writes and size changes first drop
// whatever the handle remembers about the part of the file they touch. While a batch is tracked,
// files opened for writing sit in writingFds until closed and then in writtenFiles, and
// LmsCommitWritten flushes both groups along with the changed directories.
int32_t lms_now() {
    return QvCurTime();
}

std::string lms_join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir + '\\' + name;
}

// A name handed to the file calls must stay inside the store directory.
bool lms_name_inside(const char* name) {
    if (!name || !*name) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    // For a one-character name this reads the terminating zero, so it stays within the string.
    if (name[1] == ':') return false;
    const char* p = name;
    while (*p) {
        const char* q = p;
        while (*q && *q != '\\' && *q != '/')
            ++q;
        // Only a part that is exactly two dots is refused: x\..\y fails, while a..b passes.
        if (q - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *q ? q + 1 : q;
    }
    return true;
}

static ErrCode map_open_error(LmsHandle* lms, int e) {
    lms->Errno = e;
    if (e == ENOENT || e == ENOTDIR) return LmsErrFileNotFound;
    if (e == EACCES || e == EPERM || e == EISDIR) return LmsErrAccessDenied;
    return LmsErrFile;
}

static std::string dir_of(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    // A file directly under the root keeps the separator as its directory, and a bare name gives
    // the current directory.
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
}

// Makes the directories of the file path p.
static ErrCode LmsMakeDirs(LmsHandle* lms, const std::string& p) {
    size_t cut = p.find_last_of("\\/");
    if (cut == std::string::npos) return 0;
    // The trailing separator is kept so that the loop also reaches the last directory.
    std::string dir = p.substr(0, cut + 1);
    size_t start = 1;
    if (dir.size() >= 2 && dir[1] == ':') {
        size_t b = dir.find_first_of("\\/");
        if (b == std::string::npos) return LmsErrBadArgument;
        // Starts past the drive's root. For C:\a\b.txt the first prefix tested is C:\a, never the
        // drive itself.
        start = b + 1;
    }
    for (size_t i = start; i < dir.size(); ++i) {
        if (dir[i] != '\\' && dir[i] != '/') continue;
        std::string prefix = dir.substr(0, i);
        lmsos::Kind k = lmsos::stat(prefix);
        if (k == lmsos::Kind::Missing) {
            // A failed make is accepted if the directory is there by now, as when another process
            // made it in between.
            if (lmsos::make_dir(prefix) != 0 && lmsos::stat(prefix) != lmsos::Kind::Directory) {
                lms->Errno = 20;
                return LmsErrFile;
            }
            // Making a directory changes its parent, so the parent is what is noted for flushing.
            if (lms->trackWrites) lms->writtenDirs.insert(dir_of(plat::path_native(prefix)));
        } else if (k != lmsos::Kind::Directory) {
            lms->Errno = 20;
            return LmsErrFile;
        }
    }
    return 0;
}

static void trace_file(LmsHandle* lms, const std::string& line) {
    if (lms->TraceLevel > 0) lmsos::debug_output(line);
}

// The directory as the OS names it, looked up once per directory name.
static const std::string& native_dir(LmsHandle* lms, const char* dir) {
    // The lookup is repeated when the directory name differs or after own_dir has failed in
    // open_own, which clears nativeDirKnown.
    if (!lms->nativeDirKnown || lms->nativeDirFor != dir) {
        lms->nativeDir = lmsos::native_dir(dir);
        lms->nativeDirFor = dir;
        lms->nativeDirKnown = true;
    }
    return lms->nativeDir;
}

void lms_forget_dirs(LmsHandle* lms) {
    lms->entryDir.close();
    lms->entryDirName.clear();
    lms->storeDir.close();
    lms->storeDirFor.clear();
}

// The directory a name the store made lies in, held open: the store
// directory or an entry directory in it (one level, as the store names
// them). A missing entry directory is made when making asks for it and no
// other spelling of it is there.
static int own_dir(LmsHandle* lms, const char* dir, const std::string& sub, bool make,
                   const plat::Dir** in) {
    const std::string& native = native_dir(lms, dir);
    if (!lms->storeDir.is_open() || lms->storeDirFor != native) {
        // The held entry directory belongs to the old store directory, so both are dropped
        // together.
        lms_forget_dirs(lms);
        if (int e = lms->storeDir.open(native)) return e;
        lms->storeDirFor = native;
    }
    *in = &lms->storeDir;
    if (sub.empty()) return 0;
    if (lms->entryDir.is_open() && lms->entryDirName == sub) {
        *in = &lms->entryDir;
        return 0;
    }
    // Cleared before the open, so a failure cannot leave the old name standing for a directory
    // that is no longer held.
    lms->entryDirName.clear();
    int e = lms->entryDir.open_in(lms->storeDir, sub);
    if (e == ENOENT && make) {
        std::vector<plat::FindEntry> same;
        // If the directory exists under another spelling, making a second one would split the
        // entry's files. ENOENT sends the caller to the full path instead.
        if (plat::find_files(native, sub, &same) == 0 && !same.empty()) return ENOENT;
        e = plat::dir_make_in(lms->storeDir, sub);
        // EEXIST means that the directory appeared after the first open, so it is simply opened
        // below.
        if (e && e != EEXIST) return e;
        if (e == 0 && lms->trackWrites) lms->writtenDirs.insert(native);
        e = lms->entryDir.open_in(lms->storeDir, sub);
    }
    if (e) return e;
    lms->entryDirName = sub;
    *in = &lms->entryDir;
    return 0;
}

// First try of a name the store made: the exact name in the directory held
// open. ENOENT lets the caller look the name up without regard to case (a
// store copied from another system).
static int open_own(LmsHandle* lms, const char* dir, const char* name, lmsos::Open mode,
                    int16_t* fd, std::string* opened, int64_t* size) {
    std::string n = name;
    size_t cut = n.find_last_of("\\/");
    std::string sub = cut == std::string::npos ? std::string() : n.substr(0, cut);
    std::string leaf = cut == std::string::npos ? n : n.substr(cut + 1);
    // Deeper paths, an empty file name and the dot directories are outside what the held
    // directories cover. ENOENT passes them to the full-path open.
    if (sub.find_first_of("\\/") != std::string::npos || leaf.empty() || sub == "." || sub == "..")
        return ENOENT;
    const plat::Dir* in = nullptr;
    // A missing entry directory is made only for an exclusive create; the other modes leave it
    // missing.
    if (int e = own_dir(lms, dir, sub, mode == lmsos::Open::CreateExclusive, &in)) {
        // The directory as resolved may be gone: resolved again next time.
        lms->nativeDirKnown = false;
        lms_forget_dirs(lms);
        return e;
    }
    int e = lmsos::open_in(*in, leaf, mode, fd, size);
    if (e == 0 && lms->trackWrites) *opened = plat::path_join(in->path(), leaf);
    return e;
}

// Notes a file opened for writing while a batch is noted; made says that
// the open made it (its directory changed too).
static void note_written(LmsHandle* lms, int16_t fd, std::string path, bool made) {
    if (!lms->trackWrites) return;
    // An empty path means that the file was opened by its full name, which LastFile still holds.
    if (path.empty()) path = plat::path_native(lms->LastFile);
    if (made) lms->writtenDirs.insert(dir_of(path));
    // A file that is still open is listed by descriptor. One already closed, as in open mode 5,
    // goes straight to the names to flush.
    if (fd > 0)
        lms->writingFds[fd] = {path, made};
    else
        lms->writtenFiles.insert(path);
}

// Must run before the descriptor is closed, because start_commit works on the open file.
// Descriptors that were not noted are ignored.
void lms_written_closing(LmsHandle* lms, int16_t fd) {
    auto it = lms->writingFds.find(fd);
    if (it == lms->writingFds.end()) return;
    // Files made in the batch are written once; others (folder lists) are
    // written again and again and go out at the commit.
    if (it->second.second) lmsos::start_commit(fd);
    lms->writtenFiles.insert(it->second.first);
    lms->writingFds.erase(it);
}

// Mode 1 reads, 2 reads and writes, 3 creates and fails if the file exists, 4 creates or
// truncates, and 5 makes the file if it is missing and leaves it closed. *fd is 0 on failure and
// after mode 5. *size is -1 unless the exact-name open supplied it.
ErrCode LmsOpenfile(LmsHandle* lms, int16_t* fd, const char* dir, const char* name, int16_t mode,
                    bool own, int64_t* size) {
    *fd = 0;
    int64_t known = -1;
    if (!size) size = &known;
    *size = -1;
    if (!name) return LmsErrNoPath;
    lms->LastFile = (dir && *dir) ? lms_join(dir, name) : std::string(name);
    trace_file(lms, "LmsOpenfile. F=" + lms->LastFile + "\n\r");
    own = own && dir && *dir;
    int e = 0;
    // The name the file was opened by when it was the exact one.
    std::string opened;
    switch (mode) {
    case 1:
    case 2:
    case 4: {
        lmsos::Open how = mode == 1   ? lmsos::Open::Read
                          : mode == 2 ? lmsos::Open::ReadWrite
                                      : lmsos::Open::CreateTruncate;
        e = own ? open_own(lms, dir, name, how, fd, &opened, size) : ENOENT;
        // Only ENOENT leads to the second try; any other error from the exact name is final. What
        // the first try left in opened and size is reset.
        if (!own || e == ENOENT) {
            opened.clear();
            *size = -1;
            e = lmsos::open(lms->LastFile, how, fd);
        }
        if (e) return map_open_error(lms, e);
        lms->Errno = 0;
        if (mode != 1) note_written(lms, *fd, opened, mode == 4);
        break;
    }
    case 3:
    case 5: {
        // Success with *fd at 0: mode 5 only promises that the file exists.
        if (mode == 5 && lmsos::stat(lms->LastFile) != lmsos::Kind::Missing) return 0;
        e = own ? open_own(lms, dir, name, lmsos::Open::CreateExclusive, fd, &opened, size)
                : ENOENT;
        if (!own || e == ENOENT) {
            opened.clear();
            *size = -1;
            e = lmsos::open(lms->LastFile, lmsos::Open::CreateExclusive, fd);
        }
        if (e == ENOENT) {
            // Directories are made only once the create has failed for lack of one, so the usual
            // case costs no checks.
            if (ErrCode rc = LmsMakeDirs(lms, lms->LastFile)) return rc;
            e = lmsos::open(lms->LastFile, lmsos::Open::CreateExclusive, fd);
        }
        if (e == EEXIST) {
            lms->Errno = e;
            return LmsErrFileExists;
        }
        // The directories exist by now, so a remaining ENOENT is reported as a general file error
        // rather than as a file not found.
        if (e) return map_open_error(lms, e == ENOENT ? EIO : e);
        // Closed before note_written, which then sees descriptor 0 and files the path under
        // writtenFiles.
        if (mode == 5) {
            lmsos::close(*fd);
            *fd = 0;
        }
        note_written(lms, *fd, opened, true);
        if (mode == 5) return 0;
        break;
    }
    default:
        return LmsErrBadOpenMode;
    }
    lms->LastFd = *fd;
    trace_file(lms, "LmsOpenfile. Fd=" + std::to_string(*fd) + "\n\r");
    return 0;
}

// *fd becomes 0 even when the close fails, so a second call does nothing.
ErrCode LmsCloseFd(LmsHandle* lms, int16_t* fd) {
    int e = 0;
    if (*fd > 0) {
        lms->LastFd = *fd;
        lms_written_closing(lms, *fd);
        e = lmsos::close(*fd);
    }
    *fd = 0;
    if (e) {
        lms->Errno = e;
        return LmsErrFile;
    }
    return 0;
}

// A partial read is a success with the smaller count in got. When nothing is read the result is
// LmsErrEndOfFile and got is left untouched, so callers set it to 0 beforehand. A read error sets
// it to -1.
ErrCode LmsReadRaw(LmsHandle* lms, int16_t fd, int64_t offset, void* buf, int32_t size,
                   int32_t* got) {
    lms->NumReads = wrap_add(lms->NumReads, 1);
    lms->LastFd = fd;
    if (size < 0) return LmsErrBadArgument;
    size_t n = 0;
    int e = lmsos::read_at(fd, offset, buf, static_cast<size_t>(size), &n);
    if (e) {
        lms->Errno = e;
        if (got) *got = -1;
        return LmsErrRead;
    }
    if (n == 0 && size > 0) return LmsErrEndOfFile;
    if (got) *got = static_cast<int32_t>(n);
    return 0;
}

// What the handle knows of its data and index files follows its own writes.
static void lms_written_at(LmsHandle* lms, int16_t fd, int64_t offset, int64_t end) {
    // A negative offset or end stands for an unknown extent, and everything remembered about that
    // file is then dropped.
    if (fd <= 0) return;
    if (fd == lms->BitmapFD) {
        lms->bitmapBlockKnown = false;
        lms->bitmapFreeFrom = 0;
    }
    if (fd == lms->DataFD && (offset < 0 || offset < LmsDataHeaderSize))
        lms->dataHeaderKnown = false;
    if (fd == lms->InxFD) {
        if (offset < 0 || offset < LmsIndexHeaderSize) lms->indexHeaderKnown = false;
        if (offset < 0 || end < 0)
            lms->indexFileSize = -1;
        else if (lms->indexFileSize >= 0)
            lms->indexFileSize = std::max(lms->indexFileSize, end);
    }
}

ErrCode LmsWriteRaw(LmsHandle* lms, int16_t fd, int64_t offset, const void* buf, int32_t size) {
    lms->NumWrites = wrap_add(lms->NumWrites, 1);
    ++lms->fileChanges;
    lms->LastFd = fd;
    if (size < 0) return LmsErrBadArgument;
    // Forgetting comes before the write. Callers that know the new content, such as
    // LmsWriteDataHeader, set their flag again after success.
    lms_written_at(lms, fd, offset, offset < 0 ? -1 : offset + size);
    int e = lmsos::write_at(fd, offset, buf, static_cast<size_t>(size));
    // A failed write may have changed part of the file, so nothing remembered about it is kept.
    if (e) lms_written_at(lms, fd, -1, -1);
    if (e) {
        lms->Errno = e;
        return LmsErrWrite;
    }
    return 0;
}

ErrCode LmsSetSize(LmsHandle* lms, int16_t fd, int64_t size) {
    ++lms->fileChanges;
    // A resize can cut off any part, so it is treated as a change of unknown extent.
    lms_written_at(lms, fd, -1, -1);
    if (int e = lmsos::set_size(fd, size)) {
        lms->Errno = e;
        return LmsErrFile;
    }
    return 0;
}

// Takes a name relative to lms->Path and holds the call's lock during the open. LmsOpenPath takes
// a whole path instead and does not lock.
TBX_EXPORT ErrCode TBXAPI LmsOpenFile(LmsHandle* lms, int16_t* fd, const char* name, int16_t mode) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!fd) return lms_keep(LmsErrBadArgument);
    *fd = 0;
    if (!lms_name_inside(name)) return lms_keep(LmsErrBadArgument);
    LmsCall call(lms, -1, false);
    call.lock();
    return call.done(LmsOpenfile(lms, fd, lms->Path.c_str(), name, mode));
}

TBX_EXPORT ErrCode TBXAPI LmsOpenPath(LmsHandle* lms, int16_t* fd, const char* path, int16_t mode) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!fd) return lms_keep(LmsErrBadArgument);
    *fd = 0;
    if (!path || !*path) return lms_keep(LmsErrNoPath);
    LmsCall call(lms, -1, false);
    return call.done(LmsOpenfile(lms, fd, nullptr, path, mode));
}

TBX_EXPORT ErrCode TBXAPI LmsCloseFile(LmsHandle* lms, int16_t* fd) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (fd) return lms_keep(LmsCloseFd(lms, fd));
    return 0;
}

// A null buffer is accepted when size is 0. The offset here has 32 bits, while LmsReadRaw takes
// 64.
TBX_EXPORT ErrCode TBXAPI LmsReadData(LmsHandle* lms, int16_t fd, int32_t offset, void* buf,
                                      int32_t size, int32_t* got) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!buf && size > 0) return lms_keep(LmsErrBadArgument);
    return lms_keep(LmsReadRaw(lms, fd, offset, buf, size, got));
}

TBX_EXPORT ErrCode TBXAPI LmsWriteData(LmsHandle* lms, int16_t fd, int32_t offset, const void* buf,
                                       int32_t size) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!buf && size > 0) return lms_keep(LmsErrBadArgument);
    return lms_keep(LmsWriteRaw(lms, fd, offset, buf, size));
}

// Reopens one of the four store files and keeps its descriptor number, so copies of that number
// stay valid. Any other descriptor is refused, because its name is not known here.
TBX_EXPORT ErrCode TBXAPI LmsReOpen(LmsHandle* lms, int16_t* fd) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!fd || *fd <= 0) return lms_keep(LmsErrBadArgument);
    const char* name = nullptr;
    if (*fd == lms->InxFD)
        name = "lms.inx";
    else if (*fd == lms->DataFD)
        name = "lms.dta";
    else if (*fd == lms->BitmapFD)
        name = "lms.bit";
    else if (*fd == lms->FldInxFD)
        name = "lms.fld";
    else
        return lms_keep(LmsErrBadArgument);
    trace_file(lms, "_LmsReOpen. Fd=" + std::to_string(*fd) + ". F=" + name + "\n\r");
    lms->LastFd = *fd;
    int16_t fresh = 0;
    // Open the new handle first: the old number stays valid on failure.
    ErrCode rc = LmsOpenfile(lms, &fresh, lms->Path.c_str(), name, lms->Access == 1 ? 1 : 2, true);
    if (rc) return lms_keep(rc);
    // Puts the fresh file under the old number. If that fails, the fresh descriptor is closed so
    // it does not leak.
    if (int e = lmsos::move_to(fresh, *fd)) {
        LmsCloseFd(lms, &fresh);
        lms->Errno = e;
        return lms_keep(LmsErrFile);
    }
    // The store's own files are LmsCommit's.
    lms->writingFds.erase(fresh);
    // The file behind the number may differ from what was read before, so remembered headers are
    // read again when next needed.
    lms_forget_headers(lms);
    trace_file(lms, "LmsReOpen. NewFd=" + std::to_string(*fd) + "\n\r");
    return 0;
}

// which selects files by bit: 1 index, 2 data, 4 bitmap, 8 folder index. A value of 6 means data
// and bitmap, and null means all four. Files that are not open are skipped.
TBX_EXPORT ErrCode TBXAPI LmsCommit(LmsHandle* lms, const int16_t* which) {
    LmsCall call(lms, 34);
    if (call.status()) return call.status();
    int32_t strategy = lms->CommitStrategy & 31;
    if (strategy == 0) return 0;
    int sel = which ? *which : 15;
    int16_t* fds[4] = {&lms->InxFD, &lms->DataFD, &lms->BitmapFD, &lms->FldInxFD};
    for (int i = 0; i < 4; ++i) {
        if (!(sel & (1 << i)) || *fds[i] <= 0) continue;
        // Strategy 1 closes and reopens the file, strategy 2 flushes it through its descriptor,
        // and 0 returned above without doing either.
        if (strategy == 1) {
            if (ErrCode rc = LmsReOpen(lms, fds[i])) return call.done(rc);
        } else if (strategy == 2) {
            if (int e = lmsos::commit(*fds[i])) {
                lms->Errno = e;
                return call.done(LmsErrFile);
            }
        }
    }
    return 0;
}

// Switching in either direction empties the lists, so LmsCommitWritten has to run before tracking
// is turned off or the noted names are lost.
void LmsTrackWrites(LmsHandle* lms, bool on) {
    if (!lms_handle_valid(lms)) return;
    lms->trackWrites = on;
    lms->writingFds.clear();
    lms->writtenFiles.clear();
    lms->writtenDirs.clear();
}

// Flushes what the batch wrote. On failure the lists are kept, so the call can be repeated.
ErrCode LmsCommitWritten(LmsHandle* lms) {
    LmsCall call(lms, 34);
    if (call.status()) return call.status();
    auto failed = [&](int e) {
        lms->Errno = e;
        return call.done(LmsErrFile);
    };
    if (int e = FaultPoint("file.commit")) return failed(e);
    // Files still open (folder lists among them) are flushed through their
    // handles, the others and the directories by name.
    std::set<int16_t> open;
    for (const auto& [fd, file] : lms->writingFds)
        open.insert(fd);
    // Open folder lists are added whether or not they were noted; the set keeps a descriptor found
    // in both places from being flushed twice.
    for (const LmsFolderSlot& s : lms->folderSlots)
        if (s.folderNo >= 0 && s.fd > 0) open.insert(s.fd);
    for (int16_t fd : open)
        if (int e = lmsos::commit(fd)) return failed(e);
    std::vector<std::string> names(lms->writtenFiles.begin(), lms->writtenFiles.end());
    names.insert(names.end(), lms->writtenDirs.begin(), lms->writtenDirs.end());
    if (int e = lmsos::commit_paths(names)) return failed(e);
    // writingFds stays, because those files are still open and may be written again before they
    // close.
    lms->writtenFiles.clear();
    lms->writtenDirs.clear();
    return 0;
}

// Deletes the files matching a pattern below lms->Path; finding none is a success. The first real
// failure ends the loop, leaving the remaining matches in place.
ErrCode LmsDeleteFilesIn(LmsHandle* lms, const std::string& pattern) {
    std::string full = lms_join(lms->Path, pattern);
    lms->LastFile = full;
    size_t cut = full.find_last_of("\\/");
    std::string dir = cut == std::string::npos ? std::string() : full.substr(0, cut);
    std::string name = cut == std::string::npos ? full : full.substr(cut + 1);
    // A base name without a dot stands for all its extensions, so abc becomes abc.*. LmsPurgeEntry
    // relies on this to remove an entry's files.
    if (name.find('.') == std::string::npos) name += ".*";
    std::vector<std::string> found;
    if (int e = lmsos::find(dir, name, &found)) return err_runtime(e);
    if (found.empty()) {
        // With no match the name is tried as it was given, without the added extension.
        int e = lmsos::remove_file(full);
        return (e == 0 || e == ENOENT || e == ENOTDIR) ? 0 : err_runtime(e);
    }
    for (const std::string& f : found) {
        int e = lmsos::remove_file(lms_join(dir, f));
        // A file that vanished after the search counts as deleted.
        if (e && e != ENOENT) return err_runtime(e);
    }
    return 0;
}

TBX_EXPORT ErrCode TBXAPI LmsDeleteFiles(LmsHandle* lms, const char* pattern) {
    if (!lms_handle_valid(lms)) return lms_keep(LmsErrBadHandle);
    if (!lms_name_inside(pattern)) return lms_keep(LmsErrBadArgument);
    LmsCall call(lms, -1, false);
    call.lock();
    return call.done(LmsDeleteFilesIn(lms, pattern));
}

ErrCode LmsDiskSpace(LmsHandle* lms, int32_t* kilobytes) {
    uint64_t bytes = 0;
    // A test's fault hook answers ENOSPC for a disk with 1 KB free, any
    // other value for a query that fails.
    if (int e = FaultPoint("disk.free")) {
        if (e != ENOSPC) return err_runtime(e);
        bytes = 1024;
    } else if (int e = lmsos::disk_free(lms->Path, &bytes)) {
        return err_runtime(e);
    }
    // Rounds down to whole kilobytes, so 5000 bytes give 4. Larger disks are capped at INT32_MAX,
    // as the result has 32 bits.
    uint64_t kb = bytes / 1024;
    *kilobytes = kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb);
    return 0;
}
