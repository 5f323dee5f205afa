#include "application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QApplication>
#include <QFileInfo>

#include "accessibility.h"
#include "appearance.h"
#include "error_box.h"
#include "failure_message.h"
#include "format_settings.h"
#include "messages.h"
#include "program_folder.h"
#include "startup_log.h"
#include "wayland.h"
#include "x11_window_names.h"

namespace appkit {

TApplication Application;

namespace {

// The program's own file; the program's name where it cannot be read.
QString ExecutablePath() {
    const std::filesystem::path path = wl::ProgramPath();
    if (path.empty()) return QStringLiteral("waterlevel");
    return QString::fromStdString(path.string());
}

// The runtime's last word on a failure that no guard caught.
[[noreturn]] void OnUnhandledFailure() {
    const std::exception_ptr failure = std::current_exception();
    Application.ReportUnhandled(failure ? MessageOf(failure) : QStringLiteral("Abnormal termination"));
}

}  // namespace

QString ApplicationTitleFor(const QString& executablePath) {
    return QFileInfo(executablePath).completeBaseName();
}

void EndProgram(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

TApplication::TApplication() : title_(ApplicationTitleFor(ExecutablePath())) {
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
    (void)FormatSettings::Current();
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
        const StartupLog startupLog(title_);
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
}

void TApplication::AddForm(TForm* form) {
    forms_.push_back(form);
    if (mainForm_ == nullptr) {
        mainForm_ = form;
        form->winId();  // the system window exists from here on, still hidden
    }
}

void TApplication::Run() {
    if (mainForm_ != nullptr && !terminated_) {
        mainForm_->show();
        mainForm_->raise();
        mainForm_->activateWindow();
    }
    if (app_ && !terminated_) app_->exec();
    terminated_ = true;
    FreeForms();
    if (app_) FinishWindowSystemReads();
    app_.reset();
}

void TApplication::Terminate() {
    terminated_ = true;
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

void TApplication::CallHandler(const std::function<void()>& handler) noexcept {
    try {
        try {
            handler();
        } catch (...) {
            HandleException(MessageOf(std::current_exception()));
        }
    } catch (...) {
        // Reporting itself failed: nothing is left to report it.
        EndProgram(0);
    }
}

void TApplication::HandleException(const QString& message) {
    if (terminated_ || !initialized_) return;
    if (handling_) EndProgram(0);
    handling_ = true;
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && mainForm_ != nullptr && mainForm_->isVisible()) parent = mainForm_;
    bool ok = false;
    {
        ErrorBox box(title_, message, parent);
        ok = box.Execute();
    }
    if (!ok) EndProgram(0);
    handling_ = false;
}

void TApplication::ReportUnhandled(const QString& message) {
    if (initialized_ && !terminated_ && app_) {
        if (handling_) EndProgram(0);
        handling_ = true;
        ErrorBox box(title_, message, nullptr);
        EndProgram(box.Execute() ? kExitCannotRun : 0);
    }
    std::fprintf(stderr, "%s: %s\n", title_.toLocal8Bit().constData(),
                 message.toLocal8Bit().constData());
    EndProgram(kExitCannotRun);
}

}  // namespace appkit
