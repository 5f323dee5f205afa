#pragma once

// Lines from a file descriptor, read in blocks, with every read checked.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace wl::cli {

class LineReader {
public:
    // Room beyond this is given back after a huge line.
    static constexpr size_t kKeptCapacity = size_t{1} << 20;

    // `beforeWaiting` (if set) runs whenever no complete line is at hand and the next
    // read would have to wait for the writer: the moment to hand out what is pending.
    explicit LineReader(int fd, std::function<void()> beforeWaiting = {});
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line break, as std::getline gives it: a last line without
    // a line break counts, nothing after the last line break does not. False at the end
    // of the input or on a read error (Error() tells). The view holds until the next call.
    bool Next(std::string_view& line);
    bool Next(std::string& line);

    // The complete lines at hand, with their line breaks: at least one, and more while
    // they stay within `most` bytes, as far as they have been read. A last line without
    // a line break comes alone, without one. False as Next is; the view holds until the
    // next call.
    bool NextLines(std::string_view& lines, size_t most);

    // The lines NextLines would give, copied into `lines`; where they are most of what
    // was read, the read buffer itself is handed over in exchange for `lines`'s room and
    // only the rest is copied back: a block of lines leaves the reader without a copy.
    bool TakeLines(std::string& lines, size_t most);

    // The bytes of the input not yet handed out, where the input is a file of a known
    // size (so far as it has not grown since it was opened); kUnknown otherwise.
    static constexpr size_t kUnknown = ~size_t{0};
    size_t Unread() const;

    int Error() const { return error_; }   // the errno of the failed read, or 0

private:
    // Reads once more into the buffer; false at the end or on an error.
    bool Fill();

    int fd_;
    std::function<void()> beforeWaiting_;
    std::string buffer_;
    size_t start_ = 0;     // where the next line begins in buffer_
    size_t scanned_ = 0;   // buffer_ holds no line break from start_ to here
    bool ended_ = false;
    int error_ = 0;
    long long fileLeft_ = -1;   // of a file: the bytes after those read so far, or -1 if unknown
};

}  // namespace wl::cli
