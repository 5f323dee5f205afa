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
};

}  // namespace wl::cli
