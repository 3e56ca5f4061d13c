// The command line split between Qt and the program: Qt sees only the options it must honour.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace renzoku {

// QApplication takes every option it knows out of argv (-reverse, -style, -session ...), so a
// file of that name would never reach the program. This gives Qt the program name and only
// -platform NAME and -display NAME (also spelt with two dashes), and only where the option
// names no existing file; every other argument is the program's, in its order.
class QtArguments {
public:
    QtArguments(int argc, char **argv);
    QtArguments(const QtArguments &) = delete;
    QtArguments &operator=(const QtArguments &) = delete;

    // For QApplication, which keeps both for its whole life.
    int &argc() { return m_argc; }
    char **argv() { return m_pointers.data(); }
    // The program's arguments, without its name.
    const QStringList &program() const { return m_program; }

private:
    std::vector<QByteArray> m_qt;
    std::vector<char *> m_pointers;
    int m_argc = 0;
    QStringList m_program;
};

} // namespace renzoku
