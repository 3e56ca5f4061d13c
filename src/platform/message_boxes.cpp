#include "platform/message_boxes.h"

#include <QInputDialog>
#include <QMessageBox>

#include "shell/app_info.h"

namespace renzoku::platform {

namespace {

int runBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppTitle), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

} // namespace

void MessageBoxes::message(const QString &text)
{
    runBox(m_parent, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool MessageBoxes::askYesNo(const QString &text)
{
    return runBox(m_parent, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<QString> MessageBoxes::inputBox(const QString &prompt, const QString &preset)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(QString::fromUtf8(kAppTitle));
    dialog.setLabelText(prompt);
    dialog.setTextValue(preset);
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace renzoku::platform
