#include "command/archive_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "command/archive_commit.h"
#include "command/archive_lock.h"
#include "command/execute.h"
#include "command/file_selection.h"
#include "command/list.h"
#include "format/archive_reader.h"
#include "format/file_calls.h"
#include "unlha_errors.h"

namespace unlha {

namespace {

MemberWriteOptions memberOptions(const Options &o)
{
    MemberWriteOptions m;
    m.method = o.method.value_or(Method::Lh5);
    m.forceMethod = false; // data that does not shrink is stored, whatever the method
    m.headerLevel = o.headerLevel;
    m.utf8Names = o.utf8Names;
    m.compressionLevel = o.level;
    m.threads = o.threads;
    return m;
}

// Under u a file replaces its member only when it is newer. Level 0 and 1 headers keep MS-DOS
// time, which counts in steps of two seconds.
bool isNewer(const SourceFile &f, const MemberHeader &h)
{
    const std::int64_t slack = h.level < 2 ? 1 : 0;
    return f.st.st_mtim.tv_sec > h.mtime + slack;
}

struct Plan {
    std::vector<Piece> pieces;              // the archive after the command, in order
    std::vector<const SourceFile *> added;  // files that become new members at the end
    std::vector<const SourceFile *> stored; // every file written (m deletes these)
    bool replaces = false;                  // some old member goes: rewrite needed
};

Plan planAdd(const Options &o, const ArchiveScan &scan, const FileSelection &sel, Output &out)
{
    Plan p;
    std::map<std::string, const SourceFile *> byName;
    for (const SourceFile &f : sel.files)
        byName[f.memberName] = &f;
    std::map<std::string, bool> seen;
    for (const MemberHeader &h : scan.members) {
        auto it = byName.find(h.path);
        if (it == byName.end() || seen[h.path]) {
            p.pieces.push_back({&h, nullptr});
            continue;
        }
        seen[h.path] = true;
        if (o.command == 'u' && !isNewer(*it->second, h)) {
            out.line("up to date: " + h.path);
            p.pieces.push_back({&h, nullptr});
        } else {
            p.pieces.push_back({nullptr, it->second});
            p.stored.push_back(it->second);
            p.replaces = true;
        }
    }
    for (const SourceFile &f : sel.files) {
        if (seen.count(f.memberName))
            continue;
        p.pieces.push_back({nullptr, &f});
        p.added.push_back(&f);
        p.stored.push_back(&f);
    }
    return p;
}

// Whether the path still names the file as it was read: the same file, not grown, shrunk
// or written since (log rotation puts another file in its place; a writer may append).
bool stillAsRead(const std::string &path, const ReadSource &r)
{
    struct stat now;
    if (::lstat(path.c_str(), &now) != 0)
        return false;
    const struct stat &was = r.st;
    return now.st_dev == was.st_dev && now.st_ino == was.st_ino && now.st_size == was.st_size &&
           (S_ISDIR(was.st_mode) || static_cast<std::uint64_t>(was.st_size) == r.storedBytes) &&
           now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec;
}

// m: deletes the files stored, each only while its path still names what was read; one that
// changed since is kept and reported as a file that changed while it was stored.
int deleteStoredFiles(const std::vector<const SourceFile *> &files, const ReadSources &read, Output &out)
{
    int code = 0;
    for (const SourceFile *f : files) {
        const auto it = read.find(f);
        if (it == read.end() || !stillAsRead(f->path, it->second)) {
            out.error(f->path + ": changed after it was stored: kept");
            if (code == 0)
                code = UNLHA_ERROR_FILE_READ;
            continue;
        }
        // An empty folder stored as a folder entry goes as well.
        if ((S_ISDIR(f->st.st_mode) ? ::rmdir(f->path.c_str()) : sys::unlink(f->path.c_str())) != 0) {
            out.error(f->path + ": cannot delete: " + std::strerror(errno));
            if (code == 0)
                code = UNLHA_ERROR_DELETE_SOURCE;
        }
    }
    return code;
}

struct Session {
    const Options &o;
    Output &out;
    FileHandle newFile; // a file this command put in place, locked until the end
    ReadSources read;   // the files stored, as read (m compares them before deleting)

    int fail(int code, const std::string &message)
    {
        out.error(message);
        return code;
    }

    // The result code and message of a lock that was not taken (another writer holds the
    // archive, it cannot be opened, it is no file); 0 when it was taken or the archive is
    // missing, which the commands treat differently.
    int lockFailure(const LockedArchive &lock)
    {
        switch (lock.status) {
        case LockedArchive::Busy: return fail(UNLHA_ERROR_LOCKED, o.archive + ": another writer holds it");
        case LockedArchive::Failed: return fail(writeErrorCode(lock.err), o.archive + ": " + std::strerror(lock.err));
        case LockedArchive::NotFile: return fail(UNLHA_ERROR_NOT_ARCHIVE, o.archive + ": not a file");
        default: return 0;
        }
    }

    // Reads the member list; a foreign or damaged archive is not changed (code set).
    ArchiveScan scan(FileSource &src, int &code)
    {
        ArchiveScan s;
        try {
            s = scanArchive(src);
        } catch (const IoError &e) {
            code = fail(UNLHA_ERROR_ARCHIVE_READ, o.archive + ": " + e.what());
            return s;
        }
        if (s.status == ArchiveScan::Status::NotArchive)
            code = fail(UNLHA_ERROR_NOT_ARCHIVE, o.archive + ": not an LHA archive");
        else if (s.status == ArchiveScan::Status::Damaged)
            code = fail(UNLHA_ERROR_DAMAGED, o.archive + ": " + s.error);
        else if (s.archiveOffset != 0)
            code = fail(UNLHA_ERROR_NOT_ARCHIVE, o.archive + ": a self-extracting archive (a program with an "
                                                             "archive after it): it is read, never changed");
        return s;
    }

    int done(const FileSelection &sel, const std::vector<const SourceFile *> &stored)
    {
        if (o.command == 'm') {
            int code = deleteStoredFiles(stored, read, out);
            if (code != 0)
                return code;
        }
        return sel.leftOut;
    }

    int add()
    {
        WriteContext ctx{memberOptions(o), o.workDir, out};
        if (o.command == 'm')
            ctx.read = &read;
        // Another writer may create the archive while this one prepares a new one; then this
        // one starts over and appends. A name that keeps appearing and vanishing ends it.
        for (int attempt = 0;; ++attempt) {
            if (attempt == 10)
                return fail(UNLHA_ERROR_LOCKED, o.archive + ": other writers keep changing it");
            read.clear(); // files of an attempt given up
            LockedArchive lock = lockArchive(o.archive, o.lockWaitMs);
            if (const int code = lockFailure(lock))
                return code;

            struct stat archiveStat {};
            const bool exists = lock.status == LockedArchive::Locked;
            if (exists && fstat(lock.file.fd(), &archiveStat) != 0)
                return fail(UNLHA_ERROR_ARCHIVE_READ, o.archive + ": " + std::strerror(errno));
            FileSelection sel = selectFiles(o, exists ? &archiveStat : nullptr, out);
            if (sel.code != 0)
                return fail(sel.code, sel.message);

            if (!exists) {
                if (sel.files.empty()) {
                    if (sel.leftOut > 0)
                        return sel.leftOut; // nothing to store: no archive
                    return fail(UNLHA_ERROR_NOTHING, "no files to store");
                }
                std::vector<const SourceFile *> all;
                for (const SourceFile &f : sel.files)
                    all.push_back(&f);
                if (!createArchive(o.archive, all, ctx, newFile))
                    continue; // appeared: append
                return done(sel, all);
            }

            FileSource src(lock.file.fd());
            int code = 0;
            ArchiveScan s = scan(src, code);
            if (code != 0)
                return code;
            Plan plan = planAdd(o, s, sel, out);
            if (plan.replaces || (!plan.added.empty() && !canAppendInPlace(s)))
                rewriteArchive(o.archive, src, archiveStat, plan.pieces, ctx, newFile);
            else if (!plan.added.empty())
                appendInPlace(lock.file.fd(), s, plan.added, ctx);
            return done(sel, plan.stored);
        }
    }

    int remove()
    {
        LockedArchive lock = lockArchive(o.archive, o.lockWaitMs);
        if (lock.status == LockedArchive::Missing)
            return fail(UNLHA_ERROR_NO_ARCHIVE, o.archive + ": no such archive");
        if (const int code = lockFailure(lock))
            return code;
        struct stat archiveStat {};
        if (fstat(lock.file.fd(), &archiveStat) != 0)
            return fail(UNLHA_ERROR_ARCHIVE_READ, o.archive + ": " + std::strerror(errno));
        FileSource src(lock.file.fd());
        int code = 0;
        ArchiveScan s = scan(src, code);
        if (code != 0)
            return code;

        std::vector<Piece> kept;
        std::vector<const MemberHeader *> deleted;
        for (const MemberHeader &h : s.members) {
            if (memberSelected(o.files, h))
                deleted.push_back(&h);
            else
                kept.push_back({&h, nullptr});
        }
        if (deleted.empty())
            return fail(UNLHA_ERROR_NOTHING, "no member matches");
        WriteContext ctx{memberOptions(o), o.workDir, out};
        if (kept.empty())
            removeArchive(o.archive); // an archive without members is no archive
        else
            rewriteArchive(o.archive, src, archiveStat, kept, ctx, newFile);
        // Only now is it done: a failed rewrite has deleted nothing.
        for (const MemberHeader *h : deleted)
            out.line("deleted " + displayName(*h));
        return 0;
    }
};

} // namespace

int runWriter(const Options &given, Output &out)
{
    // A rewrite renames a new file over the archive's path: through a symbolic link that
    // would replace the link and leave the archive it names behind, so work on that archive.
    Options o = given;
    if (o.stdinArchive) {
        out.error("-: standard input can be read (l, v, t, x, e, p), not changed");
        return UNLHA_ERROR_COMMAND;
    }
    struct stat st;
    if (::lstat(o.archive.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = ::realpath(o.archive.c_str(), nullptr);
        if (!real) {
            out.error(o.archive + ": a link to nothing");
            return UNLHA_ERROR_CANNOT_WRITE;
        }
        o.archive = real;
        std::free(real);
    }
    Session s{o, out, {}, {}};
    try {
        return o.command == 'd' ? s.remove() : s.add();
    } catch (const CommandError &e) {
        // A failed write says "write: ..."; name the archive it was meant for.
        std::string message = e.what();
        const bool archiveSide =
            e.code == UNLHA_ERROR_DISK_FULL || e.code == UNLHA_ERROR_CANNOT_WRITE || e.code == UNLHA_ERROR_UNKNOWN;
        if (archiveSide && message.rfind(o.archive, 0) != 0)
            message = o.archive + ": " + message;
        out.error(message);
        return e.code;
    }
}

} // namespace unlha
