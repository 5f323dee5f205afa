#pragma once

#include <QPushButton>

namespace appkit {

// A push button that is pressed by Space, as every push button is, and by Enter without
// Shift, Ctrl or Alt when Enter is released on it after being pressed on it. The arrow
// keys without modifiers move the focus along the tab order: Right and Down forwards,
// Left and Up backwards, wrapping.
class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool enterPressed_ = false;
};

}  // namespace appkit
