// The program's "ordinary directory search": it finds files only, and not hidden ones.
#pragma once

#include <QString>

namespace renzoku::queue {

// True when path names an existing regular file (a symbolic link to one counts) that is not
// hidden, or hidden too when hiddenToo (the option "隠し・システム属性ファイルも圧縮する").
// On this platform a name that starts with "." is hidden. Read permission is not asked for.
bool OrdinaryFileFound(const QString &path, bool hiddenToo = false);

} // namespace renzoku::queue

namespace renzoku::queue {

// True when path names an existing file of any kind but a folder, hidden ones included.
// The overwrite questions ask about these: a hidden file is never replaced unasked.
bool AnyFileFound(const QString &path);

} // namespace renzoku::queue

namespace renzoku::queue {

// Why an entry that OrdinaryFileFound does not find cannot be packed.
struct EntryProblem {
    enum Kind {
        Missing,        // nothing there, or a hidden file
        NotRegularFile, // a folder, a FIFO, a device or a socket
        NameUnreadable, // nothing there, and the name holds bytes its text file could not decode
    };
    Kind kind = Missing;
    QString what; // NotRegularFile: "a folder", "a FIFO", "a device", "a socket"
};
EntryProblem EntryProblemOf(const QString &path);

} // namespace renzoku::queue
