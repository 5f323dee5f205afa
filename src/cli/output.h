#pragma once

// The program's standard output, written in blocks with every write checked.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace wl::cli {

// Text is gathered in a buffer and written to the file descriptor when it reaches a
// block's end in the file, or on Flush. Every write but a flush's ends at a block's
// end (a multiple of the block size from the file's start), the rest kept for the
// next: a file system keeps a file's cached pages in larger runs for writes that
// begin and end at such a boundary, and a file written in parts of another size
// takes 1.6 times as long to write. The first failed write is kept and everything
// after it is dropped, so that a caller writes freely and asks once, at the end, how
// it went (FinishOutput).
class Output {
public:
    static constexpr size_t kBlockSize = size_t{1} << 16;

    explicit Output(int fd = 1, size_t blockSize = kBlockSize);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(std::string_view text);
    // Writes `texts` one after another, as Write does each; where they pass a block's
    // end in all, they go out at once up to the last block's end they reach (with one
    // system call where the system has one for several buffers), without a copy but
    // of what is kept: a few large writes cost the system less than many of a block.
    void Write(const std::string_view* texts, size_t count);
    // Writes out what is buffered; false once any write has failed.
    bool Flush();

    bool Failed() const { return error_ != 0; }
    int Error() const { return error_; }   // the errno of the first failed write, or 0

private:
    // After a write that wrote nothing (n <= 0, errno set where n < 0): nothing more
    // where it is to be tried again (interrupted, or a descriptor left non-blocking that
    // is ready now); otherwise the error is kept and the output has failed.
    void NothingWritten(ssize_t n);
    // Writes what is buffered and `texts` up to the last block's end that they reach,
    // and keeps the rest (less than a block) in the buffer.
    void WriteToBlockEnd(const std::string_view* texts, size_t count, size_t total);
    void WriteOut(const char* data, size_t size);
    void WriteOut(const std::string_view* texts, size_t count);

    int fd_;
    size_t blockSize_;
    std::string buffer_;
    unsigned long long position_;   // where the next write goes in the file (for a pipe: the bytes written)
    std::vector<std::string_view> pieces_;   // what WriteToBlockEnd writes
    int error_ = 0;
};

// The exit status once the program's work is done: `status` when all of `out` could be
// written; otherwise kExitIoError, with "waterlevel-calc: cannot write the output: ..."
// on `err` unless the reader of a pipe has gone away (that ends quietly).
int FinishOutput(Output& out, int status, std::FILE* err);

}  // namespace wl::cli
