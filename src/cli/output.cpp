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

namespace {

// Where the first write to `fd` goes in its file: its offset, or for a file opened to
// append (>>), its end. 0 where it has none (a pipe, a terminal).
unsigned long long StartOfWriting(int fd) {
#if defined(_WIN32)
    const long long at = _lseeki64(fd, 0, SEEK_CUR);
    return at > 0 ? static_cast<unsigned long long>(at) : 0;
#else
    FilePlace place;
    if (!PlaceInFile(fd, place)) return 0;
    return place.append ? place.size : place.offset;
#endif
}

}  // namespace

Output::Output(int fd, size_t blockSize)
    : fd_(fd), blockSize_(blockSize > 0 ? blockSize : 1), position_(StartOfWriting(fd)) {
    buffer_.reserve(blockSize_);
}

void Output::Write(std::string_view text) { Write(&text, 1); }

void Output::Write(const std::string_view* texts, size_t count) {
    if (Failed()) return;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += texts[i].size();
    if (buffer_.size() + total < blockSize_ - position_ % blockSize_) {
        for (size_t i = 0; i < count; ++i) buffer_.append(texts[i]);
        return;
    }
    WriteToBlockEnd(texts, count, total);
}

void Output::WriteToBlockEnd(const std::string_view* texts, size_t count, size_t total) {
    // The buffer never reaches a block's end (it would have been written), so the
    // last block's end falls within the texts: what follows it is less than a block.
    const unsigned long long end = position_ + buffer_.size() + total;
    size_t now = total - static_cast<size_t>(end % blockSize_);   // the bytes of the texts written now
    pieces_.clear();
    if (!buffer_.empty()) pieces_.push_back(buffer_);
    size_t next = 0;   // the first text not wholly written now
    for (; next < count && texts[next].size() <= now; ++next) {
        pieces_.push_back(texts[next]);
        now -= texts[next].size();
    }
    if (next < count && now > 0) pieces_.push_back(texts[next].substr(0, now));
    WriteOut(pieces_.data(), pieces_.size());
    buffer_.clear();
    if (Failed()) return;
    if (next < count) {
        buffer_.append(texts[next].substr(now));
        for (size_t i = next + 1; i < count; ++i) buffer_.append(texts[i]);
    }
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
            position_ += static_cast<unsigned long long>(n);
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
            position_ += static_cast<unsigned long long>(n);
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
