#include "shell/program.h"

#include <QApplication>

#include "platform/fonts.h"
#include "platform/profile.h"
#include "ui/main_window.h"

namespace renzoku {

QString ArgumentText(const QStringList &arguments)
{
    return arguments.mid(1).join(QLatin1Char(' '));
}

int RunProgram(const QString &argumentText)
{
    platform::installFontSubstitutions();
    platform::Profile profile(platform::Profile::defaultFilePath());
    ui::frmMain window(ui::MainServices{profile, nullptr, nullptr});
    if (!window.Load(argumentText))
        return 0;
    return QApplication::exec();
}

} // namespace renzoku
