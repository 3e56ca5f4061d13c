#include "platform/path_rules.h"

#include "ui/text/path_names.h"

namespace renzoku::platform {

QChar pathSeparator()
{
#ifdef Q_OS_WIN
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

bool pathsFoldCase()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QString caseForPath(const QString &path)
{
    // An upper-cased path names nothing on a file system that keeps letter case apart.
    return pathsFoldCase() ? text::UpperPath(path) : path;
}

QString separatorMessage(const QString &designText, const QString &name)
{
    const QChar sep = pathSeparator();
    for (const QChar c : name) {
        if (c == QLatin1Char('\\'))
            break;
        if (c == sep) {
            QString text = designText;
            return text.replace(QString::fromUtf8("￥"), QString(sep));
        }
    }
    return designText;
}

} // namespace renzoku::platform
