#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace appkit {

// The box that reports one failure: the application title as its title, the error icon,
// the failure's message with two fixed lines, and the buttons "&OK" and "Cancel" in this
// order. OK is the default; Escape and the close box answer Cancel. The buttons are laid
// out by the box itself, so no platform ordering applies.
class ErrorBox : public QDialog {
    Q_OBJECT

public:
    ErrorBox(const QString& title, const QString& message, QWidget* parent = nullptr);

    // The box text for a message: the message with a full stop appended unless it is
    // empty or ends with one, then the two fixed lines; every line break is CR LF.
    static QString BoxText(const QString& message);

    const QString& Text() const { return text_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Shows the box modally and answers true for OK. Afterwards the window that was active
    // is active again and the control that had the focus has it again.
    bool Execute();

private:
    QString text_;
    QLabel* textLabel_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace appkit
