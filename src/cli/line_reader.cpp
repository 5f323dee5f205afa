#include "line_reader.h"

#include <cerrno>
#include <cstring>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "descriptors.h"

namespace wl::cli {

namespace {

constexpr size_t kReadSize = size_t{1} << 16;

}  // namespace

LineReader::LineReader(int fd, std::function<void()> beforeWaiting)
    : fd_(fd), beforeWaiting_(std::move(beforeWaiting)) {}

bool LineReader::Next(std::string& line) {
    for (;;) {
        const char* const data = buffer_.data();
        if (const void* found = std::memchr(data + scanned_, '\n', buffer_.size() - scanned_)) {
            const size_t end = static_cast<size_t>(static_cast<const char*>(found) - data);
            line.assign(data + start_, end - start_);
            start_ = scanned_ = end + 1;
            return true;
        }
        scanned_ = buffer_.size();
        if (ended_ || !Fill()) {
            if (start_ == buffer_.size()) return false;
            line.assign(buffer_, start_, buffer_.size() - start_);   // the last line, without a break
            start_ = scanned_ = buffer_.size();
            return true;
        }
    }
}

bool LineReader::Fill() {
    // Keep only the unfinished line, and give back the room a huge line took.
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
    if (buffer_.capacity() > kKeptCapacity && buffer_.size() < kKeptCapacity / 2) buffer_.shrink_to_fit();

    if (beforeWaiting_ && !ReadableNow(fd_)) beforeWaiting_();
    const size_t old = buffer_.size();
    buffer_.resize(old + kReadSize);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + old, kReadSize);
        if (n > 0) {
            buffer_.resize(old + static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {   // a descriptor left non-blocking
            if (WaitUntilReady(fd_, false)) continue;
        }
        buffer_.resize(old);
        ended_ = true;
        if (n < 0) error_ = errno != 0 ? errno : EIO;
        return false;
    }
}

}  // namespace wl::cli
