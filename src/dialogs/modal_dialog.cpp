#include "dialogs/modal_dialog.h"

#include <QKeyEvent>
#include <QPushButton>

#include "dialogs/dialog_controls.h"
#include "dialogs/program_icon.h"
#include "platform/twips.h"
#include "platform/window_placement.h"

namespace renzoku::dialogs {

ModalDialog::ModalDialog(DialogServices services, int helpContext, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_services(std::move(services)),
      m_helpContext(helpContext)
{
    // Modal to the main window only: the help window it opens (F1) stays usable beside it.
    setWindowModality(Qt::WindowModal);
    setWindowIcon(programIcon());
    // Greyed text stays readable on the grey panels.
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    setPalette(pal);
    setFont(designedDialogFont());
}

void ModalDialog::showModal()
{
    activate();
    exec();
}

void ModalDialog::unload()
{
    writePlacement();
}

void ModalDialog::setDefaultButton(QPushButton *button)
{
    m_default = button;
    button->setDefault(true);
}

void ModalDialog::setCancelButton(QPushButton *button)
{
    m_cancel = button;
}

void ModalDialog::applyConfiguredFont(const QList<QWidget *> &widgets)
{
    const Settings &s = m_services.settings;
    auto apply = [&s](QWidget *w) {
        QFont f = w->font();
        // A value the font cannot take is skipped; the widget keeps its own.
        if (!s.Font_Name.isEmpty())
            f.setFamily(s.Font_Name);
        if (s.Font_Size > 0)
            f.setPointSize(s.Font_Size);
        f.setBold(s.Font_Bold);
        f.setItalic(s.Font_Italic);
        w->setFont(f);
    };
    apply(this);
    for (QWidget *w : widgets)
        apply(w);
}

int ModalDialog::px(double twips) const
{
    return platform::pixelsFromTwips(twips, this);
}

int ModalDialog::twips(int pixels) const
{
    return platform::twipsFromPixels(pixels, this);
}

void ModalDialog::place(QWidget *widget, const TwipRect &rect) const
{
    widget->setGeometry(px(rect.left), px(rect.top), px(rect.width), px(rect.height));
}

TwipRect ModalDialog::placeOf(const QWidget *widget) const
{
    const QRect r = widget->geometry();
    return {twips(r.x()), twips(r.y()), twips(r.width()), twips(r.height())};
}

double ModalDialog::readKey(const char *key, double defaultValue) const
{
    return readPlacement(m_services.profile, QString::fromLatin1(key), defaultValue);
}

void ModalDialog::writeKey(const char *key, double value)
{
    renzoku::writePlacement(m_services.profile, QString::fromLatin1(key), value);
}

void ModalDialog::placeFrame(double left, double top, std::optional<double> width, std::optional<double> height)
{
    using Sized = platform::FramePlacement::Sized;
    if (!m_placement)
        m_placement = new platform::FramePlacement(this, height ? Sized::Both : width ? Sized::Width : Sized::None);
    m_placement->place(
        QRect(px(left), px(top), std::max(1, px(width.value_or(0))), std::max(1, px(height.value_or(0)))));
}

TwipRect ModalDialog::frameTwips() const
{
    const QRect r = m_placement ? m_placement->outer() : frameGeometry();
    return {twips(r.x()), twips(r.y()), twips(r.width()), twips(r.height())};
}

void ModalDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        if (m_services.showHelp)
            m_services.showHelp(m_helpContext);
        return;
    case Qt::Key_Escape:
        // A dialog without a cancel button stays open.
        if (m_cancel && m_cancel->isEnabled() && m_cancel->isVisible())
            m_cancel->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *focused = qobject_cast<QPushButton *>(focusWidget()); focused && focused->isEnabled()) {
            focused->click();
        } else if (m_default && m_default->isEnabled() && m_default->isVisible()) {
            m_default->click();
        }
        return;
    default: QDialog::keyPressEvent(event);
    }
}

} // namespace renzoku::dialogs
