#include "command/archive_commit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/archive_lock.h"
#include "command/temp_file.h"
#include "command/execute.h"
#include "command/list.h"
#include "format/file_calls.h"
#include "format/names.h"
#include "unlha_errors.h"

namespace unlha {

namespace {

constexpr std::size_t kHeld = 2; // header bytes withheld until the commit

std::string folderOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

[[noreturn]] void throwWrite(const IoError &e)
{
    throw CommandError(writeErrorCode(e.err), e.what());
}

void syncFd(int fd)
{
    if (sys::fdatasync(fd) != 0)
        throw IoError(errno, "sync");
}

// Makes a rename or link durable; some file systems cannot sync a folder (EINVAL).
void syncFolder(const std::string &dir)
{
    int fd = sys::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (sys::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        int err = errno;
        sys::close(fd);
        throw IoError(err, "sync " + dir);
    }
    sys::close(fd);
}

// A FileWriter that passes every write on except the bytes at [held, held + kHeld), which go
// to disk as zeros and are kept for the commit. The member writer writes a header in place
// after its data; this way the header's first bytes never reach the file before the commit.
class HoldingWriter : public FileWriter {
public:
    HoldingWriter(int fd, std::uint64_t offset)
        : FileWriter(fd, offset),
          held_(offset)
    {}
    void write(const std::uint8_t *buf, std::size_t n) override
    {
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

// The Shift-JIS paths of one archive's members, so that no two members look alike to a
// reader that ignores the Unicode name headers (and to DOS and Windows, letters of either
// case). Every prefix of a stored path has an owner, the exact UTF-8 prefix it stands for. A
// name Shift-JIS cannot hold takes its fallback, or when another owner has that, the next
// bump of its suffix that is free; names Shift-JIS holds are never changed.
class LegacyNames {
public:
    // Old members that stay, and the new members' leading components that Shift-JIS holds
    // (so that a fallback never takes a plain name, whichever comes first).
    LegacyNames(const std::vector<const MemberHeader *> &old, const std::vector<const SourceFile *> &files)
    {
        for (const MemberHeader *h : old) {
            const std::vector<std::string> utf8 = splitPlainPath(h->path, "/");
            const std::vector<std::string> legacy = splitCp932Path(h->legacyPath, "\xFF\\/");
            for (std::size_t i = 0; i < std::min(utf8.size(), legacy.size()); ++i)
                owners_.emplace(legacyPathKey(join(legacy, i + 1)), join(utf8, i + 1));
        }
        for (const SourceFile *f : files) {
            const std::vector<std::string> utf8 = splitPlainPath(f->memberName, "/");
            std::string legacy;
            for (std::size_t i = 0; i < utf8.size(); ++i) {
                const Cp932Text t = utf8ToCp932(utf8[i]);
                if (!t.exact)
                    break;
                legacy += (i ? "/" : "") + t.bytes;
                owners_.emplace(legacyPathKey(legacy), join(utf8, i + 1));
            }
        }
    }

    // The Shift-JIS path (CP932 bytes, '/' between components) for a new member; `exact` is
    // cleared when some component is a fallback.
    std::string assign(const std::string &memberName, bool &exact)
    {
        const std::vector<std::string> utf8 = splitPlainPath(memberName, "/");
        std::string legacy;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const std::string owner = join(utf8, i + 1);
            Cp932Text t = cp932FallbackName(utf8[i]);
            exact = exact && t.exact;
            std::string candidate = legacy + (i ? "/" : "") + t.bytes;
            for (std::uint16_t bump = 1; !t.exact && !isFree(candidate, owner); ++bump) {
                if (bump == 0)
                    throw CommandError(UNLHA_ERROR_HEADER, memberName + ": no free Shift-JIS fallback name");
                t = cp932FallbackName(utf8[i], bump);
                candidate = legacy + (i ? "/" : "") + t.bytes;
            }
            owners_.emplace(legacyPathKey(candidate), owner);
            legacy = candidate;
        }
        return legacy;
    }

private:
    static std::string join(const std::vector<std::string> &parts, std::size_t n)
    {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += (i ? "/" : "") + parts[i];
        return out;
    }
    bool isFree(const std::string &legacy, const std::string &owner) const
    {
        auto it = owners_.find(legacyPathKey(legacy));
        return it == owners_.end() || it->second == owner;
    }

    std::map<std::string, std::string> owners_; // legacyPathKey -> exact UTF-8 path
};

// Stores one file at out.position(), turning source failures into their codes.
MemberHeader storeFile(FileWriter &out, const SourceFile &f, WriteContext &ctx, LegacyNames &names)
{
    const auto total = S_ISDIR(f.st.st_mode) ? 0 : static_cast<std::uint64_t>(f.st.st_size);
    MemberWriteOptions mo = ctx.member;
    Output &report = ctx.out;
    // A file that does not shrink is read a second time to be stored: never report going back.
    std::uint64_t shown = 0;
    mo.progress = [&report, &shown, total](std::uint64_t done) {
        if (done <= shown)
            return;
        shown = done;
        report.progress(done, total);
    };
    report.progress(0, total);
    ReadSource read;
    if (ctx.read)
        mo.readAs = &read.st;
    bool exact = true;
    std::string fallback;
    if (!mo.utf8Names) {
        mo.legacyPath = names.assign(f.memberName, exact);
        fallback = cp932ToUtf8(mo.legacyPath);
    }
    MemberHeader h;
    try {
        h = writeMember(out, f.path, f.memberName, mo);
    } catch (const IoError &e) {
        if (!isSourceError(e))
            throwWrite(e);
        throw CommandError(e.err == ENOENT || e.err == ENOTDIR ? UNLHA_ERROR_FILE_NOT_FOUND : UNLHA_ERROR_FILE_READ,
                           e.what());
    } catch (const HeaderError &e) {
        throw CommandError(UNLHA_ERROR_HEADER, f.path + ": " + e.what());
    }
    report.progress(h.originalSize, h.originalSize);
    if (ctx.read) {
        read.storedBytes = h.originalSize;
        (*ctx.read)[&f] = read;
    }
    // A name Shift-JIS cannot hold: other readers see its fallback, "_" and a suffix. Header
    // level 0 keeps only that; levels 1 and 2 add the exact name for Unicode-aware readers.
    std::string storedAs = f.memberName;
    if (!mo.utf8Names) {
        if (!exact && mo.headerLevel == 0) {
            storedAs = fallback;
            report.warning("warning: " + printableName(f.memberName) +
                           ": Shift-JIS cannot hold this name at header "
                           "level 0 (-h1, -h2 or -jU can); stored as " +
                           printableName(storedAs));
        } else if (!exact) {
            report.warning(
                printableName(f.memberName) +
                ": Shift-JIS cannot hold this name; the exact name is stored for Unicode-aware readers only, "
                "others show " +
                printableName(fallback));
        }
    }
    report.line("stored " + printableName(storedAs) + " (" + h.methodId + ", " + std::to_string(h.originalSize) +
                " -> " + std::to_string(h.packedSize) + " bytes)");
    return h;
}

void writeEndMark(FileWriter &out)
{
    const std::uint8_t mark = 0;
    out.write(&mark, 1);
    out.truncateHere(); // nothing after the mark: bytes of an abandoned attempt, old leftovers
}

// Copies an old member's header and data unchanged.
void copyMember(ArchiveSource &old, const MemberHeader &h, FileWriter &out)
{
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
        if (got != want)
            throw CommandError(UNLHA_ERROR_DAMAGED, "archive ends inside " + h.path);
        out.write(buf.data(), got);
        pos += got;
    }
}

// The archive's temporary file in `dir`, locked: for a rewrite (archiveInode != 0) the one
// name of that archive's rewrites, for a new archive the one name its creators take turns
// on (command/temp_file.h). Either way a leftover is found by its name, not by listing the
// folder.
TempFile createTempIn(const std::string &dir, const std::string &archive, ino_t archiveInode, int waitMs)
{
    if (archiveInode == 0)
        return createNamedNewTemp(dir, archive, waitMs);
    TempFile t = createRewriteTemp(dir, archive, archiveInode);
    try {
        lockNewFile(t.file.fd());
    } catch (...) {
        discard(t);
        throw;
    }
    return t;
}

// The work folder when it lies on the archive's file system, else the archive's folder.
TempFile createTemp(const std::string &archive, const std::string &workDir, ino_t archiveInode, int waitMs)
{
    const std::string dir = folderOf(archive);
    if (!workDir.empty()) {
        struct stat w, a;
        if (stat(workDir.c_str(), &w) == 0 && S_ISDIR(w.st_mode) && stat(dir.c_str(), &a) == 0 &&
            w.st_dev == a.st_dev) {
            try {
                return createTempIn(workDir, archive, archiveInode, waitMs);
            } catch (const IoError &e) {
                if (e.err == EWOULDBLOCK)
                    throw CommandError(UNLHA_ERROR_LOCKED, archive + ": another writer is creating it");
                // an unwritable work folder is no reason to fail: use the archive's folder
            }
        }
    }
    try {
        return createTempIn(dir, archive, archiveInode, waitMs);
    } catch (const IoError &e) {
        if (e.err == EWOULDBLOCK)
            throw CommandError(UNLHA_ERROR_LOCKED, archive + ": another writer is creating it");
        throw CommandError(writeErrorCode(e.err), archive + ": cannot write in " + dir + ": " + std::strerror(e.err));
    }
}

// Writes pieces (or files) into a fresh temporary file, synced and locked.
template <typename Fill>
TempFile writeTemp(const std::string &archive, ino_t archiveInode, WriteContext &ctx, Fill fill)
{
    TempFile t = createTemp(archive, ctx.workDir, archiveInode, ctx.lockWaitMs);
    try {
        FileWriter w(t.file.fd(), 0);
        fill(w);
        writeEndMark(w);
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

bool canAppendInPlace(const ArchiveScan &scan)
{
    constexpr std::uint64_t kSector = 512;
    return scan.endOffset / kSector == (scan.endOffset + kHeld - 1) / kSector;
}

void appendInPlace(int fd, const ArchiveScan &scan, const std::vector<const SourceFile *> &files, WriteContext &ctx)
{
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
        // A byte after the old mark that is not zero (padding of another tool) must be zero on
        // disk before a new header is: a lost sector could pair `00 xx` with the header's
        // signature in the next one, which 7-Zip reads as a level-2 header.
        if (oldTail.size() > 1 && oldTail[1] != 0)
            syncFd(fd);
        HoldingWriter w(fd, start);
        std::vector<const MemberHeader *> old;
        for (const MemberHeader &h : scan.members)
            old.push_back(&h);
        LegacyNames names(old, files);
        for (const SourceFile *f : files)
            storeFile(w, *f, ctx, names);
        writeEndMark(w);
        w.sync();
        writeAt(fd, start, w.heldBytes(), kHeld); // the commit
        syncFd(fd);
    } catch (...) {
        // Back to the old archive: only bytes from its end mark on have changed. (After a
        // failed sync of the commit this undoes the commit too.)
        bool restored = sys::pwrite(fd, oldTail.data(), oldTail.size(), static_cast<off_t>(start)) ==
                        static_cast<ssize_t>(oldTail.size());
        restored = sys::ftruncate(fd, static_cast<off_t>(oldSize)) == 0 && restored;
        if (restored)
            (void)sys::fdatasync(fd);
        try {
            throw;
        } catch (const IoError &e) {
            throwWrite(e);
        }
    }
}

namespace {

// After the temporary file could not be renamed to the archive (errno `err`): where it was
// written in the work folder, and that lies on another mount of the archive's file system
// (EXDEV), the context that writes it beside the archive instead; none otherwise.
std::optional<WriteContext> besideTheArchive(int err, const WriteContext &ctx)
{
    if (err != EXDEV || ctx.workDir.empty())
        return std::nullopt;
    return WriteContext{ctx.member, std::string(), ctx.out, ctx.lockWaitMs, ctx.read};
}

// The temporary file has become the archive: it is no longer ours to remove, the caller
// keeps it open, and the folder's new entry is made durable.
void keepAsArchive(TempFile &t, const std::string &archive, FileHandle &newFile)
{
    t.path.clear();
    newFile = std::move(t.file);
    syncFolder(folderOf(archive));
}

} // namespace

void rewriteArchive(const std::string &archive, ArchiveSource &old, const struct stat &oldStat,
                    const std::vector<Piece> &pieces, WriteContext &ctx, FileHandle &newFile)
{
    TempFile t = writeTemp(archive, oldStat.st_ino, ctx, [&](FileWriter &w) {
        std::vector<const MemberHeader *> kept;
        std::vector<const SourceFile *> files;
        for (const Piece &p : pieces) {
            if (p.old)
                kept.push_back(p.old);
            else
                files.push_back(p.file);
        }
        LegacyNames names(kept, files);
        for (const Piece &p : pieces) {
            if (p.old)
                copyMember(old, *p.old, w);
            else
                storeFile(w, *p.file, ctx, names);
        }
    });
    try {
        // Keep the archive's permissions and, where allowed, its owner.
        // (File systems without Unix modes refuse the change; there it means nothing.)
        if (fchmod(t.file.fd(), oldStat.st_mode & 07777) != 0 && errno != EPERM && errno != ENOTSUP)
            throw IoError(errno, "chmod");
        if (fchown(t.file.fd(), oldStat.st_uid, oldStat.st_gid) != 0) {
            // not the owner's to give away, or a file system without owners: keep ours
        }
        if (sys::rename(t.path.c_str(), archive.c_str()) != 0) {
            const int err = errno;
            if (auto beside = besideTheArchive(err, ctx)) {
                discard(t);
                rewriteArchive(archive, old, oldStat, pieces, *beside, newFile);
                return;
            }
            throw IoError(err, "rename " + archive);
        }
        keepAsArchive(t, archive, newFile);
    } catch (const IoError &e) {
        discard(t);
        throwWrite(e);
    }
}

bool createArchive(const std::string &archive, const std::vector<const SourceFile *> &files, WriteContext &ctx,
                   FileHandle &newFile)
{
    TempFile t = writeTemp(archive, 0, ctx, [&](FileWriter &w) {
        LegacyNames names({}, files);
        for (const SourceFile *f : files)
            storeFile(w, *f, ctx, names);
    });
    try {
        // Never replace an archive another writer made meanwhile: RENAME_NOREPLACE, or
        // link() where the file system lacks it. The name is the next creator's once it is
        // linked in: a signal no longer removes it.
        t.registered.release();
        int r = sys::renameNoReplace(t.path.c_str(), archive.c_str());
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
            r = sys::link(t.path.c_str(), archive.c_str());
            if (r == 0)
                sys::unlink(t.path.c_str());
        }
        if (r != 0) {
            const int err = errno;
            discard(t);
            if (err == EEXIST)
                return false;
            if (auto beside = besideTheArchive(err, ctx))
                return createArchive(archive, files, *beside, newFile);
            throw IoError(err, "create " + archive);
        }
        keepAsArchive(t, archive, newFile);
    } catch (const IoError &e) {
        discard(t);
        throwWrite(e);
    }
    return true;
}

void removeArchive(const std::string &archive)
{
    try {
        if (sys::unlink(archive.c_str()) != 0)
            throw IoError(errno, "remove " + archive);
        syncFolder(folderOf(archive));
    } catch (const IoError &e) {
        throwWrite(e);
    }
}

} // namespace unlha
