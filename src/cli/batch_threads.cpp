#include "batch_threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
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
// of quick ones in chunks of a thousand lines or two, large enough that a thread is
// woken and the lock taken once in a millisecond of work (in smaller chunks, fifteen
// threads spent their time waiting for the lock and for the next chunk to be read).
// Until a chunk is answered, chunks are of one line, and then at most kGrowth times
// the largest answered: the first lines are no measure of the others (the first of
// every thread is slow, and a file of slow clicks may begin with quick ones).
constexpr std::chrono::nanoseconds kChunkTime = std::chrono::milliseconds(1);
constexpr size_t kChunkBytes = size_t{1} << 16;
constexpr double kGrowth = 8;
// Toward the end of a file whose size is known, a chunk is at most a kLeftShares-th
// of a thread's share of what is left, down to a kLeastChunkPart-th of kChunkTime (a
// line, for slow clicks): the threads run out of lines together, and a small input of
// slow clicks is spread over all of them.
constexpr size_t kLeftShares = 2;
constexpr double kLeastChunkPart = 16;
// What may be in flight (read and not yet written) per thread: room for the others
// to go on while one thread is held off its CPU by other work on the machine (the
// answers go out in input order, so the others wait for its chunk once the window is
// full), or past a slow line (clicks of 2^31-1 hours take from a fraction of a
// millisecond to 4 ms, and a row of slow ones is common); and a bound on the memory
// whatever the lines hold, their answers counted with them (short clicks have five
// bytes of answer to a byte of line); on a machine of many CPUs, a bound for all of
// them. The memory stays that of some megabytes of lines and answers however long
// the input.
constexpr size_t kChunksPerJob = 64;
constexpr size_t kMostChunks = 1024;
constexpr size_t kLinesPerJob = 8192;
constexpr size_t kBytesPerJob = size_t{1} << 20;
constexpr size_t kMostLines = size_t{1} << 17;
constexpr size_t kMostBytes = size_t{1} << 25;
constexpr size_t kChunksInBytesPerJob = 4;
// The answered chunks that go out in one write at most (and at most kMostWriteBytes,
// and this part of the bytes in flight). A thread keeps the turn to write for
// kTurnBytes at most, and then answers again: the turn goes to the next thread that
// finds answers waiting, so a thread on a CPU that other work slows down does not
// keep the whole output to its pace.
constexpr size_t kChunksPerWrite = 64;
constexpr size_t kMostWriteBytes = size_t{1} << 20;
constexpr size_t kTurnBytes = size_t{1} << 22;
constexpr size_t kWritePart = 4;
// A thread that has nothing else to do takes over the second half of what is left of
// a part of a chunk, where that is at least twice a kLeastChunkPart-th of kChunkTime
// (a chunk has at most kMostParts parts so), or where the part's thread has held it
// for kHeldChunks times what it should take (and at least kLeastHeld), down to its
// last line: the threads of a busy machine are held off their CPUs for some
// milliseconds at a time, and a run of slow clicks may come after quick ones. Only the
// kHeldLooked oldest chunks are looked at: those the answers wait for.
constexpr double kHeldChunks = 4;
constexpr std::chrono::nanoseconds kLeastHeld = std::chrono::microseconds(200);
constexpr uint64_t kHeldLooked = 8;
constexpr size_t kMostParts = 64;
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

// The line breaks in `text`. With SSE2 (every x86-64), sixteen bytes at a time: a byte
// that is a line break takes 1 from its place of a sum (at most 255 rounds, so that no
// place wraps), and the places are then added up. Elsewhere eight bytes at a time in a
// word: each byte that is a line break gives a 1, summed in one byte of a word per
// place, the places then added in pairs and the four pairs.
size_t CountLineBreaks(std::string_view text) {
    size_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i breaks = _mm_set1_epi8('\n');
    while (text.size() - i >= 16) {
        __m128i sums = _mm_setzero_si128();
        for (int rounds = 0; rounds < 255 && text.size() - i >= 16; ++rounds, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(bytes, breaks));   // a line break: -1, so 1 more
        }
        const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());   // each half's eight places added
        count += static_cast<size_t>(_mm_cvtsi128_si32(halves)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    }
#else
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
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
#endif
    for (; i < text.size(); ++i) count += text[i] == '\n' ? 1 : 0;
    return count;
}

// A part of a chunk's lines, from `begin` up to its limit, and their answers. The
// thread answering it takes one line at a time, the next line's start and the limit
// in one word (`range`): another thread may lower the limit to a line break further
// on and answer the rest itself as a part of its own, and neither ever takes a line
// the other has taken. A part is answered when its thread has taken every line
// below the limit.
struct Piece {
    static constexpr int kShift = 32;
    static uint64_t Range(size_t next, size_t limit) { return (uint64_t{next} << kShift) | limit; }
    static size_t Next(uint64_t range) { return static_cast<size_t>(range >> kShift); }
    static size_t Limit(uint64_t range) { return static_cast<size_t>(range & ((uint64_t{1} << kShift) - 1)); }

    size_t begin = 0;
    long long firstLine = 0;            // the number of the line at `begin`
    std::atomic<uint64_t> range{0};     // the next line to take, and the limit
    std::string answers;                // one answer per line, each ended by '\n'
    std::chrono::steady_clock::time_point began;   // when its thread took it
    bool allValid = true;
    bool done = false;
};

// Lines of the input, one after another with their line breaks, and what they got:
// the answers of its parts, in order.
struct Chunk {
    long long firstLine = 0;            // the number of its first line
    std::string text;                   // the lines, each ended by '\n'
    size_t lines = 0;                   // the lines and their bytes (kept once the text is given back)
    size_t bytes = 0;                   // with those of the answers
    size_t answerBytes = 0;
    std::vector<std::unique_ptr<Piece>> pieces;   // pieces[0, parts) in order of `begin`; the rest spare
    size_t parts = 0;
    size_t partsLeft = 0;               // the parts not yet answered
    bool splittable = false;            // its lines fit a part's range, and there are two or more
    bool answered = false;
};

// The chunks in flight, in a ring: chunk n sits in slot n % size. Chunks below
// written_ are written, those from written_ to claimed_ being answered (or answered),
// from claimed_ to read_ waiting for a thread. One mutex guards the counters and the
// flags; the input belongs to the thread whose turn it is to read (reading_), the
// output to the one whose turn it is to write (writing_), and a chunk's lines are
// only read once it is in the ring, until the last of its parts is answered.
//
// Every thread does whatever is to be done, in this order: write the answers that wait
// in order, where no other thread is writing; read the next chunk while fewer than a
// chunk a thread wait to be taken, where no other thread is reading and the window has
// room; answer the oldest chunk no thread has taken; take over the second half of what
// is left of a part that has much left, or that its thread has held for far longer
// than it should take (a run of slow clicks after quick ones, in a chunk sized by the
// quick ones, or a thread held off its CPU by other work on the machine, would hold up
// the answers after it, which go out in input order); else wait. So no thread of its
// own reads or writes and takes a CPU from the answers, and a thread that stops for a
// while, in whatever it does, holds up no more than its own turn of reading or
// writing, or its line.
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
          mostWrite_(std::min(kMostWriteBytes, maxBytes_ / kWritePart)),
          jobs_(jobs) {}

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
            if (!writing_ && Writable()) {
                WriteInOrder(lock);
            } else if (read_ - claimed_ < jobs_ && MayRead()) {   // a chunk a thread waiting to be taken
                ReadChunk(lock);
            } else if (claimed_ < read_) {
                AnswerChunk(lock, claimed_++);
            } else if (const auto held = watching_ ? Held{} : HeldPiece(); held.index != kNone) {
                // One waiting thread at a time watches the parts held (the others are
                // woken when there is more to do, not to look at the clock).
                if (held.wait <= std::chrono::nanoseconds::zero()) {
                    SplitPiece(lock, held.index, held.part);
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
    // them). A slot is free once its chunk is written: no thread answers it any more.
    bool MayRead() {
        if (reading_ || inputEnded_) return false;
        if (read_ == written_) return true;
        return read_ - written_ < slots_.size() && linesInFlight_ < maxLines_ && bytesInFlight_ < maxBytes_;
    }

    // Reads the next chunk with the lock let go (this thread's turn to read), and puts
    // it in the ring. Called and returns with the lock held.
    void ReadChunk(std::unique_lock<std::mutex>& lock) {
        reading_ = true;
        // Until a chunk is answered, one line; then a chunk's time, within the bounds.
        size_t most = 0;
        size_t least = 0;
        if (byteTime_ > 0) {
            most = static_cast<size_t>(std::min({static_cast<double>(maxChunkBytes_), kChunkNanoseconds / byteTime_,
                                                 kGrowth * static_cast<double>(largestAnswered_)}));
            least = static_cast<size_t>(kChunkNanoseconds / kLeastChunkPart / byteTime_);
        }
        std::string text;
        spareTexts_.Take(text);
        lock.unlock();

        // Toward the end of a file of a known size, shorter chunks (kLeftShares).
        const size_t unread = reader_.Unread();
        if (unread != LineReader::kUnknown && most > 0) most = std::min(most, std::max(unread / (kLeftShares * jobs_), least));

        // The lines go out as they were read, a chunk at a time: only copied, and their
        // line breaks counted; the thread that answers a chunk finds its lines.
        const bool more = reader_.TakeLines(text, most);
        size_t count = 0;
        if (more) {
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
        chunk.parts = 0;
        chunk.answerBytes = 0;
        chunk.splittable = chunk.lines > 1 && uint64_t{chunk.text.size()} < (uint64_t{1} << Piece::kShift);
        linesInFlight_ += chunk.lines;
        bytesInFlight_ += chunk.bytes;
        ++read_;
        WakeOne();
    }

    // The part to take half the rest of: among the oldest chunks being answered, the
    // first part with much left (twice a kLeastChunkPart-th of kChunkTime, while the
    // chunk has fewer than kMostParts parts), or that its thread has held for
    // kHeldChunks times what it should take (while two lines or more are left); or else
    // the part that will be held first, and how long until then (kNone where no part
    // has two lines left).
    struct Held {
        uint64_t index = kNone;
        size_t part = 0;
        std::chrono::nanoseconds wait{0};
    };
    Held HeldPiece() {
        Held held;
        if (byteTime_ <= 0) return held;
        const auto now = std::chrono::steady_clock::now();
        for (uint64_t index = written_; index < claimed_ && index < written_ + kHeldLooked; ++index) {
            const Chunk& chunk = Slot(index);
            if (chunk.answered || !chunk.splittable) continue;
            for (size_t part = 0; part < chunk.parts; ++part) {
                const Piece& piece = *chunk.pieces[part];
                if (piece.done) continue;
                const uint64_t range = piece.range.load(std::memory_order_relaxed);
                const size_t next = Piece::Next(range);
                const size_t limit = Piece::Limit(range);
                if (limit <= next || std::memchr(chunk.text.data() + next, '\n', limit - next - 1) == nullptr) {
                    continue;   // one line left (or none): nothing to take
                }
                const auto left = std::chrono::nanoseconds(
                    static_cast<long long>(byteTime_ * static_cast<double>(limit - next)));
                const auto takes = std::chrono::nanoseconds(
                    static_cast<long long>(kHeldChunks * byteTime_ * static_cast<double>(limit - piece.begin)));
                // Much left, or held: taken at once; else once it has run long.
                const bool much = left >= kChunkTime / kLeastChunkPart * 2 && chunk.parts < kMostParts;
                const auto wait = much ? std::chrono::nanoseconds::zero()
                                       : std::chrono::nanoseconds(piece.began + std::max(takes, kLeastHeld) - now);
                if (held.index == kNone || wait < held.wait) held = {index, part, wait};
                if (wait <= std::chrono::nanoseconds::zero()) return held;
            }
        }
        return held;
    }

    // Answers chunk `index`, as one part (which other threads may take parts of).
    // Called and returns with the lock held.
    void AnswerChunk(std::unique_lock<std::mutex>& lock, uint64_t index) {
        Chunk& chunk = Slot(index);
        Piece& piece = NewPiece(chunk, 0);
        piece.begin = 0;
        piece.firstLine = chunk.firstLine;
        piece.range.store(Piece::Range(0, chunk.splittable ? chunk.text.size() : 0), std::memory_order_relaxed);
        AnswerPiece(lock, index, piece);
    }

    // Takes the second half of what is left of part `part` of chunk `index` (from the
    // first line break past its middle), and answers it as a part of its own. Called
    // and returns with the lock held.
    void SplitPiece(std::unique_lock<std::mutex>& lock, uint64_t index, size_t part) {
        Chunk& chunk = Slot(index);
        Piece& from = *chunk.pieces[part];
        const char* const text = chunk.text.data();
        uint64_t range = from.range.load(std::memory_order_acquire);
        size_t split = 0;
        size_t limit = 0;
        for (;;) {
            const size_t next = Piece::Next(range);
            limit = Piece::Limit(range);
            if (limit <= next) return;
            // The line break at or after the middle, short of the part's last line.
            const size_t middle = next + (limit - next) / 2;
            const void* found = std::memchr(text + middle, '\n', limit - 1 - middle);
            if (found == nullptr) found = std::memchr(text + next, '\n', middle - next);
            if (found == nullptr) return;   // one line left
            split = static_cast<size_t>(static_cast<const char*>(found) - text) + 1;
            if (split <= next || split >= limit) return;
            // The part's thread takes no line from the split on once this holds; where it
            // took a line meanwhile, the split is looked for again.
            if (from.range.compare_exchange_weak(range, Piece::Range(next, split), std::memory_order_acq_rel)) break;
        }
        Piece& piece = NewPiece(chunk, part + 1);
        piece.begin = split;
        const std::string_view before(text + from.begin, split - from.begin);   // the lines before the split
        piece.firstLine = from.firstLine + static_cast<long long>(CountLineBreaks(before));
        piece.range.store(Piece::Range(split, limit), std::memory_order_relaxed);
        AnswerPiece(lock, index, piece);
    }

    // A part of its own for chunk `chunk`, at `at` in order (those from there on move
    // up one). Called with the lock held.
    Piece& NewPiece(Chunk& chunk, size_t at) {
        if (chunk.parts == chunk.pieces.size()) chunk.pieces.push_back(std::make_unique<Piece>());
        // The spare piece after the parts moves to `at`.
        std::rotate(chunk.pieces.begin() + static_cast<std::ptrdiff_t>(at),
                    chunk.pieces.begin() + static_cast<std::ptrdiff_t>(chunk.parts),
                    chunk.pieces.begin() + static_cast<std::ptrdiff_t>(chunk.parts) + 1);
        ++chunk.parts;
        ++chunk.partsLeft;
        Piece& piece = *chunk.pieces[at];
        piece.answers.clear();
        piece.allValid = true;
        piece.done = false;
        piece.began = std::chrono::steady_clock::now();
        return piece;
    }

    // Answers the lines of part `piece` of chunk `index` with the lock let go, taking
    // them one at a time, and writes what is in order to go out. Called and returns
    // with the lock held.
    void AnswerPiece(std::unique_lock<std::mutex>& lock, uint64_t index, Piece& piece) {
        Chunk& chunk = Slot(index);
        std::string answers;
        spareAnswers_.Take(answers);
        // Room for as many bytes of answers per byte of lines as the last chunks had, and
        // some more: the answers are not moved as they grow.
        const size_t size = chunk.splittable ? Piece::Limit(piece.range.load(std::memory_order_relaxed)) - piece.begin
                                             : chunk.text.size();
        const auto room = static_cast<size_t>(
            std::min(answerBytes_ * 1.25 * static_cast<double>(size), static_cast<double>(kChunkBytes) * 64));
        const auto began = piece.began;
        lock.unlock();
        answers.reserve(room);

        // A copy of its own: beside the mutex, whose line of the cache moves from CPU
        // to CPU, every reading of the separators would have to fetch it again.
        const NumberFormat format = format_;
        bool allValid = true;
        const char* const text = chunk.text.data();
        long long number = piece.firstLine;
        size_t answered = 0;   // the bytes of lines answered
        const auto answer = [&](size_t at, size_t end) {
            allValid = AppendAnswer(answers, std::string_view(text + at, end - at - 1), number++, format) && allValid;
            answers += '\n';
            answered += end - at;
        };
        if (chunk.splittable) {
            uint64_t range = piece.range.load(std::memory_order_acquire);
            for (;;) {
                const size_t next = Piece::Next(range);
                const size_t limit = Piece::Limit(range);
                if (next >= limit) break;
                const char* const lineEnd = static_cast<const char*>(std::memchr(text + next, '\n', limit - next));
                const size_t end = static_cast<size_t>(lineEnd - text) + 1;
                if (!piece.range.compare_exchange_weak(range, Piece::Range(end, limit), std::memory_order_acq_rel)) {
                    continue;   // the limit was lowered: looked at again
                }
                answer(next, end);
                range = Piece::Range(end, limit);
            }
        } else {
            for (size_t at = 0; at < chunk.text.size();) {
                const char* const lineEnd =
                    static_cast<const char*>(std::memchr(text + at, '\n', chunk.text.size() - at));
                const size_t end = static_cast<size_t>(lineEnd - text) + 1;
                answer(at, end);
                at = end;
            }
        }
        const double took = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count());

        lock.lock();
        if (answered > 0) {
            // Moving averages over the last parts, a new one counting for a quarter.
            const double perByte = took / static_cast<double>(answered);
            byteTime_ = byteTime_ <= 0 ? perByte : (3 * byteTime_ + perByte) / 4;
            const double answerBytes = static_cast<double>(answers.size()) / static_cast<double>(answered);
            answerBytes_ = answerBytes_ <= 0 ? answerBytes : (3 * answerBytes_ + answerBytes) / 4;
            largestAnswered_ = std::max(largestAnswered_, answered);
        }
        // The answers count in flight with the lines until they are written.
        chunk.bytes += answers.size();
        chunk.answerBytes += answers.size();
        bytesInFlight_ += answers.size();
        piece.answers = std::move(answers);
        piece.allValid = allValid;
        piece.done = true;
        if (--chunk.partsLeft > 0) return;
        // No thread reads the lines any more: their room is given back (an idle slot of
        // the ring holds no lines).
        chunk.answered = true;
        spareTexts_.Give(chunk.text);
        if (!writing_) WriteInOrder(lock);
    }

    // Wakes a waiting thread, if one waits.
    void WakeOne() {
        if (waiting_ > 0) work_.notify_one();
    }

    // Returns once every chunk read is answered, written and flushed: the input has
    // none at hand, and its writer may wait for the answers. Called on the thread
    // whose turn it is to read; meanwhile it does what the other threads do (Work),
    // but for the reading.
    void Drain() {
        std::unique_lock lock(mutex_);
        if (flushedThrough_ == read_) return;   // nothing new since the last flush (a line in pieces)
        flushThrough_ = read_;
        flushWanted_ = true;
        while (!failed_ && flushWanted_) {
            if (!writing_ && Writable()) {   // the answers may all be in already
                WriteInOrder(lock);
            } else if (claimed_ < read_) {
                AnswerChunk(lock, claimed_++);
            } else if (const auto held = HeldPiece(); held.index == kNone) {
                drained_.wait(lock);
            } else if (held.wait <= std::chrono::nanoseconds::zero()) {
                SplitPiece(lock, held.index, held.part);
            } else {
                drained_.wait_for(lock, held.wait);
            }
        }
    }

    // Writes the answered chunks from written_ on, in input order, as long as the next
    // one is answered and the turn's kTurnBytes last (all of them while Drain waits),
    // and flushes when Drain asked for it and its chunks are written. One thread at a
    // time does it: the one that answered the next chunk to go out, or one that finds
    // answers waiting when it looks for work (the reading thread among them, when the
    // answers are all in before it asks); there is no thread of its own for the
    // writing, which would take a CPU from the answers. Whoever holds the turn
    // (writing_) alone touches the output; the lock is let go while it writes. Before
    // the turn is given up, the counters are looked at once more under the lock, so a
    // chunk answered meanwhile is not left behind, and a thread that waits is woken for
    // what is left.
    void WriteInOrder(std::unique_lock<std::mutex>& lock) {
        writing_ = true;
        size_t turnBytes = 0;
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
            // The chunks answered in order from here go out in one write, up to mostWrite_:
            // the others go on meanwhile in the room it leaves, and what is written stays
            // within the window and that part of it.
            size_t outgoingBytes = 0;
            for (; written_ < read_ && Slot(written_).answered && outgoing_.size() < kChunksPerWrite &&
                   (outgoing_.empty() || outgoingBytes + Slot(written_).answerBytes <= mostWrite_);
                 ++written_) {
                Chunk& chunk = Slot(written_);
                for (size_t part = 0; part < chunk.parts; ++part) {
                    Piece& piece = *chunk.pieces[part];
                    outgoingBytes += piece.answers.size();
                    outgoing_.push_back(std::move(piece.answers));
                    piece.answers = std::string();
                    allValid_ = allValid_ && piece.allValid;
                }
                bytesInFlight_ -= chunk.bytes;
                chunk.answered = false;
                chunk.parts = 0;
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
            turnBytes += outgoingBytes;
            if (!flushWanted_ && turnBytes >= kTurnBytes) break;
        }
        writing_ = false;
        if (Writable()) WakeOne();   // the next turn, for a thread that waits
        if (inputEnded_ && written_ == read_) work_.notify_all();   // the end
    }

    // Whether answers wait in order to be written (or a flush asked for is due).
    bool Writable() {
        return (written_ < read_ && Slot(written_).answered) || (flushWanted_ && written_ >= flushThrough_);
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
    const size_t mostWrite_;       // the bytes of answers in one write
    const size_t jobs_;            // the threads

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
    bool watching_ = false;  // a waiting thread watches the parts held (HeldPiece)
    unsigned waiting_ = 0;   // the threads waiting on work_
    bool writing_ = false;   // a thread is writing answers out (WriteInOrder)
    bool inputEnded_ = false;
    bool failed_ = false;
    bool allValid_ = true;
    double byteTime_ = 0;   // the nanoseconds a byte of the lines takes to answer, 0 until known
    size_t largestAnswered_ = 0;   // the bytes of lines of the largest chunk answered so far
    double answerBytes_ = 0;   // the bytes of answers a byte of lines has, 0 until known
};

// The heaps of the C library, set before any thread starts (the count of heaps is
// fixed once the first threads have ended).
//
// Under a limit of the address space (ulimit -v), the threads that answer share two
// heaps. The GNU C library gives each thread that allocates a heap of its own, up to
// eight per CPU, and on a 64-bit system each reserves 64 MiB of address space (twice
// that while it is being made): a few of them would take the room that the lines
// need, and where the limit also stopped the threads from starting (the fallback
// below), the rest of it is less than one such heap. There the library's own ways
// stay otherwise: what is given back leaves room for the lines.
//
// Without a limit, the memory that the chunks and their answers go through is kept
// while the batch runs. By default the library maps a block of more than 128 KiB on
// its own and unmaps it when it is freed, and gives the free top of a heap back to the
// system once it passes 128 KiB; the next chunk then faults the same pages in again,
// zeroed, and with the threads on every CPU each unmapping stops them all to flush
// their address caches. Short clicks on every CPU spent a tenth of their time so. What
// is kept is bounded by the window (kMostBytes) and the heaps that the threads have,
// so it does not grow with the lines. The size mapped on its own is at most half a
// heap (32 MiB on a 64-bit system, 512 KiB on a 32-bit one); the heaps are kept only
// once it is set, since kept heaps with every block of more than 128 KiB mapped on its
// own are slower than the library's own ways.
void SetUpTheHeaps() {
#if defined(__GLIBC__)
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return;
    if (limit.rlim_cur != RLIM_INFINITY) {
        mallopt(M_ARENA_MAX, 2);
        return;
    }
    for (size_t mapped = kMostBytes; mapped >= kChunkBytes; mapped /= 2) {
        if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(mapped)) != 0) {
            mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kMostBytes));
            return;
        }
    }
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
        SetUpTheHeaps();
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
