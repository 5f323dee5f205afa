#include "batch.h"

#include "batch_one_thread.h"
#include "batch_threads.h"

namespace wl::cli {

int RunBatch(int in, Output& out, const NumberFormat& format, std::FILE* err, unsigned jobs) {
    while (jobs > 1) {
        unsigned started = 0;
        if (const auto status = RunBatchOnThreads(in, out, format, err, jobs, started)) return *status;
        // The system gave no more threads than `started` (a 32-bit process has room for
        // some hundreds of stacks, not for 1024), and the stacks of those that started
        // would leave no room for the lines: nothing is read yet, so half as many answer.
        jobs = started / 2;
    }
    return RunBatchOnOneThread(in, out, format, err);
}

}  // namespace wl::cli
