// The error box of a failing click with a huge text: the time from the click to the box
// shown and painted, and the box's size against the screen's available area. The level
// text is "1" repeated, so the failure's message ("... is an invalid float") repeats it
// whole. Runs in this process, on Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise, with the real window TForm1 and the application's failure guard.
//
// Goals: the box of a 10^6-character text shown within 0.2 s of the click, and every box
// within the screen's available area. Exit status 1 when a goal is missed. Usage:
// gui_error_box_bench [LENGTH...] (default: 10 10^4 10^5 10^6 w10^6); a length written
// wN is a text of N characters in words ("1 11 111 ..."), whose lines break at its
// blanks; Google Benchmark options are accepted and ignored. WATERLEVEL_BENCH_SHOW_MS=N
// keeps each box up N ms.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "appkit/application.h"
#include "appkit/error_box.h"
#include "appkit/form.h"
#include "unit1/unit1.h"

namespace {

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Notes when the box has been exposed and its expose handled (painted), then answers OK.
class BoxProbe : public QObject {
public:
    BoxProbe() { qApp->installEventFilter(this); }
    ~BoxProbe() override { qApp->removeEventFilter(this); }

    double shownMs = -1;
    double showMs = -1;   // the box built, about to be shown
    QSize size;
    QRect available;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && showMs < 0 && qobject_cast<appkit::ErrorBox*>(watched) != nullptr)
            showMs = NowMs();
        if (event->type() != QEvent::Expose || shownMs >= 0) return false;
        auto* window = qobject_cast<QWindow*>(watched);
        auto* box = qobject_cast<appkit::ErrorBox*>(QApplication::activeModalWidget());
        if (window == nullptr || box == nullptr || box->windowHandle() != window) return false;
        QTimer::singleShot(0, box, [this, box = QPointer<appkit::ErrorBox>(box)] {
            if (box.isNull()) return;
            shownMs = NowMs();
            size = box->frameGeometry().size();
            available = box->screen()->availableGeometry();
            // WATERLEVEL_BENCH_SHOW_MS keeps each box up that long, to look at it.
            QTimer::singleShot(qEnvironmentVariableIntValue("WATERLEVEL_BENCH_SHOW_MS"), box->OkButton(), &QPushButton::click);
        });
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<long, bool>> lengths;  // characters, in words
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--benchmark", 0) == 0) continue;
        const bool words = argument[0] == 'w';
        lengths.emplace_back(std::atol(argument.c_str() + (words ? 1 : 0)), words);
    }
    if (lengths.empty()) lengths = {{10, false}, {10000, false}, {100000, false}, {1000000, false}, {1000000, true}};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    appkit::RequireDerivedFormResource = true;
    appkit::Application.Initialize();
    appkit::Application.CreateForm(Form1);
    Form1->show();
    QApplication::processEvents();

    bool met = true;
    std::printf("error box of a failing click, platform %s\n", qPrintable(QGuiApplication::platformName()));
    for (const auto& [length, words] : lengths) {
        QString text;
        if (words) {
            for (int n = 1; text.size() < length; n = n % 9 + 1) text += QString(n, u'1') + u' ';
            text.truncate(length);
        } else {
            text = QString(static_cast<qsizetype>(length), u'1');
        }
        Form1->Edit1->setText(text + u'x');
        Form1->Edit2->setText(QStringLiteral("10"));
        Form1->Edit3->setText(QStringLiteral("5"));
        Form1->Edit4->setText(QStringLiteral("1"));
        // The window shows the texts, as it does when they have been pasted, and the
        // button has the focus, as it has once it is pressed.
        Form1->Button1->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        Form1->repaint();
        QApplication::processEvents();
        const double painted = NowMs();
        Form1->repaint();
        const double repaintMs = NowMs() - painted;
        BoxProbe probe;
        const double clicked = NowMs();
        Form1->Button1->click();   // returns once the box has been answered
        const double ms = probe.shownMs - clicked;
        const bool fits = probe.size.width() <= probe.available.width() && probe.size.height() <= probe.available.height();
        std::printf("  %8ld characters%s: shown %8.1f ms after the click (built after %.1f ms; the window repaints in %.1f ms); box %d x %d in %d x %d available%s\n", length,
                    words ? " in words" : "", ms, probe.showMs - clicked, repaintMs, probe.size.width(), probe.size.height(), probe.available.width(), probe.available.height(),
                    fits ? "" : "  (DOES NOT FIT)");
        std::fflush(stdout);
        met = met && probe.shownMs >= 0 && fits && (length < 1000000 || ms <= 200);
    }
    std::printf("goals %s (10^6 characters within 200 ms; every box within the available area)\n", met ? "met" : "MISSED");
    std::fflush(stdout);
    appkit::EndProgram(met ? 0 : 1);
}
