// The application shell's rules that every window follows (the Qt window, the Windows
// window, the web page): the failure's message, the error box's text, the application
// title, the exit codes, the failure guard and the separators' rule.

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "application_title.h"
#include "exit_codes.h"
#include "failure.h"
#include "failure_guard.h"
#include "failure_text.h"
#include "numtext/separator_rule.h"

namespace {

using namespace std::string_literals;
using wl::shell::FailureGuard;

const std::string kTail = "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Cancel to kill the program.";

TEST(FailureMessage, EachKindOfFailure) {
    const std::string withNul = "\"a\0b\" is an invalid float"s;
    EXPECT_EQ(wl::shell::FailureMessage(std::make_exception_ptr(wl::Failure(withNul))), withNul);
    EXPECT_EQ(wl::shell::FailureMessage(std::make_exception_ptr(std::runtime_error("Field x"))), "Field x");
    EXPECT_EQ(wl::shell::FailureMessage(std::make_exception_ptr(42)), "Unknown failure");
}

TEST(BoxText, FullStopAndLineBreaks) {
    const std::pair<std::string, std::string> cases[] = {
        {"Floating point overflow", "Floating point overflow."},
        {"Form resource X not found.", "Form resource X not found."},
        // Only a full stop counts as one: every other mark gets its full stop.
        {"Why?", "Why?."},
        {"a letter", "a letter."},
        {"", ""},
        {"two.. ", "two.. ."},
        {" blanks stay ", " blanks stay ."},
        {"line\nbreak", "line\r\nbreak."},
        {"cr\ronly", "cr\r\nonly."},
        {"crlf\r\nkept", "crlf\r\nkept."},
        {"ends with break\n", "ends with break\r\n."},
        {"ends with cr\r", "ends with cr\r\n."},
        {"\"<b>x</b>\" is an invalid float", "\"<b>x</b>\" is an invalid float."},
        {"\"Уровень\0\" is an invalid float"s, "\"Уровень\0\" is an invalid float."s},
    };
    for (const auto& [message, first] : cases) EXPECT_EQ(wl::shell::BoxText(message), first + kTail) << message;
    EXPECT_EQ(wl::shell::BoxText("Floating point overflow"),
              "Floating point overflow.\r\n\r\nPress OK to ignore and risk data corruption.\r\n"
              "Press Cancel to kill the program.");
}

TEST(MissingLayoutMessage, NamesTheClassAndEndsWithAFullStop) {
    const std::string message = wl::shell::MissingLayoutMessage("TForm1");
    EXPECT_EQ(message,
              "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. "
              "See the global variable RequireDerivedFormResource.");
    EXPECT_EQ(wl::shell::BoxText(message), message + kTail);
}

TEST(ApplicationTitle, IsTheFileNameWithoutItsLastExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/waterlevel", "waterlevel"}, {"/opt/x/water.level.exe", "water.level"},
        {"/a.b/prog", "prog"},                 {"/x/name.", "name"},
        {"/x/.hidden", ""},                    {"/x/Уровень.bin", "Уровень"},
        {"prog.exe", "prog"},                  {"/x/", ""},
#ifdef _WIN32
        {"C:\\Program Files\\waterlevel\\waterlevel.exe", "waterlevel"}, {"C:\\a.b\\c/d.e.exe", "d.e"},
#else
        {"/x/back\\slash.bin", "back\\slash"},
#endif
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(wl::shell::ApplicationTitle(std::string_view(path)), title) << path;
        // The wide form gives the same title, as the Windows window reads its path.
        const std::wstring widePath(path.begin(), path.end());
        EXPECT_EQ(wl::shell::ApplicationTitle(std::wstring_view(widePath)), std::wstring(title.begin(), title.end()));
    }
    // A file name: only its extension goes.
    EXPECT_EQ(wl::shell::FileTitle(std::string_view("a/b.html")), "a/b");
    // The running program: this test's own file.
    const auto own = wl::shell::ProgramTitle();
    EXPECT_EQ(std::string(own.begin(), own.end()), "shell_test");
}

TEST(ExitStatuses, ZeroAndTheCodeOfAProgramThatCouldNotRun) {
    EXPECT_EQ(wl::shell::kExitCannotRun, 217);
    EXPECT_EQ(std::vector<int>(wl::shell::kExitStatuses.begin(), wl::shell::kExitStatuses.end()),
              (std::vector<int>{0, 217}));
}

// The end of the program in these tests: the code, thrown out of the guard.
struct Ended {
    int code;
};
[[noreturn]] void EndByThrowing(int code) { throw Ended{code}; }

// A guard whose box answers from a list and records what it was shown.
struct GuardFixture {
    std::vector<std::string> shown;
    std::vector<bool> answers;
    FailureGuard guard{"prog", {[this](const std::string& message) {
                                    shown.push_back(message);
                                    const bool ok = answers.empty() || answers.front();
                                    if (!answers.empty()) answers.erase(answers.begin());
                                    return ok;
                                },
                                EndByThrowing}};

    // The exit code a report ends with, or -1 when it returns.
    int EndOf(const std::function<void()>& report) {
        try {
            report();
        } catch (const Ended& e) {
            return e.code;
        }
        return -1;
    }
};

TEST(FailureGuard, ReportsEachFailureOfAHandlerInTheBoxWhileRunning) {
    GuardFixture f;
    // Before the window system has started, and after the end, no box is shown.
    EXPECT_EQ(f.EndOf([&] { f.guard.Report("early"); }), -1);
    f.guard.Start();
    f.guard.Call([] { throw wl::Failure("Floating point overflow"); });
    f.guard.Call([] { throw std::runtime_error("second"); });
    f.guard.Call([] {});
    EXPECT_EQ(f.shown, (std::vector<std::string>{"Floating point overflow", "second"}));
    // Cancel ends the program with 0.
    f.answers = {false};
    EXPECT_EQ(f.EndOf([&] { f.guard.Report("cancelled"); }), 0);
    f.guard.End();
    EXPECT_TRUE(f.guard.Ended());
    EXPECT_EQ(f.EndOf([&] { f.guard.Report("late"); }), -1);
    EXPECT_EQ(f.shown.size(), 3u);
}

TEST(FailureGuard, AFailureWhileAnotherIsShownEndsTheProgramWith0) {
    std::vector<std::string> shown;
    FailureGuard* self = nullptr;
    FailureGuard guard{"prog", {[&](const std::string& message) {
                                    shown.push_back(message);
                                    // Instead of an answer, another failure while the box is up.
                                    self->Report("second");
                                    return true;
                                },
                                EndByThrowing}};
    self = &guard;
    guard.Start();
    int code = -1;
    try {
        guard.Report("first");
    } catch (const Ended& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"first"}));
}

TEST(FailureGuard, UnhandledFailureEndsWith217AfterOKAnd0AfterCancel) {
    {
        GuardFixture f;
        f.guard.Start();
        EXPECT_EQ(f.EndOf([&] { f.guard.ReportUnhandled("Form resource TForm1 not found."); }), 217);
        EXPECT_EQ(f.shown, (std::vector<std::string>{"Form resource TForm1 not found."}));
    }
    {
        GuardFixture f;
        f.guard.Start();
        f.answers = {false};
        EXPECT_EQ(f.EndOf([&] { f.guard.ReportUnhandled("x"); }), 0);
    }
    // Before the start, and after the end: no box, the end with 217.
    for (const bool started : {false, true}) {
        GuardFixture f;
        if (started) {
            f.guard.Start();
            f.guard.End();
        }
        testing::internal::CaptureStderr();
        const int code = f.EndOf([&] { f.guard.ReportUnhandled("cannot start"); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: cannot start\n");
        EXPECT_EQ(code, 217);
        EXPECT_TRUE(f.shown.empty());
    }
}

TEST(SeparatorRule, StartUpAndAfterASettingsChange) {
    struct Case {
        std::string setting;
        wl::LocaleRead read;
        bool counts;
        char separator;
    };
    const Case cases[] = {
        {",", wl::LocaleRead::StartUp, true, ','},
        {"", wl::LocaleRead::StartUp, false, 0},
        {"\u00a0", wl::LocaleRead::StartUp, false, 0},       // no ASCII character
        {"'x", wl::LocaleRead::StartUp, true, '\''},         // the first character only
        {"\u00a0", wl::LocaleRead::EightBit, true, '\xc2'},  // the first byte as spelled
        {"\u2009", wl::LocaleRead::EightBit, true, '\xe2'},  // three bytes still count
        {"\U0001F600", wl::LocaleRead::EightBit, false, 0},  // four do not
        {"", wl::LocaleRead::EightBit, false, 0},
    };
    for (const Case& c : cases) {
        char out = 0;
        EXPECT_EQ(wl::SeparatorFromUtf8(c.setting, c.read, out), c.counts) << c.setting;
        if (c.counts) {
            EXPECT_EQ(out, c.separator) << c.setting;
        }
    }
    char out = 0;
    EXPECT_FALSE(wl::StartUpSeparator(0, out));
    EXPECT_FALSE(wl::StartUpSeparator(0x80, out));
    EXPECT_TRUE(wl::StartUpSeparator(0x7f, out));
    EXPECT_EQ(out, '\x7f');
}

}  // namespace
