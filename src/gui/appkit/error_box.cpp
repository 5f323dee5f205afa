#include "error_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QEventLoop>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "failure_text.h"

namespace appkit {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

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


// A label that would hold more characters than this cannot fit on a screen, and laying
// it out would keep the box from the screen for a noticeable time: such a text goes to
// the scrolling view at once.
constexpr qsizetype kLabelLimit = 10000;

// The box text in a read-only, selectable, scrolling view, for a text that does not fit
// the screen as a label. The view lays out only what is in sight; so that it can, every
// line of the text is held as blocks of one shown line each, broken as a label breaks
// them: at word boundaries, within a word only where the word is longer than a line.
// What is copied from the view is the text itself, without breaks between the blocks
// of one line.
class BoxTextView : public QPlainTextEdit {
public:
    static constexpr int kContinuesLine = 1;   // the state of a block that goes on its line

    // `width`: the width the view will have, its frame and scroll bar included.
    BoxTextView(QWidget* parent, const QString& text, int width) : QPlainTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setUndoRedoEnabled(false);
        // The lines are broken here, once, for the width the text has in the view; the
        // view's own breaking only stands by, should a line come out wider after all.
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        // Without kerning the width of a text is the sum of its characters' advances,
        // which is how the lines are measured here.
        QFont unkerned = font();
        unkerned.setKerning(false);
        setFont(unkerned);
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        const double margin = document()->documentMargin();
        // Two pixels to spare, for the cursor's width and the rounding of the layout.
        const double lineWidth = std::max(40.0, width - 2 * frameWidth() - scrollBar - 2 * margin - 2);
        std::vector<bool> continues;
        setPlainText(InLines(text, font(), lineWidth, continues));
        QTextBlock block = document()->firstBlock();
        for (size_t i = 0; i < continues.size() && block.isValid(); ++i, block = block.next())
            if (continues[i]) block.setUserState(kContinuesLine);
    }

protected:
    QMimeData* createMimeDataFromSelection() const override {
        const QTextCursor cursor = textCursor();
        auto* data = new QMimeData;
        data->setText(Selected(cursor.selectionStart(), cursor.selectionEnd()));
        return data;
    }

private:
    // The text with a line break after every shown line of it, `lineWidth` wide at most;
    // `continues` tells, block by block, whether a block goes on the line of the one before.
    // A line breaks after its last blank that fits, else (a word longer than the line)
    // before the character that would not fit, never within a pair of surrogates or
    // before a combining mark. The widths are the characters' advances, summed (the
    // view's font has no kerning; a ligature only narrows a text): fast enough for a
    // million characters, which laying them out would not be.
    static QString InLines(const QString& text, const QFont& font, double lineWidth, std::vector<bool>& continues) {
        const QFontMetricsF metrics(font);
        std::vector<double> advances(0x10000, -1.0);   // of the characters of the first plane, once each
        const double tab = 80;   // a tab stop, the widest a tab can take
        const auto advance = [&](qsizetype i) -> double {
            const QChar c = text[i];
            if (c == u'\t') return tab;
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                return metrics.horizontalAdvance(text.mid(i, 2));
            if (c.isLowSurrogate()) return 0;
            double& known = advances[c.unicode()];
            if (known < 0) known = c.isMark() ? 0.0 : metrics.horizontalAdvance(c);
            return known;
        };
        QString lines;
        lines.reserve(text.size() + text.size() / 32 + 1);
        continues.clear();
        const auto add = [&](qsizetype from, qsizetype to, bool goesOn) {
            if (!continues.empty()) lines += u'\n';
            continues.push_back(goesOn);
            lines += QStringView(text).mid(from, to - from);
        };
        qsizetype start = 0;       // of the shown line
        qsizetype afterBlank = -1; // where the shown line may break: after its last blank
        double width = 0;          // of the shown line so far
        bool goesOn = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\n') {
                add(start, i, goesOn);
                start = i + 1;
                afterBlank = -1;
                width = 0;
                goesOn = false;
                continue;
            }
            const double w = advance(i);
            if (c.isSpace()) {
                // A blank never breaks its shown line: blanks at its end take no room.
                width += w;
                afterBlank = i + 1;
                continue;
            }
            if (width + w > lineWidth && i > start && !c.isLowSurrogate() && !c.isMark()) {
                const qsizetype breakAt = afterBlank > start ? afterBlank : i;
                add(start, breakAt, goesOn);
                goesOn = true;
                // The part after the break begins the next shown line.
                width = 0;
                for (qsizetype j = breakAt; j < i; ++j) width += advance(j);
                start = breakAt;
                afterBlank = -1;
            }
            width += w;
        }
        add(start, text.size(), goesOn);
        return lines;
    }

    // The text from document position `from` to `to`, blocks of one line joined again.
    QString Selected(int from, int to) const {
        QString text;
        for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
             block = block.next()) {
            const int start = std::max(from, block.position());
            const int end = std::min(to, block.position() + block.length() - 1);
            if (block.position() > from && block.userState() != kContinuesLine) text += u'\n';
            if (end > start) text += block.text().mid(start - block.position(), end - start);
        }
        return text;
    }
};

}  // namespace

ErrorBox::ErrorBox(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      text_(QString::fromStdString(wl::shell::BoxText(message.toStdString()))) {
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
    icon->setAccessibleName(QStringLiteral("Error"));

    // The text at most two thirds of the screen wide, so that the box with its buttons
    // fits on it; a text that would not fit the screen even so is shown in a scrolling
    // view instead, two thirds of the screen high at most.
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1200, 900);
    const int maxTextWidth = std::max(200, available.width() * 2 / 3);
    // CR LF pairs are the box's line breaks; the label and the view break lines at LF.
    const QString shown = ShownText();
    QLabel* label = nullptr;
    if (shown.size() <= kLabelLimit) {
        label = new BoxTextLabel(this, maxTextWidth);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(shown);
        textWidget_ = label;
    } else {
        textWidget_ = new BoxTextView(this, shown, maxTextWidth);
    }
    textWidget_->setObjectName(QStringLiteral("Text"));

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
    body->addWidget(textWidget_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(body);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    // The title bar and the border that the window manager adds around the box.
    int frame = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) +
                2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    if (parent != nullptr && parent->window()->isVisible())
        frame = std::max(frame, parent->window()->frameGeometry().height() - parent->window()->height());
    if (label != nullptr && sizeHint().height() + frame > available.height()) {
        textWidget_ = new BoxTextView(this, shown, maxTextWidth);
        textWidget_->setObjectName(QStringLiteral("Text"));
        delete body->replaceWidget(label, textWidget_);
        delete label;
    }
    // Read out as an alert: the title as its name, then the text. A screen reader reads the
    // labels of an alert with it; a text in the scrolling view is no label, so the alert's
    // description holds it (a label's text given twice would be read twice).
    if (Scrolls()) {
        setAccessibleDescription(shown);
        textWidget_->setFixedSize(maxTextWidth, 1);
        const int rest = sizeHint().height() - 1;
        textWidget_->setFixedHeight(
            std::max(3 * fontMetrics().height(), std::min(available.height() * 2 / 3, available.height() - frame - rest)));
        setTabOrder(ok_, cancel_);
        setTabOrder(cancel_, textWidget_);
    } else {
        setTabOrder(ok_, cancel_);
    }
    ok_->setFocus(Qt::OtherFocusReason);
}

QString ErrorBox::ShownText() const { return QString(text_).replace(kLineBreak, QStringLiteral("\n")); }

bool ErrorBox::Scrolls() const { return qobject_cast<const QPlainTextEdit*>(textWidget_) != nullptr; }

bool ErrorBox::Execute() {
    const QPointer<QWidget> activeWindow = QApplication::activeWindow();
    const QPointer<QWidget> focusWidget =
        activeWindow ? activeWindow->focusWidget() : QApplication::focusWidget();
    // The box's own modal loop: unlike QDialog::exec(), hiding the box to show it again
    // does not end it; only an answer (done()) does.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    waiting_ = true;
    QCoreApplication::instance()->installEventFilter(this);
    show();
    if (QWindow* window = windowHandle()) {
        connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if (state != Qt::WindowMinimized) return;
            minimised_ = true;
            BringBackLater();
        });
    }
    if (isVisible()) loop.exec(QEventLoop::DialogExec);
    QCoreApplication::instance()->removeEventFilter(this);
    waiting_ = false;
    const int answer = result();
    if (activeWindow && activeWindow->isVisible()) {
        activeWindow->activateWindow();
        if (focusWidget) focusWidget->setFocus(Qt::ActiveWindowFocusReason);
    }
    return answer == QDialog::Accepted;
}

// Minimised, or hidden by something other than an answer. A compositor may report the
// normal state again while it keeps a minimised box hidden, so a minimise counts until the
// box is shown again: by the window system itself (it is exposed again) or by BringBack.
bool ErrorBox::Lost() const { return waiting_ && !bringingBack_ && (minimised_ || !isVisible()); }

// The box is lost on its own while the main window is still on the screen: it comes back
// at once. When the main window was minimised with it, it comes back with the main window.
void ErrorBox::BringBackLater() {
    QTimer::singleShot(0, this, [this] {
        if (!Lost()) return;
        const QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        if (main != nullptr && main->isMinimized()) return;
        BringBack();
    });
}

// Shown anew: a compositor keeps a minimised surface hidden until it is mapped again.
void ErrorBox::BringBack() {
    bringingBack_ = true;
    QPointer<QWidget> focus = focusWidget();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
    show();
    raise();
    activateWindow();
    if (focus) focus->setFocus(Qt::ActiveWindowFocusReason);
    minimised_ = false;
    bringingBack_ = false;
}

bool ErrorBox::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Expose:
        if (watched == windowHandle()) {
            if (!windowHandle()->isExposed())
                unexposed_ = true;
            else if (unexposed_)
                unexposed_ = minimised_ = false;
        }
        break;
    // Only an activation brings a box back that went with the main window. The main
    // window's own return from the minimised state is no sign: the window manager restores
    // the box with it and reports the box a moment later, and a box shown anew meanwhile
    // would be taken off the screen and mapped again under the user's keys.
    case QEvent::WindowActivate:
    case QEvent::ApplicationActivate:
        if (watched != this && Lost()) BringBackLater();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace appkit
