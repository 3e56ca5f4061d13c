// The help: our own HTML pages shipped with the program, one per context number,
// opened in the user's browser, or in the program's own help window where the desktop
// cannot open them.
#pragma once

#include <QString>
#include <QUrl>

namespace renzoku::platform {

// RENZOKU_HELP_DIR when set, else the help folder installed beside the program
// (<prefix>/share/renzoku/help, the same place in the build tree).
QString helpFolder();
// "index.html" for 0 (the contents), "topic<number>.html" otherwise.
QString helpPageName(int contextNumber);
// The page's file URL; the contents when the topic's page is missing.
QUrl helpUrl(int contextNumber, const QString &folder = helpFolder());

} // namespace renzoku::platform
