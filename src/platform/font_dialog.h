// Our font dialog: scalable faces only, sizes 8 to 10 points, bold and italic.
// (Qt's own font dialog cannot limit the sizes.)
#pragma once

#include <QDialog>

#include "platform/desktop_services.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace renzoku::platform {

class FontDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinSize = 8;
    static constexpr int kMaxSize = 10;

    explicit FontDialog(QWidget *parent = nullptr);

    // The faces offered: the system's scalable families, plus `preset` when it is a
    // name the program maps to another face (so the current font can be kept as it is).
    static QStringList faces(const QString &preset);

    void setChoice(const FontChoice &choice);
    FontChoice choice() const;

private:
    void updateSample();

    QComboBox *m_face;
    QComboBox *m_size;
    QCheckBox *m_bold;
    QCheckBox *m_italic;
    QLabel *m_sample;
};

} // namespace renzoku::platform
