// waterlevel-calc: the water-level calculation of the window, on the command line.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "batch.h"
#include "options.h"
#include "single.h"

int main(int argc, char** argv) {
    using namespace wl::cli;
    const ParseResult parsed = ParseArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "waterlevel-calc: %s\n%s", parsed.error.c_str(), UsageText().c_str());
        return kExitUsage;
    }
    const Options& options = *parsed.options;
    switch (options.mode) {
    case Mode::Help: std::fputs(HelpText().c_str(), stdout); return kExitOk;
    case Mode::Version: std::fputs(VersionText().c_str(), stdout); return kExitOk;
    case Mode::Batch:
        std::ios::sync_with_stdio(false);
        return RunBatch(std::cin, std::cout, ResolveFormat(options));
    case Mode::Single: break;
    }
    return RunSingle(options, ResolveFormat(options), stdout, stderr);
}
