/*
 * Builds the report in two passes: first a list of platform names, then one line for each, with
 * the display variable that goes with it. It opens no display itself; the environment is read
 * through `env`.
 */
#include "display_report.h"

#include <QLatin1String>
#include <QStringList>

#include "messages.h"

namespace appkit {

namespace {

// A message of the program in the user's language (UTF-8).
QString Message(const char* text) { return QString::fromUtf8(text); }

}  // namespace

QString NoDisplayReport(const std::function<QString(const char*)>& env, bool waylandPluginInstalled) {
    // The platforms in the order Qt tries them: those named in QT_QPA_PLATFORM, or else
    // Wayland in a Wayland session, then X11.
    QStringList platforms;
    const QString chosen = env("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) {
        // What follows a colon is options for the plugin, so "wayland;xcb:a=b" gives wayland and
        // xcb. A value of ";" alone gives no platforms and an empty report.
        for (const QString& entry : chosen.split(u';', Qt::SkipEmptyParts)) platforms << entry.section(u':', 0, 0);
    } else {
        // Either sign is enough: a session type of wayland without WAYLAND_DISPLAY still lists
        // Wayland, reported below as wayland-0, the Wayland client library's default name.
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
            // The prefix test also takes in variants such as "wayland-egl".
            waylandTried = true;
            const QString display = env("WAYLAND_DISPLAY");
            report += display.isEmpty()
                          ? Message(_("Tried the Wayland display \"wayland-0\" (WAYLAND_DISPLAY is not set).\n"))
                          : Message(_("Tried the Wayland display \"%1\" (WAYLAND_DISPLAY).\n")).arg(display);
        } else {
            report += Message(_("Tried the platform \"%1\" (QT_QPA_PLATFORM).\n")).arg(platform);
        }
    }
    // With only xcb in the list, a missing Wayland plugin goes unmentioned.
    if (waylandTried && !waylandPluginInstalled)
        report += Message(_("Qt's Wayland platform plugin is missing: install the package qt6-wayland.\n"));
    return report;
}

}  // namespace appkit
