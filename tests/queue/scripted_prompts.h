// Answers the program's questions from a script and records everything it was shown.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "platform/user_prompts.h"

namespace renzoku::testing {

class ScriptedPrompts : public platform::UserPrompts {
public:
    QStringList messages;  // every message, in order
    QStringList questions; // every yes/no question, in order
    QStringList inputPrompts;
    QStringList inputPresets;
    std::deque<bool> yesNoAnswers; // No when the script runs out
    // The input box's answers; kCancel (or running out) is the Cancel button.
    static inline const QString kCancel = QStringLiteral("\x01cancel");
    QStringList inputAnswers;

    void message(const QString &text) override { messages << text; }
    bool askYesNo(const QString &text) override
    {
        questions << text;
        if (yesNoAnswers.empty())
            return false;
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &preset) override
    {
        inputPrompts << prompt;
        inputPresets << preset;
        if (inputAnswers.isEmpty())
            return std::nullopt;
        const QString answer = inputAnswers.takeFirst();
        if (answer == kCancel)
            return std::nullopt;
        return answer;
    }
};

} // namespace renzoku::testing
