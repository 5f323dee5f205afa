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
constexpr size_t kMostBytes = size_t{1} << 23;
constexpr size_t kChunksInBytesPerJob = 4;
// The answered chunks that go out in one write at most, and at most this part of the
// bytes in flight.
constexpr size_t kChunksPerWrite = 64;
constexpr size_t kWritePart = 4;
// A chunk held by its thread for kHeldChunks times what a chunk takes (and at least
// kLeastHeld) is answered again by a thread that has nothing else to do: the threads
// of a busy machine are held off their CPUs for some milliseconds at a time. Only the
// kHeldLooked oldest chunks are looked at: those the answers wait for.
constexpr double kHeldChunks = 4;
constexpr std::chrono::nanoseconds kLeastHeld = std::chrono::microseconds(200);
constexpr uint64_t kHeldLooked = 8;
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

// The line breaks in `text`, eight bytes at a time: each byte of a word that is a line
// break gives a 1, summed in one byte of a word per place (at most 255 words, so that
// no place carries into the next), the places then added in pairs and the four pairs.
size_t CountLineBreaks(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    size_t count = 0;
    size_t i = 0;
    while (text.size() - i >= 8) {
        uint64_t sums = 0;
        for (int words = 0; words < 255 && text.size() - i >= 8; ++words, i += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            const uint64_t x = word ^ (kOnes * '\n');   // a line break: 0
            sums += (~(((x & kLow7) + kLow7) | x) >> 7) & kOnes;
        }
        constexpr uint64_t kPairs = 0x00FF00FF00FF00FF;
        const uint64_t pairs = (sums & kPairs) + ((sums >> 8) & kPairs);   // each at most 510
        count += static_cast<size_t>((pairs * 0x0001000100010001) >> 48);  // at most 2040
    }
    for (; i < text.size(); ++i) count += text[i] == '\n' ? 1 : 0;
    return count;
}

// Lines of the input, one after another with their line breaks, and what they got.
struct Chunk {
    long long firstLine = 0;            // the number of its first line
    std::string text;                   // the lines, each ended by '\n'
    std::string answers;                // one answer per line, each ended by '\n'
    size_t lines = 0;                   // the lines and their bytes (kept once the text is given back)
    size_t bytes = 0;
    unsigned answering = 0;             // the threads answering it now
    std::chrono::steady_clock::time_point claimed;   // when the first of them took it
    bool allValid = true;
    bool answered = false;
};

// The chunks in flight, in a ring: chunk n sits in slot n % size. Chunks below
// written_ are written, those from written_ to claimed_ being answered (or answered),
// from claimed_ to read_ waiting for a thread. One mutex guards the counters and the
// flags; the input belongs to the thread whose turn it is to read (reading_), the
// output to the one whose turn it is to write (writing_), and a chunk's lines are
// only read once it is in the ring, until the last thread answering it is done.
//
// Every thread does whatever is to be done, in this order: read the next chunk while
// fewer than a chunk a thread wait to be taken, where no other thread is reading and
// the window has room; answer the oldest chunk no thread has taken; read the next
// chunk all the same; answer again a chunk that its thread has held for far longer than
// a chunk takes (a thread held off its CPU by other work on the machine would hold up
// the answers after it, which go out in input order; the answers are the same whoever
// computes them, and the first to finish counts); else wait. So no thread of its own
// reads or writes and takes a CPU from the answers, and a thread that stops for a
// while, in whatever it does, holds up no more than its own turn of reading or writing.
class Pipeline {
public:
    Pipeline(int in, Output& out, const NumberFormat& format, unsigned jobs)
        : reader_(in, [this] { Drain(); }),   // every line read so far is answered and written
          out_(out),
          format_(format),
          slots_(std::min(size_t{jobs} * kChunksPerJob, kMostChunks)),
          maxLines_(std::min(size_t{jobs} * kLinesPerJob, kMostLines)),
          maxBytes_(std::min(size_t{jobs} * kBytesPerJob, kMostBytes)),
          maxChunkBytes_(std::min(kChunkBytes, maxBytes_ / (kChunksInBytesPerJob * size_t{jobs}))),
          readAhead_(jobs) {}

    // The threads start their work once every one of them has started (Open), or
    // end at once (Cancel): nothing is read until then.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        work_.notify_all();
    }
    void Cancel() {
        std::lock_guard lock(mutex_);
        failed_ = true;
        work_.notify_all();
    }

    bool AllValid() {
        std::lock_guard lock(mutex_);
        return allValid_;
    }
    int ReadError() const { return reader_.Error(); }

    // One of the threads: works until every line is answered and written, or the
    // output has failed.
    void Work() {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return open_ || failed_; });
        while (!failed_ && !(inputEnded_ && written_ == read_)) {
            if (read_ - claimed_ < readAhead_ && MayRead()) {
                ReadChunk(lock);
            } else if (claimed_ < read_) {
                AnswerChunk(lock, claimed_++);
            } else if (const auto held = watching_ ? Held{} : HeldChunk(); held.index != kNone) {
                // One waiting thread at a time watches the chunks held (the others are
                // woken when there is more to do, not to look at the clock).
                if (held.wait <= std::chrono::nanoseconds::zero()) {
                    AnswerChunk(lock, held.index);
                } else {
                    watching_ = true;
                    ++waiting_;
                    work_.wait_for(lock, held.wait);
                    --waiting_;
                    watching_ = false;
                }
            } else {
                ++waiting_;
                work_.wait(lock);
                --waiting_;
            }
        }
        work_.notify_all();   // the end, for the others
    }

private:
    static constexpr uint64_t kNone = ~uint64_t{0};

    // Whether this thread may read the next chunk: no other is reading, the input goes
    // on, and the chunks in flight are within their bounds (a chunk alone may pass
    // them) in a slot that no thread is still answering.
    bool MayRead() {
        if (reading_ || inputEnded_) return false;
        if (read_ == written_) return Slot(read_).answering == 0;
        return read_ - written_ < slots_.size() && linesInFlight_ < maxLines_ && bytesInFlight_ < maxBytes_ &&
               Slot(read_).answering == 0;
    }

    // Reads the next chunk with the lock let go (this thread's turn to read), and puts
    // it in the ring. Called and returns with the lock held.
    void ReadChunk(std::unique_lock<std::mutex>& lock) {
        reading_ = true;
        const size_t most = byteTime_ <= 0 ? 0 : static_cast<size_t>(std::min(static_cast<double>(maxChunkBytes_),
                                                                               kChunkNanoseconds / byteTime_));
        std::string text;
        spareTexts_.Take(text);
        lock.unlock();

        // The lines go out as they were read, a chunk at a time: only copied, and their
        // line breaks counted; the thread that answers a chunk finds its lines.
        std::string_view lines;
        const bool more = reader_.NextLines(lines, most);
        size_t count = 0;
        if (more) {
            text.assign(lines);
            if (text.back() != '\n') text += '\n';   // the last line, without a break
            count = CountLineBreaks(text);
        }

        lock.lock();
        reading_ = false;
        if (!more || failed_) {
            inputEnded_ = true;
            spareTexts_.Give(text);
            work_.notify_all();
            return;
        }
        Chunk& chunk = Slot(read_);
        chunk.firstLine = linesRead_ + 1;
        linesRead_ += static_cast<long long>(count);
        chunk.lines = count;
        chunk.bytes = text.size();
        if (text.capacity() > LineReader::kKeptCapacity) {   // after a huge line
            chunk.text = std::move(text);
        } else {
            chunk.text.swap(text);
            spareTexts_.Give(text);
        }
        chunk.answered = false;
        chunk.allValid = true;
        linesInFlight_ += chunk.lines;
        bytesInFlight_ += chunk.bytes;
        ++read_;
        WakeOne();
    }

    // The oldest chunks being answered, by one thread only: the first of them that its
    // thread has held for longer than kHeldChunks chunks take, or else how long until
    // the first may be (kNone where none is being answered).
    struct Held {
        uint64_t index = kNone;
        std::chrono::nanoseconds wait{0};
    };
    Held HeldChunk() {
        Held held;
        if (byteTime_ <= 0) return held;
        const auto now = std::chrono::steady_clock::now();
        for (uint64_t index = written_; index < claimed_ && index < written_ + kHeldLooked; ++index) {
            const Chunk& chunk = Slot(index);
            if (chunk.answered || chunk.answering != 1) continue;
            const auto takes = std::chrono::nanoseconds(static_cast<long long>(
                kHeldChunks * byteTime_ * static_cast<double>(std::max<size_t>(chunk.bytes, 1))));
            const auto wait = chunk.claimed + std::max(takes, kLeastHeld) - now;
            if (held.index == kNone || wait < held.wait) held = {index, wait};
            if (wait <= std::chrono::nanoseconds::zero()) break;
        }
        return held;
    }

    // Answers the lines of chunk `index` with the lock let go, and writes what is in
    // order to go out. Called and returns with the lock held.
    void AnswerChunk(std::unique_lock<std::mutex>& lock, uint64_t index) {
        Chunk& chunk = Slot(index);
        const auto began = std::chrono::steady_clock::now();
        if (chunk.answering++ == 0) chunk.claimed = began;
        std::string answers;
        spareAnswers_.Take(answers);
        // Room for as many bytes of answers per byte of lines as the last chunks had, and
        // some more: the answers are not moved as they grow.
        const auto room = static_cast<size_t>(
            std::min(answerBytes_ * 1.25 * static_cast<double>(chunk.text.size()), static_cast<double>(kChunkBytes) * 64));
        lock.unlock();
        answers.reserve(room);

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
        --chunk.answering;
        if (chunk.answered || index < written_) {   // another thread was first
            spareAnswers_.Give(answers);
            if (chunk.answering == 0) ChunkDone(chunk);
            return;
        }
        // A moving average over the last chunks, a new one counting for a quarter.
        byteTime_ = byteTime_ <= 0 ? perByte : (3 * byteTime_ + perByte) / 4;
        const double answerBytes =
            static_cast<double>(answers.size()) / static_cast<double>(std::max<size_t>(chunk.text.size(), 1));
        answerBytes_ = answerBytes_ <= 0 ? answerBytes : (3 * answerBytes_ + answerBytes) / 4;
        // The answers count in flight with the lines until they are written.
        chunk.bytes += answers.size();
        bytesInFlight_ += answers.size();
        chunk.answers = std::move(answers);
        chunk.allValid = allValid;
        chunk.answered = true;
        if (chunk.answering == 0) ChunkDone(chunk);
        if (!writing_) WriteInOrder(lock);
    }

    // No thread reads the lines of `chunk` any more: their room is given back (an idle
    // slot of the ring holds nothing), and the slot may take the next chunk.
    void ChunkDone(Chunk& chunk) {
        spareTexts_.Give(chunk.text);
        WakeOne();
    }

    // Wakes a waiting thread, if one waits.
    void WakeOne() {
        if (waiting_ > 0) work_.notify_one();
    }

    // Returns once every chunk read is answered, written and flushed: the input has
    // none at hand, and its writer may wait for the answers. Called on the thread
    // whose turn it is to read; meanwhile it answers the chunks no thread has taken,
    // and those held by threads kept off their CPUs.
    void Drain() {
        std::unique_lock lock(mutex_);
        if (flushedThrough_ == read_) return;   // nothing new since the last flush (a line in pieces)
        flushThrough_ = read_;
        flushWanted_ = true;
        if (!writing_) WriteInOrder(lock);   // the answers may all be in already
        while (!failed_ && flushWanted_) {
            if (claimed_ < read_) {
                AnswerChunk(lock, claimed_++);
            } else if (const auto held = HeldChunk(); held.index == kNone) {
                drained_.wait(lock);
            } else if (held.wait <= std::chrono::nanoseconds::zero()) {
                AnswerChunk(lock, held.index);
            } else {
                drained_.wait_for(lock, held.wait);
            }
        }
    }

    // Writes the answered chunks from written_ on, in input order, as long as the next
    // one is answered, and flushes when Drain asked for it and its chunks are
    // written. One thread at a time does it, the one that answered the next chunk to
    // go out (or the reading thread, when the answers are all in before it asks): there is no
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
            // The chunks answered in order from here go out in one write, up to a part of
            // the window (kWritePart): the others go on meanwhile in the room it leaves,
            // and what is written stays within the window and that part of it.
            size_t outgoingBytes = 0;
            for (; written_ < read_ && Slot(written_).answered && outgoing_.size() < kChunksPerWrite &&
                   (outgoing_.empty() || outgoingBytes + Slot(written_).answers.size() <= maxBytes_ / kWritePart);
                 ++written_) {
                Chunk& chunk = Slot(written_);
                outgoingBytes += chunk.answers.size();
                bytesInFlight_ -= chunk.bytes;
                outgoing_.push_back(std::move(chunk.answers));
                chunk.answers = std::string();
                allValid_ = allValid_ && chunk.allValid;
                chunk.answered = false;
                linesInFlight_ -= chunk.lines;
            }
            WakeOne();   // room to read
            lock.unlock();
            outgoingViews_.assign(outgoing_.begin(), outgoing_.end());
            out_.Write(outgoingViews_.data(), outgoingViews_.size());
            const bool failed = out_.Failed();
            lock.lock();
            for (std::string& answers : outgoing_) spareAnswers_.Give(answers);
            outgoing_.clear();
            if (failed) return Fail();
        }
        writing_ = false;
        if (inputEnded_ && written_ == read_) work_.notify_all();   // the end
    }

    Chunk& Slot(uint64_t index) { return slots_[static_cast<size_t>(index % slots_.size())]; }

    // The output has failed: every thread stops, the reading with them.
    void Fail() {
        failed_ = true;
        writing_ = false;
        work_.notify_all();
        drained_.notify_all();
    }

    LineReader reader_;   // read by the thread whose turn it is (reading_)
    Output& out_;
    const NumberFormat format_;
    std::vector<Chunk> slots_;
    const size_t maxLines_;
    const size_t maxBytes_;
    const size_t maxChunkBytes_;   // of lines: with their answers, a few chunks a thread fit in maxBytes_
    const uint64_t readAhead_;     // the chunks read and not yet taken, where the window has room

    std::mutex mutex_;
    Spares<std::string> spareTexts_;          // for the next chunk's lines
    Spares<std::string> spareAnswers_;        // for the next chunk's answers
    std::vector<std::string> outgoing_;       // the answers being written (by the writer's turn)
    std::vector<std::string_view> outgoingViews_;
    std::condition_variable work_;       // the threads wait for something to do
    std::condition_variable drained_;    // the reading thread waits for the flush it asked for
    uint64_t read_ = 0;
    uint64_t claimed_ = 0;
    uint64_t written_ = 0;
    long long linesRead_ = 0;
    size_t linesInFlight_ = 0;   // in the chunks from written_ to read_
    size_t bytesInFlight_ = 0;
    uint64_t flushThrough_ = 0;     // the chunks below it are flushed once written
    uint64_t flushedThrough_ = 0;   // the chunks below it are written and flushed
    bool flushWanted_ = false;
    bool open_ = false;
    bool reading_ = false;   // a thread is reading the input (ReadChunk)
    bool watching_ = false;  // a waiting thread watches the chunks held (HeldChunk)
    unsigned waiting_ = 0;   // the threads waiting on work_
    bool writing_ = false;   // a thread is writing answers out (WriteInOrder)
    bool inputEnded_ = false;
    bool failed_ = false;
    bool allValid_ = true;
    double byteTime_ = 0;   // the nanoseconds a byte of the lines takes to answer, 0 until known
    double answerBytes_ = 0;   // the bytes of answers a byte of lines has, 0 until known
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
    Pipeline pipeline(in, out, format, jobs);
    {
        std::vector<std::jthread> threads;
        // This thread is the last of the `jobs`.
        threads.reserve(jobs - 1);
        ShareHeapsUnderAnAddressSpaceLimit();
        try {
            for (unsigned i = 1; i < jobs; ++i) threads.emplace_back([&pipeline] { pipeline.Work(); });
        } catch (const std::exception&) {   // std::system_error, or std::bad_alloc
            // The system gives no more threads: nothing is read yet, and those that
            // started end.
            started = static_cast<unsigned>(threads.size()) + 1;   // with this one
            pipeline.Cancel();
            return std::nullopt;
        }
        pipeline.Open();
        pipeline.Work();
    }   // the threads end here, every chunk written (or the output failed)
    return EndBatch(pipeline.ReadError(), pipeline.AllValid(), out, err);
}

}  // namespace wl::cli
