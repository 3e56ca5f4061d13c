// The desktop's services beyond message boxes: file dialogs, the font dialog, the
// clipboard and help. The window reaches them through this interface so that tests
// answer them without a screen.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace renzoku::platform {

// A common file dialog as the program designs it.
struct FileDialogSpec {
    QString filter;     // "Description|pattern|Description|pattern", first pair chosen
    QString defaultExt; // appended to a name without an extension: ".RZF"
    QString fileName;   // preset name, often empty
};

struct FontChoice {
    QString name;
    int size = 10; // points
    bool bold = false;
    bool italic = false;
    bool operator==(const FontChoice &) const = default;
};

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // The chosen file's path; nullopt when cancelled. Neither dialog asks about
    // overwriting, and the open dialog accepts a name that does not exist.
    virtual std::optional<QString> openFileName(QWidget *parent, const FileDialogSpec &spec) = 0;
    virtual std::optional<QString> saveFileName(QWidget *parent, const FileDialogSpec &spec) = 0;
    // Scalable fonts only, sizes 8 to 10 points; nullopt when cancelled.
    virtual std::optional<FontChoice> chooseFont(QWidget *parent, const FontChoice &preset) = 0;
    // Empties the clipboard, then puts text on it unless text is empty.
    virtual void setClipboardText(const QString &text) = 0;
    // Opens the help at a topic's context number, or at its contents for 0.
    virtual void showHelp(int contextNumber) = 0;
};

// The real services: Qt's file dialogs, our font dialog, the system clipboard and the
// help pages in the user's browser.
class QtDesktopServices : public DesktopServices {
public:
    std::optional<QString> openFileName(QWidget *parent, const FileDialogSpec &spec) override;
    std::optional<QString> saveFileName(QWidget *parent, const FileDialogSpec &spec) override;
    std::optional<FontChoice> chooseFont(QWidget *parent, const FontChoice &preset) override;
    void setClipboardText(const QString &text) override;
    void showHelp(int contextNumber) override;
};

} // namespace renzoku::platform
