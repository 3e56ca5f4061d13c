#include "format/archive_file.h"

#include <cerrno>
#include <fcntl.h>

#include "unlha_errors.h"

namespace unlha {

OpenedArchive openArchive(const std::string &path) {
    OpenedArchive a;
    try {
        a.file = FileHandle::open(path, O_RDONLY);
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
