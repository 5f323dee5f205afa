// waterlevel-calc as a user runs it: arguments, standard input, the two output
// streams and the exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <optional>
#include <random>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/water_level.h"
#include "case_count.h"
#include "child_process.h"
#include "click_table.h"
#include "exit_status.h"
#include "localedef.h"
#include "manual_page.h"
#include "oracle.h"
#include "proc_counters.h"
#include "sanitized_build.h"
#include "text_files.h"

namespace {

using nlohmann::json;
using wl::test::ClickTable;
using wl::test::Lines;
using wl::test::ReadFile;
using wl::test::Stream;

// The program under test (WATERLEVEL_CALC may name another build of it).
const char* const kProgram = wl::test::ProgramUnderTest(WATERLEVEL_CALC_PROGRAM);

// Whether the program is the Windows build (WATERLEVEL_CALC_WINDOWS=1 beside
// WATERLEVEL_CALC), where a few things are the system's own: no SIGPIPE, the C
// runtime's texts of system errors, and wine's own work in the process.
bool WindowsProgram() {
    const char* windows = std::getenv("WATERLEVEL_CALC_WINDOWS");
    return windows != nullptr && std::string(windows) == "1";
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    long writeCalls = -1;   // the program's write calls, where /proc tells them
};

// What a run of the program may take: only a program that hangs reaches it (the
// longest run takes under a second here, some twenty times that under the sanitizers
// or an emulator), and a test that reaches it says so and ends, well before ctest's
// own timeout would end it without a word.
constexpr int kDeadlineMs = 60000;

// The program's streams, in this process's environment, with the deadline.
wl::test::ChildOptions Options(Stream in = Stream::Inherit(), Stream out = Stream::Capture(),
                               Stream err = Stream::Capture()) {
    wl::test::ChildOptions options;
    options.in = std::move(in);
    options.out = std::move(out);
    options.err = std::move(err);
    options.timeoutMs = kDeadlineMs;
    return options;
}

std::string TempFile(const std::string& content) {
    char name[] = "/tmp/waterlevel-cli-test-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return name;
}

// Where the program's standard input comes from: a file holding the input given, a
// directory (which cannot be read), or nowhere (the descriptor closed).
enum class Stdin { File, Directory, Closed };
// Where its standard output goes: a file the test reads, a device that is always full,
// or nowhere.
enum class Stdout { File, Full, Closed };
struct Streams {
    Stdin in = Stdin::File;
    Stdout out = Stdout::File;
};

// Runs the program with the arguments and the standard input given, in a locale (LC_ALL;
// "" for none, with the categories in `variables`), with the further `variables`.
Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& input = "",
                   const std::string& locale = "C", const std::string& localePath = "", Streams streams = {},
                   const std::vector<std::string>& variables = {}, int attempt = 1);
Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& input,
               const std::string& locale, const std::string& localePath, Streams streams,
               const std::vector<std::string>& variables, int attempt) {
    wl::test::ChildOptions options = Options();
    switch (streams.in) {
    case Stdin::File: options.in = Stream::Text(input); break;
    case Stdin::Directory: options.in = Stream::File("/"); break;
    case Stdin::Closed: options.in = Stream::Closed(); break;
    }
    switch (streams.out) {
    case Stdout::File: options.out = Stream::Capture(); break;
    case Stdout::Full: options.out = Stream::File("/dev/full"); break;
    case Stdout::Closed: options.out = Stream::Closed(); break;
    }
    options.err = Stream::Capture();
    std::vector<std::string> env = wl::test::EnvironmentInLocale(locale);
    // Under the sanitizers the program keeps the leak check of the whole run: the search
    // list that the C library's newlocale keeps from LOCPATH is suppressed by name
    // (tests/sanitizer/lsan.supp, inherited through LSAN_OPTIONS).
    if (!localePath.empty()) env.push_back("LOCPATH=" + localePath);
    env.insert(env.end(), variables.begin(), variables.end());
    options.environment = std::move(env);

    const wl::test::ChildResult ended = wl::test::RunChild(kProgram, arguments, std::move(options));
    Outcome run;
    EXPECT_TRUE(ended.started) << ended.why;
    if (ended.started) {
        run.writeCalls = ended.writeCalls;
        if (ended.timedOut) {   // ends the test, whose further runs would hang as well
            throw std::runtime_error("the program did not end within " + std::to_string(kDeadlineMs / 1000) +
                                     " s and was killed");
        }
        EXPECT_TRUE(ended.Exited()) << "the program did not exit normally: " << ended.How();
        run.status = ended.Status();
    }
    run.out = ended.out;
    run.err = ended.err;
    // Status 1 with nothing written at all is no outcome of the program, which writes its
    // two lines or a message on every path; under wine it is wine failing to start it
    // (seen once, on a loaded machine with a new wine prefix). Such a run is said and run
    // again.
    if (WindowsProgram() && run.status == 1 && run.out.empty() && run.err.empty() && attempt < 3) {
        std::printf("wine ended the program with status 1 before it wrote anything; run again\n");
        return RunProgram(arguments, input, locale, localePath, streams, variables, attempt + 1);
    }
    return run;
}

// The program as a coprocess: its standard input and output pipes of this process, its
// standard error this process's.
wl::test::Child Coprocess(const std::vector<std::string>& arguments) {
    return wl::test::Child(kProgram, arguments, Options(Stream::Pipe(), Stream::Pipe(), Stream::Inherit()));
}

std::string Expected(const std::optional<std::string>& label) { return label.value_or("неизвестно"); }

json Nullable(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// A directory for LOCPATH holding the locale `name` compiled from the C library's
// sources, or "" where that cannot be done.
std::string GeneratedLocale(const std::string& source, const std::string& charmap, const std::string& name) {
    // Removed with everything in it when the test program ends.
    static struct Directory {
        std::string path;
        ~Directory() {
            if (!path.empty()) std::filesystem::remove_all(path);
        }
    } generated;
    std::string& directory = generated.path;
    if (directory.empty()) {
        char pattern[] = "/tmp/waterlevel-cli-locales-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return "";
        directory = pattern;
    }
    const std::string command = "localedef" + wl::test::LocaledefByteOrder() + " -i " + source + " -f " + charmap +
                                " " + directory + "/" + name + " >/dev/null 2>&1";
    // localedef may warn and end with status 1 yet write the locale: what counts is its numeric part.
    (void)wl::test::Shell(command);
    if (access((directory + "/" + name + "/LC_NUMERIC").c_str(), R_OK) != 0) return "";
    return directory;
}

TEST(Cli, ExampleClicksThroughBatch) {
    std::string input;
    for (const auto& c : ClickTable()) input += json::array({c.edit1, c.edit2, c.edit3, c.edit4}).dump() + "\n";
    for (const char* thousands : {",", "."}) {
        const Outcome run = RunProgram({"--decimal-separator", ",", "--thousand-separator", thousands, "--batch"}, input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), ClickTable().size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& c = ClickTable()[i];
            const json expected = {{"label10", Nullable(c.label10)}, {"label12", Nullable(c.label12)},
                                   {"error", Nullable(c.failure)}};
            EXPECT_EQ(json::parse(lines[i]), expected) << c.edit1 << "; " << c.edit2 << "; " << c.edit3 << "; " << c.edit4;
        }
        // The keys in the order label10, label12, error; text as UTF-8, not escaped.
        EXPECT_EQ(lines[0], "{\"label10\":\"5 ч уровень составит 1,61 метров\",\"label12\":\"5 ч уровень превысит 1,5 м\","
                            "\"error\":null}");
    }
}

TEST(Cli, ExampleClicksAsSingleRuns) {
    for (const auto& c : ClickTable()) {
        const Outcome run = RunProgram({"--decimal-separator=,", "--thousand-separator=,", "--", c.edit1, c.edit2, c.edit3, c.edit4});
        const std::string what = c.edit1 + "; " + c.edit2 + "; " + c.edit3 + "; " + c.edit4;
        EXPECT_EQ(run.out, "За " + Expected(c.label10) + "\nЧерез " + Expected(c.label12) + "\n") << what;
        EXPECT_EQ(run.err, c.failure ? *c.failure + "\n" : "") << what;
        EXPECT_EQ(run.status, c.failure ? 1 : 0) << what;
    }
}

TEST(Cli, OptionGrammar) {
    const std::string ok7 = "За 3 ч уровень составит 7,29 метров\nЧерез 1 ч уровень превысит 5 м\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;   // checked when the status is not 64
    } cases[] = {
        {{"--decimal-separator", ",", "10", "-10", "3", "5"}, 0, ok7},   // "-10" is a value
        {{"--decimal-separator=,", "10", "-10", "3", "5"}, 0, ok7},
        {{"10", "-10", "--decimal-separator", ",", "3", "5"}, 0, ok7},   // options among the values
        {{"--decimal-separator=,", "--", "10", "-10", "3", "5"}, 0, ok7},
        {{"--thousand-separator=.", "--decimal-separator=,", "10", "-10", "3", "5"}, 0, ok7},
        {{"--decimal-separator==", "10", "-10", "3", "5"}, 0,              // "=" itself as the separator
         "За 3 ч уровень составит 7=29 метров\nЧерез 1 ч уровень превысит 5 м\n"},
        {{"--", "--trace", "1", "2", "3"}, 1, "За неизвестно\nЧерез неизвестно\n"},   // a value after --
        {{"-x", "1", "2", "3"}, 1, "За неизвестно\nЧерез неизвестно\n"},
        {{"--decimal-separator=,", "--decimal-separator=,", "10", "-10", "3", "5"}, 64, ""},
        {{"--trace", "--trace", "10", "-10", "3", "5"}, 64, ""},
        {{"--decimal-separator=", "10", "-10", "3", "5"}, 64, ""},
        {{"--decimal-separator=,,", "10", "-10", "3", "5"}, 64, ""},
        {{"--decimal-separator=é", "10", "-10", "3", "5"}, 64, ""},
        {{"--thousand-separator", "\xA0", "10", "-10", "3", "5"}, 64, ""},
        {{"10", "-10", "3", "5", "--decimal-separator"}, 64, ""},
        {{"--bogus", "10", "-10", "3", "5"}, 64, ""},
        {{"--batch=yes"}, 64, ""},
        {{"--trace=1", "10", "-10", "3", "5"}, 64, ""},
        {{"10", "-10", "3"}, 64, ""},
        {{"10", "-10", "3", "5", "6"}, 64, ""},
        {{}, 64, ""},
        {{"--batch", "10"}, 64, ""},
        {{"--batch", "--", "10"}, 64, ""},
        {{"--batch", "--trace"}, 64, ""},
        {{"--batch", "--jobs", "1024"}, 0, ""},
        {{"--jobs=0001", "--batch"}, 0, ""},
        {{"--batch", "--jobs"}, 64, ""},
        {{"--batch", "--jobs="}, 64, ""},
        {{"--batch", "--jobs=0"}, 64, ""},
        {{"--batch", "--jobs=1025"}, 64, ""},
        {{"--batch", "--jobs=-1"}, 64, ""},
        {{"--batch", "--jobs=+4"}, 64, ""},
        {{"--batch", "--jobs=4x"}, 64, ""},
        {{"--batch", "--jobs= 4"}, 64, ""},
        {{"--batch", "--jobs=99999999999999999999"}, 64, ""},
        {{"--batch", "--jobs=2", "--jobs=2"}, 64, ""},
        {{"--jobs=2", "10", "-10", "3", "5"}, 64, ""},   // only for --batch
        {{"--version"}, 0, "waterlevel-calc 1.0.0\n"},
        {{"--version", "--trace"}, 0, "waterlevel-calc 1.0.0\n"},   // options beside it are answered by it
        {{"--version", "extra"}, 64, ""},                            // but no values
        {{"1", "--version"}, 64, ""},
        {{"--version", "--", "--help"}, 64, ""},
        {{"--help", "1", "2", "3", "4"}, 64, ""},
        {{"--batch", "--help", "x"}, 64, ""},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.arguments) what += "[" + a + "] ";
        const Outcome run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, c.status) << what << run.err;
        if (c.status == 64) {
            EXPECT_EQ(run.out, "") << what;
            EXPECT_NE(run.err.find("waterlevel-calc: "), std::string::npos) << what << run.err;
            EXPECT_NE(run.err.find("usage:"), std::string::npos) << what;
        } else {
            EXPECT_EQ(run.out, c.out) << what;
        }
    }
    const Outcome help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--trace"), std::string::npos);
    EXPECT_NE(help.out.find("steps every hour"), std::string::npos);
    EXPECT_NE(help.out.find("--batch"), std::string::npos);
}

// A wrong command line is answered with the first fault in it, then the usage: the
// arguments are read in their order up to the first that is wrong, and only a command
// line read whole is held against the rules of the modes (--help and --version first).
TEST(Cli, UsageErrorNamesTheFirstFault) {
    const Outcome help = RunProgram({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::string usage = help.out.substr(0, help.out.find("\n\n") + 1);
    ASSERT_EQ(usage.rfind("usage: waterlevel-calc ", 0), 0u) << help.out;
    const struct {
        std::vector<std::string> arguments;
        std::string fault;
    } cases[] = {
        {{"--bogus", "--trace", "--trace"}, "unknown option --bogus"},
        {{"--trace", "--trace", "--bogus"}, "option --trace given more than once"},
        {{"--help", "--bogus"}, "unknown option --bogus"},                    // read before --help answers
        {{"--help", "--help"}, "option --help given more than once"},
        {{"--help=yes"}, "option --help takes no value"},
        {{"1", "2", "3", "4", "--plot"}, "option --plot needs a value"},
        {{"--decimal-separator", "--trace", "1", "2", "3", "4"},              // the next argument is the value
         "option --decimal-separator needs exactly one ASCII character, not \"--trace\""},
        {{"--thousand-separator=ab"}, "option --thousand-separator needs exactly one ASCII character, not \"ab\""},
        {{"--batch", "--trace", "--jobs=0"}, "option --jobs needs a whole number from 1 to 1024, not \"0\""},
        {{"--plot=a.jpg", "--batch"}, "--plot needs a file name ending in .svg or .png, not \"a.jpg\""},
        {{"--version", "--help", "x"}, "--help takes no values, got \"x\""},
        {{"--version", "--", "--help"}, "--version takes no values, got \"--help\""},
        {{"--batch", "--plot=a.svg", "--trace", "1"}, "--trace cannot be used with --batch"},
        {{"--batch", "--plot=a.svg", "1"}, "--plot cannot be used with --batch"},
        {{"--batch", "--", "1"}, "--batch reads its clicks from standard input and takes no values"},
        {{"--jobs=2", "1"}, "--jobs can only be used with --batch"},
        {{"--trace", "1", "2", "3"}, "expected four values (LEVEL RISE HOURS THRESHOLD), got 3"},
        {{}, "expected four values (LEVEL RISE HOURS THRESHOLD), got 0"},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& a : c.arguments) what += "[" + a + "] ";
        const Outcome run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, 64) << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(run.err, "waterlevel-calc: " + c.fault + "\n" + usage) << what;
    }
    // --help answers whatever the options ask for, --batch's rules included.
    EXPECT_EQ(RunProgram({"--batch", "--trace", "--jobs=2", "--help"}).out, help.out);
}

TEST(Cli, SeparatorsDefaultToTheLocale) {
    // The C locale: "." and ",".
    Outcome run = RunProgram({"1.5", "100", "1", "2"});
    EXPECT_EQ(run.out, "За 1 ч уровень составит 3.00 метров\nЧерез 1 ч уровень превысит 2 м\n");
    run = RunProgram({"1,5", "100", "1", "2"});
    EXPECT_EQ(run.err, "\"1,5\" is an invalid float\n");
    // de_DE.UTF-8: "," and ".".
    const std::string path = GeneratedLocale("de_DE", "UTF-8", "de_DE.UTF-8");
    if (path.empty()) GTEST_SKIP() << "the locale de_DE.UTF-8 cannot be generated here";
    const std::string de = "de_DE.UTF-8";
    run = RunProgram({"1,5", "100", "1", "2"}, "", de, path);
    EXPECT_EQ(run.out, "За 1 ч уровень составит 3,00 метров\nЧерез 1 ч уровень превысит 2 м\n");
    run = RunProgram({"1.5", "100", "1", "2"}, "", de, path);   // "." is the thousands separator there
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "\"1.5\" is an invalid float\n");
    run = RunProgram({"--thousand-separator= ", "1.5", "100", "1", "2"}, "", de, path);
    EXPECT_EQ(run.err, "\"1.5\" is an invalid float\n");        // "," is still the decimal separator
    run = RunProgram({"--decimal-separator=.", "1.5", "100", "1", "2"}, "", de, path);
    // Both separators are "." now, and a level may then contain it.
    EXPECT_EQ(run.out, "За 1 ч уровень составит 3.00 метров\nЧерез 1 ч уровень превысит 2 м\n");
    run = RunProgram({"--decimal-separator=.", "--thousand-separator=;", "1.5", "100", "1", "2"}, "", de, path);
    EXPECT_EQ(run.out, "За 1 ч уровень составит 3.00 метров\nЧерез 1 ч уровень превысит 2 м\n");
    run = RunProgram({"--batch"}, "[\"1,5\", \"100\", \"1\", \"2\"]\n", de, path);
    EXPECT_EQ(run.out, "{\"label10\":\"1 ч уровень составит 3,00 метров\",\"label12\":\"1 ч уровень превысит 2 м\","
                       "\"error\":null}\n");
}

// The program's own messages follow the user's language as gettext chooses it (LANGUAGE,
// then LC_ALL, LC_MESSAGES, LANG), English where no catalogue matches; the results that
// callers compare, the click's failure messages and all of --batch stay as they are, and
// the numbers follow LC_NUMERIC alone.
TEST(Cli, MessagesInTheUsersLanguage) {
    if (WindowsProgram()) GTEST_SKIP() << "the Windows build has no gettext and speaks English";
    const std::string path = GeneratedLocale("ru_RU", "UTF-8", "ru_RU.UTF-8");
    if (path.empty() || GeneratedLocale("de_DE", "UTF-8", "de_DE.UTF-8").empty()) {
        GTEST_SKIP() << "the locales ru_RU.UTF-8 and de_DE.UTF-8 cannot be generated here";
    }
    const std::string russianUsage = "waterlevel-calc: неизвестный параметр --bogus\nиспользование: waterlevel-calc";
    const std::string englishUsage = "waterlevel-calc: unknown option --bogus\nusage: waterlevel-calc";
    const std::string russianNoSpace = "На устройстве не осталось свободного места\n";
    const std::string germanNoSpace = "Auf dem Gerät ist kein Speicherplatz mehr verfügbar\n";
    const std::string englishNoSpace = "No space left on device\n";
    struct Case {
        std::string locale;                   // LC_ALL
        std::vector<std::string> variables;   // beside it
        bool russian;
        std::string noSpace;                  // the C library's text for ENOSPC, where known
    } cases[] = {
        {"ru_RU.UTF-8", {}, true, russianNoSpace},
        {"", {"LANG=ru_RU.UTF-8"}, true, russianNoSpace},
        {"", {"LC_MESSAGES=ru_RU.UTF-8", "LANG=de_DE.UTF-8"}, true, russianNoSpace},
        {"", {"LC_MESSAGES=de_DE.UTF-8", "LANG=ru_RU.UTF-8"}, false, germanNoSpace},
        {"de_DE.UTF-8", {}, false, germanNoSpace},                    // no catalogue of ours for German
        {"de_DE.UTF-8", {"LANGUAGE=fr:ru"}, true, ""},                // the first language with a catalogue
        {"C", {"LANGUAGE=ru"}, false, englishNoSpace},                // the C locale ignores LANGUAGE
        {"C", {"LANG=ru_RU.UTF-8"}, false, englishNoSpace},
        {"", {"LANG=ru_RU.KOI8-R-not-installed"}, false, englishNoSpace},  // a locale that does not exist
    };
    for (const Case& c : cases) {
        std::string what = "LC_ALL=" + c.locale;
        for (const std::string& v : c.variables) what += " " + v;
        SCOPED_TRACE(what);
        const Outcome usage = RunProgram({"--bogus", "1", "2", "3", "4"}, "", c.locale, path, {}, c.variables);
        EXPECT_EQ(usage.status, 64);
        EXPECT_EQ(usage.err.rfind(c.russian ? russianUsage : englishUsage, 0), 0u) << usage.err;
        const Outcome help = RunProgram({"--help"}, "", c.locale, path, {}, c.variables);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(c.russian ? "Коды завершения:" : "Exit status:"), std::string::npos) << help.out;
        // The C library's own text of a system error in the language that it chooses.
        const Outcome full = RunProgram({"1", "2", "3", "4"}, "", c.locale, path, {Stdin::File, Stdout::Full},
                                        c.variables);
        EXPECT_EQ(full.status, 74);
        const std::string written = c.russian ? "waterlevel-calc: не удаётся записать вывод: "
                                              : "waterlevel-calc: cannot write the output: ";
        EXPECT_EQ(full.err.rfind(written, 0), 0u) << full.err;
        if (!c.noSpace.empty()) {
            EXPECT_EQ(full.err.substr(std::min(written.size(), full.err.size())), c.noSpace);
        }
    }

    // The values in a message are shown as they are, never read as its pattern.
    for (const auto& [locale, line] :
         {std::pair<std::string, std::string>{"C", "waterlevel-calc: --plot needs a file name ending in .svg or .png, "
                                                    "not \"%s%%.jpg\"\n"},
          {"ru_RU.UTF-8", "waterlevel-calc: для --plot нужно имя файла, оканчивающееся на .svg или .png, а не "
                          "\"%s%%.jpg\"\n"}}) {
        const Outcome run = RunProgram({"--plot=%s%%.jpg", "1", "2", "3", "4"}, "", locale, path);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), line);
    }

    // In Russian: the result lines, the click's failure and --batch are those of the C
    // locale, with the separators given; numbers follow LC_NUMERIC only, whatever the language.
    const std::string batchInput = "[\"1,5\", \"100\", \"1\", \"2\"]\n[\"x\", \"1\", \"1\", \"1\"]\n[1]\n\n";
    const std::vector<std::string> comma = {"--decimal-separator=,", "--thousand-separator= "};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"1,5", "100", "1", "2"}, {"1,5", "1e4000", "1", "2"}, {"x", "1", "1", "1"},
          {"--trace", "1,5", "100", "3", "2"}, {"--batch"}}) {
        std::vector<std::string> withSeparators = comma;
        withSeparators.insert(withSeparators.end(), arguments.begin(), arguments.end());
        const std::string input = arguments[0] == "--batch" ? batchInput : "";
        const Outcome english = RunProgram(withSeparators, input);
        const Outcome russian = RunProgram(withSeparators, input, "ru_RU.UTF-8", path);
        EXPECT_EQ(russian.status, english.status) << arguments[0];
        EXPECT_EQ(russian.out, english.out) << arguments[0];
        EXPECT_EQ(russian.err, english.err) << arguments[0];
    }
    const std::vector<std::string> click = {"1.5", "100", "1", "2"};
    const std::string pointResult = "За 1 ч уровень составит 3.00 метров\nЧерез 1 ч уровень превысит 2 м\n";
    Outcome run = RunProgram(click, "", "", path, {}, {"LC_MESSAGES=ru_RU.UTF-8", "LC_CTYPE=ru_RU.UTF-8", "LANG=C"});
    EXPECT_EQ(run.out, pointResult);
    run = RunProgram(click, "", "", path, {}, {"LC_MESSAGES=ru_RU.UTF-8", "LC_NUMERIC=de_DE.UTF-8"});
    EXPECT_EQ(run.err, "\"1.5\" is an invalid float\n");
    run = RunProgram(click, "", "", path, {}, {"LC_MESSAGES=C", "LC_NUMERIC=C", "LANG=ru_RU.UTF-8"});
    EXPECT_EQ(run.out, pointResult);
}

// The levels of a plain x87 loop, in the shortest text that reads back.
std::vector<std::string> OracleRows(double H, double K, int P, int N) {
    std::vector<std::string> rows;
    for (int I = 1; I <= N; ++I) {
        double next;
        if (wl::test::X87Hour(H, P, next) != 0) break;
        H = next;
        char buffer[64];
        char* end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(H)).ptr;
        rows.push_back(std::to_string(I) + "," + std::string(buffer, static_cast<size_t>(end - buffer)) + "," + (H > K ? "1" : "0"));
    }
    return rows;
}

TEST(Cli, TraceStepsEveryHour) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    struct Case {
        std::vector<std::string> values;
        double H, K;
        int P, N;
        int status;
    } cases[] = {
        {{"1", "10", "5", "1,5"}, 1, 1.5, 10, 5, 0},
        {{"10", "-10", "3", "5"}, 10, 5, -10, 3, 0},
        {{"1", "-200", "6", "0"}, 1, 0, -200, 6, 0},
        {{"1,89e304", "35", "38", "1"}, 1.89e304, 1, 35, 38, 1},   // hour 31 fails: 30 rows
        {{"1", "10", "0", "2"}, 1, 2, 10, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--decimal-separator", ",", "--trace"};
        arguments.insert(arguments.end(), c.values.begin(), c.values.end());
        const Outcome run = RunProgram(arguments);
        EXPECT_EQ(run.status, c.status) << c.values[0];
        std::vector<std::string> lines = Lines(run.out);
        const std::vector<std::string> rows = OracleRows(c.H, c.K, c.P, c.N);
        ASSERT_EQ(lines.size(), rows.size() + 3) << c.values[0];
        EXPECT_EQ(lines[0], "hour,level,above");
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(lines[i + 1], rows[i]) << c.values[0];
        const Outcome plain = RunProgram({"--decimal-separator", ",", c.values[0], c.values[1], c.values[2], c.values[3]});
        EXPECT_EQ(Lines(plain.out), std::vector<std::string>(lines.end() - 2, lines.end())) << c.values[0];
        EXPECT_EQ(plain.err, run.err);
    }
    EXPECT_EQ(RunProgram({"--trace", "1", "10", "2", "1.1"}).out,
              "hour,level,above\n1,1.1,0\n2,1.2100000000000002,1\n"
              "За 2 ч уровень составит 1.21 метров\nЧерез 2 ч уровень превысит 1.1 м\n");
    EXPECT_EQ(RunProgram({"--trace", "-inf", "3", "2", "-inf"}).out,
              "hour,level,above\n1,-inf,0\n2,-inf,0\nЗа 2 ч уровень составит -Inf метров\n"
              "Через 0 ч уровень превысит -inf м\n");
    const Outcome nan = RunProgram({"--trace", "nan", "3", "2", "1"});
    EXPECT_EQ(nan.out, "hour,level,above\nЗа неизвестно\nЧерез неизвестно\n");
    EXPECT_EQ(nan.err, "Invalid floating point operation\n");
}

TEST(Cli, BatchAnswersEveryLine) {
    std::string input;
    const std::string click = R"(["1", "10", "5", "1,5"])";
    const std::string answer = "{\"label10\":\"5 ч уровень составит 1,61 метров\",\"label12\":\"5 ч уровень превысит 1,5 м\","
                               "\"error\":null}";
    struct Line {
        std::string text;
        bool valid;
        std::string invalid = "";   // what an invalid line's answer says after "line N: ", where the row tells
    } lines[] = {
        {click, true},
        {"", false, "empty line"},
        {"not json", false},
        {"[1, 2, 3, 4]", false},
        {R"(["1", "10", "5"])", false},
        {R"(["1", "10", "5", "1,5", "6"])", false},
        {R"({"a": ["1", "10", "5", "1,5"]})", false},
        {R"("1")", false},
        {click + " []", false},
        {"[\"1\xff\", \"10\", \"5\", \"1,5\"]", false, "not valid UTF-8"},
        {std::string("[\"1\", \"10\", \"5\", \"1,5\"]\0", 23) + "x", false},
        {R"([["1"], "10", "5", "1,5"])", false},
        {R"(["1", null, "5", "1,5"])", false},
        {R"(["1", "10", "5", "1,5"],)", false},
        {std::string(100000, '['), false},
        {"  " + click + "\r", true},                          // JSON white space around the array
        {R"(["1\u0000", "10", "5", "1,5"])", true},           // a control character, trimmed as a level
        {R"(["абв", "10", "5", "1,5"])", true},
        {R"(["1", "10", "\u0035", "1,5"])", true},
        {click, true},
        // A NUL byte, which JSON has no place for, named by its position counted from 1.
        {click + std::string(1, '\0'), false, "not valid JSON: a NUL byte (at byte 24)"},
        {click + std::string(1, '\0') + "x", false, "not valid JSON: a NUL byte (at byte 24)"},
        {std::string(R"(["1", "10",)") + std::string(1, '\0') + R"( "5", "1,5"])", false,
         "not valid JSON: a NUL byte (at byte 12)"},
        {std::string(1, '\0') + click, false, "not valid JSON: a NUL byte (at byte 1)"},
        {"\r", false, "empty line"},                        // a line break of CR LF alone
    };
    for (const Line& line : lines) input += line.text + "\n";
    const Outcome run = RunProgram({"--decimal-separator=,", "--batch"}, input);
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> out = Lines(run.out);
    ASSERT_EQ(out.size(), std::size(lines));
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + out[i]);
        const json value = json::parse(out[i]);
        if (lines[i].valid) {
            EXPECT_TRUE(value.contains("label10") && value.contains("label12") && value.contains("error"));
            EXPECT_EQ(value.size(), 3u);
        } else {
            ASSERT_EQ(value.size(), 1u);
            ASSERT_TRUE(value["invalid_input"].is_string());
            const std::string said = value["invalid_input"].get<std::string>();
            EXPECT_NE(said.find("line " + std::to_string(i + 1)), std::string::npos);
            if (!lines[i].invalid.empty()) {
                EXPECT_EQ(said, "line " + std::to_string(i + 1) + ": " + lines[i].invalid);
            }
        }
    }
    EXPECT_EQ(out[0], answer);
    EXPECT_EQ(out[15], answer);
    EXPECT_EQ(out[16], answer);
    EXPECT_EQ(out[17], "{\"label10\":null,\"label12\":null,\"error\":\"\\\"абв\\\" is an invalid float\"}");
    EXPECT_EQ(out[18], answer);

    // Only valid lines: exit 0; no input at all: no output.
    EXPECT_EQ(RunProgram({"--decimal-separator=,", "--batch"}, click + "\n" + click).status, 0);
    const Outcome empty = RunProgram({"--batch"}, "");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
}

// A click's answer is the object the JSON library writes for it, byte for byte: the
// texts carry every ASCII character (each its own case, inside a text whose message
// repeats it), letters of two, three and four bytes, and results with numbers.
TEST(Cli, BatchAnswersAreTheJsonLibrarysBytes) {
    const auto escaped = [](unsigned c) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", c);
        return std::string(code);
    };
    std::vector<std::array<std::string, 4>> clicks;
    for (unsigned c = 1; c < 0x80; ++c) {
        clicks.push_back({"x" + escaped(c) + "y", "10", "5", "1,5"});
        clicks.push_back({"1", "10", "5" + escaped(c), "1,5"});
    }
    clicks.push_back({"é€😀\\u0000", "10", "5", "1,5"});
    clicks.push_back({"1", "10", "5", "1,5"});
    clicks.push_back({"1,5", "-3", "2147483647", "abc"});
    std::string input;
    std::vector<std::string> expected;
    for (const auto& click : clicks) {
        input += "[\"" + click[0] + "\", \"" + click[1] + "\", \"" + click[2] + "\", \"" + click[3] + "\"]\n";
        const json texts = json::parse("[\"" + click[0] + "\", \"" + click[2] + "\"]");
        const wl::ClickResult result = wl::CalculateClick(
            {texts[0].get<std::string>(), click[1], texts[1].get<std::string>(), click[3]}, wl::NumberFormat{',', ' '});
        nlohmann::ordered_json answer;
        answer["label10"] = Nullable(result.levelText);
        answer["label12"] = Nullable(result.thresholdText);
        answer["error"] = Nullable(result.failure);
        expected.push_back(answer.dump());
    }
    for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
        const Outcome run = RunProgram({"--decimal-separator=,", "--thousand-separator= ", "--batch", jobs}, input);
        EXPECT_EQ(run.status, 0) << jobs;
        EXPECT_EQ(Lines(run.out), expected) << jobs;
    }
}

TEST(Cli, BatchTakesHugeLines) {
    const std::string digits(10 * 1000 * 1000, '1');
    const std::string input = "[\"" + digits + "\", \"10\", \"5\", \"1,5\"]\n" + "[\"" + digits + "\n" +
                              R"(["1", "10", "2147483647", "0"])" "\n";
    const Outcome run = RunProgram({"--decimal-separator=,", "--batch"}, input);
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> out = Lines(run.out);
    ASSERT_EQ(out.size(), 3u);
    const json first = json::parse(out[0]);
    EXPECT_EQ(first["error"].get<std::string>().size(), digits.size() + 2 + std::string(" is an invalid float").size());
    EXPECT_TRUE(json::parse(out[1]).contains("invalid_input"));
    EXPECT_EQ(json::parse(out[2])["label12"], "1 ч уровень превысит 0 м");
}

// Each answer is written out before the next line is read.
// With any number of threads.
TEST(Cli, BatchFlushesEveryAnswer) {
    for (const char* jobs : {"--jobs=1", "--jobs=4", "--jobs=15"}) {
        SCOPED_TRACE(jobs);
        wl::test::Child child = Coprocess({"--batch", jobs});
        ASSERT_TRUE(child.Started()) << child.Why();
        for (int i = 0; i < 3; ++i) {
            const std::string line = "[\"1\", \"0\", \"" + std::to_string(i) + "\", \"2\"]\n";
            ASSERT_TRUE(child.Write(line));
            std::string answer;
            while (answer.empty() || answer.back() != '\n') {
                ASSERT_TRUE(child.Read(answer, 10000)) << "no answer while the input stays open";
            }
            EXPECT_NE(answer.find(std::to_string(i) + " ч уровень составит 1.00 метров"), std::string::npos) << answer;
        }
        const wl::test::ChildResult ended = child.Wait();
        ASSERT_FALSE(ended.timedOut) << "not ended within " << kDeadlineMs / 1000 << " s of its start";
        EXPECT_TRUE(ended.Exited() && ended.exitCode == 0) << ended.How();
    }
}

TEST(Cli, Utf8InAndOut) {
    Outcome run = RunProgram({"абв", "10", "5", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "\"абв\" is an invalid float\n");
    EXPECT_EQ(run.out, "За неизвестно\nЧерез неизвестно\n");
    run = RunProgram({"1", "10", "5 ч", "1"});
    EXPECT_EQ(run.err, "\"5 ч\" is an invalid integer\n");
    // Invalid UTF-8 in an argument is still a text; the message repeats its bytes.
    // Windows hands a program its arguments as UTF-16, where such a byte has no
    // place: the system has made it U+FFFD before the program starts.
    run = RunProgram({"1\xff", "10", "5", "1"});
    if (WindowsProgram()) {
        EXPECT_EQ(run.err, "\"1\xEF\xBF\xBD\" is an invalid float\n");
    } else {
        EXPECT_EQ(run.err, "\"1\xff\" is an invalid float\n");
    }
}

// Output that cannot be written is a failure in every mode, named on standard error;
// a run with nothing to write has nothing to lose.
TEST(Cli, LostOutputEndsWith74AndSaysWhy) {
    const std::string click = R"(["1", "10", "5", "1,5"])" "\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string clickMessage;   // the failing click's own message, before the output's
    } cases[] = {
        {{"1", "10", "5", "1.5"}, "", ""},
        {{"abc", "10", "5", "1.5"}, "", "\"abc\" is an invalid float\n"},
        {{"--trace", "1", "10", "5", "1.5"}, "", ""},
        {{"--trace", "1", "0", "2147483647", "2"}, "", ""},   // ends at the first lost block, not after 2^31 hours
        {{"--batch"}, click, ""},
        {{"--batch"}, std::string(100000, '[') + "\n" + click, ""},
        {{"--batch", "--jobs=4"}, click, ""},
        {{"--batch", "--jobs=4"}, std::string(100000, '[') + "\n" + click, ""},
        {{"--help"}, "", ""},
        {{"--version"}, "", ""},
    };
    const std::pair<Stdout, std::string> outputs[] = {
        {Stdout::Full, "waterlevel-calc: cannot write the output: No space left on device\n"},
        {Stdout::Closed, "waterlevel-calc: cannot write the output: Bad file descriptor\n"},
    };
    for (const auto& [where, message] : outputs) {
        for (const Case& c : cases) {
            std::string what = where == Stdout::Full ? ">/dev/full " : ">&- ";
            for (const std::string& a : c.arguments) what += "[" + a + "] ";
            const Outcome run = RunProgram(c.arguments, c.input, "C", "", {Stdin::File, where});
            EXPECT_EQ(run.status, 74) << what;
            EXPECT_EQ(run.err, c.clickMessage + message) << what;
        }
        const Outcome nothing = RunProgram({"--batch"}, "", "C", "", {Stdin::File, where});
        EXPECT_EQ(nothing.status, 0);
        EXPECT_EQ(nothing.err, "");
    }
}

// A long input into an output that is lost: the program stops reading at the first
// answer it cannot write, with one thread or many, instead of reading on to the end
// (of an endless input, for ever). How far it read, the input file's offset tells,
// which the program shares with this process.
TEST(Cli, LostOutputStopsTheReading) {
    std::string input;
    for (size_t i = 0; i < 400000; ++i) input += "[\"" + std::to_string(i % 1000) + "\", \"10\", \"5\", \"1,5\"]\n";
    const std::string path = TempFile(input);
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        wl::test::ChildOptions options = Options(Stream::Inherit(), Stream::File("/dev/full"), Stream::Capture());
        options.descriptors = {{0, fd}};
        const wl::test::ChildResult ended = wl::test::RunChild(kProgram, {"--batch", jobs}, std::move(options));
        const off_t read = lseek(fd, 0, SEEK_CUR);
        close(fd);
        ASSERT_TRUE(ended.started) << ended.why;
        ASSERT_FALSE(ended.timedOut) << jobs << ": still reading " << kDeadlineMs / 1000 << " s after its output was lost";
        EXPECT_TRUE(ended.Exited() && ended.exitCode == 74) << jobs << ": " << ended.How();
        EXPECT_EQ(ended.err, "waterlevel-calc: cannot write the output: No space left on device\n") << jobs;
        // Wine reads a file through a position of its own.
        if (!WindowsProgram()) {
            EXPECT_LT(read, static_cast<off_t>(input.size() / 4))
                << jobs << ": read " << read << " of " << input.size() << " bytes after its output was lost";
        }
    }
    unlink(path.c_str());
}

// While its answers are not read, the program reads no further than it holds in flight:
// a megabyte of lines and answers a thread, and the answers being written. Lines of a
// kilobyte whose answers are as long: in flight by the count of lines or of chunks
// alone, they would come to 8 MB and more.
TEST(Cli, BatchWithJobsReadsNoFurtherThanItHoldsWhileTheOutputWaits) {
    if (WindowsProgram()) GTEST_SKIP() << "wine reads a file through a position of its own";
    const size_t count = 20000;
    std::string input;
    for (size_t i = 0; i < count; ++i) {
        input += "[\"1\", \"" + std::to_string(i % 20) + "\", \"5\", \"2" + std::string(1000, ' ') + "\"]\n";
    }
    const std::string path = TempFile(input);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    wl::test::ChildOptions options = Options(Stream::Inherit(), Stream::Pipe(), Stream::Capture());
    options.descriptors = {{0, fd}};
    wl::test::Child child(kProgram, {"--batch", "--jobs=2"}, std::move(options));
    ASSERT_TRUE(child.Started()) << child.Why();
    // The reading stops once the window is full: its place, unchanged for half a second.
    off_t read = -1;
    for (int unchanged = 0, polls = 0; unchanged < 5 && polls < 600; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const off_t now = lseek(fd, 0, SEEK_CUR);
        unchanged = now == read ? unchanged + 1 : 0;
        read = now;
    }
    EXPECT_LT(read, off_t{4} << 20) << "read " << read << " of " << input.size() << " bytes while no answer was read";
    std::string out;
    size_t answers = 0;
    while (child.Read(out, 60000)) {
        answers += static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
        out.clear();
    }
    const wl::test::ChildResult ended = child.Wait();
    close(fd);
    unlink(path.c_str());
    EXPECT_TRUE(ended.Exited() && ended.exitCode == 0) << ended.How();
    EXPECT_EQ(answers, count);
}

// A reader that goes away (| head -1) ends the program without a message: by SIGPIPE as
// usual, or, where SIGPIPE is ignored, with 74.
TEST(Cli, ClosedPipeEndsQuietly) {
    // Ignored here, so that the test's own write to a program that has ended fails
    // instead; an ignored signal stays ignored in the child unless it is set back.
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    for (const bool ignored : {false, true}) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"1", "10", "5", "1.5"}, {"--batch"}, {"--batch", "--jobs=4"}, {"--help"}}) {
            // The reader is gone before the first answer.
            wl::test::ChildOptions options = Options(Stream::Pipe(), Stream::NoReader(), Stream::Capture());
            if (!ignored) options.defaultSignals = {SIGPIPE};
            wl::test::Child child(kProgram, arguments, std::move(options));
            ASSERT_TRUE(child.Started()) << child.Why();
            (void)child.Write("[\"1\", \"10\", \"5\", \"1,5\"]\n");
            const wl::test::ChildResult ended = child.Wait();
            const std::string what = std::string(ignored ? "SIGPIPE ignored, " : "") + arguments[0] + " " + arguments.back();
            ASSERT_FALSE(ended.timedOut) << what << ": not ended within " << kDeadlineMs / 1000 << " s of its start";
            EXPECT_EQ(ended.err, "") << what;
            if (ignored || WindowsProgram()) {   // Windows has no SIGPIPE: the write fails
                EXPECT_TRUE(ended.Exited() && ended.exitCode == 74) << what << ": " << ended.How();
            } else {
                EXPECT_TRUE(ended.signal == SIGPIPE) << what << ": " << ended.How();
            }
        }
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST(Cli, BatchReadErrorEndsWith74AndSaysWhy) {
    const std::pair<Stdin, std::string> inputs[] = {
        {Stdin::Directory, "waterlevel-calc: cannot read the input: Is a directory\n"},
        {Stdin::Closed, "waterlevel-calc: cannot read the input: Bad file descriptor\n"},
    };
    for (const auto& [where, message] : inputs) {
        // Wine gives a program started without standard input an empty one.
        if (WindowsProgram() && where == Stdin::Closed) continue;
        for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
            const Outcome run = RunProgram({"--batch", jobs}, "", "C", "", {where, Stdout::File});
            EXPECT_EQ(run.status, 74) << message << jobs;
            if (WindowsProgram()) {   // the reason in the C runtime's words
                EXPECT_EQ(run.err.rfind("waterlevel-calc: cannot read the input: ", 0), 0u) << run.err;
            } else {
                EXPECT_EQ(run.err, message) << jobs;
            }
            EXPECT_EQ(run.out, "") << jobs;
        }
    }
}

// Answers from a file go out in blocks, not one write per line, and all of them.
TEST(Cli, BatchWritesInBlocks) {
    const size_t count = 20000;
    std::string input;
    for (size_t i = 0; i < count; ++i) input += "[\"" + std::to_string(i % 97) + "\", \"3\", \"" + std::to_string(i % 13) + "\", \"9\"]\n";
    const Outcome run = RunProgram({"--batch"}, input);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(json::parse(lines[count - 1])["label10"], "5 ч уровень составит 19.71 метров");   // 17 x 1.03^5
    if (run.writeCalls < 0) GTEST_SKIP() << "/proc does not tell the write calls";
    if (WindowsProgram()) GTEST_SKIP() << "under wine the process's write calls are also wine's own";
    // About 600 answers fit a block.
    EXPECT_LE(run.writeCalls, static_cast<long>(count / 100)) << run.out.size() << " bytes";
}

// Standard input and output left non-blocking by whoever started the program (a
// shell's coprocess, an event loop's pipes): a read or write that would block waits
// until it can go on, with one thread or many. Here the output is read only once its
// pipe is full, and the input written only after the program has found it empty.
TEST(Cli, BatchWaitsOnNonBlockingStreams) {
    if (WindowsProgram()) GTEST_SKIP() << "a Windows program gets no non-blocking descriptors from its parent";
    const size_t count = 20000;
    std::string input;
    for (size_t i = 0; i < count; ++i) input += "[\"" + std::to_string(i % 97) + "\", \"3\", \"" + std::to_string(i % 13) + "\", \"9\"]\n";
    const Outcome reference = RunProgram({"--batch"}, input);
    ASSERT_EQ(reference.status, 0);
    for (const bool outputBlocks : {true, false}) {
        for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
            const std::string what = std::string(outputBlocks ? "non-blocking output, " : "non-blocking input, ") + jobs;
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            const int theirs = outputBlocks ? ends[1] : ends[0];
            const int ours = outputBlocks ? ends[0] : ends[1];
            fcntl(theirs, F_SETFL, fcntl(theirs, F_GETFL) | O_NONBLOCK);
            wl::test::ChildOptions options = outputBlocks ? Options(Stream::Text(input), Stream::Inherit())
                                                          : Options(Stream::Inherit(), Stream::Capture());
            options.descriptors = {{outputBlocks ? 1 : 0, theirs}};
            options.timeoutMs = kDeadlineMs;
            wl::test::Child child(kProgram, {"--batch", jobs}, std::move(options));
            close(theirs);
            ASSERT_TRUE(child.Started()) << child.Why();
            std::string out;
            if (outputBlocks) {
                // Full: what the pipe holds stays the same for 300 ms, the program's
                // writes finding no room.
                int before = -1;
                int still = 0;
                const bool full = wl::test::WaitUntil(
                    [&] {
                        int held = 0;
                        if (ioctl(ours, FIONREAD, &held) != 0) return true;
                        still = held > 0 && held == before ? still + 1 : 0;
                        before = held;
                        return still >= 15;
                    },
                    20000);
                EXPECT_TRUE(full) << what << ": the output's pipe did not fill within 20 s";
                char block[65536];
                ssize_t n;
                while ((n = read(ours, block, sizeof block)) > 0 || (n < 0 && errno == EINTR)) {
                    if (n > 0) out.append(block, static_cast<size_t>(n));
                }
            } else {
                usleep(300000);   // the program has tried to read by now
                for (size_t done = 0; done < input.size();) {
                    const ssize_t n = write(ours, input.data() + done, input.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    ASSERT_GT(n, 0) << what << ": the program stopped reading";
                    done += static_cast<size_t>(n);
                }
            }
            close(ours);
            const wl::test::ChildResult ended = child.Wait();
            ASSERT_FALSE(ended.timedOut) << what << ": not ended within 60 s";
            if (!outputBlocks) out = ended.out;
            EXPECT_TRUE(ended.Exited() && ended.exitCode == 0) << what << ": " << ended.How() << " " << ended.err;
            EXPECT_EQ(ended.err, "") << what;
            EXPECT_EQ(out.size(), reference.out.size()) << what;
            EXPECT_TRUE(out == reference.out) << what << ": not every answer";
        }
    }
}

// The program as a coprocess over pipes: whatever it has been sent in whole lines is
// answered while it waits for more, however the lines arrive; with one thread or many.
void AnswersACoprocessAtOnce(const std::vector<std::string>& arguments) {
    wl::test::Child child = Coprocess(arguments);
    ASSERT_TRUE(child.Started()) << child.Why();

    std::string pending;   // answers read but not yet taken
    // The next `count` answers, each within 5 s (generous: only a program that waits
    // for more input before answering misses it).
    const auto answers = [&](size_t count) {
        std::vector<std::string> got;
        while (got.size() < count) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                got.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                continue;
            }
            if (!child.Read(pending, 5000)) break;
        }
        return got;
    };
    const auto send = [&](const std::string& text) { ASSERT_TRUE(child.Write(text)); };
    const auto click = [](int hours) { return "[\"1\", \"0\", \"" + std::to_string(hours) + "\", \"2\"]\n"; };
    const auto level = [](int hours) { return std::to_string(hours) + " ч уровень составит 1.00 метров"; };

    // One line, then its answer, many times over: far more answers than fill a block.
    for (int i = 0; i < 2000; ++i) {
        send(click(i));
        const std::vector<std::string> got = answers(1);
        ASSERT_EQ(got.size(), 1u) << "no answer to line " << i + 1 << " within 5 s";
        ASSERT_NE(got[0].find(level(i)), std::string::npos) << got[0];
    }
    // A line in pieces: answered once it is whole.
    const std::string split = click(7);
    send(split.substr(0, 5));
    child.InputTaken(5000);   // the first piece read alone
    send(split.substr(5));
    std::vector<std::string> got = answers(1);
    ASSERT_EQ(got.size(), 1u) << "no answer to a line sent in two pieces";
    EXPECT_NE(got[0].find(level(7)), std::string::npos);
    // Several lines in one write, the last one cut: all the whole ones answered.
    send(click(1) + click(2) + click(3) + split.substr(0, 9));
    got = answers(3);
    ASSERT_EQ(got.size(), 3u) << "not every line of one write was answered";
    for (int i = 0; i < 3; ++i) EXPECT_NE(got[i].find(level(i + 1)), std::string::npos) << got[i];
    send(split.substr(9));
    ASSERT_EQ(answers(1).size(), 1u);
    // A line longer than the input is read in at a time, then an ordinary one.
    send("[\"" + std::string(300000, '1') + "\", \"0\", \"1\", \"2\"]\n" + click(4));
    got = answers(2);
    ASSERT_EQ(got.size(), 2u) << "no answer to a huge line";
    EXPECT_NE(got[1].find(level(4)), std::string::npos);

    child.CloseInput();
    EXPECT_TRUE(answers(1).empty());
    EXPECT_EQ(pending, "");
    const wl::test::ChildResult ended = child.Wait();
    ASSERT_FALSE(ended.timedOut) << "not ended within " << kDeadlineMs / 1000 << " s of its start";
    EXPECT_TRUE(ended.Exited() && ended.exitCode == 0) << ended.How();
}

TEST(Cli, BatchAnswersACoprocessAtOnce) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--batch"}, {"--batch", "--jobs=1"}, {"--batch", "--jobs=4"}}) {
        SCOPED_TRACE(arguments.back());
        AnswersACoprocessAtOnce(arguments);
        if (HasFatalFailure()) return;   // the next would wait as long
    }
}

// Lines of every kind for the threads of --batch: clicks that fail and that succeed,
// invalid lines, lines of a few to 70 000 bytes (beyond a chunk's bytes and a read's), slow clicks of 2^31-1 hours beside
// quick ones, in an order that puts them anywhere in the chunks the lines are handed
// out in. The last line has no line break.
std::string MixedBatch(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    const std::vector<std::string> kinds = {
        R"(["1", "10", "5", "1,5"])",
        R"(["abc", "10", "5", "1"])",
        R"(["1e308", "100", "20", "1"])",
        R"(["1", "-1", "2147483647", "0"])",
        R"(["1e-320", "2", "2147483647", "1"])",
        "not json",
        "",
        "[\"1\xff\", \"10\", \"5\", \"1,5\"]",
        R"(["1", "10", "5"])",
        "  [\"2\", \"5\", \"10\", \"3\"]\r",
        "[\"" + std::string(70000, '7') + "\", \"1\", \"2\", \"3\"]",
        std::string(70000, '['),
    };
    std::string input;
    for (size_t i = 0; i < count; ++i) {
        const size_t pick = random() % 16;
        if (pick < kinds.size()) {
            input += kinds[pick];
        } else {   // a quick click of its own
            input += "[\"" + std::to_string(random() % 1000) + "," + std::to_string(random() % 100) + "\", \"" +
                     std::to_string(static_cast<int>(random() % 41) - 20) + "\", \"" + std::to_string(random() % 300) +
                     "\", \"" + std::to_string(random() % 500) + "\"]";
        }
        if (i + 1 < count) input += '\n';
    }
    return input;
}

// Any number of threads writes the bytes that one thread writes, with its exit status.
TEST(Cli, BatchWithJobsWritesWhatOneThreadWrites) {
    const size_t count = wl::test::CaseCount(600, "lines");
    const std::string input = MixedBatch(count, 19);
    const std::vector<std::string> arguments = {"--decimal-separator=,", "--batch"};
    std::vector<std::string> one = arguments;
    one.push_back("--jobs=1");
    const Outcome reference = RunProgram(one, input);
    EXPECT_EQ(reference.status, 2);
    EXPECT_EQ(reference.err, "");
    ASSERT_EQ(Lines(reference.out).size(), count);
    for (const char* jobs : {"--jobs=2", "--jobs=3", "--jobs=8", "--jobs=64", ""}) {
        std::vector<std::string> many = arguments;
        if (*jobs != '\0') many.push_back(jobs);
        const Outcome run = RunProgram(many, input);
        EXPECT_EQ(run.status, reference.status) << jobs;
        EXPECT_EQ(run.err, "") << jobs;
        EXPECT_TRUE(run.out == reference.out) << jobs << ": not the bytes of one thread";
    }
    // Only clicks: exit 0 with threads too.
    const std::string clicks = std::string(R"(["1", "10", "5", "1,5"])") + "\n" + R"(["2", "5", "10", "3"])";
    EXPECT_EQ(RunProgram({"--decimal-separator=,", "--batch", "--jobs=3"}, clicks).status, 0);
    // A long run of empty lines, every byte a line break: numbered as one thread numbers them.
    const std::string empty = std::string(40000, '\n') + R"(["1", "10", "5", "1,5"])";
    const Outcome emptyOne = RunProgram({"--batch", "--jobs=1"}, empty);
    const Outcome emptyMany = RunProgram({"--batch", "--jobs=3"}, empty);
    EXPECT_EQ(emptyMany.status, emptyOne.status);
    EXPECT_TRUE(emptyMany.out == emptyOne.out) << "empty lines: not the bytes of one thread";
}

// --jobs N answers on N threads, however many lines have gone through: after more
// quick clicks than the program lets in at once on four threads (4 x 8192 lines), over
// a run of slow clicks (each a fraction of a millisecond), no thread does most of the
// work. (The threads' time is read while the input is still open, before they end.)
TEST(Cli, BatchWithJobsSpreadsSlowClicksOverTheThreads) {
    if (WindowsProgram()) GTEST_SKIP() << "under wine the process's threads are also wine's own";
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU runs one thread at a time";
    // The case divisor is set for the targets that run under an emulator, which shares its
    // time between the threads in its own way (and steps the quick clicks slowly).
    if (wl::test::CaseDivisor() > 1) GTEST_SKIP() << "under an emulator the threads' time is the emulator's";
    const size_t quick = 40000;
    const size_t count = wl::test::CaseCount(4000, "slow clicks");
    wl::test::Child child = Coprocess({"--batch", "--jobs=4"});
    ASSERT_TRUE(child.Started()) << child.Why();
    std::thread writer([&] {
        std::string lines;
        for (size_t i = 0; i < quick; ++i) lines += R"(["1", "10", "5", "2"])" "\n";
        for (size_t i = 0; i < count; ++i) lines += R"(["1", "-1", "2147483647", "0"])" "\n";
        (void)child.Write(lines);
    });
    std::string out;
    size_t answers = 0;
    while (answers < quick + count && child.Read(out, 60000)) {
        answers += static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
        out.clear();
    }
    writer.join();
    const std::vector<long> ticks = wl::test::ThreadCpuTicks(child.Pid());
    child.CloseInput();
    const wl::test::ChildResult ended = child.Wait();
    ASSERT_EQ(answers, quick + count) << "not every click answered within 60 s of the one before";
    EXPECT_TRUE(ended.Exited() && ended.exitCode == 0) << ended.How();
    if (ticks.empty()) GTEST_SKIP() << "/proc does not tell the threads' time";
    long total = 0;
    std::string shares;
    for (const long t : ticks) {
        total += t;
        shares += " " + std::to_string(t);
    }
    const long most = *std::max_element(ticks.begin(), ticks.end());
    EXPECT_LE(2 * most, total) << "one thread answered most of the slow clicks; CPU ticks per thread:" << shares;
}

// Slow clicks in the middle of quick ones, with lines that are no clicks among them:
// the chunk that holds them is sized by the quick ones, and the threads that would wait
// for it take its lines over in parts; the answers, and the line numbers in those of
// the lines that are no clicks, are those of one thread.
TEST(Cli, BatchWithJobsAnswersSlowClicksInPartsInOrder) {
    if (wl::test::CaseDivisor() > 1) GTEST_SKIP() << "under an emulator the slow clicks take minutes";
    std::string input;
    const auto quick = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) input += "[\"1\", \"" + std::to_string(i % 30) + "\", \"5\", \"2\"]\n";
    };
    quick(30000);
    for (size_t i = 0; i < 240; ++i) {
        input += i % 4 == 3 ? std::string(i % 8 == 3 ? "[1]\n" : "[\"1\", \"2\"]\n")
                            : R"(["1", "-1", "2147483647", "0"])" "\n";
    }
    quick(30000);
    const Outcome one = RunProgram({"--batch", "--jobs=1"}, input);
    ASSERT_EQ(one.status, 2) << one.err;
    for (const char* jobs : {"--jobs=2", "--jobs=4", "--jobs=8"}) {
        const Outcome run = RunProgram({"--batch", jobs}, input);
        EXPECT_EQ(run.status, 2) << jobs;
        EXPECT_TRUE(run.out == one.out) << jobs << ": the answers differ from those of one thread";
    }
}

// The threads of a process, by their ids; empty where /proc does not tell.
std::vector<pid_t> ThreadIds(pid_t pid) {
    std::vector<pid_t> ids;
    if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
        }
        closedir(dir);
    }
    return ids;
}

// A thread of --batch --jobs held off its CPU, as the threads of a busy machine are for
// milliseconds at a time, here for all of the run: pinned to one CPU beside a process
// that spins there, at the lowest priority. The others answer again what it holds up
// (and the program's main thread alone, with two threads, while it waits for more
// input); the bytes and the exit status are those of one thread.
TEST(Cli, BatchWithJobsThreadHeldOffItsCpu) {
    if (WindowsProgram()) GTEST_SKIP() << "under wine the process's threads are also wine's own";
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU runs one thread at a time";
    if (wl::test::CaseDivisor() > 1) GTEST_SKIP() << "under an emulator the threads are the emulator's";
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &mine)) ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);

    const size_t count = wl::test::CaseCount(1500, "lines");
    const std::string input = MixedBatch(count, 29) + "\n";
    const Outcome reference = RunProgram({"--decimal-separator=,", "--batch", "--jobs=1"}, input);
    ASSERT_EQ(Lines(reference.out).size(), count);
    for (const char* jobs : {"--jobs=2", "--jobs=4"}) {
        SCOPED_TRACE(jobs);
        struct Spinner {
            pid_t pid = fork();
            ~Spinner() {
                if (pid <= 0) return;
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        } spinner;
        ASSERT_GE(spinner.pid, 0);
        if (spinner.pid == 0) {
            (void)sched_setaffinity(0, sizeof one, &one);
            for (;;) {
            }
        }
        wl::test::Child child = Coprocess({"--decimal-separator=,", "--batch", jobs});
        ASSERT_TRUE(child.Started()) << child.Why();
        const size_t threads = static_cast<size_t>(jobs[7] - '0');
        std::vector<pid_t> ids;
        (void)wl::test::WaitUntil([&] { return (ids = ThreadIds(child.Pid())).size() >= threads; }, 10000);
        // The thread that started last: one that answers, not the one that started them.
        const pid_t held = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
        const bool heldOff = held != child.Pid() && held > 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(held), 19) == 0 &&
                             sched_setaffinity(held, sizeof one, &one) == 0;
        std::thread writer([&] {
            (void)child.Write(input);
            child.CloseInput();
        });
        std::string out;
        std::string piece;
        while (child.Read(piece, 120000)) {
            out += piece;
            piece.clear();
        }
        writer.join();
        const wl::test::ChildResult ended = child.Wait();
        if (!heldOff) GTEST_SKIP() << "no thread of the program could be held off its CPU";
        EXPECT_TRUE(ended.Exited() && ended.exitCode == reference.status) << ended.How();
        EXPECT_TRUE(out == reference.out) << "not the bytes of one thread";
    }
}

// Where the system gives fewer threads than --jobs asks for (here an address space too
// small for 1024 stacks, as a 32-bit process has), those that started answer: the bytes
// and the exit status of one thread.
TEST(Cli, BatchWithMoreJobsThanTheSystemGives) {
    if (WindowsProgram()) GTEST_SKIP() << "the shell's ulimit is not the Windows program's";
    if (WL_SANITIZED_BUILD) GTEST_SKIP() << "a sanitizer build takes no limit of its address space";
    // The case divisor is set for the targets that run under an emulator, whose own
    // memory the limit would bound.
    if (wl::test::CaseDivisor() > 1) GTEST_SKIP() << "under an emulator the limit is the emulator's";
    const std::string input = MixedBatch(300, 5);
    const Outcome reference = RunProgram({"--decimal-separator=,", "--batch", "--jobs=1"}, input);
    const wl::test::ChildResult limited =
        wl::test::RunChild("/bin/sh",
                           {"-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", kProgram, "--decimal-separator=,",
                            "--batch", "--jobs=1024"},
                           Options(Stream::Text(input), Stream::Capture(), Stream::ToOutput()));
    EXPECT_TRUE(limited.Exited() && limited.exitCode == reference.status) << limited.How();
    EXPECT_TRUE(limited.out == reference.out) << limited.out.substr(0, 300);
}

// A long stream through a pipe, written in pieces of any size while the answers are
// read: at --jobs 8 the bytes of one thread, in order.
TEST(Cli, BatchStreamWithJobs) {
    const size_t count = wl::test::CaseCount(100000, "lines");
    std::mt19937 random(25);
    std::string input;
    for (size_t i = 0; i < count; ++i) {
        input += "[\"" + std::to_string(i % 1000) + "," + std::to_string(random() % 100) + "\", \"" +
                 std::to_string(static_cast<int>(random() % 41) - 20) + "\", \"" + std::to_string(random() % 40) +
                 "\", \"" + (i % 997 == 0 ? std::string("x") : std::to_string(random() % 60)) + "\"]\n";
    }
    const Outcome reference = RunProgram({"--decimal-separator=,", "--batch", "--jobs=1"}, input);
    ASSERT_EQ(reference.status, 0);

    wl::test::Child child = Coprocess({"--decimal-separator=,", "--batch", "--jobs=8"});
    ASSERT_TRUE(child.Started()) << child.Why();
    std::thread writer([&] {
        std::mt19937 sizes(8);
        for (size_t done = 0; done < input.size();) {
            const size_t piece = std::min<size_t>(input.size() - done, 1 + sizes() % 5000);
            if (!child.Write(std::string_view(input).substr(done, piece))) break;
            done += piece;
        }
        child.CloseInput();
    });
    std::string out;
    while (child.Read(out)) {
    }
    writer.join();
    const wl::test::ChildResult ended = child.Wait();
    EXPECT_TRUE(ended.Exited() && ended.exitCode == 0) << ended.How();
    EXPECT_EQ(out.size(), reference.out.size());
    EXPECT_TRUE(out == reference.out) << "not the bytes of one thread";
}

// A write that fails part of the way (a file size limit) ends the run with 74: the
// file holds exactly the first bytes that one thread writes, nothing after the lost
// answer and nothing out of order.
TEST(Cli, BatchWithJobsLostOutputLeavesTheFirstAnswers) {
    if (WindowsProgram()) GTEST_SKIP() << "Windows has no file size limit of a process";
    const std::string input = MixedBatch(200, 74);
    const Outcome reference = RunProgram({"--decimal-separator=,", "--batch", "--jobs=1"}, input);
    const rlim_t limit = 100000;
    ASSERT_GT(reference.out.size(), 2 * limit);
    for (const char* jobs : {"--jobs=1", "--jobs=4", "--jobs=16"}) {
        const std::string outPath = TempFile("");
        wl::test::ChildOptions options = Options(Stream::Text(input), Stream::File(outPath), Stream::Capture());
        options.fileSizeLimit = limit;
        const wl::test::ChildResult ended =
            wl::test::RunChild(kProgram, {"--decimal-separator=,", "--batch", jobs}, std::move(options));
        ASSERT_TRUE(ended.started) << ended.why;
        ASSERT_FALSE(ended.timedOut) << jobs << ": not ended within " << kDeadlineMs / 1000 << " s";
        EXPECT_TRUE(ended.Exited() && ended.exitCode == 74) << jobs << ": " << ended.How();
        EXPECT_EQ(ended.err, "waterlevel-calc: cannot write the output: File too large\n") << jobs;
        const std::string written = ReadFile(outPath);
        unlink(outPath.c_str());
        EXPECT_EQ(written.size(), limit) << jobs;
        EXPECT_TRUE(written == reference.out.substr(0, limit)) << jobs << ": not the first bytes of one thread";
    }
}

// The options and the exit codes that --help lists are those that the manual page lists,
// in English and in Russian.
TEST(Cli, HelpAndManualPageListTheSameOptionsAndExitCodes) {
    if (!wl::test::GroffInstalled()) GTEST_SKIP() << "groff is not installed";
    struct Language {
        std::string locale;   // in which --help speaks the language
        const char* manual;
        const char* helpExitStatus;   // the headings
        const char* pageOptions;
        const char* pageExitStatus;
    };
    std::vector<Language> languages = {{"C", WATERLEVEL_CALC_MANUAL, "Exit status:", "OPTIONS", "EXIT STATUS"}};
    const std::string path = GeneratedLocale("ru_RU", "UTF-8", "ru_RU.UTF-8");
    if (!path.empty() && !WindowsProgram()) {
        languages.push_back({"ru_RU.UTF-8", WATERLEVEL_CALC_MANUAL_RU, "Коды завершения:", "ПАРАМЕТРЫ", "КОД ЗАВЕРШЕНИЯ"});
    } else {
        std::printf("the Russian page is not compared: the locale ru_RU.UTF-8 cannot be generated, or no gettext\n");
    }
    for (const Language& language : languages) {
        SCOPED_TRACE(language.manual);
        const Outcome help = RunProgram({"--help"}, "", language.locale, path);
        ASSERT_EQ(help.status, 0);
        std::vector<std::string> helpOptions;
        std::vector<int> helpCodes;
        bool inExitStatus = false;
        for (const std::string& line : Lines(help.out)) {
            if (line == language.helpExitStatus) inExitStatus = true;
            int code;
            if (inExitStatus && line.size() > 2 && line[2] != ' ' && std::sscanf(line.c_str(), " %d ", &code) == 1) {
                helpCodes.push_back(code);
            }
            // An option stands at the start of its line, indented twice.
            if (!inExitStatus && line.rfind("  --", 0) == 0) helpOptions.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
        const std::vector<int> own(wl::cli::kExitStatuses.begin(), wl::cli::kExitStatuses.end());
        EXPECT_EQ(helpCodes, own) << help.out;
        EXPECT_GE(helpOptions.size(), 7u) << help.out;

        const std::optional<std::string> rendered = wl::test::RenderedManual(language.manual, 200);
        ASSERT_TRUE(rendered) << "groff " << language.manual;
        const std::vector<std::string> page = Lines(*rendered);
        std::vector<std::string> pageOptions;
        std::vector<int> pageCodes;
        std::string section;
        for (const std::string& line : page) {
            if (!line.empty() && line[0] != ' ') section = line;
            int code;
            char rest;
            // A code stands alone on its line, indented once, above its description; so
            // does an option, with its value.
            if (section == language.pageExitStatus && line.find_first_not_of(' ') == 7 &&
                std::sscanf(line.c_str(), " %d %c", &code, &rest) >= 1) {
                pageCodes.push_back(code);
            }
            if (section == language.pageOptions && line.rfind("       --", 0) == 0) {
                pageOptions.push_back(line.substr(7, line.find(' ', 7) - 7));
            }
        }
        EXPECT_EQ(pageCodes, helpCodes);
        EXPECT_EQ(pageOptions, helpOptions);
    }
}

// Where WATERLEVEL_CALC names another build of the program (the Windows one under
// wine), it writes the same bytes as the program built here: generated clicks
// through --batch, and some of them as single runs with --trace.
TEST(Cli, SameBytesAsTheProgramBuiltHere) {
    const std::string here = WATERLEVEL_CALC_PROGRAM;
    if (here == kProgram) GTEST_SKIP() << "WATERLEVEL_CALC names no other build of the program";
    std::mt19937 random(15);
    const char* const words[] = {"Inf", "-inf", "NaN", "", " ", "1e400", "-1e-400", "1,5", "1.5", "$10", "0x1F",
                                 "абв", "1e", "+", ",5", "5,", "1 000", "\t7\r"};
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
        return d;
    };
    auto level = [&]() -> std::string {
        switch (random() % 6) {
            case 0: return words[random() % std::size(words)];
            case 1: return digits(1 + random() % 20) + "," + digits(random() % 20) + "e" + std::to_string(static_cast<int>(random() % 700) - 350);
            default: return (random() % 4 == 0 ? "-" : "") + digits(1 + random() % 3) + "," + digits(random() % 12);
        }
    };
    auto count = [&](bool hours) -> std::string {
        switch (random() % 8) {
            case 0: return words[random() % std::size(words)];
            case 1: return std::to_string(static_cast<int32_t>(random()));
            case 2: return "$" + std::string(1, "0123456789ABCDEF"[random() % 16]) + "F";
            default: return std::to_string(hours ? static_cast<int>(random() % 300) : static_cast<int>(random() % 401) - 200);
        }
    };
    std::vector<std::vector<std::string>> clicks;
    std::string input;
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::string> click = {level(), count(false), count(true), level()};
        input += json::array({click[0], click[1], click[2], click[3]}).dump() + "\n";
        clicks.push_back(std::move(click));
    }
    auto runBoth = [&](const std::vector<std::string>& arguments, const std::string& stdinText) {
        const Outcome other = RunProgram(arguments, stdinText);
        wl::test::ChildOptions options = Options(Stream::Text(stdinText));
        options.environment = wl::test::EnvironmentWith({{"LC_ALL", "C"}});
        const wl::test::ChildResult ended = wl::test::RunChild(here, arguments, std::move(options));
        Outcome mine;
        mine.status = ended.exitCode;
        mine.out = ended.out;
        mine.err = ended.err;
        return std::make_pair(mine, other);
    };
    const auto [batchHere, batchOther] = runBoth({"--decimal-separator=,", "--thousand-separator= ", "--batch"}, input);
    EXPECT_EQ(batchOther.status, batchHere.status);
    EXPECT_EQ(batchOther.err, batchHere.err);
    ASSERT_EQ(Lines(batchOther.out).size(), clicks.size());
    if (batchOther.out != batchHere.out) {
        ADD_FAILURE() << "the --batch output differs";
        const std::vector<std::string> linesHere = Lines(batchHere.out);
        const std::vector<std::string> linesOther = Lines(batchOther.out);
        for (size_t i = 0, shown = 0; i < linesHere.size() && i < linesOther.size() && shown < 5; ++i) {
            if (linesHere[i] == linesOther[i]) continue;
            ++shown;
            ADD_FAILURE() << "line " << i + 1 << ": " << linesOther[i] << "\nhere: " << linesHere[i];
        }
    }
    for (size_t i = 0; i < clicks.size(); i += 150) {
        std::vector<std::string> arguments = {"--decimal-separator=,", "--trace", "--"};
        arguments.insert(arguments.end(), clicks[i].begin(), clicks[i].end());
        const auto [singleHere, singleOther] = runBoth(arguments, "");
        std::string what;
        for (const std::string& a : clicks[i]) what += "[" + a + "] ";
        EXPECT_EQ(singleOther.status, singleHere.status) << what;
        EXPECT_EQ(singleOther.out, singleHere.out) << what;
        EXPECT_EQ(singleOther.err, singleHere.err) << what;
    }
}

// The manual page as a reader sees it: the JSON it shows keeps every quote.
TEST(Cli, ManualPageShowsTheJsonAsWritten) {
    if (!wl::test::GroffInstalled()) GTEST_SKIP() << "groff is not installed";
    const std::string example =
        R"({"label10":"10 ч уровень составит 3,26 метров","label12":"9 ч уровень превысит 3 м","error":null})";
    // Plain text (no bold or underline sequences); in a terminal's width too, where the
    // shapes in running text must neither be stretched by justification nor hyphenated.
    for (const int width : {80, 200}) {
        const std::optional<std::string> rendered = wl::test::RenderedManual(WATERLEVEL_CALC_MANUAL, width);
        ASSERT_TRUE(rendered) << "groff " << WATERLEVEL_CALC_MANUAL;
        const std::string& page = *rendered;
        std::vector<std::string> shapes = {R"({"label10": ..., "label12": ..., "error": ...})",
                                           R"({"invalid_input": "line N: reason"})"};
        if (width >= 100) shapes.push_back(example);   // the example is one line of its own, 100 wide
        for (const std::string& shown : shapes) {
            EXPECT_NE(page.find(shown), std::string::npos) << width << " wide: " << shown << "\nnot in the page:\n" << page;
        }
    }
}

}  // namespace
