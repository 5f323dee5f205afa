#pragma once

// Answers the error boxes that come up while a test runs, recording each one.

#include <functional>
#include <vector>

#include <QString>
#include <QPointer>
#include <QTimer>

namespace wl::test {

struct SeenBox {
    QString title;
    QString text;
    QString shownText;   // what the box's text label holds
    bool plainText = false;
    QString buttons;     // the button texts from left to right
    bool okDefault = false;
    bool okFocused = false;
    bool windowBlocked = false;  // the main window takes no input while the box is up
};

class BoxWatcher {
public:
    // `answer` is called with each box once it is recorded; it defaults to OK.
    explicit BoxWatcher(std::function<void(QWidget* box)> answer = {});
    ~BoxWatcher();

    const std::vector<SeenBox>& Seen() const { return seen_; }

private:
    void Poll();

    QTimer timer_;
    std::function<void(QWidget*)> answer_;
    std::vector<SeenBox> seen_;
    QPointer<QWidget> current_;  // null again once the box is gone
};

}  // namespace wl::test
