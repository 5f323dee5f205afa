#include "line_reader.h"

#include <algorithm>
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
    : fd_(fd), beforeWaiting_(std::move(beforeWaiting)) {
#if !defined(_WIN32)
    FilePlace place;
    if (PlaceInFile(fd_, place) && place.offset <= place.size) fileLeft_ = static_cast<long long>(place.size - place.offset);
#endif
}

size_t LineReader::Unread() const {
    if (fileLeft_ < 0) return kUnknown;
    const unsigned long long left = static_cast<unsigned long long>(fileLeft_) + (buffer_.size() - start_);
    return left < kUnknown ? static_cast<size_t>(left) : kUnknown - 1;   // a file larger than memory, on 32 bits
}

bool LineReader::Next(std::string_view& line) {
    if (!NextLines(line, 0)) return false;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return true;
}

bool LineReader::Next(std::string& line) {
    std::string_view view;
    if (!Next(view)) return false;
    line.assign(view);
    return true;
}

bool LineReader::NextLines(std::string_view& lines, size_t most) {
    for (;;) {
        const char* const data = buffer_.data();
        if (const void* found = std::memchr(data + scanned_, '\n', buffer_.size() - scanned_)) {
            size_t end = static_cast<size_t>(static_cast<const char*>(found) - data) + 1;   // after the break
            // The last line break within `most` bytes of the start, if it is further on.
            const size_t bound = std::min(buffer_.size(), start_ + most);
            if (bound > end) {
                const size_t last = std::string_view(data, bound).rfind('\n');
                if (last != std::string_view::npos && last >= end) end = last + 1;
            }
            lines = std::string_view(data + start_, end - start_);
            start_ = scanned_ = end;
            return true;
        }
        scanned_ = buffer_.size();
        if (ended_ || !Fill()) {
            if (start_ == buffer_.size()) return false;
            lines = std::string_view(buffer_.data() + start_, buffer_.size() - start_);   // the last line, without a break
            start_ = scanned_ = buffer_.size();
            return true;
        }
    }
}

bool LineReader::TakeLines(std::string& lines, size_t most) {
    std::string_view view;
    if (!NextLines(view, most)) return false;
    const size_t rest = buffer_.size() - start_;
    if (view.data() != buffer_.data() || rest > view.size() / 8) {
        lines.assign(view);
        return true;
    }
    lines.swap(buffer_);
    buffer_.assign(lines, start_, rest);
    lines.resize(view.size());
    start_ = scanned_ = 0;
    return true;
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
            // A file that grew is of a size no longer known.
            if (fileLeft_ >= 0) fileLeft_ = n <= fileLeft_ ? fileLeft_ - n : -1;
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
