#include "dialogs/option_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

#include "dialogs/dialog_controls.h"

namespace renzoku::dialogs {

int BoolToCheck(bool value)
{
    return value ? 1 : 0;
}

bool CheckToBool(int value)
{
    return value == 1;
}

namespace {

int valueOf(const QCheckBox *box)
{
    return box->isChecked() ? 1 : 0;
}

} // namespace

frmOption::frmOption(DialogServices services, QWidget *parent)
    : ModalDialog(std::move(services), kHelpContext, parent)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("Option"));

    pnlOption = makePanel(this, "pnlOption");
    chkSpeed = makeCheckBox(pnlOption, "chkSpeed", QStringLiteral("圧縮を高速にする"));
    chkHiddn = makeCheckBox(pnlOption, "chkHiddn", QStringLiteral("隠し・システム属性ファイルも圧縮する"));
    chkUCase = makeCheckBox(pnlOption, "chkUCase", QStringLiteral("自動作成するファイル名は大文字"));
    btnInit = makeButton(pnlOption, "btnInit", QStringLiteral("初期値"));
    btnCancel = makeButton(pnlOption, "btnCancel", QStringLiteral("ｷｬﾝｾﾙ"));
    btnOk = makeButton(pnlOption, "btnOk", QStringLiteral("設定"));

    // Designed state: the speed box can never be changed by the user.
    chkSpeed->setEnabled(false);
    chkUCase->setChecked(true);

    setFixedSize(px(4875), px(1710));
    place(pnlOption, {0, 0, 4875, 1695});
    place(chkSpeed, {120, 120, 4575, 255});
    place(chkHiddn, {120, 480, 4455, 255});
    place(chkUCase, {120, 840, 4575, 255});
    place(btnInit, {120, 1200, 1095, 375});
    place(btnCancel, {2400, 1200, 1095, 360});
    place(btnOk, {3600, 1200, 1095, 360});
    setTabOrderOf({chkSpeed, chkHiddn, btnOk, btnCancel, btnInit, chkUCase});

    // Load
    applyConfiguredFont({pnlOption, chkSpeed, chkHiddn, chkUCase, btnInit, btnCancel, btnOk});
    placeFrame(readKey("Option_Left", 100), readKey("Option_Top", 100));

    // A box's Click also follows the values the program gives it.
    for (QCheckBox *box : {chkUCase, chkHiddn, chkSpeed})
        connect(box, &QCheckBox::toggled, this, &frmOption::markDirty);
    connect(btnInit, &QPushButton::clicked, this, &frmOption::btnInit_Click);
    connect(btnOk, &QPushButton::clicked, this, &frmOption::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Esc is the cancel button, as in the other dialogs.
    setCancelButton(btnCancel);
}

void frmOption::activate()
{
    const Settings &s = m_services.settings;
    // Hiddn and Speed count as on when not 0, as the file list reads Hiddn.
    m_speedValue = s.Speed;
    chkSpeed->setChecked(s.Speed != 0);
    chkHiddn->setChecked(s.Hiddn != 0);
    chkUCase->setChecked(BoolToCheck(s.UCase) == 1);
    m_dirty = false;
    btnOk->setEnabled(false);
}

void frmOption::markDirty()
{
    m_dirty = true;
    btnOk->setEnabled(true);
}

void frmOption::btnInit_Click()
{
    markDirty();
    m_speedValue = 0;
    chkSpeed->setChecked(false);
    chkHiddn->setChecked(false);
    chkUCase->setChecked(true);
}

void frmOption::btnOk_Click()
{
    if (m_dirty) {
        Settings &s = m_services.settings;
        s.Speed = m_speedValue;
        s.Hiddn = static_cast<qint16>(valueOf(chkHiddn));
        s.UCase = CheckToBool(valueOf(chkUCase));
    }
    accept();
}

void frmOption::writePlacement()
{
    const TwipRect frame = frameTwips();
    writeKey("Option_Left", frame.left);
    writeKey("Option_Top", frame.top);
}

} // namespace renzoku::dialogs
