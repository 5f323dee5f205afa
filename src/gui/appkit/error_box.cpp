#include "error_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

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

    textLabel_ = new QLabel(this);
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
