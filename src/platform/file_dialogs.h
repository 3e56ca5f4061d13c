// The program's file-dialog designs turned into Qt's terms.
#pragma once

#include <QString>
#include <QStringList>

namespace renzoku::platform {

// "LogFile(*.LOG)|*.LOG|全てのファイル(*.*)|*.*" becomes Qt name filters, one per pair:
// "LogFile(*.LOG) (*.LOG *.log)", "全てのファイル(*.*) (*)". Patterns match either letter
// case, as they do where the designs come from, and "*.*" means every file (also one
// without a dot).
QStringList qtNameFilters(const QString &designFilter);
// Appends defaultExt (".RZF") when the file name has no extension.
QString withDefaultExt(const QString &path, const QString &defaultExt);

} // namespace renzoku::platform
