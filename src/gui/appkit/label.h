#pragma once

#include <QLabel>

namespace appkit {

// A label that sizes itself to its text: as wide as the text in the current font and
// one line high, growing to the right from its left and top edges. The text is always
// plain text, shown on one line, left-aligned at the top. A label that is the buddy of
// another label is named by both texts as one sentence (see NameFromCaption).
class TLabel : public QLabel {
    Q_OBJECT
    // Writing the text through the property (as the stored layout does) sizes the label.
    Q_PROPERTY(QString text READ text WRITE SetCaption)

public:
    explicit TLabel(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    // Width of the text in the current font, height of one line.
    void FitToText();

protected:
    void changeEvent(QEvent* event) override;
};

}  // namespace appkit
