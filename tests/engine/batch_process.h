// Running the real renzoku-batch binary as a script does, and what it left behind.
#pragma once

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>

namespace renzoku::testing {

struct BatchResult {
    int exitCode = -1; // -1: crashed, or killed after the time limit
    QStringList out;   // stdout lines
    QString err;
};

struct BatchLaunch {
    QStringList args;
    QMap<QString, QString> env; // added to the environment; an empty value removes the variable
    QString workingDir;
    std::function<void()> childSetup; // runs in the child before exec (resource limits)
    QString stdoutFile;               // stdout goes to this file instead of the result (/dev/full)
    int timeoutMs = 120000;
};

inline BatchResult runBatch(const BatchLaunch &launch)
{
    QProcess p;
    if (!launch.workingDir.isEmpty())
        p.setWorkingDirectory(launch.workingDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = launch.env.begin(); it != launch.env.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    if (launch.childSetup)
        p.setChildProcessModifier(launch.childSetup);
    if (!launch.stdoutFile.isEmpty())
        p.setStandardOutputFile(launch.stdoutFile);
    p.start(QStringLiteral(RENZOKU_BIN_DIR "/renzoku-batch"), launch.args);
    BatchResult r;
    if (!p.waitForFinished(launch.timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("<killed after %1 ms>").arg(launch.timeoutMs);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every name under `root` with what it is: a regular file's size, time and content hash, a
// link's target, or its kind; so that "nothing changed on disk" is one comparison.
inline QMap<QString, QString> treeState(const QString &root)
{
    QMap<QString, QString> state;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString what;
        if (info.isSymLink()) {
            what = QStringLiteral("link to ") + info.symLinkTarget();
        } else if (info.isDir()) {
            what = QStringLiteral("folder");
        } else if (info.isFile()) {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (info.size() < (qint64(1) << 20) && f.open(QIODevice::ReadOnly))
                hash.addData(f.readAll());
            what = QStringLiteral("file %1 %2 %3")
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch())
                       .arg(QString::fromLatin1(hash.result().toHex()));
        } else {
            what = QStringLiteral("special");
        }
        state.insert(path, what);
    }
    return state;
}

} // namespace renzoku::testing
