#include "edit.h"

#include <limits>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace appkit {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
    setFocusPolicy(Qt::StrongFocus);
    setClearButtonEnabled(false);
    setEchoMode(QLineEdit::Normal);
}

void TEdit::AdjustHeight() { resize(width(), sizeHint().height()); }

void TEdit::SelectWholeText() {
    selectAll();
    entered_ = text().isEmpty() || selectedText() == text();
}

void TEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Back from a popup such as the box's own context menu, which leaves the box its
    // focus: nothing was entered.
    if (event->reason() == Qt::PopupFocusReason) return;
    focusedByMouse_ = event->reason() == Qt::MouseFocusReason;
    // A focus that came with a mouse press waits for the press to tell which button.
    if (!focusedByMouse_) SelectWholeText();
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason) {
        entered_ = false;
        focusedByMouse_ = false;
    }
    QLineEdit::focusOutEvent(event);
}

void TEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (focusedByMouse_ && event->button() != Qt::LeftButton) SelectWholeText();
    focusedByMouse_ = false;
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !entered_ && hasFocus() &&
        rect().contains(event->position().toPoint()))
        SelectWholeText();
}

void TEdit::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat())
        SelectWholeText();
}

void TEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) AdjustHeight();
}

}  // namespace appkit
