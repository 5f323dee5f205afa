#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace appkit {

// The box that reports one failure: the application title as its title, the error icon,
// the box's text for the failure's message (wl::shell::BoxText), and the buttons "&OK"
// and "Cancel" in this order. OK is the default; Escape and the close box answer Cancel.
// The buttons are laid out by the box itself, so no platform ordering applies. The box
// never exceeds the screen's available area: a text too long for it scrolls, and can be
// selected and copied.
class ErrorBox : public QDialog {
    Q_OBJECT

public:
    ErrorBox(const QString& title, const QString& message, QWidget* parent = nullptr);

    const QString& Text() const { return text_; }
    // The text as the box shows it: line breaks as LF.
    QString ShownText() const;
    // The widget that shows it (named "Text"): a label, or, for a text that would not fit
    // the screen as one, a read-only, selectable, scrolling view (Scrolls()).
    QWidget* TextWidget() const { return textWidget_; }
    bool Scrolls() const;
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Shows the box modally and answers true for OK. Afterwards the window that was active
    // is active again and the control that had the focus has it again. While it waits for
    // the answer the box cannot be lost: minimised or hidden by the window manager or the
    // compositor, it is shown again and focused at once, or, while the main window is
    // minimised too, as soon as a window of the program is activated again.
    bool Execute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Lost() const;
    void BringBack();
    void BringBackLater();

    bool waiting_ = false;       // shown, not answered yet
    bool bringingBack_ = false;
    bool minimised_ = false;     // minimised and not shown again since
    bool unexposed_ = false;     // taken off the screen since it was last exposed

    QString text_;
    QWidget* textWidget_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace appkit
