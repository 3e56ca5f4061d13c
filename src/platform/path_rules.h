// How paths look on this platform.
#pragma once

#include <QChar>
#include <QString>

namespace renzoku::platform {

// The folder separator: '\\' on Windows, '/' elsewhere.
QChar pathSeparator();

// A message about a separator in a name (designText names "￥", as the backslash shows in
// the Japanese character set): where the first separator in name is the platform's own
// ("/" here), the text names that one instead.
QString separatorMessage(const QString &designText, const QString &name);

// True where the file system ignores letter case (Windows). Where it is false, a path
// that names an existing file or folder keeps the case the file system reports and is
// never upper-cased; paths are compared as exact text.
bool pathsFoldCase();

// UpperPath(path) where paths fold case, the path unchanged elsewhere.
QString caseForPath(const QString &path);

} // namespace renzoku::platform
