#include "ui/wrapping_menu_bar.h"

#include <QActionEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <algorithm>

namespace renzoku::ui {

namespace {

// The access key of a caption: the character after a single '&', lower-cased.
QChar accessKey(const QString &caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&'))
                return caption[i + 1].toLower();
            ++i;
        }
    }
    return {};
}

} // namespace

WrappingMenuBar::WrappingMenuBar(QWidget *parent)
    : QMenuBar(parent)
{
    setNativeMenuBar(false);
    setMouseTracking(true);
    hideExtension();
    // The base class repaints only its own idea of an item's place; ours may differ.
    connect(this, &QMenuBar::hovered, this, [this]() { update(); });
}

// The base class still shows its extension button when its single row overflows;
// here every item has a place of its own, so the button never takes room.
void WrappingMenuBar::hideExtension()
{
    if (auto *extension = findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")))
        extension->setMaximumSize(0, 0);
}

QList<QAction *> WrappingMenuBar::shownActions() const
{
    QList<QAction *> shown;
    for (QAction *a : actions()) {
        if (a->isVisible() && !a->isSeparator())
            shown.append(a);
    }
    return shown;
}

QSize WrappingMenuBar::itemSize(QAction *action) const
{
    QStyleOptionMenuItem opt;
    initStyleOption(&opt, action);
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, action->text());
    return style()->sizeFromContents(QStyle::CT_MenuBarItem, &opt, text, this);
}

QVector<QRect> WrappingMenuBar::itemRects(int barWidth) const
{
    const int fw = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int hmargin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    const int vmargin = style()->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, this);
    const int spacing = style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
    const QList<QAction *> shown = shownActions();
    QVector<QSize> sizes;
    int rowHeight = 0;
    for (QAction *a : shown) {
        sizes.append(itemSize(a));
        rowHeight = std::max(rowHeight, sizes.back().height());
    }
    // Items run left to right; one that would cross the right edge starts a new row,
    // unless it is the first of its row (a bar narrower than one item still shows it).
    const int start = fw + hmargin + spacing;
    const int right = barWidth - fw - hmargin;
    QVector<QRect> rects;
    int x = start;
    int y = fw + vmargin;
    for (const QSize &s : sizes) {
        if (x > start && x + s.width() > right) {
            x = start;
            y += rowHeight;
        }
        rects.append(QRect(x, y, s.width(), rowHeight));
        x += s.width() + spacing;
    }
    return rects;
}

QRect WrappingMenuBar::itemRect(const QAction *action) const
{
    const int i = shownActions().indexOf(const_cast<QAction *>(action));
    return i < 0 ? QRect() : itemRects(width()).at(i);
}

int WrappingMenuBar::heightForWidth(int width) const
{
    const int fw = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int vmargin = style()->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, this);
    const QVector<QRect> rects = itemRects(width);
    int bottom = fw + vmargin;
    for (const QRect &r : rects)
        bottom = std::max(bottom, r.y() + r.height());
    int height = bottom + vmargin + fw;
    if (!rects.isEmpty())
        height += style()->styleHint(QStyle::SH_MainWindow_SpaceBelowMenuBar, nullptr, this);
    return height;
}

QSize WrappingMenuBar::sizeHint() const
{
    // One row wide; as high as the present width needs.
    const QVector<QRect> oneRow = itemRects(QWIDGETSIZE_MAX);
    const int fw = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int hmargin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    const int w = oneRow.isEmpty() ? 2 * (fw + hmargin) : oneRow.back().right() + 1 + hmargin + fw;
    return {w, heightForWidth(width() > 0 ? width() : w)};
}

QSize WrappingMenuBar::minimumSizeHint() const
{
    int widest = 0;
    for (QAction *a : shownActions())
        widest = std::max(widest, itemSize(a).width());
    const int fw = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    const int hmargin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    return {widest + 2 * (fw + hmargin), heightForWidth(QWIDGETSIZE_MAX)};
}

QAction *WrappingMenuBar::actionAt(const QPoint &pos) const
{
    const QList<QAction *> shown = shownActions();
    const QVector<QRect> rects = itemRects(width());
    for (int i = 0; i < shown.size(); ++i) {
        if (rects[i].contains(pos))
            return shown[i];
    }
    return nullptr;
}

QAction *WrappingMenuBar::highlighted() const
{
    if (m_open)
        return m_open->menuAction();
    if (m_pressed)
        return m_pressed;
    if (m_keyboard)
        return m_keyboard;
    if (QAction *active = activeAction())
        return active;
    return m_hover;
}

void WrappingMenuBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionMenuItem empty;
    empty.palette = palette();
    empty.state = QStyle::State_None;
    empty.menuItemType = QStyleOptionMenuItem::EmptyArea;
    empty.checkType = QStyleOptionMenuItem::NotCheckable;
    empty.rect = rect();
    empty.menuRect = rect();
    style()->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &p, this);

    const QList<QAction *> shown = shownActions();
    const QVector<QRect> rects = itemRects(width());
    QAction *lit = highlighted();
    for (int i = 0; i < shown.size(); ++i) {
        QStyleOptionMenuItem opt;
        initStyleOption(&opt, shown[i]);
        opt.rect = rects[i];
        opt.menuRect = rect();
        opt.state &= ~(QStyle::State_Selected | QStyle::State_Sunken);
        if (shown[i] == lit && shown[i]->isEnabled())
            opt.state |= QStyle::State_Selected | QStyle::State_Sunken;
        style()->drawControl(QStyle::CE_MenuBarItem, &opt, &p, this);
    }

    if (const int fw = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this)) {
        QStyleOptionFrame frame;
        frame.rect = rect();
        frame.palette = palette();
        frame.state = QStyle::State_None;
        frame.lineWidth = fw;
        frame.midLineWidth = 0;
        style()->drawPrimitive(QStyle::PE_PanelMenuBar, &frame, &p, this);
    }
}

// A drop-down opens below its item; a command runs.
void WrappingMenuBar::activate(QAction *action, bool fromKeyboard)
{
    if (!action || !action->isEnabled())
        return;
    leaveKeyboardMode();
    if (QMenu *menu = action->menu()) {
        m_open = menu;
        update();
        connect(
            menu, &QMenu::aboutToHide, this,
            [this]() {
                m_open = nullptr;
                update();
            },
            Qt::SingleShotConnection);
        menu->installEventFilter(this);
        menu->popup(mapToGlobal(itemRect(action).bottomLeft() + QPoint(0, 1)));
        if (fromKeyboard) {
            for (QAction *item : menu->actions()) {
                if (item->isEnabled() && item->isVisible() && !item->isSeparator()) {
                    menu->setActiveAction(item);
                    break;
                }
            }
        }
        return;
    }
    action->activate(QAction::Trigger);
}

void WrappingMenuBar::leaveKeyboardMode()
{
    m_keyboard = nullptr;
    if (activeAction() || hasFocus()) {
        // The base class keeps the keyboard state and the widget to give the focus
        // back to; Escape ends that state its own way.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QMenuBar::keyPressEvent(&escape);
    }
    update();
}

bool WrappingMenuBar::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        // Alt + the access key of an item.
        const auto *shortcut = static_cast<QShortcutEvent *>(event);
        for (QAction *a : shownActions()) {
            if (a->isEnabled() && QKeySequence::mnemonic(a->text()) == shortcut->key()) {
                activate(a, true);
                return true;
            }
        }
        return true;
    }
    return QMenuBar::event(event);
}

// While a drop-down is open the mouse belongs to it, so what happens over the bar is
// seen here. A click on the bar closes the drop-down and ends there: the toolkit would
// otherwise pass the click on to the bar, which would open the drop-down again
// (QMenuBar guards its own drop-downs the same way).
bool WrappingMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && watched == m_open) {
        // With a drop-down open, the mouse over the other drop-down's item opens that one.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        QAction *over = actionAt(mapFromGlobal(mouse->globalPosition().toPoint()));
        if (over && over != m_open->menuAction() && over->menu() && over->isEnabled()) {
            m_open->hide();
            activate(over, false);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && watched == m_open) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Set for each press: a click elsewhere is still passed on as usual.
        m_open->setAttribute(Qt::WA_NoMouseReplay, rect().contains(mapFromGlobal(mouse->globalPosition().toPoint())));
    }
    return QMenuBar::eventFilter(watched, event);
}

void WrappingMenuBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QAction *a = actionAt(event->position().toPoint());
    if (!a || !a->isEnabled()) {
        leaveKeyboardMode();
        return;
    }
    if (a->menu()) {
        activate(a, false);
        return;
    }
    m_pressed = a;
    update();
}

void WrappingMenuBar::mouseReleaseEvent(QMouseEvent *event)
{
    QAction *pressed = m_pressed;
    m_pressed = nullptr;
    update();
    if (event->button() == Qt::LeftButton && pressed && actionAt(event->position().toPoint()) == pressed)
        activate(pressed, false);
}

void WrappingMenuBar::mouseMoveEvent(QMouseEvent *event)
{
    QAction *a = actionAt(event->position().toPoint());
    if (a != m_hover) {
        m_hover = a;
        update();
    }
}

void WrappingMenuBar::leaveEvent(QEvent *)
{
    m_hover = nullptr;
    update();
}

// The keyboard's walk over the items (after Alt or F10): Left and Right move, Enter,
// Space, Up and Down open or run, Escape leaves, a letter picks its item.
void WrappingMenuBar::keyPressEvent(QKeyEvent *event)
{
    QList<QAction *> enabled;
    for (QAction *a : shownActions()) {
        if (a->isEnabled())
            enabled.append(a);
    }
    QAction *current = m_keyboard ? m_keyboard : activeAction();
    if (enabled.isEmpty() || !current) {
        // Nothing to walk (every item locked, as during a run): only Escape does something.
        if (event->key() == Qt::Key_Escape)
            leaveKeyboardMode();
        else
            event->ignore();
        return;
    }
    int index = std::max(0, int(enabled.indexOf(current)));
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = (event->key() == Qt::Key_Right) != isRightToLeft() ? 1 : -1;
        index = (index + step + int(enabled.size())) % int(enabled.size());
        m_keyboard = enabled[index];
        update();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Space: activate(enabled[index], true); return;
    case Qt::Key_Escape: leaveKeyboardMode(); return;
    default: break;
    }
    const QString text = event->text();
    if (text.size() == 1 && !(event->modifiers() & Qt::ControlModifier)) {
        for (QAction *a : enabled) {
            if (accessKey(a->text()) == text[0].toLower()) {
                activate(a, true);
                return;
            }
        }
    }
    event->ignore();
}

void WrappingMenuBar::focusOutEvent(QFocusEvent *event)
{
    m_keyboard = nullptr;
    QMenuBar::focusOutEvent(event);
    update();
}

void WrappingMenuBar::actionEvent(QActionEvent *event)
{
    QMenuBar::actionEvent(event);
    if (event->type() == QEvent::ActionRemoved) {
        if (event->action() == m_hover)
            m_hover = nullptr;
        if (event->action() == m_keyboard)
            m_keyboard = nullptr;
        if (event->action() == m_pressed)
            m_pressed = nullptr;
    }
    // Another caption or item may change the number of rows.
    updateGeometry();
    update();
}

} // namespace renzoku::ui
