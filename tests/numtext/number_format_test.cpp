// The separators read from real locales, generated with localedef into a cache
// directory beside the test program (LOCPATH points there).

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "localedef.h"
#include "numtext/numtext.h"

namespace {

using wl::LocaleRead;
using wl::NumberFormat;

std::string ExecutableDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "/tmp";
    std::string s(path, static_cast<size_t>(n));
    return s.substr(0, s.rfind('/'));
}

const std::string& LocaleDirectory() {
    static const std::string dir = [] {
        std::string d = ExecutableDirectory() + "/numtext-locales";
        mkdir(d.c_str(), 0755);
        return d;
    }();
    return dir;
}

// A locale source of our own: LC_NUMERIC only, with the given separators.
constexpr const char* kCustomSource =
    "comment_char %\n"
    "escape_char /\n"
    "LC_NUMERIC\n"
    "decimal_point \"<U0027>\"\n"
    "thousands_sep \"<U00010348>\"\n"
    "grouping 3;3\n"
    "END LC_NUMERIC\n";

// Makes `name` available under LOCPATH, generating it from the locale source
// `input` in `charset` when it is not there yet. Test programs may run at the same
// time: each generates into a directory of its own and renames it into place.
bool EnsureLocale(const std::string& name, const std::string& input, const std::string& charset) {
    const std::string target = LocaleDirectory() + "/" + name;
    const std::string marker = target + "/LC_NUMERIC";
    struct stat st;
    if (stat(marker.c_str(), &st) == 0) return true;

    std::string work = LocaleDirectory() + "/.work-XXXXXX";
    if (mkdtemp(work.data()) == nullptr) return false;
    std::string source = input;
    bool custom = false;
    if (input == "custom") {
        source = work + "/custom.src";
        FILE* f = std::fopen(source.c_str(), "w");
        if (f == nullptr) return false;
        std::fputs(kCustomSource, f);
        std::fclose(f);
        custom = true;
    }
    const std::string out = work + "/" + name;
    // Our own source defines LC_NUMERIC only, so localedef warns and needs -c.
    const std::string command = "localedef" + wl::test::LocaledefByteOrder() + (custom ? " -c" : "") + " -i '" +
                                source + "' -f '" + charset + "' '" + out + "' >/dev/null 2>&1";
    wl::test::Shell(command);
    const std::string outMarker = out + "/LC_NUMERIC";
    if (stat(outMarker.c_str(), &st) == 0) rename(out.c_str(), target.c_str());
    wl::test::Shell("rm -rf '" + work + "'");
    return stat(marker.c_str(), &st) == 0;
}

std::string Hex(char c) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(c));
    return b;
}

void ExpectFormat(const NumberFormat& got, char decimal, char thousand, const std::string& what) {
    EXPECT_EQ(Hex(got.DecimalSeparator), Hex(decimal)) << what << ": decimal separator";
    EXPECT_EQ(Hex(got.ThousandSeparator), Hex(thousand)) << what << ": thousands separator";
}

class NumberFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LOCPATH", "LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        }
        setenv("LOCPATH", LocaleDirectory().c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    void RequireLocale(const std::string& name, const std::string& input, const std::string& charset) {
        if (!EnsureLocale(name, input, charset)) missing_.push_back(name);
    }
    bool Missing() const { return !missing_.empty(); }
    std::string MissingText() const {
        std::string s = "cannot generate locale(s) with localedef:";
        for (const auto& m : missing_) s += " " + m;
        return s;
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::vector<std::string> missing_;
};

struct LocaleCase {
    const char* name;
    const char* input;      // localedef -i
    const char* charset;    // localedef -f
    char startDecimal, startThousand;   // the start-up read
    char eightDecimal, eightThousand;   // the re-read after a settings change
};

TEST_F(NumberFormatTest, SeparatorsOfGeneratedLocales) {
    const LocaleCase cases[] = {
        {"de_DE.UTF-8", "de_DE", "UTF-8", ',', '.', ',', '.'},
        {"en_US.UTF-8", "en_US", "UTF-8", '.', ',', '.', ','},
        // The group separator is U+202F, three bytes in UTF-8 (E2 80 AF).
        {"ru_RU.UTF-8", "ru_RU", "UTF-8", ',', ',', ',', '\xE2'},
        {"fr_FR.UTF-8", "fr_FR", "UTF-8", ',', ',', ',', '\xE2'},
        // Code page 1251 spells the no-break space as the byte A0.
        {"ru_RU.CP1251", "ru_RU", "CP1251", ',', ',', ',', '\xA0'},
        // Apostrophe as decimal point; a group separator of four bytes (U+10348).
        {"xx_XX.UTF-8", "custom", "UTF-8", '\'', ',', '\'', ','},
    };
    for (const auto& c : cases) RequireLocale(c.name, c.input, c.charset);
    if (Missing()) GTEST_SKIP() << MissingText();
    for (const auto& c : cases) {
        ExpectFormat(wl::LoadNumberFormatFrom(c.name, LocaleRead::StartUp), c.startDecimal, c.startThousand,
                     std::string(c.name) + " at start-up");
        ExpectFormat(wl::LoadNumberFormatFrom(c.name, LocaleRead::EightBit), c.eightDecimal, c.eightThousand,
                     std::string(c.name) + " after a settings change");
    }
}

TEST_F(NumberFormatTest, BuiltInAndMissingLocalesGiveTheDefaults) {
    // C has "." and an empty group separator; POSIX is the same locale.
    for (const char* name : {"C", "POSIX", "xx_YY.UTF-8", "no-such-locale", "de_DE.NOSUCHCODESET"}) {
        for (auto read : {LocaleRead::StartUp, LocaleRead::EightBit}) {
            ExpectFormat(wl::LoadNumberFormatFrom(name, read), '.', ',', name);
        }
    }
}

TEST_F(NumberFormatTest, UserLocaleResolvesLcAllOverLcNumericOverLang) {
    RequireLocale("de_DE.UTF-8", "de_DE", "UTF-8");
    RequireLocale("en_US.UTF-8", "en_US", "UTF-8");
    RequireLocale("ru_RU.CP1251", "ru_RU", "CP1251");
    if (Missing()) GTEST_SKIP() << MissingText();

    struct Env {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        char startDecimal, startThousand, eightDecimal, eightThousand;
    };
    const Env cases[] = {
        {"de_DE.UTF-8", "en_US.UTF-8", "ru_RU.CP1251", ',', '.', ',', '.'},
        {nullptr, "en_US.UTF-8", "de_DE.UTF-8", '.', ',', '.', ','},
        {"", "en_US.UTF-8", "de_DE.UTF-8", '.', ',', '.', ','},     // an empty LC_ALL does not count
        {nullptr, nullptr, "de_DE.UTF-8", ',', '.', ',', '.'},
        {nullptr, "", "ru_RU.CP1251", ',', ',', ',', '\xA0'},
        {nullptr, nullptr, "ru_RU.CP1251", ',', ',', ',', '\xA0'},
        {nullptr, nullptr, nullptr, '.', ',', '.', ','},            // nothing set: the C locale
        {nullptr, nullptr, "xx_YY.UTF-8", '.', ',', '.', ','},      // cannot be loaded
        {nullptr, "xx_YY.UTF-8", "de_DE.UTF-8", '.', ',', '.', ','},
        {"C", "de_DE.UTF-8", "de_DE.UTF-8", '.', ',', '.', ','},
    };
    auto set = [](const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    for (const auto& e : cases) {
        set("LC_ALL", e.lcAll);
        set("LC_NUMERIC", e.lcNumeric);
        set("LANG", e.lang);
        const std::string what = std::string("LC_ALL=") + (e.lcAll ? e.lcAll : "(unset)") +
                                 " LC_NUMERIC=" + (e.lcNumeric ? e.lcNumeric : "(unset)") +
                                 " LANG=" + (e.lang ? e.lang : "(unset)");
        ExpectFormat(wl::LoadNumberFormat(), e.startDecimal, e.startThousand, what + " at start-up");
        ExpectFormat(wl::LoadNumberFormat(LocaleRead::EightBit), e.eightDecimal, e.eightThousand,
                     what + " after a settings change");
        ExpectFormat(wl::LoadNumberFormatFrom("", LocaleRead::StartUp), e.startDecimal, e.startThousand,
                     what + " by the empty name");
    }
}

TEST_F(NumberFormatTest, ReadingLeavesTheGlobalLocaleAlone) {
    RequireLocale("de_DE.UTF-8", "de_DE", "UTF-8");
    if (Missing()) GTEST_SKIP() << MissingText();
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::string before = setlocale(LC_ALL, nullptr);
    ExpectFormat(wl::LoadNumberFormat(), ',', '.', "de_DE.UTF-8");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
    EXPECT_EQ(localeconv()->decimal_point, std::string("."));
}

}  // namespace
