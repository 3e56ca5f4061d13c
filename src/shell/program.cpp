#include "shell/program.h"

#include <QApplication>

#include "platform/fonts.h"
#include "platform/profile.h"
#include "platform/qt_translation.h"
#include "shell/close_on_signal.h"
#include "ui/main_window.h"

namespace renzoku {

int RunProgram(const QStringList &arguments)
{
    platform::installFontSubstitutions();
    platform::installQtJapanese(qApp);
    platform::Profile profile(platform::Profile::defaultFilePath());
    ui::frmMain window(ui::MainServices{profile, nullptr, nullptr});
    if (!window.Load(arguments))
        return 0;
    const CloseOnSignals closeOnSignals(window);
    return QApplication::exec();
}

} // namespace renzoku
