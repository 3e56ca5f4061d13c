#include "dialogs/dialog_controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace renzoku::dialogs {

namespace {

const QColor kLightGrey(192, 192, 192);

// Black text while enabled; a disabled control keeps the style's grey text.
void setBlackText(QPalette &pal)
{
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, Qt::black);
        pal.setColor(group, QPalette::Text, Qt::black);
        pal.setColor(group, QPalette::ButtonText, Qt::black);
    }
}

void setColours(QWidget *w, QPalette::ColorRole background, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(background, colour);
    setBlackText(pal);
    w->setPalette(pal);
}

} // namespace

QFont designedDialogFont(double points)
{
    QFont f(QStringLiteral("ＭＳ 明朝"));
    f.setPointSizeF(points);
    f.setBold(false);
    f.setItalic(false);
    return f;
}

QFrame *makePanel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    setColours(panel, QPalette::Window, kLightGrey);
    return panel;
}

QCheckBox *makeCheckBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // A button fills with the Button role by default; the check box takes the panel's grey.
    box->setBackgroundRole(QPalette::Window);
    box->setAutoFillBackground(true);
    setColours(box, QPalette::Window, kLightGrey);
    return box;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAutoFillBackground(false);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    setBlackText(pal);
    label->setPalette(pal);
    return label;
}

QLineEdit *makeTextBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    setColours(box, QPalette::Base, Qt::white);
    return box;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

void describePicture(QWidget *control, const QString &text)
{
    control->setToolTip(text);
    control->setAccessibleName(text);
}

void setTabOrderOf(const QList<QWidget *> &controls)
{
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace renzoku::dialogs
