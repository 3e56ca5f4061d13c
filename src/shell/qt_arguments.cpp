#include "shell/qt_arguments.h"

#include <QFileInfo>
#include <cstring>

namespace renzoku {
namespace {

bool isHonouredOption(const char *arg)
{
    for (const char *option : {"-platform", "--platform", "-display", "--display"})
        if (std::strcmp(arg, option) == 0)
            return true;
    return false;
}

} // namespace

QtArguments::QtArguments(int argc, char **argv)
{
    if (argc > 0)
        m_qt.emplace_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (i + 1 < argc && isHonouredOption(argv[i]) && !QFileInfo::exists(arg)) {
            m_qt.emplace_back(argv[i]);
            m_qt.emplace_back(argv[++i]);
        } else {
            m_program.append(arg);
        }
    }
    for (QByteArray &arg : m_qt)
        m_pointers.push_back(arg.data());
    m_pointers.push_back(nullptr);
    m_argc = static_cast<int>(m_qt.size());
}

} // namespace renzoku
