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

// RunBatch with `jobs` threads answering (jobs >= 2), this thread one of them. Every
// thread takes whatever is to be done: the next chunk of lines to answer, the reading
// of the next chunk (one thread at a time; it only copies the lines and counts their
// line breaks), the writing of the answers in input order (one thread at a time, the
// one that answered the next chunk to go out, all the chunks answered in order from
// there at once), or again a chunk whose thread has been held off its CPU for far
// longer than a chunk takes; so the output is byte for byte what one thread writes, and
// no thread stops the others for longer than its own turn of reading or writing. At
// most kChunksPerJob chunks, kLinesPerJob lines and kBytesPerJob bytes of lines and
// answers per thread (kMostChunks, kMostLines and kMostBytes in all), and one chunk
// more, are read and not yet written, and a quarter of those bytes more in the write
// under way: the memory stays the same however long the input. Before the input is waited for, every line read so far is answered and
// written out, as with one thread. A failed write ends the reading; nothing is written
// after it. Returns the exit status, or nothing when the system gave fewer threads
// than `jobs`: then nothing is read, and `started` is the count of those that could
// start, this one with them.
std::optional<int> RunBatchOnThreads(int in, Output& out, const NumberFormat& format, std::FILE* err, unsigned jobs,
                                     unsigned& started);

}  // namespace wl::cli
