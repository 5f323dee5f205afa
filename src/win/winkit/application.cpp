#include "application.h"

#include <commctrl.h>

#include <cstdio>
#include <exception>

#include "error_box.h"
#include "failure.h"
#include "format_settings.h"
#include "program_folder.h"
#include "text.h"

namespace winkit {

namespace {

[[noreturn]] void EndProgram(int code) { ExitProcess(static_cast<UINT>(code)); }

std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const wl::Failure& f) {
        return f.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown failure";
    }
}

[[noreturn]] void OnUnhandledFailure() {
    const std::exception_ptr failure = std::current_exception();
    Application.ReportUnhandled(failure ? MessageOf(failure) : "Abnormal termination");
}

std::wstring TitleFromExecutable() {
    const std::wstring path = wl::ProgramPath().native();
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name;
}

}  // namespace

TApplication Application;

TApplication::TApplication() : title_(TitleFromExecutable()) { std::set_terminate(OnUnhandledFailure); }

std::string TApplication::CurrentFailureMessage() { return MessageOf(std::current_exception()); }

void TApplication::Initialize() {
    // A failure here ends the program at once (exit code 217), as nothing can show it yet.
    const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    if (!InitCommonControlsEx(&controls)) ReportUnhandled("The common controls cannot be started");
    (void)FormatSettings::Current();
    initialized_ = true;
}

void TApplication::Run() {
    if (TForm* main = MainForm(); main != nullptr && !terminated_) {
        main->Show();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (main->PreTranslate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    terminated_ = true;
    while (!forms_.empty()) forms_.pop_back();
}

void TApplication::Terminate() {
    if (terminated_) return;
    terminated_ = true;
    PostQuitMessage(0);
}

void TApplication::CallHandler(const std::function<void()>& handler) noexcept {
    try {
        try {
            handler();
        } catch (...) {
            HandleFailure(MessageOf(std::current_exception()));
        }
    } catch (...) {
        // Reporting itself failed: nothing is left to report it.
        EndProgram(0);
    }
}

void TApplication::HandleFailure(const std::string& message) {
    if (terminated_ || !initialized_) return;
    if (handling_) EndProgram(0);
    handling_ = true;
    HWND owner = GetActiveWindow();
    if (owner == nullptr && MainForm() != nullptr) owner = MainForm()->Handle();
    if (!ShowErrorBox(owner, title_, BoxText(message))) EndProgram(0);
    handling_ = false;
}

void TApplication::ReportUnhandled(const std::string& message) {
    if (initialized_ && !terminated_) {
        if (handling_) EndProgram(0);
        handling_ = true;
        EndProgram(ShowErrorBox(nullptr, title_, BoxText(message)) ? 217 : 0);
    }
    std::fprintf(stderr, "%s: %s\n", Utf8(title_).c_str(), message.c_str());
    EndProgram(217);
}

}  // namespace winkit
