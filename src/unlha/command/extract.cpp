#include "command/extract.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/execute.h"
#include "command/list.h"
#include "command/task_pool.h"
#include "command/temp_registry.h"
#include "format/archive_file.h"
#include "format/macbinary.h"
#include "format/names.h"
#include "unlha_errors.h"

namespace unlha {
namespace {

// A member's work stopped because the command ends (a member before it stopped the run).
struct Cancelled {};

// The extracted file: its write errors are extraction failures, unlike read errors of the
// archive that surface from the same decode call. It takes the segments of a large member at
// their place from the decoding threads (positional writes).
class OutputFile : public ByteWriter, PlacingWriter {
public:
    explicit OutputFile(int fd, const std::atomic<bool> *cancel = nullptr)
        : out_(fd),
          cancel_(cancel)
    {}
    void write(const std::uint8_t *buf, std::size_t n) override
    {
        checkCancel();
        guard([&] { out_.write(buf, n); });
    }
    void flush()
    {
        guard([&] { out_.flush(); });
    }
    PlacingWriter *placing() override { return this; }
    std::uint64_t position() const override { return out_.position(); }
    void writeAt(std::uint64_t offset, const std::uint8_t *buf, std::size_t n) override
    {
        checkCancel();
        guard([&] { unlha::writeAt(out_.fd(), offset, buf, n); });
    }
    // Everything before `offset` is placed already: cutting the file there only drops what
    // was placed past it.
    void continueAt(std::uint64_t offset) override
    {
        guard([&] {
            out_.seek(offset);
            out_.truncateHere();
        });
    }

private:
    void checkCancel() const
    {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            throw Cancelled{};
    }
    template <class F>
    void guard(F f);
    FileWriter out_;
    const std::atomic<bool> *cancel_;
};

struct Failure {
    int code;
    std::string text;
    bool stop = false; // the output is gone: no member after this one
    int err = 0;       // the errno of a file that could not be created or written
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
        throw Failure{UNLHA_ERROR_EXTRACT_WRITE, e.what(), false, e.err};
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

// A member's work with no file behind it (t).
class NullWriter : public ByteWriter {
public:
    explicit NullWriter(const std::atomic<bool> *cancel = nullptr)
        : cancel_(cancel)
    {}
    void write(const std::uint8_t *, std::size_t) override
    {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            throw Cancelled{};
    }

private:
    const std::atomic<bool> *cancel_;
};

// p ahead of the member's turn: the bytes, in the pieces the decoder wrote them, so that they
// go out as one thread writes them.
class Buffered : public ByteWriter {
public:
    explicit Buffered(const std::atomic<bool> &cancel)
        : cancel_(cancel)
    {}
    void write(const std::uint8_t *buf, std::size_t n) override
    {
        if (cancel_.load(std::memory_order_relaxed))
            throw Cancelled{};
        bytes.insert(bytes.end(), buf, buf + n);
        pieces.push_back(n);
    }
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> pieces;

private:
    const std::atomic<bool> &cancel_;
};

// What a member's order-dependent steps say and count: passed on at once (one thread), or
// kept and passed on at the member's turn (members side by side).
class Said {
public:
    explicit Said(bool keep)
        : keep_(keep)
    {}
    void operator()(std::function<void()> f)
    {
        if (keep_)
            kept_.push_back(std::move(f));
        else
            f();
    }
    void replay()
    {
        for (auto &f : kept_)
            f();
        kept_.clear();
    }

private:
    bool keep_;
    std::vector<std::function<void()>> kept_;
};

// Files written without a name stay open until their member's turn; their count is held to a
// share of the descriptors the process may open, so that side by side they cannot use them up
// (a file past the share is written under a temporary name instead). Linking one in goes
// through /proc/self/fd, so without it every file has a temporary name.
class UnnamedSlot {
public:
    UnnamedSlot() = default;
    UnnamedSlot(const UnnamedSlot &) = delete;
    UnnamedSlot &operator=(const UnnamedSlot &) = delete;
    ~UnnamedSlot() { release(); }
    // Called once per file (again only after release()).
    bool take()
    {
        static const long share = [] {
            if (::access("/proc/self/fd", X_OK) != 0)
                return 0L;
            struct rlimit r;
            if (getrlimit(RLIMIT_NOFILE, &r) != 0)
                return 0L;
            return static_cast<long>(std::min<rlim_t>(256, r.rlim_cur / 8));
        }();
        if (inUse().fetch_add(1) >= share) {
            inUse().fetch_sub(1);
            return false;
        }
        held_ = true;
        return true;
    }
    void release()
    {
        if (held_)
            inUse().fetch_sub(1);
        held_ = false;
    }

private:
    static std::atomic<long> &inUse()
    {
        static std::atomic<long> n{0};
        return n;
    }
    bool held_ = false;
};

// A file of x or e on its way: the folder it goes into, and its temporary file once a
// decode has written it whole. A temporary file never renamed is removed with it.
struct FileJob {
    std::vector<std::string> path;         // below the target folder
    std::shared_ptr<const FileHandle> dir; // its folder
    std::string name, tmp;
    mode_t mode = 0666;
    std::string note; // what decodeData() left out
    TempRegistration registered;
    bool written = false;  // tmp (or `unnamed`) holds the whole file, waiting for its name
    bool replaces = false; // a file is in its place
    // The file written without a name (O_TMPFILE), held open until it is linked in: nothing
    // of it is left if the command ends first, however it ends.
    FileHandle unnamed;
    FileHandle linked; // that file once linked in, closed with the job (its slot with it)
    UnnamedSlot slot;
    // Side by side: the file it replaces, held open by the worker so that the rename does
    // not free it on this thread (a large file takes long on some file systems).
    FileHandle replaced;
    FileJob() = default;
    FileJob(const FileJob &) = delete;
    FileJob &operator=(const FileJob &) = delete;
    ~FileJob()
    {
        if (written && !unnamed.valid())
            unlinkat(dir->fd(), tmp.c_str(), 0);
        registered.release();
    }
};

// Progress of one member's decode: bytes done so far.
using DoneFn = std::function<void(std::uint64_t)>;

// Member paths that one of them creates or goes through the other: a file there must be in
// place before the other's turn looks. ASCII letter case aside, for case-insensitive file
// systems.
bool pathsMeet(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (std::size_t k = 0; k < a[i].size(); ++k) {
            const auto x = static_cast<unsigned char>(a[i][k]), y = static_cast<unsigned char>(b[i][k]);
            if (x != y && std::tolower(x) != std::tolower(y))
                return false;
        }
    }
    return true;
}

class Extractor {
public:
    Extractor(const Options &o, Output &out, OpenedArchive &a)
        : o_(o),
          out_(out),
          a_(a)
    {
        for (auto &h : a_.scan.members)
            found(std::move(h));
        a_.scan.members.clear();
    }

    int run()
    {
        const unsigned threads = o_.threads ? o_.threads : std::max(1u, std::thread::hardware_concurrency());
        int selected = 0;
        try {
            if (threads > 1 && !o_.stdinArchive)
                while (toDecode_ < 2 && walkOn()) {}
            if (threads > 1 && !o_.stdinArchive && toDecode_ > 1) {
                selected = runSideBySide(threads);
            } else {
                walkToEnd();
                selected = runInOrder();
            }
        } catch (const WalkFailed &w) {
            try {
                std::rethrow_exception(w.error);
            } catch (const IoError &e) {
                a_.failed(e);
                out_.error(a_.message);
                return a_.code;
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
    // One member after the other on this thread. Returns the members selected.
    int runInOrder()
    {
        const char cmd = o_.command;
        int selected = 0;
        Said say(false);
        for (const auto &h : members_) {
            if (!memberSelected(o_.files, h))
                continue;
            ++selected;
            if (memberExcluded(o_.excludes, h)) {
                leaveOut(h, say);
                continue;
            }
            try {
                if (cmd == 't')
                    test(h);
                else if (cmd == 'p')
                    print(h);
                else
                    extract(h, say);
            } catch (...) {
                if (reportFailure(h, std::current_exception()))
                    break;
            }
        }
        return selected;
    }

    // ---- The walk of the archive ----
    //
    // Side by side, members are taken while the walk of the headers goes on, so that the
    // first ones decode meanwhile. Everything a member's turn shows waits for the walk's
    // end, and so does a question or a folder to create: a read failure of the walk then
    // says and leaves what one thread says and leaves, whose walk ends before any member.

    // A failure of the walk, passed on from wherever it goes on to run().
    struct WalkFailed {
        std::exception_ptr error;
    };

    bool walking() const { return a_.rest != nullptr; }

    void found(MemberHeader &&h)
    {
        members_.push_back(std::move(h));
        toDecode_ += memberSelected(o_.files, members_.back()) && !memberExcluded(o_.excludes, members_.back());
    }

    // The walk's next member into members_; false at its end.
    bool walkOn()
    {
        if (!a_.rest)
            return false;
        std::optional<MemberHeader> h;
        try {
            h = a_.rest->next();
        } catch (...) {
            throw WalkFailed{std::current_exception()};
        }
        if (h) {
            found(std::move(*h));
            return true;
        }
        a_.scan = a_.rest->result();
        a_.rest.reset();
        if (segmentThreadsTotal_ > 0)
            shareSegmentThreads();
        return false;
    }

    void walkToEnd()
    {
        while (walkOn()) {}
    }

    // Reports why a member failed; true when the failure ends the command.
    bool reportFailure(const MemberHeader &h, const std::exception_ptr &e)
    {
        try {
            std::rethrow_exception(e);
        } catch (const Failure &f) {
            report(f.code, printableName(h.path) + ": " + f.text);
            return f.stop;
        } catch (const CodecError &e) {
            report(UNLHA_ERROR_DAMAGED, printableName(h.path) + ": damaged data: " + e.what());
        } catch (const IoError &e) {
            report(UNLHA_ERROR_ARCHIVE_READ, printableName(h.path) + ": " + e.what());
        } catch (const std::bad_alloc &) {
            report(UNLHA_ERROR_NO_MEMORY, printableName(h.path) + ": out of memory");
        } catch (const std::exception &e) {
            report(UNLHA_ERROR_INTERNAL, printableName(h.path) + ": " + e.what());
        }
        return false;
    }

    void report(int code, const std::string &text)
    {
        out_.error(text);
        if (code_ == 0)
            code_ = code;
    }

    void leaveOut(const MemberHeader &h, Said &say)
    {
        say([this, text = "left out: " + displayName(h)] {
            out_.warning(text);
            ++leftOut_;
        });
    }

    // The target folder, created with its parents when missing, on the first member to write.
    int root()
    {
        if (root_.valid())
            return root_.fd();
        const std::string dir = o_.targetDir.empty() ? std::string(".") : o_.targetDir;
        if (walking()) {
            // A folder that is there is opened as the walk goes on; one to create waits for its end.
            const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                root_ = FileHandle(fd);
                return root_.fd();
            }
            walkToEnd();
        }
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

    DoneFn toOutput(const MemberHeader &h)
    {
        return [this, total = h.originalSize](std::uint64_t done) { out_.progress(done, total); };
    }

    MemberDecode decodeTo(const MemberHeader &h, ByteWriter &w, const DoneFn &done)
    {
        done(0);
        MemberDecode d = decodeMember(*a_.source, h, w, done, segmentThreadsOf(h));
        if (!d.methodSupported)
            throw Failure{UNLHA_ERROR_METHOD, "method " + printableName(h.methodId) + " is not supported"};
        if (!d.crcOk)
            throw Failure{UNLHA_ERROR_CRC, "CRC error"};
        done(h.originalSize);
        return d;
    }

    void test(const MemberHeader &h)
    {
        NullWriter sink;
        decodeTo(h, sink, toOutput(h));
        tested(h);
    }

    void tested(const MemberHeader &h) { out_.line(displayName(h) + "  OK"); }

    void print(const MemberHeader &h)
    {
        if (h.isDirectory() || h.isLink())
            return; // no data to print
        DataWriter w(out_);
        std::string note;
        decodeData(h, w, note, toOutput(h));
    }

    void extract(const MemberHeader &h, Said &say)
    {
        std::unique_ptr<FileJob> job = prepareFile(h, say);
        if (!job)
            return;
        writeFile(h, *job, toOutput(h));
        placeFile(h, *job);
    }

    // The steps of x and e that depend on the members before: refusals, folders, the look
    // for an existing file and the question. Returns the file to write, if any.
    std::unique_ptr<FileJob> prepareFile(const MemberHeader &h, Said &say)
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
            return nullptr;
        SafeName s = safeName(h, keepFolders);
        if (!s.problem.empty())
            throw Failure{UNLHA_ERROR_UNSAFE_PATH, "refused: " + s.problem};
        if (s.parts.empty()) {
            say([this, text = "a member without a name (" + printableName(h.methodId) + ", " +
                              std::to_string(h.originalSize) + " bytes) skipped"] { warn(text); });
            return nullptr;
        }
        if (h.absolutePath)
            say([this, text = printableName(storedPath(h)) + ": written as " +
                              printableName(joined(s.parts, s.parts.size())) +
                              " (leading separator or drive letter removed)"] { warn(text); });
        settleMeeting(s.parts);
        if (h.isDirectory()) {
            FileHandle d = makeFolders(s.parts, s.parts.size());
            // A folder that was there keeps its mode, owner and time unless -f.
            const auto made = created_.find(joined(s.parts, s.parts.size()));
            if (made != created_.end() || o_.force) {
                Folder f{s.parts, h,
                         made != created_.end() ? made->second : static_cast<mode_t>(0777 & ~currentUmask())};
                say([this, f = std::move(f)] { folders_.push_back(f); });
            }
            say([this, text = printableName(h.path) + "/"] { out_.line(text); });
            return nullptr;
        }
        auto job = std::make_unique<FileJob>();
        job->dir = folderOf(s.parts);
        job->name = s.parts.back();
        struct stat st;
        if (fstatat(job->dir->fd(), job->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                throw Failure{UNLHA_ERROR_UNSAFE_PATH, "refused: a symbolic link is in its place"};
            if (!mayReplace(h, say)) {
                say([this, text = printableName(h.path) + ": exists, not overwritten"] {
                    out_.warning(text);
                    ++leftOut_;
                });
                return nullptr;
            }
            job->replaces = true;
        }
        job->mode = h.unixMode ? permissions(h) : 0666;
        job->path = std::move(s.parts);
        return job;
    }

    // The folder of a file member, created when missing. Side by side the last one is kept
    // for the members after it in the same folder: a folder this command has opened stays
    // one (a rename never replaces a folder), and this thread spares the walk.
    std::shared_ptr<const FileHandle> folderOf(const std::vector<std::string> &parts)
    {
        const std::size_t n = parts.size() - 1;
        if (pool_ && lastFolder_ && lastFolderParts_.size() == n &&
            std::equal(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n), lastFolderParts_.begin()))
            return lastFolder_;
        auto dir = std::make_shared<const FileHandle>(makeFolders(parts, n));
        if (pool_) {
            lastFolderParts_.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n));
            lastFolder_ = dir;
        }
        return dir;
    }

    // The folders parts[0 .. n) below the target, created when missing: while the walk goes
    // on, folders that are there are opened, and creating one waits for the walk's end.
    FileHandle makeFolders(const std::vector<std::string> &parts, std::size_t n)
    {
        if (walking()) {
            try {
                return openFolders(root(), parts, n, false);
            } catch (const Failure &) {
                walkToEnd();
            }
        }
        return openFolders(root(), parts, n, true, &created_);
    }

    // Writes the member's data to a temporary file beside its place; `cancel` stops it.
    void writeFile(const MemberHeader &h, FileJob &job, const DoneFn &done, const std::atomic<bool> *cancel = nullptr)
    {
        job.tmp = temporaryName(job.name);
        FileHandle file;
        // Without a name where the file system allows it: one change of the folder (the link)
        // instead of two (the creation and the rename), and the folder is what Linux changes
        // one call at a time.
        if (job.slot.take()) {
            const int fd = openat(job.dir->fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, job.mode);
            if (fd >= 0)
                file = FileHandle(fd);
            else
                job.slot.release(); // not here: a temporary name, which reports what fails
        }
        const bool unnamed = file.valid();
        if (!unnamed) {
            // Removed if a signal ends the command, even while another thread handles it.
            TempCreation creating;
            int fd =
                openat(job.dir->fd(), job.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, job.mode);
            if (fd < 0) {
                const int e = errno;
                throw Failure{UNLHA_ERROR_EXTRACT_WRITE, std::string("cannot create: ") + std::strerror(e), false, e};
            }
            file = FileHandle(fd);
            job.registered = TempRegistration(job.dir->fd(), job.tmp);
        }
        try {
            OutputFile w(file.fd(), cancel);
            decodeData(h, w, job.note, done);
            w.flush();
            // The mode given to openat, less the umask: as stored, never wider than the user allows.
            applyTimes(file.fd(), h.mtime);
            // A rename over a file makes some file systems (ext4) write the new file's data
            // out first, holding the folder's lock: side by side its worker starts that.
            if (job.replaces && cancel)
                sync_file_range(file.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
            if (unnamed)
                job.unnamed = std::move(file);
            else
                file.close();
        } catch (...) {
            if (!unnamed)
                unlinkat(job.dir->fd(), job.tmp.c_str(), 0);
            job.slot.release();
            job.registered.release();
            throw;
        }
        job.written = true;
        if (job.replaces && cancel)
            job.replaced = FileHandle(openat(job.dir->fd(), job.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }

    // The whole file under its name.
    void placeFile(const MemberHeader &h, FileJob &job)
    {
        if (job.unnamed.valid())
            nameUnnamed(job);
        else if (renameat(job.dir->fd(), job.tmp.c_str(), job.dir->fd(), job.name.c_str()) != 0)
            throw cannotWrite(errno);
        job.written = false;
        job.registered.release();
        out_.line(printableName(h.path) + job.note);
    }

    static Failure cannotWrite(int err)
    {
        return Failure{UNLHA_ERROR_EXTRACT_WRITE, std::string("cannot write: ") + std::strerror(err), false, err};
    }

    // Links the unnamed file `fd` in as `name` in `dir` (linkat(2)'s result): by the
    // descriptor itself where the kernel lets the process that opened the file do so (Linux
    // 6.10 on; before, only with CAP_DAC_READ_SEARCH), else through /proc/self/fd, whose
    // path walk costs about a fifth of the link on ext4, one link at a time in the folder.
    static int linkUnnamed(int fd, int dir, const char *name)
    {
        static std::atomic<bool> byDescriptor{true};
        if (byDescriptor.load(std::memory_order_relaxed)) {
            if (linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0)
                return 0;
            if (errno != ENOENT && errno != EPERM && errno != EINVAL)
                return -1;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int r = linkat(AT_FDCWD, self.c_str(), dir, name, AT_SYMLINK_FOLLOW);
        if (r == 0)
            byDescriptor.store(false, std::memory_order_relaxed); // refused by descriptor alone
        return r;
    }

    // Links the unnamed file in under its name. A file in its place (or one made there since
    // the check) is replaced as a rename replaces it: the file is linked in under its temporary
    // name first, and renamed (a failed rename leaves that name to the job, as a named
    // temporary file).
    static void nameUnnamed(FileJob &job)
    {
        const bool linked = !job.replaces && linkUnnamed(job.unnamed.fd(), job.dir->fd(), job.name.c_str()) == 0;
        if (!linked) {
            if (!job.replaces && errno != EEXIST)
                throw cannotWrite(errno);
            TempCreation creating;
            if (linkUnnamed(job.unnamed.fd(), job.dir->fd(), job.tmp.c_str()) != 0)
                throw cannotWrite(errno);
            job.registered = TempRegistration(job.dir->fd(), job.tmp);
        }
        job.linked = std::move(job.unnamed);
        if (!linked && renameat(job.dir->fd(), job.tmp.c_str(), job.dir->fd(), job.name.c_str()) != 0)
            throw cannotWrite(errno);
    }

    // Decodes a member's data to w: a MacBinary file's data fork alone unless -jm keeps the
    // wrapper. `note` tells what was left out.
    void decodeData(const MemberHeader &h, ByteWriter &w, std::string &note, const DoneFn &done)
    {
        if (o_.keepMacBinary || !mayBeMacBinary(h)) {
            decodeTo(h, w, done);
            return;
        }
        MacBinaryDataFork fork(w, h.originalSize);
        decodeTo(h, fork, done);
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
    bool mayReplace(const MemberHeader &h, Said &say)
    {
        if (o_.force || replaceAll_)
            return true;
        if (keepAll_ || o_.quiet)
            return false;
        // The question follows everything the members before and this one have to say.
        walkToEnd();
        settleAll();
        say.replay();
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

    // ---- Members side by side ----
    //
    // This thread takes the members in order: it makes every decision that depends on the
    // members before (refusals, folders, the look for an existing file, questions), keeping
    // what it has to say; workers decode (and write the temporary files); at each member's
    // turn, in order, this thread says what it kept, renames the file into place and reports
    // the result. A member whose path meets that of one in flight waits for that one's turn
    // to pass; a question waits for every member before it.

    enum class Work { None, Test, Print, PrintAtTurn, File };

    struct Group;
    struct InFlight {
        const MemberHeader *h;
        Said said{true};
        Work work = Work::None;
        std::unique_ptr<FileJob> file;
        std::unique_ptr<Buffered> printed;
        std::exception_ptr error; // set by the worker before `finished`
        bool ok = false;          // the decode passed its checks
        // Its turn (this thread only): begun, its start and progress passed on so far.
        bool begun = false, progressShown = false;
        std::uint64_t shown = 0;
        std::atomic<bool> finished{true};
        std::atomic<bool> started{false};
        std::atomic<bool> cancel{false};
        std::shared_ptr<Group> group; // the task that decodes it, unless this thread does
        std::size_t inGroup = 0;      // its place there
        std::atomic<std::uint64_t> done{0};
    };

    // Consecutive members decoded by one task, each claimed by the task or by this thread
    // (awaitFirst()) in order. The task touches only the members it claims: a member
    // claimed here may be gone once its turn has passed.
    struct Group {
        std::vector<InFlight *> members;
        std::atomic<std::size_t> next{0}; // the first member not claimed
        std::uint64_t weight = 0;
    };

    // Thrown while taking a member when a member before it stopped the command.
    struct Stopped {};

    // Members of p buffered ahead at most, each and together; a larger one is decoded at
    // its turn.
    static constexpr std::uint64_t kPrintAheadMember = 16 << 20;
    static constexpr std::uint64_t kPrintAhead = 64 << 20;
    // The work of a member, in packed bytes: its data, and what it costs beside that (a
    // file to create and rename counts as 16 KiB). A group of small members for one task
    // is posted at kGroupWeight or at a batch of members (runSideBySide()). Measured on 15
    // cores, 128 KiB spread 1000 members of x over the workers better than 256 KiB, and
    // leaves this thread fewer of them to decode while it waits (awaitFirst()).
    static constexpr std::uint64_t kGroupWeight = 128 << 10;

    int runSideBySide(unsigned threads)
    {
        // x and e: this thread names every file, one at a time, and the run waits for it: the
        // workers leave it a core of its own where there are a few.
        const bool names = o_.command == 'x' || o_.command == 'e';
        TaskPool pool(names && threads >= 4 ? threads - 1 : threads);
        pool_ = &pool;
        segmentThreadsTotal_ = threads;
        if (!walking())
            shareSegmentThreads();
        // Members in flight at most: enough to keep every worker busy while one waits for
        // its turn, or while this thread waits for the processor on a busy machine. Each
        // may hold a registered temporary file: a quarter of the registry's slots
        // (temp_registry.cpp) leaves room for other commands of the process.
        const std::size_t files = std::clamp<std::size_t>(8 * std::size_t{threads}, 64, 128);
        const std::size_t batch = files / 4;
        // t holds neither a file nor data for a member in flight: eight times as many keep
        // the workers busy while the walk goes on (whose end the first turn waits for).
        const std::size_t window = o_.command == 't' ? 8 * files : files;
        groupMembers_ = std::max<std::size_t>(batch, 1);
        int selected = 0;
        try {
            for (std::size_t i = 0; i < members_.size() || walkOn(); ++i) {
                const MemberHeader &h = members_[i];
                if (!memberSelected(o_.files, h))
                    continue;
                ++selected;
                // While the walk goes on, members are taken until the window is full.
                while (!stopped_ && !inFlight_.empty() &&
                       (alone_ || inFlight_.size() >= window ||
                        (!walking() && inFlight_.front()->finished.load(std::memory_order_acquire)))) {
                    // A full window waits for a batch, not for each member: a wake-up
                    // per member would cost this thread more than its own work.
                    if (inFlight_.size() >= window)
                        awaitFirst(batch);
                    finishTurn();
                }
                if (stopped_)
                    break;
                take(h);
            }
            while (!stopped_ && !inFlight_.empty())
                finishTurn();
        } catch (const Stopped &) {
        } catch (...) {
            endInFlight();
            throw;
        }
        endInFlight();
        return selected;
    }

    // Stops the members in flight; their temporary files go with them.
    void endInFlight()
    {
        for (auto &f : inFlight_)
            f->cancel.store(true, std::memory_order_relaxed);
        pool_->shutdown();
        group_.reset();
        inFlight_.clear();
        pool_ = nullptr;
        lastFolder_.reset();
    }

    // The order-dependent steps of one member; its data goes to a worker.
    void take(const MemberHeader &h)
    {
        if (segmented(h) && !memberExcluded(o_.excludes, h)) {
            walkToEnd(); // the threads' shares count the members to come
            settleSegmentThreads(segmentThreadsOf(h));
        }
        auto f = std::make_unique<InFlight>();
        f->h = &h;
        try {
            if (memberExcluded(o_.excludes, h)) {
                leaveOut(h, f->said);
            } else if (o_.command == 't') {
                f->work = Work::Test;
            } else if (o_.command == 'p') {
                if (h.isDirectory() || h.isLink()) {
                    // no data to print
                } else if (h.originalSize > kPrintAheadMember) {
                    f->work = Work::PrintAtTurn;
                } else {
                    while (!inFlight_.empty() && buffered_ + h.originalSize > kPrintAhead)
                        finishTurnOrStop();
                    buffered_ += h.originalSize;
                    f->work = Work::Print;
                }
            } else if ((f->file = prepareFile(h, f->said))) {
                f->work = Work::File;
            }
        } catch (const Stopped &) {
            throw;
        } catch (const WalkFailed &) {
            throw;
        } catch (...) {
            f->error = std::current_exception();
        }
        InFlight &slot = *f;
        const bool toWorker = !f->error && (f->work == Work::Test || f->work == Work::Print || f->work == Work::File);
        if (toWorker)
            f->finished.store(false, std::memory_order_relaxed);
        inFlight_.push_back(std::move(f));
        if (toWorker)
            queueDecode(slot);
    }

    // Small members go to a worker in groups of consecutive ones: handing over each alone
    // (a queue entry, a wake-up, a wait for its end) would cost more than decoding it. A
    // group is posted when it is large enough, before a member too large for one, and
    // before this thread waits for any member (awaitFirst()).
    std::uint64_t weightOf(const MemberHeader &h) const
    {
        return h.packedSize + (o_.command == 't' || o_.command == 'p' ? 4 << 10 : 16 << 10);
    }

    void queueDecode(InFlight &f)
    {
        const std::uint64_t weight = weightOf(*f.h);
        if (weight >= kGroupWeight)
            postGroup(); // a large member goes alone
        if (!group_)
            group_ = std::make_shared<Group>();
        f.group = group_;
        f.inGroup = group_->members.size();
        group_->members.push_back(&f);
        group_->weight += weight;
        if (group_->weight >= kGroupWeight || group_->members.size() >= groupMembers_)
            postGroup();
    }

    void postGroup()
    {
        if (!group_)
            return;
        pool_->post([this, g = std::move(group_)] {
            for (std::size_t k; (k = g->next.fetch_add(1, std::memory_order_acq_rel)) < g->members.size();)
                decodeInFlight(*g->members[k]);
        });
        group_.reset();
    }

    // This thread takes a member's decode from its task, unless the task has it.
    static bool claim(InFlight &f)
    {
        std::size_t k = f.inGroup;
        return f.group->next.compare_exchange_strong(k, k + 1, std::memory_order_acq_rel);
    }

    // On a worker, or on this thread (awaitFirst()); `atTurn`: its progress is passed on.
    void decodeInFlight(InFlight &f, bool atTurn = false)
    {
        const DoneFn done = [this, &f, atTurn](std::uint64_t n) {
            f.done.store(n, std::memory_order_relaxed);
            f.started.store(true, std::memory_order_release);
            if (atTurn)
                showProgress(f);
        };
        try {
            if (f.cancel.load(std::memory_order_relaxed))
                throw Cancelled{};
            if (f.work == Work::Test) {
                NullWriter sink(&f.cancel);
                decodeTo(*f.h, sink, done);
            } else if (f.work == Work::Print) {
                f.printed = std::make_unique<Buffered>(f.cancel);
                f.printed->bytes.reserve(f.h->originalSize); // at most kPrintAheadMember
                std::string note;
                decodeData(*f.h, *f.printed, note, done);
            } else {
                writeFile(*f.h, *f.file, done, &f.cancel);
            }
            f.ok = true;
        } catch (...) {
            f.error = std::current_exception();
        }
        f.finished.store(true, std::memory_order_release);
    }

    // The oldest member's turn: what it has to say, its progress, its file in place, its result.
    void finishTurn()
    {
        InFlight &f = *inFlight_.front();
        const MemberHeader &h = *f.h;
        awaitFirst(1);
        if (f.work == Work::File && f.error && !alone_ && outOfSpace(f.error))
            retryAlone(f);
        if (f.work == Work::Test || f.work == Work::File) {
            showProgress(f);
            if (f.ok)
                out_.progress(h.originalSize, h.originalSize);
        }
        try {
            if (f.work == Work::PrintAtTurn)
                print(h);
            if (f.printed)
                writeBuffered(h, *f.printed, f.ok);
            if (f.error)
                std::rethrow_exception(f.error);
            if (f.work == Work::Test) {
                tested(h);
            } else if (f.work == Work::File) {
                placeFile(h, *f.file);
                retire(std::move(f.file));
            }
        } catch (...) {
            if (reportFailure(h, std::current_exception())) {
                stopped_ = true;
                for (auto &later : inFlight_)
                    later->cancel.store(true, std::memory_order_relaxed);
            }
        }
        if (f.work == Work::Print)
            buffered_ -= h.originalSize;
        if (!stopped_) {
            inFlight_.pop_front();
            takeAgain();
        }
    }

    // A file that did not fit, side by side: the members written at the same time may have
    // taken the space. At its turn, the members after it are stopped and dropped with their
    // temporaries, it is written again alone, with the disk as one thread leaves it, and
    // the members after it are taken again. If it fails again, the disk is full: the rest of
    // the run goes one member at a time, as one thread does. (A file that fits side by side
    // fits alone too: whatever else is written beside it only takes space.)
    static bool outOfSpace(const std::exception_ptr &e)
    {
        try {
            std::rethrow_exception(e);
        } catch (const Failure &f) {
            return f.err == ENOSPC || f.err == EDQUOT;
        } catch (...) {
            return false;
        }
    }

    void retryAlone(InFlight &f)
    {
        std::vector<const std::atomic<bool> *> awaited;
        for (std::size_t i = 1; i < inFlight_.size(); ++i) {
            InFlight &later = *inFlight_[i];
            later.cancel.store(true, std::memory_order_relaxed);
            if (!later.finished.load(std::memory_order_acquire) && later.group && claim(later))
                later.finished.store(true, std::memory_order_release);
            if (!later.finished.load(std::memory_order_acquire))
                awaited.push_back(&later.finished);
            takeAgain_.push_back(later.h);
        }
        const auto done = [&awaited] {
            for (const auto *a : awaited)
                if (!a->load(std::memory_order_acquire))
                    return false;
            return true;
        };
        if (!done())
            pool_->wait(done, std::chrono::milliseconds(20), [] {});
        group_.reset();
        inFlight_.erase(inFlight_.begin() + 1, inFlight_.end());
        retired_->clear(); // the files replaced so far free their space, as one thread's do
        f.error = nullptr;
        f.ok = false;
        decodeInFlight(f); // its progress so far stays shown: only what goes further follows
        alone_ = f.error != nullptr;
    }

    // The members dropped by retryAlone(), taken again in order.
    void takeAgain()
    {
        const std::vector<const MemberHeader *> again = std::move(takeAgain_);
        takeAgain_.clear();
        for (const MemberHeader *h : again) {
            take(*h);
            if (alone_)
                settleAll();
        }
    }

    // Files in place: a worker closes them, a few at a time, this thread being the one that
    // names every file. Among them are the files replaced by a rename, held open since their
    // workers wrote the new ones, since the last close frees a file.
    void retire(std::unique_ptr<FileJob> job)
    {
        retired_->push_back(std::move(job));
        if (retired_->size() < 8)
            return;
        pool_->post([jobs = std::move(retired_)] { jobs->clear(); });
        retired_ = std::make_shared<std::vector<std::unique_ptr<FileJob>>>();
    }

    // p: a member decoded ahead, written and reported in the pieces its decode made.
    void writeBuffered(const MemberHeader &h, const Buffered &b, bool ok)
    {
        DataWriter w(out_);
        out_.progress(0, h.originalSize);
        const std::uint8_t *p = b.bytes.data();
        std::uint64_t done = 0;
        for (std::size_t n : b.pieces) {
            w.write(p, n);
            p += n;
            out_.progress(done += n, h.originalSize);
        }
        if (ok)
            out_.progress(h.originalSize, h.originalSize);
    }

    void finishTurnOrStop()
    {
        finishTurn();
        if (stopped_)
            throw Stopped{};
    }

    // Waits until the first `n` members in flight are decoded; the first one's turn has
    // begun meanwhile: what it had to say is out, and its progress is passed on as one
    // thread reports it.
    void awaitFirst(std::size_t n)
    {
        postGroup();
        walkToEnd();
        InFlight &head = *inFlight_.front();
        if (!head.begun) {
            head.begun = true;
            head.said.replay();
        }
        // Rather than wait for a worker (on a busy machine a wake-up takes long), this thread
        // decodes the awaited members no worker has begun: the first one at its turn, as
        // one thread does, and small ones after it.
        for (std::size_t i = 0; i < n && i < inFlight_.size(); ++i) {
            InFlight &f = *inFlight_[i];
            if (!f.finished.load(std::memory_order_acquire) && (i == 0 || weightOf(*f.h) < kGroupWeight) && claim(f))
                decodeInFlight(f, i == 0);
        }
        std::vector<const std::atomic<bool> *> awaited;
        for (std::size_t i = 0; i < n && i < inFlight_.size(); ++i)
            if (!inFlight_[i]->finished.load(std::memory_order_acquire))
                awaited.push_back(&inFlight_[i]->finished);
        if (awaited.empty())
            return;
        const auto done = [&awaited] {
            for (const auto *f : awaited)
                if (!f->load(std::memory_order_acquire))
                    return false;
            return true;
        };
        pool_->wait(done, std::chrono::milliseconds(20), [&] { showProgress(head); });
    }

    // The decode of a member at its turn: its start, then how far it has come.
    void showProgress(InFlight &f)
    {
        if (!(f.work == Work::Test || f.work == Work::File) || !f.started.load(std::memory_order_acquire))
            return;
        const std::uint64_t total = f.h->originalSize;
        if (!f.progressShown) {
            out_.progress(0, total);
            f.progressShown = true;
        }
        const std::uint64_t n = f.done.load(std::memory_order_relaxed);
        if (n != f.shown) {
            out_.progress(n, total);
            f.shown = n;
        }
    }

    // A member with a segment record decodes its segments on t threads, holding buffers
    // for about 2 x t + 2 segments (2.3 MiB each), or as one stream with t = 1. Side by side
    // such members share the -T threads: of S of them left (S at most T), each decodes on
    // T / S threads, and together the ones in flight never use more than T. So memory stays
    // below about 4 x T segments (10 MiB a thread) whatever the members, and a single large
    // member, or the last one, still has every thread.
    static bool segmented(const MemberHeader &h) { return !h.segmentBits.empty() && !h.isDirectory() && !h.isLink(); }

    // Once the walk has ended (a segmented member is taken only then).
    void shareSegmentThreads()
    {
        const unsigned threads = segmentThreadsTotal_;
        unsigned left = 0;
        for (std::size_t i = members_.size(); i-- > 0;) {
            const MemberHeader &h = members_[i];
            if (segmented(h) && memberSelected(o_.files, h) && !memberExcluded(o_.excludes, h))
                segmentThreads_[&h] = std::max(1u, threads / std::min(threads, ++left));
        }
    }

    // The threads for a member's segments: -T, or its share side by side. Workers ask for
    // other members while the walk goes on and the shares are made: they never look.
    unsigned segmentThreadsOf(const MemberHeader &h) const
    {
        if (!segmented(h))
            return o_.threads;
        const auto it = segmentThreads_.find(&h);
        return it == segmentThreads_.end() ? o_.threads : it->second;
    }

    // The oldest members have their turn until `share` more segment threads fit.
    void settleSegmentThreads(unsigned share)
    {
        for (;;) {
            unsigned used = 0;
            for (const auto &f : inFlight_)
                if (f->work != Work::None && segmented(*f->h))
                    used += segmentThreadsOf(*f->h);
            if (used == 0 || used + share <= segmentThreadsTotal_)
                return;
            finishTurnOrStop();
        }
    }

    // Members in flight whose path meets `parts` have their turn first.
    void settleMeeting(const std::vector<std::string> &parts)
    {
        std::size_t upTo = 0;
        for (std::size_t i = 0; i < inFlight_.size(); ++i)
            if (inFlight_[i]->file && pathsMeet(inFlight_[i]->file->path, parts))
                upTo = i + 1;
        while (upTo-- > 0 && !inFlight_.empty())
            finishTurnOrStop();
    }

    // Every member in flight has its turn.
    void settleAll()
    {
        while (!inFlight_.empty())
            finishTurnOrStop();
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
    std::deque<MemberHeader> members_; // those the walk has found (a deque: they stay in place)
    std::size_t toDecode_ = 0;         // of them selected and not left out
    FileHandle root_;
    std::vector<Folder> folders_;
    int code_ = 0;
    int leftOut_ = 0; // kept existing files, members left out by -jx
    int warned_ = 0;  // members extracted with a warning, or skipped with one
    bool replaceAll_ = false, keepAll_ = false;
    std::deque<std::unique_ptr<InFlight>> inFlight_; // oldest first
    std::shared_ptr<const FileHandle> lastFolder_;   // side by side: the last file member's folder
    std::shared_ptr<std::vector<std::unique_ptr<FileJob>>> retired_ =
        std::make_shared<std::vector<std::unique_ptr<FileJob>>>();
    std::vector<std::string> lastFolderParts_;
    TaskPool *pool_ = nullptr;
    std::uint64_t buffered_ = 0;   // p: bytes of the members buffered ahead
    std::shared_ptr<Group> group_; // members for a task, not yet posted (queueDecode())
    std::unordered_map<const MemberHeader *, unsigned> segmentThreads_; // side by side (shareSegmentThreads())
    std::vector<const MemberHeader *> takeAgain_;                       // dropped by retryAlone(), to take again
    bool alone_ = false; // the disk is full: one member in flight at a time
    unsigned segmentThreadsTotal_ = 0;
    std::size_t groupMembers_ = 1; // members in a group at most
    bool stopped_ = false;
};

} // namespace

int runExtract(const Options &o, Output &out)
{
    // With more than one thread the first members decode while the walk goes on.
    OpenedArchive a = openArchive(o.archive, o.stdinArchive, o.threads != 1 && !o.stdinArchive);
    if (a.code) {
        out.error(a.message);
        return a.code;
    }
    return Extractor(o, out, a).run();
}

} // namespace unlha
