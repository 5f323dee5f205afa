/*
 * Sends text to a descriptor through one buffer: Write fills it, Flush empties it, and WriteOut
 * alone calls write and sets error_, which stops all later output. No destructor flushes, so
 * FinishOutput or Flush must come last or the buffered tail is lost.
 */
#include "output.h"

#include <cerrno>
#include <cstring>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "descriptors.h"
#include "exit_status.h"
#include "messages.h"

namespace wl::cli {

// A block size of 0 becomes 1.
Output::Output(int fd, size_t blockSize) : fd_(fd), blockSize_(blockSize > 0 ? blockSize : 1) {
    buffer_.reserve(blockSize_);
}

void Output::Write(std::string_view text) {
    if (Failed()) return;
    if (buffer_.size() + text.size() <= blockSize_) {
        buffer_.append(text);
        if (buffer_.size() == blockSize_) Flush();
        return;
    }
    // What is buffered goes out first to keep the order. With a block of 10, 7 buffered and 5 new,
    // the 7 are written and the 5 buffered.
    Flush();
    if (text.size() >= blockSize_) {
        WriteOut(text.data(), text.size());   // a text of a block or more goes out as it is
    } else {
        buffer_.append(text);
    }
}

bool Output::Flush() {
    if (!buffer_.empty()) {
        WriteOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    return !Failed();
}

void Output::WriteOut(const char* data, size_t size) {
    while (size > 0 && !Failed()) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {   // a descriptor left non-blocking
                if (WaitUntilReady(fd_, true)) continue;
            }
            error_ = WriteError();
        } else if (n == 0) {
            error_ = EIO;   // nothing written and no reason given: no progress is possible
        } else {
            // write may take only part of the data; the loop continues with the rest.
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
}

int FinishOutput(Output& out, int status, std::FILE* err) {
    if (out.Flush()) return status;
    if (out.Error() != EPIPE) {
        const std::string message = messages::Fill(_("cannot write the output: %s"), {std::strerror(out.Error())});
        std::fprintf(err, "waterlevel-calc: %s\n", message.c_str());
    }
    return kExitIoError;
}

}  // namespace wl::cli
