// frmOption: the options dialog. Three check boxes for UCase, Hiddn and Speed; "設定"
// stores them, "ｷｬﾝｾﾙ" does not, "初期値" sets the boxes to the defaults. After
// showModal() returns the main window runs HiddnSet.
#pragma once

#include "dialogs/modal_dialog.h"

class QCheckBox;
class QFrame;
class QPushButton;

namespace renzoku::dialogs {

class frmOption : public ModalDialog {
    Q_OBJECT
public:
    explicit frmOption(DialogServices services, QWidget *parent = nullptr);

    static constexpr int kHelpContext = 10000;

    // True once a box changed or "初期値" was pressed since the dialog was shown.
    bool Dirty() const { return m_dirty; }

protected:
    void activate() override;
    void writePlacement() override;

private:
    void markDirty();
    void btnInit_Click();
    void btnOk_Click();

    bool m_dirty = false;
    // The value chkSpeed holds. Only the program sets it (the fill and "初期値"), so a
    // hand-edited Speed other than 0 or 1 goes back unchanged on "設定".
    qint16 m_speedValue = 0;
    QFrame *pnlOption;
    QCheckBox *chkSpeed;
    QCheckBox *chkHiddn;
    QCheckBox *chkUCase;
    QPushButton *btnInit;
    QPushButton *btnCancel;
    QPushButton *btnOk;
};

// Between a boolean setting and a check-box value (0 unchecked, 1 checked).
int BoolToCheck(bool value);
bool CheckToBool(int value);

} // namespace renzoku::dialogs
