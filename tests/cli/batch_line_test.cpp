// One line of --batch as the program answers it, read by its own quick reader (with
// the JSON library behind it) and by the JSON library alone: the same bytes for every
// line, those at the edges of the shape the quick reader takes above all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch_answer.h"
#include "calc/water_level.h"

namespace {

using wl::cli::AnswerLine;
using wl::cli::LineParser;

const wl::NumberFormat kFormat{',', ' '};

void ExpectSameAnswers(const std::string& line, const wl::NumberFormat& format = kFormat) {
    const wl::cli::BatchAnswer quick = AnswerLine(line, 12, format, LineParser::kQuick);
    const wl::cli::BatchAnswer library = AnswerLine(line, 12, format, LineParser::kJsonLibrary);
    EXPECT_EQ(quick.json, library.json) << "line: " << nlohmann::json(line).dump(-1, ' ', true,
                                                                              nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(quick.valid, library.valid) << quick.json;
}

TEST(BatchLine, QuickReaderAnswersAsTheJsonLibrary) {
    const std::string click = R"(["1,5", "10", "5", "2"])";
    const std::vector<std::string> lines = {
        click,
        R"(["1,5","10","5","2"])",
        " \t\r[ \"1,5\" ,\t\"10\"\r, \"5\" , \"2\" ] \t\r",
        click + "\r",
        R"(["", "", "", ""])",
        R"(["абв", "10", "5", "2"])",
        R"(["1", "10", "5", "€😀"])",
        R"(["1,5", "-3", "2147483647", "abc"])",
        // Escapes, which the library reads.
        R"(["1\u002c5", "10", "5", "2"])",
        R"(["\"1", "10", "5", "2"])",
        R"(["1\\", "10\/", "5\t", "\u00e9\ud83d\ude00"])",
        R"(["1", "10", "5", "\ud800"])",
        R"(["1", "10", "5", "\x"])",
        // Bytes below 0x20 inside a text, raw.
        "[\"1\t\", \"10\", \"5\", \"2\"]",
        "[\"1\", \"10\", \"5\", \"2\x1f\"]",
        "[\"1\", \"10\", \"5\", \"2\x7f\"]",
        // Not four strings.
        R"(["1", "10", "5"])",
        R"(["1", "10", "5", "2", "3"])",
        R"(["1", "10", "5", 2])",
        R"(["1", "10", "5", null])",
        R"(["1", "10", "5", ["2"]])",
        R"(["1", "10", "5", {"a": "2"}])",
        R"([])",
        R"([)",
        R"("1")",
        R"({"level": "1"})",
        R"(["1", "10", "5", "2",])",
        R"([, "1", "10", "5", "2"])",
        R"(["1" "10", "5", "2"])",
        R"(["1", "10", "5", "2")",
        R"(["1", "10", "5", "2)",
        // After the array.
        click + " x",
        click + ",",
        click + "]",
        click + click,
        click + " \t\r\f",
        // Before it: a byte order mark, a form feed, a NUL byte, a byte that is not UTF-8.
        "\xEF\xBB\xBF" + click,
        "\f" + click,
        std::string("[\"1\", \"10\0\", \"5\", \"2\"]", 22),
        std::string("\0", 1) + click,
        click + std::string("\0", 1),
        "[\"1\xff\", \"10\", \"5\", \"2\"]",
        "",
        "\r",
        " ",
    };
    for (const std::string& line : lines) ExpectSameAnswers(line);
}

// The known cases give what the library reads them as.
TEST(BatchLine, AnswersOfTheUsualShape) {
    const wl::cli::BatchAnswer answer = AnswerLine(R"(["1,5", "10", "5", "2"])", 3, kFormat);
    EXPECT_TRUE(answer.valid);
    const wl::ClickResult result = wl::CalculateClick({"1,5", "10", "5", "2"}, kFormat);
    nlohmann::ordered_json expected;
    expected["label10"] = *result.levelText;
    expected["label12"] = *result.thresholdText;
    expected["error"] = nullptr;
    EXPECT_EQ(answer.json, expected.dump());
    EXPECT_EQ(AnswerLine(std::string("[\"1\0", 4), 3, kFormat).json,
              R"j({"invalid_input":"line 3: not valid JSON: a NUL byte (at byte 4)"})j");
    EXPECT_EQ(AnswerLine(R"(["1", "10", "5"])", 3, kFormat).json,
              R"({"invalid_input":"line 3: the array has 3 elements, not four"})");
}

// An answer's texts are written as the JSON library writes them, with a character to
// escape (or not) at every place within and across the words the writer looks at
// eight bytes at a time.
TEST(BatchLine, TextsAreWrittenAsTheJsonLibraryWritesThem) {
    for (const char* code : {"\\\"", "\\\\", "\\u0001", "\\u001f", "\\t", "\\n", "\\u007f", "/", "é", "€", "😀"}) {
        for (size_t place = 0; place < 20; ++place) {
            const std::string level = std::string(place, 'a') + code + std::string(place % 9, 'b');
            const std::string line = "[\"" + level + "\", \"10\", \"5\", \"2\"]";
            SCOPED_TRACE(line);
            const std::string text = nlohmann::json::parse("\"" + level + "\"").get<std::string>();
            const wl::ClickResult result = wl::CalculateClick({text, "10", "5", "2"}, kFormat);
            nlohmann::ordered_json expected;
            expected["label10"] = nullptr;
            expected["label12"] = nullptr;
            expected["error"] = *result.failure;
            EXPECT_EQ(AnswerLine(line, 1, kFormat).json, expected.dump());
        }
    }
}

// A separator that is a byte of an eight-bit locale makes a text that is not UTF-8:
// the library's writer replaces it, as before the texts were known to be UTF-8.
TEST(BatchLine, EightBitSeparatorIsReplacedAsTheLibraryDoes) {
    const wl::NumberFormat latin{'\xB7', ' '};   // a middle dot in ISO 8859-1
    EXPECT_FALSE(wl::cli::TextsAreUtf8(latin));
    EXPECT_TRUE(wl::cli::TextsAreUtf8(kFormat));
    const std::string line = R"(["1", "0", "1", "2"])";
    const wl::ClickResult result = wl::CalculateClick({"1", "0", "1", "2"}, latin);
    ASSERT_TRUE(result.levelText.has_value());
    ASSERT_NE(result.levelText->find('\xB7'), std::string::npos);
    nlohmann::ordered_json expected;
    expected["label10"] = *result.levelText;
    expected["label12"] = *result.thresholdText;
    expected["error"] = nullptr;
    const std::string dumped = expected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(AnswerLine(line, 1, latin).json, dumped);
    ExpectSameAnswers(line, latin);
}

}  // namespace
