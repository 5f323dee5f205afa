#pragma once

// Qt's messages while the window system starts.

#include <QString>
#include <QtGlobal>

namespace appkit {

// For its lifetime, Qt's messages are kept, and a fatal one (such as no display to
// connect to) ends the program with exit code kExitCannotRun instead of an abort: on standard
// error, the program's title and the failure, the report of the displays tried
// (NoDisplayReport), then the messages kept. At its end Qt's previous handler is back
// and the messages are forgotten.
class StartupLog {
public:
    // `end` ends the program with an exit code; it does not return.
    StartupLog(const QString& title, void (*end)(int code));
    ~StartupLog();
    StartupLog(const StartupLog&) = delete;
    StartupLog& operator=(const StartupLog&) = delete;

private:
    QtMessageHandler previous_ = nullptr;
};

}  // namespace appkit
