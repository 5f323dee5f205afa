#include "wayland.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#if defined(WATERLEVEL_HAVE_WAYLAND)
#include <poll.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#endif

namespace appkit {

bool WaylandPluginInstalled() {
    for (const QString& path : QCoreApplication::libraryPaths()) {
        const QDir platforms(path + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) return true;
    }
    return false;
}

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

}  // namespace appkit
