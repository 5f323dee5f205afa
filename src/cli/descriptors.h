#pragma once

// The standard streams' descriptors on POSIX systems and on Windows: waiting on
// them, and the reason of a failed write.

namespace wl::cli {

// Whether reading `fd` would return at once: data, the end, or an error to report.
bool ReadableNow(int fd);

// Waits until `fd`, left non-blocking by whoever started the program, can be read
// (or written, with `forWriting`). Returns false when waiting itself fails. Windows
// has no non-blocking descriptors: there it returns at once.
bool WaitUntilReady(int fd, bool forWriting);

// The errno value of a write that has just failed; on Windows a pipe without a
// reader gives EPIPE, as on POSIX systems.
int WriteError();

}  // namespace wl::cli
