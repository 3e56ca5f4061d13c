// dialog-shots OUTDIR: shows each dialog of the program, as the main window would, and
// writes what it shows to OUTDIR/<name>.png. The dialogs work on a profile and a small
// folder tree of their own in a temporary folder, so nothing of the user's is read.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "archiver/library.h"
#include "dialogs/about_dialog.h"
#include "dialogs/default_dialog.h"
#include "dialogs/mkdir_dialog.h"
#include "dialogs/option_dialog.h"
#include "dialogs/program_icon.h"
#include "platform/fonts.h"
#include "platform/profile.h"
#include "platform/user_prompts.h"
#include "shell/settings.h"

using namespace renzoku;
using namespace renzoku::dialogs;

namespace {

class NoPrompts : public platform::UserPrompts {
public:
    void message(const QString &) override {}
    bool askYesNo(const QString &) override { return false; }
    std::optional<QString> inputBox(const QString &, const QString &) override { return {}; }
};

// Shows the dialog modally; once it is up, `prepare` runs and the picture is taken.
bool shoot(ModalDialog &dialog, const QString &file, const std::function<void()> &prepare = {})
{
    bool saved = false;
    QTimer::singleShot(0, &dialog, [&]() {
        if (prepare)
            prepare();
        QApplication::processEvents();
        saved = dialog.grab().save(file);
        dialog.reject();
    });
    dialog.showModal();
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    // A display when there is one (xvfb-run), else the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialog-shots OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // The designed face, where the system has it under its own name.
    platform::installFontSubstitutions();

    QTemporaryDir tmp;
    const QString root = QDir::cleanPath(tmp.path());
    for (const char *sub : {"データ/2024/報告書", "データ/写真", "アーカイブ/月次", "work"})
        QDir().mkpath(root + "/" + QString::fromUtf8(sub));
    platform::Profile profile(tmp.filePath(QStringLiteral("RENZOK.INI")));
    // Wide enough for the destination folder's label to show whole.
    writePlacement(profile, QStringLiteral("Mkdir_Width"), 6000);
    Settings settings;
    LoadSettings(settings, profile);
    settings.Dir_In = root + QStringLiteral("/データ");
    settings.Dir_Out = root + QStringLiteral("/アーカイブ/月次");
    settings.Dir_Tmp = root + QStringLiteral("/work");
    settings.Dir_Out_Yuko = false;
    NoPrompts prompts;
    const DialogServices services{settings, profile, prompts, {}};

    archiver::Library library;
    library.CheckLibrary();

    bool ok = true;
    {
        frmOption d(services);
        ok &= shoot(d, out + "/frmOption.png");
    }
    {
        frmDefault d(services);
        ok &= shoot(d, out + "/frmDefault.png");
    }
    {
        // At its minimum size: every control whole, each folder list three lines high.
        frmDefault d(services);
        ok &= shoot(d, out + "/frmDefault-minimum.png", [&] { d.resize(d.minimumSize()); });
    }
    {
        frmMkdir d(services, [&] { return settings.Dir_Out; });
        ok &= shoot(d, out + "/frmMkdir-minimum.png", [&] {
            d.resize(d.minimumSize());
            d.findChild<QLineEdit *>(QStringLiteral("tbxMkdir"))->setText(QStringLiteral("新しいﾌｫﾙﾀﾞ"));
        });
    }
    {
        frmMkdir d(services, [&] { return settings.Dir_Out; });
        ok &= shoot(d, out + "/frmMkdir.png", [&] {
            d.findChild<QLineEdit *>(QStringLiteral("tbxMkdir"))->setText(QStringLiteral("新しいﾌｫﾙﾀﾞ"));
        });
    }
    {
        frmAbout d(services, library.LibraryPresent(), library.LibraryVersion());
        ok &= shoot(d, out + "/frmAbout.png");
    }
    // The program's picture, four times enlarged so that its pixels can be judged.
    const QString icon = out + "/program-icon.png";
    const bool iconSaved = programPicture().scaled(128, 128).save(icon);
    std::printf("%s %s\n", iconSaved ? "wrote" : "FAILED", qPrintable(icon));
    return ok && iconSaved ? 0 : 1;
}
