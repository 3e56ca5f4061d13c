#include "command/archive_commit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/execute.h"
#include "command/temp_file.h"
#include "unlha_errors.h"

namespace unlha {

namespace {

constexpr std::size_t kHeld = 2;   // header bytes withheld until the commit
constexpr std::uint64_t kSector = 512;   // the smallest unit a disk writes whole

std::string folderOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

[[noreturn]] void throwWrite(const IoError &e) {
    throw CommandError(writeErrorCode(e.err), e.what());
}

// Makes a rename or link durable; some file systems cannot sync a folder (EINVAL).
void syncFolder(const std::string &dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        int err = errno;
        ::close(fd);
        throw IoError(err, "sync " + dir);
    }
    ::close(fd);
}

// A FileWriter that passes every write on except the bytes at [held, held + kHeld), which go
// to disk as zeros and are kept for the commit. The member writer writes a header in place
// after its data; this way the header's first bytes never reach the file before the commit.
class HoldingWriter : public FileWriter {
public:
    HoldingWriter(int fd, std::uint64_t offset) : FileWriter(fd, offset), held_(offset) {}
    void write(const std::uint8_t *buf, std::size_t n) override {
        const std::uint64_t at = position();
        if (at >= held_ + kHeld || at + n <= held_) {
            FileWriter::write(buf, n);
            return;
        }
        std::vector<std::uint8_t> copy(buf, buf + n);
        for (std::uint64_t i = std::max(at, held_); i < std::min(at + n, held_ + kHeld); ++i) {
            bytes_[i - held_] = copy[i - at];
            copy[i - at] = 0;
        }
        FileWriter::write(copy.data(), n);
    }
    const std::uint8_t *heldBytes() const { return bytes_; }

private:
    std::uint64_t held_;
    std::uint8_t bytes_[kHeld] = {0, 0};
};

// Stores one file at out.position(), turning source failures into their codes.
MemberHeader storeFile(FileWriter &out, const SourceFile &f, WriteContext &ctx) {
    const auto total = static_cast<std::uint64_t>(f.st.st_size);
    MemberWriteOptions mo = ctx.member;
    Output &report = ctx.out;
    // A file that does not shrink is read a second time to be stored: never report going back.
    std::uint64_t shown = 0;
    mo.progress = [&report, &shown, total](std::uint64_t done) {
        if (done <= shown) return;
        shown = done;
        report.progress(done, total);
    };
    report.progress(0, total);
    MemberHeader h;
    try {
        h = writeMember(out, f.path, f.memberName, mo);
    } catch (const IoError &e) {
        if (!isSourceError(e)) throwWrite(e);
        throw CommandError(e.err == ENOENT || e.err == ENOTDIR ? UNLHA_ERROR_FILE_NOT_FOUND
                                                               : UNLHA_ERROR_FILE_READ,
                           e.what());
    } catch (const HeaderError &e) {
        throw CommandError(UNLHA_ERROR_HEADER, f.path + ": " + e.what());
    }
    report.progress(h.originalSize, h.originalSize);
    report.line("stored " + f.memberName + " (" + h.methodId + ", " + std::to_string(h.originalSize) +
                " -> " + std::to_string(h.packedSize) + " bytes)");
    return h;
}

// In place, the file is cut after the mark: nothing may follow it (bytes of an abandoned
// attempt, old leftovers). A fresh temporary file has nothing after it to cut.
void writeEndMark(FileWriter &out, bool inPlace) {
    const std::uint8_t mark = 0;
    out.write(&mark, 1);
    if (inPlace) out.truncateHere();
    else out.flush();
}

// Copies an old member's header and data unchanged.
void copyMember(ArchiveSource &old, const MemberHeader &h, FileWriter &out) {
    std::vector<std::uint8_t> buf(256 * 1024);
    std::uint64_t pos = h.headerOffset, end = h.endOffset();
    while (pos < end) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end - pos));
        std::size_t got;
        try {
            got = old.readAt(pos, buf.data(), want);
        } catch (const IoError &e) {
            throw CommandError(UNLHA_ERROR_ARCHIVE_READ, e.what());
        }
        if (got != want) throw CommandError(UNLHA_ERROR_DAMAGED, "archive ends inside " + h.path);
        out.write(buf.data(), got);
        pos += got;
    }
}

// The work folder when it lies on the archive's file system, else the archive's folder.
std::string tempFolder(const std::string &archive, const std::string &workDir) {
    const std::string dir = folderOf(archive);
    if (workDir.empty()) return dir;
    struct stat w, a;
    if (stat(workDir.c_str(), &w) == 0 && S_ISDIR(w.st_mode) && stat(dir.c_str(), &a) == 0 && w.st_dev == a.st_dev)
        return workDir;
    return dir;
}

// `make(dir)` in the work folder (see tempFolder), else beside the archive: an unwritable
// work folder is no reason to fail.
template <typename Make> TempFile createTemp(const std::string &archive, const std::string &workDir, Make make) {
    const std::string dir = folderOf(archive);
    const std::string chosen = tempFolder(archive, workDir);
    if (chosen != dir) {
        try {
            return make(chosen);
        } catch (const IoError &e) {
            if (e.err == EWOULDBLOCK) throw CommandError(UNLHA_ERROR_LOCKED, archive + ": another writer is creating it");
        }
    }
    try {
        return make(dir);
    } catch (const IoError &e) {
        if (e.err == EWOULDBLOCK) throw CommandError(UNLHA_ERROR_LOCKED, archive + ": another writer is creating it");
        throw CommandError(writeErrorCode(e.err), archive + ": cannot write in " + dir + ": " +
                                                      std::strerror(e.err));
    }
}

// Writes pieces (or files) into the temporary file `t` and syncs it: the data is on disk
// before any name leads to it.
template <typename Fill> TempFile writeTemp(TempFile t, Fill fill) {
    try {
        FileWriter w(t.file.fd(), 0);
        fill(w);
        writeEndMark(w, false);
        w.sync();
    } catch (const IoError &e) {
        discard(t);
        throwWrite(e);
    } catch (...) {
        discard(t);
        throw;
    }
    return t;
}

} // namespace

void appendInPlace(int fd, const ArchiveScan &scan, const std::vector<const SourceFile *> &files,
                   WriteContext &ctx) {
    const std::uint64_t oldSize = scan.fileSize;
    const std::uint64_t start = scan.endOffset;
    // The end mark and what follows it (normally nothing; sector padding from some tools),
    // so that a failure can put every byte back. Beyond 1 MiB only length is restored:
    // bytes that far after the mark mean nothing to any reader.
    std::vector<std::uint8_t> oldTail(static_cast<std::size_t>(std::min<std::uint64_t>(oldSize - start, 1 << 20)));
    try {
        if (readAt(fd, start, oldTail.data(), oldTail.size()) != oldTail.size())
            throw IoError(EIO, "archive changed while locked");
    } catch (const IoError &e) {
        throw CommandError(UNLHA_ERROR_ARCHIVE_READ, e.what());
    }
    try {
        // The end mark (or end of file) becomes `00 00` before anything else is written.
        const std::uint8_t zeros[kHeld] = {0, 0};
        writeAt(fd, start, zeros, kHeld);
        HoldingWriter w(fd, start);
        for (const SourceFile *f : files) storeFile(w, *f, ctx);
        writeEndMark(w, true);
        w.sync();
        writeAt(fd, start, w.heldBytes(), kHeld);   // the commit
        // Two bytes on either side of a sector boundary may reach the disk one without the
        // other: then the commit is synced at once, so that only a power cut in that very
        // moment could tear it. Otherwise one sector holds both, whenever it is written.
        if (start % kSector == kSector - 1 && fdatasync(fd) != 0) throw IoError(errno, "sync");
    } catch (...) {
        // Back to the old archive: only bytes from its end mark on have changed.
        bool restored = ::pwrite(fd, oldTail.data(), oldTail.size(), static_cast<off_t>(start)) ==
                        static_cast<ssize_t>(oldTail.size());
        restored = ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0 && restored;
        if (restored) (void)fdatasync(fd);
        try {
            throw;
        } catch (const IoError &e) {
            throwWrite(e);
        }
    }
}

void rewriteArchive(const std::string &archive, ArchiveSource &old, const struct stat &oldStat,
                    const std::vector<Piece> &pieces, WriteContext &ctx) {
    TempFile t = writeTemp(createTemp(archive, ctx.workDir,
                                      [&](const std::string &dir) {
                                          return createRewriteTemp(dir, archive, oldStat.st_ino);
                                      }),
                           [&](FileWriter &w) {
                               for (const Piece &p : pieces) {
                                   if (p.old) copyMember(old, *p.old, w);
                                   else storeFile(w, *p.file, ctx);
                               }
                           });
    try {
        // Keep the archive's permissions and, where allowed, its owner.
        // (File systems without Unix modes refuse the change; there it means nothing.)
        struct stat now;
        if (fstat(t.file.fd(), &now) != 0) throw IoError(errno, "fstat");
        if ((now.st_mode & 07777) != (oldStat.st_mode & 07777) && fchmod(t.file.fd(), oldStat.st_mode & 07777) != 0 &&
            errno != EPERM && errno != ENOTSUP)
            throw IoError(errno, "chmod");
        if ((now.st_uid != oldStat.st_uid || now.st_gid != oldStat.st_gid) &&
            fchown(t.file.fd(), oldStat.st_uid, oldStat.st_gid) != 0) {
            // not the owner's to give away, or a file system without owners: keep ours
        }
        if (::rename(t.path.c_str(), archive.c_str()) != 0) {
            const int err = errno;
            if (err == EXDEV && !ctx.workDir.empty()) {   // one file system, two mounts
                discard(t);
                WriteContext beside{ctx.member, std::string(), ctx.out, ctx.lockWaitMs};
                rewriteArchive(archive, old, oldStat, pieces, beside);
                return;
            }
            throw IoError(err, "rename " + archive);
        }
        t.path.clear();
    } catch (const IoError &e) {
        discard(t);
        throwWrite(e);
    }
}

bool createArchive(const std::string &archive, const std::vector<const SourceFile *> &files, WriteContext &ctx) {
    TempFile t = writeTemp(createTemp(archive, ctx.workDir,
                                      [&](const std::string &dir) {
                                          return createNewTemp(dir, archive, ctx.lockWaitMs);
                                      }),
                           [&](FileWriter &w) {
                               for (const SourceFile *f : files) storeFile(w, *f, ctx);
                           });
    try {
        // Never replace an archive another writer made meanwhile.
        return linkNewArchive(t, archive);
    } catch (const IoError &e) {
        if (e.err == EXDEV && !ctx.workDir.empty()) {
            WriteContext beside{ctx.member, std::string(), ctx.out, ctx.lockWaitMs};
            return createArchive(archive, files, beside);
        }
        throwWrite(e);
    }
}

void removeArchive(const std::string &archive) {
    if (::unlink(archive.c_str()) != 0) throwWrite(IoError(errno, "remove " + archive));
}

void makeDurable(const std::string &archive) {
    try {
        FileHandle f = FileHandle::open(archive, O_RDONLY);
        if (fdatasync(f.fd()) != 0) throw IoError(errno, "sync " + archive);
        syncFolder(folderOf(archive));
    } catch (const IoError &e) {
        throwWrite(e);
    }
}

} // namespace unlha
