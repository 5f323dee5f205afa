// waterlevel-calc: the water-level calculation of the window, on the command line.

#include <cstdio>
#include <string>
#include <vector>

#include "batch.h"
#include "batch_threads.h"
#include "exit_status.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "single.h"
#include "standard_streams.h"

int main(int argc, char** argv) {
    using namespace wl::cli;
    wl::messages::SetUp();
    PrepareStandardStreams();
    const ParseResult parsed = ParseArguments(ProgramArguments(argc, argv));
    if (!parsed.options) {
        std::fprintf(stderr, "waterlevel-calc: %s\n%s", parsed.error.c_str(), UsageText().c_str());
        return kExitUsage;
    }
    const Options& options = *parsed.options;
    Output out(1);
    int status = kExitOk;
    switch (options.mode) {
    case Mode::Help: out.Write(HelpText()); break;
    case Mode::Version: out.Write(VersionText()); break;
    case Mode::Batch:
        status = RunBatch(0, out, ResolveFormat(options), stderr, options.jobs != 0 ? options.jobs : AvailableCpus());
        break;
    case Mode::Single: status = RunSingle(options, ResolveFormat(options), out, stderr); break;
    }
    return FinishOutput(out, status, stderr);
}
