#include "batch_threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

#include "batch_answer.h"
#include "line_reader.h"

namespace wl::cli {

namespace {

// A chunk is as many lines as answering them would take about kChunkTime, as measured
// on the chunks answered so far (at least one line, at most kChunkBytes, and fewer
// where the bound of the memory below is tight): a batch of slow clicks (milliseconds
// each) goes out a line at a time and still spreads evenly over the threads, a batch
// of quick ones in chunks of some hundreds of lines, large enough that a thread is
// woken and the lock taken once in a few hundred microseconds of work. Until a chunk
// is answered, chunks are of one line.
constexpr std::chrono::nanoseconds kChunkTime = std::chrono::milliseconds(1);
constexpr size_t kChunkBytes = size_t{1} << 14;
// What may be in flight (read and not yet written) per thread: room for the others
// to go on while one thread is held off its CPU by other work on the machine (the
// answers go out in input order, so the others wait for its chunk once the window is
// full), or past a slow line (clicks of 2^31-1 hours take from a fraction of a
// millisecond to 4 ms, and a row of slow ones is common); and a bound on the memory
// whatever the lines hold, their answers counted with them; on a machine of many
// CPUs, a bound for all of them. The memory stays that of a few megabytes of lines
// and answers however long the input.
constexpr size_t kChunksPerJob = 64;
constexpr size_t kMostChunks = 1024;
constexpr size_t kLinesPerJob = 8192;
constexpr size_t kBytesPerJob = size_t{1} << 18;
constexpr size_t kMostLines = size_t{1} << 17;
constexpr size_t kMostBytes = size_t{1} << 21;
constexpr size_t kChunksInBytesPerJob = 4;
constexpr double kChunkNanoseconds = static_cast<double>(kChunkTime.count());

// Buffers given back for another thread to use again, at most kSpareBytes of them in
// each kind. The lines are read on one thread and answered on another, the answers
// written on a third: freed where they were used, each buffer would go back to the
// heap of the thread that made it, under that heap's lock, for every chunk; kept and
// handed round, the same few serve the whole run.
constexpr size_t kSpareBytes = size_t{1} << 19;

template <class Buffer>
class Spares {
public:
    // Keeps the room of `buffer` (or frees it) and leaves it empty.
    void Give(Buffer& buffer) {
        const size_t bytes = Bytes(buffer);
        if (bytes > 0 && held_ + bytes <= kSpareBytes) {
            buffer.clear();
            list_.push_back(std::move(buffer));
            held_ += bytes;
        }
        Buffer().swap(buffer);
    }
    // An empty buffer, with room where one was given back.
    void Take(Buffer& buffer) {
        if (list_.empty()) return;
        buffer.swap(list_.back());
        list_.pop_back();
        held_ -= Bytes(buffer);
    }

private:
    static size_t Bytes(const Buffer& buffer) { return buffer.capacity() * sizeof(typename Buffer::value_type); }

    std::vector<Buffer> list_;
    size_t held_ = 0;   // the room of the buffers in list_
};

// Lines of the input, one after another with their line breaks, and what they got.
struct Chunk {
    long long firstLine = 0;            // the number of its first line
    std::string text;                   // the lines, each ended by '\n'
    std::string answers;                // one answer per line, each ended by '\n'
    size_t lines = 0;                   // the lines and their bytes (kept once the text is given back)
    size_t bytes = 0;
    bool allValid = true;
    bool answered = false;
};

// The chunks in flight, in a ring: chunk n sits in slot n % size. Chunks below
// written_ are written, those from written_ to claimed_ being answered (or answered),
// from claimed_ to read_ waiting for a thread. One mutex guards the counters and the
// flags; a slot's text and answers belong to the one thread that works on it.
class Pipeline {
public:
    Pipeline(Output& out, const NumberFormat& format, unsigned jobs)
        : out_(out),
          format_(format),
          slots_(std::min(size_t{jobs} * kChunksPerJob, kMostChunks)),
          maxLines_(std::min(size_t{jobs} * kLinesPerJob, kMostLines)),
          maxBytes_(std::min(size_t{jobs} * kBytesPerJob, kMostBytes)),
          maxChunkBytes_(std::min(kChunkBytes, maxBytes_ / (kChunksInBytesPerJob * size_t{jobs}))) {}

    // Hands the lines in `chunk` to the threads (and takes back an empty chunk of the
    // ring), once the lines and bytes in flight are within their bound with it (a chunk
    // alone may pass it). False once the output has failed: then nothing more is read.
    bool Submit(Chunk& chunk) {
        const size_t lines = chunk.lines;
        const size_t bytes = chunk.bytes = chunk.text.size();
        std::unique_lock lock(mutex_);
        AnswerUntil(lock, room_, [&] {
            return read_ == written_ || (read_ - written_ < slots_.size() && linesInFlight_ + lines <= maxLines_ &&
                                         bytesInFlight_ + bytes <= maxBytes_);
        });
        if (failed_) return false;
        std::swap(Slot(read_), chunk);
        spareTexts_.Take(chunk.text);
        linesInFlight_ += lines;
        bytesInFlight_ += bytes;
        ++read_;
        work_.notify_one();
        return true;
    }

    // The bytes of the next chunk, from the time the lines answered so far took
    // (0: one line).
    size_t ChunkBytes() {
        std::lock_guard lock(mutex_);
        if (byteTime_ <= 0) return 0;
        return static_cast<size_t>(std::min(static_cast<double>(maxChunkBytes_), kChunkNanoseconds / byteTime_));
    }

    // Returns once every chunk handed over is answered, written and flushed. False
    // once the output has failed.
    bool Drain() {
        std::unique_lock lock(mutex_);
        if (flushedThrough_ == read_) return !failed_;   // nothing new since the last flush (a line in pieces)
        flushThrough_ = read_;
        flushWanted_ = true;
        if (!writing_) WriteInOrder(lock);   // the answers may all be in already
        AnswerUntil(lock, drained_, [this] { return !flushWanted_; });
        return !failed_;
    }

    // No more chunks come: the threads end once every chunk is answered, and the
    // last of them to answer writes what is left.
    void End() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        work_.notify_all();
    }

    bool AllValid() {
        std::lock_guard lock(mutex_);
        return allValid_;
    }

    // A thread that answers chunks until there are no more.
    void Answer() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return failed_ || ended_ || claimed_ < read_; });
            if (failed_ || claimed_ == read_) return;
            AnswerChunk(lock);
        }
    }

private:
    // The reading thread is one of the threads that answer: until `done` (or the output
    // fails), it answers the chunks no thread has taken, and once every one is taken it
    // waits on `wake`. So with as many threads as CPUs, none waits for a CPU while the
    // reader waits for room. No chunk comes in meanwhile: the reader alone hands them out.
    template <class Done>
    void AnswerUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Done done) {
        while (!failed_ && !done()) {
            if (claimed_ < read_) {
                AnswerChunk(lock);
            } else {
                wake.wait(lock, [&] { return failed_ || done(); });
            }
        }
    }

    // Takes the next chunk that no thread has taken (there is one), answers its lines
    // with the lock let go, and writes what is in order to go out. Called and returns
    // with the lock held.
    void AnswerChunk(std::unique_lock<std::mutex>& lock) {
        const uint64_t index = claimed_++;
        Chunk& chunk = Slot(index);
        std::string answers;
        spareAnswers_.Take(answers);
        lock.unlock();

        const auto began = std::chrono::steady_clock::now();
        // A copy of its own: beside the mutex, whose line of the cache moves from CPU
        // to CPU, every reading of the separators would have to fetch it again.
        const NumberFormat format = format_;
        bool allValid = true;
        const char* line = chunk.text.data();
        const char* const end = line + chunk.text.size();
        for (long long number = chunk.firstLine; line < end; ++number) {
            const char* const lineEnd = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
            allValid = AppendAnswer(answers, std::string_view(line, static_cast<size_t>(lineEnd - line)), number, format) &&
                       allValid;
            answers += '\n';
            line = lineEnd + 1;
        }
        const double took = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count());
        const double perByte = took / static_cast<double>(std::max<size_t>(chunk.text.size(), 1));

        lock.lock();
        // A moving average over the last chunks, a new one counting for a quarter.
        byteTime_ = byteTime_ <= 0 ? perByte : (3 * byteTime_ + perByte) / 4;
        // The lines' room is given back: an idle slot of the ring holds nothing.
        spareTexts_.Give(chunk.text);
        // The answers count in flight with the lines until they are written.
        chunk.bytes += answers.size();
        bytesInFlight_ += answers.size();
        chunk.answers = std::move(answers);
        chunk.allValid = allValid;
        chunk.answered = true;
        if (!writing_) WriteInOrder(lock);
    }

    // Writes the answered chunks from written_ on, in input order, as long as the next
    // one is answered, and flushes when the reader asked for it and its chunks are
    // written. One thread at a time does it, the one that answered the next chunk to
    // go out (or the reader, when the answers are all in before it asks): there is no
    // thread of its own for the writing, which would take a CPU from the answers.
    // Whoever holds the turn (writing_) alone touches the output; the lock is let go
    // while it writes. Before the turn is given up, the counters are looked at once
    // more under the lock, so a chunk answered meanwhile is not left behind.
    void WriteInOrder(std::unique_lock<std::mutex>& lock) {
        writing_ = true;
        while (!failed_) {
            if (flushWanted_ && written_ >= flushThrough_) {
                lock.unlock();
                const bool flushed = out_.Flush();
                lock.lock();
                if (!flushed) return Fail();
                flushedThrough_ = flushThrough_;
                flushWanted_ = false;
                drained_.notify_one();
                continue;
            }
            if (written_ == read_ || !Slot(written_).answered) break;
            Chunk& chunk = Slot(written_);
            std::string answers = std::move(chunk.answers);
            chunk.answers = std::string();
            allValid_ = allValid_ && chunk.allValid;
            chunk.answered = false;
            linesInFlight_ -= chunk.lines;
            bytesInFlight_ -= chunk.bytes;
            ++written_;
            room_.notify_one();
            lock.unlock();
            out_.Write(answers);
            const bool failed = out_.Failed();
            lock.lock();
            spareAnswers_.Give(answers);
            if (failed) return Fail();
        }
        writing_ = false;
    }

    Chunk& Slot(uint64_t index) { return slots_[static_cast<size_t>(index % slots_.size())]; }

    // The output has failed: every thread stops, and the reader with them.
    void Fail() {
        failed_ = true;
        writing_ = false;
        room_.notify_all();
        work_.notify_all();
        drained_.notify_all();
    }

    Output& out_;
    const NumberFormat format_;
    std::vector<Chunk> slots_;
    const size_t maxLines_;
    const size_t maxBytes_;
    const size_t maxChunkBytes_;   // of lines: with their answers, a few chunks a thread fit in maxBytes_

    std::mutex mutex_;
    Spares<std::string> spareTexts_;          // for the reader's next chunk
    Spares<std::string> spareAnswers_;        // for the next chunk's answers
    std::condition_variable room_;       // the reader waits for a free slot
    std::condition_variable work_;       // the answering threads wait for a chunk
    std::condition_variable drained_;    // the reader waits for the flush it asked for
    uint64_t read_ = 0;
    uint64_t claimed_ = 0;
    uint64_t written_ = 0;
    size_t linesInFlight_ = 0;   // in the chunks from written_ to read_
    size_t bytesInFlight_ = 0;
    uint64_t flushThrough_ = 0;     // the chunks below it are flushed once written
    uint64_t flushedThrough_ = 0;   // the chunks below it are written and flushed
    bool flushWanted_ = false;
    bool writing_ = false;   // a thread is writing answers out (WriteInOrder)
    bool ended_ = false;
    bool failed_ = false;
    bool allValid_ = true;
    double byteTime_ = 0;   // the nanoseconds a byte of the lines takes to answer, 0 until known
};

// Under a limit of the address space (ulimit -v), the threads that answer share two
// heaps. The GNU C library gives each thread that allocates a heap of its own, up to
// eight per CPU, and on a 64-bit system each reserves 64 MiB of address space (twice
// that while it is being made): a few of them would take the room that the lines
// need, and where the limit also stopped the threads from starting (the fallback
// below), the rest of it is less than one such heap. The count of heaps is fixed
// once the first threads have ended, so it is set before any thread starts.
void ShareHeapsUnderAnAddressSpaceLimit() {
#if defined(__GLIBC__)
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace

unsigned AvailableCpus() {
#if defined(__linux__)
    // A mask wide enough for any machine: the call fails with EINVAL when it is too narrow.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return count > 0 ? static_cast<unsigned>(count) : 1;
        if (errno != EINVAL) break;
    }
#elif defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

std::optional<int> RunBatchOnThreads(int in, Output& out, const NumberFormat& format, std::FILE* err, unsigned jobs,
                                     unsigned& started) {
    Pipeline pipeline(out, format, jobs);
    bool going = true;
    LineReader reader(in, [&] {   // every line read so far is in the pipeline
        going = going && pipeline.Drain();
    });
    {
        std::vector<std::jthread> threads;
        // The reading thread is the last of the `jobs` that answer (Pipeline::AnswerUntil).
        threads.reserve(jobs - 1);
        ShareHeapsUnderAnAddressSpaceLimit();
        try {
            for (unsigned i = 1; i < jobs; ++i) threads.emplace_back([&pipeline] { pipeline.Answer(); });
        } catch (const std::exception&) {   // std::system_error, or std::bad_alloc
            // The system gives no more threads: nothing is read yet, and those that
            // started end.
            started = static_cast<unsigned>(threads.size()) + 1;   // with the reader
            pipeline.End();
            threads.clear();
            return std::nullopt;
        }

        // The lines go out as they were read, a chunk at a time: the reader only copies
        // them and counts their line breaks; the thread that answers a chunk finds its lines.
        Chunk chunk;
        long long lineNumber = 0;
        std::string_view lines;
        while (going && reader.NextLines(lines, pipeline.ChunkBytes())) {
            chunk.text.assign(lines);
            if (chunk.text.back() != '\n') chunk.text += '\n';   // the last line, without a break
            chunk.lines = static_cast<size_t>(std::count(chunk.text.begin(), chunk.text.end(), '\n'));
            chunk.firstLine = lineNumber + 1;
            lineNumber += static_cast<long long>(chunk.lines);
            chunk.answered = false;
            going = pipeline.Submit(chunk);
            if (chunk.text.capacity() > LineReader::kKeptCapacity) std::string().swap(chunk.text);   // after a huge line
        }
        pipeline.End();
        pipeline.Answer();   // the reader answers what is left alongside the others
    }   // the threads end here, every chunk written (or the output failed)
    return EndBatch(reader.Error(), pipeline.AllValid(), out, err);
}

}  // namespace wl::cli
