// Qt's own texts (the buttons of message boxes, the file and font dialogs) in Japanese.
#pragma once

class QObject;
class QTranslator;

namespace renzoku::platform {

// Installs Qt's Japanese translation (qtbase_ja) into the application and makes Japanese
// (Japan) the default locale, whatever the system's, because every text of the program's
// own is Japanese too: sizes ("バイト"), dates and file-type names then follow. The
// translator is owned by `owner`; nullptr when the translation is not installed on this
// system (the locale is set all the same).
QTranslator *installQtJapanese(QObject *owner);

} // namespace renzoku::platform
