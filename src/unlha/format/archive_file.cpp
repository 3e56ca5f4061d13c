#include "format/archive_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "unlha_errors.h"

namespace unlha {

OpenedArchive openArchive(const std::string &path) {
    OpenedArchive a;
    try {
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        a.file = FileHandle::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        struct stat st;
        if (fstat(a.file.fd(), &st) != 0) throw IoError(errno, path);
        if (!S_ISREG(st.st_mode)) {
            a.code = UNLHA_ERROR_NOT_ARCHIVE;
            a.message = path + ": not a regular file";
            return a;
        }
        a.source = std::make_unique<FileSource>(a.file.fd());
        a.scan = scanArchive(*a.source);
    } catch (const IoError &e) {
        a.code = e.err == ENOENT ? UNLHA_ERROR_NO_ARCHIVE : UNLHA_ERROR_ARCHIVE_READ;
        a.message = e.what();
        return a;
    }
    if (a.scan.status == ArchiveScan::Status::NotArchive) {
        a.code = UNLHA_ERROR_NOT_ARCHIVE;
        a.message = path + ": " + a.scan.error;
    }
    return a;
}

} // namespace unlha
