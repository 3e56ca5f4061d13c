// The program as a whole: the application object, the font names, the profile and the
// main window, from the command line to the end.
#pragma once

#include <QString>
#include <QStringList>

namespace renzoku {

// The argument text: the arguments after the program name joined with blanks.
QString ArgumentText(const QStringList &arguments);

// Runs the program with a QApplication already made; returns the exit status.
int RunProgram(const QString &argumentText);

} // namespace renzoku
