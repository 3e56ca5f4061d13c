// A top-level window kept at a stored outer rectangle: the frame the window manager
// draws (title bar and borders) included, as the placement keys mean it.
//
// Before a window is first shown its frame is not known: the position is handed over
// frame-inclusive, so that the window manager puts the frame's corner there, and the
// size is corrected as soon as the frame is known (the client gets the stored outer size
// less the frame). A stored place off every screen is brought back onto one.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>

class QWidget;

namespace renzoku::platform {

// The outer rectangle moved, if need be, so that its title bar can be reached: when no
// screen (available areas, in the same coordinates) holds enough of its top edge, it goes
// onto the screen that holds most of it (the nearest when none does), as far inside as it
// fits. Otherwise it is returned unchanged.
QRect ontoScreen(const QRect &outer, const QList<QRect> &screens);

class FramePlacement : public QObject {
    Q_OBJECT
public:
    // Which sides of the stored rectangle come from keys; the others keep the window's
    // own client size (a fixed-size dialog has only Left and Top).
    enum class Sized { None, Width, Both };

    FramePlacement(QWidget *window, Sized sized);

    // Places the window's frame at `outer` (pixels), brought onto a screen.
    void place(const QRect &outer);
    // Shows the visible window maximized or minimized, or normal. A window the window
    // manager has not framed yet is framed in its normal state first, so that it knows
    // the place to restore the window to.
    void showInState(Qt::WindowState state);
    // The outer rectangle to store: the frame as it is in the normal state, or as it last
    // was when the window is maximized or minimized now.
    QRect outer() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect frameNow() const;
    bool frameKnown() const;
    void resizeToOuter(const QSize &outer);
    void applyState(Qt::WindowState state);

    QWidget *m_window;
    Sized m_sized;
    QRect m_normal;                                      // the last outer rectangle in the normal state
    bool m_pending = false;                              // the size waits for the frame to be known
    Qt::WindowState m_deferredState = Qt::WindowNoState; // shown once framed
};

// The available areas of all screens, in pixels.
QList<QRect> availableScreenAreas();

} // namespace renzoku::platform
