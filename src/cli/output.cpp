#include "output.h"

#include <cerrno>
#include <cstring>
#if defined(_WIN32)
#include <io.h>
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

#include <climits>

#include "descriptors.h"
#include "exit_status.h"
#include "messages.h"

namespace wl::cli {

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
    Flush();
    if (text.size() >= blockSize_) {
        WriteOut(text.data(), text.size());   // a text of a block or more goes out as it is
    } else {
        buffer_.append(text);
    }
}

void Output::Write(const std::string_view* texts, size_t count) {
    if (Failed()) return;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += texts[i].size();
    if (buffer_.size() + total < blockSize_) {
        for (size_t i = 0; i < count; ++i) buffer_.append(texts[i]);
        return;
    }
    Flush();
    WriteOut(texts, count);
}

bool Output::Flush() {
    if (!buffer_.empty()) {
        WriteOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    return !Failed();
}

void Output::NothingWritten(ssize_t n) {
    if (n < 0) {
        if (errno == EINTR) return;
        // A descriptor left non-blocking: written again once it is ready.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilReady(fd_, true)) return;
        error_ = WriteError();
    } else {
        error_ = EIO;   // nothing written and no reason given: no progress is possible
    }
}

void Output::WriteOut(const char* data, size_t size) {
    while (size > 0 && !Failed()) {
        const ssize_t n = ::write(fd_, data, size);
        if (n <= 0) {
            NothingWritten(n);
        } else {
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
}

void Output::WriteOut(const std::string_view* texts, size_t count) {
#if defined(_WIN32)
    for (size_t i = 0; i < count; ++i) WriteOut(texts[i].data(), texts[i].size());
#else
    // A written text is skipped, one written in part goes on from where the write stopped.
    constexpr size_t kMostPieces = IOV_MAX < 64 ? IOV_MAX : 64;
    iovec pieces[kMostPieces];
    size_t next = 0;   // the first text not yet wholly written
    size_t done = 0;   // of it, the bytes written
    while (next < count && !Failed()) {
        size_t used = 0;
        for (size_t i = next; i < count && used < kMostPieces; ++i) {
            const size_t skip = i == next ? done : 0;
            if (texts[i].size() == skip) continue;
            pieces[used].iov_base = const_cast<char*>(texts[i].data() + skip);
            pieces[used].iov_len = texts[i].size() - skip;
            ++used;
        }
        if (used == 0) break;
        const ssize_t n = ::writev(fd_, pieces, static_cast<int>(used));
        if (n <= 0) {
            NothingWritten(n);
        } else {
            for (size_t left = static_cast<size_t>(n); left > 0 && next < count;) {
                const size_t rest = texts[next].size() - done;
                if (left < rest) {
                    done += left;
                    left = 0;
                } else {
                    left -= rest;
                    ++next;
                    done = 0;
                }
            }
            while (next < count && texts[next].size() == done) {   // empty texts
                ++next;
                done = 0;
            }
        }
    }
#endif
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
