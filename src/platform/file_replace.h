// Replacing a file's whole contents, so that a failure never leaves less than there was
// where that can be helped, and the file stays the same file: its owner, its mode, its
// hard links.
#pragma once

#include <QByteArray>
#include <QString>

namespace renzoku::platform {

enum class ReplaceRoute {
    Atomic,  // a new file in the same folder, renamed over the old one
    InPlace, // the old file overwritten, after its space was reserved
};

// Atomic where it can keep what the file is: a new file, or one with a single link, an
// owner the new file can be given (fchown), and an ACL and extended attributes that the new
// file can be given too. The old file is then untouched on any failure.
// In place when the file has several hard links, an owner, an ACL or an extended attribute
// that cannot be given to the new file, or a
// folder that refuses new files or renames (a writable file in an unwritable folder):
// first the space the new contents need is reserved (fallocate, else a free-space check),
// so that a full disk fails before a byte is changed. A failure later than that (an I/O
// error) may leave the file partly written. A link is followed: its target is replaced.
// On failure `error` (when given) says why; `route` (when given) says which route ran.
bool replaceFile(const QString &path, const QByteArray &bytes, QString *error = nullptr, ReplaceRoute *route = nullptr);

} // namespace renzoku::platform
