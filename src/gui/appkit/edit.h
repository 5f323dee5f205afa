#pragma once

#include <QLineEdit>

namespace appkit {

// A single-line edit box that selects its whole text when it is entered: on getting the
// focus other than by a left mouse press, on the first left mouse release after getting
// the focus by the mouse, and on Enter. The entry flag records that the text has been
// selected since the box got the focus; a popup such as the box's context menu does not
// count as taking the focus away. The box is as tall as its font needs; its width stays
// as set.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    // Height from the font, width unchanged.
    void AdjustHeight();
    bool EntryFlag() const { return entered_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SelectWholeText();

    bool entered_ = false;
    bool focusedByMouse_ = false;
};

}  // namespace appkit
