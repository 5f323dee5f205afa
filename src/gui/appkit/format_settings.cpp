#include "format_settings.h"

#if defined(_WIN32)
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <windows.h>
#endif

namespace appkit {

wl::NumberFormat& FormatSettings::Storage() {
    static wl::NumberFormat format = wl::LoadNumberFormat(wl::LocaleRead::StartUp);
    return format;
}

const wl::NumberFormat& FormatSettings::Current() { return Storage(); }

void FormatSettings::Reload(wl::LocaleRead read) { Storage() = wl::LoadNumberFormat(read); }

#if defined(_WIN32)

namespace {

// Qt on Windows makes no QEvent::LocaleChange of the system's WM_SETTINGCHANGE
// broadcast: the broadcast itself, whatever setting it names, has the separators
// read again. Every top-level window of the program gets it; reading them more than
// once gives the same separators.
class SettingChangeWatcher : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "windows_generic_MSG" && static_cast<const MSG*>(message)->message == WM_SETTINGCHANGE)
            FormatSettings::Reload(wl::LocaleRead::EightBit);
        return false;   // Qt handles the message as well
    }
};

}  // namespace

void FormatSettings::WatchSystemSettings() {
    static SettingChangeWatcher watcher;
    if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(&watcher);
}

#else

// Elsewhere the application's QEvent::LocaleChange stands for the broadcast
// (TForm::changeEvent).
void FormatSettings::WatchSystemSettings() {}

#endif

}  // namespace appkit
