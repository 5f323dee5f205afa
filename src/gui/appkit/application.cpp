#include "application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QApplication>

#include "accessibility.h"
#include "appearance.h"
#include "application_title.h"
#include "error_box.h"
#include "failure_text.h"
#include "format_settings.h"
#include "messages.h"
#include "startup_log.h"
#include "wayland.h"
#include "x11_window_names.h"

namespace appkit {

TApplication Application;

namespace {

// The runtime's last word on a failure that no guard caught.
[[noreturn]] void OnUnhandledFailure() {
    const std::exception_ptr failure = std::current_exception();
    Application.ReportUnhandled(failure ? wl::shell::FailureMessage(failure) : wl::shell::kAbnormalTermination);
}

}  // namespace

void EndProgram(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

TApplication::TApplication()
    : title_(QString::fromStdString(wl::shell::ProgramTitle())),
      guard_(title_.toStdString(), {[this](const std::string& message) { return ShowBox(message); }, EndProgram}) {
    // From the start of the program (the application object is built before main), a
    // failure that no guard catches ends in ReportUnhandled.
    std::set_terminate(OnUnhandledFailure);
}

TApplication::~TApplication() {
    // At the end of a process whose event loop never finished, the window system is left
    // to the operating system: Qt's own globals may already be gone.
    if (app_) {
        (void)app_.release();
        forms_.clear();
        return;
    }
    FreeForms();
}

void TApplication::Initialize() {
    if (initialized_) return;
    // The number separators are read once before any window exists.
    (void)wl::shell::FormatSettings::Current();
    // The start-up messages in the user's language.
    wl::messages::SetUp();

    // The windows are laid out for 96 DPI and scaled as a whole to the display's scale
    // (X11: Xft.dpi / 96; Wayland: the output's scale), by any factor, 1.25 and 1.5
    // included. Scaled so, the fonts see 96 DPI too: a font DPI (QT_FONT_DPI) becomes part
    // of the scale. Without scaling the fonts would grow with the DPI while the layout
    // stays, and the captions would run into each other, so it cannot be switched off.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    // The program takes no command line: Qt sees only the program's name, which is also
    // the instance part of the window class; the class part is the application name.
    const QString windowClass = WindowClassFor(title_);
    const bool ascii = std::all_of(windowClass.begin(), windowClass.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString qtWindowClass = ascii ? windowClass : QStringLiteral("waterlevel");
    argv0_ = qtWindowClass.toStdString();
    argv_[0] = argv0_.data();
    argv_[1] = nullptr;
    argc_ = 1;

    {
        const StartupLog startupLog(title_, EndProgram);
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }

    QApplication::setApplicationName(qtWindowClass);  // the error box keeps title_ as its title
    if (!ascii) InstallWindowClassWriter(*app_, windowClass);
    if (title_.isEmpty()) InstallEmptyTitleWriter(*app_);
    QApplication::setFont(WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(MainIcon());
    InstallAccessibility();
    initialized_ = true;
    guard_.Start();
}

void TApplication::AddForm(TForm* form) {
    forms_.push_back(form);
    if (mainForm_ == nullptr) {
        mainForm_ = form;
        form->winId();  // the system window exists from here on, still hidden
    }
}

void TApplication::Run() {
    if (mainForm_ != nullptr && !guard_.Ended()) {
        mainForm_->show();
        mainForm_->raise();
        mainForm_->activateWindow();
    }
    if (app_ && !guard_.Ended()) app_->exec();
    guard_.End();
    FreeForms();
    if (app_) FinishWindowSystemReads();
    app_.reset();
}

void TApplication::Terminate() {
    guard_.End();
    QCoreApplication::exit(0);
}

void TApplication::FreeForms() {
    while (!forms_.empty()) {
        TForm* form = forms_.back();
        forms_.pop_back();
        delete form;
    }
    mainForm_ = nullptr;
}

FormHost TApplication::Host() {
    return {&guard_, [this](TForm* form) {
                if (form == mainForm_) Terminate();
            }};
}

bool TApplication::ShowBox(const std::string& message) {
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && mainForm_ != nullptr && mainForm_->isVisible()) parent = mainForm_;
    ErrorBox box(title_, QString::fromStdString(message), parent);
    return box.Execute();
}

void TApplication::ReportUnhandled(const std::string& message) { guard_.ReportUnhandled(message); }

}  // namespace appkit
