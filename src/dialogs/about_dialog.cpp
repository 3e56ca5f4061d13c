#include "dialogs/about_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "dialogs/dialog_controls.h"
#include "dialogs/program_icon.h"
#include "shell/app_info.h"

namespace renzoku::dialogs {

namespace {

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette pal = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::WindowText, colour);
    label->setPalette(pal);
}

} // namespace

QString frmAbout::VerMake(qint16 version)
{
    return QString::number(version / 100.0, 'f', 2);
}

frmAbout::frmAbout(DialogServices services, bool libraryPresent, qint16 libraryVersion, QWidget *parent)
    : ModalDialog(std::move(services), kHelpContext, parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));

    pnlAbout = makePanel(this, "pnlAbout");
    lblAboutProgName = makeLabel(pnlAbout, "lblAboutProgName", QString());
    lblAboutVersion = makeLabel(pnlAbout, "lblAboutVersion", QString());
    lblName = makeLabel(pnlAbout, "lblName", QStringLiteral("ファイル連続圧縮ﾌﾟﾛｸﾞﾗﾑ"));
    ImageAbout = makeLabel(pnlAbout, "ImageAbout", QString());
    ImageAbout->setPixmap(programPicture());
    ImageAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    describePicture(ImageAbout, QStringLiteral("プログラムのアイコン"));
    lblAboutName = makeLabel(pnlAbout, "lblAboutName", QStringLiteral("Renzoku 開発チーム"));
    lblVer = makeLabel(pnlAbout, "lblVer", QString());
    btnOk = makeButton(pnlAbout, "btnOk", QStringLiteral("ＯＫ"));

    for (QLabel *label : {lblAboutProgName, lblAboutVersion, lblName, lblAboutName, lblVer})
        label->setAlignment(Qt::AlignCenter);
    setTextColour(lblAboutProgName, QColor(0, 0, 255));
    setTextColour(lblAboutVersion, QColor(255, 0, 255));
    setTextColour(lblName, QColor(128, 64, 64));
    setTextColour(lblAboutName, QColor(255, 255, 0));
    setTextColour(lblVer, QColor(64, 64, 0));

    setFixedSize(px(3375), px(2175));
    place(pnlAbout, {0, 0, 3375, 2175});
    place(lblAboutProgName, {120, 120, 3135, 255});
    place(lblAboutVersion, {120, 360, 3135, 255});
    place(lblName, {120, 600, 3135, 255});
    place(ImageAbout, {240, 840, 480, 495});
    place(lblAboutName, {1080, 840, 2175, 255});
    place(lblVer, {120, 1320, 3135, 255});
    place(btnOk, {120, 1680, 3135, 375});
    setDefaultButton(btnOk);

    // Load
    applyConfiguredFont({pnlAbout, lblAboutProgName, lblAboutVersion, lblName, lblAboutName, lblVer, btnOk});
    placeFrame(readKey("About_Left", 100), readKey("About_Top", 100));
    lblAboutVersion->setText(QStringLiteral("Ver.") + QString::fromLatin1(kVersion));
    lblAboutProgName->setText(QString::fromUtf8(kMainCaption));
    lblVer->setText(libraryPresent ? QStringLiteral("UNLHA.DLL Ver.") + VerMake(libraryVersion) : QString());

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Its only button closes it, and so does Esc.
    setCancelButton(btnOk);
}

void frmAbout::writePlacement()
{
    const TwipRect frame = frameTwips();
    writeKey("About_Left", frame.left);
    writeKey("About_Top", frame.top);
}

} // namespace renzoku::dialogs
