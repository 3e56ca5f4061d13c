#include "platform/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace renzoku::platform {

namespace {

// How much of the top edge must lie on a screen for the title bar to be reachable.
constexpr int kReachable = 32;

qint64 area(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

} // namespace

QRect ontoScreen(const QRect &outer, const QList<QRect> &screens)
{
    if (screens.isEmpty() || outer.isEmpty())
        return outer;
    const QRect topEdge(outer.left(), outer.top(), outer.width(), 1);
    const int needed = std::min(kReachable, outer.width());
    for (const QRect &s : screens) {
        if (s.intersected(topEdge).width() >= needed)
            return outer;
    }
    // The screen holding most of the window, else the nearest one.
    auto distance = [&outer](const QRect &s) {
        const QPoint d = s.center() - outer.center();
        return qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    };
    QRect target = screens.constFirst();
    for (const QRect &s : screens) {
        const qint64 a = area(s.intersected(outer)), best = area(target.intersected(outer));
        if (a > best || (a == 0 && best == 0 && distance(s) < distance(target)))
            target = s;
    }
    QRect moved = outer;
    moved.moveLeft(std::max(target.left(), std::min(outer.left(), target.right() + 1 - outer.width())));
    moved.moveTop(std::max(target.top(), std::min(outer.top(), target.bottom() + 1 - outer.height())));
    return moved;
}

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    if (QGuiApplication::primaryScreen())
        areas.append(QGuiApplication::primaryScreen()->availableGeometry());
    for (const QScreen *s : QGuiApplication::screens()) {
        if (s != QGuiApplication::primaryScreen())
            areas.append(s->availableGeometry());
    }
    return areas;
}

FramePlacement::FramePlacement(QWidget *window, Sized sized)
    : QObject(window),
      m_window(window),
      m_sized(sized)
{
    window->installEventFilter(this);
}

QRect FramePlacement::frameNow() const
{
    // The platform window is asked: the widget's own copy of the frame may be stale.
    if (const QWindow *w = m_window->windowHandle())
        return w->frameGeometry();
    return m_window->frameGeometry();
}

bool FramePlacement::frameKnown() const
{
    return frameNow().size() != m_window->geometry().size();
}

void FramePlacement::place(const QRect &outer)
{
    const QRect now = frameNow();
    QRect wanted(outer.topLeft(), now.size());
    if (m_sized != Sized::None)
        wanted.setWidth(outer.width());
    if (m_sized == Sized::Both)
        wanted.setHeight(outer.height());
    wanted = ontoScreen(wanted, availableScreenAreas());
    // Before the first showing this position counts frame-inclusive.
    m_window->move(wanted.topLeft());
    resizeToOuter(wanted.size());
    m_normal = wanted;
    m_pending = !frameKnown();
}

void FramePlacement::resizeToOuter(const QSize &outer)
{
    const QSize frame = frameNow().size() - m_window->geometry().size();
    const int width = std::max(1, outer.width() - frame.width());
    const int height = std::max(1, outer.height() - frame.height());
    if (m_sized == Sized::Both)
        m_window->resize(width, height);
    else if (m_sized == Sized::Width)
        m_window->resize(width, m_window->height());
}

void FramePlacement::showInState(Qt::WindowState state)
{
    const QString platform = QGuiApplication::platformName();
    const bool framesWindows = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    if (!m_pending || !framesWindows || state == Qt::WindowNoState) {
        applyState(state);
        return;
    }
    m_deferredState = state;
    // An X server without a window manager never frames the window: the state is shown
    // all the same after a while.
    QTimer::singleShot(2000, this, [this]() {
        if (m_deferredState != Qt::WindowNoState) {
            const Qt::WindowState state = m_deferredState;
            m_deferredState = Qt::WindowNoState;
            applyState(state);
        }
    });
}

void FramePlacement::applyState(Qt::WindowState state)
{
    if (state == Qt::WindowMinimized)
        m_window->showMinimized();
    else if (state == Qt::WindowMaximized)
        m_window->showMaximized();
    else if (m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
        m_window->showNormal();
}

QRect FramePlacement::outer() const
{
    const Qt::WindowStates state = m_window->windowState();
    if (m_window->isVisible() && (state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return m_normal;
    // Not framed yet: the window's own place, and the outer size it is to have.
    if (m_pending)
        return QRect(frameNow().topLeft(), m_normal.size());
    // A hidden window has no frame any more (the platform then reports the client's
    // place): the frame it had when last shown counts, as a dialog closed earlier left it.
    if (!m_window->isVisible())
        return m_normal;
    return frameNow();
}

bool FramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange: {
            const bool normal =
                !(m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
            if (!normal || !m_window->isVisible())
                break;
            if (m_pending) {
                // The window manager has framed the window: the client gets the stored
                // outer size less the frame, once.
                if (frameKnown()) {
                    m_pending = false;
                    resizeToOuter(m_normal.size());
                    if (m_deferredState != Qt::WindowNoState) {
                        const Qt::WindowState state = m_deferredState;
                        m_deferredState = Qt::WindowNoState;
                        QTimer::singleShot(0, this, [this, state]() { applyState(state); });
                    }
                }
            } else {
                m_normal = frameNow();
            }
            break;
        }
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace renzoku::platform
