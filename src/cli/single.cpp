#include "single.h"

#include <charconv>
#include <string>

#include "calc/water_level.h"

namespace wl::cli {

namespace {

const char* const kUnknown = "неизвестно";   // a label's text right after start

void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// A row hour,level,above; the level in the shortest text that reads back as the
// same double ("inf", "-inf" and "nan" for the special values).
void WriteTraceRow(std::FILE* out, int32_t hour, double level, bool above) {
    char row[64];
    char* end = std::to_chars(row, row + 16, hour).ptr;
    *end++ = ',';
    end = std::to_chars(end, row + sizeof row - 3, level).ptr;
    *end++ = ',';
    *end++ = above ? '1' : '0';
    *end++ = '\n';
    std::fwrite(row, 1, static_cast<size_t>(end - row), out);
}

}  // namespace

int RunSingle(const Options& options, const NumberFormat& format, std::FILE* out, std::FILE* err) {
    const ClickInput input{options.values[0], options.values[1], options.values[2], options.values[3]};
    ClickResult result;
    if (options.trace) {
        std::fputs("hour,level,above\n", out);
        result = CalculateClickStepped(input, format, [out](int32_t hour, double level, bool above) {
            WriteTraceRow(out, hour, level, above);
        });
    } else {
        result = CalculateClick(input, format);
    }
    Write(out, "За " + result.Label10.value_or(kUnknown) + "\n");
    Write(out, "Через " + result.Label12.value_or(kUnknown) + "\n");
    std::fflush(out);
    if (result.Failure) {
        Write(err, *result.Failure + "\n");
        std::fflush(err);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace wl::cli
