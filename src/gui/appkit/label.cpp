#include "label.h"

#include <QEvent>
#include <QFontMetrics>

#include "accessibility.h"

namespace appkit {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
    setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenExternalLinks(false);
    setAutoFillBackground(false);
}

void TLabel::SetCaption(const QString& caption) {
    // The name first, so that the change of the text is announced with the new name.
    NameFromCaption(this, caption);
    setText(caption);
    FitToText();
    if (buddy() != nullptr) NameFromCaption(buddy());
}

void TLabel::FitToText() {
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitToText();
}

}  // namespace appkit
