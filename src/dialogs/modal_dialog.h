// The life every dialog of the program shares.
//
// Constructing a dialog is its Load: it applies the configured font, reads its placement
// keys and sets its captions. showModal() runs the dialog's Activate work and then shows
// it modally until one of its buttons (or the title bar's close box) hides it; the
// instance stays loaded and the next showModal() runs Activate again, never Load.
// unload() writes the placement keys (twips); the owner then deletes the instance, so
// that the next use loads a fresh one. The main window keeps each dialog in a
// std::unique_ptr and ends it with unloadDialog(). Left, Top, Width and Height are the
// window's outer frame, as the main window's are (platform::FramePlacement).
//
// F1 opens the dialog's help context. Enter clicks the default button, or the focused
// button; Esc clicks the cancel button (the About box's OK, which closes it).
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>

#include "dialogs/dialog_layouts.h"
#include "dialogs/dialog_services.h"

class QPushButton;

namespace renzoku::platform {
class FramePlacement;
}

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

    // Placement keys in twips.
    double readKey(const char *key, double defaultValue) const;
    void writeKey(const char *key, double value);
    // Puts the outer frame at left, top (twips) and, where the dialog has those keys, gives
    // it the outer width and height. Call once, at Load.
    void placeFrame(double left, double top, std::optional<double> width = {}, std::optional<double> height = {});
    // The outer frame in twips, as the placement keys store it.
    TwipRect frameTwips() const;

    // Places a control at a designed rectangle of twips.
    void place(QWidget *widget, const TwipRect &rect) const;
    TwipRect placeOf(const QWidget *widget) const;

    void keyPressEvent(QKeyEvent *event) override;

    DialogServices m_services;

private:
    int m_helpContext;
    QPointer<QPushButton> m_default;
    QPointer<QPushButton> m_cancel;
    platform::FramePlacement *m_placement = nullptr;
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
