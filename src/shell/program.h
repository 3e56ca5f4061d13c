// The program as a whole: the application object, the font names, the profile and the
// main window, from the command line to the end.
#pragma once

#include <QString>
#include <QStringList>

namespace renzoku {

// Runs the program with a QApplication already made, for the arguments after the
// program's name; returns the exit status.
int RunProgram(const QStringList &arguments);

} // namespace renzoku
