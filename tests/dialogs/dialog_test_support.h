// What the dialog tests share: prompts that record their texts, a fixture with a
// settings profile in a temporary folder, and a way to act while a dialog is modal.
#pragma once

#include <QColor>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "dialogs/dialog_services.h"
#include "qt_printers.h"
#include "dialogs/modal_dialog.h"

inline void PrintTo(const QColor &c, std::ostream *os)
{
    *os << "rgb(" << c.red() << ',' << c.green() << ',' << c.blue() << ')';
}

namespace renzoku::dialogs::test {

class RecordingPrompts : public platform::UserPrompts {
public:
    void message(const QString &text) override { texts << text; }
    bool askYesNo(const QString &text) override
    {
        texts << text;
        return true;
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &) override
    {
        texts << prompt;
        return std::nullopt;
    }

    QStringList texts;
};

class DialogTest : public ::testing::Test {
protected:
    DialogTest();

    DialogServices services();
    // Twips of a widget as its dialog converts them.
    static int px(const QWidget *w, double twips);
    QString profileValue(const char *key) const;

    QTemporaryDir tmp;
    platform::Profile profile;
    Settings settings;
    RecordingPrompts prompts;
    QList<int> helpTopics;
};

// Shows the dialog with showModal() and runs `whileShown` once it is the active modal
// window. A dialog that is still open afterwards is closed and the test fails, so a
// test never hangs on a dialog that ought to have hidden itself. Returns false when
// the dialog had to be closed.
bool runModal(ModalDialog &dialog, const std::function<void()> &whileShown, bool expectHidden = true);

// A left click on a check box's indicator (the middle of a wide box is not its face).
void clickCheckBox(QWidget *box);

} // namespace renzoku::dialogs::test
