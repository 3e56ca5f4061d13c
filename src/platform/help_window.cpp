#include "platform/help_window.h"

#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>

namespace renzoku::platform {

namespace {

QPointer<QTextBrowser> g_window;

} // namespace

QTextBrowser *showHelpWindow(const QUrl &page)
{
    if (!g_window) {
        g_window = new QTextBrowser;
        g_window->setObjectName(QStringLiteral("helpWindow"));
        g_window->setAttribute(Qt::WA_DeleteOnClose);
        // An open help window does not keep the program running once its window closes.
        g_window->setAttribute(Qt::WA_QuitOnClose, false);
        // Links between the pages are followed here, others go to the desktop.
        g_window->setOpenLinks(true);
        g_window->setOpenExternalLinks(true);
        g_window->resize(640, 480);
        // Esc closes it, as it closes the dialogs.
        auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), g_window.data());
        QObject::connect(esc, &QShortcut::activated, g_window.data(), &QWidget::close);
        QObject::connect(g_window.data(), &QTextBrowser::sourceChanged, g_window.data(),
                         [](const QUrl &) { g_window->setWindowTitle(g_window->documentTitle()); });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_window.data(), &QObject::deleteLater);
    }
    g_window->setSource(page);
    g_window->setWindowTitle(g_window->documentTitle());
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

} // namespace renzoku::platform
