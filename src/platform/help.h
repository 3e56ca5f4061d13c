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

// Opens the page with the desktop's URL opener (a program such as xdg-open, run with the
// URL): when there is none, it cannot start, or it ends with a failure (no browser), the
// page opens in the program's own help window instead.
void openHelpPage(const QUrl &page, const QString &opener);
// The desktop's URL opener: xdg-open on the PATH, none on a platform without a desktop
// (offscreen, minimal).
QString urlOpener();

} // namespace renzoku::platform
