#include "single.h"

#include <charconv>
#include <string>

#include "calc/water_level.h"
#include "exit_status.h"
#include "plot/load.h"
#include "plot/series.h"

namespace wl::cli {

namespace {

// Thrown from the trace's observer once the output has failed: the hours still to come
// would be stepped for nothing.
struct OutputLost {};

// A row hour,level,above; the level in the shortest text that reads back as the
// same double ("inf", "-inf" and "nan" for the special values).
void WriteTraceRow(Output& out, int32_t hour, double level, bool above) {
    char row[64];
    char* end = std::to_chars(row, row + 16, hour).ptr;
    *end++ = ',';
    end = std::to_chars(end, row + sizeof row - 3, level).ptr;
    *end++ = ',';
    *end++ = above ? '1' : '0';
    *end++ = '\n';
    out.Write(std::string_view(row, static_cast<size_t>(end - row)));
}

// The rows of a picture's hours, 1 .. the last with a level: its settled rest gives the
// rows that stepping those hours would. False once the output has failed.
bool WriteTraceRows(Output& out, const plot::Series& series) {
    for (int64_t hour = 1; hour <= series.LastLevelHour(); ++hour) {
        if (out.Failed()) return false;
        WriteTraceRow(out, static_cast<int32_t>(hour), series.LevelAt(hour), series.AboveAt(hour));
    }
    return true;
}

}  // namespace

int RunSingle(const Options& options, const NumberFormat& format, Output& out, std::FILE* err) {
    const ClickInput input{options.values[0], options.values[1], options.values[2], options.values[3]};
    ClickResult result;
    std::optional<plot::Series> series;
    if (!options.plot.empty()) series = plot::BuildSeries(input, format);
    if (options.trace) out.Write("hour,level,above\n");
    if (series) {
        // With a picture, the click is made once: the trace's rows come from its levels.
        result = series->result;
        if (options.trace && !WriteTraceRows(out, *series)) return kExitOk;
    } else if (options.trace) {
        try {
            const auto row = [&out](int32_t hour, double level, bool above) {
                if (out.Failed()) throw OutputLost{};
                WriteTraceRow(out, hour, level, above);
            };
            result = CalculateClick(input, format, {.onHour = row, .everyHour = true});
        } catch (const OutputLost&) {
            return kExitOk;
        }
    } else {
        result = CalculateClick(input, format);
    }
    for (const std::string& line : ResultLines(result)) out.Write(line + "\n");
    out.Flush();
    int status = kExitOk;
    if (result.failure) {
        const std::string message = *result.failure + "\n";
        std::fwrite(message.data(), 1, message.size(), err);
        std::fflush(err);
        status = kExitFailure;
    }
    // The picture shows the click's failure too; a picture that cannot be made is the
    // graver fault and gives the exit status.
    if (series) {
        const int drawn = plot::DrawPicture(*series, *PictureKindOf(options.plot), options.plot, err);
        if (drawn != kExitOk) status = drawn;
    }
    return status;
}

}  // namespace wl::cli
