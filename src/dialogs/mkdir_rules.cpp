#include "dialogs/mkdir_rules.h"

#include "platform/user_prompts.h"

namespace renzoku::dialogs {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == platform::pathSeparator();
}

} // namespace

bool CheckDirName(const QString &name, platform::UserPrompts &prompts)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isSeparator(name[i])) {
            first = i;
            break;
        }
    }
    if (first < 0 || first == name.size() - 1) {
        if (name.contains(QLatin1Char(' '))) {
            prompts.message(QString::fromUtf8(kMkdirBlankMessage));
            return false;
        }
        return true;
    }
    prompts.message(platform::separatorMessage(QString::fromUtf8(kMkdirSeparatorMessage), name));
    return false;
}

QString MkdirPath(const QString &target, const QString &name, QChar sep)
{
    QString path = target.endsWith(sep) ? target + name : target + sep + name;
    if (!path.isEmpty() && isSeparator(path.back()))
        path.chop(1);
    return path;
}

} // namespace renzoku::dialogs
