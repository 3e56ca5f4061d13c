// frmMkdir: creates one folder inside the main window's destination folder and makes
// it the destination.
#pragma once

#include <QString>
#include <functional>

#include "dialogs/dialog_layouts.h"
#include "dialogs/modal_dialog.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace renzoku::dialogs {

class frmMkdir : public ModalDialog {
    Q_OBJECT
public:
    // destinationFolder: the path of the main window's destination directory list, asked
    // at every showing.
    frmMkdir(DialogServices services, std::function<QString()> destinationFolder, QWidget *parent = nullptr);

    static constexpr int kHelpContext = 13000;

    // The folder the dialog was last shown for (through platform::caseForPath).
    QString TargetFolder() const { return m_targetFolder; }
    // The designed client height in twips; the dialog keeps it.
    int BaseHeight() const { return m_baseHeight; }

signals:
    // The folder was created: the main window sets its destination directory list to
    // `path` and runs Path_Check. Emitted before the dialog hides.
    void folderCreated(const QString &path);

protected:
    void activate() override;
    void writePlacement() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void btnOk_Click();
    MkdirGeometry layoutState() const;
    void applyLayout(const MkdirGeometry &g);
    void showTargetFolder();

    std::function<QString()> m_destinationFolder;
    QString m_targetFolder;
    int m_baseHeight = 0;
    QFrame *pnlMkdirUp;
    QFrame *pnlMkdirDown;
    QLabel *lblMkdirGen;
    QLabel *lblMkdirGenDir;
    QLabel *lblMkdirName;
    QLineEdit *tbxMkdir;
    QPushButton *btnCancel;
    QPushButton *btnOk;
};

} // namespace renzoku::dialogs
