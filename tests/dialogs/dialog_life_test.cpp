// What every dialog shares: placement read at load and written at unload (twips), the
// configured font, and the instance that OK, Cancel and the close box only hide.
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QPointer>
#include <QTextBrowser>

#include "dialog_test_support.h"
#include "dialogs/about_dialog.h"
#include "dialogs/default_dialog.h"
#include "dialogs/mkdir_dialog.h"
#include "dialogs/option_dialog.h"
#include "platform/desktop_services.h"
#include "platform/twips.h"

using namespace renzoku;
using namespace renzoku::dialogs;
using namespace renzoku::dialogs::test;

namespace {

using LifeTest = DialogTest;

// One dialog as the tests below loop over it. The entries of keys and defaults belong together by
// index and run Left, Top, Width, Height, stopping early for a dialog that stores less.
// placementOf() and the off-screen test rely on that order.
struct Kind {
    const char *name;
    std::vector<const char *> keys; // in writing order
    std::vector<int> defaults;
    std::function<std::unique_ptr<ModalDialog>(DialogServices)> make;
};

std::vector<Kind> kinds()
{
    return {
        {"frmOption",
         {"Option_Left", "Option_Top"},
         {100, 100},
         [](DialogServices s) { return std::make_unique<frmOption>(std::move(s)); }},
        {"frmDefault",
         {"Default_Left", "Default_Top", "Default_Width", "Default_Height"},
         {100, 100, 5000, 5000},
         [](DialogServices s) { return std::make_unique<frmDefault>(std::move(s)); }},
        {"frmMkdir",
         {"Mkdir_Left", "Mkdir_Top", "Mkdir_Width"},
         {100, 100, 4000},
         [](DialogServices s) { return std::make_unique<frmMkdir>(std::move(s), [] { return QDir::tempPath(); }); }},
        {"frmAbout",
         {"About_Left", "About_Top"},
         {100, 100},
         [](DialogServices s) { return std::make_unique<frmAbout>(std::move(s), true, 101); }},
    };
}

// Left, Top, Width, Height of the dialog in twips (position of the window, client size).
std::vector<int> placementOf(const QWidget &d, size_t count)
{
    // At 96 dpi a pixel is 1440 / 96 = 15 twips, so a window at x = 100 gives 1500.
    auto t = [&](int pixels) { return platform::twipsFromPixels(pixels, &d); };
    const std::vector<int> all = {t(d.x()), t(d.y()), t(d.width()), t(d.height())};
    // Cutting the list to the number of keys lets it be compared directly: frmMkdir, with three
    // keys, is measured without its height.
    return {all.begin(), all.begin() + static_cast<long>(count)};
}

} // namespace

TEST_F(LifeTest, PlacementReadAtLoadWrittenAtUnload)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // No keys yet: the defaults; nothing is written before the unload.
        {
            auto d = k.make(services());
            EXPECT_EQ(d->objectName(), k.name);
            EXPECT_FALSE(d->windowIcon().isNull());
            std::vector<int> expected;
            for (int v : k.defaults) // through whole pixels
                expected.push_back(platform::twipsFromPixels(platform::pixelsFromTwips(v, d.get()), d.get()));
            // A default below the dialog's minimum size is raised to it.
            if (expected.size() == 4)
                expected[3] = std::max(expected[3], platform::twipsFromPixels(d->minimumHeight(), d.get()));
            EXPECT_EQ(placementOf(*d, k.keys.size()), expected);
            runModal(*d, [&]() { d->hide(); });
            for (const char *key : k.keys)
                EXPECT_EQ(profileValue(key), "<absent>") << key;
        }
        // Stored keys (multiples of 15 twips) come back exactly when unloaded.
        const std::vector<int> stored = {1500, 3000, 6000, 9000}; // above every minimum
        for (size_t i = 0; i < k.keys.size(); ++i)
            writePlacement(profile, k.keys[i], stored[i]);
        std::unique_ptr<ModalDialog> d = k.make(services());
        EXPECT_EQ(placementOf(*d, k.keys.size()),
                  std::vector<int>(stored.begin(), stored.begin() + static_cast<long>(k.keys.size())));
        d->move(d->x() + 2, d->y() + 4);
        const std::vector<int> moved = placementOf(*d, k.keys.size());
        unloadDialog(d);
        EXPECT_EQ(d, nullptr);
        for (size_t i = 0; i < k.keys.size(); ++i)
            EXPECT_EQ(readPlacement(profile, k.keys[i], -1), moved[i]) << k.keys[i];
    }
}

TEST_F(LifeTest, ConfiguredFontReplacesTheDesignedOne)
{
    // The settings are changed before make(), since the fonts are compared right after
    // construction, without showing the dialog. Name, size, bold and italic all differ from the
    // designed font, so each of them is seen to be taken over.
    settings.Font_Name = QStringLiteral("IPAGothic");
    settings.Font_Size = 9;
    settings.Font_Bold = true;
    settings.Font_Italic = true;
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        auto d = k.make(services());
        for (QWidget *w : d->findChildren<QWidget *>()) {
            const QString name = w->objectName();
            // Qt gives its internal helper widgets names that start with qt_, such as a list's
            // viewport. Those, unnamed widgets and the picture are left out of the comparison.
            if (name.isEmpty() || name.startsWith("qt_") || name == "ImageAbout")
                continue;
            // These two show no caption and are expected to keep the designed font, bold and
            // italic included.
            const bool designed = name == "cbxDriveIn" || name == "cbxDriveOut";
            EXPECT_EQ(w->font().family(), designed ? "ＭＳ 明朝" : "IPAGothic") << qPrintable(name);
            EXPECT_EQ(w->font().bold(), !designed) << qPrintable(name);
            EXPECT_EQ(w->font().italic(), !designed) << qPrintable(name);
            if (!designed) {
                EXPECT_EQ(w->font().pointSize(), 9) << qPrintable(name);
            }
        }
    }
}

TEST_F(LifeTest, AFontValueThatCannotBeTakenIsSkipped)
{
    // An empty name and a size of 0 must each leave the designed value standing. pointSizeF() is
    // compared below because 9.75 is not a whole number of points.
    settings.Font_Name.clear();
    settings.Font_Size = 0;
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        auto d = k.make(services());
        EXPECT_EQ(d->font().family(), "ＭＳ 明朝");
        EXPECT_DOUBLE_EQ(d->font().pointSizeF(), 9.75);
    }
}

TEST_F(LifeTest, GreyPanelsAndCheckBoxesWhiteBoxesAndLists)
{
    const QColor grey(192, 192, 192);
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        auto d = k.make(services());
        for (QFrame *panel : d->findChildren<QFrame *>()) {
            // QLabel and QListWidget derive from QFrame, so the search returns them too; the name
            // prefix picks out the panels.
            if (!panel->objectName().startsWith("pnl"))
                continue;
            // A child widget paints its palette's background only with this flag set, so the
            // colour alone would not prove a grey panel.
            EXPECT_TRUE(panel->autoFillBackground()) << qPrintable(panel->objectName());
            EXPECT_EQ(panel->palette().color(panel->backgroundRole()), grey) << qPrintable(panel->objectName());
        }
        for (QCheckBox *box : d->findChildren<QCheckBox *>()) {
            SCOPED_TRACE(qPrintable(box->objectName()));
            EXPECT_TRUE(box->autoFillBackground());
            EXPECT_EQ(box->palette().color(box->backgroundRole()), grey);
            EXPECT_EQ(box->palette().color(QPalette::Active, box->foregroundRole()), QColor(Qt::black));
            // What is painted right of the caption is the box's own background.
            const QImage shot = box->grab().toImage();
            EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() / 2), grey);
        }
        for (QLineEdit *edit : d->findChildren<QLineEdit *>())
            EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white)) << qPrintable(edit->objectName());
        for (QListWidget *list : d->findChildren<QListWidget *>())
            EXPECT_EQ(list->palette().color(QPalette::Base), QColor(Qt::white)) << qPrintable(list->objectName());
        // A label that filled its own background could cover the grey of the panel behind it.
        for (QLabel *label : d->findChildren<QLabel *>())
            EXPECT_FALSE(label->autoFillBackground()) << qPrintable(label->objectName());
    }
}

TEST_F(LifeTest, CloseBoxHidesLikeCancel)
{
    settings.UCase = true;
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        auto d = k.make(services());
        // The dialog has to survive its close box, as the unique_ptr still owns it and the same
        // instance is shown a second time below.
        runModal(*d, [&]() { d->close(); });
        EXPECT_FALSE(d->isVisible());
        // Shown again without a new load.
        runModal(*d, [&]() { d->close(); });
    }
    EXPECT_TRUE(settings.UCase);
}

namespace {

// The controls that show no caption say in a tooltip and their accessible name what
// they are for.
TEST_F(LifeTest, ControlsWithoutCaptionDescribeThemselves)
{
    struct Case {
        const char *dialog, *control, *says;
    };
    const Case cases[] = {
        {"frmDefault", "cbxDriveIn", "圧縮フォルダの初期値を使う"},
        {"frmDefault", "cbxDriveOut", "格納フォルダの初期値を使う"},
        {"frmAbout", "ImageAbout", "プログラムのアイコン"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        for (const Kind &k : kinds()) {
            if (QString::fromLatin1(k.name) != QString::fromLatin1(c.dialog))
                continue;
            auto d = k.make(services());
            auto *w = d->findChild<QWidget *>(c.control);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.says));
            EXPECT_EQ(w->accessibleName(), QString::fromUtf8(c.says));
        }
    }
}

} // namespace

namespace {

// A stored place that no screen shows any more (a monitor unplugged) comes back onto the
// screen; the size keys keep their values.
TEST_F(LifeTest, APlaceOffEveryScreenComesBackOntoTheScreen)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // The first two keys are Left and Top for every dialog. At 15 twips a pixel this asks for
        // x = -2000 and y = 6000.
        writePlacement(profile, k.keys[0], -30000);
        writePlacement(profile, k.keys[1], 90000);
        auto d = k.make(services());
        runModal(*d, [&]() {
            const QRect screen = d->screen()->availableGeometry();
            // The frame's corner is tested, not the client area's, so that the start of the title
            // bar is on the screen and the window can be dragged.
            EXPECT_TRUE(screen.contains(d->frameGeometry().topLeft())) << d->x() << ',' << d->y();
            d->hide();
        });
    }
}

} // namespace

// F1 in a dialog opens the help; where it opens in the program's own window (no browser),
// that window takes keys while the dialog is still open: its links are followed and Esc
// closes it. The keys go through the window system's path, where a window that a modal
// dialog blocks gets none.
TEST_F(LifeTest, HelpWindowOpenedFromADialogIsUsableWhileItIsOpen)
{
    qputenv("RENZOKU_HELP_DIR", RENZOKU_TEST_DATA "/../../help");
    QWidget main;
    main.resize(300, 200);
    main.show();
    DialogServices s = services();
    platform::QtDesktopServices desktop;
    s.showHelp = [&desktop](int context) { desktop.showHelp(context); };
    frmOption dialog(s, &main);
    QPointer<QTextBrowser> browser; // the window deletes itself when closed
    runModal(dialog, [&]() {
        QTest::keyClick(dialog.windowHandle(), Qt::Key_F1);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "helpWindow" && w->isVisible())
                browser = qobject_cast<QTextBrowser *>(w);
        }
        ASSERT_TRUE(browser);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
        const QUrl first = browser->source();
        QTest::keyClick(browser->windowHandle(), Qt::Key_Tab);
        QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
        EXPECT_NE(browser->source(), first);
        EXPECT_TRUE(browser->source().toLocalFile().endsWith("/index.html"))
            << browser->source().toString().toStdString();
        QTest::keyClick(browser->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !browser || !browser->isVisible(); }, 2000));
        EXPECT_TRUE(dialog.isVisible());
        dialog.hide();
    });
    qunsetenv("RENZOKU_HELP_DIR");
}
