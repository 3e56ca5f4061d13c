// The name and path helpers of the program. Positions count characters, never bytes,
// so the second byte of a Shift-JIS character (表, ソ) is never taken for a separator.
// `sep` is the folder separator; the default is the platform's.
#pragma once

#include <QString>

#include "platform/path_rules.h"

namespace renzoku::text {

QString UpperPath(const QString &text);
QString ShortenPath(const QString &path, QChar sep = platform::pathSeparator());
QString NameOfPath(const QString &path, QChar sep = platform::pathSeparator());
QString NameNoExt(const QString &path, QChar sep = platform::pathSeparator());
QString FolderOfPath(const QString &path, QChar sep = platform::pathSeparator());
// True only for a file that opens for reading.
bool FileExists(const QString &path);

} // namespace renzoku::text
