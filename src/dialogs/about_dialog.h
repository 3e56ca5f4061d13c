// frmAbout: the program's name and version and the archiver library's version.
#pragma once

#include <QString>

#include "dialogs/modal_dialog.h"

class QFrame;
class QLabel;
class QPushButton;

namespace renzoku::dialogs {

class frmAbout : public ModalDialog {
    Q_OBJECT
public:
    // The library line is made once, here: "UNLHA.DLL Ver." + VerMake(libraryVersion)
    // when the library is present, else empty.
    frmAbout(DialogServices services, bool libraryPresent, qint16 libraryVersion, QWidget *parent = nullptr);

    static constexpr int kHelpContext = 14000;

    // The version number ÷ 100 with two decimals: 112 gives "1.12", 5 gives "0.05".
    static QString VerMake(qint16 version);

protected:
    void writePlacement() override;

private:
    QFrame *pnlAbout;
    QLabel *lblAboutProgName;
    QLabel *lblAboutVersion;
    QLabel *lblName;
    QLabel *ImageAbout;
    QLabel *lblAboutName;
    QLabel *lblVer;
    QPushButton *btnOk;
};

} // namespace renzoku::dialogs
