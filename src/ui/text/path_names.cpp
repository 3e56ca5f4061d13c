#include "ui/text/path_names.h"

#include <QFile>
#include <QFileInfo>

namespace renzoku::text {

QString UpperPath(const QString &text)
{
    // Only the single-byte letters change. Full-width Latin, Greek and Cyrillic letters,
    // kana and every character outside the Shift-JIS set (é) keep their form, so the
    // result has the same length as the text.
    QString result = text;
    for (QChar &c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    }
    return result;
}

QString ShortenPath(const QString &path, QChar sep)
{
    if (path.count(sep) <= 3)
        return path;
    // Pieces run up to and including a separator; the text after the last one is the last piece.
    const qsizetype secondEnd = path.indexOf(sep, path.indexOf(sep) + 1) + 1;
    const qsizetype lastSep = path.lastIndexOf(sep);
    const qsizetype secondToLastStart = path.lastIndexOf(sep, lastSep - 1) + 1;
    return path.left(secondEnd) + QStringLiteral("...") + sep + path.mid(secondToLastStart);
}

QString NameOfPath(const QString &path, QChar sep)
{
    const qsizetype at = path.lastIndexOf(sep);
    if (at < 0 || at == path.size() - 1)
        return QString();
    return path.mid(at + 1);
}

QString NameNoExt(const QString &path, QChar sep)
{
    const QString name = NameOfPath(path, sep);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString FolderOfPath(const QString &path, QChar sep)
{
    const qsizetype at = path.lastIndexOf(sep);
    if (at < 0)
        return QString();
    QString folder = path.left(at);
    // A root keeps its separator: a bare drive "C:" and, for a file directly in "/", the
    // empty text before that first separator.
    const bool driveRoot = folder.size() == 2 && folder.at(1) == QLatin1Char(':');
    if (driveRoot || at == 0)
        folder += sep;
    return folder;
}

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Only regular files: opening a named pipe for reading would wait for a writer.
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

} // namespace renzoku::text
