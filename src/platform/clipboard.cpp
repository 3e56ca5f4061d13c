// The clipboard side of the real desktop services.
#include <QClipboard>
#include <QGuiApplication>

#include "platform/desktop_services.h"

namespace renzoku::platform {

void QtDesktopServices::setClipboardText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (!text.isEmpty())
        clipboard->setText(text);
}

} // namespace renzoku::platform
