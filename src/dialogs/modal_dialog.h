// The life every dialog of the program shares.
//
// Constructing a dialog is its Load: it applies the configured font, reads its placement
// keys and sets its captions. showModal() runs the dialog's Activate work and then shows
// it modally until one of its buttons (or the title bar's close box) hides it; the
// instance stays loaded and the next showModal() runs Activate again, never Load.
// unload() writes the placement keys (twips); the owner then deletes the instance, so
// that the next use loads a fresh one. The main window keeps each dialog in a
// std::unique_ptr and ends it with unloadDialog(). Left and Top are the window's place
// on the screen, Width and Height its client size, so that a size read before the
// window manager has framed the dialog comes back unchanged.
//
// F1 opens the dialog's help context. Enter clicks the default button, or the focused
// button; Esc clicks the cancel button; a dialog without such a button ignores the key.
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

#include "dialogs/dialog_layouts.h"
#include "dialogs/dialog_services.h"

class QPushButton;

namespace renzoku::dialogs {

class ModalDialog : public QDialog {
    Q_OBJECT
public:
    // Activate, then modal until hidden.
    void showModal();
    // QueryUnload: writes the placement keys. Call once, right before deleting.
    void unload();

    int helpContext() const { return m_helpContext; }

protected:
    ModalDialog(DialogServices services, int helpContext, QWidget *parent);

    // The work of every showing (Activate).
    virtual void activate() {}
    // Writes this dialog's placement keys, in the order of its table.
    virtual void writePlacement() = 0;

    // Enter and Esc go to these buttons (none by default).
    void setDefaultButton(QPushButton *button);
    void setCancelButton(QPushButton *button);

    // ApplyFont for the window and the given widgets: Font_Name, Font_Size, Font_Bold,
    // Font_Italic of the settings.
    void applyConfiguredFont(const QList<QWidget *> &widgets);

    // Twips of this dialog's screen (15 twips a pixel at 96 DPI).
    int px(double twips) const;
    int twips(int pixels) const;

    // Placement in twips: the window's position and its client size.
    double readKey(const char *key, double defaultValue) const;
    void writeKey(const char *key, double value);

    // Places a control at a designed rectangle of twips.
    void place(QWidget *widget, const TwipRect &rect) const;
    TwipRect placeOf(const QWidget *widget) const;

    void keyPressEvent(QKeyEvent *event) override;

    DialogServices m_services;

private:
    int m_helpContext;
    QPointer<QPushButton> m_default;
    QPointer<QPushButton> m_cancel;
};

// Unloads a loaded dialog (writes its placement) and discards the instance.
template <class D>
void unloadDialog(std::unique_ptr<D> &dialog)
{
    if (dialog) {
        dialog->unload();
        dialog.reset();
    }
}

} // namespace renzoku::dialogs
