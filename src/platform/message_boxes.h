// UserPrompts answered with message boxes and an input box on screen: captioned with
// the application title, no icon, OK or Yes/No with Yes the default.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/user_prompts.h"

namespace renzoku::platform {

class MessageBoxes : public UserPrompts {
public:
    explicit MessageBoxes(QWidget *parent = nullptr)
        : m_parent(parent)
    {}

    void message(const QString &text) override;
    bool askYesNo(const QString &text) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &preset) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace renzoku::platform
