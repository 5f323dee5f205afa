// Test module linked into test builds of the program (never into the shipped one): it
// plays the script in WATERLEVEL_TEST_SCRIPT once the application object exists, as a user would
// through the event loop, and prints what it sees on standard output.
//
// Actions, separated by "|":
//   shown               wait until the main window is visible
//   framed              wait until the main window is visible with the frame of the window
//                       manager (which places a window before it frames and maps it)
//   set:NAME=TEXT       put TEXT into the edit box NAME
//   click:NAME          click the button NAME (from the event loop)
//   key:NAME=KEY        press and release KEY (Return, Space, Tab, ...) on the control NAME
//   answer:HOW          wait for the error box, print it, then answer it: OK, Cancel,
//                       Escape, Enter or Close (its close box)
//   minimise-box        wait for the error box, then minimise it as the minimise button of
//                       a title bar that Qt draws itself does
//   box-shown           wait until an error box is on the screen and has the keyboard focus
//                       (so that a key typed next reaches it), then print "box-shown"
//   box-back            after minimise-box: wait until the box has been shown anew and
//                       has the keyboard focus, then print "box-shown"
//   box-gone            wait until no error box is up
//   report              print the window (with its device pixel ratio, logical DPI and
//                       font), its controls and the number separators
//   inks                print where each label's text leaves ink on the screen: drawn as
//                       the label draws it, at the window's device pixel ratio, but not
//                       cut off at the label's edges (device pixels within the client area)
//   close               close the main window as the window manager's close request does
//   labels-at-exit      print Label10 and Label12 when the application quits
//   wait:MS             let the event loop run for MS milliseconds

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include "appkit/application.h"
#include "appkit/error_box.h"
#include "format_settings.h"
#include "unit1/unit1.h"

namespace {

// Each line goes to standard output and, when WATERLEVEL_TEST_LOG names a file, at once to the
// end of that file too, for a test that acts on the program while it runs.
void Print(const QString& line) {
    const QByteArray text = line.toUtf8() + '\n';
    std::fputs(text.constData(), stdout);
    std::fflush(stdout);
    static const QByteArray log = qgetenv("WATERLEVEL_TEST_LOG");
    if (log.isEmpty()) return;
    if (std::FILE* file = std::fopen(log.constData(), "a")) {
        std::fputs(text.constData(), file);
        std::fclose(file);
    }
}

QString Escaped(QString text) {
    return text.replace(QStringLiteral("\r"), QStringLiteral("\\r")).replace(QStringLiteral("\n"), QStringLiteral("\\n"));
}

QString Rect(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QWidget* Control(const QString& name) {
    if (Form1 == nullptr) return nullptr;
    return Form1->findChild<QWidget*>(name);
}

int KeyCode(const QString& name) {
    if (name == QLatin1String("Return")) return Qt::Key_Return;
    if (name == QLatin1String("Space")) return Qt::Key_Space;
    if (name == QLatin1String("Tab")) return Qt::Key_Tab;
    if (name == QLatin1String("Escape")) return Qt::Key_Escape;
    return Qt::Key_unknown;
}

void SendKey(QWidget* target, int key) {
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : key == Qt::Key_Return ? QStringLiteral("\r") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void Report() {
    if (Form1 == nullptr) {
        Print(QStringLiteral("window: none"));
    } else {
        Print(QStringLiteral("window: visible=%1 caption=%2").arg(Form1->isVisible()).arg(Form1->windowTitle()));
        Print(QStringLiteral("frame: %1,%2").arg(Form1->frameGeometry().x()).arg(Form1->frameGeometry().y()));
        Print(QStringLiteral("client: %1x%2").arg(Form1->width()).arg(Form1->height()));
        Print(QStringLiteral("direction: %1").arg(Form1->layoutDirection() == Qt::LeftToRight ? "ltr" : "rtl"));
        Print(QStringLiteral("ratio: %1").arg(Form1->devicePixelRatioF()));
        if (QScreen* screen = Form1->screen())
            Print(QStringLiteral("dpi: %1").arg(screen->logicalDotsPerInch()));
        const QFont font = Form1->font();
        Print(QStringLiteral("font: %1 %2pt %3px").arg(font.family()).arg(font.pointSizeF()).arg(QFontInfo(font).pixelSize()));
        for (QObject* child : Form1->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w == nullptr) continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
            if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
            Print(QStringLiteral("control: %1 %2 %3 %4").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), Rect(w->geometry()), text));
        }
        QWidget* focus = QApplication::focusWidget();
        Print(QStringLiteral("focus: %1").arg(focus ? focus->objectName() : QStringLiteral("none")));
    }
    const wl::NumberFormat& format = wl::shell::FormatSettings::Current();
    Print(QStringLiteral("separators: %1 %2")
              .arg(static_cast<unsigned char>(format.DecimalSeparator), 2, 16, QLatin1Char('0'))
              .arg(static_cast<unsigned char>(format.ThousandSeparator), 2, 16, QLatin1Char('0')));
}

// The rectangle of the pixels that a label's text covers, in device pixels of the client
// area, or an empty one for a text that leaves no ink.
QRect InkOf(const QLabel* label) {
    const qreal ratio = label->devicePixelRatioF();
    const QFontMetrics metrics(label->font());
    // Room for the text with a margin on every side, so that nothing is cut off.
    const int margin = metrics.height();
    const QSize room(metrics.horizontalAdvance(label->text()) + 2 * margin, metrics.height() + 2 * margin);
    QImage image(room * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(label->font());
        label->style()->drawItemText(&painter, QRect(QPoint(margin, margin), room - QSize(margin, margin)),
                                     static_cast<int>(label->alignment()), label->palette(), true, label->text(),
                                     label->foregroundRole());
    }
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    const QPoint origin = ((label->pos() - QPoint(margin, margin)) * ratio);
    return QRect(QPoint(left, top) + origin, QPoint(right, bottom) + origin);
}

void Inks() {
    if (Form1 == nullptr) return;
    for (QObject* child : Form1->children()) {
        if (auto* label = qobject_cast<QLabel*>(child))
            Print(QStringLiteral("ink: %1 %2").arg(label->objectName(), Rect(InkOf(label))));
    }
}

class ScriptPlayer : public QObject {
public:
    explicit ScriptPlayer(QStringList actions) : actions_(std::move(actions)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
        timer_.start();
    }

private:
    void Step() {
        if (busy_) return;
        busy_ = true;
        while (!actions_.isEmpty() && Try(actions_.first())) actions_.removeFirst();
        busy_ = false;
        if (actions_.isEmpty()) timer_.stop();
    }

    // Performs an action; false while it has to wait.
    bool Try(const QString& action) {
        // An answered box first has to close.
        if (answered_ && answered_->isVisible()) return false;
        const qsizetype colon = action.indexOf(u':');
        const QString verb = colon < 0 ? action : action.left(colon);
        const QString arg = colon < 0 ? QString() : action.mid(colon + 1);
        if (verb == QLatin1String("shown") || verb == QLatin1String("framed")) {
            const bool shown = Form1 != nullptr && Form1->isVisible() && Form1->windowHandle() != nullptr &&
                               Form1->windowHandle()->isExposed();
            return shown && (verb == QLatin1String("shown") || !Form1->windowHandle()->frameMargins().isNull());
        }
        if (verb == QLatin1String("wait")) {
            if (!waitStarted_) {
                waitStarted_ = true;
                waitUntil_.start();
            }
            if (waitUntil_.elapsed() < arg.toInt()) return false;
            waitStarted_ = false;
            return true;
        }
        if (verb == QLatin1String("set")) {
            const qsizetype eq = arg.indexOf(u'=');
            if (auto* edit = qobject_cast<QLineEdit*>(Control(arg.left(eq)))) edit->setText(arg.mid(eq + 1));
            return true;
        }
        if (verb == QLatin1String("click")) {
            if (auto* button = qobject_cast<QAbstractButton*>(Control(arg)))
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            return true;
        }
        if (verb == QLatin1String("key")) {
            const qsizetype eq = arg.indexOf(u'=');
            QWidget* target = Control(arg.left(eq));
            const int key = KeyCode(arg.mid(eq + 1));
            if (target != nullptr) {
                target->setFocus(Qt::OtherFocusReason);
                QTimer::singleShot(0, target, [target, key] { SendKey(target, key); });
            }
            return true;
        }
        if (verb == QLatin1String("answer")) {
            auto* box = qobject_cast<appkit::ErrorBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return false;
            answered_ = box;
            Print(QStringLiteral("box-title: %1").arg(box->windowTitle()));
            Print(QStringLiteral("box-text: %1").arg(Escaped(box->Text())));
            Print(QStringLiteral("box-buttons: %1 %2 default=%3")
                      .arg(box->OkButton()->text(), box->CancelButton()->text(),
                           box->OkButton()->isDefault() ? QStringLiteral("OK") : QStringLiteral("?")));
            if (arg == QLatin1String("OK"))
                QMetaObject::invokeMethod(box->OkButton(), &QAbstractButton::click, Qt::QueuedConnection);
            else if (arg == QLatin1String("Cancel"))
                QMetaObject::invokeMethod(box->CancelButton(), &QAbstractButton::click, Qt::QueuedConnection);
            else if (arg == QLatin1String("Escape") || arg == QLatin1String("Enter"))
                QTimer::singleShot(0, box, [box, arg] { SendKey(box, KeyCode(arg == QLatin1String("Enter") ? QStringLiteral("Return") : arg)); });
            else if (arg == QLatin1String("Close"))
                QTimer::singleShot(0, box, [box] { box->windowHandle()->close(); });
            return true;
        }
        if (verb == QLatin1String("minimise-box") || verb == QLatin1String("box-shown") ||
            verb == QLatin1String("box-back")) {
            auto* box = qobject_cast<appkit::ErrorBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || box->windowHandle() == nullptr ||
                !box->windowHandle()->isExposed())
                return false;
            if (verb == QLatin1String("minimise-box")) {
                minimised_ = box;
                shownAgain_ = false;
                box->installEventFilter(this);
                box->windowHandle()->setWindowState(Qt::WindowMinimized);
                return true;
            }
            if (verb == QLatin1String("box-back") && (box != minimised_ || !shownAgain_)) return false;
            // A compositor gives the keyboard to a new surface a moment after it is shown.
            if (QGuiApplication::focusWindow() != box->windowHandle()) return false;
            Print(QStringLiteral("box-shown"));
            return true;
        }
        if (verb == QLatin1String("box-gone")) return qobject_cast<appkit::ErrorBox*>(QApplication::activeModalWidget()) == nullptr;
        if (verb == QLatin1String("inks")) {
            Inks();
            return true;
        }
        if (verb == QLatin1String("report")) {
            Report();
            return true;
        }
        if (verb == QLatin1String("close")) {
            if (Form1 != nullptr && Form1->windowHandle() != nullptr)
                QTimer::singleShot(0, Form1, [] { Form1->windowHandle()->close(); });
            return true;
        }
        if (verb == QLatin1String("labels-at-exit")) {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
                if (Form1 == nullptr) return;
                Print(QStringLiteral("exit-label10: %1").arg(Form1->Label10->text()));
                Print(QStringLiteral("exit-label12: %1").arg(Form1->Label12->text()));
                Print(QStringLiteral("exit-edits: %1|%2|%3|%4").arg(Form1->Edit1->text(), Form1->Edit2->text(), Form1->Edit3->text(), Form1->Edit4->text()));
            });
            return true;
        }
        Print(QStringLiteral("driver: unknown action %1").arg(action));
        return true;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == minimised_ && event->type() == QEvent::Show) shownAgain_ = true;
        return QObject::eventFilter(watched, event);
    }

    QStringList actions_;
    QPointer<QWidget> answered_;
    QPointer<QWidget> minimised_;   // the box of the last minimise-box
    bool shownAgain_ = false;       // and shown since
    QTimer timer_;
    QElapsedTimer waitUntil_;
    bool waitStarted_ = false;
    bool busy_ = false;
};

void StartDriver() {
    const QString script = qEnvironmentVariable("WATERLEVEL_TEST_SCRIPT");
    if (script.isEmpty()) return;
    // Owned by the application object, which frees it when the program ends.
    (new ScriptPlayer(script.split(u'|')))->setParent(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
