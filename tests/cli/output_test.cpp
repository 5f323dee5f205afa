// The program's output: what it is given comes out whole and in order, every write
// but a flush's ends at a block's end in the file, and nothing waits in the buffer
// once a block's end is reached. The writes are seen one by one through a socket that
// keeps each write a message of its own, and in a file by its size.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"

namespace {

using wl::cli::Output;

// What a reader of the other end of a message socket has received: each write's bytes.
std::vector<std::string> Messages(int fd) {
    std::vector<std::string> messages;
    char buffer[1 << 12];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        messages.emplace_back(buffer, static_cast<size_t>(n));
    }
    return messages;
}

// One step of what the program does with its output: one text, several, or a flush.
struct Step {
    std::vector<std::string> texts;   // none: a flush
};

TEST(Output, WritesEndAtBlockEndsAndNothingIsLostOrHeldBack) {
    constexpr size_t kBlock = 8;
    // Texts short of a block's end, reaching it exactly, passing one or several, empty
    // texts among them, a flush that leaves the file between two block ends, and the
    // writes after it that end at the next.
    const std::vector<Step> steps = {
        {{"abc"}},
        {{"defg"}},
        {{"h"}},                              // reaches the first block's end
        {{"ij", "", "klmnopqrstuvw"}},        // passes two
        {{}},                                 // flush: 23 bytes out
        {{"xy"}},                             // 25: short of 32
        {{"0123456", "", ""}},                // 32 exactly
        {{"", "A", "BCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghij", "k"}},
        {{"long text of more than a block: 0123456789012345678901234567890123456789"}},
        {{}},
        {{}},                                 // a flush of nothing writes nothing
        {{"end"}},
    };
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    std::string given;
    std::string received;
    {
        Output out(ends[0], kBlock);
        for (const Step& step : steps) {
            const size_t before = received.size();
            if (step.texts.empty()) {
                ASSERT_TRUE(out.Flush());
            } else if (step.texts.size() == 1) {
                out.Write(step.texts[0]);
            } else {
                std::vector<std::string_view> views(step.texts.begin(), step.texts.end());
                out.Write(views.data(), views.size());
            }
            for (const std::string& text : step.texts) given += text;
            const std::vector<std::string> messages = Messages(ends[1]);
            for (const std::string& message : messages) received += message;
            if (step.texts.empty()) {
                EXPECT_EQ(received, given) << "a flush writes out everything";
                EXPECT_LE(messages.size(), 1u);
            } else {
                // At most one write a step; it ends at the last block's end reached.
                EXPECT_LE(messages.size(), 1u) << "step with " << step.texts.size() << " texts";
                const size_t blockEnd = given.size() - given.size() % kBlock;
                if (blockEnd > before) {
                    EXPECT_EQ(received.size(), blockEnd) << "after " << given.size() << " bytes given";
                } else {
                    EXPECT_EQ(received.size(), before) << "nothing written short of a block's end";
                }
            }
            EXPECT_EQ(received, given.substr(0, received.size()));
        }
        ASSERT_TRUE(out.Flush());
        EXPECT_FALSE(out.Failed());
    }
    for (const std::string& message : Messages(ends[1])) received += message;
    EXPECT_EQ(received, given);
    close(ends[0]);
    close(ends[1]);
}

// A file that has bytes before the program writes: the blocks are counted from the
// file's start, where the writes go (after what is there, or at its end for >>).
TEST(Output, BlocksAreCountedFromTheStartOfTheFile) {
    constexpr size_t kBlock = 16;
    struct Case {
        const char* name;
        bool append;
        off_t offset;   // where the descriptor stands (for >>, the file's end counts)
    };
    const Case cases[] = {{"at its end", false, 5}, {"within it", false, 3}, {"opened with >>", true, 0}};
    for (const Case& c : cases) {
        char name[] = "/tmp/waterlevel-output-test-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "12345", 5), 5);
        close(fd);
        const int out = open(name, O_WRONLY | (c.append ? O_APPEND : 0));
        ASSERT_GE(out, 0);
        ASSERT_EQ(lseek(out, c.offset, SEEK_SET), c.offset);
        const off_t start = c.append ? 5 : c.offset;
        const auto size = [&] {
            struct stat file {};
            fstat(out, &file);
            return file.st_size;
        };
        {
            Output output(out, kBlock);
            output.Write(std::string(kBlock - static_cast<size_t>(start) - 1, 'a'));   // one short of 16
            EXPECT_EQ(size(), 5) << c.name;
            output.Write(std::string_view("bc"));   // 17
            EXPECT_EQ(size(), 16) << c.name;
            output.Write(std::string(40, 'd'));   // 57
            EXPECT_EQ(size(), 48) << c.name;
            EXPECT_TRUE(output.Flush());
            EXPECT_EQ(size(), 57) << c.name;
        }
        close(out);
        unlink(name);
    }
}

}  // namespace
