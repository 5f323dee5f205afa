/*
 * Enter works across two events: the press sets a flag, and the release clicks only while that
 * flag stands. Keys other than Enter and the arrows go on to QPushButton, which handles Space.
 */
#include "button.h"

#include <QKeyEvent>

namespace appkit {

namespace {

bool HasShiftCtrlAlt(const QKeyEvent* event) {
    return (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    // In a QDialog auto-default starts out on, which would let the focused button become the
    // default one.
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (IsEnter(key)) {
        // Auto-repeats leave the flag as the first press set it.
        if (!event->isAutoRepeat()) enterPressed_ = !HasShiftCtrlAlt(event);
        event->accept();
        return;
    }
    if (key == Qt::Key_Right || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Up) {
        if (HasShiftCtrlAlt(event)) {
            event->ignore();
            return;
        }
        focusNextPrevChild(key == Qt::Key_Right || key == Qt::Key_Down);
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::keyReleaseEvent(QKeyEvent* event) {
    if (IsEnter(event->key())) {
        event->accept();
        if (event->isAutoRepeat()) return;
        const bool press = enterPressed_ && !HasShiftCtrlAlt(event);
        // Cleared before click(), because a slot may run its own event loop or delete the button.
        enterPressed_ = false;
        if (press) click();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

void TButton::focusOutEvent(QFocusEvent* event) {
    // Otherwise a press here and a release after the focus returned would click.
    enterPressed_ = false;
    QPushButton::focusOutEvent(event);
}

}  // namespace appkit
