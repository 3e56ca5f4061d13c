// frmMain's surface: panels, controls, captions, pictures, menu bar, tab order, and the
// layout routine applied to the widgets.
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include "dialogs/about_dialog.h"
#include "dialogs/default_dialog.h"
#include "dialogs/mkdir_dialog.h"
#include "dialogs/option_dialog.h"
#include "dialogs/program_icon.h"
#include "platform/dir_list.h"
#include "platform/drive_list.h"
#include "platform/file_list.h"
#include "platform/message_boxes.h"
#include "platform/twips.h"
#include "shell/app_info.h"
#include "ui/button_pictures.h"
#include "ui/log_view.h"
#include "ui/queue_view.h"
#include "ui/wrapping_menu_bar.h"

namespace renzoku::ui {

namespace {

// Background of the two side panels. pnlDown does not use it and takes the palette's highlight
// colour instead.
const QColor kLightGrey(192, 192, 192);
// Dynamic property under which the window, the menus and the top-level actions carry their help
// number. buildMenus writes it, and helpContextNow and eventFilter read it. Both test isValid()
// first, since a missing property would turn into 0 and hide the fallback number.
constexpr const char *kHelpProperty = "HelpContextID";

// The panel belongs to its parent, so the caller keeps only a plain pointer. Controls created on
// it are placed relative to its corner and are disabled together with it, which lockForRun relies
// on for the two side panels.
QFrame *makePanel(QWidget *parent, const char *name, const QColor &background)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    // Without this a child widget lets its parent's background show through, and the Window colour
    // set below would not be painted.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(pal);
    return panel;
}

// Lists and text boxes: white background, black text.
template <class W>
W *whiteControl(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    w->setPalette(pal);
    // Handing back the same pointer with its own type lets buildPanels wrap a "new" expression and
    // assign the result straight to a member of the concrete class.
    return w;
}

// The buttons show only a picture: a tooltip and the accessible name say what each does.
QToolButton *makePictureButton(QWidget *parent, const char *name, ButtonPicture picture, bool tabStop,
                               const QString &says)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(says);
    button->setAccessibleName(says);
    button->setIcon(buttonIcon(picture));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(false);
    // ClickFocus keeps a button out of the Tab chain while a click still focuses it. The buttons
    // made with tabStop false are the ones that buildTabOrder leaves out, so a change here has to
    // be matched there.
    button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    return button;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(false); // transparent
    return label;
}

} // namespace

// A null service makes the window create and own the real one; otherwise the own pointer stays
// null and the given object is used, which must then outlive the window. The references are bound
// to the owned objects, so m_ownPrompts and m_ownDesktop have to be initialised before m_prompts
// and m_desktop. That order comes from the declarations in the class, not from this list, so the
// members must not be rearranged there.
frmMain::frmMain(MainServices services, QWidget *parent)
    : QMainWindow(parent),
      m_profile(services.profile),
      m_ownPrompts(services.prompts ? nullptr : std::make_unique<platform::MessageBoxes>(this)),
      m_ownDesktop(services.desktop ? nullptr : std::make_unique<platform::QtDesktopServices>()),
      m_prompts(services.prompts ? *services.prompts : *m_ownPrompts),
      m_desktop(services.desktop ? *services.desktop : *m_ownDesktop),
      m_geometry(designedMainGeometry())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Renzoku"));
    setWindowIcon(dialogs::programIcon());
    setProperty(kHelpProperty, kMainHelpContext);
    // Set before anything is built: buildPanels copies this font onto the picture buttons, and
    // measureControls reads sizes that depend on it.
    QFont designed(QStringLiteral("ＭＳ 明朝"));
    designed.setPointSizeF(9.75);
    setFont(designed);

    // The panels are children of this widget rather than of the main window, so its size is the
    // space the layout can use, with the menu bar and the status bar already taken off.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    // The menu bar wraps onto more rows when the window is too narrow for one.
    setMenuBar(new WrappingMenuBar(this));
    // The order matters. buildMenus fills the bar set just above; had none been set, menuBar()
    // would create a plain QMenuBar and the casts to WrappingMenuBar would fail. buildTabOrder and
    // connectEvents then use the pointers that the first two calls have filled in.
    buildPanels();
    buildMenus();
    buildTabOrder();
    connectEvents();

    // The progress of a run shows below the panes while the run works. The bar below
    // the panes is always there, empty between runs, so that nothing moves when a run
    // starts.
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    // Only a starting range: showOverall sets it again to 1000 steps for each entry of the run.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(true);
    m_stopNotice = new QLabel(QString::fromUtf8(kStopAfterThisFile), this);
    m_stopNotice->setObjectName(QStringLiteral("stopNotice"));
    statusBar()->addWidget(m_progressText);
    // The stretch factor gives the bar the width that the texts beside it leave free.
    statusBar()->addWidget(m_progressBar, 1);
    statusBar()->addPermanentWidget(m_stopNotice);
    statusBar()->setSizeGripEnabled(true);
    // With the height fixed, showing or hiding the three widgets cannot change the height of the
    // client area, which would otherwise set off a new layout at the start and end of a run.
    statusBar()->setFixedHeight(statusBar()->sizeHint().height());
    // The casts give the braced list a single element type; a mix of QLabel and QProgressBar
    // pointers would not compile.
    for (QWidget *w : {static_cast<QWidget *>(m_progressText), static_cast<QWidget *>(m_progressBar),
                       static_cast<QWidget *>(m_stopNotice)})
        w->hide();

    // The designed size in twips, 1440 to the inch. At 96 dpi, where 15 twips make one pixel, 6225
    // by 4965 comes to 415 by 331 pixels. The menu bar's height is added on top, and it is asked
    // for at this width because a wrapped bar grows taller as the window gets narrower.
    const int w = px(6225);
    const int h = px(4965);
    resize(w, h + menuBar()->heightForWidth(w));
    measureControls();
    // Installed after measureControls, so that the first resize the filter sees is laid out with
    // the measured heights and with all controls in place.
    m_client->installEventFilter(this);
    m_placement = new platform::FramePlacement(this, platform::FramePlacement::Sized::Both);
}

// Defaulted here and not in the header because the unique_ptr members hold dialog classes that the
// header only forward-declares. Deleting them needs the complete types, which the dialog headers
// included above supply.
frmMain::~frmMain() = default;

// The layout model is kept in twips and the widgets in pixels. This and twips() are the two
// crossings between them, both taking this window as the reference for the scale.
int frmMain::px(double twips) const
{
    return platform::pixelsFromTwips(twips, this);
}

int frmMain::twips(int pixels) const
{
    return platform::twipsFromPixels(pixels, this);
}

void frmMain::buildPanels()
{
    pnlDown = makePanel(m_client, "pnlDown", palette().color(QPalette::Active, QPalette::Highlight));
    pnlLeft = makePanel(m_client, "pnlLeft", kLightGrey);
    pnlRight = makePanel(m_client, "pnlRight", kLightGrey);

    const char *runNames[3] = {"btnUnall_0", "btnUnall_1", "btnUnall_2"};
    const QString runCaptions[3] = {QStringLiteral("Kolvex圧縮"), QStringLiteral("通常圧縮"),
                                    QStringLiteral("FileN圧縮")};
    for (int i = 0; i < 3; ++i) {
        btnUnall[i] = new QPushButton(runCaptions[i], pnlDown);
        btnUnall[i]->setObjectName(QString::fromLatin1(runNames[i]));
        btnUnall[i]->setProperty("Index", i);
        btnUnall[i]->setAutoDefault(false);
    }
    // What each run does, for a user who has not read the help.
    btnUnall[0]->setToolTip(QStringLiteral("キューのファイルをそれぞれ別の圧縮ファイルにします"
                                           "（ファイル名から拡張子を除いた名前＋.LZH）"));
    btnUnall[1]->setToolTip(QStringLiteral("キューのファイルをすべてひとつの圧縮ファイルにまとめます"
                                           "（名前は圧縮ファイル名で入力します）"));
    btnUnall[2]->setToolTip(QStringLiteral("キューのファイルをそれぞれ別の圧縮ファイルにします"
                                           "（拡張子も含めた名前＋.LZH）"));
    btnCancel = new QPushButton(QStringLiteral("圧縮中断"), pnlDown);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    lblDriveIn = makeLabel(pnlLeft, "lblDriveIn", QStringLiteral("圧縮対象ファイル名"));
    btnDirOutCopy = makePictureButton(pnlLeft, "btnDirOutCopy", ButtonPicture::ChevronRight, false,
                                      QStringLiteral("格納フォルダを圧縮対象のフォルダにする"));
    dlbDriveIn = whiteControl(new platform::DriveList(pnlLeft), "dlbDriveIn");
    dlbDirIn = whiteControl(new platform::DirList(pnlLeft), "dlbDirIn");
    flbFileIn = whiteControl(new platform::FileList(pnlLeft), "flbFileIn");
    btnOneAdd = makePictureButton(pnlLeft, "btnOneAdd", ButtonPicture::ChevronDown, true,
                                  QStringLiteral("選択したファイルを追加"));
    btnAllAdd = makePictureButton(pnlLeft, "btnAllAdd", ButtonPicture::DoubleChevronDown, true,
                                  QStringLiteral("全てのファイルを追加"));
    btnOneDel =
        makePictureButton(pnlLeft, "btnOneDel", ButtonPicture::Cross, true, QStringLiteral("選択した項目を削除"));
    btnAllDel =
        makePictureButton(pnlLeft, "btnAllDel", ButtonPicture::DoubleCross, true, QStringLiteral("全ての項目を削除"));
    btnDirCopy = makePictureButton(pnlLeft, "btnDirCopy", ButtonPicture::ChevronUp, false,
                                   QStringLiteral("選択した項目のフォルダを表示"));
    ltbKaitouIn = whiteControl(new QueueView(m_session.queue, pnlLeft), "ltbKaitouIn");

    btnDirInCopy = makePictureButton(pnlRight, "btnDirInCopy", ButtonPicture::ChevronLeft, false,
                                     QStringLiteral("圧縮対象を格納フォルダにする"));
    lblDriveOut = makeLabel(pnlRight, "lblDriveOut", QString::fromUtf8(kDesignedDestinationLabel));
    dlbDriveOut = whiteControl(new platform::DriveList(pnlRight), "dlbDriveOut");
    dlbDirOut = whiteControl(new platform::DirList(pnlRight), "dlbDirOut");
    txbDirOutPath = whiteControl(new QLineEdit(pnlRight), "txbDirOutPath");
    txbDirOutPath->setReadOnly(true);
    txbDirOutPath->installEventFilter(this);
    lstExec = whiteControl(new LogView(m_session.log, pnlRight), "lstExec");

    // The 3D command buttons keep their designed font when the configured one is applied.
    for (QToolButton *b : {btnDirOutCopy, btnOneAdd, btnAllAdd, btnOneDel, btnAllDel, btnDirCopy, btnDirInCopy})
        b->setFont(font());
}

// Fills the bar through three helpers: command for an item that acts directly, dropDown for a
// menu, and item for an entry inside a menu. The calls further down set the order on the bar. The
// help numbers need not follow it: mnuHelp with 15000 stands before mnuAbout with 14000.
void frmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // The bar and both drop-downs are filtered so that an F1 key press arriving at one of them is
    // answered by eventFilter.
    bar->installEventFilter(this);
    auto command = [&](const char *name, const QString &caption, int help) {
        QAction *a = bar->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty(kHelpProperty, help);
        return a;
    };
    // Name and help number go on both the menu and its action. The bar highlights the action while
    // the menu is closed; the menu itself supplies the number once it is open and the highlighted
    // item has none.
    auto dropDown = [&](const char *name, const QString &caption, int help) {
        QMenu *menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setProperty(kHelpProperty, help);
        menu->setProperty(kHelpProperty, help);
        menu->installEventFilter(this);
        return menu;
    };
    // Items get no help number of their own. Asking for help on one falls back to the drop-down's
    // number, so mnuOpen leads to 8000 and mnuLogCopy to 9000.
    auto item = [&](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // An empty sequence, as passed for the two log items, leaves the action without a
        // shortcut.
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    mnuExit = command("mnuExit", QStringLiteral("E(&x)it"), 6000);
    mnuFont = command("mnuFont", QStringLiteral("Fon(&t)"), 7000);
    mnuFile = dropDown("mnuFile", QStringLiteral("(&F)ile"), 8000);
    mnuOpen = item(mnuFile, "mnuOpen", QStringLiteral("(&O)pen"), QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSave = item(mnuFile, "mnuSave", QStringLiteral("(&S)ave"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSaveAs = item(mnuFile, "mnuSaveAs", QStringLiteral("Save(&A)s"), QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuLog = dropDown("mnuLog", QStringLiteral("(&L)og"), 9000);
    mnuLogCopy = item(mnuLog, "mnuLogCopy", QStringLiteral("Log(&C)opy"), {});
    mnuLogSave = item(mnuLog, "mnuLogSave", QStringLiteral("Log(&S)ave"), {});
    mnuOption = command("mnuOption", QStringLiteral("(&O)ption"), 10000);
    mnuDefault = command("mnuDefault", QStringLiteral("(&D)efault"), 11000);
    mnuName = command("mnuName", QStringLiteral("File(&N)ame"), 12000);
    mnuMkdir = command("mnuMkdir", QStringLiteral("M(&k)dir"), 13000);
    mnuHelp = command("mnuHelp", QStringLiteral("(&H)elp"), 15000);
    mnuAbout = command("mnuAbout", QStringLiteral("(&A)bout"), 14000);

    // F1 anywhere in the window opens its topic, or the highlighted menu item's: the
    // shortcut fires before the menu bar sees the key.
    auto *help = new QAction(this);
    help->setObjectName(QStringLiteral("helpKey"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    // The shortcut works only once the action has been added to a widget; being a child of the
    // window is not enough.
    addAction(help);
    connect(help, &QAction::triggered, this, [this]() { showHelpFor(helpContextNow()); });
}

// The highlighted item of an open drop-down (or the drop-down's own number), else the
// highlighted item of the menu bar, else the window.
int frmMain::helpContextNow() const
{
    // Gives the fallback for a null object as well as for one without the property, so callers can
    // pass an active or highlighted action without testing it.
    auto contextOf = [](const QObject *o, int fallback) {
        return o && o->property(kHelpProperty).isValid() ? o->property(kHelpProperty).toInt() : fallback;
    };
    // The active popup can be something else, such as a context menu, so only the window's own two
    // drop-downs count. With mnuSave highlighted, the item has no number, the inner call yields
    // 8000 from mnuFile, and that is the result.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        menu && (menu == mnuFile || menu == mnuLog))
        return contextOf(menu->activeAction(), contextOf(menu, kMainHelpContext));
    // With nothing highlighted the fallback applies, which gives the window's topic, 5000.
    if (auto *bar = qobject_cast<WrappingMenuBar *>(menuBar()))
        return contextOf(bar->highlighted(), kMainHelpContext);
    return kMainHelpContext;
}

void frmMain::buildTabOrder()
{
    const QList<QWidget *> order = {dlbDriveIn,  dlbDirIn,    flbFileIn,   btnOneAdd, btnAllAdd,     btnOneDel,
                                    btnAllDel,   ltbKaitouIn, dlbDriveOut, dlbDirOut, txbDirOutPath, lstExec,
                                    btnUnall[0], btnUnall[1], btnUnall[2], btnCancel};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void frmMain::connectEvents()
{
    for (int i = 0; i < 3; ++i)
        connect(btnUnall[i], &QPushButton::clicked, this, [this, i]() { btnUnall_Click(i); });
    connect(btnCancel, &QPushButton::clicked, this, &frmMain::btnCancel_Click);
    connect(btnOneAdd, &QToolButton::clicked, this, &frmMain::btnOneAdd_Click);
    connect(btnAllAdd, &QToolButton::clicked, this, &frmMain::btnAllAdd_Click);
    connect(btnOneDel, &QToolButton::clicked, this, &frmMain::btnOneDel_Click);
    connect(btnAllDel, &QToolButton::clicked, this, &frmMain::btnAllDel_Click);
    connect(btnDirCopy, &QToolButton::clicked, this, &frmMain::btnDirCopy_Click);
    connect(btnDirInCopy, &QToolButton::clicked, this, &frmMain::btnDirInCopy_Click);
    connect(btnDirOutCopy, &QToolButton::clicked, this, &frmMain::btnDirOutCopy_Click);

    connect(dlbDriveIn, &platform::DriveList::driveChanged, this, &frmMain::dlbDriveIn_Change);
    connect(dlbDriveOut, &platform::DriveList::driveChanged, this, &frmMain::dlbDriveOut_Change);
    connect(dlbDriveIn, &platform::DriveList::keyPressed, this, [this](int code) {
        if (code == 13)
            dlbDirIn->setFocus();
    });
    connect(dlbDriveOut, &platform::DriveList::keyPressed, this, [this](int code) {
        if (code == 13)
            dlbDirOut->setFocus();
    });
    connect(dlbDirIn, &platform::DirList::pathChanged, this, &frmMain::dlbDirIn_Change);
    connect(dlbDirOut, &platform::DirList::pathChanged, this, &frmMain::dlbDirOut_Change);
    connect(ltbKaitouIn, &QueueView::filesDropped, this, &frmMain::addDroppedFiles);
    connect(ltbKaitouIn, &QueueView::deleteRequested, this, [this]() {
        if (btnOneDel->isEnabled() && btnOneDel->isVisible())
            btnOneDel_Click();
    });
    connect(&m_session, &queue::JobSession::runButtonsChanged, this, [this](bool on) {
        for (QPushButton *b : btnUnall)
            b->setEnabled(on);
    });

    connect(mnuExit, &QAction::triggered, this, &frmMain::mnuExit_Click);
    connect(mnuFont, &QAction::triggered, this, &frmMain::mnuFont_Click);
    connect(mnuOpen, &QAction::triggered, this, &frmMain::mnuOpen_Click);
    connect(mnuSave, &QAction::triggered, this, &frmMain::mnuSave_Click);
    connect(mnuSaveAs, &QAction::triggered, this, &frmMain::mnuSaveAs_Click);
    connect(mnuLogCopy, &QAction::triggered, this, &frmMain::mnuLogCopy_Click);
    connect(mnuLogSave, &QAction::triggered, this, &frmMain::mnuLogSave_Click);
    connect(mnuOption, &QAction::triggered, this, &frmMain::mnuOption_Click);
    connect(mnuDefault, &QAction::triggered, this, &frmMain::mnuDefault_Click);
    connect(mnuName, &QAction::triggered, this, &frmMain::mnuName_Click);
    connect(mnuMkdir, &QAction::triggered, this, &frmMain::mnuMkdir_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmMain::mnuHelp_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
}

// The heights that follow the font (labels, which size themselves to their text, the
// drive lists, the text box) are read from the controls into the twips model.
void frmMain::measureControls()
{
    auto fitLabel = [this](QLabel *label, TwipRect &r) {
        const QSize hint = label->sizeHint();
        r.width = twips(hint.width());
        r.height = twips(hint.height());
    };
    fitLabel(lblDriveIn, m_geometry.lblDriveIn);
    fitLabel(lblDriveOut, m_geometry.lblDriveOut);
    m_geometry.dlbDriveIn.height = twips(dlbDriveIn->sizeHint().height());
    m_geometry.dlbDriveOut.height = twips(dlbDriveOut->sizeHint().height());
    m_geometry.txbDirOutPath.height = std::max(375, twips(txbDirOutPath->sizeHint().height()));
    for (TwipRect *r :
         {&m_geometry.btnUnall[0], &m_geometry.btnUnall[1], &m_geometry.btnUnall[2], &m_geometry.btnCancel})
        r->height = std::max(375, twips(btnCancel->sizeHint().height()));
    keepControlsUsable();
}

int frmMain::threeRowsTwips(const QListWidget *list) const
{
    // Three lines of the list's font with the items' padding, inside the list's frame.
    const int row = std::max(list->fontMetrics().height() + 2, list->sizeHintForRow(0));
    return twips(3 * row + 2 * list->frameWidth());
}

void frmMain::keepControlsUsable()
{
    // The smallest client area at which no control covers another, every caption is whole
    // and each list shows three lines; the window cannot be made smaller.
    const MainGeometry &g = m_geometry;
    const int m = kMainMargin;
    const int gap = kMainGap;
    const TwipRect &lastRun = btnUnall[2]->isVisibleTo(pnlDown) ? g.btnUnall[2] : g.btnUnall[1];
    const int down = lastRun.left + lastRun.width + gap + g.btnCancel.width + m;
    const int leftTop = g.lblDriveIn.left + g.lblDriveIn.width + gap + g.btnDirOutCopy.width + m;
    const int leftButtons = g.btnAllDel.left + g.btnAllDel.width + gap + g.btnDirCopy.width + m;
    const int right = g.lblDriveOut.left + g.lblDriveOut.width + m;
    const int width = std::max(down, 2 * std::max({leftTop, leftButtons, right}));
    const int leftList = std::max({threeRowsTwips(dlbDirIn), threeRowsTwips(flbFileIn), threeRowsTwips(ltbKaitouIn)});
    const int rightList = std::max(threeRowsTwips(dlbDirOut), threeRowsTwips(lstExec));
    const int left = 7 * gap + g.lblDriveIn.height + g.dlbDriveIn.height + g.btnAllDel.height + 3 * leftList;
    const int rightColumn =
        6 * gap + g.lblDriveOut.height + g.dlbDriveOut.height + g.txbDirOutPath.height + 2 * rightList;
    // (One twip over, so that the pixels' rounding never cuts a list below three lines.)
    // The window's own minimum, not the client's: the main window's layout would count the
    // menu bar wrapped at its narrowest, several rows high.
    const QSize client(px(width) + 1, px(g.pnlDown.height + std::max(left, rightColumn)) + 1);
    setMinimumSize(client.width(),
                   client.height() + menuBar()->heightForWidth(client.width()) + statusBar()->sizeHint().height());
}

// Copies the model to the widgets and changes nothing in it. A control added to the window needs
// its own line here, or it stays at its default position.
void frmMain::applyGeometry()
{
    auto place = [this](QWidget *w, const TwipRect &r) {
        w->setGeometry(px(r.left), px(r.top), px(r.width), px(r.height));
    };
    const MainGeometry &g = m_geometry;
    place(pnlDown, g.pnlDown);
    place(pnlLeft, g.pnlLeft);
    place(pnlRight, g.pnlRight);
    for (int i = 0; i < 3; ++i)
        place(btnUnall[i], g.btnUnall[i]);
    place(btnCancel, g.btnCancel);
    place(lblDriveIn, g.lblDriveIn);
    place(btnDirOutCopy, g.btnDirOutCopy);
    place(dlbDriveIn, g.dlbDriveIn);
    place(dlbDirIn, g.dlbDirIn);
    place(flbFileIn, g.flbFileIn);
    place(btnOneAdd, g.btnOneAdd);
    place(btnAllAdd, g.btnAllAdd);
    place(btnOneDel, g.btnOneDel);
    place(btnAllDel, g.btnAllDel);
    place(btnDirCopy, g.btnDirCopy);
    place(ltbKaitouIn, g.ltbKaitouIn);
    place(btnDirInCopy, g.btnDirInCopy);
    place(lblDriveOut, g.lblDriveOut);
    place(dlbDriveOut, g.dlbDriveOut);
    place(dlbDirOut, g.dlbDirOut);
    place(txbDirOutPath, g.txbDirOutPath);
    place(lstExec, g.lstExec);
    // Runs after the buttons have been placed, since it reads their new sizes. The picture is a
    // square 3 pixels in from each edge of the shorter side, but at least 8 pixels: a button of 25
    // by 20 gets 14, and one 12 pixels wide gets 8 rather than 6.
    for (QToolButton *b : {btnDirOutCopy, btnOneAdd, btnAllAdd, btnOneDel, btnAllDel, btnDirCopy, btnDirInCopy}) {
        const int side = std::max(8, std::min(b->width(), b->height()) - 6);
        b->setIconSize(QSize(side, side));
    }
}

// The one path from a size to a layout: the client size in twips goes through LayoutMain into the
// model, and from there to the widgets. Both eventFilter and changeEvent end up here.
void frmMain::Form_Resize()
{
    int cw = twips(m_client->width());
    int ch = twips(m_client->height());
    // A minimized window is laid out as 0 by 0, whatever size the client widget still reports.
    if (isMinimized())
        cw = ch = 0;
    // The model is both input and result, so the heights stored by measureControls are handed to
    // the layout and each pass starts from the one before.
    m_geometry = LayoutMain(m_geometry, cw, ch);
    applyGeometry();
}

// Minimizing and restoring need not bring a resize of the client widget, so a change of window
// state runs the layout itself. The base class handles the event first.
void frmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        Form_Resize();
        return false;
    }
    if (watched == txbDirOutPath && event->type() == QEvent::ShortcutOverride) {
        // Ctrl+A is "Save(&A)s" here, not the text box's select-all.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::SelectAll))
            return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
        // F1 on a highlighted menu item opens that item's topic.
        int context = kMainHelpContext;
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            const QAction *active = menu->activeAction();
            context = active && active->property(kHelpProperty).isValid() ? active->property(kHelpProperty).toInt()
                                                                          : menu->property(kHelpProperty).toInt();
        } else if (auto *bar = qobject_cast<WrappingMenuBar *>(watched)) {
            const QAction *active = bar->highlighted();
            if (active && active->property(kHelpProperty).isValid())
                context = active->property(kHelpProperty).toInt();
        }
        showHelpFor(context);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace renzoku::ui
