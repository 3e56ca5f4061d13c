#include "dialogs/default_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "dialogs/dialog_controls.h"
#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/key_codes.h"
#include "platform/path_rules.h"
#include "ui/text/path_names.h"

namespace renzoku::dialogs {

frmDefault::frmDefault(DialogServices services, QWidget *parent)
    : ModalDialog(std::move(services), kHelpContext, parent)
{
    setObjectName(QStringLiteral("frmDefault"));
    setWindowTitle(QStringLiteral("Default"));

    buildPane(m_in, "In", true);
    buildPane(m_out, "Out", true);
    buildPane(m_tmp, "Tmp", false);
    pnlDown = makePanel(this, "pnlDown");
    btnOk = makeButton(pnlDown, "btnOk", QStringLiteral("設定"));
    btnCancel = makeButton(pnlDown, "btnCancel", QStringLiteral("ｷｬﾝｾﾙ"));
    setCancelButton(btnCancel);

    setTabOrderOf({m_in.drive, m_in.dir, m_out.drive, m_out.dir, m_tmp.drive, m_tmp.dir, btnOk, btnCancel, m_in.path,
                   m_out.path, m_tmp.path, m_in.sw, m_out.sw});

    // Load. The captionless switches keep the designed font.
    QList<QWidget *> fonted = {pnlDown, btnOk, btnCancel};
    for (Pane *pane : {&m_in, &m_out, &m_tmp})
        fonted << pane->panel << pane->label << pane->drive << pane->dir << pane->path;
    applyConfiguredFont(fonted);
    m_in.sw->setFont(designedDialogFont());
    m_out.sw->setFont(designedDialogFont());
    // The switches have no caption of their own.
    describePicture(m_in.sw, QStringLiteral("圧縮フォルダの初期値を使う"));
    describePicture(m_out.sw, QStringLiteral("格納フォルダの初期値を使う"));
    m_in.label->setText(QStringLiteral("圧縮ﾃﾞｨﾚｸﾄﾘ初期値"));
    m_tmp.label->setText(QStringLiteral("ﾃﾝﾎﾟﾗﾘﾃﾞｨﾚｸﾄﾘ"));
    m_out.label->setText(QStringLiteral("圧縮ﾌｧｲﾙ格納ﾃﾞｨﾚｸﾄﾘ初期値"));

    // The designed places; the labels and the drive lists take the height their font
    // gives them.
    applyLayout(designedDefaultGeometry());
    for (Pane *pane : {&m_in, &m_out, &m_tmp}) {
        pane->label->adjustSize();
        pane->drive->resize(pane->drive->width(), pane->drive->sizeHint().height());
    }
    keepControlsUsable();
    placeFrame(readKey("Default_Left", 100), readKey("Default_Top", 100), readKey("Default_Width", 5000),
               readKey("Default_Height", 5000));

    for (Pane *pane : {&m_in, &m_out, &m_tmp})
        connectPane(*pane);
    connect(btnOk, &QPushButton::clicked, this, &frmDefault::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmDefault::buildPane(Pane &pane, const char *suffix, bool withSwitch)
{
    const QByteArray s(suffix);
    pane.panel = makePanel(this, "pnlDefault" + s);
    if (withSwitch) {
        pane.sw = makeCheckBox(pane.panel, "cbxDrive" + s, QString());
        pane.sw->setChecked(true);
    }
    pane.label = makeLabel(pane.panel, "lblDrive" + s, QString());
    pane.drive = new platform::DriveList(pane.panel);
    pane.drive->setObjectName(QString::fromLatin1("dlbDrive" + s));
    pane.dir = new platform::DirList(pane.panel);
    pane.dir->setObjectName(QString::fromLatin1("dlbDir" + s));
    pane.path = makeTextBox(pane.panel, "txbDir" + s + "Path");
    pane.path->setReadOnly(true);
    for (QWidget *w : std::initializer_list<QWidget *>{pane.drive, pane.dir}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Active, QPalette::Text, Qt::black);
        pal.setColor(QPalette::Inactive, QPalette::Text, Qt::black);
        w->setPalette(pal);
    }
}

void frmDefault::keepControlsUsable()
{
    // The smallest client area at which every caption is whole, the buttons stand side by
    // side and each folder list shows three lines (a stored smaller size is raised to it).
    int width = btnCancel->width() + btnOk->width() + 3 * px(kLayoutMargin);
    int pane = 0;
    for (const Pane *p : {&m_in, &m_out, &m_tmp}) {
        // The layout gives a caption the inner width less its left offset.
        width = std::max(width, p->label->x() + p->label->sizeHint().width() + px(2 * kLayoutMargin) + 1);
        const int row = std::max(p->dir->fontMetrics().height() + 2, p->dir->sizeHintForRow(0));
        const int list = 3 * row + 2 * p->dir->frameWidth();
        pane =
            std::max(pane, px(5 * kLayoutGap) + p->label->height() + p->drive->height() + list + p->path->height() + 1);
    }
    setMinimumSize(width, 3 * pane + pnlDown->height());
}

void frmDefault::connectPane(Pane &pane)
{
    Pane *p = &pane;
    connect(p->drive, &platform::DriveList::driveChanged, this, [this, p](const QString &drive) {
        if (m_springingBack)
            return;
        markDirty();
        // A drive that cannot be read springs back to the one the directory list shows;
        // that Change must not move the directory list to the drive's current folder.
        if (!p->dir->setPath(platform::DriveList::currentDirectoryOf(drive))) {
            m_springingBack = true;
            p->drive->setDrive(p->dir->path());
            m_springingBack = false;
        }
    });
    connect(p->drive, &platform::DriveList::keyPressed, this, [p](int code) {
        if (code == platform::kKeyEnter)
            p->dir->setFocus();
    });
    // Enter and Backspace in a directory list are the list's own (it opens the entry).
    connect(p->dir, &platform::DirList::pathChanged, this, [this, p]() {
        markDirty();
        showPath(*p);
    });
    if (p->sw) {
        connect(p->sw, &QCheckBox::toggled, this, [this, p](bool on) {
            markDirty();
            enablePane(*p, on);
        });
    }
}

bool frmDefault::fillPane(Pane &pane, const QString &folder)
{
    bool ok = true;
    auto toCurrent = [&pane]() {
        pane.drive->setDrive(QDir::currentPath());
        pane.dir->setPath(QDir::currentPath());
    };
    // A failed drive is still followed by the folder, which then fails too.
    if (!pane.drive->setDrive(folder)) {
        ok = false;
        toCurrent();
    }
    if (!pane.dir->setPath(folder)) {
        ok = false;
        toCurrent();
    }
    return ok;
}

void frmDefault::showPath(Pane &pane)
{
    const QChar sep = platform::pathSeparator();
    QString s = platform::caseForPath(pane.dir->path());
    if (!s.endsWith(sep))
        s += sep;
    pane.path->setText(text::ShortenPath(s));
}

void frmDefault::enablePane(Pane &pane, bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{pane.label, pane.drive, pane.dir, pane.path})
        w->setEnabled(on);
}

void frmDefault::activate()
{
    const Settings &s = m_services.settings;
    bool errorSeen = false;
    errorSeen |= !fillPane(m_in, s.Dir_In);
    errorSeen |= !fillPane(m_out, s.Dir_Out);
    errorSeen |= !fillPane(m_tmp, s.Dir_Tmp);
    showPath(m_in);
    showPath(m_out);
    showPath(m_tmp);
    m_in.sw->setChecked(s.Dir_In_Yuko);
    enablePane(m_in, s.Dir_In_Yuko);
    m_out.sw->setChecked(s.Dir_Out_Yuko);
    enablePane(m_out, s.Dir_Out_Yuko);
    // Whatever the change handlers did above: only a replaced folder makes OK available.
    m_dirty = errorSeen;
    btnOk->setEnabled(errorSeen);
}

void frmDefault::markDirty()
{
    m_dirty = true;
    btnOk->setEnabled(true);
}

void frmDefault::btnOk_Click()
{
    if (m_dirty) {
        Settings &s = m_services.settings;
        s.Dir_In = m_in.dir->path();
        s.Dir_Out = m_out.dir->path();
        s.Dir_Tmp = m_tmp.dir->path();
        s.Dir_In_Yuko = m_in.sw->isChecked();
        s.Dir_Out_Yuko = m_out.sw->isChecked();
    }
    accept();
}

DefaultGeometry frmDefault::layoutState() const
{
    DefaultGeometry g;
    g.paneHeight = twips(m_in.panel->height());
    g.downHeight = twips(pnlDown->height());
    auto paneOf = [this](const Pane &pane) {
        DefaultPaneGeometry p;
        if (pane.sw)
            p.sw = placeOf(pane.sw);
        p.label = placeOf(pane.label);
        p.drive = placeOf(pane.drive);
        p.dir = placeOf(pane.dir);
        p.path = placeOf(pane.path);
        return p;
    };
    g.in = paneOf(m_in);
    g.out = paneOf(m_out);
    g.tmp = paneOf(m_tmp);
    g.btnOk = placeOf(btnOk);
    g.btnCancel = placeOf(btnCancel);
    return g;
}

void frmDefault::applyLayout(const DefaultGeometry &g)
{
    // The three panes are aligned to the top edge one below the other, the button strip
    // to the bottom edge; all four span the width.
    const int pane = px(g.paneHeight);
    const int down = px(g.downHeight);
    m_in.panel->setGeometry(0, 0, width(), pane);
    m_out.panel->setGeometry(0, pane, width(), pane);
    m_tmp.panel->setGeometry(0, 2 * pane, width(), pane);
    pnlDown->setGeometry(0, height() - down, width(), down);
    auto placePane = [this](const Pane &pane, const DefaultPaneGeometry &p) {
        if (pane.sw)
            place(pane.sw, p.sw);
        place(pane.label, p.label);
        place(pane.drive, p.drive);
        place(pane.dir, p.dir);
        place(pane.path, p.path);
    };
    placePane(m_in, g.in);
    placePane(m_out, g.out);
    placePane(m_tmp, g.tmp);
    place(btnOk, g.btnOk);
    place(btnCancel, g.btnCancel);
}

void frmDefault::resizeEvent(QResizeEvent *event)
{
    ModalDialog::resizeEvent(event);
    applyLayout(LayoutDefault(layoutState(), twips(width()), twips(height())));
}

void frmDefault::writePlacement()
{
    const TwipRect frame = frameTwips();
    writeKey("Default_Left", frame.left);
    writeKey("Default_Top", frame.top);
    writeKey("Default_Width", frame.width);
    writeKey("Default_Height", frame.height);
}

} // namespace renzoku::dialogs
