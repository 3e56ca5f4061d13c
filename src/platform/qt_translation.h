// Qt's own texts (the buttons of message boxes, the file and font dialogs) in Japanese.
#pragma once

class QObject;
class QTranslator;

namespace renzoku::platform {

// Installs Qt's Japanese translation (qtbase_ja) into the application, whatever the
// locale, because every text of the program's own is Japanese too. The translator is
// owned by `owner`; nullptr when the translation is not installed on this system.
QTranslator *installQtJapanese(QObject *owner);

} // namespace renzoku::platform
