// Small helpers for tests on real temporary folders.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace renzoku::testing {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline QString join(const QString &folder, const QString &name) { return QDir(folder).filePath(name); }

} // namespace renzoku::testing
