#pragma once

// --batch over several threads: lines answered in parallel, written in input order.

#include <cstdio>
#include <optional>

#include "numtext/numtext.h"
#include "output.h"

namespace wl::cli {

// The CPUs this process may run on (its affinity mask where the system has one), at
// least 1: the number of threads --batch answers with unless --jobs says otherwise.
unsigned AvailableCpus();

// RunBatch with `jobs` threads answering (jobs >= 2). The main thread reads the lines
// and hands them out in chunks as they were read (it only copies them and counts their
// line breaks), and is itself one of the `jobs`: while it may read no further ahead,
// or waits for the answers to go out, it answers chunks too, and once the input ends
// it answers alongside the others. The answers are written chunk after chunk in input
// order, by the thread that answered the next chunk to go out, so that the output is
// byte for byte what one thread writes. At most kChunksPerJob chunks, kLinesPerJob
// lines and kBytesPerJob bytes of lines and answers per thread (kMostChunks,
// kMostLines and kMostBytes in all) are read and not yet written: the memory stays
// the same however long the input. Before the reader would wait for more input, every
// line read so far is answered and written out, as with one thread. A failed write
// ends the reading; nothing is written after it. Returns the exit status, or nothing
// when the system gave fewer threads than `jobs`: then nothing is read, and `started`
// is the count of those that could start, the reader with them.
std::optional<int> RunBatchOnThreads(int in, Output& out, const NumberFormat& format, std::FILE* err, unsigned jobs,
                                     unsigned& started);

}  // namespace wl::cli
