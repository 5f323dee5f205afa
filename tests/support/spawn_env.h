#pragma once

// What a program under test is started with: which program, its environment in one
// locale only, and the NULL-terminated pointer arrays that posix_spawn and execve take.

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace wl::test {

// This process's environment without its locale variables (LC_*, LANG, LANGUAGE) and
// with LC_ALL=`locale` in their place, so that no setting of the test's own user
// reaches the program.
inline std::vector<std::string> EnvironmentInLocale(const std::string& locale) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0 || entry.rfind("LANGUAGE=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("LC_ALL=" + locale);
    return env;
}

// The program under test: `builtHere`, or the one that the environment variable
// WATERLEVEL_CALC names (such as a wrapper that runs the Windows build under wine).
inline const char* ProgramUnderTest(const char* builtHere) {
    const char* named = std::getenv("WATERLEVEL_CALC");
    return named != nullptr && *named != '\0' ? named : builtHere;
}

// Pointers to the strings, followed by a null pointer; valid while `strings` is unchanged.
inline std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace wl::test
