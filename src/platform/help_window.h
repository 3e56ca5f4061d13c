// The help pages in a window of the program's own, for a desktop that cannot open them
// in a browser (no URL launcher): the same HTML pages, their links followed in place.
#pragma once

#include <QUrl>

class QTextBrowser;

namespace renzoku::platform {

// Shows the page (a local file URL) in the one help window, made on first use and
// raised when it is already open. Returns the window's browser.
QTextBrowser *showHelpWindow(const QUrl &page);

} // namespace renzoku::platform
