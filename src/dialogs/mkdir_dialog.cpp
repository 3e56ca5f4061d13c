#include "dialogs/mkdir_dialog.h"

#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "dialogs/dialog_controls.h"
#include "dialogs/mkdir_rules.h"
#include "platform/path_rules.h"
#include "ui/text/path_names.h"

namespace renzoku::dialogs {

namespace {

constexpr int kUpHeight = 975;
constexpr int kDownHeight = 615;

} // namespace

frmMkdir::frmMkdir(DialogServices services, std::function<QString()> destinationFolder, QWidget *parent)
    : ModalDialog(std::move(services), kHelpContext, parent),
      m_destinationFolder(std::move(destinationFolder))
{
    setObjectName(QStringLiteral("frmMkdir"));
    setWindowTitle(QStringLiteral("Mkdir"));

    pnlMkdirUp = makePanel(this, "pnlMkdirUp");
    pnlMkdirDown = makePanel(this, "pnlMkdirDown");
    lblMkdirGen = makeLabel(pnlMkdirUp, "lblMkdirGen", QStringLiteral("圧縮ﾌｧｲﾙ格納ﾃﾞｨﾚｸﾄﾘ："));
    lblMkdirGenDir = makeLabel(pnlMkdirUp, "lblMkdirGenDir", QString());
    lblMkdirName = makeLabel(pnlMkdirUp, "lblMkdirName", QStringLiteral("作成ﾃﾞｨﾚｸﾄﾘ名："));
    tbxMkdir = makeTextBox(pnlMkdirUp, "tbxMkdir");
    tbxMkdir->setMaxLength(255);
    btnCancel = makeButton(pnlMkdirDown, "btnCancel", QStringLiteral("ｷｬﾝｾﾙ"));
    btnOk = makeButton(pnlMkdirDown, "btnOk", QStringLiteral("実行"));
    for (QWidget *w : std::initializer_list<QWidget *>{lblMkdirGen, lblMkdirGenDir, lblMkdirName, tbxMkdir})
        w->setFont(designedDialogFont(9));
    setDefaultButton(btnOk);
    setCancelButton(btnCancel);

    const MkdirGeometry designed = designedMkdirGeometry();
    place(lblMkdirGen, {120, 120, 1890, 180});
    place(lblMkdirGenDir, designed.lblMkdirGenDir);
    place(lblMkdirName, {120, 480, 1350, 180});
    place(tbxMkdir, designed.tbxMkdir);
    place(btnCancel, designed.btnCancel);
    place(btnOk, designed.btnOk);
    setTabOrderOf({tbxMkdir, btnCancel, btnOk});

    // Load
    m_baseHeight = designed.height;
    applyConfiguredFont(
        {pnlMkdirUp, pnlMkdirDown, lblMkdirGen, lblMkdirGenDir, lblMkdirName, tbxMkdir, btnCancel, btnOk});
    // Only the width can change, down to where the name box still takes a name of some
    // length and the buttons stand side by side.
    setFixedHeight(px(m_baseHeight));
    setMinimumWidth(std::max(px(designed.tbxMkdir.left + 1200 + kLayoutMargin),
                             btnCancel->width() + btnOk->width() + 3 * px(kLayoutMargin)));
    placeFrame(readKey("Mkdir_Left", 100), readKey("Mkdir_Top", 100), readKey("Mkdir_Width", 4000));
    lblMkdirGen->setText(QStringLiteral("圧縮ﾌｧｲﾙ格納ﾃﾞｨﾚｸﾄﾘ:"));
    lblMkdirName->setText(QStringLiteral("作成ﾃﾞｨﾚｸﾄﾘ名："));
    // The labels size themselves to their text.
    lblMkdirGen->adjustSize();
    lblMkdirName->adjustSize();

    connect(tbxMkdir, &QLineEdit::textChanged, this,
            [this](const QString &text) { btnOk->setEnabled(!text.isEmpty()); });
    connect(btnOk, &QPushButton::clicked, this, &frmMkdir::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmMkdir::activate()
{
    m_targetFolder = platform::caseForPath(m_destinationFolder ? m_destinationFolder() : QString());
    lblMkdirGenDir->setToolTip(m_targetFolder);
    showTargetFolder();
    tbxMkdir->clear();
    tbxMkdir->setFocus();
    btnOk->setEnabled(false);
}

// The label sizes itself to the shortened path, up to the dialog's right margin. A path
// still longer loses its middle: the last folder, the one that matters, stays whole, and
// as much of the beginning as fits stays before it.
void frmMkdir::showTargetFolder()
{
    const QString shortened = text::ShortenPath(m_targetFolder);
    const int room = width() - lblMkdirGenDir->x() - px(120);
    const QFontMetrics metrics(lblMkdirGenDir->font());
    QString shown = shortened;
    if (room > 0 && metrics.horizontalAdvance(shortened) > room) {
        const qsizetype lastSep = shortened.lastIndexOf(QLatin1Char('/'), shortened.size() - 2);
        const QString tail = lastSep > 0 ? shortened.mid(lastSep) : QString();
        const int headRoom = room - metrics.horizontalAdvance(tail);
        if (!tail.isEmpty() && headRoom > metrics.horizontalAdvance(QChar(0x2026)))
            shown = metrics.elidedText(shortened.left(lastSep), Qt::ElideRight, headRoom) + tail;
        else
            shown = metrics.elidedText(shortened, Qt::ElideLeft, room);
    }
    lblMkdirGenDir->setText(shown);
    lblMkdirGenDir->adjustSize();
}

void frmMkdir::btnOk_Click()
{
    const QString name = tbxMkdir->text();
    if (!CheckDirName(name, m_services.prompts)) {
        tbxMkdir->setFocus();
        return;
    }
    const QString path = MkdirPath(m_targetFolder, name);
    // mkdir refuses an existing folder or file, so nothing that is there is touched. A
    // destination that is not known would put the folder at the root: refused.
    if (!m_targetFolder.isEmpty() && QDir().mkdir(path))
        emit folderCreated(path);
    else
        m_services.prompts.message(QString::fromUtf8(kMkdirFailedMessage));
    accept();
}

MkdirGeometry frmMkdir::layoutState() const
{
    MkdirGeometry g;
    g.height = twips(height());
    g.lblMkdirGenDir = placeOf(lblMkdirGenDir);
    g.tbxMkdir = placeOf(tbxMkdir);
    g.btnCancel = placeOf(btnCancel);
    g.btnOk = placeOf(btnOk);
    return g;
}

void frmMkdir::applyLayout(const MkdirGeometry &g)
{
    place(tbxMkdir, g.tbxMkdir);
    place(btnCancel, g.btnCancel);
    place(btnOk, g.btnOk);
}

void frmMkdir::resizeEvent(QResizeEvent *event)
{
    ModalDialog::resizeEvent(event);
    const MkdirGeometry g = LayoutMkdir(layoutState(), twips(width()), m_baseHeight);
    if (px(g.height) != height())
        resize(width(), px(g.height));
    applyLayout(g);
    showTargetFolder();
    // The panels are aligned to the top and the bottom edge.
    place(pnlMkdirUp, {0, 0, twips(width()), kUpHeight});
    place(pnlMkdirDown, {0, twips(height()) - kDownHeight, twips(width()), kDownHeight});
}

void frmMkdir::writePlacement()
{
    const TwipRect frame = frameTwips();
    writeKey("Mkdir_Left", frame.left);
    writeKey("Mkdir_Top", frame.top);
    writeKey("Mkdir_Width", frame.width);
}

} // namespace renzoku::dialogs
