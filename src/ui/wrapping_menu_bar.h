// A menu bar that lays its items out over as many rows as the window's width needs,
// as a classic window's menu bar does, instead of hiding the last ones behind an
// extension button. It stays a QMenuBar (the window's menuBar(), its actions, their
// Alt+letter access keys); only the placing, the painting and the mouse and keyboard
// handling that depend on the places are its own.
#pragma once

#include <QMenuBar>
#include <QPointer>
#include <QVector>

class QMenu;

namespace renzoku::ui {

class WrappingMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit WrappingMenuBar(QWidget *parent = nullptr);

    // The items' places for a bar of the given width (visible items only, in order).
    QVector<QRect> itemRects(int barWidth) const;
    // The place of an item in the bar as it is now; empty when it is not shown.
    QRect itemRect(const QAction *action) const;
    // The highlighted item: the one under the mouse, the keyboard's, or an open drop-down's.
    QAction *highlighted() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void actionEvent(QActionEvent *event) override;

private:
    QList<QAction *> shownActions() const;
    QAction *actionAt(const QPoint &pos) const;
    QSize itemSize(QAction *action) const;
    void activate(QAction *action, bool fromKeyboard);
    void leaveKeyboardMode();
    void hideExtension();

    QAction *m_hover = nullptr;
    QAction *m_keyboard = nullptr;
    QAction *m_pressed = nullptr;
    QPointer<QMenu> m_open;
};

} // namespace renzoku::ui
