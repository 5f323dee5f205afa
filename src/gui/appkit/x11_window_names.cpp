#include "x11_window_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#if defined(WATERLEVEL_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace appkit {

namespace {

#if defined(WATERLEVEL_HAVE_XCB) && QT_CONFIG(xcb)
// The connection of Qt's X11 platform; none on other platforms.
xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}
#endif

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
        xcb_connection_t* connection = X11Connection();
        if (connection == nullptr) return;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                            XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(value_.size()),
                            value_.constData());
        xcb_flush(connection);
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
        xcb_connection_t* connection = X11Connection();
        if (connection == nullptr) return;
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

}  // namespace

QString WindowClassFor(const QString& title) {
    // WM_CLASS is a Latin-1 string: a name with other characters (or with control
    // characters) would be read as something else, so the program's own name stands in.
    const bool latin1 = !title.isEmpty() && std::all_of(title.begin(), title.end(), [](QChar c) {
        return (c.unicode() >= 0x20 && c.unicode() < 0x7F) || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF);
    });
    return latin1 ? title : QStringLiteral("waterlevel");
}

void InstallWindowClassWriter(QApplication& app, const QString& windowClass) {
    app.installEventFilter(new WindowClassWriter(windowClass, &app));
}

void InstallEmptyTitleWriter(QApplication& app) { app.installEventFilter(new EmptyTitleWriter(&app)); }

}  // namespace appkit
