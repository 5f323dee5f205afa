// The separators as the Windows locale interface gives them, in the user locale and
// the registry settings that number_format_cases.sh sets up for each run. The
// expected bytes come in WATERLEVEL_EXPECT_SEPARATORS as four hex bytes: decimal and
// thousands separator at start-up, then both after a settings change; the settings
// the script wrote come in WATERLEVEL_REGISTRY_SDECIMAL and _STHOUSAND.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "numtext/numtext.h"

namespace {

using wl::LocaleRead;
using wl::NumberFormat;

std::string Hex(char c) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(c));
    return b;
}

// Whether the user's setting NAME in the registry is still the one the script wrote
// (the environment variable VARIABLE; "-" for none written, which any content meets).
// Wine rewrites every setting of the user locale whenever a program of the prefix
// starts in another locale, and its own services start programs when they will, in
// the locale wine itself was started in: a run may then read the locale's defaults
// where the script had written its own. Such a run proves nothing either way.
bool RegistryStillHolds(const wchar_t* name, const wchar_t* variable) {
    wchar_t written[64] = {};
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(variable, written, 64);
    if (n >= 64 || (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)) return false;   // an empty value is one
    if (std::wstring(written) == L"-") return true;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    wchar_t held[64] = {};
    DWORD type = 0;
    DWORD size = sizeof held - sizeof(wchar_t);
    const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(held), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ && std::wstring(held) == written;
}

bool RegistryStillHoldsTheSettings() {
    return RegistryStillHolds(L"sDecimal", L"WATERLEVEL_REGISTRY_SDECIMAL") &&
           RegistryStillHolds(L"sThousand", L"WATERLEVEL_REGISTRY_STHOUSAND");
}

std::string Show(const NumberFormat& start, const NumberFormat& eight) {
    return Hex(start.DecimalSeparator) + " " + Hex(start.ThousandSeparator) + " " + Hex(eight.DecimalSeparator) +
           " " + Hex(eight.ThousandSeparator);
}

TEST(WindowsNumberFormat, UserLocale) {
    const char* expected = std::getenv("WATERLEVEL_EXPECT_SEPARATORS");
    if (expected == nullptr) GTEST_SKIP() << "run by number_format_cases.sh, which names the expected separators";
    const bool heldBefore = RegistryStillHoldsTheSettings();
    const NumberFormat start = wl::LoadNumberFormat(LocaleRead::StartUp);
    const NumberFormat eight = wl::LoadNumberFormat(LocaleRead::EightBit);
    const std::string got = Show(start, eight);
    if (!heldBefore || !RegistryStillHoldsTheSettings())
        GTEST_SKIP() << "registry settings rewritten by wine during the run";   // the script runs the case again
    // For the log of the run: the locale and what was read.
    std::printf("user locale %04lX, ANSI code page %u: read %s\n", static_cast<unsigned long>(GetUserDefaultLCID()),
                GetACP(), got.c_str());
    EXPECT_EQ(got, expected);
}

// The start-up read makes the user's default locale the thread's; the re-read after
// a settings change reads the thread's locale, whatever it has become since.
TEST(WindowsNumberFormat, ReReadUsesTheThreadLocale) {
    const LCID user = GetUserDefaultLCID();
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    const LCID english = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
    const LCID other = user == german ? english : german;
    ASSERT_NE(SetThreadLocale(other), 0);
    const NumberFormat start = wl::LoadNumberFormat(LocaleRead::StartUp);
    EXPECT_EQ(GetThreadLocale(), user);
    EXPECT_EQ(Show(start, start), Show(wl::LoadNumberFormatFrom("", LocaleRead::StartUp), start));

    ASSERT_NE(SetThreadLocale(other), 0);
    const NumberFormat eight = wl::LoadNumberFormat(LocaleRead::EightBit);
    EXPECT_EQ(GetThreadLocale(), other) << "the re-read leaves the thread locale alone";
    if (other == german) {
        EXPECT_EQ(Hex(eight.DecimalSeparator) + Hex(eight.ThousandSeparator), "2C2E");
    } else {
        EXPECT_EQ(Hex(eight.DecimalSeparator) + Hex(eight.ThousandSeparator), "2E2C");
    }
    SetThreadLocale(user);
}

// Locales by name read their own settings, without the user's registry overrides.
TEST(WindowsNumberFormat, NamedLocales) {
    const UINT codePage = GetACP();
    if (codePage != 1251 && codePage != 1252)
        GTEST_SKIP() << "the expected bytes are those of the ANSI code pages 1251 and 1252, not of " << codePage;
    struct Case {
        const char* name;
        const char* separators;   // start-up decimal, thousands; re-read decimal, thousands
    } cases[] = {
        {"en-US", "2E 2C 2E 2C"},
        {"de-DE", "2C 2E 2C 2E"},
        // U+00A0 for digit groups: the default at start-up, the byte A0 in both code pages.
        {"ru-RU", "2C 2C 2C A0"},
        {"fr-FR", "2C 2C 2C A0"},
        {"no-such-locale", "2E 2C 2E 2C"},
    };
    for (const Case& c : cases) {
        const LCID id = LocaleNameToLCID(std::wstring(c.name, c.name + std::string(c.name).size()).c_str(), 0);
        if (id == GetUserDefaultLCID()) continue;   // the user's registry settings would count
        EXPECT_EQ(Show(wl::LoadNumberFormatFrom(c.name, LocaleRead::StartUp),
                       wl::LoadNumberFormatFrom(c.name, LocaleRead::EightBit)),
                  c.separators)
            << c.name;
    }
    // A name that is not ASCII is no locale name.
    EXPECT_EQ(Show(wl::LoadNumberFormatFrom("ru-RU\xC3\xA9", LocaleRead::StartUp),
                   wl::LoadNumberFormatFrom("ru-RU\xC3\xA9", LocaleRead::EightBit)),
              "2E 2C 2E 2C");
}

}  // namespace
