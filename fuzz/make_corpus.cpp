// Writes the seed corpora of the fuzz targets into corpus/<target>/ from the
// example tables of the conversions and of the calculation. The files are kept in
// the repository; run this again only when the tables change:
//   c++ -std=c++20 -o /tmp/make_corpus fuzz/make_corpus.cpp && /tmp/make_corpus fuzz/corpus

#include <locale.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path g_root;

void Write(const std::string& target, int number, const std::string& bytes) {
    const std::filesystem::path dir = g_root / target;
    std::filesystem::create_directories(dir);
    char name[16];
    std::snprintf(name, sizeof name, "seed-%03d", number);
    std::FILE* file = std::fopen((dir / name).c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::perror(name);
        std::exit(1);
    }
    std::fclose(file);
}

// The separator pairs of the text-to-level target, by the index its first byte picks.
enum : char { kPointComma = '@', kCommaComma = 'A', kCommaPoint = 'B', kCommaNbsp = 'C' };

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 64;
    }
    g_root = argv[1];
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));

    // Text to level: the first byte picks the separators.
    struct LevelText {
        char format;
        std::string text;
    };
    const std::vector<LevelText> levels = {
        {kCommaComma, "1,5"}, {kCommaComma, ",5"}, {kCommaComma, "5,"}, {kCommaComma, "-,5"},
        {kCommaComma, "+1,5"}, {kCommaComma, "00012,50"}, {kCommaComma, " 1,5"}, {kCommaComma, "1,5 "},
        {kCommaComma, "\t1,5"}, {kCommaComma, ","}, {kCommaComma, "e5"}, {kCommaComma, "-0"},
        {kCommaComma, "1e3"}, {kCommaComma, "1E3"}, {kCommaComma, "1,5e2"}, {kCommaComma, "1e+"},
        {kCommaComma, "1e-"}, {kCommaComma, "inf"}, {kCommaComma, "-INF"}, {kCommaComma, "NaN"},
        {kCommaComma, "+nan"}, {kCommaComma, "0,1"}, {kCommaComma, "9007199254740993,0000000001"},
        {kCommaComma, "1e400"}, {kCommaComma, "1e4933"}, {kCommaComma, "1e-5000"}, {kCommaComma, "1.5"},
        {kCommaComma, "1,5,3"}, {kCommaComma, "1 000"}, {kCommaComma, "- 1,5"}, {kCommaComma, ""},
        {kCommaComma, "1e"}, {kCommaComma, "1,5e"}, {kCommaComma, "$10"}, {kCommaComma, "абв"},
        {kCommaComma, "Infinity"}, {kPointComma, "1.5"}, {kPointComma, "1,5"}, {kPointComma, "1,000.5"},
        {kCommaPoint, "1,5"}, {kCommaPoint, " 1,5"}, {kCommaPoint, "1.5"}, {kCommaPoint, "1.000,5"},
        {kCommaNbsp, "1,5"}, {kCommaNbsp, " 1,5"}, {kCommaNbsp, "1\xA0" "000,5"},
        {kCommaComma, "1234567890123456789012345678901234567890e-20"},
        {kCommaComma, "0,00000000000000000000000000000000000000000000000000000000000000000001e99999999"},
    };
    int n = 0;
    for (const LevelText& l : levels) Write("text_to_level", ++n, std::string(1, l.format) + l.text);

    // Text to count: the whole input is the text.
    const std::vector<std::string> counts = {
        "10", " 10", "\t10", "+10", "0010", "-0", "$10", "0x1F", "0X1f", "x1F", "%101", "&17",
        "2147483647", "-2147483648", "$FFFFFFFF", "$80000000", "-$1", "-$FFFFFFFF", "10 ", "", " ",
        "+-5", "1,5", "1.5", "1e3", "&8", "0x", "$", "2147483648", "-2147483649", "$100000000",
    };
    n = 0;
    for (const std::string& t : counts) Write("text_to_count", ++n, t);

    // Level to text: 8 bytes of the double, the decimals, the separators (index 1:
    // "," and ",").
    const std::vector<std::string> values = {
        "0", "-0", "-0.004", "-0.005", "0.005", "1.005", "2.675", "0.285", "0.015", "1.045", "0.125",
        "9.995", "1.61051", "100", "1e-300", "1e10", "12345678901.5", "1000000000000000.25",
        "1234567890123456789", "1e251", "1e252", "1.5e300", "-1.5e300", "-1e251",
        "1.7976931348623157e308", "inf", "-inf", "nan", "4.9406564584124654e-324",
    };
    n = 0;
    for (const std::string& v : values) {
        const double d = strtod_l(v.c_str(), nullptr, c);
        unsigned char bytes[10];
        std::memcpy(bytes, &d, 8);
        bytes[8] = 2;
        bytes[9] = 1;   // "," and ","
        Write("level_to_text", ++n, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    }
    for (const int decimals : {0, 1, 17, 18}) {
        const double d = 1.005;
        unsigned char bytes[10];
        std::memcpy(bytes, &d, 8);
        bytes[8] = static_cast<unsigned char>(decimals);
        bytes[9] = 0;   // "." and ","
        Write("level_to_text", ++n, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    }

    // The click: the two separators, then Edit1;Edit2;Edit3;Edit4.
    const std::vector<std::string> clicks = {
        "1;10;5;1,5", "2;5;10;3", "1;10;1;1,1", "1;14;1;1,14", "0,5;14;1;0,57", "0,5;32;2;0,8712",
        "2;10;3;2,662", "10;-10;3;5", "1;100;3;100", "1;-100;1;0", "1;10;0;2", "1;10;-3;2",
        " 1;10;5;1,5", "1;10; 5;1,5", "1;10;$5;1,5", "1e307;100;1;1", "1e-320;10;3;0", "Inf;10;3;1",
        "NaN;10;0;1", "x;y;z;w", "1;y;z;abc", "1;10;1,5;2", "1e400;10;5;1", "1;10;5;1e400",
        "1e400;10;5;abc", "1,89e304;35;38;1", "Inf;0;1;1", "Inf;-10;1;1", "NaN;10;1;1", "1;10;1;NaN",
        "1e-320;1;2147483647;1e308", "1;-201;2147483647;0", "1;-200;2147483647;0", "-1;5;100;-Inf",
    };
    n = 0;
    for (const std::string& t : clicks) Write("click", ++n, ",," + t);
    Write("click", ++n, ".,1.5;10;5;2");
    Write("click", ++n, ",\xA0" "1,5;10;5;1\xA0" "000");

    // One line of the batch: the same clicks as JSON arrays of the four texts (with ","
    // for decimals), then lines that are clicks only in part, or in an unusual form.
    n = 0;
    for (const std::string& t : clicks) {
        std::string line = "[\"";
        for (const char ch : t) line += ch == ';' ? std::string("\", \"") : std::string(1, ch);
        Write("batch_line", ++n, line + "\"]");
    }
    const std::vector<std::string> lines = {
        "", "\r", "   ", std::string(1, '\0'), std::string("[\"1\0\", \"10\", \"5\", \"1,5\"]", 23),
        R"(["1\u0000", "10", "5\u0000", "1,5"])", "[\"1\xff\", \"10\", \"5\", \"1,5\"]",
        "[\"\xc0\xaf\", \"10\", \"5\", \"1,5\"]", "[\"\xed\xa0\x80\", \"10\", \"5\", \"1,5\"]",
        "[\"\xf4\x90\x80\x80\", \"10\", \"5\", \"1,5\"]", "[\"\xe2\x82\", \"10\", \"5\", \"1,5\"]",
        R"(["\ud800", "10", "5", "1,5"])", R"(["\ud83d\ude00", "10", "5", "1,5"])",
        R"(["\u0031\t", "1\/0", "\"5\"", "\\"])", R"(["1", "10", "5", "\x"])", "[]", R"(["1"])",
        R"(["1", "10", "5"])", R"(["1", "10", "5", "1,5", "2"])", "[1, 10, 5, 1.5]",
        R"(["1", "10", 5, "1,5"])", R"(["1", "10", "5", true])", R"([null, "10", "5", "1,5"])",
        R"(["1", {"a": "10"}, "5", "1,5"])", R"(["1", ["10"], "5", "1,5"])",
        R"({"0": "1", "1": "10", "2": "5", "3": "1,5"})", "{}", "42", "-1.5e300", "1e999999", "\"1\"", "true",
        "null", R"(["1", "10", "5", "1,5"]["1", "10", "5", "1,5"])", R"(["1", "10", "5", "1,5"],)",
        R"(["1", "10", "5", "1,5",])", R"(["1" "10" "5" "1,5"])", R"(["1", "10", "5", "1,5")",
        "\xef\xbb\xbf[\"1\", \"10\", \"5\", \"1,5\"]", "\t [\"1\", \"10\", \"5\", \"1,5\"] \t\r",
        "/* c */[\"1\", \"10\", \"5\", \"1,5\"]", std::string(200, '['),
        std::string(100, '[') + std::string(100, ']'), R"x(["<b>1</b>", "$(reboot)", "5; rm -rf /", "%s%n"])x",
        R"(["1,25", "-10", "$7F", "0,5"])", R"(["1.000,5", "1e1", "0x10", " 1,5"])",
    };
    for (const std::string& line : lines) Write("batch_line", ++n, line);
    freelocale(c);
    return 0;
}
