// The control kinds the dialogs are built from, with the look the dialogs share: grey
// 3D panels, grey check boxes with black text, white text boxes, transparent labels.
#pragma once

#include <QFont>
#include <QList>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace renzoku::dialogs {

// The face every dialog is designed with, "ＭＳ 明朝"; the configured font replaces it
// at load.
QFont designedDialogFont(double points = 9.75);

// A raised light grey container without caption.
QFrame *makePanel(QWidget *parent, const char *name);
QCheckBox *makeCheckBox(QWidget *parent, const char *name, const QString &caption);
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption);
QLineEdit *makeTextBox(QWidget *parent, const char *name);
// Never a default button by focus alone: Enter and Esc are the dialog's business.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption);

// A control that shows no caption (a picture, a bare check box): a tooltip and an
// accessible name say what it is for.
void describePicture(QWidget *control, const QString &text);

// Tab order of the given controls, first to last.
void setTabOrderOf(const QList<QWidget *> &controls);

} // namespace renzoku::dialogs
