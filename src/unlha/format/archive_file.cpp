#include "format/archive_file.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "unlha_errors.h"

namespace unlha {

namespace {

// Whether the first kSelfExtractScan bytes of fd hold, anywhere, the two dashes of a method
// ID ("-lh5-" at bytes 2 and 6 of every header level). Where they do not, neither the first
// header nor the search for a self-extractor's archive finds one, whatever follows.
bool mayHoldHeader(int fd)
{
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::uint8_t> block(kBlock + 6);
    for (std::uint64_t base = 0; base < kSelfExtractScan; base += kBlock) {
        const std::size_t got = readAt(fd, base, block.data(), block.size());
        for (std::size_t i = 0; i < kBlock && i + 6 < got; ++i) {
            if (block[i + 2] == '-' && block[i + 6] == '-')
                return true;
        }
    }
    return false;
}

// Standard input as a file the reader can pread: itself when it is one, else a copy. A
// stream that cannot hold an archive (zeros from /dev/zero, text) is copied only as far as
// it takes to tell, since its end may never come; the scan of the copy then says "not an LHA
// archive".
FileHandle standardInput()
{
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0)
        throw IoError(errno, "standard input");
    if (S_ISREG(st.st_mode)) {
        int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            throw IoError(errno, "standard input");
        return FileHandle(fd);
    }
    const char *tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = dir + "/.unlha-stdin-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throw IoError(errno, dir);
        ::unlink(name.c_str());
    }
    FileHandle copy(fd);
    std::vector<std::uint8_t> buf(64 * 1024);
    std::uint64_t at = 0;
    bool told = false; // whether the copy was looked at for a header
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw IoError(errno, "standard input");
        if (n == 0)
            break;
        writeAt(copy.fd(), at, buf.data(), static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
        if (!told && at >= kSelfExtractScan + 6) {
            told = true;
            if (!mayHoldHeader(copy.fd()))
                break;
        }
    }
    return copy;
}

} // namespace

void OpenedArchive::failed(const IoError &e)
{
    code = e.err == ENOENT ? UNLHA_ERROR_NO_ARCHIVE : UNLHA_ERROR_ARCHIVE_READ;
    message = e.what();
}

OpenedArchive openArchive(const std::string &path, bool fromStdin, bool firstMemberOnly)
{
    OpenedArchive a;
    try {
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        a.file = fromStdin ? standardInput() : FileHandle::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        struct stat st;
        if (fstat(a.file.fd(), &st) != 0)
            throw IoError(errno, path);
        if (!S_ISREG(st.st_mode)) {
            a.code = UNLHA_ERROR_NOT_ARCHIVE;
            a.message = path + ": not a regular file";
            return a;
        }
        a.source = std::make_unique<FileSource>(a.file.fd());
        if (firstMemberOnly) {
            auto walk = std::make_unique<ArchiveScanner>(*a.source);
            std::optional<MemberHeader> first = walk->next();
            a.scan = walk->result();
            if (first)
                a.scan.members.push_back(std::move(*first));
            if (!walk->ended())
                a.rest = std::move(walk);
        } else {
            a.scan = scanArchive(*a.source);
        }
    } catch (const IoError &e) {
        a.failed(e);
        return a;
    }
    if (a.scan.status == ArchiveScan::Status::NotArchive) {
        a.code = UNLHA_ERROR_NOT_ARCHIVE;
        a.message = path + ": " + a.scan.error;
    }
    return a;
}

} // namespace unlha
