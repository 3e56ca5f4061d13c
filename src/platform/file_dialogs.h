// The program's file-dialog designs turned into Qt's terms.
#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;

namespace renzoku::platform {

struct FileDialogSpec;

// "LogFile(*.LOG)|*.LOG|全てのファイル(*.*)|*.*" becomes Qt name filters, one per pair:
// "LogFile(*.LOG) (*.LOG *.log)", "全てのファイル(*.*) (*)". Patterns match either letter
// case, as they do where the designs come from, and "*.*" means every file (also one
// without a dot).
QStringList qtNameFilters(const QString &designFilter);
// A file dialog set up as the design asks: the filter list shows each caption as designed
// ("RenzokuFile(*.RZF)"), the patterns behind it stay hidden.
void setUpFileDialog(QFileDialog &dialog, const FileDialogSpec &spec, bool save);
// Appends defaultExt (".RZF") when the file name has no extension.
QString withDefaultExt(const QString &path, const QString &defaultExt);

} // namespace renzoku::platform
