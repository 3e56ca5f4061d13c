#include "command/extract.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "command/execute.h"
#include "command/list.h"
#include "command/temp_registry.h"
#include "format/archive_file.h"
#include "format/macbinary.h"
#include "format/names.h"
#include "unlha_errors.h"

namespace unlha {
namespace {

// The extracted file: its write errors are extraction failures, unlike read errors of the
// archive that surface from the same decode call.
class OutputFile : public ByteWriter {
public:
    explicit OutputFile(int fd)
        : out_(fd)
    {}
    void write(const std::uint8_t *buf, std::size_t n) override
    {
        guard([&] { out_.write(buf, n); });
    }
    void flush()
    {
        guard([&] { out_.flush(); });
    }

private:
    template <class F>
    void guard(F f);
    FileWriter out_;
};

class NullWriter : public ByteWriter {
public:
    void write(const std::uint8_t *, std::size_t) override {}
};

struct Failure {
    int code;
    std::string text;
    bool stop = false; // the output is gone: no member after this one
};

// p: member data to the command's output; a failed write (Output::data throws IoError) ends
// the command with its code.
class DataWriter : public ByteWriter {
public:
    explicit DataWriter(Output &out)
        : out_(out)
    {}
    void write(const std::uint8_t *buf, std::size_t n) override
    {
        try {
            out_.data(buf, n);
        } catch (const IoError &e) {
            throw Failure{writeErrorCode(e.err), e.what(), true};
        }
    }

private:
    Output &out_;
};

template <class F>
void OutputFile::guard(F f)
{
    try {
        f();
    } catch (const IoError &e) {
        throw Failure{UNLHA_ERROR_EXTRACT_WRITE, e.what()};
    }
}

// A member's name split into the components to create below the target folder.
struct SafeName {
    std::vector<std::string> parts; // empty: the member has no name
    std::string problem;            // non-empty: refuse
};

// A leading separator or drive letter was removed from the stored path by the reader; ".."
// and NUL stay refused.
SafeName safeName(const MemberHeader &h, bool keepFolders)
{
    SafeName s;
    s.parts = splitPlainPath(h.path, "/");
    for (const auto &p : s.parts) {
        if (p == "..")
            s.problem = "name with \"..\"";
        else if (p.find('\0') != std::string::npos)
            s.problem = "name with a NUL character";
    }
    if (!keepFolders && !s.parts.empty())
        s.parts.erase(s.parts.begin(), s.parts.end() - 1);
    return s;
}

// The stored path as the archive spelled it: the removed prefix, then the path with the
// prefix's kind of separator.
std::string storedPath(const MemberHeader &h)
{
    std::string path = h.path;
    if (h.storedPrefix.find('\\') != std::string::npos)
        std::replace(path.begin(), path.end(), '/', '\\');
    return h.storedPrefix + path;
}

// Folders this command created (parts joined by '/'), with the mode the system gave them
// (0777 less the umask or a default ACL's mask): only these take a stored mode without -f.
using CreatedFolders = std::map<std::string, mode_t>;

std::string joined(const std::vector<std::string> &parts, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += (i ? "/" : "") + parts[i];
    return s;
}

// Opens (creating when missing) the folders parts[0 .. n) below root, never following a
// symbolic link. Returns the folder's descriptor. Folders it creates go into `created`.
FileHandle openFolders(int root, const std::vector<std::string> &parts, std::size_t n, bool create,
                       CreatedFolders *created = nullptr)
{
    FileHandle dir(fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!dir.valid())
        throw Failure{UNLHA_ERROR_EXTRACT_WRITE, std::strerror(errno)};
    for (std::size_t i = 0; i < n; ++i) {
        const std::string &p = parts[i];
        bool made = false;
        if (create) {
            made = mkdirat(dir.fd(), p.c_str(), 0777) == 0;
            if (!made && errno != EEXIST)
                throw Failure{UNLHA_ERROR_EXTRACT_WRITE, "cannot create folder " + p + ": " + std::strerror(errno)};
        }
        int fd = openat(dir.fd(), p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            int e = errno;
            struct stat st;
            if (fstatat(dir.fd(), p.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                throw Failure{UNLHA_ERROR_UNSAFE_PATH, "refused: leads through the symbolic link " + p};
            throw Failure{UNLHA_ERROR_EXTRACT_WRITE, "cannot open folder " + p + ": " + std::strerror(e)};
        }
        dir = FileHandle(fd);
        struct stat st;
        if (made && created && fstat(dir.fd(), &st) == 0)
            created->emplace(joined(parts, i + 1), st.st_mode & 0777);
    }
    return dir;
}

std::string temporaryName(const std::string &name)
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    // Keep the temporary name short enough for NAME_MAX whatever the member's name.
    return ".unlha-" + name.substr(0, 200) + suffix;
}

void applyTimes(int fd, std::int64_t mtime)
{
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(mtime);
    ts[1].tv_nsec = 0;
    futimens(fd, ts); // a file system without mtimes is no reason to fail
}

// The permission bits to give an extracted file or folder: never set-uid, set-gid or sticky.
mode_t permissions(const MemberHeader &h)
{
    return static_cast<mode_t>(*h.unixMode & 0777);
}

// The process's umask without changing it (umask(2) would, for every thread at once).
mode_t currentUmask()
{
    FILE *f = std::fopen("/proc/self/status", "re");
    unsigned mask = 077; // unknown: the strictest usual one
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(f);
    }
    return static_cast<mode_t>(mask & 0777);
}

class Extractor {
public:
    Extractor(const Options &o, Output &out, OpenedArchive &a)
        : o_(o),
          out_(out),
          a_(a)
    {}

    int run()
    {
        const char cmd = o_.command;
        int selected = 0;
        for (const auto &h : a_.scan.members) {
            if (!memberSelected(o_.files, h))
                continue;
            ++selected;
            if (memberExcluded(o_.excludes, h)) {
                out_.warning("left out: " + displayName(h));
                ++leftOut_;
                continue;
            }
            try {
                if (cmd == 't')
                    test(h);
                else if (cmd == 'p')
                    print(h);
                else
                    extract(h);
            } catch (const Failure &f) {
                report(f.code, printableName(h.path) + ": " + f.text);
                if (f.stop)
                    break;
            } catch (const CodecError &e) {
                report(UNLHA_ERROR_DAMAGED, printableName(h.path) + ": damaged data: " + e.what());
            } catch (const IoError &e) {
                report(UNLHA_ERROR_ARCHIVE_READ, printableName(h.path) + ": " + e.what());
            } catch (const std::bad_alloc &) {
                report(UNLHA_ERROR_NO_MEMORY, printableName(h.path) + ": out of memory");
            } catch (const std::exception &e) {
                report(UNLHA_ERROR_INTERNAL, printableName(h.path) + ": " + e.what());
            }
        }
        finishFolders();
        if (!a_.scan.ok())
            report(UNLHA_ERROR_DAMAGED, o_.archive + ": archive damaged: " + a_.scan.error);
        if (selected == 0 && !o_.files.empty())
            report(UNLHA_ERROR_NOTHING, "no member matches");
        // The count is a result code: 32768 and above would read as errors.
        return code_ != 0 ? code_ : std::min(leftOut_ + warned_, 32767);
    }

private:
    void report(int code, const std::string &text)
    {
        out_.error(text);
        if (code_ == 0)
            code_ = code;
    }

    // The target folder, created with its parents when missing, on the first member to write.
    int root()
    {
        if (root_.valid())
            return root_.fd();
        const std::string dir = o_.targetDir.empty() ? std::string(".") : o_.targetDir;
        for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
            std::string prefix = dir.substr(0, slash);
            if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
                throw Failure{UNLHA_ERROR_EXTRACT_WRITE, "cannot create " + prefix + ": " + std::strerror(errno)};
            if (slash == std::string::npos)
                break;
        }
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw Failure{UNLHA_ERROR_EXTRACT_WRITE, "cannot open " + dir + ": " + std::strerror(errno)};
        root_ = FileHandle(fd);
        return root_.fd();
    }

    MemberDecode decodeTo(const MemberHeader &h, ByteWriter &w)
    {
        out_.progress(0, h.originalSize);
        MemberDecode d = decodeMember(
            *a_.source, h, w, [this, &h](std::uint64_t done) { out_.progress(done, h.originalSize); }, o_.threads);
        if (!d.methodSupported)
            throw Failure{UNLHA_ERROR_METHOD, "method " + printableName(h.methodId) + " is not supported"};
        if (!d.crcOk)
            throw Failure{UNLHA_ERROR_CRC, "CRC error"};
        out_.progress(h.originalSize, h.originalSize);
        return d;
    }

    void test(const MemberHeader &h)
    {
        NullWriter sink;
        decodeTo(h, sink);
        out_.line(displayName(h) + "  OK");
    }

    void print(const MemberHeader &h)
    {
        if (h.isDirectory() || h.isLink())
            return; // no data to print
        DataWriter w(out_);
        std::string note;
        decodeData(h, w, note);
    }

    void extract(const MemberHeader &h)
    {
        const bool keepFolders = o_.command == 'x';
        // Unix archivers store symbolic links as -lhd- entries named "link|target". Links
        // from an archive could point anywhere: they are never created.
        if (h.isLink())
            throw Failure{UNLHA_ERROR_UNSAFE_PATH,
                          "refused: a symbolic link to " + printableName(*h.linkTarget) + ", not created"};
        if (h.unixMode && (*h.unixMode & 0170000) == 0120000)
            throw Failure{UNLHA_ERROR_UNSAFE_PATH, "refused: a symbolic link, not created"};
        if (h.isDirectory() && !keepFolders)
            return;
        SafeName s = safeName(h, keepFolders);
        if (!s.problem.empty())
            throw Failure{UNLHA_ERROR_UNSAFE_PATH, "refused: " + s.problem};
        if (s.parts.empty()) {
            warn("a member without a name (" + printableName(h.methodId) + ", " + std::to_string(h.originalSize) +
                 " bytes) skipped");
            return;
        }
        if (h.absolutePath)
            warn(printableName(storedPath(h)) + ": written as " + printableName(joined(s.parts, s.parts.size())) +
                 " (leading separator or drive letter removed)");
        if (h.isDirectory()) {
            FileHandle d = openFolders(root(), s.parts, s.parts.size(), true, &created_);
            // A folder that was there keeps its mode, owner and time unless -f.
            const auto made = created_.find(joined(s.parts, s.parts.size()));
            if (made != created_.end())
                folders_.push_back({s.parts, h, made->second});
            else if (o_.force)
                folders_.push_back({s.parts, h, static_cast<mode_t>(0777 & ~currentUmask())});
            out_.line(printableName(h.path) + "/");
            return;
        }
        FileHandle dir = openFolders(root(), s.parts, s.parts.size() - 1, true, &created_);
        const std::string &name = s.parts.back();
        struct stat st;
        if (fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                throw Failure{UNLHA_ERROR_UNSAFE_PATH, "refused: a symbolic link is in its place"};
            if (!mayReplace(h)) {
                out_.warning(printableName(h.path) + ": exists, not overwritten");
                ++leftOut_;
                return;
            }
        }
        const std::string tmp = temporaryName(name);
        mode_t mode = h.unixMode ? permissions(h) : 0666;
        int fd = openat(dir.fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            throw Failure{UNLHA_ERROR_EXTRACT_WRITE, std::string("cannot create: ") + std::strerror(errno)};
        FileHandle file(fd);
        std::string note;
        TempRegistration registered(dir.fd(), tmp); // removed if a signal ends the command
        try {
            OutputFile w(file.fd());
            decodeData(h, w, note);
            w.flush();
            // The mode given to openat, less the umask: as stored, never wider than the user allows.
            applyTimes(file.fd(), h.mtime);
            file.close();
            if (renameat(dir.fd(), tmp.c_str(), dir.fd(), name.c_str()) != 0)
                throw Failure{UNLHA_ERROR_EXTRACT_WRITE, std::string("cannot write: ") + std::strerror(errno)};
        } catch (...) {
            unlinkat(dir.fd(), tmp.c_str(), 0);
            throw;
        }
        out_.line(printableName(h.path) + note);
    }

    // Decodes a member's data to w: a MacBinary file's data fork alone unless -jm keeps the
    // wrapper. `note` tells what was left out.
    void decodeData(const MemberHeader &h, ByteWriter &w, std::string &note)
    {
        if (o_.keepMacBinary || !mayBeMacBinary(h)) {
            decodeTo(h, w);
            return;
        }
        MacBinaryDataFork fork(w, h.originalSize);
        decodeTo(h, fork);
        fork.finish();
        if (const auto &m = fork.layout()) {
            note = " (the data fork of its MacBinary file";
            note += m->resourceLength
                        ? "; a resource fork of " + std::to_string(m->resourceLength) + " bytes is not written)"
                        : ")";
        }
    }

    // Something was changed or left out to extract the archive: reported, and the result is
    // the warning code, not success.
    void warn(const std::string &text)
    {
        out_.warning("warning: " + text);
        ++warned_;
    }

    // An existing file is kept unless -f, an earlier "all" or the user's answer says otherwise.
    bool mayReplace(const MemberHeader &h)
    {
        if (o_.force || replaceAll_)
            return true;
        if (keepAll_ || o_.quiet)
            return false;
        const std::optional<OverwriteAnswer> a = out_.askOverwrite(printableName(h.path));
        if (!a)
            return false;
        if (*a == OverwriteAnswer::All)
            replaceAll_ = true;
        if (*a == OverwriteAnswer::SkipAll)
            keepAll_ = true;
        return *a == OverwriteAnswer::Yes || *a == OverwriteAnswer::All;
    }

    // Folder modes and times last: files written into a folder change its mtime, and a
    // read-only folder would refuse them.
    void finishFolders()
    {
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
            try {
                FileHandle d = openFolders(root(), it->parts, it->parts.size(), false);
                if (it->header.unixMode)
                    fchmod(d.fd(), permissions(it->header) & it->allowed);
                applyTimes(d.fd(), it->header.mtime);
            } catch (const Failure &) {
                // A folder that vanished or turned into a link meanwhile keeps what it has.
            }
        }
    }

    struct Folder {
        std::vector<std::string> parts;
        MemberHeader header;
        mode_t allowed; // the bits the umask (or a default ACL) leaves
    };
    CreatedFolders created_;
    const Options &o_;
    Output &out_;
    OpenedArchive &a_;
    FileHandle root_;
    std::vector<Folder> folders_;
    int code_ = 0;
    int leftOut_ = 0; // kept existing files, members left out by -jx
    int warned_ = 0;  // members extracted with a warning, or skipped with one
    bool replaceAll_ = false, keepAll_ = false;
};

} // namespace

int runExtract(const Options &o, Output &out)
{
    OpenedArchive a = openArchive(o.archive, o.stdinArchive);
    if (a.code) {
        out.error(a.message);
        return a.code;
    }
    return Extractor(o, out, a).run();
}

} // namespace unlha
