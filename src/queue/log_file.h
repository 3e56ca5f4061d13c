// Copying and saving the run log.
#pragma once

#include <QString>

#include "platform/user_prompts.h"
#include "queue/run_log.h"

namespace renzoku::queue {

inline constexpr const char *kLogOverwriteQuestion = "ファイルが存在しています。上書きしてよろしいですか。";
inline constexpr const char *kLogSaveFailed = "セーブできませんでした";

// Every line followed by CR LF, oldest first; empty for an empty log (Log Copy puts
// nothing on the cleared clipboard then).
QString LogCopyText(const RunLog &log);

// LogSave: writes the log to fileName (CP932, or UTF-8 with a BOM when CP932 cannot hold
// a line; CR LF after every line). An empty log writes nothing and says nothing. An
// existing file (hidden ones too) is overwritten only after a Yes to
// kLogOverwriteQuestion. A failure shows kLogSaveFailed. The file is replaced through
// platform::replaceFile: atomically where the folder allows (a failure leaves the old one
// intact), else in place after reserving the space (a writable file in a locked folder).
// True when the file was written.
bool LogSave(const RunLog &log, const QString &fileName, platform::UserPrompts &prompts);

} // namespace renzoku::queue
