// frmDefault: the default source and destination folders with their switches, and the
// archiver's work folder. Three panes of a drive list, a directory list and a path box.
#pragma once

#include "dialogs/dialog_layouts.h"
#include "dialogs/modal_dialog.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace renzoku::platform {
class DirList;
class DriveList;
} // namespace renzoku::platform

namespace renzoku::dialogs {

class frmDefault : public ModalDialog {
    Q_OBJECT
public:
    explicit frmDefault(DialogServices services, QWidget *parent = nullptr);

    static constexpr int kHelpContext = 11000;

    // The user changed something since the dialog was shown, or a stored folder was
    // unusable and had to be replaced by the current directory.
    bool Dirty() const { return m_dirty; }

protected:
    void activate() override;
    void writePlacement() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Pane {
        QFrame *panel = nullptr;
        QCheckBox *sw = nullptr; // none in the work pane
        QLabel *label = nullptr;
        platform::DriveList *drive = nullptr;
        platform::DirList *dir = nullptr;
        QLineEdit *path = nullptr;
    };

    void buildPane(Pane &pane, const char *suffix, bool withSwitch);
    void connectPane(Pane &pane);
    void keepControlsUsable();
    bool fillPane(Pane &pane, const QString &folder);
    void showPath(Pane &pane);
    void enablePane(Pane &pane, bool on);
    void markDirty();
    void btnOk_Click();
    DefaultGeometry layoutState() const;
    void applyLayout(const DefaultGeometry &g);

    bool m_dirty = false;
    bool m_springingBack = false;
    Pane m_in;
    Pane m_out;
    Pane m_tmp;
    QFrame *pnlDown;
    QPushButton *btnOk;
    QPushButton *btnCancel;
};

} // namespace renzoku::dialogs
