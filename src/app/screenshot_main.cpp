// renzoku-screenshot OUTDIR [WINDOW...]: starts the program's main window on a sample
// queue in a temporary profile and writes PNGs of the windows named (default: all):
//   main       the main window, idle, with the sample queue
//   main-default   the same at the first start's size (6400 × 6400 twips)
//   main-minimum   the same at the smallest size the window can be made
//   main-run   the main window while a run packs the first entry
//   frmOption, frmDefault, frmMkdir, frmAbout   each dialog as its menu item opens it
//   saveDialog, namePrompt   the job-list save dialog (Save(&A)s) and the archive-name
//              prompt (File(&N)ame): standard dialogs, with Qt's texts in Japanese
// scripts/screenshot runs it under a virtual display.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>

#include "engine/compression_run.h"
#include "platform/fonts.h"
#include "platform/profile.h"
#include "platform/qt_translation.h"
#include "platform/twips.h"
#include "shell/settings.h"
#include "ui/main_window.h"

namespace {

const QStringList kAllWindows = {"main",       "main-default", "main-minimum", "main-run",   "frmOption",
                                 "frmDefault", "frmMkdir",     "frmAbout",     "saveDialog", "namePrompt"};

bool save(QWidget *w, const QString &path)
{
    QApplication::processEvents();
    const bool ok = w->grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void makeSample(const QString &folder)
{
    const QStringList names = {QStringLiteral("Annual_報告書.txt"), QStringLiteral("README"),
                               QStringLiteral("data.csv"),          QStringLiteral("ソース.c"),
                               QStringLiteral("写真リスト.txt"),    QStringLiteral("memo.txt")};
    for (int i = 0; i < names.size(); ++i) {
        QFile f(folder + QLatin1Char('/') + names[i]);
        if (!f.open(QIODevice::WriteOnly))
            continue;
        const QByteArray line = "Renzoku sample line " + QByteArray::number(i) + " 連続圧縮\n";
        // A few megabytes, so the run is still packing when the picture is taken.
        for (int n = 0; n < (i == 0 ? 400000 : 2000); ++n)
            f.write(line);
    }
    QDir(folder).mkpath(QStringLiteral("2026/JAN"));
    QDir(folder).mkpath(QStringLiteral("archive"));
}

// Grabs the next modal dialog and hides it again.
void grabNextModal(const QString &path, bool &ok)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, path, &ok]() {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            ok = save(modal, path) && ok;
            modal->hide();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    });
    poll->start(20);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    const QString out = args.value(0, QStringLiteral("screenshots"));
    const QStringList windows = args.size() > 1 ? args.mid(1) : kAllWindows;
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
        return 2;
    }

    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("データ"));
    const QString dest = tmp.filePath(QStringLiteral("圧縮済み"));
    QDir().mkpath(source);
    QDir().mkpath(dest);
    makeSample(source);

    renzoku::platform::installFontSubstitutions();
    renzoku::platform::installQtJapanese(&app);
    renzoku::platform::Profile profile(tmp.filePath(QStringLiteral("RENZOK.INI")));
    profile.write(renzoku::kProfileSection, QStringLiteral("Dir_In"), source);
    profile.write(renzoku::kProfileSection, QStringLiteral("Dir_Out"), dest);
    profile.write(renzoku::kProfileSection, QStringLiteral("Dir_Tmp"), tmp.path());
    profile.write(renzoku::kProfileSection, QStringLiteral("Main_Width"), QStringLiteral("9300"));
    profile.write(renzoku::kProfileSection, QStringLiteral("Main_Height"), QStringLiteral("6900"));

    renzoku::ui::frmMain window(renzoku::ui::MainServices{profile, nullptr, nullptr});
    window.Load({});
    window.btnAllAdd_Click();
    window.session().ArchiveName = QStringLiteral("まとめ");
    QApplication::processEvents();

    bool ok = true;
    for (const QString &name : windows) {
        const QString path = QDir(out).filePath(name + QStringLiteral(".png"));
        if (name == QStringLiteral("main")) {
            ok = save(&window, path) && ok;
        } else if (name == QStringLiteral("main-default")) {
            const QSize before = window.size();
            window.resize(renzoku::platform::pixelsFromTwips(6400, &window),
                          renzoku::platform::pixelsFromTwips(6400, &window));
            ok = save(&window, path) && ok;
            window.resize(before);
        } else if (name == QStringLiteral("main-minimum")) {
            const QSize before = window.size();
            window.resize(window.minimumSize());
            QApplication::processEvents();
            ok = save(&window, path) && ok;
            window.resize(before);
        } else if (name == QStringLiteral("main-run")) {
            bool taken = false;
            QObject::connect(&window.session().log, &renzoku::queue::RunLog::lineAppended, &window,
                             [&](const QString &line) {
                                 if (!taken && line == QString::fromUtf8(renzoku::engine::kLogCompressing)) {
                                     taken = true;
                                     ok = save(&window, path) && ok;
                                     // Again once the progress bar is under way, while the
                                     // first entry is still being packed.
                                     auto *poll = new QTimer(&window);
                                     QObject::connect(poll, &QTimer::timeout, [&window, path, poll]() {
                                         auto *bar = window.findChild<QProgressBar *>(QStringLiteral("progressBar"));
                                         if (!window.isRunning() || window.session().log.count() != 2) {
                                             poll->deleteLater();
                                         } else if (bar && bar->value() >= 250) {
                                             save(&window, path);
                                             poll->deleteLater();
                                         }
                                     });
                                     poll->start(10);
                                 }
                             });
            window.btnUnall_Click(1);
            if (!taken) {
                std::printf("FAILED %s (the run packed nothing)\n", qPrintable(path));
                ok = false;
            }
        } else if (kAllWindows.contains(name)) {
            // The file dialog opens in the current directory: the sample's.
            QDir::setCurrent(source);
            grabNextModal(path, ok);
            const QString action = name == QStringLiteral("frmOption")    ? QStringLiteral("mnuOption")
                                   : name == QStringLiteral("frmDefault") ? QStringLiteral("mnuDefault")
                                   : name == QStringLiteral("frmMkdir")   ? QStringLiteral("mnuMkdir")
                                   : name == QStringLiteral("saveDialog") ? QStringLiteral("mnuSaveAs")
                                   : name == QStringLiteral("namePrompt") ? QStringLiteral("mnuName")
                                                                          : QStringLiteral("mnuAbout");
            if (auto *a = window.findChild<QAction *>(action))
                a->trigger();
        } else {
            std::fprintf(stderr, "unknown window %s\n", qPrintable(name));
            ok = false;
        }
    }
    window.close();
    return ok ? 0 : 1;
}
