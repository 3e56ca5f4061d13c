// A main window on a temporary profile and temporary folders, with its message boxes
// and desktop services answered by the test.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "platform/desktop_services.h"
#include "platform/fonts.h"
#include "platform/profile.h"
#include "platform/user_prompts.h"
#include "shell/settings.h"
#include "ui/main_window.h"

namespace renzoku::test {

// Answers prompts from queues and records what was asked.
class ScriptedPrompts : public platform::UserPrompts {
public:
    void message(const QString &text) override { messages.append(text); }
    // The question is recorded before an answer is looked up. With no answers queued the reply is
    // yes, so a test needs to queue only the answers it cares about.
    bool askYesNo(const QString &text) override
    {
        questions.append(text);
        if (yesNo.empty())
            return true;
        const bool a = yesNo.front();
        yesNo.pop_front();
        return a;
    }
    // An empty queue acts like a cancelled prompt, and so does a queued empty optional. Prompt and
    // preset are recorded as one string joined by "|".
    std::optional<QString> inputBox(const QString &prompt, const QString &preset) override
    {
        inputs.append(prompt + QLatin1Char('|') + preset);
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    QStringList messages, questions, inputs;
    std::deque<bool> yesNo;
    std::deque<std::optional<QString>> answers;
};

class FakeDesktop : public platform::DesktopServices {
public:
    std::optional<QString> openFileName(QWidget *, const platform::FileDialogSpec &spec) override
    {
        return answer(spec);
    }
    std::optional<QString> saveFileName(QWidget *, const platform::FileDialogSpec &spec) override
    {
        return answer(spec);
    }
    // The font is not used up as the queued file names are: it is given for each call until the
    // test changes it, and left unset it means cancelled.
    std::optional<platform::FontChoice> chooseFont(QWidget *, const platform::FontChoice &preset) override
    {
        fontPresets.push_back(preset);
        return font;
    }
    void setClipboardText(const QString &text) override
    {
        clipboard = text;
        ++clipboardWrites;
    }
    void showHelp(int contextNumber) override { help.append(contextNumber); }

    std::deque<std::optional<QString>> files;
    std::vector<platform::FileDialogSpec> specs;
    std::optional<platform::FontChoice> font;
    std::vector<platform::FontChoice> fontPresets;
    // The starting text and the write counter let a test tell "not written" from "written with
    // empty text".
    QString clipboard = QStringLiteral("untouched");
    int clipboardWrites = 0;
    QList<int> help;

private:
    std::optional<QString> answer(const platform::FileDialogSpec &spec)
    {
        specs.push_back(spec);
        if (files.empty())
            return std::nullopt;
        // (Not the optional copied whole: gcc takes its empty state for uninitialised.)
        const bool cancelled = !files.front().has_value();
        const QString name = files.front().value_or(QString());
        files.pop_front();
        if (cancelled)
            return std::nullopt;
        return name;
    }
};

// A failed assertion ends this helper only and not the test that called it.
inline void writeFile(const QString &path, const QByteArray &content = "renzoku test data\n")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// SetUp prepares folders and profile but no window, so a test can still change the profile or
// queue answers before it calls start.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::installFontSubstitutions();
        ASSERT_TRUE(tmp.isValid());
        root = QDir::cleanPath(tmp.path());
        src = root + QStringLiteral("/src");
        dst = root + QStringLiteral("/dst");
        ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/sub")));
        ASSERT_TRUE(QDir().mkpath(dst));
        // The names cover a file with an extension, one without and a hidden one, next to the
        // subfolder.
        for (const char *name : {"a.txt", "b.dat", "c", ".hidden"})
            writeFile(src + QLatin1Char('/') + QString::fromLatin1(name));
        profilePath = root + QStringLiteral("/RENZOK.INI");
        profile = std::make_unique<platform::Profile>(profilePath);
        // The folders are written before a window exists, so that it can find them when it loads.
        profile->write(kProfileSection, QStringLiteral("Dir_In"), src);
        profile->write(kProfileSection, QStringLiteral("Dir_Out"), dst);
        profile->write(kProfileSection, QStringLiteral("Dir_Tmp"), root);
        qputenv("RENZOKU_SYSTEM_DIR", RENZOKU_SYSTEM_DIR_BUILD);
    }
    void TearDown() override
    {
        // The window goes while the profile, prompts and desktop it was given are still alive.
        if (window && window->isVisible())
            window->close();
        window.reset();
    }

    // A window loaded with the program's arguments; false when Load ended the program.
    bool start(const QStringList &arguments = {})
    {
        // The new window is built before an earlier one is released, so a second start briefly has
        // two on the same services.
        window = std::make_unique<ui::frmMain>(ui::MainServices{*profile, &prompts, &desktop});
        return window->Load(arguments);
    }

    // A wrong name or type fails the test but still returns null, so the caller must not rely on
    // the pointer after a failure.
    template <class T = QWidget>
    T *child(const char *name) const
    {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QString key(const char *k) const { return profile->read(kProfileSection, QString::fromLatin1(k), "<none>"); }

    QTemporaryDir tmp;
    QString root, src, dst, profilePath;
    std::unique_ptr<platform::Profile> profile;
    ScriptedPrompts prompts;
    FakeDesktop desktop;
    std::unique_ptr<ui::frmMain> window;
};

} // namespace renzoku::test
