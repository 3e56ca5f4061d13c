// The rules of the make-directory dialog that need no window: the name check and the
// path of the folder to create.
#pragma once

#include <QChar>
#include <QString>

#include "platform/path_rules.h"

namespace renzoku::platform {
class UserPrompts;
}

namespace renzoku::dialogs {

inline constexpr const char *kMkdirBlankMessage = "ディレクトリ名にはスペースは使用できません";
inline constexpr const char *kMkdirSeparatorMessage = "ディレクトリ名には￥は使用できません";
inline constexpr const char *kMkdirFailedMessage = "ﾃﾞｨﾚｸﾄﾘは作成できませんでした。";

// CheckDirName: a separator anywhere but at the very end gets the "￥" message, else a
// blank gets the blank message; either returns false. A separator is "\" and the
// platform's own separator, so that no name can reach another folder.
bool CheckDirName(const QString &name, platform::UserPrompts &prompts);

// The folder to create: target + name, with one separator between them unless the
// target already ends in one, and without a separator at the end.
QString MkdirPath(const QString &target, const QString &name, QChar sep = platform::pathSeparator());

} // namespace renzoku::dialogs
