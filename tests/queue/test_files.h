// Small helpers for tests on real temporary folders.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace renzoku::testing {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A file that cannot be read fails the test with its name (and gives no bytes).
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString() << ": " << f.errorString().toStdString();
        return QByteArray();
    }
    return f.readAll();
}

inline QString join(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

} // namespace renzoku::testing
