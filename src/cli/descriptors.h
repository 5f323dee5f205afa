#pragma once

// The standard streams' descriptors on POSIX systems and on Windows: waiting on
// them, the reason of a failed write, and on POSIX systems where they stand in a file.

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

#if !defined(_WIN32)
// Where a descriptor stands in a regular file: its offset, the file's size, and
// whether it was opened to append (>>), where every write goes to the end.
struct FilePlace {
    unsigned long long offset = 0;
    unsigned long long size = 0;
    bool append = false;
};
// False where `fd` is no regular file (a pipe, a terminal) or the system does not
// tell where it stands.
bool PlaceInFile(int fd, FilePlace& place);
#endif

}  // namespace wl::cli
