#include "error_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace appkit {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// Every line break (CR LF, a lone LF or a lone CR) as CR LF.
QString WithCrLf(const QString& text) {
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            result += kLineBreak;
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else if (c == u'\n') {
            result += kLineBreak;
        } else {
            result += c;
        }
    }
    return result;
}

// The text of the box, in plain text. A text that fits into `maxWidth` is shown as a
// label shows it; a wider one has each of its lines broken at word boundaries, or within
// a word that is longer than a line, so that the box stays on the screen.
class BoxTextLabel : public QLabel {
public:
    BoxTextLabel(QWidget* parent, int maxWidth) : QLabel(parent), maxWidth_(maxWidth) {}

    QSize sizeHint() const override {
        if (!Wraps()) return QLabel::sizeHint();
        const QMargins m = contentsMargins();
        return Wrapped(nullptr) + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    QSize minimumSizeHint() const override { return Wraps() ? sizeHint() : QLabel::minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!Wraps()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        (void)Wrapped(&painter);
    }

private:
    bool Wraps() const { return QLabel::sizeHint().width() > maxWidth_; }

    // Lays the lines out at most maxWidth_ wide, drawing them when `painter` is given;
    // returns the size they take.
    QSize Wrapped(QPainter* painter) const {
        const QFontMetrics metrics(font());
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QPointF origin = contentsRect().topLeft();
        int width = 0;
        int y = 0;
        for (const QString& line : text().split(u'\n')) {
            QTextLayout layout(line, font());
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
                piece.setLineWidth(maxWidth_);
                piece.setPosition(QPointF(0, y));
                y += metrics.height();
                width = std::max(width, static_cast<int>(std::ceil(piece.naturalTextWidth())));
            }
            layout.endLayout();
            if (painter != nullptr) layout.draw(painter, origin);
        }
        return {std::min(width, maxWidth_), y};
    }

    int maxWidth_;
};

}  // namespace

QString ErrorBox::BoxText(const QString& message) {
    QString first = message;
    if (!first.isEmpty() && !first.endsWith(u'.')) first += u'.';
    return WithCrLf(first) + kLineBreak + kLineBreak +
           QStringLiteral("Press OK to ignore and risk data corruption.") + kLineBreak +
           QStringLiteral("Press Cancel to kill the program.");
}

ErrorBox::ErrorBox(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      text_(BoxText(message)) {
    setObjectName(QStringLiteral("ErrorBox"));
    setWindowTitle(title);
    setModal(true);
    setSizeGripEnabled(false);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Icon"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // At most two thirds of the screen wide, so that the box with its buttons fits on it.
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const int maxTextWidth = screen != nullptr ? std::max(200, screen->availableGeometry().width() * 2 / 3) : 800;
    textLabel_ = new BoxTextLabel(this, maxTextWidth);
    textLabel_->setObjectName(QStringLiteral("Text"));
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setWordWrap(false);
    textLabel_->setOpenExternalLinks(false);
    textLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // CR LF pairs are the box's line breaks; the label breaks lines at LF.
    textLabel_->setText(QString(text_).replace(kLineBreak, QStringLiteral("\n")));

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("OK"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addSpacing(12);
    body->addWidget(textLabel_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(body);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    setTabOrder(ok_, cancel_);
    ok_->setFocus(Qt::OtherFocusReason);
}

bool ErrorBox::Execute() {
    const QPointer<QWidget> activeWindow = QApplication::activeWindow();
    const QPointer<QWidget> focusWidget =
        activeWindow ? activeWindow->focusWidget() : QApplication::focusWidget();
    const int answer = exec();
    if (activeWindow && activeWindow->isVisible()) {
        activeWindow->activateWindow();
        if (focusWidget) focusWidget->setFocus(Qt::ActiveWindowFocusReason);
    }
    return answer == QDialog::Accepted;
}

}  // namespace appkit
