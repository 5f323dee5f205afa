#include "application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#if defined(WATERLEVEL_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#if defined(WATERLEVEL_HAVE_WAYLAND)
#include <poll.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#endif

#include "accessibility.h"
#include "error_box.h"
#include "failure.h"
#include "format_settings.h"
#include "messages.h"
#include "png_icon_engine.h"

namespace appkit {

TApplication Application;

namespace {

QString ExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return QStringLiteral("waterlevel");
    return QString::fromStdString(path.string());
}

// The message of any failure, for the guard of the handlers and for the runtime's
// last word alike: the one place that tells the kinds of failure apart.
QString MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const wl::Failure& e) {
        // The whole message of a calculation failure, which may hold any bytes, NUL included.
        const std::string& message = e.Message();
        return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

// The font of every text in the windows: the desktop's font, in a face with the
// widths of the one the stored layouts were designed with (Arial's) where one is
// installed, so that the captions fit the places the layouts give them.
QFont WindowFont() {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                      font.family()});
    return font;
}

// The runtime's last word on a failure that no guard caught.
[[noreturn]] void OnUnhandledFailure() {
    const std::exception_ptr failure = std::current_exception();
    Application.ReportUnhandled(failure ? MessageOf(failure) : QStringLiteral("Abnormal termination"));
}

// A message of the program in the user's language (UTF-8).
QString Message(const char* text) { return QString::fromUtf8(text); }

// Whether Qt's Wayland platform plugin is among the plugins Qt would look at.
bool WaylandPluginInstalled() {
    for (const QString& path : QCoreApplication::libraryPaths()) {
        const QDir platforms(path + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) return true;
    }
    return false;
}

// While the window system starts: Qt's messages are kept, and a fatal one (such as no
// display to connect to) ends the program with exit code 217 instead of an abort.
QString startupMessages;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (!startupMessages.isEmpty()) startupMessages += u'\n';
    startupMessages += message;
    if (type == QtFatalMsg) {
        const QByteArray title = Application.Title().toLocal8Bit();
        const QString report =
            NoDisplayReport([](const char* name) { return qEnvironmentVariable(name); }, WaylandPluginInstalled());
        std::fprintf(stderr, "%s: %s\n%s%s\n", title.constData(),
                     QString::fromUtf8(_("cannot start: the window system could not be opened.")).toLocal8Bit().constData(),
                     report.toLocal8Bit().constData(), startupMessages.toLocal8Bit().constData());
        EndProgram(kExitCannotRun);
    }
}

// The application icon: the pictures of the resource MAINICON, named by their size
// ("256.png", ...).
QIcon MainIcon() {
    auto* engine = new PngIconEngine;
    QDirIterator it(QStringLiteral(":/MAINICON"));
    while (it.hasNext()) {
        it.next();
        bool isSize = false;
        const int size = it.fileInfo().baseName().toInt(&isSize);
        if (isSize) engine->AddPicture(it.filePath(), size);
    }
    return QIcon(engine);
}

// Qt writes the window class of each window in UTF-8, which is the Latin-1 the property
// holds only for ASCII: on X the class of every window the program creates is written
// again in Latin-1, before the window is mapped.
class WindowClassWriter : public QObject {
public:
    WindowClassWriter(const QString& windowClass, QObject* owner) : QObject(owner) {
        const QByteArray name = windowClass.toLatin1();
        value_ = name + '\0' + name + '\0';   // instance, then class
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto* window = qobject_cast<QWindow*>(watched); window != nullptr && window->isTopLevel()) Write(*window);
        }
        return false;
    }

private:
    void Write([[maybe_unused]] QWindow& window) const {
#if defined(WATERLEVEL_HAVE_XCB) && QT_CONFIG(xcb)
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr) return;
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                            XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(value_.size()),
                            value_.constData());
        xcb_flush(x11->connection());
#endif
    }

    QByteArray value_;
};

// The title rule may give an empty title (a program named ".hidden"). Qt's X11 platform
// shows the application name in place of an empty window title; the title is the
// program's own, so on X the names of every window that has no title are written
// again, empty, before the window is mapped. (Qt's Wayland platform sends the compositor
// the application name too, with no way around it; its own title bar shows the empty title.)
class EmptyTitleWriter : public QObject {
public:
    explicit EmptyTitleWriter(QObject* owner) : QObject(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt writes a widget's title after its system window exists: the names are
        // written again each time a window is about to be shown.
        if (event->type() == QEvent::Show) {
            if (auto* window = qobject_cast<QWindow*>(watched);
                window != nullptr && window->isTopLevel() && window->title().isEmpty() && window->handle() != nullptr)
                Write(*window);
        }
        return false;
    }

private:
    static void Write([[maybe_unused]] QWindow& window) {
#if defined(WATERLEVEL_HAVE_XCB) && QT_CONFIG(xcb)
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr) return;
        xcb_connection_t* connection = x11->connection();
        const auto atom = [connection](const char* name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
            const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
            return found;
        };
        const auto id = static_cast<xcb_window_t>(window.winId());
        const xcb_atom_t netName = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, "");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(connection);
#endif
    }
};

// Qt reads a Wayland connection in a thread of its own: a turn of the event loop
// announces the thread's next read to libwayland (a prepared read), and the thread then
// waits for the compositor and reads. libwayland reads only once every announced read
// has come to read. When the application object goes, Qt stops that thread; stopped
// before it began a read announced for it (on a loaded machine it can wait long to be
// scheduled), it leaves the read announced for ever, Qt's second reader (of the windows'
// frame events) then waits in its next read for ever, Qt waits for that reader, and the
// program never ends. So, once the event loop has ended, the program exchanges one
// message with the compositor on a queue of its own before the application object goes:
// the answer arrives only after every read announced so far has been done, and no turn
// of the event loop announces another one after it. A compositor that gives no answer
// within a second is not waited for longer.
void FinishWindowSystemReads() {
#if defined(WATERLEVEL_HAVE_WAYLAND)
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native != nullptr ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (display == nullptr || wl_display_get_error(display) != 0) return;
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* own = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(own), queue);
    wl_callback* answer = wl_display_sync(own);
    wl_proxy_wrapper_destroy(own);
    bool answered = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(answer, &listener, &answered);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!answered) {
        if (wl_display_prepare_read_queue(display, queue) != 0) {
            if (wl_display_dispatch_queue_pending(display, queue) < 0) break;
            continue;
        }
        wl_display_flush(display);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd connection{wl_display_get_fd(display), POLLIN, 0};
        const int ready = left > 0 ? poll(&connection, 1, static_cast<int>(left)) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR) continue;
            break;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_queue_pending(display, queue) < 0) break;
    }
    wl_callback_destroy(answer);
    wl_event_queue_destroy(queue);
#endif
}

}  // namespace

QString WindowClassFor(const QString& title) {
    // WM_CLASS is a Latin-1 string: a name with other characters (or with control
    // characters) would be read as something else, so the program's own name stands in.
    const bool latin1 = !title.isEmpty() && std::all_of(title.begin(), title.end(), [](QChar c) {
        return (c.unicode() >= 0x20 && c.unicode() < 0x7F) || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF);
    });
    return latin1 ? title : QStringLiteral("waterlevel");
}

QString ApplicationTitleFor(const QString& executablePath) {
    return QFileInfo(executablePath).completeBaseName();
}

QString NoDisplayReport(const std::function<QString(const char*)>& env, bool waylandPluginInstalled) {
    // The platforms in the order Qt tries them: those named in QT_QPA_PLATFORM, or else
    // Wayland in a Wayland session, then X11.
    QStringList platforms;
    const QString chosen = env("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) {
        for (const QString& entry : chosen.split(u';', Qt::SkipEmptyParts)) platforms << entry.section(u':', 0, 0);
    } else {
        if (!env("WAYLAND_DISPLAY").isEmpty() || env("XDG_SESSION_TYPE") == QLatin1String("wayland"))
            platforms << QStringLiteral("wayland");
        platforms << QStringLiteral("xcb");
    }
    QString report;
    bool waylandTried = false;
    for (const QString& platform : platforms) {
        if (platform == QLatin1String("xcb")) {
            const QString display = env("DISPLAY");
            report += display.isEmpty() ? Message(_("Tried X11, but DISPLAY is not set.\n"))
                                        : Message(_("Tried the X display \"%1\" (DISPLAY).\n")).arg(display);
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            waylandTried = true;
            const QString display = env("WAYLAND_DISPLAY");
            report += display.isEmpty()
                          ? Message(_("Tried the Wayland display \"wayland-0\" (WAYLAND_DISPLAY is not set).\n"))
                          : Message(_("Tried the Wayland display \"%1\" (WAYLAND_DISPLAY).\n")).arg(display);
        } else {
            report += Message(_("Tried the platform \"%1\" (QT_QPA_PLATFORM).\n")).arg(platform);
        }
    }
    if (waylandTried && !waylandPluginInstalled)
        report += Message(_("Qt's Wayland platform plugin is missing: install the package qt6-wayland.\n"));
    return report;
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

    const QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    qInstallMessageHandler(previous);
    startupMessages.clear();

    QApplication::setApplicationName(qtWindowClass);  // the error box keeps title_ as its title
    if (!ascii) app_->installEventFilter(new WindowClassWriter(windowClass, app_.get()));
    if (title_.isEmpty()) app_->installEventFilter(new EmptyTitleWriter(app_.get()));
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
