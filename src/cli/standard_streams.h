#pragma once

// What the program gets from and gives to its system, the same bytes everywhere:
// its arguments as UTF-8 texts, and standard streams that carry bytes unchanged.

#include <string>
#include <vector>

namespace wl::cli {

// The arguments after the program's name, as UTF-8. On Windows they come from the
// UTF-16 command line (argv holds them in the ANSI code page, where "абв" may
// arrive as "???"); a lone surrogate there becomes U+FFFD. Elsewhere they are the
// bytes of argv.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes standard input, output and error carry bytes unchanged. On Windows the C
// runtime opens them in text mode, which writes "\n" as "\r\n" and ends input at a
// byte 1A: they are switched to binary. A console shows the program's UTF-8 when
// its code pages are UTF-8 for the program's run; they are set back at exit.
void PrepareStandardStreams();

}  // namespace wl::cli
