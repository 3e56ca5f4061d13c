// The questions and messages the program puts to the user. The window answers them with
// message boxes (captioned with the application title, no icon, Yes the default);
// tests and the batch command answer them without a screen.
#pragma once

#include <QString>
#include <optional>

namespace renzoku::platform {

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // A message with an OK button.
    virtual void message(const QString &text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;
    // An input box with a preset answer; nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &preset) = 0;
};

} // namespace renzoku::platform
