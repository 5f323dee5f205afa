// waterlevel-calc --batch fed with any bytes: every line gets exactly one answer,
// a JSON object of its own, and the program never crashes. Its peak memory does
// not grow with the number of lines.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "case_count.h"
#include "child_process.h"
#include "proc_counters.h"
#include "sanitized_build.h"

namespace {

using nlohmann::json;

// The program under test (WATERLEVEL_CALC may name another build of it).
const char* const kProgram = wl::test::ProgramUnderTest(WATERLEVEL_CALC_PROGRAM);

// What a run of the program may take: only a program that hangs reaches it (the
// longest run here takes about a second, some twenty times that under the sanitizers
// or an emulator), and then the test says so, well before ctest's own timeout.
constexpr int kDeadlineMs = 60000;

struct Outcome {
    int status = -1;          // exit status, or 1000 + signal
    std::string out;
};

// Writes `content` into a new temporary file and returns its name.
std::string TempFile(const std::string& content) {
    char name[] = "/tmp/waterlevel-batch-torture-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    size_t done = 0;
    while (fd >= 0 && done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    EXPECT_EQ(done, content.size());
    if (fd >= 0) close(fd);
    return name;
}

// Runs `waterlevel-calc --decimal-separator=, --batch` in the C locale on the file
// `inputPath`, its standard output taken whole.
Outcome RunBatch(const std::string& inputPath) {
    wl::test::ChildOptions options;
    options.in = wl::test::Stream::File(inputPath);
    options.err = wl::test::Stream::Inherit();
    options.environment = wl::test::EnvironmentInLocale("C");
    options.timeoutMs = kDeadlineMs;
    const wl::test::ChildResult ended =
        wl::test::RunChild(kProgram, {"--decimal-separator=,", "--batch"}, std::move(options));
    Outcome run;
    EXPECT_TRUE(ended.started) << ended.why;
    if (ended.started) {
        EXPECT_FALSE(ended.timedOut) << "the program did not end within " << kDeadlineMs / 1000 << " s";
        EXPECT_TRUE(ended.Exited()) << "the program did not exit by itself: " << ended.How();
        run.status = ended.Status();
    }
    run.out = ended.out;
    return run;
}

// What a line is expected to be answered with.
enum class Expect { Click, Invalid, Either };

struct Line {
    std::string bytes;   // without its line break
    Expect expect;
    const char* what;
};

std::vector<Line> TortureLines() {
    const std::string click = R"(["1", "10", "5", "1,5"])";
    std::vector<Line> lines = {
        {click, Expect::Click, "an ordinary click"},
        {"", Expect::Invalid, "an empty line"},
        {"\r", Expect::Invalid, "a lone carriage return"},
        {"   ", Expect::Invalid, "blanks only"},
        {std::string(1, '\0'), Expect::Invalid, "a NUL byte"},
        {std::string(1000, '\0'), Expect::Invalid, "NUL bytes"},
        {click + std::string(1, '\0'), Expect::Invalid, "a NUL byte after the array"},
        {std::string("[\"1\0\", \"10\", \"5\", \"1,5\"]", 23), Expect::Invalid, "a raw NUL byte in a string"},
        {R"(["1\u0000", "10", "5\u0000", "1,5"])", Expect::Click, "escaped NUL characters"},
        {"[\"1\xff\", \"10\", \"5\", \"1,5\"]", Expect::Invalid, "a byte that is never UTF-8"},
        {"[\"\xc0\xaf\", \"10\", \"5\", \"1,5\"]", Expect::Invalid, "an overlong form"},
        {"[\"\xed\xa0\x80\", \"10\", \"5\", \"1,5\"]", Expect::Invalid, "an encoded surrogate"},
        {"[\"\xf4\x90\x80\x80\", \"10\", \"5\", \"1,5\"]", Expect::Invalid, "beyond U+10FFFF"},
        {"[\"\xe2\x82\", \"10\", \"5\", \"1,5\"]", Expect::Invalid, "a sequence cut short"},
        {"\x80\x80\x80", Expect::Invalid, "continuation bytes alone"},
        {"[\"\xd0", Expect::Invalid, "a sequence cut by the line's end"},
        {R"(["\ud800", "10", "5", "1,5"])", Expect::Invalid, "an escaped lone surrogate"},
        {R"(["\ud83d\ude00", "10", "5", "1,5"])", Expect::Click, "an escaped surrogate pair"},
        {R"(["\ud83d", "10", "5", "1,5"])", Expect::Invalid, "an escaped high surrogate alone"},
        {R"(["1", "10", "5", "\x"])", Expect::Invalid, "a bad escape"},
        {R"([])", Expect::Invalid, "an empty array"},
        {R"(["1"])", Expect::Invalid, "one element"},
        {R"(["1", "10", "5"])", Expect::Invalid, "three elements"},
        {R"(["1", "10", "5", "1,5", "2"])", Expect::Invalid, "five elements"},
        {R"([1, 10, 5, 1.5])", Expect::Invalid, "numbers"},
        {R"(["1", "10", 5, "1,5"])", Expect::Invalid, "a number among the strings"},
        {R"(["1", "10", "5", true])", Expect::Invalid, "a boolean"},
        {R"([null, "10", "5", "1,5"])", Expect::Invalid, "null"},
        {R"(["1", {"a": "10"}, "5", "1,5"])", Expect::Invalid, "an object inside"},
        {R"(["1", ["10"], "5", "1,5"])", Expect::Invalid, "an array inside"},
        {R"({"0": "1", "1": "10", "2": "5", "3": "1,5"})", Expect::Invalid, "an object"},
        {R"({})", Expect::Invalid, "an empty object"},
        {"42", Expect::Invalid, "a number"},
        {"-1.5e300", Expect::Invalid, "a number with an exponent"},
        {"1e999999", Expect::Invalid, "a number beyond the double range"},
        {"\"1\"", Expect::Invalid, "a string"},
        {"true", Expect::Invalid, "a boolean alone"},
        {"null", Expect::Invalid, "null alone"},
        {click + click, Expect::Invalid, "two arrays"},
        {click + ",", Expect::Invalid, "a trailing comma"},
        {R"(["1", "10", "5", "1,5",])", Expect::Invalid, "a comma before the bracket"},
        {R"(["1" "10" "5" "1,5"])", Expect::Invalid, "no commas"},
        {R"(["1", "10", "5", "1,5")", Expect::Invalid, "no closing bracket"},
        {"[\"1\", \"10\", \"5\", \"1,5", Expect::Invalid, "a string not closed"},
        {"\xef\xbb\xbf" + click, Expect::Either, "a byte order mark"},
        {"\t " + click + " \t\r", Expect::Click, "white space around the array"},
        {"/* c */" + click, Expect::Invalid, "a comment"},
        {std::string(100000, '['), Expect::Invalid, "deeply nested arrays, not closed"},
        {std::string(50000, '[') + std::string(50000, ']'), Expect::Invalid, "deeply nested arrays"},
        {"[" + std::string(50000, '{') , Expect::Invalid, "deeply nested objects"},
        {"[\"<b>1</b>\", \"$(reboot)\", \"5; rm -rf /\", \"%s%n\"]", Expect::Click, "markup and commands as texts"},
        {R"(["1e400", "10", "5", "1"])", Expect::Click, "an overflow"},
        {R"(["NaN", "10", "1", "1"])", Expect::Click, "an invalid operation"},
        {R"(["1", "1", "2147483647", "1e308"])", Expect::Click, "the largest number of hours"},
        {"[\"" + std::string(10 * 1000 * 1000, '7') + "\", \"10\", \"5\", \"1,5\"]", Expect::Click,
         "a 10 MB text"},
        {std::string(10 * 1000 * 1000, '\xff'), Expect::Invalid, "10 MB of bytes that are never UTF-8"},
        {std::string(10 * 1000 * 1000, '['), Expect::Invalid, "10 MB of opening brackets"},
        {"[\"" + std::string(10 * 1000 * 1000, ' '), Expect::Invalid, "10 MB of an unclosed string"},
        {click, Expect::Click, "an ordinary click after the huge lines"},
    };

    // Byte soup: every byte but the line break, and soup from JSON's own characters.
    std::mt19937 random(20261221);
    const std::string jsonish = "[]{}\",:\\u0123456789abcdefEe.+- \t\r\"\"\"";
    for (int i = 0; i < 3000; ++i) {
        const size_t length = random() % (i % 10 == 0 ? 2000 : 60);
        std::string soup;
        for (size_t k = 0; k < length; ++k) {
            char c;
            if (i % 2 == 0) {
                do c = static_cast<char>(random() & 0xFF);
                while (c == '\n');
            } else {
                c = jsonish[random() % jsonish.size()];
            }
            soup += c;
        }
        if (i % 3 == 0) soup = "[\"" + soup;   // start like a click
        lines.push_back({soup, Expect::Either, "byte soup"});
    }
    // Clicks damaged by one byte.
    for (int i = 0; i < 1000; ++i) {
        std::string damaged = R"(["1,25", "-10", "$7F", "0,5"])";
        char c;
        do c = static_cast<char>(random() & 0xFF);
        while (c == '\n');
        damaged[random() % damaged.size()] = c;
        lines.push_back({damaged, Expect::Either, "a damaged click"});
    }
    lines.push_back({click, Expect::Click, "the last line, without a line break"});
    return lines;
}

TEST(BatchTorture, AnswersEveryLineOfAnyBytes) {
    const std::vector<Line> lines = TortureLines();
    std::string input;
    for (size_t i = 0; i < lines.size(); ++i) {
        input += lines[i].bytes;
        if (i + 1 < lines.size()) input += '\n';
    }
    const std::string path = TempFile(input);
    input.clear();
    input.shrink_to_fit();
    const Outcome run = RunBatch(path);
    unlink(path.c_str());
    const std::string& output = run.out;
    EXPECT_EQ(run.status, 2);

    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    std::vector<std::string> answers;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        answers.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(answers.size(), lines.size()) << "one answer per line";
    size_t clicks = 0;
    size_t invalid = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        const std::string shown = answers[i].size() > 300 ? answers[i].substr(0, 300) + "..." : answers[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + " (" + lines[i].what + "): " + shown);
        json answer;
        ASSERT_NO_THROW(answer = json::parse(answers[i])) << "not valid JSON";
        ASSERT_TRUE(answer.is_object());
        const bool isClick = answer.size() == 3 && answer.contains("label10") && answer.contains("label12") &&
                             answer.contains("error");
        const bool isInvalid = answer.size() == 1 && answer.contains("invalid_input") &&
                               answer["invalid_input"].is_string() &&
                               answer["invalid_input"].get<std::string>().rfind(
                                   "line " + std::to_string(i + 1) + ": ", 0) == 0;
        ASSERT_TRUE(isClick || isInvalid) << "neither a click's answer nor an invalid line's";
        if (lines[i].expect == Expect::Click) {
            EXPECT_TRUE(isClick);
        }
        if (lines[i].expect == Expect::Invalid) {
            EXPECT_TRUE(isInvalid);
        }
        if (isClick) {
            ++clicks;
            for (const char* key : {"label10", "label12", "error"}) {
                EXPECT_TRUE(answer[key].is_string() || answer[key].is_null()) << key;
            }
            // Exactly one of a level text and a failure.
            EXPECT_NE(answer["label10"].is_null(), answer["error"].is_null());
        } else {
            ++invalid;
        }
    }
    // The soup reaches both kinds of answer.
    EXPECT_GT(clicks, 20u);
    EXPECT_GT(invalid, 1000u);
    EXPECT_EQ(answers.back(), answers.front());
}

// Ordinary line `i`: clicks of every kind, failures included, with texts that vary.
std::string OrdinaryLine(size_t i) {
    const size_t k = i % 997;
    return "[\"" + std::to_string(k % 50) + "," + std::to_string(k) + "\", \"" +
           std::to_string(static_cast<long>(k % 41) - 20) + "\", \"" + std::to_string(k % 40) + "\", \"" +
           (k % 101 == 0 ? std::string("abc") : std::to_string(k % 60)) + "\"]\n";
}

// Short line `i`: three bytes, whose answer (an invalid line's) is some fifteen times
// that: what bounds the memory here is the count of the lines in flight, not their bytes.
std::string ShortLine(size_t) { return "[]\n"; }

// Long line `i`: 50 000 bytes, a slow click (2^31-1 hours) whose threshold, blanks
// after a digit, comes back whole in its answer: what bounds the memory here is the
// lines' bytes, and the threads answering, not the reading, hold the others up, so
// that the program lets in all it may.
std::string LongLine(size_t i) {
    return "[\"1\", \"-1\", \"2147483647\", \"" + std::to_string(i % 10) + std::string(50000 - 33, ' ') + "\"]\n";
}

// The threads --batch runs by default: one per CPU this process may run on.
long ThreadsOfTheDefault() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

struct Measured {
    bool timedOut = false;   // killed at the deadline
    int status = -1;
    size_t answers = 0;
    long peakKb = -1;
};

// Feeds `count` lines made by `line` through a pipe and reads every answer; then,
// with the input still open, takes the program's peak memory from /proc. (The peak of
// the program alone: a child's ru_maxrss also holds the memory of the process it was
// started from, up to the exec.) The lines are made beforehand and kept coming through
// a pipe of 1 MB, so that the program never finds its input empty (it would write out
// and flush all it holds first). The answers are left unread at first, until the
// program takes no more input for half a second or all of it is written, then read
// slowly for a while (a piece every 4 ms, 100 pieces): so every run holds as many
// lines as the program lets in, whichever of its threads is held up writing meanwhile,
// and a program that lets in every line holds all of them, whatever the speed of the
// machine.
Measured MeasureLines(size_t count, std::string (*line)(size_t), const char* jobs) {
    Measured m;
    signal(SIGPIPE, SIG_IGN);   // should the program end early, writing fails instead
    std::string input;
    for (size_t i = 0; i < count; ++i) input += line(i);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return m;
    }
    (void)fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);   // (the most that an unprivileged process may ask)
    wl::test::ChildOptions options;
    options.in = wl::test::Stream::Inherit();
    options.descriptors = {{0, ends[0]}};
    options.out = wl::test::Stream::Pipe();
    options.err = wl::test::Stream::Inherit();
    options.timeoutMs = kDeadlineMs;
    std::vector<std::string> arguments = {"--decimal-separator=,", "--batch"};
    if (*jobs != '\0') arguments.push_back(jobs);
    wl::test::Child child(kProgram, arguments, std::move(options));
    close(ends[0]);
    if (!child.Started()) {
        close(ends[1]);
        ADD_FAILURE() << child.Why();
        return m;
    }
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (size_t done = 0; done < input.size();) {
            const ssize_t n = write(ends[1], input.data() + done, input.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        written = true;
    });
    // Whether the program has taken all that is in the pipe, within `ms`.
    const auto taken = [&](int ms) {
        return wl::test::WaitUntil(
            [&] {
                int unread = 0;
                return ioctl(ends[1], FIONREAD, &unread) != 0 || unread == 0;
            },
            ms);
    };
    while (!written && taken(500)) {
    }
    std::string answers;
    for (int piece = 0; piece < 100 && m.answers < count && child.Read(answers); ++piece) {
        m.answers += static_cast<size_t>(std::count(answers.begin(), answers.end(), '\n'));
        answers.clear();
        usleep(4000);
    }
    while (m.answers < count && child.Read(answers)) {
        m.answers += static_cast<size_t>(std::count(answers.begin(), answers.end(), '\n'));
        answers.clear();
    }
    writer.join();
    m.peakKb = wl::test::PeakResidentKb(child.Pid());
    close(ends[1]);
    while (child.Read(answers)) answers.clear();
    const wl::test::ChildResult ended = child.Wait();
    m.timedOut = ended.timedOut;
    m.status = ended.Status();
    return m;
}

// Peak resident memory for many lines, against that for fewer: within 4 MB (the heaps
// of a thread per CPU, on a machine busy with other work, vary by some 3 MB from run to
// run; a window that no longer bounds the lines or the bytes grows by 10 MB and more
// from a million lines to three); for three million ordinary lines against a million, as many
// short ones (whose answers are many times their size), and 2000 long ones (100 MB
// in all) against 100. (Fewer is too few: with every CPU's thread answering, a
// hundred thousand short lines end before the lines and answers in flight reach
// what the program lets in, some 3 MB below the plateau that a million and three
// million lines reach alike.) The smaller run is long enough for every thread of --batch to
// have answered lines and to fill what the program lets in, so that both runs hold
// the same threads' stacks and allocator arenas, and what differs is the lines.
TEST(BatchTorture, MemoryDoesNotGrowWithTheLines) {
    if (WL_SANITIZED_BUILD) {
        GTEST_SKIP() << "a sanitizer build holds freed memory back; its peak memory says nothing here";
    }
    const size_t many = wl::test::CaseCount(1000 * 1000, "lines of the large run");
    const struct {
        const char* what;
        std::string (*line)(size_t);
        int status;
        size_t lines;
        size_t fewer;
        const char* jobs;  // "": one thread per CPU, the default
        long threads;
    } kinds[] = {
        {"ordinary", OrdinaryLine, 0, 3 * many, many, "", ThreadsOfTheDefault()},
        {"short", ShortLine, 2, 3 * many, many, "", ThreadsOfTheDefault()},
        // Not fewer under an emulator: the smaller run holds more bytes than the program
        // lets in at once (2 MB on two threads, whose heaps are all there are). That it
        // lets in no more is held by Cli.BatchWithJobsReadsNoFurtherThanItHoldsWhileTheOutputWaits.
        {"long", LongLine, 0, 2000, 100, "--jobs=2", 2},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(std::string(kind.what) + " lines");
        const size_t lines = kind.lines;
        const size_t fewer = kind.fewer;
        const Measured small = MeasureLines(fewer, kind.line, kind.jobs);
        ASSERT_FALSE(small.timedOut) << "the program did not end within " << kDeadlineMs / 1000 << " s";
        EXPECT_EQ(small.status, kind.status);
        EXPECT_EQ(small.answers, fewer);
        const Measured large = MeasureLines(lines, kind.line, kind.jobs);
        ASSERT_FALSE(large.timedOut) << "the program did not end within " << kDeadlineMs / 1000 << " s";
        EXPECT_EQ(large.status, kind.status);
        EXPECT_EQ(large.answers, lines);
        ASSERT_GT(small.peakKb, 0) << "no VmHWM in /proc";
        ASSERT_GT(large.peakKb, 0) << "no VmHWM in /proc";
        // What the program lets in (a megabyte of lines and answers a thread, 32 MB at
        // most) may be full in one run and not in the other: on a busy machine the reader
        // of the answers falls behind. Beyond it, the heaps of a thread per CPU vary from
        // run to run by some megabytes. Lines read ahead without bound would add tens of
        // megabytes between the two runs.
        const long allowed = 8192 + 1024 * std::min(kind.threads, 32L);
        std::printf("%s lines: peak resident memory (VmHWM) %ld KB for %zu lines, %ld KB for %zu lines "
                    "(allowed: %ld +- %ld KB)\n",
                    kind.what, small.peakKb, fewer, large.peakKb, lines, small.peakKb, allowed);
        RecordProperty(std::string("peak_kb_fewer_") + kind.what + "_lines", std::to_string(small.peakKb));
        RecordProperty(std::string("peak_kb_many_") + kind.what + "_lines", std::to_string(large.peakKb));
        EXPECT_LE(large.peakKb, small.peakKb + allowed)
            << "the peak memory grew with the lines: more lines in flight than the program should let in";
        EXPECT_GE(large.peakKb, small.peakKb - allowed) << "the peak memory of the smaller run was the larger";
    }
}

}  // namespace
