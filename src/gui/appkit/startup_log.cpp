#include "startup_log.h"

#include <cstdio>

#include <QByteArray>

#include "display_report.h"
#include "exit_codes.h"
#include "messages.h"
#include "wayland.h"

namespace appkit {

namespace {

// Qt's message handler is a plain function: what it keeps lives here.
QString startupTitle;
QString startupMessages;
void (*startupEnd)(int code) = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (!startupMessages.isEmpty()) startupMessages += u'\n';
    startupMessages += message;
    if (type == QtFatalMsg) {
        const QByteArray title = startupTitle.toLocal8Bit();
        const QString report =
            NoDisplayReport([](const char* name) { return qEnvironmentVariable(name); }, WaylandPluginInstalled());
        std::fprintf(stderr, "%s: %s\n%s%s\n", title.constData(),
                     QString::fromUtf8(_("cannot start: the window system could not be opened.")).toLocal8Bit().constData(),
                     report.toLocal8Bit().constData(), startupMessages.toLocal8Bit().constData());
        startupEnd(wl::shell::kExitCannotRun);
    }
}

}  // namespace

StartupLog::StartupLog(const QString& title, void (*end)(int code)) {
    startupTitle = title;
    startupEnd = end;
    previous_ = qInstallMessageHandler(StartupMessageHandler);
}

StartupLog::~StartupLog() {
    qInstallMessageHandler(previous_);
    startupMessages.clear();
}

}  // namespace appkit
