#include "box_watcher.h"

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QDialog>

#include "appkit/error_box.h"
#include "unit1/unit1.h"

namespace wl::test {

BoxWatcher::BoxWatcher(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

BoxWatcher::~BoxWatcher() { timer_.stop(); }

void BoxWatcher::Poll() {
    auto* box = qobject_cast<appkit::ErrorBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box == current_) return;
    current_ = box;
    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->Text();
    if (auto* label = qobject_cast<QLabel*>(box->TextWidget())) {
        seen.shownText = label->text();
        seen.plainText = label->textFormat() == Qt::PlainText;
    } else if (box->Scrolls()) {   // a plain-text view, for a text too long for a label
        seen.shownText = box->ShownText();
        seen.plainText = true;
    }
    auto buttons = box->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    for (QPushButton* b : buttons) seen.buttons += (seen.buttons.isEmpty() ? QString() : QStringLiteral(" ")) + b->text();
    seen.okDefault = box->OkButton()->isDefault();
    seen.okFocused = box->OkButton()->hasFocus() || box->focusWidget() == box->OkButton();
    seen.windowBlocked = Form1 != nullptr && Form1->windowHandle() != nullptr &&
                         QGuiApplication::modalWindow() != nullptr &&
                         QGuiApplication::modalWindow() != Form1->windowHandle();
    seen_.push_back(seen);
    if (answer_)
        answer_(box);
    else
        QTimer::singleShot(0, box->OkButton(), [button = box->OkButton()] { button->click(); });
}

}  // namespace wl::test
