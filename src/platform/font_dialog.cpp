#include "platform/font_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace renzoku::platform {

FontDialog::FontDialog(QWidget *parent)
    : QDialog(parent),
      m_face(new QComboBox(this)),
      m_size(new QComboBox(this)),
      m_bold(new QCheckBox(QStringLiteral("太字"), this)),
      m_italic(new QCheckBox(QStringLiteral("斜体"), this)),
      m_sample(new QLabel(this))
{
    setWindowTitle(QStringLiteral("フォント"));
    setObjectName(QStringLiteral("cdlFont"));
    m_face->setObjectName(QStringLiteral("face"));
    m_size->setObjectName(QStringLiteral("size"));
    m_bold->setObjectName(QStringLiteral("bold"));
    m_italic->setObjectName(QStringLiteral("italic"));
    for (int size = kMinSize; size <= kMaxSize; ++size)
        m_size->addItem(QString::number(size), size);
    m_sample->setText(QStringLiteral("Aaあアｱ亜"));
    m_sample->setMinimumHeight(40);
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setFrameShape(QFrame::StyledPanel);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("フォント名"), m_face);
    form->addRow(QStringLiteral("サイズ"), m_size);
    form->addRow(QString(), m_bold);
    form->addRow(QString(), m_italic);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_sample);
    layout->addWidget(buttons);

    connect(m_face, &QComboBox::currentIndexChanged, this, &FontDialog::updateSample);
    connect(m_size, &QComboBox::currentIndexChanged, this, &FontDialog::updateSample);
    connect(m_bold, &QCheckBox::toggled, this, &FontDialog::updateSample);
    connect(m_italic, &QCheckBox::toggled, this, &FontDialog::updateSample);
}

QStringList FontDialog::faces(const QString &preset)
{
    QStringList names;
    for (const QString &family : QFontDatabase::families()) {
        if (QFontDatabase::isScalable(family) && !QFontDatabase::isPrivateFamily(family))
            names.append(family);
    }
    if (!preset.isEmpty() && !names.contains(preset) && !QFont::substitutes(preset).isEmpty())
        names.prepend(preset);
    return names;
}

void FontDialog::setChoice(const FontChoice &choice)
{
    m_face->clear();
    m_face->addItems(faces(choice.name));
    const int face = m_face->findText(choice.name);
    m_face->setCurrentIndex(face >= 0 ? face : 0);
    const int size = m_size->findData(qBound(kMinSize, choice.size, kMaxSize));
    m_size->setCurrentIndex(size);
    m_bold->setChecked(choice.bold);
    m_italic->setChecked(choice.italic);
    updateSample();
}

FontChoice FontDialog::choice() const
{
    FontChoice c;
    c.name = m_face->currentText();
    c.size = m_size->currentData().toInt();
    c.bold = m_bold->isChecked();
    c.italic = m_italic->isChecked();
    return c;
}

void FontDialog::updateSample()
{
    const FontChoice c = choice();
    QFont font(c.name, c.size);
    font.setBold(c.bold);
    font.setItalic(c.italic);
    m_sample->setFont(font);
}

std::optional<FontChoice> QtDesktopServices::chooseFont(QWidget *parent, const FontChoice &preset)
{
    FontDialog dialog(parent);
    dialog.setChoice(preset);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

} // namespace renzoku::platform
