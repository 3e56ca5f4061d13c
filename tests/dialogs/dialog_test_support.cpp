#include "dialog_test_support.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "platform/twips.h"

namespace renzoku::dialogs::test {

DialogTest::DialogTest()
    : profile(tmp.filePath(QStringLiteral("RENZOK.INI")))
{
    settings.Font_Name = QStringLiteral("ＭＳ 明朝");
    settings.Font_Size = 10;
}

DialogServices DialogTest::services()
{
    return {settings, profile, prompts, [this](int topic) { helpTopics << topic; }};
}

int DialogTest::px(const QWidget *w, double twips)
{
    return platform::pixelsFromTwips(twips, w);
}

QString DialogTest::profileValue(const char *key) const
{
    return profile.read(QString::fromLatin1(kProfileSection), QString::fromLatin1(key), QStringLiteral("<absent>"));
}

bool runModal(ModalDialog &dialog, const std::function<void()> &whileShown, bool expectHidden)
{
    bool closedByTest = false;
    QTimer::singleShot(0, &dialog, [&]() {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        whileShown();
        if (dialog.isVisible()) {
            closedByTest = true;
            dialog.reject();
        }
    });
    dialog.showModal();
    if (expectHidden)
        EXPECT_FALSE(closedByTest) << "the dialog stayed open";
    else
        EXPECT_TRUE(closedByTest) << "the dialog hid itself";
    return !closedByTest;
}

void clickCheckBox(QWidget *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

} // namespace renzoku::dialogs::test
