// renzoku: compresses many files in one pass into LHA archives.
#include <QApplication>

#include "shell/program.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Renzoku"));
    // QApplication has taken its own options out of argv by now.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return renzoku::RunProgram(arguments.mid(1));
}
