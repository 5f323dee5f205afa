#include "descriptors.h"

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wl::cli {

#if defined(_WIN32)

bool ReadableNow(int fd) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return true;   // the read tells what is wrong
    switch (GetFileType(handle)) {
        case FILE_TYPE_PIPE: {
            DWORD available = 0;
            if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0) return available > 0;
            // A pipe whose writer is gone: its end can be read at once. Any other
            // failure (a pipe the system cannot peek into) counts as waiting, so
            // that the answers so far go out first.
            return GetLastError() == ERROR_BROKEN_PIPE;
        }
        case FILE_TYPE_CHAR: return false;   // a console: the user may take a while
        default: return true;                // a file
    }
}

bool WaitUntilReady(int, bool) { return true; }

int WriteError() {
    // The C runtime reports a write into a pipe whose reader is gone as EINVAL;
    // for the program it is the POSIX case of EPIPE. Windows says ERROR_NO_DATA
    // there, wine ERROR_PIPE_NOT_CONNECTED.
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED) return EPIPE;
    return errno != 0 ? errno : EIO;
}

#else

bool ReadableNow(int fd) {
    pollfd ready{fd, POLLIN, 0};
    int n;
    do n = ::poll(&ready, 1, 0);
    while (n < 0 && errno == EINTR);
    return n != 0;   // on a failed poll, the read itself tells what is wrong
}

bool WaitUntilReady(int fd, bool forWriting) {
    pollfd ready{fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

int WriteError() { return errno != 0 ? errno : EIO; }

bool PlaceInFile(int fd, FilePlace& place) {
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return false;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    const int flags = fcntl(fd, F_GETFL);
    place.offset = static_cast<unsigned long long>(at);
    place.size = static_cast<unsigned long long>(file.st_size);
    place.append = flags != -1 && (flags & O_APPEND) != 0;
    return true;
}

#endif

}  // namespace wl::cli
